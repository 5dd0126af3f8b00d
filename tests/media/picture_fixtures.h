// Small picture files built in memory, byte by byte where the test needs a chunk or a field
// that an encoder would not write (bKGD, tRNS, frames past the screen, no colour table).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <zlib.h>

namespace picfix {

using Bytes = std::vector<unsigned char>;

inline void put_be32(Bytes &out, uint32_t v)
{
    out.push_back((unsigned char)(v >> 24));
    out.push_back((unsigned char)(v >> 16));
    out.push_back((unsigned char)(v >> 8));
    out.push_back((unsigned char)v);
}

inline void png_chunk(Bytes &out, const char *type, const Bytes &data)
{
    put_be32(out, (uint32_t)data.size());
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put_be32(out, (uint32_t)crc32(0, body.data(), (uInt)body.size()));
}

struct PngChunk {
    std::string type;
    Bytes data;
};

// A PNG around filtered image data (each row led by its filter byte), with chunks put
// between IHDR and IDAT.
inline Bytes png_raw(uint32_t width, uint32_t height, int depth, int type, int interlace, const Bytes &raw,
                     const std::vector<PngChunk> &chunks = {})
{
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    ihdr.push_back((unsigned char)depth);
    ihdr.push_back((unsigned char)type);
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back((unsigned char)interlace);
    png_chunk(out, "IHDR", ihdr);
    for (const PngChunk &c : chunks)
        png_chunk(out, c.type.c_str(), c.data);
    uLongf size = compressBound((uLong)raw.size());
    Bytes packed(size);
    compress(packed.data(), &size, raw.data(), (uLong)raw.size());
    packed.resize(size);
    png_chunk(out, "IDAT", packed);
    png_chunk(out, "IEND", {});
    return out;
}

// A PNG of packed rows (each without its filter byte; filter 0 is added).
inline Bytes png(uint32_t width, uint32_t height, int depth, int type, const std::vector<Bytes> &rows,
                 const std::vector<PngChunk> &chunks = {})
{
    Bytes raw;
    for (const Bytes &r : rows) {
        raw.push_back(0);
        raw.insert(raw.end(), r.begin(), r.end());
    }
    return png_raw(width, height, depth, type, 0, raw, chunks);
}

// The same rows of 8-bit samples (bpp bytes a pixel) stored in the seven interlaced passes.
inline Bytes png_adam7(uint32_t width, uint32_t height, int type, int bpp, const std::vector<Bytes> &rows)
{
    static const uint32_t xs[7] = {0, 4, 0, 2, 0, 1, 0}, ys[7] = {0, 0, 4, 0, 2, 0, 1};
    static const uint32_t dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    Bytes raw;
    for (int p = 0; p < 7; p++) {
        if (xs[p] >= width || ys[p] >= height)
            continue;
        for (uint32_t y = ys[p]; y < height; y += dy[p]) {
            raw.push_back(0);
            for (uint32_t x = xs[p]; x < width; x += dx[p])
                raw.insert(raw.end(), rows[y].begin() + x * bpp, rows[y].begin() + (x + 1) * bpp);
        }
    }
    return png_raw(width, height, 8, type, 1, raw);
}

// An RGB PNG of one colour.
inline Bytes png_solid(uint32_t width, uint32_t height, unsigned char r, unsigned char g, unsigned char b)
{
    Bytes row;
    for (uint32_t x = 0; x < width; x++)
        row.insert(row.end(), {r, g, b});
    return png(width, height, 8, 2, std::vector<Bytes>(height, row));
}

// A JPEG of components 1, 3 or 4 (grey, RGB, CMYK) whose rows row(y) gives, interleaved;
// setup(c) is called once the defaults are set.
template <typename Setup, typename Row>
inline Bytes jpeg_written(int width, int height, int components, Setup setup, Row row)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = (JDIMENSION)width;
    c.image_height = (JDIMENSION)height;
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    setup(c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = (JSAMPROW)row((int)c.next_scanline);
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buf, buf + size);
    free(buf);
    return out;
}

// A JPEG of interleaved samples (components 1, 3 or 4 for grey, RGB and CMYK).
inline Bytes jpeg(int width, int height, int components, const Bytes &samples, int quality = 95)
{
    return jpeg_written(
        width, height, components, [&](jpeg_compress_struct &c) { jpeg_set_quality(&c, quality, TRUE); },
        [&](int y) { return &samples[(size_t)y * width * components]; });
}

inline Bytes jpeg_solid(int width, int height, int components, std::initializer_list<unsigned char> pixel)
{
    Bytes samples;
    for (int i = 0; i < width * height; i++)
        samples.insert(samples.end(), pixel.begin(), pixel.end());
    return jpeg(width, height, components, samples);
}

// One GIF frame: its place, colour indices (width x height, top row first), an optional local
// table (r, g, b triples), and a graphic-control block when delay >= 0.
struct GifFrame {
    int left, top, width, height;
    Bytes indices;
    Bytes local_table;
    int delay = -1;
    int transparent = -1;
    int disposal = 0;
    int interlaced = 0;
};

inline void put_le16(Bytes &out, unsigned v)
{
    out.push_back((unsigned char)v);
    out.push_back((unsigned char)(v >> 8));
}

// LZW data of 8-bit codes that never grows past 9 bits: a clear code before every 200 indices.
inline Bytes gif_lzw(const Bytes &indices)
{
    Bytes out;
    uint32_t acc = 0;
    int bits = 0;
    auto emit = [&](unsigned code) {
        acc |= code << bits;
        bits += 9;
        while (bits >= 8) {
            out.push_back((unsigned char)acc);
            acc >>= 8;
            bits -= 8;
        }
    };
    for (size_t i = 0; i < indices.size(); i++) {
        if (i % 200 == 0)
            emit(256);
        emit(indices[i]);
    }
    emit(257);
    if (bits)
        out.push_back((unsigned char)acc);
    return out;
}

inline void gif_table(Bytes &out, const Bytes &table)
{
    Bytes t = table;
    t.resize(256 * 3, 0);
    out.insert(out.end(), t.begin(), t.end());
}

// Rows of an interlaced frame in the order they are stored.
inline Bytes gif_interlace(const Bytes &indices, int width, int height)
{
    Bytes out;
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; p++)
        for (int y = starts[p]; y < height; y += steps[p])
            out.insert(out.end(), indices.begin() + y * width, indices.begin() + (y + 1) * width);
    return out;
}

inline Bytes gif(int width, int height, const Bytes &global_table, const std::vector<GifFrame> &frames,
                 int background_index = 0)
{
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    put_le16(out, (unsigned)width);
    put_le16(out, (unsigned)height);
    out.push_back(global_table.empty() ? 0x07 : 0x87);
    out.push_back((unsigned char)background_index);
    out.push_back(0);
    if (!global_table.empty())
        gif_table(out, global_table);
    for (const GifFrame &f : frames) {
        if (f.delay >= 0) {
            out.insert(out.end(), {0x21, 0xF9, 4});
            out.push_back((unsigned char)((f.disposal << 2) | (f.transparent >= 0 ? 1 : 0)));
            put_le16(out, (unsigned)f.delay);
            out.push_back((unsigned char)(f.transparent >= 0 ? f.transparent : 0));
            out.push_back(0);
        }
        out.push_back(0x2C);
        put_le16(out, (unsigned)f.left);
        put_le16(out, (unsigned)f.top);
        put_le16(out, (unsigned)f.width);
        put_le16(out, (unsigned)f.height);
        out.push_back((unsigned char)((f.local_table.empty() ? 0 : 0x87) | (f.interlaced ? 0x40 : 0)));
        if (!f.local_table.empty())
            gif_table(out, f.local_table);
        out.push_back(8);
        Bytes data = gif_lzw(f.interlaced ? gif_interlace(f.indices, f.width, f.height) : f.indices);
        for (size_t at = 0; at < data.size(); at += 255) {
            const size_t n = data.size() - at < 255 ? data.size() - at : 255;
            out.push_back((unsigned char)n);
            out.insert(out.end(), data.begin() + at, data.begin() + at + n);
        }
        out.push_back(0);
    }
    out.push_back(0x3B);
    return out;
}

// The same kind of GIF through the library's own encoder, whose LZW packs a run of one index
// tightly: a 2048 x 2048 frame of one colour takes a few kilobytes. Frames lie within 65535.
inline int gif_packed_write(GifFileType *gif, const GifByteType *data, int n)
{
    Bytes *out = (Bytes *)gif->UserData;
    out->insert(out->end(), data, data + n);
    return n;
}

inline Bytes gif_packed(int width, int height, const Bytes &global_table, const std::vector<GifFrame> &frames)
{
    Bytes out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, gif_packed_write, &error);
    if (!gif)
        return {};
    Bytes t = global_table;
    t.resize(256 * 3, 0);
    ColorMapObject *map = GifMakeMapObject(256, (const GifColorType *)t.data());
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    for (const GifFrame &f : frames) {
        if (f.delay >= 0) {
            const unsigned char gce[4] = {(unsigned char)((f.disposal << 2) | (f.transparent >= 0 ? 1 : 0)),
                                          (unsigned char)f.delay, (unsigned char)(f.delay >> 8),
                                          (unsigned char)(f.transparent >= 0 ? f.transparent : 0)};
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
        }
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr);
        for (int y = 0; y < f.height; y++)
            EGifPutLine(gif, (GifPixelType *)&f.indices[(size_t)y * f.width], f.width);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// The decompression bombs: many zero-delay one-pixel frames over a large screen, each of
// which once cost two copies of the whole screen; and a progressive JPEG whose last scan is
// repeated, each repeat a pass over every block of the picture (with data set, the scan's
// coded data comes along; without, only its header).
inline Bytes gif_frames_bomb(int width, int height, int frames)
{
    std::vector<GifFrame> list;
    for (int i = 0; i < frames; i++) {
        GifFrame f{i % width, (i / width) % height, 1, 1, Bytes{(unsigned char)(1 + i % 3)}};
        f.delay = 0;
        list.push_back(f);
    }
    return gif_packed(width, height, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}, list);
}

inline Bytes jpeg_scans_bomb(int width, int height, int repeats, int with_data)
{
    Bytes row((size_t)width);
    const Bytes file = jpeg_written(
        width, height, 1, [](jpeg_compress_struct &c) { jpeg_simple_progression(&c); },
        [&](int y) {
            for (int x = 0; x < width; x++)
                row[(size_t)x] = (unsigned char)((x * 7) ^ (y * 5));
            return row.data();
        });
    // The last start-of-scan marker; its scan runs to the end-of-image marker.
    size_t last = 0;
    for (size_t i = 2; i + 1 < file.size(); i++)
        if (file[i] == 0xFF && file[i + 1] == 0xDA)
            last = i;
    const size_t header_end = last + 2 + ((size_t)file[last + 2] << 8 | file[last + 3]);
    const size_t eoi = file.size() - 2;
    const Bytes scan(file.begin() + (long)last, file.begin() + (long)(with_data ? eoi : header_end));
    Bytes out(file.begin(), file.begin() + (long)eoi);
    for (int i = 0; i < repeats; i++)
        out.insert(out.end(), scan.begin(), scan.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

inline Bytes bmp_header(int width, int height)
{
    Bytes out = {'B', 'M'};
    out.resize(54, 0);
    auto put32 = [&](int at, int32_t v) { memcpy(&out[at], &v, 4); };
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    return out;
}

inline void write_file(const std::string &path, const Bytes &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
}

}  // namespace picfix
