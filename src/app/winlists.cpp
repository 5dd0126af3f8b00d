// Orders of the sorted list boxes of windows.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/text.h"
#include "app/childwin.h"

namespace {

// tolower of every byte, read once: a sort of 100,000 rows folds some 30 million characters,
// and each tolower is a call into the C library.
struct FoldTable {
    unsigned char to[256];
    FoldTable()
    {
        for (int c = 0; c < 256; c++)
            to[c] = (unsigned char)tolower(c);
    }
};

int compare_nocase(const char *a, const char *b)
{
    static const FoldTable fold;
    for (;; ++a, ++b) {
        int x = fold.to[(unsigned char)*a], y = fold.to[(unsigned char)*b];
        if (x != y || !x)
            return x < y ? -1 : x > y ? 1 : 0;
    }
}

// The field after the n-th tab (0: the text before the first), without control codes,
// into out.
void field(const char *row, int n, char (&out)[BUF_LINE])
{
    // Only the end mark: clearing the whole buffer cost more than the rest of a comparison,
    // and a sort of 100,000 rows compares some 1.7 million times.
    out[0] = 0;
    const char *p = row;
    for (int i = 0; i < n && p; ++i) {
        p = strchr(p, '\t');
        if (p)
            ++p;
    }
    if (!p)
        return;
    const char *end = strchr(p, '\t');
    size_t len = end ? (size_t)(end - p) : strlen(p);
    if (len >= sizeof(out))
        len = sizeof(out) - 1;
    memcpy(out, p, len);
    out[len] = 0;
    text_strip_codes(out, 31);
}

}  // namespace

int win_list_compare_texts(const char *a, const char *b)
{
    if (!a || !b || !*a || !*b)
        return 0;
    return compare_nocase(a, b);
}

long chanlist_row_users(const char *row)
{
    char users[BUF_LINE];
    field(row, 1, users);
    return strtol(users, nullptr, 10);
}

int chanlist_compare_rows(const char *a, const char *b, int mode)
{
    if (!a || !b)
        return 0;
    if (mode == 1)
        return chanlist_compare_counted(a, chanlist_row_users(a), b, chanlist_row_users(b), mode);
    return chanlist_compare_counted(a, 0, b, 0, mode);
}

int chanlist_compare_counted(const char *a, long users_a, const char *b, long users_b, int mode)
{
    if (!a || !b)
        return 0;
    if (mode == 3)
        return -1;
    char fa[BUF_LINE], fb[BUF_LINE];
    if (mode == 1) {
        if (users_a != users_b)
            return users_a > users_b ? -1 : 1;
    } else if (mode == 2) {
        field(a, 2, fa);
        field(b, 2, fb);
        const char *ta = fa, *tb = fb;
        while (*ta == ' ')
            ++ta;
        while (*tb == ' ')
            ++tb;
        if (!*ta != !*tb)
            return *ta ? -1 : 1;
        if (int r = compare_nocase(ta, tb))
            return r;
    }
    return compare_nocase(a, b);
}
