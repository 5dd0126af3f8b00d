// Clock and calendar: the millisecond counter, the time-zone state, the program's own
// date-format language, the two duration formats, the date-text parser and the carry of the
// online-time counters. Times are whole seconds since 1970-01-01 00:00:00 UTC.
#pragma once

#include <cstdint>

#include "core/wintypes.h"

// ---- Millisecond counter -------------------------------------------------------------

// Milliseconds, never decreasing; the 49.7-day wrap of the system tick costs nothing.
uint64_t time_ticks_ms();

// The counter's arithmetic apart from the clock reads, so that it can be tested.
struct TickCounter {
    uint64_t total;
    uint32_t last;
    int started;
};
// First step: starts from the high-resolution count (when its frequency is at least 1000
// per second), never below the tick. Later steps add (tick - last) modulo 2^32.
uint64_t time_ticks_step(TickCounter *counter, uint32_t tick, uint64_t hr_count, uint64_t hr_frequency);

// ---- Time zone ---------------------------------------------------------------------

// Standard offset in seconds west of UTC (negative east of Greenwich), and 1 when
// daylight-saving time was in effect when the state was last set.
extern long time_zone_offset;
extern int time_zone_daylight;

// Reads the zone again (start-up, and the system's time-change notice).
void time_zone_init();

// Broken-down local (or UTC) time of a time number; 0 when it cannot be converted
// (negative, or past the year 3000).
int time_to_tm(int64_t t, struct tm *out, int gmt);

// ---- Formats -------------------------------------------------------------------------

// "%a %b %d %X %Y" of the local time with English names, e.g. "Sun Dec 13 12:00:00 2026";
// empty when the time cannot be converted. Static result, valid until the next call.
const char *time_format_default(int64_t t);

// time_format_default of a number given as text; without `full` the year is cut off.
const char *time_text(const char *number, int full);

// 0 for a null or empty text; 0 means now. Mode 1: the time after normalising it through
// local time; otherwise the seconds from that time to now (0 when it lies ahead).
int64_t time_seconds_since(const char *number, int mode);

// Replaces `format` (a buffer of at least BUF_PATH bytes) by the formatted time, in UTC
// with `gmt`, else local time. Returns 1 when the result is not empty; a time that cannot
// be converted empties the text and gives 0. Tokens: yyyy yy mmmm mmm mm m dddd ddd dd d
// HH H hh h nn n ss s TT T tt t z zz zzz (any case of z); "oo" after a digit becomes its
// English ordinal suffix. '%' followed by one of a b d e j m p y A B H I M S U w x X Y
// expands the same way the C library would in the "C" locale, "%%" gives '%'; any other
// '%' is copied as it stands.
int time_format(int64_t t, char *format, int gmt);

// Short duration: `seconds` when above 0, else the number text (null or empty: 0), rounded
// up. Type 2 "HH:MM", types 0 and 3 words (3 with a blank before each word: "5 hrs 1 min"),
// any other type "HH:MM:SS". Static result, valid until the next call.
const char *duration_format_short(const char *number, double seconds, int type);

// $duration: seconds (a number) to text, or text ("1:30", "1wk 2days 3hrs") to seconds.
// `out` receives at most BUF_NAME - 1 characters.
void duration_format_long(const char *input, char *out, int type);

// $ctime with a text: the text is lower-cased in place and read as a date; `out` receives
// the time number, or stays empty when the text is not a valid date. Always returns 1.
int time_parse_date_text(char *text, char *out);

// Time stamps: type 0 copies the window stamp format, 2 the log stamp format, 1 and 3
// write the current time in them; any other type empties out. out is a BUF_PATH buffer.
void timestamp_format(char *out, int type);

// ---- Online time -----------------------------------------------------------------------

// Carries seconds into minutes and minutes into hours; all three go to 0 when one is
// negative. Returns 1 when a whole minute was carried.
int time_carry_counter(int32_t &hours, int32_t &minutes, int32_t &seconds);

// Asks the open online-timer dialog to redraw itself.
void time_online_post_redraw(HWND dialog);
