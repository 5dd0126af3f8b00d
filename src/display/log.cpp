/*
 * Names, opens, writes, trims and moves the log files of windows. log_build_path decorates a base
 * name with the network and the date, and log_update_files works the path out again when the day,
 * the options or the connection's network change. Each window has a logOn flag and a handle: a
 * logging window may have its handle at LOG_CLOSED, and writing or closing then opens the file by
 * logPath on demand. Before files are moved, the handles on them are let go, and they are taken
 * again afterwards.
 */
#include "display/log.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "core/files.h"
#include "core/ids.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/textline.h"
#include "core/timefmt.h"
#include "display/colour.h"
#include "display/services.h"
#include "display/window_services.h"
#include "irc/services.h"
#include "win/window.h"

static int64_t system_clock()
{
    return (int64_t)time(nullptr);
}

int64_t (*log_clock)() = system_clock;

// ---- Names and paths -------------------------------------------------------------------

static const struct {
    const char *window;
    const char *file;
} special_names[] = {
    {"Status Window", "status"}, {"Message Window", "messages"}, {"Finger Window", "finger"},
    {"Links List", "links"},     {"Urls List", "urls"},         {"Notify List", "notify"},
    {"Channels List", "chanlist"},
};

// out must hold BUF_PATH bytes. A name that is neither a special window nor a channel is cut to
// what follows its first blank, so "Chat bob" gives bob.log.
void log_base_name(const char *name, char *out, ServerConnection *conn)
{
    out[0] = 0;
    if (!name)
        return;
    const char *use = nullptr;
    for (const auto &s : special_names)
        if (text_equal_nocase(name, s.window))
            use = s.file;
    if (!use) {
        use = name;
        if (!irc_is_channel_name(name, conn)) {
            const char *blank = strchr(name, ' ');
            if (blank)
                use = blank + 1;
        }
    }
    buf_copy(out, BUF_PATH, use);
    // The cut comes before the extension is added, so that a long name still ends in .log.
    buf_truncate(out, BUF_PATH, BUF_NAME_CAP);
    const char *dot = strrchr(out, '.');
    if (!dot || !text_equal_nocase(dot, ".log"))
        buf_append(out, BUF_PATH, ".log");
    path_sanitize_filename(out, conn);
}

// Splits a path into folder (with its trailing backslash), name and extension (with its dot).
static void split_path(const char *path, std::string &folder, std::string &name, std::string &ext)
{
    std::string p = path;
    size_t slash = p.find_last_of("\\/:");
    folder = slash == std::string::npos ? "" : p.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? p : p.substr(slash + 1);
    size_t dot = file.rfind('.');
    name = dot == std::string::npos ? file : file.substr(0, dot);
    ext = dot == std::string::npos ? "" : file.substr(dot);
}

// path is rewritten only when something was added, and the result says what: with the network Net
// and a date, logs\bob.log can become logs\bob.Net.20240305.log. 0 covers bad input as well as
// nothing to add, and leaves path alone.
int log_build_path(char *path, int kind, int network_flag, int days_back, ServerConnection *conn)
{
    if (!path || !path[0] || !conn_is_valid(conn))
        return 0;
    std::string folder, name, ext;
    split_path(path, folder, name, ext);
    if (name.empty() || ext.size() < 2)
        return 0;
    int result = 0;
    if (network_flag && option_get(OPT_LOG_NETWORK_NAMES) && conn->network[0] && kind >= 0 && kind <= 2) {
        // The network is outside input: it must not lead out of the log folder.
        char network[BUF_NAME];
        buf_copy(network, conn->network);
        path_sanitize_filename(network, conn);
        int done = 0;
        if (option_get(OPT_LOG_FOLDER_PER_NETWORK)) {
            std::string dir = std::string(settings_dir_logs) + network;
            // The last test accepts a folder that something else made between the first test and
            // the failed creation. Without a folder the network goes into the file name instead.
            if (fsys_kind(dir.c_str()) == 2 || dir_create(dir.c_str()) || fsys_kind(dir.c_str()) == 2) {
                folder = dir + "\\";
                result |= LOG_PATH_FOLDER;
                done = 1;
            }
        }
        if (!done) {
            name += std::string(".") + network;
            result |= LOG_PATH_NETWORK;
        }
    }
    if (option_get(OPT_LOG_DATED_NAMES) && !(kind == WIN_KIND_STATUS && option_get(OPT_LOG_STATUS_UNDATED))) {
        struct tm now {};
        if (time_to_tm(log_clock(), &now, 0)) {
            int day = now.tm_mday, month = now.tm_mon + 1, year = now.tm_year + 1900;
            for (int i = 0; i < days_back; i++) {
                if (day > 0) {
                    day--;
                } else if (month > 0) {
                    month--;
                    day = 31;
                } else if (year > 0) {
                    month = 12;
                    year--;
                    day = 31;
                } else {
                    break;
                }
            }
            // Period 1 groups days under the first day of their span, 1, 7, 14 or 21, so the 17th
            // gives 14; period 2 gives the whole month one name.
            int period = option_get(OPT_LOG_DATE_PERIOD);
            if (period == 1) {
                if (day == 0)
                    day = 1;
                day = day >= 21 ? 21 : day >= 14 ? 14 : day >= 7 ? 7 : 1;
            } else if (period == 2) {
                day = 1;
            }
            char date[32];
            snprintf(date, sizeof date, ".%04d%02d%02d", year, month, day);
            name += date;
            result |= LOG_PATH_DATE;
        }
    }
    if (!result)
        return 0;
    buf_copy(path, BUF_PATH, (folder + name + ext).c_str());
    return result;
}

// ---- Writing ---------------------------------------------------------------------------

static void write_text(intptr_t file, const std::string &line)
{
    logf_write(file, line.data(), (int)line.size());
}

static std::string string_of(int id)
{
    char text[BUF_LINE];
    res_string(id, text);
    return text;
}

static std::string now_text()
{
    return time_format_default(log_clock());
}

static const char *ident_name(Window *w)
{
    if (w->kind == WIN_KIND_QUERY && (w->subtype == 3 || w->subtype == 4)) {
        const char *blank = strchr(w->name, ' ');
        if (blank)
            return blank + 1;
    }
    return w->name;
}

// A handle still held is closed first, because the size cap may replace the file. On success logOn
// is set even when the handle is closed again at once; on failure logOn is left as it was.
int log_open(Window *w, int header)
{
    if (!w || !win_is_live_record(w))
        return 0;
    if (w->logFile != LOG_CLOSED) {
        logf_close(w->logFile);
        w->logFile = LOG_CLOSED;
    }
    if (option_get(OPT_LOG_CAP_ON))
        log_cap_size(w->logPath);
    intptr_t file = logf_open(w->logPath, 0);
    if (file == LOG_CLOSED)
        return 0;
    if (header) {
        write_text(file, "\r\n" + string_of(LOG_STR_SESSION_START) + " " + now_text() + "\r\n" +
                             string_of(LOG_STR_SESSION_IDENT) + " " + ident_name(w) + "\r\n");
    }
    if (option_get(OPT_LOG_CLOSE_AFTER_WRITE)) {
        logf_close(file);
        file = LOG_CLOSED;
    }
    w->logFile = file;
    w->logOn = 1;
    return 1;
}

void log_close(Window *w, int footer)
{
    if (!w || !win_is_live_record(w))
        return;
    // Dropped first, so that logging counts as stopped even if the file cannot be opened for the
    // footer.
    w->logOn = 0;
    if (w->logFile == LOG_CLOSED)
        w->logFile = logf_open(w->logPath, 0);
    if (w->logFile == LOG_CLOSED)
        return;
    if (footer)
        write_text(w->logFile, string_of(LOG_STR_SESSION_CLOSE) + " " + now_text() + "\r\n");
    logf_close(w->logFile);
    w->logFile = LOG_CLOSED;
    // Only a close with a footer ends a session, so only then is a log without content looked for;
    // retarget can close without one to carry on under a new name.
    if (!footer)
        return;
    // A log holding only session markers and separators goes. A read that did not reach
    // the file's start (error or a line too long to take) counts as content.
    int error = 0;
    TextLine *rest = log_read_tail(w->logPath, 1, 3, w, &error);
    if (!rest && error == 0)
        file_delete_via_rename(w->logPath);
    list_free(&rest);
}

// text is changed in place: codes are stripped when the option asks for it, and byte 26 becomes a
// blank. A line left empty by the stripping is not written and gives 0.
int log_write_line(Window *w, char *text, int no_stamp, uint32_t colour)
{
    if (!w || !text || !text[0] || !w->logPath[0])
        return 0;
    const int strip = option_get(OPT_LOG_STRIP_CODES);
    if (strip) {
        text_strip_codes(text, 15);
        if (!text[0])
            return 0;
    }
    for (char *p = text; *p; p++)
        if (*p == 26)
            *p = ' ';
    if (w->logFile == LOG_CLOSED)
        w->logFile = logf_open(w->logPath, 0);
    if (w->logFile == LOG_CLOSED)
        return 0;
    std::string line;
    // Two digits keep the number apart from a digit that follows it: colour 4 before "5 users"
    // gives 04 and then the text, where a single digit would read as 45.
    if (option_get(OPT_LOG_COLOUR_CODE) && colour_resolve(colour) != colour_resolve(colour_ref(COLOUR_NORMAL))) {
        char prefix[8];
        snprintf(prefix, sizeof prefix, "%c%02d", CODE_COLOUR, colour_resolve(colour) & 0xff);
        line = prefix;
    }
    if (option_get(OPT_LOG_STAMP_ON) && !no_stamp) {
        char stamp[BUF_PATH];
        timestamp_format(stamp, 3);
        if (strip)
            text_strip_codes(stamp, 15);
        text_trim_left_char(stamp, ' ');
        text_trim_right_char(stamp, ' ');
        text_collapse_char(stamp, ' ');
        if (stamp[0])
            line += std::string(stamp) + " ";
    }
    line += text;
    line += "\r\n";
    write_text(w->logFile, line);
    if (option_get(OPT_LOG_CLOSE_AFTER_WRITE)) {
        logf_close(w->logFile);
        w->logFile = LOG_CLOSED;
    }
    return 1;
}

int log_cap_size(const char *path)
{
    uint64_t size = 0;
    if (!path || !path[0] || !fsys_size64(path, &size))
        return 0;
    const int64_t cap = (int64_t)option_get(OPT_LOG_CAP_SIZE) * 1000;
    if ((int64_t)size <= cap)
        return 1;
    intptr_t in = logf_open(path, 1);
    if (in == LOG_CLOSED)
        return 0;
    // Trimming goes down to about two thirds of the cap, so that the next few lines do not pass it
    // again: with the setting 300 and a file of 350000 bytes, cap is 300000 and start is 150000.
    int64_t start = (int64_t)size - (cap - cap / 3);
    if (start < 0)
        start = 0;
    if (logf_seek(in, start, 0) < 0) {
        logf_close(in);
        return 0;
    }
    // The kept part begins after the first line feed past the cut point. With none there, or
    // only the file's last byte, the cut falls in the last line: keep it from the cut point,
    // so that a file without CR LF lines is shortened, never emptied.
    char block[512];
    int64_t from = -1, at_block = start;
    int n = 0;
    // at_block is the file offset of the block in hand: a line feed at index 40 of the block read
    // at 150000 makes from 150041.
    while (from < 0) {
        n = logf_read(in, block, sizeof block);
        if (n <= 0)
            break;
        const char *lf = (const char *)memchr(block, '\n', (size_t)n);
        if (lf)
            from = at_block + (lf - block) + 1;
        at_block += n;
    }
    if (n < 0) {
        logf_close(in);
        return 0;
    }
    if (from < 0 || from >= (int64_t)size)
        from = start;
    // The kept part goes through a temporary file: a failed copy leaves the log as it was.
    FileSave save;
    FILE *out = file_save_open(&save, path, 0);
    int ok = out != nullptr && logf_seek(in, from, 0) >= 0;
    while (ok) {
        n = logf_read(in, block, sizeof block);
        if (n < 0)
            ok = 0;
        if (n <= 0)
            break;
        ok = std::fwrite(block, 1, (size_t)n, out) == (size_t)n;
    }
    // The reader is closed before the save is finished, since Windows can refuse to replace a file
    // that is open.
    logf_close(in);
    if (out)
        file_save_close(&save, ok);
    return 0;
}

// ---- Re-deriving files -----------------------------------------------------------------

// Closes (or opens again) the handles of the logging windows; with paths given, only of
// those writing one of them.
static void log_handles_of(int reopen, const char *path1, const char *path2)
{
    // path2 must be given whenever path1 is. A reopening pass skips windows whose logOn was
    // cleared since the closing pass, and takes no handle when files are closed after each write.
    for (Window *w = win_list; w; w = w->next) {
        if (!w->logOn)
            continue;
        if (path1 && !text_equal_nocase(w->logPath, path1) && !text_equal_nocase(w->logPath, path2))
            continue;
        if (!reopen) {
            if (w->logFile != LOG_CLOSED) {
                logf_close(w->logFile);
                w->logFile = LOG_CLOSED;
            }
        } else if (!option_get(OPT_LOG_CLOSE_AFTER_WRITE) && w->logFile == LOG_CLOSED) {
            w->logFile = logf_open(w->logPath, 0);
        }
    }
}

void log_handles_all(int reopen)
{
    log_handles_of(reopen, nullptr, nullptr);
}

// Starts from logBaseName, not logPath, so that the network and date are not added a second time.
static int decorated(Window *w, int network_flag, char *out)
{
    buf_copy(out, BUF_PATH, w->logBaseName);
    int r = log_build_path(out, w->kind, network_flag, 0, w->connection);
    if (!r)
        buf_copy(out, BUF_PATH, w->logBaseName);
    return r;
}

static void move_append(const char *from, const char *to)
{
    if (fsys_kind(from) == 1)
        file_move(from, to, 4);
}

// Gives a window's log a new name (its file moved there first when asked). When nothing can be
// written under the new name the log stays on its old file instead of stopping.
static void retarget(Window *w, const char *path, int move, int marks)
{
    char old[BUF_PATH];
    buf_copy(old, w->logPath);
    log_close(w, marks);
    // log_close with marks may have deleted a log without content; move_append then finds no file
    // and moves nothing.
    if (move)
        move_append(old, path);
    buf_copy(w->logPath, path);
    if (log_open(w, marks))
        return;
    buf_copy(w->logPath, old);
    log_open(w, marks);
}

static void write_session_time(Window *w)
{
    char format[BUF_LINE], line[BUF_LINE];
    res_string(LOG_STR_SESSION_TIME, format);
    std::string now = now_text();
    // The format is a table text: only its first %s is filled.
    std::string f = format;
    size_t at = f.find("%s");
    std::string text = at == std::string::npos ? f : f.substr(0, at) + now + f.substr(at + 2);
    buf_copy(line, text.c_str());
    // The stamp and colour options are off only around this write, so that the line appears bare;
    // a return before they are put back would change the user's settings.
    const int stamp = option_get(OPT_LOG_STAMP_ON), colour = option_get(OPT_LOG_COLOUR_CODE);
    option_set(OPT_LOG_STAMP_ON, 0);
    option_set(OPT_LOG_COLOUR_CODE, 0);
    log_write_line(w, line, 1, colour_ref(COLOUR_NORMAL));
    option_set(OPT_LOG_STAMP_ON, stamp);
    option_set(OPT_LOG_COLOUR_CODE, colour);
}

void log_update_files(Window *window, ServerConnection *conn, int reason)
{
    char path[BUF_PATH];
    if (reason == LOG_WINDOW_CLOSING) {
        // Only the windows writing the closing window's files let go of their handles.
        if (!window || !win_is_live_record(window) || !window->logOn)
            return;
        char old[BUF_PATH];
        buf_copy(old, window->logPath);
        decorated(window, 1, path);
        // Other windows writing either file let go here. log_close then clears the closing
        // window's logOn, so the second pass reopens only the others.
        log_handles_of(0, old, path);
        log_close(window, 1);
        if (!text_equal_nocase(path, old))
            move_append(old, path);
        log_handles_of(1, old, path);
        return;
    }
    // Handles are released up front so that files shared by several windows can be moved; closing
    // and writing open what they need, and the last call takes back the rest.
    log_handles_all(0);
    for (Window *w = win_list; w; w = w->next) {
        if (!w->logOn)
            continue;
        if ((reason == LOG_NETWORK_KNOWN || reason == LOG_CONN_RESET) && w->connection != conn)
            continue;
        switch (reason) {
        case LOG_DAY_CHANGED:
            decorated(w, 1, path);
            // A changed name starts a fresh file, with a footer in the old one, which stays in
            // place. When the name is the same, a session time line marks the new day instead.
            if (!text_equal_nocase(path, w->logPath))
                retarget(w, path, 0, 1);
            else
                write_session_time(w);
            break;
        case LOG_OPTIONS_CHANGED:
            decorated(w, 1, path);
            // The file moves along without session marks, since the session itself goes on.
            if (!text_equal_nocase(path, w->logPath))
                retarget(w, path, 1, 0);
            break;
        case LOG_NETWORK_KNOWN: {
            // Set even when the name does not change, because LOG_CONN_RESET skips windows without
            // it.
            w->logWaitsNetwork = 1;
            int r = decorated(w, 1, path);
            if ((r & (LOG_PATH_FOLDER | LOG_PATH_NETWORK)) && !text_equal_nocase(path, w->logPath))
                retarget(w, path, 1, 0);
            break;
        }
        case LOG_CONN_RESET: {
            if (!w->logWaitsNetwork)
                break;
            // Cleared so that a repeated reset does nothing until a network is known again.
            w->logWaitsNetwork = 0;
            int r = decorated(w, 1, path);
            // A log that leaves the network's name closes that session there, once.
            const int leaves = (r & (LOG_PATH_FOLDER | LOG_PATH_NETWORK)) != 0;
            if (!text_equal_nocase(path, w->logPath))
                retarget(w, path, 1, !leaves);
            if (!leaves || !w->logOn)
                break;
            char plain[BUF_PATH];
            // A network_flag of 0 gives the name without the network. The log returns to it with a
            // new session, and the network's file stays where it is.
            decorated(w, 0, plain);
            if (!text_equal_nocase(plain, w->logPath))
                retarget(w, plain, 0, 1);
            break;
        }
        }
    }
    log_handles_all(1);
}

void log_day_tick()
{
    static int known = 0;
    static int day = 0;
    struct tm now {};
    if (!time_to_tm(log_clock(), &now, 0))
        return;
    // The first call only records the day: there is no earlier one to compare with, so starting
    // the program is not taken for a day change.
    if (!known) {
        known = 1;
        day = now.tm_mday;
        return;
    }
    if (now.tm_mday != day) {
        day = now.tm_mday;
        log_update_files(nullptr, nullptr, LOG_DAY_CHANGED);
    }
}
