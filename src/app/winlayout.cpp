// Child window geometry computed from plain numbers, the text rectangle and the scroll range.
#include "app/winlayout.h"

#include <algorithm>
#include <vector>

#include "core/ini.h"
#include "core/options.h"
#include "core/seam.h"
#include "core/settings_folder.h"
#include "display/print.h"
#include "win/window.h"

// Works out where a window's pane, list box, edit boxes and scroll bar go, and how far its text
// can scroll. win_layout_compute turns a LayoutInput into boxes without touching a window, while
// the scroll functions keep textRect, scrollMax and scrollPos in the Window record and reach the
// window system through layout_sys. win_get_text_rect has to run before the range is set, since
// the page size comes from textRect. The style globals hold their defaults until win_load_styles
// reads the settings.
int win_style_border = 1;
int win_style_gap = 2;
COLORREF win_style_gap_colour = 0xFFFFFFFF;

void win_load_styles()
{
    char value[BUF_NAME];
    ini_read("styles", "thin", "1", value, (int)sizeof(value), settings_main_file);
    // Only a single character in range counts: "3" gives 3, while "4", "12" or an empty entry
    // gives 1.
    int thin = value[0] >= '0' && value[0] <= '3' && !value[1] ? value[0] - '0' : 1;
    win_style_border = thin;
    ini_read("styles", "size", "2", value, (int)sizeof(value), settings_main_file);
    int size = value[0] >= '1' && value[0] <= '5' && !value[1] ? value[0] - '0' : 2;
    win_style_gap = size;
    ini_read("styles", "color", "", value, (int)sizeof(value), settings_main_file);
    win_style_gap_colour = 0xFFFFFFFF;
    if (value[0] >= '0' && value[0] <= '9') {
        long long v = 0;
        // Reading stops once v passes 0xFFFFFF, so a long row of digits cannot overflow and the
        // colour stays CLR_INVALID. "255" gives 0x0000FF, pure red in a COLORREF.
        for (const char *p = value; *p >= '0' && *p <= '9' && v <= 0xFFFFFF; ++p)
            v = v * 10 + (*p - '0');
        if (v <= 0xFFFFFF)
            win_style_gap_colour = (COLORREF)v;
    }
}

namespace {

#ifndef _WIN32
int host_client_rect(HWND, RECT *) { return 0; }
int host_vscroll_width() { return 16; }
void host_set_scroll(HWND, int, int, int, int) {}
int host_mdi_rect(RECT *) { return 0; }
Window *host_background() { return nullptr; }
const WinLayoutSeam winlayout_host_seam = {host_client_rect, host_vscroll_width, host_set_scroll, host_mdi_rect,
                                 host_background};
#endif

const WinLayoutSeam &layout_sys()
{
    return seam_in_force(winlayout_system_seam);
}

// Negative sizes become 0, so a window too small for its controls gets empty boxes. A box not
// built here keeps placed at 0 and its control stays put.
CtrlBox box(int x, int y, int w, int h)
{
    return {x, y, w < 0 ? 0 : w, h < 0 ? 0 : h, 1};
}

// In growing mode n counts the lines after the first: 16 pixel lines and n = 3 give 16 + 3 * 15 =
// 61.
int edit_content_height(int mode, int line_height, int n)
{
    if (mode == 1)
        return line_height * 2;
    if (mode == 2)
        return line_height + n * (line_height - 1);
    return line_height;
}

int scroll_range_running = 0;

}  // namespace

#ifndef _WIN32
const WinLayoutSeam *winlayout_system_seam()
{
    return &winlayout_host_seam;
}
#endif

void winlayout_set_seam(const WinLayoutSeam *seam)
{
    seam_put(seam);
}

int win_is_list_only(int kind, int subtype)
{
    return kind == WIN_KIND_CHANLIST || kind == WIN_KIND_URLS || kind == WIN_KIND_NOTIFY ||
           kind == WIN_KIND_LINKS || (kind == WIN_KIND_CUSTOM && subtype == 1);
}

void win_layout_compute(const LayoutInput &in, int edit_line_count, LayoutResult *out)
{
    *out = LayoutResult{};
    RECT r = in.r;
    int right_margin = 0, bottom_margin = 0;
    // Only left and top move; the margins come off widths and heights later. At 400 wide with
    // style 1 a full row starts at 1 and is 398 wide, which leaves 1 pixel free on the right.
    if (in.border_style == 1) {
        r.left = 1;
        r.top = 1;
        right_margin = bottom_margin = 2;
    } else if (in.border_style == 2) {
        r.left = 2;
        r.top = 2;
        right_margin = bottom_margin = 4;
    }
    if (win_is_list_only(in.kind, in.subtype) && (in.border_style == 1 || in.border_style == 3)) {
        r.right += 1;
        r.bottom += 1;
    }
    const int g = in.gap;
    const int lh = in.line_height;
    const bool channel_like = in.kind == WIN_KIND_CHANNEL || (in.kind == WIN_KIND_CUSTOM && in.subtype == 2);
    const bool list_on_left = in.kind == WIN_KIND_CHANNEL && in.list_side == 1 && in.list_hidden != 1 &&
                              in.has_list;

    // The nick list's width, narrowed so that the pane keeps some room.
    int w = in.list_width;
    // With a 100 pixel client, gap 2 and no border, a 120 pixel list is cut to 96, so the pane
    // keeps 2 pixels.
    if (channel_like && !in.minimised) {
        if (list_on_left) {
            if (w + g + r.left >= r.right - r.left)
                w = r.right - g - r.left - 2;
        } else if (g + r.left + 2 >= r.right - w - r.left) {
            w = r.right - 2 * r.left - g - 2;
        }
    }
    if (w < 0)
        w = 0;

    // Edit row.
    int e = 0;
    if (in.has_edit && in.kind != WIN_KIND_FINGER && in.kind != WIN_KIND_DCC) {
        int n = edit_line_count - 1;
        if (n < 0 || in.edit_multiline != 2)
            n = n < 0 ? 0 : n;
        int height = edit_content_height(in.edit_multiline, lh, n) + in.edit_border + g + 2;
        if (in.edit_multiline == 2) {
            const int half = (r.bottom - r.top) / 2;
            // The box gives up lines until the row fits in half the window, but keeps the first
            // line in any case. In 200 pixels with 16 pixel lines, border 1 and gap 2, ten lines
            // need 156 and are cut to six, which need 96.
            while (n > 0 && height > half) {
                --n;
                height = edit_content_height(2, lh, n) + in.edit_border + g + 2;
            }
        }
        out->edit_lines = in.edit_multiline == 2 ? n + 1 : edit_line_count;
        e = height;
        const int box_height = e - g;
        const int top = r.bottom - box_height - r.top;
        int x0 = r.left;
        int row = r.right - right_margin;
        // A list on the left runs down the full height, so the edit row starts after it and is
        // narrower by the list and the gap.
        if (list_on_left) {
            x0 = r.left + w + g;
            row = r.right - g - w - right_margin;
        }
        if (in.has_edit2) {
            int first = (int)((long long)row * in.split_percent / 100);
            if (first > row)
                first = row;
            if (first < 0)
                first = 0;
            out->edit = box(x0, top, first, box_height);
            out->edit2 = box(x0 + first + g, top, row - first - g, box_height);
        } else {
            out->edit = box(x0, top, row, box_height);
        }
    }
    out->edit_row = e;

    const int full_w = r.right - right_margin;
    // e already holds the gap. At 300 high with style 1 and a row of 21 the pane is 277 high and
    // ends at 278, and the edit box starts at 280.
    const int pane_h = r.bottom - e - bottom_margin;
    switch (in.kind) {
    case WIN_KIND_STATUS:
    case WIN_KIND_QUERY:
        out->pane = box(r.left, r.top, full_w, pane_h);
        break;
    case WIN_KIND_CHANNEL:
    case WIN_KIND_CUSTOM:
        if (in.kind == WIN_KIND_CUSTOM && in.subtype == 1) {
            out->list = box(r.left, r.top, full_w, pane_h);
        } else if (in.kind == WIN_KIND_CUSTOM && in.subtype == 0) {
            out->pane = box(r.left, r.top, full_w, pane_h);
        } else if (in.list_side == 2 || in.list_hidden == 1 || !in.has_list) {
            out->pane = box(r.left, r.top, full_w, pane_h);
        } else if (list_on_left) {
            out->list = box(r.left, r.top, w, r.bottom - bottom_margin);
            out->pane = box(r.left + g + w, r.top, r.right - g - w - right_margin, pane_h);
        } else {
            out->pane = box(r.left, r.top, r.right - g - w - right_margin, pane_h);
            out->list = box(r.left + r.right - w - right_margin, r.top, w, pane_h);
        }
        // A list hidden with width 0 still has its place; the text takes the whole row.
        if (in.list_hidden == 2 && in.list_side != 2)
            out->pane = box(r.left, r.top, full_w, pane_h);
        break;
    case WIN_KIND_FINGER:
        out->pane = box(r.left, r.top, full_w, r.bottom - bottom_margin);
        break;
    case WIN_KIND_CHANLIST:
    case WIN_KIND_URLS:
    case WIN_KIND_NOTIFY:
    case WIN_KIND_LINKS:
        out->list = box(r.left, r.top, full_w, r.bottom - bottom_margin);
        break;
    default:  // DCC transfers lay out their own controls
        break;
    }
}

namespace {

// Windows (ids) whose scroll bar waits for the end of a burst of server lines.
std::vector<int> held_scroll_bars;

}  // namespace

CtrlBox win_layout_scrollbar(int pane_width, int pane_height, int scrollbar_width)
{
    return box(pane_width - scrollbar_width, 0, scrollbar_width, pane_height);
}

Window *win_get_text_rect(HWND window, RECT *out, int ignore_scroll_bar)
{
    Window *w = win_find_by_hwnd(window);
    Window *background = w ? nullptr : layout_sys().mdi_background();
    if (background && window && background->hwnd == window) {
        RECT r;
        if (layout_sys().mdi_client_rect(&r))
            background->textRect = r;
        if (out)
            *out = background->textRect;
        return background;
    }
    if (!w)
        return nullptr;
    RECT r;
    HWND source = w->paneHwnd ? w->paneHwnd : w->hwnd;
    // When the system gives no rectangle, textRect keeps its last value and is still handed out.
    if (layout_sys().client_rect(source, &r)) {
        if (w->paneHwnd && w->scrollHwnd && !ignore_scroll_bar)
            r.right -= layout_sys().vscroll_width();
        if (r.right < r.left)
            r.right = r.left;
        if (r.bottom < r.top)
            r.bottom = r.top;
        w->textRect = r;
    }
    if (out)
        *out = w->textRect;
    return w;
}

int win_scroll_step(const Window *w)
{
    int lh = w->lineHeight > 0 ? w->lineHeight : 1;
    int spacing = w->spacingOption == 2 ? option_get(OPT_LINE_SPACING) : w->spacingOption;
    return spacing == 1 ? 2 * lh - 1 : lh;
}

void win_apply_scrollbar(Window *w)
{
    if (!w)
        return;
    // The position is corrected before the early returns, so the record is right even without a
    // bar or while the bar is held.
    if (w->scrollMax <= 0)
        w->scrollPos = 0;
    if (!w->scrollHwnd)
        return;
    // Inside a burst of server lines a bar is set once, when the burst is over.
    if (print_hold_paints > 0) {
        // Ids are kept instead of pointers, so a window closed during the burst leaves no dangling
        // entry here.
        if (std::find(held_scroll_bars.begin(), held_scroll_bars.end(), w->id) == held_scroll_bars.end())
            held_scroll_bars.push_back(w->id);
        return;
    }
    const int step = win_scroll_step(w);
    int page = (w->textRect.bottom - w->textRect.top) / step;
    if (page < 1)
        page = 1;
    // A bar stops at max - page + 1, so the extra page in the range lets it reach scrollMax
    // exactly: page 20 and scrollMax 100 give max 120 and page 21, and 120 - 21 + 1 = 100.
    if (w->scrollMax <= 0)
        layout_sys().set_scroll(w->scrollHwnd, 0, 0, 0, 0);
    else
        layout_sys().set_scroll(w->scrollHwnd, 1, page + w->scrollMax, page + 1, w->scrollPos);
}

void win_apply_held_scroll_bars()
{
    std::vector<int> ids;
    // The list is emptied before the walk, because win_apply_scrollbar adds ids to it again while
    // painting is still held.
    ids.swap(held_scroll_bars);
    for (int id : ids)
        win_apply_scrollbar(win_find_by_id(id));
}

void win_update_scroll_range(Window *w, int mode)
{
    // Windows without a text pane have no text to scroll.
    if (!w || (!w->scrollHwnd && !w->paneHwnd) || scroll_range_running)
        return;
    scroll_range_running = 1;
    if (w->kind == WIN_KIND_LINKS) {
        int lh = w->lineHeight > 0 ? w->lineHeight : 1;
        int spacing = w->spacingOption == 2 ? option_get(OPT_LINE_SPACING) : w->spacingOption;
        int step = spacing == 1 ? 2 * lh : lh;
        // The links window stops once its last lines fill the area: 50 lines, a bottom of 320 and
        // a step of 16 give 50 - 20 = 30. Other windows scroll on to the last line, counted from
        // 0.
        w->scrollMax = w->lineCount - w->textRect.bottom / step;
        if (w->scrollMax < 0)
            w->scrollMax = 0;
    } else {
        w->scrollMax = w->lineCount > 0 ? w->lineCount - 1 : 0;
    }
    if (mode == 0)
        w->scrollPos = w->scrollPos < w->scrollMax ? w->scrollPos : w->scrollMax;
    else if (mode == 1)
        w->scrollPos = w->scrollMax;
    win_apply_scrollbar(w);
    scroll_range_running = 0;
}

void win_placement_to_screen(RECT *placement, int tool_window, const RECT &work, const RECT &monitor)
{
    if (tool_window)
        return;
    // With a 40 pixel taskbar along the monitor's top, dy is 40 and the rectangle moves down by
    // that much, its size unchanged.
    const int dx = work.left - monitor.left, dy = work.top - monitor.top;
    placement->left += dx;
    placement->right += dx;
    placement->top += dy;
    placement->bottom += dy;
}
