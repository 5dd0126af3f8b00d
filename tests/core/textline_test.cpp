/*
 * Exercises a doubly linked list of text nodes, the line id counter, and the joining and searching
 * of logical lines, which are runs of nodes sharing one id. In a list the head's prev points to
 * the tail and the tail's next is null. Tests build a list with make_list or make_pieces, change
 * it, and pass it to texts_of, which checks the links while collecting the texts. An operation may
 * change the first node, so the returned head replaces the old one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/text.h"
#include "core/textline.h"

namespace {

// Checks the list invariants and returns the texts in order.
std::vector<std::string> texts_of(TextLine *head)
{
    std::vector<std::string> out;
    if (!head)
        return out;
    TextLine *prev = nullptr;
    for (TextLine *n = head; n; n = n->next) {
        // The head is skipped here because its prev points to the tail, which is known only after
        // the walk.
        if (prev) {
            EXPECT_EQ(n->prev, prev) << "prev link of " << n->text;
        }
        out.push_back(n->text);
        prev = n;
    }
    // prev is now the last node visited. For a single node that is the head, so its prev must
    // point to itself.
    EXPECT_EQ(head->prev, prev) << "head's prev is not the tail";
    EXPECT_EQ(prev->next, nullptr);
    return out;
}

TextLine *make_list(std::initializer_list<const char *> items)
{
    TextLine *head = nullptr;
    for (const char *s : items)
        head = list_append(head, s, 0);
    return head;
}

using Texts = std::vector<std::string>;

TEST(TextLineList, AppendLinksTheTail)
{
    TextLine *head = list_append(nullptr, "one", 7);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->prev, head);
    EXPECT_EQ(head->next, nullptr);
    EXPECT_EQ(head->tag, 7);
    EXPECT_EQ(head->num1, 0);
    EXPECT_EQ(head->text2, nullptr);

    EXPECT_EQ(list_append(head, "two", 0), head);
    EXPECT_EQ(head->prev, head->next);
    EXPECT_EQ(head->next->next, nullptr);
    EXPECT_EQ(texts_of(head), (Texts{"one", "two"}));
    EXPECT_EQ(list_count(head), 2);

    // A null text changes nothing and reports failure.
    EXPECT_EQ(list_append(head, nullptr, 0), nullptr);
    // The null above is not stored in head, since head still owns both nodes and is needed to free
    // them.
    EXPECT_EQ(list_count(head), 2);
    list_free(&head);
    EXPECT_EQ(head, nullptr);
}

TEST(TextLineList, LongTextIsCutAndAWritableSourceWithIt)
{
    // 5000 characters and a terminator. data() gives a plain char pointer, so list_append can cut
    // the caller's buffer as well; c_str() below gives a const one.
    std::vector<char> src(5001, 'x');
    src[5000] = 0;
    TextLine *head = list_append(nullptr, src.data(), 0);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(std::strlen(head->text), 4150u);
    EXPECT_EQ(std::strlen(src.data()), 4150u);

    // A const source is copied and left as it was.
    const std::string constant(5000, 'y');
    head = list_append(head, constant.c_str(), 0);
    EXPECT_EQ(std::strlen(head->prev->text), 4150u);
    EXPECT_EQ(std::strlen(constant.c_str()), 5000u);
    list_free(&head);
}

TEST(TextLineList, PopBothEnds)
{
    TextLine *one = make_list({"only"});
    EXPECT_EQ(list_pop_back(one), nullptr);
    one = make_list({"only"});
    EXPECT_EQ(list_pop_front(one), nullptr);
    EXPECT_EQ(list_pop_front(nullptr), nullptr);
    EXPECT_EQ(list_pop_back(nullptr), nullptr);

    TextLine *head = make_list({"a", "b", "c"});
    head = list_pop_front(head);
    EXPECT_EQ(texts_of(head), (Texts{"b", "c"}));
    head = list_pop_back(head);
    EXPECT_EQ(texts_of(head), (Texts{"b"}));
    EXPECT_EQ(head->prev, head);
    list_free(&head);
}

TEST(TextLineList, RemoveAnyPosition)
{
    TextLine *head = make_list({"a", "b", "c", "d"});
    head = list_remove(head, head->prev);  // tail
    EXPECT_EQ(texts_of(head), (Texts{"a", "b", "c"}));
    head = list_remove(head, head->next);  // middle
    EXPECT_EQ(texts_of(head), (Texts{"a", "c"}));
    TextLine *tail = head->prev;
    head = list_remove(head, head);  // head
    EXPECT_EQ(texts_of(head), (Texts{"c"}));
    EXPECT_EQ(head, tail);
    EXPECT_EQ(list_remove(head, nullptr), head);
    // A null list gives null even when a node is passed, and the node must survive, as the next
    // call removes it.
    EXPECT_EQ(list_remove(nullptr, head), nullptr);
    head = list_remove(head, head);
    EXPECT_EQ(head, nullptr);
}

TEST(TextLineList, MoveToFront)
{
    TextLine *head = make_list({"a", "b", "c"});
    TextLine *b = head->next;
    head = list_move_to_front(head, head->prev);
    EXPECT_EQ(texts_of(head), (Texts{"c", "a", "b"}));
    EXPECT_EQ(head->prev, b);
    EXPECT_EQ(b->next, nullptr);

    head = list_move_to_front(head, head->next);  // middle
    EXPECT_EQ(texts_of(head), (Texts{"a", "c", "b"}));
    EXPECT_EQ(list_move_to_front(head, head), head);
    EXPECT_EQ(list_move_to_front(head, nullptr), head);
    list_free(&head);

    // With no list the node becomes a one-node list.
    TextLine *n = make_list({"z"});
    TextLine *moved = list_move_to_front(nullptr, n);
    EXPECT_EQ(moved, n);
    EXPECT_EQ(texts_of(moved), (Texts{"z"}));
    list_free(&moved);
}

TEST(TextLineList, SpliceInFrontInsideAndAtTheEnd)
{
    struct Case {
        int before;  // -1 none (append), else index in the first list
        Texts expected;
    } cases[] = {
        {-1, {"a", "b", "x", "y"}},
        {0, {"x", "y", "a", "b"}},
        {1, {"a", "x", "y", "b"}},
    };
    for (const Case &c : cases) {
        TextLine *head = make_list({"a", "b"});
        // Taken before the splice: with x and y in front, this node is still the end of the joined
        // list and the new head must point back to it.
        TextLine *first_tail = head->prev;
        TextLine *other = make_list({"x", "y"});
        TextLine *before = c.before < 0 ? nullptr : c.before == 0 ? head : head->next;
        TextLine *result = list_splice(head, before, other);
        EXPECT_EQ(texts_of(result), c.expected) << "before " << c.before;
        if (c.before == 0) {
            EXPECT_EQ(result, other);
            EXPECT_EQ(result->prev, first_tail);
        }
        list_free(&result);
    }
    TextLine *head = make_list({"a"});
    EXPECT_EQ(list_splice(head, nullptr, nullptr), head);
    EXPECT_EQ(list_splice(nullptr, nullptr, head), head);
    list_free(&head);
}

TEST(TextLineList, PushFrontUniqueDropsEqualTextsIgnoringCase)
{
    TextLine *head = make_list({"abc", "x", "ABC"});
    // With the third argument 1, both abc and ABC go, the old head among them, and the new abc
    // stands in front of x. With 0 in the next call, x stays beside X.
    head = list_push_front(head, "abc", 1, 0);
    EXPECT_EQ(texts_of(head), (Texts{"abc", "x"}));
    head = list_push_front(head, "X", 0, 0);
    EXPECT_EQ(texts_of(head), (Texts{"X", "abc", "x"}));
    EXPECT_EQ(list_push_front(head, nullptr, 1, 0), nullptr);
    list_free(&head);

    TextLine *one = list_push_front(nullptr, "solo", 1, 3);
    EXPECT_EQ(texts_of(one), (Texts{"solo"}));
    EXPECT_EQ(one->tag, 3);
    list_free(&one);
}

TEST(TextLineList, CloneIsDeepAndComplete)
{
    TextLine *head = make_list({"a", "b"});
    head->text2 = strdup("second");
    head->next->num1 = 5;
    head->next->num13 = -9;
    head->next->tag = 42;
    TextLine *copy = list_clone(head);
    EXPECT_EQ(texts_of(copy), (Texts{"a", "b"}));
    // Equal texts at different addresses prove a real copy, which matters because both lists are
    // freed separately.
    EXPECT_NE(copy->text, head->text);
    ASSERT_NE(copy->text2, nullptr);
    EXPECT_STREQ(copy->text2, "second");
    EXPECT_NE(copy->text2, head->text2);
    EXPECT_EQ(copy->next->num1, 5);
    EXPECT_EQ(copy->next->num13, -9);
    EXPECT_EQ(copy->next->tag, 42);
    EXPECT_EQ(list_clone(nullptr), nullptr);
    list_free(&head);
    list_free(&copy);
}

TEST(LineIds, WrapFrom9000To1)
{
    last_line_id = 0;
    int id = 0;
    // From 0 the first 9000 calls give 1 to 9000, and call 9001 gives 1 again, so 0 is not handed
    // out.
    for (int i = 0; i < 9001; i++)
        id = line_id_next();
    EXPECT_EQ(id, 1);
    last_line_id = 8999;
    EXPECT_EQ(line_id_next(), 9000);
    EXPECT_EQ(line_id_next(), 1);
}

// Builds window pieces: each entry is {line id, indent, text}.
struct Piece {
    int id;
    int indent;
    std::string text;
};

TextLine *make_pieces(const std::vector<Piece> &pieces)
{
    TextLine *head = nullptr;
    for (const Piece &p : pieces) {
        head = list_append(head, p.text.c_str(), 0);
        // The new node is the tail, reached through the head's prev. list_append takes only the
        // text and tag, so id and indent are set afterwards.
        head->prev->num1 = p.id;
        head->prev->num3 = p.indent;
    }
    return head;
}

TEST(LogicalLines, JoinDropsContinuationIndent)
{
    TextLine *head = make_pieces({{1, 0, "hello "}, {1, 3, "   world"}, {1, 3, "    !"}, {1, 2, "  "},
                                  {2, 0, "next"}});
    char out[BUF_LINE];
    // Each piece loses its indent in leading characters: three off the second leaves world, three
    // off the third leaves one space and !, and two off the fourth leaves nothing. The result is
    // the last piece joined, so its next starts the following logical line.
    TextLine *last = linebuf_join_logical(head, out);
    EXPECT_STREQ(out, "hello world !");
    EXPECT_EQ(last, head->next->next->next);
    EXPECT_EQ(linebuf_join_logical(head, nullptr), last);
    EXPECT_EQ(linebuf_join_logical(last->next, out), last->next);
    EXPECT_STREQ(out, "next");
    EXPECT_EQ(linebuf_join_logical(nullptr, out), nullptr);
    list_free(&head);
}

TEST(LogicalLines, JoinStopsBeforeExceedingTheLineLimit)
{
    TextLine *head = make_pieces({{4, 0, std::string(4000, 'a')}, {4, 0, std::string(150, 'b')},
                                  {4, 0, "c"}});
    char out[BUF_LINE];
    // 4000 + 150 fills the limit of 4150 exactly, and c would make 4151. Here the result is the
    // first piece left out, not the last one joined.
    TextLine *stop = linebuf_join_logical(head, out);
    EXPECT_EQ(stop, head->prev);
    EXPECT_EQ(std::strlen(out), 4150u);
    list_free(&head);
}

TEST(LogicalLines, FindMatchesWholeJoinedLinesExactly)
{
    // The pieces with id 2 join to Beta gamma. The third piece on its own keeps its leading space,
    // so a search for gamma passes it and ends at the fourth.
    TextLine *head = make_pieces({{1, 0, "alpha"}, {2, 0, "Beta "}, {2, 1, " gamma"}, {3, 0, "gamma"}});
    char work[BUF_LINE];
    EXPECT_EQ(linebuf_find_logical(head, "Beta gamma", work), head->next);
    EXPECT_EQ(linebuf_find_logical(head, "beta gamma", work), nullptr);
    // Continuation pieces are tried as starts too.
    EXPECT_EQ(linebuf_find_logical(head, "gamma", work), head->next->next->next);
    EXPECT_EQ(linebuf_find_logical(head, "alpha", nullptr), head);
    EXPECT_EQ(linebuf_find_logical(head, nullptr, work), nullptr);
    list_free(&head);

    // A start whose join would pass the limit never matches.
    TextLine *big = make_pieces({{5, 0, std::string(4150, 'a')}, {5, 0, "b"}});
    // The first piece alone equals the wanted text, but b shares its id and would make 4151
    // characters, so that start is rejected. Starting at b works.
    EXPECT_EQ(linebuf_find_logical(big, std::string(4150, 'a').c_str(), work), nullptr);
    EXPECT_EQ(linebuf_find_logical(big, "b", work), big->next);
    list_free(&big);
}

}  // namespace
