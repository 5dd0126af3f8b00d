/*
 * Measures and shortens clipboard text for the question asked before a large paste. Both functions
 * work on plain strings without any window, so they can run on every platform.
 */
#include "win/dlghelpers.h"

#include <cstring>

#include "core/text.h"

int paste_count_lines(const char *text)
{
    if (!text)
        return 0;
    int lines = 0, pending_empty = 0, piece_has_text = 0;
    for (const char *p = text;; p++) {
        if (*p == '\n' || !*p) {
            if (piece_has_text) {
                // Empty pieces held back are counted once text follows: "a\n\nb" gives 1, then 1 +
                // 1 more, so 3, while "a\n\n" stays at 1.
                lines += pending_empty + 1;
                pending_empty = 0;
            } else if (*p) {
                pending_empty++;
            }
            if (!*p)
                break;
            piece_has_text = 0;
            if (p[1] == '\r')
                p++;
            continue;
        }
        if (*p != '\r')
            piece_has_text = 1;
    }
    return lines;
}

void paste_preview(const char *text, char *out)
{
    out[0] = 0;
    if (!text)
        return;
    auto is_gap = [](char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; };
    while (*text && is_gap(*text))
        text++;
    char work[BUF_PATH];
    buf_copy(work, text);  // at most 1024 characters
    int cut = strlen(text) > strlen(work);
    int breaks = 0;
    for (char *p = work; *p; p++)
        if (*p == '\n' && ++breaks == 8) {
            p[1] = 0;
            cut = 1;
            break;
        }
    size_t n = strlen(work);
    while (n > 0 && is_gap(work[n - 1]))
        work[--n] = 0;
    // Leaves room for the mark: 1003 characters, 4 for " ..." and the terminator make 1008 bytes.
    if (strlen(work) > 1003) {
        work[1003] = 0;
        cut = 1;
    }
    if (cut)
        buf_append(work, " ...");
    memcpy(out, work, strlen(work) + 1);
}
