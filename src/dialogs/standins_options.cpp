// Stand-ins for the options dialog's page that is not built yet (the speech page). Each notes
// its call, so the order OK and Cancel run them in can be checked.
#include "core/standin.h"
#include "dialogs/options.h"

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
