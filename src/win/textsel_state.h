// The window in which the user is dragging a text selection, or null. Buffer trimming
// leaves that window's lines alone until the drag ends.
#pragma once

struct Window;

extern Window *textsel_drag_window;
// Called first by every end of a selection, so that order checks can see it; null when
// nobody watches.
extern void (*textsel_end_observer)();
