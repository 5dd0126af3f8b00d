// The window list in switchbar order: unbound windows last, each connection's status window
// first and then its windows by the user's window order, by kind, and by name or creation.
#include <cstdint>

#include "core/options.h"
#include "core/sort.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "irc/services.h"
#include "net/services.h"
#include "win/window.h"

namespace {

// Puts the window list in order by comparing windows in pairs inside a merge sort.
// sort_compare_windows tries its rules one after another, and the first that tells the two windows
// apart decides, so the sequence of the tests is the order of precedence. The user's order list is
// one of those rules: compare_by_order_list answers 2 when it has no opinion, which hands the pair
// on to the built-in rules. The creation serial settles what is left.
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
    // Query and DCC groups are split by subtype, so both kind and subtype must match; for other
    // kinds the kind is enough.
    return (w->kind != WIN_KIND_QUERY && w->kind != WIN_KIND_DCC) || w->subtype == item->num1;
}

// Place of a window in the order list counted from `from`: by its name first, then by
// the group name of its kind. -1 when not listed.
int order_position(const Window *w, const TextLine *from)
{
    int index = 0;
    // The whole list is searched by name before the group is tried, so a name at index 5 wins over
    // its group at index 1.
    for (const TextLine *item = from; item; item = item->next, index++)
        if (item->text && !sort_nocase(item->text, w->name))
            return index;
    const char *group = group_name_of(w);
    if (!group)
        return -1;
    index = 0;
    for (const TextLine *item = from; item; item = item->next, index++)
        if (item->text && !sort_nocase(item->text, group))
            return index;
    return -1;
}

// The user's window order: -1, 1, or 2 when it does not decide.
int compare_by_order_list(const Window *a, const Window *b)
{
    // Walks to the first item that concerns either window; that item settles the answer, and later
    // ones matter only through order_position.
    for (const TextLine *item = window_order_list; item; item = item->next) {
        if (!item->text)
            continue;
        // Tag 0 marks an item that names a single window; other tags hold the window kind of a
        // group.
        if (item->tag == 0) {
            if (!sort_nocase(item->text, a->name))
                return -1;
            if (!sort_nocase(item->text, b->name))
                return 1;
            continue;
        }
        int a_in = in_group(a, item), b_in = in_group(b, item);
        if (!a_in && !b_in)
            continue;
        int differ = a->kind != b->kind || a->subtype != b->subtype;
        // This result stands only when neither window has a position below.
        int result = a_in ? (differ ? -1 : 2) : (differ ? 1 : 2);
        // Both positions are counted from the same item, so they can be compared. If two channels
        // meet at the channel group, the unnamed one gets 0; one named two items further on gets 2
        // and sorts after it.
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
    // A window without a transfer gets start 0 and an empty name rather than null, so the caller
    // can compare both fields without a test.
    return {0, ""};
}

// A window without a connection compares as id 0.
int conn_id(const Window *w) { return w->connection ? w->connection->id : 0; }

}  // namespace

int sort_compare_windows(const Window *a, const Window *b)
{
    if (!a || !b)
        return 0;
    // The negations reduce both flags to 0 or 1, so two different nonzero values still count as
    // equal.
    if (!a->unbound != !b->unbound)
        return a->unbound ? 1 : -1;
    // Two status windows are settled by serial before connection ids are looked at.
    if (a->kind == WIN_KIND_STATUS && b->kind == WIN_KIND_STATUS)
        return a->serial <= b->serial ? -1 : 1;
    if (conn_id(a) != conn_id(b))
        return conn_id(a) < conn_id(b) ? -1 : 1;
    // From here on both windows have the same connection id, and at most one is a status window.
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
        // DCC windows are ordered by the start of their transfer and then by file name, not by
        // window name.
        if (a->kind == WIN_KIND_DCC) {
            TransferInfo x = transfer_of(a), y = transfer_of(b);
            if (x.start != y.start)
                return x.start < y.start ? -1 : 1;
            if (int r = sort_nocase(x.file, y.file))
                return r;
        } else if (int r = sort_nocase(a->name, b->name)) {
            return r;
        }
    }
    // Reached with equal names too, so windows alike in everything else keep their creation order.
    return a->serial == b->serial ? 0 : a->serial < b->serial ? -1 : 1;
}

Window *window_list_sort(Window *head)
{
    return sort_merge(head, [](const Window *a, const Window *b) { return sort_compare_windows(a, b); });
}
