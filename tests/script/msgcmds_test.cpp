// Raw server commands, typed text and the message commands, run by the executor on a
// connection whose socket is the engine fixture's: the bytes the server would get, the
// echoes and the errors.
#include <algorithm>
#include <cstring>
#include <map>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "core/ini_temp.h"
#include "media/agent.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/trace.h"
#include "media/services.h"
#include "display/colour.h"
#include "core/utf8.h"
#include "display/print.h"
#include "irc/channel_fixture.h"
#include "irc/helpers.h"
#include "script/commands.h"
#include "script/errors.h"
#include "script/msgcmds.h"
#include "script/records.h"
#include "script/services.h"
#include "app/toolbarcmd.h"

namespace {

// Holds one captured line, with the print options as they stood when the line was printed. They
// have to be copied at that moment because the recorder resets print_opts straight afterwards.
struct Shown {
    HWND window;
    std::string text;
    uint32_t colour;
    int message_line;
    int indent;
    int stamp;
};
// The recorders installed by SetUp are lambdas without captures, stored in plain function
// pointers, so they can't hold a reference to the fixture. This function-local static gives them a
// place to write to, and SetUp empties it so that one test doesn't see the lines of another.
std::vector<Shown> &shown()
{
    static std::vector<Shown> s;
    return s;
}
// Window operations are kept as text, a verb and the window handle as a number, such as "activate
// 1234". One vector comparison then checks which operations ran, on which window and in what
// order.
std::vector<std::string> &window_ops()
{
    static std::vector<std::string> ops;
    return ops;
}

// Stands in for the string resources. Most texts start with their own id, so an expected "846 no
// channel window" shows which string the command chose and not just that it complained. The 22xx
// texts have the full shape of an error line, with %s taking the command name. An id not listed
// here falls through to channel_strings, which serves the channel fixture's tests.
int msg_test_strings(int lang, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 601: text = "601 not connected"; break;
    case 709: text = "709 /%s no channel"; break;
    case 710: text = "710 /%s no query"; break;
    case 726: text = "726 use dcc"; break;
    case 838: text = "838 not here"; break;
    case 839: text = "839 use msg"; break;
    case 842: text = "842 no chat %s"; break;
    case 737: text = "737 no chat %s"; break;
    case 846: text = "846 no channel window"; break;
    case 847: text = "847 use msg"; break;
    case 855: text = "855 /%s not a channel"; break;
    case 856: text = "856 /%s not op on %s"; break;
    case 857: text = "857 /%s no ops on %s"; break;
    case 135: text = "135 queued"; break;
    case 136: text = "136 not queued"; break;
    case 934: text = "934 on"; break;
    case 935: text = "935 off"; break;
    case 938: text = "938 no window"; break;
    case 910: text = "910 raw on"; break;
    case 911: text = "911 raw off"; break;
    case 2201: text = "* /%s: insufficient parameters"; break;
    case 2210: text = "* /%s: invalid window"; break;
    case 2212: text = "* /%s: line too long"; break;
    case 2225: text = "* /%s: not connected to a server"; break;
    case 2239: text = "* /%s: not available"; break;
    default: return channel_strings(lang, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// Adds to the channel fixture two recorders, one for printed lines and one for window operations,
// a status window to run commands from, and helpers that read back what was sent and shown.
struct MsgCommands : ChannelTest {
    Window *status_rec = nullptr;
    void (*saved_forward)(HWND, int) = nullptr;
    void (*saved_clear)(HWND) = nullptr;

    void SetUp() override
    {
        // The base goes first because the status window made below needs the connection and the
        // window seam. The string loader is set after it, so that this one is in force during the
        // test.
        ChannelTest::SetUp();
        res_set_string_loader(msg_test_strings);
        script_clear_error();
        shown().clear();
        window_ops().clear();
        // The options are read before print_opts_reset wipes them. The reset keeps the settings of
        // one line from showing up in the record of the next.
        auto record = [](HWND w, const char *t, uint32_t c) {
            shown().push_back({w, t, c, print_opts.message_line, print_opts.indent, print_opts.add_timestamp});
            print_opts_reset();
        };
        // Both ways of printing feed the same list, so shown() has the lines in the order they
        // were made but doesn't tell which of the two calls made them.
        script_print = record;
        script_add_line = record;
        // These two are saved before they are replaced, since TearDown has to put back exactly
        // what was there.
        saved_forward = script_bring_forward;
        saved_clear = script_clear_list_box;
        // A second argument of 1 is recorded as a minimise, and whatever else is passed as an
        // activation.
        script_bring_forward = [](HWND w, int how) {
            window_ops().push_back((how == 1 ? "minimize " : "activate ") + std::to_string((uintptr_t)w));
        };
        script_clear_list_box = [](HWND w) { window_ops().push_back("clear " + std::to_string((uintptr_t)w)); };
        status_rec = irc_seam()->create_window("Status Window", WIN_KIND_STATUS, 0, conn);
        // run() falls back on this handle when a test names no window, so it must be set before
        // the first command.
        conn->status_window = status_rec->hwnd;
    }
    void TearDown() override
    {
        // The print hooks are not saved in SetUp. They are given fresh forwarders to the window
        // printing functions instead, while the two window hooks get their saved values back.
        script_print = [](HWND w, const char *t, uint32_t c) { win_print_line(w, t, c); };
        script_add_line = [](HWND w, const char *t, uint32_t c) { win_add_line(w, t, c); };
        script_bring_forward = saved_forward;
        script_clear_list_box = saved_clear;
        script_clear_error();
        ChannelTest::TearDown();
    }
    // Runs one line as if entered in the given window, or in the status window when none is given.
    // The result is 1 for a command that was carried out and 0 for one that was refused or failed.
    // A mode of 3 submits the line as plain text, so a leading slash has no meaning.
    int run(const char *line, HWND window = nullptr, int mode = 0)
    {
        return script_run_command(window ? window : conn->status_window, line, nullptr, mode, nullptr, nullptr,
                                  conn);
    }
    // Hands over the bytes sent so far and empties the buffer, so each expectation covers just
    // what was sent since the previous call. A test that skips it finds the earlier lines in front
    // of the next ones.
    std::string take()
    {
        std::string s = fake().sent;
        fake().sent.clear();
        return s;
    }
    // Makes a channel window with the own nick in its list but no operator mark, which is why
    // echoes there read "<alice> hi" while those in joined() windows read "<@alice> hi". No server
    // line is played for the join.
    Window *channel(const char *name)
    {
        Window *w = irc_seam()->create_window(name, WIN_KIND_CHANNEL, 0, conn);
        nicklist_update(conn_nick(conn), w, NICK_ADD, 1);
        return w;
    }
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (const Shown &s : shown())
            out.push_back(s.text);
        return out;
    }
    // Picks lines by window handle, so a line that was echoed in the wrong window is missing from
    // the result instead of passing unnoticed.
    std::vector<std::string> texts_in(Window *w)
    {
        std::vector<std::string> out;
        for (const Shown &s : shown())
            if (s.window == w->hwnd)
                out.push_back(s.text);
        return out;
    }
    // Just the flag is cleared and the fake socket stays as it was. Bytes that a command sent in
    // spite of the flag would therefore still turn up in take().
    void disconnect()
    {
        conn->connected = 0;
    }
    // The lines of the sent bytes, each checked to end in its one LF and to fit the server.
    static std::vector<std::string> sent_lines(const std::string &bytes)
    {
        std::vector<std::string> out;
        size_t at = 0;
        while (at < bytes.size()) {
            size_t lf = bytes.find('\n', at);
            EXPECT_NE(std::string::npos, lf) << "a line without its LF";
            // Without this break, npos + 1 would wrap round to 0 and the loop would start again
            // from the first byte for ever.
            if (lf == std::string::npos)
                break;
            EXPECT_LE(lf - at, (size_t)IRC_LINE_BYTES);
            out.push_back(bytes.substr(at, lf - at));
            at = lf + 1;
        }
        return out;
    }
};

// ---- Raw server commands ------------------------------------------------------------------

TEST_F(MsgCommands, RawCommandsBecomeOneProtocolLine)
{
    // The table fixes where the colon goes. Commands with a known free-text parameter get it
    // before that text, so "/kick #a nick go away" becomes "KICK #a nick :go away", while an
    // unknown "/foo a b" is passed on without one. The command word is put in capitals and runs of
    // blanks shrink to one. Rows starting with "//" have their identifiers evaluated first, which
    // is how $lf and $cr get into the text.
    const struct {
        const char *typed;
        const char *sent;
    } cases[] = {
        {"/privmsg #a hello  world", "PRIVMSG #a :hello world\n"},
        {"/kick #a nick", "KICK #a nick\n"},
        {"/kick #a nick go away", "KICK #a nick :go away\n"},
        {"/away", "AWAY\n"},
        {"/away gone", "AWAY :gone\n"},
        {"/mode #a +o nick", "MODE #a +o nick\n"},
        {"/foo a b", "FOO a b\n"},
        {"/Topic #a new topic", "TOPIC #a :new topic\n"},
        {"/user u h s real name", "USER u h s :real name\n"},
        {"/oper a b", "OPER a b\n"},
        {"/kill bob bye now", "KILL bob :bye now\n"},
        {"/links -x *.net", "LINKS *.net\n"},
        {"/links -n a.net b c", "LINKS a.net\n"},
        {"/links", "LINKS\n"},
        {"/dropme now", "DROPME now\n"},
        // Outside text cannot add a line of its own: the line ends at its first break.
        {"//privmsg #a x $lf QUIT :bye", "PRIVMSG #a :x \n"},
        {"//foo a $+ $cr $+ b", "FOO a\n"},
        {"//kick #a bob $lf $+ JOIN #evil", "KICK #a bob :\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(1, run(c.typed)) << c.typed;
        EXPECT_EQ(c.sent, take()) << c.typed;
    }
    EXPECT_TRUE(texts().empty());
    // A statement longer than the server takes is refused whole: nothing of it goes out.
    std::string words;
    // Each round adds 5 bytes, so the loop stops at 4200 after 840 words, far beyond what one
    // protocol line can hold.
    while (words.size() < 4200)
        words += " word";
    EXPECT_EQ(0, run(("/privmsg #a" + words).c_str()));
    EXPECT_EQ("", take());
    ASSERT_FALSE(texts().empty());
    // A find result of 0 means the text begins with this error. Whatever may follow it is left
    // open.
    EXPECT_EQ(0u, texts().back().find("* /privmsg: line too long")) << texts().back();
}

TEST_F(MsgCommands, RawCommandsKeepTheirBookkeeping)
{
    // The channel window is needed because a plain /who keeps its count in the channel's window
    // record, not in the connection.
    Window *w = joined();
    run("/away gone for now");
    EXPECT_STREQ("gone for now", conn->away_text);
    run("/away");
    EXPECT_STREQ("", conn->away_text);
    // The counters are compared with their value just before the command, so the test doesn't
    // depend on what joining the channel may have left in them.
    int expected = conn->userhost_expected;
    run("/userhost bob");
    EXPECT_EQ(expected + 1, conn->userhost_expected);
    int who = w->whoPending;
    run("/who #test");
    EXPECT_EQ(who + 1, w->whoPending);
    // A /who with a mask after the channel is tracked in the connection's pending_lists, unlike
    // the plain form above, which raises whoPending in the window.
    run("/who #test *.example");
    EXPECT_NE(nullptr, conn->pending_lists);
    // With this option on, /whois leaves an entry in reply_routes when it is sent.
    option_set(OPT_ROUTE_WHOIS, 1);
    run("/whois bob", w->hwnd);
    EXPECT_NE(nullptr, conn->reply_routes);
    // All six lines are read in one go, which also checks their order and that the bookkeeping
    // sent nothing extra in between.
    EXPECT_EQ("AWAY :gone for now\nAWAY\nUSERHOST bob\nWHO #test\nWHO #test *.example\nWHOIS bob\n", take());

    // The links window must exist and be known to the connection, because each /links clears its
    // list before the new answer comes in. The clearing is aimed at listHwnd, the list inside the
    // window, not at the window itself.
    Window *links = irc_seam()->create_window("Links", WIN_KIND_LINKS, 0, conn);
    conn->links_window = links->hwnd;
    run("/links -x *.net");
    // The switch changes the local show mode, 2 for -x and 1 for -n, and never reaches the server:
    // the lines sent are "LINKS *.net" and plain "LINKS".
    EXPECT_EQ(2, conn->links_show_mode);
    run("/links -n");
    EXPECT_EQ(1, conn->links_show_mode);
    EXPECT_EQ("LINKS *.net\nLINKS\n", take());
    EXPECT_EQ((std::vector<std::string>{"clear " + std::to_string((uintptr_t)links->listHwnd),
                                        "clear " + std::to_string((uintptr_t)links->listHwnd)}),
              window_ops());
}

TEST_F(MsgCommands, RawCommandWhileNotConnectedIsReportedAndChangesNothing)
{
    disconnect();
    // A text is planted first so that the refused "/away back" can be seen to leave it alone. With
    // an empty text, an away that was cleared by mistake would look the same as one that was kept.
    buf_copy(conn->away_text, "kept");
    EXPECT_EQ(0, run("/foo"));
    EXPECT_EQ(0, run("/away back"));
    EXPECT_EQ("", take());
    EXPECT_STREQ("kept", conn->away_text);
    EXPECT_EQ((std::vector<std::string>{"* /foo: not connected to a server", "* /away: not connected to a server"}),
              texts());
}

// ---- Typed text -----------------------------------------------------------------------------

TEST_F(MsgCommands, TypedTextGoesToTheWindowsChannelWithAnOwnEcho)
{
    // The default joined() gives the window of #test with alice as operator, hence the "@" in the
    // echo.
    Window *w = joined();
    EXPECT_EQ(1, run("hello", w->hwnd));
    EXPECT_EQ("PRIVMSG #test :hello\n", take());
    ASSERT_EQ(1u, shown().size());
    EXPECT_EQ(w->hwnd, shown()[0].window);
    EXPECT_EQ("<@alice> hello", shown()[0].text);
    EXPECT_EQ(colour_ref(COLOUR_OWN), shown()[0].colour);
    // These three values are the print options the command set before printing, as copied by the
    // recorder.
    EXPECT_EQ(2, shown()[0].message_line);
    EXPECT_EQ(2, shown()[0].indent);
    EXPECT_EQ(1, shown()[0].stamp);
    // Without the own nick in echoes; and a plain-text submission (Ctrl+Enter) goes as it stands.
    option_set(OPT_MSG_ECHO, 0);
    // Mode 3 is the plain-text submission, so what looks like a join command goes to the channel
    // as a message, slash included.
    EXPECT_EQ(1, run("/join #x", w->hwnd, 3));
    EXPECT_EQ("PRIVMSG #test :/join #x\n", take());
    EXPECT_EQ("> /join #x", shown().back().text);
}

TEST_F(MsgCommands, TypedTextRefusedWhereItCannotGo)
{
    // The query of subtype 2 collects messages and has no single nick to send to, so typed text is
    // refused there with a hint of its own, different from the one in the status window.
    Window *msgwin = irc_seam()->create_window("Message Window", WIN_KIND_QUERY, 2, conn);
    Window *custom = irc_seam()->create_window("@custom", WIN_KIND_CUSTOM, 0, conn);
    Window *w = joined();
    EXPECT_EQ(0, run("hi there", msgwin->hwnd));
    EXPECT_EQ(0, run("hi there", conn->status_window));
    // A custom window accepts the line and returns 1, yet nothing is sent and nothing is shown:
    // the two expected texts below come from the message window and the status window.
    EXPECT_EQ(1, run("hi there", custom->hwnd));
    EXPECT_EQ("", take());
    EXPECT_EQ((std::vector<std::string>{"847 use msg", "846 no channel window"}), texts());
    shown().clear();
    disconnect();
    // The message about the missing connection is printed through the engine fixture and not
    // through the script hooks, so it is looked for in fake().prints. What joining the channel
    // printed there has to be cleared first.
    fake().prints.clear();
    EXPECT_EQ(0, run("hi there", w->hwnd));
    EXPECT_EQ((std::vector<std::string>{in(w) + "601 not connected"}), fake().prints);
    EXPECT_EQ("", take());
}

TEST_F(MsgCommands, TypingEndsAwayWhenSoSet)
{
    Window *w = joined();
    // The away state is set by hand, without a reply from the server. The first message is sent
    // before the option is on, so it goes out alone and the state stays.
    conn->away = 1;
    run("hi", w->hwnd);
    EXPECT_EQ("PRIVMSG #test :hi\n", take());
    option_set(OPT_ACTION_SWITCH, 1);
    run("/me waves", w->hwnd);
    // The message goes first and the AWAY line that ends the state follows it. The flag drops at
    // once, so the next "hi" isn't followed by a second AWAY.
    EXPECT_EQ("PRIVMSG #test :\001ACTION waves\001\nAWAY\n", take());
    EXPECT_EQ(0, conn->away);
    run("hi", w->hwnd);
    EXPECT_EQ("PRIVMSG #test :hi\n", take());
}

// ---- Message commands -----------------------------------------------------------------------

TEST_F(MsgCommands, MessageCommandsSendTheirLinesAndEchoes)
{
    Window *w = joined();
    HWND status = conn->status_window;
    // Actions follow the colour rule tested below.
    const uint32_t action = colour_resolve(colour_ref(COLOUR_NORMAL)) == colour_resolve(colour_ref(COLOUR_OWN))
                                ? colour_ref(COLOUR_ACTION)
                                : colour_ref(COLOUR_OWN);
    // Quoted in each row are the typed line, the bytes sent, the echo and its colour. /ctcp puts
    // its first word in capitals and leaves the rest, so "Userinfo more words" goes out as
    // "USERINFO more words", whereas /ctcpreply keeps the word as typed. The -s switch is taken
    // off and appears neither in the line nor in the echo.
    const struct {
        const char *typed;
        const char *sent;
        const char *echo;
        uint32_t colour;
    } cases[] = {
        {"/msg bob hi", "PRIVMSG bob :hi\n", "-> *bob* hi", colour_ref(COLOUR_OWN)},
        {"/msg -s bob hi  there", "PRIVMSG bob :hi there\n", "-> *bob* hi there", colour_ref(COLOUR_OWN)},
        {"/msg @#test ops only", "PRIVMSG @#test :ops only\n", "-> *@#test* ops only", colour_ref(COLOUR_OWN)},
        {"/notice bob hi", "NOTICE bob :hi\n", "-> -bob- hi", colour_ref(COLOUR_OWN)},
        {"/ctcp bob version", "PRIVMSG bob :\001VERSION\001\n", "-> [bob] VERSION", colour_ref(COLOUR_CTCP)},
        {"/ctcp bob Userinfo more words", "PRIVMSG bob :\001USERINFO more words\001\n", "-> [bob] USERINFO more words",
         colour_ref(COLOUR_CTCP)},
        {"/ctcpreply bob version x", "NOTICE bob :\001version x\001\n", "-> [bob] version x", colour_ref(COLOUR_CTCP)},
        {"/describe bob waves", "PRIVMSG bob :\001ACTION waves\001\n", "-> *bob* waves", action},
        {"/quote PRIVMSG bob :raw words", "PRIVMSG bob :raw words\n", "-> Server: PRIVMSG bob :raw words",
         colour_ref(COLOUR_OWN)},
        {"/say from say", "PRIVMSG #test :from say\n", "<@alice> from say", colour_ref(COLOUR_OWN)},
    };
    for (const auto &c : cases) {
        shown().clear();
        // /say needs a channel to speak in, so it runs from #test. The others run from the status
        // window and echo there, since bob has no window of his own.
        HWND where = strncmp(c.typed, "/say", 4) == 0 ? w->hwnd : status;
        EXPECT_EQ(1, run(c.typed, where)) << c.typed;
        EXPECT_EQ(c.sent, take()) << c.typed;
        ASSERT_EQ(1u, shown().size()) << c.typed;
        EXPECT_EQ(where, shown()[0].window) << c.typed;
        EXPECT_EQ(c.echo, shown()[0].text) << c.typed;
        EXPECT_EQ(c.colour, shown()[0].colour) << c.typed;
    }
    // Echoes of messages to an open channel land there; actions there too.
    shown().clear();
    run("/msg #test hi all");
    // The target is sent in the case it was typed, but the window is found without regard to case,
    // so the echo for #TEST lands in #test.
    run("/describe #TEST grins");
    run("/me waves", w->hwnd);
    EXPECT_EQ("PRIVMSG #test :hi all\nPRIVMSG #TEST :\001ACTION grins\001\nPRIVMSG #test :\001ACTION waves\001\n",
              take());
    EXPECT_EQ((std::vector<std::string>{"<@alice> hi all", "* @alice grins", "* @alice waves"}), texts_in(w));
    // The "." prefix keeps them quiet.
    shown().clear();
    // Four commands share one line, separated by "|". It runs in the channel because .me needs
    // one.
    run("//.msg bob hi | .notice bob hi | .ctcp bob ping | .me quietly", w->hwnd);
    EXPECT_TRUE(shown().empty());
    // Silence alone would also fit commands that failed, so the four line ends are counted to show
    // that each message really went out.
    EXPECT_EQ(4, (int)std::count(fake().sent.begin(), fake().sent.end(), '\n'));
}

TEST_F(MsgCommands, ActionsTakeTheActionColourWhenNormalTextLooksLikeOwnText)
{
    Window *w = joined();
    // The colour table is shared by the whole program. Both entries are put back before the first
    // ASSERT, because a failed ASSERT leaves the test at once and would skip the restore.
    ColourItem saved_normal = colour_items[COLOUR_NORMAL], saved_own = colour_items[COLOUR_OWN];
    buf_copy(colour_items[COLOUR_NORMAL].key, "Normal text");
    buf_copy(colour_items[COLOUR_OWN].key, "Own text");
    // With both entries at 1, normal and own text look alike and an action in the own colour would
    // not stand out, so the action colour is used. When the own entry moves to 4 the two differ
    // and the action takes the own colour.
    colour_items[COLOUR_NORMAL].current = 1;
    colour_items[COLOUR_OWN].current = 1;
    run("/me waves", w->hwnd);
    colour_items[COLOUR_OWN].current = 4;
    run("/me waves", w->hwnd);
    colour_items[COLOUR_NORMAL] = saved_normal;
    colour_items[COLOUR_OWN] = saved_own;
    ASSERT_EQ(2u, shown().size());
    EXPECT_EQ(colour_ref(COLOUR_ACTION), shown()[0].colour);
    EXPECT_EQ(colour_ref(COLOUR_OWN), shown()[1].colour);
}

TEST_F(MsgCommands, CtcpPingSendsTheTimeAndDccIsRefused)
{
    // The clock is read before and after the command, and the time sent must lie between the two
    // readings. Comparing with a single reading could fail when the second changes in the middle.
    long long before = (long long)time(nullptr);
    run("/ctcp bob ping");
    long long after = (long long)time(nullptr);
    std::string sent = take();
    // Searching backwards from position 0 can match just there, so this tests how the line begins.
    ASSERT_EQ(0u, sent.rfind("PRIVMSG bob :\001PING ", 0)) << sent;
    // atoll stops at the first byte that is not a digit, here the \001 that closes the request.
    long long stamp = atoll(sent.c_str() + strlen("PRIVMSG bob :\001PING "));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_EQ("\001\n", sent.substr(sent.size() - 2));
    // The echo shows the request without the number that was added to it.
    EXPECT_EQ("-> [bob] PING", texts().back());
    shown().clear();
    // A DCC request typed through /ctcp is turned away with a hint to the proper command, before a
    // byte is sent.
    EXPECT_EQ(0, run("/ctcp bob dcc chat"));
    EXPECT_EQ("", take());
    EXPECT_EQ((std::vector<std::string>{"726 use dcc"}), texts());
}

TEST_F(MsgCommands, BadParametersAreReportedAndNothingIsSent)
{
    Window *w = joined();
    // The lines run in a joined channel, so /say and /me fail for their missing text and not for
    // the window they are in. "@" must be followed by a channel, which makes "@bob" an invalid
    // target. "=" names a chat: "=bob" fails because no such chat is open, while a bare "=" counts
    // as a missing parameter.
    const struct {
        const char *typed;
        const char *error;
    } cases[] = {
        {"/msg", "* /msg: insufficient parameters"},
        {"/msg -s", "* /msg: insufficient parameters"},
        {"/msg bob", "* /msg: insufficient parameters"},
        {"/msg @bob hi", "* /msg: invalid window"},
        {"/notice bob", "* /notice: insufficient parameters"},
        {"/ctcp bob", "* /ctcp: insufficient parameters"},
        {"/describe bob", "* /describe: insufficient parameters"},
        {"/say", "* /say: insufficient parameters"},
        {"/quote", "* /quote: insufficient parameters"},
        {"/quote -q", "* /quote: insufficient parameters"},
        {"/me", "* /me: insufficient parameters"},
        {"/msg =bob hi", "842 no chat bob"},
        {"/msg = hi", "* /msg: insufficient parameters"},
        {"/describe =bob hi", "737 no chat bob"},
    };
    for (const auto &c : cases) {
        shown().clear();
        EXPECT_EQ(0, run(c.typed, w->hwnd)) << c.typed;
        EXPECT_EQ((std::vector<std::string>{c.error}), texts()) << c.typed;
    }
    // One look after the loop is enough for all the rows, since nothing in between empties the
    // buffer.
    EXPECT_EQ("", take());
    // Not connected: every sender says so.
    disconnect();
    for (const char *typed : {"/msg bob hi", "/notice bob hi", "/ctcp bob version", "/describe bob x", "/amsg hi",
                              "/quote away", "/me waves", "/query bob hi"}) {
        shown().clear();
        EXPECT_EQ(0, run(typed, w->hwnd)) << typed;
        // Cuts the command name out of the typed line: for "/amsg hi" the search starts after the
        // slash, finds the blank at 4 and leaves "amsg".
        std::string name = std::string(typed + 1, strcspn(typed + 1, " "));
        EXPECT_EQ((std::vector<std::string>{"* /" + name + ": not connected to a server"}), texts()) << typed;
    }
    EXPECT_EQ("", take());
}

TEST_F(MsgCommands, MeOnlyWorksInChannelsAndQueries)
{
    // Three windows, three different refusals: the message window has no single partner, the
    // status window has nobody to act towards, and the "=bob" window belongs to a chat that isn't
    // connected.
    Window *msgwin = irc_seam()->create_window("Message Window", WIN_KIND_QUERY, 2, conn);
    Window *chat = irc_seam()->create_window("=bob", WIN_KIND_QUERY, 3, conn);
    EXPECT_EQ(0, run("/me waves", msgwin->hwnd));
    EXPECT_EQ(0, run("/me waves", conn->status_window));
    EXPECT_EQ(0, run("/me waves", chat->hwnd));
    EXPECT_EQ("", take());
    // A chat window without a connected chat.
    EXPECT_EQ((std::vector<std::string>{"839 use msg", "838 not here", "* /me: invalid window"}), texts());
}

TEST_F(MsgCommands, LineBreaksInTextNeverStartAnotherLine)
{
    Window *w = joined();
    // Each text is cut at its first CR or LF, and the blank typed before $lf stays as the last
    // character. For /me and /describe the cut comes before the closing \001 is added, so the
    // action is still properly ended.
    const struct {
        const char *typed;
        const char *sent;
    } cases[] = {
        {"//msg bob a $lf QUIT", "PRIVMSG bob :a \n"},
        {"//notice bob a $cr $+ QUIT", "NOTICE bob :a \n"},
        {"//me a $lf QUIT", "PRIVMSG #test :\001ACTION a \001\n"},
        {"//describe bob a $lf QUIT", "PRIVMSG bob :\001ACTION a \001\n"},
        {"//amsg a $lf QUIT", "PRIVMSG #test :a \n"},
        {"//ctcp bob version $lf QUIT", "PRIVMSG bob :\001VERSION \n"},
        {"//ctcpreply bob version $lf QUIT", "NOTICE bob :\001version \n"},
        {"//quote -q away a $lf QUIT", "away a \n"},
        {"//say a $lf QUIT", "PRIVMSG #test :a \n"},
    };
    for (const auto &c : cases) {
        // The return value is left out on purpose of this loop: what counts here is that exactly
        // one line leaves and that QUIT is not in it.
        run(c.typed, w->hwnd);
        EXPECT_EQ(c.sent, take()) << c.typed;
    }
}

// ---- Texts and lines too long for the server ------------------------------------------------

namespace {

// Words with two-byte letters, then a long word of them with no blank to split at.
std::string long_text()
{
    // The first word is 5 bytes and each round adds 13, so the loop ends at exactly 1500 bytes
    // after 115 rounds. With the blank and 400 letters of two bytes each, the text is 2301 bytes
    // long. The first part offers blanks to split at, the second none, and an odd cut in it would
    // halve a letter.
    std::string t = "w\xc3\xb6rd";
    while (t.size() < 1500)
        t += " h\xc3\xa9llo w\xc3\xb6rd";
    t += " ";
    for (int i = 0; i < 400; i++)
        t += "\xc3\xa9";
    return t;
}

}  // namespace

TEST_F(MsgCommands, LongMessageTextsGoOutInSeveralLinesWholeAndEchoOnce)
{
    Window *w = joined();
    const std::string text = long_text();
    const struct {
        std::string typed;
        std::string head;
        bool action;
    } cases[] = {
        {"/msg bob " + text, "PRIVMSG bob :", false},
        {"/notice bob " + text, "NOTICE bob :", false},
        {"/me " + text, "PRIVMSG #test :", true},
        {"/describe bob " + text, "PRIVMSG bob :", true},
        {text, "PRIVMSG #test :", false},
        {"/amsg " + text, "PRIVMSG #test :", false},
        {"/omsg " + text, "PRIVMSG @#test :", false},
    };
    conn->server_type_bits = 2;  // the server takes "@#channel" for /omsg
    // The room for text depends on how long the own address is, since the server puts it in front
    // when it passes the line on. The second address is 207 bytes against 16 for the first, so a
    // splitter that ignored it would fail the relay check.
    for (const std::string &address : {std::string("~alice@127.0.0.1"), "~alice@" + std::string(200, 'h')}) {
        buf_copy(conn->own_user_host, address.c_str());
        // How the server passes a line on: ":alice!user@host " in front, 512 with CR LF.
        const size_t relay = 1 + strlen(conn_nick(conn)) + 1 + address.size() + 1;
        for (const auto &c : cases) {
            SCOPED_TRACE(c.typed.substr(0, 12) + " " + address.substr(0, 12));
            shown().clear();
            EXPECT_EQ(1, run(c.typed.c_str(), w->hwnd));
            std::vector<std::string> lines = sent_lines(take());
            ASSERT_GE(lines.size(), 4u);
            std::vector<std::string> bodies;
            for (const std::string &l : lines) {
                // An ASSERT and not an EXPECT, because the substr below relies on the head being
                // there.
                ASSERT_EQ(0u, l.find(c.head)) << l;
                EXPECT_LE(relay + l.size(), (size_t)IRC_LINE_BYTES) << l;
                std::string body = l.substr(c.head.size());
                if (c.action) {
                    ASSERT_EQ(0u, body.find("\001ACTION ")) << l;
                    ASSERT_EQ('\001', body.back()) << l;
                    // Takes off the 8 bytes of "\001ACTION " in front and the single \001 at the
                    // end. For "\001ACTION waves\001", 14 bytes long, that leaves 5 bytes from
                    // position 8, which is "waves".
                    body = body.substr(8, body.size() - 9);
                }
                // Whole characters only.
                EXPECT_NE(0, utf8_classify(body.c_str())) << body;
                bodies.push_back(body);
            }
            std::string whole;
            for (size_t i = 0; i < bodies.size(); i++) {
                // A split falls before a blank when one lies in the piece's last 60 bytes.
                if (i + 1 < bodies.size() && bodies[i + 1][0] != ' ') {
                    EXPECT_EQ(std::string::npos, bodies[i].find(' ', bodies[i].size() - 60)) << bodies[i];
                }
                whole += bodies[i];
            }
            // Joining the pieces must give back the typed text byte for byte, which also shows
            // that no blank was dropped or added at a split.
            EXPECT_EQ(text, whole);
            int echoes = 0;
            for (const std::string &t : texts())
                echoes += t.find(text.substr(0, 60)) != std::string::npos;
            EXPECT_EQ(1, echoes);
        }
    }
}

TEST_F(MsgCommands, OtherCommandsTooLongAreRefusedAndSendNothing)
{
    Window *w = joined();
    // 600 bytes are more than a protocol line holds, whatever command and target come before them.
    const std::string long_word(600, 'x');
    const std::string cases[] = {
        "/quote PRIVMSG bob :" + long_word,
        "/quote userhost " + long_word,
        "/mode #test +b " + long_word,
        "/kick #test bob " + long_word,
        "/topic #test " + long_word,
        "/ctcp bob version " + long_word,
        "/ctcpreply bob version " + long_word,
        "/join #" + long_word,
        "/part #test " + long_word,
        "/hop #test " + long_word,
        "/ban -k #test bob!b@h 2 " + long_word,
    };
    for (const std::string &typed : cases) {
        SCOPED_TRACE(typed.substr(0, 16));
        shown().clear();
        EXPECT_EQ(0, run(typed.c_str(), w->hwnd));
        std::string sent = take();
        // A ban goes out before its kick is refused; nothing else leaves.
        if (typed.rfind("/ban", 0) == 0)
            EXPECT_EQ("MODE #test +b *!*@h\n", sent);
        else
            EXPECT_EQ("", sent);
        ASSERT_FALSE(texts().empty());
        EXPECT_NE(std::string::npos, texts().back().find(": line too long")) << texts().back();
    }
    // A refused raw line leaves its bookkeeping alone.
    EXPECT_EQ(0, conn->userhost_expected);
    // A quit goes out however long its message, cut to fit.
    run(("/quit " + long_word).c_str(), w->hwnd);
    std::vector<std::string> lines = sent_lines(take());
    ASSERT_EQ(1u, lines.size());
    // "QUIT :" takes 6 bytes of the line, so the message keeps the first IRC_LINE_BYTES - 6 of its
    // letters.
    EXPECT_EQ("QUIT :" + long_word.substr(0, IRC_LINE_BYTES - 6), lines[0]);
}

// ---- /amsg and its family -------------------------------------------------------------------

TEST_F(MsgCommands, AmsgGathersJoinedChannelsIntoLinesByTheServersLimits)
{
    Window *a = channel("#a");
    channel("#b");
    channel("#c");
    Window *joining = channel("#j");
    // A channel still being joined and one with a part pending must both be left out, in the line
    // sent and in the echoes. Their windows exist, so being listed is not enough to be a target.
    joining->channelState = 1;
    Window *kicked = channel("#k");
    kicked->partPending = 1;
    irc_seam()->create_window("bob", WIN_KIND_QUERY, 1, conn);
    run("/amsg hi", a->hwnd);
    EXPECT_EQ("PRIVMSG #a,#b,#c :hi\n", take());
    // One echo for each of the three channels, although a single line carried the message.
    EXPECT_EQ(3u, shown().size());
    EXPECT_TRUE(texts_in(joining).empty());
    EXPECT_TRUE(texts_in(kicked).empty());
    EXPECT_EQ((std::vector<std::string>{"<alice> hi"}), texts_in(a));

    // With room for two targets, three channels need two lines: #a and #b share the first and #c
    // gets its own.
    conn->max_privmsg_targets = 2;
    run("/ame waves", a->hwnd);
    EXPECT_EQ("PRIVMSG #a,#b :\001ACTION waves\001\nPRIVMSG #c :\001ACTION waves\001\n", take());
    // A limit of 0 means that none is known. The server type alone then makes each target go out
    // in a line of its own.
    conn->max_privmsg_targets = 0;
    conn->server_type_bits = 128;
    run("/amsg x", a->hwnd);
    EXPECT_EQ("PRIVMSG #a :x\nPRIVMSG #b :x\nPRIVMSG #c :x\n", take());
    conn->server_type_bits = 0;
    // The q forms go to the query windows instead of the channels, so bob is the one target
    // however many channels are open.
    run("/qmsg hello", a->hwnd);
    run("/qme hops", a->hwnd);
    EXPECT_EQ("PRIVMSG bob :hello\nPRIVMSG bob :\001ACTION hops\001\n", take());
}

// The server's own limit, as its 005 line states it, splits the targets.
TEST_F(MsgCommands, AmsgFollowsTheTargetLimitTheServerAnnounces)
{
    Window *a = channel("#a");
    channel("#b");
    channel("#c");
    // Plays the server's own announcement, from which the limit of 2 for PRIVMSG is taken. The
    // separate value for NOTICE must not be used for /amsg.
    line(":srv 005 alice TARGMAX=PRIVMSG:2,NOTICE:1 :are supported by this server");
    // Drops whatever the handling of that line may have sent or shown, so that the counts below
    // belong to /amsg.
    take();
    shown().clear();
    run("/amsg hi", a->hwnd);
    EXPECT_EQ("PRIVMSG #a,#b :hi\nPRIVMSG #c :hi\n", take());
    EXPECT_EQ(3u, shown().size());
}

// Every channel a message goes to counts the own nick as active again, each target by the
// window a look-up by its name gives: a same-named channel of another link is not touched.
TEST_F(MsgCommands, MessagesResetTheOwnIdleTimeInEveryTargetWindow)
{
    // A second connection with a channel of the same name. Its window gets the same nick in its
    // list, so a look-up that ignored the connection would find it and reset the wrong entry.
    ServerConnection *other = conn_create(nullptr);
    Window *elsewhere = irc_seam()->create_window("#b", WIN_KIND_CHANNEL, 0, other);
    nicklist_update(conn_nick(conn), elsewhere, NICK_ADD, 1);
    Window *a = channel("#a");
    // Made with a capital while the commands below say #b, so the look-up has to work without
    // regard to case.
    Window *b = channel("#B");
    Window *c = channel("#c");
    Window *joining = channel("#j");
    joining->channelState = 1;
    // num3 is the idle value of a nick entry. nicklist_find must find the nick, as its result is
    // used without a check, and channel() has put it in each of these lists.
    auto idle = [this](Window *w) { return nicklist_find(w, conn_nick(conn), nullptr)->num3; };
    // /amsg passes over the channel being joined, but naming it in /msg touches it. In the second
    // row #b stands twice and nobody has no window; neither disturbs the other targets.
    const struct {
        const char *typed;
        std::vector<Window *> touched;
    } cases[] = {
        {"/amsg hi", {a, b, c}},
        {"/msg #b,#A,#b,nobody hi", {a, b}},
        {"/notice #c hi", {c}},
        {"/msg #j hi", {joining}},
    };
    for (const auto &t : cases) {
        // Set afresh for each row, so that a 0 left by an earlier command can't pass for the work
        // of this one.
        for (Window *w : {a, b, c, joining, elsewhere})
            nicklist_find(w, conn_nick(conn), nullptr)->num3 = 50;
        run(t.typed, a->hwnd);
        for (Window *w : {a, b, c, joining, elsewhere}) {
            bool expected = std::find(t.touched.begin(), t.touched.end(), w) != t.touched.end();
            EXPECT_EQ(expected ? 0 : 50, idle(w)) << t.typed << " " << w->name;
        }
    }
    // This window belongs to the other connection and is freed first, since its record refers to
    // that connection.
    win_free_record(elsewhere);
    conn_destroy(other);
}

TEST_F(MsgCommands, AmsgStartsANewLineBefore400Characters)
{
    std::string first = "#" + std::string(150, 'a'), second = "#" + std::string(150, 'b'),
                third = "#" + std::string(150, 'c');
    Window *a = channel(first.c_str());
    channel(second.c_str());
    channel(third.c_str());
    // With 80 bytes of text the line for two channels is 8 + 151 + 1 + 151 + 2 + 80 = 393 bytes,
    // just below 400. A third name with its comma would bring it to 545, so #ccc… starts a new
    // line.
    std::string text(80, 't');
    run(("/amsg " + text).c_str(), a->hwnd);
    // "PRIVMSG " + two names + comma is 310; a third name with the text passes 400.
    EXPECT_EQ("PRIVMSG " + first + "," + second + " :" + text + "\nPRIVMSG " + third + " :" + text + "\n", take());
    // A text too long to share a line goes to each target alone, in as many lines as it needs.
    std::string huge(500, 'h');
    run(("/amsg " + huge).c_str(), a->hwnd);
    // Gathers the pieces by target. "PRIVMSG " is 8 bytes, so the name runs from there to the " :"
    // and the rest is text. Two targets sharing a line would appear as one key with a comma, and
    // the comparison below would fail.
    std::map<std::string, std::string> got;
    for (const std::string &l : sent_lines(take())) {
        size_t colon = l.find(" :");
        ASSERT_NE(std::string::npos, colon) << l;
        got[l.substr(8, colon - 8)] += l.substr(colon + 2);
    }
    EXPECT_EQ((std::map<std::string, std::string>{{first, huge}, {second, huge}, {third, huge}}), got);
}

TEST_F(MsgCommands, AmsgWithNothingToSendSaysSo)
{
    // Run with no channel and no query open. Each family has its own message, and %s takes the
    // name of the command as typed.
    run("/amsg hi");
    run("/qmsg hi");
    EXPECT_EQ("", take());
    EXPECT_EQ((std::vector<std::string>{"709 /amsg no channel", "710 /qmsg no query"}), texts());
}

// ---- /omsg and its family -------------------------------------------------------------------

TEST_F(MsgCommands, OmsgGoesToTheOtherOperatorsOrThroughTheServer)
{
    // bob and dave are the other operators. carol has no mark and alice is the sender, so neither
    // is addressed.
    Window *w = joined("@alice @bob carol @dave");
    run("/omsg hi ops", w->hwnd);
    EXPECT_EQ("PRIVMSG bob,dave :hi ops\n", take());
    EXPECT_EQ("-> Ops #test: hi ops", texts().back());
    // Notices have a limit of their own, so setting it splits /onotice into one line for each
    // operator.
    conn->max_notice_targets = 1;
    // In the status window there is no channel to take from the window, so the command names it as
    // its first word.
    run("/onotice #test hi", conn->status_window);
    EXPECT_EQ("NOTICE bob :hi\nNOTICE dave :hi\n", take());
    // Now the server itself delivers to "@#test", so one line is enough and the nicks are not
    // listed. /wallchops goes the same way as a notice.
    conn->server_type_bits = 2;
    run("/omsg #test via server", conn->status_window);
    run("/wallchops #test also", conn->status_window);
    EXPECT_EQ("PRIVMSG @#test :via server\nNOTICE @#test :also\n", take());
}

TEST_F(MsgCommands, OmsgRefusals)
{
    Window *w = joined("alice @bob");
    shown().clear();
    // alice is no operator in this channel, so /omsg is refused there, while in the status window
    // it fails earlier because "hi" is not a channel.
    EXPECT_EQ(0, run("/omsg hi", w->hwnd));
    EXPECT_EQ(0, run("/omsg hi", conn->status_window));
    EXPECT_EQ((std::vector<std::string>{"856 /omsg not op on #test", "855 /omsg not a channel"}), texts());
    Window *alone = joined("@alice carol");
    shown().clear();
    // Having no other operator to write to is reported but is not a failure: the command returns 1
    // and sends nothing.
    EXPECT_EQ(1, run("/omsg hi", alone->hwnd));
    EXPECT_EQ((std::vector<std::string>{"857 /omsg no ops on #test"}), texts());
    EXPECT_EQ("", take());
}

// ---- /sound -----------------------------------------------------------------------------------

std::vector<std::string> *sound_commands;
// Writes down the device command and answers 0 without playing, so the test can see which file
// would have been opened.
unsigned sound_rec_send(const char *command, char *, int, int)
{
    sound_commands->push_back(command);
    return 0;
}
unsigned sound_rec_device(const char *)
{
    return 1;
}
void sound_rec_quiet() {}

TEST_F(MsgCommands, GqreqSwitchesRequestQueueingAndSaysTheState)
{
    // The rows build on each other. "maybe" is neither on nor off and keeps the 0 of the row
    // before, and the bare /gqreq reports the 1 that "ON" has set.
    struct Case {
        const char *command;
        int queued;
        const char *said;  // "" nothing
    } cases[] = {
        {"/gqreq off", 0, "136 not queued"}, {"/gqreq maybe", 0, "136 not queued"}, {"/gqreq ON", 1, "135 queued"},
        {"/gqreq", 1, "135 queued"},         {"/.gqreq off", 0, ""},
    };
    for (const Case &k : cases) {
        shown().clear();
        EXPECT_EQ(1, run(k.command)) << k.command;
        EXPECT_EQ(k.queued, agent_queue_requests) << k.command;
        std::vector<std::string> said = texts();
        EXPECT_EQ(*k.said ? std::vector<std::string>{k.said} : std::vector<std::string>{}, said) << k.command;
        EXPECT_EQ("", take()) << k.command;
    }
    // The switch is a global of the program and the last row leaves it at 0, so it is turned on
    // again for later tests.
    agent_queue_requests = 1;
}

TEST_F(MsgCommands, SoundPlaysHereAndAsksTheTarget)
{
    IniTemp temp{"sound"};
    // The file just has to exist under this name. Its content doesn't matter, because the
    // recording device plays nothing.
    temp.write("beep.wav", "RIFF");
    char saved_waves[BUF_PATH];
    buf_copy(saved_waves, settings_dir_waves);
    buf_copy(settings_dir_waves, temp.folder.c_str());
    std::vector<std::string> commands;
    sound_commands = &commands;
    // Static, so that the table is still there as long as the sound code holds its address.
    static const SoundSeam device = {sound_rec_quiet, sound_rec_quiet, nullptr, nullptr, nullptr, nullptr,
                                     sound_rec_send,  sound_rec_device, nullptr, nullptr};
    sound_set_seam(&device);
    Window *w = joined();
    const int saved_requests = option_get(OPT_SOUND_REQUESTS);
    const int saved_accept = option_get(OPT_CTCP_SOUND_ACCEPT);
    // The same command echoes differently by where it is typed: "-> *#test* hi" from the status
    // window, "* @alice hi" in the channel. "beep" is completed to "beep.wav", quotes are sent as
    // typed, and a file without a target goes to the window's channel. Without such a channel,
    // with a missing file, with no file or with an open quote, nothing is sent or played.
    struct Case {
        const char *command;
        int from_channel;
        const char *sent;
        const char *echo;  // the last line shown, "" none
        int played;
    } cases[] = {
        {"/sound #test beep.wav hi", 0, "PRIVMSG #test :\001SOUND beep.wav hi\001\n", "-> *#test* hi", 1},
        {"/sound #test beep.wav hi", 1, "PRIVMSG #test :\001SOUND beep.wav hi\001\n", "* @alice hi", 1},
        {"/sound #test beep", 0, "PRIVMSG #test :\001SOUND beep.wav\001\n", "-> [#test] SOUND", 1},
        {"/sound bob \"beep.wav\" x y", 0, "PRIVMSG bob :\001SOUND \"beep.wav\" x y\001\n", "-> *bob* x y", 1},
        {"/sound beep.wav", 1, "PRIVMSG #test :\001SOUND beep.wav\001\n", "[SOUND]", 1},
        {"/sound beep.wav", 0, "", "938 no window", 0},
        {"/sound #test nosuch.wav", 0, "", "", 0},
        {"/sound #test", 0, "", "", 0},
        {"/sound #test \"beep.wav", 0, "", "", 0},
    };
    for (const Case &k : cases) {
        shown().clear();
        commands.clear();
        run(k.command, k.from_channel ? w->hwnd : nullptr);
        EXPECT_EQ(k.sent, take()) << k.command;
        std::vector<std::string> t = texts();
        // An empty echo means that nothing is checked here, not that nothing may be shown. The
        // message for the missing file is looked at separately below.
        if (*k.echo) {
            ASSERT_FALSE(t.empty()) << k.command;
            EXPECT_EQ(k.echo, t.back()) << k.command;
        }
        int played = 0;
        for (const std::string &c : commands)
            played |= c.find("open \"" + temp.folder + "beep.wav\"") == 0;
        EXPECT_EQ(k.played, played) << k.command;
        // A refused row leaves a script error behind, which is cleared before the next one runs.
        script_clear_error();
    }
    // A missing file is reported with its name as not found.
    shown().clear();
    EXPECT_EQ(0, run("/sound #test nosuch.wav"));
    ASSERT_EQ(1u, texts().size());
    EXPECT_NE(std::string::npos, texts()[0].find("nosuch.wav")) << texts()[0];
    script_clear_error();
    // On and off switch whether others' SOUND requests play, and say so; the "!nick file"
    // service keeps its own switch.
    // Others' sounds play unless switched off; serving files on request is off until asked for.
    EXPECT_EQ(1, options_find(OPT_CTCP_SOUND_ACCEPT)->default_value);
    EXPECT_EQ(0, options_find(OPT_SOUND_REQUESTS)->default_value);
    option_set(OPT_CTCP_SOUND_ACCEPT, 1);
    option_set(OPT_SOUND_REQUESTS, 0);
    shown().clear();
    // Typed alone, the command just reports: first "934 on" and, after the switch, "935 off".
    run("/sound");
    run("/sound off");
    EXPECT_EQ(0, option_get(OPT_CTCP_SOUND_ACCEPT));
    run("/sound");
    // The other switch is turned to 1 halfway, so the test sees that neither "on" nor "off" moves
    // it.
    option_set(OPT_SOUND_REQUESTS, 1);
    run("/sound on");
    EXPECT_EQ(1, option_get(OPT_CTCP_SOUND_ACCEPT));
    EXPECT_EQ(1, option_get(OPT_SOUND_REQUESTS));
    run("/sound off");
    EXPECT_EQ(1, option_get(OPT_SOUND_REQUESTS));
    EXPECT_EQ((std::vector<std::string>{"934 on", "935 off", "935 off", "934 on", "935 off"}), texts());
    EXPECT_EQ("", take());
    option_set(OPT_SOUND_REQUESTS, saved_requests);
    option_set(OPT_CTCP_SOUND_ACCEPT, saved_accept);
    // The queue is emptied while the recording device is still in place, so that a command this
    // may cause can't reach a real one.
    sound_queue_free_all();
    sound_set_seam(nullptr);
    buf_copy(settings_dir_waves, saved_waves);
}

// ---- /query and /queryrn ----------------------------------------------------------------------

int minimised_at_create = -1;
// Notes the setting as it is during the creation itself, then lets the fixture's own function make
// the window. Looking after the command would be too late, as the setting has been put back by
// then.
Window *record_minimised(const char *name, int kind, int subtype, ServerConnection *conn)
{
    minimised_at_create = option_get(OPT_QUERY_MINIMISED);
    return fake_seam()->create_window(name, kind, subtype, conn);
}

TEST_F(MsgCommands, QueryOpensItsWindowNormallyUnlessAskedToMinimise)
{
    // A static copy of the fixture's seam with one function exchanged. It stays valid after the
    // test body ends, while the installed pointer may still be in use.
    static IrcSeam seam = *fake_seam();
    seam.create_window = record_minimised;
    irc_set_seam(&seam);
    option_set(OPT_QUERY_MINIMISED, 1);
    // The user's setting is 1, yet the creation sees 0: /query changes the setting for the moment
    // of creation and restores it. With -n the creation sees 1.
    EXPECT_EQ(1, run("/query bob"));
    EXPECT_EQ(0, minimised_at_create);
    ASSERT_NE(nullptr, win_find_by_name("bob", conn));
    EXPECT_EQ(1, run("/query -n carol hello"));
    EXPECT_EQ(1, minimised_at_create);
    EXPECT_EQ(1, option_get(OPT_QUERY_MINIMISED));
    EXPECT_EQ("PRIVMSG carol :hello\n", take());
    Window *carol = win_find_by_name("carol", conn);
    ASSERT_NE(nullptr, carol);
    EXPECT_EQ((std::vector<std::string>{"<alice> hello"}), texts_in(carol));
    // An open query is activated (typed) or minimised; ".query" with text still echoes.
    Window *bob = win_find_by_name("bob", conn);
    run("/query bob");
    run("/query -n bob");
    run("/.query bob quiet");
    const std::string h = std::to_string((uintptr_t)bob->hwnd);
    // Four operations for three commands: an open query asked for with -n is activated first and
    // then minimised, and the other two are just activated.
    EXPECT_EQ((std::vector<std::string>{"activate " + h, "activate " + h, "minimize " + h, "activate " + h}),
              window_ops());
    EXPECT_EQ((std::vector<std::string>{"<alice> quiet"}), texts_in(bob));
    // A failed creation is a failure and the setting still comes back.
    fake().create_fails = 1;
    EXPECT_EQ(0, run("/query dave"));
    EXPECT_EQ(1, option_get(OPT_QUERY_MINIMISED));
}

TEST_F(MsgCommands, QueryRenameTakesOnlyPlainFreeNicks)
{
    Window *bob = irc_seam()->create_window("bob", WIN_KIND_QUERY, 1, conn);
    irc_seam()->create_window("carol", WIN_KIND_QUERY, 1, conn);
    joined();
    // The new name may not be a channel, hold a dot, start with the byte \xa3 or belong to another
    // window, and the old one must be an open query: nobody has none and #test is a channel.
    for (const char *typed : {"/queryrn bob #x", "/queryrn bob a.b", "/queryrn bob carol", "/queryrn bob #test",
                              "/queryrn nobody x", "/queryrn #test x", "/queryrn bob \xa3pound"}) {
        shown().clear();
        EXPECT_EQ(0, run(typed)) << typed;
        EXPECT_EQ((std::vector<std::string>{"* /queryrn: invalid window"}), texts()) << typed;
    }
    // Changing just the case is allowed, although a look-up of BOB finds a window, because that
    // window is bob's own.
    EXPECT_EQ(1, run("/queryrn bob BOB"));
    EXPECT_STREQ("BOB", bob->name);
    EXPECT_EQ(1, run("/queryrn bob Robert"));
    EXPECT_STREQ("Robert", bob->name);
    EXPECT_EQ("", take());
}

// ---- /quote and /raw ------------------------------------------------------------------------

TEST_F(MsgCommands, QuoteAndRaw)
{
    // -q suppresses the echo, and the line goes out in the case it was typed. It still passes
    // through the bookkeeping of a normal away, which is why away_text changes.
    EXPECT_EQ(1, run("/quote -q away :gone"));
    EXPECT_EQ("away :gone\n", take());
    EXPECT_STREQ("gone", conn->away_text);
    EXPECT_TRUE(shown().empty());
    // LIST stop stops a running listing once, and nothing else.
    run("/raw LIST stop");
    EXPECT_EQ("", take());
    // 2 marks a listing as running. The first stop is sent and the second one dropped, as the one
    // before was when nothing was running.
    conn->chanlist_state = 2;
    run("/raw LIST stop");
    run("/raw LIST stop");
    EXPECT_EQ("LIST stop\n", take());
    conn->chanlist_state = 0;
    run("/raw -q quit bye");
    // A quit typed as a raw line has to mark the connection as quitting too, like the proper
    // command.
    EXPECT_EQ(1, conn->quitting);
    EXPECT_EQ("quit bye\n", take());

    option_set(OPT_REMOTE_ON, 1);
    shown().clear();
    trace_calls_clear();
    toolbar_sync_observer = [](const char *name) { trace_call(name); };
    // Asking for the state is answered even with the "." prefix, while the switch "//.raw on"
    // below stays silent. That is why two texts are expected from three commands.
    EXPECT_EQ(1, run("//.raw"));
    EXPECT_EQ(1, run("/raw off"));
    EXPECT_EQ(0, option_get(OPT_REMOTE_ON));
    EXPECT_EQ(1, run("//.raw on"));
    EXPECT_EQ(1, option_get(OPT_REMOTE_ON));
    EXPECT_EQ((std::vector<std::string>{"910 raw on", "911 raw off"}), texts());
    EXPECT_TRUE(trace_was_called("toolbar_sync_remote_button"));
    toolbar_sync_observer = nullptr;
    EXPECT_EQ("", take());
    // "on" is a switch only when it stands alone. With another word after it, the whole line goes
    // to the server.
    run("/raw on x");
    EXPECT_EQ("on x\n", take());
}

// ---- Records that die under a command ------------------------------------------------------

// Activating an open query runs window code, which may close it: it is not minimised afterwards.
TEST_F(MsgCommands, QueryClosedByItsActivationIsLeftAlone)
{
    Window *bob = irc_seam()->create_window("bob", WIN_KIND_QUERY, 1, conn);
    ASSERT_NE(nullptr, bob);
    // Closes the window from inside the activation, as window code might. Only "activate" may be
    // recorded, since a minimise would act on a window that is gone. TearDown puts the saved
    // function back.
    script_bring_forward = [](HWND w, int how) {
        window_ops().push_back(how == 1 ? "minimize" : "activate");
        irc_seam()->close_window(w);
    };
    EXPECT_EQ(1, run("/query -n bob hi"));
    EXPECT_EQ((std::vector<std::string>{"activate"}), window_ops());
    // The query opens again for the text.
    EXPECT_NE(nullptr, win_find_by_name("bob", conn));
    EXPECT_EQ("PRIVMSG bob :hi\n", take());
}

// What a script on DISCONNECT does when a send loses the link.
enum class OnDisconnect { CloseWindows, Reconnect, Destroy };

struct LinkLostCase {
    const char *typed;
    OnDisconnect script;
};

// Lets the test framework print a failing case as its command and script number instead of raw
// bytes.
std::ostream &operator<<(std::ostream &out, const LinkLostCase &c)
{
    return out << c.typed << " / " << (int)c.script;
}

// A send that loses the link: the command sends nothing more, and the close with its
// DISCONNECT script comes afterwards from the posted message. Whatever that script does
// (closes the windows, connects again, ends the connection), no line of the old command
// follows on the new link, where it would spoil the logon.
struct LinkLost : MsgCommands, ::testing::WithParamInterface<LinkLostCase> {};

TEST_P(LinkLost, TheCommandStopsAtTheLostLink)
{
    const LinkLostCase &c = GetParam();
    Window *w = joined("@alice @bob @carol");
    // Long names: /partall needs more than one line for them.
    for (const char *name : {"#b", "#c"}) {
        std::string chan_name = std::string(name) + std::string(200, 'x');
        channel(chan_name.c_str());
    }
    // Away with the switch on would add an AWAY line after a message, and one target for each line
    // gives /amsg several lines. Both make sure there is a next line the command could wrongly
    // send.
    conn->away = 1;
    option_set(OPT_ACTION_SWITCH, 1);
    conn->max_privmsg_targets = 1;
    // The first send gets this result and the link is lost with it. The list then is empty, so a
    // further send would go through and show up in fake().sent.
    fake().send_plan = {-2};
    fake().on_event = [&c](ServerConnection *link, const char *name) {
        if (strcmp(name, "DISCONNECT") != 0)
            return;
        if (c.script == OnDisconnect::Reconnect) {
            server_connect_now(1, link);
            return;
        }
        // The handles are gathered before the first window is closed, because closing removes
        // records from the list being walked.
        std::vector<HWND> windows;
        for (Window *x = win_list; x; x = x->next)
            if (x->connection == link && x->kind != WIN_KIND_STATUS)
                windows.push_back(x->hwnd);
        for (HWND h : windows)
            irc_seam()->close_window(h);
    };
    if (c.script == OnDisconnect::Destroy)
        fake().destroy_in = "DISCONNECT";
    HWND window = w->hwnd;
    script_run_command(window, c.typed, nullptr, 0, nullptr, nullptr, conn);
    EXPECT_EQ("", fake().sent);
    // An empty plan proves that the command did try to send. Without this check, a command refused
    // for some other reason would pass as well.
    EXPECT_TRUE(fake().send_plan.empty());
    // The script must not have run inside the command, where it could free records still in use
    // there. It runs when the posted message is delivered, and then exactly once.
    EXPECT_EQ(0, (int)std::count(fake().events.begin(), fake().events.end(), "DISCONNECT 0"));
    deliver_posts();
    EXPECT_EQ(1, (int)std::count(fake().events.begin(), fake().events.end(), "DISCONNECT 0"));
    EXPECT_EQ("", fake().sent);
    // The Destroy cases end the connection object, so the member is fetched anew before TearDown
    // and its base use it.
    conn = fixture_conn();
}

INSTANTIATE_TEST_SUITE_P(
    EverySendingCommand, LinkLost,
    ::testing::ValuesIn([] {
        // Pairs each command with each of the three scripts, 17 times 3, so 51 cases. A new
        // command that sends belongs in this list.
        std::vector<LinkLostCase> cases;
        for (const char *typed : {"hello", "/me waves", "/describe #test grins", "/hop", "/hop #b bye",
                                  "/ban -k #test bob!u@h.net go away", "/partall bye", "/amsg hi", "/ame hi",
                                  "/omsg hi", "/msg bob hi", "/notice bob hi", "/ctcp bob version", "/nick new",
                                  "/quit bye", "/mode #test +o bob", "/join #d"})
            for (OnDisconnect script : {OnDisconnect::CloseWindows, OnDisconnect::Reconnect, OnDisconnect::Destroy})
                cases.push_back({typed, script});
        return cases;
    }()));

}  // namespace
