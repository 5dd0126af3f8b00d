#include "display/nicklist.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ini.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "display/cnick.h"
#include "display/services.h"
#include "irc/services.h"
#include "win/textsel_state.h"
#include "win/window.h"

intptr_t nicklist_carry_colour = NICK_NO_COLOUR;
intptr_t nicklist_carry_num6 = 0;
int nicklist_recolour_pending = 0;
int nicklist_panel_timer_on = 0;
unsigned nicklist_changes;

static const NickListSeam *nicklist_seam_in_use = nullptr;

void nicklist_set_seam(const NickListSeam *seam)
{
    nicklist_seam_in_use = seam;
}

#ifndef _WIN32
// The native build has no list boxes: every call answers none unless a test installs one.
static int nick_none_insert(HWND, int index, const char *, intptr_t) { return index; }
static void nick_none_remove(HWND, int) {}
static int nick_none_int(HWND) { return 0; }
static void nick_none_restore(Window *, int, int) {}
static int nick_none_get_sel(HWND, int) { return 0; }
static void nick_none_set_sel(HWND, int, int) {}
static intptr_t nick_none_get_data(HWND, int) { return NICK_NO_COLOUR; }
static void nick_none_set_data(HWND, int, intptr_t) {}
static void nick_none_redraw(HWND, int) {}
static void nick_none_item(HWND, int) {}
static void nick_none_drag(Window *) {}
static void nick_none_show(Window *, int) {}
static int nick_none_visible(Window *) { return 0; }
static int nick_none_width(Window *, const char *text) { return 8 * (int)strlen(text); }
static void nick_none_timer() {}
static int nick_none_pointer(Window *, int *x, int *y) { return *x = *y = 0; }
static void nick_none_geometry(Window *, int *a, int *b, int *c) { *a = *b = *c = 0; }
static const NickListSeam nick_none_seam = {
    nick_none_insert,   nick_none_remove,  nick_none_int,      nick_none_int,     nick_none_int,
    nick_none_restore,  nick_none_get_sel, nick_none_set_sel,  nick_none_get_data, nick_none_set_data,
    nick_none_redraw,   nick_none_item,    nick_none_drag,     nick_none_show,    nick_none_visible,
    nick_none_width,    nick_none_timer,   nick_none_pointer,  nick_none_geometry};
const NickListSeam *nicklist_system_seam() { return &nick_none_seam; }
#else
const NickListSeam *nicklist_system_seam();  // nicklist_win.cpp
#endif

static const NickListSeam &nicklist_sys()
{
    return nicklist_seam_in_use ? *nicklist_seam_in_use : *nicklist_system_seam();
}

const NickListSeam *nicklist_seam()
{
    return &nicklist_sys();
}

// Asked on every nick-list change (thousands in a NAMES burst, one per channel for each QUIT
// of a netsplit): a record found live is remembered, by its address, and not looked for in the
// lists again until a window or connection record is freed. A QUIT visits every channel in
// turn, so one remembered record would be looked for on every call.
static int is_channel_record(Window *w)
{
    struct Known {
        Window *window;
        ServerConnection *conn;
        unsigned windows_freed, conns_freed;
    };
    static Known known[64];
    if (!w)
        return 0;
    Known &k = known[((uint64_t)(uintptr_t)w * 0x9E3779B97F4A7C15ull) >> 58];
    // The counts first: a pointer to a freed record is not read.
    if (w == k.window && k.windows_freed == win_records_freed && k.conns_freed == conn_records_freed &&
        w->connection == k.conn)
        return w->kind == WIN_KIND_CHANNEL;
    if (!(win_is_live_record(w) && w->kind == WIN_KIND_CHANNEL && w->connection && conn_is_valid(w->connection)))
        return 0;
    k = {w, w->connection, win_records_freed, conn_records_freed};
    return 1;
}

int nicklist_prefix_bit(ServerConnection *conn, int i)
{
    if (!conn || i < 0)
        return 0;
    int n = (int)strnlen(conn->prefix_symbols, IRC_PREFIX_MAX);
    if (i >= n)
        return 0;
    if (conn->prefix_bits[i] > 0)
        return conn->prefix_bits[i];
    int shift = n - i;
    return shift < 31 ? 1 << shift : 0;
}

char nicklist_top_symbol(ServerConnection *conn, int bits, int *top_bit)
{
    if (top_bit)
        *top_bit = 1;
    if (!conn)
        return 0;
    for (int i = 0; i < IRC_PREFIX_MAX && conn->prefix_symbols[i]; i++) {
        int bit = nicklist_prefix_bit(conn, i);
        if (bit && (bits & bit)) {
            if (top_bit)
                *top_bit = bit;
            return conn->prefix_symbols[i];
        }
    }
    return 0;
}

// ---- Positions ----------------------------------------------------------------------------
// The list's nodes also form a balanced tree in list order (a treap whose priorities come from
// the node addresses), so that a node's position, the node at a position and a sorted insert
// point cost O(log n) each: num11 left, num12 right, num13 parent, num4 subtree size. The
// window keeps the root; a root that does not match the list is built again from it.

namespace {

TextLine *nlo_left(const TextLine *t) { return (TextLine *)t->num11; }
TextLine *nlo_right(const TextLine *t) { return (TextLine *)t->num12; }
TextLine *nlo_parent(const TextLine *t) { return (TextLine *)t->num13; }
intptr_t nlo_size(const TextLine *t) { return t ? t->num4 : 0; }

void nlo_set_left(TextLine *t, TextLine *child)
{
    t->num11 = (intptr_t)child;
    if (child)
        child->num13 = (intptr_t)t;
}

void nlo_set_right(TextLine *t, TextLine *child)
{
    t->num12 = (intptr_t)child;
    if (child)
        child->num13 = (intptr_t)t;
}

void nlo_pull(TextLine *t)
{
    t->num4 = 1 + nlo_size(nlo_left(t)) + nlo_size(nlo_right(t));
}

uint64_t nlo_priority(const TextLine *t)
{
    uint64_t x = (uint64_t)(uintptr_t)t;
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Everything of a, then everything of b; the result's parent is left to the caller.
TextLine *nlo_merge(TextLine *a, TextLine *b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    if (nlo_priority(a) > nlo_priority(b)) {
        nlo_set_right(a, nlo_merge(nlo_right(a), b));
        nlo_pull(a);
        return a;
    }
    nlo_set_left(b, nlo_merge(a, nlo_left(b)));
    nlo_pull(b);
    return b;
}

// The first k nodes of t into *a, the rest into *b.
void nlo_split(TextLine *t, intptr_t k, TextLine **a, TextLine **b)
{
    if (!t) {
        *a = *b = nullptr;
        return;
    }
    TextLine *part;
    if (nlo_size(nlo_left(t)) >= k) {
        nlo_split(nlo_left(t), k, a, &part);
        nlo_set_left(t, part);
        nlo_pull(t);
        *b = t;
    } else {
        nlo_split(nlo_right(t), k - nlo_size(nlo_left(t)) - 1, &part, b);
        nlo_set_right(t, part);
        nlo_pull(t);
        *a = t;
    }
}

void nlo_set_root(Window *w, TextLine *root)
{
    if (root)
        root->num13 = 0;
    w->nickOrder = root;
}

void nlo_reset(TextLine *t)
{
    t->num11 = t->num12 = t->num13 = 0;
    t->num4 = 1;
}

void nlo_build(Window *w)
{
    TextLine *root = nullptr;
    for (TextLine *t = w->nickList; t; t = t->next) {
        nlo_reset(t);
        root = nlo_merge(root, t);
        root->num13 = 0;
    }
    nlo_set_root(w, root);
}

// The root for the list as it is now.
TextLine *nlo_root(Window *w)
{
    TextLine *root = w->nickOrder;
    TextLine *first = root;
    while (first && nlo_left(first))
        first = nlo_left(first);
    if (nlo_size(root) != w->nickCount || first != w->nickList || (root && nlo_parent(root)))
        nlo_build(w);
    return w->nickOrder;
}

int nlo_index_of(Window *w, TextLine *node)
{
    TextLine *root = nlo_root(w);
    intptr_t at = nlo_size(nlo_left(node));
    TextLine *x = node;
    for (TextLine *p = nlo_parent(x); p; x = p, p = nlo_parent(x))
        if (nlo_right(p) == x)
            at += nlo_size(nlo_left(p)) + 1;
    return x == root ? (int)at : -1;
}

TextLine *nlo_at(Window *w, intptr_t k)
{
    TextLine *t = nlo_root(w);
    while (t) {
        intptr_t left = nlo_size(nlo_left(t));
        if (k < left) {
            t = nlo_left(t);
        } else if (k == left) {
            return t;
        } else {
            k -= left + 1;
            t = nlo_right(t);
        }
    }
    return nullptr;
}

// The caller has brought the root up to date before linking the node into the list.
void nlo_insert(Window *w, TextLine *node, intptr_t k)
{
    TextLine *a, *b;
    nlo_split(w->nickOrder, k, &a, &b);
    if (a)
        a->num13 = 0;
    if (b)
        b->num13 = 0;
    nlo_reset(node);
    TextLine *left = nlo_merge(a, node);
    left->num13 = 0;
    nlo_set_root(w, nlo_merge(left, b));
}

void nlo_erase(Window *w, TextLine *node)
{
    nlo_root(w);
    TextLine *l = nlo_left(node), *r = nlo_right(node), *p = nlo_parent(node);
    if (l)
        l->num13 = 0;
    if (r)
        r->num13 = 0;
    TextLine *m = nlo_merge(l, r);
    if (!p) {
        nlo_set_root(w, m);
    } else {
        if (nlo_left(p) == node)
            nlo_set_left(p, m);
        else
            nlo_set_right(p, m);
        for (; p; p = nlo_parent(p))
            nlo_pull(p);
    }
    nlo_reset(node);
}

}  // namespace

TextLine *nicklist_at(Window *w, int index)
{
    return index >= 0 ? nlo_at(w, index) : nullptr;
}

int nicklist_index_of(Window *w, TextLine *entry)
{
    return entry ? nlo_index_of(w, entry) : -1;
}

NickEntry *nicklist_find(Window *w, const char *nick, int *index)
{
    if (index) {
        *index = -1;
        nicklist_settle(w);  // positions count only once a burst's members are in the list box
    }
    if (!w || !nick || !*nick || !w->nickHash.count)
        return nullptr;
    NickEntry *found = (NickEntry *)hash_find(nick, nullptr, &w->nickHash);
    if (found && index)
        *index = nlo_index_of(w, found);
    return found;
}

static void nl_burst_forget(TextLine *node);

// Unlinks a node from the window's list and frees it.
static void unlink_entry(Window *w, TextLine *node)
{
    if (node->num9)
        nl_burst_forget(node);
    nlo_erase(w, node);
    TextLine *head = w->nickList;
    head = list_remove(head, node);
    w->nickList = (NickEntry *)head;
    w->nickCount--;
    nicklist_changes++;
}

// Links a node in front of another (null: at the end), which is at position pos.
static void link_before(Window *w, TextLine *node, TextLine *before, int pos)
{
    nlo_root(w);
    TextLine *head = w->nickList;
    node->next = nullptr;
    node->prev = node;
    w->nickList = (NickEntry *)list_splice(head, before, node);
    w->nickCount++;
    nicklist_changes++;
    nlo_insert(w, node, before ? pos : w->nickCount - 1);
}

static intptr_t clamp_colour(intptr_t c);
static intptr_t rule_colour(Window *w, const char *nick, int bits, int idle);
static int add_or_change(Window *w, const char *nick, int delta);

// ---- NAMES bursts ------------------------------------------------------------------------
// While a channel's NAMES listing arrives its new members are linked at the list's end and
// kept out of the list box (num9 set, num10 their item colour); nicklist_settle orders them
// in and fills the box at once. A sorted insert per member walks the list and shifts the
// list box each time, which is quadratic in channels of tens of thousands.

namespace {

// A member's place in the sort: rank (higher first), then the first sixteen lowered bytes as
// two numbers that order as the text does, so that most comparisons of a big channel's sort
// read no member's text; then its order of arrival. Small, so that the sort of a channel of
// tens of thousands stays within the processor's cache.
struct NickSortKey {
    uint64_t head[2];
    uint32_t rank;   // the top rank bit inverted
    uint32_t index;  // the member's number in arrival order
};

NickSortKey nl_sort_key(ServerConnection *conn, const char *nick, int bits, uint32_t index)
{
    NickSortKey k{{0, 0}, 0, index};
    int top = 1;
    nicklist_top_symbol(conn, bits, &top);
    k.rank = ~(uint32_t)top;
    const char *p = nick;
    for (int i = 0; i < 16 && *p; i++, p++)
        k.head[i / 8] |= (uint64_t)text_lower_ascii(*p) << (56 - 8 * (i % 8));
    return k;
}

// A member waiting for its list-box item, and where the item's text starts in nl_items.
struct NickWaiting {
    TextLine *node;
    size_t item;
};

// The waiting members in list order and their list-box texts, made as they arrive while the
// nick is at hand: settling then reads no member it does not move. They live apart from the
// burst record so that their room outlives it: the next burst of a big channel reuses it
// instead of growing it again.
std::vector<NickWaiting> nl_waiting;
std::vector<NickSortKey> nl_keys;  // theirs, numbered from 0 in the same order
std::string nl_items;
// The list-box items a settling adds: position, text in nl_items, colour.
struct NickNewItem {
    int at;
    size_t text;
    intptr_t colour;
};
std::vector<NickNewItem> nl_new_items;

void nl_wait(ServerConnection *conn, TextLine *node, const char *nick, int bits)
{
    nl_keys.push_back(nl_sort_key(conn, nick, bits, (uint32_t)nl_waiting.size()));
    nl_waiting.push_back({node, nl_items.size()});
    if (char symbol = nicklist_top_symbol(conn, bits, nullptr))
        nl_items += symbol;
    nl_items += nick;
    nl_items += '\0';
}

struct NicklistBurst {
    Window *window = nullptr;
    int window_id = 0;
    unsigned windows_freed = 0;  // the count of freed window records when it was last found live
    TextLine *first = nullptr;  // first member not in the list box; the rest follow it
    // The prefixes the waiting members' items were made with.
    char prefix_symbols[IRC_PREFIX_MAX];
    int32_t prefix_bits[IRC_PREFIX_MAX];
    // The previous listing's members by lower-cased nick, in list order; built on first use.
    std::unordered_map<std::string, std::vector<TextLine *>> previous;
    int previous_built = 0;
};
NicklistBurst nl_burst;

void nl_burst_end()
{
    nl_burst = NicklistBurst();
    nl_waiting.clear();
    nl_keys.clear();
    nl_items.clear();
}

std::string nl_lower_key(const char *nick)
{
    std::string key(nick);
    for (char &c : key)
        c = text_lower_ascii(c);
    return key;
}

int nl_burst_live()
{
    if (!nl_burst.window)
        return 0;
    // Asked for every member: the lists are walked only after a window record was freed.
    if (nl_burst.windows_freed == win_records_freed)
        return 1;
    if (win_is_live_record(nl_burst.window) && nl_burst.window->id == nl_burst.window_id) {
        nl_burst.windows_freed = win_records_freed;
        return 1;
    }
    nl_burst_end();
    return 0;
}

// Whether the burst's window has a member of this nick (ASCII case aside).
int nl_burst_knows(Window *w, const char *nick)
{
    return hash_find(nick, nullptr, &w->nickHash) != nullptr;
}

}  // namespace

// A waiting member leaves before the burst settles: its key goes with it.
static void nl_burst_forget(TextLine *node)
{
    std::vector<NickWaiting> &waiting = nl_waiting;
    for (size_t i = waiting.size(); i-- > 0;)
        if (waiting[i].node == node) {
            waiting.erase(waiting.begin() + (ptrdiff_t)i);
            nl_keys.erase(nl_keys.begin() + (ptrdiff_t)i);
            for (size_t k = i; k < nl_keys.size(); k++)
                nl_keys[k].index--;
            if (nl_burst.first == node)
                nl_burst.first = waiting.empty() ? nullptr : waiting.front().node;
            return;
        }
}

// Takes the previous listing's entry of a nick out of the pending list (the first in list
// order whose nick matches without regard to ASCII case); the caller frees it.
static TextLine *take_previous(Window *w, const char *nick)
{
    if (!w->namesPending)
        return nullptr;
    if (nl_burst_live() && nl_burst.window == w) {
        if (!nl_burst.previous_built) {
            nl_burst.previous.clear();
            for (TextLine *p = w->namesPending; p; p = p->next)
                nl_burst.previous[nl_lower_key(p->text)].push_back(p);
            nl_burst.previous_built = 1;
        }
        auto it = nl_burst.previous.find(nl_lower_key(nick));
        if (it == nl_burst.previous.end() || it->second.empty())
            return nullptr;
        TextLine *p = it->second.front();
        it->second.erase(it->second.begin());
        return p;
    }
    unsigned char first = text_lower_ascii(nick[0]);
    for (TextLine *p = w->namesPending; p; p = p->next)
        if (text_lower_ascii(p->text[0]) == first && text_compare_nocase(p->text, nick) == 0)
            return p;
    return nullptr;
}

void nicklist_clear_item_colours(Window *w)
{
    if (!is_channel_record(w))
        return;
    for (TextLine *t = w->nickList; t; t = t->next)
        nicklist_waiting_colour(static_cast<NickEntry *>(t), NICK_NO_COLOUR);
    if (!w->listHwnd)
        return;
    const int n = nicklist_sys().count(w->listHwnd);
    for (int i = 0; i < n; i++)
        nicklist_sys().set_data(w->listHwnd, i, NICK_NO_COLOUR);
    nicklist_sys().redraw(w->listHwnd, 1);
}

int nicklist_waiting_colour(NickEntry *e, intptr_t colour)
{
    if (!e || !e->num9)
        return 0;
    e->num10 = colour;
    return 1;
}

void nicklist_settle(Window *w)
{
    if (!nl_burst_live() || !nl_burst.first || (w && w != nl_burst.window))
        return;
    w = nl_burst.window;
    TextLine *first = nl_burst.first;
    nl_burst.first = nullptr;
    ServerConnection *conn = w->connection;
    // Ranks changed under the waiting members (a new PREFIX): their items show them as they
    // stand now.
    if (conn && (memcmp(conn->prefix_symbols, nl_burst.prefix_symbols, sizeof nl_burst.prefix_symbols) ||
                 memcmp(conn->prefix_bits, nl_burst.prefix_bits, sizeof nl_burst.prefix_bits))) {
        std::vector<NickWaiting> waiting;
        waiting.swap(nl_waiting);
        nl_items.clear();
        nl_keys.clear();
        for (const NickWaiting &m : waiting)
            nl_wait(conn, m.node, m.node->text, (int)m.node->tag);
    }
    // Members numbered in list order: those already shown, then the waiting ones.
    std::vector<TextLine *> shown_nodes;
    for (TextLine *t = w->nickList; t && t != first; t = t->next)
        shown_nodes.push_back(t);
    const size_t shown_count = shown_nodes.size();
    auto node_of = [&shown_nodes, shown_count](uint32_t index) {
        return index < shown_count ? shown_nodes[index] : nl_waiting[index - shown_count].node;
    };
    std::vector<NickSortKey> shown;
    shown.reserve(shown_count);
    for (size_t i = 0; i < shown_count; i++)
        shown.push_back(nl_sort_key(conn, shown_nodes[i]->text, (int)shown_nodes[i]->tag, (uint32_t)i));
    std::vector<NickSortKey> &added = nl_keys;
    if (shown_count)
        for (NickSortKey &k : added)
            k.index += (uint32_t)shown_count;
    // Higher rank first, then by name, then in order of arrival, so that the result is what
    // inserting them one by one gives.
    auto before = [&node_of](const NickSortKey &a, const NickSortKey &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.head[0] != b.head[0])
            return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1])
            return a.head[1] < b.head[1];
        // Equal so far: the texts are equal when they end within the sixteen bytes.
        if (b.head[1] & 0xff) {
            int c = text_compare_nocase(node_of(a.index)->text + 16, node_of(b.index)->text + 16);
            if (c)
                return c < 0;
        }
        return a.index < b.index;
    };
    std::sort(added.begin(), added.end(), before);
    std::vector<NickSortKey> merged;
    if (shown_count) {
        merged.reserve(shown_count + added.size());
        std::merge(shown.begin(), shown.end(), added.begin(), added.end(), std::back_inserter(merged), before);
    }
    const std::vector<NickSortKey> &all = shown_count ? merged : added;
    TextLine *top_node = nullptr, *caret_node = nullptr;
    HWND box = w->listHwnd;
    nicklist_sys().end_drag(w);
    int top = nicklist_sys().get_top(box);
    int caret = nicklist_sys().get_caret(box);
    if (top >= 0 && top < (int)shown_count)
        top_node = shown_nodes[(size_t)top];
    if (caret >= 0 && caret < (int)shown_count)
        caret_node = shown_nodes[(size_t)caret];

    // One walk in the new order links the list and builds the position tree, so that each
    // member is visited once: in a channel of tens of thousands every visit to a member is a
    // trip to main memory. With the priorities fixed, building the tree left to right over a
    // stack of its right spine gives the tree that adding the members one at a time gives;
    // the sizes are counted as the nodes leave the stack.
    struct Spine {
        TextLine *node;
        uint64_t priority;
        intptr_t left_size;
    };
    std::vector<Spine> spine;
    std::vector<NickNewItem> &new_items = nl_new_items;
    new_items.clear();
    auto close_up_to = [&spine](uint64_t priority) {
        intptr_t right_size = 0;
        TextLine *last = nullptr;
        while (!spine.empty() && spine.back().priority <= priority) {
            Spine &s = spine.back();
            s.node->num4 = 1 + s.left_size + right_size;
            right_size = s.node->num4;
            last = s.node;
            spine.pop_back();
        }
        return std::make_pair(last, right_size);
    };
    const size_t count = all.size();
    TextLine *last_node = count ? node_of(all[count - 1].index) : nullptr;
    TextLine *prev_node = last_node;
    for (size_t i = 0; i < count; i++) {
        TextLine *node = node_of(all[i].index);
        node->next = i + 1 < count ? node_of(all[i + 1].index) : nullptr;
        node->prev = prev_node;
        prev_node = node;
        uint64_t priority = nlo_priority(node);
        auto closed = close_up_to(priority);
        node->num11 = (intptr_t)closed.first;
        node->num12 = 0;
        node->num13 = 0;
        if (closed.first)
            closed.first->num13 = (intptr_t)node;
        if (!spine.empty()) {
            spine.back().node->num12 = (intptr_t)node;
            node->num13 = (intptr_t)spine.back().node;
        }
        spine.push_back({node, priority, closed.second});
        if (node == top_node)
            top = (int)i;
        if (node == caret_node)
            caret = (int)i;
        if (node->num9) {
            new_items.push_back({(int)i, nl_waiting[all[i].index - shown_count].item, node->num10});
            node->num9 = node->num10 = 0;
        }
    }
    TextLine *root = close_up_to(UINT64_MAX).first;
    w->nickList = count ? (NickEntry *)node_of(all[0].index) : nullptr;
    nlo_set_root(w, root);
    nicklist_changes++;

    nicklist_sys().redraw(box, 0);
    for (const NickNewItem &item : new_items) {
        int at = nicklist_sys().insert(box, item.at, nl_items.c_str() + item.text, NICK_NO_COLOUR);
        nicklist_sys().set_data(box, at, item.colour);
    }
    nl_waiting.clear();
    nl_keys.clear();
    nl_items.clear();
    new_items.clear();
    // The view keeps its first row; past the end it stays past the end.
    if (!top_node && shown_count)
        top = (int)all.size();
    if (!caret_node && shown_count)
        caret = (int)all.size();
    nicklist_sys().restore(w, top, caret);
    nicklist_sys().redraw(box, 1);
}

// A nick that was in the previous listing (a NAMES refresh) keeps that entry's colour, flag and
// idle time; the old entry is dropped. Returns 1 when there was one.
static int nl_adopt_previous(Window *w, const char *nick, intptr_t *idle, intptr_t *num6, intptr_t *colour)
{
    TextLine *p = take_previous(w, nick);
    if (!p)
        return 0;
    *colour = p->num1;
    *num6 = p->num6;
    *idle = p->num3;
    w->namesPending = list_remove(w->namesPending, p);
    return 1;
}

// A flagged entry keeps the colour it had (from the previous listing or the entry just
// re-filed); any other is coloured by the rules.
static intptr_t nl_kept_colour(Window *w, const char *nick, int bits, intptr_t idle, intptr_t num6,
                               int from_previous, intptr_t prev_colour)
{
    if (num6)
        return from_previous ? prev_colour : nicklist_carry_colour;
    return rule_colour(w, nick, bits, (int)idle);
}

// A new member during a burst: linked at the end, its colour worked out now as a sorted
// insert would, its list-box item left to nicklist_settle.
static int burst_add(Window *w, const char *nick, int bits)
{
    intptr_t idle = 0, num6 = 0, prev_colour = NICK_NO_COLOUR;
    int from_previous = nl_adopt_previous(w, nick, &idle, &num6, &prev_colour);
    // The rules may run script code: before the member is linked, and looked at again after.
    const int runs = cnick_script_runs, id = w->id;
    intptr_t colour = clamp_colour(nl_kept_colour(w, nick, bits, idle, num6, from_previous, prev_colour));
    if (runs != cnick_script_runs) {
        if (!is_channel_record(w) || w->id != id)
            return 0;
        if (!nl_burst_live() || nl_burst.window != w || nl_burst_knows(w, nick))
            return add_or_change(w, nick, bits);
    }
    TextLine *node = list_append(nullptr, nick, bits);
    if (!node)
        return 0;
    node->num2 = text_lower_ascii(nick[0]);
    node->num3 = idle;
    node->num6 = num6;
    // Linked at the end without its place in the position tree, which nicklist_settle builds
    // once for the whole burst: keeping the tree per member costs a cache miss per level.
    node->next = nullptr;
    node->prev = node;
    w->nickList = (NickEntry *)list_splice(w->nickList, nullptr, node);
    w->nickCount++;
    nicklist_changes++;
    if (!hash_add_absent(nick, node, -1, &w->nickHash)) {
        unlink_entry(w, node);
        return 0;
    }
    node->num9 = 1;
    node->num10 = colour;
    ServerConnection *conn = w->connection;
    if (!nl_burst.first) {
        nl_burst.first = node;
        memcpy(nl_burst.prefix_symbols, conn->prefix_symbols, sizeof nl_burst.prefix_symbols);
        memcpy(nl_burst.prefix_bits, conn->prefix_bits, sizeof nl_burst.prefix_bits);
    }
    nl_wait(conn, node, nick, bits);
    return bits;
}

static intptr_t clamp_colour(intptr_t c)
{
    return (c >= 0 && c <= 15) ? c : NICK_NO_COLOUR;
}

// Removes an existing entry (item, node and hash), recording carry values when set.
static void remove_entry(Window *w, NickEntry *e, int index)
{
    ServerConnection *conn = w->connection;
    HWND box = w->listHwnd;
    if (conn && conn->nicklist_keep_selection) {
        conn->nicklist_keep_selection |= nicklist_sys().get_sel(box, index) ? 4 : 8;
        nicklist_carry_colour = clamp_colour(nicklist_sys().get_data(box, index));
        nicklist_carry_num6 = e->num6;
    }
    nicklist_sys().remove(box, index);
    hash_remove(e->text, &w->nickHash);
    unlink_entry(w, e);
}

static intptr_t rule_colour(Window *w, const char *nick, int bits, int idle)
{
    int colour = -1;
    cnick_match(w->hwnd, nick, bits, idle, &colour, nullptr, CNICK_FOR_LIST, w->connection);
    return clamp_colour(colour);
}

static int add_or_change(Window *w, const char *nick, int delta)
{
    int index = -1;
    NickEntry *e = nicklist_find(w, nick, &index);
    int old_bits = e ? (int)e->tag : 0;
    if (delta == 0)
        return 0;
    if (e) {
        if (delta > 0 && (old_bits & delta) == delta)
            return old_bits;
        if (delta < 0 && (old_bits & -delta) != -delta)
            return old_bits;
    } else if (delta < 0) {
        return 0;
    }
    ServerConnection *conn = w->connection;
    // A delta of several bits never carries into other ranks or below zero.
    int bits = delta > 0 ? (old_bits | delta) : (old_bits & ~(-delta));
    intptr_t idle = e ? e->num3 : 0;
    intptr_t num6 = 0;
    intptr_t prev_colour = NICK_NO_COLOUR;
    int from_previous = nl_adopt_previous(w, nick, &idle, &num6, &prev_colour);
    intptr_t colour = NICK_NO_COLOUR;
    if (!(conn && conn->nicklist_keep_selection)) {
        // The rules may run script code: it runs before the list and its box are touched, and
        // what it changed is looked at again.
        const int runs = cnick_script_runs, id = w->id;
        colour = nl_kept_colour(w, nick, bits, idle, num6, from_previous, prev_colour);
        if (runs != cnick_script_runs) {
            if (!is_channel_record(w) || w->id != id)
                return 0;
            e = nicklist_find(w, nick, &index);
            if ((e ? (int)e->tag : 0) != old_bits)
                return e ? (int)e->tag : 0;
        }
    }
    HWND box = w->listHwnd;
    nicklist_sys().end_drag(w);
    int top = nicklist_sys().get_top(box);
    int caret = nicklist_sys().get_caret(box);
    nicklist_sys().redraw(box, 0);

    if (e) {
        remove_entry(w, e, index);
        if (index < top)
            top--;
        if (index < caret)
            caret--;
    }
    int carry = conn ? conn->nicklist_keep_selection : 0;
    if (carry) {
        num6 = nicklist_carry_num6;
        nicklist_carry_num6 = 0;
    }
    int top_bit = 1;
    char symbol = nicklist_top_symbol(conn, bits, &top_bit);

    // The first member that does not go before the nick: higher ranks, and the same rank
    // with a name not after it, do.
    int pos = 0;
    TextLine *before = nullptr;
    for (TextLine *t = nlo_root(w); t;) {
        if (t->tag >= 2 * (intptr_t)top_bit || ((t->tag & top_bit) && text_compare_nocase(nick, t->text) >= 0)) {
            pos += (int)nlo_size(nlo_left(t)) + 1;
            t = nlo_right(t);
        } else {
            before = t;
            t = nlo_left(t);
        }
    }

    char display[BUF_NAME + 2];
    if (symbol)
        snprintf(display, sizeof display, "%c%s", symbol, nick);
    else
        buf_copy(display, nick);

    TextLine *node = list_append(nullptr, nick, bits);
    if (!node) {
        nicklist_sys().redraw(box, 1);
        return 0;
    }
    node->num2 = text_lower_ascii(nick[0]);
    node->num3 = idle;
    node->num6 = num6;
    link_before(w, node, before, pos);
    if (!hash_add(nick, node, -1, &w->nickHash)) {
        unlink_entry(w, node);
        nicklist_sys().redraw(box, 1);
        return 0;
    }
    int at = nicklist_sys().insert(box, pos, display, NICK_NO_COLOUR);
    if (carry) {
        if (carry & 4)
            nicklist_sys().set_sel(box, at, 1);
        colour = nicklist_carry_colour;
        conn->nicklist_keep_selection = 0;
    }
    nicklist_sys().set_data(box, at, clamp_colour(colour));

    if (pos <= top)
        top++;
    if (pos <= caret)
        caret++;
    nicklist_sys().restore(w, top, caret);
    nicklist_sys().redraw(box, 1);
    return bits;
}

int nicklist_update(const char *nick, Window *w, int op, int value)
{
    if (!nick || !*nick || strlen(nick) > NICK_MAX || !is_channel_record(w))
        return 0;
    int index = -1;
    NickEntry *e;
    switch (op) {
    case NICK_REMOVE: {
        e = nicklist_find(w, nick, &index);
        if (!e)
            return 0;
        int bits = (int)e->tag;
        HWND box = w->listHwnd;
        nicklist_sys().end_drag(w);
        int top = nicklist_sys().get_top(box);
        int caret = nicklist_sys().get_caret(box);
        nicklist_sys().redraw(box, 0);
        remove_entry(w, e, index);
        if (index < top)
            top--;
        if (index < caret)
            caret--;
        nicklist_sys().restore(w, top < 0 ? 0 : top, caret < 0 ? 0 : caret);
        nicklist_sys().redraw(box, 1);
        return bits;
    }
    case NICK_ADD:
        return add_or_change(w, nick, value);
    case NICK_QUERY:
        e = nicklist_find(w, nick, nullptr);
        if (!e)
            return 0;
        if (value == 0)
            return (int)e->tag;
        return (e->tag & value) ? value : 0;
    case NICK_DEPART:
        e = nicklist_find(w, nick, nullptr);
        if (!e)
            return 0;
        e->num5 = value;
        return (int)e->tag;
    }
    return 0;
}

int nicklist_names_add(const char *nick, Window *w, int bits)
{
    if (!nick || !*nick || strlen(nick) > NICK_MAX || !is_channel_record(w))
        return 0;
    if (bits > 0 && nl_burst_live() && nl_burst.window == w &&
        !(w->connection && w->connection->nicklist_keep_selection) && !nl_burst_knows(w, nick))
        return burst_add(w, nick, bits);
    return add_or_change(w, nick, bits);
}

void nicklist_names_begin(Window *w)
{
    if (!w)
        return;
    nicklist_settle(nullptr);
    nl_burst_end();
    HWND box = w->listHwnd;
    int i = 0;
    for (TextLine *t = w->nickList; t; t = t->next, i++)
        t->num1 = clamp_colour(nicklist_sys().get_data(box, i));
    // The pending list keeps what an unfinished earlier listing left.
    TextLine *moved = w->nickList;
    w->nickList = nullptr;
    w->nickCount = 0;
    w->nickOrder = nullptr;
    nicklist_changes++;
    if (moved)
        w->namesPending = list_splice(w->namesPending, nullptr, moved);
    hash_clear(&w->nickHash, 0);
    for (int n = nicklist_sys().count(box); n > 0; n--)
        nicklist_sys().remove(box, n - 1);
    nl_burst.window = w;
    nl_burst.window_id = w->id;
    nl_burst.windows_freed = win_is_live_record(w) ? win_records_freed : win_records_freed - 1;
}

void nicklist_names_end(Window *w)
{
    if (!w)
        return;
    if (nl_burst_live() && nl_burst.window == w) {
        nicklist_settle(w);
        nl_burst_end();
    }
    list_free(&w->namesPending);
}

void nicklist_free_all(Window *w)
{
    if (!w)
        return;
    if (nl_burst.window == w)
        nl_burst_end();
    w->nickCount = 0;
    w->nickOrder = nullptr;
    if (w->nickHash.count)
        hash_clear(&w->nickHash, 0);
    TextLine *head = w->nickList;
    w->nickList = nullptr;
    nicklist_changes++;
    list_free(&head);
}

// ---- Decoration ------------------------------------------------------------------------

const char *nicklist_decorate_nick(Window *w, int type, const char *nick, ServerConnection *conn)
{
    static char out[BUF_NAME + 8];
    if (!nick || strlen(nick) > NICK_MAX)
        return nick;
    const int show_prefix = option_get(OPT_NICKLIST_SHOW_PREFIX);
    const int channel = is_channel_record(w);
    NickEntry *e = channel ? nicklist_find(w, nick, nullptr) : nullptr;
    int top_bit = 1;
    char symbol = e ? nicklist_top_symbol(w->connection, (int)e->tag, &top_bit) : 0;
    if (!show_prefix)
        symbol = 0;
    if (type == 2 || (type == 1 && !option_get(OPT_CNICK_ON))) {
        if (!symbol)
            return nick;
        snprintf(out, sizeof out, "%c%s", symbol, nick);
        return out;
    }
    int colour = -1;
    if (e) {
        if (e->num6 == 2) {
            int index = -1;
            nicklist_find(w, nick, &index);  // the position costs a walk: only a fixed colour needs it
            intptr_t c = nicklist_sys().get_data(w->listHwnd, index);
            if (c >= 0 && c <= 15)
                colour = (int)c;
        }
        if (colour < 0) {
            if (!cnick_rules) {
                if (!symbol)
                    return nick;
                snprintf(out, sizeof out, "%c%s", symbol, nick);
                return out;
            }
            cnick_match(w->hwnd, nick, (int)e->tag, (int)e->num3, &colour, nullptr, CNICK_FOR_MESSAGE,
                        w->connection);
        }
    } else {
        cnick_match(nullptr, nick, 0, -1, &colour, nullptr, CNICK_FOR_MESSAGE, conn);
    }
    if (colour >= 0 && colour <= 15) {
        if (symbol)
            snprintf(out, sizeof out, "%c%02d%c%s%c", CODE_COLOUR, colour, symbol, nick, CODE_PLAIN);
        else
            snprintf(out, sizeof out, "%c%02d%s%c", CODE_COLOUR, colour, nick, CODE_PLAIN);
        return out;
    }
    if (!symbol)
        return nick;
    snprintf(out, sizeof out, "%c%s", symbol, nick);
    return out;
}

uint32_t nicklist_item_colour(Window *w, int item)
{
    if (!w || item < 0)
        return (uint32_t)-1;
    // No settling here: this runs from the list box's paint, and the members a burst holds
    // back come after every shown one, so shown rows keep their positions.
    TextLine *t = nlo_at(w, item);
    if (!t || t->num9)
        return (uint32_t)-1;
    // No script code from inside a paint either: with masks that run it, the tick recolours.
    if (nicklist_recolour_pending && t->num8 && !cnick_masks_run_script()) {
        t->num8 = 0;
        if (t->num6 == 0) {
            intptr_t c = rule_colour(w, t->text, (int)t->tag, (int)t->num3);
            nicklist_sys().set_data(w->listHwnd, item, c);
        }
    }
    return (uint32_t)nicklist_sys().get_data(w->listHwnd, item);
}

// ---- Panel -----------------------------------------------------------------------------

const char *nicklist_side_word(int side)
{
    return side == 1 ? "left" : side == 2 ? "off" : "right";
}

static int side_default()
{
    int s = option_get(OPT_NICKLIST_SIDE);
    return (s >= 0 && s <= 2) ? s : 0;
}

static int field_default(int field)
{
    switch (field) {
    case 0: return side_default();
    case 1: return option_get(OPT_NICKLIST_WIDTH) > 0 ? option_get(OPT_NICKLIST_WIDTH) : 0;
    case 2: return option_get(OPT_NICKLIST_AUTO_HIDE);
    case 3: return option_get(OPT_NICKLIST_SHOW_ON_TAB);
    }
    return 0;
}

static int side_from_word(char *word)
{
    text_trim_left_char(word, ' ');
    text_trim_right_char(word, ' ');
    text_collapse_char(word, ' ');
    if (text_equal_nocase(word, "right"))
        return 0;
    if (text_equal_nocase(word, "left"))
        return 1;
    if (text_equal_nocase(word, "off"))
        return 2;
    return side_default();
}

// Field 0-3 of a [nicklist] value; missing fields give their defaults.
static int setting_field(const char *value, int field)
{
    char copy[BUF_LINE];
    buf_copy(copy, value);
    char *p = copy;
    for (int f = 0; f < field && p; f++) {
        p = strchr(p, ',');
        if (p)
            p++;
    }
    if (!p)
        return field_default(field);
    char *end = strchr(p, ',');
    if (end)
        *end = 0;
    if (field == 0)
        return side_from_word(p);
    while (*p == ' ')
        p++;
    if (!*p)
        return field_default(field);
    return atoi(p);
}

int nicklist_read_setting(HWND window, int field)
{
    Window *w = win_find_by_hwnd(window);
    if (!w || w->kind != WIN_KIND_CHANNEL)
        return side_default();
    if (field < 0 || field > 3)
        return 0;
    char value[BUF_LINE];
    if (!ini_read("nicklist", w->name, "", value, sizeof value, settings_main_file) || !value[0])
        return field_default(field);
    return setting_field(value, field);
}

void nicklist_calc_width(HWND window)
{
    Window *w = win_find_by_hwnd(window);
    if (!w || w->listWidthChars <= 0)
        return;
    if (w->kind == WIN_KIND_CHANNEL) {
        int width = nicklist_read_setting(window, 1);
        if (width <= 0)
            width = field_default(1);
        if (width > 0) {
            w->nickListWidth = width;
            return;
        }
    }
    static char text[1025];
    int n = w->listWidthChars > 1024 ? 1024 : w->listWidthChars;
    for (int i = 0; i < n; i++)
        text[i] = (i & 1) ? 'I' : 'W';
    text[n] = 0;
    w->nickListWidth = nicklist_sys().text_width(w, text) + 3;
}

int nicklist_hotzone_hit(int side, int client_width, int list_width, int list_height, int x, int y)
{
    if (side == 2)
        return 0;
    int zone = list_width * 3 / 4;
    int in_x = side == 0 ? x >= client_width - zone : x <= zone;
    return in_x && y >= 0 && y <= list_height / 3;
}

int nicklist_splitter_width(int side, int client_left, int client_right, int border, int edge)
{
    int width;
    if (side == 0) {
        if (edge < client_left + 5)
            edge = client_left + 5;
        width = client_right - edge;
    } else {
        width = edge;
        if (width > client_right - 5 - 2 * border)
            width = client_right - 5 - 2 * border;
    }
    return width < 2 ? 2 : width;
}

int nicklist_splitter_save(Window *w, int moves)
{
    if (!w || moves <= 3 || w->kind != WIN_KIND_CHANNEL)
        return 0;
    // Keep the auto-hide and show-on-Tab fields the key held: a drag changes side and width.
    char old[BUF_LINE] = "";
    ini_read("nicklist", w->name, "", old, sizeof old, settings_main_file);
    const char *rest = strchr(old, ',');
    if (rest)
        rest = strchr(rest + 1, ',');
    char value[BUF_LINE];
    snprintf(value, sizeof value, "%s,%d%s", nicklist_side_word(w->nickListSide), w->nickListWidth,
             rest ? rest : "");
    ini_write("nicklist", w->name, value, settings_main_file);
    return 1;
}

static void panel_show(Window *w, int show)
{
    nicklist_sys().show_panel(w, show);
}

static void start_panel_timer()
{
    if (nicklist_panel_timer_on)
        return;
    nicklist_panel_timer_on = 1;
    nicklist_sys().start_timer();
}

int nicklist_hotzone_test(Window *w)
{
    if (!w || !w->listHwnd || w->nickListSide == 2)
        return 0;
    int x, y;
    if (!(nicklist_sys().pointer(w, &x, &y) & 1))
        return 0;
    int client_width, list_width, list_height;
    nicklist_sys().geometry(w, &client_width, &list_width, &list_height);
    return nicklist_hotzone_hit(w->nickListSide, client_width, list_width, list_height, x, y);
}

int nicklist_panel_layout(Window *w, int mode)
{
    if (!w || !win_is_live_record(w) || !w->listHwnd)
        return 0;
    int channel = w->kind == WIN_KIND_CHANNEL;
    int custom_list = w->kind == WIN_KIND_CUSTOM && w->subtype == 2;
    if (!channel && !custom_list)
        return 0;
    switch (mode) {
    case 0:
        nicklist_calc_width(w->hwnd);
        if (channel)
            w->nickListSide = nicklist_read_setting(w->hwnd, 0);
        panel_show(w, !w->nickListOpt1 && w->nickListSide != 2);
        return 1;
    case 1:
        if (!w->nickListOpt1 || w->nickListSide == 2)
            return 0;
        if (nicklist_hotzone_test(w)) {
            w->nickListDirty = 0;
            if (!nicklist_sys().panel_visible(w))
                panel_show(w, 1);
            start_panel_timer();
        }
        return 1;
    case 2: {
        // Only a panel that hides by itself counts down; the others answer 0 so that the
        // timer can stop.
        if (!w->nickListOpt1) {
            w->nickListDirty = 0;
            return 0;
        }
        if (!w->nickListDirty) {
            if (!nicklist_sys().panel_visible(w))
                return 0;
            int x, y;
            int flags = nicklist_sys().pointer(w, &x, &y);
            if (!(flags & 2))
                return 1;
            if (flags & 4)
                w->nickListDirty = 100;
            return 1;
        }
        if (textsel_drag_window == w)
            return 1;
        w->nickListDirty -= 100;
        if (w->nickListDirty <= 0) {
            w->nickListDirty = 0;
            panel_show(w, 0);
            return 0;
        }
        return 1;
    }
    case 3:
        if (w->nickListOpt2 && !nicklist_sys().panel_visible(w))
            panel_show(w, 1);
        return 1;
    case 4:
        if (!w->nickListOpt2)
            return 0;
        if (nicklist_hotzone_test(w)) {
            w->nickListDirty = 0;
            start_panel_timer();
        } else {
            panel_show(w, 0);
        }
        return 1;
    }
    return 0;
}

void nicklist_options_apply(Window *w, int flags)
{
    if (flags <= 0 || !w || !win_is_live_record(w) || w->kind != WIN_KIND_CHANNEL)
        return;
    if (flags & 0x40) {
        option_set(OPT_NICKLIST_SIDE, 0);
        option_set(OPT_NICKLIST_WIDTH, 0);
        option_set(OPT_NICKLIST_AUTO_HIDE, 0);
        option_set(OPT_NICKLIST_SHOW_ON_TAB, 0);
    }
    if (flags & 0x20) {
        ini_write("nicklist", w->name, nullptr, settings_main_file);
        w->nickListSide = side_default();
        w->nickListOpt1 = field_default(2);
        w->nickListOpt2 = field_default(3);
    } else {
        int side = (flags & 1) ? 0 : (flags & 2) ? 1 : (flags & 4) ? 2 : side_default();
        w->nickListSide = side;
        w->nickListOpt1 = (flags & 0x80) ? 1 : 0;
        w->nickListOpt2 = (flags & 0x100) ? 1 : 0;
        if (flags & 0x10) {
            ini_write("nicklist", w->name, nullptr, settings_main_file);
            option_set(OPT_NICKLIST_SIDE, side);
            option_set(OPT_NICKLIST_WIDTH, w->nickListWidth > 0 ? w->nickListWidth : 0);
            option_set(OPT_NICKLIST_AUTO_HIDE, w->nickListOpt1);
            option_set(OPT_NICKLIST_SHOW_ON_TAB, w->nickListOpt2);
        } else {
            char value[BUF_NAME];
            snprintf(value, sizeof value, "%s,%d,%d,%d", nicklist_side_word(side), w->nickListWidth,
                     w->nickListOpt1, w->nickListOpt2);
            ini_write("nicklist", w->name, value, settings_main_file);
        }
    }
    settings_save_options();
    // Layout may re-create controls: walk a snapshot of the channel ids.
    std::vector<int> ids;
    for (Window *c = win_list; c; c = c->next)
        if (c->kind == WIN_KIND_CHANNEL)
            ids.push_back(c->id);
    for (int id : ids) {
        Window *c = win_find_by_id(id);
        if (c)
            nicklist_panel_layout(c, 0);
    }
}

// Sets a recomputed item colour and repaints the item when it changed; index -1 repaints
// the whole list box.
void nicklist_item_apply(Window *w, int index, intptr_t colour)
{
    if (!w || !w->listHwnd)
        return;
    if (index < 0) {
        nicklist_sys().redraw(w->listHwnd, 1);
        return;
    }
    if (nicklist_sys().get_data(w->listHwnd, index) != colour) {
        nicklist_sys().set_data(w->listHwnd, index, colour);
        nicklist_sys().invalidate_item(w->listHwnd, index);
    }
}
