// The controls /editbox, /flash and /findtext work on.
#include <windows.h>

#include "core/text.h"
#include "display/editbox.h"
#include "display/editctl.h"
#include "display/findtext.h"
#include "script/editbox_cmds.h"
#include "app/childwin.h"
#include "app/winlayout.h"
#include "win/window.h"

namespace {

int editbox_ops_get_text(HWND edit, int kind, char *buffer, int size)
{
    return edit_get_text(edit, kind, buffer, size);
}

void editbox_ops_set_text(HWND edit, int kind, const char *text)
{
    // The program's own change is not typing.
    EditGuard guard;
    edit_set_text(edit, kind, text);
}

void editbox_ops_get_selection(HWND edit, int kind, int *start, int *end)
{
    edit_get_selection(edit, kind, start, end);
}

void editbox_ops_show_caret(HWND edit)
{
    SendMessageA(edit, EM_SCROLLCARET, 0, 0);
    InvalidateRect(edit, nullptr, TRUE);
    // Paints the invalidated box now, not when the message queue next runs empty, so the change
    // shows while a script is still busy.
    UpdateWindow(edit);
}

void editbox_ops_select(HWND edit, int kind, int start, int end)
{
    // The selection carries the caret, so it is set before the scroll.
    edit_set_selection(edit, kind, start, end);
    editbox_ops_show_caret(edit);
}

void editbox_ops_remake_second_box(Window *w)
{
    // Read before the box is made: the look-up afterwards can then tell whether w is still the
    // live record without reading w.
    HWND window = w->hwnd;
    win_create_editbox(w, 2);
    if (win_find_by_hwnd(window) == w)
        win_layout_children(window, 0);
}

void editbox_ops_activate_and_focus(HWND window, HWND edit)
{
    win_activate_child(window, 1);
    // Activation sends messages, and their handlers may have destroyed the box.
    if (IsWindow(edit))
        SetFocus(edit);
}

void editbox_ops_press_enter(HWND window, int second)
{
    // Posted, not sent: the key is handled when the message loop next runs, after this call has
    // returned.
    PostMessageA(window, WIN_MSG_KEY, VK_RETURN, second);
}

int editbox_ops_find(const char *text, int direction)
{
    // The search is given only a direction, so the text has to be in find_window_text first.
    buf_copy(find_window_text, sizeof find_window_text, text);
    return find_text_in_window(direction);
}

}  // namespace

EditboxCommandOps editbox_command_system_ops()
{
    // Starts uninitialised, so each member of the struct has to be assigned below.
    EditboxCommandOps ops;
    ops.get_text = editbox_ops_get_text;
    ops.set_text = editbox_ops_set_text;
    ops.get_selection = editbox_ops_get_selection;
    ops.select = editbox_ops_select;
    ops.show_caret = editbox_ops_show_caret;
    ops.remake_second_box = editbox_ops_remake_second_box;
    ops.activate_and_focus = editbox_ops_activate_and_focus;
    ops.press_enter = editbox_ops_press_enter;
    ops.find = editbox_ops_find;
    return ops;
}
