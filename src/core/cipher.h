// Stored-password cipher: Blowfish in 64-bit cipher feedback, keyed by the MD5 digest of
// one key text, with the result kept as Base64. It keeps stored values out of plain sight
// in the settings file; anyone with the key text (a program setting) can read them back,
// so it is obfuscation, not protection.
#pragma once

#include <cstdint>

struct BlowfishSchedule {
    uint32_t p[18];
    uint32_t s[4][256];
};

// Key bytes are taken cyclically; at most the first 72 are used.
void cipher_blowfish_set_key(BlowfishSchedule *schedule, int key_length, const unsigned char *key);
// One block in place: encrypt non-zero enciphers, zero deciphers.
void cipher_blowfish_block(uint32_t halves[2], const BlowfishSchedule *schedule, int encrypt);
// 64-bit CFB; iv (8 bytes) and position carry over between calls.
void cipher_cfb64_crypt(const unsigned char *in, unsigned char *out, long length, const BlowfishSchedule *schedule,
                        unsigned char iv[8], int *position, int encrypt);
// Mode 0 enciphers, 1 deciphers length bytes from in to out (other modes do nothing) -> 1.
int cipher_crypt_buffer(const char *key_text, const unsigned char *in, long length, unsigned char *out, int mode);

// In place on a line buffer (4200 bytes). Encrypting fails (0, text unchanged) for an
// empty text and for one whose Base64 form would not fit in 4150 characters (values of
// more than 3111 bytes), since it could not be read back whole.
int cipher_encrypt_text(char *text, const char *key_text);
// A text that does not decode is emptied (0).
int cipher_decrypt_text(char *text, const char *key_text);

// The key text setting shared by every enciphered setting; "plumk" unless changed.
const char *cipher_key_text();
void cipher_set_key_text(const char *key_text);
