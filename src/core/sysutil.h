// System and desktop helpers: Windows version, the administrator test, case-insensitive
// search, the Ctrl+Break test and flicker-free window text updates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/wintypes.h"

// Windows version, set once at start-up by os_detect_version.
extern int os_9x_level;   // 0 not 9x, 1 Windows 95 (or unknown), 2 Windows 98, 3 ME
extern int os_nt4;        // 1 on NT 4 and older NT
extern int os_nt5_level;  // 1 2000, 2 XP, 3 2003, 4 Vista or later
extern int os_vista;      // 1 on Vista or later

// 1 when the process token holds the built-in Administrators group.
int os_is_admin();

// Fills the version state and writes its short name ("95", "98", "ME", "NT", "2K", "XP",
// "2003", "Vista") into out (a name buffer, or null). Returns out.
char *os_detect_version(char *out);
// The version state from a system version record: is_nt 1 for the NT platform; ok 0 when
// the query failed (counts as Windows 95).
char *os_apply_version(int ok, int is_nt, unsigned major, unsigned minor, char *out);

// ASCII case folding: A-Z become a-z, every other byte stays.
inline unsigned char text_lower_ascii(char c)
{
    unsigned char u = (unsigned char)c;
    return (u >= 'A' && u <= 'Z') ? (unsigned char)(u + 32) : u;
}
// 1 for a letter or digit of the ANSI code page (on Windows the system's own test, asked
// once per byte value and kept in a table; elsewhere the letters of Windows-1252).
int text_is_alnum_ansi(char c);
// Fills the 256 answers of text_is_alnum_ansi (the platform's part).
void text_alnum_table_fill(unsigned char *table);
// 1 when the two texts are equal without regard to ASCII case.
int text_equal_nocase(const char *a, const char *b);
// 1 when the first n bytes of a and b are equal without regard to ASCII case (a NUL in
// one of them only matches a NUL).
int text_equal_nocase_n(const char *a, const char *b, size_t n);
// 1 when text begins with prefix without regard to ASCII case.
int text_starts_nocase(const char *text, const char *prefix);
// Orders like strcmp (bytes unsigned) without regard to ASCII case.
int text_compare_nocase(const char *a, const char *b);
// First case-insensitive occurrence of needle in text, or null (also for an empty needle).
const char *text_find_nocase(const char *text, const char *needle);
char *text_find_nocase(char *text, const char *needle);
// The occurrence of needle that ends text (case-insensitive ends-with test), or null.
const char *text_find_nocase_suffix(const char *text, const char *needle);
char *text_find_nocase_suffix(char *text, const char *needle);

// 1 when the user holds Ctrl+Break, not counting the first 250 ms after the script
// reporter recorded an interruption (that record is cleared once the time has passed).
int input_break_pressed();
// The decision behind it: key_down the state of Ctrl+Break, now the current tick in ms.
int input_break_decide(int key_down, uint64_t now);
// Tick (time_ticks_ms) at which a running script was interrupted with Ctrl+Break, or 0.
extern uint64_t script_break_tick;

// Sets the window text only when it differs from the current one (no flicker, no
// needless caption repaint).
void window_set_text_if_changed(HWND window, const char *text);
