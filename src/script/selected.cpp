#include "script/selected.h"

#include <cstring>

#include "core/text.h"
#include "display/nicklist.h"
#include "irc/services.h"
#include "script/services.h"
#include "shell/window.h"

static const ListReadSeam *selected_seam;

void script_set_list_seam(const ListReadSeam *seam)
{
    selected_seam = seam;
}

const ListReadSeam *script_list_seam()
{
    return selected_seam ? selected_seam : script_system_list_seam();
}

static const ListReadSeam &list_reader()
{
    return *script_list_seam();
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
        while (*nick && irc_is_nick_prefix(nick, conn))
            nick++;
        if (first_only) {
            buf_copy(out, size, nick);
            return;
        }
        size_t n = strlen(nick);
        if (!n)
            continue;
        // The nick that would pass the limit, and every one after it, is left out.
        if (used + (used ? 1 : 0) + n > (size_t)size - 1)
            return;
        if (used)
            out[used++] = ' ';
        memcpy(out + used, nick, n);
        used += n;
        out[used] = 0;
    }
}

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
        }
        // The message window would name the nick last messaged; that list is not kept yet.
        break;
    case WIN_KIND_NOTIFY:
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
