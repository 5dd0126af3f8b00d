// The toolbar window: holds the buttons, answers the messages that add, change and query
// them, lays them out and paints them off screen, tracks the mouse (hot and pressed buttons,
// hints), sends a clicked button's command to the frame and shows the right-click menus.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "win/desktop.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/settings_folder.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/text.h"
#include "display/colour.h"
#include "display/textdraw.h"
#include "events/services.h"
#include "irc/services.h"
#include "media/barbg.h"
#include "media/services.h"
#include "script/services.h"
#include "app/app.h"
#include "app/dock.h"
#include "app/draw.h"
#include "app/services.h"
#include "app/theme.h"
#include "app/toolbar.h"
#include "app/toolbar_win.h"
#include "app/toolbarcmd.h"
#include "app/tooltip.h"
#include "win/window.h"

HWND toolbar_hwnd = nullptr;
// Flipped by a right click on the about button; toolbar_draw_button then adds a few pixels to that
// button's picture.
int toolbar_smile = 0;
// When set, it is told the builder's name, the menu kind and the anchor just before a menu is
// built.
void (*toolbar_menu_observer)(const char *builder, int kind, const RECT *anchor) = nullptr;
// When set, the leave timer asks it for the window under the pointer instead of WindowFromPoint.
HWND (*toolbar_window_at)(POINT at) = nullptr;
// Screen rectangle of the button last right-clicked. toolbar_right_click writes it before the menu
// code runs; a click outside the buttons leaves the earlier value.
RECT toolbar_menu_anchor;

// Last row index and thickness found by toolbar_layout. They are kept to tell whether a new layout
// changes the bar's size.
static int toolbar_rows = 0;
static int toolbar_last_thickness = 0;
// Set while toolbar_paint runs, so that a paint message arriving inside it does not start a second
// pass.
static int toolbar_painting = 0;

constexpr COLORREF TOOLBAR_KEY = RGB(255, 0, 255);

// The pointer lives in the window's extra bytes at offset 0. It is null before WM_CREATE stores it
// and after WM_DESTROY clears it, so callers must test for null. The window must be of the
// toolbar's class, as another class could keep something else at that offset.
ToolbarData *toolbar_data_of(HWND window)
{
    return window && IsWindow(window) ? (ToolbarData *)GetWindowLongPtrA(window, 0) : nullptr;
}

static ToolbarData *toolbar_data() { return toolbar_data_of(toolbar_hwnd); }

static int toolbar_side() { return option_get(OPT_TOOLBAR_SIDE); }
static int toolbar_across() { return toolbar_side() < 2; }

// Clearing the handles makes a second call harmless. The bitmap must not be selected into a device
// context at this point, because DeleteObject fails on a selected one.
void toolbar_free_pictures(ToolbarButton *button)
{
    if (button->bitmap)
        DeleteObject(button->bitmap);
    if (button->icon)
        DestroyIcon(button->icon);
    button->bitmap = nullptr;
    button->icon = nullptr;
}

// ---- Layout ------------------------------------------------------------------------------------

int toolbar_layout()
{
    // The result says whether the row count or the thickness changed; toolbar_paint then has the
    // frame laid out again. A hidden bar gives 0 and leaves the remembered values alone.
    ToolbarData *data = toolbar_data();
    if (!data || !option_get(OPT_TOOLBAR_SHOWN))
        return 0;
    RECT client;
    GetClientRect(toolbar_hwnd, &client);
    ToolbarLayoutInput in{};
    in.client_width = client.right;
    in.client_height = client.bottom;
    in.side = toolbar_side();
    in.multi_row = option_get(OPT_TOOLBAR_MULTI_ROW);
    in.locked = option_get(OPT_BARS_LOCKED);
    int rows = toolbar_layout_compute(data->buttons, data->count, in);
    int changed = rows != toolbar_rows;
    toolbar_rows = rows;
    int thickness = toolbar_thickness();
    if (thickness != toolbar_last_thickness) {
        toolbar_last_thickness = thickness;
        changed = 1;
    }
    return changed;
}

// Measures the rectangles of the last layout, so after a change to the buttons it is right once
// toolbar_layout has run. A bar that is switched off takes no room.
int toolbar_thickness()
{
    ToolbarData *data = toolbar_data();
    if (!data || !option_get(OPT_TOOLBAR_SHOWN))
        return 0;
    return toolbar_thickness_compute(data->buttons, data->count, toolbar_side());
}

int toolbar_first_button_rect(RECT *out)
{
    SetRectEmpty(out);
    ToolbarData *data = toolbar_data();
    if (!data || !option_get(OPT_TOOLBAR_SHOWN))
        return 0;
    for (int i = 0; i < data->count; i++) {
        const ToolbarButton &b = data->buttons[i];
        if (!(b.state & TB_HIDDEN) && !(b.style & TB_SEPARATOR)) {
            *out = b.rect;
            return 1;
        }
    }
    *out = toolbar_across() ? RECT{0, 1, 25, 27} : RECT{1, 0, 27, 25};
    return 1;
}

// Separators have a rectangle too and are answered; a hidden entry gives 0 and leaves out as it
// was.
int toolbar_get_item_rect(ToolbarData *data, int index, RECT *out)
{
    if (!data || index < 0 || index >= data->count || (data->buttons[index].state & TB_HIDDEN))
        return 0;
    *out = data->buttons[index].rect;
    return 1;
}

// Marks the rectangle of the last layout. After a change that moves other buttons this is not
// enough, and callers invalidate the whole window instead.
void toolbar_invalidate_button(HWND window, ToolbarData *data, int index)
{
    if (!window || !data || index < 0 || index >= data->count)
        return;
    InvalidateRect(window, &data->buttons[index].rect, FALSE);
}

void toolbar_invalidate_command(HWND window, ToolbarData *data, int command)
{
    toolbar_invalidate_button(window, data, toolbar_command_to_index(data, command));
}

// Unlike the invalidate functions it repaints before returning, through UpdateWindow.
void toolbar_refresh_button(int command)
{
    ToolbarData *data = toolbar_data();
    int index = toolbar_command_to_index(data, command);
    if (index < 0)
        return;
    InvalidateRect(toolbar_hwnd, &data->buttons[index].rect, TRUE);
    UpdateWindow(toolbar_hwnd);
}

// ---- Drawing ---------------------------------------------------------------------------------------

void draw_solid_rect(HDC dc, int x, int y, int width, int height, COLORREF colour)
{
    // ETO_OPAQUE with no characters fills the rectangle in the background colour, so no brush has
    // to be made and freed. The old colour is put back for the caller's later drawing.
    RECT r = {x, y, x + width, y + height};
    COLORREF old = SetBkColor(dc, colour);
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, "", 0, nullptr);
    SetBkColor(dc, old);
}

// Hot wins over checked, and checked over pressed. A press still shows as sunken because
// toolbar_button_down clears the hot button first. The theme is used when the bar has no
// background picture of its own; if theme_draw_part fails, the plain frame below is drawn.
void toolbar_draw_button_frame(HDC dc, int x, int y, int w, int h, int state, int hot)
{
    int checked = state & TB_CHECKED, pressed = state & TB_PRESSED;
    if (!bar_background_toolbar.picture && theme_is_active(nullptr)) {
        int part = -1;
        if (hot)
            part = checked ? THEME_PART_BUTTON_HOT_CHECKED : THEME_PART_BUTTON_HOT;
        else if (checked)
            part = THEME_PART_BUTTON_CHECKED;
        else if (pressed)
            part = THEME_PART_BUTTON_PRESSED;
        RECT r = {x, y, x + w, y + h};
        // No part means a button at rest, which gets no frame.
        if (part < 0 || theme_draw_part(dc, &r, part))
            return;
    }
    COLORREF face = colour_system[SYSCOLOUR_BUTTON_FACE];
    COLORREF shadow = colour_system[SYSCOLOUR_BUTTON_SHADOW];
    COLORREF light = colour_system[SYSCOLOUR_BUTTON_HIGHLIGHT];
    if (checked)
        draw_solid_rect(dc, x + 1, y + 1, w - 2, h - 2, colour_shift(face, 17));
    COLORREF bottom_right, top_left;
    // Light at the top left makes the button look raised. Swapping the two colours makes it look
    // sunken.
    if (hot) {
        bottom_right = shadow;
        top_left = light;
    } else if (checked || pressed) {
        bottom_right = light;
        top_left = shadow;
    } else {
        return;
    }
    // The lines stop short of the top right and bottom left corners, so the pixels where the two
    // colours would meet keep what was there.
    draw_solid_rect(dc, x + 1, y + h - 1, w - 1, 1, bottom_right);
    draw_solid_rect(dc, x + w - 1, y + 1, 1, h - 1, bottom_right);
    draw_solid_rect(dc, x, y, 1, h - 1, top_left);
    draw_solid_rect(dc, x, y, w - 1, 1, top_left);
}

// Every pixel of the area that differs from the background becomes grey.
static void toolbar_grey_area(HDC dc, int x, int y, int w, int h, COLORREF background)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // The negative height makes the rows run from the top, matching the device context.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC mem = section ? CreateCompatibleDC(dc) : nullptr;
    if (!mem) {
        if (section)
            DeleteObject(section);
        return;
    }
    HGDIOBJ old = SelectObject(mem, section);
    BitBlt(mem, 0, 0, w, h, dc, x, y, SRCCOPY);
    // GDI may still hold the BitBlt in its batch; the flush makes sure the pixels are in memory
    // before they are read directly.
    GdiFlush();
    uint32_t *p = (uint32_t *)bits;
    // The section stores red in the high byte of the three, a COLORREF in the low one, so the
    // background is rebuilt in the section's order before it is compared.
    uint32_t bg = (uint32_t)GetRValue(background) << 16 | (uint32_t)GetGValue(background) << 8 | GetBValue(background);
    // 32 bit rows have no padding, so one index runs over the whole area. The weights add up to 1;
    // pure red, 255, becomes 76.
    for (int i = 0; i < w * h; i++) {
        uint32_t c = p[i] & 0xFFFFFF;
        if (c == bg)
            continue;
        int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
        int grey = (int)(0.299 * r + 0.587 * g + 0.114 * b);
        grey = grey < 0 ? 0 : grey > 255 ? 255 : grey;
        p[i] = (uint32_t)grey << 16 | (uint32_t)grey << 8 | (uint32_t)grey;
    }
    BitBlt(dc, x, y, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(section);
}

// Draws frame, picture, grey and fade in that order, each working on the pixels of the one before.
// picture_dc is a scratch context that gets its old bitmap back. position is the array index and
// decides whether the tool-buttons picture applies.
void toolbar_draw_button(HDC dc, HDC picture_dc, int x0, int y0, int w, int h, ToolbarData *data,
                         ToolbarButton *button, int position)
{
    int state = button->state;
    // If the button is pressed or disabled, the indeterminate bit is dropped and the rest is drawn
    // as usual. Otherwise that bit alone is left, which loses TB_ENABLED and TB_CHECKED, so the
    // button is drawn grey and unchecked.
    if (state & TB_INDETERMINATE)
        state = (state & TB_PRESSED) || !(state & TB_ENABLED) ? state & ~TB_INDETERMINATE : TB_INDETERMINATE;
    int hot = data && button->command == data->hot;
    toolbar_draw_button_frame(dc, x0 + 1, y0 + 1, w - 2, h - 2, state, hot);
    HBITMAP source = nullptr;
    int sx = 0;
    // The tool-buttons picture goes before the button's own bitmap or icon for the first 34
    // positions, with x taken from the record. A button without any picture stops after its frame.
    if (bar_background_toolbuttons.picture && position < TOOLBAR_BUILTIN_COUNT) {
        source = bar_background_toolbuttons.picture;
        sx = button->strip_offset;
    } else if (button->bitmap) {
        source = button->bitmap;
    } else if (!button->icon) {
        return;
    }
    int pw = button->image_width, ph = button->image_height;
    int down = state & (TB_CHECKED | TB_PRESSED);
    // A pressed or checked picture sits one pixel further right and down. With w 25 and pw 16 it
    // starts at x0 + 4 when up, (23 - 19) / 2 + 2, and at x0 + 5 when down, (25 - 19) / 2 + 2.
    int px = ((down ? w : w - 2) - pw - 3) / 2 + x0 + 2;
    int py = ((down ? h : h - 2) - ph - 3) / 2 + y0 + 2;
    // Taken after the frame and before the picture, so it is the colour that toolbar_grey_area
    // must leave alone.
    COLORREF background = GetPixel(dc, px, py);
    int disabled = !(state & TB_ENABLED);
    // A disabled button is faded in every case: alpha 0 or 100 and above count as 100, 1 to 99
    // stay. An enabled one uses its own alpha, and 0 means no fade.
    int fade = disabled ? (button->alpha == 0 || button->alpha >= 100 ? 100 : button->alpha) : button->alpha;
    HBITMAP kept = nullptr;
    // What lies under the picture is saved now, because the picture is about to cover it and the
    // fade needs it at the end.
    if (fade || disabled) {
        kept = CreateCompatibleBitmap(dc, pw, ph);
        HDC keep_dc = kept ? CreateCompatibleDC(dc) : nullptr;
        if (keep_dc) {
            HGDIOBJ old = SelectObject(keep_dc, kept);
            BitBlt(keep_dc, 0, 0, pw, ph, dc, px, py, SRCCOPY);
            // A bitmap can be selected into one device context at a time, so kept must be released
            // here before draw_alpha_fill uses it.
            SelectObject(keep_dc, old);
            DeleteDC(keep_dc);
        }
    }
    if (source) {
        HGDIOBJ old = SelectObject(picture_dc, source);
        // When the copy with the key colour fails, the picture is copied plainly, key colour
        // included.
        if (!gfx_stretch_copy(picture_dc, sx, 0, pw, ph, dc, px, py, -1, -1, TOOLBAR_KEY))
            BitBlt(dc, px, py, pw, ph, picture_dc, sx, 0, SRCCOPY);
        SelectObject(picture_dc, old);
    } else {
        // Size 0 without DI_DEFAULTSIZE draws the icon at its own size.
        DrawIconEx(dc, px, py, button->icon, 0, 0, 0, nullptr, DI_NORMAL);
    }
    // The points count from the picture's corner, so they move with it when the button is pressed.
    if (button->command == TOOLBAR_ABOUT_ID && toolbar_smile) {
        static const POINT smile[] = {{6, 9}, {9, 9}, {5, 11}, {6, 12}, {7, 12}, {8, 12}, {9, 12}, {10, 11}};
        for (const POINT &p : smile)
            SetPixel(dc, px + p.x, py + p.y, RGB(124, 57, 27));
    }
    // Grey comes before the fade. It compares with one exact background colour, and blended pixels
    // would no longer match it.
    if (disabled)
        toolbar_grey_area(dc, px, py, pw, ph, background);
    // The saved background goes on top with 255 - fade: a fade of 100 passes 155.
    if (fade && kept)
        draw_alpha_fill(dc, px, py, pw, ph, 0, 255 - fade, kept);
    if (kept)
        DeleteObject(kept);
}

// The whole background is filled, but with a paint rectangle just the buttons touching it are
// drawn. A null paint draws all shown buttons. Null data leaves a bare bar.
void toolbar_render(HDC dc, ToolbarData *data, const RECT &client, const RECT *paint)
{
    COLORREF face = colour_system[SYSCOLOUR_BUTTON_FACE];
    draw_solid_rect(dc, 0, 0, client.right, client.bottom, face);
    HDC picture_dc = CreateCompatibleDC(dc);
    if (bar_background_toolbar.picture && picture_dc) {
        BITMAP info;
        // The size test also protects the loops below, which would not end with a step of 0.
        if (GetObjectA(bar_background_toolbar.picture, sizeof info, &info) && info.bmWidth > 0 && info.bmHeight > 0) {
            HGDIOBJ old = SelectObject(picture_dc, bar_background_toolbar.picture);
            for (int y = 0; y < client.bottom; y += info.bmHeight)
                for (int x = 0; x < client.right; x += info.bmWidth)
                    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, picture_dc, 0, 0, SRCCOPY);
            SelectObject(picture_dc, old);
        }
    }
    int themed = theme_is_active(nullptr);
    int across = toolbar_across();
    for (int i = 0; data && picture_dc && i < data->count; i++) {
        ToolbarButton &b = data->buttons[i];
        RECT common;
        // IntersectRect is false for an empty rectangle, so separators pushed past the end of a
        // row are skipped here too.
        if (b.state & TB_HIDDEN || (paint && !IntersectRect(&common, &b.rect, paint)))
            continue;
        int w = b.rect.right - b.rect.left, h = b.rect.bottom - b.rect.top;
        if (b.style & TB_SEPARATOR) {
            draw_solid_rect(dc, b.rect.left, b.rect.top, w, h, colour_system[SYSCOLOUR_BUTTON_SHADOW]);
            // Without a theme a second, lighter line beside the first makes the separator look
            // engraved: one pixel to the right on a horizontal bar, one pixel down on a vertical
            // one.
            if (!themed)
                draw_solid_rect(dc, b.rect.left + (across ? 1 : 0), b.rect.top + (across ? 0 : 1), w, h,
                                colour_system[SYSCOLOUR_BUTTON_HIGHLIGHT]);
            continue;
        }
        toolbar_draw_button(dc, picture_dc, b.rect.left, b.rect.top, w, h, data, &b, i);
    }
    if (picture_dc)
        DeleteDC(picture_dc);
    // The edge comes last so that the background and buttons do not cover it.
    if (toolbar_hwnd)
        bar_draw_edge(toolbar_hwnd, dc, toolbar_side());
}

// Layout runs before drawing, so changes to the button array need nothing more than an invalidate:
// the next paint places the buttons afresh. The picture is built off screen and copied once, which
// avoids flicker.
void toolbar_paint(HWND window, ToolbarData *data)
{
    if (toolbar_painting) {
        // Marks the window as painted; left invalid, it would be sent WM_PAINT again and again.
        ValidateRect(window, nullptr);
        return;
    }
    toolbar_painting = 1;
    // frame_layout may resize the bar, so this comes before BeginPaint, and the client size is
    // read after it.
    if (toolbar_layout())
        frame_layout();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    if (client.right > 0 && client.bottom > 0) {
        HDC mem = CreateCompatibleDC(dc);
        HBITMAP bitmap = mem ? CreateCompatibleBitmap(dc, client.right, client.bottom) : nullptr;
        if (bitmap) {
            HGDIOBJ old = SelectObject(mem, bitmap);
            toolbar_render(mem, data, client, &ps.rcPaint);
            // The whole bitmap is copied although buttons outside rcPaint are missing from it. The
            // context from BeginPaint clips to the update region, so those places keep their old
            // pixels.
            BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
            SelectObject(mem, old);
            DeleteObject(bitmap);
        }
        if (mem)
            DeleteDC(mem);
    }
    EndPaint(window, &ps);
    toolbar_painting = 0;
}

// ---- Messages ------------------------------------------------------------------------------------

static LRESULT toolbar_state_bit(ToolbarData *data, int command, int bit, LPARAM lparam)
{
    // Only the low word of lparam counts as the on or off value. An unknown command passes -1 on
    // to toolbar_set_state.
    return toolbar_set_state(data, toolbar_command_to_index(data, command), bit, LOWORD(lparam) != 0);
}

static LRESULT toolbar_state_query(ToolbarData *data, int command, int bit)
{
    int index = toolbar_command_to_index(data, command);
    // Gives the bit itself, so a hidden button answers 8, not 1. An unknown command gives -1,
    // which is also non-zero: test for it first.
    return index < 0 ? -1 : data->buttons[index].state & bit;
}

// The toolbar's own messages; 1 with the result when it is one of them.
static int toolbar_on_message(HWND window, ToolbarData *data, UINT message, WPARAM wparam, LPARAM lparam,
                              LRESULT *result)
{
    // wparam is a command id for some messages and an array index for others; both names hold the
    // same number.
    int command = (int)wparam, index = (int)wparam;
    LRESULT r = 0;
    switch (message) {
    case TB_MSG_ENABLE: r = toolbar_state_bit(data, command, TB_ENABLED, lparam); break;
    case TB_MSG_CHECK: r = toolbar_state_bit(data, command, TB_CHECKED, lparam); break;
    case TB_MSG_PRESS: r = toolbar_state_bit(data, command, TB_PRESSED, lparam); break;
    case TB_MSG_HIDE: r = toolbar_state_bit(data, command, TB_HIDDEN, lparam); break;
    case TB_MSG_INDETERMINATE: r = toolbar_state_bit(data, command, TB_INDETERMINATE, lparam); break;
    case TB_MSG_IS_ENABLED: r = toolbar_state_query(data, command, TB_ENABLED); break;
    case TB_MSG_IS_CHECKED: r = toolbar_state_query(data, command, TB_CHECKED); break;
    case TB_MSG_IS_PRESSED: r = toolbar_state_query(data, command, TB_PRESSED); break;
    case TB_MSG_IS_HIDDEN: r = toolbar_state_query(data, command, TB_HIDDEN); break;
    case TB_MSG_IS_INDETERMINATE: r = toolbar_state_query(data, command, TB_INDETERMINATE); break;
    // Replaces all state bits at once. When the hidden bit changes, the buttons after it move, so
    // the whole bar is redrawn rather than one rectangle.
    case TB_MSG_SET_STATE: {
        int i = toolbar_command_to_index(data, command);
        if (i < 0)
            break;
        ToolbarButton &b = data->buttons[i];
        uint8_t state = (uint8_t)lparam;
        if (state != b.state) {
            int whole = (state ^ b.state) & TB_HIDDEN;
            b.state = state;
            if (whole)
                InvalidateRect(window, nullptr, FALSE);
            else
                toolbar_invalidate_button(window, data, i);
        }
        r = 1;
        break;
    }
    case TB_MSG_GET_STATE: {
        int i = toolbar_command_to_index(data, command);
        r = i < 0 ? -1 : data->buttons[i].state;
        break;
    }
    case TB_MSG_ADD_PICTURES:
        // The resource id travels in the high word of lparam, as toolbar_init_builtin packs it.
        r = toolbar_add_pictures(data, (int)wparam, app_instance(), HIWORD(lparam));
        break;
    case TB_MSG_ADD_BUTTONS: {
        const ToolbarButton *buttons = (const ToolbarButton *)lparam;
        r = 1;
        // Stops at the first record that cannot be added and returns 0; those already added stay.
        for (int i = 0; buttons && i < (int)wparam && r; i++)
            r = toolbar_insert(data, -1, &buttons[i]);
        InvalidateRect(window, nullptr, FALSE);
        break;
    }
    case TB_MSG_INSERT:
        r = toolbar_insert(data, index, (const ToolbarButton *)lparam);
        InvalidateRect(window, nullptr, FALSE);
        break;
    case TB_MSG_DELETE:
        r = toolbar_delete(data, index);
        if (r)
            InvalidateRect(window, nullptr, FALSE);
        break;
    case TB_MSG_GET_BUTTON:
        if (index >= 0 && index < data->count && lparam) {
            // The copy holds the same bitmap and icon handles as the bar, which still owns them:
            // the receiver must not delete them.
            memcpy((void *)lparam, &data->buttons[index], sizeof(ToolbarButton));
            r = 1;
        }
        break;
    case TB_MSG_COUNT: r = data->count; break;
    case TB_MSG_COMMAND_TO_INDEX: r = toolbar_command_to_index(data, command); break;
    case TB_MSG_ITEM_RECT: r = lparam ? toolbar_get_item_rect(data, index, (RECT *)lparam) : 0; break;
    case TB_MSG_SET_STYLE: {
        int i = toolbar_command_to_index(data, command);
        if (i < 0)
            break;
        ToolbarButton &b = data->buttons[i];
        b.style = (uint8_t)lparam;
        if (b.state & TB_HIDDEN)
            InvalidateRect(window, nullptr, FALSE);
        else if (b.state)
            toolbar_invalidate_button(window, data, i);
        r = 1;
        break;
    }
    case TB_MSG_GET_STYLE: {
        int i = toolbar_command_to_index(data, command);
        r = i < 0 ? -1 : data->buttons[i].style;
        break;
    }
    case TB_MSG_DATA: r = (LRESULT)data; break;
    case TB_MSG_NAME_TO_INDEX: r = toolbar_name_to_index(data, (const char *)lparam); break;
    case TB_MSG_MOVE:
        r = toolbar_move(data, (int)wparam, (int)lparam);
        if (r >= 0 && (int)wparam != (int)lparam)
            InvalidateRect(window, nullptr, FALSE);
        break;
    // This and the next lookup hand out a pointer into the array. Inserting, deleting or moving a
    // button can make it point at freed memory or at another button, so it must not be kept.
    case TB_MSG_BUTTON_BY_INDEX:
        if (index >= 0 && index < data->count && lparam) {
            *(ToolbarButton **)lparam = &data->buttons[index];
            r = 1;
        }
        break;
    case TB_MSG_BUTTON_BY_ID: {
        int i = toolbar_command_to_index(data, command);
        if (i >= 0 && lparam) {
            *(ToolbarButton **)lparam = &data->buttons[i];
            r = 1;
        }
        break;
    }
    default:
        // Tells toolbar_proc to pass the message on to DefWindowProcA; result is not written.
        return 0;
    }
    *result = r;
    return 1;
}

// ---- Clicks -----------------------------------------------------------------------------------------

static ScriptFile *toolbar_find_script_file(const char *path)
{
    if (!path || !path[0])
        return nullptr;
    // Alias files are searched before remote files, so a path loaded as both gives the alias file.
    ScriptFile *file = alias_find_file(path);
    return file ? file : remote_find_file(path, -1);
}

int toolbar_on_command(int command)
{
    // 0 tells the caller that the id is no button of this bar; 1 means it is dealt with, even if
    // nothing was done. A button's own command text goes before the built-in action.
    ToolbarData *data = toolbar_data();
    int index = toolbar_command_to_index(data, command);
    if (index < 0)
        return 0;
    ToolbarButton &b = data->buttons[index];
    HWND frame = app_frame_hwnd;
    if (b.command_text[0]) {
        HWND window = win_active;
        ServerConnection *conn = conn_get_current_with_window(&window);
        if (!conn)
            return 1;
        char text[BUF_PATH], name[BUF_NAME];
        // Text, name and script file are taken out of the record first, because the script may
        // delete the button or make the array move.
        buf_copy(text, b.command_text);
        buf_copy(name, b.name);
        ScriptFile *file = toolbar_find_script_file(b.script_file);
        script_run_command(window, text, name, 1, nullptr, file, conn);
        return 1;
    }
    // A button outside the built-in ids and without command text does nothing when clicked.
    if (command < TOOLBAR_FIRST_ID || command >= TOOLBAR_FIRST_ID + TOOLBAR_BUILTIN_COUNT)
        return 1;
    const ToolbarBuiltin &builtin = toolbar_builtins[command - TOOLBAR_FIRST_ID];
    switch (command) {
    case 1000:
    case 1001:
    case 1002: {
        ServerConnection *conn = conn_get_current();
        if (!conn) {
            PostMessageA(frame, WM_COMMAND, 101, 0);
            break;
        }
        int busy = conn_is_connected(conn) || conn_is_connecting(conn);
        // While connected or connecting, a click on 1000 or 1001 shows button 1002 in their place.
        // Clicking that one within the time skips this test and sends 102.
        if (busy && option_get(OPT_TOOLBAR_CONFIRM_CONNECT) && command != 1002) {
            toolbar_show_confirm();
            break;
        }
        PostMessageA(frame, WM_COMMAND, busy ? 102 : 101, 0);
        break;
    }
    case 1009:
    case 1010:
        editor_open(-1);
        break;
    case 1031: {
        PostMessageA(frame, WM_COMMAND, builtin.command, builtin.lparam);
        POINT at;
        GetCursorPos(&at);
        ScreenToClient(toolbar_hwnd, &at);
        // Rearranging may move windows under the pointer. This move is posted after the command,
        // so the bar looks at the pointer again once the command has run.
        PostMessageA(toolbar_hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
        break;
    }
    default:
        // A table command of 0 means no frame command.
        if (builtin.command)
            PostMessageA(frame, WM_COMMAND, builtin.command, builtin.lparam);
        break;
    }
    return 1;
}

void toolbar_show_confirm()
{
    ToolbarData *data = toolbar_data();
    if (!data)
        return;
    // 1002 in place of 1000 and 1001 until the timer ends the confirmation.
    for (int id : {1000, 1001}) {
        // Hidden alone would keep the buttons enabled, so both bits are changed. For 1002 it is
        // done the other way round.
        int i = toolbar_command_to_index(data, id);
        toolbar_set_state(data, i, TB_HIDDEN, 1);
        toolbar_set_state(data, i, TB_ENABLED, 0);
    }
    int i = toolbar_command_to_index(data, 1002);
    toolbar_set_state(data, i, TB_ENABLED, 1);
    toolbar_set_state(data, i, TB_HIDDEN, 0);
    // Shows the exchange at once instead of at the next idle paint, since the time to confirm is
    // already running.
    UpdateWindow(toolbar_hwnd);
    // After 1.5 seconds WM_TIMER stops this timer and calls toolbar_sync_connect_button. Setting
    // it again while it runs starts the time anew.
    SetTimer(toolbar_hwnd, TOOLBAR_CONFIRM_TIMER, 1500, nullptr);
}

// ---- Right-click menus ------------------------------------------------------------------------------

static void toolbar_note_menu(const char *builder, int kind)
{
    if (toolbar_menu_observer)
        toolbar_menu_observer(builder, kind, &toolbar_menu_anchor);
}

static void toolbar_show_menu(HWND window, int kind)
{
    popup_show(window, kind, 0);
}

static void toolbar_button_menu(HWND window, ToolbarData *data, int index)
{
    // The button's own popup file goes before the built-in menu. Building a menu may run scripts,
    // so nothing of b is read after that.
    ToolbarButton &b = data->buttons[index];
    int command = b.command;
    if (b.popup[0]) {
        HWND active = win_active;
        Window *w = win_find_by_hwnd(active);
        if (!w)
            return;
        char saved[BUF_PATH], path[BUF_PATH];
        // popup_make_custom is given a window, so the window's popup file is swapped for the
        // button's during the build and put back afterwards.
        buf_copy(saved, w->popupFile);
        buf_copy(path, b.script_file);
        buf_copy(w->popupFile, b.popup);
        toolbar_note_menu("popup_make_custom", 31);
        int made = popup_make_custom(active, "custom toolbar");
        // The window may have been closed during the build, so the pointer is looked up again
        // before it is written through.
        w = win_find_by_hwnd(active);
        if (!w)
            return;
        buf_copy(w->popupFile, saved);
        // Unlike the popup file, the script file is not put back: the window keeps the button's
        // file, or null with id 0 when none is found.
        w->scriptFile = toolbar_find_script_file(path);
        w->scriptFileId = w->scriptFile ? w->scriptFile->id : 0;
        if (made)
            toolbar_show_menu(window, 31);
        return;
    }
    if (command < TOOLBAR_FIRST_ID || command >= TOOLBAR_FIRST_ID + TOOLBAR_BUILTIN_COUNT)
        return;
    int kind = toolbar_builtins[command - TOOLBAR_FIRST_ID].menu_kind;
    int made = 0;
    switch (command) {
    case 1000:
    case 1001:
    case 1002:
        toolbar_note_menu("popup_make_recent_servers", kind);
        made = popup_make_recent_servers(1);
        break;
    case 1006:
        toolbar_note_menu("menu_rebuild_recent_channels", kind);
        menu_rebuild_recent_channels();
        made = 1;
        break;
    case 1009:
    case 1010:
        toolbar_note_menu("popup_make_script_files", kind);
        made = popup_make_script_files();
        break;
    case 1014:
        toolbar_note_menu("popup_make_from_list", kind);
        made = popup_make_from_list();
        break;
    case 1016:
    case 1017:
        toolbar_note_menu("popup_make_dcc_nicks", kind);
        made = popup_make_dcc_nicks();
        break;
    case 1018:
        toolbar_note_menu("popup_make_dcc_options", kind);
        made = popup_make_dcc_options();
        break;
    case 1020:
        toolbar_note_menu("popup_make_recent_folders", kind);
        made = popup_make_recent_folders();
        break;
    case 1023:
    case 1024:
        // Opening the menu counts as having seen the news, so the indicator is cleared first; the
        // urls button does the same.
        toolbar_set_notify_indicator(0);
        toolbar_note_menu("popup_make_notify", kind);
        made = popup_make_notify(win_active, 1, "notify toolbar");
        break;
    case 1025:
    case 1026:
        toolbar_set_urls_indicator(0);
        toolbar_note_menu("popup_make_url", kind);
        made = popup_make_url(2, nullptr);
        break;
    case 1033:
        // The about button has no menu; a right click flips the extra pixels and redraws it.
        toolbar_smile = !toolbar_smile;
        toolbar_refresh_button(TOOLBAR_ABOUT_ID);
        return;
    default:
        return;
    }
    // The bar itself may have been destroyed while the menu was built.
    if (made && toolbar_hwnd)
        toolbar_show_menu(window, kind);
}

static int toolbar_menu_closes_tip(const ToolbarButton &b)
{
    // These are the ids for which toolbar_button_menu builds a menu, so the two lists must stay in
    // step. The about button is missing because it opens none.
    static const int ids[] = {1000, 1001, 1002, 1006, 1009, 1010, 1014, 1016, 1017, 1018, 1020, 1023, 1024, 1025, 1026};
    if (b.popup[0])
        return 1;
    for (int id : ids)
        if (b.command == id)
            return 1;
    return 0;
}

static void toolbar_clear_hot(HWND window, ToolbarData *data)
{
    KillTimer(window, TOOLBAR_LEAVE_TIMER);
    if (data->hot) {
        int hot = data->hot;
        // Cleared before the invalidate so that the next paint finds no hot button and draws this
        // one at rest.
        data->hot = 0;
        toolbar_invalidate_command(window, data, hot);
    }
}

static void toolbar_right_click(HWND window, ToolbarData *data, int x, int y)
{
    int index = toolbar_hit_test(data, x, y);
    if (index >= 0) {
        ToolbarButton &b = data->buttons[index];
        toolbar_menu_anchor = b.rect;
        // A null target means screen coordinates, and a RECT is converted as two points.
        MapWindowPoints(window, nullptr, (POINT *)&toolbar_menu_anchor, 2);
        // A disabled button opens no menu, though the anchor has already been set.
        if (!(b.state & TB_ENABLED))
            return;
        // The menu will cover the pointer, so the hint and the hot frame are removed before it
        // opens.
        if (toolbar_menu_closes_tip(b)) {
            tooltip_hide();
            toolbar_clear_hot(window, data);
        }
        toolbar_button_menu(window, data, index);
        return;
    }
    // Away from a button, the bar's options open over the grip, if the bars are not locked, or
    // beyond the last entry. A click between buttons does nothing.
    if ((!option_get(OPT_BARS_LOCKED) && bar_hit_grip(window, toolbar_side(), POINT{x, y})) ||
        toolbar_past_last(data, x, y, toolbar_side())) {
        POINT at = {x, y};
        toolbar_note_menu("popup_make_bar_options", 0);
        popup_make_bar_options(MAKELPARAM(at.x, at.y), 2);
    }
}

// ---- Mouse ---------------------------------------------------------------------------------------------

static void toolbar_mouse_move(HWND window, ToolbarData *data, WPARAM keys, int x, int y)
{
    int index = toolbar_hit_test(data, x, y);
    // While a button is held down, only that button reacts: it rises when the pointer leaves it
    // and sinks when it returns. No other button turns hot.
    if (data->pressed) {
        int p = toolbar_command_to_index(data, data->pressed);
        if (p >= 0 && (data->buttons[p].state & TB_ENABLED)) {
            int over = index == p;
            if (((data->buttons[p].state & TB_PRESSED) != 0) != over) {
                data->buttons[p].state ^= TB_PRESSED;
                toolbar_invalidate_button(window, data, p);
            }
        }
        return;
    }
    // The left button was pressed somewhere else, for instance during a drag, so nothing turns
    // hot.
    if (keys & MK_LBUTTON)
        return;
    if (index < 0) {
        toolbar_clear_hot(window, data);
        tooltip_conceal();
        return;
    }
    ToolbarButton &b = data->buttons[index];
    if (data->hot != b.command) {
        // The leave timer starts when the pointer enters from outside the buttons. Going from one
        // button to the next it is already running, and the old button is redrawn instead.
        if (data->hot) {
            toolbar_invalidate_command(window, data, data->hot);
        } else {
            SetTimer(window, TOOLBAR_LEAVE_TIMER, 50, nullptr);
        }
        data->hot = b.command;
        toolbar_invalidate_button(window, data, index);
    }
    // A disabled button is not left hot, but its hint is still shown below.
    if (!(b.state & TB_ENABLED) && data->hot) {
        data->hot = 0;
        KillTimer(window, TOOLBAR_LEAVE_TIMER);
        toolbar_invalidate_button(window, data, index);
    }
    tooltip_show(b.tip, index, TOOLTIP_OWNER_TOOLBAR);
}

static void toolbar_button_down(HWND window, ToolbarData *data, int x, int y)
{
    int index = toolbar_hit_test(data, x, y);
    if (index < 0)
        return;
    tooltip_hide();
    toolbar_clear_hot(window, data);
    ToolbarButton &b = data->buttons[index];
    // Recorded for a disabled button too; toolbar_button_up then drops it without sending
    // anything.
    data->pressed = b.command;
    // The mouse is not captured, so a release outside the bar sends no message here. The timer
    // notices that the pointer has gone and ends the press.
    SetTimer(window, TOOLBAR_LEAVE_TIMER, 50, nullptr);
    if (b.state & TB_ENABLED) {
        b.state |= TB_PRESSED;
        toolbar_invalidate_button(window, data, index);
        UpdateWindow(window);
    }
}

static void toolbar_button_up(HWND window, ToolbarData *data, int x, int y)
{
    if (!data->pressed)
        return;
    KillTimer(window, TOOLBAR_LEAVE_TIMER);
    // The press is cleared before anything else. The button is found again by id, because the
    // array may have changed while it was held.
    int command = data->pressed;
    data->pressed = 0;
    int index = toolbar_command_to_index(data, command);
    if (index < 0)
        return;
    ToolbarButton &b = data->buttons[index];
    int over = toolbar_hit_test(data, x, y) == index;
    // Releasing away from the button cancels the click.
    if (!(b.state & TB_ENABLED) || !over) {
        if (b.state & TB_PRESSED) {
            b.state &= (uint8_t)~TB_PRESSED;
            toolbar_invalidate_button(window, data, index);
        }
        return;
    }
    b.state &= (uint8_t)~TB_PRESSED;
    if (b.style & TB_CHECK) {
        if (b.style & TB_GROUP) {
            // The checked button of a group stays checked when clicked again, and no command is
            // sent.
            if (b.state & TB_CHECKED) {
                toolbar_invalidate_button(window, data, index);
                return;
            }
            // The new check is set before the old one is removed; toolbar_group_uncheck skips this
            // index.
            b.state |= TB_CHECKED;
            int other = toolbar_group_uncheck(data, index);
            if (other >= 0)
                toolbar_invalidate_button(window, data, other);
        } else {
            b.state ^= TB_CHECKED;
        }
    }
    toolbar_invalidate_button(window, data, index);
    // The pointer is still on the button, so it turns hot again without waiting for a mouse move.
    data->hot = command;
    SetTimer(window, TOOLBAR_LEAVE_TIMER, 50, nullptr);
    // The command may run a script that changes or empties the bar: nothing of the button
    // is touched after it.
    HWND owner = data->owner;
    SendMessageA(owner, WM_COMMAND, (WPARAM)command, 0);
}

static LRESULT CALLBACK toolbar_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Null until WM_CREATE has stored the pointer and after WM_DESTROY has cleared it, so the
    // cases below test it before use.
    ToolbarData *data = (ToolbarData *)GetWindowLongPtrA(window, 0);
    switch (message) {
    case WM_CREATE: {
        bar_background_attach(&bar_background_toolbar, window);
        bar_background_attach(&bar_background_toolbuttons, window);
        ToolbarData *made = (ToolbarData *)calloc(1, sizeof(ToolbarData));
        // -1 makes CreateWindowExA fail and destroy the window.
        if (!made)
            return -1;
        made->owner = GetParent(window);
        SetWindowLongPtrA(window, 0, (LONG_PTR)made);
        return 0;
    }
    case WM_DESTROY:
        if (data) {
            // toolbar_free_data frees the lists but not these handles, so they go first.
            // GetObjectType passes over values that are no GDI objects.
            for (int i = 0; i < data->picture_list_count; i++)
                if (data->picture_lists[i].handle && GetObjectType(data->picture_lists[i].handle))
                    DeleteObject(data->picture_lists[i].handle);
            toolbar_free_data(data);
            free(data);
            // From here on toolbar_data_of gives null for this window instead of freed memory.
            SetWindowLongPtrA(window, 0, 0);
        }
        for (BarBackground *bar : {&bar_background_toolbar, &bar_background_toolbuttons})
            if (bar->hwnd == window)
                bar_background_detach(bar);
        if (window == toolbar_hwnd)
            toolbar_hwnd = nullptr;
        return 0;
    case WM_PAINT:
        toolbar_paint(window, data);
        return 0;
    case WM_ERASEBKGND:
        // Erasing is reported as done, because toolbar_paint covers the whole client area and an
        // erase would flicker.
        return 1;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_COMMAND:
        // Passed to the window that was the parent at creation, with its answer returned.
        return data && data->owner ? SendMessageA(data->owner, message, wparam, lparam) : 0;
    case WM_MOUSEMOVE:
        // Over the grip the drag sets the cursor; the buttons still see the pointer leave them.
        bar_drag(window, POINT{(short)LOWORD(lparam), (short)HIWORD(lparam)}, message);
        if (data)
            toolbar_mouse_move(window, data, wparam, (short)LOWORD(lparam), (short)HIWORD(lparam));
        return 0;
    case WM_LBUTTONDOWN:
        // The casts to short keep coordinates left of or above the window negative. When bar_drag
        // takes the press, no button sees it.
        if (bar_drag(window, POINT{(short)LOWORD(lparam), (short)HIWORD(lparam)}, message))
            return 0;
        if (data)
            toolbar_button_down(window, data, (short)LOWORD(lparam), (short)HIWORD(lparam));
        return 0;
    case WM_LBUTTONUP:
        if (data)
            toolbar_button_up(window, data, (short)LOWORD(lparam), (short)HIWORD(lparam));
        return 0;
    case WM_RBUTTONUP:
        // A right click is ignored while the left button is down, so no menu opens in the middle
        // of a press.
        if (data && !(wparam & MK_LBUTTON))
            toolbar_right_click(window, data, (short)LOWORD(lparam), (short)HIWORD(lparam));
        return 0;
    case WM_TIMER:
        if (wparam == TOOLBAR_LEAVE_TIMER) {
            POINT at;
            GetCursorPos(&at);
            HWND under = toolbar_window_at ? toolbar_window_at(at) : WindowFromPoint(at);
            if (under != window) {
                // Point 0, 0 is inside no button's hit area, so the move clears the hot button or
                // lifts the pressed one, and the release ends the press without sending a command.
                SendMessageA(window, WM_MOUSEMOVE, 0, 0);
                SendMessageA(window, WM_LBUTTONUP, 0, 0);
            }
            return 0;
        }
        if (wparam == TOOLBAR_CONFIRM_TIMER) {
            // Windows timers repeat, so this one is stopped by hand to fire once.
            KillTimer(window, TOOLBAR_CONFIRM_TIMER);
            toolbar_sync_connect_button();
            return 0;
        }
        break;
    default:
        if (data && message >= TB_MSG_FIRST && message <= TB_MSG_LAST) {
            LRESULT result;
            if (toolbar_on_message(window, data, message, wparam, lparam, &result))
                return result;
        }
        break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// ---- Creation ------------------------------------------------------------------------------------------

static int toolbar_register_class()
{
    WNDCLASSEXA wc;
    // The class may remain from an earlier bar; registering it a second time would fail.
    if (GetClassInfoExA(app_instance(), "Quib_ToolBar", &wc))
        return 1;
    memset(&wc, 0, sizeof wc);
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = toolbar_proc;
    // The data pointer, at its full size.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = app_instance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "Quib_ToolBar";
    return RegisterClassExA(&wc) ? 1 : 0;
}

// With reset the present buttons are deleted first; without it the picture strip is entered in the
// picture lists. The built-in buttons are then appended in table order. On 0 the buttons added so
// far stay in the bar.
int toolbar_init_builtin(int reset)
{
    ToolbarData *data = toolbar_data();
    if (!data)
        return 0;
    if (reset) {
        for (int n = 0; n < 1000 && data->count > 0; n++)
            toolbar_delete(data, data->count - 1);
    } else {
        SendMessageA(toolbar_hwnd, TB_MSG_ADD_PICTURES, TOOLBAR_BUILTIN_COUNT, MAKELPARAM(0, TOOLBAR_STRIP_ID));
    }
    int separator = 0;
    for (int i = 0; i < TOOLBAR_BUILTIN_COUNT; i++) {
        ToolbarButton b;
        // Separators are numbered from 1 in table order, so the nine of them are named sep1 to
        // sep9.
        toolbar_builtin_record(i, toolbar_builtins[i].name ? 0 : ++separator, &b);
        if (toolbar_builtins[i].name)
            b.icon = icon_load(nullptr, TOOLBAR_FIRST_ID + i, 1);
        if (!toolbar_insert(data, -1, &b)) {
            // The record did not get into the array, so its icon is still owned here and would
            // leak.
            toolbar_free_pictures(&b);
            return 0;
        }
    }
    InvalidateRect(toolbar_hwnd, nullptr, FALSE);
    // These work on buttons by id and so come after all of them have been inserted.
    toolbar_sync_connect_button();
    toolbar_sync_remote_button();
    toolbar_sync_builtin_buttons();
    toolbar_set_notify_indicator(0);
    toolbar_set_urls_indicator(0);
    return 1;
}

HWND toolbar_create()
{
    if (!toolbar_register_class())
        return nullptr;
    HWND window = CreateWindowExA(0, "Quib_ToolBar", "", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0, app_frame_hwnd,
                                  (HMENU)(INT_PTR)TOOLBAR_CONTROL_ID, app_instance(), nullptr);
    if (!window)
        return nullptr;
    // Set before the buttons are added, since toolbar_data and the functions below reach the bar
    // through it.
    toolbar_hwnd = window;
    if (!toolbar_init_builtin(0)) {
        // WM_DESTROY frees the data and the buttons added so far.
        DestroyWindow(window);
        toolbar_hwnd = nullptr;
        return nullptr;
    }
    char path[BUF_PATH];
    buf_copy(path, "toolbar.ini");
    path_make_absolute(path);
    // The file is read after the built-in buttons exist, and the window is shown last, once its
    // contents are complete.
    if (file_exists(path, 1))
        toolbar_load_file(path, "toolbar", conn_list);
    ShowWindow(window, option_get(OPT_TOOLBAR_SHOWN) ? SW_SHOW : SW_HIDE);
    return window;
}

// ---- What /toolbar asks of the window system ---------------------------------------------------------

namespace {

ToolbarData *toolbar_sys_data() { return toolbar_data(); }

void toolbar_sys_invalidate(int index)
{
    ToolbarData *data = toolbar_data();
    if (!data)
        return;
    // A negative index stands for the whole bar; an index past the end is ignored by
    // toolbar_invalidate_button.
    if (index < 0)
        InvalidateRect(toolbar_hwnd, nullptr, FALSE);
    else
        toolbar_invalidate_button(toolbar_hwnd, data, index);
}

void toolbar_sys_update()
{
    if (toolbar_hwnd)
        UpdateWindow(toolbar_hwnd);
}

// GetIconInfo makes new bitmaps that belong to the caller, so both are deleted here. An icon
// without a colour bitmap keeps two masks stacked in one, and a 32 by 64 mask therefore means a
// height of 32.
int toolbar_icon_size(HICON icon, int *width, int *height)
{
    ICONINFO info;
    if (!GetIconInfo(icon, &info))
        return 0;
    BITMAP bm{};
    int ok = GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm) != 0;
    *width = bm.bmWidth;
    *height = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    return ok;
}

// Uses the same ids and size flag as toolbar_init_builtin, so number 4 loads icon 1004.
int toolbar_sys_builtin_icon(int number, HICON *icon)
{
    *icon = icon_load(nullptr, TOOLBAR_FIRST_ID + number, 1);
    return *icon != nullptr;
}

int toolbar_sys_picture(const char *path, HBITMAP *bitmap, int *width, int *height)
{
    *bitmap = nullptr;
    // The handle is cleared beforehand and judged afterwards, so a load that leaves it null counts
    // as failed. On 1 the bitmap belongs to the caller, on 0 nothing is left to free.
    image_load(path, bitmap, TOOLBAR_KEY, 1);
    BITMAP bm;
    if (!*bitmap || !GetObjectA(*bitmap, sizeof bm, &bm)) {
        if (*bitmap)
            DeleteObject(*bitmap);
        *bitmap = nullptr;
        return 0;
    }
    *width = bm.bmWidth;
    *height = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
    return 1;
}

int toolbar_sys_icon(const char *path, int index, int size_flags, HICON *icon, int *width, int *height)
{
    *icon = icon_load(path, index, size_flags);
    if (!*icon)
        return 0;
    // An icon whose size cannot be read is destroyed, as the layout needs the size.
    if (!toolbar_icon_size(*icon, width, height)) {
        DestroyIcon(*icon);
        *icon = nullptr;
        return 0;
    }
    return 1;
}

int toolbar_sys_crop(HBITMAP *bitmap, int x, int y, int width, int height)
{
    HBITMAP part = image_crop_bitmap(*bitmap, x, y, width, height);
    if (!part)
        return 0;
    // The old bitmap is deleted only if the crop gave a different one; the same handle may come
    // back. On failure the caller keeps the uncropped bitmap.
    if (part != *bitmap)
        DeleteObject(*bitmap);
    *bitmap = part;
    return 1;
}

int toolbar_sys_window_picture(const char *name, HBITMAP *bitmap, int *width, int *height)
{
    char window_name[BUF_NAME];
    // The name comes without its "@", which is added here to match the names of custom windows,
    // case ignored.
    snprintf(window_name, sizeof window_name, "@%s", name);
    Window *w = nullptr;
    for (Window *x = win_list; x && !w; x = x->next)
        if (x->kind == WIN_KIND_CUSTOM && x->isPicture && x->pictureBitmap && !strcasecmp(x->name, window_name))
            w = x;
    if (!w)
        return -1;
    *bitmap = (HBITMAP)CopyImage(w->pictureBitmap, IMAGE_BITMAP, 0, 0, 0);
    // The picture was copied because a button deletes its bitmap when it goes, and the window must
    // keep its own. -1 means no such picture window, 0 that the copy failed.
    BITMAP bm;
    if (!*bitmap || !GetObjectA(*bitmap, sizeof bm, &bm)) {
        if (*bitmap)
            DeleteObject(*bitmap);
        *bitmap = nullptr;
        return 0;
    }
    *width = bm.bmWidth;
    *height = bm.bmHeight;
    return 1;
}

}  // namespace

ToolbarOps toolbar_system_ops()
{
    // Matched to the members of ToolbarOps by position, so the order must be kept.
    return {toolbar_sys_data,  toolbar_sys_invalidate, toolbar_sys_update, toolbar_init_builtin,
            toolbar_sys_builtin_icon, toolbar_sys_picture, toolbar_sys_icon, toolbar_sys_crop,
            toolbar_sys_window_picture};
}
