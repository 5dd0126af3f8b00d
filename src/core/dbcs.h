// Lead and trail bytes of the double-byte code pages (932 Japanese, 936 Simplified
// Chinese, 949 Korean, 950 Traditional Chinese). The current multibyte code page is the
// one whose bytes the text helpers keep together; 0 means single-byte text.
#pragma once

extern int g_dbcs_codepage;

// Sets the current multibyte code page and returns the previous one.
int dbcs_set_codepage(int codepage);

int dbcs_is_lead_byte(int codepage, unsigned char b);
int dbcs_is_trail_byte(int codepage, unsigned char b);
