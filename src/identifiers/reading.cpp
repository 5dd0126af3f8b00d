// Statements read once into words, evaluated into value slots without token lists. Every rule
// here is one the token evaluator applies to the same words; a statement with any word whose
// value could depend on more (brackets, "$$", "#$", "$*", properties, event names, the
// handlers that run script or rework the list) is not read, and the token evaluator runs it.
#include "identifiers/reading.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "core/text.h"
#include "identifiers/builtins.h"
#include "identifiers/eval.h"
#include "identifiers/handler.h"
#include "script/conditions.h"
#include "script/helpers.h"
#include "script/services.h"
#include "script/vars.h"

namespace {

enum { RD_LIT, RD_VAR, RD_PLUS, RD_POS, RD_IDENT, RD_CALC };
constexpr int RD_ARGS_MAX = 16, RD_BRACKETS_MAX = 16;

struct RdSeq;

struct RdWord {
    int kind = RD_LIT;
    std::string text;  // LIT the word, VAR its name, POS the text after "$", IDENT "$name("
    int literal = 0;   // VAR: its name is its value (the variable a command sets)
    int bracket = 0;   // inside "[ ]": evaluated before every other word of its statement
    const IdfEntry *entry = nullptr;
    mutable VarSlot slot;  // VAR: where the local was last found
    // CALC: its pieces lexed once, for joins in which every value is a plain number; tried
    // once.
    mutable std::shared_ptr<std::vector<CalcToken>> calc_tokens;
    mutable int calc_lexed = 0;
    // CALC: every name is a %variable and the join stays short whatever whole numbers they
    // hold: locals holding whole numbers are read as numbers, without their text.
    mutable int calc_numbers = 0;
    mutable std::vector<CalcStep> calc_steps;  // the tokens made into steps; empty: none
    // IDENT its arguments; CALC the pieces of its expression, a name as a word read in its
    // statement's list, anything else as a text that is its own value.
    std::vector<RdSeq> args;
};

// Words evaluated and joined as one token list is: a statement, an argument of one word (in
// its statement's list), or an argument holding spaces (a sub-text of its own, one deeper).
struct RdSeq {
    std::vector<RdWord> words;
    int sub = 0;
    int evaluable = 0;  // sub: the evaluator evaluates it; else its text is its value
    std::string text;   // sub: the argument as cut
    int steps = 0;      // the steps a walk over the words takes
    int joins = 0;      // it holds a "$+"
    int brackets = 0;   // its words inside "[ ]"
    // sub: every word is its own value, so the joined value is always this text.
    int constant = 0;
    std::string value;
};

struct RdParse {
    int event_words = 0;
};

// The handlers that read nothing but their evaluated arguments and run no script. Each writes
// its answer terminated, over a value buffer that is only emptied before it runs.
int reading_handler_plain(IdfHandler fn)
{
    static const IdfHandler plain[] = {
        idf_gettok, idf_numtok, idf_deltok, idf_puttok, idf_addtok, idf_instok, idf_findtok, idf_matchtok,
        idf_remtok, idf_reptok, idf_len,    idf_left,   idf_right,  idf_mid,    idf_pos,     idf_count,
        idf_replace, idf_remove, idf_str,   idf_upper,  idf_lower,  idf_asc,    idf_chr,     idf_plus,
        idf_math,   idf_round,  idf_and,    idf_base,   idf_mask,   idf_inrect,  idf_inellipse,
        idf_inroundrect, idf_inpoly, idf_onpoly,
    };
    for (IdfHandler h : plain)
        if (h == fn)
            return 1;
    return 0;
}

// A word that is its own value.
int reading_is_literal(const char *w)
{
    char c = w[0];
    if (!c || c == '$' || c == '#' || c == '!' || c == '[' || c == ']' || c == '%')
        return 0;
    return !((c == '{' || c == '}') && !w[1]);
}

// The words of a text into words, emptied first (its room is kept).
void reading_cut_into(const char *text, std::vector<std::string> &words)
{
    words.clear();
    for (const char *p = text;;) {
        while (*p == ' ')
            p++;
        if (!*p)
            return;
        const char *end = strchr(p, ' ');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        words.emplace_back(p, n);
        p += n;
    }
}

std::vector<std::string> reading_cut(const char *text)
{
    std::vector<std::string> words;
    reading_cut_into(text, words);
    return words;
}

// The words of a statement or condition being read: reading one never reads another, so one
// list serves every reading, and a statement seen once allocates no list of its own.
std::vector<std::string> reading_statement_words;

int reading_seq(const std::vector<std::string> &words, RdSeq &seq, RdParse &parse, int top);

// One argument as the split cut it: a word read in its statement's list, or a sub-text.
int reading_arg(const std::string &arg, RdSeq &seq, RdParse &parse)
{
    if (arg.empty()) {
        seq.words.emplace_back();  // an empty literal: a null value
        return 1;
    }
    if (arg.find(' ') == std::string::npos)
        return reading_seq({arg}, seq, parse, 0);
    seq.sub = 1;
    seq.text = arg;
    seq.evaluable = script_has_evaluable(arg.c_str(), ' ');
    if (!reading_seq(reading_cut(arg.c_str()), seq, parse, 0))
        return 0;
    seq.constant = !seq.joins;
    for (const RdWord &w : seq.words) {
        if (w.kind != RD_LIT)
            seq.constant = 0;
        else if (seq.constant)
            seq.value += (seq.value.empty() ? "" : " ") + w.text;
    }
    return 1;
}

// The pieces of a $calc's one argument (as cut, untrimmed), as its first visit cuts them.
int reading_calc_pieces(const std::vector<std::string> &args, RdWord &word, RdParse &parse)
{
    if (args.size() != 1)
        return 0;  // the token evaluator reports the malformed call
    const std::string &a = args[0];
    size_t b = a.find_first_not_of(' ');
    if (b == std::string::npos || a.size() > (size_t)BUF_LINE_CAP - 2)
        return 0;
    std::string raw = a.substr(b, a.find_last_not_of(' ') - b + 1);
    if (raw.find("=$") != std::string::npos || raw.find("=#$") != std::string::npos)
        parse.event_words = 1;
    std::vector<CalcPiece> pieces;
    calc_pieces(raw.c_str(), pieces);
    if (pieces.empty())
        return 0;
    word.args.resize(pieces.size());
    for (size_t i = 0; i < pieces.size(); i++) {
        RdSeq &seq = word.args[i];
        if (!pieces[i].name) {
            seq.sub = 1;
            seq.text = pieces[i].text;
            continue;
        }
        if (pieces[i].text.find(' ') != std::string::npos || !reading_seq({pieces[i].text}, seq, parse, 0))
            return 0;
    }
    return 1;
}

// "$name(" and its arguments up to the ")" that ends a word, cut at the commas of its own
// level and trimmed as the split does; *at moves past the words it spans.
int reading_ident(const std::vector<std::string> &words, size_t end, size_t *at, RdWord &word, RdParse &parse)
{
    const std::string &w = words[*at];
    size_t name = 1;
    while (name < w.size() && isalnum((unsigned char)w[name]))
        name++;
    if (name == 1 || name >= w.size() || w[name] != '(' || name + 1 >= (size_t)BUF_NAME)
        return 0;
    const IdfEntry *e = idf_lookup(w.c_str() + 1);
    int calc = e && e->fn == idf_calc;
    if (!e || e->form != IDF_FORM_ARGS || e->engine || !e->fn || !(calc || reading_handler_plain(e->fn)))
        return 0;
    word.kind = calc ? RD_CALC : RD_IDENT;
    word.entry = e;
    word.text = w.substr(0, name + 1);
    std::vector<std::string> args;
    std::string cur;
    int depth = 1;
    size_t j = *at;
    const char *p = w.c_str() + name + 1;
    for (;;) {
        for (; *p; p++) {
            char c = *p;
            if (c == '(') {
                depth++;
            } else if (c == ')' && --depth == 0) {
                if (p[1])
                    return 0;  // text after the closing parenthesis
                break;
            } else if (c == ',' && depth == 1) {
                args.push_back(cur);
                cur.clear();
                continue;
            }
            cur += c;
        }
        if (depth == 0)
            break;
        if (++j == end)
            return 0;
        p = words[j].c_str();
        if (!cur.empty())
            cur += ' ';
        if (cur.size() > (size_t)BUF_LINE_CAP - 2)
            return 0;
    }
    args.push_back(cur);
    if (calc) {
        *at = j;
        return reading_calc_pieces(args, word, parse);
    }
    if (args.size() > (size_t)RD_ARGS_MAX)
        return 0;
    word.args.resize(args.size());
    for (size_t i = 0; i < args.size(); i++) {
        std::string &a = args[i];
        size_t b = a.find_first_not_of(' ');
        a = b == std::string::npos ? std::string() : a.substr(b, a.find_last_not_of(' ') - b + 1);
        if (a.size() > (size_t)BUF_LINE_CAP - 2 || !reading_arg(a, word.args[i], parse))
            return 0;
    }
    *at = j;
    return 1;
}

// Reads words [from, end) onto the sequence; a statement's own words (top) may hold "[ ]"
// groups of such words, none nested and none joined inside.
int reading_words(const std::vector<std::string> &words, size_t from, size_t end, RdSeq &seq, RdParse &parse,
                  int top = 0)
{
    for (size_t i = from; i < end; i++) {
        const std::string &w = words[i];
        if (top && w == "[") {
            size_t j = i + 1;
            while (j < end && words[j] != "]" && words[j] != "[" && words[j] != "[[" && words[j] != "]]" &&
                   words[j] != "$+")
                j++;
            if (j == end || words[j] != "]" || j == i + 1)
                return 0;
            size_t at = seq.words.size();
            if (!reading_words(words, i + 1, j, seq, parse))
                return 0;
            for (size_t k = at; k < seq.words.size(); k++) {
                seq.words[k].bracket = 1;
                seq.brackets++;
            }
            if (seq.brackets > RD_BRACKETS_MAX)
                return 0;
            i = j;
            continue;
        }
        RdWord word;
        if (w[0] == '=' && (w[1] == '$' || (w[1] == '#' && w[2] == '$')))
            parse.event_words = 1;
        if (w == "$+") {
            word.kind = RD_PLUS;
        } else if (w[0] == '%' && w[1]) {
            word.kind = RD_VAR;
            word.text = w;
        } else if (w[0] == '%') {
            word.text = w;  // a lone "%" is its own value
        } else if (w[0] == '$' && isdigit((unsigned char)w[1])) {
            word.kind = RD_POS;
            word.text = w.substr(1);
        } else if (w[0] == '$') {
            if (!reading_ident(words, end, &i, word, parse))
                return 0;
        } else if (reading_is_literal(w.c_str())) {
            word.text = w;
        } else {
            return 0;
        }
        seq.words.push_back(std::move(word));
    }
    return 1;
}

// Checks the joins of a sequence read and counts its steps.
int reading_finish(RdSeq &seq)
{
    // A join needs a word on each side; it then walks the words once more.
    int plus = 0;
    size_t n = seq.words.size();
    for (size_t i = 0; i < n; i++) {
        const RdWord &w = seq.words[i];
        if (w.kind == RD_PLUS) {
            if (i == 0 || i + 1 == n || seq.words[i - 1].kind == RD_PLUS || seq.words[i + 1].kind == RD_PLUS)
                return 0;
            plus = 1;
        }
        seq.steps += 1 + w.bracket;  // a bracket group is walked before the statement
        if (w.kind == RD_IDENT || w.kind == RD_CALC) {
            seq.steps += 1;
            for (const RdSeq &a : w.args)
                seq.steps += a.sub ? 1 : a.steps;
        }
    }
    if (plus)
        seq.steps += (int)n;
    seq.joins = plus;
    return 1;
}

int reading_seq(const std::vector<std::string> &words, RdSeq &seq, RdParse &parse, int top = 0)
{
    return reading_words(words, 0, words.size(), seq, parse, top) && reading_finish(seq);
}

// The %variables a statement's own list holds: its words and arguments of one word, with
// whether each lies in a bracket group.
void reading_statement_vars(RdSeq &seq, int top, int bracket, std::vector<std::pair<RdWord *, int>> &out,
                            int *idents)
{
    for (RdWord &w : seq.words) {
        int in = bracket || w.bracket;
        if (w.kind == RD_VAR)
            out.emplace_back(&w, in);
        if (w.kind == RD_IDENT || w.kind == RD_CALC) {
            *idents += top;
            for (RdSeq &a : w.args)
                if (!a.sub)
                    reading_statement_vars(a, 0, in, out, idents);
        }
    }
}

// The command word decides which %variables are names kept as written.
int reading_mark_literals(RdSeq &top)
{
    std::vector<std::pair<RdWord *, int>> vars;
    int idents = 0;
    reading_statement_vars(top, 1, 0, vars, &idents);
    if (vars.empty())
        return 1;
    const char *command = script_strip_prefix(top.words[0].text.c_str(), nullptr, nullptr);
    if (strcasecmp(command, "unset") == 0) {
        for (auto &v : vars)
            v.first->literal = !v.second;  // a bracket group asks for the value
    } else if (strcasecmp(command, "sockread") == 0) {
        if (idents)
            return 0;
        if (top.words.back().kind == RD_VAR)
            top.words.back().literal = 1;
    } else if (strcasecmp(command, "set") == 0 || strcasecmp(command, "inc") == 0 ||
               strcasecmp(command, "dec") == 0) {
        const RdWord &first = top.words[1];
        if (first.kind != RD_LIT && first.kind != RD_VAR)
            return 0;
        size_t at = first.kind == RD_LIT && first.text[0] == '-' ? 2 : 1;
        if (at < top.words.size() && top.words[at].kind == RD_VAR)
            top.words[at].literal = 1;
    } else if (strncasecmp(command, "timer", 5) == 0) {
        return 0;
    }
    return 1;
}

// Value slots of one line each, taken and given back in stack order; a block never moves, and
// a statement that would need more than all of them stays with the token evaluator.
constexpr size_t RD_BLOCK_SLOTS = 16, RD_BLOCKS = 256;
char *reading_blocks[RD_BLOCKS];
size_t reading_used;

char *reading_slot()
{
    size_t b = reading_used / RD_BLOCK_SLOTS;
    if (b == RD_BLOCKS)
        return nullptr;
    if (!reading_blocks[b] && !(reading_blocks[b] = (char *)malloc(RD_BLOCK_SLOTS * BUF_LINE)))
        return nullptr;
    return reading_blocks[b] + (reading_used++ % RD_BLOCK_SLOTS) * BUF_LINE;
}

struct ReadingMark {
    size_t used = reading_used;
    ~ReadingMark() { reading_used = used; }
};

int reading_eval_seq(EvalContext *ctx, const RdSeq &seq, int depth, char *out, size_t *first_len, size_t *total);

int reading_call(EvalContext *ctx, const RdWord &w, int depth, char *out);
int reading_calc(EvalContext *ctx, const RdWord &w, int depth, char *out);

// The length of a value, cut to a line as a stored token is.
size_t reading_cap(char *value)
{
    size_t n = strlen(value);
    if (n > (size_t)BUF_LINE_CAP) {
        value[BUF_LINE_CAP] = 0;
        n = BUF_LINE_CAP;
    }
    return n;
}

// A word's value: *value points at the word's own text or at slot, *len its length. 1, 0
// failed, -2.
int reading_value(EvalContext *ctx, const RdWord &w, int depth, char *slot, const char **value, size_t *len)
{
    switch (w.kind) {
    case RD_VAR:
        if (w.literal) {
            *value = w.text.c_str();
            *len = w.text.size();
        } else {
            // Not a statement's own word, or not one its command keeps as a name: the value.
            var_get_slot(w.text.c_str(), slot, ctx->locals, &w.slot);
            *value = slot;
            *len = reading_cap(slot);
        }
        return 1;
    case RD_POS:
        script_get_positional(w.text.c_str(), slot, ctx->words, ctx->word_count, 0, ctx->conn);
        *value = slot;
        *len = reading_cap(slot);
        return 1;
    case RD_IDENT:
    case RD_CALC: {
        *value = slot;
        int r = w.kind == RD_IDENT ? reading_call(ctx, w, depth, slot) : reading_calc(ctx, w, depth, slot);
        *len = r == 1 ? strlen(slot) : 0;
        return r;
    }
    default:
        *value = w.text.c_str();
        *len = w.text.size();
        return 1;
    }
}

// An argument's value into slot.
int reading_arg_value(EvalContext *ctx, const RdSeq &arg, int depth, char *slot)
{
    if (!arg.sub) {
        const char *v;
        size_t vn;
        int r = reading_value(ctx, arg.words[0], depth, slot, &v, &vn);
        if (r == 1 && v != slot)
            memcpy(slot, v, vn + 1);
        return r;
    }
    if (!arg.evaluable) {
        strcpy(slot, arg.text.c_str());
        return 1;
    }
    // A sub-text: the checks of a walk one level deeper, then its words joined.
    if (!script_eval_begin_words(&ctx->window, &ctx->conn, ctx->file, depth + 1, arg.steps))
        return 0;
    if (arg.constant) {
        memcpy(slot, arg.value.c_str(), arg.value.size() + 1);
        return 1;
    }
    if (arg.words.size() == 1 && !arg.joins) {
        // One word: its value alone, which the join would leave as it is.
        const char *v;
        size_t vn;
        int r = reading_value(ctx, arg.words[0], depth + 1, slot, &v, &vn);
        if (r != 1)
            return r;
        if (vn > (size_t)BUF_LINE_CAP)
            slot[0] = 0;  // too long for the join: it keeps nothing
        else if (v != slot)
            memcpy(slot, v, vn + 1);
        return 1;
    }
    size_t first, total;
    return reading_eval_seq(ctx, arg, depth + 1, slot, &first, &total);
}

// Calls a handler as the evaluator would: the first visit checks the count, the arguments are
// evaluated in order, the second visit answers.
int reading_call(EvalContext *ctx, const RdWord &w, int depth, char *out)
{
    ReadingMark mark;
    const IdfEntry *e = w.entry;
    int n = (int)w.args.size();
    char name[BUF_NAME];
    memcpy(name, w.text.c_str(), w.text.size() + 1);
    TextLine ident{};
    ident.text = name;
    TextLine args[RD_ARGS_MAX];
    for (int i = 0; i < n; i++) {
        args[i] = TextLine{};
        args[i].text = reading_slot();
        if (!args[i].text)
            return -2;
        args[i].text[0] = 0;
        args[i].prev = i ? &args[i - 1] : &ident;
        args[i].next = i + 1 < n ? &args[i + 1] : nullptr;
    }
    ident.next = &args[0];
    ident.prev = &args[n - 1];
    token_last_arg(&args[n - 1]) = 1;
    TextLine *head = &ident;
    IdfCall call{ctx->window, &head, &ident, ctx->value, ctx->work1, ctx->work2, ctx->conn, ctx->file,
                 ctx->invocation, e->selector, 0, ctx, 0, n + 1};
    // The first visit only checks the count: what it leaves in the value is emptied before the
    // second.
    int r = e->fn(&call);
    if (r != IDF_EVAL_ARGS)
        return r == IDF_ERROR ? 0 : -2;
    for (int i = 0; i < n; i++) {
        r = reading_arg_value(ctx, w.args[i], depth, args[i].text);
        if (r != 1)
            return r;
        token_is_null(&args[i]) = args[i].text[0] ? 0 : 1;
        token_state(&args[i]) = TOKEN_EVALUATED;
    }
    // Every handler taken here writes its answer with its end: the rest of the buffer is never
    // read, so only its start is cleared.
    ctx->value[0] = 0;
    r = e->fn(&call);
    if (r != IDF_VALUE)
        return r == IDF_ERROR ? 0 : -2;
    size_t vn = strnlen(ctx->value, BUF_LINE_CAP);
    memcpy(out, ctx->value, vn);
    out[vn] = 0;
    return 1;
}

// $calc of pieces whose names are all locals holding whole numbers without a sign (plain
// numbers): computed from the numbers kept beside them. 0 when a name is anything else.
int reading_calc_numbers(EvalContext *ctx, const RdWord &w, char *out)
{
    constexpr size_t CALC_NUMBERS_MAX = 8;
    double numbers[CALC_NUMBERS_MAX];
    if (w.args.size() > CALC_NUMBERS_MAX || !ctx->locals)
        return 0;
    for (size_t i = 0; i < w.args.size(); i++) {
        const RdSeq &piece = w.args[i];
        if (piece.sub)
            continue;
        const RdWord &v = piece.words[0];
        TextLine *node = var_local_slot(v.text.c_str(), nullptr, ctx->locals, &v.slot);
        long long n;
        const char *text;
        if (!node || !var_local_number(node, &n, &text) || !isdigit((unsigned char)text[0]))
            return 0;
        numbers[i] = (double)n;
    }
    if (!w.calc_steps.empty())
        calc_answer_steps(w.calc_steps, numbers, out);
    else
        calc_answer_tokens(*w.calc_tokens, nullptr, numbers, ctx->locals, out);
    return 1;
}

// $calc: its pieces evaluated in order and joined with blanks, null values left out, then
// computed.
int reading_calc(EvalContext *ctx, const RdWord &w, int depth, char *out)
{
    if (w.calc_numbers && reading_calc_numbers(ctx, w, out))
        return 1;
    ReadingMark mark;
    char *joined = reading_slot();
    char *slot = reading_slot();
    if (!joined || !slot)
        return -2;
    size_t len = 0;
    int too_long = 0;
    // The values of the pieces that are no text of their own, while each is a plain number.
    constexpr size_t CALC_PLAIN_MAX = 8;
    const char *values[CALC_PLAIN_MAX];
    char plain_values[CALC_PLAIN_MAX][72];
    int plain = w.args.size() <= CALC_PLAIN_MAX && (w.calc_tokens || !w.calc_lexed);
    for (size_t i = 0; i < w.args.size(); i++) {
        const RdSeq &piece = w.args[i];
        const char *v = piece.text.c_str();
        size_t vn = piece.text.size();
        if (!piece.sub) {
            int r = reading_value(ctx, piece.words[0], depth, slot, &v, &vn);
            if (r != 1)
                return r;
            if (plain && calc_is_plain_number(v)) {
                // Kept where the next value cannot write over it.
                memcpy(plain_values[i], v, vn + 1);
                values[i] = plain_values[i];
            } else {
                plain = 0;
            }
        } else if (plain) {
            values[i] = v;
        }
        if (!vn || too_long)
            continue;
        if (len + (len ? 1 : 0) + vn > (size_t)BUF_LINE_CAP) {
            too_long = 1;  // too long to compute: "0", as for any failure
            continue;
        }
        if (len)
            joined[len++] = ' ';
        memcpy(joined + len, v, vn);
        len += vn;
    }
    joined[too_long ? 0 : len] = 0;
    if (plain && !too_long && !w.calc_lexed) {
        w.calc_lexed = 1;
        std::vector<std::string> texts;
        std::vector<char> value_piece;
        size_t fixed = 0;
        int vars_only = 1;
        for (size_t i = 0; i < w.args.size(); i++) {
            texts.emplace_back(values[i]);
            value_piece.push_back(!w.args[i].sub);
            if (w.args[i].sub) {
                fixed += w.args[i].text.size() + 1;
            } else {
                const RdWord &v = w.args[i].words[0];
                vars_only &= v.kind == RD_VAR && !v.literal && !v.bracket;
                fixed += 17;  // a sign and 15 digits at most, and the blank
            }
        }
        auto tokens = std::make_shared<std::vector<CalcToken>>();
        if (calc_lex_pieces(texts, value_piece, *tokens)) {
            w.calc_tokens = tokens;
            w.calc_numbers = vars_only && fixed <= (size_t)BUF_LINE_CAP;
            if (w.calc_numbers)
                calc_compile_tokens(*tokens, w.calc_steps);
        }
    }
    if (plain && !too_long && w.calc_tokens)
        calc_answer_tokens(*w.calc_tokens, values, nullptr, ctx->locals, out);
    else
        calc_answer(joined, ctx->locals, out);
    return 1;
}

// Joined values: non-null values with single blanks; from the first value that no longer
// fits, every value is left out and the sink is full.
struct RdSink {
    char *out;
    size_t len = 0;
    int full = 0;
    size_t *total;
    size_t *first_len;
    void put(const char *v, size_t vn, int first)
    {
        if (!vn)
            return;  // a null value is left out
        *total += vn + 1;
        if (first)
            *first_len = vn;
        size_t space = len ? 1 : 0;
        if (full || len + space + vn > (size_t)BUF_LINE_CAP) {
            full = 1;
            return;
        }
        if (space)
            out[len++] = ' ';
        memcpy(out + len, v, vn);
        len += vn;
        out[len] = 0;
    }
};

// Evaluates the words, then makes the joins, then joins the values. A condition (split >= 0)
// is one walk over both operands: the values before the operator's word go to out, those
// after it to right; the operator is its own value.
int reading_eval_words(EvalContext *ctx, const RdSeq &seq, int depth, int split, RdSink &left, RdSink *right)
{
    ReadingMark mark;
    char *slot = reading_slot();
    char *cur = seq.joins ? reading_slot() : nullptr;
    if (!slot || (seq.joins && !cur))
        return -2;
    size_t cur_len = 0;
    int join_failed = 0, cur_first = 0;
    left.out[0] = 0;
    if (right)
        right->out[0] = 0;
    size_t n = seq.words.size();
    // The bracket groups first, each word into a slot of its own.
    const char *held[RD_BRACKETS_MAX];
    size_t held_len[RD_BRACKETS_MAX];
    int nb = 0;
    for (size_t k = 0; k < n && nb < seq.brackets; k++) {
        const RdWord &w = seq.words[k];
        if (!w.bracket)
            continue;
        char *own = reading_slot();
        if (!own)
            return -2;
        int r = reading_value(ctx, w, depth, own, &held[nb], &held_len[nb]);
        if (r != 1)
            return r;
        nb++;
    }
    nb = 0;
    for (size_t k = 0; k < n; k++) {
        const RdWord &w = seq.words[k];
        if (w.kind == RD_PLUS || (int)k == split)
            continue;
        RdSink &sink = split >= 0 && (int)k > split ? *right : left;
        const char *v;
        size_t vn;
        if (w.bracket) {
            v = held[nb];
            vn = held_len[nb++];
        } else {
            int r = reading_value(ctx, w, depth, slot, &v, &vn);
            if (r != 1)
                return r;
        }
        if (join_failed)
            continue;  // reported once every word has its value, as the joins come last
        int joins_next = k + 1 < n && seq.words[k + 1].kind == RD_PLUS;
        if (k && seq.words[k - 1].kind == RD_PLUS) {
            if (cur_len + vn > (size_t)BUF_LINE_CAP) {
                join_failed = 1;
                continue;
            }
            memcpy(cur + cur_len, v, vn);
            cur_len += vn;
            if (!joins_next)
                sink.put(cur, cur_len, cur_first);
        } else if (joins_next) {
            memcpy(cur, v, vn);
            cur_len = vn;
            cur_first = k == 0;
        } else {
            sink.put(v, vn, k == 0);
        }
    }
    if (join_failed) {
        TextLine plus{};
        char text[] = "$+";
        plus.text = text;
        script_report_identifier_error(&plus, ctx->work2, IDF_ERR_LINE_TOO_LONG);
        return 0;
    }
    return 1;
}

int reading_eval_seq(EvalContext *ctx, const RdSeq &seq, int depth, char *out, size_t *first_len, size_t *total)
{
    *total = 0;
    *first_len = 0;
    RdSink sink{out, 0, 0, total, first_len};
    return reading_eval_words(ctx, seq, depth, -1, sink, nullptr);
}

}  // namespace

struct IdfReading {
    RdSeq top;
    int event_words = 0;
    // Words whose values are their own texts, whatever runs: the joined value, made once.
    int constant = 0;
    std::string value;
    size_t first_len = 0, total = 0;
    // Words that read more than the variables and the parameters.
    int calls = 0;
    // A condition: the operator's word in top (-1 none: the words are one operand), as
    // cond_operator_index gives it, and its "!".
    int split = -1;
    int op_index = -1, negated = 0;
    // Words that are all their own values, kept as their joined value alone: top holds no
    // words, only their count in its steps.
    int plain = 0;
};

// What is known of the words before any runs.
static void reading_settle(IdfReading &reading)
{
    const RdSeq &top = reading.top;
    reading.constant = !top.joins;
    for (const RdWord &w : top.words) {
        if (w.kind == RD_IDENT || w.kind == RD_CALC)
            reading.calls = 1;
        if (!(w.kind == RD_LIT || (w.kind == RD_VAR && w.literal)))
            reading.constant = 0;
    }
    if (!reading.constant)
        return;
    // Joined as reading_eval_words joins them.
    char out[BUF_LINE];
    RdSink sink{out, 0, 0, &reading.total, &reading.first_len};
    out[0] = 0;
    for (size_t k = 0; k < top.words.size(); k++)
        sink.put(top.words[k].text.c_str(), top.words[k].text.size(), k == 0);
    reading.value = out;
}

// A reading to fill: the spare one emptied, its word list and value keeping their room (a
// statement cache that reads over its old entries then allocates neither), or a new one.
static IdfReading *reading_take(IdfReading **spare)
{
    IdfReading *reading = spare ? *spare : nullptr;
    if (!reading)
        return new IdfReading;
    *spare = nullptr;
    std::vector<RdWord> words = std::move(reading->top.words);
    std::string value = std::move(reading->value);
    words.clear();
    value.clear();
    *reading = IdfReading{};
    reading->top.words = std::move(words);
    reading->value = std::move(value);
    return reading;
}

// A reading that failed goes back to be the spare, or is freed.
static IdfReading *reading_give_back(IdfReading *reading, IdfReading **spare)
{
    if (spare)
        *spare = reading;
    else
        delete reading;
    return nullptr;
}

// A statement whose words are all their own values (no "$", "%", "#", "!" or brackets): what
// reading its words would keep of it, its joined value and its word count, without the word
// list. Most lines a script sends or prints are such, and are read once and never met again.
// 0 when a word is anything else.
static int reading_plain(const char *text, IdfReading **spare, IdfReading **out)
{
    size_t words = 0, first_len = 0;
    int event_words = 0;
    int spaced = 0;  // a blank at either end, or two together
    const char *p = text;
    for (;;) {
        const char *blanks = p;
        while (*p == ' ')
            p++;
        if (p - blanks > (words && *p ? 1 : 0))
            spaced = 1;
        if (!*p)
            break;
        if (!reading_is_literal(p) || ((p[0] == '{' || p[0] == '}') && p[1] == ' '))
            return 0;
        if (p[0] == '=' && (p[1] == '$' || (p[1] == '#' && p[2] == '$')))
            event_words = 1;
        const char *end = p;
        while (*end && *end != ' ')
            end++;
        if (!words)
            first_len = (size_t)(end - p);
        words++;
        p = end;
    }
    if (!words)
        return 0;
    IdfReading *reading = reading_take(spare);
    reading->plain = 1;
    reading->event_words = event_words;
    reading->top.steps = (int)words;
    reading->constant = 1;
    const size_t len = (size_t)(p - text);
    if (!spaced && len <= (size_t)BUF_LINE_CAP) {
        // Words one blank apart are their own join.
        reading->value.assign(text, len);
        reading->first_len = first_len;
        reading->total = len + 1;
        *out = reading;
        return 1;
    }
    // Joined as reading_eval_words joins them.
    char value[BUF_LINE];
    RdSink sink{value, 0, 0, &reading->total, &reading->first_len};
    value[0] = 0;
    int first = 1;
    for (p = text;;) {
        while (*p == ' ')
            p++;
        if (!*p)
            break;
        const char *end = p;
        while (*end && *end != ' ')
            end++;
        sink.put(p, (size_t)(end - p), first);
        first = 0;
        p = end;
    }
    reading->value.assign(value, sink.len);
    *out = reading;
    return 1;
}

IdfReading *idf_reading_make(const char *text, IdfReading **spare)
{
    IdfReading *plain = nullptr;
    if (reading_plain(text, spare, &plain))
        return plain;
    std::vector<std::string> &words = reading_statement_words;
    reading_cut_into(text, words);
    if (words.empty() || !reading_is_literal(words[0].c_str()))
        return nullptr;
    IdfReading *reading = reading_take(spare);
    RdParse parse;
    if (!reading_seq(words, reading->top, parse, 1) || !reading_mark_literals(reading->top))
        return reading_give_back(reading, spare);
    reading->event_words = parse.event_words;
    reading_settle(*reading);
    return reading;
}

void idf_reading_free(IdfReading *reading)
{
    delete reading;
}

int idf_reading_event_words(const IdfReading *reading)
{
    return reading->event_words;
}

int idf_reading_steps(const IdfReading *reading)
{
    return reading->top.steps;
}

int idf_reading_calls(const IdfReading *reading)
{
    return reading->calls;
}

int idf_reading_name_fixed(const IdfReading *reading)
{
    if (reading->plain)
        return 1;
    const std::vector<RdWord> &w = reading->top.words;
    return !w.empty() && w[0].kind == RD_LIT && !w[0].bracket && (w.size() < 2 || w[1].kind != RD_PLUS);
}

int idf_reading_set_local(const IdfReading *reading, const char **name)
{
    if (reading->plain)
        return 0;  // its third word is no %variable
    const std::vector<RdWord> &w = reading->top.words;
    if (w.size() < 3 || w[0].kind != RD_LIT || strcasecmp(w[0].text.c_str(), "set") != 0 || w[1].kind != RD_LIT ||
        w[1].text != "-l" || w[2].kind != RD_VAR || !w[2].literal || (w.size() > 3 && w[3].kind == RD_PLUS))
        return 0;
    for (size_t i = 0; i < 3; i++)
        if (w[i].bracket)
            return 0;
    *name = w[2].text.c_str();
    return 1;
}

int idf_reading_constant(const IdfReading *reading, char *out, size_t *first_len, size_t *total)
{
    if (!reading->constant)
        return 0;
    memcpy(out, reading->value.c_str(), reading->value.size() + 1);
    *first_len = reading->first_len;
    *total = reading->total;
    return 1;
}

int idf_reading_is_constant(const IdfReading *reading, size_t *total)
{
    *total = reading->total;
    return reading->constant;
}

int idf_reading_eval(const IdfReading *reading, EvalContext *ctx, char *out, size_t *first_len, size_t *total)
{
    if (reading->plain)
        return idf_reading_constant(reading, out, first_len, total);
    return reading_eval_seq(ctx, reading->top, ctx->depth, out, first_len, total);
}

IdfReading *idf_reading_condition(const char *text, IdfReading **spare)
{
    std::vector<std::string> &words = reading_statement_words;
    reading_cut_into(text, words);
    if (words.empty())
        return nullptr;
    // The operator: the first word after the first that is one, outside any identifier's
    // parentheses, as the words stand before evaluation.
    size_t op = words.size();
    int depth = 0;
    for (size_t i = 0; i < words.size(); i++) {
        const std::string &w = words[i];
        if (w == "{" || w == "&&" || w == "||")
            return nullptr;  // the comparison ends there: the token evaluator cuts it
        if (op == words.size() && depth <= 0 && i && cond_is_operator(w.c_str()))
            op = i;
        depth = script_paren_balance(w.c_str(), depth);
    }
    IdfReading *reading = reading_take(spare);
    RdParse parse;
    RdSeq &top = reading->top;
    if (op == words.size()) {
        if (!reading_words(words, 0, words.size(), top, parse, 1))
            return reading_give_back(reading, spare);
    } else {
        // An operator needs words on its right here; a join never takes it in.
        if (op + 1 == words.size() || words[op - 1] == "$+" || words[op + 1] == "$+")
            return reading_give_back(reading, spare);
        if (!reading_words(words, 0, op, top, parse, 1))
            return reading_give_back(reading, spare);
        reading->split = (int)top.words.size();
        RdWord word;
        word.text = words[op];
        top.words.push_back(std::move(word));
        if (!reading_words(words, op + 1, words.size(), top, parse, 1))
            return reading_give_back(reading, spare);
        reading->op_index = cond_operator_index(words[op].c_str(), &reading->negated);
        if (reading->op_index < 0)
            return reading_give_back(reading, spare);
    }
    if (!reading_finish(top))
        return reading_give_back(reading, spare);
    reading->event_words = parse.event_words;
    reading_settle(*reading);
    reading->constant = 0;  // a condition's words are its operands: they are always evaluated
    return reading;
}

int idf_reading_operator(const IdfReading *reading, int *negated)
{
    *negated = reading->negated;
    return reading->op_index;
}

const char *idf_reading_right_literal(const IdfReading *reading)
{
    const RdSeq &top = reading->top;
    if (reading->split == 1 && top.words.size() == 3 && !top.brackets && top.words[2].kind == RD_LIT)
        return top.words[2].text.c_str();
    return nullptr;
}

int idf_reading_left_var(const IdfReading *reading, const char **name, VarSlot **slot)
{
    const RdSeq &top = reading->top;
    if (reading->split != 1 || top.words.size() != 3 || top.brackets || top.words[0].kind != RD_VAR ||
        top.words[0].literal || top.words[2].kind != RD_LIT)
        return 0;
    *name = top.words[0].text.c_str();
    *slot = &top.words[0].slot;
    return 1;
}

int idf_reading_operands(const IdfReading *reading, EvalContext *ctx, char *left, char *right, const char **lv,
                         const char **rv, int *has_right)
{
    *lv = left;
    *rv = right;
    const RdSeq &top = reading->top;
    if (reading->split == 1 && top.words.size() == 3 && !top.brackets) {
        // One word on each side: each value is read where it is, with nothing to join.
        size_t n;
        int r = reading_value(ctx, top.words[0], ctx->depth, left, lv, &n);
        if (r == 1)
            r = reading_value(ctx, top.words[2], ctx->depth, right, rv, &n);
        *has_right = 1;
        return r;
    }
    size_t total = 0, first = 0;
    RdSink l{left, 0, 0, &total, &first}, rs{right, 0, 0, &total, &first};
    *has_right = reading->split >= 0;
    int r = reading_eval_words(ctx, reading->top, ctx->depth, reading->split, l, &rs);
    if (r != 1)
        return r;
    return l.full || rs.full ? -3 : 1;
}
