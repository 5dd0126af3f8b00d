// Services of the app (the frame and its bars, start-up and exit) that other code calls:
// start-up and exit of app/app.h, the window list of win/window.h, and the frame, menu, tray,
// style, layout, bar and tip services. The app may use every folder below it.
#pragma once

#include "core/wintypes.h"
#include "app/app.h"
#include "win/window.h"

struct ServerConnection;

// ---- Command line and external control ------------------------------------------------
// 1 go on with start-up, 0 end it (the link went to a running instance, or a stop switch).
int cmdline_parse();
int cmdline_parse_irc_url(char *link, char *server, char *channels, char *port, char *password);
int app_external_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// ---- Frame window procedure and private messages ------------------------------------
LRESULT QUIB_CALLBACK frame_wndproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void app_post_start();
void app_autoconnect();

// ---- Main menu --------------------------------------------------------------------
// 1 ok, 0 when menu 80 cannot be loaded.
int menu_rebuild_main();

int frame_on_command(HWND window, WPARAM wparam, LPARAM lparam);

// ---- Exit and close confirmations ----------------------------------------------------
// 1 go on with the exit, 0 the user said No.
int app_confirm_exit(HWND parent);

// ---- Tray icon and window flashing -------------------------------------------------
// Operations: 1 add, 2 remove when pending, 5 refresh, 6 remove, 7 tip. 1 done or nothing
// to do, 0 failed or not applicable.
int tray_set_icon(int operation);
// 1 while the tray icon shows.
int tray_icon_shown();
// Adds or removes the tray icon and hides or shows the frame as the always-shown and
// minimise-to-tray options require.
void tray_sync();
// Minimises the frame to the tray: 1 when it did.
int tray_minimize();
struct FlashEntry {
    HWND window;             // the frame for MDI children and hidden windows
    int sound_mode;          // 0 none, 1 beep, 2 the sound file
    char sound_file[BUF_PATH];
    char caption[BUF_NAME];  // 256 usable; shown as it stands, never evaluated
    int phase;               // 0..3
    int sound_repeats;       // 0 unlimited; at 1 the sound stops
    int cycles_left;         // 0 unlimited; -1 expired
    FlashEntry *next;
};
extern FlashEntry *flash_list;
void flash_free(FlashEntry *entry);
// The flash entry of a window, or null.
FlashEntry *flash_find(HWND window);

// ---- Visual styles, drawing helpers and monitors ------------------------------------
int theme_load_library();
void theme_close();
void dwm_update_frame_rendering();

// ---- Child window geometry -----------------------------------------------------------
// The desktop work area, else the desktop window's rectangle.
void ui_get_work_area(RECT *area);

// ---- Child window procedure and MDI client ------------------------------------------
LRESULT QUIB_CALLBACK child_wndproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
HWND mdi_create_client();
// The MDI client's procedure before it was subclassed, or null.
extern WNDPROC mdi_client_old_proc;

// ---- Window positions and transparency -----------------------------------------------
int winpos_load(HWND window, const char *key, int *x, int *width, int *y, int *height, int *state,
                int *in_frame, int *on_top, ServerConnection *conn);
void win_apply_transparency(HWND window, int all);

// ---- Keyboard and message hooks ------------------------------------------------------
LRESULT QUIB_CALLBACK keyboard_hook_proc(int code, WPARAM vkey, LPARAM flags);
LRESULT QUIB_CALLBACK message_hook_proc(int code, WPARAM removal, LPARAM message);

// ---- Bars ----------------------------------------------------------------------------
HWND toolbar_create();
HWND switchbar_create();
HWND treebar_create();
extern HWND toolbar_hwnd;
extern HWND switchbar_hwnd;
extern HWND treebar_hwnd;
// While above 0, the switchbar's redraws and the treebar's syncs only mark what changed and
// leave the painting to the next WM_PAINT: opening or closing a window asks for several
// redraws (the creation, the activation, the focus), and each bar is then painted once.
// The treebar's syncs that select nothing wait meanwhile and run as one, at the latest when
// the last deferral ends, or when a loop inside it (a script's dialog) reads the queue.
extern int bars_paint_deferred;
void treebar_sync_flush();
struct BarsPaintDeferral {
    BarsPaintDeferral() { bars_paint_deferred++; }
    ~BarsPaintDeferral()
    {
        // The waiting sync runs still deferred: the tree paints when the queue is read.
        if (bars_paint_deferred == 1)
            treebar_sync_flush();
        bars_paint_deferred--;
    }
};

// ---- Tips ----------------------------------------------------------------------------
void tips_close_all();
// The tips switch of a window (null: the event tips of windows without their own); 0 off.
int win_get_tips_option(Window *window);
// Tips of a window: 2 default, 1 on, 0 off.
void win_set_tips_option(HWND window, int value);

// ---- Frame layout ----------------------------------------------------------------------
int frame_layout();

// ---- Services the frame, its menus and its layout call -------------------------------
// Tray icon and flashing: a removal waiting for timer 128, the two activity lights of the
// icon and the connecting animation counter.
extern int tray_removal_pending;
extern int tray_light_sent;
extern int tray_light_received;
extern int tray_animation;
void tray_on_notify(LPARAM mouse_message);
// Registers the handlers of the frame messages this part owns (core/msgroute.h).
void shell_register_messages();
void flash_on_timer();
// Ends a window's flashing (the frame included).
void flash_stop(HWND window);
// Captions: active state 0 inactive, 1 active, 2 work it out; default kind 0 none, 1 MDI
// child, 2 frame. 1 when it handled the message or painted.
int win_paint_caption(HWND window, UINT message, WPARAM wparam, LPARAM lparam, int active, int default_kind);
void theme_open();
// Work area and full rectangle of the monitor nearest the point (or the window).
void monitor_get_rects(HWND window, const POINT *point, RECT *work, RECT *monitor);
// Child windows: the maximised child's refresh, the layout of a window's controls, the
// window's place (1 in the frame, 0 on the desktop, -1 the other) and its system-menu item.
void mdi_refresh_maximized();
void win_layout_children(Window *window, UINT reason);
HWND win_set_desktop(HWND window, int target);
void win_insert_desktop_item(HWND window);
// Arrangement.
void win_tile(int flags);
void win_cascade(int flags);
void win_arrange_icons();
void win_update_minimized_visibility();
void mdi_auto_arrange(HWND top_child, int mode);
void win_redraw_frame(HWND window);
// Keys, mouse and tips.
void keys_reset_state();
// 1 when it changed the cursor.
int win_update_link_cursor(int reset);
// The window whose text pane shows a hotlink under the pointer, else null.
extern HWND win_hotlink_window;
// The hotlink under the pointer in that window (empty when none).
extern char win_hotlink_text[];
void custom_check_mouse_leave();
void win_listbox_rclick_select(HWND listbox);
void tips_close_for_activation(HWND window);
// 1 when the window is a tip popup.
int tip_is_window(HWND window);
// Bars: their layouts answer 1 when the bar's required size changed.
int toolbar_layout();
int switchbar_layout();
// The toolbar's thickness: 0 when it does not exist or is not shown.
int toolbar_thickness();
int toolbar_on_command(int command);
void toolbar_sync_builtin_buttons();
// Shows the second scripts button while remote scripts, events or CTCP events are on.
void toolbar_sync_remote_button();
// Shows the disconnect button while the current connection is connected or connecting.
void toolbar_sync_connect_button();
// The notify and URL buttons lit (1) or not (0), or as they last were (2): 0 without a toolbar.
int toolbar_set_notify_indicator(int state);
int toolbar_set_urls_indicator(int state);
void switchbar_blink_tick();
void treebar_sync(HWND select, int mode);
// Called on entry to every sync (tests see when and in what order it was asked); null by default.
extern void (*treebar_sync_observer)(HWND select, int mode);
// Syncs that ran (one asked during a paint deferral with nothing to select may wait and run
// as one with others).
extern int treebar_syncs_run;
// Phase 0 remembers whether the window's treebar node is showing; phase 1 shows it again
// when it was and forgets.
void treebar_track_state(Window *window, int phase);
// Moves a screen point from its monitor's work area to the window's monitor's.
void monitor_translate_point(HWND window, int *x, int *y);
// The treebar's tree control, or null.
extern HWND treebar_tree_hwnd;

// ---- Settings loaders of per-window options, clicks, layers and tips -------------------
void win_load_default_events();
void clicks_load();
void win_import_layers_setting();
void tips_load_options();

// ---- Window text area, scrolling and attention ----------------------------------------
// Refreshes the window's textRect (the pane's client area less the scroll bar unless
// ignore_scroll_bar) and copies it out; the record, or null.
Window *win_get_text_rect(HWND window, RECT *out, int ignore_scroll_bar);
// Recomputes scrollMax: mode 0 keeps the position (clamped), 1 goes to the end, others keep it.
void win_update_scroll_range(Window *window, int mode);
// At the end of a burst of server lines: the scroll bars of the windows that took lines get
// their range and position.
void win_apply_held_scroll_bars();
// 1 when the program is active and the window is the visible, not minimised active window.
int win_is_in_foreground(HWND window);
int win_is_in_background(HWND window);
// 1 when new text in the window should raise its attention level.
int win_needs_attention(HWND window);
// Draws the attention frames of one window (null: all).
void win_draw_attention_frames(Window *window);
// Beeping and flashing switches with "use the global option" resolved.
int win_get_beep_option(Window *window);
int win_get_flash_option(Window *window);
// Repaints one switchbar button (null: the whole bar).
void switchbar_redraw(Window *window);
// Opens or closes the switchbar group of a status window.
void switchbar_toggle_window(HWND status);
// 1 when the window has a switchbar button / a treebar node.
int switchbar_has_button(Window *window);
int treebar_has_node(Window *window);
// 1 while switchbar buttons blink; the tick starts the blinking when a window wants it.
extern int switchbar_blinking;
// 1 when the window's switchbar button blinks (its icon is tinted in the blink phase).
int switchbar_blink_wanted(Window *window);
void switchbar_blink_start();
// Starts flashing a window (null: the frame) with an optional request.
struct FlashRequest {
    char caption[BUF_LINE];  // empty: none
    int sound_mode;
    char sound_file[BUF_PATH];
    int repeat;              // 0 unlimited
};
void flash_start(HWND window, FlashRequest *request);
// Raises an event tip: 1 when a tip was requested.
struct ServerLine;
struct EventExtra;
int tip_show_event(ServerLine *line, int event_type, ServerConnection *conn, EventExtra *extra, HWND window);

// Blinks the tray icon for traffic: kind 1 sent, 2 received or closed (timers 130, 131).
void tray_indicate(int kind);
