// The links list window: the LINKS reply drawn as a tree, connecting from a line, and the
// parts of a line.
#include "channel_fixture.h"
#include "display/colour.h"
#include "identifiers/services.h"
#include "irc/helpers.h"

namespace {

// Feeds LINKS replies in as raw numerics and reads back what the links window shows from the fake
// list box. reply() sends one 364 per server, then the 365, and returns the window that conn then
// names; items() copies its rows, where leading tabs stand for the depth in the tree. The later
// tests hand single lines straight to links_connect_from_line and links_parse_line. The tests
// share the recording fake(), so a test that sends several inputs clears the records it is about
// to check.
struct LinksTest : ChannelTest {
    void SetUp() override
    {
        ChannelTest::SetUp();
        // The three strings of the links window get fixed texts, so a test can tell them apart by
        // number; other ids go on to channel_strings, which the base fixture's messages still
        // need.
        res_set_string_loader([](int lang, int id, char *out, int size) {
            const char *text = nullptr;
            switch (id) {
            case 3601: text = "3601 address not found"; break;
            case 3602: text = "3602 links"; break;
            case 3603: text = "3603 links %d"; break;
            default: return channel_strings(lang, id, out, size);
            }
            buf_copy(out, size, text);
            return (int)strlen(text);
        });
    }
    // The LINKS reply: each "server hub hops info" as one 364, then 365.
    Window *reply(const std::vector<std::string> &links)
    {
        // Cuts at the first two spaces and leaves the rest whole: "b.test irc.test.local 1 B"
        // becomes server b.test, hub irc.test.local and the trailing text "1 B". With no third
        // word the trailing text is empty.
        for (const std::string &l : links) {
            std::string server = l.substr(0, l.find(' '));
            std::string rest = l.substr(l.find(' ') + 1);
            std::string hub = rest.substr(0, rest.find(' '));
            std::string tail = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1);
            numeric((":srv 364 alice " + server + " " + hub + " :" + tail).c_str());
        }
        // The window is looked up after the 365, since the end of the list is what has the
        // collected lines drawn.
        numeric(":srv 365 alice * :End of LINKS list");
        return win_find_by_hwnd(conn->links_window);
    }
    std::vector<std::string> items(Window *w)
    {
        // Returns copies, so the rows outlive a later reply that refills the same list box.
        std::vector<std::string> out;
        for (const auto &i : FakeListBox::of(w->listHwnd))
            out.push_back(i.text);
        return out;
    }
};

// The hop count moves into brackets after the name, the colour is kept as the row's item data, and
// the count fills the %d of string 3603. The collected lines must be gone once drawn, or the next
// reply would add to them.
TEST_F(LinksTest, OneServerGivesOneLineAndTheCountInTheCaption)
{
    Window *w = reply({"irc.test.local irc.test.local 0 Quib test server"});
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(WIN_KIND_LINKS, w->kind);
    EXPECT_STREQ("Links List", w->name);
    EXPECT_EQ(std::vector<std::string>{"irc.test.local (0) Quib test server"}, items(w));
    EXPECT_EQ((intptr_t)colour_ref(COLOUR_NORMAL), FakeListBox::of(w->listHwnd)[0].data);
    EXPECT_EQ("3603 links 1", fake().captions["Links List"]);
    EXPECT_EQ(nullptr, conn->links_lines);
    // A second reply draws the window again from nothing.
    Window *again = reply({"irc.test.local irc.test.local 0 Quib test server", "b.test irc.test.local 1 B"});
    // The same window is used again and holds two rows, not three, so the earlier row was cleared
    // before the new ones were added.
    EXPECT_EQ(w, again);
    EXPECT_EQ((std::vector<std::string>{"irc.test.local (0) Quib test server", "\tb.test (1) B"}), items(w));
    EXPECT_EQ("3603 links 2", fake().captions["Links List"]);
}

TEST_F(LinksTest, TheFilledWindowIsScrolledMarkedAndLaidOutWithTheCursorBack)
{
    Window *w = reply({"a.x a.x 0 A", "b.x a.x 1 B"});
    ASSERT_NE(nullptr, w);
    // A wait cursor switched on for the drawing has to be switched off again; the count back at 0
    // shows the calls were paired.
    EXPECT_EQ(0, fake().wait_cursor);
    // Order matters in this comparison: scrolling, extent and attention come in one step after
    // filling, then reactivation, and the layout comes last.
    EXPECT_EQ((std::vector<std::string>{
                  "Links List " + std::to_string(LIST_WIN_SCROLL | LIST_WIN_EXTENT | LIST_WIN_ATTENTION),
                  "Links List " + std::to_string(LIST_WIN_REACTIVATE), "Links List " + std::to_string(LIST_WIN_LAYOUT)}),
              fake().list_steps);
    EXPECT_EQ(1, FakeListBox::of(w->listHwnd)[0].sel);
    // The show mode of the request: minimised once, then brought forward as usual.
    fake().activated.clear();
    // The mode is set once and two replies follow. The first uses it up and minimises the window,
    // the second finds it cleared and activates normally.
    conn->links_show_mode = 1;
    reply({"a.x a.x 0 A"});
    reply({"a.x a.x 0 A"});
    EXPECT_EQ((std::vector<std::string>{"Links List minimised", "Links List 0"}), fake().activated);
}

// Expected rows follow from two rules: a self-linked server is the root, and what is left over
// starts again at depth 0. In "no root" the list reads b.x, a.x; b.x is drawn first with no
// children, so by the time a.x is drawn its child is already gone and both stand at the margin.
TEST_F(LinksTest, TreesAreDrawnUnderTheirHubs)
{
    struct Case {
        const char *name;
        std::vector<std::string> reply;  // in the order the server sends it
        std::vector<std::string> drawn;
    } cases[] = {
        // The list keeps the newest line first: the last self-linked line is the first.
        {"every server its own hub", {"a.x a.x 0 A", "b.x b.x 0 B", "c.x c.x 0 C"}, {"c.x (0) C", "b.x (0) B", "a.x (0) A"}},
        {"a chain",
         {"s6 s5 6 six", "s5 s4 5 five", "s4 s3 4 four", "s3 s2 3 three", "s2 s1 2 two", "s1 s0 1 one", "s0 s0 0 root"},
         {"s0 (0) root", "\ts1 (1) one", "\t\ts2 (2) two", "\t\t\ts3 (3) three", "\t\t\t\ts4 (4) four",
          "\t\t\t\t\ts5 (5) five", "\t\t\t\t\t\ts6 (6) six"}},
        {"no information", {"leaf.x hub.x 1", "hub.x hub.x 0 Hub"}, {"hub.x (0) Hub", "\tleaf.x (1)"}},
        {"no root", {"a.x z.x 1 A", "b.x a.x 2 B"}, {"b.x (2) B", "a.x (1) A"}},
        {"a masked hub", {"leaf.x *.eu 2 L", "*.eu hub.x 1 EU", "hub.x hub.x 0 H"}, {"hub.x (0) H", "\t*.eu (1) EU", "\t\tleaf.x (2) L"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Window *w = reply(c.reply);
        ASSERT_NE(nullptr, w);
        EXPECT_EQ(c.drawn, items(w));
    }
    // Colours follow the depth, five of them in turn.
    Window *w = win_find_by_hwnd(conn->links_window);
    // The chain is drawn again because the loop left the window showing the last case, which has
    // too few levels to reach the wrap of the colours.
    reply(cases[1].reply);
    const auto &drawn = FakeListBox::of(w->listHwnd);
    // Seven rows at depths 0 to 6: depth 5 starts the five colours over with COLOUR_NORMAL, and
    // depth 6 takes COLOUR_INFO.
    const int colours[] = {COLOUR_NORMAL, COLOUR_INFO, COLOUR_INFO2, COLOUR_CTCP, COLOUR_OTHER, COLOUR_NORMAL, COLOUR_INFO};
    for (size_t i = 0; i < drawn.size(); i++)
        EXPECT_EQ((intptr_t)colour_ref(colours[i]), drawn[i].data) << i;
    // The line list holds the lines without their tabs.
    ASSERT_NE(nullptr, w->lines);
    EXPECT_STREQ("s1 (1) one", w->lines->next->text);
}

// The servers are sent deepest first and the root last, so each line arrives before its hub. The
// last row carries 2999 tabs, which would expose a limit on nesting or on the length of a row.
TEST_F(LinksTest, AVeryDeepChainIsDrawnWhole)
{
    std::vector<std::string> chain;
    const int deep = 3000;
    for (int i = deep - 1; i > 0; i--)
        chain.push_back("s" + std::to_string(i) + " s" + std::to_string(i - 1) + " " + std::to_string(i) + " x");
    chain.push_back("s0 s0 0 root");
    Window *w = reply(chain);
    ASSERT_NE(nullptr, w);
    const auto &drawn = FakeListBox::of(w->listHwnd);
    ASSERT_EQ((size_t)deep, drawn.size());
    EXPECT_EQ(std::string(deep - 1, '\t') + "s2999 (2999) x", drawn.back().text);
}

// The reply drawn through the hub index gives the rows the plain walk gives: the first server
// self-linked as the root, then the first line left each time, children found by matching
// the server's name as a mask against each remaining line's hub.
TEST_F(LinksTest, TheHubIndexDrawsWhatThePlainWalkDraws)
{
    // Rebuilds by hand the state that the numerics leave behind, "server,hub,tail" lines with the
    // newest in front, then draws them with links_add_tree_line alone. It works on the window the
    // reply has just filled, so the list box is emptied first.
    auto walk = [&](const std::vector<std::string> &links, Window *w) {
        list_free(&conn->links_lines);
        for (const std::string &l : links) {
            std::string server = l.substr(0, l.find(' '));
            std::string rest = l.substr(l.find(' ') + 1);
            std::string hub = rest.substr(0, rest.find(' '));
            std::string tail = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1);
            conn->links_lines = list_push_front(conn->links_lines, (server + "," + hub + "," + tail).c_str(), 0, 0);
        }
        FakeListBox::of(w->listHwnd).clear();
        TextLine *root = nullptr;
        // Stops at the first match, which is the self-linked server sent last. The comparison
        // ignores case, so "a.x A.X" counts as its own hub.
        for (TextLine *t = conn->links_lines; t && !root; t = t->next) {
            std::string s(t->text);
            size_t c1 = s.find(','), c2 = s.find(',', c1 + 1);
            if (strcasecmp(s.substr(0, c1).c_str(), s.substr(c1 + 1, c2 - c1 - 1).c_str()) == 0)
                root = t;
        }
        ServerLine line{};
        line.conn = conn;
        if (root)
            links_add_tree_line(root, 0, w, &line);
        // Starts again from whatever line is now in front, until the list is empty or a call
        // returns 0. This relies on a drawn line leaving the list; otherwise the loop would not
        // end.
        while (conn->links_lines && links_add_tree_line(conn->links_lines, 0, w, &line))
            ;
        return items(w);
    };
    // Small replies for the places where an index by hub name could part from mask matching: hubs
    // in another case, servers named by a mask, cycles without a root, repeated names, and names
    // with & or ? in them.
    std::vector<std::vector<std::string>> replies = {
        {"b.x A.X 1 case differs", "a.x a.x 0 root", "c.x B.x 2 c", "d.x a.X 1 d"},
        {"leaf.x *.eu 2 L", "*.eu hub.x 1 EU", "x.eu hub.x 1 X", "y.eu *.eu 2 Y", "hub.x hub.x 0 H"},
        {"a b 1", "b a 1", "c a 2", "a c 3"},  // a cycle and a name twice
        {"s&t hub 1", "u s&t 2", "v s&t 2", "hub hub 0", "w s&t 2"},
        {"q? hub 1", "qq q? 2", "qr hub 2", "hub hub 0"},
    };
    // Larger replies of names from a small pool, hubs in any case, a few masks among them.
    unsigned seed = 7;
    // A generator with a fixed seed, so the same replies come up on each run and a failure can be
    // repeated. Unsigned overflow simply wraps. The result lies in 0 to n - 1, so n must not be 0.
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    const char *pool[] = {"a.x", "B.x", "c.X", "d.x", "*.x", "e?x", "f.x", "G.X", "h.x", "i.x"};
    for (int r = 0; r < 20; r++) {
        std::vector<std::string> reply;
        // Between 5 and 64 lines from ten names; from the eleventh line on a name must repeat,
        // which makes duplicates and cycles common.
        int n = 5 + (int)next(60);
        for (int i = 0; i < n; i++) {
            std::string server = pool[next(10)], hub = pool[next(10)];
            if (next(3) == 0)
                for (char &c : hub)
                    c = (char)toupper((unsigned char)c);
            // The line number goes into both the hop count and the text, so two lines for the same
            // server still give different rows and a wrong order is noticed.
            reply.push_back(server + " " + hub + " " + std::to_string(i) + " n" + std::to_string(i));
        }
        replies.push_back(reply);
    }
    for (size_t i = 0; i < replies.size(); i++) {
        SCOPED_TRACE("reply " + std::to_string(i));
        Window *w = reply(replies[i]);
        ASSERT_NE(nullptr, w);
        // Must be copied before walk() runs, because walk() empties this list box and refills it.
        std::vector<std::string> indexed = items(w);
        EXPECT_EQ(walk(replies[i], w), indexed);
        // Equal rows alone would not show a line that both ways lost, so the count is checked
        // against the reply as well. Redrawing must also be back on afterwards.
        EXPECT_EQ(replies[i].size(), indexed.size());
        EXPECT_EQ(0, FakeListBox::current->redraw_off);
    }
}

// An address in square brackets is tried first and the name second; a candidate starting with "-"
// is refused, as is a name with a "*". So "x [-w.1] y" falls back to x, while "*.x [-m.1] y" has
// nothing left and prints 3601. The address travels as the $1 parameter, outside the command text,
// which keeps "$me;x" literal.
TEST_F(LinksTest, ConnectingTakesOneWordThatIsNoSwitch)
{
    struct Case {
        const char *line;
        int shift;
        const char *command;  // null: nothing run, 3601 printed
    } cases[] = {
        {"a.example (1) A", 0, "/!.server $1 <a.example>"},
        {"a.example (1) A", 1, "/!.server -m $1 <a.example>"},
        {"x [127.0.0.1] y", 0, "/!.server $1 <127.0.0.1>"},
        {"x [1.2.3.4 -w pw]", 0, "/!.server $1 <1.2.3.4>"},
        {"\t\tb.example (2) B", 0, "/!.server $1 <b.example>"},
        {"\t*.hidden (1) x", 0, nullptr},
        {"\t*.hidden [10.0.0.1] (1) x", 0, "/!.server $1 <10.0.0.1>"},
        {"-m (1) x", 0, nullptr},
        {"x [-w.1] y", 0, "/!.server $1 <x>"},
        {"*.x [-m.1] y", 0, nullptr},
        {"$me;x (1) y", 0, "/!.server $1 <$me;x>"},  // text, never evaluated
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Commands and prints pile up in the fake, so both are cleared for each row; the checks
        // below compare the whole list and an exact count.
        fake().commands.clear();
        fake().prints.clear();
        fake().shift = c.shift;
        int r = links_connect_from_line(c.line, conn);
        if (c.command) {
            EXPECT_EQ(std::vector<std::string>{c.command}, fake().commands);
            EXPECT_EQ(1, r);
            EXPECT_EQ(0, count_prints("3601"));
        } else {
            EXPECT_TRUE(fake().commands.empty());
            EXPECT_EQ(0, r);
            EXPECT_EQ(1, count_prints(status + "3601 address not found"));
        }
    }
    fake().shift = 0;
    fake().commands.clear();
    // An empty line or a single word gives no address, matching PartsOfALine, where "name" alone
    // has four empty parts. The call returns 0 and runs nothing.
    EXPECT_EQ(0, links_connect_from_line("", conn));
    EXPECT_EQ(0, links_connect_from_line("oneword", conn));
    EXPECT_TRUE(fake().commands.empty());
}

// Part 0 is the name without its tabs, 1 the bracketed address, 2 the hop number and 3 the
// remaining text. The remainder starts after the square brackets if there are any, so "(2)" stays
// in it, and otherwise after the hop count. An address needs a dot and may not start with "-"; a
// hop count that is no number or is not closed gives an empty part.
TEST_F(LinksTest, PartsOfALine)
{
    struct Case {
        const char *line;
        const char *parts[4];
    } cases[] = {
        {"\tname [1.2.3.4] (2) text", {"name", "1.2.3.4", "2", " (2) text"}},
        {"name (2) text", {"name", "", "2", " text"}},
        {"name", {"", "", "", ""}},
        {"name [] (x) t", {"name", "", "", " (x) t"}},
        {"name [nodot] (3 t", {"name", "", "", " (3 t"}},
        {"name [0.5x] (3)", {"name", "0.5x", "3", " (3)"}},
        {"name [-1.0] (3)", {"name", "", "3", " (3)"}},
    };
    for (const Case &c : cases)
        for (int part = 0; part < 4; part++) {
            char out[BUF_LINE];
            links_parse_line(c.line, out, part);
            EXPECT_STREQ(c.parts[part], out) << c.line << " part " << part;
        }
}

}  // namespace
