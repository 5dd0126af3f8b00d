// The shape of script text before evaluation: comment classes, brace depth, statement
// splitting and statement prefixes.
#include <cctype>
#include <cstring>

#include "core/text.h"
#include "script/helpers.h"
#include "script/records.h"
#include "script/scriptfile.h"
#include "script/services.h"

// Classifies script lines as code or comment, counts braces, strips statement prefixes and cuts a
// line into statements, with no evaluation. The comment class comes first, because braces inside
// comments must not count; a block counter passed from line to line carries the state of open
// block comments. Brace depth is then built up over the code lines, both to find an unmatched
// brace in a whole file and to label each statement that the splitter produces. A brace counts
// only when it stands apart from other text.
static int starts_rem(const char *p)
{
    return (p[0] == 'r' || p[0] == 'R') && (p[1] == 'e' || p[1] == 'E') && (p[2] == 'm' || p[2] == 'M') &&
           (p[3] == ' ' || p[3] == 0);
}

static int is_line_comment(const char *p)
{
    return *p == ';' || starts_rem(p);
}

// Only the start of the line, after its spaces, is looked at, so a closing mark further along
// closes nothing. The caller keeps *block between lines, starting from 0; a null block limits the
// test to line comments.
int script_comment_class(const char *text, int *block)
{
    if (!text)
        return LINE_CODE;
    while (*text == ' ')
        text++;
    if (block) {
        if (text[0] == '/' && text[1] == '*') {
            ++*block;
            return LINE_BLOCK_OPEN;
        }
        // Openings nest, so each closing mark takes off one level. With no block open the mark is
        // ordinary code and the counter stays at 0.
        if (text[0] == '*' && text[1] == '/') {
            if (*block > 0) {
                --*block;
                return LINE_BLOCK_CLOSE;
            }
            return LINE_CODE;
        }
        if (*block)
            return LINE_IN_BLOCK;
    }
    return is_line_comment(text) ? LINE_COMMENT : LINE_CODE;
}

int script_mark_comment_lines(TextLine *first)
{
    int block = 0, cls = 0;
    for (TextLine *l = first; l; l = l->next) {
        cls = script_comment_class(l->text, &block);
        line_comment_class(l) = cls;
    }
    return cls;
}

// Returns a pointer into line, not a copy. The flags are written only when their mark is found, so
// the caller must set defaults first. Marks are taken in a fixed order: "/!.echo hi" gives "echo
// hi" with bang 1 and show 0, whereas ".!echo" gives "!echo" and leaves bang alone.
const char *script_strip_prefix(const char *line, int *bang, int *show)
{
    if (!line || !*line)
        return line;
    // Most statements begin with a plain letter: nothing to take off, no comment.
    unsigned char c = (unsigned char)*line;
    if (c != ' ' && c != '/' && c != '!' && c != '.' && c != ';' && (c | 32) != 'r')
        return line;
    const char *p = line;
    while (*p == ' ')
        p++;
    if (*p == '/') {
        p++;
        if (*p == '/')
            p++;
    }
    if (*p == '!') {
        p++;
        if (bang)
            *bang = 1;
    }
    if (*p == '.') {
        p++;
        if (show)
            *show = 0;
    }
    // A space after the marks, or a comment, makes the statement empty; the result then points at
    // the line's terminator, not null.
    if (*p == ' ' || is_line_comment(p))
        return p + strlen(p);
    return p;
}

// Adds the braces of one line to depth. With check set, going below zero gives -1 at once, which
// marks a surplus closing brace; without it, reading stops with 0 when a closing brace that isn't
// the last character brings the depth to zero, and the rest of the text is not counted.
int script_update_brace_depth(const char *text, int depth, int check)
{
    if (!text)
        return depth;
    const char *start = text;
    while (*start == ' ')
        start++;
    if (is_line_comment(start))
        return depth;
    for (const char *p = text; *p; p++) {
        // The start of the text counts as a space, so a brace in the first column is accepted. "if
        // (x) {" counts, "a{b}" does not.
        char before = p == text ? ' ' : p[-1];
        if (*p == '{' && (before == ' ' || before == ':') && (p[1] == ' ' || p[1] == 0)) {
            depth++;
            if (!p[1])
                return depth;
        } else if (*p == '}' && before == ' ' && (p[1] == ' ' || p[1] == 0)) {
            depth--;
            if (!p[1])
                return depth;
            if (check) {
                if (depth < 0)
                    return -1;
            } else if (depth <= 0) {
                return 0;
            }
        }
    }
    return depth;
}

// Opening minus closing braces of a line, by the same rules as the depth.
static int brace_delta(const char *text)
{
    int d = 0;
    for (const char *p = text; p && *p; p++) {
        char before = p == text ? ' ' : p[-1];
        if (*p == '{' && (before == ' ' || before == ':') && (p[1] == ' ' || !p[1]))
            d++;
        else if (*p == '}' && before == ' ' && (p[1] == ' ' || !p[1]))
            d--;
    }
    return d;
}

// Returns the 1-based number of the offending line, or 0 when the braces balance. It also stores
// each line's comment class, which the backward walk reads.
int script_find_unmatched_brace(ScriptFile *file)
{
    if (!file || !file->lines)
        return 0;
    int depth = 0, number = 0, block = 0;
    TextLine *last = nullptr;
    for (TextLine *l = file->lines; l; l = l->next) {
        number++;
        last = l;
        int cls = script_comment_class(l->text, &block);
        line_comment_class(l) = cls;
        if (cls != LINE_CODE)
            continue;
        depth = script_update_brace_depth(l->text, depth, 1);
        if (depth < 0)
            return number;
    }
    if (depth <= 0)
        return 0;
    // Walk back from the end: the first line at which the depth counted backwards turns
    // positive holds the brace left open.
    int back = 0;
    for (TextLine *l = last;; l = l->prev, number--) {
        if (line_comment_class(l) == LINE_CODE && !is_line_comment(l->text + strspn(l->text, " "))) {
            back += brace_delta(l->text);
            if (back > 0)
                return number;
        }
        // The first node's prev leads to the last node, not to null, so the walk has to stop on
        // the node itself.
        if (l == file->lines)
            break;
    }
    return 0;
}

// Only p is folded, so word must be in lower case. A shorter p fails at its terminator and is not
// read past it.
static int starts_word_nocase(const char *p, const char *word)
{
    size_t n = strlen(word);
    for (size_t i = 0; i < n; i++)
        if (tolower((unsigned char)p[i]) != word[i])
            return 0;
    return 1;
}

// Work must hold BUF_LINE_CAP + 1 bytes; line itself is not changed. For example, "if (x) { echo a
// | echo b }" becomes "if (x) { echo a", "echo b" and "}" with depths 1, 1 and 0, each taken after
// its own braces. A null or blank line gives null with status 1; status 0 means that adding a node
// failed. Block is passed by value, so the caller's counter does not move.
TextLine *script_split_statements(const char *line, char *work, int *status, int depth, int block)
{
    if (status)
        *status = 1;
    if (!line || !work)
        return nullptr;
    line_copy(work, line);
    TextLine *head = nullptr;
    char *p = work;
    while (*p) {
        while (*p == ' ')
            p++;
        if (!*p)
            break;
        char *start = p;
        int cls = script_comment_class(start, &block);
        char *end = nullptr, *next = nullptr;
        for (char *q = start; *q; q++) {
            if (q[0] == ' ' && q[1] == '|' && q[2] == ' ') {
                end = q;
                next = q + 3;
                break;
            }
            // A comment ends only at " | ", so braces inside it split nothing; the piece after the
            // bar is classified anew.
            if (cls != LINE_CODE)
                continue;
            if (q[0] == ' ' && q[1] == '{' && q[2] == ' ') {
                char *r = q + 2;
                while (*r == ' ')
                    r++;
                if (!*r) {
                    q[2] = 0;  // nothing but spaces after the brace
                    break;
                }
                // An opening brace ends the statement only before a colon word, "if " or "while ",
                // so "if (a) { if (b)" is cut after the brace. Other text stays in the same node
                // as the brace.
                if ((r[0] == ':' && r[1]) || starts_word_nocase(r, "if ") || starts_word_nocase(r, "while ")) {
                    end = q + 2;
                    next = q + 3;
                    break;
                }
            }
            // Next points at the brace itself, so the closing brace begins a statement of its own.
            if (q[0] == ' ' && q[1] == '}' && (q[2] == ' ' || !q[2])) {
                end = q;
                next = q + 1;
                break;
            }
        }
        if (!end) {
            end = start + strlen(start);
            next = end;
        }
        char saved = *end;
        *end = 0;
        // Trailing spaces after a lone brace are dropped, so the node's text is exactly one
        // character.
        if ((start[0] == '{' || start[0] == '}') && !start[1 + strspn(start + 1, " ")])
            start[1] = 0;
        TextLine *h = list_append(head, (const char *)start, 0);
        *end = saved;
        if (!h) {
            list_free(&head);
            if (status)
                *status = 0;
            script_report_command_error(nullptr, nullptr, "command", 2);
            return nullptr;
        }
        head = h;
        // The head's prev is the tail of the list, which is the node just added.
        TextLine *node = head->prev;
        if (cls == LINE_CODE)
            depth = script_update_brace_depth(node->text, depth, 0);
        line_brace_depth(node) = depth;
        line_comment_class(node) = cls;
        p = next;
    }
    return head;
}
