// Regular expressions for scripts on the PCRE2 library: pattern forms and flags, the named
// match sets, matching with captures, $regsub's back-references and $regsubex's replacement
// evaluated per match.
#include "identifiers/regex.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include "core/text.h"
#include "core/textline.h"
#include "identifiers/builtins.h"
#include "identifiers/eval.h"
#include "script/records.h"
#include "script/services.h"
#include "script/vars.h"

int regex_error_flag = 0;

namespace {

TextLine *rx_sets[REGEX_SET_COUNT];

int rx_find_slot(const char *name)
{
    for (int i = 0; i < REGEX_SET_COUNT; i++)
        if (rx_sets[i] && strcasecmp(rx_sets[i]->text ? rx_sets[i]->text : "", name) == 0)
            return i;
    return -1;
}

// Frees slot i and closes the gap, keeping the order of the others.
void rx_drop_slot(int i)
{
    list_free(&rx_sets[i]);
    for (int k = i; k + 1 < REGEX_SET_COUNT; k++)
        rx_sets[k] = rx_sets[k + 1];
    rx_sets[REGEX_SET_COUNT - 1] = nullptr;
}

// A new set (its name node) in the first free slot; when all are taken the oldest goes.
TextLine *&rx_new_set(const char *name, int from_substitution)
{
    int slot = -1;
    for (int i = 0; i < REGEX_SET_COUNT && slot < 0; i++)
        if (!rx_sets[i])
            slot = i;
    if (slot < 0) {
        rx_drop_slot(0);
        slot = REGEX_SET_COUNT - 1;
    }
    rx_sets[slot] = list_append(nullptr, name, from_substitution ? 1 : 0);
    return rx_sets[slot];
}

// The library's options for the option bits; the extra-context flag for unknown escapes.
uint32_t rx_compile_options(int bits, uint32_t *extra)
{
    uint32_t o = 0;
    if (bits & REGEX_CASELESS) o |= PCRE2_CASELESS;
    if (bits & REGEX_MULTILINE) o |= PCRE2_MULTILINE;
    if (bits & REGEX_DOTALL) o |= PCRE2_DOTALL;
    if (bits & REGEX_EXTENDED) o |= PCRE2_EXTENDED;
    if (bits & REGEX_ANCHORED) o |= PCRE2_ANCHORED;
    if (bits & REGEX_DOLLAR_ENDONLY) o |= PCRE2_DOLLAR_ENDONLY;
    if (bits & REGEX_UNGREEDY) o |= PCRE2_UNGREEDY;
    *extra = (bits & REGEX_EXTRA) ? 0 : PCRE2_EXTRA_BAD_ESCAPE_IS_LITERAL;
    return o;
}

int rx_map_error(int rc)
{
    switch (rc) {
    case PCRE2_ERROR_MATCHLIMIT: return REGEX_LIMIT_MATCH;
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT: return REGEX_LIMIT_DEPTH;
    case PCRE2_ERROR_NOMEMORY: return -6;
    }
    return rc;
}

// One compiled expression with its match data and limits, freed with the record.
struct RxCompiled {
    pcre2_code *code = nullptr;
    pcre2_match_data *data = nullptr;
    pcre2_match_context *limits = nullptr;
    ~RxCompiled()
    {
        pcre2_match_data_free(data);
        pcre2_match_context_free(limits);
        pcre2_code_free(code);
    }
    int compile(const char *expression, size_t length, int bits)
    {
        uint32_t extra;
        uint32_t options = rx_compile_options(bits, &extra);
        pcre2_compile_context *cc = pcre2_compile_context_create(nullptr);
        if (!cc)
            return 0;
        pcre2_set_compile_extra_options(cc, extra);
        int err;
        PCRE2_SIZE at;
        code = pcre2_compile((PCRE2_SPTR)expression, length, options, &err, &at, cc);
        pcre2_compile_context_free(cc);
        if (!code)
            return 0;
        data = pcre2_match_data_create(REGEX_PAIRS, nullptr);
        limits = pcre2_match_context_create(nullptr);
        if (!data || !limits)
            return 0;
        pcre2_set_match_limit(limits, REGEX_MATCH_LIMIT);
        pcre2_set_depth_limit(limits, REGEX_DEPTH_LIMIT);
        return 1;
    }
};

// Scripts and event lines match the same expressions over and over: compiled ones are kept, in
// one of two neighbouring slots chosen by a hash of the text and options (so that two texts
// meeting in one slot do not compile each other out on every line). A caller holds its entry,
// so a nested match that replaces it frees nothing in use.
struct RxCacheEntry {
    std::string expression;
    int options = 0;
    unsigned used = 0;
    std::shared_ptr<RxCompiled> rx;
};
const unsigned RX_CACHE_SLOTS = 512;
RxCacheEntry rx_cache[RX_CACHE_SLOTS];
unsigned rx_cache_clock;

std::shared_ptr<RxCompiled> rx_compiled(const char *expression, size_t length, int options)
{
    uint32_t h = 2166136261u ^ (uint32_t)options;
    for (size_t i = 0; i < length; i++)
        h = (h ^ (unsigned char)expression[i]) * 16777619u;
    unsigned first = (h ^ (h >> 16)) % RX_CACHE_SLOTS & ~1u;
    RxCacheEntry *pair[2] = {&rx_cache[first], &rx_cache[first + 1]};
    for (RxCacheEntry *e : pair)
        if (e->rx && e->options == options && e->expression.size() == length &&
            memcmp(e->expression.data(), expression, length) == 0) {
            e->used = ++rx_cache_clock;
            return e->rx;
        }
    auto rx = std::make_shared<RxCompiled>();
    if (!rx->compile(expression, length, options))
        return nullptr;
    // The slot used longer ago goes (an empty one first).
    RxCacheEntry &e = *(pair[0]->used <= pair[1]->used ? pair[0] : pair[1]);
    e.expression.assign(expression, length);
    e.options = options;
    e.used = ++rx_cache_clock;
    e.rx = rx;
    return rx;
}

struct RxCapture {
    size_t start, end;
};
struct RxMatch {
    size_t start, end;
    size_t first, count;  // its stored captures in the capture vector
};

// The expression and flags of a pattern as the identifiers read it: a text of neither form
// is the whole expression.
void rx_split(const char *copy, const char **expression, size_t *length, int *global, int *options, int *strip)
{
    *global = *options = *strip = 0;
    const char *flags = regex_parse_pattern(copy);
    if (!flags) {
        *expression = copy;
        *length = strlen(copy);
        return;
    }
    const char *start = copy[0] == '/' ? copy + 1 : copy + 2;
    *expression = start;
    *length = (size_t)(flags - 1 - start);
    regex_parse_flags(flags, global, options, strip);
}

// Runs the expression over subject (once, or to the end with global), appending the captures
// to set when there is one and noting the matches and captures when asked: the number of
// matches, or a limit's code.
int rx_collect(RxCompiled &rx, const char *subject, size_t len, int global, TextLine *&set,
               std::vector<RxMatch> *matches, std::vector<RxCapture> *caps)
{
    size_t offset = 0, ncaps = 0;
    int count = 0;
    for (;;) {
        int rc = pcre2_match(rx.code, (PCRE2_SPTR)subject, len, offset, 0, rx.data, rx.limits);
        if (rc == PCRE2_ERROR_NOMATCH)
            break;
        if (rc == 0)
            rc = REGEX_PAIRS;
        if (rc < 0)
            return rx_map_error(rc);
        PCRE2_SIZE *ov = pcre2_get_ovector_pointer(rx.data);
        RxMatch m{ov[0], ov[1], ncaps, 0};
        for (int g = 1; g < rc; g++) {
            if (ov[2 * g] == PCRE2_UNSET)
                continue;
            size_t s = ov[2 * g], e = ov[2 * g + 1] < s ? s : ov[2 * g + 1];
            if (caps)
                caps->push_back({s, e});
            ncaps++;
            m.count++;
            if (set) {
                std::string text(subject + s, e - s);
                if (TextLine *h = list_append(set, text.c_str(), (intptr_t)s))
                    set = h;
            }
        }
        if (matches)
            matches->push_back(m);
        count++;
        if (!global)
            break;
        size_t next = ov[1];
        if (ov[1] <= ov[0]) {
            if (ov[0] >= len)
                break;
            next = ov[0] + 1;
        }
        if (next <= offset)
            next = offset + 1;
        if (next > len)
            break;
        offset = next;
    }
    return count;
}

// Appends n bytes to out within the line limit: 0 (and the error flag) when they do not fit.
int rx_put(std::string &out, const char *text, size_t n)
{
    if (out.size() + n > (size_t)BUF_LINE_CAP) {
        regex_error_flag = 1;
        return 0;
    }
    out.append(text, n);
    return 1;
}

// Reads a run of digits: the number (capped) and the character after them.
size_t rx_digits(const char *p, const char **end)
{
    size_t n = 0;
    while (*p >= '0' && *p <= '9') {
        if (n < 100000)
            n = n * 10 + (size_t)(*p - '0');
        p++;
    }
    *end = p;
    return n;
}

// The plain replacement of one match: \N the N-th stored capture, \0 the whole subject.
int rx_plain_replacement(std::string &out, const char *rep, const char *subject, const RxMatch &m,
                         const std::vector<RxCapture> &caps)
{
    for (const char *p = rep; *p;) {
        if (*p != '\\') {
            const char *q = p;
            while (*q && *q != '\\')
                q++;
            if (!rx_put(out, p, (size_t)(q - p)))
                return 0;
            p = q;
            continue;
        }
        p++;
        if (*p >= '0' && *p <= '9') {
            size_t n = rx_digits(p, &p);
            if (n == 0) {
                if (!rx_put(out, subject, strlen(subject)))
                    return 0;
            } else if (n <= m.count) {
                const RxCapture &c = caps[m.first + n - 1];
                if (!rx_put(out, subject + c.start, c.end - c.start))
                    return 0;
            }
        } else if (*p) {
            if (!rx_put(out, p, 1))
                return 0;
            p++;
        }
    }
    return 1;
}

// 1 when the '(' ending the text opens an identifier's arguments ("$upper(", "$+(", "$(").
int rx_opens_arguments(const std::string &s)
{
    size_t i = s.size() - 1;
    while (i > 0 && !strchr(" ()[],$", s[i - 1]))
        i--;
    return i > 0 && s[i - 1] == '$';
}

// 1 when an escape that becomes a reference starts at p.
int rx_escape_at(const char *p)
{
    return p[0] == '\\' && p[1] && (strchr("ntAa", p[1]) || (p[1] >= '0' && p[1] <= '9'));
}

// Whether a reference may follow the text without a join: after a blank, or after a '('
// that opens an identifier's arguments. A '[' right before a reference is text (it goes in
// as $chr(91)), and so is any other '(': those are joined.
int rx_ends_open(const std::string &s)
{
    if (s.empty())
        return 0;
    char c = s.back();
    return c == ' ' || (c == '(' && rx_opens_arguments(s));
}

// Builds the command text of one $regsubex match from the raw replacement: each escape
// becomes a parameter and a "$k" reference, joined to its neighbours with $+.
void rx_build_command(const char *rep, const char *subject, const std::vector<RxMatch> &matches,
                      const std::vector<RxCapture> &caps, size_t number, std::string &command,
                      std::vector<std::string> &params)
{
    const RxMatch &m = matches[number - 1];
    auto capture = [&](size_t i) { return std::string(subject + caps[i].start, caps[i].end - caps[i].start); };
    int after_reference = 0;
    // For each '(' still open: whether it opened an identifier's arguments.
    std::vector<int> parens;
    for (const char *p = rep; *p;) {
        std::string arg;
        int escape = 1;
        if (*p == '\\' && p[1]) {
            char c = p[1];
            if (c == 'n') {
                arg = std::to_string(number);
                p += 2;
            } else if (c == 't') {
                if (number <= caps.size())
                    arg = capture(number - 1);
                p += 2;
            } else if (c == 'A' || c == 'a') {
                for (size_t i = 0; i < caps.size(); i++) {
                    if (c == 'a' && i)
                        arg += ' ';
                    arg += capture(i);
                }
                p += 2;
            } else if (c >= '0' && c <= '9') {
                size_t n = rx_digits(p + 1, &p);
                if (n == 0)
                    arg = std::to_string(caps.size());
                else if (n <= m.count)
                    arg = capture(m.first + n - 1);
            } else {
                escape = 0;
            }
        } else {
            escape = 0;
        }
        if (escape) {
            params.push_back(arg);
            if (!rx_ends_open(command))
                command += " $+ ";
            command += "$" + std::to_string(params.size());
            after_reference = 1;
            continue;
        }
        // A literal character (a backslash that starts no escape is copied as it stands).
        // Only a ')' closing an identifier's arguments is syntax; a ']' right after a
        // reference stands alone no more than a '[' right before one.
        char c = *p++;
        int closes_arguments = 0;
        if (c == '(') {
            command += c;
            parens.push_back(rx_opens_arguments(command));
            command.pop_back();
        } else if (c == ')' && !parens.empty()) {
            closes_arguments = parens.back();
            parens.pop_back();
        }
        const int join = after_reference && c != ' ' && !closes_arguments && !rx_ends_open(command);
        if (join)
            command += " $+ ";
        after_reference = 0;
        // A bracket joined to a reference would stand alone as an evaluation bracket: it
        // goes in as the character's value instead.
        if ((c == '[' || c == ']') && (join || rx_escape_at(p)))
            command += c == '[' ? "$chr(91)" : "$chr(93)";
        else
            command += c;
    }
    // Join tokens at the very start join nothing.
    for (;;) {
        size_t i = command.find_first_not_of(' ');
        if (i == std::string::npos) {
            command.clear();
            break;
        }
        if (command.compare(i, 2, "$+") == 0 && (i + 2 >= command.size() || command[i + 2] != '(')) {
            command.erase(0, i + 2);
            continue;
        }
        command.erase(0, i);
        break;
    }
}

// Runs one match's command; 1 with the value, 0 when the substitution is to stop keeping
// what it has, -1 when the whole call fails.
int rx_run_command(EvalContext *ctx, const std::string &command, const std::vector<std::string> &params,
                   std::string &value)
{
    value.clear();
    if (command.empty())
        return 1;
    std::string text = (ctx->show ? "/!returnex " : "/!.returnex ") + command;
    TextLine *line = list_append(nullptr, text.c_str(), 0);
    TextLine *args = nullptr;
    for (const std::string &p : params)
        args = list_append(args, p.c_str(), 0);
    char *statement = (char *)calloc(1, BUF_LINE);
    if (!line || !statement || (!params.empty() && !args)) {
        list_free(&line);
        list_free(&args);
        free(statement);
        script_report_command_error(nullptr, nullptr, "regsubex", 2);
        return -1;
    }
    line_set_owner(line, ctx->file);
    ExecArgs a{};
    a.window = ctx->window;
    a.lines = line;
    a.mode = ctx->event ? 2 : 1;
    a.depth = ctx->depth + 1;
    a.statement = statement;
    a.show = ctx->show;
    a.event = ctx->event;
    a.locals = ctx->locals;
    a.param_list = args;
    a.file = ctx->file;
    a.text_holder = ctx->bang_text;
    a.compare = ctx->compare;
    a.invocation = ctx->invocation;
    a.return_holder = ctx->result;
    a.conn = ctx->conn;
    int r = script_exec_lines(&a);
    if (r == 3)
        value = statement;
    free(statement);
    list_free(&line);
    list_free(&args);
    if (script_error_text[0]) {
        // A command line grown too long stops the substitution; any other error ends the call.
        if (strstr(script_error_text, "returnex")) {
            script_clear_error();
            return 0;
        }
        return -1;
    }
    if (r == 0 || r == 2)
        return -1;
    // The command may have closed the window or the connection the evaluation runs for.
    if (!script_eval_begin_words(&ctx->window, &ctx->conn, ctx->file, ctx->depth, 0))
        return -1;
    return 1;
}

}  // namespace

int regex_parse_flags(const char *flags, int *global, int *options, int *strip, const char **end)
{
    for (const char *p = flags;; p++) {
        if (end)
            *end = p;
        switch (*p) {
        case 0: return 1;
        case ':':
        case '{': return 2;
        case 'i': *options |= REGEX_CASELESS; break;
        case 'm': *options |= REGEX_MULTILINE; break;
        case 's': *options |= REGEX_DOTALL; break;
        case 'x': *options |= REGEX_EXTENDED; break;
        case 'A': *options |= REGEX_ANCHORED; break;
        case 'E': *options |= REGEX_DOLLAR_ENDONLY; break;
        case 'X': *options |= REGEX_EXTRA; break;
        case 'U': *options |= REGEX_UNGREEDY; break;
        case 'g': *global = 1; break;
        case 'S': *strip = 1; break;
        default: return 0;
        }
    }
}

const char *regex_parse_pattern(const char *pattern)
{
    if (!pattern)
        return nullptr;
    const char *start;
    char delimiter;
    if (pattern[0] == '/') {
        delimiter = '/';
        start = pattern + 1;
    } else if (pattern[0] == 'm' && pattern[1]) {
        delimiter = pattern[1];
        start = pattern + 2;
    } else {
        return nullptr;
    }
    const char *last = strrchr(start, delimiter);
    if (!last || last == start)
        return nullptr;
    int g = 0, o = 0, s = 0;
    if (last[1] && regex_parse_flags(last + 1, &g, &o, &s) != 1)
        return nullptr;
    return last + 1;
}

const char *regex_form_end(const char *text)
{
    const char *start;
    char delimiter;
    if (text[0] == '/') {
        delimiter = '/';
        start = text + 1;
    } else if (text[0] == 'm' && text[1] && text[1] != ':' && text[1] != '{') {
        delimiter = text[1];
        start = text + 2;
    } else {
        return nullptr;
    }
    // The first delimiter after a non-empty expression whose flags reach ':' or '{'.
    for (const char *p = start; *p; p++) {
        if (*p == '\\' && p[1]) {
            p++;
            continue;
        }
        if (*p != delimiter || p == start)
            continue;
        int g = 0, o = 0, s = 0;
        const char *end;
        if (regex_parse_flags(p + 1, &g, &o, &s, &end) == 2)
            return end;
    }
    return nullptr;
}

int regex_match_store(char *subject, const char *pattern, const char *replacement, const char *set_name,
                      int evaluate, EvalContext *ctx)
{
    const char *name = set_name && *set_name ? set_name : "default";
    int old = rx_find_slot(name);
    if (old >= 0)
        rx_drop_slot(old);
    char *copy = (char *)malloc(BUF_LINE);
    if (!copy)
        return -6;
    buf_copy(copy, BUF_LINE, pattern ? pattern : "");
    const char *expression;
    size_t length;
    int global, options, strip;
    rx_split(copy, &expression, &length, &global, &options, &strip);
    TextLine *&set = rx_new_set(name, replacement != nullptr);
    regex_error_flag = 0;
    if (strip)
        text_strip_codes(subject, 15);
    std::shared_ptr<RxCompiled> held = rx_compiled(expression, length, options);
    free(copy);
    if (!held)
        return 0;
    RxCompiled &rx = *held;

    std::vector<RxMatch> matches;
    std::vector<RxCapture> caps;
    size_t len = strlen(subject);
    int result = rx_collect(rx, subject, len, global, set, &matches, &caps);
    if (result < 0 || !replacement)
        return result;

    std::string out;
    size_t at = 0;
    int made = 0;
    for (size_t i = 0; i < matches.size(); i++) {
        const RxMatch &m = matches[i];
        size_t from = m.start < at ? at : m.start;
        if (!rx_put(out, subject + at, from - at))
            break;
        if (evaluate && ctx) {
            std::string command, value;
            std::vector<std::string> params;
            rx_build_command(replacement, subject, matches, caps, i + 1, command, params);
            int r = rx_run_command(ctx, command, params, value);
            if (r < 0) {
                subject[0] = 0;
                return REGEX_STOPPED;
            }
            if (r == 0)
                break;
            if (!rx_put(out, value.data(), value.size()))
                break;
        } else if (!rx_plain_replacement(out, replacement, subject, m, caps)) {
            break;
        }
        made++;
        at = m.end > from ? m.end : from;
    }
    if (regex_error_flag) {
        subject[0] = 0;
        return REGEX_STOPPED;
    }
    if (!rx_put(out, subject + at, len - at)) {
        subject[0] = 0;
        return REGEX_STOPPED;
    }
    buf_copy(subject, BUF_LINE, out.c_str());
    return made;
}

int regex_match_simple(const char *pattern, const char *subject)
{
    const char *expression;
    size_t length;
    int global, options, strip;
    rx_split(pattern ? pattern : "", &expression, &length, &global, &options, &strip);
    if (strip || strlen(subject) > (size_t)BUF_LINE_CAP) {
        // Rare: the codes must go, or the line is cut as a stored subject would be.
        char buf[BUF_LINE];
        buf_copy(buf, BUF_LINE, subject);
        return regex_match_store(buf, pattern, nullptr, nullptr, 0, nullptr) > 0;
    }
    // A line that does not match leaves an empty newest default set, as a stored match would;
    // when that is already there (the usual case on an event line) nothing is freed or made.
    int slot = rx_find_slot("default");
    int fresh = slot >= 0 && !rx_sets[slot]->next && rx_sets[slot]->tag == 0 &&
                (slot + 1 == REGEX_SET_COUNT || !rx_sets[slot + 1]);
    regex_error_flag = 0;
    std::shared_ptr<RxCompiled> held = rx_compiled(expression, length, options);
    size_t len = strlen(subject);
    TextLine *none = nullptr;
    int found = held ? rx_collect(*held, subject, len, 0, none, nullptr, nullptr) : 0;
    if (found <= 0) {
        if (!fresh) {
            if (slot >= 0)
                rx_drop_slot(slot);
            rx_new_set("default", 0);
        }
        return 0;
    }
    if (slot >= 0)
        rx_drop_slot(slot);
    TextLine *&set = rx_new_set("default", 0);
    rx_collect(*held, subject, len, global, set, nullptr, nullptr);
    return 1;
}

void regex_clear_sets(int free_nodes)
{
    (void)free_nodes;
    for (TextLine *&s : rx_sets)
        list_free(&s);
}

int regex_set_count(const char *set_name)
{
    int i = rx_find_slot(set_name && *set_name ? set_name : "default");
    return i < 0 ? -1 : list_count(rx_sets[i]) - 1;
}

const char *regex_set_capture(const char *set_name, int n, int *offset)
{
    int i = rx_find_slot(set_name && *set_name ? set_name : "default");
    if (i < 0 || n < 1)
        return nullptr;
    TextLine *t = rx_sets[i]->next;
    for (int k = 1; t && k < n; k++)
        t = t->next;
    if (!t)
        return nullptr;
    if (offset)
        *offset = (int)t->tag;
    return t->text ? t->text : "";
}

namespace {

// Splits the arguments; with raw_last the last one is kept as written (not evaluated).
int rx_args_ready(IdfCall *call, int lo, int hi, int raw_last, int *answer)
{
    if (token_arg_count(call->ident) == 0) {
        int r = idf_begin(call, 99);
        if (r == IDF_EVAL_ARGS) {
            int n = idf_arg_count(call);
            if (n < lo || n > hi) {
                idf_done(call);
                r = idf_fail(call, IDF_ERR_INVALID);
            } else if (raw_last) {
                token_state(idf_arg(call, n - 1)) = TOKEN_EVALUATED;
            }
        }
        *answer = r;
        return 0;
    }
    if (idf_begin(call, 99)) {
        *answer = IDF_EVAL_ARGS;
        return 0;
    }
    return 1;
}

// The identifier's answer after a match: error 9 for an over-long result, a failure when a
// script error is pending, else 1 to go on.
int rx_checked(IdfCall *call, int *answer)
{
    if (regex_error_flag) {
        regex_error_flag = 0;
        idf_done(call);
        *answer = idf_fail(call, IDF_ERR_LINE_TOO_LONG);
        return 0;
    }
    if (script_error_text[0]) {
        idf_done(call);
        *answer = IDF_ERROR;
        return 0;
    }
    return 1;
}

// Keeps the handler's window and connection in step with the evaluation's.
void rx_follow_context(IdfCall *call)
{
    if (call->ctx) {
        call->window = call->ctx->window;
        call->conn = call->ctx->conn;
    }
}

}  // namespace

int idf_regex(IdfCall *call)
{
    int answer;
    if (!rx_args_ready(call, 2, 3, 0, &answer))
        return answer;
    int named = idf_arg_count(call) == 3;
    char subject[BUF_LINE], name[BUF_LINE], pattern[BUF_LINE];
    buf_copy(name, BUF_LINE, named ? idf_arg_text(call, 0) : "");
    buf_copy(subject, BUF_LINE, idf_arg_text(call, named));
    buf_copy(pattern, BUF_LINE, idf_arg_text(call, named + 1));
    int r = regex_match_store(subject, pattern, nullptr, name, 0, call->ctx);
    if (!rx_checked(call, &answer))
        return answer;
    return idf_answer_number(call, r);
}

int idf_regml(IdfCall *call)
{
    int answer;
    if (!rx_args_ready(call, 1, 2, 0, &answer))
        return answer;
    int named = idf_arg_count(call) == 2;
    TextLine *n_arg = idf_arg(call, named);
    if ((named && token_is_null(idf_arg(call, 0))) || token_is_null(n_arg)) {
        call->value[0] = 0;
        return idf_done(call);
    }
    char name[BUF_LINE];
    buf_copy(name, BUF_LINE, named ? idf_arg_text(call, 0) : "");
    long long n = idf_read_int(idf_arg_text(call, named));
    if (n > 9998)
        n = 9998;
    const char *prop = idf_property(call);
    if (n <= 0) {
        if (*prop) {
            call->value[0] = 0;
            return idf_done(call);
        }
        int count = regex_set_count(name);
        return idf_answer_number(call, count < 0 ? 0 : count);
    }
    int offset = 0;
    const char *text = regex_set_capture(name, (int)n, &offset);
    if (!text || (*prop && strcasecmp(prop, "pos") != 0)) {
        call->value[0] = 0;
        return idf_done(call);
    }
    if (*prop)
        return idf_answer_number(call, (long long)offset + 1);
    buf_copy(call->value, BUF_LINE, text);
    return idf_done(call);
}

int idf_regsub(IdfCall *call)
{
    int answer;
    if (!rx_args_ready(call, 4, 5, 1, &answer))
        return answer;
    int named = idf_arg_count(call) == 5;
    char variable[BUF_LINE];
    buf_copy(variable, BUF_LINE, idf_arg_text(call, named + 3));
    if (variable[0] != '%') {
        idf_done(call);
        return idf_fail(call, IDF_ERR_INVALID);
    }
    char subject[BUF_LINE], name[BUF_LINE], pattern[BUF_LINE], replacement[BUF_LINE];
    buf_copy(name, BUF_LINE, named ? idf_arg_text(call, 0) : "");
    buf_copy(subject, BUF_LINE, idf_arg_text(call, named));
    buf_copy(pattern, BUF_LINE, idf_arg_text(call, named + 1));
    buf_copy(replacement, BUF_LINE, idf_arg_text(call, named + 2));
    int r = regex_match_store(subject, pattern, replacement, name, 0, call->ctx);
    if (!rx_checked(call, &answer))
        return answer;
    if (r >= 0) {
        TextLine *locals = call->ctx ? call->ctx->locals : nullptr;
        var_set_global(call->window, variable, subject, call->work1, 0, 0, 0, 0, locals, 0);
        if (script_error_text[0]) {
            idf_done(call);
            return IDF_ERROR;
        }
    }
    return idf_answer_number(call, r);
}

int idf_regsubex(IdfCall *call)
{
    int answer;
    if (!rx_args_ready(call, 3, 4, 1, &answer))
        return answer;
    int named = idf_arg_count(call) == 4;
    char subject[BUF_LINE], original[BUF_LINE], name[BUF_LINE], pattern[BUF_LINE], replacement[BUF_LINE];
    buf_copy(name, BUF_LINE, named ? idf_arg_text(call, 0) : "");
    buf_copy(subject, BUF_LINE, idf_arg_text(call, named));
    buf_copy(original, BUF_LINE, subject);
    buf_copy(pattern, BUF_LINE, idf_arg_text(call, named + 1));
    buf_copy(replacement, BUF_LINE, idf_arg_text(call, named + 2));
    // The arguments are copied: running script below may reuse the token list's memory.
    idf_done(call);
    int r = regex_match_store(subject, pattern, replacement, name, 1, call->ctx);
    rx_follow_context(call);
    if (regex_error_flag) {
        regex_error_flag = 0;
        return idf_fail(call, IDF_ERR_LINE_TOO_LONG);
    }
    if (script_error_text[0])
        return IDF_ERROR;
    buf_copy(call->value, BUF_LINE, r < 0 ? original : subject);
    return IDF_VALUE;
}
