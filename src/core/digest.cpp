/*
 * Computes MD5, SHA-1 and CRC-32 values and writes digests as hexadecimal. MD5 and SHA-1 run as
 * init, any number of updates, then final; both send their input through one block feeder that
 * calls the transform for every full 64 bytes. The final step pads through the same update path,
 * so it changes the counts it reads. The CRC functions wrap zlib and need no context.
 */
#include "core/digest.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace {

// n has to be 1 to 31; with 0 the right shift would be by 32, which is undefined.
inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Built byte by byte, so neither the machine's byte order nor the alignment of p matters. MD5 uses
// this order and SHA-1 the big-endian one.
inline uint32_t load_le(const unsigned char *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

inline uint32_t load_be(const unsigned char *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}

inline void store_le(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)v; p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16); p[3] = (unsigned char)(v >> 24);
}

inline void store_be(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)(v >> 24); p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8); p[3] = (unsigned char)v;
}

// Shared block feeder of MD5 and SHA-1: both keep a 64-bit bit count and a 64-byte buffer.
template <typename Transform, typename State>
void feed_blocks(uint32_t count[2], unsigned char buffer[64], State state, const unsigned char *in, int length,
                 Transform transform)
{
    // The fill level of the buffer is not stored; it follows from the bit count, as bytes modulo
    // 64.
    unsigned int have = (count[0] >> 3) & 63;
    uint32_t bits = (uint32_t)length << 3;
    count[0] += bits;
    // An unsigned sum smaller than what was added has wrapped, so a carry goes to the high half.
    if (count[0] < bits)
        count[1]++;
    // Adds the top three bits of length that the shift by 3 lost: 0x20000000 bytes give bits 0 and
    // add 1 here.
    count[1] += (uint32_t)length >> 29;

    unsigned int i = 0;
    unsigned int len = (unsigned int)length;
    // With 60 bytes held and 100 coming in, 4 fill the buffer, 64 are transformed straight from
    // the input and 32 are kept for the next call.
    if (have + len >= 64) {
        unsigned int fill = 64 - have;
        memcpy(buffer + have, in, fill);
        transform(state, buffer);
        for (i = fill; i + 63 < len; i += 64)
            transform(state, in + i);
        have = 0;
    }
    memcpy(buffer + have, in + i, len - i);
}

// One set bit, then zeros. The padding is at most 64 bytes, so this array covers the longest case.
const unsigned char md5_padding[64] = {0x80};

}  // namespace

// ---------------------------------------------------------------- MD5

void md5_init(Md5Context *ctx)
{
    ctx->count[0] = ctx->count[1] = 0;
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
    memset(ctx->buffer, 0, sizeof ctx->buffer);
}

// Expands to two statements, so it cannot be the body of an if without braces. The calls rotate
// the order of the register names instead of moving values between registers.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
    (a) += f((b), (c), (d)) + (x) + (uint32_t)(t); \
    (a) = rol((a), (s)) + (b)
// Picks bits of y where x is set and bits of z elsewhere; MD5_G does the same with z choosing
// between x and y.
#define MD5_F(x, y, z) (((x) & (y)) | (~(x) & (z)))
#define MD5_G(x, y, z) (((x) & (z)) | ((y) & ~(z)))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

void md5_transform(uint32_t state[4], const unsigned char block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; i++)
        x[i] = load_le(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    // The first round takes the words in order. The later rounds step the index by 5, 3 and 7
    // modulo 16, so each round uses every word once.
    MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

    // Word index starts at 1 and steps by 5: 1, 6, 11, 0 and so on.
    MD5_STEP(MD5_G, a, b, c, d, x[1], 0xf61e2562, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[6], 0xc040b340, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[11], 0x265e5a51, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[0], 0xe9b6c7aa, 20);
    MD5_STEP(MD5_G, a, b, c, d, x[5], 0xd62f105d, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[10], 0x02441453, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[15], 0xd8a1e681, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[4], 0xe7d3fbc8, 20);
    MD5_STEP(MD5_G, a, b, c, d, x[9], 0x21e1cde6, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[14], 0xc33707d6, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[3], 0xf4d50d87, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[8], 0x455a14ed, 20);
    MD5_STEP(MD5_G, a, b, c, d, x[13], 0xa9e3e905, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[2], 0xfcefa3f8, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[7], 0x676f02d9, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[12], 0x8d2a4c8a, 20);

    // Starts at 5 and steps by 3: 5, 8, 11, 14, 1.
    MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

    // Starts at 0 and steps by 7: 0, 7, 14, 5.
    MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

    // Adding to the old state, not replacing it, chains this block to the ones before.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void md5_update(Md5Context *ctx, const void *data, int length)
{
    if (length <= 0 || !data)
        return;
    feed_blocks(ctx->count, ctx->buffer, ctx->state, (const unsigned char *)data, length, md5_transform);
}

void md5_final(Md5Context *ctx, unsigned char out[16])
{
    unsigned char bits[8];
    // The length is saved before padding, because md5_update counts the padding bytes as well.
    store_le(bits, ctx->count[0]);
    store_le(bits + 4, ctx->count[1]);
    unsigned int have = (ctx->count[0] >> 3) & 63;
    // Pads to 56 modulo 64, leaving room for the 8 length bytes. With 3 bytes held the padding is
    // 53; with 56 held it is 64 and a further block is used.
    unsigned int pad = have < 56 ? 56 - have : 120 - have;
    md5_update(ctx, md5_padding, (int)pad);
    // These 8 bytes complete a block, so the last transform runs before the state is read.
    md5_update(ctx, bits, 8);
    for (int i = 0; i < 4; i++)
        store_le(out + 4 * i, ctx->state[i]);
    // The starting state is cleared too, so the context needs md5_init before it is used again.
    memset(ctx, 0, sizeof *ctx);
}

const unsigned char *md5_digest(const void *data, int length)
{
    static unsigned char digest[16];
    Md5Context ctx;
    md5_init(&ctx);
    md5_update(&ctx, data, length);
    md5_final(&ctx, digest);
    return digest;
}

// ---------------------------------------------------------------- SHA-1

void sha1_init(Sha1Context *ctx)
{
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
    ctx->state[4] = 0xc3d2e1f0;
    ctx->count[0] = ctx->count[1] = 0;
    memset(ctx->buffer, 0, sizeof ctx->buffer);
}

void sha1_transform(uint32_t state[5], const unsigned char block[64])
{
    uint32_t w[80];
    for (int i = 0; i < 16; i++)
        w[i] = load_be(block + 4 * i);
    // Stretches the 16 message words to 80, each from four earlier ones, so the loop has to run
    // upwards.
    for (int i = 16; i < 80; i++)
        w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    // Captures the registers by reference. The argument f is worked out by the caller before the
    // registers move, so it sees the values of the previous round.
    auto round = [&](uint32_t f, uint32_t k, uint32_t w_i) {
        uint32_t t = rol(a, 5) + f + e + k + w_i;
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = t;
    };
    for (int i = 0; i < 20; i++)
        round((b & c) | (~b & d), 0x5a827999, w[i]);
    for (int i = 20; i < 40; i++)
        round(b ^ c ^ d, 0x6ed9eba1, w[i]);
    // The majority function: a result bit is set where at least two of b, c and d have it set.
    for (int i = 40; i < 60; i++)
        round((b & c) | (b & d) | (c & d), 0x8f1bbcdc, w[i]);
    for (int i = 60; i < 80; i++)
        round(b ^ c ^ d, 0xca62c1d6, w[i]);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void sha1_update(Sha1Context *ctx, const void *data, int length)
{
    if (length <= 0 || !data)
        return;
    feed_blocks(ctx->count, ctx->buffer, ctx->state, (const unsigned char *)data, length, sha1_transform);
}

// The output comes first here, the reverse of md5_final.
void sha1_final(unsigned char out[20], Sha1Context *ctx)
{
    unsigned char bits[8];
    // SHA-1 stores the length big-endian, so the high half of the count goes first.
    store_be(bits, ctx->count[1]);
    store_be(bits + 4, ctx->count[0]);
    unsigned int have = (ctx->count[0] >> 3) & 63;
    unsigned int pad = have < 56 ? 56 - have : 120 - have;
    sha1_update(ctx, md5_padding, (int)pad);
    sha1_update(ctx, bits, 8);
    for (int i = 0; i < 5; i++)
        store_be(out + 4 * i, ctx->state[i]);
    memset(ctx, 0, sizeof *ctx);
}

// ---------------------------------------------------------------- CRC-32

uint32_t crc32_update(uint32_t crc, const void *data, int length)
{
    // Returning crc keeps the running value over an empty piece; zlib's crc32 would answer a null
    // buffer with its initial value.
    if (length <= 0 || !data)
        return crc;
    // zlib does the inversion before and after by itself, so the result can be passed straight
    // back in for the next piece.
    return (uint32_t)crc32((uLong)crc, (const Bytef *)data, (uInt)length);
}

uint32_t crc32_buffer(const void *data, int length)
{
    return crc32_update(0, data, length);
}

uint32_t crc32_file(const char *path)
{
    if (!path || !*path)
        return 0;
    FILE *f = fopen(path, "rb");
    if (!f)
        return 0;
    unsigned char block[4096];
    uint32_t crc = 0;
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0)
        crc = crc32_update(crc, block, (int)n);
    // fread returns 0 both at the end of the file and on an error, so only this tells them apart,
    // and it has to be asked before fclose. A result of 0 is also the CRC of an empty file.
    int failed = ferror(f);
    fclose(f);
    return failed ? 0 : crc;
}

void digest_to_hex(const unsigned char *digest, int length, char *out)
{
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < length; i++) {
        // High digit first: the byte 0xAF becomes "af".
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 15];
    }
    // A length of 0 or less still leaves an empty, terminated string.
    out[2 * (length > 0 ? length : 0)] = 0;
}
