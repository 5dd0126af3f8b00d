/*
 * Holds the current code page number and classifies bytes for a code page given by the caller; the
 * tests do not read the current one.
 */
#include "core/dbcs.h"

int g_dbcs_codepage = 0;

int dbcs_set_codepage(int codepage)
{
    int old = g_dbcs_codepage;
    g_dbcs_codepage = codepage;
    return old;
}

int dbcs_is_lead_byte(int codepage, unsigned char b)
{
    switch (codepage) {
    case 932:
        // The gap from 0xA0 to 0xDF holds single-byte characters, among them half-width katakana.
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950:
        return b >= 0x81 && b <= 0xFE;
    default:
        return 0;
    }
}

// Trail ranges overlap ASCII (0x5C is a trail in 932), so the answer means something only for a
// byte that follows a lead.
int dbcs_is_trail_byte(int codepage, unsigned char b)
{
    switch (codepage) {
    case 932:
        return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
    case 936:
        return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
    case 949:
        return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) || (b >= 0x81 && b <= 0xFE);
    case 950:
        return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE);
    default:
        return 0;
    }
}
