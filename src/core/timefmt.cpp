/*
 * Turns second counts since 1970 into text and back: formatted dates, durations, parsed date
 * words, window and log stamps, and a millisecond counter. Conversions to calendar fields pass
 * through time_to_tm, which bounds the range, so callers test its result before reading the
 * fields. Formatting collects its text in a bounded buffer and then copies it over the pattern.
 * The zone tokens read an offset that stays 0 until time_zone_init has run. Several functions
 * return static buffers, which their next call overwrites.
 */
#include "core/timefmt.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/settings.h"
#include "core/text.h"

// Seconds west of UTC, so zones east of Greenwich are negative: one hour east is -3600.
long time_zone_offset = 0;
// 1 when daylight saving was in force at the moment time_zone_init ran; nothing here refreshes it
// later.
int time_zone_daylight = 0;

namespace {

// Indexed by tm_mon, which counts from 0. Abbreviations are the first three letters, so no name
// may be shorter than that.
const char *const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char *const kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The last second the C run time of the target converts (3000-12-31 23:59:59 UTC); the
// same bound on every build keeps the results alike.
constexpr int64_t kTimeMax = 32535215999LL;

// Longest formatted time; the format buffer itself is a path buffer.
constexpr int kFormatOutMax = 1023;

}  // namespace

// ---- Millisecond counter -------------------------------------------------------------

uint64_t time_ticks_step(TickCounter *counter, uint32_t tick, uint64_t hr_count, uint64_t hr_frequency)
{
    // The first call sets the starting point. A frequency of 10000000 divides the count by 10000
    // to give milliseconds; one below 1000 would make the divisor zero, so the tick alone is used
    // then.
    if (!counter->started) {
        counter->started = 1;
        counter->total = 0;
        if (hr_frequency >= 1000)
            counter->total = hr_count / (hr_frequency / 1000);
        if (counter->total < tick)
            counter->total = tick;
    } else {
        // Unsigned 32-bit subtraction survives the tick's wrap: from 0xFFFFFFF0 to 0x10 it adds
        // 32. Calls must come less than 2^32 ms (about 49 days) apart, or a whole turn is lost.
        counter->total += (uint32_t)(tick - counter->last);
    }
    counter->last = tick;
    return counter->total;
}

#ifndef _WIN32
uint64_t time_ticks_ms()
{
    static TickCounter counter;
    uint64_t ms = (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    // Frequency 1000 makes the divisor 1, so the first total is the full 64-bit count; later calls
    // add differences of its low 32 bits.
    return time_ticks_step(&counter, (uint32_t)ms, ms, 1000);
}

void time_online_post_redraw(HWND dialog)
{
    (void)dialog;  // no windows on the host build
}
#endif

// ---- Time zone ---------------------------------------------------------------------

void time_zone_init()
{
    // The run time reads TZ when it is set, else the system's zone; reading the offset
    // back from it keeps the zone tokens in step with the local-time conversions.
#ifdef _WIN32
    _tzset();
    long west = _timezone;
#else
    tzset();
    long west = timezone;
#endif
    time_zone_offset = west;
    struct tm now;
    // The && keeps tm_isdst from being read when the conversion failed, and a negative flag (state
    // unknown) counts as no daylight saving.
    time_zone_daylight = time_to_tm((int64_t)time(nullptr), &now, 0) && now.tm_isdst > 0;
}

int time_to_tm(int64_t t, struct tm *out, int gmt)
{
    // Out-of-range times are refused before the library sees them, and out is then left unfilled.
    if (!out || t < 0 || t > kTimeMax)
        return 0;
#ifdef _WIN32
    __time64_t tt = t;
    return (gmt ? _gmtime64_s(out, &tt) : _localtime64_s(out, &tt)) == 0;
#else
    time_t tt = (time_t)t;
    return (gmt ? gmtime_r(&tt, out) : localtime_r(&tt, out)) != nullptr;
#endif
}

namespace {

// mktime over the same range as time_to_tm; -1 when outside it.
int64_t tm_to_time(struct tm *tm)
{
#ifdef _WIN32
    __time64_t t = _mktime64(tm);
#else
    time_t t = mktime(tm);
#endif
    // A failed mktime returns -1 and so takes this path too.
    if (t < 0 || (int64_t)t > kTimeMax)
        return -1;
    return (int64_t)t;
}

int64_t time_now() { return (int64_t)time(nullptr); }

// Appends to a bounded output; returns 0 once it is full.
struct Out {
    // buf needs max + 1 bytes: len may reach max, and the terminator goes at that index.
    char *buf;
    int len;
    int max;
    int put(const char *s)
    {
        while (*s) {
            // This return writes no terminator. The text still ends properly because time_format
            // starts with a zeroed buffer and no character is stored at index max.
            if (len >= max)
                return 0;
            buf[len++] = *s++;
        }
        buf[len] = 0;
        return 1;
    }
    int putf(const char *fmt, long v)
    {
        char tmp[32];
        snprintf(tmp, sizeof tmp, fmt, v);
        return put(tmp);
    }
    int put_abbrev(const char *name)
    {
        char tmp[4];
        memcpy(tmp, name, 3);
        tmp[3] = 0;
        return put(tmp);
    }
};

// Midnight and noon both show 12: 0 gives 12, 12 gives 12, 13 gives 1.
int hour12(int h) { return h % 12 == 0 ? 12 : h % 12; }

// The "%" conversions that pass: those whose "C" locale result is fixed. Returns 0 for
// any other letter (the '%' is then copied as it stands).
int expand_percent(char c, const struct tm &tm, Out &out)
{
    // The comma expressions drop put's result, so a known letter returns 1 even when the output is
    // full and is not copied a second time as plain text.
    switch (c) {
    case 'a': return out.put_abbrev(kDayNames[tm.tm_wday]), 1;
    case 'A': return out.put(kDayNames[tm.tm_wday]), 1;
    case 'b': return out.put_abbrev(kMonthNames[tm.tm_mon]), 1;
    case 'B': return out.put(kMonthNames[tm.tm_mon]), 1;
    case 'd': return out.putf("%02ld", tm.tm_mday), 1;
    case 'e': return out.putf("%2ld", tm.tm_mday), 1;
    case 'j': return out.putf("%03ld", tm.tm_yday + 1), 1;
    case 'm': return out.putf("%02ld", tm.tm_mon + 1), 1;
    case 'p': return out.put(tm.tm_hour < 12 ? "AM" : "PM"), 1;
    case 'y': return out.putf("%02ld", (tm.tm_year + 1900) % 100), 1;
    case 'Y': return out.putf("%ld", tm.tm_year + 1900), 1;
    case 'H': return out.putf("%02ld", tm.tm_hour), 1;
    case 'I': return out.putf("%02ld", hour12(tm.tm_hour)), 1;
    case 'M': return out.putf("%02ld", tm.tm_min), 1;
    case 'S': return out.putf("%02ld", tm.tm_sec), 1;
    // Week of the year counted from Sunday; days before the first Sunday are week 0. If January 1
    // is a Wednesday, (0 + 7 - 3) / 7 is 0, and Sunday the 5th gives (4 + 7 - 0) / 7 = 1.
    case 'U': return out.putf("%02ld", (tm.tm_yday + 7 - tm.tm_wday) / 7), 1;
    case 'w': return out.putf("%ld", tm.tm_wday), 1;
    case 'x':
        out.putf("%02ld/", tm.tm_mon + 1);
        out.putf("%02ld/", tm.tm_mday);
        return out.putf("%02ld", (tm.tm_year + 1900) % 100), 1;
    case 'X':
        out.putf("%02ld:", tm.tm_hour);
        out.putf("%02ld:", tm.tm_min);
        return out.putf("%02ld", tm.tm_sec), 1;
    case '%': return out.put("%"), 1;
    default: return 0;
    }
}

// The other conversions that are no token of the language (the locale's date and time,
// the week of the year from Monday, the '#' forms) go to the C library, which knows every
// one of them: written as "%c", "%W" or "%#x". Returns the characters taken after the '%',
// 0 for a conversion it does not know (the '%' is then copied as it stands).
int expand_library(const char *p, const struct tm &tm, Out &out)
{
    int flag = p[0] == '#';
    char c = p[flag];
    // The test for the end of the text must come first, since strchr also finds the terminator and
    // would accept a '%' that ends the pattern.
    if (!c || !strchr(flag ? "aAbBcIjMpSUwWxXY" : "cW", c))
        return 0;
    char spec[4] = {'%', flag ? '#' : c, flag ? c : '\0', 0};
    char text[128];
    size_t n = strftime(text, sizeof text, spec, &tm);
    // strftime returns 0 and leaves the buffer unspecified when the text does not fit; cutting at
    // n makes that an empty string.
    text[n] = 0;
    out.put(text);
    return 1 + flag;
}

// Zone tokens always show the standard offset.
void put_zone(Out &out, int letters)
{
    long off = time_zone_offset;
    // One letter gives whole hours with any minutes dropped: -19800 shows "+5". The sign is turned
    // round because the offset counts westward.
    if (letters == 1) {
        if (off <= 0)
            out.putf("+%ld", off / -3600);
        else
            out.putf("-%ld", off / 3600);
        return;
    }
    // Hours and minutes are packed into one decimal number: -19800 gives 5 * 100 + 30, shown as
    // "+0530".
    long a = off <= 0 ? -off : off;
    out.putf(off <= 0 ? "+%04ld" : "-%04ld", (a / 3600) * 100 + (a % 3600) / 60);
    if (letters == 3)
        out.put(" GMT");
}

// Length of the run of c at p, at most max.
int run_of(const char *p, char c, int max)
{
    // The limit splits longer runs: five letters with a limit of 4 are read as a token of 4 and
    // then one of 1.
    int n = 0;
    while (n < max && p[n] == c)
        n++;
    return n;
}

void ordinal_suffixes(char *s)
{
    for (char *p = s; *p; p++) {
        // Only an "oo" straight after a digit is a suffix mark; p == s is tested before p[-1] so
        // that nothing ahead of the text is read.
        if (p[0] != 'o' || p[1] != 'o' || p == s || !isdigit((unsigned char)p[-1]))
            continue;
        char d = p[-1];
        // 11, 12 and 13 take "th": "11oo" becomes "11th", while "21oo" becomes "21st".
        int teen = p - s >= 2 && p[-2] == '1';
        const char *suffix = "th";
        if (!teen && d == '1')
            suffix = "st";
        else if (!teen && d == '2')
            suffix = "nd";
        else if (!teen && d == '3')
            suffix = "rd";
        // The suffix is as long as the mark, so the text can be changed in place.
        p[0] = suffix[0];
        p[1] = suffix[1];
        p++;
    }
}

}  // namespace

const char *time_format_default(int64_t t)
{
    // Shared by every call, time_text's included: a caller that needs two results at once must
    // copy the first. It is empty for a time out of range.
    static char result[BUF_NAME];
    buf_clear(result);
    struct tm tm;
    if (!time_to_tm(t, &tm, 0))
        return result;
    // Names come from the tables here, not the locale. With local time at UTC, 0 gives "Thu Jan 01
    // 00:00:00 1970".
    snprintf(result, sizeof result, "%.3s %.3s %02d %02d:%02d:%02d %d", kDayNames[tm.tm_wday],
             kMonthNames[tm.tm_mon], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
    return result;
}

const char *time_text(const char *number, int full)
{
    int64_t t = number ? strtoll(number, nullptr, 10) : 0;
    const char *text = time_format_default(t);
    if (full)
        return text;
    // The default text lives in a static buffer of ours: cutting it there is safe.
    char *writable = const_cast<char *>(text);
    // The last blank stands before the year, so this drops the year alone; an empty text has no
    // blank and stays empty.
    if (char *blank = strrchr(writable, ' '))
        *blank = 0;
    return text;
}

int64_t time_seconds_since(const char *number, int mode)
{
    if (!number || !number[0])
        return 0;
    int64_t now = time_now();
    int64_t t = strtoll(number, nullptr, 10);
    // Zero, or text without a leading number, stands for the present moment.
    if (t == 0)
        t = now;
    struct tm tm;
    if (!time_to_tm(t, &tm, 0))
        return 0;
    // -1 makes the run time work out daylight saving for this local time itself instead of relying
    // on the flag just filled in.
    tm.tm_isdst = -1;
    t = tm_to_time(&tm);
    if (t < 0)
        return 0;
    if (mode == 1)
        return t;
    // A time still to come gives 0, not a negative count.
    return now - t > 0 ? now - t : 0;
}

int time_format(int64_t t, char *format, int gmt)
{
    // format is both pattern and result. The result can be longer than the pattern, so the buffer
    // must hold kFormatOutMax + 1 bytes.
    if (!format)
        return 0;
    struct tm tm;
    if (!time_to_tm(t, &tm, gmt)) {
        format[0] = 0;
        return 0;
    }
    // A separate buffer, because the pattern is still being read while output is made.
    char result[kFormatOutMax + 1] = "";
    Out out{result, 0, kFormatOutMax};
    const char *p = format;
    while (*p && out.len < kFormatOutMax) {
        char c = *p;
        int n;
        switch (c) {
        case 'y':
            // A single 'y' is plain text. Three are taken as two and one: in 2024, "yyy" gives
            // "24y".
            n = run_of(p, 'y', 4);
            if (n == 4)
                out.putf("%04ld", tm.tm_year + 1900);
            else if (n >= 2)
                out.putf("%02ld", (tm.tm_year + 1900) % 100), n = 2;
            else
                out.put("y");
            p += n;
            continue;
        case 'm':
            // One or two letters give the number, three the short name, four the full name.
            n = run_of(p, 'm', 4);
            if (n == 4)
                out.put(kMonthNames[tm.tm_mon]);
            else if (n == 3)
                out.put_abbrev(kMonthNames[tm.tm_mon]);
            else
                out.putf(n == 2 ? "%02ld" : "%ld", tm.tm_mon + 1);
            p += n;
            continue;
        case 'd':
            n = run_of(p, 'd', 4);
            if (n == 4)
                out.put(kDayNames[tm.tm_wday]);
            else if (n == 3)
                out.put_abbrev(kDayNames[tm.tm_wday]);
            else
                out.putf(n == 2 ? "%02ld" : "%ld", tm.tm_mday);
            p += n;
            continue;
        case 'H':
        case 'h':
        case 'n':
        case 's': {
            // Minutes use 'n' because 'm' is the month. 'H' is the 24-hour clock, 'h' the 12-hour
            // one.
            n = run_of(p, c, 2);
            long v = c == 'H' ? tm.tm_hour : c == 'h' ? hour12(tm.tm_hour) : c == 'n' ? tm.tm_min : tm.tm_sec;
            out.putf(n == 2 ? "%02ld" : "%ld", v);
            p += n;
            continue;
        }
        case 'T':
        case 't': {
            n = run_of(p, c, 2);
            int am = tm.tm_hour < 12;
            const char *word = c == 'T' ? (am ? "AM" : "PM") : (am ? "am" : "pm");
            char first[2] = {word[0], 0};
            out.put(n == 2 ? word : first);
            p += n;
            continue;
        }
        case 'z':
        case 'Z':
            n = 0;
            while (n < 3 && (p[n] == 'z' || p[n] == 'Z'))
                n++;
            put_zone(out, n);
            p += n;
            continue;
        case '%':
            // expand_percent writes nothing when it returns 0, so expand_library can try the same
            // letters; if both refuse, the '%' is copied and the letter after it is read as an
            // ordinary token.
            if (p[1] && expand_percent(p[1], tm, out)) {
                p += 2;
                continue;
            }
            if (int taken = expand_library(p + 1, tm, out)) {
                p += 1 + taken;
                continue;
            }
            out.put("%");
            p++;
            continue;
        default: {
            char one[2] = {c, 0};
            out.put(one);
            p++;
        }
        }
    }
    // Works on the finished text, where the digits are known: on the 1st, "doo" has become "1oo"
    // and now turns into "1st".
    ordinal_suffixes(result);
    strcpy(format, result);
    return result[0] != 0;
}

// ---- Durations -------------------------------------------------------------------------

namespace {

// An optional sign, digits and at most one point, with at least one digit.
int text_is_number(const char *s)
{
    if (!s)
        return 0;
    if (*s == '+' || *s == '-')
        s++;
    int digits = 0, points = 0;
    for (; *s; s++) {
        if (isdigit((unsigned char)*s))
            digits++;
        else if (*s == '.' && !points)
            points++;
        else
            return 0;
    }
    return digits > 0;
}

// Floating-point faults are not trapped on every target: anything not finite counts 0.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

// The parts are whole numbers when the input is whole, which is why the callers round up first.
struct Split {
    double weeks, days, hours, minutes, seconds;
};

// The 0.01 absorbs floating-point error in the divisions.
Split split_seconds(double seconds, int with_days)
{
    // A value below 60, negative ones included, passes no test below and stays in seconds.
    Split s{0, 0, 0, 0, seconds};
    if (s.seconds >= 60) {
        // For whole input the largest fraction is 59/60, about 0.983, so the added 0.01 cannot
        // push it to the next minute. 3661 gives 61 minutes and 1 second, then 1 hour and 1
        // minute.
        s.minutes = std::floor(s.seconds / 60 + 0.01);
        s.seconds -= s.minutes * 60;
    }
    if (s.minutes >= 60) {
        s.hours = std::floor(s.minutes / 60 + 0.01);
        s.minutes -= s.hours * 60;
    }
    // Without days the hours run on: 90000 seconds stay 25 hours.
    if (with_days && s.hours >= 24) {
        s.days = std::floor(s.hours / 24 + 0.01);
        s.hours -= s.days * 24;
    }
    if (with_days && s.days >= 7) {
        s.weeks = std::floor(s.days / 7 + 0.01);
        s.days -= s.weeks * 7;
    }
    return s;
}

void append_part(char *out, int size, double value, const char *one, const char *many, const char *gap)
{
    char part[BUF_NAME];
    if (value == 1)
        snprintf(part, sizeof part, "1%s%s", gap, one);
    else
        snprintf(part, sizeof part, "%0.0f%s%s", value, gap, many);
    // The blank goes between parts only, so out must already be a terminated string, empty before
    // the first part.
    if (out[0])
        buf_append(out, size, " ");
    buf_append(out, size, part);
}

}  // namespace

const char *duration_format_short(const char *number, double seconds, int type)
{
    static char result[BUF_NAME];
    buf_clear(result);
    double v = finite_or_zero(seconds);
    // A positive seconds value wins; otherwise the text is read. Written as a negated comparison,
    // it takes the text for zero and negative values alike.
    if (!(v > 0))
        v = (number && number[0]) ? finite_or_zero(strtod(number, nullptr)) : 0;
    // Fractions round up before splitting, so 59.2 becomes 60 and shows as "1min", not "60secs".
    Split s = split_seconds(std::ceil(v), 0);
    if (type == 2) {
        snprintf(result, sizeof result, "%02.0f:%02.0f", s.hours, s.minutes);
    } else if (type == 0 || type == 3) {
        const char *gap = type == 3 ? " " : "";
        if (s.hours > 0)
            append_part(result, sizeof result, s.hours, "hr", "hrs", gap);
        if (s.minutes > 0)
            append_part(result, sizeof result, s.minutes, "min", "mins", gap);
        // Zero seconds are left out unless nothing else was written, so a zero duration reads
        // "0secs".
        if (s.seconds > 0 || !result[0])
            append_part(result, sizeof result, s.seconds, "sec", "secs", gap);
    } else {
        snprintf(result, sizeof result, "%02.0f:%02.0f:%02.0f", s.hours, s.minutes, s.seconds);
    }
    return result;
}

void duration_format_long(const char *input, char *out, int type)
{
    if (!out)
        return;
    // Cleared before input is read, so the two must not be the same buffer. out must hold BUF_NAME
    // bytes.
    out[0] = 0;
    if (!input)
        return;
    const int size = BUF_NAME;
    // The direction depends on the input: a plain number becomes words, while words or colon
    // fields become a count of seconds.
    if (text_is_number(input)) {
        Split s = split_seconds(std::ceil(finite_or_zero(strtod(input, nullptr))), 1);
        if (type == 3) {
            // Days and weeks are folded back into hours: 1 week, 1 day and 1 hour show as 193
            // hours.
            snprintf(out, size, "%02.0f:%02.0f:%02.0f", s.hours + 24 * s.days + 168 * s.weeks, s.minutes, s.seconds);
            return;
        }
        if (s.weeks != 0)
            append_part(out, size, s.weeks, "wk", "wks", "");
        if (s.days != 0)
            append_part(out, size, s.days, "day", "days", "");
        if (s.hours != 0)
            append_part(out, size, s.hours, "hr", "hrs", "");
        if (s.minutes != 0)
            append_part(out, size, s.minutes, "min", "mins", "");
        if (s.seconds != 0 || !out[0])
            append_part(out, size, s.seconds, "sec", "secs", "");
        return;
    }

    double total = 0;
    if (strchr(input, ':')) {
        // Fields from the end: seconds, minutes, hours, days, weeks; further ones count 0.
        static const double unit[5] = {1, 60, 3600, 86400, 604800};
        const char *end = input + strlen(input);
        int field = 0;
        while (end >= input) {
            const char *start = end;
            while (start > input && start[-1] != ':')
                start--;
            // strtod stops at the next colon, so the fields need no cutting. "1:02:03" adds 3,
            // then 2 * 60, then 1 * 3600: 3723.
            if (field < 5)
                total += finite_or_zero(strtod(start, nullptr)) * unit[field];
            field++;
            end = start - 1;
        }
    } else {
        const char *p = input;
        while (*p) {
            while (*p == ' ')
                p++;
            if (!*p)
                break;
            // A word that does not start with a digit is skipped whole, so filler between the
            // parts does no harm.
            if (!isdigit((unsigned char)*p)) {
                while (*p && *p != ' ')
                    p++;
                continue;
            }
            double number = finite_or_zero(strtod(p, nullptr));
            // Blanks are passed as well, so "2 hours" counts like "2hours".
            while (isdigit((unsigned char)*p) || *p == ' ')
                p++;
            if (!*p)
                break;  // a number without a unit at the end counts nothing
            double unit = 0;
            switch (tolower((unsigned char)*p)) {
            case 'w': unit = 604800; break;
            case 'd': unit = 86400; break;
            case 'h': unit = 3600; break;
            case 'm': unit = 60; break;
            case 's': unit = 1; break;
            }
            total += number * unit;
            // Only the unit's first letter matters; the rest is skipped up to a blank, so parts
            // need a blank between them. "1hr 30mins" gives 3600 + 1800 = 5400.
            while (*p && *p != ' ')
                p++;
        }
    }
    // Text with no known unit still gives "0", not an empty result.
    snprintf(out, size, "%0.0f", finite_or_zero(total));
}

// ---- Date-text parser -------------------------------------------------------------------

namespace {


int is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// month must already be 1 to 12, since it indexes the table.
int days_in_month(int month, int year)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// 0 in year, month or day means not given yet; read_word fills the parts in whatever order the
// words come.
struct DateParts {
    long year = 0, month = 0, day = 0;
    long hour = 0, minute = 0, second = 0;
    int have_time = 0;
};

void apply_meridiem(DateParts &d, const char *word)
{
    // Expects lower case. 12am becomes 0, 12pm stays 12, and 5pm becomes 17; hours already past 12
    // are left alone.
    if (strstr(word, "am") && d.hour == 12)
        d.hour = 0;
    if (strstr(word, "pm") && d.hour < 12)
        d.hour += 12;
}

int time_in_range(const DateParts &d)
{
    return d.hour >= 0 && d.hour <= 23 && d.minute >= 0 && d.minute <= 59 && d.second >= 0 && d.second <= 59;
}

// Reads one word; 0 when it makes the text invalid.
int read_word(DateParts &d, char *word)
{
    static const char *const months[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                           "jul", "aug", "sep", "oct", "nov", "dec"};
    if (text_is_whole(word)) {
        long v = strtol(word, nullptr, 10);
        if (v <= 0)
            return 0;
        // Size tells a year from a day: 32 and up is a year, 1 to 31 a day. The first of each is
        // kept and later ones are ignored.
        if (v >= 32) {
            if (!d.year)
                d.year = v;
        } else if (!d.day) {
            d.day = v;
        }
        return 1;
    }
    // A day such as "21st" replaces a day read earlier, unlike a plain number.
    if (isdigit((unsigned char)word[0]) &&
        (strstr(word, "st") || strstr(word, "nd") || strstr(word, "rd") || strstr(word, "th"))) {
        long v = strtol(word, nullptr, 10);
        if (v < 1 || v > 31)
            return 0;
        d.day = v;
        return 1;
    }
    if (char *colon = strchr(word, ':')) {
        // A colon needs something before it and a field after it: ":30", "10:" and "10::5" are
        // refused.
        if (colon == word || !colon[1] || colon[1] == ':')
            return 0;
        d.hour = strtol(word, nullptr, 10);
        d.minute = strtol(colon + 1, nullptr, 10);
        char *second = strchr(colon + 1, ':');
        d.second = second ? strtol(second + 1, nullptr, 10) : 0;
        // The suffix is looked for in the last field, as strtol has stopped ahead of it: "5:30pm"
        // reads 5 and 30, then the hour becomes 17.
        apply_meridiem(d, second ? second + 1 : colon + 1);
        d.have_time = 1;
        return time_in_range(d);
    }
    if (!strncmp(word, "am", 2) || !strncmp(word, "pm", 2)) {
        // As a word of its own it changes only a time read earlier; ahead of the time it is
        // accepted without effect.
        if (!d.have_time)
            return 1;
        apply_meridiem(d, word);
        return time_in_range(d);
    }
    if (strpbrk(word, ".-/\\")) {
        // a.b[.c]: b is the month; with c and a above 31 the year comes first.
        char *parts[3] = {word, nullptr, nullptr};
        int count = 1;
        for (char *p = word; *p && count < 3; p++)
            if (strchr(".-/\\", *p)) {
                *p = 0;
                parts[count++] = p + 1;
            }
        if (count < 2 || !parts[1][0])
            return 0;
        long a = strtol(parts[0], nullptr, 10), b = strtol(parts[1], nullptr, 10);
        if (a <= 0 || b <= 0)
            return 0;
        d.month = b;
        if (count == 3 && parts[2][0]) {
            long c = strtol(parts[2], nullptr, 10);
            // "2024-06-05" has a first part above 31 and reads year, month, day; "5/6/24" reads
            // day 5, month 6.
            if (a > 31) {
                d.year = a;
                d.day = c;
            } else {
                d.day = a;
                // Short years split at 38: 24 becomes 2024, while 99 stays 99 here and
                // time_parse_date_text adds 1900 to it.
                d.year = c <= 0 ? 2000 : (c <= 38 ? 2000 + c : c);
            }
        } else {
            d.day = a;
        }
        return 1;
    }
    // Three letters are enough for a month. A word that matches none, such as "monday", is
    // accepted and ignored.
    for (int m = 0; m < 12; m++)
        if (!strncmp(word, months[m], 3)) {
            d.month = m + 1;
            break;
        }
    return 1;
}

}  // namespace

int time_parse_date_text(char *text, char *out)
{
    // Every path returns 1; failure shows only as an empty out.
    if (!out)
        return 1;
    out[0] = 0;
    if (!text)
        return 1;
    // The word tests compare in lower case. This changes the caller's text.
    for (char *p = text; *p; p++)
        *p = (char)tolower((unsigned char)*p);

    DateParts d;
    char work[BUF_LINE];
    buf_copy(work, text);
    for (char *p = work; *p;) {
        while (*p == ' ')
            p++;
        if (!*p)
            break;
        char *word = p;
        while (*p && *p != ' ')
            p++;
        if (*p)
            *p++ = 0;
        if (!read_word(d, word))
            return 1;
    }

    // 70 to 99 become 1970 to 1999. A lower short year also gets 1900 added, then fails below
    // because its time is before 1970.
    if (d.year < 1970) {
        if (d.year >= 100 || d.year <= 0)
            return 1;  // no year, or one of 100-1969
        d.year += 1900;
    }
    // The month is checked before days_in_month uses it as an index, and the year limit keeps the
    // casts in range.
    if (d.year > 3000 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > days_in_month((int)d.month, (int)d.year))
        return 1;

    struct tm tm;
    memset(&tm, 0, sizeof tm);
    // A date without a time takes the present local time of day.
    if (!d.have_time) {
        struct tm now;
        if (!time_to_tm(time_now(), &now, 0))
            return 1;
        d.hour = now.tm_hour;
        d.minute = now.tm_min;
        d.second = now.tm_sec;
    }
    // One second later, through local time and back, then the second taken off again:
    // the system settles the daylight-saving state on the way.
    tm.tm_year = (int)d.year - 1900;
    tm.tm_mon = (int)d.month - 1;
    tm.tm_mday = (int)d.day;
    tm.tm_hour = (int)d.hour;
    tm.tm_min = (int)d.minute;
    // May reach 60; mktime carries it into the next minute.
    tm.tm_sec = (int)d.second + 1;
    tm.tm_isdst = -1;
    int64_t t = tm_to_time(&tm);
    if (t < 0)
        return 1;
    struct tm again;
    if (!time_to_tm(t, &again, 0))
        return 1;
    again.tm_isdst = -1;
    t = tm_to_time(&again);
    // At least 1 is needed so that taking the second off cannot give a negative time.
    if (t < 1)
        return 1;
    snprintf(out, BUF_NAME, "%lld", (long long)(t - 1));
    return 1;
}

// ---- Time stamps ---------------------------------------------------------------------

void timestamp_format(char *out, int type)
{
    if (!out)
        return;
    // Order matters: the default is filled in first, so an empty log format takes over a usable
    // one. Both are stored back in the settings.
    if (!settings_timestamp_format[0])
        buf_copy(settings_timestamp_format, "[HH:nn]");
    if (!settings_logstamp_format[0])
        buf_copy(settings_logstamp_format, settings_timestamp_format);
    const char *format = nullptr;
    if (type == 0 || type == 1)
        format = settings_timestamp_format;
    else if (type == 2 || type == 3)
        format = settings_logstamp_format;
    // Types 0 and 1 use the window format, 2 and 3 the log format; the even ones return the bare
    // pattern, the odd ones the formatted time. Other types give an empty text.
    if (!format) {
        out[0] = 0;
        return;
    }
    // time_format overwrites its pattern, so it works on this copy and the setting is kept.
    buf_copy(out, BUF_PATH, format);
    if (type == 0 || type == 2)
        return;
    int64_t now = time_now();
    // When the pattern produces no text, a plain hour and minute stamp takes its place.
    if (!time_format(now, out, 0)) {
        struct tm tm;
        if (time_to_tm(now, &tm, 0))
            snprintf(out, BUF_PATH, "[%02d:%02d]", tm.tm_hour, tm.tm_min);
    }
}

// ---- Online time -----------------------------------------------------------------------

int time_carry_counter(int32_t &hours, int32_t &minutes, int32_t &seconds)
{
    // Reports a carry out of the seconds only; a carry from minutes to hours alone returns 0.
    int carried = 0;
    if (seconds >= 60) {
        minutes += seconds / 60;
        seconds %= 60;
        carried = 1;
    }
    // Comes after the seconds so that their carry is included: 0 h, 59 min, 125 s becomes 61 min 5
    // s, then 1 h, 1 min, 5 s.
    if (minutes >= 60) {
        hours += minutes / 60;
        minutes %= 60;
    }
    // One negative part makes the whole counter meaningless, so all three start again from 0.
    if (hours < 0 || minutes < 0 || seconds < 0)
        hours = minutes = seconds = 0;
    return carried;
}
