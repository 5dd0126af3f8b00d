// The address book's lookups against the engine: the WHOIS and CTCP lines its buttons send,
// the replies the engine hands back (to the open page, or to a book that opens on them), a
// "no such nick" that ends the lookup silently, and the texts the Whois page shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/options.h"
#include "core/resstr.h"
#include "dialogs/abook.h"
#include "dialogs/services.h"
#include "irc/engine_fixture.h"
#include "support/beep_count.h"

namespace {

// Gives fixed texts for the ids the tests compare and hands other ids to fixture_strings, so the
// expected strings below do not hang on the program's own resources. The result is the length of
// the text as it stands in out.
int abook_strings(int own, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 205: text = "(none)"; break;
    case 206: text = "normal user"; break;
    case 207: text = "not connected"; break;
    case 208: text = "please wait"; break;
    case 3570: text = "No such user"; break;
    default: return fixture_strings(own, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(out);
}

// The page hooks are set from lambdas without captures, so what they record has to live at file
// level. SetUp empties both vectors for each test.
std::vector<std::string> shown_texts;
std::vector<std::string> shown_lists;

std::string tagged(TextLine *list)
{
    std::string s;
    for (TextLine *t = list; t; t = t->next)
        s += (s.empty() ? "" : "|") + std::to_string(t->tag) + " " + t->text;
    return s;
}

struct AbookWhois : EngineTest {
    void SetUp() override
    {
        EngineTest::SetUp();
        res_set_string_loader(abook_strings);
        connected();
        shown_texts.clear();
        shown_lists.clear();
        abook_page_hooks.show_text = [](int control, const char *text) {
            shown_texts.push_back(std::to_string(control) + " " + text);
        };
        // A null list asks for an empty page. It is recorded as "clear" because tagged would give
        // an empty string for it.
        abook_page_hooks.show_whois = [](TextLine *list) { shown_lists.push_back(list ? tagged(list) : "clear"); };
    }
    void TearDown() override
    {
        // The pending lookup, the hooks, the window handle and the connection pointer are globals
        // that outlast the test, so they are reset here before the engine fixture goes down.
        abook_set_pending(nullptr, 0, nullptr);
        abook_page_hooks = {nullptr, nullptr};
        addrbook_hwnd = nullptr;
        abook_dialog_conn = nullptr;
        EngineTest::TearDown();
    }
    void open_page()
    {
        // No window is made. A handle that is not null is enough to count as an open page, and
        // what the page would show arrives through the hooks.
        addrbook_hwnd = (HWND)(uintptr_t)0x3030;
        abook_dialog_conn = conn;
    }
    void line(const std::string &text)
    {
        // irc_dispatch_line is given a buffer it can write to, hence the copy of the constant
        // text.
        std::string copy = text;
        irc_dispatch_line(copy.data(), conn);
    }
    void bob_replies()
    {
        // 311 brings user, host and real name, 312 the server, and 318 ends the lookup. They come
        // out as tag 2 for the address, 1 for the name and 7 for the server with its description.
        line(":srv 311 alice bob ~bob 127.0.0.1 * :Bob Real");
        line(":srv 312 alice bob irc.test.local :Quib test server");
        line(":srv 318 alice bob :End of WHOIS list");
    }
};

TEST_F(AbookWhois, UwhoReplyOpensTheBookOnItsWhoisPage)
{
    ASSERT_EQ(1, abook_set_pending("bob", 165, conn->status_window));
    // The nick is compared without case, since BOB matches the pending bob.
    EXPECT_EQ(1, abook_whois_awaited("BOB", conn));
    EXPECT_EQ(0, abook_whois_awaited("carol", conn));
    bob_replies();
    EXPECT_TRUE(fake().prints.empty());
    ASSERT_FALSE(fake().posts.empty());
    // The replies themselves do not open the dialog. They end in one posted message, and option
    // value 1 picks the Whois page.
    EXPECT_EQ((std::vector<intptr_t>{0x111, 156, 5}), fake().posts.back());
    EXPECT_EQ(1, option_get(OPT_UWHO_SWITCH));
    // The book takes the result as its current list; the lookup is over.
    EXPECT_EQ("0 bob|2 ~bob@127.0.0.1|1 Bob Real|7 irc.test.local Quib test server", tagged(abook_current));
    EXPECT_EQ(0, abook_whois_awaited("bob", conn));
    // The finished list has passed to abook_current, so the gathering pointer must be null and the
    // next lookup starts from nothing.
    EXPECT_EQ(nullptr, abook_whois_results);
}

TEST_F(AbookWhois, WhoisButtonSendsAndTheOpenPageShowsTheReply)
{
    open_page();
    // Leading blanks are skipped and the first word alone is used, so "  bob extra" asks for bob.
    // The result is the control that shows the wait text, 151.
    EXPECT_EQ(ABOOK_ID_WHOIS_NICK, abook_start_query(ABOOK_ID_WHOIS, "  bob extra", conn, 0));
    EXPECT_EQ("WHOIS bob\n", fake().sent);
    EXPECT_EQ((std::vector<std::string>{"151 please wait"}), shown_texts);
    // A reply for the nick on another connection is not the book's while it is open.
    ServerConnection *other = conn_create(nullptr);
    EXPECT_EQ(0, abook_whois_awaited("bob", other));
    EXPECT_EQ(1, abook_whois_awaited("bob", conn));
    bob_replies();
    // The page is emptied when the query starts and filled once, at the 318, with the whole list.
    EXPECT_EQ((std::vector<std::string>{"clear", "0 bob|2 ~bob@127.0.0.1|1 Bob Real|7 irc.test.local Quib test server"}),
              shown_lists);
    EXPECT_TRUE(fake().posts.empty());
    EXPECT_TRUE(fake().prints.empty());
    // Later WHOIS replies are the engine's again.
    line(":srv 311 alice bob ~bob 127.0.0.1 * :Bob Real");
    EXPECT_FALSE(fake().prints.empty());
}

TEST_F(AbookWhois, NoSuchNickEndsTheLookupWithoutShowingIt)
{
    struct Case {
        bool page_open;
        std::vector<std::string> texts;  // what the page shows
        size_t status_lines;             // the 401 printed as usual when nobody shows it
    } cases[] = {
        {false, {}, 1},
        {true, {"151 please wait", "151 No such user"}, 0},
    };
    // The closed case has to come first, because open_page is not undone before TearDown.
    for (const Case &k : cases) {
        shown_texts.clear();
        shown_lists.clear();
        fake().prints.clear();
        fake().posts.clear();
        if (k.page_open)
            open_page();
        ASSERT_EQ(ABOOK_ID_WHOIS_NICK, abook_start_query(ABOOK_ID_WHOIS, "ghost", conn, 0));
        if (!k.page_open)
            abook_set_pending("ghost", 165, nullptr);
        // The 401 ends the lookup. The 318 that still follows must neither open the book nor
        // deliver an empty result.
        line(":srv 401 alice ghost :No such nick/channel");
        line(":srv 318 alice ghost :End of WHOIS list");
        EXPECT_EQ(k.texts, shown_texts) << k.page_open;
        EXPECT_EQ(k.page_open ? std::vector<std::string>{"clear"} : std::vector<std::string>{}, shown_lists);
        EXPECT_EQ(k.status_lines, fake().prints.size()) << k.page_open;
        EXPECT_TRUE(fake().posts.empty()) << k.page_open;  // the book is not opened
        EXPECT_EQ(0, abook_whois_awaited("ghost", conn));
    }
}

TEST_F(AbookWhois, CtcpButtonsAndRefusedQueries)
{
    open_page();
    struct Case {
        int button;
        const char *sent;
    } cases[] = {
        {ABOOK_ID_PING, "PRIVMSG bob :\001PING 1797233951\001\n"},
        {ABOOK_ID_VERSION, "PRIVMSG bob :\001VERSION\001\n"},
        {ABOOK_ID_TIME, "PRIVMSG bob :\001TIME\001\n"},
        {ABOOK_ID_FINGER, "PRIVMSG bob :\001FINGER\001\n"},
    };
    // The last argument is the time and shows up in the PING text alone. The sent text is cleared
    // for each button, so a case sees just its own line.
    for (const Case &k : cases) {
        fake().sent.clear();
        shown_texts.clear();
        EXPECT_EQ(ABOOK_ID_CTCP_REPLY, abook_start_query(k.button, "bob", conn, 1797233951L));
        EXPECT_EQ(k.sent, fake().sent);
        EXPECT_EQ((std::vector<std::string>{"172 please wait"}), shown_texts);
    }
    // An empty nick and the wait text itself are refused; so is a link that is not up.
    fake().sent.clear();
    BeepCount beeps;
    EXPECT_EQ(0, abook_start_query(ABOOK_ID_WHOIS, "  ", conn, 0));
    // The nick box holds the wait text while a lookup runs, so a second press must not ask for a
    // nick "Please". The comparison ignores case.
    EXPECT_EQ(0, abook_start_query(ABOOK_ID_WHOIS, "Please Wait", conn, 0));
    shown_texts.clear();
    conn->connected = 0;
    EXPECT_EQ(0, abook_start_query(ABOOK_ID_PING, "bob", conn, 0));
    conn->connected = 1;
    // One beep for each of the three refusals.
    EXPECT_EQ(3, beeps());
    EXPECT_EQ((std::vector<std::string>{"172 not connected"}), shown_texts);
    EXPECT_EQ("", fake().sent);
}

TEST(AbookWhoisTexts, StatusFieldsAndCopyAll)
{
    res_set_string_loader(abook_strings);
    struct Case {
        // Tag 9 is put in brackets behind tag 8 and loses one final dot, so "ends.." gives
        // "(ends.)". An empty tag 8 means a normal user, whatever tag 9 says. An empty or absent
        // tag 6 reads as the none text.
        std::vector<std::pair<int, const char *>> nodes;
        const char *status;
        const char *away;
    } cases[] = {
        {{{8, "is an IRC operator"}, {9, "is a Server Administrator."}}, "is an IRC operator (is a Server Administrator)", "(none)"},
        {{{8, "is an IRC operator"}, {9, "ends.."}}, "is an IRC operator (ends.)", "(none)"},
        {{{8, "is an IRC operator"}}, "is an IRC operator", "(none)"},
        {{{8, ""}, {9, "detail"}, {6, "gone"}}, "normal user", "gone"},
        {{{6, ""}}, "normal user", "(none)"},
    };
    for (const Case &k : cases) {
        TextLine *list = list_append(nullptr, "bob", 0);
        for (const auto &n : k.nodes)
            list_append(list, n.second, n.first);
        char out[BUF_LINE];
        abook_whois_status(list, out, sizeof out);
        EXPECT_STREQ(k.status, out);
        abook_whois_field(list, 6, out, sizeof out);
        EXPECT_STREQ(k.away, out);
        abook_whois_field(list, 7, out, sizeof out);  // the server has no none text
        EXPECT_STREQ("", out);
        list_free(&list);
    }
    res_set_string_loader(nullptr);

    // Empty and null fields are left out together with their labels, so channels, idle time and
    // away info do not appear.
    const char *fields[8] = {"bob", "Bob Real", "~bob@127.0.0.1", "", "", nullptr, "irc.test.local", "normal user"};
    std::string text;
    ASSERT_EQ(1, abook_copy_text(fields, &text));
    EXPECT_EQ("Nick: bob\r\nName: Bob Real\r\nAddress: ~bob@127.0.0.1\r\nServer: irc.test.local\r\nStatus: normal user",
              text);
    fields[0] = "";
    EXPECT_EQ(0, abook_copy_text(fields, &text));
}

TEST(AbookBookCommand, OnlyAPlainFirstWordIsRun)
{
    // connect chooses between a server and a DCC chat, and new_conn adds -m. A first word that
    // starts with a dash or holds a control character is refused.
    struct Case {
        int connect, new_conn;
        const char *text;
        const char *command;  // empty: refused
    } cases[] = {
        {1, 0, "irc.test.local Quib test server", "/!.server irc.test.local"},
        {1, 1, "  irc.test.local", "/!.server -m irc.test.local"},
        {0, 0, "~bob@127.0.0.1", "/!.dcc chat ~bob@127.0.0.1"},
        {1, 0, "-x irc.evil", ""},
        {1, 0, "irc\003" "4.evil", ""},
        {0, 0, "bob\x02", ""},
        {0, 0, "  ", ""},
        {1, 0, "a|b", "/!.server a|b"},  // run in mode 0: one statement, never split or evaluated
    };
    for (const Case &k : cases) {
        // The buffer starts as "x", so a refusal has to empty it and not merely leave it alone.
        char out[BUF_LINE] = "x";
        EXPECT_EQ(k.command[0] ? 1 : 0, abook_book_command(k.connect, k.new_conn, k.text, out, sizeof out)) << k.text;
        EXPECT_STREQ(k.command, out) << k.text;
    }
}

}  // namespace
