/*
 * Keeps an ordered list of colour rules for nicks and finds the first one that fits a nick in a
 * given window and connection. Rules come from numbered settings lines or the command, go back to
 * the same lines, and are shared by everything here through one global list. Masks that hold
 * script are evaluated ahead of time and their results cached per connection; matching reads only
 * that cache, so the evaluation has to come before it. Channel nick lists are recoloured either at
 * once for a single nick, or by marking entries that a later, time-limited pass works through. The
 * identifier and the command at the end are the script's way to read and change the rules.
 */
#include "display/cnick.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/match.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "core/timefmt.h"
#include "display/colour.h"
#include "display/nicklist.h"
#include "display/print.h"
#include "display/services.h"
#include "events/services.h"
#include "identifiers/handler.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "script/services.h"
#include "win/window.h"

// Head of a singly linked list that owns its rules. The order matters: matching stops at the first
// rule that fits, so an earlier rule hides a later one.
CnickRule *cnick_rules = nullptr;

static const CnickSeam system_seam = {ulist_list_levels, time_ticks_ms};
static const CnickSeam *seam_in_use = &system_seam;

// Keeps the pointer and copies nothing, so the caller's struct has to live as long as it is
// installed. Null puts the system lookups back.
void cnick_set_seam(const CnickSeam *seam)
{
    seam_in_use = seam ? seam : &system_seam;
}

// ---- The rule list ---------------------------------------------------------------------

CnickRule *cnick_new()
{
    CnickRule *rule = (CnickRule *)calloc(1, sizeof(CnickRule));
    if (!rule)
        return nullptr;
    // Zeroed memory would mean colour 0, which is a real colour, so a new rule is set to "none"
    // explicitly.
    rule->colour = 99;
    // Walks the links rather than the rules, so an empty list needs no special case: the tail is
    // then the head pointer itself.
    CnickRule **tail = &cnick_rules;
    while (*tail)
        tail = &(*tail)->next;
    *tail = rule;
    return rule;
}

static void cnick_forget_values(const CnickRule *rule);

// Unlinks and frees a rule only if it is found in the list; any other pointer, null included, is
// left alone.
void cnick_free(CnickRule *rule)
{
    for (CnickRule **p = &cnick_rules; *p; p = &(*p)->next)
        if (*p == rule) {
            *p = rule->next;
            // Cached values are keyed by the rule's address. Left behind, they could be taken for
            // those of a later rule allocated at the same address.
            cnick_forget_values(rule);
            free(rule);
            return;
        }
}

void cnick_free_all()
{
    // Ends because each call unlinks the current head.
    while (cnick_rules)
        cnick_free(cnick_rules);
}

int cnick_count()
{
    int n = 0;
    for (CnickRule *r = cnick_rules; r; r = r->next)
        n++;
    return n;
}

// Position 1 is the head, so position 3 takes two steps. A position below 1 or past the end gives
// null.
CnickRule *cnick_at(int position)
{
    if (position < 1)
        return nullptr;
    CnickRule *r = cnick_rules;
    for (int i = 1; r && i < position; i++)
        r = r->next;
    return r;
}

// Sets the mask and its lower-cased first character together, so that the two can't disagree. The
// mask is cut to the length limit first.
static void set_mask(CnickRule *rule, const char *mask)
{
    buf_copy(rule->mask, mask);
    buf_truncate(rule->mask, BUF_NAME_CAP);
    rule->first = (char)text_lower_ascii(rule->mask[0]);
}

// Reduces the text in place to its first blank-separated word: "  ab cd" becomes "ab". The move
// overlaps its source, hence memmove.
static void first_word(char *text)
{
    char *p = text;
    while (*p == ' ')
        p++;
    memmove(text, p, strlen(p) + 1);
    char *blank = strchr(text, ' ');
    if (blank)
        *blank = 0;
}

// Fills a rule from a comma-separated line and returns whether the line gave it anything to match
// on. Fields the line doesn't reach leave the rule's values as they were, so callers pass a rule
// with its defaults set. For "bob,4" the mask is "bob", the colour 4 and the result 1; for ",4"
// the result is 0.
int cnick_parse(CnickRule *rule, const char *text)
{
    if (!rule || !text)
        return 0;
    char copy[BUF_LINE];
    buf_copy(copy, text);
    char *fields[9] = {};
    int n = 0;
    char *p = copy;
    // Splits in place, at most nine fields. Empty fields are kept, which strtok would skip,
    // shifting the later ones. Text after a ninth comma is dropped.
    while (n < 9) {
        fields[n++] = p;
        char *comma = strchr(p, ',');
        if (!comma)
            break;
        *comma = 0;
        p = comma + 1;
    }
    int gave = 0;
    if (n > 0) {
        // Cut in place without touching the fields that follow in the same buffer.
        if (strlen(fields[0]) > (size_t)BUF_NAME_CAP)
            fields[0][BUF_NAME_CAP] = 0;
        first_word(fields[0]);
        set_mask(rule, fields[0]);
        gave |= rule->mask[0] != 0;
    }
    if (n > 1) {
        int c = atoi(fields[1]);
        // atoi gives 0 for an empty field, so the check for a first character keeps a missing
        // colour from turning into colour 0.
        rule->colour = (c >= 0 && c <= 15 && fields[1][0]) ? c : 99;
    }
    if (n > 2) {
        first_word(fields[2]);
        buf_copy(rule->modes, fields[2]);
        buf_truncate(rule->modes, BUF_NAME_CAP);
        gave |= rule->modes[0] != 0;
    }
    // Levels may be several words, so blanks are trimmed and collapsed instead of keeping only the
    // first word. Matching later splits them at single blanks.
    if (n > 3) {
        text_trim_left_char(fields[3], ' ');
        text_trim_right_char(fields[3], ' ');
        text_collapse_char(fields[3], ' ');
        buf_copy(rule->levels, fields[3]);
        buf_truncate(rule->levels, BUF_NAME_CAP);
        gave |= rule->levels[0] != 0;
    }
    // Reaching the any-mode, no-mode or list-flags fields keeps the rule even when empty.
    if (n > 4) {
        rule->any_mode = atoi(fields[4]) ? 1 : 0;
        gave = 1;
    }
    if (n > 5)
        rule->no_mode = atoi(fields[5]) ? 1 : 0;
    if (n > 6)
        rule->list_flags = atoi(fields[6]);
    if (n > 7)
        rule->method = atoi(fields[7]);
    if (n > 8) {
        rule->idle_minutes = atoi(fields[8]);
        if (rule->idle_minutes < 0)
            rule->idle_minutes = 0;
    }
    return gave;
}

// The field order has to stay the one cnick_parse reads, as the line goes through the settings
// file and back.
void cnick_format(const CnickRule *r, char *out, int size)
{
    snprintf(out, (size_t)size, "%s,%d,%s,%s,%d,%d,%d,%d,%d", r->mask, r->colour, r->modes, r->levels, r->any_mode,
             r->no_mode, r->list_flags, r->method, r->idle_minutes);
}

// Replaces the whole list with the stored lines n0, n1 and so on. The first missing or empty line
// ends the load, so rules after a gap in the numbering are not read.
void cnick_load_all()
{
    cnick_free_all();
    for (int i = 0;; i++) {
        char key[32], value[BUF_LINE];
        snprintf(key, sizeof key, "n%d", i);
        if (!ini_read("cnicks", key, "", value, sizeof value, settings_main_file) || !value[0])
            break;
        CnickRule *rule = cnick_new();
        if (!rule)
            break;
        // A line that gives no condition is dropped again, and the next line is still read.
        if (!cnick_parse(rule, value))
            cnick_free(rule);
    }
}

void cnick_save_all()
{
    int i = 0;
    for (CnickRule *r = cnick_rules; r; r = r->next, i++) {
        char key[32], value[BUF_LINE];
        snprintf(key, sizeof key, "n%d", i);
        cnick_format(r, value, sizeof value);
        ini_write("cnicks", key, value, settings_main_file);
    }
    // Removes the lines left from a longer list. After going from five rules to three, n3 and n4
    // would otherwise be loaded again as rules.
    ini_delete_numbered_from("cnicks", "n", i, settings_main_file);
}

// Builds the text from the conditions that are set. Mask "a*", modes "@", 5 idle minutes and
// method 2 give "a* (@) (Idle:5) [L]".
void cnick_describe_rule(const CnickRule *r, char *out, int size)
{
    std::string s = r->mask[0] ? r->mask : "Any nick";
    if (r->modes[0])
        s += std::string(" (") + r->modes + ")";
    // With both mode flags set, nicks with and without a mode pass, so the pair is no restriction
    // and neither is shown.
    if (r->any_mode && !r->no_mode)
        s += " (Any mode)";
    if (r->no_mode && !r->any_mode)
        s += " (No mode)";
    if (r->levels[0])
        s += std::string(" (") + r->levels + ")";
    if (r->list_flags & CNICK_LIST_IGNORE)
        s += " (Ignore)";
    if (r->list_flags & CNICK_LIST_AOP)
        s += " (Op)";
    if (r->list_flags & CNICK_LIST_AVOICE)
        s += " (Voice)";
    if (r->list_flags & CNICK_LIST_PROTECT)
        s += " (Protect)";
    if (r->list_flags & CNICK_LIST_NOTIFY)
        s += " (Notify)";
    if (r->idle_minutes > 0)
        s += " (Idle:" + std::to_string(r->idle_minutes) + ")";
    if (r->method == 1)
        s += " [M]";
    else if (r->method == 2)
        s += " [L]";
    buf_copy(out, size, s.c_str());
}

int cnick_describe(const char *rule, char *out, int size)
{
    if (!rule || !out)
        return 0;
    // A temporary rule that never enters the list, so nothing has to be freed. When the line
    // doesn't parse, out is left untouched.
    CnickRule r{};
    r.colour = 99;
    if (!cnick_parse(&r, rule))
        return 0;
    cnick_describe_rule(&r, out, size);
    return 1;
}

// ---- Matching --------------------------------------------------------------------------

void nick_get_address(const char *nick, char *out, ServerConnection *conn)
{
    out[0] = 0;
    if (!nick || !*nick)
        return;
    char address[BUF_LINE] = "";
    if (ial_get_address(nick, address, conn) && address[0]) {
        buf_copy(out, BUF_LINE, address);
        return;
    }
    // The address list had nothing, so an open query with this nick on the same connection
    // supplies it, joined as "name!address".
    for (Window *w = win_list; w; w = w->next)
        if (w->kind == WIN_KIND_QUERY && w->connection == conn && text_equal_nocase(w->name, nick) &&
            w->address[0]) {
            snprintf(out, BUF_LINE, "%s!%s", w->name, w->address);
            return;
        }
}

// Ignores one leading "=" on either side, so "=10" and "10" are the same level.
static int level_equal(const char *a, const char *b)
{
    if (*a == '=')
        a++;
    if (*b == '=')
        b++;
    return text_equal_nocase(a, b);
}

// 1 when one of the user levels of the list meets one of the rule's levels.
static int levels_meet(TextLine *list, const char *rule_levels)
{
    for (TextLine *t = list; t; t = t->next) {
        char user[BUF_LINE];
        // Both strings are split in copies, because tokenising writes into the text. The user's
        // levels are separated by commas and the rule's by blanks: "5,=10" meets "10 20".
        buf_copy(user, t->text ? t->text : "");
        for (char *u = strtok(user, ","); u; u = strtok(nullptr, ",")) {
            char mine[BUF_NAME];
            buf_copy(mine, rule_levels);
            // The inner split keeps its own state. A plain strtok here would overwrite the
            // position of the outer one and break the loop over the user's levels.
            char *save = nullptr;
            for (char *m = strtok_r(mine, " ", &save); m; m = strtok_r(nullptr, " ", &save))
                if (level_equal(u, m))
                    return 1;
        }
    }
    return 0;
}

// Turns a prefix symbol into its mode bit by its place in the connection's symbol list; with "@+",
// the symbol "+" has place 1. Gives 0 without a connection, for a zero character or for an unknown
// symbol.
static int symbol_bit(ServerConnection *conn, char symbol)
{
    if (!conn)
        return 0;
    // The search length is bounded, so it stays inside the array even when no terminator is found
    // there. A zero character is refused beforehand.
    const char *at = symbol ? (const char *)memchr(conn->prefix_symbols, symbol,
                                                   strnlen(conn->prefix_symbols, IRC_PREFIX_MAX))
                            : nullptr;
    return at ? nicklist_prefix_bit(conn, (int)(at - conn->prefix_symbols)) : 0;
}

int cnick_script_runs = 0;
// Above zero while a mask's code runs, which makes a nested evaluation return at once instead of
// recursing.
static int cnick_eval_depth = 0;

int cnick_masks_run_script()
{
    for (CnickRule *r = cnick_rules; r; r = r->next)
        if (r->mask[0] == '$' || r->mask[0] == '%')
            return 1;
    return 0;
}

// Compares addresses and never reads through the argument, so it can be asked about a rule that
// may have been freed meanwhile.
static int cnick_rule_listed(const CnickRule *rule)
{
    for (CnickRule *r = cnick_rules; r; r = r->next)
        if (r == rule)
            return 1;
    return 0;
}

// What each script mask gave for a connection when last evaluated. Matching runs inside the
// engine's walks over nick lists and windows, where script must not run: it reads these.
struct CnickMaskValue {
    const CnickRule *rule;
    // The id rather than the connection's address, so that a new connection at a reused address
    // doesn't take over old values.
    int conn_id;
    std::string value;
};
static std::vector<CnickMaskValue> cnick_values;

// The result points into the vector and holds only until an entry is added or removed.
static CnickMaskValue *cnick_value_of(const CnickRule *rule, int conn_id)
{
    for (CnickMaskValue &v : cnick_values)
        if (v.rule == rule && v.conn_id == conn_id)
            return &v;
    return nullptr;
}

static void cnick_forget_values(const CnickRule *rule)
{
    cnick_values.erase(std::remove_if(cnick_values.begin(), cnick_values.end(),
                                      [rule](const CnickMaskValue &v) { return v.rule == rule; }),
                       cnick_values.end());
}

void cnick_evaluate_masks(ServerConnection *conn)
{
    if (cnick_eval_depth > 0 || !cnick_rules || !option_get(OPT_CNICK_ON) || !conn_is_valid(conn))
        return;
    // The rules to evaluate are collected first. Following next links while script runs could step
    // through a rule the script has just removed.
    std::vector<CnickRule *> masks;
    for (CnickRule *r = cnick_rules; r; r = r->next)
        if (r->mask[0] == '$' || r->mask[0] == '%')
            masks.push_back(r);
    const int id = conn->id;
    for (CnickRule *r : masks) {
        // The code a mask runs may remove rules or end the connection.
        if (!conn_is_valid(conn) || conn->id != id)
            return;
        if (!cnick_rule_listed(r))
            continue;
        char mask[BUF_LINE];
        // The evaluation writes its result over the text it is given, so it works on a copy and
        // the rule keeps its script.
        buf_copy(mask, r->mask);
        // Raised before the code runs, so a caller comparing the count before and after sees that
        // script ran, whatever the result.
        cnick_script_runs++;
        cnick_eval_depth++;
        // The print options are global. They are put back afterwards so that printing done by the
        // mask's code doesn't change them for the caller.
        const PrintLineOptions saved = print_opts;
        const char *result = script_eval_text(conn->status_window, mask, nullptr, nullptr, 0, 0, 0, nullptr, conn);
        print_opts = saved;
        cnick_eval_depth--;
        // The code may have removed this very rule. Storing a value for it now would leave an
        // entry that its removal can no longer clear.
        if (!cnick_rule_listed(r))
            continue;
        std::string value = result ? mask : "";
        if (CnickMaskValue *v = cnick_value_of(r, id))
            v->value = value;
        else
            cnick_values.push_back({r, id, value});
    }
}

void cnick_evaluate_masks_all()
{
    if (!cnick_masks_run_script())
        return;
    // Connections are noted with their ids, since a mask's code may end any of them. The check
    // below skips one that is gone, or whose address now belongs to another.
    std::vector<std::pair<ServerConnection *, int>> conns;
    for (ServerConnection *c = conn_list; c; c = c->next)
        conns.push_back({c, c->id});
    for (auto [c, id] : conns)
        if (conn_is_valid(c) && c->id == id)
            cnick_evaluate_masks(c);
}

// Tests each rule in order. All conditions a rule sets must hold, and at least one has to be met
// for it to match. Modes come first, then mask, levels, list flags and idle time; a failed
// condition moves on to the next rule. The results are preset to -1 and 0, so they are defined on
// every return.
CnickRule *cnick_match(HWND window, const char *nick, int bits, int idle, int *colour, int *index, int method,
                       ServerConnection *conn)
{
    if (colour)
        *colour = -1;
    if (index)
        *index = 0;
    if (!cnick_rules || !option_get(OPT_CNICK_ON) || !nick || !conn_is_valid(conn))
        return nullptr;
    // The lowest bit doesn't count as a mode here: a value of 1 is treated like a nick with none.
    bits &= ~1;
    Window *w = window ? win_find_by_hwnd(window) : nullptr;
    const int channel = w && w->kind == WIN_KIND_CHANNEL;
    char address[BUF_LINE];
    // -1 not looked up yet, 0 none known, 1 known. The lookup is made at most once per call, and
    // only when a rule needs the address.
    int address_known = -1;
    int position = 0;
    for (CnickRule *r = cnick_rules; r; r = r->next) {
        position++;
        // A rule with method 0 serves every request, and a request of -1 accepts every rule.
        // Otherwise the two must be equal: a rule for nick lists (2) is skipped for messages (1).
        if (r->method != 0 && method != -1 && method != r->method)
            continue;
        int positive = 0;
        // For a nick with modes, any_mode outranks the listed symbols, and those outrank no_mode.
        // A rule without mode conditions passes through with nothing met yet.
        if (bits) {
            if (r->any_mode)
                positive = 1;
            else if (r->modes[0]) {
                int held = 0;
                // One held symbol is enough. The symbols are tested only in a channel window, so
                // elsewhere a nick with bits fails a rule that lists modes.
                for (const char *s = r->modes; channel && *s && !held; s++)
                    held = (symbol_bit(conn, *s) & bits) != 0;
                if (!held)
                    continue;
                positive = 1;
            } else if (r->no_mode)
                continue;
        } else {
            // Without modes, no_mode is enough even if symbols are listed too; a rule asking only
            // for modes fails.
            if (r->no_mode)
                positive = 1;
            else if (r->modes[0] || r->any_mode)
                continue;
        }
        if (r->mask[0]) {
            char mask[BUF_LINE];
            buf_copy(mask, r->mask);
            if (mask[0] == '$' || mask[0] == '%') {
                // The value of its last evaluation; none yet, or empty, fails the rule.
                const CnickMaskValue *v = cnick_value_of(r, conn->id);
                if (!v || v->value.empty())
                    continue;
                buf_copy(mask, v->value.c_str());
            }
            // A cheap test before the wildcard match: a mask starting with a plain character can't
            // match a nick starting with another.
            if (mask[0] != '*' && mask[0] != '?' && text_lower_ascii(mask[0]) != text_lower_ascii(nick[0]))
                continue;
            const char *subject = nick;
            // A mask with "!" needs the full address. If none is known, the bare nick is tried
            // instead.
            if (strchr(mask, '!')) {
                if (address_known < 0) {
                    nick_get_address(nick, address, conn);
                    address_known = address[0] != 0;
                }
                if (address_known)
                    subject = address;
            }
            // "*!*@*" is accepted outright. It would otherwise fail for a nick whose address is
            // unknown, as the bare nick has no "!".
            if (!text_equal_nocase(mask, "*!*@*") && !text_match_wild(mask, subject, 0))
                continue;
            positive = 1;
        }
        if (r->levels[0]) {
            if (address_known < 0) {
                nick_get_address(nick, address, conn);
                address_known = address[0] != 0;
            }
            // The levels found with the address are tried first, then those for the nick alone.
            // Each returned list belongs to this function and is freed here.
            int met = 0;
            if (address_known) {
                TextLine *list = seam_in_use->levels(nick, address);
                met = levels_meet(list, r->levels);
                list_free(&list);
            }
            if (!met) {
                TextLine *list = seam_in_use->levels(nick, nullptr);
                met = levels_meet(list, r->levels);
                list_free(&list);
            }
            if (!met)
                continue;
            positive = 1;
        }
        if (r->list_flags) {
            if (address_known < 0) {
                nick_get_address(nick, address, conn);
                address_known = address[0] != 0;
            }
            const char *who = address_known ? address : nick;
            const char *network = nullptr;  // the lookups take the connection's own network
            const char *chan = channel ? w->name : nullptr;
            // Every flag set on the rule must be confirmed, and the first failure skips the
            // remaining lookups. Auto-op, auto-voice and protect are tied to a channel, so they
            // fail in any other window.
            int failed = 0;
            if ((r->list_flags & CNICK_LIST_IGNORE) && !ignore_match(who, "", network, conn))
                failed = 1;
            if (!failed && (r->list_flags & CNICK_LIST_AOP) &&
                (!chan || !aop_find_entry_for_channel(who, chan, network, conn)))
                failed = 1;
            if (!failed && (r->list_flags & CNICK_LIST_AVOICE) &&
                (!chan || !avoice_find_entry_for_channel(who, chan, network, conn)))
                failed = 1;
            if (!failed && (r->list_flags & CNICK_LIST_PROTECT) &&
                (!chan || !protect_find_entry_for_channel(who, chan, network, conn)))
                failed = 1;
            if (!failed && (r->list_flags & CNICK_LIST_NOTIFY)) {
                const char *bang = address_known ? strchr(address, '!') : nullptr;
                if (!notify_find_by_nick(nick, bang ? bang + 1 : "", conn))
                    failed = 1;
            }
            if (failed)
                continue;
            positive = 1;
        }
        if (r->idle_minutes > 0) {
            // Widened before multiplying, since a large number of minutes times 60 could overflow
            // an int. Five minutes need an idle time of at least 300 seconds; a negative idle time
            // fails every limit.
            if (idle < (int64_t)r->idle_minutes * 60)
                continue;
            positive = 1;
        }
        // Nothing was met, as with a rule that has no mask, modes or other condition. It would
        // otherwise match every nick.
        if (!positive)
            continue;
        if (colour)
            *colour = r->colour;
        if (index)
            *index = position;
        return r;
    }
    return nullptr;
}

// ---- Recolouring -----------------------------------------------------------------------

// Counts recomputations, so that a test clock can advance with them.
int64_t nicklist_recompute_count = 0;

// Works out an entry's colour from its nick (text), mode bits (tag) and idle seconds (num3). No
// match (-1) and a rule without a colour both come out as 99.
static int recompute(Window *w, TextLine *e)
{
    nicklist_recompute_count++;
    int colour = -1;
    cnick_match(w->hwnd, e->text, (int)e->tag, (int)e->num3, &colour, nullptr, CNICK_FOR_LIST, w->connection);
    return (colour >= 0 && colour <= 15) ? colour : 99;
}

void nicklist_item_apply(Window *w, int index, intptr_t colour);  // nicklist.cpp

void nicklist_mark_all()
{
    for (Window *w = win_list; w; w = w->next) {
        if (w->kind != WIN_KIND_CHANNEL)
            continue;
        // A non-zero num8 marks the entry as due. The colours are worked out later by
        // nicklist_recolour_marked, which the pending flag below asks for.
        for (TextLine *t = w->nickList; t; t = t->next)
            t->num8 = 1;
        nicklist_item_apply(w, -1, 0);
    }
    nicklist_recolour_pending = 1;
}

// Each call adds one to the idle time of the connection's channel nicks. Every sixtieth call also
// marks them for recolouring, because the rules' idle limits are whole minutes.
void nicklist_idle_tick(ServerConnection *conn)
{
    if (!conn)
        return;
    int minute = 0;
    if (++conn->cnick_idle_seconds >= 60) {
        conn->cnick_idle_seconds = 0;
        nicklist_recolour_pending = 1;
        minute = 1;
    }
    for (Window *w = win_list; w; w = w->next) {
        if (w->kind != WIN_KIND_CHANNEL || w->connection != conn || w->partPending)
            continue;
        NickEntry *own = nicklist_find(w, conn_nick(conn), nullptr);
        // The whole window is skipped while num5 is set on the user's own entry, so idle times
        // there stand still.
        if (own && own->num5)
            continue;
        for (TextLine *t = w->nickList; t; t = t->next) {
            // Starts again at 0 at the largest int, as the value is later passed on as one.
            t->num3 = t->num3 >= 0x7fffffff ? 0 : t->num3 + 1;
            if (minute)
                t->num8 = 2;
        }
    }
}

void nicklist_recolour_marked()
{
    // Has to come before the walk: matching inside it reads only stored values, and script run
    // there could change the lists being walked.
    cnick_evaluate_masks_all();
    const uint64_t start = seam_in_use->ticks_ms();
    int count = 0;
    for (Window *w = win_list; w; w = w->next) {
        if (w->kind != WIN_KIND_CHANNEL)
            continue;
        int index = 0;
        for (TextLine *t = w->nickList; t; t = t->next, index++) {
            if (!t->num8)
                continue;
            // The mark is cleared before the work, so a pass cut short by the time limit continues
            // next time with the entries still marked.
            t->num8 = 0;
            if (t->num6 != 0)
                continue;
            const int runs = cnick_script_runs, id = w->id;
            char nick[BUF_NAME];
            buf_copy(nick, t->text);
            int colour = recompute(w, t);
            if (runs != cnick_script_runs) {
                // A mask ran script code: the window and the entry are looked up again, and a
                // closed window ends this pass (the tick comes back to the rest).
                if (!win_is_live_record(w) || w->id != id)
                    return;
                t = nicklist_find(w, nick, &index);
                if (!t)
                    return;
            }
            nicklist_item_apply(w, index, colour);
            // The clock is read only at every eleventh coloured entry. Past 25 ms the pass stops
            // with the pending flag still set, so a large channel is done in several slices.
            if (++count % 11 == 0 && seam_in_use->ticks_ms() - start > 25) {
                if (w->connection && conn_is_valid(w->connection))
                    w->connection->cnick_idle_seconds = 0;
                return;
            }
        }
    }
    // Reached only when every window has been walked to its end; the early returns leave the flag
    // set.
    nicklist_recolour_pending = 0;
}

// Recolours one nick in every channel window at once, without the marking pass. Script masks are
// not evaluated here, so they count with their last stored values.
void nicklist_recolour_nick(const char *nick_in)
{
    char nick[BUF_NAME];
    buf_copy(nick, nick_in ? nick_in : "");
    // Masks may run script code that closes windows: a snapshot, each looked up again.
    std::vector<std::pair<Window *, int>> channels;
    for (Window *w = win_list; w; w = w->next)
        if (w->kind == WIN_KIND_CHANNEL)
            channels.push_back({w, w->id});
    for (auto [w, id] : channels) {
        if (!win_is_live_record(w) || w->id != id || w->kind != WIN_KIND_CHANNEL)
            continue;
        NickEntry *e = nicklist_find(w, nick, nullptr);
        if (!e)
            continue;
        // The colour is worked out right now, so the entry needn't be visited again by the marking
        // pass.
        e->num8 = 0;
        if (e->num6 != 0)
            continue;
        const int runs = cnick_script_runs;
        int colour = recompute(w, e);
        if (runs != cnick_script_runs && (!win_is_live_record(w) || w->id != id || !(e = nicklist_find(w, nick, nullptr))))
            continue;
        if (nicklist_waiting_colour(e, colour))
            continue;
        // The index is looked up only now, when it is certain that the item gets a colour.
        int index = -1;
        nicklist_find(w, nick, &index);
        nicklist_item_apply(w, index, colour);
    }
}

int nicklist_reset_idle(Window *w, const char *nick)
{
    NickEntry *e = w ? nicklist_find(w, nick, nullptr) : nullptr;
    if (!e)
        return 0;
    e->num3 = 0;
    return 1;
}

// The idle time is reset in this window only, but the nick is recoloured in all channel windows.
void nicklist_touch_nick(Window *w, const char *nick)
{
    if (nicklist_reset_idle(w, nick))
        nicklist_recolour_nick(nick);
}

// Chooses the cheapest recolouring for a changed mask. "bob!*@*" can concern only bob, who is
// recoloured directly; "b*!*@*" or an empty mask may concern anyone, so all entries are marked.
void cnick_refresh(const char *mask)
{
    char nick[BUF_LINE];
    buf_copy(nick, mask ? mask : "");
    char *bang = strchr(nick, '!');
    if (bang)
        *bang = 0;
    if (!mask || !mask[0] || strpbrk(nick, "*?")) {
        nicklist_mark_all();
        return;
    }
    nicklist_recolour_nick(nick);
}

// ---- $cnick ----------------------------------------------------------------------------

static const char *truth(int v)
{
    return v ? "$true" : "$false";
}

// An integer argument is a rule's position, anything else a nick to match. Without a property, a
// position gives the rule's mask and a nick gives the position of its rule, or 0.
int idf_cnick(IdfCall *call)
{
    int r = idf_begin(call, 99);
    if (r)
        return r;
    int argc = idf_arg_count(call);
    if (argc < 1 || argc > 2)
        return idf_fail(call, IDF_ERR_INVALID);
    const char *arg = idf_arg_text(call, 0);
    const char *prop = idf_property(call);
    char *out = call->value;
    out[0] = 0;
    CnickRule *rule = nullptr;
    int position = 0;
    if (num_is_integer(arg)) {
        long n = atol(arg);
        // Zero or less asks for the number of rules, whatever the property.
        if (n <= 0) {
            snprintf(out, BUF_LINE, "%d", cnick_count());
            return idf_done(call);
        }
        // Limits the value before it is narrowed to an int.
        if (n > 9998)
            n = 9998;
        rule = cnick_at((int)n);
        if (!prop[0]) {
            if (rule)
                buf_copy(out, BUF_LINE, rule->mask);
            return idf_done(call);
        }
    } else {
        ServerConnection *conn = call->conn;
        cnick_evaluate_masks(conn);
        // The mask code just run may have ended the connection, so it is checked before it is used
        // again.
        if (conn && !conn_is_valid(conn))
            return idf_answer(call, "");
        int bits = 0;
        const char *nick = arg;
        // Leading prefix symbols stand for the nick's modes: "@+bob" is matched as "bob" with the
        // bits of both symbols.
        while (*nick && conn && symbol_bit(conn, *nick)) {
            bits |= symbol_bit(conn, *nick);
            nick++;
        }
        // The idle time is given as -1, so rules with an idle limit never match here.
        rule = cnick_match(call->window, nick, bits, -1, nullptr, &position, CNICK_FOR_ANY, conn);
        if (!prop[0]) {
            snprintf(out, BUF_LINE, "%d", rule ? position : 0);
            return idf_done(call);
        }
    }
    if (text_equal_nocase(prop, "color") || text_equal_nocase(prop, "colour")) {
        int c = rule ? rule->colour : 99;
        // No rule, or a rule without a colour, falls back to a default text colour. A second
        // argument of 1 picks the list box's instead of the normal one.
        if (c < 0 || c > 15) {
            int listbox = argc == 2 && atoi(idf_arg_text(call, 1)) == 1;
            c = colour_resolve(colour_ref(listbox ? COLOUR_LISTBOX_TEXT : COLOUR_NORMAL));
        }
        snprintf(out, BUF_LINE, "%d", c);
    } else if (!rule) {
        // With no rule, the numeric properties answer 0 and the others stay empty.
        if (text_equal_nocase(prop, "method") || text_equal_nocase(prop, "idle"))
            buf_copy(out, BUF_LINE, "0");
    } else if (text_equal_nocase(prop, "modes")) {
        buf_copy(out, BUF_LINE, rule->modes);
    } else if (text_equal_nocase(prop, "levels")) {
        buf_copy(out, BUF_LINE, rule->levels);
    } else if (text_equal_nocase(prop, "method")) {
        snprintf(out, BUF_LINE, "%d", rule->method);
    } else if (text_equal_nocase(prop, "idle")) {
        snprintf(out, BUF_LINE, "%d", rule->idle_minutes);
    } else if (text_equal_nocase(prop, "anymode")) {
        buf_copy(out, BUF_LINE, truth(rule->any_mode));
    } else if (text_equal_nocase(prop, "nomode")) {
        buf_copy(out, BUF_LINE, truth(rule->no_mode));
    } else if (text_equal_nocase(prop, "ignore")) {
        buf_copy(out, BUF_LINE, truth(rule->list_flags & CNICK_LIST_IGNORE));
    } else if (text_equal_nocase(prop, "op")) {
        buf_copy(out, BUF_LINE, truth(rule->list_flags & CNICK_LIST_AOP));
    } else if (text_equal_nocase(prop, "voice")) {
        buf_copy(out, BUF_LINE, truth(rule->list_flags & CNICK_LIST_AVOICE));
    } else if (text_equal_nocase(prop, "protect")) {
        buf_copy(out, BUF_LINE, truth(rule->list_flags & CNICK_LIST_PROTECT));
    } else if (text_equal_nocase(prop, "notify")) {
        buf_copy(out, BUF_LINE, truth(rule->list_flags & CNICK_LIST_NOTIFY));
    }
    return idf_done(call);
}

// ---- /cnick ----------------------------------------------------------------------------

static void print_info(HWND window, int id, const char *arg)
{
    char format[BUF_LINE], text[BUF_LINE];
    res_string(id, format);
    // The resource text is itself the format and receives arg as its one argument.
    snprintf(text, sizeof text, format, arg);
    win_print_line(window, text, colour_ref(COLOUR_INFO));
}

// Compares the mask as text, ignoring case and without wildcards. An empty mask finds the rule for
// any nick.
static CnickRule *rule_with_mask(const char *mask)
{
    for (CnickRule *r = cnick_rules; r; r = r->next)
        if (text_equal_nocase(r->mask, mask))
            return r;
    return nullptr;
}

static void persist_rules()
{
    // Rules the user changed reach the disk now, not only at shutdown.
    cnick_save_all();
}

// Reads the switches, then the mask, and either removes a rule or adds one with the colour, modes
// and levels that follow. Every change is saved before the nick lists are refreshed, and the
// refresh comes after the list has changed so that matching sees the new rules.
int cmd_cnick(HWND window, char **words, char *scratch1, char *scratch2, int show, ServerConnection *conn)
{
    if (!words || !words[0] || !words[1])
        return script_report_command_error(window, "cnick", nullptr, 0);
    int i = 1;
    // Only when no other word follows: "/cnick on 4" is a rule for the nick "on".
    if (!words[2] && (text_equal_nocase(words[1], "on") || text_equal_nocase(words[1], "off"))) {
        option_set(OPT_CNICK_ON, text_equal_nocase(words[1], "on"));
        settings_save_options();
        nicklist_mark_all();
        return 1;
    }
    int remove = 0, any = 0, none = 0, force = 0, flags = 0, method = 0, idle = 0, position = 0;
    // A negative number is not taken as a switch, so it ends the loop and is read as the mask or
    // position.
    for (; words[i] && words[i][0] == '-' && words[i][1] && !num_is_integer(words[i]); i++) {
        for (const char *p = words[i] + 1; *p; p++) {
            switch (*p) {
            case 'r': remove = 1; break;
            case 'a': any = 1; break;
            case 'n': none = 1; break;
            case 'f': force = 1; break;
            case 'i': flags |= CNICK_LIST_IGNORE; break;
            case 'o': flags |= CNICK_LIST_AOP; break;
            case 'v': flags |= CNICK_LIST_AVOICE; break;
            case 'p': flags |= CNICK_LIST_PROTECT; break;
            case 'y': flags |= CNICK_LIST_NOTIFY; break;
            case 'm':
            case 'l':
            case 's': {
                char which = *p;
                // The number follows its letter directly and its digits are skipped, so "-m2i"
                // sets method 2 and then the ignore flag. Without a number, m and l give 0 and s
                // gives 1.
                int value = atoi(p + 1);
                while (p[1] >= '0' && p[1] <= '9')
                    p++;
                if (which == 'm')
                    method = (value >= 0 && value <= 2) ? value : 0;
                else if (which == 'l')
                    idle = value < 0 ? 0 : value;
                else
                    position = value < 1 ? 1 : value;
                break;
            }
            default: break;
            }
        }
    }
    if (!words[i])
        return script_report_command_error(window, "cnick", nullptr, 0);
    char mask[BUF_NAME];
    buf_copy(mask, words[i]);
    buf_truncate(mask, BUF_NAME_CAP);
    const int numbered = num_is_integer(mask);
    // "*" is stored as an empty mask, which means any nick and makes matching skip the mask test.
    if (strcmp(mask, "*") == 0)
        mask[0] = 0;
    i++;

    if (remove) {
        CnickRule *rule;
        if (numbered) {
            long n = atol(mask);
            if (n < 1)
                return script_report_command_error(window, "cnick", nullptr, 3);
            rule = cnick_at((int)n);
        } else {
            rule = rule_with_mask(mask);
        }
        // Nothing to remove is not an error, and nothing is saved or refreshed.
        if (!rule)
            return 1;
        // Copied because freeing the rule takes its mask with it, while the refresh and the
        // message still need the text.
        char removed[BUF_NAME];
        buf_copy(removed, rule->mask);
        cnick_free(rule);
        persist_rules();
        cnick_refresh(removed);
        if (show) {
            if (numbered)
                print_info(window, 769, mask);
            else
                print_info(window, 768, removed[0] ? removed : "Any nick");
        }
        return 1;
    }
    // A number names a position, so it can't serve as the mask of a new rule.
    if (numbered)
        return script_report_command_error(window, "cnick", nullptr, 3);
    if (!words[i] || !num_is_integer(words[i]) || atoi(words[i]) < 0 || atoi(words[i]) > 15)
        return script_report_command_error(window, "cnick", nullptr, 0);
    int colour = atoi(words[i++]);
    int replaced = 0;
    // Without -f, the first rule with the same mask is replaced. The new one goes to the end of
    // the list, not to the old place, unless -s gives a position.
    if (!force) {
        CnickRule *old = rule_with_mask(mask);
        if (old) {
            cnick_free(old);
            replaced = 1;
        }
    }
    CnickRule *rule = cnick_new();
    if (!rule)
        return script_report_command_error(window, "cnick", nullptr, 3);
    set_mask(rule, mask);
    rule->method = method;
    rule->list_flags = flags;
    rule->colour = colour;
    rule->idle_minutes = idle;
    rule->any_mode = any;
    rule->no_mode = none;
    if (words[i]) {
        if (strcmp(words[i], "*") == 0) {
            // Without -a or -n, a "*" for the modes sets both flags, so the mode makes no
            // difference. Leaving the modes out does the same.
            if (!any && !none)
                rule->any_mode = rule->no_mode = 1;
        } else {
            buf_copy(rule->modes, words[i]);
            buf_truncate(rule->modes, BUF_NAME_CAP);
        }
        i++;
    } else if (!any && !none) {
        rule->any_mode = rule->no_mode = 1;
    }
    std::string levels;
    for (; words[i]; i++) {
        if (!levels.empty())
            levels += ' ';
        levels += words[i];
    }
    char lv[BUF_LINE];
    buf_copy(lv, levels.c_str());
    // Commas separate the fields of the stored line, so levels typed with them are turned into
    // blanks: "10,20 30" becomes "10 20 30".
    for (char *p = lv; *p; p++)
        if (*p == ',')
            *p = ' ';
    text_trim_left_char(lv, ' ');
    text_trim_right_char(lv, ' ');
    text_collapse_char(lv, ' ');
    buf_copy(rule->levels, lv);
    buf_truncate(rule->levels, BUF_NAME_CAP);
    if (position > 0) {
        // Move the new tail to position (the end when past the count).
        CnickRule **p = &cnick_rules;
        // Always ends, since the rule was linked in by cnick_new above.
        while (*p != rule)
            p = &(*p)->next;
        *p = rule->next;
        rule->next = nullptr;
        // Counts links from the head: with A, B and position 2 it stops at the link after A, which
        // gives A, new, B.
        CnickRule **at = &cnick_rules;
        for (int k = 1; *at && k < position; k++)
            at = &(*at)->next;
        rule->next = *at;
        *at = rule;
    }
    persist_rules();
    cnick_refresh(rule->mask);
    if (show)
        print_info(window, replaced ? 771 : 770, rule->mask[0] ? rule->mask : "Any nick");
    return 1;
}
