// The native build has no keyboard to poll (Ctrl+Break is never held) and no Windows
// version to detect.
#ifndef _WIN32

#include "core/sysutil.h"

int input_break_pressed()
{
    return 0;
}

// No account rights to ask about.
int os_is_admin()
{
    return 0;
}

// No system version record to read: the state of a failed query.
char *os_detect_version(char *out)
{
    return os_apply_version(0, 0, 0, 0, out);
}

// The letters and digits of Windows-1252, the code page the program's texts are written in.
void text_alnum_table_fill(unsigned char *table)
{
    for (int c = 0; c < 256; c++) {
        int ascii = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        int high = (c >= 0xC0 && c != 0xD7 && c != 0xF7) || c == 0x83 || c == 0x8A || c == 0x8C ||
                   c == 0x8E || c == 0x9A || c == 0x9C || c == 0x9E || c == 0x9F || c == 0xAA ||
                   c == 0xB5 || c == 0xBA;
        table[c] = (unsigned char)(ascii || high);
    }
}

#endif
