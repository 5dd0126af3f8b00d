// MD5, SHA-1 and CRC-32. The streaming forms take any split of the input and give the
// same digest as one call.
#pragma once

#include <cstdint>

struct Md5Context {
    uint32_t count[2];        // bit count, low half first
    uint32_t state[4];
    unsigned char buffer[64];
};

struct Sha1Context {
    uint32_t state[5];
    uint32_t count[2];        // bit count, low half first
    unsigned char buffer[64];
};

void md5_init(Md5Context *ctx);
// A length of 0 or less does nothing.
void md5_update(Md5Context *ctx, const void *data, int length);
void md5_final(Md5Context *ctx, unsigned char out[16]);
void md5_transform(uint32_t state[4], const unsigned char block[64]);
// The digest lives in one static buffer, overwritten by the next call.
const unsigned char *md5_digest(const void *data, int length);

void sha1_init(Sha1Context *ctx);
void sha1_update(Sha1Context *ctx, const void *data, int length);
// Wipes the context.
void sha1_final(unsigned char out[20], Sha1Context *ctx);
void sha1_transform(uint32_t state[5], const unsigned char block[64]);

// Reflected CRC-32 (the zlib value). 0 for a length of 0 or less.
uint32_t crc32_buffer(const void *data, int length);
// Streaming form: start with crc 0, feed pieces, the running value is the CRC so far.
uint32_t crc32_update(uint32_t crc, const void *data, int length);
// The whole file, read in 4096-byte blocks; 0 when it cannot be opened or a read fails.
uint32_t crc32_file(const char *path);

// Lower-case hexadecimal, two digits per byte; out needs 2 * length + 1 bytes.
void digest_to_hex(const unsigned char *digest, int length, char *out);
