/*
 * Breaks submitted edit box text into lines, recognises commands and special texts, and keeps the
 * history that Up and Down walk through. The history is a list whose head's prev is the newest
 * line; a node's tag marks the line now recalled. Up needs input_history_stash before
 * input_history_prev, so that typed text is filed and marked before the mark moves to an older
 * line. The rest turns a second edit box setting from its stored text into a struct and back.
 */
#include "display/input.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/sysutil.h"
#include "core/textline.h"
#include "display/editbox.h"

int editbox_ctrl_enter = 0;
int editbox_in_paste = 0;
int editbox_in_command_box = 0;

// Call it in a loop, passing the returned pointer back in until it is null. Text ending in a break
// yields one more, empty line: "a\n" gives "a" first, then "" and null.
const char *input_next_line(const char *text, char *out, int size)
{
    if (size > 0)
        out[0] = 0;
    if (!text)
        return nullptr;
    // Whichever break comes first ends the line, so a text of mixed endings never sends a
    // line with a bare CR or LF inside it.
    size_t len = std::strcspn(text, "\r\n");
    if (size > 0) {
        size_t keep = len;
        if (keep > (size_t)BUF_LINE_CAP)
            keep = BUF_LINE_CAP;
        if (keep > (size_t)size - 1)
            keep = (size_t)size - 1;
        std::memcpy(out, text, keep);
        out[keep] = 0;
    }
    const char *p = text + len;
    if (!*p)
        return nullptr;
    if (p[0] == '\r' && p[1] == '\n')
        return p + 2;
    return p + 1;
}

void input_join_lines(char *text)
{
    if (text)
        text_remove_chars(text, "\r\n");
}

void input_cut_at_break(char *text)
{
    if (text)
        text[std::strcspn(text, "\r\n")] = 0;
}

// The kind counts only if nothing follows the one break allowed: "/!\r\n" gives 2, while
// "/\r\n\r\n" and "/!x" give 0.
int input_special_text(const char *text)
{
    if (!text || text[0] != '/')
        return 0;
    int kind = 1;
    const char *p = text + 1;
    if (*p == '!') {
        kind = 2;
        p++;
    }
    if (p[0] == '\r' && p[1] == '\n')
        p += 2;
    else if (*p == '\r' || *p == '\n')
        p++;
    return *p ? 0 : kind;
}

int input_is_command(const char *text, char command_char)
{
    // A command_char of 0 means there is none; without that test an empty text, whose first byte
    // is also 0, would count as a command.
    return text && (text[0] == '/' || (command_char && text[0] == command_char));
}

void input_second_box_command(const char *line, const char *command, int ctrl, int text_is_command, char *out,
                              int size)
{
    if (size <= 0)
        return;
    out[0] = 0;
    std::string cmd = command ? command : "";
    bool is_itself = false;
    if (!cmd.empty()) {
        std::string with_blank = cmd + " ";
        is_itself = text_equal_nocase(line, cmd.c_str()) || text_equal_nocase(line, with_blank.c_str());
    }
    // text_is_command speaks of the whole submission, not of this line. With the command "/msg
    // #x", the plain line "hello" becomes "/msg #x hello", while a line "/MSG #X" stays as it is
    // rather than getting the command twice.
    if (!cmd.empty() && (ctrl || !text_is_command) && !is_itself) {
        buf_copy(out, size, cmd.c_str());
        buf_append(out, size, " ");
    }
    buf_append(out, size, line);
}

// ---- History ---------------------------------------------------------------------------

TextLine *input_history_marked(TextLine *list)
{
    for (TextLine *n = list; n; n = n->next)
        if (n->tag)
            return n;
    return nullptr;
}

int input_history_add(TextLine **list, const char *text)
{
    if (!list || !text || !*text)
        return 0;
    int count = 0;
    TextLine *same = nullptr;
    for (TextLine *n = *list; n; n = n->next) {
        n->tag = 0;
        count++;
        if (!same && std::strcmp(n->text, text) == 0)
            same = n;
    }
    if (same) {
        if (same == (*list)->prev)
            return 1;
        std::string keep = same->text;
        // The copy is appended before the old node goes, so that a failed append leaves the line
        // where it was. Adding a to a, b, c gives b, c, a; the count stays the same, so nothing is
        // dropped.
        TextLine *moved = list_append(*list, keep.c_str(), 0);
        if (!moved)
            return 0;
        *list = list_remove(*list, same);
        return 1;
    }
    if (count >= INPUT_HISTORY_MAX)
        *list = list_pop_front(*list);
    TextLine *head = list_append(*list, text, 0);
    if (!head)
        return 0;
    *list = head;
    return 1;
}

int input_history_stash(TextLine **list, const char *typed)
{
    if (!list || input_history_marked(*list))
        return 0;
    char text[BUF_LINE];
    buf_copy(text, typed ? typed : "");
    text[std::strcspn(text, "\r")] = 0;
    if (!text[0] || !input_history_add(list, text))
        return 0;
    (*list)->prev->tag = 1;
    return 1;
}

// With a, b stored and c typed, the stash leaves c marked and this returns b. With an empty box
// nothing is marked, and the newest line, b, comes first.
TextLine *input_history_prev(TextLine *list)
{
    if (!list)
        return nullptr;
    TextLine *marked = input_history_marked(list);
    if (!marked) {
        list->prev->tag = 1;
        return list->prev;
    }
    // At the head, prev leads round to the newest line, so the test against list ends the walk
    // there and the mark stays put.
    if (marked != list && marked->prev->text && marked->prev->text[0]) {
        marked->tag = 0;
        marked->prev->tag = 1;
        return marked->prev;
    }
    return nullptr;
}

// Moves the mark one line newer; from the newest line it clears the marks and empties the box.
// Without a mark, typed text is filed unmarked, so the next Up on the emptied box shows it first.
int input_history_next(TextLine **list, const char *typed, TextLine **shown)
{
    if (shown)
        *shown = nullptr;
    TextLine *marked = list ? input_history_marked(*list) : nullptr;
    if (marked) {
        if (marked->next && marked->next->text && marked->next->text[0]) {
            marked->tag = 0;
            marked->next->tag = 1;
            if (shown)
                *shown = marked->next;
            return INPUT_DOWN_SHOW;
        }
        if (marked == (*list)->prev) {
            for (TextLine *n = *list; n; n = n->next)
                n->tag = 0;
            return INPUT_DOWN_EMPTY;
        }
    }
    char text[BUF_LINE];
    buf_copy(text, typed ? typed : "");
    text[std::strcspn(text, "\r")] = 0;
    if (!text[0])
        return INPUT_DOWN_ERROR;
    if (list)
        input_history_add(list, text);
    return INPUT_DOWN_EMPTY;
}

// ---- [editbox] values -------------------------------------------------------------------

void editbox_setting_defaults(EditboxSetting *out)
{
    std::memset(out, 0, sizeof(*out));
    buf_copy(out->prefixes, "@");
}

namespace {

// The leading digits of a field, bounded so that a long digit run cannot overflow.
int leading_int(const char *text)
{
    // strtol gives 0 for text without digits and its own limit for a number too big, which the
    // bounds then cut: "12x" gives 12, "5000000" gives 1000000.
    long v = std::strtol(text, nullptr, 10);
    if (v > 1000000)
        return 1000000;
    if (v < -1000000)
        return -1000000;
    return (int)v;
}

void tidy_text(char *text)
{
    text_trim_left_char(text, ' ');
    text_trim_right_char(text, ' ');
    size_t n = std::strlen(text);
    if (n >= 2 && text[0] == '"' && text[n - 1] == '"') {
        std::memmove(text, text + 1, n - 2);
        text[n - 2] = 0;
    }
    text_collapse_char(text, ' ');
}

}  // namespace

void editbox_setting_parse(const char *value, EditboxSetting *out)
{
    editbox_setting_defaults(out);
    if (!value)
        return;
    const char *p = value;
    for (int field = 0; field < 5 && p; field++) {
        while (*p == ' ')
            p++;
        std::string raw;
        const char *next = nullptr;
        // Fields 2 and 3 may hold commas inside quotes, so the next separator is sought after the
        // closing quote: in 1,0,"@,+","/me",1 the prefixes are @,+. An unclosed quote takes the
        // rest of the value, and the later fields keep their defaults.
        if ((field == 2 || field == 3) && *p == '"') {
            const char *close = std::strchr(p + 1, '"');
            if (!close) {
                raw.assign(p + 1);
            } else {
                raw.assign(p + 1, close - p - 1);
                next = std::strchr(close + 1, ',');
            }
        } else {
            next = std::strchr(p, ',');
            raw = next ? std::string(p, next - p) : std::string(p);
        }
        char text[BUF_NAME];
        buf_copy(text, raw.c_str());
        tidy_text(text);
        if (text[0]) {
            switch (field) {
            case 0: out->enabled = leading_int(text); break;
            case 1: out->condition = leading_int(text); break;
            case 2: buf_copy(out->prefixes, text); break;
            case 3: buf_copy(out->text, text); break;
            case 4: out->insert = leading_int(text); break;
            }
        }
        p = next ? next + 1 : nullptr;
    }
}

void editbox_setting_format(const EditboxSetting *in, char *out, int size)
{
    std::snprintf(out, size > 0 ? (size_t)size : 0, "%d,%d,\"%s\",\"%s\",%d", in->enabled, in->condition,
                  in->prefixes, in->text, in->insert);
}

void editbox_clean_field(char *text, const char *cut_set)
{
    if (!text)
        return;
    if (cut_set)
        text[std::strcspn(text, cut_set)] = 0;
    // Codes go before the trimming, since removing one can expose a blank at either end.
    text_strip_codes(text, 31);
    text_trim_left_char(text, ' ');
    text_trim_right_char(text, ' ');
    text_collapse_char(text, ' ');
}

#ifndef _WIN32
// The native build has no edit boxes to follow the modes.
void editbox_follow_own_modes(Window *) {}
#endif
