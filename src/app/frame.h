// The frame window as the program's message hub: the private messages every part posts to
// it and its timers (their ids are in win/msgids.h), the start message, the automatic
// connection, and the bookkeeping of which window of the program is active.
#pragma once

#include <cstdint>

#include "core/lock.h"
#include "core/wintypes.h"
#include "win/msgids.h"

struct TextLine;

// Activation state.
extern HWND app_active_hwnd;          // the frame while a window of the program is in front
extern HWND app_active_last_seen;     // the last value APPACTIVE was fired for
extern HWND app_last_active_child;    // the last window ACTIVE was fired for
extern uint64_t frame_click_time;     // when a click last activated the frame, else 0
extern HWND frame_click_hwnd;
// Posters of 0x8042 raise it first; the frame lowers it when handling one.
extern int bar_refresh_counter;
// URLs waiting to be opened, in arrival order.
extern TextLine *url_queue;
// Ticks of the keep-on-top timer over the program's life.
extern int keep_on_top_ticks;

// The frame's window procedure for everything but its private messages and timers.
// A private message of the frame: 1 with *result set when the frame handles it, 0 when it
// goes to the default frame procedure.
int frame_on_private(UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result);
// A timer of the frame.
void frame_on_timer(UINT_PTR id);
// The 0x8043 lock request (sent; the answer matters).
LRESULT frame_lock_request(LPARAM lparam);
// Takes ownership of a heap text and opens queued URLs in arrival order.
void frame_url_queue_add(char *heap_text);
// Activation bookkeeping. Flags: 1 refresh the maximised child first, 2 run again 50 ms
// later, 4 also track the window as the active child.
void app_on_activate(HWND window, int flags);
// Gives the focus back to the right window: 1 when it was given.
int frame_restore_focus();
// WM_CLOSE of the frame: flags bit 0 no question, bit 1 restart, bit 2 run the update.
void frame_on_close(WPARAM flags);

// What the frame's logic does to the window system. Tests install their own.
struct FrameSeam {
    void (*set_timer)(UINT id, UINT ms);
    void (*kill_timer)(UINT id);
    void (*post)(UINT message, WPARAM wparam, LPARAM lparam);     // to the frame
    LRESULT (*send)(UINT message, WPARAM wparam, LPARAM lparam);  // to the frame
    // Makes the frame topmost when it is not.
    void (*keep_on_top)();
    // The foreground window belongs to this thread, is neither minimised nor hidden, and
    // is neither a tip nor the scripts editor.
    int (*program_in_front)();
    int (*window_shown)(HWND window);  // visible and not minimised
    void (*send_window)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void (*update_title)();  // the frame's caption
};
// Null restores the system's.
void frame_set_seam(const FrameSeam *seam);
const FrameSeam *frame_system_seam();
const FrameSeam *frame_seam();
