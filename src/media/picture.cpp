// Picture files into packed DIBs: PNG through libpng, JPEG through libjpeg, GIF through
// giflib, chosen by the file name's extension alone. Every decoder sizes its buffers in 64
// bits against picture_max_bytes before it allocates, so a hostile header costs nothing; any
// library error jumps back to the decoder, which frees what it holds and reports no picture.
// Their work is bounded too, since a few bytes can ask for much of it: a GIF composites a
// limited number of frames and frame pixels, a JPEG may have only so many scans, and a size
// is read from the headers alone.
// The library calls that can jump sit in *_run functions whose state lives in the caller's
// frame, so nothing the jump skips over is lost.
#include "media/picture.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <png.h>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <jerror.h>
#include <gif_lib.h>

#include "core/files.h"
#include "core/ini.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "media/services.h"

uint64_t picture_max_bytes = (uint64_t)256 << 20;

uint64_t gif_pixel_budget(int width, int height)
{
    const uint64_t four_screens = 4 * (uint64_t)(width > 0 ? width : 0) * (uint64_t)(height > 0 ? height : 0);
    const uint64_t floor = (uint64_t)16 << 20;
    return four_screens > floor ? four_screens : floor;
}

size_t picture_input_read(PictureInput *in, void *dst, size_t n)
{
    if (in->file)
        return fread(dst, 1, n, in->file);
    const size_t left = in->at < in->size ? in->size - in->at : 0;
    if (n > left)
        n = left;
    if (n)
        memcpy(dst, in->data + in->at, n);
    in->at += n;
    return n;
}

// ---- Packed DIBs ------------------------------------------------------------------------------

namespace {

uint32_t pic_get32(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

unsigned pic_get16(const unsigned char *p)
{
    return (unsigned)p[0] | (unsigned)p[1] << 8;
}

void pic_put32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

void pic_put16(unsigned char *p, unsigned v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

constexpr int PIC_CORE_HEADER = 12;
constexpr int PIC_INFO_HEADER = 40;
constexpr uint32_t PIC_BI_BITFIELDS = 3;

int pic_colours_of_bits(int bits)
{
    switch (bits) {
    case 1: return 2;
    case 2: return 4;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

}  // namespace

int dib_header_size(const unsigned char *dib)
{
    return (int)pic_get32(dib);
}

int dib_color_count(const unsigned char *dib)
{
    if (dib_header_size(dib) == PIC_CORE_HEADER)
        return pic_colours_of_bits((int)pic_get16(dib + 10));
    const uint32_t used = pic_get32(dib + 32);
    if (used)
        return used > 256 ? 256 : (int)used;
    return pic_colours_of_bits((int)pic_get16(dib + 14));
}

int dib_color_table_size(const unsigned char *dib)
{
    if (dib_header_size(dib) == PIC_CORE_HEADER)
        return dib_color_count(dib) * 3;
    int size = dib_color_count(dib) * 4;
    // A bit-fields DIB of the 40-byte form keeps its three masks where the table goes.
    if (dib_header_size(dib) == PIC_INFO_HEADER && pic_get32(dib + 16) == PIC_BI_BITFIELDS)
        size += 12;
    return size;
}

void dib_geometry(const unsigned char *dib, int *width, int *height, int *bits, int *compression)
{
    if (dib_header_size(dib) == PIC_CORE_HEADER) {
        *width = (int)pic_get16(dib + 4);
        *height = (int)pic_get16(dib + 6);
        *bits = (int)pic_get16(dib + 10);
        *compression = 0;
        return;
    }
    *width = (int32_t)pic_get32(dib + 4);
    *height = (int32_t)pic_get32(dib + 8);
    *bits = (int)pic_get16(dib + 14);
    *compression = (int)pic_get32(dib + 16);
}

uint64_t dib_row_bytes(int width, int bits)
{
    return (((uint64_t)(width < 0 ? 0 : width) * (uint64_t)bits + 31) / 32) * 4;
}

unsigned char *dib_bits(unsigned char *dib)
{
    return dib + dib_header_size(dib) + dib_color_table_size(dib);
}

uint64_t dib_total_size(const unsigned char *dib)
{
    int width, height, bits, compression;
    dib_geometry(dib, &width, &height, &bits, &compression);
    uint64_t image = 0;
    if (dib_header_size(dib) != PIC_CORE_HEADER)
        image = pic_get32(dib + 20);
    if (!image)
        image = dib_row_bytes(width, bits) * (uint64_t)(height < 0 ? -(int64_t)height : height);
    return (uint64_t)dib_header_size(dib) + (uint64_t)dib_color_table_size(dib) + image;
}

namespace {

// The bytes of a DIB of that size and depth, or 0 when there can be no such DIB here.
uint64_t pic_dib_bytes(int width, int height, int bits, int colours)
{
    if (width <= 0 || height == 0)
        return 0;
    const uint64_t rows = (uint64_t)(height < 0 ? -(int64_t)height : height);
    const uint64_t image = dib_row_bytes(width, bits) * rows;
    const uint64_t total = PIC_INFO_HEADER + (uint64_t)colours * 4 + image;
    if (image > 0xFFFFFFFFu || total > picture_max_bytes || total > (uint64_t)SIZE_MAX)
        return 0;
    return total;
}

// dib_alloc, noting in work when memory alone ran short.
unsigned char *pic_dib_alloc(PictureWork *work, int width, int height, int bits, int colours)
{
    unsigned char *dib = dib_alloc(width, height, bits, colours);
    if (!dib && pic_dib_bytes(width, height, bits, colours))
        work->short_of_memory = 1;
    return dib;
}

}  // namespace

unsigned char *dib_alloc(int width, int height, int bits, int colours)
{
    const uint64_t total = pic_dib_bytes(width, height, bits, colours);
    if (!total)
        return nullptr;
    const uint64_t image = total - PIC_INFO_HEADER - (uint64_t)colours * 4;
    unsigned char *dib = (unsigned char *)calloc(1, (size_t)total);
    if (!dib)
        return nullptr;
    pic_put32(dib, PIC_INFO_HEADER);
    pic_put32(dib + 4, (uint32_t)width);
    pic_put32(dib + 8, (uint32_t)height);
    pic_put16(dib + 12, 1);
    pic_put16(dib + 14, (unsigned)bits);
    pic_put32(dib + 20, (uint32_t)image);
    pic_put32(dib + 32, (uint32_t)colours);
    return dib;
}

// ---- Names ------------------------------------------------------------------------------------

int picture_kind_of_name(const char *name)
{
    static const struct {
        const char *ext;
        int kind;
    } kinds[] = {{".bmp", PICTURE_BMP}, {".png", PICTURE_PNG}, {".jpg", PICTURE_JPEG}, {".jpeg", PICTURE_JPEG},
                 {".gif", PICTURE_GIF}};
    const size_t n = name ? strlen(name) : 0;
    for (const auto &k : kinds) {
        const size_t e = strlen(k.ext);
        if (n >= e && text_equal_nocase(name + n - e, k.ext))
            return k.kind;
    }
    return PICTURE_NONE;
}

int image_is_picture_name(const char *name)
{
    return picture_kind_of_name(name) != PICTURE_NONE;
}

// ---- PNG --------------------------------------------------------------------------------------

namespace {

struct PngLoad {
    png_structp png;
    png_infop info;
    unsigned char *dib;
    unsigned char *image;
    png_bytep *rows;
    PictureWork *work;
};

// The library's allocations, so that a failed one is told apart from a broken file.
png_voidp png_mem_alloc(png_structp png, png_alloc_size_t n)
{
    void *p = malloc(n ? n : 1);
    if (!p)
        ((PngLoad *)png_get_mem_ptr(png))->work->short_of_memory = 1;
    return p;
}

void png_mem_free(png_structp png, png_voidp p)
{
    free(p);
}

void png_error_jump(png_structp png, png_const_charp message)
{
    png_longjmp(png, 1);
}

// Newer libraries warn about chunks the older ones passed without a word: a warning
// never ends a load.
void png_warning_quiet(png_structp png, png_const_charp message) {}

void png_read_input(png_structp png, png_bytep dst, size_t n)
{
    PictureInput *in = (PictureInput *)png_get_io_ptr(png);
    if (picture_input_read(in, dst, n) != n)
        png_error(png, "unexpected end of file");
}

// The bKGD colour as blue, green, red; black without one.
void png_background(png_structp png, png_infop info, int depth, int type, unsigned char bgr[3])
{
    bgr[0] = bgr[1] = bgr[2] = 0;
    png_color_16p bk = nullptr;
    if (!png_get_bKGD(png, info, &bk) || !bk)
        return;
    if (depth == 16) {
        bgr[0] = (unsigned char)(bk->blue >> 8);
        bgr[1] = (unsigned char)(bk->green >> 8);
        bgr[2] = (unsigned char)(bk->red >> 8);
    } else if (type != PNG_COLOR_TYPE_GRAY || depth == 8) {
        bgr[0] = (unsigned char)bk->blue;
        bgr[1] = (unsigned char)bk->green;
        bgr[2] = (unsigned char)bk->red;
    } else {
        const unsigned scale = depth == 1 ? 255 : depth == 2 ? 85 : 17;
        unsigned level = bk->gray * scale;
        bgr[0] = bgr[1] = bgr[2] = (unsigned char)(level > 255 ? 255 : level);
    }
}

int png_run(PngLoad *s, PictureInput *in, int want_dib, int *width, int *height)
{
    if (setjmp(png_jmpbuf(s->png)))
        return 0;
    png_set_read_fn(s->png, in, png_read_input);
    png_set_sig_bytes(s->png, 8);
    png_read_info(s->png, s->info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, type = 0;
    png_get_IHDR(s->png, s->info, &w, &h, &depth, &type, nullptr, nullptr, nullptr);
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF)
        return 0;
    *width = (int)w;
    *height = (int)h;
    if (!want_dib)
        return 1;

    unsigned char bg[3];
    png_background(s->png, s->info, depth, type, bg);
    s->dib = pic_dib_alloc(s->work, (int)w, -(int)h, 24, 0);
    if (!s->dib)
        return 0;
    const uint64_t stride = dib_row_bytes((int)w, 24);
    unsigned char *bits = dib_bits(s->dib);

    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_expand(s->png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand(s->png);
    if (png_get_valid(s->png, s->info, PNG_INFO_tRNS))
        png_set_expand(s->png);
    png_set_strip_16(s->png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(s->png);
    double file_gamma = 0;
    if (png_get_gAMA(s->png, s->info, &file_gamma))
        png_set_gamma(s->png, 2.2, file_gamma);
    const int passes = png_set_interlace_handling(s->png);
    png_read_update_info(s->png, s->info);
    const uint64_t row_bytes = png_get_rowbytes(s->png, s->info);
    const int channels = png_get_channels(s->png, s->info);
    if ((channels != 3 && channels != 4) || row_bytes < (uint64_t)w * channels)
        return 0;
    // An interlaced file needs every row at hand for its passes; any other is read and
    // converted a row at a time, so that the picture is in memory once, not twice.
    const uint64_t kept = passes > 1 ? h : 1;
    if (row_bytes * kept > picture_max_bytes || row_bytes * kept > SIZE_MAX)
        return 0;
    s->image = (unsigned char *)malloc((size_t)(row_bytes * kept));
    if (!s->image) {
        s->work->short_of_memory = 1;
        return 0;
    }
    if (passes > 1) {
        s->rows = (png_bytep *)malloc(sizeof(png_bytep) * h);
        if (!s->rows) {
            s->work->short_of_memory = 1;
            return 0;
        }
        for (png_uint_32 y = 0; y < h; y++)
            s->rows[y] = s->image + y * row_bytes;
        png_read_image(s->png, s->rows);
    }

    for (png_uint_32 y = 0; y < h; y++) {
        const unsigned char *src = s->image;
        if (passes > 1)
            src = s->rows[y];
        else
            png_read_row(s->png, s->image, nullptr);
        unsigned char *dst = bits + y * stride;
        if (channels == 3) {
            for (png_uint_32 x = 0; x < w; x++, src += 3, dst += 3) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
            continue;
        }
        for (png_uint_32 x = 0; x < w; x++, src += 4, dst += 3) {
            const unsigned a = src[3];
            if (a == 255) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            } else if (!a) {
                memcpy(dst, bg, 3);
            } else {
                for (int c = 0; c < 3; c++) {
                    const unsigned t = src[2 - c] * a + bg[c] * (255 - a) + 128;
                    dst[c] = (unsigned char)((t + t / 256) / 256);
                }
            }
        }
    }
    png_read_end(s->png, nullptr);
    return 1;
}

}  // namespace

int png_decode(PictureInput *in, unsigned char **dib, int *width, int *height)
{
    *width = *height = 0;
    if (dib)
        *dib = nullptr;
    unsigned char signature[8];
    if (picture_input_read(in, signature, 8) != 8 || png_sig_cmp(signature, 0, 8))
        return 0;
    PngLoad s{};
    s.work = &in->work;
    s.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &s, png_error_jump, png_warning_quiet, &s, png_mem_alloc,
                                     png_mem_free);
    if (!s.png)
        return 0;
    s.info = png_create_info_struct(s.png);
    int w = 0, h = 0;
    const int ok = s.info && png_run(&s, in, dib != nullptr, &w, &h);
    png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, nullptr);
    free(s.rows);
    free(s.image);
    if (!ok) {
        free(s.dib);
        return 0;
    }
    if (dib)
        *dib = s.dib;
    *width = w;
    *height = h;
    return 1;
}

// ---- JPEG -------------------------------------------------------------------------------------

namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void jpeg_error_jump(j_common_ptr cinfo)
{
    longjmp(((JpegError *)cinfo->err)->jump, 1);
}

// Warnings (a cut-off file, say) are no errors, and a window program has no console.
void jpeg_message_quiet(j_common_ptr cinfo) {}

struct JpegProgress {
    jpeg_progress_mgr mgr;
    PictureWork *work;
};

// Every scan of a progressive file is a pass over all of its blocks, and a file can repeat a
// scan header thousands of times in a few bytes: past the cap the file is refused.
void jpeg_progress(j_common_ptr cinfo)
{
    JpegProgress *p = (JpegProgress *)cinfo->progress;
    const int scans = ((j_decompress_ptr)cinfo)->input_scan_number;
    if ((uint64_t)scans > p->work->scans)
        p->work->scans = (uint64_t)scans;
    if (scans > PICTURE_JPEG_MAX_SCANS) {
        cinfo->err->msg_code = 0;
        cinfo->err->error_exit(cinfo);
    }
}

struct JpegLoad {
    jpeg_decompress_struct d;
    JpegError err;
    JpegProgress progress;
    unsigned char *dib;
};

int jpeg_run(JpegLoad *s, PictureInput *in, int want_dib, int *width, int *height)
{
    if (setjmp(s->err.jump))
        return 0;
    jpeg_create_decompress(&s->d);
    s->progress.mgr.progress_monitor = jpeg_progress;
    s->progress.work = &in->work;
    s->d.progress = &s->progress.mgr;
    // Progressive files keep every coefficient in memory: the same bound as the pictures.
    s->d.mem->max_memory_to_use = (long)(picture_max_bytes > 0x7FFFFFFF ? 0x7FFFFFFF : picture_max_bytes);
    if (in->file)
        jpeg_stdio_src(&s->d, in->file);
    else
        jpeg_mem_src(&s->d, (unsigned char *)in->data + in->at, (unsigned long)(in->size - in->at));
    if (jpeg_read_header(&s->d, TRUE) != JPEG_HEADER_OK)
        return 0;
    if (!want_dib) {
        // The header tells the size: starting decompression would read every scan.
        jpeg_calc_output_dimensions(&s->d);
        *width = (int)s->d.output_width;
        *height = (int)s->d.output_height;
        return 1;
    }
    jpeg_start_decompress(&s->d);
    *width = (int)s->d.output_width;
    *height = (int)s->d.output_height;
    switch (s->d.jpeg_color_space) {
    case JCS_UNKNOWN:
    case JCS_CMYK:
    case JCS_YCCK:
        return 0;
    default:
        break;
    }
    const int components = s->d.output_components;
    if (components != 1 && components != 3)
        return 0;
    const int w = *width, h = *height;
    s->dib = pic_dib_alloc(&in->work, w, h, 8 * components, components == 1 ? 256 : 0);
    if (!s->dib)
        return 0;
    unsigned char *bits = dib_bits(s->dib);
    if (components == 1) {
        pic_put32(s->dib + 36, 256);
        for (int i = 0; i < 256; i++) {
            unsigned char *entry = s->dib + PIC_INFO_HEADER + 4 * i;
            entry[0] = entry[1] = entry[2] = (unsigned char)i;
        }
    }
    const uint64_t stride = dib_row_bytes(w, 8 * components);
    JSAMPARRAY row = (*s->d.mem->alloc_sarray)((j_common_ptr)&s->d, JPOOL_IMAGE, (JDIMENSION)w * components, 1);
    while (s->d.output_scanline < s->d.output_height) {
        const JDIMENSION y = s->d.output_scanline;
        if (jpeg_read_scanlines(&s->d, row, 1) != 1)
            return 0;
        unsigned char *dst = bits + (uint64_t)(h - 1 - (int)y) * stride;
        const unsigned char *src = row[0];
        if (components == 1) {
            memcpy(dst, src, (size_t)w);
            continue;
        }
        for (int x = 0; x < w; x++, src += 3, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    jpeg_finish_decompress(&s->d);
    return 1;
}

struct JpegSave {
    jpeg_compress_struct c;
    JpegError err;
};

int jpeg_write_run(JpegSave *s, FILE *f, const unsigned char *rows, int width, int height, int row_bytes,
                   int quality)
{
    if (setjmp(s->err.jump))
        return 0;
    jpeg_create_compress(&s->c);
    jpeg_stdio_dest(&s->c, f);
    s->c.image_width = (JDIMENSION)width;
    s->c.image_height = (JDIMENSION)height;
    s->c.input_components = 3;
    s->c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&s->c);
    jpeg_set_quality(&s->c, quality, TRUE);
    jpeg_start_compress(&s->c, TRUE);
    // Bottom-up rows: the picture's top row is the buffer's last.
    const unsigned char *p = rows + (size_t)(height - 1) * (size_t)row_bytes;
    while (s->c.next_scanline < s->c.image_height && p >= rows) {
        JSAMPROW line = (JSAMPROW)p;
        jpeg_write_scanlines(&s->c, &line, 1);
        p -= row_bytes;
    }
    jpeg_finish_compress(&s->c);
    return 1;
}

}  // namespace

int jpeg_decode(PictureInput *in, unsigned char **dib, int *width, int *height)
{
    *width = *height = 0;
    if (dib)
        *dib = nullptr;
    JpegLoad s{};
    s.d.err = jpeg_std_error(&s.err.mgr);
    s.err.mgr.error_exit = jpeg_error_jump;
    s.err.mgr.output_message = jpeg_message_quiet;
    int w = 0, h = 0;
    const int ok = jpeg_run(&s, in, dib != nullptr, &w, &h);
    jpeg_destroy_decompress(&s.d);
    if (!ok && s.err.mgr.msg_code == JERR_OUT_OF_MEMORY)
        in->work.short_of_memory = 1;
    if (!ok) {
        free(s.dib);
        return 0;
    }
    if (dib)
        *dib = s.dib;
    *width = w;
    *height = h;
    return 1;
}

int jpeg_write_file(const char *path, const unsigned char *rows, size_t bytes, int width, int height,
                    int row_bytes, int quality)
{
    if (!rows || width <= 0 || height <= 0 || row_bytes < width * 3)
        return 0;
    if ((uint64_t)(height - 1) * (uint64_t)row_bytes + (uint64_t)width * 3 > bytes)
        return 0;
    FileSave save;
    FILE *f = file_save_open(&save, path, 0);
    if (!f)
        return 0;
    JpegSave s{};
    s.c.err = jpeg_std_error(&s.err.mgr);
    s.err.mgr.error_exit = jpeg_error_jump;
    s.err.mgr.output_message = jpeg_message_quiet;
    const int ok = jpeg_write_run(&s, f, rows, width, height, row_bytes, quality);
    jpeg_destroy_compress(&s.c);
    return file_save_close(&save, ok);
}

// ---- GIF --------------------------------------------------------------------------------------

namespace {

// A rectangle of the logical screen, already cut to it.
struct GifRect {
    int left, top, right, bottom;
};

// Two canvases of the logical screen, top row first: A is the picture being built, B what
// the next frame starts from after the last frame's disposal. The two differ only inside the
// last frame's rectangle, so each frame restores and keeps only its own: a frame costs its
// own pixels, never the whole screen's.
struct GifLoader {
    GifFileType *gif;
    int width;
    int height;
    uint64_t stride;
    unsigned char *dib;      // header, 256-entry table (the global colours), canvas A
    unsigned char *canvas_b;
    unsigned char *line;     // one frame row (a frame may be wider than the screen)
    unsigned char image_table[256 * 4];
    int image_has_table;
    int global_has_table;
    COLORREF fill;
    COLORREF background;
    int images;
    int loops;
    GifRect last;            // the last frame's rectangle, where A and B may differ
    uint64_t frame_pixels;   // frame pixels read so far, against gif_pixel_budget
    PictureWork *work;
};

int gif_read_input(GifFileType *gif, GifByteType *dst, int n)
{
    return n > 0 ? (int)picture_input_read((PictureInput *)gif->UserData, dst, (size_t)n) : 0;
}

unsigned char *gif_canvas_a(GifLoader *g)
{
    return dib_bits(g->dib);
}

GifRect gif_clip(const GifLoader *g, int left, int top, int width, int height)
{
    GifRect r;
    r.left = left < 0 ? 0 : left > g->width ? g->width : left;
    r.top = top < 0 ? 0 : top > g->height ? g->height : top;
    const int64_t right = (int64_t)left + width, bottom = (int64_t)top + height;
    r.right = right > g->width ? g->width : right < r.left ? r.left : (int)right;
    r.bottom = bottom > g->height ? g->height : bottom < r.top ? r.top : (int)bottom;
    return r;
}

uint64_t gif_rect_pixels(const GifRect &r)
{
    return (uint64_t)(r.right - r.left) * (uint64_t)(r.bottom - r.top);
}

void gif_paint(GifLoader *g, unsigned char *canvas, const GifRect &r, COLORREF colour)
{
    for (int y = r.top; y < r.bottom; y++) {
        unsigned char *p = canvas + (uint64_t)y * g->stride + (uint64_t)r.left * 3;
        for (int x = r.left; x < r.right; x++, p += 3) {
            p[0] = (unsigned char)(colour >> 16);
            p[1] = (unsigned char)(colour >> 8);
            p[2] = (unsigned char)colour;
        }
    }
    g->work->pixels += gif_rect_pixels(r);
}

void gif_copy(GifLoader *g, unsigned char *to, const unsigned char *from, const GifRect &r)
{
    const size_t bytes = (size_t)(r.right - r.left) * 3;
    for (int y = r.top; y < r.bottom && bytes; y++) {
        const uint64_t at = (uint64_t)y * g->stride + (uint64_t)r.left * 3;
        memcpy(to + at, from + at, bytes);
    }
    g->work->pixels += gif_rect_pixels(r);
}

void gif_copy_table(unsigned char *table, const ColorMapObject *map)
{
    memset(table, 0, 256 * 4);
    for (int i = 0; i < map->ColorCount && i < 256; i++) {
        table[4 * i] = map->Colors[i].Blue;
        table[4 * i + 1] = map->Colors[i].Green;
        table[4 * i + 2] = map->Colors[i].Red;
    }
}

// Opens the file and reads its screen descriptor.
int gif_open(GifLoader *g, PictureInput *in, COLORREF fill)
{
    g->fill = g->background = fill;
    int error = 0;
    g->gif = DGifOpen(in, gif_read_input, &error);
    if (!g->gif) {
        if (error == D_GIF_ERR_NOT_ENOUGH_MEM)
            g->work->short_of_memory = 1;
        return 0;
    }
    g->width = g->gif->SWidth;
    g->height = g->gif->SHeight;
    return g->width > 0 && g->height > 0;
}

// Both canvases, painted with the fill colour, and the global colours.
int gif_make_canvases(GifLoader *g)
{
    g->stride = dib_row_bytes(g->width, 24);
    const uint64_t canvas = g->stride * (uint64_t)g->height;
    if (canvas + 65536 > picture_max_bytes)
        return 0;
    g->dib = dib_alloc(g->width, -g->height, 24, 256);
    g->canvas_b = g->dib ? (unsigned char *)malloc((size_t)canvas) : nullptr;
    g->line = g->canvas_b ? (unsigned char *)malloc(65536) : nullptr;
    if (!g->line) {
        g->work->short_of_memory = 1;
        return 0;
    }
    const ColorMapObject *map = g->gif->SColorMap;
    if (map && map->ColorCount > 0 && map->ColorCount <= 256 && map->Colors) {
        gif_copy_table(g->dib + PIC_INFO_HEADER, map);
        g->global_has_table = 1;
        const int index = g->gif->SBackGroundColor;
        if (index >= 0 && index < map->ColorCount) {
            const GifColorType &c = map->Colors[index];
            g->background = (COLORREF)c.Red | (COLORREF)c.Green << 8 | (COLORREF)c.Blue << 16;
        }
    }
    const GifRect screen = {0, 0, g->width, g->height};
    gif_paint(g, gif_canvas_a(g), screen, g->fill);
    gif_paint(g, g->canvas_b, screen, g->fill);
    return 1;
}

// Passes over an image's coded data without decoding it.
int gif_skip_image(GifLoader *g)
{
    int code_size = 0;
    GifByteType *block = nullptr;
    if (DGifGetCode(g->gif, &code_size, &block) == GIF_ERROR)
        return 0;
    while (block)
        if (DGifGetCodeNext(g->gif, &block) == GIF_ERROR)
            return 0;
    return 1;
}

// Reads one frame's rows into canvas A, clipped to the screen.
int gif_read_frame(GifLoader *g, int transparent)
{
    const GifImageDesc &d = g->gif->Image;
    const int fw = d.Width, fh = d.Height, left = d.Left, top = d.Top;
    if (fw < 0 || fh < 0 || fw > 65535)
        return 0;
    if (fw == 0 || fh == 0)
        return gif_skip_image(g);
    g->work->pixels += (uint64_t)fw * (uint64_t)fh;
    static const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    unsigned char *canvas = gif_canvas_a(g);
    for (int pass = 0; pass < passes; pass++) {
        const int first = d.Interlace ? starts[pass] : 0, step = d.Interlace ? steps[pass] : 1;
        for (int r = first; r < fh; r += step) {
            if (DGifGetLine(g->gif, g->line, fw) == GIF_ERROR)
                return 0;
            const int y = top + r;
            if (!g->image_has_table || y < 0 || y >= g->height)
                continue;
            unsigned char *p = canvas + (uint64_t)y * g->stride;
            for (int i = 0; i < fw; i++) {
                const int x = left + i;
                if (x < 0)
                    continue;
                if (x >= g->width)
                    break;
                const int index = g->line[i];
                if (index == transparent)
                    continue;
                memcpy(p + 3 * x, g->image_table + 4 * index, 3);
            }
        }
    }
    return 1;
}

// Skips an extension's blocks, or reads the graphic control and loop count ones: 1, or 0 on
// a read error or a control block of the wrong size.
int gif_read_extension(GifLoader *g, int *delay, int *transparent, int *disposal)
{
    int code = 0;
    GifByteType *block = nullptr;
    if (DGifGetExtension(g->gif, &code, &block) == GIF_ERROR)
        return 0;
    if (code == GRAPHICS_EXT_FUNC_CODE && delay) {
        if (!block || block[0] != 4)
            return 0;
        *delay = block[2] | block[3] << 8;
        *transparent = (block[1] & 1) ? block[4] : -1;
        *disposal = (block[1] >> 2) & 7;
    } else if (code == APPLICATION_EXT_FUNC_CODE && block && block[0] == 11 &&
               !memcmp(block + 1, "NETSCAPE2.0", 11)) {
        if (DGifGetExtensionNext(g->gif, &block) == GIF_ERROR)
            return 0;
        if (block && block[0] == 3 && (block[1] & 7) == 1)
            g->loops = (block[2] | block[3] << 8) - 1;
    }
    while (block)
        if (DGifGetExtensionNext(g->gif, &block) == GIF_ERROR)
            return 0;
    return 1;
}

// Composites frames until one that is shown for a while: its delay in ms, 0 at the end of
// the file or when the frame cap or the pixel budget ends it, -1 on a read error or when not
// one frame fits the budget. Each frame's control values are its own: a frame without a
// control block has the defaults.
int gif_decode_frames(GifLoader *g)
{
    int delay = 10, disposal = 0, transparent = -1;
    const uint64_t budget = gif_pixel_budget(g->width, g->height);
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(g->gif, &type) == GIF_ERROR)
            return -1;
        if (type == TERMINATE_RECORD_TYPE)
            return 0;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!gif_read_extension(g, &delay, &transparent, &disposal))
                return -1;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(g->gif) == GIF_ERROR)
            return -1;
        const GifImageDesc &d = g->gif->Image;
        const uint64_t area = (uint64_t)(d.Width > 0 ? d.Width : 0) * (uint64_t)(d.Height > 0 ? d.Height : 0);
        // What is composited so far is the picture once the file asks for more than that.
        if (g->images >= PICTURE_GIF_MAX_FRAMES || g->frame_pixels + area > budget)
            return g->images ? 0 : -1;
        g->frame_pixels += area;
        g->images++;
        g->work->frames++;
        const ColorMapObject *local = d.ColorMap;
        if (local && local->ColorCount > 0 && local->ColorCount <= 256 && local->Colors) {
            gif_copy_table(g->image_table, local);
            g->image_has_table = 1;
        } else {
            memcpy(g->image_table, g->dib + PIC_INFO_HEADER, sizeof g->image_table);
            g->image_has_table = g->global_has_table;
        }
        gif_copy(g, gif_canvas_a(g), g->canvas_b, g->last);
        if (!gif_read_frame(g, transparent))
            return -1;
        const GifRect r = gif_clip(g, d.Left, d.Top, d.Width, d.Height);
        if (disposal == 2)
            gif_paint(g, g->canvas_b, r, transparent >= 0 ? g->fill : g->background);
        else if (disposal != 3)
            gif_copy(g, g->canvas_b, gif_canvas_a(g), r);
        g->last = r;
        if (delay)
            return delay * 10;
        delay = 10;
        disposal = 0;
        transparent = -1;
    }
}

// The size asks for no canvas: the records up to the first image descriptor.
int gif_reach_first_frame(GifLoader *g)
{
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(g->gif, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE)
            return 0;
        if (type == IMAGE_DESC_RECORD_TYPE)
            return DGifGetImageDesc(g->gif) != GIF_ERROR;
        if (type == EXTENSION_RECORD_TYPE && !gif_read_extension(g, nullptr, nullptr, nullptr))
            return 0;
    }
}

}  // namespace

int gif_decode(PictureInput *in, COLORREF fill, unsigned char **dib, int *width, int *height)
{
    *width = *height = 0;
    if (dib)
        *dib = nullptr;
    GifLoader g{};
    g.work = &in->work;
    int ok = gif_open(&g, in, fill);
    if (ok && dib)
        ok = gif_make_canvases(&g) && gif_decode_frames(&g) >= 0;
    else if (ok)
        ok = gif_reach_first_frame(&g);
    if (g.gif) {
        if (!ok && g.gif->Error == D_GIF_ERR_NOT_ENOUGH_MEM)
            in->work.short_of_memory = 1;
        int error = 0;
        DGifCloseFile(g.gif, &error);
    }
    free(g.canvas_b);
    free(g.line);
    if (!ok) {
        free(g.dib);
        return 0;
    }
    *width = g.width;
    *height = g.height;
    if (dib)
        *dib = g.dib;
    return 1;
}

// ---- Files ------------------------------------------------------------------------------------

namespace {

// Runs a decoder over a file; 0 when the file cannot be opened.
template <typename Decode>
int pic_with_file(const char *path, Decode decode)
{
    FILE *f = path && *path ? ini_os_fopen(path, "rb") : nullptr;
    if (!f)
        return 0;
    PictureInput in{f, nullptr, 0, 0};
    const int ok = decode(&in);
    fclose(f);
    return ok;
}

}  // namespace

unsigned char *picture_decode_file(const char *path, COLORREF fill, PictureWork *work)
{
    unsigned char *dib = nullptr;
    int w, h;
    const int kind = picture_kind_of_name(path);
    if (work)
        *work = PictureWork{};
    if (kind != PICTURE_PNG && kind != PICTURE_JPEG && kind != PICTURE_GIF)
        return nullptr;
    pic_with_file(path, [&](PictureInput *in) {
        const int ok = kind == PICTURE_PNG    ? png_decode(in, &dib, &w, &h)
                       : kind == PICTURE_JPEG ? jpeg_decode(in, &dib, &w, &h)
                                              : gif_decode(in, fill, &dib, &w, &h);
        if (work)
            *work = in->work;
        return ok;
    });
    return dib;
}

int image_read_bmp_size(const char *path, int *width, int *height)
{
    *width = *height = 0;
    return pic_with_file(path, [&](PictureInput *in) {
        unsigned char head[26];
        if (picture_input_read(in, head, sizeof head) != sizeof head || head[0] != 'B' || head[1] != 'M')
            return 0;
        // Read as stored: a top-down file reports a negative height.
        *width = (int32_t)pic_get32(head + 18);
        *height = (int32_t)pic_get32(head + 22);
        return 1;
    });
}

int png_read_size(const char *path, int *width, int *height)
{
    *width = *height = 0;
    return pic_with_file(path, [&](PictureInput *in) { return png_decode(in, nullptr, width, height); });
}

int jpeg_read_size(const char *path, int *width, int *height)
{
    *width = *height = 0;
    return pic_with_file(path, [&](PictureInput *in) { return jpeg_decode(in, nullptr, width, height); });
}

int gif_read_size(const char *path, int *width, int *height)
{
    *width = *height = 0;
    return pic_with_file(path, [&](PictureInput *in) { return gif_decode(in, 0, nullptr, width, height); });
}

int image_write_bmp(const char *path, const unsigned char *dib)
{
    if (!dib || !path || !*path)
        return 0;
    const uint64_t block = dib_total_size(dib);
    if (block + 14 > 0xFFFFFFFFu)
        return 0;
    unsigned char head[14] = {'B', 'M'};
    pic_put32(head + 2, (uint32_t)(block + 14));
    pic_put32(head + 10, (uint32_t)(14 + dib_header_size(dib) + dib_color_table_size(dib)));
    FileSave save;
    FILE *f = file_save_open(&save, path, 0);
    if (!f)
        return 0;
    const int ok = fwrite(head, 1, sizeof head, f) == sizeof head && fwrite(dib, 1, (size_t)block, f) == block;
    return file_save_close(&save, ok);
}

int image_fit_rect(int image_width, int image_height, const RECT *area, int *x, int *y, int *w, int *h, int align)
{
    *x = area->left;
    *y = area->top;
    *w = area->right - area->left;
    *h = area->bottom - area->top;
    int scaled = 0;
    int64_t pw = image_width, ph = image_height;
    if (pw > 0 && ph > 0 && (pw > *w || ph > *h)) {
        scaled = 1;
        if (pw > *w) {
            ph = (int64_t)*w * image_height / image_width;
            pw = *w;
        }
        if (ph > *h) {
            pw = (int64_t)image_width * *h / image_height;
            ph = *h;
        }
    }
    *x += (int)((*w - pw) / 2);
    *y += (int)((*h - ph) / 2);
    *w = (int)pw;
    *h = (int)ph;
    if (*x < area->left)
        *x = area->left;
    if (*y < area->top)
        *y = area->top;
    if (*w > area->right - *x)
        *w = area->right - *x;
    if (*h > area->bottom - *y)
        *h = area->bottom - *y;
    if (*w < area->right - *x) {
        if (align & 1)
            *x = area->left;
        else if (align & 2)
            *x = area->right - *w;
    }
    if (*h < area->bottom - *y) {
        if (align & 4)
            *y = area->top;
        else if (align & 8)
            *y = area->bottom - *h;
    }
    return scaled;
}
