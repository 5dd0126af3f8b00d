// Printing into windows: the per-line print options, adding logical lines to a window's
// text buffer wrapped into pieces that fit its text area, separator lines, and re-wrapping
// stored lines after the width or the font changed.
#pragma once

#include <cstdint>

#include "core/textline.h"
#include "core/wintypes.h"

struct Window;

// Set by a caller just before a print call, consumed and reset by it.
struct PrintLineOptions {
    int32_t wrap_column;      // 0 wrap by width; > 0 fixed fitting count; < 0 by width, new id per piece
    int32_t indent;           // blanks before every continuation piece (at most 1024)
    int32_t beep_mode;        // 0 none, 1 in the background, 2 also when scrolled back
    int32_t highlight_check;  // 0 none, 1 match, 2 match without the first word
    int32_t add_timestamp;
    int32_t flash;
    int32_t no_log;
    int32_t message_line;
    const char *message_nick;
    int32_t count_activity;   // default 1
};
extern PrintLineOptions print_opts;
// Puts every option back to its default.
void print_opts_reset();

// A random 71 of every 100 lines are only invalidated instead of painted at once.
extern int fast_text;
// While non-zero (a server read burst is under way) printed lines only note that their panes
// need painting, so that each window paints once when the burst is over, not once per line,
// and the burst can tell paints others asked for from its own.
extern int print_hold_paints;
// At the end of the hold: the panes that took lines meanwhile are marked for painting.
void print_release_held_paints();

constexpr int PRINT_INDENT_MAX = 1024;
// A piece printed within this many ms of the pane's last paint only invalidates it.
constexpr int PRINT_PAINT_GAP_MS = 30;

// Prints a line: in a status window between two separators in the Info text colour.
void win_print_line(HWND window, char *text, uint32_t colour);
void win_print_line(HWND window, const char *text, uint32_t colour);
// Adds one logical line (the caller's text is cut to 4150 characters in place).
int win_add_line(HWND window, char *text, uint32_t colour);
int win_add_line(HWND window, const char *text, uint32_t colour);
// The same for a window record.
int win_add_line_record(Window *window, char *text, uint32_t colour);
void win_add_separator(HWND window, uint32_t colour);
void win_add_separator_record(Window *window, uint32_t colour);

// Appends one piece made from last_line_id and the wrap options; 0 when memory runs out.
int win_buffer_append(Window *window, char *text, int layout_width, uint32_t colour, int stamp_length);
// Re-wraps every line whose layout is out of date: 1 when any was.
int win_relayout_lines(Window *window);
// Re-wraps the logical line of node for width; returns its last new piece, or node when
// there was nothing to re-wrap. device is an open measuring device or null.
TextLine *win_rewrap_line(void *device, Window *window, TextLine *node, int width);

// The attention level a line leaves: levels only rise, in the order 0, 3 (other text),
// 1 (message), 2 (highlight). Returns current when the line leaves it alone.
int activity_level_after(int current, int highlighted, int message);

// The separator text: [text] linesep ("-" by default, empty for "none", a blank for "space").
const char *print_separator_text();

// How one piece of a logical line is cut: the wrap rules without the device.
struct WrapInput {
    const char *piece;  // the piece buffer: prefix and the remaining text
    int length;         // its length n
    int prefix;         // stamp (first piece) or indent blanks (continuation)
    int first;          // 1 for the first piece
    int fit;            // the fitting count F
    int utf8;
    int codepage;       // double-byte code page, 0 none
};
// The cut length: how many characters of the piece buffer make the piece.
int wrap_cut_length(const WrapInput &in);

// What printing asks of the window system. The system's is used unless tests install one.
struct PrintSeam {
    // A measuring device on the window's text pane with the window font; null when none.
    void *(*open)(Window *window);
    void (*close)(void *device);
    int (*extent)(void *device, const char *text, int length, int utf8);
    int (*select_font)(void *device, int bold, int underline);
    // Paints the visible lines now (device may be null).
    void (*paint)(Window *window, void *device, const RECT *area);
    // Invalidates the text pane without erasing.
    void (*invalidate)(Window *window);
    // 1 when the window is minimised or hidden.
    int (*minimised_or_hidden)(Window *window);
    // Starts the frame's close-guard timer unless it runs.
    void (*start_close_guard_timer)();
    // The attention state of the window (the shell's rules).
    int (*in_background)(Window *window);
    int (*needs_attention)(Window *window);
    // The clock (ms) that spaces paints while lines pour in; a seam without one paints
    // every piece at once.
    uint64_t (*now_ms)();
};
// The shell's attention answers, for seams that keep them.
int print_shell_in_background(Window *window);
int print_shell_needs_attention(Window *window);
void print_set_seam(const PrintSeam *seam);
const PrintSeam *print_seam();
