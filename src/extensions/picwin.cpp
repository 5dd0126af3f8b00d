// The window-free half of picture windows: the picture cache (a short list searched by path,
// evicting the least used), rotation of packed DIBs pixel by pixel at any depth, the dotted
// outline's walk and the number rules of the drawing commands. Kept apart from GDI so the
// sanitizer build and the fuzzer reach it.
#include "extensions/picwin.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "script/services.h"

// Keeps decoded pictures in one global singly linked list and does pixel and number work on memory
// the caller passes in. New entries join the list at its tail and leave through picwin_cache_drop,
// which also deletes their bitmap, so the list owns each handle it holds. The DIB half reads a
// header into a DibShape first, and the rotation takes its offsets, stride and depth from that.
// The outline and tile walks draw nothing themselves: they hand coordinates to a put callback
// together with the caller's data pointer. Nothing here locks, so calls that touch the list must
// not overlap.
PictureCacheEntry *picwin_cache = nullptr;
uint64_t picwin_cache_max_bytes = (uint64_t)256 << 20;
void (*picwin_bitmap_deleter)(HBITMAP bitmap) = picwin_delete_bitmap;

// ---- The cache ------------------------------------------------------------------------------

namespace {

// Walks the links rather than the entries, so the head and a middle entry are unhooked the same
// way. An entry that is not in the list is left alone, neither freed nor read.
void picwin_cache_drop(PictureCacheEntry *entry)
{
    PictureCacheEntry **link = &picwin_cache;
    while (*link && *link != entry)
        link = &(*link)->next;
    if (!*link)
        return;
    *link = entry->next;
    if (entry->bitmap && picwin_bitmap_deleter)
        picwin_bitmap_deleter(entry->bitmap);
    free(entry);
}

// Leaves the use count alone, so picwin_cache_add can test for a duplicate without making the
// entry look used. The path must not be null; both callers check that first.
PictureCacheEntry *picwin_cache_find(const char *path)
{
    for (PictureCacheEntry *e = picwin_cache; e; e = e->next)
        if (strcasecmp(e->path, path) == 0)
            return e;
    return nullptr;
}

}  // namespace

int picwin_cache_count()
{
    int n = 0;
    for (PictureCacheEntry *e = picwin_cache; e; e = e->next)
        n++;
    return n;
}

// The strict comparison keeps the earliest entry on a tie. New entries go to the tail, so with
// uses 3, 1, 1 the second entry goes, the older of the two.
int picwin_cache_remove_least_used()
{
    PictureCacheEntry *least = nullptr;
    for (PictureCacheEntry *e = picwin_cache; e; e = e->next)
        if (!least || e->uses < least->uses)
            least = e;
    if (!least)
        return 0;
    picwin_cache_drop(least);
    return 1;
}

uint64_t picwin_cache_bytes()
{
    uint64_t n = 0;
    for (PictureCacheEntry *e = picwin_cache; e; e = e->next)
        n += e->bytes;
    return n;
}

int picwin_cache_add(const char *path, COLORREF fill, HBITMAP bitmap, uint64_t bytes)
{
    // These refusals come before any eviction, so a duplicate or an oversized picture costs the
    // cache nothing. The size test also lets the loop below succeed: once the list is empty, bytes
    // alone fits the limit.
    if (!path || !bitmap || picwin_cache_find(path) || bytes > picwin_cache_max_bytes)
        return 0;
    // Both limits must hold with the new entry counted in. With a limit of 256 MB, 200 MB held and
    // 100 MB coming, entries go until at most 156 MB remain.
    while (picwin_cache_count() >= PICWIN_CACHE_MAX || picwin_cache_bytes() + bytes > picwin_cache_max_bytes)
        if (!picwin_cache_remove_least_used())
            break;
    // The zeroed block leaves next null, which ends the list once the entry is linked at the tail.
    // If this fails, the evictions above have already happened and the bitmap is still the
    // caller's.
    PictureCacheEntry *entry = (PictureCacheEntry *)calloc(1, sizeof(PictureCacheEntry));
    if (!entry)
        return 0;
    buf_copy(entry->path, sizeof entry->path, path);
    entry->fill = fill;
    entry->bitmap = bitmap;
    entry->bytes = bytes;
    entry->uses = 1;
    PictureCacheEntry **link = &picwin_cache;
    while (*link)
        link = &(*link)->next;
    *link = entry;
    return 1;
}

HBITMAP picwin_cache_get(const char *path, COLORREF fill, int remove)
{
    PictureCacheEntry *entry = path ? picwin_cache_find(path) : nullptr;
    if (!entry)
        return nullptr;
    // A stale entry has to go rather than stay beside a new one: picwin_cache_add refuses a path
    // that is already listed, so the picture decoded in the new colour could not be stored.
    if (remove || entry->fill != fill) {
        picwin_cache_drop(entry);
        return nullptr;
    }
    // The count stops at its maximum. Wrapping to 0 would turn the most used picture into the next
    // one evicted.
    if (entry->uses < UINT32_MAX)
        entry->uses++;
    return entry->bitmap;
}

void picwin_free_cache()
{
    while (picwin_cache)
        picwin_cache_drop(picwin_cache);
}

int picwin_load_making_room(int (*load)(void *data), void *data)
{
    int result = load(data);
    // Only a negative result is retried. Each retry costs one entry, so the loop ends at the
    // latest when the cache is empty, and the last negative result is returned.
    while (result < 0 && picwin_cache_remove_least_used())
        result = load(data);
    return result;
}

// ---- Packed DIBs ----------------------------------------------------------------------------

namespace {

uint32_t dib_u32(const unsigned char *p)
{
    // Built byte by byte, so the field needs no alignment. The casts come before the shifts
    // because a top byte of 0x80 or more shifted by 24 would not fit a signed int.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void dib_put_u32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

// Rows larger than this are no picture a window holds; it also keeps the sizes in range.
constexpr int64_t DIB_MAX_BYTES = (int64_t)1 << 30;

}  // namespace

// Takes no length, so the caller must pass a block that holds at least the 40 bytes of the
// smallest accepted header. The shape is written only on success.
int picwin_dib_shape(const unsigned char *dib, DibShape *shape)
{
    if (!dib || !shape)
        return 0;
    uint32_t header = dib_u32(dib);
    if (header < 40 || header > 1024)
        return 0;
    DibShape s{};
    s.width = (int32_t)dib_u32(dib + 4);
    s.height = (int32_t)dib_u32(dib + 8);
    s.bits = dib[14] | dib[15] << 8;
    s.compression = dib_u32(dib + 16);
    uint32_t used = dib_u32(dib + 32);
    // INT32_MIN has no positive counterpart in 32 bits, and picwin_rotate_dib negates a top-down
    // height as an int.
    if (s.width <= 0 || s.height == 0 || s.height == INT32_MIN)
        return 0;
    if (s.bits != 1 && s.bits != 4 && s.bits != 8 && s.bits != 16 && s.bits != 24 && s.bits != 32)
        return 0;
    if (s.compression != 0 && !(s.compression == 3 && (s.bits == 16 || s.bits == 32)))
        return 0;
    // A count of 0 or one beyond the depth means the full table: at 8 bits, 16 stays 16 while 0
    // becomes 256. Deeper pictures may still carry a table, which has to be skipped to reach the
    // pixels.
    if (s.bits <= 8)
        s.colours = used && used < (1u << s.bits) ? used : 1u << s.bits;
    else
        s.colours = used <= 256 ? used : 0;
    // Rows are padded to 4 bytes: 3 pixels at 24 bits are 72 bits, and (72 + 31) / 32 * 4 gives 12
    // bytes for 9 bytes of pixels.
    int64_t stride = ((int64_t)s.width * s.bits + 31) / 32 * 4;
    int64_t rows = s.height < 0 ? -(int64_t)s.height : s.height;
    if (stride * rows > DIB_MAX_BYTES)
        return 0;
    s.stride = (size_t)stride;
    // The three masks follow the header as 12 extra bytes only when it is the 40-byte one; longer
    // headers hold them inside. An 8-bit picture with 256 colours starts its pixels at 40 + 1024 =
    // 1064.
    s.bits_offset = header + (s.compression == 3 && header == 40 ? 12 : 0) + s.colours * 4;
    *shape = s;
    return 1;
}

namespace {

// The background as the destination stores it: a pixel value of its depth.
uint32_t rot_background_value(const unsigned char *dib, const DibShape &s, COLORREF colour)
{
    // A COLORREF has red in its lowest byte, while DIB pixels and table entries store blue first,
    // hence the reversed order below.
    unsigned r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    switch (s.bits) {
    case 32:
    case 24:
        return r << 16 | g << 8 | b;
    case 16: {
        // Offset 40 holds the red mask whether the masks follow a short header or sit inside a
        // longer one. A mask other than 0x7C00 is taken as the layout with 6 green bits. White
        // becomes 0x7FFF in the first layout and 0xFFFF in the second.
        uint32_t red_mask = s.compression == 3 ? dib_u32(dib + 40) : 0x7C00;
        if (red_mask == 0x7C00)
            return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
        return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    }
    case 8:
    case 4: {
        // The table ends where the pixels begin, so stepping back from bits_offset finds it
        // whatever header or masks come before. Only an exact match counts; a colour the table
        // lacks becomes index 0.
        const unsigned char *table = dib + s.bits_offset - s.colours * 4;
        for (uint32_t i = 0; i < s.colours; i++)
            if (table[i * 4] == b && table[i * 4 + 1] == g && table[i * 4 + 2] == r)
                return i;
        return 0;
    }
    default:
        return (colour & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
    }
}

// The leftmost pixel sits in the highest bits. At 1 bit, x = 10 reads byte 1 shifted right by 5;
// at 4 bits, an even x is the high half.
uint32_t rot_get(const unsigned char *row, int x, int bits)
{
    switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? row[x >> 1] & 0xF : row[x >> 1] >> 4;
    default: return row[x];
    }
}

// Changes only the pixel's own bits, so neighbours in the same byte survive. That also means the
// byte must already hold defined data.
void rot_put(unsigned char *row, int x, int bits, uint32_t v)
{
    switch (bits) {
    case 1: {
        unsigned char bit = (unsigned char)(0x80 >> (x & 7));
        row[x >> 3] = v ? row[x >> 3] | bit : row[x >> 3] & ~bit;
        break;
    }
    case 4:
        row[x >> 1] = (x & 1) ? (row[x >> 1] & 0xF0) | (v & 0xF) : (row[x >> 1] & 0x0F) | (v & 0xF) << 4;
        break;
    default: row[x] = (unsigned char)v; break;
    }
}

// floor() for values known to lie in int range, without the library call.
inline int rot_floor(double v)
{
    // The cast truncates towards zero, so negatives need the correction: -0.5 becomes 0, and since
    // -0.5 < 0 the result is -1.
    int t = (int)v;
    return t - (v < (double)t);
}

// Removes the tiny residue of the trigonometry. The cosine of 90 degrees comes out near 6e-17
// instead of 0, and ceil would turn such a trace into an extra row or column.
double rot_round6(double v)
{
    return num_round(v, 6);
}

}  // namespace

// Works backwards: each destination pixel is turned back to the source pixel it came from, so the
// result has no holes. Pixels that land outside the source keep the background laid down first.
// The source block must hold all the rows its header announces, and the caller frees the result
// with free.
unsigned char *picwin_rotate_dib(const unsigned char *dib, double angle, COLORREF background)
{
    DibShape s;
    if (!picwin_dib_shape(dib, &s) || !std::isfinite(angle))
        return nullptr;
    // fmod keeps the sign, so -90 becomes 270 after the addition. A tiny negative angle plus 360
    // can round to exactly 360, which the next test brings back to 0.
    double a = std::fmod(angle, 360.0);
    if (a < 0)
        a += 360.0;
    if (a >= 360.0)
        a = 0;
    static const double pi = strtod("3.14159265358979323846", nullptr);
    const double t = -a * pi / 180.0;
    const double c = rot_round6(std::cos(t)), sn = rot_round6(std::sin(t));
    const int sw = s.width, sh = s.height < 0 ? -s.height : s.height;
    // The box of the four turned corners sizes the result. For 4 x 2 at 90 degrees, c is 0 and sn
    // is -1: x runs from 0 to 2 and y from -4 to 0, giving 2 x 4.
    const double corners[4][2] = {{0, 0}, {(double)sw, 0}, {0, (double)sh}, {(double)sw, (double)sh}};
    double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    for (const auto &k : corners) {
        double x = rot_round6(c * k[0] - sn * k[1]), y = rot_round6(sn * k[0] + c * k[1]);
        min_x = x < min_x ? x : min_x;
        max_x = x > max_x ? x : max_x;
        min_y = y < min_y ? y : min_y;
        max_y = y > max_y ? y : max_y;
    }
    double span_w = std::ceil(max_x - min_x), span_h = std::ceil(max_y - min_y);
    int64_t dw = span_w < 1 ? 1 : (int64_t)span_w, dh = span_h < 1 ? 1 : (int64_t)span_h;
    int64_t stride = (dw * s.bits + 31) / 32 * 4;
    if (dw > INT32_MAX || dh > INT32_MAX || stride * dh > DIB_MAX_BYTES)
        return nullptr;
    size_t total = s.bits_offset + (size_t)(stride * dh);
    unsigned char *out = (unsigned char *)malloc(total);
    if (!out)
        return nullptr;
    // Header, masks and colour table carry over unchanged, so depth and palette indexes keep their
    // meaning. Only width, height and image size are rewritten, and the height keeps its sign so
    // the rows run the same way as in the source.
    memcpy(out, dib, s.bits_offset);
    dib_put_u32(out + 4, (uint32_t)dw);
    dib_put_u32(out + 8, (uint32_t)(s.height < 0 ? -dh : dh));
    dib_put_u32(out + 20, (uint32_t)(stride * dh));

    const uint32_t bg = rot_background_value(dib, s, background);
    const int bytes = s.bits >= 8 ? s.bits / 8 : 0;
    unsigned char *dst_bits = out + s.bits_offset;
    const unsigned char *src_bits = dib + s.bits_offset;
    const bool src_up = s.height > 0;
    // The background row, written once and copied to every row.
    unsigned char *first = dst_bits;
    // Clears the padding at the row's end and gives rot_put defined bytes to merge into, since
    // malloc leaves the block uninitialised.
    memset(first, 0, (size_t)stride);
    for (int64_t j = 0; j < dw; j++) {
        if (bytes)
            for (int b = 0; b < bytes; b++)
                first[j * bytes + b] = (unsigned char)(bg >> (8 * b));
        else
            rot_put(first, (int)j, s.bits, bg);
    }
    for (int64_t i = 1; i < dh; i++)
        memcpy(dst_bits + i * stride, first, (size_t)stride);

    // On turned axes, whole coordinates fall on a pixel's far edge, so floor would pick the next
    // one. In the 4 x 2 case at 90 degrees, the top-left destination pixel has vx = 4; taking 1
    // off gives column 3, the last source column.
    const int less_x = a >= 90 && a < 270, less_y = a >= 180;
    for (int64_t i = 0; i < dh; i++) {
        unsigned char *drow = dst_bits + (size_t)((src_up ? dh - 1 - i : i) * stride);
        const double y = min_y + (double)i;
        // The same products as c * x + sn * y and c * y - sn * x, the row's terms taken once.
        const double sy_term = sn * y, cy_term = c * y;
        for (int64_t j = 0; j < dw; j++) {
            const double x = min_x + (double)j;
            const double vx = c * x + sy_term, vy = cy_term - sn * x;
            // Drops far misses before the conversion to int. The margin of one is needed: vx equal
            // to sw is still valid when less_x pulls it back to sw - 1.
            if (vx < -1 || vy < -1 || vx >= sw + 1 || vy >= sh + 1)
                continue;
            int sx = rot_floor(vx) - less_x, sy = rot_floor(vy) - less_y;
            if (sx < 0 || sy < 0 || sx >= sw || sy >= sh)
                continue;
            const unsigned char *srow = src_bits + (size_t)(src_up ? sh - 1 - sy : sy) * s.stride;
            if (bytes)
                memcpy(drow + j * bytes, srow + (size_t)sx * bytes, (size_t)bytes);
            else
                rot_put(drow, (int)j, s.bits, rot_get(srow, sx, s.bits));
        }
    }
    return out;
}

// ---- Geometry and numbers -------------------------------------------------------------------

int picwin_dotted_outline(int left, int top, int right, int bottom, void (*put)(void *data, int x, int y), void *data)
{
    if (right <= left || bottom <= top)
        return 0;
    int k = 0, n = 0;
    auto step = [&](int x, int y) {
        // One counter runs through all four sides, so the dots keep their rhythm round the
        // corners. A 3 x 3 box has 8 outline pixels, and its 4 corners are put.
        if (k++ % 2 == 0) {
            put(data, x, y);
            n++;
        }
    };
    const int r = right - 1, b = bottom - 1;
    for (int x = left; x <= r; x++)
        step(x, top);
    for (int y = top + 1; y <= b; y++)
        step(r, y);
    // A box one row high has no separate bottom side; walking it would visit the top row twice.
    // The left side has the same guard for a box one column wide, and it stops below the top-left
    // corner.
    if (b > top)
        for (int x = r - 1; x >= left; x--)
            step(x, b);
    if (r > left)
        for (int y = b - 1; y > top; y--)
            step(left, y);
    return n;
}

int picwin_number(const char *word, int *value)
{
    if (!word)
        return 0;
    const char *p = word;
    int negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    // At least one digit must follow the sign, so "-" and ".5" are refused. The value is left
    // untouched on every refusal.
    if (*p < '0' || *p > '9')
        return 0;
    long long n = 0;
    // Digits past the limit are still consumed but no longer added, so n cannot overflow however
    // long the word is, and trailing letters are still noticed. "12.7" gives 12 and "-3.9" gives
    // -3.
    for (; *p >= '0' && *p <= '9'; p++)
        if (n <= PICWIN_COORD_LIMIT)
            n = n * 10 + (*p - '0');
    // A fraction is dropped, as a whole-number argument would read it.
    if (*p == '.') {
        for (p++; *p >= '0' && *p <= '9'; p++) {
        }
    }
    if (*p)
        return 0;
    if (n > PICWIN_COORD_LIMIT)
        n = PICWIN_COORD_LIMIT;
    *value = (int)(negative ? -n : n);
    return 1;
}

// Out-of-range sizes are not clamped to the nearer end: "5000" gives 1, not 4096.
int picwin_size(const char *word)
{
    int v = 0;
    if (!picwin_number(word, &v) || v < 1 || v > 4096)
        return 1;
    return v;
}

long long picwin_tiles(int x, int y, int w, int h, int tile_w, int tile_h, int canvas_w, int canvas_h,
                       void (*put)(void *data, int x, int y, int w, int h), void *data)
{
    if (w <= 0 || h <= 0 || tile_w <= 0 || tile_h <= 0)
        return 0;
    // The first column and row that reach past the canvas's left and top edges.
    const long long first_x = x < 0 ? (-(long long)x / tile_w) * tile_w : 0;
    // Skips whole tiles above the canvas while staying on the tile grid. With y = -25 and tiles 10
    // high, 25 / 10 * 10 = 20, so the first row lies at -5. The widening comes before the minus
    // because the smallest int cannot be negated.
    const long long first_y = y < 0 ? (-(long long)y / tile_h) * tile_h : 0;
    long long n = 0;
    for (long long ty = first_y; ty < h && y + ty < canvas_h; ty += tile_h)
        for (long long tx = first_x; tx < w && x + tx < canvas_w; tx += tile_w) {
            // Cuts the last tile to the area: w = 25 with tiles of 10 leaves 5 for the one at 20.
            const int cw = (int)(tx + tile_w > w ? w - tx : tile_w), ch = (int)(ty + tile_h > h ? h - ty : tile_h);
            put(data, (int)(x + tx), (int)(y + ty), cw, ch);
            n++;
        }
    return n;
}

int picwin_clip_copy(int width, int height, int src[4], int dst[4])
{
    // Widened so that position plus size cannot overflow an int. Both arrays stay as they were
    // when 0 is returned.
    const long long sx = src[0], sy = src[1], sw = src[2], sh = src[3];
    if (sw <= 0 || sh <= 0)
        return 0;
    const long long x0 = sx > 0 ? sx : 0, y0 = sy > 0 ? sy : 0;
    const long long x1 = sx + sw < width ? sx + sw : width, y1 = sy + sh < height ? sy + sh : height;
    if (x1 <= x0 || y1 <= y0)
        return 0;
    // Where a source column or row lands in the destination, as the stretch maps it.
    auto map = [](long long v, long long from, long long size, long long to, long long to_size) {
        return to + std::llround((double)(v - from) * (double)to_size / (double)size);
    };
    // Maps both edges and subtracts them, so an unclipped copy keeps its exact size. With src x
    // -10 and width 20 drawn at 0 with width 40, the clipped source runs from 0 to 10 and lands on
    // 20 to 40. A width of -40 placed at 40 gives 20 to 0, so the mirror survives. A strongly
    // shrunk copy can round to a destination size of 0 and still return 1.
    const long long dx0 = map(x0, sx, sw, dst[0], dst[2]), dx1 = map(x1, sx, sw, dst[0], dst[2]);
    const long long dy0 = map(y0, sy, sh, dst[1], dst[3]), dy1 = map(y1, sy, sh, dst[1], dst[3]);
    src[0] = (int)x0;
    src[1] = (int)y0;
    src[2] = (int)(x1 - x0);
    src[3] = (int)(y1 - y0);
    dst[0] = (int)dx0;
    dst[1] = (int)dy0;
    dst[2] = (int)(dx1 - dx0);
    dst[3] = (int)(dy1 - dy0);
    return 1;
}
