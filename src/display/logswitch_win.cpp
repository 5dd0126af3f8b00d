// The logging items of a child window's system menu.
#include <windows.h>

#include "display/log.h"
#include "win/window.h"

namespace {

constexpr UINT MENU_LOG_DEFAULT = 303;
constexpr UINT MENU_LOG_ON = 294;
constexpr UINT MENU_LOG_OFF = 295;
constexpr UINT MENU_LOG_SAVE = 254;

int has_menu(Window *w)
{
    // FALSE asks for the window's own copy of the system menu; TRUE would reset the menu to the
    // default and drop the items added to it.
    return w->hwnd && GetSystemMenu(w->hwnd, FALSE) != nullptr;
}

void check(HMENU menu, UINT id, int on)
{
    // A negative state leaves the mark as it is, so a caller can change one item without touching
    // the others.
    if (on >= 0)
        CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

void marks(Window *w, int def, int on, int off, int save_enabled)
{
    HMENU menu = w->hwnd ? GetSystemMenu(w->hwnd, FALSE) : nullptr;
    if (!menu)
        return;
    check(menu, MENU_LOG_DEFAULT, def);
    check(menu, MENU_LOG_ON, on);
    check(menu, MENU_LOG_OFF, off);
    // The same rule holds here: below 0 the item keeps its state.
    if (save_enabled >= 0)
        EnableMenuItem(menu, MENU_LOG_SAVE, MF_BYCOMMAND | (save_enabled ? MF_ENABLED : MF_GRAYED));
}

const LogSwitchSeam logswitch_system_record = {has_menu, marks};

}  // namespace

const LogSwitchSeam *log_switch_system_seam()
{
    return &logswitch_system_record;
}
