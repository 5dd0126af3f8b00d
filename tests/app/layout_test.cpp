/*
 * Checks how the frame's client area is divided among toolbar, switchbar, treebar and MDI area,
 * using plain numbers and no windows. Two table-driven tests fill a FrameLayoutInput, run
 * frame_layout_compute and compare the rectangles it returns. The last test covers the step before
 * that, where the global options and the compact flag become such an input, so it has to put those
 * globals back.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "core/options.h"
#include "core/settings.h"
#include "app/layout.h"

// Stays in the global namespace, where RECT lives: gtest's templates find it by argument-dependent
// lookup, which would not look inside the unnamed namespace below.
static bool operator==(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

static std::ostream &operator<<(std::ostream &os, const RECT &r)
{
    return os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

namespace {

// As an expected bar rectangle this means "not placed", so a case cannot use it for a bar that is
// placed with an empty rectangle.
const RECT NONE = {0, 0, 0, 0};

struct LayoutCase {
    const char *name;
    RECT client;
    int compact;
    LayoutBar tool, sw, tree;
    RECT want_tool, want_sw, want_tree, want_mdi;
};

// The leading 1 says the bar's window exists; cases about a missing window spell out the braces
// with 0 instead.
LayoutBar bar(int position, int size, int shown = 1) { return {1, shown, position, size}; }

// Edges are left, top, right, bottom. With the toolbar on a side, a switchbar across comes after
// the treebar: 27 + 168 = 195 is where it starts. In the first small case the bottom bar would
// start at 40 - 29 = 11, 16 above the toolbar's end at 27, so it shifts to 27..56 and the MDI area
// has no height. In the last, the treebar wants 30 but is cut at 11, while the MDI area still
// starts at 30.
const LayoutCase layout_cases[] = {
    {"all at the top, treebar left", {0, 0, 800, 600}, 0,
     bar(BAR_TOP, 27), bar(BAR_TOP, 29), bar(BAR_LEFT, 168),
     {0, 0, 800, 27}, {0, 27, 800, 56}, {0, 56, 168, 600}, {168, 56, 800, 600}},
    {"toolbar left: the switchbar at the top spans only what is right of it", {0, 0, 800, 600}, 0,
     bar(BAR_LEFT, 27), bar(BAR_TOP, 29), bar(BAR_LEFT, 168, 0),
     {0, 0, 27, 600}, {27, 0, 800, 29}, NONE, {27, 29, 800, 600}},
    {"toolbar left, treebar left, switchbar top", {0, 0, 800, 600}, 0,
     bar(BAR_LEFT, 27), bar(BAR_TOP, 29), bar(BAR_LEFT, 168),
     {0, 0, 27, 600}, {195, 0, 800, 29}, {27, 0, 195, 600}, {195, 29, 800, 600}},
    {"switchbar bottom: the treebar ends above it", {0, 0, 800, 600}, 0,
     bar(BAR_TOP, 27), bar(BAR_BOTTOM, 29), bar(BAR_LEFT, 168),
     {0, 0, 800, 27}, {0, 571, 800, 600}, {0, 27, 168, 571}, {168, 27, 800, 571}},
    {"toolbar right: the switchbar at the bottom waits for both side bars", {0, 0, 800, 600}, 0,
     bar(BAR_RIGHT, 40), bar(BAR_BOTTOM, 29), bar(BAR_RIGHT, 100),
     {760, 0, 800, 600}, {0, 571, 660, 600}, {660, 0, 760, 600}, {0, 0, 660, 571}},
    {"switchbar and treebar on the sides", {0, 0, 800, 600}, 0,
     bar(BAR_BOTTOM, 27), bar(BAR_RIGHT, 115), bar(BAR_LEFT, 168),
     {0, 573, 800, 600}, {685, 0, 800, 573}, {0, 0, 168, 573}, {168, 0, 685, 573}},
    {"treebar at the bottom under a switchbar at the bottom", {0, 0, 800, 600}, 0,
     bar(BAR_TOP, 27, 0), bar(BAR_BOTTOM, 29), bar(BAR_BOTTOM, 100),
     NONE, {0, 571, 800, 600}, {0, 471, 800, 571}, {0, 0, 800, 471}},
    {"compact: the treebar fills everything", {0, 0, 260, 340}, 1,
     bar(BAR_TOP, 27, 0), bar(BAR_TOP, 29, 0), bar(BAR_LEFT, 168, 0),
     NONE, NONE, {0, 0, 260, 340}, {0, 340, 260, 340}},
    {"compact under a toolbar", {0, 0, 260, 340}, 1,
     bar(BAR_TOP, 27), bar(BAR_TOP, 29, 0), bar(BAR_RIGHT, 168),
     {0, 0, 260, 27}, NONE, {0, 27, 260, 340}, {0, 340, 260, 340}},
    {"a bar whose window is missing counts as hidden", {0, 0, 800, 600}, 0,
     {0, 1, BAR_TOP, 27}, bar(BAR_TOP, 29), {0, 1, BAR_LEFT, 168},
     NONE, {0, 0, 800, 29}, NONE, {0, 29, 800, 600}},
    {"too small: the bottom bar moves down by the overlap", {0, 0, 100, 40}, 0,
     bar(BAR_TOP, 27), bar(BAR_BOTTOM, 29), bar(BAR_LEFT, 50, 0),
     {0, 0, 100, 27}, {0, 27, 100, 56}, NONE, {0, 27, 100, 27}},
    {"too small: a treebar across is clipped", {0, 0, 100, 40}, 0,
     bar(BAR_TOP, 27, 0), bar(BAR_BOTTOM, 29), bar(BAR_TOP, 30),
     NONE, {0, 11, 100, 40}, {0, 0, 100, 11}, {0, 30, 100, 30}},
};

TEST(FrameLayout, BarsTakeTheirStripsInOrder)
{
    for (const LayoutCase &c : layout_cases) {
        SCOPED_TRACE(c.name);
        FrameLayoutInput in{c.client, c.compact, 0, c.tool, c.sw, c.tree};
        FrameLayoutResult out;
        frame_layout_compute(in, out);
        // The expected side is a bool, so a placed flag has to be exactly 0 or 1, not just
        // nonzero.
        EXPECT_EQ(!(c.want_tool == NONE), out.toolbar_placed);
        EXPECT_EQ(!(c.want_sw == NONE), out.switchbar_placed);
        EXPECT_EQ(!(c.want_tree == NONE), out.treebar_placed);
        if (out.toolbar_placed) {
            EXPECT_EQ(c.want_tool, out.toolbar);
        }
        if (out.switchbar_placed) {
            EXPECT_EQ(c.want_sw, out.switchbar);
        }
        if (out.treebar_placed) {
            EXPECT_EQ(c.want_tree, out.treebar);
        }
        EXPECT_EQ(c.want_mdi, out.mdi);
    }
}

// The wanted rectangles are relative to the treebar, not the client area: a bottom bar 100 high
// sits at 300..400, yet its control ends at 100. In compact mode the bar fills all 400, and the 3
// pixels left free below a top bar's control disappear.
TEST(FrameLayout, TreeControlMarginsBySideAndSlimness)
{
    struct Case {
        int position, slim, compact;
        RECT want;
    } margins[] = {
        {BAR_BOTTOM, 0, 0, {0, 9, 200, 100}},  {BAR_BOTTOM, 1, 0, {0, 3, 200, 100}},
        {BAR_TOP, 0, 0, {0, 9, 200, 97}},      {BAR_TOP, 1, 0, {0, 0, 200, 97}},
        {BAR_TOP, 0, 1, {0, 9, 200, 400}},     {BAR_LEFT, 0, 0, {0, 9, 196, 400}},
        {BAR_RIGHT, 1, 0, {4, 0, 200, 400}},
    };
    for (const Case &c : margins) {
        SCOPED_TRACE(c.position * 10 + c.slim + c.compact * 100);
        // Size is a width for side bars and a height for bars across.
        const int size = (c.position == BAR_LEFT || c.position == BAR_RIGHT) ? 200 : 100;
        FrameLayoutInput in{{0, 0, 200, 400}, c.compact, c.slim, bar(BAR_TOP, 0, 0), bar(BAR_TOP, 0, 0),
                            bar(c.position, size)};
        FrameLayoutResult out;
        frame_layout_compute(in, out);
        ASSERT_EQ(1, out.treebar_placed);
        EXPECT_EQ(c.want, out.tree_control);
    }
}

// Saves only the compact flag; options go back to their defaults, not to earlier values. Create it
// before changing the flag.
struct OptionsGuard {
    int compact = settings_compact_mode;
    ~OptionsGuard()
    {
        options_reset_defaults();
        settings_compact_mode = compact;
    }
};

TEST(FrameLayout, SettingsGiveTheBarSizes)
{
    OptionsGuard guard;
    options_reset_defaults();
    settings_compact_mode = 0;
    FrameLayoutInput in{};
    // Three extra rows make four: 29 + 3 * 27 = 110, the same as 29 * 4 - 6.
    option_set(OPT_SWITCHBAR_EXTRA_ROWS, 3);
    frame_layout_input_from_options(in, 27);
    EXPECT_EQ(29 * 4 - 6, in.switchbar.size);  // 110
    EXPECT_EQ(BAR_TOP, in.toolbar.position);
    EXPECT_EQ(27, in.toolbar.size);
    EXPECT_EQ(BAR_LEFT, in.treebar.position);
    EXPECT_EQ(168, in.treebar.size);

    // Reading the options also corrects them: 12 rows is not accepted, so the stored option
    // becomes 0 and one row of 29 remains.
    option_set(OPT_SWITCHBAR_EXTRA_ROWS, 12);
    frame_layout_input_from_options(in, 27);
    EXPECT_EQ(0, option_get(OPT_SWITCHBAR_EXTRA_ROWS));
    EXPECT_EQ(29, in.switchbar.size);

    option_set(OPT_SWITCHBAR_SIDE, BAR_RIGHT);
    option_set(OPT_TREEBAR_SIDE, BAR_BOTTOM);
    option_set(OPT_TREEBAR_HEIGHT, 90);
    frame_layout_input_from_options(in, 27);
    EXPECT_EQ(115, in.switchbar.size);
    EXPECT_EQ(90, in.treebar.size);

    // Compact mode overrides both the hidden state and the bottom side set above, and writes the
    // shown state back to the options.
    settings_compact_mode = 1;
    option_set(OPT_TREEBAR_SHOWN, 0);
    frame_layout_input_from_options(in, 27);
    EXPECT_EQ(1, in.treebar.shown);
    EXPECT_EQ(BAR_TOP, in.treebar.position);
    EXPECT_EQ(1, option_get(OPT_TREEBAR_SHOWN));
}

}  // namespace
