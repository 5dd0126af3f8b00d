// Services of the $identifier evaluator that the core, the shell and the display call.
// Until the evaluator is written they answer through stand-ins (identifiers/standins.cpp).
#pragma once

#include "core/text.h"
#include "core/wintypes.h"

struct TextLine;
struct ServerConnection;
struct ScriptFile;

// Text to wrap into lines of a pixel width in one font; `lines` receives the result, each
// line's tag holding its width in the low 16 bits and its height in the high 16 bits.
struct TextWrap {
    const char *text;
    int width;
    char font_face[BUF_NAME];
    int font_size;
    int font_weight;
    int charset;
    int flags;
    TextLine *lines;
};

// Evaluates every identifier and variable of text (a 4200-byte buffer) in place; returns
// text, or null on an error or a halt.
char *script_eval_text(HWND window, char *text, const char *arg1, const char *arg2, int flags, int depth,
                       int invocation, ScriptFile *file, ServerConnection *conn);
int text_wrap_lines(TextWrap *wrap);

struct EvalContext;
// An alias called as an identifier; handler results (2 with an empty value when none).
int script_call_custom_ident(EvalContext *ctx, TextLine *token);
