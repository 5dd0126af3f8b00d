// The IRC group of the options dialog: how the client reacts on IRC and shows incoming text,
// the URL catcher, logging and flood protection. The pages show the live settings; OK stores
// them (steps 5, 7 and 8 of the apply sequence) and brings the windows and connections in
// line with what changed.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/files.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/valuestore.h"
#include "dialogs/options.h"
#include "dialogs/options_pages.h"
#include "dialogs/services.h"
#include "display/language_options.h"
#include "irc/channel.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "media/services.h"
#include "win/dlghelpers.h"
#include "win/window.h"

namespace {

enum {
    IRC_HIDE_KEY = 241,
    IRC_EVENTS = 248,
    IRCOPT_SKIP_MOTD = 264,
    MSG_STAMP = 481,
    MSG_STRIP_LIMIT = 488,
    MSG_FINGER = 491,
    MSG_QUIT = 493,
    MSG_SJIS = 494,
    MSG_MULTIBYTE = 495,
    MSG_MBED = 496,
    MSG_UTF = 497,
    MSG_LINKING = 498,
    CATCH_MARKED_TOP = 360,
    CATCH_LINKS = 362,
    CATCH_LINKS_CONFIRM = 363,
    CATCH_WARN = 364,
    LOG_AUTO = 396,
    LOG_LOCK = 398,
    LOG_CAP_ON = 399,
    LOG_CAP_SIZE = 400,
    LOG_STAMP_ON = 403,
    LOG_NETWORK = 404,
    LOG_DATED = 405,
    LOG_PERIOD = 406,
    LOG_FOLDER = 408,
    LOG_STATUS_APART = 409,
    LOG_NETWORK_FOLDERS = 410,
    LOG_STAMP = 411,
    LOG_RELOAD = 412,
    FLOOD_ON = 310,
    FLOOD_START = 312,
    FLOOD_QUEUE = 315,
    FLOOD_PER_USER = 318,
    FLOOD_IGNORE = 321,
};

const OptionsPageSwitch irc_page_switches[] = {
    {230, OPT_MSG_ECHO},                 // prefix own messages
    {231, OPT_NICKLIST_SHOW_PREFIX},     // show the prefix
    {232, OPT_QUERY_MINIMISED},          // open queries minimised
    {233, OPT_SINGLE_MESSAGE_WINDOW},    // one message window
    {234, OPT_PRIVATE_ACTION_SWITCH_2},  // check the notify list on a query
    {235, OPT_QUERY_TO_MESSAGE_WINDOW},  // copy messages to the query
    {236, OPT_QUERY_AUTO_WHOIS},         // whois on a query
    {237, OPT_AUTOJOIN_ON_INVITE},       // join on invite
    {239, OPT_KICK_SWITCH},              // rejoin when kicked
    {238, OPT_REJOIN_ON_CONNECT},        // rejoin after reconnecting
    {240, OPT_KEEP_CHANNEL_WINDOWS},     // keep channel windows open
    {241, OPT_HIDE_CHANNEL_KEY},         // hide the channel key
    {245, OPT_INVITE_SWITCH},            // invites in the active window
    {244, OPT_PRIVATE_ACTION_SWITCH},    // private messages in the active window
    {243, OPT_NOTICE_SWITCH},            // notices in the active window
    {242, OPT_ROUTE_WHOIS},              // whois replies in the active window
    {247, OPT_CTCP_SWITCH},              // CTCPs in the active window
    {249, OPT_NUMERIC_SWITCH_3},         // away replies in the active window
    // IRC options page
    {266, OPT_JOIN_PART_QUIT_SWITCH},    // short joins and parts
    {267, OPT_SHOW_ADDRESSES},           // addresses
    {268, OPT_SHOW_NAMES_ON_JOIN},       // nick changes
    {261, OPT_CHANNEL_FLASH_DEFAULT},    // flash on channel messages
    {262, OPT_QUERY_FLASH_DEFAULT},      // flash on private messages
    {271, OPT_DCC_CHAT_FLASH_DEFAULT},   // flash on chat messages
    {264, OPT_SKIP_MOTD},                // no MOTD on connect
    {265, OPT_HIDE_PING_PONG},           // no PING/PONG lines
    {263, OPT_ACTION_SWITCH},            // cancel away on a message
    // Messages page
    {480, OPT_TIMESTAMP_DEFAULT},        // time-stamp events
    {487, OPT_STRIP_LIMIT_ON},           // strip only above a number of codes
    {489, OPT_ANSI_TO_CODES},            // ANSI codes
};

const OptionsPageSwitch catcher_page_switches[] = {
    {351, OPT_URL_CATCHER_ON},       // catch URLs
    {352, OPT_URL_CATCHER_PRINT},    // catch e-mail addresses
    {357, OPT_URL_OPEN_SWITCH_1},    // browser: new window
    {358, OPT_URL_OPEN_SWITCH_2},    // browser: activate it
    {360, OPT_URL_SORT_QUESTION_FIRST},  // marked entries at the top
    {361, OPT_SHUTDOWN_SWITCH},      // delete marked entries on exit
    {359, OPT_URL_LIST_SWITCH},      // send the description
};

const OptionsPageSwitch logging_page_switches[] = {
    {397, OPT_LOG_STRIP_CODES},         // strip codes
    {405, OPT_LOG_DATED_NAMES},         // dated file names
    {409, OPT_LOG_STATUS_UNDATED},      // status log apart
    {403, OPT_LOG_STAMP_ON},            // time-stamp logs
    {399, OPT_LOG_CAP_ON},              // limit the size
    {404, OPT_LOG_NETWORK_NAMES},       // log by network
    {410, OPT_LOG_FOLDER_PER_NETWORK},  // a folder per network
    {402, OPT_LOG_COLOUR_CODE},         // colour the lines
};

const OptionsPageSwitch flood_page_switches[] = {
    {325, OPT_FLOOD_QUEUE_SWITCH},  // queue operator commands
    {328, OPT_FLOOD_CHECK_SWITCH},  // queue messages
    {323, OPT_FLOOD_CTCP_SWITCH},   // answer CTCPs while active
    {324, OPT_AUTO_WHOIS_GUARD},    // whois on query while active
    {330, OPT_FLOOD_REPORT_SWITCH}, // updates in a new active window
};

// Strip boxes and their bits of the strip setting.
const struct {
    int id;
    int bit;
} strip_boxes[] = {{483, 1}, {484, 2}, {486, 4}, {485, 8}};

// The [language] boxes and the redisplay a change of each asks for.
struct LanguageBox {
    int id;
    int *value;
    int redisplay;
};
const LanguageBox language_boxes[] = {
    {MSG_SJIS, &g_lang_sjis, 0},      {MSG_MULTIBYTE, &g_lang_multibyte, 8}, {MSG_MBED, &g_lang_mbed, 4},
    {MSG_UTF, &g_lang_utf, 8 | 16},   {MSG_LINKING, &g_lang_linking, 8 | 16},
};

// What OK compares against: the values the pages showed at opening.
int irc_opened_hide_key, irc_opened_marked_top, irc_opened_links, irc_opened_warn;

int irc_checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void irc_check(HWND dialog, int id, int on)
{
    CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

template <size_t N> void irc_show_switches(HWND dialog, const OptionsPageSwitch (&switches)[N])
{
    for (const OptionsPageSwitch &s : switches)
        irc_check(dialog, s.id, option_get(s.key));
}

template <size_t N> void irc_store_switches(HWND dialog, const OptionsPageSwitch (&switches)[N])
{
    for (const OptionsPageSwitch &s : switches)
        option_set(s.key, irc_checked(dialog, s.id));
}

void irc_set_text(HWND dialog, int id, const char *text, int limit)
{
    SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, (WPARAM)limit, 0);
    SetDlgItemTextA(dialog, id, text);
}

int irc_number(HWND dialog, int id)
{
    BOOL ok = FALSE;
    return (int)GetDlgItemInt(dialog, id, &ok, TRUE);
}

void irc_logging_enablement(HWND dialog)
{
    const int dated = irc_checked(dialog, LOG_DATED);
    EnableWindow(GetDlgItem(dialog, LOG_PERIOD), dated);
    EnableWindow(GetDlgItem(dialog, LOG_STATUS_APART), dated);
    EnableWindow(GetDlgItem(dialog, LOG_STAMP), irc_checked(dialog, LOG_STAMP_ON));
    EnableWindow(GetDlgItem(dialog, LOG_CAP_SIZE), irc_checked(dialog, LOG_CAP_ON));
    EnableWindow(GetDlgItem(dialog, LOG_NETWORK_FOLDERS), irc_checked(dialog, LOG_NETWORK));
}

// The folder picker at the log folder shown; the choice is shown in its place.
void irc_pick_log_folder(HWND dialog)
{
    char folder[BUF_PATH] = "";
    if (!dlg_read_path(dialog, LOG_FOLDER, folder))
        folder[0] = 0;
    path_make_absolute(folder);
    buf_copy(dlg_file_folder, folder);
    dlg_file_name[0] = 0;
    char title[BUF_LINE];
    if (dlg_choose_file(dialog, 0, res_string(5102, title), nullptr, 0) && dlg_file_folder[0])
        dlg_show_path(dialog, LOG_FOLDER, dlg_file_folder);
}

void irc_skip_motd_notice(HWND dialog)
{
    char prompt[BUF_LINE], part[BUF_LINE];
    buf_copy(prompt, res_string(4333, part));
    buf_append(prompt, res_string(4334, part));
    buf_append(prompt, res_string(4335, part));
    dlg_ask(dialog, "Quib", prompt, nullptr, 3, 3, 0, 0, 0, 0);
}

// Channel windows show or mask their key again.
void irc_refresh_channel_keys()
{
    for (Window *w = win_list; w; w = w->next) {
        if (w->kind != WIN_KIND_CHANNEL)
            continue;
        char modes[BUF_NAME];
        buf_copy(modes, w->modes);
        irc_apply_channel_modes(w, modes);
        irc_update_window_title(w, nullptr);
    }
}

}  // namespace

void options_irc_pages_init(HWND dialog)
{
    // IRC, IRC options, Messages
    irc_show_switches(dialog, irc_page_switches);
    irc_opened_hide_key = option_get(OPT_HIDE_CHANNEL_KEY) != 0;
    irc_set_text(dialog, MSG_STAMP, settings_timestamp_format, BUF_NAME_CAP);
    for (const auto &b : strip_boxes)
        irc_check(dialog, b.id, option_get(OPT_STRIP_FLAGS) & b.bit);
    SetDlgItemInt(dialog, MSG_STRIP_LIMIT, (UINT)option_get(OPT_STRIP_LIMIT), TRUE);
    irc_set_text(dialog, MSG_FINGER, settings_finger_reply, BUF_PATH_CAP);
    irc_set_text(dialog, MSG_QUIT, settings_quit_message, BUF_PATH_CAP);
    for (const LanguageBox &b : language_boxes)
        irc_check(dialog, b.id, *b.value > 0);
    // Catcher
    if (store_registry_off)
        option_set(OPT_IRC_LINKS_REGISTER, 0);
    irc_show_switches(dialog, catcher_page_switches);
    irc_check(dialog, CATCH_LINKS, option_get(OPT_IRC_LINKS_REGISTER));
    irc_check(dialog, CATCH_LINKS_CONFIRM, option_get(OPT_IRC_LINKS_HANDLE));
    EnableWindow(GetDlgItem(dialog, CATCH_LINKS), !store_registry_off);
    EnableWindow(GetDlgItem(dialog, CATCH_LINKS_CONFIRM), !store_registry_off);
    irc_check(dialog, CATCH_WARN, settings_warn_link);
    irc_opened_marked_top = option_get(OPT_URL_SORT_QUESTION_FIRST) != 0;
    irc_opened_links = option_get(OPT_IRC_LINKS_REGISTER) != 0;
    irc_opened_warn = settings_warn_link != 0;
    // Logging
    options_fill_combo(dialog, LOG_AUTO, 4349, 4,
                   options_autolog_item(option_get(OPT_AUTOLOG_CHANNELS), option_get(OPT_AUTOLOG_QUERIES)));
    options_fill_combo(dialog, LOG_RELOAD, 4349, 4, option_get(OPT_RELOAD_LOGS) & 3);
    options_fill_combo(dialog, LOG_PERIOD, 4353, 3, option_get(OPT_LOG_DATE_PERIOD));
    irc_show_switches(dialog, logging_page_switches);
    irc_check(dialog, LOG_LOCK, option_get(OPT_LOG_CLOSE_AFTER_WRITE) == 0);
    irc_set_text(dialog, LOG_STAMP, settings_logstamp_format, BUF_NAME_CAP);
    SetDlgItemInt(dialog, LOG_CAP_SIZE, (UINT)option_get(OPT_LOG_CAP_SIZE), TRUE);
    dlg_show_path(dialog, LOG_FOLDER, settings_dir_logs);
    irc_logging_enablement(dialog);
    // Flood
    irc_check(dialog, FLOOD_ON, option_get(OPT_FLOOD_ON));
    SetDlgItemInt(dialog, FLOOD_START, (UINT)option_get(OPT_FLOOD_VALUE_1), TRUE);
    SetDlgItemInt(dialog, FLOOD_QUEUE, (UINT)option_get(OPT_FLOOD_VALUE_2), TRUE);
    SetDlgItemInt(dialog, FLOOD_PER_USER, (UINT)option_get(OPT_FLOOD_VALUE_3), TRUE);
    SetDlgItemInt(dialog, FLOOD_IGNORE, (UINT)option_get(OPT_FLOOD_VALUE_4), TRUE);
    irc_show_switches(dialog, flood_page_switches);
}

int options_irc_pages_command(HWND dialog, int id, int code)
{
    switch (id) {
    case IRC_EVENTS:
        if (code == BN_CLICKED)
            dlg_run_modal(dialog, 310, dlg_proc_for_template(310), (LPARAM)dialog);
        return 1;
    case IRCOPT_SKIP_MOTD:
        if (code == BN_CLICKED && irc_checked(dialog, IRCOPT_SKIP_MOTD))
            irc_skip_motd_notice(dialog);
        return 1;
    case MSG_SJIS:
        if (code == BN_CLICKED && irc_checked(dialog, MSG_SJIS)) {
            irc_check(dialog, MSG_MULTIBYTE, 1);
            irc_check(dialog, MSG_MBED, 1);
        }
        return 1;
    case LOG_DATED:
    case LOG_STAMP_ON:
    case LOG_CAP_ON:
    case LOG_NETWORK:
        if (code == BN_CLICKED)
            irc_logging_enablement(dialog);
        return 1;
    case LOG_FOLDER:
        if (code == BN_CLICKED)
            irc_pick_log_folder(dialog);
        return 1;
    }
    return 0;
}

void options_apply_irc_pages(HWND dialog)
{
    // IRC, IRC options
    irc_store_switches(dialog, irc_page_switches);
    if ((option_get(OPT_HIDE_CHANNEL_KEY) != 0) != irc_opened_hide_key) {
        irc_refresh_channel_keys();
        irc_opened_hide_key = option_get(OPT_HIDE_CHANNEL_KEY) != 0;
    }
    // Messages
    char text[BUF_PATH];
    GetDlgItemTextA(dialog, MSG_STAMP, text, sizeof text);
    options_stamp_format(text, settings_timestamp_format);
    int strip = 0;
    for (const auto &b : strip_boxes)
        if (irc_checked(dialog, b.id))
            strip |= b.bit;
    option_set(OPT_STRIP_FLAGS, strip);
    const int limit = irc_number(dialog, MSG_STRIP_LIMIT);
    option_set(OPT_STRIP_LIMIT, limit < 1 ? 1 : limit);
    for (const LanguageBox &b : language_boxes) {
        const int on = irc_checked(dialog, b.id);
        if (on != (*b.value > 0))
            options_redisplay_flags |= b.redisplay;
        *b.value = on;
    }
    encoding_write_settings();
    GetDlgItemTextA(dialog, MSG_QUIT, settings_quit_message, BUF_PATH);
    GetDlgItemTextA(dialog, MSG_FINGER, settings_finger_reply, BUF_PATH);
    options_apply_mouse_page(dialog);
}

void options_apply_catcher_page(HWND dialog)
{
    irc_store_switches(dialog, catcher_page_switches);
    if (!store_registry_off) {
        option_set(OPT_IRC_LINKS_REGISTER, irc_checked(dialog, CATCH_LINKS));
        option_set(OPT_IRC_LINKS_HANDLE, irc_checked(dialog, CATCH_LINKS_CONFIRM));
    }
    settings_warn_link = irc_checked(dialog, CATCH_WARN);
    // The choice outlives the run even when the link warning never shows again.
    if (settings_warn_link != irc_opened_warn) {
        ini_write("warn", "link", settings_warn_link ? "on" : "off", settings_main_file);
        irc_opened_warn = settings_warn_link;
    }
    shell_find_browser();
    if ((option_get(OPT_URL_SORT_QUESTION_FIRST) != 0) != irc_opened_marked_top) {
        urls_fill_window("");
        irc_opened_marked_top = option_get(OPT_URL_SORT_QUESTION_FIRST) != 0;
    }
    const int links = option_get(OPT_IRC_LINKS_REGISTER) != 0;
    if (links != irc_opened_links && !store_registry_off) {
        if (links)
            shell_register_irc_url();
        else
            shell_remove_old_associations();
    }
    irc_opened_links = links;
}

void options_apply_flood_logging_pages(HWND dialog)
{
    // Flood
    const int was_on = option_get(OPT_FLOOD_ON);
    const int on = irc_checked(dialog, FLOOD_ON);
    option_set(OPT_FLOOD_ON, on);
    option_set(OPT_FLOOD_VALUE_1, options_clamp(irc_number(dialog, FLOOD_START), 100, 999));
    const int queue = irc_number(dialog, FLOOD_QUEUE), per_user = irc_number(dialog, FLOOD_PER_USER);
    const int ignore = irc_number(dialog, FLOOD_IGNORE);
    option_set(OPT_FLOOD_VALUE_2, queue < 10 ? 10 : queue);
    option_set(OPT_FLOOD_VALUE_3, per_user < 3 ? 3 : per_user);
    option_set(OPT_FLOOD_VALUE_4, ignore < 0 ? 0 : ignore);
    irc_store_switches(dialog, flood_page_switches);
    if (was_on && !on)
        for (ServerConnection *conn = conn_list; conn; conn = conn->next)
            flood_clear(conn);
    // Logging
    int channels = 0, chats = 0;
    options_autolog_switches(options_combo_selection(dialog, LOG_AUTO), &channels, &chats);
    option_set(OPT_AUTOLOG_CHANNELS, channels);
    option_set(OPT_AUTOLOG_QUERIES, chats);
    const int reload = options_combo_selection(dialog, LOG_RELOAD);
    option_set(OPT_RELOAD_LOGS, reload > 0 && reload <= 3 ? reload : 0);
    const int period = options_combo_selection(dialog, LOG_PERIOD);
    option_set(OPT_LOG_DATE_PERIOD, period > 0 && period <= 2 ? period : 0);
    irc_store_switches(dialog, logging_page_switches);
    option_set(OPT_LOG_CLOSE_AFTER_WRITE, !irc_checked(dialog, LOG_LOCK));
    char text[BUF_PATH];
    GetDlgItemTextA(dialog, LOG_STAMP, text, sizeof text);
    options_stamp_format(text, settings_logstamp_format);
    const int cap = irc_number(dialog, LOG_CAP_SIZE);
    option_set(OPT_LOG_CAP_SIZE, cap < 100 ? 100 : cap);
    char folder[BUF_PATH];
    if (dlg_read_path(dialog, LOG_FOLDER, folder) && folder[0]) {
        path_add_trailing_slash(folder);
        buf_copy(settings_dir_logs, folder);
    }
}
