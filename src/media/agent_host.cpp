// The build host has no speech-character server: nothing loads, every request fails and the
// queries answer "0", as on a Windows without the server.
#ifndef _WIN32

#include <cstdio>

#include "media/agent.h"
#include "media/services.h"
#include "media/speechevent.h"

// Gives fixed answers to the calls that would otherwise reach a speech-character server, so
// callers of media/agent.h need no special case here; the only traces left are a freed record, an
// emptied output buffer and a cleared usable flag.
int agent_load(const char *, const char *, ServerConnection *) { return 0; }
void agent_unload_record(AgentCharacter *c) { agent_record_free(c); }
void agent_release_server() {}
void agent_apply_options(AgentCharacter *) {}
int agent_show(AgentCharacter *, int) { return 0; }
int agent_hide(AgentCharacter *, int) { return 0; }
int agent_move(AgentCharacter *, long, long, long) { return 0; }
int agent_play(AgentCharacter *, const char *) { return 0; }
int agent_gesture(AgentCharacter *, long, long) { return 0; }
void agent_stop(AgentCharacter *, long) {}
void agent_stop_all(AgentCharacter *, long) {}
int agent_speak(AgentCharacter *, int, const char *, const char *) { return 0; }
int agent_get(AgentCharacter *, int, long *, long *) { return 0; }
int agent_set(AgentCharacter *, int, long, long) { return 0; }
int agent_list_animations(AgentCharacter *, char *out, int size, const char *, int n)
{
    if (out && size > 0)
        out[0] = 0;
    // An index from 1 to 9998 comes back unchanged although out stays empty: 5 answers 5. A count
    // (0) or a search (9999) answers 0.
    return n >= 1 && n < 9999 ? n : 0;
}
void agent_query_server(char *out, int size, int) { snprintf(out, size, "0"); }
int agent_chars_folder(char *, int) { return 0; }
int agent_main_window_shown() { return 1; }
void agent_follow_main_window() {}
void agent_sync_visibility(int probe)
{
    // Only a probe settles the flag; a plain sync leaves it as it was.
    if (probe)
        agent_server_usable = 0;
}
void agent_on_timer(int) {}

#endif
