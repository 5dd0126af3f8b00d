// The internal address list: letter lists and key lookups, renames with their mark,
// pruning on part, the $ial and $ialchan queries.
#include "core/hashtable.h"
#include "irc/engine_fixture.h"

#include <cstdlib>

#include "identifiers/idf_fixture.h"
#include "display/nicklist.h"
#include "irc/helpers.h"

namespace {

// The fixture tests the list through small helpers: set() stores an address, address_of() looks
// one up by nick, query() asks as $ial does, and channel() builds windows with a nick list.
// Address entries live on the connection, while membership is found through win_list, so the
// fixture swaps out that global for the length of a test.
struct IalTest : EngineTest {
    std::vector<Window *> made;
    Window *saved_windows = nullptr;

    void SetUp() override
    {
        EngineTest::SetUp();
        saved_windows = win_list;
        // With the list emptied, channel walks meet only the windows a test makes with channel();
        // the old head waits in saved_windows.
        win_list = nullptr;
        conn_reset_mode_tables(conn);
    }
    void TearDown() override
    {
        // The loop relies on win_free_record taking the record off win_list, as nothing else here
        // moves the head on.
        while (win_list)
            win_free_record(win_list);
        // The saved windows go back before the base teardown, which then finds the list as its own
        // SetUp left it.
        win_list = saved_windows;
        EngineTest::TearDown();
    }
    // Builds a channel record without opening a window. The number beside each nick goes to
    // nicklist_update as its mode bits, so {"bob", 8 | 1} gives bob a prefix and {"amy", 1} gives
    // none.
    Window *channel(const char *name, std::vector<std::pair<const char *, int>> nicks)
    {
        Window *w = win_alloc_record(1);
        w->kind = WIN_KIND_CHANNEL;
        w->connection = conn;
        buf_copy(w->name, name);
        hash_init(&w->nickHash, 99);
        // A made-up handle, different for each window because the id is part of it: id 3 gives
        // 0x6003.
        w->hwnd = (HWND)(uintptr_t)(0x6000 + w->id);
        for (auto &n : nicks)
            nicklist_update(n.first, w, NICK_ADD, n.second);
        return w;
    }
    void set(const char *nick, const char *address)
    {
        std::string key = std::string(nick) + "!";
        int changed = 0;
        ial_op(key.c_str(), address, IAL_SET, &changed, conn);
    }
    // Gives the whole "nick!address" text. A nick without an entry comes back as "nick!", which is
    // how the tests tell that an entry is gone.
    std::string address_of(const char *nick)
    {
        char out[BUF_NAME];
        ial_get_address(nick, out, conn);
        return out;
    }
    // With n as 0 the answer is the number of matches; from 1 upwards it is the nth match, or the
    // part of it that prop names.
    std::string query(const char *mask, const char *chan, int n, const char *prop = "")
    {
        char out[BUF_LINE];
        ial_query(mask, chan, n, prop, out, conn);
        return out;
    }
};

TEST_F(IalTest, EntriesGoToTheirLetterListAndAreFoundByKey)
{
    set("Bob", "b@h.ex");
    set("[x]", "x@y");
    set("_u", "u@v");
    // The list number is the first letter counted from a, whatever its case: "Bob" goes to 1 and
    // "zed" to 25. Nicks that start with something else, here "[x]" and "_u", share list 26.
    ASSERT_NE(nullptr, conn->ial_letters[1]);
    EXPECT_STREQ("Bob!b@h.ex", conn->ial_letters[1]->text);
    // For "Bob" the tag is 'o', the second character of the nick.
    EXPECT_EQ('o', conn->ial_letters[1]->tag);
    ASSERT_EQ(2, list_count(conn->ial_letters[26]));
    EXPECT_EQ("[x]!x@y", address_of("[X]"));
    EXPECT_EQ("Bob!b@h.ex", address_of("BOB"));
    EXPECT_EQ("nobody!", address_of("nobody"));

    // The fallback scan finds the same entries without the hash.
    hash_clear(&conn->ial_index, 1);
    EXPECT_EQ("[x]!x@y", address_of("[x]"));
    EXPECT_EQ("Bob!b@h.ex", address_of("bob"));
}

TEST_F(IalTest, SetChangesOnlyOnANewAddress)
{
    int changed = -1;
    ial_op("bob!", "b@h", IAL_SET, &changed, conn);
    EXPECT_EQ(1, changed);
    // Addresses are compared without regard to case, so "B@H" over "b@h" counts as no change.
    ial_op("bob!", "B@H", IAL_SET, &changed, conn);
    EXPECT_EQ(0, changed);
    ial_op("bob!", "b@other", IAL_SET, &changed, conn);
    EXPECT_EQ(1, changed);
    EXPECT_EQ("bob!b@other", address_of("bob"));
    EXPECT_EQ(nullptr, ial_op("amy!", nullptr, IAL_SET, &changed, conn));  // no address: nothing added
    // The flag still held 1 from the call before, so this also shows that ial_op writes 0 when it
    // does nothing.
    EXPECT_EQ(0, changed);
    ial_op("bob!", nullptr, IAL_REMOVE, &changed, conn);
    EXPECT_EQ(1, changed);
    // With a null buffer the call only returns the entry, and null when there is none.
    EXPECT_EQ(nullptr, ial_get_address("bob", nullptr, conn));
    EXPECT_EQ(nullptr, conn->ial_letters[1]);
}

TEST_F(IalTest, RenameMovesTheEntryWithItsMark)
{
    set("bob", "b@h");
    IalEntry *e = ial_get_address("bob", nullptr, conn);
    ASSERT_NE(nullptr, e);
    e->text2 = strdup("friend");
    int changed = 0;
    // For a rename the second argument is the new nick alone; the address b@h is carried over from
    // the old entry.
    IalEntry *moved = ial_op("bob!", "zed", IAL_RENAME, &changed, conn);
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(1, changed);
    EXPECT_EQ(nullptr, conn->ial_letters[1]);
    EXPECT_STREQ("zed!b@h", conn->ial_letters[25]->text);
    EXPECT_STREQ("friend", conn->ial_letters[25]->text2);
    EXPECT_EQ(nullptr, ial_get_address("bob", nullptr, conn));
    // The returned entry is the one the index now finds under the new nick, so a caller can go on
    // with it.
    EXPECT_EQ(moved, ial_get_address("ZED", nullptr, conn));
    EXPECT_EQ("friend", query("zed", nullptr, 1, "mark"));
}

// A rename onto a nick that already has an entry leaves one entry under that key, the
// renamed one, reachable by key and by its letter list.
TEST_F(IalTest, RenameOntoAnExistingNickKeepsOneEntry)
{
    set("bob", "b@h1");
    set("carl", "c@h2");
    int changed = 0;
    ASSERT_NE(nullptr, ial_op("carl!", "Bob", IAL_RENAME, &changed, conn));
    EXPECT_EQ("1", query("*", nullptr, 0));
    // Carl's address wins over the one bob had, and the nick is spelled as the rename gave it.
    EXPECT_EQ("Bob!c@h2", address_of("bob"));
    EXPECT_EQ(1, list_count(conn->ial_letters[1]));
    // One removal has to bring the count to 0; a leftover entry under the same key would still be
    // counted.
    ial_op("bob!", nullptr, IAL_REMOVE, &changed, conn);
    EXPECT_EQ("0", query("*", nullptr, 0));
}

TEST_F(IalTest, PrefixUpdatesStopWhenSwitchedOffButRemovalsGoOn)
{
    ial_update_from_prefix("bob", "b@h", nullptr, 0, conn);
    EXPECT_EQ("bob!b@h", address_of("bob"));
    conn->ial_enabled = 0;
    ial_update_from_prefix("amy", "a@h", nullptr, 0, conn);
    // Neither update gets through with the switch off: amy gains no entry and bob keeps b@h.
    ial_update_from_prefix("bob", "zed", nullptr, 1, conn);
    EXPECT_EQ("amy!", address_of("amy"));
    EXPECT_EQ("bob!b@h", address_of("bob"));
    // Bob is on no channel here, so the removal works without being forced.
    ial_remove_nick(nullptr, "bob", nullptr, 0, conn);
    EXPECT_EQ("bob!", address_of("bob"));
}

TEST_F(IalTest, PartingPrunesOnlyNicksOnNoOtherJoinedChannel)
{
    // Bob is only on #a, amy is also on #b, and cy is also on #p, where the join is unfinished.
    // Pruning #a therefore drops bob and cy and keeps amy.
    Window *a = channel("#a", {{"bob", 1}, {"amy", 1}, {"cy", 1}});
    Window *b = channel("#b", {{"amy", 1}});
    Window *pending = channel("#p", {{"cy", 1}});
    pending->channelState = 1;  // a join still under way does not count
    set("bob", "b@h");
    set("amy", "a@h");
    set("cy", "c@h");
    // Set to a value other than 0 so that the reset by the pruning can be seen.
    a->ialState = 2;
    EXPECT_EQ(1, irc_is_nick_on_channels("AMY", conn));
    EXPECT_EQ(0, irc_is_nick_on_channels("dan", conn));
    // The window is still in win_list at this point, so pruning must not count it as a channel
    // that keeps its own nicks.
    ial_prune_window_nicks(a, nullptr);
    EXPECT_EQ(0, a->ialState);
    EXPECT_EQ("bob!", address_of("bob"));
    EXPECT_EQ("amy!a@h", address_of("amy"));
    EXPECT_EQ("cy!", address_of("cy"));

    // A nick still on a joined channel stays unless forced.
    ial_remove_nick(nullptr, "amy", nullptr, 0, conn);
    EXPECT_EQ("amy!a@h", address_of("amy"));
    ial_remove_nick(nullptr, "amy", nullptr, 1, conn);
    EXPECT_EQ("amy!", address_of("amy"));
    (void)b;
}

TEST_F(IalTest, ClearEmptiesEverythingAndResetsWindowStates)
{
    Window *a = channel("#a", {{"bob", 1}});
    a->ialState = 2;
    set("bob", "b@h");
    set("[q", "q@h");
    ial_clear(0, conn);
    // Goes over the list for other characters too, which held "[q" until the clear.
    for (TextLine *head : conn->ial_letters)
        EXPECT_EQ(nullptr, head);
    EXPECT_EQ(0, a->ialState);
    EXPECT_NE(0u, conn->ial_index.count);  // the bucket array is kept
    set("bob", "b@h");
    EXPECT_EQ("bob!b@h", address_of("bob"));
}

TEST_F(IalTest, QueriesCountPickAndSplit)
{
    set("bob", "bu@host.ex");
    set("amy", "au@host.ex");
    set("[z", "zu@else.org");
    // The matches are numbered across the letter lists: for "*" amy is 1, bob 2 and "[z" 3, and
    // asking for 4 gives an empty text. A mask without "!" or "@" has to be the whole nick, so
    // "bo" does not find bob.
    struct Case {
        const char *mask;
        int n;
        const char *prop;
        const char *want;
    } cases[] = {
        {"*", 0, "", "3"},
        {"*!*@host.ex", 0, "", "2"},
        {"*", 1, "", "amy!au@host.ex"},       // lists a-z first, then the rest
        {"*", 3, "", "[z!zu@else.org"},
        {"*", 4, "", ""},
        {"bob", 1, "", "bob!bu@host.ex"},     // a bare nick takes any address
        {"bob", 0, "", "1"},
        {"bo", 0, "", "0"},
        {"*@host.ex", 2, "nick", "bob"},
        {"bob", 1, "addr", "bu@host.ex"},
        {"bob", 1, "user", "bu"},
        {"bob", 1, "host", "host.ex"},
        {"bob", 1, "mark", ""},
        {"bob", 1, "pnick", ""},               // only with a channel
        {"bob", 1, "other", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, query(c.mask, nullptr, c.n, c.prop)) << c.mask << " " << c.n << " " << c.prop;
}

TEST_F(IalTest, ChannelQueriesKeepToTheNickListAndGivePrefixedNicks)
{
    channel("#a", {{"bob", 8 | 1}, {"amy", 1}});
    set("bob", "bu@host.ex");
    set("amy", "au@host.ex");
    set("cy", "cu@host.ex");
    // Cy matches the mask but is not on #a, so the count is 2; "*" as the channel drops that limit
    // and gives 3. An unknown channel gives an empty text and not "0".
    EXPECT_EQ("2", query("*!*@host.ex", "#a", 0));
    EXPECT_EQ("3", query("*!*@host.ex", "*", 0));
    EXPECT_EQ("", query("*!*@host.ex", "#none", 0));
    EXPECT_EQ("amy", query("*!*@host.ex", "#a", 1, "pnick"));
    // The order is that of the letter lists and not of the nick list, where bob was added first.
    EXPECT_EQ("@bob", query("*!*@host.ex", "#a", 2, "pnick"));
}

TEST_F(IalTest, IdentifierHandlersCheckTheirArguments)
{
    set("bob", "bu@host.ex");
    IdfRun run;
    run.prepare("ial(", {"*", "0"});
    run.call.conn = conn;
    EXPECT_EQ(IDF_VALUE, idf_ial(&run.call));
    EXPECT_EQ("1", run.result());
    // The call and its two arguments have been reduced to the one token with the result.
    EXPECT_EQ(1, run.tokens_left());

    // Without a number the handler gives the first match, as if 1 had been asked for.
    run.prepare("ial(", {"bob"});
    run.call.conn = conn;
    EXPECT_EQ(IDF_VALUE, idf_ial(&run.call));
    EXPECT_EQ("bob!bu@host.ex", run.result());

    run.prepare("ial(.nick", {"bob"});
    // The property is flagged on the head token of the call; its text alone is not relied on here.
    token_has_property(run.list) = 1;
    run.call.conn = conn;
    EXPECT_EQ(IDF_VALUE, idf_ial(&run.call));
    EXPECT_EQ("bob", run.result());

    run.prepare("ial(", {"a", "1", "x"});
    run.call.conn = conn;
    EXPECT_EQ(IDF_ERROR, idf_ial(&run.call));
    EXPECT_EQ(IDF_ERR_INVALID, run.call.error);

    // $ialchan refuses a mask and channel without a number, whereas $ial accepts a mask alone.
    run.prepare("ialchan(", {"*", "#a"});
    run.call.conn = conn;
    EXPECT_EQ(IDF_ERROR, idf_ialchan(&run.call));

    // A token still to be evaluated asks for evaluation first.
    run.prepare("ial(", {"*"});
    token_state(run.list->next) = TOKEN_PENDING;
    run.call.conn = conn;
    EXPECT_EQ(IDF_EVAL_ARGS, idf_ial(&run.call));
}

}  // namespace
