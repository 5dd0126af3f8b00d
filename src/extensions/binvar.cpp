// Binary variables: the program-wide list, the byte commands (/bset, /bcopy, /bunset,
// /breplace) and $bvar and $bfind. The file commands are in binvar_files.cpp.
#include "extensions/binvar.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/text.h"
#include "identifiers/builtins.h"
#include "identifiers/handler.h"
#include "script/records.h"
#include "script/services.h"

// Holds named byte buffers in one list and gives scripts commands to write, copy, replace and
// remove bytes and identifiers to read and search them. A variable is a list node whose text is a
// single allocation: the name, a space, the data, then spare zero bytes; the node also records
// where the data starts, how long it is and which invocation owns it. Because the data may contain
// zero bytes, its end is known from the stored length and not from a terminator. Commands find or
// create the node, grow it before writing past its end, and set the new length themselves. Script
// positions count from 1, buffer offsets from 0.
TextLine *binvar_list = nullptr;

// A data length is a 32-bit count; the spare bytes keep the terminator inside the buffer.
constexpr int64_t BINVAR_MAX_LENGTH = INT_MAX - 4096;

// A name is '&' with at least one character after it and no space, since a space ends the name
// inside the node's text.
int binvar_valid_name(const char *name)
{
    return name && name[0] == '&' && name[1] && !strchr(name, ' ');
}

// The space after n characters makes the match whole: "&ab" does not find "&abc". It is read only
// once the n characters are equal, so it lies within the text.
static int binvar_name_matches(const char *text, const char *name, size_t n)
{
    while (*text == ' ')
        text++;
    return strncasecmp(text, name, n) == 0 && text[n] == ' ';
}

// Looks the name up without regard to case. The length limit leaves room in work for the name, a
// space and the terminator; work is written even when no variable is found, but not for an empty
// or overlong name.
TextLine *binvar_find(const char *name, char *work)
{
    if (!name || !*name)
        return nullptr;
    size_t n = strlen(name);
    if (n > (size_t)BUF_LINE_CAP - 1)
        return nullptr;
    if (work)
        snprintf(work, BUF_LINE, "%s ", name);
    for (TextLine *v = binvar_list; v; v = v->next)
        if (v->text && binvar_name_matches(v->text, name, n))
            return v;
    return nullptr;
}

void binvar_remove(TextLine *var)
{
    binvar_list = list_remove(binvar_list, var);
}

// Makes a variable, or empties an existing one of that name, with zeroed room for capacity bytes.
// The length is left at 0, so the caller must set it after deciding how much of the room counts as
// data.
TextLine *binvar_create(const char *name, int capacity, int key)
{
    if (!name || !*name || capacity < 0 || strchr(name, ' '))
        return nullptr;
    size_t n = strlen(name);
    if (n > (size_t)BUF_LINE_CAP - 1)
        return nullptr;
    TextLine *var = binvar_find(name, nullptr);
    if (!var) {
        TextLine *head = list_append(binvar_list, name, 0);
        if (!head)
            return nullptr;
        binvar_list = head;
        var = head->prev;
    }
    // 0 means no owner yet. An owner already set is kept, so emptying a variable does not change
    // which invocation it ends with.
    if (binvar_owner(var) == 0)
        binvar_owner(var) = key;
    free(var->text);
    // For "&buf" with capacity 100 this is 114 bytes: 4 for the name, 1 for the space, 100 for
    // data and 9 spare zero bytes. The data then starts at offset 5.
    var->text = (char *)calloc(1, n + (size_t)capacity + 10);
    if (!var->text) {
        // The old text is already freed, so the node is taken out of the list rather than left
        // there without a buffer.
        binvar_remove(var);
        return nullptr;
    }
    memcpy(var->text, name, n);
    var->text[n] = ' ';
    binvar_offset(var) = (intptr_t)n + 1;
    binvar_length(var) = 0;
    return var;
}

// Makes room for length bytes but leaves the stored length alone: callers raise it afterwards. The
// buffer may move, so pointers into the data must be fetched again after a call. On failure the
// variable keeps its old buffer and content.
int binvar_grow(TextLine *var, int64_t length)
{
    if (length > BINVAR_MAX_LENGTH || length < 0)
        return 0;
    if (length <= binvar_length(var))
        return 1;
    size_t size = (size_t)binvar_offset(var) + (size_t)length + 10;
    char *text = (char *)realloc(var->text, size);
    if (!text)
        return 0;
    size_t used = (size_t)binvar_offset(var) + (size_t)binvar_length(var);
    // Clears everything past the current data, including bytes left behind by an earlier cut, so a
    // gap before the next write reads as zeros. With offset 5 and length 10 grown to 20, bytes 15
    // to 34 are cleared.
    memset(text + used, 0, size - used);
    var->text = text;
    return 1;
}

// Builds the new buffer beside the old one and swaps them at the end. A failed allocation thus
// leaves the variable as it was, and data may point into the variable's own old buffer. With
// length 0 data is not read and may be null.
int binvar_replace_data(TextLine *var, const void *data, int64_t length)
{
    if (length < 0 || length > BINVAR_MAX_LENGTH)
        return 0;
    size_t offset = (size_t)binvar_offset(var);
    char *text = (char *)calloc(1, offset + (size_t)length + 10);
    if (!text)
        return 0;
    memcpy(text, var->text, offset);
    if (length)
        memcpy(text + offset, data, (size_t)length);
    free(var->text);
    var->text = text;
    binvar_length(var) = (intptr_t)length;
    return 1;
}

// Removes the variables owned by the invocation that ends. The next node is fetched first because
// the current one may be removed.
void binvar_end_invocation(int id)
{
    for (TextLine *v = binvar_list; v;) {
        TextLine *next = v->next;
        if (binvar_owner(v) == id)
            binvar_remove(v);
        v = next;
    }
}

// ---- Commands ----------------------------------------------------------------------------

// A count or position word: leading digits with an optional sign; saturates at the 64-bit range.
static int64_t binvar_number(const char *text)
{
    return text ? strtoll(text, nullptr, 10) : 0;
}

// A byte word: its number when it begins with a digit, else the code of its first character.
static unsigned binvar_byte_word(const char *word)
{
    if (isdigit((unsigned char)word[0]))
        return (unsigned)binvar_number(word);
    return (unsigned char)word[0];
}

static int binvar_error(const char *name, int code)
{
    return script_report_command_error(nullptr, name, nullptr, code);
}

// Serves both commands, with selector 1 meaning bcopy. After the switches come the target and a
// position, then byte words, text (t) or a source with start and count. The loop runs once per
// byte word, but only once for text or a copy, which take their input in one go.
int cmd_bset(CommandContext *cmd)
{
    int copy = cmd->selector == 1;
    const char *cname = copy ? "bcopy" : "bset";
    char **w = cmd->words;
    int i = 1, text = 0, zero = 0, cut = 0;
    if (w[i] && w[i][0] == '-') {
        for (const char *p = w[i] + 1; *p; p++) {
            if (*p == 't' || *p == 'T')
                text = 1;
            else if (*p == 'z' || *p == 'Z')
                zero = 1;
            else if (*p == 'c' || *p == 'C')
                cut = 1;
        }
        i++;
    }
    if (!w[i] || !w[i + 1] || !w[i + 2])
        return binvar_error(cname, 0);
    const char *target = w[i];
    if (!binvar_valid_name(target))
        return binvar_error(cname, 3);
    int64_t pos = binvar_number(w[i + 1]);
    char work[BUF_LINE];
    for (int k = i + 2; w[k];) {
        if (pos < 1)
            return binvar_error(cname, 3);
        std::vector<unsigned char> bytes;
        int64_t len = 1;
        unsigned value = 0;
        if (copy) {
            TextLine *src = binvar_valid_name(w[k]) ? binvar_find(w[k], work) : nullptr;
            if (!src || !w[k + 1])
                return binvar_error(cname, 3);
            int64_t s = binvar_number(w[k + 1]);
            if (s < 1 || s > binvar_length(src) || !w[k + 2])
                return binvar_error(cname, 3);
            // A count of -1, or one past the end, means up to the end: from byte 8 of 10 there are
            // 3 to copy. A count of 0 or another negative number copies nothing and is not an
            // error.
            int64_t m = binvar_number(w[k + 2]);
            int64_t avail = binvar_length(src) - s + 1;
            len = m == -1 || m > avail ? avail : m;
            if (len <= 0)
                return 1;
            // Through a copy, so that overlapping ranges of one variable copy correctly.
            unsigned char *from = (unsigned char *)binvar_data(src) + s - 1;
            bytes.assign(from, from + len);
            // The source is cleared after its bytes are saved and before the target is written, so
            // where the two ranges overlap the copied bytes remain. from is not used later, as
            // growing the same variable may move the buffer.
            if (zero)
                memset(from, 0, (size_t)len);
        } else if (text) {
            cmd->buf1[0] = 0;
            script_join_words(k, cmd->buf1, w);
            len = (int64_t)strlen(cmd->buf1);
            if (len == 0)
                return binvar_error(cname, 0);
            bytes.assign((unsigned char *)cmd->buf1, (unsigned char *)cmd->buf1 + len);
        } else {
            value = binvar_byte_word(w[k]);
        }
        // The last position written, counted from 1: 3 bytes at position 5 end at 7.
        int64_t end = pos + len - 1;
        TextLine *var = binvar_find(target, work);
        if (!var) {
            // The limit is tested first because the capacity is narrowed to int. Bytes in front of
            // the start position stay zero from the allocation.
            if (end > BINVAR_MAX_LENGTH || !(var = binvar_create(target, (int)end + 1, cmd->invocation)))
                return binvar_error(cname, 2);
            binvar_length(var) = (intptr_t)end;
        } else if (binvar_length(var) < end) {
            if (!binvar_grow(var, end))
                return binvar_error(cname, 2);
            // Set only after growing, since binvar_grow uses the old length to find where clearing
            // starts.
            binvar_length(var) = (intptr_t)end;
        }
        unsigned char *at = (unsigned char *)binvar_data(var) + pos - 1;
        if (copy || text)
            memcpy(at, bytes.data(), (size_t)len);
        else
            *at = (unsigned char)value;
        // The variable now ends at the last byte written. For a list of byte words this happens
        // after each one and the next word lengthens it again, so the end result is a cut after
        // the last word.
        if (cut) {
            binvar_length(var) = (intptr_t)end;
            binvar_data(var)[end] = 0;
        }
        if (copy || text)
            break;
        pos++;
        k++;
    }
    return 1;
}

// Words that are not valid names and names that no variable has are passed over without an error.
int cmd_bunset(CommandContext *cmd)
{
    char work[BUF_LINE];
    for (int i = 1; cmd->words[i]; i++)
        if (binvar_valid_name(cmd->words[i]))
            if (TextLine *v = binvar_find(cmd->words[i], work))
                binvar_remove(v);
    return 1;
}

// Builds a table from the old and new pairs, then makes one pass over the data. With the pairs 1 2
// and 2 3, the bytes 1 2 become 2 3; the first byte is not changed twice.
int cmd_breplace(CommandContext *cmd)
{
    char **w = cmd->words;
    if (!w[1] || !w[2] || !w[3])
        return binvar_error("breplace", 0);
    char work[BUF_LINE];
    TextLine *var = binvar_valid_name(w[1]) ? binvar_find(w[1], work) : nullptr;
    if (!var)
        return binvar_error("breplace", 3);
    // One table of what every byte value becomes: later pairs see the values as they were.
    int map[256];
    for (int b = 0; b < 256; b++)
        map[b] = -1;
    // A last word without a partner is ignored.
    for (int k = 2; w[k] && w[k + 1]; k += 2) {
        unsigned old = binvar_byte_word(w[k]);
        // The first pair for a value wins. An old value above 255 matches no byte and is skipped,
        // while a new one keeps its low 8 bits, so 300 is written as 44.
        if (old < 256 && map[old] < 0)
            map[old] = (int)(binvar_byte_word(w[k + 1]) & 0xFF);
    }
    unsigned char *d = (unsigned char *)binvar_data(var);
    for (intptr_t j = 0; j < binvar_length(var); j++)
        if (map[d[j]] >= 0)
            d[j] = (unsigned char)map[d[j]];
    return 1;
}

// ---- Identifiers -------------------------------------------------------------------------

static int binvar_empty(IdfCall *call)
{
    call->value[0] = 0;
    return idf_done(call);
}

static int binvar_fail(IdfCall *call, int code)
{
    idf_done(call);
    return idf_fail(call, code);
}

// Reads the length, one value or a range from a variable. The second argument is a position N,
// "N-M" or "N-"; a third argument is a count from N. Any N below 1 asks for the length, even when
// a range is given.
int idf_bvar(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 2, 3, &answer))
        return answer;
    int argc = idf_arg_count(call);
    for (int a = 0; a < argc; a++)
        if (!*idf_arg_text(call, a))
            return binvar_empty(call);
    const char *name = idf_arg_text(call, 0);
    const char *end_text = nullptr;
    long long n = idf_read_int(idf_arg_text(call, 1), &end_text);
    int range = 0;
    long long last = LLONG_MAX;
    // "3-5" ends at 5, and "3-" leaves last at the largest value, to be cut to the length later.
    // An end of 0 or less gives an empty result.
    if (end_text && *end_text == '-') {
        range = 1;
        if (end_text[1]) {
            last = idf_read_int(end_text + 1);
            if (last <= 0)
                return binvar_empty(call);
        }
    }
    if (argc == 3) {
        long long m = idf_read_int(idf_arg_text(call, 2));
        if (m < 1)
            return binvar_empty(call);
        range = 1;
        // The count replaces any end given with a dash: from 4, a count of 3 ends at 6. A sum that
        // would overflow becomes the largest value instead.
        last = n > LLONG_MAX - m ? LLONG_MAX : n + m - 1;
    }
    TextLine *var = binvar_find(name, call->work1);
    const char *prop = idf_property(call);
    // For a variable that does not exist, a range is an error, the length is 0 and a single
    // position is empty.
    if (!var) {
        if (range)
            return binvar_fail(call, IDF_ERR_INVALID);
        buf_copy(call->value, BUF_LINE, n <= 0 ? "0" : "");
        return idf_done(call);
    }
    long long length = binvar_length(var);
    const unsigned char *d = (const unsigned char *)binvar_data(var);
    if (n < 1) {
        snprintf(call->value, BUF_LINE, "%lld", length);
        return idf_done(call);
    }
    if (n > length)
        return binvar_empty(call);
    if (range) {
        if (last > length)
            last = length;
        int as_text = strcasecmp(prop, "text") == 0;
        char *out = call->value;
        size_t used = 0;
        // An end before the start, as in "5-3", makes no round and gives an empty result. As text
        // the output stops at the first zero byte; otherwise the values are decimal numbers with
        // spaces between.
        for (long long j = n - 1; j < last; j++) {
            char piece[8];
            int k;
            if (as_text) {
                if (!d[j])
                    break;
                piece[0] = (char)d[j];
                k = 1;
            } else {
                k = snprintf(piece, sizeof piece, used ? " %u" : "%u", d[j]);
            }
            // A range too long for the line buffer fails as a whole and is not cut short.
            if (used + (size_t)k > (size_t)BUF_LINE_CAP)
                return binvar_fail(call, IDF_ERR_LINE_TOO_LONG);
            memcpy(out + used, piece, (size_t)k);
            used += (size_t)k;
        }
        out[used] = 0;
        return idf_done(call);
    }
    const unsigned char *b = d + n - 1;
    if (strcasecmp(prop, "text") == 0) {
        call->value[0] = (char)b[0];
        call->value[1] = 0;
    } else if (strcasecmp(prop, "word") == 0 || strcasecmp(prop, "nword") == 0) {
        // Both bytes must lie within the data, so a word read at the last position is empty.
        if (n + 1 > length)
            return binvar_empty(call);
        // The leading n of the property picks the high byte first: bytes 1 2 give 513 for word and
        // 258 for nword.
        unsigned v = prop[0] == 'n' || prop[0] == 'N' ? b[0] * 256u + b[1] : b[0] + b[1] * 256u;
        snprintf(call->value, BUF_LINE, "%u", v);
    } else if (strcasecmp(prop, "long") == 0 || strcasecmp(prop, "nlong") == 0) {
        if (n + 3 > length)
            return binvar_empty(call);
        // Each byte is widened to unsigned before the shift, since a byte of 128 or more shifted
        // by 24 would overflow an int. Bytes 1 0 0 0 give 1 for long and 16777216 for nlong.
        uint32_t v = prop[0] == 'n' || prop[0] == 'N'
                         ? (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3]
                         : (uint32_t)b[3] << 24 | (uint32_t)b[2] << 16 | (uint32_t)b[1] << 8 | b[0];
        snprintf(call->value, BUF_LINE, "%lu", (unsigned long)v);
    } else {
        snprintf(call->value, BUF_LINE, "%u", b[0]);
    }
    return idf_done(call);
}

// Folds only the ASCII letters, whatever the locale, so other byte values compare exactly.
static unsigned char binvar_lower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? (unsigned char)(c + 32) : c;
}

// Answers the position, counted from 1, of the first match at or after N, or 0 when there is none.
// Text is compared without regard to ASCII case and byte values exactly; a missing variable is an
// error.
int idf_bfind(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 3, 3, 3, &answer))
        return answer;
    for (int a = 0; a < 3; a++)
        if (!*idf_arg_text(call, a))
            return binvar_empty(call);
    TextLine *var = binvar_find(idf_arg_text(call, 0), call->work1);
    if (!var)
        return binvar_fail(call, IDF_ERR_INVALID);
    long long n = idf_read_int(idf_arg_text(call, 1));
    if (n < 1)
        n = 1;
    long long length = binvar_length(var);
    const char *search = idf_arg_text(call, 2);
    int as_text = strcasecmp(idf_property(call), "text") == 0;
    // A search that holds anything but digits and spaces is taken as text without the property:
    // "65 66" means two byte values, "65a" three characters.
    for (const char *p = search; *p && !as_text; p++)
        if (!isdigit((unsigned char)*p) && *p != ' ')
            as_text = 1;
    std::vector<unsigned char> needle;
    int beyond_byte = 0;  // a value above 255 is in no byte: nothing matches
    if (as_text) {
        for (const char *p = search; *p; p++)
            needle.push_back(binvar_lower((unsigned char)*p));
    } else {
        for (const char *p = search; *p;) {
            while (*p == ' ')
                p++;
            if (!*p)
                break;
            unsigned long value = strtoul(p, nullptr, 10);
            beyond_byte |= value > 255;
            needle.push_back((unsigned char)value);
            while (isdigit((unsigned char)*p))
                p++;
        }
    }
    long long found = 0;
    // An empty needle skips the search and leaves the answer at 0; the loop below relies on there
    // being a first byte.
    size_t k = beyond_byte ? 0 : needle.size();
    const unsigned char *d = (const unsigned char *)binvar_data(var);
    if (n <= length && k && (long long)k <= length) {
        for (long long j = n - 1; j + (long long)k <= length; j++) {
            if (as_text) {
                size_t m = 0;
                while (m < k && binvar_lower(d[j + m]) == needle[m])
                    m++;
                if (m == k) {
                    found = j + 1;
                    break;
                }
            } else {
                // Jumps to the next place where the first byte occurs, looking only at starts that
                // leave room for the whole needle: with 10 bytes of data, a needle of 3 and j at
                // 0, that is 8 starts.
                const void *hit = memchr(d + j, needle[0], (size_t)(length - (long long)k - j + 1));
                if (!hit)
                    break;
                j = (const unsigned char *)hit - d;
                if (memcmp(d + j, needle.data(), k) == 0) {
                    found = j + 1;
                    break;
                }
            }
        }
    }
    snprintf(call->value, BUF_LINE, "%lld", found);
    return idf_done(call);
}
