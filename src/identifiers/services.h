// Services of the $identifier evaluator that the core, the shell and the display call.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/wintypes.h"

struct TextLine;
struct Window;
struct ServerConnection;
struct ScriptFile;

// The work record of text_wrap_lines: one lives for the program as the $wrap cache;
// callers such as the tips fill their own.
struct TextWrapRecord {
    char text[BUF_LINE];        // the text to wrap (at most 4,150 characters)
    char font_face[BUF_NAME];
    Window *window;             // whose settings the measuring uses, or none
    int32_t encoding;           // non-zero when the window's text encoding setting is set
    int32_t font_height;        // character height in pixels (text_wrap_font_height)
    int32_t weight;             // 400 or 700, carried from line to line
    int32_t width_limit;        // a piece is too wide when its width reaches this
    int32_t word_wrap;          // break at blanks, drop blanks at the start of a line
    int32_t line_limit;         // 0: none; else the number of lines still allowed
    TextLine *lines;            // the result; tag: height << 16 | width
};

// Evaluates every identifier and variable of text (a 4200-byte buffer) in place; returns
// text, or null on an error or a halt.
char *script_eval_text(HWND window, char *text, const char *arg1, const char *arg2, int flags, int depth,
                       int invocation, ScriptFile *file, ServerConnection *conn);
// The same with positional words: words[0] "", then $1 ... , then null; word_count counts
// words[0].
char *script_eval_text_words(HWND window, char *text, char **words, int word_count, int flags, int depth,
                             int invocation, ScriptFile *file, ServerConnection *conn);
// Fills the record's line list from its text (the old list is freed first); the text is
// left as it was. Returns the number of lines.
int text_wrap_lines(TextWrapRecord *wrap);
// How many times text_wrap_lines has wrapped a text.
extern int text_wrap_count;
// Width of length bytes of piece in the record's font, starting at weight; *height and
// *end_weight (bold codes passed) are set. The platform's measure unless replaced.
extern int (*text_wrap_measure)(const TextWrapRecord *wrap, const char *piece, int length, int weight,
                                int *height, int *end_weight);
int text_wrap_measure_platform(const TextWrapRecord *wrap, const char *piece, int length, int weight,
                               int *height, int *end_weight);
// The character height of a face and size for a window (normal weight, default charset).
int text_wrap_font_height(Window *window, const char *face, int size);

struct EvalContext;
// An alias called as an identifier; handler results (2 with an empty value when none).
int script_call_custom_ident(EvalContext *ctx, TextLine *token);

// Sort types 4 and 44, the tokens of $sorttok and $sorttokcs: by the mode bits in tag
// (SORT_TOK_*); the connection (the context) gives the order of nick prefixes.
int sorttok_compare(const TextLine *a, const TextLine *b, void *context);
int sorttok_compare_cs(const TextLine *a, const TextLine *b, void *context);
