// The picture decoders, size readers and writers, apart from the window system: what a PNG,
// JPEG or GIF turns into pixel by pixel, which files give no picture, and that broken,
// cut-off and oversized files end in "no picture" without touching memory they do not own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ini_temp.h"
#include "media/picture.h"
#include "media/picture_fixtures.h"
#include "media/services.h"

using picfix::Bytes;

namespace {

// Packs a colour the way COLORREF holds it, red in the low byte and blue in the third: pic_rgb(1,
// 2, 3) is 0x030201. That is why later checks read red with & 0xFF and blue with >> 16.
constexpr COLORREF pic_rgb(int r, int g, int b)
{
    return (COLORREF)r | (COLORREF)g << 8 | (COLORREF)b << 16;
}

enum Decoder { DEC_PNG, DEC_JPEG, DEC_GIF };

// Holds one decoder run: the result flag, the size, the picture and the work counters. It owns dib
// and releases it with free when it goes out of scope, so a failed ASSERT that leaves the test
// early does not leak the picture.
struct Decoded {
    int ok = 0, width = 0, height = 0;
    unsigned char *dib = nullptr;
    PictureWork work{};
    Decoded() = default;
    // A copy would share dib and free it twice.
    Decoded(const Decoded &) = delete;
    ~Decoded() { free(dib); }
};

// Runs the chosen decoder over bytes in memory and leaves its results in d. With want_dib 0 the
// decoder gets a null output pointer, which asks for the size alone. The fill colour reaches the
// GIF decoder only. Use a fresh Decoded for each call, since a dib already held would be
// overwritten without being freed.
void decode(Decoded &d, Decoder which, const Bytes &bytes, COLORREF fill = 0, int want_dib = 1)
{
    PictureInput in{nullptr, bytes.data(), bytes.size(), 0};
    unsigned char **out = want_dib ? &d.dib : nullptr;
    switch (which) {
    case DEC_PNG: d.ok = png_decode(&in, out, &d.width, &d.height); break;
    case DEC_JPEG: d.ok = jpeg_decode(&in, out, &d.width, &d.height); break;
    case DEC_GIF: d.ok = gif_decode(&in, fill, out, &d.width, &d.height); break;
    }
    // The counters are gathered in the local input, so they are copied out before it goes away.
    d.work = in.work;
}

// The colour at (x, y) counted from the picture's top, whichever way the rows are stored.
COLORREF dib_pixel(unsigned char *dib, int x, int y)
{
    // The picture must exist, so callers assert success before asking for a pixel. Depths other
    // than 8 are read as 24 bits.
    int w, h, bits, compression;
    dib_geometry(dib, &w, &h, &bits, &compression);
    // A negative height means the top row is stored first; otherwise the bottom row is. With h =
    // 16 and y = 2 the pixel lies in stored row 13, with h = -2 and y = 1 in stored row 1.
    const int row = h < 0 ? y : h - 1 - y;
    const unsigned char *p = dib_bits(dib) + (uint64_t)row * dib_row_bytes(w, bits);
    if (bits == 8) {
        // An 8-bit pixel is an index into the colour table that follows the header. Entries take
        // four bytes in the order blue, green, red, unused, hence the reversed subscripts.
        const unsigned char *entry = dib + dib_header_size(dib) + 4 * p[x];
        return pic_rgb(entry[2], entry[1], entry[0]);
    }
    // 24-bit pixels are stored blue first as well.
    p += 3 * x;
    return pic_rgb(p[2], p[1], p[0]);
}

// Writes values as big-endian 16-bit numbers, the order PNG uses for bKGD and tRNS colours and for
// 16-bit samples: 0x1234 becomes the bytes 12 34.
Bytes be16s(std::initializer_list<unsigned> values)
{
    Bytes out;
    for (unsigned v : values) {
        out.push_back((unsigned char)(v >> 8));
        out.push_back((unsigned char)v);
    }
    return out;
}

}  // namespace

TEST(PicturePng, EachColourTypeAndBackgroundGivesTheBlendedColour)
{
    // The expected colours follow from blending and scaling. Red at alpha 128 over black gives 255
    // * 128 / 255 = 128. The 1-bit row 0x40 holds the pixels 0 and 1, so with tRNS 0 the first is
    // transparent and shows the background, where bKGD 1 scales to 255. A 2-bit background level
    // of 2 becomes 2 * 85 = 170. In the palette case with tRNS, pixel 0 uses entry 1, whose alpha
    // is 0, so entry 0 shows.
    const struct {
        const char *name;
        Bytes file;
        int x;
        // The column to check; the row is 0 in each case.
        COLORREF want;
    } cases[] = {
        {"RGBA half alpha, no bKGD: over black", picfix::png(1, 1, 8, 6, {{255, 0, 0, 128}}), 0, pic_rgb(128, 0, 0)},
        {"RGBA alpha 0 over a bKGD colour", picfix::png(2, 1, 8, 6, {{9, 9, 9, 0, 1, 2, 3, 255}}, {{"bKGD", be16s({0, 0, 255})}}),
         0, pic_rgb(0, 0, 255)},
        {"RGBA opaque pixel beside it", picfix::png(2, 1, 8, 6, {{9, 9, 9, 0, 1, 2, 3, 255}}, {{"bKGD", be16s({0, 0, 255})}}),
         1, pic_rgb(1, 2, 3)},
        {"1-bit grey, bKGD 1, tRNS 0: transparent pixel is white",
         picfix::png(2, 1, 1, 0, {{0x40}}, {{"bKGD", be16s({1})}, {"tRNS", be16s({0})}}), 0, pic_rgb(255, 255, 255)},
        {"1-bit grey, tRNS 0, no bKGD: black", picfix::png(2, 1, 1, 0, {{0x40}}, {{"tRNS", be16s({0})}}), 0,
         pic_rgb(0, 0, 0)},
        {"2-bit grey level 2 scales by 85", picfix::png(1, 1, 2, 0, {{0x00}}, {{"bKGD", be16s({2})}, {"tRNS", be16s({0})}}),
         0, pic_rgb(170, 170, 170)},
        {"16-bit RGB", picfix::png(1, 1, 16, 2, {be16s({65535, 0, 0})}), 0, pic_rgb(255, 0, 0)},
        {"16-bit RGBA transparent over bKGD high bytes",
         picfix::png(1, 1, 16, 6, {be16s({1, 1, 1, 0})}, {{"bKGD", be16s({0x1234, 0x5678, 0x9abc})}}), 0,
         pic_rgb(0x12, 0x56, 0x9a)},
        {"palette", picfix::png(2, 1, 8, 3, {{1, 0}}, {{"PLTE", {10, 20, 30, 200, 100, 50}}}), 0, pic_rgb(200, 100, 50)},
        {"palette with tRNS over bKGD index",
         picfix::png(2, 1, 8, 3, {{1, 0}}, {{"PLTE", {10, 20, 30, 200, 100, 50}}, {"tRNS", {255, 0}}, {"bKGD", {0}}}), 0,
         pic_rgb(10, 20, 30)},
        {"grey with alpha", picfix::png(1, 1, 8, 4, {{128, 255}}), 0, pic_rgb(128, 128, 128)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d;
        decode(d, DEC_PNG, c.file);
        // These two must be ASSERTs, because dib_pixel reads through the pointer.
        ASSERT_EQ(d.ok, 1);
        ASSERT_NE(d.dib, nullptr);
        EXPECT_EQ(dib_pixel(d.dib, c.x, 0), c.want);
    }
}

TEST(PicturePng, RowsAreTopDownTwentyFourBitAndInterlacedFilesRead)
{
    // The top row is all red and the bottom row all blue, so a flipped picture cannot pass.
    Bytes rows_top_red = picfix::png(3, 2, 8, 2, {{255, 0, 0, 255, 0, 0, 255, 0, 0}, {0, 0, 255, 0, 0, 255, 0, 0, 255}});
    Decoded d;
    decode(d, DEC_PNG, rows_top_red);
    ASSERT_EQ(d.ok, 1);
    int w, h, bits, compression;
    dib_geometry(d.dib, &w, &h, &bits, &compression);
    EXPECT_EQ(w, 3);
    // The minus sign marks the rows as stored top first, in contrast to the positive height the
    // JPEG test expects.
    EXPECT_EQ(h, -2);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(compression, 0);
    // Byte 2 is the red part of the first pixel, as the order is blue, green, red.
    EXPECT_EQ(dib_bits(d.dib)[2], 255);  // first stored row is the top (red) one
    EXPECT_EQ(dib_pixel(d.dib, 2, 1), pic_rgb(0, 0, 255));

    // Interlaced: the library puts the seven passes' pixels in their places.
    std::vector<Bytes> rows;
    // At 13 x 11 none of the seven passes is empty, and the sides are not multiples of 8, so
    // passes end in partial steps. Red grows with x and green with y, up to 228 and 230, which fit
    // a byte without wrapping; each pixel is therefore unique and a misplaced one shows up.
    for (int y = 0; y < 11; y++) {
        Bytes row;
        for (int x = 0; x < 13; x++)
            row.insert(row.end(), {(unsigned char)(x * 19), (unsigned char)(y * 23), (unsigned char)(x ^ y)});
        rows.push_back(row);
    }
    Decoded laced;
    decode(laced, DEC_PNG, picfix::png_adam7(13, 11, 2, 3, rows));
    ASSERT_EQ(laced.ok, 1);
    for (int y = 0; y < 11; y++)
        for (int x = 0; x < 13; x++)
            ASSERT_EQ(dib_pixel(laced.dib, x, y), pic_rgb(x * 19, y * 23, x ^ y)) << x << "," << y;
}

TEST(PictureJpeg, ColourIsBottomUpTwentyFourBitAndGreyHasAGreyTable)
{
    // Red fills rows 0 to 7 and blue rows 8 to 15.
    Bytes samples;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 8; x++)
            samples.insert(samples.end(), {(unsigned char)(y < 8 ? 250 : 0), 0, (unsigned char)(y < 8 ? 0 : 250)});
    Decoded colour;
    decode(colour, DEC_JPEG, picfix::jpeg(8, 16, 3, samples, 100));
    ASSERT_EQ(colour.ok, 1);
    int w, h, bits, compression;
    dib_geometry(colour.dib, &w, &h, &bits, &compression);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 16);  // positive: bottom-up
    EXPECT_EQ(bits, 24);
    // JPEG is lossy, so the checks use rows 2 and 13, away from the edge at row 8, and allow a
    // margin instead of asking for exact values.
    const COLORREF top = dib_pixel(colour.dib, 3, 2), bottom = dib_pixel(colour.dib, 3, 13);
    EXPECT_GT(top & 0xFF, 200u) << std::hex << top;
    EXPECT_LT(top >> 16, 30u) << std::hex << top;
    EXPECT_GT(bottom >> 16, 200u) << std::hex << bottom;
    EXPECT_LT(bottom & 0xFF, 30u) << std::hex << bottom;

    Bytes grey;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 8; x++)
            grey.push_back(y < 8 ? 0 : 255);
    Decoded g;
    decode(g, DEC_JPEG, picfix::jpeg(8, 16, 1, grey, 100));
    ASSERT_EQ(g.ok, 1);
    dib_geometry(g.dib, &w, &h, &bits, &compression);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(h, 16);
    EXPECT_EQ(dib_color_count(g.dib), 256);
    for (int i : {0, 1, 128, 255}) {
        // The table starts after the 40-byte header. Equal parts in entry i make the stored sample
        // its own grey level.
        const unsigned char *entry = g.dib + 40 + 4 * i;
        EXPECT_EQ(entry[0], i);
        EXPECT_EQ(entry[1], i);
        EXPECT_EQ(entry[2], i);
    }
    // The last stored row is the picture's top (black) row.
    const uint64_t stride = dib_row_bytes(8, 8);
    EXPECT_LT(dib_bits(g.dib)[15 * stride], 10);
    EXPECT_GT(dib_bits(g.dib)[0], 245);
}

TEST(PictureJpeg, CmykGivesNoPictureButItsSize)
{
    // Four components are written as CMYK, a colour space the decoder turns down when a picture is
    // wanted.
    Bytes cmyk = picfix::jpeg_solid(12, 7, 4, {0, 255, 255, 0});
    Decoded d;
    decode(d, DEC_JPEG, cmyk);
    EXPECT_EQ(d.ok, 0);
    EXPECT_EQ(d.dib, nullptr);
    Decoded size;
    // Without an output pointer the same file succeeds, so its size can be known even though it
    // cannot be shown.
    decode(size, DEC_JPEG, cmyk, 0, 0);
    EXPECT_EQ(size.ok, 1);
    EXPECT_EQ(size.width, 12);
    EXPECT_EQ(size.height, 7);
}

namespace {

// Differs from each colour of the table below, black included, so an unpainted pixel cannot be
// mistaken for a painted one.
const COLORREF FILL = pic_rgb(1, 2, 3);
// Global table: 0 black, 1 red, 2 green, 3 blue, 4 white.
const Bytes GIF_TABLE = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
const COLORREF BLACK = pic_rgb(0, 0, 0), RED = pic_rgb(255, 0, 0), GREEN = pic_rgb(0, 255, 0),
               BLUE = pic_rgb(0, 0, 255), WHITE = pic_rgb(255, 255, 255);

// A frame filled with one colour index. A delay of 0 or more makes the fixture write a
// graphic-control block; -1 leaves the block out, which the decoder treats differently from a
// delay of 0.
picfix::GifFrame frame(int left, int top, int w, int h, unsigned char index, int delay)
{
    picfix::GifFrame f{left, top, w, h, Bytes((size_t)w * h, index)};
    f.delay = delay;
    return f;
}

}  // namespace

TEST(PictureGif, FramesCompositeUpToTheFirstOneWithADelay)
{
    // Blue with a transparent middle pixel. Index 9 lies past the five colours given, and the
    // fixture pads the table with zeros, so painting it by mistake would leave black where green
    // is expected.
    picfix::GifFrame transparent_middle = frame(0, 0, 3, 1, 3, 10);
    transparent_middle.indices[1] = 9;
    transparent_middle.transparent = 9;
    // Red over the whole screen, then cleared to the background index before the next frame. That
    // case passes 4 as the index, so white is left at x = 1, while the next frame paints x = 0
    // green.
    picfix::GifFrame dispose_to_background = frame(0, 0, 3, 1, 1, 0);
    dispose_to_background.disposal = 2;
    // Index 0 is black in the global table and 7, 8, 9 here, so the result tells which table was
    // used.
    picfix::GifFrame local = frame(0, 0, 3, 1, 0, 10);
    local.local_table = {7, 8, 9};
    // Ten rows of one pixel, the colour index being the row number modulo 5. The fixture stores
    // them in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9, and the decoder has to put them back.
    picfix::GifFrame interlaced{0, 0, 1, 10, {0, 1, 2, 3, 4, 0, 1, 2, 3, 4}, {}, 10, -1, 0, 1};
    // Green is transparent for this frame alone, and it is shown for no time.
    picfix::GifFrame green_clear = frame(0, 0, 1, 1, 1, 0);
    // The next frame paints green at x = 0 and 1 without a control block. Transparency carried
    // over would leave red and the fill colour there, and a carried-over delay of 0 would let the
    // third frame turn x = 2 blue.
    green_clear.transparent = 2;

    const struct {
        const char *name;
        Bytes file;
        std::vector<std::pair<int, COLORREF>> want;  // (x or, for the interlaced one, y) -> colour
        // Left out in the other cases, which makes it 0 and the positions columns.
        int by_row;
    } cases[] = {
        {"delay 0 then delay 10: frames 1-2",
         picfix::gif(3, 1, GIF_TABLE, {frame(0, 0, 2, 1, 1, 0), frame(1, 0, 2, 1, 2, 10), frame(0, 0, 3, 1, 3, 10)}),
         {{0, RED}, {1, GREEN}, {2, GREEN}}},
        {"no delays: all composited",
         picfix::gif(3, 1, GIF_TABLE, {frame(0, 0, 1, 1, 1, 0), frame(1, 0, 1, 1, 2, 0), frame(2, 0, 1, 1, 3, 0)}),
         {{0, RED}, {1, GREEN}, {2, BLUE}}},
        {"no graphic control: the first frame alone",
         picfix::gif(3, 1, GIF_TABLE, {frame(0, 0, 1, 1, 1, -1), frame(1, 0, 1, 1, 2, -1)}), {{0, RED}, {1, FILL}}},
        {"no colour table at all: the fill colour", picfix::gif(3, 1, {}, {frame(0, 0, 3, 1, 1, 0)}),
         {{0, FILL}, {2, FILL}}},
        {"transparent index keeps what lies under it",
         picfix::gif(3, 1, GIF_TABLE, {frame(0, 0, 3, 1, 2, 0), transparent_middle}),
         {{0, BLUE}, {1, GREEN}, {2, BLUE}}},
        {"disposal 2 clears to the background index",
         picfix::gif(3, 1, GIF_TABLE, {dispose_to_background, frame(0, 0, 1, 1, 2, 10)}, 4),
         {{0, GREEN}, {1, WHITE}}},
        {"a local table replaces the global one", picfix::gif(3, 1, GIF_TABLE, {local}), {{0, pic_rgb(7, 8, 9)}}},
        {"a frame without a control block takes no delay or transparency from the one before",
         picfix::gif(3, 1, GIF_TABLE, {green_clear, frame(0, 0, 2, 1, 2, -1), frame(2, 0, 1, 1, 3, -1)}),
         {{0, GREEN}, {1, GREEN}, {2, FILL}}},
        {"interlaced rows land in their places", picfix::gif(1, 10, GIF_TABLE, {interlaced}),
         {{0, BLACK}, {1, RED}, {4, WHITE}, {7, GREEN}, {9, WHITE}}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d;
        decode(d, DEC_GIF, c.file, FILL);
        ASSERT_EQ(d.ok, 1);
        for (const auto &[at, colour] : c.want)
            EXPECT_EQ(dib_pixel(d.dib, c.by_row ? 0 : at, c.by_row ? at : 0), colour) << at;
    }
}

// The first frame covers 40 x 30 from (2, 2), of which only the 2 x 2 corner lies on the 4 x 4
// screen; the other two start beyond the right and bottom edges. All have delay 0, so compositing
// reaches each of them.
TEST(PictureGif, FramesReachingPastTheScreenAreClipped)
{
    // Under the sanitizers a write past the canvas would end the test.
    Bytes file = picfix::gif(4, 4, GIF_TABLE,
                             {frame(2, 2, 40, 30, 1, 0), frame(300, 1, 5, 5, 2, 0), frame(1, 500, 2, 2, 3, 0)});
    Decoded d;
    decode(d, DEC_GIF, file, FILL);
    ASSERT_EQ(d.ok, 1);
    EXPECT_EQ(d.width, 4);
    EXPECT_EQ(d.height, 4);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(dib_pixel(d.dib, x, y), x >= 2 && y >= 2 ? RED : FILL) << x << "," << y;
}

TEST(PictureFiles, ExtensionPicksTheDecoderAndSizeReadersReadHeaders)
{
    IniTemp t("pictures");
    auto put = [&](const char *name, const Bytes &b) { t.write(name, std::string(b.begin(), b.end())); };
    // One JPEG goes out under three names. It loads as p.JPEG, so case does not matter; it fails
    // as j.png, so the name and not the content picks the decoder; and p.tiff has no decoder at
    // all.
    const Bytes jpeg = picfix::jpeg_solid(5, 4, 3, {10, 200, 10});
    put("p.JPEG", jpeg);
    put("j.png", jpeg);
    put("p.tiff", jpeg);
    put("p.png", picfix::png_solid(37, 21, 1, 2, 3));
    put("p.gif", picfix::gif(6, 3, GIF_TABLE, {frame(0, 0, 6, 3, 1, 0)}));
    put("cmyk.jpg", picfix::jpeg_solid(9, 2, 4, {0, 0, 0, 0}));
    // A header without pixels is enough for the size reader, which must keep the minus sign of a
    // top-down height.
    put("down.bmp", picfix::bmp_header(40, -30));
    put("text.bmp", {'M', 'B', 0, 0});
    // Ends right after the screen's width and height, three bytes short of the full 13-byte GIF
    // header, so the size must be refused although its numbers are there.
    put("bad.gif", {'G', 'I', 'F', '8', '9', 'a', 6, 0, 3, 0});

    const struct {
        const char *name;
        int loads;
    } loads[] = {{"p.JPEG", 1}, {"j.png", 0}, {"p.tiff", 0}, {"p.png", 1}, {"p.gif", 1}, {"cmyk.jpg", 0},
                 {"down.bmp", 0}, {"missing.png", 0}, {"bad.gif", 0}};
    for (const auto &l : loads) {
        unsigned char *dib = picture_decode_file(t.path(l.name).c_str(), FILL, nullptr);
        EXPECT_EQ(dib != nullptr, l.loads == 1) << l.name;
        free(dib);
    }

    const struct {
        const char *name;
        // The readers share one signature, so a single table can drive them all.
        int (*read)(const char *, int *, int *);
        int ok, width, height;
    } sizes[] = {
        {"p.png", png_read_size, 1, 37, 21},     {"j.png", png_read_size, 0, 0, 0},
        {"p.JPEG", jpeg_read_size, 1, 5, 4},     {"cmyk.jpg", jpeg_read_size, 1, 9, 2},
        {"p.gif", gif_read_size, 1, 6, 3},       {"bad.gif", gif_read_size, 0, 0, 0},
        {"down.bmp", image_read_bmp_size, 1, 40, -30}, {"text.bmp", image_read_bmp_size, 0, 0, 0},
        {"missing.png", png_read_size, 0, 0, 0},
    };
    for (const auto &s : sizes) {
        // Starting from -1 proves that a failing reader sets both sizes to 0 and does not merely
        // leave them alone.
        int w = -1, h = -1;
        EXPECT_EQ(s.read(t.path(s.name).c_str(), &w, &h), s.ok) << s.name;
        EXPECT_EQ(w, s.width) << s.name;
        EXPECT_EQ(h, s.height) << s.name;
    }
    EXPECT_EQ(image_is_picture_name("a.Jpeg"), 1);
    EXPECT_EQ(image_is_picture_name("a.tiff"), 0);
    // A bare "gif" without a dot is a name, not an extension.
    EXPECT_EQ(image_is_picture_name("gif"), 0);
}

TEST(PictureFit, ScalesDownCentresAndAligns)
{
    // A picture larger than the area shrinks with its proportions kept, and a smaller one is not
    // enlarged. 200 x 100 in 100 x 100 becomes 100 x 50 with y = (100 - 50) / 2 = 25. 100 x 300
    // becomes 33 x 100, and x is 10 + (100 - 33) / 2 = 43 in whole numbers.
    const struct {
        int pw, ph;
        RECT area;
        // Bits, as the cases show: 1 is left, 2 right, 4 top and 8 bottom; 0 centres both ways.
        int align;
        // The last field is the return value, 1 when the picture had to shrink.
        int x, y, w, h, scaled;
    } cases[] = {
        {200, 100, {0, 0, 100, 100}, 0, 0, 25, 100, 50, 1},
        {100, 300, {10, 10, 110, 110}, 0, 10 + 33, 10, 33, 100, 1},
        {50, 50, {0, 0, 100, 100}, 0, 25, 25, 50, 50, 0},
        {50, 50, {0, 0, 100, 100}, 1 | 8, 0, 50, 50, 50, 0},
        {50, 50, {0, 0, 100, 100}, 2 | 4, 50, 0, 50, 50, 0},
        {100, 40, {0, 0, 100, 100}, 1 | 8, 0, 60, 100, 40, 0},  // as wide as the room: stays
        {0, 0, {0, 0, 10, 10}, 0, 5, 5, 0, 0, 0},
    };
    for (const auto &c : cases) {
        // No case expects -7, so an output the function forgets to set fails the check.
        int x = -7, y = -7, w = -7, h = -7;
        EXPECT_EQ(image_fit_rect(c.pw, c.ph, &c.area, &x, &y, &w, &h, c.align), c.scaled) << c.pw << "x" << c.ph;
        EXPECT_EQ(x, c.x) << c.pw << "x" << c.ph << " align " << c.align;
        EXPECT_EQ(y, c.y) << c.pw << "x" << c.ph << " align " << c.align;
        EXPECT_EQ(w, c.w) << c.pw << "x" << c.ph;
        EXPECT_EQ(h, c.h) << c.pw << "x" << c.ph;
    }
}

TEST(PictureWrite, BmpFileHeaderCountsTheBlockAndTable)
{
    IniTemp t("picwrite");
    // Rows are padded to four bytes. Three 8-bit pixels take 4 bytes, two rows 8, after a 40-byte
    // header and 256 * 4 = 1024 bytes of table.
    unsigned char *grey = dib_alloc(3, 2, 8, 256);
    // Five 24-bit pixels are 15 bytes, padded to 16, and there are three rows and no table.
    unsigned char *colour = dib_alloc(5, -3, 24, 0);
    ASSERT_TRUE(grey && colour);
    dib_bits(colour)[0] = 0x5A;
    const struct {
        unsigned char *dib;
        // block is the header, table and pixels together; offset is where the pixels start in the
        // file, counted past the 14-byte file header.
        uint32_t block, offset;
    } cases[] = {{grey, 40 + 1024 + 8, 14 + 40 + 1024}, {colour, 40 + 16 * 3, 14 + 40}};
    for (const auto &c : cases) {
        // Both pictures go to the same path. The first file is 1086 bytes and the second 102, so
        // the size check also shows that nothing of the longer file is left behind.
        ASSERT_EQ(image_write_bmp(t.path("out.bmp").c_str(), c.dib), 1);
        const std::string file = t.read("out.bmp");
        ASSERT_EQ(file.size(), c.block + 14);
        EXPECT_EQ(file.substr(0, 2), "BM");
        // The file size sits at byte 2 and the pixel offset at byte 10. Byte 10 is not aligned
        // from the start of a 4-byte word, so memcpy is used rather than a pointer cast.
        uint32_t size, offset;
        memcpy(&size, file.data() + 2, 4);
        memcpy(&offset, file.data() + 10, 4);
        EXPECT_EQ(size, c.block + 14);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(memcmp(file.data() + 14, c.dib, c.block), 0);
    }
    // The last picture written was the 24-bit one, whose height of -3 must survive the round trip.
    int w, h;
    EXPECT_EQ(image_read_bmp_size(t.path("out.bmp").c_str(), &w, &h), 1);
    EXPECT_EQ(h, -3);
    // Nothing to write, or nowhere to write it: 0, and the old file stays.
    EXPECT_EQ(image_write_bmp(t.path("out.bmp").c_str(), nullptr), 0);
    EXPECT_EQ(image_write_bmp(t.path("no\\such\\folder\\x.bmp").c_str(), grey), 0);
    EXPECT_EQ(t.read("out.bmp").size(), 40u + 16 * 3 + 14);
    free(grey);
    free(colour);
}

TEST(PictureWrite, JpegFileHoldsBottomUpRowsTopFirst)
{
    IniTemp t("picjpeg");
    // Two rows of 8 pixels, bottom-up: the buffer's last row (red) is the picture's top.
    const int stride = 24;
    // Eight pixels of three bytes make 24, already a multiple of four, so the stride holds no
    // padding.
    Bytes rows((size_t)stride * 16);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 8; x++) {
            // The first byte is red and the third blue here, the reverse of the order dib_pixel
            // reads from a decoded picture.
            unsigned char *p = &rows[(size_t)y * stride + 3 * x];
            p[0] = y >= 8 ? 240 : 0;
            p[2] = y >= 8 ? 0 : 240;
        }
    ASSERT_EQ(jpeg_write_file(t.path("x.jpg").c_str(), rows.data(), rows.size(), 8, 16, stride, 90), 1);
    const std::string file = t.read("x.jpg");
    Decoded d;
    // Decoding the file again checks the order of rows and of colours at once: red must come out
    // near the top and blue near the bottom.
    decode(d, DEC_JPEG, Bytes(file.begin(), file.end()));
    ASSERT_EQ(d.ok, 1);
    EXPECT_GT(dib_pixel(d.dib, 4, 1) & 0xFF, 200u);
    EXPECT_GT(dib_pixel(d.dib, 4, 14) >> 16, 200u);

    // Null rows, no width, no height, and 10 bytes where 16 rows of 24 need 384.
    const struct {
        const unsigned char *rows;
        size_t bytes;
        int w, h;
    } refused[] = {{nullptr, 24, 8, 1}, {rows.data(), rows.size(), 0, 16}, {rows.data(), rows.size(), 8, 0},
                   {rows.data(), 10, 8, 16}};
    for (const auto &r : refused)
        EXPECT_EQ(jpeg_write_file(t.path("x.jpg").c_str(), r.rows, r.bytes, r.w, r.h, stride, 90), 0);
    // A refused call must not touch the good file already at that path.
    EXPECT_EQ(t.read("x.jpg"), file);
}

// Cut-off, corrupted and oversized files: never a crash, a leak or a read outside the input,
// and no picture where the format cannot have one.
TEST(PictureRobustness, BrokenFilesGiveNoPictureAndLoseNothing)
{
    // The limit is a global that other tests share, and it is lowered near the end of this one.
    // Keep the checks in between as EXPECTs: an ASSERT would return before the old value is put
    // back.
    const uint64_t saved = picture_max_bytes;
    Bytes rgb;
    for (int i = 0; i < 24 * 24; i++)
        rgb.insert(rgb.end(), {(unsigned char)(i * 7), (unsigned char)(i * 3), (unsigned char)i});
    Bytes png_rows_file;
    {
        std::vector<Bytes> rows;
        for (int y = 0; y < 24; y++)
            rows.emplace_back(rgb.begin() + y * 72, rgb.begin() + (y + 1) * 72);
        png_rows_file = picfix::png(24, 24, 8, 2, rows);
    }
    const Bytes jpeg_file = picfix::jpeg(24, 24, 3, rgb);
    // All three frames have delay 0, so the decoder has to go on to the last one and a cut in any
    // of them matters.
    const Bytes gif_file =
        picfix::gif(8, 8, GIF_TABLE, {frame(0, 0, 8, 8, 1, 0), frame(2, 2, 3, 3, 2, 0), frame(0, 0, 1, 1, 3, 0)});
    const struct {
        Decoder which;
        const Bytes *file;
        // For PNG and GIF this is the whole size, so each cut must fail. For JPEG it is 200, which
        // falls among the tables ahead of the scan.
        size_t header;  // a cut before this gives no picture
        int cut_gives_nothing;
    } fixtures[] = {{DEC_PNG, &png_rows_file, png_rows_file.size(), 1},
                    {DEC_GIF, &gif_file, gif_file.size(), 1},
                    // A JPEG cut inside its scan still shows what came: only a cut header fails.
                    {DEC_JPEG, &jpeg_file, 200, 0}};
    for (const auto &f : fixtures) {
        // Steps grow with the position: each length up to 8, then 10, 12, 14, 16, 19 and so on.
        // Headers are cut densely and the long data more sparsely, which keeps the run short.
        for (size_t cut = 0; cut < f.file->size(); cut += 1 + cut / 8) {
            Decoded d;
            decode(d, f.which, Bytes(f.file->begin(), f.file->begin() + cut));
            if (cut < f.header) {
                EXPECT_EQ(d.ok, 0) << f.which << " cut at " << cut;
            }
            // Holds for any input: success comes with a picture and failure without one, so a
            // caller need not free anything after a failure.
            EXPECT_EQ(d.ok == 0, d.dib == nullptr);
        }
        // Every byte flipped in turn: any outcome but a fault.
        for (size_t at = 0; at < f.file->size(); at += 3) {
            // Every third byte is changed, one at a time, in a fresh copy. Some changes still
            // decode, so only the agreement of flag and pointer is checked.
            Bytes bad = *f.file;
            bad[at] ^= 0xA5;
            Decoded d;
            decode(d, f.which, bad);
            EXPECT_EQ(d.ok == 0, d.dib == nullptr);
        }
    }

    // Oversized headers: no attempt to allocate the picture.
    Bytes huge_png = picfix::png(60000, 60000, 8, 2, {{0, 0, 0}});
    // The largest screen the 16-bit fields can state, in a file of under a kilobyte of data; at
    // three bytes a pixel it would need over 12 GB.
    Bytes huge_gif = picfix::gif(65535, 65535, GIF_TABLE, {frame(0, 0, 1, 1, 1, 0)});
    Bytes huge_jpeg = jpeg_file;
    for (size_t i = 0; i + 8 < huge_jpeg.size(); i++)
        if (huge_jpeg[i] == 0xFF && (huge_jpeg[i + 1] == 0xC0 || huge_jpeg[i + 1] == 0xC2)) {
            // After the two marker bytes come two of length and one of precision, so the height
            // starts at i + 5 and the width at i + 7. Changing the high bytes turns 24, or 0x0018,
            // into 0xFD18 = 64792 while the rest of the file stays valid.
            huge_jpeg[i + 5] = huge_jpeg[i + 7] = 0xFD;  // height and width high bytes
            break;
        }
    const struct {
        Decoder which;
        const Bytes *file;
    } huge[] = {{DEC_PNG, &huge_png}, {DEC_GIF, &huge_gif}, {DEC_JPEG, &huge_jpeg}};
    for (const auto &h : huge) {
        Decoded d;
        decode(d, h.which, *h.file);
        EXPECT_EQ(d.ok, 0) << h.which;
        EXPECT_EQ(d.dib, nullptr);
        // Too large is no shortage of memory: freeing some would not let it load.
        EXPECT_EQ(d.work.short_of_memory, 0) << h.which;
    }
    // The limit is what stops them: a small one refuses the small fixtures too.
    picture_max_bytes = 1000;
    for (const auto &f : fixtures) {
        Decoded d;
        decode(d, f.which, *f.file);
        EXPECT_EQ(d.ok, 0) << f.which;
    }
    picture_max_bytes = saved;
}

namespace {

// One costly file with the outcome expected and the most work it may cause. The limits are
// compared with the counters the decoder leaves in its input, so the test does not depend on the
// speed of the machine.
struct Bomb {
    const char *name;
    Decoder which;
    Bytes file;
    int want_dib;
    int ok;              // 1 shown, 0 refused
    uint64_t max_pixels; // GIF pixels decoded, painted or copied
    uint64_t max_frames;
    uint64_t max_scans;
};

// Frames of the same size on the same spot, red, green and blue in turn. With delay 0 they all
// composite, so the colour left on the screen tells how many were let in.
std::vector<picfix::GifFrame> big_frames(int count, int side)
{
    std::vector<picfix::GifFrame> out;
    for (int i = 0; i < count; i++)
        out.push_back(frame(0, 0, side, side, (unsigned char)(1 + i % 3), 0));
    return out;
}

}  // namespace

// Files whose few bytes ask for a great deal of work: each is shown or refused after a
// bounded amount of it, counted in frames composited, canvas pixels and JPEG scans.
TEST(PictureBombs, EachEndsWithinItsBoundOfWork)
{
    const uint64_t screen = 1000 * 1000;
    // Sixteen frames of 1024 x 1024 are 16777216 pixels. A single frame of 4097 x 4097 has
    // 16785409, just more than that.
    const uint64_t budget_16m = gif_pixel_budget(64, 64);
    // Bounded at 2 * 1000000 + 800 pixels; copying the whole screen twice for each of the 200
    // frames would come to 400 million.
    const Bytes frames_bomb = picfix::gif_frames_bomb(1000, 1000, 200);
    // The repeats differ only in whether coded data follows each scan header, and the scan bound
    // must stop both. It allows one over the cap, for the scan that goes past it.
    const Bytes scans_empty = picfix::jpeg_scans_bomb(64, 64, 2000, 0);
    const Bytes scans_data = picfix::jpeg_scans_bomb(64, 64, 2000, 1);
    // For counters that a case does not limit.
    const uint64_t any = UINT64_MAX;
    const Bomb bombs[] = {
        // Every frame restores and keeps only its own rectangle: the screen is painted twice
        // at the start, and each one-pixel frame costs a few pixels more.
        {"200 one-pixel frames on a 1000 x 1000 screen", DEC_GIF, frames_bomb, 1, 1, 2 * screen + 200 * 4, 200, any},
        {"its size alone", DEC_GIF, frames_bomb, 0, 1, 0, 0, any},
        {"5000 one-pixel frames: the first ones are shown", DEC_GIF, picfix::gif_frames_bomb(10, 10, 5000), 1, 1,
         200 + 4 * (uint64_t)PICTURE_GIF_MAX_FRAMES, PICTURE_GIF_MAX_FRAMES, any},
        // 16 M frame pixels in all: sixteen of these.
        {"20 frames of 1024 x 1024 on a 64 x 64 screen: as many as the budget holds", DEC_GIF,
         picfix::gif_packed(64, 64, GIF_TABLE, big_frames(20, 1024)), 1, 1, 2 * 64 * 64 + 3 * budget_16m, 16, any},
        {"one frame larger than the budget: nothing to show", DEC_GIF,
         picfix::gif_packed(8, 8, GIF_TABLE, big_frames(1, 4097)), 1, 0, 2 * 64, 0, any},
        {"2000 repeated scan headers", DEC_JPEG, scans_empty, 1, 0, any, any, PICTURE_JPEG_MAX_SCANS + 1},
        {"2000 repeated scans with data", DEC_JPEG, scans_data, 1, 0, any, any, PICTURE_JPEG_MAX_SCANS + 1},
        {"the size of 2000 scans, from the header", DEC_JPEG, scans_data, 0, 1, any, any, 0},
    };
    for (const Bomb &b : bombs) {
        SCOPED_TRACE(b.name);
        // The packed fixtures return nothing if the encoder cannot be opened, which would
        // otherwise look like a refused file.
        ASSERT_FALSE(b.file.empty());
        PictureInput in{nullptr, b.file.data(), b.file.size(), 0};
        unsigned char *dib = nullptr;
        int w = 0, h = 0, ok = 0;
        if (b.which == DEC_GIF)
            ok = gif_decode(&in, FILL, b.want_dib ? &dib : nullptr, &w, &h);
        else
            ok = jpeg_decode(&in, b.want_dib ? &dib : nullptr, &w, &h);
        EXPECT_EQ(ok, b.ok);
        // A picture is due only when one was asked for and the file was accepted.
        EXPECT_EQ(dib != nullptr, b.ok && b.want_dib);
        EXPECT_LE(in.work.pixels, b.max_pixels);
        EXPECT_LE(in.work.frames, b.max_frames);
        EXPECT_LE(in.work.scans, b.max_scans);
        // Refusing for too much work must not be reported as a lack of memory.
        EXPECT_EQ(in.work.short_of_memory, 0);
        free(dib);
    }
}

TEST(PictureBombs, WhatTheBoundsLetThroughStillShows)
{
    // The one-pixel frames land where they should, the screen elsewhere in the fill colour.
    Decoded d;
    decode(d, DEC_GIF, picfix::gif_frames_bomb(1000, 1000, 200), FILL);
    ASSERT_EQ(d.ok, 1);
    EXPECT_EQ(dib_pixel(d.dib, 0, 0), RED);
    EXPECT_EQ(dib_pixel(d.dib, 1, 0), GREEN);
    // Frame i lands at column i with index 1 + i % 3. The last frame is 199, and 199 % 3 = 1 gives
    // index 2, green; column 200 was never painted.
    EXPECT_EQ(dib_pixel(d.dib, 199, 0), GREEN);
    EXPECT_EQ(dib_pixel(d.dib, 200, 0), FILL);
    EXPECT_EQ(dib_pixel(d.dib, 999, 999), FILL);
    // Frames past the cap are left out: the 5000 frames of a 10 x 10 screen go round it 50
    // times, so the pixel the last shown frame drew tells where compositing stopped.
    Decoded capped;
    decode(capped, DEC_GIF, picfix::gif_frames_bomb(10, 10, 5000), FILL);
    ASSERT_EQ(capped.ok, 1);
    // Frames are counted from 0. One lap is 100 frames and 100 % 3 = 1, so the same pixel had
    // another colour a lap earlier, and stopping one frame too soon would show.
    const int last = PICTURE_GIF_MAX_FRAMES - 1;
    const COLORREF by_index[] = {RED, GREEN, BLUE};
    EXPECT_EQ(dib_pixel(capped.dib, last % 10, (last / 10) % 10), by_index[last % 3]);
    // The big frames: the screen shows the last frame the budget let in, the sixteenth.
    Decoded big;
    decode(big, DEC_GIF, picfix::gif_packed(64, 64, GIF_TABLE, big_frames(20, 1024)), FILL);
    ASSERT_EQ(big.ok, 1);
    // The sixteenth frame is number 15, and 15 % 3 = 0 gives red. Fifteen frames would leave blue
    // and all twenty green.
    EXPECT_EQ(dib_pixel(big.dib, 63, 63), by_index[15 % 3]);

    // A progressive JPEG of ordinary scans decodes, its scans counted.
    const Bytes plain = picfix::jpeg_scans_bomb(32, 32, 0, 1);
    PictureInput in{nullptr, plain.data(), plain.size(), 0};
    unsigned char *dib = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(jpeg_decode(&in, &dib, &w, &h), 1);
    EXPECT_EQ(w, 32);
    EXPECT_GT(in.work.scans, 1u);
    EXPECT_LE(in.work.scans, 10u);
    free(dib);
    // As many scans as the bound allows still load.
    Decoded at_cap;
    // The file already has the scans just counted, so adding the cap minus that number brings it
    // to the cap exactly. in.work still holds the count, as freeing the picture does not affect
    // it.
    decode(at_cap, DEC_JPEG, picfix::jpeg_scans_bomb(32, 32, PICTURE_JPEG_MAX_SCANS - (int)in.work.scans, 1));
    EXPECT_EQ(at_cap.ok, 1);
}
