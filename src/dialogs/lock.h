// The options lock: its state, its stored form, the channel test before every join and the
// password records that guard start-up and the locked program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/lock.h"
#include "core/text.h"
#include "core/wintypes.h"

struct TextLine;

// Controls of dialog 600.
constexpr int LOCK_TEMPLATE = 600;
constexpr int LOCK_PASSWORD = 131;
constexpr int LOCK_CONFIRM_LABEL = 132;
constexpr int LOCK_CONFIRM = 133;

// "LockOptions": "<hash>,<flags>". 1 when it held a comma with text after it (the hash and
// flags are then read, old bits 0x40 and 0x80 mapped); 0 leaves both at 0.
int lock_parse_options(const char *text, uint32_t *hash, int *flags);
// "Channels": the allowed names, each cut at its first blank; the list's head or null.
TextLine *lock_parse_channels(const char *text);
// 1 when every channel of the text (a raw JOIN line too) is in the list; else 0 with the
// first refused name in refused (a name buffer, may be null).
int lock_channel_test(const char *text, const TextLine *allowed, char *refused);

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
