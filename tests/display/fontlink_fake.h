// A font-linking service for tests: fonts are numbered handles on one DC, each covering
// the scripts its face is given; every glyph query, font made, mapped and released is
// counted, and the clock is the test's.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "display/fontlink.h"

namespace fontlink_fake {

// Scripts a fake font can cover.
enum : uint32_t { LATIN = 1, CJK = 2, CYRILLIC = 4, PRIVATE = 8 };
// Code-page bits the fake service reports for them.
constexpr uint32_t CP_LATIN = 0x1, CP_CYRILLIC = 0x4, CP_CJK = 0x40000;

inline uint32_t script_of(uint16_t u)
{
    if (u < 0x250)
        return LATIN;
    if (u >= 0x400 && u < 0x500)
        return CYRILLIC;
    if ((u >= 0x3000 && u < 0x3100) || (u >= 0x4E00 && u < 0xA000))
        return CJK;
    if (u >= 0xE000 && u < 0xF900)
        return PRIVATE;
    return 0;
}

inline uint32_t pages_of(uint32_t scripts)
{
    return ((scripts & LATIN) ? CP_LATIN : 0) | ((scripts & CYRILLIC) ? CP_CYRILLIC : 0) | ((scripts & CJK) ? CP_CJK : 0);
}

struct Font {
    std::string face;
    int height = 16, weight = 400, underline = 0, charset = 0;
    uint32_t scripts = 0;
    uint16_t only = 0;  // a mapped font for one private unit covers that unit alone
    bool released = false;
    int origin = -1;
    std::vector<uint16_t> ranges;
};

struct State {
    std::vector<Font> fonts{Font{}};  // handle 0 unused
    int current = 0;
    std::map<std::string, uint32_t> face_scripts;  // what a made face covers
    int map1_works = 1, map2_works = 1;
    uint32_t map_scripts = CJK;  // what a mapped font covers
    std::string map_face = "Mapped";
    bool map_face_per_unit = false;  // private units: one face per unit
    bool give_ranges = false;
    int setup_ok = 1;
    int setups = 0, teardowns = 0, glyph_calls = 0, made = 0, map1_calls = 0, map2_calls = 0;
    int describes = 0, range_calls = 0;
    std::vector<std::pair<int, int>> releases;  // handle, origin
    std::map<std::pair<int, uint16_t>, int> asked;  // glyph queries by font and unit
    int repeats = 0;                                // queries of a font and unit asked before
    uint32_t clock = 1000;
};

inline State &st()
{
    static State s;
    return s;
}

inline HDC dc()
{
    return (HDC)(intptr_t)1;
}

inline int id(HFONT f)
{
    return (int)(intptr_t)f;
}

inline HFONT add(const Font &f)
{
    st().fonts.push_back(f);
    return (HFONT)(intptr_t)(st().fonts.size() - 1);
}

inline bool covers(const Font &f, uint16_t u)
{
    if (f.only)
        return u == f.only;
    return (script_of(u) & f.scripts) != 0;
}

inline int p_setup()
{
    st().setups++;
    return st().setup_ok;
}
inline void p_teardown() { st().teardowns++; }
inline int p_charset() { return 1; }
inline HFONT p_dc_font(HDC) { return (HFONT)(intptr_t)st().current; }
inline void p_select(HDC, HFONT f) { st().current = id(f); }

inline int p_describe(HDC, HFONT f, FontLinkInfo *out)
{
    int k = id(f);
    if (k <= 0 || k >= (int)st().fonts.size())
        return 0;
    st().describes++;
    const Font &x = st().fonts[k];
    std::memset(out, 0, sizeof *out);
    out->logfont.height = x.height;
    out->logfont.weight = x.weight;
    out->logfont.underline = (uint8_t)x.underline;
    out->logfont.charset = (uint8_t)x.charset;
    std::strncpy(out->logfont.face, x.face.c_str(), sizeof out->logfont.face - 1);
    out->text_height = x.height;
    out->default_char = 0x1F;
    return 1;
}

inline int p_font_pages(HDC, HFONT f, uint32_t *pages)
{
    int k = id(f);
    if (k <= 0 || k >= (int)st().fonts.size())
        return 0;
    *pages = pages_of(st().fonts[k].scripts);
    return 1;
}

inline int p_ranges(HDC, uint16_t **pairs, int *count)
{
    st().range_calls++;
    const Font &x = st().fonts[st().current];
    if (!st().give_ranges || x.ranges.empty())
        return 0;
    *pairs = (uint16_t *)std::malloc(sizeof(uint16_t) * x.ranges.size());
    std::memcpy(*pairs, x.ranges.data(), sizeof(uint16_t) * x.ranges.size());
    *count = (int)x.ranges.size() / 2;
    return 1;
}

inline int p_glyph(HDC, uint16_t u, uint16_t *index)
{
    st().glyph_calls++;
    if (st().asked[{st().current, u}]++)
        st().repeats++;
    *index = covers(st().fonts[st().current], u) ? 100 : 0xFFFF;
    return 1;
}

// Like the real service, ASCII lies in every code page, so it joins any group.
inline uint32_t unit_pages(uint16_t u)
{
    return u < 0x80 ? (CP_LATIN | CP_CYRILLIC | CP_CJK) : pages_of(script_of(u));
}

inline int p_str_pages(const uint16_t *text, int length, uint32_t, uint32_t *pages, int *count)
{
    int i = 0;
    while (i < length && text[i] == ' ')
        i++;
    uint32_t mask = i < length ? unit_pages(text[i]) : CP_LATIN;
    if (i < length)
        i++;
    if (mask)
        while (i < length && (text[i] == ' ' || (unit_pages(text[i]) & mask))) {
            mask &= text[i] == ' ' ? mask : unit_pages(text[i]);
            i++;
        }
    *pages = mask;
    *count = i;
    return 1;
}

inline HFONT mapped(uint32_t pages, uint16_t unit, int origin)
{
    Font f;
    f.face = st().map_face;
    f.scripts = st().map_scripts;
    f.height = st().fonts[1].height;
    f.origin = origin;
    if (script_of(unit) == PRIVATE && st().map_face_per_unit) {
        f.face = "Private " + std::to_string(unit);
        f.only = unit;
    }
    (void)pages;
    return add(f);
}

inline HFONT p_map(HDC, uint32_t pages, HFONT)
{
    st().map1_calls++;
    // The first form only knows the code pages: it has nothing for units without one.
    return st().map1_works && pages ? mapped(pages, 0, 1) : nullptr;
}

inline HFONT p_map2(HDC, uint32_t pages, uint16_t unit)
{
    st().map2_calls++;
    return st().map2_works ? mapped(pages, unit, 2) : nullptr;
}

inline HFONT p_make(const FontLinkLogFont *lf)
{
    st().made++;
    Font f;
    f.face = lf->face;
    f.height = lf->height;
    f.weight = lf->weight;
    f.underline = lf->underline;
    f.charset = lf->charset;
    auto it = st().face_scripts.find(f.face);
    f.scripts = it == st().face_scripts.end() ? 0 : it->second;
    // A re-made mapped font keeps what it covered.
    for (const Font &o : st().fonts)
        if (o.face == f.face && o.only)
            f.only = o.only;
    return add(f);
}

inline void p_release(HFONT f, int origin)
{
    st().releases.push_back({id(f), origin});
    if (id(f) > 0 && id(f) < (int)st().fonts.size())
        st().fonts[id(f)].released = true;
}

inline uint32_t p_now() { return st().clock; }

// What tells the fonts apart: their description, as a font's handle may be given again.
inline int p_identify(HDC, HFONT f, FontLinkLogFont *out, int32_t *mapping)
{
    FontLinkInfo info;
    int k = id(f);
    if (k <= 0 || k >= (int)st().fonts.size())
        return 0;
    const int describes = st().describes;
    p_describe(nullptr, f, &info);
    st().describes = describes;
    *out = info.logfont;
    *mapping = 1;
    return 1;
}

// identified: the provider tells fonts apart by description, so known window fonts are not asked again.
inline const FontLinkProvider *provider(bool identified = false)
{
    static const FontLinkProvider p = {p_setup,   p_teardown, p_charset, p_dc_font, p_select,    p_describe,
                                       p_font_pages, p_ranges, p_glyph,  p_str_pages, p_map,      p_map2,
                                       p_make,    p_release,  p_now};
    static const FontLinkProvider q = {p_setup,   p_teardown, p_charset, p_dc_font, p_select,    p_describe,
                                       p_font_pages, p_ranges, p_glyph,  p_str_pages, p_map,      p_map2,
                                       p_make,    p_release,  p_now,     p_identify};
    return identified ? &q : &p;
}

// A fresh service with a Latin window font (handle 1) selected into the DC.
inline void reset(bool identified = false)
{
    fontlink_free_all();  // releases the last test's fonts while their records are there
    st() = State{};
    Font window;
    window.face = "Window";
    window.scripts = LATIN;
    add(window);
    st().current = 1;
    fontlink_set_provider(provider(identified));
}

// The fonts still held: made or mapped, not released.
inline int live_fonts()
{
    int n = 0;
    for (size_t k = 2; k < st().fonts.size(); k++)
        n += !st().fonts[k].released;
    return n;
}

}  // namespace fontlink_fake
