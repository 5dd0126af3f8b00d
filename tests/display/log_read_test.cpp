/*
 * Checks how saved logs are read back, first as a bare list of lines and then into a window's
 * buffer. Most tests pass literal file contents through tail, which writes them to one file, reads
 * the end of it with log_read_tail and returns the texts in file order. The flags argument moves
 * from plain splitting at 0 to the filtering that removes stamps, session markers and repeated
 * separators. The reload test instead writes dated files and lets log_reload fill the window,
 * relying on the fixture's fixed date to decide which files count as recent.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/textline.h"
#include "log_fixture.h"
#include "support/forward_lines.h"

namespace {

struct LogRead : ::testing::Test, LogFixture {
    // Every call rewrites t.log, so cases do not affect one another. The texts are copied out
    // before the list is freed.
    std::vector<std::string> tail(const std::string &text, int max = 10, int flags = 0, Window *w = nullptr,
                                  int *error = nullptr)
    {
        write("t.log", text);
        TextLine *list = log_read_tail(path("t.log").c_str(), max, flags, w, error);
        std::vector<std::string> out;
        for (TextLine *t = list; t; t = t->next)
            out.push_back(t->text);
        list_free(&list);
        return out;
    }
};

using LogReadLines = std::vector<std::string>;

TEST_F(LogRead, SplitsLinesAtEveryKindOfBreak)
{
    EXPECT_EQ(tail("a\r\nb\r\n"), (LogReadLines{"a", "b"}));
    EXPECT_EQ(tail("a\r\nb"), (LogReadLines{"a", "b"}));
    // LF followed by CR is two breaks, not one, so an empty line stands between a and b. With flag
    // 1 that empty line comes back as the separator "-".
    EXPECT_EQ(tail("a\n\rb"), (LogReadLines{"a", "", "b"}));
    EXPECT_EQ(tail("a\n\rb", 10, 1), (LogReadLines{"a", "-", "b"}));
    // The CR ends "a", and the CRLF after it ends another, empty line.
    EXPECT_EQ(tail("\r\na\r\r\n"), (LogReadLines{"", "a", ""}));
    EXPECT_EQ(tail("a\r\nb\r\nc\r\n", 2), (LogReadLines{"b", "c"}));
    EXPECT_EQ(tail(""), LogReadLines{});
}


TEST_F(LogRead, ReadsLinesWholeAcrossBlockBorders)
{
    // Breaks of every kind and empty lines slide across the 8,192-byte border of the last
    // block; every line comes back whole and once.
    const char *breaks[] = {"\r\n", "\n", "\r", "\n\r", "\r\n\r\n", "\n\n"};
    for (const char *br : breaks) {
        for (int shift = -4; shift <= 4; shift++) {
            // The last block starts at byte 5 + shift: on the break after "first".
            const int l = (int)strlen(br);
            std::string text = "first" + std::string(br) + std::string(3000, 'a') + br;
            // Taking four break lengths off the last filler keeps the size independent of the
            // break. With CRLF and shift 0 there are 2679 c's, and 5 + 3000 + 2500 + 2679 + 5 + 4
            // * 2 is 8197, five bytes more than a block.
            text += std::string(2500, 'b') + br + std::string(2687 + shift - 4 * l, 'c') + br + "end\r\n";
            ASSERT_EQ((int)text.size() - 8192, 5 + shift);
            // The limit of 100 exceeds the number of lines, so nothing is dropped by count. For a
            // one-character break, br[1] is the terminating zero.
            EXPECT_EQ(tail(text, 100), forward_lines(text)) << "break " << (int)br[0] << (int)br[1] << " shift "
                                                             << shift;
        }
    }
    // A line longer than the node limit comes back cut, not lost.
    std::string big = "x\r\n" + std::string(5000, 'y') + "\r\n";
    EXPECT_EQ(tail(big), (LogReadLines{"x", std::string(TEXTLINE_MAX, 'y')}));

    int error = 0;
    // 9000 bytes without a break do not fit one 8192-byte block, so no line start is found and the
    // list is empty. With a short line after it, that line is still returned.
    EXPECT_EQ(tail(std::string(9000, 'x'), 10, 0, nullptr, &error), LogReadLines{});
    EXPECT_EQ(error, 2);  // stalled: the file's start was not reached
    EXPECT_EQ(tail(std::string(9000, 'x') + "\r\nshort\r\n", 10, 0, nullptr, &error), LogReadLines{"short"});
    TextLine *none = log_read_tail(path("nothing.log").c_str(), 10, 0, nullptr, &error);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(error, 1);
}

TEST_F(LogRead, FilterDropsStampsMarkersAndSeparatorRuns)
{
    Window *w = windows.make(WIN_KIND_CHANNEL);
    strcpy(w->name, "#a");
    buf_copy(settings_logstamp_format, "[HH:nn]");
    w->timestampOption = 0;
    EXPECT_EQ(tail("[09:15] <n> hi\r\n", 10, 1, w), LogReadLines{"<n> hi"});
    // A line that is nothing but a stamp is kept whole.
    EXPECT_EQ(tail("[09:15]\r\n", 10, 1, w), LogReadLines{"[09:15]"});
    // The colour code before the stamp survives while the stamp and its space go. The literal is
    // split because the hex escape would otherwise swallow the digits 04.
    EXPECT_EQ(tail("\x03" "04[09:15] hi\r\n", 10, 1, w), LogReadLines{"\x03" "04hi"});
    EXPECT_EQ(tail("\x03" "4,99[9:5] hi\r\n", 10, 1, w), LogReadLines{"\x03" "4,99hi"});
    w->timestampOption = 1;
    EXPECT_EQ(tail("[09:15] <n> hi\r\n", 10, 1, w), LogReadLines{"[09:15] <n> hi"});
    w->timestampOption = 0;

    // The empty line before a session header stays as a separator between sessions.
    EXPECT_EQ(tail("\r\n[3701] x\r\n[3709] #a\r\nsaid\r\n[3702] y\r\n", 10, 1, w), (LogReadLines{"-", "said"}));
    // With flags 3 separators at the end go too, so a session without content leaves nothing,
    // while flags 1 keeps the last one.
    EXPECT_EQ(tail("\r\n[3701] x\r\n[3709] #a\r\n[3702] y\r\n", 10, 3, w), LogReadLines{});
    EXPECT_EQ(tail("a\r\n-\r\n-\r\n-\r\nb\r\n-\r\n", 10, 1, w), (LogReadLines{"a", "-", "b", "-"}));
    EXPECT_EQ(tail("a\r\n-\r\n\r\n", 10, 3, w), LogReadLines{"a"});
}

TEST_F(LogRead, ReloadTakesTheNewestLinesOfRecentLogs)
{
    Window *w = logged(WIN_KIND_CHANNEL, "#a", "#a.log");
    option_set(OPT_RELOAD_LOGS, 1);
    option_set(OPT_LOG_DATED_NAMES, 1);
    option_set(OPT_BUFFER_LINES, 5000);
    std::string today, yesterday;
    for (int i = 0; i < 300; i++)
        today += "\x03" "05today " + std::to_string(i) + "\r\n";
    for (int i = 0; i < 400; i++)
        yesterday += "old " + std::to_string(i) + "\r\n";
    write("#a.20081017.log", today);
    write("#a.20081016.log", yesterday);
    log_reload(w);
    auto lines = line_texts(w);
    // Of 400 + 300 lines the newest 500 stay, so yesterday loses its first 200 and today starts at
    // index 200.
    ASSERT_EQ(lines.size(), 500u);
    EXPECT_EQ(lines.front(), "old 200");
    EXPECT_EQ(lines[199], "old 399");
    EXPECT_EQ(lines[200], "\x03" "05today 0");
    EXPECT_EQ(w->lines->tag, (intptr_t)colour_ref(COLOUR_NORMAL));
    // The head's prev is the last line; its tag 5 comes from the leading colour code 05, which
    // also stays in the text.
    EXPECT_EQ(w->lines->prev->tag, 5);
    EXPECT_EQ(w->lineCount, 500);
    list_free(&w->lines);

    // Undated names give one file for every day: it is read once. The log is closed around
    // the reload and reopened without a session break.
    option_set(OPT_LOG_DATED_NAMES, 0);
    write("#a.log", "only\r\n");
    ASSERT_TRUE(log_open(w, 0));
    log_reload(w);
    EXPECT_EQ(line_texts(w), LogReadLines{"only"});
    EXPECT_EQ(w->logOn, 1);
    EXPECT_EQ(w->logSuspended, 0);
    logf_close(w->logFile);
    w->logFile = LOG_CLOSED;
    EXPECT_EQ(read("#a.log"), "only\r\n");
    list_free(&w->lines);

    option_set(OPT_RELOAD_LOGS, 2);  // queries only
    log_reload(w);
    EXPECT_EQ(w->lines, nullptr);
}

}  // namespace
