// Reading logs back from their end, and putting their tail back into a window.
#include <cstring>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/textline.h"
#include "core/timefmt.h"
#include "display/colour.h"
#include "display/log.h"
#include "irc/services.h"
#include "app/services.h"
#include "win/window.h"

// Reads a log backwards in blocks, so that a long file costs no more than its tail, and puts that
// tail back into a window. log_read_tail cuts the blocks at line breaks and sends the lines
// through log_line_filter, which empties those to be dropped. log_reload goes back day by day
// through the window's log files until it has enough lines. It closes the window's own log first
// and reopens it last, because the reading handle does not share writing.
constexpr int LOG_BLOCK = 8192;

static int log_is_digit(char c)
{
    return c >= '0' && c <= '9';
}

static int starts_nocase(const char *text, const char *prefix, int length)
{
    // An empty prefix matches nothing; otherwise an empty session string would drop every line.
    return length > 0 && text_equal_nocase_n(text, prefix, (size_t)length);
}

// Works in the caller's buffer and returns it; an empty result means the line is to be dropped.
// Since reading runs backwards, gathered is the line that follows this one among those kept.
char *log_line_filter(Window *window, TextLine *gathered, char *line, const char *stamp, const char *ident,
                      int ident_len, const char *start, int start_len, const char *close, int close_len)
{
    // A blank line turns into the separator, as an empty text would count as dropped.
    if (!line[0])
        buf_copy(line, BUF_LINE, settings_line_separator);
    char *body = line;
    // Steps over a leading colour code for the comparisons only: after the code character, "04,99"
    // moves body five characters on. The code itself stays in line.
    if (body[0] == CODE_COLOUR && log_is_digit(body[1])) {
        body += 2;
        if (log_is_digit(*body))
            body++;
        if (body[0] == ',' && body[1] == '9' && body[2] == '9')
            body += 3;
    }
    if (stamp && stamp[0]) {
        const char *t = stamp;
        const char *b = body;
        int matched = 1;
        // The stamp is made from the present time, so digits are compared as runs, not by value:
        // "[09:05]" fits "[23:59]" and also "[9:5]". Other characters must be equal.
        while (*t) {
            if (log_is_digit(*t)) {
                while (log_is_digit(*t))
                    t++;
                while (log_is_digit(*b))
                    b++;
                continue;
            }
            if (*t != *b) {
                matched = 0;
                break;
            }
            t++;
            b++;
        }
        if (matched && *b == ' ') {
            int keep = 0;
            if (window && win_is_live_record(window))
                keep = window->timestampOption == 1 ||
                       (window->timestampOption == 2 && option_get(OPT_TIMESTAMP_DEFAULT));
            // Closes the gap over the stamp and its blank while a colour code before body stays.
            // The added 1 moves the terminator too.
            if (!keep)
                memmove(body, b + 1, strlen(b + 1) + 1);
        }
    }
    if (starts_nocase(body, ident, ident_len) || starts_nocase(body, start, start_len) ||
        starts_nocase(body, close, close_len)) {
        line[0] = 0;
        return line;
    }
    // Of neighbouring separators only the lowest in the file survives, because it was gathered
    // first.
    if (gathered && text_equal_nocase(body, settings_line_separator) && gathered->text &&
        text_equal_nocase(gathered->text, settings_line_separator)) {
        line[0] = 0;
        return line;
    }
    return line;
}

// Returns the last max_lines kept lines in file order; the caller frees the list. Flag 1 filters
// the lines, and flag 2, which works only together with 1, drops separators as well. The error is
// 1 for a failed call and 2 for a line longer than a block; lines gathered before an error in the
// loop are still returned.
TextLine *log_read_tail(const char *path, int max_lines, int flags, Window *window, int *error)
{
    int local_error = 0;
    int &err = error ? *error : local_error;
    err = 0;
    // Without a live window the stamp stays empty, and the filter then leaves stamps in the text.
    char stamp[BUF_PATH] = "";
    if (window && win_is_live_record(window))
        timestamp_format(stamp, 3);
    char ident[BUF_LINE], start[BUF_LINE], close[BUF_LINE];
    res_string(LOG_STR_SESSION_IDENT, ident);
    res_string(LOG_STR_SESSION_START, start);
    res_string(LOG_STR_SESSION_CLOSE, close);
    const int ident_len = (int)strlen(ident), start_len = (int)strlen(start), close_len = (int)strlen(close);

    if (!path || !path[0]) {
        err = 1;
        return nullptr;
    }
    intptr_t file = logf_open(path, 1);
    if (file == LOG_CLOSED) {
        err = 1;
        return nullptr;
    }
    int64_t read_end = logf_seek(file, 0, 1);
    if (read_end < 0) {
        logf_close(file);
        err = 1;
        return nullptr;
    }
    TextLine *list = nullptr;
    int count = 0;
    int done = 0;
    int next_byte = -1;  // the byte at read_end, -1 at the file's end
    int64_t previous_start = -1;
    std::vector<char> block(LOG_BLOCK + 8);
    std::vector<char> work(LOG_BLOCK + BUF_LINE);
    // Gets the lines from last to first, so pushing each to the front restores file order. The
    // text is copied to work because the filter writes into it and a block's lines are not
    // terminated.
    auto take = [&](const char *text, int length) {
        if (count >= max_lines) {
            done = 1;
            return;
        }
        memcpy(work.data(), text, (size_t)length);
        work[(size_t)length] = 0;
        char *result = work.data();
        if (flags & 1) {
            if (length > BUF_LINE_CAP)
                work[BUF_LINE_CAP] = 0;
            result = log_line_filter(window, list, work.data(), stamp, ident, ident_len, start, start_len, close,
                                     close_len);
            if ((flags & 2) && text_equal_nocase(result, settings_line_separator))
                result[0] = 0;
            // Dropped lines return before the count, so max_lines limits the lines kept, not those
            // read.
            if (!result[0])
                return;
        }
        TextLine *head = list_push_front(list, result, 0, 0);
        if (!head) {
            err = 1;
            done = 1;
            return;
        }
        list = head;
        count++;
    };
    while (!done && read_end > 0) {
        int64_t block_start = read_end > LOG_BLOCK ? read_end - LOG_BLOCK : 0;
        if (block_start == previous_start)
            break;
        previous_start = block_start;
        int want = (int)(read_end - block_start);
        memset(block.data(), 0, block.size());
        if (logf_seek(file, block_start, 0) != block_start) {
            err = 1;
            break;
        }
        int n = logf_read(file, block.data(), want);
        if (n < 0) {
            err = 1;
            break;
        }
        if (n == 0)
            break;
        const char *b = block.data();
        int end = n;
        // Each break found ends the line before it and starts the one after. With "a\r\nb\r\n" the
        // break at 4 and 5 is skipped as the file's end, the one at 1 and 2 yields "b" and sets
        // end to 1, and "a" is left for the step after the loop.
        for (int i = n - 1; i >= 0 && !done; i--) {
            if (b[i] != '\n' && b[i] != '\r')
                continue;
            // CR LF counts as one break; taking LF alone would add a blank line between any two
            // lines.
            int break_start = (b[i] == '\n' && i > 0 && b[i - 1] == '\r') ? i - 1 : i;
            // After a break at the block's last byte: no line at the file's end, nor when
            // the break is a CR whose LF opens the text read before.
            int skip = i == n - 1 && (next_byte < 0 || (b[i] == '\r' && next_byte == '\n'));
            if (!skip)
                take(b + i + 1, end - (i + 1));
            end = break_start;
            i = break_start;
        }
        if (done)
            break;
        // The file's first line has no break before it, so the scan above cannot deliver it.
        if (block_start == 0) {
            take(b, end);
            break;
        }
        if (end == n) {
            // No line starts in the block: a line too long to take; the start was not reached.
            if (!err)
                err = 2;
            break;
        }
        // The text before the block's first break may be only the end of a line, so the next block
        // ends at that break and reads the line whole. In a file of 10000 bytes the first block
        // starts at 1808; with its first break at offset 50, reading goes on with the bytes before
        // 1858.
        next_byte = (unsigned char)b[end];
        read_end = block_start + end;
    }
    logf_close(file);
    return list;
}

void log_reload(Window *w)
{
    if (!w || !win_is_live_record(w))
        return;
    if (w->kind != WIN_KIND_CHANNEL && w->kind != WIN_KIND_QUERY)
        return;
    const int bit = w->kind == WIN_KIND_CHANNEL ? 1 : 2;
    if (!(option_get(OPT_RELOAD_LOGS) & bit))
        return;
    // logSuspended records that the log was open, so the end of the method reopens only what was
    // closed here. Neither step writes a footer or header, so a reload leaves no session marks.
    if (w->logOn) {
        log_close(w, 0);
        w->logSuspended = 1;
    } else {
        w->logSuspended = 0;
    }
    int wanted = option_get(OPT_BUFFER_LINES);
    if (wanted > 500)
        wanted = 500;
    TextLine *gathered = nullptr;
    TextLine *read_paths = nullptr;
    for (int days = 0; days < 30 && wanted > 0; days++) {
        char path[BUF_PATH];
        buf_copy(path, w->logBaseName);
        buf_truncate(path, 1073);
        log_build_path(path, w->kind, 1, days, w->connection);
        // When the name holds no date, each day gives the same path; without this test one file
        // would be read up to 30 times.
        int seen = 0;
        for (TextLine *t = read_paths; t && !seen; t = t->next)
            seen = text_equal_nocase(t->text, path);
        if (seen)
            continue;
        TextLine *head = list_append(read_paths, path, 0);
        if (!head)
            break;
        read_paths = head;
        TextLine *lines = log_read_tail(path, wanted, 1, w, nullptr);
        if (!lines)
            continue;
        // Days run from the newest back, so older files fill only what is left of the limit.
        wanted -= list_count(lines);
        gathered = list_splice(gathered, gathered, lines);
    }
    list_free(&read_paths);
    const uint32_t normal = colour_ref(COLOUR_NORMAL);
    for (TextLine *t = gathered; t; t = t->next) {
        uint32_t colour = normal;
        // A leading colour code sets the colour of the whole line: digits "1" and "2" give 12, a
        // single "4" gives 4. Lines without one take the normal colour.
        if (t->text[0] == CODE_COLOUR && log_is_digit(t->text[1])) {
            int n = t->text[1] - '0';
            if (log_is_digit(t->text[2]))
                n = n * 10 + (t->text[2] - '0');
            colour = (uint32_t)colour_resolve((uint32_t)n);
        }
        if (!linebuf_insert(w, t->text, 0, (intptr_t)colour, 1, 0, 0))
            break;
    }
    list_free(&gathered);
    w->lineCount = list_count(w->lines);
    linebuf_changes++;
    win_update_scroll_range(w, 1);
    win_repaint(w, 1);
    if (w->logSuspended) {
        w->logSuspended = 0;
        log_open(w, 0);
    }
}
