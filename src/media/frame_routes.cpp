// The frame messages of the speech characters and the voice commands: their events fire once
// the server call that noticed them has returned. The start-up wiring registers them.
#include "core/msgroute.h"
#include "media/agent.h"
#include "media/services.h"
#include "media/vcmd.h"
#include "win/msgids.h"

namespace {

LRESULT on_agent_visibility(UINT, WPARAM, LPARAM lparam)
{
    agent_sync_visibility((int)lparam);
    return 0;
}

LRESULT on_agent_events(UINT, WPARAM, LPARAM)
{
    agent_fire_due_events();
    return 0;
}

LRESULT on_vcmd_heard(UINT, WPARAM, LPARAM)
{
    vcmd_fire_heard();
    return 0;
}

}  // namespace

void media_register_messages()
{
    msgroute_register(MSG_AGENT_VISIBILITY, on_agent_visibility);
    msgroute_register(MSG_AGENT_EVENTS, on_agent_events);
    msgroute_register(MSG_VCMD_HEARD, on_vcmd_heard);
}
