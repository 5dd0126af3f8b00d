// Time and date identifiers: formatting time numbers with the date pattern letters, date
// texts back to time numbers, durations both ways, and how long the program, the system and
// the connection have been running.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "core/process.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "identifiers/builtins.h"
#include "identifiers/time_idf.h"
#include "irc/services.h"
#include "script/services.h"

namespace {

// Answers time identifiers by turning a time number into text through a pattern, or a text into a
// time number or a duration. A handler that needs arguments first calls idf_args_ready and, when
// that gives 0, returns the answer already set there. The clock is read afresh on each call.
// Uptimes begin as milliseconds from one tick counter and become seconds or duration text
// afterwards.
const char *const tidf_default_pattern = "ddd mmm dd HH:nn:ss yyyy";

// The time number t formatted with pattern into the value (local time unless gmt).
int tidf_format(IdfCall *call, int64_t t, const char *pattern, int gmt)
{
    // time_format puts its result over the pattern in the same buffer, so it is given a local
    // copy: several callers pass string literals, which must not be written to.
    char text[BUF_PATH];
    buf_copy(text, BUF_PATH, pattern);
    time_format(t, text, gmt);
    return idf_answer(call, text);
}

int64_t tidf_now()
{
    return (int64_t)time(nullptr);
}

}  // namespace

int idf_asctime(IdfCall *call)
{
    static const char *const defaults[] = {tidf_default_pattern, "HH:nn:ss", "dd/mm/yy", tidf_default_pattern,
                                           tidf_default_pattern};
    // The selector indexes defaults, so a value outside 0 to 4 falls back to entry 0 instead of
    // reading beyond the table.
    int selector = call->selector >= 0 && call->selector <= 4 ? call->selector : 0;
    // Selector 3 returns before idf_args_ready, so it formats the present time without reading
    // arguments.
    if (selector == 3)
        return tidf_format(call, tidf_now(), tidf_default_pattern, 0);
    int answer;
    if (!idf_args_ready(call, 99, 1, 2, &answer))
        return answer;
    int gmt = selector == 4;
    const char *first = idf_arg_text(call, 0);
    if (!*first)
        return idf_answer(call, "");
    if (idf_arg_count(call) == 2) {
        const char *pattern = idf_arg_text(call, 1);
        if (!*pattern)
            return idf_answer(call, "");
        return tidf_format(call, (int64_t)idf_read_int(first), pattern, gmt);
    }
    // A lone number is a time for the selector's default pattern, while other text is itself the
    // pattern for the present time: 0 formats time zero, HH:nn formats now.
    if (num_is_number(first))
        return tidf_format(call, (int64_t)idf_read_int(first), defaults[selector], gmt);
    return tidf_format(call, tidf_now(), first, gmt);
}

int idf_date(IdfCall *call)
{
    static const char *const patterns[] = {"dd/mm/yyyy", "mm/dd/yyyy", tidf_default_pattern};
    int selector = call->selector >= 0 && call->selector <= 2 ? call->selector : 0;
    return tidf_format(call, tidf_now(), patterns[selector], 0);
}

int idf_day(IdfCall *call)
{
    return tidf_format(call, tidf_now(), "dddd", 0);
}

int idf_ctime(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 1, &answer))
        return answer;
    char text[BUF_LINE], out[BUF_NAME];
    buf_copy(text, BUF_LINE, idf_arg_text(call, 0));
    // Emptied first, because an empty argument skips the parser and must still answer an empty
    // text.
    out[0] = 0;
    if (text[0])
        time_parse_date_text(text, out);
    return idf_answer(call, out);
}

int idf_duration(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 2, &answer))
        return answer;
    const char *n = idf_arg_text(call, 0);
    int two = idf_arg_count(call) == 2;
    const char *f = two ? idf_arg_text(call, 1) : "";
    if (!*n || (two && !*f))
        return idf_answer(call, "");
    int type = two ? (int)idf_read_int(f) : 0;
    char input[BUF_LINE], out[BUF_NAME];
    if (num_is_number(n)) {
        // Fractions are rounded down, so 59.9 counts as 59.
        double seconds = std::floor(atof(n));
        // Type 2 cuts to whole minutes above one minute: 125 becomes 120, while 60 and 45 stay as
        // they are.
        if (type == 2 && seconds > 60)
            seconds -= std::fmod(seconds, 60);
        snprintf(input, sizeof input, "%.0f", seconds);
    } else {
        buf_copy(input, BUF_LINE, n);
    }
    out[0] = 0;
    duration_format_long(input, out, type);
    return idf_answer(call, out);
}

// Milliseconds the word asks for: the program, the connection or the system.
static uint64_t tidf_uptime_ms(const char *word, ServerConnection *conn, int *known)
{
    uint64_t now = time_ticks_ms();
    *known = 1;
    // The ticks are unsigned, so a start later than now would wrap to a huge span; the test gives
    // 0 instead.
    if (strcasecmp(word, "quib") == 0)
        return now >= app_start_tick ? now - app_start_tick : 0;
    // The order matters: conn may be null and has to pass conn_is_valid before its fields are
    // read. A zero online_since_ms gives 0.
    if (strcasecmp(word, "server") == 0)
        return conn && conn_is_valid(conn) && conn->connected && conn->online_since_ms && now >= conn->online_since_ms
                   ? now - conn->online_since_ms
                   : 0;
    if (strcasecmp(word, "system") == 0)
        return now;
    *known = 0;
    return 0;
}

int idf_uptime(IdfCall *call)
{
    int known;
    // Selector 0 needs no argument and answers the server uptime in whole seconds.
    if (call->selector == 0)
        return idf_answer_number(call, (long long)(tidf_uptime_ms("server", call->conn, &known) / 1000));
    int answer;
    if (!idf_args_ready(call, 99, 1, 2, &answer))
        return answer;
    int two = idf_arg_count(call) == 2;
    const char *f = two ? idf_arg_text(call, 1) : "";
    if (two && !*f)
        return idf_answer(call, "");
    uint64_t ms = tidf_uptime_ms(idf_arg_text(call, 0), call->conn, &known);
    int format = two ? (int)idf_read_int(f) : 0;
    long long seconds = (long long)(ms / 1000);
    // Formats 1 and 2 give duration text, 3 gives whole seconds and other values milliseconds:
    // 61500 ms is 61 with format 3 and 61500 with format 0. Format 2 also drops the odd seconds,
    // so 3725 becomes 3720.
    if (format == 1 || format == 2) {
        if (format == 2 && seconds > 60)
            seconds -= seconds % 60;
        char input[32], out[BUF_NAME];
        snprintf(input, sizeof input, "%lld", seconds);
        out[0] = 0;
        duration_format_long(input, out, 0);
        return idf_answer(call, out);
    }
    if (format == 3)
        return idf_answer_number(call, seconds);
    return idf_answer_number(call, (long long)ms);
}
