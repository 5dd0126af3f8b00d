// The real clipboard as another program fills it, and a text to put there whose UTF-8 and ANSI
// forms differ.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <cwchar>

// Puts a text on the clipboard as Unicode text only.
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

// A text with letters of the Western code page and beyond it, in its three forms.
struct TwoEncodings {
    const char *utf8 = "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E end";
    wchar_t wide[64] = {};
    char ansi[64] = {};
};

// Fills the wide and ANSI forms; fails where the ANSI form would not be another text.
inline void two_encodings(TwoEncodings &t)
{
    ASSERT_GT(MultiByteToWideChar(CP_UTF8, 0, t.utf8, -1, t.wide, 64), 0);
    ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, t.wide, -1, t.ansi, sizeof t.ansi, nullptr, nullptr), 0);
    ASSERT_STRNE(t.utf8, t.ansi);
}
