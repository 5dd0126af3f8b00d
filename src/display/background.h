// Background pictures of windows and of the MDI client: the [background] settings, the
// picture of each window and the window-menu marks of its method.
#pragma once

#include "core/wintypes.h"

struct Window;

// The record that holds the MDI client's background ("@mdi"), or null.
extern Window *background_main;

// Creates the MDI client's background record and loads its picture (start-up).
void background_init_main();
// Frees a window's picture, its rendering and its file name.
void background_free_picture(Window *window);
// The picture dialog of the window menu: a chosen file is loaded, stored and shown.
void background_choose_file(HWND window);
// The [background] key a window reads first ("status", "wmessage", "wfinger" or its own key:
// the name, or the part of it after its first blank) into key (a name buffer).
void background_window_key(const Window *window, char *key);
// The kind's key a window follows ("wchannel"; "wchat" or "wserv" and then "wquery" when
// those are empty or "none"; "wquery") with its value: 0 for windows without one.
int background_type_key(const Window *window, char *key, char *value);

// What the settings need of the window system. Tests install their own.
struct BackgroundSeam {
    // Loads the file as the window's picture: null when it cannot be read.
    HBITMAP (*load)(Window *window, const char *path);
    // Deletes the picture, the rendering and the painter's copy.
    void (*free_bitmaps)(Window *window);
    // Renders the picture for the client size (force: even when the size is unchanged).
    void (*render)(Window *window, int force);
    // Shows the window's background again (the MDI client's for the main record).
    void (*repaint)(Window *window);
    // The method marks of the window menu and the follow-the-default mark.
    void (*menu_marks)(Window *window, int method, int follows);
};
// Null restores the system's.
void background_set_seam(const BackgroundSeam *seam);
const BackgroundSeam *background_system_seam();
