#include "core/timefmt.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/settings.h"
#include "core/text.h"

namespace {

// Both the host C library and the Windows C run time read these TZ forms.
void set_zone(const char *tz)
{
#ifdef _WIN32
    std::string assignment = std::string("TZ=") + tz;
    _putenv(assignment.c_str());
    // Some Windows run times read the daylight bias only from the system's zone and keep it
    // when TZ is read later: after a local time taken under a zone without daylight saving
    // (any earlier test in this program), "CET-1CEST" would show summer time with no shift.
    // A daylight name after the offset means one hour ahead.
    const char *p = tz;
    while (*p && !isdigit((unsigned char)*p))
        p++;
    while (*p && (isdigit((unsigned char)*p) || *p == ':'))
        p++;
    _dstbias = *p ? -3600 : 0;
#else
    setenv("TZ", tz, 1);
#endif
    time_zone_init();
}

struct TimeTest : ::testing::Test {
    void SetUp() override { set_zone("UTC0"); }
    void TearDown() override { set_zone("UTC0"); }
};

std::string fmt(int64_t t, const char *format, int gmt = 0)
{
    char buf[BUF_PATH];
    buf_copy(buf, format);
    time_format(t, buf, gmt);
    return buf;
}

constexpr int64_t kSunDec13Noon = 1797163200;  // 2026-12-13 12:00:00 UTC, a Sunday
constexpr int64_t kThuMar5 = 1772694489;       // 2026-03-05 07:08:09 UTC, a Thursday

TEST_F(TimeTest, DefaultFormatUsesEnglishNames)
{
    EXPECT_STREQ(time_format_default(kSunDec13Noon), "Sun Dec 13 12:00:00 2026");
    EXPECT_STREQ(time_format_default(kThuMar5), "Thu Mar 05 07:08:09 2026");
    EXPECT_STREQ(time_format_default(0), "Thu Jan 01 00:00:00 1970");
    EXPECT_STREQ(time_format_default(-1), "");
    EXPECT_STREQ(time_text("1797163200", 1), "Sun Dec 13 12:00:00 2026");
    EXPECT_STREQ(time_text("1797163200", 0), "Sun Dec 13 12:00:00");
}

TEST_F(TimeTest, FormatTokens)
{
    const struct { int64_t t; const char *format, *expected; } cases[] = {
        {kSunDec13Noon, "dddd doo mmmm yyyy", "Sunday 13th December 2026"},
        {kThuMar5, "yyyy yy yyy y", "2026 26 26y y"},
        {kThuMar5, "m mm mmm mmmm", "3 03 Mar March"},
        {kThuMar5, "d dd ddd dddd", "5 05 Thu Thursday"},
        {kThuMar5, "H HH h hh n nn s ss", "7 07 7 07 8 08 9 09"},
        {kThuMar5, "T TT t tt", "A AM a am"},
        {kSunDec13Noon, "TT tt hh", "PM pm 12"},
        {kSunDec13Noon - 11 * 3600 - 30 * 60, "hh:nn TT", "12:30 AM"},
        {kSunDec13Noon + 11 * 3600, "h:nn t HH", "11:00 p 23"},
        // Other letters, including capitals of the tokens, pass through.
        {kThuMar5, "[HH:nn] MDY Xo", "[07:08] MDY Xo"},
        {kThuMar5, "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fmt(c.t, c.format), c.expected) << c.format;
}

TEST_F(TimeTest, OrdinalSuffixes)
{
    EXPECT_EQ(fmt(kThuMar5, "1oo 2oo 3oo 4oo 11oo 12oo 13oo 21oo 22oo 101oo 111oo"),
              "1st 2nd 3rd 4th 11th 12th 13th 21st 22nd 101st 111th");
    EXPECT_EQ(fmt(kThuMar5, "doo dd oo xoo 5ooo"), "5th 05 oo xoo 5tho");
    const struct { int64_t t; const char *expected; } days[] = {
        {1767225600, "1st"},   // 2026-01-01
        {1767312000, "2nd"},   // 2026-01-02
        {1767398400, "3rd"},   // 2026-01-03
        {1768089600, "11th"},  // 2026-01-11
        {1769040000, "22nd"},  // 2026-01-22
    };
    for (const auto &d : days)
        EXPECT_EQ(fmt(d.t, "doo"), d.expected);
}

TEST_F(TimeTest, ZoneTokensShowTheStandardOffset)
{
    set_zone("CET-1CEST");
    EXPECT_EQ(time_zone_offset, -3600);
    const int64_t july = 1783944000;  // 2026-07-13 12:00 UTC, daylight-saving time
    EXPECT_EQ(fmt(kSunDec13Noon, "ddd, dd mmm yyyy HH:nn:ss zz"), "Sun, 13 Dec 2026 13:00:00 +0100");
    EXPECT_EQ(fmt(july, "ddd, dd mmm yyyy HH:nn:ss zz"), "Mon, 13 Jul 2026 14:00:00 +0100");
    EXPECT_EQ(fmt(july, "z Z zzz ZzZ zzzz"), "+1 +1 +0100 GMT +0100 GMT +0100 GMT+1");
    EXPECT_EQ(fmt(july, "HH", 1), "12");  // GMT flag

    const struct { long offset; const char *expected; } offsets[] = {
        {0, "+0 +0000 +0000 GMT"},
        {-19800, "+5 +0530 +0530 GMT"},
        {18000, "-5 -0500 -0500 GMT"},
        {12600, "-3 -0330 -0330 GMT"},
    };
    for (const auto &o : offsets) {
        time_zone_offset = o.offset;
        EXPECT_EQ(fmt(kThuMar5, "z zz zzz"), o.expected) << o.offset;
    }
}

TEST_F(TimeTest, PercentConversionsKeepTheirMeaningUnlessTheLetterIsAToken)
{
    EXPECT_EQ(fmt(kThuMar5, "%a %A %b %B %d %e %j %m %p %y %Y %H %I %M %S %U %w %x %X"),
              "Thu Thursday Mar March 05  5 064 03 AM 26 2026 07 07 08 09 09 4 03/05/26 07:08:09");
    EXPECT_EQ(fmt(kThuMar5, "100%% %Q %"), "100% %Q %");
    // A letter that is a token of the language is read as one: the '%' stays.
    EXPECT_EQ(fmt(kThuMar5, "%n %s %Z %#d"), "%8 %9 %+0 %#5");
    // The week from Monday, the locale's date and time, and the '#' forms are the C
    // library's.
    EXPECT_EQ(fmt(kSunDec13Noon, "%U %W"), "50 49");
    struct tm tm;
    ASSERT_TRUE(time_to_tm(kSunDec13Noon, &tm, 0));
    for (const char *spec : {"%c", "%#c", "%#x", "%#I"}) {
        char want[128];
        want[strftime(want, sizeof want, spec, &tm)] = 0;
        ASSERT_NE(want[0], 0) << spec;
        EXPECT_EQ(fmt(kSunDec13Noon, spec), want) << spec;
    }
}

TEST_F(TimeTest, UnconvertibleTimesGiveEmptyText)
{
    char buf[BUF_PATH];
    const int64_t bad[] = {-1, -86400, 32535216000LL, INT64_MAX};
    for (int64_t t : bad) {
        buf_copy(buf, "yyyy");
        EXPECT_EQ(time_format(t, buf, 0), 0) << t;
        EXPECT_STREQ(buf, "") << t;
        buf_copy(buf, "yyyy");
        EXPECT_EQ(time_format(t, buf, 1), 0) << t;
    }
    buf_copy(buf, "yyyy");
    EXPECT_EQ(time_format(32535215999LL, buf, 1), 1);
    EXPECT_STREQ(buf, "3000");
}

TEST_F(TimeTest, LongResultsAreCutAt1023Characters)
{
    char buf[BUF_PATH];
    std::string format;
    for (int i = 0; i < 250; i++)
        format += "mmmm";  // 250 x "December"
    buf_copy(buf, format.c_str());
    EXPECT_EQ(time_format(kSunDec13Noon, buf, 0), 1);
    EXPECT_EQ(strlen(buf), 1023u);
    EXPECT_EQ(std::string(buf, 16), "DecemberDecember");
}

TEST_F(TimeTest, SecondsSince)
{
    EXPECT_EQ(time_seconds_since(nullptr, 0), 0);
    EXPECT_EQ(time_seconds_since("", 1), 0);
    EXPECT_EQ(time_seconds_since("1797163200", 1), kSunDec13Noon);
    int64_t now = (int64_t)time(nullptr);
    int64_t ago = time_seconds_since("1000000000", 0);
    EXPECT_GE(ago, now - 1000000000);
    EXPECT_LE(ago, now - 1000000000 + 5);
    EXPECT_EQ(time_seconds_since(std::to_string(now + 10000).c_str(), 0), 0);  // ahead: 0
    EXPECT_LE(time_seconds_since("0", 0), 1);                                   // 0 is now
    EXPECT_EQ(time_seconds_since("-5", 1), 0);                                  // unconvertible
}

TEST(Duration, ShortForms)
{
    const struct { const char *number; double seconds; int type; const char *expected; } cases[] = {
        {nullptr, 0, 0, "0secs"},
        {nullptr, 3661, 0, "1hr 1min 1sec"},
        {nullptr, 59.2, 0, "1min"},
        {nullptr, 7322, 0, "2hrs 2mins 2secs"},
        {nullptr, 18060, 3, "5 hrs 1 min"},
        {nullptr, 1, 3, "1 sec"},
        {nullptr, 0, 3, "0 secs"},
        {nullptr, 3661, 2, "01:01"},
        {nullptr, 3661, 1, "01:01:01"},
        {nullptr, 360000, 7, "100:00:00"},
        {"7200", 0, 0, "2hrs"},
        {"7200", 60, 0, "1min"},  // the number of seconds wins when above 0
        {"", 0, 0, "0secs"},
        {"-5", 0, 0, "-5secs"},
        {"abc", 0, 0, "0secs"},
        {"1e999", 0, 0, "0secs"},  // not finite: counts 0
    };
    for (const auto &c : cases)
        EXPECT_STREQ(duration_format_short(c.number, c.seconds, c.type), c.expected)
            << (c.number ? c.number : "(null)") << " " << c.seconds << " type " << c.type;
}

TEST(Duration, LongSecondsToText)
{
    const struct { const char *input; int type; const char *expected; } cases[] = {
        {"3600", 0, "1hr"},
        {"0", 0, "0secs"},
        {"90", 0, "1min 30secs"},
        {"3.5", 0, "4secs"},
        {"694861", 0, "1wk 1day 1hr 1min 1sec"},
        {"1389722", 0, "2wks 2days 2hrs 2mins 2secs"},
        {"604800", 0, "1wk"},
        {"-5", 0, "-5secs"},
        {"90061", 3, "25:01:01"},
        {"694861", 3, "193:01:01"},
        {"+60", 0, "1min"},
    };
    for (const auto &c : cases) {
        char out[BUF_NAME];
        duration_format_long(c.input, out, c.type);
        EXPECT_STREQ(out, c.expected) << c.input << " type " << c.type;
    }
}

TEST(Duration, LongTextToSeconds)
{
    const struct { const char *input; const char *expected; } cases[] = {
        {"1:2:3:4", "93784"},
        {"1:30", "90"},
        {"1:00:00", "3600"},
        {"1:2:3:4:5:6", "1483506"},  // a sixth field counts nothing
        {"::", "0"},
        {"1wk 2days 3hrs", "788400"},
        {"5 m", "300"},
        {"1h30m", "3600"},  // the rest of a term after its unit is ignored
        {"2h 5", "7200"},   // a number without a unit at the end is ignored
        {"x 3s", "3"},      // a term that does not start with a digit is skipped
        {"4q", "0"},        // an unknown unit counts nothing
        {"1W 1D", "691200"},
        {"abc", "0"},
        {"", "0"},
    };
    for (const auto &c : cases) {
        char out[BUF_NAME];
        duration_format_long(c.input, out, 0);
        EXPECT_STREQ(out, c.expected) << c.input;
    }
}

std::string parse(const char *text)
{
    char in[BUF_LINE], out[BUF_NAME];
    buf_copy(in, text);
    EXPECT_EQ(time_parse_date_text(in, out), 1);
    return out;
}

TEST_F(TimeTest, DateParser)
{
    const struct { const char *text, *expected; } cases[] = {
        {"Sun Dec 13 12:00:00 2026", "1797163200"},
        {"2nd December 2008 10:00", "1228212000"},
        {"29.2.2000 00:00:00", "951782400"},
        {"2008-01-02 03:04:05", "1199243045"},  // year first
        {"1 jan 2010 12:30pm", "1262349000"},
        {"1 jan 2010 12:30am", "1262305800"},
        {"1 jan 2010 3:00 pm", "1262358000"},
        {"1 jan 70 00:00:00", "0"},
        {"1/1/0 00:00:00", "946684800"},         // a year of 0 is 2000
        {"1/1/5 00:00:00", "1104537600"},        // 1-38 are 2001-2038
        {"1/1/99 00:00:00", "915148800"},        // other two-digit years are 19xx
        {"Monday 13 dec 2026 12:00:00 GMT", "1797163200"},  // weekday and zone ignored
        // Failures leave nothing.
        {"2/30/2008", ""},
        {"31/4/2008", ""},
        {"29.2.2001", ""},
        {"29.2.1900", ""},
        {"dec 13", ""},        // no year
        {"12/25", ""},
        {"1 jan 1950", ""},    // before 1970
        {"1 jan 1900", ""},    // 100-1969 are not years
        {"1 jan 3001", ""},
        {"0 jan 2010", ""},
        {"-3 jan 2010", ""},
        {"32nd jan 2010", ""},
        {"1 jan 2010 25:00", ""},
        {"1 jan 2010 10:60", ""},
        {"1 jan 2010 12:", ""},
        {"1 jan 2010 :30", ""},
        {"1..2010", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse(c.text), c.expected) << c.text;
}

TEST_F(TimeTest, DateParserLowersItsTextAndTakesTheTimeOfDayFromNow)
{
    char in[BUF_LINE], out[BUF_NAME];
    buf_copy(in, "29.2.2000");
    time_parse_date_text(in, out);
    EXPECT_STREQ(in, "29.2.2000");
    int64_t t = strtoll(out, nullptr, 10);
    EXPECT_GE(t, 951782400);
    EXPECT_LT(t, 951782400 + 86400);
    buf_copy(in, "DEC 13 2026 NOON");
    time_parse_date_text(in, out);
    EXPECT_STREQ(in, "dec 13 2026 noon");
}

TEST_F(TimeTest, DateParserUnderDaylightSavingTime)
{
    set_zone("CET-1CEST");
    // Whatever daylight-saving rule the library applies, formatting the parsed time as
    // local time gives back the same wall-clock time.
    std::string t = parse("13 jul 2026 14:00:00");
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(fmt(strtoll(t.c_str(), nullptr, 10), "dd mmm yyyy HH:nn:ss"), "13 Jul 2026 14:00:00");
    EXPECT_EQ(parse("13 dec 2026 13:00:00"), "1797163200");
}

TEST(TimeStamps, FormatsAndDefaults)
{
    char out[BUF_PATH];
    settings_timestamp_format[0] = 0;
    settings_logstamp_format[0] = 0;
    timestamp_format(out, 0);
    EXPECT_STREQ(out, "[HH:nn]");
    timestamp_format(out, 2);
    EXPECT_STREQ(out, "[HH:nn]");  // an empty log stamp takes the window stamp
    timestamp_format(out, 1);
    ASSERT_EQ(strlen(out), 7u);
    EXPECT_TRUE(out[0] == '[' && out[3] == ':' && out[6] == ']') << out;
    buf_copy(settings_logstamp_format, "<yyyy>");
    timestamp_format(out, 3);
    EXPECT_EQ(strlen(out), 6u);
    EXPECT_EQ(out[0], '<');
    timestamp_format(out, 5);
    EXPECT_STREQ(out, "");
    settings_timestamp_format[0] = 0;
    settings_logstamp_format[0] = 0;
}

TEST(TickCounter, StartsFromTheHighResolutionCountAndCarriesTheWrap)
{
    TickCounter c{};
    EXPECT_EQ(time_ticks_step(&c, 100, 123456789000ULL, 10000000), 12345678u);
    EXPECT_EQ(time_ticks_step(&c, 150, 0, 0), 12345728u);
    TickCounter low{};
    EXPECT_EQ(time_ticks_step(&low, 5000, 10, 1000), 5000u);  // never below the tick
    TickCounter none{};
    EXPECT_EQ(time_ticks_step(&none, 0xFFFFFFF0u, 0, 0), 0xFFFFFFF0u);
    EXPECT_EQ(time_ticks_step(&none, 0x10, 0, 0), 0x100000010ULL);  // the tick wrapped
    EXPECT_EQ(time_ticks_step(&none, 0x10, 0, 0), 0x100000010ULL);
    uint64_t a = time_ticks_ms(), b = time_ticks_ms();
    EXPECT_LE(a, b);
}

}  // namespace
