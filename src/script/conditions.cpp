// The comparisons of /if, /elseif and /while: operators, value comparison and the test
// of one comparison.
#include "script/conditions.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/match.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "display/nicklist.h"
#include "identifiers/eval.h"
#include "identifiers/handler.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "script/services.h"
#include "win/window.h"

// Declared ahead because cond_test in the namespace below calls it, while its body stands after
// cond_number, which it needs.
static int cond_compare_known(const char *left, const char *right, int mode, int left_empty, int right_empty,
                              const CondNumber *right_number);

namespace {

// What an operator does, apart from how it is spelled: several names may share one value. COP_NONE
// has no row in the table and stands for a condition made of a single operand.
enum CondOp {
    COP_NONE, COP_EQ, COP_EQCS, COP_LT, COP_GT, COP_LE, COP_GE, COP_DIV, COP_NDIV, COP_AND,
    COP_ISIN, COP_ISINCS, COP_ISWM, COP_ISWMCS, COP_ISNUM, COP_ISLETTER, COP_ISALNUM, COP_ISALPHA,
    COP_ISLOWER, COP_ISUPPER, COP_ISCHAN, COP_ISON, COP_ISOP, COP_ISOWNER, COP_ISHOP, COP_ISVOICE,
    COP_ISREG, COP_ISBAN, COP_ISEXCEPT, COP_ISINVITE, COP_ISAOP, COP_ISAVOICE, COP_ISPROTECT,
    COP_ISIGNORE, COP_ISNOTIFY,
};

// One spelling of an operator. Only cond_evaluate looks at needs_right; the entry points that take
// ready operands treat an empty right side as a null value.
struct CondOpName {
    const char *name;
    int op;
    int needs_right;  // 1 required, 0 none, 2 optional
};

// A row's position is the index that cond_operator_index hands out and cond_evaluate_operator
// takes back. Names are lower case, and a name with a new first character must also be let through
// by the strchr test in cond_lookup, or it is never found.
const CondOpName cond_op_names[] = {
    {"==", COP_EQ, 1},          {"=", COP_EQ, 1},           {"===", COP_EQCS, 1},      {"<", COP_LT, 1},
    {">", COP_GT, 1},           {"<=", COP_LE, 1},          {">=", COP_GE, 1},         {"//", COP_DIV, 1},
    {"\\\\", COP_NDIV, 1},      {"&", COP_AND, 1},          {"isin", COP_ISIN, 1},     {"isincs", COP_ISINCS, 1},
    {"iswm", COP_ISWM, 1},      {"iswmcs", COP_ISWMCS, 1},  {"isnum", COP_ISNUM, 2},   {"isletter", COP_ISLETTER, 2},
    {"isalnum", COP_ISALNUM, 0}, {"isalpha", COP_ISALPHA, 0}, {"islower", COP_ISLOWER, 0},
    {"isupper", COP_ISUPPER, 0}, {"ischan", COP_ISCHAN, 0}, {"ison", COP_ISON, 1},     {"isop", COP_ISOP, 1},
    {"isowner", COP_ISOWNER, 1}, {"ishelp", COP_ISHOP, 1},  {"ishop", COP_ISHOP, 1},   {"isvo", COP_ISVOICE, 1},
    {"isvoice", COP_ISVOICE, 1}, {"isreg", COP_ISREG, 1},   {"isban", COP_ISBAN, 1},   {"isexcept", COP_ISEXCEPT, 1},
    {"isinvite", COP_ISINVITE, 1}, {"isaop", COP_ISAOP, 2}, {"isauto", COP_ISAOP, 2},  {"isavoice", COP_ISAVOICE, 2},
    {"isprotect", COP_ISPROTECT, 2}, {"isignore", COP_ISIGNORE, 2}, {"isnotify", COP_ISNOTIFY, 0},
};

// The operator of a word and its "!" negation; null when the word is none.
const CondOpName *cond_lookup(const char *word, int *negated)
{
    if (!word || !*word)
        return nullptr;
    int neg = 0;
    if (strcmp(word, "!=") == 0) {
        neg = 1;
        word = "=";
    } else if (word[0] == '!') {
        // The "!" is stripped and the rest looked up as usual: "!isin" gives the row of "isin"
        // with negation 1. A lone "!" is no operator.
        neg = 1;
        word++;
        if (!*word)
            return nullptr;
    }
    // Every operator begins with one of these: most words are turned away at once.
    if (!strchr("=<>/\\&iI", word[0]))
        return nullptr;
    // Word operators match in any case, symbols exactly. Comparing the first character beforehand
    // spares a full string comparison for most rows.
    int is_word = word[0] == 'i' || word[0] == 'I';
    char first = is_word ? 'i' : word[0];
    for (const CondOpName &o : cond_op_names)
        if (o.name[0] == first && (is_word ? strcasecmp(o.name, word) : strcmp(o.name, word)) == 0) {
            // Written only on a match, so a caller must set its own variable beforehand if it
            // reads it after a failed lookup.
            if (negated)
                *negated = neg;
            return &o;
        }
    return nullptr;
}

// A number outside the 32-bit range saturates rather than wrapping.
long long cond_saturate(const char *text)
{
    // Text that does not start with a number gives 0, and a fraction is cut toward zero. The range
    // is checked while the value is still a double, because converting one that does not fit is
    // undefined: "3000000000" becomes 2147483647.
    double v = atof(text);
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647LL;
    if (v <= -2147483648.0)
        return -2147483648LL;
    return (long long)v;
}

// The right side is nothing (any number will do), one number, or a range. For 7 against "5-10" the
// dash splits it into "5" and "10", and 7 lies between them, ends included. "5-" has no upper
// limit.
int cond_isnum(const char *left, const char *right)
{
    if (!num_is_number(left))
        return 0;
    if (!right || !*right)
        return 1;
    double v = atof(left);
    // A leading minus belongs to the first number, so the search for the dash starts after it:
    // "-10" is one number, and "-5--2" splits into "-5" and "-2".
    const char *dash = strchr(right + (right[0] == '-' ? 1 : 0), '-');
    if (!dash)
        return num_is_number(right) && v == atof(right);
    char low[BUF_NAME];
    size_t n = (size_t)(dash - right);
    // A lower bound that does not fit the buffer with its terminator makes the test false instead
    // of being cut to another number.
    if (n >= sizeof low)
        return 0;
    memcpy(low, right, n);
    low[n] = 0;
    const char *high = dash + 1;
    if (low[0] && (!num_is_number(low) || v < atof(low)))
        return 0;
    if (*high && (!num_is_number(high) || v > atof(high)))
        return 0;
    return 1;
}

// A window of the same name but another kind does not count, so the caller may use the result's
// channel lists and nicknames directly.
Window *cond_channel(const char *name, ServerConnection *conn)
{
    if (!name || !*name || !conn)
        return nullptr;
    Window *w = win_find_by_name(name, conn);
    return w && w->kind == WIN_KIND_CHANNEL ? w : nullptr;
}

// Status symbol of a rank in the connection's PREFIX, with a fallback to the usual symbol.
int cond_has_symbol(const char *nick, Window *channel, const char *symbol)
{
    return irc_nick_has_any_prefix(nick, channel, symbol);
}

// A ban, except or invite list holds the text: plain texts equal, a plain text matched by a
// wildcard entry, a wildcard text matching a plain entry, two wildcard texts equal.
int cond_in_mask_list(const char *text, TextLine *list)
{
    // For example, the plain text "a!b@host" is in a list that holds "*!*@host", and the text
    // "*!*@host" is in a list that holds "a!b@host". When both have wildcards neither can serve as
    // the pattern for the other, so they must be equal but for case.
    const int wild = strpbrk(text, "*?") != nullptr;
    for (TextLine *e = list; e; e = e->next) {
        // An entry is the mask, a tab and who set it when.
        char mask[BUF_LINE];
        // The tab is cut in a copy, which leaves the list's own entry whole.
        buf_copy(mask, sizeof mask, e->text);
        mask[strcspn(mask, "\t")] = 0;
        const int entry_wild = strpbrk(mask, "*?") != nullptr;
        if (wild == entry_wild ? strcasecmp(text, mask) == 0
                               : entry_wild ? text_match_wild(mask, text, 0) : text_match_wild(text, mask, 0))
            return 1;
    }
    return 0;
}

// An ordering operator's truth from a comparison (0 less, 1 equal, 2 greater, -1 not comparable).
int cond_order_truth(int op, int c)
{
    // Not comparable makes all four orderings false, so a null value is neither below nor above a
    // number.
    if (c < 0)
        return 0;
    return op == COP_LT ? c == 0 : op == COP_GT ? c == 2 : op == COP_LE ? c != 2 : c != 0;
}

// Tests one operator in stages: comparisons first, then those that read only the two texts or the
// user lists, last those that need the right side to be an open channel. Both texts must be
// non-null, as their first characters are read at once. right_number serves the comparisons alone.
int cond_test(int op, const char *left, const char *right, int has_right, ServerConnection *conn,
              const CondNumber *right_number = nullptr)
{
    int le = !left[0], re = !right[0];
    switch (op) {
    case COP_NONE:
        // Without an operator, an empty text, "$false" in any case and a number equal to zero are
        // false; any other text is true.
        if (le || strcasecmp(left, "$false") == 0)
            return 0;
        return !(num_is_number(left) && num_value(left) == 0);
    case COP_EQ:
    case COP_EQCS: {
        int c = cond_compare_known(left, right, op == COP_EQCS ? 1 : 0, le, re, right_number);
        return c == 1;
    }
    case COP_LT:
    case COP_GT:
    case COP_LE:
    case COP_GE:
        return cond_order_truth(op, cond_compare_known(left, right, 0, le, re, right_number));
    case COP_DIV:
        return cond_compare_known(left, right, 2, le, re, right_number) == 1;
    case COP_NDIV:
        // Tested as "not 1" rather than "equals 0": an operand that is no number makes "\\" true
        // and "//" false.
        return cond_compare_known(left, right, 2, le, re, right_number) != 1;
    case COP_AND:
        // The bits of the whole parts are compared: 6 & 3 leaves 2 and is true, 4 & 3 leaves 0 and
        // is false.
        return !le && !re && (cond_saturate(left) & cond_saturate(right)) != 0;
    default:
        break;
    }
    // Every "is" operator but islower and isupper is false for an empty left.
    if (le && op != COP_ISLOWER && op != COP_ISUPPER)
        return 0;
    switch (op) {
    case COP_ISIN:
        // The text searched comes first in the call, so the operands are swapped: left is looked
        // for inside right.
        return text_find_nocase(right, left) != nullptr;
    case COP_ISINCS:
        return strstr(right, left) != nullptr;
    case COP_ISWM:
    case COP_ISWMCS:
        return text_match_wild(left, right, op == COP_ISWMCS) ? 1 : 0;
    case COP_ISNUM:
        return cond_isnum(left, has_right ? right : nullptr);
    case COP_ISLETTER:
        // Only the first character of left is looked at. A right side lists the letters accepted,
        // and there case matters.
        if (!isalpha((unsigned char)left[0]))
            return 0;
        return !has_right || re || strchr(right, left[0]) != nullptr;
    case COP_ISALNUM:
    case COP_ISALPHA:
        // An empty left was turned away above; otherwise the loop would not run and an empty text
        // would pass.
        for (const char *p = left; *p; p++)
            if (!(op == COP_ISALNUM ? isalnum((unsigned char)*p) : isalpha((unsigned char)*p)))
                return 0;
        return 1;
    case COP_ISLOWER:
    case COP_ISUPPER:
        // Only a letter of the opposite case fails the test, so "abc1" is lower case, and "123" as
        // well as an empty text is both lower and upper.
        for (const char *p = left; *p; p++)
            if (op == COP_ISLOWER ? isupper((unsigned char)*p) : islower((unsigned char)*p))
                return 0;
        return 1;
    case COP_ISCHAN:
        return cond_channel(left, conn) != nullptr;
    case COP_ISNOTIFY: {
        char nick[BUF_NAME];
        buf_copy(nick, sizeof nick, left);
        // A full address such as nick!user@host is cut to the nickname before the lookup.
        nick[strcspn(nick, "!")] = 0;
        return notify_find_entry(nick, 0, conn) != nullptr;
    }
    case COP_ISIGNORE:
        // An empty right side is passed as null, the same as when no right side was given. The
        // three list tests below do likewise.
        return ignore_match(left, has_right && !re ? right : nullptr, nullptr, conn) != nullptr;
    case COP_ISPROTECT:
        return protect_find_entry_for_channel(left, has_right && !re ? right : nullptr, nullptr, conn) != nullptr;
    case COP_ISAOP:
        return aop_find_entry_for_channel(left, has_right && !re ? right : nullptr, nullptr, conn) != nullptr;
    case COP_ISAVOICE:
        return avoice_find_entry_for_channel(left, has_right && !re ? right : nullptr, nullptr, conn) != nullptr;
    default:
        break;
    }
    // The operators left all take right as a channel name. They are false, not an error, when it
    // is no open channel of this connection.
    Window *ch = cond_channel(right, conn);
    if (!ch)
        return 0;
    int index = 0;
    switch (op) {
    case COP_ISON:
        return nicklist_find(ch, left, &index) != nullptr;
    case COP_ISOP:
        return irc_nick_has_level(left, ch, 0);
    case COP_ISOWNER:
        return cond_has_symbol(left, ch, ".");
    case COP_ISHOP:
        return cond_has_symbol(left, ch, "%");
    case COP_ISVOICE:
        return cond_has_symbol(left, ch, "+");
    case COP_ISREG: {
        NickEntry *e = nicklist_find(ch, left, &index);
        // The lowest bit of the tag is ignored: tags 0 and 1 count as regular, while a tag of 5
        // leaves 4 and does not.
        return e && (e->tag & ~(intptr_t)1) == 0;
    }
    case COP_ISBAN:
        return cond_in_mask_list(left, ch->banList);
    case COP_ISEXCEPT:
        return cond_in_mask_list(left, ch->exceptList);
    case COP_ISINVITE:
        return cond_in_mask_list(left, ch->inviteList);
    default:
        return 0;
    }
}

}  // namespace

int cond_is_operator(const char *word)
{
    return cond_lookup(word, nullptr) != nullptr;
}

// Whether a text is a number, and its value when it is: what num_is_number and num_value give,
// read in one walk.
static int cond_number(const char *text, double *value)
{
    const char *p = text;
    int negative = 0;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // The digits are summed without a bound: the sum is used only when there are at most 15.
    unsigned long long v = 0;
    int digits = 0, points = 0;
    for (; *p; p++) {
        // The unsigned subtraction turns characters below '0' into large values, so one comparison
        // rejects everything but digits.
        unsigned d = (unsigned char)*p - (unsigned)'0';
        if (d <= 9) {
            v = v * 10 + d;
            digits++;
        } else if (*p == '.' && !points) {
            points++;
        } else {
            return 0;
        }
    }
    // At least one digit is needed: "5." and ".5" are numbers, while "-", "." and "1e5" are not.
    if (!digits)
        return 0;
    // A whole number of up to 15 digits fits a double exactly, so the sum can be used as it is.
    // Longer ones and those with a point go to num_value, so that rounding agrees with it.
    if (points || digits > 15) {
        *value = num_value(text);
    } else {
        double d = (double)v;
        *value = negative ? -d : d;
    }
    return 1;
}

// For a right operand that stays the same over many tests: the result replaces parsing it again in
// each comparison. The value stays 0 when the text is no number.
CondNumber cond_read_number(const char *text)
{
    CondNumber n;
    n.is = cond_number(text, &n.value);
    return n;
}

// right_number: the right operand read beforehand, or null.
static int cond_compare_known(const char *left, const char *right, int mode, int left_empty, int right_empty,
                              const CondNumber *right_number)
{
    // An operand marked empty is never parsed. Mode 2 is settled first, then nulls, then numbers,
    // and text comparison is what remains.
    double l = 0, r = 0;
    int ln = !left_empty && cond_number(left, &l), rn = 0;
    if (right_empty)
        rn = 0;
    else if (right_number)
        rn = right_number->is, r = right_number->value;
    else
        rn = cond_number(right, &r);
    if (mode == 2) {
        if (!ln || !rn)
            return 0;
        if (l == 0)
            return 0;
        // Left is the divisor: 3 against 9 leaves no remainder and gives 1, 4 against 9 leaves 1
        // and gives 0.
        return std::fmod(r, l) == 0 ? 1 : 0;
    }
    if (left_empty && right_empty)
        return 1;
    // A null against a number has no order: "==" is then false and "!=" true.
    if ((left_empty && rn) || (right_empty && ln))
        return -1;
    // Two numbers are compared by value in modes 0 and 1 alike, so "10" is greater than "9" and
    // "1.0" equals "1" even for "===". Against "9a", "10" is compared as text and is less.
    if (ln && rn)
        return l < r ? 0 : l == r ? 1 : 2;
    int c = mode == 1 ? strcmp(left_empty ? "" : left, right_empty ? "" : right)
                      : strcasecmp(left_empty ? "" : left, right_empty ? "" : right);
    return c < 0 ? 0 : c == 0 ? 1 : 2;
}

int cond_compare_values(const char *left, const char *right, int mode, int left_empty, int right_empty)
{
    return cond_compare_known(left, right, mode, left_empty, right_empty, nullptr);
}

// Joins evaluated tokens from first up to (not including) stop.
static int cond_join(TextLine *first, TextLine *stop, char *out)
{
    // The buffer must hold BUF_LINE_CAP characters and a terminator.
    out[0] = 0;
    size_t len = 0;
    for (TextLine *t = first; t && t != stop; t = t->next) {
        // Null tokens are skipped together with the blank before them, and a blank is written only
        // between two parts, never at the start.
        if (token_is_null(t) || !t->text)
            continue;
        size_t n = strlen(t->text);
        size_t need = n + (len && token_space_before(t) ? 1 : 0);
        if (len + need > (size_t)BUF_LINE_CAP)
            return 0;
        if (len && token_space_before(t))
            out[len++] = ' ';
        // Copying the terminator too keeps the buffer a complete string after each token, also
        // when a later one does not fit and 0 is returned.
        memcpy(out + len, t->text, n + 1);
        len += n;
    }
    return 1;
}

int cond_evaluate(TextLine *tokens, TextLine *op_token, ServerConnection *conn, char *left, char *right, int *has_right)
{
    // Cleared first, so the caller finds valid strings and a 0 flag whichever error is returned.
    left[0] = right[0] = 0;
    *has_right = 0;
    if (!op_token) {
        if (!cond_join(tokens, nullptr, left))
            return -3;
        return cond_test(COP_NONE, left, right, 0, conn);
    }
    int negated = 0;
    const CondOpName *op = cond_lookup(op_token->text, &negated);
    if (!op)
        return -2;
    if (!cond_join(tokens, op_token, left) || !cond_join(op_token->next, nullptr, right))
        return -3;
    *has_right = op_token->next != nullptr;
    for (TextLine *t = op_token->next; t && !*has_right; t = t->next)
        if (!token_is_null(t))
            *has_right = 1;
    // Only a missing token is an error. One that evaluated to nothing is tested as a null value.
    if (op->needs_right == 1 && !*has_right && !right[0]) {
        // An operator that needs a right operand and has no token for it at all.
        if (!op_token->next)
            return -1;
    }
    int r = cond_test(op->op, left, right, *has_right && right[0], conn);
    // Error codes were returned before this point, so the negation only turns a truth value round.
    return negated ? !r : r;
}

int cond_evaluate_words(const char *left, const char *op, const char *right, ServerConnection *conn)
{
    int negated = 0;
    const CondOpName *o = cond_lookup(op, &negated);
    if (!o)
        return -2;
    // The distance from the table's start is the row's index, which lets this share the path of
    // the looked-up form.
    return cond_evaluate_operator((int)(o - cond_op_names), negated, left, right, conn);
}

int cond_operator_index(const char *word, int *negated)
{
    const CondOpName *o = cond_lookup(word, negated);
    return o ? (int)(o - cond_op_names) : -1;
}

// Spares turning numbers into text for the equality and ordering operators. For 5 < 7 the
// comparison gives 0, which "<" takes as true; negated, *v becomes 0. With any other operator *v
// is left alone and the caller must use cond_evaluate_operator.
int cond_evaluate_numbers(int index, int negated, double left, double right, int *v)
{
    if (index < 0 || index >= (int)(sizeof cond_op_names / sizeof cond_op_names[0]))
        return 0;
    int op = cond_op_names[index].op;
    int c = left < right ? 0 : left == right ? 1 : 2;
    int t;
    if (op == COP_EQ || op == COP_EQCS)
        t = c == 1;
    else if (op == COP_LT || op == COP_GT || op == COP_LE || op == COP_GE)
        t = cond_order_truth(op, c);
    else
        return 0;
    *v = negated ? !t : t;
    return 1;
}

int cond_evaluate_operator(int index, int negated, const char *left, const char *right, ServerConnection *conn,
                           const CondNumber *right_number)
{
    // Without an operator both the negation and the right side are ignored.
    if (index < 0)
        return cond_test(COP_NONE, left, "", 0, conn);
    if (index >= (int)(sizeof cond_op_names / sizeof cond_op_names[0]))
        return -2;
    // An empty right side counts as absent, so isnum then tests only whether left is a number.
    int r = cond_test(cond_op_names[index].op, left, right, right[0] != 0, conn, right_number);
    return negated ? !r : r;
}
