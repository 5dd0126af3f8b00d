// Painting under the window system: text drawn into a test window is probed pixel by pixel
// for the colours the runs were drawn in (never compared with reference images).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/process.h"
#include "display/colour.h"
#include "display/display_fixture.h"
#include "display/font.h"
#include "display/language_options.h"
#include "display/marker.h"
#include "display/paint_window.h"
#include "display/paint.h"
#include "display/textdraw.h"
#include "display/textfmt.h"
#include "win/textsel_state.h"
#include "display/print.h"
#include "app/services.h"

namespace {

TEST(Painting, ColourAndReverseRunsInTheirColours)
{
    DefaultColours colours;
    print_set_seam(nullptr);
    PaintWindow pw(WIN_KIND_CHANNEL, 400, 60);
    Window *w = pw.w;
    char text[] = "\x02" "B\x02 \x03" "4RRR\x03 \x16  V  \x16 tail";
    win_add_line(w->hwnd, text, colour_ref(COLOUR_NORMAL));
    ASSERT_EQ(w->lineCount, 1);

    Snapshot shot(w, 400, 60);
    int lh = w->lineHeight;
    int row_top = 60 - lh - 1;
    COLORREF red = colour_palette[4];
    COLORREF background = colour_rgb(colour_ref(COLOUR_BACKGROUND));
    COLORREF normal = colour_rgb(colour_ref(COLOUR_NORMAL));
    ASSERT_NE(red, background);

    // The R run has pixels in palette 4 and nowhere else in the pane.
    int reds = shot.count(red, row_top, row_top + lh);
    EXPECT_GT(reds, 5);
    EXPECT_EQ(shot.count(red, 0, 60), reds);

    // The reverse run: whole columns of the row in the Normal text colour (the blank cells
    // around the V), and the V's own pixels in the Background colour between them.
    int first_col = -1, last_col = -1;
    for (int x = 0; x < 400; x++) {
        bool solid = true;
        for (int y = row_top; y < row_top + lh && solid; y++)
            solid = shot.at(x, y) == normal;
        if (solid) {
            if (first_col < 0)
                first_col = x;
            last_col = x;
        }
    }
    ASSERT_GE(first_col, 0) << "no reverse cell";
    EXPECT_GT(last_col - first_col, w->charWidth);
    int light = 0;
    for (int x = first_col; x <= last_col; x++)
        for (int y = row_top; y < row_top + lh; y++) {
            COLORREF c = shot.at(x, y);
            light += GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) > 200;
        }
    EXPECT_GT(light, 3) << "the V is not drawn in the Background colour";
    // Reverse comes after the red run.
    int red_right = 0;
    for (int x = 0; x < 400; x++)
        for (int y = row_top; y < row_top + lh; y++)
            if (shot.at(x, y) == red)
                red_right = x;
    EXPECT_LT(red_right, first_col);
    // Everything above the row is the Background colour.
    EXPECT_EQ(shot.count(background, 0, row_top), 400 * row_top);
}

// A custom window's tab column: its text pushes what follows to the right, unless the
// window's stops were given or it asked for clipped columns; then it is cut at the stop.
TEST(Painting, TabColumnsAreCutWhenAsked)
{
    const struct {
        int tabs_given, clip_columns;
        bool cut;
    } cases[] = {{0, 0, false}, {0, 1, true}, {1, 0, true}};
    for (const auto &c : cases) {
        DefaultColours colours;
        print_set_seam(nullptr);
        PaintWindow pw(WIN_KIND_CUSTOM, 400, 60);
        Window *w = pw.w;
        w->tabStops[0] = 4;
        w->tabsGiven = c.tabs_given;
        w->request.clipColumns = c.clip_columns;
        char text[] = "\x03" "4RRRRRRRRRRRR\t\x03" "12BB";
        win_add_line(w->hwnd, text, colour_ref(COLOUR_NORMAL));
        Snapshot shot(w, 400, 60);
        const COLORREF red = colour_palette[4], blue = colour_palette[12];
        int red_right = -1, blue_left = -1;
        for (int x = 0; x < 400; x++)
            for (int y = 0; y < 60; y++) {
                if (shot.at(x, y) == red)
                    red_right = x;
                if (shot.at(x, y) == blue && blue_left < 0)
                    blue_left = x;
            }
        const int stop = 2 + 4 * w->fontExtra;
        ASSERT_GT(red_right, 0) << c.clip_columns;
        ASSERT_GT(blue_left, 0) << c.clip_columns;
        if (c.cut) {
            EXPECT_LT(red_right, stop) << c.tabs_given << c.clip_columns;
            EXPECT_GE(blue_left, stop) << c.tabs_given << c.clip_columns;
            EXPECT_LT(blue_left, stop + w->charWidth) << c.tabs_given << c.clip_columns;
        } else {
            EXPECT_GT(red_right, stop + 4 * w->charWidth);
            EXPECT_GT(blue_left, red_right);
        }
    }
}

TEST(Painting, CodesShownRawMeasureWider)
{
    TextMeasureRecord rec = {"ab", "Courier New", 16, 400, 0, TEXT_FLAG_WIDTH, 0, nullptr, nullptr};
    int plain = text_measure_formatted(&rec);
    rec.text = "\x02" "ab";
    rec.flags = TEXT_FLAG_WIDTH | TEXT_FLAG_RAW_CODES;
    int raw = text_measure_formatted(&rec);
    EXPECT_GT(plain, 0);
    EXPECT_GT(raw, plain);
    rec.text = "\x16" "ab";
    rec.flags = TEXT_FLAG_WIDTH;
    EXPECT_EQ(text_measure_formatted(&rec), plain);  // interpreted, a code takes no room
    rec.text = "";
    EXPECT_EQ(text_measure_formatted(&rec), 0);
}

TEST(Painting, WrappedPiecesFitTheirPane)
{
    DefaultColours colours;
    print_set_seam(nullptr);
    PaintWindow pw(WIN_KIND_CHANNEL, 300, 200);
    Window *w = pw.w;
    std::string text;
    for (int i = 0; i < 40; i++)
        text += "word" + std::to_string(i) + " \x02" "b\x02 ";
    win_add_line(w->hwnd, text.c_str(), 1);
    ASSERT_GT(w->lineCount, 3);
    HDC dc = GetDC(pw.pane);
    GdiTextDevice dev;
    ASSERT_TRUE(gdi_device_open(&dev, dc, nullptr, w->font, w->fontName, w->fontSize, w->fontWeight, w->fontCharset));
    for (TextLine *n = w->lines; n; n = n->next) {
        TextMeasurer m{&dev,
                       [](void *c, const char *t, int l, int u) {
                           return text_get_extent(((GdiTextDevice *)c)->dc, t, l, u ? 1 : 0, nullptr, 0);
                       },
                       [](void *c, int b, int u) { return gdi_device_font((GdiTextDevice *)c, b, u); }, w->lineHeight};
        TextMeasureInput in{n->text, (int)strlen(n->text), 0, 0, 9999, w, TEXT_FLAG_WIDTH};
        int width = text_measure_line(in, nullptr, m, nullptr, nullptr);
        EXPECT_LE(width, 300 - 4 + w->charWidth) << n->text;  // bold state may differ at a piece start
    }
    gdi_device_close(&dev);
    ReleaseDC(pw.pane, dc);
}

TEST(Painting, MarkerBarInItsColour)
{
    DefaultColours colours;
    print_set_seam(nullptr);
    PaintWindow pw(WIN_KIND_CHANNEL, 200, 100);
    Window *w = pw.w;
    int saved_colour = marker_colour, saved_size = marker_size;
    w->markerOption = 1;
    marker_colour = 12;
    marker_size = 3;
    w->markerStale = 0;
    w->markerLine = nullptr;
    // Printed "in the background" (the shell's stand-in says so), the marker goes above "b".
    win_add_line(w->hwnd, "a", 1);
    w->markerStale = 1;
    win_add_line(w->hwnd, "b", 1);
    Snapshot shot(w, 200, 100);
    int bar = shot.count(colour_palette[12], 0, 100);
    EXPECT_GE(bar, 3 * 190);
    marker_colour = saved_colour;
    marker_size = saved_size;
}

// With the marker hidden, markerLine points at an ordinary line; painting that line in front
// re-arms it, so the next line that arrives in the background takes the position.
TEST(Painting, HiddenMarkerIsReArmedWhenItsLineIsPainted)
{
    DefaultColours colours;
    print_set_seam(nullptr);
    PaintWindow pw(WIN_KIND_CHANNEL, 200, 100);
    Window *w = pw.w;
    HWND saved_active = win_active;
    w->markerOption = 0;
    w->markerStale = 1;
    w->markerLine = nullptr;
    win_active = nullptr;  // in the background
    win_add_line(w->hwnd, "a", 1);
    ASSERT_TRUE(w->markerLine);
    EXPECT_STREQ(w->markerLine->text, "a");
    win_add_line(w->hwnd, "b", 1);
    EXPECT_STREQ(w->markerLine->text, "a");
    EXPECT_EQ(w->markerStale, 0);

    win_active = w->hwnd;
    SetForegroundWindow(w->hwnd);
    ASSERT_TRUE(win_is_in_foreground(w->hwnd));
    { Snapshot shot(w, 200, 100); }
    EXPECT_EQ(w->markerStale, 1);

    win_active = nullptr;
    win_add_line(w->hwnd, "c", 1);
    ASSERT_TRUE(w->markerLine);
    EXPECT_STREQ(w->markerLine->text, "c");
    win_active = saved_active;
}

}  // namespace

namespace {

TEST(Painting, KeyColourStaysTransparentInCopies)
{
    HDC screen = GetDC(nullptr);
    HDC src = CreateCompatibleDC(screen);
    HDC dst = CreateCompatibleDC(screen);
    HBITMAP sb = CreateCompatibleBitmap(screen, 8, 4);
    HBITMAP db = CreateCompatibleBitmap(screen, 16, 8);
    ReleaseDC(nullptr, screen);
    HGDIOBJ so = SelectObject(src, sb);
    HGDIOBJ dso = SelectObject(dst, db);
    for (int x = 0; x < 8; x++)
        for (int y = 0; y < 4; y++)
            SetPixel(src, x, y, x < 4 ? RGB(255, 0, 255) : RGB(200, 10, 20));
    for (int x = 0; x < 16; x++)
        for (int y = 0; y < 8; y++)
            SetPixel(dst, x, y, RGB(0, 0, 255));

    ASSERT_EQ(gfx_stretch_copy(src, 0, 0, 8, 4, dst, 0, 0, -1, -1, RGB(255, 0, 255)), 1);
    EXPECT_EQ(GetPixel(dst, 1, 1) & 0xFFFFFF, RGB(0, 0, 255));    // key: the target shows through
    EXPECT_EQ(GetPixel(dst, 6, 1) & 0xFFFFFF, RGB(200, 10, 20));  // copied
    EXPECT_EQ(GetPixel(dst, 10, 1) & 0xFFFFFF, RGB(0, 0, 255));   // outside the area
    EXPECT_EQ(GetPixel(src, 1, 1) & 0xFFFFFF, RGB(255, 0, 255));  // the source is left alone

    // Stretched to twice the size.
    ASSERT_EQ(gfx_stretch_copy(src, 0, 0, 8, 4, dst, 0, 0, 16, 8, RGB(255, 0, 255)), 1);
    EXPECT_EQ(GetPixel(dst, 14, 6) & 0xFFFFFF, RGB(200, 10, 20));
    EXPECT_EQ(GetPixel(dst, 2, 6) & 0xFFFFFF, RGB(0, 0, 255));

    SelectObject(src, so);
    SelectObject(dst, dso);
    DeleteObject(sb);
    DeleteObject(db);
    DeleteDC(src);
    DeleteDC(dst);
}

}  // namespace

namespace {

TEST(Fonts, SystemFontsAndMeasuring)
{
    HFONT menu = font_get_system(2);
    ASSERT_NE(menu, nullptr);
    LOGFONTA made = {};
    GetObjectA(menu, sizeof made, &made);
    NONCLIENTMETRICSA m = {};
    m.cbSize = sizeof m;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
    EXPECT_STREQ(made.lfFaceName, m.lfMenuFont.lfFaceName);
    EXPECT_EQ(made.lfHeight, m.lfMenuFont.lfHeight);
    DeleteObject(menu);

    // A character height below the font's pixel size (internal leading taken off).
    int h = font_create_measure(nullptr, "Arial", 20, 400, 0);
    EXPECT_GT(h, 10);
    EXPECT_LE(h, 20);
}

TEST(Fonts, WindowFontMadeAndMeasured)
{
    TestWindows tw;
    Window *w = tw.make(WIN_KIND_CHANNEL);
    w->charWidth = w->lineHeight = w->fontExtra = 0;
    ASSERT_EQ(font_create_for_window(w, "Courier New", 18, 700, 0), 1);
    EXPECT_NE(w->font, nullptr);
    EXPECT_GT(w->lineHeight, 15);
    EXPECT_GT(w->charWidth, 0);
    EXPECT_GT(w->fontExtra, 0);
    HFONT first = w->font;
    ASSERT_EQ(font_create_for_window(w, "Courier New", 12, 400, 0), 1);
    EXPECT_NE(w->font, first);
    DeleteObject(w->font);
    Window unlisted{};
    EXPECT_EQ(font_create_for_window(&unlisted, "Arial", 12, 400, 0), 0);
    EXPECT_EQ(font_face_exists("No Such Face Anywhere", 128), 128);
}

}  // namespace

namespace {

LRESULT CALLBACK paint_mdi_child_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return DefMDIChildProcA(window, message, wparam, lparam);
}

// An MDI child covered by a maximised sibling is not painted; uncovered, or maximised
// itself, it is.
TEST(Painting, AWindowUnderAMaximisedSiblingIsNotPainted)
{
    DefaultColours colours;
    print_set_seam(nullptr);
    PaintWindow pw(WIN_KIND_CHANNEL, 300, 80);
    Window *w = pw.w;
    HINSTANCE inst = GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = paint_mdi_child_proc;
    wc.hInstance = inst;
    wc.lpszClassName = "QuibPaintMdiChild";
    RegisterClassA(&wc);
    HWND frame = CreateWindowExA(0, "QuibPaintTest", "mdi", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 500, 400,
                                 nullptr, nullptr, inst, nullptr);
    CLIENTCREATESTRUCT ccs = {nullptr, 50000};
    HWND client = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 500, 400,
                                  frame, nullptr, inst, &ccs);
    ASSERT_TRUE(frame && client);
    auto child = [&](const char *title) {
        return CreateWindowExA(WS_EX_MDICHILD, "QuibPaintMdiChild", title, WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                               0, 0, 300, 200, client, nullptr, inst, nullptr);
    };
    HWND mine = child("mine"), other = child("other");
    ASSERT_TRUE(mine && other);
    HWND saved_mdi = app_mdi_client_hwnd;
    app_mdi_client_hwnd = client;
    HWND saved_hwnd = w->hwnd;
    w->hwnd = mine;
    win_add_line(w->hwnd, "some text to show", colour_ref(COLOUR_NORMAL));

    const struct {
        const char *what;
        HWND maximised;
        bool painted;
    } cases[] = {{"sibling maximised", other, false}, {"none maximised", nullptr, true}, {"itself maximised", mine, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.maximised) {
            SendMessageA(client, WM_MDIMAXIMIZE, (WPARAM)c.maximised, 0);
        } else {
            SendMessageA(client, WM_MDIRESTORE, (WPARAM)other, 0);
            SendMessageA(client, WM_MDIRESTORE, (WPARAM)mine, 0);
        }
        Snapshot shot(w, 300, 80);
        EXPECT_EQ(c.painted, shot.count(RGB(1, 2, 3), 0, 80) < 300 * 80);
    }
    w->hwnd = saved_hwnd;
    app_mdi_client_hwnd = saved_mdi;
    DestroyWindow(frame);
    UnregisterClassA("QuibPaintMdiChild", inst);
}

TEST(Painting, DraggedSelectionIsDrawnAndRecorded)
{
    DefaultColours colours;
    print_set_seam(nullptr);
    PaintWindow pw(WIN_KIND_CHANNEL, 300, 60);
    Window *w = pw.w;
    // Both rows reach well past the columns probed below.
    win_add_line(w->hwnd, "first line of text", colour_ref(COLOUR_NORMAL));
    win_add_line(w->hwnd, "second line of text", colour_ref(COLOUR_NORMAL));
    int lh = w->lineHeight;
    int bottom_row = 60 - lh - 1;
    // From the middle of the upper row down to the middle of the lower one.
    w->selRect = RECT{40, bottom_row - lh + 2, 40, bottom_row + 2};
    textsel_drag_window = w;
    Snapshot shot(w, 300, 60);
    textsel_drag_window = nullptr;

    EXPECT_EQ(w->selState, 1);
    EXPECT_EQ(w->selRect2.top, 0);     // first selected row
    EXPECT_EQ(w->selRect2.bottom, 1);  // last selected row
    EXPECT_GT(w->selRect2.left, 0);
    EXPECT_LT(w->selRect2.left, 10);
    EXPECT_LT(w->selRect2.right, 10);
    // The selection colours: Normal text behind the selected cells, after the anchor on the
    // upper row and before the current point on the lower one.
    // Selected cells are mostly the Normal colour (their background); unselected text only
    // where its glyphs are.
    COLORREF normal = colour_rgb(colour_ref(COLOUR_NORMAL));
    int area = (lh - 2) * 20;
    int upper_after = shot.count(normal, bottom_row - lh + 1, bottom_row - 1, 45, 65);
    int lower_after = shot.count(normal, bottom_row + 1, bottom_row + lh - 1, 45, 65);
    int lower_before = shot.count(normal, bottom_row + 1, bottom_row + lh - 1, 4, 24);
    EXPECT_GT(upper_after, area / 2);
    EXPECT_LT(lower_after, area / 2);
    EXPECT_GT(lower_before, area / 2);

    // Without a drag the range stays as the last drag left it.
    RECT kept = w->selRect2;
    Snapshot again(w, 300, 60);
    EXPECT_EQ(w->selRect2.left, kept.left);
    EXPECT_EQ(w->selRect2.right, kept.right);
}

TEST(Painting, ASelectedUtf8RunCoversTheGlyphsDrawnWithoutIt)
{
    // Drawn through the linked fonts, a selected run of UTF-8 text is measured the same way:
    // the highlight ends where the text ends, and no part of it is drawn a second time after.
    DefaultColours colours;
    print_set_seam(nullptr);
    const int saved = g_lang_utf;
    g_lang_utf = 1;
    PaintWindow pw(WIN_KIND_CHANNEL, 400, 60);
    Window *w = pw.w;
    const char *text = "ab caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E end";
    win_add_line(w->hwnd, text, colour_ref(COLOUR_NORMAL));
    const int lh = w->lineHeight;
    const int row = 60 - lh - 1;
    HDC dc = GetDC(pw.pane);
    HGDIOBJ old = SelectObject(dc, w->font);
    const int text_right = 2 + text_wide_extent(dc, text, (int)std::strlen(text), "print");
    SelectObject(dc, old);
    ReleaseDC(pw.pane, dc);
    ASSERT_LT(text_right, 380);
    // The whole row, from its left edge to past the text.
    w->selRect = RECT{0, row + 2, 399, row + 2};
    textsel_drag_window = w;
    Snapshot shot(w, 400, 60);
    textsel_drag_window = nullptr;
    g_lang_utf = saved;
    COLORREF normal = colour_rgb(colour_ref(COLOUR_NORMAL));
    // The highlight: columns that are mostly the Normal colour.
    int edge = 0;
    for (int x = 0; x < 400; x++)
        if (shot.count(normal, row, row + lh, x, x + 1) > lh / 2)
            edge = x + 1;
    EXPECT_NEAR(edge, text_right, 1);
    EXPECT_EQ(shot.count(normal, row, row + lh, edge + 1, 400), 0);
}

}  // namespace
