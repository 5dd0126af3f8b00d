// Log files of windows: names and places, opening with a session header, closing with a
// footer, the line format, the size cap, re-deriving files on day, option and network
// changes; reading logs back from their end; the per-window logging switch.
#pragma once

#include <cstdint>

#include "core/wintypes.h"

struct Window;
struct ServerConnection;
struct TextLine;

// Strings of the log format; writer and reader take them from the one table.
constexpr int LOG_STR_SESSION_START = 3701;
constexpr int LOG_STR_SESSION_CLOSE = 3702;
constexpr int LOG_STR_STOPPED = 3703;
constexpr int LOG_STR_SAVE_AS = 3704;
constexpr int LOG_STR_STARTED = 3705;
constexpr int LOG_STR_OPEN_FAILED = 3706;
constexpr int LOG_STR_SESSION_IDENT = 3709;
constexpr int LOG_STR_SESSION_TIME = 3713;

constexpr intptr_t LOG_CLOSED = -1;

enum { LOG_PATH_FOLDER = 1, LOG_PATH_NETWORK = 2, LOG_PATH_DATE = 4 };
enum { LOG_DAY_CHANGED = 1, LOG_OPTIONS_CHANGED = 2, LOG_NETWORK_KNOWN = 3, LOG_CONN_RESET = 4,
       LOG_WINDOW_CLOSING = 5 };

void log_base_name(const char *window_name, char *out, ServerConnection *conn);
int log_build_path(char *path, int kind, int network_flag, int days_back, ServerConnection *conn);
int log_open(Window *window, int header);
void log_close(Window *window, int footer);
// Appends one line to the window's log; the text may be changed in place (codes stripped).
// no_stamp 1 writes it without the log's time stamp.
int log_write_line(Window *window, char *text, int no_stamp, uint32_t colour);
int log_cap_size(const char *path);
void log_handles_all(int reopen);
void log_update_files(Window *window, ServerConnection *conn, int reason);
void log_day_tick();

// Reading back.
TextLine *log_read_tail(const char *path, int max_lines, int flags, Window *window, int *error);
char *log_line_filter(Window *window, TextLine *gathered, char *line, const char *stamp, const char *ident,
                      int ident_len, const char *start, int start_len, const char *close, int close_len);
void log_reload(Window *window);

// The logging switch.
const char *log_ini_key(const char *window_name, int read);
int log_toggle_for_window(HWND window, int report, int save, int ask, const char *file, int action, int flags);

// The clock the log names and the day tick read (seconds since 1970); tests set their own.
extern int64_t (*log_clock)();

// File handles of logs: opened for appending shared for reading and writing (mode 0) or
// for reading shared for reading only (mode 1); LOG_CLOSED on failure.
intptr_t logf_open(const char *path, int mode);
int logf_write(intptr_t file, const void *data, int length);
int64_t logf_seek(intptr_t file, int64_t offset, int from_end);  // the new position or -1
int logf_read(intptr_t file, void *data, int length);             // bytes read or -1
void logf_close(intptr_t file);

// The window system calls of the switch (system menu marks). Tests install their own.
struct LogSwitchSeam {
    int (*has_menu)(Window *window);
    // -1 leaves a mark alone: Default, On, Off checked; Save and log enabled.
    void (*marks)(Window *window, int def, int on, int off, int save_enabled);
};
void log_switch_set_seam(const LogSwitchSeam *seam);
