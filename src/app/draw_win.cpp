// Visual styles and composition bound at run time, caption painting for UTF-8 titles,
// blending, window-kind icons, edges and the monitors under points and windows.
#include <windows.h>

#include <cstring>

#include "win/desktop.h"
#include "core/files.h"
#include "core/options.h"
#include "core/text.h"
#include "core/utf8.h"
#include "display/colour.h"
#include "display/language_options.h"
#include "display/textdraw.h"
#include "display/textfmt.h"
#include "dialogs/services.h"
#include "irc/services.h"
#include "app/app.h"
#include "app/childwin.h"
#include "app/draw.h"
#include "app/frame.h"
#include "app/services.h"
#include "app/switchbar.h"
#include "app/theme.h"
#include "win/window.h"

// ---- Visual styles and composition ---------------------------------------------------------

typedef BOOL(WINAPI *DrawIsAppThemedFn)();
// Theme handles are declared as plain HANDLE here. These signatures and calling conventions must
// match the exported functions exactly, since the cast from FARPROC below gives the compiler
// nothing to check.
typedef HANDLE(WINAPI *DrawOpenThemeDataFn)(HWND, LPCWSTR);
typedef HRESULT(WINAPI *DrawCloseThemeDataFn)(HANDLE);
typedef HRESULT(WINAPI *DrawSetWindowThemeFn)(HWND, LPCWSTR, LPCWSTR);
typedef HANDLE(WINAPI *DrawGetWindowThemeFn)(HWND);
typedef COLORREF(WINAPI *DrawGetThemeSysColorFn)(HANDLE, int);
typedef HRESULT(WINAPI *DrawGetThemeSysFontFn)(HANDLE, int, LOGFONTW *);
typedef HRESULT(WINAPI *DrawDrawThemeBackgroundFn)(HANDLE, HDC, int, int, const RECT *, const RECT *);
typedef HRESULT(WINAPI *DrawDrawThemeTextFn)(HANDLE, HDC, int, int, LPCWSTR, int, DWORD, DWORD, const RECT *);
typedef HRESULT(WINAPI *DrawDwmIsCompositionEnabledFn)(BOOL *);
typedef HRESULT(WINAPI *DrawDwmSetWindowAttributeFn)(HWND, DWORD, LPCVOID, DWORD);
typedef BOOL(WINAPI *DrawAlphaBlendFn)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);
typedef BOOL(WINAPI *DrawGradientFillFn)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);
typedef BOOL(WINAPI *DrawGetMonitorInfoFn)(HMONITOR, MONITORINFO *);
typedef HMONITOR(WINAPI *DrawMonitorFromPointFn)(POINT, DWORD);
typedef HMONITOR(WINAPI *DrawMonitorFromWindowFn)(HWND, DWORD);

// Filled by theme_load_library. Outside that call it is either complete, apart from the last
// entry, or all null, so code that has seen the uxtheme library slot set calls the entries without
// testing them one by one.
static struct {
    DrawIsAppThemedFn is_app_themed;
    DrawOpenThemeDataFn open_theme_data;
    DrawCloseThemeDataFn close_theme_data;
    DrawSetWindowThemeFn set_window_theme;
    DrawGetWindowThemeFn get_window_theme;
    DrawGetThemeSysColorFn get_theme_sys_color;
    DrawGetThemeSysFontFn get_theme_sys_font;
    DrawDrawThemeBackgroundFn draw_theme_background;
    DrawDrawThemeTextFn draw_theme_text;
    FARPROC draw_theme_text_ex;  // optional
} draw_ux;
static DrawDwmIsCompositionEnabledFn draw_dwm_enabled;
static DrawDwmSetWindowAttributeFn draw_dwm_set_attribute;
// One handle for each theme class, null while it is not open. theme_open fills the gaps and
// theme_close empties them; the index is the THEME_CLASS_ value.
static HANDLE draw_themes[THEME_CLASS_COUNT];
static const wchar_t *const draw_theme_class_names[THEME_CLASS_COUNT] = {L"Window", L"Toolbar", L"Scrollbar",
                                                                          L"Rebar", L"Tab"};
static DrawAlphaBlendFn draw_alpha_blend;
// Set at the first look-up, so a system without AlphaBlend is asked once and not at every fill.
static int draw_alpha_blend_tried;
static DrawGradientFillFn draw_gradient_fill;
static DrawGetMonitorInfoFn draw_get_monitor_info;
static DrawMonitorFromPointFn draw_monitor_from_point;
static DrawMonitorFromWindowFn draw_monitor_from_window;
// One flag per monitor entry point, in the order info, from point, from window: a missing one is
// not searched for again.
static int draw_monitor_tried[3];
// Non-zero while win_paint_caption runs; a nested request is then turned away.
static int draw_caption_busy;
static ThemeSeam draw_theme_seam;
static int draw_theme_seam_set;
static MonitorSeam draw_monitor_seam;
static int draw_monitor_seam_set;
static DrawIconSeam draw_icon_seam;

// The struct is copied but the library name in it is not, so that string must stay alive while the
// seam is set. The library and the dropped entry take effect at the next theme_load_library;
// composition and set_policy are read at each use.
void theme_set_seam(const ThemeSeam *seam)
{
    draw_theme_seam_set = seam != nullptr;
    if (seam)
        draw_theme_seam = *seam;
    else
        std::memset(&draw_theme_seam, 0, sizeof draw_theme_seam);
}

void monitor_set_seam(const MonitorSeam *seam)
{
    // The flag alone decides whether the seam is used, so the old rectangles may stay behind when
    // it is cleared.
    draw_monitor_seam_set = seam != nullptr;
    if (seam)
        draw_monitor_seam = *seam;
}

void draw_set_icon_seam(DrawIconSeam seam) { draw_icon_seam = seam; }

// Looks up a theme entry point, reporting it missing when the seam drops that index. The indexes 1
// to 10 are those passed by theme_load_library; a drop_entry of 0 matches none of them.
static FARPROC draw_entry(HMODULE lib, const char *name, int index)
{
    if (draw_theme_seam_set && draw_theme_seam.drop_entry == index)
        return nullptr;
    return GetProcAddress(lib, name);
}

// Asks the system on each call instead of keeping the answer, because the user can switch visual
// styles while the program runs.
static int draw_styles_active()
{
    return app_libraries[LIB_UXTHEME] && draw_ux.is_app_themed && draw_ux.is_app_themed();
}

// Loads the theme library, binds its entry points and opens the class handles; 1 on success. It is
// all or nothing: if one of the first nine entries is missing, the library is released and its
// slot cleared, so the rest of the code sees styles as absent.
int theme_load_library()
{
    const char *name = draw_theme_seam_set && draw_theme_seam.theme_library ? draw_theme_seam.theme_library
                                                                              : "uxtheme.dll";
    HMODULE lib = load_system_library(name);
    if (!lib)
        return 0;
    std::memset(&draw_ux, 0, sizeof draw_ux);
    draw_ux.is_app_themed = (DrawIsAppThemedFn)draw_entry(lib, "IsAppThemed", 1);
    draw_ux.open_theme_data = (DrawOpenThemeDataFn)draw_entry(lib, "OpenThemeData", 2);
    draw_ux.close_theme_data = (DrawCloseThemeDataFn)draw_entry(lib, "CloseThemeData", 3);
    draw_ux.set_window_theme = (DrawSetWindowThemeFn)draw_entry(lib, "SetWindowTheme", 4);
    draw_ux.get_window_theme = (DrawGetWindowThemeFn)draw_entry(lib, "GetWindowTheme", 5);
    draw_ux.get_theme_sys_color = (DrawGetThemeSysColorFn)draw_entry(lib, "GetThemeSysColor", 6);
    draw_ux.get_theme_sys_font = (DrawGetThemeSysFontFn)draw_entry(lib, "GetThemeSysFont", 7);
    draw_ux.draw_theme_background = (DrawDrawThemeBackgroundFn)draw_entry(lib, "DrawThemeBackground", 8);
    draw_ux.draw_theme_text = (DrawDrawThemeTextFn)draw_entry(lib, "DrawThemeText", 9);
    draw_ux.draw_theme_text_ex = draw_entry(lib, "DrawThemeTextEx", 10);
    // The composition entries are bound here as well, once, and independently of the outcome
    // below: they stay usable even when the theme library turns out incomplete.
    if (!app_libraries[LIB_DWMAPI]) {
        app_libraries[LIB_DWMAPI] = load_system_library("dwmapi.dll");
        if (app_libraries[LIB_DWMAPI]) {
            draw_dwm_enabled =
                (DrawDwmIsCompositionEnabledFn)GetProcAddress(app_libraries[LIB_DWMAPI], "DwmIsCompositionEnabled");
            draw_dwm_set_attribute =
                (DrawDwmSetWindowAttributeFn)GetProcAddress(app_libraries[LIB_DWMAPI], "DwmSetWindowAttribute");
        }
    }
    // DrawThemeTextEx is left out of this test, so dropping entry 10 still gives a successful load
    // while dropping any of 1 to 9 makes it fail.
    if (!draw_ux.is_app_themed || !draw_ux.open_theme_data || !draw_ux.close_theme_data ||
        !draw_ux.set_window_theme || !draw_ux.get_window_theme || !draw_ux.get_theme_sys_color ||
        !draw_ux.get_theme_sys_font || !draw_ux.draw_theme_background || !draw_ux.draw_theme_text) {
        FreeLibrary(lib);
        app_libraries[LIB_UXTHEME] = nullptr;
        // The pointers led into the library just released; clearing them keeps a later call from
        // jumping into unloaded code.
        std::memset(&draw_ux, 0, sizeof draw_ux);
        return 0;
    }
    // The slot must be set before theme_open, which does nothing while it is null.
    app_libraries[LIB_UXTHEME] = lib;
    theme_open();
    return 1;
}

// Opens the class handles that are not open yet, so it can be called repeatedly without leaking
// any. A class that fails to open stays null and is tried again at the next call.
void theme_open()
{
    if (!app_libraries[LIB_UXTHEME])
        return;
    for (int i = 0; i < THEME_CLASS_COUNT; i++)
        if (!draw_themes[i])
            draw_themes[i] = draw_ux.open_theme_data(nullptr, draw_theme_class_names[i]);
}

void theme_close()
{
    if (!app_libraries[LIB_UXTHEME])
        return;
    for (int i = 0; i < THEME_CLASS_COUNT; i++)
        if (draw_themes[i]) {
            draw_ux.close_theme_data(draw_themes[i]);
            // Cleared so that theme_open opens the class afresh, and a second theme_close does not
            // close the same handle twice.
            draw_themes[i] = nullptr;
        }
}

// With a null window this tells whether the program as a whole is themed. With a window, that
// window must also have a theme handle of its own, which it lacks after theme_disable_for.
int theme_is_active(HWND window)
{
    if (!draw_styles_active())
        return 0;
    if (window && !draw_ux.get_window_theme(window))
        return 0;
    return 1;
}

int theme_disable_for(HWND window)
{
    if (!draw_styles_active())
        return 0;
    // A single space as both application name and class list matches no theme section, which is
    // the usual way to make a control draw in the classic look.
    draw_ux.set_window_theme(window, L" ", L" ");
    return 1;
}

int theme_draw_part(HDC dc, const RECT *rect, int number)
{
    const ThemePart *part = theme_part_lookup(number);
    if (!part || !draw_styles_active())
        return 0;
    // Parts are drawn with the shared class handles, which were opened without a window.
    HANDLE theme = draw_themes[part->theme_class];
    if (!theme)
        return 0;
    // This comes after the handle test, so that a caller probing with a null dc or rect learns
    // whether the class really opened and not merely that the number is valid.
    if (!dc || !rect)
        return 1;
    // The rectangle is passed twice, as the area to lay the part out in and as the clip, so
    // nothing is painted outside it.
    return SUCCEEDED(draw_ux.draw_theme_background(theme, dc, part->part, part->state, rect, rect)) ? 1 : 0;
}

COLORREF theme_button_text_colour(int flag)
{
    if (!flag && draw_styles_active())
        return draw_ux.get_theme_sys_color(nullptr, COLOR_BTNTEXT);
    return colour_system[SYSCOLOUR_BUTTON_TEXT];
}

// Whether the desktop composes windows. The seam's answer comes first: 1 gives on, 2 gives off,
// and 0 falls through to the system, where a missing entry point or a failed call counts as off.
static int draw_composition_on()
{
    if (draw_theme_seam_set && draw_theme_seam.composition)
        return draw_theme_seam.composition == 1;
    BOOL on = FALSE;
    return draw_dwm_enabled && SUCCEEDED(draw_dwm_enabled(&on)) && on;
}

// Chooses who renders the frame's non-client area, from the frame's current title, and repaints
// it. It does nothing without a frame or without composition, so it has to be called again when
// the title or the composition state changes.
void dwm_update_frame_rendering()
{
    HWND frame = app_frame_hwnd;
    if (!frame || !draw_composition_on())
        return;
    // A seam receiver replaces the system call, so the missing system entry point matters only
    // without one.
    int seam = draw_theme_seam_set && draw_theme_seam.set_policy;
    if (!seam && !draw_dwm_set_attribute)
        return;
    char title[BUF_LINE];
    title[0] = 0;
    GetWindowTextA(frame, title, sizeof title);
    // Composed frames draw the title as ANSI: a UTF-8 one is painted by the program.
    DWORD value = utf8_classify(title) == 2 ? 1 : 2;
    if (seam)
        draw_theme_seam.set_policy(frame, (int)value);
    else
        draw_dwm_set_attribute(frame, 2, &value, 4);
    // RDW_FRAME takes effect only together with RDW_INVALIDATE. RDW_ERASENOW has the frame painted
    // before the call returns, and RDW_NOCHILDREN spares the child windows a repaint.
    RedrawWindow(frame, nullptr, nullptr, RDW_FRAME | RDW_ERASENOW | RDW_NOCHILDREN | RDW_INVALIDATE);
}

// ---- Caption painting --------------------------------------------------------------------

static int draw_caption_default(HWND window, int kind, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Kind 1 goes to the MDI child procedure and kind 2 to the frame procedure, which also needs
    // the MDI client. For other kinds no default handling takes place and the result is 0.
    if (kind == 1)
        return (int)DefMDIChildProcA(window, message, wparam, lparam);
    if (kind == 2)
        return (int)DefFrameProcA(window, app_mdi_client_hwnd, message, wparam, lparam);
    return 0;
}

static int draw_caption_is_child_of(HWND parent, HWND window)
{
    // IsChild does not count a window as its own child, hence the separate comparison. A null
    // window, such as GetFocus gives when another thread has the focus, yields 0.
    return window && (window == parent || IsChild(parent, window));
}

// Whether the window's caption is drawn active, from the given state (2: work it out).
static int draw_caption_active(HWND window, int active)
{
    HWND frame = app_frame_hwnd;
    HWND mdi_active = app_mdi_client_hwnd ? (HWND)SendMessageA(app_mdi_client_hwnd, WM_MDIGETACTIVE, 0, 0) : nullptr;
    // First step: with no active window in the program nothing is active; otherwise the frame, the
    // program's active window and the active MDI child are candidates.
    if (active == 2) {
        if (!app_active_hwnd)
            active = 0;
        else
            active = window == frame || window == win_active || window == mdi_active;
    }
    // Second step: a state of 1, given or worked out, must also agree with the real foreground
    // window. This step can only turn it to 0. For example, the frame asked for as active while
    // another program is in front ends as inactive.
    if (active && app_active_hwnd) {
        HWND foreground = GetForegroundWindow();
        if (foreground == frame) {
            // With the frame in front, another window stays active only if it holds the focus or
            // is the active MDI child.
            if (window != frame && !draw_caption_is_child_of(window, GetFocus()) && window != mdi_active)
                active = 0;
        } else if (window != foreground) {
            active = 0;
        } else {
            // Here the window is itself in the foreground and is not the frame; it counts as
            // active only if it has a window record and is not an MDI child.
            int mdi_child = (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_MDICHILD) != 0;
            if (!win_find_by_hwnd(window) || mdi_child)
                active = 0;
        }
    }
    return active;
}

void (*draw_caption_observer)(HWND window);

// Paints a UTF-8 title over the system caption: it checks that the window qualifies, lets the
// default procedure do its share of the message, then composes the title strip in memory and
// copies it across in one go. The result is 1 once WM_NCACTIVATE was passed on here or the title
// was painted, and 0 when the request was declined at the start.
int win_paint_caption(HWND window, UINT message, WPARAM wparam, LPARAM lparam, int active, int default_kind)
{
    if (draw_caption_observer)
        draw_caption_observer(window);
    // The default procedures and GetWindowTextA can send messages that lead back here. The guard
    // object is declared after this test, so a nested call that returns here does not clear the
    // flag of the outer one.
    if (draw_caption_busy)
        return 0;
    draw_caption_busy = 1;
    int result = 0;
    struct Guard {
        ~Guard() { draw_caption_busy = 0; }
    } guard;
    HWND frame = app_frame_hwnd;
    // A maximised MDI child has no caption of its own; its title appears in the frame's, so the
    // request moves to the frame.
    if (window && window != frame && (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_MDICHILD) && IsZoomed(window))
        window = frame;
    if (!window || !IsWindowVisible(window))
        return 0;
    if (window == frame) {
        // The frame qualifies when UTF-8 is on globally or when the maximised child on top has an
        // encoding set.
        Window *top = nullptr;
        HWND child = app_mdi_client_hwnd ? GetTopWindow(app_mdi_client_hwnd) : nullptr;
        if (child && IsZoomed(child))
            top = win_find_by_hwnd(child);
        if (g_lang_utf <= 0 && !(top && top->encoding))
            return 0;
    } else {
        Window *record = win_find_by_hwnd(window);
        if (!record)
            return 0;
        // Windows without a record, and records of kinds other than these five, are left to the
        // system.
        int kind = record->kind;
        if (!(kind == 0 || kind == 1 || kind == 2 || kind == 3 || kind == 9))
            return 0;
        if (g_lang_utf <= 0 && !record->encoding)
            return 0;
    }
    // At most 1023 bytes and the zero are read; the rest leaves room for the three bytes that
    // text_fit_ellipsis may append.
    char title[1074];
    title[0] = 0;
    GetWindowTextA(window, title, 1024);
    LONG style = GetWindowLongA(window, GWL_STYLE);
    LONG ex_style = GetWindowLongA(window, GWL_EXSTYLE);
    int styled = draw_styles_active();
    // Titles that do not classify as UTF-8 come out right from the system, so they are left alone,
    // as are windows without a caption and tool windows, whose small captions do not fit the
    // measures below.
    if (utf8_classify(title) != 2 || !(style & WS_CAPTION) || (ex_style & WS_EX_TOOLWINDOW))
        return 0;
    if (styled && !draw_themes[THEME_CLASS_WINDOW])
        return 0;
    int minimised = IsIconic(window) != 0;
    // A minimised window is measured with the fixed frame even if its style allows sizing.
    int sizing = (style & WS_THICKFRAME) && !minimised;
    int fx = GetSystemMetrics(sizing ? SM_CXFRAME : SM_CXFIXEDFRAME);
    int fy = GetSystemMetrics(sizing ? SM_CYFRAME : SM_CYFIXEDFRAME);
    int cx = GetSystemMetrics(SM_CXSIZE);
    int icon = GetSystemMetrics(SM_CXSMICON);
    int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
    int cap = GetSystemMetrics(SM_CYCAPTION);
    RECT win_rect;
    GetWindowRect(window, &win_rect);
    int W = win_rect.right - win_rect.left, H = win_rect.bottom - win_rect.top;
    (void)H;
    // The strip between the icon and the caption buttons, relative to the window's corner. With
    // borders of 1, frames of 4, an icon of 16, a button width of 18, a caption of 19 and a window
    // 400 wide, it runs from 24 to 343 (344 when styled) and from 5 to 22.
    RECT title_rect;
    title_rect.left = bx + icon + fx + 3;
    title_rect.right = W - 3 * cx - bx - fx + 2 + (styled ? 1 : 0);
    title_rect.top = fy + by;
    title_rect.bottom = fy - by + cap;

    if (message == WM_NCACTIVATE) {
        // The default handling paints the system's own caption, so it has to come before the title
        // is drawn, or it would cover it. The result is fixed at 1 because a zero answer to
        // WM_NCACTIVATE can refuse the change of state.
        draw_caption_default(window, default_kind, message, wparam, lparam);
        result = 1;
    } else if (message == WM_NCPAINT) {
        // WM_NCPAINT gives its region in screen coordinates, so the strip is moved there before
        // the two are compared.
        RECT screen_title = title_rect;
        OffsetRect(&screen_title, win_rect.left, win_rect.top);
        HRGN title_region = CreateRectRgnIndirect(&screen_title);
        if (!title_region)
            return 0;
        // A wparam of 1 stands for the whole window and is no region handle. For a real region
        // that misses the title strip, nothing is done here, not even the default painting.
        if (wparam != 1) {
            RECT box;
            if (!GetRgnBox((HRGN)wparam, &box) || !RectInRegion((HRGN)wparam, &screen_title)) {
                DeleteObject(title_region);
                return 0;
            }
        }
        // The default procedure gets the update region minus the title strip. It paints borders,
        // icon and buttons but not its own title, which would otherwise flash up before this one.
        HRGN update = CreateRectRgn(0, 0, 0, 0);
        if (wparam == 1) {
            HRGN whole = CreateRectRgnIndirect(&win_rect);
            CombineRgn(update, whole, title_region, RGN_DIFF);
            DeleteObject(whole);
        } else {
            CombineRgn(update, (HRGN)wparam, title_region, RGN_DIFF);
        }
        draw_caption_default(window, default_kind, message, (WPARAM)update, lparam);
        // Both regions were created here and are released here; the region passed in wparam is not
        // deleted.
        DeleteObject(update);
        DeleteObject(title_region);
    }
    // The default procedure may have run code that destroyed the window, so the handle is tested
    // again before it is drawn on.
    if (!IsWindow(window))
        return result;

    active = draw_caption_active(window, active);

    HDC wdc = GetWindowDC(window);
    if (!wdc)
        return result;
    // The bitmap reaches past the strip's right and bottom, so the strip has the same coordinates
    // in memory as in the window. In the example above it is 367 by 27.
    int mem_w = title_rect.left + title_rect.right, mem_h = title_rect.top + title_rect.bottom;
    HDC mdc = CreateCompatibleDC(wdc);
    HBITMAP bitmap = mdc && mem_w > 0 && mem_h > 0 ? CreateCompatibleBitmap(wdc, mem_w, mem_h) : nullptr;
    if (!mdc || !bitmap || title_rect.right <= title_rect.left) {
        if (bitmap)
            DeleteObject(bitmap);
        if (mdc)
            DeleteDC(mdc);
        ReleaseDC(window, wdc);
        return result;
    }
    HGDIOBJ old_bitmap = SelectObject(mdc, bitmap);
    RECT all = {0, 0, mem_w, mem_h};
    // A new bitmap has undefined contents; this gives a known ground wherever the background drawn
    // next does not cover it.
    FillRect(mdc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
    COLORREF text_colour;
    if (styled) {
        int frame_zoomed = frame && IsZoomed(frame);
        // Part 3 serves minimised windows, part 5 a maximised window under a maximised frame, and
        // part 1 the rest; the state is 1 when active and 2 when not.
        int part = minimised ? 3 : (IsZoomed(window) && frame_zoomed ? 5 : 1);
        RECT back = {0, 0, W, fy + cap + 3 * by};
        if (!minimised)
            back.bottom -= 3;
        if (part == 5)
            back.top += 4;
        // The background is laid out over the full window width but clipped to the title strip, so
        // the piece lines up with the caption around it. With the measures above, its bottom is 4
        // + 19 + 3 = 26, or 23 when not minimised.
        draw_ux.draw_theme_background(draw_themes[THEME_CLASS_WINDOW], mdc, part, active ? 1 : 2, &back, &title_rect);
        text_colour = draw_ux.get_theme_sys_color(draw_themes[THEME_CLASS_WINDOW],
                                                  active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT);
    } else {
        BOOL gradient = FALSE;
        SystemParametersInfoA(SPI_GETGRADIENTCAPTIONS, 0, &gradient, 0);
        // Bound at the first caption that needs it; without the function the caption gets the
        // plain fill below.
        if (gradient && !draw_gradient_fill && app_libraries[LIB_MSIMG32])
            draw_gradient_fill = (DrawGradientFillFn)GetProcAddress(app_libraries[LIB_MSIMG32], "GradientFill");
        if (gradient && draw_gradient_fill) {
            ExcludeClipRect(mdc, title_rect.right + 1, title_rect.top, W, title_rect.bottom);
            COLORREF from = GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
            COLORREF to = GetSysColor(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION);
            TRIVERTEX v[2];
            v[0].x = title_rect.left;
            v[0].y = title_rect.top;
            // Vertex channels are 16 bits wide, so an 8-bit value moves to the high byte: 0x80
            // becomes 0x8000.
            v[0].Red = (COLOR16)(GetRValue(from) << 8);
            v[0].Green = (COLOR16)(GetGValue(from) << 8);
            v[0].Blue = (COLOR16)(GetBValue(from) << 8);
            v[0].Alpha = 0;
            v[1].x = title_rect.right;
            v[1].y = title_rect.bottom;
            v[1].Red = (COLOR16)(GetRValue(to) << 8);
            v[1].Green = (COLOR16)(GetGValue(to) << 8);
            v[1].Blue = (COLOR16)(GetBValue(to) << 8);
            v[1].Alpha = 0;
            // The rectangle names its corners by index into the vertex array: 0 is the upper left,
            // 1 the lower right.
            GRADIENT_RECT g = {0, 1};
            draw_gradient_fill(mdc, v, 2, &g, 1, GRADIENT_FILL_RECT_H);
        } else {
            text_fill_rect(mdc, title_rect.left, title_rect.top, title_rect.right, title_rect.bottom,
                           GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        }
        text_colour = GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT);
    }
    SetBkMode(mdc, TRANSPARENT);

    NONCLIENTMETRICSA metrics;
    std::memset(&metrics, 0, sizeof metrics);
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTA font = metrics.lfCaptionFont;
    int font_ok = 1;
    if (styled) {
        LOGFONTW wide;
        if (SUCCEEDED(draw_ux.get_theme_sys_font(draw_themes[THEME_CLASS_WINDOW], 801, &wide))) {
            // The narrow and wide font records have the same layout up to the face name, so those
            // fields are copied as bytes and the name is converted separately.
            std::memcpy(&font, &wide, offsetof(LOGFONTA, lfFaceName));
            font.lfFaceName[0] = 0;
            WideCharToMultiByte(CP_ACP, 0, wide.lfFaceName, -1, font.lfFaceName, 32, nullptr, nullptr);
            // A conversion that fills the buffer leaves no terminator, so the last byte is set to
            // zero.
            font.lfFaceName[31] = 0;
        } else {
            font_ok = 0;
        }
    }
    HFONT hfont = font_ok ? CreateFontIndirectA(&font) : nullptr;
    if (hfont) {
        HGDIOBJ old_font = SelectObject(mdc, hfont);
        TEXTMETRICA tm;
        GetTextMetricsA(mdc, &tm);
        // A negative lfHeight means character height and a positive one cell height; only the
        // magnitude is handed on.
        int height = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
        // Fitting comes before measuring and drawing, since it shortens the title in place and
        // both read the same buffer.
        text_fit_ellipsis(mdc, title, &title_rect, font.lfFaceName, height, font.lfWeight, font.lfCharSet, 1, 1);
        TextMeasureRecord measure = {};
        measure.text = title;
        measure.face = font.lfFaceName;
        measure.height = height;
        measure.weight = font.lfWeight;
        measure.charset = font.lfCharSet;
        measure.flags = TEXT_FLAG_HEIGHT | TEXT_FLAG_RAW_CODES;
        measure.utf8_allowed = 1;
        int text_height = text_measure_formatted(&measure);
        int d = (title_rect.bottom - title_rect.top) - text_height;
        // Spare height is rounded up to even before halving. In a strip of 17, a text of 14 leaves
        // 3, which becomes 4 and gives an offset of 1; styles make it 2, and 3 when minimised.
        if (d & 1)
            d++;
        int offset = d / 2 - 1;
        int family = tm.tmPitchAndFamily & 0xF0;
        // Fonts outside the swiss and unspecified families start one pixel further right, and
        // styled captions two more.
        int shift = family == FF_SWISS || family == FF_DONTCARE ? 0 : 1;
        if (styled) {
            shift += 2;
            offset += 1 + (minimised ? 1 : 0);
        }
        TextDrawRecord draw = {};
        draw.dc = mdc;
        draw.text = title;
        draw.x = title_rect.left + shift;
        draw.y = title_rect.top + offset;
        draw.clip_left = title_rect.left;
        draw.clip_top = title_rect.top;
        draw.clip_right = title_rect.right;
        draw.clip_bottom = title_rect.bottom;
        draw.foreground = text_colour;
        draw.face = font.lfFaceName;
        draw.height = height;
        draw.weight = font.lfWeight;
        draw.charset = font.lfCharSet;
        draw.flags = TEXT_FLAG_RAW_CODES;
        draw.utf8_allowed = 1;
        draw.context = 2;
        text_draw_formatted(&draw);
        // Only the title strip is copied, in one step, so the window never shows a background
        // without its text.
        BitBlt(wdc, title_rect.left, title_rect.top, title_rect.right - title_rect.left,
               title_rect.bottom - title_rect.top, mdc, title_rect.left, title_rect.top, SRCCOPY);
        result = 1;
        // GDI objects cannot be deleted while selected, so the font, and below it the bitmap, is
        // swapped out before being deleted.
        SelectObject(mdc, old_font);
        DeleteObject(hfont);
    }
    SelectObject(mdc, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(mdc);
    ReleaseDC(window, wdc);
    return result;
}

// ---- Blending, icons, edges --------------------------------------------------------------

int draw_alpha_fill(HDC dc, int x, int y, int width, int height, COLORREF colour, int alpha, HBITMAP bitmap)
{
    // Tested before the tried flag is set, so a library loaded later still gets its look-up.
    if (!app_libraries[LIB_MSIMG32])
        return 0;
    if (!draw_alpha_blend_tried) {
        draw_alpha_blend_tried = 1;
        draw_alpha_blend = (DrawAlphaBlendFn)GetProcAddress(app_libraries[LIB_MSIMG32], "AlphaBlend");
    }
    if (!draw_alpha_blend || !dc || width <= 0 || height <= 0)
        return 0;
    int done = 0;
    // Context a holds the new colour or bitmap and b a copy of the present picture. The old
    // picture is blended over the new one in a, so alpha 255 keeps the old picture and 0 shows
    // just the new one.
    HDC a = CreateCompatibleDC(dc);
    HDC b = CreateCompatibleDC(dc);
    HBITMAP own = bitmap ? nullptr : CreateCompatibleBitmap(dc, width, height);
    HBITMAP copy = CreateCompatibleBitmap(dc, width, height);
    if (a && b && copy && (bitmap || own)) {
        // A caller's bitmap is blended in place, so its pixels change; it stays the caller's to
        // delete and must not be selected into another context meanwhile.
        HGDIOBJ old_a = SelectObject(a, bitmap ? bitmap : own);
        HGDIOBJ old_b = SelectObject(b, copy);
        if (!bitmap)
            text_fill_rect(a, 0, 0, width, height, colour);
        BitBlt(b, 0, 0, width, height, dc, x, y, SRCCOPY);
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, (BYTE)(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha), 0};
        done = draw_alpha_blend(a, 0, 0, width, height, b, 0, 0, width, height, blend);
        // The destination is written only after a successful blend, so on failure it is untouched
        // and the caller can fall back to something else.
        if (done)
            BitBlt(dc, x, y, width, height, a, 0, 0, SRCCOPY);
        SelectObject(a, old_a);
        SelectObject(b, old_b);
    }
    if (own)
        DeleteObject(own);
    if (copy)
        DeleteObject(copy);
    if (a)
        DeleteDC(a);
    if (b)
        DeleteDC(b);
    return done;
}

void draw_window_icon(Window *record, int kind, int subtype, HDC dc, int x, int y, COLORREF tint)
{
    int registered = 0, connected = 0, connecting = 0;
    if (record) {
        kind = record->kind;
        subtype = record->subtype;
        ServerConnection *conn = record->connection;
        // Without a connection all three states stay 0; with one they are reduced to 0 or 1 for
        // the icon choice.
        if (conn) {
            registered = conn->registration != 0;
            connected = conn->connected != 0;
            connecting = conn->connecting != 0;
        }
    }
    int icon = draw_icon_for_kind(kind, subtype, record != nullptr, registered, connected, connecting);
    if (!icon)
        return;
    // Tested before the dc, so tests can see the chosen icon without a device context.
    if (draw_icon_seam) {
        draw_icon_seam(icon, x, y);
        return;
    }
    if (!dc)
        return;
    // The program's own icons never change: each is loaded once, at the first draw, and kept
    // (every bar button and tree item draws one on every repaint).
    static HICON loaded[64];
    HICON handle = nullptr;
    if (icon > 0 && icon < 64) {
        // A failed load leaves the slot null and is tried again at the next draw. Numbers outside
        // 1 to 63 have no slot and draw no icon.
        if (!loaded[icon])
            loaded[icon] = icon_load(nullptr, icon, 1);
        handle = loaded[icon];
    }
    if (handle)
        DrawIconEx(dc, x, y, handle, 16, 16, 0, nullptr, DI_NORMAL);
    // The 64 is the weight of the icon already drawn, about a quarter, so the tint prevails. When
    // blending is unavailable a solid square of the tint covers the icon.
    if (record && switchbar_blink_phase() && switchbar_blink_wanted(record))
        if (!draw_alpha_fill(dc, x, y, 16, 16, tint, 64, nullptr))
            text_fill_rect(dc, x, y, x + 16, y + 16, tint);
}

void draw_bevel(HDC dc, const RECT *rect, int pressed)
{
    if (!dc || !rect)
        return;
    HPEN shadow = CreatePen(PS_SOLID, 1, colour_system[SYSCOLOUR_BUTTON_SHADOW]);
    HPEN light = CreatePen(PS_SOLID, 1, colour_system[SYSCOLOUR_BUTTON_HIGHLIGHT]);
    if (shadow && light) {
        int l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
        // The first pen draws the left and top edges, the second the right and bottom; swapping
        // them makes the face look sunken instead of raised.
        HGDIOBJ old = SelectObject(dc, pressed ? shadow : light);
        MoveToEx(dc, l, pressed ? b + 1 : b, nullptr);
        LineTo(dc, l, t);
        LineTo(dc, r, t);
        SelectObject(dc, pressed ? light : shadow);
        // LineTo leaves out its end point, and the lines run along column r and row b + 1, beyond
        // the rectangle. For 0, 0, 10, 10 the second pen covers (10, 1) down to (10, 11), then
        // left to (1, 11).
        MoveToEx(dc, r, t + 1, nullptr);
        LineTo(dc, r, b + 1);
        LineTo(dc, l, b + 1);
        SelectObject(dc, old);
    }
    if (shadow)
        DeleteObject(shadow);
    if (light)
        DeleteObject(light);
}

void draw_checked_face(HDC dc, const RECT *rect)
{
    // Nothing is drawn on screens with fewer than 16 bits of colour.
    if (!dc || !rect || colour_screen_bits < 16)
        return;
    // A solid face, 17 lighter per channel: 192 becomes 209, while 240 would pass 255 and becomes
    // 223 instead.
    if (styles_font) {
        text_fill_rect(dc, rect->left, rect->top, rect->right + 1, rect->bottom + 1,
                       colour_shift(colour_system[SYSCOLOUR_BUTTON_FACE], 17));
        return;
    }
    COLORREF light = colour_system[SYSCOLOUR_BUTTON_HIGHLIGHT];
    for (int x = rect->left; x < rect->right; x++)
        for (int y = rect->top + ((x - rect->left) & 1); y <= rect->bottom; y += 2)
            SetPixel(dc, x, y, light);
}

// ---- Fitting a text ---------------------------------------------------------------------------

struct DrawFitContext {
    // Carries the font and the device context through the untyped context pointer of
    // text_fit_search to draw_fit_measure.
    HDC dc;
    const char *face;
    int height, weight, charset, utf8;
};

static int draw_fit_measure(void *context, const char *text, int formatted)
{
    DrawFitContext *c = (DrawFitContext *)context;
    // Formatted text is measured from the font fields without the device context. Other text is
    // measured on the context, which must already have the font selected, since face, height and
    // weight are not used there.
    if (formatted) {
        TextMeasureRecord record = {};
        record.text = text;
        record.face = c->face;
        record.height = c->height;
        record.weight = c->weight;
        record.charset = c->charset;
        record.flags = TEXT_FLAG_WIDTH | TEXT_FLAG_RAW_CODES;
        record.utf8_allowed = c->utf8;
        return text_measure_formatted(&record);
    }
    SIZE size = {0, 0};
    // Without a device context plain text measures 0.
    if (!c->dc)
        return 0;
    return text_get_extent(c->dc, text, -1, TEXT_KIND_ANSI, &size, 0);
}

int text_fit_ellipsis(HDC dc, char *text, const RECT *rect, const char *face, int height, int weight,
                      int charset, int utf8, int formatted)
{
    if (!text || !rect)
        return 0;
    // The context lives on the stack, which is enough because it is needed only during the search.
    // Of the rectangle only the width counts.
    DrawFitContext context = {dc, face, height, weight, charset, utf8};
    return text_fit_search(text, rect->right - rect->left, draw_fit_measure, &context, utf8, formatted);
}

// ---- Monitors ----------------------------------------------------------------------------------

static int draw_monitor_entries()
{
    HMODULE user = app_libraries[LIB_USER32];
    if (!user)
        return 0;
    if (!draw_monitor_tried[0]) {
        draw_monitor_tried[0] = 1;
        draw_get_monitor_info = (DrawGetMonitorInfoFn)GetProcAddress(user, "GetMonitorInfoA");
    }
    if (!draw_get_monitor_info)
        return 0;
    if (!draw_monitor_tried[1]) {
        draw_monitor_tried[1] = 1;
        draw_monitor_from_point = (DrawMonitorFromPointFn)GetProcAddress(user, "MonitorFromPoint");
    }
    if (!draw_monitor_from_point)
        return 0;
    if (!draw_monitor_tried[2]) {
        draw_monitor_tried[2] = 1;
        draw_monitor_from_window = (DrawMonitorFromWindowFn)GetProcAddress(user, "MonitorFromWindow");
    }
    return draw_monitor_from_window != nullptr;
}

// Fills in the work area and the full rectangle of a monitor; either output may be null. The
// sources are tried in order: the test seam, the system's monitor functions, then the
// single-screen values. A point takes precedence over a window.
void monitor_get_rects(HWND window, const POINT *point, RECT *work, RECT *monitor)
{
    if (draw_monitor_seam_set && draw_monitor_seam.count > 0) {
        int index = 0;
        if (point) {
            index = monitor_nearest(draw_monitor_seam.monitor, draw_monitor_seam.count, point->x, point->y);
        } else if (window) {
            RECT r;
            GetWindowRect(window, &r);
            // A window is placed by its centre: one from 100 to 500 counts as being at 300. With
            // neither point nor window the first monitor is used.
            index = monitor_nearest(draw_monitor_seam.monitor, draw_monitor_seam.count, (r.left + r.right) / 2,
                                    (r.top + r.bottom) / 2);
        }
        if (work)
            *work = draw_monitor_seam.work[index];
        if (monitor)
            *monitor = draw_monitor_seam.monitor[index];
        return;
    }
    if (option_get(OPT_MULTI_MONITOR) && sys_get_metric(SM_CMONITORS) > 1 && draw_monitor_entries() &&
        (point || window)) {
        HMONITOR handle = point ? draw_monitor_from_point(*point, MONITOR_DEFAULTTONEAREST)
                                : draw_monitor_from_window(window, MONITOR_DEFAULTTONEAREST);
        MONITORINFO info;
        std::memset(&info, 0, sizeof info);
        // The size of MONITORINFO: two 4-byte fields and two rectangles of 16 bytes. The call
        // fails unless it is set.
        info.cbSize = 40;
        if (handle && draw_get_monitor_info(handle, &info)) {
            if (work)
                *work = info.rcWork;
            if (monitor)
                *monitor = info.rcMonitor;
            // A failed look-up does not return here but goes on to the single-screen values, so
            // the requested outputs are still written.
            return;
        }
    }
    RECT area;
    ui_get_work_area(&area);
    if (work)
        *work = area;
    if (monitor)
        GetWindowRect(GetDesktopWindow(), monitor);
}

// Moves a point from the monitor it lies on to the monitor of the window, keeping its distance
// from the work area's corner. With work areas starting at 1920 and at 0, an x of 2000 becomes 80.
// Both pointers must be valid.
void monitor_translate_point(HWND window, int *x, int *y)
{
    // The missing position is replaced before the look-up; taken as a real coordinate it would lie
    // far off to the left and pick the wrong monitor.
    if (*x == (int)0x80000000)
        *x = 0;
    if (*y == (int)0x80000000)
        *y = 0;
    POINT pt = {*x, *y};
    RECT from, to;
    monitor_get_rects(nullptr, &pt, &from, nullptr);
    monitor_get_rects(window, nullptr, &to, nullptr);
    monitor_translate_coords(from.left, from.top, to.left, to.top, x, y);
}
