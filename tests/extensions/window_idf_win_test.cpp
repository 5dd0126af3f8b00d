// What the window, mouse and graphics identifiers read from real windows: positions and
// states, edit boxes, the pointer, text widths and the pixels of a back buffer.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/options.h"
#include "core/process.h"
#include "extensions/data_fixture.h"
#include "identifiers/services.h"
#include "script/records.h"
#include "script/services.h"
#include "app/treebar.h"

namespace {

// Asks the window, edit box, mouse and drawing identifiers about real windows. SetUp creates a
// top-level window with an edit control inside it and ties both to one record named @w; a test
// then changes the windows through system calls and compares what eval() reads back. TearDown
// frees the record before it destroys the window the record points to. Options and globals changed
// by a test are put back by that test, except the frame handle, which the fixture saves and
// restores.
struct WindowIdfWin : data_test::ScriptData {
    HWND top = nullptr, edit = nullptr;
    Window *w = nullptr;
    HWND saved_frame = nullptr;

    void SetUp() override
    {
        ScriptData::SetUp();
        // The text is the window's name, a blank and the caption; .title gives what follows the
        // first blank. The position and size are the numbers the placement test expects.
        top = CreateWindowExA(0, "STATIC", "@w the caption", WS_OVERLAPPEDWINDOW, 40, 50, 300, 200, nullptr, nullptr,
                              nullptr, nullptr);
        ASSERT_NE(nullptr, top);
        // A child of the top window, so destroying that one destroys it too.
        edit = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 100, 20, top, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, edit);
        w = win_alloc_record(1);
        w->hwnd = top;
        w->kind = WIN_KIND_CUSTOM;
        w->connection = &conn;
        w->editHwnd = edit;
        buf_copy(w->name, "@w");
        saved_frame = app_frame_hwnd;
    }
    void TearDown() override
    {
        // The placement test leaves this pointing at a frame it has already destroyed.
        app_frame_hwnd = saved_frame;
        if (win_is_live_record(w)) {
            if (w->pictureBitmap)
                DeleteObject(w->pictureBitmap);
            // Cleared because the bitmap is already deleted, so the record is freed without a dead
            // handle in it.
            w->pictureBitmap = nullptr;
            win_free_record(w);
        }
        DestroyWindow(top);
        ScriptData::TearDown();
    }
    // A null result becomes "<failed>", which no property gives, so it cannot be taken for empty
    // text.
    std::string eval(const std::string &text)
    {
        char buffer[BUF_LINE];
        buf_copy(buffer, text.c_str());
        char *r = script_eval_text(status->hwnd, buffer, nullptr, nullptr, 0, 0, 0, nullptr, &conn);
        script_clear_error();
        return r ? r : "<failed>";
    }
};

TEST_F(WindowIdfWin, PlacementStateAndCaptionOfAWindow)
{
    ShowWindow(top, SW_SHOWNOACTIVATE);
    EXPECT_EQ("40", eval("$window(@w).x"));
    EXPECT_EQ("50", eval("$window(@w).y"));
    EXPECT_EQ("300", eval("$window(@w).w"));
    EXPECT_EQ("200", eval("$window(@w).h"));
    EXPECT_EQ("the caption", eval("$window(@w).title"));
    EXPECT_EQ("$false", eval("$window(@w).mdi"));
    EXPECT_EQ("normal", eval("$window(@w).state"));
    ShowWindow(top, SW_MAXIMIZE);
    EXPECT_EQ("maximized", eval("$window(@w).state"));
    ShowWindow(top, SW_MINIMIZE);
    EXPECT_EQ("minimized", eval("$window(@w).state"));
    // Hidden with neither bar shown.
    int sb = option_get(OPT_SWITCHBAR_SHOWN), tb = option_get(OPT_TREEBAR_SHOWN);
    // A bar that is on and lists the window would make it count as shown, so both are turned off
    // before it is hidden.
    option_set(OPT_SWITCHBAR_SHOWN, 0);
    option_set(OPT_TREEBAR_SHOWN, 0);
    ShowWindow(top, SW_HIDE);
    EXPECT_EQ("hidden", eval("$window(@w).state"));
    option_set(OPT_SWITCHBAR_SHOWN, sb);
    option_set(OPT_TREEBAR_SHOWN, tb);
    // Without a blank there is only a name and no caption.
    SetWindowTextA(top, "nocaption");
    EXPECT_EQ("", eval("$window(@w).title"));
    // The frame and the desktop have their own properties.
    HWND frame = CreateWindowExA(0, "STATIC", "frame", WS_OVERLAPPEDWINDOW, 10, 20, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(nullptr, frame);
    app_frame_hwnd = frame;
    ShowWindow(frame, SW_SHOWNOACTIVATE);
    // -2 and @quib mean the program's frame, -1 and @desktop the desktop. Neither has a record, so
    // the frame's id is 0 and the plain form is empty.
    EXPECT_EQ("quib", eval("$window(-2).type"));
    EXPECT_EQ("", eval("$window(-2)"));
    EXPECT_EQ(std::to_string((uintptr_t)frame), eval("$window(@quib).hwnd"));
    EXPECT_EQ("0", eval("$window(-2).wid"));
    EXPECT_EQ("400", eval("$window(-2).w"));
    EXPECT_EQ("normal", eval("$window(-2).state"));
    ShowWindow(frame, SW_MINIMIZE);
    EXPECT_EQ("minimized", eval("$window(-2).state"));
    EXPECT_EQ("on", eval("$window(-2).icon"));
    DestroyWindow(frame);
    EXPECT_EQ("desktop", eval("$window(-1).type"));
    RECT r;
    GetWindowRect(GetDesktopWindow(), &r);
    EXPECT_EQ(std::to_string(r.right - r.left), eval("$window(@desktop).w"));
}

TEST_F(WindowIdfWin, EditBoxTextAndSelection)
{
    SetWindowTextA(edit, "hello world");
    // The control counts positions from 0 and the identifier from 1, so 2 to 5, which selects
    // "llo", reads back as 3 and 6.
    SendMessageA(edit, EM_SETSEL, 2, 5);
    EXPECT_EQ("hello world", eval("$editbox(@w)"));
    EXPECT_EQ("hello world", eval("$editbox(\"@w\",-1)"));
    EXPECT_EQ("3", eval("$editbox(@w).selstart"));
    EXPECT_EQ("6", eval("$editbox(@w).selend"));
    EXPECT_EQ("hello world", eval("$editbox(@" + std::to_string(w->id) + ")"));
    // There is no second box.
    EXPECT_EQ("", eval("$editbox(@w,5)"));
}

TEST_F(WindowIdfWin, BackBufferPixelsAndTextWidths)
{
    w->isPicture = 1;
    HDC screen = GetDC(nullptr);
    // Made from the screen's device context because a new memory context holds a one-bit bitmap,
    // and one made to match it could not keep the colour.
    w->pictureBitmap = CreateCompatibleBitmap(screen, 20, 10);
    ReleaseDC(nullptr, screen);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, w->pictureBitmap);
    SetPixel(dc, 3, 4, RGB(1, 2, 3));
    // A bitmap can be selected into only one context at a time, so it is released here before
    // $getdot needs it.
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_EQ(std::to_string(RGB(1, 2, 3)), eval("$getdot(@w,3,4)"));
    // The bitmap is 20 by 10, so (50,50) lies outside it and the system's invalid colour, all 32
    // bits set, comes back as a decimal number.
    EXPECT_EQ("4294967295", eval("$getdot(@w,50,50)"));
    EXPECT_EQ("20", eval("$window(@w).bw"));
    EXPECT_EQ("10", eval("$window(@w).bh"));
    // Exact widths depend on the fonts installed, so the results are compared only with zero and
    // with each other.
    int plain = atoi(eval("$width(abc,Arial,10)").c_str());
    int bold = atoi(eval("$width(abc,Arial,10,1)").c_str());
    EXPECT_GT(plain, 0);
    EXPECT_GT(bold, plain);
    // A bold code is a character of its own unless codes are applied.
    EXPECT_NE(eval("$width(\x02" "abc,Arial,10,0,0)"), eval("$width(\x02" "abc,Arial,10,0,1)"));
    EXPECT_GT(atoi(eval("$height(abc,Arial,10)").c_str()), 0);
}

TEST_F(WindowIdfWin, PointerOverTheDesktop)
{
    // Puts the pointer at the screen's corner, where the window made by SetUp does not reach. The
    // positions within a window are then empty, while those on the desktop still have a value.
    SetCursorPos(2, 2);
    EXPECT_EQ("", eval("$mouse.x"));
    EXPECT_EQ("", eval("$mouse.win"));
    EXPECT_EQ("$false", eval("$mouse.lb"));
    std::string dx = eval("$mouse.dx");
    ASSERT_FALSE(dx.empty());
    // Only the first character is checked, as a position may be negative.
    EXPECT_NE(std::string::npos, std::string("-0123456789").find(dx[0]));
    EXPECT_FALSE(eval("$mouse.key").empty());
}

// A window the window system does not show still counts as shown while a bar that is on lists
// it: a switchbar button or a treebar node. Only with no shown bar listing it is it hidden.
TEST_F(WindowIdfWin, AnInvisibleChannelWindowIsHiddenOnlyWhenNoShownBarListsIt)
{
    HWND mdi = CreateWindowExA(0, "STATIC", "mdi", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(nullptr, mdi);
    // The overlapped style gives the child a minimised state, which the iconic rows need.
    HWND child = CreateWindowExA(0, "STATIC", "#t", WS_CHILD | WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, mdi, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(nullptr, child);
    HWND saved_mdi = app_mdi_client_hwnd;
    app_mdi_client_hwnd = mdi;
    Window *ch = win_alloc_record(1);
    ASSERT_NE(nullptr, ch);
    ch->hwnd = child;
    ch->kind = WIN_KIND_CHANNEL;
    ch->connection = &conn;
    buf_copy(ch->name, "#t");
    int saved_open = status->barGroupOpen;
    // Opens the connection's group on the switchbar, so that a button in it counts as listed. The
    // old value is put back at the end.
    status->barGroupOpen = 1;
    TextLine *saved_model = treebar_model;
    int sb = option_get(OPT_SWITCHBAR_SHOWN), tb = option_get(OPT_TREEBAR_SHOWN);

    // button and node say which bar lists the window, and the first two fields which bar is shown.
    // In the third row only the treebar has it but only the switchbar is on, so it is hidden; with
    // both on, either one is enough.
    struct Case {
        int switchbar, treebar, button, node, iconic;
        const char *state;
    } cases[] = {
        {1, 0, 1, 0, 0, "normal"},    {1, 0, 1, 0, 1, "minimized"}, {1, 0, 0, 1, 0, "hidden"},
        {0, 1, 0, 1, 0, "normal"},    {0, 1, 1, 0, 0, "hidden"},    {1, 1, 0, 1, 0, "normal"},
        {1, 1, 1, 0, 0, "normal"},    {1, 1, 0, 0, 0, "hidden"},    {0, 0, 1, 1, 0, "hidden"},
    };
    for (const Case &c : cases) {
        option_set(OPT_SWITCHBAR_SHOWN, c.switchbar);
        option_set(OPT_TREEBAR_SHOWN, c.treebar);
        // 3 and 2 differ in the lowest bit, which is the one that gives the window a button.
        ch->barFlags = c.button ? 3 : 2;
        TextLine *root = nullptr;
        if (c.node) {
            // The node is tied to the window by its id. Without this step the model stays null and
            // lists nothing.
            TreebarEntry e = {ch->id, 0, 0, nullptr, 0, "#t", 0, 0, 0};
            ASSERT_NE(nullptr, treebar_model_add(&root, e, 0));
        }
        treebar_model = root;
        ShowWindow(child, c.iconic ? SW_SHOWMINNOACTIVE : SW_SHOWNOACTIVATE);
        // Hiding comes second because a hidden window keeps its minimised state, and that decides
        // between "normal" and "minimized".
        ShowWindow(child, SW_HIDE);
        ASSERT_FALSE(IsWindowVisible(child));
        EXPECT_EQ(c.state, eval("$window(#t).state"))
            << "switchbar " << c.switchbar << " treebar " << c.treebar << " button " << c.button << " node "
            << c.node << " iconic " << c.iconic;
        // The global goes back first, so that it does not point at the nodes freed on the next
        // line.
        treebar_model = saved_model;
        treebar_model_free(&root);
        // Undoes a minimised state so that each row starts from the same one.
        ShowWindow(child, SW_RESTORE);
    }

    option_set(OPT_SWITCHBAR_SHOWN, sb);
    option_set(OPT_TREEBAR_SHOWN, tb);
    status->barGroupOpen = saved_open;
    // Freed while its window still exists; destroying the parent then takes the child with it.
    win_free_record(ch);
    app_mdi_client_hwnd = saved_mdi;
    DestroyWindow(mdi);
}

}  // namespace
