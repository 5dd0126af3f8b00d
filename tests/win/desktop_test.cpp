/*
 * Feeds plain numbers, rectangles and strings to the desktop, dialog and paste calculations, so no
 * window or clipboard is needed. Most tests walk a table of cases and compare one result per row,
 * many streaming the input so that a failure names its row. The dialog placement test instead
 * carries one parameter struct through a chain of steps, where a step inherits what earlier ones
 * set, so its order matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/text.h"
#include "win/desktop.h"
#include "win/dlghelpers.h"

TEST(Desktop, DottedIpv4)
{
    // Order 0 writes the high byte first and order 1 the low byte: 16909060 is 0x01020304. Larger
    // values wrap to 32 bits, so 3 * 2^32 + 5 leaves 5.
    struct Case { double n; int order; const char *text; } cases[] = {
        {16909060, 0, "1.2.3.4"},
        {16909060, 1, "4.3.2.1"},
        {4294967296.0 + 16909060, 0, "1.2.3.4"},
        {4294967295.0, 0, "255.255.255.255"},
        {0, 0, "0.0.0.0"},
        {3.0 * 4294967296.0 + 5, 0, "0.0.0.5"},
        // Negative numbers keep their 32-bit two's-complement bytes; fractions are cut.
        {-1, 0, "255.255.255.255"},
        {-16909061, 0, "254.253.252.251"},
        {16909060.9, 0, "1.2.3.4"},
        {-2147483648.0, 1, "0.0.0.128"},
    };
    for (const Case &c : cases) {
        char out[BUF_NAME];
        net_format_ipv4(c.n, out, c.order);
        EXPECT_STREQ(out, c.text) << c.n;
    }
}

TEST(Desktop, SmallDecisions)
{
    // List rows: top index 5, 100 pixels of 10-pixel rows.
    EXPECT_FALSE(listbox_row_visible(5, 4, 100, 10));
    EXPECT_TRUE(listbox_row_visible(5, 5, 100, 10));
    // 100 / 10 gives ten rows, and top index plus ten still counts as visible: 15 passes, 16 is
    // out.
    EXPECT_TRUE(listbox_row_visible(5, 15, 100, 10));
    EXPECT_FALSE(listbox_row_visible(5, 16, 100, 10));

    EXPECT_EQ(icon_size_for_flags(8, 32), 48);
    EXPECT_EQ(icon_size_for_flags(4, 40), 40);
    EXPECT_EQ(icon_size_for_flags(1, 40), 16);
    // Flag 3 contains bit 1 yet gives 32, not 16, so the combination decides. The second argument
    // comes back for flag 4 alone.
    EXPECT_EQ(icon_size_for_flags(3, 40), 32);
    EXPECT_EQ(icon_size_for_flags(0, 40), 32);

    RECT m = {0, 0, 1000, 800};
    // The side where the work area falls short of the monitor names the edge: 0 left, 1 top, 2
    // right, 3 bottom, -1 when both match.
    struct Edge { RECT work; int edge; } edges[] = {
        {{0, 30, 1000, 800}, 1}, {{40, 0, 1000, 800}, 0}, {{0, 0, 1000, 770}, 3}, {{0, 0, 960, 800}, 2},
        {{0, 0, 1000, 800}, -1},
    };
    for (const Edge &e : edges)
        EXPECT_EQ(taskbar_edge_from_rects(m, e.work), e.edge);
}

TEST(Desktop, FullScreenWindows)
{
    RECT m = {0, 0, 1000, 800};
    // One missing pixel column is enough to give 0, even for a topmost foreground window.
    RECT whole = {0, 0, 1000, 800}, part = {0, 0, 999, 800};
    struct Case {
        RECT r;
        int topmost, foreground, taskbar, maximised, caption, answer;
    } cases[] = {
        {whole, 1, 0, 1, 0, 0, 2},
        {whole, 0, 1, 1, 0, 1, 1},
        {whole, 0, 0, 1, 0, 0, 0},  // neither topmost nor in front
        {part, 1, 1, 1, 0, 0, 0},
        {whole, 0, 1, 0, 1, 1, 0},  // no taskbar: a maximised captioned window is not full-screen
        {whole, 0, 1, 0, 1, 0, 1},
        {whole, 1, 0, 0, 1, 1, 2},
    };
    // Topmost gives 2 and is decided before the maximised-with-caption exception, as the last row
    // shows.
    for (const Case &c : cases)
        EXPECT_EQ(fullscreen_window_answer(c.r, m, c.topmost, c.foreground, c.taskbar, c.maximised, c.caption),
                  c.answer);
}

TEST(Desktop, DialogPlacement)
{
    DialogPlacement p{};
    p.anchor = {100, 100, 700, 500};
    p.work = {0, 0, 1024, 768};
    p.width = 200;
    p.height = 100;
    p.frame_border_x = 4;
    p.frame_border_y = 4;
    p.caption_height = 20;
    // Zero is a real side, the bottom one used below, so no toolbar needs -1.
    p.toolbar_side = -1;

    p.mode = 1;
    POINT at = dlg_place_compute(p);
    // Centred on the anchor: (100 + 700) / 2 - 200 / 2 = 300 and (100 + 500) / 2 - 100 / 2 = 250.
    EXPECT_EQ(at.x, 300);
    EXPECT_EQ(at.y, 250);
    p.parent_is_options = 1;
    // An options parent lifts the dialog by 10 pixels.
    EXPECT_EQ(dlg_place_compute(p).y, 240);
    p.parent_is_options = 0;

    // Larger than the work area: left and top 2 pixels inside.
    p.width = 2000;
    p.height = 1000;
    at = dlg_place_compute(p);
    // When both sides cannot fit, the left and top limits win over the right and bottom ones.
    EXPECT_EQ(at.x, 2);
    EXPECT_EQ(at.y, 2);
    p.width = 200;
    p.height = 100;

    // The default: the anchor's client corner, below the menu when it shows.
    p.mode = 2;
    p.menu_height = 18;
    at = dlg_place_compute(p);
    EXPECT_EQ(at.x, 104);
    EXPECT_EQ(at.y, 100 + 4 + 20 + 18);
    // Pulled back inside at the right and bottom.
    p.anchor = {900, 700, 1024, 768};
    at = dlg_place_compute(p);
    // The corner would be 904, 742; the 2-pixel margin pulls it back to 822, 666.
    EXPECT_EQ(at.x, 1024 - 2 - 200);
    EXPECT_EQ(at.y, 768 - 2 - 100);
    p.menu_height = 0;

    // Against a bottom toolbar at the mouse.
    p.mode = 3;
    p.anchor = {100, 100, 700, 500};
    p.toolbar_side = 0;
    p.toolbar = {100, 470, 700, 500};
    p.mouse = {400, 480};
    at = dlg_place_compute(p);
    // Centred on the mouse, 400 - 100, with the dialog's bottom edge on 500, where toolbar and
    // anchor both end.
    EXPECT_EQ(at.x, 300);
    EXPECT_EQ(at.y, 400);
    p.mouse = {50, 480};  // not left of the default corner
    EXPECT_EQ(dlg_place_compute(p).x, 104);

    // At the mouse against the taskbar.
    p.mode = 7;
    p.mouse_work = {0, 0, 1024, 738};
    p.mouse = {500, 700};
    // Without a taskbar edge the dialog is centred in the mouse's work area: (1024 - 200) / 2 =
    // 412 and (738 - 100) / 2 = 319.
    struct Edge { int edge; int x, y; } edges[] = {
        {0, 2, 738 - 100}, {1, 400, 2}, {2, 1024 - 200, 738 - 100}, {3, 400, 738 - 100}, {-1, 412, 319},
    };
    for (const Edge &e : edges) {
        p.taskbar_edge = e.edge;
        at = dlg_place_compute(p);
        // The table holds flush positions for the right and bottom; the margin is taken off here,
        // giving 822 and 636.
        EXPECT_EQ(at.x, e.edge == 2 ? 1024 - 2 - 200 : e.x) << e.edge;
        EXPECT_EQ(at.y, e.y == 738 - 100 ? 738 - 2 - 100 : e.y) << e.edge;
    }
}

TEST(PasteConfirmation, LineCount)
{
    // Empty lines count when text follows them, at the start as well as in the middle.
    struct Case { const char *text; int lines; } cases[] = {
        {"a\nb\n", 2},
        {"a\n\nb", 3},
        {"a\r\nb\r\n\r\n", 2},  // empty lines at the end do not count
        {"a\n\rb", 2},          // a line feed followed by a carriage return is one break
        {"\n\nz", 3},
        {"", 0},
        {"\r\n\r\n", 0},
        {"one", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(paste_count_lines(c.text), c.lines) << c.text;
}

TEST(PasteConfirmation, Preview)
{
    char out[BUF_PATH + 16];
    // Blank lines in front go, even one of spaces, and so do breaks at the end; the inner break
    // keeps its bytes.
    paste_preview("\r\n  \nfirst\r\nsecond\r\n\r\n", out);
    EXPECT_STREQ(out, "first\r\nsecond");

    std::string nine;
    for (int i = 1; i <= 9; i++)
        nine += "line" + std::to_string(i) + "\n";
    paste_preview(nine.c_str(), out);
    // The ninth line and the break before it give way to the dots.
    EXPECT_EQ(std::string(out), "line1\nline2\nline3\nline4\nline5\nline6\nline7\nline8 ...");

    std::string wide(3000, 'w');
    paste_preview(wide.c_str(), out);
    // A single long line never reaches the line limit, so the length limit cuts it after 1003
    // characters.
    EXPECT_EQ(std::string(out), std::string(1003, 'w') + " ...");
}

TEST(DesktopState, NamesOfTheMainWindowShowStates)
{
    // Bit 1 tells minimized from tray, and bit 2 outranks bit 4: 7 reads like 3, and 6 like 2.
    const struct { int state; const char *name; } cases[] = {
        {0, "hidden"}, {2, "tray"}, {1, "normal"}, {3, "minimized"}, {5, "maximized"}, {7, "minimized"}, {6, "tray"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(desktop_state_name(c.state), c.name) << c.state;
}
