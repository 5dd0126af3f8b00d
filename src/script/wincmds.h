// Custom windows and window contents: /window and /renwin, the line commands /aline /dline
// /iline /rline /sline /cline, /loadbuf and /savebuf, /clear and /clearall, /close and /closemsg.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/text.h"
#include "core/wintypes.h"
#include "win/window.h"

struct CommandContext;
struct Window;

// ---- /window words ------------------------------------------------------------------------

// What the words of one /window command ask for. Numbers beyond the 32-bit range saturate.
struct WindowWords {
    WindowRequest request;       // the new window's options
    char switches[BUF_NAME];     // the switch word's letters (without '-'), empty when none
    int activate;                // a
    int activity;                // g[N]: the level, -1 not given
    int stops_follow;            // "-t" alone: the stops are the words after the name
    char name[BUF_NAME];
    int geometry[4];             // x y w h; WIN_REQUEST_UNSET where not given
    int geometry_count;          // 0, 2 or 4
    int has_edit;
    char edit_text[BUF_NAME];    // the edit-box preset word as given
    int has_icon;
    char icon[BUF_PATH];         // full path of an existing icon file
    int icon_index;
    int has_popup;               // 1: popup holds the file, 2: the words asked for none
    char popup[BUF_PATH];
    int stop_values[50];         // the stops after the name ("-t" alone), 0 after the last
    int error;                   // -1 none, else the command error code
};
// Reads a /window command's words (words[0] the command name). The name is not looked up.
// Fills out and returns 1, or 0 with out->error set.
int window_read_command(char **words, WindowWords *out);
// Reads a tab-stop list into 50 stops: each value below 1 ends it, one not above the last is
// raised past it; the rest are 0. values/count: numbers as written.
void window_read_stops(const char *const *values, int count, int *stops);
// A letter's number: the digits at p (an optional '-' first), saturated to 32 bits; def when
// there are none. *end is left after them.
int wincmd_number(const char *p, int def, const char **end);

// ---- /loadbuf and /savebuf ranges and reading ----------------------------------------------

struct LineRange {
    int mode;       // 0 every line, 1 the last `first` lines, 2 lines first..last (from 1)
    int first, last;
};
// A range word: "N" the last N, "N-M" N to M, "N-" the last N. 0 when the word does not
// begin with a digit.
int wincmd_read_range(const char *word, LineRange *out);
// The next line of a text file into out (a line buffer): at most 4,150 characters (the rest
// of a longer line is skipped), line feed and carriage returns removed, a NUL ending the
// text. 0 at the end of the file.
int loadbuf_next_line(FILE *file, char *out);
// The lines a load takes: the section's when one is named (up to the next section, blank
// lines at its end dropped), else the file's, then those the range keeps. 0 when the
// section is not found.
int loadbuf_collect(FILE *file, const char *section, const LineRange &range, std::vector<std::string> &out);
// Indexes of the items a range keeps out of count: [*from, *to).
void wincmd_range_span(const LineRange &range, int count, int *from, int *to);

// ---- What the handlers do to list boxes and windows -----------------------------------------

struct WinContentOps {
    int (*count)(HWND list);
    // The index of the item of exactly that text, or -1.
    int (*find_exact)(HWND list, const char *text);
    // Adds (index -1) or inserts an item with its colour: its index, or -1.
    int (*add)(HWND list, int index, const char *text, intptr_t colour);
    // Deletes an item: the number left, or -1 when there was none.
    int (*remove)(HWND list, int index);
    // Sets an item's colour and repaints the item.
    void (*set_data)(HWND list, int index, intptr_t colour);
    // Selects (1) or deselects (0) an item; others are deselected unless keep.
    void (*select)(HWND list, int index, int on, int keep);
    void (*deselect_all)(HWND list);
    int (*sorted)(HWND list);
    void (*reset)(HWND list);
    void (*redraw)(HWND list, int on);
    void (*caret_top)(HWND list);
    // Empties a window (win_clear_buffer).
    void (*clear)(HWND window, int side_list, int repaint);
    // The scroll page of a window in pieces.
    int (*page)(Window *window);
    // Holds a window's list box from drawing while rows go in: it is drawn once, when the
    // script yields to the queue (a no-op where drawing must go on at once).
    void (*hold)(HWND list);
};
extern WinContentOps wincmd_ops;
// The system's operations (wincmds_win.cpp; the native build has no list boxes).
WinContentOps wincmd_system_ops();

int cmd_window(CommandContext *cmd);
int cmd_renwin(CommandContext *cmd);
int cmd_aline(CommandContext *cmd);
int cmd_loadbuf(CommandContext *cmd);
int cmd_savebuf(CommandContext *cmd);
int cmd_clear(CommandContext *cmd);
int cmd_close(CommandContext *cmd);
