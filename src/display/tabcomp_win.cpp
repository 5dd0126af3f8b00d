// Tab completion in the edit boxes of a window.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/resstr.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "display/editctl.h"
#include "display/tabcomp.h"
#include "events/services.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "script/services.h"
#include "app/winservices.h"
#include "win/window.h"

namespace {

// The focused edit box of the window, or null.
HWND focused_edit(Window *w)
{
    HWND f = GetFocus();
    // A non-null result also proves w is not null, so callers test only the edit handle before
    // they use the window.
    return w && f && (f == w->editHwnd || f == w->edit2Hwnd) ? f : nullptr;
}

std::string box_text(Window *w, HWND edit)
{
    char text[BUF_LINE];
    edit_get_text(edit, w->editRich, text, sizeof text);
    // The text is ended at BUF_LINE_CAP, so a longer box text is completed from its first part
    // only.
    text[BUF_LINE_CAP] = 0;
    return text;
}

// The caret as a byte offset in the box's text.
int caret_offset(Window *w, HWND edit, const std::string &text)
{
    int caret = 0;
    edit_get_selection(edit, w->editRich, &caret, nullptr);
    return edit_pos_to_offset(edit, w->editRich, text.c_str(), caret);
}

// Sets the text and puts the caret at a byte offset in it (EDIT_POS_END: the end).
void set_box(Window *w, HWND edit, const std::string &text, int caret)
{
    edit_set_text(edit, w->editRich, text.c_str());
    // EDIT_POS_END is a marker and not a byte offset, so it must skip the conversion.
    if (caret != EDIT_POS_END)
        caret = edit_offset_to_pos(edit, w->editRich, text.c_str(), caret);
    edit_set_selection(edit, w->editRich, caret, caret);
}

// Holds for every subtype, so a message window passes this test too; tabcomp_complete therefore
// asks is_message_window first.
bool is_query_family(const Window *w)
{
    return w->kind == WIN_KIND_QUERY;
}

bool is_message_window(const Window *w)
{
    return w->kind == WIN_KIND_QUERY && w->subtype == 2;
}

}  // namespace

// Returns 1 when the caller may go on: remote events are off, or the event ran and left the halt
// flag at 0. *halted is read as the flag's starting value and written back; with events off it
// stays untouched.
int tabcomp_fire_event(HWND window, const char *text, int phase, int *halted)
{
    if (!remote_events_on)
        return 1;
    Window *w = win_find_by_hwnd(window);
    EventExtra extra;
    std::memset(&extra, 0, sizeof extra);
    extra.window = w;
    extra.text = text;
    int h = halted ? *halted : 0;
    // An unknown handle still fires the event, with a null window and connection.
    int r = event_fire(w ? w->connection : nullptr, w, nullptr, "TABCOMP", EVENT_TABCOMP, phase, &h, &extra);
    if (halted)
        *halted = h;
    return r && !h ? 1 : 0;
}

int tabcomp_wants_tab(HWND window)
{
    Window *w = win_find_by_hwnd(window);
    HWND edit = focused_edit(w);
    if (!edit)
        return 0;
    std::string text = box_text(w, edit);
    return tabcomp_text_wants_tab(text.c_str(), caret_offset(w, edit, text));
}

void tabcomp_cycle_msg_target(HWND window)
{
    Window *w = win_find_by_hwnd(window);
    HWND edit = focused_edit(w);
    if (!edit || !conn_is_valid(w->connection))
        return;
    ServerConnection *conn = w->connection;
    std::string text = box_text(w, edit);
    // The first step needs an empty box. Later steps find "/msg nick " there, so tab_cycled_msg
    // keeps the cycle going. With no recent targets, control falls through to the beep.
    if ((text.empty() || conn->tab_cycled_msg) && conn->recent_targets[0]) {
        char nick[BUF_NAME];
        tabcomp_cycle_step(conn->recent_targets[0], nick, sizeof nick);
        std::string proposal;
        // An empty nick marks the end of the cycle: a message window then gets a bare "/msg ", any
        // other window an empty box.
        if (nick[0])
            proposal = std::string("/msg ") + nick + " ";
        else if (is_message_window(w))
            proposal = "/msg ";
        // Event code may close the window, so the handle is looked up again before the box is
        // touched; w is only compared here, not read.
        if (tabcomp_fire_event(window, proposal.c_str(), 0, nullptr) && win_find_by_hwnd(window) == w) {
            EditGuard guard;
            set_box(w, edit, proposal, EDIT_POS_END);
        }
        // Set even when the event refused the text, so the next Tab takes the following nick.
        if (conn_is_valid(conn))
            conn->tab_cycled_msg = 1;
        return;
    }
    if (tabcomp_fire_event(window, text.c_str(), 0, nullptr))
        sound_error_beep(0);
}

void tabcomp_complete(HWND window)
{
    Window *w = win_find_by_hwnd(window);
    HWND edit = focused_edit(w);
    if (!edit || !conn_is_valid(w->connection))
        return;
    ServerConnection *conn = w->connection;
    std::string text = box_text(w, edit);
    if (text.empty() || conn->tab_cycled_msg) {
        tabcomp_cycle_msg_target(window);
        return;
    }
    if (tabcomp_is_bare_msg(text.c_str())) {
        {
            // The box must be emptied before the call below, which reads it again and starts a
            // cycle on an empty text even when the flag is clear.
            EditGuard guard;
            set_box(w, edit, "", 0);
        }
        UpdateWindow(edit);
        tabcomp_cycle_msg_target(window);
        return;
    }
    auto nothing = [&]() {
        if (tabcomp_fire_event(window, text.c_str(), 0, nullptr))
            sound_error_beep(0);
    };
    const int caret = caret_offset(w, edit, text);
    int ws = 0, we = 0;
    if (!tabcomp_word_span(text.c_str(), caret, &ws, &we))
        return nothing();
    std::string word = text.substr(ws, we - ws);
    int lone = 0;
    // The symbol leaves word, but ws still points at it, so the completion replaces it as well: in
    // "hi @ni" ws is 3, word becomes "ni" and before is "hi ".
    const char symbol = tabcomp_take_symbol(word, conn->prefix_symbols, &lone);
    if (lone || word.size() > (size_t)TABCOMP_PATTERN_MAX)
        return nothing();
    // On a repeated Tab the word may be the nick put in last time; keeping the saved pattern lets
    // the search move on to the next match.
    if (!tabcomp_keeps_pattern(conn->tab_pattern, word.c_str()))
        buf_copy(conn->tab_pattern, word.c_str());
    const std::string pattern = conn->tab_pattern;
    const char *chantypes = conn->chantypes_text[0] ? conn->chantypes_text : "#&";

    std::string completion;
    bool evaluate = false;
    // These words go to the script evaluator instead of a search: "#" alone is evaluated, "#c" is
    // looked up as a channel. Until then the pattern itself stands in as the completion.
    if (pattern[0] == '$' || pattern[0] == '%' || (pattern.size() == 1 && std::strchr(chantypes, pattern[0]))) {
        evaluate = true;
        completion = pattern;
    }
    if (!evaluate && std::strchr(chantypes, pattern[0])) {
        std::vector<std::string> names;
        char value[BUF_LINE], field[BUF_LINE];
        for (int i = 0;; i++) {
            char key[16];
            snprintf(key, sizeof key, "n%d", i);
            // Keys run n0, n1, n2 without gaps: the first one that cannot be read ends the list.
            if (!ini_read("chanfolder", key, "", value, sizeof value, settings_main_file))
                break;
            if (!chanfolder_field(value, 1, field) || !field[0]) {
                buf_copy(field, value);
                // Without a usable first field the name is whatever precedes the first comma:
                // "#a,x" gives "#a", and a value without a comma stays whole.
                field[std::strcspn(field, ",")] = 0;
            }
            if (field[0])
                names.push_back(field);
        }
        // The window's own channel is left out here because its name is handed over separately as
        // the current one.
        for (Window *c = win_list; c; c = c->next)
            if (c != w && c->kind == WIN_KIND_CHANNEL && c->connection == conn)
                names.push_back(c->name);
        names = tabcomp_channel_candidates(names, w->kind == WIN_KIND_CHANNEL ? w->name : "");
        completion = tabcomp_search_channels(names, &conn->tab_channel_index, pattern.c_str());
    }
    // A channel word without a candidate is tried as a nick too.
    if (!evaluate && completion.empty()) {
        const bool has_list = w->listHwnd && (w->kind == WIN_KIND_CHANNEL || (w->kind == WIN_KIND_CUSTOM && w->subtype == 2));
        if (has_list) {
            std::vector<std::string> rows;
            int count = (int)SendMessageA(w->listHwnd, LB_GETCOUNT, 0, 0);
            for (int i = 0; i < count; i++) {
                char row[BUF_LINE] = "";
                int n = (int)SendMessageA(w->listHwnd, LB_GETTEXTLEN, i, 0);
                if (n >= 0 && n < BUF_LINE)
                    SendMessageA(w->listHwnd, LB_GETTEXT, i, (LPARAM)row);
                // A row that is too long or cannot be read is added as an empty string, which
                // keeps positions in rows equal to those in the list box, as tab_nick_index needs.
                rows.push_back(row);
            }
            completion =
                tabcomp_search_rows(rows, &conn->tab_nick_index, pattern.c_str(), symbol, conn->prefix_symbols);
            // A window with a nick list stops here on a miss; the notify list and the /msg cycle
            // are not tried.
            if (completion.empty())
                return nothing();
        } else if (is_message_window(w)) {
            TextLine *list = conn->recent_targets[0];
            TextLine *from = nullptr;
            for (TextLine *n = list; n; n = n->next)
                if (n->tag)
                    from = n;
            if (list && !from) {
                // With no mark yet the walk begins at the tail, which the head's prev points to.
                from = list->prev;
                from->tag = 1;
            }
            // The walk goes towards the head and must stop there, since the head's prev leads
            // round to the tail. With A, B, C and the mark on B, it tries B, then A.
            for (TextLine *n = from; n; n = n == list ? nullptr : n->prev) {
                std::string hit = tabcomp_row_match(n->text, pattern.c_str(), 0, "");
                if (!hit.empty()) {
                    completion = hit;
                    break;
                }
            }
        } else if (is_query_family(w)) {
            const char *blank = std::strchr(w->name, ' ');
            // Except in subtype 1, the partner is what follows the first blank: "x bob" gives
            // "bob".
            const char *partner = w->subtype == 1 || !blank ? w->name : blank + 1;
            completion = tabcomp_row_match(partner, pattern.c_str(), 0, "");
        }
        if (completion.empty() && w->kind != WIN_KIND_STATUS && !is_query_family(w)) {
            tabcomp_cycle_msg_target(window);
            return;
        }
        if (completion.empty()) {
            std::vector<NotifyEntry *> entries;
            for (NotifyEntry *e = conn->notify_list; e; e = e->next)
                entries.push_back(e);
            int n = (int)entries.size();
            // The saved index may be past the end, after a hit on the last entry or when the list
            // has shrunk; the search then starts at 0.
            int start = conn->tab_notify_index >= 0 && conn->tab_notify_index < n ? conn->tab_notify_index : 0;
            for (int k = 0; k < n && completion.empty(); k++) {
                // Wraps so that each entry is tried once: with 3 entries and start 2 the order is
                // 2, 0, 1.
                int i = (start + k) % n;
                std::string hit = tabcomp_row_match(entries[i]->text, pattern.c_str(), 0, "");
                if (!hit.empty()) {
                    completion = hit.substr(0, hit.find('!'));
                    conn->tab_notify_index = i + 1;
                }
            }
            if (completion.empty()) {
                tabcomp_cycle_msg_target(window);
                return;
            }
        }
    }

    const std::string before = text.substr(0, ws), after = text.substr(we);
    std::string result = tabcomp_build_text(before, completion, after);
    int halted = 0;
    // Phase 1 shows the proposed text before any evaluation, so a halt here also keeps the script
    // code from running.
    if (!tabcomp_fire_event(window, result.c_str(), 1, &halted) || win_find_by_hwnd(window) != w)
        return;
    if (evaluate) {
        char value[BUF_LINE];
        // The evaluator gets a writable copy, leaving pattern unchanged.
        buf_copy(value, pattern.c_str());
        char *r = script_eval_text(window, value, nullptr, nullptr, 0, 0, 0, nullptr, conn);
        if (win_find_by_hwnd(window) != w || !conn_is_valid(conn))
            return;
        // An empty result, or one that would push the line past BUF_LINE_CAP, leaves the pattern
        // as the completion.
        if (r && r[0] && before.size() + std::strlen(r) + after.size() <= (size_t)BUF_LINE_CAP)
            completion = r;
        result = tabcomp_build_text(before, completion, after);
    }
    if (!tabcomp_fire_event(window, result.c_str(), 0, nullptr) || win_find_by_hwnd(window) != w)
        return;
    SendMessageA(edit, WM_SETREDRAW, FALSE, 0);
    {
        EditGuard guard;
        // The caret goes right after the completion; the limit matters when tabcomp_build_text
        // left a part out for length.
        int at = (int)std::min(before.size() + completion.size(), result.size());
        set_box(w, edit, result, at);
    }
    SendMessageA(edit, WM_SETREDRAW, TRUE, 0);
    // Turning redraw back on does not repaint what changed meanwhile, so the box is invalidated
    // and painted at once.
    InvalidateRect(edit, nullptr, TRUE);
    UpdateWindow(edit);
}

int tabcomp_forget_target(HWND window, const char *nick, ServerConnection *conn)
{
    // With a nick given, window is not used. Without one, the nick comes from the focused box and
    // conn is replaced by that window's connection.
    if (nick)
        return tabcomp_remove_target(nick, conn);
    Window *w = win_find_by_hwnd(window);
    HWND edit = focused_edit(w);
    if (!edit || !conn_is_valid(w->connection))
        return 0;
    conn = w->connection;
    std::string text = box_text(w, edit);
    // Text typed by hand is left alone; only a proposal from the cycle may be removed. An empty
    // text passes here but holds no nick, so it ends at the next test.
    if (!text.empty() && !conn->tab_cycled_msg)
        return 0;
    char target[BUF_NAME];
    if (!tabcomp_msg_nick(text.c_str(), target, sizeof target))
        return 0;
    const int removed = tabcomp_remove_target(target, conn);
    // Clearing the flag and the box together lets the next Tab begin a new cycle from an empty
    // text.
    conn->tab_cycled_msg = 0;
    {
        EditGuard guard;
        set_box(w, edit, "", 0);
    }
    return removed;
}
