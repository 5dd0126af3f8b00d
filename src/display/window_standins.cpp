// Stand-ins of the display services that window code calls, until their own code is
// written. Each notes its call and gives the neutral answer.
#include "core/standin.h"
#include "display/window_services.h"
#include "shell/window.h"

int background_load_for_window(Window *window, int load)
{
    standin_called("background_load_for_window");
    return 0;
}
