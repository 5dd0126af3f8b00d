// Orders of the sorted list boxes of windows.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/text.h"
#include "shell/childwin.h"

namespace {

int compare_nocase(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        int x = tolower((unsigned char)*a), y = tolower((unsigned char)*b);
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

int chanlist_compare_rows(const char *a, const char *b, int mode)
{
    if (!a || !b)
        return 0;
    if (mode == 3)
        return -1;
    char fa[BUF_LINE], fb[BUF_LINE];
    if (mode == 1) {
        field(a, 1, fa);
        field(b, 1, fb);
        long ua = strtol(fa, nullptr, 10), ub = strtol(fb, nullptr, 10);
        if (ua != ub)
            return ua > ub ? -1 : 1;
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
