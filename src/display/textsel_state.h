// The window in which the user is dragging a text selection, or null. Buffer trimming
// leaves that window's lines alone until the drag ends.
#pragma once

struct Window;

extern Window *textsel_drag_window;
