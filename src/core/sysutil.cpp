/*
 * Classifies the Windows version, compares and searches texts with ASCII case ignored, and decides
 * whether a held Ctrl+Break counts. The text functions fold single bytes with text_lower_ascii,
 * and the suffix search is a loop around the plain search. The version flags and script_break_tick
 * are program-wide state: os_apply_version rewrites the flags on each call, while
 * input_break_decide reads the tick and may clear it.
 */
#include "core/sysutil.h"

#include <cstring>

#include "core/text.h"

int os_9x_level = 0;
int os_nt4 = 0;
int os_nt5_level = 0;
int os_vista = 0;

char *os_apply_version(int ok, int is_nt, unsigned major, unsigned minor, char *out)
{
    // The flags are reset first, so a later call keeps nothing of an earlier answer. For NT, 5.2
    // fails the 5.0 and 5.1 tests and becomes 2003, and 6.0 falls through to level 4.
    os_9x_level = 0;
    os_nt4 = 0;
    os_nt5_level = 0;
    os_vista = 0;
    const char *name = "95";
    if (!ok || !is_nt) {
        // Anything that is not NT is treated as the 9x family; an unknown one as 95.
        if (ok && major == 4 && minor >= 90) {
            os_9x_level = 3;
            name = "ME";
        } else if (ok && major == 4 && minor >= 1) {
            os_9x_level = 2;
            name = "98";
        } else {
            os_9x_level = 1;
        }
    } else if (major < 5) {
        os_nt4 = 1;
        name = "NT";
    } else if (major == 5 && minor == 0) {
        os_nt5_level = 1;
        name = "2K";
    } else if (major == 5 && minor == 1) {
        os_nt5_level = 2;
        name = "XP";
    } else if (major == 5) {
        os_nt5_level = 3;
        name = "2003";
    } else {
        os_nt5_level = 4;
        os_vista = 1;
        name = "Vista";
    }
    if (out) buf_copy(out, BUF_NAME, name);
    return out;
}

int text_equal_nocase_n(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        if (text_lower_ascii(a[i]) != text_lower_ascii(b[i])) return 0;
        // A NUL in only one text has already failed above; a shared NUL ends the comparison as
        // equal, so n may exceed both lengths.
        if (!a[i]) return 1;
    }
    return 1;
}

int text_starts_nocase(const char *text, const char *prefix)
{
    for (; *prefix; text++, prefix++)
        if (text_lower_ascii(*text) != text_lower_ascii(*prefix)) return 0;
    return 1;
}

int text_compare_nocase(const char *a, const char *b)
{
    for (;; a++, b++) {
        int x = text_lower_ascii(*a), y = text_lower_ascii(*b);
        if (x != y || !x) return x - y;
    }
}

int text_equal_nocase(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b)
        if (text_lower_ascii(*a) != text_lower_ascii(*b)) return 0;
    return *a == *b;
}

int text_is_alnum_ansi(char c)
{
    static unsigned char table[256];
    static bool filled = false;
    if (!filled) {
        text_alnum_table_fill(table);
        filled = true;
    }
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    return table[(unsigned char)c];
}

const char *text_find_nocase(const char *text, const char *needle)
{
    if (!text || !needle || !*needle) return nullptr;
    size_t n = strlen(needle);
    unsigned char first = text_lower_ascii(needle[0]);
    for (const char *p = text; *p; p++) {
        if (text_lower_ascii(*p) != first) continue;
        if (text_equal_nocase_n(p, needle, n)) return p;  // a NUL in p mismatches before overrun
    }
    return nullptr;
}

char *text_find_nocase(char *text, const char *needle)
{
    return const_cast<char *>(text_find_nocase(static_cast<const char *>(text), needle));
}

const char *text_find_nocase_suffix(const char *text, const char *needle)
{
    if (!text || !needle || !*needle) return nullptr;
    size_t n = strlen(needle);
    // The search resumes one byte after a hit, not after the whole needle, so overlapping hits
    // count: in "aaa" the needle "aa" first hits at 0 with three bytes left, then at 1 with
    // exactly two.
    for (const char *hit = text_find_nocase(text, needle); hit; hit = text_find_nocase(hit + 1, needle))
        if (strlen(hit) == n) return hit;
    return nullptr;
}

char *text_find_nocase_suffix(char *text, const char *needle)
{
    return const_cast<char *>(text_find_nocase_suffix(static_cast<const char *>(text), needle));
}

uint64_t script_break_tick = 0;

int input_break_decide(int key_down, uint64_t now)
{
    if (!key_down) return 0;
    if (script_break_tick == 0) return 1;
    // With a record at 1000, a held key answers 0 at 1249; at 1250 the record is cleared and the
    // answer is 1. Testing now against the tick first keeps the unsigned subtraction from
    // wrapping.
    if (now >= script_break_tick && now - script_break_tick < 250) return 0;
    if (now < script_break_tick) return 0;
    script_break_tick = 0;
    return 1;
}
