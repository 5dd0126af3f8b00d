/*
 * Puts text-line lists in order by a numbered type. A sort first looks in a small table of slots
 * that other parts fill at start-up: a slot's whole-list function takes over the entire job,
 * otherwise the merge sort asks for one pair at a time. Each pair goes to the slot's comparator if
 * there is one, else to the built-in rules, which fall back to comparing texts without case. The
 * slots are shared, unlocked state, so registration has to come before the first sort that relies
 * on it. The string and number helpers at the top serve these rules.
 */
#include "core/sort.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/numbers.h"
#include "core/options.h"
#include "core/text.h"
#include "core/textline.h"

// ---- Helpers of the comparators -------------------------------------------------------

namespace {

// Lowers ASCII letters alone, whatever the locale; bytes from 128 up compare by their unsigned
// value.
inline int lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

int contains_nocase(const char *text, const char *word)
{
    size_t n = strlen(word);
    // strnlen caps the window at what is left of the text, so near the end the window is shorter
    // than word and can't match. An empty text never matches, as the loop doesn't run.
    for (const char *p = text; *p; p++)
        if (!sort_nocase_n(p, strnlen(p, n), word, n))
            return 1;
    return 0;
}

}  // namespace

int sort_sign(long long v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int sort_sign_of(double v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int sort_nocase(const char *a, const char *b)
{
    const unsigned char *x = (const unsigned char *)(a ? a : ""), *y = (const unsigned char *)(b ? b : "");
    for (;; x++, y++) {
        int d = lower(*x) - lower(*y);
        // When d is 0 and x is at its zero byte, y is at its own too, so neither pointer runs past
        // its text.
        if (d || !*x)
            return sort_sign(d);
    }
}

int sort_nocase_n(const char *a, size_t na, const char *b, size_t nb)
{
    size_t n = na < nb ? na : nb;
    for (size_t i = 0; i < n; i++) {
        int d = lower((unsigned char)a[i]) - lower((unsigned char)b[i]);
        if (d)
            return sort_sign(d);
    }
    // With a common beginning the shorter piece goes first: "ab" before "abc".
    return sort_sign((long long)na - (long long)nb);
}

// strcmp promises no more than the sign of its result, so it is brought to -1, 0 or 1.
int sort_bytes(const char *a, const char *b) { return sort_sign(strcmp(a ? a : "", b ? b : "")); }

// Floating-point faults are not trapped on every target: a value that is not a number
// counts as 0.
double sort_number(const char *text)
{
    // strtod takes the leading number and ignores the rest: "12abc" gives 12, "abc" gives 0. It
    // also accepts "nan", which would compare as neither less nor greater than anything and upset
    // the order.
    double v = strtod(text ? text : "", nullptr);
    return std::isnan(v) ? 0.0 : v;
}

const char *sort_from_offset(const char *text, intptr_t offset)
{
    size_t len = strlen(text);
    // For "abcdef" offset 2 gives "cdef", while 9 or -1 gives the empty end of the text, never a
    // pointer outside it.
    return offset < 0 || (size_t)offset > len ? text + len : text + offset;
}

int server_rank(const char *description)
{
    // The whole phrase is tested first because it would pass the second test too: "Random Server"
    // ranks 3, "Random EU server" 2.
    if (contains_nocase(description, "Random Server"))
        return 3;
    if (contains_nocase(description, "Random") && contains_nocase(description, "server"))
        return 2;
    return 0;
}

// ---- The registered comparators ------------------------------------------------------

namespace {

struct SortSlot {
    int type;
    SortLinesCompare compare;
    SortLinesWhole whole;
};

// The types whose comparators read records of the parts above: their owners fill them.
SortSlot sort_slots[] = {
    {SORT_SERVERS, nullptr, nullptr},      {SORT_FILTER, nullptr, nullptr},   {SORT_TOKENS, nullptr, nullptr},
    {SORT_SCRIPT_FILES, nullptr, nullptr}, {SORT_CHANFOLDER, nullptr, nullptr}, {SORT_ROTATION, nullptr, nullptr},
    {SORT_TOKENS_CS, nullptr, nullptr},
};

SortSlot *sort_slot_of(int type)
{
    for (SortSlot &slot : sort_slots)
        if (slot.type == type)
            return &slot;
    return nullptr;
}

}  // namespace

int sort_register_compare(int type, SortLinesCompare compare, SortLinesWhole whole)
{
    SortSlot *slot = sort_slot_of(type);
    if (!slot || !compare)
        return 0;
    // A filled slot is never overwritten: repeating the same pair succeeds, and a different
    // comparator or whole function fails until the slot is unregistered.
    if (slot->compare)
        return slot->compare == compare && slot->whole == whole;
    slot->compare = compare;
    slot->whole = whole;
    return 1;
}

int sort_unregister_compare(int type)
{
    SortSlot *slot = sort_slot_of(type);
    if (!slot || !slot->compare)
        return 0;
    slot->compare = nullptr;
    slot->whole = nullptr;
    return 1;
}

SortLinesCompare sort_compare_of(int type)
{
    SortSlot *slot = sort_slot_of(type);
    return slot ? slot->compare : nullptr;
}

SortLinesWhole sort_whole_of(int type)
{
    SortSlot *slot = sort_slot_of(type);
    return slot ? slot->whole : nullptr;
}

int sort_first_unfilled()
{
    for (const SortSlot &slot : sort_slots)
        if (!slot.compare)
            return slot.type;
    return -1;
}

// ---- Core's own comparators ------------------------------------------------------------

namespace {

// ---- Log file names (type 5) ----

struct LogName {
    const char *base, *network, *date;
    size_t base_len, network_len, date_len;
};

// base[.network][.date].extension, read from the right.
LogName split_log_name(const char *name)
{
    // "#chan.net.20240101.log" splits into base "#chan", network "net" and date "20240101". With a
    // single part left, as in "#chan.log", that part becomes the network and the base stays empty.
    // The pieces point into name, so name must outlive the result.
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
    // The integer test needs a terminated string, hence the copy. A part longer than the buffer is
    // judged by its beginning, but date_len keeps the full length.
    char part[BUF_NAME];
    size_t copy = len < sizeof part - 1 ? len : sizeof part - 1;
    memcpy(part, start, copy);
    part[copy] = 0;
    if (num_is_integer(part)) {
        n.date = start;
        n.date_len = len;
        // The date is the whole stem, as in "20240101.log"; start - 1 would lie before the name.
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
        return sort_sign((long long)b->tag - (long long)a->tag);
    if (order == 7)
        return sort_sign((long long)b->num2 - (long long)a->num2);
    // This also guards the table lookup below, which has rows for 0 to 5 only.
    if (order < 0 || order > 5)
        return sort_nocase(a->text, b->text);
    LogName x = split_log_name(a->text), y = split_log_name(b->text);
    auto base = [&] { return sort_nocase_n(x.base, x.base_len, y.base, y.base_len); };
    auto network = [&] { return sort_nocase_n(x.network, x.network_len, y.network, y.network_len); };
    auto date = [&] { return sort_nocase_n(x.date, x.date_len, y.date, y.date_len); };
    // The three keys in the order the option picks.
    static const char kOrders[6][3] = {{'b', 'n', 'd'}, {'b', 'd', 'n'}, {'n', 'b', 'd'},
                                       {'n', 'd', 'b'}, {'d', 'b', 'n'}, {'d', 'n', 'b'}};
    // Later keys matter only on a tie: order 3 compares network, then date, then base. Dates
    // compare as text, so they fall in time order when written year first with fixed width.
    for (char key : kOrders[order]) {
        int r = key == 'b' ? base() : key == 'n' ? network() : date();
        if (r)
            return r;
    }
    return 0;
}

// ---- URL list (type 11) ----

int compare_urls(const char *a, const char *b)
{
    // x and y skip leading spaces just to find the '?'; the final comparison uses the full texts,
    // spaces included.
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
    return sort_nocase(a, b);
}

// ---- Success counts (type 12) ----

int compare_success(const char *a, const char *b)
{
    const char *ca = strchr(a, ','), *cb = strchr(b, ',');
    // A line without a comma goes after those that have one, and two such lines are equal.
    if (!ca || !cb)
        return ca ? -1 : cb ? 1 : 0;
    long na = strtol(ca + 1, nullptr, 10), nb = strtol(cb + 1, nullptr, 10);
    return na == nb ? -1 : (na > nb ? -1 : 1);
}

// The types core compares itself; every other type compares as SORT_TEXT.
int compare_own(const TextLine *a, const TextLine *b, int type)
{
    switch (type) {
    case SORT_TAG:
    case SORT_TAG_2:
        if (a->tag != b->tag)
            return a->tag < b->tag ? -1 : 1;
        return sort_nocase(a->text, b->text);
    case SORT_TAG_REVERSE:
        if (a->tag != b->tag)
            return a->tag > b->tag ? -1 : 1;
        // The tie-break is negated as well, so this order is the exact mirror of SORT_TAG.
        return -sort_nocase(a->text, b->text);
    case SORT_LOG_NAMES:
        return compare_log_names(a, b);
    case SORT_BEFORE_COMMA: {
        // Without a comma strcspn gives the full length, so the whole text is compared.
        size_t la = strcspn(a->text, ","), lb = strcspn(b->text, ",");
        return sort_nocase_n(a->text, la, b->text, lb);
    }
    case SORT_TAG_DESC:
    case SORT_TAG_DESC_2:
        // Equal tags get no text tie-break; the stable merge leaves them in their present order.
        return a->tag == b->tag ? 0 : a->tag > b->tag ? -1 : 1;
    case SORT_URLS:
        return compare_urls(a->text, b->text);
    case SORT_SUCCESS:
        return compare_success(a->text, b->text);
    case SORT_NUM4:
    case SORT_NUM4_REVERSE: {
        int r = a->num4 == b->num4 ? 0 : a->num4 < b->num4 ? -1 : 1;
        // num7 is a byte offset into the node's own text, and the tie-break starts there. The
        // reverse type flips number and text together.
        if (!r)
            r = sort_nocase(sort_from_offset(a->text, a->num7), sort_from_offset(b->text, b->num7));
        return type == SORT_NUM4_REVERSE ? -r : r;
    }
    default:
        return sort_nocase(a->text, b->text);
    }
}

}  // namespace

int sort_compare_lines(const TextLine *a, const TextLine *b, int type, void *context)
{
    // This check comes before the slot lookup, so registered comparators can rely on both texts
    // being there.
    if (!a || !b || !a->text || !b->text)
        return 0;
    if (SortLinesCompare compare = sort_compare_of(type))
        return compare(a, b, context);
    return compare_own(a, b, type);
}

TextLine *list_sort_lines(TextLine *head, int type, void *context)
{
    if (!head)
        return head;
    // A whole function gets the list instead of the pairwise merge and must return a chain whose
    // last next is null, as the loop below walks it to the end.
    SortLinesWhole whole = sort_whole_of(type);
    if (whole) {
        TextLine *sorted = whole(head, context);
        if (!sorted)
            return head;  // the owner refused the sort
        head = sorted;
    } else {
        head = sort_merge(head, [type, context](const TextLine *a, const TextLine *b) {
            return sort_compare_lines(a, b, type, context);
        });
    }
    // Both ways of sorting relink next alone, so prev is rebuilt here in one pass. For a single
    // node, head->prev ends up pointing at the node itself.
    TextLine *prev = nullptr;
    for (TextLine *node = head; node; node = node->next) {
        node->prev = prev;
        prev = node;
    }
    head->prev = prev;
    return head;
}
