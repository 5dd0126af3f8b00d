// Base64 (standard alphabet, '=' padding). The text form is divided into chunks of 60
// characters (45 bytes). chunk < 0: the whole form, chunks joined without line breaks, the
// result is the length produced; chunk 0: out receives the number of chunks as decimal
// text and that number is returned; chunk N > 0: out holds only chunk N (1-based) and the
// result is its length, or out is empty and the result 0 when there are fewer chunks.
// out is cleared (out_size bytes) first. A chunk that would fill out completely fails and
// ends the work; what was produced by the whole chunks before it counts.
#pragma once

constexpr int BASE64_CHUNK_BYTES = 45;
constexpr int BASE64_CHUNK_CHARS = 60;

// 0-63 for a character of the alphabet, -2 for '=', -1 otherwise.
int base64_char_value(int c);

// Encodes min(length, 45) bytes into out (space bytes, one kept for the terminator) ->
// characters written, or -1 when they would not fit.
int base64_encode_chunk(const unsigned char *data, int length, char *out, int space);
int base64_encode(const unsigned char *data, int length, char *out, int out_size, int chunk);

// Decodes one chunk from text: characters are read until a line feed, the end of the text
// or 60 alphabet characters; other characters (blank, CR) are skipped; '=' ends it.
// -> bytes written, or -1 when they would not fit in space (one kept free). *taken gets
// the characters consumed; *stop is set when a line feed or '=' ended the decoding.
int base64_decode_chunk(const char *text, int length, unsigned char *out, int space, int *taken, int *stop);
int base64_decode(const char *text, int length, unsigned char *out, int out_size, int chunk);
