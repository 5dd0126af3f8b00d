// The URL list window's rows: what a fill shows for the list, a filter narrows, the title
// names, and what an added, inserted or removed entry does to the rows already there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/options.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/textline.h"
#include "events/popups.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "media/services.h"
#include "media/urls.h"
#include "support/beep_count.h"
#include "support/fake_window.h"
#include "win/window.h"

namespace {

// The window's list box: a real one under Windows, in-memory rows on the build host.
HWND urlwin_box = nullptr;
// One log for all the replaced functions, so a test can compare the order of calls across them.
std::vector<std::string> urlwin_calls;

// Gives the new window urlwin_box as its list box, so that a fill writes its rows where
// urlwin_rows reads them.
Window *urlwin_create(const char *name, int kind, int subtype, ServerConnection *conn)
{
    urlwin_calls.push_back(std::string("create ") + name + " " + std::to_string(kind));
    return fake_window_record(name, kind, subtype, conn, urlwin_box);
}
void urlwin_caption(Window *, const char *caption) { urlwin_calls.push_back(std::string("title ") + caption); }
void urlwin_activate(HWND, int) { urlwin_calls.push_back("activate"); }
void urlwin_cursor(int on) { urlwin_calls.push_back("cursor " + std::to_string(on)); }
void urlwin_steps(Window *, int steps) { urlwin_calls.push_back("steps " + std::to_string(steps)); }

std::vector<std::string> urlwin_rows()
{
    std::vector<std::string> out;
    char text[BUF_LINE];
    for (int i = 0; i < lbox_count(urlwin_box); i++)
        out.push_back(lbox_text(urlwin_box, i, text, sizeof text) ? text : "<none>");
    return out;
}

// Runs the URL list window on a recorded window and a list box the tests can read. seam is a
// member because irc_set_seam is given its address, so it has to live until TearDown takes it out
// again.
struct UrlWindow : ::testing::Test {
    BeepCount beeps;
    IrcSeam seam{};
    ServerConnection *conn = nullptr;
    char saved_file[BUF_PATH];
    void SetUp() override
    {
#ifdef _WIN32
        urlwin_box = CreateWindowExA(0, "LISTBOX", "", LBS_HASSTRINGS, 0, 0, 300, 300, nullptr, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
#else
        urlwin_box = (HWND)(uintptr_t)0x5151;
#endif
        // Starts from the system's own functions and replaces five, so the remaining calls work as
        // usual.
        seam = *irc_system_seam();
        seam.create_window = urlwin_create;
        seam.set_caption = urlwin_caption;
        seam.activate_window = urlwin_activate;
        seam.wait_cursor = urlwin_cursor;
        seam.list_window_steps = urlwin_steps;
        irc_set_seam(&seam);
        urlwin_calls.clear();
        urls_free();
        // The window's title shows the name of this file, so a fixed path is set:
        // "C:\\q\\lists\\mine.ini" gives "[mine.ini]". The setting is global and is put back in
        // TearDown.
        buf_copy(saved_file, settings_urls_file);
        buf_copy(settings_urls_file, "C:\\q\\lists\\mine.ini");
        option_set(OPT_URL_SORT_QUESTION_FIRST, 0);
        beeps.reset();
    }
    void TearDown() override
    {
        // Windows are freed before the connection they were opened on. The loop ends because
        // urls_list_window gives null once the last one is gone.
        while (Window *w = urls_list_window())
            win_free_record(w);
        // In-memory rows have no window to vanish with, so they are deleted here one at a time
        // from the top.
        while (lbox_count(urlwin_box))
            lbox_delete(urlwin_box, 0);
#ifdef _WIN32
        DestroyWindow(urlwin_box);
#endif
        if (conn)
            conn_destroy(conn);
        urls_free();
        buf_copy(settings_urls_file, saved_file);
        option_set(OPT_URL_SORT_QUESTION_FIRST, 0);
        irc_set_seam(nullptr);
    }
    // Changes the list alone. The window gets no row for the entry until a fill or
    // urls_window_insert.
    void add(const char *text) { url_list = list_append(url_list, text, 0); }
    void open()
    {
        // The connection comes first, since without one urls_open_window just beeps. The ASSERT
        // below leaves this helper, not the test that called it.
        conn = conn_create(nullptr);
        urls_open_window();
        ASSERT_NE(nullptr, urls_list_window());
    }
};

TEST_F(UrlWindow, OpeningNeedsAConnectionThenFillsOnceAndIsActivatedAfter)
{
    add("z:zedURL:http://z.example");
    add("?:http://b.exampleURL:http://b.example");
    // No connection exists yet, so the call beeps and stops before it asks for a window.
    urls_open_window();
    EXPECT_EQ(nullptr, urls_list_window());
    EXPECT_EQ(1, beeps.count());
    EXPECT_TRUE(urlwin_calls.empty());

    open();
    // The wait cursor goes on before the fill and off as the last call. Activation is not among
    // these calls.
    EXPECT_EQ((std::vector<std::string>{"create Urls List 6", "cursor 1", "steps 2", "title Urls List [mine.ini]",
                                        "cursor 0"}),
              urlwin_calls);
    // A row is a space, the mark, a tab, the description, a tab and "URL:" with the address. "?"
    // sorts before "z" although it was added second.
    EXPECT_EQ((std::vector<std::string>{" ?\thttp://b.example\tURL:http://b.example", " z\tzed\tURL:http://z.example"}),
              urlwin_rows());
    urlwin_calls.clear();
    // With the window open a second call brings it forward and does not fill it again, so there
    // are still two rows.
    urls_open_window();
    EXPECT_EQ(std::vector<std::string>{"activate"}, urlwin_calls);
    EXPECT_EQ(2u, urlwin_rows().size());
}

TEST_F(UrlWindow, RowsFollowTheSortAndTheFilterReadsOnlyMarkAndDescription)
{
    add("b:Beta pageURL:http://one.example");
    add("?:http://q2.exampleURL:http://q2.example");
    add("a:no addressURL:");
    add("x:entry with no separator");
    add("?:http://q1.exampleURL:http://q1.example");
    add("?URL:http://short.example");
    open();
    // Caught entries keep their order among themselves; an entry without an address has no
    // row; a text too short for its colon shows an empty description.
    EXPECT_EQ((std::vector<std::string>{" ?\thttp://q2.example\tURL:http://q2.example",
                                        " ?\thttp://q1.example\tURL:http://q1.example", " ?\t\tURL:http://short.example",
                                        " b\tBeta page\tURL:http://one.example"}),
              urlwin_rows());

    // marks lists the marks of the rows left, in order. "BETA" matches "Beta page" in any case.
    // "Q1" matches because a caught entry has its address as description too, while "one.example"
    // stands in an address alone.
    const struct {
        const char *filter;
        std::vector<std::string> marks;
    } cases[] = {
        {"", {"?", "?", "?", "b"}},
        {"BETA", {"b"}},
        {"one.example", {}},  // the address is not searched
        {"b:", {"b"}},        // the mark and its colon are
        {"Q1", {"?"}},
        {"no such", {}},
    };
    for (const auto &c : cases) {
        // The result is 1 as long as the window is there, even when no row matches. Each fill
        // replaces the rows of the one before.
        EXPECT_EQ(1, urls_fill_window(c.filter));
        std::vector<std::string> marks;
        // A row starts with a space, so the mark is its second character.
        for (const std::string &row : urlwin_rows())
            marks.push_back(row.substr(1, 1));
        EXPECT_EQ(c.marks, marks) << "filter " << c.filter;
    }

    // The new-at-top switch: caught entries first, in the order they had.
    option_set(OPT_URL_SORT_QUESTION_FIRST, 1);
    // Freeing the list leaves the window's rows as they are; the fill below replaces them. A null
    // filter shows the whole list.
    urls_free();
    add("a:aURL:http://a.example");
    add("?:http://q9.exampleURL:http://q9.example");
    add("?:http://q0.exampleURL:http://q0.example");
    urls_fill_window(nullptr);
    EXPECT_EQ((std::vector<std::string>{" ?\thttp://q9.example\tURL:http://q9.example",
                                        " ?\thttp://q0.example\tURL:http://q0.example", " a\ta\tURL:http://a.example"}),
              urlwin_rows());
}

TEST_F(UrlWindow, WithNoWindowNothingIsFilledOrTitled)
{
    add("a:aURL:http://a.example");
    // 0 tells the caller that there was no window. The three calls after it must do nothing in
    // that case, not even make a seam call.
    EXPECT_EQ(0, urls_fill_window(nullptr));
    urls_set_title();
    urls_window_insert(url_list, 0);
    urls_window_remove(url_list);
    EXPECT_TRUE(urlwin_calls.empty());
    EXPECT_EQ(0, lbox_count(urlwin_box));
}

TEST_F(UrlWindow, CaughtEntriesInsertedWhereTheSwitchSaysAndRemovedByTheirRow)
{
    add("m:mURL:http://m.example");
    open();
    // top is the switch's value: 0 puts a caught entry at the bottom, 1 at the top. The rows add
    // up, so the second case still shows new1 from the first.
    const struct {
        int top;
        const char *line;
        std::vector<std::string> rows;
    } cases[] = {
        {0, "see http://new1.example/", {" m\tm\tURL:http://m.example", " ?\thttp://new1.example\tURL:http://new1.example"}},
        {1, "see http://new2.example", {" ?\thttp://new2.example\tURL:http://new2.example", " m\tm\tURL:http://m.example",
                                        " ?\thttp://new1.example\tURL:http://new1.example"}},
    };
    // The fixture does not set the catcher's switch, so the test turns it on here and off again
    // after the loop.
    option_set(OPT_URL_CATCHER_ON, 1);
    for (const auto &c : cases) {
        option_set(OPT_URL_SORT_QUESTION_FIRST, c.top);
        char line[BUF_LINE];
        buf_copy(line, c.line);
        // Catching alone must bring the row into the open window; the test makes no call for it.
        EXPECT_EQ(1, url_catch_line(line, 1));
        EXPECT_EQ(c.rows, urlwin_rows()) << c.line;
    }
    option_set(OPT_URL_CATCHER_ON, 0);

    // Two rows alike: only the first goes.
    add("m:mURL:http://m.example");
    // A position past the end puts the row last, which gives new2, m, new1, m. Removing the tail
    // entry goes by the text of its row and takes the first match, so the upper m disappears and
    // new2, new1, m remain.
    urls_window_insert(url_list->prev, 99);
    urls_window_remove(url_list->prev);
    EXPECT_EQ((std::vector<std::string>{" ?\thttp://new2.example\tURL:http://new2.example",
                                        " ?\thttp://new1.example\tURL:http://new1.example", " m\tm\tURL:http://m.example"}),
              urlwin_rows());
    // An entry with no row removes nothing.
    add("k:no address");
    // An entry without an address never had a row, so no other row may be taken for it.
    urls_window_remove(url_list->prev);
    EXPECT_EQ(3u, urlwin_rows().size());
}

}  // namespace

namespace {

TEST(UrlWindowInfo, TakesTheAddressAndTitleOrRefusesOtherForms)
{
    // "Netscape - [Page]" is cut to the part in brackets, even with the closing one missing, while
    // another program's title is kept whole. A third field is ignored. When an answer is refused
    // both texts stay empty, also where the address could have been read.
    const struct {
        const char *answer;
        int ok;
        const char *address, *description;
    } cases[] = {
        {"\"http://p.org/\",\"Browser - [Page]\"", 1, "http://p.org/", "Browser - [Page]"},
        {"\"http://p.org/\",\"Netscape - [Page]\",\"x\"", 1, "http://p.org/", "Page"},
        {"\"http://p.org/\",\"Netscape - [unclosed\"", 1, "http://p.org/", "unclosed"},
        {"\"http://p.org/\",\"\"", 1, "http://p.org/", ""},
        {"\"http://p.org/\"", 0, "", ""},
        {"\"http://p.org/\",no quotes", 0, "", ""},
        {"\"http://p.org/\" \"Title\"", 0, "", ""},  // no comma before the title
        {"\"unclosed", 0, "", ""},
        {"", 0, "", ""},
    };
    for (const auto &c : cases) {
        char address[URL_DLG_TEXT] = "", description[URL_DLG_TEXT] = "";
        EXPECT_EQ(c.ok, url_parse_window_info(c.answer, address, description, sizeof address)) << c.answer;
        EXPECT_STREQ(c.address, address) << c.answer;
        EXPECT_STREQ(c.description, description) << c.answer;
    }
    // A title longer than the fields is cut, not overrun.
    std::string answer = "\"http://p.org/\",\"" + std::string(3000, 't') + "\"";
    // One size is passed for both buffers, so they must be equally large. With 64 the title of
    // 3000 characters is cut to 63 and the closing zero.
    char address[64], description[64];
    EXPECT_EQ(1, url_parse_window_info(answer.c_str(), address, description, sizeof address));
    EXPECT_EQ(63u, strlen(description));
}

}  // namespace
