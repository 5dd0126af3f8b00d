// Picture decoding into packed DIBs, apart from the window system: the Win32 half
// (picture_win.cpp) only turns a finished DIB into a GDI bitmap. The decoders read from a
// file or from memory, so tests, the fuzz target and the benchmark feed them bytes directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/wintypes.h"

// What one decode did: the work it took, counted so that tests and the fuzz target hold the
// decoders to their bounds, and whether it failed only for want of memory.
struct PictureWork {
    uint64_t frames;      // GIF frames composited
    uint64_t scans;       // JPEG scans begun
    uint64_t pixels;      // GIF pixels decoded, painted or copied between the canvases
    int short_of_memory;  // an allocation failed: the same file may load once memory is freed
};

// Where a decoder reads: an open file, or a block of memory when file is null; and what the
// decoder did with it.
struct PictureInput {
    FILE *file;
    const unsigned char *data;
    size_t size;
    size_t at;
    PictureWork work;
};
// Bytes read into dst (fewer at the end).
size_t picture_input_read(PictureInput *in, void *dst, size_t n);

// No decoder allocates a DIB (or a work buffer) larger than this many bytes; a picture
// that would need more is not loaded. Tests and the fuzz target lower it.
extern uint64_t picture_max_bytes;

// Bounds on the work of one decode, whatever the file asks for. A GIF composites at most
// this many frames and shows what they made; a JPEG with more scans is refused.
constexpr int PICTURE_GIF_MAX_FRAMES = 2048;
constexpr int PICTURE_JPEG_MAX_SCANS = 100;
// The frame pixels a GIF of that logical screen may decode in all: four screens' worth, and
// at least 16 M, so that frames laid side by side and overlapping ones still load.
uint64_t gif_pixel_budget(int width, int height);

// Each decoder: 1 with *dib a packed DIB from malloc (24 bits, or 8 bits for a grey JPEG)
// and the picture's width and height; 0 with *dib null when the input is not a picture it
// can show. dib null asks only for the size, read from the headers alone (a GIF's up to its
// first frame's descriptor, so that a file without a frame has no size).
int png_decode(PictureInput *in, unsigned char **dib, int *width, int *height);
int jpeg_decode(PictureInput *in, unsigned char **dib, int *width, int *height);
// fill shows where the frames leave the screen transparent or empty.
int gif_decode(PictureInput *in, COLORREF fill, unsigned char **dib, int *width, int *height);

// Which decoder a file name asks for, by its extension in any case.
enum PictureKind { PICTURE_NONE = 0, PICTURE_BMP, PICTURE_PNG, PICTURE_JPEG, PICTURE_GIF };
int picture_kind_of_name(const char *name);
// Decodes a PNG, JPEG or GIF file chosen by its name into a packed DIB, or null (also for
// .bmp, which the system's loader reads). work, when given, receives what the decode did.
unsigned char *picture_decode_file(const char *path, COLORREF fill, PictureWork *work);

// Parts of a packed DIB.
int dib_header_size(const unsigned char *dib);
int dib_color_count(const unsigned char *dib);
// Bytes of the colour table (with the three masks of a bit-fields DIB).
int dib_color_table_size(const unsigned char *dib);
// Width, height as stored (negative: top row first), bits per pixel and compression.
void dib_geometry(const unsigned char *dib, int *width, int *height, int *bits, int *compression);
// Bytes of one row, padded to 4.
uint64_t dib_row_bytes(int width, int bits);
// The first pixel row, after header and colour table.
unsigned char *dib_bits(unsigned char *dib);
// A zero-filled 40-byte header of that size and depth followed by colours table entries and
// the rows, or null when it would pass picture_max_bytes or memory runs out.
unsigned char *dib_alloc(int width, int height, int bits, int colours);
// The block's whole size.
uint64_t dib_total_size(const unsigned char *dib);

// Writes 24-bit rows (red first) as a baseline JPEG of that quality, starting from the last
// row of the buffer: 1 ok, 0 on any failure (an old file of that name stays as it was).
int jpeg_write_file(const char *path, const unsigned char *rows, size_t bytes, int width, int height,
                    int row_bytes, int quality);
