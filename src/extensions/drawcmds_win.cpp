// The /draw commands: each draws into a picture window's back buffer through a memory DC
// and, unless told not to, copies the changed area to the pane. The buffer is never held
// selected while a picture service reads it (a bitmap lives in one DC at a time).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <utility>

#include "core/files.h"
#include "core/services.h"
#include "core/text.h"
#include "display/colour.h"
#include "display/font.h"
#include "display/services.h"
#include "display/textdraw.h"
#include "display/textfmt.h"
#include "extensions/picwin.h"
#include "extensions/services.h"
#include "irc/services.h"
#include "media/picture.h"
#include "media/services.h"
#include "script/records.h"
#include "script/services.h"
#include "app/childwin.h"
#include "win/services.h"
#include "win/window.h"

namespace {

// Turns the words of a command into GDI drawing on a window's bitmap. Most commands take the same
// path: draw_switches and draw_open settle the switches and the window, the remaining words are
// read in a fixed order with a shared index, and canvas_open then selects the bitmap for drawing.
// Afterwards draw_show copies the touched area, draw_extend records how far the picture reaches,
// canvas_close releases the bitmap and draw_mark handles the h switch. Once a canvas is open, an
// early return must close it first, or the bitmap stays selected and cannot be used elsewhere.
constexpr DWORD ROP_NOT_XOR_BRUSH = 0x00A50065;  // PDxn: what R2_NOTXORPEN does for a pen
// Gives D | (P & S): the brush's bits are ORed in where the source is white, so those pixels must
// be black beforehand to end up in the exact brush colour.
constexpr DWORD ROP_OR_BRUSH_WHERE_SOURCE = 0x00EA02E9;  // DPSao
// Length limit passed on when a file or font word is read; the receiving buffers are BUF_PATH
// long, so the two sizes must be kept in step.
constexpr int DRAW_FILE_MAX = 1024;

// Indexed by the DRAW_ selector, so the order must follow those constants; slot 0 is only a
// filler.
const char *const draw_shape_names[] = {"", "drawdot", "drawline", "drawrect", "drawfill", "drawreplace"};

// Hands back the reporter's answer so that a command can return it directly. The codes used here
// are 0 for a missing word, 2 for a failed save, 3 for a bad number or file and 7 for an unusable
// window.
int draw_fail(const char *name, int code)
{
    return script_report_command_error(nullptr, name, nullptr, code);
}

// The switch letters of the first word when it is one ("" otherwise).
const char *draw_switches(char **w, int *next)
{
    // A minus sign before a digit is not a switch word, so a negative number stays an argument:
    // "-rn" gives "rn" and next 2, while "-5" or a lone "-" gives "" and next 1.
    if (w[1] && w[1][0] == '-' && w[1][1] && !(w[1][1] >= '0' && w[1][1] <= '9')) {
        *next = 2;
        return w[1] + 1;
    }
    *next = 1;
    return "";
}

int draw_has(const char *switches, char letter)
{
    // The letter must not be 0, since strchr would find the terminator. Letters are
    // case-sensitive.
    return strchr(switches, letter) != nullptr;
}

// Null unless the name belongs to a custom picture window that has both a pane and a bitmap, so
// callers use those two without testing them again.
Window *draw_find_window(const char *name, CommandContext *cmd)
{
    Window *w = name && *name ? win_find_by_name(name, cmd->conn) : nullptr;
    if (!w || w->kind != WIN_KIND_CUSTOM || !w->isPicture || !w->paneHwnd || !w->pictureBitmap)
        return nullptr;
    return w;
}

// The window word and what follows it: 1 to go on with the window, else 0 with *result the
// command's answer (an error reported, or the repaint done).
int draw_open(CommandContext *cmd, const char *name, const char *switches, int *i, Window **win, int *result)
{
    char **w = cmd->words;
    *result = 0;
    if (!w[*i]) {
        draw_fail(name, 0);
        return 0;
    }
    *win = draw_find_window(w[*i], cmd);
    // The index moves on only once the window is accepted.
    if (!*win) {
        draw_fail(name, 7);
        return 0;
    }
    (*i)++;
    // A window name alone asks for a repaint. With n that would leave nothing to do, so it counts
    // as a missing word instead.
    if (!w[*i]) {
        if (draw_has(switches, 'n'))
            draw_fail(name, 0);
        else
            picwin_blit(*win), *result = 1;
        return 0;
    }
    // From here w[*i] is known to exist, and callers rely on that: they convert the next word
    // without a null test. The words after it carry no such promise.
    return 1;
}

// With rgb the number is a COLORREF, red in the low byte, so 255 is pure red; otherwise it is a
// colour index that colour_resolve turns into a value. A null word counts as 0.
COLORREF draw_colour(const char *word, int rgb)
{
    long long v = strtoll(word ? word : "0", nullptr, 10);
    if (rgb)
        return (COLORREF)(v & 0xFFFFFF);
    return colour_rgb((uint32_t)colour_resolve((uint32_t)v));
}

COLORREF draw_background()
{
    return colour_rgb(colour_ref(COLOUR_BACKGROUND));
}

// -1 no word, 0 not a number, 1 a number.
int draw_num(char **w, int i, int *v)
{
    // Missing and malformed are kept apart because draw_nums reports them with different error
    // codes.
    if (!w[i])
        return -1;
    return picwin_number(w[i], v) ? 1 : 0;
}

// Reads count numbers from w[i]: 1, or 0 with error 0 (missing) or 3 (not a number) reported.
int draw_nums(const char *name, char **w, int i, int count, int *out)
{
    for (int k = 0; k < count; k++) {
        int r = draw_num(w, i + k, &out[k]);
        if (r <= 0) {
            draw_fail(name, r < 0 ? 0 : 3);
            return 0;
        }
    }
    return 1;
}

// 1 when the next count words are all there and numbers.
int draw_nums_present(char **w, int i, int count, int *out)
{
    // Stops at the first word that is missing or no number, so the null that ends the list is
    // never passed. The command loops use this as their end test; on 0, out may be partly
    // overwritten.
    for (int k = 0; k < count; k++)
        if (draw_num(w, i + k, &out[k]) != 1)
            return 0;
    return 1;
}

// The recorded extent only grows. Sums of two ints arrive as long long so they cannot wrap, and
// are capped at INT32_MAX before being stored.
void draw_extend(Window *win, long long x, long long y)
{
    if (x > win->pictureWidth)
        win->pictureWidth = x > INT32_MAX ? INT32_MAX : (int)x;
    if (y > win->pictureHeight)
        win->pictureHeight = y > INT32_MAX ? INT32_MAX : (int)y;
}

// The back buffer selected into a memory DC.
struct Canvas {
    // Null means not open; canvas_close tests this.
    HDC dc = nullptr;
    // What the new DC held at first, put back before the DC is deleted.
    HGDIOBJ old = nullptr;
    // Size of the bitmap itself, which is not the extent kept in pictureWidth and pictureHeight.
    int width = 0, height = 0;
};

// On failure dc stays null, so calling canvas_close afterwards does nothing. The Canvas must be
// closed or new when passed in, otherwise the earlier DC is lost.
int canvas_open(Window *win, Canvas *c)
{
    BITMAP info{};
    if (!win->pictureBitmap || !GetObject(win->pictureBitmap, sizeof info, &info))
        return 0;
    c->dc = CreateCompatibleDC(nullptr);
    if (!c->dc)
        return 0;
    // A second canvas on the same window could not select the bitmap, which is why cmd_drawcopy
    // shares one when source and target are the same window.
    c->old = SelectObject(c->dc, win->pictureBitmap);
    c->width = info.bmWidth;
    c->height = info.bmHeight;
    return 1;
}

// May be called on a canvas that never opened or is already closed; cmd_drawpic and cmd_drawrot
// depend on that.
void canvas_close(Canvas *c)
{
    if (!c->dc)
        return;
    // The bitmap has to leave the DC first, so that another DC or a picture service can take it
    // next.
    SelectObject(c->dc, c->old);
    DeleteDC(c->dc);
    c->dc = nullptr;
}

// Copies a rectangle of the buffer (given corners in any order) to the pane.
void draw_show(Window *win, HDC buffer, long long left, long long top, long long right, long long bottom)
{
    // With no pane or a minimised window the copy is skipped; the drawing is still in the buffer.
    if (!win->paneHwnd || IsIconic(win->hwnd))
        return;
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    // Clipping comes before the casts to int below. A span of -3 to 10 becomes 0 to 10, and one
    // wholly off the left edge, -10 to -2, becomes 0 to -2 and is dropped by the empty test.
    left = left < 0 ? 0 : left;
    top = top < 0 ? 0 : top;
    right = right > PICWIN_COORD_LIMIT ? PICWIN_COORD_LIMIT : right;
    bottom = bottom > PICWIN_COORD_LIMIT ? PICWIN_COORD_LIMIT : bottom;
    if (right <= left || bottom <= top)
        return;
    HDC pane = GetDC(win->paneHwnd);
    if (!pane)
        return;
    // Buffer and pane use the same coordinates, so the copy is neither shifted nor scaled.
    BitBlt(pane, (int)left, (int)top, (int)(right - left), (int)(bottom - top), buffer, (int)left, (int)top, SRCCOPY);
    ReleaseDC(win->paneHwnd, pane);
}

void draw_mark(Window *win, const char *switches)
{
    if (draw_has(switches, 'h'))
        win_mark_attention(win->hwnd);
}

// A file word (quoted when it has blanks) made a full path: the index of its last word, or
// -1 with error 3 reported.
int draw_file(const char *name, char **w, int i, char *full)
{
    // The target full must hold BUF_PATH characters. Paths that file_is_device recognises are
    // refused here, before a caller can open them.
    char word[BUF_PATH];
    int last = script_get_quoted_param(w, i, word, DRAW_FILE_MAX, 0);
    if (last < 0 || !word[0] || !path_full_file(word, full) || file_is_device(full)) {
        draw_fail(name, 3);
        return -1;
    }
    // Callers go on reading at this index plus one, because a quoted name may span several words.
    return last;
}

// What draw_pixel needs, passed through picwin_dotted_outline as an untyped pointer.
struct PixelPen {
    HDC dc;
    DWORD rop;
};

// Paints with the brush currently selected in the DC, so the caller must select one first. PatBlt
// is used because it takes a raster operation, which the i switch needs.
void draw_pixel(void *data, int x, int y)
{
    PixelPen *p = (PixelPen *)data;
    PatBlt(p->dc, x, y, 1, 1, p->rop);
}

// Words arrive as colour, then a size or second colour, then groups of numbers. Returns 1, or the
// answer of the failure; groups drawn before a bad word stay drawn.
int draw_shapes(CommandContext *cmd, int shape, const char *sw, Window *win, int i)
{
    const char *name = draw_shape_names[shape];
    char **w = cmd->words;
    const int rgb = draw_has(sw, 'r'), show = !draw_has(sw, 'n'), invert = draw_has(sw, 'i');
    const COLORREF colour = draw_colour(w[i++], rgb);
    if (!w[i])
        return draw_fail(name, 0);
    int size = 1;
    COLORREF colour2 = 0;
    // Dots, lines and rectangles carry a size, the other two shapes a second colour. The
    // comparison depends on DRAW_DOT and DRAW_LINE being numbered below DRAW_RECT.
    if (shape <= DRAW_RECT)
        size = picwin_size(w[i++]);
    else
        colour2 = draw_colour(w[i++], rgb);
    // The first group is checked before anything is drawn, so a missing or bad one is reported.
    // DRAW_REPLACE needs none because its region is optional. The index is not advanced, so the
    // loops for dots, rectangles and fills read this group again.
    const int needed = shape == DRAW_RECT ? 4 : shape == DRAW_REPLACE ? 0 : 2;
    int first[4];
    if (needed && !draw_nums(name, w, i, needed, first))
        return 0;

    Canvas c;
    // Opened only after the checks above, which can therefore return directly. Past this point
    // control has to reach the cleanup at the end.
    if (!canvas_open(win, &c))
        return 0;
    // The ROP2 mode governs pens and the brushes of filled shapes, but PatBlt ignores it and takes
    // its own operation; pixel_rop makes single pixels invert in the same way.
    const int old_rop2 = SetROP2(c.dc, invert ? R2_NOTXORPEN : R2_COPYPEN);
    const DWORD pixel_rop = invert ? ROP_NOT_XOR_BRUSH : PATCOPY;
    // These stay null unless a shape creates or selects something, and the shared cleanup tests
    // each one.
    HBRUSH brush = nullptr;
    HPEN pen = nullptr;
    HGDIOBJ old_brush = nullptr, old_pen = nullptr;
    int ok = 1;
    switch (shape) {
    case DRAW_DOT: {
        brush = CreateSolidBrush(colour);
        old_brush = SelectObject(c.dc, brush);
        // Without a pen the ellipse is filled only, with no outline in the DC's default pen.
        old_pen = SelectObject(c.dc, GetStockObject(NULL_PEN));
        int p[2];
        while (draw_nums_present(w, i, 2, p)) {
            i += 2;
            long long x = p[0], y = p[1], m = size;
            // A size of 1 is painted as exactly one pixel, which the ellipse box below would not
            // give.
            if (m == 1) {
                PatBlt(c.dc, p[0], p[1], 1, 1, pixel_rop);
                if (show)
                    draw_show(win, c.dc, x, y, x + 1, y + 1);
                draw_extend(win, x, y);
            } else {
                // For x 10 and size 3 the box runs from 6 to 12, and the area copied to the pane
                // from 6 to 13.
                Ellipse(c.dc, (int)(x - m - 1), (int)(y - m - 1), (int)(x + m - 1), (int)(y + m - 1));
                if (show)
                    draw_show(win, c.dc, x - m - 1, y - m - 1, x + m, y + m);
                draw_extend(win, x + m - 1, y + m - 1);
            }
        }
        // The loop ended on a full pair that is not numeric, which is an error. A single word left
        // over is ignored.
        if (w[i] && w[i + 1])
            ok = draw_fail(name, 3);
        break;
    }
    case DRAW_LINE: {
        pen = CreatePen(PS_SOLID, size, colour);
        old_pen = SelectObject(c.dc, pen);
        // The end of the previous segment, kept to work out the area each new segment touches.
        long long px = first[0], py = first[1];
        MoveToEx(c.dc, first[0], first[1], nullptr);
        draw_extend(win, px, py);
        // The start point was already read into first, so the loop begins at the second point.
        // With a start point alone no line is drawn and the command still succeeds.
        i += 2;
        int p[2];
        while (draw_nums_present(w, i, 2, p)) {
            i += 2;
            LineTo(c.dc, p[0], p[1]);
            if (show) {
                // The pen is centred on the line and spills over both sides, so the box is widened
                // by its size. From x 10 to x 4 with size 2, columns 2 up to 13 are copied.
                long long l = px < p[0] ? px : p[0], r = px > p[0] ? px : p[0];
                long long t = py < p[1] ? py : p[1], b = py > p[1] ? py : p[1];
                draw_show(win, c.dc, l - size, t - size, r + size + 1, b + size + 1);
            }
            draw_extend(win, p[0], p[1]);
            px = p[0];
            py = p[1];
        }
        if (w[i] && w[i + 1])
            ok = draw_fail(name, 3);
        break;
    }
    case DRAW_RECT: {
        pen = CreatePen(PS_SOLID, 1, colour);
        old_pen = SelectObject(c.dc, pen);
        // Without f the stock null brush is used, which leaves the inside untouched.
        if (draw_has(sw, 'f'))
            brush = CreateSolidBrush(colour);
        old_brush = SelectObject(c.dc, brush ? (HGDIOBJ)brush : GetStockObject(NULL_BRUSH));
        // Dotted outlines are painted pixel by pixel with this brush instead of the pen. It is
        // freed at the end of this case, since the shared cleanup knows only brush and pen.
        HBRUSH dot_brush = draw_has(sw, 'c') ? CreateSolidBrush(colour) : nullptr;
        int g[4];
        while (draw_nums_present(w, i, 4, g)) {
            i += 4;
            // With d, two numbers following a group are taken as its corner size, so in "10 10 50
            // 40 8 8" the 8s are corners and not the start of another rectangle. Otherwise corners
            // are 15 by 15.
            int corner_w = 15, corner_h = 15, corner[2];
            if (draw_has(sw, 'd') && draw_nums_present(w, i, 2, corner)) {
                corner_w = corner[0];
                corner_h = corner[1];
                i += 2;
            }
            const long long x = g[0], y = g[1], gw = g[2], gh = g[3];
            // Thickness is built from one-pixel outlines, the innermost first. Size 3 at x 10 with
            // width 20 draws 12 to 28, 11 to 29 and 10 to 30.
            for (long long o = size - 1; o >= 0; o--) {
                long long l = x + o, t = y + o, r = x + gw - o, b = y + gh - o;
                // The sides are reversed when the width is negative or the inset has passed the
                // middle.
                if (l > r)
                    std::swap(l, r);
                if (t > b)
                    std::swap(t, b);
                // GDI draws nothing for an empty box, so a shape shrunk to a point is painted as
                // one pixel.
                if (l == r && t == b) {
                    HGDIOBJ before = dot_brush ? SelectObject(c.dc, dot_brush) : nullptr;
                    HBRUSH one = dot_brush ? nullptr : CreateSolidBrush(colour);
                    if (one)
                        before = SelectObject(c.dc, one);
                    PatBlt(c.dc, (int)l, (int)t, 1, 1, pixel_rop);
                    // The temporary brush must be out of the DC before it is deleted.
                    SelectObject(c.dc, before);
                    if (one)
                        DeleteObject(one);
                } else if (dot_brush) {
                    // The order of these tests ranks the switches: c wins over e, and e over d.
                    HGDIOBJ before = SelectObject(c.dc, dot_brush);
                    PixelPen pp{c.dc, pixel_rop};
                    picwin_dotted_outline((int)l, (int)t, (int)r, (int)b, draw_pixel, &pp);
                    SelectObject(c.dc, before);
                } else if (draw_has(sw, 'e')) {
                    Ellipse(c.dc, (int)l, (int)t, (int)r, (int)b);
                } else if (draw_has(sw, 'd')) {
                    RoundRect(c.dc, (int)l, (int)t, (int)r, (int)b, corner_w, corner_h);
                } else {
                    Rectangle(c.dc, (int)l, (int)t, (int)r, (int)b);
                }
            }
            // The extra pixel matters for a width and height of 0, where the one pixel painted
            // lies at x, y itself.
            if (show)
                draw_show(win, c.dc, x, y, x + gw + 1, y + gh + 1);
            // With a negative width or height the starting corner is the far one.
            draw_extend(win, x > x + gw ? x : x + gw, y > y + gh ? y : y + gh);
        }
        if (dot_brush)
            DeleteObject(dot_brush);
        break;
    }
    case DRAW_FILL: {
        old_pen = SelectObject(c.dc, GetStockObject(NULL_PEN));
        int p[2];
        while (ok && draw_nums_present(w, i, 2, p)) {
            i += 2;
            HBITMAP pattern = nullptr;
            int pv;
            // A word that is no number names a picture to fill with, for this point only. In "10
            // 10 a.bmp 50 50" the first fill uses the picture and the second the plain colour.
            if (w[i] && !picwin_number(w[i], &pv)) {
                char full[BUF_PATH];
                int last = draw_file(name, w, i, full);
                if (last < 0) {
                    ok = 0;
                    // Leaves only the loop, so fills already made are still shown below although
                    // the command fails.
                    break;
                }
                i = last + 1;
                image_load(full, &pattern, colour, 1);
                if (!pattern) {
                    script_report_command_error(nullptr, name, full, 16);
                    ok = 0;
                    break;
                }
            }
            HBRUSH fill = pattern ? CreatePatternBrush(pattern) : CreateSolidBrush(colour);
            HGDIOBJ before = SelectObject(c.dc, fill);
            // With s the fill spreads over pixels that equal colour2; without it the fill spreads
            // until it meets colour2 as a border.
            ExtFloodFill(c.dc, p[0], p[1], colour2, draw_has(sw, 's') ? FLOODFILLSURFACE : FLOODFILLBORDER);
            SelectObject(c.dc, before);
            DeleteObject(fill);
            if (pattern)
                DeleteObject(pattern);
        }
        // GDI does not tell how far a fill spread, so the whole buffer is copied.
        if (show)
            draw_show(win, c.dc, 0, 0, c.width, c.height);
        draw_extend(win, c.width, c.height);
        break;
    }
    case DRAW_REPLACE: {
        int r[4];
        // Without four numbers the whole buffer is searched.
        if (!draw_nums_present(w, i, 4, r)) {
            r[0] = r[1] = 0;
            r[2] = c.width;
            r[3] = c.height;
        }
        long long l = r[0], t = r[1], rr = (long long)r[0] + r[2], b = (long long)r[1] + r[3];
        if (l > rr)
            std::swap(l, rr);
        if (t > b)
            std::swap(t, b);
        // Cutting the region to the buffer also bounds the size of the bitmap created below.
        l = l < 0 ? 0 : l;
        t = t < 0 ? 0 : t;
        rr = rr > c.width ? c.width : rr;
        b = b > c.height ? c.height : b;
        // A region wholly outside the buffer is no error: ok is still 1.
        if (rr <= l || b <= t)
            break;
        const int rw = (int)(rr - l), rh = (int)(b - t);
        HDC copy = CreateCompatibleDC(c.dc), mask = CreateCompatibleDC(c.dc);
        HBITMAP copy_bits = copy ? CreateCompatibleBitmap(c.dc, rw, rh) : nullptr;
        // Some of the three may exist when another failed, so each is released separately.
        if (!copy || !mask || !copy_bits) {
            if (copy_bits)
                DeleteObject(copy_bits);
            if (copy)
                DeleteDC(copy);
            if (mask)
                DeleteDC(mask);
            ok = 0;
            break;
        }
        HGDIOBJ old_copy = SelectObject(copy, copy_bits);
        BitBlt(copy, 0, 0, rw, rh, c.dc, (int)l, (int)t, SRCCOPY);
        // On success mask holds a new bitmap in which the matching pixels are 1, and the return
        // value is what mask held before; null means failure.
        HGDIOBJ old_mask = gfx_mask_colour(copy, mask, rw, rh, colour);
        if (old_mask) {
            // Clear the pixels of the first colour, then paint the second colour into them.
            COLORREF text = SetTextColor(c.dc, RGB(255, 255, 255)), back = SetBkColor(c.dc, RGB(0, 0, 0));
            // Blitting a monochrome bitmap to a colour DC turns 0 bits into the text colour and 1
            // bits into the background colour. Here a match becomes black and clears the pixel,
            // while the rest are ANDed with white and stay.
            BitBlt(c.dc, (int)l, (int)t, rw, rh, mask, 0, 0, SRCAND);
            // The two colours are swapped so that matches are now white, and only there does the
            // brush reach the cleared pixels.
            SetTextColor(c.dc, RGB(0, 0, 0));
            SetBkColor(c.dc, RGB(255, 255, 255));
            brush = CreateSolidBrush(colour2);
            old_brush = SelectObject(c.dc, brush);
            BitBlt(c.dc, (int)l, (int)t, rw, rh, mask, 0, 0, ROP_OR_BRUSH_WHERE_SOURCE);
            SetTextColor(c.dc, text);
            SetBkColor(c.dc, back);
            // Selecting the old object back returns the mask bitmap, which is then deleted here.
            DeleteObject(SelectObject(mask, old_mask));
        } else {
            ok = 0;
        }
        SelectObject(copy, old_copy);
        DeleteObject(copy_bits);
        DeleteDC(copy);
        DeleteDC(mask);
        if (ok && show)
            draw_show(win, c.dc, l, t, rr, b);
        if (ok)
            draw_extend(win, rr, b);
        break;
    }
    default: break;
    }
    // Pens and brushes cannot be deleted while selected, so the earlier ones go back first.
    if (old_brush)
        SelectObject(c.dc, old_brush);
    if (old_pen)
        SelectObject(c.dc, old_pen);
    if (brush)
        DeleteObject(brush);
    if (pen)
        DeleteObject(pen);
    SetROP2(c.dc, old_rop2);
    canvas_close(&c);
    if (ok)
        draw_mark(win, sw);
    return ok;
}

}  // namespace

int cmd_draw_shape(CommandContext *cmd)
{
    // A selector out of range falls back to DRAW_DOT, which keeps the index into draw_shape_names
    // valid.
    const int shape = cmd->selector >= DRAW_DOT && cmd->selector <= DRAW_REPLACE ? cmd->selector : DRAW_DOT;
    int i, result;
    const char *sw = draw_switches(cmd->words, &i);
    Window *win;
    if (!draw_open(cmd, draw_shape_names[shape], sw, &i, &win, &result))
        return result;
    return draw_shapes(cmd, shape, sw, win, i);
}

// Word order is colour, background with b, optional font and size, x, y, width and height with c,
// then the text. The canvas is opened only after parsing and measuring, so errors until then
// return directly.
int cmd_drawtext(CommandContext *cmd)
{
    const char *name = "drawtext";
    char **w = cmd->words;
    int i, result;
    const char *sw = draw_switches(w, &i);
    Window *win;
    if (!draw_open(cmd, name, sw, &i, &win, &result))
        return result;
    const int rgb = draw_has(sw, 'r'), opaque = draw_has(sw, 'b'), clip = draw_has(sw, 'c');
    const uint32_t value = (uint32_t)strtoll(w[i++], nullptr, 10);
    uint32_t back_value = colour_ref(COLOUR_BACKGROUND);
    COLORREF back_rgb = draw_background();
    if (opaque) {
        // The word after the background is tested too, because at least a position has to follow.
        if (!w[i] || !w[i + 1])
            return draw_fail(name, 0);
        back_value = (uint32_t)strtoll(w[i++], nullptr, 10);
        // Reads the same word again, since the index has already moved past it.
        back_rgb = draw_colour(w[i - 1], rgb);
    }
    char face[BUF_PATH] = "";
    int size = 0, v;
    // A font is recognised by not being a number, so a face name made only of digits would be read
    // as the x position.
    if (w[i] && !picwin_number(w[i], &v)) {
        int last = script_get_quoted_param(w, i, face, DRAW_FILE_MAX, 0);
        if (last < 0)
            return draw_fail(name, 3);
        i = last + 1;
        // A named font must be followed by its size; a missing or non-numeric one gives error 0.
        if (draw_num(w, i, &size) != 1)
            return draw_fail(name, 0);
        i++;
    }
    int pos[2], box[2] = {0, 0};
    if (!draw_nums(name, w, i, 2, pos))
        return 0;
    i += 2;
    if (clip) {
        if (!draw_nums(name, w, i, 2, box))
            return 0;
        i += 2;
    }
    char text[BUF_LINE];
    script_words_from(w, i, text);
    if (!text[0])
        return draw_fail(name, 0);

    int weight, charset, height;
    if (face[0]) {
        // The o switch makes only a named font bold; the window's own font keeps its own weight,
        // with 0 read as 400.
        weight = draw_has(sw, 'o') ? 700 : 400;
        charset = DEFAULT_CHARSET;
        height = font_create_measure(win, face, size, weight, charset);
    } else {
        buf_copy(face, win->fontName);
        weight = win->fontWeight ? win->fontWeight : 400;
        charset = win->fontCharset;
        height = font_create_measure(win, face, win->fontSize, weight, charset);
    }
    const int flags = (draw_has(sw, 'p') ? 0 : TEXT_FLAG_RAW_CODES) | (draw_has(sw, 'l') ? TEXT_FLAG_LINE_BREAKS : 0);
    const int utf8 = win->encoding == 2;
    long long left = pos[0], top = pos[1], right, bottom;
    // With c the given box limits the text; otherwise the box is the measured size of the text, so
    // nothing is cut off by it.
    if (clip) {
        right = left + box[0];
        bottom = top + box[1];
    } else {
        TextMeasureRecord m{};
        m.text = text;
        m.face = face;
        m.height = height;
        m.weight = weight;
        m.charset = charset;
        m.flags = flags | TEXT_FLAG_WIDTH | TEXT_FLAG_HEIGHT;
        m.utf8_allowed = utf8;
        m.window = win;
        int packed = text_measure_formatted(&m);
        // Width is in the low 16 bits and height in the high 16: 0x00100050 means 80 wide and 16
        // high. The unsigned cast keeps a large height from turning negative in the shift.
        right = left + (packed & 0xFFFF);
        bottom = top + ((unsigned)packed >> 16);
    }
    draw_extend(win, right, bottom);

    Canvas c;
    if (!canvas_open(win, &c))
        return 0;
    TextDrawRecord d{};
    d.dc = c.dc;
    d.text = text;
    d.x = pos[0];
    d.y = pos[1];
    d.clip_left = pos[0];
    d.clip_top = pos[1];
    // Limited before narrowing, since the sum of position and size may exceed 32 bits.
    d.clip_right = (int32_t)(right > PICWIN_COORD_LIMIT ? PICWIN_COORD_LIMIT : right);
    d.clip_bottom = (int32_t)(bottom > PICWIN_COORD_LIMIT ? PICWIN_COORD_LIMIT : bottom);
    // RGB values are set on the DC directly, and the record tells the text code to keep them in
    // place of the indexed colours filled in below. None of this is undone, because canvas_close
    // deletes the DC.
    if (rgb) {
        SetTextColor(c.dc, (COLORREF)(value & 0xFFFFFF));
        SetBkColor(c.dc, back_rgb);
        d.keep_dc_colours = 1;
    }
    d.foreground = (uint32_t)colour_resolve(value);
    d.background = (uint32_t)colour_resolve(back_value);
    SetBkMode(c.dc, opaque ? OPAQUE : TRANSPARENT);
    d.mode = opaque ? 2 : 1;
    d.face = face;
    d.height = height;
    d.weight = weight;
    d.charset = charset;
    d.flags = flags;
    d.utf8_allowed = utf8;
    d.window = win;
    text_draw_formatted(&d);
    if (!draw_has(sw, 'n'))
        draw_show(win, c.dc, left, top, right, bottom);
    canvas_close(&c);
    draw_mark(win, sw);
    return 1;
}

// Takes groups of six: shift dx and dy, then the region x, y, width and height. Groups before a
// faulty one are still carried out.
int cmd_drawscroll(CommandContext *cmd)
{
    const char *name = "drawscroll";
    char **w = cmd->words;
    int i, result;
    const char *sw = draw_switches(w, &i);
    Window *win;
    if (!draw_open(cmd, name, sw, &i, &win, &result))
        return result;
    Canvas c;
    if (!canvas_open(win, &c))
        return 0;
    // The error is only noted here and reported after the canvas is closed.
    int g[6], bad = 0;
    while (w[i]) {
        if (!draw_nums_present(w, i, 6, g)) {
            // A group cut short does nothing; words that are no numbers are an error.
            for (int k = 0; k < 6 && w[i + k]; k++)
                if (!picwin_number(w[i + k], &g[0]))
                    bad = 1;
            break;
        }
        i += 6;
        const int dx = g[0], dy = g[1], x = g[2], y = g[3];
        const long long r = (long long)x + g[4], b = (long long)y + g[5];
        // Saving and restoring the DC drops the clip box again; otherwise the next group would be
        // confined to both regions.
        int saved = SaveDC(c.dc);
        IntersectClipRect(c.dc, x, y, (int)(r > PICWIN_COORD_LIMIT ? PICWIN_COORD_LIMIT : r),
                          (int)(b > PICWIN_COORD_LIMIT ? PICWIN_COORD_LIMIT : b));
        // Source and target overlap in one DC, which BitBlt allows. With dx 5, x 10 and width 100,
        // columns 10 to 110 move to 15 to 115, the clip box cuts them at 110, and columns 10 to 15
        // keep their old pixels.
        BitBlt(c.dc, x + dx, y + dy, g[4], g[5], c.dc, x, y, SRCCOPY);
        RestoreDC(c.dc, saved);
        if (!draw_has(sw, 'n'))
            draw_show(win, c.dc, x, y, r, b);
    }
    canvas_close(&c);
    if (bad)
        return draw_fail(name, 3);
    draw_mark(win, sw);
    return 1;
}

// Word order is the key colour with t, the source region, the target window, its x and y, and an
// optional target size. The copy is stretched when the two sizes differ.
int cmd_drawcopy(CommandContext *cmd)
{
    const char *name = "drawcopy";
    char **w = cmd->words;
    int i, result;
    const char *sw = draw_switches(w, &i);
    Window *src;
    if (!draw_open(cmd, name, sw, &i, &src, &result))
        return result;
    const int keyed = draw_has(sw, 't');
    COLORREF key = 0;
    // The key is read as a plain RGB number, whatever the r switch says.
    if (keyed)
        key = (COLORREF)(strtoll(w[i++], nullptr, 10) & 0xFFFFFF);
    int s[4];
    if (!draw_nums(name, w, i, 4, s))
        return 0;
    i += 4;
    if (!w[i])
        return draw_fail(name, 0);
    Window *dst = draw_find_window(w[i++], cmd);
    if (!dst)
        return draw_fail(name, 7);
    int d[4];
    if (!draw_nums(name, w, i, 2, d))
        return 0;
    i += 2;
    // Without a target size the copy keeps the size of the source.
    d[2] = s[2];
    d[3] = s[3];
    int size[2];
    if (draw_nums_present(w, i, 2, size)) {
        d[2] = size[0];
        d[3] = size[1];
    }
    // The working bitmap is created in the source's size, so that must be positive.
    if (s[2] <= 0 || s[3] <= 0)
        return draw_fail(name, 3);
    // MERGEPAINT ORs the inverted source into the target. It applies only without a key colour,
    // because the keyed path uses its own two operations.
    const DWORD rop = draw_has(sw, 'i') ? MERGEPAINT : SRCCOPY;

    Canvas to;
    if (!canvas_open(dst, &to))
        return 0;
    // Stays closed when both windows are the same.
    Canvas from;
    HDC source = to.dc;  // the same window: its one DC, read through a copy below
    int source_w = to.width, source_h = to.height;
    if (src != dst) {
        if (!canvas_open(src, &from)) {
            canvas_close(&to);
            return 0;
        }
        source = from.dc;
        source_w = from.width;
        source_h = from.height;
    }
    // Only what the source holds is copied (and the copy made of it sized so): the region
    // may name millions of pixels past its edges.
    if (!picwin_clip_copy(source_w, source_h, s, d)) {
        // Nothing of the region lies inside the source, which counts as success; both canvases
        // still have to be closed.
        if (src != dst)
            canvas_close(&from);
        canvas_close(&to);
        draw_mark(src, sw);
        return 1;
    }
    int ok = 1;
    HDC copy = nullptr, mask = nullptr;
    HBITMAP copy_bits = nullptr;
    HGDIOBJ old_copy = nullptr, old_mask = nullptr;
    int sx = s[0], sy = s[1];
    // Overlapping regions of one window, and the key colour's masking, work on a copy.
    if (src == dst || keyed) {
        copy = CreateCompatibleDC(to.dc);
        copy_bits = copy ? CreateCompatibleBitmap(to.dc, s[2], s[3]) : nullptr;
        if (!copy_bits)
            ok = 0;
        else {
            old_copy = SelectObject(copy, copy_bits);
            BitBlt(copy, 0, 0, s[2], s[3], source, s[0], s[1], SRCCOPY);
            // From here the copy is the source, and it holds just the region, so reading starts at
            // 0, 0.
            source = copy;
            sx = sy = 0;
        }
    }
    if (ok) {
        if (draw_has(sw, 'm'))
            gdi_pick_stretch_mode(to.dc, d[2], d[3], s[2], s[3]);
        else
            gdi_pick_stretch_mode(to.dc, 0, 0, 0, 0);
        if (keyed) {
            mask = CreateCompatibleDC(to.dc);
            old_mask = mask ? gfx_mask_colour(copy, mask, s[2], s[3], key) : nullptr;
            if (!old_mask)
                ok = 0;
            else {
                // With these colours the mask is white at key pixels and black elsewhere, so the
                // AND keeps the target under the key and blacks out the rest. The OR then adds the
                // picture, which leaves the target intact only where the key pixels of copy are
                // black.
                COLORREF text = SetTextColor(to.dc, RGB(0, 0, 0)), back = SetBkColor(to.dc, RGB(255, 255, 255));
                StretchBlt(to.dc, d[0], d[1], d[2], d[3], mask, 0, 0, s[2], s[3], SRCAND);
                StretchBlt(to.dc, d[0], d[1], d[2], d[3], copy, 0, 0, s[2], s[3], SRCPAINT);
                SetTextColor(to.dc, text);
                SetBkColor(to.dc, back);
                DeleteObject(SelectObject(mask, old_mask));
            }
        } else {
            StretchBlt(to.dc, d[0], d[1], d[2], d[3], source, sx, sy, s[2], s[3], rop);
        }
    }
    // Also reached after a failure halfway, hence the separate tests. The copy's bitmap is taken
    // out of its DC before being deleted.
    if (mask)
        DeleteDC(mask);
    if (copy) {
        if (old_copy)
            SelectObject(copy, old_copy);
        DeleteDC(copy);
    }
    if (copy_bits)
        DeleteObject(copy_bits);
    // Display and extent belong to the target window, while the h switch marks the source window.
    if (ok) {
        if (!draw_has(sw, 'n'))
            draw_show(dst, to.dc, d[0], d[1], (long long)d[0] + d[2], (long long)d[1] + d[3]);
        draw_extend(dst, (long long)d[0] + d[2], (long long)d[1] + d[3]);
        draw_mark(src, sw);
    }
    if (src != dst)
        canvas_close(&from);
    canvas_close(&to);
    return ok;
}

// ---- Pictures, rotation and saving ----------------------------------------------------------

namespace {

// Passed through picwin_tiles to pic_put_tile. Every tile is read from the same source corner, sx
// and sy.
struct PicTile {
    HDC to, from;
    int sx, sy;
    DWORD rop;
};

void pic_put_tile(void *data, int x, int y, int w, int h)
{
    const PicTile *t = (const PicTile *)data;
    BitBlt(t->to, x, y, w, h, t->from, t->sx, t->sy, t->rop);
}

// Places a picture (stretched, or tiled unscaled) from a source DC into the buffer of
// canvas_w x canvas_h, whose tiles off the buffer are not drawn.
void pic_place(HDC to, int canvas_w, int canvas_h, int dx, int dy, int dw, int dh, HDC from, int sx, int sy, int sw,
               int sh, DWORD rop, int tile)
{
    // Only this branch scales; tiles keep the source size sw by sh and repeat over the target
    // area.
    if (!tile) {
        StretchBlt(to, dx, dy, dw, dh, from, sx, sy, sw, sh, rop);
        return;
    }
    PicTile t{to, from, sx, sy, rop};
    picwin_tiles(dx, dy, dw, dh, sw, sh, canvas_w, canvas_h, pic_put_tile, &t);
}

// The counterpart of PicTile for icons, with w and h as the size of one tile.
struct IconTile {
    HDC dc;
    HICON icon;
    int w, h;
};

// Each icon is drawn whole; the clip box cuts the last ones.
void pic_put_icon(void *data, int x, int y, int, int)
{
    const IconTile *t = (const IconTile *)data;
    DrawIconEx(t->dc, x, y, t->icon, t->w, t->h, 0, nullptr, DI_NORMAL);
}

// Arguments of one image_load call, packed so that picwin_load_making_room can repeat it through
// pic_load. The picture pointer refers to the caller's variable, which receives the bitmap.
struct PicLoad {
    const char *path;
    HBITMAP *picture;
    COLORREF fill;
};

int pic_load(void *data)
{
    const PicLoad *l = (const PicLoad *)data;
    return image_load(l->path, l->picture, l->fill, 0);
}

}  // namespace

// Word order is the key colour with t, x and y, the target size with s, an optional region of four
// numbers, the icon index with o, then the file. Pictures may come from the cache; other files are
// loaded as icons.
int cmd_drawpic(CommandContext *cmd)
{
    const char *name = "drawpic";
    char **w = cmd->words;
    int i;
    const char *sw = draw_switches(w, &i);
    const int cached = draw_has(sw, 'c');
    // With c and no further words the command empties the picture cache.
    if (!w[i]) {
        if (!cached)
            return draw_fail(name, 0);
        picwin_free_cache();
        return 1;
    }
    int result;
    Window *win;
    if (!draw_open(cmd, name, sw, &i, &win, &result))
        return result;
    const int keyed = draw_has(sw, 't');
    COLORREF key = 0;
    if (keyed)
        key = (COLORREF)(strtoll(w[i++], nullptr, 10) & 0xFFFFFF);
    int at[2];
    if (!draw_nums(name, w, i, 2, at))
        return 0;
    i += 2;
    int dest_size[2], region[4], has_size = 0, has_region = 0;
    if (draw_has(sw, 's') && draw_nums_present(w, i, 2, dest_size)) {
        has_size = 1;
        i += 2;
    }
    // No switch announces a region: four numbers in a row are taken as one.
    if (draw_nums_present(w, i, 4, region)) {
        has_region = 1;
        i += 4;
    }
    int icon_index = 0;
    if (draw_has(sw, 'o') && picwin_number(w[i], &icon_index)) {
        icon_index = icon_index < 0 ? 0 : icon_index;
        i++;
    }
    if (!w[i])
        return draw_fail(name, 0);
    char full[BUF_PATH];
    if (draw_file(name, w, i, full) < 0)
        return 0;

    HBITMAP picture = nullptr;
    HICON icon = nullptr;
    // Decides who owns the bitmap: one from the cache must not be deleted here.
    int from_cache = 0, pw = 0, ph = 0;
    uint64_t picture_bytes = 0;
    // Transparent GIF pixels are decoded in the fill colour, so a cached GIF is only good for
    // the fill it was decoded with; other pictures are the same whatever the fill.
    const COLORREF fill = keyed ? key : draw_background();
    const COLORREF cache_fill = picture_kind_of_name(full) == PICTURE_GIF ? fill : 0;
    if (image_is_picture_name(full)) {
        picture = picwin_cache_get(full, cache_fill, !cached);
        from_cache = picture != nullptr;
        if (!picture && file_exists(full, 1)) {
            // Short of memory, the least used pictures make room, one at a time; a broken or
            // too large file leaves the cache alone.
            PicLoad load{full, &picture, fill};
            picwin_load_making_room(pic_load, &load);
        }
        BITMAP info{};
        if (picture && GetObject(picture, sizeof info, &info)) {
            pw = info.bmWidth;
            // The height can be negative, so its absolute value is used.
            ph = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
            // Bytes per row times rows, the weight the picture gets in the cache: 400 bytes by 50
            // rows is 20000.
            picture_bytes = (uint64_t)info.bmWidthBytes * (uint64_t)ph;
        }
    } else {
        const char *g = strchr(sw, 'g');
        int flags = 0;
        if (g) {
            // The digit after g picks the flag: g1 gives 1, g2 or a bare g gives 2, g3 gives 4,
            // and other digits give 0.
            int n = g[1] >= '0' && g[1] <= '9' ? g[1] - '0' : 2;
            flags = n == 2 ? 2 : n == 1 ? 1 : n == 3 ? 4 : 0;
        }
        icon = icon_load(full, icon_index, flags);
        ICONINFO ii{};
        // GetIconInfo creates fresh copies of both bitmaps, which have to be deleted here.
        if (icon && GetIconInfo(icon, &ii)) {
            BITMAP info{};
            if (GetObject(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof info, &info)) {
                pw = info.bmWidth;
                // A monochrome icon has no colour bitmap; its mask stacks two images, so a height
                // of 64 means an icon of 32.
                ph = ii.hbmColor ? info.bmHeight : info.bmHeight / 2;
            }
            if (ii.hbmColor)
                DeleteObject(ii.hbmColor);
            if (ii.hbmMask)
                DeleteObject(ii.hbmMask);
        }
    }
    if (!picture && !icon)
        return script_report_command_error(nullptr, name, full, 16);

    int sx = 0, sy = 0, sw_ = pw, sh_ = ph;
    // The region's corner applies to pictures only. An icon is drawn whole, though the region's
    // width and height still set its target size below.
    if (has_region && picture) {
        sx = region[0];
        sy = region[1];
        sw_ = region[2];
        sh_ = region[3];
    }
    // The target size comes from s, else from the region, else from the picture or icon itself.
    int dw = has_size ? dest_size[0] : has_region ? region[2] : pw;
    int dh = has_size ? dest_size[1] : has_region ? region[3] : ph;
    const int tile = draw_has(sw, 'l');
    const DWORD rop = draw_has(sw, 'i') ? MERGEPAINT : SRCCOPY;
    // A region is cut to what the picture holds, the stretched destination with it, so that
    // the key colour's copy is never sized by pixels the picture does not have; tiles repeat
    // what is left.
    int nothing = 0;
    if (has_region && picture && sw_ > 0 && sh_ > 0) {
        int from[4] = {sx, sy, sw_, sh_}, to[4] = {at[0], at[1], dw, dh};
        nothing = !picwin_clip_copy(pw, ph, from, to);
        sx = from[0];
        sy = from[1];
        sw_ = from[2];
        sh_ = from[3];
        // When tiling, the target area stays as asked and only the repeated piece shrinks.
        if (!tile) {
            at[0] = to[0];
            at[1] = to[1];
            dw = to[2];
            dh = to[3];
        }
    }
    int ok = 1;
    Canvas c;
    // The canvas is not opened when there is nothing to draw; closing it below is then a no-op.
    if (!nothing && !canvas_open(win, &c))
        ok = 0;
    if (ok && nothing) {
        // The region misses the picture: nothing to draw.
    } else if (ok && icon) {
        if (!tile) {
            DrawIconEx(c.dc, at[0], at[1], icon, dw, dh, 0, nullptr, DI_NORMAL);
        } else if (pw > 0 && ph > 0) {
            // Tiles are whole icons, so the area is clipped while they are drawn and the clip is
            // lifted afterwards.
            int saved = SaveDC(c.dc);
            IntersectClipRect(c.dc, at[0], at[1], at[0] + dw, at[1] + dh);
            IconTile t{c.dc, icon, pw, ph};
            picwin_tiles(at[0], at[1], dw, dh, pw, ph, c.width, c.height, pic_put_icon, &t);
            RestoreDC(c.dc, saved);
        }
    } else if (ok) {
        HDC pic = CreateCompatibleDC(c.dc);
        HGDIOBJ old_pic = pic ? SelectObject(pic, picture) : nullptr;
        if (!pic)
            ok = 0;
        if (ok) {
            if (draw_has(sw, 'm'))
                gdi_pick_stretch_mode(c.dc, dw, dh, sw_, sh_);
            else
                gdi_pick_stretch_mode(c.dc, 0, 0, 0, 0);
        }
        if (ok && keyed) {
            HDC copy = CreateCompatibleDC(c.dc), mask = CreateCompatibleDC(c.dc);
            // A region without positive width and height gets no bitmap, so no mask is made and
            // the command fails.
            HBITMAP copy_bits = copy && sw_ > 0 && sh_ > 0 ? CreateCompatibleBitmap(c.dc, sw_, sh_) : nullptr;
            HGDIOBJ old_mask = nullptr, old_copy = nullptr;
            if (copy_bits && mask) {
                old_copy = SelectObject(copy, copy_bits);
                BitBlt(copy, 0, 0, sw_, sh_, pic, sx, sy, SRCCOPY);
                old_mask = gfx_mask_colour(copy, mask, sw_, sh_, key);
            }
            if (old_mask) {
                // The same two passes as in cmd_drawcopy: the mask clears the target where the
                // picture will show, then the picture is ORed in. When tiling, the whole area is
                // masked before the first picture tile is painted.
                COLORREF text = SetTextColor(c.dc, RGB(0, 0, 0)), back = SetBkColor(c.dc, RGB(255, 255, 255));
                pic_place(c.dc, c.width, c.height, at[0], at[1], dw, dh, mask, 0, 0, sw_, sh_, SRCAND, tile);
                pic_place(c.dc, c.width, c.height, at[0], at[1], dw, dh, copy, 0, 0, sw_, sh_, SRCPAINT, tile);
                SetTextColor(c.dc, text);
                SetBkColor(c.dc, back);
                DeleteObject(SelectObject(mask, old_mask));
            } else {
                ok = 0;
            }
            if (old_copy)
                SelectObject(copy, old_copy);
            if (copy_bits)
                DeleteObject(copy_bits);
            if (copy)
                DeleteDC(copy);
            if (mask)
                DeleteDC(mask);
        } else if (ok) {
            pic_place(c.dc, c.width, c.height, at[0], at[1], dw, dh, pic, sx, sy, sw_, sh_, rop, tile);
        }
        if (pic) {
            // The picture may belong to the cache or be deleted below, so it must not stay
            // selected.
            SelectObject(pic, old_pic);
            DeleteDC(pic);
        }
    }
    if (ok && !nothing) {
        if (!draw_has(sw, 'n'))
            draw_show(win, c.dc, at[0], at[1], (long long)at[0] + dw, (long long)at[1] + dh);
        draw_extend(win, (long long)at[0] + dw, (long long)at[1] + dh);
    }
    canvas_close(&c);
    if (icon)
        DestroyIcon(icon);
    // The bitmap is deleted unless it came from the cache or the cache has just accepted it, which
    // happens only with c. If adding fails, ownership stays here.
    if (picture && !from_cache && !(cached && picwin_cache_add(full, cache_fill, picture, picture_bytes)))
        DeleteObject(picture);
    if (ok)
        draw_mark(win, sw);
    return ok;
}

// Cuts the region out of the buffer, turns it as a DIB in memory and draws the result back. Word
// order is the background with b, the angle, then an optional region.
int cmd_drawrot(CommandContext *cmd)
{
    const char *name = "drawrot";
    char **w = cmd->words;
    int i, result;
    const char *sw = draw_switches(w, &i);
    Window *win;
    if (!draw_open(cmd, name, sw, &i, &win, &result))
        return result;
    COLORREF background = draw_background();
    if (draw_has(sw, 'b')) {
        background = (COLORREF)(strtoll(w[i++], nullptr, 10) & 0xFFFFFF);
        // A background with nothing after it acts like a bare window name: repaint, or an error
        // with n.
        if (!w[i]) {
            if (draw_has(sw, 'n'))
                return draw_fail(name, 0);
            picwin_blit(win);
            return 1;
        }
    }
    if (!num_is_number(w[i]))
        return draw_fail(name, 3);
    const double angle = num_value(w[i++]);
    BITMAP info{};
    if (!GetObject(win->pictureBitmap, sizeof info, &info))
        return 0;
    const int bw = info.bmWidth, bh = info.bmHeight;
    int x = 0, y = 0, rw = bw, rh = bh, r[4];
    if (draw_nums_present(w, i, 4, r)) {
        // The corner is pulled into the buffer and the size cut to what remains, but never below
        // 1. In a buffer 100 wide, x 90 with width 50 leaves a width of 10.
        x = r[0] < 0 ? 0 : r[0] > bw ? bw : r[0];
        y = r[1] < 0 ? 0 : r[1] > bh ? bh : r[1];
        rw = r[2] > bw - x ? bw - x : r[2];
        rh = r[3] > bh - y ? bh - y : r[3];
        rw = rw < 1 ? 1 : rw;
        rh = rh < 1 ? 1 : rh;
    }
    // The buffer is read by the picture services while no DC holds it.
    HBITMAP region = image_crop_bitmap(win->pictureBitmap, x, y, rw, rh);
    // Each stage frees the result of the one before and passes null on when it fails, so the
    // single test of rotated covers the whole chain.
    unsigned char *dib = region ? image_bitmap_to_dib(region, BI_RGB, 0) : nullptr;
    if (region)
        DeleteObject(region);
    unsigned char *turned = dib ? picwin_rotate_dib(dib, angle, background) : nullptr;
    free(dib);
    HBITMAP rotated = turned ? image_dib_to_bitmap(turned, 1) : nullptr;
    free(turned);
    if (!rotated)
        return 0;
    BITMAP rinfo{};
    GetObject(rotated, sizeof rinfo, &rinfo);
    const int tw = rinfo.bmWidth, th = rinfo.bmHeight < 0 ? -rinfo.bmHeight : rinfo.bmHeight;
    Canvas c;
    HDC from = nullptr;
    // The second DC is created only if the canvas opened, and from is therefore null whenever ok
    // is 0.
    int ok = canvas_open(win, &c) && (from = CreateCompatibleDC(c.dc)) != nullptr;
    if (ok) {
        HGDIOBJ old = SelectObject(from, rotated);
        // A turned picture can be larger than its region, so the whole buffer is shown unless f
        // confines it.
        long long left = 0, top = 0, right = c.width, bottom = c.height;
        // With f the turned picture is scaled back into the region; otherwise it keeps its own
        // size.
        if (draw_has(sw, 'f')) {
            if (draw_has(sw, 'm'))
                gdi_pick_stretch_mode(c.dc, rw, rh, tw, th);
            else
                gdi_pick_stretch_mode(c.dc, 0, 0, 0, 0);
            StretchBlt(c.dc, x, y, rw, rh, from, 0, 0, tw, th, SRCCOPY);
            left = x;
            top = y;
            right = (long long)x + rw;
            bottom = (long long)y + rh;
        } else {
            int px = x, py = y;
            if (draw_has(sw, 'c')) {
                // Centres the result on the region: with a region 100 wide and a result 140 wide,
                // it starts 20 to the left of x.
                px = x + (rw - tw) / 2;
                py = y + (rh - th) / 2;
            }
            BitBlt(c.dc, px, py, tw, th, from, 0, 0, SRCCOPY);
        }
        if (!draw_has(sw, 'n'))
            draw_show(win, c.dc, left, top, right, bottom);
        // The bitmap must leave this DC before it is deleted below.
        SelectObject(from, old);
        DeleteDC(from);
    }
    canvas_close(&c);
    DeleteObject(rotated);
    if (ok)
        draw_mark(win, sw);
    return ok;
}

// Has its own switch loop because these letters carry numbers. No canvas is opened, as the picture
// services read the bitmap themselves.
int cmd_drawsave(CommandContext *cmd)
{
    const char *name = "drawsave";
    char **w = cmd->words;
    int i = 1, bits = 24, quality = 100;
    // Switch words: -bN bits per pixel, -qN JPEG quality, in one word or several.
    for (; w[i] && w[i][0] == '-'; i++)
        for (const char *p = w[i] + 1; *p; p++) {
            if (*p != 'b' && *p != 'q' && *p != 'B' && *p != 'Q')
                continue;
            // Setting this bit turns B and Q into lower case.
            char which = (char)(*p | 0x20);
            long long n = 0;
            int digits = 0;
            while (p[1] >= '0' && p[1] <= '9') {
                // Digits beyond the limit are consumed but not added, so n stays at 9999 or less
                // and cannot overflow.
                if (n < 1000)
                    n = n * 10 + (p[1] - '0');
                digits = 1;
                p++;
            }
            if (which == 'b')
                bits = digits ? (int)n : 24;
            else
                quality = digits ? (int)n : 100;
        }
    if (!w[i])
        return draw_fail(name, 0);
    Window *win = draw_find_window(w[i++], cmd);
    if (!win)
        return draw_fail(name, 7);
    const int screen = colour_screen_bits > 0 ? colour_screen_bits : 24;
    // A depth that is not in the list or exceeds the screen's becomes the screen's: on a 24-bit
    // screen both 7 and 32 give 24.
    if (bits > screen || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        bits = screen;
    if (quality <= 0 || quality > 100)
        quality = 100;
    char full[BUF_PATH];
    // Without a file word the picture is saved under the window's name with .bmp added.
    if (w[i]) {
        if (draw_file(name, w, i, full) < 0)
            return 0;
    } else {
        char plain[BUF_PATH];
        snprintf(plain, sizeof plain, "%s.bmp", win->name);
        if (!path_full_file(plain, full) || file_is_device(full))
            return draw_fail(name, 3);
    }
    size_t n = strlen(full);
    // The extension alone chooses the format, in either case. The length tests keep the comparison
    // from starting before the string. For JPEG only the quality counts, and for BMP only the
    // depth.
    int jpeg = (n >= 4 && strcasecmp(full + n - 4, ".jpg") == 0) || (n >= 5 && strcasecmp(full + n - 5, ".jpeg") == 0);
    if (jpeg)
        return jpeg_save_bitmap(win->pictureBitmap, full, quality) ? 1 : draw_fail(name, 2);
    unsigned char *dib = image_bitmap_to_dib(win->pictureBitmap, BI_RGB, bits);
    if (!dib)
        return draw_fail(name, 2);
    int written = image_write_bmp(full, dib);
    // The DIB is no longer needed whether or not the write succeeded, so it is freed before the
    // result is tested.
    free(dib);
    if (!written)
        return script_report_command_error(nullptr, name, full, 17);
    return 1;
}
