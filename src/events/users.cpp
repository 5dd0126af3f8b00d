// User levels from the users file, and two helpers on address masks: the class of a
// host part and whether two masks can match a common address.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/match.h"
#include "core/options.h"
#include "events/event.h"
#include "events/scripts.h"

// Looks up which levels a nick and address have by walking the code lines of the users file, each
// of the form "levels:mask". The two lookups pass those lines through one matcher, the first
// taking the first line that fits and the second gathering the levels of every fitting line, and
// both fall back on the default level from the options. The matcher compares the mask as plain
// text first and as a wildcard pattern after that. When both sides hold wildcards it hands over to
// a comparison of nick, user and host parts, which uses the host classifier to keep host names and
// numeric addresses apart.
int ulist_default_level()
{
    return option_get(OPT_DEFAULT_USER_LEVEL);
}

int mask_classify_host(const char *host)
{
    if (!host || !*host)
        return 0;
    int bits = 0, dots = 0;
    char prev = 0;
    const char *p = host;
    while (*p) {
        if (isdigit((unsigned char)*p)) {
            int v = 0;
            while (isdigit((unsigned char)*p)) {
                v = v * 10 + (*p - '0');
                // Tested after every digit, so v stays small however long the digit run is.
                if (v >= 256)
                    return 0;
                p++;
            }
            bits |= 1;
            prev = '0';
            continue;
        }
        if (*p == '*' || *p == '?') {
            bits |= 2;
        } else if (*p == '.') {
            // A dot must follow a number or a wildcard, which refuses a leading dot and two dots
            // in a row. prev holds '0' for any number and '*' for either wildcard.
            if (prev != '0' && prev != '*')
                return 0;
            dots++;
        } else {
            return 0;
        }
        prev = *p == '.' ? '.' : *p == '?' ? '*' : *p;
        p++;
    }
    if (prev == '.' || dots > 3)
        return 0;
    // Without wildcards the four numbers must all be there: "1.2.3" is refused, while "1.2.*" may
    // stop short because the star can stand for the rest.
    if (bits == 1 && dots != 3)
        return 0;
    return bits;
}

static int um_has_wild(const char *t)
{
    return strchr(t, '*') || strchr(t, '?');
}

// Cuts copies of both masks at '!' and '@' and compares nick with nick, user with user and host
// with host, giving up at the first pair that cannot meet. A part that only one mask has counts as
// a mismatch; when both end at the same point, the parts compared so far decide.
int mask_covers_mask(const char *a, const char *b, int strict)
{
    if (!a || !b || !*a || !*b)
        return 0;
    char na[BUF_LINE], nb[BUF_LINE];
    ev_copy(na, a);
    ev_copy(nb, b);
    char *ea = strchr(na, '!'), *eb = strchr(nb, '!');
    if (ea)
        *ea = 0;
    if (eb)
        *eb = 0;
    if (!text_match_wild_pair(na, nb, 0))
        return 0;
    if (!ea != !eb)
        return 0;
    if (!ea)
        return 1;
    char *ua = ea + 1, *ub = eb + 1;
    if (!*ua)
        return !*ub;
    if (!*ub)
        return 0;
    char *ha = strchr(ua, '@'), *hb = strchr(ub, '@');
    if (ha)
        *ha = 0;
    if (hb)
        *hb = 0;
    if (!text_match_wild_pair(ua, ub, 0))
        return 0;
    if (!ha != !hb)
        return 0;
    if (!ha)
        return 1;
    ha++;
    hb++;
    if (!*ha)
        return !*hb;
    if (!*hb)
        return 0;
    // In strict mode a bare "*" host on either side is too broad to count as a match.
    if (strict && (strcmp(ha, "*") == 0 || strcmp(hb, "*") == 0))
        return 0;
    int ca = mask_classify_host(ha), cb = mask_classify_host(hb);
    // A host of class 0, such as "*.net", never meets a complete numeric address, whatever its
    // wildcards would allow. Classes 2 and 3 may meet either kind and go on to the wildcard
    // comparison.
    if ((ca == 0 && cb == 1) || (ca == 1 && cb == 0))
        return 0;
    return text_match_wild_pair(ha, hb, 0);
}

// Returns a pointer into line where the mask starts, or null when the line does not fit.
// levels_out is filled before the matching is done, so its content means something only when the
// result is not null.
const char *ulist_match_line(const char *line, const char *nick, const char *address, const char *level_name,
                             int strict, EventContext *ctx, char *levels_out)
{
    if (!line || !nick)
        return nullptr;
    while (*line == ' ')
        line++;
    if (!*line)
        return nullptr;
    const char *colon = strchr(line, ':');
    if (!colon || !colon[1])
        return nullptr;
    if (levels_out) {
        size_t n = (size_t)(colon - line);
        if (n > BUF_PATH_CAP)
            n = BUF_PATH_CAP;
        memcpy(levels_out, line, n);
        levels_out[n] = 0;
    }
    const char *mask_start = colon + 1;
    while (*mask_start == ' ')
        mask_start++;
    if (level_name && *level_name) {
        int found = 0;
        const char *p = line;
        // Compares whole comma-separated items, skipping '=' and spaces in front of each. In
        // "=5,10:mask" the level name "10" fits the second item, while "1" fits neither because
        // the lengths differ.
        while (p < colon && !found) {
            while (p < colon && (*p == '=' || *p == ' '))
                p++;
            const char *e = p;
            while (e < colon && *e != ',')
                e++;
            if ((size_t)(e - p) == strlen(level_name) && strncasecmp(p, level_name, e - p) == 0)
                found = 1;
            p = e < colon ? e + 1 : e;
        }
        if (!found)
            return nullptr;
    }
    char mask[BUF_LINE];
    size_t ml = strcspn(mask_start, " ");
    if (ml > BUF_LINE_CAP)
        ml = BUF_LINE_CAP;
    memcpy(mask, mask_start, ml);
    mask[ml] = 0;
    // Asking for everyone at a given level takes any line that lists the level, without looking at
    // its mask.
    if (level_name && *level_name && strcmp(nick, "*") == 0 && (!address || strcmp(address, "*@*.*") == 0))
        return mask_start;
    if (strcasecmp(mask, nick) == 0)
        return mask_start;
    char full[BUF_LINE];
    if (address && *address)
        snprintf(full, sizeof full, "%s!%s", nick, address);
    else
        ev_copy(full, nick);
    if (strcasecmp(mask, full) == 0)
        return mask_start;
    // Here the caller's side is a pattern too. If the mask also has wildcards the two are compared
    // as masks; if not, the roles turn round and the mask is the plain text that full has to
    // match.
    if (address && *address && level_name && *level_name && um_has_wild(full)) {
        if (um_has_wild(mask))
            return mask_covers_mask(full, mask, strict) ? mask_start : nullptr;
        return text_match_wild(full, mask, 0) ? mask_start : nullptr;
    }
    if ((!address || !*address) && ctx && (ctx->number == 9 || ctx->number == 71) && um_has_wild(nick))
        return mask_covers_mask(nick, mask, strict) ? mask_start : nullptr;
    return text_match_wild(mask, full, 0) ? mask_start : nullptr;
}

static ScriptFile *um_users_file()
{
    return remote_find_file_of_type(0);
}

// The first fitting line wins, so the order of the users file matters. levels_out must hold
// BUF_PATH characters and mask_out BUF_NAME; with no fitting line the mask is empty and the levels
// text is the default level.
int ulist_get_levels(const char *nick, const char *address, char *levels_out, char *mask_out, EventContext *ctx)
{
    int def = ulist_default_level();
    if (levels_out)
        levels_out[0] = 0;
    ScriptFile *users = um_users_file();
    char levels[BUF_PATH];
    for (TextLine *l = users ? users->lines : nullptr; l; l = l->next) {
        if (line_comment_class(l) != LINE_CODE)
            continue;
        const char *m = ulist_match_line(l->text, nick, address, nullptr, 0, ctx, levels);
        if (!m)
            continue;
        if (mask_out) {
            size_t n = strcspn(m, " ");
            if (n > BUF_NAME_CAP)
                n = BUF_NAME_CAP;
            memcpy(mask_out, m, n);
            mask_out[n] = 0;
        }
        if (!levels_out)
            return def;
        const char *p = levels;
        while (*p == '=' || *p == ' ')
            p++;
        if (!*p) {
            snprintf(levels_out, BUF_PATH, "%d", def);
            return def;
        }
        ev_copy(levels_out, BUF_PATH, p);
        int v = atoi(p);
        // Only a leading number becomes the result: "10,20" gives 10, while a level that is a name
        // gives the default and stays readable in levels_out.
        return isdigit((unsigned char)*p) && v >= 1 ? v : def;
    }
    if (mask_out)
        mask_out[0] = 0;
    if (levels_out)
        snprintf(levels_out, BUF_PATH, "%d", def);
    return def;
}

// Builds one entry per fitting line, with spaces and leading '=' removed, so "=5, 10" is listed as
// "5,10". When nothing fits, the list holds just the default level.
TextLine *ulist_list_levels(const char *nick, const char *address)
{
    TextLine *out = nullptr;
    ScriptFile *users = um_users_file();
    char levels[BUF_PATH];
    for (TextLine *l = users ? users->lines : nullptr; l; l = l->next) {
        if (line_comment_class(l) != LINE_CODE)
            continue;
        if (!ulist_match_line(l->text, nick ? nick : "", address, nullptr, 0, nullptr, levels))
            continue;
        text_remove_char(levels, ' ');
        const char *p = levels;
        while (*p == '=')
            p++;
        if (!*p)
            continue;
        if (TextLine *h = list_append(out, p, 0))
            out = h;
    }
    if (!out) {
        char def[32];
        snprintf(def, sizeof def, "%d", ulist_default_level());
        out = list_append(nullptr, (const char *)def, 0);
    }
    return out;
}
