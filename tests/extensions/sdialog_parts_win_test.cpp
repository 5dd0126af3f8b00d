// Check and radio lists and icon-control pictures of script dialogs on real controls.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/settings_folder.h"
#include "extensions/data_fixture.h"
#include "extensions/sdialog_parts.h"

namespace {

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
        while (script_dialogs)
            sdialog_free(script_dialogs);
        DestroyWindow(dialog);
        ScriptData::TearDown();
    }
    HWND list(int kind, DWORD style)
    {
        HWND box = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | LBS_HASSTRINGS | style, 0, 0, 100, 100, dialog,
                                   (HMENU)6003, GetModuleHandleA(nullptr), nullptr);
        SetWindowLongPtrA(box, GWLP_USERDATA, kind);
        for (const char *item : {"a", "b", "c"})
            SendMessageA(box, LB_ADDSTRING, 0, (LPARAM)item);
        return box;
    }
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
    checklist_toggle(box, 2, 1, 1);
    EXPECT_EQ(states(box), "001");
    SendMessageA(box, LB_SETSEL, TRUE, 0);
    SendMessageA(box, LB_SETSEL, TRUE, 2);
    // Space on the unchecked first item checks both selected items; the second stays.
    EXPECT_EQ(sdialog_list_key(box, VK_SPACE, 0), -2);
    EXPECT_EQ(states(box), "101");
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
    checklist_toggle(box, 2, -1, 2);
    EXPECT_EQ(states(box), "001");
    EXPECT_EQ(sdialog_list_key(box, VK_SPACE, 1), -2);
    EXPECT_EQ(states(box), "010");
    checklist_toggle(box, 1, 0, 2);
    EXPECT_EQ(states(box), "000");
    // A plain list takes no checks.
    HWND plain = list(0, 0);
    EXPECT_EQ(sdialog_list_key(plain, VK_SPACE, 0), -1);
}

TEST_F(DialogParts, PicturesLoadIntoIconControls)
{
    // A 4 by 2 bitmap, then an empty entry filled by name, and a file that is not there.
    std::string bmp("BM", 2);
    auto put32 = [&](uint32_t v) { bmp.append((const char *)&v, 4); };
    auto put16 = [&](uint16_t v) { bmp.append((const char *)&v, 2); };
    put32(54 + 24), put16(0), put16(0), put32(54);
    put32(40), put32(4), put32(2), put16(1), put16(24), put32(0), put32(24), put32(0), put32(0), put32(0),
        put32(0);
    bmp.append(24, '\x7f');
    write("pic.bmp", bmp);
    HWND icon = CreateWindowExA(0, "STATIC", "", WS_CHILD | SS_ICON, 10, 10, 40, 40, dialog, (HMENU)6011,
                                GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(icon);
    char text[BUF_LINE];
    EXPECT_FALSE(sdialog_picture_text(record, 6011, text));
    EXPECT_FALSE(sdialog_set_control_icon(record, 6011, "pic.bmp", 0, 0, 1, 1, 0, 2));
    std::string path = std::string(settings_folder) + "\\pic.bmp";
    ASSERT_TRUE(sdialog_set_control_icon(record, 6011, path.c_str(), 3, 1, 1, 1, 0, 2));
    ASSERT_TRUE(sdialog_picture_text(record, 6011, text));
    // A bitmap has no index: the file alone.
    EXPECT_EQ(std::string(text).find("pic.bmp"), std::string(text).size() - 7) << text;
    EXPECT_TRUE(isalpha((unsigned char)text[0])) << text;
    EXPECT_FALSE(sdialog_set_control_icon(record, 6011, "missing.bmp", 0, 0, 1, 1, 0, 2));
    EXPECT_TRUE(sdialog_is_picture(record, 6011));
    EXPECT_FALSE(sdialog_is_picture(record, 6012));
    // Enabled and clickable, it is hit inside its fitted picture only.
    EXPECT_EQ(sdialog_hit_id(record, POINT{30, 30}), 6011);
    EXPECT_EQ(sdialog_hit_id(record, POINT{12, 12}), 0);
    sdialog_icon_set_clickable(record, 6011, 0);
    EXPECT_EQ(sdialog_hit_id(record, POINT{30, 30}), 0);
}

}  // namespace
