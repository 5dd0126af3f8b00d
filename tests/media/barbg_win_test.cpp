// Background pictures of the bars: loading, tiling to the bar's size, the [background] keys,
// the toolbar's painting, a failed tiling and clearing.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/settings_folder.h"
#include "media/barbg.h"
#include "media/picture_fixtures.h"
#include "media/services.h"
#include "app/toolbar_win.h"
#include "support/beep_count.h"
#include "support/gdi_count.h"

namespace {

// Every pixel of the 16x16 picture differs from the others.
COLORREF barbg_pattern(int x, int y)
{
    // With x and y from 0 to 15 the parts reach at most 240, 240 and 210, so none overflows a
    // byte. Red alone gives the column and green the row, which makes a shifted tile show up.
    return RGB(x * 16, y * 16, (x + y) * 7);
}

picfix::Bytes barbg_bmp16()
{
    picfix::Bytes out = picfix::bmp_header(16, 16);
    out[26] = 1;   // planes
    out[28] = 24;  // bits per pixel
    // Bitmap rows are stored from the bottom up, so row 15 is written first. A row is 16 * 3 = 48
    // bytes, already a multiple of 4, and needs no padding.
    for (int row = 15; row >= 0; row--)
        for (int x = 0; x < 16; x++) {
            COLORREF c = barbg_pattern(x, row);
            // The file format wants blue, green, red, the reverse of the order in RGB().
            out.insert(out.end(), {GetBValue(c), GetGValue(c), GetRValue(c)});
        }
    // The file size field at offset 2 can only be filled in once all pixels are appended.
    uint32_t size = (uint32_t)out.size();
    memcpy(&out[2], &size, 4);
    return out;
}

COLORREF barbg_pixel(HBITMAP bitmap, int x, int y)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    COLORREF c = GetPixel(dc, x, y);
    // The bitmap is taken out of the DC before the DC goes, since GDI lets a bitmap be selected
    // into only one DC at a time and the next call needs it free.
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

SIZE barbg_size(HBITMAP bitmap)
{
    BITMAP bm{};
    GetObjectA(bitmap, sizeof bm, &bm);
    return SIZE{bm.bmWidth, bm.bmHeight};
}

// The pattern repeats across the whole bitmap, the cut last column and row included.
void barbg_expect_tiles(HBITMAP bitmap, int width, int height, const char *what)
{
    // These ASSERTs leave only this helper, not the calling test. They stop the pixel checks from
    // running on a bitmap of the wrong size.
    SIZE s = barbg_size(bitmap);
    ASSERT_EQ(width, s.cx) << what;
    ASSERT_EQ(height, s.cy) << what;
    // The samples sit at the seams, where tiling goes wrong: the last column of the first tile,
    // the first two of the second, and the cut end. For width 300 the last column is 299, and 299
    // % 16 = 11. Columns 16 and 17 are skipped when the bitmap is only 16 wide.
    const int xs[] = {0, 1, 15, 16, 17, width / 2, width - 1};
    const int ys[] = {0, 7, 15, height - 1};
    for (int x : xs)
        for (int y : ys)
            if (x < width && y < height) {
                EXPECT_EQ(barbg_pattern(x % 16, y % 16), barbg_pixel(bitmap, x, y)) << what << " at " << x << "," << y;
            }
}

// The repaint hook gets only a window, so the order of repaints is collected in a global, which
// the fixture's constructor empties.
std::vector<HWND> barbg_repaints;
// Takes the place of the tiling step in the seam and fails without creating any GDI object, so
// object counts stay exact.
HBITMAP barbg_failing_tile(HBITMAP, int, int, int, int)
{
    return nullptr;
}
void barbg_note_repaint(HWND window)
{
    barbg_repaints.push_back(window);
}

// The four bar records and the settings paths are globals. The fixture saves them, points them at
// a temporary folder and puts them back at the end.
struct BarBackgroundTest : ::testing::Test {
    IniTemp t{"barbg"};
    char saved_main[BUF_PATH], saved_folder[BUF_PATH];
    BarBackground saved[4];
    BarBackground *bars[4] = {&bar_background_toolbar, &bar_background_toolbuttons, &bar_background_switchbar,
                              &bar_background_treebar};
    std::vector<HWND> windows;
    // Starts as a copy of the system's functions, so a test replaces single steps while the others
    // do real GDI work.
    BarBackgroundSeam seam = *bar_background_system_seam();
    std::string pic;

    BarBackgroundTest()
    {
        buf_copy(saved_main, settings_main_file);
        buf_copy(saved_folder, settings_folder);
        buf_copy(settings_main_file, t.path("quib.ini").c_str());
        buf_copy(settings_folder, t.folder.c_str());
        for (int i = 0; i < 4; i++) {
            // The handles are cleared here without being freed: the saved copy still owns them and
            // the destructor hands them back.
            saved[i] = *bars[i];
            bars[i]->hwnd = nullptr;
            bars[i]->picture = bars[i]->tiled = nullptr;
            bars[i]->file[0] = 0;
        }
        picfix::write_file(t.native("pic16.bmp").string(), barbg_bmp16());
        pic = t.path("pic16.bmp");
        barbg_repaints.clear();
        seam.repaint = barbg_note_repaint;
        // The seam is set by address, so a test can change a member later, as the failed tiling
        // test does with tile, without setting it again.
        bar_background_set_seam(&seam);
    }
    ~BarBackgroundTest() override
    {
        for (int i = 0; i < 4; i++) {
            // Detaching comes before the saved record is copied back, as the copy would overwrite
            // the only handles to this test's bitmaps.
            bar_background_detach(bars[i]);
            *bars[i] = saved[i];
        }
        for (HWND w : windows)
            DestroyWindow(w);
        bar_background_set_seam(nullptr);
        // The cached ini contents belong to the temporary file, so they are dropped while the
        // paths still point at it.
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_main);
        buf_copy(settings_folder, saved_folder);
    }
    // A bar window with that client size.
    HWND bar(int width, int height)
    {
        // CreateWindowExA takes the outer size, so the wanted client size is first grown by
        // whatever frame the style has. Left and top may turn negative, hence the differences in
        // the call.
        RECT r = {0, 0, width, height};
        AdjustWindowRectEx(&r, WS_POPUP, FALSE, 0);
        HWND w = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, r.right - r.left, r.bottom - r.top, nullptr,
                                 nullptr, nullptr, nullptr);
        // EXPECT is used because ASSERT needs a function returning void.
        EXPECT_NE(nullptr, w);
        windows.push_back(w);
        return w;
    }
    std::string key(const char *name)
    {
        char out[BUF_PATH];
        // A missing key reads as an empty string, which is how the tests check that a key was
        // deleted.
        ini_read("background", name, "", out, sizeof out, settings_main_file);
        return out;
    }
};

// Each bar stores its key and grows the picture to its size; the tool buttons keep 16x16.
TEST_F(BarBackgroundTest, SetStoresTheKeyAndTilesToTheBarsSize)
{
    // The last two columns are the expected tiled size. The treebar is 10 high, less than the
    // picture, so its copy keeps the picture's 16 rows; the tool buttons ignore the 300x24 window
    // altogether.
    const struct {
        BarBackground *record;
        int bar_width, bar_height, width, height;
    } cases[] = {
        {&bar_background_toolbar, 300, 24, 300, 24},
        {&bar_background_toolbuttons, 300, 24, 16, 16},
        {&bar_background_switchbar, 500, 40, 500, 40},
        {&bar_background_treebar, 200, 10, 200, 16},
    };
    for (const auto &c : cases) {
        // The window has to be in the record before the picture is set, since the tiled size comes
        // from its client area and the repaint goes to it.
        c.record->hwnd = bar(c.bar_width, c.bar_height);
        EXPECT_EQ(1, bar_set_background(c.record, pic.c_str(), 1)) << c.record->name;
        // A picture inside the settings folder is stored by its bare name, while the record holds
        // the full path.
        EXPECT_EQ("pic16.bmp", key(c.record->name));
        EXPECT_EQ(pic, c.record->file);
        // Width and height in the record are those of the picture, not of the tiled copy.
        EXPECT_EQ(16, c.record->width);
        EXPECT_EQ(16, c.record->height);
        barbg_expect_tiles(c.record->tiled, c.width, c.height, c.record->name);
        EXPECT_EQ(16, barbg_size(c.record->picture).cx);
    }
    // Saving repaints the bar; the toolbar's change repaints the switchbar as well (it had no
    // window yet when the toolbar was set).
    EXPECT_EQ(4u, barbg_repaints.size());
    barbg_repaints.clear();
    bar_set_background(&bar_background_toolbar, pic.c_str(), 1);
    EXPECT_EQ((std::vector<HWND>{bar_background_toolbar.hwnd, bar_background_switchbar.hwnd}), barbg_repaints);
}

// Resizing grows or shrinks the tiled copy from the picture, never below the picture's size.
TEST_F(BarBackgroundTest, RetilingKeepsThePattern)
{
    bar_background_switchbar.hwnd = bar(40, 40);
    ASSERT_EQ(1, bar_set_background(&bar_background_switchbar, pic.c_str(), 1));
    // The 200x10 row comes again after 8x8 to show that growing starts from the picture and not
    // from the shrunken copy.
    const struct {
        int width, height, want_width, want_height;
    } sizes[] = {{300, 24, 300, 24}, {500, 40, 500, 40}, {200, 10, 200, 16}, {8, 8, 16, 16}, {200, 10, 200, 16}};
    // Counted when a picture and a tiled copy already exist, so each of the five retilings must
    // free the copy it replaces for the count to match again.
    DWORD before = gdi_object_count();
    for (const auto &s : sizes) {
        EXPECT_EQ(1, bar_tile_background(&bar_background_switchbar, s.width, s.height));
        barbg_expect_tiles(bar_background_switchbar.tiled, s.want_width, s.want_height, "switchbar");
    }
    EXPECT_EQ(before, gdi_object_count());
    EXPECT_EQ(0, bar_tile_background(&bar_background_treebar, 100, 10)) << "no picture";
}

// A picture outside the settings folder is stored with its full path, and read back from it.
TEST_F(BarBackgroundTest, OutsideTheSettingsFolderIsStoredAbsoluteAndAttachReadsBoth)
{
    IniTemp other{"barbg_other"};
    picfix::write_file(other.native("far.bmp").string(), barbg_bmp16());
    std::string outside = other.path("far.bmp");
    bar_background_treebar.hwnd = bar(100, 100);
    ASSERT_EQ(1, bar_set_background(&bar_background_treebar, outside.c_str(), 1));
    EXPECT_EQ(outside, key("treebar"));
    // Detaching drops the bitmaps but leaves the key, which the attach below reads back.
    bar_background_detach(&bar_background_treebar);
    EXPECT_EQ(nullptr, bar_background_treebar.picture);

    // A new bar window reads its key without writing or repainting anything.
    ini_write("background", "switchbar", "pic16.bmp", settings_main_file);
    // The file is flushed before it is read, and again after the attaches, so that a write still
    // held in the cache would show up as a difference.
    ini_flush(settings_main_file);
    std::string file = t.read("quib.ini");
    barbg_repaints.clear();
    bar_background_attach(&bar_background_treebar, bar(100, 20));
    bar_background_attach(&bar_background_switchbar, bar(300, 20));
    EXPECT_EQ(outside, bar_background_treebar.file);
    // The key holds only "pic16.bmp"; attaching adds the settings folder in front. The treebar's
    // absolute path is used as it stands.
    EXPECT_EQ(pic, bar_background_switchbar.file);
    barbg_expect_tiles(bar_background_treebar.tiled, 100, 20, "treebar");
    barbg_expect_tiles(bar_background_switchbar.tiled, 300, 20, "switchbar");
    ini_flush(settings_main_file);
    EXPECT_EQ(file, t.read("quib.ini"));
    EXPECT_TRUE(barbg_repaints.empty());
}

// A file that does not load leaves the bar's picture, name and key as they were.
TEST_F(BarBackgroundTest, APictureThatDoesNotLoadChangesNothing)
{
    bar_background_toolbar.hwnd = bar(300, 24);
    ASSERT_EQ(1, bar_set_background(&bar_background_toolbar, pic.c_str(), 1));
    // Comparing the handles themselves shows that the new file is loaded before the old bitmaps
    // are let go.
    HBITMAP picture = bar_background_toolbar.picture, tiled = bar_background_toolbar.tiled;
    t.write("bad.bmp", "BM not a bitmap at all");
    // The first file exists and begins with the bitmap mark but has no usable header; the other
    // two do not exist in the folder.
    const std::string bad[] = {t.path("bad.bmp"), t.path("missing.bmp"), t.path("notes.txt")};
    for (const std::string &path : bad) {
        EXPECT_EQ(0, bar_set_background(&bar_background_toolbar, path.c_str(), 1)) << path;
        EXPECT_EQ(picture, bar_background_toolbar.picture);
        EXPECT_EQ(tiled, bar_background_toolbar.tiled);
        EXPECT_EQ(pic, bar_background_toolbar.file);
        EXPECT_EQ("pic16.bmp", key("toolbar"));
    }
}

// A failed GDI step drops the picture with a beep, but the key stays for the next start;
// clearing then only empties the name.
TEST_F(BarBackgroundTest, AFailedTilingDropsThePictureAndKeepsTheKey)
{
    BeepCount beeps;
    bar_background_switchbar.hwnd = bar(300, 24);
    ASSERT_EQ(1, bar_set_background(&bar_background_switchbar, pic.c_str(), 1));
    // Taken while the picture and its tiled copy both exist; the check below expects exactly those
    // two objects to be gone.
    DWORD with_picture = gdi_object_count();
    seam.tile = barbg_failing_tile;
    // Retiling to a new width reaches the failing step. It returns 0 and leaves neither bitmap nor
    // file name in the record.
    EXPECT_EQ(0, bar_tile_background(&bar_background_switchbar, 400, 24));
    EXPECT_EQ(nullptr, bar_background_switchbar.picture);
    EXPECT_EQ(nullptr, bar_background_switchbar.tiled);
    EXPECT_STREQ("", bar_background_switchbar.file);
    EXPECT_EQ(1, beeps());
    EXPECT_EQ("pic16.bmp", key("switchbar"));
    EXPECT_EQ(with_picture - 2, gdi_object_count());

    // Setting while tiling fails: the picture goes, the call still counts as done.
    EXPECT_EQ(1, bar_set_background(&bar_background_switchbar, pic.c_str(), 1));
    EXPECT_EQ(nullptr, bar_background_switchbar.picture);
    // Each failed tiling beeps once, so the second failure brings the total to 2.
    EXPECT_EQ(2, beeps());

    barbg_repaints.clear();
    bar_clear_background(&bar_background_switchbar, 1);
    // With the picture already gone, clearing in mode 1 takes the path for an empty bar, which
    // neither deletes the key nor repaints.
    EXPECT_EQ("pic16.bmp", key("switchbar"));
    EXPECT_TRUE(barbg_repaints.empty());
}

// Clearing deletes the key and repaints; without a picture only mode 2 repaints.
TEST_F(BarBackgroundTest, ClearDeletesTheKeyAndRepaints)
{
    // The toolbar and its buttons share one window but keep separate records and keys, so clearing
    // one must leave the other's key alone.
    bar_background_toolbar.hwnd = bar_background_toolbuttons.hwnd = bar(300, 24);
    bar_background_switchbar.hwnd = bar(300, 20);
    // Counted before any picture is set; after both clears the number must be the same again, or a
    // bitmap was left behind.
    DWORD before = gdi_object_count();
    ASSERT_EQ(1, bar_set_background(&bar_background_toolbar, pic.c_str(), 1));
    ASSERT_EQ(1, bar_set_background(&bar_background_toolbuttons, pic.c_str(), 1));
    barbg_repaints.clear();
    bar_clear_background(&bar_background_toolbar, 1);
    EXPECT_EQ("", key("toolbar"));
    EXPECT_EQ("pic16.bmp", key("toolbuttons"));
    EXPECT_STREQ("", bar_background_toolbar.file);
    EXPECT_EQ(nullptr, bar_background_toolbar.picture);
    // Clearing the toolbar repaints the switchbar too, in the same order as setting it does.
    EXPECT_EQ((std::vector<HWND>{bar_background_toolbar.hwnd, bar_background_switchbar.hwnd}), barbg_repaints);
    bar_clear_background(&bar_background_toolbuttons, 1);
    EXPECT_EQ(before, gdi_object_count());
    ini_flush(settings_main_file);
    // The flushed file is searched as text, so a key left under any name would be found.
    EXPECT_EQ(std::string::npos, t.read("quib.ini").find("pic16"));

    const struct {
        int mode;
        size_t repaints;
    } empty[] = {{0, 0}, {1, 0}, {2, 1}};
    bar_background_treebar.hwnd = bar(100, 100);
    for (const auto &c : empty) {
        barbg_repaints.clear();
        bar_clear_background(&bar_background_treebar, c.mode);
        EXPECT_EQ(c.repaints, barbg_repaints.size()) << c.mode;
    }
}

// The toolbar paints its picture repeated from its top-left corner.
TEST_F(BarBackgroundTest, TheToolbarPaintsThePictureTiled)
{
    bar_background_toolbar.hwnd = bar(300, 24);
    ASSERT_EQ(1, bar_set_background(&bar_background_toolbar, pic.c_str(), 1));
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap is made from the screen DC because a fresh memory DC holds a monochrome bitmap,
    // and one compatible with it would lose the colours.
    HBITMAP target = CreateCompatibleBitmap(screen, 300, 24);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, target);
    RECT client = {0, 0, 300, 24};
    toolbar_render(dc, nullptr, client, nullptr);
    // The target must leave this DC first, because the pixel helper selects it into a DC of its
    // own.
    SelectObject(dc, old);
    DeleteDC(dc);
    barbg_expect_tiles(target, 300, 24, "painted toolbar");
    DeleteObject(target);
}

}  // namespace
