/*
 * Tests whether a whole string is an integer or a decimal number; one leading sign may stand, but
 * a space, an exponent, a lone sign or null gives 0.
 */
#include <cctype>

#include "script/services.h"

int num_is_integer(const char *text)
{
    if (!text)
        return 0;
    if (*text == '+' || *text == '-')
        text++;
    if (!*text)
        return 0;
    for (; *text; text++)
        if (!isdigit((unsigned char)*text))
            return 0;
    return 1;
}

int num_is_number(const char *text)
{
    if (!text)
        return 0;
    if (*text == '+' || *text == '-')
        text++;
    // Counting digits lets "5." and ".5" pass while "." fails.
    int digits = 0, points = 0;
    for (; *text; text++) {
        if (isdigit((unsigned char)*text))
            digits++;
        else if (*text == '.' && !points)
            points++;
        else
            return 0;
    }
    return digits > 0;
}
