// The dynamic parts of the main menu: recent servers with Connect and Disconnect, recent and
// folder channels, the open windows and the help files; and what their items do.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "core/files.h"
#include "core/ids.h"
#include "core/ini.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sort.h"
#include "core/sysutil.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "events/mainmenu.h"
#include "events/popups.h"
#include "events/scripts.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "script/services.h"
#include "app/frame.h"
#include "win/window.h"

// The list behind the server menu, owned here until the next build frees it. Entries are found
// again by the tag that recent_servers_build gives them.
TextLine *recent_servers_entries = nullptr;
// While nonzero, command 100 only beeps and leaves the servers file alone.
int servers_dialog_open = 0;

namespace {

// Null means the system seam, so mm_seam works without any set-up call.
const MainMenuSeam *mm_seam_in_use = nullptr;

const MainMenuSeam *mm_seam()
{
    return mm_seam_in_use ? mm_seam_in_use : mainmenu_system_seam();
}

// Reads popup_menu_ops anew on each call, so a replaced table takes effect at once. The pointer
// must not be null.
const PopupMenuOps &mm_ops()
{
    return *popup_menu_ops;
}

// The connection the Channels menu was made for; its items act only while it is listed.
ServerConnection *mm_channels_conn = nullptr;
// Connect/Disconnect as last set: 1 connected or connecting, 0 not, -1 never set.
int mm_connect_state = -1;

void mm_item(HMENU menu, int id, int message, unsigned flags = 0, uintptr_t data = 0)
{
    char text[BUF_LINE];
    mm_ops().append_item(menu, id, res_string(message, text), flags, data);
}

// Removes the entry at the position, destroying a submenu it holds.
void mm_delete(HMENU menu, int position)
{
    // The entry is read before it is removed, because its submenu handle is needed afterwards and
    // the position then names another entry.
    PopupEntry e{};
    if (!mm_ops().get(menu, position, &e))
        return;
    mm_ops().remove(menu, position);
    if (e.submenu)
        mm_ops().destroy(e.submenu);
}

// Deletes from the end, so entries before the position never move. Position 0 empties the menu but
// keeps its handle.
void mm_delete_from(HMENU menu, int position)
{
    while (mm_ops().count(menu) > position)
        mm_delete(menu, mm_ops().count(menu) - 1);
}

// Accepts a null menu, so callers can pass the result of mainmenu_find straight in.
HMENU mm_first_submenu(HMENU menu)
{
    int n = menu ? mm_ops().count(menu) : 0;
    PopupEntry e{};
    for (int i = 0; i < n; i++)
        if (mm_ops().get(menu, i, &e) && e.submenu)
            return e.submenu;
    return nullptr;
}

// Takes the entries from the position on out of the menu (submenus kept), so that new ones
// can go in before them.
std::vector<PopupEntry> mm_take_tail(HMENU menu, int position)
{
    std::vector<PopupEntry> tail;
    PopupEntry e{};
    // The position stays the same throughout, since each removal moves the next entry into it.
    while (mm_ops().count(menu) > position && mm_ops().get(menu, position, &e)) {
        tail.push_back(e);
        mm_ops().remove(menu, position);
    }
    return tail;
}

// Appends the entries in their old order. It must follow mm_take_tail on the same menu, with the
// new entries appended in between.
void mm_put_back(HMENU menu, const std::vector<PopupEntry> &tail)
{
    for (const PopupEntry &e : tail) {
        if (e.separator)
            mm_ops().append_separator(menu);
        else if (e.submenu)
            mm_ops().append_submenu(menu, e.submenu, e.text, e.flags, e.data);
        else
            mm_ops().append_item(menu, e.id, e.text, e.flags, e.data);
    }
}

// A caption's entry in a menu (not its submenus), ignoring case; -1 when none.
int mm_find_caption(HMENU menu, const char *caption, int want_submenu)
{
    int n = mm_ops().count(menu);
    PopupEntry e{};
    // The loop doesn't stop at a hit, so with equal captions the last position is returned.
    int found = -1;
    for (int i = 0; i < n; i++)
        if (mm_ops().get(menu, i, &e) && !e.separator && (e.submenu != nullptr) == (want_submenu != 0) &&
            strcasecmp(e.text, caption) == 0)
            found = i;
    return found;
}

// Copies the entry with this command id, at whatever depth it sits. Returns 0 when no menu below
// holds it.
int mm_entry(HMENU menu, int command, PopupEntry *out)
{
    int position = -1;
    HMENU holder = mainmenu_find(menu, command, &position);
    return holder && mm_ops().get(holder, position, out);
}

// Points the popup state at the active child window. Without one, both target and connection
// become null.
void mm_target_active()
{
    HWND active = mm_seam()->active_child();
    popup_state.target = active;
    popup_state.conn = active ? conn_of_window(active) : nullptr;
}

}  // namespace

void mainmenu_set_seam(const MainMenuSeam *seam)
{
    mm_seam_in_use = seam;
}

const MainMenuSeam *mainmenu_seam()
{
    return mm_seam();
}

// Searches depth first and returns the menu that directly holds the command, which may be a
// submenu of the one passed in. The position counts within that returned menu and is written only
// on a hit.
HMENU mainmenu_find(HMENU menu, int command, int *position)
{
    if (!menu)
        return nullptr;
    int n = mm_ops().count(menu);
    PopupEntry e{};
    for (int i = 0; i < n; i++) {
        if (!mm_ops().get(menu, i, &e) || e.separator)
            continue;
        // An entry with a submenu is never matched by its id, only searched inside.
        if (!e.submenu && e.id == command) {
            if (position)
                *position = i;
            return menu;
        }
        if (e.submenu)
            if (HMENU found = mainmenu_find(e.submenu, command, position))
                return found;
    }
    return nullptr;
}

// ---- Connect and Disconnect ------------------------------------------------------------------

void menu_update_connect_items()
{
    HMENU top = mm_seam()->top();
    int position = -1;
    HMENU file = mainmenu_find(top, 101, &position);
    if (!file)
        return;
    // Any state other than 0 counts as busy, so 101 is already grey and 102 usable while a
    // connection is still being made.
    const int busy = conn_current_state() != 0;
    mm_ops().set_flags(file, position, busy ? POPUP_MF_GRAYED : 0);
    if (HMENU holder = mainmenu_find(top, 102, &position))
        mm_ops().set_flags(holder, position, busy ? 0 : POPUP_MF_GRAYED);
    // The flags are set on each call, but the redraw happens only on a change. The starting value
    // -1 differs from both 0 and 1, so the first call that finds 101 redraws.
    if (busy != mm_connect_state) {
        mm_connect_state = busy;
        mm_seam()->redraw();
    }
}

// ---- Recent servers ------------------------------------------------------------------------

HMENU recent_servers_build(TextLine *recent, TextLine *servers)
{
    // Takes over both lists passed in: they live on in recent_servers_entries until the next
    // build, even when no menu can be created. Menus built earlier carry tags of the list freed
    // here.
    list_free(&recent_servers_entries);
    // Recent entries first, then the servers list.
    TextLine *entries = recent;
    if (servers) {
        if (entries)
            list_splice(entries, nullptr, servers);
        else
            entries = servers;
    }
    recent_servers_entries = entries;
    HMENU menu = mm_ops().create();
    if (!menu)
        return nullptr;
    struct Item {
        int id;
        std::string caption;
        uintptr_t data;
    };
    // Items are gathered before anything is appended, because the new menu's first lines and the
    // placeholder depend on whether there are any.
    std::vector<Item> items;
    int next_id = 7000;
    char description[BUF_LINE], group[BUF_LINE], caption[BUF_LINE];
    // Tag 0 means that no menu item stands for the entry yet.
    for (TextLine *e = entries; e; e = e->next)
        e->tag = 0;
    // The limit of ten counts items taken, so entries skipped as empty or duplicate use up no
    // place.
    for (TextLine *e = entries; e && items.size() < 10; e = e->next) {
        servers_entry_field(e->text, description, 0);
        servers_entry_field(e->text, group, 4);
        size_t g = strlen(group);
        // The group is put in front unless the description already starts with it. Group "Home"
        // with "Oslo" gives "Home: Oslo", and "Home: Oslo" stays as it is.
        if (g && !(text_equal_nocase_n(description, group, g) && strncmp(description + g, ": ", 2) == 0))
            snprintf(caption, sizeof caption, "%s: %s", group, description);
        else
            buf_copy(caption, description);
        if (!caption[0])
            continue;
        // Compares whole captions ignoring case, and the first one wins. As recent entries come
        // first, a server in both lists is shown once, from its recent entry.
        auto same = [&](const Item &i) { return strcasecmp(i.caption.c_str(), caption) == 0; };
        if (std::any_of(items.begin(), items.end(), same))
            continue;
        // The tag is the id of the first item made for the entry, and items carry it as data. If
        // an entry has item 7000 and its group line becomes 7012, both hold data 7000 and lead to
        // the same entry.
        if (!e->tag)
            e->tag = next_id;
        items.push_back({next_id++, caption, (uintptr_t)e->tag});
    }
    // Group submenus: at most five, each listing its entries once.
    std::vector<std::pair<std::string, HMENU>> groups;
    // Goes through all entries again, so those beyond the ten items can still be reached through
    // their group.
    for (TextLine *e = entries; e; e = e->next) {
        servers_entry_field(e->text, group, 4);
        servers_entry_field(e->text, description, 0);
        if (!group[0] || !description[0])
            continue;
        HMENU sub = nullptr;
        for (auto &g : groups)
            if (strcasecmp(g.first.c_str(), group) == 0)
                sub = g.second;
        if (!sub) {
            // With five groups made, entries of a further group are skipped, while those of the
            // five still get in.
            if (groups.size() >= 5 || !(sub = mm_ops().create()))
                continue;
            groups.push_back({group, sub});
        }
        if (mm_find_caption(sub, description, 0) >= 0)
            continue;
        if (!e->tag)
            e->tag = next_id;
        mm_ops().append_item(sub, next_id++, description, 0, (uintptr_t)e->tag);
    }
    mm_item(menu, 6999, 3808);
    mm_ops().append_separator(menu);
    const int any = !items.empty() || !groups.empty();
    // The grey placeholder can use id 7000 because no item took it. Its data is 0, which matches
    // no entry.
    if (!any)
        mm_item(menu, 7000, 3841, POPUP_MF_GRAYED);
    for (const Item &i : items)
        mm_ops().append_item(menu, i.id, i.caption.c_str(), 0, i.data);
    for (auto &g : groups)
        mm_ops().append_submenu(menu, g.second, g.first.c_str(), POPUP_MF_POPUP, 0);
    mm_ops().append_separator(menu);
    mm_item(menu, 100, 3869, any ? 0 : POPUP_MF_GRAYED);
    return menu;
}

int popup_make_recent_servers(int)
{
    // Refuses while another popup is being built, before the current one is destroyed.
    if (popup_state.building)
        return 0;
    popup_destroy_current();
    TextLine *recent = ini_file_read_section(settings_servers_file, "[recent]", 0, 0);
    TextLine *servers = ini_file_read_section(settings_servers_file, "[servers]", 0, 0);
    HMENU menu = recent_servers_build(recent, servers);
    if (!menu)
        return 0;
    // From here the popup state owns the menu, and the next teardown destroys it unless the caller
    // takes it out first.
    popup_state.menu = menu;
    return 1;
}

void menu_rebuild_recent_servers()
{
    popup_destroy_current();
    HMENU top = mm_seam()->top();
    // The recent channels and recent servers submenus are not kept filled together: rebuilding one
    // empties the other.
    if (HMENU recent_channels = mm_first_submenu(mainmenu_find(top, 142, nullptr)))
        mm_delete_from(recent_channels, 0);
    if (!popup_make_recent_servers(0))
        return;
    // The menu leaves the popup state: the next teardown must not destroy it.
    HMENU built = popup_state.menu;
    popup_state.menu = nullptr;
    menu_update_connect_items();
    // The existing submenu is refilled rather than replaced, so the handle held by the main menu
    // stays valid. If there is none, the built menu has no owner and is destroyed here.
    HMENU target = mm_first_submenu(mainmenu_find(top, 101, nullptr));
    if (!target) {
        mm_ops().destroy(built);
        sound_error_beep(0);
        return;
    }
    mm_delete_from(target, 0);
    menu_append_items_of(target, built);
    mm_ops().destroy(built);
}

// Returns 0 only when the id is not in this menu, which tells the caller that the command belongs
// elsewhere. After that the command counts as handled, and failures are reported by a beep.
int popup_cmd_recent_servers(HMENU menu, int id)
{
    PopupEntry e{};
    if (!mm_entry(menu, id, &e))
        return 0;
    if (id == 100) {
        if (servers_dialog_open) {
            sound_error_beep(0);
            return 1;
        }
        // The servers are loaded, sorted and saved before the [recent] and [success] sections are
        // removed. The sort may change the head of the list, hence the assignment.
        servers_ini_load();
        servers_list = list_sort_lines(servers_list, 1, nullptr);
        servers_ini_save(nullptr);
        ini_write("quib", "host", nullptr, settings_main_file);
        ini_file_remove_section(settings_servers_file, "[recent]");
        ini_file_remove_section(settings_servers_file, "[success]");
        return 1;
    }
    if (id == 6999) {
        if (!conn_create_with_status(conn_get_current()))
            sound_error_beep(0);
        return 1;
    }
    TextLine *entry = nullptr;
    // Looks for the tag held in the item's data, not for the command id, since a group line has an
    // id of its own. The test for data 0 keeps untagged entries from matching.
    for (TextLine *l = recent_servers_entries; l && !entry; l = l->next)
        if (e.data && (uintptr_t)l->tag == e.data)
            entry = l;
    if (!entry) {
        sound_error_beep(0);
        return 1;
    }
    char text[BUF_LINE];
    // Works on a copy, because recent_servers_build frees the list that the entry belongs to.
    buf_copy(text, entry->text);
    ServerConnection *conn =
        mm_seam()->shift_down() ? conn_create_with_status(conn_get_current()) : conn_get_current();
    if (!conn_is_valid(conn)) {
        sound_error_beep(0);
        return 1;
    }
    servers_apply_entry(text, conn);
    conn->explicit_server = 1;
    if (!conn_schedule_connect(conn))
        sound_error_beep(0);
    return 1;
}

int menu_on_server_command(int command)
{
    // There is no upper limit: an id from 7000 up that is not in the list gives 0 from the lookup
    // and can go on to other handlers.
    if (command != 100 && command != 6999 && command < 7000)
        return 0;
    HMENU list = mm_first_submenu(mainmenu_find(mm_seam()->top(), 101, nullptr));
    return list ? popup_cmd_recent_servers(list, command) : 0;
}

// ---- Channels ------------------------------------------------------------------------------

void menu_rebuild_recent_channels()
{
    popup_destroy_current();
    HMENU top = mm_seam()->top();
    if (HMENU servers = mm_first_submenu(mainmenu_find(top, 101, nullptr)))
        mm_delete_from(servers, 0);
    int position142 = -1;
    HMENU channels = mainmenu_find(top, 142, &position142);
    if (!channels)
        return;
    ServerConnection *conn = conn_get_current();
    // Remembered because the current connection may be another one by the time an item is chosen.
    mm_channels_conn = conn;
    if (HMENU recent = mm_first_submenu(channels)) {
        mm_delete_from(recent, 0);
        TextLine *sorted = conn_recent_channels_sorted(conn);
        int n = 0;
        if (!sorted)
            mm_item(recent, 3000, 3841, POPUP_MF_GRAYED);
        // At most 21 channels, ids 3000 to 3020, the same range that menu_on_recent_command
        // accepts.
        for (TextLine *l = sorted; l && n < 21; l = l->next, n++)
            mm_ops().append_item(recent, 3000 + n, l->text, 0, 0);
        list_free(&sorted);
        mm_ops().append_separator(recent);
        mm_item(recent, 140, 3869, n ? 0 : POPUP_MF_GRAYED);
    }
    // Everything after 142 in this menu is rebuilt, so a fixed item must stand before it. The
    // position found above still holds, since only a submenu was changed since then.
    mm_delete_from(channels, position142 + 1);

    // The channels folder: entries with a folder in its submenu, the others in the menu.
    TextLine *entries = chanfolder_load();
    int appended = 0, full = 0, id = 4001, index = 0;
    char channel[BUF_LINE], folder[BUF_LINE];
    for (TextLine *e = entries; e && id <= 4500; e = e->next, index++) {
        if (!chanfolder_field(e->text, 1, channel) || !channel[0])
            continue;
        chanfolder_field(e->text, 7, folder);
        HMENU holder = channels;
        if (folder[0]) {
            int at = mm_find_caption(channels, folder, 1);
            PopupEntry found{};
            // A folder that already has its submenu takes more channels even after the menu has
            // reached its 20 additions.
            if (at >= 0 && mm_ops().get(channels, at, &found)) {
                holder = found.submenu;
            } else if (appended < 20) {
                HMENU sub = mm_ops().create();
                if (!sub)
                    continue;
                // The separator goes in only with the first addition, so an empty channels folder
                // leaves no stray line.
                if (!appended)
                    mm_ops().append_separator(channels);
                mm_ops().append_submenu(channels, sub, folder, POPUP_MF_POPUP, 0);
                appended++;
                holder = sub;
            } else {
                full = 1;
                continue;
            }
        } else if (appended < 20) {
            if (!appended)
                mm_ops().append_separator(channels);
            appended++;
        } else {
            full = 1;
            continue;
        }
        mm_ops().append_item(holder, id++, channel, 0, (uintptr_t)index);
    }
    list_free(&entries);
    // Item 4000 appears as soon as the 20 places are used, even if nothing had to be left out.
    if (full || appended >= 20)
        mm_item(channels, 4000, 3803);
}

int menu_on_recent_command(int command)
{
    if (command == 140) {
        conn_recent_channels_reset(0, mm_channels_conn);
        return 1;
    }
    if (command == 4000) {
        frame_seam()->post(0x8053, 0, 2);
        return 1;
    }
    const int recent = command >= 3000 && command <= 3020;
    if (!recent && !(command >= 4001 && command <= 4500))
        return 0;
    PopupEntry e{};
    // The id alone says little, so caption and data are read back from the menu. An id no longer
    // listed there is not handled.
    if (!mm_entry(mainmenu_find(mm_seam()->top(), 142, nullptr), command, &e))
        return 0;
    ServerConnection *conn = mm_channels_conn;
    // The connection may have gone since the menu was made. The command is then used up without
    // any action.
    if (!conn_is_valid(conn))
        return 1;
    if (recent) {
        // The caption serves only to find the channel again in the connection's own list, and the
        // join line is made from the stored text.
        TextLine *found = conn_recent_channel_find(e.text, conn);
        if (!found)
            return 1;
        char line[BUF_LINE];
        // The stored text came from a server: typed as it is, never evaluated or split.
        snprintf(line, sizeof line, "/join %s", found->text);
        if (!lock_channel_allowed(e.text, 3, conn))
            return 1;
        script_run_command(conn->status_window, line, nullptr, 0, nullptr, nullptr, conn);
        return 1;
    }
    if (!lock_channel_allowed(e.text, 3, conn))
        return 1;
    TextLine *entries = chanfolder_load();
    TextLine *entry = entries;
    for (uintptr_t i = 0; entry && i < e.data; i++)
        entry = entry->next;
    char channel[BUF_LINE];
    // The channels folder was loaded afresh and may have changed since the menu was built. The
    // index is trusted only if that line still names the channel shown, otherwise nothing is
    // joined.
    if (entry && chanfolder_field(entry->text, 1, channel) && text_equal_nocase(channel, e.text)) {
        char text[BUF_LINE];
        // Copied out first, because freeing the list also ends the entry's text.
        buf_copy(text, entry->text);
        list_free(&entries);
        chanfolder_join_entry(text, conn, 1);
        return 1;
    }
    list_free(&entries);
    return 1;
}

// ---- Windows -------------------------------------------------------------------------------

void menu_rebuild_window_list()
{
    popup_destroy_current();
    mm_target_active();
    int position = -1;
    HMENU menu = mainmenu_find(mm_seam()->top(), 176, &position);
    if (!menu)
        return;
    mm_delete_from(menu, position + 1);
    if (!win_list)
        return;
    mm_ops().append_separator(menu);
    // mm_target_active has just set this, so the check mark goes to the window active at this
    // moment.
    HWND active = popup_state.target;
    int n = 0;
    // The limit includes n = 500, which gives ids 6000 to 6500, the range menu_on_window_command
    // tests.
    for (Window *w = win_list; w && n <= 500; w = w->next, n++) {
        char caption[BUF_NAME], text[BUF_LINE];
        if (w->kind == WIN_KIND_STATUS) {
            char network[BUF_NAME];
            irc_window_network_name(w, network, 4);
            // A long network name is cut to 253 characters plus three dots, 256 in all.
            if (strlen(network) >= 256)
                snprintf(caption, sizeof caption, "%.253s...", network);
            else
                buf_copy(caption, network);
        } else {
            char title[BUF_NAME];
            mm_seam()->window_title(w->hwnd, title);
            snprintf(caption, sizeof caption, "%.59s", title);
        }
        // The first nine windows get the access keys 1 to 9 and the tenth gets 0. Later ones are
        // indented by spaces instead.
        if (n < 9)
            snprintf(text, sizeof text, "&%d %s", n + 1, caption);
        else if (n == 9)
            snprintf(text, sizeof text, "&0 %s", caption);
        else
            snprintf(text, sizeof text, "   %s", caption);
        mm_ops().append_item(menu, 6000 + n, text, w->hwnd == active ? POPUP_MF_CHECKED : 0, 0);
    }
}

int menu_on_window_command(int command)
{
    if (command < 6000 || command > 6500)
        return 0;
    // The id holds only the place in win_list, so this walk must count just as
    // menu_rebuild_window_list does. A place past the end activates nothing but still counts as
    // handled.
    int n = command - 6000;
    Window *w = win_list;
    while (w && n-- > 0)
        w = w->next;
    if (w)
        mm_seam()->activate(w->hwnd, 0);
    return 1;
}

// ---- Help ----------------------------------------------------------------------------------

int menu_insert_file_group(HMENU menu, int position, const char *caption, TextLine *files, int first_id)
{
    // Keeps the first spelling of each name, ignoring case. The files list is only read and stays
    // the caller's to free.
    std::vector<std::string> names;
    for (TextLine *f = files; f; f = f->next) {
        auto same = [&](const std::string &s) { return strcasecmp(s.c_str(), f->text) == 0; };
        if (f->text[0] && std::none_of(names.begin(), names.end(), same))
            names.push_back(f->text);
    }
    // Without names the menu is left untouched, and the 0 tells the caller that neither a position
    // nor an id was used.
    if (names.empty())
        return 0;
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    HMENU sub = mm_ops().create();
    if (!sub)
        return 0;
    // Ids follow the sorted order without gaps, so the caller gets the next free id by adding the
    // returned count.
    int id = first_id;
    for (const std::string &name : names)
        mm_ops().append_item(sub, id++, name.c_str(), 0, 0);
    // Entries can only be appended, so inserting means taking the tail out, adding the submenu and
    // putting the tail back.
    std::vector<PopupEntry> tail = mm_take_tail(menu, position);
    mm_ops().append_submenu(menu, sub, caption, POPUP_MF_POPUP, 0);
    mm_put_back(menu, tail);
    return (int)names.size();
}

void menu_rebuild_help()
{
    popup_destroy_current();
    mm_target_active();
    int position = -1;
    HMENU help = mainmenu_find(mm_seam()->top(), 194, &position);
    if (!help)
        return;
    // The groups of the last opening sit between the fixed items' separator and 194.
    int start = 0;
    PopupEntry e{};
    for (int i = 0; i < position; i++)
        if (mm_ops().get(help, i, &e) && e.separator) {
            start = i + 1;
            break;
        }
    // Deletes at a fixed place until 194 itself moves up into it. From here on the old position of
    // 194 is no longer valid.
    while (mm_ops().get(help, start, &e) && !(e.id == 194 && !e.submenu && !e.separator))
        mm_delete(help, start);
    const struct {
        int caption;
        const char *patterns[2];
    } groups[] = {{3842, {"*.hlp", "*.chm"}}, {3859, {"*.htm", "*.html"}}, {3843, {"*.txt", nullptr}}};
    // Ids run on from group to group. With three files in the first and two in the second, these
    // get 5000 to 5002 and 5003 to 5004, and the third group starts at 5005.
    int id = 5000, inserted = 0;
    for (const auto &g : groups) {
        TextLine *files = nullptr;
        char folder[BUF_PATH];
        // Both folders feed the same list. A name found in each appears once, as
        // menu_insert_file_group drops duplicates.
        const char *folders[] = {settings_folder, path_exe_folder()};
        for (const char *place : folders)
            for (const char *pattern : g.patterns) {
                if (!pattern || !place[0])
                    continue;
                buf_copy(folder, place);
                file_collect_recursive(folder, pattern, &files, nullptr, 0, 1);
            }
        char caption[BUF_LINE];
        int made = menu_insert_file_group(help, start + inserted, res_string(g.caption, caption), files, id);
        list_free(&files);
        id += made;
        // Counts submenus rather than files, as each group takes one position in the menu however
        // many names it holds.
        inserted += made ? 1 : 0;
    }
    // Sets the groups apart from 194. This separator lies in the stretch cleared at the next
    // rebuild, so it does not pile up.
    if (inserted) {
        std::vector<PopupEntry> tail = mm_take_tail(help, start + inserted);
        mm_ops().append_separator(help);
        mm_put_back(help, tail);
    }
}

int menu_on_help_command(int command)
{
    if (command < 5000 || command > 5500)
        return 0;
    PopupEntry e{};
    // The item's caption is the file name itself, so it must be shown unchanged for the file to be
    // found.
    if (mm_entry(mm_seam()->top(), command, &e))
        help_open_menu_file(e.text, nullptr);
    return 1;
}

namespace {

int mm_is_help_name(const char *name)
{
    size_t n = strlen(name);
    // The length test comes first, since name + n - 4 would point before the start of a shorter
    // name.
    return n >= 4 && (strcasecmp(name + n - 4, ".chm") == 0 || strcasecmp(name + n - 4, ".hlp") == 0);
}

}  // namespace

int help_open_menu_file(const char *name, const char *topic)
{
    // Needs a current connection, and refuses names with a star.
    if (!conn_get_current() || !name || !name[0] || strchr(name, '*'))
        return 0;
    char path[BUF_PATH];
    buf_copy(path, name);
    path_make_absolute(path);
    // The second location is tried from the original name, because the first attempt has already
    // rewritten path.
    if (!file_exists(path, FILE_EXISTS_FILE)) {
        buf_copy(path, name);
        path_make_absolute_exe(path);
    }
    if (mm_is_help_name(path)) {
        // An empty topic is treated like none: the call then gets a null topic and -1 instead of
        // 0.
        help_open(path, topic && topic[0] ? topic : nullptr, topic && topic[0] ? 0 : -1);
        return 1;
    }
    return shell_open_path(path, SHELL_OPEN_DEFAULT);
}

// Fills names, which must have room for two, and returns how many were written. "guide" gives
// guide.chm and guide.hlp, "guide.chm" only itself, and "guide.txt" nothing.
int help_file_candidates(const char *word, char (*names)[BUF_PATH])
{
    // The limit leaves room for a four-character extension and the terminator.
    if (!word || !word[0] || strlen(word) >= BUF_PATH - 5)
        return 0;
    const char *base = scriptfile_base_name(word);
    // Looked for in the base name only, so a dot in a folder name does not count as an extension.
    // A base name that has its only dot in front, such as ".chm", is refused below.
    const char *dot = strrchr(base, '.');
    if (!base[0] || dot == base || strchr(word, '*') || strchr(word, '?') || file_is_device(word))
        return 0;
    if (dot) {
        if (!mm_is_help_name(base))
            return 0;
        buf_copy(names[0], word);
        return 1;
    }
    snprintf(names[0], BUF_PATH, "%s.chm", word);
    snprintf(names[1], BUF_PATH, "%s.hlp", word);
    return 2;
}

int help_open_file(const char *name, const char *topic)
{
    char names[2][BUF_PATH];
    int n = help_file_candidates(name, names);
    if (!n)
        return 0;
    char path[BUF_PATH];
    // The place is the outer loop: both names are tried through path_make_absolute before either
    // is tried through path_make_absolute_exe. A .hlp in the first place therefore wins over a
    // .chm in the second.
    for (int exe = 0; exe < 2; exe++)
        for (int i = 0; i < n; i++) {
            buf_copy(path, names[i]);
            if (exe)
                path_make_absolute_exe(path);
            else
                path_make_absolute(path);
            // The first file that exists decides the result. If opening it fails, the remaining
            // candidates are not tried.
            if (file_exists(path, FILE_EXISTS_FILE))
                return help_open_menu_file(path, topic) ? 1 : 0;
        }
    return 0;
}
