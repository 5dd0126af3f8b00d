// ANSI case mapping for the native build: code page 1252, as the Windows tests pin it.
#ifndef _WIN32

#include "identifiers/builtins.h"

void text_case_ansi(char *text, int upper)
{
    for (unsigned char *p = (unsigned char *)text; *p; p++) {
        unsigned c = *p;
        if (upper) {
            if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
                c -= 32;
            else if (c == 0x9A || c == 0x9C || c == 0x9E)
                c -= 16;
            else if (c == 0xFF)
                c = 0x9F;
        } else {
            if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
                c += 32;
            else if (c == 0x8A || c == 0x8C || c == 0x8E)
                c += 16;
            else if (c == 0x9F)
                c = 0xFF;
        }
        *p = (unsigned char)c;
    }
}

#endif
