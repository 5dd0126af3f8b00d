// The tooltip window: created hidden when an item asks, shown once the pointer rests, closed
// by a button press, by leaving the owner or by the program losing the front.
#include <windows.h>

#include <cstring>

#include "core/options.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "display/textdraw.h"
#include "display/textfmt.h"
#include "app/app.h"
#include "app/draw.h"
#include "app/services.h"
#include "app/tooltip.h"

// Runs a single popup hint window through a countdown. tooltip_show records the item, its owner
// and text, measures the text, creates or resizes the window hidden and starts a 100 ms timer. The
// timer then checks the pointer, counts down and shows the window, and painting draws the recorded
// text. This state is shared without a lock, so calls belong on the window's own thread.
// tooltip_hide drops the window and owner but keeps the last key, text and time, which the next
// tooltip_show compares against.
static HWND tooltip_hwnd;
static HWND tooltip_owner_hwnd;
static intptr_t tooltip_last_key = -1;
static char tooltip_last_text[TOOLTIP_TEXT_SIZE];
static int tooltip_count;
static uint64_t tooltip_last_shown;
static POINT tooltip_last_cursor;
static LOGFONTA tooltip_font;
static int tooltip_class_done;
static TooltipSeam tooltip_seam;

void tooltip_set_seam(const TooltipSeam *seam)
{
    if (seam)
        tooltip_seam = *seam;
    else
        std::memset(&tooltip_seam, 0, sizeof tooltip_seam);
}

HWND tooltip_window() { return tooltip_hwnd; }
HWND tooltip_owner() { return tooltip_owner_hwnd; }
int tooltip_countdown() { return tooltip_count; }
const char *tooltip_text() { return tooltip_last_text; }

static uint64_t tooltip_now() { return tooltip_seam.now ? tooltip_seam.now() : time_ticks_ms(); }

static void tooltip_cursor(POINT *at)
{
    at->x = at->y = 0;
    if (tooltip_seam.cursor)
        tooltip_seam.cursor(at);
    else
        GetCursorPos(at);
}

void tooltip_hide()
{
    HWND window = tooltip_hwnd;
    // Cleared before DestroyWindow, so the WM_DESTROY sent from inside that call no longer matches
    // tooltip_hwnd and a nested tooltip_hide finds nothing to destroy.
    tooltip_hwnd = nullptr;
    tooltip_owner_hwnd = nullptr;
    tooltip_count = 0;
    if (window) {
        KillTimer(window, TOOLTIP_TIMER);
        DestroyWindow(window);
    }
}

void tooltip_conceal()
{
    if (tooltip_hwnd)
        SetWindowPos(tooltip_hwnd, HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
}

// Closes the tooltip when a button is down or the pointer is off its owner; 1 when closed.
static int tooltip_check_cursor()
{
    // The high bit of GetAsyncKeyState says that the button is down now; the other bits are masked
    // off.
    int down = tooltip_seam.buttons_down
                   ? tooltip_seam.buttons_down()
                   : ((GetAsyncKeyState(VK_LBUTTON) | GetAsyncKeyState(VK_RBUTTON)) & 0x8000) != 0;
    if (down) {
        tooltip_hide();
        return 1;
    }
    HWND owner = tooltip_owner_hwnd;
    HWND front = tooltip_seam.foreground ? tooltip_seam.foreground() : GetForegroundWindow();
    POINT at;
    tooltip_cursor(&at);
    HWND under = tooltip_seam.window_at ? tooltip_seam.window_at(at) : WindowFromPoint(at);
    // The owner must be the foreground window or lie inside it, and must itself be the window
    // under the pointer: a child of the owner found there closes the tooltip too.
    if (!owner || !front || !(owner == front || IsChild(front, owner)) || under != owner) {
        tooltip_hide();
        return 1;
    }
    return 0;
}

static int tooltip_side()
{
    if (tooltip_owner_hwnd && tooltip_owner_hwnd == toolbar_hwnd)
        return option_get(OPT_TOOLBAR_SIDE);
    if (tooltip_owner_hwnd && tooltip_owner_hwnd == switchbar_hwnd)
        return option_get(OPT_SWITCHBAR_SIDE);
    // Other owners get side 1, which tooltip_place puts below the pointer.
    return 1;
}

static void tooltip_on_timer()
{
    if (tooltip_check_cursor())
        return;
    // With nothing left to count, the timer keeps running just for the check above, which can
    // still close a tooltip that is up.
    if (!tooltip_count)
        return;
    tooltip_count -= 100;
    if (tooltip_count > 0)
        return;
    tooltip_count = 0;
    HWND window = tooltip_hwnd;
    if (!window || IsWindowVisible(window))
        return;
    POINT at;
    tooltip_cursor(&at);
    // The pointer has to rest for a tick: if it moved since it was last noted, the new place is
    // kept and another 100 ms is counted, so a moving pointer puts off the showing.
    if (at.x != tooltip_last_cursor.x || at.y != tooltip_last_cursor.y) {
        tooltip_last_cursor = at;
        tooltip_count = 100;
        return;
    }
    RECT size;
    GetWindowRect(window, &size);
    int width = size.right - size.left, height = size.bottom - size.top;
    RECT work;
    monitor_get_rects(tooltip_owner_hwnd, nullptr, &work, nullptr);
    int x, y;
    tooltip_place(tooltip_side(), width, height, at.x, at.y, &work, &x, &y);
    SetWindowPos(window, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    UpdateWindow(window);
}

static void tooltip_paint(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_INFOBK));
    LOGFONTA font;
    std::memset(&font, 0, sizeof font);
    font.lfHeight = tooltip_font.lfHeight;
    font.lfWeight = tooltip_font.lfWeight;
    font.lfUnderline = tooltip_font.lfUnderline;
    font.lfCharSet = tooltip_font.lfCharSet;
    buf_copy(font.lfFaceName, tooltip_font.lfFaceName);
    HFONT made = CreateFontIndirectA(&font);
    if (made) {
        TextDrawRecord draw = {};
        draw.dc = dc;
        draw.text = tooltip_last_text;
        draw.x = 2;
        draw.y = 1;
        draw.clip_left = client.left;
        draw.clip_top = client.top;
        draw.clip_right = client.right;
        draw.clip_bottom = client.bottom;
        // The record's colours are palette values: the tooltip's own colours go through the DC.
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        SetBkColor(dc, GetSysColor(COLOR_INFOBK));
        draw.keep_dc_colours = 1;
        draw.face = font.lfFaceName;
        draw.height = font.lfHeight;
        draw.weight = font.lfWeight;
        draw.charset = font.lfCharSet;
        draw.utf8_allowed = 1;
        draw.context = 2;
        HGDIOBJ old = SelectObject(dc, made);
        SetBkMode(dc, TRANSPARENT);
        text_draw_formatted(&draw);
        // GDI does not delete a font that is still selected into a DC, so the old one goes back
        // first.
        SelectObject(dc, old);
        DeleteObject(made);
    }
    EndPaint(window, &ps);
    // Left until after EndPaint, so the window is not destroyed in the middle of its own painting.
    if (!made)
        tooltip_hide();
}

static LRESULT CALLBACK tooltip_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_TIMER:
        if (wparam == TOOLTIP_TIMER && window == tooltip_hwnd) {
            tooltip_on_timer();
            return 0;
        }
        break;
    case WM_PAINT:
        tooltip_paint(window);
        return 0;
    case WM_DESTROY:
        KillTimer(window, TOOLTIP_TIMER);
        // Matches only when something other than tooltip_hide destroys the window, since
        // tooltip_hide has cleared the handle by then.
        if (window == tooltip_hwnd) {
            tooltip_hwnd = nullptr;
            tooltip_count = 0;
        }
        break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

int tooltip_show(const char *text, intptr_t key, int owner_kind)
{
    if (!tooltip_class_done) {
        WNDCLASSA wc;
        std::memset(&wc, 0, sizeof wc);
        wc.style = CS_SAVEBITS;
        wc.lpfnWndProc = tooltip_proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = (HBRUSH)(COLOR_INFOBK + 1);
        wc.lpszClassName = "Quib_ToolTip";
        if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return 0;
        tooltip_class_done = 1;
    }
    char shown[TOOLTIP_TEXT_SIZE];
    tooltip_prepare_text(text, shown);
    if (!text || !*text) {
        tooltip_hide();
        return 0;
    }
    // Compared as shown, after cutting and stripping, and without regard to case: two long texts
    // with the same first 256 characters count as one.
    int same = key == tooltip_last_key && !_stricmp(shown, tooltip_last_text);
    HWND wanted = nullptr;
    if (owner_kind == TOOLTIP_OWNER_TOOLBAR || owner_kind == TOOLTIP_OWNER_SWITCHBAR) {
        wanted = owner_kind == TOOLTIP_OWNER_TOOLBAR ? toolbar_hwnd : switchbar_hwnd;
        // A change of bar forgets the last showing, so the first item of the new bar waits 500 ms
        // if no tooltip is up.
        if (tooltip_owner_hwnd != wanted) {
            tooltip_last_shown = 0;
            tooltip_last_key = -1;
        } else if (tooltip_count && same) {
            return 0;
        }
    } else if (owner_kind == TOOLTIP_OWNER_WINDOW) {
        wanted = (HWND)key;
        if (tooltip_owner_hwnd == wanted && tooltip_count && same)
            return 0;
    } else {
        tooltip_last_shown = 0;
        tooltip_last_key = -1;
        tooltip_hide();
        return 0;
    }
    int visible = tooltip_hwnd && IsWindowVisible(tooltip_hwnd);
    int delay = tooltip_delay(visible, tooltip_now(), &tooltip_last_shown, &tooltip_last_key);
    // tooltip_delay has just reset the last key to -1 if the tooltip is hidden, so for other keys
    // a match means that this item is already on screen. The time was refreshed all the same, so
    // the one-second grace runs from the latest call.
    if (key == tooltip_last_key && !_stricmp(shown, tooltip_last_text))
        return 0;
    tooltip_owner_hwnd = wanted;
    if (!wanted || !IsWindow(wanted)) {
        tooltip_hide();
        return 0;
    }
    UpdateWindow(wanted);
    // The owner's repaint may have closed the tooltip or destroyed the owner.
    if (!IsWindow(wanted)) {
        tooltip_hide();
        return 0;
    }
    // Set again because a tooltip_hide during the repaint would have cleared it.
    tooltip_owner_hwnd = wanted;
    tooltip_last_key = key;
    buf_copy(tooltip_last_text, shown);
    NONCLIENTMETRICSA metrics;
    std::memset(&metrics, 0, sizeof metrics);
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        tooltip_hide();
        return 0;
    }
    tooltip_font = metrics.lfStatusFont;
    // Measuring and painting both take this positive height, so the window fits the text it draws.
    if (tooltip_font.lfHeight < 0)
        tooltip_font.lfHeight = -tooltip_font.lfHeight;
    TextMeasureRecord measure = {};
    measure.text = tooltip_last_text;
    measure.face = tooltip_font.lfFaceName;
    measure.height = tooltip_font.lfHeight;
    measure.weight = tooltip_font.lfWeight;
    measure.charset = tooltip_font.lfCharSet;
    measure.flags = TEXT_FLAG_WIDTH | TEXT_FLAG_HEIGHT;
    measure.utf8_allowed = 1;
    int packed = text_measure_formatted(&measure);
    // Width is in the low word and height in the high one: 0x000D0050 is 80 by 13. The window is
    // then 86 by 17, and inside its one-pixel border the text drawn at (2, 1) has 2 pixels free at
    // each side and 1 above and below.
    int width = packed & 0xFFFF, height = (packed >> 16) & 0xFFFF;
    tooltip_cursor(&tooltip_last_cursor);
    if (!tooltip_hwnd) {
        // WindowFromPoint passes over disabled windows, so WS_DISABLED keeps the tooltip from
        // being taken for the window under the pointer.
        tooltip_hwnd = CreateWindowExA(WS_EX_TOOLWINDOW, "Quib_ToolTip", "",
                                       WS_POPUP | WS_DISABLED | WS_CLIPCHILDREN | WS_BORDER, 0, 0, width + 6,
                                       height + 4, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (!tooltip_hwnd) {
            tooltip_hide();
            return 0;
        }
    }
    // A tooltip already up is hidden here too, and comes back with the new text once the delay has
    // been counted down.
    SetWindowPos(tooltip_hwnd, HWND_BOTTOM, 0, 0, width + 6, height + 4,
                 SWP_NOMOVE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    UpdateWindow(tooltip_hwnd);
    // Setting a timer id that is already running restarts it, so the first tick is a full interval
    // away.
    SetTimer(tooltip_hwnd, TOOLTIP_TIMER, 100, nullptr);
    tooltip_count = delay;
    return delay;
}
