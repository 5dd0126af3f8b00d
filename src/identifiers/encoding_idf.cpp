// The $isutf, $utfencode and $utfdecode identifiers.
#include <cstdio>
#include <cstdlib>

#include "core/encoding.h"
#include "core/lock.h"
#include "core/text.h"
#include "identifiers/builtins.h"
#include "win/window.h"
#include "win/winlookup.h"

namespace {

// Options-lock bit that refuses the decoding identifiers.

// The charset of the second argument, else of the window the script runs in; -1 when
// that window is gone (the result is then empty).
int charset_for(IdfCall *call)
{
    if (idf_arg_count(call) > 1)
        return atoi(idf_arg_text(call, 1));
    Window *w = win_find_by_hwnd(call->window);
    return w ? w->fontCharset : -1;
}

int convert(IdfCall *call, int encode)
{
    if (!encode && (lock_flags & LOCK_NO_DECODING))
        return idf_fail(call, IDF_ERR_LOCKED);
    int r = idf_begin(call, 99);
    if (r)
        return r;
    if (idf_arg_count(call) > 2)
        return idf_fail(call, IDF_ERR_INVALID);
    call->value[0] = 0;
    int charset = charset_for(call);
    if (charset < 0)
        return idf_done(call);
    buf_copy(call->value, BUF_LINE, idf_arg_text(call, 0));
    if (encode) {
        if (text_cp_to_utf8(nullptr, charset, call->value) != 0 || utf8_classify(call->value) == 0)
            return idf_fail(call, IDF_ERR_INVALID);
    } else if (text_utf8_to_cp(nullptr, charset, call->value) != 0) {
        return idf_fail(call, IDF_ERR_INVALID);
    }
    return idf_done(call);
}

}  // namespace

int idf_isutf(IdfCall *call)
{
    int r = idf_begin(call, 99);
    if (r)
        return r;
    if (idf_arg_count(call) != 1)
        return idf_fail(call, IDF_ERR_INVALID);
    snprintf(call->value, BUF_LINE, "%d", utf8_classify(idf_arg_text(call, 0)));
    return idf_done(call);
}

int idf_utfencode(IdfCall *call)
{
    return convert(call, 1);
}

int idf_utfdecode(IdfCall *call)
{
    return convert(call, 0);
}
