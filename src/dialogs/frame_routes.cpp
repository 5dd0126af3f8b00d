// The frame messages that open a dialog once the call that asked for it has returned:
// channel central, the irc: link's connect question, the connection-help tip and the DCC
// file-type warning. The start-up wiring registers them.
#include "core/msgroute.h"
#include "dialogs/chantools.h"
#include "dialogs/services.h"
#include "extensions/services.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "win/msgids.h"

namespace {

LRESULT on_chancentral_open(UINT, WPARAM wparam, LPARAM lparam)
{
    chancentral_open(conn_posted(wparam, lparam));
    return 0;
}

LRESULT on_link_request(UINT, WPARAM, LPARAM)
{
    link_request_connect();
    return 0;
}

// wParam: the stage the connection failed at.
LRESULT on_failure_stage(UINT, WPARAM wparam, LPARAM)
{
    wizard_show_tip((int)wparam);
    return 0;
}

LRESULT on_dcc_type_warning(UINT, WPARAM, LPARAM)
{
    dcc_warn_file_type(nullptr);
    return 0;
}

// wParam: the connection's id, 0 for none (the menu's).
LRESULT on_chanfolder_open(UINT, WPARAM wparam, LPARAM lparam)
{
    chanfolder_open_dialog(conn_find_by_id((int)wparam), (int)lparam);
    return 0;
}

}  // namespace

void dialogs_register_messages()
{
    msgroute_register(MSG_CHANCENTRAL_OPEN, on_chancentral_open);
    msgroute_register(MSG_LINK_REQUEST, on_link_request);
    msgroute_register(MSG_CONN_FAILURE_STAGE, on_failure_stage);
    msgroute_register(MSG_DCC_TYPE_WARNING, on_dcc_type_warning);
    msgroute_register(MSG_CHANFOLDER_OPEN, on_chanfolder_open);
}
