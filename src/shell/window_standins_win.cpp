// Stand-ins of the services in shell/winservices.h until their own code is written: each
// notes its call and gives the neutral answer.
#include <windows.h>

#include "core/standin.h"
#include "display/paint.h"
#include "shell/window.h"
#include "shell/winservices.h"

void tray_restore_frame()
{
    standin_called("tray_restore_frame");
}

