// Reading the update check's answer. The answer is a short text from our own address, but it
// arrives over the network: every value is bounded by the caller's buffer.
#include "media/update.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Turns the answer's text into bounded strings and numbers, and decides from them whether a
// version is newer and when the next check falls. update_normalise has to run first, because
// update_attr finds attributes by the blank before them and would miss one that follows a line
// break. A value it extracts then goes to update_hex, update_next_from_days or
// update_version_fields, which splits at commas. The functions share no state: results go into the
// caller's buffers or the return value.
void update_normalise(char *text)
{
    if (!text)
        return;
    char *out = text;
    int blank = 0;
    for (const char *in = text; *in; in++) {
        char c = (*in == '\r' || *in == '\n') ? ' ' : *in;
        if (c == ' ') {
            if (blank)
                continue;
            blank = 1;
        } else {
            blank = 0;
        }
        *out++ = c;
    }
    if (out > text && out[-1] == ' ')
        out--;
    *out = 0;
}

int update_attr(const char *answer, const char *name, char *out, size_t size)
{
    if (size)
        out[0] = 0;
    if (!answer || !name || !*name || !size)
        return 0;
    const size_t n = strlen(name);
    // Each blank is tried as the start of an attribute. The '=' must follow the name directly, so
    // "version" does not match " versions=".
    for (const char *at = strchr(answer, ' '); at; at = strchr(at + 1, ' ')) {
        if (strncasecmp(at + 1, name, n) != 0 || at[1 + n] != '=')
            continue;
        const char *v = at + 2 + n, *end;
        if (*v == '"' || *v == '\'') {
            const char quote = *v++;
            end = strchr(v, quote);
            // Without a closing quote the value runs to the end of the answer.
            if (!end)
                end = v + strlen(v);
        } else {
            end = strchr(v, ' ');
            if (!end)
                end = v + strlen(v);
        }
        while (v < end && *v == ' ')
            v++;
        while (end > v && end[-1] == ' ')
            end--;
        // An empty first occurrence ends the search; a later one of the same name is not tried.
        if (end == v)
            return 0;
        size_t len = (size_t)(end - v);
        if (len >= size)
            len = size - 1;
        memcpy(out, v, len);
        out[len] = 0;
        return 1;
    }
    return 0;
}

// "6.3" gives 6 and 30, "6.25" gives 6 and 25. Null, or nothing after the dot, leaves 0 and 0.
static void update_split_version(const char *text, long *major, long *minor)
{
    *major = *minor = 0;
    const char *dot = text ? strchr(text, '.') : nullptr;
    if (!dot || !dot[1])
        return;
    *major = strtol(text, nullptr, 10);
    *minor = strtol(dot + 1, nullptr, 10);
    if (*minor < 10)
        *minor *= 10;
}

int update_version_newer(const char *announced, const char *running)
{
    long a_major, a_minor, r_major, r_minor;
    update_split_version(announced, &a_major, &a_minor);
    update_split_version(running, &r_major, &r_minor);
    return a_major > r_major || (a_major == r_major && a_minor > r_minor);
}

int update_check_due(int64_t now, int64_t next)
{
    return now >= next || next - now > 30 * (int64_t)86400;
}

int64_t update_next_from_days(int64_t now, const char *days)
{
    // strtol would accept leading blanks or a sign, so the first character must be a digit.
    if (!days || !isdigit((unsigned char)*days))
        return -1;
    char *end;
    long d = strtol(days, &end, 10);
    if (*end || d < 1 || d > 30)
        return -1;
    return now + d * (int64_t)86400;
}

uint32_t update_hex(const char *text)
{
    // Hex digits only, at most eight: no sign, spaces or "0x" before them.
    uint32_t n = 0;
    size_t len = 0;
    for (; text[len]; len++) {
        char c = text[len];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                        : -1;
        // Eight digits fill the 32 bits exactly; a ninth makes the whole text 0. "1f" gives 1 * 16
        // + 15 = 31.
        if (digit < 0 || len >= 8)
            return 0;
        n = n * 16 + (uint32_t)digit;
    }
    return n;
}

void update_version_fields(const char *value, uint32_t *program, char *version, char *get, uint32_t *crc,
                           char *news, size_t size)
{
    // Hex text cut to 15 characters is still longer than eight, so update_hex rejects it rather
    // than reading a shortened number.
    char program_text[16], crc_text[16];
    char *fields[] = {program_text, version, get, crc_text, news};
    const size_t sizes[] = {sizeof program_text, size, size, sizeof crc_text, size};
    // Cleared up front, since the loop below stops at the last comma and leaves later fields
    // untouched.
    for (int i = 0; i < 5; i++)
        if (sizes[i])
            fields[i][0] = 0;
    const char *at = value ? value : "";
    for (int i = 0; i < 5 && at; i++) {
        const char *comma = strchr(at, ',');
        const char *end = comma ? comma : at + strlen(at);
        const char *from = at;
        while (from < end && *from == ' ')
            from++;
        while (end > from && end[-1] == ' ')
            end--;
        if (sizes[i]) {
            size_t len = (size_t)(end - from);
            if (len >= sizes[i])
                len = sizes[i] - 1;
            memcpy(fields[i], from, len);
            fields[i][len] = 0;
        }
        at = comma ? comma + 1 : nullptr;
    }
    *program = update_hex(program_text);
    *crc = update_hex(crc_text);
}
