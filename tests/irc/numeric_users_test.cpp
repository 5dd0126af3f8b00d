// WHOIS, WHOWAS, WHO and away replies: where they are shown, what they change, and what
// the address book's pending WHOIS takes instead of a display.
#include "irc/channel_fixture.h"

#include "dialogs/abook.h"
#include "dialogs/services.h"
#include "irc/helpers.h"

namespace {

// Supplies the user reply texts with their resource id in front, so that an expected line also
// proves which resource was used. The other ids go on to channel_strings. Text 3551 begins with a
// space because it follows the idle text on the same line. The length returned is that of the
// whole text, whatever the size of the buffer.
int users_strings(int lang, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 3545: text = "3545 %s: "; break;
    case 3546: text = "3546 %s on %s"; break;
    case 3547: text = "3547 %s using %s"; break;
    case 3548: text = "3548 %s away: "; break;
    case 3549: text = "3549 %s was: "; break;
    case 3550: text = "3550 %s idle %s"; break;
    case 3551: text = " 3551 since %s"; break;
    default: return channel_strings(lang, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// Adds to the channel fixture a known own nick, the numbered texts and an empty list of captured
// WHOIS lines. That list is global, so it is freed both before and after a test, or lines of one
// test would show up in the next.
struct UserNumerics : ChannelTest {
    void SetUp() override
    {
        // The base goes first, so the loader and the nick set below are the ones in force when the
        // test body starts.
        ChannelTest::SetUp();
        res_set_string_loader(users_strings);
        buf_copy(conn->nick, "alice");
        list_free(&abook_whois_results);
    }
    void TearDown() override
    {
        list_free(&abook_whois_results);
        ChannelTest::TearDown();
    }
    // Picks the recorded prints that begin with the window's prefix and cuts the prefix off, which
    // leaves the bare texts in the order they were shown.
    std::vector<std::string> prints_in(Window *w)
    {
        std::vector<std::string> out;
        std::string prefix = in(w);
        for (const std::string &p : fake().prints)
            if (p.rfind(prefix, 0) == 0)
                out.push_back(p.substr(prefix.size()));
        return out;
    }
    // Does the same as prints_in for the status window's prefix.
    std::vector<std::string> status_texts()
    {
        std::vector<std::string> out;
        for (const std::string &p : fake().prints)
            if (p.rfind(status, 0) == 0)
                out.push_back(p.substr(status.size()));
        return out;
    }
};

TEST_F(UserNumerics, AWhoisGoesToTheWindowThatAskedUntilItsEnd)
{
    Window *w = joined();
    // The route ties replies about bob to this window. Without it they would land in the status
    // window, as the second 311 below does.
    irc_route_add(w, "bob", nullptr, conn);
    line(":srv 311 alice bob ~bob 127.0.0.1 * :Bob");
    line(":srv 319 alice bob :@#test");
    line(":srv 312 alice bob irc.test.local :Quib test server");
    line(":srv 317 alice bob 75 1700000000 :seconds idle, signon time");
    line(":srv 318 alice bob :End of WHOIS list");
    std::vector<std::string> got = prints_in(w);
    ASSERT_EQ(5u, got.size());
    EXPECT_EQ("3545 bob: ~bob@127.0.0.1 * Bob", got[0]);
    EXPECT_EQ("3546 bob on @#test", got[1]);
    EXPECT_EQ("3547 bob using irc.test.local Quib test server", got[2]);
    // Just the fixed parts of the 317 line are compared. The idle length and the sign-on time are
    // left open.
    EXPECT_EQ(0u, got[3].find("3550 bob idle "));
    EXPECT_NE(std::string::npos, got[3].find(" 3551 since "));
    EXPECT_EQ("bob End of WHOIS list", got[4]);
    EXPECT_EQ(0, conn->whois_open);
    // The route went with the end reply: the next WHOIS is shown in the status window.
    line(":srv 311 alice bob ~bob 127.0.0.1 * :Bob");
    EXPECT_EQ(std::vector<std::string>{"3545 bob: ~bob@127.0.0.1 * Bob"}, status_texts());
    // No 318 has followed the second 311, so this WHOIS still counts as open.
    EXPECT_EQ(1, conn->whois_open);
    // Replies with too few words are dropped without event or display.
    fake().prints.clear();
    fake().events.clear();
    // This 311 stops after the user name, and the 319 below has no channel list.
    line(":srv 311 alice bob ~bob");
    line(":srv 319 alice bob");
    EXPECT_TRUE(fake().prints.empty());
    EXPECT_TRUE(fake().events.empty());
}

TEST_F(UserNumerics, TheAddressBooksWhoisIsCapturedNotShown)
{
    // From here on replies about bob are collected for the address book, although no dialog window
    // is given.
    abook_set_pending("bob", 165, nullptr);
    std::string channels(300, 'c');
    line(":srv 311 alice bob ~bob 127.0.0.1 * :\002Bob\002");
    line(":srv 312 alice bob irc.test.local :Quib test server");
    line((":srv 319 alice bob :" + channels).c_str());
    line(":srv 317 alice bob 75 1700000000 :idle");
    line(":srv 313 alice bob :is an IRC operator");
    line(":srv 318 alice bob :End of WHOIS list");
    EXPECT_TRUE(fake().prints.empty());
    // The book, closed, takes the result behind the nick and is opened on it.
    ASSERT_TRUE(abook_current && abook_current->next);
    // The text behind the current entry is the address from the 311, with user and host joined by
    // an @.
    EXPECT_STREQ("~bob@127.0.0.1", abook_current->next->text);  // the first of the result
    ASSERT_FALSE(fake().posts.empty());
    EXPECT_EQ((std::vector<intptr_t>{0x111, 156, 5}), fake().posts.back());
    // The 318 passes the list on and leaves the global null, so the TearDown has nothing of it to
    // free a second time.
    EXPECT_EQ(nullptr, abook_whois_results);  // handed over
    // The pending nick outlives the test body and would capture bob's replies in a later test, so
    // it is cleared.
    abook_set_pending(nullptr, 0, nullptr);
}

// No 318 is sent here, so the captured lines stay in abook_whois_results, where their tags can be
// read. One 311 gives two lines, the address with tag 2 and the name with tag 1, the latter
// without its bold codes. The 300 letters of the channel list are cut to 256 and get three dots.
TEST_F(UserNumerics, CapturedTextsCarryTheirTags)
{
    abook_set_pending("bob", 165, nullptr);
    std::string channels(300, 'c');
    line(":srv 311 alice bob ~bob 127.0.0.1 * :\002Bob\002");
    line(":srv 312 alice bob irc.test.local :Quib test server");
    line((":srv 319 alice bob :" + channels).c_str());
    line(":srv 301 alice bob :gone fishing");
    std::vector<std::string> got;
    for (TextLine *t = abook_whois_results; t; t = t->next)
        got.push_back(std::to_string(t->tag) + " " + t->text);
    EXPECT_EQ((std::vector<std::string>{"2 ~bob@127.0.0.1", "1 Bob", "7 irc.test.local Quib test server",
                                        "4 " + std::string(256, 'c') + "...", "6 gone fishing"}),
              got);
    abook_set_pending(nullptr, 0, nullptr);
}

// The ANSI option turns escape sequences in the free words of WHOIS, WHOWAS and away
// replies into control codes; without it they are shown as they came.
TEST_F(UserNumerics, AnsiSequencesAreConvertedByOption)
{
    // Colour 31 becomes control code 3 with 04, a reset becomes 0x0f, and the clear-screen
    // sequence has no counterpart and vanishes, so a, sequence, b gives "ab". The literal is split
    // after \x03 because a hex escape would otherwise swallow the digits and the B that follow.
    const struct {
        const char *raw;
        const char *converted;
        const char *plain;
    } cases[] = {
        {":srv 311 alice bob ~bob 127.0.0.1 * :\x1b[31mBob\x1b[0m B", "3545 bob: ~bob@127.0.0.1 * \x03" "04Bob\x0f B",
         "3545 bob: ~bob@127.0.0.1 * \x1b[31mBob\x1b[0m B"},
        {":srv 314 alice bob ~bob 127.0.0.1 * :a\x1b[2Jb", "3549 bob was: ~bob@127.0.0.1 * ab",
         "3549 bob was: ~bob@127.0.0.1 * a\x1b[2Jb"},
        {":srv 301 alice bob :\x1b[0mgone", "3548 bob away: \x0fgone", "3548 bob away: \x1b[0mgone"},
    };
    for (int on : {1, 0}) {
        option_set(OPT_ANSI_TO_CODES, on);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.raw) + (on ? " on" : " off"));
            fake().prints.clear();
            // No end reply closes the WHOIS or WHOWAS of a case, so the flags are reset by hand
            // and one case can't affect the next.
            conn->whois_open = conn->whowas_open = 0;
            line(c.raw);
            std::vector<std::string> got;
            // Texts 3545, 3548 and 3549 pass this filter. Anything else shown in the status window
            // is left out of the comparison.
            for (const std::string &t : status_texts())
                if (t.rfind("354", 0) == 0)
                    got.push_back(t);
            EXPECT_EQ(std::vector<std::string>{on ? c.converted : c.plain}, got);
        }
    }
    // The second pass has turned the option off, so it is turned on again.
    option_set(OPT_ANSI_TO_CODES, 1);
}

TEST_F(UserNumerics, OwnAwayState)
{
    joined();
    line(":srv 306 alice :You have been marked as being away");
    EXPECT_EQ(1, conn->away);
    EXPECT_NE(0, conn->away_since);
    // Filled by hand, so that the 305 has a text to clear.
    buf_copy(conn->away_text, "lunch");
    line(":srv 305 alice :You are no longer marked as being away");
    EXPECT_EQ(0, conn->away);
    EXPECT_STREQ("", conn->away_text);
    // A WHOIS of oneself while away sets the state without a 306.
    line(":srv 301 alice alice :lunch");
    EXPECT_EQ(1, conn->away);
    // A halted 305 still clears the state but shows nothing.
    fake().halt.insert("305");
    fake().prints.clear();
    line(":srv 305 alice :back");
    EXPECT_EQ(0, conn->away);
    EXPECT_TRUE(fake().prints.empty());
}

TEST_F(UserNumerics, AccountAndRealAddressLines)
{
    joined();
    // A channel name stands where the nick is expected: the event still fires, but no line is
    // shown.
    line(":srv 330 alice #test bob :is logged in as");
    EXPECT_TRUE(fake().prints.empty());
    EXPECT_EQ(std::vector<std::string>{"330 0"}, fake().events);
    // Runs of spaces shrink to one, the ends are trimmed and the account moves behind the words.
    line(":srv 330 alice bob acct :  is   logged in as ");
    EXPECT_EQ(std::vector<std::string>{"bob is logged in as acct"}, status_texts());
    // With one address the words come before it. With two, the user@host in the words gives way to
    // the host and the bracketed address. In the last case the nick is left out and the rest keeps
    // its order.
    struct Case {
        const char *line, *shown;
    } cases[] = {
        {":srv 338 alice bob", "bob"},
        {":srv 338 alice bob 10.0.0.1 :actually using host", "bob actually using host 10.0.0.1"},
        {":srv 338 alice bob real.example.org 10.0.0.1 :is actually user@host", "bob is actually real.example.org [10.0.0.1]"},
        {":srv 338 alice bob something :else here", "something else here"},
    };
    for (const Case &c : cases) {
        fake().prints.clear();
        line(c.line);
        EXPECT_EQ(std::vector<std::string>{c.shown}, status_texts()) << c.line;
    }
}

TEST_F(UserNumerics, WhoLinesAndFilteredRequests)
{
    joined();
    line(":srv 352 alice #test ~bob 127.0.0.1 irc.test.local bob H :0 Bob");
    line(":srv 315 alice #test :End of WHO list");
    // The nick and flags move ahead of the address, and the server name is not shown.
    EXPECT_EQ((std::vector<std::string>{"#test bob H ~bob@127.0.0.1 :0 Bob", "#test End of WHO list"}),
              status_texts());
    EXPECT_EQ(0, conn->who_open);

    // A filtered request hides the lines its mask does not match, and 315 ends it.
    fake().prints.clear();
    irc_pending_list_add("#test", "*!*@nomatch", conn);
    line(":srv 352 alice #test ~bob 127.0.0.1 irc.test.local bob H :0 Bob");
    EXPECT_TRUE(status_texts().empty());
    line(":srv 315 alice #test :End of WHO list");
    EXPECT_EQ(nullptr, conn->pending_lists);
    line(":srv 352 alice #test ~bob 127.0.0.1 irc.test.local bob H :0 Bob");
    // Two texts since the prints were cleared: the end line of the filtered request, which is
    // shown, and the WHO line after it, which no mask hides any more.
    EXPECT_EQ(2u, status_texts().size());
    // Too few words: dropped.
    fake().prints.clear();
    // The line ends before the nick and the flags.
    line(":srv 352 alice #test ~bob 127.0.0.1 irc.test.local");
    EXPECT_TRUE(fake().prints.empty());
}

}  // namespace
