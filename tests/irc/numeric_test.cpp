// Numeric replies: registration, feature tokens, redirect, user modes, the message of the
// day, network detection and the default rule.
#include "irc/engine_fixture.h"

#include <filesystem>
#include <functional>
#include <initializer_list>

#include "core/ini.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/temp_name.h"
#include "dialogs/abook.h"
#include "dialogs/services.h"
#include "irc/helpers.h"
#include "media/services.h"
#include "net/tls.h"
#include "win/window.h"

namespace {

// Feeds raw IRC lines into the engine against a faked window layer and checks what each numeric
// reply does to the connection state, the status window, the events, the posts and the bytes sent.
// A test sets fields on conn, passes text through line(), then compares conn and the recordings in
// fake(). The error tests build on the same fixture but swap in their own window list and string
// table, so that nick retries, join errors, the play queue and channel central can be watched.
// Recordings and dialog handles are shared state: a test that sends several lines clears them
// between steps, and globals it changes are put back before it ends.
struct NumericTest : EngineTest {
    void SetUp() override
    {
        EngineTest::SetUp();
        connected();
        // Phase 1 means the logon is still waiting for its message of the day. The end of that
        // message, 376 or 422, posts 0x803E once and drops the phase to 0, so tests that look for
        // the post depend on this starting value.
        conn->logon_phase = 1;
    }
    void TearDown() override
    {
        // The loop ends because win_free_record takes the head record out of win_list. Records can
        // point at conn, so they go before the base fixture is torn down.
        while (win_list)
            win_free_record(win_list);
        EngineTest::TearDown();
    }
    void line(const std::string &text)
    {
        // The dispatcher gets a writable buffer, so it works on a private copy and the caller's
        // text, often reused in the expected output, stays intact.
        std::string copy = text;
        irc_dispatch_line(copy.data(), conn);
    }
    // The status window as a record, so that lookups find their connection by it.
    void status_record()
    {
        // The helper hands back the new record, whose handle is then replaced by the connection's
        // own status handle. Without that, a lookup by status_window would not match this record.
        fake_window_record("Status Window", WIN_KIND_STATUS, 0, conn)->hwnd = conn->status_window;
    }
    // Recorded prints have the form "handle|text" with the handle in decimal. 20817 is 0x5151, the
    // fake status window handle, and the 6 skips its five digits and the bar, so "20817|hello"
    // comes back as "hello". Prints to other windows are left out.
    std::vector<std::string> status_prints()
    {
        std::vector<std::string> out;
        for (const std::string &p : fake().prints)
            if (p.rfind("20817|", 0) == 0)
                out.push_back(p.substr(6));
        return out;
    }
};

TEST_F(NumericTest, WelcomeRegistersOnceAndLearnsNickServerAndAddress)
{
    // These three fields start at values the welcome must change, so the checks after it can't
    // pass by accident: 3 goes to 0, 1 to 0, and 0 to 1.
    conn->retry_count = 3;
    conn->nick_retry_active = 1;
    conn->registered_nick_ok = 0;
    status_record();
    trace_notes_clear();
    // One line supplies three facts: the prefix becomes the server name, the addressee "alice_"
    // becomes the nick, and the part after the "@" in the last word becomes the local address. The
    // general phrase "Internet Relay Network" names no network, so network stays empty and the
    // list file is channels.txt.
    line(":irc.test.local 001 alice_ :Welcome to the Internet Relay Network alice_!~a@127.0.0.1");
    EXPECT_EQ(1, conn->registration);
    EXPECT_STREQ("alice_", conn_nick(conn));
    EXPECT_STREQ("irc.test.local", conn->server_name);
    EXPECT_EQ(0, conn->retry_count);
    EXPECT_EQ(0, conn->nick_retry_active);
    EXPECT_EQ(1, conn->registered_nick_ok);
    EXPECT_STREQ("", conn->network);
    EXPECT_STREQ("channels.txt", conn->chanlist_file_name);
    EXPECT_STREQ("127.0.0.1", conn->local_ip_text);
    EXPECT_EQ(std::vector<std::string>{"127.0.0.1 1 5"}, taken_lookups());
    EXPECT_EQ(std::vector<std::string>{"1 0"}, fake().events);
    EXPECT_EQ(std::vector<std::string>{"Welcome to the Internet Relay Network alice_!~a@127.0.0.1"}, status_prints());

    // A second welcome is only shown.
    fake().prints.clear();
    // Registration is already 1, so the name, nick and server in the next line must have no
    // effect. The marker "Kept" would be lost if network detection ran a second time.
    buf_copy(conn->network, "Kept");
    line(":other.server 001 bob :Welcome again");
    EXPECT_STREQ("alice_", conn_nick(conn));
    EXPECT_STREQ("irc.test.local", conn->server_name);
    EXPECT_STREQ("Kept", conn->network);
    EXPECT_EQ(std::vector<std::string>{"Welcome again"}, status_prints());
}

TEST_F(NumericTest, NetworkFromTheWelcomeText)
{
    // The word before "IRC Network" is taken as the network name, and the server group stands in
    // when the text names none. A character unfit for a file name becomes "_", as in "my!net" to
    // "my_net". CON is a reserved Windows device name, so it stays the network name but the file
    // falls back to channels.txt.
    struct Case {
        const char *welcome, *group, *network, *file;
    } cases[] = {
        {"Welcome to the Internet Relay Network alice", "", "", "channels.txt"},
        {"Welcome to the IRC Network alice", "", "", "channels.txt"},
        {"Welcome to the TestNet IRC Network alice", "", "TestNet", "TestNet.txt"},
        {"Welcome to the my!net IRC Network", "", "my_net", "my_net.txt"},
        {"Welcome to the CON IRC Network", "", "CON", "channels.txt"},
        {"Hello there", "Group", "Group", "Group.txt"},
        {"Hello there", "42", "42", "42.txt"},
    };
    for (const Case &c : cases) {
        // Only a welcome that arrives at registration 0 is worked through. Without this reset, the
        // rows after the first would merely be printed.
        conn->registration = 0;
        buf_copy(conn->server_group, c.group);
        std::string text = std::string(":srv 001 alice :") + c.welcome;
        line(text);
        EXPECT_STREQ(c.network, conn->network) << c.welcome;
        EXPECT_STREQ(c.file, conn->chanlist_file_name) << c.welcome;
    }
}

// ngircd 26.1's logon with "Network = TestNet", as it sent it.
TEST_F(NumericTest, RealServerLogonLearnsEveryFeature)
{
    status_record();
    std::filesystem::path folder = std::filesystem::temp_directory_path() / temp_unique_name("numlogon");
    std::filesystem::create_directories(folder);
    // settings_servers_file is a global path, and this logon writes a [success] entry through it.
    // It is pointed into a fresh temporary folder for the test and copied back at the end, so that
    // the user's real list is not touched.
    char saved_servers[BUF_PATH];
    buf_copy(saved_servers, settings_servers_file);
    buf_copy(settings_servers_file, (folder / "servers.ini").string().c_str());
    trace_notes_clear();
    const char *logon[] = {
        ":irc.test.local 001 alice :Welcome to the Internet Relay Network alice!~alice@127.0.0.1",
        ":irc.test.local 002 alice :Your host is irc.test.local, running version ngircd-26.1 (x86_64/pc/linux-gnu)",
        ":irc.test.local 003 alice :This server has been started Tue Dec 15 2026 at 02:09:40 (UTC)",
        ":irc.test.local 004 alice irc.test.local ngircd-26.1 abBcCFiIoqrRswx abehiIklmMnoOPqQrRstvVz",
        ":irc.test.local 005 alice NETWORK=TestNet :is my network name",
        ":irc.test.local 005 alice RFC2812 IRCD=ngIRCd CHARSET=UTF-8 CASEMAPPING=ascii PREFIX=(qaohv)~&@%+ "
        "CHANTYPES=#&+ CHANMODES=beI,k,l,imMnOPQRstVz CHANLIMIT=#&+:10 :are supported on this server",
        ":irc.test.local 005 alice CHANNELLEN=50 NICKLEN=30 TOPICLEN=490 AWAYLEN=127 KICKLEN=400 MODES=5 "
        "MAXLIST=beI:50 EXCEPTS=e INVEX=I PENALTY FNC :are supported on this server",
        ":irc.test.local 251 alice :There are 1 users and 0 services on 1 servers",
        ":irc.test.local 254 alice 1 :channels formed",
        ":irc.test.local 255 alice :I have 1 users, 0 services and 0 servers",
        ":irc.test.local 265 alice 1 1 :Current local users: 1, Max: 1",
        ":irc.test.local 266 alice 1 1 :Current global users: 1, Max: 1",
        ":irc.test.local 250 alice :Highest connection count: 1 (1 connections received)",
        ":irc.test.local 375 alice :- irc.test.local message of the day",
        ":irc.test.local 372 alice :- Quib test server",
    };
    for (const char *l : logon)
        line(l);
    EXPECT_TRUE(fake().posts.empty());  // the logon post waits for the end of the MOTD
    line(":irc.test.local 376 alice :End of MOTD command");

    EXPECT_STREQ("irc.test.local", conn->server_name);
    // Registration climbs with the logon: 001 makes it 1, 004 makes it 2 and the feature tokens of
    // 005 make it 3.
    EXPECT_EQ(3, conn->registration);
    EXPECT_STREQ("~&@%+", conn->prefix_symbols);
    EXPECT_STREQ("qaohv", conn->prefix_modes);
    // The bits fall by half from the highest rank to the lowest, in the order of the PREFIX token:
    // q with ~ is 32, a with & is 16, o with @ is 8, h with % is 4 and v with + is 2.
    const int bits[] = {32, 16, 8, 4, 2};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(bits[i], conn->prefix_bits[i]) << i;
    EXPECT_STREQ("#&+", conn->chantypes_text);
    EXPECT_STREQ("beI,k,l,imMnOPQRstVz", conn->chanmodes_text);
    EXPECT_EQ(1, conn->excepts);
    EXPECT_EQ(1, conn->invex);
    EXPECT_EQ(5, conn->max_modes);
    EXPECT_EQ(490, conn->topic_length);
    EXPECT_EQ(1, conn->casemapping);
    EXPECT_STREQ("UTF-8", conn->charset_text);
    EXPECT_STREQ("TestNet", conn->network);
    // The welcome text named no network here, so both the group and the list file name come from
    // the later NETWORK=TestNet token.
    EXPECT_STREQ("TestNet", conn->server_group);
    EXPECT_STREQ("TestNet.txt", conn->chanlist_file_name);
    EXPECT_STREQ("127.0.0.1", conn->local_ip_text);
    // The address occurs once in the welcome, so exactly one lookup is expected. Only its last
    // field is compared.
    std::vector<std::string> lookups = taken_lookups();
    ASSERT_EQ(1u, lookups.size());
    EXPECT_EQ("5", lookups[0].substr(lookups[0].rfind(' ') + 1));
    // Other messages may be posted during a full logon, so the test counts those whose first
    // element is 0x803E instead of comparing the whole list.
    int logon_posts = 0;
    for (const auto &p : fake().posts)
        logon_posts += p[0] == 0x803E;
    EXPECT_EQ(1, logon_posts);
    // The section read returns a list that the caller owns, which is why it is released through
    // list_free. The entry holds the address of the successful connection followed by ",1".
    TextLine *success = ini_file_read_section(settings_servers_file, "[success]", 0, 0);
    ASSERT_NE(nullptr, success);
    EXPECT_STREQ("127.0.0.1,1", success->text);
    list_free(&success);

    buf_copy(settings_servers_file, saved_servers);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

TEST_F(NumericTest, FeatureTokens)
{
    // Each row is one 005 line and the state it must leave. Numbers are held to a range: MODES=40
    // becomes 15, MODES=1 gives 3 just like the unreadable "x", TOPICLEN=5000 becomes 1024 and
    // WATCH=-3 becomes 0. PREFIX without its parentheses is not accepted, and an empty PREFIX
    // leaves "@%+".
    struct Case {
        const char *tokens;
        std::function<void(ServerConnection *)> check;
    } cases[] = {
        {"MODES=1", [](ServerConnection *c) { EXPECT_EQ(3, c->max_modes); }},
        {"MODES=40", [](ServerConnection *c) { EXPECT_EQ(15, c->max_modes); }},
        {"MODES=x", [](ServerConnection *c) { EXPECT_EQ(3, c->max_modes); }},
        {"TOPICLEN=5000", [](ServerConnection *c) { EXPECT_EQ(1024, c->topic_length); }},
        {"WATCH=-3", [](ServerConnection *c) { EXPECT_EQ(0, c->watch_limit); }},
        {"PREFIX=", [](ServerConnection *c) { EXPECT_STREQ("@%+", c->prefix_symbols); }},
        {"PREFIX=ov@+", [](ServerConnection *c) { EXPECT_EQ(0, c->prefix_seen); }},
        {"PREFIX=(qaohv)~&@%+", [](ServerConnection *c) {
             EXPECT_STREQ("~&@%+", c->prefix_symbols);
             EXPECT_STREQ("qaohv", c->prefix_modes);
             EXPECT_EQ(32, c->prefix_bits[0]);
             EXPECT_EQ(2, c->prefix_bits[4]);
         }},
        {"CHANTYPES=#&$@", [](ServerConnection *c) { EXPECT_STREQ("#&", c->chantypes_text); }},
        {"CHANMODES=beI,k,l,imnst", [](ServerConnection *c) {
             EXPECT_EQ(1, c->excepts);
             EXPECT_EQ(1, c->invex);
             EXPECT_STREQ("beI,k,l,imnst", c->chanmodes_text);
         }},
        {"EXCEPTS INVEX=I", [](ServerConnection *c) { EXPECT_EQ(1, c->excepts + c->invex - 1); }},
        {"NAMESX=1 UHNAMES", [](ServerConnection *c) {
             // NAMESX counts only as a bare word, so "NAMESX=1" is passed over while the plain
             // UHNAMES beside it is taken.
             EXPECT_EQ(0, c->namesx);
             EXPECT_EQ(1, c->uhnames);
         }},
        {"NETWORK=java", [](ServerConnection *c) { EXPECT_STREQ("", c->network); }},
        {"NETWORK=my!net", [](ServerConnection *c) {
             // One token feeds three fields. The cleaned name "my_net" is used for the network,
             // for the group and as the stem of the list file.
             EXPECT_STREQ("my_net", c->network);
             EXPECT_STREQ("my_net", c->server_group);
             EXPECT_STREQ("my_net.txt", c->chanlist_file_name);
         }},
        {"NETWORK=CON", [](ServerConnection *c) { EXPECT_STREQ("channels.txt", c->chanlist_file_name); }},
        {"TARGMAX=PRIVMSG:4,NOTICE:,WHOIS:1", [](ServerConnection *c) {
             // An entry with nothing after its colon leaves the limit as it was. NOTICE therefore
             // keeps the 9 set before the line is sent, while PRIVMSG and WHOIS take their
             // numbers.
             EXPECT_EQ(4, c->max_privmsg_targets);
             EXPECT_EQ(9, c->max_notice_targets);
             EXPECT_EQ(1, c->max_whois_targets);
         }},
        {"MAXTARGETS=-2", [](ServerConnection *c) { EXPECT_EQ(0, c->max_notice_targets); }},
        {"CASEMAPPING=rfc1459 CHARSET=UTF-8 ELIST=cmnu", [](ServerConnection *c) {
             // A rfc1459 mapping is stored as 2; ascii, and a name that isn't known, are stored as
             // 1. The ELIST letters are turned to upper case, so "cmnu" becomes "CMNU".
             EXPECT_EQ(2, c->casemapping);
             EXPECT_STREQ("UTF-8", c->charset_text);
             EXPECT_STREQ("CMNU", c->elist_text);
         }},
        {"CASEMAPPING=odd", [](ServerConnection *c) { EXPECT_EQ(1, c->casemapping); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tokens);
        // Features of one row must not leak into the next, so the state is reset and the
        // connection made ready again. The 9 has to be set after the reset, or it would be lost
        // before the TARGMAX row could show that it survives.
        server_reset_state(3, conn);
        connected();
        conn->max_notice_targets = 9;
        line(std::string(":srv 005 alice ") + c.tokens + " :are supported by this server");
        c.check(conn);
        EXPECT_EQ(std::vector<std::string>{std::string(c.tokens) + " are supported by this server"}, status_prints());
    }
}

TEST_F(NumericTest, FeatureTokensThatAnswer)
{
    // Two tokens call for an answer to the server, and they are sent in token order. The second
    // line repeats IRCX, yet the expected output holds it once, so a repeated announcement must
    // not send it again.
    line(":srv 005 alice IRCX SPLIT :are supported");
    line(":srv 005 alice IRCX :are supported");
    EXPECT_EQ("IRCX\nCAPAB SPLIT\n", fake().sent);
    EXPECT_EQ(32, conn->server_type_bits & 32);
}

TEST_F(NumericTest, ServerVersionOnceAndModeTables)
{
    line(":irc.test.local 004 alice irc.test.local ngircd-26.1 abBcCFiIoqrRswx abehiIklmMnoOPqQrRstvVz");
    EXPECT_EQ(2, conn->registration);
    EXPECT_EQ(std::vector<std::string>{"irc.test.local ngircd-26.1 abBcCFiIoqrRswx abehiIklmMnoOPqQrRstvVz"},
              status_prints());
    line(":irc.undernet.org 004 alice x u2.10.12 a b");
    EXPECT_EQ(0, conn->server_type_bits);  // the second 004 is only shown
    // Putting registration back to 0 lets a 004 be evaluated again. The line before it changed
    // nothing but the display, whereas this one sets the type bits to 4.
    conn->registration = 0;
    line(":irc.undernet.org 004 alice x 2.8.x a b");
    EXPECT_EQ(4, conn->server_type_bits);
}

TEST_F(NumericTest, RedirectGoesToTheWorkingEntry)
{
    struct Case {
        const char *port, *stored;
    } cases[] = {{"7000", "7000"}, {"0", "6667"}, {"x", "6667"}, {"70000", "6667"}};
    for (const Case &c : cases) {
        // Each row has to count as a new redirect. After the first row server_port holds 7000, so
        // the 6667 expected for "0", "x" and "70000" is really written and isn't a leftover.
        conn->redirect_pending = 0;
        fake().prints.clear();
        line(std::string(":srv 010 alice localhost ") + c.port + " :use this");
        EXPECT_STREQ("localhost", conn->server_host);
        EXPECT_STREQ(c.stored, conn->server_port) << c.port;
        // The saved pair still names the original entry, although server_host has been "localhost"
        // since the first row. A chain of redirects therefore does not overwrite the way back.
        EXPECT_STREQ("127.0.0.1", conn->saved_host);
        EXPECT_STREQ("6667", conn->saved_port);
        EXPECT_EQ(1, conn->redirect_pending);
        // The status line repeats the port as the server announced it, even when a different one
        // was stored: "70000" is shown while 6667 is used.
        EXPECT_EQ(std::vector<std::string>{std::string("localhost ") + c.port + " use this"}, status_prints());
    }
    // Too short: dropped without an event.
    conn->redirect_pending = 0;
    fake().events.clear();
    line(":srv 010 alice localhost");
    EXPECT_EQ(0, conn->redirect_pending);
    EXPECT_TRUE(fake().events.empty());
}

TEST_F(NumericTest, RedirectKeepsThePasswordAtHomeAndNeverLeavesTls)
{
    // A leading "+" on a port marks TLS. A redirect is followed only if the link can keep or gain
    // that protection, so "+6697" sent to plain 6667 is refused when TLS is not built, but becomes
    // "+6667" when it is. Once followed, the password is kept only if the host is the configured
    // one.
    struct Case {
        const char *port;      // of the link
        int tls_built;
        const char *redirect;  // host and port announced
        int follows;
        const char *password, *port_after;
    } cases[] = {
        {"6667", 0, "10.9.8.7 7000", 1, "", "7000"},            // another host: no password
        {"6667", 0, "127.0.0.1 7000", 1, "secret", "7000"},     // the configured host keeps it
        {"6667", 0, "other.test +6697", 0, "secret", "6667"},   // TLS asked, not built: refused
        {"+6697", 0, "other.test 6667", 0, "secret", "+6697"},  // never from TLS to plain text
        {"+6697", 1, "other.test 6667", 1, "", "+6667"},        // TLS stays TLS
        {"6667", 1, "other.test +7000", 1, "", "+7000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.port) + " -> " + c.redirect);
        // ssl_available is a global that stands for TLS being built in, so it is set for each row
        // and returned to 0 after the loop.
        ssl_available = c.tls_built;
        buf_copy(conn->server_host, "127.0.0.1");
        buf_copy(conn->server_port, c.port);
        conn->ssl = c.port[0] == '+';
        buf_copy(conn->server_password, "secret");
        // The list gives the old host a second address. A followed redirect must empty it, or a
        // reconnect could try an address that belongs to the old host. A refused one leaves it,
        // and the row then frees it.
        conn->other_addresses = list_append(nullptr, "127.0.0.2", 0);
        conn->redirect_pending = 0;
        fake().prints.clear();
        line(std::string(":srv 010 alice ") + c.redirect + " :go there");
        EXPECT_EQ(c.follows, conn->redirect_pending);
        EXPECT_STREQ(c.password, conn->server_password);
        EXPECT_STREQ(c.port_after, conn->server_port);
        std::string host = std::string(c.redirect).substr(0, strcspn(c.redirect, " "));
        EXPECT_STREQ(c.follows ? host.c_str() : "127.0.0.1", conn->server_host);
        // The old host's further addresses are not the new host's.
        EXPECT_EQ(c.follows, conn->other_addresses == nullptr);
        // A followed redirect prints the announcement alone. A refused one adds a second line
        // saying where it did not go.
        EXPECT_EQ(c.follows ? 1u : 2u, status_prints().size());
        if (!c.follows) {
            EXPECT_EQ("5150 not to other.test", status_prints()[1]);
        }
        list_free(&conn->other_addresses);
    }
    ssl_available = 0;
}

// A line without a prefix gets the server's name in front: its trailing text is still the
// trailing text.
TEST_F(NumericTest, PrefixlessLineShowsItsTrailingTextOnly)
{
    buf_copy(conn->server_name, "irc.test");
    line("001 alice :Welcome to the net");
    EXPECT_EQ(std::vector<std::string>{"Welcome to the net"}, status_prints());
}

TEST_F(NumericTest, OwnUserModes)
{
    // The addressee is compared with the own nick without regard to case, so ALICE matches alice.
    // A 221 addressed to bob must leave the stored modes alone.
    line(":srv 221 ALICE +iw");
    EXPECT_STREQ("[+iw]", conn->user_modes_text);
    line(":srv 221 bob +o");
    EXPECT_STREQ("[+iw]", conn->user_modes_text);
}

TEST_F(NumericTest, MessageOfTheDayAndTheLogonPost)
{
    option_set(OPT_SKIP_MOTD, 0);
    line(":irc.test.local 375 alice :- irc.test.local message of the day -");
    // Phase 2 means that the logon message of the day is running, and its end sets 0. This is how
    // a later one, asked for by the user, is told apart.
    EXPECT_EQ(2, conn->logon_phase);
    line(":irc.test.local 372 alice :- hello");
    line(":irc.test.local 376 alice :End of MOTD command");
    EXPECT_EQ(0, conn->logon_phase);
    // The heading is rebuilt: the server's "- irc.test.local message of the day -" is shown as
    // "message of the day, irc.test.local".
    EXPECT_EQ((std::vector<std::string>{"message of the day, irc.test.local", "- hello", "End of MOTD command"}),
              status_prints());
    ASSERT_EQ(1u, fake().posts.size());
    EXPECT_EQ(0x803E, fake().posts[0][0]);
    EXPECT_EQ((intptr_t)conn, fake().posts[0][2]);

    // A later MOTD posts nothing; with the skip option only the logon MOTD text is hidden.
    fake().posts.clear();
    fake().prints.clear();
    option_set(OPT_SKIP_MOTD, 1);
    line(":irc.test.local 375 alice :- irc.test.local message of the day -");
    line(":irc.test.local 372 alice :- shown later");
    line(":irc.test.local 422 alice :MOTD File is missing");
    EXPECT_TRUE(fake().posts.empty());
    EXPECT_EQ((std::vector<std::string>{"message of the day, irc.test.local", "- shown later", "MOTD File is missing"}),
              status_prints());
    // Back in phase 1 the skip option applies. The heading and the closing line are still printed,
    // only the 372 text is dropped, and a 422 serves as the end just as 376 does, so the post goes
    // out.
    conn->logon_phase = 1;
    fake().prints.clear();
    line(":irc.test.local 375 alice :- irc.test.local message of the day -");
    line(":irc.test.local 372 alice :- hidden");
    line(":irc.test.local 422 alice :end");
    EXPECT_EQ((std::vector<std::string>{"message of the day, irc.test.local", "end"}), status_prints());
    EXPECT_EQ(1u, fake().posts.size());
}

TEST_F(NumericTest, HaltedRawEventShowsNothingButKeepsState)
{
    fake().halt.insert("376");
    // A script that halts the event suppresses the line, but the logon must still complete, so the
    // post is expected from the phase set in SetUp.
    line(":srv 376 alice :End of MOTD");
    EXPECT_TRUE(status_prints().empty());
    EXPECT_EQ(1u, fake().posts.size());
    // Events carry the number without leading zeros: the line says 042 and the halt is registered
    // as "42".
    fake().halt.insert("42");
    line(":srv 042 alice XYZ :unique id");
    EXPECT_TRUE(status_prints().empty());
}

TEST_F(NumericTest, DefaultRuleAndShortLines)
{
    // The default rule leaves out the prefix, the number and the addressee and joins the rest with
    // single spaces. Spaces inside the trailing text are kept. A line with no words after the
    // number is shown as prefix and number, "srv 999".
    struct Case {
        const char *line, *shown;
    } cases[] = {
        {":srv 042 alice XYZ :unique id", "XYZ unique id"},
        {":srv 265 alice :Current local  users: 1  Max: 1", "Current local  users: 1  Max: 1"},
        {":srv 002 alice :Your host is srv", "Your host is srv"},
        {":srv 999", "srv 999"},
    };
    for (const Case &c : cases) {
        fake().prints.clear();
        line(c.line);
        EXPECT_EQ(std::vector<std::string>{c.shown}, status_prints()) << c.line;
    }
}

TEST_F(NumericTest, EveryNumericWithAnyWordCountIsSafe)
{
    // A script that closes the connection inside each raw event must not leave a freed record in use.
    for (int pass = 0; pass < 2; pass++) {
        // The sweep has no expectations; it fails by crashing, or under a memory checker. Word
        // counts are 0, 3, 6, 9 and 12, with trailing text from 6 up, which gives 999 times 5
        // lines in each pass.
        for (int n = 1; n <= 999; n++) {
            for (int words = 0; words <= 12; words += 3) {
                // The previous line may have destroyed the connection, which leaves the fixture's
                // pointer null. A new one is built with the same 0x5151 status handle and stored
                // in both places, since conn alone would leave the fixture without it.
                if (!fixture_conn()) {
                    conn = conn_create(nullptr);
                    fixture_conn() = conn;
                    conn->status_window = (HWND)(uintptr_t)0x5151;
                    conn_copy_identity(0, conn);
                    connected();
                }
                // The first pass leaves this empty, so no event closes the connection. The second
                // names the number about to be sent, without padding, to match the event name.
                fake().destroy_in = pass ? std::to_string(n) : "";
                std::string text = ":srv " + std::to_string(n);
                for (int w = 0; w < words; w++)
                    text += " w" + std::to_string(w);
                if (words > 4)
                    text += " :trailing text";
                line(text);
            }
        }
    }
    fake().destroy_in.clear();
}

// Replaces the fixture's strings for the join errors only. 3562 takes the channel name and is used
// in the status window, 3563 goes without it for the channel's own window, and 3565 is the reason
// shown for 471. Other ids are passed on to the fixture's loader.
int error_strings(int, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 3562: text = "* Cannot join %s"; break;
    case 3563: text = "* Cannot join"; break;
    case 3565: text = "channel full"; break;
    case 3570: text = "3570"; break;
    default: return fixture_strings(0, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// Runs the error replies of a nick not yet accepted, with one status window that has an edit box
// to receive an offered "/nick " command. The base list is set aside so that only windows made by
// the test can be found.
struct NumericErrorTest : NumericTest {
    Window *saved_windows = nullptr;
    Window *status = nullptr;
    void SetUp() override
    {
        // This has to come first, because the lines below use the connection that the base fixture
        // creates.
        NumericTest::SetUp();
        res_set_string_loader(error_strings);
        saved_windows = win_list;
        win_list = nullptr;
        status = win_alloc_record(1);
        status->kind = WIN_KIND_STATUS;
        status->connection = conn;
        status->hwnd = conn->status_window;
        status->editHwnd = (HWND)(uintptr_t)0x777;
        buf_copy(conn->alt_nick, "alice_");
        conn->nick_retry_active = 1;
        conn->registered_nick_ok = 0;
    }
    void TearDown() override
    {
        play_stop(5, conn);
        // The test's own windows are freed before the saved list is put back. In the other order
        // the loop would empty the wrong list and these records would be lost. The base TearDown
        // then frees the saved ones.
        while (win_list)
            win_free_record(win_list);
        win_list = saved_windows;
        NumericTest::TearDown();
    }
    // Appends quiet /play jobs aimed at the targets to the queue (its head plays).
    void queue_play(std::initializer_list<const char *> targets)
    {
        // A pointer to the link itself lets an empty queue and a filled one be handled alike.
        // calloc leaves next null, so the chain is ended after each append.
        PlayRequest **tail = &conn->play_queue;
        while (*tail)
            tail = &(*tail)->next;
        for (const char *t : targets) {
            *tail = (PlayRequest *)calloc(1, sizeof(PlayRequest));
            buf_copy((*tail)->target, t);
            tail = &(*tail)->next;
        }
    }
    std::vector<std::string> play_targets()
    {
        std::vector<std::string> out;
        for (PlayRequest *r = conn->play_queue; r; r = r->next)
            out.push_back(r->target);
        return out;
    }
    Window *channel(const char *name)
    {
        Window *w = win_alloc_record(1);
        w->kind = WIN_KIND_CHANNEL;
        w->connection = conn;
        buf_copy(w->name, name);
        // The id makes the handle differ from window to window, so prints to a channel can be told
        // from those to the status window or another channel.
        w->hwnd = (HWND)(uintptr_t)(0x6000 + w->id);
        w->channelState = 1;  // opened by a join
        return w;
    }
};

TEST_F(NumericErrorTest, NickInUseTriesTheAlternativeOnceThenOffersNick)
{
    line(":srv 433 * alice :Nickname already in use");
    // The alternative nick is sent at once and conn already holds it, without waiting for an
    // answer. The second refusal therefore names alice_, finds nothing left to try and puts "/nick
    // " in the edit box; sent stays as it was.
    EXPECT_EQ("NICK alice_\n", fake().sent);
    EXPECT_EQ(1, conn->nick_index);
    EXPECT_STREQ("alice_", conn_nick(conn));
    EXPECT_TRUE(fake().offered.empty());
    line(":srv 433 * alice_ :Nickname already in use");
    EXPECT_EQ("NICK alice_\n", fake().sent);
    EXPECT_EQ(1, conn->nick_retry_given_up);
    EXPECT_EQ(std::vector<std::string>{"/nick "}, fake().offered);
    EXPECT_EQ((std::vector<std::string>{"alice Nickname already in use", "alice_ Nickname already in use"}),
              status_prints());
}

TEST_F(NumericErrorTest, NickInUseGivesUpAtOnceWithoutAUsableAlternative)
{
    // An alternative that differs from the refused nick only in case is no alternative, so nothing
    // is sent and the user is asked straight away.
    buf_copy(conn->alt_nick, "ALICE");
    line(":srv 433 * alice :Nickname already in use");
    EXPECT_EQ("", fake().sent);
    EXPECT_EQ(1, conn->nick_retry_given_up);
    EXPECT_EQ(std::vector<std::string>{"/nick "}, fake().offered);
}

TEST_F(NumericErrorTest, NickInUseAfterRegistrationIsOnlyShown)
{
    line(":srv 001 alice :Welcome");
    // A welcome without the own address asks the server for it.
    EXPECT_EQ("USERHOST alice\n", fake().sent);
    fake().sent.clear();
    fake().prints.clear();
    // After the welcome a 433 answers a nick change the user asked for. The old nick still works,
    // so no retry may be sent.
    line(":srv 433 alice bob :Nickname already in use");
    EXPECT_EQ("", fake().sent);
    EXPECT_EQ(std::vector<std::string>{"bob Nickname already in use"}, status_prints());
}

TEST_F(NumericErrorTest, HaltedNickInUseStillRetriesButLeavesTheEditBox)
{
    fake().halt.insert("433");
    // Halting hides the message and leaves the edit box alone, but the retry itself still runs.
    // Otherwise a script that silences 433 would leave the logon stuck without a nick.
    line(":srv 433 * alice :Nickname already in use");
    EXPECT_EQ("NICK alice_\n", fake().sent);
    line(":srv 433 * alice_ :Nickname already in use");
    EXPECT_EQ(1, conn->nick_retry_given_up);
    EXPECT_TRUE(fake().offered.empty());
    EXPECT_TRUE(status_prints().empty());
}

TEST_F(NumericErrorTest, JoinErrorClosesTheJoinWindowOrKeepsIt)
{
    Window *c = channel("#full");
    line(":srv 471 alice #full :Cannot join channel (+l)");
    EXPECT_EQ(std::vector<std::string>{"* Cannot join #full (channel full)"}, status_prints());
    // A refused join marks the window for closing and clears its joined state. The same error
    // again finds nothing more to do, so closeState stays 1.
    EXPECT_EQ(1, c->closeState);
    EXPECT_EQ(0, c->channelState);
    line(":srv 471 alice #full :Cannot join channel (+l)");  // never closed twice
    EXPECT_EQ(1, c->closeState);

    option_set(OPT_KEEP_CHANNEL_WINDOWS, 1);
    Window *k = channel("#kept");
    fake().prints.clear();
    line(":srv 471 alice #kept :Cannot join channel (+l)");
    EXPECT_EQ(0, k->closeState);
    // With the option set the window stays and the message is printed there, without the channel
    // name that its title already gives. The function below collects just the prints to that
    // window's handle.
    EXPECT_EQ(1, k->partPending);
    EXPECT_EQ(std::vector<std::string>{"* Cannot join (channel full)"},
              [&] {
                  std::vector<std::string> out;
                  std::string prefix = std::to_string((uintptr_t)k->hwnd) + "|";
                  for (const std::string &p : fake().prints)
                      if (p.rfind(prefix, 0) == 0)
                          out.push_back(p.substr(prefix.size()));
                  return out;
              }());
}

TEST_F(NumericErrorTest, OtherErrorsAndReplies)
{
    // When 265 carries its counts as separate words, the text is rebuilt from them: "1 1" gives
    // "Current local  users: 1  Max: 1". The 266 row has no such words and is shown as it came.
    // 219 drops the letter of the report.
    struct Case {
        const char *line, *shown;
    } cases[] = {
        {":srv 489 alice #c :You're neither voiced nor channel operator", "#c You're neither voiced nor channel operator"},
        {":srv 421 alice FOO :Unknown command", "FOO Unknown command"},
        {":srv 265 alice 1 1 :Current local users 1, max 1", "Current local  users: 1  Max: 1"},
        {":srv 266 alice :Current global users: 1  Max: 1", "Current global users: 1  Max: 1"},
        {":srv 436 alice bob :Nickname collision", "bob Nickname collision"},
        {":srv 219 alice x :End of STATS report", "End of STATS report"},
    };
    for (const Case &c : cases) {
        fake().prints.clear();
        line(c.line);
        EXPECT_EQ(std::vector<std::string>{c.shown}, status_prints()) << c.line;
    }
}

TEST_F(NumericErrorTest, ServicesMessagesSoundOnceAndTheEndIsHidden)
{
    option_set(OPT_NOTICE_SOUND, 0);
    line(":srv 650 alice :first");
    line(":srv 650 alice :second");
    EXPECT_EQ(2, conn->services_state);
    line(":srv 651 alice :End of services");
    EXPECT_EQ(0, conn->services_state);
    std::vector<std::string> shown = status_prints();
    ASSERT_EQ(4u, shown.size());
    // The heading is printed ahead of the first message. The S after the escape is not a hex
    // digit, so the escape ends at the control character 0x16.
    EXPECT_EQ("\x16Services Message (srv)", shown[0]);
    EXPECT_EQ("first", shown[1]);
    // With services_state already 0 this end belongs to no block, so it is treated as an ordinary
    // reply and adds one line, from 4 to 5.
    line(":srv 651 alice :End of services");
    EXPECT_EQ(5u, status_prints().size());
}

}  // namespace

TEST_F(NumericErrorTest, NoSuchNickMarksOfflineStopsPlayAndFreesChannelCentral)
{
    Window *c = channel("bob");  // channel central waits for a window of that name
    conn->chancentral_window = c;
    conn->chancentral_wait = 30;
    option_set(OPT_NOTIFY_ON, 1);
    notify_add_entry("bob", "", "", "", 0, "", conn);
    notify_add_entry("carl", "", "", "", 0, "", conn);
    // Both entries start online, so that the 401 for bob and the 406 for carl can be seen to
    // differ: only the first takes someone offline.
    for (NotifyEntry *e = conn->notify_list; e; e = e->next)
        e->online = 1;
    // Targets are compared without regard to case, so both bob and BOB leave the queue while amy,
    // at its head, and carl stay in order.
    queue_play({"amy", "bob", "carl", "BOB"});
    line(":srv 401 alice bob :No such nick/channel");
    EXPECT_EQ(0, notify_find_entry("bob", 0, conn)->online);
    EXPECT_EQ((std::vector<std::string>{"amy", "carl"}), play_targets());
    EXPECT_EQ(nullptr, conn->chancentral_window);
    EXPECT_EQ(0, conn->chancentral_wait);
    EXPECT_EQ(std::vector<std::string>{"bob No such nick/channel"}, status_prints());

    // 406 stops /play but says nothing about presence.
    line(":srv 406 alice carl :There was no such nickname");
    EXPECT_EQ(1, notify_find_entry("carl", 0, conn)->online);
    EXPECT_EQ(std::vector<std::string>{"amy"}, play_targets());
}

std::vector<std::string> &abook_page_texts()
{
    // The hook set below captures nothing, so it can't reach a local of the test. A static list
    // behind a function gives it a place to write to.
    static std::vector<std::string> texts;
    return texts;
}

TEST_F(NumericErrorTest, NoSuchNickAnswersTheAddressBooksLookup)
{
    struct Case {
        int awaited, page_open;
        size_t shown;  // status lines
    } cases[] = {
        {0, 0, 1},
        {1, 0, 1},  // no page: the reply is shown as usual
        {1, 1, 0},  // the page shows it; nothing else
    };
    abook_page_hooks.show_text = [](int control, const char *text) {
        abook_page_texts().push_back(std::to_string(control) + " " + text);
    };
    for (const Case &k : cases) {
        // The reply is taken over only when the lookup is awaited and the page is open, which is
        // the third row. There the text goes to control 151 and neither the status window nor the
        // scripts see it.
        abook_set_pending(k.awaited ? "bob" : nullptr, 151, nullptr);
        addrbook_hwnd = k.page_open ? (HWND)(uintptr_t)0x3030 : nullptr;
        abook_dialog_conn = k.page_open ? conn : nullptr;
        abook_page_texts().clear();
        fake().prints.clear();
        fake().events.clear();
        fake().posts.clear();
        line(":srv 401 alice bob :No such nick/channel");
        EXPECT_EQ(k.shown, status_prints().size()) << k.awaited << k.page_open;
        if (k.page_open) {
            EXPECT_EQ(std::vector<std::string>{"151 " + std::string(res_string(3570, nullptr))}, abook_page_texts());
            EXPECT_TRUE(fake().events.empty());  // no RAW event either
        } else {
            EXPECT_TRUE(abook_page_texts().empty());
        }
        // The end of that WHOIS ends a cancelled lookup without opening the book.
        line(":srv 318 alice bob :End of WHOIS list");
        EXPECT_TRUE(fake().posts.empty()) << k.awaited << k.page_open;
        EXPECT_EQ(0, abook_whois_awaited("bob", conn));
    }
    // The hooks, the dialog handle, its connection and the pending lookup are globals and would
    // reach into later tests if left set.
    abook_page_hooks = {nullptr, nullptr};
    addrbook_hwnd = nullptr;
    abook_dialog_conn = nullptr;
    abook_set_pending(nullptr, 0, nullptr);
}

TEST_F(NumericErrorTest, ChannelCentralMayTakeErrorReplies)
{
    Window *c = channel("#c");
    // An error is hidden if its channel is the awaited one, compared without regard to case (#C
    // matches #c), or if channel central waits for that window. The second way also posts a
    // message. A different awaited name, such as #other for #gone, leaves the line visible.
    struct Case {
        const char *line;
        const char *pending;  // the channel whose list channel central awaits
        int central;          // channel central waits for #c's window
        int shown, posted;
    } cases[] = {
        {":srv 403 alice #gone :No such channel", "#gone", 0, 0, 0},
        {":srv 403 alice #gone :No such channel", "#other", 0, 1, 0},
        {":srv 442 alice #c :You're not on that channel", "#c", 0, 0, 0},
        {":srv 442 alice #c :You're not on that channel", "", 1, 0, 1},
        {":srv 442 alice #c :You're not on that channel", "", 0, 1, 0},
        // An unknown mode names no channel: it ends any request and is still shown.
        {":srv 472 alice x :is unknown mode char to me", "#c", 0, 1, 1},
        {":srv 482 alice #c :You're not channel operator", "#C", 0, 0, 0},
        {":srv 482 alice #nowin :You're not channel operator", "#nowin", 0, 0, 0},
        {":srv 482 alice #nowin :You're not channel operator", "", 0, 1, 0},
    };
    for (const Case &k : cases) {
        fake().prints.clear();
        fake().posts.clear();
        buf_copy(conn->chancentral_quiet_channel, k.pending);
        conn->chancentral_window = k.central ? c : nullptr;
        line(k.line);
        EXPECT_EQ((size_t)k.shown, fake().prints.size()) << k.line << " " << k.pending;
        EXPECT_EQ((size_t)k.posted, fake().posts.size()) << k.line << " " << k.pending;
        // Taking a reply also ends the request, so the awaited name must be gone. If it stayed, a
        // later error for that channel would be hidden too.
        if (!k.shown) {
            EXPECT_STREQ("", conn->chancentral_quiet_channel) << k.line;
        }
    }
    conn->chancentral_window = nullptr;
    conn->chancentral_quiet_channel[0] = 0;
    queue_play({"amy", "#c", "#cc"});
    line(":srv 404 alice #c :Cannot send to channel");
    // A 404 stops only jobs aimed at exactly that channel; #cc merely begins with the same letters
    // and stays.
    EXPECT_EQ((std::vector<std::string>{"amy", "#cc"}), play_targets());
}

TEST_F(NumericErrorTest, ChannelCentralMayTakeTheEndOfAList)
{
    Window *c = channel("#c");
    // 349 and 380 both end the exception list, so they share index 1. The index counts on from
    // banListState, which relies on the three state fields lying next to each other in the order
    // bans, excepts, invites.
    struct Case {
        const char *line;
        int list;  // 0 bans, 1 excepts, 2 invites; -1 no window
    } cases[] = {
        {":srv 368 alice #c :End of Channel Ban List", 0},
        {":srv 349 alice #c :End of Channel Exception List", 1},
        {":srv 380 alice #c :End of Channel Exception List", 1},
        {":srv 347 alice #c :End of Channel Invite List", 2},
        {":srv 368 alice #nowin :End of Channel Ban List", -1},
    };
    for (int taken = 0; taken < 2; taken++) {
        for (const Case &k : cases) {
            fake().prints.clear();
            fake().events.clear();
            fake().posts.clear();
            conn->chancentral_quiet_channel[0] = 0;
            conn->chancentral_window = nullptr;
            if (taken && k.list >= 0)
                conn->chancentral_window = c;
            if (taken && k.list < 0)
                buf_copy(conn->chancentral_quiet_channel, "#nowin");
            // Both states start at 1, a list being fetched, and the end reply must bring them to 2
            // whether or not channel central takes the line.
            c->listFetchState = 1;
            (&c->banListState)[k.list < 0 ? 0 : k.list] = 1;
            line(k.line);
            // Taken: neither shown nor offered to scripts; the list is settled either way.
            EXPECT_EQ(taken ? 0u : 1u, fake().prints.size()) << k.line;
            EXPECT_EQ(taken ? 0u : 1u, fake().events.size()) << k.line;
            // The window's own request opens channel central.
            EXPECT_EQ(taken && k.list >= 0 ? 1u : 0u, fake().posts.size()) << k.line;
            if (k.list >= 0) {
                EXPECT_EQ(2, c->listFetchState) << k.line;
                EXPECT_EQ(2, (&c->banListState)[k.list]) << k.line;
            }
        }
    }
    conn->chancentral_window = nullptr;
    // Without the channel word the reply is an ordinary one.
    fake().prints.clear();
    buf_copy(conn->chancentral_quiet_channel, "#c");
    // With no channel word there is nothing to compare with the awaited "#c", so the request must
    // stay open.
    line(":srv 368 alice");
    EXPECT_STREQ("#c", conn->chancentral_quiet_channel);
    conn->chancentral_quiet_channel[0] = 0;
}

TEST_F(NumericTest, WelcomeAndNetworkReachTheOpenChannelDialogs)
{
    line(":irc.test.local 001 alice :Welcome to the TestNet IRC Network alice!a@h");
    EXPECT_TRUE(fake().window_messages.empty());  // no dialog open: nothing sent
    HWND folder = (HWND)(uintptr_t)0x4901, list = (HWND)(uintptr_t)0x4902;
    chanfolder_dialog_hwnd = folder;
    chanlist_dialog_hwnd = list;
    // The first welcome has already raised registration, so it is set back to 0 for the second to
    // be worked through now that the dialogs have handles.
    conn->registration = 0;
    line(":irc.test.local 001 alice :Welcome to the TestNet IRC Network alice!a@h");
    line(":irc.test.local 005 alice NETWORK=Other :are supported");
    // The handles are cleared before the checks, because a failing ASSERT leaves the test at once
    // and would otherwise keep the fake handles for later tests.
    chanfolder_dialog_hwnd = nullptr;
    chanlist_dialog_hwnd = nullptr;
    std::vector<std::vector<intptr_t>> want = {
        {(intptr_t)list, 0x8058, 0, (intptr_t)conn, 1},    // network detection at 001
        {(intptr_t)folder, 0x8049, 1, (intptr_t)conn, 0},  // join buttons on
    };
    // The size check guards the range of two built below. Order matters: the list dialog hears of
    // the network before the folder dialog enables its buttons. Anything the 005 line adds after
    // these two is not compared.
    ASSERT_LE(2u, fake().window_messages.size());
    EXPECT_EQ(want, std::vector<std::vector<intptr_t>>(fake().window_messages.begin(),
                                                       fake().window_messages.begin() + 2));
}
