/*
 * Sorts short linked lists of text lines by each sort type and checks the order that comes out,
 * then checks the table in which comparators are registered per type. Most tests build a list from
 * texts and optional tags, sort it and compare the texts from head to tail, with ties placed in
 * the input so that the tie rule shows. The options and the comparator table are shared by the
 * whole process, so tests that change them put them back.
 */
#include "core/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/textline.h"
#include "support/sort_lines.h"

namespace {

using Lines = SortLines;
using Texts = std::vector<std::string>;

// The list is linked in a ring backwards only: next ends in null, while the head's prev points at
// the tail. The head is therefore skipped inside the loop, where prev is still null, and checked
// afterwards against the node the loop stopped on. With one node the loop never runs and the head
// must point back to itself.
void expect_links_whole(const TextLine *head)
{
    ASSERT_NE(head, nullptr);
    const TextLine *prev = nullptr, *node = head;
    for (; node->next; prev = node, node = node->next)
        if (prev) {
            EXPECT_EQ(node->prev, prev);
        }
    EXPECT_EQ(head->prev, node);  // the head's prev is the tail
}

TEST(ListSortLines, OneNodeAndEmptyLists)
{
    EXPECT_EQ(list_sort_lines(nullptr, 0, nullptr), nullptr);
    Lines one({"only"});
    one.sort(0);
    EXPECT_EQ(one.head->prev, one.head);
    EXPECT_EQ(one.head->next, nullptr);
}

TEST(ListSortLines, StableAgainstStdStableSort)
{
    // Random texts with many case-insensitive ties; the tag records the input order.
    std::mt19937 rng(99);
    // The fixed seed gives the same fifty lists on every run, so a failing round can be repeated.
    for (int round = 0; round < 50; round++) {
        int n = 1 + (int)(rng() % 60);
        TextLine *head = nullptr;
        std::vector<std::pair<std::string, intptr_t>> expected;
        for (int i = 0; i < n; i++) {
            // Five letters fold to three sort keys, so any list longer than three nodes must
            // contain ties.
            std::string t(1, "aAbBc"[rng() % 5]);
            head = list_append(head, t.c_str(), i);
            expected.push_back({t, i});
        }
        // The reference folds case and looks at the one letter only. Equal keys keep their input
        // order here, so a tag that differs below means the list sort moved a tie.
        std::stable_sort(expected.begin(), expected.end(), [](const auto &x, const auto &y) {
            return tolower(x.first[0]) < tolower(y.first[0]);
        });
        head = list_sort_lines(head, SORT_TEXT, nullptr);
        expect_links_whole(head);
        int i = 0;
        for (TextLine *node = head; node; node = node->next, i++) {
            // Stops before expected is read past its end, should the list come back too long or
            // linked in a circle.
            ASSERT_LT(i, n);
            EXPECT_EQ(node->text, expected[i].first);
            EXPECT_EQ(node->tag, expected[i].second) << "round " << round << " position " << i;
        }
        // Catches nodes lost by the sort, which the loop alone would not notice.
        EXPECT_EQ(i, n);
        list_free(&head);
    }
}

TEST(ListSortLines, AllEqualItemsKeepTheirOrder)
{
    // The texts tie without regard to case, so a text sort would leave tag 1 in front.
    Lines l({"x", "X", "x", "X"}, {1, 2, 3, 4});
    l.sort(SORT_TAG_DESC);  // compares tags only: all differ, descending
    EXPECT_EQ(l.head->tag, 4);
    Lines same({"b", "a", "c"}, {7, 7, 7});
    same.sort(SORT_TAG_DESC);  // equal tags: nothing moves
    EXPECT_EQ(same.texts(), (Texts{"b", "a", "c"}));
}

TEST(SortCompareLines, TextTypesAndNullText)
{
    // Ties keep the input order, not the byte order: b came before B in the input and stays there,
    // although B has the smaller code.
    Lines l({"b", "A", "a", "B"});
    l.sort(SORT_TEXT);
    EXPECT_EQ(l.texts(), (Texts{"A", "a", "b", "B"}));
    Lines unknown({"b", "A"});
    unknown.sort(77);  // any unlisted type compares whole texts
    EXPECT_EQ(unknown.texts(), (Texts{"A", "b"}));
    // Value-initialised, so its text is null. Such a line ties with any other instead of being
    // read.
    TextLine blank{};
    EXPECT_EQ(sort_compare_lines(&blank, l.head, SORT_TEXT, nullptr), 0);
    // Only the part before the comma is the key. The two efnet lines tie on it and keep their
    // order, although /a would come before /b if the whole line counted.
    Lines perform({"efnet,/b", "All Networks,/z", "EFNet,/a"});
    perform.sort(SORT_BEFORE_COMMA);
    EXPECT_EQ(perform.texts(), (Texts{"All Networks,/z", "efnet,/b", "EFNet,/a"}));
}

TEST(SortCompareLines, TagTypes)
{
    // Lines with equal tags fall back to their texts: a and b share tag 2 and swap places.
    Lines asc({"b", "a", "c", "d"}, {2, 2, 1, 3});
    asc.sort(SORT_TAG);
    EXPECT_EQ(asc.texts(), (Texts{"c", "a", "b", "d"}));
    Lines asc6({"b", "a", "c", "d"}, {2, 2, 1, 3});
    asc6.sort(SORT_TAG_2);
    EXPECT_EQ(asc6.texts(), asc.texts());
    // The reverse type turns the text order round as well, so b comes before a within tag 2.
    Lines rev({"a", "b", "c", "d"}, {2, 2, 1, 3});
    rev.sort(SORT_TAG_REVERSE);
    EXPECT_EQ(rev.texts(), (Texts{"d", "b", "a", "c"}));
    Lines desc({"a", "b", "c"}, {1, 5, 1});
    desc.sort(SORT_TAG_DESC_2);
    EXPECT_EQ(desc.texts(), (Texts{"b", "a", "c"}));
}

TEST(SortCompareLines, LogNamesFollowTheViewerOption)
{
    // Names are read as base, network, date. Order 0 puts net1 before net2 within base a, 1 puts
    // the earlier date first there, 2 puts both net1 names ahead of net2, 4 leads with the
    // earliest date, and 9 gives the same result as 0.
    const struct { int order; Texts expected; } cases[] = {
        // "#c.log" has only a network part: its base name and date are empty.
        {0, {"#c.log", "a.net1.20080102.log", "a.net2.20080101.log", "b.net1.20080102.log"}},
        {1, {"#c.log", "a.net2.20080101.log", "a.net1.20080102.log", "b.net1.20080102.log"}},
        {2, {"#c.log", "a.net1.20080102.log", "b.net1.20080102.log", "a.net2.20080101.log"}},
        {4, {"#c.log", "a.net2.20080101.log", "a.net1.20080102.log", "b.net1.20080102.log"}},
        {9, {"#c.log", "a.net1.20080102.log", "a.net2.20080101.log", "b.net1.20080102.log"}},
    };
    for (const auto &c : cases) {
        option_set(OPT_LOGVIEW_SORT, c.order);
        Lines l({"a.net2.20080101.log", "b.net1.20080102.log", "#c.log", "a.net1.20080102.log"});
        l.sort(SORT_LOG_NAMES);
        EXPECT_EQ(l.texts(), c.expected) << "order " << c.order;
    }
    // Order 6 ignores the names and puts the largest tag first.
    option_set(OPT_LOGVIEW_SORT, 6);
    Lines by_time({"old", "new", "mid"}, {100, 300, 200});
    by_time.sort(SORT_LOG_NAMES);
    EXPECT_EQ(by_time.texts(), (Texts{"new", "mid", "old"}));
    // Order 7 does the same with num2, so 900 comes before 10.
    option_set(OPT_LOGVIEW_SORT, 7);
    Lines by_size({"small", "big"});
    by_size.head->num2 = 10;
    by_size.head->next->num2 = 900;
    by_size.sort(SORT_LOG_NAMES);
    EXPECT_EQ(by_size.texts(), (Texts{"big", "small"}));
    option_set(OPT_LOGVIEW_SORT, 0);
}

TEST(SortCompareLines, UrlsAndSuccess)
{
    option_set(OPT_URL_SORT_QUESTION_FIRST, 0);
    Lines urls({"b:x", " ?:new", "a:y", "?:other"});
    urls.sort(SORT_URLS);
    EXPECT_EQ(urls.texts(), (Texts{" ?:new", "?:other", "a:y", "b:x"}));
    option_set(OPT_URL_SORT_QUESTION_FIRST, 1);
    // A leading space would sort before a question mark, as in the list above. With the option on,
    // the two question mark entries keep their input order instead.
    Lines urls2({"a:y", "?:other", "b:x", " ?:new"});
    urls2.sort(SORT_URLS);
    EXPECT_EQ(urls2.texts(), (Texts{"?:other", " ?:new", "a:y", "b:x"}));
    option_set(OPT_URL_SORT_QUESTION_FIRST, 0);

    // The number after the comma ranks, highest first, and a line without one goes last.
    Lines success({"x,5", "y,9", "z"});
    success.sort(SORT_SUCCESS);
    EXPECT_EQ(success.texts(), (Texts{"y,9", "x,5", "z"}));
}

TEST(SortCompareLines, Num4WithTextOffset)
{
    Lines l({"xxb", "yya", "zzc", "wwa"});
    intptr_t num4[] = {2, 1, 1, 2};
    int i = 0;
    for (TextLine *n = l.head; n; n = n->next) {
        n->num4 = num4[i++];
        n->num7 = 2;
    }
    l.sort(SORT_NUM4);
    EXPECT_EQ(l.texts(), (Texts{"yya", "zzc", "wwa", "xxb"}));
    // An exact mirror of the list above: both num4 and the text order within equal num4 are turned
    // round.
    l.sort(SORT_NUM4_REVERSE);
    EXPECT_EQ(l.texts(), (Texts{"xxb", "wwa", "zzc", "yya"}));
}

int reversed_text(const TextLine *a, const TextLine *b, void *)
{
    return -sort_nocase(a->text, b->text);
}

int all_equal(const TextLine *, const TextLine *, void *)
{
    return 0;
}

TextLine *refuse_sort(TextLine *, void *)
{
    return nullptr;
}

// A registered type's slot, emptied for a test and filled again as it was after it.
struct SortSlotSaved {
    int type;
    SortLinesCompare compare;
    SortLinesWhole whole;
    // Both pointers are read in the initialiser list, before the body empties the slot.
    explicit SortSlotSaved(int t) : type(t), compare(sort_compare_of(t)), whole(sort_whole_of(t))
    {
        sort_unregister_compare(t);
    }
    ~SortSlotSaved()
    {
        // The slot must be emptied first, because registering over a different comparator is
        // refused. This also runs when an ASSERT leaves the test early.
        sort_unregister_compare(type);
        if (compare)
            sort_register_compare(type, compare, whole);
    }
};

TEST(SortRegistry, RegisteredComparatorsAreLookedUpAndUnknownTypesRefused)
{
    SortSlotSaved saved(SORT_SERVERS);
    EXPECT_EQ(sort_compare_of(SORT_SERVERS), nullptr);
    Lines empty({"b", "a", "C"});
    empty.sort(SORT_SERVERS);  // an empty slot compares the texts
    EXPECT_EQ(empty.texts(), (Texts{"a", "b", "C"}));

    ASSERT_EQ(sort_register_compare(SORT_SERVERS, reversed_text, nullptr), 1);
    EXPECT_EQ(sort_compare_of(SORT_SERVERS), reversed_text);
    EXPECT_EQ(sort_whole_of(SORT_SERVERS), nullptr);
    Lines l({"b", "a", "C"});
    l.sort(SORT_SERVERS);
    EXPECT_EQ(l.texts(), (Texts{"C", "b", "a"}));
    expect_links_whole(l.head);
    // A direct comparison uses the registered function too: a against C is negative by text, so
    // the reversed result is positive.
    EXPECT_GT(sort_compare_lines(l.head->next->next, l.head, SORT_SERVERS, nullptr), 0);
    EXPECT_EQ(sort_register_compare(SORT_SERVERS, reversed_text, nullptr), 1);  // the same again
    EXPECT_EQ(sort_register_compare(SORT_SERVERS, all_equal, nullptr), 0);      // another one
    EXPECT_EQ(sort_compare_of(SORT_SERVERS), reversed_text);

    // A whole-list sort of the type's owner that refuses leaves the list as it was.
    ASSERT_EQ(sort_unregister_compare(SORT_SERVERS), 1);
    EXPECT_EQ(sort_unregister_compare(SORT_SERVERS), 0);
    ASSERT_EQ(sort_register_compare(SORT_SERVERS, reversed_text, refuse_sort), 1);
    EXPECT_EQ(sort_whole_of(SORT_SERVERS), refuse_sort);
    // Neither the comparator, which would give C, b, a, nor the text order may step in after the
    // refusal.
    Lines kept({"b", "a", "C"});
    kept.sort(SORT_SERVERS);
    EXPECT_EQ(kept.texts(), (Texts{"b", "a", "C"}));

    // Types that are not registered: core's own and unknown ones.
    for (int type : std::initializer_list<int>{SORT_TEXT, SORT_TAG, SORT_URLS, SORT_SUCCESS, 99, -1}) {
        EXPECT_EQ(sort_register_compare(type, reversed_text, nullptr), 0) << type;
        EXPECT_EQ(sort_compare_of(type), nullptr) << type;
        EXPECT_EQ(sort_unregister_compare(type), 0) << type;
    }
    EXPECT_EQ(sort_register_compare(SORT_ROTATION, nullptr, nullptr), 0);
}

}  // namespace
