/*
 * Evaluates the time identifiers as script text and compares the answers for formatting, date
 * parsing, durations, wrong argument counts, a zone east of Greenwich and values that follow the
 * clock. SetUp switches to UTC, installs a printer that collects output, and links a hand-made
 * status window and connection at the heads of the global lists; the tests then send text through
 * eval. TearDown takes both records out again and resets the zone, which belongs to the whole
 * process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/process.h"
#include "core/resstr.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"
#include "win/window.h"

namespace {

// The printer installed in SetUp captures nothing, so it reaches the collected lines through this
// static.
std::vector<std::string> &tidf_printed()
{
    static std::vector<std::string> p;
    return p;
}

#ifndef _WIN32
// Serves one string and returns 0 for other sources or ids. The length is measured after snprintf,
// so it is that of the text as cut to size.
int tidf_strings(int source, int id, char *out, int size)
{
    if (source != 1 || id != 2217)
        return 0;
    snprintf(out, size, "* Invalid parameters: ");
    return (int)strlen(out);
}
#endif

// tzset makes the C library reread TZ, and time_zone_init comes after it so that it runs under the
// new zone.
void tidf_zone(const char *tz)
{
#ifdef _WIN32
    _putenv_s("TZ", tz);
    _tzset();
#else
    setenv("TZ", tz, 1);
    tzset();
#endif
    time_zone_init();
}

struct TimeIdf : ::testing::Test {
    ServerConnection conn{};
    Window *status = nullptr;
    void SetUp() override
    {
#ifndef _WIN32
        res_set_string_loader(tidf_strings);
#endif
        tidf_zone("UTC0");
        script_clear_error();
        tidf_printed().clear();
        script_print = [](HWND, const char *t, uint32_t) { tidf_printed().push_back(t); };
        status = (Window *)calloc(1, sizeof(Window));
        // An arbitrary number rather than a real window; it must equal conn.status_window, since
        // eval passes it on.
        status->hwnd = (HWND)(uintptr_t)0x77c;
        status->kind = WIN_KIND_STATUS;
        status->next = win_list;
        win_list = status;
        conn.status_window = status->hwnd;
        strcpy(conn.nick, "quibber");
        conn.next = conn_list;
        conn_list = &conn;
    }
    void TearDown() override
    {
        // Moving the heads on to the successors is right as long as nothing was linked in front
        // since SetUp. status->next must be read before the free.
        conn_list = conn.next;
        win_list = status->next;
        free(status);
        script_hooks_reset();
        tidf_zone("UTC0");
    }
    // The buffer carries the text in and the result out. A null return becomes "<failed>", which
    // keeps a failure apart from an empty answer.
    std::string eval(const std::string &text)
    {
        char buf[BUF_LINE];
        buf_copy(buf, BUF_LINE, text.c_str());
        char *r = script_eval_text(status->hwnd, buf, nullptr, nullptr, 0, 0, 0, nullptr, &conn);
        return r ? std::string(buf) : std::string("<failed>");
    }
};

struct TidfCase {
    const char *text;
    const char *want;
};

TEST_F(TimeIdf, FormatsDurationsAndDateTexts)
{
    // 694861 is 604800 + 86400 + 3600 + 60 + 1, one of each unit. 2147483648 lies one past the
    // signed 32-bit range. Two-digit years split: 99 gives 1999, 38 gives 2038.
    const TidfCase cases[] = {
        {"$gmt(0,HH:nn)", "00:00"},
        {"$asctime(0,yyyy)", "1970"},
        {"$asctime(1)", "Thu Jan 01 00:00:01 1970"},
        {"$asctime(86400,dddd doo mmmm)", "Friday 2nd January"},
        {"$asctime(864000,doo)", "11th"},
        {"$date(0)", "01/01/70"},
        {"$time(3600)", "01:00:00"},
        {"$asctime(-1)", ""},
        {"$asctime($null)", ""},
        {"$asctime(1,$null)", ""},
        {"$gmt(2147483648,yyyy-mm-dd HH:nn:ss)", "2038-01-19 03:14:08"},
        {"$gmt(3600)", "Thu Jan 01 01:00:00 1970"},
        {"$duration(3661)", "1hr 1min 1sec"},
        {"$duration(7200)", "2hrs"},
        {"$duration(0)", "0secs"},
        {"$duration(59.9)", "59secs"},
        {"$duration(3661,3)", "01:01:01"},
        {"$duration(90061,3)", "25:01:01"},
        {"$duration(125,2)", "2mins"},
        {"$duration(694861)", "1wk 1day 1hr 1min 1sec"},
        {"$duration(1hr 30mins)", "5400"},
        {"$duration(01:30:00)", "5400"},
        {"$duration(2d)", "172800"},
        {"$duration(5x)", "0"},
        {"$duration($null)", ""},
        {"$duration(5,$null)", ""},
        {"$ctime(1 jan 2000 12:00:00)", "946728000"},
        {"$ctime(12:00pm 1/1/99)", "915192000"},
        {"$ctime(29/2/2004 00:00)", "1078012800"},
        {"$ctime(31/12/38 00:00)", "2177366400"},
        {"$ctime(30 feb 2000)", ""},
        {"$ctime(29/2/2001)", ""},
        {"$ctime(0 jan 2000)", ""},
        {"$ctime(1 jan)", ""},
        {"$ctime($null)", ""},
        {"$uptime(foo)", "0"},
        {"$uptime(server)", "0"},
        {"$uptime(server,3)", "0"},
        {"$uptime(quib,$null)", ""},
    };
    for (const TidfCase &c : cases)
        EXPECT_EQ(eval(c.text), c.want) << c.text;
}

TEST_F(TimeIdf, ArgumentCounts)
{
    const char *bad[] = {"$asctime(1,a,b)", "$ctime(a,b)", "$duration(1,2,3)", "$uptime(quib,1,2)"};
    for (const char *text : bad) {
        // Emptied per round, so a message from the previous text cannot satisfy the check below.
        tidf_printed().clear();
        EXPECT_EQ(eval(text), "<failed>") << text;
        ASSERT_FALSE(tidf_printed().empty()) << text;
        // Searching backwards from position 0 can match at the very start alone, which makes this
        // a prefix test.
        EXPECT_EQ(tidf_printed().back().rfind("* Invalid parameters: $", 0), 0u) << tidf_printed().back();
    }
}

TEST_F(TimeIdf, TimeZoneEastOfGreenwich)
{
    // POSIX zone text has its sign reversed: CET-1 is one hour ahead of UTC, so second 0 reads
    // 01:00 locally.
    tidf_zone("CET-1CEST");
    EXPECT_EQ(eval("$asctime(0,zzz)"), "+0100 GMT");
    EXPECT_EQ(eval("$asctime(0,HH:nn z)"), "01:00 +1");
    EXPECT_EQ(eval("$gmt(0,HH:nn)"), "00:00");
    // Noon local time is 11:00 UTC, so the value is 3600 below the 946728000 expected under UTC.
    EXPECT_EQ(eval("$ctime(1 jan 2000 12:00:00)"), "946724400");
}

TEST_F(TimeIdf, CurrentTimeAndUptime)
{
    time_t before = time(nullptr);
    std::string now = eval("$asctime(yyyy-mm-dd)");
    char want[32];
    time_t t = time(nullptr);
    strftime(want, sizeof want, "%Y-%m-%d", gmtime(&t));
    EXPECT_EQ(now, want);
    EXPECT_EQ(eval("$day"), eval("$asctime(dddd)"));
    EXPECT_EQ(eval("$date").size(), 10u);
    EXPECT_EQ(eval("$adate").substr(0, 2), eval("$asctime(mm)"));
    EXPECT_EQ(eval("$fulldate").size(), 24u);
    EXPECT_EQ(eval("$asctime").size(), 24u);
    // A date text without a time takes the current time of day.
    long long second = atoll(eval("$ctime(2nd jan 2000)").c_str());
    // 946771200 is midnight UTC on 2 January 2000, so the answer must fall within that day.
    EXPECT_GE(second, 946771200LL);
    EXPECT_LT(second, 946771200LL + 86400);
    long long drift = (second % 86400) - (long long)(before % 86400);
    EXPECT_TRUE(drift >= 0 && drift <= 2) << drift;

    // Moving the global start tick back simulates a running time: 5500 ms gives 5 whole seconds.
    // It is put back below because later tests share it.
    uint64_t saved = app_start_tick;
    app_start_tick = time_ticks_ms() - 5500;
    EXPECT_EQ(eval("$uptime(quib,3)"), "5");
    EXPECT_EQ(eval("$uptime(QUIB,1)"), "5secs");
    app_start_tick = time_ticks_ms() - 125000;
    EXPECT_EQ(eval("$uptime(quib,2)"), "2mins");
    long long ms = atoll(eval("$uptime(quib)").c_str());
    EXPECT_GE(ms, 125000);
    app_start_tick = saved;

    conn.connected = 1;
    conn.online_since_ms = time_ticks_ms() - 3000;
    EXPECT_EQ(eval("$uptime"), "3");
    EXPECT_EQ(eval("$uptime(server,3)"), "3");
    // online_since_ms stays set, yet the answer drops to 0 because the connection no longer counts
    // as connected.
    conn.connected = 0;
    EXPECT_EQ(eval("$uptime"), "0");
}

}  // namespace
