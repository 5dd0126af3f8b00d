// The ignore list: matching with types, excludes and networks; edits and their messages;
// timed entries.
#include "irc/engine_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/settings.h"
#include "dialogs/services.h"
#include "irc/helpers.h"
#include "core/temp_name.h"

namespace {

// Stands in for the message texts with short ones that start with their id, so that count_prints
// can tell an added entry from an updated or removed one. Other ids fall through to the fixture's
// own strings.
int ignore_strings(int, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 3201: text = "3201 updated %s"; break;
    case 3202: text = "3202 added %s"; break;
    case 3203: text = "3203 added %s for %d"; break;
    case 3204: text = "3204 removed %s"; break;
    case 3205: text = "3205 not listed %s"; break;
    default: return fixture_strings(0, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// Ignore edits change global lists and write control.ini, so the fixture gives each test empty
// lists and a folder of its own, and puts the old ones back afterwards. Tests fill the list with
// entries(), read it back with texts(), and look addresses up with match().
struct IgnoreTest : EngineTest {
    TextLine *saved = nullptr;
    TextLine *saved_timed = nullptr;
    char saved_folder[BUF_PATH];
    std::filesystem::path folder;
    void SetUp() override
    {
        EngineTest::SetUp();
        buf_copy(saved_folder, settings_folder);
        folder = std::filesystem::temp_directory_path() / temp_unique_name("ignore");
        std::filesystem::create_directories(folder);
        // Edits write control.ini into this folder, where a test can read it back without touching
        // the real settings.
        buf_copy(settings_folder, (folder.string() + "/").c_str());
        res_set_string_loader(ignore_strings);
        saved = ignore_list;
        ignore_list = nullptr;
        saved_timed = ignore_timed_list;
        ignore_timed_list = nullptr;
        ignore_timed_count = 0;
    }
    void TearDown() override
    {
        list_free(&ignore_list);
        list_free(&ignore_timed_list);
        ignore_list = saved;
        ignore_timed_list = saved_timed;
        ignore_timed_count = 0;
        buf_copy(settings_folder, saved_folder);
        std::error_code ec;
        // Taking an error code keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(folder, ec);
        EngineTest::TearDown();
    }
    // Replaces the whole list and keeps the given order, which the exclude test depends on.
    void entries(std::initializer_list<const char *> texts)
    {
        list_free(&ignore_list);
        for (const char *t : texts)
            ignore_list = list_append(ignore_list, t, 0);
    }
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (TextLine *e = ignore_list; e; e = e->next)
            out.push_back(e->text);
        return out;
    }
    // Returns the text of the entry that matched, or "-" for none. With network left null the
    // connection's own network decides which entries apply.
    std::string match(const char *address, const char *type, const char *network = nullptr)
    {
        TextLine *e = ignore_match(address, type, network, conn);
        return e ? e->text : "-";
    }
    // Puts the connection on a network.
    void on_network(const char *name)
    {
        // Connects only the first time; the name is then written over directly, so a test can
        // change networks without logging on again.
        if (!conn_is_connected(conn))
            connected();
        buf_copy(conn->network, name);
    }
};

// The function cuts its argument in place and returns the network it took off. Only a quoted last
// part counts: `private` stays where it is, while an unclosed quote is accepted, and the comma and
// blanks before the quote go with it.
TEST(UlistSplitNetwork, CutsAQuotedLastPart)
{
    struct Case {
        const char *in, *rest, *network;
    } cases[] = {
        {"*!*@h,private,\"Net\"", "*!*@h,private", "Net"},
        {"*!*@h,  \"Net", "*!*@h", "Net"},
        {"\"Net\"", "", "Net"},
        {"*!*@h,private", "*!*@h,private", ""},
        {"*!*@h,\"\"", "*!*@h", ""},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        char text[BUF_LINE];
        // A literal could not be cut, so each row is copied to a writable buffer first.
        buf_copy(text, BUF_LINE, c.in);
        std::string net = ulist_split_network(text);
        EXPECT_EQ(c.rest, std::string(text)) << c.in;
        EXPECT_EQ(c.network, net) << c.in;
    }
}

TEST_F(IgnoreTest, TypesAllAndUntypedEntries)
{
    // Three kinds of entry: one with named types, one without types that covers each type asked
    // for, and one where "ALL" does the same in spite of its capitals and the blank before it.
    entries({"*!*@a.ex,private,ctcp", "*!*@b.ex", "*!*@c.ex,notice, ALL"});
    struct Case {
        const char *address, *type, *want;
    } cases[] = {
        {"x!y@a.ex", "private", "*!*@a.ex,private,ctcp"},
        {"x!y@a.ex", "ctcp", "*!*@a.ex,private,ctcp"},
        {"x!y@a.ex", "channel", "-"},
        {"x!y@a.ex", "priv", "-"},            // types are whole words
        {"x!y@a.ex", nullptr, "*!*@a.ex,private,ctcp"},
        {"x!y@b.ex", "dcc", "*!*@b.ex"},
        {"x!y@c.ex", "invite", "*!*@c.ex,notice, ALL"},
        {"x!y@d.ex", "private", "-"},
        {"", "private", "-"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, match(c.address, c.type)) << c.address << " " << (c.type ? c.type : "(none)");
}

TEST_F(IgnoreTest, ExcludeExemptsWhereverItStands)
{
    // Runs the same checks with the exclude last and then first. A search that stopped at the
    // first matching entry would pass only one of the two.
    for (int order = 0; order < 2; order++) {
        if (order == 0)
            entries({"*!*@*.ex,private", "*!*@good.ex,exclude"});
        else
            entries({"*!*@good.ex,exclude", "*!*@*.ex,private"});
        EXPECT_EQ("-", match("x!y@good.ex", "private")) << order;
        EXPECT_EQ("*!*@*.ex,private", match("x!y@bad.ex", "private")) << order;
        // Asking for the type "exclude" finds the exempting entry itself.
        EXPECT_EQ("*!*@good.ex,exclude", match("x!y@good.ex", "exclude")) << order;
    }
    // An exclude that also names private leaves that type ignored, exempts the rest.
    entries({"*!*@*.ex,private,ctcp", "*!*@good.ex,exclude,private"});
    // The exclude names private as well, so it gives no exemption for that type and the general
    // entry matches; for ctcp the exemption holds.
    EXPECT_EQ("*!*@*.ex,private,ctcp", match("x!y@good.ex", "private"));
    EXPECT_EQ("-", match("x!y@good.ex", "ctcp"));
}

TEST_F(IgnoreTest, NetworkBoundEntriesApplyOnlyThere)
{
    entries({"*!*@a.ex,private,\"TestNet\"", "*!*@b.ex,private"});
    on_network("TestNet");
    EXPECT_EQ("*!*@a.ex,private,\"TestNet\"", match("x!y@a.ex", "private"));
    EXPECT_EQ("*!*@b.ex,private", match("x!y@b.ex", "private"));
    // Only the name changes, on the same connection. The bound entry stops matching while the
    // unbound one goes on.
    buf_copy(conn->network, "Other");
    EXPECT_EQ("-", match("x!y@a.ex", "private"));
    EXPECT_EQ("*!*@b.ex,private", match("x!y@b.ex", "private"));
    // A network passed in takes the place of the connection's own and is compared without regard
    // to case; "*" accepts an entry of whichever network.
    EXPECT_EQ("*!*@a.ex,private,\"TestNet\"", match("x!y@a.ex", "private", "testnet"));
    EXPECT_EQ("*!*@a.ex,private,\"TestNet\"", match("x!y@a.ex", "private", "*"));
}

TEST_F(IgnoreTest, MaskLookupWantsTheSameMask)
{
    entries({"*!*@*.ex,private", "*!*@a.ex,ctcp"});
    // As a pattern, "*!*@*.ex" would cover this mask too and stands first, yet the entry with the
    // same mask is returned. Letter case does not matter: "A.ex" finds "a.ex".
    EXPECT_EQ("*!*@a.ex,ctcp", match("*!*@A.ex", nullptr, "*"));
    EXPECT_EQ("-", match("*!*@b.ex", nullptr, "*"));
}

TEST_F(IgnoreTest, EditsAddUpdateAndRemoveTypes)
{
    HWND status = conn->status_window;
    // The second argument picks the edit: 1 adds, 2 removes and 0 toggles. The two numbers after
    // the types are the seconds, 0 for an entry without a timer, and whether to show a message.
    ignore_edit(status, 1, "bob!*@*", "private", 0, 1, conn);
    EXPECT_EQ(std::vector<std::string>{"bob!*@*,private"}, texts());
    EXPECT_EQ(1, count_prints("3202 added bob!*@*"));
    EXPECT_EQ(1, option_get(OPT_IGNORE_ON));

    // A type new to the entry is stored in lower case, however it was typed.
    ignore_edit(status, 1, "bob!*@*", "CTCP", 0, 1, conn);
    EXPECT_EQ(std::vector<std::string>{"bob!*@*,private,ctcp"}, texts());
    EXPECT_EQ(1, count_prints("3201 updated bob!*@*"));

    ignore_edit(status, 2, "bob!*@*", "private", 0, 1, conn);
    EXPECT_EQ(std::vector<std::string>{"bob!*@*,ctcp"}, texts());
    // Reads the file back to show that the edit was saved and not just made in memory.
    std::ifstream file(folder / "control.ini");
    std::stringstream written;
    written << file.rdbuf();
    EXPECT_NE(std::string::npos, written.str().find("bob!*@*,ctcp")) << written.str();
    // The count runs over the whole test: one update from adding ctcp, one from removing private.
    EXPECT_EQ(2, count_prints("3201 updated"));

    // Taking away the last type removes the entry; left without types it would ignore everything.
    ignore_edit(status, 2, "bob!*@*", "ctcp", 0, 1, conn);
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(1, count_prints("3204 removed bob!*@*"));

    ignore_edit(status, 2, "bob!*@*", "ctcp", 0, 1, conn);
    EXPECT_EQ(1, count_prints("3205 not listed bob!*@*"));

    // A toggle adds, then removes; a partial mask is completed; nothing shows without show.
    fake().prints.clear();
    // The mask ends at the comma, so "amy, x" becomes "amy" and is then completed to "amy!*@*".
    ignore_edit(status, 0, "amy, x", "private,channel", 0, 0, conn);
    EXPECT_EQ(std::vector<std::string>{"amy!*@*,private,channel"}, texts());
    ignore_edit(status, 0, "amy", "private,channel", 0, 0, conn);
    EXPECT_TRUE(texts().empty());
    EXPECT_TRUE(fake().prints.empty());
    // A mask of blanks adds nothing.
    ignore_edit(status, 1, "  ", "private", 0, 1, conn);
    EXPECT_TRUE(texts().empty());
}

TEST_F(IgnoreTest, RebuildKeepsTheNetworkUnlessAnotherIsGiven)
{
    // With add as 1 the types are joined to the entry, with 0 they are taken out. An empty result
    // means no entry should remain: it comes from removing the last type, from a removal on an
    // untyped entry, and from a removal where nothing exists.
    struct Case {
        const char *existing, *types;
        int add;
        const char *want;
    } cases[] = {
        {"m!*@*,private,\"Net\"", "ctcp", 1, "m!*@*,private,ctcp,\"Net\""},
        {"m!*@*,private,\"Net\"", "ctcp,\"Other\"", 1, "m!*@*,private,ctcp,\"Other\""},
        {"m!*@*,PRIVATE,ctcp,\"Net\"", "ctcp", 0, "m!*@*,PRIVATE,\"Net\""},
        {"m!*@*,private", "Private", 1, "m!*@*,private"},
        {"m!*@*,private", "private", 0, ""},
        {"m!*@*", "private", 1, "m!*@*,private"},
        {"m!*@*", "private", 0, ""},
        {nullptr, "private,\"Net\"", 1, "m!*@*,private,\"Net\""},
        {nullptr, ",dcc", 1, "m!*@*,dcc"},
        {nullptr, "private", 0, ""},
    };
    for (const Case &c : cases) {
        TextLine *existing = c.existing ? list_append(nullptr, c.existing, 0) : nullptr;
        char out[BUF_LINE];
        // Only the new text is built here; the existing entry is passed in for its types and
        // network, and the row frees it afterwards.
        ignore_edit_types(existing, "m!*@*", c.types, c.add, out);
        EXPECT_EQ(c.want, std::string(out)) << (c.existing ? c.existing : "(none)") << " " << c.types;
        list_free(&existing);
    }
}

TEST_F(IgnoreTest, TimedEntriesEndAfterTheirSecondsAndAtShutdown)
{
    HWND status = conn->status_window;
    ignore_edit(status, 1, "bob", "private", 60, 1, conn);
    EXPECT_EQ(1, count_prints("3203 added bob!*@* for 60"));
    ASSERT_EQ(1, ignore_timed_count);
    EXPECT_STREQ("*", ignore_timed_list->text2);
    fake().prints.clear();
    // Each tick counts one second, so 59 of them leave the 60 second entry with 1 to go.
    for (int i = 0; i < 59; i++)
        ignore_timed_tick(0);
    EXPECT_EQ(1u, texts().size());

    // Held at its last second while the address book is open.
    addrbook_hwnd = (HWND)(uintptr_t)0x77;
    ignore_timed_tick(0);
    // Two ticks show that the entry waits at its last second instead of running past it. The first
    // tick after the handle is cleared then ends it.
    ignore_timed_tick(0);
    EXPECT_EQ(1u, texts().size());
    addrbook_hwnd = nullptr;
    ignore_timed_tick(0);
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(0, ignore_timed_count);
    EXPECT_EQ(1, count_prints("3204 removed bob!*@*"));

    // A re-added mask replaces its older timer; mode 1 ends everything like shutdown.
    ignore_timed_add("amy!*@*", 10, 0, 0, conn);
    ignore_timed_add("amy!*@*", 20, 0, 0, conn);
    EXPECT_EQ(1, ignore_timed_count);
    // The tag holds the seconds left: 20 from the second call, not the 10 of the first.
    EXPECT_EQ(20, ignore_timed_list->tag);
    // ignore_timed_add makes only the timer, so the ignore that it should end is added by hand.
    ignore_list = list_append(ignore_list, "amy!*@*,private", 0);
    // The timer still had 20 seconds left; mode 1 does not wait for them.
    ignore_timed_tick(1);
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(nullptr, ignore_timed_list);
}

TEST_F(IgnoreTest, TimedEntryOfARemovedIgnoreIsPruned)
{
    ignore_edit(conn->status_window, 1, "bob", "private", 30, 0, conn);
    ASSERT_EQ(1, ignore_timed_count);
    // Removing the ignore takes its timer along, so no later tick can act on a mask added again by
    // hand.
    ignore_edit(conn->status_window, 2, "bob", "private", 0, 0, conn);
    EXPECT_EQ(0, ignore_timed_count);
}

TEST_F(IgnoreTest, SenderTestNeedsAnAddressAndTheSwitch)
{
    entries({"bob!*@*,private"});
    // The line is put together by hand: words[0] points into its own text and supplies the nick,
    // and user_host supplies the rest. Nick and address are matched against the list regardless of
    // case, so "Bob" with "B@H" meets "bob!*@*".
    ServerLine line{};
    buf_copy(line.text, "Bob");
    line.words[0] = line.text;
    char uh[] = "B@H";
    line.user_host = uh;
    line.conn = conn;
    option_set(OPT_IGNORE_ON, 0);
    EXPECT_EQ(0, irc_ignore_test(&line, "private"));
    option_set(OPT_IGNORE_ON, 1);
    EXPECT_EQ(1, irc_ignore_test(&line, "private"));
    EXPECT_EQ(0, irc_ignore_test(&line, "notice"));
    // The nick would still match, but without an address the test says no.
    line.user_host = nullptr;
    EXPECT_EQ(0, irc_ignore_test(&line, "private"));
}

}  // namespace
