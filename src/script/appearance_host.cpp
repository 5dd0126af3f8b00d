// The native build has no windows: titles and layering change nothing there.
#ifndef _WIN32

#include "script/appearance.h"

namespace {

HWND appearance_host_frame()
{
    return nullptr;
}
void appearance_host_title(HWND, const char *) {}
void appearance_host_frame_title() {}
int appearance_host_alpha(HWND, int)
{
    return 0;
}

}  // namespace

AppearanceOps appearance_system_ops()
{
    return {appearance_host_frame, appearance_host_title, appearance_host_frame_title, appearance_host_alpha};
}

#endif
