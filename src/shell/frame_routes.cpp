// The frame messages the program itself owns: the start message, the tray icon's clicks, the
// bars' refresh, the lock request, queued URLs and the maximised child's refresh; and those
// the frame names for the parts below it (servers started from the options or a script, the
// speech characters, the channels folder, a connection's toggle), posted from above their
// owners. The start-up wiring registers them.
#include <cstdint>

#include "core/msgroute.h"
#include "dialogs/services.h"
#include "irc/services.h"
#include "media/agent.h"
#include "media/services.h"
#include "media/vcmd.h"
#include "net/services.h"
#include "shell/app.h"
#include "shell/attention.h"
#include "shell/childwin.h"
#include "shell/frame.h"
#include "shell/services.h"

namespace {

template <typename T>
T *record_of(LPARAM lparam)
{
    return (T *)(uintptr_t)lparam;
}

LRESULT on_identd_start(UINT, WPARAM, LPARAM)
{
    identd_listen(conn_list);
    return 0;
}

LRESULT on_finger_server_start(UINT, WPARAM, LPARAM)
{
    finger_server_start();
    return 0;
}

LRESULT on_dcc_server_start(UINT, WPARAM, LPARAM)
{
    dcc_server_listen();
    return 0;
}

LRESULT on_app_start(UINT, WPARAM, LPARAM)
{
    app_post_start();
    return 0;
}

LRESULT on_tray(UINT, WPARAM, LPARAM lparam)
{
    tray_on_notify(lparam);
    return 0;
}

// lParam: a window to select in the treebar, or null.
LRESULT on_bar_refresh(UINT, WPARAM, LPARAM lparam)
{
    if (--bar_refresh_counter <= 0) {
        bar_refresh_counter = 0;
        switchbar_redraw(nullptr);
    }
    if (lparam)
        treebar_sync((HWND)(uintptr_t)lparam, 0);
    return 0;
}

LRESULT on_lock_request(UINT, WPARAM, LPARAM lparam)
{
    return frame_lock_request(lparam);
}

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

// wParam: the connection's id, 0 for none (the menu's).
LRESULT on_chanfolder_open(UINT, WPARAM wparam, LPARAM lparam)
{
    chanfolder_open_dialog(conn_find_by_id((int)wparam), (int)lparam);
    return 0;
}

LRESULT on_conn_toggle(UINT, WPARAM, LPARAM lparam)
{
    conn_toggle(record_of<ServerConnection>(lparam));
    return 0;
}

LRESULT on_url_open(UINT, WPARAM, LPARAM lparam)
{
    frame_url_queue_add(record_of<char>(lparam));
    return 0;
}

LRESULT on_mdi_refresh(UINT, WPARAM, LPARAM)
{
    mdi_refresh_maximized();
    return 0;
}

}  // namespace

void shell_register_messages()
{
    msgroute_register(MSG_IDENTD_START, on_identd_start);
    msgroute_register(MSG_FINGER_SERVER_START, on_finger_server_start);
    msgroute_register(MSG_DCC_SERVER_START, on_dcc_server_start);
    msgroute_register(MSG_APP_START, on_app_start);
    msgroute_register(TRAY_CALLBACK, on_tray);
    msgroute_register(MSG_BAR_REFRESH, on_bar_refresh);
    msgroute_register(MSG_LOCK_REQUEST, on_lock_request);
    msgroute_register(MSG_AGENT_VISIBILITY, on_agent_visibility);
    msgroute_register(MSG_AGENT_EVENTS, on_agent_events);
    msgroute_register(MSG_VCMD_HEARD, on_vcmd_heard);
    msgroute_register(MSG_CHANFOLDER_OPEN, on_chanfolder_open);
    msgroute_register(MSG_CONN_TOGGLE, on_conn_toggle);
    msgroute_register(MSG_URL_OPEN, on_url_open);
    msgroute_register(MSG_MDI_REFRESH, on_mdi_refresh);
}
