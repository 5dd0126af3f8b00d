// Check and radio lists and icon-control pictures of script dialogs on real controls.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/settings_folder.h"
#include "extensions/data_fixture.h"
#include "extensions/sdialog_parts.h"

namespace {

// Gives a test a real but unshown window as the dialog, and a record that points to it. Controls
// are made as its children, so destroying the dialog destroys them too and the tests need not do
// it.
struct DialogParts : data_test::ScriptData {
    HWND dialog = nullptr;
    ScriptDialog *record = nullptr;

    void SetUp() override
    {
        ScriptData::SetUp();
        dialog = CreateWindowExA(0, "STATIC", "d", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
        record = sdialog_new();
        record->hwnd = dialog;
        strcpy(record->name, "d");
    }
    void TearDown() override
    {
        // sdialog_free takes the record out of the list, which ends the loop. Records go before
        // the window their hwnd names.
        while (script_dialogs)
            sdialog_free(script_dialogs);
        DestroyWindow(dialog);
        ScriptData::TearDown();
    }
    // Makes a list of three items, not shown. The kind is 0 for plain, 1 for check and 2 for
    // radio.
    HWND list(int kind, DWORD style)
    {
        HWND box = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | LBS_HASSTRINGS | style, 0, 0, 100, 100, dialog,
                                   (HMENU)6003, GetModuleHandleA(nullptr), nullptr);
        // The kind is kept with the window. sdialog_list_key is not given one, so this must be set
        // before a key is tried.
        SetWindowLongPtrA(box, GWLP_USERDATA, kind);
        for (const char *item : {"a", "b", "c"})
            SendMessageA(box, LB_ADDSTRING, 0, (LPARAM)item);
        return box;
    }
    // A checked item has item data 1. The result has one digit per item, so "001" means that the
    // third is checked.
    static std::string states(HWND box)
    {
        std::string s;
        for (int i = 0; i < 3; i++)
            s += SendMessageA(box, LB_GETITEMDATA, i, 0) == 1 ? '1' : '0';
        return s;
    }
};

TEST_F(DialogParts, CheckListSpaceFollowsTheFocusedItem)
{
    HWND box = list(1, LBS_MULTIPLESEL);
    // The arguments after the window are the item, the new state (1 checked, 0 unchecked, -1 the
    // opposite) and the kind.
    checklist_toggle(box, 2, 1, 1);
    EXPECT_EQ(states(box), "001");
    // Selection and check are separate: this marks items 0 and 2 for the space key and leaves the
    // checks alone.
    SendMessageA(box, LB_SETSEL, TRUE, 0);
    SendMessageA(box, LB_SETSEL, TRUE, 2);
    // Space on the unchecked first item checks both selected items; the second stays.
    EXPECT_EQ(sdialog_list_key(box, VK_SPACE, 0), -2);
    EXPECT_EQ(states(box), "101");
    // Item 2 is checked now, so its opposite, unchecked, goes to both selected items.
    EXPECT_EQ(sdialog_list_key(box, VK_SPACE, 2), -2);
    EXPECT_EQ(states(box), "000");
    // Other keys go to the list.
    EXPECT_EQ(sdialog_list_key(box, 'A', 0), -1);
    checklist_toggle(box, 1, -1, 1);
    EXPECT_EQ(states(box), "010");
}

TEST_F(DialogParts, RadioListKeepsOneChecked)
{
    HWND box = list(2, 0);
    checklist_toggle(box, 0, -1, 2);
    // Checking the third item clears the first one without a call for it.
    checklist_toggle(box, 2, -1, 2);
    EXPECT_EQ(states(box), "001");
    EXPECT_EQ(sdialog_list_key(box, VK_SPACE, 1), -2);
    EXPECT_EQ(states(box), "010");
    // A radio item can be unchecked directly, which leaves the list with none checked.
    checklist_toggle(box, 1, 0, 2);
    EXPECT_EQ(states(box), "000");
    // A plain list takes no checks.
    HWND plain = list(0, 0);
    EXPECT_EQ(sdialog_list_key(plain, VK_SPACE, 0), -1);
}

// A 24-bit bitmap file of one colour (blue, green, red bytes).
static std::string solid_bmp(int width, int height, const char bgr[3])
{
    std::string bmp("BM", 2);
    auto put32 = [&](uint32_t v) { bmp.append((const char *)&v, 4); };
    auto put16 = [&](uint16_t v) { bmp.append((const char *)&v, 2); };
    // File rows are padded to four bytes; a width of 5 would need 15 and get 16.
    const int row = (width * 3 + 3) / 4 * 4, size = row * height;
    // The pixels start at 54, after a 14-byte file header and the 40-byte info header.
    put32(54 + size), put16(0), put16(0), put32(54);
    put32(40), put32(width), put32(height), put16(1), put16(24), put32(0), put32(size), put32(0), put32(0),
        put32(0), put32(0);
    for (int y = 0; y < height; y++) {
        std::string line;
        // The explicit length keeps zero bytes in the colour, which would otherwise end the
        // string.
        for (int x = 0; x < width; x++)
            line.append(bgr, 3);
        line.resize(row, '\0');
        bmp += line;
    }
    return bmp;
}

TEST_F(DialogParts, PicturesLoadIntoIconControls)
{
    // A 4 by 2 bitmap, then an empty entry filled by name, and a file that is not there.
    write("pic.bmp", solid_bmp(4, 2, "\x7f\x7f\x7f"));
    HWND icon = CreateWindowExA(0, "STATIC", "", WS_CHILD | SS_ICON, 10, 10, 40, 40, dialog, (HMENU)6011,
                                GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(icon);
    char text[BUF_LINE];
    // The control exists but has no picture yet.
    EXPECT_FALSE(sdialog_picture_text(record, 6011, text));
    // The bare name is not looked up in the settings folder, where the file was written; the full
    // path below loads.
    EXPECT_FALSE(sdialog_set_control_icon(record, 6011, "pic.bmp", 0, 0, 1, 1, 0, 2));
    std::string path = std::string(settings_folder) + "\\pic.bmp";
    ASSERT_TRUE(sdialog_set_control_icon(record, 6011, path.c_str(), 3, 1, 1, 1, 0, 2));
    ASSERT_TRUE(sdialog_picture_text(record, 6011, text));
    // A bitmap has no index: the file alone.
    EXPECT_EQ(std::string(text).find("pic.bmp"), std::string(text).size() - 7) << text;
    EXPECT_TRUE(isalpha((unsigned char)text[0])) << text;
    EXPECT_FALSE(sdialog_set_control_icon(record, 6011, "missing.bmp", 0, 0, 1, 1, 0, 2));
    // The failed load above does not stop the control from counting as a picture.
    EXPECT_TRUE(sdialog_is_picture(record, 6011));
    EXPECT_FALSE(sdialog_is_picture(record, 6012));
    // Enabled and clickable, it is hit inside its fitted picture only.
    EXPECT_EQ(sdialog_hit_id(record, POINT{30, 30}), 6011);
    EXPECT_EQ(sdialog_hit_id(record, POINT{12, 12}), 0);
    sdialog_icon_set_clickable(record, 6011, 0);
    EXPECT_EQ(sdialog_hit_id(record, POINT{30, 30}), 0);
}

TEST_F(DialogParts, PicturesKeepOffTheControlsShownOverThem)
{
    // Bytes in a bitmap file run blue, green, red, so this is pure red.
    write("red.bmp", solid_bmp(40, 40, "\0\0\xff"));
    HINSTANCE inst = GetModuleHandleA(nullptr);
    auto child = [&](const char *cls, DWORD style, DWORD ex, int id, int x, int y, int w, int h) {
        HWND c = CreateWindowExA(ex, cls, "", WS_CHILD | style, x, y, w, h, dialog, (HMENU)(INT_PTR)id, inst, nullptr);
        EXPECT_TRUE(c) << id;
        return c;
    };
    HWND picture = child("STATIC", SS_ICON, 0, 6011, 10, 10, 40, 40);
    child("STATIC", SS_ICON, 0, 6012, 45, 10, 40, 40);
    // Covers x and y from 30 to 79, across the lower right part of the first picture.
    child("BUTTON", WS_VISIBLE | BS_PUSHBUTTON, 0, 6020, 30, 30, 50, 50);
    child("BUTTON", WS_VISIBLE | BS_GROUPBOX, WS_EX_TRANSPARENT, 6021, 0, 0, 200, 200);
    child("BUTTON", WS_VISIBLE | BS_GROUPBOX, 0, 6023, 12, 45, 20, 20);
    child("EDIT", 0, 0, 6022, 12, 12, 10, 10);
    std::string path = std::string(settings_folder) + "\\red.bmp";
    ASSERT_TRUE(sdialog_set_control_icon(record, 6011, path.c_str(), 0, 1, 0, 0, 0, 2));
    ASSERT_TRUE(sdialog_set_control_icon(record, 6012, path.c_str(), 0, 1, 0, 0, 0, 2));

    // The region is the area that may be painted, in dialog coordinates. It belongs to the caller,
    // who deletes it.
    HRGN region = sdialog_build_clip_region(record, picture);
    ASSERT_TRUE(region);
    struct {
        int x, y;
        bool inside;
        const char *why;
    } cases[] = {
        {15, 15, true, "the picture's own corner"},
        {14, 14, true, "a hidden edit does not count"},
        {5, 5, true, "a see-through group box does not count"},
        {50, 20, true, "another picture does not count"},
        {35, 35, false, "a shown button"},
        {79, 79, false, "the button's last pixel"},
        {20, 50, false, "a solid group box"},
        {80, 80, true, "just past the button"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PtInRegion(region, c.x, c.y) != 0, c.inside) << c.why;
    // The spared control itself is left in even when shown.
    ShowWindow(picture, SW_SHOWNA);
    HRGN shown = sdialog_build_clip_region(record, picture);
    EXPECT_TRUE(PtInRegion(shown, 15, 15));
    DeleteObject(shown);
    ShowWindow(picture, SW_HIDE);
    DeleteObject(region);

    // Painted, the picture stays under the button and fills the rest of its rectangle.
    SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 300, 300, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // Finishes the pending paint first; done later, it could erase the picture again.
    UpdateWindow(dialog);
    sdialog_paint_parts(record);
    HDC dc = GetDC(dialog);
    EXPECT_EQ(GetPixel(dc, 15, 15), RGB(255, 0, 0));
    // Two pixels short of the button at 30, so the picture must reach right up to it.
    EXPECT_EQ(GetPixel(dc, 28, 28), RGB(255, 0, 0));
    EXPECT_NE(GetPixel(dc, 35, 35), RGB(255, 0, 0));
    // Inside the solid group box, which starts at y 45.
    EXPECT_NE(GetPixel(dc, 20, 48), RGB(255, 0, 0));
    ReleaseDC(dialog, dc);
}

}  // namespace
