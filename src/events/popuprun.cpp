// The popup's life after its menus are built: the makers of script popups, the teardown,
// the dispatcher of a chosen id and the running of a definition item's command.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/process.h"
#include "core/resstr.h"
#include "dialogs/services.h"
#include "events/popups.h"
#include "events/scripts.h"
#include "irc/services.h"
#include "script/selected.h"
#include "script/services.h"
#include "app/frame.h"
#include "win/window.h"

// Carries a popup from its definition lines to the running of the chosen command, with one shared
// popup_state throughout. The makers go through pr_begin, which tears down the previous popup,
// then build from st.cursor and, except for the preview, leave the menu in st.menu.
// popup_on_command later settles the connection and target window, runs the item according to the
// popup's kind and tears the popup down. While st.building is set, neither a teardown nor a new
// popup starts.
const char *popup_state_name()
{
    return popup_state.name;
}

const char *popup_state_menu_text()
{
    return popup_state.menu_type;
}

int popup_destroy_current()
{
    PopupState &st = popup_state;
    // The lines and menus of a build in progress stay until it ends.
    if (st.building)
        return 0;
    // A teardown timer still pending would otherwise hit whichever popup is made next.
    frame_seam()->kill_timer(TIMER_POPUP_DESTROY);
    // A second menu shown as a submenu of the first goes with it.
    for (int i = 0, n = st.second_menu && st.menu ? popup_menu_ops->count(st.menu) : 0; i < n; i++) {
        PopupEntry e{};
        if (popup_menu_ops->get(st.menu, i, &e) && e.submenu == st.second_menu)
            st.second_menu = nullptr;
    }
    // Only an unattached second menu is left here. Destroying a menu destroys its submenus too, so
    // an attached one would be destroyed twice.
    if (st.second_menu)
        popup_menu_ops->destroy(st.second_menu);
    if (st.menu)
        popup_menu_ops->destroy(st.menu);
    st.menu = st.second_menu = nullptr;
    // The script menu in the bar is built through this same state, so it goes back to its
    // placeholder. Build 0 keeps that call from coming back here.
    if (popup_menubar && popup_menu_ops->count(popup_menubar) > 0)
        menu_merge_script_menubar(0, 0);
    list_free(&st.commands);
    list_free(&st.generated);
    st.name[0] = st.menu_type[0] = st.args[0] = st.hotlink_word[0] = 0;
    st.hotlink_window = nullptr;
    st.target = nullptr;
    st.conn = nullptr;
    st.file = nullptr;
    // No popup has kind -1, so popup_on_command finds no definition kind for it.
    st.kind = -1;
    return 0;
}

// Starts a popup's state for a window: the old popup goes first.
static int pr_begin(const char *name, const char *menu_type, HWND window, const MenuContext *hotlink)
{
    PopupState &st = popup_state;
    if (st.building)
        return 0;
    // This must come before the fields are filled, since it clears them. It also empties the
    // hotlink word, which therefore stays empty for a popup made without a hotlink.
    popup_destroy_current();
    popup_clear_item_ids();
    st.block_depth = 0;
    st.item_number = 0;
    popup_free_generated();
    buf_copy(st.name, name);
    // Without a menu type the name serves as both.
    buf_copy(st.menu_type, menu_type ? menu_type : name);
    st.args[0] = 0;
    st.target = window;
    st.conn = conn_of_window(window);
    if (hotlink) {
        buf_copy(st.hotlink_word, hotlink->text);
        st.hotlink_window = hotlink->hwnd;
    }
    return 1;
}

int popup_make_script_popup(int file_kind, const char *name, const char *menu_type, HWND window,
                            const MenuContext *hotlink)
{
    PopupState &st = popup_state;
    if (!pr_begin(name, menu_type, window, hotlink))
        return 0;
    st.file = popup_lines_owner(file_kind);
    st.cursor = popup_lines_of_kind(file_kind);
    HMENU menu = popup_build(0);
    // The cursor points into the definition lines and is needed only during the build.
    st.cursor = nullptr;
    if (!menu)
        return 0;
    // From here popup_destroy_current owns the menu. Script menus are added before menu_clean, so
    // it sees the complete menu.
    st.menu = menu;
    popup_add_script_menus(menu, name, 0, nullptr, nullptr, window);
    menu_clean(menu);
    return 1;
}

// Builds a menu from a file being edited. The menu is returned and not stored in st.menu, so
// popup_destroy_current will not destroy it: the caller has to. Null means no lines, no ordinary
// entry, a build in progress or a failed build.
HMENU popup_make_preview(ScriptFile *file, HWND target)
{
    static const char *const names[] = {"status", "channel", "query", "list", "menubar"};
    if (!file || !file->lines)
        return nullptr;
    const int kind = file->popup_kind;
    // Kind 3 gives "list"; -1 or 7 gives "none".
    if (!pr_begin(kind >= 0 && kind < 5 ? names[kind] : "none", "editor", target, nullptr))
        return nullptr;
    PopupState &st = popup_state;
    TextLine *first = file->lines, *title = nullptr;
    if (kind == 4)
        first = popup_menubar_items(first, &title);
    if (!first)
        return nullptr;
    st.file = file;
    st.cursor = first;
    HMENU menu = popup_build(0);
    st.cursor = nullptr;
    if (menu)
        menu_clean(menu);
    return menu;
}

// The caller's name becomes the menu type. The popup's name is the fixed "status", which is also
// what the script menus are looked up by; the query, nicklist and channel makers work the same
// way.
int popup_make_status(HWND window, const char *name)
{
    return popup_make_script_popup(0, "status", name, window, nullptr);
}

int popup_make_query(HWND window, const char *name, MenuContext *hotlink)
{
    return popup_make_script_popup(2, "query", name, window, hotlink);
}

int popup_make_nicklist(HWND window, const char *name, MenuContext *hotlink)
{
    return popup_make_script_popup(3, "nicklist", name, window, hotlink);
}

int popup_make_channel(HWND window, int mode, const char *name, MenuContext *hotlink)
{
    if (mode != 1)
        return popup_make_script_popup(1, "channel", name, window, hotlink);
    // Mode 1 makes the fixed menu for a clicked channel name, with no definition file and no
    // script menus.
    if (!pr_begin("channel", name, window, hotlink))
        return 0;
    HMENU menu = popup_menu_ops->create();
    if (!menu)
        return 0;
    popup_state.menu = menu;
    // Item id and resource string of each entry. pr_channel_hotlink turns the same ids into
    // commands, so a new row needs a verb there.
    static const int items[][2] = {{7000, 3801}, {7001, 3802}, {7002, 3822}};
    char text[BUF_LINE];
    for (const auto &it : items)
        popup_menu_ops->append_item(menu, it[0], res_string(it[1], text), 0, 0);
    return 1;
}

int popup_make_custom(HWND window, const char *name)
{
    PopupState &st = popup_state;
    Window *w = win_find_by_hwnd(window);
    if (!w || st.building)
        return 0;
    w->scriptFile = scriptfile_held(w->scriptFile, w->scriptFileId);
    char own[BUF_PATH];
    // A window without a popup file of its own falls back to its name, which is of use only when
    // it begins with '@'.
    buf_copy(own, w->popupFile[0] ? w->popupFile : w->name);
    if (own[0] == '@') {
        // A script's window: the "menu" sections naming it, its own script's first.
        if (!pr_begin(w->name, name, window, nullptr))
            return 0;
        HMENU menu = popup_menu_ops->create();
        if (!menu)
            return 0;
        st.menu = menu;
        popup_add_script_menus(menu, w->name, 0, w->scriptFile, nullptr, window);
        menu_clean(menu);
        return 1;
    }
    if (!w->popupFile[0] || !pr_begin("custom", name, window, nullptr))
        return 0;
    path_make_absolute(own);
    // Kind 5 is loaded for this popup. A failure below unloads it; after success it stays, because
    // popup_run_script_item looks the chosen id up in it and unloads it after the run.
    ScriptFile *f = popup_load_file(own, 5);
    if (!f)
        return 0;
    // Its leading mouse items are no entries; the first ordinary line starts the popup.
    TextLine *first = popup_find_window_event_item(f, f->lines, 0, nullptr);
    if (!first) {
        popup_unload_kind(5);
        return 0;
    }
    st.file = f;
    st.cursor = first;
    st.item_number = 0;
    HMENU menu = popup_build(0);
    st.cursor = nullptr;
    if (!menu) {
        popup_unload_kind(5);
        return 0;
    }
    st.menu = menu;
    menu_clean(menu);
    return 1;
}

// --- Running a chosen item -----------------------------------------------------------------

TextLine *popup_find_command_lines(int id, ScriptFile **file)
{
    PopupState &st = popup_state;
    list_free(&st.commands);
    *file = nullptr;
    for (TextLine *g = st.generated; g; g = g->next)
        if (line_comment_class(g) == LINE_CODE && pline_item_id(g) == id) {
            // The copy and its owner are taken before popup_free_generated releases the original
            // line.
            TextLine *h = list_append(nullptr, (const char *)g->text, 0);
            if (h) {
                line_set_owner(h, line_owner(g));
                *file = line_owner(g);
            }
            st.commands = h;
            popup_free_generated();
            return h;
        }
    popup_free_generated();
    for (ScriptFile *f = remote_files; f; f = f->next) {
        if (f->kind != 2)
            continue;
        for (TextLine *l = f->lines; l; l = l->next) {
            if (line_comment_class(l) != LINE_CODE || pline_item_id(l) != id)
                continue;
            // The item's line and the block under it, each copy with its depth before it.
            int depth = 0;
            for (TextLine *c = l; c; c = c->next) {
                // The block also ends at the next line that has an item id or a kind of its own,
                // even when its braces are not closed.
                if (c != l && (pline_item_id(c) || rline_kind(c)))
                    break;
                if (line_comment_class(c) != LINE_CODE)
                    continue;
                TextLine *h = list_append(st.commands, (const char *)c->text, 0);
                if (!h) {
                    list_free(&st.commands);
                    return nullptr;
                }
                st.commands = h;
                // The head's prev is the last node, so h->prev is the copy just added. For an item
                // "Op:{", a command line and "}", the depths stored are 0, 1 and 1; after "}" the
                // depth is 0 and copying stops.
                line_brace_depth(h->prev) = depth;
                line_set_owner(h->prev, f);
                if (c == l) {
                    const char *t = c->text + strspn(c->text, " .");
                    char buf[BUF_LINE];
                    buf_copy(buf, t);
                    char *cmd = popup_split_item(buf);
                    // Braces are counted from the command on, so one in the label has no effect. A
                    // command that does not start with '{' keeps depth 0 and is copied as a single
                    // line.
                    depth = cmd && cmd[0] == '{' ? script_update_brace_depth(cmd, 0, 0) : 0;
                } else {
                    depth = script_update_brace_depth(c->text, depth, 0);
                }
                if (depth <= 0)
                    break;
            }
            *file = f;
            return st.commands;
        }
    }
    return nullptr;
}

// Runs the command of one item for a window. Failures beep; the result is 0 when the window or
// command is not found and 1 once the command was started, even if it fails.
int popup_run_script_item(HWND window, int file_kind, int id, const char *nick, ServerConnection *conn)
{
    PopupState &st = popup_state;
    char nick_text[BUF_LINE];
    buf_copy(nick_text, nick ? nick : "");
    // The clicked word takes precedence over the nick passed in; popup_on_command passes none.
    if ((file_kind == 2 || file_kind == 3) && st.hotlink_word[0])
        buf_copy(nick_text, st.hotlink_word);
    Window *w = win_find_by_hwnd(window);
    if (!w) {
        sound_error_beep(0);
        return 0;
    }
    TextLine *line = nullptr;
    ScriptFile *file = nullptr;
    for (TextLine *l = popup_lines_of_kind(file_kind); l; l = l->next)
        if (line_comment_class(l) == LINE_CODE && pline_item_id(l) == id) {
            line = l;
            file = line_owner(l);
            break;
        }
    // Copied lines are the run's own: a popup made while the command runs cannot free them.
    TextLine *own = nullptr;
    if (!line) {
        line = popup_find_command_lines(id, &file);
        own = st.commands;
        // Taken out of the state, since popup_destroy_current frees st.commands. From here this
        // function frees the copy on both ways out.
        st.commands = nullptr;
    }
    char text[BUF_LINE];
    char *cmd = nullptr;
    if (line) {
        // Leading spaces and dots go first: "..Op:/mode" is split as "Op:/mode". The split works
        // on a copy, so the stored line keeps its text.
        buf_copy(text, line->text + strspn(line->text, " ."));
        cmd = popup_split_item(text);
    }
    if (!cmd) {
        list_free(&own);
        popup_unload_kind(5);
        sound_error_beep(0);
        return 0;
    }
    char args[BUF_LINE];
    args[0] = 0;
    int query_like = w->kind == WIN_KIND_QUERY || w->kind == WIN_KIND_NOTIFY;
    // The arguments follow the definition kind and, for the menu bar, the kind of window: a nick
    // or selected item, the selected nicks, or the selected lines of a custom window with a list.
    // In other cases, such as kind 0, they stay empty.
    if (file_kind == 2 || (file_kind == 4 && query_like)) {
        buf_copy(args, nick_text);
        if (!args[0])
            script_get_selected_item(window, args, w->connection);
    } else if (file_kind == 1 || file_kind == 3 || (file_kind == 4 && w->kind == WIN_KIND_CHANNEL)) {
        script_selected_nicks(w, args, TEXTLINE_MAX + 1, w->connection, 0);
    } else if ((file_kind == 4 || file_kind == 5) && w->kind == WIN_KIND_CUSTOM && w->listHwnd) {
        script_selected_lines(w, args, TEXTLINE_MAX + 1, w->connection);
    }
    // A command chosen in a notify window runs in the status window of its connection, if there is
    // one.
    HWND run_in = window;
    if (w->kind == WIN_KIND_NOTIFY && conn_is_valid(conn) && conn->status_window)
        run_in = conn->status_window;
    if (file && !scriptfile_is_valid(file))
        file = nullptr;
    int ok = script_run_block(run_in, line, cmd, args, 1, file, conn);
    list_free(&own);
    // Only after the run, because line can point straight into the lines of kind 5.
    popup_unload_kind(5);
    if (!ok)
        sound_error_beep(0);
    return 1;
}

// --- The dispatcher ------------------------------------------------------------------------

int menu_is_system_command(HWND window, int id)
{
    // Windows uses the low four bits of a system command itself, so they are masked off: 0xF012 is
    // compared as 0xF010.
    const int sc = id & ~0xF;
    // The frame has its own, shorter list; a null window takes the general ranges below.
    if (window && window == app_frame_hwnd)
        return id == 250 || id == 256 || id == 257 || id == 261 || sc == 0xF020 || sc == 0xF060;
    if (id >= 250 && id <= 306)
        return id != 252 && id != 255 && id != 259 && id != 260;
    return sc >= 0xF000 && sc <= 0xF180;
}

// The channel hotlink's items act only for the window the word was clicked in.
static int pr_channel_hotlink(HWND window, int id, ServerConnection *conn)
{
    PopupState &st = popup_state;
    if (!st.hotlink_word[0]) {
        st.hotlink_window = nullptr;
        return 0;
    }
    if (window != st.hotlink_window)
        return 0;
    // The name comes from another user or the server: it is typed, never evaluated.
    const char *verb = id == 7000 ? "/join " : id == 7001 ? "/names " : id == 7002 ? "/topic " : nullptr;
    if (!verb)
        return 0;
    // Joining is subject to the channel lock; a refusal ends here without a command.
    if (id == 7000 && !lock_channel_allowed(st.hotlink_word, 3, conn))
        return 0;
    char line[BUF_LINE];
    snprintf(line, sizeof line, "%s%s", verb, st.hotlink_word);
    return script_run_command(conn->status_window, line, nullptr, 0, nullptr, nullptr, conn);
}

int popup_on_command(int command)
{
    PopupState &st = popup_state;
    // The command being run can lead to another one. That inner call is turned away, or it would
    // tear down the popup still in use.
    if (st.dispatching)
        return 0;
    st.dispatching = 1;
    frame_seam()->kill_timer(TIMER_POPUP_DESTROY);
    int result = 0;
    ServerConnection *conn = conn_is_valid(st.conn) ? st.conn.conn : nullptr;
    HWND target = nullptr;
    if (conn) {
        // If the popup's window has closed, the active window stands in when it belongs to the
        // same connection, otherwise the connection's status window. With none of these the
        // command is not handled and the result is 0.
        if (win_find_by_hwnd(st.target)) {
            target = st.target;
        } else {
            target = win_get_active_hwnd();
            if (conn_of_window(target) != conn)
                target = conn->status_window;
            if (!win_find_by_hwnd(target))
                target = nullptr;
        }
    }
    if (target && !menu_is_system_command(target, command)) {
        result = 1;
        // Kinds 0 to 3 are also the definition kinds; 9 and 31 use the custom file, 5, and 11 the
        // menu bar's, 4. For these and for 20 the result stays 1 even if the command fails, so the
        // popup is torn down.
        switch (st.kind) {
        case 0:
        case 1:
        case 2:
        case 3: popup_run_script_item(target, st.kind, command, nullptr, conn); break;
        case 9:
        case 31: popup_run_script_item(target, 5, command, nullptr, conn); break;
        case 11: popup_run_script_item(target, 4, command, nullptr, conn); break;
        case 20: pr_channel_hotlink(target, command, conn); break;
        // List popups decide for themselves: a 0 from here leaves the popup standing.
        default: result = popup_on_list_command(st.kind, target, command, conn); break;
        }
        if (result)
            popup_destroy_current();
    }
    // Every path after the flag is set must reach this line; a return before it would block all
    // later commands.
    st.dispatching = 0;
    return result;
}
