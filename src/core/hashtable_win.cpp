/*
 * Lowers text in place through CharLowerBuffA, leaving null or empty input alone.
 */
#include "core/hashtable.h"

#include <windows.h>

void hash_lower_ansi(char *text, int len)
{
    if (text && len > 0)
        CharLowerBuffA(text, (DWORD)len);
}
