// The %variable store: globals as lines of the variables file behind a 27-bucket index,
// locals of one executor call, timed variables and invocation ids.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "core/match.h"
#include "core/resstr.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "display/colour.h"
#include "irc/services.h"
#include "script/helpers.h"
#include "script/records.h"
#include "script/scriptfile.h"
#include "script/services.h"
#include "script/vars.h"

// Stores variables as text lines of the form name, space, value, and finds, changes, expires and
// lists them. Globals live in the variables file; each distinct name has an index node that sits
// in a letter bucket and, when memory allows, in a hash chain. Locals are the nodes after the
// first one of a table. var_set_global tries the locals first, then changes the file line, the
// index and the timed entry together. var_tick_timed and var_end_invocation remove timed variables
// through the same call. Code that frees or moves lines must keep the index in step, since its
// nodes hold their addresses.
static TextLine *var_index[VAR_BUCKETS];
TextLine *var_timed_list;
int var_timed_count;
// Ids count downwards, the first being -10. They share the tag of a timed entry with the seconds
// left, so they stay at -9 or below, clear of the values -8 to 0 that mean an entry is due.
static int invocation_counter = -9;

// num1 of an index node holds the address of its file line, put there by var_index_add.
static inline TextLine *index_line(const TextLine *node) { return reinterpret_cast<TextLine *>(node->num1); }

// Exact names are found through a hash of their lower-cased text; the letter buckets keep the
// order in which wildcard walks and $var() meet the names. An index node's num2 links it to
// the next node of its hash chain.
static TextLine **var_hash;
// The size is a power of two, 256 at first, because the slot is taken with a mask.
static size_t var_hash_size, var_hash_count;

static TextLine *varidx_next(const TextLine *n) { return reinterpret_cast<TextLine *>(n->num2); }
static void varidx_set_next(TextLine *n, TextLine *next) { n->num2 = reinterpret_cast<intptr_t>(next); }

// Serves both the name index and the timed entries. Folding the case here puts %Foo and %foo in
// one chain, as the case-blind compare of the lookups needs. size must be a power of two.
static size_t varidx_slot_of(const char *name, size_t size)
{
    size_t h = 2166136261u;
    for (const char *p = name; *p; p++)
        h = (h ^ text_lower_ascii(*p)) * 16777619u;
    return h & (size - 1);
}

// Needs a table: with var_hash_size 0 the mask would let any slot through.
static size_t varidx_slot(const char *name)
{
    return varidx_slot_of(name, var_hash_size);
}

// Links a node at the end of its chain, so that the earliest of equal names is found first.
static void varidx_link(TextLine *n)
{
    // The node may still carry a link from the smaller table, and it is about to be the chain's
    // last.
    varidx_set_next(n, nullptr);
    TextLine **at = &var_hash[varidx_slot(n->text)];
    while (*at)
        at = reinterpret_cast<TextLine **>(&(*at)->num2);
    *at = n;
    var_hash_count++;
}

// Finds the chain from the node's own text, so it must run before the node is removed from its
// bucket.
static void varidx_unlink(TextLine *n)
{
    if (!var_hash)
        return;
    for (TextLine **at = &var_hash[varidx_slot(n->text)]; *at; at = reinterpret_cast<TextLine **>(&(*at)->num2))
        if (*at == n) {
            *at = varidx_next(n);
            var_hash_count--;
            return;
        }
}

// Room for one more name: the table doubles (and is refilled from the buckets: 1) when it is
// half full. Without memory the buckets are walked instead.
static int varidx_reserve();

// Callers check first that the table exists.
static TextLine *varidx_find(const char *name)
{
    for (TextLine *n = var_hash[varidx_slot(name)]; n; n = varidx_next(n))
        if (strcasecmp(n->text, name) == 0)
            return n;
    return nullptr;
}
// A timed entry uses num1 for the flags of the command that made it and num2 for whether to print.
// On an index node the same fields hold links, so the two kinds must not be mixed.
static inline intptr_t &timed_flags(TextLine *t) { return t->num1; }
static inline intptr_t &timed_show(TextLine *t) { return t->num2; }

// Gives the key kept as the tag of locals and file lines: 'f' for %Foo, and 0 for null, for a text
// without % or for % alone.
int var_key_letter(const char *name)
{
    if (!name || name[0] != '%' || !name[1])
        return 0;
    return text_lower_ascii(name[1]);
}

// a to z go to 0 to 25; digits, signs, wildcards and the key 0 share bucket 26.
int var_bucket(int key)
{
    return key >= 'a' && key <= 'z' ? key - 'a' : 26;
}

// Ids of the top-level runs in progress: a new id never takes one of them.
static int active_ids[64];
static int active_count;

// With 64 ids recorded a further one is not kept, and var_invocation_end then finds nothing to
// remove for it.
void var_invocation_begin(int id)
{
    if (active_count < 64)
        active_ids[active_count++] = id;
}

void var_invocation_end(int id)
{
    for (int i = active_count - 1; i >= 0; i--)
        if (active_ids[i] == id) {
            // The last id fills the gap, so the order is not kept: ending -11 in -10, -11, -12
            // leaves -10, -12.
            active_ids[i] = active_ids[--active_count];
            return;
        }
}

static int var_id_in_use(int id)
{
    for (int i = 0; i < active_count; i++)
        if (active_ids[i] == id)
            return 1;
    return 0;
}

int script_new_invocation_id()
{
    // The ids from -9 to -9999 are 9991, and at most 64 are recorded as active, so the tries
    // suffice to reach a free one even after wrapping round.
    for (int tries = 0; tries < 10000; tries++) {
        invocation_counter--;
        if (invocation_counter < -9999)
            invocation_counter = -9;
        if (!var_id_in_use(invocation_counter))
            break;
    }
    return invocation_counter;
}

// The next id tried is one below value.
void var_reset_invocation_ids(int value)
{
    invocation_counter = value;
}

// Name of a line: after leading spaces, to the first space.
static void line_name(const char *text, char *out)
{
    while (*text == ' ')
        text++;
    size_t n = strcspn(text, " ");
    // out must hold BUF_LINE_CAP characters and the terminator; a longer name is cut.
    if (n > BUF_LINE_CAP)
        n = BUF_LINE_CAP;
    memcpy(out, text, n);
    out[n] = 0;
}

// The value is what follows the first space after the name, so further spaces belong to it: "%x
// a" gives " a". A line without a space has an empty value.
static void line_value(const char *text, char *out)
{
    out[0] = 0;
    while (*text == ' ')
        text++;
    const char *sp = strchr(text, ' ');
    if (!sp)
        return;
    // A value of just two quotes stands for the empty one.
    if (sp[1] == '"' && sp[2] == '"' && !sp[3])
        return;
    line_copy(out, sp + 1);
}

// Moved on by every change of which locals exist, in any table.
static uint64_t var_locals_changes = 1;

// Must be called when a table is freed elsewhere. A new table could get the same address, and a
// slot would then take its remembered node for a live one.
void var_locals_freed()
{
    var_locals_changes++;
}

// The first node is a placeholder and no variable. Walks start at its next, so the pointer to the
// table stays the same while locals come and go.
TextLine *var_locals_new()
{
    return list_append(nullptr, "%@<>,.:*^)!( 0", 0);
}

// A hiding local carries the address of its table in num13.
void var_locals_shadow(TextLine *own, TextLine *caller)
{
    // The mark lets var_locals_unshadow tell these from the caller's locals, which are about to
    // join the same list.
    for (TextLine *l = own->next; l; l = l->next)
        l->num13 = (intptr_t)own;
    TextLine *first = caller ? caller->next : nullptr;
    if (first) {
        // The first node's prev is the list's tail. Passing it on makes the cut-off part a proper
        // list, and the caller is left as a placeholder whose prev is itself.
        first->prev = caller->prev;
        caller->next = nullptr;
        caller->prev = caller;
        list_splice(own, nullptr, first);
    }
    var_locals_changes++;
}

void var_locals_unshadow(TextLine *own, TextLine *caller)
{
    for (TextLine *l = own->next; l;) {
        TextLine *next = l->next;
        // A local without this table's mark stays, and goes back to the caller below.
        if (l->num13 == (intptr_t)own)
            list_remove(own, l);
        l = next;
    }
    TextLine *first = own->next;
    // With no caller the remaining locals stay in own and are freed with it.
    if (first && caller) {
        first->prev = own->prev;
        own->next = nullptr;
        own->prev = own;
        list_splice(caller, nullptr, first);
    }
    var_locals_changes++;
    list_free(&own);
}

// A local node keeps its value as a number beside the text once read or stepped: num7 the
// number, num8 1 while it is the text's.
static void local_number_set(TextLine *l, long long v)
{
    // Where intptr_t has 32 bits, 5000000000 does not survive the cast; num8 is then 0 and the
    // text is parsed on each read.
    l->num8 = v == (long long)(intptr_t)v;
    l->num7 = (intptr_t)v;
}

// Where a local's name ends: the space before its value, or the end of its text.
static const char *local_name_end(const TextLine *l)
{
    // Points at the terminator when the local has no value, so callers test for a space before
    // they step past it.
    const char *t = l->text;
    while (*t == ' ')
        t++;
    while (*t && *t != ' ')
        t++;
    return t;
}

// Returns 0 when the local has no value or one that is not a whole number. On success text points
// into the node's own text, so it holds only until that is reallocated. The first parse fills the
// node's number, and later calls use it until a write clears num8.
int var_local_number(TextLine *node, long long *value, const char **text)
{
    const char *t = local_name_end(node);
    if (*t != ' ')
        return 0;
    *text = t + 1;
    if (node->num8) {
        *value = node->num7;
        return 1;
    }
    long long n;
    int negative;
    if (!num_whole_text(t + 1, &n, &negative))
        return 0;
    *value = negative ? -n : n;
    local_number_set(node, *value);
    return 1;
}

static TextLine *index_find(const char *name, TextLine **node_out);

// The counterpart for globals, with nothing remembered: file lines are parsed on every call. text
// points into the line.
int var_global_number(const char *name, long long *value, const char **text)
{
    const TextLine *line = name ? index_find(name, nullptr) : nullptr;
    if (!line)
        return 0;
    const char *t = line->text;
    while (*t == ' ')
        t++;
    const char *sp = strchr(t, ' ');
    long long n;
    int negative;
    if (!sp || !num_whole_text(sp + 1, &n, &negative))
        return 0;
    *value = negative ? -n : n;
    *text = sp + 1;
    return 1;
}

// A local's value, read from the end of its name.
static void local_value(const TextLine *l, char *out)
{
    const char *t = local_name_end(l);
    out[0] = 0;
    if (*t == ' ' && !(t[1] == '"' && t[2] == '"' && !t[3]))
        line_copy(out, t + 1);
}

// Returns the first match and copies its value, or empties out when there is none. An exact search
// filters on the tag and compares names in place. A wildcard search must ignore the tag, as %*x
// has no fixed letter, and copies each name out to match it.
TextLine *var_local_find(const char *name, char *out, int wildcard, TextLine *locals)
{
    if (out)
        out[0] = 0;
    if (!locals || !name)
        return nullptr;
    int key = var_key_letter(name);
    char n[BUF_LINE];
    size_t name_len = strlen(name);
    for (TextLine *l = locals->next; l; l = l->next) {
        if (!wildcard && l->tag != key)
            continue;
        if (!l->text || !l->text[0])
            continue;
        if (!wildcard) {
            // Compared where it stands: the name is the text up to its first space.
            const char *t = l->text;
            while (*t == ' ')
                t++;
            size_t k = 0;
            while (t[k] && t[k] != ' ')
                k++;
            if (k > (size_t)BUF_LINE_CAP)
                k = BUF_LINE_CAP;
            // Comparing the lengths first keeps %ab from matching %abc.
            if (!k || k != name_len || !script_same_name(t, name, k))
                continue;
            if (out)
                local_value(l, out);
            return l;
        }
        line_name(l->text, n);
        if (!n[0])
            continue;
        if (strcasecmp(n, name) == 0 || (wildcard && text_match_wild(name, n, 0))) {
            if (out)
                line_value(l->text, out);
            return l;
        }
    }
    return nullptr;
}

// Remembers the result of a lookup, a miss included, for as long as the table and the count of
// changes stay the same. Rewriting a value does not move the count, because the node stays where
// it is. The name is not compared, so a slot must serve one name only.
TextLine *var_local_slot(const char *name, char *out, TextLine *locals, VarSlot *slot)
{
    if (!slot || !locals || !name)
        return var_local_find(name, out, 0, locals);
    if (slot->locals != locals || slot->changes != var_locals_changes) {
        slot->node = var_local_find(name, out, 0, locals);
        slot->locals = locals;
        slot->changes = var_locals_changes;
        return slot->node;
    }
    // The node is remembered but not its value, which is read afresh from the text.
    if (out) {
        out[0] = 0;
        if (slot->node)
            local_value(slot->node, out);
    }
    return slot->node;
}

static TextLine *index_find_node(const char *name)
{
    if (var_hash)
        return varidx_find(name);
    int b = var_bucket(var_key_letter(name));
    for (TextLine *n = var_index[b]; n; n = n->next)
        if (strcasecmp(n->text, name) == 0)
            return n;
    return nullptr;
}

// node_out is written only when the name is found.
static TextLine *index_find(const char *name, TextLine **node_out)
{
    TextLine *n = index_find_node(name);
    if (!n)
        return nullptr;
    if (node_out)
        *node_out = n;
    return index_line(n);
}

// Returns 1 only after refilling a new table from the buckets. The caller must then not link its
// new node again, as the refill has already done so.
static int varidx_reserve()
{
    // With 256 slots the 128th name still fits, since 128 * 2 is 256; the 129th makes the table
    // grow to 512.
    if (var_hash && (var_hash_count + 1) * 2 <= var_hash_size)
        return 0;
    size_t size = var_hash_size ? var_hash_size * 2 : 256;
    TextLine **grown = (TextLine **)calloc(size, sizeof(TextLine *));
    if (!grown)
        return 0;  // the old table's chains grow longer, or the buckets are walked
    // Only the array is freed: the nodes belong to the buckets.
    free(var_hash);
    var_hash = grown;
    var_hash_size = size;
    var_hash_count = 0;
    // Equal names share a bucket, so refilling in bucket order keeps the earliest of them first in
    // its chain.
    for (TextLine *b : var_index)
        for (TextLine *n = b; n; n = n->next)
            varidx_link(n);
    return 1;
}

// A local hides a global of the same name even when its value is empty. For a local the result is
// the table and not the variable's node, so use it only as a sign of success. out must not be
// null.
TextLine *var_get(const char *name, char *out, TextLine *locals)
{
    if (locals) {
        if (var_local_find(name, out, 0, locals))
            return locals;
    }
    out[0] = 0;
    if (!name)
        return nullptr;
    TextLine *line = index_find(name, nullptr);
    if (line)
        line_value(line->text, out);
    return line;
}

TextLine *var_get_slot(const char *name, char *out, TextLine *locals, VarSlot *slot)
{
    if (locals && var_local_slot(name, out, locals, slot))
        return locals;
    // The locals have been searched by now, so null keeps var_get from doing it again.
    return var_get(name, out, nullptr);
}

// Takes the bucket from the line's tag, which must already hold the key letter.
void var_index_add(TextLine *line, const char *name)
{
    int b = var_bucket((int)line->tag);
    TextLine *h = list_append(var_index[b], name, 0);
    if (!h)
        return;
    var_index[b] = h;
    // list_append returns the list's head, and the head's prev is the node just added.
    h->prev->num1 = reinterpret_cast<intptr_t>(line);
    // A table made afresh holds every bucket's nodes, the new one too.
    if (!varidx_reserve() && var_hash)
        varidx_link(h->prev);
}

// With free_nodes 0 the nodes are forgotten but not freed. The hash table goes either way, because
// its chains run through those nodes.
void var_clear_index(int free_nodes)
{
    for (auto &b : var_index) {
        if (free_nodes)
            list_free(&b);
        b = nullptr;
    }
    free(var_hash);
    var_hash = nullptr;
    var_hash_size = var_hash_count = 0;
}

// Frees every node, so a node pointer held across this call is stale. Lines with tag 0 are passed
// over, so a newly loaded file has to go through var_prepare_file_lines first.
void var_rebuild_index()
{
    var_clear_index(1);
    ScriptFile *file = script_hooks.variables_file();
    if (!file)
        return;
    char name[BUF_LINE];
    for (TextLine *l = file->lines; l; l = l->next) {
        if (!l->tag || !l->text)
            continue;
        line_name(l->text, name);
        TextLine *found = index_find_node(name);
        // The first line of a name is the variable, and its node's tag counts the later ones.
        // Three lines of %x leave one node with tag 2, which unset_node reads.
        if (found)
            found->tag++;
        else
            var_index_add(l, name);
    }
}

void var_prepare_file_lines(ScriptFile *file)
{
    if (!file)
        return;
    for (TextLine *l = file->lines; l; l = l->next) {
        // Leading blanks go: variables lines are never indented.
        if (l->text && l->text[0] == ' ')
            memmove(l->text, l->text + strspn(l->text, " "), strlen(l->text + strspn(l->text, " ")) + 1);
        // Cleared before the test below, so that a line without a variable keeps tag 0 and stays
        // out of the index.
        l->tag = 0;
        line_value_letter(l) = 0;
        line_value_offset(l) = 0;
        line_set_owner(l, file);
        l->num12 = 0;
        const char *pct = l->text ? strchr(l->text, '%') : nullptr;
        if (!pct || !pct[1])
            continue;
        // For "%Foo Bar" the tag is 'f', the value letter 'b' and the value offset 5.
        l->tag = tolower((unsigned char)pct[1]);
        const char *sp = strchr(pct, ' ');
        if (sp && sp[1]) {
            line_value_letter(l) = tolower((unsigned char)sp[1]);
            line_value_offset(l) = sp + 1 - l->text;
        }
    }
}

// Timed entries are found by a hash of their lower-cased name (num3 links an entry to the
// next of its chain), so a tick and a set cost the same whatever the number of entries.
static TextLine **timed_slots;
static size_t timed_size, timed_used;
// Entries bound to a run: a run that ends walks the list only when there are any.
static int timed_bound;

static TextLine *timed_chain(const TextLine *t) { return reinterpret_cast<TextLine *>(t->num3); }
static void timed_set_chain(TextLine *t, TextLine *next) { t->num3 = reinterpret_cast<intptr_t>(next); }

// New entries go to the front of the chain. Their order does not matter, since timed_put removes
// an old entry of the name first.
static void timed_link(TextLine *t)
{
    size_t slot = varidx_slot_of(t->text, timed_size);
    timed_set_chain(t, timed_slots[slot]);
    timed_slots[slot] = t;
    timed_used++;
}

// Room for one more entry: the table doubles when half full. Without memory the list is
// walked instead.
static void timed_reserve()
{
    if (timed_slots && timed_used * 2 < timed_size)
        return;
    size_t size = timed_size ? timed_size * 2 : 64;
    TextLine **slots = (TextLine **)calloc(size, sizeof(TextLine *));
    if (!slots)
        return;
    free(timed_slots);
    timed_slots = slots;
    timed_size = size;
    timed_used = 0;
    // The refill takes in everything on the list, including an entry pushed just before this call.
    for (TextLine *t = var_timed_list; t; t = t->next)
        timed_link(t);
}

TextLine *var_timed_find(const char *name)
{
    if (!timed_slots) {
        for (TextLine *t = var_timed_list; t; t = t->next)
            if (strcasecmp(t->text, name) == 0)
                return t;
        return nullptr;
    }
    for (TextLine *t = timed_slots[varidx_slot_of(name, timed_size)]; t; t = timed_chain(t))
        if (strcasecmp(t->text, name) == 0)
            return t;
    return nullptr;
}

// name may be the entry's own text, which is gone afterwards; a caller that still needs it passes
// a copy.
void var_timed_remove(const char *name)
{
    TextLine *t = var_timed_find(name);
    if (!t)
        return;
    if (timed_slots) {
        // The chain is mended before list_remove takes the entry, as both the slot and the link
        // are read from it.
        size_t slot = varidx_slot_of(t->text, timed_size);
        TextLine *before = nullptr;
        for (TextLine *c = timed_slots[slot]; c; before = c, c = timed_chain(c))
            if (c == t) {
                if (before)
                    timed_set_chain(before, timed_chain(t));
                else
                    timed_slots[slot] = timed_chain(t);
                timed_used--;
                break;
            }
    }
    // Tags of -9 and below are run ids, so this entry was counted in timed_bound.
    if (t->tag <= -9)
        timed_bound--;
    var_timed_list = list_remove(var_timed_list, t);
    var_timed_count--;
}

static void timed_put(const char *name_in, int seconds, int flags, int show)
{
    char name[BUF_LINE];  // the name may be the old entry's own text
    line_copy(name, name_in);
    var_timed_remove(name);
    // The tag holds either the seconds left or a run's id. A name has one entry at most, and
    // setting it again moves it to the front.
    TextLine *h = list_push_front(var_timed_list, name, 0, seconds);
    if (!h)
        return;
    var_timed_list = h;
    timed_flags(h) = flags;
    timed_show(h) = show;
    var_timed_count++;
    if (seconds <= -9)
        timed_bound++;
    timed_reserve();
    // If timed_reserve has just made a new table, the entry is already in it; linking it twice
    // would make its chain point back at itself.
    if (timed_slots && !var_timed_find(h->text))
        timed_link(h);
}

static void print_message(HWND window, int id, const char *a, const char *b)
{
    char format[BUF_LINE], text[BUF_LINE];
    res_string(id, format);
    snprintf(text, sizeof text, format, a, b ? b : "");
    script_print(window, text, COLOUR_ITEM_REF + COLOUR_INFO);
}

static void print_count(HWND window, int count, const char *pattern)
{
    char format[BUF_LINE], text[BUF_LINE];
    res_string(5905, format);
    snprintf(text, sizeof text, format, count, pattern);
    script_print(window, text, COLOUR_ITEM_REF + COLOUR_INFO);
}

// Flag 1 is tested first, then 2; what remains is the 4 of /dec.
static int set_message(int flags)
{
    return flags & 1 ? 5902 : flags & 2 ? 5903 : 5904;
}

// A name without * or ? is treated as exact even where wildcards are allowed.
static int has_wild(const char *name)
{
    return strchr(name, '*') || strchr(name, '?');
}

// A variable's line: its name, then one space and its value, cut to a line; its length.
static size_t build_text(char *work, const char *name, const char *value)
{
    size_t len = line_copy(work, name);
    // An empty value or a pair of quotes leaves the name alone on the line, and line_value reads
    // that back as empty.
    if (value && *value && strcmp(value, "\"\"") != 0) {
        if (len < (size_t)BUF_LINE_CAP)
            work[len++] = ' ';
        size_t n = strnlen(value, (size_t)BUF_LINE_CAP - len);
        memmove(work + len, value, n);
        len += n;
        work[len] = 0;
    }
    return len;
}

static int replace_text(TextLine *line, const char *text)
{
    // A failed realloc leaves the old block as it was, so the line keeps its text. text must not
    // point into that block, which may move.
    char *t = (char *)realloc(line->text, strlen(text) + 4);
    if (!t)
        return 0;
    line->text = t;
    strcpy(t, text);
    return 1;
}

// Returns 1 when one local was set or removed and 0 when nothing was. It returns 2 after a
// wildcard removal, even one that matched nothing, so that var_set_global goes on to the globals.
// A null value means removal; create decides whether a missing local is made.
int var_local_set(HWND window, const char *name, const char *value, char *work, int show, int flags, int wildcard,
                  TextLine *locals, int create, VarSlot *slot)
{
    if (!locals || !name)
        return 0;
    if (wildcard && !has_wild(name))
        wildcard = 0;
    if (value) {
        TextLine *l = slot && !wildcard ? var_local_slot(name, nullptr, locals, slot) : var_local_find(name, nullptr, 0, locals);
        size_t len = build_text(work, name, value);
        if (l) {
            // The remembered number belongs to the old text, so it is dropped before the text
            // changes.
            l->num8 = 0;
            if (len <= strlen(l->text))
                memcpy(l->text, work, len + 1);  // the block holds the old text: no reallocation
            else if (!replace_text(l, work))
                return 0;
        } else {
            if (!create)
                return 0;
            TextLine *h = list_append(locals, (const char *)work, var_key_letter(name));
            if (!h)
                return 0;  // nothing stored
            // Slots that remember a miss for this name must look again.
            var_locals_changes++;
        }
        if (show)
            print_message(window, set_message(flags), name, value);
        return 1;
    }
    if (!wildcard) {
        TextLine *l = var_local_find(name, nullptr, 0, locals);
        if (!l)
            return 0;
        list_remove(locals, l);
        var_locals_changes++;
        if (show)
            print_message(window, 5901, name, nullptr);
        return 1;
    }
    int count = 0;
    // Each search starts again from the head, because the node found last no longer exists.
    while (TextLine *l = var_local_find(name, nullptr, 1, locals)) {
        list_remove(locals, l);
        var_locals_changes++;
        count++;
    }
    if (show && count)
        print_count(window, count, name);
    return 2;
}

// A value of sign and up to 15 digits: exact as a double, so the sum is the general path's.
static int var_whole_value(const char *v, long long *out)
{
    long long n;
    int negative;
    if (!num_whole_text(v, &n, &negative))
        return 0;
    *out = negative ? -n : n;
    return 1;
}

// Adds one to a line already written as the general path would write the sum's line: the
// name exactly as given, one space, digits without a leading zero. The digits are counted up
// where they stand; 0 (nothing changed) when the line has another shape or the sum needs one
// more digit.
static int vars_bump_in_place(char *text, const char *name)
{
    size_t i = 0;
    // The compare minds case, unlike the lookups: for a line holding %Foo and the name %foo the
    // general path would rewrite the name, so it is left to do that.
    for (; name[i]; i++)
        if (text[i] != name[i])
            return 0;
    if (text[i] != ' ')
        return 0;
    char *digits = text + i + 1;
    size_t k = 0;
    while (digits[k] >= '0' && digits[k] <= '9')
        k++;
    // Refuses a value with no leading digit (so any negative one), with text after the digits,
    // with more than 15 digits or with a leading zero.
    if (!k || digits[k] || k > 15 || (digits[0] == '0' && k > 1))
        return 0;
    // Steps back over the trailing nines: in 1299 at ends at 2, the 2 before it becomes 3, and the
    // nines turn to zeros, giving 1300.
    size_t at = k;
    while (at > 0 && digits[at - 1] == '9')
        at--;
    if (at == 0)
        return 0;  // all nines: the sum is longer
    digits[at - 1]++;
    for (; at < k; at++)
        digits[at] = '0';
    return 1;
}

// The line /inc and /dec write for a value v: the name as the command gave it, one space, the
// digits ("-0" never arises, a zero sum is "0"); its length, 0 when it is longer than a line.
static size_t stepped_line(char *work, const char *name, long long v)
{
    char digits[24];
    // The negation is done unsigned, since the lowest long long has no positive counterpart.
    unsigned long long magnitude = v < 0 ? 0ULL - (unsigned long long)v : (unsigned long long)v;
    size_t n = (size_t)num_write_whole(digits, magnitude, v < 0);
    size_t name_len = strlen(name);
    size_t len = name_len + 1 + n;
    if (len > (size_t)BUF_LINE_CAP)
        return 0;
    memcpy(work, name, name_len);
    work[name_len] = ' ';
    memcpy(work + name_len + 1, digits, n + 1);
    return len;
}

// Prepares a local for repeated stepping. Success means its text is exactly the line a step would
// write, so var_local_put_stepped can overwrite it with any value from low to high.
int var_local_stepped(TextLine *node, const char *name, long long *value, long long *low, long long *high)
{
    long long v;
    const char *text;
    if (!var_local_number(node, &v, &text))
        return 0;
    char work[BUF_LINE];
    size_t len = stepped_line(work, name, v);
    // A value such as 007, or a name in another case, fails here, because a step would write the
    // line differently.
    if (!len || strcmp(node->text, work) != 0)
        return 0;
    // Every value whose digits take no more room than these: written where they stand.
    size_t room = strlen(text);
    // For a value of two characters top reaches 100 and bottom 10, so the range is -9 to 99; the
    // minus sign takes one place.
    long long top = 1;
    for (size_t i = 0; i < room && top < 1000000000000000LL; i++)
        top *= 10;
    *high = top - 1;
    long long bottom = 1;
    for (size_t i = 1; i < room && bottom < 1000000000000000LL; i++)
        bottom *= 10;
    *low = 1 - bottom;
    *value = v;
    return 1;
}

// Does not check the room: v must lie in the range var_local_stepped gave for this node and name,
// and the text must not have been replaced since.
void var_local_put_stepped(TextLine *node, const char *name, long long v)
{
    char work[BUF_LINE];
    size_t len = stepped_line(work, name, v);
    memcpy(node->text, work, len + 1);
    local_number_set(node, v);
}

// Steps an existing whole number without going through doubles, timers or messages. It returns 0
// with the text unchanged when the variable is missing, is not a whole number or would need more
// than 15 digits, and cmd_inc then takes its general path.
int var_step_whole(const char *name, long long delta, TextLine *locals, VarSlot *slot)
{
    if (!name || delta <= -1000000000000000LL || delta >= 1000000000000000LL)
        return 0;
    // file stays null when the line is a local, and the code below uses that to choose between
    // marking the file modified and updating the local's number.
    ScriptFile *file = nullptr;
    TextLine *line = locals ? var_local_slot(name, nullptr, locals, slot) : nullptr;
    if (!line) {
        file = script_hooks.variables_file();
        if (!file || !(line = index_find(name, nullptr)))
            return 0;
    }
    const char *t = line->text;
    if (delta == 1 && vars_bump_in_place(line->text, name)) {
        if (file)
            file->modified = 1;
        else if (line->num8)
            local_number_set(line, (long long)line->num7 + 1);
        return 1;
    }
    while (*t == ' ')
        t++;
    const char *sp = strchr(t, ' ');
    long long cur;
    if (!sp || !var_whole_value(sp + 1, &cur))
        return 0;
    // Both parts are below 10^15 in size, so the sum cannot overflow.
    long long v = cur + delta;
    if (v <= -1000000000000000LL || v >= 1000000000000000LL)
        return 0;
    char work[BUF_LINE];
    size_t len = stepped_line(work, name, v);
    if (!len)
        return 0;
    // Cleared before the write and set again after it, so a failure in between cannot leave a
    // number that is out of step.
    if (!file)
        line->num8 = 0;
    if (len <= strlen(line->text))
        memcpy(line->text, work, len + 1);  // the block holds the old text: no reallocation
    else if (!replace_text(line, work))
        return 0;
    if (file)
        file->modified = 1;
    else
        local_number_set(line, v);
    return 1;
}

// Removes one global whose index node is n in bucket b.
static void unset_node(ScriptFile *file, int b, TextLine *n, int keep_timer)
{
    TextLine *line = index_line(n);
    // The timer code passes keep_timer because it still reads the entry's text during this call
    // and removes the entry itself afterwards.
    if (!keep_timer) {
        char name[BUF_LINE];
        line_name(line->text, name);
        var_timed_remove(name);
    }
    // Later lines of the same name stand behind this one. The rebuild makes the next of them the
    // variable, so with two lines of %x one unset uncovers the second value.
    if (n->tag > 0) {
        file->lines = list_remove(file->lines, line);
        var_rebuild_index();
    } else {
        // The hash link goes first, while the node and its text still exist.
        varidx_unlink(n);
        var_index[b] = list_remove(var_index[b], n);
        file->lines = list_remove(file->lines, line);
    }
    file->modified = 1;
}

// A null value means removal. Returns 1 when something was set or removed or a wildcard walk ran,
// and 0 when there is no file, no such variable or no memory. The timer arguments apply to globals
// only: once a local takes the value, they are not used.
int var_set_global(HWND window, const char *name, const char *value, char *work, int show, int flags, int wildcard,
                   int seconds, TextLine *locals, int keep_timer)
{
    if (!name)
        return 0;
    char local_work[BUF_LINE];
    if (!work)
        work = local_work;
    if (value) {
        // create is 0, so only a local that already exists takes the value.
        if (locals && var_local_set(window, name, value, work, show, flags, 0, locals, 0) == 1)
            return 1;
        ScriptFile *file = script_hooks.variables_file();
        if (!file)
            return 0;
        TextLine *line = index_find(name, nullptr);
        build_text(work, name, value);
        if (line) {
            if (!replace_text(line, work)) {
                script_report_command_error(nullptr, "set", nullptr, 2);
                return 0;
            }
        } else {
            TextLine *h = list_append(file->lines, (const char *)work, var_key_letter(name));
            if (!h) {
                script_report_command_error(nullptr, "set", nullptr, 2);
                return 0;
            }
            // The head is stored back because the list may have been empty; its prev is the new
            // line.
            file->lines = h;
            line_set_owner(h->prev, file);
            var_index_add(h->prev, name);
        }
        file->modified = 1;
        // With no seconds, a /set cancels the name's timer, while /inc and /dec leave it running.
        if (seconds != 0)
            timed_put(name, seconds, flags, show);
        else if (flags & 1)
            var_timed_remove(name);
        if (show)
            print_message(window, set_message(flags), name, value);
        return 1;
    }
    if (locals) {
        // Removing one exact local ends the call, so a global of that name survives. After a
        // wildcard the globals are searched too.
        int r = var_local_set(window, name, nullptr, work, show, flags, wildcard, locals, 0);
        if (r == 1)
            return 1;
    }
    ScriptFile *file = script_hooks.variables_file();
    if (!file)
        return 0;
    int wild = wildcard && has_wild(name);
    int key = var_key_letter(name);
    if (!wild) {
        TextLine *node = nullptr;
        if (!index_find(name, &node))
            return 0;
        unset_node(file, var_bucket(key), node, keep_timer);
        if (show)
            print_message(window, 5901, name, nullptr);
        return 1;
    }
    // A wildcard straight after the % can match any letter, so all buckets are walked; %a* needs
    // just the one for a.
    int all = key == '*' || key == '?';
    int count = 0;
    // One walk per bucket: a removal never disturbs the nodes after it.
    for (int b = all ? 0 : var_bucket(key); b <= (all ? 26 : var_bucket(key)); b++) {
        for (TextLine *n = var_index[b]; n;) {
            TextLine *next = n->next;
            if (text_match_wild(name, n->text, 0)) {
                // Read before the removal, which frees the node.
                int rebuilt = n->tag > 0;
                unset_node(file, b, n, keep_timer);
                count++;
                if (rebuilt) {
                    next = var_index[b];  // the index was rebuilt: start the bucket again
                }
            }
            n = next;
        }
    }
    if (show)
        print_count(window, count, name);
    return 1;
}

static HWND status_of_current()
{
    ServerConnection *c = conn_get_current();
    return c ? c->status_window : nullptr;
}

// The entry's own text is the name passed, so keep_timer must be 1 to keep the entry alive through
// the call.
static void timed_unset(TextLine *t)
{
    var_set_global(status_of_current(), t->text, nullptr, nullptr, (int)timed_show(t), 1, 0, 0, nullptr, 1);
}

// Each call takes one from every positive count, then steps or removes the variables concerned.
// With expire_all every timed variable goes at once, those bound to a run included.
void var_tick_timed(int expire_all)
{
    char value[BUF_LINE], text[NUM_TEXT_SIZE];
    // Entries are re-filed at the front while being stepped: walk a snapshot of names.
    TextLine *snapshot = list_clone(var_timed_list);
    for (TextLine *s = snapshot; s; s = s->next) {
        // A name may have lost its entry since the snapshot was taken, so each one is looked up
        // again.
        TextLine *t = var_timed_find(s->text);
        if (!t)
            continue;
        if (t->tag > 0)
            t->tag--;
        // After the countdown a tag from 0 to -8 is due. Run ids lie below that and wait for
        // var_end_invocation.
        int due = expire_all || (t->tag <= 0 && t->tag >= -8);
        if (!due && t->tag > 0) {
            int flags = (int)timed_flags(t);
            if (flags & 8) {
                if (var_get(t->text, value, nullptr)) {
                    double v = atof(value) + ((flags & 2) ? 1 : -1);
                    num_trim_zeros(text, num_format_double(text, v));
                    // Passing the remaining count files the entry anew, which frees t. Nothing
                    // below may use t after this, and due is still 0, so the loop moves on.
                    var_set_global(status_of_current(), t->text, text, nullptr, (int)timed_show(t), flags, 0,
                                   (int)t->tag, nullptr, 1);
                }
            } else if (flags & 16) {
                if (var_get(t->text, value, nullptr)) {
                    double v = atof(value) - 1;
                    // A value of 3 goes to 2, then 1, and the next tick removes the variable
                    // instead of storing 0.
                    if (v > 0) {
                        num_trim_zeros(text, num_format_double(text, v));
                        var_set_global(status_of_current(), t->text, text, nullptr, (int)timed_show(t), flags, 0,
                                       (int)t->tag, nullptr, 1);
                    } else {
                        t->tag = 1;
                        due = 1;
                    }
                }
            }
        }
        if (!due)
            continue;
        // While the editor is on the variables the removal is put off: a count of 1 makes the
        // entry due again on the next tick.
        if (!expire_all && script_hooks.editor_on_variables()) {
            t->tag = 1;
            continue;
        }
        char name[BUF_LINE];
        line_copy(name, t->text);
        timed_unset(t);
        var_timed_remove(name);
    }
    list_free(&snapshot);
}

// Removes the variables whose entries carry this run's id as tag, then reports the end of the run,
// whether or not there were any.
void var_end_invocation(HWND window, int id)
{
    if (timed_bound > 0) {
        // The names first: each unset may change the list under a walk.
        std::vector<std::string> names;
        for (TextLine *t = var_timed_list; t; t = t->next)
            if (t->tag == id)
                names.push_back(t->text);
        for (const std::string &name : names) {
            TextLine *t = var_timed_find(name.c_str());
            // An earlier unset in this loop may have removed the entry or filed it under another
            // tag.
            if (!t || t->tag != id)
                continue;
            var_set_global(window, name.c_str(), nullptr, nullptr, (int)timed_show(t), 1, 0, 0, nullptr, 1);
            var_timed_remove(name.c_str());
        }
    }
    script_hooks.run_ended(id);
}

// The words must match to the end, so "sets" is not "set". A null text matches nothing.
static int word_is(const char *text, const char *word)
{
    if (!text)
        return 0;
    // word is lower-case letters: a character of text matches one only in its two cases
    size_t i = 0;
    for (; word[i]; i++)
        if ((text[i] | 32) != word[i])
            return 0;
    return !text[i];
}

// Decides whether a %name in a statement is replaced by its value or kept as a name for the
// command to act on. Returns 1 only when it has turned "%x = value" into a set command, and 0
// otherwise; out gets the replacement text either way.
int var_eval_token(TextLine *first, TextLine *token, TextLine *condition, char *out, TextLine *locals,
                   int in_brackets)
{
    out[0] = 0;
    const char *text = token->text ? token->text : "";
    if (text[0] == '%' && !text[1]) {
        strcpy(out, "%");
        return 0;
    }
    if (!first) {
        // Not a statement's own words: no command word gives its variables rules.
        var_get(text, out, locals);
        return 0;
    }
    if (token == first) {
        TextLine *eq = token->next;
        if (!condition && eq && eq->text && strcmp(eq->text, "=") == 0) {
            // "%x = value" runs as "set %x value".
            script_set_token_value(first, eq, text, 1);
            strcpy(out, "set");
            return 1;
        }
        var_get(text, out, locals);
        return 0;
    }
    const char *command = script_strip_prefix(first->text ? first->text : "", nullptr, nullptr);
    // Kept as written when the command needs the name itself: in "set %x %y" the %x stays and %y
    // is read.
    int literal = 0;
    if (word_is(command, "unset")) {
        literal = !in_brackets;
    } else if (word_is(command, "sockread")) {
        // For sockread just the last word is the target.
        literal = token->next == nullptr;
    } else if (word_is(command, "set") || word_is(command, "inc") || word_is(command, "dec")) {
        TextLine *arg = first->next;
        if (arg && arg->text && arg->text[0] == '-' && arg != token)
            arg = arg->next;
        literal = arg == token;
    } else if (strncasecmp(command, "timer", 5) == 0) {
        // The command run by a timer sits inside its words, so the word before the token is
        // checked, stepping back over one switch word: in "timer1 0 5 inc -c %n" that is inc.
        TextLine *before = token->prev;
        if (before && before != first && before->text && before->text[0] == '-')
            before = before->prev;
        if (before && before != token) {
            const char *w = before->text;
            literal = word_is(w, "set") || word_is(w, "inc") || word_is(w, "dec") ||
                      (word_is(w, "unset") && !in_brackets) || (word_is(w, "sockread") && !token->next);
        }
    }
    if (literal) {
        line_copy(out, text);
        return 0;
    }
    var_get(text, out, locals);
    return 0;
}

// Runs in stages. The first call splits the arguments and asks for their evaluation, later calls
// wait until that is done, and the last one walks the variables for the n-th match or, with n of 0
// or less, the number of matches.
int var_eval_var_identifier(IdfCall *call, TextLine *locals)
{
    TextLine *ident = call->ident;
    if (token_arg_count(ident) == 0) {
        if (!script_split_ident_args(call->conn, *call->tokens, ident, call->work1, call->work2, 99))
            return IDF_ERROR;
        int n = (int)token_arg_count(ident);
        if (n != 1 && n != 2) {
            idf_done(call);
            return idf_fail(call, IDF_ERR_INVALID);
        }
        TextLine *pattern = ident->next;
        // Marked as evaluated so that the name serves as the pattern, not the variable's value.
        if (pattern->text[0] == '%')
            token_state(pattern) = TOKEN_EVALUATED;
        return IDF_EVAL_ARGS;
    }
    if (script_check_args_evaluated(ident, 0))
        return IDF_EVAL_ARGS;
    call->value[0] = 0;
    const char *arg = idf_arg_text(call, 0);
    if (!*arg) {
        return idf_done(call);
    }
    char pattern[BUF_LINE];
    pattern[0] = 0;
    // The pattern may come without its %, so x* searches for %x*.
    if (arg[0] != '%')
        strcpy(pattern, "%");
    buf_append(pattern, BUF_LINE, arg);
    long n = idf_arg_count(call) > 1 ? strtol(idf_arg_text(call, 1), nullptr, 10) : 0;
    if (n > 9998)
        n = 9998;
    const char *prop = idf_property(call);
    // One count runs through the locals and then the globals, so locals have the lower numbers,
    // and a global hidden by a local is counted as well. With n at 0 no match equals n, both walks
    // run to the end, and count is the total. With n past the last match the result stays empty.
    long count = 0;
    TextLine *hit_line = nullptr;
    int hit_local = 0;
    char name[BUF_LINE];
    if (locals) {
        for (TextLine *l = locals->next; l && !hit_line; l = l->next) {
            line_name(l->text, name);
            if (name[0] && text_match_wild(pattern, name, 0) && ++count == n) {
                hit_line = l;
                hit_local = 1;
            }
        }
    }
    int key = var_key_letter(pattern);
    int all = key == '*' || key == '?';
    for (int b = all ? 0 : var_bucket(key); b <= (all ? 26 : var_bucket(key)) && !hit_line; b++)
        for (TextLine *node = var_index[b]; node && !hit_line; node = node->next)
            if (text_match_wild(pattern, node->text, 0) && ++count == n)
                hit_line = index_line(node);
    if (n <= 0) {
        snprintf(call->value, 32, "%ld", count);
    } else if (hit_line) {
        line_name(hit_line->text, name);
        if (strcasecmp(prop, "value") == 0) {
            line_value(hit_line->text, call->value);
        } else if (strcasecmp(prop, "local") == 0) {
            strcpy(call->value, hit_local ? "$true" : "$false");
        } else if (strcasecmp(prop, "secs") == 0) {
            // Looked up by name alone. An entry bound to a run has a negative tag and gives 0,
            // like a variable without a timer.
            TextLine *t = var_timed_find(name);
            snprintf(call->value, 32, "%ld", t && t->tag > 0 ? (long)t->tag : 0L);
        } else {
            strcpy(call->value, name);
        }
    }
    return idf_done(call);
}
