// Stand-in of the visual-style test that needs the system, until its own code is written.
#include <windows.h>

#include "core/standin.h"
#include "shell/theme.h"

int theme_is_active(HWND window)
{
    standin_called("theme_is_active");
    return 0;
}
