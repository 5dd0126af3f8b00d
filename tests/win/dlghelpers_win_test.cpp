// List boxes, path controls and control text of dialogs, on real controls.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "core/text.h"
#include "win/desktop.h"
#include "win/dlghelpers.h"
#include "win/window.h"

namespace {

// Stands in for a dialog: child controls are found by id under any parent window. Destroying the
// parent destroys its children, so tests need not free what add() returns.
struct Dialog {
    HWND hwnd;
    Dialog()
    {
        hwnd = CreateWindowExA(0, "STATIC", "dialog", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    }
    ~Dialog() { DestroyWindow(hwnd); }
    HWND add(const char *cls, int id, DWORD style, int width = 300, const char *text = "")
    {
        // For a child window the menu parameter carries the control id.
        return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, width, 100, hwnd,
                               (HMENU)(INT_PTR)id, GetModuleHandleA(nullptr), nullptr);
    }
};

// The lists here are made without LBS_SORT, so items keep this order and the tests can rely on
// their indexes.
void fill(HWND list, std::initializer_list<const char *> items)
{
    for (const char *item : items)
        SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)item);
}

}  // namespace

TEST(ListBoxHelpers, SingleAndMultipleSelection)
{
    Dialog d;
    HWND single = d.add("LISTBOX", 100, 0);
    HWND multi = d.add("LISTBOX", 101, LBS_EXTENDEDSEL);
    fill(single, {"alpha", "Beta", "gamma"});
    fill(multi, {"alpha", "Beta", "gamma"});

    EXPECT_EQ(listbox_select(d.hwnd, 100, 1, 1, 0), 1);
    EXPECT_EQ(listbox_get_current(d.hwnd, 100), 1);
    // The last two arguments are select and clear; clear without select leaves no current item,
    // whatever the index.
    listbox_select(d.hwnd, 100, 0, 0, 1);  // clear only
    EXPECT_EQ(SendMessageA(single, LB_GETCURSEL, 0, 0), LB_ERR);

    listbox_select(d.hwnd, 101, 0, 1, 0);
    listbox_select(d.hwnd, 101, 2, 1, 0);
    EXPECT_EQ(SendMessageA(multi, LB_GETSELCOUNT, 0, 0), 2);
    // With items 0 and 2 selected, the current one is 2, not the first selected.
    EXPECT_EQ(listbox_get_current(d.hwnd, 101), 2);
    listbox_select(d.hwnd, 101, 1, 1, 1);  // clear first, then select
    EXPECT_EQ(SendMessageA(multi, LB_GETSELCOUNT, 0, 0), 1);
    EXPECT_EQ(listbox_get_current(d.hwnd, 101), 1);

    // An id without a control gives -1 from both helpers.
    EXPECT_EQ(listbox_select(d.hwnd, 999, 0, 1, 0), -1);
    EXPECT_EQ(listbox_get_current(d.hwnd, 999), -1);
}

TEST(ListBoxHelpers, FindTextCutsItems)
{
    Dialog d;
    HWND list = d.add("LISTBOX", 100, 0);
    fill(list, {"#chan (12 users)", "#Other: topic", "#other"});
    // Items are cut at a character of the last argument, then compared without regard to case:
    // "#chan (12 users)" becomes "#chan".
    EXPECT_EQ(listbox_find_text(d.hwnd, 100, "#CHAN", " "), 0);
    EXPECT_EQ(listbox_find_text(d.hwnd, 100, "#other", ":"), 1);
    // With nothing to cut at, "#Other: topic" stays whole and no longer matches, so the search
    // goes on to item 2.
    EXPECT_EQ(listbox_find_text(d.hwnd, 100, "#other", ""), 2);
    EXPECT_EQ(listbox_find_text(d.hwnd, 100, "#none", " :"), -1);
    EXPECT_EQ(listbox_find_text(d.hwnd, 999, "#chan", " "), -1);
}

TEST(DialogHelpers, LongPathIsFittedAndKeptWhole)
{
    Dialog d;
    // 200 pixels are too narrow for the path below, which forces the shortened form.
    HWND label = d.add("STATIC", 102, 0, 200);
    std::string path = "C:/Program Files/Some Folder/Another Folder/Deeper Still/And Deeper/file name.txt";
    dlg_show_path(d.hwnd, 102, path.c_str());
    char shown[BUF_LINE];
    GetWindowTextA(label, shown, sizeof shown);
    EXPECT_LT(strlen(shown), path.size());
    EXPECT_NE(strstr(shown, "..."), nullptr) << shown;

    char full[BUF_PATH];
    // The label holds the shortened text, so the full path has to come from somewhere other than
    // the control's text.
    ASSERT_EQ(dlg_read_path(d.hwnd, 102, full), 1);
    // Forward slashes come back as backslashes.
    std::string expect = path;
    for (char &c : expect)
        if (c == '/')
            c = '\\';
    EXPECT_EQ(full, expect);

    // A short path shows as it is; an empty one empties both.
    dlg_show_path(d.hwnd, 102, "C:\\a.txt");
    GetWindowTextA(label, shown, sizeof shown);
    EXPECT_STREQ(shown, "C:\\a.txt");
    dlg_show_path(d.hwnd, 102, "");
    GetWindowTextA(label, shown, sizeof shown);
    EXPECT_STREQ(shown, "");
    // The empty path must also replace the full one kept from the call before, or this would still
    // return 1.
    EXPECT_EQ(dlg_read_path(d.hwnd, 102, full), 0);
}

TEST(DialogHelpers, ControlTextAndInset)
{
    Dialog d;
    d.add("EDIT", 103, 0, 200, "plain edit");
    HWND combo = d.add("COMBOBOX", 104, CBS_DROPDOWN, 200);
    SetWindowTextA(combo, "combo text");
    char out[BUF_PATH];
    // The result is the text's length: "plain edit" has 10 characters.
    EXPECT_EQ(dlg_control_text(d.hwnd, 103, out), 10);
    EXPECT_STREQ(out, "plain edit");
    dlg_control_text(d.hwnd, 104, out);
    EXPECT_STREQ(out, "combo text");
    EXPECT_EQ(dlg_control_text(d.hwnd, 999, out), 0);

    HWND edit = GetDlgItem(d.hwnd, 103);
    RECT before, after;
    GetWindowRect(edit, &before);
    dlg_inset_control(d.hwnd, 103);  // no visual styles here
    GetWindowRect(edit, &after);
    // Two pixels go from each side, so the left edge moves by 2 and the width shrinks by 4.
    EXPECT_EQ(after.left, before.left + 2);
    EXPECT_EQ(after.right - after.left, before.right - before.left - 4);
}

namespace {

// Filled by the window procedure below and read by the test once the call returns.
struct ScrollSeen {
    WPARAM code;
    LPARAM bar;
} seen;

LRESULT CALLBACK scroll_probe_proc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_VSCROLL)
        seen = {w, l};
    // Creation messages need the default handling too; without it CreateWindowExA would fail.
    return DefWindowProcA(h, m, w, l);
}

}  // namespace

TEST(DialogHelpers, VerticalScrollNamesTheScrollBar)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = scroll_probe_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuibVScrollProbe";
    RegisterClassA(&wc);
    Window record{};
    record.hwnd = CreateWindowExA(0, "QuibVScrollProbe", "", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    // A made-up handle is enough, as it is just compared with what arrives.
    record.scrollHwnd = (HWND)0x4242;
    Window *saved = win_list;
    // The helper gets a bare window handle, so the record with the scroll bar must be in the list
    // for it to be found.
    win_list = &record;
    window_send_vscroll(record.hwnd, SB_PAGEDOWN);
    // There is no message loop here, so the message must be sent, not posted, to be seen by now.
    // Comparing the whole WPARAM also demands a zero high word.
    EXPECT_EQ(seen.code, (WPARAM)SB_PAGEDOWN);
    EXPECT_EQ(seen.bar, (LPARAM)0x4242);
    // The record lives on the stack; the list must let go of it before the test ends.
    win_list = saved;
    DestroyWindow(record.hwnd);
}

TEST(DesktopHelpers, IconsAndAnimation)
{
    // No file: the program's own icon resource.
    HICON own = icon_load(nullptr, 1, 0);
    EXPECT_NE(own, nullptr);
    // The loaded icon belongs to the caller.
    if (own)
        DestroyIcon(own);
    EXPECT_EQ(icon_load("C:\\no\\such\\file.ico", 0, 0), nullptr);

    // Returns 1 when the call changed the setting and 2 when it was already so. The setting is
    // shared by the whole desktop, hence the restore below if it had been on.
    int first = ui_window_animation(0);
    EXPECT_TRUE(first == 1 || first == 2);
    EXPECT_EQ(ui_window_animation(0), 2);  // already off
    if (first == 1)
        ui_window_animation(1);
    // A value other than 0 or 1 gives 2, whether animation is on or off at this point.
    EXPECT_EQ(ui_window_animation(5), 2);
}
