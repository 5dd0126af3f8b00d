// Numbers as texts: which texts are whole numbers and numbers, their quick reading, and the
// fixed, trimmed, grouped and byte-size forms values are written in.
#pragma once

void num_format_bytes(double value, char *out, int suffix, int trim, int unit, int plain, int decimals);
int num_is_integer(const char *text);
double num_int_part(double value);
double num_round(double value, int decimals);
// Room for "%0.6f" of any finite double: a sign, 309 digits, the point, six decimals.
constexpr int NUM_TEXT_SIZE = 320;
// Prints "%0.6f" into out (at least NUM_TEXT_SIZE bytes); "0" and -1 on failure.
int num_format_double(char *out, double value);
void num_trim_zeros(char *text, int length);
void num_group_thousands(char *text);
void num_cut_significant(char *text, int pad);
int num_to_int(double value);
int num_is_number(const char *text);
// atof, quicker for plain whole numbers (same value).
double num_value(const char *text);
// An optional sign and 1 to 15 digits, nothing else: exact in a double and a long long.
int num_whole_text(const char *text, long long *magnitude, int *negative);
// Writes the digits of a whole number, "-" first when negative, and a terminator; returns the
// length (at most 21).
int num_write_whole(char *out, unsigned long long magnitude, int negative);
