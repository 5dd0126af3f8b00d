#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/keys.h"
#include "app/services.h"
#include "app/switcharrow.h"

namespace {

int altgr_yes()
{
    return 1;
}

constexpr int VK_ALT = 0x12;

}  // namespace

TEST(KeysHook, FlagBytesThatAreHandled)
{
    for (uint32_t b = 0; b < 256; b++) {
        bool want = b == 0x00 || b == 0x01 || b == 0x08 || b == 0x09 || b == 0x20 || b == 0x28 || b == 0x40 ||
                    b == 0x41 || b == 0x48 || b == 0x49;
        EXPECT_EQ(keys_flag_byte_handled(b << 24), want ? 1 : 0) << b;
    }
}

TEST(KeysHook, RepeatAndAltGrState)
{
    KeyHookState s = {0, 0};
    int repeat = -1;
    // Alt+5 held: the first press is handled, its auto-repeat (flag byte 0x60) is passed on.
    EXPECT_EQ(keys_hook_begin(&s, '5', KEYS_FLAG_ALT, nullptr, &repeat), 1);
    EXPECT_EQ(repeat, 0);
    EXPECT_EQ(keys_hook_begin(&s, '5', KEYS_FLAG_ALT | (1u << 30), nullptr, &repeat), 0);
    // A held key without Alt (flag byte 0x40) is handled and known as a repeat.
    EXPECT_EQ(keys_hook_begin(&s, 'B', 0, nullptr, &repeat), 1);
    EXPECT_EQ(keys_hook_begin(&s, 'B', 1u << 30, nullptr, &repeat), 1);
    EXPECT_EQ(repeat, 1);
    // A key-up forgets the last key.
    EXPECT_EQ(keys_hook_begin(&s, '5', KEYS_FLAG_UP | KEYS_FLAG_ALT, nullptr, &repeat), 0);
    EXPECT_EQ(s.last_key, 0);
    EXPECT_EQ(keys_hook_begin(&s, '5', KEYS_FLAG_ALT, nullptr, &repeat), 1);
    EXPECT_EQ(repeat, 0);

    // Right Alt down on an AltGr layout sets the flag; the key itself is passed on.
    EXPECT_EQ(keys_hook_begin(&s, VK_ALT, KEYS_FLAG_ALT | KEYS_FLAG_EXTENDED, altgr_yes, &repeat), 0);
    EXPECT_EQ(s.altgr, 1);
    EXPECT_EQ(keys_hook_begin(&s, 'Q', KEYS_FLAG_ALT, nullptr, &repeat), 1);
    EXPECT_EQ(s.altgr, 1);
    // A key without the Alt context clears it; so does right Alt going up.
    keys_hook_begin(&s, 'Q', 0, nullptr, &repeat);
    EXPECT_EQ(s.altgr, 0);
    s.altgr = 1;
    keys_hook_begin(&s, VK_ALT, KEYS_FLAG_UP | KEYS_FLAG_EXTENDED, nullptr, &repeat);
    EXPECT_EQ(s.altgr, 0);

    // An unhandled flag byte (0x10) is passed on and forgets the last key.
    s.last_key = 'A';
    EXPECT_EQ(keys_hook_begin(&s, 'A', 0x10u << 24, nullptr, &repeat), 0);
    EXPECT_EQ(s.last_key, 0);
}

// The sequences a real keyboard gives (xdotool releases Alt before the letter): after a
// consumed Alt combination the Alt key-up is consumed too, once.
TEST(KeysHook, AltKeyUpAfterAConsumedCombinationIsConsumed)
{
    const uint32_t alt_down = KEYS_FLAG_ALT, alt_up = KEYS_FLAG_UP | KEYS_FLAG_PREVIOUS;
    const uint32_t alt_repeat = KEYS_FLAG_ALT | KEYS_FLAG_PREVIOUS;
    KeyHookState s = {0, 0};
    // A lone Alt: its key-up goes to the window, which arms the menu bar as it should.
    EXPECT_EQ(keys_hook_alt_up(&s, VK_ALT, alt_down), 0);
    EXPECT_EQ(keys_hook_alt_up(&s, VK_ALT, alt_up), 0);
    // Alt+N consumed, Alt released first, then N: only the Alt key-up is consumed.
    EXPECT_EQ(keys_hook_alt_up(&s, VK_ALT, alt_down), 0);
    keys_hook_took(&s, KEYS_FLAG_ALT);
    EXPECT_EQ(keys_hook_alt_up(&s, 'N', KEYS_FLAG_UP | KEYS_FLAG_PREVIOUS), 0);
    EXPECT_EQ(keys_hook_alt_up(&s, VK_ALT, alt_up), 1);
    // The next lone Alt arms the menu bar again.
    EXPECT_EQ(keys_hook_alt_up(&s, VK_ALT, alt_down), 0);
    EXPECT_EQ(keys_hook_alt_up(&s, VK_ALT, alt_up), 0);
    // Alt held (auto-repeat) over two shortcuts keeps the mark until Alt goes up.
    keys_hook_alt_up(&s, VK_ALT, alt_down);
    keys_hook_took(&s, KEYS_FLAG_ALT);
    EXPECT_EQ(keys_hook_alt_up(&s, VK_ALT, alt_repeat), 0);
    EXPECT_EQ(keys_hook_alt_up(&s, VK_ALT, alt_up), 1);
    // A key-up the hook never saw (the focus was in another program) is forgotten at the next
    // press of Alt; and a key consumed without Alt leaves no mark.
    keys_hook_took(&s, KEYS_FLAG_ALT);
    EXPECT_EQ(keys_hook_alt_up(&s, VK_ALT, alt_down), 0);
    EXPECT_EQ(keys_hook_alt_up(&s, VK_ALT, alt_up), 0);
    keys_hook_alt_up(&s, VK_ALT, alt_down);
    keys_hook_took(&s, 0);
    EXPECT_EQ(keys_hook_alt_up(&s, VK_ALT, alt_up), 0);
    // The hook's activation reset leaves the mark: a shortcut that opens a window activates it
    // before Alt goes up.
    keys_state = s;
    keys_hook_took(&keys_state, KEYS_FLAG_ALT);
    keys_reset_state();
    EXPECT_EQ(keys_hook_alt_up(&keys_state, VK_ALT, alt_up), 1);
}

TEST(KeysAccel, MatchesAltAndCtrlButNotShift)
{
    const KeyAccel table[] = {
        {KEYS_ACCEL_ALT, 'O', 159},
        {KEYS_ACCEL_ALT, 'A', 200},
        {KEYS_ACCEL_ALT, 'Z', 176},
        {KEYS_ACCEL_CTRL | 0x04, 'F', 424},
    };
    const int n = 4;
    EXPECT_EQ(keys_accel_match(table, n, 'O', 1, 0, 1, 0, 0), 159);
    EXPECT_EQ(keys_accel_match(table, n, 'O', 0, 0, 1, 0, 0), 0);
    EXPECT_EQ(keys_accel_match(table, n, 'O', 1, 1, 1, 0, 0), 0);
    EXPECT_EQ(keys_accel_match(table, n, 'F', 0, 1, 0, 0, 0), 424);
    // Alt+A is refused while n7[34] is on; Alt+Z only acts while n2[34] is on.
    EXPECT_EQ(keys_accel_match(table, n, 'A', 1, 0, 1, 0, 0), 200);
    EXPECT_EQ(keys_accel_match(table, n, 'A', 1, 0, 1, 1, 0), -1);
    EXPECT_EQ(keys_accel_match(table, n, 'Z', 1, 0, 1, 0, 0), -1);
    EXPECT_EQ(keys_accel_match(table, n, 'Z', 1, 0, 1, 0, 1), 176);
    // The refusals belong to the main table only.
    EXPECT_EQ(keys_accel_match(table, n, 'Z', 1, 0, 0, 0, 0), 176);
}

TEST(KeysFunction, AliasNamesAndNickParameters)
{
    char name[16];
    struct Case {
        int shift, ctrl, alt;
        const char *name;
    } cases[] = {{0, 0, 0, "F5 "}, {1, 0, 0, "sF5 "}, {0, 1, 0, "cF5 "}, {0, 0, 1, "aF5 "}, {1, 1, 1, "sF5 "}};
    for (const Case &c : cases) {
        keys_fkey_alias_name(5, c.shift, c.ctrl, c.alt, name, sizeof name);
        EXPECT_STREQ(name, c.name);
    }
    keys_fkey_alias_name(12, 0, 1, 0, name, sizeof name);
    EXPECT_STREQ(name, "cF12 ");

    const char *rows[] = {"@al", "+cy", "dan", "@+", "%@eve"};
    char out[4200];
    keys_fkey_join_nicks(rows, 5, "@%+", 10, out, sizeof out);
    EXPECT_STREQ(out, "al cy dan eve ");

    // Joining stops before the row that would pass 4150 with the body and one separator.
    std::string big(4140, 'n');
    const char *long_rows[] = {"abc", big.c_str(), "z"};
    keys_fkey_join_nicks(long_rows, 3, "@", 6, out, sizeof out);
    EXPECT_STREQ(out, "abc ");
}

TEST(KeysWheel, NotchesAndScrollPosts)
{
    struct Case {
        int delta, lines, notches, posts, page;
    } cases[] = {
        {240, 3, 2, 6, 0},  {240, 101, 2, 2, 1}, {60, 3, 1, 3, 0},   {-120, 3, -1, 3, 0},
        {5000, 3, 1, 3, 0}, {-5000, 0, -1, 3, 0}, {121, 5, 2, 10, 0}, {0, 3, 0, 0, 0},
    };
    for (const Case &c : cases) {
        int delta = keys_wheel_delta(0, (uintptr_t)(uint16_t)(int16_t)c.delta << 16);
        int notches = keys_wheel_notches(delta);
        int page = -1;
        EXPECT_EQ(notches, c.notches) << c.delta;
        EXPECT_EQ(keys_wheel_posts(notches, c.lines, &page), c.posts) << c.delta;
        EXPECT_EQ(page, c.page) << c.delta;
    }
    // The registered message carries the delta in wParam itself.
    EXPECT_EQ(keys_wheel_delta(1, (uintptr_t)(intptr_t)-240), -240);
    EXPECT_EQ(keys_wheel_delta(1, 2000), 120);
}

TEST(SwitchbarScroll, StaysWithinTheButtons)
{
    struct Case {
        int first, steps, count, want;
    } cases[] = {
        {0, 1, 4, 1},  {3, 1, 4, 3},  {0, -1, 4, 0},         {2, -5, 4, 0},       {1, 10, 4, 3},
        {0, 1, 0, 0},  {0, 1, 1, 0},  {5, 0, 3, 2},          {2, 2147483647, 4, 3}, {1, -2147483647 - 1, 4, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, switchbar_scroll_index(c.first, c.steps, c.count))
            << c.first << " " << c.steps << " " << c.count;
}

TEST(KeysTypeahead, FindsTheNextRowByItsFirstSignificantCharacter)
{
    const char *nicks[] = {"@al", "@bob", "+cy", "dan", "Eve"};
    EXPECT_EQ(keys_typeahead(nicks, 5, 3, 'e', KEYS_ROWS_NICKS, "@%+", "#"), 4);
    EXPECT_EQ(keys_typeahead(nicks, 5, 3, 'a', KEYS_ROWS_NICKS, "@%+", "#"), 0);
    EXPECT_EQ(keys_typeahead(nicks, 5, 3, 'C', KEYS_ROWS_NICKS, "@%+", "#"), 2);
    // The caret row is not tested again: typing d on dan finds nothing else.
    EXPECT_EQ(keys_typeahead(nicks, 5, 3, 'd', KEYS_ROWS_NICKS, "@%+", "#"), -1);
    EXPECT_EQ(keys_typeahead(nicks, 5, -1, 'd', KEYS_ROWS_NICKS, "@%+", "#"), 3);
    const char *channels[] = {"  #alpha 3", "&beta", " ##gamma"};
    EXPECT_EQ(keys_typeahead(channels, 3, 0, 'b', KEYS_ROWS_CHANNELS, "@", "#&"), 1);
    EXPECT_EQ(keys_typeahead(channels, 3, 0, '#', KEYS_ROWS_CHANNELS, "@", "#&"), 2);
    const char *urls[] = {"  http://a", "ftp://b"};
    EXPECT_EQ(keys_typeahead(urls, 2, 1, 'h', KEYS_ROWS_PLAIN, "", ""), 0);
    EXPECT_EQ(keys_typeahead(nullptr, 0, 0, 'a', KEYS_ROWS_PLAIN, "", ""), -1);
}

TEST(KeysOptionsPages, LeftAndRightFoldTheCategoryTree)
{
    // Connect (expanded) with two sub-pages, IRC (collapsed), Mouse (expanded) with one,
    // a plain last entry, and a sub-page whose group is collapsed.
    const int E = KEYS_CATEGORY_EXPANDED, C = KEYS_CATEGORY_COLLAPSED, S = KEYS_CATEGORY_CHILD;
    const int flags[] = {E, S, S, C, E, S, 0, C, S};
    const int count = (int)(sizeof flags / sizeof flags[0]);
    struct Case {
        int index, right, action, target;
    } cases[] = {
        {0, 0, KEYS_STEP_TOGGLE, -1},  {0, 1, KEYS_STEP_PASS, -1},    {2, 0, KEYS_STEP_SELECT, 0},
        {2, 1, KEYS_STEP_CONSUME, -1}, {3, 0, KEYS_STEP_CONSUME, -1}, {3, 1, KEYS_STEP_TOGGLE, -1},
        {5, 0, KEYS_STEP_SELECT, 4},   {6, 0, KEYS_STEP_PASS, -1},    {6, 1, KEYS_STEP_PASS, -1},
        {8, 0, KEYS_STEP_PASS, -1},    {9, 0, KEYS_STEP_PASS, -1},    {-1, 1, KEYS_STEP_PASS, -1},
    };
    for (const Case &c : cases) {
        int target = -1;
        EXPECT_EQ(c.action, keys_category_step(flags, count, c.index, c.right, &target)) << c.index << " " << c.right;
        EXPECT_EQ(c.target, target) << c.index << " " << c.right;
    }
    // A sub-page with no group above it is left to the list.
    const int orphan[] = {S, S};
    EXPECT_EQ(KEYS_STEP_PASS, keys_category_step(orphan, 2, 1, 0, nullptr));
}

TEST(KeysOptionsPages, CtrlTabCyclesThePagesAndWraps)
{
    struct Case {
        int current, count, back, want;
    } cases[] = {
        {0, 4, 0, 1}, {3, 4, 0, 0}, {0, 4, 1, 3}, {2, 4, 1, 1}, {-1, 4, 0, 0},
        {-1, 4, 1, 3}, {0, 1, 0, 0}, {0, 1, 1, 0}, {60, 70, 1, 49}, {49, 70, 0, 0}, {0, 0, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, keys_page_cycle(c.current, c.count, c.back)) << c.current << " " << c.count << " " << c.back;
}
