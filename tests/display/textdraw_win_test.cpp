// Drawing one formatted line into a bitmap, probed pixel by pixel: reverse colours by
// context, the tint of a double plain code, tab stops reckoned from the clip and CR LF rows.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <cstring>
#include <string>

#include "core/trace.h"
#include "display/colour.h"
#include "display/services.h"
#include "display/display_fixture.h"
#include "display/font.h"
#include "display/fontlink.h"
#include "display/marker.h"
#include "display/paint_window.h"
#include "display/textdraw.h"
#include "display/textfmt.h"
#include "app/services.h"

namespace {

// 400 x 80 in a colour no palette entry has.
struct Canvas : FilledBitmap {
    Canvas() : FilledBitmap(400, 80, RGB(1, 2, 3)) {}
    int leftmost(COLORREF c) const
    {
        for (int x = 0; x < width; x++)
            for (int y = 0; y < height; y++)
                if (at(x, y) == c)
                    return x;
        return -1;
    }
};

// Palette and items chosen so that every role has a colour of its own.
struct Colours {
    Colours()
    {
        colour_init();
        colours_to_defaults();
        colour_items[COLOUR_BACKGROUND].current = 8;
        colour_items[COLOUR_NORMAL].current = 4;
        colour_items[COLOUR_LISTBOX].current = 9;
        colour_items[COLOUR_LISTBOX_TEXT].current = 12;
    }
    ~Colours()
    {
        for (ColourItem &it : colour_items)
            it.current = it.fallback;
    }
};

TextDrawRecord record(HDC dc, const char *text)
{
    TextDrawRecord r{};
    r.dc = dc;
    r.text = text;
    r.x = 2;
    r.clip_right = 400;
    r.clip_bottom = 80;
    r.foreground = 1;  // black
    r.background = 0;  // white
    r.face = "Courier New";
    r.height = 16;
    r.weight = 400;
    return r;
}

TEST(DrawingFormatted, ReverseTakesItsColoursFromTheContext)
{
    Colours colours;
    COLORREF red = colour_palette[4], blue = colour_palette[12];
    struct Case {
        int context;
        int red, blue;  // whether the reverse background shows in that colour
    } cases[] = {{0, 1, 0}, {1, 0, 1}, {2, 0, 0}};
    for (const Case &c : cases) {
        Canvas cv;
        TextDrawRecord r = record(cv.dc, "ab \x16  MM  \x16 cd");
        r.context = c.context;
        ASSERT_EQ(text_draw_formatted(&r), 1);
        EXPECT_EQ(cv.count(red) > 50, c.red == 1) << c.context;
        EXPECT_EQ(cv.count(blue) > 50, c.blue == 1) << c.context;
    }
}

TEST(DrawingFormatted, TwoPlainCodesToggleTheTint)
{
    Colours colours;
    COLORREF white = colour_palette[0];
    COLORREF tinted = RGB(GetRValue(white) - 20, GetGValue(white) - 20, GetBValue(white) - 20);
    struct Case {
        const char *text;
        int flags;
        bool tint;
    } cases[] = {
        {"\x0f\x0f" "MMMM", TEXT_FLAG_TINT, true},
        {"\x0f" "MMMM", TEXT_FLAG_TINT, false},
        {"\x0f\x0f" "MMMM", 0, false},
        {"\x0f\x0f\x0f" "MMMM", TEXT_FLAG_TINT, true},
        {"\x0f\x0f\x0f\x0f" "MMMM", TEXT_FLAG_TINT, false},  // two pairs: on and off again
    };
    for (const Case &c : cases) {
        Canvas cv;
        TextDrawRecord r = record(cv.dc, c.text);
        r.mode = 2;
        r.flags = c.flags;
        ASSERT_EQ(text_draw_formatted(&r), 1);
        EXPECT_EQ(cv.count(tinted) > 50, c.tint) << c.flags << " " << strlen(c.text);
    }
}

TEST(DrawingFormatted, TabStopsCountFromTheClipEdge)
{
    Colours colours;
    TestWindows tw;
    Window *w = tw.make(WIN_KIND_CUSTOM);
    w->tabStops[0] = 20;
    w->fontExtra = 5;
    w->tabsGiven = 1;
    COLORREF red = colour_palette[4];
    int at[2];
    int lefts[2] = {0, 60};
    for (int k = 0; k < 2; k++) {
        Canvas cv;
        TextDrawRecord r = record(cv.dc, "A\t\x03" "4MM");
        r.window = w;
        r.clip_left = lefts[k];
        r.x = lefts[k];
        ASSERT_EQ(text_draw_formatted(&r), 1);
        at[k] = cv.leftmost(red);
        ASSERT_GE(at[k], 0);
    }
    EXPECT_EQ(at[1] - at[0], 60);
    EXPECT_GE(at[0], 100);  // the stop is 20 x 5 pixels from the edge
    EXPECT_LT(at[0], 110);
}

TEST(DrawingFormatted, CrLfStartsANewRowOnlyWithItsFlag)
{
    Colours colours;
    COLORREF red = colour_palette[4], blue = colour_palette[12];
    HDC screen = GetDC(nullptr);
    HDC probe = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HFONT f = font_make("Courier New", 16, 400, 0, 0);
    HGDIOBJ old = SelectObject(probe, f);
    int lh = 0;
    font_get_metrics(probe, nullptr, &lh, nullptr);
    SelectObject(probe, old);
    DeleteObject(f);
    DeleteDC(probe);
    ASSERT_GT(lh, 8);

    Canvas cv;
    TextDrawRecord r = record(cv.dc, "\x03" "4MM\r\n\x03" "12MM");
    r.flags = TEXT_FLAG_LINE_BREAKS;
    ASSERT_EQ(text_draw_formatted(&r), 1);
    EXPECT_GT(cv.count(red, 0, lh), 5);
    EXPECT_EQ(cv.count(blue, 0, lh), 0);
    EXPECT_GT(cv.count(blue, lh, 2 * lh), 5);
    EXPECT_EQ(cv.count(red, lh, cv.height), 0);

    Canvas one;
    r = record(one.dc, "\x03" "4MM\r\n\x03" "12MM");
    ASSERT_EQ(text_draw_formatted(&r), 1);
    EXPECT_GT(one.count(blue, 0, lh), 5);  // without the flag, one row
}

TEST(MeasuringFormatted, WeightReportedOnBothPaths)
{
    struct Case {
        const char *text;
        int weight, flags, want;
    } cases[] = {
        {"ab", 400, TEXT_FLAG_FAST_PATH, 400},         // fast path
        {"ab", 700, TEXT_FLAG_FAST_PATH, 700},
        {"\x02" "ab", 400, TEXT_FLAG_FAST_PATH, 700},  // codes: the full walk, bold at the end
        {"\x02" "ab", 700, 0, 400},                    // bold of a 700 font is drawn at 400
        {"\x02" "a\x02" "b", 700, 0, 700},
    };
    for (const Case &c : cases) {
        int32_t weight = -1;
        TextMeasureRecord rec = {c.text, "Courier New", 16, c.weight, 0,
                                 TEXT_FLAG_WIDTH | TEXT_FLAG_REPORT_WEIGHT | c.flags, 0, nullptr, &weight};
        EXPECT_GT(text_measure_formatted(&rec), 0) << c.text;
        EXPECT_EQ(weight, c.want) << c.text << " " << c.weight;
    }
}

// The marker bar: mode 1 (over a picture) draws the bar alone; the other modes clear the rest
// of the row around it, or the whole row first when the window asks for a full repaint.
TEST(MarkerDrawing, ModesAndTheRepaintFlag)
{
    Colours colours;
    TestWindows tw;
    Window *w = tw.make(WIN_KIND_CHANNEL);
    int saved_colour = marker_colour, saved_size = marker_size;
    marker_colour = 12;
    marker_size = 4;
    COLORREF bar = colour_palette[12], grey = RGB(1, 2, 3);
    COLORREF background = colour_rgb(colour_ref(COLOUR_BACKGROUND));
    struct Case {
        int mode, repaint;
        bool clears;
    } cases[] = {{1, 0, false}, {0, 0, true}, {2, 0, true}, {0, 1, true}};
    for (const Case &c : cases) {
        Canvas cv;
        RECT row = {2, 10, 302, 30};
        w->markerRepaint = c.repaint;
        marker_draw(w, cv.dc, &row, c.mode);
        EXPECT_EQ(cv.count(bar, 10, 30), 300 * 4) << c.mode;
        EXPECT_EQ(cv.count(background, 10, 30), c.clears ? 300 * 16 : 0) << c.mode;
        EXPECT_EQ(cv.count(grey, 10, 30), c.clears ? 100 * 20 : 400 * 20 - 300 * 4) << c.mode;
        EXPECT_EQ(w->markerRepaint, 0);
    }
    marker_colour = saved_colour;
    marker_size = saved_size;
}

// The system's font-linking service with its glyph questions counted.
int textdraw_glyphs_asked = 0;
int textdraw_count_glyphs(HDC dc, uint16_t unit, uint16_t *index)
{
    textdraw_glyphs_asked++;
    return fontlink_system_provider()->glyph_index(dc, unit, index);
}

// Wide runs go through the glyph fallback when measured and drawn; plain ones do not.
TEST(DrawingFormatted, WideRunsAskTheGlyphFallback)
{
    Colours colours;
    FontLinkProvider counting = *fontlink_system_provider();
    counting.glyph_index = textdraw_count_glyphs;
    fontlink_set_provider(&counting);
    struct Case {
        const char *text;
        bool wide;
    } cases[] = {{"plain", false}, {"caf\xc3\xa9 \xe4\xb8\xad", true}};
    for (const Case &c : cases) {
        Canvas cv;
        TextDrawRecord r = record(cv.dc, c.text);
        r.utf8_allowed = 1;
        // Each pass starts from empty caches, so the wide one must ask again.
        fontlink_set_provider(&counting);
        textdraw_glyphs_asked = 0;
        ASSERT_EQ(text_draw_formatted(&r), 1);
        EXPECT_EQ(textdraw_glyphs_asked != 0, c.wide) << c.text;
        TextMeasureRecord m = {c.text, "Courier New", 16, 400, 0, TEXT_FLAG_WIDTH, 1, nullptr, nullptr};
        fontlink_set_provider(&counting);
        textdraw_glyphs_asked = 0;
        EXPECT_GT(text_measure_formatted(&m), 0);
        EXPECT_EQ(textdraw_glyphs_asked != 0, c.wide) << c.text;
    }
    fontlink_set_provider(nullptr);
}

// A change of colours renders every background picture again, up to date or not.
TEST(ColourRepaint, BackgroundsAreRenderedAgainByForce)
{
    Colours colours;
    TestWindows tw;
    Window *w = tw.make(WIN_KIND_CHANNEL);
    char file[] = "sky.png";
    w->bgFile = file;
    // A picture already rendered at the window's size is rendered again all the same.
    HWND saved_hwnd = w->hwnd, saved_pane = w->paneHwnd;
    HWND shown = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 120, 60, nullptr, nullptr, nullptr, nullptr);
    w->hwnd = shown;
    w->paneHwnd = nullptr;
    HDC screen = GetDC(nullptr);
    w->bgBitmap = CreateCompatibleBitmap(screen, 4, 4);
    ReleaseDC(nullptr, screen);
    background_paint(w, 1);
    HBITMAP before = w->pictureBitmap;
    ASSERT_NE(nullptr, before);
    colour_repaint_all();
    EXPECT_NE(before, w->pictureBitmap);
    EXPECT_NE(nullptr, w->pictureBitmap);
    EXPECT_EQ(w->bgField1, 120);
    w->bgFile = nullptr;
    w->hwnd = saved_hwnd;
    w->paneHwnd = saved_pane;
    DestroyWindow(shown);
}

// A change of colours reaches the rich edit boxes: the text in Editbox text, the background
// in Editbox while the box has the focus, else in Inactive.
TEST(ColourRepaint, RichEditBoxesTakeTheEditColours)
{
    Colours colours;
    colour_items[COLOUR_EDITBOX_TEXT].current = 4;
    colour_items[COLOUR_EDITBOX].current = 8;
    colour_items[COLOUR_INACTIVE].current = 3;
    ASSERT_TRUE(LoadLibraryA("riched20.dll"));
    HWND host = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 80, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    HWND edit = CreateWindowExA(0, RICHEDIT_CLASSA, "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 30, host, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(host && edit);
    TestWindows tw;
    Window *w = tw.make(WIN_KIND_CHANNEL);
    w->editRich = 1;
    w->editHwnd = edit;
    SetWindowTextA(edit, "typed text");
    // EM_SETBKGNDCOLOR answers the colour it replaces.
    auto background = [&]() {
        COLORREF was = (COLORREF)SendMessageA(edit, EM_SETBKGNDCOLOR, 0, RGB(1, 2, 3));
        SendMessageA(edit, EM_SETBKGNDCOLOR, 0, was);
        return was;
    };
    for (bool focused : {false, true}) {
        SCOPED_TRACE(focused ? "focused" : "not focused");
        SetForegroundWindow(host);
        SetFocus(focused ? edit : host);
        colour_repaint_all();
        CHARFORMAT2A cf = {};
        cf.cbSize = sizeof cf;
        SendMessageA(edit, EM_SETSEL, 0, -1);
        SendMessageA(edit, EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
        EXPECT_EQ(colour_palette[4], cf.crTextColor & 0xFFFFFF);
        EXPECT_EQ(colour_palette[focused ? 8 : 3], background() & 0xFFFFFF);
    }
    w->editHwnd = nullptr;
    DestroyWindow(host);
}

// A change of colours gives the treebar's tree its background and text colours.
TEST(ColourRepaint, TheTreebarTakesItsColours)
{
    Colours colours;
    colour_items[COLOUR_TREEBAR].current = 2;
    colour_items[COLOUR_TREEBAR_TEXT].current = 7;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    HWND saved = treebar_hwnd;
    treebar_hwnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 150, 300, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
    HWND tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE, 0, 0, 150, 300, treebar_hwnd,
                                (HMENU)(intptr_t)32951, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(tree);
    TestWindows tw;
    colour_repaint_all();
    EXPECT_EQ(colour_palette[2], (COLORREF)SendMessageA(tree, TVM_GETBKCOLOR, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(colour_palette[7], (COLORREF)SendMessageA(tree, TVM_GETTEXTCOLOR, 0, 0) & 0xFFFFFF);
    DestroyWindow(treebar_hwnd);
    treebar_hwnd = saved;
}

}  // namespace

namespace {

// Runs of printable ASCII are summed from the font's character widths: every sum must be what
// the system measures for the same run, in every font a window may use; other runs are left
// to the system.
TEST(MeasuringRuns, AsciiSumsAreWhatTheSystemMeasures)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    const struct {
        const char *face;
        int size, weight, underline;
    } fonts[] = {
        {"Courier New", 14, 400, 0}, {"Courier New", 14, 700, 0}, {"Arial", 13, 400, 0},   {"Arial", 13, 700, 1},
        {"Times New Roman", 17, 400, 0}, {"MS Shell Dlg", 11, 400, 0}, {"Fixedsys", 12, 400, 0}, {"Tahoma", 9, 700, 0},
        {"no such face", 15, 400, 0},
    };
    unsigned seed = 11;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (const auto &f : fonts) {
        HFONT font = font_make(f.face, f.size, f.weight, DEFAULT_CHARSET, f.underline);
        ASSERT_NE(nullptr, font) << f.face;
        HGDIOBJ old = SelectObject(dc, font);
        for (int i = 0; i < 200; i++) {
            std::string run;
            for (int n = 1 + (int)next(60); n > 0; n--)
                run += (char)(0x20 + next(95));
            RECT r = {0, 0, 0, 0};
            DrawTextA(dc, run.c_str(), (int)run.size(), &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP);
            int sum = text_ascii_extent(dc, run.c_str(), (int)run.size());
            if (sum >= 0) {
                EXPECT_EQ(r.right - r.left, sum) << f.face << " " << f.weight << ": [" << run << "]";
            }
            EXPECT_EQ(r.right - r.left, text_get_extent(dc, run.c_str(), (int)run.size(), TEXT_KIND_ANSI, nullptr, 0))
                << f.face << ": [" << run << "]";
        }
        // Outside printable ASCII the system measures.
        for (const char *other : {"caf\xe9", "a\tb", "\x02" "bold", ""})
            EXPECT_EQ(-1, text_ascii_extent(dc, other, (int)strlen(other))) << f.face;
        SelectObject(dc, old);
        DeleteObject(font);
    }
    // The common fonts are summed, not left to the system.
    HFONT courier = font_make("Courier New", 14, 400, DEFAULT_CHARSET, 0);
    HGDIOBJ old = SelectObject(dc, courier);
    EXPECT_GT(text_ascii_extent(dc, "hello world", 11), 0);
    SelectObject(dc, old);
    DeleteObject(courier);
    DeleteDC(dc);
}

// One session measures many rows (a list's widest row) with the font's advances read once:
// each text must measure as it does alone, whatever the texts before it left selected.
TEST(MeasuringSession, EachTextMeasuresAsItDoesAlone)
{
    const char *texts[] = {
        "plain words WWW iii",
        "\x02" "bold WWW iii" "\x02" " then plain WWW",
        "WWW iii after a bold text",
        "\x1f" "underlined WWW" "\x1f" " and plain",
        "\x02" "\x1f" "both WWW",
        "caf\xe9 au lait",
        "caf\xc3\xa9 in utf-8",
        "\x03" "4,2coloured WWW" "\x0f" " reset",
        "tab\tbetween",
        "W",
        "\x02" "WWWWWWWWWWWWWWWWWWWW",
        "WWWWWWWWWWWWWWWWWWWW",
    };
    const struct {
        const char *face;
        int size, weight;
    } fonts[] = {{"Arial", 13, 400}, {"Times New Roman", 17, 700}, {"Courier New", 14, 400}, {"no such face", 15, 400}};
    for (const auto &f : fonts) {
        // The quick way (a text without codes, or codes taken as they are) as well as the full one.
        const int modes[] = {0, TEXT_FLAG_RAW_CODES, TEXT_FLAG_FAST_PATH, TEXT_FLAG_FAST_PATH | TEXT_FLAG_RAW_CODES};
        for (int mode : modes) {
            const int flags = TEXT_FLAG_WIDTH | mode;
            TextMeasureRecord font = {nullptr, f.face, f.size, f.weight, 0, 0, 0, nullptr, nullptr};
            TextMeasureSession session;
            ASSERT_EQ(1, text_measure_begin(&session, &font)) << f.face;
            // Twice over: the second round starts with whatever the last text left selected.
            for (int round = 0; round < 2; round++)
                for (const char *text : texts) {
                    TextMeasureRecord rec = {text, f.face, f.size, f.weight, 0, flags, 0, nullptr, nullptr};
                    const int alone = text_measure_formatted(&rec);
                    EXPECT_GT(alone, 0) << f.face << " [" << text << "]";
                    EXPECT_EQ(alone, text_measure_on(&session, &rec)) << f.face << " mode " << mode << " [" << text << "]";
                }
            text_measure_end(&session);
        }
    }
}

}  // namespace
