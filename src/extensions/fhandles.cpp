// Script file handles: files a script opens under a name of its own and reads or writes piece
// by piece at a current 64-bit position, with lines found by blocks.
#include "extensions/fhandles.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/match.h"
#include "core/resstr.h"
#include "display/colour.h"
#include "extensions/binvar.h"
#include "identifiers/builtins.h"
#include "identifiers/regex.h"
#include "script/records.h"
#include "script/services.h"

// Keeps a linked list of named files that scripts open, seek, read, write, list and close through
// commands and identifiers. cmd_fopen adds the record, and the other entry points find it again by
// name, by wildcard mask or by its place in the list. Reading and writing share the one position
// of the record's FILE, so both seek to where they already are before they touch data. Seeks,
// reads and writes clear the record's eof and err flags, then set them to tell the outcome.
// fh_current remembers the record last used, so that idf_fopen can answer for those flags without
// a name, and file_read_line finds lines for both cmd_fseek and idf_fread.
ScriptFileHandle *script_file_handles = nullptr;

namespace {

// Ids of message texts used as formats, so the arguments at each call must keep the order and type
// the text expects: STR_FSEEK_LINE gets a name and then a long long, STR_FWRITE_WRITTEN an int and
// then a name.
enum {
    STR_FOPEN_IN_USE = 2351,
    STR_FOPEN_OPEN_FAILED = 2352,
    STR_FOPEN_CREATE_FAILED = 2353,
    STR_FOPEN_OPENED = 2354,
    STR_FOPEN_CREATED = 2355,
    STR_FCLOSE_CLOSED = 2356,
    STR_FLIST_HEADING = 2357,
    STR_FLIST_NONE = 2358,
    STR_FSEEK_POSITION = 2359,
    STR_FSEEK_FAILED = 2360,
    STR_FSEEK_LINE = 2361,
    STR_FSEEK_NEXT = 2362,
    STR_FSEEK_WILD = 2363,
    STR_FSEEK_REGEX = 2364,
    STR_FWRITE_FAILED = 2365,
    STR_FWRITE_WRITTEN = 2366,
};

// Bytes file_read_line takes at a time. A line that starts late in a block is read again from its
// own start, so a line that ends within this many bytes is seen whole.
constexpr int FH_BLOCK = 8192;
// Longest name in bytes, checked before a lookup or a new record.
constexpr size_t FH_NAME_MAX = 255;

// The record last used; trusted only while it is still in the list.
ScriptFileHandle *fh_current = nullptr;

// Compares addresses without following fh_current, because fopen_remove frees a record and leaves
// fh_current pointing at it. Null means that record has been closed or none was used yet.
ScriptFileHandle *fh_current_live()
{
    for (ScriptFileHandle *h = script_file_handles; h; h = h->next)
        if (h == fh_current)
            return h;
    return nullptr;
}

// Folds the success flag and the position into one value: -1 is failure, so callers test for a
// negative number.
int64_t fh_tell(FILE *f)
{
    int64_t at;
    return binvar_os_tell(f, &at) ? at : -1;
}

int fh_has_wild(const char *name)
{
    return strchr(name, '*') || strchr(name, '?');
}

// The named, open record of a command: null after reporting (0 none given, 3 a bad name).
ScriptFileHandle *fh_named(const char *command, const char *name)
{
    if (!name) {
        script_report_command_error(nullptr, command, nullptr, 0);
        return nullptr;
    }
    ScriptFileHandle *h = strlen(name) > FH_NAME_MAX ? nullptr : fopen_find(name);
    if (!h)
        script_report_command_error(nullptr, command, nullptr, 3);
    return h;
}

}  // namespace

// Returns the new absolute position, or -1 for a null file or a failed seek. A distance of 0 from
// SEEK_SET therefore gives 0 on success, which is why callers test for below zero.
int64_t file_seek(FILE *file, int64_t distance, int origin)
{
    if (!file || !binvar_os_seek(file, distance, origin))
        return -1;
    return fh_tell(file);
}

// Links a zeroed record at the tail, so records are numbered in the order they were opened and an
// existing number does not shift when one is added. The null handle and empty name stay until the
// caller fills them in.
ScriptFileHandle *fopen_create()
{
    ScriptFileHandle *h = (ScriptFileHandle *)calloc(1, sizeof *h);
    if (!h)
        return nullptr;
    // Walking the address of each link lets an empty list and a filled one be handled by the same
    // store.
    ScriptFileHandle **tail = &script_file_handles;
    while (*tail)
        tail = &(*tail)->next;
    *tail = h;
    return h;
}

// Unlinks the record, closes its file if it has one, and frees it. A pointer that is not in the
// list is ignored. Records behind it move up by one number, and the caller must not use the record
// afterwards.
void fopen_remove(ScriptFileHandle *record)
{
    for (ScriptFileHandle **p = &script_file_handles; *p; p = &(*p)->next)
        if (*p == record) {
            *p = record->next;
            if (record->handle)
                fclose(record->handle);
            free(record);
            return;
        }
}

void fopen_close_all()
{
    while (script_file_handles)
        fopen_remove(script_file_handles);
    fh_current = nullptr;
}

// Matches without regard to case. An empty name finds nothing, so a record whose name is not yet
// filled in cannot be picked up by it.
ScriptFileHandle *fopen_find(const char *name)
{
    if (!name || !*name)
        return nullptr;
    for (ScriptFileHandle *h = script_file_handles; h; h = h->next)
        if (strcasecmp(h->name, name) == 0)
            return h;
    return nullptr;
}

// The search includes start itself, so to go on after a hit the caller passes the hit's next
// record.
ScriptFileHandle *fopen_find_wild(const char *mask, ScriptFileHandle *start)
{
    for (ScriptFileHandle *h = start; h; h = h->next)
        if (text_match_wild(mask, h->name, 0))
            return h;
    return nullptr;
}

// Moves the position to the start of a line. With a count, the line at the current position is
// number 1, so 2 means the next line; with a count of 0 and a wildcard or regex type, it stops at
// the first line that matches, testing the current one first. If no such line is found eof is set,
// and a failed read or seek sets err.
void file_read_line(ScriptFileHandle *record, long long count, const char *text, int type, int from_start)
{
    record->eof = record->err = 0;
    FILE *f = record->handle;
    if (!f) {
        record->err = 1;
        return;
    }
    if (from_start && file_seek(f, 0, SEEK_SET) < 0) {
        record->err = 1;
        return;
    }
    int64_t pos = fh_tell(f);
    if (pos < 0) {
        record->err = 1;
        return;
    }
    // Static, so one buffer serves every call and its contents do not outlast the next one.
    static char block[FH_BLOCK + 1];
    char line[BUF_LINE];
    for (;;) {
        // Each block starts at a line start.
        if (file_seek(f, pos, SEEK_SET) < 0) {
            record->err = 1;
            return;
        }
        size_t n = fread(block, 1, FH_BLOCK, f);
        if (n == 0) {
            if (ferror(f))
                record->err = 1;
            else
                record->eof = 1;
            // The stream's own end and error marks are dropped once copied to the record, so that
            // a later read on the same FILE is not refused because of them.
            clearerr(f);
            return;
        }
        size_t s = 0;
        // Where the next block starts unless a line is cut by the block's end; the two cases below
        // then change it.
        int64_t next_pos = pos + (int64_t)n;
        while (s < n) {
            // Counting is tested at a line start that has at least one byte after it. In "a\nb\n"
            // a count of 2 stops at offset 2, while a count of 3 finds no byte at offset 4, reads
            // nothing there and ends with eof.
            if (count > 0) {
                if (count == 1) {
                    // The stream stands at the end of the block just read, so it must be moved
                    // back to the line's own start.
                    if (file_seek(f, pos + (int64_t)s, SEEK_SET) < 0)
                        record->err = 1;
                    return;
                }
                count--;
            }
            size_t e = s;
            while (e < n && block[e] != '\r' && block[e] != '\n')
                e++;
            size_t after;
            if (e == n) {
                // With s at 8000 in a full block and no line end after it, the next block begins
                // at pos + 8000. The count is given back because the same line will be counted
                // again. A short block is the end of the file, so its last line is not read again.
                if (s > 0 && n == FH_BLOCK) {
                    // The line goes on in the next block: read it again from its start.
                    if (count > 0)
                        count++;
                    next_pos = pos + (int64_t)s;
                    break;
                }
                after = n;  // a line longer than a block, or the last line of the file
            } else if (block[e] == '\r' && e + 1 == n) {
                // A CR ending the block may be the first half of CR LF.
                int c = getc(f);
                after = c == '\n' ? n + 1 : n;
                next_pos = pos + (int64_t)after;
            } else {
                // CR LF, a lone CR and a lone LF each end one line. Reading block[e + 1] stays
                // within the data, because a CR in the last byte was handled above.
                after = block[e] == '\r' && block[e + 1] == '\n' ? e + 2 : e + 1;
            }
            if (type == FREAD_LINE_WILD || type == FREAD_LINE_REGEX) {
                // Text beyond BUF_LINE_CAP bytes of a line takes no part in the match.
                size_t len = e - s > (size_t)BUF_LINE_CAP ? (size_t)BUF_LINE_CAP : e - s;
                memcpy(line, block + s, len);
                line[len] = 0;
                // The two matchers take their arguments in opposite order: the mask comes first
                // for wildcards, the line first for the regex.
                int hit = type == FREAD_LINE_WILD ? text_match_wild(text, line, 0)
                                                  : regex_match_store(line, text, nullptr, nullptr, 0, nullptr) > 0;
                if (hit) {
                    // The position goes to the start of the matching line, so a read returns that
                    // line, and the same search repeated without a read finds it again.
                    if (file_seek(f, pos + (int64_t)s, SEEK_SET) < 0)
                        record->err = 1;
                    return;
                }
            }
            s = after;
        }
        pos = next_pos;
    }
}

// Opens a file under a new name. A bad or used name is a command error and adds no record; a file
// that fails to open keeps its record with err set and no handle, so the script can query it, and
// the name stays taken until it is closed.
int cmd_fopen(CommandContext *cmd)
{
    char **w = cmd->words;
    int i = 1;
    const char *sw = "";
    if (w[i] && w[i][0] == '-')
        sw = w[i++];
    const char *name = w[i];
    if (!name)
        return script_report_command_error(nullptr, "fopen", nullptr, 0);
    // A wildcard would make the name act as a mask in fclose, and a leading '-' would be read as a
    // switch by the other commands.
    if (strlen(name) > FH_NAME_MAX || fh_has_wild(name) || name[0] == '-')
        return script_report_command_error(nullptr, "fopen", nullptr, 3);
    if (fopen_find(name)) {
        char format[BUF_LINE], text[BUF_LINE];
        res_string(STR_FOPEN_IN_USE, format);
        snprintf(text, sizeof text, format, name);
        return script_report_command_error(nullptr, text, nullptr, 6);
    }
    char file[BUF_PATH], full[BUF_PATH];
    int last = w[i + 1] ? script_get_quoted_param(w, i + 1, file, BUF_PATH_CAP, 0) : -1;
    if (last < 0 || !path_full_file(file, full))
        return script_report_command_error(nullptr, "fopen", nullptr, 3);
    ScriptFileHandle *h = fopen_create();
    if (!h)
        return script_report_command_error(nullptr, "fopen", nullptr, 2);
    buf_copy(h->name, sizeof h->name, name);
    buf_copy(h->path, sizeof h->path, full);
    fh_current = h;
    // With both letters given, 'o' wins over 'n'. The 'o' form empties an existing file, while 'n'
    // fails if the path already exists.
    int create_always = strchr(sw, 'o') != nullptr;
    int create_new = !create_always && strchr(sw, 'n') != nullptr;
    int creating = create_always || create_new;
    FILE *f = nullptr;
    if (!file_is_device(full)) {
        if (create_always)
            f = binvar_os_open(full, "w+b");
        else if (create_new)
            f = fsys_kind(full) ? nullptr : binvar_os_open(full, "w+b");
        else if (fsys_kind(full) == 1 && !(f = binvar_os_open(full, "r+b")))
            h->read_only = (f = binvar_os_open(full, "rb")) != nullptr;
    }
    h->handle = f;
    if (!f) {
        h->err = 1;
        script_say(cmd, creating ? STR_FOPEN_CREATE_FAILED : STR_FOPEN_OPEN_FAILED, colour_ref(COLOUR_INFO2), name, full);
        return 1;
    }
    script_say(cmd, creating ? STR_FOPEN_CREATED : STR_FOPEN_OPENED, colour_ref(COLOUR_INFO2), name, full);
    return 1;
}

// Closes one record by exact name, or each record that matches a mask. An unknown exact name is an
// error, but a mask that matches nothing is not.
int cmd_fclose(CommandContext *cmd)
{
    char **w = cmd->words;
    int i = 1;
    if (w[i] && w[i][0] == '-')
        i++;
    const char *name = w[i];
    if (!name)
        return script_report_command_error(nullptr, "fclose", nullptr, 0);
    if (strlen(name) > FH_NAME_MAX)
        return script_report_command_error(nullptr, "fclose", nullptr, 3);
    if (!fh_has_wild(name)) {
        ScriptFileHandle *h = fopen_find(name);
        if (!h)
            return script_report_command_error(nullptr, "fclose", nullptr, 3);
        // The message is given first because it uses the name and path that fopen_remove frees.
        script_say(cmd, STR_FCLOSE_CLOSED, colour_ref(COLOUR_INFO2), h->name, h->path);
        fopen_remove(h);
        return 1;
    }
    for (ScriptFileHandle *h = fopen_find_wild(name, script_file_handles); h;) {
        // Taken before the removal, since the record and its link are gone afterwards.
        ScriptFileHandle *next = h->next;
        script_say(cmd, STR_FCLOSE_CLOSED, colour_ref(COLOUR_INFO2), h->name, h->path);
        fopen_remove(h);
        h = fopen_find_wild(name, next);
    }
    return 1;
}

int cmd_flist(CommandContext *cmd)
{
    if (!cmd->show)
        return 1;
    char **w = cmd->words;
    int i = 1;
    if (w[i] && w[i][0] == '-')
        i++;
    const char *mask = w[i] ? w[i] : "*";
    int shown = 0;
    for (ScriptFileHandle *h = fopen_find_wild(mask, script_file_handles); h; h = fopen_find_wild(mask, h->next)) {
        // The heading waits for the first match, so an empty result shows just the "none" message.
        if (!shown++)
            script_say(cmd, STR_FLIST_HEADING, colour_ref(COLOUR_INFO2));
        char text[BUF_LINE];
        snprintf(text, sizeof text, "%s %s", h->name, h->path);
        script_print(cmd->window, text, colour_ref(COLOUR_INVITE));
    }
    if (shown)
        script_add_separator(cmd->window, colour_ref(COLOUR_INFO2));
    else
        script_say(cmd, STR_FLIST_NONE, colour_ref(COLOUR_INFO2));
    return 1;
}

// Moves a record's position by byte offset, line number, next line, wildcard or regex. A failed
// move still returns 1 and is told through the record's flags.
int cmd_fseek(CommandContext *cmd)
{
    char **w = cmd->words;
    int i = 1;
    const char *sw = "";
    if (w[i] && w[i][0] == '-')
        sw = w[i++];
    // When several letters are given the first in the order r, w, n, l decides; with none of them
    // the value is a byte offset.
    int kind = strchr(sw, 'r') ? 'r' : strchr(sw, 'w') ? 'w' : strchr(sw, 'n') ? 'n' : strchr(sw, 'l') ? 'l' : 0;
    ScriptFileHandle *h = fh_named("fseek", w[i]);
    if (!h)
        return 0;
    fh_current = h;
    h->eof = h->err = 0;
    const char *value = w[i + 1];
    uint32_t info = colour_ref(COLOUR_INFO2);
    switch (kind) {
    case 0: {
        if (!value)
            return script_report_command_error(nullptr, "fseek", nullptr, 0);
        long long at = strtoll(value, nullptr, 10);
        if (file_seek(h->handle, at, SEEK_SET) < 0)
            h->err = 1;
        script_say(cmd, STR_FSEEK_POSITION, info, h->name, at);
        return 1;
    }
    case 'l': {
        if (!value)
            return script_report_command_error(nullptr, "fseek", nullptr, 0);
        long long line = strtoll(value, nullptr, 10);
        if (line < 1)
            line = 1;
        file_read_line(h, line, nullptr, FREAD_LINE_COUNT, 1);
        if (h->eof || h->err)
            script_say(cmd, STR_FSEEK_FAILED, info, h->name);
        else
            script_say(cmd, STR_FSEEK_LINE, info, h->name, line);
        return 1;
    }
    case 'n':
        // The current line counts as 1, so 2 stops at the start of the following one. No value is
        // needed.
        file_read_line(h, 2, nullptr, FREAD_LINE_COUNT, 0);
        if (h->eof || h->err)
            script_say(cmd, STR_FSEEK_FAILED, info, h->name);
        else
            script_say(cmd, STR_FSEEK_NEXT, info, h->name);
        return 1;
    }
    if (!value)
        return script_report_command_error(nullptr, "fseek", nullptr, 0);
    char text[BUF_LINE];
    text[0] = 0;
    script_join_words(i + 1, text, w);
    file_read_line(h, 0, text, kind == 'w' ? FREAD_LINE_WILD : FREAD_LINE_REGEX, 0);
    if (h->eof || h->err)
        script_say(cmd, STR_FSEEK_FAILED, info, h->name);
    else
        script_say(cmd, kind == 'w' ? STR_FSEEK_WILD : STR_FSEEK_REGEX, info, h->name, text);
    return 1;
}

// Writes joined words, or with 'b' the bytes of a binary variable, over what stands at the current
// position, and leaves the position after them.
int cmd_fwrite(CommandContext *cmd)
{
    char **w = cmd->words;
    int i = 1;
    const char *sw = "";
    if (w[i] && w[i][0] == '-')
        sw = w[i++];
    ScriptFileHandle *h = fh_named("fwrite", w[i]);
    if (!h)
        return 0;
    fh_current = h;
    h->eof = h->err = 0;
    if (!w[i + 1])
        return script_report_command_error(nullptr, "fwrite", nullptr, 0);
    const char *data;
    size_t length;
    if (strchr(sw, 'b')) {
        char work[BUF_LINE];
        TextLine *var = w[i + 1][0] == '&' ? binvar_find(w[i + 1], work) : nullptr;
        if (!var)
            return script_report_command_error(nullptr, "fwrite", nullptr, 3);
        data = binvar_data(var);
        // The variable's own length is used, so zero bytes inside it are written too.
        length = (size_t)binvar_length(var);
    } else {
        cmd->buf1[0] = 0;
        script_join_words(i + 1, cmd->buf1, w);
        data = cmd->buf1;
        length = strlen(cmd->buf1);
    }
    int line_end = strchr(sw, 'n') != nullptr;
    FILE *f = h->handle;
    // Reading and writing share the position: it is set again before the write.
    int64_t at = f ? fh_tell(f) : -1;
    // The tests run left to right, so a read-only record or a missing handle stops before the
    // stream is touched. The seek to the same place is needed because C requires a positioning
    // call between a read and a write on an update stream.
    int ok = !h->read_only && at >= 0 && file_seek(f, at, SEEK_SET) >= 0 && fwrite(data, 1, length, f) == length;
    if (ok && line_end)
        ok = fwrite("\r\n", 1, 2, f) == 2;
    if (ok)
        ok = fflush(f) == 0;
    if (!ok) {
        h->err = 1;
        script_say(cmd, STR_FWRITE_FAILED, colour_ref(COLOUR_INFO2), h->name);
        return 1;
    }
    // The reported count includes the line end: "hello" with 'n' gives 7.
    script_say(cmd, STR_FWRITE_WRITTEN, colour_ref(COLOUR_INFO2), (int)(length + (line_end ? 2 : 0)), h->name);
    return 1;
}

namespace {

// Digits only: a handle's number takes no sign.
int fh_whole(const char *text)
{
    return *text >= '0' && *text <= '9' && text_is_whole(text);
}

// The N-th record (1-based), or null.
ScriptFileHandle *fh_nth(long long n)
{
    ScriptFileHandle *h = script_file_handles;
    for (long long k = 1; h && k < n; k++)
        h = h->next;
    return n >= 1 ? h : nullptr;
}

long long fh_count()
{
    long long n = 0;
    for (ScriptFileHandle *h = script_file_handles; h; h = h->next)
        n++;
    return n;
}

}  // namespace

// Answers questions about records and leaves fh_current as it was. Selectors 1 and 2 give the eof
// and err flags of the record last used, or 0 once it is closed. Otherwise the argument is a name
// or number, with 0 giving the number of records, and an unknown record gives an empty answer.
int idf_fopen(IdfCall *call)
{
    if (call->selector == 1 || call->selector == 2) {
        ScriptFileHandle *h = fh_current_live();
        int flag = h ? (call->selector == 1 ? h->eof : h->err) : 0;
        buf_copy(call->value, BUF_LINE, flag ? "1" : "0");
        return IDF_VALUE;
    }
    int answer;
    if (!idf_args_ready(call, 99, 1, 1, &answer))
        return answer;
    const char *arg = idf_arg_text(call, 0);
    if (!*arg)
        return idf_answer(call, "");
    if (strlen(arg) > FH_NAME_MAX) {
        idf_done(call);
        return idf_fail(call, IDF_ERR_INVALID);
    }
    ScriptFileHandle *h;
    if (fh_whole(arg)) {
        long long n = atoll(arg);
        if (n == 0)
            return idf_answer_number(call, fh_count());
        h = fh_nth(n);
    } else {
        h = fopen_find(arg);
    }
    if (!h)
        return idf_answer(call, "");
    const char *prop = idf_property(call);
    if (!*prop)
        return idf_answer(call, h->name);
    if (strcasecmp(prop, "fname") == 0)
        return idf_answer(call, h->path);
    if (strcasecmp(prop, "eof") == 0)
        return idf_answer(call, h->eof ? "1" : "0");
    if (strcasecmp(prop, "err") == 0)
        return idf_answer(call, h->err ? "1" : "0");
    if (strcasecmp(prop, "pos") == 0) {
        // A failed position query answers -1 and also marks the record with err.
        int64_t at = h->handle ? fh_tell(h->handle) : -1;
        if (at < 0)
            h->err = 1;
        return idf_answer_number(call, at);
    }
    return idf_answer(call, "");
}

// Reads from a record in one of three ways: one byte as a number, a run of raw bytes into a binary
// variable, or one line as text. The text form moves on to the next line even when it returns just
// part of the current one.
int idf_fread(IdfCall *call)
{
    int getc_form = call->selector == 1;
    int answer;
    if (!idf_args_ready(call, 99, 1, getc_form ? 1 : 3, &answer))
        return answer;
    int argc = idf_arg_count(call);
    for (int k = 0; k < argc; k++)
        if (!idf_arg_text(call, k)[0])
            return idf_answer(call, "");
    const char *arg = idf_arg_text(call, 0);
    ScriptFileHandle *h = nullptr;
    if (strlen(arg) <= FH_NAME_MAX)
        h = fh_whole(arg) ? fh_nth(atoll(arg)) : fopen_find(arg);
    if (fh_whole(arg) && atoll(arg) == 0 && !getc_form)
        return idf_answer_number(call, fh_count());
    long long want = BUF_LINE_CAP;
    const char *var_name = argc > 2 ? idf_arg_text(call, 2) : nullptr;
    if (argc > 1) {
        want = atoll(idf_arg_text(call, 1));
        // A size of 0, or one that is not a number, drops the record so that the check below fails
        // the call.
        if (want == 0)
            h = nullptr;
        else if (!var_name && (want < 0 || want > BUF_LINE_CAP))
            want = BUF_LINE_CAP;
    }
    if (!h || (var_name && (var_name[0] != '&' || !var_name[1] || want < 0 || want > INT32_MAX - 4096))) {
        idf_done(call);
        return idf_fail(call, IDF_ERR_INVALID);
    }
    fh_current = h;
    h->eof = h->err = 0;
    FILE *f = h->handle;
    int64_t at = f ? fh_tell(f) : -1;
    // Seeks to the position it already has, since the last operation on the stream may have been a
    // write and C requires a positioning call before reading after it.
    if (at < 0 || file_seek(f, at, SEEK_SET) < 0) {
        h->err = 1;
        return idf_answer(call, "");
    }
    if (getc_form) {
        int c = getc(f);
        if (c == EOF) {
            if (ferror(f))
                h->err = 1;
            else
                h->eof = 1;
            clearerr(f);
            return idf_answer(call, "");
        }
        return idf_answer_number(call, (unsigned char)c);
    }
    if (var_name) {
        TextLine *var = binvar_create(var_name, (int)want, call->invocation);
        if (!var) {
            idf_done(call);
            return idf_fail(call, IDF_ERR_MEMORY);
        }
        size_t got = fread(binvar_data(var), 1, (size_t)want, f);
        if (ferror(f))
            h->err = 1;
        else if (got == 0)
            h->eof = 1;
        clearerr(f);
        // The variable was created for want bytes, so its length is cut to what was really read.
        binvar_length(var) = (intptr_t)got;
        return idf_answer_number(call, (long long)got);
    }
    char text[BUF_LINE];
    size_t got = fread(text, 1, (size_t)want, f);
    if (ferror(f)) {
        clearerr(f);
        h->err = 1;
        return idf_answer(call, "");
    }
    if (got == 0) {
        clearerr(f);
        h->eof = 1;
        return idf_answer(call, "");
    }
    text[got] = 0;
    // The next line starts after the line end in what was read; when that is not settled
    // there (no line end, or one that may go on past it), the line reader finds it.
    size_t end = 0;
    while (end < got && text[end] != '\r' && text[end] != '\n')
        end++;
    // Offset of the next line within what was read. "abc\r\ndef" read at position 100 has end 3
    // and next 5, so the position becomes 105.
    size_t next = end + 1;
    if (end + 1 < got && text[end] == '\r' && text[end + 1] == '\n')
        next = end + 2;
    // With errors ruled out above, fewer bytes than asked for means the file ended.
    int at_end = got < (size_t)want;
    // A line end in the last byte of a full read is not settled: an LF may follow a CR, or the
    // file may end there, which decides eof.
    int settled = end < got && (next < got || at_end) && !(text[end] == '\r' && next == got && !at_end);
    text[strcspn(text, "\r\n")] = 0;
    if (settled) {
        if (next < got || !at_end) {
            if (file_seek(f, at + (int64_t)next, SEEK_SET) < 0)
                h->err = 1;
        } else {
            // For "abc\r\n" at the end of a file, eof is set together with the last line, not by a
            // further read.
            h->eof = 1;  // nothing follows the line
            clearerr(f);
        }
    } else if (file_seek(f, at, SEEK_SET) < 0) {
        h->err = 1;
    } else {
        // The rest of a line longer than asked for is skipped.
        file_read_line(h, 2, nullptr, FREAD_LINE_COUNT, 0);
    }
    return idf_answer(call, text);
}
