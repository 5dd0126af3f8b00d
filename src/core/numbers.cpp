/*
 * Reads and writes numbers as text in buffers the caller supplies, and keeps no state between
 * calls. Whole numbers of up to 15 digits take an integer-only road in both directions, while the
 * rest goes through atof and the C printer. The byte-size form chains the other steps: scale,
 * round, print, trim zeros, cut, group thousands and add the unit. The editing steps work in
 * place, and grouping and padding lengthen the text, so its buffer needs spare room.
 */
#include "core/numbers.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    int digits = 0, points = 0;
    for (; *text; text++) {
        if (isdigit((unsigned char)*text))
            digits++;
        else if (*text == '.' && !points)
            points++;
        else
            return 0;
    }
    // One digit is enough, so "5." and ".5" pass while "." and "-" fail.
    return digits > 0;
}

// MinGW's own stdio rounds like the native build; the system one does not on half-way cases.
#ifdef _WIN32
#define num_snprintf __mingw_snprintf
#else
#define num_snprintf snprintf
#endif

double num_int_part(double value)
{
    return std::trunc(value);
}

double num_round(double value, int decimals)
{
    double whole = std::trunc(value);
    double scale = std::pow(10.0, decimals);
    // Rounds the size of the fraction, so halves go away from zero: 2.75 to one decimal gives 7.5,
    // then 8, then 2.8, and -2.75 gives -2.8.
    double frac = std::fabs(value - whole) * scale;
    double rounded = std::trunc(frac + 0.5) / scale;
    return value < 0 ? whole - rounded : whole + rounded;
}

int num_write_whole(char *out, unsigned long long magnitude, int negative)
{
    // The largest unsigned long long has 20 digits. They come out last digit first and are copied
    // back in reverse.
    char digits[24];
    int n = 0;
    do {
        digits[n++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    int len = 0;
    if (negative)
        out[len++] = '-';
    while (n)
        out[len++] = digits[--n];
    out[len] = 0;
    return len;
}

// Whole numbers below 10^15 are exact in a double: their "%0.6f" form is the digits and
// ".000000", written here without the floating-point printer.
static int num_format_whole(char *out, double value)
{
    // signbit also sees the sign of -0.0, which "%0.6f" prints as "-0.000000".
    int len = num_write_whole(out, (unsigned long long)std::fabs(value), std::signbit(value));
    // The eighth byte is the terminator, which the returned length leaves out.
    memcpy(out + len, ".000000", 8);
    return len + 7;
}

int num_whole_text(const char *text, long long *magnitude, int *negative)
{
    const char *p = text;
    *negative = 0;
    if (*p == '+' || *p == '-')
        *negative = *p++ == '-';
    long long v = 0;
    int n = 0;
    // Counting goes on after the 15th digit so that a longer run is refused below.
    for (; p[n] >= '0' && p[n] <= '9'; n++)
        if (n < 15)  // never past what a long long holds
            v = v * 10 + (p[n] - '0');
    if (n == 0 || n > 15 || p[n])
        return 0;
    *magnitude = v;
    return 1;
}

double num_value(const char *text)
{
    long long v;
    int negative;
    if (!num_whole_text(text, &v, &negative))
        return atof(text);  // longer runs, fractions, exponents, padding
    double d = (double)v;
    // Negating the double, not the integer, keeps "-0" as -0.0, as atof does.
    return negative ? -d : d;
}

int num_format_double(char *out, double value)
{
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return num_format_whole(out, value);
    int n = num_snprintf(out, NUM_TEXT_SIZE, "%0.6f", value);
    if (n < 0 || n >= NUM_TEXT_SIZE) {
        strcpy(out, "0");
        return -1;
    }
    return n;
}

void num_trim_zeros(char *text, int length)
{
    if (!text || !strchr(text, '.') || strchr(text, '+'))
        return;
    // A length of 0 or less means the whole text; a shorter one also cuts what follows it.
    int n = length > 0 ? length : (int)strlen(text);
    if (n > (int)strlen(text))
        n = (int)strlen(text);
    while (n > 0 && text[n - 1] == '0')
        n--;
    if (n > 0 && text[n - 1] == '.')
        n--;
    text[n] = 0;
    // "-0.000000" has been trimmed to "-0" here and loses its sign.
    if (strcmp(text, "-0") == 0 || strcmp(text, "+0") == 0 || strcmp(text, "-") == 0 || !*text)
        strcpy(text, "0");
}

void num_group_thousands(char *text)
{
    if (!text)
        return;
    char *start = text;
    if (*start == '-' || *start == '+')
        start++;
    size_t digits = strcspn(start, ".");
    if (digits <= 3)
        return;
    size_t commas = (digits - 1) / 3;
    size_t len = strlen(text);
    // The caller's buffer holds a formatted number; it has room for the commas.
    memmove(start + digits + commas, start + digits, len - (start - text) - digits + 1);
    // Copies from the last digit leftwards, so none is overwritten before it has moved:
    // "1234567.5" becomes "1,234,567.5".
    char *src = start + digits - 1, *dst = start + digits + commas - 1;
    int run = 0;
    while (src >= start) {
        *dst-- = *src--;
        if (++run == 3 && src >= start) {
            *dst-- = ',';
            run = 0;
        }
    }
}

void num_cut_significant(char *text, int pad)
{
    if (!text)
        return;
    if (strchr(text, '.')) {
        // Four characters include the point: "12.34" becomes "12.3", and "123.45" becomes "123."
        // and then "123".
        if (strlen(text) > 4)
            text[4] = 0;
        size_t n = strlen(text);
        if (n && text[n - 1] == '.')
            text[n - 1] = 0;
    } else if (pad) {
        size_t n = strlen(text);
        if (n == 1)
            strcat(text, ".00");
        else if (n == 2)
            strcat(text, ".0");
    }
}

void num_format_bytes(double value, char *out, int suffix, int cut, int unit, int plain, int full)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    int negative = value < 0;
    if (negative)
        value = -value;
    int u = 0;
    if (unit == 0) {
        // The unit steps up at 1000 although the divisor is 1024, so 1000 bytes read 0.98 KB.
        while (value >= 1000 && u < 4) {
            value /= 1024;
            u++;
        }
    } else {
        u = unit >= 1 && unit <= 4 ? unit - 1 : 4;
        for (int i = 0; i < u; i++)
            value /= 1024;
    }
    // The print and a comma for every three of its digits.
    char text[NUM_TEXT_SIZE + NUM_TEXT_SIZE / 3];
    if (u == 0) {
        num_snprintf(text, NUM_TEXT_SIZE, full ? "%0.6f" : "%0.0f", value);
        num_trim_zeros(text, (int)strlen(text));
        if (cut)
            num_cut_significant(text, 0);
    } else {
        if (plain)
            num_snprintf(text, NUM_TEXT_SIZE, "%0.02f", num_round(value, 2));
        else if (full)
            num_snprintf(text, NUM_TEXT_SIZE, "%0.6f", value);
        else
            num_snprintf(text, NUM_TEXT_SIZE, "%f", num_round(value, 2));
        num_trim_zeros(text, (int)strlen(text));
        if (cut)
            num_cut_significant(text, 1);
    }
    if (!plain)
        num_group_thousands(text);
    out[0] = 0;
    if (negative)
        strcpy(out, "-");
    // The sign was taken off before scaling, so it goes back in front here.
    strcat(out, text);
    if (suffix) {
        if (plain)
            strcat(out, " ");
        strcat(out, units[u]);
    }
}

// Doubles become 32-bit integers by saturating, never by wrapping or trapping.
int num_to_int(double value)
{
    // Only NaN differs from itself; it would pass both range tests and reach a cast with no
    // defined result.
    if (value != value)
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return (-2147483647 - 1);
    return (int)value;
}
