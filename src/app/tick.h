// The one-second tick of the frame: the program's clock for everything that counts in
// seconds.
#pragma once

#include <cstdint>

#include "core/wintypes.h"

// The frame timer that runs the tick.
constexpr UINT TIMER_MAIN_TICK = 120;

// Countdowns other parts set and the tick counts down; 0 or below is left alone.
extern int dde_client_idle_countdown;   // the cached DDE client conversation
extern int dcc_server_timeout;          // the DCC server's pending client
extern int identd_countdown;            // the ident server's client
// The DCC chat and DCC get confirmation dialogs while open, with their time-outs.
extern HWND dcc_chat_confirm_dialog;
extern int dcc_chat_confirm_timeout;
extern HWND dcc_get_confirm_dialog;
extern int dcc_get_confirm_timeout;
// 1 at program start until the update check has been started once.
extern int update_check_pending;
// 1 while a tick runs.
extern int main_tick_running;

// Seconds passed since the last tick: a clock set back, or more than an hour passed
// (a long suspension), counts as one second.
int tick_elapsed(int32_t now, int32_t last);

// One tick. Called only by the frame for its timer 120.
void main_tick();

// What the tick does outside itself. Tests install their own.
struct TickSeam {
    int32_t (*now)();                 // calendar seconds
    int (*dialog_open)(HWND dialog);  // 1 while the dialog exists
    void (*dialog_cancel)(HWND dialog);  // posts the dialog its Cancel command
};
// Null restores the system's.
void tick_set_seam(const TickSeam *seam);
const TickSeam *tick_system_seam();
