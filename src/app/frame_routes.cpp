// The frame messages the program itself owns: the start message, the tray icon's clicks, the
// bars' refresh, the lock request, queued URLs and the maximised child's refresh; and the
// ident server's start, which listens for the server connections' lookups. The start-up
// wiring registers them.
#include <cstdint>

#include "core/msgroute.h"
#include "irc/services.h"
#include "net/services.h"
#include "app/app.h"
#include "app/attention.h"
#include "app/childwin.h"
#include "app/frame.h"
#include "app/services.h"

namespace {

template <typename T>
T *record_of(LPARAM lparam)
{
    return (T *)(uintptr_t)lparam;
}

// The ident server listens for the lookups of the server connections.
LRESULT on_identd_start(UINT, WPARAM, LPARAM)
{
    identd_listen(conn_list);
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
    msgroute_register(MSG_APP_START, on_app_start);
    msgroute_register(TRAY_CALLBACK, on_tray);
    msgroute_register(MSG_BAR_REFRESH, on_bar_refresh);
    msgroute_register(MSG_LOCK_REQUEST, on_lock_request);
    msgroute_register(MSG_URL_OPEN, on_url_open);
    msgroute_register(MSG_MDI_REFRESH, on_mdi_refresh);
}
