// The PNG, JPEG and GIF decoders on hostile bytes. The first byte picks the decoder, whether
// only the size is asked, and for PNG whether the rest is taken as it is or as chunks that
// the target frames (length, CRC) and whose IDAT bodies it compresses, so that the fuzzer
// reaches past the checksums into the pixels. A decoded DIB must be as large as its header
// says, and no decode may take more work than its bounds allow: GIF frames and pixels against
// the screen the file names, JPEG scans, and nothing but headers for a size. A bomb is thus
// found as a fault, at any size of picture, without waiting for a time-out. The seeds in
// seeds/picture hold one of each bomb shape (the first byte picks the decoder as below):
// a GIF of 200 zero-delay one-pixel frames over a 500 x 500 screen, a progressive JPEG whose
// last scan header is repeated 150 times, and the same with the scan's data, each also as a
// size query.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "media/picture.h"

namespace {

void put_be32(std::vector<unsigned char> &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((unsigned char)(v >> shift));
}

// Pieces of [type: 4 bytes][length: 1 byte][body] into a PNG file.
std::vector<unsigned char> picture_fuzz_frame(const uint8_t *data, size_t size)
{
    std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    size_t at = 0;
    while (size - at >= 5) {
        const uint8_t *type = data + at;
        size_t n = data[at + 4];
        at += 5;
        if (n > size - at)
            n = size - at;
        std::vector<unsigned char> body(data + at, data + at + n);
        at += n;
        if (!memcmp(type, "IDAT", 4)) {
            uLongf packed_size = compressBound((uLong)body.size());
            std::vector<unsigned char> packed(packed_size);
            compress(packed.data(), &packed_size, body.data(), (uLong)body.size());
            packed.resize(packed_size);
            body.swap(packed);
        }
        put_be32(out, (uint32_t)body.size());
        std::vector<unsigned char> crc_part(type, type + 4);
        crc_part.insert(crc_part.end(), body.begin(), body.end());
        out.insert(out.end(), crc_part.begin(), crc_part.end());
        put_be32(out, (uint32_t)crc32(0, crc_part.data(), (uInt)crc_part.size()));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // Room for pictures of every kind, not for the megabytes a forged header asks: a bigger
    // canvas only slows each run and reaches no other code.
    picture_max_bytes = (uint64_t)1 << 20;
    const int which = data[0] % 3, size_only = (data[0] >> 2) & 1, framed = (data[0] >> 3) & 1;
    std::vector<unsigned char> file;
    if (which == 0 && framed)
        file = picture_fuzz_frame(data + 1, size - 1);
    else
        file.assign(data + 1, data + size);
    PictureInput in{nullptr, file.data(), file.size(), 0};
    unsigned char *dib = nullptr;
    unsigned char **out = size_only ? nullptr : &dib;
    int w = 0, h = 0, ok = 0;
    switch (which) {
    case 0: ok = png_decode(&in, out, &w, &h); break;
    case 1: ok = jpeg_decode(&in, out, &w, &h); break;
    default: ok = gif_decode(&in, 0x00FF00FF, out, &w, &h); break;
    }
    if (!ok && (dib || w || h))
        abort();
    const PictureWork &work = in.work;
    if (which == 1 && work.scans > (uint64_t)(size_only ? 0 : PICTURE_JPEG_MAX_SCANS + 1))
        abort();
    if (which == 2 && file.size() >= 10) {
        // Both canvases painted once, then each frame pixel read, restored and kept at most once.
        const int sw = file[6] | file[7] << 8, sh = file[8] | file[9] << 8;
        const uint64_t bound = size_only ? 0 : 2 * (uint64_t)sw * sh + 3 * gif_pixel_budget(sw, sh);
        if (work.pixels > bound || work.frames > (size_only ? 0u : (uint64_t)PICTURE_GIF_MAX_FRAMES))
            abort();
    }
    if (dib) {
        int dw, dh, bits, compression;
        dib_geometry(dib, &dw, &dh, &bits, &compression);
        if (dw != w || (dh < 0 ? -dh : dh) != h)
            abort();
        // Read the last byte the header claims: the sanitizer sees a block shorter than that.
        volatile unsigned char last = dib[dib_total_size(dib) - 1];
        (void)last;
        free(dib);
    }
    return 0;
}
