// The options lock: its state, its stored form, the channel test before every join and the
// password records that guard start-up and the locked program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/text.h"
#include "core/wintypes.h"

struct TextLine;

// A password record "pbkdf2-sha256$<iterations>$<salt hex>$<key hex>"; empty means none.
constexpr int LOCK_RECORD_SIZE = 160;
constexpr uint32_t LOCK_ITERATIONS = 600000;
constexpr int LOCK_SALT_BYTES = 16;
constexpr int LOCK_KEY_BYTES = 32;

// Controls of dialog 600.
constexpr int LOCK_TEMPLATE = 600;
constexpr int LOCK_PASSWORD = 131;
constexpr int LOCK_CONFIRM_LABEL = 132;
constexpr int LOCK_CONFIRM = 133;

// The lock state: the password record ("LockPassword"), an old 32-bit hash still waiting
// for its first right password, the flags and the allowed channels.
extern char lock_password_record[LOCK_RECORD_SIZE];
extern uint32_t lock_old_hash;
extern TextLine *lock_channels;

// "LockOptions": "<hash>,<flags>". 1 when it held a comma with text after it (the hash and
// flags are then read, old bits 0x40 and 0x80 mapped); 0 leaves both at 0.
int lock_parse_options(const char *text, uint32_t *hash, int *flags);
// "Channels": the allowed names, each cut at its first blank; the list's head or null.
TextLine *lock_parse_channels(const char *text);
// 1 when every channel of the text (a raw JOIN line too) is in the list; else 0 with the
// first refused name in refused (a name buffer, may be null).
int lock_channel_test(const char *text, const TextLine *allowed, char *refused);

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

// Writes "LockOptions", "Channels" and "LockPassword": 1 when all were stored.
int lock_save();

// The dialog's three tries: what it checks against, and the password that passed (kept
// only until an old hash is replaced by a record).
struct LockAsk {
    const char *record;
    uint32_t old_hash;
    int tries;
    int new_password;            // asking for a new password: confirmation shown
    char typed[BUF_NAME];
    char made[LOCK_RECORD_SIZE]; // the new password's record
};
INT_PTR QUIB_CALLBACK dlg_lock_password_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// The parent of the start-up prompt (the desktop).
HWND lock_desktop();
