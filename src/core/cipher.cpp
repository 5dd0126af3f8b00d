/*
 * Enciphers short texts for storage and reads them back. Enciphering runs from the key text
 * through its MD5 digest to a Blowfish schedule, then through cipher feedback to Base64;
 * deciphering decodes first and runs the same feedback step. Both directions derive the schedule
 * and the starting vector from the key text alone, so nothing but the Base64 form is stored. The
 * key text setting is kept here but is not applied by itself: callers pass a key text.
 */
#include "core/cipher.h"

#include <cstring>
#include <vector>

#include "core/base64.h"
#include "core/blowfish_pi.h"
#include "core/digest.h"
#include "core/text.h"

namespace {

char key_text_setting[BUF_NAME] = "plumk";

inline uint32_t bf_f(const BlowfishSchedule *k, uint32_t x)
{
    return ((k->s[0][x >> 24] + k->s[1][(x >> 16) & 255]) ^ k->s[2][(x >> 8) & 255]) + k->s[3][x & 255];
}

}  // namespace

const char *cipher_key_text()
{
    return key_text_setting;
}

void cipher_set_key_text(const char *key_text)
{
    buf_copy(key_text_setting, key_text && *key_text ? key_text : "plumk");
}

void cipher_blowfish_block(uint32_t halves[2], const BlowfishSchedule *k, int encrypt)
{
    uint32_t l = halves[0], r = halves[1];
    if (encrypt) {
        // Each pass does two rounds with l and r trading roles, which saves swapping them; the
        // swap left over is made when the halves are stored.
        for (int i = 0; i < 16; i += 2) {
            l ^= k->p[i];
            r ^= bf_f(k, l);
            r ^= k->p[i + 1];
            l ^= bf_f(k, r);
        }
        l ^= k->p[16];
        r ^= k->p[17];
    } else {
        // The same network with the subkeys taken from 17 down to 0 undoes the enciphering.
        for (int i = 17; i > 1; i -= 2) {
            l ^= k->p[i];
            r ^= bf_f(k, l);
            r ^= k->p[i - 1];
            l ^= bf_f(k, r);
        }
        l ^= k->p[1];
        r ^= k->p[0];
    }
    halves[0] = r;
    halves[1] = l;
}

void cipher_blowfish_set_key(BlowfishSchedule *k, int key_length, const unsigned char *key)
{
    memcpy(k->p, blowfish_init_p, sizeof k->p);
    memcpy(k->s, blowfish_init_s, sizeof k->s);
    if (key_length > 72)
        key_length = 72;
    // Each of the 18 subkeys takes four key bytes, high byte first. A 16-byte key starts over at
    // p[4], and 72 bytes use every subkey once.
    if (key_length > 0 && key) {
        int j = 0;
        for (int i = 0; i < 18; i++) {
            uint32_t word = 0;
            for (int b = 0; b < 4; b++) {
                word = (word << 8) | key[j];
                if (++j >= key_length)
                    j = 0;
            }
            k->p[i] ^= word;
        }
    }
    // Each output block is the next input, and the schedule is already in use while it is being
    // replaced. The order of these loops is therefore part of the result.
    uint32_t block[2] = {0, 0};
    for (int i = 0; i < 18; i += 2) {
        cipher_blowfish_block(block, k, 1);
        k->p[i] = block[0];
        k->p[i + 1] = block[1];
    }
    for (int s = 0; s < 4; s++)
        for (int i = 0; i < 256; i += 2) {
            cipher_blowfish_block(block, k, 1);
            k->s[s][i] = block[0];
            k->s[s][i + 1] = block[1];
        }
}

void cipher_cfb64_crypt(const unsigned char *in, unsigned char *out, long length, const BlowfishSchedule *k,
                        unsigned char iv[8], int *position, int encrypt)
{
    // n is the place in iv of the next unused keystream byte; 0 means that a new block is due.
    int n = *position & 7;
    for (long i = 0; i < length; i++) {
        if (n == 0) {
            uint32_t block[2];
            block[0] = ((uint32_t)iv[0] << 24) | ((uint32_t)iv[1] << 16) | ((uint32_t)iv[2] << 8) | iv[3];
            block[1] = ((uint32_t)iv[4] << 24) | ((uint32_t)iv[5] << 16) | ((uint32_t)iv[6] << 8) | iv[7];
            // The block function enciphers even when deciphering, since both directions need the
            // same keystream.
            cipher_blowfish_block(block, k, 1);
            for (int b = 0; b < 4; b++) {
                iv[b] = (unsigned char)(block[0] >> (24 - 8 * b));
                iv[4 + b] = (unsigned char)(block[1] >> (24 - 8 * b));
            }
        }
        // The input byte is read before out is written, so in and out may be the same buffer. In
        // both directions the cipher byte goes into iv, which after 8 bytes holds the whole
        // previous cipher block.
        unsigned char c = in[i];
        if (encrypt) {
            c ^= iv[n];
            out[i] = c;
            iv[n] = c;
        } else {
            out[i] = c ^ iv[n];
            iv[n] = c;
        }
        n = (n + 1) & 7;
    }
    *position = n;
}

int cipher_crypt_buffer(const char *key_text, const unsigned char *in, long length, unsigned char *out, int mode)
{
    if (mode != 0 && mode != 1)
        return 1;
    if (!key_text)
        key_text = "";
    unsigned char digest[16];
    // Copied because md5_digest returns a static buffer that its next call overwrites.
    memcpy(digest, md5_digest(key_text, (int)strlen(key_text)), sizeof digest);
    BlowfishSchedule *k = new BlowfishSchedule;
    cipher_blowfish_set_key(k, 16, digest);
    unsigned char iv[8];
    memcpy(iv, digest, sizeof iv);
    int position = 0;
    cipher_cfb64_crypt(in, out, length, k, iv, &position, mode == 0);
    memset(k, 0, sizeof *k);
    delete k;
    return 1;
}

int cipher_encrypt_text(char *text, const char *key_text)
{
    if (!text || !*text)
        return 0;
    int length = (int)strlen(text);
    // A capped text is still refused by the size test below: 4150 bytes would need 5536
    // characters.
    if (length > BUF_LINE_CAP)
        length = BUF_LINE_CAP;
    // The Base64 form has to fit the 4150 usable characters of the buffer to be read back.
    if ((length + 2) / 3 * 4 > BUF_LINE_CAP)
        return 0;
    std::vector<unsigned char> sealed((size_t)length);
    cipher_crypt_buffer(key_text, (const unsigned char *)text, length, sealed.data(), 0);
    char encoded[BUF_LINE];
    int produced = base64_encode(sealed.data(), length, encoded, BUF_LINE_CAP + 1, -1);
    // The encoder returns the length of the whole chunks that fitted, so a short result shows up
    // only by comparing lengths. The caller's text is not written before this test.
    if (produced != (length + 2) / 3 * 4)
        return 0;
    memcpy(text, encoded, (size_t)produced + 1);
    return 1;
}

int cipher_decrypt_text(char *text, const char *key_text)
{
    if (!text || !*text)
        return 0;
    unsigned char decoded[BUF_LINE];
    int n = base64_decode(text, (int)strlen(text), decoded, BUF_LINE_CAP + 1, -1);
    if (n <= 0) {
        text[0] = 0;
        return 0;
    }
    // Four characters decode to at most three bytes, so the plain text and its terminator fit
    // where the Base64 stood. Nothing checks the key: a wrong one gives other bytes and still
    // returns 1.
    cipher_crypt_buffer(key_text, decoded, n, (unsigned char *)text, 1);
    text[n] = 0;
    return 1;
}
