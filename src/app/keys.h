// The portable half of the keyboard: the hook's first decisions on a key, accelerator
// matching, function-key alias names and parameters, wheel notches and list type-ahead.
#pragma once

#include <cstdint>

// What the keyboard hook remembers between keys.
struct KeyHookState {
    int last_key;   // previous key-down, 0 after a key-up or an unhandled flag combination
    int altgr;      // right Alt is down on a layout with AltGr characters
    int alt_taken;  // the hook consumed an Alt combination since Alt went down
};
extern KeyHookState keys_state;

// Key flag bits of the hook's lParam.
constexpr uint32_t KEYS_FLAG_EXTENDED = 1u << 24;
constexpr uint32_t KEYS_FLAG_ALT = 1u << 29;
constexpr uint32_t KEYS_FLAG_PREVIOUS = 1u << 30;  // the key was already down: an auto-repeat
constexpr uint32_t KEYS_FLAG_UP = 1u << 31;

// 1 when key-downs with this flag byte (bits 24-31) are handled.
int keys_flag_byte_handled(uint32_t flags);
// The first steps of the hook: key-ups and right Alt update the state and pass the key on
// (0); a handled key-down returns 1 and sets *repeat when it equals the previous key.
// has_altgr is asked only when right Alt goes down.
int keys_hook_begin(KeyHookState *state, int vkey, uint32_t flags, int (*has_altgr)(), int *repeat);

// After the hook consumed a key with Alt held, the Alt key's own key-up must be consumed as
// well: the window would otherwise see a lone Alt go up and arm its menu bar, and the letters
// typed next would pick menu items. keys_hook_took marks a consumed key; keys_hook_alt_up
// answers 1 for the key-up of Alt that follows (consume it), 0 for any other key, and a fresh
// Alt key-down clears the mark.
void keys_hook_took(KeyHookState *state, uint32_t flags);
int keys_hook_alt_up(KeyHookState *state, int vkey, uint32_t flags);

// One accelerator entry: flags 0x10 Alt, 0x08 Ctrl, 0x04 Shift (as the resource stores them).
struct KeyAccel {
    int flags;
    int vkey;
    int command;
};
constexpr int KEYS_ACCEL_ALT = 0x10;
constexpr int KEYS_ACCEL_CTRL = 0x08;
// The command of the first entry for the key whose Alt and Ctrl match (Shift is not
// compared), or 0. With main set, command 200 is refused while no_alt_a is on and 176 unless
// alt_z is on (-1).
int keys_accel_match(const KeyAccel *table, int count, int vkey, int alt, int ctrl, int main, int no_alt_a,
                     int alt_z);

// "sF5 ", "cF5 ", "aF5 " or "F5 " (Shift before Ctrl before Alt).
void keys_fkey_alias_name(int number, int shift, int ctrl, int alt, char *out, int size);
// Joins nick-list rows for a function-key alias: each row without its leading prefix
// symbols and with one blank after it; empty rows are left out; stops before a row that
// would bring the body, one separator and the nicks past 4150 characters.
void keys_fkey_join_nicks(const char *const *rows, int count, const char *prefixes, int body_length, char *out,
                          int size);

// The wheel delta of a message: the high word of wParam, or wParam itself for the
// registered message; beyond +-1000 it counts as +-120.
int keys_wheel_delta(int registered, uintptr_t wparam);
// Started notches of 120, positive away from the user (upwards).
int keys_wheel_notches(int delta);
// How many scroll messages the notches give: lines_setting is the system's lines per
// notch (0 counts as 3, 101 or more pages); *page is set for page scrolling.
int keys_wheel_posts(int notches, int lines_setting, int *page);

// Row kinds of list type-ahead.
enum { KEYS_ROWS_NICKS = 0, KEYS_ROWS_CHANNELS = 1, KEYS_ROWS_PLAIN = 2 };
// The first row after the caret (wrapping, the caret row itself not tested) whose first
// significant character is ch in either case, or -1.
int keys_typeahead(const char *const *rows, int count, int caret, int ch, int kind, const char *prefixes,
                   const char *channel_types);

// Category flags of the options dialog's page list: a group expanded or collapsed, or a
// sub-page under the group above it.
enum { KEYS_CATEGORY_EXPANDED = 4, KEYS_CATEGORY_COLLAPSED = 8, KEYS_CATEGORY_CHILD = 0x10 };
// What Left or Right does on entry `index` of the page list: KEYS_STEP_PASS leaves the key
// to the list, KEYS_STEP_CONSUME swallows it, KEYS_STEP_TOGGLE expands or collapses the
// entry and KEYS_STEP_SELECT selects *target (the group above a sub-page).
enum { KEYS_STEP_PASS = 0, KEYS_STEP_CONSUME = 1, KEYS_STEP_TOGGLE = 2, KEYS_STEP_SELECT = 3 };
int keys_category_step(const int *flags, int count, int index, int right, int *target);
// The page Ctrl+Tab (back: Ctrl+Shift+Tab) moves to in a list of pages, wrapping; at most
// 50 pages count.
int keys_page_cycle(int current, int count, int back);
