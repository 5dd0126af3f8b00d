// Stand-ins for the options dialog's pages that are not built yet (the DCC pages and the
// speech page). Each notes its call, so the order OK and Cancel run them in can be checked.
#include <cstdio>

#include "core/standin.h"
#include "dialogs/options.h"

void dcc_options_page_init(HWND dialog)
{
    standin_called("dcc_options_page_init");
}

void dcc_options_page_command(HWND dialog, int id, int code)
{
    if (id == 1 || id == 2 || id == 126) {
        char detail[16];
        snprintf(detail, sizeof detail, "%d", id);
        standin_note("dcc_options_page_command", detail);
    }
}

void agent_options_page_init(HWND dialog)
{
    standin_called("agent_options_page_init");
}

void agent_options_page_apply(HWND dialog)
{
    standin_called("agent_options_page_apply");
}

void agent_options_page_cancel(HWND dialog)
{
    standin_called("agent_options_page_cancel");
}
