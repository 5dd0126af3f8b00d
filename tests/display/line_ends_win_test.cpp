// The ends of drawn runs: every run of a line shows whole, each glyph where the layout measured
// it. Each line of a table is drawn by the window painter and by the formatted-line drawing, and
// compared pixel by pixel with its runs drawn whole (one call each, nothing cut) in the same
// fonts at the places the system's own measure gives their characters: the last glyph of a run
// must keep the ink it has right of the run's measured end, and no glyph may stand elsewhere.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "display/colour.h"
#include "display/display_fixture.h"
#include "display/font.h"
#include "display/language_options.h"
#include "display/paint.h"
#include "display/paint_window.h"
#include "display/print.h"
#include "display/textdraw.h"

namespace {

// One run of a line: its text (UTF-8 when the line is), style and palette colour (-1: the
// line's own).
struct Run {
    const char *text;
    bool bold = false, underline = false;
    int colour = -1;
};

struct Line {
    const char *what;
    std::vector<Run> runs;
    bool utf8 = false;
    bool open_end = false;  // the last run's codes are not closed
};

const std::vector<Line> &lines()
{
    static const std::vector<Line> table = {
        {"a time ending in a digit", {{"signed on Fri Dec 18 04:22:10"}}},
        {"a nick ending in i", {{"* peer joins from irssi"}}},
        {"a full stop after wide glyphs", {{"mmmmmmmmmm."}}},
        {"a closing quote", {{"topic: 'https://example.org/quib'"}}},
        {"a final t", {{"it is not"}}},
        {"a run of W", {{"wide WWWW"}}},
        {"a blank before a colour code", {{"colour: "}, {"red", false, false, 4}}},
        {"a colour run before plain text", {{"at "}, {"left", false, false, 12}, {"ft."}}},
        {"a bold run", {{"plain "}, {"bold text ends in f", true}, {" then plain."}}},
        {"an underlined run", {{"under "}, {"lined t", false, true}, {"."}}},
        {"a bold line end", {{"end of a "}, {"bold line'", true}}},
        {"a line ending bold", {{"plain, then "}, {"bold to its end", true}}, false, true},
        {"a line ending underlined", {{"plain, then "}, {"underlined to its end", false, true}}, false, true},
        {"UTF-8 text", {{"caf\xC3\xA9 na\xC3\xAFve \xC3\xA9t\xC3\xA9"}}, true},
        {"UTF-8 runs", {{"d\xC3\xA9j\xC3\xA0 "}, {"vu\xC3\xA9", true, false, 4}, {" fin."}}, true},
    };
    return table;
}

// The line's text with the codes that make its runs.
std::string formatted(const Line &line)
{
    std::string s;
    for (const Run &r : line.runs) {
        if (r.bold)
            s += '\x02';
        if (r.underline)
            s += '\x1f';
        if (r.colour >= 0)
            s += "\x03" + std::to_string(r.colour);
        s += r.text;
        if (line.open_end && &r == &line.runs.back())
            break;
        if (r.colour >= 0)
            s += '\x03';
        if (r.underline)
            s += '\x1f';
        if (r.bold)
            s += '\x02';
    }
    return s;
}

struct FontChoice {
    const char *face;
    int size;
};

// The runs drawn whole one after another from x, each in its font and colour, its characters
// at the partial extents the system measures; returns the measured end of each run.
std::vector<int> draw_reference(HDC dc, const Line &line, const FontChoice &f, int x, int y, COLORREF normal)
{
    std::vector<int> ends;
    SetBkMode(dc, TRANSPARENT);
    for (const Run &r : line.runs) {
        HFONT font = font_make(f.face, f.size, r.bold ? 700 : 400, DEFAULT_CHARSET, r.underline);
        HGDIOBJ old = SelectObject(dc, font);
        SetTextColor(dc, r.colour >= 0 ? colour_palette[r.colour] : normal);
        SIZE size = {0, 0};
        if (line.utf8) {
            wchar_t wide[256];
            int n = MultiByteToWideChar(CP_UTF8, 0, r.text, -1, wide, 256) - 1;
            std::vector<int> dx(n);
            GetTextExtentExPointW(dc, wide, n, 0, nullptr, dx.data(), &size);
            for (int i = n - 1; i > 0; i--)
                dx[i] -= dx[i - 1];
            ExtTextOutW(dc, x, y, 0, nullptr, wide, n, dx.data());
        } else {
            int n = (int)strlen(r.text);
            std::vector<int> dx(n);
            GetTextExtentExPointA(dc, r.text, n, 0, nullptr, dx.data(), &size);
            for (int i = n - 1; i > 0; i--)
                dx[i] -= dx[i - 1];
            ExtTextOutA(dc, x, y, 0, nullptr, r.text, n, dx.data());
        }
        TEXTMETRICA tm;
        GetTextMetricsA(dc, &tm);
        x += size.cx - tm.tmOverhang;
        ends.push_back(x);
        SelectObject(dc, old);
        DeleteObject(font);
    }
    return ends;
}

// Compares the row [top, bottom) of the two pictures; the message gives, for each run, the last
// column of ink between its start and a little past its measured end in each.
std::string compare_rows(const FilledBitmap &drawn, const FilledBitmap &whole, int top, int bottom,
                         const std::vector<int> &ends, COLORREF background)
{
    int differing = 0, first = -1;
    for (int x = 0; x < drawn.width; x++)
        for (int y = top; y < bottom; y++)
            if (drawn.at(x, y) != whole.at(x, y)) {
                differing++;
                if (first < 0)
                    first = x;
            }
    if (!differing)
        return "";
    auto last_ink = [&](const FilledBitmap &b, int from, int to) {
        int last = -1;
        for (int x = from; x < to && x < b.width; x++)
            for (int y = top; y < bottom; y++)
                if (b.at(x, y) != background) {
                    last = x;
                    break;
                }
        return last;
    };
    std::string why = std::to_string(differing) + " pixels differ from column " + std::to_string(first) + ";";
    int from = 0;
    for (size_t k = 0; k < ends.size(); k++) {
        why += " run " + std::to_string(k) + " ends at " + std::to_string(ends[k]) + ", its ink at " +
               std::to_string(last_ink(drawn, from, ends[k] + 6)) + " (drawn whole " +
               std::to_string(last_ink(whole, from, ends[k] + 6)) + ");";
        from = ends[k];
    }
    return why;
}

// Fonts whose glyphs the system may place otherwise than it measures them when left to itself,
// at the sizes a window uses.
const FontChoice fonts[] = {{"Arial", 11}, {"Arial", 12}, {"Arial", 13}, {"Arial", 16}, {"Courier New", 12},
                            {"Times New Roman", 15}};

TEST(LineEnds, ThePainterShowsEveryRunWhole)
{
    DefaultColours colours;
    print_set_seam(nullptr);
    const int saved_utf = g_lang_utf;
    const COLORREF background = colour_rgb(colour_ref(COLOUR_BACKGROUND));
    const COLORREF normal = colour_rgb(colour_ref(COLOUR_NORMAL));
    const int width = 600, height = 40;
    for (const FontChoice &f : fonts)
        for (const Line &line : lines()) {
            g_lang_utf = line.utf8 ? 1 : 0;
            PaintWindow pw(WIN_KIND_CHANNEL, width, height, f.size);
            Window *w = pw.w;
            DeleteObject(w->font);
            buf_copy(w->fontName, f.face);
            w->font = font_make(w->fontName, w->fontSize, w->fontWeight, w->fontCharset, 0);
            HDC pane = GetDC(pw.pane);
            HGDIOBJ old = SelectObject(pane, w->font);
            font_get_metrics(pane, &w->charWidth, &w->lineHeight, &w->fontExtra);
            SelectObject(pane, old);
            ReleaseDC(pw.pane, pane);
            win_add_line(w->hwnd, formatted(line).c_str(), colour_ref(COLOUR_NORMAL));
            ASSERT_EQ(w->lineCount, 1) << line.what;

            Snapshot shot(w, width, height);
            const int row = height - w->lineHeight - 1;
            FilledBitmap whole(width, height, background);
            std::vector<int> ends = draw_reference(whole.dc, line, f, 2, row, normal);
            ASSERT_LT(ends.back(), width - 20) << line.what;
            FilledBitmap drawn(width, height, background);
            BitBlt(drawn.dc, 0, 0, width, height, shot.dc, 0, 0, SRCCOPY);
            EXPECT_EQ("", compare_rows(drawn, whole, row, row + w->lineHeight, ends, background))
                << f.face << " " << f.size << ": " << line.what;
        }
    g_lang_utf = saved_utf;
}

TEST(LineEnds, FormattedLinesShowEveryRunWhole)
{
    // Tips, tooltips, bars and lists draw their texts this way, opaque or over what is there.
    DefaultColours colours;
    const COLORREF background = colour_palette[0];
    const COLORREF normal = colour_palette[1];
    const int width = 600, height = 40;
    for (int mode : {2, 0})
        for (const FontChoice &f : fonts)
            for (const Line &line : lines()) {
                FilledBitmap drawn(width, height, background);
                TextDrawRecord r{};
                r.dc = drawn.dc;
                const std::string text = formatted(line);
                r.text = text.c_str();
                r.x = 2;
                r.y = 5;
                r.clip_right = width;
                r.clip_bottom = height;
                r.foreground = 1;
                r.background = 0;
                r.face = f.face;
                r.height = f.size;
                r.weight = 400;
                r.charset = DEFAULT_CHARSET;
                r.mode = mode;
                r.utf8_allowed = line.utf8;
                ASSERT_EQ(1, text_draw_formatted(&r));
                FilledBitmap whole(width, height, background);
                std::vector<int> ends = draw_reference(whole.dc, line, f, 2, 5, normal);
                HFONT font = font_make(f.face, f.size, 400, DEFAULT_CHARSET, 0);
                HGDIOBJ old = SelectObject(drawn.dc, font);
                int lh = 0;
                font_get_metrics(drawn.dc, nullptr, &lh, nullptr);
                SelectObject(drawn.dc, old);
                DeleteObject(font);
                EXPECT_EQ("", compare_rows(drawn, whole, 5, 5 + lh, ends, background))
                    << "mode " << mode << ", " << f.face << " " << f.size << ": " << line.what;
            }
}

// A run is cut at the edge it is given and nowhere else: an italic glyph leans past its advance.
TEST(LineEnds, ARunIsCutOnlyAtItsClip)
{
    const int width = 200, height = 30;
    HFONT italic = CreateFontA(-16, 0, 0, 0, 400, TRUE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Times New Roman");
    ASSERT_NE(nullptr, italic);
    const char *text = "an italic f";
    const int n = (int)strlen(text);
    FilledBitmap drawn(width, height, RGB(255, 255, 255)), whole(width, height, RGB(255, 255, 255));
    int extent = 0;
    for (FilledBitmap *b : {&drawn, &whole}) {
        SelectObject(b->dc, italic);
        SetBkMode(b->dc, TRANSPARENT);
        SetTextColor(b->dc, RGB(0, 0, 0));
    }
    const RECT edge = {0, 0, width, height};
    extent = text_place_run(drawn.dc, 10, 5, &edge, text, n, 0, nullptr);
    SIZE size;
    GetTextExtentPoint32A(whole.dc, text, n, &size);
    EXPECT_EQ(size.cx, extent);
    std::vector<int> dx(n);
    GetTextExtentExPointA(whole.dc, text, n, 0, nullptr, dx.data(), &size);
    for (int i = n - 1; i > 0; i--)
        dx[i] -= dx[i - 1];
    ExtTextOutA(whole.dc, 10, 5, 0, nullptr, text, n, dx.data());
    EXPECT_EQ("", compare_rows(drawn, whole, 0, height, {10 + extent}, RGB(255, 255, 255)));
    // Cut at a clip inside the text, nothing of it shows past the clip.
    FilledBitmap cut(width, height, RGB(255, 255, 255));
    SelectObject(cut.dc, italic);
    SetBkMode(cut.dc, TRANSPARENT);
    const RECT inside = {0, 0, 40, height};
    text_place_run(cut.dc, 10, 5, &inside, text, n, 0, nullptr);
    int past = 0;
    for (int x = 40; x < width; x++)
        for (int y = 0; y < height; y++)
            past += cut.at(x, y) != RGB(255, 255, 255);
    EXPECT_EQ(0, past);
    for (FilledBitmap *b : {&drawn, &whole, &cut})
        SelectObject(b->dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(italic);
}

}  // namespace
