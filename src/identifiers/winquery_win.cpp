// The window system's answers for the window, mouse, graphics and sound identifiers.
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/options.h"
#include "core/process.h"
#include "core/text.h"
#include "display/editctl.h"
#include "display/textdraw.h"
#include "display/textfmt.h"
#include "display/font.h"
#include "events/event.h"
#include "extensions/services.h"
#include "identifiers/handler.h"
#include "identifiers/winquery.h"
#include "script/records.h"
#include "app/childwin.h"
#include "app/mouse.h"
#include "app/services.h"
#include "win/window.h"

namespace {

// The limit of 32 bytes holds any long long: the longest is 20 characters with its sign, plus the
// terminator.
void idfq_put_number(char *out, long long n)
{
    snprintf(out, 32, "%lld", n);
}

// Whole names are compared without regard to case, so "X" matches "x" but "dx" does not.
int idfq_is(const char *property, const char *name)
{
    return _stricmp(property, name) == 0;
}

// A program window's state: hidden unless a shown bar still lists it, then minimised,
// maximised or normal.
const char *idfq_program_state(Window *w)
{
    if (!IsWindowVisible(w->hwnd)) {
        int sb = option_get(OPT_SWITCHBAR_SHOWN) != 0, tb = option_get(OPT_TREEBAR_SHOWN) != 0;
        // A bar that is not shown counts for nothing, even if it still lists the window. A hidden
        // window that is listed goes on to the tests below and is reported by its minimised or
        // maximised state.
        int listed = (sb && switchbar_has_button(w)) || (tb && treebar_has_node(w));
        if (!listed)
            return "hidden";
    }
    if (IsIconic(w->hwnd))
        return "minimized";
    if (IsZoomed(w->hwnd))
        return "maximized";
    return "normal";
}

// Returns 1 as soon as the property is recognised, even where the value left in out is empty; 0
// means that no name matched.
int idfq_program(Window *w, HWND hwnd, const char *p, char *out)
{
    if (idfq_is(p, "x") || idfq_is(p, "y") || idfq_is(p, "w") || idfq_is(p, "h") || idfq_is(p, "dx") ||
        idfq_is(p, "dy")) {
        int x = 0, y = 0, width = 0, height = 0;
        win_get_position(hwnd, &x, &y, &width, &height);
        if (idfq_is(p, "dx") || idfq_is(p, "dy")) {
            // The position of an MDI child is relative to the MDI client, so it is turned into
            // screen coordinates: x 10 in a client whose corner is at screen x 200 gives dx 210.
            if (win_is_mdi_child(hwnd)) {
                POINT pt = {x, y};
                ClientToScreen(app_mdi_client_hwnd, &pt);
                x = pt.x;
                y = pt.y;
            } else {
                // Other windows already have screen coordinates; dx and dy count from the work
                // area of the monitor that holds the point. With a work area starting at 1920, x
                // 2000 gives dx 80.
                RECT work = {};
                POINT pt = {x, y};
                monitor_get_rects(nullptr, &pt, &work, nullptr);
                x -= work.left;
                y -= work.top;
            }
            idfq_put_number(out, idfq_is(p, "dx") ? x : y);
            return 1;
        }
        idfq_put_number(out, idfq_is(p, "x") ? x : idfq_is(p, "y") ? y : idfq_is(p, "w") ? width : height);
        return 1;
    }
    if (idfq_is(p, "dw") || idfq_is(p, "dh")) {
        idfq_put_number(out, idfq_is(p, "dw") ? w->textRect.right : w->textRect.bottom);
        return 1;
    }
    if (idfq_is(p, "bw") || idfq_is(p, "bh")) {
        BITMAP bm;
        // A background picture is rendered into the same field of other windows.
        if (!w->isPicture || !w->pictureBitmap || !GetObjectA(w->pictureBitmap, sizeof bm, &bm))
            out[0] = 0;
        else
            idfq_put_number(out, idfq_is(p, "bw") ? bm.bmWidth : bm.bmHeight);
        return 1;
    }
    if (idfq_is(p, "state")) {
        buf_copy(out, BUF_LINE, idfq_program_state(w));
        return 1;
    }
    if (idfq_is(p, "icon")) {
        // With the switchbar shown, having a button there is what counts; without it, the window
        // must be minimised and still visible.
        int on = option_get(OPT_SWITCHBAR_SHOWN) ? switchbar_has_button(w)
                                                  : IsIconic(hwnd) && IsWindowVisible(hwnd);
        buf_copy(out, BUF_LINE, on ? "on" : "off");
        return 1;
    }
    if (idfq_is(p, "mdi")) {
        buf_copy(out, BUF_LINE, win_is_mdi_child(hwnd) ? "$true" : "$false");
        return 1;
    }
    if (idfq_is(p, "ontop")) {
        int top = (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        buf_copy(out, BUF_LINE, top ? "$true" : "$false");
        return 1;
    }
    // Only the first five letters are compared, so longer names starting with "title" match too.
    // The value is the caption after its first blank: "#chat some topic" gives "some topic", and a
    // caption without a blank gives an empty value.
    if (_strnicmp(p, "title", 5) == 0) {
        char caption[BUF_LINE];
        caption[0] = 0;
        GetWindowTextA(hwnd, caption, BUF_LINE);
        const char *blank = strchr(caption, ' ');
        buf_copy(out, BUF_LINE, blank ? blank + 1 : "");
        return 1;
    }
    return 0;
}

int idfq_special(HWND hwnd, int which, const char *p, char *out)
{
    RECT r = {};
    if (idfq_is(p, "x") || idfq_is(p, "y") || idfq_is(p, "w") || idfq_is(p, "h")) {
        GetWindowRect(hwnd, &r);
        idfq_put_number(out, idfq_is(p, "x")   ? r.left
                             : idfq_is(p, "y") ? r.top
                             : idfq_is(p, "w") ? r.right - r.left
                                               : r.bottom - r.top);
        return 1;
    }
    if (idfq_is(p, "dx") || idfq_is(p, "dy") || idfq_is(p, "dw") || idfq_is(p, "dh")) {
        if (which == IDFQ_MDI) {
            mdi_get_client_rect(&r, 1);
        } else {
            // A client rectangle starts at 0,0, so it is moved to its place on the screen; its
            // size stays the same. A client of 800 by 600 at 100,50 becomes 100,50 to 900,650, and
            // dw is still 800.
            GetClientRect(hwnd, &r);
            POINT pt = {0, 0};
            ClientToScreen(hwnd, &pt);
            OffsetRect(&r, pt.x, pt.y);
        }
        idfq_put_number(out, idfq_is(p, "dx")   ? r.left
                             : idfq_is(p, "dy") ? r.top
                             : idfq_is(p, "dw") ? r.right - r.left
                                                : r.bottom - r.top);
        return 1;
    }
    int visible = IsWindowVisible(hwnd) != 0;
    if (idfq_is(p, "state")) {
        // The tray test must come first, since a frame hidden in the tray is also not visible and
        // would otherwise count as minimised.
        const char *s = !visible && hwnd == app_frame_hwnd && tray_icon_shown() ? "tray"
                        : IsIconic(hwnd) || !visible                            ? "minimized"
                        : IsZoomed(hwnd)                                        ? "maximized"
                                                                                : "normal";
        buf_copy(out, BUF_LINE, s);
        return 1;
    }
    if (idfq_is(p, "icon")) {
        // Unlike the state above, a window that is merely hidden does not count as an icon.
        buf_copy(out, BUF_LINE, IsIconic(hwnd) && visible ? "on" : "off");
        return 1;
    }
    return 0;
}

}  // namespace

int idfq_window_property(Window *window, HWND hwnd, int which, const char *property, char *out)
{
    // Cleared before any test, so out is a valid empty string on every return of 0.
    out[0] = 0;
    if (!hwnd || !IsWindow(hwnd))
        return 0;
    if (which == IDFQ_PROGRAM)
        return window ? idfq_program(window, hwnd, property, out) : 0;
    return idfq_special(hwnd, which, property, out);
}

HWND idfq_previous_active()
{
    // The stored handle can outlast its window, so it is tested at each call.
    return win_before_last_activated && IsWindow(win_before_last_activated) ? win_before_last_activated : nullptr;
}

int idfq_edit_read(HWND edit, int rich, char *out, int size, int *start, int *end)
{
    // The results are set before the handle is tested, so a failed read still leaves them defined;
    // out needs room for at least one byte.
    out[0] = 0;
    *start = *end = 0;
    if (!IsWindow(edit))
        return 0;
    edit_get_text(edit, rich, out, size);
    edit_get_selection(edit, rich, start, end);
    return 1;
}

void idfq_mouse(IdfCall *call, const char *p, char *out)
{
    out[0] = 0;
    EventContext *event = call->ctx ? call->ctx->event : nullptr;
    // Properties are matched by their first letters here. The keys come first because they need
    // neither a position nor a window.
    if (_strnicmp(p, "key", 3) == 0) {
        int keys = 0;
        // An event x of -1 means that no recorded mouse event applies, and the live state is read
        // instead.
        if (mouse_event_x != -1)
            keys = mouse_event_keys;
        else
            mouse_get_key_state(&keys);
        idfq_put_number(out, keys);
        return;
    }
    int is_x = _strnicmp(p, "x", 1) == 0, is_y = _strnicmp(p, "y", 1) == 0;
    int is_win = _strnicmp(p, "win", 3) == 0, is_lb = _strnicmp(p, "lb", 2) == 0;
    // A script dialog's event whose dialog is still open: its client area.
    ScriptDialog *dialog = nullptr;
    // The event's dialog pointer is only compared with the list, and the handle is read from the
    // list entry, so a dialog that has left the list is not touched.
    if (event && event->dialog)
        for (ScriptDialog *d = script_dialogs; d; d = d->next)
            if (d == event->dialog && IsWindow(d->hwnd))
                dialog = d;
    // Here .win keeps the empty value set above, while .mx, .my, .dx and .dy go on to the general
    // code below.
    if (dialog && (is_x || is_y || is_win || is_lb)) {
        POINT pt;
        GetCursorPos(&pt);
        ScreenToClient(dialog->hwnd, &pt);
        if (is_x || is_y)
            idfq_put_number(out, is_x ? pt.x : pt.y);
        else if (is_lb)
            buf_copy(out, BUF_LINE, "$false");
        return;
    }
    POINT pt;
    Window *w = nullptr;
    HWND control = nullptr;
    // The recorded position is used as screen coordinates, like that of GetCursorPos, so the
    // conversions below serve both cases.
    if (mouse_event_x != -1) {
        pt.x = mouse_event_x;
        pt.y = mouse_event_y;
        w = win_find_by_hwnd(call->window);
        control = w ? w->hwnd : nullptr;
    } else {
        GetCursorPos(&pt);
        control = WindowFromPoint(pt);
        HWND owner = control ? win_find_owner(control) : nullptr;
        // When the control under the pointer leads to no owner, its parent is tried once.
        if (!owner && control)
            owner = win_find_owner(GetParent(control));
        w = owner ? win_find_by_hwnd(owner) : nullptr;
    }
    if (_strnicmp(p, "mx", 2) == 0 || _strnicmp(p, "my", 2) == 0) {
        POINT m = pt;
        // Without an MDI client the screen position is given unchanged.
        if (app_mdi_client_hwnd)
            ScreenToClient(app_mdi_client_hwnd, &m);
        idfq_put_number(out, p[1] == 'x' || p[1] == 'X' ? m.x : m.y);
        return;
    }
    if (_strnicmp(p, "dx", 2) == 0 || _strnicmp(p, "dy", 2) == 0) {
        RECT work = {};
        monitor_get_rects(nullptr, &pt, &work, nullptr);
        idfq_put_number(out, p[1] == 'x' || p[1] == 'X' ? pt.x - work.left : pt.y - work.top);
        return;
    }
    if (is_lb) {
        // Answered before the test for a window, so a pointer over none of the program's windows
        // gives "$false" and not an empty value.
        buf_copy(out, BUF_LINE, w && w->listHwnd && control == w->listHwnd ? "$true" : "$false");
        return;
    }
    if (!w)
        return;
    if (is_win) {
        buf_copy(out, BUF_LINE, w->name);
        return;
    }
    if (is_x || is_y) {
        POINT c = pt;
        // The position counts from the control under the pointer, or from the window itself during
        // a mouse event, where control is the window's own handle.
        ScreenToClient(control && IsWindow(control) ? control : w->hwnd, &c);
        idfq_put_number(out, is_x ? c.x : c.y);
    }
}

int idfq_measure(Window *window, const char *text, const char *face, int size, int weight, int codes,
                 int want_height)
{
    // The font comes first because the measuring record needs the height it returns.
    int height = font_create_measure(window, face, size, weight, DEFAULT_CHARSET);
    TextMeasureRecord m{};
    m.text = text;
    m.face = face;
    m.height = height;
    m.weight = weight;
    m.charset = DEFAULT_CHARSET;
    m.flags = (want_height ? TEXT_FLAG_HEIGHT : TEXT_FLAG_WIDTH) | (codes ? 0 : TEXT_FLAG_RAW_CODES);
    m.utf8_allowed = window && window->encoding == 2;
    m.window = window;
    // Null or empty text, or a null or empty face, measures 0.
    return text && *text && face && *face ? text_measure_formatted(&m) : 0;
}

int idfq_pixel(Window *window, int x, int y, uint32_t *colour)
{
    if (!window || !window->pictureBitmap)
        return 0;
    // GetPixel reads through a device context, so the bitmap is selected into a temporary one in
    // memory.
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return 0;
    HGDIOBJ old = SelectObject(dc, window->pictureBitmap);
    *colour = (uint32_t)GetPixel(dc, x, y);
    // The old bitmap goes back before the context is deleted, so that the picture is not left
    // selected in it.
    SelectObject(dc, old);
    DeleteDC(dc);
    return 1;
}

