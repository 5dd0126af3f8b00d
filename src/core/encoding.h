// Code pages, the Japanese Shift-JIS / ISO-2022-JP conversions and the encoding step that
// every outgoing IRC line and DCC chat line passes. The byte-level UTF-8 work is in
// core/utf8.h.
#pragma once

#include "core/utf8.h"
#include "core/wintypes.h"

struct Window;
struct ServerConnection;

// Code pages. text is a line buffer (4200 bytes) converted in place: 0 ok, -1 failed and
// the text unchanged. The code page is the window's when a handle is given (a handle that
// names no window fails), else the charset's (a negative charset fails). A null text
// fails, an empty one succeeds unchanged; results over 4150 characters fail.
int text_cp_to_utf8(HWND window, int charset, char *text);
int text_utf8_to_cp(HWND window, int charset, char *text);
// Converts the parts of the text that are not UTF-8 from the code page; always 0. The
// result is cut at 4150 characters.
int text_mixed_to_utf8(HWND window, int charset, char *text);

// 1 Shift-JIS, 0 not Shift-JIS, -1 undecided.
int text_detect_sjis(const unsigned char *bytes, int length);
// Shift-JIS to ISO-2022-JP in place (line buffer), for sending.
void text_sjis_to_jis(char *text);
// ISO-2022-JP to Shift-JIS in place (line buffer), for received text. Returns the
// multibyte code page that was in force before (and is restored), or -1 when it did not
// need changing or 932 cannot be had.
int text_jis_to_sjis(char *text);
// The standard arithmetic mappings between a Shift_JIS pair and a JIS X 0208 pair; 0 when
// the pair has no counterpart.
int sjis_pair_to_jis(unsigned char lead, unsigned char trail, unsigned char out[2]);
int jis_pair_to_sjis(unsigned char first, unsigned char second, unsigned char out[2]);

// Flags of irc_encode_outgoing.
enum {
    ENC_UTF8 = 1,        // UTF-8 encoding
    ENC_JAPANESE = 2,    // Japanese encoding
    ENC_PARSE = 4,       // the line is a server command to be parsed
    ENC_SJIS_TO_JIS = 8, // Shift-JIS to ISO-2022-JP mode
};
// The line (a line buffer) in place: 0 converted or nothing to do, -1 not converted (the
// caller may try another encoding).
int irc_encode_outgoing(HWND window, ServerConnection *conn, char *line, int flags);

// Platform conversions under the code-page functions (the system's multibyte and wide
// character calls on Windows). codepage 0 is the system's ANSI code page. With a null
// out they return the size needed; 0 on failure.
int cp_to_utf16(int codepage, const char *text, int length, utf16_t *out, int out_units);
int utf16_to_cp(int codepage, const utf16_t *text, int length, char *out, int out_size);

// The services the encoding step looks windows up with; tests replace them.
struct EncodingSeam {
    Window *(*find_by_hwnd)(HWND window);
    Window *(*find_by_name)(const char *name, ServerConnection *conn);
    Window *(*first_window)();
    int (*is_channel_name)(const char *name, ServerConnection *conn);
    int (*load_window_font)(Window *window);
    int (*window_codepage)(Window *window);
};
// Null puts the program's own services back.
void encoding_set_seam(const EncodingSeam *seam);
