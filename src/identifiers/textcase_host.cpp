// ANSI case mapping for the native build: code page 1252, as the Windows tests pin it.
#ifndef _WIN32

#include <cstring>

#include "core/hashtable.h"
#include "identifiers/builtins.h"

void text_case_ansi(char *text, int upper)
{
    if (!upper) {
        hash_lower_ansi(text, (int)strlen(text));
        return;
    }
    for (unsigned char *p = (unsigned char *)text; *p; p++) {
        unsigned c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            c -= 32;
        else if (c == 0x9A || c == 0x9C || c == 0x9E)
            c -= 16;
        else if (c == 0xFF)
            c = 0x9F;
        *p = (unsigned char)c;
    }
}

#endif
