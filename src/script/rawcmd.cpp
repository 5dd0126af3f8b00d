// Statements that are neither an alias nor a built-in command: the IRC command for the
// server, one protocol line built from the statement's words.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/text.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "script/commands.h"
#include "script/msgcmds.h"
#include "script/services.h"
#include "win/window.h"

// The system's way of emptying a list box (msgcmds_win.cpp; nothing natively).
void msg_clear_list_box_system(HWND list);
void (*script_clear_list_box)(HWND list) = msg_clear_list_box_system;

namespace {

// The effect names the bookkeeping that irc_send_raw_command does once the line has been sent.
enum { RAW_NONE = 0, RAW_AWAY, RAW_LINKS, RAW_USERHOST, RAW_WHO, RAW_WHOIS };

struct RawRow {
    const char *name;
    // Counted from 0, so index 2 is words[3]: "kick #c nick bye now" is sent as "KICK #c nick :bye
    // now".
    int trailing;  // index of the parameter that gets " :", -1 none
    int effect;
};

// Sorted by first letter: the letter picks the group.
const RawRow raw_rows[] = {
    {"adchat", 0, RAW_NONE},    {"away", 0, RAW_AWAY},      {"cnotice", 2, RAW_NONE},
    {"connect", 2, RAW_NONE},   {"cprivmsg", 2, RAW_NONE},  {"error", 0, RAW_NONE},
    {"globops", 0, RAW_NONE},   {"kick", 2, RAW_NONE},      {"kill", 1, RAW_NONE},
    {"links", -1, RAW_LINKS},   {"locops", 0, RAW_NONE},    {"netglobal", 0, RAW_NONE},
    {"oper", 8, RAW_NONE},      {"privmsg", 1, RAW_NONE},   {"squery", 1, RAW_NONE},
    {"squit", 1, RAW_NONE},     {"summon", 2, RAW_NONE},    {"swallops", 0, RAW_NONE},
    {"topic", 1, RAW_NONE},     {"trace", 1, RAW_NONE},     {"user", 3, RAW_NONE},
    {"userhost", -1, RAW_USERHOST}, {"wallops", 0, RAW_NONE}, {"wallusers", 0, RAW_NONE},
    {"wallvoices", 1, RAW_NONE}, {"who", -1, RAW_WHO},       {"whois", -1, RAW_WHOIS},
    {"whowas", -1, RAW_WHOIS},
};

// Names in the table are lower case, so the first letter is lowered before it is used as a quick
// filter. Null means the command needs no special treatment and is sent as typed.
const RawRow *raw_find_row(const char *name)
{
    char first = (char)tolower((unsigned char)name[0]);
    for (const RawRow &r : raw_rows) {
        if (r.name[0] != first)
            continue;
        if (strcasecmp(r.name, name) == 0)
            return &r;
    }
    return nullptr;
}

}  // namespace

// Ready-made text must be passed as an argument to "%s", as irc_send_raw_command does, or percent
// signs in it would be read as conversions.
int script_send_line(const char *command, ServerConnection *conn, int send_class, const char *format, ...)
{
    char line[BUF_LINE];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // Only a line that is too long is reported here, as error 10; every other send result gives 1.
    if (irc_send_line(line, send_class | SEND_WHOLE, conn) == IRC_SEND_TOO_LONG)
        return script_report_command_error(nullptr, command, nullptr, 10);
    return 1;
}

int irc_send_raw_command(HWND window, char **words, char *statement, int send_class, int show,
                         ServerConnection *conn)
{
    if (!words || !words[0] || !words[0][0])
        return 1;
    char name[BUF_LINE];
    buf_copy(name, words[0]);
    for (char *p = name; *p; p++)
        *p = (char)tolower((unsigned char)*p);
    // This one is handed to cmd_omsg before the connection test below, with a context built from
    // the same arguments and its other fields zeroed.
    if (strcmp(name, "wallchops") == 0) {
        CommandContext cmd{};
        cmd.window = window;
        cmd.words = words;
        cmd.statement = statement;
        cmd.send_class = send_class;
        cmd.show = show;
        cmd.conn = conn;
        return cmd_omsg(&cmd);
    }
    if (!conn_is_connected(conn))
        return script_report_command_error(nullptr, name, nullptr, 12);

    int trailing = -1;
    int first_param = 1;
    int last_param = -1;  // -1: every parameter
    const RawRow *row = raw_find_row(name);
    if (row) {
        trailing = row->trailing;
        // A first word with '-' is a display switch and not for the server: "links -n *.net" sends
        // "LINKS *.net". Only words[2] is sent, and any words after it are dropped.
        if (row->effect == RAW_LINKS && words[1] && words[1][0] == '-') {
            first_param = 2;
            last_param = 2;
        }
    }

    char line[BUF_LINE];
    buf_copy(line, name);
    for (char *p = line; *p; p++)
        *p = (char)toupper((unsigned char)*p);
    // Word i is parameter i - 1. The colon goes before one parameter only, and the words after it
    // follow with plain spaces as part of the same text.
    for (int i = first_param; words[i] && (last_param < 0 || i <= last_param); i++) {
        buf_append(line, i - 1 == trailing ? " :" : " ");
        buf_append(line, words[i]);
    }
    // The bookkeeping follows a line the server will get (a refused one changes nothing).
    if (!script_send_line(name, conn, send_class, "%s", line))
        return 0;
    // The connection is tested again after the send, before its fields are used. A command without
    // a row has nothing to record.
    if (!conn_is_valid(conn) || !row)
        return 1;
    switch (row->effect) {
    case RAW_AWAY:
        irc_store_away_text(words, 1, conn, 0);
        break;
    case RAW_LINKS:
        // Old entries are cleared from an open links window; a window without a separate list box
        // is itself passed as the list.
        if (Window *lw = conn->links_window ? win_find_by_hwnd(conn->links_window) : nullptr)
            script_clear_list_box(lw->listHwnd ? lw->listHwnd : lw->hwnd);
        // The n wins over x, and any other switch gives 0. Without a switch word the earlier mode
        // stays.
        if (words[1] && words[1][0] == '-')
            conn->links_show_mode = strchr(words[1], 'n') ? 1 : strchr(words[1], 'x') ? 2 : 0;
        break;
    case RAW_USERHOST:
        // Goes up once for each line sent, however many names the line holds.
        conn->userhost_expected++;
        break;
    case RAW_WHO:
        // Recorded only with a first parameter; a bare WHO is sent but leaves no entry.
        if (words[1])
            irc_pending_list_add(words[1], words[2], conn);
        break;
    case RAW_WHOIS:
        // The route ties the queried name to the window where the command was given; WHOWAS shares
        // this case.
        if (words[1])
            irc_route_add(win_find_by_hwnd(window), words[1], words[2], conn);
        break;
    default:
        break;
    }
    return 1;
}
