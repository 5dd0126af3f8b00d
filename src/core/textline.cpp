/*
 * Keeps texts in doubly linked lists where the head's prev points to the tail and the tail's next
 * is null, so both ends are reached without a walk. Adding, removing, splicing and moving return
 * the head, which the caller must store because the old one may have been freed or replaced. A
 * node owns its text and text2, and both are freed with it. Above the lists, neighbouring pieces
 * with the same num1 are read as one logical line, and line ids are drawn from last_line_id.
 */
#include "core/textline.h"

#include <cstdlib>
#include <cstring>

#include "core/text.h"

int last_line_id = 0;

namespace {

unsigned char line_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? (unsigned char)(c + 32) : c; }

int line_compare_nocase(const char *a, const char *b)
{
    const unsigned char *p = (const unsigned char *)a;
    const unsigned char *q = (const unsigned char *)b;
    // Testing only *p for the end is enough: if b ends first, its NUL differs from *p and stops
    // the loop.
    while (*p && line_lower(*p) == line_lower(*q)) {
        p++;
        q++;
    }
    return (int)line_lower(*p) - (int)line_lower(*q);
}

// A node holding the first `len` bytes of text; every field but tag zero.
TextLine *make_node(const char *text, size_t len, intptr_t tag)
{
    // malloc and an explicit clear: calloc bypasses the allocator's per-thread cache, and
    // script runs make and drop these nodes by the million.
    TextLine *node = (TextLine *)std::malloc(sizeof(TextLine));
    if (!node)
        return nullptr;
    std::memset(node, 0, sizeof(TextLine));
    node->text = (char *)std::malloc(len + 10);
    if (!node->text) {
        std::free(node);
        return nullptr;
    }
    std::memcpy(node->text, text, len);
    // Ten zero bytes follow the text; the first is its end mark.
    std::memset(node->text + len, 0, 10);
    node->tag = tag;
    return node;
}

void free_node(TextLine *node)
{
    std::free(node->text);
    std::free(node->text2);
    std::free(node);
}

size_t stored_length(const char *text) { return strnlen(text, TEXTLINE_MAX); }

// The caller's writable text ends where the stored copy ends.
void cut_source(char *text, size_t len)
{
    // Writes only when there is something to cut, so a text within the limit is not touched.
    if (text[len])
        text[len] = 0;
}

TextLine *append_node(TextLine *head, TextLine *node)
{
    if (!head) {
        // A single node is its own tail. Its next is already null from make_node, which
        // append_node relies on in both cases.
        node->prev = node;
        return node;
    }
    TextLine *tail = head->prev;
    tail->next = node;
    node->prev = tail;
    head->prev = node;
    return head;
}

TextLine *push_front_node(TextLine *head, TextLine *node, int unique)
{
    if (!head) {
        node->prev = node;
        return node;
    }
    node->next = head;
    node->prev = head->prev;
    head->prev = node;
    head = node;
    if (unique) {
        TextLine *n = head->next;
        while (n) {
            // The successor is read first because list_remove frees n. The new node is the head
            // and the walk starts behind it, so it is never compared with itself.
            TextLine *next = n->next;
            if (line_compare_nocase(n->text, node->text) == 0)
                head = list_remove(head, n);
            n = next;
        }
    }
    return head;
}

// Joins the logical line starting at node. Returns the last piece joined, or the piece
// that would have made the text longer than the line limit (then *overflow is set).
TextLine *join_logical(TextLine *node, char *out, bool *overflow)
{
    *overflow = false;
    size_t len = stored_length(node->text);
    if (out) {
        std::memcpy(out, node->text, len);
        out[len] = 0;
    }
    TextLine *last = node;
    for (TextLine *n = node->next; n && n->num1 == node->num1; n = n->next) {
        const char *p = n->text;
        // Drops at most num3 leading blanks from a continuation piece: with num3 at 2, a piece
        // starting with four blanks keeps two.
        for (intptr_t k = n->num3; k > 0 && *p == ' '; k--)
            p++;
        size_t add = std::strlen(p);
        // Checked before copying, so out still holds the complete text of the pieces joined so
        // far, and never more than TEXTLINE_MAX characters plus the NUL.
        if (len + add > (size_t)TEXTLINE_MAX) {
            *overflow = true;
            return n;
        }
        if (out)
            std::memcpy(out + len, p, add + 1);
        len += add;
        last = n;
    }
    return last;
}

}  // namespace

TextLine *list_append(TextLine *head, const char *text, intptr_t tag)
{
    if (!text)
        return nullptr;
    TextLine *node = make_node(text, stored_length(text), tag);
    if (!node)
        return nullptr;
    return append_node(head, node);
}

TextLine *list_append(TextLine *head, char *text, intptr_t tag)
{
    if (!text)
        return nullptr;
    size_t len = stored_length(text);
    TextLine *node = make_node(text, len, tag);
    if (!node)
        return nullptr;
    // The caller's text is cut only once the node exists, so a failed allocation leaves it
    // unchanged.
    cut_source(text, len);
    return append_node(head, node);
}

TextLine *list_push_front(TextLine *head, const char *text, int unique, intptr_t tag)
{
    if (!text)
        return nullptr;
    TextLine *node = make_node(text, stored_length(text), tag);
    if (!node)
        return nullptr;
    return push_front_node(head, node, unique);
}

TextLine *list_push_front(TextLine *head, char *text, int unique, intptr_t tag)
{
    if (!text)
        return nullptr;
    size_t len = stored_length(text);
    TextLine *node = make_node(text, len, tag);
    if (!node)
        return nullptr;
    cut_source(text, len);
    return push_front_node(head, node, unique);
}

TextLine *list_pop_front(TextLine *head)
{
    if (!head)
        return nullptr;
    TextLine *second = head->next;
    // The second node takes over the tail pointer. If it was the tail itself, it now points to
    // itself, as a single node must.
    if (second)
        second->prev = head->prev;
    free_node(head);
    return second;
}

TextLine *list_pop_back(TextLine *head)
{
    if (!head)
        return nullptr;
    TextLine *tail = head->prev;
    if (tail == head) {
        free_node(head);
        return nullptr;
    }
    TextLine *pred = tail->prev;
    // With two nodes pred is the head, and the next two steps leave it with a null next and itself
    // as tail.
    pred->next = nullptr;
    head->prev = pred;
    free_node(tail);
    return head;
}

TextLine *list_remove(TextLine *head, TextLine *node)
{
    if (!head || !node)
        return head;
    if (node == head)
        return list_pop_front(head);
    // The two ends are handled before this point, so here both neighbours exist and neither end
    // pointer changes.
    if (node == head->prev)
        return list_pop_back(head);
    node->prev->next = node->next;
    node->next->prev = node->prev;
    free_node(node);
    return head;
}

TextLine *list_splice(TextLine *head, TextLine *before, TextLine *other)
{
    if (!other)
        return head;
    if (!head)
        return other;
    // Must be read before other->prev is overwritten, as it is the only direct way to the end of
    // the inserted list. The nodes themselves are moved, not copied, so other must not be used as
    // a separate list afterwards.
    TextLine *other_tail = other->prev;
    if (!before) {
        TextLine *tail = head->prev;
        tail->next = other;
        other->prev = tail;
        head->prev = other_tail;
        return head;
    }
    if (before == head) {
        other_tail->next = head;
        // The old tail has to be passed to the new head before head->prev becomes an ordinary back
        // link.
        other->prev = head->prev;
        head->prev = other_tail;
        return other;
    }
    TextLine *pred = before->prev;
    pred->next = other;
    other->prev = pred;
    other_tail->next = before;
    before->prev = other_tail;
    return head;
}

TextLine *list_move_to_front(TextLine *head, TextLine *node)
{
    if (!node || node == head)
        return head;
    if (!head) {
        // Without a list the node becomes one by itself. Otherwise it must already belong to the
        // list, since its neighbours are relinked below.
        node->next = nullptr;
        node->prev = node;
        return node;
    }
    TextLine *tail = head->prev;
    TextLine *pred = node->prev;
    if (node == tail) {
        pred->next = nullptr;
        // When the tail moves, its predecessor becomes the tail. For A, B with B moved, A gets a
        // null next, B points back to A as the tail, and A points back to B.
        tail = pred;
    } else {
        pred->next = node->next;
        node->next->prev = pred;
    }
    node->next = head;
    node->prev = tail;
    head->prev = node;
    return node;
}

int list_count(const TextLine *head)
{
    int n = 0;
    for (; head; head = head->next)
        n++;
    return n;
}

void list_free(TextLine **head)
{
    if (!head)
        return;
    TextLine *n = *head;
    while (n) {
        TextLine *next = n->next;
        free_node(n);
        n = next;
    }
    *head = nullptr;
}

TextLine *list_clone(const TextLine *head)
{
    TextLine *copy = nullptr;
    for (const TextLine *n = head; n; n = n->next) {
        // make_node copies only the text and tag; text2 and the numbers follow below, and
        // append_node builds fresh links.
        TextLine *c = make_node(n->text, std::strlen(n->text), n->tag);
        if (c && n->text2) {
            c->text2 = strdup(n->text2);
            if (!c->text2) {
                free_node(c);
                c = nullptr;
            }
        }
        if (!c) {
            // One failed allocation discards the whole partial copy. Null is thus returned both on
            // failure and for an empty list.
            list_free(&copy);
            return nullptr;
        }
        c->num1 = n->num1;
        c->num2 = n->num2;
        c->num3 = n->num3;
        c->num4 = n->num4;
        c->num5 = n->num5;
        c->num6 = n->num6;
        c->num7 = n->num7;
        c->num8 = n->num8;
        c->num9 = n->num9;
        c->num10 = n->num10;
        c->num11 = n->num11;
        c->num12 = n->num12;
        c->num13 = n->num13;
        copy = append_node(copy, c);
    }
    return copy;
}

int line_id_next()
{
    // After LINE_ID_MAX the count starts again at 1, so 0 is not handed out by the wrap, and ids
    // can repeat after it.
    last_line_id = last_line_id >= LINE_ID_MAX ? 1 : last_line_id + 1;
    return last_line_id;
}

TextLine *linebuf_join_logical(TextLine *node, char *out)
{
    if (!node)
        return nullptr;
    bool overflow;
    return join_logical(node, out, &overflow);
}

TextLine *linebuf_find_logical(TextLine *first, const char *text, char *work)
{
    if (!text)
        return nullptr;
    char local[BUF_LINE];
    if (!work)
        work = local;
    // Joining restarts at every node, so a match may also begin at a later piece of a logical
    // line. A start whose join exceeds the limit is passed over, since work then holds only part
    // of it. On return, work has been overwritten whether or not a match was found, unless the
    // list was empty.
    for (TextLine *n = first; n; n = n->next) {
        bool overflow;
        join_logical(n, work, &overflow);
        if (!overflow && std::strcmp(work, text) == 0)
            return n;
    }
    return nullptr;
}
