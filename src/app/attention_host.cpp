// The native build has no windows: nothing flashes, no icon is added, no tip window opens.
#ifndef _WIN32

#include "app/attention.h"

namespace {

// Fills the AttentionSeam table with functions that do nothing or answer zero, null or empty text,
// so code that goes through the seam runs without a window system. The work area, the taskbar edge
// and the font answer with fixed values instead.
void host_flash(HWND) {}
void host_set_text(HWND, const char *) {}
void host_get_text(HWND, char *out, int size)
{
    if (size > 0)
        out[0] = 0;
}
int host_zero_window(HWND) { return 0; }
int host_notify(int, int, HICON, const char *) { return 0; }
HICON host_strip(int, int) { return nullptr; }
HICON host_icon(int) { return nullptr; }
HICON host_file_icon(const char *, int) { return nullptr; }
void host_destroy_icon(HICON) {}
int host_zero() { return 0; }
void host_show(int) {}
void host_nothing() {}
int host_key(int) { return 0; }
void host_front(HWND) {}
HWND host_tip_create(TipRecord *) { return nullptr; }
void host_tip_destroy(HWND) {}
void host_tip_place(TipRecord *, int, const RECT *) {}
void host_tip_repaint(TipRecord *, int) {}
void host_work_area(RECT *work) { *work = {0, 0, 1024, 768}; }
int host_edge() { return 3; }
int host_width(void *, const char *) { return 0; }
// Reports success with an empty face name and a height of 12, so a caller that checks the result
// still gets a usable, repeatable height. The face buffer must hold at least one character.
int host_font(char *face, int *height)
{
    face[0] = 0;
    *height = 12;
    return 1;
}
HWND host_foreground() { return nullptr; }
void host_check_item(HWND, int) {}
void host_window(HWND) {}

}  // namespace

// The table is filled by position, so its entries must follow the field order of AttentionSeam.
// Fields with the same signature share one function, as host_zero does for several.
const AttentionSeam *attention_system_seam()
{
    static const AttentionSeam seam = {
        host_flash,     host_set_text,     host_get_text,    host_zero_window,
        host_notify,    host_strip,        host_icon,        host_file_icon,   host_destroy_icon,
        host_zero,      host_show,         host_nothing,     host_key,         host_zero,
        host_front,     host_zero_window,  host_tip_create,  host_tip_destroy, host_tip_place,
        host_tip_repaint, host_work_area,  host_edge,        host_zero,        host_zero,
        host_zero,      host_width,        host_font,        host_zero,        host_zero_window,
        host_foreground, host_check_item, host_window,      host_window};
    return &seam;
}

#endif
