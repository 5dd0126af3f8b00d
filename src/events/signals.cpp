// /signal: SIGNAL events raised by scripts, queued and delivered after the sending code
// ends (one frame message per batch), or fired at once with -n.
#include <cstdio>
#include <cstring>

#include "core/options.h"
#include "display/colour.h"
#include "events/event.h"
#include "events/scripts.h"
#include "irc/services.h"
#include "script/commands.h"
#include "script/services.h"
#include "app/frame.h"

// Each node: text the signal text, num1 the connection, owner the sending file.
static TextLine *signal_queue = nullptr;

// Joins the words after an optional switch word into the signal text, echoes it when the command
// is to be shown, then either fires it or queues it. The echo comes before the option test, so a
// signal is still printed while events are off, though nothing is then fired or queued.
int cmd_signal(CommandContext *cmd)
{
    char **w = cmd->words;
    int i = 1, now = 0;
    if (w[i] && w[i][0] == '-') {
        now = strchr(w[i], 'n') != nullptr;
        i++;
    }
    if (!w[i])
        return script_report_command_error(cmd->window, "signal", nullptr, 0);
    char text[BUF_LINE];
    text[0] = 0;
    script_join_words(i, text, w);
    if (cmd->show) {
        char line[BUF_LINE];
        const char *rest = strchr(text, ' ');
        if (rest)
            snprintf(line, sizeof line, "* signal '%.*s' (%s)", (int)(rest - text), text, rest + 1);
        else
            snprintf(line, sizeof line, "* signal '%s'", text);
        script_print(cmd->window, line, colour_ref(COLOUR_INFO));
    }
    if (!option_get(OPT_EVENTS_ON))
        return 1;
    // With n in the switch word the handlers run inside this call, so the line of the event now
    // running goes along as the enclosing line. The queued path hands over null instead, since
    // that event may be over by then.
    if (now) {
        EventContext *running = cmd->event;
        signal_fire(cmd->conn, text, cmd->file, running ? running->line : nullptr);
        return 1;
    }
    // Read before the append: only the signal that finds the queue empty posts the message, and
    // later ones ride on the same message.
    int was_empty = signal_queue == nullptr;
    TextLine *h = list_append(signal_queue, (const char *)text, 0);
    if (!h)
        return script_report_command_error(cmd->window, "signal", nullptr, 2);
    signal_queue = h;
    // list_append returns the head, whose prev is the node just added at the tail.
    h->prev->num1 = reinterpret_cast<intptr_t>(cmd->conn);
    line_set_owner(h->prev, cmd->file);
    if (was_empty)
        frame_seam()->post(MSG_SIGNALS_WAITING, 0, 0);
    return 1;
}

void signal_drain_queue()
{
    // The whole queue is detached before anything fires. A handler that signals again therefore
    // starts a new queue and posts a new message, so signals that raise signals cannot keep this
    // loop running for good.
    TextLine *taken = signal_queue;
    signal_queue = nullptr;
    while (taken) {
        if (!option_get(OPT_EVENTS_ON)) {
            list_free(&taken);
            return;
        }
        ServerConnection *conn = reinterpret_cast<ServerConnection *>(taken->num1);
        char text[BUF_LINE];
        // Text, connection and owner are taken out first, because the node leaves the list before
        // the handlers run.
        buf_copy(text, taken->text);
        ScriptFile *file = line_owner(taken);
        taken = list_pop_front(taken);
        // The connection was stored as a bare pointer and may have closed while the signal waited;
        // such a signal is dropped.
        if (conn_is_valid(conn))
            signal_fire(conn, text, file, nullptr);
    }
}
