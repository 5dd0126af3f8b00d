// The system's code-page conversions under the portable encoding code.
#include <windows.h>

#include "core/encoding.h"

int cp_to_utf16(int codepage, const char *text, int length, utf16_t *out, int out_units)
{
    if (!text || length <= 0)
        return 0;
    // A zero output size makes the system return the units needed without writing any.
    return MultiByteToWideChar((UINT)codepage, MB_PRECOMPOSED, text, length, out, out ? out_units : 0);
}

int utf16_to_cp(int codepage, const utf16_t *text, int length, char *out, int out_size)
{
    if (!text || length <= 0)
        return 0;
    // With no default character given, characters the code page lacks are replaced by the system's
    // own default.
    return WideCharToMultiByte((UINT)codepage, WC_COMPOSITECHECK, text, length, out, out ? out_size : 0, nullptr,
                               nullptr);
}
