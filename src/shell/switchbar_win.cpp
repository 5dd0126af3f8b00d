// The switchbar window: lays out and paints one button per window, switches windows on
// clicks, lists a folded group, shows hints and blinks buttons of unread windows.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/dbcs.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "core/utf8.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "display/language_options.h"
#include "display/textdraw.h"
#include "events/popups.h"
#include "events/services.h"
#include "irc/services.h"
#include "media/barbg.h"
#include "media/services.h"
#include "net/services.h"
#include "shell/app.h"
#include "shell/childwin.h"
#include "shell/dock.h"
#include "shell/draw.h"
#include "shell/frame.h"
#include "shell/services.h"
#include "shell/switcharrow.h"
#include "shell/switchbar.h"
#include "shell/theme.h"
#include "shell/tooltip.h"
#include "shell/window.h"

constexpr int SWITCHBAR_ID = 32949;
constexpr UINT SWITCHBAR_HOVER_TIMER = 125;
// Unlike the hover timer, which is set on the bar, this one is set on the frame window, and its
// number equals TIMER_SWITCHBAR_BLINK in frame.h. Keep the two equal.
constexpr UINT SWITCHBAR_BLINK_TIMER = 124;
// Ids of the group menu's items: this base plus the item's index, so 7003 is index 3.
// switchbar_activate_menu_item subtracts the base again.
constexpr int SWITCHBAR_MENU_FIRST = 7000;

// The window whose button the mouse is over, or null. It is only compared with other records,
// never followed.
static Window *switchbar_hover;
// Raised while switchbar_redraw lays out and paints, so that a redraw asked for from inside that
// work returns at once instead of recursing.
static int switchbar_busy;
static int switchbar_phase;
// Whether the up (0) and down (1) scroll arrows are called for: set by switchbar_layout, read by
// switchbar_place_arrows.
static int switchbar_arrow_flags[2];

// Sides 0 and 1 lay the buttons out in rows; the other sides stack them, and only there does the
// bar scroll.
static int switchbar_across() { return option_get(OPT_SWITCHBAR_SIDE) < 2; }

// ---- Layout ---------------------------------------------------------------------------------

static void switchbar_place_arrows(HWND bar)
{
    RECT client;
    GetClientRect(bar, &client);
    int size = GetSystemMetrics(SM_CXVSCROLL) + 1;
    Window *first = nullptr;
    // The button with order 1 gives the arrows their right edge; without one, neither arrow is
    // shown.
    for (Window *w = win_list; w; w = w->next)
        if (w->buttonState[0] == 1) {
            first = w;
            break;
        }
    RECT places[2] = {};
    if (first) {
        // With size 18 and a first button whose right is 100 and top is 2, right is 101 and the
        // upper arrow covers 83 to 101 across and 1 to 19 down. The lower arrow has the same
        // columns at the bar's bottom edge.
        int right = first->buttonRect.right + 1;
        places[0] = {right - size, first->buttonRect.top - 1, right, first->buttonRect.top - 1 + size};
        places[1] = {right - size, client.bottom - size, right, client.bottom};
    }
    int wanted[2] = {switchbar_arrow_flags[0] && first, switchbar_arrow_flags[1] && first};
    // In a bar too short for both arrows they would overlap, so neither is shown.
    if (wanted[0] && wanted[1] && places[0].bottom > places[1].top)
        wanted[0] = wanted[1] = 0;
    for (int i = 0; i < 2; i++) {
        HWND arrow = switchbar_arrows[i];
        if (!wanted[i]) {
            if (arrow) {
                switchbar_arrow_attach(nullptr, i);
                DestroyWindow(arrow);
            }
            continue;
        }
        const RECT &r = places[i];
        if (!arrow) {
            arrow = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY, r.left, r.top,
                                    r.right - r.left, r.bottom - r.top, bar, (HMENU)(INT_PTR)(101 + i),
                                    app_instance(), nullptr);
            if (arrow)
                switchbar_arrow_attach(arrow, i);
        } else {
            MoveWindow(arrow, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        }
    }
}

// Gives each window its button rectangle, order and separator mark, and returns the computation's
// changed flag, on which switchbar_redraw lays out the frame again. With no visible bar it returns
// 0 early, and the records keep the values of the last layout.
int switchbar_layout()
{
    HWND bar = switchbar_hwnd;
    switchbar_arrow_flags[0] = switchbar_arrow_flags[1] = 0;
    int stored = switchbar_extra_rows_read(option_get(OPT_SWITCHBAR_EXTRA_ROWS));
    option_set(OPT_SWITCHBAR_EXTRA_ROWS, stored);
    if (!bar || !IsWindowVisible(bar))
        return 0;
    std::vector<Window *> windows;
    std::vector<SwitchbarItem> items;
    for (Window *w = win_list; w; w = w->next) {
        // Cleared for every window before the tests below, because a window that is skipped must
        // not keep an old place: painting and hit testing take order 0 as having no button.
        w->buttonState[0] = 0;
        w->barField1 = 0;
        SetRectEmpty(&w->buttonRect);
        SetRectEmpty(&w->buttonRect2);
        if (!switchbar_has_button(w))
            continue;
        const char *caption = switchbar_button_text(w);
        if (!caption || !caption[0])
            continue;
        SwitchbarItem it{};
        it.kind = w->kind;
        it.unbound = w->unbound || w->orphaned || w->followsActive || !w->connection;
        it.connection = w->connection;
        // The two vectors grow together, so that index i names the same window in both when the
        // results are copied back.
        windows.push_back(w);
        items.push_back(it);
    }
    RECT client;
    GetClientRect(bar, &client);
    SwitchbarLayoutInput in{};
    in.client_width = client.right;
    in.client_height = client.bottom;
    in.side = option_get(OPT_SWITCHBAR_SIDE);
    in.row_height = option_get(OPT_SWITCHBAR_ROW_HEIGHT);
    // A height under 20 is not raised to 20 but replaced: 12 becomes 29, while 20 stays 20.
    if (in.row_height < 20)
        in.row_height = 29;
    in.extra_rows = stored;
    in.fixed_size = option_get(OPT_SWITCHBAR_FIXED_BUTTONS);
    in.auto_rows = option_get(OPT_SWITCHBAR_AUTO_ROWS);
    in.locked = option_get(OPT_BARS_LOCKED);
    in.offset = switchbar_first_shown;
    in.treebar_same_side = option_get(OPT_TREEBAR_SHOWN) && option_get(OPT_TREEBAR_SIDE) == in.side;
    in.themed = theme_is_active(nullptr);
    in.toolbar_same_side = option_get(OPT_TOOLBAR_SHOWN) && option_get(OPT_TOOLBAR_SIDE) == in.side;
    SwitchbarLayoutResult out;
    switchbar_layout_compute(in, items.data(), (int)items.size(), out);
    for (size_t i = 0; i < windows.size(); i++) {
        Window *w = windows[i];
        w->buttonRect = items[i].rect;
        w->buttonState[0] = items[i].order;
        w->barField1 = items[i].separator;
    }
    // The computation may correct what it was given, and the corrected value is kept for the next
    // layout: the scroll offset for a stacked bar, the number of extra rows for one laid out in
    // rows.
    if (!switchbar_across()) {
        switchbar_first_shown = out.offset;
        switchbar_arrow_flags[0] = out.up_arrow;
        switchbar_arrow_flags[1] = out.down_arrow;
    } else {
        option_set(OPT_SWITCHBAR_EXTRA_ROWS, out.extra_rows);
    }
    switchbar_place_arrows(bar);
    return out.changed;
}

// ---- Painting ----------------------------------------------------------------------------------

static HFONT switchbar_font(int bold)
{
    HDC screen = GetDC(nullptr);
    int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    return CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                       "MS Shell Dlg");
}

static int switchbar_caption_utf8(Window *w, const char *caption)
{
    return (g_lang_utf > 0 || w->encoding) && utf8_classify(caption) == 2;
}

// A transfer window's percent and redraw mark: 0 when the window shows no transfer.
static int switchbar_transfer(Window *w, double *percent, double **mark)
{
    if (w->kind != WIN_KIND_DCC || !w->hwnd)
        return 0;
    // The percent is copied out, but the mark is a pointer into the transfer's own record, so what
    // the painting writes through it changes the transfer.
    if (DccSend *send = dcc_send_find_by_window(w->hwnd)) {
        *percent = send->percent;
        *mark = &send->redraw_mark;
        return 1;
    }
    if (DccGet *get = dcc_get_find_by_window(w->hwnd)) {
        *percent = get->percent;
        *mark = &get->switchbar_percent;
        return 1;
    }
    return 0;
}

static void switchbar_draw_progress(HDC dc, Window *w, const RECT &r, int pressed)
{
    double percent, *mark;
    if (!switchbar_transfer(w, &percent, &mark))
        return;
    RECT inner = {r.left + 1, r.top + 1, r.right - 2, r.bottom - 3};
    int width = switchbar_progress_width(inner.right - inner.left, pressed, percent);
    if (width <= 0)
        return;
    // A negative mark paints the bar grey and stays as it is. Otherwise the bar is white and the
    // mark moves to one above the painted percent: 42.5 gives 43.5. Painting therefore changes the
    // transfer's record.
    COLORREF colour = *mark < 0 ? RGB(128, 128, 128) : RGB(255, 255, 255);
    if (*mark >= 0)
        *mark = percent + 1;
    text_fill_rect(dc, inner.left, inner.top, inner.left + width, inner.bottom, colour);
}

// The two caption fonts of one paint.
struct SwitchbarFonts {
    HFONT plain, bold;
};

// Captions as fitted to a room, by room, weight and text: every layout paints every button,
// and fitting a caption into a narrow button measures it about nine times. The fonts are
// always the same two, so the room and weight decide the fit.
struct SwitchbarFit {
    std::string fitted;
    int cut;
};
static std::unordered_map<std::string, SwitchbarFit> switchbar_fits;

// Shortens the caption in place to the width of the rectangle and returns nonzero when it was cut.
// A repeated caption is answered from switchbar_fits without measuring.
static int switchbar_fit_caption(HDC dc, char *caption, size_t size, const RECT *rect, int bold, int utf8)
{
    char head[64];
    // The key must name everything that can change the fit; a new setting that affects measuring
    // has to be added here, or old fits would be reused. Only the width of the rectangle counts,
    // so buttons in different places share an entry.
    snprintf(head, sizeof head, "%ld,%d,%d,%d,%d,%d,%d\x01", (long)(rect->right - rect->left), bold, utf8, g_lang_utf,
             g_lang_multibyte, g_lang_linking, g_dbcs_codepage);
    // Built before the fitting, which overwrites the caption: the key holds the full text, the
    // stored value the shortened one.
    std::string key = std::string(head) + caption;
    auto found = switchbar_fits.find(key);
    if (found != switchbar_fits.end()) {
        buf_copy(caption, size, found->second.fitted.c_str());
        return found->second.cut;
    }
    int cut = text_fit_ellipsis(dc, caption, rect, "MS Shell Dlg", 8, bold ? FW_BOLD : FW_NORMAL, DEFAULT_CHARSET, utf8, 0);
    // Captions that change often would let the map grow without end. Dropping everything at 4096
    // entries costs only measuring the current captions again.
    if (switchbar_fits.size() >= 4096)
        switchbar_fits.clear();
    switchbar_fits.emplace(std::move(key), SwitchbarFit{caption, cut});
    return cut;
}

// Paints one button from the back to the front: face, progress, group arrow, caption, icon,
// separator. It also stores in the record what the mouse handling needs later: the group arrow's
// area in buttonRect2 and the need for a hint in buttonState[2].
static void switchbar_draw_button(HDC dc, Window *w, int app_active, int picture, const SwitchbarFonts &fonts)
{
    RECT r = w->buttonRect;
    int active = w->hwnd && w->hwnd == win_active;
    int hovered = w == switchbar_hover;
    // The active window's button looks pressed, except while the mouse is over it and another
    // program is in front; then it is drawn raised like any hovered button.
    int pressed = active && !(hovered && !app_active);
    int raised = !pressed && (hovered || styles_buttons == 1 || picture);
    // Over a picture the classic edges are used.
    int themed = !picture && theme_is_active(nullptr);
    if (pressed) {
        // When the theme is off or cannot draw the part, the classic face and edge are drawn
        // instead.
        if (!(themed && theme_draw_part(dc, &r, hovered ? THEME_PART_BUTTON_HOT_CHECKED : THEME_PART_BUTTON_CHECKED))) {
            RECT face = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
            draw_checked_face(dc, &face);
            RECT edge = {r.left, r.top, r.right - 1, r.bottom - 2};
            draw_bevel(dc, &edge, 1);
        }
    } else if (raised) {
        if (!(themed && theme_draw_part(dc, &r, THEME_PART_BUTTON_HOT))) {
            RECT edge = {r.left, r.top, r.right - 1, r.bottom - 2};
            draw_bevel(dc, &edge, 0);
        }
    }
    // Caption, icon and group arrow move by one pixel on a pressed button.
    int shift = pressed ? 1 : 0;
    switchbar_draw_progress(dc, w, r, pressed);
    // The 21 pixels on the left are the icon's room; the icon itself starts 3 pixels in.
    RECT text_rect = {r.left + 21 + shift, r.top, r.right - 3, r.bottom};
    SetRectEmpty(&w->buttonRect2);
    // A button of 35 pixels or less has no room for the group arrow; its buttonRect2 stays empty,
    // so a click anywhere on it counts as a click on the window.
    if (switchbar_is_folded(w) && r.right - r.left > 35) {
        w->buttonRect2 = {r.right - 15, r.top, r.right, r.bottom};
        text_rect.right = r.right - 16;
        int cx = r.right - 8 + shift, cy = (r.top + r.bottom) / 2 + shift;
        POINT tri[3] = {{cx - 3, cy - 1}, {cx + 3, cy - 1}, {cx, cy + 2}};
        HBRUSH brush = CreateSolidBrush(colour_system[SYSCOLOUR_BUTTON_TEXT]);
        HGDIOBJ old_brush = SelectObject(dc, brush);
        HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
        Polygon(dc, tri, 3);
        // The brush must be out of the device context before it is deleted, as GDI does not delete
        // a selected object.
        SelectObject(dc, old_pen);
        SelectObject(dc, old_brush);
        DeleteObject(brush);
        if (pressed || raised) {
            RECT line = {r.right - 16, r.top + 3, r.right - 15, r.bottom - 3};
            text_fill_rect(dc, line.left, line.top, line.right, line.bottom, colour_system[SYSCOLOUR_BUTTON_SHADOW]);
            text_fill_rect(dc, line.left + 1, line.top, line.right + 1, line.bottom,
                           colour_system[SYSCOLOUR_BUTTON_HIGHLIGHT]);
        }
    }
    COLORREF text_colour = theme_button_text_colour(0);
    // A negative index means that the activity has no colour of its own, and the theme's text
    // colour stays.
    int palette = switchbar_activity_colour(switchbar_shown_activity(w));
    if (palette >= 0)
        text_colour = colour_palette[palette];
    char caption[TEXT_FIT_MAX + 50];
    const char *source = switchbar_button_text(w);
    buf_copy(caption, source ? source : "");
    int utf8 = switchbar_caption_utf8(w, caption);
    int bold = pressed && !styles_font && !themed;
    HGDIOBJ old_font = SelectObject(dc, bold ? fonts.bold : fonts.plain);
    // Slot 2 says whether hovering shows a hint. A status window's button has one at all times,
    // since its hint gives the connection's title rather than the caption; other buttons get one
    // only when their caption is cut or hidden.
    w->buttonState[2] = w->kind == WIN_KIND_STATUS;
    // A button too narrow for any text shows none: its hint tells the caption.
    const int room = text_rect.right > text_rect.left;
    if (!room) {
        if (caption[0])
            w->buttonState[2] = 1;
    } else if (switchbar_fit_caption(dc, caption, sizeof caption, &text_rect, bold, utf8)) {
        w->buttonState[2] = 1;
    }
    SetTextColor(dc, text_colour);
    SetBkMode(dc, TRANSPARENT);
    RECT draw_rect = text_rect;
    OffsetRect(&draw_rect, 0, shift);
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT;
    // A UTF-8 caption is converted and drawn with the wide call, because DrawTextA would read its
    // bytes in the code page of the font. If the conversion gives null, no text is drawn.
    if (room && utf8) {
        utf16_t *wide = utf8_to_utf16_dup(caption, -1);
        if (wide) {
            DrawTextW(dc, (const wchar_t *)wide, -1, &draw_rect, format);
            free(wide);
        }
    } else if (room) {
        DrawTextA(dc, caption, -1, &draw_rect, format);
    }
    SelectObject(dc, old_font);
    int icon_y = (r.top + r.bottom) / 2 - 8 + shift;
    draw_window_icon(w, 0, 0, dc, r.left + 3 + shift, icon_y, colour_system[SYSCOLOUR_BUTTON_FACE]);
    // The separator lies in the gap before the button: to its left in a row, above it in a stacked
    // bar. In a row it needs 16 pixels on the left, so a button at the row's start has none. A
    // themed bar gets the shadow line alone, a classic one also the highlight.
    if (w->barField1) {
        if (switchbar_across()) {
            if (r.left >= 16) {
                text_fill_rect(dc, r.left - 6, r.top + 2, r.left - 5, r.bottom - 2, colour_system[SYSCOLOUR_BUTTON_SHADOW]);
                if (!themed)
                    text_fill_rect(dc, r.left - 5, r.top + 2, r.left - 4, r.bottom - 2,
                                   colour_system[SYSCOLOUR_BUTTON_HIGHLIGHT]);
            }
        } else {
            text_fill_rect(dc, r.left + 2, r.top - 6, r.right - 2, r.top - 5, colour_system[SYSCOLOUR_BUTTON_SHADOW]);
            if (!themed)
                text_fill_rect(dc, r.left + 2, r.top - 5, r.right - 2, r.top - 4,
                               colour_system[SYSCOLOUR_BUTTON_HIGHLIGHT]);
        }
    }
}

// Draws the whole bar into a bitmap and copies only the invalid part to the screen, so that
// half-drawn buttons do not flicker. If the bitmap cannot be made, nothing is painted but the
// paint is still ended.
static void switchbar_paint(HWND bar)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(bar, &ps);
    RECT client;
    GetClientRect(bar, &client);
    if (client.right > 0 && client.bottom > 0) {
        HDC mem = CreateCompatibleDC(dc);
        // Made compatible with the window's context, not the memory one: a new memory context
        // holds a monochrome bitmap and would give a bitmap without colours.
        HBITMAP bitmap = mem ? CreateCompatibleBitmap(dc, client.right, client.bottom) : nullptr;
        if (bitmap) {
            HGDIOBJ old = SelectObject(mem, bitmap);
            text_fill_rect(mem, 0, 0, client.right, client.bottom, GetSysColor(COLOR_BTNFACE));
            // The picture goes under everything; flat buttons let it show through.
            HBITMAP picture = bar_background_switchbar.tiled;
            if (picture) {
                HDC source = CreateCompatibleDC(mem);
                if (source) {
                    HGDIOBJ old_source = SelectObject(source, picture);
                    BitBlt(mem, 0, 0, client.right, client.bottom, source, 0, 0, SRCCOPY);
                    SelectObject(source, old_source);
                    DeleteDC(source);
                }
            }
            int app_active = win_program_active();
            SwitchbarFonts fonts = {switchbar_font(0), switchbar_font(1)};
            for (Window *w = win_list; w; w = w->next)
                if (w->buttonState[0] > 0 && w->buttonRect.top < client.bottom)
                    switchbar_draw_button(mem, w, app_active, picture != nullptr, fonts);
            DeleteObject(fonts.plain);
            DeleteObject(fonts.bold);
            bar_draw_edge(bar, mem, option_get(OPT_SWITCHBAR_SIDE));
            BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                   ps.rcPaint.bottom - ps.rcPaint.top, mem, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
            // The old bitmap goes back first, so that the drawn one is no longer selected when it
            // is deleted.
            SelectObject(mem, old);
            DeleteObject(bitmap);
        }
        if (mem)
            DeleteDC(mem);
    }
    EndPaint(bar, &ps);
}

// Lays the buttons out again and repaints: one button when the window is live and has one, else
// the whole bar. The layout runs either way, and if it reports a change the frame is laid out
// before anything is invalidated.
void switchbar_redraw(Window *window)
{
    // Told of every request, even those dropped below because the bar is busy or absent.
    if (switchbar_redraw_observer)
        switchbar_redraw_observer(window);
    HWND bar = switchbar_hwnd;
    if (switchbar_busy || !bar)
        return;
    switchbar_busy = 1;
    if (switchbar_layout())
        frame_layout();
    if (window && win_is_live_record(window) && window->buttonState[0] > 0) {
        RECT r = window->buttonRect;
        // The 8 pixels at the sides take in a row's separator, which is drawn up to 6 pixels left
        // of the button.
        InflateRect(&r, 8, 2);
        InvalidateRect(bar, &r, FALSE);
    } else {
        InvalidateRect(bar, nullptr, FALSE);
    }
    if (!bars_paint_deferred)
        UpdateWindow(bar);
    // Lowered before the treebar is synchronised, so a redraw asked for from there is carried out.
    switchbar_busy = 0;
    treebar_sync(nullptr, 0);
}

// ---- Clicks, menus and hints --------------------------------------------------------------------

// The window whose button is at the point (bar client coordinates), or null.
static Window *switchbar_hit(int x, int y)
{
    for (Window *w = win_list; w; w = w->next) {
        if (w->buttonState[0] <= 0)
            continue;
        const RECT &r = w->buttonRect;
        // Edges count as inside, with one more row below, so neighbouring buttons can both claim a
        // point; the one earlier in win_list wins.
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom + 1)
            return w;
    }
    return nullptr;
}

// Shift closes the window and Ctrl minimises it if it is showing. A plain click activates it, or
// minimises an MDI child that is already the active window.
void switchbar_click(Window *window)
{
    if (!window || !win_is_live_record(window) || !window->hwnd)
        return;
    HWND hwnd = window->hwnd;
    if (GetKeyState(VK_SHIFT) < 0) {
        // Posted, not sent, so the click is finished before the window begins to close.
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
        return;
    }
    if (GetKeyState(VK_CONTROL) < 0) {
        if (!IsIconic(hwnd) && IsWindowVisible(hwnd))
            win_minimize(hwnd, 0);
        return;
    }
    // The mark is taken and cleared at once, so it affects one click only.
    uint64_t mark = frame_click_time;
    frame_click_time = 0;
    int mdi = win_is_mdi_child(hwnd);
    // The same click has just brought the program to the front. With a mark of 1000 and a time of
    // 1200 the difference of 200 is below 250: an MDI child is then activated even if it was the
    // active one, where the normal rule would minimise it. A window outside the MDI area is
    // minimised if it is active or showing, else activated.
    if (mark && time_ticks_ms() - mark < 250) {
        if (mdi)
            win_activate_child(hwnd, 0);
        else if (hwnd == win_active || (IsWindowVisible(hwnd) && !IsIconic(hwnd)))
            win_minimize(hwnd, 0);
        else
            win_activate_child(hwnd, 0);
        return;
    }
    if (mdi && hwnd == win_active && !IsIconic(hwnd))
        win_minimize(hwnd, 1);
    else
        win_activate_child(hwnd, 0);
}

void switchbar_toggle_window(HWND status)
{
    Window *w = win_find_by_hwnd(status);
    if (!w || w->kind != WIN_KIND_STATUS)
        return;
    w->barGroupOpen = !w->barGroupOpen;
    win_update_state_icon(w);
    // The record is checked again because updating the icon leaves this function, and w is used no
    // further if it is gone.
    if (!win_is_live_record(w))
        return;
    switchbar_redraw(nullptr);
    treebar_sync(nullptr, 5);
}

// Returns 1 when the id belonged to an item of the open group menu and its window was activated; 0
// leaves the command to the caller.
int switchbar_activate_menu_item(int id)
{
    int index = id - SWITCHBAR_MENU_FIRST;
    PopupState &st = popup_state;
    if (index < 0 || !st.menu || st.kind != 32)
        return 0;
    PopupEntry entry;
    // The entry at the index must carry the same id, so a foreign command that happens to fall
    // into the range is refused.
    if (!popup_menu_ops->get(st.menu, index, &entry) || entry.id != id)
        return 0;
    // The item stores the window's id rather than a pointer: if the window was closed while the
    // menu was open, the lookup finds nothing.
    Window *w = win_find_by_id((int)entry.data);
    if (!w)
        return 0;
    win_activate_child(w->hwnd, 0);
    return 1;
}

static void switchbar_group_menu(HWND bar, Window *status)
{
    Window *members[256];
    int n = switchbar_group_members(status, members, 256);
    if (!n)
        return;
    // popup_state is shared by the program's popups, so the previous menu is released before its
    // fields are overwritten.
    popup_destroy_current();
    PopupState &st = popup_state;
    st.menu = popup_menu_ops->create();
    if (!st.menu)
        return;
    st.kind = 32;
    st.conn = status->connection;
    st.target = status->hwnd;
    for (int i = 0; i < n; i++) {
        const char *caption = switchbar_button_text(members[i]);
        // Items are numbered in member order, the third being 7002. A check mark shows that the
        // member has activity.
        popup_menu_ops->append_item(st.menu, SWITCHBAR_MENU_FIRST + i, caption ? caption : members[i]->name,
                                    members[i]->activity ? POPUP_MF_CHECKED : 0, (uintptr_t)members[i]->id);
    }
    POINT at = {status->buttonRect.left, status->buttonRect.bottom + 4};
    // The chosen item comes back as a menu command (switchbar_activate_menu_item).
    if (!popup_show(bar, 32, MAKELPARAM(at.x, at.y)))
        sound_error_beep(0);
}

static void switchbar_right_click(HWND bar, int x, int y)
{
    Window *w = switchbar_hit(x, y);
    if (w) {
        POINT at = {x, y};
        ClientToScreen(bar, &at);
        int px = at.x, py = at.y;
        monitor_translate_point(w->hwnd, &px, &py);
        HMENU menu = GetSystemMenu(w->hwnd, FALSE);
        if (!menu) {
            sound_error_beep(0);
            return;
        }
        // The menu runs its own message loop, in which the window and its record may go away. Only
        // the handle is used afterwards, and it is tested before the command is posted.
        HWND target = w->hwnd;
        int command = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, px, py, 0, target, nullptr);
        if (command && IsWindow(target))
            PostMessageA(target, WM_SYSCOMMAND, command, 0);
        return;
    }
    // Between buttons of a row nothing happens; past the last one the bar's options.
    int on_grip = bar_hit_grip(bar, option_get(OPT_SWITCHBAR_SIDE), POINT{x, y});
    for (Window *b = win_list; b && !on_grip; b = b->next)
        if (b->buttonState[0] > 0 && y >= b->buttonRect.top && y <= b->buttonRect.bottom && x < b->buttonRect.right)
            return;
    POINT at = {x, y};
    ClientToScreen(bar, &at);
    popup_make_bar_options(MAKELPARAM(at.x, at.y), 1);
}

static void switchbar_hover_set(HWND bar, Window *w)
{
    if (w == switchbar_hover)
        return;
    switchbar_hover = w;
    // Raised before the post, as on_bar_refresh lowers it once per message. Three quick changes
    // bring it to 3, and only the last of their messages, which takes it to 0, redraws the bar.
    bar_refresh_counter++;
    PostMessageA(app_frame_hwnd, 0x8042, 0, 0);
    // The timer looks for the pointer every 50 ms, since leaving the bar sends it no further mouse
    // moves; WM_TIMER then clears the hover.
    if (w)
        SetTimer(bar, SWITCHBAR_HOVER_TIMER, 50, nullptr);
}

// Shows, moves or hides the hint for the button under the mouse. Slot 1 of buttonState marks the
// hinted window, and the loop takes that mark off the others.
static void switchbar_hint(Window *w)
{
    if (!w || !win_program_active()) {
        tooltip_conceal();
        return;
    }
    for (Window *o = win_list; o; o = o->next)
        if (o != w && o->buttonState[1]) {
            o->buttonState[1] = 0;
            switchbar_redraw(o);
        }
    // The redraws above can lay out the frame and paint, so the record is tested before it is
    // written to.
    if (!win_is_live_record(w))
        return;
    w->buttonState[1] = 1;
    if (!w->buttonState[2]) {
        tooltip_conceal();
        return;
    }
    const char *text;
    if (w->kind == WIN_KIND_STATUS && w->connection)
        text = irc_build_status_title(w->connection);
    else
        text = switchbar_button_text(w);
    tooltip_show(text ? text : "", w->id, TOOLTIP_OWNER_SWITCHBAR);
}

static LRESULT CALLBACK switchbar_proc(HWND bar, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_PAINT:
        switchbar_paint(bar);
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased: switchbar_paint covers the whole client area, and
        // erasing first would flicker.
        return 1;
    case WM_LBUTTONDOWN: {
        // The casts keep the sign: while the mouse is captured a point left of or above the bar is
        // negative, and 0xFFFB must read as -5, not 65531.
        int x = (short)LOWORD(lparam), y = (short)HIWORD(lparam);
        // Dragging the bar comes first: a press it takes does not reach the buttons.
        if (bar_drag(bar, POINT{x, y}, message))
            return 0;
        tooltip_hide();
        Window *w = switchbar_hit(x, y);
        if (!w)
            return 0;
        if (GetKeyState(VK_MENU) < 0) {
            if (w->kind == WIN_KIND_STATUS)
                switchbar_toggle_window(w->hwnd);
            return 0;
        }
        const RECT &drop = w->buttonRect2;
        if (!IsRectEmpty(&drop) && x >= drop.left && x <= drop.right && y >= drop.top && y <= drop.bottom) {
            switchbar_group_menu(bar, w);
            return 0;
        }
        switchbar_click(w);
        return 0;
    }
    case WM_RBUTTONUP:
        switchbar_right_click(bar, (short)LOWORD(lparam), (short)HIWORD(lparam));
        return 0;
    case WM_MOUSEMOVE: {
        int x = (short)LOWORD(lparam), y = (short)HIWORD(lparam);
        bar_drag(bar, POINT{x, y}, message);
        Window *w = switchbar_hit(x, y);
        // With the left button held and no button under the pointer, hover and hint stay as they
        // are.
        if (!w && (wparam & MK_LBUTTON))
            return 0;
        switchbar_hover_set(bar, w);
        switchbar_hint(w);
        return 0;
    }
    case WM_TIMER:
        if (wparam == SWITCHBAR_HOVER_TIMER) {
            POINT at;
            GetCursorPos(&at);
            // Still over the bar: the timer keeps running. Once the pointer is elsewhere it stops
            // itself and the button loses its raised look.
            if (WindowFromPoint(at) == bar)
                return 0;
            KillTimer(bar, SWITCHBAR_HOVER_TIMER);
            switchbar_hover = nullptr;
            switchbar_redraw(nullptr);
            return 0;
        }
        break;
    case WM_MOUSEWHEEL: {
        // A full notch is 120, so 240 scrolls two buttons; the division drops a turn of less than
        // one notch.
        int notches = (short)HIWORD(wparam) / WHEEL_DELTA;
        // Each redraw lays the bar out again and may remove the arrow, which ends the loop as soon
        // as that end is reached.
        for (; notches > 0 && switchbar_arrows[0]; notches--) {
            switchbar_first_shown = switchbar_scroll_index(switchbar_first_shown, -1, 1 << 30);
            switchbar_redraw(nullptr);
        }
        for (; notches < 0 && switchbar_arrows[1]; notches++) {
            switchbar_first_shown++;
            switchbar_redraw(nullptr);
        }
        return 0;
    }
    case WM_CREATE:
        bar_background_attach(&bar_background_switchbar, bar);
        return 0;
    case WM_DESTROY:
        if (bar == bar_background_switchbar.hwnd)
            bar_background_detach(&bar_background_switchbar);
        // Cleared only if it still names this window, so the end of an old bar does not forget a
        // newer one.
        if (bar == switchbar_hwnd)
            switchbar_hwnd = nullptr;
        switchbar_hover = nullptr;
        break;
    }
    return DefWindowProcA(bar, message, wparam, lparam);
}

// Creates the bar with no size, visible only if the option says so; a later layout must place it.
// The class is registered on the first call and found again on later ones. Returns null on
// failure.
HWND switchbar_create()
{
    WNDCLASSEXA wc;
    if (!GetClassInfoExA(app_instance(), "Quib_SwitchBar", &wc)) {
        std::memset(&wc, 0, sizeof wc);
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = switchbar_proc;
        wc.hInstance = app_instance();
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = "Quib_SwitchBar";
        if (!RegisterClassExA(&wc))
            return nullptr;
    }
    DWORD style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | (option_get(OPT_SWITCHBAR_SHOWN) ? WS_VISIBLE : 0);
    switchbar_hwnd = CreateWindowExA(0, "Quib_SwitchBar", "", style, 0, 0, 0, 0, app_frame_hwnd,
                                     (HMENU)(INT_PTR)SWITCHBAR_ID, app_instance(), nullptr);
    return switchbar_hwnd;
}

// ---- Blinking ---------------------------------------------------------------------------------

void switchbar_blink_start()
{
    if (switchbar_blink_start_observer)
        switchbar_blink_start_observer();
    // A blink already running goes on with its phase; new activity does not restart the rhythm.
    if (switchbar_blinking || !app_frame_hwnd)
        return;
    for (Window *w = win_list; w; w = w->next)
        if (switchbar_blink_wanted(w)) {
            // One window that wants to blink is enough: the timer serves all of them. The running
            // flag is set only if the timer was really created, so a failure can be retried by the
            // next call.
            switchbar_phase = 0;
            if (SetTimer(app_frame_hwnd, SWITCHBAR_BLINK_TIMER, 500, nullptr))
                switchbar_blinking = 1;
            return;
        }
}

// Runs on each tick of the blink timer. The phase flips every 500 ms, a full cycle each second,
// and when no window wants to blink any more the tick stops its own timer.
void switchbar_blink_tick()
{
    int wanted = 0;
    for (Window *w = win_list; w && !wanted; w = w->next)
        wanted = switchbar_blink_wanted(w);
    if (!wanted) {
        if (app_frame_hwnd)
            KillTimer(app_frame_hwnd, SWITCHBAR_BLINK_TIMER);
        switchbar_blinking = 0;
        switchbar_phase = 0;
    } else {
        switchbar_phase = !switchbar_phase;
    }
    // Also needed after stopping, so that buttons painted in the blink's other phase return to
    // their normal look.
    switchbar_redraw(nullptr);
}

// Reads 0 whenever the blink is not running, whatever the phase was.
int switchbar_blink_phase() { return switchbar_blinking && switchbar_phase; }
