// /echo, /linesep, /ebeeps, /dqwindow and /beep: text and signals for the user, nothing sent.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/text.h"
#include "display/colour.h"
#include "display/print.h"
#include "events/event.h"
#include "irc/services.h"
#include "net/services.h"
#include "script/commands.h"
#include "script/errors.h"
#include "script/records.h"
#include "script/services.h"
#include "win/window.h"

// Prints text and separator lines for the user and runs beeps. /echo and /linesep choose a window,
// pass it through echo_printable, which swaps one that cannot take lines for the status window,
// and draw through the replaceable script_add_line and script_add_separator pointers. /echo also
// changes the shared print_opts around its output and restores them afterwards. /ebeeps and
// /dqwindow save the option they change and report its state when cmd->show is set.
static void echo_add_line_system(HWND window, const char *text, uint32_t colour)
{
    win_add_line(window, text, colour);
}

static void echo_add_separator_system(HWND window, uint32_t colour)
{
    win_add_separator(window, colour);
}

void (*script_add_line)(HWND window, const char *text, uint32_t colour) = echo_add_line_system;
void (*script_add_separator)(HWND window, uint32_t colour) = echo_add_separator_system;

// The window operations of /echo -d and /dqwindow (echo_win.cpp; the native build has none).
HWND echo_create_message_window(ServerConnection *conn);
void echo_activate(HWND window);
void echo_minimize(HWND window);

namespace {

// The command's connection is tested with conn_is_valid before use; callers must expect null and
// do without a status window or a lookup by name.
ServerConnection *echo_conn(CommandContext *cmd)
{
    return conn_is_valid(cmd->conn) ? cmd->conn : nullptr;
}

HWND echo_status(CommandContext *cmd)
{
    ServerConnection *c = echo_conn(cmd);
    return c ? c->status_window : nullptr;
}

// The window a line may be printed into: status, channel, query family or a text custom
// window; any other gives the connection's status window.
HWND echo_printable(CommandContext *cmd, HWND window)
{
    // Looking the handle up again means a null or unknown window falls through to the status
    // window. The result is still null when there is no valid connection.
    Window *w = window ? win_find_by_hwnd(window) : nullptr;
    if (w) {
        switch (w->kind) {
        case WIN_KIND_STATUS:
        case WIN_KIND_CHANNEL:
        case WIN_KIND_QUERY:
            return window;
        case WIN_KIND_CUSTOM:
            // Picture windows and custom windows of subtype 1 leave the switch and end at the
            // status window.
            if (w->subtype != 1 && !w->isPicture)
                return window;
            break;
        default:
            break;
        }
    }
    return echo_status(cmd);
}

// A DCC chat session named "=nick": the running event's when it matches, else the first.
DccChatSession *echo_chat_named(CommandContext *cmd, const char *word)
{
    if (!word || word[0] != '=' || !word[1])
        return nullptr;
    const EventContext *event = cmd ? cmd->event : nullptr;
    // Several sessions can share a nick, so the one whose event is running is preferred to the
    // first in the list. It must pass dcc_chat_is_valid before its nick is read.
    if (event && event->dcc_chat && dcc_chat_is_valid(event->dcc_chat)) {
        DccChatSession *running = (DccChatSession *)event->dcc_chat;
        if (strcasecmp(running->nick, word + 1) == 0)
            return running;
    }
    for (DccChatSession *c = dcc_chats; c; c = c->next)
        if (strcasecmp(c->nick, word + 1) == 0)
            return c;
    return nullptr;
}

// Returns the connection's message window and creates it when the stored handle is missing or no
// longer known. Creation reports back through c->message_window, which is why that field is read
// again at the end; it stays null if nothing was created.
HWND echo_message_window(CommandContext *cmd, int force_minimised)
{
    ServerConnection *c = echo_conn(cmd);
    if (!c)
        return nullptr;
    if (c->message_window && win_find_by_hwnd(c->message_window))
        return c->message_window;
    int saved = option_get(OPT_QUERY_MINIMISED);
    // The option is borrowed to make the new window open minimised, then restored, so the user's
    // own setting survives an /echo -d.
    if (force_minimised)
        option_set(OPT_QUERY_MINIMISED, 1);
    echo_create_message_window(c);
    if (force_minimised)
        option_set(OPT_QUERY_MINIMISED, saved);
    return c->message_window;
}

void echo_print_info(HWND window, int id)
{
    char text[BUF_LINE];
    res_string(id, text);
    script_print(window, text, colour_ref(COLOUR_INFO));
}

}  // namespace

DccChatSession *script_find_chat(CommandContext *cmd, const char *word)
{
    return echo_chat_named(cmd, word);
}

// Reads the words in a fixed order, with i on the next unread one: colour number, switches, the
// colour name for -c, a window name, then the text. Each stage moves i only if it accepts its
// word, so a word that fits none becomes text. A bare /echo does nothing quietly, while one whose
// text is missing after other parts reports an error.
int cmd_echo(CommandContext *cmd)
{
    char **w = cmd->words;
    int i = 1;
    if (!w[1])
        return 1;
    uint32_t colour = colour_ref(COLOUR_NORMAL);
    if (num_is_integer(w[i])) {
        // A palette number 0-15 or 99; any other number, however long, is palette 0 (never a
        // colour-item reference).
        long number = strtol(w[i], nullptr, 10);
        colour = (uint32_t)colour_resolve((number >= 0 && number <= 15) || number == 99 ? (uint32_t)number : 0);
        i++;
        if (!w[i])
            return script_report_command_error(nullptr, "echo", nullptr, 0);
    }
    int s = 0, a = 0, d = 0, e = 0, h = 0, t = 0, l = 0, n = 0, m = 0, b = 0, f = 0, g = 0, q = 0, rr = 0, c = 0;
    int indent = 0, has_indent = 0;
    if (w[i] && w[i][0] == '-') {
        // Set by a known letter. A word such as "-z" or a lone "-" has none, so it is not skipped
        // and gets printed as text.
        int any = 0;
        for (const char *p = w[i] + 1; *p; p++) {
            int *flag = nullptr;
            switch (*p) {
            case 's': flag = &s; break;
            case 'a': flag = &a; break;
            case 'd': flag = &d; break;
            case 'e': flag = &e; break;
            case 'h': flag = &h; break;
            case 't': flag = &t; break;
            case 'l': flag = &l; break;
            case 'n': flag = &n; break;
            case 'm': flag = &m; break;
            case 'v': any = 1; break;
            case 'b': flag = &b; break;
            case 'f': flag = &f; break;
            case 'g': flag = &g; break;
            case 'q': flag = &q; break;
            case 'r': flag = &rr; break;
            case 'c': flag = &c; break;
            case 'i': {
                has_indent = 1;
                any = 1;
                // The digits are consumed here so the letter loop does not see them: "-i4t" gives
                // indent 4 and goes on at t. A bare i means 2, "-i-3" is read as -3 and raised to
                // 0, and large values stop at PRINT_INDENT_MAX.
                if ((p[1] >= '0' && p[1] <= '9') || (p[1] == '-' && p[2] >= '0' && p[2] <= '9')) {
                    indent = atoi(p + 1);
                    p++;
                    while (p[1] >= '0' && p[1] <= '9')
                        p++;
                } else {
                    indent = 2;
                }
                if (indent < 0)
                    indent = 0;
                if (indent > PRINT_INDENT_MAX)
                    indent = PRINT_INDENT_MAX;
                break;
            }
            default: break;
            }
            if (flag) {
                *flag = 1;
                any = 1;
            }
        }
        if (any)
            i++;
    }
    if (q && !cmd->show)
        return 1;
    // The colour name overrides an earlier colour number. A quoted name may span several words, so
    // last marks where it ends and the text starts after it; an unquoted name is one word.
    if (c && w[i]) {
        char name[BUF_LINE];
        int last = i;
        if (w[i][0] == '"') {
            last = script_get_quoted_param(w, i, name, 1024, 0);
            if (last < 0)
                return script_report_command_error(nullptr, "echo", nullptr, 3);
        } else {
            buf_copy(name, sizeof name, w[i]);
        }
        text_collapse_char(name, ' ');
        int item = colour_item_find(name);
        // An unknown name, or an item numbered 30 or above, prints in the normal colour and raises
        // no error.
        colour = item >= 0 && item < 30 ? colour_ref(item) : colour_ref(COLOUR_NORMAL);
        i = last + 1;
    }
    HWND targets[2] = {nullptr, nullptr};
    if (!s && !a && !d) {
        targets[0] = cmd->window;
        if (w[i]) {
            HWND found = nullptr;
            // A chat session named "=nick" is tried before the window names. If neither matches,
            // the word stays part of the text and the line goes to the command's own window.
            if (DccChatSession *chat = echo_chat_named(cmd, w[i]))
                found = chat->hwnd;
            if (!found && echo_conn(cmd)) {
                if (Window *win = win_find_by_name(w[i], echo_conn(cmd)))
                    found = win->hwnd;
            }
            if (found) {
                targets[0] = found;
                i++;
                if (!w[i])
                    return script_report_command_error(nullptr, "echo", nullptr, 0);
            }
        }
    } else {
        int filled = 0;
        if (s) {
            // Slot 0 is taken even when there is no status window, so with "-sa" the active window
            // still goes to slot 1. With "-a" alone it goes to slot 0.
            targets[0] = echo_status(cmd);
            filled = 1;
        }
        if (a) {
            targets[filled ? 1 : 0] = win_get_active_hwnd();
            filled++;
        }
        if (d)
            targets[filled ? 1 : 0] = echo_message_window(cmd, 1);
    }
    if (!w[i])
        return script_report_command_error(nullptr, "echo", nullptr, 0);
    for (int k = 0; k < 2; k++) {
        if (k == 1 && (!targets[1] && !(a || d)))
            break;
        HWND target = echo_printable(cmd, targets[k]);
        // The windows are compared after echo_printable has replaced them, so "-sa" prints once
        // when the status window is active or stands in for the active one.
        if (k == 1 && target == echo_printable(cmd, targets[0]))
            break;
        if (!target)
            continue;
        char *text = cmd->buf1;
        char own[BUF_LINE];
        if (!text)
            text = own;
        text[0] = 0;
        script_join_words(i, text, w);
        if (rr)
            text_strip_codes(text, -1);
        // print_opts is shared by all printing, and this command may run while another line is
        // being prepared. The whole set is saved, reset so that no earlier option leaks in, and
        // restored after each window.
        PrintLineOptions saved = print_opts;
        print_opts_reset();
        print_opts.add_timestamp = t;
        print_opts.wrap_column = h ? -1 : 0;
        print_opts.indent = has_indent ? indent : 0;
        print_opts.highlight_check = l ? 2 : 0;
        print_opts.beep_mode = b;
        print_opts.flash = f;
        print_opts.no_log = g;
        print_opts.message_line = m ? 3 : 0;
        print_opts.count_activity = n ? 0 : 1;
        if (e)
            script_add_separator(target, colour_ref(COLOUR_INFO));
        script_add_line(target, text, colour);
        if (e) {
            print_opts.no_log = g;
            script_add_separator(target, colour_ref(COLOUR_INFO));
        }
        print_opts = saved;
    }
    return 1;
}

// The letter a wins over s. With other switches the second word names the window, and without
// switches the first does; an unknown name leaves the command's own window as the target.
int cmd_linesep(CommandContext *cmd)
{
    char **w = cmd->words;
    HWND target = cmd->window;
    ServerConnection *c = echo_conn(cmd);
    if (w[1] && w[1][0] == '-') {
        int s = strchr(w[1], 's') != nullptr, a = strchr(w[1], 'a') != nullptr;
        if (a)
            target = win_get_active_hwnd();
        else if (s)
            target = echo_status(cmd);
        else if (w[2] && c)
            if (Window *win = win_find_by_name(w[2], c))
                target = win->hwnd;
    } else if (w[1] && c) {
        if (Window *win = win_find_by_name(w[1], c))
            target = win->hwnd;
    }
    target = echo_printable(cmd, target);
    if (target)
        script_add_separator(target, colour_ref(COLOUR_INFO));
    return 1;
}

// Only "on" and "off" change and save the option; any other word, or none, just reports the
// current state.
int cmd_ebeeps(CommandContext *cmd)
{
    const char *word = cmd->words[1];
    if (word && (strcasecmp(word, "on") == 0 || strcasecmp(word, "off") == 0)) {
        option_set(OPT_BEEP_ON, strcasecmp(word, "on") == 0 ? 1 : 0);
        settings_save_options();
    }
    if (cmd->show)
        echo_print_info(cmd->window, option_get(OPT_BEEP_ON) ? STR_EBEEPS_ON : STR_EBEEPS_OFF);
    return 1;
}

// "open" and "show" create the message window if needed, while "close", "hide" and "min" act only
// on one that exists. These return at once; "on" and "off" change the option and go on to the
// report.
int cmd_dqwindow(CommandContext *cmd)
{
    const char *word = cmd->words[1] ? cmd->words[1] : "";
    ServerConnection *c = echo_conn(cmd);
    if (strcasecmp(word, "open") == 0 || strcasecmp(word, "show") == 0) {
        // Passing 0 leaves the minimised option as the user set it, unlike /echo -d, which forces
        // it on.
        if (HWND mw = echo_message_window(cmd, 0))
            echo_activate(mw);
        return 1;
    }
    if (strcasecmp(word, "close") == 0 || strcasecmp(word, "hide") == 0) {
        // The stored handle may be out of date, so it must still belong to a known window before
        // the close request is sent.
        if (c && c->message_window && win_find_by_hwnd(c->message_window))
            window_system_seam()->send_close(c->message_window);
        return 1;
    }
    if (strcasecmp(word, "min") == 0) {
        if (c && c->message_window && win_find_by_hwnd(c->message_window))
            echo_minimize(c->message_window);
        return 1;
    }
    if (strcasecmp(word, "on") == 0 || strcasecmp(word, "off") == 0) {
        option_set(OPT_SINGLE_MESSAGE_WINDOW, strcasecmp(word, "on") == 0 ? 1 : 0);
        settings_save_options();
    }
    if (cmd->show)
        echo_print_info(cmd->window, option_get(OPT_SINGLE_MESSAGE_WINDOW) ? STR_DQWINDOW_ON : STR_DQWINDOW_OFF);
    return 1;
}

int cmd_beep(CommandContext *cmd)
{
    // Comes before the option test, so /beep stops a running series even while beeps are turned
    // off.
    if (sound_beep_timer)
        sound_event_beep(3);  // stops the running series
    if (!option_get(OPT_BEEP_ON))
        return 1;
    char **w = cmd->words;
    if (!w[1]) {
        sound_event_beep(0);
        return 1;
    }
    int count = atoi(w[1]);
    // "/beep 0" or a word that is not a number ends here, after any running series has been
    // stopped.
    if (count < 1)
        return 0;
    // Without a second word the configured delay applies. Either value is raised to at least 1, so
    // "/beep 3 x" runs three beeps with interval 1.
    int interval = w[2] ? atoi(w[2]) : option_get(OPT_EVENT_BEEP_DELAY);
    if (interval < 1)
        interval = 1;
    sound_beep_series(count, (unsigned)interval);
    return 1;
}
