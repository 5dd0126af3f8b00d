// Decoding a 4000 x 3000 PNG and JPEG into packed DIBs, each against the same library decoding
// the same file into a new plain RGB buffer in the same run: the ratio is what the loader adds
// (row conversion, blending, the DIB's header) over the library's own work. Both sides write
// a fresh buffer each time, as a load does: on a virtual machine its first touch of 36 MB
// costs about as much as the decoding itself.
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <png.h>
#include <jpeglib.h>

#include "bench_lines.h"
#include "../tests/media/picture_fixtures.h"

#include "media/picture.h"
#include "app/wiring.h"

namespace {

constexpr int W = 4000, H = 3000;

// A photograph-like picture: smooth gradients with fine noise, so neither file is trivial.
std::vector<unsigned char> bench_pixels(int channels)
{
    std::vector<unsigned char> px((size_t)W * H * channels);
    uint32_t seed = 12345;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            seed = seed * 1103515245u + 12345u;
            const int noise = (int)(seed >> 28);
            unsigned char *p = &px[((size_t)y * W + x) * channels];
            p[0] = (unsigned char)((x * 255 / W + noise) & 255);
            p[1] = (unsigned char)((y * 255 / H + noise) & 255);
            p[2] = (unsigned char)(((x + y) / 30 + noise) & 255);
            if (channels == 4)
                p[3] = (unsigned char)(x % 200 < 100 ? 255 : 100 + x % 100);
        }
    return px;
}

std::vector<unsigned char> bench_png(int channels)
{
    std::vector<unsigned char> px = bench_pixels(channels);
    png_image img;
    memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = W;
    img.height = H;
    img.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr);
    std::vector<unsigned char> out(size);
    png_image_write_to_memory(&img, out.data(), &size, 0, px.data(), 0, nullptr);
    out.resize(size);
    return out;
}

std::vector<unsigned char> bench_jpeg()
{
    return picfix::jpeg(W, H, 3, bench_pixels(3), 90);
}

// The library alone: the whole file into one RGB buffer.
void base_png(const std::vector<unsigned char> &file)
{
    std::vector<unsigned char> rgb;
    png_image img;
    memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&img, file.data(), file.size());
    img.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(img));
    png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr);
}

void base_jpeg(const std::vector<unsigned char> &file)
{
    std::vector<unsigned char> rgb;
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, (unsigned char *)file.data(), (unsigned long)file.size());
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    rgb.resize((size_t)d.output_width * d.output_height * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &rgb[(size_t)d.output_scanline * d.output_width * 3];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
}

unsigned char *bench_decode(int (*decode)(PictureInput *, unsigned char **, int *, int *),
                            const std::vector<unsigned char> &file)
{
    PictureInput in{nullptr, file.data(), file.size(), 0};
    unsigned char *dib = nullptr;
    int w, h;
    if (!decode(&in, &dib, &w, &h) || w != W || h != H) {
        fprintf(stderr, "picture_bench: the decoder refused its own fixture\n");
        exit(1);
    }
    return dib;
}

}  // namespace

int main()
{
    wiring_install();
    bench_pin_to_this_cpu();
    const std::vector<unsigned char> png_rgb = bench_png(3), png_rgba = bench_png(4), jpeg = bench_jpeg();
    printf("%dx%d: PNG %zu bytes (RGB), %zu bytes (RGBA), JPEG %zu bytes; best of 3\n", W, H, png_rgb.size(),
           png_rgba.size(), jpeg.size());
    const struct {
        const char *what;
        const std::vector<unsigned char> *file;
        int (*decode)(PictureInput *, unsigned char **, int *, int *);
        void (*base)(const std::vector<unsigned char> &);
    } rows[] = {
        {"PNG RGB to DIB vs libpng to RGB", &png_rgb, png_decode, base_png},
        {"PNG RGBA (blended) to DIB vs libpng to RGB", &png_rgba, png_decode, base_png},
        {"JPEG to DIB vs libjpeg to RGB", &jpeg, jpeg_decode, base_jpeg},
    };
    for (const auto &r : rows) {
        const double base = bench_best_of_three([&] { r.base(*r.file); });
        const double ours = bench_best_of_three([&] { free(bench_decode(r.decode, *r.file)); });
        bench_report(r.what, ours, base);
    }
    return 0;
}
