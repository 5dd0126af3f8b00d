// ANSI case mapping with the system's code page.
#include <windows.h>

#include <cstring>

#include "identifiers/builtins.h"

void text_case_ansi(char *text, int upper)
{
    DWORD n = (DWORD)strlen(text);
    if (upper)
        CharUpperBuffA(text, n);
    else
        CharLowerBuffA(text, n);
}
