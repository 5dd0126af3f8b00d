/*
 * Tests what script_get_selected_item and script_selected_lines report for each kind of window,
 * without real list boxes. The file-level variables describe a pretend box, and the seams
 * installed by SetUp answer from them. A test sets the window's kind, fills those variables and
 * compares the text it gets back. TearDown removes the seams and unlinks the window and the
 * connection, since the seams and the connection are members of the fixture and end with it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"
#include "display/nicklist.h"
#include "irc/services.h"
#include "script/selected.h"
#include "script/services.h"
#include "win/window.h"

namespace {

// Kept at file level because the seam lambdas capture nothing. The set holds rows in ascending
// order, which the next_selected seam relies on.
std::set<int> selected_rows;
int box_rows = 0;
std::string list_line;
std::vector<std::string> box_lines;

struct SelectedItem : ::testing::Test {
    ServerConnection conn{};
    Window *w = nullptr;
    NickListSeam nick_seam{};
    ListReadSeam list_seam{};

    void SetUp() override
    {
        selected_rows.clear();
        box_rows = 0;
        list_line.clear();
        box_lines.clear();
        w = (Window *)calloc(1, sizeof(Window));
        w->hwnd = (HWND)(uintptr_t)0x901;
        w->listHwnd = (HWND)(uintptr_t)0x902;
        w->next = win_list;
        win_list = w;
        strcpy(conn.prefix_symbols, "~@%+");
        conn.status_window = w->hwnd;
        conn.next = conn_list;
        conn_list = &conn;
        // The row count is independent of the nick list, so a test can claim more rows than there
        // are members.
        nick_seam.count = [](HWND) { return box_rows; };
        nick_seam.get_sel = [](HWND, int i) { return selected_rows.count(i) ? 1 : 0; };
        nicklist_set_seam(&nick_seam);
        list_seam.first_selected = [](HWND, char *out, int size) {
            buf_copy(out, size, list_line.c_str());
            return out[0] ? 1 : 0;
        };
        // Both questions get the same answer, so these tests do not tell the caret line from the
        // first selected one.
        list_seam.caret_line = list_seam.first_selected;
        // upper_bound finds the first row strictly greater than after: with rows 0, 1 and 3, -1
        // gives 0, 1 gives 3, and 3 gives -1 for the end.
        list_seam.next_selected = [](HWND, int after) {
            auto next = selected_rows.upper_bound(after);
            return next == selected_rows.end() ? -1 : *next;
        };
        // A row past the end of box_lines reads as empty text with result 0.
        list_seam.line_text = [](HWND, int index, char *out, int size) {
            buf_copy(out, size, index < (int)box_lines.size() ? box_lines[index].c_str() : "");
            return out[0] ? 1 : 0;
        };
        script_set_list_seam(&list_seam);
    }
    void TearDown() override
    {
        // The nick list was built from TextLine nodes, so it is freed through the same cast, and
        // before the window that holds it.
        list_free(reinterpret_cast<TextLine **>(&w->nickList));
        conn_list = conn.next;
        win_list = w->next;
        free(w);
        nicklist_set_seam(nullptr);
        script_set_list_seam(nullptr);
    }
    std::string item(int *found = nullptr)
    {
        char out[BUF_LINE];
        // The old text shows up in the comparison if the call fails to write the buffer.
        strcpy(out, "stale");
        int r = script_get_selected_item(w->hwnd, out, &conn);
        if (found)
            *found = r;
        // The result must agree with the text: 1 when there is some, 0 when it is empty.
        EXPECT_EQ(r, out[0] ? 1 : 0);
        return out;
    }
};

TEST_F(SelectedItem, ChannelGivesTheFirstSelectedNickWithoutStatusSymbols)
{
    w->kind = WIN_KIND_CHANNEL;
    TextLine *list = nullptr;
    for (const char *nick : {"alice", "@bob", "carol"})
        list = list_append(list, nick, 0);
    w->nickList = reinterpret_cast<NickEntry *>(list);
    box_rows = 3;
    int found = 1;
    EXPECT_EQ(item(&found), "");  // nothing selected
    EXPECT_EQ(found, 0);
    // Rows 1 and 2 are "@bob" and "carol"; the lower row wins and loses its "@".
    selected_rows = {1, 2};
    EXPECT_EQ(item(), "bob");
    selected_rows = {2};
    EXPECT_EQ(item(), "carol");
    // Rows beyond the members the window keeps are never read.
    box_rows = 5;
    selected_rows = {4};
    EXPECT_EQ(item(), "");
}

TEST_F(SelectedItem, OtherKindsOfWindow)
{
    // A chat query drops the "=chat " before the nick, a notify line gives its first word, and a
    // custom window gives the whole line.
    struct Case {
        int kind, subtype;
        const char *name, *line, *want;
    } cases[] = {
        {WIN_KIND_QUERY, 1, "dave", "", "dave"},
        {WIN_KIND_QUERY, 3, "=chat erin", "", "erin"},
        {WIN_KIND_QUERY, 4, "fserve", "", "fserve"},
        {WIN_KIND_NOTIFY, 0, "Notify", "frank on irc.example", "frank"},
        {WIN_KIND_NOTIFY, 0, "Notify", "", ""},
        {WIN_KIND_CUSTOM, 1, "@list", "a whole line", "a whole line"},
        {WIN_KIND_STATUS, 0, "Status", "", ""},
    };
    for (const Case &c : cases) {
        w->kind = c.kind;
        w->subtype = c.subtype;
        strcpy(w->name, c.name);
        list_line = c.line;
        EXPECT_EQ(item(), c.want) << c.name;
    }
    char out[BUF_LINE] = "x";
    // An unknown window handle gives 0 and must still empty the buffer.
    EXPECT_EQ(script_get_selected_item((HWND)(uintptr_t)0x123, out, &conn), 0);
    EXPECT_STREQ(out, "");
}

TEST_F(SelectedItem, CustomListGivesEverySelectedLineInListOrder)
{
    w->kind = WIN_KIND_CUSTOM;
    box_lines = {"a", "@op line", "", "c", "+v"};
    std::string long_line(4000, 'x');
    // Chosen lines are joined by one space. Rows 2 and 4 give "v" with no leading space, because
    // the empty line adds no separator either.
    struct Case {
        std::set<int> rows;
        const char *want;
    } cases[] = {
        {{}, ""},
        {{0}, "a"},
        {{3, 0, 1}, "a op line c"},  // list order, status symbols gone
        {{2, 4}, "v"},               // an empty line adds nothing
        {{7}, ""},                   // past the last line
    };
    for (const Case &c : cases) {
        selected_rows = c.rows;
        char out[BUF_LINE] = "stale";
        script_selected_lines(w, out, TEXTLINE_MAX + 1, &conn);
        EXPECT_STREQ(out, c.want);
    }
    // The line that would pass 4,150 characters, and every one after it, is left out.
    box_lines = {long_line, std::string(149, 'y'), std::string(150, 'z'), "w"};
    selected_rows = {0, 1, 2, 3};
    char out[BUF_LINE];
    script_selected_lines(w, out, TEXTLINE_MAX + 1, &conn);
    // 4,000 + 1 + 149 is exactly 4,150, so the second line just fits; the z line would bring the
    // total to 4,301.
    EXPECT_EQ(std::string(out), long_line + " " + std::string(149, 'y'));
    // Without a list box nothing is read.
    w->listHwnd = nullptr;
    script_selected_lines(w, out, TEXTLINE_MAX + 1, &conn);
    EXPECT_STREQ(out, "");
    w->listHwnd = (HWND)(uintptr_t)0x902;
}

// The message window gives the nick the user messaged last, none before any.
TEST_F(SelectedItem, MessageWindowGivesTheNickMessagedLast)
{
    w->kind = WIN_KIND_QUERY;
    w->subtype = 2;
    strcpy(w->name, "Message Window");
    EXPECT_EQ(item(), "");
    for (const char *nick : {"gina", "hal", "ivy"})
        conn.recent_targets[0] = list_append(conn.recent_targets[0], nick, 0);
    // A name in the second list must not be taken for the last one messaged; the answer comes from
    // list 0.
    conn.recent_targets[1] = list_append(conn.recent_targets[1], "other", 0);
    EXPECT_EQ(item(), "ivy");
    // TearDown frees the nick list but not these two, so the test does it.
    list_free(&conn.recent_targets[0]);
    list_free(&conn.recent_targets[1]);
}

}  // namespace
