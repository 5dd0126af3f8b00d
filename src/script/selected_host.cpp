// The native build has no list controls: nothing is ever selected.
#ifndef _WIN32

#include "script/selected.h"

static int host_list_none(HWND, char *out, int size)
{
    // A buffer of no size is left untouched, since even the terminator would not fit.
    if (size > 0)
        out[0] = 0;
    return 0;
}

static int host_list_no_index(HWND)
{
    return -1;
}

static int host_list_no_next(HWND, int)
{
    // Ends the loop of script_selected_lines before its first pass.
    return -1;
}

static int host_list_no_line(HWND, int, char *out, int size)
{
    return host_list_none(nullptr, out, size);
}

const ListReadSeam *script_system_list_seam()
{
    // The initialisers follow the field order of ListReadSeam; the first two reads share one
    // function.
    static const ListReadSeam seam = {host_list_none, host_list_none, host_list_no_index, host_list_no_next,
                                      host_list_no_line};
    return &seam;
}

#endif
