// Log files of windows.
#pragma once

#include <cstdint>

struct Window;
struct ServerConnection;

// The log file name of a window (no folder).
void log_base_name(const char *window_name, char *out, ServerConnection *conn);

// Appends one line to the window's log; the text may be changed in place (codes stripped).
// no_stamp 1 writes it without the log's time stamp.
int log_write_line(Window *window, char *text, int no_stamp, uint32_t colour);
