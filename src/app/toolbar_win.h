// The toolbar window: its messages, timers, drawing and the seams its tests use.
#pragma once

#include "core/wintypes.h"

struct ToolbarData;
struct ToolbarButton;

// Messages of the toolbar window (wParam a command id or an index, as each says).
enum : UINT {
    TB_MSG_FIRST = 1025,
    TB_MSG_ENABLE = 1025,        // command id, low word of lParam: set or clear
    TB_MSG_CHECK = 1026,
    TB_MSG_PRESS = 1027,
    TB_MSG_HIDE = 1028,
    TB_MSG_INDETERMINATE = 1029,
    TB_MSG_IS_ENABLED = 1033,    // the state bit, -1 for no such button
    TB_MSG_IS_CHECKED = 1034,
    TB_MSG_IS_PRESSED = 1035,
    TB_MSG_IS_HIDDEN = 1036,
    TB_MSG_IS_INDETERMINATE = 1037,
    TB_MSG_SET_STATE = 1041,
    TB_MSG_GET_STATE = 1042,
    TB_MSG_ADD_PICTURES = 1043,  // image count, high word of lParam: resource id
    TB_MSG_ADD_BUTTONS = 1044,   // count, array of records
    TB_MSG_INSERT = 1045,        // index, record
    TB_MSG_DELETE = 1046,        // index
    TB_MSG_GET_BUTTON = 1047,    // index, out record
    TB_MSG_COUNT = 1048,
    TB_MSG_COMMAND_TO_INDEX = 1049,
    TB_MSG_ITEM_RECT = 1053,     // index, out rectangle
    TB_MSG_SET_STYLE = 1080,
    TB_MSG_GET_STYLE = 1081,
    TB_MSG_DATA = 1084,
    TB_MSG_NAME_TO_INDEX = 1085, // -, name
    TB_MSG_MOVE = 1086,          // from index, to index
    TB_MSG_BUTTON_BY_INDEX = 1087,
    TB_MSG_BUTTON_BY_ID = 1088,
    TB_MSG_LAST = 1088,
};

// Timers of the toolbar window: the pointer left the bar, the end of a disconnect's confirmation.
constexpr UINT TOOLBAR_LEAVE_TIMER = 125;
constexpr UINT TOOLBAR_CONFIRM_TIMER = 126;

// The data of a toolbar window, or null.
ToolbarData *toolbar_data_of(HWND window);
// Builds the built-in buttons (reset: deleting the present ones first) and syncs them: 1 ok.
int toolbar_init_builtin(int reset);
// Shows the confirming disconnect button until timer 126 fires.
void toolbar_show_confirm();
// The rectangle of the first shown button that is not a separator (a default one when there
// is none): 0 and an empty one without a shown toolbar.
int toolbar_first_button_rect(RECT *out);
int toolbar_get_item_rect(ToolbarData *data, int index, RECT *out);
void toolbar_invalidate_button(HWND window, ToolbarData *data, int index);
void toolbar_invalidate_command(HWND window, ToolbarData *data, int command);
// Invalidates (erasing) and updates one button.
void toolbar_refresh_button(int command);

// Drawing.
void draw_solid_rect(HDC dc, int x, int y, int width, int height, COLORREF colour);
void toolbar_draw_button_frame(HDC dc, int x, int y, int width, int height, int state, int hot);
void toolbar_draw_button(HDC dc, HDC picture_dc, int x, int y, int width, int height, ToolbarData *data,
                         ToolbarButton *button, int position);
// The whole bar into a device context of the client's size (paint null: every button).
void toolbar_render(HDC dc, ToolbarData *data, const RECT &client, const RECT *paint);
void toolbar_paint(HWND window, ToolbarData *data);

// The about button's smile.
extern int toolbar_smile;
// The anchor of the next right-click menu (screen coordinates): the clicked button.
extern RECT toolbar_menu_anchor;
// Seams for tests: told of each right-click menu asked for (its builder and kind), and the
// window under the pointer for the leave timer (null: the system's).
extern void (*toolbar_menu_observer)(const char *builder, int kind, const RECT *anchor);
extern HWND (*toolbar_window_at)(POINT at);
