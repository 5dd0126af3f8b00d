// The identifier cases evaluated as another program asks for them: the text in a named
// mapping, then the evaluate message (WM_USER+201).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/trace.h"
#include "core/text.h"
#include "identifiers/builtins.h"
#include "identifiers/idf_cases.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"
#include "app/extctl.h"
#include "app/services.h"
#include "win/window.h"

namespace {

// Reached through a function for the same reason as any callback sink here: the print lambda
// captures nothing. evaluate() empties it before each message.
std::vector<std::string> &idf_win_printed()
{
    static std::vector<std::string> p;
    return p;
}

// Works on the program's own connection when there is one and creates one otherwise. The text goes
// into a 4096-byte shared mapping, the message is handled by a direct call, and the answer is read
// back from the same memory.
struct EvaluateMessage : ::testing::Test {
    ServerConnection *created = nullptr;
    ServerConnection *conn = nullptr;
    Window *status = nullptr;
    HWND old_status = nullptr;
    HANDLE mapping = nullptr;
    char *view = nullptr;
    void SetUp() override
    {
        // created stays null when a connection already existed, so TearDown destroys just the one
        // made here.
        if (!conn_list)
            created = conn_create(nullptr);
        conn = conn_list;
        ASSERT_NE(conn, nullptr);
        strcpy(conn->prefix_symbols, IDF_CASE_PREFIX);
        // A status window record, so that errors are printed where the test reads them.
        status = (Window *)calloc(1, sizeof(Window));
        status->hwnd = (HWND)(uintptr_t)0x77b;
        status->kind = WIN_KIND_STATUS;
        status->next = win_list;
        win_list = status;
        // The connection may outlive the test, so its real status window is remembered and put
        // back afterwards.
        old_status = conn->status_window;
        conn->status_window = status->hwnd;
        script_print = [](HWND, const char *t, uint32_t) { idf_win_printed().push_back(t); };
        // The mapping is backed by the paging file, not by a file on disk. The 19 in its name is
        // the number evaluate() passes with the message; the two have to be changed together.
        mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "Quib19");
        view = mapping ? (char *)MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 4096) : nullptr;
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override
    {
        if (view)
            UnmapViewOfFile(view);
        if (mapping)
            CloseHandle(mapping);
        script_hooks_reset();
        // Put back before the record is freed, so the connection no longer names the handle of a
        // window that is gone.
        conn->status_window = old_status;
        win_list = status->next;
        free(status);
        if (created)
            conn_destroy(created);
    }
    // The answer of the message and the text written back.
    std::pair<int, std::string> evaluate(const std::string &text)
    {
        idf_win_printed().clear();
        // Zeroing removes what the previous answer left, and copying at most 4095 bytes keeps the
        // last byte zero, so the text is terminated.
        memset(view, 0, 4096);
        memcpy(view, text.data(), text.size() < 4095 ? text.size() : 4095);
        int answer = (int)app_external_message(nullptr, MSG_EXT_EVALUATE, 0, 19);
        return {answer, std::string(view)};
    }
    std::string last_error() const
    {
        return idf_win_printed().empty() ? "" : idf_win_printed().back();
    }
};

TEST_F(EvaluateMessage, TableOfCases)
{
    ASSERT_EQ(GetACP(), 1252u) << "the cases are written in code page 1252";
    for (const IdfCase &c : idf_cases) {
        auto r = evaluate(c.text);
        if (c.error) {
            EXPECT_EQ(r.first, 0) << c.text;
            // The view held the case's own text before the call, so an empty result shows that a
            // failure clears the memory instead of leaving the question in it.
            EXPECT_EQ(r.second, "") << c.text;
            EXPECT_EQ(last_error(), c.error) << c.text;
        } else {
            EXPECT_EQ(r, std::make_pair(1, std::string(c.want))) << c.text << ": " << last_error();
        }
    }
}

TEST_F(EvaluateMessage, RandomStaysInItsRange)
{
    for (int i = 0; i < 50; i++) {
        auto n = evaluate("$rand(5,1)");
        int v = atoi(n.second.c_str());
        // atoi stops at the first character that is not a digit, so comparing with
        // std::to_string(v) rejects answers such as "3x".
        EXPECT_TRUE(n.first == 1 && v >= 1 && v <= 5 && n.second == std::to_string(v)) << n.second;
        auto l = evaluate("$rand(a,c)");
        EXPECT_TRUE(l.second == "a" || l.second == "b" || l.second == "c") << l.second;
    }
}

// Wrapping with the window font: the lines join back to the text, walking them wraps
// once, and one character wider than the width is a line of its own.
TEST_F(EvaluateMessage, WrapWithTheFont)
{
    std::string text;
    for (int i = 0; i < 40; i++)
        text += "abcdefghij";
    int before = text_wrap_count;
    auto n = evaluate("$wrap(" + text + ",Arial,10,100,0)");
    ASSERT_EQ(n.first, 1);
    int lines = atoi(n.second.c_str());
    // Exact line breaks depend on the font, so the test asks for several lines and not for a fixed
    // count.
    ASSERT_GT(lines, 3) << n.second;
    std::string joined;
    for (int i = 1; i <= lines; i++) {
        auto line = evaluate("$wrap(" + text + ",Arial,10,100," + std::to_string(i) + ")");
        // An empty line would go unnoticed in the joined text, so it is checked here.
        EXPECT_FALSE(line.second.empty()) << i;
        joined += line.second;
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(text_wrap_count - before, 1);
    EXPECT_EQ(evaluate("$wrap(W,Arial,10,2,0)"), std::make_pair(1, std::string("1")));
}

}  // namespace
