// The URL list window: one list-box row per entry, " mark<TAB>description<TAB>URL:address",
// refilled from the sorted list, narrowed by a filter and titled by the list file.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/resstr.h"
#include "core/settings.h"
#include "core/sort.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "display/nicklist.h"
#include "display/print.h"
#include "events/popups.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "media/services.h"
#include "media/urls.h"
#include "app/services.h"
#include "win/window.h"

// Shows the URL list in a list box and keeps the box in step when single entries come or go. A
// refill empties the box, sorts the list and inserts a row for each entry the filter lets through.
// The single-entry functions build the same row text with urls_window_line and place or find just
// that row. Rows hold no link back to their entries, so this text is all that ties the two
// together.
char url_dlg_description[URL_DLG_TEXT];
char url_dlg_address[URL_DLG_TEXT];
char url_dlg_mark[URL_DLG_TEXT];

int url_dlg_edit_run(HWND parent)
{
    return dlg_run_modal(parent, 70, url_dlg_edit, 0) == 1;
}

int url_dlg_find_run(HWND parent, char *text)
{
    return dlg_run_modal(parent, 430, url_dlg_find, (LPARAM)text) == 1;
}

Window *urls_list_window()
{
    for (Window *w = win_list; w; w = w->next)
        if (w->kind == WIN_KIND_URLS)
            return w;
    return nullptr;
}

int urls_window_line(char *out, size_t size, const TextLine *entry)
{
    if (size)
        out[0] = 0;
    const char *address = urls_entry_address(entry);
    if (!address || !*address)
        return 0;
    const char *text = entry->text;
    // "m:" then the description up to the first "URL:"; a text too short for the colon has none.
    const char *description = text[0] && text[1] ? text + 2 : text + strlen(text);
    int described = description <= address - 4 ? (int)(address - 4 - description) : 0;
    snprintf(out, size, " %c\t%.*s\tURL:%s", text[0], described, description, address);
    return 1;
}

// 1 when the entry's text before "URL:" holds the filter, without regard to case.
static int urlwin_matches(const TextLine *entry, const char *filter, size_t filter_len)
{
    const char *address = urls_entry_address(entry);
    // Only the part before "URL:" is searched, so a filter never matches on the address.
    size_t head = address ? (size_t)(address - 4 - entry->text) : strlen(entry->text);
    for (size_t at = 0; at + filter_len <= head; at++)
        if (strncasecmp(entry->text + at, filter, filter_len) == 0)
            return 1;
    return 0;
}

void urls_open_window()
{
    // Done before the early returns, so the indicator goes off even when no window opens.
    toolbar_set_urls_indicator(0);
    const IrcSeam *seam = irc_seam();
    if (Window *w = urls_list_window()) {
        seam->activate_window(w->hwnd, 0);
        return;
    }
    ServerConnection *conn = conn_get_current();
    if (!conn) {
        sound_error_beep(0);
        return;
    }
    if (!seam->create_window("Urls List", WIN_KIND_URLS, 0, conn))
        return;
    urls_fill_window(nullptr);
}

int urls_fill_window(const char *filter)
{
    Window *w = urls_list_window();
    if (!w)
        return 0;
    const IrcSeam *seam = irc_seam();
    const NickListSeam *box = nicklist_seam();
    HWND list = w->listHwnd;
    seam->wait_cursor(1);
    if (box)
        box->redraw(list, 0);
    // Deleting from the last row down keeps the remaining indexes valid.
    for (int n = lbox_count(list); n > 0; n--)
        lbox_delete(list, n - 1);
    // Rows are appended in list order, so the sort has to come before the loop.
    urls_sort();
    // An empty filter counts as none and shows every entry that has an address.
    const size_t filter_len = filter ? strlen(filter) : 0;
    char row[BUF_LINE];
    for (TextLine *e = url_list; e; e = e->next) {
        if (filter_len && !urlwin_matches(e, filter, filter_len))
            continue;
        if (urls_window_line(row, sizeof row, e))
            lbox_insert(list, -1, row, COLOUR_LISTBOX_TEXT_VALUE);
    }
    seam->list_window_steps(w, LIST_WIN_EXTENT);
    if (box)
        box->redraw(list, 1);
    urls_set_title();
    seam->wait_cursor(0);
    return 1;
}

void urls_set_title()
{
    Window *w = urls_list_window();
    if (!w)
        return;
    const char *name = settings_urls_file;
    // The name starts after the last separator of either kind: "logs\old/urls.ini" gives
    // "urls.ini".
    for (const char *p = settings_urls_file; *p; p++)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    char title[BUF_LINE];
    snprintf(title, sizeof title, "Urls List [%s]", name);
    irc_seam()->set_caption(w, title);
}

void urls_window_remove(TextLine *entry)
{
    // The row is found by its text, so the entry must still hold the text it was shown with. Of
    // several equal rows the first goes; a row hidden by the filter is simply not found.
    Window *w = urls_list_window();
    char row[BUF_LINE], shown[BUF_LINE];
    if (!w || !urls_window_line(row, sizeof row, entry))
        return;
    for (int i = 0, n = lbox_count(w->listHwnd); i < n; i++)
        if (lbox_text(w->listHwnd, i, shown, sizeof shown) && strcmp(shown, row) == 0) {
            lbox_delete(w->listHwnd, i);
            return;
        }
}

void urls_window_insert(TextLine *entry, int position)
{
    Window *w = urls_list_window();
    char row[BUF_LINE];
    if (!w || !urls_window_line(row, sizeof row, entry))
        return;
    int count = lbox_count(w->listHwnd);
    // Positions outside the present rows become -1, the end: with 3 rows, 0 to 2 insert before a
    // row and 3 appends.
    lbox_insert(w->listHwnd, position >= 0 && position < count ? position : -1, row, COLOUR_LISTBOX_TEXT_VALUE);
}
