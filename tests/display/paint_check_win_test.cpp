// Bold, colour and reverse runs drawn into a window in colours chosen to stand apart from
// one another, probed pixel by pixel: each run shows exactly the colour it was drawn in.
#include <gtest/gtest.h>

#include <windows.h>

#include "display/colour.h"
#include "display/display_fixture.h"
#include "display/font.h"
#include "display/paint.h"
#include "display/print.h"

namespace {

LRESULT CALLBACK plain_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return DefWindowProcA(hwnd, msg, wp, lp);
}

struct ProbeWindow {
    TestWindows tw;
    Window *w = nullptr;
    HWND frame = nullptr, pane = nullptr;
    ProbeWindow(int width, int height)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = plain_proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "QuibPaintCheck";
        RegisterClassA(&wc);
        frame = CreateWindowExA(0, "QuibPaintCheck", "check", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                                nullptr, wc.hInstance, nullptr);
        pane = CreateWindowExA(0, "QuibPaintCheck", "", WS_CHILD | WS_VISIBLE, 0, 0, width, height, frame, nullptr,
                               wc.hInstance, nullptr);
        w = tw.make(WIN_KIND_CHANNEL, 0, width, height);
        w->markerOption = 0;
        w->hwnd = frame;
        w->paneHwnd = pane;
        buf_copy(w->fontName, "Courier New");
        w->fontSize = 20;
        w->fontWeight = 400;
        w->font = font_make(w->fontName, w->fontSize, w->fontWeight, 0, 0);
        HDC dc = GetDC(pane);
        HGDIOBJ old = SelectObject(dc, w->font);
        font_get_metrics(dc, &w->charWidth, &w->lineHeight, &w->fontExtra);
        SelectObject(dc, old);
        ReleaseDC(pane, dc);
    }
    ~ProbeWindow()
    {
        if (w->font)
            DeleteObject(w->font);
        DestroyWindow(frame);
    }
};

struct Pixels {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    int width, height;
    Pixels(Window *w, int width_, int height_) : width(width_), height(height_)
    {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, width, height);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        win_paint_lines(w, dc, 0, 0, width, height);
    }
    ~Pixels()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y) & 0xFFFFFF; }
};

// Item colours that differ from each other and from palette 4.
struct DistinctColours {
    int saved_background = colour_items[COLOUR_BACKGROUND].current;
    int saved_normal = colour_items[COLOUR_NORMAL].current;
    DistinctColours()
    {
        colour_init();
        for (int i = 0; i < COLOUR_PALETTE_SIZE; i++)
            colour_palette[i] = colour_default_palette[i];
        colour_items[COLOUR_BACKGROUND].current = 8;  // yellow
        colour_items[COLOUR_NORMAL].current = 2;      // navy
    }
    ~DistinctColours()
    {
        colour_items[COLOUR_BACKGROUND].current = saved_background;
        colour_items[COLOUR_NORMAL].current = saved_normal;
    }
};

}  // namespace

TEST(PaintingCheck, EachRunInExactlyItsColour)
{
    DistinctColours colours;
    print_set_seam(nullptr);
    const int width = 300, height = 40;
    ProbeWindow pw(width, height);
    char text[] = "\x02" "B\x02 \x03" "4R\x03 \x16V\x16";
    win_add_line(pw.w->hwnd, text, colour_ref(COLOUR_NORMAL));
    ASSERT_EQ(pw.w->lineCount, 1);
    Pixels p(pw.w, width, height);

    const COLORREF red = colour_palette[4];
    const COLORREF background = colour_rgb(colour_ref(COLOUR_BACKGROUND));
    const COLORREF normal = colour_rgb(colour_ref(COLOUR_NORMAL));
    ASSERT_EQ(background, colour_palette[8]);
    ASSERT_EQ(normal, colour_palette[2]);
    ASSERT_NE(red, background);
    ASSERT_NE(red, normal);

    // Columns holding each colour, left to right.
    int red_left = width, red_right = -1, normal_right = -1, reds = 0;
    for (int x = 0; x < width; x++)
        for (int y = 0; y < height; y++) {
            COLORREF c = p.at(x, y);
            if (c == red) {
                reds++;
                red_left = x < red_left ? x : red_left;
                red_right = x;
            }
            if (c == normal)
                normal_right = x;
        }
    ASSERT_GT(reds, 5) << "no pixel in palette 4";
    ASSERT_GT(normal_right, red_right) << "nothing in the Normal colour after the R";

    // B is drawn in the Normal colour, left of the R.
    int normal_before = 0;
    for (int x = 0; x < red_left; x++)
        for (int y = 0; y < height; y++)
            normal_before += p.at(x, y) == normal;
    EXPECT_GT(normal_before, 5) << "the B is not in the Normal colour";

    // The reverse run: its cell is filled with the Normal colour, and the V inside it is in
    // the Background colour.
    int cell_left = -1;
    for (int x = red_right + 1; x < width && cell_left < 0; x++) {
        int column = 0;
        for (int y = 0; y < height; y++)
            column += p.at(x, y) == normal;
        if (column >= pw.w->lineHeight - 2)
            cell_left = x;
    }
    ASSERT_GE(cell_left, 0) << "no reverse cell";
    int filled = 0, glyph = 0;
    for (int x = cell_left; x <= normal_right; x++)
        for (int y = 0; y < height; y++) {
            COLORREF c = p.at(x, y);
            filled += c == normal;
            glyph += c == background;
        }
    EXPECT_GT(filled, pw.w->lineHeight * pw.w->charWidth / 2);
    EXPECT_GT(glyph, 3) << "the V is not drawn in the Background colour";
    // No red anywhere near the reverse run.
    EXPECT_LT(red_right, cell_left);
}
