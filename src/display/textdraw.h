// Drawing formatted lines and the small text helpers under measuring and painting.
#pragma once

#include <cstdint>

#include "core/wintypes.h"

struct Window;

// Kinds of text for the helpers.
enum { TEXT_KIND_ANSI = 0, TEXT_KIND_UTF8 = 1, TEXT_KIND_WIDE = 2 };

// Width of a run (length -1: up to the terminator), or its height when want_height.
int text_get_extent(HDC dc, const void *text, int length, int kind, SIZE *out, int want_height);
// Width of a run of printable ASCII from the font's character widths (what the system's measure
// gives, checked per font); -1 for any other run or a font whose widths do not add up.
int text_ascii_extent(HDC dc, const char *text, int length);
// DrawText through the wide or ANSI entry (kind 2 wide, else ANSI).
int text_draw_call(HDC dc, const void *text, int length, RECT *rect, UINT format, int kind);
// Draws a run of a line's bytes at (x, y) with each character where the layout's measure puts
// it, in the DC's colours and background mode; UTF-8 runs (utf8 set) go out as wide text in
// the sub-runs the glyph fallback picks (site names the caller: "drawline", "print"). The
// text is cut at clip only (null: nowhere): a glyph's ink may reach past its run's measured
// end, so a run's own measure is never its edge. Returns the run's width as measured.
int text_place_run(HDC dc, int x, int y, const RECT *clip, const char *text, int length, int utf8, const char *site);
// The same for UTF-16 text, in the DC's font alone.
int text_place_wide(HDC dc, int x, int y, const RECT *clip, const wchar_t *text, int length);
// A UTF-8 run measured as wide text, in the sub-runs the glyph fallback picks, each in its font.
int text_wide_extent(HDC dc, const char *text, int length, const char *site);
// Fills the rectangle with a solid colour; nothing when it is empty.
void text_fill_rect(HDC dc, int left, int top, int right, int bottom, COLORREF colour);
// The overhang of the font selected into dc.
int text_get_overhang(HDC dc);

// The argument of text_draw_formatted.
struct TextDrawRecord {
    HDC dc;
    const char *text;
    int32_t x, y;
    int32_t clip_left, clip_top, clip_right, clip_bottom;
    uint32_t foreground, background;  // colour values
    const char *face;
    int32_t height, weight, charset;
    int32_t selected;
    int32_t keep_dc_colours;
    int32_t mode;     // 2 opaque
    int32_t flags;    // TEXT_FLAG_RAW_CODES, TEXT_FLAG_LINE_BREAKS, TEXT_FLAG_TINT
    int32_t utf8_allowed;
    Window *window;
    int32_t context;  // 0 plain text, 1 list-box item, 2 bars and tooltips
};
// 1 when drawn, 0 when the text or the face is null or empty.
int text_draw_formatted(const TextDrawRecord *record);

// The argument of text_measure_formatted.
struct TextMeasureRecord {
    const char *text;
    const char *face;
    int32_t height, weight, charset;
    int32_t flags;    // TEXT_FLAG_*
    int32_t utf8_allowed;
    Window *window;
    int32_t *out_weight;
};
// Width, height or both packed (as the flags ask), 0 on bad input.
int text_measure_formatted(const TextMeasureRecord *record);

// The measuring device of a window's text pane (GDI): the device seam of printing uses it.
struct GdiTextDevice {
    HDC dc;
    HWND owner;        // the window the DC was taken from, or null when it was given
    HGDIOBJ old_font;
    HFONT base;        // the font runs are measured and drawn with
    HFONT derived;     // the bold or underlined variant, or null
    int derived_owned; // the variant is the device's own (deleted with it), not a shared one
    const char *face;
    int size, weight, charset;
    int bold, underline;
    int overhang;      // of the selected font; -1 until asked
    // The advances of the selected font's printable ASCII, looked up once per font: the rows of
    // a long list asked the system for the font's facts at every text.
    const void *ascii;
    int ascii_known;
    // The same and the overhang for each of the four bold and underline styles, once asked:
    // a line is laid out and then drawn, and turns its styles on and off twice.
    const void *style_ascii[4];
    int style_overhang[4];
    int style_known;   // a bit per style
    // The font stays selected at the close: the DC is the device's own and the next device
    // most likely wants the same font (under Wine every selection of a font reads the X
    // resources file again).
    int keep_font;
};
// One measuring device for many texts in one font (the rows of a list): begin with a record
// giving the font (1 when open), measure each text as text_measure_formatted would with that
// font, end once.
struct TextMeasureSession {
    GdiTextDevice dev;
    HFONT base;
    int owned;          // base was made for the session
    int dbcs, old_codepage;
    int line_height;
};
int text_measure_begin(TextMeasureSession *session, const TextMeasureRecord *font);
int text_measure_on(TextMeasureSession *session, const TextMeasureRecord *record);
void text_measure_end(TextMeasureSession *session);

// Opens on a given DC (owner null) or on the DC of owner; base selected. 0 when no DC.
int gdi_device_open(GdiTextDevice *device, HDC dc, HWND owner, HFONT base, const char *face, int size, int weight,
                    int charset);
void gdi_device_close(GdiTextDevice *device);
// Selects the font for bold and underline (making the variant only on a change); returns the overhang.
int gdi_device_font(GdiTextDevice *device, int bold, int underline);
// The width of a run of a line's bytes in the selected font, as text_get_extent measures it.
int gdi_device_extent(GdiTextDevice *device, const char *text, int length);
// text_place_run on the device's DC, with the advances it keeps for its fonts.
int gdi_device_place(GdiTextDevice *device, int x, int y, const RECT *clip, const char *text, int length, int utf8,
                     const char *site);

// Copies an area to the target with every pixel of the key colour left transparent; a
// target size (-1: the source's) stretches it. 1 when done.
int gfx_stretch_copy(HDC source, int sx, int sy, int width, int height, HDC target, int tx, int ty,
                     int target_width, int target_height, COLORREF key);
// Selects a new monochrome bitmap into mask holding the mask of the key colour (1 where
// the source has it) and blacks the key colour out in the source. Returns the mask DC's
// previous bitmap (the caller selects it back and deletes the new one).
HGDIOBJ gfx_mask_colour(HDC source, HDC mask, int width, int height, COLORREF key);
