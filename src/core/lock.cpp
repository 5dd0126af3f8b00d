// The options lock's state and its password records.
#include "core/lock.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/ids.h"
#include "core/seam.h"
#include "core/text.h"

// Makes password records and checks passwords against them, with the random salt and key
// derivation coming from a replaceable pair of functions. Making a record draws a salt, derives a
// key and writes both as hex; checking parses the record, derives again with its salt and
// iteration count, and compares keys. The globals are only defined here: the functions below take
// the record and old hash as arguments.
int lock_flags = 0;
char lock_password_record[LOCK_RECORD_SIZE] = "";
uint32_t lock_old_hash = 0;
TextLine *lock_channels = nullptr;
char lock_locked_value[160] = "";
char lock_session_hash[160] = "";
char lock_options_hash[160] = "";
HWND lock_window = nullptr;
int lock_request_busy = 0;

static_assert(sizeof lock_locked_value == LOCK_RECORD_SIZE, "the frame keeps password records");

void lock_set_crypto_seam(const LockCryptoSeam *seam)
{
    seam_put(seam);
}

static const LockCryptoSeam &lock_crypto()
{
    return seam_in_force(lock_system_crypto);
}

// out needs 2 * n + 1 bytes; the byte 0x3f becomes "3f".
static void lock_hex(const uint8_t *bytes, int n, char *out)
{
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < n; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    out[2 * n] = 0;
}

static int lock_unhex(const char *text, size_t length, uint8_t *out, int n)
{
    // Checked before any digit is read, so the loop stays inside the text; 16 salt bytes need
    // exactly 32 digits.
    if (length != (size_t)(2 * n))
        return 0;
    for (int i = 0; i < n; ++i) {
        int v = 0;
        for (int k = 0; k < 2; ++k) {
            char c = text[2 * i + k];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0)
                return 0;
            // "a7" gives 10, then 10 * 16 + 7 = 167.
            v = v * 16 + d;
        }
        out[i] = (uint8_t)v;
    }
    return 1;
}

int lock_record_parse(const char *record, uint32_t *iterations, uint8_t *salt, uint8_t *key)
{
    static const char scheme[] = "pbkdf2-sha256$";
    if (!record || strncmp(record, scheme, sizeof scheme - 1))
        return 0;
    const char *p = record + sizeof scheme - 1;
    if (!isdigit((unsigned char)*p))
        return 0;
    unsigned long long n = 0;
    while (isdigit((unsigned char)*p)) {
        n = n * 10 + (unsigned)(*p++ - '0');
        // Tested after each digit, so a long run of digits is refused well before n could
        // overflow.
        if (n > 100000000ULL)
            return 0;
    }
    if (n < 1 || *p++ != '$')
        return 0;
    const char *dollar = strchr(p, '$');
    if (!dollar || !lock_unhex(p, (size_t)(dollar - p), salt, LOCK_SALT_BYTES))
        return 0;
    // The key is the whole rest of the record, so trailing characters fail the length check. The
    // salt is already written by then: the outputs count only when 1 is returned.
    if (!lock_unhex(dollar + 1, strlen(dollar + 1), key, LOCK_KEY_BYTES))
        return 0;
    *iterations = (uint32_t)n;
    return 1;
}

int lock_hash_password_with(const char *password, uint32_t iterations, char *record)
{
    // Emptied first, so a failure leaves the "no password" form and not a half-made record.
    record[0] = 0;
    uint8_t salt[LOCK_SALT_BYTES], key[LOCK_KEY_BYTES];
    if (!lock_crypto().random(salt, sizeof salt))
        return 0;
    if (!lock_crypto().derive(password, strlen(password), salt, sizeof salt, iterations, key, sizeof key))
        return 0;
    char salt_hex[2 * LOCK_SALT_BYTES + 1], key_hex[2 * LOCK_KEY_BYTES + 1];
    lock_hex(salt, LOCK_SALT_BYTES, salt_hex);
    lock_hex(key, LOCK_KEY_BYTES, key_hex);
    // The longest result is 14 + 10 + 1 + 32 + 1 + 64 characters and the NUL, 123 bytes. An
    // iteration count outside 1 to 100,000,000 would give a record that lock_record_parse refuses.
    snprintf(record, LOCK_RECORD_SIZE, "pbkdf2-sha256$%u$%s$%s", (unsigned)iterations, salt_hex, key_hex);
    memset(key, 0, sizeof key);
    return 1;
}

int lock_hash_password(const char *password, char *record)
{
    return lock_hash_password_with(password, LOCK_ITERATIONS, record);
}

int lock_verify_password(const char *password, const char *record)
{
    uint32_t iterations;
    uint8_t salt[LOCK_SALT_BYTES], key[LOCK_KEY_BYTES], derived[LOCK_KEY_BYTES];
    if (!password || !lock_record_parse(record, &iterations, salt, key))
        return 0;
    // The count comes from the record, so existing records still verify after LOCK_ITERATIONS
    // changes.
    if (!lock_crypto().derive(password, strlen(password), salt, sizeof salt, iterations, derived, sizeof derived))
        return 0;
    // Every byte is compared, so the time taken tells nothing of where they differ.
    unsigned diff = 0;
    for (int i = 0; i < LOCK_KEY_BYTES; ++i)
        diff |= (unsigned)(key[i] ^ derived[i]);
    memset(derived, 0, sizeof derived);
    return diff == 0;
}

int lock_password_matches(const char *password, const char *record, uint32_t old_hash)
{
    // A record decides alone: a wrong password does not fall through to the old hash.
    if (record && record[0])
        return lock_verify_password(password, record);
    // An old hash of 0 means there is none, so nothing matches it.
    return old_hash && text_hash_bits(password, 32) == old_hash;
}

#ifndef _WIN32
// The native build has no key derivation.
static int lock_host_derive(const char *, size_t, const uint8_t *, size_t, uint32_t, uint8_t *, size_t)
{
    // With this pair in force no record can be made and no password verifies against one.
    return 0;
}

static int lock_host_random(uint8_t *, size_t)
{
    return 0;
}

const LockCryptoSeam *lock_system_crypto()
{
    static const LockCryptoSeam seam = {lock_host_derive, lock_host_random};
    return &seam;
}
#endif
