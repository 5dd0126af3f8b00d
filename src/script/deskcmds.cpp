// /tray, /showquib, /menubar, /mdi, /clipboard, /url and /channel: the frame, the tray, the
// clipboard, the URL list and channel central driven from scripts.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sort.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "irc/services.h"
#include "media/services.h"
#include "media/urls.h"
#include "script/commands.h"
#include "script/deskcmds.h"
#include "script/records.h"
#include "script/services.h"
#include "app/services.h"
#include "win/window.h"

// The handlers below change the frame, the menus, the clipboard and other windows through this
// table of functions. It is a plain variable, so replacing an entry redirects those effects
// without touching the handlers.
DesktopCommandOps desktop_command_ops = desktop_command_system_ops();

namespace {

// Numbers of string resources, which must agree with the program's string table.
// STR_CHANNEL_NOT_OPEN is used as a printf format with the channel name as its one argument.
constexpr int STR_CHANNEL_NOT_ON = 716;
constexpr int STR_CHANNEL_WAITING = 717;
constexpr int STR_CHANNEL_REQUESTED = 718;
constexpr int STR_CHANNEL_NOT_OPEN = 772;
constexpr int STR_MENUBAR_ON = 868;
constexpr int STR_MENUBAR_OFF = 869;
constexpr int STR_SWITCHBAR_ON = 872;
constexpr int STR_SWITCHBAR_OFF = 873;
constexpr int STR_TREEBAR_ON = 874;
constexpr int STR_TREEBAR_OFF = 875;
constexpr int STR_URL_CATCHER_ON = 962;
constexpr int STR_URL_CATCHER_OFF = 963;
// Limits the address and the description separately before both are put into one list entry.
constexpr int DESKCMD_URL_MAX = 1024;

// The digits after a switch letter: -1 when none. *p is left on the last character read.
int deskcmd_number(const char *&p)
{
    // Reads one character ahead and stops on the last digit, so the caller's own p++ lands on the
    // next letter: in "i12m" it returns 12 with p on the '2'.
    if (p[1] < '0' || p[1] > '9')
        return -1;
    long n = 0;
    while (p[1] >= '0' && p[1] <= '9') {
        // Digits past the limit are still consumed but no longer added. The result is at most
        // 999999, which fits an int.
        if (n < 100000)
            n = n * 10 + (p[1] - '0');
        p++;
    }
    return (int)n;
}

// A file word in double quotes or plain, made a full path: 1, or 0 with the error reported.
int deskcmd_file_word(char **w, int index, const char *command, char *full, int must_exist)
{
    char word[BUF_PATH];
    if (script_get_quoted_param(w, index, word, BUF_PATH_CAP, 0) < 0 || !path_full_file(word, full) ||
        file_is_device(full))
        return script_report_command_error(nullptr, command, nullptr, 3);
    // Loading needs a file that is there; saving may name a new one.
    if (must_exist && !file_exists(full, FILE_EXISTS_FILE))
        return script_report_command_error(nullptr, command, full, 1);
    return 1;
}

// The callers use this to decide whether a change to the list must be shown in a window as well.
Window *deskcmd_urls_window()
{
    for (Window *w = win_list; w; w = w->next)
        if (w->kind == WIN_KIND_URLS)
            return w;
    return nullptr;
}

// Takes a tag character, an address and an optional description from word i on. An address already
// listed is replaced, not listed twice.
int url_add(char **w, int i)
{
    if (!w[i] || !w[i + 1])
        return script_report_command_error(nullptr, "url", nullptr, 0);
    urls_changed = 1;
    char tag = w[i][0];
    char address[BUF_PATH];
    buf_copy(address, BUF_PATH, w[i + 1]);
    buf_truncate(address, DESKCMD_URL_MAX);
    char description[BUF_LINE] = "";
    if (w[i + 2])
        script_join_words(i + 2, description, w);
    buf_truncate(description, DESKCMD_URL_MAX);
    // Without a description the address is shown in its place.
    if (!description[0])
        buf_copy(description, BUF_LINE, address);
    int window_open = deskcmd_urls_window() != nullptr;
    // Repeats until the search finds nothing, which removes duplicates too. The window's row goes
    // first, while the record it refers to is still in the list.
    while (TextLine *old = urls_find(address, 0)) {
        if (window_open)
            urls_window_remove(old);
        urls_remove(old);
    }
    char entry[BUF_LINE];
    urls_entry_make(entry, sizeof entry, tag, description, address);
    TextLine *added = urls_append(entry);
    if (!added)
        return script_report_command_error(nullptr, "url", nullptr, 2);
    urls_sort_last();
    if (window_open) {
        // Counted after the sort, since sorting may have moved the new entry. As third in the list
        // it gets position 2.
        int position = 0;
        for (TextLine *e = url_list; e && e != added; e = e->next)
            position++;
        urls_window_insert(added, position);
    }
    return 1;
}

// Each word is either an entry's number, counted from 1, or a tag whose entries all go.
int url_delete(char **w, int i)
{
    if (!w[i])
        return script_report_command_error(nullptr, "url", nullptr, 0);
    urls_changed = 1;
    int window_open = deskcmd_urls_window() != nullptr;
    auto remove = [&](TextLine *e) {
        if (window_open)
            urls_window_remove(e);
        urls_remove(e);
    };
    // Words are handled in turn, and a number counts in the list as the earlier words left it: "1
    // 1" removes the first two entries, "1 2" the first and what was the third.
    for (; w[i]; i++) {
        long long n;
        int negative;
        // A whole number is always taken as a position, so a digit cannot be used here as a tag. A
        // negative one falls through and is read as the tag '-'.
        if (num_whole_text(w[i], &n, &negative) && !negative) {
            TextLine *e = url_list;
            for (long long k = 1; e && k < n; k++)
                e = e->next;
            // For 0 the loop above does not move and still points at the first entry, so the
            // number itself has to be checked.
            if (e && n >= 1)
                remove(e);
            continue;
        }
        for (TextLine *e = url_list, *next; e; e = next) {
            // The next entry is read before the removal, after which this one must not be
            // followed.
            next = e->next;
            // Only the word's first character is compared: "abc" removes the entries tagged 'a'.
            if (e->text && e->text[0] == w[i][0])
                remove(e);
        }
    }
    return 1;
}

int url_load_or_save(char **w, int i, int save)
{
    char full[BUF_PATH];
    if (w[i]) {
        if (!deskcmd_file_word(w, i, "url", full, !save))
            return 0;
        // A file named here becomes the setting and is stored at once, so a later load or save
        // without a name uses the same file. If the name is refused, neither the setting nor the
        // list changes.
        buf_copy(settings_urls_file, BUF_PATH, full);
        settings_save_text();
    }
    if (save) {
        urls_changed = 1;
        urls_save(0);
        urls_set_title();
    } else {
        urls_load(settings_urls_file);
        urls_fill_window(nullptr);
    }
    return 1;
}

// Opens an address with the opener's switches set for this call alone.
int url_open_once(char **w, int i, int dde, int activate)
{
    char address[BUF_LINE] = "";
    if (w[i])
        script_join_words(i, address, w);
    // With no address there is nothing to open, and that is not an error.
    if (!address[0])
        return 1;
    // The switches are options shared with the rest of the program, so the old values are put back
    // after the call. The options are not saved here.
    int saved_dde = option_get(OPT_URL_OPEN_SWITCH_1), saved_activate = option_get(OPT_URL_OPEN_SWITCH_2);
    option_set(OPT_URL_OPEN_SWITCH_1, dde);
    option_set(OPT_URL_OPEN_SWITCH_2, activate);
    url_open(address, 0, 0);
    option_set(OPT_URL_OPEN_SWITCH_1, saved_dde);
    option_set(OPT_URL_OPEN_SWITCH_2, saved_activate);
    return 1;
}

}  // namespace

int cmd_tray(CommandContext *cmd)
{
    char **w = cmd->words;
    if (!w[1])
        return script_report_command_error(nullptr, "tray", nullptr, 0);
    if (w[1][0] != '-')
        return 1;
    int sync = 0, icon = 0, index = 0;
    // Each letter may carry a number: "-m1s0" sets the first option and clears the second. Unknown
    // letters are passed over.
    for (const char *p = w[1] + 1; *p; p++) {
        OptionKey key;
        switch (*p) {
        case 'm': key = OPT_TRAY_ALWAYS; break;
        case 's': key = OPT_START_IN_TRAY; break;
        case 't': key = OPT_MINIMISE_TO_TRAY; break;
        case 'a': key = OPT_TRAY_LIGHTS; break;
        case 'c': key = OPT_TRAY_SINGLE_CLICK; break;
        case 'i': {
            int n = deskcmd_number(p);
            icon = 1;
            // Scripts count icons from 1, the option from 0: "i3" stores 2, while "i" and "i0"
            // store 0.
            index = n >= 1 ? n - 1 : 0;
            continue;
        }
        default: continue;
        }
        int n = deskcmd_number(p);
        // A letter without a number switches its option off, since deskcmd_number then gives -1.
        int value = n >= 1 ? 1 : 0;
        // The tray is brought up to date at the end only if an option really changed.
        if (option_get(key) != value)
            sync = 1;
        option_set(key, value);
    }
    if (icon) {
        char full[BUF_PATH] = "";
        // A refused icon file ends the command before the icon settings are touched.
        if (w[2] && !deskcmd_file_word(w, 2, "tray", full, 1))
            return 0;
        // Without a file the stored path becomes empty, and an index into another file would mean
        // nothing.
        if (!w[2])
            index = 0;
        buf_copy(settings_tray_icon_file, BUF_PATH, full);
        option_set(OPT_TRAY_ICON_INDEX, index);
        settings_save_text();
        desktop_command_ops.tray_page_notify(full, index);
        tray_set_icon(5);
    }
    settings_save_options();
    if (sync)
        tray_sync();
    return 1;
}

int cmd_show_app(CommandContext *cmd)
{
    char **w = cmd->words;
    if (!w[1] || w[1][0] != '-')
        return 1;
    const char *sw = w[1] + 1;
    // When both letters are given, 'o' wins wherever it stands.
    if (strchr(sw, 'o'))
        desktop_command_ops.set_on_top(1);
    else if (strchr(sw, 'p'))
        desktop_command_ops.set_on_top(0);
    char how = 0;
    // The first letter that names a way to show the frame decides. 'm' becomes 't' or 'n' by the
    // minimise option, so "-lm" passes over 'l' and then gives one of those two.
    for (const char *p = sw; *p && !how; p++) {
        char c = *p == 'm' ? (option_get(OPT_MINIMISE_TO_TRAY) ? 't' : 'n') : *p;
        if (strchr("nxsrt", c))
            how = c;
    }
    // The lock matters only when the frame is being minimised or sent to the tray. If it is not
    // passed the frame stays as it is and the command ends quietly.
    if (strchr(sw, 'l') && (how == 'n' || how == 't')) {
        if (cmd->send_class != 0)
            return script_report_command_error(nullptr, "showquib", nullptr, 15);
        if (!desktop_command_ops.lock_passed())
            return 1;
    }
    if (how)
        desktop_command_ops.show_frame(how);
    return 1;
}

// /menubar, /switchbar, /treebar: "on" or "off" switches the bar by its menu command and saves
// the options; any other word changes nothing and prints nothing; bare, the state is reported.
static int deskcmd_bar_switch(CommandContext *cmd, OptionKey shown, int menu_id, int on_id, int off_id)
{
    char **w = cmd->words;
    if (w[1]) {
        int on;
        if (!strcasecmp(w[1], "on"))
            on = 1;
        else if (!strcasecmp(w[1], "off"))
            on = 0;
        else
            return 1;
        // One menu command serves both directions, so it is sent only when the bar is not yet in
        // the wanted state; otherwise it would switch the bar the wrong way. The test against 0
        // makes the option comparable with on.
        if ((option_get(shown) != 0) != on)
            desktop_command_ops.menu_command(menu_id);
        script_say(cmd, on ? on_id : off_id, colour_ref(COLOUR_INFO2));
        settings_save_options();
        return 1;
    }
    script_say(cmd, option_get(shown) ? on_id : off_id, colour_ref(COLOUR_INFO2));
    return 1;
}

int cmd_menubar(CommandContext *cmd)
{
    return deskcmd_bar_switch(cmd, OPT_MENUBAR_SHOWN, MENU_CMD_MENUBAR, STR_MENUBAR_ON, STR_MENUBAR_OFF);
}

int cmd_switchbar(CommandContext *cmd)
{
    return deskcmd_bar_switch(cmd, OPT_SWITCHBAR_SHOWN, MENU_CMD_SWITCHBAR, STR_SWITCHBAR_ON, STR_SWITCHBAR_OFF);
}

int cmd_treebar(CommandContext *cmd)
{
    return deskcmd_bar_switch(cmd, OPT_TREEBAR_SHOWN, MENU_CMD_TREEBAR, STR_TREEBAR_ON, STR_TREEBAR_OFF);
}

int cmd_mdi(CommandContext *cmd)
{
    char **w = cmd->words;
    if (!w[1] || w[1][0] != '-')
        return 1;
    // Only the first of the three layout letters acts.
    for (const char *p = w[1] + 1; *p; p++) {
        int id = *p == 'c' ? MENU_CMD_CASCADE : *p == 't' ? MENU_CMD_TILE : *p == 'v' ? MENU_CMD_TILE_VERTICAL : 0;
        if (id) {
            desktop_command_ops.menu_command(id);
            break;
        }
    }
    // Done after the layout wherever the letter stands: "-at" tiles first and then arranges the
    // icons.
    if (strchr(w[1], 'a'))
        desktop_command_ops.menu_command(MENU_CMD_ARRANGE_ICONS);
    return 1;
}

int cmd_clipboard(CommandContext *cmd)
{
    char **w = cmd->words;
    int i = 1, append = 0, newline = 0;
    if (w[1] && w[1][0] == '-') {
        append = strchr(w[1], 'a') != nullptr;
        newline = strchr(w[1], 'n') != nullptr;
        i = 2;
    }
    char text[BUF_LINE] = "";
    // The check of the first word keeps a bare command from looking further. The text is then
    // empty and is still handed to the clipboard.
    if (w[1] && w[i])
        script_join_words(i, text, w);
    // The line end is added even when there is no text.
    if (newline)
        buf_append(text, BUF_LINE, "\r\n");
    desktop_command_ops.set_clipboard(win_find_by_hwnd(cmd->window), text, append);
    return 1;
}

int cmd_url(CommandContext *cmd)
{
    char **w = cmd->words;
    if (!w[1])
        return 1;
    const char *word = w[1];
    if (!strcasecmp(word, "on") || !strcasecmp(word, "off")) {
        int on = !strcasecmp(word, "on");
        option_set(OPT_URL_CATCHER_ON, on);
        settings_save_options();
        script_say(cmd, on ? STR_URL_CATCHER_ON : STR_URL_CATCHER_OFF, colour_ref(COLOUR_INFO));
        return 1;
    }
    if (!strcasecmp(word, "show")) {
        urls_open_window();
        return 1;
    }
    if (!strcasecmp(word, "hide")) {
        if (Window *urls = deskcmd_urls_window())
            desktop_command_ops.close_window(urls->hwnd);
        return 1;
    }
    // The words and the switch letters lead to the same four actions. Without an action the rest
    // is an address to open, and i stays 1 when the first word is already part of it.
    char action = 0;
    int dde = 0, activate = 0, i = 1;
    if (!strcasecmp(word, "add"))
        action = 'i';
    else if (!strcasecmp(word, "delete"))
        action = 'r';
    else if (!strcasecmp(word, "load"))
        action = 'l';
    else if (!strcasecmp(word, "save"))
        action = 's';
    if (action) {
        i = 2;
    } else if (word[0] == '-') {
        for (const char *p = word + 1; *p; p++) {
            if (*p == 'a')
                activate = 1;
            else if (*p == 'n')
                dde = 1;
            else if (!action && strchr("irls", *p))
                action = *p;
        }
        i = 2;
    }
    switch (action) {
    case 'i': return url_add(w, i);
    case 'r': return url_delete(w, i);
    case 'l': return url_load_or_save(w, i, 0);
    case 's': return url_load_or_save(w, i, 1);
    default: return url_open_once(w, i, dde, activate);
    }
}

int cmd_channel(CommandContext *cmd)
{
    ServerConnection *conn = cmd->conn;
    if (!conn_is_connected(conn))
        return script_report_command_error(nullptr, "channel", nullptr, 12);
    // There is one dialog for all connections: while it is open the command only brings it
    // forward, whatever channel was named.
    if (chancentral_dialog) {
        desktop_command_ops.show_window(chancentral_dialog);
        return 1;
    }
    // A request is already under way for a window that still exists. If that window has been
    // closed the test fails and a new request may start.
    if (conn->chancentral_window && win_is_live_record(conn->chancentral_window)) {
        // Raised to 1 so that the message does not show a negative wait.
        if (conn->chancentral_wait < 0)
            conn->chancentral_wait = 1;
        script_say(cmd, STR_CHANNEL_WAITING, colour_ref(COLOUR_INFO2), (int)conn->chancentral_wait);
        return 1;
    }
    char **w = cmd->words;
    Window *channel = nullptr;
    char text[BUF_LINE];
    if (w[1]) {
        if (!irc_is_channel_name(w[1], conn))
            return script_report_command_error(nullptr, "channel", nullptr, 3);
        channel = win_find_by_name(w[1], conn);
        if (!channel) {
            char format[BUF_LINE];
            res_string(STR_CHANNEL_NOT_OPEN, format);
            snprintf(text, sizeof text, format, w[1]);
            return script_report_command_error(nullptr, text, nullptr, 6);
        }
        if (channel->kind != WIN_KIND_CHANNEL)
            return script_report_command_error(nullptr, "channel", nullptr, 3);
    } else {
        // Without a name the command acts on the window it was run in, which must be a channel.
        channel = win_find_by_hwnd(cmd->window);
        if (!channel || channel->kind != WIN_KIND_CHANNEL)
            return script_report_command_error(nullptr, res_string(STR_CHANNEL_NOT_ON, text), nullptr, 6);
    }
    // The request's state is kept on the connection, and whatever an earlier one left is cleared
    // before a new list is taken.
    conn->chancentral_window = channel;
    conn->chancentral_wait = 0;
    conn->chancentral_list_kind = 0;
    list_free(&conn->chancentral_list);
    // With either of these server bits set the list held so far is dropped. State 0 then fails the
    // test below, so the list is requested again.
    if (conn->server_type_bits & (32 | 1024)) {
        list_free(&channel->banList);
        channel->banListState = 0;
    }
    if (channel->banListState == 2) {
        // The connection gets a copy of its own, so freeing it later leaves the channel's list
        // alone.
        conn->chancentral_list = list_clone(channel->banList);
        desktop_command_ops.chancentral_notify(conn);
        return 1;
    }
    conn->chancentral_wait = 10;
    char name[BUF_NAME];
    // The name is copied before the request, because the channel's window may be gone afterwards.
    // The connection is checked again for the same reason before anything is printed.
    buf_copy(name, BUF_NAME, channel->name);
    chancentral_request_list(nullptr, conn);
    if (conn_is_valid(conn))
        script_say(cmd, STR_CHANNEL_REQUESTED, colour_ref(COLOUR_INFO2), name);
    return 1;
}
