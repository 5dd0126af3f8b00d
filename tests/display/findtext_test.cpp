#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/textline.h"
#include "display/findtext.h"

namespace {

struct Lines {
    TextLine *head = nullptr;
    explicit Lines(std::initializer_list<const char *> texts)
    {
        for (const char *t : texts)
            head = list_append(head, t, 0);
    }
    ~Lines() { list_free(&head); }
};

}  // namespace

TEST(FindWindow, WalksPiecesUpAndDownIgnoringCodes)
{
    Lines l({"f\x03" "04oo 1", "bar", "foo 2", "baz"});
    // The view is at the end (piece 3 at the bottom).
    EXPECT_EQ(find_piece(l.head, 3, 0, "FOO"), 2);
    EXPECT_EQ(find_piece(l.head, 2, 0, "foo"), 0);
    EXPECT_EQ(find_piece(l.head, 0, 0, "foo"), -1);
    // Down from the top finds the next piece, not the one at the bottom of the view.
    EXPECT_EQ(find_piece(l.head, 0, 1, "foo"), 2);
    EXPECT_EQ(find_piece(l.head, 2, 1, "foo"), -1);
    EXPECT_EQ(find_piece(l.head, 3, 1, "ba"), -1);
    EXPECT_EQ(find_piece(l.head, 3, 0, ""), -1);
    EXPECT_EQ(find_piece(nullptr, 3, 0, "x"), -1);
}

TEST(FindHistory, CurrentFirstNoDuplicatesBounded)
{
    std::vector<std::string> entries;
    for (int i = 0; i < 20; i++)
        entries.push_back("e" + std::to_string(i));
    entries.insert(entries.begin() + 2, "NEW");
    std::vector<std::string> out = find_history_order("new", entries, 15);
    ASSERT_EQ(out.size(), 15u);
    EXPECT_EQ(out[0], "new");
    EXPECT_EQ(out[1], "e0");
    EXPECT_EQ(out[14], "e13");
    EXPECT_EQ(find_history_order("", {"a", "A", "b"}, 10), (std::vector<std::string>{"a", "b"}));
}

TEST(FindReplace, AllAndPromptAnswers)
{
    std::string text = "a a a";
    int stopped = 0;
    size_t caret = 0;
    EXPECT_EQ(find_replace_all(text, 0, "a", "aa", nullptr, &stopped, &caret), 3);
    EXPECT_EQ(text, "aa aa aa");
    EXPECT_EQ(caret, 8u);

    // All at the first question replaces the rest without asking again.
    text = "A b a b a";
    int asked = 0;
    auto all = [&](size_t) {
        asked++;
        return (int)FIND_ANSWER_ALL;
    };
    EXPECT_EQ(find_replace_all(text, 0, "a", "x", all, &stopped, &caret), 3);
    EXPECT_EQ(text, "x b x b x");
    EXPECT_EQ(asked, 1);

    // No skips, Yes replaces, Cancel stops.
    text = "a a a";
    std::vector<int> answers = {FIND_ANSWER_NO, FIND_ANSWER_YES, FIND_ANSWER_CANCEL};
    size_t k = 0;
    auto scripted = [&](size_t) { return answers[k++]; };
    EXPECT_EQ(find_replace_all(text, 0, "a", "b", scripted, &stopped, &caret), 1);
    EXPECT_EQ(text, "a b a");
    EXPECT_EQ(stopped, 1);

    // An empty replacement takes adjacent occurrences too, and stops as the text shrinks.
    text = "aaa";
    EXPECT_EQ(find_replace_all(text, 0, "a", "", nullptr, &stopped, &caret), 3);
    EXPECT_EQ(text, "");
    EXPECT_EQ(caret, 0u);
    // A replacement holding the text goes on after itself.
    text = "aa";
    EXPECT_EQ(find_replace_all(text, 0, "a", "aa", nullptr, &stopped, &caret), 2);
    EXPECT_EQ(text, "aaaa");

    // Each question names the place in the text as replaced so far, so that the control
    // showing that text highlights the occurrence asked about.
    text = "ab ab ab";
    std::vector<std::string> asked_at;
    auto look = [&](size_t at) {
        asked_at.push_back(text.substr(at, 2));
        return (int)FIND_ANSWER_YES;
    };
    EXPECT_EQ(find_replace_all(text, 0, "ab", "longer", look, &stopped, &caret), 3);
    EXPECT_EQ(asked_at, (std::vector<std::string>{"ab", "ab", "ab"}));
    EXPECT_EQ(text, "longer longer longer");
}
