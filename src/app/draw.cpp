// The portable halves of the drawing helpers: colour shifts, the search that fits a text
// into a width, the icon of a window kind, the visual-style part table and monitor maths.
#include "app/draw.h"

#include <cstring>

#include "core/dbcs.h"
#include "core/utf8.h"
#include "display/language_options.h"

// Works out drawing values from plain numbers and strings, without touching a window. The colour
// functions shift each channel by itself, so one may turn back at a limit while the others do not.
// The text search shortens a string by measuring trial cuts through the caller's callback. The
// rest are lookups and monitor arithmetic. Apart from the code page and language settings read by
// the text search, results depend on the arguments alone.
static int draw_shift_channel(int c, int amount)
{
    int moved = c + amount;
    // A shift that would leave 0..255 goes the other way: 250 + 20 gives 230, and 10 - 20 gives
    // 30.
    if (moved > 255 || moved < 0)
        moved = c - amount;
    // Amounts near +-128 and beyond cannot stay in range either way.
    if (moved > 255)
        moved = 255;
    if (moved < 0)
        moved = 0;
    return moved;
}

COLORREF colour_shift(COLORREF colour, int amount)
{
    int r = draw_shift_channel(colour & 0xFF, amount);
    int g = draw_shift_channel((colour >> 8) & 0xFF, amount);
    int b = draw_shift_channel((colour >> 16) & 0xFF, amount);
    return (COLORREF)(r | (g << 8) | (b << 16));
}

// Red gets 5 more and blue 5 less, for a warmer tone: grey 100 shifted by 10 becomes 115, 110,
// 105.
COLORREF colour_shift_tinted(COLORREF colour, int amount)
{
    int r = draw_shift_channel(colour & 0xFF, amount + 5);
    int g = draw_shift_channel((colour >> 8) & 0xFF, amount);
    int b = draw_shift_channel((colour >> 16) & 0xFF, amount - 5);
    return (COLORREF)(r | (g << 8) | (b << 16));
}

// 1 when the byte at index is the second byte of a double-byte character (the text is read
// from its start, since a trail byte can also be a lead byte).
static int draw_dbcs_trail_at(const char *text, int index)
{
    int codepage = g_dbcs_codepage;
    if (!codepage)
        return 0;
    int i = 0;
    while (i < index) {
        // A lead byte right before the terminator counts as a single byte, so the scan cannot step
        // over the end.
        if (dbcs_is_lead_byte(codepage, (unsigned char)text[i]) && text[i + 1]) {
            if (i + 1 == index)
                return dbcs_is_trail_byte(codepage, (unsigned char)text[i + 1]);
            i += 2;
        } else {
            i++;
        }
    }
    return 0;
}

// Halves the range between lo, the longest cut known to fit, and hi, the longest not yet ruled
// out. With 10 bytes of which 6 plus the dots fit, it tries 6, 7, then 6 again and stops. Returns
// 1 when text was replaced. The result can be two bytes longer than the original, so the buffer
// needs that room.
int text_fit_search(char *text, int width, TextFitMeasure measure, void *context, int utf8, int formatted)
{
    if (!text || !measure)
        return 0;
    int last = measure(context, text, formatted);
    if (last <= width)
        return 0;
    char copy[TEXT_FIT_MAX + 50];
    int length = (int)strnlen(text, TEXT_FIT_MAX);
    std::memcpy(copy, text, length);
    copy[length] = 0;
    char candidate[TEXT_FIT_MAX + 50];
    candidate[0] = 0;
    int have_candidate = 0;
    int lo = 0, hi = length, cur = length;
    int as_utf8 = utf8 || g_lang_utf > 0;
    // The rounds are limited because moving a cut back to a character boundary can keep lo and hi
    // from meeting.
    for (int round = 0; round < 65; round++) {
        if (last > width) {
            hi = cur - 1;
            int step = (hi - lo) / 2;
            if (step < 1)
                step = 1;
            cur = cur - step < lo ? lo : cur - step;
        } else {
            if (cur == lo)
                break;
            lo = cur;
            if (cur >= hi)
                break;
            int step = (hi - cur) / 2;
            if (step < 1)
                step = 1;
            cur = cur + step > hi ? hi : cur + step;
        }
        if (as_utf8) {
            while (cur > 0) {
                int at = utf8_seq_at(copy, cur);
                // Once set, formatted stays on for all later measuring.
                if (at)
                    formatted = 1;
                // Backing up here keeps a combining mark with the letter before it.
                if (at == -1 || at == -2 || utf8_is_combining_at(copy + cur))
                    cur--;
                else
                    break;
            }
        }
        if (!(formatted && utf8_seq_at(copy, cur) > 0) && g_lang_multibyte > 0)
            while (cur > 0 && draw_dbcs_trail_at(copy, cur))
                cur--;
        if (cur < 2)
            break;
        std::memcpy(candidate, copy, cur);
        // Four bytes: the three dots and the terminator.
        std::memcpy(candidate + cur, "...", 4);
        have_candidate = 1;
        last = measure(context, candidate, formatted);
    }
    // A text too short to keep two bytes before "..." stays as it is.
    if (!have_candidate)
        return 0;
    std::strcpy(text, candidate);
    return 1;
}

int draw_icon_for_kind(int kind, int subtype, int have_status, int registered, int connected, int connecting)
{
    switch (kind) {
    case 0:
        if (!have_status)
            return 0;
        // Connected is tested first, so it wins when connecting is set as well.
        if (connected)
            return registered ? 30 : 29;
        return connecting ? 28 : 27;
    case 1:
        return 5;
    case 2:
        if (subtype == 1 || subtype == 2)
            return 6;
        return subtype == 3 ? 10 : 11;
    case 3:
        return subtype == 1 ? 8 : 9;
    case 4:
        return 7;
    case 5:
        return 12;
    case 6:
        return 13;
    case 7:
        return 14;
    case 8:
        return 15;
    case 9:
        return 17;
    case 10:
    case 11:
    case 12:
    case 13:
        return 23 + (kind - 10);
    default:
        return 0;
    }
}

// The part number is the index into this table, so the order of the rows must not change.
static const ThemePart draw_theme_parts[THEME_PART_COUNT] = {
    {THEME_CLASS_TOOLBAR, 1, 3},   {THEME_CLASS_TOOLBAR, 1, 2},   {THEME_CLASS_TOOLBAR, 1, 5},
    {THEME_CLASS_TOOLBAR, 1, 6},   {THEME_CLASS_SCROLLBAR, 1, 1}, {THEME_CLASS_SCROLLBAR, 1, 3},
    {THEME_CLASS_SCROLLBAR, 1, 5}, {THEME_CLASS_SCROLLBAR, 1, 7}, {THEME_CLASS_REBAR, 1, 0},
    {THEME_CLASS_REBAR, 2, 0},     {THEME_CLASS_TAB, 9, 0},       {THEME_CLASS_TAB, 2, 3},
    {THEME_CLASS_TAB, 1, 3},       {THEME_CLASS_TAB, 1, 1},
};

const ThemePart *theme_part_lookup(int number)
{
    if (number < 0 || number >= THEME_PART_COUNT)
        return nullptr;
    return &draw_theme_parts[number];
}

void monitor_translate_coords(int from_left, int from_top, int to_left, int to_top, int *x, int *y)
{
    // This is the value of CW_USEDEFAULT, no real position, so it counts as 0.
    if (*x == (int)0x80000000)
        *x = 0;
    if (*y == (int)0x80000000)
        *y = 0;
    // Keeps the offset from the monitor's corner: 100 on a monitor at 0 becomes 2020 on one at
    // 1920.
    if (from_left != to_left)
        *x = to_left + (*x - from_left);
    if (from_top != to_top)
        *y = to_top + (*y - from_top);
}

int monitor_nearest(const RECT *monitors, int count, int x, int y)
{
    int best = 0;
    long long best_distance = -1;
    for (int i = 0; i < count; i++) {
        const RECT &r = monitors[i];
        // The right edge is outside the monitor, so x 1920 is 1 away from a monitor that ends at
        // 1920; inside, the distance is 0.
        long long dx = x < r.left ? r.left - x : (x >= r.right ? x - r.right + 1 : 0);
        long long dy = y < r.top ? r.top - y : (y >= r.bottom ? y - r.bottom + 1 : 0);
        long long distance = dx * dx + dy * dy;
        // On a tie the earlier monitor stays, and an empty list gives index 0.
        if (best_distance < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}
