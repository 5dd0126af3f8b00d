/*
 * Sends key presses to keyboard_hook_decide against a real window with two list boxes and checks
 * what they do to the page list and the marks. The window procedure records the effects in folds
 * and changes, which the tests compare with what they expect; marks are read back from the item
 * data of list 611. SetUp makes the window pass for the options dialog and fills options_list to
 * match the rows. Each test gives a list the focus before it presses a key.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/trace.h"
#include "dialogs/options.h"
#include "dialogs/services.h"
#include "app/keys.h"
#include "app/services.h"
#include "app/winservices.h"

#include "child_fixture.h"

namespace {

std::vector<WPARAM> folds;  // the entries message 0x8045 was sent for
std::vector<std::string> changes;  // the selections list 101 reported as changed

LRESULT CALLBACK keys_dialog_test_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == 0x8045) {
        folds.push_back(wparam);
        return 0;
    }
    // The selection is read when the notification arrives, so the text recorded is the row already
    // moved to: going from row 2 up to row 0 records "0".
    if (message == WM_COMMAND && LOWORD(wparam) == 101 && HIWORD(wparam) == LBN_SELCHANGE)
        changes.push_back(std::to_string(SendMessageA((HWND)lparam, LB_GETCURSEL, 0, 0)));
    return DefWindowProcA(window, message, wparam, lparam);
}

std::vector<std::string> selections()
{
    return changes;
}

// A window standing for the options dialog: its page list 101 and its list 611.
class KeysDialog : public ::testing::Test {
protected:
    HWND dialog = nullptr, pages = nullptr, marks = nullptr;
    // The handle found before the test, put back by TearDown so that options_dialog_hwnd does not
    // keep naming a destroyed window.
    HWND saved_options = nullptr;

    void SetUp() override
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = keys_dialog_test_proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "KeysDialogTest";
        RegisterClassA(&wc);
        dialog = CreateWindowExA(0, "KeysDialogTest", "options", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_TRUE(dialog);
        // For a child window the menu argument is the control id, so 101 comes back in the low
        // word of wparam with WM_COMMAND. LBS_NOTIFY is what lets a list box report selection
        // changes to its parent.
        pages = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 0, 0, 150, 250, dialog,
                                (HMENU)101, wc.hInstance, nullptr);
        marks = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 160, 0, 150, 250, dialog,
                                (HMENU)611, wc.hInstance, nullptr);
        ASSERT_TRUE(pages && marks);
        // The list has no LBS_SORT style, so the rows stay in this order and row i belongs to
        // options_list.pages[i].
        for (const char *row : {"Connect", "Servers", "Options", "IRC", "Other"})
            SendMessageA(pages, LB_ADDSTRING, 0, (LPARAM)row);
        saved_options = options_dialog_hwnd;
        options_dialog_hwnd = dialog;
        SetForegroundWindow(dialog);
        SetActiveWindow(dialog);
        folds.clear();
        changes.clear();
        trace_notes_clear();
        // Connect expanded with two sub-pages, IRC collapsed, Other a plain entry.
        const int flags[] = {KEYS_CATEGORY_EXPANDED, KEYS_CATEGORY_CHILD, KEYS_CATEGORY_CHILD,
                             KEYS_CATEGORY_COLLAPSED, 0};
        options_list.count = 5;
        for (int i = 0; i < 5; i++)
            options_list.pages[i].flags = (uint32_t)flags[i];
    }

    void TearDown() override
    {
        options_dialog_hwnd = saved_options;
        // Destroying the dialog takes both lists with it, and it has to come first because a class
        // cannot be unregistered while a window of it exists.
        DestroyWindow(dialog);
        UnregisterClassA("KeysDialogTest", GetModuleHandleA(nullptr));
    }

    // Makes each call a fresh press: without the reset, a second press of the same key would count
    // as held down. The result is 1 if the key was consumed and 0 if it is left to the window.
    int key(int vkey)
    {
        keys_reset_state();
        return keyboard_hook_decide(vkey, 0);
    }
};

TEST_F(KeysDialog, LeftAndRightFoldThePageGroups)
{
    SetFocus(pages);
    ASSERT_EQ(pages, GetFocus());
    struct Case {
        int row, vkey, consumed;
        std::vector<WPARAM> folds;
        std::vector<std::string> selected;
    } cases[] = {
        {0, VK_LEFT, 1, {0}, {}},       // an open group closes
        {0, VK_RIGHT, 0, {}, {}},       // ... and is the list's to move from
        {2, VK_LEFT, 1, {}, {"0"}},     // a sub-page goes up to its group
        {2, VK_RIGHT, 1, {}, {}},       // nothing deeper to open
        {3, VK_RIGHT, 1, {3}, {}},      // a closed group opens
        {3, VK_LEFT, 1, {}, {}},        // ... and closing it again does nothing
        {4, VK_LEFT, 0, {}, {}},        // a plain entry is the list's
    };
    for (const Case &c : cases) {
        // Names the failing case by one number: row 2 with VK_LEFT, which is 37, shows as 237.
        SCOPED_TRACE(c.row * 100 + c.vkey);
        // LB_SETCURSEL sends the parent no LBN_SELCHANGE, so whatever lands in changes comes from
        // the key press.
        SendMessageA(pages, LB_SETCURSEL, c.row, 0);
        folds.clear();
        changes.clear();
        EXPECT_EQ(c.consumed, key(c.vkey));
        EXPECT_EQ(c.folds, folds);
        EXPECT_EQ(c.selected, selections());
    }

    // The same keys in a dialog other than the options dialog are left alone.
    options_dialog_hwnd = nullptr;
    // Row 0 with VK_LEFT was consumed in the first case, so a 0 here can only come from the
    // cleared dialog handle.
    SendMessageA(pages, LB_SETCURSEL, 0, 0);
    folds.clear();
    EXPECT_EQ(0, key(VK_LEFT));
    EXPECT_TRUE(folds.empty());
}

TEST_F(KeysDialog, SpaceFlipsTheMarkOfTheCurrentItemAndReachesTheList)
{
    for (int i = 0; i < 3; i++)
        SendMessageA(marks, LB_ADDSTRING, 0, (LPARAM) "item");
    // The low word holds 7 to show that it survives; the mark is the high word, which goes from 0
    // to 1 and back to 0.
    SendMessageA(marks, LB_SETITEMDATA, 1, MAKELONG(7, 0));
    SendMessageA(marks, LB_SETCARETINDEX, 1, 0);
    SetFocus(marks);
    ASSERT_EQ(marks, GetFocus());
    // The result is 0 although the mark flips, because the list must still receive the space key.
    EXPECT_EQ(0, key(VK_SPACE));
    EXPECT_EQ((LRESULT)MAKELONG(7, 1), SendMessageA(marks, LB_GETITEMDATA, 1, 0));
    EXPECT_EQ(0, key(VK_SPACE));
    EXPECT_EQ((LRESULT)MAKELONG(7, 0), SendMessageA(marks, LB_GETITEMDATA, 1, 0));
    EXPECT_EQ(0, (int)SendMessageA(marks, LB_GETITEMDATA, 0, 0));
}

TEST_F(KeysDialog, CtrlTabTurnsThePagesOfTheActiveDialog)
{
    // Windows may refuse to activate the window, and the page turning under test needs it active.
    if (GetActiveWindow() != dialog)
        GTEST_SKIP() << "the test window could not be made active";
    SetFocus(pages);
    // Row 4 is the last of five, so a forward turn has to wrap to row 0. The backward turn below
    // starts at row 0 and wraps to row 4.
    SendMessageA(pages, LB_SETCURSEL, 4, 0);
    {
        HeldKeys ctrl({VK_CONTROL});
        EXPECT_EQ(1, key(VK_TAB));
    }
    {
        HeldKeys ctrl_shift({VK_CONTROL, VK_SHIFT});
        SendMessageA(pages, LB_SETCURSEL, 0, 0);
        EXPECT_EQ(1, key(VK_TAB));
        // Held down, the key does not turn again.
        EXPECT_EQ(1, keyboard_hook_decide(VK_TAB, 0));
    }
    // Two entries for three presses: the held key was consumed but moved nothing.
    EXPECT_EQ((std::vector<std::string>{"0", "4"}), selections());
}

}  // namespace
