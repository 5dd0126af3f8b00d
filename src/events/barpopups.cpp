// The drop-down popups of the toolbar's buttons, the option popups of the bars and the frame's
// background, the tray menu's actions, and the two small recent lists that feed them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "core/files.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sort.h"
#include "core/sysutil.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "display/background.h"
#include "display/colour.h"
#include "display/services.h"
#include "display/window_services.h"
#include "events/barpopups.h"
#include "events/mainmenu.h"
#include "events/popups.h"
#include "events/scripts.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "media/services.h"
#include "media/urls.h"
#include "net/dccchat.h"
#include "net/services.h"
#include "script/records.h"
#include "script/services.h"
#include "app/clicks.h"
#include "app/frame.h"
#include "app/services.h"
#include "win/window.h"

// Fills popup_state.menu with numbered items and later turns the chosen number back into an
// action. The popup_make functions get their menu from bp_begin, which replaces the current popup;
// the popup_cmd functions either work from fixed ids or read the item back from that menu through
// bp_entry, so it has to stay in place until the command has run. popup_on_bar_command picks the
// handler by popup kind. recent_scripts and recent_folders are shared state, filled on first need
// and pruned before a popup shows them.
TextLine *recent_scripts = nullptr;
TextLine *recent_folders = nullptr;

namespace {

const PopupMenuOps &bp_ops()
{
    return *popup_menu_ops;
}

void bp_item(HMENU menu, int id, int message, unsigned flags = 0, uintptr_t data = 0)
{
    char text[BUF_LINE];
    bp_ops().append_item(menu, id, res_string(message, text), flags, data);
}

// Gives null while another popup is being built, and callers then return 0. The new menu belongs
// to popup_state at once, so callers do not destroy it themselves except through
// popup_destroy_current.
HMENU bp_begin()
{
    if (popup_state.building)
        return nullptr;
    popup_destroy_current();
    HMENU menu = bp_ops().create();
    popup_state.menu = menu;
    return menu;
}

// The item of the current popup with that id, searched through its submenus.
int bp_entry(int id, PopupEntry *out)
{
    int position = -1;
    // mainmenu_find gives the menu that directly holds the item, which may be a submenu, and sets
    // the position there; the item is then read by position, not by id.
    HMENU holder = mainmenu_find(popup_state.menu, id, &position);
    return holder && bp_ops().get(holder, position, out);
}

// Turns an address kept in a menu item or list line back into a record only if one of the three
// file lists still has it. Anything unloaded meanwhile gives null, so callers must ask here before
// reading through such an address.
ScriptFile *bp_loaded(const void *file)
{
    if (alias_is_file(file) || popup_is_file(file) || remote_is_file(file))
        return (ScriptFile *)file;
    return nullptr;
}

// Leaves one current file in the list. A file that is not in it would clear the mark everywhere.
void bp_mark_current(ScriptFile *head, ScriptFile *file)
{
    for (ScriptFile *f = head; f; f = f->next)
        f->editor_current = f == file;
}

}  // namespace

// ---- Recent scripts ------------------------------------------------------------------------

void recent_scripts_build()
{
    // The tags group the lines for popup_make_script_files: 0 alias files, 1 popup files of kinds
    // 0 to 4, 2 remote files of kind 2, and 3 the remote files of kinds 0 and 1. The first three
    // groups take at most ten files.
    list_free(&recent_scripts);
    int n = 0;
    // list_push_front returns the new line as head, so the owner is set on the line just made.
    // When it returns null the old list stays as it was.
    for (ScriptFile *f = alias_files; f && n < 10; f = f->next, n++)
        if (TextLine *h = list_push_front(recent_scripts, f->path, 0, 0))
            line_set_owner(recent_scripts = h, f);
    n = 0;
    for (ScriptFile *f = popup_files; f && n < 10; f = f->next) {
        if (f->popup_kind > 4)
            continue;
        if (TextLine *h = list_push_front(recent_scripts, f->path, 0, 1))
            line_set_owner(recent_scripts = h, f);
        n++;
    }
    n = 0;
    for (ScriptFile *f = remote_files; f && n < 10; f = f->next)
        if (f->kind == 2) {
            if (TextLine *h = list_push_front(recent_scripts, f->path, 0, 2))
                line_set_owner(recent_scripts = h, f);
            n++;
        }
    for (int kind = 0; kind < 2; kind++)
        if (ScriptFile *f = remote_find_file_of_type(kind))
            if (TextLine *h = list_push_front(recent_scripts, f->path, 0, 3))
                line_set_owner(recent_scripts = h, f);
    recent_scripts = list_sort_lines(recent_scripts, 8, nullptr);
}

void recent_scripts_clean()
{
    if (!recent_scripts)
        recent_scripts_build();
    int per_tag[4] = {0, 0, 0, 0};
    for (TextLine *l = recent_scripts; l;) {
        TextLine *next = l->next;
        ScriptFile *file = line_owner(l);
        // The owner is looked up among the loaded files before anything reads through it, and the
        // tag is checked before it indexes per_tag.
        int drop = !bp_loaded(file) || l->tag < 0 || l->tag > 3;
        // Looks only at lines before this one, so the first line of a file survives and later ones
        // go. recent_scripts_touch relies on this: it pushes a new line to the front and lets this
        // walk drop the older one.
        for (TextLine *e = recent_scripts; !drop && e != l; e = e->next)
            drop = line_owner(e) == file;
        if (!drop)
            drop = ++per_tag[l->tag] > 10;
        if (drop)
            recent_scripts = list_remove(recent_scripts, l);
        l = next;
    }
}

void recent_scripts_touch(ScriptFile *file)
{
    if (!recent_scripts)
        recent_scripts_build();
    if (TextLine *h = list_push_front(recent_scripts, file->path, 0, 0))
        line_set_owner(recent_scripts = h, file);
    recent_scripts_clean();
}

int popup_make_script_files()
{
    HMENU menu = bp_begin();
    if (!menu)
        return 0;
    // Drops lines of unloaded files first, because the code below reads popup_kind and kind
    // through the owners.
    recent_scripts_clean();
    int id = 7000, groups = 0;
    // A separator is put in only before the first item of a group, and only when an earlier group
    // has items, so empty groups leave no stray lines. The ids run on across groups, and the
    // item's data keeps the file's address for popup_cmd_script_file.
    auto add = [&](ScriptFile *f, const char *caption, int &in_group) {
        if (in_group >= 10)
            return;
        if (!in_group && groups)
            bp_ops().append_separator(menu);
        bp_ops().append_item(menu, id++, caption, 0, (uintptr_t)f);
        in_group++;
    };
    auto popup_of_kind = [](int kind) -> ScriptFile * {
        for (TextLine *l = recent_scripts; l; l = l->next)
            if (l->tag == 1 && line_owner(l) && line_owner(l)->popup_kind == kind)
                return line_owner(l);
        return nullptr;
    };
    int count = 0;
    for (TextLine *l = recent_scripts; l; l = l->next)
        if (l->tag == 0)
            add(line_owner(l), scriptfile_base_name(l->text), count);
    groups += count > 0;
    // Popup files in kind order, ending at the first kind with none.
    static const int popup_captions[] = {3865, 3866, 3867, 3868, 3838};
    count = 0;
    for (int kind = 0; kind < 5; kind++) {
        ScriptFile *f = popup_of_kind(kind);
        if (!f)
            break;
        char caption[BUF_LINE];
        add(f, res_string(popup_captions[kind], caption), count);
    }
    groups += count > 0;
    count = 0;
    for (TextLine *l = recent_scripts; l; l = l->next)
        if (l->tag == 2)
            add(line_owner(l), scriptfile_base_name(l->text), count);
    groups += count > 0;
    count = 0;
    // As with the popup files, the first kind without a file ends the group: with no file of kind
    // 0, one of kind 1 is not listed.
    for (int kind = 0; kind < 2; kind++) {
        ScriptFile *f = nullptr;
        for (TextLine *l = recent_scripts; l && !f; l = l->next)
            if (l->tag == 3 && line_owner(l) && line_owner(l)->kind == kind)
                f = line_owner(l);
        if (!f)
            break;
        char caption[BUF_LINE];
        add(f, res_string(kind == 0 ? 3839 : 3840, caption), count);
    }
    // The id has not moved, so nothing was added; the empty menu is destroyed again rather than
    // shown.
    if (id == 7000) {
        popup_destroy_current();
        sound_error_beep(0);
        return 0;
    }
    return 1;
}

int popup_cmd_script_file(int id)
{
    PopupEntry e{};
    if (!bp_entry(id, &e))
        return 0;
    // The file may have been unloaded while the menu was open. The command then counts as handled
    // and does nothing.
    ScriptFile *f = bp_loaded((const void *)e.data);
    if (!f)
        return 1;
    // The file is marked current before the editor opens, since editor_open gets only the number
    // of the list and not the file.
    if (alias_is_file(f)) {
        bp_mark_current(alias_files, f);
        editor_open(0);
    } else if (popup_is_file(f)) {
        bp_mark_current(popup_files, f);
        editor_open(1);
    } else {
        bp_mark_current(remote_files, f);
        editor_open(2);
    }
    return 1;
}

// ---- DCC nicks and options -----------------------------------------------------------------

int popup_make_dcc_nicks()
{
    HMENU menu = bp_begin();
    if (!menu)
        return 0;
    int n = 0;
    if (!dcc_nicks)
        bp_item(menu, 7000, 3841, POPUP_MF_GRAYED);
    // Twenty nicks at most, as ids 7000 to 7019. Id 6999 lies below them and clears the history;
    // it is grayed when there is nothing to clear.
    for (TextLine *l = dcc_nicks; l && n < 20; l = l->next, n++)
        bp_ops().append_item(menu, 7000 + n, l->text, 0, 0);
    bp_ops().append_separator(menu);
    bp_item(menu, 6999, 3869, n ? 0 : POPUP_MF_GRAYED);
    return 1;
}

// Returns 0 when the id is not in the current popup or its text is empty. The chosen nick moves to
// the front of the history, which is saved before the request starts.
int popup_cmd_dcc_nick(HWND window, int id, int send, ServerConnection *conn)
{
    if (id == 6999) {
        list_free(&dcc_nicks);
        dcc_nick_history_save();
        return 1;
    }
    PopupEntry e{};
    if (!bp_entry(id, &e) || !e.text[0])
        return 0;
    char nick[BUF_NAME];
    buf_copy(nick, e.text);
    dcc_nick_history_put_front(nick);
    dcc_nick_history_save();
    // The connection may have closed while the popup was open; the current one then takes its
    // place.
    if (!conn_is_valid(conn))
        conn = conn_get_current();
    // The placement mode is shared by the dialogs, so it is changed just for this request and put
    // back afterwards.
    const int saved = dlg_placement_mode;
    dlg_placement_mode = 3;
    if (send) {
        DccSendRequest request{};
        request.window = window;
        buf_copy(request.nick, nick);
        request.conn = conn;
        dcc_send_start(&request);
    } else {
        DccChatRequest request{};
        request.window = window;
        buf_copy(request.nick, nick);
        request.conn = conn;
        dcc_chat_start(&request);
    }
    dlg_placement_mode = saved;
    return 1;
}

int popup_make_dcc_options()
{
    HMENU menu = bp_begin();
    if (!menu)
        return 0;
    // chosen is the index of the item to check, and a zero message ends a shorter group. In the
    // two-item groups index 0 is on and 1 is off. The ids must agree with popup_cmd_dcc_options: a
    // chat setting of 2 checks 7003 + 2 = 7005, and choosing 7005 stores 7005 - 7003 = 2.
    const struct {
        int caption;
        int first_id;
        int messages[3];
        int chosen;
    } groups[] = {
        {3844, 7000, {3845, 3846, 3847}, option_get(OPT_DCC_SEND_REQUESTS)},
        {3848, 7003, {3849, 3850, 3851}, option_get(OPT_DCC_CHAT_REQUESTS)},
        {3855, 7008, {3856, 3857, 0}, option_get(OPT_DCC_IGNORE_OPTION) ? 0 : 1},
        {3852, 7006, {3853, 3854, 0}, dcc_server_enabled ? 0 : 1},
    };
    for (const auto &g : groups) {
        HMENU sub = bp_ops().create();
        if (!sub)
            continue;
        for (int i = 0; i < 3 && g.messages[i]; i++)
            bp_item(sub, g.first_id + i, g.messages[i], g.chosen == i ? POPUP_MF_CHECKED : 0);
        char caption[BUF_LINE];
        bp_ops().append_submenu(menu, sub, res_string(g.caption, caption), POPUP_MF_POPUP, 0);
    }
    return 1;
}

int popup_cmd_dcc_options(int id)
{
    switch (id) {
    case 7000:
    case 7001:
    case 7002: option_set(OPT_DCC_SEND_REQUESTS, id - 7000); break;
    case 7003:
    case 7004:
    case 7005: option_set(OPT_DCC_CHAT_REQUESTS, id - 7003); break;
    case 7006:
        // Choosing the state already in force does not close or restart the server.
        if (!dcc_server_enabled) {
            dcc_server_enabled = 1;
            dcc_server_close(0);
            frame_seam()->post(0x8033, 0, 0);
            dcc_server_settings_save();
        }
        break;
    case 7007:
        if (dcc_server_enabled) {
            dcc_server_enabled = 0;
            dcc_server_close(0);
            dcc_server_settings_save();
        }
        break;
    case 7008:
        // Brings back the value that 7009 put aside. If ignoring is already on, its value is left
        // alone.
        if (!option_get(OPT_DCC_IGNORE_OPTION))
            option_set(OPT_DCC_IGNORE_OPTION, option_get(OPT_DCC_IGNORE_MODE));
        break;
    case 7009:
        if (option_get(OPT_DCC_IGNORE_OPTION)) {
            // The value is put aside before it is cleared, or 7008 would have nothing to bring
            // back. The countdown is the minutes times 60, so 5 minutes give 300.
            option_set(OPT_DCC_IGNORE_MODE, option_get(OPT_DCC_IGNORE_OPTION));
            option_set(OPT_DCC_IGNORE_OPTION, 0);
            option_set(OPT_DCC_IGNORE_COUNTDOWN, option_get(OPT_DCC_IGNORE_MINUTES) * 60);
        }
        break;
    default: return 0;
    }
    settings_save_options();
    return 1;
}

// ---- Received-files folders ----------------------------------------------------------------

void recent_folders_rebuild()
{
    // Tag 0 marks folders that came from the rules and tag 1 those added by recent_folders_add.
    // Only the first sort is thrown away and read again, so folders in recent use survive a change
    // of the rules.
    for (TextLine *l = recent_folders; l;) {
        TextLine *next = l->next;
        if (l->tag == 0)
            recent_folders = list_remove(recent_folders, l);
        l = next;
    }
    for (int i = 0;; i++) {
        char folder[BUF_PATH], part[BUF_PATH];
        if (!dcc_rule_get_field(i, 1, folder))
            break;
        path_folder_of(folder, part);
        // A rule without a folder part counts as already seen and so adds nothing.
        int seen = !part[0];
        for (TextLine *l = recent_folders; l && !seen; l = l->next)
            seen = text_equal_nocase(l->text, part);
        if (!seen)
            if (TextLine *h = list_append(recent_folders, part, 0))
                recent_folders = h;
    }
}

void recent_folders_clean()
{
    // The rules are read again only when the list is empty; after a change to them,
    // recent_folders_rebuild has to be called for the list to follow.
    if (!recent_folders)
        recent_folders_rebuild();
    for (TextLine *l = recent_folders; l;) {
        TextLine *next = l->next;
        int drop = !file_exists(l->text, FILE_EXISTS_FOLDER);
        for (TextLine *e = recent_folders; !drop && e != l; e = e->next)
            drop = text_equal_nocase(e->text, l->text);
        if (drop)
            recent_folders = list_remove(recent_folders, l);
        l = next;
    }
    // Trims from the back, so the folders added last are the ones that stay. The popup therefore
    // needs no more than ids 7000 to 7019.
    while (list_count(recent_folders) > 20)
        recent_folders = list_pop_back(recent_folders);
}

void recent_folders_add(const char *folder)
{
    // An equal folder further down, in any case, goes.
    if (TextLine *h = list_push_front(recent_folders, folder, 1, 1))
        recent_folders = h;
    recent_folders_clean();
}

int popup_make_recent_folders()
{
    // Cleaning and the empty test come before bp_begin, so with nothing to show the current popup
    // is not destroyed.
    recent_folders_clean();
    if (!recent_folders) {
        sound_error_beep(0);
        return 0;
    }
    HMENU menu = bp_begin();
    if (!menu)
        return 0;
    int id = 7000;
    for (TextLine *l = recent_folders; l; l = l->next)
        bp_ops().append_item(menu, id++, l->text, 0, 0);
    return 1;
}

// Without a folder, the rule for an empty file name supplies the path. If the folder part is empty
// or no such folder exists, the settings folder is opened instead.
void recent_open_folder(ServerConnection *, const char *folder)
{
    char path[BUF_PATH], part[BUF_PATH];
    if (folder && folder[0])
        buf_copy(path, folder);
    else
        dcc_rule_for_file("", path);
    path_folder_of(path, part);
    if (!part[0] || !file_exists(part, FILE_EXISTS_FOLDER))
        buf_copy(part, settings_folder);
    if (!shell_open_path(part, 10))
        sound_error_beep(0);
}

// ---- Colour schemes and URLs ---------------------------------------------------------------

int popup_make_from_list()
{
    HMENU menu = bp_begin();
    if (!menu)
        return 0;
    int n = 0;
    for (TextLine *l = colour_schemes; l; l = l->next) {
        char name[BUF_NAME];
        colour_scheme_name_of(l->text, name);
        if (!name[0])
            continue;
        // Tested only when a further named scheme turns up, so exactly twenty schemes show no
        // extra item and the twenty-first brings in id 6999.
        if (n == 20) {
            bp_item(menu, 6999, 3803);
            break;
        }
        bp_ops().append_item(menu, 7000 + n++, name, l->tag == 1 ? POPUP_MF_CHECKED : 0, 0);
    }
    if (!n)
        bp_item(menu, 7000, 3841, POPUP_MF_GRAYED);
    return 1;
}

int popup_cmd_colour_scheme(int id)
{
    if (id == 6999) {
        frame_seam()->post(WM_COMMAND_MESSAGE, 133, 3);
        return 1;
    }
    PopupEntry e{};
    if (!bp_entry(id, &e))
        return 0;
    char name[BUF_NAME];
    buf_copy(name, e.text);
    // Found by name and not by a kept address, so a list changed since the popup was made gives
    // either the scheme now so named or 0.
    TextLine *scheme = colour_scheme_find(colour_schemes, name, 0);
    if (!scheme || !colour_scheme_apply(colour_schemes, scheme, 1))
        return 0;
    colour_repaint_all();
    colour_save_all();
    return 1;
}

int popup_make_url_list()
{
    HMENU menu = bp_begin();
    if (!menu)
        return 0;
    urls_sort();
    int n = 0;
    for (TextLine *l = url_list; l; l = l->next) {
        // The text before "URL:" becomes the caption and the rest is the address. Lines without
        // the mark, or with nothing after it, are left out.
        const char *at = strstr(l->text, "URL:");
        if (!at || !at[4])
            continue;
        if (n == 20) {
            bp_item(menu, 6999, 3803);
            break;
        }
        char caption[BUF_LINE];
        snprintf(caption, sizeof caption, "%.*s", (int)(at - l->text), l->text);
        text_collapse_char(caption, ' ');
        // The line's address is kept as data because captions may be alike.
        bp_ops().append_item(menu, 7000 + n++, caption, 0, (uintptr_t)l);
    }
    if (!n)
        bp_item(menu, 7000, 3841, POPUP_MF_GRAYED);
    return 1;
}

int popup_cmd_url(int id)
{
    if (id == 6999) {
        urls_open_window();
        return 1;
    }
    PopupEntry e{};
    if (!bp_entry(id, &e))
        return 0;
    // The kept address is only compared with lines now in the list, so a line removed since is
    // never read and the answer is 0.
    for (TextLine *l = url_list; l; l = l->next)
        if ((uintptr_t)l == e.data) {
            const char *at = strstr(l->text, "URL:");
            if (!at)
                return 0;
            char address[BUF_LINE];
            // Skips the four characters of "URL:".
            buf_copy(address, at + 4);
            text_collapse_char(address, ' ');
            const char *mark = l->text + strspn(l->text, " ");
            return url_open(address, 0, *mark == '?') ? 1 : 0;
        }
    return 0;
}

// ---- Notify --------------------------------------------------------------------------------

int popup_make_notify_button(HWND window, const char *name)
{
    HMENU menu = bp_begin();
    if (!menu)
        return 0;
    buf_copy(popup_state.name, "notify");
    buf_copy(popup_state.menu_type, name ? name : "notify");
    popup_state.target = window;
    // The rows are brought up to date before the walk, since the row numbers stored below refer to
    // them.
    notify_refresh_window();
    int n = 0, row = 0, extra = 0;
    // row counts the skipped lines too, because notify_entry_of_row takes a position in the whole
    // list. If row 0 has another tag, the first item carries row 1 while its id is still 7000.
    for (TextLine *l = notify_rows; l; l = l->next, row++) {
        if (l->tag != 0 && l->tag != 1)
            continue;
        if (n == 20) {
            bp_item(menu, 6999, 3803);
            break;
        }
        ServerConnection *conn = nullptr;
        NotifyEntry *entry = notify_entry_of_row(row, &conn);
        if (entry && notify_entry_is_valid(entry)) {
            // Each item keeps the row it was made from.
            bp_ops().append_item(menu, 7000 + n++, entry->text, 0, (uintptr_t)row);
        } else {
            // Rows without a valid entry become disabled lines with id 0. One separator sets them
            // off, before the first of them and only if a nick was listed above.
            if (!extra && n)
                bp_ops().append_separator(menu);
            extra = 1;
            bp_ops().append_item(menu, 0, l->text, POPUP_MF_DISABLED, 0);
        }
    }
    if (!n && !extra)
        bp_item(menu, 7000, 3841, POPUP_MF_GRAYED);
    return 1;
}

int popup_cmd_notify(int id)
{
    if (id == 6999) {
        notify_open_window(1);
        return 1;
    }
    PopupEntry e{};
    if (!bp_entry(id, &e))
        return 0;
    char command[BUF_LINE];
    buf_copy(command, clicks_notify);
    ServerConnection *conn = nullptr;
    NotifyEntry *entry = notify_entry_of_row((int)e.data, &conn);
    // With no command set, no entry at that row or a closed connection, the click counts as
    // handled but runs nothing.
    if (!command[0] || !entry || !conn_is_valid(conn))
        return 1;
    script_run_command(conn->status_window, command, e.text, 1, nullptr, nullptr, conn);
    return 1;
}

// ---- Bar options ---------------------------------------------------------------------------

namespace {

// Null for a kind without a side, such as 13. popup_make_bar_options uses the result unchecked,
// but only for bars 1 to 3, whose kinds 14, 15 and 30 have one.
const OptionKey *bp_side_of(int kind)
{
    return kind == 14 ? &OPT_SWITCHBAR_SIDE : kind == 15 ? &OPT_TOOLBAR_SIDE : kind == 30 ? &OPT_TREEBAR_SIDE : nullptr;
}

// buttons matters only for kind 15, which has one picture for the bar and another for its buttons.
// Kind 13 gets null because popup_cmd_bars deals with it earlier.
BarBackground *bp_background_of(int kind, int buttons)
{
    return kind == 14   ? &bar_background_switchbar
           : kind == 15 ? (buttons ? &bar_background_toolbuttons : &bar_background_toolbar)
           : kind == 30 ? &bar_background_treebar
                        : nullptr;
}

}  // namespace

int popup_make_bar_options(LPARAM point, int bar)
{
    // bar indexes kinds, so it has to be within 0 to 3. Unlike the other popup_make functions,
    // this one also shows its menu.
    if (bar < 0 || bar > 3)
        return 0;
    static const int kinds[] = {13, 14, 15, 30};
    const int kind = kinds[bar];
    HMENU menu = bp_begin();
    if (!menu)
        return 0;
    const PopupMenuOps &ops = bp_ops();
    char text[BUF_LINE];
    if (bar == 3) {
        bp_item(menu, 7056, 3882);
        bp_item(menu, 7057, 3883);
        ops.append_separator(menu);
    }
    HMENU background = ops.create();
    bp_item(background, 7000, 6109);
    bp_item(background, 7001, 6110);
    if (bar == 0) {
        ops.append_separator(background);
        // Without a main background picture, method 2 is shown as checked. The items 7002 to 7006
        // stand for methods 0 to 4.
        int method = background_main && background_main->bgFile ? background_main->bgMode : 2;
        for (int i = 0; i < 5; i++)
            bp_item(background, 7002 + i, 6113 + i, method == i ? POPUP_MF_CHECKED : 0);
    }
    ops.append_submenu(menu, background, res_string(6119, text), POPUP_MF_POPUP, 0);
    if (bar == 2) {
        HMENU buttons = ops.create();
        bp_item(buttons, 7010, 6109);
        bp_item(buttons, 7011, 6110);
        ops.append_submenu(menu, buttons, res_string(6154, text), POPUP_MF_POPUP, 0);
    }
    if (bar != 0) {
        {
            // Stored as 0 bottom, 1 top, 2 left, 3 right; listed top, left, bottom, right.
            static const int stored[] = {1, 2, 0, 3};
            const int side = option_get(*bp_side_of(kind));
            HMENU position = ops.create();
            for (int i = 0; i < 4; i++)
                bp_item(position, 7012 + i, 3872 + i, side == stored[i] ? POPUP_MF_CHECKED : 0);
            ops.append_submenu(menu, position, res_string(3871, text), POPUP_MF_POPUP, 0);
        }
        if (bar == 3) {
            ops.append_separator(menu);
            // chosen turns a stored value into an item index: DCC folders 1, 0, 2 become 0, 1, 2,
            // and notify nicks 2, 1, 0 become 0, 1, 2. The values table in popup_cmd_bars is the
            // reverse and has to change along with this.
            const struct {
                int caption;
                int first_id;
                int first_message;
                int count;
                int chosen;
            } subs[] = {
                {3878, 7053, 3879, 3, option_get(OPT_TREEBAR_DCC_FOLDERS) == 1   ? 0
                                      : option_get(OPT_TREEBAR_DCC_FOLDERS) == 0 ? 1
                                                                                   : 2},
                {3885, 7058, 3886, 3, 2 - option_get(OPT_TREEBAR_NOTIFY_NICKS)},
                {3889, 7061, 3890, 2, option_get(OPT_TREEBAR_RIGHT_CLICK)},
            };
            for (const auto &s : subs) {
                HMENU sub = ops.create();
                for (int i = 0; i < s.count; i++)
                    bp_item(sub, s.first_id + i, s.first_message + i, s.chosen == i ? POPUP_MF_CHECKED : 0);
                ops.append_submenu(menu, sub, res_string(s.caption, text), POPUP_MF_POPUP, 0);
            }
            ops.append_separator(menu);
            bp_item(menu, 7050, 3876, option_get(OPT_TREEBAR_FOLDER_COUNTS) ? POPUP_MF_CHECKED : 0);
            bp_item(menu, 7051, 3877, option_get(OPT_TREEBAR_GROUP_FOLDERS) ? POPUP_MF_CHECKED : 0);
            bp_item(menu, 7016, 3884, option_get(OPT_BARS_LOCKED) ? POPUP_MF_CHECKED : 0);
        } else {
            ops.append_separator(menu);
            bp_item(menu, 7016, 3884, option_get(OPT_BARS_LOCKED) ? POPUP_MF_CHECKED : 0);
        }
    }
    ops.append_separator(menu);
    bp_item(menu, 7020, 3836);
    popup_show(bar == 0 ? app_mdi_client() : app_frame_window(), kind, point);
    return 1;
}

int popup_cmd_bars(int kind, int id)
{
    // Tells whether the value really changed, so that callers can skip the layout or tree update
    // when it did not.
    auto set_changed = [](OptionKey key, int value) {
        if (option_get(key) == value)
            return 0;
        option_set(key, value);
        return 1;
    };
    if (id >= 7012 && id <= 7015) {
        const OptionKey *side = bp_side_of(kind);
        if (!side)
            return 0;
        static const int stored[] = {1, 2, 0, 3};
        if (set_changed(*side, stored[id - 7012]))
            mainmenu_seam()->layout();
        settings_save_options();
        return 1;
    }
    // These ids mean the same whatever the kind. The ids 7000 to 7011 depend on it and are handled
    // below the switch.
    switch (id) {
    case 7016:
        option_set(OPT_BARS_LOCKED, !option_get(OPT_BARS_LOCKED));
        mainmenu_seam()->layout();
        settings_save_options();
        return 1;
    case 7020: frame_seam()->post(WM_COMMAND_MESSAGE, 159, 2); return 1;
    case 7050:
    case 7051:
        option_set(id == 7050 ? OPT_TREEBAR_FOLDER_COUNTS : OPT_TREEBAR_GROUP_FOLDERS,
                   !option_get(id == 7050 ? OPT_TREEBAR_FOLDER_COUNTS : OPT_TREEBAR_GROUP_FOLDERS));
        treebar_sync(nullptr, id == 7050 ? 0 : 1);
        settings_save_options();
        return 1;
    case 7053:
    case 7054:
    case 7055:
    case 7058:
    case 7059:
    case 7060: {
        OptionKey key = id <= 7055 ? OPT_TREEBAR_DCC_FOLDERS : OPT_TREEBAR_NOTIFY_NICKS;
        // Indexed by id - 7053: 7053 to 7055 give 1, 0, 2 and 7058 to 7060 give 2, 1, 0. The two
        // zeros between them only fill the places of 7056 and 7057, which have their own case.
        static const int values[] = {1, 0, 2, 0, 0, 2, 1, 0};
        if (set_changed(key, values[id - 7053])) {
            treebar_sync(nullptr, 0);
            settings_save_options();
        }
        return 1;
    }
    case 7056:
    case 7057: treebar_sync(nullptr, id == 7056 ? 3 : 4); return 1;
    case 7061:
    case 7062:
        if (set_changed(OPT_TREEBAR_RIGHT_CLICK, id - 7061))
            settings_save_options();
        return 1;
    default: break;
    }
    if (kind == 13) {
        HWND mdi = app_mdi_client();
        if (id == 7000)
            background_choose_file(mdi);
        else if (id == 7001)
            background_reset(mdi);
        else if (id >= 7002 && id <= 7006)
            background_set_method(mdi, id - 7002);
        else
            return 0;
        background_blit_main();
        return 1;
    }
    BarBackground *bar = bp_background_of(kind, id == 7010 || id == 7011);
    // Ids 7010 and 7011 belong to the toolbar's buttons, so the other kinds refuse them.
    if (!bar || (kind != 15 && id >= 7010))
        return 0;
    if (id == 7001 || id == 7011) {
        bar_clear_background(bar, 1);
        return 1;
    }
    if (id != 7000 && id != 7010)
        return 0;
    char title[BUF_LINE], folder[BUF_PATH];
    // The dialog takes its starting folder and name from these shared buffers and leaves the
    // choice in them. It starts at the present picture, or else in the folder last used for
    // pictures, or else in the settings folder.
    if (bar->file[0]) {
        path_folder_of(bar->file, folder);
        buf_copy(dlg_file_folder, folder);
        buf_copy(dlg_file_name, scriptfile_base_name(bar->file));
    } else {
        ini_read("dirs", "pics", "", folder, sizeof folder, settings_main_file);
        buf_copy(dlg_file_folder, folder[0] ? folder : settings_folder);
        buf_copy(dlg_file_name, "*.bmp");
    }
    // A dialog left without a choice still counts as handled; the background stays as it is.
    if (!dlg_choose_file(app_frame_window(), 5, res_string(5101, title), nullptr, 0))
        return 1;
    char path[BUF_PATH];
    // The parts are joined without a separator, so dlg_file_folder has to end with one.
    snprintf(path, sizeof path, "%s%s", dlg_file_folder, dlg_file_name);
    // The folder is remembered only when the picture was accepted.
    if (bar_set_background(bar, path, 1))
        ini_write("dirs", "pics", dlg_file_folder, settings_main_file);
    else
        sound_error_beep(0);
    return 1;
}

// ---- Tray ----------------------------------------------------------------------------------

int popup_cmd_tray(int id, ServerConnection *)
{
    // An open lock window comes before any command: it is brought to the front and the choice is
    // dropped.
    if (lock_window) {
        mainmenu_seam()->bring_to_front(lock_window);
        return 1;
    }
    // With a lock value set, the frame is asked first, and a zero answer ends the command here. It
    // is sent and not posted because the answer is needed at once.
    if (lock_locked_value[0] && !frame_seam()->send(0x8043, 0, 2))
        return 1;
    static const int posted[][3] = {{2000, 104, 7}, {2001, 102, 7}, {2002, 159, 7}, {2003, 142, 7},
                                    {2004, 150, 7}, {2005, 151, 7}, {2006, 152, 7}, {2009, 105, 3}};
    for (const auto &p : posted)
        if (p[0] == id) {
            frame_seam()->post(WM_COMMAND_MESSAGE, (WPARAM)p[1], (LPARAM)p[2]);
            return 1;
        }
    if (id == 2007 || id == 2008) {
        const int kind = id == 2007 ? WIN_KIND_NOTIFY : WIN_KIND_URLS;
        // Searched again after opening, since the window may not have come up; activation is then
        // skipped.
        auto find = [kind]() -> HWND {
            for (Window *w = win_list; w; w = w->next)
                if (w->kind == kind)
                    return w->hwnd;
            return nullptr;
        };
        if (!find()) {
            if (id == 2007)
                notify_open_window(1);
            else
                urls_open_window();
        }
        if (HWND open = find())
            mainmenu_seam()->activate(open, 1);
        return 1;
    }
    // Ids outside the fixed ones are window items or recent servers. An item without data, or
    // whose window has closed, falls through to the recent servers.
    PopupEntry e{};
    if (bp_entry(id, &e) && e.data) {
        // Window items carry the window's id: one closed meanwhile is not found.
        if (Window *w = win_find_by_id((int)e.data)) {
            mainmenu_seam()->activate(w->hwnd, 1);
            return 1;
        }
    }
    return popup_cmd_recent_servers(popup_state.menu, id) ? 1 : 0;
}

// ---- Dispatch ------------------------------------------------------------------------------

int popup_on_bar_command(int kind, HWND target, int command, ServerConnection *conn)
{
    // The answer is 1 for a command that was handled, 0 for an id the popup does not know, and -1
    // for a kind that does not belong here, so a caller can tell the last two apart.
    switch (kind) {
    case 10: return popup_cmd_recent_servers(popup_state.menu, command) ? 1 : 0;
    case 12: return popup_cmd_tray(command, conn);
    case 13:
    case 14:
    case 15:
    case 30: return popup_cmd_bars(kind, command);
    case 18:
    // Both kinds show the same nick list; 23 starts a file send and 18 a chat.
    case 23: return popup_cmd_dcc_nick(target, command, kind == 23, conn);
    case 19: return popup_cmd_notify(command);
    case 21: return popup_cmd_dcc_options(command);
    case 24: return popup_cmd_script_file(command);
    case 25: {
        PopupEntry e{};
        if (!bp_entry(command, &e))
            return 0;
        char folder[BUF_PATH];
        buf_copy(folder, e.text);
        recent_open_folder(conn, folder);
        return 1;
    }
    case 28: return popup_cmd_colour_scheme(command);
    case 29: return popup_cmd_url(command);
    default: return -1;
    }
}
