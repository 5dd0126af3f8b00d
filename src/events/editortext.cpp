// The scripts editor's text handling that needs no window.
#include "events/editortext.h"
#include "events/popups.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "core/options.h"
#include "core/text.h"

// Turns editor text into line lists and works out caret, status, font and menu values from plain
// strings and numbers. Saving runs through shared state: editor_store_begin clears it,
// editor_stream_out_callback or editor_store_plain_line adds lines, and editor_store_end hands the
// list over, so two saves can't overlap. The alias menu takes two steps, editor_alias_names
// building a sorted list that editor_alias_name_groups splits by first letter. The preview pair
// works likewise: editor_preview_items records ids and line indexes, and editor_preview_line looks
// a command up in them.
char editor_store_buf[4200];
int editor_store_len = 0;
TextLine *editor_store_list = nullptr;
// Counts blank popup lines that are skipped too, so it follows the line numbers of the control,
// not the list length.
int editor_store_seen = 0;
// One-based number of the first line that lost characters; 0 means none did.
int editor_store_cut_line = 0;
// The last chunk ended in a CR: an LF opening the next one belongs to that line end.
static int editor_store_after_cr = 0;
// The line in the accumulator lost characters.
static int editor_store_cut = 0;

// Must return the new list head, or null when out of memory. Only the store path goes through this
// pointer; the alias and preview lists call list_append directly.
TextLine *(*editor_store_append)(TextLine *head, const char *text, intptr_t tag) =
    [](TextLine *head, const char *text, intptr_t tag) { return list_append(head, text, tag); };

char editor_find_word[306];
const char EDITOR_FONT_DEFAULT[] = "Courier New,12";

namespace {

int editortext_blank(char c) { return c == ' ' || c == '\t'; }

// An empty line counts as blank.
int editortext_all_blank(const char *text, int len)
{
    for (int i = 0; i < len; i++)
        if (!editortext_blank(text[i]))
            return 0;
    return 1;
}

// Appends a finished line to the list being built: 0 out of memory.
int editortext_add_line(int mode, char *text, int len, int was_cut)
{
    editor_store_seen++;
    if (was_cut && !editor_store_cut_line)
        editor_store_cut_line = editor_store_seen;
    // In mode 1 a line of only spaces and tabs is stored empty, which also lets editor_store_end
    // trim it from the tail.
    if (mode == 1 && editortext_all_blank(text, len))
        len = 0;
    // Writes at text[len], so the buffer needs one byte beyond the text.
    text[len] = 0;
    TextLine *head = editor_store_append(editor_store_list, text, 0);
    if (!head)
        return 0;
    editor_store_list = head;
    return 1;
}

}  // namespace

// The list pointer is dropped without freeing, so an earlier list must already have been handed
// over by editor_store_end.
void editor_store_begin()
{
    editor_store_buf[0] = 0;
    editor_store_len = 0;
    editor_store_list = nullptr;
    editor_store_seen = 0;
    editor_store_cut_line = 0;
    editor_store_after_cr = 0;
    editor_store_cut = 0;
}

// Chunks may split a line anywhere: "ab" followed by "c\r\n" gives one line "abc". Returns 1 when
// a line can't be appended, otherwise 0.
int editor_stream_out_callback(int mode, const char *chunk, int length, int *consumed)
{
    if (consumed)
        *consumed = length;
    int i = 0;
    // Without this skip, a CR LF split between two chunks would add an extra empty line.
    if (editor_store_after_cr && length > 0 && chunk[0] == '\n')
        i = 1;
    editor_store_after_cr = 0;
    while (i < length) {
        // A line ends at the first CR or LF; CR LF is one end.
        int end = i;
        while (end < length && chunk[end] != '\r' && chunk[end] != '\n')
            end++;
        int piece = end - i;
        // Never negative, since the accumulator is filled to EDITOR_LINE_MAX at most; the excess
        // is dropped and the line marked as cut.
        int room = EDITOR_LINE_MAX - editor_store_len;
        if (piece > room) {
            editor_store_cut = 1;
            piece = room;
        }
        memcpy(editor_store_buf + editor_store_len, chunk + i, (size_t)piece);
        editor_store_len += piece;
        editor_store_buf[editor_store_len] = 0;
        if (end == length)
            break;  // the line goes on in the next chunk
        // The accumulator state is reset before the append, so the next line starts empty whatever
        // the append returns.
        int was_cut = editor_store_cut;
        int len = editor_store_len;
        editor_store_len = 0;
        editor_store_cut = 0;
        if (!editortext_add_line(mode, editor_store_buf, len, was_cut))
            return 1;
        if (chunk[end] == '\r') {
            if (end + 1 < length && chunk[end + 1] == '\n')
                end++;
            else if (end + 1 == length)
                editor_store_after_cr = 1;
        }
        i = end + 1;
    }
    return 0;
}

// Takes one line, up to its first CR, LF or null, and shares the list and counters with the stream
// path. Returns 0 only when the append fails; a skipped blank line returns 1.
int editor_store_plain_line(int mode, const char *text)
{
    char line[EDITOR_LINE_MAX + 1];
    int len = 0;
    int was_cut = 0;
    while (text[len] && text[len] != '\r' && text[len] != '\n') {
        // Tested only when another character is waiting, so a line of exactly EDITOR_LINE_MAX
        // characters isn't marked as cut.
        if (len == EDITOR_LINE_MAX) {
            was_cut = 1;
            break;
        }
        line[len] = text[len];
        len++;
    }
    line[len] = 0;
    if (mode == 1 && editortext_all_blank(line, len)) {
        // Blank lines of popup files are not kept when read from the plain control.
        editor_store_seen++;
        if (was_cut && !editor_store_cut_line)
            editor_store_cut_line = editor_store_seen;
        return 1;
    }
    return editortext_add_line(mode, line, len, was_cut);
}

int editor_store_end(int mode, TextLine **out)
{
    *out = nullptr;
    int ok = 1;
    // The last line has no line end to trigger its append, so it is still in the accumulator here.
    if (editor_store_len > 0 || editor_store_cut) {
        int was_cut = editor_store_cut;
        int len = editor_store_len;
        editor_store_len = 0;
        editor_store_cut = 0;
        ok = editortext_add_line(mode, editor_store_buf, len, was_cut);
    }
    editor_store_after_cr = 0;
    if (!ok) {
        list_free(&editor_store_list);
        return 0;
    }
    // The head's prev is the last node, so this drops empty lines from the end. Text of nothing
    // but empty lines yields a null list with a return of 1, which differs from the 0 for out of
    // memory.
    while (editor_store_list && !editor_store_list->prev->text[0])
        editor_store_list = list_pop_back(editor_store_list);
    *out = editor_store_list;
    // The caller owns the list from here on.
    editor_store_list = nullptr;
    return 1;
}

void editor_status_reset(EditorStatus *s)
{
    // No real position is negative, so the next step sees a change and redraws.
    s->length = -1;
    s->column = -1;
    s->line = -1;
}

// Returns the new timer interval, or 0 to leave it alone; out is written only when something
// changed.
int editor_status_step(EditorStatus *s, int length, int line, int column, int line_count,
                       int line_length, char *out, int size)
{
    if (length == s->length && column == s->column && line == s->line) {
        if (s->ticks == 0)
            return 0;
        // A change sets ticks to 1, so the twentieth unchanged step in a row reaches 21 and slows
        // the timer. Ticks of 0 then keeps it slow until the next change.
        if (++s->ticks > 20) {
            s->ticks = 0;
            return EDITOR_STATUS_SLOW_MS;
        }
        return 0;
    }
    s->length = length;
    s->column = column;
    s->line = line;
    int shown_line = line + 1;
    int shown_column = column + 1;
    // A column beyond the line's length can't be on that line, so the start of the last line is
    // shown: with 5 lines the text begins "1:5/5".
    if (line_length < column) {
        shown_line = line_count;
        shown_column = 1;
    }
    snprintf(out, (size_t)size, "%d:%d/%d (%0.1fk)", shown_column, shown_line, line_count,
             length / 1024.0);
    s->ticks = 1;
    return EDITOR_STATUS_FAST_MS;
}

// Text that doesn't start with a positive number gives 1.
int editor_jump_number(const char *text)
{
    int n = atoi(text ? text : "");
    return n > 0 ? n : 1;
}

// Converts to a zero-based index within the text: 50 in a 10-line text gives 9, and an empty text
// gives 0.
int editor_jump_target(int number, int line_count)
{
    return std::max(std::min(number, line_count) - 1, 0);
}

int editor_take_find_word(const char *line, int start, int end)
{
    // Cleared first, so the early returns leave no word from an earlier call.
    editor_find_word[0] = 0;
    if (!option_get(OPT_SCRIPT_EDITOR_SWITCH))
        return 0;
    int len = (int)strnlen(line, EDITOR_LINE_MAX);
    if (start < 0)
        start = 0;
    if (len < start)
        return 0;
    int from;
    int to;
    // A selection is taken as it is, clipped to the line; without one, the word around the caret
    // is used.
    if (end != start) {
        if (end < start)
            return 0;
        from = start;
        to = std::min(end, len);
    } else {
        from = start;
        while (from > 0) {
            char c = line[from - 1];
            if (editortext_blank(c) || c == '(' || c == ',' || c == ':')
                break;
            // In "$x(1).prop" the word is "prop", while a dot not preceded by ")" stays part of
            // the word.
            if (c == '.' && from >= 2 && line[from - 2] == ')')
                break;
            from--;
        }
        to = from;
        while (to < len && !editortext_blank(line[to]) && !strchr("(),:", line[to]))
            to++;
        // The backward walk passes ")" but the forward one stops there. With the caret after
        // "foo)" the word would end before the caret, so nothing is taken.
        if (to < start)
            return 0;
    }
    int n = 0;
    int cap = (int)sizeof editor_find_word - 50;  // 256 characters
    for (int i = from; i < to && n < cap; i++) {
        if (line[i] == '\r' || line[i] == '\n')
            break;
        editor_find_word[n++] = line[i];
    }
    editor_find_word[n] = 0;
    return n > 0;
}

// Reads "face,size,charset", where size may carry the weight in its hundreds. A missing or
// unusable size becomes 412, and a missing or out-of-range charset stays 1.
void editor_font_parse(const char *value, EditorFont *font)
{
    const char *comma = value ? strchr(value, ',') : nullptr;
    int size = 412;
    font->charset = 1;
    if (!comma) {
        buf_copy(font->face, "Courier New");
    } else {
        int n = (int)std::min<ptrdiff_t>(comma - value, (ptrdiff_t)sizeof font->face - 1);
        memcpy(font->face, value, (size_t)n);
        font->face[n] = 0;
        char *rest = nullptr;
        long v = strtol(comma + 1, &rest, 10);
        size = v > 0 && v < 100000 ? (int)v : 412;
        const char *third = strchr(comma + 1, ',');
        if (third) {
            char *after = nullptr;
            long c = strtol(third + 1, &after, 10);
            // The pointer test tells a missing number from a real 0.
            if (after != third + 1 && c >= 0 && c <= 255)
                font->charset = (int)c;
        }
    }
    if (size <= 100) {
        font->height = size;
        font->weight = 400;
        return;
    }
    // Subtracting 1 first keeps a height of 100 possible: 412 gives 12 at 400, 712 gives 12 at
    // 700, and 500 gives 100 at 400.
    int hundreds = (size - 1) / 100 * 100;
    font->height = size - hundreds;
    font->weight = hundreds <= 400 ? 400 : 700;
}

void editor_font_format(const EditorFont *font, char *out, int size)
{
    snprintf(out, (size_t)size, "%s,%d,%d", font->face, font->height + font->weight, font->charset);
}

// Toggles between the first non-blank and the line start: for two blanks of indent, column 5 gives
// 2, 2 gives 0 and 0 gives 2. A line without text gives -1.
int editor_home_column(const char *line, int column)
{
    int first = 0;
    while (editortext_blank(line[first]))
        first++;
    if (!line[first])
        return -1;
    if (column == 0 || column > first)
        return first;
    return 0;
}

// Counts leading spaces only, not tabs; -1 means the caret is still inside them.
int editor_enter_blanks(const char *line, int column)
{
    int blanks = 0;
    while (line[blanks] == ' ')
        blanks++;
    return column >= blanks ? blanks : -1;
}

TextLine *editor_alias_names(const TextLine *lines, int *counted)
{
    struct Name {
        const char *text;  // the name in the line, ended by a blank
        int id;
        int index;
    };
    std::vector<Name> found;
    int n = 0;
    int index = 0;
    for (const TextLine *l = lines; l; l = l->next, index++) {
        const char *t = l->text;
        unsigned char c = (unsigned char)t[0];
        if (!c || c == ';' || !strncasecmp(t, "rem ", 4))
            continue;
        if (c != '/' && c != '_' && !isalpha(c))
            continue;
        // The comparison and the copy below both rely on this blank to end the name.
        if (!strchr(t, ' '))
            continue;
        // Counted before the letter test, so the total can exceed the number of names listed.
        n++;
        if (*t == '/')
            t++;
        // Ids follow file order because they are given before sorting.
        if (isalpha((unsigned char)*t))
            found.push_back({t, 7000 + (int)found.size(), index});
    }
    *counted = n;
    // Ignores case and treats the blank as the end, so "join" sorts before "joinall"; the stable
    // sort keeps equal names in file order.
    auto less = [](const Name &x, const Name &y) {
        for (int i = 0;; i++) {
            int a = x.text[i] == ' ' ? 0 : tolower((unsigned char)x.text[i]);
            int b = y.text[i] == ' ' ? 0 : tolower((unsigned char)y.text[i]);
            if (a != b || !a)
                return a < b;
        }
    };
    std::stable_sort(found.begin(), found.end(), less);
    TextLine *names = nullptr;
    char name[EDITOR_LINE_MAX + 1];
    for (const Name &f : found) {
        int len = 0;
        while (f.text[len] && f.text[len] != ' ' && len < EDITOR_LINE_MAX) {
            name[len] = (char)tolower((unsigned char)f.text[len]);
            len++;
        }
        name[len] = 0;
        TextLine *head = list_append(names, (const char *)name, 0);
        if (!head)
            break;
        names = head;
        names->prev->num1 = f.id;
        names->prev->num2 = f.index;
    }
    return names;
}

// Needs the lower-case, sorted list from editor_alias_names, as the walk only moves forward. With
// 70 counted the target is 10: a with 6 and b with 3 form "a-b", and c with 4 starts a new group.
// A letter is never split, so one group may exceed the target.
TextLine *editor_alias_name_groups(const TextLine *names, int counted)
{
    int group = std::max(counted / 7, 1);
    TextLine *groups = nullptr;
    char letters[27] = "";
    int items = 0;
    const TextLine *at = names;
    auto close = [&]() {
        int k = (int)strlen(letters);
        char label[4] = {letters[0], 0, 0, 0};
        if (k > 1) {
            label[1] = '-';
            label[2] = letters[k - 1];
        }
        TextLine *head = list_append(groups, (const char *)label, 0);
        if (head) {
            groups = head;
            groups->prev->num1 = items;
        }
        letters[0] = 0;
        items = 0;
    };
    for (char letter = 'a'; letter <= 'z'; letter++) {
        int k = 0;
        while (at && at->text[0] == letter) {
            k++;
            at = at->next;
        }
        if (!k)
            continue;
        if (items > 0 && items + k > group)
            close();
        size_t l = strlen(letters);
        letters[l] = letter;
        letters[l + 1] = 0;
        items += k;
    }
    if (items > 0)
        close();
    return groups;
}

// The index advances on lines without an id too, so num2 is the position in the full text.
TextLine *editor_preview_items(const TextLine *lines)
{
    TextLine *items = nullptr;
    int index = 0;
    for (const TextLine *l = lines; l; l = l->next, index++) {
        int id = (int)pline_item_id(const_cast<TextLine *>(l));
        if (id <= 0)
            continue;
        TextLine *head = list_append(items, "", 0);
        if (!head)
            break;
        items = head;
        items->prev->num1 = id;
        items->prev->num2 = index;
    }
    return items;
}

int editor_preview_line(const TextLine *items, int command)
{
    for (const TextLine *i = items; i; i = i->next) {
        if (i->num1 == command)
            return (int)i->num2;
        if (i->num1 > command)
            return i->num2 > 0 ? (int)i->num2 - 1 : 0;
    }
    return -1;
}
