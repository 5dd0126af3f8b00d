// Stand-ins for the shell services that the frame, its menus and its layout call and
// whose code is not written yet: each answers the neutral value and notes its call.
#include <cstdint>
#include <cstdio>

#include "core/standin.h"
#include "shell/services.h"

HWND treebar_tree_hwnd = nullptr;

int treebar_has_node(Window *window)
{
    return window != nullptr;
}

void treebar_sync(HWND select, int mode)
{
    standin_called("treebar_sync");
}

