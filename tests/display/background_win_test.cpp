// Background pictures on real windows: .bmp files loaded by the system and .png files by the
// decoder, rendered into the pane's size, the window menu's marks and the main window's picture copied to its area.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/process.h"
#include "core/settings.h"
#include "display/background.h"
#include "display/colour.h"
#include "display/display_fixture.h"
#include "display/paint_window.h"
#include "display/services.h"
#include "display/window_services.h"
#include "media/picture_fixtures.h"
#include "media/services.h"

namespace {

// A 24-bit bottom-up .bmp file of one colour, or of two halves (left, right) when given.
std::string bgwin_bmp(int width, int height, COLORREF left, COLORREF right)
{
    // Rows in a .bmp file are padded to a multiple of four bytes: a width of 3 gives 9 bytes of
    // colour and a row of 12, a width of 20 gives exactly 60.
    const int row = (width * 3 + 3) & ~3;
    // The 54 bytes are the 14-byte file header and the 40-byte info header; the pixels follow at
    // once, and offset 10 has to name the same 54.
    const int size = 54 + row * height;
    std::string b(size, '\0');
    auto put32 = [&](int at, int v) {
        for (int i = 0; i < 4; i++)
            b[at + i] = (char)((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    // One plane and 24 bits per pixel. Both are 16-bit fields whose high bytes stay zero from the
    // string's fill, as does the compression field, which makes the pixels plain uncompressed
    // data.
    b[26] = 1;
    b[28] = 24;
    // All rows are alike, so the bottom-up order needs no care here. The padding bytes keep their
    // zeros.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            COLORREF c = x < width / 2 ? left : right;
            char *p = &b[54 + y * row + x * 3];
            // The file stores blue, green, red, the reverse of the byte order inside a COLORREF.
            p[0] = (char)GetBValue(c);
            p[1] = (char)GetGValue(c);
            p[2] = (char)GetRValue(c);
        }
    return b;
}

COLORREF const RED = RGB(255, 0, 0), GREEN = RGB(0, 160, 0);

// Reads one pixel through a temporary memory DC. The bitmap must not be selected into another DC
// at that moment. A point outside the bitmap gives CLR_INVALID, which the mask turns into white,
// so it would not stand out as an error.
COLORREF bgwin_pixel(HBITMAP bitmap, int x, int y)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    COLORREF c = GetPixel(dc, x, y) & 0xFFFFFF;
    // The old bitmap goes back first: a bitmap still selected into a DC can't be deleted by the
    // caller afterwards.
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

SIZE bgwin_size(HBITMAP bitmap)
{
    // Zeroed, so a handle that GetObject refuses is reported as 0 by 0.
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    return SIZE{info.bmWidth, info.bmHeight};
}

// Points the global settings_folder at the test's own folder for the length of a test, so bare
// names such as "halves.bmp" in a setting are found there. The old folder is copied away before it
// is overwritten and put back by the destructor.
struct BackgroundWin : ::testing::Test {
    SettingsFile settings;
    char saved_folder[BUF_PATH];
    BackgroundWin()
    {
        buf_copy(saved_folder, settings_folder);
        buf_copy(settings_folder, settings.t.folder.c_str());
        settings.t.write("halves.bmp", bgwin_bmp(20, 10, RED, GREEN));
        // The right two-letter signature with no header behind it, so a loader that checks just
        // the signature would be caught.
        settings.t.write("broken.bmp", "BM not a picture");
    }
    ~BackgroundWin() override { buf_copy(settings_folder, saved_folder); }
    std::string pic(const char *name) { return settings.t.folder + name; }
};

TEST_F(BackgroundWin, BmpAndPngFilesLoadByTheirExtension)
{
    settings.t.write("upper.BMP", bgwin_bmp(3, 2, RED, RED));
    // Valid .bmp data under a .png name: the table expects nothing to load, because the extension
    // picks the decoder and the contents are not tried another way.
    settings.t.write("halves.png", bgwin_bmp(4, 4, RED, RED));
    const picfix::Bytes png = picfix::png_solid(6, 5, 255, 0, 0);
    settings.t.write("red.png", std::string(png.begin(), png.end()));
    const struct {
        const char *name;
        int width, height;  // 0: nothing loads
    } cases[] = {
        {"halves.bmp", 20, 10}, {"upper.BMP", 3, 2}, {"red.png", 6, 5},   {"halves.png", 0, 0},
        {"broken.bmp", 0, 0},   {"missing.bmp", 0, 0}, {"", 0, 0},
    };
    for (const auto &c : cases) {
        // A non-null start value, so the null expected for failed loads proves that image_load
        // writes the result on failure too.
        HBITMAP bitmap = (HBITMAP)1;
        image_load(c.name[0] ? pic(c.name).c_str() : "", &bitmap, RGB(255, 0, 255), 1);
        if (!c.width) {
            EXPECT_EQ(bitmap, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(bitmap, nullptr) << c.name;
        SIZE s = bgwin_size(bitmap);
        EXPECT_EQ(s.cx, c.width) << c.name;
        EXPECT_EQ(s.cy, c.height) << c.name;
        EXPECT_EQ(bgwin_pixel(bitmap, 0, 0), RED) << c.name;
        DeleteObject(bitmap);
    }
}

// A PNG background is drawn like a BMP one: tiled over the pane.
TEST_F(BackgroundWin, PngPictureShowsUnderTheText)
{
    // Method 4 tiles. An 8 by 8 picture fills the 120 by 80 pane in 15 by 10 tiles, and the last
    // point tested, 119,79, is the far corner of the last one.
    const picfix::Bytes png = picfix::png_solid(8, 8, 0, 160, 0);
    settings.t.write("green.png", std::string(png.begin(), png.end()));
    PaintWindow pw(WIN_KIND_CHANNEL, 120, 80);
    strcpy(pw.w->name, "#p");
    settings.put("background", "wchannel", "green.png,4");
    ASSERT_EQ(background_load_for_window(pw.w, 1), 4);
    ASSERT_NE(pw.w->pictureBitmap, nullptr);
    for (POINT p : {POINT{0, 0}, POINT{60, 40}, POINT{119, 79}})
        EXPECT_EQ(bgwin_pixel(pw.w->pictureBitmap, p.x, p.y), GREEN) << p.x << "," << p.y;
}

// A channel that follows "wchannel" shows it tiled under its text; a broken file keeps it.
TEST_F(BackgroundWin, ChannelPictureIsLoadedAndRenderedForItsPane)
{
    PaintWindow pw(WIN_KIND_CHANNEL, 200, 100);
    strcpy(pw.w->name, "#c");
    settings.put("background", "wchannel", "halves.bmp,4");
    ASSERT_EQ(background_load_for_window(pw.w, 1), 4);
    ASSERT_NE(pw.w->pictureBitmap, nullptr);
    EXPECT_EQ(pw.w->bgType, 1);
    // The size the picture was rendered for, which is the pane's 200 by 100 and not the 20 by 10
    // of the file.
    EXPECT_EQ(pw.w->bgField1, 200);
    EXPECT_EQ(pw.w->bgField2, 100);
    // The tile is 20 by 10, red in columns 0 to 9 and green in 10 to 19. So x = 195 falls on
    // column 15, green, and x = 185 on column 5, red.
    const struct {
        int x, y;
        COLORREF want;
    } tiles[] = {{0, 0, RED}, {15, 9, GREEN}, {25, 5, RED}, {195, 95, GREEN}, {185, 55, RED}};
    for (const auto &t : tiles)
        EXPECT_EQ(bgwin_pixel(pw.w->pictureBitmap, t.x, t.y), t.want) << t.x << "," << t.y;

    EXPECT_EQ(background_set_picture(pw.w->hwnd, pic("broken.bmp").c_str()), 0);
    EXPECT_EQ(std::string(pw.w->bgFile), pic("halves.bmp"));
    // Centred: the background colour around the picture.
    background_set_method(pw.w->hwnd, 0);
    const COLORREF background = colour_rgb(colour_ref(COLOUR_BACKGROUND));
    // Centred, the picture starts at (200 - 20) / 2 = 90 across and 45 down. Point 95 is its
    // column 5, red, and 105 its column 15, green.
    EXPECT_EQ(bgwin_pixel(pw.w->pictureBitmap, 95, 50), RED);
    EXPECT_EQ(bgwin_pixel(pw.w->pictureBitmap, 105, 50), GREEN);
    EXPECT_EQ(bgwin_pixel(pw.w->pictureBitmap, 5, 5), background);
    // Changing the method stores an entry under the channel's own name, with the folder cut from
    // the file name; from then on the window no longer follows "wchannel".
    EXPECT_EQ(settings.get("background", "#c"), "halves.bmp,0");
    background_free_picture(pw.w);
    EXPECT_EQ(pw.w->bgBitmap, nullptr);
    EXPECT_EQ(pw.w->pictureBitmap, nullptr);
}

// The method items: only 268 + method checked, 278 never, 277 while the kind's picture is
// followed.
TEST_F(BackgroundWin, WindowMenuMarksFollowTheMethod)
{
    PaintWindow pw(WIN_KIND_CHANNEL, 200, 100);
    strcpy(pw.w->name, "#c");
    // The frame style includes a system menu, without which GetSystemMenu would have nothing to
    // return. The call with FALSE gives a copy belonging to this window, so the added items affect
    // no other.
    HWND framed = CreateWindowExA(0, "QuibPaintTest", "menu", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(framed, nullptr);
    HMENU menu = GetSystemMenu(framed, FALSE);
    ASSERT_NE(menu, nullptr);
    // Item 278 starts out checked, so its absence from the later results shows that the mark is
    // actively cleared.
    for (UINT id = 266; id <= 278; id++)
        AppendMenuA(menu, MF_STRING | (id == 278 ? MF_CHECKED : 0), id, "item");
    HWND own = pw.w->hwnd;
    // The record borrows the framed window's handle, so that calls made with that handle reach
    // this record and its menu. The real handle must be back before the fixture's window is torn
    // down.
    pw.w->hwnd = framed;
    auto checked = [&] {
        std::string out;
        for (UINT id = 268; id <= 278; id++)
            if (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED)
                out += std::to_string(id) + " ";
        return out;
    };
    // Method 3 marks 268 + 3 = 271, and 277 joins it because the channel has no entry of its own
    // yet.
    settings.put("background", "wchannel", "halves.bmp,3");
    background_load_for_window(pw.w, 1);
    EXPECT_EQ(checked(), "271 277 ");
    for (int method : {5, 0, 2}) {
        background_set_method(framed, method);
        EXPECT_EQ(checked(), std::to_string(268 + method) + " ") << method;  // stored as its own
    }
    background_reset(framed);
    EXPECT_EQ(checked(), "270 ");
    background_free_picture(pw.w);
    pw.w->hwnd = own;
    DestroyWindow(framed);
}

// The main window's picture is read at start-up, rendered for the MDI area and copied into it.
TEST_F(BackgroundWin, MainAreaPictureIsCentredAndCopied)
{
    PaintWindow pw(WIN_KIND_STATUS, 300, 200);
    HWND saved_mdi = app_mdi_client_hwnd, saved_frame = app_frame_hwnd;
    // The area's handle has to be in place before background_init_main, which renders for its
    // size. Both globals are restored at the end.
    app_mdi_client_hwnd = pw.pane;
    app_frame_hwnd = pw.frame;
    settings.put("background", "@mdi", "halves.bmp,5");  // no photo here: centred
    background_init_main();
    ASSERT_NE(background_main, nullptr);
    EXPECT_EQ(background_main->bgMode, 0);
    ASSERT_NE(background_main->pictureBitmap, nullptr);
    EXPECT_EQ(background_main->bgField1, 300);
    // In the 300 by 200 area the picture starts at 140 across and 95 down, so 145 lies in the red
    // half and 155 in the green one.
    EXPECT_EQ(bgwin_pixel(background_main->pictureBitmap, 145, 100), RED);
    EXPECT_EQ(bgwin_pixel(background_main->pictureBitmap, 155, 100), GREEN);
    // Around the main picture lies the system's workspace colour, not the text background a
    // channel uses.
    EXPECT_EQ(bgwin_pixel(background_main->pictureBitmap, 10, 10), GetSysColor(COLOR_APPWORKSPACE) & 0xFFFFFF);
    background_blit_main();
    HDC dc = GetDC(pw.pane);
    EXPECT_EQ(GetPixel(dc, 145, 100) & 0xFFFFFF, RED);
    EXPECT_EQ(GetPixel(dc, 155, 100) & 0xFFFFFF, GREEN);
    ReleaseDC(pw.pane, dc);
    // The pictures go before the record that holds their handles, and the global is cleared so
    // that nothing later reaches a freed record.
    background_free_picture(background_main);
    win_free_record(background_main);
    background_main = nullptr;
    app_mdi_client_hwnd = saved_mdi;
    app_frame_hwnd = saved_frame;
}

}  // namespace
