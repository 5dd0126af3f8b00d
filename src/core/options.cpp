/*
 * Holds the numeric settings in a two-dimensional array and moves them between memory and the
 * lines n0 to n8 of the [options] section. A table gives the positions their defaults, optional
 * corrections and flags, and resetting, lookup, loading and saving work from it. Loading splits a
 * line at its commas, then corrects and stores each value before taking the next, because some
 * corrections read or change positions loaded earlier. Formatting writes the positions back in the
 * same order. The parser keeps its place in one file-level cursor, so only one text can be parsed
 * at a time.
 */
#include "core/options.h"

#include <cstdio>
#include <cstring>

#include "core/ini.h"
#include "core/settings.h"
#include "core/text.h"

// The number of positions on each line, n0 first. Loading and formatting both count by it, and a
// field is known only by its place, so a position taken out or put in between would shift the
// later fields of an existing settings file. A new position goes at the end of its vector, with
// this length raised and a row added to the table.
const int g_option_vector_lengths[OPT_VECTOR_COUNT] = {35, 36, 36, 37, 37, 36, 36, 37, 26};

// The values in force, indexed by vector and position. The second dimension has to be at least 37,
// the longest length above; slots beyond a vector's own length are neither loaded nor written.
int g_options[OPT_VECTOR_COUNT][OPT_VECTOR_MAX];

// The system's monitor count (options_win.cpp; one monitor on the host).
int options_system_monitor_count();
#ifndef _WIN32
// With one monitor reported, a multi-monitor setting of 2 stays 2.
int options_system_monitor_count() { return 1; }
#endif

// correct_multi_monitor asks through this pointer, so another count can be put in its place. It is
// called without a null test and must point to a function.
int (*options_monitor_count)() = options_system_monitor_count;

// Gives the smallest power of two from 512 to 65536 that is not below n: 4096 stays, 5000 becomes
// 8192, 0 and negative values become 512, and 100000 becomes 65536.
int dcc_packet_size_round(int n)
{
    int size = 512;
    // The second test is the cap, and it also keeps the doubling from overflowing when n is huge.
    while (size < n && size < 65536)
        size *= 2;
    return size;
}

namespace {

// Corrections. Those that name other positions rely on the position order of reading.
template <int LO, int HI, int FALLBACK> int out_of(int v) { return v < LO || v > HI ? FALLBACK : v; }
// Raises a low value to the bound and leaves the top open: a window buffer of 200 lines becomes
// 500, and 100000 stays.
template <int LO> int at_least(int v) { return v < LO ? LO : v; }
// The replacement need not be the bound: a connect time-out of 5 becomes 60, not 10, while 10
// itself stays.
template <int LO, int TO> int below_becomes(int v) { return v < LO ? TO : v; }

// A stored size is rounded by the public function, so both give the same sizes.
int correct_packet_size(int v) { return dcc_packet_size_round(v); }

// Minutes or seconds of 60 or more mean a broken total: the whole total starts again.
int correct_online_time(int seconds)
{
    // This runs for the seconds, n1[6]; hours and minutes, n1[4] and n1[5], are already stored by
    // then. A total of 12 hours, 75 minutes and 10 seconds therefore becomes 0, 0, 0, while 12,
    // 59, 59 stays as it is.
    if (option_get(OPT_ONLINE_MINUTES) >= 60 || seconds >= 60) {
        // The loader is past these two positions and won't write them again, so the zeros last.
        // Were the seconds read before them, the stored values would come back.
        option_set(OPT_ONLINE_HOURS, 0);
        option_set(OPT_ONLINE_MINUTES, 0);
        // The caller stores this as the seconds, which completes the reset.
        return 0;
    }
    return seconds;
}

// The monitors are counted only when the value is 2; other values pass without the call. A 2 that
// became 1 is saved as 1, so it doesn't return when a monitor is taken away later.
int correct_multi_monitor(int v) { return v == 2 && options_monitor_count() > 1 ? 1 : v; }
// Vector n1 is loaded before n3, so the other switch already has its final value here. When that
// one is 0, the value read for this position stands.
int correct_local_lookup(int v) { return option_get(OPT_LOCAL_HOST_LOOKUP) ? 1 : v; }

// Keeps the countdown within the ignore time. With 3 minutes the limit is 180 seconds: 90 stays,
// while 200, 0 and negative values become 180, so a stored 0 starts a full period.
int correct_dcc_countdown(int v)
{
    // While loading, the minutes come one position earlier and are already corrected to 1-360, so
    // the product lies between 60 and 21600 seconds.
    int most = option_get(OPT_DCC_IGNORE_MINUTES) * 60;
    return v <= 0 || v > most ? most : v;
}

// Only 999 itself is taken as the unlimited value; 998 and 1000 stay real limits.
int correct_chanlist_max(int v) { return v == 999 ? 9999 : v; }
int correct_first_port(int v)
{
    // Keeps the low 16 bits instead of clamping: 70000 becomes 4464, and -1 becomes 65535.
    v &= 0xFFFF;
    // The mask can leave 0, as it does for 65536, so this test has to follow it.
    return v == 0 ? 1 : v;
}

// Checks the two ends of the port range against each other. It belongs to the last port, n4[25],
// because the first port, n4[12], has been read and corrected by then.
int correct_last_port(int v)
{
    // The comparison below needs the 16-bit value: with a first port of 5000, a stored 70000
    // counts as 4464 and is below it.
    v &= 0xFFFF;
    // Equal ports pass and make a range of one port.
    if (v < option_get(OPT_DCC_FIRST_PORT)) {
        // A reversed range is replaced as a whole: 6000 to 5500 becomes 1024 to 5000, the defaults
        // of both positions. Mending one end alone could leave a range that was never set.
        option_set(OPT_DCC_FIRST_PORT, 1024);
        return 5000;
    }
    return v;
}

// The old home of the default port: a positive value still moves into [text] defport.
int correct_old_default_port(int v)
{
    // The hand-over is the purpose of this correction. It happens wherever the correction runs, so
    // asking options_corrected about this position with a positive value moves the port too.
    if (v > 0)
        settings_take_old_default_port(v);
    // With 0 stored and written back, the next load finds nothing to move, and a default port
    // changed in the meantime isn't overwritten.
    return 0;
}

// The setting has two states only: 1 and 900000 both become 500000, and negative values become 0.
int correct_pdcc_size(int v) { return v > 0 ? 500000 : 0; }
// Turns any value other than 0, negative ones included, into 1.
int correct_switch(int v) { return v ? 1 : 0; }
// Clamps to the nearer end of 100-999: 50 becomes 100 and 5000 becomes 999.
int correct_flood_1(int v) { return v < 100 ? 100 : (v > 999 ? 999 : v); }
// Only these three heights are kept. Others fall back to 29 rather than to the nearest one, so 36
// becomes 29 and not 37.
int correct_row_height(int v) { return v == 29 || v == 33 || v == 37 ? v : 29; }
// Zero and below mean no limit, so small positive rates are raised to 512 and can't be mistaken
// for it. Larger values stay as they are, without rounding to a power of two: 5000 stays 5000.
int correct_dcc_size(int v) { return v <= 0 ? 0 : (v < 512 ? 512 : v); }

}  // namespace

// clang-format off
const OptionPosition g_option_positions[] = {
    // n0
    {OPT_CONNECT_ON_START, 0, nullptr, "connect the first connection at start-up", 0},
    {OPT_SHOW_ADDRESSES, 1, nullptr, "show addresses in join, part, quit and invite lines", 0},
    {OPT_CHANNEL_BEEP_DEFAULT, 0, nullptr, "beep on message in channel windows, global default", 0},
    {OPT_IDENT_SERVER_ON, 1, nullptr, "ident server switch: read by the ident server", 0},
    {OPT_HIGHLIGHT_ON, 0, nullptr, "highlighting on: read by the address book, the identifier evaluator and `win_add_line`", 0},
    {OPT_NOTIFY_ON, 0, nullptr, "notify on/off: set by /notify on/off, read by notify polling and presence and the address book", 0},
    {OPT_DDE_QUEUE_INTERVAL, 300, nullptr, "interval in milliseconds of the DDE client queue timer 123", 0},
    {OPT_KICK_SWITCH, 0, nullptr, "read by the KICK handler", 0},
    {OPT_ACTION_SWITCH, 0, nullptr, "read by /me, /describe and typed text", 0},
    {OPT_IGNORE_ON, 0, nullptr, "ignore on/off: set by /ignore on/off, read by the message handlers and the ignore list", 0},
    {OPT_SWITCHBAR_FIXED_BUTTONS, 1, nullptr, "switchbar buttons of fixed size (width at most 115)", 0},
    {OPT_ALIAS_FILES_SWITCH, 0, nullptr, "read by the alias file loader and saver", 0},
    {OPT_AUTO_OP_ON, 0, nullptr, "auto-op on/off: set by /aop on/off, read by the JOIN handler and the auto-op list", 0},
    {OPT_PROTECT_ON, 0, nullptr, "protect on/off: set by /protect on/off, read by the KICK and MODE handlers", 0},
    {OPT_DCC_SEND_REQUESTS, 0, nullptr, "DCC send requests: ask / auto-get / ignore (set by /sreq)", 0},
    {OPT_DCC_SEND_REQUESTS_MIN, 0, nullptr, "DCC send requests, second switch of /sreq (+m/-m); read by DCC get", 0},
    {OPT_DCC_FOLDERS_SWITCH, 1, nullptr, "DCC folders page switch", 0},
    {OPT_DCC_CHAT_REQUESTS, 0, nullptr, "DCC chat requests: ask / auto-accept / ignore (set by /creq)", 0},
    {OPT_PERFORM_ON, 0, nullptr, "perform on connect: set by /perform on/off, read after logon", 0},
    {OPT_DCC_CHAT_REQUESTS_MIN, 0, nullptr, "DCC chat requests, second switch of /creq (+m/-m)", 0},
    {OPT_DCC_PACKET_SIZE, 4096, correct_packet_size, "DCC packet size in bytes (set by /dcc packetsize)", 0},
    {OPT_SINGLE_MESSAGE_WINDOW, 0, nullptr, "single message window instead of queries: set by /dqwindow", 0},
    {OPT_MSG_ECHO, 1, nullptr, "read by /msg, /amsg and typed text; echo into the message window", 0},
    {OPT_POPUP_FILES_SWITCH, 0, nullptr, "read by the popup file loader and saver", 0},
    {OPT_DCC_FOLDERS_GET, 1, nullptr, "DCC folders page switch, read by DCC get", 0},
    {OPT_DCC_CHAT_END_SWITCH, 1, nullptr, "read when a DCC chat ends", 0},
    {OPT_IDENT_CLOSE_IDLE, 1, nullptr, "ident server: close the listener when no connection waits for an ident answer", 0},
    {OPT_CHANLIST_FILTER_SWITCH, 1, nullptr, "channels list sort order (0 name, 1 users, 2 topic, 3 none)", 0},
    {OPT_STRIP_LIMIT_ON, 0, nullptr, "strip-limit switch of `text_strip_codes` and $strip", 0},
    {OPT_STRIP_LIMIT, 50, nullptr, "strip limit: number of codes a line may hold before the strip setting applies", 0},
    {OPT_HIDE_PING_PONG, 1, nullptr, "hide the \"Ping? Pong!\" message of the PING handler (string 3573 is printed only when 0)", 0},
    {OPT_CNICK_ON, 0, nullptr, "coloured nicks on/off (/cnick on/off)", 0},
    {OPT_CUSTOM_IDENTIFIER_SWITCH, 0, nullptr, "read by custom identifier calls and the remote-script code", 0},
    {OPT_DCC_TYPE_WARNING, 1, nullptr, "DCC file-type warning on/off", 0},
    {OPT_TOOLBAR_CONFIRM_CONNECT, 0, nullptr, "toolbar connect button asks for a second click to confirm", 0},
    // n1
    {OPT_EVENT_BEEP_COUNT, 5, nullptr, "event beep count", 0},
    {OPT_EVENT_BEEP_DELAY, 100, nullptr, "event beep interval in milliseconds (; /beep default)", 0},
    {OPT_ONLINE_TIME_SWITCH, 1, nullptr, "read by the status caption, the online-time counter and the online-time page", 0},
    {OPT_STATUS_CAPTION_SWITCH, 1, nullptr, "read by the status caption and the identifier evaluator", 0},
    {OPT_ONLINE_HOURS, 0, nullptr, "total online time kept across runs: hours (`time_online_add`)", 0},
    {OPT_ONLINE_MINUTES, 0, nullptr, "total online time: minutes", 0},
    {OPT_ONLINE_SECONDS, 0, correct_online_time, "total online time: seconds", 0},
    {OPT_EDITBOX_MODE, 2, out_of<0, 2, 0>, "global edit box mode: 0 one line, 1 two lines, 2 growing", 0},
    {OPT_REMOTE_FILES_SWITCH, 0, nullptr, "read by the remote-file list loader and saver", 0},
    {OPT_CLOSE_CONNECTION_SWITCH, 1, nullptr, "read when a connection closes", 0},
    {OPT_SKIP_MOTD, 0, nullptr, "skip the message of the day at logon", 0},
    {OPT_LOCAL_HOST_LOOKUP, 1, nullptr, "read by the local-host lookup before connecting; when non-zero n3[11] is forced to 1", 0},
    {OPT_AUTOLOG_CHANNELS, 1, nullptr, "auto-log channel windows", 0},
    {OPT_AUTOLOG_QUERIES, 1, nullptr, "auto-log query windows", 0},
    {OPT_PRIVATE_SOUND, 1, nullptr, "private-message sound: 1 event beep series (`sound_event_beep`), 2 the event sound", 0},
    {OPT_NOTICE_SOUND, 1, nullptr, "notice sound: 1 event beep series, 2 the event sound", 0},
    {OPT_MULTI_MONITOR, 2, correct_multi_monitor, "multi-monitor handling for `monitor_get_rects`; 2 becomes 1 with more than one monitor", 0},
    {OPT_QUERY_MINIMISED, 1, nullptr, "open new queries minimised", 0},
    {OPT_QUERY_AUTO_WHOIS, 0, nullptr, "automatic WHOIS when a query or the message window gets a new sender", 0},
    {OPT_SOUND_REQUESTS, 0, nullptr, "serve sound requests (!nick file) in private and channel text", 0},
    {OPT_ADD_LINE_SWITCH, 1, nullptr, "read by `win_add_line`", 0},
    {OPT_INVITE_SOUND, 1, nullptr, "invite sound: 1 event beep series, 2 the event sound", 0},
    {OPT_TYPED_TEXT_SWITCH, 1, nullptr, "read by typed text", 0},
    {OPT_AUTO_ARRANGE_ICONS, 0, nullptr, "arrange the icons of minimised windows automatically", 0},
    {OPT_FSERVE_MAX_GETS, 5, nullptr, "file-server maximum gets per session, kept within 1-20 where used", 0},
    {OPT_FLASH_SOUND_MODE, 0, nullptr, "default flash sound mode", 0},
    {OPT_MINIMISE_TO_TRAY, 1, nullptr, "minimise to the tray", 0},
    {OPT_UNUSED_N1_27, 0, nullptr, "not used: read and discarded, written as 0", OPTF_UNUSED},
    {OPT_NICKLIST_SIDE, 0, nullptr, "nick list side default: 0 right", 0},
    {OPT_LINE_SPACING, 0, nullptr, "line spacing: 0 single, 1 double, 3 paragraph", 0},
    {OPT_ROLLUP_RIGHT_CLICK, 1, nullptr, "roll-up on right click on the title bar", 0},
    {OPT_BEEP_BUILTIN_SOUND, 0, nullptr, "built-in sound instead of the system beep", 0},
    {OPT_BEEP_PC_SPEAKER, 0, nullptr, "PC-speaker beep", 0},
    {OPT_CLICK_SOUND, 0, nullptr, "click sound for hotlinks and caught URLs", 0},
    {OPT_CONFIRM_PASTE, 1, nullptr, "confirm multi-line paste on/off", 0},
    {OPT_CONFIRM_PASTE_LINES, 10, at_least<0>, "confirm-paste threshold: number of lines", 0},
    // n2
    {OPT_DCC_CHAT_END_PAGE, 0, nullptr, "read when a DCC chat ends and by the DCC page", 0},
    {OPT_CONNECT_OPTIONS_AT_START, 1, nullptr, "show the connect options at start-up (menu command 159)", 0},
    {OPT_DCC_PAGE_SWITCH, 0, nullptr, "read by the DCC page code", 0},
    {OPT_DCC_OFFER_SOUND, 1, nullptr, "incoming DCC offer sound: 1 event beep series, 2 the event sound", 0},
    {OPT_LOCAL_INFO_METHOD, 1, nullptr, "local host information: 1 from the server, otherwise by a local lookup", 0},
    {OPT_REMOTE_ON, 1, nullptr, "remote scripts on/off (/remote)", 0},
    {OPT_CTCPS_ON, 1, nullptr, "CTCP events on/off (/ctcps)", 0},
    {OPT_DEFAULT_USER_LEVEL, 1, nullptr, "default user level: set by /dlevel, read by user-level matching", 0},
    {OPT_AUTO_CASCADE, 0, nullptr, "cascade windows automatically", 0},
    {OPT_DCC_TIMEOUT_GET, 60, nullptr, "read by the DCC page and DCC code", 0},
    {OPT_DCC_TIMEOUT_SEND, 120, nullptr, "read by the DCC send and get ticks", 0},
    {OPT_DCC_GET_ACCEPT_SWITCH, 0, nullptr, "read when accepting a DCC get offer", 0},
    {OPT_DCC_SEND_CLOSE_DEFAULT, 0, nullptr, "close the transfer window when a send ends (default of /dcc send -c)", 0},
    {OPT_EVENTS_ON, 1, nullptr, "events on/off (/events, /remote)", 0},
    {OPT_UNUSED_N2_14, 0, nullptr, "not used: read and discarded, written as 0", OPTF_UNUSED},
    {OPT_NOTIFY_PRESENCE_SWITCH, 0, nullptr, "read by the address book and notify presence display", 0},
    {OPT_UNUSED_N2_16, 0, nullptr, "not used: read and discarded, written as 0", OPTF_UNUSED},
    {OPT_FINGER_SERVER_SWITCH, 1, nullptr, "read by the finger server", 0},
    {OPT_JOIN_PART_QUIT_SWITCH, 0, nullptr, "read by the JOIN, PART and QUIT handlers", 0},
    {OPT_DCC_TIMEOUT_CHAT, 120, nullptr, "read by the DCC chat tick", 0},
    {OPT_FSERVE_LIMIT, 20, nullptr, "read by the file-server limit test of DCC send", 0},
    {OPT_FSERVE_MAX_SESSIONS, 10, nullptr, "file server sessions open at once (/fserve refuses more)", 0},
    {OPT_AUTO_TILE, 0, nullptr, "tile windows automatically: 1 horizontally, 2 vertically", 0},
    {OPT_ROTATE_GROUP_SERVERS, 1, nullptr, "rotate through the servers of the group when connecting and retrying", 0},
    {OPT_UNUSED_N2_24, 0, nullptr, "not used: read and discarded, written as 0", OPTF_UNUSED},
    {OPT_ROUTE_WHOIS, 1, nullptr, "route WHOIS-type replies to the asking window", 0},
    {OPT_REJOIN_ON_CONNECT, 1, nullptr, "rejoin the channels on connect (their windows are kept, emptied)", 0},
    {OPT_REMOTE_EDITOR_SWITCH_1, 1, nullptr, "read by the remote-script code and its editor", 0},
    {OPT_REMOTE_EDITOR_SWITCH_2, 0, nullptr, "read by the remote-script code and its editor", 0},
    {OPT_NICKLIST_SHOW_PREFIX, 1, nullptr, "show the nick prefix in the nick list", 0},
    {OPT_NOTIFY_WINDOW_SWITCH, 1, nullptr, "read by the notify window and popups", 0},
    {OPT_CTRL_TAB_CYCLES, 1, nullptr, "Ctrl+Tab cycles windows", 0},
    {OPT_SWAP_TAB_KEYS, 0, nullptr, "swap Tab and Shift+Tab in edit boxes", 0},
    {OPT_WINDOWS_ON_TOP, 0, nullptr, "global on-top option of windows", 0},
    {OPT_KEY_COMMAND_176, 1, nullptr, "allows command 176 from the keyboard hook", 0},
    {OPT_RELOAD_LOGS, 0, nullptr, "reload logs into new windows: bit 0 channel logs, bit 1 query logs", 0},
    // n3
    {OPT_BUFFER_LINES, 5000, at_least<500>, "window buffer size in lines", 0},
    {OPT_ESC_MINIMISES, 1, nullptr, "Esc minimises windows", 0},
    {OPT_URL_SORT_QUESTION_FIRST, 0, nullptr, "URL list: entries beginning with '?' sort first", 0},
    {OPT_LOG_DATED_NAMES, 0, nullptr, "dated log file names", 0},
    {OPT_RECONNECT_AFTER_DROP, 1, nullptr, "reconnect after a dropped link", 0},
    {OPT_DCC_SEND_MINIMISED_DEFAULT, 0, nullptr, "open send windows minimised (default of /dcc send -m)", 0},
    {OPT_DELAY_AUTO_OP, 1, nullptr, "delay auto-op and auto-voice", 0},
    {OPT_TOOLBAR_SHOWN, 1, nullptr, "toolbar shown", 0},
    {OPT_UNUSED_N3_8, 0, nullptr, "not used: read and discarded, written as 0", OPTF_UNUSED},
    {OPT_DCC_FAST_SEND, 1, nullptr, "fast DCC send (set by /fsend)", 0},
    {OPT_AUTOJOIN_ON_INVITE, 0, nullptr, "auto-join on invite: set by /ajinvite, read by the INVITE handler", 0},
    {OPT_LOCAL_HOST_LOOKUP_2, 1, correct_local_lookup, "read by the local-host lookup; forced to 1 when n1[11] is non-zero", 0},
    {OPT_URL_CATCHER_PRINT, 0, nullptr, "URL catcher switch", 0},
    {OPT_URL_CATCHER_ON, 0, nullptr, "URL catcher switch (set by /url)", 0},
    {OPT_URL_OPEN_SWITCH_1, 1, nullptr, "URL opening switch (/url)", 0},
    {OPT_URL_OPEN_SWITCH_2, 1, nullptr, "URL opening switch (/url)", 0},
    {OPT_URL_LIST_SWITCH, 1, nullptr, "URL list switch", 0},
    {OPT_SHUTDOWN_SWITCH, 1, nullptr, "read at shutdown", 0},
    {OPT_CTCP_SOUND_ACCEPT, 1, nullptr, "CTCP SOUND requests accepted (set by /sound)", 0},
    {OPT_CTCP_SOUND_SWITCH_1, 1, nullptr, "read by CTCP SOUND handling", 0},
    {OPT_CTCP_SOUND_SWITCH_2, 0, nullptr, "read by CTCP SOUND handling", 0},
    {OPT_UNUSED_N3_21, 0, nullptr, "not used: read and discarded, written as 0", OPTF_UNUSED},
    {OPT_KEEP_CHANNEL_WINDOWS, 0, nullptr, "keep channel windows open after a kick, a failed join or a new connect", 0},
    {OPT_NOTIFY_PRESENCE_SWITCH_2, 0, nullptr, "read by the address book and notify presence display", 0},
    {OPT_DCC_TRANSFER_SOUND, 1, nullptr, "DCC transfer event sound: 1 event beep series (`sound_event_beep`), 2 the event sound", 0},
    {OPT_INVITE_SWITCH, 0, nullptr, "read by the INVITE handler", 0},
    {OPT_DCC_GET_TARGET_SWITCH, 0, nullptr, "read when choosing the target of a DCC get", 0},
    {OPT_OPTIONS_PAGE, 0, nullptr, "the options dialog's current category entry", 0},
    {OPT_FINGER_SERVER_ON, 0, nullptr, "finger server on", 0},
    {OPT_LOG_DATE_PERIOD, 0, nullptr, "log date period: 0 a file per day, 1 per week, 2 per month", 0},
    {OPT_DCC_IGNORE_TIMED, 1, nullptr, "timed re-enable of DCC file types (/dcc ignore)", 0},
    {OPT_DCC_IGNORE_MINUTES, 3, out_of<1, 360, 3>, "DCC ignore time in minutes", 0},
    {OPT_DCC_IGNORE_COUNTDOWN, 0, correct_dcc_countdown, "DCC ignore countdown in seconds, at most n3[31] x 60", 0},
    {OPT_DCC_OFFER_SWITCH, 0, nullptr, "read by incoming DCC offers", 0},
    {OPT_SHOW_NAMES_ON_JOIN, 0, nullptr, "show the NAMES reply on join", 0},
    {OPT_LOG_COLOUR_CODE, 1, nullptr, "colour code before logged lines not in normal text", 0},
    {OPT_DCC_PASSIVE, 0, nullptr, "passive DCC offers (set by /dcc passive)", 0},
    // n4
    {OPT_CTRL_K_POPUP, 1, nullptr, "colour-number popup on Ctrl+K", 0},
    {OPT_QUERY_BEEP_DEFAULT, 1, nullptr, "beep on message in queries and the message window, global default", 0},
    {OPT_DCC_SEND_OFFER_SWITCH, 1, nullptr, "read by DCC send offers", 0},
    {OPT_DCC_IGNORE_MODE, 0, nullptr, "DCC file-type filter mode remembered while it is off (/dcc ignore)", 0},
    {OPT_PRIVATE_ACTION_SWITCH, 0, nullptr, "read by the private-message and ACTION handlers", 0},
    {OPT_CHANLIST_MIN_USERS, 3, nullptr, "channels list minimum users filter (/list)", 0},
    {OPT_CHANLIST_MAX_USERS, 9999, correct_chanlist_max, "channels list maximum users filter (9999 = no limit)", 0},
    {OPT_CHANLIST_FILTER_1, 0, nullptr, "channels list match text also searched in topics", 0},
    {OPT_CHANLIST_FILTER_2, 0, nullptr, "channels list hide text in force", 0},
    {OPT_AFTER_LOGON_SWITCH, 1, nullptr, "read after logon", 0},
    {OPT_CHANLIST_FILTER_3, 1, nullptr, "channels list skips channels with odd names", 0},
    {OPT_TIMESTAMP_DEFAULT, 0, nullptr, "time stamps on, global default (/timestamp)", 0},
    {OPT_DCC_FIRST_PORT, 1024, correct_first_port, "first local port of the DCC port range (16 bits)", 0},
    {OPT_SERVER_TO_TOP, 1, nullptr, "move the server connected to to the top of the servers list", 0},
    {OPT_RETRY_ON, 1, nullptr, "read by connecting, the connection tick and the retry scheduler", 0},
    {OPT_RETRY_MAX, 99, nullptr, "maximum number of connect retries", 0},
    {OPT_CONNECT_TIMEOUT, 60, below_becomes<10, 60>, "connect time-out in seconds; on expiry the connection tick prints string 4101", 0},
    {OPT_NOTIFY_WINDOW_SWITCH_2, 0, nullptr, "read by the address book and the notify window", 0},
    {OPT_CTCP_SWITCH, 0, nullptr, "read by CTCP request and reply handling", 0},
    {OPT_AUTOJOIN_FOLDER_SWITCH, 1, nullptr, "read by autojoin and the channels folder", 0},
    {OPT_SWITCHBAR_SIDE, 1, out_of<0, 3, 1>, "switchbar position: 0 bottom, 1 top, 2 left, 3 right", 0},
    {OPT_MARK_INACTIVE, 1, nullptr, "mark inactive windows for attention", 0},
    {OPT_DCC_WINDOW_BUTTONS, 1, nullptr, "DCC transfer windows get switchbar and treebar buttons; also hides the arrange-icons item and button when a bar is shown", 0},
    {OPT_UWHO_SWITCH, 0, nullptr, "read by the address book and /uwho", 0},
    {OPT_UNUSED_N4_24, 0, nullptr, "not used: read and discarded, written as 0", OPTF_UNUSED},
    {OPT_DCC_LAST_PORT, 5000, correct_last_port, "last local port of the DCC port range (16 bits)", 0},
    {OPT_QUERY_TO_MESSAGE_WINDOW, 1, nullptr, "copy query lines into the message window", 0},
    {OPT_ATTENTION_COLOUR_MESSAGE, 5, out_of<0, 16, 5>, "attention colour, level 1 (message): palette index + 1, 0 none", 0},
    {OPT_NICKLIST_WIDTH, 0, at_least<0>, "nick list width default", 0},
    {OPT_LOGVIEW_SORT, 0, nullptr, "log viewer sort order 0-7", 0},
    {OPT_ATTENTION_COLOUR_EVENT, 3, out_of<0, 16, 3>, "attention colour, level 3 (other event)", 0},
    {OPT_NUMERIC_SWITCH_3, 0, nullptr, "read by the numeric handler", 0},
    {OPT_IRC_LINKS_REGISTER, 1, nullptr, "irc: link handling and its registration at start-up", 0},
    {OPT_IRC_LINKS_HANDLE, 1, nullptr, "irc: link handling", 0},
    {OPT_TRANSPARENCY, 0, nullptr, "window transparency percentage 0-75", 0},
    {OPT_LOGVIEW_NAMES_ONLY, 0, nullptr, "log viewer: search file names only", 0},
    {OPT_JOIN_FOLDER_ON_CONNECT, 1, nullptr, "join the channels-folder entries marked join-on-connect (the automatic join after logon)", 0},
    // n5
    {OPT_STATUS_IN_FRAME, 1, nullptr, "open status windows in the frame (1) rather than on the desktop", 0},
    {OPT_CHANNEL_IN_FRAME, 1, nullptr, "open channel windows in the frame", 0},
    {OPT_QUERY_IN_FRAME, 1, nullptr, "open query windows and the message window in the frame", 0},
    {OPT_DCC_IN_FRAME, 1, nullptr, "open DCC transfer windows in the frame", 0},
    {OPT_FINGER_IN_FRAME, 1, nullptr, "open finger windows in the frame", 0},
    {OPT_NOTIFY_IN_FRAME, 1, nullptr, "open the notify list in the frame", 0},
    {OPT_URLS_IN_FRAME, 1, nullptr, "open the URL list in the frame", 0},
    {OPT_CHANLIST_IN_FRAME, 1, nullptr, "open the channels list in the frame", 0},
    {OPT_LINKS_IN_FRAME, 1, nullptr, "open the links list in the frame", 0},
    {OPT_FSERVE_IN_FRAME, 1, nullptr, "open file-server windows in the frame", 0},
    {OPT_OLD_DEFAULT_PORT, 0, correct_old_default_port, "not used: written as 0; a positive value read becomes the default server port text (old form of that setting)", OPTF_UNUSED},
    {OPT_PDCC_SIZE, 0, correct_pdcc_size, "read by /pdcc; any positive value becomes 500000", 0},
    {OPT_NOTICE_SWITCH, 0, nullptr, "read by the NOTICE handler", 0},
    {OPT_FAST_TEXT, 0, correct_switch, "the print road's `fast_text` switch (; /loadbuf also sets it while loading): read, but always written as 0", OPTF_WRITE_ZERO},
    {OPT_BEEP_ON, 1, nullptr, "beep on/off", 0},
    {OPT_LOG_CLOSE_AFTER_WRITE, 0, nullptr, "close log files after every write", 0},
    {OPT_DCC_CHAT_IN_FRAME, 1, nullptr, "open DCC chat windows in the frame", 0},
    {OPT_FLOOD_ON, 0, nullptr, "flood protection on/off (/flood)", 0},
    {OPT_FLOOD_VALUE_1, 300, correct_flood_1, "flood protection value (/flood)", 0},
    {OPT_FLOOD_VALUE_2, 30, at_least<10>, "flood protection value (/flood)", 0},
    {OPT_FLOOD_VALUE_3, 10, at_least<3>, "flood protection value (/flood)", 0},
    {OPT_FLOOD_VALUE_4, 0, nullptr, "flood protection value (/flood)", 0},
    {OPT_SWITCHBAR_SHOWN, 1, nullptr, "switchbar shown", 0},
    {OPT_SWITCHBAR_ROW_HEIGHT, 29, correct_row_height, "switchbar row height in pixels", 0},
    {OPT_STRIP_FLAGS, 0, nullptr, "strip setting: bits 1 bold, 2 underline, 4 reverse, 8 colour (set by /strip)", 0},
    {OPT_LOG_STRIP_CODES, 0, nullptr, "strip control codes from logged lines", 0},
    {OPT_LOAD_SWITCH, 1, nullptr, "read by /load and the LOAD and START events", 0},
    {OPT_DCC_MAX_CPS, 8192, correct_dcc_size, "total DCC rate in bytes per second, 0 no limit (set by /dcc maxcps)", 0},
    {OPT_LOG_STATUS_UNDATED, 0, nullptr, "status-window logs keep undated names", 0},
    {OPT_AUTO_VOICE_ON, 0, nullptr, "auto-voice on/off: set by /avoice, read by the JOIN handler", 0},
    {OPT_SWITCHBAR_EXTRA_ROWS, 0, out_of<0, 9, 0>, "switchbar extra rows 0-9", 0},
    {OPT_SWITCHBAR_WIDTH, 115, out_of<27, 500, 115>, "switchbar width when at the left or right", 0},
    {OPT_DCC_FLUSH_RECEIVED, 0, nullptr, "flush a file being received by DCC to disk every 512,000 bytes", 0},
    {OPT_MENUBAR_SHOWN, 1, nullptr, "menu bar shown (/menubar)", 0},
    {OPT_SCRIPT_BACKUP, 0, nullptr, "back up script files (\".bak\") before saving them", 0},
    {OPT_SCRIPT_EDITOR_SWITCH, 1, nullptr, "read by the script editor", 0},
    // n6
    {OPT_UNUSED_N6_0, 0, nullptr, "not used: read and discarded, written as 0", OPTF_UNUSED},
    {OPT_WINDOW_ORDER_ALPHA, 0, nullptr, "alphabetical window order within a kind (switchbar and treebar order)", 0},
    {OPT_OPTIONS_LIST_TOP, 0, nullptr, "the top entry of the options dialog's category list", 0},
    {OPT_OPTIONS_CONNECT_OPEN, 1, nullptr, "the options dialog's Connect group is expanded", 0},
    {OPT_OPTIONS_IRC_OPEN, 0, nullptr, "the options dialog's IRC group is expanded", 0},
    {OPT_OPTIONS_OTHER_OPEN, 0, nullptr, "the options dialog's Other group is expanded", 0},
    {OPT_OPTIONS_MOUSE_OPEN, 0, nullptr, "the options dialog's Mouse group is expanded", 0},
    {OPT_OPTIONS_SOUNDS_OPEN, 0, nullptr, "the options dialog's Sounds group is expanded", 0},
    {OPT_OPTIONS_DCC_OPEN, 0, nullptr, "the options dialog's DCC group is expanded", 0},
    {OPT_OPTIONS_DISPLAY_OPEN, 0, nullptr, "the options dialog's Display group is expanded", 0},
    {OPT_UNUSED_N6_10, 0, nullptr, "not used: read and discarded, written as 0", OPTF_UNUSED},
    {OPT_TRAY_ALWAYS, 1, nullptr, "always show the tray icon", 0},
    {OPT_START_IN_TRAY, 0, nullptr, "start in the tray", 0},
    {OPT_TRAY_ICON_INDEX, 0, at_least<0>, "custom tray icon index (/tray)", 0},
    {OPT_NOTIFY_DISPLAY_SWITCH_1, 1, nullptr, "read by the address book and notify display", 0},
    {OPT_NOTIFY_DISPLAY_SWITCH_2, 1, nullptr, "read by the address book and notify display", 0},
    {OPT_FRAME_POSITION_FIXED, 0, nullptr, "keep the frame position fixed (not saved at shutdown)", 0},
    {OPT_TRAY_LIGHTS, 1, nullptr, "tray status lights and animation", 0},
    {OPT_ANSI_TO_CODES, 1, nullptr, "turn ANSI escape sequences in incoming text into control codes (`text_ansi_to_irc`)", 0},
    {OPT_HIDE_MINIMISED_DESKTOP, 0, nullptr, "hide minimised desktop windows", 0},
    {OPT_MAIN_ON_TOP, 0, nullptr, "main window on top", 0},
    {OPT_LOG_CAP_ON, 0, nullptr, "cap log size on opening", 0},
    {OPT_LOG_CAP_SIZE, 100, at_least<100>, "log size cap in units of 1,000 bytes", 0},
    {OPT_SCRIPT_EDITOR_SWITCH_2, 1, nullptr, "read by the script editor", 0},
    {OPT_HOTLINKS_ON, 1, nullptr, "hotlinks on", 0},
    {OPT_UNUSED_N6_25, 0, nullptr, "not used: read and discarded, written as 0", OPTF_UNUSED},
    {OPT_LOG_STAMP_ON, 1, nullptr, "log stamp before each logged line", 0},
    {OPT_DCC_IGNORE_OPTION, 1, nullptr, "DCC file-type filter mode: 0 off, 1 accept only, 2 ignore (/dcc ignore)", 0},
    {OPT_LISTBOX_RIGHT_SELECT, 1, nullptr, "a right click in a list box selects the row", 0},
    {OPT_EDITOR_FIND_SWITCH, 0, nullptr, "read by find in the editor", 0},
    {OPT_ATTENTION_COLOUR_HIGHLIGHT, 4, out_of<0, 16, 4>, "attention colour, level 2 (highlight)", 0},
    {OPT_LOG_NETWORK_NAMES, 1, nullptr, "network in log file names", 0},
    {OPT_IDENT_SWITCH, 0, nullptr, "read by the ident server", 0},
    {OPT_ARRANGE_Z_ORDER, 0, nullptr, "arrange by MDI z-order within connection groups", 0},
    {OPT_NICKLIST_AUTO_HIDE, 0, nullptr, "nick list auto-hide default", 0},
    {OPT_NICKLIST_SHOW_ON_TAB, 0, nullptr, "nick list show-on-Tab default", 0},
    // n7
    {OPT_EXIT_ASK_CHANNELS, 1, nullptr, "exit confirmation: channel windows of a connected connection are open", 0},
    {OPT_EXIT_ASK_QUERIES, 1, nullptr, "exit confirmation: query windows of a connected connection are open", 0},
    {OPT_EXIT_ASK_CONNECTED, 1, nullptr, "exit confirmation: some connection is connected", 0},
    {OPT_EXIT_ASK_ALWAYS, 0, nullptr, "exit confirmation: always ask", 0},
    {OPT_CHANNEL_FLASH_DEFAULT, 0, nullptr, "flash on message in channel windows, global default", 0},
    {OPT_QUERY_FLASH_DEFAULT, 1, nullptr, "flash on message in queries and the message window, global default", 0},
    {OPT_HIDE_CHANNEL_KEY, 0, nullptr, "hide the channel key in the mode text", 0},
    {OPT_EXIT_ASK_DCC_SENDS, 1, nullptr, "exit confirmation: DCC sends in progress", 0},
    {OPT_EXIT_ASK_DCC_CHATS, 1, nullptr, "exit confirmation: DCC chats connected", 0},
    {OPT_FLOOD_CTCP_SWITCH, 1, nullptr, "read by /flood and CTCP flood guarding", 0},
    {OPT_PRIVATE_ACTION_SWITCH_2, 1, nullptr, "read by the private-message and ACTION handlers", 0},
    {OPT_SWITCHBAR_BLINK, 1, nullptr, "blink switchbar buttons of unread windows", 0},
    {OPT_WATCH_SCRIPT_FOLDERS, 1, nullptr, "watch script folders for changes", 0},
    {OPT_AUTO_WHOIS_GUARD, 1, nullptr, "the CTCP request guard also limits the automatic WHOIS", 0},
    {OPT_FLOOD_QUEUE_SWITCH, 0, nullptr, "read by flood queueing", 0},
    {OPT_EXIT_ASK_SONG, 0, nullptr, "exit confirmation: a song is playing", 0},
    {OPT_IAL_ON, 1, nullptr, "internal address list on/off (/ial)", 0},
    {OPT_EDITBOX_SPLIT_PERCENT, 70, out_of<10, 90, 70>, "percent of the edit row given to the first of two edit boxes", 0},
    {OPT_DCC_TRUSTED_ONLY, 0, nullptr, "accept files automatically only from trusted senders; DCC trust switch (/dcc trust)", 0},
    {OPT_RETRY_DELAY, 3, nullptr, "delay before a retry in seconds", 0},
    {OPT_LOG_FOLDER_PER_NETWORK, 0, nullptr, "one log folder per network", 0},
    {OPT_ARRANGE_BY_CONNECTION, 1, nullptr, "group windows by connection when arranging", 0},
    {OPT_CLOSE_STATUS_ASK_CHANNELS, 1, nullptr, "status-window close confirmation: channel windows open", 0},
    {OPT_CLOSE_STATUS_ASK_QUERIES, 1, nullptr, "status-window close confirmation: query windows open", 0},
    {OPT_CLOSE_STATUS_ASK_CONNECTED, 1, nullptr, "status-window close confirmation: connected", 0},
    {OPT_CLOSE_STATUS_ASK_ALWAYS, 1, nullptr, "status-window close confirmation: always ask", 0},
    {OPT_FLOOD_CHECK_SWITCH, 0, nullptr, "read by the flood check", 0},
    {OPT_FLOOD_REPORT_SWITCH, 0, nullptr, "read by the flood queue report", 0},
    {OPT_CAPTION_NETWORK, 1, nullptr, "the network in window captions", 0},
    {OPT_CAPTION_NICK, 1, nullptr, "the own nick in window captions", 0},
    {OPT_NETWORK_IN_TITLES_1, 1, nullptr, "show network names in window titles", 0},
    {OPT_NETWORK_IN_TITLES_2, 1, nullptr, "show network names in window titles", 0},
    {OPT_FOLLOW_ACTIVE_CONNECTION, 0, nullptr, "follow the active connection", 0},
    {OPT_RAISE_ACTIVE_CONNECTION, 0, nullptr, "bring the active connection's windows to the top", 0},
    {OPT_FAVOURITES_MENU, 1, nullptr, "favourites (Channels popup) in the main menu; also blocks command 200 from the keyboard hook", 0},
    {OPT_ARRANGE_BY_ORDER_LIST, 0, nullptr, "arrange windows by the window-order list", 0},
    {OPT_LAG_CHECK_ON, 1, nullptr, "lag check on/off", 0},
    // n8
    {OPT_TOOLBAR_SIDE, 1, out_of<0, 3, 1>, "toolbar position: 0 bottom, 1 top, 2 left, 3 right", 0},
    {OPT_TREEBAR_SIDE, 2, out_of<0, 3, 2>, "treebar position (default 2 left)", 0},
    {OPT_TREEBAR_SHOWN, 1, nullptr, "treebar shown", 0},
    {OPT_TREEBAR_WIDTH, 168, out_of<24, 500, 168>, "treebar width when at the left or right", 0},
    {OPT_TREEBAR_FOLDER_COUNTS, 1, nullptr, "treebar: show counts in folder captions", 0},
    {OPT_DESKTOP_SWITCHBAR_BUTTONS, 1, nullptr, "desktop windows get switchbar buttons", 0},
    {OPT_TREEBAR_GROUP_FOLDERS, 1, nullptr, "treebar: group windows in folders", 0},
    {OPT_TREEBAR_DCC_FOLDERS, 2, out_of<0, 2, 2>, "treebar: DCC folders 0 separate, 1 together, 2 by similarity", 0},
    {OPT_SYSTEM_MENU_SWITCH, 0, nullptr, "read by the child system menu and window mode", 0},
    {OPT_NICK_SWITCH, 0, nullptr, "read by /nick, connecting and the numeric handler", 0},
    {OPT_SWITCHBAR_AUTO_ROWS, 1, nullptr, "switchbar: adjust the number of rows automatically", 0},
    {OPT_TOOLBAR_MULTI_ROW, 1, nullptr, "toolbar: several rows allowed", 0},
    {OPT_BARS_LOCKED, 0, nullptr, "bars locked: no grip, slim treebar margins", 0},
    {OPT_TRAY_SINGLE_CLICK, 0, nullptr, "a single click on the tray icon restores", 0},
    {OPT_DCC_CHAT_FLASH_DEFAULT, 1, nullptr, "flash on message in DCC chats, global default", 0},
    {OPT_DCC_CHAT_BEEP_DEFAULT, 1, nullptr, "beep on message in DCC chats, global default", 0},
    {OPT_DCC_CHAT_REQUEST_SOUND, 1, nullptr, "DCC chat request sound: 1 event beep series (`sound_event_beep`), 2 the event sound", 0},
    {OPT_JOIN_SOUND, 0, nullptr, "join sound: 1 event beep series (`sound_event_beep`), 2 the event sound", 0},
    {OPT_PART_SOUND, 0, nullptr, "part sound: 1 event beep series (`sound_event_beep`), 2 the event sound", 0},
    {OPT_KICK_SOUND, 0, nullptr, "kick sound: 1 event beep series (`sound_event_beep`), 2 the event sound", 0},
    {OPT_DCC_EVENT_SOUND, 0, nullptr, "DCC transfer event sound: 1 event beep series (`sound_event_beep`), 2 the event sound", 0},
    {OPT_CONNECT_SOUND, 0, nullptr, "connect sound: 1 event beep series (`sound_event_beep`), 2 the event sound", 0},
    {OPT_TREEBAR_HEIGHT, 168, out_of<30, 500, 168>, "treebar height when at the top or bottom", 0},
    {OPT_TREEBAR_NOTIFY_NICKS, 1, out_of<0, 2, 1>, "treebar: notify nicks shown 0 none, 1 online, 2 all", 0},
    {OPT_TREEBAR_RIGHT_CLICK, 0, out_of<0, 1, 0>, "treebar: right click on a window item shows 0 the system menu, 1 the window's popup; Shift swaps the two", 0},
    {OPT_REMOTE_SWITCH, 1, nullptr, "read by the remote-script code", 0},
};
// clang-format on

const int g_option_position_count = (int)(sizeof g_option_positions / sizeof g_option_positions[0]);

// Puts the table's defaults in force without touching the settings file. Corrections are not run,
// so the result can differ from loading an empty file: the DCC ignore countdown is 0 here but 180
// after such a load, and a multi-monitor value of 2 stays 2 whatever the number of monitors.
void options_reset_defaults()
{
    // Clearing first gives 0 to unused positions and to slots that have no row, which the loop
    // below doesn't write.
    std::memset(g_options, 0, sizeof g_options);
    for (int i = 0; i < g_option_position_count; i++) {
        const OptionPosition &row = g_option_positions[i];
        // Unused positions keep the 0 from the clearing, whatever default their row states, just
        // as loading stores 0 for them.
        if (!(row.flags & OPTF_UNUSED))
            g_options[row.key.vector][row.key.position] = row.default_value;
    }
}

// Finds the table row of a position, or null when the key is out of range or has no row. The row
// belongs to the static table, so callers may keep the pointer but must not free it.
const OptionPosition *options_find(OptionKey k)
{
    // The limits are those of the array, not the length of the vector. A place between the two
    // passes here and gets null because it has no row.
    if (k.vector < 0 || k.vector >= OPT_VECTOR_COUNT || k.position < 0 || k.position >= OPT_VECTOR_MAX)
        return nullptr;
    // An index over the table, so that a lookup needs no search. Static storage starts as null
    // pointers, which is what marks a position without a row.
    static const OptionPosition *rows[OPT_VECTOR_COUNT][OPT_VECTOR_MAX];
    static bool ready = false;
    if (!ready) {
        // Built once, at the first valid lookup. Each key in the table must lie inside both
        // dimensions, as it is used as an index here, and no two rows may share a key, or the
        // later one would hide the earlier.
        for (int i = 0; i < g_option_position_count; i++)
            rows[g_option_positions[i].key.vector][g_option_positions[i].key.position] = &g_option_positions[i];
        // Set after the loop, so that later calls skip the building and read the finished index.
        ready = true;
    }
    return rows[k.vector][k.position];
}

// Returns what loading would make of a value, without storing it. It isn't a pure question for
// every position, though: the corrections for the online seconds, the last DCC port and the old
// default port can change other settings. Values that one correction compares with, such as the
// ignore minutes, are those in force at the moment of the call.
int options_corrected(OptionKey k, int value)
{
    const OptionPosition *row = options_find(k);
    // A position without a row or without a correction gives the value back unchanged.
    return row && row->correct ? row->correct(value) : value;
}

// ---------------------------------------------------------------------------------------
// Reading and writing the vectors

static char *parse_cursor = nullptr;

// Only the pointer is kept, and the fields are cut inside the text itself. The buffer must
// therefore be writable and stay alive until the last options_next_int; null ends the parsing.
void options_parse_begin(char *text) { parse_cursor = text; }

// Takes the next field off the text and moves the cursor past its comma. With a default of 9
// throughout, "5,,abc, 7" gives 5, then 9 for the empty field, 0 for the one without digits, 7,
// and 9 for each call after that.
int options_next_int(int def)
{
    // Once the text is used up, each further call gives its default. That is how a line with fewer
    // fields than its vector fills the remaining positions.
    if (!parse_cursor || !*parse_cursor)
        return def;
    char *field = parse_cursor;
    // The field ends at the next comma, or at the end of the text for the last one.
    char *comma = std::strchr(field, ',');
    if (comma) {
        *comma = 0;
        // The rest begins after the comma that was just overwritten, so the cursor has to be moved
        // on before the field is read.
        char *rest = comma + 1;
        // Blanks after the comma are dropped already here, so that a text ending in a comma and
        // blanks counts as used up.
        while (*rest == ' ')
            rest++;
        // A second comma right after the first is not the end: the cursor stays on it, and the
        // next call sees an empty field.
        parse_cursor = *rest ? rest : nullptr;
    } else {
        // No comma is left, so this was the last field and the next call returns its default.
        parse_cursor = nullptr;
    }
    // Still needed after the skipping above, for blanks before the first field of the text and for
    // tabs.
    while (*field == ' ' || *field == '\t')
        field++;
    // An empty or blank field means the default, whereas a field with text but no digits goes on
    // and gives 0.
    if (!*field)
        return def;
    // Decimal with an optional sign, up to the first other character; no digits give 0.
    long long v = 0;
    bool neg = false;
    // Compares the sign and steps over it in one go; a '+' is stepped over too and leaves neg
    // false. A second sign ends the number, so "--5" gives 0.
    if (*field == '-' || *field == '+')
        neg = *field++ == '-';
    while (*field >= '0' && *field <= '9') {
        // Stops adding digits once the value has reached 10^10, so a long long can't overflow
        // however long the run is. Such a value is already beyond an int and ends at a limit
        // below: 99999999999999 stops at 99999999999 and becomes 2147483647.
        if (v < 10000000000LL)
            v = v * 10 + (*field - '0');
        // Moves on even when the digit was not added, or the loop would not end.
        field++;
    }
    // The sign goes in before the limits are applied, so -2147483648 can be reached exactly.
    if (neg)
        v = -v;
    // Out-of-range values stop at the nearest int instead of wrapping in the cast: 3000000000
    // becomes 2147483647, not a negative number.
    if (v > 2147483647LL)
        v = 2147483647LL;
    if (v < -2147483647LL - 1)
        v = -2147483647LL - 1;
    return (int)v;
}

// Fills g_options from the main settings file. Vectors and positions are taken in ascending order,
// and the corrections depend on it: the one for the last DCC port expects the first port in place,
// and the one for n3[11] expects n1[11]. Reading the vectors in another order would make them
// compare with values from before the load.
void options_load_vectors()
{
    // Holds one line at a time. Parsing writes terminators into it, so each vector has to be read
    // afresh.
    char text[BUF_LINE];
    char key[8];
    for (int v = 0; v < OPT_VECTOR_COUNT; v++) {
        std::snprintf(key, sizeof key, "n%d", v);
        ini_read("options", key, "", text, sizeof text, settings_main_file);
        // If the text is empty, the inner loop still runs its full length and gives each position
        // its default, then its correction.
        options_parse_begin(text);
        // A field is taken for each position, even one that is unused or has no row; leaving one
        // out would shift the fields after it. Fields beyond the vector's length are ignored.
        for (int p = 0; p < g_option_vector_lengths[v]; p++) {
            const OptionPosition *row = options_find(OptionKey{v, p});
            // A position without a row falls back to 0, and the value read for it is stored as it
            // is.
            int value = options_next_int(row ? row->default_value : 0);
            // The correction runs on defaults as well as on read values. With two monitors, a
            // missing multi-monitor field gives the default 2 and is stored as 1.
            if (row && row->correct)
                value = row->correct(value);
            // Comes after the correction, so the old default port is handed over before its value
            // is dropped. The store is made before the next field is read, because a later
            // correction may look at this position or change it.
            g_options[v][p] = row && (row->flags & OPTF_UNUSED) ? 0 : value;
        }
    }
    // The cursor may still point into the local buffer, for example when a line had extra fields.
    // Clearing it leaves no pointer to the buffer after the return, and a stray options_next_int
    // gives its default.
    options_parse_begin(nullptr);
}

// Builds the text of one vector, the counterpart of the loading loop: decimal values separated by
// commas, without blanks. With default settings, vector 8 begins "1,2,1,168". It changes no
// setting.
void options_format_vector(int vector, char *out, int size)
{
    // Cleared before the range test, so a vector number outside the range leaves an empty text,
    // and so that the appending below starts from nothing.
    buf_clear(out, size);
    if (vector < 0 || vector >= OPT_VECTOR_COUNT)
        return;
    // Enough for a comma, a sign, ten digits and the terminator, 13 bytes in all.
    char num[16];
    // Each position is written, also when it holds its default or isn't used, so that the fields
    // keep their places for the next load.
    for (int p = 0; p < g_option_vector_lengths[vector]; p++) {
        const OptionPosition *row = options_find(OptionKey{vector, p});
        // Two kinds of position are written as 0: the unused ones, and those that hold for the
        // current run only. For the second kind g_options keeps its value, so saving doesn't
        // switch the setting off while the program runs.
        int value = row && (row->flags & (OPTF_UNUSED | OPTF_WRITE_ZERO)) ? 0 : g_options[vector][p];
        // The comma goes before each value but the first, so the line doesn't end in one.
        std::snprintf(num, sizeof num, p ? ",%d" : "%d", value);
        buf_append(out, size, num);
    }
}

// Writes all the vectors, changed or not, from the values in force, and gives back the result of
// the final flush. The results of the single writes aren't looked at.
int settings_save_options()
{
    // The longest vector has 37 positions. At 11 characters for the longest value, with 36 commas
    // and the terminator, it needs at most 444 bytes.
    char text[BUF_LINE];
    char key[8];
    for (int v = 0; v < OPT_VECTOR_COUNT; v++) {
        // The key has to match the one options_load_vectors reads, n0 to n8.
        std::snprintf(key, sizeof key, "n%d", v);
        options_format_vector(v, text, sizeof text);
        ini_write("options", key, text, settings_main_file);
    }
    // One flush after the loop covers all nine lines, so it must stay behind the last ini_write.
    return ini_flush(settings_main_file);
}

namespace {
// The settings hold their defaults from start-up on, before any file is read.
struct OptionsAtStart {
    // Runs before main. The object stands below the table and its count, and objects in one source
    // file are initialised in order, so both are ready. Constructors of static objects in other
    // source files have no fixed order against this one and may still find zeros in g_options.
    OptionsAtStart() { options_reset_defaults(); }
} options_at_start;
}  // namespace
