// /filter through real controls: a dialog's list box, combo box and edit control, and a
// window's list box, with lines longer than the controls' usual reads.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/trace.h"
#include "extensions/data_fixture.h"
#include "extensions/filter.h"
#include "extensions/services.h"

namespace {

using Lines = std::vector<std::string>;

// Fixture that stands a plain window in for a script dialog named d and gives it real child
// controls. The control ids are 6000 plus the number a script uses, so "d 1" is the list box with
// id 6001 and "d 4" the button.
struct FilterWin : data_test::ScriptData {
    HWND dialog = nullptr, list = nullptr, edit = nullptr, combo = nullptr;
    ScriptDialog record{};

    void SetUp() override
    {
        ScriptData::SetUp();
        dialog = CreateWindowExA(0, "STATIC", "d", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr, nullptr, nullptr,
                                 nullptr);
        HINSTANCE inst = GetModuleHandleA(nullptr);
        list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | LBS_HASSTRINGS, 0, 0, 100, 100, dialog, (HMENU)6001,
                               inst, nullptr);
        edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL, 0, 0, 100, 100, dialog,
                               (HMENU)6002, inst, nullptr);
        combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST | CBS_HASSTRINGS, 0, 0, 100, 100,
                                dialog, (HMENU)6003, inst, nullptr);
        CreateWindowExA(0, "BUTTON", "", WS_CHILD, 0, 0, 10, 10, dialog, (HMENU)6004, inst, nullptr);
        record.hwnd = dialog;
        // The global list points at a member of this fixture, so TearDown must clear it before the
        // fixture goes away.
        script_dialogs = &record;
        strcpy(record.name, "d");
        // Three short lines, then one of 5000 characters, which is more than the 4150 that a
        // filtered line may hold.
        write("src.txt", "one error\r\nb\r\ntwo error\r\n" + std::string(5000, 'x') + "\r\n");
    }
    void TearDown() override
    {
        DestroyWindow(dialog);
        script_dialogs = nullptr;
        ScriptData::TearDown();
    }
    // Reads every item of a list box or a combo box. The caller passes the messages because the
    // two classes use different numbers for the same three requests.
    Lines items(HWND box, UINT count_msg, UINT len_msg, UINT text_msg)
    {
        Lines out;
        int n = (int)SendMessageA(box, count_msg, 0, 0);
        for (int i = 0; i < n; i++) {
            // One byte more than the reported length leaves room for the closing NUL, which the
            // resize below cuts off again.
            std::string t((size_t)SendMessageA(box, len_msg, i, 0) + 1, '\0');
            SendMessageA(box, text_msg, i, (LPARAM)&t[0]);
            t.resize(strlen(t.c_str()));
            out.push_back(t);
        }
        return out;
    }
    std::string edit_text()
    {
        std::string t((size_t)GetWindowTextLengthA(edit) + 1, '\0');
        GetWindowTextA(edit, &t[0], (int)t.size());
        t.resize(strlen(t.c_str()));
        return t;
    }
};

TEST_F(FilterWin, DialogControlsAsSourceAndTarget)
{
    ASSERT_TRUE(run("filter -fo src.txt d 1 *error*")) << last_error();
    EXPECT_EQ(items(list, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT), (Lines{"one error", "two error"}));
    // The edit control gives back one text, so each line put into it ends in CR LF, the last one
    // too.
    ASSERT_TRUE(run("filter -io d 1 d 2"));
    EXPECT_EQ(edit_text(), "one error\r\ntwo error\r\n");
    ASSERT_TRUE(run("filter -ioc d 2 d 3 *two*"));
    EXPECT_EQ(items(combo, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT), (Lines{"two error"}));
    // c empties the target first, also when it is the source.
    ASSERT_TRUE(run("filter -iocn d 2 d 2 *one*"));
    // The 1 in front comes from the n switch. The source had to be read before c emptied it, or
    // nothing would have matched.
    EXPECT_EQ(edit_text(), "1 one error\r\n");
    EXPECT_EQ(echo("echo -s $filtered"), "1");
    // Lines longer than a script line are cut, never overrun.
    ASSERT_TRUE(run("filter -fo src.txt d 1 xxx*"));
    Lines got = items(list, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
    // Without c the target keeps its two items, and the long line arrives as two more: 5000
    // characters make 4150 and 850, and both pieces match xxx*.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2].size(), 4150u);
    ASSERT_TRUE(run("filter -ioc d 1 d 2 xxx*"));
    // Without a mask every line passes, so this copies the edit text back into the emptied list.
    ASSERT_TRUE(run("filter -ioc d 2 d 1"));
    got = items(list, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
    // The line end after the last line starts no line of its own.
    EXPECT_EQ(got, (Lines{std::string(4150, 'x'), std::string(850, 'x')}));
}

TEST_F(FilterWin, UnsuitableControlAndMissingDialog)
{
    // Control 4 exists but is a button, which holds no lines, so the parameters are refused rather
    // than the window.
    EXPECT_EQ(echo("filter -fo src.txt d 4"), "<failed>");
    EXPECT_EQ(last_error(), "* /filter: invalid parameters");
    // With its name blanked the record no longer answers to d, although its window still exists.
    record.name[0] = 0;
    EXPECT_EQ(echo("filter -fo src.txt d 1"), "<failed>");
    EXPECT_EQ(last_error(), "* /filter: invalid window");
}

}  // namespace
