// The tree helpers' portable part: folder paths, parameter matching and the sorting order.
#include "dialogs/tree.h"

#include <cstring>
#include <strings.h>

#include "core/sort.h"

// Yields the whole low byte, so callers should test for nonzero and not compare with 1.
int tree_key_is_folder(LPARAM param)
{
    return (int)(param & 0xff);
}

// From "  My   Nets \\x" the first call gives "My Nets" and the next "x". A part too long for the
// buffer is cut, with room kept for the ending zero.
int tree_next_path_part(const char **cursor, char *out, int size)
{
    const char *p = *cursor;
    while (p && *p) {
        const char *end = strchr(p, '\\');
        if (!end)
            end = p + strlen(p);
        int n = 0;
        int blank = 0;
        for (const char *c = p; c < end; ++c) {
            if (*c == ' ') {
                // A blank is only remembered here and written before the next character, so
                // leading and trailing ones vanish.
                blank = n > 0;
                continue;
            }
            if (blank && n < size - 1)
                out[n++] = ' ';
            blank = 0;
            if (n < size - 1)
                out[n++] = *c;
        }
        out[n] = 0;
        p = *end ? end + 1 : end;
        if (n) {
            *cursor = p;
            return 1;
        }
    }
    *cursor = p;
    return 0;
}

int tree_param_matches(LPARAM item, LPARAM sought, int with_text)
{
    const int key = tree_param_key(sought);
    if (tree_key_is_folder(sought)) {
        if (!tree_key_is_folder(item))
            return 0;
        // A folder sought without a key matches any folder, but only when a text narrows the
        // search.
        return key ? tree_param_key(item) == key : with_text;
    }
    return !tree_key_is_folder(item) && tree_param_key(item) == key;
}

int tree_compare_items(int folder_a, const char *a, int folder_b, const char *b, int kind)
{
    // The negations make any nonzero flag count as a folder.
    if (!folder_a != !folder_b)
        return folder_a ? -1 : 1;
    // A higher rank sorts first, and equal ranks fall through to the text.
    if (kind == 2) {
        const int ra = server_rank(a), rb = server_rank(b);
        if (ra != rb)
            return ra > rb ? -1 : 1;
    }
    return strcasecmp(a, b);
}
