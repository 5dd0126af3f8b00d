/*
 * Prints text into a window's line buffer, cut to the width of its pane, and cuts it again when
 * that width or the character size changes. A call to win_print_line or win_add_line ends in
 * win_add_line_record, which redirects, highlights and stamps the text; wrap_text measures it
 * through the seam, cuts it with wrap_cut_length and passes the pieces on to win_buffer_append.
 * Pieces of one logical line normally share a line id, by which win_rewrap_line finds and joins
 * them later. Callers set the global print_opts before the call, and win_add_line_record resets
 * them on its way out.
 */
#include "display/print.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/colour_code.h"
#include "core/dbcs.h"
#include "core/options.h"
#include "core/random.h"
#include "core/resstr.h"
#include "core/seam.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "core/utf8.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "display/font.h"
#include "display/language_options.h"
#include "display/log.h"
#include "display/marker.h"
#include "display/textfmt.h"
#include "events/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "net/services.h"
#include "app/services.h"
#include "win/textsel_state.h"
#include "win/window.h"

// Options for the next print, set by the caller beforehand. They are global, so a value meant for
// one line would leak into the next if win_add_line_record did not reset them.
PrintLineOptions print_opts = {0, 0, 0, 0, 0, 0, 0, 0, nullptr, 1};
// While nonzero, roughly seven lines in ten are not painted piece by piece but only invalidated
// once at their end.
int fast_text = 0;
// While above zero, show_printed just notes the window in held_paints. Whoever lowers it to zero
// must then call print_release_held_paints, or the noted text stays unpainted until something else
// paints the window.
int print_hold_paints = 0;

void print_opts_reset()
{
    // Value-initialising clears the options; activity counting is on by default, so it has to be
    // set again afterwards.
    print_opts = PrintLineOptions{};
    print_opts.count_activity = 1;
}

// ---- System seam ----------------------------------------------------------------------

#ifdef _WIN32
const PrintSeam *print_system_seam();  // print_win.cpp
#else
namespace {
// Without a window system every character is one character width wide.
struct HostDevice {
    Window *window;
    int bold;
};
void *host_open(Window *window)
{
    return new HostDevice{window, 0};
}
void host_close(void *device)
{
    delete (HostDevice *)device;
}
int host_extent(void *device, const char *text, int length, int utf8)
{
    HostDevice *d = (HostDevice *)device;
    // Falls back to 8 when the window gives no usable width. Bold adds 1 per character: three
    // characters at width 8 measure 24 plain and 27 bold.
    int cw = d->window && d->window->charWidth > 0 ? d->window->charWidth : 8;
    int chars = 0;
    // In UTF-8 the continuation bytes (10xxxxxx) are skipped, so a multibyte character counts
    // once.
    for (int i = 0; i < length; i++)
        if (!utf8 || ((unsigned char)text[i] & 0xC0) != 0x80)
            chars++;
    return chars * (cw + (d->bold ? 1 : 0));
}
int host_select_font(void *device, int bold, int)
{
    ((HostDevice *)device)->bold = bold;
    return 0;
}
void host_paint(Window *, void *, const RECT *) {}
void host_invalidate(Window *) {}
int host_hidden(Window *)
{
    return 0;
}
void host_timer() {}
const PrintSeam print_host_seam = {host_open,  host_close,      host_extent, host_select_font,          host_paint,
                             host_invalidate, host_hidden, host_timer, print_shell_in_background,
                             print_shell_needs_attention};
}  // namespace
static const PrintSeam *print_system_seam()
{
    return &print_host_seam;
}
#endif

void print_set_seam(const PrintSeam *seam)
{
    seam_put(seam);
}

const PrintSeam *print_seam()
{
    return &seam_in_force(print_system_seam);
}

int print_shell_in_background(Window *window)
{
    return window ? win_is_in_background(window->hwnd) : 1;
}

int print_shell_needs_attention(Window *window)
{
    return window ? win_needs_attention(window->hwnd) : 0;
}

const char *print_separator_text()
{
    return settings_line_separator;
}

// ---- Cutting one piece ------------------------------------------------------------------

namespace {

bool print_is_blank(char c)
{
    return c == ' ' || c == CODE_TAB;
}

bool is_continuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// For each position up to limit: 1 when it is the second byte of a double-byte pair.
std::vector<char> trail_positions(const char *text, int limit, int codepage)
{
    std::vector<char> trail(limit + 1, 0);
    for (int i = 0; i < limit; i++) {
        if (dbcs_is_lead_byte(codepage, (unsigned char)text[i]) &&
            dbcs_is_trail_byte(codepage, (unsigned char)text[i + 1])) {
            trail[i + 1] = 1;
            // Skips the whole pair: a trail byte may have a value that is also a lead byte, and
            // must not be taken as the start of another pair.
            i++;
        }
    }
    return trail;
}

// The colour code (if any) whose bytes cover position p: its start, else -1.
int colour_code_covering(const char *text, int p, int *code_length)
{
    // A code has at most six bytes, the control character and a form such as "12,04", so looking
    // five bytes back is enough.
    for (int q = p; q >= 0 && q >= p - 5; q--) {
        if (text[q] == CODE_COLOUR) {
            int len = 1 + text_parse_colour_code(text + q, nullptr, nullptr, 0, 0);
            if (q + len > p) {
                *code_length = len;
                return q;
            }
            // The nearest code ends before p, and one further back ends before this one starts, so
            // the search can stop.
            return -1;
        }
    }
    return -1;
}

}  // namespace

// Returns how many bytes of the piece stay on this row, at least 1 for a piece that is not empty
// and at most in.length. The result can exceed in.fit, because a character or a leading colour
// code is kept whole even when the width is too small for it.
int wrap_cut_length(const WrapInput &in)
{
    const char *s = in.piece;
    int n = in.length;
    if (in.fit >= n)
        return n;
    // A fit of zero or less counts as 1, so that k is a valid index: the last byte that fits.
    int fit = in.fit > 1 ? in.fit : 1;
    int k = fit - 1;

    // The limit passed on is at most n - 1, because trail_positions also reads the byte after each
    // position it tests.
    std::vector<char> trail;
    if (in.codepage)
        trail = trail_positions(s, k + 1 < n ? k + 1 : n - 1, in.codepage);
    // True for a byte that continues a character begun earlier; a blank is not looked for there,
    // since a trail byte's value says nothing on its own.
    auto inside_char = [&](int p) {
        if (in.utf8 && is_continuation((unsigned char)s[p]))
            return true;
        return in.codepage && p < (int)trail.size() && trail[p];
    };

    // A blank within the last quarter of what fits; else a hard break at k.
    int l = k;
    // With k = 79 this looks at positions 79 down to 61. For k below 4 the quarter is 0, nothing
    // is searched and the break is a hard one.
    for (int p = k; p > k - k / 4; p--) {
        if (inside_char(p))
            continue;
        if (print_is_blank(s[p])) {
            l = p;
            break;
        }
    }

    // A colour code is never split: the break moves before it.
    for (int q = l; q >= 0 && q >= l - 5; q--) {
        if (s[q] == CODE_COLOUR) {
            // Example: a code at 40 with 5 bytes after its control character ends at 45. A break
            // at 43 lies inside it, so l becomes 39, the position before the code.
            int used = text_parse_colour_code(s + q, nullptr, nullptr, 0, 0);
            if (q + used >= l)
                l = q > 0 ? q - 1 : 0;
            break;
        }
    }

    // From here l, the position of the break, becomes cut, the count of bytes kept. A blank or the
    // end of a character at l stays on this piece; an ordinary character at l moves to the next
    // one.
    int cut;
    unsigned char b = (unsigned char)s[l];
    if (in.utf8 && b >= 0x80) {
        // Inside a multibyte character: the piece ends after it and its combining marks.
        int lead = l;
        while (lead > 0 && is_continuation((unsigned char)s[lead]))
            lead--;
        // Counts the bytes after the lead byte. A three-byte character starting at 10 gives 2, so
        // last is 12 and cut is 13.
        int extra = utf8_seq_at(s + lead, 0);
        int last = extra > 0 ? lead + extra : l;
        // Combining marks belong to the character before them; were they left for the next piece,
        // they would attach to its indent.
        while (last + 1 < n && utf8_is_combining_at(s + last + 1)) {
            int e = utf8_seq_at(s + last + 1, 0);
            last += 1 + (e > 0 ? e : 0);
        }
        cut = (last < n ? last : n - 1) + 1;
    } else if (in.codepage && l < (int)trail.size() && trail[l]) {
        // l is the second byte of a pair, so the cut goes after it. When l is the first byte, the
        // last branch cuts before it and the pair moves on whole.
        cut = l + 1;
    } else if (print_is_blank(s[l])) {
        // The blank ends this piece, so the next one does not start with it and joining the pieces
        // later gives back the same text.
        cut = l + 1;
    } else {
        cut = l;
    }
    // A cut of 0 would consume nothing and wrap_text would not get ahead.
    if (cut < 1)
        cut = 1;

    // The very first bytes of a piece can be a colour code that a tiny width cannot hold:
    // the code then stays whole on this piece rather than being cut.
    int code_len = 0;
    // Example: a 6-byte code at 0 with cut 3 and no prefix gives cut 6. If the code starts beyond
    // the prefix, the cut moves back to its start, which still leaves some text on this piece.
    int code_at = colour_code_covering(s, cut - 1 < n ? cut - 1 : n - 1, &code_len);
    if (code_at >= 0 && code_at < cut && code_at + code_len > cut)
        cut = code_at > in.prefix ? code_at : code_at + code_len;
    return cut <= n ? cut : n;
}

// ---- The wrap loop ----------------------------------------------------------------------

namespace {

// Carries the seam and its device through the untyped ctx of the two callbacks below. It lives on
// the stack of wrap_text, so a TextMeasurer pointing to it must not outlast that call.
struct Measurer {
    const PrintSeam *seam;
    void *device;
};

int measure_extent(void *ctx, const char *text, int length, int utf8)
{
    Measurer *m = (Measurer *)ctx;
    return m->seam->extent(m->device, text, length, utf8);
}

int measure_font(void *ctx, int bold, int underline)
{
    Measurer *m = (Measurer *)ctx;
    return m->seam->select_font(m->device, bold, underline);
}

// Wraps the logical text T (the stamp, when there is one, is its first `stamp` characters)
// into pieces and hands each to sink(piece, length, first). Options come from print_opts.
template <typename Sink>
void wrap_text(Window *w, void *device, int width, const char *text, int stamp, int utf8, int codepage,
               int *indent_io, Sink sink)
{
    const PrintSeam *seam = print_seam();
    Measurer mctx{seam, device};
    TextMeasurer measurer{&mctx, measure_extent, measure_font, w->lineHeight};
    // The text state at the start of the next piece, so that formatting opened on one piece is
    // still measured on the following ones.
    TextMeasureState carried;
    text_measure_state_reset(&carried);

    int total = (int)std::strlen(text);
    int pos = 0;
    bool first = true;
    char piece[BUF_LINE];
    // The test on first gives an empty text one empty piece instead of none.
    while (pos < total || first) {
        int indent = *indent_io;
        // Bytes at the start of the piece that are not text to be wrapped: the stamp on the first
        // piece, the indent blanks on the others.
        int prefix = first ? stamp : indent;
        int n = 0;
        if (first) {
            n = total < BUF_LINE_CAP ? total : BUF_LINE_CAP;
            std::memcpy(piece, text, n);
        } else {
            // Leaves room for at least one byte of text after the blanks.
            if (prefix > BUF_LINE_CAP - 1)
                prefix = BUF_LINE_CAP - 1;
            std::memset(piece, ' ', prefix);
            int room = BUF_LINE_CAP - prefix;
            int rest = total - pos < room ? total - pos : room;
            std::memcpy(piece + prefix, text + pos, rest);
            n = prefix + rest;
        }
        piece[n] = 0;

        int fit = n;
        TextMeasureState measured = carried;
        // A positive wrap column is taken as the fit as it stands, counted in bytes and including
        // the prefix, without measuring. With neither a column nor a device, fit stays n and the
        // piece is cut only by the buffer size.
        if (print_opts.wrap_column > 0) {
            fit = print_opts.wrap_column;
        } else if (device) {
            // Only as much of a long text is measured as can fill the width, so that a long
            // line costs about one measuring of its length, not one per piece.
            int cw = w->charWidth > 0 ? w->charWidth : 1;
            // With width 800, character width 8 and a prefix of 6 the first probe is 6 + 400 + 64
            // = 470 bytes. If the text does not overflow within them, 940 are tried.
            int probe = prefix + 4 * (width / cw) + 64;
            for (;;) {
                int len = probe < n ? probe : n;
                // Each try starts again from the carried state, because the previous one has
                // already moved measured forward.
                measured = carried;
                int overflow = 0;
                TextMeasureInput in{piece, len, utf8, codepage, width, w, 0};
                text_measure_line(in, &measured, measurer, &fit, &overflow);
                // The few bytes before the end of a shortened text could be half a character
                // or code: a fit there is measured again on more.
                if (len == n || (overflow && fit < len - 8))
                    break;
                probe *= 2;
            }
        }
        WrapInput wi{piece, n, prefix, first ? 1 : 0, fit, utf8, codepage};
        int cut = wrap_cut_length(wi);

        // The cut falls within the indent, so no text would be consumed. The same position is
        // tried again with one blank less, until some text fits or the indent is 0; the smaller
        // indent stays in force for the later pieces.
        if (!first && indent > 0 && cut <= indent) {
            *indent_io = indent - 1;  // no character would fit after the indent
            continue;
        }
        // The stamp is kept whole: win_rewrap_line expects the full stamp length at the start of
        // the first piece.
        if (first && cut < prefix)
            cut = prefix;

        // Measuring may have run past the cut, so just these three fields are taken over from it.
        // The other attributes come from walking the bytes that really stay on this piece.
        carried.font_bold = measured.font_bold;
        carried.font_underline = measured.font_underline;
        carried.overhang = measured.overhang;
        text_attrs_walk(piece, cut, &carried);

        // The indent blanks are not part of the text, so they do not count towards pos.
        int advance = first ? cut : cut - prefix;
        // This may overwrite a character of the text, which does no harm: the next piece is filled
        // from text and not from this buffer.
        piece[cut] = 0;
        sink(piece, cut, first);
        pos = first ? advance : pos + advance;
        first = false;
        if (advance <= 0 && pos >= total)
            break;
    }
}

TextLine *last_line(Window *w)
{
    // The prev link of the head points to the tail, while the next link of the tail is null.
    return w->lines ? w->lines->prev : nullptr;
}

// Window kinds whose text goes to the status window of their connection. A custom window is among
// them only when it shows pictures or has subtype 1.
bool redirected_kind(const Window *w)
{
    switch (w->kind) {
    case WIN_KIND_DCC:
    case WIN_KIND_CHANLIST:
    case WIN_KIND_URLS:
    case WIN_KIND_NOTIFY:
    case WIN_KIND_LINKS:
        return true;
    case WIN_KIND_CUSTOM:
        return w->isPicture || w->subtype == 1;
    default:
        return false;
    }
}

// The status window of the window's connection.
Window *status_window_of(Window *w)
{
    // Can come back empty when the connection has no status window; the caller then drops the
    // line.
    for (Window *n = win_list; n; n = n->next)
        if (n->kind == WIN_KIND_STATUS && n->connection == w->connection)
            return n;
    return nullptr;
}

// UTF-8 and double-byte handling of a text in a window.
void text_handling(Window *w, const char *text, int *utf8, int *dbcs)
{
    *utf8 = 0;
    *dbcs = 0;
    // A debug window gets its text handled as single bytes, whatever the language settings are.
    if (w->isDebug)
        return;
    *utf8 = (g_lang_utf > 0 || w->encoding) && utf8_classify(text) == 2;
    *dbcs = g_lang_multibyte > 0;
}

// The caller must ask for a stamp and the window must allow it: option 1 turns it on, 2 follows
// the general setting, other values turn it off.
bool stamp_wanted(Window *w)
{
    if (!print_opts.add_timestamp)
        return false;
    return w->timestampOption == 1 || (w->timestampOption == 2 && option_get(OPT_TIMESTAMP_DEFAULT));
}

// Windows (ids) whose new text waits for the end of the hold to be marked for painting.
std::vector<int> held_paints;

// Shows what was just appended at the end of the buffer: painted at once, unless the pane
// was painted moments ago; then it is only invalidated, and painted when the queue is idle
// or by a later piece.
void show_printed(Window *w, const PrintSeam *seam, void *device, const RECT *area)
{
    if (print_hold_paints > 0) {
        // paintPending keeps a window from being listed twice during one hold.
        if (!w->paintPending) {
            held_paints.push_back(w->id);
            w->paintPending = 1;
        }
        return;
    }
    // A seam without a clock cannot space its paints, so each piece is painted at once.
    if (!seam->now_ms) {
        seam->paint(w, device, area);
        return;
    }
    uint64_t now = seam->now_ms();
    if (w->paintTick && now - w->paintTick < (uint64_t)PRINT_PAINT_GAP_MS) {
        if (!w->paintPending) {
            seam->invalidate(w);
            w->paintPending = 1;
        }
        return;
    }
    seam->paint(w, device, area);
    // A tick of 0 means not painted yet, so a clock reading of 0 is stored as 1.
    w->paintTick = now ? now : 1;
    w->paintPending = 0;
}

// Guards against re-entry: printing calls highlighting, sounds, events and logging, and a print
// started from one of these is turned away.
int add_line_busy = 0;
int separator_busy = 0;

// Resets the options on every way out of a print call.
struct OptionsReset {
    ~OptionsReset() { print_opts_reset(); }
};

}  // namespace

void print_release_held_paints()
{
    // The list is emptied before the loop, so a window noted while it runs goes into a fresh list
    // and does not disturb the iteration.
    std::vector<int> ids;
    ids.swap(held_paints);
    const PrintSeam *seam = print_seam();
    // Ids are looked up again because a window may have been closed during the hold. One painted
    // in the meantime has paintPending cleared and is skipped.
    for (int id : ids)
        if (Window *w = win_find_by_id(id))
            if (w->paintPending)
                seam->invalidate(w);
    win_apply_held_scroll_bars();
}

// ---- Appending ----------------------------------------------------------------------------

int activity_level_after(int current, int highlighted, int message)
{
    if (current == 2 || (current == 1 && !highlighted) || (current == 3 && !highlighted && !message))
        return current;
    return highlighted ? 2 : message ? 1 : 3;
}

// Adds one piece as a node at the end of the buffer and returns 0 when nothing was added. The line
// id, wrap column and indent come from globals, so callers set last_line_id and print_opts first.
// The num fields hold what win_rewrap_line needs to rebuild the line.
int win_buffer_append(Window *window, char *text, int layout_width, uint32_t colour, int stamp_length)
{
    if (!window || !text)
        return 0;
    TextLine *head = list_append(window->lines, text, (intptr_t)colour);
    if (!head)
        return 0;
    // Has to be read before the new head is stored, which makes the list non-empty.
    bool was_empty = !window->lines;
    window->lines = head;
    TextLine *node = head->prev;
    node->num1 = last_line_id;
    // A negative wrap column is stored as 0, so a later re-wrap goes by width.
    node->num2 = print_opts.wrap_column > 0 ? print_opts.wrap_column : 0;
    node->num3 = print_opts.indent;
    node->num4 = layout_width;
    node->num5 = window->charWidth;
    node->num6 = stamp_length;
    window->paintPieces++;
    // Counts pieces, not logical lines.
    window->lineCount = was_empty ? 1 : window->lineCount + 1;
    linebuf_changes++;
    linebuf_trim(window);
    return 1;
}

// Prints one logical line and returns 0, or 1 when a print is already under way. The text is
// shortened in place, so it has to be a writable buffer. Dropped lines also reset print_opts, all
// except the re-entrant call.
int win_add_line_record(Window *w, char *text, uint32_t colour)
{
    // Returns before OptionsReset exists, so that a nested call does not wipe the options the
    // outer print is still using.
    if (add_line_busy)
        return 1;
    add_line_busy = 1;
    OptionsReset reset_at_end;
    win_front_hold(1);
    struct Release {
        ~Release()
        {
            win_front_hold(0);
            add_line_busy = 0;
        }
    } release;

    if (!text || !text[0])
        return 0;
    buf_truncate(text, BUF_LINE, BUF_LINE_CAP);

    RECT area;
    if (!w || !win_get_text_rect(w->hwnd, &area, 0) || !conn_is_valid(w->connection))
        return 0;
    // From here on w is the status window, so the area, log, colours of the tail, scrolling and
    // beeps below are all taken from there.
    if (redirected_kind(w)) {
        w = status_window_of(w);
        if (!w || !win_get_text_rect(w->hwnd, &area, 0))
            return 0;
    }
    if (!w->paneHwnd)
        return 0;
    const char *sep = print_separator_text();
    TextLine *tail = last_line(w);
    // Two separators in a row are not wanted, so one that follows another is dropped.
    if (tail && text_equal_nocase(text, sep) && text_equal_nocase(tail->text, sep))
        return 0;

    if (option_get(OPT_URL_CATCHER_ON) || (option_get(OPT_URL_CATCHER_PRINT) && print_opts.message_line)) {
        char copy[BUF_LINE];
        // The URL catcher, like the highlighter and the log below, gets a copy, so the text to be
        // printed stays as it is.
        buf_copy(copy, text);
        url_catch_line(copy, w->urlTracking ? 5 : 1);
    }

    bool highlighted = false;
    if (option_get(OPT_HIGHLIGHT_ON) && print_opts.highlight_check) {
        // The options are global; they are put back so that whatever the matching does to them,
        // this line keeps its own.
        PrintLineOptions saved = print_opts;
        char copy[BUF_LINE];
        buf_copy(copy, text);
        HighlightEntry *entry = highlight_match_line(w->hwnd, copy, 0);
        print_opts = saved;
        if (entry) {
            if (entry->flash) {
                FlashRequest rule = {};
                buf_copy(rule.caption, entry->message);
                rule.sound_mode = entry->sound_kind;
                buf_copy(rule.sound_file, entry->sound_file);
                rule.repeat = entry->flash_count;
                flash_start(w->hwnd, &rule);
            }
            if (entry->sound_kind == 1)
                sound_error_beep(0);
            else if (entry->sound_kind == 2)
                sound_play(entry->sound_file, 1, w->connection);
            // Stored one higher than the colour, with 0 for no change: 5 prints in colour 4.
            if (entry->colour > 0)
                colour = (uint32_t)(entry->colour - 1);
            TextLine *word = entry->tip ? highlight_find_flagged() : nullptr;
            if (word) {
                EventExtra extra = {};
                extra.text = entry->message;
                extra.matched = word->text2 ? word->text2 : word->text;
                extra.seconds = entry->tip_delay;
                extra.window = w;
                tip_show_event(nullptr, 50, w->connection, &extra, w->hwnd);
            }
            // The rule has its own sound, so the ordinary beep is left out, unless the pane is
            // scrolled back and the mode is set again below.
            print_opts.beep_mode = 0;
            highlighted = true;
        }
    }

    const PrintSeam *seam = print_seam();
    void *device = seam->open(w);
    int utf8 = 0, dbcs = 0;
    text_handling(w, text, &utf8, &dbcs);
    int old_codepage = 0;
    if (dbcs)
        old_codepage = text_set_codepage_for_dc(nullptr, w->fontCharset);
    // Read after text_set_codepage_for_dc, which sets it for the charset of the window's font.
    int codepage = dbcs ? g_dbcs_codepage : 0;
    // Taken before anything is appended: it tells whether the reader was at the end when the line
    // arrived.
    bool at_end = w->scrollPos == w->scrollMax;

    // The pieces of this line take this new id, unless a negative wrap column gives each its own.
    line_id_next();
    // The indent is a count of blanks: a negative one would be a negative length.
    if (print_opts.indent > PRINT_INDENT_MAX)
        print_opts.indent = PRINT_INDENT_MAX;
    else if (print_opts.indent < 0)
        print_opts.indent = 0;
    // A random unit of 0.5 gives 50 and the line is only invalidated; 0.9 gives 90 and it is
    // painted.
    bool invalidate_only = fast_text && (int)(rand_next_unit() * 100) <= 70;

    // The logical text: the window's time stamp and a blank, then the text.
    char stamp[BUF_PATH] = "";
    if (stamp_wanted(w)) {
        timestamp_format(stamp, 1);
        if (stamp[0])
            buf_append(stamp, " ");
    }
    // Sized to fit, because stamp and text together can be longer than a line buffer.
    std::vector<char> logical(std::strlen(stamp) + std::strlen(text) + 1);
    std::strcpy(logical.data(), stamp);
    std::strcat(logical.data(), text);
    int stamp_len = (int)std::strlen(stamp);

    int indent = print_opts.indent;
    // A negative column still wraps by width, but each piece gets an id of its own, so a later
    // re-wrap treats the pieces as separate lines.
    bool negative_wrap = print_opts.wrap_column < 0;
    int width = area.right - area.left;
    wrap_text(w, device, width, logical.data(), stamp_len, utf8, codepage, &indent,
              [&](char *piece, int, bool first) {
                  int saved_indent = print_opts.indent;
                  // wrap_text may have lowered the indent. The node must record the number of
                  // blanks really put in front, because win_rewrap_line strips that many again.
                  print_opts.indent = indent;
                  win_buffer_append(w, piece, width, colour, first ? stamp_len : 0);
                  print_opts.indent = saved_indent;
                  // The log gets the whole text once, with the first piece, unwrapped and without
                  // the window's stamp.
                  if (first && w->logOn && !print_opts.no_log && text[0]) {
                      char log_text[BUF_LINE];
                      buf_copy(log_text, text);
                      log_write_line(w, log_text, 0, colour);
                  }
                  marker_place(w, 0);
                  // Armed only while it is 0, so further messages do not restart a guard that is
                  // running.
                  if (print_opts.message_line == 1 && w->kind == WIN_KIND_QUERY && w->closeGuard == 0) {
                      w->closeGuard = 1000;
                      seam->start_close_guard_timer();
                  }
                  if (at_end && !invalidate_only && textsel_drag_window != w)
                      show_printed(w, seam, device, &area);
                  if (negative_wrap)
                      line_id_next();
              });

    // The code page is global and was changed for this window's font, so it is put back.
    if (dbcs)
        dbcs_set_codepage(old_codepage);

    if (at_end && textsel_drag_window != w) {
        if (invalidate_only)
            seam->invalidate(w);
        win_update_scroll_range(w, 1);
    } else {
        win_update_scroll_range(w, 0);
        // The reader is scrolled back or is dragging a selection and would not see the new line,
        // so a beep is considered even if the caller asked for none.
        print_opts.beep_mode = 2;
    }
    if (device)
        seam->close(device);

    if (print_opts.count_activity && w->kind != WIN_KIND_DCC) {
        int level = activity_level_after(w->activity, highlighted, print_opts.message_line != 0);
        // The frames and the switchbar are redrawn only when the level really changes and the
        // window needs attention.
        if (level != w->activity && seam->needs_attention(w)) {
            w->activity = level;
            win_draw_attention_frames(w);
            switchbar_redraw(w);
        }
    }

    if (print_opts.beep_mode && !dcc_chat_window_is_fserve(w->hwnd)) {
        if (print_opts.beep_mode == 2 && option_get(OPT_ADD_LINE_SWITCH) && !seam->minimised_or_hidden(w))
            sound_error_beep(0);
        else if (win_get_beep_option(w) && seam->in_background(w))
            sound_error_beep(0);
    }
    if (print_opts.flash && !dcc_chat_window_is_fserve(w->hwnd) && win_get_flash_option(w))
        flash_start(w->hwnd, nullptr);
    return 0;
}

int win_add_line(HWND window, char *text, uint32_t colour)
{
    if (add_line_busy)
        return 1;
    Window *w = win_find_by_hwnd(window);
    if (!w) {
        print_opts_reset();
        return 0;
    }
    return win_add_line_record(w, text, colour);
}

// The record function shortens its text in place, so a constant text is copied first. The options
// are reset for a null text too, except during a running print, which still needs them.
int win_add_line(HWND window, const char *text, uint32_t colour)
{
    if (!text) {
        if (!add_line_busy)
            print_opts_reset();
        return 0;
    }
    char copy[BUF_LINE];
    buf_copy(copy, text);
    return win_add_line(window, copy, colour);
}

// Adds a separator unless its text is empty, the buffer is empty or the last line is already one.
// Of the options it clears no_log alone, so that a caller can print a separator and then a line
// with the other options intact.
void win_add_separator_record(Window *w, uint32_t colour)
{
    if (separator_busy || !w)
        return;
    separator_busy = 1;
    struct Release {
        ~Release() { separator_busy = 0; }
    } release;

    const char *sep = print_separator_text();
    RECT area;
    TextLine *tail = last_line(w);
    if (!sep[0] || !win_get_text_rect(w->hwnd, &area, 0) || !tail || text_equal_nocase(tail->text, sep)) {
        print_opts.no_log = 0;
        return;
    }
    line_id_next();
    char text[BUF_NAME];
    buf_copy(text, sep);
    // The separator is stored without column and indent, while the values set for the line that
    // follows have to survive.
    int saved_wrap = print_opts.wrap_column, saved_indent = print_opts.indent;
    print_opts.wrap_column = 0;
    print_opts.indent = 0;
    win_buffer_append(w, text, area.right - area.left, colour, 0);
    print_opts.wrap_column = saved_wrap;
    print_opts.indent = saved_indent;
    marker_place(w, 0);

    const PrintSeam *seam = print_seam();
    if (w->scrollPos == w->scrollMax && textsel_drag_window != w) {
        show_printed(w, seam, nullptr, &area);
        win_update_scroll_range(w, 1);
    } else {
        win_update_scroll_range(w, 0);
    }
    if (w->logOn && !print_opts.no_log) {
        buf_copy(text, sep);
        log_write_line(w, text, 1, colour_ref(COLOUR_NORMAL));
    }
    print_opts.no_log = 0;
}

void win_add_separator(HWND window, uint32_t colour)
{
    if (separator_busy)
        return;
    Window *w = win_find_by_hwnd(window);
    if (!w) {
        print_opts.no_log = 0;
        return;
    }
    win_add_separator_record(w, colour);
}

void win_print_line(HWND window, char *text, uint32_t colour)
{
    Window *w = win_find_by_hwnd(window);
    if (!w) {
        print_opts_reset();
        return;
    }
    if (w->kind == WIN_KIND_STATUS) {
        // Both the separator and the line clear no_log, so it is set again before each step. The
        // closing separator serves as the opening one of the next status line, since a repeated
        // one is dropped.
        int no_log = print_opts.no_log;
        win_add_separator_record(w, colour_ref(COLOUR_INFO));
        print_opts.no_log = no_log;
        win_add_line_record(w, text, colour);
        print_opts.no_log = no_log;
        win_add_separator_record(w, colour_ref(COLOUR_INFO));
    } else {
        win_add_line_record(w, text, colour);
    }
}

void win_print_line(HWND window, const char *text, uint32_t colour)
{
    char copy[BUF_LINE];
    buf_copy(copy, text ? text : "");
    win_print_line(window, copy, colour);
}

// ---- Re-wrapping ------------------------------------------------------------------------

namespace {

// Room for a time stamp of a path buffer's length before the 4150 characters of a line.
constexpr int JOIN_CAP = BUF_PATH + BUF_LINE;

}  // namespace

// Joins the pieces of the line that node belongs to and wraps them anew to width. The old nodes
// are removed, so callers must go on from the returned node, the last piece of the line; when
// nothing could be replaced, node itself comes back.
TextLine *win_rewrap_line(void *device, Window *w, TextLine *node, int width)
{
    if (!w || !node)
        return node;
    TextLine *first = node;
    // The test against the head is needed because its prev link leads round to the tail.
    while (first != w->lines && first->prev && first->prev->num1 == first->num1)
        first = first->prev;
    bool was_marker = first == w->markerLine;

    // Join the pieces; a piece that would overflow the buffer and those after it keep
    // their text as it is.
    std::vector<char> joined(JOIN_CAP + 1);
    int len = (int)std::strlen(first->text);
    if (len > JOIN_CAP)
        len = JOIN_CAP;
    std::memcpy(joined.data(), first->text, len);
    TextLine *last_joined = first;
    for (TextLine *n = first->next; n && n->num1 == first->num1; n = n->next) {
        const char *p = n->text;
        // Strips at most the recorded indent: with 4, "    word" adds "word", and further blanks
        // belong to the text.
        for (intptr_t k = n->num3; k > 0 && *p == ' '; k--)
            p++;
        // A piece made up of nothing but indent blanks still stands for one blank between its
        // neighbours.
        if (!*p && n->num3 > 0 && n->text[0])
            p = " ";
        int add = (int)std::strlen(p);
        if (len + add > JOIN_CAP)
            break;
        std::memcpy(joined.data() + len, p, add);
        len += add;
        last_joined = n;
    }
    joined[len] = 0;

    // When nothing can be re-wrapped, every piece of the line counts as up to date, so that
    // the painter does not come back for the piece it asked about.
    auto keep_as_is = [&]() {
        for (TextLine *n = first; n; n = n->next) {
            n->num4 = width;
            n->num5 = w->charWidth;
            if (n == last_joined)
                break;
        }
        for (TextLine *n = node; n && n->num1 == first->num1; n = n->next) {
            n->num4 = width;
            n->num5 = w->charWidth;
        }
    };
    if (!len) {
        keep_as_is();
        return node;
    }

    // win_buffer_append takes the id and options from globals, so the line's old ones are put in
    // their place for the wrapping and the current ones restored afterwards.
    int saved_id = last_line_id;
    PrintLineOptions saved = print_opts;
    last_line_id = (int)first->num1;
    print_opts.wrap_column = (int32_t)first->num2;
    print_opts.indent = (int32_t)(first->num3 > PRINT_INDENT_MAX ? PRINT_INDENT_MAX : first->num3 < 0 ? 0 : first->num3);

    int utf8 = 0, dbcs = 0;
    text_handling(w, joined.data(), &utf8, &dbcs);
    int old_codepage = 0;
    if (dbcs)
        old_codepage = text_set_codepage_for_dc(nullptr, w->fontCharset);
    int codepage = dbcs ? g_dbcs_codepage : 0;

    // The new pieces go into a window of their own, then replace the old ones.
    Window scratch_list{};
    scratch_list.charWidth = w->charWidth;
    scratch_list.scrollPos = 1;  // never trimmed
    // A length outside the joined text cannot be a stamp and counts as none.
    int stamp = (int)first->num6;
    if (stamp < 0 || stamp > len)
        stamp = 0;
    uint32_t colour = (uint32_t)first->tag;
    int indent = print_opts.indent;
    // A device passed in belongs to the caller and stays open; one opened here is closed here.
    bool open_here = !device;
    if (open_here)
        device = print_seam()->open(w);
    wrap_text(w, device, width, joined.data(), stamp, utf8, codepage, &indent, [&](char *piece, int, bool is_first) {
        int saved_indent = print_opts.indent;
        print_opts.indent = indent;
        win_buffer_append(&scratch_list, piece, width, colour, is_first ? stamp : 0);
        print_opts.indent = saved_indent;
    });
    if (open_here && device)
        print_seam()->close(device);
    if (dbcs)
        dbcs_set_codepage(old_codepage);
    last_line_id = saved_id;
    print_opts = saved;

    if (!scratch_list.lines) {
        // Out of memory: the old pieces stay.
        keep_as_is();
        return node;
    }

    // Unlink the old joined pieces, splice the new ones in their place.
    TextLine *after = last_joined->next;
    int removed = 0;
    bool marker_on_later_piece = false;
    for (TextLine *n = first; n != after;) {
        TextLine *next = n->next;
        // Neither marker pointer may be left on a removed node. This one is cleared; markerLine is
        // set to a new piece below.
        if (n == w->markerScratch)
            w->markerScratch = nullptr;
        if (n == w->markerLine && n != first)
            marker_on_later_piece = true;
        w->lines = list_remove(w->lines, n);
        removed++;
        n = next;
    }
    TextLine *new_first = scratch_list.lines;
    TextLine *new_last = new_first->prev;
    // If the line was the whole buffer, the list is now empty and the new pieces become the list.
    w->lines = w->lines ? list_splice(w->lines, after, new_first) : new_first;
    w->lineCount += scratch_list.lineCount - removed;
    linebuf_changes++;
    if (was_marker)
        w->markerLine = new_first;
    else if (marker_on_later_piece)
        w->markerLine = new_last;  // a hidden marker's position stays at the end of the line
    // Pieces that did not fit the join keep their text; their layout counts as current.
    for (TextLine *n = after; n && n->num1 == new_first->num1; n = n->next) {
        n->num4 = width;
        n->num5 = w->charWidth;
        new_last = n;
    }
    return new_last;
}

// Wraps the lines anew whose recorded width or character width differs from the window's. Returns
// 1 if any line was handed to win_rewrap_line, and 0 also when there is no window or no text area.
int win_relayout_lines(Window *w)
{
    if (!w)
        return 0;
    RECT area;
    if (!win_get_text_rect(w->hwnd, &area, 0))
        return 0;
    int width = area.right - area.left;
    // One device serves all lines, so it is not opened and closed for each.
    void *device = print_seam()->open(w);
    int changed = 0;
    for (TextLine *n = w->lines; n; n = n->next) {
        if (n->num4 == width && n->num5 == w->charWidth)
            continue;
        // The marker line holds no text to wrap, so it is just recorded as up to date.
        if (n->num6 == TEXTLINE_MARKER_STAMP && n == w->markerLine) {
            n->num4 = width;
            n->num5 = w->charWidth;
            continue;
        }
        // n may have been removed by the call. The returned last piece lets the loop step on to
        // the next logical line.
        n = win_rewrap_line(device, w, n, width);
        changed = 1;
    }
    if (device)
        print_seam()->close(device);
    return changed;
}
