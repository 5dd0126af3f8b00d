/*
 * Measures one piece of text holding inline format codes and tabs, and finds the byte offset at
 * which it stops fitting a given width. The text is split into runs that share one font; the
 * caller's TextMeasurer selects fonts and measures each run, so no drawing happens here.
 * TextMeasureState carries the attributes, the selected font's overhang and the tab index through
 * the work. It must be reset before first use, and can then be passed from call to call so that
 * attributes carry over. text_attrs_walk advances only the attributes, without measuring.
 */
#include "display/textfmt.h"

#include <cstring>
#include <vector>

#include "core/colour_code.h"
#include "core/dbcs.h"
#include "core/text.h"
#include "core/utf8.h"
#include "win/window.h"

namespace {

// What may be read at text[i]: the text itself when the measured length reaches well past
// everything read at one place (a colour code or a six-byte sequence), else the bytes up to
// the length, terminated, so that nothing past the length is read.
struct Tail {
    char bytes[8];
    const char *p;
    // The pointer p may refer to this object's own bytes, so it is valid only while the Tail
    // lives; callers use it within a single expression. With 8 or more bytes left the text is read
    // in place; with 7 or fewer they are copied and a zero is put after them.
    Tail(const char *text, int i, int length)
    {
        int n = length - i;
        if (n > 7) {
            p = text + i;
            return;
        }
        if (n < 0)
            n = 0;
        std::memcpy(bytes, text + i, (size_t)n);
        bytes[n] = 0;
        p = bytes;
    }
};

int colour_code_length(const char *text, int i, int length)
{
    return text_parse_colour_code(Tail(text, i, length).p, nullptr, nullptr, 0, 0);
}

}  // namespace

void text_measure_state_reset(TextMeasureState *state)
{
    *state = TextMeasureState{};
    // A negative overhang marks that no font has been selected yet, which forces the next
    // sync_font to call the device.
    state->overhang = -1;
}

void text_attrs_walk(const char *text, int length, TextMeasureState *state)
{
    for (int i = 0; i < length; i++) {
        switch (text[i]) {
        case CODE_BOLD: state->bold = !state->bold; break;
        case CODE_UNDERLINE: state->underline = !state->underline; break;
        case CODE_REVERSE: state->reverse = !state->reverse; break;
        case CODE_PLAIN: state->bold = state->underline = state->reverse = 0; break;
        // The parsed length covers only what follows the code byte; the loop's own increment steps
        // over the code itself.
        case CODE_COLOUR: i += colour_code_length(text, i, length); break;
        default: break;
        }
    }
}

// Uses the stop set at the current index, scaled by fontExtra, or else 8 scaled units past
// current_x. With base 2, a stop of 10 and a fontExtra of 3, the result is 32. The index advances
// in either case, so later tabs look at later stops.
int text_next_tab_stop(const Window *window, int base, int current_x, int *tab_index)
{
    int index = tab_index ? *tab_index : 0;
    int extra = window && window->fontExtra > 0 ? window->fontExtra : 1;
    int x;
    if (window && index >= 0 && index < 50 && window->tabStops[index] > 0)
        x = base + window->tabStops[index] * extra;
    else
        x = current_x + 8 * extra;
    if (tab_index)
        *tab_index = index + 1;
    return x;
}

int text_tabs_cut_runs(const Window *window)
{
    return window && (window->tabsGiven || window->request.clipColumns);
}

namespace {

struct Walker {
    const TextMeasureInput &in;
    TextMeasureState *st;
    const TextMeasurer &dev;
    bool custom;

    void sync_font()
    {
        // Reverse is not compared because it plays no part in selecting the font.
        if (st->overhang < 0 || st->font_bold != st->bold || st->font_underline != st->underline) {
            int oh = dev.select_font(dev.ctx, st->bold, st->underline);
            st->overhang = oh > 0 ? oh : 0;
            st->font_bold = st->bold;
            st->font_underline = st->underline;
        }
    }

    int run_width(const char *text, int length)
    {
        if (length <= 0)
            return 0;
        // The overhang belongs to the selected font, so sync_font must have run since the last
        // attribute change.
        int w = dev.extent(dev.ctx, text, length, in.utf8) - st->overhang;
        return w > 0 ? w : 0;
    }

    bool ends_run(int i) const
    {
        char c = in.text[i];
        if (!(in.flags & TEXT_FLAG_RAW_CODES) && text_is_format_code(c))
            return true;
        if (custom && c == CODE_TAB && !(in.flags & TEXT_FLAG_RAW_CODES))
            return true;
        if ((in.flags & TEXT_FLAG_LINE_BREAKS) && c == '\r' && i + 1 < in.length && in.text[i + 1] == '\n')
            return true;
        return false;
    }

    // The byte offsets inside the run at which it may be cut: never inside a multibyte
    // character, never before a combining mark, never inside a double-byte pair.
    std::vector<int> cut_points(const char *run, int length) const
    {
        std::vector<int> cuts;
        int i = 0;
        while (i < length) {
            int step = 1;
            unsigned char b = (unsigned char)run[i];
            if (in.utf8 && b >= 0xC0) {
                // A sequence of kind 1 to 5 takes kind + 1 bytes; other results advance by one
                // byte, so malformed input still moves forward.
                int kind = utf8_seq_at(Tail(run, i, length).p, 0);
                if (kind >= 1 && kind <= 5)
                    step = kind + 1;
            } else if (in.codepage && i + 1 < length && dbcs_is_lead_byte(in.codepage, b) &&
                       dbcs_is_trail_byte(in.codepage, (unsigned char)run[i + 1])) {
                step = 2;
            }
            if (i + step > length)
                step = length - i;
            i += step;
            if (i < length && !(in.utf8 && utf8_is_combining_at(Tail(run, i, length).p)))
                cuts.push_back(i);
        }
        return cuts;
    }

    // How many bytes of the run fit from x up to right (a cut point, or 0).
    int fitting_prefix(const char *run, int length, int x, int right)
    {
        std::vector<int> cuts = cut_points(run, length);
        int lo = -1, hi = (int)cuts.size();  // cuts[lo] fits, cuts[hi] does not
        // Binary search that relies on longer prefixes not being narrower. With cuts 1, 2, 3, 4,
        // ten units per byte, x 2 and right 25, two bytes end at 22 and fit, three end at 32 and
        // do not, so 2 is returned. The full length is not among the cuts, since the caller has
        // already found it too wide.
        while (hi - lo > 1) {
            int mid = lo + (hi - lo) / 2;
            if (x + run_width(run, cuts[mid]) <= right)
                lo = mid;
            else
                hi = mid;
        }
        return lo >= 0 ? cuts[lo] : 0;
    }
};

}  // namespace

int text_measure_line(const TextMeasureInput &in, TextMeasureState *state, const TextMeasurer &device, int *fit,
                      int *overflow)
{
    TextMeasureState scratch;
    if (!state) {
        text_measure_state_reset(&scratch);
        state = &scratch;
    }
    // Tab stops count afresh on each call, while bold, underline and reverse continue from the
    // state passed in.
    state->tab_index = 0;
    Walker w{in, state, device, in.window && in.window->kind == WIN_KIND_CUSTOM};
    const char *text = in.text ? in.text : "";
    int length = in.text ? in.length : 0;
    int right = in.width - 2;
    int line_height = in.window && in.window->lineHeight > 0 ? in.window->lineHeight : device.line_height;
    int x = 2, widest = 2, row_top = 0;
    int fit_at = length;
    bool overflowed = false;

    w.sync_font();
    int i = 0;
    while (i < length) {
        char c = text[i];
        if (!(in.flags & TEXT_FLAG_RAW_CODES) && text_is_format_code(c)) {
            switch (c) {
            case CODE_BOLD: state->bold = !state->bold; break;
            case CODE_UNDERLINE: state->underline = !state->underline; break;
            case CODE_REVERSE: state->reverse = !state->reverse; break;
            case CODE_PLAIN: state->bold = state->underline = state->reverse = 0; break;
            case CODE_COLOUR: i += colour_code_length(text, i, length); break;
            }
            i++;
            w.sync_font();
            continue;
        }
        if ((in.flags & TEXT_FLAG_LINE_BREAKS) && c == '\r' && i + 1 < length && text[i + 1] == '\n') {
            if (x > widest)
                widest = x;
            x = 2;
            row_top += line_height;
            i += 2;
            continue;
        }

        // A run: up to the next code, tab (custom windows) or row break.
        int start = i;
        int run_x = x;
        if (!(w.custom && c == CODE_TAB && !(in.flags & TEXT_FLAG_RAW_CODES))) {
            // The first byte is taken without a test, so each run makes progress.
            i++;
            while (i < length && !w.ends_run(i))
                i++;
            int width = w.run_width(text + start, i - start);
            if (x + width > right) {
                int n = w.fitting_prefix(text + start, i - start, x, right);
                // This can equal the run's start, even 0, when not even the first character fits.
                // Attributes in the state stay as they were at the cut, because codes after it are
                // not processed.
                fit_at = start + n;
                x += w.run_width(text + start, n);
                overflowed = true;
                break;
            }
            x += width;
        }
        // Tabs after the run move to a stop reckoned from the run's start; the last one decides.
        if (w.custom && !(in.flags & TEXT_FLAG_RAW_CODES) && i < length && text[i] == CODE_TAB) {
            int stop = x;
            while (i < length && text[i] == CODE_TAB) {
                stop = text_next_tab_stop(in.window, 2, run_x, &state->tab_index);
                i++;
            }
            // A run may already have passed its stop. If a run from 2 ends at 32 and the stop is
            // 10, x goes back to 10 when tabs cut runs and stays at 32 otherwise.
            if (x > stop)
                x = text_tabs_cut_runs(in.window) ? stop : x;
            else
                x = stop;
        }
    }
    if (x > widest)
        widest = x;

    if (fit)
        *fit = fit_at;
    if (overflow)
        *overflow = overflowed ? 1 : 0;
    int width = (overflowed && (in.flags & TEXT_FLAG_FULL_WIDTH)) ? in.width - 2 : widest - 2;
    int bottom = row_top + line_height;
    // Height goes in the high 16 bits and width in the low 16: height 16 and width 100 give
    // 1048676. Width bits above the low 16 are dropped.
    if ((in.flags & TEXT_FLAG_WIDTH) && (in.flags & TEXT_FLAG_HEIGHT))
        return (bottom << 16) | (width & 0xFFFF);
    if (in.flags & TEXT_FLAG_WIDTH)
        return width;
    if (in.flags & TEXT_FLAG_HEIGHT)
        return bottom;
    return 0;
}
