// Status captions in every connection state, the caption options, and the connection names
// of buttons and lists.
#include "channel_fixture.h"

namespace {

// Each text carries its own id in angle brackets, so an expected caption shows which string was
// chosen and which values went into it. Other ids fall through to channel_strings.
int caption_strings(int lang, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 604: text = "<604>"; break;
    case 605: text = "<605 %s>"; break;
    case 606: text = "<606>"; break;
    case 607: text = "<607 %d %s>"; break;
    case 608: text = "<608 %s>"; break;
    case 609: text = "<609 %s>"; break;
    case 610: text = "<610>"; break;
    case 1925: text = "<1925>"; break;
    default: return channel_strings(lang, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// Adds a status window record for the inherited connection and fixed server, port, host and time
// values, so that the tests can compare whole captions.
struct CaptionTest : ChannelTest {
    Window *status_window = nullptr;

    void SetUp() override
    {
        ChannelTest::SetUp();
        res_set_string_loader(caption_strings);
        status_window = win_alloc_record(1);
        status_window->kind = WIN_KIND_STATUS;
        // The record takes the handle the connection already holds, so that connection and window
        // refer to each other.
        status_window->hwnd = conn->status_window;
        status_window->connection = conn;
        buf_copy(status_window->name, "Status Window");
        buf_copy(conn->server_name, "irc.test");
        buf_copy(conn->server_port, "6667");
        buf_copy(conn->server_host, "127.0.0.1");
        // The options say 1:05 and the connection 2:07. The differing values let a caption show
        // which pair it was built from.
        option_set(OPT_ONLINE_HOURS, 1);
        option_set(OPT_ONLINE_MINUTES, 5);
        conn->online_hours = 2;
        conn->online_minutes = 7;
    }
    // Erasing the old entry first means a refresh that sets nothing yields an empty string instead
    // of the caption of an earlier call.
    std::string shown()
    {
        fake().captions.erase("Status Window");
        irc_update_status_title(conn);
        return fake().captions["Status Window"];
    }
};

TEST_F(CaptionTest, RegisteredFormCarriesNickModesAwayServerAndOnlineTime)
{
    // With whole_time set the time comes from the options (01:05), otherwise from the connection
    // (02:07); timer 0 drops it. A group name stands in for a missing network, but the all-digit
    // group "42" is left out. given_up puts string 604 in place of the nick.
    struct Case {
        const char *network, *group, *modes, *away;
        int given_up, whole_time, timer;
        const char *want;
    } cases[] = {
        {"TestNet", "", "[+i]", "", 0, 1, 1, "Status: alice [+i]<605 TestNet (irc.test:6667)> (01:05)"},
        {"TestNet", "", "", "gone", 0, 1, 1, "Status: alice<606><605 TestNet (irc.test:6667)> (01:05)"},
        {"TestNet", "", "", "", 0, 0, 1, "Status: alice<605 TestNet (irc.test:6667)> (02:07)"},
        {"TestNet", "", "", "", 0, 1, 0, "Status: alice<605 TestNet (irc.test:6667)>"},
        {"", "Group", "", "", 0, 1, 0, "Status: alice<605 Group (irc.test:6667)>"},
        {"", "42", "", "", 0, 1, 0, "Status: alice<605 irc.test:6667>"},
        {"TestNet", "", "", "", 1, 1, 0, "Status: <604><605 TestNet (irc.test:6667)>"},
    };
    for (const Case &c : cases) {
        buf_copy(conn->network, c.network);
        buf_copy(conn->server_group, c.group);
        buf_copy(conn->user_modes_text, c.modes);
        buf_copy(conn->away_text, c.away);
        // The flag is derived from the text, so the row with "gone" is the one that gets string
        // 606.
        conn->away = c.away[0] != 0;
        conn->nick_retry_given_up = c.given_up;
        option_set(OPT_STATUS_CAPTION_SWITCH, c.whole_time);
        option_set(OPT_ONLINE_TIME_SWITCH, c.timer);
        EXPECT_EQ(c.want, shown()) << c.want;
    }
}

TEST_F(CaptionTest, NotConnectedFormNamesNickGroupAndHost)
{
    conn->connected = conn->connecting = 0;
    EXPECT_EQ("Status: <610> (alice, 127.0.0.1)", shown());
    // The fields are emptied one after another and stay empty: first the host leaves the brackets,
    // then, with the nick gone too, the brackets themselves disappear.
    conn->server_host[0] = 0;
    EXPECT_EQ("Status: <610> (alice)", shown());
    conn_nick(conn)[0] = 0;
    EXPECT_EQ("Status: <610>", shown());
}

TEST_F(CaptionTest, ConnectingFormCountsDownARetryOrNamesTheStage)
{
    conn->connected = 0;
    conn->connecting = 1;
    conn->registration = 0;
    // A pending retry counts down in whole seconds: 4500 ms shows 4, 300 ms is raised to 1, and a
    // delay of 0 falls back to connect_seconds, here 9. Retry captions name the host, the others
    // server and port. Without a retry, nick_exchange chooses string 608 over 609, and an empty
    // server name gives 1925.
    struct Case {
        const char *network;
        int retry, delay_ms, connecting_seconds, nick_exchange;
        const char *server_name;
        const char *want;
    } cases[] = {
        {"TestNet", 1, 4500, 9, 0, "irc.test", "Status: alice<607 4 TestNet (127.0.0.1)>"},
        {"TestNet", 1, 300, 9, 0, "irc.test", "Status: alice<607 1 TestNet (127.0.0.1)>"},
        {"TestNet", 1, 0, 9, 0, "irc.test", "Status: alice<607 9 TestNet (127.0.0.1)>"},
        {"", 1, 2000, 0, 0, "irc.test", "Status: alice<607 2 127.0.0.1>"},
        {"TestNet", 0, 0, 0, 1, "irc.test", "Status: alice<608 TestNet (irc.test:6667)>"},
        {"TestNet", 0, 0, 0, 0, "irc.test", "Status: alice<609 TestNet (irc.test:6667)>"},
        {"", 0, 0, 0, 0, "irc.test", "Status: alice<609 irc.test:6667>"},
        {"", 0, 0, 0, 0, "", "Status: alice<609 <1925>>"},
    };
    for (const Case &c : cases) {
        buf_copy(conn->network, c.network);
        conn->retry_pending = c.retry;
        conn->connect_delay_ms = c.delay_ms;
        conn->connect_seconds = c.connecting_seconds;
        conn->nick_retry_active = c.nick_exchange;
        buf_copy(conn->server_name, c.server_name);
        EXPECT_EQ(c.want, shown()) << c.want;
    }
    // Connected but not yet registered is still connecting.
    conn->connected = 1;
    conn->connecting = 0;
    conn->retry_pending = 0;
    // The last row left the server name empty, so it is set again. The network is still empty from
    // that row and registration still 0, which is why the caption has neither a network nor a
    // registered form.
    buf_copy(conn->server_name, "irc.test");
    EXPECT_EQ("Status: alice<609 irc.test:6667>", shown());
}

TEST_F(CaptionTest, AGoneConnectionIsPlainStatusAndAGoneWindowGetsNoCaption)
{
    EXPECT_STREQ("Status", irc_build_status_title(nullptr));
    // The record is gone after this call, so status_window must not be used again. Clearing the
    // captions next makes the final check prove that nothing was set.
    win_free_record(status_window);
    fake().captions.clear();
    irc_update_status_title(conn);
    EXPECT_TRUE(fake().captions.empty());
}

TEST_F(CaptionTest, CaptionOptionsDecideTheIdentityPart)
{
    // The trailing [2] in the captions is the member count, here alice and bob.
    Window *w = joined("@alice bob");
    struct Case {
        int network, nick;
        const char *want;
    } cases[] = {
        {1, 1, "#test (TestNet, alice) [2]"},
        {1, 0, "#test (TestNet) [2]"},
        {0, 1, "#test (alice) [2]"},
        {0, 0, "#test [2]"},
    };
    for (const Case &c : cases) {
        option_set(OPT_CAPTION_NETWORK, c.network);
        option_set(OPT_CAPTION_NICK, c.nick);
        irc_update_window_title(w, nullptr);
        // The captions are not cleared between rows, but neighbouring rows expect different texts,
        // so a refresh that did nothing would show up as a mismatch.
        EXPECT_EQ(c.want, fake().captions["#test"]);
    }
}

TEST_F(CaptionTest, AllTitlesRefreshesEveryWindowOfTheConnection)
{
    joined("@alice bob");
    // Joining may already have set captions; after this, whatever is found comes from the refresh
    // of all titles.
    fake().captions.clear();
    irc_update_all_titles(conn);
    EXPECT_EQ("#test (TestNet, alice) [2]", fake().captions["#test"]);
    EXPECT_EQ(1u, fake().captions.count("Status Window"));
}

TEST_F(CaptionTest, NetworkNameOfButtonsAndLists)
{
    char out[BUF_NAME];
    // Mode 1 obeys both options and puts "Status" where the network is switched off. Mode 2 gives
    // network and nick with both options off. Mode 4 with an empty nick leaves no trailing space,
    // and modes 0 and 5 give plain "Status".
    struct Case {
        int mode, network_option, nick_option;
        const char *nick, *want;
    } cases[] = {
        {1, 1, 1, "alice", "TestNet alice"}, {1, 1, 0, "alice", "TestNet"},
        {1, 0, 1, "alice", "Status alice"},  {1, 0, 0, "alice", "Status"},
        {2, 0, 0, "alice", "TestNet alice"}, {4, 1, 1, "", "TestNet"},
        {0, 1, 1, "alice", "Status"},        {5, 1, 1, "alice", "Status"},
    };
    for (const Case &c : cases) {
        option_set(OPT_NETWORK_IN_TITLES_1, c.network_option);
        option_set(OPT_NETWORK_IN_TITLES_2, c.nick_option);
        buf_copy(conn_nick(conn), BUF_NAME, c.nick);
        irc_window_network_name(status_window, out, c.mode);
        EXPECT_STREQ(c.want, out) << c.mode << c.network_option << c.nick_option;
    }
    conn->network[0] = 0;
    conn_nick(conn)[0] = 0;
    // With no network and an all-digit group, the name falls back to the server, without its port.
    buf_copy(conn->server_group, "99");
    irc_window_network_name(status_window, out, 2);
    EXPECT_STREQ("irc.test", out);
    irc_window_network_name(nullptr, out, 2);
    EXPECT_STREQ("Status", out);
}

}  // namespace
