// $calc and $base. $calc cuts its expression into pieces that the evaluator replaces like
// any words, then joins them with blanks and parses the result; any failure reads "0".
// Failures are found by explicit checks (zero divisors, domain errors, non-finite
// values) that raise the shared calculation-error flag.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/process.h"
#include "core/resstr.h"
#include "core/text.h"
#include "identifiers/builtins.h"
#include "identifiers/eval.h"
#include "script/helpers.h"
#include "script/records.h"
#include "script/services.h"
#include "script/vars.h"

// Computes arithmetic expressions and converts numbers between bases. One lexer cuts the text, and
// one recursive-descent parser reads either the text or tokens lexed earlier; it can also record
// stack steps instead of computing, so a repeated expression skips both lexing and parsing.
// idf_calc runs in two passes: the first puts the pieces of the raw argument behind the identifier
// for evaluation, the second joins their values and computes. The parser signals errors through
// the shared app_calc_error, which calc_run clears before and after each run, while the step
// runner uses its return value. Base conversion uses none of this.
enum { CALC_OTHER = 0, CALC_NAME = 1, CALC_OPERATOR = 2, CALC_NUMBER = 3 };

// Message of a malformed $calc call.
constexpr int STR_CALC_FORMAT = 1101;

namespace {

// The percent sign is left out because it can also start a variable name; calc_lex decides that by
// the character after it.
int calc_is_op(char c)
{
    return c == '*' || c == '+' || c == '-' || c == '/' || c == '^';
}

// Takes the next token off the front of *text: its kind, its text in out.
int calc_lex(const char **text, std::string &out)
{
    const char *p = *text;
    out.clear();
    while (*p == ' ')
        p++;
    int kind = CALC_OTHER;
    // An empty out is the sign of the end. The kind cannot tell, since CALC_OTHER also marks stray
    // characters.
    if (!*p) {
        *text = p;
        return CALC_OTHER;
    }
    if (*p == '$') {
        int depth = 0;
        // A blank ends the name only outside parentheses, so "$len(a b) + 1" yields "$len(a b)" as
        // one token.
        while (*p && !(*p == ' ' && depth == 0)) {
            if (*p == '(') {
                depth++;
            } else if (*p == ')') {
                // This parenthesis was opened outside the name: "($x)" gives "(", "$x" and ")".
                if (depth == 0)
                    break;
                if (--depth == 0) {
                    out += *p++;
                    // A dot right after the closing parenthesis starts a property, which stays in
                    // the token, as in "$chan(1).topic".
                    if (*p != '.')
                        break;
                    continue;
                }
            }
            out += *p++;
        }
        kind = CALC_NAME;
    } else if (*p == '%') {
        // Only a percent sign with a blank behind it is the remainder operator: "7 % 3" gives 1,
        // while in "7 %3" the "%3" is a name and the expression ends at 7.
        if (p[1] == ' ') {
            out += *p++;
            kind = CALC_OPERATOR;
        } else {
            while (*p && *p != ' ' && *p != ')')
                out += *p++;
            kind = CALC_NAME;
        }
    } else if (*p == '(' || *p == ')') {
        out += *p++;
        kind = CALC_OPERATOR;
    } else if (calc_is_op(*p)) {
        out += *p++;
        // The parser knows these operators by their character, so "2*3" still multiplies although
        // its "*" is CALC_OTHER. Only the percent sign depends on its kind.
        kind = *p == ' ' ? CALC_OPERATOR : CALC_OTHER;
    } else if (isdigit((unsigned char)*p) || *p == '.') {
        // Neither sign nor exponent belongs to a number: "1e5" lexes as "1", "e" and "5", and the
        // parser stops after the 1.
        while (isdigit((unsigned char)*p) || *p == '.')
            out += *p++;
        kind = CALC_NUMBER;
    } else {
        out += *p++;
    }
    *text = p;
    return kind;
}

// The remainder with the sign of the dividend, as fmod gives it; whole operands that a double
// holds exactly take the integer division instead of the library's loop.
double calc_remainder(double x, double y)
{
    constexpr double exact = 9007199254740992.0;  // 2^53
    // The bound also keeps both casts within long long. A zero y must be refused by the caller, as
    // both callers do, because the integer division cannot take it.
    if (std::fabs(x) < exact && std::fabs(y) < exact && x == std::trunc(x) && y == std::trunc(y)) {
        double r = (double)((long long)x % (long long)y);
        // A zero remainder keeps the dividend's sign, as with fmod: -6 and 3 give -0.0.
        return r == 0 && std::signbit(x) ? -0.0 : r;
    }
    return std::fmod(x, y);
}

// Each level calls the next tighter one: expression, term, power, unary, primary. One token is
// held ahead, so next() must run once before expression(). A method returns 0 to abandon the whole
// parse, and on success leaves the first token it did not use waiting.
struct CalcParser {
    const char *rest;
    std::string lexed;
    int kind;
    int has;  // a token is waiting in tok
    TextLine *locals;
    int depth;
    // Tokens lexed before, with the values that stand in some of them, in place of rest.
    const std::vector<CalcToken> *list = nullptr;
    const char *const *values = nullptr;
    const double *numbers = nullptr;
    size_t at = 0;
    const char *tok = "";
    size_t tok_len = 0;
    const double *tok_number = nullptr;  // a number token's value when it is known already
    int tok_piece = -1;                  // the piece whose value stands in the token
    // Set: the expression is made into steps instead of computed (the values are unknown).
    std::vector<CalcStep> *steps = nullptr;
    // The depth the steps will need when run, tracked while they are recorded.
    int stack = 0, stack_max = 0;

    void step(int op, int piece = -1, double number = 0)
    {
        steps->push_back(CalcStep{op, piece, number});
        // A value adds one entry, a negation replaces the top, and a binary operator turns two
        // into one. "1 + 2 * 3" goes 1, 2, 3, 2, 1, so its maximum is 3. The test relies on the
        // value steps coming first in the enum.
        stack += op <= CALC_STEP_PIECE ? 1 : op == CALC_STEP_NEG ? 0 : -1;
        if (stack > stack_max)
            stack_max = stack;
    }

    void next()
    {
        if (!list) {
            kind = calc_lex(&rest, lexed);
            tok = lexed.c_str();
            tok_len = lexed.size();
        } else if (at < list->size()) {
            const CalcToken &t = (*list)[at++];
            kind = t.kind;
            tok_piece = t.piece;
            if (t.piece < 0) {
                tok = t.text.c_str();
                tok_len = t.text.size();
                tok_number = &t.number;
            } else if (numbers || steps) {
                tok = "0";  // a number, which no operator test takes for itself
                tok_len = 1;
                // While steps are recorded the value is unknown, so primary() reads the
                // placeholder text instead.
                tok_number = numbers ? &numbers[t.piece] : nullptr;
            } else {
                tok = values[t.piece];
                tok_len = strlen(tok);
                tok_number = nullptr;
            }
        } else {
            kind = CALC_OTHER;  // as the lexer ends
            tok = "";
            tok_len = 0;
        }
        has = tok_len != 0;
    }
    int is(char c) const { return has && tok_len == 1 && tok[0] == c; }
    // The flag stays set for the rest of the run, so once a value overflows, as 10 ^ 400 does,
    // every later check fails too.
    int check(double v)
    {
        if (!std::isfinite(v))
            app_calc_error = 1;
        return !app_calc_error;
    }

    int primary(double *v)
    {
        // An operand missing at the end counts as 0: "5 +" gives 5, and "5 /" fails on the zero
        // divisor.
        if (!has) {
            *v = 0;
            if (steps)
                step(CALC_STEP_ZERO);
            return 1;
        }
        if (is('(')) {
            // Limits the recursion to 200 parentheses open at once. Closed ones are counted off
            // again, so groups side by side do not add up.
            if (++depth > 200)
                return 0;
            next();
            // Empty parentheses are an error, unlike an operand missing at the end of the text.
            if (is(')'))
                return 0;
            if (!expression(v))
                return 0;
            if (!is(')'))
                return 0;
            depth--;
            next();
            return check(*v);
        }
        if (kind == CALC_NUMBER) {
            *v = list && tok_number ? *tok_number : num_value(tok);
            // Records where the number comes from, then carries on with 0, so that no check made
            // while recording depends on a value.
            if (steps) {
                if (tok_piece >= 0)
                    step(CALC_STEP_PIECE, tok_piece);
                else
                    step(CALC_STEP_NUMBER, -1, *v);
                *v = 0;
            }
            next();
            return check(*v);
        }
        // A variable's value can differ at each run and has no step of its own, so recording fails
        // and the caller must use calc_answer_tokens. Other tokens count as 0, as they do below.
        if (steps)
            return kind == CALC_NAME && tok[0] == '%' ? 0 : (step(CALC_STEP_ZERO), *v = 0, 1);
        // A name still standing in the text is looked up here; one that var_get does not find
        // counts as 0 and is no error.
        if (kind == CALC_NAME && tok[0] == '%') {
            char value[BUF_LINE];
            value[0] = 0;
            *v = var_get(tok, value, locals) ? num_value(value) : 0;
            next();
            return check(*v);
        }
        *v = 0;  // anything else counts as 0 and ends the expression
        // The token is not taken, so every level above stops at it: "3 + x * 2" gives 3.
        return 1;
    }
    int unary(double *v)
    {
        int negate = 0;
        if (is('+') || is('-')) {
            negate = is('-');
            next();
        }
        if (!primary(v))
            return 0;
        if (negate && steps)
            step(CALC_STEP_NEG);
        else if (negate)
            *v = -*v;
        return check(*v);
    }
    // Works from left to right, and a leading sign binds tighter than the power: 2 ^ 3 ^ 2 is 64
    // and -2 ^ 2 is 4.
    int power(double *v)
    {
        if (!unary(v))
            return 0;
        while (is('^')) {
            next();
            // primary() reads no sign, so the exponent's own is taken here: 2 ^ -1 is 0.5.
            int negate = 0;
            if (is('+') || is('-')) {
                negate = is('-');
                next();
            }
            double e;
            if (!primary(&e))
                return 0;
            if (steps) {
                step(negate ? CALC_STEP_POW_NEG : CALC_STEP_POW);
                continue;
            }
            *v = std::pow(*v, negate ? -e : e);
            if (!check(*v))
                return 0;
        }
        return 1;
    }
    int term(double *v)
    {
        if (!power(v))
            return 0;
        // A percent sign at the very end lexes as a name, so the kind is tested as well: "5 %"
        // stays 5.
        while (is('*') || is('/') || (is('%') && kind == CALC_OPERATOR)) {
            char op = tok[0];
            next();
            double r;
            if (!power(&r))
                return 0;
            if (steps) {
                step(op == '*' ? CALC_STEP_MUL : op == '/' ? CALC_STEP_DIV : CALC_STEP_MOD);
                continue;
            }
            if (op == '*') {
                *v *= r;
            } else {
                // Tested before dividing, because calc_remainder must not get a zero. The
                // comparison catches -0.0 too.
                if (r == 0) {
                    app_calc_error = 1;
                    return 0;
                }
                *v = op == '/' ? *v / r : calc_remainder(*v, r);
            }
            if (!check(*v))
                return 0;
        }
        return 1;
    }
    // What follows the last usable term is left to the caller. primary() insists on a closing
    // parenthesis there, but calc_run ignores the rest, so "1 + 2 )" gives 3.
    int expression(double *v)
    {
        if (!term(v))
            return 0;
        while (is('+') || is('-')) {
            char op = tok[0];
            next();
            double r;
            if (!term(&r))
                return 0;
            if (steps) {
                step(op == '+' ? CALC_STEP_ADD : CALC_STEP_SUB);
                continue;
            }
            *v = op == '+' ? *v + r : *v - r;
            if (!check(*v))
                return 0;
        }
        return 1;
    }
};

// The pending error of a malformed $calc call.
int calc_format_error(IdfCall *call)
{
    idf_done(call);
    script_clear_error();
    res_string(STR_CALC_FORMAT, script_error_text);
    buf_append(script_error_text, BUF_LINE, "$calc");
    call->error = IDF_ERR_INVALID;
    return IDF_ERROR;
}

}  // namespace

namespace {

// Clearing the flag first keeps an older error from failing this run, and clearing it last keeps
// this run's error from reaching other users of the flag. A failure always leaves 0 in *result.
int calc_run(CalcParser &p, double *result)
{
    app_calc_error = 0;
    *result = 0;
    p.next();
    int ok = p.expression(result) && !app_calc_error;
    app_calc_error = 0;
    if (!ok)
        *result = 0;
    return ok;
}

// Below 1e15 a double holds whole numbers exactly, so the cast loses nothing. The sign is passed
// separately because the digits are written from the magnitude.
void calc_format(double v, char *out)
{
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
        // What the fixed form trims to: the digits alone, and never "-0".
        unsigned long long m = (unsigned long long)std::fabs(v);
        num_write_whole(out, m, m != 0 && std::signbit(v));
        return;
    }
    if (num_format_double(out, v) > 0)
        num_trim_zeros(out, (int)strlen(out));
}

}  // namespace

int calc_parse(const char *expression, double *result, TextLine *locals)
{
    // An expression too long for a line fails as a whole; cutting it could give a plausible but
    // wrong number.
    if (strlen(expression) > (size_t)BUF_LINE_CAP) {
        app_calc_error = 0;
        *result = 0;
        return 0;
    }
    CalcParser p{expression, std::string(), 0, 0, locals, 0};
    return calc_run(p, result);
}

// Digits and dots are exactly what the lexer gathers into one number token. "-5" is refused
// because it would lex as two tokens, and an empty value because it would vanish from the join.
int calc_is_plain_number(const char *value)
{
    size_t n = 0;
    for (; value[n]; n++)
        if (!isdigit((unsigned char)value[n]) && value[n] != '.')
            return 0;
    return n > 0 && n <= 64;
}

// Joins the texts as idf_calc does and lexes the result, to prove that each token matches its
// piece. A value such as "-5" comes back as "-" first, so the answer is 0 and the tokens cannot be
// reused.
int calc_lex_pieces(const std::vector<std::string> &texts, const std::vector<char> &value_piece,
                    std::vector<CalcToken> &out)
{
    out.clear();
    std::string joined;
    for (const std::string &t : texts) {
        if (t.empty())
            return 0;  // a null value is left out of the join
        if (!joined.empty())
            joined += ' ';
        joined += t;
    }
    if (joined.size() > (size_t)BUF_LINE_CAP)
        return 0;
    std::string tok;
    const char *p = joined.c_str();
    for (size_t i = 0;; i++) {
        int kind = calc_lex(&p, tok);
        // The text is used up; that is a success only if no piece is left over.
        if (tok.empty())
            return i == texts.size();
        if (i >= texts.size() || tok != texts[i] || (value_piece[i] && kind != CALC_NUMBER))
            return 0;
        // For a value only the piece's index is kept, since its text changes between runs. A
        // literal number is converted once, here.
        out.push_back(CalcToken{kind, value_piece[i] ? std::string() : tok, value_piece[i] ? (int)i : -1,
                                kind == CALC_NUMBER && !value_piece[i] ? num_value(tok.c_str()) : 0});
    }
}

// When numbers is given, values is not read. A failed run prints "0", because calc_run leaves 0
// behind.
void calc_answer_tokens(const std::vector<CalcToken> &tokens, const char *const *values, const double *numbers,
                        TextLine *locals, char *out)
{
    CalcParser p{"", std::string(), 0, 0, locals, 0};
    p.list = &tokens;
    p.values = values;
    p.numbers = numbers;
    double v;
    calc_run(p, &v);
    calc_format(v, out);
}

int calc_compile_tokens(const std::vector<CalcToken> &tokens, std::vector<CalcStep> &out)
{
    out.clear();
    // No locals are needed: while recording, primary() gives up on a variable before looking it
    // up.
    CalcParser p{"", std::string(), 0, 0, nullptr, 0};
    p.list = &tokens;
    p.steps = &out;
    double v;
    // Whatever fails here fails for every value: the parser then answers as before.
    if (!calc_run(p, &v) || p.stack != 1 || p.stack_max > CALC_STACK_MAX) {
        out.clear();
        return 0;
    }
    return 1;
}

// The steps in order on a stack of values, each result checked as the parser checks it.
static int calc_steps_run(const std::vector<CalcStep> &steps, const double *numbers, double *result)
{
    // The fixed size is enough because calc_compile_tokens refuses steps that need a deeper stack.
    double stack[CALC_STACK_MAX];
    int sp = 0;
    for (const CalcStep &s : steps) {
        double v;
        switch (s.op) {
        case CALC_STEP_ZERO:
            stack[sp++] = 0;
            continue;
        case CALC_STEP_NUMBER: v = s.number; break;
        case CALC_STEP_PIECE: v = numbers[s.piece]; break;
        case CALC_STEP_NEG: v = -stack[--sp]; break;
        default: {
            // The right operand was pushed last, so it comes off first: for "7 - 2" r is 2 and l
            // is 7.
            double r = stack[--sp], l = stack[--sp];
            switch (s.op) {
            case CALC_STEP_POW: v = std::pow(l, r); break;
            case CALC_STEP_POW_NEG: v = std::pow(l, -r); break;
            case CALC_STEP_MUL: v = l * r; break;
            case CALC_STEP_ADD: v = l + r; break;
            case CALC_STEP_SUB: v = l - r; break;
            default:
                // Only division and remainder reach this branch, and both refuse a zero divisor as
                // the parser does.
                if (r == 0)
                    return 0;
                v = s.op == CALC_STEP_DIV ? l / r : calc_remainder(l, r);
            }
        }
        }
        if (!std::isfinite(v))
            return 0;
        stack[sp++] = v;
    }
    *result = stack[0];
    return 1;
}

// The steps must come from a calc_compile_tokens call that answered 1. That bounds the stack and
// ensures that one value is left at the end.
void calc_answer_steps(const std::vector<CalcStep> &steps, const double *numbers, char *out)
{
    double v;
    if (!calc_steps_run(steps, numbers, &v))
        v = 0;
    calc_format(v, out);
}

// For "2*%x" the pieces are "2", "*" and "%x", and only the last is marked for evaluation.
void calc_pieces(const char *expression, std::vector<CalcPiece> &out)
{
    out.clear();
    std::string piece;
    for (const char *p = expression;;) {
        int kind = calc_lex(&p, piece);
        if (piece.empty())
            return;
        // Only names are evaluated. Numbers, operators and other characters stay as they
        // are: a lone "[" or "$+" must not start a bracket group or a join that would take
        // pieces out from under the count.
        out.push_back(CalcPiece{piece, kind == CALC_NAME && piece != "$+"});
    }
}

void calc_answer(const char *joined, TextLine *locals, char *out)
{
    double v;
    calc_parse(joined, &v, locals);
    calc_format(v, out);
}

// The argument count tells the two passes apart: 0 means the raw text is still to be cut. The
// first pass sets it to the number of pieces and returns IDF_EVAL_ARGS, and the later call
// computes.
int idf_calc(IdfCall *call)
{
    TextLine *ident = call->ident;
    if (token_arg_count(ident) == 0) {
        if (!script_split_ident_args(call->conn, *call->tokens, ident, call->work1, call->work2, 99))
            return calc_format_error(call);
        if (token_arg_count(ident) != 1)
            return calc_format_error(call);
        TextLine *arg = ident->next;
        // Copied because the token holding the text is removed before the pieces are cut from it.
        std::string raw = arg && arg->text ? arg->text : "";
        script_remove_token(call->tokens, arg);
        token_arg_count(ident) = 0;
        // The pieces go in right after the identifier, in order.
        std::vector<CalcPiece> cut;
        calc_pieces(raw.c_str(), cut);
        TextLine *pieces = nullptr;
        int count = 0;
        for (const CalcPiece &piece : cut) {
            TextLine *h = list_append(pieces, piece.text.c_str(), 0);
            if (!h) {
                // The pieces are not yet linked into the token list, so they have to be freed
                // here.
                list_free(&pieces);
                idf_done(call);
                return idf_fail(call, IDF_ERR_MEMORY);
            }
            pieces = h;
            count++;
            if (!piece.name)
                token_state(h->prev) = TOKEN_EVALUATED;
        }
        if (!count)
            return calc_format_error(call);
        // The head's prev points to the last node in these lists, which gives the tail without a
        // walk.
        TextLine *tail = pieces->prev;
        token_last_arg(tail) = 1;
        // Links the pieces between the identifier and what followed it. If nothing followed, the
        // list's head must point back to the new tail.
        TextLine *after = ident->next;
        ident->next = pieces;
        pieces->prev = ident;
        tail->next = after;
        if (after)
            after->prev = tail;
        else
            (*call->tokens)->prev = tail;
        token_arg_count(ident) = count;
        return IDF_EVAL_ARGS;
    }
    if (idf_begin(call, 99))
        return IDF_EVAL_ARGS;
    std::string joined;
    for (int i = 0; i < idf_arg_count(call); i++) {
        const char *t = idf_arg_text(call, i);
        // An empty value drops out of the expression: with %x empty, "%x + 1" is joined as "+ 1"
        // and gives 1.
        if (!*t)
            continue;
        // The blank keeps neighbouring pieces from running together and lets a percent sign be
        // read as the operator.
        if (!joined.empty())
            joined += ' ';
        joined += t;
    }
    idf_done(call);
    calc_answer(joined.c_str(), call->ctx ? call->ctx->locals : nullptr, call->value);
    return IDF_VALUE;
}

// Adds the digits up in a double, then produces the new digits from it. "1A.8" from base 16 is 16
// + 10 + 0.5, so 26.5. The caller's number is changed, and out must hold BUF_LINE characters.
int text_convert_base(char *number, int inbase, char *out, int outbase)
{
    app_calc_error = 0;
    out[0] = 0;
    if (inbase < 2 || inbase > 36 || outbase < 2 || outbase > 36)
        return 0;
    for (char *q = number; *q; q++)
        if (*q >= 'a' && *q <= 'z')
            *q -= 32;
    const char *p = number;
    while (*p == ' ')
        p++;
    int negative = 0;
    // Each minus flips the sign, so "--5" is 5.
    for (; *p == '-' || *p == '+'; p++)
        if (*p == '-')
            negative = !negative;
    // In base 36 the X is a digit, so there the prefix must stay part of the number.
    if (inbase < 36 && p[0] == '0' && p[1] == 'X')
        p += 2;
    if (!*p)
        return 0;
    const char *point = strchr(p, '.');
    // The power of the first digit: with two digits before the point it is 1, and it falls by one
    // per digit, turning negative behind the point.
    int position = (int)(point ? point - p : (long)strlen(p)) - 1;
    double value = 0;
    int digits = 0;
    for (; *p; p++) {
        int d;
        if (*p == '.')
            continue;
        if (*p >= '0' && *p <= '9')
            d = *p - '0';
        else if (*p >= 'A' && *p <= 'Z')
            d = *p - 'A' + 10;
        else
            return 0;
        if (d >= inbase)
            return 0;
        value += d * std::pow((double)inbase, position--);
        digits++;
    }
    if (!digits)
        return 0;
    // Zero never gets a sign, so "-0" reads "0".
    std::string text = negative && value != 0 ? "-" : "";
    // A number too large for a double is answered as "0" and counts as converted, unlike a bad
    // digit, which returns 0.
    if (!std::isfinite(value)) {
        app_calc_error = 0;
        strcpy(out, "0");
        return 1;
    }
    double whole = std::floor(value), fraction = value - whole;
    // Rounding to ten decimal places can reach a full 1, as 0.99999999999 does; the next step then
    // carries it into the whole part.
    fraction = std::trunc(fraction * 1e10 + 0.5) / 1e10;
    if (fraction >= 1) {
        whole += 1;
        fraction = 0;
    }
    std::string int_digits;
    if (whole < 1) {
        int_digits = "0";
    } else {
        // The lowest digit comes out first, hence the reversal: 26 in base 2 gives 0, 1, 0, 1, 1
        // and reads 11010.
        for (double w = whole; w >= 1 && int_digits.size() <= (size_t)BUF_LINE_CAP; w = std::floor(w / outbase)) {
            int d = (int)std::fmod(w, outbase);
            int_digits += (char)(d < 10 ? '0' + d : 'A' + d - 10);
        }
        std::string reversed(int_digits.rbegin(), int_digits.rend());
        int_digits = reversed;
    }
    text += int_digits;
    if (fraction > 0) {
        text += '.';
        // Larger bases get fewer places: 19 for base 2, 15 for base 10 and 2 for base 36. The rest
        // is cut off, and trailing zeros remain.
        for (int i = 0; i < (40 - outbase) / 2; i++) {
            fraction *= outbase;
            int d = (int)fraction;
            fraction -= d;
            text += (char)(d < 10 ? '0' + d : 'A' + d - 10);
        }
    }
    buf_copy(out, BUF_LINE, text.c_str());
    return 1;
}

// The arguments are the number, its base, the new base, then optionally a minimum width for the
// whole part and a limit on decimal places. An empty argument or a failed conversion gives an
// empty value.
int idf_base(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 3, 5, &answer))
        return answer;
    int argc = idf_arg_count(call);
    for (int i = 0; i < argc; i++)
        if (!*idf_arg_text(call, i)) {
            call->value[0] = 0;
            return idf_done(call);
        }
    char number[BUF_LINE], out[BUF_LINE];
    buf_copy(number, BUF_LINE, idf_arg_text(call, 0));
    // Read whole, then narrowed: a base past what an int holds is no base, not its low bits.
    long long in_read = idf_read_int(idf_arg_text(call, 1)), out_read = idf_read_int(idf_arg_text(call, 2));
    // An unusable base becomes 0, which text_convert_base refuses.
    int inbase = in_read < 0 || in_read > 1000 ? 0 : (int)in_read;
    int outbase = out_read < 0 || out_read > 1000 ? 0 : (int)out_read;
    if (!text_convert_base(number, inbase, out, outbase)) {
        call->value[0] = 0;
        return idf_done(call);
    }
    std::string v = out;
    if (argc >= 4) {
        long long pad = idf_read_int(idf_arg_text(call, 3));
        pad = pad < 0 ? 0 : pad > 100 ? 100 : pad;
        // The sign is set aside so that the zeros go behind it: "-5" at width 3 becomes "-005".
        int negative = v[0] == '-';
        if (negative)
            v.erase(0, 1);
        size_t whole = v.find('.');
        if (whole == std::string::npos)
            whole = v.size();
        if ((long long)whole < pad)
            v.insert(0, (size_t)(pad - (long long)whole), '0');
        if (negative)
            v.insert(0, "-");
    }
    if (argc == 5) {
        // Places beyond the limit, itself at most 10, are cut and not rounded: 0.75 with 1 becomes
        // 0.7.
        long long precision = idf_read_int(idf_arg_text(call, 4));
        size_t point = v.find('.');
        if (point != std::string::npos) {
            if (precision <= 0)
                v.erase(point);
            else
                v.erase(point + 1 + (size_t)(precision > 10 ? 10 : precision) < v.size()
                            ? point + 1 + (size_t)(precision > 10 ? 10 : precision)
                            : v.size());
        }
    }
    // Zeros are trimmed only when there is a point, or a whole number such as 100 would lose its
    // own.
    if (v.find('.') != std::string::npos) {
        while (!v.empty() && v.back() == '0')
            v.pop_back();
        if (!v.empty() && v.back() == '.')
            v.pop_back();
    }
    return idf_store_long(call, v.data(), v.size());
}
