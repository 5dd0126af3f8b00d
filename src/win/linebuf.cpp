// Built on core's list operations: a window line is made as any list node is, and only its
// numbers (line id, indent, layout) are a window's.
#include "win/linebuf.h"

#include "core/options.h"
#include "core/sysutil.h"
#include "win/textsel_state.h"
#include "win/window.h"

unsigned linebuf_changes;

namespace {

// Takes a new one-node list (list_append's) into the window's buffer.
TextLine *insert_window_line(Window *w, TextLine *node, int sorted, int trim)
{
    if (!w->lines) {
        node->prev = node;
        w->lines = node;
        w->lineCount = 1;
        linebuf_changes++;
        return w->lines;
    }
    TextLine *before = nullptr;
    if (sorted) {
        unsigned char key = text_lower_ascii(node->text[0]);
        for (TextLine *n = w->lines; n; n = n->next) {
            // Only first pieces are keys: a wrapped line stays whole, the marker stays put.
            if ((n != w->lines && n->num1 == n->prev->num1) ||
                (n == w->markerLine && n->num6 == TEXTLINE_MARKER_STAMP))
                continue;
            unsigned char k = text_lower_ascii(n->text[0]);
            if (k > key || (k == key && text_compare_nocase(n->text, node->text) > 0)) {
                before = n;
                break;
            }
        }
    }
    node->prev = node;  // a one-node list of its own
    w->lines = list_splice(w->lines, before, node);
    w->lineCount++;
    linebuf_changes++;
    if (trim)
        linebuf_trim(w);
    return w->lines;
}

// Gives a new node its line id and indent.
TextLine *make_window_line(Window *w, TextLine *node, int no_layout, int indent)
{
    if (!node)
        return nullptr;
    node->num1 = line_id_next();
    node->num3 = indent;
    // Laid out (wrapped to the window's width) when first painted; a line stored without
    // layout is never wrapped.
    if (no_layout) {
        node->num2 = TEXTLINE_MAX;
        node->num4 = w->textRect.right;
        node->num5 = w->charWidth;
    }
    return node;
}

}  // namespace

TextLine *linebuf_insert(Window *window, const char *text, int sorted, intptr_t tag, int no_layout,
                         int indent, int trim)
{
    if (!window || !text)
        return nullptr;
    TextLine *node = make_window_line(window, list_append(nullptr, text, tag), no_layout, indent);
    if (!node)
        return nullptr;
    return insert_window_line(window, node, sorted, trim);
}

// A writable text longer than a line is cut in place, as list_append cuts it.
TextLine *linebuf_insert(Window *window, char *text, int sorted, intptr_t tag, int no_layout,
                         int indent, int trim)
{
    if (!window || !text)
        return nullptr;
    TextLine *node = make_window_line(window, list_append(nullptr, text, tag), no_layout, indent);
    if (!node)
        return nullptr;
    return insert_window_line(window, node, sorted, trim);
}

void linebuf_trim(Window *window)
{
    if (!window || window->scrollPos != window->scrollMax || window == textsel_drag_window)
        return;
    int size = option_get(OPT_BUFFER_LINES);
    if (size < OPT_BUFFER_LINES_MIN) {
        size = OPT_BUFFER_LINES_MIN;
        option_set(OPT_BUFFER_LINES, size);
    }
    while (window->lineCount > size && window->lines) {
        TextLine *head = window->lines;
        TextLine *start = head;
        if (head == window->markerLine && head->num6 == TEXTLINE_MARKER_STAMP)
            start = head->next;  // the marker itself stays at the top
        if (!start)
            break;
        // A marker pointer on a removed line moves to the new head rather than dangle.
        bool marker_removed = false;
        intptr_t id = start->num1;
        while (start && start->num1 == id) {
            TextLine *next = start->next;
            if (start == window->markerLine)
                marker_removed = true;
            window->lines = list_remove(window->lines, start);
            window->lineCount--;
            linebuf_changes++;
            start = next;
        }
        if (marker_removed)
            window->markerLine = window->lines;
    }
}
