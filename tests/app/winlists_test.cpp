#include <gtest/gtest.h>

#include <cctype>

#include "app/childwin.h"

namespace {

int sign(int v)
{
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

TEST(WindowLists, ChannelsListOrders)
{
    const struct {
        const char *a, *b;
        int mode, order;
    } cases[] = {
        // By users: 10 before 9, equal counts by name without regard to case.
        {"#a\t10\tx", "#b\t9\ty", 1, -1},
        {"#b\t9\tx", "#a\t10\ty", 1, 1},
        {"#Alpha\t5\tx", "#beta\t5\ty", 1, -1},
        {"#beta\t5\tx", "#ALPHA\t5\ty", 1, 1},
        // By topic: codes and leading blanks do not count; rows without a topic go last.
        {"#z\t1\t\x02" "apple", "#a\t1\t  banana", 2, -1},
        {"#a\t1\t", "#z\t1\tanything", 2, 1},
        {"#a\t1\t   ", "#z\t1\tanything", 2, 1},
        {"#b\t1", "#a\t1\tt", 2, 1},
        {"#a\t1\tSame", "#b\t1\tsame", 2, -1},
        // Arrival order: always before.
        {"#z\t1\tx", "#a\t1\tx", 3, -1},
        // By name.
        {"#B\t1\tx", "#a\t99\tx", 0, 1},
        {"#a\t1\tx", "#A\t1\tx", 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.order, sign(chanlist_compare_rows(c.a, c.b, c.mode))) << c.a << " | " << c.b << " mode " << c.mode;
    EXPECT_EQ(0, chanlist_compare_rows(nullptr, "#a", 1));
}

// Every pair of bytes compares as the C library folds them.
TEST(WindowLists, CaseFoldingMatchesTheCLibrary)
{
    for (int c = 1; c < 256; c++)
        for (int d = 1; d < 256; d++) {
            const char a[] = {'#', (char)c, 'z', 0}, b[] = {'#', (char)d, 'a', 0};
            const int x = tolower(c), y = tolower(d);
            const int want = x != y ? sign(x - y) : 1;
            ASSERT_EQ(want, sign(win_list_compare_texts(a, b))) << c << " " << d;
            ASSERT_EQ(want, sign(chanlist_compare_rows(a, b, 0))) << c << " " << d;
        }
}

TEST(WindowLists, OtherListsCompareWithoutCase)
{
    EXPECT_EQ(0, win_list_compare_texts("Alpha", "alpha"));
    EXPECT_EQ(-1, sign(win_list_compare_texts("alpha", "Beta")));
    EXPECT_EQ(0, win_list_compare_texts("", "zzz"));
    EXPECT_EQ(0, win_list_compare_texts(nullptr, "zzz"));
}

}  // namespace
