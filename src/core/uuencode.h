// uuencode as the program writes and reads it: lines of up to 45 bytes (one length
// character, then four characters per three bytes), joined without line breaks. A 6-bit
// value of 0 is written as '`', never as a blank.
#pragma once

constexpr int UU_LINE_BYTES = 45;

// One line for the next min(remaining, 45) bytes into out (space bytes, one kept for the
// terminator). *taken and *written get the bytes used and characters written (0 when the
// line does not fit).
void uu_encode_line(const unsigned char *data, int remaining, char *out, int space, int *taken, int *written);
// Chunk selection as base64_encode: N < 0 everything, 0 the number of lines, N > 0 line N.
int uu_encode(const unsigned char *data, int length, char *out, int out_size, int chunk);

// Decodes the line at the start of text. *taken and *written are -1 on an error (a
// character outside blank..'`', or an output that would become full); bytes of earlier
// groups stay in out.
void uu_decode_line(const char *text, int length, unsigned char *out, int space, int *taken, int *written);
int uu_decode(const char *text, int length, unsigned char *out, int out_size, int chunk);
