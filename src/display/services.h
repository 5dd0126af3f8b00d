// Services of the display that the shell's frame and tick call.
#pragma once

#include "core/wintypes.h"

struct Window;
struct ServerConnection;

// Log files follow a change of the local date.
void log_day_tick();
// Set when nick-list entries are marked for recolouring; the tick then recolours them.
extern int nicklist_recolour_pending;
void nicklist_recolour_marked();
// Moves a window's sliding nick-list panel one step (mode 2 from the frame's timer):
// non-zero while it is still moving.
int nicklist_panel_layout(Window *window, int mode);
// Set while the frame's nick-list panel timer runs.
extern int nicklist_panel_timer_on;
// The Ctrl+K popup: opens it above an edit field (placement 1 above the caret, 4 by the
// dialog placement): 1 when opened, 0 when one is open already or it cannot be made.
int colour_popup_open(HWND edit, int placement);
// 1 while it is open.
int colour_popup_is_open();
void colour_popup_close();
// Registers the handlers of the frame messages this part owns (core/msgroute.h).
void display_register_messages();
// The frame message that closes the popup once its click has been handled.
constexpr UINT COLOURPOPUP_CLOSE_MESSAGE = 0x803F;
// Ends a text selection in progress.
void textsel_end();
// Moves the selection being made to the pointer, and copies it.
void textsel_track(Window *window);
void textsel_copy(Window *window);
// Starts a selection at a point of the window's client area and extends it to another.
void textsel_start(Window *window, int x, int y);
void textsel_track_to(Window *window, int x, int y);
// Scrolls a window whose drag ended to the end of its text: the final scroll position.
int textsel_autoscroll(HWND window);
// The hotlink under the mouse (window client coordinates) for an event: 1 double click,
// 2 right click, 3 left button down, 0 and 4 test only. 1 when the word is a hotlink.
int hotlink_handle_mouse(HWND window, LPARAM position, int event);
// Renders a window's background picture when it is out of date; force renders it again.
void background_paint(Window *window, int force);
// Sets halftone or colour-on-colour stretching for the areas: 1 halftone.
int gdi_pick_stretch_mode(HDC dc, int dest_width, int dest_height, int source_width, int source_height);
// Copies the MDI client's rendered background into the client.
void background_blit_main();
// The font dialog for a window; beeps when the handle is not a window.
void font_dialog_for_window(HWND window);

