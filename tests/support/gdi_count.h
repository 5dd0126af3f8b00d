// The number of live GDI objects of this process. Wine answers 0 to GetGuiResources; there
// the slots of its handle table are counted instead (a handle whose high word is 0 names the
// slot in its low word, whatever object lives there).
#pragma once

#include <windows.h>

#include <cstdint>

inline DWORD gdi_object_count()
{
    DWORD n = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (n)
        return n;
    for (uintptr_t slot = 1; slot < 65536; slot++)
        n += GetObjectType((HGDIOBJ)slot) != 0;
    return n;
}
