// /dcc, /creq, /sreq, /fsend, /fserve, /pdcc, /firewall, /finger, /dns, /identd and
// /localinfo: DCC sessions started from scripts, and the DCC, proxy, ident and lookup
// settings.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/match.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sort.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "events/event.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "irc/services.h"
#include "net/dns.h"
#include "net/netseam.h"
#include "net/netsettings.h"
#include "net/services.h"
#include "script/commands.h"
#include "script/netcmds.h"
#include "script/records.h"
#include "script/services.h"
#include "app/services.h"
#include "win/msgids.h"
#include "win/window.h"

// Runs the script commands that start DCC sessions and change the DCC, proxy, ident and lookup
// settings. Each command walks the null-ended word array of its CommandContext, word 0 being the
// command itself, and cmd_dcc picks a sub-command from a table and tells it where its parameters
// begin. Session commands fill a request struct and pass it to the DCC layer, while most setting
// commands write shared options, save them and then print the resulting state, so they also answer
// a plain query. Connections are looked up again after anything that may have let them go, such as
// a modal warning or an earlier send.
NetCommandOps net_command_ops = net_command_system_ops();

namespace {

// The first of three consecutive ids: netcmd_request_mode adds the stored mode (0 to 2) to it, so
// 724 and 725 must stay the texts for "auto" and "ignore".
constexpr int STR_CREQ_ASK = 723;
constexpr int STR_PACKET_SIZE = 729;
constexpr int STR_SENDS_BUSY = 730;
constexpr int STR_SENDS_BUSY_NOTICE = 731;
constexpr int STR_DNS_NONE = 740;
constexpr int STR_DNS_PENDING = 741;
constexpr int STR_DCC_SERVER_ON = 744;
constexpr int STR_DCC_SERVER_OFF = 745;
constexpr int STR_FIREWALL_ON = 757;
constexpr int STR_FIREWALL_OFF = 758;
constexpr int STR_FIREWALL_NO_HOST = 759;
constexpr int STR_MAX_CPS = 760;
constexpr int STR_SERVICE_SEND = 761;
constexpr int STR_SERVICE_CHAT = 762;
constexpr int STR_SERVICE_FSERVE = 763;
constexpr int STR_IGNORE_ON = 764;
constexpr int STR_IGNORE_OFF = 765;
constexpr int STR_TRUST_ON = 774;
constexpr int STR_TRUST_OFF = 775;
constexpr int STR_PASSIVE_ON = 782;
constexpr int STR_PASSIVE_OFF = 783;
constexpr int STR_FSEND_ON = 808;
constexpr int STR_FSEND_OFF = 809;
constexpr int STR_FSERVE_RUNNING = 810;
constexpr int STR_FSERVE_TOO_MANY = 811;
constexpr int STR_FSERVE_BAD_FOLDER = 812;
constexpr int STR_FSERVE_CANCELLED = 813;
constexpr int STR_IDENT_ON = 818;
constexpr int STR_IDENT_OFF = 819;
constexpr int STR_FSERVE_BUSY_NOTICE = 858;
constexpr int STR_PDCC_ON = 903;
constexpr int STR_PDCC_OFF = 904;
// Also a base id, used by /sreq in the same way, so 944 and 945 belong to its other two modes.
constexpr int STR_SREQ_ASK = 943;

constexpr int NETCMD_PLACEMENT_OVERRIDE = 5;
// The one non-zero size /pdcc stores. A number typed by the user merely switches the feature on,
// so "/pdcc 2000" stores 500000 as well.
constexpr int NETCMD_SEND_AHEAD = 500000;

// The colour helpers look the value up at each call instead of keeping it, so a line is printed in
// the colour set at that moment.
uint32_t netcmd_colour_info() { return colour_ref(COLOUR_INFO); }
uint32_t netcmd_colour_info2() { return colour_ref(COLOUR_INFO2); }
uint32_t netcmd_colour_ctcp() { return colour_ref(COLOUR_CTCP); }

// A message followed by literal pieces, printed as one line.
void netcmd_print_parts(CommandContext *cmd, const char *text, uint32_t colour)
{
    if (cmd->show)
        script_print(cmd->window, text, colour);
}

// The result goes straight back as the command's own result. Callers here pass 0 when a needed
// word is missing, 3 for a word or path that cannot be used and 12 when there is no connection.
int netcmd_error(const char *command, int code, const char *second = nullptr)
{
    return script_report_command_error(nullptr, command, second, code);
}

// "on" 1, "off" 0, anything else (or nothing) -1.
int netcmd_on_off(const char *word)
{
    // Null is accepted so that callers can pass a word that may be absent; they take -1 as "leave
    // the setting alone and just report it".
    if (!word)
        return -1;
    if (text_equal_nocase(word, "on"))
        return 1;
    if (text_equal_nocase(word, "off"))
        return 0;
    return -1;
}

// The digits that follow p (none: -1); p is left after them.
long netcmd_digits(const char *&p)
{
    // The cast matters: isdigit is undefined for negative values, which a plain char above 127 may
    // have.
    if (!std::isdigit((unsigned char)*p))
        return -1;
    long n = 0;
    while (std::isdigit((unsigned char)*p)) {
        // Growth stops once nine digits are held, so the result is at most 999999999 and cannot
        // overflow a 32-bit long. Further digits are still skipped, which leaves p at the first
        // non-digit.
        if (n < 100000000)
            n = n * 10 + (*p - '0');
        p++;
    }
    return n;
}

// The file name and extension of a path.
const char *netcmd_base_name(const char *path)
{
    // Only a backslash separates, so "C:\in\a.txt" gives "a.txt" and a name without one comes back
    // whole. The result points into the caller's buffer and lives no longer than that.
    const char *slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

// Dialogs the DCC layer opens for a script take the override placement meanwhile.
struct NetcmdPlacement {
    int saved = dlg_placement_mode;
    NetcmdPlacement() { dlg_placement_mode = NETCMD_PLACEMENT_OVERRIDE; }
    ~NetcmdPlacement() { dlg_placement_mode = 0; }
};

// ---- /dcc sub-commands ----------------------------------------------------------------

int dcc_sub_chat(CommandContext *cmd, int first, int kind)
{
    // Value-initialised, so a nick that was not given stays an empty string when the request is
    // passed on.
    DccChatRequest request{};
    request.window = cmd->window;
    // "nick address" asks the peer's DCC server at that address.
    if (cmd->words[first]) {
        buf_copy(request.nick, cmd->words[first]);
        if (cmd->words[first + 1]) {
            buf_append(request.nick, " ");
            buf_append(request.nick, cmd->words[first + 1]);
        }
    }
    // The kind comes from the sub-command table: 0 for chat and 2 for fserve. cmd_fserve fills the
    // same request with kind 1.
    request.kind = kind;
    request.close_window = cmd->send_class != 0;
    request.passive = option_get(OPT_DCC_PASSIVE);
    request.conn = cmd->conn;
    // It has to be a named object: it then lasts until the return and covers dcc_chat_start,
    // whereas an unnamed temporary would end at its own semicolon.
    NetcmdPlacement placement;
    dcc_chat_start(&request);
    return 1;
}

// Redirects an incoming file to another folder by rewriting the event that is being handled,
// keeping the file's own name. It is of use only while such an event runs; without one, or with a
// folder it cannot use, it returns 1 and changes nothing.
int dcc_sub_get(CommandContext *cmd, int first)
{
    char joined[BUF_LINE] = "";
    // The words are joined again so that a folder with spaces works without quotes; quotes that
    // were typed are then removed.
    script_join_words(first, joined, cmd->words);
    text_unquote(joined);
    char folder[BUF_PATH];
    if (!joined[0] || !path_full(joined, folder))
        return 1;
    size_t length = std::strlen(folder);
    // The folder must end in a backslash because the file name is appended directly below. The
    // length is checked first so that the added character still fits BUF_PATH_CAP.
    if (!length || folder[length - 1] != '\\') {
        if (length + 1 >= (size_t)BUF_PATH_CAP)
            return 1;
        buf_append(folder, "\\");
    }
    // Only a rooted folder (a drive, a share, or the native build's root) names a place.
    const int drive = std::isalpha((unsigned char)folder[0]) && folder[1] == ':' && folder[2] == '\\';
    // "C:\in\" passes as a drive and "\\host\share\" by its leading backslash, while "in\" is
    // refused without a message.
    if (!drive && folder[0] != '\\')
        return 1;
    EventContext *event = cmd->event;
    if (!event)
        return 1;
    ServerLine *line = event->line;
    // The line's file must still be the one the event's params name; otherwise the params stand
    // for something else and are not touched.
    if (line && line->dcc_file && text_equal_nocase(line->dcc_file, event->params)) {
        char path[BUF_LINE];
        std::snprintf(path, sizeof path, "%s%s", folder, netcmd_base_name(line->dcc_file));
        if (std::strlen(path) <= (size_t)BUF_PATH_CAP) {
            // The copy is made before the old string is freed, so a failed allocation leaves both
            // the line and the params as they were. The line owns dcc_file, which is released with
            // free.
            if (char *copy = strdup(path)) {
                free(line->dcc_file);
                line->dcc_file = copy;
                buf_copy(event->params, path);
            }
        }
    }
    DccGet *get = (DccGet *)event->dcc_get;
    // The event holds an untyped pointer, so it is checked before any field is read.
    if (dcc_get_is_valid(get)) {
        char old[BUF_LINE], path[BUF_LINE];
        std::snprintf(old, sizeof old, "%s%s", get->folder, get->file);
        std::snprintf(path, sizeof path, "%s%s", folder, get->file);
        // The get is redirected only if its present folder and file together are what the params
        // name. Folder and params change together, so later readers of either see the same path.
        if (text_equal_nocase(old, event->params) && std::strlen(path) <= (size_t)BUF_PATH_CAP) {
            get->folder_chosen = 1;
            buf_copy(get->folder, folder);
            buf_copy(event->params, path);
        }
    }
    return 1;
}

// Only sets marks on the offered line and on the get; no session is closed here. The unnamed
// second parameter is there to fit the signature of the sub-command table.
int dcc_sub_reject(CommandContext *cmd, int)
{
    EventContext *event = cmd->event;
    if (!event)
        return 1;
    if (event->line)
        event->line->dcc_reject = 1;
    DccGet *get = (DccGet *)event->dcc_get;
    if (dcc_get_is_valid(get))
        get->reject = 1;
    return 1;
}

// Takes an optional -uN switch and then a mode word, saves the options and prints the state. A
// word it does not know changes no mode but still leads to the report.
int dcc_sub_ignore(CommandContext *cmd, int first)
{
    char **w = cmd->words;
    int i = first;
    if (w[i] && w[i][0] == '-') {
        if (const char *u = std::strchr(w[i], 'u')) {
            const char *p = u + 1;
            long minutes = netcmd_digits(p);
            // Zero switches the timer off, while -u without digits gives -1 and leaves the timer
            // settings as they are.
            if (minutes == 0) {
                option_set(OPT_DCC_IGNORE_TIMED, 0);
            } else if (minutes > 0) {
                if (minutes > 360)
                    minutes = 3;
                option_set(OPT_DCC_IGNORE_TIMED, 1);
                option_set(OPT_DCC_IGNORE_MINUTES, (int)minutes);
                // The countdown is kept in seconds: -u10 stores 10 minutes and a countdown of 600.
                option_set(OPT_DCC_IGNORE_COUNTDOWN, (int)minutes * 60);
            }
        }
        i++;
    }
    if (const char *word = w[i]) {
        if (text_equal_nocase(word, "on")) {
            // "on" acts only when ignoring is off, so it does not replace an active mode. It
            // brings back the remembered mode, or mode 1 (accept) if none is stored.
            if (option_get(OPT_DCC_IGNORE_OPTION) == 0) {
                int remembered = option_get(OPT_DCC_IGNORE_MODE);
                dcc_ignore_set_mode(remembered ? remembered : 1);
            }
        } else if (text_equal_nocase(word, "off")) {
            dcc_ignore_set_mode(0);
        } else if (text_equal_nocase(word, "accept") || text_equal_nocase(word, "except")) {
            dcc_ignore_set_mode(1);
        } else if (text_equal_nocase(word, "ignore") || text_equal_nocase(word, "only")) {
            dcc_ignore_set_mode(2);
        }
    }
    settings_save_options();
    // Read back after the change, so the report shows the mode in force and not the word typed.
    int mode = option_get(OPT_DCC_IGNORE_OPTION);
    if (!mode) {
        script_say(cmd, STR_IGNORE_OFF, netcmd_colour_ctcp());
        return 1;
    }
    char text[BUF_LINE];
    res_string(STR_IGNORE_ON, text);
    buf_append(text, mode == 1 ? " (accept)" : " (ignore)");
    if (option_get(OPT_DCC_IGNORE_TIMED)) {
        char minutes[32];
        std::snprintf(minutes, sizeof minutes, " (%d)", option_get(OPT_DCC_IGNORE_MINUTES));
        buf_append(text, minutes);
    }
    netcmd_print_parts(cmd, text, netcmd_colour_ctcp());
    return 1;
}

int dcc_sub_maxcps(CommandContext *cmd, int first)
{
    if (const char *word = cmd->words[first]) {
        long n = std::strtol(word, nullptr, 10);
        // Zero, a negative number or a word that is no number stores 0. 1 to 511 are raised to
        // 512, so 100 becomes 512, and larger values are capped at what an int can hold.
        option_set(OPT_DCC_MAX_CPS, n < 1 ? 0 : n < 512 ? 512 : (int)(n > 0x7fffffff ? 0x7fffffff : n));
        settings_save_options();
    }
    script_say(cmd, STR_MAX_CPS, netcmd_colour_ctcp(), option_get(OPT_DCC_MAX_CPS));
    return 1;
}

int dcc_sub_packetsize(CommandContext *cmd, int first)
{
    if (const char *word = cmd->words[first]) {
        long n = std::strtol(word, nullptr, 10);
        // Sizes above 65536 are cut to it before the cast and the rounding. The report below reads
        // the option again, so it shows the rounded size.
        option_set(OPT_DCC_PACKET_SIZE, dcc_packet_size_round(n > 65536 ? 65536 : (int)n));
        settings_save_options();
    }
    script_say(cmd, STR_PACKET_SIZE, netcmd_colour_ctcp(), option_get(OPT_DCC_PACKET_SIZE));
    return 1;
}

int dcc_sub_passive(CommandContext *cmd, int first)
{
    int on = netcmd_on_off(cmd->words[first]);
    if (on >= 0) {
        option_set(OPT_DCC_PASSIVE, on);
        settings_save_options();
    }
    script_say(cmd, option_get(OPT_DCC_PASSIVE) ? STR_PASSIVE_ON : STR_PASSIVE_OFF, netcmd_colour_ctcp());
    return 1;
}

// The name is what the program's window record holds, the title what the user sees. A handle
// without a record is skipped, and a null title leaves the caption alone.
void dcc_rename_window(HWND hwnd, const char *name, const char *title)
{
    if (Window *window = win_find_by_hwnd(hwnd)) {
        buf_copy(window->name, name);
        if (title)
            net_command_ops.set_title(hwnd, title);
    }
}

// Sends and gets of the old nick take the new one; their windows are named after it.
template <typename T>
void dcc_rename_transfers(T *head, const char *old_nick, const char *new_nick, const char *word, void (*retitle)(T *))
{
    char name[BUF_LINE];
    for (T *t = head; t; t = t->next)
        if (text_equal_nocase(t->nick, old_nick)) {
            // The nick is replaced first because retitle receives nothing but the transfer and so
            // has to find the new nick in it.
            buf_copy(t->nick, new_nick);
            // For a send of C:\a.txt to "bob" the window name becomes "Send bob a.txt". Null is
            // passed as the title below since retitle takes care of the caption.
            std::snprintf(name, sizeof name, "%s %s %s", word, new_nick, netcmd_base_name(t->file));
            dcc_rename_window(t->hwnd, name, nullptr);
            retitle(t);
        }
}

// Moves open sessions from one nick to another. All four kinds are renamed unless a switch word
// narrows them, and the nick comparison ignores case.
int dcc_sub_nick(CommandContext *cmd, int first)
{
    enum { SENDS = 1, GETS = 2, CHATS = 4, FSERVES = 8 };
    char **w = cmd->words;
    int i = first, which = SENDS | GETS | CHATS | FSERVES;
    if (w[i] && w[i][0] == '-') {
        // A switch word starts from nothing: "-sg" renames sends and gets and leaves chats alone,
        // and a word with no known letter renames no session.
        which = 0;
        for (const char *p = w[i] + 1; *p; p++)
            switch (*p) {
            case 's': which |= SENDS; break;
            case 'g': which |= GETS; break;
            case 'c': which |= CHATS; break;
            case 'f': which |= FSERVES; break;
            default: break;
            }
        i++;
    }
    if (!w[i] || !w[i + 1])
        return netcmd_error("dcc", 0);
    char old_nick[BUF_NAME], new_nick[BUF_NAME], name[BUF_LINE], title[BUF_LINE];
    buf_copy(old_nick, w[i]);
    buf_copy(new_nick, w[i + 1]);
    // Shortened before it is used, so the sessions, window names and titles all carry the same
    // form of the nick.
    buf_truncate(new_nick, BUF_NAME_CAP);
    if (which & SENDS)
        dcc_rename_transfers(dcc_sends, old_nick, new_nick, "Send", dcc_send_update_title);
    if (which & GETS)
        dcc_rename_transfers(dcc_gets, old_nick, new_nick, "Get", dcc_get_update_title);
    for (DccChatSession *c = dcc_chats; c; c = c->next) {
        // Chats and file servers share one list, so the session's fserve flag decides which switch
        // bit applies to it.
        if (!(which & (c->fserve ? FSERVES : CHATS)) || !text_equal_nocase(c->nick, old_nick))
            continue;
        const char *word = c->fserve ? "Serve" : "Chat";
        buf_copy(c->nick, new_nick);
        std::snprintf(name, sizeof name, "%s %s", word, new_nick);
        if (c->address_text[0])
            std::snprintf(title, sizeof title, "%s %s (%s)", word, new_nick, c->address_text);
        else
            std::snprintf(title, sizeof title, "%s %s", word, new_nick);
        dcc_rename_window(c->hwnd, name, title);
    }
    // Window names may have changed, so the list is sorted again. The head can change with it and
    // has to be stored before the switchbar is redrawn.
    win_list = window_list_sort(win_list);
    switchbar_redraw(nullptr);
    return 1;
}

// The switch word of /dcc send: 1 when it is one (values set), 0 when it is to be read as
// the nick.
int dcc_send_switches(const char *word, int *close_when_done, int *limited, int *minimised)
{
    // Parsing works on copies, and the caller's values are written only after the whole word has
    // proved valid. A nick such as "-cool" fails at its "o" and leaves the request untouched.
    int seen = 0, close = *close_when_done, limit = *limited, min = *minimised;
    const char *p = word + 1;
    if (!*p)
        return 0;
    while (*p) {
        const char *letters = "clmn";
        const char *at = std::strchr(letters, *p);
        if (!at)
            return 0;
        // Each letter's position gives its bit: c is 1, l is 2, m is 4 and n is 8. A repeated
        // letter means the word is not a switch word and is taken as the nick.
        int bit = 1 << (at - letters);
        if (seen & bit)
            return 0;
        seen |= bit;
        char letter = *p++;
        // Only l and m may carry a number, and netcmd_digits moves p past it. "-l0mc" therefore
        // gives limited 0, minimised 1 and close 1, since a missing number (-1) counts as on.
        long digits = (letter == 'l' || letter == 'm') ? netcmd_digits(p) : -1;
        switch (letter) {
        case 'c': close = 1; break;
        case 'l': limit = digits == 0 ? 0 : 1; break;
        case 'n': limit = 0; break;
        case 'm': min = digits == 0 ? 0 : 1; break;
        }
    }
    *close_when_done = close;
    *limited = limit;
    *minimised = min;
    return 1;
}

// Sends one file or several to a nick. Without a nick or a file the request goes to dcc_send_start
// as it stands.
int dcc_sub_send(CommandContext *cmd, int first)
{
    char **w = cmd->words;
    DccSendRequest request{};
    request.window = cmd->window;
    request.quiet = cmd->send_class;
    // A default that the l and n switches below can override, so it has to be set before they are
    // read.
    request.limited = cmd->send_class != 0;
    request.close_when_done = option_get(OPT_DCC_SEND_CLOSE_DEFAULT) ? 1 : 0;
    request.minimised = option_get(OPT_DCC_SEND_MINIMISED_DEFAULT) ? 1 : 0;
    request.passive = option_get(OPT_DCC_PASSIVE);
    request.conn = cmd->conn;
    int i = first;
    if (w[i] && w[i][0] == '-' &&
        dcc_send_switches(w[i], &request.close_when_done, &request.limited, &request.minimised))
        i++;
    const char *nick = w[i];
    // The limit applies only when send_class is set and a file was named. The peer then gets a
    // notice, which needs a connection, while the local message is printed either way.
    if (nick && w[i + 1] && cmd->send_class != 0 && dcc_send_fserve_limit_reached()) {
        script_say(cmd, STR_SENDS_BUSY, netcmd_colour_info(), nick);
        if (!conn_is_connected(cmd->conn))
            return netcmd_error("dcc", 12);
        char notice[BUF_LINE], format[BUF_LINE];
        res_string(STR_SENDS_BUSY_NOTICE, format);
        std::snprintf(notice, sizeof notice, format, nick);
        irc_send_line(notice, cmd->send_class, cmd->conn);
        return 1;
    }
    // Declared ahead of the three places that start a send, so it is in force for each of them,
    // including every file of a list.
    NetcmdPlacement placement;
    if (nick)
        buf_copy(request.nick, nick);
    if (!nick || !w[i + 1]) {
        dcc_send_start(&request);
        return 1;
    }
    int f = i + 1;
    // Without a leading quote the rest is first tried as one path, so "my file.txt" works
    // unquoted. If no such file exists, the words are read again below as a list.
    if (w[f][0] != '"') {
        char joined[BUF_LINE] = "";
        script_join_words(f, joined, w);
        if (!path_full_file(joined, request.file))
            return netcmd_error("dcc", 3);
        if (file_exists(request.file, FILE_EXISTS_FILE)) {
            dcc_send_start(&request);
            return 1;
        }
    }
    // A list of files, each plain or quoted: all are checked before any starts.
    char files[BUF_LINE * 2] = "";
    size_t used = 0;
    int count = 0;
    for (int k = f; w[k]; k++) {
        char word[BUF_PATH], full[BUF_PATH];
        // A quoted name may span several words; last is the index of its final word, and setting k
        // to it makes the loop go on with the next name.
        int last = script_get_quoted_param(w, k, word, BUF_PATH_CAP, 0);
        if (last < 0 || !path_full_file(word, full))
            return netcmd_error("dcc", 3);
        size_t n = std::strlen(full) + 1;
        if (used + n >= sizeof files)
            break;
        // The paths lie end to end, each with its terminating zero: "C:\a.txt" takes 9 bytes.
        // count tells how many there are, and the loop below steps by string length plus one.
        std::memcpy(files + used, full, n);
        used += n;
        count++;
        k = last;
    }
    const char *p = files;
    for (int n = 0; n < count; n++, p += std::strlen(p) + 1) {
        // The connection may have gone while an earlier send asked or failed.
        if (request.conn && !conn_is_valid(request.conn))
            request.conn = nullptr;
        buf_copy(request.file, p);
        dcc_send_start(&request);
    }
    return 1;
}

void dcc_server_show(CommandContext *cmd)
{
    // Checked here because the final text goes through script_print, which is not passed the
    // command's show flag.
    if (!cmd->show)
        return;
    if (!dcc_server_enabled) {
        script_say(cmd, STR_DCC_SERVER_OFF, netcmd_colour_info());
        return;
    }
    char text[BUF_LINE], piece[BUF_LINE], format[BUF_LINE];
    res_string(STR_DCC_SERVER_ON, format);
    std::snprintf(text, sizeof text, format, dcc_server_settings.port);
    const struct {
        int on, id;
    } services[] = {{dcc_server_settings.accept_files, STR_SERVICE_SEND},
                    {dcc_server_settings.accept_chats, STR_SERVICE_CHAT},
                    {dcc_server_settings.accept_fserve, STR_SERVICE_FSERVE}};
    for (const auto &s : services)
        if (s.on)
            buf_append(text, res_string(s.id, piece));
    // The service names are appended one by one, so the bracket is closed here and the
    // STR_DCC_SERVER_ON text must leave it open.
    buf_append(text, ")");
    script_print(cmd->window, text, netcmd_colour_info());
}

int dcc_sub_server(CommandContext *cmd, int first)
{
    char **w = cmd->words;
    int i = first;
    if (w[i] && (w[i][0] == '+' || w[i][0] == '-')) {
        // The sign holds until the next one: "+cs-f" accepts chats and files and refuses file
        // servers.
        int sign = 1;
        for (const char *p = w[i]; *p; p++)
            switch (*p) {
            case '+': sign = 1; break;
            case '-': sign = 0; break;
            case 'c': dcc_server_settings.accept_chats = sign; break;
            case 's': dcc_server_settings.accept_files = sign; break;
            case 'f': dcc_server_settings.accept_fserve = sign; break;
            default: break;
            }
        i++;
    }
    int changed = 0;
    int on = netcmd_on_off(w[i]);
    if (on == 1) {
        // The port is kept to 16 bits, so 70000 becomes 4464. A missing port, or one that comes to
        // 0, means the present port.
        int port = w[i + 1] ? (int)(std::strtol(w[i + 1], nullptr, 10) & 0xffff) : 0;
        if (!port)
            port = dcc_server_settings.port;
        // Repeating "on" with the same port does nothing, so a running listener is not restarted.
        if (!dcc_server_enabled || port != dcc_server_settings.port) {
            dcc_server_enabled = 1;
            dcc_server_settings.port = port;
            // The old listener is closed before the start message is posted. Flag and port are set
            // by then, ready for whoever handles the message.
            dcc_server_close(0);
            irc_seam()->post(MSG_DCC_SERVER_START, 0, 0);
            changed = 1;
        }
    } else if (on == 0 && dcc_server_enabled) {
        dcc_server_enabled = 0;
        dcc_server_close(0);
        changed = 1;
    }
    // The service letters alone change the settings too.
    if (changed || i > first)
        dcc_server_settings_save();
    dcc_server_show(cmd);
    return 1;
}

int dcc_sub_trust(CommandContext *cmd, int first)
{
    char **w = cmd->words;
    int i = first, remove = 0;
    if (w[i] && w[i][0] == '-') {
        remove = std::strchr(w[i], 'r') != nullptr;
        i++;
    }
    if (const char *word = w[i]) {
        // "on" and "off" are tested first, so these two words switch the option and cannot be
        // added to the list as entries.
        int on = netcmd_on_off(word);
        if (on >= 0) {
            option_set(OPT_DCC_TRUSTED_ONLY, on);
            settings_save_options();
        } else {
            // The search ignores case and guards both ways: an entry is removed only if present
            // and added only if absent, so repeating a command neither duplicates nor saves
            // anything.
            TextLine *found = nullptr;
            for (TextLine *e = dcc_trusted_list; e; e = e->next)
                if (text_equal_nocase(e->text, word)) {
                    found = e;
                    break;
                }
            if (remove && found) {
                // The returned head must be stored, since removing the first entry changes it.
                dcc_trusted_list = list_remove(dcc_trusted_list, found);
                dcc_trusted_save();
            } else if (!remove && !found) {
                TextLine *head = list_append(dcc_trusted_list, word, 0);
                // On failure the old list head is still in place and nothing is saved.
                if (!head)
                    return netcmd_error("dcc", 2);
                dcc_trusted_list = head;
                dcc_trusted_save();
            }
        }
    }
    script_say(cmd, option_get(OPT_DCC_TRUSTED_ONLY) ? STR_TRUST_ON : STR_TRUST_OFF, netcmd_colour_ctcp(),
                 list_count(dcc_trusted_list));
    return 1;
}

// /creq and /sreq: [+m|-m] [ask|auto|ignore].
int netcmd_request_mode(CommandContext *cmd, OptionKey mode_key, OptionKey m_key, int first_message)
{
    char **w = cmd->words;
    int i = 1;
    // Setting bit 32 folds "M" to "m", so both cases work. The switch is looked for only in the
    // first parameter, ahead of the mode word.
    if (w[i] && (w[i][0] == '+' || w[i][0] == '-') && (w[i][1] | 32) == 'm') {
        option_set(m_key, w[i][0] == '+');
        i++;
    }
    if (const char *word = w[i]) {
        // The order is part of the stored format: the index is written to the option and is added
        // to the message id, so "auto" is 1 and gives first_message + 1.
        static const char *const words[] = {"ask", "auto", "ignore"};
        for (int n = 0; n < 3; n++)
            if (text_equal_nocase(word, words[n]))
                option_set(mode_key, n);
    }
    settings_save_options();
    int mode = option_get(mode_key);
    // A stored mode outside 0 to 2 shows the first message instead of an unrelated string.
    script_say(cmd, first_message + (mode >= 0 && mode <= 2 ? mode : 0), netcmd_colour_info());
    return 1;
}

// The proxy method as the message shows it.
const char *netcmd_method_word(int method)
{
    // The numbers match those /firewall stores for m4 (0), m5 (1) and mp (2); a new method has to
    // be added in both places.
    return method == 1 ? " Socks5" : method == 2 ? " Proxy" : " Socks4";
}

// The host of a pending lookup, as /dns lists it.
void netcmd_dns_list(CommandContext *cmd)
{
    if (!dns_queue) {
        script_say(cmd, STR_DNS_NONE, netcmd_colour_info());
        return;
    }
    if (!cmd->show)
        return;
    char text[BUF_LINE];
    script_add_separator(cmd->window, netcmd_colour_info());
    script_add_line(cmd->window, res_string(STR_DNS_PENDING, text), netcmd_colour_info());
    for (DnsRequest *r = dns_queue; r; r = r->next) {
        // The lookups of the connection's own host name and address.
        if (r->kind == 5 || r->kind == 51 || r->kind == 52)
            std::snprintf(text, sizeof text, "%s (server)", r->text);
        else
            buf_copy(text, r->text);
        script_add_line(cmd->window, text, netcmd_colour_info2());
    }
    script_add_separator(cmd->window, netcmd_colour_info());
}

HWND netcmd_status_window(CommandContext *cmd)
{
    // Validity is tested before the connection is read. If it has gone or has no status window,
    // the output goes to the window the command came from.
    if (conn_is_valid(cmd->conn) && cmd->conn->status_window)
        return cmd->conn->status_window;
    return cmd->window;
}

}  // namespace

// Accepts both "/dcc send ..." and "/dccsend ...". first is the index of the first real parameter,
// 2 in the one form and 1 in the other, which is why the handlers never assume a fixed position.
int cmd_dcc(CommandContext *cmd)
{
    char **w = cmd->words;
    const char *name = w[0] ? w[0] : "dcc";
    char sub[BUF_NAME];
    int first;
    const int in_word = std::strlen(name) > 3;
    if (in_word) {
        buf_copy(sub, name + 3);
        first = 1;
    } else {
        if (!w[1])
            return netcmd_error("dcc", 0);
        buf_copy(sub, w[1]);
        first = 2;
    }
    buf_truncate(sub, BUF_NAME_CAP - 1);
    // The lambdas capture nothing and so convert to plain function pointers; they let chat and
    // fserve share one handler with different kinds.
    static const struct {
        const char *name;
        int (*run)(CommandContext *, int);
    } subs[] = {
        {"chat", [](CommandContext *c, int f) { return dcc_sub_chat(c, f, 0); }},
        {"fserve", [](CommandContext *c, int f) { return dcc_sub_chat(c, f, 2); }},
        {"get", dcc_sub_get},
        {"ignore", dcc_sub_ignore},
        {"maxcps", dcc_sub_maxcps},
        {"nick", dcc_sub_nick},
        {"packetsize", dcc_sub_packetsize},
        {"passive", dcc_sub_passive},
        {"reject", dcc_sub_reject},
        {"send", dcc_sub_send},
        {"server", dcc_sub_server},
        {"trust", dcc_sub_trust},
    };
    for (const auto &s : subs)
        if (text_equal_nocase(sub, s.name))
            return s.run(cmd, first);
    // A server's own DCC command (such as DCCALLOW) passes to the server unchanged.
    return in_word ? -1 : netcmd_error("dcc", 3);
}

int cmd_creq(CommandContext *cmd)
{
    return netcmd_request_mode(cmd, OPT_DCC_CHAT_REQUESTS, OPT_DCC_CHAT_REQUESTS_MIN, STR_CREQ_ASK);
}

int cmd_sreq(CommandContext *cmd)
{
    return netcmd_request_mode(cmd, OPT_DCC_SEND_REQUESTS, OPT_DCC_SEND_REQUESTS_MIN, STR_SREQ_ASK);
}

int cmd_fsend(CommandContext *cmd)
{
    int on = netcmd_on_off(cmd->words[1]);
    if (on >= 0) {
        option_set(OPT_DCC_FAST_SEND, on);
        settings_save_options();
    }
    script_say(cmd, option_get(OPT_DCC_FAST_SEND) ? STR_FSEND_ON : STR_FSEND_OFF, netcmd_colour_info());
    return 1;
}

int cmd_pdcc(CommandContext *cmd)
{
    const char *word = cmd->words[1];
    int on;
    // Without a word the present state is kept and written back, so a query also sets a non-zero
    // size to NETCMD_SEND_AHEAD.
    if (!word)
        on = option_get(OPT_PDCC_SIZE) > 0;
    else
        on = text_equal_nocase(word, "on") || std::strtol(word, nullptr, 10) > 0;
    option_set(OPT_PDCC_SIZE, on ? NETCMD_SEND_AHEAD : 0);
    settings_save_options();
    script_say(cmd, on ? STR_PDCC_ON : STR_PDCC_OFF, netcmd_colour_info());
    return 1;
}

// Offers a file server to a nick: maximum gets, home folder and an optional welcome file. All
// checks come before the warning, so the user is asked only about a request that can be carried
// out.
int cmd_fserve(CommandContext *cmd)
{
    // The warning runs a modal loop in which another /fserve may arrive; the flag makes that one
    // return 0 instead of stacking a second dialog.
    static int warning_open;
    if (warning_open)
        return 0;
    char **w = cmd->words;
    const char *nick = w[1];
    if (!nick)
        return netcmd_error("fserve", 0);
    ServerConnection *conn = cmd->conn;
    if (!conn_is_connected(conn))
        return netcmd_error("fserve", 12);
    if (!conn->local_ip)
        return netcmd_error("fserve", 13);
    // Only commands with a send_class are held to one server per nick and to the session limit.
    // The refusal is shown here and also sent to the peer.
    if (cmd->send_class != 0) {
        int running = 0, sessions = 0;
        for (DccChatSession *c = dcc_chats; c; c = c->next)
            if (c->fserve) {
                sessions++;
                if (text_equal_nocase(c->nick, nick))
                    running = 1;
            }
        if (running || sessions >= option_get(OPT_FSERVE_MAX_SESSIONS)) {
            script_say(cmd, running ? STR_FSERVE_RUNNING : STR_FSERVE_TOO_MANY, netcmd_colour_info(), nick);
            char notice[BUF_LINE], format[BUF_LINE];
            res_string(STR_FSERVE_BUSY_NOTICE, format);
            std::snprintf(notice, sizeof notice, format, nick);
            irc_send_line(notice, cmd->send_class, conn);
            return 0;
        }
    }
    long max_gets = w[2] ? std::strtol(w[2], nullptr, 10) : 0;
    if (max_gets <= 0 || !w[3])
        return netcmd_error("fserve", 0);
    DccChatRequest request{};
    char word[BUF_PATH];
    // last is the final word of a home folder that may be quoted, so the welcome file, if there is
    // one, starts at last + 1.
    int last = script_get_quoted_param(w, 3, word, BUF_PATH_CAP, 0);
    if (last < 0 || !path_full(word, request.home) || file_is_device(request.home))
        return netcmd_error("fserve", 3);
    if (w[last + 1]) {
        if (script_get_quoted_param(w, last + 1, word, BUF_PATH_CAP, 0) < 0 || !path_full_file(word, request.welcome) ||
            file_is_device(request.welcome))
            return netcmd_error("fserve", 3);
        if (!file_exists(request.welcome, FILE_EXISTS_FILE))
            return netcmd_error("fserve", 1, request.welcome);
    }
    // Trimmed before the folder test and the warning, so the path checked, the path shown and the
    // path served are the same. Trimming may leave nothing, hence the test for an empty string.
    path_trim_trailing(request.home);
    if (!request.home[0] || !file_exists(request.home, FILE_EXISTS_FOLDER)) {
        char text[BUF_LINE];
        // The resource text is passed in place of the command name, so the error speaks of the
        // folder.
        return netcmd_error(res_string(STR_FSERVE_BAD_FOLDER, text), 6);
    }
    if (settings_warn_fserve) {
        warning_open = 1;
        int answer = dcc_fserve_warning_fn(cmd->window, nick, request.home);
        warning_open = 0;
        if (answer < 1) {
            script_say(cmd, STR_FSERVE_CANCELLED, netcmd_colour_info());
            return 0;
        }
    }
    request.window = cmd->window;
    buf_copy(request.nick, nick);
    request.kind = 1;
    request.close_window = cmd->send_class;
    request.max_gets = (int)(max_gets > 1000000 ? 1000000 : max_gets);
    request.passive = option_get(OPT_DCC_PASSIVE);
    // The warning ran a modal loop: the link may have gone meanwhile.
    request.conn = conn_is_valid(conn) ? conn : nullptr;
    NetcmdPlacement placement;
    dcc_chat_start(&request);
    return 1;
}

int cmd_firewall(CommandContext *cmd)
{
    char **w = cmd->words;
    // A reference to the shared settings: each switch takes effect at once, and the save at the
    // end only stores them.
    ProxySettings &p = proxy_settings;
    int i = 1;
    if (w[i] && (w[i][0] == '-' || w[i][0] == '+')) {
        char sign = w[i][0];
        for (const char *c = w[i]; *c; c++) {
            switch (*c) {
            case '+': case '-': sign = *c; break;
            case 'd': p.dccs = sign == '+'; break;
            case 'm':
                if (c[1] == '4' || c[1] == '5' || (c[1] | 32) == 'p') {
                    // The character after m is consumed as well: "+dm5" turns dccs on, selects
                    // method 1 and moves past the 5.
                    p.method = c[1] == '4' ? 0 : c[1] == '5' ? 1 : 2;
                    c++;
                }
                break;
            case 'c':
                // Switches are handled before the words, so a user and password given in the same
                // command are stored after this clearing.
                p.user[0] = 0;
                p.password[0] = 0;
                break;
            default: break;
            }
        }
        i++;
    }
    int on = netcmd_on_off(w[i]);
    if (on >= 0) {
        p.enabled = on;
        i++;
        if (w[i]) {
            char host[BUF_NAME];
            buf_copy(host, w[i]);
            buf_truncate(host, BUF_NAME_CAP - 1);
            // A port inside the host word stands for the port word.
            int port_given = 0;
            if (char *colon = std::strchr(host, ':')) {
                *colon = 0;
                // A port that comes to 0 after the cut to 16 bits becomes 1080. If no port is
                // given at all, the stored one stays.
                long port = std::strtol(colon + 1, nullptr, 10) & 0xffff;
                p.port = port ? (int)port : 1080;
                port_given = 1;
            }
            buf_copy(p.host, host);
            i++;
            if (w[i]) {
                // With "proxy:8080 bob pw" the word after the host is already the user; with
                // "proxy 8080 bob pw" it is the port and has to be stepped over first. Words left
                // out keep their stored values.
                if (!port_given) {
                    long port = std::strtol(w[i], nullptr, 10) & 0xffff;
                    p.port = port ? (int)port : 1080;
                    i++;
                }
                if (w[i]) {
                    buf_copy(p.user, w[i]);
                    buf_truncate(p.user, BUF_NAME_CAP - 1);
                    i++;
                    if (w[i]) {
                        buf_copy(p.password, w[i]);
                        buf_truncate(p.password, BUF_NAME_CAP - 1);
                    }
                }
            }
        }
    }
    if (cmd->show) {
        char text[BUF_LINE];
        if (p.enabled) {
            res_string(STR_FIREWALL_ON, text);
            buf_append(text, netcmd_method_word(p.method));
            char piece[BUF_LINE];
            if (p.host[0]) {
                std::snprintf(piece, sizeof piece, " (%s %d)", p.host, p.port);
            } else {
                char none[BUF_LINE];
                std::snprintf(piece, sizeof piece, " %s", res_string(STR_FIREWALL_NO_HOST, none));
            }
            buf_append(text, piece);
        } else {
            res_string(STR_FIREWALL_OFF, text);
        }
        script_print(cmd->window, text, netcmd_colour_info());
    }
    proxy_settings_save();
    return 1;
}

int cmd_finger(CommandContext *cmd)
{
    const char *target = cmd->words[1];
    // Without a target the menu command is run instead, as if the user had chosen it.
    if (!target) {
        net_command_ops.menu_command(MENU_CMD_FINGER);
        return 1;
    }
    finger_window_restore();
    FingerRequest request{};
    request.window = cmd->window;
    buf_copy(request.target, target);
    request.send_class = cmd->send_class;
    return finger_user(&request);
}

int cmd_dns(CommandContext *cmd)
{
    char **w = cmd->words;
    int i = 1, as_host = 0;
    if (!w[1]) {
        netcmd_dns_list(cmd);
        return 1;
    }
    if (w[i][0] == '-') {
        // Cancelling comes first, so "-ch name" drops the waiting lookups and then starts a new
        // one, while "-c" alone ends below.
        if (std::strchr(w[i], 'c'))
            dns_cancel_waiting();
        as_host = std::strchr(w[i], 'h') != nullptr;
        i++;
        if (!w[i])
            return 1;
    }
    const char *word = w[i];
    ServerConnection *conn = cmd->conn;
    // IRC nicks contain no dot, so a word with one is taken as a host or address. A host without a
    // dot needs -h.
    if (as_host || std::strchr(word, '.')) {
        dns_lookup_start(netcmd_status_window(cmd), "", word, cmd->show, 1);
        return 1;
    }
    char address[BUF_NAME];
    if (ial_get_address(word, address, conn) && std::strchr(address, '@')) {
        char nick[BUF_NAME];
        buf_copy(nick, word);
        dns_lookup_start(netcmd_status_window(cmd), nick, std::strchr(address, '@') + 1, cmd->show, 1);
        return 1;
    }
    if (!conn_is_connected(conn))
        return netcmd_error("dns", 12);
    // As a last resort the server is asked for the nick's address, which needs a connection. The
    // result tells whether the request could be queued.
    return irc_queue_userhost(word, "", "", "", 0, 0, netcmd_status_window(cmd), 0, 4, cmd->send_class, cmd->show)
               ? 1
               : 0;
}

int cmd_identd(CommandContext *cmd)
{
    char **w = cmd->words;
    int on = netcmd_on_off(w[1]);
    if (on == 1) {
        if (w[2]) {
            char copy[BUF_NAME];
            buf_copy(copy, w[2]);
            // The new id is tried in a copy, so a refused one leaves the stored id and the running
            // service alone. What is stored afterwards is the word as typed.
            if (!identd_prepare_userid(copy, cmd->conn, 0))
                return netcmd_error("identd", 3);
            buf_copy(identd_user_id, w[2]);
            buf_truncate(identd_user_id, BUF_NAME_CAP - 1);
        } else if (!identd_prepare_userid(identd_user_id, cmd->conn, 0)) {
            return netcmd_error("identd", 3);
        }
        identd_enabled = 1;
        // The service is closed before the start message is posted, so "on" also restarts one that
        // is running, with the new id already in place.
        identd_close(nullptr);
        irc_seam()->post(MSG_IDENTD_START, 0, 0);
        identd_settings_save();
    } else if (on == 0) {
        identd_enabled = 0;
        identd_close(nullptr);
        identd_settings_save();
    }
    if (identd_enabled)
        script_say(cmd, STR_IDENT_ON, netcmd_colour_info2(), identd_user_id);
    else
        script_say(cmd, STR_IDENT_OFF, netcmd_colour_info2());
    return 1;
}

int cmd_localinfo(CommandContext *cmd)
{
    char **w = cmd->words;
    ServerConnection *conn = cmd->conn;
    if (!conn_is_valid(conn))
        return netcmd_error("localinfo", 12);
    // Without a word, or with -h, the machine's own host name is used; -u asks the server instead,
    // and anything else is taken as the host, with an optional address after it.
    if (!w[1] || text_equal_nocase(w[1], "-h")) {
        char name[BUF_NAME];
        if (!irc_seam()->host_name(name, sizeof name))
            return 1;
        text_first_word(name);
        buf_copy(conn->local_host, name);
        buf_truncate(conn->local_host, BUF_NAME_CAP);
        // The old address is cleared before the lookup starts, so it is not left standing beside
        // the new host name if the lookup brings no answer.
        conn->local_ip = 0;
        conn->local_ip_text[0] = 0;
        dns_lookup_start(conn->status_window, "", name, cmd->show, 51);
        return 1;
    }
    if (text_equal_nocase(w[1], "-u")) {
        if (!conn_is_connected(conn))
            return netcmd_error("localinfo", 12);
        // The user's own nick is queried, so the reply holds the address the server sees.
        irc_queue_userhost(conn_nick(conn), "", "", "", 0, 0, conn->status_window, 0, 10, cmd->send_class, cmd->show);
        return 1;
    }
    buf_copy(conn->local_host, w[1]);
    buf_truncate(conn->local_host, BUF_NAME_CAP);
    uint32_t ip = 0;
    if (w[2] && net_parse_ip(w[2], &ip)) {
        // Kept in host order, as the rest of the connection's local address is.
        conn->local_ip = ((ip & 0xff) << 24) | ((ip & 0xff00) << 8) | ((ip >> 8) & 0xff00) | (ip >> 24);
        net_ip_text(ip, conn->local_ip_text, sizeof conn->local_ip_text);
    } else {
        // A missing or unreadable address clears both forms, so the number and the text never
        // disagree.
        conn->local_ip = 0;
        conn->local_ip_text[0] = 0;
    }
    return 1;
}
