// The switchbar window: lays out and paints one button per window, switches windows on
// clicks, lists a folded group, shows hints and blinks buttons of unread windows.
#include <windows.h>

#include <algorithm>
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
#include "app/app.h"
#include "app/childwin.h"
#include "app/dock.h"
#include "app/draw.h"
#include "app/frame.h"
#include "app/services.h"
#include "app/switcharrow.h"
#include "app/switchbar.h"
#include "app/theme.h"
#include "app/tooltip.h"
#include "win/window.h"

constexpr int SWITCHBAR_ID = 32949;
constexpr UINT SWITCHBAR_HOVER_TIMER = 125;
constexpr UINT SWITCHBAR_BLINK_TIMER = 124;
constexpr int SWITCHBAR_MENU_FIRST = 7000;

static Window *switchbar_hover;
static int switchbar_busy;
static int switchbar_phase;
static int switchbar_arrow_flags[2];

static int switchbar_across() { return option_get(OPT_SWITCHBAR_SIDE) < 2; }

// ---- Layout ---------------------------------------------------------------------------------

// 1 when the button is a folded status button wide enough for the arrow that opens its
// group's menu.
static int switchbar_has_drop(Window *w)
{
    return switchbar_is_folded(w) && w->buttonRect.right - w->buttonRect.left > 35;
}

// The part of a button that opens its group's menu, empty on buttons without one.
static void switchbar_set_drop_rect(Window *w)
{
    const RECT &r = w->buttonRect;
    SetRectEmpty(&w->buttonRect2);
    if (switchbar_has_drop(w))
        w->buttonRect2 = {r.right - 15, r.top, r.right, r.bottom};
}

// Where a button's caption goes, shift pixels further in when it is pressed.
static RECT switchbar_text_rect(Window *w, int shift)
{
    const RECT &r = w->buttonRect;
    return {r.left + 21 + shift, r.top, switchbar_has_drop(w) ? r.right - 16 : r.right - 3, r.bottom};
}

static void switchbar_place_arrows(HWND bar)
{
    RECT client;
    GetClientRect(bar, &client);
    int size = GetSystemMetrics(SM_CXVSCROLL) + 1;
    Window *first = nullptr;
    for (Window *w = win_list; w; w = w->next)
        if (w->buttonState[0] == 1) {
            first = w;
            break;
        }
    RECT places[2] = {};
    if (first) {
        int right = first->buttonRect.right + 1;
        places[0] = {right - size, first->buttonRect.top - 1, right, first->buttonRect.top - 1 + size};
        places[1] = {right - size, client.bottom - size, right, client.bottom};
    }
    int wanted[2] = {switchbar_arrow_flags[0] && first, switchbar_arrow_flags[1] && first};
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
        // The drop arrow of a folded group is the one part of a button that a click reads
        // besides its place: set here, it holds for a button no paint reached.
        if (w->buttonState[0] > 0 && w->buttonRect.top < client.bottom)
            switchbar_set_drop_rect(w);
    }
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

static int switchbar_fit_caption(HDC dc, char *caption, size_t size, const RECT *rect, int bold, int utf8)
{
    char head[64];
    snprintf(head, sizeof head, "%ld,%d,%d,%d,%d,%d,%d\x01", (long)(rect->right - rect->left), bold, utf8, g_lang_utf,
             g_lang_multibyte, g_lang_linking, g_dbcs_codepage);
    std::string key = std::string(head) + caption;
    auto found = switchbar_fits.find(key);
    if (found != switchbar_fits.end()) {
        buf_copy(caption, size, found->second.fitted.c_str());
        return found->second.cut;
    }
    int cut = text_fit_ellipsis(dc, caption, rect, "MS Shell Dlg", 8, bold ? FW_BOLD : FW_NORMAL, DEFAULT_CHARSET, utf8, 0);
    if (switchbar_fits.size() >= 4096)
        switchbar_fits.clear();
    switchbar_fits.emplace(std::move(key), SwitchbarFit{caption, cut});
    return cut;
}

static void switchbar_draw_button(HDC dc, Window *w, int app_active, int picture, const SwitchbarFonts &fonts)
{
    RECT r = w->buttonRect;
    int active = w->hwnd && w->hwnd == win_active;
    int hovered = w == switchbar_hover;
    int pressed = active && !(hovered && !app_active);
    int raised = !pressed && (hovered || styles_buttons == 1 || picture);
    // Over a picture the classic edges are used.
    int themed = !picture && theme_is_active(nullptr);
    if (pressed) {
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
    int shift = pressed ? 1 : 0;
    switchbar_draw_progress(dc, w, r, pressed);
    RECT text_rect = switchbar_text_rect(w, shift);
    switchbar_set_drop_rect(w);
    if (switchbar_has_drop(w)) {
        int cx = r.right - 8 + shift, cy = (r.top + r.bottom) / 2 + shift;
        POINT tri[3] = {{cx - 3, cy - 1}, {cx + 3, cy - 1}, {cx, cy + 2}};
        HBRUSH brush = CreateSolidBrush(colour_system[SYSCOLOUR_BUTTON_TEXT]);
        HGDIOBJ old_brush = SelectObject(dc, brush);
        HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
        Polygon(dc, tri, 3);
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
    int palette = switchbar_activity_colour(switchbar_shown_activity(w));
    if (palette >= 0)
        text_colour = colour_palette[palette];
    char caption[TEXT_FIT_MAX + 50];
    const char *source = switchbar_button_text(w);
    buf_copy(caption, source ? source : "");
    int utf8 = switchbar_caption_utf8(w, caption);
    int bold = pressed && !styles_font && !themed;
    HGDIOBJ old_font = SelectObject(dc, bold ? fonts.bold : fonts.plain);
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
    // Each letter where the fitting measured it, centred in the height, cut at the text's
    // place on the button only.
    if (room && caption[0]) {
        TEXTMETRICA tm;
        int text_height = GetTextMetricsA(dc, &tm) ? tm.tmHeight : 0;
        int y = draw_rect.top + (draw_rect.bottom - draw_rect.top - text_height) / 2;
        if (utf8) {
            utf16_t *wide = utf8_to_utf16_dup(caption, -1);
            if (wide) {
                text_place_wide(dc, draw_rect.left, y, &draw_rect, (const wchar_t *)wide, -1);
                free(wide);
            }
        } else {
            text_place_run(dc, draw_rect.left, y, &draw_rect, caption, (int)strlen(caption), 0, nullptr);
        }
    }
    SelectObject(dc, old_font);
    int icon_y = (r.top + r.bottom) / 2 - 8 + shift;
    draw_window_icon(w, 0, 0, dc, r.left + 3 + shift, icon_y, colour_system[SYSCOLOUR_BUTTON_FACE]);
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

// ---- What the bar shows ---------------------------------------------------------------------
// A paint draws only the buttons that meet its update region, and a redraw asks for the places
// whose look changed since they were drawn: with 500 windows, every open drew 500 buttons
// while one was added and two changed. Both go by what decides the pixels: the bar's scene,
// and at each button's place the look of the button there. The look is of the place, not of
// the window: when a window closes and the buttons after it move along, those that look alike
// (too narrow for captions) are left as they are.

// What decides the pixels of the bar around and under its buttons and of every button.
// Compared as bytes: made zeroed and without padding.
struct SwitchbarScene {
    intptr_t picture;
    int width, height, themed, styles_buttons, styles_font, app_active, side, locked, screen_bits;
    int lang_utf, lang_multibyte, lang_linking, dbcs_codepage;
    COLORREF face, highlight, shadow, button_text, system_face, system_shadow, system_highlight, text;
    COLORREF palette[COLOUR_PALETTE_SIZE];
};

// What decides the pixels of a button at its place, besides the scene and its caption.
// Compared as bytes.
struct SwitchbarLook {
    int separator, active, hovered, drop, status, progress, grey, palette, utf8, icon, tint;
};

// A place as last drawn: its look and caption, and the hint mark the caption's fit gave.
// known 0: part of it may show something else. seen: the redraw that last found a button
// there; drawn: the paint that last drew one there.
struct SwitchbarShown {
    SwitchbarLook look;
    std::string caption;
    int hint, known;
    unsigned seen, drawn;
};

struct SwitchbarPlaceHash {
    size_t operator()(const RECT &r) const
    {
        return ((size_t)(unsigned)r.left * 1000003u ^ (size_t)(unsigned)r.top * 10007u) ^
               ((size_t)(unsigned)r.right * 101u ^ (size_t)(unsigned)r.bottom);
    }
};
struct SwitchbarPlaceEqual {
    bool operator()(const RECT &a, const RECT &b) const
    {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
};

static std::unordered_map<RECT, SwitchbarShown, SwitchbarPlaceHash, SwitchbarPlaceEqual> switchbar_shown;
static SwitchbarScene switchbar_shown_scene;
static int switchbar_scene_known;  // the whole bar was last drawn in switchbar_shown_scene
static unsigned switchbar_redraws, switchbar_paints;

static SwitchbarScene switchbar_scene(HWND bar)
{
    SwitchbarScene s;
    std::memset(&s, 0, sizeof s);
    RECT client;
    GetClientRect(bar, &client);
    s.width = client.right;
    s.height = client.bottom;
    s.picture = (intptr_t)bar_background_switchbar.tiled;
    s.themed = theme_is_active(nullptr);
    s.styles_buttons = styles_buttons;
    s.styles_font = styles_font;
    s.app_active = win_program_active();
    s.side = option_get(OPT_SWITCHBAR_SIDE);
    s.locked = option_get(OPT_BARS_LOCKED);
    s.screen_bits = colour_screen_bits;
    s.lang_utf = g_lang_utf;
    s.lang_multibyte = g_lang_multibyte;
    s.lang_linking = g_lang_linking;
    s.dbcs_codepage = g_dbcs_codepage;
    s.face = colour_system[SYSCOLOUR_BUTTON_FACE];
    s.highlight = colour_system[SYSCOLOUR_BUTTON_HIGHLIGHT];
    s.shadow = colour_system[SYSCOLOUR_BUTTON_SHADOW];
    s.button_text = colour_system[SYSCOLOUR_BUTTON_TEXT];
    s.system_face = GetSysColor(COLOR_BTNFACE);
    s.system_shadow = GetSysColor(COLOR_BTNSHADOW);
    s.system_highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    s.text = theme_button_text_colour(0);
    std::memcpy(s.palette, colour_palette, sizeof s.palette);
    return s;
}

static int switchbar_same_scene(const SwitchbarScene &a, const SwitchbarScene &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A button's look under the scene; its caption goes to caption (empty when the button has no
// room for one).
static void switchbar_look(Window *w, const SwitchbarScene &scene, SwitchbarLook *look, char *caption, size_t size)
{
    std::memset(look, 0, sizeof *look);
    look->separator = w->barField1 != 0;
    look->active = w->hwnd && w->hwnd == win_active;
    look->hovered = w == switchbar_hover;
    look->drop = switchbar_has_drop(w);
    look->status = w->kind == WIN_KIND_STATUS;
    const int pressed = look->active && !(look->hovered && !scene.app_active);
    double percent, *mark;
    if (switchbar_transfer(w, &percent, &mark)) {
        const RECT &r = w->buttonRect;
        look->progress = 1 + switchbar_progress_width((r.right - 2) - (r.left + 1), pressed, percent);
        look->grey = *mark < 0;
    }
    look->palette = switchbar_activity_colour(switchbar_shown_activity(w));
    caption[0] = 0;
    const RECT text_rect = switchbar_text_rect(w, pressed ? 1 : 0);
    if (text_rect.right > text_rect.left) {
        const char *source = switchbar_button_text(w);
        buf_copy(caption, size, source ? source : "");
        look->utf8 = switchbar_caption_utf8(w, caption);
    }
    int registered = 0, connected = 0, connecting = 0;
    if (ServerConnection *conn = w->connection) {
        registered = conn->registration != 0;
        connected = conn->connected != 0;
        connecting = conn->connecting != 0;
    }
    look->icon = draw_icon_for_kind(w->kind, w->subtype, 1, registered, connected, connecting);
    look->tint = switchbar_blink_phase() && switchbar_blink_wanted(w);
}

static int switchbar_same_look(const SwitchbarLook &a, const SwitchbarLook &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// 1 when the button is drawn (the paint skips those below the bar).
static int switchbar_button_shown(Window *w, int height)
{
    return w->buttonState[0] > 0 && w->buttonRect.top < height;
}

// Where a button at a place draws: the place, the separator in front of it, the pressed
// caption one pixel lower and an icon taller than a low button.
static RECT switchbar_extent(const RECT &r)
{
    const int middle = (r.top + r.bottom) / 2;
    return {r.left - 6, std::min<LONG>(r.top - 6, middle - 8), r.right + 1, std::max<LONG>(r.bottom + 2, middle + 9)};
}

// Asks for the places whose look changed since they were drawn, and those no button holds now.
static void switchbar_invalidate_changes(HWND bar)
{
    const SwitchbarScene scene = switchbar_scene(bar);
    if (!switchbar_scene_known || !switchbar_same_scene(scene, switchbar_shown_scene)) {
        InvalidateRect(bar, nullptr, FALSE);
        return;
    }
    const unsigned serial = ++switchbar_redraws;
    SwitchbarLook look;
    char caption[BUF_LINE];
    std::vector<RECT> changed;
    size_t buttons = 0;
    for (Window *w = win_list; w; w = w->next) {
        if (!switchbar_button_shown(w, scene.height))
            continue;
        buttons++;
        switchbar_look(w, scene, &look, caption, sizeof caption);
        auto found = switchbar_shown.find(w->buttonRect);
        if (found != switchbar_shown.end()) {
            found->second.seen = serial;
            if (found->second.known && switchbar_same_look(found->second.look, look) &&
                found->second.caption == caption) {
                // Drawn as it would be now: the hint mark of the caption drawn there holds.
                w->buttonState[2] = found->second.hint;
                continue;
            }
        }
        changed.push_back(switchbar_extent(w->buttonRect));
    }
    for (const auto &place : switchbar_shown)
        if (place.second.seen != serial)
            changed.push_back(switchbar_extent(place.first));
    if (changed.empty())
        return;
    // Each call is a request to the window system: the places go as one region, and when most
    // of the buttons moved (each window opened or closed resizes them while the bar holds few)
    // the whole bar is asked for, and drawn without looking at the region.
    if (changed.size() * 2 > buttons) {
        InvalidateRect(bar, nullptr, FALSE);
        return;
    }
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (const RECT &r : changed) {
        HRGN part = region ? CreateRectRgnIndirect(&r) : nullptr;
        if (part) {
            CombineRgn(region, region, part, RGN_OR);
            DeleteObject(part);
        }
    }
    if (region) {
        InvalidateRgn(bar, region, FALSE);
        DeleteObject(region);
    } else {
        InvalidateRect(bar, nullptr, FALSE);
    }
}

// 1 when the rectangle lies wholly inside the region.
static int switchbar_region_holds(HRGN region, const RECT &r)
{
    HRGN part = CreateRectRgnIndirect(&r);
    if (!part)
        return 0;
    const int outside = CombineRgn(part, part, region, RGN_DIFF);
    DeleteObject(part);
    return outside == NULLREGION;
}

// 1 when a place's extent, within the bar, meets the region drawn (bounded by box); *whole 1
// when the region holds all of it.
static int switchbar_meets(HRGN region, const RECT &box, const RECT &client, const RECT &place, int *whole)
{
    RECT extent = switchbar_extent(place), inside;
    if (!IntersectRect(&inside, &extent, &client) || !IntersectRect(&extent, &inside, &box) ||
        !RectInRegion(region, &inside))
        return 0;
    *whole = switchbar_region_holds(region, inside);
    return 1;
}

// Notes a button as drawn at its place: known when the region held all of it, or when the
// rest of it shows the same already.
static void switchbar_note_drawn(Window *w, const SwitchbarLook &look, const char *caption, int held)
{
    auto found = switchbar_shown.find(w->buttonRect);
    const int same = found != switchbar_shown.end() && found->second.known && switchbar_scene_known &&
                     switchbar_same_look(found->second.look, look) && found->second.caption == caption;
    SwitchbarShown &place = switchbar_shown[w->buttonRect];
    place.look = look;
    place.caption = caption;
    place.hint = w->buttonState[2];
    place.known = held || same;
    place.drawn = switchbar_paints;
}

// After a paint of part of the bar: the places it drew over with no button there now are
// forgotten, those it drew over in part are no longer known.
static void switchbar_forget_drawn(HRGN region, const RECT &box, const RECT &client)
{
    for (auto place = switchbar_shown.begin(); place != switchbar_shown.end();) {
        int held;
        if (place->second.drawn == switchbar_paints || !switchbar_meets(region, box, client, place->first, &held)) {
            ++place;
        } else if (held) {
            place = switchbar_shown.erase(place);
        } else {
            place->second.known = 0;
            ++place;
        }
    }
}

static void switchbar_paint(HWND bar)
{
    // What is to be drawn, read before the paint takes it.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    const int have_region = region && GetUpdateRgn(bar, region, FALSE) != ERROR;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(bar, &ps);
    RECT client;
    GetClientRect(bar, &client);
    if (client.right > 0 && client.bottom > 0) {
        HDC mem = CreateCompatibleDC(dc);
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
            const SwitchbarScene scene = switchbar_scene(bar);
            const int whole = !have_region || switchbar_region_holds(region, client);
            switchbar_paints++;
            if (whole) {
                switchbar_shown.clear();
                switchbar_shown_scene = scene;
                switchbar_scene_known = 1;
            } else if (!switchbar_same_scene(scene, switchbar_shown_scene)) {
                switchbar_scene_known = 0;
            }
            SwitchbarFonts fonts = {switchbar_font(0), switchbar_font(1)};
            SwitchbarLook look;
            char caption[BUF_LINE];
            for (Window *w = win_list; w; w = w->next) {
                int held = 1;
                if (!switchbar_button_shown(w, client.bottom) ||
                    (!whole && !switchbar_meets(region, ps.rcPaint, client, w->buttonRect, &held)))
                    continue;
                switchbar_look(w, scene, &look, caption, sizeof caption);
                switchbar_draw_button(mem, w, scene.app_active, picture != nullptr, fonts);
                switchbar_note_drawn(w, look, caption, held);
            }
            if (!whole)
                switchbar_forget_drawn(region, ps.rcPaint, client);
            DeleteObject(fonts.plain);
            DeleteObject(fonts.bold);
            bar_draw_edge(bar, mem, option_get(OPT_SWITCHBAR_SIDE));
            BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                   ps.rcPaint.bottom - ps.rcPaint.top, mem, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
            SelectObject(mem, old);
            DeleteObject(bitmap);
        }
        if (mem)
            DeleteDC(mem);
    }
    EndPaint(bar, &ps);
    if (region)
        DeleteObject(region);
}

void switchbar_redraw(Window *window)
{
    if (switchbar_redraw_observer)
        switchbar_redraw_observer(window);
    HWND bar = switchbar_hwnd;
    if (switchbar_busy || !bar)
        return;
    switchbar_busy = 1;
    if (switchbar_layout())
        frame_layout();
    if (window && win_is_live_record(window) && window->buttonState[0] > 0) {
        const RECT r = switchbar_extent(window->buttonRect);
        InvalidateRect(bar, &r, FALSE);
    } else {
        switchbar_invalidate_changes(bar);
    }
    if (!bars_paint_deferred)
        UpdateWindow(bar);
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
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom + 1)
            return w;
    }
    return nullptr;
}

void switchbar_click(Window *window)
{
    if (!window || !win_is_live_record(window) || !window->hwnd)
        return;
    HWND hwnd = window->hwnd;
    if (GetKeyState(VK_SHIFT) < 0) {
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
        return;
    }
    if (GetKeyState(VK_CONTROL) < 0) {
        if (!IsIconic(hwnd) && IsWindowVisible(hwnd))
            win_minimize(hwnd, 0);
        return;
    }
    uint64_t mark = frame_click_time;
    frame_click_time = 0;
    int mdi = win_is_mdi_child(hwnd);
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
    if (!win_is_live_record(w))
        return;
    switchbar_redraw(nullptr);
    treebar_sync(nullptr, 5);
}

int switchbar_activate_menu_item(int id)
{
    int index = id - SWITCHBAR_MENU_FIRST;
    PopupState &st = popup_state;
    if (index < 0 || !st.menu || st.kind != 32)
        return 0;
    PopupEntry entry;
    if (!popup_menu_ops->get(st.menu, index, &entry) || entry.id != id)
        return 0;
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
    bar_refresh_counter++;
    PostMessageA(app_frame_hwnd, 0x8042, 0, 0);
    if (w)
        SetTimer(bar, SWITCHBAR_HOVER_TIMER, 50, nullptr);
}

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
        return 1;
    case WM_LBUTTONDOWN: {
        int x = (short)LOWORD(lparam), y = (short)HIWORD(lparam);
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
            if (WindowFromPoint(at) == bar)
                return 0;
            KillTimer(bar, SWITCHBAR_HOVER_TIMER);
            switchbar_hover = nullptr;
            switchbar_redraw(nullptr);
            return 0;
        }
        break;
    case WM_MOUSEWHEEL: {
        int notches = (short)HIWORD(wparam) / WHEEL_DELTA;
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
        if (bar == switchbar_hwnd) {
            switchbar_hwnd = nullptr;
            switchbar_shown.clear();
            switchbar_scene_known = 0;
        }
        switchbar_hover = nullptr;
        break;
    }
    return DefWindowProcA(bar, message, wparam, lparam);
}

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
    if (switchbar_blinking || !app_frame_hwnd)
        return;
    for (Window *w = win_list; w; w = w->next)
        if (switchbar_blink_wanted(w)) {
            switchbar_phase = 0;
            if (SetTimer(app_frame_hwnd, SWITCHBAR_BLINK_TIMER, 500, nullptr))
                switchbar_blinking = 1;
            return;
        }
}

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
    switchbar_redraw(nullptr);
}

int switchbar_blink_phase() { return switchbar_blinking && switchbar_phase; }
