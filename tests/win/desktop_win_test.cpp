// Clipboard and paste confirmation against the real clipboard (Wine with a display).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/lang.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/text.h"
#include "support/clipboard_text.h"
#include "win/desktop.h"
#include "win/dlghelpers.h"
#include "win/window.h"

namespace {

std::wstring clipboard_unicode()
{
    std::wstring s;
    if (!OpenClipboard(nullptr))
        return s;
    HANDLE h = GetClipboardData(CF_UNICODETEXT);
    const wchar_t *p = h ? (const wchar_t *)GlobalLock(h) : nullptr;
    if (p) {
        s = p;
        GlobalUnlock(h);
    }
    CloseClipboard();
    return s;
}

// A listed window with a real handle and an edit box.
struct TestWindow {
    Window record{};
    Window *saved_list;
    TestWindow(int encoding, int charset)
    {
        record.hwnd = CreateWindowExA(0, "STATIC", "test", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
        record.editHwnd = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 50, 20, record.hwnd, nullptr,
                                          GetModuleHandleA(nullptr), nullptr);
        record.encoding = encoding;
        record.fontCharset = charset;
        record.kind = 1;
        saved_list = win_list;
        record.next = win_list;
        win_list = &record;
    }
    ~TestWindow()
    {
        win_list = saved_list;
        DestroyWindow(record.hwnd);
    }
};

struct Asked {
    int count = 0;
    int answer = 0;
    std::string title, prompt;
} asked;

int test_question(HWND, const char *title, const char *prompt)
{
    asked.count++;
    asked.title = title;
    asked.prompt = prompt;
    return asked.answer;
}

int test_strings(int source, int id, char *out, int size)
{
    const char *text = id == 611 ? "Confirm Paste" : id == 612 ? "Paste %d lines?" : "";
    if (source != 1 || !*text)
        return 0;
    buf_copy(out, size, text);
    return (int)strlen(out);
}

}  // namespace

TEST(Clipboard, Utf8WindowGoesOutAsUnicode)
{
    TestWindow w(2, 0);
    ASSERT_EQ(clipboard_set_text(&w.record, "caf\xC3\xA9 \xE6\x97\xA5", 0), 1);
    EXPECT_EQ(clipboard_unicode(), L"caf\x00E9 \x65E5");
    char *back = clipboard_get_text(2);
    ASSERT_TRUE(back);
    EXPECT_STREQ(back, "caf\xC3\xA9 \xE6\x97\xA5");
    free(back);

    // Appending puts the clipboard's text first.
    ASSERT_EQ(clipboard_set_text(&w.record, "!", 1), 1);
    EXPECT_EQ(clipboard_unicode(), L"caf\x00E9 \x65E5!");

    // A code-page window converts from its code page.
    TestWindow ansi(0, 0);
    ASSERT_EQ(clipboard_set_text(&ansi.record, "caf\xE9", 0), 1);
    EXPECT_EQ(clipboard_unicode(), L"caf\x00E9");
    back = clipboard_get_text(0);
    ASSERT_TRUE(back);
    EXPECT_STREQ(back, "caf\xE9");
    free(back);

    // An empty text empties the clipboard and succeeds.
    ASSERT_EQ(clipboard_set_text(&ansi.record, "", 0), 1);
    EXPECT_EQ(clipboard_unicode(), L"");
    EXPECT_EQ(clipboard_get_text(2), nullptr);

    // Appending onto a clipboard without text sends the new text alone, as ANSI text.
    ASSERT_EQ(clipboard_set_text(&ansi.record, "caf\xE9", 1), 1);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE h = GetClipboardData(CF_TEXT);
    ASSERT_TRUE(h);
    EXPECT_STREQ((const char *)GlobalLock(h), "caf\xE9");
    GlobalUnlock(h);
    CloseClipboard();
}

TEST(Clipboard, TextShownAsUtf8ByTheGlobalOptionGoesOutAsUnicode)
{
    // A window without an encoding of its own: the global option decides what was shown.
    TestWindow w(0, 0);
    const int saved = g_lang_utf;
    const char *text = "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E end";
    g_lang_utf = 1;
    ASSERT_EQ(clipboard_set_text(&w.record, text, 0), 1);
    EXPECT_EQ(clipboard_unicode(), L"caf\x00E9 \x65E5\x672C\x8A9E end");
    // Off, the bytes were shown in the window's code page and go out so.
    g_lang_utf = 0;
    ASSERT_EQ(clipboard_set_text(&w.record, text, 0), 1);
    EXPECT_EQ(clipboard_unicode(), L"caf\x00C3\x00A9 \x00E6\x2014\x00A5\x00E6\x0153\x00AC\x00E8\x00AA\x017E end");
    g_lang_utf = saved;
}

TEST(Clipboard, NoLiveWindowFails)
{
    Window gone{};
    gone.hwnd = (HWND)0x12345;
    EXPECT_EQ(clipboard_set_text(&gone, "x", 0), 0);
}

TEST(Clipboard, ConfirmPasteAsksFromTheThreshold)
{
    TestWindow w(0, 0);
    option_set({1, 34}, 1);
    option_set({1, 35}, 10);
    // The program's own texts exist; the test then uses fixed ones.
    EXPECT_STRNE(res_string(611, nullptr), "");
    EXPECT_NE(strstr(res_string(612, nullptr), "%d"), nullptr);
    res_set_string_loader(test_strings);
    clipboard_set_paste_question(test_question);

    std::wstring nine, ten;
    for (int i = 1; i <= 10; i++) {
        std::wstring line = L"line" + std::to_wstring(i) + L"\r\n";
        if (i < 10)
            nine += line;
        ten += line;
    }

    asked = Asked{};
    put_clipboard(nine.c_str());
    EXPECT_EQ(clipboard_confirm_paste(w.record.editHwnd), 1);
    EXPECT_EQ(asked.count, 0);

    put_clipboard(ten.c_str());
    asked.answer = 0;
    EXPECT_EQ(clipboard_confirm_paste(w.record.editHwnd), 0);
    EXPECT_EQ(asked.count, 1);
    EXPECT_EQ(asked.title, "Confirm Paste");
    EXPECT_EQ(asked.prompt.rfind("Paste 10 lines?\r\n\r\n'line1", 0), 0u) << asked.prompt;
    EXPECT_NE(asked.prompt.find(" ...'"), std::string::npos);  // cut after the eighth line

    asked.answer = 1;
    EXPECT_EQ(clipboard_confirm_paste(w.record.editHwnd), 1);
    EXPECT_EQ(clipboard_unicode(), ten);  // back as plain text, nothing lost

    // Off, or a two-line edit box: no question.
    asked.count = 0;
    option_set({1, 34}, 0);
    EXPECT_EQ(clipboard_confirm_paste(w.record.editHwnd), 1);
    option_set({1, 34}, 1);
    w.record.editMultiline = 1;
    EXPECT_EQ(clipboard_confirm_paste(w.record.editHwnd), 1);
    EXPECT_EQ(asked.count, 0);

    // An empty clipboard text cancels.
    w.record.editMultiline = 0;
    put_clipboard(L"");
    EXPECT_EQ(clipboard_confirm_paste(w.record.editHwnd), 0);

    clipboard_set_paste_question(nullptr);
    res_set_string_loader(nullptr);
}
