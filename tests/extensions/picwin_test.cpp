/*
 * Checks the helpers behind picture windows: turning packed DIBs, the bitmap cache, tile and clip
 * geometry, the dotted outline and the parsing of numbers. The rotation tests build a DIB in
 * memory, fill it with a pattern, turn it and compare raw pixel values, so a depth is judged in
 * its own encoding. The cache tests work with made-up handles and swap the global deleter for one
 * that records what it is given. Cache, deleter and byte budget are globals, so a test that
 * changes them has to put them back before the next one runs.
 */
#include "extensions/picwin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- Packed DIBs made and read here ---------------------------------------------------------

struct Depth {
    // Bits per pixel, as make_dib writes them into the header.
    int bits;
    uint32_t red_mask;  // 16 bits: 0x7C00 or 0xF800 as bit fields, 0 plain
    const char *name;
};

// The 45 degree test picks entries by index (3 is 5-5-5, 4 is 5-6-5, 7 is 32 bits), so a new depth
// belongs at the end.
const Depth depths[] = {{1, 0, "1"},          {4, 0, "4"},           {8, 0, "8"},  {16, 0x7C00, "16 5-5-5"},
                        {16, 0xF800, "16 5-6-5"}, {16, 0, "16 plain"}, {24, 0, "24"}, {32, 0, "32"}};

// A packed DIB (header, masks, palette and pixels in one block) with the numbers needed to find a
// pixel in it. The height is kept positive here; the sign it has in the header becomes top_down.
struct Dib {
    std::vector<unsigned char> bytes;
    int width = 0, height = 0, bits = 0;
    // offset counts from the start of the header to the first stored row; stride is the length of
    // a row with its padding.
    size_t offset = 0, stride = 0;
    bool top_down = false;
};

// A COLORREF has red in the low byte, the reverse of a 24-bit pixel value: (10, 20, 30) is
// 0x1E140A here and 0x0A141E as get reads it from a DIB.
constexpr COLORREF rgb(int r, int g, int b)
{
    return (COLORREF)(r | g << 8 | b << 16);
}

// Writes the low byte first, as DIB headers want it, and byte by byte, so p needs no alignment.
void put32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (unsigned char)(v >> (8 * i));
}

// A grey palette, except entry 2, which is (r 10, g 20, b 30).
Dib make_dib(const Depth &d, int width, int height, bool top_down = false)
{
    Dib dib;
    dib.width = width;
    dib.height = height;
    dib.bits = d.bits;
    dib.top_down = top_down;
    // Rows are padded to whole 32-bit words. 11 pixels at 24 bits are 264 bits: (264 + 31) / 32 =
    // 9 words, 36 bytes for 33 bytes of pixels.
    dib.stride = (size_t)((width * d.bits + 31) / 32 * 4);
    const int colours = d.bits <= 8 ? 1 << d.bits : 0;
    // Bit fields put three 32-bit masks between the 40-byte header and the pixels.
    const size_t masks = d.red_mask ? 12 : 0;
    // At 1 bit this gives 40 + 0 + 8 = 48, with masks 40 + 12 = 52. The palette comes after the
    // masks, at four bytes an entry.
    dib.offset = 40 + masks + (size_t)colours * 4;
    // Zero fill also sets the header fields not written below; a colour count of 0 stands for the
    // full palette of the depth.
    dib.bytes.assign(dib.offset + dib.stride * height, 0);
    unsigned char *h = dib.bytes.data();
    put32(h, 40);
    put32(h + 4, (uint32_t)width);
    // A negative height in the header says that the top row is stored first.
    put32(h + 8, (uint32_t)(top_down ? -height : height));
    h[12] = 1;
    h[14] = (unsigned char)d.bits;
    // 3 is BI_BITFIELDS, which makes the masks part of the format; 0 is BI_RGB, where 16 bits mean
    // 5-5-5.
    put32(h + 16, d.red_mask ? 3 : 0);
    if (d.red_mask) {
        put32(h + 40, d.red_mask);
        // Green has five bits under 0x7C00 and six under 0xF800; blue is the low five bits in
        // both.
        put32(h + 44, d.red_mask == 0x7C00 ? 0x03E0 : 0x07E0);
        put32(h + 48, 0x001F);
    }
    for (int i = 0; i < colours; i++) {
        unsigned char *e = h + 40 + masks + i * 4;
        // Spreads the greys from black to white whatever the palette size: at 4 bits entry 1 is 17
        // and entry 15 is 255, at 1 bit the two entries are 0 and 255.
        unsigned grey = (unsigned)(i * 255 / (colours - 1));
        e[0] = e[1] = e[2] = (unsigned char)grey;
        if (i == 2 && colours > 2) {
            // Palette entries are stored blue, green, red, so the red 10 goes into the third byte.
            e[0] = 30;
            e[1] = 20;
            e[2] = 10;
        }
    }
    return dib;
}

// Reads a finished block back through picwin_dib_shape and copies it, so the caller can free the
// block at once. The block must be complete, since the length to copy is worked out from its own
// header.
Dib wrap(const unsigned char *block)
{
    Dib d;
    DibShape s;
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(picwin_dib_shape(block, &s));
    d.width = s.width;
    d.height = s.height < 0 ? -s.height : s.height;
    d.top_down = s.height < 0;
    d.bits = s.bits;
    d.offset = s.bits_offset;
    d.stride = s.stride;
    d.bytes.assign(block, block + s.bits_offset + s.stride * d.height);
    return d;
}

// y counts from the top of the picture in both row orders. In a bottom-up DIB of height 5, y 0 is
// the stored row 4.
unsigned char *row_of(Dib &d, int y)
{
    return d.bytes.data() + d.offset + (size_t)(d.top_down ? y : d.height - 1 - y) * d.stride;
}

// Gives the raw value of a pixel: a palette index up to 8 bits, the packed colour above that.
// Comparing raw values shows a wrong palette index even where two entries look alike.
uint32_t get(Dib &d, int x, int y)
{
    unsigned char *r = row_of(d, y);
    switch (d.bits) {
    // The leftmost pixel is the highest bit: x 10 is in byte 1, shifted down by 7 - 2 = 5.
    case 1: return (r[x / 8] >> (7 - x % 8)) & 1;
    // The even pixel of a pair has the high four bits.
    case 4: return x % 2 ? r[x / 2] & 0xF : r[x / 2] >> 4;
    default: {
        uint32_t v = 0;
        for (int b = 0; b < d.bits / 8; b++)
            v |= (uint32_t)r[x * (d.bits / 8) + b] << (8 * b);
        return v;
    }
    }
}

// The inverse of get. Below 8 bits it rewrites part of a byte and keeps the neighbours that share
// it, so pixels can be set in any order.
void set(Dib &d, int x, int y, uint32_t v)
{
    unsigned char *r = row_of(d, y);
    switch (d.bits) {
    case 1: r[x / 8] = (unsigned char)(v & 1 ? r[x / 8] | (0x80 >> x % 8) : r[x / 8] & ~(0x80 >> x % 8)); break;
    case 4: r[x / 2] = (unsigned char)(x % 2 ? (r[x / 2] & 0xF0) | (v & 0xF) : (r[x / 2] & 0x0F) | (v & 0xF) << 4); break;
    default:
        for (int b = 0; b < d.bits / 8; b++)
            r[x * (d.bits / 8) + b] = (unsigned char)(v >> (8 * b));
    }
}

// A value for every pixel that differs from its neighbours at every depth.
uint32_t pattern(const Dib &d, int x, int y)
{
    uint32_t v = (uint32_t)(x * 7 + y * 13 + 1);
    // One bit cannot hold the sum, so one pixel in three is set: x 0, 3, 6 in row 0 and x 1, 4, 7
    // in row 1.
    if (d.bits == 1)
        return (uint32_t)(x + 2 * y) % 3 == 0;
    // Cuts the value to what the depth can store, or get would not give back what was set. 32 bits
    // are left out because shifting a 32-bit value by 32 is undefined.
    if (d.bits < 32)
        v &= (1u << d.bits) - 1;
    // Gives the three colour bytes different values, so mixed-up channels show: v 1 becomes
    // 0x010203. The mask keeps the unused top byte of a 32-bit pixel at zero.
    return d.bits >= 24 ? v * 0x010203u & 0xFFFFFF : v;
}

Dib patterned(const Depth &depth, int w, int h, bool top_down = false)
{
    Dib d = make_dib(depth, w, h, top_down);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            set(d, x, y, pattern(d, x, y));
    return d;
}

// made tells a refused rotation from a picture, as a default Dib is merely empty.
struct Rotated {
    Dib dib;
    bool made = false;
};

// Turns the source and takes over the result. The block comes from malloc and belongs to the
// caller, so it is freed here once wrap has copied it.
Rotated rotate(Dib &source, double angle, COLORREF background)
{
    Rotated r;
    unsigned char *out = picwin_rotate_dib(source.bytes.data(), angle, background);
    if (out) {
        r.dib = wrap(out);
        r.made = true;
        free(out);
    }
    return r;
}

TEST(PicwinRotate, ZeroLeavesEveryDepthAsItWas)
{
    // Whole turns count as no turn: size and pixels must come back unchanged. A width of 11 leaves
    // part of the last byte unused at 1 and 4 bits.
    for (const Depth &depth : depths)
        for (double angle : {0.0, 360.0, -360.0, 720.0}) {
            Dib d = patterned(depth, 11, 7);
            Rotated r = rotate(d, angle, 0xFFFFFF);
            ASSERT_TRUE(r.made) << depth.name;
            EXPECT_EQ(r.dib.width, 11) << depth.name;
            EXPECT_EQ(r.dib.height, 7) << depth.name;
            for (int y = 0; y < 7; y++)
                for (int x = 0; x < 11; x++)
                    ASSERT_EQ(get(r.dib, x, y), get(d, x, y)) << depth.name << " " << angle << " at " << x << "," << y;
        }
}

// On the screen a positive angle turns counter-clockwise: the top edge goes to the left,
// its right end up.
TEST(PicwinRotate, QuarterAndHalfTurnsAreExactAtEveryDepth)
{
    for (const Depth &depth : depths)
        for (bool top_down : {false, true}) {
            // Unequal sides, so that a result with width and height not exchanged is noticed.
            const int w = 9, h = 5;
            Dib d = patterned(depth, w, h, top_down);
            Rotated q = rotate(d, 90, 0);
            ASSERT_TRUE(q.made) << depth.name;
            ASSERT_EQ(q.dib.width, h) << depth.name;
            ASSERT_EQ(q.dib.height, w) << depth.name;
            // The result keeps the row order of its source; row_of hides that order from the pixel
            // checks, so it is checked by itself.
            EXPECT_EQ(q.dib.top_down, top_down);
            // The result's (0, 0) comes from the source's (8, 0), the right end of the top edge,
            // and its (0, 8) from the source's (0, 0).
            for (int y = 0; y < w; y++)
                for (int x = 0; x < h; x++)
                    ASSERT_EQ(get(q.dib, x, y), get(d, w - 1 - y, x)) << depth.name << " 90 at " << x << "," << y;

            // Half a turn reverses both axes and keeps the size: (0, 0) comes from (8, 4).
            Rotated half = rotate(d, 180, 0);
            ASSERT_TRUE(half.made);
            ASSERT_EQ(half.dib.width, w);
            ASSERT_EQ(half.dib.height, h);
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    ASSERT_EQ(get(half.dib, x, y), get(d, w - 1 - x, h - 1 - y)) << depth.name << " 180";

            // Both angles name the same clockwise quarter turn. The result's (0, 0) comes from (0,
            // 4), the bottom left corner of the source.
            for (double angle : {270.0, -90.0}) {
                Rotated back = rotate(d, angle, 0);
                ASSERT_TRUE(back.made);
                ASSERT_EQ(back.dib.width, h);
                ASSERT_EQ(back.dib.height, w);
                for (int y = 0; y < w; y++)
                    for (int x = 0; x < h; x++)
                        ASSERT_EQ(get(back.dib, x, y), get(d, y, h - 1 - x)) << depth.name << " " << angle;
            }
        }
}

TEST(PicwinRotate, FortyFiveDegreesGrowsTheBoxAndFillsTheCornersWithTheBackground)
{
    // White is all ones at 1 bit and the last grey entry at 4 and 8; (10, 20, 30) is entry 2.
    struct Case {
        const Depth &depth;
        COLORREF background;
        // What get reads where the background shows: a palette index up to 8 bits, the packed
        // colour above.
        uint32_t value;
    };
    // At palette depths the background becomes the nearest entry: (1, 2, 3) is nearer to black,
    // entry 0, than to entry 1 at grey 17. At 16 bits it is packed by the masks, so full green is
    // 0x07E0 under 5-6-5.
    const Case cases[] = {
        {depths[0], 0xFFFFFF, 1},          {depths[0], 0x000080, 0},          {depths[1], 0xFFFFFF, 15},
        {depths[1], rgb(10, 20, 30), 2}, {depths[1], rgb(1, 2, 3), 0}, {depths[2], rgb(10, 20, 30), 2},
        {depths[2], 0xFFFFFF, 255},        {depths[3], rgb(255, 0, 0), 0x7C00},
        {depths[4], rgb(255, 0, 0), 0xF800}, {depths[4], rgb(0, 255, 0), 0x07E0},
        {depths[5], rgb(0, 0, 255), 0x001F}, {depths[6], rgb(10, 20, 30), 0x0A141E},
        {depths[7], rgb(10, 20, 30), 0x0A141E},
    };
    for (const Case &c : cases) {
        Dib d = patterned(c.depth, 10, 10);
        Rotated r = rotate(d, 45, c.background);
        ASSERT_TRUE(r.made) << c.depth.name;
        // The diagonal of a 10 x 10 square is 14.14, rounded up to 15 so that the turned corners
        // fit.
        EXPECT_EQ(r.dib.width, 15) << c.depth.name;
        EXPECT_EQ(r.dib.height, 15) << c.depth.name;
        // The turned square stands on its point, so the four corners of the new box lie outside
        // it.
        for (auto p : {std::pair<int, int>{0, 0}, {14, 0}, {0, 14}, {14, 14}})
            EXPECT_EQ(get(r.dib, p.first, p.second), c.value) << c.depth.name << " corner " << p.first;
    }
    // The middle holds the picture's middle.
    Dib d = patterned(depths[7], 10, 10);
    Rotated r = rotate(d, 45, 0xABCDEF);
    // Takes the 16 pixels around the centre as right answers, so the test does not depend on how
    // the centre is rounded. The value must still equal a source pixel; a blend of several would
    // fail.
    std::set<uint32_t> source;
    for (int y = 3; y < 7; y++)
        for (int x = 3; x < 7; x++)
            source.insert(get(d, x, y));
    EXPECT_TRUE(source.count(get(r.dib, 7, 7)));
}

TEST(PicwinRotate, UnusableInputGivesNothing)
{
    Dib d = patterned(depths[7], 4, 4);
    EXPECT_EQ(picwin_rotate_dib(nullptr, 10, 0), nullptr);
    // Neither NaN nor infinity can be reduced to an angle within one turn.
    EXPECT_EQ(picwin_rotate_dib(d.bytes.data(), std::nan(""), 0), nullptr);
    EXPECT_EQ(picwin_rotate_dib(d.bytes.data(), HUGE_VAL, 0), nullptr);
    struct Edit {
        // Byte offset of the header field to spoil: 0 header size, 4 width, 8 height, 14 bits per
        // pixel, 16 compression.
        int at;
        uint32_t value;
    };
    // Each edit spoils a fresh copy in one field: an older 12-byte header, no width, a negative
    // width, a depth of 7, a compressed format, no height, and a width whose row size overflows 32
    // bits.
    for (Edit e : std::vector<Edit>{{0, 12}, {4, 0}, {4, 0x80000000u}, {14, 7}, {16, 1},
                                    {8, 0}, {4, 0x7FFFFFFF}}) {
        Dib bad = d;
        // The depth is a 16-bit field; put32 would also overwrite half of the compression field
        // behind it and spoil two things at once.
        if (e.at == 14)
            bad.bytes[14] = (unsigned char)e.value;
        else
            put32(bad.bytes.data() + e.at, e.value);
        EXPECT_EQ(picwin_rotate_dib(bad.bytes.data(), 90, 0), nullptr) << e.at << " " << e.value;
    }
    // Large but legal turns stay exact.
    Rotated r = rotate(d, 90.0 + 360.0 * 1000, 0);
    ASSERT_TRUE(r.made);
    // 1000 whole turns drop out and a quarter turn is left, so (0, 0) comes from (4 - 1 - 0, 0).
    EXPECT_EQ(get(r.dib, 0, 0), get(d, 3, 0));
}

// ---- The cache ------------------------------------------------------------------------------

std::vector<uintptr_t> deleted;

// Stands in for the real deleter and notes the handles in the order they are given up. The handles
// in these tests name no bitmap, so they must not reach GDI.
void count_deletion(HBITMAP bitmap)
{
    deleted.push_back((uintptr_t)bitmap);
}

struct CacheFixture : ::testing::Test {
    void SetUp() override
    {
        deleted.clear();
        picwin_bitmap_deleter = count_deletion;
    }
    void TearDown() override
    {
        // The cache is emptied while count_deletion is still in place; with the two lines
        // exchanged, made-up handles would go to the real deleter.
        picwin_free_cache();
        picwin_bitmap_deleter = picwin_delete_bitmap;
    }
    // The base keeps handle(0) from being null, which picwin_cache_add refuses.
    static HBITMAP handle(int n) { return (HBITMAP)(uintptr_t)(0x1000 + n); }
    static std::string file(int n) { return "C:\\pics\\p" + std::to_string(n) + ".png"; }
    // The cached paths from the head of the list to its tail, which is the order they were added
    // in.
    static std::vector<std::string> paths()
    {
        std::vector<std::string> out;
        for (PictureCacheEntry *e = picwin_cache; e; e = e->next)
            out.push_back(e->path);
        return out;
    }
};

TEST_F(CacheFixture, FiftyOneFilesKeepTheLastFifty)
{
    for (int n = 0; n < 51; n++)
        ASSERT_EQ(picwin_cache_add(file(n).c_str(), 0, handle(n), 10), 1);
    EXPECT_EQ(picwin_cache_count(), PICWIN_CACHE_MAX);
    // With equal use the earliest entry gives way: the 51st picture pushes out file 0 and takes
    // its place at the tail.
    EXPECT_EQ(deleted, std::vector<uintptr_t>{(uintptr_t)handle(0)});
    EXPECT_EQ(paths().front(), file(1));
    EXPECT_EQ(paths().back(), file(50));
    // The last argument is 0 for a plain lookup and 1 to remove the entry.
    EXPECT_EQ(picwin_cache_get(file(0).c_str(), 0, 0), nullptr);
}

TEST_F(CacheFixture, APictureUsedTwiceOutlivesThoseUsedOnce)
{
    for (int n = 0; n < 50; n++)
        picwin_cache_add(file(n).c_str(), 0, handle(n), 10);
    EXPECT_EQ(picwin_cache_get("c:\\PICS\\P0.PNG", 0, 0), handle(0));  // any case
    // 49 more pictures push out files 1 to 49, which were used once. Without the lookup above,
    // file 0 would have been the first to go.
    for (int n = 50; n < 99; n++)
        picwin_cache_add(file(n).c_str(), 0, handle(n), 10);
    EXPECT_EQ(picwin_cache_get(file(0).c_str(), 0, 0), handle(0));
    EXPECT_EQ(picwin_cache_count(), 50);
    // The same path again leaves the cache as it was; the caller keeps its bitmap.
    EXPECT_EQ(picwin_cache_add(file(0).c_str(), 0, handle(500), 10), 0);
    EXPECT_EQ(picwin_cache_get(file(0).c_str(), 0, 0), handle(0));
}

TEST_F(CacheFixture, RemovingAndFreeing)
{
    for (int n = 0; n < 3; n++)
        picwin_cache_add(file(n).c_str(), 0, handle(n), 10);
    // Removal answers null even though the path was found, because the bitmap has been deleted by
    // then.
    EXPECT_EQ(picwin_cache_get(file(1).c_str(), 0, 1), nullptr);
    EXPECT_EQ(deleted, std::vector<uintptr_t>{(uintptr_t)handle(1)});
    EXPECT_EQ(paths(), (std::vector<std::string>{file(0), file(2)}));
    // Removing a path that is not cached changes nothing.
    EXPECT_EQ(picwin_cache_get(file(7).c_str(), 0, 1), nullptr);
    EXPECT_EQ(picwin_cache_count(), 2);
    // The least used goes first, the earlier of equals.
    picwin_cache_get(file(0).c_str(), 0, 0);
    // File 0 has one use more, so file 2 goes. The result is 1 when an entry was removed and 0
    // when the cache was empty.
    EXPECT_EQ(picwin_cache_remove_least_used(), 1);
    EXPECT_EQ(paths(), std::vector<std::string>{file(0)});
    picwin_free_cache();
    EXPECT_EQ(picwin_cache, nullptr);
    EXPECT_EQ(deleted.size(), 3u);
    EXPECT_EQ(picwin_cache_remove_least_used(), 0);
    // Without a path or a bitmap nothing is added.
    EXPECT_EQ(picwin_cache_add(nullptr, 0, handle(1), 10), 0);
    EXPECT_EQ(picwin_cache_add(file(1).c_str(), 0, nullptr, 10), 0);
}

TEST_F(CacheFixture, TheBitmapsTogetherStayWithinTheByteBudget)
{
    // Six pictures of 9000 x 9000 at 24 bits: each alone fits, two do not.
    const uint64_t big = 9000ull * 9000 * 3;
    // One picture takes 243,000,000 bytes, so adding the next one has to push out the one before
    // it, and file 5 is left alone.
    for (int n = 0; n < 6; n++) {
        ASSERT_EQ(picwin_cache_add(file(n).c_str(), 0, handle(n), big), 1) << n;
        EXPECT_LE(picwin_cache_bytes(), picwin_cache_max_bytes) << n;
    }
    EXPECT_EQ(paths(), std::vector<std::string>{file(5)});
    EXPECT_EQ(deleted.size(), 5u);

    // A lowered budget: the least used make room, and one picture larger than all of it is
    // not taken (the caller keeps it) and costs the cache nothing.
    picwin_free_cache();
    // picwin_free_cache has just recorded file 5 as well; the check on deleted below starts from
    // an empty list.
    deleted.clear();
    const uint64_t saved = picwin_cache_max_bytes;
    picwin_cache_max_bytes = 1000;
    for (int n = 0; n < 3; n++)
        picwin_cache_add(file(n).c_str(), 0, handle(n), 300);
    picwin_cache_get(file(0).c_str(), 0, 0);
    // 900 bytes and 300 more exceed 1000, so one entry has to go. File 0 was looked up once more,
    // which leaves file 1 as the earliest of the least used.
    EXPECT_EQ(picwin_cache_add(file(3).c_str(), 0, handle(3), 300), 1);
    EXPECT_EQ(paths(), (std::vector<std::string>{file(0), file(2), file(3)}));
    EXPECT_EQ(picwin_cache_bytes(), 900u);
    // 1001 bytes could not fit even in an empty cache, so the picture is refused before anything
    // is pushed out.
    EXPECT_EQ(picwin_cache_add(file(4).c_str(), 0, handle(4), 1001), 0);
    EXPECT_EQ(picwin_cache_count(), 3);
    EXPECT_EQ(deleted, std::vector<uintptr_t>{(uintptr_t)handle(1)});
    // The fixture does not restore the budget. The checks since it was lowered are EXPECTs, which
    // carry on after a failure, so this line is reached.
    picwin_cache_max_bytes = saved;
}

TEST_F(CacheFixture, AnotherFillColourDecodesAgain)
{
    const COLORREF red = 0x0000FF, blue = 0xFF0000;
    ASSERT_EQ(picwin_cache_add(file(0).c_str(), red, handle(0), 10), 1);
    EXPECT_EQ(picwin_cache_get(file(0).c_str(), red, 0), handle(0));
    // The bitmap holds the old colour where the picture is transparent: it goes.
    EXPECT_EQ(picwin_cache_get(file(0).c_str(), blue, 0), nullptr);
    // A lookup with another fill colour drops the entry although its remove argument is 0.
    EXPECT_EQ(picwin_cache_count(), 0);
    EXPECT_EQ(deleted, std::vector<uintptr_t>{(uintptr_t)handle(0)});
    // Returns 1 because the old entry is gone; a path still in the cache would give 0.
    ASSERT_EQ(picwin_cache_add(file(0).c_str(), blue, handle(1), 10), 1);
    EXPECT_EQ(picwin_cache_get(file(0).c_str(), blue, 0), handle(1));
}

struct Loader {
    std::vector<int> results;  // one per try; the last repeats
    int tries = 0;
};

// A loader that plays back a list of results, which must not be empty. The index stops at the last
// one: with {-1} the fifth call still reads entry 0.
int scripted_load(void *data)
{
    Loader *l = (Loader *)data;
    const int r = l->results[(size_t)l->tries < l->results.size() ? (size_t)l->tries : l->results.size() - 1];
    l->tries++;
    return r;
}

TEST_F(CacheFixture, OnlyAShortageOfMemoryGivesUpCachedPictures)
{
    // A loader answers 1 for loaded, 0 for a failure that memory would not cure and -1 for a
    // shortage. On -1 one entry is given up and the load tried again, so four entries allow five
    // tries, the last with an empty cache.
    const struct {
        const char *name;
        std::vector<int> results;
        int result, tries, left;
    } cases[] = {
        {"loads at once", {1}, 1, 1, 4},
        {"broken or too large: the cache stays whole", {0}, 0, 1, 4},
        {"short of memory twice, then room enough", {-1, -1, 1}, 1, 3, 2},
        {"short of memory whatever is freed", {-1}, -1, 5, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        picwin_free_cache();
        for (int n = 0; n < 4; n++)
            picwin_cache_add(file(n).c_str(), 0, handle(n), 10);
        picwin_cache_get(file(0).c_str(), 0, 0);
        Loader l{c.results};
        EXPECT_EQ(picwin_load_making_room(scripted_load, &l), c.result);
        EXPECT_EQ(l.tries, c.tries);
        EXPECT_EQ(picwin_cache_count(), c.left);
        // The least used go first: the picture used twice is the last to go.
        if (c.left) {
            // Two shortages cost files 1 and 2, so files 0 and 3 are left.
            EXPECT_EQ(paths().front(), file(0));
        }
    }
}

// ---- Geometry and numbers -------------------------------------------------------------------

struct Tile {
    int x, y, w, h;
    bool operator==(const Tile &o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

void collect_tile(void *data, int x, int y, int w, int h)
{
    ((std::vector<Tile> *)data)->push_back({x, y, w, h});
}

TEST(PicwinTiles, OnlyTheTilesOnTheCanvasAreDrawn)
{
    const struct {
        const char *name;
        // The area to fill, the size of one tile, then the size of the canvas.
        int x, y, w, h, tw, th, cw, ch;
        long long count;
        Tile first, last;
    } cases[] = {
        {"25 x 25 of 10 x 10: nine, the last ones cut to 5", 0, 0, 25, 25, 10, 10, 200, 200, 9, {0, 0, 10, 10},
         {20, 20, 5, 5}},
        {"60000 x 60000 from (-5, -5) on 100 x 50: 11 columns, 6 rows", -5, -5, 60000, 60000, 10, 10, 100, 50, 66,
         {-5, -5, 10, 10}, {95, 45, 10, 10}},
        {"one-pixel tiles over 2^24 square on 40 x 30", 0, 0, 16000000, 16000000, 1, 1, 40, 30, 1200, {0, 0, 1, 1},
         {39, 29, 1, 1}},
        {"starting left of the canvas by a tile and a half", -15, 0, 40, 10, 10, 10, 100, 100, 3, {-5, 0, 10, 10},
         {15, 0, 10, 10}},
        {"an area ending at the canvas edge", -100, 0, 100, 10, 10, 10, 100, 100, 0, {}, {}},
        {"an area past the right edge", 100, 0, 50, 10, 10, 10, 100, 100, 0, {}, {}},
        {"no tile size", 0, 0, 50, 10, 0, 10, 100, 100, 0, {}, {}},
    };
    // Tiles are cut by the area and not by the canvas. From -5 in steps of 10 the columns on a
    // canvas 100 wide start at -5 to 95, which is 11, and the last one keeps its full width of 10.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Tile> got;
        EXPECT_EQ(picwin_tiles(c.x, c.y, c.w, c.h, c.tw, c.th, c.cw, c.ch, collect_tile, &got), c.count);
        ASSERT_EQ((long long)got.size(), c.count);
        // An empty list has no front or back to read.
        if (!got.empty()) {
            EXPECT_TRUE(got.front() == c.first) << got.front().x << "," << got.front().y;
            EXPECT_TRUE(got.back() == c.last) << got.back().x << "," << got.back().y << " " << got.back().w;
        }
    }
}

TEST(PicwinClipCopy, TheSourceBoxIsCutToTheSourceAndTheDestinationWithIt)
{
    const struct {
        const char *name;
        int width, height;
        // Boxes are x, y, width, height; a negative destination width mirrors the picture.
        int src[4], dst[4];
        int ok;
        int want_src[4], want_dst[4];
    } cases[] = {
        {"20000 square from a 200 x 150 buffer", 200, 150, {0, 0, 20000, 20000}, {10, 10, 20000, 20000}, 1,
         {0, 0, 200, 150}, {10, 10, 200, 150}},
        {"starting above and left of it", 200, 150, {-5, -5, 10, 10}, {0, 0, 10, 10}, 1, {0, 0, 5, 5}, {5, 5, 5, 5}},
        {"halved", 200, 150, {0, 0, 400, 300}, {0, 0, 200, 150}, 1, {0, 0, 200, 150}, {0, 0, 100, 75}},
        {"mirrored", 200, 150, {0, 0, 400, 10}, {400, 0, -400, 10}, 1, {0, 0, 200, 10}, {400, 0, -200, 10}},
        {"inside already", 200, 150, {3, 4, 5, 6}, {7, 8, 10, 12}, 1, {3, 4, 5, 6}, {7, 8, 10, 12}},
        {"wholly outside", 200, 150, {300, 0, 10, 10}, {0, 0, 10, 10}, 0, {}, {}},
        {"ending where it starts", 200, 150, {-10, 0, 10, 10}, {0, 0, 10, 10}, 0, {}, {}},
    };
    // The destination loses the same share as the source: 400 cut to 200 turns a destination of
    // 200 into 100. What is cut on the left moves its start, so a source from -5 puts the
    // destination at 5.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int src[4], dst[4];
        // picwin_clip_copy changes both boxes in place, so it works on copies of the constant
        // table.
        memcpy(src, c.src, sizeof src);
        memcpy(dst, c.dst, sizeof dst);
        ASSERT_EQ(picwin_clip_copy(c.width, c.height, src, dst), c.ok);
        if (!c.ok)
            continue;
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(src[k], c.want_src[k]) << k;
            EXPECT_EQ(dst[k], c.want_dst[k]) << k;
        }
    }
}

void collect(void *data, int x, int y)
{
    ((std::vector<std::pair<int, int>> *)data)->push_back({x, y});
}

TEST(PicwinDotted, EverySecondPixelClockwiseFromTheCorner)
{
    std::vector<std::pair<int, int>> got;
    // A 4 x 3 box: ring (0,0)(1,0)(2,0)(3,0)(3,1)(3,2)(2,2)(1,2)(0,2)(0,1).
    EXPECT_EQ(picwin_dotted_outline(0, 0, 4, 3, collect, &got), 5);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 0}, {2, 0}, {3, 1}, {2, 2}, {0, 2}}));
    got.clear();
    // The box is one pixel wide and covers rows 5 to 7, so the walk goes down and does not come
    // back over the same pixels.
    EXPECT_EQ(picwin_dotted_outline(5, 5, 6, 8, collect, &got), 2);  // one column
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{5, 5}, {5, 7}}));
    got.clear();
    // A box without width, and below one without height, draws nothing.
    EXPECT_EQ(picwin_dotted_outline(5, 5, 5, 8, collect, &got), 0);
    EXPECT_EQ(picwin_dotted_outline(5, 5, 9, 5, collect, &got), 0);
}

TEST(PicwinNumbers, WordsAndLimits)
{
    struct Case {
        const char *word;
        int ok, value;
    };
    // Fractions are cut off, and values too large for the range are held at the limit with their
    // sign. A word with anything else in it is refused as a whole.
    const Case cases[] = {{"12", 1, 12},       {"-7", 1, -7},   {"+3", 1, 3}, {"4.9", 1, 4},
                          {"99999999999999999999", 1, PICWIN_COORD_LIMIT}, {"-99999999999", 1, -PICWIN_COORD_LIMIT},
                          {"", 0, 0},          {"x", 0, 0},     {"1x", 0, 0}, {"-", 0, 0}, {"1.2.3", 0, 0}};
    for (const Case &c : cases) {
        int v = 0;
        EXPECT_EQ(picwin_number(c.word, &v), c.ok) << c.word;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.word;
        }
    }
    EXPECT_EQ(picwin_number(nullptr, nullptr), 0);
    // A size outside 1 to 4096 becomes 1; 4097 is not held at the upper limit.
    const std::pair<const char *, int> sizes[] = {{"1", 1}, {"4096", 4096}, {"4097", 1}, {"0", 1}, {"-3", 1},
                                                  {"abc", 1}, {"12", 12}};
    for (auto s : sizes)
        EXPECT_EQ(picwin_size(s.first), s.second) << s.first;
}

}  // namespace
