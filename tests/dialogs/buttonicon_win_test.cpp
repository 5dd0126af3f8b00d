// Small pictures on push buttons: each kind puts its icon on the button, kind 0 takes it away,
// other kinds and missing buttons are refused and leave the button as it was.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>

#include "dialogs/services.h"

namespace {

struct ButtonIcon : ::testing::Test {
    HWND parent = nullptr;
    HWND button = nullptr;
    void SetUp() override
    {
        parent = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        button = CreateWindowExA(0, "BUTTON", "", WS_CHILD | BS_PUSHBUTTON | BS_ICON, 4, 4, 24, 20, parent,
                                 (HMENU)(INT_PTR)7, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, button);
    }
    void TearDown() override
    {
        dlg_set_button_icon(parent, 7, 0);
        DestroyWindow(parent);
    }
    HICON shown() const { return (HICON)SendMessageA(button, BM_GETIMAGE, IMAGE_ICON, 0); }
};

TEST_F(ButtonIcon, EachKindPutsItsOwnIconAndKindZeroTakesItAway)
{
    std::set<HICON> seen;
    for (int kind = 2; kind <= 5; kind++) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(1, dlg_set_button_icon(parent, 7, kind));
        ASSERT_NE(nullptr, shown());
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(shown(), &info));
        BITMAP bitmap = {};
        GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
        EXPECT_EQ(16, bitmap.bmWidth);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        seen.insert(shown());
    }
    EXPECT_EQ(4u, seen.size());
    EXPECT_EQ(1, dlg_set_button_icon(parent, 7, 0));
    EXPECT_EQ(nullptr, shown());
    // Taking it away twice is harmless.
    EXPECT_EQ(1, dlg_set_button_icon(parent, 7, 0));
}

TEST_F(ButtonIcon, OtherKindsAndMissingButtonsAreRefused)
{
    ASSERT_EQ(1, dlg_set_button_icon(parent, 7, 2));
    const HICON before = shown();
    for (int kind : {1, 6, -1, 39}) {
        EXPECT_EQ(0, dlg_set_button_icon(parent, 7, kind)) << kind;
        EXPECT_EQ(before, shown()) << kind;
    }
    EXPECT_EQ(0, dlg_set_button_icon(parent, 8, 2));
}

}  // namespace
