// Visual styles loaded, missing or partial; composition by seam; blending, edges, checked
// faces and icons on memory bitmaps; captions of UTF-8 windows; monitors by seam.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include <cstring>
#include <map>
#include <vector>

#include "dialogs/services.h"
#include "display/colour.h"
#include "display/language_options.h"
#include "app/app.h"
#include "app/draw.h"
#include "app/services.h"
#include "app/theme.h"

#include "child_fixture.h"
#include "../support/screenshot_win.h"

namespace {

// Drops whatever theme library a test loaded, so each test starts without one.
void theme_unload()
{
    // The open theme handles belong to the library, so they are closed before it is freed. The
    // slot is then emptied, so that no later call uses the freed module and the next load starts
    // anew.
    theme_close();
    if (app_libraries[LIB_UXTHEME])
        FreeLibrary(app_libraries[LIB_UXTHEME]);
    app_libraries[LIB_UXTHEME] = nullptr;
    theme_set_seam(nullptr);
}

// Whatever stops the library from loading, the callers must see the same thing: 0 for each part,
// which tells them to draw the classic look themselves.
TEST(Theme, MissingLibraryOrEntryPointFallsBackToClassic)
{
    theme_unload();
    ThemeSeam seam{};
    seam.theme_library = "quib-no-such-theme.dll";
    theme_set_seam(&seam);
    EXPECT_EQ(theme_load_library(), 0);
    for (int part = 0; part < THEME_PART_COUNT; part++)
        EXPECT_EQ(theme_draw_part(nullptr, nullptr, part), 0) << part;
    EXPECT_EQ(theme_is_active(nullptr), 0);
    EXPECT_EQ(theme_disable_for(GetDesktopWindow()), 0);
    // Without a theme the text colour comes from the program's own table of system colours.
    EXPECT_EQ(theme_button_text_colour(0), colour_system[SYSCOLOUR_BUTTON_TEXT]);

    // A required entry point missing frees the library; the optional one does not.
    seam.theme_library = nullptr;
    // Entry 8 is a required one, so the load fails and the slot must be empty again. Entry 10,
    // dropped further down, is the optional one, and the load succeeds without it.
    seam.drop_entry = 8;
    theme_set_seam(&seam);
    EXPECT_EQ(theme_load_library(), 0);
    EXPECT_EQ(app_libraries[LIB_UXTHEME], nullptr);
    for (int part = 0; part < THEME_PART_COUNT; part++)
        EXPECT_EQ(theme_draw_part(nullptr, nullptr, part), 0) << part;
    seam.drop_entry = 10;
    theme_set_seam(&seam);
    EXPECT_EQ(theme_load_library(), 1);
    EXPECT_NE(app_libraries[LIB_UXTHEME], nullptr);
    // Also takes the seam out, before the local structure it was set from goes out of scope.
    theme_unload();
}

TEST(Theme, ActiveStylesAnswerPerPartAndClosedHandlesFail)
{
    theme_unload();
    ASSERT_EQ(theme_load_library(), 1);
    if (!theme_is_active(nullptr)) {
        // The prefix draws classic: every part falls back.
        for (int part = 0; part < THEME_PART_COUNT; part++)
            EXPECT_EQ(theme_draw_part(nullptr, nullptr, part), 0);
        // GTEST_SKIP leaves the test at once, so the library has to be dropped before it.
        theme_unload();
        GTEST_SKIP() << "visual styles are off in this prefix";
    }
    int available = 0;
    for (int part = 0; part < THEME_PART_COUNT; part++)
        available += theme_draw_part(nullptr, nullptr, part);
    // A theme need not define each part, so the test asks only that some of them are available.
    EXPECT_GT(available, 0);
    EXPECT_EQ(theme_draw_part(nullptr, nullptr, 14), 0);
    EXPECT_EQ(theme_draw_part(nullptr, nullptr, -1), 0);
    // Closing drops the handles but not the library, so theme_open below can bring the parts back
    // without a new load.
    theme_close();
    for (int part = 0; part < THEME_PART_COUNT; part++)
        EXPECT_EQ(theme_draw_part(nullptr, nullptr, part), 0);
    theme_open();
    EXPECT_EQ(theme_draw_part(nullptr, nullptr, THEME_PART_BUTTON_PRESSED), 1);
    theme_unload();
}

// At namespace scope because the seam takes a plain function: a lambda given to it can capture
// nothing.
std::vector<int> policies;

class Composition : public ::testing::Test {
protected:
    HWND saved_frame = nullptr;
    void SetUp() override
    {
        policies.clear();
        saved_frame = app_frame_hwnd;
        // A real window stands in for the main frame, since the code under test reads the title
        // from app_frame_hwnd. The handle it replaces was saved just before, and TearDown puts it
        // back.
        app_frame_hwnd = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                         GetModuleHandleA(nullptr), nullptr);
        ASSERT_TRUE(app_frame_hwnd);
    }
    void TearDown() override
    {
        DestroyWindow(app_frame_hwnd);
        app_frame_hwnd = saved_frame;
        theme_set_seam(nullptr);
    }
    void title(const char *utf8)
    {
        // The frame keeps its title as UTF-8 bytes in an ANSI title.
        SetWindowTextA(app_frame_hwnd, utf8);
    }
};

TEST_F(Composition, Utf8TitleTurnsComposedFrameDrawingOff)
{
    ThemeSeam seam{};
    seam.composition = 1;
    seam.set_policy = [](HWND, int value) { policies.push_back(value); };
    theme_set_seam(&seam);
    // The literal is split because 'a' is a hex digit and would be taken into the escape before
    // it.
    title("Quib \xC3\xA7" "ay");
    dwm_update_frame_rendering();
    title("Quib");
    dwm_update_frame_rendering();
    // The values are those of the desktop window manager's policy for frame drawing: 1 turns it
    // off for the UTF-8 title, and 2 turns it on again once the title is ASCII.
    EXPECT_EQ(policies, (std::vector<int>{1, 2}));
    seam.composition = 2;
    theme_set_seam(&seam);
    dwm_update_frame_rendering();
    // With composition set to 2 no policy is sent, so the count stays at the two calls made
    // before.
    EXPECT_EQ(policies.size(), 2u);
}

// A 40x40 memory bitmap filled with white, read back pixel by pixel.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    // The bitmap is made compatible with the screen, not with the new memory context: that one
    // still holds a one-colour bitmap, and the result would be black and white only.
    Canvas()
    {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, 40, 40);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        RECT all = {0, 0, 40, 40};
        FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    }
    // The old bitmap goes back first, because a bitmap cannot be deleted while it is selected into
    // a context.
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF at(int x, int y) { return GetPixel(dc, x, y); }
};

TEST(DrawHelpers, AlphaFillKeepsAlphaOfTheOldPicture)
{
    HMODULE saved = app_libraries[LIB_MSIMG32];
    // With the slot empty there is nothing to blend with, so the fill must return 0 and leave the
    // picture alone.
    app_libraries[LIB_MSIMG32] = nullptr;
    Canvas canvas;
    EXPECT_EQ(draw_alpha_fill(canvas.dc, 0, 0, 10, 10, RGB(0, 0, 0), 64, nullptr), 0);
    EXPECT_EQ(canvas.at(5, 5), RGB(255, 255, 255));
    app_libraries[LIB_MSIMG32] = LoadLibraryA("msimg32.dll");
    ASSERT_NE(draw_alpha_fill(canvas.dc, 0, 0, 10, 10, RGB(0, 0, 0), 64, nullptr), 0);
    COLORREF blended = canvas.at(5, 5);
    // The 64 is the share of the old picture that stays, not the strength of the new colour: white
    // under black keeps 255 * 64 / 255, which is 64. The tolerance of 3 allows for rounding in the
    // blend.
    EXPECT_NEAR(GetRValue(blended), 64, 3);
    EXPECT_NEAR(GetBValue(blended), 64, 3);
    // Outside the area nothing changes.
    EXPECT_EQ(canvas.at(10, 10), RGB(255, 255, 255));
    if (!saved)
        FreeLibrary(app_libraries[LIB_MSIMG32]);
    app_libraries[LIB_MSIMG32] = saved;
}

TEST(DrawHelpers, BevelRaisedAndPressed)
{
    // Two colours that differ from each other and from the white canvas, so each pixel tells which
    // edge was drawn there.
    colour_system[SYSCOLOUR_BUTTON_SHADOW] = RGB(128, 0, 0);
    colour_system[SYSCOLOUR_BUTTON_HIGHLIGHT] = RGB(0, 0, 200);
    for (int pressed = 0; pressed <= 1; pressed++) {
        Canvas canvas;
        RECT r = {5, 5, 20, 15};
        draw_bevel(canvas.dc, &r, pressed);
        COLORREF top_left = pressed ? RGB(128, 0, 0) : RGB(0, 0, 200);
        COLORREF bottom_right = pressed ? RGB(0, 0, 200) : RGB(128, 0, 0);
        // For the rectangle 5, 5, 20, 15 the left and top lines lie on 5 and the right line on 20,
        // but the bottom line lies on 16, one below the rectangle's bottom. Code that clears or
        // repaints a bevel has to cover that row too.
        EXPECT_EQ(canvas.at(10, 5), top_left) << pressed;
        EXPECT_EQ(canvas.at(5, 10), top_left) << pressed;
        EXPECT_EQ(canvas.at(20, 10), bottom_right) << pressed;
        EXPECT_EQ(canvas.at(10, 16), bottom_right) << pressed;
        // Inside stays untouched.
        EXPECT_EQ(canvas.at(10, 10), RGB(255, 255, 255)) << pressed;
    }
}

// Three ways to draw the face, chosen by styles_font and the screen's colour depth. Each block has
// a new canvas, so no case sees the pixels of the one before.
TEST(DrawHelpers, CheckedFaceIsACheckerboardOrAShiftedFill)
{
    int saved_font = styles_font, saved_bits = colour_screen_bits;
    colour_system[SYSCOLOUR_BUTTON_HIGHLIGHT] = RGB(0, 0, 200);
    colour_system[SYSCOLOUR_BUTTON_FACE] = RGB(100, 100, 100);
    colour_screen_bits = 32;
    RECT r = {4, 4, 10, 10};
    {
        styles_font = 0;
        Canvas canvas;
        draw_checked_face(canvas.dc, &r);
        // Pixels whose distances from the corner add up to an even number get the highlight
        // colour, and the others keep the canvas white.
        EXPECT_EQ(canvas.at(4, 4), RGB(0, 0, 200));
        EXPECT_EQ(canvas.at(5, 5), RGB(0, 0, 200));
        EXPECT_EQ(canvas.at(4, 5), RGB(255, 255, 255));
        EXPECT_EQ(canvas.at(5, 4), RGB(255, 255, 255));
        // The bottom row is included, the right column is not.
        EXPECT_EQ(canvas.at(4, 10), RGB(0, 0, 200));
        EXPECT_EQ(canvas.at(10, 4), RGB(255, 255, 255));
    }
    {
        styles_font = 1;
        Canvas canvas;
        draw_checked_face(canvas.dc, &r);
        // The face colour 100 moved up by 17. Here the fill reaches the right column and the
        // bottom row, both 10, unlike the checkerboard, which leaves out the right column.
        EXPECT_EQ(canvas.at(4, 4), RGB(117, 117, 117));
        EXPECT_EQ(canvas.at(10, 10), RGB(117, 117, 117));
        EXPECT_EQ(canvas.at(11, 11), RGB(255, 255, 255));
    }
    {
        colour_screen_bits = 8;
        Canvas canvas;
        draw_checked_face(canvas.dc, &r);
        // With 8 colour bits this pixel gets neither the shifted fill nor the highlight colour
        // that the checkerboard would put there.
        EXPECT_EQ(canvas.at(5, 5), RGB(255, 255, 255));
    }
    styles_font = saved_font;
    colour_screen_bits = saved_bits;
}

std::vector<int> icons_drawn;

TEST(DrawHelpers, WindowIconsByRecordAndKind)
{
    // With the seam set, the icon's number is noted instead of the icon being drawn, so the order
    // and choice of icons can be compared as a list.
    draw_set_icon_seam([](int icon, int, int) { icons_drawn.push_back(icon); });
    icons_drawn.clear();
    Canvas canvas;
    // Zeroed records, so only the fields set here can influence the choice of icon.
    ServerConnection *conn = (ServerConnection *)calloc(1, sizeof(ServerConnection));
    Window *status = (Window *)calloc(1, sizeof(Window));
    status->kind = WIN_KIND_STATUS;
    status->connection = conn;
    // No window record and kind 0: no icon is asked for, so the expected list begins with the next
    // call's 30.
    draw_window_icon(nullptr, 0, 0, canvas.dc, 0, 0, 0);
    conn->connected = 1;
    conn->registration = 1;
    draw_window_icon(status, 1, 0, canvas.dc, 0, 0, 0);
    // Still connected but no longer registered, so the icon drops from 30 to 29. The calls after
    // it go through connecting, 28, and neither, 27.
    conn->registration = 0;
    draw_window_icon(status, 1, 0, canvas.dc, 0, 0, 0);
    conn->connected = 0;
    conn->connecting = 1;
    draw_window_icon(status, 1, 0, canvas.dc, 0, 0, 0);
    conn->connecting = 0;
    draw_window_icon(status, 1, 0, canvas.dc, 0, 0, 0);
    draw_window_icon(nullptr, 2, 3, canvas.dc, 0, 0, 0);
    draw_window_icon(nullptr, 2, 4, canvas.dc, 0, 0, 0);
    draw_window_icon(nullptr, 3, 1, canvas.dc, 0, 0, 0);
    draw_window_icon(nullptr, 3, 2, canvas.dc, 0, 0, 0);
    for (int kind = 10; kind <= 14; kind++)
        draw_window_icon(nullptr, kind, 0, canvas.dc, 0, 0, 0);
    // Fourteen calls give twelve icons: the first call, which has no record, and kind 14 draw
    // nothing.
    EXPECT_EQ(icons_drawn, (std::vector<int>{30, 29, 28, 27, 10, 11, 8, 9, 23, 24, 25, 26}));
    draw_set_icon_seam(nullptr);
    // The real icon lands on the bitmap.
    draw_window_icon(nullptr, 1, 0, canvas.dc, 2, 2, 0);
    int changed = 0;
    // The icon is 16 by 16 and drawn at 2, 2, so it covers 2 to 17 on both axes. Any pixel there
    // that is no longer white shows that something was drawn.
    for (int y = 2; y < 18; y++)
        for (int x = 2; x < 18; x++)
            changed += canvas.at(x, y) != RGB(255, 255, 255);
    EXPECT_GT(changed, 0);
    EXPECT_EQ(canvas.at(30, 30), RGB(255, 255, 255));
    free(status);
    free(conn);
}

TEST(DrawIcons, EveryKindsIconIsInTheProgram)
{
    // Each icon a kind, subtype or connection state can ask for, drawn from the resources.
    std::vector<int> wanted;
    for (int kind = 0; kind <= 14; kind++)
        for (int subtype = 0; subtype <= 4; subtype++)
            for (int state = 0; state < 8; state++) {
                // The three bits of state stand for registered, connected and connecting: state 5
                // is registered and connecting. All eight combinations are tried, even ones a real
                // connection would not have.
                int icon = draw_icon_for_kind(kind, subtype, 1, state & 1, (state >> 1) & 1, (state >> 2) & 1);
                // 0 means that there is no icon, and each number is kept once because many
                // combinations share one.
                if (icon && std::find(wanted.begin(), wanted.end(), icon) == wanted.end())
                    wanted.push_back(icon);
            }
    // Fixes the size of the whole set. A new kind with its own icon changes this count, and the
    // loop below then asks for that icon in the program's resources.
    EXPECT_EQ(wanted.size(), 20u);
    for (int icon : wanted) {
        // Loaded without LR_SHARED, so each handle belongs to the test and has to be destroyed.
        HICON handle = (HICON)LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(icon), IMAGE_ICON, 16, 16, 0);
        EXPECT_TRUE(handle) << "icon " << icon;
        if (handle)
            DestroyIcon(handle);
    }
}

// The seam describes two monitors side by side, each with a work area 40 shorter than the monitor,
// so the result does not depend on the machine running the test.
TEST(Monitors, SecondMonitorBySeam)
{
    MonitorSeam seam{};
    seam.count = 2;
    seam.monitor[0] = {0, 0, 1920, 1080};
    seam.work[0] = {0, 0, 1920, 1040};
    seam.monitor[1] = {1920, 0, 3840, 1080};
    seam.work[1] = {1920, 0, 3840, 1040};
    monitor_set_seam(&seam);
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 100, 100, 200, 100, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    int x = 1930, y = 100;
    monitor_translate_point(window, &x, &y);
    // The point lies 10 inside the second monitor's work area, and the window is on the first,
    // whose work area starts at 0. So 1930 becomes 10, while y stays because both areas start at
    // the same height.
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 100);
    x = (int)0x80000000;
    y = 50;
    monitor_translate_point(window, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 50);
    RECT work, monitor;
    POINT pt = {2500, 500};
    // Without a window the point chooses the monitor: 2500 lies between 1920 and 3840, so both
    // rectangles are those of the second.
    monitor_get_rects(nullptr, &pt, &work, &monitor);
    EXPECT_EQ(work.left, 1920);
    EXPECT_EQ(monitor.right, 3840);
    monitor_set_seam(nullptr);
    // One monitor: the point stays where it is.
    x = 300;
    y = 200;
    monitor_translate_point(window, &x, &y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 200);
    DestroyWindow(window);
}

// ---- Captions ---------------------------------------------------------------------------------

class Caption : public ChildFrame {
protected:
    Caption() : ChildFrame("QuibCaptionTestFrame", "caption") {}
    int saved_utf = 0;
    void SetUp() override
    {
        ChildFrame::SetUp();
        // Classic captions unless a test loads the styles itself.
        theme_unload();
        saved_utf = g_lang_utf;
        // With the option off, a window's own encoding alone decides whether its caption is
        // painted; tests that need the option switch it on themselves.
        g_lang_utf = 0;
    }
    void TearDown() override
    {
        g_lang_utf = saved_utf;
        ChildFrame::TearDown();
    }
    // Covers the middle of the title strip with magenta, paints the caption and tells how
    // the strip came out: 0 not painted over, 1 painted in one colour, 2 painted with text.
    static int caption_painted(HWND window)
    {
        RECT r;
        GetWindowRect(window, &r);
        // A window context counts from the window's corner, frame included. The strip therefore
        // starts below the frame and stays 2 inside the caption at top and bottom. From 30 to half
        // the width it keeps clear of the icon on the left and the buttons on the right.
        int top = GetSystemMetrics(SM_CYFRAME) + 2, bottom = top + GetSystemMetrics(SM_CYCAPTION) - 4;
        int left = 30, right = (r.right - r.left) / 2;
        HDC dc = GetWindowDC(window);
        RECT strip = {left, top, right, bottom};
        HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
        // A colour no caption is expected to have, so any of it found afterwards shows a place
        // that was not painted.
        FillRect(dc, &strip, magenta);
        DeleteObject(magenta);
        int result = win_paint_caption(window, 0, 0, 0, 1, 1);
        std::map<COLORREF, int> seen;
        // Counts how often each colour occurs. A background alone gives one colour, while text on
        // it adds at least one more.
        for (int y = top; y < bottom; y++)
            for (int x = left; x < right; x++)
                seen[GetPixel(dc, x, y)]++;
        ReleaseDC(window, dc);
        if (!result || seen.count(RGB(255, 0, 255)))
            return 0;
        return seen.size() > 1 ? 2 : 1;
    }
};

TEST_F(Caption, Utf8QueryTitleIsPaintedAsciiIsLeftToTheSystem)
{
    Window *query = create("bob", WIN_KIND_QUERY, 1);
    ASSERT_NE(query, nullptr);
    // Together with the UTF-8 title set below, this encoding is enough for the caption to be
    // painted, although the option is off.
    query->encoding = 2;
    ShowWindow(query->hwnd, SW_SHOWNORMAL);
    SetWindowTextA(query->hwnd, "\xC3\xA7" "ay");
    SetForegroundWindow(app_frame_hwnd);
    BringWindowToTop(query->hwnd);
    // Reading pixels through a window context works only where the window is visible, so it is
    // brought to the top and its messages handled before the strip is checked.
    pump();
    EXPECT_EQ(caption_painted(query->hwnd), 2);
    // A picture of the window for the eye: QUIB_CAPTION_SHOT names the bitmap file.
    if (const char *shot = getenv("QUIB_CAPTION_SHOT")) {
        // Has the frame painted again at once, so the saved picture shows the caption as a normal
        // repaint leaves it and not the result of the strip check.
        RedrawWindow(query->hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        save_window_bitmap(query->hwnd, shot);
    }
    SetWindowTextA(query->hwnd, "bob");
    // An ASCII title looks right when the system draws it, so the result is 0 even though the
    // encoding is still 2.
    EXPECT_EQ(win_paint_caption(query->hwnd, 0, 0, 0, 1, 1), 0);
    // Neither the option nor the window's encoding: the system draws it.
    SetWindowTextA(query->hwnd, "\xC3\xA7" "ay");
    query->encoding = 0;
    EXPECT_EQ(win_paint_caption(query->hwnd, 0, 0, 0, 1, 1), 0);
    g_lang_utf = 1;
    // The option alone is enough as well: the window's encoding is still 0 here.
    EXPECT_EQ(win_paint_caption(query->hwnd, 0, 0, 0, 1, 1), 1);
    // With visual styles the theme's caption is drawn; without its window theme, nothing.
    theme_unload();
    if (theme_load_library() && theme_is_active(nullptr)) {
        EXPECT_EQ(win_paint_caption(query->hwnd, 0, 0, 0, 1, 1), 1);
        theme_close();
        // The styles are still active, but the handles are closed. The function must then return 0
        // rather than mix a classic caption into a themed frame.
        EXPECT_EQ(win_paint_caption(query->hwnd, 0, 0, 0, 1, 1), 0);
    }
    theme_unload();
}

TEST_F(Caption, NonClientPaintOffTheTitleIsNotHandled)
{
    Window *query = create("bob", WIN_KIND_QUERY, 1);
    ASSERT_NE(query, nullptr);
    query->encoding = 2;
    ShowWindow(query->hwnd, SW_SHOWNORMAL);
    SetWindowTextA(query->hwnd, "\xC3\xA7" "ay");
    pump();
    RECT r;
    GetWindowRect(query->hwnd, &r);
    // The bottom border only.
    HRGN bottom = CreateRectRgn(r.left, r.bottom - 2, r.right, r.bottom);
    // The region of WM_NCPAINT is in screen coordinates, as GetWindowRect gives them. This one
    // covers the lowest two rows and does not touch the title, so the message is left to the
    // system.
    EXPECT_EQ(win_paint_caption(query->hwnd, WM_NCPAINT, (WPARAM)bottom, 0, 1, 1), 0);
    // The test made the region and still owns it after the call.
    DeleteObject(bottom);
    // A region value of 1 stands for the whole frame, which takes in the title.
    EXPECT_EQ(win_paint_caption(query->hwnd, WM_NCPAINT, 1, 0, 1, 1), 1);
}

// A maximised child has no caption of its own; its title belongs to the frame's. So the call for
// the child is decided by the frame's title: UTF-8 there gives 1 and ASCII gives 0.
TEST_F(Caption, MaximisedChildPaintsTheFrame)
{
    Window *query = create("bob", WIN_KIND_QUERY, 1);
    ASSERT_NE(query, nullptr);
    query->encoding = 2;
    SetWindowTextA(query->hwnd, "bob");
    ShowWindow(query->hwnd, SW_SHOWMAXIMIZED);
    pump();
    ASSERT_TRUE(IsZoomed(query->hwnd));
    SetWindowTextA(app_frame_hwnd, "Quib \xC3\xA7" "ay");
    // The child's own title is ASCII: only the frame's can be painted.
    EXPECT_EQ(win_paint_caption(query->hwnd, 0, 0, 0, 1, 1), 1);
    SetWindowTextA(app_frame_hwnd, "Quib");
    EXPECT_EQ(win_paint_caption(query->hwnd, 0, 0, 0, 1, 1), 0);
}

TEST_F(Caption, OtherKindsAndRecordlessWindowsAreLeftAlone)
{
    // The option is on and both titles are UTF-8, so only the kind of window or the lack of a
    // record can be the reason for the 0 results.
    g_lang_utf = 1;
    Window *list = create("Channels List", WIN_KIND_CHANLIST);
    if (list) {
        SetWindowTextA(list->hwnd, "\xC3\xA7" "ay");
        ShowWindow(list->hwnd, SW_SHOWNORMAL);
        EXPECT_EQ(win_paint_caption(list->hwnd, 0, 0, 0, 1, 1), 0);
    }
    HWND plain = CreateWindowExA(0, "STATIC", "\xC3\xA7" "ay", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    // A plain system window without a record of the program, and the call passes 0 as its last
    // argument where the others pass 1.
    EXPECT_EQ(win_paint_caption(plain, 0, 0, 0, 1, 0), 0);
    DestroyWindow(plain);
}

}  // namespace
