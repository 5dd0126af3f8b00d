// Printing into a visible pane: what reaches the screen, when, and how much is drawn for it.
// The pane paints itself on WM_PAINT like a window's text pane; the print clock is driven by
// the test, so nothing waits on real time.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/trace.h"
#include "display/colour.h"
#include "display/display_fixture.h"
#include "display/paint.h"
#include "display/paint_window.h"
#include "display/print.h"
#include "display/services.h"
#include "net/services.h"
#include "support/screenshot_win.h"

namespace {

uint64_t fake_now = 1000;
uint64_t fake_clock()
{
    return fake_now;
}

Window *pane_owner = nullptr;

LRESULT CALLBACK text_pane_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_PAINT && pane_owner) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        win_paint_lines(pane_owner, dc, 0, 0, r.right, r.bottom);
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (msg == WM_ERASEBKGND)
        return 1;
    return DefWindowProcA(hwnd, msg, wp, lp);
}

// A channel window whose pane paints its text, with the system's print road on a test clock.
struct PrintPane {
    PaintWindow pw;
    Window *w;
    PrintSeam seam;
    int width, height;
    PrintPane(int width_ = 300, int height_ = 200) : pw(WIN_KIND_CHANNEL, width_, height_), width(width_), height(height_)
    {
        w = pw.w;
        colour_init();
        colours_to_defaults();
        SetWindowLongPtrA(pw.pane, GWLP_WNDPROC, (LONG_PTR)text_pane_proc);
        pane_owner = w;
        print_set_seam(nullptr);
        seam = *print_seam();
        seam.now_ms = fake_clock;
        print_set_seam(&seam);
        fake_now = 1000;
        idle();
        fake_now += 100;
    }
    ~PrintPane()
    {
        print_set_seam(nullptr);
        pane_owner = nullptr;
    }
    void idle()
    {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    }
    void print(const std::string &text) { win_add_line(w->hwnd, text.c_str(), colour_ref(COLOUR_NORMAL)); }
    // Pixels of the palette colour in a row of what is on screen (row 0 is the bottom row).
    int on_screen(int palette, int row)
    {
        HDC dc = GetDC(pw.pane);
        int lh = w->lineHeight;
        int top = height - lh - 1 - row * lh;
        int n = 0;
        for (int y = top; y < top + lh; y++)
            for (int x = 0; x < width; x += 1)
                n += (GetPixel(dc, x, y) & 0xFFFFFF) == colour_palette[palette];
        ReleaseDC(pw.pane, dc);
        return n;
    }
    bool pending() { return GetUpdateRect(pw.pane, nullptr, FALSE) != FALSE; }
};

std::string coloured(int palette, const char *text)
{
    return "\x03" + std::to_string(palette) + text;
}

TEST(PrintPane, LinesPouringInAreShownOnceTheQueueIsIdle)
{
    PrintPane pp;
    pp.print(coloured(2, "first line"));  // painted at once
    EXPECT_GT(pp.on_screen(2, 0), 5);
    EXPECT_FALSE(pp.pending());
    // Within the gap after that paint, lines only invalidate the pane.
    unsigned before = paint_rows_drawn;
    for (int i = 0; i < 5; i++)
        pp.print(coloured(3, "more"));
    pp.print(coloured(4, "the last line"));
    EXPECT_EQ(paint_rows_drawn, before);
    EXPECT_TRUE(pp.pending());
    EXPECT_EQ(pp.on_screen(4, 0), 0);
    pp.idle();
    EXPECT_FALSE(pp.pending());
    EXPECT_GT(pp.on_screen(4, 0), 5);
    EXPECT_GT(pp.on_screen(3, 1), 5);
}

// While a server burst holds paints, lines ask nothing of the window system (the burst can
// tell others' paints from its own); its end marks the pane once, and the next paint shows
// the last line at the bottom with the view following the end.
TEST(PrintPane, ABurstMarksThePaneWhenItEndsAndItsLastLineShows)
{
    PrintPane pp;
    pp.w->id = 4242;  // the hold finds its windows again by id
    pp.print(coloured(2, "before"));
    pp.idle();
    ASSERT_FALSE(pp.pending());
    unsigned before = paint_rows_drawn;
    print_hold_paints++;
    for (int i = 0; i < 40; i++)
        pp.print(coloured(3, "burst line"));
    pp.print(coloured(4, "the last line"));
    EXPECT_FALSE(pp.pending());
    EXPECT_EQ(paint_rows_drawn, before);
    print_hold_paints--;
    print_release_held_paints();
    EXPECT_TRUE(pp.pending());
    pp.idle();
    EXPECT_FALSE(pp.pending());
    EXPECT_GT(pp.on_screen(4, 0), 5);
    EXPECT_GT(pp.on_screen(3, 1), 5);
    EXPECT_EQ(42, pp.w->lineCount);
    EXPECT_EQ(pp.w->lineCount - 1, pp.w->scrollMax);
    EXPECT_EQ(pp.w->scrollMax, pp.w->scrollPos);
    // A window gone before the end of the hold is passed over.
    print_hold_paints++;
    pp.print(coloured(5, "into a window that goes"));
    print_hold_paints--;
    pp.w->id = 4243;
    print_release_held_paints();
    EXPECT_FALSE(pp.pending());
}

TEST(PrintPane, APieceAfterTheGapPaintsTheWholePaneWhenItWaitedForIdle)
{
    PrintPane pp;
    pp.print(coloured(2, "one"));
    pp.print(coloured(3, "two"));  // invalidated only
    EXPECT_TRUE(pp.pending());
    fake_now += PRINT_PAINT_GAP_MS;
    pp.print(coloured(4, "three"));
    EXPECT_FALSE(pp.pending());
    EXPECT_GT(pp.on_screen(4, 0), 5);
    EXPECT_GT(pp.on_screen(3, 1), 5);
    EXPECT_GT(pp.on_screen(2, 2), 5);
}

TEST(PrintPane, AtTheBottomTheOldRowsMoveUpAndOnlyNewRowsAreDrawn)
{
    PrintPane pp;
    for (int i = 0; i < 30; i++)
        pp.print(coloured(i % 2 ? 3 : 2, "filler line"));
    pp.idle();
    ASSERT_FALSE(pp.pending());
    EXPECT_GT(pp.on_screen(3, 0), 5);  // the 30th line is at the bottom

    fake_now += 100;
    unsigned before = paint_rows_drawn;
    pp.print(coloured(4, "new"));
    EXPECT_EQ(paint_rows_drawn - before, 1u);
    EXPECT_FALSE(pp.pending());
    EXPECT_GT(pp.on_screen(4, 0), 5);
    EXPECT_EQ(pp.on_screen(3, 0), 0);
    EXPECT_GT(pp.on_screen(3, 1), 5);  // moved up a row
    EXPECT_GT(pp.on_screen(2, 2), 5);

    // A line wrapped into pieces: the first piece scrolls in at once, the others come within
    // the gap and wait for the idle queue.
    fake_now += 100;
    before = paint_rows_drawn;
    int count = pp.w->lineCount;
    std::string lng = coloured(6, "");
    for (int i = 0; i < 8; i++)
        lng += "word" + std::to_string(i) + " ";
    pp.print(lng);
    unsigned pieces = (unsigned)(pp.w->lineCount - count);
    ASSERT_GE(pieces, 2u);
    EXPECT_EQ(paint_rows_drawn - before, 1u);
    EXPECT_TRUE(pp.pending());
    pp.idle();
    EXPECT_GT(pp.on_screen(6, 0), 5);
    EXPECT_GT(pp.on_screen(6, 1), 5);
    EXPECT_GT(pp.on_screen(4, (int)pieces), 5);
}

TEST(PrintPane, ScrolledBackNothingIsDrawnForNewLines)
{
    PrintPane pp;
    for (int i = 0; i < 30; i++)
        pp.print(coloured(2, "filler line"));
    pp.w->scrollPos = pp.w->scrollMax - 5;
    InvalidateRect(pp.pw.pane, nullptr, FALSE);
    pp.idle();
    unsigned before = paint_rows_drawn;
    for (int i = 0; i < 10; i++) {
        fake_now += 100;
        pp.print(coloured(4, "unseen"));
    }
    pp.idle();
    EXPECT_EQ(paint_rows_drawn, before);
    EXPECT_EQ(pp.on_screen(4, 0), 0);
    EXPECT_EQ(pp.w->scrollMax - pp.w->scrollPos, 15);
}

// Rows a sibling window covers are not drawn, neither by a paint nor by lines printed at the
// bottom; once it goes, the pane shows what a whole repaint of it shows.
TEST(PrintPane, RowsACoveringWindowHidesAreNotDrawnAndTheUncoveredPaneMatchesAWholeRepaint)
{
    PrintPane pp;
    SetWindowLongPtrA(pp.pw.pane, GWL_STYLE, GetWindowLongPtrA(pp.pw.pane, GWL_STYLE) | WS_CLIPSIBLINGS);
    const char *texts[] = {"\x02" "bold" "\x02 and plain", "caf\xc3\xa9 \x1funderlined\x1f", "\x03" "4,8on yellow"};
    for (int i = 0; i < 30; i++)
        pp.print(coloured(2 + i % 5, texts[i % 3]));
    pp.idle();
    HWND cover = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, pp.height / 2, pp.width,
                                 pp.height / 2, pp.pw.frame, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(cover);
    SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    pp.idle();
    InvalidateRect(pp.pw.pane, nullptr, FALSE);
    unsigned before = paint_rows_drawn;
    pp.idle();
    const unsigned covered_rows = paint_rows_drawn - before;
    for (int i = 0; i < 3; i++) {
        fake_now += 100;
        pp.print(coloured(6, texts[i]));
    }
    DestroyWindow(cover);
    pp.idle();
    ASSERT_FALSE(pp.pending());
    const std::vector<COLORREF> uncovered = screen_pixels(pp.pw.pane, false);

    InvalidateRect(pp.pw.pane, nullptr, FALSE);
    before = paint_rows_drawn;
    pp.idle();
    const unsigned all_rows = paint_rows_drawn - before;
    EXPECT_GT(covered_rows, 0u);
    EXPECT_LT(covered_rows, all_rows);
    EXPECT_TRUE(screen_pixels(pp.pw.pane, false) == uncovered);
}

// Windows that are not text windows get their own refresh from the painter; text windows
// have their background picture brought up to date first.
TEST(PrintPane, PainterRefreshesTransferAndPictureWindowsAndBackgrounds)
{
    struct Case {
        int kind, subtype, picture;
        const char *called;
    } cases[] = {
        {WIN_KIND_DCC, 1, 0, "sent.txt"},  // the transfer's file name shows in its field
        {WIN_KIND_DCC, 2, 0, "got.txt"},
        {WIN_KIND_CUSTOM, 0, 1, ""},  // the picture window paints its own buffer
        {WIN_KIND_CHANNEL, 0, 0, nullptr},  // its background picture is rendered
    };
    for (const Case &c : cases) {
        PaintWindow pw(c.kind, 200, 100);
        pw.w->subtype = c.subtype;
        pw.w->isPicture = c.picture;
        DccSend send{};
        DccGet get{};
        send.hwnd = get.hwnd = pw.w->hwnd;
        buf_copy(send.file, "sent.txt");
        buf_copy(get.file, "got.txt");
        HWND file_field = nullptr;
        if (c.kind == WIN_KIND_DCC)
            file_field = CreateWindowA("EDIT", "", WS_CHILD, 0, 0, 10, 10, pw.w->hwnd, (HMENU)103, nullptr, nullptr);
        DccSend *saved_sends = dcc_sends;
        DccGet *saved_gets = dcc_gets;
        dcc_sends = &send;
        dcc_gets = &get;
        trace_calls_clear();
        unsigned before = paint_rows_drawn;
        if (!c.called) {
            HDC screen = GetDC(nullptr);
            pw.w->bgBitmap = CreateCompatibleBitmap(screen, 4, 4);
            ReleaseDC(nullptr, screen);
        }
        win_add_line(pw.w->hwnd, "x", 1);  // text windows only; the others print to status
        win_paint_lines(pw.w, nullptr, 0, 0, 200, 100);
        if (c.called && *c.called) {
            char shown[64] = "";
            GetWindowTextA(file_field, shown, sizeof shown);
            EXPECT_STREQ(c.called, shown);
            DestroyWindow(file_field);
        } else if (c.called) {
            EXPECT_EQ(pw.w->bgField1, 0);
        } else {
            EXPECT_NE(nullptr, pw.w->pictureBitmap);
            EXPECT_EQ(pw.w->bgField1, 200);
        }
        if (c.kind != WIN_KIND_CHANNEL) {
            EXPECT_EQ(paint_rows_drawn, before) << c.called;
        }
        dcc_sends = saved_sends;
        dcc_gets = saved_gets;
    }
}

// The picture is rendered by its method into a bitmap of the pane's size: stretched
// keeping its aspect and centred, or tiled from the top left; halftone when shrinking
// little, colour-on-colour for a tiny source.
TEST(PrintPane, BackgroundPicturesAreRenderedByMethod)
{
    PaintWindow pw(WIN_KIND_CHANNEL, 400, 300);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    pw.w->bgBitmap = CreateCompatibleBitmap(screen, 100, 50);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, pw.w->bgBitmap);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r = {0, 0, 100, 50};
    FillRect(dc, &r, red);
    DeleteObject(red);
    SelectObject(dc, old);
    auto pixel = [&](int x, int y) {
        HGDIOBJ o = SelectObject(dc, pw.w->pictureBitmap);
        COLORREF c = GetPixel(dc, x, y);
        SelectObject(dc, o);
        return c;
    };
    pw.w->bgMode = 3;
    background_paint(pw.w, 1);
    ASSERT_NE(nullptr, pw.w->pictureBitmap);
    EXPECT_EQ(pw.w->bgField1, 400);
    EXPECT_EQ(pw.w->bgField2, 300);
    EXPECT_EQ(pixel(200, 150), RGB(255, 0, 0));
    EXPECT_EQ(pixel(200, 55), RGB(255, 0, 0));
    EXPECT_NE(pixel(200, 45), RGB(255, 0, 0));   // above the 400 x 200 picture at y 50
    EXPECT_NE(pixel(200, 255), RGB(255, 0, 0));  // below it
    // Up to date: nothing is rendered again without force.
    HBITMAP rendered = pw.w->pictureBitmap;
    background_paint(pw.w, 0);
    EXPECT_EQ(rendered, pw.w->pictureBitmap);
    pw.w->bgMode = 0;
    background_paint(pw.w, 1);
    EXPECT_EQ(pixel(200, 150), RGB(255, 0, 0));
    EXPECT_NE(pixel(100, 150), RGB(255, 0, 0));  // the centred picture spans 150..249
    pw.w->bgMode = 4;
    background_paint(pw.w, 1);
    EXPECT_EQ(pixel(399, 299), RGB(255, 0, 0));
    EXPECT_EQ(gdi_pick_stretch_mode(dc, 400, 200, 100, 50), 1);
    EXPECT_EQ(GetStretchBltMode(dc), HALFTONE);
    EXPECT_EQ(gdi_pick_stretch_mode(dc, 400, 300, 2, 2), 0);
    EXPECT_EQ(GetStretchBltMode(dc), COLORONCOLOR);
    DeleteDC(dc);
}

}  // namespace
