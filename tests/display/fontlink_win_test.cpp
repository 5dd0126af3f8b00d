// The glyph fallback on the system's own font-linking service and fonts: Chinese text in a
// Latin window font is drawn in a font that has its glyphs, and every font made for it is
// gone again after the release at shutdown.
#include <gtest/gtest.h>

#include <windows.h>

#include "display/fontlink.h"
#include "display/language_options.h"

#include "../support/gdi_count.h"

namespace {

bool fontlink_win_has_glyph(HDC dc, wchar_t ch)
{
    WORD index = 0xFFFF;
    return GetGlyphIndicesW(dc, &ch, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR && index != 0xFFFF;
}

std::wstring fontlink_win_face(HDC dc)
{
    wchar_t face[LF_FACESIZE] = L"";
    GetTextFaceW(dc, LF_FACESIZE, face);
    return face;
}

TEST(FontlinkSystem, ChineseTextGetsAFontWithItsGlyphsAndTheLatinKeepsTheWindowFont)
{
    const int saved = g_lang_linking;
    g_lang_linking = 1;
    fontlink_set_provider(nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    HFONT window_font = CreateFontW(-16, 0, 0, 0, 400, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, L"Courier New");
    HGDIOBJ old = SelectObject(dc, window_font);
    const DWORD objects_before = gdi_object_count();
    const std::wstring window_face = fontlink_win_face(dc);
    ASSERT_FALSE(fontlink_win_has_glyph(dc, L'\u65E5')) << "the window font must lack Chinese";

    const std::wstring text = L"\u65E5\u672C\u8A9E and text";
    const int first = text_draw_with_fallback(dc, text.c_str(), (int)text.size(), 0, "test start", 0);
    EXPECT_GE(first, 3);
    EXPECT_LE(first, 4);  // the blank may go with either run
    EXPECT_NE(fontlink_win_face(dc), window_face);
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(fontlink_win_has_glyph(dc, text[i])) << i;
    const int rest = text_draw_with_fallback(dc, text.c_str() + first, (int)text.size() - first, 1, "test next", 0);
    EXPECT_EQ(rest, (int)text.size() - first);
    EXPECT_EQ(fontlink_win_face(dc), window_face);
    text_draw_with_fallback(dc, nullptr, 0, 2, "test end", 0);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), (HGDIOBJ)window_font);
    EXPECT_GT(fontlink_entry_count(), 1);

    fontlink_free_all();
    EXPECT_EQ(gdi_object_count(), objects_before);
    SelectObject(dc, old);
    DeleteObject(window_font);
    DeleteDC(dc);
    fontlink_set_provider(nullptr);
    g_lang_linking = saved;
}

}  // namespace
