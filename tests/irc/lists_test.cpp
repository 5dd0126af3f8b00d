// Channels-list, links and invitation replies, and IRCX whispers, through the engine.
#include "channel_fixture.h"

namespace {

// Serves the four texts these tests look for and passes any other id on to channel_strings, so the
// fixture's texts stay available. The id at the front of each text lets a test tell which string
// was asked for.
int list_strings(int lang, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 3537: text = "3537 listing"; break;
    case 3559: text = "3559 end of list"; break;
    case 3560: text = "3560 links"; break;
    case 3561: text = "3561 invited %s to %s"; break;
    default: return channel_strings(lang, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

struct ListsTest : ChannelTest {
    void SetUp() override
    {
        ChannelTest::SetUp();
        res_set_string_loader(list_strings);
        // As the settings load does for the first connection.
        chanlist_sync_filters(0, conn);
    }
    // Gives the lines printed to the status window with the window prefix cut off. Searching
    // backwards from position 0 can match only at the start, so the call works as a starts-with
    // test.
    std::vector<std::string> status_lines()
    {
        std::vector<std::string> out;
        for (const std::string &p : fake().prints)
            if (p.rfind(status, 0) == 0)
                out.push_back(p.substr(status.size()));
        return out;
    }
    // The channels-list window's list box.
    std::vector<std::string> items()
    {
        std::vector<std::string> out;
        // With no window the result is simply empty, so a test that expects entries fails on its
        // comparison and not on a null window.
        if (Window *w = win_find_by_hwnd(conn->chanlist_window))
            for (const auto &i : FakeListBox::of(w->listHwnd))
                out.push_back(i.text);
        return out;
    }
    std::vector<std::string> links() const
    {
        std::vector<std::string> out;
        for (TextLine *t = conn->links_lines; t; t = t->next)
            out.push_back(t->text);
        return out;
    }
};

TEST_F(ListsTest, AChannelsListingStartsHandsOnItsEntriesAndEnds)
{
    line(":srv 321 alice Channel :Users  Name");
    // The name, the user count and the topic become " #a\t5\tfirst topic": a blank in front and
    // tabs between the columns.
    line(":srv 322 alice #a 5 :first topic");
    line(":srv 322 alice #b");  // too short: no entry
    line(":srv 323 alice :End of /LIST");
    EXPECT_EQ((std::vector<std::string>{" #a\t5\tfirst topic"}), items());
    EXPECT_EQ(0, conn->chanlist_state);
    std::vector<std::string> shown = status_lines();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(1, count_prints(status + "3537 listing"));
    EXPECT_EQ(1, count_prints(status + "3559 end of list"));
    // Two 322 lines came in but one 322 event is expected: the line that is too short is dropped
    // without an event.
    EXPECT_EQ((std::vector<std::string>{"321 0", "322 0", "323 0"}), fake().events);
}

TEST_F(ListsTest, IrcxListingUsesItsOwnNumbersAndLongerEntries)
{
    line(":srv 811 alice :Start of ListX");
    line(":srv 812 alice #a 0 5");  // no topic word: too short
    // Compared with 322 there is an extra word on each side of the user count; the 5 must still
    // land in the middle column and the last word in the topic column.
    line(":srv 812 alice #a 0 5 0 :topic");
    EXPECT_EQ(2, conn->chanlist_state);
    line(":srv 817 alice :End of ListX");
    EXPECT_EQ((std::vector<std::string>{" #a\t5\ttopic"}), items());
    EXPECT_EQ(0, conn->chanlist_state);
    // The 817 above has already ended the listing, so the state is set again by hand to see that
    // 816 ends one too.
    conn->chanlist_state = 2;
    line(":srv 816 alice :Too many matches");
    EXPECT_EQ(0, conn->chanlist_state);
}

TEST_F(ListsTest, BusyServerEndsARunningListingAndQuietEndIdlesIt)
{
    conn->chanlist_state = 2;
    line(":srv 263 alice LIST :Server load is temporarily too heavy");
    EXPECT_EQ(0, conn->chanlist_state);
    EXPECT_EQ(1, count_prints(status + "Server load is temporarily too heavy"));
    // Without a listing the busy reply opens no window.
    conn->chanlist_state = 0;
    // With the handle cleared, a window left over from the first reply cannot be taken for one
    // opened by this reply.
    conn->chanlist_window = nullptr;
    line(":srv 263 alice LIST :Server load is temporarily too heavy");
    EXPECT_EQ(nullptr, conn->chanlist_window);
    conn->chanlist_state = 1;
    line(":srv 334 alice :LIST syntax");
    EXPECT_EQ(0, conn->chanlist_state);
    EXPECT_EQ(1, count_prints(status + "LIST syntax"));
}

TEST_F(ListsTest, HaltedRawEventKeepsTheListingStateButShowsNothing)
{
    fake().halt = {"321", "323"};
    line(":srv 321 alice Channel :Users  Name");
    line(":srv 323 alice :End of /LIST");
    EXPECT_NE(nullptr, win_find_by_hwnd(conn->chanlist_window));
    // A halt takes away the printed lines and nothing else: the window is still made, and the
    // halted 323 still returns the state to 0.
    EXPECT_EQ(0, conn->chanlist_state);
    EXPECT_TRUE(status_lines().empty());
}

TEST_F(ListsTest, LinksAreCollectedNewestFirstAndHandedToTheWindowAtTheEnd)
{
    line(":srv 364 alice hub.test irc.test :0 The hub");
    line(":srv 364 alice leaf.test hub.test :1 A leaf");
    EXPECT_EQ(1, conn->links_listing);
    // The three words of a reply are joined with commas. The hub came first and so stands last.
    EXPECT_EQ((std::vector<std::string>{"leaf.test,hub.test,1 A leaf", "hub.test,irc.test,0 The hub"}), links());
    // Two replies have come by now, yet the heading is there once: the first reply alone prints
    // it.
    EXPECT_EQ(1, count_prints(status + "3560 links"));
    line(":srv 365 alice * :End of /LINKS list.");
    EXPECT_EQ(0, conn->links_listing);
    ASSERT_NE(nullptr, win_find_by_hwnd(conn->links_window));
    EXPECT_TRUE(links().empty());
    EXPECT_EQ(1, count_prints(status + "End of /LINKS list."));
    // The next reply starts a fresh list; a short line keeps its missing words empty.
    line(":srv 364 alice lone.test");
    // One word of three was given, so two commas with nothing after them remain.
    EXPECT_EQ((std::vector<std::string>{"lone.test,,"}), links());
}

TEST_F(ListsTest, HaltedFirstLinkIsNotCollectedAndAHaltedEndDoesNotFill)
{
    fake().halt = {"364", "365"};
    line(":srv 364 alice hub.test irc.test :0 The hub");
    // The listing counts as begun although its first reply was halted, and the halted 365 below
    // leaves it at 1.
    EXPECT_EQ(1, conn->links_listing);
    EXPECT_TRUE(links().empty());
    EXPECT_TRUE(status_lines().empty());
    line(":srv 365 alice * :End of /LINKS list.");
    EXPECT_EQ(1, conn->links_listing);
    EXPECT_TRUE(trace_calls().empty());
    EXPECT_EQ(nullptr, conn->links_window);
}

TEST_F(ListsTest, InvitationsShowInTheStatusOrTheChannel)
{
    Window *w = joined("@alice bob");
    // 341 names the nick before the channel. The line goes to the status window even though #test
    // has a window.
    line(":srv 341 alice carol #test");
    EXPECT_EQ(1, count_prints(status + "3561 invited carol to #test"));
    line(":srv 345 alice #test dave bob :dave has been invited by bob");
    EXPECT_EQ(1, count_prints(in(w) + "* dave has been invited by bob"));
    // No such channel window: the words are shown in the status window.
    line(":srv 345 alice #other dave bob :dave has been invited by bob");
    EXPECT_EQ(1, count_prints(status + "#other dave bob dave has been invited by bob"));
}

TEST_F(ListsTest, WhisperShowsInItsChannelAfterTheRawEvent)
{
    Window *w = joined("@alice bob");
    line(":bob!b@h WHISPER #test alice :psst there");
    EXPECT_EQ(1, count_prints(in(w) + "*bob* whispers: psst there"));
    EXPECT_EQ((std::vector<std::string>{"WHISPER 0"}), fake().events);
    fake().prints.clear();
    // The first line names a channel without a window and the second has no text; neither may
    // print, so one check serves both.
    line(":bob!b@h WHISPER #nowhere alice :psst");
    line(":bob!b@h WHISPER #test alice");
    EXPECT_TRUE(fake().prints.empty());
    fake().halt = {"WHISPER"};
    line(":bob!b@h WHISPER #test alice :psst");
    EXPECT_TRUE(fake().prints.empty());
}

}  // namespace
