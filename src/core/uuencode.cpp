/*
 * Converts bytes to uuencoded lines and back. In each direction a line function reports how much
 * it took and wrote, and a driver loops over it. The driver's chunk argument picks the work: 0
 * writes the number of lines as text, a positive number handles that one line, counted from 1, and
 * a negative number handles them all. The encoder puts no line break between lines; the length
 * character that starts each one tells the decoder where the next begins.
 */
#include "core/uuencode.h"

#include <cstdio>
#include <cstring>

namespace {

inline char uu_char(unsigned int v)
{
    // Masking here lets callers pass shifted values with extra high bits.
    v &= 63;
    return v ? (char)(32 + v) : '`';
}

// Space (32) and backquote (96) are both accepted, and both decode to 0.
inline bool uu_valid(unsigned char c) { return c >= 32 && c <= 96; }

}  // namespace

void uu_encode_line(const unsigned char *data, int remaining, char *out, int space, int *taken, int *written)
{
    *taken = 0;
    *written = 0;
    int n = remaining < UU_LINE_BYTES ? remaining : UU_LINE_BYTES;
    if (n <= 0)
        return;
    // Four bytes make two groups and need 1 + 2 * 4 = 9 characters; the test below also demands
    // room for the terminator, so space must be at least 10.
    int need = 1 + (n + 2) / 3 * 4;
    if (need >= space)
        return;
    int w = 0;
    out[w++] = (char)(32 + n);
    for (int i = 0; i < n; i += 3) {
        unsigned int b0 = data[i];
        unsigned int b1 = i + 1 < n ? data[i + 1] : 0;
        unsigned int b2 = i + 2 < n ? data[i + 2] : 0;
        // Example: the bytes 43 61 74 split into 16, 54, 5 and 52 and become "0V%T".
        out[w++] = uu_char(b0 >> 2);
        out[w++] = uu_char((b0 << 4) | (b1 >> 4));
        out[w++] = uu_char((b1 << 2) | (b2 >> 6));
        out[w++] = uu_char(b2);
    }
    out[w] = 0;
    *taken = n;
    *written = w;
}

int uu_encode(const unsigned char *data, int length, char *out, int out_size, int chunk)
{
    if (out && out_size > 0)
        memset(out, 0, (size_t)out_size);
    if (!out || out_size <= 0)
        return 0;
    if (!data || length < 0)
        length = 0;
    if (chunk == 0) {
        int lines = (length + UU_LINE_BYTES - 1) / UU_LINE_BYTES;
        snprintf(out, (size_t)out_size, "%d", lines);
        return lines;
    }
    int at = 0, produced = 0, line = 0;
    if (chunk > 0) {
        at = (chunk - 1) * UU_LINE_BYTES;
        if (chunk > (length + UU_LINE_BYTES - 1) / UU_LINE_BYTES)
            return 0;
    }
    while (at < length) {
        int taken, written;
        uu_encode_line(data + at, length - at, out + produced, out_size - produced, &taken, &written);
        // The next line does not fit; the whole lines before it stay in the result.
        if (taken <= 0 || written <= 0)
            break;
        produced += written;
        at += taken;
        line++;
        if (chunk > 0)
            break;
    }
    out[produced] = 0;
    return produced;
}

void uu_decode_line(const char *text, int length, unsigned char *out, int space, int *taken, int *written)
{
    *taken = 0;
    *written = 0;
    if (!text || length <= 0 || !text[0])
        return;
    // The mask turns a backquote into length 0; such a line takes one character, writes nothing
    // and ends the driver's loop.
    int n = ((unsigned char)text[0] - 32) & 63;
    int pos = 1, w = 0;
    while (n > 0 && pos < length && text[pos]) {
        // A short last group of 1 or 2 bytes is spread over 2 or 3 characters; the others are
        // fill.
        int want = n >= 3 ? 4 : n + 1;
        unsigned int v[4] = {0, 0, 0, 0};
        for (int k = 0; k < want; k++) {
            // A position past the end reads as 0, which is not a valid character, so a group cut
            // short is an error.
            unsigned char c = pos + k < length ? (unsigned char)text[pos + k] : 0;
            if (!uu_valid(c)) {
                *taken = *written = -1;
                return;
            }
            v[k] = (c - 32u) & 63;  // '`' stands for 0
        }
        unsigned char bytes[3] = {(unsigned char)((v[0] << 2) | (v[1] >> 4)), (unsigned char)((v[1] << 4) | (v[2] >> 2)),
                                  (unsigned char)((v[2] << 6) | v[3])};
        int count = n >= 3 ? 3 : n;
        for (int k = 0; k < count; k++) {
            // One byte stays free for the terminator; nothing is written past the space.
            if (w + 1 >= space) {
                *taken = *written = -1;
                return;
            }
            out[w++] = bytes[k];
        }
        n -= 3;
        // The unread fill characters of a short last group are passed over only where the
        // text has them, so the line never takes more than is there.
        int step = want;
        while (step < 4 && pos + step < length && text[pos + step])
            step++;
        pos += step;
    }
    *taken = pos;
    *written = w;
}

int uu_decode(const char *text, int length, unsigned char *out, int out_size, int chunk)
{
    if (out && out_size > 0)
        memset(out, 0, (size_t)out_size);
    if (!out || out_size <= 0)
        return 0;
    if (!text || length < 0)
        length = 0;
    int at = 0, produced = 0, count = 0;
    unsigned char line[UU_LINE_BYTES + 2];
    while (at < length && text[at]) {
        int taken, written;
        // For the whole text, lines decode straight into out. Otherwise they go through the
        // scratch line, so lines passed over leave out untouched.
        int room = chunk < 0 ? out_size - produced : (int)sizeof line;
        unsigned char *dest = chunk < 0 ? out + produced : line;
        uu_decode_line(text + at, length - at, dest, room, &taken, &written);
        // On an error the bytes of the groups before the bad one stay in out, past the
        // counted length: a text result shows them, a byte count does not.
        if (taken < 0)
            break;
        if (written <= 0)
            break;
        count++;
        at += taken;
        if (chunk < 0) {
            produced += written;
            if (produced >= out_size - 1)
                break;
            continue;
        }
        if (chunk > 0 && count == chunk) {
            // A line that leaves no room for its terminator gives 0 and an empty out, not a
            // shortened line.
            if (written >= out_size)
                return 0;
            memcpy(out, line, (size_t)written);
            out[written] = 0;
            return written;
        }
    }
    if (chunk == 0) {
        snprintf((char *)out, (size_t)out_size, "%d", count);
        return count;
    }
    if (chunk > 0)
        return 0;
    return produced;
}
