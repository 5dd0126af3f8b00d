// Mouse and graphics identifiers: the mouse state, text measurement, picture sizes and the
// pixels of picture windows.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/text.h"
#include "identifiers/builtins.h"
#include "identifiers/winquery.h"
#include "media/services.h"
#include "win/window.h"

namespace {

// Answers queries about the mouse, text size, picture files and single pixels. The handlers read
// arguments and property from the call and leave measuring and pixel reading to the idfq
// functions. Picture sizes come from a reader chosen by the file's extension, without regard to
// case.
int gfx_ends_with(const char *text, const char *suffix)
{
    // The length is compared first, so the pointer never moves to before the start of text.
    size_t t = strlen(text), s = strlen(suffix);
    return t >= s && strcasecmp(text + t - s, suffix) == 0;
}

}  // namespace

// $mouse.<property>: the property is the text after "mouse." in the token.
int idf_mouse(IdfCall *call)
{
    const char *text = call->ident->text ? call->ident->text : "";
    const char *p = "";
    for (const char *s = text; *s; s++)
        if (strncasecmp(s, "mouse.", 6) == 0) {
            // "$mouse.x" leaves "x"; a token without "mouse." leaves an empty property.
            p = s + 6;
            break;
        }
    idfq_mouse(call, p, call->value);
    return idf_done(call);
}

// $width (selector 0) and $height (1).
int idf_width(IdfCall *call)
{
    int height = call->selector == 1;
    int answer;
    if (!idf_args_ready(call, height ? 3 : 99, 3, height ? 3 : 5, &answer))
        return answer;
    int args = idf_arg_count(call);
    const char *text = idf_arg_text(call, 0), *face = idf_arg_text(call, 1);
    int size = atoi(idf_arg_text(call, 2));
    // An optional argument that was not given counts as 0.
    int bold = args >= 4 && atoi(idf_arg_text(call, 3)) != 0;
    // Height takes just three arguments and always measures with codes on.
    int codes = height || (args >= 5 && atoi(idf_arg_text(call, 4)) != 0);
    Window *w = win_find_by_hwnd(call->window);
    return idf_answer_number(call, idfq_measure(w, text, face, size, bold ? 700 : 400, codes, height));
}

// Answers the width, the height or, with no property, the file size in bytes.
int idf_pic(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    char name[BUF_PATH], full[BUF_PATH];
    buf_copy(name, BUF_PATH, idf_arg_text(call, 0));
    text_unquote(name);
    if (!name[0])
        return idf_answer(call, "");
    if (!path_full_file(name, full)) {
        idf_done(call);
        return idf_fail(call, IDF_ERR_INVALID);
    }
    if (file_is_device(full))
        return idf_answer(call, "0");
    // An extension not listed below leaves read at 0 and is handled like a picture that failed to
    // read.
    int width = 0, height = 0, read = 0;
    if (gfx_ends_with(full, ".bmp"))
        read = image_read_bmp_size(full, &width, &height);
    else if (gfx_ends_with(full, ".png"))
        read = png_read_size(full, &width, &height);
    else if (gfx_ends_with(full, ".jpg") || gfx_ends_with(full, ".jpeg"))
        read = jpeg_read_size(full, &width, &height);
    else if (gfx_ends_with(full, ".gif"))
        read = gif_read_size(full, &width, &height);
    // Clears whatever a failed reader may have stored.
    if (!read)
        width = height = 0;
    const char *p = idf_property(call);
    if (!strcasecmp(p, "width"))
        return idf_answer_number(call, width);
    if (!strcasecmp(p, "height"))
        return idf_answer_number(call, height);
    if (*p && strcasecmp(p, "size"))
        return idf_answer(call, "");
    uint32_t low = 0, high = 0;
    // The size too needs a picture that could be read, otherwise it is 0.
    if (!read || !file_size64(full, &low, &high))
        return idf_answer(call, "0");
    // Widened before the shift, as a 32-bit value cannot be shifted by 32. A high part of 1 and a
    // low part of 5 give 4294967301.
    return idf_answer_number(call, (long long)(((uint64_t)high << 32) | low));
}

// Only custom picture windows have pixels to answer; anything else gives an empty text.
int idf_getdot(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 3, 3, 3, &answer))
        return answer;
    Window *w = idf_window_argument(call, idf_arg_text(call, 0), 0);
    if (!w || w->kind != WIN_KIND_CUSTOM || !w->isPicture)
        return idf_answer(call, "");
    uint32_t colour = 0;
    // A failed read answers empty text, which keeps it apart from a pixel whose colour is 0.
    if (!idfq_pixel(w, atoi(idf_arg_text(call, 1)), atoi(idf_arg_text(call, 2)), &colour))
        return idf_answer(call, "");
    snprintf(call->value, 32, "%lu", (unsigned long)colour);
    return idf_done(call);
}
