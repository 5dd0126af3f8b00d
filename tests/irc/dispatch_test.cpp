// Splitting server lines into words, the prefixless repairs, routing to the handlers and
// the raw-line path; the server features tables; raw traffic output; the servers list.
#include "irc/engine_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/ini.h"
#include "core/settings.h"
#include "core/temp_name.h"
#include "display/nicklist_fixture.h"
#include "display/print.h"

namespace {

// A folder of its own under the temporary folder, removed with everything in it.
struct TempDir {
    // Created in the constructor and removed in the destructor, so a test that stops early on an
    // ASSERT still leaves no folder behind.
    std::filesystem::path root;
    TempDir()
    {
        root = std::filesystem::temp_directory_path() / temp_unique_name("irc");
        std::filesystem::create_directories(root);
    }
    ~TempDir()
    {
        // The error_code form reports a failed removal through ec instead of throwing; an
        // exception leaving a destructor would end the whole test run.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // Returns a string by value: where c_str() is taken from it directly, the pointer lasts only
    // to the end of that statement, so callers copy the text at once or keep the string.
    std::string path(const char *name) const { return (root / name).string(); }
};

struct Tokens {
    ServerLine line;
};

// Runs the tokenizer on a copy of raw and returns the words as separate strings. last and trailing
// are optional and receive the indexes the tokenizer stored. The record is static and each call
// overwrites it, which is why the words are copied out rather than returned as pointers.
std::vector<std::string> words_of(const char *raw, int *last = nullptr, int *trailing = nullptr)
{
    static Tokens t;
    // Clears only the members ahead of text. From text on, the bytes of the previous call remain,
    // so the tokenizer has to end its words itself and cannot count on zeros there.
    memset(&t.line, 0, offsetof(ServerLine, text));
    buf_copy(t.line.raw, raw);
    irc_tokenize_line(&t.line);
    std::vector<std::string> out;
    // The vector ends at the first null pointer, not at the first empty word: "a :" yields "a" and
    // a pointer to an empty string, and both are collected.
    for (int i = 0; t.line.words[i]; i++)
        out.push_back(t.line.words[i]);
    if (last)
        *last = t.line.last_word;
    if (trailing)
        *trailing = t.line.trailing_word;
    return out;
}

}  // namespace

// last is the index of the final word, so four words give 3. trailing is the index of the word
// that a colon opened, 3 for "hello there", and 0 when the line has none; 0 is free for that
// because word 0 is the prefix.
TEST(Tokenize, WordsTrailingTextAndBlanks)
{
    int last = 0, trailing = 0;
    EXPECT_EQ((std::vector<std::string>{"srv", "PRIVMSG", "#chan", "hello there"}),
              words_of(":srv PRIVMSG #chan :hello there", &last, &trailing));
    EXPECT_EQ(3, last);
    EXPECT_EQ(3, trailing);
    // Blanks before the prefix colon, after it and in runs between words are all skipped, and a
    // blank at the end adds no empty word.
    EXPECT_EQ((std::vector<std::string>{"n!u@h", "MODE", "#c", "+o", "x"}), words_of("   :  n!u@h MODE  #c +o   x  ", &last, &trailing));
    EXPECT_EQ(4, last);
    EXPECT_EQ(0, trailing);
    // A lone colon still gives one word, an empty one, so words[0] is not null here.
    EXPECT_EQ((std::vector<std::string>{""}), words_of(":"));
    EXPECT_EQ((std::vector<std::string>{"a", ""}), words_of("a :"));
}

TEST(Tokenize, ManyWordsStayWithinTheVector)
{
    std::string line;
    for (int i = 0; i < 2000; i++)
        line += "w ";
    std::vector<std::string> w = words_of(line.c_str());
    // Strictly less than SERVERLINE_WORDS - 3, so at most SERVERLINE_WORDS - 4 words may come from
    // the 2,000 in the line. The rest of the vector stays free, with room for the null that ends
    // it.
    EXPECT_LT(w.size(), (size_t)SERVERLINE_WORDS - 3);
}

struct DispatchTest : EngineTest {
    // irc_dispatch_line takes a writable buffer, so the text is copied into a local array first.
    // Tests that need a null pointer or an empty array call the function directly.
    void dispatch(const char *text)
    {
        char line[BUF_LINE];
        buf_copy(line, text);
        irc_dispatch_line(line, conn);
    }
};

TEST_F(DispatchTest, CommandsReachTheirHandlers)
{
    // Every command word has its handler now: a PING shows it by its answer, in any case.
    connected();
    struct Case {
        // Answers are compared exactly: the token goes back behind a colon even if it came without
        // one, and a PING without a token gets a bare PONG with no colon.
        const char *line, *answer;
    } cases[] = {
        {"PING :irc.test.local", "PONG :irc.test.local\n"},
        {"ping :lower", "PONG :lower\n"},
        // A prefix changes nothing: a bouncer that sends one must get its answer too.
        {":srv PING :x", "PONG :x\n"},
        {":srv.example PING token", "PONG :token\n"},
        {":srv PING", "PONG\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The check below compares the whole of what was sent, so each case starts from a new
        // connected state and not from the answer of the case before.
        connected();
        dispatch(c.line);
        EXPECT_EQ(c.answer, fake().sent);
    }
}

// "001" and "1" are the same numeric: both set registration and both name the event "1", without
// the leading zeros.
TEST_F(DispatchTest, NumericsReachTheNumericSwitch)
{
    for (const char *line : {":srv 001 alice :hi", ":srv 1 alice :hi"}) {
        SCOPED_TRACE(line);
        // Set back to 0 in each pass; otherwise the 1 left by "001" would let the second line pass
        // without doing anything.
        conn->registration = 0;
        fake().events.clear();
        dispatch(line);
        EXPECT_EQ(1, conn->registration);
        EXPECT_EQ(std::vector<std::string>{"1 0"}, fake().events);
    }
}

// A command word of zeros is no numeric: registration stays 0 and the event carries the word as it
// was written. "00" stays "00", whereas "001" in the test above becomes "1".
TEST_F(DispatchTest, ZeroCommandsTakeTheRawPath)
{
    for (const char *line : {":srv 0 alice", ":srv 00 alice", ":srv FOO bar :baz qux"}) {
        SCOPED_TRACE(line);
        trace_notes_clear();
        fake().events.clear();
        dispatch(line);
        EXPECT_EQ(0, conn->registration);
        ASSERT_EQ(1u, fake().events.size());
        // Takes the first two characters after the prefix, "0 ", "00" or "FO", and requires the
        // event to begin with them; find returning 0 means a match at the very start.
        EXPECT_EQ(0u, fake().events[0].find(std::string(strchr(line, ' ') + 1).substr(0, 2)));
    }
}

TEST_F(DispatchTest, UnknownCommandFiresRawEventThenShows)
{
    dispatch(":srv FOO bar :baz qux");
    EXPECT_EQ(std::vector<std::string>{"FOO 0"}, fake().events);
    ASSERT_EQ(1u, fake().prints.size());  // shown in the status window
    // Each recorded print begins with the number of its window and a bar, so a match at position 0
    // shows which window got the line.
    EXPECT_EQ(0u, fake().prints[0].find(std::to_string((uintptr_t)conn->status_window) + "|"));
    fake().prints.clear();
    // Events named in halt are reported as stopped by a script, which must keep the line from
    // being shown. Prints were cleared just before, so an empty list proves it.
    fake().halt.insert("FOO");
    dispatch(":srv FOO bar :baz qux");
    EXPECT_TRUE(fake().prints.empty());
    // IRCX DATA never shows.
    conn->server_type_bits = 32;
    // Only FOO is in the halt set, so the silence here comes from the DATA rule and not from a
    // halted event.
    dispatch(":srv DATA x :y");
    EXPECT_TRUE(fake().prints.empty());
}

TEST_F(DispatchTest, PrefixlessLineGetsTheServerName)
{
    static std::vector<std::string> seen;
    seen.clear();
    // The numeric stand-in notes the raw line only: look at the words through the raw path.
    dispatch("FOO x");
    ASSERT_EQ(1u, fake().events.size());
    EXPECT_EQ("FOO 0", fake().events[0]);  // word 1 is FOO: the server name took word 0
    fake().events.clear();
    // The name stays empty for the CAP line below as well, so CAP is taken as the prefix in the
    // same way as FOO.
    conn->server_name[0] = 0;
    dispatch("FOO x");
    ASSERT_EQ(1u, fake().events.size());
    EXPECT_EQ("x 0", fake().events[0]);  // without a server name FOO is the prefix
    fake().events.clear();
    dispatch("CAP x");  // begins with c but is not CREATE
    EXPECT_EQ("x 0", fake().events[0]);
}

// There is nothing to compare here: the test passes when all the calls return.
TEST_F(DispatchTest, MalformedLinesAreDroppedQuietly)
{
    std::string nul_line = std::string(":srv FOO a") + '\0' + "b";
    for (const char *line : {":", " ", "::", ": :", "\x01\x02", ":srv"}) {
        dispatch(line);
    }
    std::string many = ":srv FOO";
    // With the prefix and FOO this makes 303 words.
    for (int i = 0; i < 301; i++)
        many += " w";
    dispatch(many.c_str());
    dispatch(nul_line.c_str());
    irc_dispatch_line(nullptr, conn);
    char empty[] = "";
    irc_dispatch_line(empty, conn);
    char line[] = ":srv 001 x";
    // The pointer leads to the fixture's fake object, so the line has to be turned away without
    // treating that memory as a connection.
    irc_dispatch_line(line, reinterpret_cast<ServerConnection *>(&fake()));  // not a connection
    SUCCEED();
}

TEST_F(DispatchTest, RawDebugFileGetsBothDirectionsAndHidesPasswords)
{
    TempDir dir;
    std::string path = dir.path("debug.log");
    buf_copy(conn->debug_target, path.c_str());
    buf_copy(conn->saved_password, "secret");
    // The target, the password and the identity are all set before connect_now, because PASS, NICK
    // and USER are sent during the connect and are the first lines expected in the file.
    conn_copy_identity(0, conn);
    connect_now();
    dispatch(":irc.test.local 001 alice :Welcome");
    // Only the password is masked: the log keeps the account name, "OPER alice ****".
    irc_send_line("OPER alice hunter2\n", 0, conn);
    // Opened in binary so that the CR LF pairs reach the comparison unchanged; text mode on
    // Windows would turn them into plain LF.
    std::ifstream f(path, std::ios::binary);
    std::stringstream all;
    all << f.rdbuf();
    EXPECT_EQ("-> 127.0.0.1 PASS ****\r\n"
              "-> 127.0.0.1 NICK alice\r\n"
              "-> 127.0.0.1 USER alice \"example.org\" \"127.0.0.1\" :Alice Real\r\n"
              "<- :irc.test.local 001 alice :Welcome\r\n"
              "-> irc.test.local OPER alice ****\r\n",
              all.str());
}

TEST_F(DispatchTest, RawDebugListWindowGetsOneItemPerLineInItsColour)
{
    FakeListBox box;
    connected();
    Window *w = irc_seam()->create_window("@rawlist", WIN_KIND_CUSTOM, 1, conn);
    // Set after connected(), so the lines of the connect itself do not reach the list and exactly
    // two items are expected.
    buf_copy(conn->debug_target, "@rawlist");
    conn->debug_colour = 7;
    dispatch(":srv NOTICE alice :one");
    irc_send_line("PRIVMSG bob :two\n", 0, conn);
    const auto &items = FakeListBox::of(w->listHwnd);
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ("<- :srv NOTICE alice :one", items[0].text);
    EXPECT_EQ(std::string("-> ") + conn->server_name + " PRIVMSG bob :two", items[1].text);
    // The colour travels as the item's data value, separate from its text.
    EXPECT_EQ(7, items[0].data);
    EXPECT_EQ(7, items[1].data);
    // Nothing went to a text pane.
    for (const std::string &p : fake().prints)
        EXPECT_EQ(std::string::npos, p.find("<- ")) << p;
    win_free_record(w);
}

TEST_F(DispatchTest, RawDebugFilterThatGivesNothingWritesNothing)
{
    TempDir dir;
    std::string path = dir.path("debug.log");
    buf_copy(conn->debug_target, path.c_str());
    buf_copy(conn->debug_filter, "hide");
    // A copy of the fake seam with one function replaced. It is static, so it still exists for as
    // long as the engine may hold the pointer given to irc_set_seam.
    static IrcSeam filtered = *fake_seam();
    // Stands in for a filter whose result is empty: the text is cut to nothing in place and the
    // same buffer is returned.
    filtered.eval_text = [](HWND, char *text, const char *, ServerConnection *) -> char * {
        text[0] = 0;
        return text;
    };
    irc_set_seam(&filtered);
    dispatch(":srv 001 alice :hi");
    irc_set_seam(fake_seam());
    // The file must not even be created; an empty one would fail here.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DispatchTest, RawDebugWindowGetsUnwrappedLinesUnlessAskedOtherwise)
{
    // Static so that the lambda below can reach it without a capture, which a plain function
    // pointer would not allow.
    static std::vector<std::string> got;
    static IrcSeam seen = *fake_seam();
    // Records window, text, colour and then wrap, indent and time stamp. The options are globals,
    // so they are read during the call, while the values chosen for this line are in force.
    seen.add_line = [](HWND w, const char *text, uint32_t colour) {
        got.push_back(std::to_string((uintptr_t)w) + "|" + text + "|" + std::to_string(colour) + "|" +
                      std::to_string(print_opts.wrap_column) + "," + std::to_string(print_opts.indent) + "," +
                      std::to_string(print_opts.add_timestamp));
    };
    irc_set_seam(&seen);
    print_opts_reset();
    // Taken straight after the reset: these are the default wrap and indent that the case with
    // flag 1 is expected to use.
    const std::string plain = std::to_string(print_opts.wrap_column) + "," + std::to_string(print_opts.indent);
    Window *w = irc_seam()->create_window("@raw", WIN_KIND_CUSTOM, 0, conn);
    const std::string hwnd = std::to_string((uintptr_t)w->hwnd);
    buf_copy(conn->debug_target, "@raw");
    conn->debug_colour = 5;
    const struct {
        int flags;
        std::string options;
    } cases[] = {
        {0, "4150,2,0"},         // not wrapped, continuations indented, no time stamp
        {1, plain + ",0"},       // wrapped to the window
        {2, "4150,2,1"},         // time-stamped
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        got.clear();
        conn->debug_flags = c.flags;
        dispatch(":srv NOTICE alice :hi");
        ASSERT_FALSE(got.empty());
        // Only the first entry is compared: the raw line comes before whatever showing the notice
        // itself may add.
        EXPECT_EQ(hwnd + "|<- :srv NOTICE alice :hi|5|" + c.options, got[0]);
    }
    // A window of that name that is gone drops the line.
    win_free_record(w);
    got.clear();
    dispatch(":srv NOTICE alice :hi");
    // The notice may still be displayed elsewhere, so the check looks for the "<- " mark and does
    // not demand that nothing was added.
    for (const std::string &g : got)
        EXPECT_EQ(std::string::npos, g.find("<- ")) << g;
    irc_set_seam(fake_seam());
}

// ---- Server features -----------------------------------------------------------------------

TEST_F(EngineTest, DefaultAndAnnouncedPrefixTables)
{
    struct Case {
        int bits;
        const char *symbols, *modes, *chantypes, *chanmodes;
    } cases[] = {
        {0, "@%+", "ohv", "#&", "bIe,k,l"},
        {32, ".@+", "qov", "#&%", "bIe,k,l"},
        {4, "@%+", "ohv", "#&+", "bIe,k,l"},
        {128, "@%+", "ohv", "#&", "bIde,k,l"},
        {256, "@%+-", "ohvu", "#&", "bI,k,l"},
    };
    for (const Case &c : cases) {
        // With the three seen flags at 0 the reset fills the tables from server_type_bits alone; a
        // flag left at 1 would keep the text already there.
        conn->prefix_seen = conn->chantypes_seen = conn->chanmodes_seen = 0;
        conn->server_type_bits = c.bits;
        conn_reset_mode_tables(conn);
        EXPECT_STREQ(c.symbols, conn->prefix_symbols) << c.bits;
        EXPECT_STREQ(c.modes, conn->prefix_modes) << c.bits;
        EXPECT_STREQ(c.chantypes, conn->chantypes_text) << c.bits;
        EXPECT_STREQ(c.chanmodes, conn->chanmodes_text) << c.bits;
    }
    conn->server_type_bits = 0;
    conn_reset_mode_tables(conn);
    // The bits grow from the last prefix to the first: for "@%+" they are 8, 4 and 2, so bit 1 is
    // not used. With five prefixes the list below runs 32, 16, 8, 4, 2, and @, % and + keep their
    // values.
    EXPECT_EQ(8, irc_prefix_bit_of_symbol("@", conn));
    EXPECT_EQ(4, irc_prefix_bit_of_symbol("%", conn));
    EXPECT_EQ(2, irc_prefix_bit_of_mode('v', conn));
    // A match returns the type character itself, not 1. "+a" gives 0 because "+" is not among the
    // default types "#&".
    EXPECT_EQ('#', irc_is_channel_name("#a", conn));
    EXPECT_EQ(0, irc_is_channel_name("+a", conn));
    EXPECT_EQ(0, irc_is_channel_name("", conn));

    buf_copy(conn->prefix_modes, "qaohv");
    buf_copy(conn->prefix_symbols, "~&@%+");
    // Marks the prefixes as announced by the server, so the reset keeps them and only works out
    // their bits.
    conn->prefix_seen = 1;
    conn_reset_mode_tables(conn);
    int bits[] = {32, 16, 8, 4, 2};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(bits[i], conn->prefix_bits[i]);
    char out[BUF_NAME] = "";
    // 8 | 2 is op plus voice: the symbols come out in table order, highest first. For 32 | 2 the
    // top symbol is the one of bit 32, '~'.
    EXPECT_STREQ("@+", irc_prefix_symbols_of_bits(out, 8 | 2, conn));
    EXPECT_EQ('~', irc_prefix_top_symbol(32 | 2, conn));

    // q was kept with "~" above, but paired with "$" it is dropped. Mode and symbol go together,
    // because the two tables are matched by position.
    buf_copy(conn->prefix_modes, "oqv");
    buf_copy(conn->prefix_symbols, "@$+");
    conn_reset_mode_tables(conn);
    EXPECT_STREQ("@+", conn->prefix_symbols);
    EXPECT_STREQ("ov", conn->prefix_modes);

    // "@" and "$" are removed from the announced types, which leaves "#&".
    buf_copy(conn->chantypes_text, "#@$&");
    conn->chantypes_seen = 1;
    buf_copy(conn->chanmodes_text, "beI,k,l,imnt");
    conn->chanmodes_seen = 1;
    conn_reset_mode_tables(conn);
    EXPECT_STREQ("#&", conn->chantypes_text);
    // Groups are the comma-separated parts counted from 0: "beI", "k", "l", "imnt". The letter
    // itself is returned when it is in the group asked for, and 0 when it is not.
    EXPECT_EQ('e', irc_chanmode_in_group('e', 0, conn));
    EXPECT_EQ('k', irc_chanmode_in_group('k', 1, conn));
    EXPECT_EQ(0, irc_chanmode_in_group('k', 0, conn));
    EXPECT_EQ('t', irc_chanmode_in_group('t', 3, conn));
    // Absence is -1 because 0 is a valid index, that of the first prefix.
    EXPECT_EQ(-1, irc_prefix_index("!", conn));
}

// ---- Recent channels ------------------------------------------------------------------------

TEST_F(EngineTest, RecentChannelsPairKeysByPositionAndKeepTwenty)
{
    buf_copy(conn->network, "TestNet");
    // Channels and keys are two comma lists parted by a blank: #a goes with k1 and #b with k2.
    // They are added from left to right with the newest in front, so #b heads the list.
    conn_recent_channel_add("#a,#b k1,k2", conn);
    std::vector<std::string> got;
    for (TextLine *n = conn->recent_channels; n; n = n->next)
        got.push_back(n->text);
    EXPECT_EQ((std::vector<std::string>{"#b k2", "#a k1"}), got);
    // Adding #a again without a key replaces "#a k1" and moves it to the front, so the count stays
    // at 2.
    conn_recent_channel_add("#a", conn);
    EXPECT_STREQ("#a", conn->recent_channels->text);
    EXPECT_EQ(2, list_count(conn->recent_channels));
    // Another connection on the same network gets them too.
    ServerConnection *other = conn_create(conn);
    // The network name is what ties the two connections together; both must carry it before the
    // loop adds its channels.
    buf_copy(other->network, "TestNet");
    for (int i = 0; i < 30; i++) {
        char c[16];
        snprintf(c, sizeof c, "#c%d", i);
        conn_recent_channel_add(c, conn);
    }
    EXPECT_EQ(20, list_count(conn->recent_channels));
    EXPECT_EQ(20, list_count(other->recent_channels));
    EXPECT_STREQ("#c29", other->recent_channels->text);
}

// ---- Servers list ---------------------------------------------------------------------------

struct ServersTest : EngineTest {
    // A member of the fixture, so the folder exists before SetUp and is removed only after
    // TearDown.
    TempDir dir;
    void SetUp() override
    {
        EngineTest::SetUp();
        buf_copy(settings_servers_file, dir.path("servers.ini").c_str());
    }
    void TearDown() override
    {
        // The list, its changed flag and the file path are globals that outlive the fixture; left
        // as they are, they would carry over into the next test.
        list_free(&servers_list);
        servers_list_changed = 0;
        settings_servers_file[0] = 0;
        EngineTest::TearDown();
    }
    void write(const std::string &text)
    {
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before anything reads it. The list in memory is then freed, so that the next load starts
        // from the new file.
        std::ofstream(dir.path("servers.ini"), std::ios::binary) << text;
        list_free(&servers_list);
    }
    std::string read()
    {
        std::ifstream f(dir.path("servers.ini"), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

TEST_F(ServersTest, PortPicksStayInTheListAndDifferOnRepick)
{
    struct Case {
        // allowed names each acceptable port, parted by blanks. A plus on the first item applies
        // to the ones after it too, so "+6697,7000-7001" gives +7000 and +7001. A backward range
        // and an empty port both fall back to 6667.
        const char *entry, *allowed;
    } cases[] = {
        {"ASERVER:a.net:6660-6669,7000GROUP:G", "6660 6661 6662 6663 6664 6665 6666 6667 6668 6669 7000"},
        {"ASERVER:a.net:+6697,7000-7001GROUP:G", "+6697 +7000 +7001"},
        {"ASERVER:a.net:7000-6000GROUP:G", "6667"},
        {"ASERVER:a.net:GROUP:G", "6667"},
    };
    // A repick draws up to ten times for a port other than the last, so with two items in the
    // list one repick in 1,024 keeps the port: a few repeats may happen, a rule of "keep" not.
    for (const Case &c : cases) {
        std::string last;
        int repeats = 0;
        for (int i = 0; i < 30; i++) {
            server_lookup(conn, c.entry);
            std::string port = conn->saved_port;
            // Blanks around both strings make this a match of whole ports: "667" is not found
            // inside "6667", nor "7000" inside "+7000".
            EXPECT_NE(std::string::npos, (std::string(" ") + c.allowed + " ").find(" " + port + " ")) << c.entry;
            if (i > 0 && last == port)
                repeats++;
            last = port;
        }
        // Only lists with more than one port are held to the limit. With the single port 6667, all
        // 29 repicks must repeat.
        if (std::string(c.allowed).find(' ') != std::string::npos) {
            EXPECT_LE(repeats, 2) << c.entry;
        }
    }
}

TEST_F(ServersTest, RotationTriesTheGroupAndSuccessComesFirst)
{
    write("[servers]\r\nn0=ASERVER:a.test:1GROUP:Test\r\nn1=BSERVER:b.test:2GROUP:Test\r\nn2=CSERVER:c.test:3GROUP:Test\r\n"
          "[success]\r\nn0=b.test,5\r\n");
    // The rotation puts hosts from the success section first and the others after them in file
    // order, which gives b, a, c.
    ASSERT_EQ(1, servers_group_list_build("Test", conn));
    std::vector<std::string> hosts;
    for (TextLine *n = conn->group_rotation; n; n = n->next) {
        char h[BUF_NAME];
        servers_entry_field(n->text, h, 1);
        hosts.push_back(h);
    }
    EXPECT_EQ((std::vector<std::string>{"b.test", "a.test", "c.test"}), hosts);
    servers_group_next(conn);
    EXPECT_STREQ("b.test", conn->saved_host);
    servers_group_next(conn);
    EXPECT_STREQ("a.test", conn->saved_host);
    // This call takes c.test and the next one starts over at b.test.
    servers_group_next(conn);
    servers_group_next(conn);
    EXPECT_STREQ("b.test", conn->saved_host);  // wraps to the first
}

TEST_F(ServersTest, SuccessAndRecentKeepTheirLimits)
{
    write("[servers]\r\nn0=ASERVER:a.test:1GROUP:Test\r\n");
    for (int i = 0; i < 40; i++) {
        char host[32];
        snprintf(host, sizeof host, "h%d.test", i);
        servers_record_success(host, 1);
        servers_recent_add(host);
    }
    // h3.test was recorded once in the loop, so a second time makes it "h3.test,2" and brings it
    // to the top. It therefore survived the limit of 30 although 36 hosts came after it; a list
    // that dropped its oldest entries would have started it again at 1.
    servers_record_success("h3.test", 1);
    TextLine *success = ini_file_read_section(settings_servers_file, "[success]", 0, 0);
    TextLine *recent = ini_file_read_section(settings_servers_file, "[recent]", 0, 0);
    EXPECT_EQ(30, list_count(success));
    EXPECT_STREQ("h3.test,2", success->text);
    // The recent list holds 10 and puts the newest in front, hence h39.test.
    EXPECT_EQ(10, list_count(recent));
    EXPECT_STREQ("h39.test", recent->text);
    list_free(&success);
    list_free(&recent);
}

TEST_F(ServersTest, MovingToTheTopRecordsTheEntryWithoutItsPassword)
{
    write("[servers]\r\nn0=ASERVER:a.test:6667GROUP:Test\r\nn1=BSERVER:b.test:7000:pw1GROUP:Test\r\n");
    servers_apply_entry("BSERVER:b.test:7000:pw1GROUP:Test", conn);
    servers_add_current(conn);
    std::string text = read();
    EXPECT_NE(std::string::npos, text.find("n0=BSERVER:b.test:7000:pw1GROUP:Test"));  // [servers] keeps it
    TextLine *recent = ini_file_read_section(settings_servers_file, "[recent]", 0, 0);
    ASSERT_NE(nullptr, recent);
    // Only the password is taken out: the colon that stood before it remains, so the entry reads
    // "7000:GROUP".
    EXPECT_STREQ("BSERVER:b.test:7000:GROUP:Test", recent->text);
    list_free(&recent);
}

TEST_F(ServersTest, UnsavedEditsAreNotReplacedByAChangedFile)
{
    write("[servers]\r\nn0=ASERVER:a.test:6667GROUP:Test\r\n");
    servers_ini_load();
    ASSERT_NE(nullptr, servers_list);
    // The returned head is checked before it is assigned, so a failed append would not lose the
    // list already loaded.
    TextLine *head = list_append(servers_list, "BSERVER:b.test:6667GROUP:Test", 0);
    ASSERT_NE(nullptr, head);
    servers_list = head;
    servers_list_changed = 1;
    // Another instance writes the file meanwhile.
    std::ofstream(dir.path("servers.ini"), std::ios::binary) << "[servers]\r\nn0=ZSERVER:z.test:6667\r\n";
    // Two writes this close together can end up with the same file time. Moving it 30 seconds
    // ahead makes the change certain to show, so what keeps the edits is the changed flag and not
    // an unnoticed write.
    std::filesystem::last_write_time(dir.path("servers.ini"),
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(30));
    servers_ini_load();
    ASSERT_EQ(2, list_count(servers_list));
    EXPECT_STREQ("BSERVER:b.test:6667GROUP:Test", servers_list->next->text);
    // Once saved or dropped, the file is read again.
    servers_list_changed = 0;
    servers_ini_load();
    ASSERT_EQ(1, list_count(servers_list));
    EXPECT_STREQ("ZSERVER:z.test:6667", servers_list->text);
}

TEST_F(ServersTest, FindByNetworkTriesHostThenNetworkAndGroups)
{
    write("[servers]\r\nn0=ASERVER:irc.a.test:6667GROUP:Alpha\r\nn1=BSERVER:irc.b.test:6667\r\n");
    ServerConnection *b = conn_create(conn);
    ServerConnection *c = conn_create(conn);
    // Each connection can be reached by a different route: conn by its host, b by its network and
    // c by its group, so a wrong result shows which step matched.
    buf_copy(conn->server_name, "irc.z.test");
    buf_copy(b->server_name, "irc.y.test");
    buf_copy(b->network, "TestNet");
    buf_copy(c->server_name, "irc.x.test");
    buf_copy(c->server_group, "Alpha");
    struct Case {
        const char *name;
        ServerConnection *want;
    } cases[] = {
        {"IRC.Z.TEST", conn},  // the server host, any case
        {"testnet", b},        // the network
        {"alpha", c},          // the group
        {"irc.a.test", c},     // a servers-list host of that group
        {"irc.b.test", nullptr},  // a listed host without a group
        {"nowhere", nullptr},
        {"", nullptr},
    };
    for (const Case &k : cases)
        EXPECT_EQ(k.want, conn_find_by_network(k.name)) << k.name;
    // An empty network or group never matches an empty name part.
    buf_copy(c->server_group, "");
    // The list still places irc.a.test in Alpha, but no connection has that group any more.
    EXPECT_EQ(nullptr, conn_find_by_network("irc.a.test"));
}

TEST_F(EngineTest, RedirectRetryKeepsTheWorkingEntry)
{
    connect_now();
    buf_copy(conn->server_host, "other.test");  // what a redirect announced
    conn->redirect_pending = 1;
    EXPECT_EQ(1, conn_schedule_retry(conn));
    EXPECT_EQ(0, conn->pending_setup);
    conn_close("", conn);
    // Runs the timer routine by hand instead of waiting. connect_timer is read after conn_close,
    // so the close has to leave the planned retry in place.
    server_connect_timer(conn->connect_timer);
    EXPECT_STREQ("other.test", conn->server_name);
    // The retry goes to the announced host, while the saved host stays the entry that worked,
    // ready for later connects.
    EXPECT_STREQ("127.0.0.1", conn->saved_host);
}
