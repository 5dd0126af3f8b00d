// Text and INI files for scripts: $read finds a line by number, at random or by a search;
// /write appends, inserts, replaces or deletes a line through a temporary file, so a failed
// update leaves the file whole; $readini, /writeini and /remini go through the settings layer.
#include "extensions/textfiles.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/files.h"
#include "core/ini.h"
#include "core/match.h"
#include "core/random.h"
#include "core/resstr.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "extensions/binvar.h"
#include "identifiers/builtins.h"
#include "identifiers/eval.h"
#include "identifiers/regex.h"
#include "identifiers/services.h"
#include "script/records.h"
#include "script/services.h"

long long read_last_line = 0;
double (*read_random)() = rand_next;

enum {
    STR_READ_INVALID = 4801,
    STR_READ_OPEN = 4802,
    STR_WRITE_UPDATE = 4803,
    STR_WRITEINI_TOO_LARGE = 4804,
};

// INI files this size or larger are refused unless -n: the settings layer reads them whole.
constexpr long long TEXTFILES_INI_LIMIT = 60000;

// Script files are only read on the user-interface thread: the stream need not be locked
// for every character.
#ifdef _WIN32
#define TF_GETC(f) _getc_nolock(f)
#else
#define TF_GETC(f) getc_unlocked(f)
#endif

namespace {

// The line reader; raw (when given) gets every byte the line took from the file, so a
// writer can put an untouched line back as it was.
int tf_read_line(FILE *f, char *out, int *had_end, std::string *raw)
{
    int c, n = 0, any = 0;
    if (had_end)
        *had_end = 0;
    if (raw)
        raw->clear();
    while ((c = TF_GETC(f)) != EOF) {
        any = 1;
        if (n == BUF_LINE_CAP && c != '\n' && c != '\r' && c != 0) {
            // The rest of a long line is read as the next line.
            ungetc(c, f);
            break;
        }
        if (raw)
            raw->push_back((char)c);
        if (c == '\n') {
            if (had_end)
                *had_end = 1;
            break;
        }
        if (c != '\r' && c != 0)
            out[n++] = (char)c;
    }
    out[n] = 0;
    return any;
}

}  // namespace

int file_read_text_line(FILE *f, char *out, int *had_end)
{
    return tf_read_line(f, out, had_end, nullptr);
}

int script_run_nested(EvalContext *ctx, HWND window, ScriptFile *file, int invocation, ServerConnection *conn,
                      const char *text, const char *params)
{
    TextLine *line = list_append(nullptr, text, 0);
    char *statement = (char *)calloc(1, BUF_LINE);
    if (!line || !statement) {
        list_free(&line);
        free(statement);
        return -1;
    }
    ExecArgs a{};
    a.window = window;
    a.lines = line;
    a.params = params;
    a.mode = 1;
    a.depth = ctx ? ctx->depth + 1 : 1;
    a.statement = statement;
    a.show = 1;
    a.event = ctx ? ctx->event : nullptr;
    a.locals = ctx ? ctx->locals : nullptr;
    a.file = file;
    a.invocation = invocation;
    a.conn = conn;
    int r = script_exec_lines(&a);
    free(statement);
    list_free(&line);
    return r;
}

long long file_count_lines(FILE *f)
{
    int64_t at = 0;
    binvar_os_tell(f, &at);
    char line[BUF_LINE];
    long long n = 0;
    while (file_read_text_line(f, line))
        n++;
    clearerr(f);
    binvar_os_seek(f, at, SEEK_SET);
    return n;
}

namespace {

// A prepared message reported as the whole error.
int tf_message(int id, const char *a, const char *b = nullptr)
{
    char format[BUF_LINE], text[BUF_LINE];
    res_string(id, format);
    snprintf(text, sizeof text, format, a ? a : "", b ? b : "");
    return script_report_command_error(nullptr, text, nullptr, 6);
}

int tf_ends_with_ini(const char *path)
{
    size_t n = strlen(path);
    return n >= 4 && strcasecmp(path + n - 4, ".ini") == 0;
}

enum { TF_SEARCH_NONE = 0, TF_SEARCH_START = 's', TF_SEARCH_WILD = 'w', TF_SEARCH_REGEX = 'r' };

// The line begins with text (ignoring case) followed by a blank or its end.
int tf_starts_word(const char *line, const char *text)
{
    size_t n = strlen(text);
    return strncasecmp(line, text, n) == 0 && (line[n] == 0 || line[n] == ' ');
}

int tf_line_matches(const char *line, int search, const char *text)
{
    switch (search) {
    case TF_SEARCH_START: return tf_starts_word(line, text);
    case TF_SEARCH_WILD: return text_match_wild(text, line, 0);
    case TF_SEARCH_REGEX: {
        // The match is recorded for the regex identifiers, as $regex would.
        char subject[BUF_LINE];
        buf_copy(subject, BUF_LINE, line);
        return regex_match_store(subject, text, nullptr, nullptr, 0, nullptr) > 0;
    }
    }
    return 0;
}

const char *tf_skip_blanks(const char *p)
{
    while (*p == ' ')
        p++;
    return p;
}

struct ReadRequest {
    long long line = 0;  // 0: at random; below 1 with ask_count: the count line
    int want_line = 0;
    int no_eval = 0, commands = 0, no_count = 0;
    int search = TF_SEARCH_NONE;
    char text[BUF_LINE] = {};
};

// Runs the value as command text: its statements run now, one level deeper, in the caller's
// window, event, locals, script and connection.
int tf_run_commands(IdfCall *call, const char *text)
{
    int r = script_run_nested(call->ctx, call->window, call->file, call->invocation, call->conn, text, nullptr);
    if (r < 0)
        return script_report_command_error(nullptr, nullptr, "read", 2);
    return r != 0;
}

// The line as command text: its first statement stays as the value, to be run as part of the
// statement being evaluated; the others go into the running executor's statement list right
// after that statement, so they run next. Without an executor they run now. 0 on an error.
int tf_split_commands(IdfCall *call, char *value)
{
    char work[BUF_LINE];
    int status = 1;
    TextLine *stmts = script_split_statements(value, work, &status, 0, 0);
    if (!status)
        return 0;
    value[0] = 0;
    if (!stmts)
        return 1;
    buf_copy(value, BUF_LINE, stmts->text);
    TextLine *rest = stmts->next;
    stmts->next = nullptr;
    list_free(&stmts);
    if (!rest)
        return 1;
    EvalContext *ctx = call->ctx;
    if (ctx && ctx->read_cell1 && *ctx->read_cell1 && ctx->read_cell2 && *ctx->read_cell2) {
        TextLine *after = *ctx->read_cell2;
        const intptr_t depth = line_brace_depth(after);
        for (TextLine *one = rest; one;) {
            TextLine *next = one->next;
            one->next = one->prev = nullptr;
            after = script_insert_statement(ctx->read_cell1, after, one, depth + line_brace_depth(one));
            one = next;
        }
        return 1;
    }
    std::string joined;
    for (TextLine *one = rest; one; one = one->next) {
        if (!joined.empty())
            joined += " | ";
        joined += one->text;
    }
    list_free(&rest);
    return tf_run_commands(call, joined.c_str());
}

// The line's value as the caller asked: evaluated once, run as commands, or as it stands.
int tf_answer(IdfCall *call, const char *text, int no_eval, int commands)
{
    char value[BUF_LINE];
    buf_copy(value, BUF_LINE, text);
    idf_done(call);
    call->value[0] = 0;
    if (commands && value[0] && !tf_split_commands(call, value))
        return IDF_ERROR;
    if (!no_eval && value[0]) {
        EvalContext *ctx = call->ctx;
        // Evaluated once more as part of the running evaluation: its locals and $1- count.
        if (ctx) {
            buf_copy(call->value, BUF_LINE, value);
            return IDF_EVAL_AGAIN;
        }
        if (!script_eval_text(call->window, value, nullptr, nullptr, 0, 1, call->invocation, call->file, call->conn))
            return IDF_ERROR;
    }
    buf_copy(call->value, BUF_LINE, value);
    return IDF_VALUE;
}

int tf_empty(IdfCall *call)
{
    idf_done(call);
    call->value[0] = 0;
    return IDF_VALUE;
}

int tf_read_file(IdfCall *call, const char *name, const ReadRequest &rq)
{
    read_last_line = 0;
    char full[BUF_PATH];
    if (!path_full_file(name, full)) {
        idf_done(call);
        tf_message(STR_READ_INVALID, name);
        return IDF_ERROR;
    }
    // Devices and folders are not files: nothing to read, and nothing opened.
    if (!file_exists(full, FILE_EXISTS_FILE))
        return tf_empty(call);
    if (tf_ends_with_ini(full))
        ini_flush(full);
    FILE *f = binvar_os_open(full, "rb");
    if (!f) {
        idf_done(call);
        tf_message(STR_READ_OPEN, full);
        return IDF_ERROR;
    }
    char line[BUF_LINE];
    long long count = -1;
    if (!rq.no_count) {
        if (file_read_text_line(f, line) && num_is_integer(line))
            count = atoll(line);
        if (rq.want_line && rq.line < 1 && !rq.search) {
            fclose(f);
            if (count < 0)
                return tf_empty(call);
            snprintf(line, sizeof line, "%lld", count);
            return tf_answer(call, line, 1, 0);
        }
        if (count < 0)
            rewind(f);
    }
    long long target = rq.line;
    if (!rq.want_line && !rq.search) {
        long long c = count >= 0 ? count : file_count_lines(f);
        target = c >= 1 ? 1 + (long long)read_random() % (c + 1) : 1;
        if (target > c && c >= 1)
            target = c;
    }
    if (target < 1)
        target = 1;
    long long n = 0;
    int found = 0;
    while (file_read_text_line(f, line)) {
        n++;
        if (rq.search) {
            if (n >= target && tf_line_matches(line, rq.search, rq.text)) {
                found = 1;
                break;
            }
        } else if (n == target) {
            found = 1;
            break;
        }
    }
    fclose(f);
    if (!found) {
        read_last_line = rq.search ? 0 : n + 1;
        return tf_empty(call);
    }
    read_last_line = n;
    const char *value = line;
    if (rq.search == TF_SEARCH_START)
        value = strlen(line) > strlen(rq.text) ? line + strlen(rq.text) : "";
    return tf_answer(call, tf_skip_blanks(value), rq.no_eval, rq.commands);
}

// $readini's lookup: the file made a full path (a device or no path fails the evaluation),
// the item read through the settings layer.
int tf_readini(IdfCall *call, const char *name, const char *section, const char *item, int no_eval, int commands)
{
    char full[BUF_PATH];
    if (!path_full_file(name, full) || file_is_device(full)) {
        idf_done(call);
        return idf_fail(call, IDF_ERR_INVALID);
    }
    char value[BUF_LINE];
    ini_read(section, item, "", value, BUF_LINE_CAP + 1, full);
    return tf_answer(call, value, no_eval, commands);
}

}  // namespace

int idf_read(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 4, &answer))
        return answer;
    int n = idf_arg_count(call);
    for (int i = 0; i < n; i++)
        if (!idf_arg_text(call, i)[0])
            return tf_empty(call);
    char name[BUF_PATH];
    buf_copy(name, BUF_PATH, idf_arg_text(call, 0));
    text_unquote(name);
    ReadRequest rq;
    if (n == 2 && num_is_integer(idf_arg_text(call, 1))) {
        rq.want_line = 1;
        rq.line = atoll(idf_arg_text(call, 1));
    } else if (n >= 2) {
        const char *sw = idf_arg_text(call, 1);
        rq.no_eval = strchr(sw, 'n') != nullptr;
        rq.commands = strchr(sw, 'p') != nullptr;
        rq.no_count = strchr(sw, 't') != nullptr;
        rq.search = strchr(sw, 's') ? TF_SEARCH_START : strchr(sw, 'w') ? TF_SEARCH_WILD
                    : strchr(sw, 'r')   ? TF_SEARCH_REGEX
                                        : TF_SEARCH_NONE;
        if (rq.search) {
            if (n < 3)
                return tf_empty(call);
            buf_copy(rq.text, BUF_LINE, idf_arg_text(call, 2));
            if (n > 3) {
                rq.want_line = 1;
                rq.line = atoll(idf_arg_text(call, 3));
            }
        } else if (n > 2) {
            rq.want_line = 1;
            rq.line = atoll(idf_arg_text(call, 2));
        }
        if (rq.want_line && rq.line < 1)
            rq.line = 1;
    }
    return tf_read_file(call, name, rq);
}

int idf_readini(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 3, 4, &answer))
        return answer;
    int n = idf_arg_count(call);
    for (int i = 0; i < n; i++)
        if (!idf_arg_text(call, i)[0])
            return tf_empty(call);
    const char *sw = n == 4 ? idf_arg_text(call, 1) : "";
    char name[BUF_PATH], section[BUF_LINE], item[BUF_LINE];
    buf_copy(name, BUF_PATH, idf_arg_text(call, 0));
    text_unquote(name);
    buf_copy(section, BUF_LINE, idf_arg_text(call, n - 2));
    text_unquote(section);
    buf_copy(item, BUF_LINE, idf_arg_text(call, n - 1));
    text_unquote(item);
    return tf_readini(call, name, section, item, strchr(sw, 'n') != nullptr, strchr(sw, 'p') != nullptr);
}

// ---- The space-separated forms ------------------------------------------------------------------

namespace {

// The first visit of a space-separated form: every token after the identifier up to the end
// of the statement becomes one of its arguments. An identifier found among another one's
// arguments has no words of its own.
int tf_take_rest(IdfCall *call, int *answer)
{
    TextLine *ident = call->ident;
    if (token_arg_count(ident) == 0) {
        int n = 0;
        TextLine *last = nullptr;
        for (TextLine *t = ident->next; t; t = t->next) {
            if (token_last_arg(t)) {
                n = 0;
                break;
            }
            n++;
            last = t;
        }
        token_has_property(ident) = 0;
        if (!n) {
            *answer = idf_fail(call, IDF_ERR_INVALID);
            return 0;
        }
        token_arg_count(ident) = n;
        token_last_arg(last) = 1;
        *answer = IDF_EVAL_ARGS;
        return 0;
    }
    for (TextLine *t = ident->next; t; t = t->next) {
        if (token_state(t) != TOKEN_EVALUATED) {
            *answer = IDF_EVAL_ARGS;
            return 0;
        }
        if (token_last_arg(t))
            break;
    }
    return 1;
}

// A word of the form, or a double-quoted text running across words up to its closing quote
// (the quotes taken off) into out (a line buffer). The index after it; -1 when the quote
// never closes.
int tf_quoted_words(IdfCall *call, int i, const char *first, char *out)
{
    if (first[0] != '"') {
        buf_copy(out, BUF_LINE, first);
        return i;
    }
    std::string text = first + 1;
    int n = idf_arg_count(call);
    for (;;) {
        size_t close = text.find('"');
        if (close != std::string::npos) {
            text.erase(close);
            break;
        }
        if (i >= n)
            return -1;
        text += " ";
        text += idf_arg_text(call, i++);
    }
    buf_copy(out, BUF_LINE, text.c_str());
    return i;
}

}  // namespace

int idf_read_oldform(IdfCall *call)
{
    int answer;
    if (!tf_take_rest(call, &answer))
        return answer;
    const int n = idf_arg_count(call);
    ReadRequest rq;
    int literal = 0, i = 0;
    while (i < n) {
        const char *w = idf_arg_text(call, i);
        if (w[0] != '-' || !w[1])
            break;
        i++;
        for (const char *p = w + 1; *p; p++) {
            char c = *p;
            if (c == 'n') {
                rq.no_eval = 1;
            } else if (c == 'p') {
                rq.commands = 1;
            } else if (c == 't') {
                rq.no_count = 1;
            } else if (c == 'R') {
                literal = 1;
            } else if (c == 'l') {
                rq.want_line = 1;
                char *end = nullptr;
                if (p[1] == '-' || isdigit((unsigned char)p[1])) {
                    rq.line = strtoll(p + 1, &end, 10);
                    p = end - 1;
                } else if (i < n) {
                    rq.line = atoll(idf_arg_text(call, i++));
                }
            } else if (c == 's' || c == 'w' || c == 'r') {
                rq.search = c;
                const char *start = p[1] ? p + 1 : i < n ? idf_arg_text(call, i++) : "";
                if (literal) {
                    buf_copy(rq.text, BUF_LINE, start);
                } else if ((i = tf_quoted_words(call, i, start, rq.text)) < 0) {
                    char text[BUF_LINE];
                    buf_copy(text, BUF_LINE, start);  // the words go with idf_done
                    idf_done(call);
                    return tf_message(STR_READ_INVALID, text);
                }
                break;  // the text ends the word
            }
        }
    }
    if (i >= n) {
        idf_done(call);
        return idf_fail(call, IDF_ERR_INVALID);
    }
    // The file: the rest of the words, quoted or not.
    std::string file;
    for (int k = i; k < n; k++) {
        if (k > i)
            file += " ";
        file += idf_arg_text(call, k);
    }
    char name[BUF_PATH];
    buf_copy(name, BUF_PATH, file.c_str());
    text_unquote(name);
    if (rq.search && !rq.text[0])
        return tf_empty(call);
    return tf_read_file(call, name, rq);
}

int idf_readini_oldform(IdfCall *call)
{
    int answer;
    if (!tf_take_rest(call, &answer))
        return answer;
    const int n = idf_arg_count(call);
    int i = 0, no_eval = 0, commands = 0;
    const char *first = idf_arg_text(call, 0);
    if (first[0] == '-') {
        no_eval = strchr(first, 'n') != nullptr;
        commands = strchr(first, 'p') != nullptr;
        i = 1;
    }
    char name[BUF_LINE], section[BUF_LINE], item[BUF_LINE];
    if (i >= n || (i = tf_quoted_words(call, i + 1, idf_arg_text(call, i), name)) < 0 || i >= n ||
        (i = tf_quoted_words(call, i + 1, idf_arg_text(call, i), section)) < 0 || i >= n) {
        idf_done(call);
        return idf_fail(call, IDF_ERR_INVALID);
    }
    buf_copy(item, BUF_LINE, idf_arg_text(call, i));
    char path[BUF_PATH];
    buf_copy(path, BUF_PATH, name);
    return tf_readini(call, path, section, item, no_eval, commands);
}

namespace {

struct WriteRequest {
    int clear = 0, insert = 0, remove = 0, append = 0, no_break = 0;
    long long line = 0;  // 0: no line asked for
    int search = TF_SEARCH_NONE;
    char find[BUF_LINE] = {};  // the search text
    char text[BUF_LINE] = {};  // the text written
};

// A text given after a switch letter: as it stands, or a quoted text running across words up
// to its closing quote. The index of the next word; -1 without a closing quote.
int tf_switch_text(char **w, int i, const char *start, char *out)
{
    if (*start != '"') {
        buf_copy(out, BUF_LINE, start);
        return i + 1;
    }
    std::string text = start + 1;
    for (;;) {
        size_t q = text.find('"');
        if (q != std::string::npos) {
            text.resize(q);
            break;
        }
        if (!w[++i])
            return -1;
        text += " ";
        text += w[i];
    }
    buf_copy(out, BUF_LINE, text.c_str());
    return i + 1;
}

// Reads the switch word of /write: the index of the next word, or -1 (error code in *code).
int tf_write_switches(char **w, int i, WriteRequest &rq, int *code)
{
    if (!w[i] || w[i][0] != '-')
        return i;
    const char *sw = w[i] + 1;
    for (const char *p = sw; *p; p++) {
        switch (*p) {
        case 'c': rq.clear = 1; break;
        case 'i': rq.insert = 1; break;
        case 'd': rq.remove = 1; break;
        case 'a': rq.append = 1; break;
        case 'n': rq.no_break = 1; break;
        case 'l':
            if (p[1]) {
                rq.line = atoll(p + 1);
            } else if (w[i + 1] && num_is_integer(w[i + 1])) {
                rq.line = atoll(w[++i]);
            } else {
                rq.line = 1;
            }
            if (rq.line < 2)
                rq.line = 1;
            return i + 1;
        case 's':
        case 'w':
        case 'r': {
            rq.search = *p;
            if (!p[1]) {
                *code = 0;
                return -1;
            }
            int next = tf_switch_text(w, i, p + 1, rq.find);
            if (next < 0)
                *code = 3;
            return next;
        }
        }
    }
    return i + 1;
}

// Writes text with its line end (LF stored as CR LF): 1 ok.
int tf_put(FILE *f, const char *text, int line_end)
{
    for (const char *p = text; *p; p++) {
        if (*p == '\n' && putc('\r', f) == EOF)
            return 0;
        if (putc(*p, f) == EOF)
            return 0;
    }
    return !line_end || fputs("\r\n", f) >= 0;
}

// Puts a line back exactly as it was read: 1 ok.
int tf_put_raw(FILE *f, const std::string &raw)
{
    return fwrite(raw.data(), 1, raw.size(), f) == raw.size();
}

// The file's last byte is a line feed (or it is empty).
int tf_ends_in_line_feed(FILE *f)
{
    if (!binvar_os_seek(f, -1, SEEK_END))
        return 1;
    int c = getc(f);
    return c == '\n' || c == EOF;
}

// A new or cleared file is written through a temporary file, an append is cut back on
// failure: either way a failed write leaves the file as it was.
int tf_write_plain(const char *path, const WriteRequest &rq, int append)
{
    int ends = 1;
    if (append) {
        FILE *r = binvar_os_open(path, "rb");
        if (!r)
            return script_report_command_error(nullptr, "write", path, 4);
        ends = tf_ends_in_line_feed(r);
        fclose(r);
    }
    FileSave save;
    FILE *f = file_save_open(&save, path, append);
    if (!f)
        return script_report_command_error(nullptr, "write", path, 4);
    int ok = 1;
    if (append && !ends && rq.text[0] && !rq.no_break)
        ok = tf_put(f, "", 1);
    if (ok && rq.text[0])
        ok = tf_put(f, rq.text, !rq.no_break);
    else if (ok && rq.insert && !rq.no_break)
        ok = tf_put(f, "", 1);
    if (!file_save_close(&save, ok))
        return script_report_command_error(nullptr, "write", path, 4);
    return 1;
}

// Copies the file line by line into a temporary file beside it with the chosen line changed,
// then puts the copy in the file's place.
int tf_write_edit(const char *path, const WriteRequest &rq)
{
    FILE *in = binvar_os_open(path, "rb");
    if (!in)
        return script_report_command_error(nullptr, "write", path, 4);
    FileSave save;
    FILE *out = file_save_open(&save, path, 0);
    if (!out) {
        fclose(in);
        return script_report_command_error(nullptr, "write", path, 4);
    }
    const int text_end = !rq.no_break;
    long long total = -1;
    if (rq.remove && !rq.line && !rq.search)
        total = file_count_lines(in);
    char line[BUF_LINE];
    std::string raw;
    long long n = 0;
    int chosen = 0, ok = 1, ended = 1, this_end;
    while (ok && tf_read_line(in, line, &this_end, &raw)) {
        ended = this_end;
        n++;
        int here = 0;
        if (!chosen) {
            if (rq.search)
                here = tf_line_matches(line, rq.search, rq.find);
            else if (rq.line)
                here = n == rq.line;
            else
                here = n == total;
        }
        if (!here) {
            ok = tf_put_raw(out, raw);
            continue;
        }
        chosen = 1;
        if (rq.remove)
            continue;
        if (rq.insert) {
            ok = tf_put(out, rq.text, text_end) && tf_put_raw(out, raw);
        } else if (rq.append) {
            // The line keeps its bytes up to its line end; the text and a new end follow.
            size_t keep = raw.size();
            if (keep && raw[keep - 1] == '\n' && --keep && raw[keep - 1] == '\r')
                keep--;
            raw.resize(keep);
            ok = tf_put_raw(out, raw) && tf_put(out, rq.text, text_end);
        } else
            ok = tf_put(out, rq.text, text_end);
    }
    fclose(in);
    if (ok && !chosen && !rq.remove) {
        // Nothing matched, or the file is shorter: the text goes at the end, on a line of its own.
        if (!ended)
            ok = tf_put(out, "", 1);
        if (ok)
            ok = tf_put(out, rq.text, text_end);
    }
    if (!file_save_close(&save, ok))
        return tf_message(STR_WRITE_UPDATE, "write", path);
    return 1;
}

}  // namespace

int file_take_word(char **w, int i, char *full)
{
    if (!w[i])
        return -1;
    char name[BUF_PATH];
    int last = script_get_quoted_param(w, i, name, BUF_PATH_CAP, 0);
    if (last < 0 || !path_full_file(name, full))
        return -2;
    return last + 1;
}

int cmd_write(CommandContext *cmd)
{
    char **w = cmd->words;
    if (!w[1])
        return script_report_command_error(nullptr, "write", nullptr, 0);
    WriteRequest rq;
    int code = 0;
    int i = tf_write_switches(w, 1, rq, &code);
    if (i < 0)
        return script_report_command_error(nullptr, "write", nullptr, code);
    char path[BUF_PATH];
    i = file_take_word(w, i, path);
    if (i == -1)
        return script_report_command_error(nullptr, "write", nullptr, 0);
    if (i == -2)
        return script_report_command_error(nullptr, "write", nullptr, 3);
    if (file_is_device(path))
        return script_report_command_error(nullptr, "write", path, 4);
    if (tf_ends_with_ini(path))
        ini_flush(path);
    script_join_words(i, rq.text, w);
    int exists = file_exists(path, FILE_EXISTS_FILE);
    if (rq.clear || !exists)
        return tf_write_plain(path, rq, 0);
    if (!rq.line && !rq.search && !rq.remove)
        return tf_write_plain(path, rq, 1);
    return tf_write_edit(path, rq);
}

int cmd_writeini(CommandContext *cmd)
{
    char **w = cmd->words;
    const char *name = w[0];
    int remove = strcasecmp(name, "remini") == 0;
    int i = 1, unchecked = 0;
    if (w[i] && w[i][0] == '-') {
        unchecked = strchr(w[i], 'n') != nullptr;
        i++;
    }
    char path[BUF_PATH];
    i = file_take_word(w, i, path);
    if (i == -1)
        return script_report_command_error(nullptr, name, nullptr, 0);
    if (i == -2)
        return script_report_command_error(nullptr, name, nullptr, 3);
    if (file_is_device(path))
        return script_report_command_error(nullptr, name, path, 4);
    uint64_t size = 0;
    if (!unchecked && fsys_size64(path, &size) && (long long)size >= TEXTFILES_INI_LIMIT)
        return tf_message(STR_WRITEINI_TOO_LARGE, name, path);
    char section[BUF_LINE];
    int last = w[i] ? script_get_quoted_param(w, i, section, BUF_LINE_CAP, 0) : -1;
    if (last < 0)
        return script_report_command_error(nullptr, name, nullptr, 3);
    i = last + 1;
    const char *item = w[i];
    int ok;
    if (remove) {
        ok = ini_write(section, item, nullptr, path);
    } else {
        if (!item || !w[i + 1])
            return script_report_command_error(nullptr, name, nullptr, 0);
        char value[BUF_LINE];
        value[0] = 0;
        script_join_words(i + 1, value, w);
        ok = ini_write(section, item, value, path);
    }
    return ok ? 1 : script_report_command_error(nullptr, name, path, 14);
}
