// The channels list: the LIST request, the replies shown through the filters and cached,
// the refill from the cache file, and the list settings with the list lock.
#include "irc/chanlist.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/cipher.h"
#include "core/files.h"
#include "core/ini.h"
#include "core/lock.h"
#include "core/match.h"
#include "core/numbers.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "core/textline.h"
#include "core/timefmt.h"
#include "dialogs/services.h"
#include "display/nicklist.h"
#include "display/print.h"
#include "irc/channel.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "app/childwin.h"
#include "win/window.h"

ChanlistFilters chanlist_filters = {3, 9999, -9, -9, -9, -9, 0, 0, 1, 1, "", "", "channels.txt"};
char chanlist_lock_record[BUF_LINE];
uint64_t (*chanlist_clock)() = time_ticks_ms;

namespace {

constexpr int CHANLIST_MSG_NO_CHANNELS = 3536;
constexpr int CHANLIST_MSG_DONE = 3538;
constexpr int CHANLIST_MSG_FROM = 3539;
constexpr int CHANLIST_MSG_ARRIVING = 3558;
constexpr int CHANLIST_MSG_EMPTY = 1401;
constexpr int CHANLIST_MSG_REFILL = 1402;
constexpr int CHANLIST_MSG_REFILLED = 1403;
constexpr const char *CHANLIST_SECTION = "channelslist";

// The cache file being written: a FileSave on the heap, so that only a listing that
// arrived whole replaces the previous one.
FileSave *chanlist_save_of(const ServerConnection *conn)
{
    // A record made zeroed holds 0 there, which names no file either.
    return conn->chanlist_file == -1 || conn->chanlist_file == 0 ? nullptr : (FileSave *)conn->chanlist_file;
}

FILE *chanlist_file_of(const ServerConnection *conn)
{
    FileSave *save = chanlist_save_of(conn);
    return save ? save->f : nullptr;
}

// Inside a burst of server lines a listing's window is drawn, and its progress caption set,
// once when the burst is over: row by row, with the caption and bars repainted every fifty
// entries, a large listing took minutes and kept the program from answering.
struct ChanlistHeld {
    int window_id;
    bool box_off;
    std::string caption;  // empty: none waiting
};
std::vector<ChanlistHeld> chanlist_held;

// Turning a box's drawing back on costs the window system some 20 ms: while a listing runs its
// box draws again at most four times a second.
constexpr uint64_t CHANLIST_DRAW_EVERY_MS = 250;
// A burst lasts some 10 ms, and each caption set repaints the window's title bar: a running
// listing's progress caption shows at most ten times a second.
constexpr uint64_t CHANLIST_CAPTION_EVERY_MS = 100;

// A list window's lines, packed: each entry's text goes into large blocks that never move, so
// that the box's rows can point into them. Kept as window lines, a node and a text each, a
// listing cost over three times its own bytes.
struct ChanlistLines {
    std::vector<std::unique_ptr<char[]>> blocks;
    char *free_at = nullptr;  // the room left in the last block
    size_t room = 0;
    std::deque<const char *> order;  // the window's line order
    bool refilled = false;           // read from a cache file

    // Moved, never copied: the box's rows point into the blocks.
    ChanlistLines() = default;
    ChanlistLines(const ChanlistLines &) = delete;
    ChanlistLines(ChanlistLines &&) = default;
    ChanlistLines &operator=(ChanlistLines &&) = default;
};

constexpr size_t CHANLIST_BLOCK_BYTES = 64 * 1024;

// Keeps a copy of the text (cut as a window line is) in front of or after the lines: the copy,
// or null when memory ran out. The row's user count goes just in front of the copy, read once
// for sorting: read at every comparison it cost most of a listing's time.
const char *chanlist_keep_line(ChanlistLines *lines, const char *text, bool in_front)
{
    const size_t length = strnlen(text, TEXTLINE_MAX);
    const size_t bytes_needed = sizeof(long) + length + 1;
    if (bytes_needed > lines->room) {
        const size_t bytes = std::max(bytes_needed, CHANLIST_BLOCK_BYTES);
        char *block = new (std::nothrow) char[bytes];
        if (!block)
            return nullptr;
        lines->blocks.emplace_back(block);
        lines->free_at = block;
        lines->room = bytes;
    }
    char *kept = lines->free_at + sizeof(long);
    memcpy(kept, text, length);
    kept[length] = 0;
    const long users = chanlist_row_users(kept);
    memcpy(lines->free_at, &users, sizeof users);
    lines->free_at += bytes_needed;
    lines->room -= bytes_needed;
    if (in_front)
        lines->order.push_front(kept);
    else
        lines->order.push_back(kept);
    return kept;
}

void chanlist_drop_lines(ChanlistLines *lines)
{
    *lines = ChanlistLines();
}

// What a list window's box shows, by window id: the box keeps no order of its own (a sorted
// box asked its owner to compare some seventeen times a row). The rows point into the view's
// own lines, and every path that drops those lines empties the box first. Rows of a running
// listing wait in `pending` until the burst of server lines is over and go in together.
struct ChanlistView {
    int window_id;
    std::vector<intptr_t> rows;
    // Each shown row's user count, beside the rows in their order: the search for a new row's
    // place reads these, not the rows scattered over the blocks.
    std::vector<long> keys;
    std::vector<intptr_t> pending;
    uint64_t drawn;  // when its box last drew again; 0: not yet in this listing
    uint64_t captioned;  // when a held progress caption was last shown; 0: not yet
    ChanlistLines lines;
};
std::vector<ChanlistView> chanlist_views;

const ChanlistView *chanlist_view_found(const Window *w)
{
    if (!w || w->kind != WIN_KIND_CHANLIST)
        return nullptr;
    for (const ChanlistView &v : chanlist_views)
        if (v.window_id == w->id)
            return &v;
    return nullptr;
}

ChanlistView *chanlist_view_of(int window_id)
{
    for (ChanlistView &v : chanlist_views)
        if (v.window_id == window_id)
            return &v;
    // The views of closed windows go here: there are never more than the open list windows.
    chanlist_views.erase(std::remove_if(chanlist_views.begin(), chanlist_views.end(),
                                        [](const ChanlistView &v) { return !win_find_by_id(v.window_id); }),
                         chanlist_views.end());
    chanlist_views.push_back(ChanlistView{window_id, {}, {}, {}, 0, 0, {}});
    return &chanlist_views.back();
}

// The user count kept in front of a row by chanlist_keep_line (every row of a view is one).
long chanlist_kept_users(intptr_t row)
{
    long users;
    memcpy(&users, (const char *)row - sizeof users, sizeof users);
    return users;
}

// The order the box shows: the sort mode's, and among equal rows the order they came in.
// Mode 3 keeps the order of arrival.
bool chanlist_row_before(intptr_t a, intptr_t b, int mode)
{
    if (mode == 1)
        return chanlist_compare_counted((const char *)a, chanlist_kept_users(a), (const char *)b,
                                        chanlist_kept_users(b), mode) < 0;
    return chanlist_compare_rows((const char *)a, (const char *)b, mode) < 0;
}

void chanlist_sort_rows(std::vector<intptr_t> *rows, int mode)
{
    if (mode != 3)
        std::stable_sort(rows->begin(), rows->end(),
                         [mode](intptr_t a, intptr_t b) { return chanlist_row_before(a, b, mode); });
}

void chanlist_rekey(ChanlistView *v)
{
    v->keys.resize(v->rows.size());
    for (size_t i = 0; i < v->rows.size(); i++)
        v->keys[i] = chanlist_kept_users(v->rows[i]);
}

// Hands the view's rows to the box in one step.
void chanlist_show_rows(Window *w, const ChanlistView &v)
{
    const NickListSeam *box = nicklist_seam();
    if (!box)
        return;
    if (box->set_rows) {
        box->set_rows(w->listHwnd, v.rows.data(), (int)v.rows.size());
        return;
    }
    for (int n = box->count(w->listHwnd); n > 0; n--)
        box->remove(w->listHwnd, n - 1);
    for (intptr_t row : v.rows)
        box->insert(w->listHwnd, -1, (const char *)row, row);
}

// Puts the rows waiting for the window's box into it, sorted once and merged with those shown.
void chanlist_flush_rows(Window *w)
{
    ChanlistView *v = chanlist_view_of(w->id);
    if (v->pending.empty())
        return;
    ServerConnection *conn = w->connection;
    const int mode = conn_is_valid(conn) ? conn->chanlist_sort : 0;
    std::vector<intptr_t> fresh;
    fresh.swap(v->pending);
    chanlist_sort_rows(&fresh, mode);
    const bool was_empty = v->rows.empty();
    if (mode == 3) {
        v->rows.insert(v->rows.end(), fresh.begin(), fresh.end());
        v->keys.clear();
    } else {
        // Each new row's place is searched for, not walked to: a burst of a thousand rows into
        // a box of 100,000 compares some 17,000 times rather than 100,000. The rows then move up
        // in place from the end: a fresh copy a burst left the heap with a trail of freed ones.
        const size_t old_count = v->rows.size();
        if (v->keys.size() != old_count)
            chanlist_rekey(v);
        std::vector<size_t> places(fresh.size());
        size_t from = 0;
        for (size_t i = 0; i < fresh.size(); i++) {
            auto first = v->rows.begin() + (ptrdiff_t)from, last = v->rows.begin() + (ptrdiff_t)old_count;
            if (mode == 1) {
                // Most rows differ in their count: only those with the same count are read.
                const long users = chanlist_kept_users(fresh[i]);
                auto keys = v->keys.begin();
                auto low = std::partition_point(keys + (ptrdiff_t)from, keys + (ptrdiff_t)old_count,
                                                [users](long k) { return k > users; });
                auto high = std::partition_point(low, keys + (ptrdiff_t)old_count,
                                                 [users](long k) { return k == users; });
                first = v->rows.begin() + (low - keys);
                last = v->rows.begin() + (high - keys);
            }
            auto at = std::upper_bound(first, last, fresh[i],
                                       [mode](intptr_t a, intptr_t b) { return chanlist_row_before(a, b, mode); });
            from = places[i] = (size_t)(at - v->rows.begin());
        }
        v->rows.resize(old_count + fresh.size());
        v->keys.resize(v->rows.size());
        size_t source = old_count, target = v->rows.size();
        for (size_t i = fresh.size(); i-- > 0;) {
            while (source > places[i]) {
                --target, --source;
                v->rows[target] = v->rows[source];
                v->keys[target] = v->keys[source];
            }
            --target;
            v->rows[target] = fresh[i];
            v->keys[target] = chanlist_kept_users(fresh[i]);
        }
    }
    chanlist_show_rows(w, *v);
    if (was_empty)
        if (const NickListSeam *box = nicklist_seam())
            box->set_sel(w->listHwnd, 0, 1);
}

ChanlistHeld *chanlist_held_of(Window *w)
{
    for (ChanlistHeld &h : chanlist_held)
        if (h.window_id == w->id)
            return &h;
    chanlist_held.push_back(ChanlistHeld{w->id, false, std::string()});
    return &chanlist_held.back();
}

// A caption set now wins over one waiting for the burst's end.
void chanlist_drop_held_caption(Window *w)
{
    for (ChanlistHeld &h : chanlist_held)
        if (h.window_id == w->id)
            h.caption.clear();
}

void chanlist_caption(Window *w, int id, ...)
{
    char text[BUF_LINE];
    va_list ap;
    va_start(ap, id);
    res_vformat(text, id, ap);
    va_end(ap);
    chanlist_drop_held_caption(w);
    irc_seam()->set_caption(w, text);
}

Window *chanlist_window_of(ServerConnection *conn)
{
    return conn_is_valid(conn) && conn->chanlist_window ? win_find_by_hwnd(conn->chanlist_window) : nullptr;
}

// Without draw_again the box's drawing stays off: a caller that fills it at once turns it on.
void chanlist_empty_box(Window *w, bool draw_again = true)
{
    ChanlistView *v = chanlist_view_of(w->id);
    v->rows.clear();
    v->keys.clear();
    v->pending.clear();
    const NickListSeam *box = nicklist_seam();
    int n = box ? box->count(w->listHwnd) : 0;
    if (n <= 0)
        return;
    // With drawing on every removal redrew the box: emptying a long listing froze the program
    // for minutes.
    box->redraw(w->listHwnd, 0);
    if (box->set_rows)
        box->set_rows(w->listHwnd, nullptr, 0);
    else
        for (; n > 0; n--)
            box->remove(w->listHwnd, n - 1);
    if (draw_again)
        box->redraw(w->listHwnd, 1);
}

void chanlist_empty_window(Window *w)
{
    chanlist_empty_box(w);
    chanlist_drop_lines(&chanlist_view_of(w->id)->lines);
    list_free(&w->lines);
    linebuf_changes++;
    list_free(&w->listHeader);
}

void chanlist_copy_filters(ServerConnection *conn, const ChanlistFilters &f)
{
    conn->list_min_users = f.min_users;
    conn->list_max_users = f.max_users;
    conn->list_created_min = f.created_min;
    conn->list_created_max = f.created_max;
    conn->list_topic_min = f.topic_min;
    conn->list_topic_max = f.topic_max;
    conn->list_match_topics = f.match_topics;
    conn->list_hide_on = f.hide_on;
    conn->list_skip_odd_names = f.skip_odd_names;
    conn->chanlist_sort = f.sort;
    buf_copy(conn->list_match_text, f.match_text);
    buf_copy(conn->list_hide_text, f.hide_text);
    buf_copy(conn->chanlist_file_name, f.file_name);
}

void chanlist_copy_filters(ChanlistFilters *f, const ServerConnection *conn)
{
    f->min_users = conn->list_min_users;
    f->max_users = conn->list_max_users;
    f->created_min = conn->list_created_min;
    f->created_max = conn->list_created_max;
    f->topic_min = conn->list_topic_min;
    f->topic_max = conn->list_topic_max;
    f->match_topics = conn->list_match_topics;
    f->hide_on = conn->list_hide_on;
    f->skip_odd_names = conn->list_skip_odd_names;
    f->sort = conn->chanlist_sort;
    buf_copy(f->match_text, conn->list_match_text);
    buf_copy(f->hide_text, conn->list_hide_text);
    buf_copy(f->file_name, conn->chanlist_file_name);
}

void chanlist_clamp_bounds(int32_t *low, int32_t *high)
{
    if (*low != -9 && *low < 0)
        *low = 0;
    if (*high != -9) {
        if (*low == -9) {
            if (*high < 0)
                *high = 0;
        } else if (*high < *low) {
            *high = *low;
        }
    }
}

void chanlist_clamp(int32_t *min, int32_t *max, int32_t *cmin, int32_t *cmax, int32_t *tmin, int32_t *tmax)
{
    if (*min < 0 || *min > 9999)
        *min = 0;
    if (*max < 0)
        *max = 9999;
    else if (*max < *min)
        *max = *min;
    else if (*max > 9999)
        *max = 9999;
    chanlist_clamp_bounds(cmin, cmax);
    chanlist_clamp_bounds(tmin, tmax);
}

// A channel whose name after its type character does not start with a letter or digit, or
// starts with '0' and then no letter or digit.
bool chanlist_odd_name(const char *channel)
{
    unsigned char second = channel[0] ? (unsigned char)channel[1] : 0;
    if (!isalnum(second))
        return true;
    return second == '0' && !isalnum((unsigned char)channel[2]);
}

// The first blank-separated word of a text.
std::string chanlist_first_word(const char *text)
{
    while (*text == ' ')
        text++;
    return std::string(text, strcspn(text, " "));
}

bool chanlist_has_feature(const char *features, char letter)
{
    for (const char *p = features; *p; p++)
        if (toupper((unsigned char)*p) == letter)
            return true;
    return false;
}

// ">min-1,<max+1" or "<max+1".
std::string chanlist_user_range(const ServerConnection *conn)
{
    char text[64];
    if (conn->list_min_users > 0)
        snprintf(text, sizeof text, ">%d,<%d", conn->list_min_users - 1, conn->list_max_users + 1);
    else
        snprintf(text, sizeof text, "<%d", conn->list_max_users + 1);
    return text;
}

void chanlist_add_param(std::string *params, const std::string &param)
{
    if (!params->empty())
        *params += ',';
    *params += param;
}

// A text cut to a line into a line buffer. Only the end mark is written: zeroing the rest of
// the buffer, as buf_copy does, cost more than the entry itself.
void chanlist_copy_cut(char *out, const char *text)
{
    const size_t length = strnlen(text, BUF_LINE_CAP);
    memcpy(out, text, length);
    out[length] = 0;
}

// The text of a 322 or 812 word, cut to a line.
void chanlist_word(const ServerLine *line, int index, char *out)
{
    out[0] = 0;
    if (index <= line->last_word && line->words[index])
        chanlist_copy_cut(out, line->words[index]);
}

// The search text of an entry: the channel, with a blank and the topic when topics count;
// lower-cased and without codes.
void chanlist_search_text(const char *channel, const char *topic, int with_topic, char *out)
{
    if (with_topic)
        snprintf(out, BUF_LINE, "%s %s", channel, topic);
    else
        chanlist_copy_cut(out, channel);
    text_strip_codes(out, 15);
    for (char *p = out; *p; p++)
        *p = (char)tolower((unsigned char)*p);
}

// show = the range, the hide text and the match text, as the entry and the refill use them.
int chanlist_passes(const ServerConnection *conn, const char *search, int *hidden)
{
    *hidden = 0;
    if (conn->list_hide_on && conn->list_hide_text[0] && chanlist_text_matches(conn->list_hide_text, search)) {
        *hidden = 1;
        return 0;
    }
    if (conn->list_match_text[0])
        return chanlist_text_matches(conn->list_match_text, search);
    return 1;
}

void chanlist_refresh_caption(Window *w, ServerConnection *conn)
{
    conn->chanlist_since_caption = 0;
    conn->chanlist_caption_time = chanlist_clock();
    if (print_hold_paints > 0) {
        char text[BUF_LINE];
        res_format(text, CHANLIST_MSG_ARRIVING, conn->chanlist_shown, conn->chanlist_total);
        chanlist_held_of(w)->caption = text;
        return;
    }
    chanlist_caption(w, CHANLIST_MSG_ARRIVING, conn->chanlist_shown, conn->chanlist_total);
}

void chanlist_store_secret(const char *key, const char *value)
{
    char text[BUF_LINE];
    buf_copy(text, value);
    if (!text[0] || !cipher_encrypt_text(text, cipher_key_text()))
        ini_write(CHANLIST_SECTION, key, nullptr, settings_main_file);
    else
        ini_write(CHANLIST_SECTION, key, text, settings_main_file);
}

void chanlist_read_secret(const char *key, char *out)
{
    ini_read(CHANLIST_SECTION, key, "", out, BUF_LINE, settings_main_file);
    if (out[0])
        cipher_decrypt_text(out, cipher_key_text());
}

void chanlist_migrate_files()
{
    TextLine *files = ini_read_numbered_list("channelfiles", "n", nullptr, settings_main_file, 0);
    if (!files)
        return;
    ini_write("channelfiles", nullptr, nullptr, settings_main_file);
    int first = 1;
    for (TextLine *f = files; f; f = f->next) {
        const char *name = strrchr(f->text, '\\');
        if (const char *slash = strrchr(f->text, '/'); slash && (!name || slash > name))
            name = slash;
        name = name ? name + 1 : f->text;
        if (!name[0] || !strchr(name, '.') || file_is_device(name))
            continue;
        char source[BUF_PATH], target[BUF_PATH];
        snprintf(source, sizeof source, "%s%s", settings_folder, name);
        chanlist_cache_path(name, target);
        if (!file_exists(source, FILE_EXISTS_FILE) || !file_move(source, target, 1))
            continue;
        if (first)
            ini_write(CHANLIST_SECTION, "last", name, settings_main_file);
        first = 0;
    }
    list_free(&files);
}

}  // namespace

// ---- Settings ------------------------------------------------------------------------------

void chanlist_cache_path(const char *name, char *out)
{
    buf_copy(out, BUF_PATH, settings_dir_chans);
    path_add_trailing_slash(out);
    buf_append(out, BUF_PATH, name);
}

void chanlist_load_hide_text()
{
    char text[BUF_LINE];
    chanlist_read_secret("chans", text);
    text_trim_left_char(text, ' ');
    text_trim_right_char(text, ' ');
    text_collapse_char(text, ' ');
    buf_copy(chanlist_filters.hide_text, text);
}

void chanlist_save_hide_text()
{
    chanlist_store_secret("chans", chanlist_filters.hide_text);
}

// The lock is kept as a salted hash. A password stored enciphered by an older version is
// taken once and replaced by its hash.
void chanlist_load_lock()
{
    char text[BUF_LINE];
    ini_read(CHANLIST_SECTION, "check", "", text, sizeof text, settings_main_file);
    uint32_t iterations;
    uint8_t salt[64], key[64];
    if (!text[0] || lock_record_parse(text, &iterations, salt, key)) {
        buf_copy(chanlist_lock_record, text);
        return;
    }
    chanlist_read_secret("check", text);
    chanlist_lock_record[0] = 0;
    if (text[0])
        chanlist_set_lock(text);
    else
        ini_write(CHANLIST_SECTION, "check", nullptr, settings_main_file);
}

void chanlist_save_lock()
{
    ini_write(CHANLIST_SECTION, "check", chanlist_lock_record[0] ? chanlist_lock_record : nullptr, settings_main_file);
}

int chanlist_set_lock(const char *password)
{
    char record[BUF_LINE];
    record[0] = 0;
    if (password && password[0] && !lock_hash_password(password, record))
        return 0;
    buf_copy(chanlist_lock_record, record);
    chanlist_save_lock();
    return 1;
}

int chanlist_lock_matches(const char *password)
{
    return chanlist_lock_record[0] && lock_verify_password(password ? password : "", chanlist_lock_record);
}

void chanlist_filters_to_options()
{
    option_set(OPT_CHANLIST_MIN_USERS, chanlist_filters.min_users);
    option_set(OPT_CHANLIST_MAX_USERS, chanlist_filters.max_users);
    option_set(OPT_CHANLIST_FILTER_1, chanlist_filters.match_topics);
    option_set(OPT_CHANLIST_FILTER_2, chanlist_filters.hide_on);
    option_set(OPT_CHANLIST_FILTER_3, chanlist_filters.skip_odd_names);
    option_set(OPT_CHANLIST_FILTER_SWITCH, chanlist_filters.sort);
}

void chanlist_load_settings()
{
    ChanlistFilters &f = chanlist_filters;
    f.match_text[0] = 0;
    f.min_users = option_get(OPT_CHANLIST_MIN_USERS);
    f.max_users = option_get(OPT_CHANLIST_MAX_USERS);
    f.match_topics = option_get(OPT_CHANLIST_FILTER_1);
    f.hide_on = option_get(OPT_CHANLIST_FILTER_2);
    f.skip_odd_names = option_get(OPT_CHANLIST_FILTER_3);
    f.sort = option_get(OPT_CHANLIST_FILTER_SWITCH);
    f.created_min = f.created_max = f.topic_min = f.topic_max = -9;
    chanlist_migrate_files();
    char name[BUF_PATH], path[BUF_PATH];
    ini_read(CHANLIST_SECTION, "last", "channels.txt", name, sizeof name, settings_main_file);
    chanlist_cache_path(name, path);
    if (!name[0] || file_is_device(name) || !file_exists(path, FILE_EXISTS_FILE))
        buf_copy(name, "channels.txt");
    buf_copy(f.file_name, name);
    chanlist_clamp_filters(nullptr);
    chanlist_load_hide_text();
    chanlist_load_lock();
}

void chanlist_save_settings()
{
    chanlist_save_hide_text();
    chanlist_save_lock();
    ini_write(CHANLIST_SECTION, "last", chanlist_filters.file_name[0] ? chanlist_filters.file_name : "channels.txt",
              settings_main_file);
}

TextLine *chanlist_load_history()
{
    TextLine *history = ini_read_numbered_list(CHANLIST_SECTION, "n", nullptr, settings_main_file, 0);
    if (!history)
        history = ini_read_numbered_list(CHANLIST_SECTION, "c", nullptr, settings_main_file, 0);
    return history;
}

void chanlist_save_history(TextLine **history, const char *match)
{
    if (match && match[0]) {
        for (TextLine *t = *history; t;) {
            TextLine *next = t->next;
            if (strcasecmp(t->text, match) == 0)
                *history = list_remove(*history, t);
            t = next;
        }
        if (TextLine *head = list_push_front(*history, match, 0, 0))
            *history = head;
    }
    ini_write_numbered_list(*history, CHANLIST_SECTION, "n", 20, settings_main_file);
}

void chanlist_clamp_filters(ServerConnection *conn)
{
    if (conn) {
        chanlist_clamp(&conn->list_min_users, &conn->list_max_users, &conn->list_created_min, &conn->list_created_max,
                       &conn->list_topic_min, &conn->list_topic_max);
        return;
    }
    ChanlistFilters &f = chanlist_filters;
    chanlist_clamp(&f.min_users, &f.max_users, &f.created_min, &f.created_max, &f.topic_min, &f.topic_max);
}

void chanlist_sync_filters(int to_dialog, ServerConnection *conn)
{
    if (!conn)
        return;
    if (to_dialog) {
        chanlist_clamp_filters(conn);
        chanlist_copy_filters(&chanlist_filters, conn);
    } else {
        chanlist_clamp_filters(nullptr);
        chanlist_copy_filters(conn, chanlist_filters);
    }
}

// ---- Matching ------------------------------------------------------------------------------

int chanlist_text_matches(const char *patterns, const char *text)
{
    if (!patterns || !text)
        return 0;
    const char *p = patterns;
    while (*p) {
        while (*p == ' ')
            p++;
        size_t len = strcspn(p, " ");
        if (!len)
            break;
        std::string pattern(p, len);
        p += len;
        if (len >= 2 && pattern.front() == '*' && pattern.back() == '*') {
            if (text_match_wild(pattern.c_str(), text, 0))
                return 1;
        } else if (len >= 3 && pattern.compare(0, 2, "!*") == 0 && pattern.back() == '*') {
            if (!text_match_wild(pattern.c_str() + 1, text, 0))
                return 1;
        } else if (text_find_nocase(text, pattern.c_str())) {
            return 1;
        }
    }
    return 0;
}

// ---- Request -------------------------------------------------------------------------------

int chanlist_request_line(const char *match, const ServerConnection *conn, char *out)
{
    const int own = match && match[0];
    if (conn->elist_seen) {
        const char *e = conn->elist_text;
        std::string params;
        if (own) {
            params = match;
        } else {
            if (chanlist_has_feature(e, 'U'))
                chanlist_add_param(&params, chanlist_user_range(conn));
            char bound[32];
            const struct {
                char letter, prefix;
                int32_t low, high;
            } times[] = {{'C', 'C', conn->list_created_min, conn->list_created_max},
                         {'T', 'T', conn->list_topic_min, conn->list_topic_max}};
            for (const auto &t : times) {
                if (!chanlist_has_feature(e, t.letter))
                    continue;
                if (t.low > 0) {
                    snprintf(bound, sizeof bound, "%c>%d", t.prefix, t.low - 1);
                    chanlist_add_param(&params, bound);
                }
                if (t.high >= 0) {
                    snprintf(bound, sizeof bound, "%c<%d", t.prefix, t.high + 1);
                    chanlist_add_param(&params, bound);
                }
            }
            const bool m = chanlist_has_feature(e, 'M'), n = chanlist_has_feature(e, 'N');
            if ((m || n) && conn->list_match_text[0] && (!conn->list_match_topics || chanlist_has_feature(e, 'P'))) {
                std::string word = chanlist_first_word(conn->list_match_text);
                const size_t len = word.size();
                if (len >= 2 && word.front() == '*' && word.back() == '*') {
                    if (m)
                        chanlist_add_param(&params, word);
                } else if (len >= 3 && word.compare(0, 2, "!*") == 0 && word.back() == '*') {
                    if (n)
                        chanlist_add_param(&params, word);
                } else if (len) {
                    chanlist_add_param(&params, "*" + word + "*");
                }
            }
        }
        std::string line = params.empty() ? "LIST\n" : "LIST " + params + "\n";
        buf_copy(out, BUF_LINE, line.c_str());
        return !own;
    }
    if (own) {
        snprintf(out, BUF_LINE, "LIST %s\n", match);
        return 0;
    }
    const int bits = conn->server_type_bits;
    std::string line;
    if (bits & 0x200) {
        line = "LIST\n";
    } else if (bits & 4) {
        line = "LIST " + chanlist_user_range(conn) + "\n";
    } else if ((bits & 8) || conn->safelist) {
        line = "LIST " + chanlist_user_range(conn);
        if (!conn->list_match_topics && conn->list_match_text[0])
            line += ",*" + chanlist_first_word(conn->list_match_text) + "*";
        line += "\n";
    } else if (bits & 0x20) {
        line = "LISTX " + chanlist_user_range(conn) + "\n";
    } else {
        line = "LIST\n";
    }
    buf_copy(out, BUF_LINE, line.c_str());
    return 1;
}

int chanlist_send_request(const char *match, ServerConnection *conn)
{
    if (!conn_is_valid(conn) || conn->chanlist_state != 0)
        return 0;
    // The cache file named after the network stays: each network's listing keeps its own.
    char file_name[BUF_PATH];
    buf_copy(file_name, conn->chanlist_file_name);
    chanlist_sync_filters(0, conn);
    if (file_name[0])
        buf_copy(conn->chanlist_file_name, file_name);
    conn->chanlist_state = 1;
    conn->chanlist_save = 1;
    chanlist_close_file(conn, 0);
    conn->chanlist_stop_sent = 0;
    conn->chanlist_since_caption = conn->chanlist_total = conn->chanlist_shown = 0;
    if (Window *w = chanlist_window_of(conn)) {
        chanlist_empty_window(w);
        chanlist_caption(w, CHANLIST_MSG_EMPTY);
        irc_seam()->activate_window(w->hwnd, 0);
    }
    if (!conn_is_valid(conn))
        return 0;
    char line[BUF_LINE];
    conn->chanlist_save = chanlist_request_line(match, conn, line);
    irc_send_line(line, 0, conn);
    return 1;
}

void chanlist_send_stop(ServerConnection *conn)
{
    if (!conn_is_valid(conn) || conn->chanlist_state == 0 || conn->chanlist_stop_sent)
        return;
    conn->chanlist_stop_sent = 1;
    irc_send_line("LIST stop\n", 0, conn);
}

// ---- Receiving -----------------------------------------------------------------------------

void chanlist_close_file(ServerConnection *conn, int keep)
{
    if (FileSave *save = chanlist_save_of(conn)) {
        file_save_close(save, keep);
        delete save;
    }
    conn->chanlist_file = -1;
}

void chanlist_begin(ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    conn->chanlist_state = 2;
    conn->chanlist_stop_sent = 0;
    conn->chanlist_caption_time = 0;
    conn->chanlist_since_caption = conn->chanlist_total = conn->chanlist_shown = 0;
    const IrcSeam *seam = irc_seam();
    Window *w = chanlist_window_of(conn);
    const bool created = !w;
    if (!w) {
        w = seam->create_window(CHANLIST_WINDOW_NAME, WIN_KIND_CHANLIST, 0, conn);
        if (!conn_is_valid(conn))
            return;
        conn->chanlist_window = w ? w->hwnd : nullptr;
        if (!w)
            return;
    }
    chanlist_empty_window(w);
    // The first burst of a listing draws its box and shows its caption.
    chanlist_view_of(w->id)->drawn = 0;
    chanlist_view_of(w->id)->captioned = 0;
    HWND hwnd = w->hwnd;
    if (created)
        seam->activate_window(hwnd, 4);
    else
        seam->list_window_steps(w, LIST_WIN_UNMARK_HIDDEN);
    w = chanlist_window_of(conn);
    if (!w || w->hwnd != hwnd)
        return;
    chanlist_caption(w, CHANLIST_MSG_NO_CHANNELS);
    if (!conn->chanlist_save)
        return;
    chanlist_close_file(conn, 0);
    char path[BUF_PATH];
    chanlist_cache_path(conn->chanlist_file_name[0] ? conn->chanlist_file_name : "channels.txt", path);
    FileSave *save = new FileSave;
    FILE *f = file_is_device(path) ? nullptr : file_save_open(save, path, 0);
    if (!f) {
        delete save;
        return;
    }
    conn->chanlist_file = (intptr_t)save;
    char header[BUF_LINE];
    snprintf(header, sizeof header, "%s %s", conn->server_name, time_format_default((int64_t)time(nullptr)));
    if (TextLine *head = list_append(w->listHeader, header, 0))
        w->listHeader = head;
    fprintf(f, "%s\r\n", header);
}

void chanlist_on_entry(ServerLine *line)
{
    ServerConnection *conn = line ? line->conn : nullptr;
    if (!conn_is_valid(conn))
        return;
    if (conn->chanlist_state != 2)
        chanlist_begin(conn);
    Window *w = chanlist_window_of(conn);
    if (!w)
        return;
    const bool ircx = line->numeric == 812;
    char channel[BUF_LINE], users[BUF_LINE], topic[BUF_LINE];
    chanlist_word(line, 3, channel);
    chanlist_word(line, ircx ? 5 : 4, users);
    chanlist_word(line, ircx ? 7 : 5, topic);
    if (!channel[0] || strlen(channel) > 50 || strchr(channel, '\t') || !lock_channel_allowed(channel, 0, conn))
        return;
    int show = 1, save = 1;
    const long count = strtol(users, nullptr, 10);
    if (count < conn->list_min_users || count > conn->list_max_users)
        show = 0;
    irc_convert_ansi(topic);
    if (show) {
        char search[BUF_LINE];
        chanlist_search_text(channel, topic, conn->list_match_topics, search);
        int hidden;
        show = chanlist_passes(conn, search, &hidden);
        if (hidden)
            save = 0;
    }
    char entry[BUF_LINE];
    if (topic[0])
        snprintf(entry, sizeof entry, " %s\t%s\t%s", channel, users, topic);
    else
        snprintf(entry, sizeof entry, " %s\t%s", channel, users);
    if (strchr(entry, 26))
        return;
    HWND hwnd = w->hwnd;
    if (!chan_raw_event(line))
        return;
    w = chanlist_window_of(conn);
    if (!w || w->hwnd != hwnd)
        return;
    ChanlistView *view = chanlist_view_of(w->id);
    const char *kept = chanlist_keep_line(&view->lines, entry, true);
    if (!kept)
        return;
    linebuf_changes++;
    if (conn->list_skip_odd_names && chanlist_odd_name(channel))
        show = save = 0;
    if (show) {
        if (const NickListSeam *box = nicklist_seam()) {
            // Inside a burst the rows wait for its end and go into the box together.
            view->pending.push_back((intptr_t)kept);
            if (print_hold_paints > 0) {
                ChanlistHeld *held = chanlist_held_of(w);
                if (!held->box_off) {
                    box->redraw(w->listHwnd, 0);
                    held->box_off = true;
                }
            } else {
                chanlist_flush_rows(w);
            }
        }
        conn->chanlist_shown++;
    }
    if (save) {
        if (FILE *f = chanlist_file_of(conn)) {
            // One write a line: a formatted write went to the file a character at a time.
            char cached[3 * BUF_LINE + 8];
            int n = topic[0] ? snprintf(cached, sizeof cached, "%s %s %s\r\n", channel, users, topic)
                             : snprintf(cached, sizeof cached, "%s %s\r\n", channel, users);
            if (n > 0)
                fwrite(cached, 1, (size_t)n < sizeof cached ? (size_t)n : sizeof cached - 1, f);
        }
    }
    conn->chanlist_total++;
    conn->chanlist_since_caption++;
    if (conn->chanlist_since_caption >= 50 || chanlist_clock() - conn->chanlist_caption_time > 100)
        chanlist_refresh_caption(w, conn);
}

void chanlist_finish(ServerConnection *conn)
{
    if (!conn_is_valid(conn) || conn->chanlist_state == 0)
        return;
    if (conn->chanlist_state != 2)
        chanlist_begin(conn);
    if (!conn_is_valid(conn))
        return;
    chanlist_close_file(conn, 1);
    if (Window *w = chanlist_window_of(conn)) {
        chanlist_flush_rows(w);
        char caption[BUF_LINE];
        chanlist_drop_held_caption(w);
        res_format(caption, CHANLIST_MSG_DONE, conn->chanlist_shown, conn->chanlist_total);
        if (w->listHeader) {
            buf_append(caption, BUF_LINE, res_string(CHANLIST_MSG_FROM, nullptr));
            buf_append(caption, BUF_LINE, w->listHeader->text);
        }
        irc_seam()->set_caption(w, caption);
        irc_seam()->list_window_steps(w, LIST_WIN_EXTENT);
        if (const NickListSeam *box = nicklist_seam()) {
            int caret = box->get_caret(w->listHwnd);
            if (box->count(w->listHwnd) > 0) {
                if (box->get_top(w->listHwnd) == 0 || caret < 0 || !box->get_sel(w->listHwnd, caret))
                    caret = 0;
                box->set_sel(w->listHwnd, caret, 1);
            }
        }
        irc_seam()->list_window_steps(w, LIST_WIN_ATTENTION | LIST_WIN_REACTIVATE);
    }
    if (!conn_is_valid(conn))
        return;
    conn->chanlist_state = 0;
    conn->chanlist_stop_sent = 0;
    conn->chanlist_caption_time = 0;
    if (conn_is_connected(conn))
        sound_error_beep(0);
}

void chanlist_release_held(int every)
{
    std::vector<ChanlistHeld> held;
    held.swap(chanlist_held);
    const uint64_t now = chanlist_clock();
    for (const ChanlistHeld &h : held) {
        // The caption may run script hooks: the window is looked up again for each step.
        Window *w = win_find_by_id(h.window_id);
        if (w)
            chanlist_flush_rows(w);
        ChanlistHeld later{h.window_id, false, std::string()};
        if (w) {
            ServerConnection *conn = w->connection;
            const bool running = conn_is_valid(conn) && conn->chanlist_state == 2 && chanlist_window_of(conn) == w;
            ChanlistView *view = chanlist_view_of(h.window_id);
            if (h.box_off) {
                if (!every && running && view->drawn && now - view->drawn < CHANLIST_DRAW_EVERY_MS) {
                    later.box_off = true;
                } else if (const NickListSeam *box = nicklist_seam()) {
                    view->drawn = now;
                    box->redraw(w->listHwnd, 1);
                }
            }
            if (!h.caption.empty() && !every && running && view->captioned &&
                now - view->captioned < CHANLIST_CAPTION_EVERY_MS)
                later.caption = h.caption;
        }
        if (later.box_off || !later.caption.empty()) {
            // Entries of this window held meanwhile are newer: they win.
            ChanlistHeld *kept = nullptr;
            for (ChanlistHeld &k : chanlist_held)
                if (k.window_id == h.window_id)
                    kept = &k;
            if (!kept) {
                chanlist_held.push_back(later);
            } else {
                kept->box_off = kept->box_off || later.box_off;
                if (kept->caption.empty())
                    kept->caption = later.caption;
            }
        }
        w = win_find_by_id(h.window_id);
        if (w && !h.caption.empty() && later.caption.empty()) {
            chanlist_view_of(h.window_id)->captioned = now;
            irc_seam()->set_caption(w, h.caption.c_str());
        }
    }
}

void chanlist_forget_window(int window_id)
{
    chanlist_views.erase(std::remove_if(chanlist_views.begin(), chanlist_views.end(),
                                        [window_id](const ChanlistView &v) { return v.window_id == window_id; }),
                         chanlist_views.end());
}

int chanlist_views_kept()
{
    return (int)chanlist_views.size();
}

int chanlist_line_count(const Window *w)
{
    const ChanlistView *v = chanlist_view_found(w);
    return v ? (int)v->lines.order.size() : 0;
}

const char *chanlist_line_text(const Window *w, int index)
{
    const ChanlistView *v = chanlist_view_found(w);
    return v && index >= 0 && (size_t)index < v->lines.order.size() ? v->lines.order[(size_t)index] : nullptr;
}

intptr_t chanlist_line_tag(const Window *w, int index)
{
    const char *text = chanlist_line_text(w, index);
    if (!text || !chanlist_view_found(w)->lines.refilled)
        return 0;
    // A refilled line carries its user count, or 1 when the count is not a plain number.
    const char *tab = strchr(text, '\t');
    return tab && isdigit((unsigned char)tab[1]) ? strtol(tab + 1, nullptr, 10) : 1;
}

// ---- Cache and refill ----------------------------------------------------------------------

int chanlist_parse_cache_line(const char *line, char *out, long *users)
{
    out[0] = 0;
    const char *p = line;
    while (*p == ' ')
        p++;
    const char *blank = strchr(p, ' ');
    if (!blank || blank == p)
        return 0;
    std::string channel(p, blank - p);
    p = blank;
    while (*p == ' ')
        p++;
    size_t len = strcspn(p, " ");
    std::string count(p, len);
    if (count.empty() || !num_is_integer(count.c_str()))
        return 0;
    p += len;
    while (*p == ' ')
        p++;
    if (*p)
        snprintf(out, BUF_LINE, " %s\t%s\t%s", channel.c_str(), count.c_str(), p);
    else
        snprintf(out, BUF_LINE, " %s\t%s", channel.c_str(), count.c_str());
    if (users)
        *users = strtol(count.c_str(), nullptr, 10);
    return 1;
}

int chanlist_read_cache_line(FILE *file, char *out, int raw)
{
    char text[BUF_LINE];
    for (;;) {
        size_t n = 0;
        int c;
        bool any = false;
        while ((c = fgetc(file)) != EOF) {
            any = true;
            if (c == '\n')
                break;
            if (n < BUF_LINE_CAP)
                text[n++] = (char)c;
        }
        if (!any)
            return 0;
        if (n && text[n - 1] == '\r')
            n--;
        text[n] = 0;
        if (raw) {
            buf_copy(out, BUF_LINE, text);
            return 1;
        }
        if (chanlist_parse_cache_line(text, out, nullptr))
            return 1;
    }
}

int chanlist_load_cache(ServerConnection *conn)
{
    Window *w = chanlist_window_of(conn);
    if (!w)
        return 0;
    chanlist_empty_window(w);
    ChanlistLines *lines = &chanlist_view_of(w->id)->lines;
    lines->refilled = true;
    char path[BUF_PATH];
    chanlist_cache_path(conn->chanlist_file_name[0] ? conn->chanlist_file_name : "channels.txt", path);
    FILE *f = file_is_device(path) ? nullptr : ini_os_fopen(path, "rb");
    if (!f)
        return 0;
    char text[BUF_LINE];
    if (chanlist_read_cache_line(f, text, 1)) {
        if (TextLine *head = list_append(w->listHeader, text, 0))
            w->listHeader = head;
        while (chanlist_read_cache_line(f, text, 0)) {
            if (!chanlist_keep_line(lines, text, false))
                break;
            linebuf_changes++;
        }
    }
    fclose(f);
    return 1;
}

void chanlist_fill_window(int reload, ServerConnection *conn)
{
    Window *w = chanlist_window_of(conn);
    if (!w)
        return;
    const IrcSeam *seam = irc_seam();
    const NickListSeam *box = nicklist_seam();
    HWND hwnd = w->hwnd;
    seam->wait_cursor(1);
    // The box is drawn again only once it is full: drawn empty in between, its scroll bars went
    // away and came back, eight drawings of them under Wine at some 20 ms each.
    if (box)
        box->redraw(w->listHwnd, 0);
    chanlist_empty_box(w, false);
    if (reload)
        chanlist_empty_window(w);
    chanlist_sync_filters(0, conn);
    conn->chanlist_since_caption = conn->chanlist_total = conn->chanlist_shown = 0;
    chanlist_caption(w, CHANLIST_MSG_REFILL, 0, 0);
    seam->activate_window(hwnd, 0);
    w = chanlist_window_of(conn);
    if (!w || w->hwnd != hwnd) {
        seam->wait_cursor(0);
        return;
    }
    bool loaded = !chanlist_view_of(w->id)->lines.order.empty() || chanlist_load_cache(conn);
    std::vector<intptr_t> shown;
    if (loaded) {
        int since = 0;
        // Each caption costs the window system milliseconds: progress shows at most ten times
        // a second.
        uint64_t caption_time = chanlist_clock();
        // Captions run no scripts: the lines stay as they are while the walk runs.
        for (const char *line : chanlist_view_of(w->id)->lines.order) {
            char text[BUF_LINE];
            const char *p = line;
            while (*p == ' ')
                p++;
            buf_copy(text, p);
            text_strip_codes(text, 15);
            char *tab = strchr(text, '\t');
            if (!text[0] || !tab)
                continue;
            std::string channel(text, tab - text);
            if (!lock_channel_allowed(channel.c_str(), 0, conn))
                continue;
            conn->chanlist_total++;
            const char *users = tab + 1;
            const char *tab2 = strchr(users, '\t');
            std::string count(users, tab2 ? (size_t)(tab2 - users) : strlen(users));
            if (!count.empty()) {
                long n = strtol(count.c_str(), nullptr, 10);
                if (n >= conn->list_min_users && n <= conn->list_max_users) {
                    char search[BUF_LINE];
                    if (conn->list_match_topics)
                        buf_copy(search, text);
                    else
                        buf_copy(search, channel.c_str());
                    for (char *s = search; *s; s++)
                        *s = (char)tolower((unsigned char)*s);
                    int hidden;
                    bool show = chanlist_passes(conn, search, &hidden);
                    if (show && conn->list_skip_odd_names && chanlist_odd_name(channel.c_str()))
                        show = false;
                    if (show) {
                        shown.push_back((intptr_t)line);
                        conn->chanlist_shown++;
                    }
                }
            }
            if (++since == 103) {
                since = 0;
                const uint64_t now = chanlist_clock();
                if (now - caption_time >= 100) {
                    caption_time = now;
                    chanlist_caption(w, CHANLIST_MSG_REFILL, conn->chanlist_shown, conn->chanlist_total);
                }
            }
        }
        if (w->listHeader)
            chanlist_caption(w, CHANLIST_MSG_REFILLED, conn->chanlist_shown, conn->chanlist_total, w->listHeader->text);
        else
            chanlist_caption(w, CHANLIST_MSG_REFILL, conn->chanlist_shown, conn->chanlist_total);
    }
    // Sorted once here: the box sorting row by row compared each row some seventeen times
    // through the window system.
    ChanlistView *view = chanlist_view_of(w->id);
    chanlist_sort_rows(&shown, conn->chanlist_sort);
    view->rows.swap(shown);
    chanlist_rekey(view);
    chanlist_show_rows(w, *view);
    seam->list_window_steps(w, LIST_WIN_EXTENT);
    if (box) {
        box->redraw(w->listHwnd, 1);
        if (box->count(w->listHwnd) > 0)
            box->set_sel(w->listHwnd, 0, 1);
    }
    seam->list_window_steps(w, LIST_WIN_FOCUS);
    seam->wait_cursor(0);
}

int chanlist_save_window(HWND window, const char *path)
{
    Window *w = win_find_by_hwnd(window);
    // Through a temporary file: a failed save keeps the file as it was.
    FileSave save;
    FILE *f = w && path && path[0] && !file_is_device(path) ? file_save_open(&save, path, 0) : nullptr;
    if (!f) {
        sound_error_beep(0);
        return 0;
    }
    const IrcSeam *seam = irc_seam();
    seam->wait_cursor(1);
    // The first line of a cache file is its header: a window without one gets an empty line,
    // so that reading the file back keeps the first channel.
    bool ok = fprintf(f, "%s\r\n", w->listHeader ? w->listHeader->text : "") >= 0;
    const NickListSeam *box = nicklist_seam();
    const int count = box ? box->count(w->listHwnd) : 0;
    for (int i = 0; i < count && ok; i++) {
        const char *item = (const char *)box->get_data(w->listHwnd, i);
        if (!item)
            continue;
        while (*item == ' ')
            item++;
        const char *tab = strchr(item, '\t');
        if (!tab)
            continue;
        const char *users = tab + 1;
        const char *topic = strchr(users, '\t');
        const int users_length = topic ? (int)(topic - users) : (int)strlen(users);
        ok = fprintf(f, "%.*s", (int)(tab - item), item) >= 0;
        if (ok && users_length > 0)
            ok = fprintf(f, " %.*s", users_length, users) >= 0;
        if (ok && topic && topic[1])
            ok = fprintf(f, " %s", topic + 1) >= 0;
        if (ok)
            ok = fputs("\r\n", f) >= 0;
    }
    if (!file_save_close(&save, ok))
        ok = false;
    seam->wait_cursor(0);
    if (!ok)
        sound_error_beep(0);
    return ok ? 1 : 0;
}

void chanlist_save_list(ServerConnection *conn)
{
    Window *w = conn_is_valid(conn) ? chanlist_window_of(conn) : nullptr;
    if (!chanlist_line_count(w)) {
        sound_error_beep(0);
        return;
    }
    HWND hwnd = w->hwnd;
    buf_copy(dlg_file_folder, settings_folder);
    buf_copy(dlg_file_name, "newlist.txt");
    char title[BUF_LINE];
    res_string(5103, title);
    if (!dlg_choose_file(hwnd, 3, title, nullptr, 0))
        return;
    // The dialog ran a message loop: the window may be gone.
    if (!win_find_by_hwnd(hwnd))
        return;
    char path[BUF_PATH];
    buf_copy(path, dlg_file_folder);
    buf_append(path, BUF_PATH, dlg_file_name);
    chanlist_save_window(hwnd, path);
}

HWND chanlist_dialog_hwnd = nullptr;

#ifndef _WIN32
// The native build has no dialogs.
void chanlist_open_dialog(int placement)
{
}
#endif
