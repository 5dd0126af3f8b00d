#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/resstr.h"
#include "dialogs/ask.h"
#include "display/editctl.h"
#include "eval_fixture.h"
#include "identifiers/services.h"

namespace {

// What the user does once the ask box is up: run from a timer inside its modal loop.
std::function<void(HWND)> user;
int seen_box = 0;

void CALLBACK act(HWND, UINT, UINT_PTR id, DWORD)
{
    if (!ask_box_hwnd || !IsWindowVisible(ask_box_hwnd))
        return;
    KillTimer(nullptr, id);
    seen_box = 1;
    user(ask_box_hwnd);
}

std::string input(const char *text, std::function<void(HWND)> what)
{
    user = std::move(what);
    seen_box = 0;
    SetTimer(nullptr, 0, 30, act);
    HWND parent = CreateWindowExA(0, "STATIC", "parent", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    EvalWorld world(parent);
    std::string value = world.eval(text);
    DestroyWindow(parent);
    return value;
}

void press(HWND box, int id)
{
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(box, id));
}

std::string text_of(HWND box, int id)
{
    char t[256] = "";
    GetDlgItemTextA(box, id, t, sizeof t);
    return t;
}

bool shown(HWND box, int id)
{
    HWND c = GetDlgItem(box, id);
    return c && IsWindowVisible(c) && IsWindowEnabled(c);
}

TEST(AskBoxWindow, TheDoneWhenPresses)
{
    std::string caption, started;
    EXPECT_EQ("Alice", input("$input(Your name?,e,Ask,Bob)", [&](HWND box) {
                  char t[64] = "";
                  GetWindowTextA(box, t, sizeof t);
                  caption = t;
                  started = text_of(box, ASK_EDIT);
                  SetDlgItemTextA(box, ASK_EDIT, "Alice");
                  press(box, 1);
              }));
    EXPECT_EQ("Ask", caption);
    EXPECT_EQ("Bob", started);

    struct Case {
        const char *call;
        int press;  // 0: one WM_TIMER 130
        const char *want;
    } cases[] = {
        {"$input(q,y)", 1, "$true"},     {"$input(q,yv)", 2, "$no"},     {"$input(q,n)", 7, "$false"},
        {"$input(q,nv)", 7, "$no"},      {"$input(q,nv)", 2, "$cancel"}, {"$input(q,rv)", 1, "$retry"},
        {"$input(q,ov)", 1, "$ok"},      {"$input(q,ev)", 2, ""},        {"$input(q,yk1)", 0, "$false"},
        {"$input(q,yvk1)", 0, "$timeout"}, {"$input(q,ek1)", 0, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.want, input(c.call, [&](HWND box) {
                      if (c.press)
                          press(box, c.press);
                      else
                          PostMessageA(box, WM_TIMER, ASK_TIMER, 0);
                  }))
            << c.call << " " << c.press;
        EXPECT_TRUE(seen_box) << c.call;
    }
}

TEST(AskBoxWindow, ListsButtonsAndMasks)
{
    std::string picked;
    EXPECT_EQ("b", input("$input(pick,m,T,b,a,b,c)", [&](HWND box) {
                  HWND combo = GetDlgItem(box, ASK_EDIT);
                  char cls[32] = "";
                  GetClassNameA(combo, cls, sizeof cls);
                  picked = std::string(cls) + " " + std::to_string(SendMessageA(combo, CB_GETCURSEL, 0, 0)) + " " +
                           std::to_string(SendMessageA(combo, CB_GETCOUNT, 0, 0));
                  press(box, 1);
              }));
    EXPECT_EQ("ComboBox 1 3", picked);

    std::string yes, no;
    bool edit = false, third = true;
    input("$input(q,9)", [&](HWND box) {
        yes = text_of(box, 1);
        no = text_of(box, 2);
        edit = shown(box, ASK_EDIT);
        third = shown(box, ASK_NO);
        press(box, 2);
    });
    EXPECT_EQ(res_string(1901, nullptr), yes);
    EXPECT_EQ(res_string(1902, nullptr), no);
    EXPECT_TRUE(edit);
    EXPECT_FALSE(third);

    LRESULT mask = 0;
    input("$input(q,p)", [&](HWND box) {
        mask = SendDlgItemMessageA(box, ASK_EDIT, EM_GETPASSWORDCHAR, 0, 0);
        press(box, 2);
    });
    EXPECT_EQ('*', mask);
}

TEST(AskBoxWindow, GrowsWithThePromptAndTheTitle)
{
    auto size_of = [](const char *call) {
        RECT r = {};
        input(call, [&](HWND box) {
            GetWindowRect(box, &r);
            press(box, 2);
        });
        return r;
    };
    RECT one = size_of("$input(one line,o)");
    std::string words = "$input(";
    for (int i = 0; i < 60; ++i)
        words += "word ";
    words += ",o)";
    RECT three = size_of(words.c_str());
    HDC dc = GetDC(nullptr);
    TEXTMETRICA tm;
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    int grown = (three.bottom - three.top) - (one.bottom - one.top);
    EXPECT_GE(grown, tm.tmHeight);  // at least one more line; a 60-word prompt wraps
    RECT titled = size_of("$input(x,o,A title much longer than the one word prompt of this box,)");
    RECT plain = size_of("$input(x,o)");
    EXPECT_GT(titled.right - titled.left, plain.right - plain.left);
}

TEST(AskBoxWindow, ControlCodeKeysTypeIntoTheEditBox)
{
    int inserted = 0;
    EXPECT_EQ("\x02hi\x1f", input("$input(Your text?,e,Ask,)", [&](HWND box) {
                  HWND edit = GetDlgItem(box, ASK_EDIT);
                  SetFocus(edit);
                  inserted += editbox_insert_control_code(CODE_BOLD);
                  SendMessageA(edit, EM_REPLACESEL, FALSE, (LPARAM) "hi");
                  inserted += editbox_insert_control_code(CODE_UNDERLINE);
                  press(box, 1);
              }));
    EXPECT_EQ(2, inserted);
}

TEST(AskBoxWindow, ABoxClosedWithItsOwnerIsNoLongerRegistered)
{
    HWND seen = nullptr;
    EXPECT_EQ("", input("$input(q,e)", [&](HWND box) {
                  seen = box;
                  DestroyWindow(GetWindow(box, GW_OWNER));
              }));
    EXPECT_TRUE(seen);
    EXPECT_FALSE(IsWindow(seen));
    EXPECT_EQ(nullptr, ask_box_hwnd);
}

}  // namespace
