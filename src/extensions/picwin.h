// Picture windows: the cache of decoded pictures, the rotation of packed DIBs, the small
// geometry of the drawing commands, and the command handlers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/text.h"
#include "core/wintypes.h"

struct CommandContext;

// One cached picture. Made by picwin_cache_add, freed (with its bitmap) when it is the least
// used one and room or memory is wanted, when a /drawpic without the cache switch draws the
// same file, when the same file is asked for with another fill colour, and by
// picwin_free_cache. A bitmap taken with picwin_cache_get stays the entry's: the caller draws
// with it before anything else touches the cache and never deletes it.
struct PictureCacheEntry {
    char path[1076];     // full path, compared without regard to case
    COLORREF fill;       // the colour the picture's transparent pixels were decoded in
    HBITMAP bitmap;
    uint64_t bytes;      // the bitmap's pixels, counted against picwin_cache_max_bytes
    uint32_t uses;       // 1 when added, one more per use
    PictureCacheEntry *next;
};

constexpr int PICWIN_CACHE_MAX = 50;
// The bytes all cached bitmaps may hold together; a larger picture is not kept. Tests lower it.
extern uint64_t picwin_cache_max_bytes;

extern PictureCacheEntry *picwin_cache;
// Deletes a cached bitmap; tests swap it to count deletions.
extern void (*picwin_bitmap_deleter)(HBITMAP bitmap);
void picwin_delete_bitmap(HBITMAP bitmap);

// 1 when the cache took the bitmap (the entry is new), making room by removing the least
// used entries; 0 when the path is there already, the bitmap alone is more than the cache may
// hold, or memory ran out: the caller still owns the bitmap then.
int picwin_cache_add(const char *path, COLORREF fill, HBITMAP bitmap, uint64_t bytes);
// The cached bitmap of the path (its uses grow), or null. An entry decoded with another fill
// colour is stale: it is dropped and null returned. With remove the entry is dropped instead
// and null returned.
HBITMAP picwin_cache_get(const char *path, COLORREF fill, int remove);
// Removes the least used entry (the first of the smallest count); 0 when the cache is empty.
int picwin_cache_remove_least_used();
int picwin_cache_count();
// The bytes the cached bitmaps hold.
uint64_t picwin_cache_bytes();
void picwin_free_cache();
// Runs load (1 loaded, 0 no picture, -1 short of memory) and, while memory is short, gives
// up the least used cached picture and tries again. A file that is broken or too large
// costs the cache nothing.
int picwin_load_making_room(int (*load)(void *data), void *data);

// A rotated copy of a packed DIB (1, 4, 8, 16, 24 or 32 bits, uncompressed or 16/32-bit
// bit fields) by angle degrees, counter-clockwise on the screen, in a box that holds all of
// it; what the picture does not cover is the background (an RGB value). A new malloc block,
// or null for an unusable DIB or no memory.
unsigned char *picwin_rotate_dib(const unsigned char *dib, double angle, COLORREF background);

// Fields of a packed DIB's header, and the offset of its pixel rows (header, masks and
// colour table); 0 when the header cannot be one.
struct DibShape {
    int32_t width, height;   // height below 0: rows run top-down
    int bits;
    uint32_t compression;
    uint32_t colours;        // colour table entries
    size_t bits_offset;
    size_t stride;
};
int picwin_dib_shape(const unsigned char *dib, DibShape *shape);

// The outline pixels of the box (left, top)-(right, bottom) (right and bottom excluded) in
// the order a dotted outline walks them: clockwise from the top-left corner. Calls put for
// every second one, starting with the first; returns how many it put.
int picwin_dotted_outline(int left, int top, int right, int bottom, void (*put)(void *data, int x, int y), void *data);

// A drawing command's number: an optional sign and digits, limited to +-PICWIN_COORD_LIMIT
// so GDI never sees values it overflows on. 0 when the word is no whole number.
constexpr int PICWIN_COORD_LIMIT = 1 << 24;
int picwin_number(const char *word, int *value);
// A pen or dot size: 1 to 4096, anything else 1.
int picwin_size(const char *word);

// Tiles of tile_w x tile_h laid from (x, y) across a w x h area, row by row, the last of each
// row and the last row cut at the area's right and bottom edges. Only the tiles that meet the
// canvas (0, 0)-(canvas_w, canvas_h) are put, so an area far larger than the canvas costs no
// more than the canvas holds. Returns how many were put.
long long picwin_tiles(int x, int y, int w, int h, int tile_w, int tile_h, int canvas_w, int canvas_h,
                       void (*put)(void *data, int x, int y, int w, int h), void *data);

// A copy's boxes cut to what its source holds: src (x, y, w, h, sizes above 0) to the
// source's width x height, and dst (x, y, w, h, a negative size mirrors) in step with it,
// scaled as the copy stretches. 0 when none of the source box lies on the source.
int picwin_clip_copy(int width, int height, int src[4], int dst[4]);

// The command handlers.
int cmd_draw_shape(CommandContext *cmd);
int cmd_drawtext(CommandContext *cmd);
int cmd_drawscroll(CommandContext *cmd);
int cmd_drawcopy(CommandContext *cmd);
int cmd_drawpic(CommandContext *cmd);
int cmd_drawrot(CommandContext *cmd);
int cmd_drawsave(CommandContext *cmd);

enum { DRAW_DOT = 1, DRAW_LINE = 2, DRAW_RECT = 3, DRAW_FILL = 4, DRAW_REPLACE = 5 };
