/*
 * Checks the life of a window's log file: choosing its name, opening, writing, trimming, moving
 * and closing it. Windows come from the fixture with a base name and a current path; log_open and
 * log_write_line then fill the file, and the tests compare the bytes on disk and the window's log
 * fields. Later tests change the network, the options or the clock and call log_update_files or
 * log_day_tick, which must move the log to its new name without losing lines. Tests that close a
 * handle directly also reset logFile, because the fixture closes whatever still looks open.
 */
#include <gtest/gtest.h>

#include <string>
#ifndef _WIN32
#include <fcntl.h>
#endif

#include "core/textline.h"
#include "log_fixture.h"

namespace {

// GoogleTest builds a new object for each test, so the options and the clock start again from the
// fixture's values.
struct Log : ::testing::Test, LogFixture {};

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t count_of(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

std::string base_name(const char *window, ServerConnection *conn)
{
    char out[BUF_PATH];
    log_base_name(window, out, conn);
    return out;
}

TEST_F(Log, NamesWindowsFiles)
{
    // Covers the fixed names for the status and message windows, the dropped "Chat " prefix, an
    // extension recognised in either case and not added twice, and a character replaced by an
    // underscore.
    struct Case {
        const char *window, *file;
    } cases[] = {
        {"Status Window", "status.log"}, {"Chat bob", "bob.log"}, {"#a", "#a.log"},
        {"x.LOG", "x.LOG"},              {"a|b", "a_b.log"},      {"Message Window", "messages.log"},
    };
    for (auto &c : cases)
        EXPECT_EQ(base_name(c.window, &windows.conn), c.file) << c.window;
    std::string long_name(300, 'q');
    // The window name is cut to 256 characters before the extension is added, so the extension is
    // not lost.
    EXPECT_EQ(base_name(long_name.c_str(), &windows.conn), std::string(256, 'q') + ".log");
}

TEST_F(Log, DecoratesPathsWithNetworkAndDate)
{
    strcpy(windows.conn.network, "Net");
    // log_build_path edits the path in place, so each call starts from a fresh copy. The result is
    // what follows the last "logs\", five characters long, and flags receives which decorations
    // were applied.
    auto build = [&](const char *file, int kind, int network, int back, int *flags = nullptr) {
        char p[BUF_PATH];
        buf_copy(p, path(file).c_str());
        int r = log_build_path(p, kind, network, back, &windows.conn);
        if (flags)
            *flags = r;
        std::string s = p;
        return s.substr(s.rfind("logs\\") + 5);
    };
    int flags = 0;
    EXPECT_EQ(build("#a.log", 1, 1, 0, &flags), "#a.Net.log");
    EXPECT_EQ(flags, LOG_PATH_NETWORK);
    EXPECT_EQ(build("#a.log", 1, 0, 0, &flags), "#a.log");
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(build("#a.log", 9, 1, 0, &flags), "#a.log");  // custom windows carry no network

    // The network now becomes a folder instead of a part of the file name, and the returned flag
    // changes with it. Building the path also creates that folder.
    option_set(OPT_LOG_FOLDER_PER_NETWORK, 1);
    EXPECT_EQ(build("#a.log", 1, 1, 0, &flags), "Net\\#a.log");
    EXPECT_EQ(flags, LOG_PATH_FOLDER);
    EXPECT_TRUE(std::filesystem::is_directory(settings.t.native("logs/Net")));

    // A hostile network name stays a name inside the log folder.
    strcpy(windows.conn.network, "..");
    // Two dots alone would mean the parent folder; they come back as an underscore.
    EXPECT_EQ(build("#a.log", 1, 1, 0), "_\\#a.log");
    option_set(OPT_LOG_FOLDER_PER_NETWORK, 0);
    strcpy(windows.conn.network, "..\\..\\x");
    std::string named = build("#a.log", 1, 1, 0);
    EXPECT_EQ(named.find('\\'), std::string::npos) << named;
    strcpy(windows.conn.network, "Net");

    option_set(OPT_LOG_DATED_NAMES, 1);
    EXPECT_EQ(build("#a.log", 1, 1, 0, &flags), "#a.Net.20081017.log");
    EXPECT_EQ(flags, LOG_PATH_NETWORK | LOG_PATH_DATE);
    // This option exempts the status window, kind 0, while dated names remain on.
    option_set(OPT_LOG_STATUS_UNDATED, 1);
    EXPECT_EQ(build("status.log", 0, 0, 0), "status.log");
    option_set(OPT_LOG_STATUS_UNDATED, 0);

    // Period 1 files the 16th under the 14th and the 6th under the 1st. Period 2 files the 16th
    // under the first of the month.
    option_set(OPT_LOG_DATE_PERIOD, 1);
    log_test_now() = local_noon(2008, 10, 16);
    EXPECT_EQ(build("#a.log", 1, 0, 0), "#a.20081014.log");
    log_test_now() = local_noon(2008, 10, 6);
    EXPECT_EQ(build("#a.log", 1, 0, 0), "#a.20081001.log");
    option_set(OPT_LOG_DATE_PERIOD, 2);
    log_test_now() = local_noon(2008, 10, 16);
    EXPECT_EQ(build("#a.log", 1, 0, 0), "#a.20081001.log");

    // The third argument after the kind steps the date back on its digits: from 2 March, one step
    // gives 0301, two give 0300 and three give 0231.
    option_set(OPT_LOG_DATE_PERIOD, 0);
    log_test_now() = local_noon(2026, 3, 2);
    EXPECT_EQ(build("#a.log", 1, 0, 1), "#a.20260301.log");
    EXPECT_EQ(build("#a.log", 1, 0, 2), "#a.20260300.log");
    EXPECT_EQ(build("#a.log", 1, 0, 3), "#a.20260231.log");

    char empty[BUF_PATH] = "";
    EXPECT_EQ(log_build_path(empty, 1, 1, 0, &windows.conn), 0);
    char p[BUF_PATH];
    buf_copy(p, path("#a.log").c_str());
    // Dated names are still switched on here, yet without a connection the result is 0: neither
    // network nor date is reported as added. An empty path gives 0 as well.
    EXPECT_EQ(log_build_path(p, 1, 1, 0, nullptr), 0);
}

TEST_F(Log, WritesLinesWithColourAndStrip)
{
    Window *w = logged(WIN_KIND_CHANNEL, "#a", "#a.log");
    ASSERT_TRUE(log_open(w, 0));
    // The lines are arrays because log_write_line takes a writable buffer. Colour 4 is written as
    // a two-digit code in front of the text, while the normal colour adds no code.
    char a[] = "text";
    log_write_line(w, a, 1, 4);
    char b[] = "plain";
    log_write_line(w, b, 1, colour_ref(COLOUR_NORMAL));
    option_set(OPT_LOG_STRIP_CODES, 1);
    char c[] = "\x02" "b\x02";
    log_write_line(w, c, 1, colour_ref(COLOUR_NORMAL));
    // Once the codes are stripped nothing remains, so the call returns 0 and the file gets no
    // empty line.
    char d[] = "\x02\x02";
    EXPECT_EQ(log_write_line(w, d, 1, colour_ref(COLOUR_NORMAL)), 0);
    // The 0x1A character is written as a space.
    char e[] = "z\x1az";
    log_write_line(w, e, 1, colour_ref(COLOUR_NORMAL));
    char empty[] = "";
    EXPECT_EQ(log_write_line(w, empty, 1, 4), 0);
    logf_close(w->logFile);
    w->logFile = LOG_CLOSED;
    EXPECT_EQ(read("#a.log"), "\x03" "04text\r\nplain\r\nb\r\nz z\r\n");

    // Under close-after-write every line opens and closes the file.
    option_set(OPT_LOG_CLOSE_AFTER_WRITE, 1);
    char f[] = "more";
    log_write_line(w, f, 1, colour_ref(COLOUR_NORMAL));
    // The window goes on logging although its handle is closed between lines; the write itself
    // opened the file again. The last six bytes are "more" and its CRLF.
    EXPECT_EQ(w->logFile, LOG_CLOSED);
    EXPECT_EQ(read("#a.log").substr(read("#a.log").size() - 6), "more\r\n");
}

TEST_F(Log, SessionHeaderFooterAndEmptyLogDeletion)
{
    Window *w = logged(WIN_KIND_CHANNEL, "#a", "#a.log");
    ASSERT_TRUE(log_open(w, 1));
    EXPECT_EQ(w->logOn, 1);
    // The file holds just the session header, so closing with 1 deletes it. With 0, as for the
    // chat window below, a header-only file stays.
    log_close(w, 1);
    EXPECT_EQ(w->logOn, 0);
    EXPECT_FALSE(exists("#a.log"));

    ASSERT_TRUE(log_open(w, 1));
    char line[] = "the line";
    log_write_line(w, line, 1, colour_ref(COLOUR_NORMAL));
    log_close(w, 1);
    // The clock stands still, so the opening and closing marks carry the same date.
    std::string date = time_format_default(log_test_now());
    EXPECT_EQ(read("#a.log"), "\r\n[3701] " + date + "\r\n[3709] #a\r\nthe line\r\n[3702] " + date + "\r\n");

    // A single line too long for the backward reader still counts as content.
    Window *big = logged(WIN_KIND_CHANNEL, "#b", "#b.log");
    ASSERT_TRUE(log_open(big, 1));
    std::string huge(9000, 'x');
    log_write_line(big, huge.data(), 1, colour_ref(COLOUR_NORMAL));
    log_close(big, 1);
    EXPECT_TRUE(exists("#b.log"));

    // A DCC chat window's identity is the nick.
    Window *chat = logged(WIN_KIND_QUERY, "Chat bob", "bob.log");
    chat->subtype = 3;
    ASSERT_TRUE(log_open(chat, 1));
    log_close(chat, 0);
    EXPECT_NE(read("bob.log").find("[3709] bob\r\n"), std::string::npos);

    // The folder "missing" is never made, so the open fails and the window must not be left marked
    // as logging.
    Window *bad = logged(WIN_KIND_CHANNEL, "#c", "missing\\#c.log");
    EXPECT_EQ(log_open(bad, 1), 0);
    EXPECT_EQ(bad->logOn, 0);
}

TEST_F(Log, CapKeepsWholeLinesOfTheLastTwoThirds)
{
    std::string text;
    int n = 0;
    while (text.size() < 150000)
        text += "line " + std::to_string(n++) + " of the log\r\n";
    // Cutting to 149,998 bytes and adding CRLF gives exactly 150,000 with a proper last line,
    // which keeps the sums below exact.
    text.resize(150000 - 2);
    text += "\r\n";
    write("big.log", text);
    option_set(OPT_LOG_CAP_SIZE, 100);
    EXPECT_EQ(log_cap_size(path("big.log").c_str()), 0);
    std::string kept = read("big.log");
    // A cap of 100 stands for 100,000 bytes, and two thirds of it, rounded up, is 66,667. The cut
    // usually lands inside a line, so the expected text begins after the first line feed.
    std::string tail = text.substr(150000 - 66667);
    std::string expected = tail.substr(tail.find('\n') + 1);
    EXPECT_EQ(kept, expected);
    // The trimmed file is now under the cap, so the second call returns 1 and has nothing to cut;
    // a missing file gives 0.
    EXPECT_EQ(log_cap_size(path("big.log").c_str()), 1);
    EXPECT_EQ(log_cap_size(path("none.log").c_str()), 0);
    // No temporary file is left beside the log.
    int files = 0;
    for (auto &e : std::filesystem::directory_iterator(settings.t.native("logs")))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(Log, CapNeverEmptiesALogWhoseCutFallsInItsLastLine)
{
    option_set(OPT_LOG_CAP_SIZE, 1);  // the cut keeps the last 667 bytes, from a line start
    std::string lines;
    for (int i = 0; lines.size() < 4400; i++)
        lines += "line " + std::to_string(i) + "\r\n";
    // In the first three cases the last 667 bytes hold no line start with text after it, so
    // skipping to one would leave nothing and the raw cut is kept. In the third, 665 y's and the
    // CRLF make up the 667. In the fourth the cut starts on the line feed itself, so skipping it
    // leaves 666 q's.
    struct Case {
        const char *what;
        std::string text, kept;
    } cases[] = {
        {"no line breaks", std::string(1500, 'x'), std::string(667, 'x')},
        {"CR-only lines", std::string(700, 'a') + "\r" + std::string(799, 'b'),
         std::string(667, 'b')},
        {"ending in a long line", lines + std::string(900, 'y') + "\r\n",
         std::string(665, 'y') + "\r\n"},
        {"a line feed just past the cut", std::string(833, 'p') + "\n" + std::string(666, 'q'),
         std::string(666, 'q')},
    };
    for (auto &c : cases) {
        write("cap.log", c.text);
        log_cap_size(path("cap.log").c_str());
        EXPECT_EQ(read("cap.log"), c.kept) << c.what;
    }
}

TEST_F(Log, DayChangeRollsDatedLogsAndMarksUndatedOnes)
{
    option_set(OPT_LOG_DATED_NAMES, 1);
    Window *dated = logged(WIN_KIND_CHANNEL, "#a", "#a.log");
    // The network is still empty, so this adds just the date and the log starts as
    // #a.20081017.log.
    log_build_path(dated->logPath, 1, 1, 0, &windows.conn);
    Window *plain = logged(WIN_KIND_STATUS, "Status Window", "status.log");
    option_set(OPT_LOG_STATUS_UNDATED, 1);
    ASSERT_TRUE(log_open(dated, 1));
    ASSERT_TRUE(log_open(plain, 0));
    char line[] = "hello";
    log_write_line(dated, line, 1, colour_ref(COLOUR_NORMAL));

    // The first tick has no earlier day to compare with, and the second finds the same day. The
    // final check on status.log proves that neither wrote a mark.
    log_day_tick();  // remembers today
    log_day_tick();
    log_test_now() = local_noon(2008, 10, 18);
    log_day_tick();
    EXPECT_NE(read("#a.20081017.log").find("[3702]"), std::string::npos);
    // rfind with position 0 matches at the very start or not at all, so the new day's file must
    // begin with a session header.
    EXPECT_EQ(read("#a.20081018.log").rfind("\r\n[3701]", 0), 0u);
    EXPECT_TRUE(dated->logOn);
    logf_close(plain->logFile);
    plain->logFile = LOG_CLOSED;
    EXPECT_EQ(read("status.log"), "[3713] " + std::string(time_format_default(log_test_now())) + "\r\n");
}

TEST_F(Log, OptionsNetworkAndClosingMoveFiles)
{
    Window *w = logged(WIN_KIND_CHANNEL, "#a", "#a.log");
    ASSERT_TRUE(log_open(w, 0));
    char one[] = "one";
    log_write_line(w, one, 1, colour_ref(COLOUR_NORMAL));

    strcpy(windows.conn.network, "Net");
    // A null window applies the change to the connection's windows. The file is renamed with its
    // content, and the next line lands in the same file under the new name.
    log_update_files(nullptr, &windows.conn, LOG_NETWORK_KNOWN);
    EXPECT_EQ(w->logWaitsNetwork, 1);
    EXPECT_FALSE(exists("#a.log"));
    char two[] = "two";
    log_write_line(w, two, 1, colour_ref(COLOUR_NORMAL));
    logf_close(w->logFile);
    w->logFile = LOG_CLOSED;
    EXPECT_EQ(read("#a.Net.log"), "one\r\ntwo\r\n");

    // The handle was closed by hand above, yet the file is still moved to its dated name. The
    // option is then turned off again so that the name is out of date when the window closes.
    option_set(OPT_LOG_DATED_NAMES, 1);
    log_update_files(nullptr, nullptr, LOG_OPTIONS_CHANGED);
    EXPECT_FALSE(exists("#a.Net.log"));
    EXPECT_EQ(read("#a.Net.20081017.log"), "one\r\ntwo\r\n");
    option_set(OPT_LOG_DATED_NAMES, 0);

    // Closing the window moves a stale name to the one the options now give.
    log_update_files(w, nullptr, LOG_WINDOW_CLOSING);
    EXPECT_EQ(w->logOn, 0);
    EXPECT_TRUE(exists("#a.Net.log"));
    EXPECT_FALSE(exists("#a.Net.20081017.log"));
}

// A new name that cannot be written (a folder in its place) leaves the log on its old file:
// the lines after it are not lost, and the window still logs.
TEST_F(Log, ANewNameThatCannotBeWrittenKeepsTheOldFile)
{
    const struct {
        const char *what;
        int reason;
        const char *start, *in_the_way;
    } cases[] = {
        {"network known", LOG_NETWORK_KNOWN, "#a.log", "#a.Net.log"},
        {"options changed", LOG_OPTIONS_CHANGED, "#a.log", "#a.20081017.log"},
        {"day changed", LOG_DAY_CHANGED, "#a.log", "#a.20081017.log"},
        {"connection reset", LOG_CONN_RESET, "#a.Net.log", "#a.log"},
    };
    // Each round logs one line, triggers a move that cannot succeed, and logs another. The window
    // is closed at the end of the round, so a later update does not find it still logging.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(settings.t.native("logs"));
        // A folder with the new file's name blocks the move; creating it also brings back the logs
        // folder removed just before.
        std::filesystem::create_directories(settings.t.native(std::string("logs/") + c.in_the_way));
        windows.conn.network[0] = 0;
        Window *w = logged(WIN_KIND_CHANNEL, "#a", "#a.log");
        buf_copy(w->logPath, path(c.start).c_str());
        // A reset starts from a window already on the network's name, the other reasons from one
        // that is not.
        w->logWaitsNetwork = c.reason == LOG_CONN_RESET;
        ASSERT_TRUE(log_open(w, 0));
        char one[] = "one";
        log_write_line(w, one, 1, colour_ref(COLOUR_NORMAL));
        const std::string old_path = w->logPath;
        const bool network = c.reason == LOG_NETWORK_KNOWN || c.reason == LOG_CONN_RESET;
        // Either the network or the dating option differs from when the log was opened, so exactly
        // one cause asks for a new name.
        strcpy(windows.conn.network, network ? "Net" : "");
        option_set(OPT_LOG_DATED_NAMES, !network);
        log_update_files(nullptr, &windows.conn, c.reason);
        option_set(OPT_LOG_DATED_NAMES, 0);
        EXPECT_EQ(old_path, w->logPath);
        EXPECT_EQ(1, w->logOn);
        char two[] = "two";
        EXPECT_EQ(1, log_write_line(w, two, 1, colour_ref(COLOUR_NORMAL)));
        log_close(w, 0);
        const std::string text = read(c.start);
        EXPECT_EQ(0u, text.find("one\r\n")) << text;
        // The second line is searched for rather than expected right after the first, so session
        // marks between them do not fail the test.
        EXPECT_NE(std::string::npos, text.find("two\r\n")) << text;
    }
}

// When the link goes the log leaves the network's name: that file gets the session's close
// mark once and the log goes on under the plain name, whether or not it had moved yet.
TEST_F(Log, AConnectionResetClosesTheNetworksFileAndGoesBackToThePlainName)
{
    // The last two fields are what #a.log and #a.Net.log must begin with. In the second case "one"
    // was written under the plain name and still ends up in the network's file, followed by the
    // close mark, while the plain file starts a new session. Without network names the log carries
    // on with no marks, and in the last case it also moves from its old name to #a.log.
    const struct {
        const char *what, *start;
        int network_names;
        const char *plain_then, *network_then;  // null: no such file
    } cases[] = {
        {"moved when the network was known", "#a.Net.log", 1, "\r\n[3701]", "one\r\n[3702]"},
        {"still under the plain name", "#a.log", 1, "\r\n[3701]", "one\r\n[3702]"},
        {"no network names", "#a.log", 0, "one\r\n", nullptr},
        {"a name from before, no network names", "#a-old.log", 0, "one\r\n", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(settings.t.native("logs"));
        std::filesystem::create_directories(settings.t.native("logs"));
        option_set(OPT_LOG_NETWORK_NAMES, c.network_names);
        strcpy(windows.conn.network, "Net");
        Window *w = logged(WIN_KIND_CHANNEL, "#a", "#a.log");
        buf_copy(w->logPath, path(c.start).c_str());
        // Set by hand to the state a window has after the network became known; the reset must
        // clear it.
        w->logWaitsNetwork = 1;
        ASSERT_TRUE(log_open(w, 0));
        char one[] = "one";
        log_write_line(w, one, 1, colour_ref(COLOUR_NORMAL));
        log_update_files(nullptr, &windows.conn, LOG_CONN_RESET);
        EXPECT_EQ(path("#a.log"), w->logPath);
        EXPECT_EQ(1, w->logOn);
        EXPECT_EQ(0, w->logWaitsNetwork);
        log_close(w, 0);
        EXPECT_EQ(0u, read("#a.log").rfind(c.plain_then, 0)) << read("#a.log");
        EXPECT_EQ(c.network_then != nullptr, exists("#a.Net.log"));
        if (c.network_then) {
            const std::string net = read("#a.Net.log");
            EXPECT_EQ(0u, net.rfind(c.network_then, 0)) << net;
            // One close mark and no opening mark show that the session was ended once there and
            // not started again.
            EXPECT_EQ(1u, count_of(net, "[3702]")) << net;
            EXPECT_EQ(0u, count_of(net, "[3701]")) << net;
        }
    }
    option_set(OPT_LOG_NETWORK_NAMES, 1);
}

#ifndef _WIN32
TEST_F(Log, ClosingAWindowLeavesTheOtherLogsOpen)
{
    Window *a = logged(WIN_KIND_CHANNEL, "#a", "#a.log");
    Window *b = logged(WIN_KIND_CHANNEL, "#b", "#b.log");
    Window *shared = logged(WIN_KIND_QUERY, "bob", "#a.log");  // writes the closing window's file
    ASSERT_TRUE(log_open(a, 0));
    ASSERT_TRUE(log_open(b, 0));
    ASSERT_TRUE(log_open(shared, 0));
    // A mark on the handles that opening them again would not carry.
    fcntl((int)b->logFile, F_SETFD, FD_CLOEXEC);
    fcntl((int)shared->logFile, F_SETFD, FD_CLOEXEC);
    log_update_files(a, nullptr, LOG_WINDOW_CLOSING);
    EXPECT_EQ(a->logOn, 0);
    EXPECT_EQ(fcntl((int)b->logFile, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    ASSERT_NE(shared->logFile, LOG_CLOSED);
    // This window shares the closing window's file, so its handle had to be closed and opened
    // again around the update, while #b.log keeps its own.
    EXPECT_EQ(fcntl((int)shared->logFile, F_GETFD) & FD_CLOEXEC, 0);
    char line[] = "after";
    log_write_line(b, line, 1, colour_ref(COLOUR_NORMAL));
    log_close(b, 0);
    log_close(shared, 0);
    EXPECT_NE(read("#b.log").find("after"), std::string::npos);
}
#endif

}  // namespace
