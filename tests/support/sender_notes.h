// A recording double of the two senders of the command runner (text sent as a message and
// statements for the server), for tests of the windows and input that only ask where a line
// went: each notes what it got ("win_say", "irc_send_raw_command") and answers as an unbuilt
// command would.
#pragma once

#include "core/trace.h"
#include "script/records.h"
#include "script/services.h"

inline void sender_notes_install()
{
    script_hooks.win_say = [](HWND, const char *text, int, ServerConnection *) {
        trace_note("win_say", text);
        return 0;
    };
    script_hooks.send_raw = [](HWND, char **words, char *, int, int, ServerConnection *) {
        const char *name = words && words[0] ? words[0] : "";
        trace_note("irc_send_raw_command", name);
        return script_report_not_available(name);
    };
}
