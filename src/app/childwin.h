// Windows of every kind: creation and closing, their controls and layout, the child window
// procedure with the MDI client, and arranging and activating windows in the frame.
#pragma once

#include "core/wintypes.h"
#include "win/window.h"

struct Window;
struct ServerConnection;

// ---- Creation and closing -----------------------------------------------------------------

// Placement default of each kind: 1 new windows open inside the frame, 0 on the desktop.
int win_kind_in_frame(int kind, int subtype);
void win_kind_set_in_frame(int kind, int subtype, int in_frame);
// The class of a kind and subtype ("Quib_Status" ...), or null.
const char *win_kind_class(int kind, int subtype);
// The [windows] keys a creator tries: up to max_full full entries in order (a null key
// stands for the window's own key), then a size-only key (or null), and the size a kind
// opens at without any entry (0: the system's). Returns the number of full keys.
int win_kind_position_keys(int kind, int subtype, const char **full_keys, int max_full, const char **size_key,
                           int *default_width, int *default_height);

// Pending creation parameters, filled by win_create and the creators.
struct WinCreateParams {
    const char *class_name;
    char title[306];
    int x, y, width, height;  // INT32_MIN: the system default
    unsigned long style;
    int custom_style;         // the style came from a custom window's request
    unsigned long ex_style;
    int show_flags;           // 1 minimise, 2 show, 4 maximise, 8 no activation
};
extern WinCreateParams win_create_params;
// The custom window request the next custom window is made from (the window command and
// the re-creation fill it).
extern WindowRequest win_pending_request;
// One-shot flags: the next status window, and the next query-family or DCC window, open
// minimised.
extern int win_next_status_minimised;
extern int win_next_query_minimised;
// The re-creation target of win_set_desktop while it runs (1 frame, 0 desktop), else -1.
extern int win_recreate_target;
// Program-wide single windows, cleared when they close.
extern HWND win_finger_hwnd;
extern HWND win_urls_hwnd;
extern HWND win_notify_hwnd;

HWND win_create_window(Window *window, int in_frame);
void win_show_created(Window *window, int build_menu);
int win_on_close(HWND window);
int win_fire_close_event(HWND window);
HWND win_set_desktop(HWND window, int target);

// ---- Controls and geometry ------------------------------------------------------------------

void win_set_border_style(Window *window);
HWND win_create_pane(Window *window);
HWND win_create_listbox(Window *window, unsigned long style);
HWND win_create_editbox(Window *window, int flags);
// Holds a window's list box from drawing while line commands add rows to it, so that a burst
// of rows is drawn once: the window posts itself WIN_MSG_LIST_DRAW, which draws the box again
// whole once the queue gets to it. 1 when the box is held (or was already); 0 when it draws
// at once as before: not a window's list box, or scrolled past its last row (turning drawing
// on again would pull its rows down).
int win_list_hold_drawing(HWND list);
// Forgets a hold, as drawing turned on again does: 1 when the box was held.
int win_list_hold_end(HWND list);
void win_recreate_controls(Window *window);
void win_layout_children(HWND window, int reason);
void win_layout_children(Window *window, UINT reason);
void win_get_full_client_rect(HWND window, RECT *out);
void win_get_position(HWND window, int *x, int *y, int *width, int *height);
void ui_get_work_area(RECT *area);
int sys_get_metric(int index);
void win_update_system_menu(HWND window);
void win_build_system_menu(Window *window);
void win_activate(HWND window);
void win_update_state_icon(Window *window);
void mdi_refresh_maximized();
// The frame message that runs mdi_refresh_maximized.
constexpr UINT MSG_MDI_REFRESH = 0x8065;
Window *win_prev_record(Window *window);
// 1 when the edit boxes are rich edit controls ("RichEdit20A").
int win_rich_edit_in_use();

// ---- Child window procedure and MDI client --------------------------------------------------

// Order of two rows of a channels list ("channel<tab>users<tab>topic") by the connection's
// sort mode: 1 users (more first), 2 topic (rows without one last), 3 arrival order, else
// the row text; ties by the row text, all without regard to case. Negative: a first.
int chanlist_compare_rows(const char *a, const char *b, int mode);
// The user count a row sorts by in mode 1.
long chanlist_row_users(const char *row);
// The same order with each row's user count already read by chanlist_row_users.
int chanlist_compare_counted(const char *a, long users_a, const char *b, long users_b, int mode);
// Order of two rows of the other sorted lists: without regard to case; an empty text is
// equal to anything.
int win_list_compare_texts(const char *a, const char *b);

HWND mdi_create_client();
void mdi_get_client_rect(RECT *out, int screen);
void win_on_activate(HWND window);
int win_restore_focus(HWND window);
void win_paint_gaps(HWND window, HDC dc, const RECT *client);
// The last window handled by the activation code and the two most recently activated.
extern HWND win_last_handled;
extern HWND win_last_activated;
extern HWND win_before_last_activated;

// ---- Arranging and activating ------------------------------------------------------------------

// Switches the system's minimise/restore animation off for the length of an arrangement or a
// creation, and back on when the outermost of nested calls ends.
void win_animation_off();
void win_animation_back();

int win_activate_child(HWND window, int flags);
// 1 while the foreground window belongs to the program.
int win_program_active();
void win_minimize(HWND window, int flags);
void win_update_minimized_visibility();
void win_redraw_frame(Window *window);
void win_redraw_frame(HWND window);
void win_zorder_by_connection();
void win_follow_connection(Window *window);
void win_zorder_for_arrange(int insert_on_top, int ctrl_sensitive);
void win_tile(int packed);
void win_cascade(int ctrl_sensitive);
void win_arrange_icons();
void mdi_auto_arrange(HWND window, int send);
int win_is_in_foreground(HWND window);
int win_is_in_background(HWND window);
int win_needs_attention(HWND window);
int win_mark_attention(HWND window);
void win_draw_attention_frames(Window *window);
