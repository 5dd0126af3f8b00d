// Puts a text on the real clipboard as Unicode text only, as another program would.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <cwchar>

inline void put_clipboard(const wchar_t *text)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    memcpy(GlobalLock(block), text, bytes);
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
}
