// The URL list's entries, look-up and file.
#include "media/urls.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/ini.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/textline.h"
#include "core/files.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/sort.h"
#include "dialogs/prompts.h"
#include "display/colour.h"
#include "display/print.h"
#include "extensions/services.h"
#include "media/services.h"
#include "script/records.h"
#include "app/childwin.h"
#include "app/frame.h"
#include "app/services.h"
#include "win/window.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>

int urls_changed;

// "* Not opened: %s is no web address"
constexpr int STR_URL_NOT_WEB = 5704;

const char *urls_entry_address(const TextLine *entry)
{
    if (!entry || !entry->text)
        return nullptr;
    const char *at = strstr(entry->text, "URL:");
    return at ? at + 4 : nullptr;
}

void urls_entry_description(char *out, size_t size, const char *description)
{
    if (!size)
        return;
    snprintf(out, size, "%s", description ? description : "");
    for (char *at = strstr(out, "URL:"); at; at = strstr(at + 3, "URL:"))
        at[3] = ' ';
}

void urls_entry_make(char *out, size_t size, char mark, const char *description, const char *address)
{
    char kept[BUF_LINE];
    urls_entry_description(kept, sizeof kept, description);
    snprintf(out, size, "%c:%sURL:%s", mark, kept, address ? address : "");
}

static int urls_same(const char *entry_text, const char *want, size_t want_len)
{
    return strlen(entry_text) == want_len && strncasecmp(entry_text, want, want_len) == 0;
}

static TextLine *urls_scan(const char *text, size_t len, int with_prefix)
{
    for (TextLine *e = url_list; e; e = e->next) {
        const char *address = urls_entry_address(e);
        if (!address)
            continue;
        if (with_prefix) {
            if (urls_same(address - 4, text, len))
                return e;
            continue;
        }
        if (urls_same(address, text, len))
            return e;
        const char *scheme = strstr(address, "://");
        if (scheme && scheme[3] && urls_same(scheme + 3, text, len))
            return e;
    }
    return nullptr;
}

// The catcher looks every caught address up before adding it, so a scan of the whole list
// per look-up grew with the list. The index maps an address without regard to case (and, in
// the second map, also the part after its "://") to the first entry in list order holding it,
// which is the entry the scan finds. urls_append keeps it current; any other change of the list
// forgets it, and the head and tail it was made on catch most changes not announced. The
// first look-up after a change scans: edits that look up once per change (/url add) would
// otherwise pay for a whole index each time.
namespace {
// A key points into an entry's text (or the text looked up), so building the index copies
// nothing; the texts outlive the index, which is forgotten when they change.
struct UrlKey {
    const char *text;
    size_t len;
};
struct UrlKeyHash {
    size_t operator()(const UrlKey &k) const
    {
        uint64_t h = 1469598103934665603ull;
        for (size_t i = 0; i < k.len; i++)
            h = (h ^ (unsigned char)tolower((unsigned char)k.text[i])) * 1099511628211ull;
        return (size_t)h;
    }
};
struct UrlKeySame {
    bool operator()(const UrlKey &a, const UrlKey &b) const
    {
        return a.len == b.len && strncasecmp(a.text, b.text, a.len) == 0;
    }
};
using UrlKeyMap = std::unordered_map<UrlKey, TextLine *, UrlKeyHash, UrlKeySame>;

struct UrlIndex {
    UrlKeyMap by_address;  // whole address
    UrlKeyMap by_either;   // whole, or after "://"
    const TextLine *head = nullptr, *tail = nullptr;
    std::string head_text, tail_text;  // a list freed and made again may reuse the nodes
    bool known = false;                // the ends are this list's
    bool scanned = false;              // looked up once since they were taken
    bool built = false;
};
UrlIndex url_index;

void urls_index_note(TextLine *e)
{
    const char *address = urls_entry_address(e);
    if (!address)
        return;
    UrlKey whole{address, strlen(address)};
    url_index.by_address.emplace(whole, e);
    url_index.by_either.emplace(whole, e);
    const char *scheme = strstr(address, "://");
    if (scheme && scheme[3])
        url_index.by_either.emplace(UrlKey{scheme + 3, strlen(scheme + 3)}, e);
}

const char *urls_text_of(const TextLine *e)
{
    return e && e->text ? e->text : "";
}

void urls_index_remember_ends()
{
    url_index.head = url_list;
    url_index.tail = url_list ? url_list->prev : nullptr;
    url_index.head_text = urls_text_of(url_index.head);
    url_index.tail_text = urls_text_of(url_index.tail);
}

void urls_index_build()
{
    url_index.by_address.clear();
    url_index.by_either.clear();
    size_t count = 0;
    for (TextLine *e = url_list; e; e = e->next)
        count++;
    url_index.by_address.reserve(count);
    url_index.by_either.reserve(2 * count);
    for (TextLine *e = url_list; e; e = e->next)
        urls_index_note(e);
    url_index.built = true;
}

bool urls_index_ends_hold()
{
    const TextLine *tail = url_list ? url_list->prev : nullptr;
    return url_index.known && url_index.head == url_list && url_index.tail == tail &&
           url_index.head_text == urls_text_of(url_list) && url_index.tail_text == urls_text_of(tail);
}
}  // namespace

void urls_index_forget()
{
    url_index.known = url_index.scanned = url_index.built = false;
}

TextLine *urls_find(const char *text, int with_prefix)
{
    if (!text)
        return nullptr;
    if (!urls_index_ends_hold()) {
        urls_index_forget();
        urls_index_remember_ends();
        url_index.known = true;
    }
    bool scan = !url_index.built && !url_index.scanned;
    if (scan)
        url_index.scanned = true;
    else if (!url_index.built)
        urls_index_build();
    size_t len = strlen(text);
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) {
            size_t cut = len;
            while (cut > 0 && text[cut - 1] == '/')
                cut--;
            if (cut == len)
                break;
            len = cut;
        }
        if (scan) {
            if (TextLine *e = urls_scan(text, len, with_prefix))
                return e;
            continue;
        }
        if (with_prefix) {
            if (len < 4 || strncasecmp(text, "URL:", 4) != 0)
                continue;
            auto hit = url_index.by_address.find(UrlKey{text + 4, len - 4});
            if (hit != url_index.by_address.end())
                return hit->second;
            continue;
        }
        auto hit = url_index.by_either.find(UrlKey{text, len});
        if (hit != url_index.by_either.end())
            return hit->second;
    }
    return nullptr;
}

int urls_write(int drop_caught)
{
    if (drop_caught) {
        for (TextLine *e = url_list; e; e = e->next)
            if (e->text && e->text[0] == '?') {
                e->text[0] = 0;
                urls_changed = 1;
                urls_index_forget();
            }
    }
    if (!urls_changed)
        return 1;
    if (!ini_file_write_section(settings_urls_file, "[urls]", url_list))
        return 0;
    urls_changed = 0;
    return 1;
}

void urls_load(const char *file)
{
    list_free(&url_list);
    url_list = ini_file_read_section(file, "[urls]", 2, 0);
    urls_index_forget();
    urls_changed = 0;
}

TextLine *urls_append(const char *entry)
{
    bool kept_up = urls_index_ends_hold();
    TextLine *head = list_append(url_list, entry, 0);
    if (!head)
        return nullptr;
    url_list = head;
    if (kept_up) {
        if (url_index.built)
            urls_index_note(head->prev);
        urls_index_remember_ends();
    } else {
        urls_index_forget();
    }
    return head->prev;
}

void urls_remove(TextLine *entry)
{
    url_list = list_remove(url_list, entry);
    urls_index_forget();
}

void urls_sort()
{
    url_list = list_sort_lines(url_list, SORT_URLS, nullptr);
    urls_index_forget();
}

// A list in order before gets its last entry moved to where a stable sort puts it (after its
// equals) in one pass; only a list out of order is sorted whole.
void urls_sort_last()
{
    urls_index_forget();
    TextLine *head = url_list;
    if (!head)
        return;
    TextLine *added = head->prev;
    TextLine *after = nullptr;  // the last entry that sorts before or with the new one
    for (TextLine *e = head; e != added; e = e->next) {
        if (e->next != added && sort_compare_lines(e, e->next, SORT_URLS, nullptr) > 0) {
            url_list = list_sort_lines(head, SORT_URLS, nullptr);
            return;
        }
        if (sort_compare_lines(e, added, SORT_URLS, nullptr) <= 0)
            after = e;
    }
    if (added == head || (after && after->next == added))
        return;
    // Unlink the tail and put it after `after` (or in front).
    TextLine *tail = added->prev;
    tail->next = nullptr;
    head->prev = tail;
    added->next = after ? after->next : head;
    added->prev = after ? after : tail;
    if (after) {
        after->next->prev = added;
        after->next = added;
        return;
    }
    head->prev = added;
    added->prev = tail;
    url_list = added;
}

// The index keys on addresses, which a mark leaves alone; only the ends it was made on are
// taken again when the entry is one of them.
void urls_set_mark(TextLine *entry, char mark)
{
    if (!entry || !entry->text || !entry->text[0])
        return;
    const bool held = urls_index_ends_hold();
    entry->text[0] = mark;
    if (held)
        urls_index_remember_ends();
}

void urls_free()
{
    list_free(&url_list);
    urls_index_forget();
}

void urls_save(int drop_caught)
{
    urls_write(drop_caught);
}

// ---- The prefix table, the catcher and the opener ---------------------------------------------

const UrlPrefixRule url_prefix_rules[] = {
    {"aim:", 1, URL_ROW_SHELL | URL_ROW_DROP_SLASHES},
    {"callto:", 1, URL_ROW_SHELL | URL_ROW_DROP_SLASHES},
    {"ftp:", 1, URL_ROW_FORCE_SLASHES | URL_ROW_OPEN_CAUGHT},
    {"ftps:", 1, URL_ROW_FORCE_SLASHES | URL_ROW_OPEN_CAUGHT},
    {"gopher:", 1, URL_ROW_SHELL},
    {"http:", 1, URL_ROW_FORCE_SLASHES | URL_ROW_OPEN_CAUGHT},
    {"https:", 1, URL_ROW_FORCE_SLASHES | URL_ROW_OPEN_CAUGHT},
    {"goim:", 1, URL_ROW_SHELL | URL_ROW_DROP_SLASHES},
    {"irc:", 1, URL_ROW_SHELL},
    {"mailto:", 1, URL_ROW_SHELL | URL_ROW_DROP_SLASHES},
    {"msnim:", 1, URL_ROW_SHELL | URL_ROW_DROP_SLASHES},
    {"news:", 1, URL_ROW_SHELL},
    {"skype:", 1, URL_ROW_SHELL | URL_ROW_DROP_SLASHES},
    {"telnet:", 1, URL_ROW_SHELL},
    {"ymsgr:", 1, URL_ROW_SHELL | URL_ROW_DROP_SLASHES},
    {"www.", 2, URL_ROW_ADD_HTTP | URL_ROW_OPEN_CAUGHT},
    {"ftp.", 2, URL_ROW_ADD_FTP | URL_ROW_OPEN_CAUGHT},
    {"@", 4, URL_ROW_SHELL | URL_ROW_ADD_MAILTO},
};
const int url_prefix_rule_count = sizeof(url_prefix_rules) / sizeof(url_prefix_rules[0]);
TextLine *url_list = nullptr;

// Shows a new entry in the list window, or tells the user through the toolbar's indicator
// and the window's attention mark that one arrived unseen.
static void urls_window_note_added(TextLine *entry)
{
    Window *w = urls_list_window();
    if (!w) {
        toolbar_set_urls_indicator(1);
        return;
    }
    urls_window_insert(entry, option_get(OPT_URL_SORT_QUESTION_FIRST) ? 0 : list_count(url_list) - 1);
    if (!frame_seam()->window_shown(w->hwnd)) {
        toolbar_set_urls_indicator(1);
        win_mark_attention(w->hwnd);
    } else if (win_get_active_hwnd() != w->hwnd) {
        toolbar_set_urls_indicator(1);
    }
}

int urls_add(const char *address)
{
    char kept[BUF_LINE];
    buf_copy(kept, address ? address : "");
    size_t n = strlen(kept);
    while (n > 0 && kept[n - 1] == '/')
        kept[--n] = 0;
    urls_changed = 1;
    char entry[BUF_LINE];
    urls_entry_make(entry, sizeof entry, '?', kept, kept);
    TextLine *added = urls_append(entry);
    if (!added)
        return 0;
    urls_window_note_added(added);
    return 1;
}

static int url_catch_busy;

// Letters, digits and the few signs a mail address is made of.
static int urls_mail_char(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

static int urls_web_end(unsigned char c)
{
    return c < 32 || c == ' ' || c >= 127 || c == ')' || c == '>' || c == ']';
}

// One caught address: added, remembered as the first and queued for opening as asked.
static void urls_take(const char *address, const UrlPrefixRule &row, int flags, char *first, int *added_failed)
{
    if (flags & 2) {
        if (!first[0])
            buf_copy(first, BUF_LINE, address);
    }
    if ((flags & 1) && !urls_find(address, 0) && !urls_add(address)) {
        *added_failed = 1;
        return;
    }
    if ((flags & 4) && (row.flags & URL_ROW_OPEN_CAUGHT) &&
        (print_opts.message_line == 1 || print_opts.message_line == 3)) {
        char *copy = strdup(address);
        if (copy)
            frame_seam()->post(MSG_URL_OPEN, 0, (LPARAM)(uintptr_t)copy);
    }
}

// A rejected address is blanked like a caught one, so that no later row takes a piece of it,
// and the search goes on after it.
static void urls_skip(char *lower, size_t start, size_t end, size_t *from)
{
    memset(lower + start, ' ', end - start);
    *from = end;
}

int url_catch_line(char *line, int flags)
{
    if (url_catch_busy || !line)
        return 0;
    url_catch_busy = 1;
    char lower[BUF_LINE];
    buf_copy(lower, line);
    for (char *p = lower; *p; p++)
        *p = (char)tolower((unsigned char)*p);
    int mail = option_get(OPT_URL_CATCHER_PRINT) && print_opts.message_line && strstr(lower, "mail");
    int mask;
    if (option_get(OPT_URL_CATCHER_ON))
        mask = 1 | 2 | (mail ? 4 : 0);
    else if (mail)
        mask = 4;
    else {
        url_catch_busy = 0;
        return 0;
    }
    size_t length = strlen(lower);
    char first[BUF_LINE] = "";
    int result = 0;
    for (int r = 0; r < url_prefix_rule_count; r++) {
        const UrlPrefixRule &row = url_prefix_rules[r];
        if (!(row.kind & mask))
            continue;
        size_t prefix_len = strlen(row.prefix);
        size_t from = 0;
        while (from < length) {
            const char *hit = strstr(lower + from, row.prefix);
            if (!hit)
                break;
            size_t at = (size_t)(hit - lower), start, end;
            if (row.kind == 4) {
                if (at == from)
                    break;
                end = at + 1;
                while (end < length && urls_mail_char((unsigned char)lower[end]))
                    end++;
                start = at;
                while (start > 0 && (urls_mail_char((unsigned char)lower[start - 1]) || lower[start - 1] == 3))
                    start--;
                if (end - start <= 5 || end - start > 100) {
                    urls_skip(lower, start, end, &from);
                    continue;
                }
            } else {
                start = at;
                end = at;
                while (end < length && !urls_web_end((unsigned char)lower[end]))
                    end++;
                size_t kept = end;
                if (kept > start && lower[kept - 1] == '.')
                    kept--;
                if (kept > start && lower[kept - 1] == ',')
                    kept--;
                if (kept - start <= prefix_len + 3 || kept - start > 200) {
                    urls_skip(lower, start, end, &from);
                    continue;
                }
                end = kept;
            }
            char address[BUF_LINE];
            snprintf(address, sizeof address, "%.*s", (int)(end - start), line + start);
            text_strip_codes(address, 15);
            int failed = 0;
            if (address[0] && !(row.kind == 4 && address[0] == '@')) {
                urls_take(address, row, flags, first, &failed);
                if (!failed)
                    result = 1;
            }
            memset(lower + start, ' ', end - start);
            if (failed)
                break;
            from = end;
        }
    }
    url_catch_busy = 0;
    if (flags & 2) {
        buf_copy(line, BUF_LINE, first);
        return first[0] != 0;
    }
    return result;
}

// A per cent sign must lead two hexadecimal digits; the end of the text may cut them short.
// 0 refused, 2 a %00 (nothing is opened), 1 good.
static int urls_check_escapes(const char *text)
{
    for (const char *p = strchr(text, '%'); p; p = strchr(p + 1, '%')) {
        for (int i = 1; i <= 2 && p[i - 1]; i++)
            if (p[i] && !isxdigit((unsigned char)p[i]))
                return 0;
        if (p[1] == '0' && p[2] == '0')
            return 2;
    }
    return 1;
}

int url_open_row(const char *text)
{
    for (int r = 0; r < url_prefix_rule_count; r++) {
        const UrlPrefixRule &row = url_prefix_rules[r];
        size_t n = strlen(row.prefix);
        if (row.kind == 4) {
            if (strchr(text, '@'))
                return r;
            continue;
        }
        if (strncasecmp(text, row.prefix, n) != 0)
            continue;
        if (row.kind == 2 && !strchr(text + n, '.'))
            return -1;
        return r;
    }
    return -1;
}

void url_open_rewrite(char *text, int flags)
{
    char *colon = strchr(text, ':');
    if ((flags & URL_ROW_DROP_SLASHES) && colon) {
        size_t drop = 0;
        while (drop < 2 && (colon[1 + drop] == '/' || colon[1 + drop] == '\\'))
            drop++;
        memmove(colon + 1, colon + 1 + drop, strlen(colon + 1 + drop) + 1);
    }
    if ((flags & URL_ROW_FORCE_SLASHES) && colon) {
        for (int i = 1; i <= 2; i++) {
            if (colon[i] == '/' || colon[i] == '\\')
                continue;
            memmove(colon + i + 1, colon + i, strlen(colon + i) + 1);
            colon[i] = '/';
        }
    }
    const char *front = (flags & URL_ROW_ADD_HTTP)     ? "http://"
                        : (flags & URL_ROW_ADD_FTP)    ? "ftp://"
                        : (flags & URL_ROW_ADD_MAILTO) ? "mailto:"
                                                       : nullptr;
    if (front) {
        char joined[BUF_LINE];
        snprintf(joined, sizeof joined, "%s%s", front, text);
        buf_copy(text, BUF_LINE, joined);
    }
}

// Whether the shell may be handed the text: it must name one of the table's schemes, and a
// scheme that takes "//" must have it. Anything else could name a program or a switch.
int url_shell_safe(const char *text)
{
    if (!text || !text[0])
        return 0;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++)
        if (*p < 32 || *p == 127 || *p == '"')
            return 0;
    for (int r = 0; r < url_prefix_rule_count; r++) {
        const UrlPrefixRule &row = url_prefix_rules[r];
        if (row.kind != 1)
            continue;
        size_t n = strlen(row.prefix);
        if (strncasecmp(text, row.prefix, n) != 0)
            continue;
        if (row.flags & URL_ROW_FORCE_SLASHES)
            return text[n] == '/' && text[n + 1] == '/';
        // A backslash would make the rest read as a share of the file system.
        return text[n] != '\\';
    }
    return 0;
}

// Whether the text may go to the browser as its one quoted argument: a web address and
// nothing else, since a browser opens a path, a share or a script address as readily.
int url_browser_safe(const char *text)
{
    if (!text)
        return 0;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++)
        if (*p < 32 || *p == 127 || *p == '"')
            return 0;
    static const char *const schemes[] = {"http://", "https://", "ftp://", "ftps://"};
    for (const char *scheme : schemes) {
        size_t n = strlen(scheme);
        if (strncasecmp(text, scheme, n) == 0)
            return text[n] && text[n] != '/' && text[n] != '\\';
    }
    return 0;
}

// A text that is no web address is not handed to the browser; the user is told why.
static int url_refuse(const char *text)
{
    sound_error_beep(0);
    char message[BUF_LINE];
    res_format(message, STR_URL_NOT_WEB, text);
    script_print(win_get_active_hwnd(), message, colour_ref(COLOUR_INFO));
    return 0;
}

UrlOpenSeam url_open_seam = {link_warn};

int url_open(const char *url, int mode, int ask)
{
    char text[BUF_LINE];
    buf_copy(text, url ? url : "");
    buf_truncate(text, BUF_LINE_CAP);
    if (!text[0])
        return 0;
    int escapes = urls_check_escapes(text);
    if (escapes != 1)
        return 0;
    sound_play_builtin();
    shell_find_browser();
    int r = url_open_row(text);
    int flags = r >= 0 ? url_prefix_rules[r].flags : 0;
    url_open_rewrite(text, flags);
    if (!(flags & URL_ROW_SHELL) && !url_browser_safe(text))
        return url_refuse(text);
    if (ask && strncasecmp(text, "mailto:", 7) != 0 && !url_open_seam.warn(text))
        return 0;
    const ShellSeam *shell = shell_seam();
    if (flags & URL_ROW_SHELL) {
        if (!url_shell_safe(text) || !shell->execute) {
            sound_error_beep(0);
            return 0;
        }
        return shell->execute(nullptr, text, nullptr, settings_folder) > 32 ? 1 : 0;
    }
    // The warning may have changed the text.
    if (!url_browser_safe(text))
        return url_refuse(text);
    int switch_a = option_get(OPT_URL_OPEN_SWITCH_1), switch_b = option_get(OPT_URL_OPEN_SWITCH_2);
    if ((mode == 0 || mode == 1) && !(switch_a && switch_b)) {
        char item[BUF_LINE + 64];
        snprintf(item, sizeof item, "\"%s\",\"\",%s,0x4,\"\",\"\",\"\"", text,
                 switch_a && mode == 0 ? "0x0" : "0xFFFFFFFF");
        if (dde_browser_request("WWW_OpenURL", item, nullptr, 2, 0)) {
            if (switch_b && mode == 0)
                dde_browser_request("WWW_Activate", "0xFFFFFFFF,0x0", nullptr, 2, 0);
            return 1;
        }
    }
    if (!shell->execute)
        return 0;
    if (shell_browser_path[0]) {
        char quoted[BUF_LINE + 4];
        snprintf(quoted, sizeof quoted, "\"%s\"", text);
        if (shell->execute("open", shell_browser_path, quoted, settings_folder) > 32)
            return 1;
        sound_error_beep(0);
        return 0;
    }
    // With no browser known only a text naming a web scheme goes to the shell.
    if (!url_shell_safe(text)) {
        sound_error_beep(0);
        return 0;
    }
    return shell->execute("open", text, nullptr, settings_folder) > 32 ? 1 : 0;
}

// ---- The browser's current page ---------------------------------------------------------------

// The text between the double quote at from and the next one, into out: the position after its
// closing quote, or null when there is no such text.
static const char *urls_quoted(const char *from, char *out, size_t size)
{
    const char *open = strchr(from, '"');
    const char *close = open ? strchr(open + 1, '"') : nullptr;
    if (!close)
        return nullptr;
    snprintf(out, size, "%.*s", (int)(close - open - 1), open + 1);
    return close + 1;
}

int url_parse_window_info(const char *answer, char *address, char *description, size_t size)
{
    if (!answer)
        return 0;
    char first[BUF_LINE], second[BUF_LINE];
    const char *after = urls_quoted(answer, first, sizeof first);
    const char *comma = after ? strchr(after, ',') : nullptr;
    if (!comma || !urls_quoted(comma + 1, second, sizeof second))
        return 0;
    static const char framed[] = "Netscape - [";
    const size_t framed_len = sizeof framed - 1;
    if (strncmp(second, framed, framed_len) == 0) {
        size_t n = strcspn(second + framed_len, "]");
        memmove(second, second + framed_len, n);
        second[n] = 0;
    }
    snprintf(address, size, "%s", first);
    snprintf(description, size, "%s", second);
    return 1;
}
