// The two questions that guard live connections: before the program exits, and before
// the status window of one of several connections is closed.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/wintypes.h"

// String-table ids of the questions and their reasons.
constexpr int STR_EXIT_TITLE = 3901;
constexpr int STR_EXIT_QUESTION = 3902;
constexpr int STR_STATUS_TITLE = 3908;
constexpr int STR_STATUS_QUESTION = 3909;

// Reason bits of the exit question: 1 always ask, 2 connected, 4 channels open, 8 chats or
// private windows open, 16 DCC transfers in progress, 32 a song playing.
int exit_reason_bits();
// Reason bits of closing a status window: 1 always ask, 2 connected, 4 channels open,
// 8 private windows open; 0 when no question is due.
struct Window;
int status_close_reason_bits(const Window *status);

// The question's text: the first line, then (unless the bits are just the "always" bit)
// a line break and the reason lines in bit order.
void confirm_text(int first_id, const int *reason_ids, int bits, char (&out)[BUF_LINE]);

// 1 go on with the exit, 0 the user said No.
int app_confirm_exit(HWND parent);
// 1 go on with the close, 0 the user said No.
int status_confirm_close(HWND status_window);

// What the questions look at outside the records. Tests install their own.
struct ConfirmSeam {
    int (*song_playing)();             // the song device is open
    int (*window_shown)(HWND window);  // visible and not minimised
    int (*is_mdi_child)(HWND window);
    uint64_t (*ticks)();               // milliseconds
};
// Null restores the system's.
void confirm_set_seam(const ConfirmSeam *seam);
const ConfirmSeam *confirm_system_seam();
