// The switchbar: one button per open window, docked to an edge of the frame, wrapping into
// rows across the frame or scrolling along its side.
#pragma once

#include "core/wintypes.h"

struct Window;
struct ServerConnection;

// ---- Layout ---------------------------------------------------------------------------------

// One button in window-list order: what the layout reads and what it places.
struct SwitchbarItem {
    int kind;
    int unbound;
    const void *connection;
    // Placed by the layout.
    RECT rect;
    int order;       // 1, 2, ... for a visible button, 0 for none
    int separator;   // a group separator is drawn in front of it
};

struct SwitchbarLayoutInput {
    int client_width, client_height;
    int side;                  // 0 bottom, 1 top, 2 left, 3 right
    int row_height;
    int extra_rows;            // forced into 0..9
    int fixed_size, auto_rows, locked;
    int offset;                // first shown button of a vertical bar
    int treebar_same_side;     // vertical: the treebar is shown on the same side
    int themed, toolbar_same_side;
};

struct SwitchbarLayoutResult {
    int extra_rows;            // after automatic adjustment, 0..9
    int changed;               // the number of rows changed
    int offset;                // corrected scroll offset
    int up_arrow, down_arrow;
    int button_width;          // across: the button width less its 4-pixel frame
    int slots;                 // along: the buttons that fit
};

// Lays out count items (each of which has a button and a caption) and fills in their places.
void switchbar_layout_compute(const SwitchbarLayoutInput &in, SwitchbarItem *items, int count,
                              SwitchbarLayoutResult &out);
// The width of a transfer's progress bar over a button's inner width (one more when pressed):
// at least 1 above 0 %, at most the inner width.
int switchbar_progress_width(int inner, int pressed, double percent);
// Extra rows read from the settings: outside 0..9 they count as 0.
int switchbar_extra_rows_read(int value);

// ---- Windows and their buttons -------------------------------------------------------------

// 1 when the window gets a button of its own.
int switchbar_has_button(Window *window);
// The caption of a listed window's button (one shared buffer), or null.
const char *switchbar_button_text(Window *window);
// Called on entry to every switchbar redraw (tests see when and in what order it was asked);
// null by default.
extern void (*switchbar_redraw_observer)(Window *window);
// Called on entry to every blink start (tests see when it was asked); null by default.
extern void (*switchbar_blink_start_observer)();
// 1 in the half of the blink period when blinking buttons show their tint.
int switchbar_blink_phase();
// The left-click action on a window's button, and the choice of the group menu (1 when it
// named a live window).
void switchbar_click(Window *window);
int switchbar_activate_menu_item(int id);
// 1 when the window's button blinks.
int switchbar_blink_wanted(Window *window);
// The activity a button shows: a folded status button the strongest of the windows folded
// into it (2 over 1 over 3); finger, URL and notify windows keep buttons and their own level.
int switchbar_shown_activity(Window *window);
// The palette colour (0..15) of an activity, or -1 for the button-text colour.
int switchbar_activity_colour(int activity);
// The windows a folded status button lists in its menu, in list order; their number (at most
// max).
int switchbar_group_members(Window *status, Window **out, int max);
// The status window of a window's connection, or null.
Window *switchbar_status_of(Window *window);
// 1 when the status window's group is folded into its button.
int switchbar_is_folded(Window *status);
