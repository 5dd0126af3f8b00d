// The program's own popups of the list windows and what their items do.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "win/desktop.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "events/barpopups.h"
#include "events/popups.h"
#include "app/switchbar.h"
#include "irc/chanlist.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "media/services.h"
#include "media/urls.h"
#include "net/services.h"
#include "display/colour.h"
#include "core/sort.h"
#include "script/selected.h"
#include "script/services.h"
#include "app/frame.h"
#include "win/window.h"

namespace {

// Items added this way carry no data, so a command handler can tell them apart by id alone; flags
// hold the grayed or checked state.
void pl_item(HMENU menu, int id, int message, unsigned flags = 0)
{
    char text[BUF_LINE];
    popup_menu_ops->append_item(menu, id, res_string(message, text), flags, 0);
}

// Replaces the current popup with a new empty menu for the window and connection; null when no
// menu could be made.
HMENU pl_begin(HWND window, ServerConnection *conn)
{
    // The old popup goes before the new menu is asked for, so a caller that gets null has no popup
    // to fall back on and must give up.
    popup_destroy_current();
    HMENU menu = popup_menu_ops->create();
    if (!menu)
        return nullptr;
    // The menu, window and connection are kept because the popup's makers and command handlers
    // read them from popup_state later, as popup_make_notify does with st.menu and st.conn.
    popup_state.menu = menu;
    popup_state.target = window;
    popup_state.conn = conn;
    return menu;
}

// The connection whose channels-list window this is.
ServerConnection *pl_chanlist_conn(HWND window)
{
    // Testing chanlist_window itself first keeps a null window from matching a connection that has
    // no channels list open.
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (c->chanlist_window && c->chanlist_window == window)
            return c;
    // A window that is nobody's channels list still gives its own connection, but only one that
    // passes conn_is_valid; callers must expect null.
    ServerConnection *c = conn_of_window(window);
    return conn_is_valid(c) ? c : nullptr;
}

// The current line of the connection's channels list, or 0 with line empty.
int pl_chanlist_line(ServerConnection *conn, char *line)
{
    // Emptied before any early return, so the caller has a proper string even when there is no
    // connection, window or list control.
    line[0] = 0;
    Window *w = conn ? win_find_by_hwnd(conn->chanlist_window) : nullptr;
    if (!w || !w->listHwnd)
        return 0;
    return script_list_seam()->caret_line(w->listHwnd, line, BUF_LINE);
}

// The channel of the current line (cut at its first tab, leading blanks gone) and its topic.
int pl_chanlist_entry(ServerConnection *conn, char *channel, char *topic)
{
    char line[BUF_LINE];
    channel[0] = topic[0] = 0;
    if (!pl_chanlist_line(conn, line))
        return 0;
    // For "  #chan\t12\tHello" two blanks are skipped, n is 5 and channel becomes "#chan";
    // users_end is then the second tab and topic is "Hello". With only one tab the topic stays
    // empty.
    const char *t = line + strspn(line, " ");
    size_t n = strcspn(t, "\t");
    snprintf(channel, BUF_LINE, "%.*s", (int)n, t);
    if (t[n] == '\t') {
        const char *users_end = strchr(t + n + 1, '\t');
        if (users_end)
            buf_copy(topic, BUF_LINE, users_end + 1);
    }
    // A line that starts with a tab, or holds only blanks, has no channel and counts as no entry.
    return channel[0] != 0;
}

// The URL in the current line, left in url: mode 2 only looks, mode 3 also keeps it.
int pl_chanlist_url(ServerConnection *conn, char *url, int mode)
{
    // The caller's buffer first takes the whole line, so it must hold at least BUF_LINE bytes even
    // when the URL itself is short.
    if (!pl_chanlist_line(conn, url))
        return 0;
    // The codes are taken out in place before the search, so url_catch_line sees plain text.
    text_strip_codes(url, 15);
    return url_catch_line(url, mode) ? 1 : 0;
}

// Runs one item of the channels-list popup. A result of 0 makes popup_on_list_command beep, while
// 1 means handled, even when nothing was done. The connection must be valid, which that caller
// checks first.
int pl_chanlist_command(int command, ServerConnection *conn)
{
    char channel[BUF_LINE], topic[BUF_LINE], line[BUF_LINE];
    HWND status = conn->status_window;
    switch (command) {
    case 7000:
    case 7001:
    case 7004:
        // The row is read when the item is chosen, not when the popup was made, so the line
        // current at that moment counts.
        if (!pl_chanlist_entry(conn, channel, topic))
            return 0;
        if (command == 7004) {
            // Without a topic the format is just "%s" and the spare argument is ignored, so no
            // trailing blank is added after the channel.
            snprintf(line, sizeof line, topic[0] ? "%s %s" : "%s", channel, topic);
            chanfolder_command(nullptr, 2, line, conn);
            return 1;
        }
        // Only a join has to pass the lock. A refused one returns 1, so it ends without the error
        // beep.
        if (command == 7000 && !lock_channel_allowed(channel, 3, conn))
            return 1;
        // The name comes from the server: it is typed, never evaluated or split.
        snprintf(line, sizeof line, "%s %s", command == 7000 ? "/join" : "/names", channel);
        return script_run_command(status, line, nullptr, 0, nullptr, nullptr, conn) ? 1 : 0;
    case 7002:
        if (!pl_chanlist_url(conn, line, 2))
            return 0;
        url_open(line, 0, 1);
        return 1;
    case 7003:
        // Mode 3 does the keeping itself; its result is passed on, so a line without a URL ends in
        // the beep.
        return pl_chanlist_url(conn, line, 3);
    case 7005: chanlist_save_list(conn); return 1;
    case 7006: frame_seam()->post(WM_COMMAND_MESSAGE, 150, 5); return 1;
    case 7007:
    case 7008:
    case 7009:
    case 7011:
        // The first three ids map straight to orders 0 to 2 (7008 - 7007 = 1). The fourth order
        // has id 7011 because 7010 is the stop item, so it is set to 3 by hand.
        // popup_make_chanlist checks its items against the same values.
        conn->chanlist_sort = command == 7011 ? 3 : command - 7007;
        chanlist_sync_filters(1, conn);
        chanlist_fill_window(0, conn);
        return 1;
    case 7010: chanlist_send_stop(conn); return 1;
    default: return 0;
    }
}

// --- Links list ----------------------------------------------------------------------------

ServerConnection *pl_links_conn(HWND window)
{
    // There is no fallback to the window's own connection here, unlike the channels list:
    // popup_make_links makes no popup for a window that is not a links list.
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (c->links_window && c->links_window == window)
            return c;
    return nullptr;
}

// Runs one item of the links popup for a valid connection. The window record is looked up first,
// so nothing happens, and the caller beeps, once the list is closed.
int pl_links_command(int command, ServerConnection *conn)
{
    Window *w = win_find_by_hwnd(conn->links_window);
    if (!w)
        return 0;
    char line[BUF_LINE];
    switch (command) {
    case 7000:
    case 7001: {
        if (!w->listHwnd || !script_list_seam()->caret_line(w->listHwnd, line, BUF_LINE))
            return 0;
        if (command == 7000)
            return links_connect_from_line(line, conn) ? 1 : 0;
        // Takes the first name of the row: leading tabs are skipped and the copy ends at the first
        // blank, so "\t\thub.one hub.two" gives "hub.one".
        const char *t = line + strspn(line, "\t");
        char word[BUF_LINE];
        snprintf(word, sizeof word, "%.*s", (int)strcspn(t, " "), t);
        // An empty word leaves the clipboard as it was and counts as a failure.
        return word[0] && clipboard_set_text(w, word, 0) ? 1 : 0;
    }
    case 7002:
        // The stored lines are freed before the command runs, not after it, so nothing the command
        // brings in can be lost with them.
        list_free(&conn->links_lines);
        return script_run_command(conn->status_window, "/!.links", nullptr, 1, nullptr, nullptr, conn) ? 1 : 0;
    case 7003: {
        HWND hwnd = w->hwnd;
        // These two globals work both ways: they give the dialog its starting folder and name, and
        // are read back below as the user's choice.
        buf_copy(dlg_file_folder, settings_folder);
        buf_copy(dlg_file_name, "links.ini");
        char title[BUF_LINE];
        // A cancelled dialog returns 1, so that it does not beep.
        if (!dlg_choose_file(hwnd, 3, res_string(5103, title), nullptr, 0))
            return 1;
        // The dialog ran a message loop: the window may be gone.
        w = win_find_by_hwnd(hwnd);
        if (!w || !w->lines)
            return 0;
        char path[BUF_PATH];
        buf_copy(path, dlg_file_folder);
        buf_append(path, BUF_PATH, dlg_file_name);
        ini_write_numbered_list(w->lines, "links", "n", 0, path);
        // The flush decides the result: a file that could not be written is reported by the
        // caller's beep.
        return ini_flush(path) ? 1 : 0;
    }
    default: return 0;
    }
}

// --- URL hotlink ---------------------------------------------------------------------------

int pl_url_hotlink_command(HWND window, int command)
{
    PopupState &st = popup_state;
    // Without a stored word there is nothing to act on. The window is cleared too, so that no
    // half-set hotlink stays behind.
    if (!st.hotlink_word[0]) {
        st.hotlink_window = nullptr;
        return 0;
    }
    // The stored hotlink belongs to another window: the command is dropped quietly, as handled.
    if (window != st.hotlink_window)
        return 1;
    if (command == 7002)
        return clipboard_set_text(win_find_by_hwnd(window), st.hotlink_word, 0);
    // Unknown ids are turned away here, before the options below are touched.
    if (command != 7000 && command != 7001)
        return 0;
    if (command == 7000)
        return url_open(st.hotlink_word, 0, 1) ? 1 : 0;
    // A new browser window for this call only.
    int *first = &g_options[OPT_URL_OPEN_SWITCH_1.vector][OPT_URL_OPEN_SWITCH_1.position];
    int *second = &g_options[OPT_URL_OPEN_SWITCH_2.vector][OPT_URL_OPEN_SWITCH_2.position];
    // Both values are saved before either is set and are put back whatever url_open returns. This
    // works only as long as url_open reads the options before it returns.
    const int saved_first = *first, saved_second = *second;
    *first = 1;
    *second = 1;
    int ok = url_open(st.hotlink_word, 0, 1);
    *first = saved_first;
    *second = saved_second;
    return ok ? 1 : 0;
}

// --- Notify list ---------------------------------------------------------------------------

// The notify entry of the window's selected row, with its connection: the one it is listed
// for, the window's when the entry is offline. Heading rows name none, whatever their text.
NotifyEntry *pl_notify_selected(Window *w, ServerConnection **conn)
{
    *conn = nullptr;
    const ListReadSeam &lists = *script_list_seam();
    // The selected_index entry of the seam may be null; that is treated like having no selection.
    if (!w || !w->listHwnd || !lists.selected_index)
        return nullptr;
    const int row = lists.selected_index(w->listHwnd);
    // Receives the connection the row is listed under. An offline entry also gets this one when
    // the window's own connection is not valid, so callers have to check the result before using
    // it.
    ServerConnection *on = nullptr;
    NotifyEntry *e = row >= 0 ? notify_entry_of_row(row, &on) : nullptr;
    if (!e)
        return nullptr;
    *conn = e->online || !conn_is_valid(w->connection) ? on : w->connection;
    return e;
}

// Runs one item of the notify popup. Ids 6996, 6998 and 6999 are the window's own items; other ids
// are passed on as script items for a nick, which is why popup_make_notify can put its items under
// a query popup.
int pl_notify_command(HWND window, int command, ServerConnection *conn)
{
    PopupState &st = popup_state;
    switch (command) {
    case 6996: {
        int &show_all = g_options[OPT_NOTIFY_WINDOW_SWITCH.vector][OPT_NOTIFY_WINDOW_SWITCH.position];
        // Flips to exactly 0 or 1 whatever nonzero value was there. The option is saved and the
        // window refilled at once, and popup_make_notify reads the same option for the check mark.
        show_all = !show_all;
        settings_save_options();
        notify_refresh_window();
        return 1;
    }
    // The connection passed in is used here, not that of the selected row.
    case 6998: return script_run_command(conn->status_window, "/!.notify", nullptr, 1, nullptr, nullptr, conn) ? 1 : 0;
    case 6999: frame_seam()->post(WM_COMMAND_MESSAGE, 156, 5); return 1;
    default: break;
    }
    // A query item, for the hotlink's nick or the selected row's.
    char nick[BUF_LINE];
    // Starts as the window's connection, which is right for a hotlink; a selected row replaces it
    // below.
    ServerConnection *on = conn;
    if (st.hotlink_word[0] && st.hotlink_window == window) {
        // Only the part before "!" is the nick: "Ann!user" gives "Ann", and a word without "!" is
        // taken whole.
        snprintf(nick, sizeof nick, "%.*s", (int)strcspn(st.hotlink_word, "!"), st.hotlink_word);
        // The word is used up here, so the next command goes by the selected row unless a new
        // hotlink is set.
        st.hotlink_word[0] = 0;
    } else {
        NotifyEntry *e = pl_notify_selected(win_find_by_hwnd(window), &on);
        if (!e)
            return 0;
        buf_copy(nick, e->nick);
    }
    // The caller checked conn, but on may have come from the row instead and can be null.
    if (!conn_is_valid(on))
        return 0;
    return popup_run_script_item(window, 2, command, nick, on);
}


// --- URL list window -----------------------------------------------------------------------

// Most rows a command of the URL list takes at once.
constexpr int PL_URL_ROWS_MAX = 4096;

Window *pl_urls_window()
{
    Window *w = win_find_by_kind(WIN_KIND_URLS, nullptr);
    // A window without its list control counts as no window, so the commands can use listHwnd
    // without testing it again.
    return w && w->listHwnd ? w : nullptr;
}

// The selected rows of the URL list window (a heap array the caller frees), their number in
// *count; null when none.
int *pl_url_selection(Window *w, int *count)
{
    *count = 0;
    int *rows = (int *)malloc(sizeof(int) * PL_URL_ROWS_MAX);
    if (!rows)
        return nullptr;
    *count = lbox_selected(w->listHwnd, rows, PL_URL_ROWS_MAX);
    // None selected and a failed call end the same way: count 0, the array already freed, and null
    // returned. Callers need to test only the pointer.
    if (*count <= 0) {
        free(rows);
        *count = 0;
        return nullptr;
    }
    return rows;
}

// The fields of one row of the URL list window.
int pl_url_row(Window *w, int row, char *mark, char *description, char *address)
{
    char text[BUF_LINE];
    if (!lbox_text(w->listHwnd, row, text, sizeof text))
        return 0;
    // A row not in the URL form gives 0, with the fields left empty by the parser.
    return popup_url_row_fields(text, mark, description, address);
}

// The URL list entry of an address, exactly as written.
TextLine *pl_url_entry_exact(const char *address)
{
    char key[BUF_LINE];
    // The row fields hold the bare address, so the "URL:" in front of it is put back for the exact
    // search.
    snprintf(key, sizeof key, "URL:%s", address);
    return urls_find(key, 1);
}

// Selects the row under the caret again after rows were inserted or deleted; a negative caret
// leaves the list alone.
void pl_url_select_caret(Window *w)
{
    int caret = lbox_caret(w->listHwnd);
    if (caret >= 0)
        lbox_set_selected(w->listHwnd, caret, 1);
}

// Deletes the rows whose address is one of the two (either may be empty).
void pl_url_delete_rows(Window *w, const char *first, const char *second)
{
    char mark[2], description[BUF_LINE], address[BUF_LINE];
    // Goes from the last row up: a deletion moves only the rows below it, which have already been
    // looked at.
    for (int i = lbox_count(w->listHwnd) - 1; i >= 0; i--) {
        if (!pl_url_row(w, i, mark, description, address))
            continue;
        // Case is ignored. An empty argument has to be left out of the comparison, or it would
        // match rows whose address is empty.
        if ((first[0] && !strcasecmp(address, first)) || (second[0] && !strcasecmp(address, second)))
            lbox_delete(w->listHwnd, i);
    }
}

// Add (7000) and edit (7001) through the URL entry dialog.
int pl_url_edit(Window *w, int add)
{
    // The handle is kept because the record w points to may be gone after the dialog; it is looked
    // up again by this handle.
    HWND hwnd = w->hwnd;
    char mark[2], description[BUF_LINE], old_address[BUF_LINE] = "";
    int count = 0;
    int *rows = add ? nullptr : pl_url_selection(w, &count);
    if (!add && !rows)
        return 0;
    // The dialog's fields are globals, so what an earlier run left in them is cleared first. With
    // several rows selected these defaults stay, as no single row can fill them.
    url_dlg_description[0] = url_dlg_address[0] = 0;
    buf_copy(url_dlg_mark, URL_DLG_TEXT, add ? "?" : "????");
    // On add, count is 0 and rows is null, so rows[0] is read only when exactly one row is
    // selected. old_address keeps the address from before the edit, by which the old entry is
    // found later.
    if (count == 1 && pl_url_row(w, rows[0], mark, description, old_address)) {
        buf_copy(url_dlg_mark, URL_DLG_TEXT, mark);
        buf_copy(url_dlg_description, URL_DLG_TEXT, description);
        buf_copy(url_dlg_address, URL_DLG_TEXT, old_address);
    }
    free(rows);
    if (!url_dlg_edit_run(hwnd))
        return 1;
    // The dialog ran a message loop: the window may be gone.
    if (!(w = win_find_by_hwnd(hwnd)) || !w->listHwnd)
        return 0;
    urls_changed = 1;
    if (count > 1) {
        // Only the marks change.
        rows = pl_url_selection(w, &count);
        char address[BUF_LINE];
        for (int i = 0; i < count; i++) {
            if (!pl_url_row(w, rows[i], mark, description, address))
                continue;
            TextLine *e = pl_url_entry_exact(address);
            urls_set_mark(e, url_dlg_mark[0]);
        }
        free(rows);
        urls_fill_window(nullptr);
        urls_save(0);
        return 1;
    }
    char address[BUF_LINE];
    buf_copy(address, url_dlg_address);
    // Adding an address that is already listed replaces its entry. An edit removes the entry under
    // the old address and then one that already has the new address, so the edited entry takes the
    // place of both.
    if (TextLine *old = urls_find(add ? address : old_address, 0))
        urls_remove(old);
    if (!add)
        if (TextLine *same = urls_find(address, 0))
            urls_remove(same);
    // The window's rows are brought in line with the entries just removed. On add there is no old
    // address, so only the new one is looked for.
    pl_url_delete_rows(w, address, add ? "" : old_address);
    char entry[BUF_LINE], row[BUF_LINE], kept[BUF_LINE];
    // The description in its stored form goes into both the entry and the row, so that the two
    // agree.
    urls_entry_description(kept, sizeof kept, url_dlg_description);
    urls_entry_make(entry, sizeof entry, url_dlg_mark[0] ? url_dlg_mark[0] : '?', kept, address);
    TextLine *added = urls_append(entry);
    if (!added)
        return 0;
    urls_sort_last();
    // Counted after the sort, so it is the entry's final place: with two entries ahead of it,
    // position is 2 and the row goes in as the third.
    int position = 0;
    for (TextLine *e = url_list; e && e != added; e = e->next)
        position++;
    // This has to stay the form popup_url_row_fields takes apart: a blank, the mark, a tab, the
    // description, a tab and "URL:" before the address. Later commands read the fields back from
    // this text.
    snprintf(row, sizeof row, " %c\t%s\tURL:%s", entry[0], kept, address);
    // A place at or past the current number of rows is passed as -1 instead of an index.
    lbox_insert(w->listHwnd, position < lbox_count(w->listHwnd) ? position : -1, row, COLOUR_LISTBOX_TEXT_VALUE);
    pl_url_select_caret(w);
    urls_save(0);
    return 1;
}

// Copy (7002): the addresses of the selected rows, one a line.
int pl_url_copy(Window *w)
{
    int count = 0;
    int *rows = pl_url_selection(w, &count);
    if (!rows)
        return 0;
    // One byte more than the limit checked below, so the closing null fits even when the text
    // reaches TEXTLINE_MAX.
    char text[TEXTLINE_MAX + 1] = "";
    char mark[2], description[BUF_LINE], address[BUF_LINE];
    size_t used = 0;
    for (int i = 0; i < count; i++) {
        if (!pl_url_row(w, rows[i], mark, description, address) || !address[0])
            continue;
        // The line break before each address but the first is counted too: addresses of 20 and 30
        // characters bring used to 20 and then to 20 + 32 = 52.
        size_t n = strlen(address) + (used ? 2 : 0);
        // The address that would pass the limit and all after it are left out.
        if (used + n > TEXTLINE_MAX)
            break;
        snprintf(text + used, sizeof text - used, "%s%s", used ? "\r\n" : "", address);
        used += n;
    }
    free(rows);
    // When no row gave an address the clipboard keeps its contents and the command fails.
    return used && clipboard_set_text(w, text, 0) ? 1 : 0;
}

// Delete (7003), after asking.
int pl_url_delete(Window *w)
{
    HWND hwnd = w->hwnd;
    int count = 0;
    int *rows = pl_url_selection(w, &count);
    if (!rows)
        return 0;
    // This first selection only shows that there is something to ask about. It is read again after
    // the question, because the list can change while the dialog is open.
    free(rows);
    char title[BUF_LINE], prompt[BUF_LINE];
    // Any answer but 1 leaves the list alone and counts as handled.
    if (dlg_ask(hwnd, res_string(1920, title), res_string(1906, prompt), nullptr, 4, 2, 0, 0, 0, 0) != 1)
        return 1;
    if (!(w = win_find_by_hwnd(hwnd)) || !w->listHwnd || !(rows = pl_url_selection(w, &count)))
        return 0;
    char mark[2], description[BUF_LINE], address[BUF_LINE];
    // Deletes from the highest row down, so the row numbers still to come stay right. This relies
    // on the selection being in ascending order.
    for (int i = count - 1; i >= 0; i--) {
        if (pl_url_row(w, rows[i], mark, description, address))
            if (TextLine *e = pl_url_entry_exact(address))
                urls_remove(e);
        // The row goes even if its text could not be taken apart or no entry was found for it.
        lbox_delete(w->listHwnd, rows[i]);
    }
    free(rows);
    urls_changed = 1;
    pl_url_select_caret(w);
    urls_save(0);
    return 1;
}

// Load (7006) and save as (7007): the URL file is chosen, kept in the settings and read or
// written.
int pl_url_file(Window *w, int load)
{
    HWND hwnd = w->hwnd;
    char title[BUF_LINE], text[BUF_LINE];
    // Loading replaces the list: entries that cannot be written first stay, and the user is
    // told (Save As can put them elsewhere).
    // After the failure dialog the command counts as handled: its caller's beep would tell the
    // same failure twice.
    if (load && urls_changed && !urls_write(0)) {
        dlg_ask(hwnd, res_string(5101, title), res_string(2917, text), nullptr, 3, 3, 0, 0, 0, 0);
        return 1;
    }
    // Splits the current file at its last backslash, or at its last slash when it has no
    // backslash. For "data/urls.ini" the slash is at 4, so folder is 5, the folder text "data/"
    // and the name "urls.ini". Without a separator, folder is 0 and the whole text is the name.
    const char *slash = strrchr(settings_urls_file, '\\');
    if (!slash)
        slash = strrchr(settings_urls_file, '/');
    size_t folder = slash ? (size_t)(slash - settings_urls_file + 1) : 0;
    snprintf(dlg_file_folder, sizeof dlg_file_folder, "%.*s", (int)folder, settings_urls_file);
    buf_copy(dlg_file_name, settings_urls_file + folder);
    if (!dlg_choose_file(hwnd, load ? 1 : 3, res_string(load ? 5101 : 5103, title), nullptr, 0))
        return 1;
    char path[BUF_PATH];
    buf_copy(path, dlg_file_folder);
    buf_append(path, BUF_PATH, dlg_file_name);
    if (load) {
        // The chosen name becomes the setting and is saved before the file is read, so it stays
        // chosen whatever the load finds.
        buf_copy(settings_urls_file, path);
        settings_save_text();
        urls_load(settings_urls_file);
        urls_fill_window(nullptr);
        return 1;
    }
    // The list takes the new name only once it is written there: else its next saves would
    // go to a file that was never written and the old one would be forgotten.
    char old_file[BUF_PATH];
    buf_copy(old_file, settings_urls_file);
    // Kept because the flag is raised below even for an unchanged list. A failed write puts back
    // both the name and the flag, leaving the state as it was before the command.
    const int had_changes = urls_changed;
    buf_copy(settings_urls_file, path);
    urls_changed = 1;
    if (!urls_write(0)) {
        buf_copy(settings_urls_file, old_file);
        urls_changed = had_changes;
        dlg_ask(hwnd, res_string(5103, title), res_string(2917, text), nullptr, 3, 3, 0, 0, 0, 0);
        return 1;
    }
    // Reached only after a successful write, so the settings do not store a name whose file could
    // not be written.
    settings_save_text();
    urls_set_title();
    return 1;
}

// Send (7009 up): every selected row's address (with its description when asked) goes to the
// chosen window as typed text, never as a command.
int pl_url_send(Window *w, int command)
{
    PopupState &st = popup_state;
    Window *to = nullptr;
    // The target is the data of the send submenu's item with this id. Without a submenu the count
    // is 0, no window is found and the command fails.
    for (int i = 0, n = st.second_menu ? popup_menu_ops->count(st.second_menu) : 0; i < n && !to; i++) {
        PopupEntry e{};
        if (popup_menu_ops->get(st.second_menu, i, &e) && e.id == command && !e.separator)
            to = (Window *)e.data;
    }
    // The pointer dates from when the menu was made and the window may have closed since, so it is
    // checked before it is read.
    if (!to || !win_is_live_record(to))
        return 0;
    const HWND to_hwnd = to->hwnd;
    int count = 0;
    int *rows = pl_url_selection(w, &count);
    if (!rows)
        return 0;
    // The texts first: sending may print into windows and change the list.
    TextLine *texts = nullptr;
    char mark[2], description[BUF_LINE], address[BUF_LINE], text[BUF_LINE];
    for (int i = 0; i < count; i++) {
        if (!pl_url_row(w, rows[i], mark, description, address) || !description[0] || !address[0])
            continue;
        // The description is sent only when the option is on and it differs from the address;
        // otherwise the same text would go out twice in one line.
        if (option_get(OPT_URL_LIST_SWITCH) && strcmp(description, address))
            snprintf(text, sizeof text, "%s %s", description, address);
        else
            buf_copy(text, address);
        // When a line cannot be added, the ones collected so far are kept and still sent.
        if (TextLine *h = list_append(texts, text, 0))
            texts = h;
    }
    free(rows);
    int *print = &g_options[OPT_URL_CATCHER_PRINT.vector][OPT_URL_CATCHER_PRINT.position];
    int *catcher = &g_options[OPT_URL_CATCHER_ON.vector][OPT_URL_CATCHER_ON.position];
    // Both options are off while the lines go out. The loop below is left by break and not by
    // return, so that the options are put back and the texts freed on every way out.
    const int saved_print = *print, saved_catcher = *catcher;
    *print = *catcher = 0;
    int sent = 0;
    for (TextLine *t = texts; t; t = t->next) {
        // Looked up for each line, since running the line before may have closed the window or
        // ended its connection.
        to = win_find_by_hwnd(to_hwnd);
        if (!to || !conn_is_valid(to->connection))
            break;
        sent += script_run_command(to->hwnd, t->text, nullptr, 3, nullptr, nullptr, to->connection) ? 1 : 0;
    }
    *print = saved_print;
    *catcher = saved_catcher;
    list_free(&texts);
    // One line sent is enough for success, even if the loop stopped early.
    return sent > 0;
}

// Runs one item of the URL list popup. It finds the window by kind and needs no connection, so
// popup_on_list_command calls it without checking one.
int pl_url_command(int command)
{
    Window *w = pl_urls_window();
    if (!w)
        return 0;
    char mark[2], description[BUF_LINE], address[BUF_LINE];
    switch (command) {
    case 7000:
    case 7001: return pl_url_edit(w, command == 7000);
    case 7002: return pl_url_copy(w);
    case 7003: return pl_url_delete(w);
    case 7004: {
        char filter[URL_DLG_TEXT] = "";
        // The list is filled again with the filter only when the dialog is confirmed; a cancelled
        // one leaves the rows as they are and still counts as handled.
        if (url_dlg_find_run(w->hwnd, filter))
            urls_fill_window(filter);
        return 1;
    }
    case 7005: {
        int count = 0;
        int *rows = pl_url_selection(w, &count);
        // With several rows selected the first is opened. The address is copied out of the row
        // here, so the array can be freed before url_open is called.
        int ok = rows && pl_url_row(w, rows[0], mark, description, address) && address[0];
        free(rows);
        if (ok)
            url_open(address, 0, mark[0] == '?');
        return ok;
    }
    case 7006:
    case 7007: return pl_url_file(w, command == 7006);
    case 7008: frame_seam()->post(WM_COMMAND_MESSAGE, 159, 5); return 1;
    // Ids from 7009 up belong to the send submenu, which numbers its windows from there.
    default: return command >= 7009 ? pl_url_send(w, command) : 0;
    }
}

// The send submenu: a heading per connection with windows, then its channels and then its
// queries and chats; the window record is each item's data.
HMENU pl_url_send_menu(int selected)
{
    const PopupMenuOps &ops = *popup_menu_ops;
    HMENU menu = ops.create();
    if (!menu)
        return nullptr;
    // The ids run on across all connections, so each one names a single window, and pl_url_send
    // can find it again by id.
    int id = 7009, first = 1;
    char heading[BUF_NAME];
    for (ServerConnection *c = conn_list; c; c = c->next) {
        int any = 0;
        // Looks ahead for a first channel or query window, so that a connection without one gets
        // neither a heading nor a separator.
        for (Window *w = win_list; w && !any; w = w->next)
            any = w->connection == c && (w->kind == WIN_KIND_CHANNEL || w->kind == WIN_KIND_QUERY);
        if (!any)
            continue;
        if (!first)
            ops.append_separator(menu);
        first = 0;
        irc_window_network_name(win_find_by_hwnd(c->status_window), heading, 3);
        // Headings have id 0 and are disabled, so they cannot be taken for a window's item.
        ops.append_item(menu, 0, heading, POPUP_MF_DISABLED, 0);
        // Two passes over the same list put the channels ahead of the queries; the second takes
        // only subtypes 1 and 3.
        for (int pass = 0; pass < 2; pass++)
            for (Window *w = win_list; w; w = w->next) {
                if (w->connection != c)
                    continue;
                if (pass == 0 ? w->kind != WIN_KIND_CHANNEL
                              : w->kind != WIN_KIND_QUERY || (w->subtype != 1 && w->subtype != 3))
                    continue;
                // With no row selected the windows are still listed, but grayed. The stored
                // pointer may be out of date by the time the item is chosen, and pl_url_send
                // checks it.
                ops.append_item(menu, id++, w->name, selected ? 0 : POPUP_MF_GRAYED, (uintptr_t)w);
            }
    }
    return menu;
}

int pl_make_url_list()
{
    PopupState &st = popup_state;
    Window *w = pl_urls_window();
    if (!w)
        return 0;
    // The list may have no valid connection of its own; the current one then stands in.
    ServerConnection *conn = conn_of_window(w->hwnd);
    HMENU menu = pl_begin(w->hwnd, conn_is_valid(conn) ? conn : conn_get_current());
    if (!menu)
        return 0;
    buf_copy(st.menu_type, "url");
    // 0, 1 or 2 for several.
    int rows[2];
    // Room for two rows is enough to tell none, one and several apart. With five selected s is 2,
    // so edit, copy and delete are enabled while open, which needs exactly one, is grayed.
    const int s = lbox_selected(w->listHwnd, rows, 2);
    const unsigned some = s > 0 ? 0 : POPUP_MF_GRAYED;
    pl_item(menu, 7000, 3823);
    pl_item(menu, 7001, 3824, some);
    pl_item(menu, 7002, 3825, some);
    pl_item(menu, 7003, 3826, some);
    pl_item(menu, 7004, 3827);
    pl_item(menu, 7005, 3828, s == 1 ? 0 : POPUP_MF_GRAYED);
    char text[BUF_LINE];
    if (HMENU send = pl_url_send_menu(s > 0)) {
        // pl_url_send searches this menu for the chosen id, so it has to be kept in the state.
        st.second_menu = send;
        // Grayed also when the submenu came out empty, as there is no window to send to.
        unsigned flags = s > 0 && popup_menu_ops->count(send) > 0 ? 0 : POPUP_MF_GRAYED;
        popup_menu_ops->append_submenu(menu, send, res_string(3829, text), POPUP_MF_POPUP | flags, 0);
    }
    pl_item(menu, 7006, 3830);
    pl_item(menu, 7007, 3831);
    pl_item(menu, 7008, 3832);
    return 1;
}

// --- Finger window -------------------------------------------------------------------------

int pl_finger_command(int command)
{
    PopupState &st = popup_state;
    char text[BUF_LINE];
    if (command == 7000) {
        // The same id closes or opens, by what holds when it is chosen. That may differ from the
        // caption if a request ended while the popup was open.
        if (finger_is_running())
            finger_close(res_string(755, text));
        else
            frame_seam()->post(WM_COMMAND_MESSAGE, 158, 5);
        return 1;
    }
    // A recent target: the item's own caption.
    FingerRequest request{};
    // The menu keeps no other record of the target, so the caption is read back by id. Ids up to
    // 7000 are left out, since they are not recent targets.
    for (int i = 0, n = st.menu ? popup_menu_ops->count(st.menu) : 0; i < n; i++) {
        PopupEntry e{};
        if (popup_menu_ops->get(st.menu, i, &e) && !e.separator && e.id == command && command > 7000)
            buf_copy(request.target, e.text);
    }
    if (!request.target[0])
        return 0;
    Window *finger = win_find_by_kind(WIN_KIND_FINGER, nullptr);
    // An open finger window is reused and brought up; otherwise request.window stays null from the
    // initialisation above.
    if (finger) {
        request.window = finger->hwnd;
        popup_activate_window(finger->hwnd);
    }
    return finger_user(&request);
}
}  // namespace

// Makes the notify window's popup. With an entry selected the query popup is made first and the
// notify items go under it; otherwise they start a new menu. Mode 1 is handed to
// popup_make_notify_button.
int popup_make_notify(HWND window, int mode, const char *name)
{
    PopupState &st = popup_state;
    if (mode == 1)
        return popup_make_notify_button(window, name);
    if (mode != 0 || st.building)
        return 0;
    // Refreshed first, so that the selection below is read from up-to-date rows.
    notify_refresh_window();
    Window *w = win_find_by_hwnd(window);
    ServerConnection *on = nullptr;
    // From the treebar the window's own selection is not what was clicked.
    const bool from_tree = name && strstr(name, "treebar");
    if (w && !from_tree && pl_notify_selected(w, &on)) {
        // This is expected to leave its menu in popup_state, which is why the menu is taken from
        // there further down, whichever branch made it.
        if (!popup_make_query(window, name, nullptr))
            return 0;
    } else {
        if (!pl_begin(window, conn_of_window(window)))
            return 0;
        if (!conn_is_valid(st.conn))
            st.conn = conn_get_current();
    }
    // Set only once the menu exists, so these values replace any the query popup may have left.
    buf_copy(st.name, "notify");
    buf_copy(st.menu_type, name ? name : "notify");
    HMENU menu = st.menu;
    // A separator is needed only when the query items come before; a menu made by pl_begin is
    // still empty here.
    if (popup_menu_ops->count(menu) > 0)
        popup_menu_ops->append_separator(menu);
    pl_item(menu, 6996, 3805, option_get(OPT_NOTIFY_WINDOW_SWITCH) ? POPUP_MF_CHECKED : 0);
    popup_menu_ops->append_separator(menu);
    pl_item(menu, 6998, 3806);
    pl_item(menu, 6999, 3807);
    return 1;
}

// Chooses among three URL popups: kind 2 is passed on, even while another popup is being built,
// kind 0 is the list window's, and kind 1 is a hotlink's, which needs its context.
int popup_make_url(int kind, MenuContext *hotlink)
{
    PopupState &st = popup_state;
    if (kind == 2)
        return popup_make_url_list();
    if (st.building)
        return 0;
    if (kind == 0)
        return pl_make_url_list();
    // The toolbar's URL popup is made above; this is the hotlink's.
    if (kind != 1 || !hotlink)
        return 0;
    HMENU menu = pl_begin(hotlink->hwnd, conn_of_window(hotlink->hwnd));
    if (!menu)
        return 0;
    // The word and its window are kept in the state, because pl_url_hotlink_command gets only a
    // window and an id and compares the window with this one.
    buf_copy(st.hotlink_word, hotlink->text);
    st.hotlink_window = hotlink->hwnd;
    buf_copy(st.menu_type, "url hotlink");
    pl_item(menu, 7000, 3860);
    pl_item(menu, 7001, 3861);
    pl_item(menu, 7002, 3862);
    return 1;
}

// Makes the links window's popup, or returns 0 when the window is no connection's links list or a
// popup is being built.
int popup_make_links(HWND window, const char *name)
{
    PopupState &st = popup_state;
    ServerConnection *conn = pl_links_conn(window);
    if (!conn || st.building)
        return 0;
    HMENU menu = pl_begin(window, conn);
    if (!menu)
        return 0;
    buf_copy(st.menu_type, name ? name : "");
    pl_item(menu, 7000, 3820);
    pl_item(menu, 7001, 3821);
    popup_menu_ops->append_separator(menu);
    pl_item(menu, 7002, 3863);
    popup_menu_ops->append_separator(menu);
    pl_item(menu, 7003, 3864);
    return 1;
}

// Makes the channels list's popup. Two menus are needed, so they are created here rather than
// through pl_begin, and the state is set only when both exist: if either fails, neither is kept.
int popup_make_chanlist(HWND window, const char *name)
{
    PopupState &st = popup_state;
    ServerConnection *conn = pl_chanlist_conn(window);
    if (!conn || st.building)
        return 0;
    popup_destroy_current();
    HMENU menu = popup_menu_ops->create(), sort = popup_menu_ops->create();
    if (!menu || !sort) {
        popup_menu_ops->destroy(menu);
        popup_menu_ops->destroy(sort);
        return 0;
    }
    st.menu = menu;
    st.conn = conn;
    st.target = window;
    buf_copy(st.menu_type, name ? name : "");
    char url[BUF_LINE];
    // Mode 2 only looks, so opening the popup does not keep the URL; the two URL items are grayed
    // when the line has none.
    unsigned no_url = pl_chanlist_url(conn, url, 2) ? 0 : POPUP_MF_GRAYED;
    int listing = conn->chanlist_state != 0;
    const PopupMenuOps &ops = *popup_menu_ops;
    pl_item(menu, 7000, 3809);
    pl_item(menu, 7001, 3810);
    ops.append_separator(menu);
    pl_item(menu, 7004, 3818);
    ops.append_separator(menu);
    // Pairs of item id and caption number. The place in this table is also the chanlist_sort
    // value, so the row for 7011 has to stay at index 3.
    static const int orders[][2] = {{7007, 3812}, {7008, 3813}, {7009, 3814}, {7011, 3870}};
    for (int i = 0; i < 4; i++)
        pl_item(sort, orders[i][0], orders[i][1], conn->chanlist_sort == (i == 3 ? 3 : i) ? POPUP_MF_CHECKED : 0);
    char text[BUF_LINE];
    ops.append_submenu(menu, sort, res_string(3811, text), POPUP_MF_POPUP, 0);
    // A new listing cannot be asked for while one is running.
    pl_item(menu, 7006, 3815, listing ? POPUP_MF_GRAYED : 0);
    ops.append_separator(menu);
    pl_item(menu, 7002, 3816, no_url);
    pl_item(menu, 7003, 3817, no_url);
    ops.append_separator(menu);
    pl_item(menu, 7005, 3819);
    // The stop item is there only during a listing, and is grayed once the stop has been sent.
    if (listing) {
        ops.append_separator(menu);
        pl_item(menu, 7010, 3858, conn->chanlist_stop_sent ? POPUP_MF_GRAYED : 0);
    }
    return 1;
}

// Makes the finger popup: a single item while a request runs, otherwise an item for a new request
// and the recent targets.
int popup_make_finger(HWND window, const char *name)
{
    PopupState &st = popup_state;
    if (st.building)
        return 0;
    ServerConnection *conn = conn_of_window(window);
    HMENU menu = pl_begin(window, conn_is_valid(conn) ? conn : conn_get_current());
    if (!menu) {
        sound_error_beep(0);
        return 0;
    }
    buf_copy(st.menu_type, name ? name : "finger");
    if (finger_is_running()) {
        pl_item(menu, 7000, 3833);
        return 1;
    }
    pl_item(menu, 7000, 3834);
    TextLine *history = finger_history_load();
    int id = 7001;
    // Takes at most five targets, ids 7001 to 7005. Blank lines are passed over without using up
    // an id.
    for (TextLine *t = history; t && id <= 7005; t = t->next)
        if (t->text && t->text[0])
            popup_menu_ops->append_item(menu, id++, t->text, 0, 0);
    // The history can go now: pl_finger_command reads the chosen target from the item's caption,
    // not from this list.
    list_free(&history);
    return 1;
}

// Takes a row of the URL list window apart. mark needs two bytes, description and address BUF_LINE
// each. All three are emptied first, so a row of another form returns 0 with empty fields.
int popup_url_row_fields(const char *row, char *mark, char *description, char *address)
{
    mark[0] = mark[1] = 0;
    description[0] = address[0] = 0;
    const char *tab = strchr(row, '\t');
    // The search starts after the first tab, so the row needs two: " ?\t\tURL:abc" has an empty
    // description, while " ?\tURL:abc" is refused.
    const char *url = tab ? strstr(tab + 1, "\tURL:") : nullptr;
    if (!url)
        return 0;
    // " m": the mark follows the blank.
    const char *m = row + strspn(row, " ");
    // If only blanks come before the tab, m has reached the tab and the mark stays empty.
    mark[0] = m < tab ? *m : 0;
    // In " ?\tNews page\tURL:abc" tab is at 2 and url at 12, so 12 - 2 - 1 = 9 characters are
    // copied, "News page". The address starts 5 further on, after the tab and "URL:".
    snprintf(description, BUF_LINE, "%.*s", (int)(url - tab - 1), tab + 1);
    buf_copy(address, BUF_LINE, url + 5);
    return 1;
}

// Sends a chosen item to the handler for its kind of popup. Kinds 4, 7 and 8 use the connection,
// so it must still be valid; one that has gone since the popup was made ends in the beep.
int popup_on_list_command(int kind, HWND target, int command, ServerConnection *conn)
{
    int done = 0;
    // Returned directly, so a failure here does not beep.
    if (kind == 32)
        return switchbar_activate_menu_item(command);
    if (kind == 4)
        done = conn_is_valid(conn) && pl_chanlist_command(command, conn);
    else if (kind == 8)
        done = conn_is_valid(conn) && pl_links_command(command, conn);
    else if (kind == 7)
        done = conn_is_valid(conn) && pl_notify_command(target, command, conn);
    else if (kind == 27)
        done = pl_url_hotlink_command(target, command);
    else if (kind == 6)
        done = pl_url_command(command);
    else if (kind == 5 || kind == 17)
        done = pl_finger_command(command);
    else if ((done = popup_on_bar_command(kind, target, command, conn)) < 0)
        return 0;
    // A handler's 0 means the item could not be done: the user hears the beep, but the command
    // still counts as handled. Only a negative answer from popup_on_bar_command gives 0, without a
    // sound.
    if (!done)
        sound_error_beep(0);
    return 1;
}
