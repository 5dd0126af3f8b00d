// Script hash tables: /hmake, /hfree, /hadd, /hinc, /hdec, /hdel, $hget, $hfind, $hmatch,
// $hregex and the timed items. The table files are in htable_files.cpp.
#include "extensions/htable.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/match.h"
#include "display/colour.h"
#include "core/resstr.h"
#include "core/textline.h"
#include "extensions/binvar.h"
#include "extensions/services.h"
#include "identifiers/builtins.h"
#include "identifiers/handler.h"
#include "identifiers/regex.h"
#include "script/records.h"
#include "script/services.h"

// Keeps named tables of script data in a linked list, each wrapping a hash table whose items own
// zero-ended copies of their data. Commands parse their switch word first, then find or make a
// table, and their writes go through htable_set and htable_store. A second list holds countdowns
// and counters keyed by the text "table item"; ht_tick advances them and writes back or removes
// items by looking the names up again, so no pointers join the two lists. Code that removes a
// table or item by command therefore drops its timed nodes as well. The identifiers only read the
// tables, walking buckets for numbered or matching items.
ScriptHashTable *htable_list = nullptr;
TextLine *htable_timed_list = nullptr;
int (*htable_regex_match)(const char *pattern, const char *subject) = regex_match_simple;
// Supplies the data blocks of htable_store only. They are released with free, so a replacement
// must return memory that free accepts.
void *(*htable_alloc)(size_t size) = malloc;

enum {
    STR_HT_EXISTS = 2951,
    STR_HT_NO_TABLE = 2952,
    STR_HT_MADE = 2953,
    STR_HT_FREED = 2954,
    STR_HT_FREED_MATCHING = 2955,
    STR_HT_ADDED = 2956,
    STR_HT_DELETED = 2957,
    STR_HT_DELETED_MATCHING = 2958,
    STR_HT_INCREASED = 2963,
    STR_HT_DECREASED = 2964,
};

// Timed nodes: the text is "table item"; num1 the kind, num2 the value.
enum { HT_TIMED_UNSET = 0, HT_TIMED_UP = 1, HT_TIMED_DOWN = 2, HT_TIMED_DOWN_UNSET = 3 };
// Both accessors return references into the node, so ht_value(n)-- changes the stored countdown
// itself.
static intptr_t &ht_kind(TextLine *n) { return n->num1; }
static intptr_t &ht_value(TextLine *n) { return n->num2; }

constexpr int HT_MAX_SIZE = 10000;
constexpr int HT_DEFAULT_SIZE = 100;

static void ht_print(HWND window, const char *text)
{
    script_print(window, text, colour_ref(COLOUR_NORMAL));
}

// A table message reported as the command's whole error: 0.
static int ht_fail_message(int id, const char *command, const char *a, const char *b = "")
{
    char format[BUF_LINE], text[BUF_LINE];
    res_string(id, format);
    snprintf(text, sizeof text, format, command, a, b);
    return script_report_command_error(nullptr, text, nullptr, 6);
}

ScriptHashTable *htable_find(const char *name)
{
    if (!name)
        return nullptr;
    for (ScriptHashTable *t = htable_list; t; t = t->next)
        if (strcasecmp(t->name, name) == 0)
            return t;
    return nullptr;
}

// Counts from 1 in list order, which is the order of making, since htable_make appends at the
// tail. Zero or a negative number finds nothing.
static ScriptHashTable *ht_nth(long long n)
{
    for (ScriptHashTable *t = htable_list; t; t = t->next)
        if (--n == 0)
            return t;
    return nullptr;
}

static int ht_count_tables()
{
    int n = 0;
    for (ScriptHashTable *t = htable_list; t; t = t->next)
        n++;
    return n;
}

// ---- Timed items ------------------------------------------------------------------------

static TextLine *ht_timed_find(const char *text)
{
    for (TextLine *n = htable_timed_list; n; n = n->next)
        if (strcasecmp(n->text, text) == 0)
            return n;
    return nullptr;
}

// The first blank ends the table name when the key is split again. This works because htable_make
// cuts a table's name at its first blank, while the item part may hold anything.
static void ht_timed_key(char *out, const char *table, const char *item)
{
    snprintf(out, BUF_LINE, "%s %s", table, item);
}

static void ht_timed_remove_item(const char *table, const char *item)
{
    if (!htable_timed_list)
        return;
    char key[BUF_LINE];
    ht_timed_key(key, table, item);
    if (TextLine *n = ht_timed_find(key))
        htable_timed_list = list_remove(htable_timed_list, n);
}

// Frees the data that the hash table hands back; the key and the item record are freed by
// hash_remove. Null data can stand for "no such item" because htable_store never stores a null
// block. A timed node for the item is left alone, so callers deal with that themselves.
int htable_unset(ScriptHashTable *t, const char *item)
{
    void *data = hash_remove(item, &t->table);
    free(data);
    return data != nullptr;
}

// Splits "table item" and unsets that item: 1 when the table was found.
static void ht_unset_key(const char *key)
{
    const char *blank = strchr(key, ' ');
    if (!blank)
        return;
    char name[BUF_NAME];
    size_t n = (size_t)(blank - key);
    if (n >= sizeof name)
        return;
    memcpy(name, key, n);
    name[n] = 0;
    if (ScriptHashTable *t = htable_find(name))
        htable_unset(t, blank + 1);
}

// One step for every timed node. A plain countdown of 3 goes 2, 1, 0 and its item is removed on
// the third tick, its data untouched until then. The other kinds also write their new value into
// the item as text.
static void ht_tick()
{
    for (TextLine *n = htable_timed_list; n;) {
        // Taken before the node can be removed below.
        TextLine *next = n->next;
        intptr_t kind = ht_kind(n);
        int unset = 0;
        if (kind == HT_TIMED_UP) {
            ht_value(n)++;
        } else if (kind == HT_TIMED_DOWN) {
            ht_value(n)--;
        } else {
            // Both remaining kinds count down and end at 0; the test before the decrement keeps a
            // value from going below it.
            if (ht_value(n) > 0)
                ht_value(n)--;
            unset = ht_value(n) <= 0;
        }
        // A plain countdown skips this step, so the item keeps the data the script gave it instead
        // of the seconds or ticks left.
        if (!unset && kind != HT_TIMED_UNSET) {
            const char *blank = strchr(n->text, ' ');
            char name[BUF_NAME];
            size_t len = blank ? (size_t)(blank - n->text) : 0;
            ScriptHashTable *t = nullptr;
            if (blank && len < sizeof name) {
                memcpy(name, n->text, len);
                name[len] = 0;
                t = htable_find(name);
            }
            char number[30];
            snprintf(number, sizeof number, "%d", (int)ht_value(n));
            // A counter whose table is gone, or whose value can't be stored, is dropped here
            // instead of being tried again at each tick.
            if (!t || !htable_set(t, blank + 1, number, -1))
                unset = 1;
        }
        if (unset) {
            ht_unset_key(n->text);
            htable_timed_list = list_remove(htable_timed_list, n);
        }
        n = next;
    }
}

// The entry for other code: op 0 ticks, 1 drops all nodes of the table named by text, 2 drops the
// one node with that key, 3 finds it. Only op 3 returns a node, and that node still belongs to the
// list.
TextLine *htable_timed_items(const char *text, int op)
{
    switch (op) {
    case 0:
        ht_tick();
        return nullptr;
    case 1: {
        size_t n = text ? strlen(text) : 0;
        for (TextLine *node = htable_timed_list; node;) {
            TextLine *next = node->next;
            // The blank must follow the name directly, so that freeing table "ab" leaves the nodes
            // of "abc" alone. Reading text[n] stays inside the string because its first n
            // characters have just matched.
            if (strncasecmp(node->text, text, n) == 0 && node->text[n] == ' ')
                htable_timed_list = list_remove(htable_timed_list, node);
            node = next;
        }
        return nullptr;
    }
    case 2:
        if (TextLine *node = text ? ht_timed_find(text) : nullptr)
            htable_timed_list = list_remove(htable_timed_list, node);
        return nullptr;
    case 3:
        return text ? ht_timed_find(text) : nullptr;
    }
    return nullptr;
}

// ---- Tables -------------------------------------------------------------------------------

int htable_set(ScriptHashTable *t, const char *item, const void *data, int length)
{
    if (length < 0)
        return htable_store(t, item, data, strlen((const char *)data), 1);
    return htable_store(t, item, data, (size_t)length, 0);
}

// Stores a copy, so the caller keeps its own data. Returns 0 without memory, for data that is too
// large, or when the hash table refuses the key; an item already there then keeps its old data.
int htable_store(ScriptHashTable *t, const char *item, const void *data, size_t n, int text)
{
    // Leaves room for the tail added below and keeps the length within the int32_t that the item
    // records.
    if (n > (size_t)INT32_MAX - 16)
        return 0;
    char *block = (char *)htable_alloc(n + 10);
    if (!block)
        return 0;
    memcpy(block, data, n);
    // The zero tail lets binary data be read as a string too, as ht_item_text and ht_item_number
    // do.
    memset(block + n, 0, 10);
    // hash_add answers the new block for a new item, the previous block for a replaced one and
    // null on failure. The three cases decide who frees what: on failure the new block goes, after
    // a replacement the old one.
    void *stored = hash_add(item, block, text ? -1 : (int32_t)n, &t->table);
    if (!stored) {
        free(block);
        return 0;
    }
    if (stored != block)
        free(stored);
    return 1;
}

// The data must go first: hash_clear removes items by key and ignores the data pointers it gets
// back, so the blocks would be lost. It also frees the buckets, so the table can't be used
// afterwards.
static void ht_clear_items(ScriptHashTable *t)
{
    for (uint32_t b = 0; b < t->table.count; b++)
        for (HashItem *i = t->table.buckets[b]; i; i = i->next) {
            free(i->data);
            i->data = nullptr;
        }
    hash_clear(&t->table, 1);
}

void htable_free(ScriptHashTable *t)
{
    // Runs while t is still alive, since the name it compares is part of the record.
    htable_timed_items(t->name, 1);
    ht_clear_items(t);
    for (ScriptHashTable **p = &htable_list; *p; p = &(*p)->next)
        if (*p == t) {
            *p = t->next;
            break;
        }
    free(t);
}

void htable_free_all()
{
    while (htable_list)
        htable_free(htable_list);
    list_free(&htable_timed_list);
}

// The switch letters of a first word that begins with '-'.
struct HtSwitches {
    int s, m, b, c, z, w, u, n, i, a, o;
    int unset_after;  // N of uN, 0 when none
};

// Returns the index of the first word after the switches: 1 when there are none, else 2. Letters
// count in either case and unknown ones are passed over. For "-su60m" it sets s, u and m, with
// unset_after 60.
static int ht_switches(char **w, HtSwitches *sw)
{
    *sw = HtSwitches{};
    if (!w[1] || w[1][0] != '-')
        return 1;
    for (const char *p = w[1] + 1; *p; p++) {
        switch (tolower((unsigned char)*p)) {
        case 's': sw->s = 1; break;
        case 'm': sw->m = 1; break;
        case 'b': sw->b = 1; break;
        case 'c': sw->c = 1; break;
        case 'z': sw->z = 1; break;
        case 'w': sw->w = 1; break;
        case 'n': sw->n = 1; break;
        case 'i': sw->i = 1; break;
        case 'a': sw->a = 1; break;
        case 'o': sw->o = 1; break;
        case 'u':
            sw->u = 1;
            if (isdigit((unsigned char)p[1])) {
                long v = strtol(p + 1, nullptr, 10);
                // Zero or a number too large for an int gives 0, which sets no countdown; so does
                // a bare u.
                sw->unset_after = v > 0 && v < INT32_MAX ? (int)v : 0;
                // Stops on the last digit, since the loop's own p++ then moves to the next letter.
                while (isdigit((unsigned char)p[1]))
                    p++;
            }
            break;
        }
    }
    return 2;
}

// The table name of a command: cut at 256 characters.
static void ht_name(char *out, const char *word)
{
    snprintf(out, BUF_NAME, "%.256s", word ? word : "");
}

// Doesn't look for a table of the same name, so callers check with htable_find first; a second one
// would be hidden behind the first. The record keeps the size asked for, while hash_init makes the
// bucket count odd: size 100 gets 101 buckets.
ScriptHashTable *htable_make(const char *name, int size)
{
    ScriptHashTable *t = (ScriptHashTable *)calloc(1, sizeof *t);
    if (!t)
        return nullptr;
    ht_name(t->name, name);
    if (char *blank = strchr(t->name, ' '))
        *blank = 0;
    t->size = size;
    hash_init(&t->table, (uint32_t)size);
    // hash_init reports a failed allocation only by leaving the count at 0.
    if (!t->table.count) {
        free(t);
        return nullptr;
    }
    // Appending keeps the numbers of the existing tables unchanged, as $hget finds a table by its
    // place in the list.
    ScriptHashTable **tail = &htable_list;
    while (*tail)
        tail = &(*tail)->next;
    *tail = t;
    return t;
}

static ScriptHashTable *ht_make(const char *name, int size, int show, HWND window)
{
    ScriptHashTable *t = htable_make(name, size);
    if (t && show) {
        char format[BUF_LINE], text[BUF_LINE];
        res_string(STR_HT_MADE, format);
        snprintf(text, sizeof text, format, t->name, size);
        ht_print(window, text);
    }
    return t;
}

int cmd_hmake(CommandContext *cmd)
{
    HtSwitches sw;
    int i = ht_switches(cmd->words, &sw);
    char **w = cmd->words;
    if (!w[i])
        return script_report_command_error(nullptr, "hmake", nullptr, 0);
    int size = HT_DEFAULT_SIZE;
    if (w[i + 1]) {
        long long v = strtoll(w[i + 1], nullptr, 10);
        // A word that doesn't begin with a number reads as 0 and is refused here too.
        if (v < 1 || v > HT_MAX_SIZE)
            return script_report_command_error(nullptr, "hmake", nullptr, 3);
        size = (int)v;
    }
    char name[BUF_NAME];
    ht_name(name, w[i]);
    if (htable_find(name))
        return ht_fail_message(STR_HT_EXISTS, "hmake", name);
    if (!ht_make(name, size, sw.s && cmd->show, cmd->window))
        return script_report_command_error(nullptr, "hmake", nullptr, 2);
    return 1;
}

int cmd_hfree(CommandContext *cmd)
{
    HtSwitches sw;
    int i = ht_switches(cmd->words, &sw);
    char **w = cmd->words;
    if (!w[i])
        return script_report_command_error(nullptr, "hfree", nullptr, 0);
    char name[BUF_NAME];
    ht_name(name, w[i]);
    int show = sw.s && cmd->show;
    char format[BUF_LINE], text[BUF_LINE];
    // With w the name is a mask. Matching no table is then no error, and the message just gives a
    // count of 0.
    if (sw.w) {
        int count = 0;
        for (ScriptHashTable *t = htable_list; t;) {
            ScriptHashTable *next = t->next;
            if (text_match_wild(name, t->name, 0)) {
                htable_free(t);
                count++;
            }
            t = next;
        }
        if (show) {
            res_string(STR_HT_FREED_MATCHING, format);
            snprintf(text, sizeof text, format, count, name);
            ht_print(cmd->window, text);
        }
        return 1;
    }
    ScriptHashTable *t = htable_find(name);
    if (!t)
        return ht_fail_message(STR_HT_NO_TABLE, "hfree", name);
    // Saved for the message, because the record is gone after htable_free.
    int size = t->size;
    htable_free(t);
    if (show) {
        res_string(STR_HT_FREED, format);
        snprintf(text, sizeof text, format, name, size);
        ht_print(cmd->window, text);
    }
    return 1;
}

// The data of an item as a number (0 for none).
static double ht_item_number(ScriptHashTable *t, const char *item)
{
    const char *data = (const char *)hash_find(item, nullptr, &t->table);
    return data ? num_value(data) : 0;
}

// Serves three commands by selector: 0 stores data, 1 adds to the item's number and 2 subtracts
// from it. The data is worked out first, then the timing, and only then is anything stored.
int cmd_hadd(CommandContext *cmd)
{
    static const char *const names[] = {"hadd", "hinc", "hdec"};
    int op = cmd->selector >= 0 && cmd->selector <= 2 ? cmd->selector : 0;
    const char *cname = names[op];
    HtSwitches sw;
    int i = ht_switches(cmd->words, &sw);
    char **w = cmd->words;
    if (!w[i] || !w[i + 1])
        return script_report_command_error(nullptr, cname, nullptr, 0);
    char name[BUF_NAME];
    ht_name(name, w[i]);
    int show = sw.s && cmd->show;
    ScriptHashTable *t = htable_find(name);
    if (!t && sw.m && !ht_make(name, HT_DEFAULT_SIZE, show, cmd->window))
        return script_report_command_error(nullptr, cname, nullptr, 2);
    // ht_make's result isn't kept above, so a table just made is looked up here. Without the m
    // switch this is simply the failed lookup again, which ends in the error.
    if (!t && !(t = htable_find(name)))
        return ht_fail_message(STR_HT_NO_TABLE, cname, name);
    const char *item = w[i + 1];
    const void *data;
    int length = -1;
    char *text = cmd->buf1;
    char work[BUF_LINE];
    // The b switch counts for hadd only. With c the variable is cut at its first zero byte, or at
    // 4150 characters, and stored as text; without c its bytes are stored whole with their length.
    if (sw.b && op == 0) {
        if (!w[i + 2])
            return script_report_command_error(nullptr, cname, nullptr, 0);
        TextLine *var = binvar_valid_name(w[i + 2]) ? binvar_find(w[i + 2], work) : nullptr;
        if (!var)
            return script_report_command_error(nullptr, cname, nullptr, 3);
        if (sw.c) {
            snprintf(text, BUF_LINE, "%.4150s", binvar_data(var));
            data = text;
        } else {
            data = binvar_data(var);
            length = (int)binvar_length(var);
        }
    } else {
        text[0] = 0;
        script_join_words(i + 2, text, w);
        data = text;
    }
    int kind = -1;
    if (op != 0) {
        // The step is 1 when no amount is given, and a missing item counts as 0. An item holding 3
        // becomes 8 with hinc and 5, or 2 with hdec and no amount.
        double amount = text[0] ? num_value(text) : 1;
        double old = ht_item_number(t, item);
        double now = op == 1 ? old + amount : old - amount;
        char out[BUF_LINE];
        if (num_format_double(out, now) < 0)
            out[0] = 0;
        num_trim_zeros(out, (int)strlen(out));
        // A result that isn't a plain number is stored as empty text, which reads as 0 the next
        // time.
        if (!num_is_number(out))
            out[0] = 0;
        buf_copy(text, BUF_LINE, out);
        data = text;
        length = -1;
        if (sw.c)
            kind = op == 1 ? HT_TIMED_UP : HT_TIMED_DOWN;
    }
    // Picks one timing at most. The c switch of hinc and hdec wins over z, and uN counts only when
    // neither c nor z is given. For z the starting value is the stored number itself: data "10" is
    // removed after ten ticks. Binary data starts at 0 and so gets no countdown.
    int value = 0;
    if (kind < 0 && sw.z)
        kind = HT_TIMED_DOWN_UNSET;
    if (kind > 0) {
        value = length < 0 ? atoi((const char *)data) : 0;
    } else if (sw.unset_after > 0 && !sw.c && !sw.z) {
        kind = HT_TIMED_UNSET;
        value = sw.unset_after;
    }
    if (!htable_set(t, item, data, length))
        return script_report_command_error(nullptr, cname, nullptr, 2);
    // Each successful write ends the item's earlier timing, even when no new one follows. Coming
    // after the store, it leaves a running countdown in place when the store fails.
    ht_timed_remove_item(t->name, item);
    // A counter may start at 0 or below, as it has no end to reach; a countdown that removes its
    // item needs a value above 0.
    if (kind >= 0 && (value > 0 || (sw.c && op != 0))) {
        char key[BUF_LINE];
        ht_timed_key(key, t->name, item);
        TextLine *head = list_append(htable_timed_list, key, 0);
        if (head) {
            htable_timed_list = head;
            // The head's prev link leads to the last node, which is the one just appended. If the
            // append failed, the item stays stored without timing.
            ht_kind(head->prev) = kind;
            ht_value(head->prev) = value;
        }
    }
    if (show) {
        char format[BUF_LINE], msg[BUF_LINE];
        res_string(op == 0 ? STR_HT_ADDED : op == 1 ? STR_HT_INCREASED : STR_HT_DECREASED, format);
        snprintf(msg, sizeof msg, format, item, t->name);
        ht_print(cmd->window, msg);
    }
    return 1;
}

int cmd_hdel(CommandContext *cmd)
{
    HtSwitches sw;
    int i = ht_switches(cmd->words, &sw);
    char **w = cmd->words;
    if (!w[i] || !w[i + 1])
        return script_report_command_error(nullptr, "hdel", nullptr, 0);
    char name[BUF_NAME];
    ht_name(name, w[i]);
    ScriptHashTable *t = htable_find(name);
    if (!t)
        return ht_fail_message(STR_HT_NO_TABLE, "hdel", name);
    const char *item = w[i + 1];
    int show = sw.s && cmd->show;
    char format[BUF_LINE], text[BUF_LINE];
    // With w the item word is a mask over the names of all items in the table.
    if (sw.w) {
        int count = 0;
        for (uint32_t b = 0; b < t->table.count; b++) {
            for (HashItem *it = t->table.buckets[b]; it;) {
                // Saved because the item is freed below. Removal never resizes or reorders the
                // buckets, so the walk can go on from here.
                HashItem *next = it->next;
                if (text_match_wild(item, it->key, 0)) {
                    char key[BUF_LINE];
                    // Works on a copy of the name, because the item's own key is freed with it.
                    buf_copy(key, BUF_LINE, it->key);
                    ht_timed_remove_item(t->name, key);
                    htable_unset(t, key);
                    count++;
                }
                it = next;
            }
        }
        if (show) {
            res_string(STR_HT_DELETED_MATCHING, format);
            snprintf(text, sizeof text, format, count, item, t->name);
            ht_print(cmd->window, text);
        }
        return 1;
    }
    ht_timed_remove_item(t->name, item);
    // Deleting an item that isn't there is no error; it only prints no message.
    if (htable_unset(t, item) && show) {
        res_string(STR_HT_DELETED, format);
        snprintf(text, sizeof text, format, item, t->name);
        ht_print(cmd->window, text);
    }
    return 1;
}

// ---- Identifiers ------------------------------------------------------------------------------

// A table argument that is a whole number (optional sign and digits).
static int ht_is_integer(const char *text, long long *n)
{
    long long magnitude;
    int negative;
    if (!num_whole_text(text, &magnitude, &negative))
        return 0;
    *n = negative ? -magnitude : magnitude;
    return 1;
}

// The table an identifier's first argument names; *count_only when it asks for the count.
static ScriptHashTable *ht_arg_table(const char *arg, int *count_only)
{
    long long n;
    *count_only = 0;
    // A whole number is always a position, never a name: "3" means the third table even if another
    // table is called "3". Zero and negative numbers ask for the number of tables.
    if (ht_is_integer(arg, &n)) {
        if (n <= 0) {
            *count_only = 1;
            return nullptr;
        }
        return ht_nth(n);
    }
    return htable_find(arg);
}

// Items are numbered by bucket and, within one, from the newest to the oldest. The number is
// therefore no sign of the order of adding, and it can change when items are added or removed.
static HashItem *ht_nth_item(ScriptHashTable *t, long long n)
{
    for (uint32_t b = 0; b < t->table.count; b++)
        for (HashItem *i = t->table.buckets[b]; i; i = i->next)
            if (--n == 0)
                return i;
    return nullptr;
}

static long long ht_count_items(ScriptHashTable *t)
{
    long long n = 0;
    for (uint32_t b = 0; b < t->table.count; b++)
        for (HashItem *i = t->table.buckets[b]; i; i = i->next)
            n++;
    return n;
}

// The item's data into a binary variable: the length as the value.
static int ht_to_binvar(IdfCall *call, HashItem *item, const char *var_name)
{
    // A missing item answers 0 and leaves the variable as it was.
    if (!item)
        return idf_answer(call, "0");
    // Text items record -1, so their length is measured; binary ones carry it.
    int length = item->length < 0 ? (int)strlen((const char *)item->data) : item->length;
    TextLine *var = binvar_valid_name(var_name) ? binvar_create(var_name, length, call->invocation) : nullptr;
    if (!var) {
        idf_done(call);
        return idf_fail(call, binvar_valid_name(var_name) ? IDF_ERR_MEMORY : IDF_ERR_INVALID);
    }
    memcpy(binvar_data(var), item->data, (size_t)length);
    binvar_length(var) = length;
    return idf_answer_number(call, length);
}

static int ht_item_text(IdfCall *call, HashItem *item)
{
    if (!item)
        return idf_answer(call, "");
    // Binary data shows only up to its first zero byte, and text is cut at 4150 characters.
    snprintf(call->value, BUF_LINE, "%.4150s", (const char *)item->data);
    return idf_done(call);
}

int idf_hget(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 3, &answer))
        return answer;
    int argc = idf_arg_count(call);
    const char *prop = idf_property(call);
    int count_only;
    ScriptHashTable *t = ht_arg_table(idf_arg_text(call, 0), &count_only);
    if (count_only)
        return idf_answer_number(call, ht_count_tables());
    if (argc == 1) {
        if (strcasecmp(prop, "size") == 0)
            return idf_answer_number(call, t ? t->size : 0);
        return idf_answer(call, t ? t->name : "");
    }
    const char *item_arg = idf_arg_text(call, 1);
    if (strcasecmp(prop, "unset") == 0) {
        char key[BUF_LINE];
        ht_timed_key(key, idf_arg_text(call, 0), item_arg);
        TextLine *node = ht_timed_find(key);
        // Only the two kinds that remove their item have time left; plain up and down counters
        // answer 0.
        long long left = node && (ht_kind(node) == HT_TIMED_UNSET || ht_kind(node) == HT_TIMED_DOWN_UNSET)
                             ? ht_value(node)
                             : 0;
        return idf_answer_number(call, left);
    }
    if (strcasecmp(prop, "item") == 0 || strcasecmp(prop, "data") == 0) {
        long long n = 0;
        // Item number 0, or anything that isn't a positive whole number, asks for the count with
        // the item property and gives an empty answer with data.
        if (!ht_is_integer(item_arg, &n) || n <= 0) {
            if (strcasecmp(prop, "item") == 0)
                return idf_answer_number(call, t ? ht_count_items(t) : 0);
            return idf_answer(call, "");
        }
        HashItem *item = t ? ht_nth_item(t, n) : nullptr;
        if (strcasecmp(prop, "item") == 0)
            return idf_answer(call, item ? item->key : "");
        if (argc == 3)
            return ht_to_binvar(call, item, idf_arg_text(call, 2));
        return ht_item_text(call, item);
    }
    HashItem *item = nullptr;
    // The item is needed and not just its data, because its length tells text from binary. It
    // stays null when the name isn't found.
    if (t)
        hash_find(item_arg, &item, &t->table);
    if (argc == 3)
        return ht_to_binvar(call, item, idf_arg_text(call, 2));
    return ht_item_text(call, item);
}

// Flags of the match identifiers: a number 0-8 plus the letters w 1, W 2, r 4, R 8.
static int ht_match_flags(const char *text)
{
    // Number and letters add up: "1W" gives 3, the same as "wW" or "3". A leading number above 8
    // counts as 0.
    int flags = 0;
    if (isdigit((unsigned char)text[0])) {
        long v = strtol(text, nullptr, 10);
        flags = v >= 0 && v <= 8 ? (int)v : 0;
    }
    for (const char *p = text; *p; p++) {
        if (*p == 'w')
            flags += 1;
        else if (*p == 'W')
            flags += 2;
        else if (*p == 'r')
            flags += 4;
        else if (*p == 'R')
            flags += 8;
    }
    return flags;
}

enum { HT_MATCH_EXACT, HT_MATCH_WILD, HT_MATCH_REGEX };

// 1 when the subject (an item's name or data) matches the text; -1 an unusable pattern.
static int ht_matches(int how, int flags, const char *text, const char *subject)
{
    switch (how) {
    case HT_MATCH_WILD:
        // With 1 the search text is the mask, with 2 the item's name or data is. Other values, 0
        // among them, accept a match in either direction.
        switch (flags) {
        case 1: return text_match_wild(text, subject, 0);
        case 2: return text_match_wild(subject, text, 0);
        case 3: return text_match_wild_pair(text, subject, 0);
        default: return text_match_wild(text, subject, 0) || text_match_wild(subject, text, 0);
        }
    case HT_MATCH_REGEX:
        // Flag 2 swaps the roles, so each item is used as a pattern on the search text, and a
        // single unusable item ends the search with an error in idf_hfind.
        return flags == 2 ? htable_regex_match(subject, text) : htable_regex_match(text, subject);
    default:
        return strcasecmp(text, subject) == 0;
    }
}

int idf_hfind(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 2, 4, &answer))
        return answer;
    int argc = idf_arg_count(call);
    long long n = 1;
    if (argc >= 3)
        n = idf_read_int(idf_arg_text(call, 2));
    // N of 0 or below asks for the number of matches, so the walk then runs through the whole
    // table.
    int counting = n <= 0;
    int flags = argc >= 4 ? ht_match_flags(idf_arg_text(call, 3)) : 0;
    int how = call->selector;
    // The exact search turns into another kind by its flags: 1 to 3 become wildcards, 4 and 8
    // become regular expressions with 1 and 2 as ht_matches expects them. Other sums, such as 5,
    // stay exact.
    if (how == HT_MATCH_EXACT) {
        if (flags >= 1 && flags <= 3) {
            how = HT_MATCH_WILD;
        } else if (flags == 4 || flags == 8) {
            how = HT_MATCH_REGEX;
            flags = flags == 4 ? 1 : 2;
        }
    }
    if (how == HT_MATCH_REGEX && !htable_regex_match) {
        idf_done(call);
        return idf_fail(call, IDF_ERR_INVALID);
    }
    int on_data = strcasecmp(idf_property(call), "data") == 0;
    int count_only;
    ScriptHashTable *t = ht_arg_table(idf_arg_text(call, 0), &count_only);
    if (count_only)
        return idf_answer_number(call, ht_count_tables());
    if (!t)
        return idf_answer(call, counting ? "0" : "");
    char text[BUF_LINE];
    buf_copy(text, BUF_LINE, idf_arg_text(call, 1));
    char subject[BUF_LINE];
    long long found = 0;
    for (uint32_t b = 0; b < t->table.count; b++) {
        for (HashItem *i = t->table.buckets[b]; i; i = i->next) {
            const char *s = i->key;
            if (on_data) {
                // The cut copy fits the buffer and gives binary data a string form to match
                // against.
                snprintf(subject, sizeof subject, "%.4150s", (const char *)i->data);
                s = subject;
            }
            int m = ht_matches(how, flags, text, s);
            if (m < 0) {
                idf_done(call);
                return idf_fail(call, IDF_ERR_INVALID);
            }
            // Only matches are counted, so N is the N-th match in bucket order. The answer is the
            // item's name even when its data was searched.
            if (m && ++found == n && !counting)
                return idf_answer(call, i->key);
        }
    }
    if (counting)
        return idf_answer_number(call, found);
    return idf_answer(call, "");
}
