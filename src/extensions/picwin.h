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
// same file, and by picwin_free_cache. A bitmap taken with picwin_cache_get stays the
// entry's: the caller draws with it before anything else touches the cache and never
// deletes it.
struct PictureCacheEntry {
    char path[1076];     // full path, compared without regard to case
    HBITMAP bitmap;
    uint32_t uses;       // 1 when added, one more per use
    PictureCacheEntry *next;
};

constexpr int PICWIN_CACHE_MAX = 50;

extern PictureCacheEntry *picwin_cache;
// Deletes a cached bitmap; tests swap it to count deletions.
extern void (*picwin_bitmap_deleter)(HBITMAP bitmap);
void picwin_delete_bitmap(HBITMAP bitmap);

// 1 when the cache took the bitmap (the entry is new), 0 when the path is there already or
// memory ran out: the caller still owns the bitmap then.
int picwin_cache_add(const char *path, HBITMAP bitmap);
// The cached bitmap of the path (its uses grow), or null; with remove the entry is dropped
// instead and null returned.
HBITMAP picwin_cache_get(const char *path, int remove);
// Removes the least used entry (the first of the smallest count); 0 when the cache is empty.
int picwin_cache_remove_least_used();
int picwin_cache_count();
void picwin_free_cache();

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

// The command handlers.
int cmd_draw_shape(CommandContext *cmd);
int cmd_drawtext(CommandContext *cmd);
int cmd_drawscroll(CommandContext *cmd);
int cmd_drawcopy(CommandContext *cmd);
int cmd_drawpic(CommandContext *cmd);
int cmd_drawrot(CommandContext *cmd);
int cmd_drawsave(CommandContext *cmd);

enum { DRAW_DOT = 1, DRAW_LINE = 2, DRAW_RECT = 3, DRAW_FILL = 4, DRAW_REPLACE = 5 };
