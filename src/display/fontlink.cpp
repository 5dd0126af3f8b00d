// Choosing fonts for wide text: splits a text into runs one font can draw, keeps the fonts
// it found with per-unit coverage so that a line drawn again costs no glyph queries, and
// lets fonts the service mapped go when they have not been used for three minutes.
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "display/fontlink.h"
#include "display/language_options.h"

const char fontlink_faces[FONTLINK_FACE_COUNT][BUF_NAME] = {"Microsoft Sans Serif", "Arial Unicode MS", "Tahoma",
                                                            "Arial"};

namespace {

const FontLinkProvider *fontlink_provider_now = nullptr;
bool fontlink_provider_set = false;
int fontlink_state = 0;  // 0 not tried, 1 ready, -1 failed
int fontlink_message_charset_value = 1;
uint8_t fontlink_base[FONTLINK_UNITS];
FontLinkEntry *fontlink_cache = nullptr;
int fontlink_count = 0;

// A window font's facts kept by what identifies it: plain, bold and underlined runs change the
// drawing font several times a line, and asking again walked the font's character map each time.
struct FontLinkKnown {
    FontLinkLogFont key;
    int32_t mapping;
    FontLinkEntry facts;  // the description, code pages and ranges (owned); no font or coverage
    uint32_t used;
};
constexpr int FONTLINK_KNOWN_MAX = 16;
FontLinkKnown fontlink_known[FONTLINK_KNOWN_MAX];
int fontlink_known_count = 0;
uint32_t fontlink_known_clock = 0;
// What identifies entry 0's font, when the provider could tell.
FontLinkLogFont fontlink_base_key;
int32_t fontlink_base_mapping = 0;
bool fontlink_base_keyed = false;
// The units whose answer in entry 0's coverage was set since it was bound: a new window font
// starts from no answers, and clearing these is cheaper than clearing every unit.
constexpr int FONTLINK_TOUCHED_MAX = 4096;
uint16_t fontlink_touched[FONTLINK_TOUCHED_MAX];
int fontlink_touched_count = 0;
bool fontlink_touched_all = false;

const FontLinkProvider *fontlink_prov()
{
    if (!fontlink_provider_set) {
        fontlink_provider_now = fontlink_system_provider();
        fontlink_provider_set = true;
    }
    return fontlink_provider_now;
}

bool fontlink_blank(uint16_t unit)
{
    return unit == ' ';
}

uint16_t fontlink_unit(const wchar_t *text, int i)
{
    // A host wchar_t is wider than a code unit: only its low 16 bits index the caches.
    return (uint16_t)text[i];
}

void fontlink_release_entry(FontLinkEntry *e)
{
    if (e->font && e->origin != FONTLINK_CALLERS)
        fontlink_provider_now->release_font(e->font, e->origin);
    std::free(e->ranges);
    std::free(e->coverage);
    std::memset(e, 0, sizeof *e);
}

void fontlink_set_coverage(int entry, uint16_t unit, uint8_t answer)
{
    FontLinkEntry &e = fontlink_cache[entry];
    if (!e.coverage)
        return;
    if (entry == 0 && !e.coverage[unit]) {
        if (fontlink_touched_count < FONTLINK_TOUCHED_MAX)
            fontlink_touched[fontlink_touched_count++] = unit;
        else
            fontlink_touched_all = true;
    }
    e.coverage[unit] = answer;
}

void fontlink_clear_touched(uint8_t *coverage)
{
    if (fontlink_touched_all)
        std::memset(coverage, 0, FONTLINK_UNITS);
    else
        for (int i = 0; i < fontlink_touched_count; i++)
            coverage[fontlink_touched[i]] = 0;
    fontlink_touched_count = 0;
    fontlink_touched_all = false;
}

bool fontlink_same_key(const FontLinkLogFont &a, int32_t a_mapping, const FontLinkLogFont &b, int32_t b_mapping)
{
    return a_mapping == b_mapping && a.height == b.height && a.width == b.width && a.escapement == b.escapement &&
           a.orientation == b.orientation && a.weight == b.weight && a.italic == b.italic &&
           a.underline == b.underline && a.strikeout == b.strikeout && a.charset == b.charset &&
           a.out_precision == b.out_precision && a.clip_precision == b.clip_precision && a.quality == b.quality &&
           a.pitch_family == b.pitch_family && std::strcmp(a.face, b.face) == 0;
}

void fontlink_known_free()
{
    for (int k = 0; k < fontlink_known_count; k++)
        std::free(fontlink_known[k].facts.ranges);
    std::memset(fontlink_known, 0, sizeof fontlink_known);
    fontlink_known_count = 0;
    fontlink_base_keyed = false;
    fontlink_touched_count = 0;
    fontlink_touched_all = false;
}

// Copies a filled entry's facts (ranges duplicated); false when out of memory.
bool fontlink_copy_facts(const FontLinkEntry &from, FontLinkEntry *to)
{
    uint16_t *ranges = nullptr;
    if (from.range_count > 0) {
        ranges = (uint16_t *)std::malloc(sizeof(uint16_t) * 2 * from.range_count);
        if (!ranges)
            return false;
        std::memcpy(ranges, from.ranges, sizeof(uint16_t) * 2 * from.range_count);
    }
    std::free(to->ranges);
    to->ranges = ranges;
    to->range_count = ranges ? from.range_count : 0;
    to->logfont = from.logfont;
    buf_copy(to->face, sizeof to->face, from.face);
    to->text_height = from.text_height;
    to->default_char = from.default_char;
    to->code_pages = from.code_pages;
    return true;
}

FontLinkKnown *fontlink_known_find(const FontLinkLogFont &key, int32_t mapping)
{
    for (int k = 0; k < fontlink_known_count; k++)
        if (fontlink_same_key(fontlink_known[k].key, fontlink_known[k].mapping, key, mapping)) {
            fontlink_known[k].used = ++fontlink_known_clock;
            return &fontlink_known[k];
        }
    return nullptr;
}

// Keeps a bound window font's facts, in place of the least recently used when the table is full.
void fontlink_known_store(const FontLinkLogFont &key, int32_t mapping, const FontLinkEntry &e)
{
    int slot = fontlink_known_count;
    if (slot == FONTLINK_KNOWN_MAX) {
        slot = 0;
        for (int k = 1; k < FONTLINK_KNOWN_MAX; k++)
            if (fontlink_known[k].used < fontlink_known[slot].used)
                slot = k;
    }
    FontLinkKnown &k = fontlink_known[slot];
    if (!fontlink_copy_facts(e, &k.facts))
        return;
    k.key = key;
    k.mapping = mapping;
    k.used = ++fontlink_known_clock;
    if (slot == fontlink_known_count)
        fontlink_known_count++;
}

bool fontlink_in_ranges(const FontLinkEntry &e, uint16_t unit)
{
    for (int r = 0; r < e.range_count; r++)
        if (unit >= e.ranges[2 * r] && unit <= e.ranges[2 * r + 1])
            return true;
    return false;
}

bool fontlink_covers(HDC dc, int entry, uint16_t unit)
{
    return fontlink_in_ranges(fontlink_cache[entry], unit) || fontlink_has_glyph(dc, entry, unit) == FONTLINK_HAS;
}

// Reads a font's description, code pages and ranges into an entry (its font selected).
void fontlink_fill_entry(HDC dc, FontLinkEntry *e, uint32_t pages_if_unknown)
{
    const FontLinkProvider *p = fontlink_provider_now;
    FontLinkInfo info{};
    if (p->describe(dc, e->font, &info)) {
        e->logfont = info.logfont;
        e->text_height = info.text_height;
        e->default_char = info.default_char;
        buf_copy(e->face, sizeof e->face, info.logfont.face);
    }
    uint32_t pages = 0;
    e->code_pages = p->font_code_pages(dc, e->font, &pages) ? pages : pages_if_unknown;
    std::free(e->ranges);
    e->ranges = nullptr;
    e->range_count = 0;
    uint16_t *pairs = nullptr;
    int count = 0;
    if (p->font_ranges(dc, &pairs, &count) && pairs && count > 0) {
        e->ranges = pairs;
        e->range_count = count;
    } else {
        std::free(pairs);
    }
}

// A free slot at the end of the cache; when it is full, entry 99 is released for the newcomer.
FontLinkEntry *fontlink_new_slot()
{
    if (fontlink_count >= FONTLINK_MAX_ENTRIES) {
        fontlink_release_entry(&fontlink_cache[FONTLINK_MAX_ENTRIES - 1]);
        fontlink_count = FONTLINK_MAX_ENTRIES - 1;
    }
    FontLinkEntry *e = &fontlink_cache[fontlink_count];
    std::memset(e, 0, sizeof *e);
    e->coverage = (uint8_t *)std::calloc(FONTLINK_UNITS, 1);
    if (!e->coverage)
        return nullptr;
    return e;
}

bool fontlink_ready(HDC dc)
{
    if (!g_lang_linking || !dc)
        return false;
    if (fontlink_state == 0)
        fontlink_init();
    return fontlink_state == 1;
}

// Binds entry 0 to the DC's current font.
bool fontlink_bind_base(HDC dc)
{
    const FontLinkProvider *p = fontlink_provider_now;
    HFONT font = p->dc_font(dc);
    if (!fontlink_cache) {
        fontlink_cache = (FontLinkEntry *)std::calloc(FONTLINK_MAX_ENTRIES, sizeof(FontLinkEntry));
        if (!fontlink_cache)
            return false;
        fontlink_count = 0;
    }
    FontLinkLogFont key{};
    int32_t mapping = 0;
    const bool keyed = p->identify && p->identify(dc, font, &key, &mapping);
    if (fontlink_count > 0 && fontlink_cache[0].font == font &&
        (!keyed || (fontlink_base_keyed && fontlink_same_key(key, mapping, fontlink_base_key, fontlink_base_mapping))))
        return true;
    FontLinkEntry *e = &fontlink_cache[0];
    uint8_t *coverage = nullptr;
    if (fontlink_count > 0 && e->coverage) {
        coverage = e->coverage;
        e->coverage = nullptr;
        fontlink_clear_touched(coverage);
    } else {
        coverage = (uint8_t *)std::calloc(FONTLINK_UNITS, 1);
        if (!coverage)
            return fontlink_count > 0;
        fontlink_touched_count = 0;
        fontlink_touched_all = false;
    }
    if (fontlink_count > 0)
        fontlink_release_entry(e);
    else
        fontlink_count = 1;
    e->font = font;
    e->origin = FONTLINK_CALLERS;
    e->coverage = coverage;
    FontLinkKnown *known = keyed ? fontlink_known_find(key, mapping) : nullptr;
    if (!known || !fontlink_copy_facts(known->facts, e)) {
        fontlink_fill_entry(dc, e, 0);
        e->logfont.height = e->text_height;
        if (keyed)
            fontlink_known_store(key, mapping, *e);
    }
    fontlink_base_key = key;
    fontlink_base_mapping = mapping;
    fontlink_base_keyed = keyed;
    e->last_use = p->now();
    return true;
}

void fontlink_use(HDC dc, int entry)
{
    fontlink_match_font(entry, 0);
    fontlink_provider_now->select(dc, fontlink_cache[entry].font);
    fontlink_cache[entry].last_use = fontlink_provider_now->now();
}

void fontlink_mark(int entry, const wchar_t *text, int count)
{
    for (int i = 0; i < count; i++) {
        uint16_t u = fontlink_unit(text, i);
        if (!fontlink_blank(u))
            fontlink_set_coverage(entry, u, FONTLINK_HAS);
    }
}

// The entry whose code pages meet the mask (entry 0 already lacks the first unit).
int fontlink_entry_for_pages(uint32_t pages)
{
    if (!pages)
        return -1;
    for (int e = 1; e < fontlink_count; e++)
        if (fontlink_cache[e].code_pages & pages)
            return e;
    return -1;
}

// The first fallback face not cached yet, or -1.
int fontlink_missing_face()
{
    for (int f = 0; f < FONTLINK_FACE_COUNT; f++) {
        bool cached = false;
        for (int e = 1; e < fontlink_count && !cached; e++)
            cached = fontlink_cache[e].origin == FONTLINK_MADE && strcasecmp(fontlink_cache[e].face, fontlink_faces[f]) == 0;
        if (!cached)
            return f;
    }
    return -1;
}

bool fontlink_is_fallback_face(const char *face)
{
    for (const char *f : fontlink_faces)
        if (strcasecmp(face, f) == 0)
            return true;
    return false;
}

// Makes a fallback face like entry 0's font; false when it cannot be made.
bool fontlink_add_face(HDC dc, int face)
{
    FontLinkLogFont lf = fontlink_cache[0].logfont;
    buf_copy(lf.face, sizeof lf.face, fontlink_faces[face]);
    if (lf.charset == 255)
        lf.charset = (uint8_t)fontlink_message_charset_value;
    HFONT font = fontlink_provider_now->make_font(&lf);
    if (!font)
        return false;
    FontLinkEntry *e = fontlink_new_slot();
    if (!e) {
        fontlink_provider_now->release_font(font, FONTLINK_MADE);
        return false;
    }
    e->font = font;
    e->origin = FONTLINK_MADE;
    fontlink_provider_now->select(dc, font);
    fontlink_fill_entry(dc, e, 0);
    e->logfont = lf;
    buf_copy(e->face, sizeof e->face, fontlink_faces[face]);
    e->last_use = fontlink_provider_now->now();
    fontlink_count++;
    fontlink_provider_now->select(dc, fontlink_cache[0].font);
    return true;
}

bool fontlink_same_ranges(const FontLinkEntry &a, const FontLinkEntry &b)
{
    return a.range_count == b.range_count &&
           (a.range_count == 0 || std::memcmp(a.ranges, b.ranges, sizeof(uint16_t) * 2 * a.range_count) == 0);
}

// Adds a font the service mapped; the entry that now holds it, or -1.
int fontlink_add_mapped(HDC dc, HFONT font, int origin, uint32_t pages)
{
    const FontLinkProvider *p = fontlink_provider_now;
    FontLinkEntry *e = fontlink_new_slot();
    if (!e) {
        p->release_font(font, origin);
        return -1;
    }
    int index = fontlink_count++;
    e->font = font;
    e->origin = origin;
    // The mapped font's own description, so that re-making it for another size keeps its face.
    FontLinkInfo info{};
    if (p->describe(dc, font, &info))
        e->logfont = info.logfont;
    fontlink_match_font(index, 0);
    p->select(dc, e->font);
    fontlink_fill_entry(dc, e, pages);
    e->last_use = p->now();
    for (int older = 1; older < index; older++) {
        FontLinkEntry &o = fontlink_cache[older];
        if (o.code_pages == e->code_pages && strcasecmp(o.face, e->face) == 0 && fontlink_same_ranges(o, *e)) {
            if (o.font && o.origin != FONTLINK_CALLERS)
                p->release_font(o.font, o.origin);
            o.font = e->font;
            o.origin = e->origin;
            o.logfont = e->logfont;
            o.last_use = e->last_use;
            e->font = nullptr;
            fontlink_release_entry(e);
            fontlink_count--;
            return older;
        }
    }
    return index;
}

// The code pages the leading units of a text share: their mask and count (at least 1).
struct FontLinkPages {
    uint16_t units[512];
    int n;
    uint32_t pages;
    int m;
};

void fontlink_text_pages(const wchar_t *text, int length, FontLinkPages *out)
{
    out->n = length < 512 ? length : 512;
    for (int i = 0; i < out->n; i++)
        out->units[i] = fontlink_unit(text, i);
    out->pages = 0;
    out->m = 0;
    if (!fontlink_provider_now->str_code_pages(out->units, out->n, fontlink_cache[0].code_pages, &out->pages, &out->m) ||
        out->m <= 0)
        out->m = 1;
    if (out->m > out->n)
        out->m = out->n;
}

// Selects the chosen entry for the m units the service grouped and goes on with the run after them.
int fontlink_take(HDC dc, int entry, const wchar_t *text, int length, int m)
{
    fontlink_mark(entry, text, m);
    int more = entry;
    int run = m + fontlink_measure_run(dc, text + m, length - m, &more);
    // Glyph queries select other fonts: the chosen one goes in last.
    fontlink_use(dc, entry);
    return run;
}

// The service may group units the DC's font draws (ASCII lies in every code page) with the
// ones it lacks: the group ends at the first unit after the first that the DC's font draws.
void fontlink_cap_to_base(HDC dc, FontLinkPages *pg)
{
    for (int i = 1; i < pg->m; i++) {
        uint16_t u = pg->units[i];
        if (!fontlink_blank(u) && !fontlink_base[u] && fontlink_covers(dc, 0, u)) {
            pg->m = i;
            return;
        }
    }
}

int fontlink_choose(HDC dc, const wchar_t *text, int length)
{
    const FontLinkProvider *p = fontlink_provider_now;
    FontLinkPages pg;
    bool asked = false;
    // Each pass adds one fallback face at most, so the faces and the service are reached in turn.
    for (int pass = 0; pass <= FONTLINK_FACE_COUNT; pass++) {
        int entry = -1;
        int run = fontlink_measure_run(dc, text, length, &entry);
        if (entry >= 0 && run > 0) {
            fontlink_use(dc, entry);
            return run;
        }
        if (!asked) {
            fontlink_text_pages(text, length, &pg);
            fontlink_cap_to_base(dc, &pg);
            asked = true;
        }
        int by_pages = fontlink_entry_for_pages(pg.pages);
        if (by_pages > 0)
            return fontlink_take(dc, by_pages, text, length, pg.m);
        int face = fontlink_missing_face();
        if (face >= 0) {
            if (fontlink_add_face(dc, face))
                continue;
            break;  // a face that cannot be made: the base coverage takes the units
        }
        HFONT mapped = p->map_font(dc, pg.pages, fontlink_cache[0].font);
        int origin = FONTLINK_MAPPED;
        if (!mapped) {
            mapped = p->map_font2(dc, pg.pages, pg.units[0]);
            origin = FONTLINK_MAPPED2;
        }
        if (mapped) {
            int chosen = fontlink_add_mapped(dc, mapped, origin, pg.pages);
            if (chosen > 0)
                return fontlink_take(dc, chosen, text, length, pg.m);
        }
        break;
    }
    if (!asked) {
        fontlink_text_pages(text, length, &pg);
        fontlink_cap_to_base(dc, &pg);
    }
    // No font has them: the DC's own font draws them from now on without a search.
    for (int i = 0; i < pg.m; i++)
        fontlink_base[pg.units[i]] = 1;
    int entry = 0;
    int run = fontlink_measure_run(dc, text, length, &entry);
    p->select(dc, fontlink_cache[0].font);
    fontlink_cache[0].last_use = p->now();
    return run > 0 ? run : 1;
}

}  // namespace

#ifndef _WIN32
// The host has no font-linking service: wide text keeps the DC's font.
const FontLinkProvider *fontlink_system_provider()
{
    return nullptr;
}
#endif

void fontlink_set_provider(const FontLinkProvider *provider)
{
    fontlink_free_all();
    fontlink_provider_now = provider ? provider : fontlink_system_provider();
    fontlink_provider_set = true;
    fontlink_state = 0;
}

int fontlink_init()
{
    if (fontlink_state != 0)
        return fontlink_state == 1;
    fontlink_state = -1;
    const FontLinkProvider *p = fontlink_prov();
    std::memset(fontlink_base, 0, sizeof fontlink_base);
    if (!p)
        return 0;
    fontlink_message_charset_value = p->message_charset();
    if (!p->setup())
        return 0;
    fontlink_state = 1;
    return 1;
}

void fontlink_free_all()
{
    const FontLinkProvider *p = fontlink_provider_now;
    if (fontlink_cache) {
        for (int e = 0; e < fontlink_count; e++)
            fontlink_release_entry(&fontlink_cache[e]);
        std::free(fontlink_cache);
        fontlink_cache = nullptr;
    }
    fontlink_count = 0;
    fontlink_known_free();
    std::memset(fontlink_base, 0, sizeof fontlink_base);
    if (fontlink_state == 1 && p)
        p->teardown();
    // Released for good: a later call does not set the service up again.
    if (fontlink_state == 1)
        fontlink_state = -1;
}

int fontlink_entry_count()
{
    return fontlink_count;
}

const FontLinkEntry *fontlink_entry(int index)
{
    return index >= 0 && index < fontlink_count ? &fontlink_cache[index] : nullptr;
}

int fontlink_base_covered(uint16_t unit)
{
    return fontlink_base[unit];
}

int fontlink_has_glyph(HDC dc, int entry, uint16_t unit)
{
    if (entry < 0 || entry >= fontlink_count)
        return FONTLINK_UNKNOWN;
    FontLinkEntry &e = fontlink_cache[entry];
    if (e.coverage && e.coverage[unit])
        return e.coverage[unit];
    const FontLinkProvider *p = fontlink_provider_now;
    p->select(dc, e.font);
    uint16_t index = 0;
    if (!p->glyph_index(dc, unit, &index))
        return FONTLINK_UNKNOWN;
    int answer = index != 0xFFFF && index != e.default_char && index != 31 ? FONTLINK_HAS : FONTLINK_NONE;
    fontlink_set_coverage(entry, unit, (uint8_t)answer);
    return answer;
}

int fontlink_match_font(int entry, int force)
{
    if (entry <= 0 || entry >= fontlink_count)
        return entry == 0 && fontlink_count > 0;
    FontLinkEntry &e = fontlink_cache[entry];
    const FontLinkLogFont &base = fontlink_cache[0].logfont;
    if (!force && e.logfont.height == base.height && e.logfont.weight == base.weight &&
        e.logfont.underline == base.underline)
        return 1;
    FontLinkLogFont lf = e.logfont;
    lf.height = base.height;
    lf.weight = base.weight;
    lf.underline = base.underline;
    if (lf.charset == 255)
        lf.charset = (uint8_t)fontlink_message_charset_value;
    HFONT font = fontlink_provider_now->make_font(&lf);
    if (!font)
        return 0;
    if (e.font && e.origin != FONTLINK_CALLERS)
        fontlink_provider_now->release_font(e.font, e.origin);
    e.font = font;
    e.origin = FONTLINK_MADE;
    e.logfont = lf;
    return 1;
}

int fontlink_measure_run(HDC dc, const wchar_t *text, int length, int *entry)
{
    if (!fontlink_cache || fontlink_count == 0 || !text || length <= 0)
        return 0;
    int chosen = *entry;
    if (chosen >= fontlink_count)
        chosen = -1;
    int i = 0;
    for (; i < length; i++) {
        uint16_t u = fontlink_unit(text, i);
        if (fontlink_blank(u))
            continue;
        if (chosen == 0) {
            // A run in the DC's font ends where it lacks the glyph.
            if (fontlink_base[u] || fontlink_covers(dc, 0, u))
                continue;
            break;
        }
        if (chosen < 0) {
            if (fontlink_base[u]) {
                chosen = 0;
                continue;
            }
            for (int e = 0; e < fontlink_count && chosen < 0; e++)
                if (fontlink_covers(dc, e, u))
                    chosen = e;
            if (chosen < 0)
                break;
            continue;
        }
        // A run in another font gives way to the DC's font wherever that one draws.
        if (fontlink_covers(dc, 0, u)) {
            uint16_t units[512];
            int n = length - i < 512 ? length - i : 512;
            for (int k = 0; k < n; k++)
                units[k] = fontlink_unit(text, i + k);
            uint32_t pages = 0;
            int count = 0;
            const uint32_t own = fontlink_cache[0].code_pages;
            // ASCII lies in every code page: sharing any with the DC's font is enough.
            if (!fontlink_provider_now->str_code_pages(units, n, own, &pages, &count) || (pages & own)) {
                if (count > n)
                    count = n;
                for (int k = 0; k < count; k++)
                    if (!fontlink_blank(units[k]))
                        fontlink_set_coverage(0, units[k], FONTLINK_HAS);
                break;
            }
            fontlink_set_coverage(0, u, FONTLINK_NONE);
        }
        if (!fontlink_covers(dc, chosen, u))
            break;
    }
    // A text of blanks alone goes with the DC's font.
    if (chosen < 0 && i == length)
        chosen = 0;
    *entry = chosen;
    return i;
}

void fontlink_expire()
{
    if (!fontlink_cache)
        return;
    const uint32_t now = fontlink_provider_now->now();
    for (int e = 1; e < fontlink_count;) {
        FontLinkEntry &x = fontlink_cache[e];
        if (now - x.last_use <= FONTLINK_EXPIRY_MS) {
            e++;
            continue;
        }
        if (fontlink_is_fallback_face(x.face) && x.origin == FONTLINK_MADE) {
            x.last_use = now;
            e++;
            continue;
        }
        fontlink_release_entry(&x);
        std::memmove(&fontlink_cache[e], &fontlink_cache[e + 1], sizeof(FontLinkEntry) * (fontlink_count - e - 1));
        fontlink_count--;
        std::memset(&fontlink_cache[fontlink_count], 0, sizeof(FontLinkEntry));
    }
}

int text_draw_with_fallback(HDC dc, const wchar_t *text, int length, int mode, const char *label, int fill)
{
    (void)label;
    if (!fontlink_ready(dc))
        return 0;
    const FontLinkProvider *p = fontlink_provider_now;
    if (mode == 2) {
        if (fontlink_count > 0) {
            p->select(dc, fontlink_cache[0].font);
            fontlink_cache[0].last_use = p->now();
            fontlink_expire();
        }
        return 0;
    }
    if (mode == 0) {
        if (!fontlink_bind_base(dc))
            return 0;
    } else {
        if (fontlink_count == 0)
            return 0;
        p->select(dc, fontlink_cache[0].font);
    }
    if (!text || length <= 0)
        return 0;
    if (!fill)
        return fontlink_choose(dc, text, length);
    int first = 0;
    for (int done = 0; done < length;) {
        if (done > 0)
            p->select(dc, fontlink_cache[0].font);
        int take = fontlink_choose(dc, text + done, length - done);
        if (take <= 0 || take > length - done)
            take = length - done;
        if (done == 0)
            first = take;
        done += take;
    }
    text_draw_with_fallback(dc, nullptr, 0, 2, label, 0);
    return first;
}
