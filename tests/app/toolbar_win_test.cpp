// The toolbar window on a frame of the test's own: the built-in buttons after start-up, the
// messages, the off-screen drawing probed pixel by pixel, and the mouse (posted and sent
// mouse messages, the leave timer sent directly).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/trace.h"
#include "display/colour.h"
#include "events/services.h"
#include "media/picture_fixtures.h"
#include "app/app.h"
#include "app/dock.h"
#include "app/layout.h"
#include "app/services.h"
#include "app/toolbar.h"
#include "app/toolbar_win.h"
#include "app/toolbarcmd.h"
#include "app/tooltip.h"
#include "win/window.h"

#include "child_fixture.h"
#include "support/gdi_count.h"
#include "support/screenshot_win.h"

namespace {

std::vector<int> tb_commands;
std::vector<std::string> tb_menus;
// The owner acts on the clicks as the frame does.
int tb_owner_runs_buttons = 0;

LRESULT CALLBACK tb_owner_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_COMMAND) {
        tb_commands.push_back((int)LOWORD(wparam));
        if (tb_owner_runs_buttons)
            toolbar_on_command(LOWORD(wparam));
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

HWND tb_no_window(POINT) { return nullptr; }

class Toolbar : public ChildFrame {
protected:
    Toolbar() : ChildFrame("QuibToolbarTestFrame", "toolbar") {}
    HWND saved_bar = nullptr, owner = nullptr;
    ToolbarData *data = nullptr;

    void before_frame() override { saved_bar = toolbar_hwnd; }

    void SetUp() override
    {
        ChildFrame::SetUp();
        colour_init();
        option_set(OPT_TOOLBAR_SHOWN, 1);
        option_set(OPT_TOOLBAR_SIDE, 1);
        option_set(OPT_BARS_LOCKED, 1);
        option_set(OPT_REMOTE_ON, 1);
        option_set(OPT_SWITCHBAR_SHOWN, 1);
        option_set(OPT_DCC_WINDOW_BUTTONS, 1);
        ASSERT_TRUE(toolbar_create());
        MoveWindow(toolbar_hwnd, 0, 0, 900, 27, TRUE);
        ShowWindow(toolbar_hwnd, SW_SHOW);
        data = toolbar_data_of(toolbar_hwnd);
        ASSERT_TRUE(data);
        WNDCLASSA wc{};
        wc.lpfnWndProc = tb_owner_proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "QuibToolbarTestOwner";
        RegisterClassA(&wc);
        owner = CreateWindowExA(0, "QuibToolbarTestOwner", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        data->owner = owner;
        tb_commands.clear();
        tb_menus.clear();
        tb_owner_runs_buttons = 0;
        toolbar_menu_observer = [](const char *builder, int kind, const RECT *) {
            tb_menus.push_back(std::string(builder) + " " + std::to_string(kind));
        };
        toolbar_window_at = tb_no_window;
        toolbar_smile = 0;
        settle();
    }

    void TearDown() override
    {
        conn->connected = conn->connecting = 0;
        toolbar_menu_observer = nullptr;
        toolbar_window_at = nullptr;
        tooltip_hide();
        if (toolbar_hwnd)
            DestroyWindow(toolbar_hwnd);
        toolbar_hwnd = saved_bar;
        DestroyWindow(owner);
        ChildFrame::TearDown();
    }

    // Lays out and paints, leaving nothing invalid.
    void settle()
    {
        toolbar_layout();
        InvalidateRect(toolbar_hwnd, nullptr, FALSE);
        UpdateWindow(toolbar_hwnd);
        pump();
    }
    ToolbarButton &button(int command) { return data->buttons[toolbar_command_to_index(data, command)]; }
    LRESULT send(UINT message, WPARAM wparam, LPARAM lparam)
    {
        return SendMessageA(toolbar_hwnd, message, wparam, lparam);
    }
    LPARAM at(int command, int dx = 5, int dy = 5)
    {
        const RECT &r = button(command).rect;
        return MAKELPARAM(r.left + dx, r.top + dy);
    }
    // The commands posted to the frame since the last call.
    static std::vector<int> frame_commands()
    {
        std::vector<int> got;
        MSG msg;
        while (PeekMessageA(&msg, app_frame_hwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            got.push_back((int)msg.wParam);
        return got;
    }
    void click(int command)
    {
        send(WM_LBUTTONDOWN, MK_LBUTTON, at(command));
        send(WM_LBUTTONUP, 0, at(command));
        settle();
    }
    RECT update_rect()
    {
        RECT r{};
        GetUpdateRect(toolbar_hwnd, &r, FALSE);
        return r;
    }
};

TEST_F(Toolbar, BuiltinButtonsAfterStartUp)
{
    ASSERT_EQ(send(TB_MSG_COUNT, 0, 0), 34);
    const int hidden[] = {1001, 1002, 1009, 1024, 1026, 1031};
    for (int i = 0; i < 34; i++) {
        const ToolbarButton &b = data->buttons[i];
        EXPECT_EQ(b.command, 1000 + i);
        int is_hidden = std::find(std::begin(hidden), std::end(hidden), b.command) != std::end(hidden);
        EXPECT_EQ(b.state, is_hidden ? TB_HIDDEN : TB_ENABLED) << b.name;
        if (!(b.style & TB_SEPARATOR)) {
            EXPECT_NE(b.icon, nullptr) << b.name;
            EXPECT_STRNE(b.tip, "") << b.name;
        }
    }
    EXPECT_EQ(toolbar_thickness(), 27);
    // The window keeps its data at the full size of a pointer.
    EXPECT_EQ(GetClassLongPtrA(toolbar_hwnd, GCL_CBWNDEXTRA), (LONG_PTR)sizeof(LONG_PTR));
    EXPECT_EQ((ToolbarData *)send(TB_MSG_DATA, 0, 0), data);
    // Hidden, the bar has no thickness.
    option_set(OPT_TOOLBAR_SHOWN, 0);
    EXPECT_EQ(toolbar_thickness(), 0);
    option_set(OPT_TOOLBAR_SHOWN, 1);
}

TEST_F(Toolbar, MessagesChangeAndQueryButtons)
{
    int next_left = button(1005).rect.left;
    EXPECT_EQ(send(TB_MSG_HIDE, 1004, 1), 1);
    RECT whole = update_rect(), client;
    GetClientRect(toolbar_hwnd, &client);
    EXPECT_TRUE(EqualRect(&whole, &client));
    settle();
    EXPECT_LT(button(1005).rect.left, next_left);
    EXPECT_EQ(send(TB_MSG_HIDE, 1004, 0), 1);
    settle();
    EXPECT_EQ(send(TB_MSG_ENABLE, 1004, 0), 1);
    RECT one = update_rect();
    EXPECT_TRUE(EqualRect(&one, &button(1004).rect));
    settle();
    EXPECT_EQ(send(TB_MSG_ENABLE, 1004, 0), 1);  // unchanged: nothing to repaint
    one = update_rect();
    EXPECT_TRUE(IsRectEmpty(&one));
    EXPECT_EQ(send(TB_MSG_IS_ENABLED, 1004, 0), 0);
    EXPECT_EQ(send(TB_MSG_IS_ENABLED, 1000, 0), TB_ENABLED);
    EXPECT_EQ(send(TB_MSG_IS_ENABLED, 5000, 0), -1);
    EXPECT_EQ(send(TB_MSG_ENABLE, 5000, 1), 0);
    EXPECT_EQ(send(TB_MSG_GET_STATE, 1000, 0), 4);
    EXPECT_EQ(send(TB_MSG_GET_STATE, 5000, 0), -1);
    EXPECT_EQ(send(TB_MSG_MOVE, 3, 3), 3);
    EXPECT_EQ(button(1003).command, 1003);
    EXPECT_EQ(send(TB_MSG_MOVE, 0, 40), -1);
    EXPECT_EQ(send(TB_MSG_NAME_TO_INDEX, 0, (LPARAM) "CONNECT"), 0);
    EXPECT_EQ(send(TB_MSG_NAME_TO_INDEX, 0, 0), -1);
    EXPECT_EQ(send(TB_MSG_ADD_PICTURES, 34, MAKELPARAM(0, 41)), 0);
    EXPECT_EQ(send(TB_MSG_ADD_PICTURES, 34, MAKELPARAM(0, 41)), 0);
    EXPECT_EQ(send(TB_MSG_ADD_PICTURES, 10, MAKELPARAM(0, 42)), 34);
    RECT r;
    EXPECT_EQ(send(TB_MSG_ITEM_RECT, 1, (LPARAM)&r), 0);  // hidden
    EXPECT_EQ(send(TB_MSG_ITEM_RECT, 0, (LPARAM)&r), 1);
    EXPECT_EQ(send(TB_MSG_ITEM_RECT, 34, (LPARAM)&r), 0);
    ToolbarButton copy;
    EXPECT_EQ(send(TB_MSG_GET_BUTTON, 33, (LPARAM)&copy), 1);
    EXPECT_STREQ(copy.name, "about");
    ToolbarButton *p = nullptr;
    EXPECT_EQ(send(TB_MSG_BUTTON_BY_ID, 1033, (LPARAM)&p), 1);
    EXPECT_EQ(p, &data->buttons[33]);
    EXPECT_EQ(send(TB_MSG_GET_STYLE, 1003, 0), TB_SEPARATOR);
    // A checked group button unchecks the other checked member of its run.
    for (int id : {1012, 1013, 1014})
        EXPECT_EQ(send(TB_MSG_SET_STYLE, id, TB_CHECK | TB_GROUP), 1);
    EXPECT_EQ(send(TB_MSG_CHECK, 1014, 1), 1);
    EXPECT_EQ(send(TB_MSG_CHECK, 1012, 1), 1);
    EXPECT_EQ(send(TB_MSG_IS_CHECKED, 1014, 0), 0);
    EXPECT_EQ(send(TB_MSG_IS_CHECKED, 1012, 0), TB_CHECKED);
    EXPECT_EQ(send(TB_MSG_DELETE, 40, 0), 0);
    EXPECT_EQ(send(TB_MSG_DELETE, 0, 0), 1);
    EXPECT_EQ(send(TB_MSG_COUNT, 0, 0), 33);
}

// The colour of a pixel of a DIB section of the bar's client size, drawn off screen.
struct Offscreen {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    Offscreen(int w, int h)
    {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
    }
    ~Offscreen()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

TEST_F(Toolbar, DisabledFadedAndSmilingPictures)
{
    RECT client;
    GetClientRect(toolbar_hwnd, &client);
    COLORREF face = colour_system[SYSCOLOUR_BUTTON_FACE];
    ToolbarButton &b = button(1004);
    int px = ((b.rect.right - b.rect.left - 2) - 16 - 3) / 2 + b.rect.left + 2;
    int py = ((b.rect.bottom - b.rect.top - 2) - 16 - 3) / 2 + b.rect.top + 2;
    // The source: the icon drawn alone on the face colour.
    Offscreen source(16, 16);
    RECT all = {0, 0, 16, 16};
    HBRUSH brush = CreateSolidBrush(face);
    FillRect(source.dc, &all, brush);
    DeleteObject(brush);
    DrawIconEx(source.dc, 0, 0, b.icon, 0, 0, 0, nullptr, DI_NORMAL);

    Offscreen plain(client.right, client.bottom);
    toolbar_render(plain.dc, data, client, nullptr);
    int differs = 0;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            EXPECT_EQ(GetPixel(plain.dc, px + x, py + y), GetPixel(source.dc, x, y)) << x << "," << y;
            differs += GetPixel(source.dc, x, y) != face;
        }
    ASSERT_GT(differs, 20);

    HMODULE saved_msimg = app_libraries[LIB_MSIMG32];
    app_libraries[LIB_MSIMG32] = LoadLibraryA("msimg32.dll");
    ASSERT_TRUE(app_libraries[LIB_MSIMG32]);
    b.state = 0;
    b.alpha = 200;
    Offscreen grey(client.right, client.bottom);
    toolbar_render(grey.dc, data, client, nullptr);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            COLORREF s = GetPixel(source.dc, x, y), g = GetPixel(grey.dc, px + x, py + y);
            int want[3];
            int channels[3] = {GetRValue(s), GetGValue(s), GetBValue(s)};
            int back[3] = {GetRValue(face), GetGValue(face), GetBValue(face)};
            int level = s == face ? -1 : (int)(0.299 * channels[0] + 0.587 * channels[1] + 0.114 * channels[2]);
            for (int c = 0; c < 3; c++) {
                int picture = level < 0 ? channels[c] : level;
                // Faded at level 100: the background weighs 100 of 255.
                want[c] = (picture * 155 + back[c] * 100) / 255;
            }
            EXPECT_NEAR(GetRValue(g), want[0], 2) << x << "," << y;
            EXPECT_NEAR(GetGValue(g), want[1], 2) << x << "," << y;
            EXPECT_NEAR(GetBValue(g), want[2], 2) << x << "," << y;
        }

    FreeLibrary(app_libraries[LIB_MSIMG32]);
    app_libraries[LIB_MSIMG32] = saved_msimg;

    toolbar_smile = 1;
    ToolbarButton &about = button(1033);
    int ax = ((about.rect.right - about.rect.left - 2) - 16 - 3) / 2 + about.rect.left + 2;
    int ay = ((about.rect.bottom - about.rect.top - 2) - 16 - 3) / 2 + about.rect.top + 2;
    Offscreen smile(client.right, client.bottom);
    toolbar_render(smile.dc, data, client, nullptr);
    const POINT points[] = {{6, 9}, {9, 9}, {5, 11}, {6, 12}, {7, 12}, {8, 12}, {9, 12}, {10, 11}};
    for (const POINT &p : points)
        EXPECT_EQ(GetPixel(smile.dc, ax + p.x, ay + p.y), RGB(124, 57, 27)) << p.x << "," << p.y;
}

TEST_F(Toolbar, PressMoveOffAndBackSendsOneCommand)
{
    send(WM_LBUTTONDOWN, MK_LBUTTON, at(1004));
    EXPECT_EQ(data->pressed, 1004);
    EXPECT_TRUE(button(1004).state & TB_PRESSED);
    send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(890, 5));
    EXPECT_FALSE(button(1004).state & TB_PRESSED);
    send(WM_MOUSEMOVE, MK_LBUTTON, at(1004, 6, 6));
    EXPECT_TRUE(button(1004).state & TB_PRESSED);
    send(WM_LBUTTONUP, 0, at(1004, 6, 6));
    EXPECT_EQ(tb_commands, std::vector<int>{1004});
    EXPECT_EQ(data->pressed, 0);
    EXPECT_EQ(data->hot, 1004);
    EXPECT_FALSE(button(1004).state & TB_PRESSED);
    // Released off the button: no command.
    tb_commands.clear();
    send(WM_LBUTTONDOWN, MK_LBUTTON, at(1004));
    send(WM_LBUTTONUP, 0, MAKELPARAM(890, 5));
    EXPECT_TRUE(tb_commands.empty());
    // Pressed, then the pointer leaves the bar: the leave timer releases it with no command.
    send(WM_LBUTTONDOWN, MK_LBUTTON, at(1004));
    send(WM_TIMER, TOOLBAR_LEAVE_TIMER, 0);
    EXPECT_EQ(data->pressed, 0);
    EXPECT_EQ(data->hot, 0);
    EXPECT_TRUE(tb_commands.empty());
    EXPECT_FALSE(button(1004).state & TB_PRESSED);
    // A check button toggles.
    send(TB_MSG_SET_STYLE, 1013, TB_CHECK);
    send(WM_LBUTTONDOWN, MK_LBUTTON, at(1013));
    send(WM_LBUTTONUP, 0, at(1013));
    EXPECT_TRUE(button(1013).state & TB_CHECKED);
    send(WM_LBUTTONDOWN, MK_LBUTTON, at(1013));
    send(WM_LBUTTONUP, 0, at(1013));
    EXPECT_FALSE(button(1013).state & TB_CHECKED);
}

TEST_F(Toolbar, HoverAndHints)
{
    send(WM_MOUSEMOVE, 0, at(1004));
    EXPECT_EQ(data->hot, 1004);
    EXPECT_EQ(tooltip_owner(), toolbar_hwnd);
    EXPECT_STREQ(tooltip_text(), button(1004).tip);
    // A disabled button is not hot but still shows its hint.
    send(TB_MSG_ENABLE, 1007, 0);
    send(WM_MOUSEMOVE, 0, at(1007));
    EXPECT_EQ(data->hot, 0);
    EXPECT_STREQ(tooltip_text(), button(1007).tip);
    // Off every button: nothing is hot.
    send(WM_MOUSEMOVE, 0, at(1004));
    send(WM_MOUSEMOVE, 0, MAKELPARAM(890, 5));
    EXPECT_EQ(data->hot, 0);
}

// Closes every menu the test's clicks show, as soon as it opens: the menus are built for real.
struct MenuCloser {
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, proc, nullptr, GetCurrentThreadId());
    ~MenuCloser() { UnhookWindowsHookEx(hook); }
    static void CALLBACK close(HWND, UINT, UINT_PTR id, DWORD)
    {
        KillTimer(nullptr, id);
        EndMenu();
    }
    static LRESULT CALLBACK proc(int code, WPARAM wparam, LPARAM lparam)
    {
        const CWPSTRUCT *m = (const CWPSTRUCT *)lparam;
        if (code >= 0 && m->message == WM_INITMENUPOPUP)
            SetTimer(nullptr, 0, 50, close);
        return CallNextHookEx(nullptr, code, wparam, lparam);
    }
};

TEST_F(Toolbar, RightClickMenus)
{
    MenuCloser closer;
    // Between two buttons of a row: nothing.
    send(WM_RBUTTONUP, 0, MAKELPARAM(button(1006).rect.right - 1, 10));
    EXPECT_TRUE(tb_menus.empty());
    // Past the last button: the bar's options.
    send(WM_RBUTTONUP, 0, MAKELPARAM(890, 10));
    EXPECT_EQ(tb_menus, std::vector<std::string>{"popup_make_bar_options 0"});
    tb_menus.clear();
    // The about button smiles and shows no menu.
    send(WM_RBUTTONUP, 0, at(1033));
    EXPECT_EQ(toolbar_smile, 1);
    EXPECT_TRUE(tb_menus.empty());
    send(WM_RBUTTONUP, 0, at(1033));
    EXPECT_EQ(toolbar_smile, 0);
    // The notify button resets its indicator before its menu.
    toolbar_set_notify_indicator(1);
    settle();
    RECT anchor = button(1024).rect;
    send(WM_RBUTTONUP, 0, at(1024));
    EXPECT_EQ(tb_menus, std::vector<std::string>{"popup_make_notify 19"});
    EXPECT_EQ(button(1024).state, TB_HIDDEN);
    EXPECT_EQ(button(1023).state, TB_ENABLED);
    EXPECT_EQ(toolbar_menu_anchor.right - toolbar_menu_anchor.left, anchor.right - anchor.left);
    // A disabled button shows none.
    tb_menus.clear();
    send(TB_MSG_ENABLE, 1016, 0);
    send(WM_RBUTTONUP, 0, at(1016));
    EXPECT_TRUE(tb_menus.empty());
}

TEST_F(Toolbar, ButtonCommandsOfTheFrame)
{
    EXPECT_EQ(toolbar_on_command(5000), 0);
    MSG msg;
    while (PeekMessageA(&msg, app_frame_hwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
    }
    EXPECT_EQ(toolbar_on_command(1004), 1);
    ASSERT_TRUE(PeekMessageA(&msg, app_frame_hwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 159u);
    EXPECT_EQ(msg.lParam, 3);
}

// A 24-bit picture file in the temporary folder: magenta, with a blue square of half its
// width and height in the middle. Its path.
std::string tb_write_bmp(const char *name, int w, int h)
{
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    std::string path = std::string(folder) + name;
    const int stride = (w * 3 + 3) / 4 * 4;
    std::vector<char> bits((size_t)stride * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            char *p = &bits[(size_t)y * stride + x * 3];  // blue, green, red
            int square = x >= w / 4 && x < w / 4 + w / 2 && y >= h / 4 && y < h / 4 + h / 2;
            p[0] = (char)255;
            p[1] = 0;
            p[2] = square ? 0 : (char)255;
        }
    write_bitmap_file(path.c_str(), w, h, bits);
    return path;
}

// /toolbar typed into a status window of the fixture's connection: the command's result.
class ToolbarCommand : public Toolbar {
protected:
    Window *status = nullptr;
    void SetUp() override
    {
        Toolbar::SetUp();
        status = create("Status Window", WIN_KIND_STATUS);
        ASSERT_TRUE(status);
        conn->status_window = status->hwnd;
    }
    int run(const std::string &line)
    {
        int r = script_run_command(status->hwnd, line.c_str(), nullptr, 0, nullptr, nullptr, conn);
        pump();
        return r;
    }
    // The newest line but the separator that follows an error report.
    std::string last_line()
    {
        Window *w = win_find_by_hwnd(status->hwnd);
        std::string last;
        for (TextLine *l = w ? w->lines : nullptr; l; l = l->next)
            if (strcmp(l->text, "-"))
                last = l->text;
        return last;
    }
};

// A .bmp or .png button: its own size, and the magenta around its picture shows the bar
// behind it.
TEST_F(ToolbarCommand, BitmapPictureKeepsMagentaAsBackground)
{
    std::string bmp = tb_write_bmp("quib-toolbar-pic.bmp", 20, 18);
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    std::string png = std::string(folder) + "quib-toolbar-pic.png";
    {
        std::vector<picfix::Bytes> rows;
        for (int y = 0; y < 18; y++) {
            picfix::Bytes row;
            for (int x = 0; x < 20; x++) {
                const bool square = x >= 5 && x < 15 && y >= 4 && y < 13;
                row.insert(row.end(), {(unsigned char)(square ? 0 : 255), 0, 255});
            }
            rows.push_back(row);
        }
        picfix::write_file(png, picfix::png(20, 18, 8, 2, rows));
    }
    for (const std::string &path : {bmp, png}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(run("/toolbar -c"), 1);
        ASSERT_EQ(run("/toolbar -a pic tip \"" + path + "\""), 1);
        ASSERT_EQ(data->count, 1);
        const ToolbarButton &b = data->buttons[0];
        EXPECT_STREQ(b.name, "pic");
        EXPECT_EQ(b.image_width, 20);
        EXPECT_EQ(b.image_height, 18);
        EXPECT_NE(b.bitmap, nullptr);
        EXPECT_EQ(b.icon, nullptr);
        settle();
        RECT client;
        GetClientRect(toolbar_hwnd, &client);
        Offscreen off(client.right, client.bottom);
        toolbar_render(off.dc, data, client, nullptr);
        int blue = 0, magenta = 0;
        for (int y = b.rect.top; y < b.rect.bottom; y++)
            for (int x = b.rect.left; x < b.rect.right; x++) {
                COLORREF c = GetPixel(off.dc, x, y);
                blue += c == RGB(0, 0, 255);
                magenta += c == RGB(255, 0, 255);
            }
        EXPECT_EQ(blue, 10 * 9);
        EXPECT_EQ(magenta, 0);
        DeleteFileA(path.c_str());
    }
}

// A /toolbar that fails after making its picture or icon frees it: the bar and the number
// of GDI objects stay as they were (each command runs once first, so that what the system
// keeps from a first use is not counted).
TEST_F(ToolbarCommand, FailingCommandsLeaveTheBarAndTheGdiObjects)
{
    std::string big = tb_write_bmp("quib-toolbar-big.bmp", 300, 300);
    std::string small = tb_write_bmp("quib-toolbar-small.bmp", 15, 20);
    std::string pic = tb_write_bmp("quib-toolbar-ok.bmp", 20, 18);
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    std::string icons = std::string(system) + "\\shell32.dll";
    ASSERT_EQ(run("/toolbar -c"), 1);
    ASSERT_EQ(run("/toolbar -a taken tip \"" + pic + "\""), 1);
    const struct {
        std::string line;
        const char *error;
    } rows[] = {
        {"/toolbar -a b tip \"" + big + "\"", "invalid picture size"},
        {"/toolbar -a b tip \"" + small + "\"", "invalid picture size"},
        {"/toolbar -p taken \"" + big + "\"", "invalid picture size"},
        {"/toolbar -a taken tip \"" + pic + "\"", "'taken'"},
        {"/toolbar -a taken tip \"" + icons + "\"", "'taken'"},
        {"/toolbar -a b tip \"" + pic + "\" \"echo hi\"", "invalid parameters"},
        {"/toolbar -a b tip \"" + pic + "\" \"/echo hi\" quib-no-such-popup.txt", "quib-no-such-popup.txt"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(run(row.line), 0) << row.line;
        DWORD before = gdi_object_count();
        EXPECT_EQ(run(row.line), 0) << row.line;
        EXPECT_EQ(gdi_object_count(), before) << row.line;
        EXPECT_NE(last_line().find(row.error), std::string::npos) << row.line << ": " << last_line();
        EXPECT_EQ(data->count, 1) << row.line;
        EXPECT_EQ(data->buttons[0].image_width, 20) << row.line;
    }
    for (const std::string &path : {big, small, pic})
        DeleteFileA(path.c_str());
}

int tb_always_active() { return 1; }

// With the bars unlocked the bar has a grip before its first button: drawn, it shows the
// bar's options on a right click and drags the bar to another edge of the frame.
TEST_F(Toolbar, TheGripDrawsAndDragsTheBar)
{
    MenuCloser closer;
    option_set(OPT_BARS_LOCKED, 0);
    frame_layout();
    settle();
    RECT grip;
    ASSERT_TRUE(bar_grip_rect(toolbar_hwnd, BAR_TOP, &grip));
    RECT first = button(1000).rect;
    EXPECT_LE(grip.right, first.left + 1);
    POINT centre = {(grip.left + grip.right) / 2, (grip.top + grip.bottom) / 2};
    // Drawn: the grip's area differs from the bar's face, and not while the bars are locked.
    RECT client;
    GetClientRect(toolbar_hwnd, &client);
    auto grip_pixels = [&]() {
        Offscreen off(client.right, client.bottom);
        toolbar_render(off.dc, data, client, nullptr);
        int marked = 0;
        for (int y = grip.top; y < grip.bottom; y++)
            for (int x = grip.left; x < grip.right; x++)
                marked += GetPixel(off.dc, x, y) != colour_system[SYSCOLOUR_BUTTON_FACE];
        return marked;
    };
    EXPECT_GT(grip_pixels(), 0);
    option_set(OPT_BARS_LOCKED, 1);
    EXPECT_EQ(grip_pixels(), 0);
    option_set(OPT_BARS_LOCKED, 0);
    // A right click on it: the bar's options.
    send(WM_RBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
    EXPECT_EQ(tb_menus, std::vector<std::string>{"popup_make_bar_options 0"});
    // Pressed and dropped near the frame's left edge: the bar docks there, in columns.
    dock_frame_active = tb_always_active;
    RECT frame;
    GetClientRect(app_frame_hwnd, &frame);
    POINT left = {10, frame.bottom / 2};
    PostMessageA(app_frame_hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(left.x, left.y));
    PostMessageA(app_frame_hwnd, WM_LBUTTONUP, 0, MAKELPARAM(left.x, left.y));
    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(centre.x, centre.y));
    dock_frame_active = nullptr;
    settle();
    EXPECT_EQ(option_get(OPT_TOOLBAR_SIDE), BAR_LEFT);
    EXPECT_EQ(data->pressed, 0);
    EXPECT_TRUE(tb_commands.empty());
    EXPECT_EQ(GetCapture(), nullptr);
    RECT bar;
    GetWindowRect(toolbar_hwnd, &bar);
    MapWindowPoints(nullptr, app_frame_hwnd, (POINT *)&bar, 2);
    EXPECT_EQ(bar.left, 0);
    EXPECT_EQ(bar.right - bar.left, toolbar_thickness());
    EXPECT_GT(bar.bottom - bar.top, bar.right - bar.left);
    // Along the left edge the buttons run down from below the grip.
    EXPECT_EQ(button(1000).rect.top, 8);
    EXPECT_GT(button(1004).rect.top, button(1000).rect.bottom - 2);
    option_set(OPT_TOOLBAR_SIDE, BAR_TOP);
    frame_layout();
}

// What the connect buttons post to the frame by the state of the current connection; none
// when the click only shows the confirming button.
TEST_F(Toolbar, ConnectButtonsByConnectionState)
{
    struct Case {
        const char *what;
        int connected, connecting, confirm, command;
        std::vector<int> posted;
    } cases[] = {
        {"idle", 0, 0, 0, 1000, {101}},
        {"idle, confirming on", 0, 0, 1, 1000, {101}},
        {"connected", 1, 0, 0, 1001, {102}},
        {"connecting", 0, 1, 0, 1001, {102}},
        {"connected, confirming on", 1, 0, 1, 1001, {}},
        {"connecting, confirming on", 0, 1, 1, 1001, {}},
        {"connected, the confirming button", 1, 0, 1, 1002, {102}},
    };
    for (const Case &c : cases) {
        conn->connected = c.connected;
        conn->connecting = c.connecting;
        option_set(OPT_TOOLBAR_CONFIRM_CONNECT, c.confirm);
        toolbar_sync_connect_button();
        // Connecting or connected, the disconnect button shows; idle, the connect button.
        int busy = c.connected || c.connecting;
        EXPECT_EQ(button(1000).state, busy ? TB_HIDDEN : TB_ENABLED) << c.what;
        EXPECT_EQ(button(1001).state, busy ? TB_ENABLED : TB_HIDDEN) << c.what;
        frame_commands();
        EXPECT_EQ(toolbar_on_command(c.command), 1) << c.what;
        EXPECT_EQ(frame_commands(), c.posted) << c.what;
        int confirming = c.posted.empty();
        EXPECT_EQ(button(1002).state, confirming ? TB_ENABLED : TB_HIDDEN) << c.what;
        send(WM_TIMER, TOOLBAR_CONFIRM_TIMER, 0);
    }
    // Without any connection a click connects.
    ServerConnection *list = conn_list;
    conn_list = nullptr;
    toolbar_on_command(1000);
    EXPECT_EQ(frame_commands(), std::vector<int>{101});
    conn_list = list;
    option_set(OPT_TOOLBAR_CONFIRM_CONNECT, 0);
}

// Connected, with the option that asks for a second click: the first click shows the
// confirming button in the same place, a second click there disconnects, and without one
// the confirmation's timer puts the disconnect button back.
TEST_F(Toolbar, ConfirmingDisconnectClick)
{
    tb_owner_runs_buttons = 1;
    conn->connected = 1;
    option_set(OPT_TOOLBAR_CONFIRM_CONNECT, 1);
    toolbar_sync_connect_button();
    settle();
    frame_commands();
    RECT place = button(1001).rect;
    click(1001);
    EXPECT_TRUE(frame_commands().empty());
    EXPECT_EQ(button(1000).state, TB_HIDDEN);
    EXPECT_EQ(button(1001).state, TB_HIDDEN);
    EXPECT_EQ(button(1002).state, TB_ENABLED);
    EXPECT_TRUE(EqualRect(&button(1002).rect, &place));
    // No second click: the timer ends the confirmation.
    send(WM_TIMER, TOOLBAR_CONFIRM_TIMER, 0);
    settle();
    EXPECT_EQ(button(1001).state, TB_ENABLED);
    EXPECT_EQ(button(1002).state, TB_HIDDEN);
    EXPECT_TRUE(frame_commands().empty());
    // Two clicks in the same place: the second one disconnects.
    click(1001);
    POINT centre = {(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(centre.x, centre.y));
    send(WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
    EXPECT_EQ(tb_commands, (std::vector<int>{1001, 1001, 1002}));
    EXPECT_EQ(frame_commands(), std::vector<int>{102});
    option_set(OPT_TOOLBAR_CONFIRM_CONNECT, 0);
}

}  // namespace
