/*
 * Converts between bytes and Base64 text one chunk at a time. The two public loops normalise their
 * arguments, then call the chunk workers, which pass bits through an accumulator. Each loop either
 * joins the pieces, picks one by its 1-based number, or counts them. No state is kept between
 * calls, so asking for chunk N when decoding walks the text from its start again.
 */
#include "core/base64.h"

#include <cstdio>
#include <cstring>

namespace {

const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void clear_out(void *out, int out_size)
{
    if (out && out_size > 0)
        memset(out, 0, (size_t)out_size);
}

}  // namespace

int base64_char_value(int c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    if (c == '=')
        return -2;
    return -1;
}

int base64_encode_chunk(const unsigned char *data, int length, char *out, int space)
{
    int n = length < BASE64_CHUNK_BYTES ? length : BASE64_CHUNK_BYTES;
    if (n <= 0)
        return 0;
    // Every started group of 3 bytes takes 4 characters: 45 bytes give 60, 1 byte gives 4. The
    // equal case fails too, because the terminator needs a place.
    int need = (n + 2) / 3 * 4;
    if (need >= space)
        return -1;
    unsigned int acc = 0;
    int bits = 0, w = 0;
    for (int i = 0; i < n; i++) {
        acc = (acc << 8) | data[i];
        bits += 8;
        // At most 4 bits wait here between bytes, so old bits shifted out of the top of acc are
        // ones already written.
        while (bits >= 6) {
            bits -= 6;
            out[w++] = alphabet[(acc >> bits) & 63];
        }
    }
    // 2 or 4 bits are left when n is no multiple of 3; they are filled with zero bits on the
    // right. The byte 0x41 gives "QQ" and then "==".
    if (bits > 0)
        out[w++] = alphabet[(acc << (6 - bits)) & 63];
    while (w < need)
        out[w++] = '=';
    out[w] = 0;
    return w;
}

int base64_encode(const unsigned char *data, int length, char *out, int out_size, int chunk)
{
    clear_out(out, out_size);
    if (!out || out_size <= 0)
        return chunk == 0 ? 0 : -1;
    if (length < 0 || !data)
        length = 0;
    // Rounds up: 45 bytes are 1 chunk, 46 are 2, and 0 bytes are none.
    int chunks = (length + BASE64_CHUNK_BYTES - 1) / BASE64_CHUNK_BYTES;
    if (chunk == 0) {
        snprintf(out, (size_t)out_size, "%d", chunks);
        return chunks;
    }
    if (chunk > 0) {
        if (chunk > chunks)
            return 0;
        int at = (chunk - 1) * BASE64_CHUNK_BYTES;
        int w = base64_encode_chunk(data + at, length - at, out, out_size);
        if (w < 0) {
            out[0] = 0;
            return 0;
        }
        return w;
    }
    int produced = 0;
    // 45 is a multiple of 3, so padding can appear only in the last chunk and the pieces join into
    // one valid form.
    for (int at = 0; at < length; at += BASE64_CHUNK_BYTES) {
        int w = base64_encode_chunk(data + at, length - at, out + produced, out_size - produced);
        if (w < 0)
            break;
        produced += w;
    }
    out[produced] = 0;
    return produced;
}

int base64_decode_chunk(const char *text, int length, unsigned char *out, int space, int *taken, int *stop)
{
    int i = 0, chars = 0, w = 0, bits = 0;
    unsigned int acc = 0;
    *stop = 0;
    while (i < length && text[i] && chars < BASE64_CHUNK_CHARS) {
        unsigned char c = (unsigned char)text[i];
        if (c == '\n') {
            *stop = 1;
            break;
        }
        int v = base64_char_value(c);
        // The '=' is consumed, while a line feed above is left out of the taken count.
        if (v == -2) {
            *stop = 1;
            i++;
            break;
        }
        i++;
        if (v < 0)
            continue;
        chars++;
        acc = (acc << 6) | (unsigned int)v;
        bits += 6;
        // Leftover bits below a whole byte are dropped at the end; 60 characters give exactly 45
        // bytes.
        if (bits >= 8) {
            bits -= 8;
            if (w + 1 >= space) {
                *taken = i;
                return -1;
            }
            out[w++] = (unsigned char)(acc >> bits);
        }
    }
    if (i >= length || !text[i])
        *stop = 1;
    *taken = i;
    return w;
}

int base64_decode(const char *text, int length, unsigned char *out, int out_size, int chunk)
{
    clear_out(out, out_size);
    if (!out || out_size <= 0)
        return chunk == 0 ? 0 : -1;
    if (!text || length < 0)
        length = 0;
    int produced = 0, at = 0, count = 0, stop = 0;
    // The spare byte meets the worker's rule of keeping one free, so a full 45-byte chunk fits.
    unsigned char piece[BASE64_CHUNK_BYTES + 1];
    while (!stop && at < length && text[at]) {
        int taken = 0;
        int w = base64_decode_chunk(text + at, length - at, piece, (int)sizeof piece, &taken, &stop);
        if (w <= 0 && taken == 0)
            break;
        at += taken;
        if (w <= 0 && stop)
            break;  // nothing but skipped characters before the end
        count++;
        if (chunk == 0)
            continue;
        if (chunk > 0 && count != chunk)
            continue;
        if (w >= out_size - produced)
            break;  // would fill the output: the chunk fails
        memcpy(out + produced, piece, (size_t)w);
        produced += w;
        if (chunk > 0)
            break;
    }
    if (chunk == 0) {
        snprintf((char *)out, (size_t)out_size, "%d", count);
        return count;
    }
    // The text ended before the wanted chunk was reached; out is still cleared.
    if (chunk > 0 && count != chunk)
        return 0;
    out[produced] = 0;
    return produced;
}
