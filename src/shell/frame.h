// The frame window as the program's message hub: the private messages every part posts to
// it, its timers with fixed ids, the start message, the automatic connection, and the
// bookkeeping of which window of the program is active.
#pragma once

#include <cstdint>

#include "core/lock.h"
#include "core/wintypes.h"

struct TextLine;

// Frame timers (ids are fixed).
constexpr UINT TIMER_ACTIVATE = 122;
constexpr UINT TIMER_DDE_QUEUE = 123;
constexpr UINT TIMER_SWITCHBAR_BLINK = 124;
constexpr UINT TIMER_POPUP_DESTROY = 126;
constexpr UINT TIMER_FLASH = 127;
constexpr UINT TIMER_TRAY_RESTORE = 128;
constexpr UINT TIMER_CUSTOM_MOUSE = 129;
constexpr UINT TIMER_TRAY_SENT = 130;
constexpr UINT TIMER_TRAY_RECEIVED = 131;
constexpr UINT TIMER_TRAY_CONNECTING = 132;
constexpr UINT TIMER_DCC_SEND_START = 133;
constexpr UINT TIMER_AGENT = 134;
constexpr UINT TIMER_AGENT_SLOW = 136;
constexpr UINT TIMER_KEEP_ON_TOP = 137;
constexpr UINT TIMER_NICKLIST_PANEL = 138;
constexpr UINT TIMER_UPDATE_CHECK = 139;
// Counts query close guards down; apart from the panel timer so that neither keeps the other
// running.
constexpr UINT TIMER_CLOSE_GUARD = 140;
// Turns nick-list drawing back on after a burst of server lines (its own timer procedure).
constexpr UINT TIMER_NICKLIST_REDRAW = 141;

constexpr UINT WM_COMMAND_MESSAGE = 0x0111;

// Every private message of the frame lies in the application range; the frame's window
// procedure hands each message there to frame_on_private, so a new one needs no other change.
constexpr UINT MSG_FRAME_PRIVATE_FIRST = 0x8000;
constexpr UINT MSG_FRAME_PRIVATE_LAST = 0xBFFF;
// Private messages the frame itself posts or sends (the rest are in frame.cpp's table).
constexpr UINT MSG_IDENTD_START = 0x8029;
constexpr UINT MSG_FINGER_SERVER_START = 0x802D;
constexpr UINT MSG_DCC_SERVER_START = 0x8033;
constexpr UINT MSG_BAR_REFRESH = 0x8042;
constexpr UINT MSG_LOCK_REQUEST = 0x8043;
constexpr UINT MSG_AGENT_VISIBILITY = 0x8047;
// The speech characters' AGENT events: posted by the server's call-backs so that script runs
// only after the server call has returned.
constexpr UINT MSG_AGENT_EVENTS = 0x8067;
// Phrases the voice-command service heard: VCMD fires once its call has returned.
constexpr UINT MSG_VCMD_HEARD = 0x8068;
constexpr UINT MSG_CONN_TOGGLE = 0x8054;
constexpr UINT MSG_CHANFOLDER_OPEN = 0x8053;
constexpr UINT MSG_URL_OPEN = 0x805A;
constexpr UINT MSG_EDITOR_CLOSE = 0x8050;
constexpr UINT MSG_CHILD_RELAYOUT = 0x806F;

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
