#include "core/sort.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "core/options.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "events/services.h"
#include "extensions/services.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "net/services.h"
#include "shell/window.h"

// ---- The merge sort ------------------------------------------------------------------

namespace {

// Top-down merge sort over `next` links. The first half takes the middle node of an odd
// list; a node of the second half is taken only when it is strictly less, so equal nodes
// keep their order. Allocates nothing; the depth is the logarithm of the length.
template <class Node, class Less>
Node *merge_sort(Node *head, const Less &compare)
{
    if (!head || !head->next)
        return head;
    Node *slow = head, *fast = head->next;
    while (fast && fast->next) {
        slow = slow->next;
        fast = fast->next->next;
    }
    Node *second = slow->next;
    slow->next = nullptr;
    Node *a = merge_sort(head, compare);
    Node *b = merge_sort(second, compare);
    Node *result = nullptr, **tail = &result;
    while (a && b) {
        if (compare(b, a) < 0) {
            *tail = b;
            b = b->next;
        } else {
            *tail = a;
            a = a->next;
        }
        tail = &(*tail)->next;
    }
    *tail = a ? a : b;
    return result;
}

int sign(long long v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int sign_of(double v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

inline int lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Byte order after lowering A-Z; a null text counts as empty.
int cmp_nocase(const char *a, const char *b)
{
    const unsigned char *x = (const unsigned char *)(a ? a : ""), *y = (const unsigned char *)(b ? b : "");
    for (;; x++, y++) {
        int d = lower(*x) - lower(*y);
        if (d || !*x)
            return sign(d);
    }
}

// The same over at most n bytes of each.
int cmp_nocase_n(const char *a, size_t na, const char *b, size_t nb)
{
    size_t n = na < nb ? na : nb;
    for (size_t i = 0; i < n; i++) {
        int d = lower((unsigned char)a[i]) - lower((unsigned char)b[i]);
        if (d)
            return sign(d);
    }
    return sign((long long)na - (long long)nb);
}

int cmp_bytes(const char *a, const char *b) { return sign(strcmp(a ? a : "", b ? b : "")); }

int contains_nocase(const char *text, const char *word)
{
    size_t n = strlen(word);
    for (const char *p = text; *p; p++)
        if (!cmp_nocase_n(p, strnlen(p, n), word, n))
            return 1;
    return 0;
}

// Floating-point faults are not trapped on every target: a value that is not a number
// counts as 0.
double number_of(const char *text)
{
    double v = strtod(text ? text : "", nullptr);
    return std::isnan(v) ? 0.0 : v;
}

// The text from a byte offset on; an offset outside the text gives its end.
const char *from_offset(const char *text, intptr_t offset)
{
    size_t len = strlen(text);
    return offset < 0 || (size_t)offset > len ? text + len : text + offset;
}

// ---- Servers (types 1 and 13) ----

}  // namespace

int server_rank(const char *description)
{
    if (contains_nocase(description, "Random Server"))
        return 3;
    if (contains_nocase(description, "Random") && contains_nocase(description, "server"))
        return 2;
    return 0;
}

namespace {

int compare_servers(const char *a, const char *b)
{
    char group_a[BUF_NAME], group_b[BUF_NAME];
    int has_a = servers_entry_field(a, group_a, 4), has_b = servers_entry_field(b, group_b, 4);
    if (has_a != has_b)
        return has_a ? -1 : 1;
    if (has_a) {
        if (int r = cmp_nocase(group_a, group_b))
            return r;
        char desc_a[BUF_NAME], desc_b[BUF_NAME];
        servers_entry_field(a, desc_a, 0);
        servers_entry_field(b, desc_b, 0);
        if (int r = server_rank(desc_b) - server_rank(desc_a))
            return sign(r);
    }
    return cmp_nocase(a, b);
}

// Place of a host in the success list ("host,count"), or -1.
int success_position(const char *host)
{
    int index = 0;
    for (const TextLine *item = servers_success_list; item; item = item->next, index++) {
        const char *text = item->text ? item->text : "";
        while (*text == ' ')
            text++;
        const char *end = strchr(text, ',');
        if (!end)
            end = text + strlen(text);
        while (end > text && end[-1] == ' ')
            end--;
        if (!cmp_nocase_n(text, (size_t)(end - text), host, strlen(host)))
            return index;
    }
    return -1;
}

int compare_rotation(const char *a, const char *b)
{
    if (!servers_success_list)
        return 0;
    char host_a[BUF_NAME], host_b[BUF_NAME];
    servers_entry_field(a, host_a, 1);
    servers_entry_field(b, host_b, 1);
    int pa = host_a[0] ? success_position(host_a) : -1, pb = host_b[0] ? success_position(host_b) : -1;
    if (pa < 0 && pb < 0)
        return 0;
    if (pa < 0)
        return 1;
    if (pb < 0)
        return -1;
    return sign(pa - pb);
}

// ---- /filter lines (type 3) ----

struct SortAliasState {
    char text[BUF_LINE];  // "$name($1,$2)"; empty when none is installed
    ScriptFile *file;
    int running;
};
SortAliasState sort_alias;

int column_is_number(const char *s)
{
    if (*s == '+' || *s == '-')
        s++;
    return isdigit((unsigned char)*s);
}

// The column text up to its end character.
size_t column_length(const char *column, int end_char)
{
    const char *end = end_char ? strchr(column, end_char) : nullptr;
    return end ? (size_t)(end - column) : strlen(column);
}

// Evaluates the comparator alias for two columns; 1 with the result when it succeeded.
int compare_by_alias(const char *col_a, const char *col_b, ServerConnection *conn, int *result)
{
    if (!sort_alias.text[0])
        return 0;
    // Each comparison has its own work buffer: the alias may run other sorts, and the
    // text it is evaluated in must not be shared with any other comparison.
    char work[BUF_LINE];
    buf_copy(work, sort_alias.text);
    sort_alias.running++;
    const char *value = script_eval_text(conn ? conn->status_window : nullptr, work, col_a, col_b, 0, 0, 0,
                                         sort_alias.file, conn);
    sort_alias.running--;
    int ok = value != nullptr;
    if (ok)
        *result = sign(strtol(value, nullptr, 10));
    return ok;
}

int compare_filter(const TextLine *a, const TextLine *b, ServerConnection *conn)
{
    int flags = (int)a->num2, end_char = (int)(unsigned char)a->num6;
    int has_a = a->num1 >= 0, has_b = b->num1 >= 0;
    const char *col_a = has_a ? from_offset(a->text, a->num1) : "";
    const char *col_b = has_b ? from_offset(b->text, b->num1) : "";
    int result;
    if ((flags & SORT_FILTER_ALIAS) && compare_by_alias(col_a, col_b, conn, &result))
        return result;
    if (flags & SORT_FILTER_NUMERIC) {
        int num_a = column_is_number(col_a), num_b = column_is_number(col_b);
        if (num_a && num_b) {
            int r = sign_of(number_of(col_a) - number_of(col_b));
            if (!r)
                r = cmp_nocase(col_a, col_b);
            return (flags & SORT_FILTER_REVERSE) ? -r : r;
        }
        // Lines without a number stay after the numbers in either direction.
        return num_a ? -1 : num_b ? 1 : 0;
    }
    if (!has_a || !has_b)
        return has_a == has_b ? 0 : has_a ? -1 : 1;
    int r = cmp_nocase_n(col_a, column_length(col_a, end_char), col_b, column_length(col_b, (int)(unsigned char)b->num6));
    if (!r)
        r = cmp_nocase(col_a, col_b);
    return (flags & SORT_FILTER_REVERSE) ? -r : r;
}

// ---- $sorttok (types 4 and 44) ----

int compare_tokens(const TextLine *a, const TextLine *b, int case_sensitive, ServerConnection *conn)
{
    int mode = (int)a->tag;
    auto alpha = [&](const char *x, const char *y) { return case_sensitive ? cmp_bytes(x, y) : cmp_nocase(x, y); };
    int r = 0;
    if (mode & SORT_TOK_NUMERIC) {
        r = sign_of(number_of(a->text) - number_of(b->text));
    } else if (mode & SORT_TOK_ALPHANUMERIC) {
        int num_a = num_is_number(a->text), num_b = num_is_number(b->text);
        if (num_a && num_b)
            r = sign_of(number_of(a->text) - number_of(b->text));
        else if (num_a != num_b)
            r = num_a ? 1 : -1;  // numbers after words
        else
            r = alpha(a->text, b->text);
    } else if (mode & SORT_TOK_PREFIX) {
        char first_a = a->text[0], first_b = b->text[0];
        r = 2;
        if (first_a != first_b && conn) {
            for (const char *p = conn->prefix_symbols; *p && r == 2; p++) {
                if (*p == first_a)
                    r = -1;
                else if (*p == first_b)
                    r = 1;
            }
        }
        if (r == 2)
            r = alpha(a->text, b->text);
    } else if (mode & SORT_TOK_ALPHA) {
        r = alpha(a->text, b->text);
    }
    return (mode & SORT_TOK_REVERSE) ? -r : r;
}

// ---- Log file names (type 5) ----

struct LogName {
    const char *base, *network, *date;
    size_t base_len, network_len, date_len;
};

// base[.network][.date].extension, read from the right.
LogName split_log_name(const char *name)
{
    LogName n{"", "", "", 0, 0, 0};
    const char *end = strrchr(name, '.');
    if (!end)
        end = name + strlen(name);
    auto last_part = [&](const char *stop, const char **start) {
        const char *p = stop;
        while (p > name && p[-1] != '.')
            p--;
        *start = p;
        return (size_t)(stop - p);
    };
    const char *start;
    size_t len = last_part(end, &start);
    char part[BUF_NAME];
    size_t copy = len < sizeof part - 1 ? len : sizeof part - 1;
    memcpy(part, start, copy);
    part[copy] = 0;
    if (num_is_integer(part)) {
        n.date = start;
        n.date_len = len;
        if (start == name)
            return n;
        end = start - 1;
        len = last_part(end, &start);
    }
    n.network = start;
    n.network_len = len;
    if (start > name) {
        n.base = name;
        n.base_len = (size_t)(start - 1 - name);
    }
    return n;
}

int compare_log_names(const TextLine *a, const TextLine *b)
{
    int order = option_get(OPT_LOGVIEW_SORT);
    if (order == 6)
        return sign((long long)b->tag - (long long)a->tag);
    if (order == 7)
        return sign((long long)b->num2 - (long long)a->num2);
    if (order < 0 || order > 5)
        return cmp_nocase(a->text, b->text);
    LogName x = split_log_name(a->text), y = split_log_name(b->text);
    auto base = [&] { return cmp_nocase_n(x.base, x.base_len, y.base, y.base_len); };
    auto network = [&] { return cmp_nocase_n(x.network, x.network_len, y.network, y.network_len); };
    auto date = [&] { return cmp_nocase_n(x.date, x.date_len, y.date, y.date_len); };
    // The three keys in the order the option picks.
    static const char kOrders[6][3] = {{'b', 'n', 'd'}, {'b', 'd', 'n'}, {'n', 'b', 'd'},
                                       {'n', 'd', 'b'}, {'d', 'b', 'n'}, {'d', 'n', 'b'}};
    for (char key : kOrders[order]) {
        int r = key == 'b' ? base() : key == 'n' ? network() : date();
        if (r)
            return r;
    }
    return 0;
}

// ---- Script files (type 8) ----

int script_file_rank(const ScriptFile *f)
{
    if (f->kind == 3)
        return 0;  // alias files
    if (f->kind == 4)
        return 1;  // popup files
    return 2;      // users, variables and remote scripts
}

int compare_script_files(const TextLine *a, const TextLine *b)
{
    const ScriptFile *x = reinterpret_cast<const ScriptFile *>(a->num9);
    const ScriptFile *y = reinterpret_cast<const ScriptFile *>(b->num9);
    if (!x || !y)
        return 0;
    if (int r = script_file_rank(x) - script_file_rank(y))
        return sign(r);
    if (x->kind == 4 && x->popup_kind != y->popup_kind)
        return sign(x->popup_kind - y->popup_kind);
    return cmp_nocase(x->path, y->path);
}

// ---- Channels folder (type 10) ----

int compare_chanfolder(const char *a, const char *b)
{
    char folder_a[BUF_LINE] = "", folder_b[BUF_LINE] = "";
    chanfolder_field(a, 7, folder_a);
    chanfolder_field(b, 7, folder_b);
    if (!folder_a[0] != !folder_b[0])
        return folder_a[0] ? -1 : 1;
    if (int r = cmp_nocase(folder_a, folder_b))
        return r;
    char chan_a[BUF_LINE] = "", chan_b[BUF_LINE] = "";
    chanfolder_field(a, 1, chan_a);
    chanfolder_field(b, 1, chan_b);
    return cmp_nocase(chan_a, chan_b);
}

// ---- URL list (type 11) ----

int compare_urls(const char *a, const char *b)
{
    const char *x = a, *y = b;
    while (*x == ' ')
        x++;
    while (*y == ' ')
        y++;
    int qa = *x == '?', qb = *y == '?';
    if (qa && qb)
        return 0;
    if (option_get(OPT_URL_SORT_QUESTION_FIRST) && qa != qb)
        return qa ? -1 : 1;
    return cmp_nocase(a, b);
}

// ---- Success counts (type 12) ----

int compare_success(const char *a, const char *b)
{
    const char *ca = strchr(a, ','), *cb = strchr(b, ',');
    if (!ca || !cb)
        return ca ? -1 : cb ? 1 : 0;
    long na = strtol(ca + 1, nullptr, 10), nb = strtol(cb + 1, nullptr, 10);
    return na == nb ? -1 : (na > nb ? -1 : 1);
}

}  // namespace

int sort_compare_lines(const TextLine *a, const TextLine *b, int type, void *context)
{
    if (!a || !b || !a->text || !b->text)
        return 0;
    ServerConnection *conn = static_cast<ServerConnection *>(context);
    switch (type) {
    case SORT_SERVERS:
        return compare_servers(a->text, b->text);
    case SORT_TAG:
    case SORT_TAG_2:
        if (a->tag != b->tag)
            return a->tag < b->tag ? -1 : 1;
        return cmp_nocase(a->text, b->text);
    case SORT_TAG_REVERSE:
        if (a->tag != b->tag)
            return a->tag > b->tag ? -1 : 1;
        return -cmp_nocase(a->text, b->text);
    case SORT_FILTER:
        return compare_filter(a, b, conn);
    case SORT_TOKENS:
        return compare_tokens(a, b, 0, conn);
    case SORT_TOKENS_CS:
        return compare_tokens(a, b, 1, conn);
    case SORT_LOG_NAMES:
        return compare_log_names(a, b);
    case SORT_BEFORE_COMMA: {
        size_t la = strcspn(a->text, ","), lb = strcspn(b->text, ",");
        return cmp_nocase_n(a->text, la, b->text, lb);
    }
    case SORT_SCRIPT_FILES:
        return compare_script_files(a, b);
    case SORT_TAG_DESC:
    case SORT_TAG_DESC_2:
        return a->tag == b->tag ? 0 : a->tag > b->tag ? -1 : 1;
    case SORT_CHANFOLDER:
        return compare_chanfolder(a->text, b->text);
    case SORT_URLS:
        return compare_urls(a->text, b->text);
    case SORT_SUCCESS:
        return compare_success(a->text, b->text);
    case SORT_ROTATION:
        return compare_rotation(a->text, b->text);
    case SORT_NUM4:
    case SORT_NUM4_REVERSE: {
        int r = a->num4 == b->num4 ? 0 : a->num4 < b->num4 ? -1 : 1;
        if (!r)
            r = cmp_nocase(from_offset(a->text, a->num7), from_offset(b->text, b->num7));
        return type == SORT_NUM4_REVERSE ? -r : r;
    }
    default:
        return cmp_nocase(a->text, b->text);
    }
}

namespace {

// The folder order reads two fields of each entry: they are read once per entry here, not
// twice per comparison. Stable, as the merge sort is, so the order is the same.
TextLine *sort_chanfolder_entries(TextLine *head)
{
    struct Keyed {
        std::string folder, channel;
        TextLine *node;
    };
    std::vector<Keyed> items;
    char folder[BUF_LINE], channel[BUF_LINE];
    for (TextLine *n = head; n; n = n->next) {
        chanfolder_field(n->text, 7, folder);
        chanfolder_field(n->text, 1, channel);
        items.push_back({folder, channel, n});
    }
    std::stable_sort(items.begin(), items.end(), [](const Keyed &a, const Keyed &b) {
        if (a.folder.empty() != b.folder.empty())
            return !a.folder.empty();
        if (int r = cmp_nocase(a.folder.c_str(), b.folder.c_str()))
            return r < 0;
        return cmp_nocase(a.channel.c_str(), b.channel.c_str()) < 0;
    });
    for (size_t i = 0; i < items.size(); i++)
        items[i].node->next = i + 1 < items.size() ? items[i + 1].node : nullptr;
    return items[0].node;
}

}  // namespace

TextLine *list_sort_lines(TextLine *head, int type, void *context)
{
    if (!head)
        return head;
    if (type == SORT_FILTER && sort_alias.running)
        return head;  // a /filter sort inside the comparator alias is refused
    if (type == SORT_CHANFOLDER)
        head = sort_chanfolder_entries(head);
    else
        head = merge_sort(head, [type, context](const TextLine *a, const TextLine *b) {
            return sort_compare_lines(a, b, type, context);
        });
    TextLine *prev = nullptr;
    for (TextLine *node = head; node; node = node->next) {
        node->prev = prev;
        prev = node;
    }
    head->prev = prev;
    return head;
}

int sort_alias_install(const char *alias_name, ScriptFile *file)
{
    if (sort_alias.running || !alias_name || !alias_name[0])
        return 0;
    char text[BUF_LINE];
    snprintf(text, sizeof text, "$%s($1,$2)", alias_name);
    buf_copy(sort_alias.text, text);
    sort_alias.file = file;
    return 1;
}

void sort_alias_clear()
{
    if (sort_alias.running)
        return;
    sort_alias.text[0] = 0;
    sort_alias.file = nullptr;
}

int sort_alias_running() { return sort_alias.running > 0; }

// ---- Windows ---------------------------------------------------------------------------

namespace {

const char *group_name_of(const Window *w)
{
    switch (w->kind) {
    case WIN_KIND_CHANNEL: return "Channel Windows";
    case WIN_KIND_QUERY:
        return w->subtype == 1 ? "Query Windows" : w->subtype == 3 ? "Chat Windows" : w->subtype == 4 ? "Fserve Windows" : nullptr;
    case WIN_KIND_DCC: return w->subtype == 1 ? "Send Windows" : w->subtype == 2 ? "Get Windows" : nullptr;
    case WIN_KIND_CUSTOM: return "Custom Windows";
    default: return nullptr;
    }
}

int in_group(const Window *w, const TextLine *item)
{
    if (w->kind != item->tag)
        return 0;
    return (w->kind != WIN_KIND_QUERY && w->kind != WIN_KIND_DCC) || w->subtype == item->num1;
}

// Place of a window in the order list counted from `from`: by its name first, then by
// the group name of its kind. -1 when not listed.
int order_position(const Window *w, const TextLine *from)
{
    int index = 0;
    for (const TextLine *item = from; item; item = item->next, index++)
        if (item->text && !cmp_nocase(item->text, w->name))
            return index;
    const char *group = group_name_of(w);
    if (!group)
        return -1;
    index = 0;
    for (const TextLine *item = from; item; item = item->next, index++)
        if (item->text && !cmp_nocase(item->text, group))
            return index;
    return -1;
}

// The user's window order: -1, 1, or 2 when it does not decide.
int compare_by_order_list(const Window *a, const Window *b)
{
    for (const TextLine *item = window_order_list; item; item = item->next) {
        if (!item->text)
            continue;
        if (item->tag == 0) {
            if (!cmp_nocase(item->text, a->name))
                return -1;
            if (!cmp_nocase(item->text, b->name))
                return 1;
            continue;
        }
        int a_in = in_group(a, item), b_in = in_group(b, item);
        if (!a_in && !b_in)
            continue;
        int differ = a->kind != b->kind || a->subtype != b->subtype;
        int result = a_in ? (differ ? -1 : 2) : (differ ? 1 : 2);
        int pa = order_position(a, item), pb = order_position(b, item);
        if (pa >= 0 && pb >= 0)
            result = pa > pb ? 1 : pa == pb ? 2 : -1;
        else if (pa >= 0)
            result = -1;
        else if (pb >= 0)
            result = 1;
        return result;
    }
    return 2;
}

// Channels, then the query family, then DCC transfers, then the other kinds by number.
int kind_rank(int kind)
{
    switch (kind) {
    case WIN_KIND_CHANNEL: return 0;
    case WIN_KIND_QUERY: return 1;
    case WIN_KIND_DCC: return 2;
    default: return 3 + kind;
    }
}

struct TransferInfo {
    int64_t start;
    const char *file;
};

TransferInfo transfer_of(const Window *w)
{
    if (w->subtype == 1)
        if (DccSend *send = dcc_send_find_by_window(w->hwnd))
            return {send->start_time, send->file};
    if (w->subtype == 2)
        if (DccGet *get = dcc_get_find_by_window(w->hwnd))
            return {get->start_time, get->file};
    return {0, ""};
}

int conn_id(const Window *w) { return w->connection ? w->connection->id : 0; }

}  // namespace

int sort_compare_windows(const Window *a, const Window *b)
{
    if (!a || !b)
        return 0;
    if (!a->unbound != !b->unbound)
        return a->unbound ? 1 : -1;
    if (a->kind == WIN_KIND_STATUS && b->kind == WIN_KIND_STATUS)
        return a->serial <= b->serial ? -1 : 1;
    if (conn_id(a) != conn_id(b))
        return conn_id(a) < conn_id(b) ? -1 : 1;
    if ((a->kind == WIN_KIND_STATUS) != (b->kind == WIN_KIND_STATUS))
        return a->kind == WIN_KIND_STATUS ? -1 : 1;
    int by_order = compare_by_order_list(a, b);
    if (by_order != 2)
        return by_order;
    if (kind_rank(a->kind) != kind_rank(b->kind))
        return kind_rank(a->kind) < kind_rank(b->kind) ? -1 : 1;
    if ((a->kind == WIN_KIND_QUERY || a->kind == WIN_KIND_DCC) && a->subtype != b->subtype)
        return a->subtype < b->subtype ? -1 : 1;
    if (option_get(OPT_WINDOW_ORDER_ALPHA)) {
        if (a->kind == WIN_KIND_DCC) {
            TransferInfo x = transfer_of(a), y = transfer_of(b);
            if (x.start != y.start)
                return x.start < y.start ? -1 : 1;
            if (int r = cmp_nocase(x.file, y.file))
                return r;
        } else if (int r = cmp_nocase(a->name, b->name)) {
            return r;
        }
    }
    return a->serial == b->serial ? 0 : a->serial < b->serial ? -1 : 1;
}

Window *window_list_sort(Window *head)
{
    return merge_sort(head, [](const Window *a, const Window *b) { return sort_compare_windows(a, b); });
}

NotifyEntry *notify_list_sort(NotifyEntry *head)
{
    return merge_sort(head, [](const NotifyEntry *a, const NotifyEntry *b) { return cmp_nocase(a->nick, b->nick); });
}

ScriptTimer *timer_list_sort(ScriptTimer *head)
{
    return merge_sort(head, [](const ScriptTimer *a, const ScriptTimer *b) {
        if (a->time != b->time)
            return a->time < b->time ? -1 : 1;
        return cmp_nocase(a->name, b->name);
    });
}
