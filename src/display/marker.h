// The line marker: an empty line in a window's buffer just above the first line that
// arrived while the window was in the background, drawn as a thin bar; Ctrl+L jumps to it.
#pragma once

#include "core/text.h"
#include "core/wintypes.h"

struct Window;

// [marker] settings.
extern int marker_show;     // new windows show the marker
extern int marker_size;     // bar height, 1-20
extern int marker_colour;   // palette index of the bar
extern int marker_method;   // 0 Ctrl+L toggles, 1 Ctrl+L jumps there and back
extern char marker_picture[BUF_PATH];  // tiled along the bar; empty for none

// Reads [marker] and loads the picture.
void marker_load_settings();
// Writes [marker].
void marker_save_settings();
// Loads (or drops) the bar picture after the settings changed.
void marker_load_picture();
// Deletes the marker's shared drawing objects (shutdown).
void marker_free_objects();

// Mode 0: a line was added (moves the marker when it may); mode 1: refresh after the
// buffer was cleared or the shown switch changed.
void marker_place(Window *window, int mode);
// Ctrl+L: 1 done, 0 when there is no marker (the error signal sounds).
int marker_jump(Window *window);
// Draws the bar into the line rectangle; mode 1 draws only the bar, other modes also
// erase around it.
void marker_draw(Window *window, HDC dc, const RECT *line, int mode);

// 1 when the node is the window's marker line.
struct TextLine;
int marker_is_marker_line(const Window *window, const TextLine *node);
