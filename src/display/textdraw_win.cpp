#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "core/colour_code.h"
#include "core/dbcs.h"
#include "core/options.h"
#include "core/process.h"
#include "core/text.h"
#include "core/utf8.h"
#include "display/colour.h"
#include "display/font.h"
#include "display/fontlink.h"
#include "display/language_options.h"
#include "display/textdraw.h"
#include "display/textfmt.h"
#include "win/window.h"

namespace {

typedef int(WINAPI *DrawTextWFn)(HDC, LPCWSTR, int, LPRECT, UINT);

DrawTextWFn draw_text_w()
{
    static bool looked = false;
    static DrawTextWFn fn = nullptr;
    if (!looked) {
        looked = true;
        HMODULE user32 = GetModuleHandleA("user32.dll");
        if (user32)
            fn = (DrawTextWFn)(void *)GetProcAddress(user32, "DrawTextW");
    }
    return fn;
}

int wide_length(const wchar_t *text, int length)
{
    return length >= 0 ? length : (int)wcslen(text);
}

int bold_weight(int weight)
{
    return weight == 400 ? 700 : 400;
}

}  // namespace

int text_draw_call(HDC dc, const void *text, int length, RECT *rect, UINT format, int kind)
{
    if (kind == TEXT_KIND_WIDE) {
        DrawTextWFn fn = draw_text_w();
        return fn ? fn(dc, (const wchar_t *)text, length, rect, format) : 0;
    }
    return DrawTextA(dc, (const char *)text, length, rect, format);
}

namespace {

// A run of printable ASCII measures as the sum of its characters' advances. The advances (and
// the overhang) are read once per font, the advances trusted only when the font's own measure
// of whole texts agrees; text is measured run by run while lines wrap, with the font changed
// at every bold code, and asking the system each time was most of the cost of printing.
struct AsciiWidths {
    LOGFONTA font;
    int dpi;
    int overhang;  // the font's, read with the widths
    bool usable;
    int width[95];
};
// A deque: a device keeps a pointer to its font's record while others are added.
std::deque<AsciiWidths> ascii_tables;

int ascii_sum(const AsciiWidths &t, const char *text, int length)
{
    int sum = 0;
    for (int i = 0; i < length; i++)
        sum += t.width[(unsigned char)text[i] - 0x20];
    return sum;
}

int measured_extent(HDC dc, const char *text, int length)
{
    RECT r = {0, 0, 0, 0};
    SIZE size = {0, 0};
    if (text_draw_call(dc, text, length, &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP, TEXT_KIND_ANSI))
        size.cx = r.right - r.left;
    if (size.cx == 0)
        GetTextExtentPoint32A(dc, text, length, &size);
    return size.cx;
}

// The horizontal resolution of a DC. Screen and memory DCs share the screen's for the
// program's life, asked once: under Wine each question checks the display set-up with the
// server, and the fonts' facts are looked up for every printed line.
int dc_dpi(HDC dc)
{
    static int screen = 0;
    const DWORD kind = GetObjectType(dc);
    if (kind != OBJ_DC && kind != OBJ_MEMDC)
        return GetDeviceCaps(dc, LOGPIXELSX);
    if (!screen) {
        HDC desktop = GetDC(nullptr);
        screen = desktop ? GetDeviceCaps(desktop, LOGPIXELSX) : 0;
        if (desktop)
            ReleaseDC(nullptr, desktop);
        if (screen <= 0)
            return GetDeviceCaps(dc, LOGPIXELSX);
    }
    return screen;
}

// The record of the font selected into dc (made on first sight), or null when there is none
// or too many fonts were seen.
const AsciiWidths *font_facts(HDC dc)
{
    HGDIOBJ current = GetCurrentObject(dc, OBJ_FONT);
    LOGFONTA lf;
    std::memset(&lf, 0, sizeof lf);
    if (!current || !GetObjectA(current, sizeof lf, &lf))
        return nullptr;
    const int dpi = dc_dpi(dc);
    const size_t numbers = offsetof(LOGFONTA, lfFaceName);
    for (const AsciiWidths &t : ascii_tables)
        if (t.dpi == dpi && std::memcmp(&t.font, &lf, numbers) == 0 &&
            std::strncmp(t.font.lfFaceName, lf.lfFaceName, LF_FACESIZE) == 0)
            return &t;
    if (ascii_tables.size() >= 64)
        return nullptr;
    AsciiWidths t;
    std::memset(&t, 0, sizeof t);
    t.font = lf;
    t.dpi = dpi;
    TEXTMETRICA tm;
    t.overhang = GetTextMetricsA(dc, &tm) ? tm.tmOverhang : 0;
    INT widths[95];
    t.usable = GetCharWidth32A(dc, 0x20, 0x7E, widths) != 0;
    for (int i = 0; i < 95; i++)
        t.width[i] = widths[i];
    if (t.usable) {
        char all[96];
        for (int i = 0; i < 95; i++)
            all[i] = (char)(0x20 + i);
        all[95] = 0;
        const char *checks[] = {all, "The quick brown fox jumps over the lazy dog.", "WAVAVAWTo.yf,ff. lj1|",
                                "  ~~mm  ", "i"};
        for (const char *c : checks)
            if (ascii_sum(t, c, (int)std::strlen(c)) != measured_extent(dc, c, (int)std::strlen(c)))
                t.usable = false;
    }
    ascii_tables.push_back(t);
    return &ascii_tables.back();
}

const AsciiWidths *ascii_widths(HDC dc)
{
    if (GetMapMode(dc) != MM_TEXT || GetTextCharacterExtra(dc) != 0)
        return nullptr;
    const AsciiWidths *t = font_facts(dc);
    return t && t->usable ? t : nullptr;
}

bool printable_ascii(const char *text, int length)
{
    for (int i = 0; i < length; i++)
        if ((unsigned char)text[i] < 0x20 || (unsigned char)text[i] > 0x7E)
            return false;
    return true;
}

}  // namespace

int text_ascii_extent(HDC dc, const char *text, int length)
{
    if (!dc || !text || length <= 0 || !printable_ascii(text, length))
        return -1;
    const AsciiWidths *t = ascii_widths(dc);
    return t ? ascii_sum(*t, text, length) : -1;
}

namespace {

// What text_get_extent gives when the font's ASCII advances cannot answer: the system's measure.
int system_text_extent(HDC dc, const void *text, int length, int kind, SIZE *out, int want_height)
{
    if (!dc || !text)
        return 0;
    wchar_t *converted = nullptr;
    const void *run = text;
    int n = length;
    int drawing_kind = kind;
    if (kind == TEXT_KIND_UTF8) {
        converted = (wchar_t *)utf8_to_utf16_dup((const char *)text, length);
        if (!converted)
            return 0;
        run = converted;
        n = (int)wcslen(converted);
        drawing_kind = TEXT_KIND_WIDE;
    } else if (n < 0) {
        n = kind == TEXT_KIND_WIDE ? wide_length((const wchar_t *)text, -1) : (int)std::strlen((const char *)text);
    }
    SIZE size = {0, 0};
    if (n > 0) {
        RECT r = {0, 0, 0, 0};
        if (text_draw_call(dc, run, n, &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP, drawing_kind)) {
            size.cx = r.right - r.left;
            size.cy = r.bottom - r.top;
        }
        if (size.cx == 0) {
            if (drawing_kind == TEXT_KIND_WIDE)
                GetTextExtentPoint32W(dc, (const wchar_t *)run, n, &size);
            else
                GetTextExtentPoint32A(dc, (const char *)run, n, &size);
        }
    }
    std::free(converted);
    if (out)
        *out = size;
    return want_height ? size.cy : size.cx;
}

}  // namespace

int text_get_extent(HDC dc, const void *text, int length, int kind, SIZE *out, int want_height)
{
    if (!dc || !text)
        return 0;
    if (kind == TEXT_KIND_ANSI && !out && !want_height && length > 0) {
        int sum = text_ascii_extent(dc, (const char *)text, length);
        if (sum >= 0)
            return sum;
    }
    return system_text_extent(dc, text, length, kind, out, want_height);
}

namespace {

// One buffer of advances for every run drawn: runs are drawn one at a time, on one thread.
int *advance_buffer(int n)
{
    static std::vector<int> buffer;
    if ((int)buffer.size() < n)
        buffer.resize(n);
    return buffer.data();
}

// The advances of a run of a line's bytes into dx, as the layout measures the run (the font's
// ASCII widths when it has usable ones, else the system's partial extents); returns the run's
// extent, or -1 for a text of double-byte characters, left to the system's own placement.
int ansi_advances(HDC dc, const AsciiWidths *t, const char *text, int n, int *dx)
{
    bool ascii = true;
    for (int i = 0; i < n; i++) {
        unsigned char c = (unsigned char)text[i];
        if (c < 0x20 || c > 0x7E) {
            ascii = false;
            if (c >= 0x80 && g_dbcs_codepage && dbcs_is_lead_byte(g_dbcs_codepage, c))
                return -1;
        }
    }
    if (ascii && t) {
        int sum = 0;
        for (int i = 0; i < n; i++)
            sum += dx[i] = t->width[(unsigned char)text[i] - 0x20];
        return sum;
    }
    SIZE size = {0, 0};
    if (!GetTextExtentExPointA(dc, text, n, 0, nullptr, dx, &size))
        return -1;
    for (int i = n - 1; i > 0; i--)
        dx[i] -= dx[i - 1];
    return size.cx;
}

// Characters the system must shape or reorder as a whole (joining and combining scripts,
// direction marks, surrogate pairs): a text holding one is drawn where the system places it.
bool wide_needs_shaping(const wchar_t *text, int n)
{
    for (int i = 0; i < n; i++) {
        unsigned c = text[i];
        if ((c >= 0x0590 && c <= 0x109F) || (c >= 0x1780 && c <= 0x18AF) || (c >= 0x200C && c <= 0x200F) ||
            (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || (c >= 0xD800 && c <= 0xDFFF) ||
            (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE70 && c <= 0xFEFF))
            return true;
    }
    return false;
}

// The extent of a wide text in the DC's font, with the advances of its characters into dx
// when given; -1 for a text the system must shape (see above).
int wide_advances(HDC dc, const wchar_t *text, int n, int *dx)
{
    if (n <= 0)
        return 0;
    if (wide_needs_shaping(text, n))
        return -1;
    SIZE size = {0, 0};
    if (dx) {
        if (!GetTextExtentExPointW(dc, text, n, 0, nullptr, dx, &size))
            return -1;
        for (int i = n - 1; i > 0; i--)
            dx[i] -= dx[i - 1];
    } else if (!GetTextExtentPoint32W(dc, text, n, &size)) {
        return -1;
    }
    return size.cx;
}

// The width of a wide text as runs are laid out: the system's measure of a text it shapes.
int wide_measure(HDC dc, const wchar_t *text, int n)
{
    int extent = wide_advances(dc, text, n, nullptr);
    return extent >= 0 ? extent : text_get_extent(dc, text, n, TEXT_KIND_WIDE, nullptr, 0);
}

int place_ansi(HDC dc, const AsciiWidths *t, int x, int y, const RECT *clip, const char *text, int n)
{
    if (n <= 0)
        return 0;
    int *dx = advance_buffer(n);
    int extent = ansi_advances(dc, t, text, n, dx);
    const UINT flags = clip ? ETO_CLIPPED : 0;
    if (extent < 0) {
        ExtTextOutA(dc, x, y, flags, clip, text, n, nullptr);
        return system_text_extent(dc, text, n, TEXT_KIND_ANSI, nullptr, 0);
    }
    ExtTextOutA(dc, x, y, flags, clip, text, n, dx);
    return extent;
}

}  // namespace

int text_place_wide(HDC dc, int x, int y, const RECT *clip, const wchar_t *text, int length)
{
    if (!dc || !text)
        return 0;
    const int n = wide_length(text, length);
    if (n <= 0)
        return 0;
    int *dx = advance_buffer(n);
    int extent = wide_advances(dc, text, n, dx);
    const UINT flags = clip ? ETO_CLIPPED : 0;
    if (extent < 0) {
        ExtTextOutW(dc, x, y, flags, clip, text, n, nullptr);
        return text_get_extent(dc, text, n, TEXT_KIND_WIDE, nullptr, 0);
    }
    ExtTextOutW(dc, x, y, flags, clip, text, n, dx);
    return extent;
}

namespace {

// Hands each sub-run of a wide text to each(part, count, more) with the font chosen for it
// selected; without a fallback font the whole text is one sub-run in the DC's font.
template <typename Each>
void fallback_walk(HDC dc, const wchar_t *wide, int n, const char *site, Each each)
{
    char label[48];
    std::snprintf(label, sizeof label, "%s start", site);
    int done = 0, mode = 0;
    while (done < n) {
        int take = text_draw_with_fallback(dc, wide + done, n - done, mode, label, 0);
        if (take <= 0 || take > n - done)
            take = n - done;
        each(wide + done, take, done + take < n);
        done += take;
        mode = 1;
        std::snprintf(label, sizeof label, "%s next", site);
    }
    std::snprintf(label, sizeof label, "%s end", site);
    text_draw_with_fallback(dc, nullptr, 0, 2, label, 0);
}

int place_utf8(HDC dc, int x, int y, const RECT *clip, const char *text, int length, const char *site)
{
    wchar_t *wide = (wchar_t *)utf8_to_utf16_dup(text, length);
    if (!wide)
        return 0;
    int start = x;
    fallback_walk(dc, wide, (int)wcslen(wide), site ? site : "drawline",
                  [&](const wchar_t *part, int count, bool) { x += text_place_wide(dc, x, y, clip, part, count); });
    std::free(wide);
    return x - start;
}

}  // namespace

int text_wide_extent(HDC dc, const char *text, int length, const char *site)
{
    if (!dc || !text)
        return 0;
    wchar_t *wide = (wchar_t *)utf8_to_utf16_dup(text, length);
    if (!wide)
        return 0;
    int total = 0;
    fallback_walk(dc, wide, (int)wcslen(wide), site,
                  [&](const wchar_t *part, int count, bool) { total += wide_measure(dc, part, count); });
    std::free(wide);
    return total;
}

int text_place_run(HDC dc, int x, int y, const RECT *clip, const char *text, int length, int utf8, const char *site)
{
    if (!dc || !text || length <= 0)
        return 0;
    if (utf8)
        return place_utf8(dc, x, y, clip, text, length, site);
    return place_ansi(dc, ascii_widths(dc), x, y, clip, text, length);
}

void text_fill_rect(HDC dc, int left, int top, int right, int bottom, COLORREF colour)
{
    if (right <= left || bottom <= top)
        return;
    RECT r = {left, top, right, bottom};
    COLORREF old = SetBkColor(dc, colour);
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, "", 0, nullptr);
    SetBkColor(dc, old);
}

int text_get_overhang(HDC dc)
{
    if (!dc)
        return 0;
    if (GetMapMode(dc) == MM_TEXT)
        if (const AsciiWidths *t = font_facts(dc))
            return t->overhang;
    TEXTMETRICA tm;
    return GetTextMetricsA(dc, &tm) ? tm.tmOverhang : 0;
}

// ---- The device ---------------------------------------------------------------------------

namespace {

bool owned_variant(const GdiTextDevice *d)
{
    return d->derived && d->derived_owned;
}

}  // namespace

int gdi_device_open(GdiTextDevice *d, HDC dc, HWND owner, HFONT base, const char *face, int size, int weight,
                    int charset)
{
    *d = GdiTextDevice{};
    d->owner = dc ? nullptr : owner;
    d->dc = dc ? dc : GetDC(owner);
    if (!d->dc)
        return 0;
    d->base = base ? base : (HFONT)GetStockObject(SYSTEM_FONT);
    d->old_font = SelectObject(d->dc, d->base);
    d->face = face;
    d->size = size;
    d->weight = weight;
    d->charset = charset;
    d->overhang = -1;
    return 1;
}

void gdi_device_close(GdiTextDevice *d)
{
    if (!d->dc)
        return;
    SelectObject(d->dc, d->old_font);
    if (d->derived && d->derived_owned)
        DeleteObject(d->derived);
    if (d->owner)
        ReleaseDC(d->owner, d->dc);
    *d = GdiTextDevice{};
}

int gdi_device_font(GdiTextDevice *d, int bold, int underline)
{
    if (!d->dc)
        return 0;
    if (bold != d->bold || underline != d->underline || (!d->derived && (bold || underline))) {
        HFONT fresh = nullptr;
        int owned = 0;
        if (bold || underline) {
            const char *face = d->face ? d->face : "";
            int weight = bold ? bold_weight(d->weight) : d->weight;
            fresh = font_shared(face, d->size, weight, d->charset, underline);
            if (!fresh) {
                fresh = font_make(face, d->size, weight, d->charset, underline);
                owned = fresh != nullptr;
            }
        }
        // A variant that cannot be made leaves the window font.
        SelectObject(d->dc, fresh ? fresh : d->base);
        if (d->derived && d->derived_owned)
            DeleteObject(d->derived);
        d->derived = fresh;
        d->derived_owned = owned;
        d->bold = bold;
        d->underline = underline;
        const int style = (bold ? 1 : 0) | (underline ? 2 : 0);
        if ((d->style_known >> style) & 1) {
            d->ascii = d->style_ascii[style];
            d->ascii_known = 1;
            d->overhang = d->style_overhang[style];
        } else {
            d->overhang = -1;
            d->ascii_known = 0;
        }
    }
    // The metrics are asked only when the font changed, not at every code.
    if (d->overhang < 0) {
        d->overhang = text_get_overhang(d->dc);
        if (!d->ascii_known) {
            d->ascii = ascii_widths(d->dc);
            d->ascii_known = 1;
        }
        // A variant the device made itself is made again at the next change: its facts are not kept.
        if (!owned_variant(d)) {
            const int style = (d->bold ? 1 : 0) | (d->underline ? 2 : 0);
            d->style_ascii[style] = d->ascii;
            d->style_overhang[style] = d->overhang;
            d->style_known |= 1 << style;
        }
    }
    return d->overhang;
}

// The width of a text in the device's selected font, as text_get_extent gives it, for a DC
// whose mapping mode and character spacing nobody else changes while the device is open.
int gdi_device_extent(GdiTextDevice *d, const char *text, int length)
{
    if (d->dc && text && length > 0 && printable_ascii(text, length)) {
        if (!d->ascii_known) {
            d->ascii = ascii_widths(d->dc);
            d->ascii_known = 1;
        }
        if (d->ascii)
            return ascii_sum(*(const AsciiWidths *)d->ascii, text, length);
    }
    // The font's advances were found unusable once for the device: not looked up again.
    return system_text_extent(d->dc, text, length, TEXT_KIND_ANSI, nullptr, 0);
}

int gdi_device_place(GdiTextDevice *d, int x, int y, const RECT *clip, const char *text, int length, int utf8,
                     const char *site)
{
    if (!d->dc || !text || length <= 0)
        return 0;
    if (utf8)
        return place_utf8(d->dc, x, y, clip, text, length, site);
    if (!d->ascii_known) {
        d->ascii = ascii_widths(d->dc);
        d->ascii_known = 1;
    }
    return place_ansi(d->dc, (const AsciiWidths *)d->ascii, x, y, clip, text, length);
}

// ---- Drawing one formatted line -------------------------------------------------------------

namespace {

struct DrawColours {
    COLORREF fg, bg;
};

// A run laid out on a row, its text still to be drawn.
struct Placed {
    int x, y, start, n;
    COLORREF fg;
    unsigned char bold, underline;
};

bool is_utf8_text(const char *text, int allowed)
{
    return (g_lang_utf > 0 || allowed) && utf8_classify(text) == 2;
}

COLORREF shift_darker(COLORREF c, int amount)
{
    int r = GetRValue(c) - amount, g = GetGValue(c) - amount, b = GetBValue(c) - amount;
    return RGB(r < 0 ? 0 : r, g < 0 ? 0 : g, b < 0 ? 0 : b);
}

}  // namespace

int text_draw_formatted(const TextDrawRecord *rec)
{
    if (!rec || !rec->text || !rec->text[0] || !rec->face || !rec->face[0] || !rec->dc)
        return 0;
    HDC dc = rec->dc;
    int def_fg = colour_resolve(rec->foreground);
    int def_bg = colour_resolve(rec->background);
    COLORREF dc_fg = GetTextColor(dc), dc_bg = GetBkColor(dc);
    int old_mode = GetBkMode(dc);

    auto colours_for = [&](int fg, int bg, bool tint) {
        DrawColours c;
        if (rec->selected) {
            c.fg = GetSysColor(COLOR_HIGHLIGHTTEXT);
            c.bg = GetSysColor(COLOR_HIGHLIGHT);
            return c;
        }
        c.fg = rec->keep_dc_colours && fg == def_fg ? dc_fg : colour_palette[fg];
        c.bg = rec->keep_dc_colours && bg == def_bg ? dc_bg : colour_palette[bg];
        if (tint)
            c.bg = shift_darker(c.bg, 20);
        return c;
    };

    int utf8 = is_utf8_text(rec->text, rec->utf8_allowed);
    int old_cp = 0;
    bool dbcs = g_lang_multibyte > 0;
    if (dbcs)
        old_cp = text_set_codepage_for_dc(nullptr, rec->charset);

    HFONT shared = font_shared(rec->face, rec->height, rec->weight, rec->charset, 0);
    HFONT base = shared ? shared : font_make(rec->face, rec->height, rec->weight, rec->charset, 0);
    GdiTextDevice dev;
    if (!gdi_device_open(&dev, dc, nullptr, base, rec->face, rec->height, rec->weight, rec->charset)) {
        if (base && !shared)
            DeleteObject(base);
        return 0;
    }

    int line_height = 0;
    if (rec->context && rec->window && rec->window->lineHeight > 0)
        line_height = rec->window->lineHeight;
    else
        font_get_metrics(dc, nullptr, &line_height, nullptr);

    int x = rec->x, y = rec->y;
    bool opaque = rec->mode == 2;
    int fg = def_fg, bg = def_bg;
    int bold = 0, underline = 0, reverse = 0, tint = 0;
    int overhang = gdi_device_font(&dev, 0, 0);
    bool custom = rec->window && rec->window->kind == WIN_KIND_CUSTOM;
    int tab_index = 0;
    int tab_base = rec->context == 1 ? 2 : rec->clip_left;
    bool raw = (rec->flags & TEXT_FLAG_RAW_CODES) != 0;

    auto fill = [&](int left, int right, int top, int bottom, COLORREF c) {
        if (right <= left)
            return;
        RECT r = {left, top, right, bottom};
        COLORREF old = SetBkColor(dc, c);
        ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, "", 0, nullptr);
        SetBkColor(dc, old);
    };
    auto current = [&]() {
        DrawColours c = colours_for(fg, bg, tint);
        if (reverse && !rec->selected) {
            if (rec->context == 0) {
                c.fg = colour_rgb(colour_ref(COLOUR_BACKGROUND));
                c.bg = colour_rgb(colour_ref(COLOUR_NORMAL));
            } else if (rec->context == 1) {
                c.fg = colour_rgb(colour_ref(COLOUR_LISTBOX));
                c.bg = colour_rgb(colour_ref(COLOUR_LISTBOX_TEXT));
            }
        }
        return c;
    };

    if (opaque)
        fill(rec->clip_left, x, y, y + line_height, current().bg);

    // Runs are laid out and their backgrounds filled first, and their texts drawn after: a
    // glyph's ink may reach past its run's measured end, and a fill after it would cut it.
    static std::vector<Placed> kept;
    static int depth = 0;
    std::vector<Placed> own;
    std::vector<Placed> &placed = depth ? own : kept;
    depth++;
    placed.clear();

    const char *t = rec->text;
    int len = (int)std::strlen(t);
    int i = 0;
    int plain_run = 0;
    bool stopped = false;
    // A row that reached the right edge: its rest is passed over (codes still count) up to
    // the next line break, where drawing goes on; without line breaks the text ends there.
    bool row_full = false;
    const bool breaks = (rec->flags & TEXT_FLAG_LINE_BREAKS) != 0;
    while (i < len && !stopped) {
        char c = t[i];
        if (!raw && text_is_format_code(c)) {
            switch (c) {
            case CODE_BOLD: bold = !bold; break;
            case CODE_UNDERLINE: underline = !underline; break;
            case CODE_REVERSE: reverse = !reverse; break;
            case CODE_PLAIN:
                bold = underline = reverse = 0;
                fg = def_fg;
                bg = def_bg;
                break;
            case CODE_COLOUR: i += text_parse_colour_code(t + i, &fg, &bg, def_fg, def_bg); break;
            }
            // Each pair of plain codes toggles the tint once.
            if (c != CODE_PLAIN) {
                plain_run = 0;
            } else if (++plain_run == 2) {
                if (rec->flags & TEXT_FLAG_TINT)
                    tint = !tint;
                plain_run = 0;
            }
            i++;
            overhang = gdi_device_font(&dev, bold, underline);
            continue;
        }
        plain_run = 0;
        if (breaks && c == '\r' && t[i + 1] == '\n') {
            if (opaque)
                fill(x, rec->clip_right, y, y + line_height, current().bg);
            x = rec->x;
            y += line_height;
            i += 2;
            row_full = false;
            continue;
        }
        if (row_full) {
            i++;
            continue;
        }
        int start = i;
        int run_x = x;
        if (!(custom && !raw && c == CODE_TAB)) {
            i++;
            while (i < len) {
                char d = t[i];
                if ((!raw && text_is_format_code(d)) || (custom && !raw && d == CODE_TAB) ||
                    ((rec->flags & TEXT_FLAG_LINE_BREAKS) && d == '\r' && t[i + 1] == '\n'))
                    break;
                i++;
            }
            int n = i - start;
            int w = (utf8 ? text_wide_extent(dc, t + start, n, "drawline") : gdi_device_extent(&dev, t + start, n)) -
                    overhang;
            if (w < 0)
                w = 0;
            DrawColours col = current();
            if (opaque || bg != def_bg || (reverse && rec->context != 2))
                fill(x, x + w > rec->clip_right ? rec->clip_right : x + w, y, y + line_height, col.bg);
            placed.push_back(Placed{x, y, start, n, col.fg, (unsigned char)bold, (unsigned char)underline});
            x += w;
            if (x >= rec->clip_right) {
                if (breaks)
                    row_full = true;
                else
                    stopped = true;
            }
        }
        if (!stopped && !row_full && custom && !raw && i < len && t[i] == CODE_TAB) {
            int stop = x;
            while (i < len && t[i] == CODE_TAB) {
                stop = text_next_tab_stop(rec->window, tab_base, run_x, &tab_index);
                i++;
            }
            if (x <= stop) {
                if (opaque || bg != def_bg)
                    fill(x, stop < rec->clip_right ? stop : rec->clip_right, y, y + line_height, current().bg);
                x = stop;
            } else if (text_tabs_cut_runs(rec->window)) {
                x = stop;
            }
        }
    }
    if (opaque) {
        fill(x, rec->clip_right, y, y + line_height, colours_for(def_fg, def_bg, false).bg);
        if (rec->window) {
            int spacing = rec->window->spacingOption == 2 ? option_get(OPT_LINE_SPACING) : rec->window->spacingOption;
            int extra = spacing == 1 ? line_height : spacing == 3 ? line_height / 3 : 0;
            int bottom = y + line_height + extra < rec->clip_bottom ? y + line_height + extra : rec->clip_bottom;
            fill(rec->clip_left, rec->clip_right, y + line_height, bottom, colours_for(def_fg, def_bg, false).bg);
        }
    }

    // The texts go over the filled backgrounds, cut at the clip's edges and their row's.
    SetBkMode(dc, TRANSPARENT);
    for (const Placed &p : placed) {
        gdi_device_font(&dev, p.bold, p.underline);
        SetTextColor(dc, p.fg);
        RECT clip = {rec->clip_left, p.y, rec->clip_right, p.y + line_height};
        gdi_device_place(&dev, p.x, p.y, &clip, t + p.start, p.n, utf8, "drawline");
    }
    placed.clear();
    depth--;

    gdi_device_close(&dev);
    if (base && !shared)
        DeleteObject(base);
    if (dbcs)
        dbcs_set_codepage(old_cp);
    SetTextColor(dc, dc_fg);
    SetBkColor(dc, dc_bg);
    SetBkMode(dc, old_mode);
    return 1;
}

// ---- Measuring a formatted text on the frame's DC ------------------------------------------

namespace {

int draw_device_extent(void *ctx, const char *text, int length, int utf8)
{
    GdiTextDevice *d = (GdiTextDevice *)ctx;
    return utf8 ? text_wide_extent(d->dc, text, length, "measuretext")
                : gdi_device_extent(d, text, length);
}

int draw_device_font(void *ctx, int bold, int underline)
{
    return gdi_device_font((GdiTextDevice *)ctx, bold, underline);
}

}  // namespace

int text_measure_begin(TextMeasureSession *s, const TextMeasureRecord *font)
{
    *s = TextMeasureSession{};
    if (!font || !font->face || !font->face[0])
        return 0;
    HFONT shared = font_shared(font->face, font->height, font->weight, font->charset, 0);
    s->base = shared ? shared : font_make(font->face, font->height, font->weight, font->charset, 0);
    if (!s->base)
        return 0;
    s->owned = !shared;
    if (!gdi_device_open(&s->dev, nullptr, app_frame_hwnd, s->base, font->face, font->height, font->weight,
                         font->charset)) {
        if (s->owned)
            DeleteObject(s->base);
        *s = TextMeasureSession{};
        return 0;
    }
    s->dbcs = g_lang_multibyte > 0;
    s->old_codepage = s->dbcs ? text_set_codepage_for_dc(s->dev.dc, font->charset) : 0;
    font_get_metrics(s->dev.dc, nullptr, &s->line_height, nullptr);
    return 1;
}

int text_measure_on(TextMeasureSession *s, const TextMeasureRecord *rec)
{
    if (!s->dev.dc || !rec || !rec->text || !rec->text[0])
        return 0;
    GdiTextDevice &dev = s->dev;
    // A text before may have left its bold or underlined font selected.
    gdi_device_font(&dev, 0, 0);
    int utf8 = is_utf8_text(rec->text, rec->utf8_allowed);
    const int line_height = s->line_height;
    int len = (int)std::strlen(rec->text);
    int result;
    bool breaks = (rec->flags & TEXT_FLAG_LINE_BREAKS) && std::strpbrk(rec->text, "\r\n");
    if ((rec->flags & TEXT_FLAG_FAST_PATH) && !(rec->flags & TEXT_FLAG_FULL_WIDTH) && !utf8 && !breaks &&
        ((rec->flags & TEXT_FLAG_RAW_CODES) || !text_has_codes(rec->text, 0))) {
        int width = gdi_device_extent(&dev, rec->text, len);
        if ((rec->flags & TEXT_FLAG_WIDTH) && (rec->flags & TEXT_FLAG_HEIGHT))
            result = (line_height << 16) | (width & 0xFFFF);
        else if (rec->flags & TEXT_FLAG_WIDTH)
            result = width;
        else if (rec->flags & TEXT_FLAG_HEIGHT)
            result = line_height;
        else
            result = 0;
        // Without codes nothing turns bold: the weight stays the record's.
        if ((rec->flags & TEXT_FLAG_REPORT_WEIGHT) && rec->out_weight)
            *rec->out_weight = rec->weight;
    } else {
        TextMeasurer m{&dev, draw_device_extent, draw_device_font, line_height};
        TextMeasureState st;
        text_measure_state_reset(&st);
        TextMeasureInput in{rec->text, len, utf8, s->dbcs ? g_dbcs_codepage : 0, 9999, rec->window, rec->flags};
        result = text_measure_line(in, &st, m, nullptr, nullptr);
        if ((rec->flags & TEXT_FLAG_REPORT_WEIGHT) && rec->out_weight)
            *rec->out_weight = st.bold ? bold_weight(rec->weight) : rec->weight;
    }
    return result;
}

void text_measure_end(TextMeasureSession *s)
{
    if (!s->dev.dc)
        return;
    if (s->dbcs)
        dbcs_set_codepage(s->old_codepage);
    gdi_device_close(&s->dev);
    if (s->owned)
        DeleteObject(s->base);
    *s = TextMeasureSession{};
}

int text_measure_formatted(const TextMeasureRecord *rec)
{
    if (!rec || !rec->text || !rec->text[0])
        return 0;
    TextMeasureSession s;
    if (!text_measure_begin(&s, rec))
        return 0;
    int result = text_measure_on(&s, rec);
    text_measure_end(&s);
    return result;
}

// ---- Transparent copies -----------------------------------------------------------------------

HGDIOBJ gfx_mask_colour(HDC source, HDC mask, int width, int height, COLORREF key)
{
    HBITMAP bits = CreateBitmap(width, height, 1, 1, nullptr);
    if (!bits)
        return nullptr;
    HGDIOBJ previous = SelectObject(mask, bits);
    COLORREF old_bk = SetBkColor(source, key);
    BitBlt(mask, 0, 0, width, height, source, 0, 0, SRCCOPY);  // key colour -> 1
    SetBkColor(source, old_bk);
    // Black out the key colour in the source: source AND NOT mask.
    COLORREF old_text = SetTextColor(source, RGB(0, 0, 0));
    COLORREF old_back = SetBkColor(source, RGB(255, 255, 255));
    BitBlt(source, 0, 0, width, height, mask, 0, 0, 0x00220326);  // DSna
    SetTextColor(source, old_text);
    SetBkColor(source, old_back);
    return previous;
}

int gfx_stretch_copy(HDC source, int sx, int sy, int width, int height, HDC target, int tx, int ty,
                     int target_width, int target_height, COLORREF key)
{
    if (!source || !target || width <= 0 || height <= 0)
        return 0;
    int tw = target_width < 0 ? width : target_width;
    int th = target_height < 0 ? height : target_height;
    // A working copy of the area, so the caller's source stays as it was.
    HDC image = CreateCompatibleDC(target);
    HBITMAP image_bits = CreateCompatibleBitmap(target, width, height);
    HDC mask = CreateCompatibleDC(target);
    if (!image || !image_bits || !mask) {
        if (image_bits)
            DeleteObject(image_bits);
        if (image)
            DeleteDC(image);
        if (mask)
            DeleteDC(mask);
        return 0;
    }
    HGDIOBJ old_image = SelectObject(image, image_bits);
    BitBlt(image, 0, 0, width, height, source, sx, sy, SRCCOPY);
    HGDIOBJ old_mask = gfx_mask_colour(image, mask, width, height, key);
    int ok = old_mask != nullptr;
    if (ok) {
        COLORREF old_text = SetTextColor(target, RGB(0, 0, 0));
        COLORREF old_back = SetBkColor(target, RGB(255, 255, 255));
        if (tw != width || th != height) {
            int old_mode = SetStretchBltMode(target, COLORONCOLOR);
            StretchBlt(target, tx, ty, tw, th, mask, 0, 0, width, height, SRCAND);
            StretchBlt(target, tx, ty, tw, th, image, 0, 0, width, height, SRCPAINT);
            SetStretchBltMode(target, old_mode);
        } else {
            BitBlt(target, tx, ty, tw, th, mask, 0, 0, SRCAND);
            BitBlt(target, tx, ty, tw, th, image, 0, 0, SRCPAINT);
        }
        SetTextColor(target, old_text);
        SetBkColor(target, old_back);
        HGDIOBJ made = SelectObject(mask, old_mask);
        DeleteObject(made);
    }
    SelectObject(image, old_image);
    DeleteObject(image_bits);
    DeleteDC(image);
    DeleteDC(mask);
    return ok;
}
