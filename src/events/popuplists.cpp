// The program's own popups of the list windows and what their items do.
#include <cstdio>
#include <cstring>

#include "core/desktop.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "events/popups.h"
#include "shell/switchbar.h"
#include "irc/chanlist.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "media/services.h"
#include "script/selected.h"
#include "script/services.h"
#include "shell/frame.h"
#include "shell/window.h"

namespace {

void pl_item(HMENU menu, int id, int message, unsigned flags = 0)
{
    char text[BUF_LINE];
    popup_menu_ops->append_item(menu, id, res_string(message, text), flags, 0);
}

// Replaces the current popup with a new empty menu for the window and connection; null when no
// menu could be made.
HMENU pl_begin(HWND window, ServerConnection *conn)
{
    popup_destroy_current();
    HMENU menu = popup_menu_ops->create();
    if (!menu)
        return nullptr;
    popup_state.menu = menu;
    popup_state.target = window;
    popup_state.conn = conn;
    return menu;
}

// The connection whose channels-list window this is.
ServerConnection *pl_chanlist_conn(HWND window)
{
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (c->chanlist_window && c->chanlist_window == window)
            return c;
    ServerConnection *c = conn_of_window(window);
    return conn_is_valid(c) ? c : nullptr;
}

// The current line of the connection's channels list, or 0 with line empty.
int pl_chanlist_line(ServerConnection *conn, char *line)
{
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
    const char *t = line + strspn(line, " ");
    size_t n = strcspn(t, "\t");
    snprintf(channel, BUF_LINE, "%.*s", (int)n, t);
    if (t[n] == '\t') {
        const char *users_end = strchr(t + n + 1, '\t');
        if (users_end)
            buf_copy(topic, BUF_LINE, users_end + 1);
    }
    return channel[0] != 0;
}

// The URL in the current line, left in url: mode 2 only looks, mode 3 also keeps it.
int pl_chanlist_url(ServerConnection *conn, char *url, int mode)
{
    if (!pl_chanlist_line(conn, url))
        return 0;
    text_strip_codes(url, 15);
    return url_catch_line(url, mode) ? 1 : 0;
}

int pl_chanlist_command(int command, ServerConnection *conn)
{
    char channel[BUF_LINE], topic[BUF_LINE], line[BUF_LINE];
    HWND status = conn->status_window;
    switch (command) {
    case 7000:
    case 7001:
    case 7004:
        if (!pl_chanlist_entry(conn, channel, topic))
            return 0;
        if (command == 7004) {
            snprintf(line, sizeof line, topic[0] ? "%s %s" : "%s", channel, topic);
            chanfolder_command(nullptr, 2, line, conn);
            return 1;
        }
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
        return pl_chanlist_url(conn, line, 3);
    case 7005: chanlist_save_list(conn); return 1;
    case 7006: frame_seam()->post(WM_COMMAND_MESSAGE, 150, 5); return 1;
    case 7007:
    case 7008:
    case 7009:
    case 7011:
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
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (c->links_window && c->links_window == window)
            return c;
    return nullptr;
}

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
        const char *t = line + strspn(line, "\t");
        char word[BUF_LINE];
        snprintf(word, sizeof word, "%.*s", (int)strcspn(t, " "), t);
        return word[0] && clipboard_set_text(w, word, 0) ? 1 : 0;
    }
    case 7002:
        list_free(&conn->links_lines);
        return script_run_command(conn->status_window, "/!.links", nullptr, 1, nullptr, nullptr, conn) ? 1 : 0;
    case 7003: {
        HWND hwnd = w->hwnd;
        buf_copy(dlg_file_folder, settings_folder);
        buf_copy(dlg_file_name, "links.ini");
        char title[BUF_LINE];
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
        return ini_flush(path) ? 1 : 0;
    }
    default: return 0;
    }
}

// --- URL hotlink ---------------------------------------------------------------------------

int pl_url_hotlink_command(HWND window, int command)
{
    PopupState &st = popup_state;
    if (!st.hotlink_word[0]) {
        st.hotlink_window = nullptr;
        return 0;
    }
    if (window != st.hotlink_window)
        return 1;
    if (command == 7002)
        return clipboard_set_text(win_find_by_hwnd(window), st.hotlink_word, 0);
    if (command != 7000 && command != 7001)
        return 0;
    if (command == 7000)
        return url_open(st.hotlink_word, 0, 1) ? 1 : 0;
    // A new browser window for this call only.
    int *first = &g_options[OPT_URL_OPEN_SWITCH_1.vector][OPT_URL_OPEN_SWITCH_1.position];
    int *second = &g_options[OPT_URL_OPEN_SWITCH_2.vector][OPT_URL_OPEN_SWITCH_2.position];
    const int saved_first = *first, saved_second = *second;
    *first = 1;
    *second = 1;
    int ok = url_open(st.hotlink_word, 0, 1);
    *first = saved_first;
    *second = saved_second;
    return ok ? 1 : 0;
}

// --- Notify list ---------------------------------------------------------------------------

// The notify entry of the window's selected row (headers name none), with its connection:
// the one it is online on, else the window's.
NotifyEntry *pl_notify_selected(Window *w, ServerConnection **conn)
{
    char row[BUF_LINE];
    *conn = nullptr;
    if (!w || !w->listHwnd || !script_list_seam()->first_selected(w->listHwnd, row, BUF_LINE))
        return nullptr;
    row[strcspn(row, " \t")] = 0;
    NotifyEntry *found = nullptr;
    for (ServerConnection *c = conn_list; c; c = c->next)
        if (NotifyEntry *e = notify_find_entry(row, 1, c)) {
            if (!found || (e->online && !found->online)) {
                found = e;
                *conn = c;
            }
        }
    if (found && !found->online)
        *conn = conn_is_valid(w->connection) ? w->connection : *conn;
    return found;
}

int pl_notify_command(HWND window, int command, ServerConnection *conn)
{
    PopupState &st = popup_state;
    switch (command) {
    case 6996: {
        int &show_all = g_options[OPT_NOTIFY_WINDOW_SWITCH.vector][OPT_NOTIFY_WINDOW_SWITCH.position];
        show_all = !show_all;
        settings_save_options();
        notify_refresh_window();
        return 1;
    }
    case 6998: return script_run_command(conn->status_window, "/!.notify", nullptr, 1, nullptr, nullptr, conn) ? 1 : 0;
    case 6999: frame_seam()->post(WM_COMMAND_MESSAGE, 156, 5); return 1;
    default: break;
    }
    // A query item, for the hotlink's nick or the selected row's.
    char nick[BUF_LINE];
    ServerConnection *on = conn;
    if (st.hotlink_word[0] && st.hotlink_window == window) {
        snprintf(nick, sizeof nick, "%.*s", (int)strcspn(st.hotlink_word, "!"), st.hotlink_word);
        st.hotlink_word[0] = 0;
    } else {
        NotifyEntry *e = pl_notify_selected(win_find_by_hwnd(window), &on);
        if (!e)
            return 0;
        buf_copy(nick, e->nick);
    }
    if (!conn_is_valid(on))
        return 0;
    return popup_run_script_item(window, 2, command, nick, on);
}

}  // namespace

int popup_make_notify(HWND window, int mode, const char *name)
{
    PopupState &st = popup_state;
    // The toolbar's notify button has its own popup, not made here.
    if (mode != 0 || st.building)
        return 0;
    notify_refresh_window();
    Window *w = win_find_by_hwnd(window);
    ServerConnection *on = nullptr;
    if (w && pl_notify_selected(w, &on)) {
        if (!popup_make_query(window, name, nullptr))
            return 0;
    } else {
        if (!pl_begin(window, conn_of_window(window)))
            return 0;
        if (!conn_is_valid(st.conn))
            st.conn = conn_get_current();
    }
    buf_copy(st.name, "notify");
    buf_copy(st.menu_type, name ? name : "notify");
    HMENU menu = st.menu;
    if (popup_menu_ops->count(menu) > 0)
        popup_menu_ops->append_separator(menu);
    pl_item(menu, 6996, 3805, option_get(OPT_NOTIFY_WINDOW_SWITCH) ? POPUP_MF_CHECKED : 0);
    popup_menu_ops->append_separator(menu);
    pl_item(menu, 6998, 3806);
    pl_item(menu, 6999, 3807);
    return 1;
}

int popup_make_url(int kind, MenuContext *hotlink)
{
    PopupState &st = popup_state;
    // The URL list window's and the toolbar's URL popups are not made yet.
    if (kind != 1 || st.building || !hotlink)
        return 0;
    HMENU menu = pl_begin(hotlink->hwnd, conn_of_window(hotlink->hwnd));
    if (!menu)
        return 0;
    buf_copy(st.hotlink_word, hotlink->text);
    st.hotlink_window = hotlink->hwnd;
    buf_copy(st.menu_type, "url hotlink");
    pl_item(menu, 7000, 3860);
    pl_item(menu, 7001, 3861);
    pl_item(menu, 7002, 3862);
    return 1;
}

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
    unsigned no_url = pl_chanlist_url(conn, url, 2) ? 0 : POPUP_MF_GRAYED;
    int listing = conn->chanlist_state != 0;
    const PopupMenuOps &ops = *popup_menu_ops;
    pl_item(menu, 7000, 3809);
    pl_item(menu, 7001, 3810);
    ops.append_separator(menu);
    pl_item(menu, 7004, 3818);
    ops.append_separator(menu);
    static const int orders[][2] = {{7007, 3812}, {7008, 3813}, {7009, 3814}, {7011, 3870}};
    for (int i = 0; i < 4; i++)
        pl_item(sort, orders[i][0], orders[i][1], conn->chanlist_sort == (i == 3 ? 3 : i) ? POPUP_MF_CHECKED : 0);
    char text[BUF_LINE];
    ops.append_submenu(menu, sort, res_string(3811, text), POPUP_MF_POPUP, 0);
    pl_item(menu, 7006, 3815, listing ? POPUP_MF_GRAYED : 0);
    ops.append_separator(menu);
    pl_item(menu, 7002, 3816, no_url);
    pl_item(menu, 7003, 3817, no_url);
    ops.append_separator(menu);
    pl_item(menu, 7005, 3819);
    if (listing) {
        ops.append_separator(menu);
        pl_item(menu, 7010, 3858, conn->chanlist_stop_sent ? POPUP_MF_GRAYED : 0);
    }
    return 1;
}

int popup_on_list_command(int kind, HWND target, int command, ServerConnection *conn)
{
    int done = 0;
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
    else
        return 0;
    if (!done)
        sound_error_beep(0);
    return 1;
}
