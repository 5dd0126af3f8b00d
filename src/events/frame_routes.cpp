// The frame messages of the script files: LOAD fired once the editor has saved a file, the
// folder watcher's notices and the queue of signals. The start-up wiring registers them.
#include "core/msgroute.h"
#include "events/editor.h"
#include "events/services.h"

namespace {

LRESULT on_fire_load(UINT, WPARAM, LPARAM)
{
    remote_fire_load_start(EVENT_LOAD, nullptr, nullptr);
    return 0;
}

// wParam 1: the worker waits on every folder now; 0: a file changed.
LRESULT on_scriptwatch(UINT, WPARAM wparam, LPARAM)
{
    if (wparam == 1)
        scriptwatch_on_armed();
    else
        scriptwatch_on_change();
    return 0;
}

LRESULT on_signals(UINT, WPARAM, LPARAM)
{
    signal_drain_queue();
    return 0;
}

}  // namespace

void events_register_messages()
{
    msgroute_register(MSG_EDITOR_FIRE_LOAD, on_fire_load);
    msgroute_register(SCRIPTWATCH_MSG_NOTICE, on_scriptwatch);
    msgroute_register(MSG_SIGNALS_WAITING, on_signals);
}
