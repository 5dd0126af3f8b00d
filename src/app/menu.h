// The main menu (resource 80) and the frame's extended system menu, the frame's commands,
// and the two display modes: normal (an MDI frame with bars) and compact (a small frame
// showing only the treebar, every window on the desktop).
#pragma once

#include "core/text.h"
#include "core/wintypes.h"

// System-menu items of the frame.
constexpr int SYSMENU_POSITION_CLEAR = 250;
constexpr int SYSMENU_POSITION_RESET = 256;
constexpr int SYSMENU_POSITION_SAVE = 257;
constexpr int SYSMENU_ON_TOP = 261;
constexpr int SYSMENU_DESKTOP = 265;

// 1 ok, 0 when menu 80 cannot be loaded.
int menu_rebuild_main();
// Refreshes the dynamic submenus just before a popup opens.
void frame_on_init_menu_popup(HMENU menu);
// The frame's commands: 1 handled, 0 not. lParam is the placement mode of the dialogs it
// opens.
int frame_on_command(HWND window, WPARAM wparam, LPARAM lparam);
// 0 normal, 1 compact; any other value does nothing.
void frame_set_mode(int mode);
// The menu that directly holds the item, searched through the frame's menu (or its system
// menu) and all popups. With a position requested, the answer is given only for a direct
// popup of the top level (or the top level itself), with the popup's position there.
HMENU menu_find_by_command(int command, int *position);
// The menu that holds the submenu (when given) or the item, depth-first, with the position.
HMENU menu_find_in_submenu(HMENU menu, HMENU submenu, int command, int *position);

// ---- The saved layout of a display mode ([mode] normal and compact) --------------------

constexpr int MODE_FIELDS = 15;

// The layout of the mode being left: the restored frame rectangle, whether it was
// maximised, and the bar, menu and window settings.
void mode_layout_capture(const RECT &restored, int maximised, int (&fields)[MODE_FIELDS]);
// "%d,%d,..." of the fifteen fields.
void mode_layout_format(const int (&fields)[MODE_FIELDS], char (&out)[BUF_NAME]);
// A saved layout read for the mode being entered; missing or empty fields take the
// mode's defaults.
void mode_layout_parse(const char *text, int compact, int (&fields)[MODE_FIELDS]);
// Applies fields 6 to 15; compact mode then forces the treebar shown at the top.
void mode_layout_apply(const int (&fields)[MODE_FIELDS], int compact);
// The frame rectangle of a mode entered for the first time, in a monitor's work area.
RECT mode_first_frame(int compact, const RECT &work);
// Open-in-frame default of a window kind when leaving compact mode.
int mode_in_frame_default(int kind, int subtype);
