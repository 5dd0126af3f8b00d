// The lock's key derivation and salt by the system's CNG.
#include <windows.h>
#include <bcrypt.h>

#include "core/lock.h"

#ifndef STATUS_SUCCESS
// Provides the Windows pair of crypto functions: PBKDF2 over HMAC-SHA-256 and random bytes, both
// from CNG, with each status turned into 1 or 0.
#define STATUS_SUCCESS ((NTSTATUS)0)
#endif

static int lock_win_derive(const char *password, size_t length, const uint8_t *salt, size_t salt_length,
                           uint32_t iterations, uint8_t *key, size_t key_length)
{
    BCRYPT_ALG_HANDLE alg = nullptr;
    // PBKDF2 runs on a keyed hash, so the provider has to be opened with the HMAC flag.
    if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG) !=
        STATUS_SUCCESS)
        return 0;
    NTSTATUS s = BCryptDeriveKeyPBKDF2(alg, (PUCHAR)password, (ULONG)length, (PUCHAR)salt, (ULONG)salt_length,
                                       iterations, key, (ULONG)key_length, 0);
    // Closed before the status is looked at, so a failed derivation does not leak the handle.
    BCryptCloseAlgorithmProvider(alg, 0);
    return s == STATUS_SUCCESS;
}

static int lock_win_random(uint8_t *out, size_t length)
{
    // The null algorithm handle is allowed only together with the system-preferred flag.
    return BCryptGenRandom(nullptr, out, (ULONG)length, BCRYPT_USE_SYSTEM_PREFERRED_RNG) == STATUS_SUCCESS;
}

const LockCryptoSeam *lock_system_crypto()
{
    static const LockCryptoSeam seam = {lock_win_derive, lock_win_random};
    return &seam;
}
