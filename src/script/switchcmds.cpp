// IRC behaviour switches: /ajinvite, /ctcps, /perform, /autojoin, /flood and /debug.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "display/colour.h"
#include "display/print.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"
#include "app/services.h"
#include "win/window.h"

namespace {

// Changes options and per-connection state from typed or scripted commands. The plain on/off
// switches go through one toggle helper, while the autojoin, flood and debug handlers parse their
// own letters and words from cmd->words, where a null entry ends the list. Option changes are
// written with settings_save_options as part of the command; autojoin and debug state is kept in
// the ServerConnection and is not saved here. State messages appear only when cmd->show is set,
// and a handler returns 1 when done or the error helper's 0.
constexpr int SWCMD_AJINVITE_ON = 701;
constexpr int SWCMD_AJINVITE_OFF = 702;
constexpr int SWCMD_CTCPS_ON = 727;
constexpr int SWCMD_CTCPS_OFF = 728;
constexpr int SWCMD_DEBUG_ON = 735;
constexpr int SWCMD_DEBUG_OFF = 736;
constexpr int SWCMD_AUTOJOIN_NOW = 784;
constexpr int SWCMD_AUTOJOIN_IN = 785;
constexpr int SWCMD_AUTOJOIN_SKIP = 786;
constexpr int SWCMD_FLOOD_OFF = 801;
constexpr int SWCMD_FLOOD_CLEARED = 802;
constexpr int SWCMD_FLOOD_ON = 803;
constexpr int SWCMD_FLOOD_VALUES = 804;
constexpr int SWCMD_FLOOD_QUEUED = 805;
constexpr int SWCMD_GUARD_ON = 862;
constexpr int SWCMD_GUARD_OFF = 863;
constexpr int SWCMD_PERFORM_ON = 905;
constexpr int SWCMD_PERFORM_OFF = 906;
constexpr int SWCMD_AUTOJOIN_MAX = 600;
constexpr int SWCMD_NAME_MAX = 1024;

// The reporter returns 0 for every code, so a handler can report and fail in one return statement.
// The command is named by words[0], as it was called.
int swcmd_error(CommandContext *cmd, int code)
{
    return script_report_command_error(nullptr, cmd->words[0], nullptr, code);
}

// An on/off switch of the options: "on" 1, "off" 0, anything else leaves it. Its state
// message with the show flag.
void swcmd_toggle(CommandContext *cmd, OptionKey key, int on_id, int off_id)
{
    // A missing or unknown word falls through to the message, so the bare command works as a
    // query. The message reads the option back after any change, so it shows the stored state and
    // not the word given.
    const char *w = cmd->words[1];
    if (w && (!strcasecmp(w, "on") || !strcasecmp(w, "off"))) {
        option_set(key, !strcasecmp(w, "on"));
        settings_save_options();
    }
    if (cmd->show) {
        char text[BUF_LINE];
        res_format(text, option_get(key) ? on_id : off_id);
        script_print(cmd->window, text, colour_ref(COLOUR_INFO));
    }
}

// The connection in cmd may have gone since the command was set up, so the pointer is tested
// before use. Callers get null instead and must handle it.
ServerConnection *swcmd_conn(CommandContext *cmd)
{
    return conn_is_valid(cmd->conn) ? cmd->conn : nullptr;
}

// A number word: digits only (an optional sign), saturating.
int swcmd_integer(const char *w, long *out)
{
    // On failure *out keeps its old value; cmd_flood relies on this for the starting values in its
    // array.
    if (!w || !num_is_integer(w))
        return 0;
    long v = strtol(w, nullptr, 10);
    *out = v;
    return 1;
}

}  // namespace

int cmd_ajinvite(CommandContext *cmd)
{
    swcmd_toggle(cmd, OPT_AUTOJOIN_ON_INVITE, SWCMD_AJINVITE_ON, SWCMD_AJINVITE_OFF);
    return 1;
}

int cmd_ctcps(CommandContext *cmd)
{
    swcmd_toggle(cmd, OPT_CTCPS_ON, SWCMD_CTCPS_ON, SWCMD_CTCPS_OFF);
    // Runs after the toggle, because the button has to follow the option as it now stands. It is
    // called even when no word changed anything.
    toolbar_sync_remote_button();
    return 1;
}

int cmd_perform(CommandContext *cmd)
{
    swcmd_toggle(cmd, OPT_PERFORM_ON, SWCMD_PERFORM_ON, SWCMD_PERFORM_OFF);
    return 1;
}

int cmd_autojoin(CommandContext *cmd)
{
    char **w = cmd->words;
    // -1 in delay means that no d switch was given, which keeps it apart from an explicit delay of
    // 0.
    int now = 0, value = 0, delay = -1;
    if (w[1] && w[1][0] == '-') {
        for (const char *p = w[1] + 1; *p; p++) {
            if (*p == 'n') {
                now = 1;
            } else if (*p == 's') {
                value = -1;
            } else if (*p == 'd') {
                long d = 0;
                while (p[1] >= '0' && p[1] <= '9') {
                    // Digits are no longer added once d has passed the limit, so a long run cannot
                    // overflow, yet the loop still consumes them. With -d6000, d grows 6, 60, 600,
                    // 6000 and is then cut to 600; a d with no digits gives 0.
                    if (d <= SWCMD_AUTOJOIN_MAX)
                        d = d * 10 + (p[1] - '0');
                    p++;
                }
                delay = (int)(d > SWCMD_AUTOJOIN_MAX ? SWCMD_AUTOJOIN_MAX : d);
            }
        }
    }
    // Applied after the loop, so a d switch wins over s whatever their order: -d30s and -ds30
    // differ only in where the digits stand, and the first gives 30.
    if (delay >= 0)
        value = delay;
    ServerConnection *conn = swcmd_conn(cmd);
    // The delay belongs to a live session, so without a valid, connected and registered connection
    // nothing is changed and the command fails.
    if (!conn || !conn->connected || !conn->registration)
        return swcmd_error(cmd, 12);
    char text[BUF_LINE];
    print_opts.wrap_column = 0;
    if (now) {
        if (cmd->show) {
            res_format(text, SWCMD_AUTOJOIN_NOW);
            script_print(cmd->window, text, colour_ref(COLOUR_INFO2));
        }
        // With n the joins start at once and any s or d value is ignored. The stored delay is set
        // to -1 before conn_autojoin runs, so no earlier value is left in place.
        conn->autojoin_delay = -1;
        conn_autojoin(conn);
        return 1;
    }
    conn->autojoin_delay = value;
    if (cmd->show) {
        if (value > 0)
            res_format(text, SWCMD_AUTOJOIN_IN, value);
        else
            res_format(text, SWCMD_AUTOJOIN_SKIP);
        script_print(cmd->window, text, colour_ref(COLOUR_INFO2));
    }
    return 1;
}

int cmd_flood(CommandContext *cmd)
{
    char **w = cmd->words;
    ServerConnection *conn = swcmd_conn(cmd);
    int at = 1, report_guard = 0, report_flood = 0;
    if (w[1] && (w[1][0] == '-' || w[1][0] == '+')) {
        // Only the exact words -c and +c touch this option, the sign giving its value. Any other
        // word starting with a sign is skipped, and the next word is read as the setting.
        if (!strcasecmp(w[1], "-c") || !strcasecmp(w[1], "+c")) {
            option_set(OPT_FLOOD_CTCP_SWITCH, w[1][0] == '+');
            report_guard = 1;
        }
        at = 2;
    }
    char text[BUF_LINE];
    uint32_t info = colour_ref(COLOUR_INFO);
    if (const char *v = w[at]) {
        report_flood = 1;
        long n = 0;
        if (!strcasecmp(v, "on")) {
            option_set(OPT_FLOOD_ON, 1);
        } else if (!strcasecmp(v, "off") || !strcasecmp(v, "clear")) {
            // Both words empty the connection's flood queue, but only "off" clears the switch;
            // "clear" leaves flood control as it was. This branch saves and reports by itself and
            // returns before the general report.
            int off = !strcasecmp(v, "off");
            if (off)
                option_set(OPT_FLOOD_ON, 0);
            if (conn)
                flood_clear(conn);
            settings_save_options();
            if (cmd->show) {
                res_format(text, off ? SWCMD_FLOOD_OFF : SWCMD_FLOOD_CLEARED);
                script_print(cmd->window, text, info);
            }
            return 1;
        } else if (swcmd_integer(v, &n)) {
            // Reading stops at the first missing or non-numeric word, so the index never runs past
            // the end of the list. Values not given or out of range take defaults: "/flood 50 5"
            // has given 2, and stores 300 (50 is not above 99), 5, 10 and 0.
            long values[4] = {0, 0, 0, -1};
            int given = 0;
            for (int i = 0; i < 4 && swcmd_integer(w[at + i], &values[i]); i++)
                given++;
            option_set(OPT_FLOOD_ON, 1);
            option_set(OPT_FLOOD_VALUE_1, given > 0 && values[0] > 99 ? (int)values[0] : 300);
            option_set(OPT_FLOOD_VALUE_2, given > 1 && values[1] > 0 ? (int)values[1] : 30);
            option_set(OPT_FLOOD_VALUE_3, given > 2 && values[2] > 0 ? (int)values[2] : 10);
            option_set(OPT_FLOOD_VALUE_4, given > 3 && values[3] >= 0 ? (int)values[3] : 0);
        }
    }
    // With neither a c switch nor a setting word, the command is a query and shows both parts.
    // Otherwise only the part that was named is reported.
    if (!report_guard && !report_flood)
        report_guard = report_flood = 1;
    settings_save_options();
    if (!cmd->show)
        return 1;
    script_add_separator(cmd->window, info);
    if (report_flood) {
        if (option_get(OPT_FLOOD_ON)) {
            res_format(text, SWCMD_FLOOD_ON);
            script_add_line(cmd->window, text, info);
            res_format(text, SWCMD_FLOOD_VALUES, option_get(OPT_FLOOD_VALUE_1), option_get(OPT_FLOOD_VALUE_2),
                         option_get(OPT_FLOOD_VALUE_3), option_get(OPT_FLOOD_VALUE_4));
            script_add_line(cmd->window, text, info);
            // The queue belongs to a connection, so its length is given as 0 when there is none,
            // while the options above are shared.
            res_format(text, SWCMD_FLOOD_QUEUED, conn ? list_count(conn->flood_queue) : 0);
            script_add_line(cmd->window, text, info);
        } else {
            res_format(text, SWCMD_FLOOD_OFF);
            script_add_line(cmd->window, text, info);
        }
    }
    if (report_guard) {
        res_format(text, option_get(OPT_FLOOD_CTCP_SWITCH) ? SWCMD_GUARD_ON : SWCMD_GUARD_OFF);
        script_add_line(cmd->window, text, info);
    }
    script_add_separator(cmd->window, info);
    return 1;
}

namespace {

// An empty target is what marks debugging as off; swcmd_debug_state tests just that field.
void swcmd_debug_off(ServerConnection *conn)
{
    conn->debug_target[0] = 0;
    conn->debug_flags = 0;
    conn->debug_colour = 0;
    conn->debug_filter[0] = 0;
}

void swcmd_debug_state(CommandContext *cmd, ServerConnection *conn)
{
    if (!cmd->show)
        return;
    char text[BUF_LINE];
    if (conn->debug_target[0]) {
        // A name starting with '@' is a window and is shown as it stands; any other is a file
        // path, shortened from a copy so that the stored full path stays unchanged.
        char shown[BUF_PATH];
        buf_copy(shown, conn->debug_target);
        res_format(text, SWCMD_DEBUG_ON, shown[0] == '@' ? shown : path_make_relative(shown));
    } else {
        res_format(text, SWCMD_DEBUG_OFF);
    }
    script_print(cmd->window, text, colour_ref(COLOUR_INFO));
}

}  // namespace

int cmd_debug(CommandContext *cmd)
{
    char **w = cmd->words;
    ServerConnection *conn = swcmd_conn(cmd);
    // A command whose own connection is gone falls back to the current one, and that one is
    // checked as well before any field is read.
    if (!conn)
        conn = conn_get_current();
    if (!conn_is_valid(conn))
        return swcmd_error(cmd, 12);
    int at = 1, close = 0, filter = 0, minimised = 0, flags = 0;
    if (w[1] && w[1][0] == '-') {
        for (const char *p = w[1] + 1; *p; p++) {
            close |= *p == 'c';
            filter |= *p == 'i';
            minimised |= *p == 'n';
            if (*p == 'p')
                flags |= 1;
            if (*p == 't')
                flags |= 2;
        }
        at = 2;
    }
    uint32_t colour = colour_ref(COLOUR_NORMAL);
    // A leading number is always taken as the colour, so a target must follow it: "/debug 4 @log"
    // resolves colour 4 and then reads @log.
    if (w[at] && num_is_integer(w[at])) {
        colour = (uint32_t)colour_resolve((uint32_t)strtol(w[at], nullptr, 10));
        at++;
        if (!w[at])
            return swcmd_error(cmd, 0);
    }
    if (!w[at])
        return swcmd_error(cmd, 0);
    if (!strcasecmp(w[at], "off")) {
        // The window is closed before the state is reset, since its name is read from
        // debug_target. Only a custom window is closed this way.
        if (close && conn->debug_target[0] == '@') {
            Window *win = win_find_by_name(conn->debug_target, conn);
            if (win && win->kind == WIN_KIND_CUSTOM)
                irc_seam()->close_window(win->hwnd);
        }
        swcmd_debug_off(conn);
        swcmd_debug_state(cmd, conn);
        return 1;
    }
    char target[BUF_PATH];
    // Index of the last word of the target. A quoted name may span several words, and the filter
    // text starts at the word after it.
    int last = at;
    if (!strcasecmp(w[at], "on")) {
        snprintf(target, sizeof target, "%sdebug.log", settings_folder);
    } else if (w[at][0] == '"') {
        char word[BUF_PATH];
        last = script_get_quoted_param(w, at, word, SWCMD_NAME_MAX, 0);
        if (last < 0 || !path_full_file(word, target))
            return swcmd_error(cmd, 3);
    } else if (w[at][0] == '@') {
        buf_copy(target, w[at]);
    } else if (!path_full_file(w[at], target)) {
        return swcmd_error(cmd, 3);
    }
    if (win_classify_name(target) != 0)
        return swcmd_error(cmd, 3);
    char joined[BUF_LINE] = "";
    if (filter) {
        if (!w[last + 1])
            return swcmd_error(cmd, 3);
        script_join_words(last + 1, joined, w);
    }
    // The connection is first changed here, after the target and filter words have passed their
    // checks, so a rejected command leaves the running debug state alone.
    buf_copy(conn->debug_target, target);
    conn->debug_flags = flags;
    conn->debug_colour = colour;
    conn->debug_filter[0] = 0;
    if (target[0] == '@') {
        char line[BUF_LINE];
        snprintf(line, sizeof line, minimised ? "/!.window -n %s" : "/!.window %s", target);
        ServerConnection *was = conn;
        script_run_command(cmd->window, line, nullptr, 0, nullptr, nullptr, conn);
        // The window command runs through the interpreter and the connection may be gone
        // afterwards, so it is checked again before its fields are touched.
        if (!conn_is_valid(was))
            return 1;
        Window *win = win_find_by_name(target, conn);
        if (!win || win->kind != WIN_KIND_CUSTOM) {
            // Without the custom window there is nowhere to write, so the state set above is
            // undone and reported as off.
            swcmd_debug_off(conn);
            swcmd_debug_state(cmd, conn);
            return 1;
        }
    }
    if (filter)
        buf_copy(conn->debug_filter, joined);
    swcmd_debug_state(cmd, conn);
    return 1;
}
