// Actions waiting for a user's address: the USERHOST request queue, the 302 reply that
// finishes them, and the report of nicks the server did not know.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "channel_fixture.h"
#include "core/ini_temp.h"
#include "core/options.h"
#include "core/settings_folder.h"
#include "irc/helpers.h"
#include "net/services.h"

namespace {

// The loader answers ids 3542 and 3543 itself and hands all other ids to channel_strings, so
// reports can be compared with fixed texts. The returned length is taken from the source text, not
// from what was copied into out.
int userhost_strings(int lang, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 3542: text = ": no such user"; break;
    case 3543: text = "no such user"; break;
    default: return channel_strings(lang, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// The tests drive a connection by queueing requests and feeding server lines to it, then look at
// what was sent, printed or left waiting. The ignore list is global and outlives a test, hence the
// saved pointer.
struct Userhost : ChannelTest {
    HWND status_hwnd = nullptr;
    TextLine *saved_ignores = nullptr;

    void SetUp() override
    {
        ChannelTest::SetUp();
        res_set_string_loader(userhost_strings);
        // The 302 lines in these tests are addressed to alice, and the own-address test queues a
        // request for this same nick.
        buf_copy(conn->nick, "alice");
        Window *status = irc_seam()->create_window("Status Window", WIN_KIND_STATUS, 0, conn);
        conn->status_window = status_hwnd = status->hwnd;
        saved_ignores = ignore_list;
        // The old list is detached, not freed, so entries found later come from the test itself
        // and TearDown can free them without touching the saved ones.
        ignore_list = nullptr;
        option_set(OPT_IGNORE_ON, 1);
        finger_target[0] = 0;
    }
    void TearDown() override
    {
        // Free first, restore second: in the other order the saved list would be freed and the
        // test's own entries would leak.
        list_free(&ignore_list);
        ignore_list = saved_ignores;
        ChannelTest::TearDown();
    }
    // The defaults describe a plain ban: type 2 yields a mask of the host alone, seconds above 0
    // adds a timed unban, and operation 1 adds a kick to a ban. The result is 1 when the request
    // was accepted.
    int queue(const char *nick, int kind, const char *text = "", const char *channel = "#test", int type = 2,
              int seconds = 0, int operation = 0)
    {
        return irc_queue_userhost(nick, text, "info", channel, type, seconds, status_hwnd, operation, kind, 0, 1);
    }
    // Walks the chain rather than reading userhost_expected, because the two may differ: an
    // unanswered request stays in the list until the last expected reply is in.
    int pending()
    {
        int n = 0;
        for (UserhostRequest *r = conn->userhost_requests; r; r = r->next)
            n++;
        return n;
    }
};

TEST_F(Userhost, QueueingSendsTheRequestAndCountsTheReply)
{
    EXPECT_EQ(1, queue("bob", 2));
    EXPECT_EQ(1, queue("carol", 3));
    EXPECT_EQ("USERHOST bob\nUSERHOST carol\n", fake().sent);
    EXPECT_EQ(2, conn->userhost_expected);
    ASSERT_EQ(2, pending());
    EXPECT_STREQ("bob", conn->userhost_requests->nick);
    EXPECT_STREQ("carol", conn->userhost_requests->next->nick);
}

TEST_F(Userhost, RefusedRequestsSendNothing)
{
    // The table below stores just a pointer into this string, so the string has to outlive the
    // loop.
    std::string long_nick(256, 'n');
    struct Case {
        const char *what;
        HWND window;
        const char *nick;
    } cases[] = {
        {"unlisted window", (HWND)(uintptr_t)0x4242, "bob"},
        {"nick of 256", status_hwnd, long_nick.c_str()},
        {"no nick", status_hwnd, nullptr},
    };
    for (const Case &c : cases) {
        // Called directly because queue() always passes the status window, and the first row needs
        // another handle.
        EXPECT_EQ(0, irc_queue_userhost(c.nick, "", "", "", 2, 0, c.window, 0, 2, 0, 1)) << c.what;
        EXPECT_EQ("", fake().sent) << c.what;
        EXPECT_EQ(0, pending()) << c.what;
    }
    // A line break in a nick never becomes a second protocol line.
    EXPECT_EQ(1, queue("bob\r\nQUIT", 2));
    EXPECT_EQ("USERHOST bob\n", fake().sent);
}

TEST_F(Userhost, BanAndKickWaitForTheAddress)
{
    joined();
    struct Case {
        const char *what;
        const char *nick;
        int kind, kick, seconds;
        const char *channel;
        const char *reply;
        const char *sent;
    } cases[] = {
        {"ban and kick of a member", "bob", 2, 1, 0, "#test", "bob=+~bob@bad.example.org",
         "MODE #test +b *!*@bad.example.org\nKICK #test bob :go away\n"},
        {"kick of a non-member: ban only", "dave", 2, 1, 0, "#test", "dave=-d@h.example.org",
         "MODE #test +b *!*@h.example.org\n"},
        {"nick answered in another case", "BOB", 2, 0, 0, "#test", "bob*=+b@x.example.org",
         "MODE #test +b *!*@x.example.org\n"},
        {"unban", "bob", 8, 0, 0, "#test", "bob=+b@y.example.org", "MODE #test -b *!*@y.example.org\n"},
        {"channel without a window", "bob", 2, 1, 0, "#gone", "bob=+b@z.example.org", ""},
    };
    for (const Case &c : cases) {
        queue(c.nick, c.kind, "go away", c.channel, 2, c.seconds, c.kick);
        // Cleared after queueing, so the USERHOST line itself is not part of the comparison.
        fake().sent.clear();
        fake().prints.clear();
        line((std::string(":srv 302 alice :") + c.reply).c_str());
        EXPECT_EQ(c.sent, fake().sent) << c.what;
        // This holds for the "#gone" row too: the request is used up although no MODE or KICK
        // could be sent for it.
        EXPECT_EQ(0, pending()) << c.what;
        EXPECT_EQ(0, conn->userhost_expected) << c.what;
        EXPECT_EQ(0, count_prints("userhost:")) << c.what;  // an answered request shows nothing
    }
}

TEST_F(Userhost, ABanWhoseSendLosesTheLinkStopsThere)
{
    joined();
    // With 30 seconds and the kick flag set, a ban that went through would be followed by both a
    // KICK and a timed unban, so the absence of each can be checked.
    queue("bob", 2, "go away", "#test", 2, 30, 1);
    fake().sent.clear();
    // Planned after queueing, so the failure meets the MODE line and not the USERHOST request.
    fake().send_plan = {-2};
    line(":srv 302 alice :bob=+~bob@bad.example.org");
    EXPECT_EQ(std::string::npos, fake().sent.find("KICK")) << fake().sent;
    EXPECT_EQ(nullptr, conn->timed_unbans);
}

TEST_F(Userhost, TimedBanReplacesTheOlderUnban)
{
    joined();
    ban_timer_add("#test", "*!*@bad.example.org", 500, conn);
    queue("bob", 2, "", "#test", 2, 30, 0);
    line(":srv 302 alice :bob=+b@bad.example.org");
    // Channel and mask equal those of the 500 second timer, so the new 30 seconds take its place
    // and the list still holds a single entry.
    EXPECT_EQ(30, ban_timer_get("#test", "*!*@bad.example.org", conn));
    ASSERT_NE(nullptr, conn->timed_unbans);
    EXPECT_EQ(nullptr, conn->timed_unbans->next);
}

TEST_F(Userhost, TwoRequestsForOneNickAreAnsweredInOrder)
{
    joined();
    queue("bob", 2);
    queue("bob", 8);
    fake().sent.clear();
    // One address finishes one request, the oldest for that nick: the ban (kind 2) takes
    // one.example.org and the unban (kind 8) keeps waiting for the next reply.
    line(":srv 302 alice :bob=+b@one.example.org");
    EXPECT_EQ("MODE #test +b *!*@one.example.org\n", fake().sent);
    ASSERT_EQ(1, pending());
    EXPECT_EQ(8, conn->userhost_requests->kind);
    line(":srv 302 alice :bob=+b@two.example.org");
    EXPECT_EQ("MODE #test +b *!*@one.example.org\nMODE #test -b *!*@two.example.org\n", fake().sent);
    EXPECT_EQ(0, pending());
}

TEST_F(Userhost, EachKindHandsTheMaskToItsService)
{
    // The finger started is seen in the recent targets it puts first.
    IniTemp temp("userhost");
    char saved_main[BUF_PATH];
    buf_copy(saved_main, settings_main_file);
    // Starting a finger records its target among the recent ones, so the settings file is pointed
    // at a temporary one for the length of the test.
    buf_copy(settings_main_file, temp.path("quib.ini").c_str());
    struct Case {
        int kind, type;
        const char *service, *note;
    } cases[] = {
        {4, 2, "dns_lookup_start", "h.example.org 1 1"},  // the host part is looked up
        {5, 2, "finger_start", "b@h.example.org"},
        {6, 2, "finger_start", "@h.example.org"},
    };
    // From the same reply, kind 4 uses the bare host, kind 5 the user and host without the "~",
    // and kind 6 an "@" and the host with no user.
    for (const Case &c : cases) {
        queue("bob", c.kind, "10,=op", "", c.type);
        line(":srv 302 alice :bob=+~b@h.example.org");
        std::vector<std::string> got;
        if (std::string(c.service) == "dns_lookup_start") {
            got = taken_lookups();
        } else {
            EXPECT_TRUE(finger_is_running()) << c.kind;
            TextLine *recent = finger_history_load();
            // With an empty history got stays empty, and the comparison below fails instead of
            // reading through a null pointer.
            if (recent)
                got.push_back(recent->text);
            list_free(&recent);
            finger_close("");
        }
        EXPECT_EQ(std::vector<std::string>{c.note}, got) << c.kind;
        EXPECT_EQ(0, pending()) << c.kind;
    }
    // The checks above are all EXPECT, which do not leave the test on failure, so this restore is
    // reached.
    buf_copy(settings_main_file, saved_main);
}

TEST_F(Userhost, IgnoreAndOwnAddressActions)
{
    queue("bob", 3, "private", "", 2);
    line(":srv 302 alice :bob=+b@h.example.org");
    // An ASSERT, because the next two lines read through the pointer.
    ASSERT_NE(nullptr, ignore_list);
    EXPECT_NE(nullptr, strstr(ignore_list->text, "*!*@h.example.org"));
    EXPECT_NE(nullptr, strstr(ignore_list->text, "private"));

    // The own address: the host the server tells is learned whole.
    conn->local_host[0] = 0;
    conn->local_ip = 0;
    queue("alice", 10, "", "", 0);
    line(":srv 302 alice :alice=+~alice@me.example.org");
    EXPECT_STREQ("me.example.org", conn->local_host);
}

TEST_F(Userhost, UnansweredRequestsAreReportedOnceTheRepliesAreIn)
{
    queue("ghost", 2);
    queue("nobody", 5);
    queue("shade", 4);
    queue("", 10);
    // Each request gets its own reply; an unknown nick's is empty. The report waits for the last.
    std::string status = in(win_find_by_hwnd(status_hwnd));
    // Four replies are due. The first three each print their own line and leave all four requests
    // queued; the fourth prints the reports in queue order and empties the queue.
    for (int i = 0; i < 3; i++)
        line(":srv 302 alice :");
    EXPECT_EQ(3, count_prints(status + "userhost: no such user"));
    EXPECT_EQ(4, pending());
    fake().prints.clear();
    trace_notes_clear();
    line(":srv 302 alice :");
    // The lookup of a nick without an address fails at once, naming the nick.
    EXPECT_EQ((std::vector<std::string>{status + "* /ban: no such user ghost", status + "* /finger: no such user nobody",
                                        status + "2006 no user shade", status + "* /localinfo: no such user"}),
              fake().prints);
    EXPECT_TRUE(taken_lookups().empty());
    EXPECT_EQ(0, pending());
    EXPECT_EQ(0, conn->userhost_expected);
}

TEST_F(Userhost, AnUnaskedReplyIsShownAndTeachesTheAddressList)
{
    joined();
    conn->ial_enabled = 1;
    conn->userhost_expected = 1;  // the user typed /userhost carol
    line(":srv 302 alice :carol*=-~c@c.example.org");
    std::string status = in(win_find_by_hwnd(status_hwnd));
    EXPECT_EQ(1, count_prints(status + "userhost: carol*=-~c@c.example.org"));
    char address[BUF_LINE];
    ASSERT_NE(nullptr, ial_get_address("carol", address, conn));
    // The address list keeps the "~" of the user part, unlike the finger target built from a
    // reply.
    EXPECT_STREQ("carol!~c@c.example.org", address);

    fake().prints.clear();
    line(":srv 302 alice :");
    EXPECT_EQ(1, count_prints(status + "userhost: no such user"));
}

TEST_F(Userhost, MalformedRepliesLeaveWaitingRequestsAlone)
{
    // Both requests are for bob, so a half-read item that still matched the nick would take one
    // out and show in the count.
    queue("bob", 2);
    queue("bob", 8);
    const char *replies[] = {"garbage", "bob=", "bob=+", "=+x@y.example.org", "bob", "  "};
    for (const char *r : replies) {
        fake().sent.clear();
        // Set anew in each round because replies count it down, and at zero the waiting requests
        // would be reported and dropped.
        conn->userhost_expected = 5;  // more replies to come: nothing is reported yet
        line((std::string(":srv 302 alice :") + r).c_str());
        EXPECT_EQ("", fake().sent) << r;
        EXPECT_EQ(2, pending()) << r;
    }
    // Items after a malformed one are not read.
    line(":srv 302 alice :junk bob=+b@late.example.org");
    EXPECT_EQ(2, pending());
}

TEST_F(Userhost, ResetDropsTheQueueAndAWaitingFinger)
{
    queue("bob", 5);
    buf_copy(finger_target, "old@target");
    irc_free_userhost_queue(conn);
    EXPECT_EQ(0, pending());
    EXPECT_EQ(0, conn->userhost_expected);
    EXPECT_STREQ("", finger_target);
    // A late reply then finishes nothing.
    fake().sent.clear();
    // Neither the queue nor the expected count remembers bob any more, so even a well-formed
    // address has no action to start.
    line(":srv 302 alice :bob=+b@h.example.org");
    EXPECT_FALSE(finger_is_running());
}

}  // namespace
