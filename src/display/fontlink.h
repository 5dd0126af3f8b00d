// Glyph fallback for Unicode text: fonts linked in for characters the window font lacks.
//
// The choice of fonts (runs, coverage caches, the fallback faces, expiry) is portable; the
// font-linking service and the GDI calls under it sit behind one small provider, the
// system's in the program and a fake in tests.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/wintypes.h"

// Releases every cached font and both font-linking interfaces (shutdown).
void fontlink_free_all();
// Sets the service up: 1 when ready. Done once per run; a failure is not retried.
int fontlink_init();
// Picks the font for the start of a wide text and selects it into dc: the number of its
// characters that font draws, 0 when nothing applies (the DC's own font then draws the
// text). mode 0 starts a run, 1 goes on, 2 ends it (the DC's font goes back); label names
// the calling site; fill walks the whole text once to fill the caches.
int text_draw_with_fallback(HDC dc, const wchar_t *text, int length, int mode, const char *label, int fill);

// Glyph answers.
enum { FONTLINK_UNKNOWN = 0, FONTLINK_HAS = 1, FONTLINK_NONE = 2 };
// Where a cached font came from, which says how it is released.
enum { FONTLINK_CALLERS = 0, FONTLINK_MAPPED = 1, FONTLINK_MAPPED2 = 2, FONTLINK_MADE = 3 };
constexpr int FONTLINK_MAX_ENTRIES = 100;
// One flag per UTF-16 code unit, U+FFFF included.
constexpr int FONTLINK_UNITS = 65536;
constexpr uint32_t FONTLINK_EXPIRY_MS = 180000;
constexpr int FONTLINK_FACE_COUNT = 4;

// The parts of a font's description the choice needs (the provider keeps the rest).
struct FontLinkLogFont {
    int32_t height, width, escapement, orientation, weight;
    uint8_t italic, underline, strikeout, charset, out_precision, clip_precision, quality, pitch_family;
    char face[BUF_NAME];  // UTF-8
};

// What the provider tells of a font selected into a DC.
struct FontLinkInfo {
    FontLinkLogFont logfont;
    int32_t text_height;   // the TEXTMETRIC height
    uint16_t default_char;
};

struct FontLinkEntry {
    HFONT font;
    char face[BUF_PATH];
    int origin;
    uint32_t code_pages;
    uint16_t *ranges;  // pairs of first and last code unit
    int range_count;
    FontLinkLogFont logfont;
    int32_t text_height;
    uint16_t default_char;
    uint8_t *coverage;  // FONTLINK_UNITS entries: 0 not asked, 1 has a glyph, 2 has none
    uint32_t last_use;
};

// The font-linking service and the GDI calls the choice needs.
struct FontLinkProvider {
    // Creates the service's objects: 1 when both font-link interfaces are there.
    int (*setup)();
    // Releases the service's objects.
    void (*teardown)();
    // The charset of the system message font.
    int (*message_charset)();
    HFONT (*dc_font)(HDC dc);
    void (*select)(HDC dc, HFONT font);
    // Describes a font (selected into dc for the metrics); 1 when done.
    int (*describe)(HDC dc, HFONT font, FontLinkInfo *out);
    // The code pages of a font; 1 when the service answered.
    int (*font_code_pages)(HDC dc, HFONT font, uint32_t *pages);
    // The Unicode ranges of the font selected into dc: a malloc'd array of pairs and their
    // count; 0 when the service cannot tell.
    int (*font_ranges)(HDC dc, uint16_t **pairs, int *count);
    // The glyph index of one code unit in the font selected into dc (0xFFFF missing); 0 when
    // glyph indices cannot be asked.
    int (*glyph_index)(HDC dc, uint16_t unit, uint16_t *index);
    // The code pages the leading units of a text share, and how many share them; 1 when done.
    int (*str_code_pages)(const uint16_t *text, int length, uint32_t priority, uint32_t *pages, int *count);
    // The service's font for code pages like the base font (first form) or for one unit
    // (second form); null when it has none.
    HFONT (*map_font)(HDC dc, uint32_t pages, HFONT base);
    HFONT (*map_font2)(HDC dc, uint32_t pages, uint16_t unit);
    HFONT (*make_font)(const FontLinkLogFont *logfont);
    void (*release_font)(HFONT font, int origin);
    uint32_t (*now)();
    // What tells one font on a DC from another, read without selecting it: the font's
    // description (a handle may name another font once the first is deleted) and the DC's
    // mapping mode; 0 when it cannot be read. Null: a window font's facts are asked again at
    // every change of font.
    int (*identify)(HDC dc, HFONT font, FontLinkLogFont *out, int32_t *mapping);
};
// Null puts the system's back (tests install a fake). Frees the cache and allows setup again.
void fontlink_set_provider(const FontLinkProvider *provider);
const FontLinkProvider *fontlink_system_provider();

// The cache, for tests and the benchmark.
extern const char fontlink_faces[FONTLINK_FACE_COUNT][BUF_NAME];
int fontlink_entry_count();
const FontLinkEntry *fontlink_entry(int index);
// The base coverage flag of a code unit: 1 when no font was found for it.
int fontlink_base_covered(uint16_t unit);

// 1 has a glyph, 2 has none, 0 cannot tell.
int fontlink_has_glyph(HDC dc, int entry, uint16_t unit);
// Re-makes an entry's font with entry 0's height, weight and underline (without force only
// when they differ): 1 when it matches.
int fontlink_match_font(int entry, int force);
// Units of one run from the start of text, with the entry that draws it (-1 in: none yet).
int fontlink_measure_run(HDC dc, const wchar_t *text, int length, int *entry);
// Drops mapped fonts unused for FONTLINK_EXPIRY_MS; the fallback faces stay.
void fontlink_expire();
