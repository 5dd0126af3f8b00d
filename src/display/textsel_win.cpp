// Dragging a selection over a window's text and copying it, and words of the text as
// hotlinks under the mouse.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/colour_code.h"
#include "core/dbcs.h"
#include "win/desktop.h"
#include "core/sysutil.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/text.h"
#include "core/textline.h"
#include "core/utf8.h"
#include "display/colour.h"
#include "display/hotlink.h"
#include "display/language_options.h"
#include "display/marker.h"
#include "display/textfmt.h"
#include "display/nicklist.h"
#include "display/paint.h"
#include "display/services.h"
#include "win/textsel_state.h"
#include "events/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "app/clicks.h"
#include "app/mouse.h"
#include "app/services.h"
#include "win/window.h"

namespace {

// The window holding the mouse capture for a drag, and the scroll-to-end request.
HWND textsel_capture;
// Set with textsel_drag_window at the start of a drag, but read and cleared separately by
// textsel_end, which uses it only to decide on the jump to the end.
Window *textsel_scroll_window;
// Copy of mouse_press_at_end taken when the drag starts, so that later changes to that global do
// not affect how this drag ends.
int textsel_scroll_at_end;
// Nonzero while hotlink_handle_mouse runs; a nested call, say from a script or a popup started
// there, returns 0 at once.
int hotlink_busy;

// Windows without a separate pane, as custom windows may be, show the text in the window itself.
HWND textsel_pane(const Window *w) { return w->paneHwnd ? w->paneHwnd : w->hwnd; }

// The client rectangle starts at 0, so its bottom is the height; the zeroed rectangle makes a
// failed call give 0.
int textsel_pane_height(const Window *w)
{
    RECT r{};
    GetClientRect(textsel_pane(w), &r);
    return r.bottom;
}

// Window client coordinates to pane coordinates, kept inside the pane as the drag needs.
POINT textsel_to_pane(const Window *w, int x, int y, bool *inside)
{
    POINT pt = {x, y};
    HWND pane = textsel_pane(w);
    if (pane != w->hwnd)
        MapWindowPoints(w->hwnd, pane, &pt, 1);
    RECT r{};
    GetClientRect(pane, &r);
    // Tested before the clamping below, which would otherwise make a point left of or above the
    // pane look as if it were inside.
    if (inside)
        *inside = PtInRect(&r, pt) != 0;
    // A negative coordinate that was read as an unsigned 16-bit value arrives as a large number:
    // -6 comes as 65530, and is taken for 0 here like a plain negative one.
    if (pt.x < 0 || pt.x > 10000)
        pt.x = 0;
    if (pt.y < 0 || pt.y > 10000)
        pt.y = 0;
    // Text starts at x 2, the same left margin that textsel_char_at measures from.
    if (pt.x < 2)
        pt.x = 2;
    if (pt.x > r.right)
        pt.x = r.right;
    return pt;
}

// The shown pieces from the top of the pane, as the painter lays them out, each with its
// row top.
struct ShownPiece {
    // A point belongs to the row when top <= y < bottom; bottom includes the spacing below the
    // row, so the gap counts as part of the line above it.
    TextLine *piece;
    int top, bottom;
};

// Selection rows are indexes into this list, and the mouse hit test uses its tops and bottoms, so
// the row advance here has to stay in step with the painter's.
std::vector<ShownPiece> textsel_shown(const Window *w)
{
    std::vector<ShownPiece> out;
    const int height = textsel_pane_height(w);
    const int spacing = paint_spacing(w);
    PaintStart start = paint_find_start(w, height, spacing);
    const int lh = w->lineHeight > 0 ? w->lineHeight : 1;
    int y = start.first_y;
    // Spacing 1 adds a whole row after each piece; spacing 3 adds a third of a row, and only where
    // the next piece has another num1, so wrapped pieces of one line stay together. With a line
    // height of 15 that is 5 pixels.
    for (TextLine *piece = start.first; piece; piece = piece->next) {
        int extra = 0;
        if (spacing == 1)
            extra = lh;
        else if (spacing == 3 && piece->next && piece->next->num1 != piece->num1)
            extra = lh / 3;
        out.push_back({piece, y, y + lh + extra});
        y += lh + extra;
        // Stops when the next row would no longer fit. With height 100, line height 16, no spacing
        // and a first row at 0, the last row is at 80: the next y, 96, is above 83.
        if (y > height - lh - 1)
            break;
    }
    return out;
}

// Text shown as UTF-8, by the painter's rule.
int textsel_piece_is_utf8(const Window *w, const char *text)
{
    // A debug window is never UTF-8; others need the global or the window's own setting, and text
    // that utf8_classify puts in class 2.
    return !w->isDebug && (g_lang_utf > 0 || w->encoding) && utf8_classify(text) == 2;
}

// Pieces of one logical line share num1. The head of the buffer is ruled out first, so its prev is
// never followed and walks back through prev end there at the latest.
bool textsel_is_continuation(const Window *w, const TextLine *piece)
{
    return piece != w->lines && piece->prev && piece->prev->num1 == piece->num1;
}

// The number of the logical line that starts with a piece, counting from 1 at the top of
// the buffer as $line does: the marker line is no line.
int textsel_logical_line_number(const Window *w, const TextLine *first)
{
    int number = 0;
    // Each round counts one logical line and then skips its remaining pieces. With a line of two
    // pieces, the marker and another line, the last one is number 2. The skip also stops at first,
    // so the wanted piece is always compared.
    for (const TextLine *p = w->lines; p;) {
        if (marker_is_marker_line(w, p)) {
            p = p->next;
            continue;
        }
        ++number;
        if (p == first)
            return number;
        const TextLine *start = p;
        p = p->next;
        while (p && p->num1 == start->num1 && !marker_is_marker_line(w, p) && p != first)
            p = p->next;
    }
    return number;
}

// Glides to the end by moving and repainting step by step. The window is found again by its handle
// in every round, so the loop ends quietly if it is gone; the guard bounds the number of rounds.
void textsel_scroll_to_end(Window *w)
{
    const HWND h = w->hwnd;
    for (int guard = 0; guard < 100000; ++guard) {
        w = win_find_by_hwnd(h);
        if (!w || w->scrollPos >= w->scrollMax)
            return;
        // Steps halve the distance until at most 50 would be left, then go one by one. From 200
        // away the first step is 100; from 100 away half would leave 50, so the rest is done in
        // single steps.
        int remaining = w->scrollMax - w->scrollPos;
        int step = remaining / 2 > 0 ? remaining / 2 : 1;
        if (remaining - step <= 50)
            step = 1;
        w->scrollPos += step;
        win_update_scroll_range(w, 0);
        win_repaint(w, 0);
    }
}

// The byte of the piece under x (pane coordinates), measured with the window font as the
// painter lays the text out; -1 beyond the text.
int textsel_char_at(Window *w, const TextLine *piece, int x)
{
    const char *t = piece->text;
    const int len = (int)std::strlen(t);
    // A memory DC of the screen measures as the pane's own does, without asking the window
    // system for a DC on every mouse move.
    static HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return -1;
    // The DC is kept between calls, so the old font is put back at the end; a window font left
    // selected in it could not be deleted properly.
    HGDIOBJ old = w->font ? SelectObject(dc, w->font) : nullptr;
    int i = 0;
    int left = 2;
    // Leading blanks up to the piece's indent are passed over and their width added to left: three
    // blanks of 4 pixels make left 14. The index returned is therefore never one of these blanks.
    while (i < piece->num3 && i < len && t[i] == ' ')
        ++i;
    if (i) {
        SIZE blank{};
        GetTextExtentPoint32A(dc, " ", 1, &blank);
        left += i * blank.cx;
    }
    std::string shown;
    std::vector<int> bytes;
    // Collects the bytes that are drawn, and for each its index in the piece, so that a hit among
    // the visible characters can be turned back into an offset that counts the codes.
    for (; i < len; ++i) {
        if (t[i] == CODE_COLOUR) {
            // The loop's own ++i steps over the code byte; the value added covers only what
            // follows it.
            i += text_parse_colour_code(t + i, nullptr, nullptr, 0, 0);
            continue;
        }
        if (text_is_format_code(t[i]))
            continue;
        shown += t[i];
        bytes.push_back(i);
    }
    int found = -1;
    if (!shown.empty() && x >= left && textsel_piece_is_utf8(w, t)) {
        // Shown as UTF-8: measured in UTF-16 units as the painter draws them, each unit
        // taken for the byte its character starts at.
        std::vector<utf16_t> wide;
        std::vector<int> starts;
        for (size_t k = 0; k < shown.size();) {
            const int extra = utf8_seq_at(shown.c_str() + k, 0);
            // A sequence cut off by the end of the text is taken as a single byte, so the
            // conversion never reads past the end.
            const size_t n = extra > 0 && k + (size_t)extra < shown.size() ? (size_t)extra + 1 : 1;
            utf16_t units[4];
            const unsigned char *src = (const unsigned char *)shown.data() + k;
            utf16_t *dst = units;
            // What does not convert is measured as one unit with the byte's own value, so wide and
            // starts keep an entry for every part of the text.
            if (utf8_to_utf16_buf(&src, src + n, &dst, units + 4, 1) != UTF_OK || dst == units)
                *dst++ = (utf16_t)(unsigned char)shown[k];
            // A character outside the 16-bit range gives two units; both get the same start byte,
            // so a hit on either half yields the whole character.
            for (utf16_t *u = units; u < dst; ++u) {
                wide.push_back(*u);
                starts.push_back(bytes[k]);
            }
            k += n;
        }
        std::vector<INT> extents(wide.size());
        SIZE total{};
        // The extents are cumulative widths. With left 2 and characters 7 pixels wide, x 10 is not
        // below 9 but is below 16, so the second one is hit.
        if (GetTextExtentExPointW(dc, (LPCWSTR)wide.data(), (int)wide.size(), 0, nullptr, extents.data(), &total)) {
            for (size_t k = 0; k < wide.size(); ++k)
                if (x < left + extents[k]) {
                    found = starts[k];
                    break;
                }
        }
    } else if (!shown.empty() && x >= left) {
        std::vector<INT> extents(shown.size());
        SIZE total{};
        if (GetTextExtentExPointA(dc, shown.data(), (int)shown.size(), 0, nullptr, extents.data(), &total)) {
            for (size_t k = 0; k < shown.size(); ++k)
                if (x < left + extents[k]) {
                    found = bytes[k];
                    break;
                }
        }
    }
    if (old)
        SelectObject(dc, old);
    return found;
}

// Callers pass mode 0 for the join command built from text, and mode 1 for the configured click
// commands, which get the nick as their argument.
int hotlink_run(HWND window, const char *command, const char *args, int mode, ServerConnection *conn)
{
    return mouse_run_command(window, command, args, mode, conn);
}

// Shows a hotlink's popup; when nothing shows, its state goes at once.
void hotlink_popup_show(HWND window, int kind, LPARAM position)
{
    if (!popup_show(window, kind, position))
        popup_destroy_current();
}

// Tries the word as a channel, then as an address, then as a nick, and the first match decides.
// Returns 1 for a recognised word even when the event asks for no action, which lets the caller
// use it as a plain test. Event 1 runs a command, 2 opens a popup, and 3 only selects in the nick
// list.
int hotlink_act(Window *w, const char *word, const char *before, int event, LPARAM position, int shift)
{
    const HWND h = w->hwnd;
    ServerConnection *conn = w->connection;
    MenuContext menu{};
    menu.hwnd = h;
    menu.conn = conn;
    char channel[BUF_NAME];
    // The connection is checked first because its prefix and channel type fields are read for the
    // match.
    if (conn_is_valid(conn) &&
        hotlink_channel(word, before, conn->prefix_symbols, conn->chantypes_text, channel, sizeof channel)) {
        if (event == 1) {
            sound_play_builtin();
            char command[BUF_LINE];
            snprintf(command, sizeof command, "/join %s", channel);
            // Typed-input rules: a name from the text is never evaluated.
            hotlink_run(conn->status_window, command, nullptr, 0, conn);
        } else if (event == 2) {
            buf_copy(menu.text, channel);
            popup_make_channel(h, 1, "channel hotlink", &menu);
            hotlink_popup_show(h, 20, position);
        }
        return 1;
    }
    char url[BUF_LINE];
    const int is_url = hotlink_url(word, before, shift, url, sizeof url);
    // A negative result ends the search, so such a word is not tried as a nick; 0 goes on to the
    // nicks.
    if (is_url < 0)
        return 0;
    if (is_url) {
        if (event == 1) {
            sound_play_builtin();
            url_open(url, 0, 0);
        } else if (event == 2) {
            buf_copy(menu.text, url);
            popup_make_url(1, &menu);
            hotlink_popup_show(h, 27, position);
        }
        return 1;
    }
    if (!conn_is_valid(conn) || (w->kind != WIN_KIND_STATUS && w->kind != WIN_KIND_CHANNEL && w->kind != WIN_KIND_QUERY))
        return 0;
    char forms[HOTLINK_NICK_FORMS][306];
    const int n = hotlink_nick_candidates(word, conn->prefix_symbols, forms);
    const bool message_window = w->kind == WIN_KIND_QUERY && w->subtype == 2;
    // Names in the channel's nick list come before the notify list and the recent targets; the
    // first candidate form found there wins.
    if (w->kind == WIN_KIND_CHANNEL) {
        for (int i = 0; i < n; ++i) {
            int index = -1;
            if (!nicklist_find(w, forms[i], &index))
                continue;
            if (event == 1) {
                sound_play_builtin();
                if (clicks_nicklist[0])
                    hotlink_run(h, clicks_nicklist, forms[i], 1, conn);
            } else if ((event == 2 || event == 3) && w->listHwnd && index >= 0) {
                // Index -1 clears the whole selection of the list box, so that only the hotlink's
                // nick is selected when the popup acts on the selection.
                SendMessageA(w->listHwnd, LB_SETSEL, FALSE, -1);
                SendMessageA(w->listHwnd, LB_SETSEL, TRUE, index);
                if (event == 2) {
                    buf_copy(menu.text, forms[i]);
                    popup_make_nicklist(h, "nicklist hotlink", &menu);
                    hotlink_popup_show(h, 3, position);
                }
            }
            return 1;
        }
    }
    // All forms are looked up in the notify list before any is compared with the recent targets,
    // so a notify match on a later form beats a recent target on an earlier one.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < n; ++i) {
            char nick[BUF_NAME] = "";
            if (pass == 0) {
                NotifyEntry *e = notify_find_entry(forms[i], 1, conn);
                if (!e)
                    continue;
                // The nick is cut at the "!" in a copy, as the entry itself must stay whole:
                // "bob!*@host" gives "bob".
                buf_copy(nick, e->text);
                if (char *bang = std::strchr(nick, '!'))
                    *bang = 0;
            } else {
                bool known = false;
                for (TextLine *t = conn->recent_targets[0]; t && !known; t = t->next)
                    known = text_equal_nocase(t->text, forms[i]) != 0;
                if (!known)
                    continue;
                buf_copy(nick, forms[i]);
            }
            if (event == 1) {
                // In a message window its own command is used whichever list matched; elsewhere
                // the list decides. An empty command means no sound and no action, but the word
                // still counts as a hotlink.
                const char *command = message_window ? clicks_message : pass == 0 ? clicks_notify : clicks_query;
                if (command[0]) {
                    sound_play_builtin();
                    hotlink_run(h, command, nick, 1, conn);
                }
            } else if (event == 2) {
                buf_copy(menu.text, nick);
                popup_make_query(h, "query hotlink", &menu);
                hotlink_popup_show(h, 7, position);
            }
            return 1;
        }
    }
    return 0;
}

}  // namespace

// Begins a drag with an empty rectangle at the pressed point and takes the mouse capture, so that
// moves outside the window still arrive. A press outside the pane ends any drag instead.
// textsel_track_to and textsel_copy then accept this window only.
void textsel_start(Window *w, int x, int y)
{
    if (!w || !win_is_live_record(w) || !w->lines)
        return;
    bool inside = false;
    POINT pt = textsel_to_pane(w, x, y, &inside);
    if (!inside) {
        textsel_end();
        return;
    }
    w->selState = 0;
    w->selRect.left = w->selRect.right = pt.x;
    w->selRect.top = w->selRect.bottom = pt.y;
    textsel_capture = w->hwnd;
    SetCapture(w->hwnd);
    textsel_drag_window = w;
    textsel_scroll_window = w;
    textsel_scroll_at_end = mouse_press_at_end;
    win_repaint(w, 0);
}

// Moves only the right and bottom corner; left and top stay at the pressed point. Dragging
// backwards thus gives a right below left or a bottom above top. Points outside the pane are
// accepted and clamped.
void textsel_track_to(Window *w, int x, int y)
{
    if (!w || !win_is_live_record(w) || textsel_drag_window != w)
        return;
    POINT pt = textsel_to_pane(w, x, y, nullptr);
    w->selRect.right = pt.x;
    w->selRect.bottom = pt.y;
    win_repaint(w, 0);
}

// Follows the pointer without a mouse message, by asking for its present position.
void textsel_track(Window *w)
{
    if (!w || textsel_drag_window != w)
        return;
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(w->hwnd, &pt);
    textsel_track_to(w, pt.x, pt.y);
}

// Ends the drag in a fixed order: the observer is called while textsel_drag_window is still set,
// then capture and globals are cleared, then the window is reset and repainted. Does no harm
// without a drag. The window pointers were kept since the press, so each is checked to be a live
// record before use.
void textsel_end()
{
    if (textsel_end_observer)
        textsel_end_observer();
    Window *w = textsel_drag_window;
    // Read before selState is cleared below, since it decides whether a repaint is needed.
    const bool shown = w && win_is_live_record(w) && w->selState;
    // The capture is released only while it is still the one taken for the drag, not when another
    // window has it by now.
    if (textsel_capture && GetCapture() == textsel_capture)
        ReleaseCapture();
    const bool captured = textsel_capture != nullptr;
    textsel_capture = nullptr;
    textsel_drag_window = nullptr;
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    if (w && win_is_live_record(w)) {
        w->selState = 0;
        w->selRect = RECT{0, 0, 0, 0};
        // The corners get opposite signs, so one pair is negative and textsel_copy turns the range
        // down.
        w->selRect2 = RECT{SELECTION_NONE, SELECTION_NONE, -SELECTION_NONE, -SELECTION_NONE};
    }
    Window *scroll = textsel_scroll_window;
    const int at_end = textsel_scroll_at_end;
    textsel_scroll_window = nullptr;
    textsel_scroll_at_end = 0;
    // A window that was at its end when pressed and has since fallen behind catches up; the
    // scrolling repaints it, so the plain repaint is only for the other case.
    if (scroll && win_is_live_record(scroll) && at_end && scroll->scrollPos < scroll->scrollMax)
        textsel_scroll_to_end(scroll);
    else if (w && win_is_live_record(w) && (shown || captured))
        win_repaint(w, 0);
}

// Looks the window up again after the scrolling, which may outlast it, and returns the position
// reached, or 0 without a window.
int textsel_autoscroll(HWND window)
{
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return 0;
    textsel_scroll_to_end(w);
    w = win_find_by_hwnd(window);
    return w ? w->scrollPos : 0;
}

// Must run before textsel_end, which clears both the drag window and selRect2. Ctrl keeps the
// formatting codes, otherwise they are stripped; Shift is handed to textsel_join.
void textsel_copy(Window *w)
{
    if (!w || !win_is_live_record(w) || textsel_drag_window != w)
        return;
    // Here top and bottom are row indexes into textsel_shown, and left and right are byte offsets
    // in the first and last row's text, not pixels.
    const RECT range = w->selRect2;
    if (range.left < 0 || range.top < 0 || range.right < 0 || range.bottom < 0 || range.bottom < range.top ||
        (range.bottom == range.top && range.right < range.left))
        return;
    std::vector<ShownPiece> shown = textsel_shown(w);
    std::vector<TextselPiece> pieces;
    for (int row = range.top; row <= range.bottom && row < (int)shown.size(); ++row) {
        TextLine *p = shown[(size_t)row].piece;
        TextselPiece piece{};
        piece.text = p->text;
        piece.line_id = (int)p->num1;
        piece.indent = (int)p->num3;
        piece.continuation = textsel_is_continuation(w, p);
        piece.marker = p == w->markerLine && p->num6 == TEXTLINE_MARKER_STAMP;
        // Whole characters as the painter lays them out: the start never splits one, the
        // end takes the whole of its last one.
        const int utf8 = textsel_piece_is_utf8(w, p->text), codepage = utf8 ? 0 : g_dbcs_codepage;
        int first = 0, last = 0;
        // Rows between the first and last keep 0 and -1, the whole piece. A selection within one
        // row gets both limits set.
        piece.from = 0;
        piece.to = -1;
        if (row == range.top) {
            textsel_char_bounds(p->text, range.left, utf8, codepage, &first, &last);
            // An offset at or past the end of the text is passed on as it is, not moved back to
            // the last character.
            piece.from = range.left < (int)std::strlen(p->text) ? first : range.left;
        }
        if (row == range.bottom) {
            textsel_char_bounds(p->text, range.right, utf8, codepage, &first, &last);
            piece.to = last;
        }
        pieces.push_back(piece);
    }
    // Past this point the first selected row is known to exist, which the indexing by range.top
    // below relies on.
    if (pieces.empty())
        return;
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    std::vector<char> joined(TEXTLINE_MAX * 4 + 120);
    int len = textsel_join(pieces.data(), (int)pieces.size(), shift, joined.data(), (int)joined.size());
    // The returned length is the one needed, so a result that did not fit is joined a second time
    // into a buffer large enough for it.
    if (len >= (int)joined.size()) {
        joined.resize((size_t)len + 120);
        textsel_join(pieces.data(), (int)pieces.size(), shift, joined.data(), (int)joined.size());
    }
    std::string text(joined.data());
    if (ctrl) {
        // The attributes in effect where the selection starts, from its logical line.
        TextLine *start = shown[(size_t)range.top].piece;
        // Attributes carry over from piece to piece, so the codes before the selection are
        // gathered from the start of the logical line. If the line has an 80-byte piece and the
        // selection starts at byte 10 of the next, the prefix is 90 bytes.
        TextLine *first = start;
        while (textsel_is_continuation(w, first))
            first = first->prev;
        std::string prefix;
        for (TextLine *p = first; p != start; p = p->next)
            prefix += p->text;
        prefix.append(start->text, (size_t)range.left < std::strlen(start->text) ? (size_t)range.left
                                                                                   : std::strlen(start->text));
        char codes[64];
        int seen = 0;
        textsel_rebuild_codes(prefix.c_str(), text.c_str(), colour_resolve((uint32_t)start->tag),
                              colour_resolve(colour_ref(COLOUR_BACKGROUND)), codes, sizeof codes, &seen);
        // Opening codes and the closing plain code are added only when formatting is involved, so
        // unformatted text is copied without stray control characters.
        if (seen || text_has_codes(text.c_str(), 1))
            text = codes + text + (char)CODE_PLAIN;
    } else {
        // The codes are stripped in place, which needs a writable buffer with its own terminator.
        std::vector<char> plain(text.begin(), text.end());
        plain.push_back(0);
        text_strip_codes(plain.data(), 15);
        text = plain.data();
    }
    const int utf8 = textsel_piece_is_utf8(w, text.c_str());
    // A count of one or less leaves the clipboard alone, so a click that barely moved does not
    // replace its contents.
    if (textsel_char_count(text.c_str(), utf8, utf8 ? 0 : g_dbcs_codepage) <= 1)
        return;
    if (!clipboard_set_text(w, text.c_str(), 0))
        sound_error_beep(0);
}

// Finds the word under the mouse, offers it to the HOTLINK event and, when that does not take it,
// to hotlink_act. Returns 1 when the word was a hotlink.
int hotlink_handle_mouse(HWND window, LPARAM position, int event)
{
    // Shift is asked for only where it matters: the key state costs the window system a
    // round trip on every mouse move.
    int shift = -1;
    // The key is read at most once per call: -1 means not asked yet, then 0 or 1 is kept.
    auto shift_held = [&shift] {
        if (shift < 0)
            shift = GetKeyState(VK_SHIFT) < 0;
        return shift;
    };
    if (hotlink_busy || (!option_get(OPT_HOTLINKS_ON) && !shift_held()))
        return 0;
    Window *w = win_find_by_hwnd(window);
    if (!w || !w->lines || (!w->paneHwnd && w->kind != WIN_KIND_CUSTOM))
        return 0;
    // The destructor clears the flag on every return below, of which there are many.
    struct Guard {
        Guard() { hotlink_busy = 1; }
        ~Guard() { hotlink_busy = 0; }
    } guard;
    // The casts to short keep negative coordinates: a low word of 0xFFF6 is -10, not 65526.
    POINT pt = {(short)LOWORD(position), (short)HIWORD(position)};
    // Zero stands for "no position given", and the pointer's present place is used.
    if (!position) {
        GetCursorPos(&pt);
        ScreenToClient(window, &pt);
    }
    HWND pane = textsel_pane(w);
    if (pane != w->hwnd)
        MapWindowPoints(w->hwnd, pane, &pt, 1);
    TextLine *piece = nullptr;
    for (const ShownPiece &s : textsel_shown(w))
        if (pt.y >= s.top && pt.y < s.bottom) {
            piece = s.piece;
            break;
        }
    if (!piece || piece->num6 == TEXTLINE_MARKER_STAMP)
        return 0;
    const int at = textsel_char_at(w, piece, pt.x);

    if (at < 0 || piece->text[at] == ' ' || piece->text[at] == '\t')
        return 0;
    // The whole logical line, continuation indents dropped, and where the character lies in it.
    TextLine *first = piece;
    // Goes back to the first piece, because a word may be broken across wrapped rows and has to be
    // matched whole.
    while (textsel_is_continuation(w, first))
        first = first->prev;
    std::string line;
    int index = -1;
    for (TextLine *p = first; p && p->num1 == first->num1; p = p->next) {
        const char *t = p->text;
        int skip = 0;
        if (p != first)
            while (skip < p->num3 && t[skip] == ' ')
                ++skip;
        // With 70 bytes gathered, an indent of 4 and a hit at byte 10, the index is 76. It cannot
        // fall before the piece's text, as textsel_char_at passes over the same blanks.
        if (p == piece)
            index = (int)line.size() + at - skip;
        line += t + skip;
        // A hit in the part cut off here fails the range check after the loop.
        if (line.size() >= (size_t)TEXTLINE_MAX) {
            line.resize(TEXTLINE_MAX);
            break;
        }
        // Stops if the list leads back to its head, so the line is never gathered twice.
        if (p->next == w->lines)
            break;
    }
    if (index < 0 || index >= (int)line.size())
        return 0;
    char word[BUF_LINE];
    int start = 0, number = 0;
    if (!hotlink_word_at(line.c_str(), index, word, sizeof word, &start, &number) || !word[0])
        return 0;
    const std::string before = line.substr(0, (size_t)start);
    // The handle is kept because event handlers may close the window; w is not used again after
    // them until it has been looked up by this handle.
    const HWND h = w->hwnd;
    ServerConnection *conn = w->connection;
    if (conn_is_valid(conn) && option_get(OPT_REMOTE_ON)) {
        EventExtra extra{};
        extra.matched = word;
        extra.text = line.c_str();
        extra.window = w;
        // $hotlinepos: the logical line's number in the buffer and the word's in the line.
        extra.hotlink_x = textsel_logical_line_number(w, first);
        extra.hotlink_y = number;
        if (event_fire(conn, w, nullptr, "HOTLINK", 29, 1, nullptr, &extra)) {
            // The second firing, with 0 in place of 1, happens only for event 1, and only if
            // window and connection outlived the first.
            if (event == 1 && win_find_by_hwnd(h) && conn_is_valid(conn)) {
                extra.window = win_find_by_hwnd(h);
                event_fire(conn, extra.window, nullptr, "HOTLINK", 29, 0, nullptr, &extra);
            }
            return 1;
        }
        w = win_find_by_hwnd(h);
        if (!w)
            return 0;
    }
    // Shift is looked up only for words with an "@"; for others 0 is passed and the key state is
    // not asked for.
    const int found = hotlink_act(w, word, before.c_str(), event, position, std::strchr(word, '@') ? shift_held() : 0);
    // Events 0 and 4 also record the window and word of the current hotlink, or clear both when
    // the word is none.
    if (event == 0 || event == 4) {
        win_hotlink_window = found ? h : nullptr;
        buf_copy(win_hotlink_text, BUF_LINE, found ? word : "");
    }
    return found;
}
