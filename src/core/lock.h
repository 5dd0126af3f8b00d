// The options lock's state and the password records it keeps: the switches every part reads
// before it lets a file, a chat or a command through, and what the locked program and the
// options lock check a password against. The dialogs load, ask for and store them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/wintypes.h"

struct TextLine;

// A password record "pbkdf2-sha256$<iterations>$<salt hex>$<key hex>"; empty means none.
constexpr int LOCK_RECORD_SIZE = 160;
constexpr uint32_t LOCK_ITERATIONS = 600000;
constexpr int LOCK_SALT_BYTES = 16;
constexpr int LOCK_KEY_BYTES = 32;

// Options-lock flag bits (0x1000 no decoding identifiers, 0x2000 no tips while locked).
extern int lock_flags;
constexpr int LOCK_NO_GET = 0x8;      // no files received over DCC
constexpr int LOCK_NO_CHAT = 0x20;    // no queries and no DCC chats
constexpr int LOCK_NO_DECODING = 0x1000;
constexpr int LOCK_NO_RUN = 0x400;

// The lock state: the password record ("LockPassword"), an old 32-bit hash still waiting
// for its first right password, the flags and the allowed channels.
extern char lock_password_record[LOCK_RECORD_SIZE];
extern uint32_t lock_old_hash;
extern TextLine *lock_channels;

// The locked program. Password records, empty when none: the program is locked while
// lock_locked_value holds the record that unlocks it; the session's own password and the
// options lock's are the two it is locked with.
extern char lock_locked_value[160];
extern char lock_session_hash[160];
extern char lock_options_hash[160];
extern HWND lock_window;
extern int lock_request_busy;

// PBKDF2-HMAC-SHA-256 and the random salt; tests and the native build install their own.
struct LockCryptoSeam {
    int (*derive)(const char *password, size_t length, const uint8_t *salt, size_t salt_length,
                  uint32_t iterations, uint8_t *key, size_t key_length);
    int (*random)(uint8_t *out, size_t length);
};
void lock_set_crypto_seam(const LockCryptoSeam *seam);
const LockCryptoSeam *lock_system_crypto();
// Splits a record: 1 when well formed (iterations 1-100,000,000, hex of the right sizes).
int lock_record_parse(const char *record, uint32_t *iterations, uint8_t *salt, uint8_t *key);
// A new record for the password with a fresh salt: 1 made, 0 when the system failed.
int lock_hash_password(const char *password, char *record);
int lock_hash_password_with(const char *password, uint32_t iterations, char *record);
// 1 when the password derives the record's key (compared in constant time).
int lock_verify_password(const char *password, const char *record);
// The check of the password dialog: the record, else the old 32-bit hash.
int lock_password_matches(const char *password, const char *record, uint32_t old_hash);
