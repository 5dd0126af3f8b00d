// Window positions in [windows] (per window, per kind, per network), cascaded default
// places, and window transparency.
#pragma once

#include <cstdint>
#include <vector>

#include "core/wintypes.h"

struct Window;
struct ServerConnection;

// The system's "use the default position" value.
constexpr int WINPOS_DEFAULT = INT32_MIN;

// One [windows] entry: "x,w,y,h,state,in frame,on top".
struct WinPosEntry {
    int x, w, y, h;
    int state;      // 0 normal, 1 minimised or hidden, 2 maximised
    int in_frame;   // 1 MDI child, 0 desktop window
    int on_top;
};
void winpos_parse_entry(const char *text, WinPosEntry *out);
void winpos_format_entry(const WinPosEntry &e, char *out, int size);

// The key of a window: key when given and not empty, else the window's own key; with a
// live connection its network variant ("key-network"). One shared buffer, valid until the
// next call.
const char *winpos_key(const Window *window, const char *key, ServerConnection *conn);
// Loads an entry: 1 when one was found. x and y come back as WINPOS_DEFAULT for a size-only
// entry, and a place off its area is pulled back to the area's edge.
int winpos_load(HWND window, const char *key, int *x, int *width, int *y, int *height, int *state, int *in_frame,
                int *on_top, ServerConnection *conn);
// Writes an entry from its values (what winpos_save gathers from the window): mode 0 the
// own key, 1 the kind default, 2 size only. The result of the last settings write.
int winpos_write(Window *window, const char *key, int mode, WinPosEntry entry);
// Gathers the window's placement and writes it; in_frame -1 takes where it is now.
int winpos_save(HWND window, const char *key, int in_frame, int mode);
// Deletes the window's own entry and its network variant (with_default 1: the kind default
// of channel and query-family windows instead).
void winpos_delete(HWND window, int with_default);
// Moves a window back to its stored place.
void winpos_restore(HWND window);
// A default place for a new window: parameters at WINPOS_DEFAULT are filled in.
void winpos_cascade(int *x, int *y, int *w, int *h, RECT *area, int in_frame);
// Keeps a rectangle inside an area; width and height at least 10.
void winpos_clamp(int *x, int *y, int *w, int *h, int left, int top, int right, int bottom);

// Transparency percentage 0..75 ([options] n4[34]) as a layered-window alpha.
int winpos_alpha_of_percent(int percent);
int win_set_alpha(HWND window, int alpha, int update_now);
void win_apply_transparency(HWND window, int all);
void win_import_layers_setting();

// Cascade counters: the frame's (from 0) and the desktop's (-1 until first used).
extern int winpos_cascade_frame;
extern int winpos_cascade_desktop;

// What positions need of the window system. Tests install their own.
struct WinPosSeam {
    // Work area and full rectangle of the monitor nearest the point (or the window).
    void (*monitor_rects)(HWND window, const POINT *point, RECT *work, RECT *monitor);
    // The MDI client's client rectangle (origin 0, 0); 0 when there is none.
    int (*mdi_client_rect)(RECT *out);
    // The top-left corners of the MDI children, in the client's coordinates.
    void (*child_corners)(std::vector<POINT> *out);
    // Caption height + sizing frame height - 2.
    int (*cascade_step)();
};
void winpos_set_seam(const WinPosSeam *seam);
const WinPosSeam *winpos_system_seam();

// The frame's place as [windows] main, then the main settings file flushed: 1 when it reached
// the disk. Without a frame (or in the native build) only the flush.
int settings_save_main_window();
