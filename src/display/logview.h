// The log viewer: listing, searching, merging, renaming and deleting log files while windows
// may be writing them. The dialogs (611 viewer, 620 merge) sit in logview_win.cpp.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/wintypes.h"

struct TextLine;

// The procedures of the viewer (611) and merge (620) dialogs.
INT_PTR QUIB_CALLBACK dlg_log_viewer_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR QUIB_CALLBACK dlg_log_merge_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Viewer state, one per program.
extern HWND viewer_window;
extern int search_state;        // 0 idle, 1 scanning, 2 stop requested
extern int refresh_pending;
extern int64_t bytes_total;
extern int64_t bytes_done;
extern int last_percent;
extern int folder_index;        // kept while the program runs
extern int merge_delete;

constexpr int LOG_SEARCH_CHUNK = 16384;
constexpr int LOG_SEARCH_OVERLAP = 50;
constexpr int LOG_HISTORY_MAX = 10;

// What a scan asks of the dialog between chunks; null members do nothing.
struct LogScanHooks {
    void (*progress)(void *ctx);  // bytes_done changed
    void (*pump)(void *ctx);      // let waiting messages through (the Stop button)
    void *ctx;
};

// "Main folder" then every subfolder of base (not starting with '.'), each once.
TextLine *log_viewer_folder_list(const char *base);
// The folder a selection stands for: index above 0 with a text is the log folder's subfolder.
void log_viewer_folder_path(const char *base, int index, const char *entry, char *out);
// The .log files of folder in the sort order n4[29]; with a search text only those whose name
// or content holds it (wildcards when it has '*' or '?'). Each node: text the name, num2 the
// size. Stops early when search_state becomes 2.
TextLine *log_viewer_scan_files(const char *folder, const char *search, int names_only, const LogScanHooks *hooks);
// 1 when the file's content holds the lower-cased search text.
int log_viewer_file_matches(const char *path, const char *search, int wildcard, const LogScanHooks *hooks);
// The list line of a file: "%s (%s)" with the formatted size.
void log_viewer_item_text(const char *name, int64_t size, char *out);
// The name of a list line: the text before its last blank.
void log_viewer_item_name(const char *item, char *out);

// File operations; each closes the logs of windows writing the files and reopens them.
int log_merge_files(TextLine *files, const char *target, int delete_flag);
int log_viewer_rename(const char *folder, const char *old_name, const char *new_name);
int log_viewer_delete(const char *folder, const char *name);

// Search history: newest first, at most ten.
void log_viewer_history_add_text(TextLine **history, const char *text);
void log_viewer_history_store(TextLine *history);
TextLine *log_viewer_history_load();
// Closing: by the buttons the folder choice and the history are kept; by the title bar not.
void log_viewer_closing(int by_button, int folder_selection, TextLine *history);
