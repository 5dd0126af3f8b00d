// The system's font-linking service (MLang) and the GDI calls under the glyph fallback.
#include <windows.h>

#include <mlang.h>

#include <cstdlib>
#include <cstring>

#include "core/utf8.h"
#include "display/fontlink.h"

namespace {

// Gives the glyph fallback its Windows provider: a table of small functions over GDI and MLang,
// handed out at the end. Setup creates one MLang object and asks it for two font-link interfaces,
// which the code page, range, mapping and release functions then share through the pointers below.
// Those functions test the pointers first, so without a successful setup the queries answer 0 or
// null. The metrics, range and glyph calls depend on which font is selected into the DC, so a font
// has to be selected before its ranges or glyphs are asked.
const GUID fontlink_clsid = {0x275C23E2, 0x3747, 0x11D0, {0x9F, 0xEA, 0x00, 0xAA, 0x00, 0x3F, 0x86, 0x46}};
const GUID fontlink_iid_ml3 = {0x4E5868AB, 0xB157, 0x4623, {0x9A, 0xCC, 0x6A, 0x1D, 0x9C, 0xAE, 0xBE, 0x04}};
const GUID fontlink_iid_ml2 = {0xDCCFC164, 0x2B38, 0x11D2, {0xB7, 0xEC, 0x00, 0xC0, 0x4F, 0x8F, 0x5D, 0x9A}};
const GUID fontlink_iid_ml = {0x275C23E1, 0x3747, 0x11D0, {0x9F, 0xEA, 0x00, 0xAA, 0x00, 0x3F, 0x86, 0x46}};
const GUID fontlink_iid_link = {0x359F3441, 0xBD4A, 0x11D0, {0xB1, 0x88, 0x00, 0xAA, 0x00, 0x38, 0xC9, 0x69}};
const GUID fontlink_iid_link2 = {0xDCCFC162, 0x2B38, 0x11D2, {0xB7, 0xEC, 0x00, 0xC0, 0x4F, 0x8F, 0x5D, 0x9A}};

IUnknown *fontlink_ml = nullptr;
IMLangFontLink *fontlink_link = nullptr;
IMLangFontLink2 *fontlink_link2 = nullptr;
// True when CoInitialize succeeded here, which includes S_FALSE on a thread that already had COM.
// Every success needs one CoUninitialize on the same thread; a failure, such as a different
// threading mode, needs none.
bool fontlink_com_mine = false;

typedef DWORD(WINAPI *GlyphIndicesFn)(HDC, LPCWSTR, int, LPWORD, DWORD);
// Looked up during setup; while it is null, fontlink_win_glyph_index answers 0, meaning that glyph
// indices cannot be asked.
GlyphIndicesFn fontlink_glyph_fn = nullptr;

// The interfaces are released before CoUninitialize, because COM may unload the code behind them
// after it. Clearing the pointers and the flag makes a second call do nothing, and the null tests
// let setup call this with only part of the objects made.
void fontlink_win_teardown()
{
    if (fontlink_link2)
        fontlink_link2->Release();
    if (fontlink_link)
        fontlink_link->Release();
    if (fontlink_ml)
        fontlink_ml->Release();
    fontlink_link2 = nullptr;
    fontlink_link = nullptr;
    fontlink_ml = nullptr;
    if (fontlink_com_mine)
        CoUninitialize();
    fontlink_com_mine = false;
}

int fontlink_win_setup()
{
    HMODULE gdi = GetModuleHandleA("gdi32.dll");
    fontlink_glyph_fn = gdi ? (GlyphIndicesFn)(void *)GetProcAddress(gdi, "GetGlyphIndicesW") : nullptr;
    // The program initialises OLE at start-up; tests and tools may not have.
    fontlink_com_mine = SUCCEEDED(CoInitialize(nullptr));
    const GUID *asks[] = {&fontlink_iid_ml3, &fontlink_iid_ml2, &fontlink_iid_ml};
    // The first interface the class grants is kept. It is held as a plain IUnknown because only
    // QueryInterface and Release are used on it.
    for (const GUID *iid : asks) {
        void *obj = nullptr;
        if (SUCCEEDED(CoCreateInstance(fontlink_clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, *iid,
                                       &obj)) &&
            obj) {
            fontlink_ml = (IUnknown *)obj;
            break;
        }
    }
    if (fontlink_ml) {
        fontlink_ml->QueryInterface(fontlink_iid_link, (void **)&fontlink_link);
        fontlink_ml->QueryInterface(fontlink_iid_link2, (void **)&fontlink_link2);
    }
    // Having one interface is not enough: a partial result is released, COM's balance is restored
    // and 0 goes back.
    if (!fontlink_link || !fontlink_link2) {
        fontlink_win_teardown();
        return 0;
    }
    return 1;
}

int fontlink_win_message_charset()
{
    NONCLIENTMETRICSW m = {};
    // Windows reads cbSize to learn which layout the caller has, and fails the call when it does
    // not know the size.
    m.cbSize = sizeof m;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0))
        return m.lfMessageFont.lfCharSet;
    return DEFAULT_CHARSET;
}

HFONT fontlink_win_dc_font(HDC dc)
{
    return (HFONT)GetCurrentObject(dc, OBJ_FONT);
}

// A null font or one already selected changes nothing. The previous font is not returned, so a
// caller that wants it back must read it with fontlink_win_dc_font first.
void fontlink_win_select(HDC dc, HFONT font)
{
    if (font && GetCurrentObject(dc, OBJ_FONT) != font)
        SelectObject(dc, font);
}

void fontlink_win_from_logfont(const LOGFONTW &in, FontLinkLogFont *out)
{
    out->height = in.lfHeight;
    out->width = in.lfWidth;
    out->escapement = in.lfEscapement;
    out->orientation = in.lfOrientation;
    out->weight = in.lfWeight;
    out->italic = in.lfItalic;
    out->underline = in.lfUnderline;
    out->strikeout = in.lfStrikeOut;
    out->charset = in.lfCharSet;
    out->out_precision = in.lfOutPrecision;
    out->clip_precision = in.lfClipPrecision;
    out->quality = in.lfQuality;
    out->pitch_family = in.lfPitchAndFamily;
    out->face[0] = 0;
    WideCharToMultiByte(CP_UTF8, 0, in.lfFaceName, -1, out->face, sizeof out->face, nullptr, nullptr);
}

// Reads the description from the handle alone, so the DC's selection is not disturbed. On 0
// neither output has been written.
int fontlink_win_identify(HDC dc, HFONT font, FontLinkLogFont *out, int32_t *mapping)
{
    LOGFONTW lf = {};
    if (!font || !GetObjectW(font, sizeof lf, &lf))
        return 0;
    fontlink_win_from_logfont(lf, out);
    *mapping = GetMapMode(dc);
    return 1;
}

// The font is selected only while the face and metrics are read, then the DC's earlier font goes
// back. A null or dead handle returns 0 before the DC is touched.
int fontlink_win_describe(HDC dc, HFONT font, FontLinkInfo *out)
{
    LOGFONTW lf = {};
    if (!font || !GetObjectW(font, sizeof lf, &lf))
        return 0;
    fontlink_win_from_logfont(lf, &out->logfont);
    HGDIOBJ old = SelectObject(dc, font);
    // A mapped font may carry no face in its description: the DC names the one it got.
    if (!out->logfont.face[0]) {
        wchar_t face[LF_FACESIZE] = L"";
        if (GetTextFaceW(dc, LF_FACESIZE, face) > 0)
            WideCharToMultiByte(CP_UTF8, 0, face, -1, out->logfont.face, sizeof out->logfont.face, nullptr, nullptr);
    }
    TEXTMETRICW tm = {};
    if (GetTextMetricsW(dc, &tm)) {
        out->text_height = tm.tmHeight;
        out->default_char = tm.tmDefaultChar;
    } else {
        out->text_height = lf.lfHeight;
    }
    if (old)
        SelectObject(dc, old);
    return 1;
}

// Both interfaces offer this query; the second form is tried first and the first form serves when
// it is absent or fails. pages is written only on success.
int fontlink_win_font_code_pages(HDC dc, HFONT font, uint32_t *pages)
{
    DWORD p = 0;
    if (fontlink_link2 && SUCCEEDED(fontlink_link2->GetFontCodePages(dc, font, &p))) {
        *pages = p;
        return 1;
    }
    if (fontlink_link && SUCCEEDED(fontlink_link->GetFontCodePages(dc, font, &p))) {
        *pages = p;
        return 1;
    }
    return 0;
}

int fontlink_win_font_ranges(HDC dc, uint16_t **pairs, int *count)
{
    *pairs = nullptr;
    *count = 0;
    // The first call, with no array, only counts the ranges. A count of zero or above 65536, more
    // than there are code units, is taken as no answer.
    UINT n = 0;
    if (!fontlink_link2 || FAILED(fontlink_link2->GetFontUnicodeRanges(dc, &n, nullptr)) || n == 0 || n > 65536)
        return 0;
    UNICODERANGE *r = (UNICODERANGE *)std::calloc(n, sizeof *r);
    uint16_t *out = (uint16_t *)std::malloc(sizeof(uint16_t) * 2 * n);
    // The second call fills the array and may rewrite n. Both buffers are freed on failure, and
    // free accepts the null one if an allocation failed.
    if (!r || !out || FAILED(fontlink_link2->GetFontUnicodeRanges(dc, &n, r))) {
        std::free(r);
        std::free(out);
        return 0;
    }
    for (UINT i = 0; i < n; i++) {
        out[2 * i] = r[i].wcFrom;
        out[2 * i + 1] = r[i].wcTo;
    }
    // Only the service's array is freed here; the flattened pairs pass to the caller, who must
    // free them.
    std::free(r);
    *pairs = out;
    *count = (int)n;
    return 1;
}

int fontlink_win_glyph_index(HDC dc, uint16_t unit, uint16_t *index)
{
    if (!fontlink_glyph_fn)
        return 0;
    WCHAR ch = unit;
    WORD g = 0xFFFF;
    // The flag makes GDI report a missing glyph as 0xFFFF instead of the font's default glyph. A
    // missing glyph is therefore a successful answer, and 0 is kept for a failed call.
    if (fontlink_glyph_fn(dc, &ch, 1, &g, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
        return 0;
    *index = g;
    return 1;
}

int fontlink_win_str_code_pages(const uint16_t *text, int length, uint32_t priority, uint32_t *pages, int *count)
{
    if (!fontlink_link || length <= 0)
        return 0;
    DWORD p = 0;
    LONG n = 0;
    if (FAILED(fontlink_link->GetStrCodePages((const WCHAR *)text, length, priority, &p, &n)))
        return 0;
    *pages = p;
    *count = (int)n;
    return 1;
}

HFONT fontlink_win_map_font(HDC dc, uint32_t pages, HFONT base)
{
    HFONT out = nullptr;
    if (!fontlink_link || FAILED(fontlink_link->MapFont(dc, pages, base, &out)))
        return nullptr;
    return out;
}

// Maps for one code unit rather than for a base font. The result must be released as
// FONTLINK_MAPPED2, since it belongs to the other interface than fontlink_win_map_font's.
HFONT fontlink_win_map_font2(HDC dc, uint32_t pages, uint16_t unit)
{
    HFONT out = nullptr;
    if (!fontlink_link2 || FAILED(fontlink_link2->MapFont(dc, pages, (WCHAR)unit, &out)))
        return nullptr;
    return out;
}

HFONT fontlink_win_make_font(const FontLinkLogFont *in)
{
    LOGFONTW lf = {};
    lf.lfHeight = in->height;
    lf.lfWidth = in->width;
    lf.lfEscapement = in->escapement;
    lf.lfOrientation = in->orientation;
    lf.lfWeight = in->weight;
    lf.lfItalic = in->italic;
    lf.lfUnderline = in->underline;
    lf.lfStrikeOut = in->strikeout;
    lf.lfCharSet = in->charset;
    lf.lfOutPrecision = in->out_precision;
    lf.lfClipPrecision = in->clip_precision;
    lf.lfQuality = in->quality;
    lf.lfPitchAndFamily = in->pitch_family;
    MultiByteToWideChar(CP_UTF8, 0, in->face, -1, lf.lfFaceName, LF_FACESIZE);
    // MultiByteToWideChar writes no terminator when the name does not fit, so the last place is
    // forced to zero.
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return CreateFontIndirectW(&lf);
}

// origin decides who takes the font back: the interface that mapped it, or DeleteObject for one
// made here. A caller's own font is left alone. Mapped fonts should be released before teardown,
// while their interface still exists.
void fontlink_win_release_font(HFONT font, int origin)
{
    if (!font)
        return;
    if (origin == FONTLINK_MAPPED && fontlink_link)
        fontlink_link->ReleaseFont(font);
    else if (origin == FONTLINK_MAPPED2 && fontlink_link2)
        fontlink_link2->ReleaseFont(font);
    else if (origin != FONTLINK_CALLERS)
        DeleteObject(font);
}

// Milliseconds in 32 bits, which wrap to 0 after about 49.7 days, so an age must be taken by
// unsigned subtraction.
uint32_t fontlink_win_now()
{
    return GetTickCount();
}

}  // namespace

const FontLinkProvider *fontlink_system_provider()
{
    // The entries are matched to the struct's fields by position. Some fields share a signature,
    // setup and message_charset for instance, so a swap would still compile.
    static const FontLinkProvider provider = {
        fontlink_win_setup,         fontlink_win_teardown,        fontlink_win_message_charset,
        fontlink_win_dc_font,       fontlink_win_select,          fontlink_win_describe,
        fontlink_win_font_code_pages, fontlink_win_font_ranges,   fontlink_win_glyph_index,
        fontlink_win_str_code_pages, fontlink_win_map_font,       fontlink_win_map_font2,
        fontlink_win_make_font,     fontlink_win_release_font,    fontlink_win_now,
        fontlink_win_identify,
    };
    return &provider;
}
