// The native build has no controls: /editbox finds empty boxes and /findtext finds nothing.
#ifndef _WIN32

#include "script/editbox_cmds.h"

namespace {

// With room for the terminator the caller gets an empty string; with size 0 or less the buffer is
// not touched.
int editbox_host_get_text(HWND, int, char *buffer, int size)
{
    if (size > 0)
        buffer[0] = 0;
    return 0;
}
void editbox_host_set_text(HWND, int, const char *) {}
// Either pointer may be null; one that is given gets 0, an empty selection at the start.
void editbox_host_get_selection(HWND, int, int *start, int *end)
{
    if (start)
        *start = 0;
    if (end)
        *end = 0;
}
void editbox_host_select(HWND, int, int, int) {}
void editbox_host_show_caret(HWND) {}
void editbox_host_remake(Window *) {}
void editbox_host_focus(HWND, HWND) {}
void editbox_host_enter(HWND, int) {}
int editbox_host_find(const char *, int)
{
    return 0;
}

}  // namespace

EditboxCommandOps editbox_command_system_ops()
{
    // Filled by position, so the order must follow the struct's members.
    return {editbox_host_get_text, editbox_host_set_text, editbox_host_get_selection, editbox_host_select,
            editbox_host_show_caret, editbox_host_remake, editbox_host_focus, editbox_host_enter, editbox_host_find};
}

#endif
