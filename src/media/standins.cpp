// Stand-ins for the services of media, speech and desktop integration: each answers the
// neutral value its callers accept and notes its call.
#include "core/ini.h"
#include "core/options.h"
#include "core/sysutil.h"
#include "core/standin.h"
#include "core/text.h"
#include "core/textline.h"
#include "media/play.h"
#include "media/services.h"
#include "media/speechevent.h"
#include "shell/window.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

int agent_server_usable = 0;

void agent_on_timer(int which)
{
    standin_called("agent_on_timer");
}

void agent_sync_visibility(int probe)
{
    char detail[32];
    snprintf(detail, sizeof detail, "%d", probe);
    standin_note("agent_sync_visibility", detail);
}

void agent_unload(const char *name, int all)
{
    standin_called("agent_unload");
}

void update_check_start(int forced)
{
    standin_called("update_check_start");
}

void update_check_tick()
{
    standin_called("update_check_tick");
}

int update_take_verified_path(char *out, int size)
{
    standin_called("update_take_verified_path");
    // No update code yet, so no download can have passed the check.
    if (out && size > 0) out[0] = 0;
    return 0;
}

void vcmd_release()
{
    standin_called("vcmd_release");
}

void vcmd_track_focus()
{
    standin_called("vcmd_track_focus");
}

int vstore_check_startup()
{
    standin_called("vstore_check_startup");
    return 1;
}

AgentCharacter *agent_default_speaker(ServerConnection *conn)
{
    standin_called("agent_default_speaker");
    return nullptr;
}

int agent_waiting_lines(AgentCharacter *character)
{
    standin_called("agent_waiting_lines");
    return 0;
}

int agent_speak(AgentCharacter *character, int mode, const char *text, const char *sound)
{
    standin_called("agent_speak");
    return 0;
}
