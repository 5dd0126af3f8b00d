/*
 * Turns what a window has selected, or the name a chat window carries, into plain text in a
 * caller's buffer. script_get_selected_item branches on the window's kind; its channel case goes
 * through script_selected_nicks, which reads rows through the nick list seam, while the other list
 * reads use the ListReadSeam in force. The two joining functions share selected_join, which strips
 * status symbols and keeps the size limit. Each public reader empties its buffer first, so an
 * empty string means nothing was found.
 */
#include "script/selected.h"

#include <cstring>

#include "core/text.h"
#include "display/nicklist.h"
#include "irc/services.h"
#include "script/services.h"
#include "win/window.h"

static const ListReadSeam *selected_seam;

void script_set_list_seam(const ListReadSeam *seam)
{
    selected_seam = seam;
}

const ListReadSeam *script_list_seam()
{
    // Resolved on each call, so a seam set or cleared takes effect at the next read.
    return selected_seam ? selected_seam : script_system_list_seam();
}

static const ListReadSeam &list_reader()
{
    return *script_list_seam();
}

// Adds one selected entry without its status symbols to the blank-separated list in out: 0
// when it would pass size - 1 characters (it and every entry after it are left out).
static int selected_join(char *out, int size, size_t *used, const char *entry, ServerConnection *conn)
{
    while (*entry && irc_is_nick_prefix(entry, conn))
        entry++;
    size_t n = strlen(entry);
    // An entry made only of status symbols adds nothing but counts as success, so the caller goes
    // on to the next one.
    if (!n)
        return 1;
    // Tested before anything is written, so out keeps whole entries. With size 10 and 5 characters
    // used, a 3-letter nick fits (5 + 1 + 3 = 9), a 4-letter one does not.
    if (*used + (*used ? 1 : 0) + n > (size_t)size - 1)
        return 0;
    if (*used)
        out[(*used)++] = ' ';
    memcpy(out + *used, entry, n);
    *used += n;
    out[*used] = 0;
    return 1;
}

void script_selected_nicks(Window *w, char *out, int size, ServerConnection *conn, int first_only)
{
    out[0] = 0;
    const NickListSeam &box = *nicklist_seam();
    if (!w->listHwnd)
        return;
    int count = box.count(w->listHwnd);
    size_t used = 0;
    TextLine *entry = w->nickList;
    // The list box holds the channel's members in the order of its list.
    for (int i = 0; i < count && entry; i++, entry = entry->next) {
        if (!box.get_sel(w->listHwnd, i))
            continue;
        const char *nick = entry->text ? entry->text : "";
        if (first_only) {
            // The first nick bypasses selected_join, so its symbols are stripped here; buf_copy
            // gets the size as its bound.
            while (*nick && irc_is_nick_prefix(nick, conn))
                nick++;
            buf_copy(out, size, nick);
            return;
        }
        if (!selected_join(out, size, &used, nick, conn))
            return;
    }
}

void script_selected_lines(Window *w, char *out, int size, ServerConnection *conn)
{
    out[0] = 0;
    if (!w->listHwnd)
        return;
    const ListReadSeam &box = list_reader();
    size_t used = 0;
    char line[BUF_LINE];
    // Starting from -1 asks for the first selected line; each index found is then passed back to
    // get the one after it.
    for (int i = box.next_selected(w->listHwnd, -1); i >= 0; i = box.next_selected(w->listHwnd, i)) {
        if (box.line_text(w->listHwnd, i, line, sizeof line) && !selected_join(out, size, &used, line, conn))
            return;
    }
}

// The buffer must hold BUF_LINE bytes: the notify, custom and default cases read a whole list line
// into it, although the nick cases stop at BUF_NAME.
int script_get_selected_item(HWND window, char *out, ServerConnection *conn)
{
    out[0] = 0;
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return 0;
    if (!conn_is_valid(conn))
        conn = conn_of_window(window);
    switch (w->kind) {
    case WIN_KIND_CHANNEL:
        script_selected_nicks(w, out, BUF_NAME, conn, 1);
        break;
    case WIN_KIND_QUERY:
        if (w->subtype == 3 || w->subtype == 4) {
            // Chat and file-server windows are named "=nick" style texts with a word first.
            const char *space = strchr(w->name, ' ');
            buf_copy(out, BUF_NAME, space ? space + 1 : w->name);
        } else if (w->subtype != 2) {
            buf_copy(out, BUF_NAME, w->name);
        } else if (conn_is_valid(conn) && conn->recent_targets[0]) {
            // The message window: the nick the user messaged last (the list's tail).
            const TextLine *last = conn->recent_targets[0]->prev;
            buf_copy(out, BUF_NAME, last && last->text ? last->text : "");
        }
        break;
    case WIN_KIND_NOTIFY:
        // The row is cut at its first blank, so "nick some note" gives "nick".
        if (w->listHwnd && list_reader().first_selected(w->listHwnd, out, BUF_LINE))
            out[strcspn(out, " ")] = 0;
        break;
    case WIN_KIND_CUSTOM:
        if (w->listHwnd)
            list_reader().first_selected(w->listHwnd, out, BUF_LINE);
        break;
    default:
        if (w->listHwnd)
            list_reader().caret_line(w->listHwnd, out, BUF_LINE);
        break;
    }
    return out[0] ? 1 : 0;
}
