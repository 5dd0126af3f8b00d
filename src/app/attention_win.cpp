// What flashing, the tray icon and the tips ask of Windows: taskbar flashing, the shell's
// notification icon, icons cut from strips, the tip windows with their painting and mouse,
// and the tip options dialog.
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <cstring>

#include "core/resstr.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "display/textdraw.h"
#include "display/textfmt.h"
#include "events/services.h"
#include "app/app.h"
#include "app/attention.h"
#include "app/childwin.h"
#include "app/draw.h"
#include "app/frame.h"
#include "app/services.h"
#include "win/desktop.h"
#include "win/window.h"

namespace {

// Carries out through the Windows API what the portable attention code asks for by way of the
// AttentionSeam table returned at the end. Tip windows form a loop: a tip window is created with a
// 100 ms timer, tip_proc finds its TipRecord by window handle and passes ticks and clicks to the
// portable tip functions, and tip_paint draws the record. Painting also writes the record's boxes,
// which the mouse handling then tests against. The tip options dialog stands apart and works only
// on the tip_options_dialog array.
constexpr UINT TIP_TIMER = 124;
const char *const tip_class = "Quib_Tip";

// Flashes the caption and the taskbar button together. The count of 1 and the lack of a timer flag
// make this a single flash, so repetition comes from calling it again.
void aw_flash_window(HWND window)
{
    FLASHWINFO info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.hwnd = window;
    info.dwFlags = FLASHW_ALL;
    info.uCount = 1;
    FlashWindowEx(&info);
}

void aw_set_text(HWND window, const char *text)
{
    SetWindowTextA(window, text);
}

void aw_get_text(HWND window, char *out, int size)
{
    if (size <= 0)
        return;
    // Ended before the call, so the caller has a valid empty string even when the window gives no
    // text.
    out[0] = 0;
    GetWindowTextA(window, out, size);
}

int aw_needs_frame(HWND window)
{
    if (!IsWindowVisible(window))
        return 1;
    // An MDI child is known by its extended style or by having the MDI client as parent. The
    // client handle is tested first because GetParent gives null for a top-level window, which
    // would otherwise equal a null client.
    return (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_MDICHILD) != 0 ||
           (app_mdi_client_hwnd && GetParent(window) == app_mdi_client_hwnd);
}

int aw_notify_icon(int message, int flags, HICON icon, const char *tip)
{
    NOTIFYICONDATAA data;
    std::memset(&data, 0, sizeof data);
    data.cbSize = sizeof data;
    data.hWnd = app_frame_hwnd;
    // The shell knows an icon by the pair of window and id, so add, modify and delete must all
    // pass the same two to reach the same icon.
    data.uID = TRAY_ICON_ID;
    if (flags & 1) {
        data.uFlags |= NIF_MESSAGE;
        data.uCallbackMessage = TRAY_CALLBACK;
    }
    // Without a picture the icon flag stays off, so a modify leaves the present picture in place
    // instead of replacing it with nothing.
    if ((flags & 2) && icon) {
        data.uFlags |= NIF_ICON;
        data.hIcon = icon;
    }
    if (flags & 4) {
        data.uFlags |= NIF_TIP;
        buf_copy(data.szTip, sizeof data.szTip, tip ? tip : "");
    }
    // 0 adds and 2 deletes; other values are taken as a modify.
    DWORD op = message == 0 ? NIM_ADD : message == 2 ? NIM_DELETE : NIM_MODIFY;
    return Shell_NotifyIconA(op, &data) ? 1 : 0;
}

// Adds one to the int behind count for each top-level window of class "Quib", and returns TRUE so
// that the enumeration goes on to the end. A longer class name is cut to 15 characters, which
// still cannot equal "Quib".
BOOL CALLBACK aw_count_instances(HWND window, LPARAM count)
{
    char name[16];
    if (GetClassNameA(window, name, sizeof name) && !std::strcmp(name, "Quib"))
        ++*(int *)count;
    return TRUE;
}

// Cuts one 16 by 16 frame out of a strip stored as a single wide icon, copying the same square
// from its colour and mask bitmaps and building a new icon from the two. The caller owns the
// result; null means that loading or building failed.
HICON aw_strip_icon(int strip, int frame)
{
    // The strip's own size: 16 pixels a frame.
    int frames = strip == TRAY_STRIP_CONNECTING ? 11 : 8;
    HICON whole = (HICON)LoadImageA(app_instance_handle, MAKEINTRESOURCEA(strip), IMAGE_ICON, 16 * frames, 16, 0);
    if (!whole)
        return nullptr;
    ICONINFO info;
    HICON result = nullptr;
    // GetIconInfo hands over copies of both bitmaps, so they are deleted below separately from the
    // icon itself.
    if (GetIconInfo(whole, &info)) {
        HDC screen = GetDC(nullptr);
        HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
        HBITMAP colour = CreateCompatibleBitmap(screen, 16, 16);
        HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
        // A black and white icon has no colour bitmap; the result then stays null.
        if (from && to && colour && mask && info.hbmColor) {
            // Frames count from 1: frame 1 starts at pixel 0, frame 3 at 32.
            int x = 16 * (frame - 1);
            HGDIOBJ old_from = SelectObject(from, info.hbmColor);
            HGDIOBJ old_to = SelectObject(to, colour);
            BitBlt(to, 0, 0, 16, 16, from, x, 0, SRCCOPY);
            SelectObject(from, info.hbmMask);
            SelectObject(to, mask);
            BitBlt(to, 0, 0, 16, 16, from, x, 0, SRCCOPY);
            int others = 0;
            EnumWindows(aw_count_instances, (LPARAM)&others);
            // The mark is drawn over the colour picture when the option is on, app_active_hwnd is
            // set and at least two "Quib" windows were counted. The mask was selected last, so the
            // colour bitmap has to be selected again first.
            if (app_active_hwnd && option_get(OPT_TRAY_ALWAYS) && others > 1) {
                SelectObject(to, colour);
                if (HICON mark = (HICON)LoadImageA(app_instance_handle, MAKEINTRESOURCEA(TRAY_ICON_OTHER_INSTANCE),
                                                   IMAGE_ICON, 16, 16, 0)) {
                    DrawIconEx(to, 0, 0, mark, 16, 16, 0, nullptr, DI_NORMAL);
                    DestroyIcon(mark);
                }
            }
            // Both bitmaps must be out of the DCs before the icon is made from them and before
            // they are deleted. CreateIconIndirect takes its own copies, so deleting colour and
            // mask afterwards does not harm the result.
            SelectObject(from, old_from);
            SelectObject(to, old_to);
            ICONINFO made = {TRUE, 0, 0, mask, colour};
            result = CreateIconIndirect(&made);
        }
        if (colour)
            DeleteObject(colour);
        if (mask)
            DeleteObject(mask);
        if (from)
            DeleteDC(from);
        if (to)
            DeleteDC(to);
        ReleaseDC(nullptr, screen);
        if (info.hbmColor)
            DeleteObject(info.hbmColor);
        if (info.hbmMask)
            DeleteObject(info.hbmMask);
    }
    DestroyIcon(whole);
    return result;
}

// Loaded without sharing, so the icon belongs to the caller and has to be destroyed after use.
HICON aw_resource_icon(int id)
{
    return (HICON)LoadImageA(app_instance_handle, MAKEINTRESOURCEA(id), IMAGE_ICON, 16, 16, 0);
}

HICON aw_file_icon(const char *file, int index)
{
    return icon_load(file, index, 1);
}

void aw_destroy_icon(HICON icon)
{
    if (icon)
        DestroyIcon(icon);
}

int aw_frame_state()
{
    HWND frame = app_frame_hwnd;
    if (!frame)
        return 0;
    // The two states are separate bits: a frame that is both minimised and hidden gives 3. With no
    // frame the answer is 0, as for a normal one.
    return (IsIconic(frame) ? 1 : 0) | (IsWindowVisible(frame) ? 0 : 2);
}

void aw_frame_show(int command)
{
    if (app_frame_hwnd)
        ShowWindow(app_frame_hwnd, command);
}

void aw_frame_activate()
{
    HWND frame = app_frame_hwnd;
    if (!frame)
        return;
    BringWindowToTop(frame);
    SetActiveWindow(frame);
    SetForegroundWindow(frame);
    HWND top = app_mdi_client_hwnd ? (HWND)SendMessageA(app_mdi_client_hwnd, WM_MDIGETACTIVE, 0, 0) : nullptr;
    HWND focus = GetFocus();
    // The focus moves only when it is not already in the active child. win_restore_focus gets the
    // first try, and the child itself takes the focus only when that returns 0.
    if (top && !(focus && (focus == top || IsChild(top, focus))) && !win_restore_focus(top))
        SetFocus(top);
}

int aw_key_down(int vkey)
{
    // The high bit means down. GetKeyState gives the key as of the message being handled, not as
    // of this instant.
    return (GetKeyState(vkey) & 0x8000) != 0;
}

// The frame is uncovered on its monitor: walking down from the taskbar (or the top), no
// other visible, not minimised window on the frame's monitor comes first that is itself the
// window found at its own centre.
int aw_frame_uncovered()
{
    HWND frame = app_frame_hwnd;
    if (!frame)
        return 0;
    HWND taskbar = FindWindowA("Shell_TrayWnd", nullptr);
    HWND start;
    if (taskbar) {
        // Putting the taskbar at the head of the topmost windows makes the walk below start from a
        // known place in the stacking order, without moving, resizing or activating it.
        SetWindowPos(taskbar, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        start = GetWindow(taskbar, GW_HWNDNEXT);
    } else {
        start = GetTopWindow(nullptr);
    }
    HMONITOR monitor = MonitorFromWindow(frame, MONITOR_DEFAULTTONEAREST);
    for (HWND w = start; w; w = GetWindow(w, GW_HWNDNEXT)) {
        // The frame was reached before a covering window, so only its own visibility decides.
        if (w == frame)
            return IsWindowVisible(frame) && !IsIconic(frame);
        // Tips are skipped: they sit topmost and would otherwise count as covering the frame.
        if (!IsWindowVisible(w) || IsIconic(w) || tip_is_window(w))
            continue;
        if (MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST) != monitor)
            continue;
        RECT r;
        GetWindowRect(w, &r);
        // A window from 100 to 500 across and 200 to 400 down is tested at 300, 300. If another
        // window is found at that point, this one does not count as covering.
        POINT centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        if (WindowFromPoint(centre) == w)
            return 0;
    }
    // The walk ended without meeting the frame, which is answered as not uncovered.
    return 0;
}

void aw_bring_to_front(HWND window)
{
    if (window)
        SetForegroundWindow(window);
}

int aw_desktop_shown(HWND window)
{
    return !GetParent(window) && IsWindowVisible(window) && !IsIconic(window);
}

// ---- Tip windows ----------------------------------------------------------------------------

LRESULT CALLBACK tip_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Registers the class on the first call and remembers success. A class that already exists counts
// as ready; another failure leaves done at 0, so the next call tries again.
int aw_tip_class_ready()
{
    static int done;
    if (done)
        return 1;
    WNDCLASSEXA wc;
    std::memset(&wc, 0, sizeof wc);
    wc.cbSize = sizeof wc;
    // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK, and tip_on_double_click would
    // not be reached.
    wc.style = CS_SAVEBITS | CS_DBLCLKS;
    wc.lpfnWndProc = tip_proc;
    wc.hInstance = app_instance_handle;
    wc.lpszClassName = tip_class;
    if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return 0;
    done = 1;
    return 1;
}

// Creates the window hidden and without size; aw_tip_window_place shows it later. The record is
// not written here: the caller has to store the returned handle, since tip_proc finds the record
// by it. The timer starts at once, so ticks run even before the tip is shown.
HWND aw_tip_window_create(TipRecord *tip)
{
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, tip_class, "", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, nullptr,
                                  nullptr, app_instance_handle, nullptr);
    if (window)
        SetTimer(window, TIP_TIMER, 100, nullptr);
    return window;
}

void aw_tip_window_destroy(HWND window)
{
    KillTimer(window, TIP_TIMER);
    DestroyWindow(window);
}

// Moves the window to the record's current place and size, cut to rounded corners and, when region
// is given, to that rectangle in window coordinates. Hiding uses the same place and leaves the
// window's shape alone.
void aw_tip_window_place(TipRecord *tip, int show, const RECT *region)
{
    if (!tip->hwnd)
        return;
    if (!show) {
        SetWindowPos(tip->hwnd, HWND_TOPMOST, tip->x, tip->y, tip->shown_width, tip->shown_height,
                     SWP_NOACTIVATE | SWP_HIDEWINDOW);
        return;
    }
    // A region leaves out its right and bottom edges, hence the extra 1: a tip shown at 200 by 60
    // gets a region up to 201 by 61.
    HRGN round = CreateRoundRectRgn(0, 0, tip->shown_width + 1, tip->shown_height + 1, 5, 5);
    if (round && region) {
        HRGN inside = CreateRectRgn(region->left, region->top, region->right, region->bottom);
        if (inside) {
            CombineRgn(round, round, inside, RGN_AND);
            DeleteObject(inside);
        }
    }
    // Once SetWindowRgn succeeds the system owns the region and it must not be deleted; only on
    // failure is it still ours.
    if (round && !SetWindowRgn(tip->hwnd, round, FALSE))
        DeleteObject(round);
    // SWP_NOACTIVATE keeps the user's current window active while a tip appears or slides.
    SetWindowPos(tip->hwnd, HWND_TOPMOST, tip->x, tip->y, tip->shown_width, tip->shown_height,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(tip->hwnd, nullptr, FALSE);
}

// With bar_only just the bar area from the last tip_compute_boxes is invalidated. tip_paint still
// draws the whole picture, but BeginPaint clips the final copy to that area. No erase is asked
// for, as the picture brings its own background.
void aw_tip_repaint(TipRecord *tip, int bar_only)
{
    if (tip->hwnd)
        InvalidateRect(tip->hwnd, bar_only ? &tip->bar_area : nullptr, FALSE);
}

void aw_work_area(RECT *work)
{
    RECT monitor;
    monitor_get_rects(app_frame_hwnd, nullptr, work, &monitor);
}

int aw_taskbar_edge()
{
    return desktop_taskbar_edge(2 | 4);
}

int aw_fullscreen()
{
    return desktop_fullscreen_app();
}

int aw_right_button_over_tip()
{
    // Asks for the button's state at this moment, since the press may have gone to another
    // window's queue.
    if (!(GetAsyncKeyState(VK_RBUTTON) & 0x8000))
        return 0;
    POINT at;
    if (!GetCursorPos(&at))
        return 0;
    HWND under = WindowFromPoint(at);
    return under && IsWindowVisible(under) && tip_find_by_hwnd(under);
}

// Sorts the foreground window: 1 for the frame or something inside it, 2 for another window known
// to win_find_by_hwnd, 0 for the rest.
int aw_foreground_state()
{
    HWND front = GetForegroundWindow();
    // Comparing threads rules out windows of other programs. Minimised or hidden windows, tips and
    // the editor also count as not being in front.
    if (!front || GetWindowThreadProcessId(front, nullptr) != GetCurrentThreadId() || IsIconic(front) ||
        !IsWindowVisible(front) || tip_is_window(front) || (editor_hwnd && front == editor_hwnd))
        return 0;
    HWND frame = app_frame_hwnd;
    if (front == frame || (frame && IsChild(frame, front)))
        return 1;
    if (win_find_by_hwnd(front))
        return 2;
    return 0;
}

// Reads the status-bar font's face, into a buffer of BUF_NAME, and its height. On failure neither
// output is touched, so callers that ignore the result set their own defaults first.
int aw_font(char *face, int *height)
{
    NONCLIENTMETRICSA metrics;
    std::memset(&metrics, 0, sizeof metrics);
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return 0;
    // Windows gives a character height as a negative number and a cell height as a positive one;
    // only the size is kept, so -12 becomes 12.
    buf_copy(face, BUF_NAME, metrics.lfStatusFont.lfFaceName);
    *height = metrics.lfStatusFont.lfHeight < 0 ? -metrics.lfStatusFont.lfHeight : metrics.lfStatusFont.lfHeight;
    return 1;
}

HFONT aw_tip_font(int weight)
{
    char face[BUF_NAME] = "";
    int height = 12;
    aw_font(face, &height);
    // The minus sign asks for a character height, so 12 means 12 pixels without internal leading.
    // The caller must delete the font.
    return CreateFontA(-height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

// Measures in the same bold face and size that tip_paint uses for the headings, so the width found
// for the layout agrees with what is drawn. The context is not used.
int aw_heading_width(void *, const char *text)
{
    HDC dc = GetDC(nullptr);
    HFONT font = aw_tip_font(700);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, text, (int)std::strlen(text), &size);
    // The font must leave the DC before it is deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
    return size.cx;
}

int aw_is_tip_class(HWND window)
{
    char name[32];
    return GetClassNameA(window, name, sizeof name) && !std::strcmp(name, tip_class);
}

HWND aw_foreground()
{
    return GetForegroundWindow();
}

void aw_check_tips_item(HWND window, int item)
{
    HMENU menu = GetSystemMenu(window, FALSE);
    if (!menu)
        return;
    // Checks at most one of the three items; an item outside 304 to 306 clears them all.
    for (int id = 304; id <= 306; id++)
        CheckMenuItem(menu, (UINT)id, MF_BYCOMMAND | (id == item ? MF_CHECKED : MF_UNCHECKED));
}

// ---- Painting and the mouse --------------------------------------------------------------------

void tip_draw_heading(HDC dc, const char *text, int x, int y, int right, HFONT bold, const char *face, int height)
{
    // Fitting works on a copy, so the record keeps its full heading for a later paint at another
    // width.
    char shown[BUF_LINE];
    buf_copy(shown, text);
    RECT rect = {x, y, right, y + height + 4};
    // Fitted in the bold font it is drawn in, as the layout measured it.
    HGDIOBJ old = SelectObject(dc, bold);
    text_fit_ellipsis(dc, shown, &rect, face, height, 700, DEFAULT_CHARSET, 0, 0);
    // Each letter where that measure put it, so the fitted title ends where it was fitted.
    text_place_run(dc, x, y, nullptr, shown, (int)std::strlen(shown), 0, nullptr);
    SelectObject(dc, old);
}

// Draws the whole tip into a memory bitmap and copies it to the window in one step, which avoids
// flicker while the bar shrinks or the tip slides. Later parts go over earlier ones: background,
// icon, close box, bar, headings, text and finally the outline.
void tip_paint(HWND window, TipRecord *tip)
{
    PAINTSTRUCT ps;
    HDC target = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    HDC dc = CreateCompatibleDC(target);
    // Made from the window's DC because a new memory DC holds a monochrome bitmap. A side of zero
    // becomes 1, so a window without size still gets a bitmap.
    HBITMAP picture = CreateCompatibleBitmap(target, client.right ? client.right : 1, client.bottom ? client.bottom : 1);
    if (!dc || !picture) {
        if (dc)
            DeleteDC(dc);
        if (picture)
            DeleteObject(picture);
        // Needed on this path too: without EndPaint the paint started above would stay open.
        EndPaint(window, &ps);
        return;
    }
    HGDIOBJ old_picture = SelectObject(dc, picture);
    FillRect(dc, &client, GetSysColorBrush(COLOR_INFOBK));
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    SetBkMode(dc, TRANSPARENT);
    // A client area of 300 by 80 leaves the content from 8, 8 to 292, 74.
    RECT content = {client.left + 8, client.top + 8, client.right - 8, client.bottom - 6};
    // Must come before the close box and bar area are read below. The size can change between
    // paints, so the boxes are worked out afresh; the mouse code uses those of the last call.
    tip_compute_boxes(tip, client.right, client.bottom);
    // A tip without an icon gets icon 1 of the program for this paint only. That one is destroyed
    // after drawing, while the record's own icon stays with the record.
    HICON icon = tip->icon ? tip->icon : (HICON)LoadImageA(app_instance_handle, MAKEINTRESOURCEA(1), IMAGE_ICON, 16, 16, 0);
    if (icon) {
        DrawIconEx(dc, content.left, content.top, icon, 16, 16, 0, nullptr, DI_NORMAL);
        if (icon != tip->icon)
            DestroyIcon(icon);
    }
    COLORREF face_colour = GetSysColor(COLOR_BTNFACE);
    // The stronger shift while the mouse is over the box gives the hover effect, which is why the
    // mouse code invalidates the box when over_close changes.
    COLORREF edge = colour_shift(face_colour, tip->over_close ? -100 : -50);
    HPEN pen = CreatePen(PS_SOLID, 1, edge);
    HBRUSH brush = CreateSolidBrush(edge);
    const RECT &b = tip->close_box;
    if (pen && brush) {
        HGDIOBJ old_pen = SelectObject(dc, pen);
        HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        RoundRect(dc, b.left, b.top, b.right, b.bottom, 5, 5);
        SelectObject(dc, brush);
        // Each stroke of the cross is a thin four-cornered shape. For a box from 0, 0 to 14, 14
        // the first runs through 4,5 5,4 9,8 and 8,9, the second through 9,5 8,4 4,8 and 5,9.
        POINT one[4] = {{b.left + 4, b.top + 5}, {b.left + 5, b.top + 4}, {b.right - 5, b.bottom - 6}, {b.right - 6, b.bottom - 5}};
        POINT two[4] = {{b.right - 5, b.top + 5}, {b.right - 6, b.top + 4}, {b.left + 4, b.bottom - 6}, {b.left + 5, b.bottom - 5}};
        Polygon(dc, one, 4);
        Polygon(dc, two, 4);
        SelectObject(dc, old_pen);
        SelectObject(dc, old_brush);
    }
    if (pen)
        DeleteObject(pen);
    if (brush)
        DeleteObject(brush);
    RECT bar;
    tip_bar_rect(tip, &bar);
    tip->bar_rect = bar;
    // An empty rectangle means no bar to draw; bar_rect is stored either way.
    if (bar.right > bar.left && bar.bottom > bar.top) {
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        HPEN frame_pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
        if (red && frame_pen) {
            HGDIOBJ old_pen = SelectObject(dc, frame_pen);
            HGDIOBJ old_brush = SelectObject(dc, red);
            Rectangle(dc, bar.left, bar.top, bar.right, bar.bottom);
            SelectObject(dc, old_pen);
            SelectObject(dc, old_brush);
        }
        if (red)
            DeleteObject(red);
        if (frame_pen)
            DeleteObject(frame_pen);
    }
    char face[BUF_NAME] = "";
    int height = 12;
    aw_font(face, &height);
    HFONT bold = aw_tip_font(700);
    // Headings stop 5 pixels before the bar area, so a long title is shortened instead of running
    // into it.
    int heading_right = tip->bar_area.left - 5;
    // The 21 pixels are the 16 of the icon and a gap of 5.
    tip_draw_heading(dc, tip->title, content.left + 21, content.top + 4, heading_right, bold, face, height);
    int headings = 1;
    if (tip->subtitle[0]) {
        tip_draw_heading(dc, tip->subtitle, content.left + 21, content.top + 20, heading_right, bold, face, height);
        headings = 2;
    }
    if (bold)
        DeleteObject(bold);
    char joined[BUF_LINE] = "";
    // The wrapped lines are put back into one text with CR LF between them, so that a single call
    // draws them all; TEXT_FLAG_LINE_BREAKS below goes with this. A line without text still takes
    // its row.
    for (TextLine *l = tip->lines; l; l = l->next) {
        if (l != tip->lines)
            buf_append(joined, "\r\n");
        buf_append(joined, l->text ? l->text : "");
    }
    HFONT normal = aw_tip_font(400);
    if (normal && joined[0]) {
        TextDrawRecord draw = {};
        draw.dc = dc;
        draw.text = joined;
        draw.x = content.left;
        // The text starts below the headings: with the content top at 8 that is 29 for a title
        // alone and 45 with a subtitle.
        draw.y = content.top + 16 * headings + 5;
        draw.clip_left = content.left;
        draw.clip_top = content.top;
        draw.clip_right = content.right;
        draw.clip_bottom = content.bottom;
        // The record's colours are palette values: the tip's own colours go through the DC.
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        SetBkColor(dc, GetSysColor(COLOR_INFOBK));
        draw.keep_dc_colours = 1;
        draw.face = face;
        draw.height = height;  // as measured for the layout
        draw.weight = 400;
        draw.charset = DEFAULT_CHARSET;
        draw.flags = TEXT_FLAG_LINE_BREAKS | TEXT_FLAG_TINT;
        draw.utf8_allowed = 1;
        draw.context = 2;
        HGDIOBJ old = SelectObject(dc, normal);
        text_draw_formatted(&draw);
        SelectObject(dc, old);
    }
    if (normal)
        DeleteObject(normal);
    // GetWindowRgn copies into a region that must already exist. It reports ERROR when the window
    // has no region set, and then no outline is drawn. Otherwise the outline follows the rounded
    // and possibly cut shape from aw_tip_window_place.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (region && GetWindowRgn(window, region) != ERROR) {
        HBRUSH outline = CreateSolidBrush(face_colour);
        if (outline) {
            FrameRgn(dc, region, outline, 1, 1);
            DeleteObject(outline);
        }
    }
    if (region)
        DeleteObject(region);
    BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    // The bitmap has to be selected out before it can be deleted.
    SelectObject(dc, old_picture);
    DeleteObject(picture);
    DeleteDC(dc);
    EndPaint(window, &ps);
}

int tip_in_close_box(TipRecord *tip, LPARAM lparam)
{
    // Read as signed 16-bit values, so 0xFFFF is -1 and not 65535.
    POINT at = {(short)LOWORD(lparam), (short)HIWORD(lparam)};
    return PtInRect(&tip->close_box, at);
}

// Window procedure of the tips. The record is looked up anew for each message and may be null, for
// instance while the window is still being created, so each use of it is guarded.
LRESULT CALLBACK tip_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    TipRecord *tip = tip_find_by_hwnd(window);
    switch (message) {
    case WM_TIMER:
        if (tip && wparam == TIP_TIMER)
            tip_on_timer(tip);
        return 0;
    case WM_PAINT:
        // Without a record the default procedure handles the paint and validates the window;
        // returning 0 here would make WM_PAINT come again and again.
        if (!tip)
            break;
        tip_paint(window, tip);
        return 0;
    // Claims the background is done, since tip_paint covers the whole client area; erasing first
    // would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_NCPAINT: return 0;
    // A click on a tip still arrives as a mouse message but does not take activation from the
    // window the user is working in.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_SETCURSOR: {
        HCURSOR cursor = (GetAsyncKeyState(VK_RBUTTON) & 0x8000)
                             ? LoadCursorA(app_instance_handle, MAKEINTRESOURCEA(71))
                             : nullptr;
        // The program's own cursor shows while the right button is held; the arrow is used
        // otherwise and when that cursor cannot be loaded.
        SetCursor(cursor ? cursor : LoadCursor(nullptr, IDC_ARROW));
        return TRUE;
    }
    case WM_MOUSEMOVE:
        if (tip) {
            int over = tip_in_close_box(tip, lparam);
            // Only a change repaints, so moving about inside or outside the box costs nothing.
            if (over != tip->over_close) {
                tip->over_close = over;
                InvalidateRect(window, &tip->close_box, FALSE);
            }
            // A request for WM_MOUSELEAVE is used up once the message is sent, so it is renewed on
            // each move. Without it the close box would stay highlighted after the pointer left
            // the tip.
            TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, window, 0};
            TrackMouseEvent(&track);
        }
        return 0;
    case WM_MOUSELEAVE:
        if (tip && tip->over_close) {
            tip->over_close = 0;
            InvalidateRect(window, &tip->close_box, FALSE);
        }
        return 0;
    case WM_LBUTTONUP:
        if (tip)
            tip_on_button_up(tip, tip_in_close_box(tip, lparam), (wparam & MK_SHIFT) != 0);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (tip)
            tip_on_double_click(tip, tip_in_close_box(tip, lparam));
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

void aw_activate_window(HWND window)
{
    win_activate_child(window, 1);
}

void aw_minimize_window(HWND window)
{
    win_minimize(window, 1);
}

}  // namespace

// The entries are matched to the fields of AttentionSeam by position alone. Neighbours such as
// aw_fullscreen and aw_right_button_over_tip have the same signature, so the compiler would not
// notice a swap.
const AttentionSeam *attention_system_seam()
{
    static const AttentionSeam seam = {
        aw_flash_window,        aw_set_text,          aw_get_text,         aw_needs_frame,
        aw_notify_icon,         aw_strip_icon,        aw_resource_icon,    aw_file_icon,
        aw_destroy_icon,        aw_frame_state,       aw_frame_show,       aw_frame_activate,
        aw_key_down,            aw_frame_uncovered,   aw_bring_to_front,   aw_desktop_shown,
        aw_tip_window_create,   aw_tip_window_destroy, aw_tip_window_place, aw_tip_repaint,
        aw_work_area,           aw_taskbar_edge,      aw_fullscreen,       aw_right_button_over_tip,
        aw_foreground_state,    aw_heading_width,     aw_font,             aw_tip_class_ready,
        aw_is_tip_class,        aw_foreground,        aw_check_tips_item,  aw_activate_window,
        aw_minimize_window};
    return &seam;
}

// ---- The tip options dialog -----------------------------------------------------------------------

static void tipopts_fill_combo(HWND dialog, int id, const char *low, const char *high, int value)
{
    SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, (LPARAM)low);
    SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, (LPARAM)high);
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    SetDlgItemTextA(dialog, id, text);
}

static int tipopts_read_combo(HWND dialog, int id, int low, int high)
{
    char text[BUF_PATH] = "";
    dlg_control_text(dialog, id, text);
    // Text without a leading number reads as 0 and is raised to low. With limits 5 and 50, "abc"
    // gives 5 and "75" gives 50.
    int value = std::atoi(text);
    return value < low ? low : value > high ? high : value;
}

// Shows and edits tip_options_dialog in place. Only OK writes to the array and ends with IDOK;
// Cancel and closing end with 0 and leave it as it was. Nothing is saved or applied here, so that
// is left to whoever opened the dialog.
INT_PTR CALLBACK tipopts_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    int *values = tip_options_dialog;
    switch (message) {
    case WM_INITDIALOG: {
        // Check boxes 100 to 120 stand for values 0 to 20 in order; OK reads them back by the same
        // rule.
        for (int i = 0; i <= 20; i++)
            CheckDlgButton(dialog, 100 + i, values[i] ? BST_CHECKED : BST_UNCHECKED);
        // Held to the range the box accepts before it is shown: a stored 0 appears as 5, an 80 as
        // 50. The array itself changes only on OK.
        int most = values[TIPOPT_MAXIMUM] < 5 ? 5 : values[TIPOPT_MAXIMUM] > 50 ? 50 : values[TIPOPT_MAXIMUM];
        int delay = values[TIPOPT_DELAY] < 3 ? 3 : values[TIPOPT_DELAY] > 60 ? 60 : values[TIPOPT_DELAY];
        tipopts_fill_combo(dialog, 121, "5", "50", most);
        tipopts_fill_combo(dialog, 122, "3", "60", delay);
        CheckDlgButton(dialog, 123, values[TIPOPT_FULLSCREEN] ? BST_CHECKED : BST_UNCHECKED);
        dlg_place(dialog, 4);
        return TRUE;
    }
    case WM_ACTIVATE:
        help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, 510);
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK:
            for (int i = 0; i <= 20; i++)
                values[i] = IsDlgButtonChecked(dialog, 100 + i) == BST_CHECKED;
            values[TIPOPT_MAXIMUM] = tipopts_read_combo(dialog, 121, 5, 50);
            values[TIPOPT_DELAY] = tipopts_read_combo(dialog, 122, 3, 60);
            values[TIPOPT_FULLSCREEN] = IsDlgButtonChecked(dialog, 123) == BST_CHECKED;
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        }
        break;
    case WM_CLOSE: EndDialog(dialog, 0); return TRUE;
    }
    return FALSE;
}
