/*
 * Checks nick, word and channel completion by calling the tabcomp functions directly and comparing
 * the strings and lists they leave. The target tests fill the two recent-target lists of a Conn
 * and read them back through list(), oldest entry first, with a star after a node whose tag is
 * set. The other tests need no connection: they pass text and a caret, nick rows or channel names.
 * In the cycling tests the order of calls matters, since a step starts from the mark or index that
 * the step before it left.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/textline.h"
#include "display/tabcomp.h"
#include "irc/services.h"

namespace {

struct Conn {
    std::unique_ptr<ServerConnection> c{new ServerConnection()};
    Conn()
    {
        std::strcpy(c->nick, "me");
        std::strcpy(c->server_host, "irc.example");
        std::strcpy(c->prefix_symbols, "@%+");
    }
    // The body runs before the member c is destroyed, so both list heads can still be read here.
    ~Conn()
    {
        list_free(&c->recent_targets[0]);
        list_free(&c->recent_targets[1]);
    }
    // The number is the one given to tabcomp_add_target, so 1 reads recent_targets[0]; pass only 1
    // or 2.
    std::vector<std::string> list(int which) const
    {
        std::vector<std::string> v;
        for (TextLine *n = c->recent_targets[which - 1]; n; n = n->next)
            v.push_back(std::string(n->text) + (n->tag ? "*" : ""));
        return v;
    }
};

std::string word_at(const char *text, int caret)
{
    int s = 0, e = 0;
    if (!tabcomp_word_span(text, caret, &s, &e))
        return "<none>";
    return std::string(text + s, e - s);
}

}  // namespace

TEST(TabcompTargets, AddKeepsTwentyAndIgnoresServersAndSelf)
{
    Conn k;
    for (const char *nick : {"a.b", "me", "ME", "irc.example", ""})
        EXPECT_EQ(tabcomp_add_target(nick, 1, k.c.get()), 0) << nick;
    // With 21 names for 20 places the oldest, n0, drops out, which leaves n1 at the head.
    for (int i = 0; i < 21; i++)
        tabcomp_add_target(("n" + std::to_string(i)).c_str(), 1, k.c.get());
    std::vector<std::string> v = k.list(1);
    ASSERT_EQ(v.size(), 20u);
    EXPECT_EQ(v.front(), "n1");
    EXPECT_EQ(v.back(), "n20");
    // An equal nick (any case) moves to the newest place, keeping its mark.
    k.c->recent_targets[0]->tag = 1;
    // The node takes the new spelling as well as the newest place, so the head is now n2 and the
    // count is unchanged.
    tabcomp_add_target("N1", 1, k.c.get());
    v = k.list(1);
    ASSERT_EQ(v.size(), 20u);
    EXPECT_EQ(v.back(), "N1*");
    EXPECT_EQ(v.front(), "n2");
    EXPECT_EQ(k.list(2).size(), 0u);
}

TEST(TabcompTargets, MsgCyclingRenameAndForget)
{
    Conn k;
    for (const char *nick : {"x", "y", "z"})
        tabcomp_add_target(nick, 1, k.c.get());
    char nick[300];
    std::vector<std::string> seen;
    // Three names take four steps: newest to oldest, then an empty string that still returns 1.
    for (int i = 0; i < 4; i++) {
        ASSERT_EQ(tabcomp_cycle_step(k.c->recent_targets[0], nick, sizeof nick), 1);
        seen.push_back(nick);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"z", "y", "x", ""}));

    // A rename keeps the cycle mark on the node.
    tabcomp_cycle_step(k.c->recent_targets[0], nick, sizeof nick);
    // The step before this one started over at z after the empty result, so this one reaches y and
    // leaves the mark there.
    tabcomp_cycle_step(k.c->recent_targets[0], nick, sizeof nick);
    EXPECT_STREQ(nick, "y");
    tabcomp_rename_target("Y", "yy", k.c.get());
    EXPECT_EQ(k.list(1), (std::vector<std::string>{"x", "yy*", "z"}));
    tabcomp_cycle_step(k.c->recent_targets[0], nick, sizeof nick);
    EXPECT_STREQ(nick, "x");

    // Removing a marked nick hands the mark to the node after it.
    tabcomp_add_target("yy", 2, k.c.get());
    EXPECT_EQ(tabcomp_remove_target("X", k.c.get()), 1);
    EXPECT_EQ(k.list(1), (std::vector<std::string>{"yy*", "z"}));
    EXPECT_EQ(tabcomp_remove_target("yy", k.c.get()), 1);
    // One removal clears the name from both lists; "yy" had been added to list 2 as well.
    EXPECT_EQ(k.list(2).size(), 0u);
    EXPECT_EQ(tabcomp_remove_target("nobody", k.c.get()), 0);

    tabcomp_reset(k.c.get());
    EXPECT_EQ(k.list(1), (std::vector<std::string>{"z"}));
    EXPECT_EQ(k.c->tab_nick_index, -1);
    // A missing list returns 0, unlike the end of a cycle, which returns 1 with an empty nick.
    EXPECT_EQ(tabcomp_cycle_step(nullptr, nick, sizeof nick), 0);
}

TEST(TabcompText, MsgLinesAndTabWanted)
{
    struct Case {
        const char *text;
        int bare;
    } bare[] = {{"/msg ", 1}, {"/MSG    ", 1}, {"/msg bob", 1}, {"/msg bob  ", 1},
                {"/msg bob hi", 0}, {"/msg $me", 0}, {"/msg %x", 0}, {"/msgbob", 0}, {"", 0}};
    for (const Case &c : bare)
        EXPECT_EQ(tabcomp_is_bare_msg(c.text), c.bare) << c.text;

    EXPECT_EQ(tabcomp_text_wants_tab("/msg b", 6), 1);
    EXPECT_EQ(tabcomp_text_wants_tab("abc ", 4), 0);
    EXPECT_EQ(tabcomp_text_wants_tab("abc", 3), 1);
    EXPECT_EQ(tabcomp_text_wants_tab(" abc", 0), 0);
    EXPECT_EQ(tabcomp_text_wants_tab("abc", 0), 1);
    EXPECT_EQ(tabcomp_text_wants_tab("", 0), 0);

    char nick[300];
    EXPECT_EQ(tabcomp_msg_nick("  /Msg z ", nick, sizeof nick), 1);
    EXPECT_STREQ(nick, "z");
    EXPECT_EQ(tabcomp_msg_nick("/msg ", nick, sizeof nick), 0);
    EXPECT_EQ(tabcomp_msg_nick("hello", nick, sizeof nick), 0);
}

// A caret at the start or the end of a word finds it. An open call yields the argument being
// typed, "bo", while a closed one counts as a single word.
TEST(TabcompWord, FindsTheWordAtTheCaret)
{
    struct Case {
        const char *text;
        int caret;
        const char *word;
    } cases[] = {
        {"al", 2, "al"},
        {"hi al there", 5, "al"},
        {"hi al there", 3, "al"},
        {"hi ", 3, "<none>"},
        {"", 0, "<none>"},
        {"x $calc(1,bo", 12, "bo"},
        {"$calc(1,bo)", 11, "$calc(1,bo)"},
        {"#a,#b", 5, "#b"},
        {"=nick", 5, "nick"},
        {"a,", 2, "<none>"},
        {"((,", 3, "<none>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(word_at(c.text, c.caret), c.word) << c.text << " @" << c.caret;
}

TEST(TabcompWord, SymbolsAndPatterns)
{
    int lone = 0;
    std::string w = "@b";
    EXPECT_EQ(tabcomp_take_symbol(w, "@%+", &lone), '@');
    EXPECT_EQ(w, "b");
    w = "%var";
    EXPECT_EQ(tabcomp_take_symbol(w, "@%+", &lone), 0);
    w = "+";
    EXPECT_EQ(tabcomp_take_symbol(w, "@%+", &lone), '+');
    // The flag is set when the symbol is the whole word, with no nick after it.
    EXPECT_EQ(lone, 1);

    EXPECT_EQ(tabcomp_keeps_pattern("al", "alice"), 1);
    EXPECT_EQ(tabcomp_keeps_pattern("al", "ALICE"), 1);
    EXPECT_EQ(tabcomp_keeps_pattern("$me", "$ME"), 0);
    EXPECT_EQ(tabcomp_keeps_pattern("$me", "$meow"), 1);
    EXPECT_EQ(tabcomp_keeps_pattern("a*e", "alice"), 1);
    EXPECT_EQ(tabcomp_keeps_pattern("a*e", "a*x"), 0);
    EXPECT_EQ(tabcomp_keeps_pattern("", "al"), 0);
    EXPECT_EQ(tabcomp_keeps_pattern("bo", "al"), 0);
}

TEST(TabcompRows, CyclesThroughMatchingNicks)
{
    std::vector<std::string> rows = {"al", "alice", "bob"};
    int index = -1;
    std::vector<std::string> got;
    for (int i = 0; i < 3; i++)
        got.push_back(tabcomp_search_rows(rows, &index, "al", 0, "@%+"));
    EXPECT_EQ(got, (std::vector<std::string>{"al", "alice", "al"}));

    std::vector<std::string> ops = {"\x02@bob\x02", "+cy", "al"};
    index = -1;
    EXPECT_EQ(tabcomp_search_rows(ops, &index, "b", '@', "@%+"), "bob");
    index = -1;
    EXPECT_EQ(tabcomp_search_rows(ops, &index, "b", '+', "@%+"), "");
    // A search without a match leaves the index where it was.
    EXPECT_EQ(index, -1);
    index = -1;
    EXPECT_EQ(tabcomp_search_rows(ops, &index, "*y", 0, "@%+"), "cy");
}

TEST(TabcompChannels, CurrentFirstThenSortedAndWrapping)
{
    std::vector<std::string> names =
        tabcomp_channel_candidates({"#qb", "#QA", "#other", "#qb", "#qz"}, "#qz");
    // Five names become four: the current channel goes first and is not repeated, the second "#qb"
    // is dropped, and case is ignored in sorting, so "#other" precedes "#QA".
    EXPECT_EQ(names, (std::vector<std::string>{"#qz", "#other", "#QA", "#qb"}));
    names = tabcomp_channel_candidates({"#qa", "#qb"}, "#qz");
    int index = 0;
    std::vector<std::string> got;
    for (int i = 0; i < 4; i++)
        got.push_back(tabcomp_search_channels(names, &index, "#q"));
    EXPECT_EQ(got, (std::vector<std::string>{"#qz", "#qa", "#qb", "#qz"}));
    index = 2;
    EXPECT_EQ(tabcomp_search_channels(names, &index, "#x"), "");
    EXPECT_EQ(index, 2);
}

TEST(TabcompText, BuildStaysWithinTheLineLength)
{
    EXPECT_EQ(tabcomp_build_text("hi ", "alice", " there"), "hi alice there");
    std::string before(4148, 'b');
    // A name that does not fit is left out whole, not cut: 4148 + 3 + 1 would make 4152
    // characters, while the text around it makes 4149.
    EXPECT_EQ(tabcomp_build_text(before, "xyz", "!"), before + "!");
}
