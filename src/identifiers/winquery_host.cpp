// The native build has no window system: the window, mouse, graphics and sound identifiers
// read nothing from it.
#ifndef _WIN32

#include "identifiers/winquery.h"

#include "core/text.h"

int idfq_window_property(Window *, HWND, int, const char *, char *)
{
    return 0;
}

HWND idfq_previous_active()
{
    return nullptr;
}

int idfq_edit_read(HWND, int, char *out, int size, int *start, int *end)
{
    if (size > 0)
        out[0] = 0;
    *start = *end = 0;
    return 0;
}

void idfq_mouse(IdfCall *, const char *, char *out)
{
    out[0] = 0;
}

int idfq_measure(Window *, const char *, const char *, int, int, int, int)
{
    return 0;
}

int idfq_pixel(Window *, int, int, uint32_t *)
{
    return 0;
}

#endif
