/*
 * Lists, filters, merges, renames and deletes log files that open windows may still be writing,
 * and keeps the search history of the viewer. A scan reads a folder, sorts the files and then
 * filters them by name or content, counting in bytes_done and polling search_state so that a
 * dialog can show progress and stop it. File operations share one protocol, held in each window's
 * logSuspended: clear the marks, close and mark the writers, change the files, reopen what is
 * marked. For deletion the first and last of these steps are left to the caller.
 */
#include "display/logview.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/ini.h"
#include "core/match.h"
#include "core/numbers.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/sort.h"
#include "core/sysutil.h"
#include "core/textline.h"
#include "display/log.h"
#include "win/window.h"

HWND viewer_window = nullptr;
int search_state = 0;
// Set together with the refresh timer and cleared when it fires, so a tick left over after that
// starts no second scan.
int refresh_pending = 0;
int64_t bytes_total = 0;
int64_t bytes_done = 0;
// -1 means that no percentage has been drawn in this scan, which makes the next draw go ahead
// whatever its value.
int last_percent = -1;
int folder_index = 0;
int merge_delete = 0;

namespace {

// An empty or null folder stays empty, since a lone backslash would name the root of the current
// drive.
std::string with_slash(const char *folder)
{
    std::string f = folder ? folder : "";
    if (!f.empty() && f.back() != '\\')
        f += '\\';
    return f;
}

struct LogEntry {
    std::string name;
    uint64_t time;
    int is_folder;
};

std::vector<LogEntry> list_folder(const std::string &folder, const char *pattern)
{
    std::vector<LogEntry> out;
    fsys_list(
        folder.c_str(), pattern,
        [](const char *name, int is_folder, uint64_t time, void *ctx) {
            ((std::vector<LogEntry> *)ctx)->push_back(LogEntry{name, time, is_folder});
            return 1;
        },
        &out);
    return out;
}

// Modification time of a file; 0 when it cannot be read.
int file_time(const std::string &path, uint64_t *time)
{
    size_t slash = path.find_last_of('\\');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const LogEntry &e : list_folder(folder, name.c_str()))
        if (!e.is_folder && text_equal_nocase(e.name.c_str(), name.c_str())) {
            *time = e.time;
            return 1;
        }
    return 0;
}

void lower_bytes(char *p, int n)
{
    for (int i = 0; i < n; i++)
        if (p[i] >= 'A' && p[i] <= 'Z')
            p[i] = (char)(p[i] + 32);
}

// A mark left by an earlier operation would make reopen_suspended open a log that the present
// operation never closed.
void clear_suspended()
{
    for (Window *w = win_list; w; w = w->next)
        w->logSuspended = 0;
}

// Closes with a footer the logs that windows write into path. 1 when the file was there
// before and closing removed it: an idle window's log holding only session markers goes
// when it is closed, and counts as handled, not as missing.
int suspend_writers(const char *path)
{
    int existed = file_exists(path, FILE_EXISTS_FILE);
    for (Window *w = win_list; w; w = w->next)
        if (w->logOn && text_equal_nocase(w->logPath, path)) {
            log_close(w, 1);
            w->logSuspended = 1;
        }
    return existed && !file_exists(path, FILE_EXISTS_FILE);
}

// Opens the logs marked by suspend_writers and returns what the last log_open gave, or 0 when no
// window was marked.
int reopen_suspended()
{
    int result = 0;
    for (Window *w = win_list; w; w = w->next)
        if (w->logSuspended) {
            w->logSuspended = 0;
            result = log_open(w, 1);
        }
    return result;
}

}  // namespace

TextLine *log_viewer_folder_list(const char *base)
{
    TextLine *list = list_append(nullptr, "Main folder", 0);
    for (const LogEntry &e : list_folder(with_slash(base), "*.*")) {
        if (!e.is_folder || e.name.empty() || e.name[0] == '.')
            continue;
        int seen = 0;
        // The comparison starts after the head, so a subfolder that is itself called "Main folder"
        // still gets its line.
        for (TextLine *t = list ? list->next : nullptr; t && !seen; t = t->next)
            seen = text_equal_nocase(t->text, e.name.c_str());
        if (seen)
            continue;
        TextLine *head = list_append(list, e.name.c_str(), 0);
        if (!head)
            break;
        list = head;
    }
    return list;
}

void log_viewer_folder_path(const char *base, int index, const char *entry, char *out)
{
    if (index > 0 && entry && entry[0])
        snprintf(out, BUF_PATH, "%s%s\\", with_slash(settings_dir_logs).c_str(), entry);
    else
        buf_copy(out, BUF_PATH, with_slash(base).c_str());
}

int log_viewer_file_matches(const char *path, const char *search, int wildcard, const LogScanHooks *hooks)
{
    intptr_t file = logf_open(path, 1);
    if (file == LOG_CLOSED)
        return 0;
    std::vector<char> chunk(LOG_SEARCH_CHUNK + 1);
    int matched = 0;
    int64_t position = 0;
    for (;;) {
        int n = logf_read(file, chunk.data(), LOG_SEARCH_CHUNK);
        if (n < 0)
            break;  // a read error ends the file without matching that chunk
        chunk[(size_t)n] = 0;
        lower_bytes(chunk.data(), n);
        // A match does not end the loop: the rest is still read, so that bytes_done covers the
        // whole file as bytes_total does.
        if (!matched) {
            if (wildcard) {
                // The chunk is matched as text: bytes after a NUL are not part of it.
                matched = text_match_wild(search, chunk.data(), 0, 1);
            } else {
                std::string_view haystack(chunk.data(), (size_t)n);
                matched = haystack.find(search) != std::string_view::npos;
            }
        }
        bytes_done += n;
        if (hooks && hooks->progress)
            hooks->progress(hooks->ctx);
        position += n;
        if (n < LOG_SEARCH_CHUNK || search_state == 2)
            break;
        // Overlap the next chunk with this one's end, so texts across the border are found.
        int64_t back = position - LOG_SEARCH_OVERLAP;
        // With a file of 20000 bytes the first read ends at 16384 and the next begins at 16334,
        // reading 3666. A text of 50 bytes that starts at 16340 is cut by the first chunk but
        // whole in the second.
        if (back < 1 || logf_seek(file, back, 0) != back)
            break;
        position = back;
        // The overlap is read twice and must count once: 16384 - 50 + 3666 gives 20000, the size
        // of the file.
        bytes_done -= LOG_SEARCH_OVERLAP;
        if (hooks && hooks->pump)
            hooks->pump(hooks->ctx);
        if (search_state == 2)
            break;
    }
    logf_close(file);
    return matched;
}

// Adds to bytes_total without zeroing it, so the caller resets the counters before each scan. The
// list returned is the caller's to free.
TextLine *log_viewer_scan_files(const char *folder, const char *search, int names_only, const LogScanHooks *hooks)
{
    const std::string dir = with_slash(folder);
    const int by_time = option_get(OPT_LOGVIEW_SORT) == 6;
    TextLine *files = nullptr;
    for (const LogEntry &e : list_folder(dir, "*.log")) {
        if (e.is_folder)
            continue;
        uint64_t size = 0;
        fsys_size64((dir + e.name).c_str(), &size);
        TextLine *head = list_append(files, e.name.c_str(), by_time ? (intptr_t)e.time : 0);
        if (!head)
            break;  // out of memory: what was gathered is listed
        files = head;
        // The head's prev is the tail, which is the node just appended. It takes the low 32 bits
        // of the size, while bytes_total takes all 64.
        files->prev->num2 = (intptr_t)(uint32_t)size;
        bytes_total += (int64_t)size;
    }
    // Sorting comes before filtering, and the kept names are appended in this order, so the result
    // needs no second sort.
    files = list_sort_lines(files, 5, nullptr);

    char text[BUF_NAME];
    buf_copy(text, search ? search : "");
    buf_truncate(text, BUF_NAME_CAP);
    // A plain search compares bytes exactly against file content that log_viewer_file_matches has
    // lowered, so the text must be lowered here first.
    for (char *p = text; *p; p++)
        if (*p >= 'A' && *p <= 'Z')
            *p = (char)(*p + 32);
    const int wildcard = strpbrk(text, "*?") != nullptr;
    if (!text[0])
        return files;

    TextLine *kept = nullptr;
    for (TextLine *t = files; t; t = t->next) {
        int match = wildcard ? text_match_wild(text, t->text, 0, 1) : text_find_nocase(t->text, text) != nullptr;
        if (!match && !names_only)
            match = log_viewer_file_matches((dir + t->text).c_str(), text, wildcard, hooks);
        // Tested before match is used: the file being read when the stop came is left out, and the
        // earlier matches are returned.
        if (search_state == 2)
            break;
        if (match) {
            TextLine *head = list_append(kept, t->text, t->tag);
            if (!head)
                break;
            kept = head;
            kept->prev->num2 = t->num2;
        }
    }
    list_free(&files);
    return kept;
}

void log_viewer_item_text(const char *name, int64_t size, char *out)
{
    char formatted[BUF_NAME] = "";
    num_format_bytes((double)size, formatted, 1, 1, 0, 0, 1);
    if (!formatted[0])
        snprintf(formatted, sizeof formatted, "%lld B", (long long)size);
    snprintf(out, BUF_LINE, "%s (%s)", name, formatted);
}

void log_viewer_item_name(const char *item, char *out)
{
    buf_copy(out, BUF_PATH, item ? item : "");
    char *blank = strrchr(out, ' ');
    if (blank)
        *blank = 0;
}

// Joins the files into target from the oldest to the newest and removes the sources only after the
// target has been closed without error, so a failure on the way leaves them in place.
int log_merge_files(TextLine *files, const char *target, int delete_flag)
{
    clear_suspended();
    if (!files || !target || !target[0]) {
        sound_error_beep(0);
        return 0;
    }
    struct Chosen {
        std::string path;
        uint64_t time;
        int is_target;
    };
    std::vector<Chosen> chosen;
    for (TextLine *t = files; t; t = t->next) {
        uint64_t time = 0;
        // Times are read before any log is closed, because the footer written on closing would
        // change them. A file without a readable time ends the merge while nothing has been
        // touched yet.
        if (!file_time(t->text, &time)) {
            sound_error_beep(0);
            return 0;
        }
        chosen.push_back(Chosen{t->text, time, path_equal(t->text, target)});
    }
    // Being stable, the sort keeps the list order for equal times: a, b, c with times 30, 10, 30
    // become b, a, c.
    std::stable_sort(chosen.begin(), chosen.end(), [](const Chosen &a, const Chosen &b) { return a.time < b.time; });
    int into_target = 0;
    for (const Chosen &c : chosen)
        into_target |= c.is_target;

    // A target among the files is rewritten through a temporary file, which goes into place
    // before any source goes; another target is appended to and cut back on failure.
    FileSave save;
    FILE *out = file_save_open(&save, target, !into_target);
    if (!out) {
        sound_error_beep(0);
        return reopen_suspended();
    }
    int ok = 1;
    char block[512];
    for (const Chosen &c : chosen) {
        if (suspend_writers(c.path.c_str()))
            continue;  // held nothing to merge
        intptr_t in = logf_open(c.path.c_str(), 1);
        if (in == LOG_CLOSED) {
            ok = 0;
            break;
        }
        for (;;) {
            int n = logf_read(in, block, sizeof block);
            if (n < 0 || (n > 0 && std::fwrite(block, 1, (size_t)n, out) != (size_t)n)) {
                ok = 0;
                break;
            }
            if (n < (int)sizeof block)
                break;
        }
        logf_close(in);
        if (!ok)
            break;
    }
    if (!file_save_close(&save, ok)) {
        sound_error_beep(0);
        return reopen_suspended();
    }
    // The target holds the merged text by now, so it must not go with the sources.
    if (delete_flag)
        for (const Chosen &c : chosen)
            if (!c.is_target)
                file_delete_via_rename(c.path.c_str());
    return reopen_suspended();
}

int log_viewer_rename(const char *folder, const char *old_name, const char *new_name)
{
    // A new name that differs only in case counts as no change and gives 0 without a beep.
    if (!new_name || !new_name[0] || text_equal_nocase(old_name, new_name))
        return 0;
    std::string dir = with_slash(folder);
    std::string from = dir + old_name, to = dir + new_name;
    clear_suspended();
    suspend_writers(from.c_str());
    int moved = file_move(from.c_str(), to.c_str(), 1) == 0;
    // The windows go on under their unchanged names, in new files with a session header.
    reopen_suspended();
    if (!moved)
        sound_error_beep(0);
    return moved;
}

// Neither clears the marks nor reopens logs: the marks gather over several calls, and the caller
// clears them before the first and reopens the logs after the last.
int log_viewer_delete(const char *folder, const char *name)
{
    std::string path = with_slash(folder) + name;
    if (suspend_writers(path.c_str()))
        return 1;
    if (file_exists(path.c_str(), FILE_EXISTS_FILE) && file_delete_or_recycle(path.c_str(), 1))
        return 1;
    sound_error_beep(0);
    return 0;
}

static void tidy(char *text)
{
    text_trim_left_char(text, ' ');
    text_trim_right_char(text, ' ');
    text_collapse_char(text, ' ');
}

void log_viewer_history_add_text(TextLine **history, const char *text)
{
    char entry[BUF_NAME];
    buf_copy(entry, text ? text : "");
    buf_truncate(entry, BUF_NAME_CAP);
    tidy(entry);
    if (!entry[0])
        return;
    // Pushing with the unique flag drops an older entry equal to it.
    TextLine *head = list_push_front(*history, entry, 1, 0);
    if (!head)
        return;
    *history = head;
    while (list_count(*history) > LOG_HISTORY_MAX)
        *history = list_pop_back(*history);
}

void log_viewer_history_store(TextLine *history)
{
    TextLine *list = nullptr;
    for (TextLine *t = history; t; t = t->next) {
        char entry[BUF_NAME];
        buf_copy(entry, t->text);
        tidy(entry);
        if (entry[0]) {
            TextLine *head = list_append(list, entry, 0);
            if (head)
                list = head;
        }
    }
    ini_write_numbered_list(list, "logmatch", "n", 0, settings_main_file);
    list_free(&list);
}

TextLine *log_viewer_history_load()
{
    TextLine *read = ini_read_numbered_list("logmatch", "n", nullptr, settings_main_file, 0);
    TextLine *history = nullptr;
    // The limit counts accepted entries, so blanks and repeats in the file use up none of the ten
    // places.
    for (TextLine *t = read; t && list_count(history) < LOG_HISTORY_MAX; t = t->next) {
        char entry[BUF_NAME];
        buf_copy(entry, t->text);
        tidy(entry);
        int seen = 0;
        // Compares without case and keeps the first of equal entries, which is the newer one
        // because the list runs newest first.
        for (TextLine *h = history; h && !seen; h = h->next)
            seen = text_equal_nocase(h->text, entry);
        if (entry[0] && !seen) {
            TextLine *head = list_append(history, entry, 0);
            if (head)
                history = head;
        }
    }
    list_free(&read);
    return history;
}

void log_viewer_closing(int by_button, int folder_selection, TextLine *history)
{
    if (by_button) {
        folder_index = folder_selection < 0 ? 0 : folder_selection;
        log_viewer_history_store(history);
    }
    viewer_window = nullptr;
}
