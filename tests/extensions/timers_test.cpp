// Script timers through a clock seam: creation, listing, stopping, the due test, catch-up,
// millisecond and high-resolution timers, and timers that free themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/sort.h"
#include "extensions/data_fixture.h"
#include "extensions/timers.h"

namespace {

using data_test::LineCase;
using data_test::ScriptData;

struct FakeClock {
    uint64_t now = 1000000;
    int hour = 12, minute = 0, second = 0;
    std::map<int, int> window_timers;  // id -> ms
    int mm_begun = 0, mm_ended = 0;
    std::vector<int> mm_periods;       // every start of the shared timer
    uintptr_t mm_live = 0;
};
FakeClock clk;

const TimerSeam fake_seam = {
    [] { return clk.now; },
    [](int *h, int *m, int *sec) {
        *h = clk.hour;
        *m = clk.minute;
        *sec = clk.second;
    },
    [](int id, int ms) {
        clk.window_timers[id] = ms;
        return 1;
    },
    [](int id) { clk.window_timers.erase(id); },
    [](int *lo, int *hi) {
        *lo = 1;
        *hi = 1000000;
        return 1;
    },
    [](int) { return ++clk.mm_begun, 1; },
    [](int) { clk.mm_ended++; },
    [](int period, int) -> uintptr_t {
        clk.mm_periods.push_back(period);
        return clk.mm_live = 77;
    },
    [](uintptr_t) { clk.mm_live = 0; },
};

struct Timers : ScriptData {
    void SetUp() override
    {
        ScriptData::SetUp();
        clk = FakeClock();
        timer_set_seam(&fake_seam);
        timer_last_name[0] = 0;
    }
    void TearDown() override
    {
        while (script_timers)
            timer_free(script_timers);
        timer_set_seam(nullptr);
        ScriptData::TearDown();
    }
    // Advances the clock by ms and runs one tick: what the timers echoed.
    std::string tick(uint64_t ms)
    {
        clk.now += ms;
        echoed().clear();
        timer_run_due(nullptr);
        std::string out;
        for (auto &e : echoed())
            out += (out.empty() ? "" : ",") + e;
        return out;
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (ScriptTimer *t = script_timers; t; t = t->next)
            out.push_back(t->name);
        return out;
    }
    ScriptTimer *find(const char *name)
    {
        for (ScriptTimer *t = script_timers; t; t = t->next)
            if (strcmp(t->name, name) == 0)
                return t;
        return nullptr;
    }
};

TEST_F(Timers, RepeatsThenHaltsAndNamesTheNextFreeNumber)
{
    EXPECT_EQ(run("timer 3 1 echo -s tick"), 1) << last_error();
    EXPECT_EQ(names(), std::vector<std::string>{"1"});
    EXPECT_EQ(echo("echo -s $ltimer"), "1");
    EXPECT_EQ(errors(), std::vector<std::string>{});
    echoed().clear();
    errors().clear();
    EXPECT_EQ(run("timer 3 1 echo -s tick"), 1);
    ASSERT_FALSE(errors().empty());
    EXPECT_EQ(errors().back(), "* Timer 2 activated");
    run(".timer2 off");
    EXPECT_EQ(tick(999), "tick");
    EXPECT_EQ(tick(1000), "tick");
    errors().clear();
    EXPECT_EQ(tick(1000), "tick");
    EXPECT_EQ(errors(), std::vector<std::string>{"* Timer 1 halted"});
    EXPECT_EQ(script_timers, nullptr);
    EXPECT_EQ(tick(1000), "");
}

// A timer keeps its command's own text, however long, and runs and shows it whole.
TEST_F(Timers, KeepsAndRunsItsCommandWhole)
{
    for (size_t length : {1u, 15u, 16u, 1000u, 4000u}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'x');
        ASSERT_EQ(run(".timerlong 1 1 echo -s " + text), 1) << last_error();
        EXPECT_EQ(echo("echo -s $timer(long).com"), "echo -s " + text);
        EXPECT_EQ(tick(1000), text);
        EXPECT_EQ(script_timers, nullptr);
    }
}

TEST_F(Timers, DueWithinTheTolerance)
{
    run(".timerten 0 10 echo -s ten");
    run(".timerone 0 1 echo -s one");
    EXPECT_EQ(tick(899), "");
    EXPECT_EQ(tick(1), "one");
    EXPECT_EQ(tick(8599), "one");  // 9,499 ms after the start
    EXPECT_EQ(tick(1), "ten");     // 9,500 ms
}

TEST_F(Timers, CatchUpMakesUpForMissedRuns)
{
    run(".timerc -c 0 2 echo -s c");
    run(".timerp 0 2 echo -s p");
    // One run per pass: the catch-up timer owes three runs, the plain one runs once.
    EXPECT_EQ(tick(7000), "c,p,c,c");
    EXPECT_EQ(tick(1000), "c");
    EXPECT_EQ(tick(1000), "p,c");
}

TEST_F(Timers, StartTimeWaitsForTheClock)
{
    EXPECT_EQ(echo("timerx 25:00 1 1 echo"), "<failed>");
    EXPECT_EQ(last_error(), "* /timer: invalid time");
    for (const char *bad : {"timerx 12:60 1 1 echo", "timerx 12: 1 1 echo", "timerx :5 1 1 echo", "timerx 1a:00 1 1 echo"}) {
        EXPECT_EQ(echo(bad), "<failed>") << bad;
        EXPECT_EQ(last_error(), "* /timer: invalid time") << bad;
    }
    EXPECT_EQ(names(), std::vector<std::string>{});
    EXPECT_EQ(echo("timerx 12:00 1 1"), "<failed>");
    run(".timerx 12:01 1 1 echo -s at");
    EXPECT_EQ(tick(5000), "");
    clk.minute = 1;
    EXPECT_EQ(tick(1000), "");  // the start time is reached: the first run follows one interval later
    EXPECT_EQ(tick(1000), "at");
}

TEST_F(Timers, ListingStoppingPausingAndRunningNow)
{
    run(".timery -p 0 0 echo y");
    run(".timera1 0 60 echo a1");
    run(".timera2 2 60 echo a2");
    errors().clear();
    run("timery");
    EXPECT_EQ(errors(), std::vector<std::string>{"* Timer y 1ms delay echo y"});
    errors().clear();
    run("timers");
    EXPECT_EQ(errors(), (std::vector<std::string>{"* Active timers:", "* Timer y 1ms delay echo y",
                                                  "* Timer a1 60s delay echo a1", "* Timer a2 2 time(s) 60s delay echo a2"}));
    errors().clear();
    run("timernone");
    EXPECT_EQ(errors(), std::vector<std::string>{"* /timer: timer none not active"});
    errors().clear();
    run("timera* off");
    EXPECT_EQ(errors(), std::vector<std::string>{"* 2 timer(s) matching a* halted"});
    EXPECT_EQ(names(), std::vector<std::string>{"y"});

    run(".timerq 0 60 echo -s q");
    EXPECT_EQ(echo("timerq -e"), "q");
    EXPECT_EQ(echo("timerq -e | echo -s x $+ $ctimer"), "q\nx");
    run(".timerq -p");
    EXPECT_EQ(tick(60000), "");
    run(".timerq -r");
    EXPECT_EQ(tick(1000), "q");
    errors().clear();
    run("timers off");
    EXPECT_EQ(errors(), std::vector<std::string>{"* All timers halted"});
    EXPECT_EQ(script_timers, nullptr);
    EXPECT_TRUE(clk.window_timers.empty());
    errors().clear();
    run("timers");
    EXPECT_EQ(errors(), std::vector<std::string>{"* No active timers"});
    EXPECT_EQ(echo("timerx x 1 echo"), "<failed>");
    EXPECT_EQ(echo("timerx 1 y echo"), "<failed>");
}

TEST_F(Timers, MillisecondTimersRunFromTheirWindowTimer)
{
    run(".timerm -m 2 250 echo -s m");
    ScriptTimer *t = find("m");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(clk.window_timers.count(t->timer_id), 1u);
    EXPECT_EQ(clk.window_timers[t->timer_id], 250);
    int id = t->timer_id;
    EXPECT_EQ(tick(5000), "");  // the one-second tick leaves it alone
    clk.now += 0;
    echoed().clear();
    timer_on_wm_timer(id);
    EXPECT_EQ(echoed(), std::vector<std::string>{"m"});
    echoed().clear();
    clk.now += 250;
    timer_on_wm_timer(id);
    EXPECT_EQ(echoed(), std::vector<std::string>{"m"});
    EXPECT_EQ(script_timers, nullptr);
    EXPECT_TRUE(clk.window_timers.empty());
}

// Stopping itself from inside its own command marks it finished; it goes after the run.
TEST_F(Timers, ATimerThatStopsItself)
{
    run(".timerz 0 1 echo");
    ScriptTimer *t = find("z");
    ASSERT_NE(t, nullptr);
    free(t->command);
    t->command = strdup("timerz off | echo -s ran $ctimer");
    EXPECT_EQ(tick(1000), "ran z");
    EXPECT_EQ(script_timers, nullptr);
    // A timer's command frees the timer after it and itself.
    run(".timerf 0 1 echo");
    free(find("f")->command);
    find("f")->command = strdup("echo -s f | timers off");
    run(".timerg 0 1 echo -s g");
    EXPECT_EQ(tick(1000), "f");
    EXPECT_EQ(script_timers, nullptr);
}

TEST_F(Timers, HighResolutionTimersShareOnePeriod)
{
    run(".timerh20 -h 0 20 echo");
    run(".timerh30 -h 0 30 echo");
    run(".timerh50 -h 0 50 echo");
    EXPECT_EQ(timer_mm_period(), 10);
    EXPECT_EQ(clk.mm_begun, 1);
    EXPECT_EQ(clk.mm_periods, (std::vector<int>{20, 10, 10}));
    EXPECT_TRUE(clk.window_timers.empty());
    run("timerh20 off");
    run("timerh30 off");
    EXPECT_EQ(timer_mm_period(), 50);
    EXPECT_EQ(clk.mm_periods.back(), 50);
    run(".timerh25 -h 0 25 echo -s h");
    EXPECT_EQ(timer_mm_period(), 25);
    run("timerh50 off");
    EXPECT_EQ(timer_mm_period(), 25);
    // The shared tick runs every due high-resolution timer once and allows the next post.
    EXPECT_EQ(timer_mm_take_post(), 1);
    EXPECT_EQ(timer_mm_take_post(), 0);
    clk.now += 25;
    echoed().clear();
    timer_on_mm_tick();
    EXPECT_EQ(echoed(), std::vector<std::string>{"h"});
    EXPECT_EQ(timer_mm_take_post(), 1);
    run("timerh25 off");
    EXPECT_EQ(timer_mm_period(), 0);
    EXPECT_EQ(clk.mm_live, 0u);
    EXPECT_EQ(clk.mm_ended, 1);
}

TEST_F(Timers, ConnectionModes)
{
    ServerConnection other{};
    other.next = conn_list;
    conn_list = &other;
    run(".timeron 0 60 echo");
    run(".timeroff -o 0 60 echo");
    run(".timerfollow -i 0 60 echo");
    // Made while not connected, every timer runs offline; one of them is made online.
    find("on")->offline = 0;
    find("follow")->offline = 0;
    timer_free_by_mode(3, &conn, nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{"off"}));
    run(".timerfollow -i 0 60 echo");
    timer_free_by_mode(4, &conn, &other);
    EXPECT_EQ(names(), (std::vector<std::string>{"follow"}));
    EXPECT_EQ(find("follow")->connection, &other);
    timer_free_by_mode(1, &other, nullptr);
    EXPECT_EQ(script_timers, nullptr);
    conn_list = other.next;
}

TEST_F(Timers, TimerIdentifier)
{
    run(".timermine -o 3 10 echo x");
    run(".timerat 10:30 0 5 echo y");
    run(".timerms -mp 0 1500 echo z");
    clk.now += 4200;
    clk.hour = 10;
    clk.minute = 29;
    clk.second = 15;
    const LineCase cases[] = {
        {"echo -s $timer(0) $timer(1) $timer(mine) $timer(-2) x $+ $timer(4) $+ $timer(nosuch) $+ x", "3 mine 1 3 xx"},
        {"echo -s $timer(mine).com / $timer(mine).reps $timer(at).reps $timer(mine).delay $timer(ms).delay", "echo x / 3 0 10 1500"},
        {"echo -s $timer(at).time x $+ $timer(mine).time $+ x $timer(mine).type $timer(ms).pause $timer(ms).mmt", "10:30 xx offline $true $false"},
        {"echo -s $timer(at).secs $timer(mine).secs $timer(ms).secs $timer(mine).cid", "45 6 0 0"},
        {"echo -s $timer(a,b)", "<failed>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(echo(c.line), c.want) << c.line << "  error: " << last_error();
    clk.minute = 31;
    clk.second = 0;
    EXPECT_EQ(echo("echo -s $timer(at).secs"), "86340");
}

// Every timer that ends in a tick says so in the order they ran, a quiet one does not, and a
// name freed by one timer's command and taken again is a new timer that the same tick leaves
// alone.
TEST_F(Timers, ManyEndInOneTick)
{
    run(".timerb 1 1 echo -s b");
    run("timerx 1 1 echo -s x");
    run(".timerd 1 1 echo -s old d");
    run(".timerc 1 1 echo");
    free(find("c")->command);
    find("c")->command = strdup("echo -s c | .timerd off | .timerd 1 1 echo -s new d");
    run("timer 1 1 echo -s bare");
    errors().clear();
    EXPECT_EQ(tick(1000), "b,x,old d,c,bare");
    EXPECT_EQ(errors(), (std::vector<std::string>{"* Timer x halted", "* Timer 1 halted"}));
    EXPECT_EQ(names(), std::vector<std::string>{"d"});
    EXPECT_EQ(echo("echo -s $timer(D).com $timer(1) $timer(0)"), "echo -s new d d 1");
    EXPECT_EQ(tick(1000), "new d");
    EXPECT_EQ(script_timers, nullptr);
}

// Names differing only in case are one timer; numbers freed by their timers are taken again,
// lowest first, by bare /timer.
TEST_F(Timers, NamesAndNumbersAfterManyComeAndGo)
{
    for (int i = 0; i < 300; i++)
        ASSERT_EQ(run(".timer 0 60 echo"), 1);
    run(".timerName 0 60 echo one");
    run(".timerNAME 0 60 echo two");
    EXPECT_EQ(echo("echo -s $timer(name).com $timer(0)"), "echo two 301");
    for (const char *n : {"7", "200", "64", "65"})
        run(std::string(".timer") + n + " off");
    std::vector<std::string> made;
    for (int i = 0; i < 5; i++) {
        run(".timer 0 60 echo");
        made.push_back(timer_last_name);
    }
    EXPECT_EQ(made, (std::vector<std::string>{"7", "64", "65", "200", "301"}));
    run("timer* off");
    EXPECT_EQ(script_timers, nullptr);
    run(".timer 0 60 echo");
    EXPECT_STREQ(timer_last_name, "1");
}

// A record is told live from its address: not a stack record, a pointer inside a record or a
// freed one. A record made again at the same address is live under a new serial, which is
// what a run holds.
TEST_F(Timers, LiveRecordsAndSerials)
{
    run(".timerkeep 0 60 echo");
    run(".timergone 0 60 echo");
    ScriptTimer *gone = find("gone");
    ASSERT_NE(gone, nullptr);
    uint64_t gone_serial = gone->serial;
    ScriptTimer *keep = find("keep");
    ScriptTimer on_stack{};
    EXPECT_EQ(timer_is_valid(keep), 1);
    EXPECT_EQ(timer_is_valid(gone), 1);
    EXPECT_EQ(timer_is_valid(nullptr), 0);
    EXPECT_EQ(timer_is_valid(&on_stack), 0);
    EXPECT_EQ(timer_is_valid((const ScriptTimer *)((const char *)keep + 8)), 0);
    run(".timergone off");
    EXPECT_EQ(timer_is_valid(gone), 0);
    run(".timeranew 0 60 echo");
    ScriptTimer *anew = find("anew");
    ASSERT_NE(anew, nullptr);
    EXPECT_NE(anew->serial, gone_serial);
    EXPECT_EQ(anew, gone);  // the spare record is taken again
    run("timers off");
    EXPECT_EQ(timer_is_valid(keep), 0);
    EXPECT_EQ(timer_is_valid(anew), 0);
}

// The halted and activated messages are filled in without the C library's formatter where
// the format allows: the text is the same, to the byte, at every buffer size.
TEST(TimerFormatName, WritesWhatSnprintfWrites)
{
    const std::string long_name(300, 'n');
    const char *formats[] = {"* Timer %s halted", "%s", "%s end", "start %s", "", "no name here",
                             "100%% of %s", "%%s", "%5s|", "%s%%"};
    const char *names[] = {"", "7", "name", long_name.c_str()};
    const size_t sizes[] = {BUF_LINE, 1, 2, 8, 12, 0};
    for (const char *format : formats)
        for (const char *name : names)
            for (size_t size : sizes) {
                char want[BUF_LINE + 8], got[BUF_LINE + 8];
                memset(want, '#', sizeof want);
                memset(got, '#', sizeof got);
                snprintf(want, size, format, name);
                timer_format_name(got, size, format, name);
                EXPECT_EQ(0, memcmp(want, got, sizeof want))
                    << "format \"" << format << "\" name of " << strlen(name) << " size " << size << ": \""
                    << std::string(got, strnlen(got, size)) << "\"";
            }
}

// Each tick puts the list in order of last run, then name: a list already in order is left
// as it is, and the order is the same as a full stable sort's.
TEST(TimerListSort, InOrderListsComeBackAsTheSortWouldGiveThem)
{
    struct Case {
        std::vector<std::pair<int64_t, const char *>> timers;
    };
    const Case cases[] = {
        {{}},
        {{{5, "a"}}},
        {{{1, "a"}, {1, "B"}, {1, "c"}, {2, "a"}}},
        {{{2, "a"}, {1, "b"}}},
        {{{1, "b"}, {1, "A"}}},
        {{{1, "a"}, {1, "b"}, {1, "c"}, {0, "z"}}},
        {{{3, "x"}, {2, "x"}, {1, "x"}, {1, "w"}}},
        {{{1, "same"}, {1, "SAME"}, {1, "Same"}}},
    };
    for (const Case &c : cases) {
        std::vector<ScriptTimer> records(c.timers.size());
        for (size_t i = 0; i < records.size(); i++) {
            records[i].time = c.timers[i].first;
            snprintf(records[i].name, sizeof records[i].name, "%s", c.timers[i].second);
            records[i].next = i + 1 < records.size() ? &records[i + 1] : nullptr;
        }
        std::vector<const ScriptTimer *> want;
        for (const ScriptTimer &r : records)
            want.push_back(&r);
        std::stable_sort(want.begin(), want.end(), [](const ScriptTimer *a, const ScriptTimer *b) {
            return a->time != b->time ? a->time < b->time : sort_nocase(a->name, b->name) < 0;
        });
        std::vector<const ScriptTimer *> got;
        for (const ScriptTimer *t = timer_list_sort(records.empty() ? nullptr : &records[0]); t; t = t->next)
            got.push_back(t);
        EXPECT_EQ(got, want) << "case of " << c.timers.size();
    }
}

}  // namespace
