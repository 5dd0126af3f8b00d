// What a transfer window shows, without windows: the speed from the five samples and its
// smoothing, time left, the bytes-done and speed texts, the progress bar's parts, and when a
// received file is opened only after a question.
#include <gtest/gtest.h>

#include <string>

#include "core/match.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/textline.h"
#include "net/dccwindow.h"
#include "script/services.h"

namespace {

// Each sample is a byte count and a time in milliseconds, and the rate is the bytes moved over the
// time passed, not an average of the steps. In the last case 2000 bytes over 3000 ms give 666,
// although the single steps ran at 2000, 2000, 0 and 0. Where the count falls from 1000 to 500,
// that step is left out and 3000 bytes over 3 seconds remain.
TEST(DccWindowSpeed, RateFromFiveSamples)
{
    struct Case {
        const char *what;
        DccRateSample rate[5];
        double want;
    } cases[] = {
        {"nothing yet", {}, 0},
        {"steady 1000 B/s, newest last", {{1000, 1000}, {2000, 2000}, {3000, 3000}, {4000, 4000}, {5000, 5000}}, 1000},
        {"steady 1000 B/s, newest first", {{5000, 5000}, {4000, 4000}, {3000, 3000}, {2000, 2000}, {1000, 1000}}, 1000},
        {"two samples so far", {{0, 0}, {0, 0}, {0, 0}, {5000, 10000}, {7000, 11000}}, 2000},
        {"an empty older sample does not count", {{0, 0}, {0, 0}, {0, 4000}, {5000, 5000}, {8000, 6000}}, 3000},
        {"a byte count that went back is skipped",
         {{1000, 1000}, {500, 2000}, {1500, 3000}, {2500, 4000}, {3500, 5000}},
         1000},
        {"whole bytes only", {{0, 0}, {0, 0}, {0, 0}, {1000, 1000}, {2000, 4000}}, 333},
        {"uneven seconds", {{100, 1000}, {1100, 1500}, {2100, 2000}, {2100, 3000}, {2100, 4000}}, 666},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, dcc_rate_from_samples(c.rate)) << c.what;
}

// Six pushes go into five slots, so the first sample drops off the front and 2000 to 6000 remain.
// That leaves 4000 bytes over 4000 ms, again 1000 a second.
TEST(DccWindowSpeed, PushKeepsTheNewestLast)
{
    DccRateSample rate[5] = {};
    for (int i = 1; i <= 6; ++i)
        dcc_rate_push(rate, i * 1000.0, i * 1000);
    EXPECT_EQ(2000, rate[0].bytes);
    EXPECT_EQ(6000, rate[4].bytes);
    EXPECT_EQ(6000, rate[4].ms);
    EXPECT_EQ(1000, dcc_rate_from_samples(rate));
}

// The tenth is measured against the shown speed and must be exceeded for a jump: from 1000, a rate
// of 1101 is shown at once, while 1100 moves the figure to about 1003.3.
TEST(DccWindowSpeed, SmoothingJumpsOnATenthAndCreepsOtherwise)
{
    struct Case {
        double shown, rate, want;
    } cases[] = {
        {0, 500, 500},                       // the first rate is taken at once
        {1000, 1101, 1101},                  // more than a tenth above
        {1000, 899, 899},                    // more than a tenth below
        {1000, 1100, 1000 + 100.0 / 30},     // exactly a tenth: a thirtieth of the way
        {1000, 970, 1000 - 30.0 / 30},
        {1000, 1000, 1000},
        {0, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(c.want, dcc_speed_smooth(c.shown, c.rate)) << c.shown << " -> " << c.rate;
}

TEST(DccWindowSpeed, TimeLeftIsWholeSecondsAndAtLeastOne)
{
    // 9500 bytes remain at 1000 a second, and the 9.5 seconds are cut to 9.
    EXPECT_EQ(9, dcc_time_left(10000, 500, 1000));
    // One byte would take a thousandth of a second; the result is raised to 1, as it is when
    // nothing remains.
    EXPECT_EQ(1, dcc_time_left(10000, 9999, 1000));
    EXPECT_EQ(1, dcc_time_left(10000, 10000, 1000));
    // A speed of zero must not be divided by, and it too gives 1.
    EXPECT_EQ(1, dcc_time_left(10000, 0, 0));
}

TEST(DccWindowText, BytesDoneAndSpeed)
{
    char out[BUF_LINE], unit[BUF_LINE];
    // The expected unit text comes from the same formatter with the same flags, so a change of
    // number format does not break these checks; what they pin is the text added around it.
    num_format_bytes(1536, unit, 1, 1, 0, 0, 1);
    // Zero seconds leave out the " in ..." part altogether.
    dcc_bytes_done_text(1536, 0, out);
    EXPECT_EQ(std::string(unit), out);
    dcc_bytes_done_text(1536, 65, out);
    EXPECT_EQ(std::string(unit) + " in 1 min 5 secs", out);
    char speed[BUF_NAME];
    num_format_bytes(2048, unit, 1, 1, 0, 0, 1);
    // The fraction is dropped before formatting, so 2048.9 reads the same as 2048.
    dcc_speed_text(2048.9, speed);
    EXPECT_EQ(std::string(unit) + "/Sec", speed);
}

// A bar 100 pixels wide from x 0: inner area 1..99 (styles 0 and 4), 1..98 (coloured styles).
std::string bar_parts(double first, double second, int style, int themed = 0)
{
    // Turns the plan into words such as "blue:2-62", in the order of the fills, so one string
    // comparison covers colours, edges, order and count. A plan without fills gives an empty
    // string, and a colour not named here shows as "?" and fails the comparison.
    BarPlan plan;
    dcc_bar_plan(0, 0, 100, 12, first, second, style, themed, &plan);
    std::string s;
    for (int i = 0; i < plan.fills; ++i) {
        const BarFill &f = plan.fill[i];
        const char *name = f.colour == BAR_DARK_BLUE  ? "darkblue"
                           : f.colour == BAR_BLUE     ? "blue"
                           : f.colour == BAR_GREEN    ? "green"
                           : f.colour == BAR_ORANGE   ? "orange"
                           : f.colour == BAR_RED      ? "red"
                           : f.colour == BAR_PURE_RED ? "purered"
                           : f.colour == BAR_WHITE    ? "white"
                           : f.colour == BAR_FACE     ? "face"
                                                      : "?";
        s += (s.empty() ? "" : " ") + std::string(name) + ":" + std::to_string(f.left) + "-" + std::to_string(f.right);
    }
    return s;
}

// At this width one percent is one pixel. For 40 and 70 the first part ends at 41 and the second
// adds 70 - 40 = 30 pixels, ending at 71; with no first part the second starts at 2, so 60 ends at
// 62. In style 1 each part takes the colour of its own value, and white fills the rest. Style 4
// instead draws a block 50 pixels wide that starts at the first value.
TEST(DccWindowBar, PartsByStyleAndValue)
{
    struct Case {
        double first, second;
        int style;
        const char *want;
    } cases[] = {
        {40, 70, 0, "darkblue:2-41 blue:41-71"},
        {150, 0, 0, "darkblue:2-98"},  // full
        {-5, 0, 0, ""},                // empty: the frame only
        {0, 0, 0, ""},
        {0, 60, 0, "blue:2-62"},  // the log viewer's single value
        {70, 40, 0, "darkblue:2-71"},          // a smaller second value adds nothing
        {100, 100, 0, "darkblue:2-98"},
        {50, 0, 1, "orange:2-51 white:51-98"},
        {80, 0, 1, "green:2-81 white:81-98"},
        {10, 0, 1, "red:2-11 white:11-98"},
        {33, 67, 1, "orange:2-34 green:34-68 white:68-98"},
        {0, 0, 1, ""},
        {0, 0, 2, "purered:2-98"},
        {0, 0, 3, "white:2-98"},
        {20, 0, 2, "red:2-21 white:21-98"},
        {0, 0, 4, "darkblue:1-51 face:51-99"},
        {30, 0, 4, "face:1-31 darkblue:31-81 face:81-99"},
        {70, 0, 4, "face:1-71 darkblue:71-99"},  // cut at the inner right
        {-9, 0, 4, "darkblue:1-51 face:51-99"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, bar_parts(c.first, c.second, c.style)) << c.first << "," << c.second << " style " << c.style;
}

TEST(DccWindowBar, FrameAndInnerAreaFollowTheStyleAndTheme)
{
    BarPlan plan;
    // The bar no longer starts at the origin, so the edges must be offset: the fill's top is 20 +
    // 2 and its bottom 32 - 1.
    dcc_bar_plan(10, 20, 110, 32, 50, 0, 0, 0, &plan);
    EXPECT_EQ(BAR_HIGHLIGHT, plan.lower_pen);
    ASSERT_EQ(1, plan.fills);
    EXPECT_EQ(22, plan.fill[0].top);
    EXPECT_EQ(31, plan.fill[0].bottom);
    dcc_bar_plan(10, 20, 110, 32, 50, 0, 1, 0, &plan);
    EXPECT_EQ(BAR_FACE, plan.lower_pen);
    EXPECT_EQ(21, plan.fill[0].top);  // no visual styles: one pixel higher
    dcc_bar_plan(10, 20, 110, 32, 50, 0, 1, 1, &plan);
    EXPECT_EQ(22, plan.fill[0].top);
    // The coloured styles end two pixels inside the right edge, 110 - 2.
    EXPECT_EQ(108, plan.fill[plan.fills - 1].right);
    dcc_bar_plan(10, 20, 110, 32, 0, 0, 4, 0, &plan);
    EXPECT_EQ(BAR_HIGHLIGHT, plan.lower_pen);
}

// The file-type filter's test as the filter keeps it: mode 1 refuses what no accept mask
// matches, mode 2 what an ignore mask matches.
std::vector<std::string> filter_calls;
int filter_refuses(const char *name)
{
    // The mode is read at the time of the call because dcc_open_needs_warning changes the option
    // between its calls; the recorded "mode:name" strings show that sequence.
    const int mode = option_get(OPT_DCC_IGNORE_OPTION);
    filter_calls.push_back(std::to_string(mode) + ":" + name);
    auto matches = [&](const TextLine *list) {
        for (; list; list = list->next)
            if (text_match_wild(list->text, name, 0))
                return true;
        // An empty list matches nothing, so mode 1 then refuses every name and mode 2 refuses
        // none.
        return false;
    };
    if (mode == 1)
        return !matches(settings_dcc_accept);
    if (mode == 2)
        return matches(settings_dcc_ignore);
    return 0;
}

// Saves the list heads and the mode before a test replaces them. The heads are kept as pointers,
// not copies, so the saved lists must not be freed while a test runs.
struct OpenWarning : ::testing::Test {
    TextLine *saved_accept = settings_dcc_accept, *saved_ignore = settings_dcc_ignore;
    int saved_mode = option_get(OPT_DCC_IGNORE_OPTION);

    // Overwrites both heads without freeing them, so a test that calls it again must free its own
    // lists first.
    void lists(const char *accept, const char *ignore)
    {
        char a[BUF_LINE], i[BUF_LINE];
        buf_copy(a, accept);
        buf_copy(i, ignore);
        settings_dcc_accept = script_tokenize(a, ',');
        settings_dcc_ignore = script_tokenize(i, ',');
    }
    void TearDown() override
    {
        // The loop in the first test has already freed both lists by now, so this relies on
        // list_free leaving the head empty. The test's lists must go before the saved heads are
        // put back, or the user's own would be freed.
        list_free(&settings_dcc_accept);
        list_free(&settings_dcc_ignore);
        settings_dcc_accept = saved_accept;
        settings_dcc_ignore = saved_ignore;
        option_set(OPT_DCC_IGNORE_OPTION, saved_mode);
    }
};

TEST_F(OpenWarning, OnlyAcceptedTypesThatNoListIgnoresOpenWithoutAQuestion)
{
    struct Case {
        const char *accept, *ignore, *file;
        int warn;
    } cases[] = {
        {"*.jpg,*.exe", "", "a.exe", 1},        // accepted, but a program type
        {"*.jpg,*.exe", "", "photo.jpg", 0},
        {"*.jpg", "", "PHOTO.JPG", 0},
        {"*.png", "", "photo.jpg", 1},          // not accepted
        {"*.jpg", "*.jpg", "photo.jpg", 1},     // the user ignores it
        {"*", "", "page.HTML", 1},
        {"*", "", "notes.txt", 0},
        {"", "", "notes.txt", 1},
    };
    for (const Case &c : cases) {
        lists(c.accept, c.ignore);
        option_set(OPT_DCC_IGNORE_OPTION, 0);
        // The check swaps in a list of its own for a while; comparing the pointer afterwards
        // proves that the very same user list is back.
        TextLine *user_ignore = settings_dcc_ignore;
        EXPECT_EQ(c.warn, dcc_open_needs_warning(c.file, filter_refuses)) << c.file << " accept " << c.accept;
        EXPECT_EQ(c.warn, dcc_open_needs_warning(c.file, nullptr)) << "the filter's own test: " << c.file;
        // The filter is left as it was.
        EXPECT_EQ(0, option_get(OPT_DCC_IGNORE_OPTION));
        EXPECT_EQ(user_ignore, settings_dcc_ignore);
        list_free(&settings_dcc_accept);
        list_free(&settings_dcc_ignore);
    }
}

TEST_F(OpenWarning, TheUserIgnoreListThenTheBuiltInOneThenTheAcceptList)
{
    lists("*.jpg", "");
    option_set(OPT_DCC_IGNORE_OPTION, 1);
    filter_calls.clear();
    EXPECT_EQ(0, dcc_open_needs_warning("a.jpg", filter_refuses));
    // Mode 2 is asked twice, once with the user's ignore list and once with the built-in one, and
    // mode 1 last for the accept list.
    EXPECT_EQ((std::vector<std::string>{"2:a.jpg", "2:a.jpg", "1:a.jpg"}), filter_calls);
    EXPECT_EQ(1, option_get(OPT_DCC_IGNORE_OPTION));
    filter_calls.clear();
    EXPECT_EQ(1, dcc_open_needs_warning("a.scr", filter_refuses));
    // The second question already refuses the name, so the accept list is not consulted.
    EXPECT_EQ((std::vector<std::string>{"2:a.scr", "2:a.scr"}), filter_calls);
}

}  // namespace
