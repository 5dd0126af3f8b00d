#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/colour_code.h"
#include "core/dbcs.h"
#include "core/process.h"
#include "core/text.h"
#include "core/textline.h"
#include "core/utf8.h"
#include "display/colour.h"
#include "display/font.h"
#include "display/language_options.h"
#include "display/marker.h"
#include "display/paint.h"
#include "display/services.h"
#include "display/print.h"
#include "display/textdraw.h"
#include "display/textfmt.h"
#include "win/textsel_state.h"
#include "extensions/services.h"
#include "net/services.h"
#include "app/services.h"
#include "win/window.h"

namespace {

int paint_busy = 0;

bool hidden_by_maximised_sibling(const Window *w)
{
    HWND parent = GetParent(w->hwnd);
    if (!parent || parent != app_mdi_client_hwnd)
        return false;
    BOOL maximised = FALSE;
    HWND top = (HWND)SendMessageA(parent, WM_MDIGETACTIVE, 0, (LPARAM)&maximised);
    return maximised && top && top != w->hwnd;
}

// Windows that are not text windows get their own refresh; false for them.
bool paints_text(Window *w)
{
    switch (w->kind) {
    case WIN_KIND_DCC:
        if (w->subtype == 1) {
            for (DccSend *s = dcc_sends; s; s = s->next)
                if (s->hwnd == w->hwnd) {
                    dcc_send_window_refresh(s, 1, 1, 1, 1, nullptr);
                    break;
                }
        } else if (w->subtype == 2) {
            for (DccGet *g = dcc_gets; g; g = g->next)
                if (g->hwnd == w->hwnd) {
                    dcc_get_window_refresh(g, 1, 1, 1, 1, nullptr);
                    break;
                }
        }
        return false;
    case WIN_KIND_CHANLIST:
    case WIN_KIND_LINKS:
        return false;
    case WIN_KIND_CUSTOM:
        if (w->isPicture) {
            picwin_blit(w);
            return false;
        }
        return w->subtype != 1;
    default:
        return true;
    }
}

bool rewraps(const Window *w)
{
    return w->kind == WIN_KIND_STATUS || w->kind == WIN_KIND_CHANNEL || w->kind == WIN_KIND_QUERY ||
           w->kind == WIN_KIND_CUSTOM;
}

// Drawing state carried from piece to piece of one logical line.
struct PieceState {
    int bold, underline, reverse;
    int fg, bg;
};

struct Painter {
    Window *w;
    HDC dc;
    GdiTextDevice dev;
    int width;
    int line_height;
    bool picture_mode;  // text over the rendered background: transparent runs
    bool buffered;      // drawing into a back buffer
    int background;     // palette index of the Background item
    int normal;         // palette index of the Normal text item
    int overhang;
    bool tracking;      // the user is dragging a selection in this window
    bool any_selected;

    // A run of the row being drawn, laid out and its background filled, its text still to draw.
    struct RowRun {
        int x, start, n;
        int fg;            // palette index its text is drawn in
        int clip_right;    // the pane's edge, or the stop of a column cut there
        unsigned char bold, underline, reverse;
    };
    std::vector<RowRun> runs;  // kept from row to row

    // The selected part of a run: measured cell by cell, drawn again in the selection
    // colours, and added to the window's selected range.
    void select_run(const char *run, int n, int run_offset, int x, int y, int row_bottom, int row, int utf8,
                    bool reversed, int clip_right, bool first_of_row)
    {
        std::vector<int> bounds;  // byte offsets where characters start
        for (int i = 0; i < n;) {
            bounds.push_back(i);
            int step = 1;
            unsigned char b = (unsigned char)run[i];
            if (utf8 && b >= 0xC0) {
                int extra = utf8_seq_at(run + i, 0);
                step = extra > 0 ? extra + 1 : 1;
            } else if (g_dbcs_codepage && i + 1 < n && dbcs_is_lead_byte(g_dbcs_codepage, b) &&
                       dbcs_is_trail_byte(g_dbcs_codepage, (unsigned char)run[i + 1])) {
                step = 2;
            }
            i += step;
            while (utf8 && i < n && utf8_is_combining_at(run + i)) {
                int extra = utf8_seq_at(run + i, 0);
                i += extra > 0 ? extra + 1 : 1;
            }
        }
        int count = (int)bounds.size();
        std::vector<int> edges(count + 1);
        for (int k = 0; k <= count; k++) {
            int len = k < count ? bounds[k] : n;
            // Measured and drawn as the unselected run is (UTF-8 through the linked fonts), so
            // the highlight covers the same glyphs.
            int wpx = !len ? 0
                      : utf8 ? text_wide_extent(dc, run, len, "print") - overhang
                             : gdi_device_extent(&dev, run, len) - overhang;
            edges[k] = x + (wpx > 0 ? wpx : 0);
        }
        int first, last, whole;
        const RECT &pts = w->selRect;
        if (!selection_pick_cells(edges.data(), count, y, row_bottom, pts.left, pts.top, pts.right, pts.bottom,
                                  &first, &last, &whole))
            return;
        any_selected = true;
        // A whole row's highlight takes in the margin before its first run; the runs before this
        // one drew their own.
        RECT sel = {whole ? (first_of_row ? 0 : x) : edges[first], y, edges[last + 1], y + line_height};
        if (sel.right > clip_right)
            sel.right = clip_right;
        text_selection_extend(run_offset, bounds[first], bounds[last], nullptr, &w->selRect2, row);
        int save = SaveDC(dc);
        IntersectClipRect(dc, sel.left, sel.top, sel.right, sel.bottom);
        text_fill_rect(dc, sel.left, sel.top, sel.right, sel.bottom, rgb(reversed ? background : normal));
        SetTextColor(dc, rgb(reversed ? normal : background));
        gdi_device_place(&dev, x, y, &sel, run, n, utf8, "print");
        RestoreDC(dc, save);
    }

    COLORREF rgb(int index) const { return colour_palette[index & 15]; }

    // One piece from x = 2 at row top y; stops at width - 2. The row is filled and its runs laid
    // out first, their texts drawn after: a glyph's ink may reach past its run's measured end,
    // and a fill after it (the next run's or the rest of the row's) would cut it.
    void draw_piece(TextLine *piece, int y, PieceState &st, int utf8, int row, int extra)
    {
        const char *t = piece->text;
        int len = (int)std::strlen(t);
        int x = 2;
        int i = 0;
        if (!picture_mode)
            text_fill_rect(dc, 0, y, width, y + line_height, rgb(background));
        // The indent of a continuation: skipped.
        int skip = 0;
        while (skip < piece->num3 && skip < len && t[skip] == ' ')
            skip++;
        if (skip) {
            int w_blank = gdi_device_extent(&dev, " ", 1) - overhang;
            if (w_blank < 0)
                w_blank = 0;
            x += skip * w_blank;
            i = skip;
        }
        int default_fg = colour_resolve((uint32_t)piece->tag);
        bool custom = w->kind == WIN_KIND_CUSTOM;
        int tab_index = 0;
        int right_edge = width - 2;
        runs.clear();
        while (i < len && x < right_edge) {
            char c = t[i];
            if (text_is_format_code(c)) {
                switch (c) {
                case CODE_BOLD: st.bold = !st.bold; break;
                case CODE_UNDERLINE: st.underline = !st.underline; break;
                case CODE_REVERSE: st.reverse = !st.reverse; break;
                case CODE_PLAIN:
                    st.bold = st.underline = st.reverse = 0;
                    st.fg = default_fg;
                    st.bg = background;
                    break;
                case CODE_COLOUR: i += text_parse_colour_code(t + i, &st.fg, &st.bg, default_fg, background); break;
                }
                i++;
                overhang = gdi_device_font(&dev, st.bold, st.underline);
                continue;
            }
            int start = i;
            int run_x = x;
            if (!(custom && c == CODE_TAB)) {
                i++;
                while (i < len && !text_is_format_code(t[i]) && !(custom && t[i] == CODE_TAB))
                    i++;
                int n = i - start;
                int run_w = (utf8 ? text_wide_extent(dc, t + start, n, "print") : gdi_device_extent(&dev, t + start, n)) -
                            overhang;
                if (run_w < 0)
                    run_w = 0;
                int fg = st.reverse ? background : st.fg;
                int bg = st.reverse ? normal : st.bg;
                if (bg != background)
                    text_fill_rect(dc, x, y, x + run_w < width ? x + run_w : width, y + line_height, rgb(bg));
                int clip_right = width;
                // A column's text that is cut at its stop is not drawn past it.
                if (custom && i < len && t[i] == CODE_TAB && text_tabs_cut_runs(w)) {
                    int peek_index = tab_index, stop = x;
                    for (int k = i; k < len && t[k] == CODE_TAB; k++)
                        stop = text_next_tab_stop(w, 2, run_x, &peek_index);
                    if (stop < clip_right)
                        clip_right = stop > x ? stop : x;
                }
                runs.push_back(RowRun{x, start, n, fg, clip_right, (unsigned char)st.bold, (unsigned char)st.underline,
                                      (unsigned char)st.reverse});
                x += run_w;
            }
            if (custom && i < len && t[i] == CODE_TAB) {
                int stop = x;
                while (i < len && t[i] == CODE_TAB) {
                    stop = text_next_tab_stop(w, 2, run_x, &tab_index);
                    i++;
                }
                if (x <= stop)
                    x = stop;
                else if (text_tabs_cut_runs(w))
                    x = stop;
            }
        }
        if (runs.empty())
            return;
        // The scan left the font of the piece's end selected.
        int bold = st.bold, underline = st.underline;
        for (const RowRun &r : runs) {
            if (r.bold != bold || r.underline != underline) {
                bold = r.bold;
                underline = r.underline;
                overhang = gdi_device_font(&dev, bold, underline);
            }
            SetTextColor(dc, rgb(r.fg));
            RECT clip = {0, y, r.clip_right, y + line_height};
            gdi_device_place(&dev, r.x, y, &clip, t + r.start, r.n, utf8, "print");
        }
        if (tracking) {
            for (const RowRun &r : runs) {
                if (r.bold != bold || r.underline != underline) {
                    bold = r.bold;
                    underline = r.underline;
                    overhang = gdi_device_font(&dev, bold, underline);
                }
                select_run(t + r.start, r.n, r.start, r.x, y, y + line_height + extra, row, utf8, r.reverse != 0,
                           r.clip_right, &r == &runs.front());
            }
        }
        // The next piece of the line goes on in the style this one ended in.
        if (bold != st.bold || underline != st.underline)
            overhang = gdi_device_font(&dev, st.bold, st.underline);
    }

    // A piece above the rows being drawn: only the attributes it carries on are followed.
    void walk_piece(const TextLine *piece, PieceState &st)
    {
        const char *t = piece->text;
        int default_fg = colour_resolve((uint32_t)piece->tag);
        for (int i = 0; t[i]; i++) {
            switch (t[i]) {
            case CODE_BOLD: st.bold = !st.bold; break;
            case CODE_UNDERLINE: st.underline = !st.underline; break;
            case CODE_REVERSE: st.reverse = !st.reverse; break;
            case CODE_PLAIN:
                st.bold = st.underline = st.reverse = 0;
                st.fg = default_fg;
                st.bg = background;
                break;
            case CODE_COLOUR: i += text_parse_colour_code(t + i, &st.fg, &st.bg, default_fg, background); break;
            default: break;
            }
        }
    }
};

// How many rows printing added at the bottom of a pane that is otherwise as it was last
// painted: 0 when the pane must be painted whole.
int rows_to_scroll(Window *w, HWND pane, int height, int spacing, bool tracking)
{
    if (!w->paintTail || w->scrollPos != w->scrollMax || w->pictureBitmap || tracking || spacing != 0 ||
        !w->lines)
        return 0;
    unsigned added = w->paintPieces - w->paintShown;
    int lh = w->lineHeight > 0 ? w->lineHeight : 1;
    if (added == 0 || (int)added * lh >= height - lh)
        return 0;
    TextLine *p = w->lines->prev;
    for (unsigned k = 0; k < added; k++) {
        if (p == w->lines)
            return 0;
        p = p->prev;
    }
    if (p != w->paintTail)
        return 0;
    // Anything else waiting to be painted means the pixels cannot be trusted.
    if (GetUpdateRect(pane, nullptr, FALSE))
        return 0;
    return (int)added;
}



// Paints the pane; printed: the call shows pieces just printed at the end, and may move the
// pane's pixels up and draw only the new rows. Returns 1 when the pane was painted.
int paint_lines(Window *w, HDC given_dc, int left, int right, int bottom, bool printed)
{
    if (paint_busy || !w)
        return 0;
    paint_busy = 1;
    struct Release {
        ~Release() { paint_busy = 0; }
    } release;

    bool tracking = textsel_drag_window == w;
    if (!w->hwnd || IsIconic(w->hwnd) || !IsWindowVisible(w->hwnd) || hidden_by_maximised_sibling(w))
        return 0;
    if (!paints_text(w))
        return 0;

    // Brings the rendered background picture up to date before it is looked at.
    background_paint(w, 0);

    HWND pane = w->paneHwnd ? w->paneHwnd : w->hwnd;
    HDC pane_dc = given_dc ? given_dc : GetDC(pane);
    if (!pane_dc)
        return 0;
    int width = right;
    int height = bottom;

    Painter p{};
    p.w = w;
    p.width = width;
    p.background = colour_resolve(colour_ref(COLOUR_BACKGROUND));
    p.normal = colour_resolve(colour_ref(COLOUR_NORMAL));
    p.picture_mode = w->pictureBitmap != nullptr;
    p.buffered = p.picture_mode || tracking;
    p.tracking = tracking;
    if (tracking)
        w->selRect2 = RECT{SELECTION_NONE, SELECTION_NONE, -SELECTION_NONE, -SELECTION_NONE};

    HDC mem = nullptr;
    HGDIOBJ mem_old = nullptr;
    if (p.buffered) {
        mem = CreateCompatibleDC(pane_dc);
        if (mem) {
            if (!w->bgBitmap2)
                w->bgBitmap2 = CreateCompatibleBitmap(pane_dc, width > 0 ? width : 1, height > 0 ? height : 1);
            mem_old = SelectObject(mem, w->bgBitmap2);
            if (p.picture_mode) {
                HDC pic = CreateCompatibleDC(pane_dc);
                HGDIOBJ old = SelectObject(pic, w->pictureBitmap);
                BitBlt(mem, 0, 0, width, height, pic, 0, 0, SRCCOPY);
                SelectObject(pic, old);
                DeleteDC(pic);
            } else {
                text_fill_rect(mem, 0, 0, width, height, p.rgb(p.background));
            }
        } else {
            p.buffered = false;
            p.picture_mode = false;
        }
    }
    p.dc = mem ? mem : pane_dc;

    if (!gdi_device_open(&p.dev, p.dc, nullptr, w->font, w->fontName, w->fontSize, w->fontWeight, w->fontCharset)) {
        if (mem) {
            SelectObject(mem, mem_old);
            DeleteDC(mem);
        }
        if (!given_dc)
            ReleaseDC(pane, pane_dc);
        return 0;
    }
    int old_codepage = 0;
    bool dbcs = g_lang_multibyte > 0 && !w->isDebug;
    if (dbcs)
        old_codepage = text_set_codepage_for_dc(p.dc, w->fontCharset);
    int old_mode = SetBkMode(p.dc, TRANSPARENT);
    int saved_dc = 0;
    int draw_top = 0;  // rows above it are not drawn

    if (!w->lines) {
        font_get_metrics(p.dc, nullptr, &w->lineHeight, nullptr);
        if (!p.buffered)
            text_fill_rect(p.dc, left, 0, width, height, p.rgb(p.background));
    } else {
        bool rewrapped = false;
        if (!tracking && rewraps(w)) {
            // Measured on the paint's own DC; the window font goes back in afterwards.
            rewrapped = paint_rewrap_visible(w, &p.dev, width, height) != 0;
        }
        p.overhang = gdi_device_font(&p.dev, 0, 0);
        p.line_height = w->lineHeight > 0 ? w->lineHeight : 1;
        int lh = p.line_height;
        int spacing = paint_spacing(w);
        if (printed && !rewrapped) {
            int rows = rows_to_scroll(w, pane, height, spacing, tracking);
            RECT all = {left, 0, width, height};
            if (rows > 0 && ScrollWindowEx(pane, 0, -rows * lh, &all, &all, nullptr, nullptr, SW_INVALIDATE) != ERROR) {
                draw_top = height - 1 - rows * lh;
                saved_dc = SaveDC(p.dc);
                IntersectClipRect(p.dc, left, draw_top, width, height);
            }
        }
        PaintStart start = paint_find_start(w, height, spacing);
        int y = start.first_y;
        if (!p.picture_mode) {
            if (y >= 0 && y > draw_top)
                text_fill_rect(p.dc, left, draw_top, width, y, p.rgb(p.background));
            text_fill_rect(p.dc, left, height - 1, width, height, p.rgb(p.background));
        }

        // Rows other windows cover are followed, not drawn: a flood into overlapping windows
        // drew every row of each at every burst. The DC's visible part is read once: asking
        // the DC about each row checked the display set-up with the window server each time.
        HRGN shown = p.buffered ? nullptr : CreateRectRgn(0, 0, 0, 0);
        POINT origin = {0, 0};
        if (shown && GetRandomRgn(p.dc, shown, SYSRGN) == 1 && GetDCOrgEx(p.dc, &origin)) {
            OffsetRgn(shown, -origin.x, -origin.y);
        } else if (shown) {
            DeleteObject(shown);
            shown = nullptr;
        }
        PieceState st{};
        intptr_t line_id = -1;
        int row = 0;
        bool in_front = win_is_in_foreground(w->hwnd) != 0;
        bool font_current = true;
        for (TextLine *piece = start.first; piece; piece = piece->next) {
            if (piece->num1 != line_id) {
                st = PieceState{0, 0, 0, colour_resolve((uint32_t)piece->tag), p.background};
                font_current = false;
                line_id = piece->num1;
            }
            int extra = 0;
            if (spacing == 1)
                extra = lh;
            else if (spacing == 3 && piece->next && piece->next->num1 != piece->num1)
                extra = lh / 3;

            bool drawn = y + lh > draw_top;
            if (drawn && shown) {
                RECT row_area = {0, y, width, y + lh};
                drawn = RectInRegion(shown, &row_area) != FALSE;
            }
            if (!drawn) {
                p.walk_piece(piece, st);
                font_current = false;
            } else {
                if (!font_current) {
                    p.overhang = gdi_device_font(&p.dev, st.bold, st.underline);
                    font_current = true;
                }
                if (marker_is_marker_line(w, piece)) {
                    RECT row = {2, y, width, y + lh};
                    marker_draw(w, p.dc, &row, p.picture_mode ? 1 : p.buffered ? 2 : 0);
                    if (!p.picture_mode)
                        text_fill_rect(p.dc, 0, y, 2, y + lh, p.rgb(p.background));
                } else {
                    int utf8 = !w->isDebug && (g_lang_utf > 0 || w->encoding) && utf8_classify(piece->text) == 2;
                    p.draw_piece(piece, y, st, utf8, row, extra);
                }
                paint_rows_drawn++;
            }
            // Seen in front: the marker moves on at the next line. A hidden marker points at an
            // ordinary line and is re-armed the same way.
            if (piece == w->markerLine && in_front)
                w->markerStale = 1;
            row++;
            if (piece == w->markerScratch)
                w->markerScratch = nullptr;
            y += lh;
            if (extra) {
                if (!p.picture_mode)
                    text_fill_rect(p.dc, left, y, width, y + extra, p.rgb(p.background));
                y += extra;
            }
            if (y > height - lh - 1)
                break;
        }
        if (shown)
            DeleteObject(shown);
    }

    if (saved_dc)
        RestoreDC(p.dc, saved_dc);
    SetBkMode(p.dc, old_mode);
    if (dbcs)
        dbcs_set_codepage(old_codepage);
    gdi_device_close(&p.dev);
    if (mem) {
        BitBlt(pane_dc, left, 0, width - left, height, mem, left, 0, SRCCOPY);
        SelectObject(mem, mem_old);
        DeleteDC(mem);
    }
    if (w->bgBitmap2) {
        DeleteObject(w->bgBitmap2);
        w->bgBitmap2 = nullptr;
    }
    if (!given_dc)
        ReleaseDC(pane, pane_dc);
    if (tracking) {
        w->selState = p.any_selected ? 1 : 0;
        // Selecting, the pointer is no hand over a link but the text cursor.
        if (p.any_selected) {
            win_update_link_cursor(1);
            SetCursor(LoadCursor(nullptr, IDC_IBEAM));
        }
    }
    w->paintScratch = w->scrollPos;

    // What the pane now shows, for the next printed piece.
    bool at_end = w->scrollPos == w->scrollMax && w->lines;
    w->paintTail = at_end ? w->lines->prev : nullptr;
    w->paintShown = w->paintPieces;
    w->paintPending = 0;
    const PrintSeam *seam = print_seam();
    uint64_t now = seam->now_ms ? seam->now_ms() : 0;
    w->paintTick = now ? now : 1;
    if (printed) {
        RECT done = {left, draw_top, width, height};
        ValidateRect(pane, &done);
    }
    return 1;
}

}  // namespace

unsigned paint_rows_drawn = 0;

void win_paint_lines(Window *w, HDC given_dc, int left, int top, int right, int bottom)
{
    (void)top;
    paint_lines(w, given_dc, left, right, bottom, false);
}

void win_paint_printed(Window *w, HDC dc, const RECT *area)
{
    paint_lines(w, dc, area->left, area->right, area->bottom, true);
}
