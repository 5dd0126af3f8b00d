// Pictures as GDI bitmaps: loading by extension into device-dependent bitmaps or DIB
// sections, bitmaps to packed DIBs and back, files written from them that the system and the
// decoders read again, cut and stretched copies, and pictures drawn over dialog controls.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "core/ini_temp.h"
#include "media/picture.h"
#include "media/picture_fixtures.h"
#include "media/services.h"
#include "support/gdi_count.h"

namespace {

// Reads one pixel, with y counted down from the top whatever the bitmap's storage order. The
// bitmap must not be selected into another DC, since GDI allows only one at a time. The old object
// goes back before the DC is deleted, so that callers can delete the bitmap afterwards. A point
// outside the bitmap gives CLR_INVALID, so a bitmap that is too small fails the colour checks.
COLORREF picwin_pixel(HBITMAP bitmap, int x, int y)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

SIZE picwin_size(HBITMAP bitmap)
{
    BITMAP bm{};
    GetObjectA(bitmap, sizeof bm, &bm);
    return SIZE{bm.bmWidth, bm.bmHeight};
}

// GetObject fills a whole DIBSECTION only for a DIB section. For a device-dependent bitmap it
// fills just the BITMAP part and returns that smaller size, so the returned size alone tells the
// two apart.
int picwin_is_dib_section(HBITMAP bitmap)
{
    DIBSECTION ds;
    return GetObjectA(bitmap, sizeof ds, &ds) == sizeof ds;
}

// Red top half, blue bottom half, as PNG rows.
picfix::Bytes picwin_two_halves_png(int w, int h)
{
    std::vector<picfix::Bytes> rows;
    // Rows with y < h / 2 are red, three bytes a pixel in R, G, B order. For h = 6 that makes rows
    // 0 to 2 red and 3 to 5 blue; an odd height gives blue the extra row.
    for (int y = 0; y < h; y++) {
        picfix::Bytes row;
        for (int x = 0; x < w; x++)
            row.insert(row.end(), {(unsigned char)(y < h / 2 ? 255 : 0), 0, (unsigned char)(y < h / 2 ? 0 : 255)});
        rows.push_back(row);
    }
    return picfix::png(w, h, 8, 2, rows);
}

struct PictureWin : ::testing::Test {
    IniTemp t{"picwin"};
    std::string put(const char *name, const picfix::Bytes &b)
    {
        // Built from the iterator range and not from a C string, because picture data holds zero
        // bytes.
        t.write(name, std::string(b.begin(), b.end()));
        return t.path(name);
    }
};

}  // namespace

TEST_F(PictureWin, LoadsByExtensionAsDeviceDependentOrDibSection)
{
    // The same valid JPEG goes out under three extensions, and only p.JPEG is expected to load. So
    // the extension picks the decoder, in either case of letters, and the contents are not used to
    // find another one.
    const picfix::Bytes jpeg = picfix::jpeg_solid(16, 8, 3, {250, 0, 0});
    put("p.JPEG", jpeg);
    put("p.png", jpeg);
    put("p.tiff", jpeg);
    put("halves.png", picwin_two_halves_png(10, 6));
    put("p.gif", picfix::gif(4, 2, {}, {{0, 0, 4, 2, picfix::Bytes(8, 1)}}));
    // Too large and broken files are no shortage of memory: 0, never -1.
    put("huge.gif", picfix::gif(65535, 65535, {}, {{0, 0, 1, 1, picfix::Bytes(1, 1)}}));
    put("cut.bmp", {'B', 'M', 0, 0});
    const struct {
        const char *name;
        int width, height;  // 0: no picture
    } cases[] = {{"p.JPEG", 16, 8}, {"halves.png", 10, 6}, {"p.gif", 4, 2},   {"p.png", 0, 0},
                 {"p.tiff", 0, 0},  {"none.png", 0, 0},   {"huge.gif", 0, 0}, {"cut.bmp", 0, 0}};
    for (const auto &c : cases) {
        for (int device_dependent : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (device_dependent ? " device-dependent" : " DIB section"));
            // Starts as a non-null value, so the null check below proves that a failed load clears
            // the caller's handle.
            HBITMAP bitmap = (HBITMAP)1;
            EXPECT_EQ(image_load(t.path(c.name).c_str(), &bitmap, RGB(0, 200, 0), device_dependent), c.width ? 1 : 0);
            if (!c.width) {
                EXPECT_EQ(bitmap, nullptr);
                continue;
            }
            ASSERT_NE(bitmap, nullptr);
            EXPECT_EQ(picwin_size(bitmap).cx, c.width);
            EXPECT_EQ(picwin_size(bitmap).cy, c.height);
            EXPECT_EQ(picwin_is_dib_section(bitmap), !device_dependent);
            DeleteObject(bitmap);
        }
    }
    // Rows the right way up, and the GIF with no colours in the caller's fill colour.
    HBITMAP halves = nullptr, gif = nullptr;
    image_load(t.path("halves.png").c_str(), &halves, 0, 1);
    image_load(t.path("p.gif").c_str(), &gif, RGB(0, 200, 0), 0);
    ASSERT_TRUE(halves && gif);
    EXPECT_EQ(picwin_pixel(halves, 3, 0), RGB(255, 0, 0));
    EXPECT_EQ(picwin_pixel(halves, 3, 5), RGB(0, 0, 255));
    EXPECT_EQ(picwin_pixel(gif, 3, 1), RGB(0, 200, 0));
    DeleteObject(halves);
    DeleteObject(gif);
}

TEST_F(PictureWin, BitmapToDibAndBackAndToFiles)
{
    HBITMAP bitmap = nullptr;
    image_load(put("halves.png", picwin_two_halves_png(10, 6)).c_str(), &bitmap, 0, 1);
    ASSERT_NE(bitmap, nullptr);

    unsigned char *dib = image_bitmap_to_dib(bitmap, BI_RGB, 24);
    ASSERT_NE(dib, nullptr);
    int w, h, bits, compression;
    dib_geometry(dib, &w, &h, &bits, &compression);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(bits, 24);
    // Bottom-up: the first stored row is the blue one.
    EXPECT_EQ(dib_bits(dib)[0], 255);
    // DIB pixels are stored blue, green, red: byte 0 is blue at 255 and byte 2 is red at 0.
    EXPECT_EQ(dib_bits(dib)[2], 0);

    for (int device_dependent : {0, 1}) {
        HBITMAP back = image_dib_to_bitmap(dib, device_dependent);
        ASSERT_NE(back, nullptr);
        // Rows 0 and 5 are the outermost of the six, so a conversion that loses the bottom-up
        // order swaps the two colours here.
        EXPECT_EQ(picwin_pixel(back, 9, 0), RGB(255, 0, 0));
        EXPECT_EQ(picwin_pixel(back, 0, 5), RGB(0, 0, 255));
        DeleteObject(back);
    }
    EXPECT_EQ(image_dib_to_bitmap(nullptr, 1), nullptr);

    // Depth 0 is the bitmap's own.
    unsigned char *own = image_bitmap_to_dib(bitmap, BI_RGB, 0);
    ASSERT_NE(own, nullptr);
    BITMAP bm;
    GetObjectA(bitmap, sizeof bm, &bm);
    dib_geometry(own, &w, &h, &bits, &compression);
    // The expected depth is computed from the bitmap, because a device-dependent one takes the
    // depth of the display.
    EXPECT_EQ(bits, bm.bmBitsPixel * bm.bmPlanes);
    free(own);

    // A .bmp file the system's loader reads back, and a JPEG the decoder reads back.
    ASSERT_EQ(image_write_bmp(t.path("out.bmp").c_str(), dib), 1);
    HBITMAP loaded = nullptr;
    image_load(t.path("out.bmp").c_str(), &loaded, 0, 0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(picwin_pixel(loaded, 2, 1), RGB(255, 0, 0));
    EXPECT_EQ(picwin_pixel(loaded, 2, 4), RGB(0, 0, 255));
    DeleteObject(loaded);

    ASSERT_EQ(jpeg_save_bitmap(bitmap, t.path("out.jpg").c_str(), 100), 1);
    HBITMAP jpeg = nullptr;
    image_load(t.path("out.jpg").c_str(), &jpeg, 0, 1);
    ASSERT_NE(jpeg, nullptr);
    // JPEG is lossy and blurs the edge between the halves, so the samples come from the outermost
    // rows and are held to limits and not to exact colours.
    const COLORREF top = picwin_pixel(jpeg, 4, 0), bottom = picwin_pixel(jpeg, 4, 5);
    EXPECT_GT(GetRValue(top), 200) << std::hex << top;
    EXPECT_LT(GetBValue(top), 60) << std::hex << top;
    EXPECT_GT(GetBValue(bottom), 200) << std::hex << bottom;
    DeleteObject(jpeg);
    EXPECT_EQ(jpeg_save_bitmap(nullptr, t.path("none.jpg").c_str(), 80), 0);

    // The packed DIB is one malloc block that belongs to the caller: it is released with free,
    // while bitmaps need DeleteObject.
    free(dib);
    DeleteObject(bitmap);
}

TEST_F(PictureWin, CropAndScaleMakeNewBitmapsOfTheAskedSize)
{
    HBITMAP bitmap = nullptr;
    image_load(put("halves.png", picwin_two_halves_png(40, 20)).c_str(), &bitmap, 0, 1);
    ASSERT_NE(bitmap, nullptr);
    // Takes 10 x 4 pixels from (5, 8). The colours change at source row 10, so rows 8 and 9 become
    // the red rows 0 and 1 of the part, and rows 10 and 11 the blue rows 2 and 3.
    HBITMAP part = image_crop_bitmap(bitmap, 5, 8, 10, 4);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(picwin_size(part).cx, 10);
    EXPECT_EQ(picwin_size(part).cy, 4);
    EXPECT_EQ(picwin_pixel(part, 0, 1), RGB(255, 0, 0));
    EXPECT_EQ(picwin_pixel(part, 0, 2), RGB(0, 0, 255));
    DeleteObject(part);

    // The area is wider and lower than the 40 x 20 picture, so each axis shows its own rule. Flags
    // 0 fills 80 x 10, 1 keeps the width at 40, 2 keeps the height at 20, and 3 keeps both. Flag 4
    // gives 40 x 10 here, so it does not keep the proportions either.
    const RECT area{0, 0, 80, 10};
    const struct {
        int flags, width, height;
    } cases[] = {{0, 80, 10}, {1, 40, 10}, {2, 80, 20}, {3, 40, 20}, {4, 40, 10}};
    for (const auto &c : cases) {
        HBITMAP scaled = image_scale_bitmap(bitmap, &area, c.flags);
        ASSERT_NE(scaled, nullptr) << c.flags;
        EXPECT_EQ(picwin_size(scaled).cx, c.width) << c.flags;
        EXPECT_EQ(picwin_size(scaled).cy, c.height) << c.flags;
        EXPECT_EQ(picwin_pixel(scaled, 1, 0), RGB(255, 0, 0)) << c.flags;
        // Blue in the last row shows that the picture was squeezed and not cut: the first 10
        // source rows alone would be all red.
        EXPECT_EQ(picwin_pixel(scaled, 1, c.height - 1), RGB(0, 0, 255)) << c.flags;
        DeleteObject(scaled);
    }
    DeleteObject(bitmap);
}

TEST_F(PictureWin, DialogPictureIsFittedFramedAndLeavesNoGdiObjects)
{
    // A popup without a border has its client area at the window's own corner, and it must be
    // visible because the test reads pixels back from its DC. The system class STATIC needs no
    // registration.
    HWND dialog = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 50, 50, 200, 150, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    HWND control = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 20, 20, 100, 100, dialog, (HMENU)77,
                                   nullptr, nullptr);
    ASSERT_NE(control, nullptr);
    // Paints what is pending now, so that a late WM_PAINT does not cover the picture drawn below.
    UpdateWindow(dialog);
    HBITMAP bitmap = nullptr;
    image_load(put("halves.png", picwin_two_halves_png(200, 100)).c_str(), &bitmap, 0, 1);
    ASSERT_NE(bitmap, nullptr);

    // No control of the dialog has the id 0, so nothing is drawn and the result is 0.
    EXPECT_EQ(dlg_draw_picture(dialog, 0, bitmap, 1, 1, 0, RGB(0, 255, 0), 0), 0);
    // No picture and a visible control: the control stays as it is.
    EXPECT_EQ(dlg_draw_picture(dialog, 77, nullptr, 1, 0, 0, RGB(0, 255, 0), 0), 1);
    EXPECT_TRUE(IsWindowVisible(control));

    // A first drawing before the count, so that objects made once on first use are not taken for a
    // leak.
    dlg_draw_picture(dialog, 77, bitmap, 1, 1, 0, RGB(0, 255, 0), 0);
    const DWORD before = gdi_object_count();
    // Scaled to 100 x 50 at (20, 45) with a frame round it, on the green background.
    EXPECT_EQ(dlg_draw_picture(dialog, 77, bitmap, 1, 1, 0, RGB(0, 255, 0), 0), 1);
    EXPECT_EQ(gdi_object_count(), before);
    EXPECT_FALSE(IsWindowVisible(control));
    HDC dc = GetDC(dialog);
    // All points lie at x = 70, the middle of the control, which spans y 20 to 119. The picture
    // takes y 45 to 94 and turns blue at 70. So 50 is red and 90 blue, 44 and 96 hit the dark and
    // the light line of the frame, and 30 and 110 are background.
    const struct {
        int x, y;
        COLORREF want;
    } pixels[] = {
        {70, 30, RGB(0, 255, 0)},  {70, 50, RGB(255, 0, 0)}, {70, 90, RGB(0, 0, 255)},
        {70, 44, GetSysColor(COLOR_3DSHADOW)}, {70, 96, GetSysColor(COLOR_3DHILIGHT)},
        {70, 110, RGB(0, 255, 0)},
    };
    for (const auto &p : pixels)
        EXPECT_EQ(GetPixel(dc, p.x, p.y), p.want) << p.x << "," << p.y;
    ReleaseDC(dialog, dc);

    DeleteObject(bitmap);
    DestroyWindow(dialog);
}
