// The list-view helpers' portable part: what each kind of settings text shows in its
// columns, and the column layouts.
#include "dialogs/listview.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "core/resstr.h"

// Collapses runs of blanks into one and trims both ends.
static void listview_collapse(const char *from, size_t length, char *out)
{
    // A blank is only remembered, and written when a further character follows; leading blanks
    // find n at 0 and trailing ones are never written.
    int n = 0;
    int blank = 0;
    for (size_t i = 0; i < length && n < BUF_LINE_CAP; ++i) {
        char c = from[i];
        if (c == ' ') {
            blank = n > 0;
            continue;
        }
        if (blank && n < BUF_LINE_CAP)
            out[n++] = ' ';
        blank = 0;
        out[n++] = c;
    }
    out[n] = 0;
}

// Splits a receive rule into masks, folder and the whole text, and refuses it with 0 when masks or
// folder are missing. "*.jpg EXTDIR:C:\pics" gives "*.jpg", "C:\pics" and the full text.
static int listview_rule(const char *text, char columns[4][BUF_LINE], int *is_default)
{
    const char *dir = strstr(text, "EXTDIR:");
    if (!dir)
        return 0;
    // The masks: the first word before the folder.
    const char *m = text;
    while (*m == ' ')
        ++m;
    size_t mask_len = 0;
    while (m + mask_len < dir && m[mask_len] != ' ')
        ++mask_len;
    // Skips the 7 characters of "EXTDIR:". The folder then runs to the nearest of the other
    // markers, in whatever order they stand, or to the end of the text.
    const char *folder = dir + 7;
    const char *end = folder + strlen(folder);
    for (const char *marker : {"EXTAPP:", "EXTCOM:", "EXTOPT:"}) {
        const char *at = strstr(folder, marker);
        if (at && at < end)
            end = at;
    }
    if (!mask_len || end == folder)
        return 0;
    snprintf(columns[0], BUF_LINE, "%.*s", (int)mask_len, m);
    snprintf(columns[1], BUF_LINE, "%.*s", (int)(end - folder), folder);
    buf_copy(columns[2], BUF_LINE, text);
    if (is_default) {
        const char *word = res_string(1710, nullptr);
        *is_default = !strcasecmp(columns[0], "default") || (word[0] && !strcasecmp(columns[0], word));
    }
    return 3;
}

// Takes "+AnnNOTE:hi  thereNETWORK:Net" apart into nick "Ann", network "Net" and note "hi there".
// The sound markers are only cut away, and the fourth column keeps the text whole, plus sign
// included.
static int listview_notify(const char *text, char columns[4][BUF_LINE])
{
    // Each marker is cut off at its first occurrence, the later ones first, so that every
    // part runs to the marker after it.
    size_t len = strlen(text);
    if (len > BUF_LINE_CAP)
        len = BUF_LINE_CAP;
    char rest[BUF_LINE];
    memcpy(rest, text, len);
    rest[len] = 0;
    char network[BUF_LINE] = "", note[BUF_LINE] = "";
    for (const char *marker : {"NETWORK:", "DEFSNDS:", "WAVE2:", "WAVE:", "NOTE:"}) {
        char *at = strstr(rest, marker);
        if (!at)
            continue;
        const char *value = at + strlen(marker);
        if (!strcmp(marker, "NETWORK:"))
            listview_collapse(value, strlen(value), network);
        else if (!strcmp(marker, "NOTE:"))
            listview_collapse(value, strlen(value), note);
        *at = 0;
    }
    const char *nick = rest[0] == '+' ? rest + 1 : rest;
    buf_copy(columns[0], BUF_LINE, nick);
    buf_copy(columns[1], BUF_LINE, network);
    buf_copy(columns[2], BUF_LINE, note);
    buf_copy(columns[3], BUF_LINE, text);
    return 4;
}

// The columns and *is_default are cleared before anything is tested, so a refused or null text
// leaves no values from an earlier call.
int lv_entry_columns(const char *text, int kind, char columns[4][BUF_LINE], int *is_default)
{
    if (is_default)
        *is_default = 0;
    for (int i = 0; i < 4; ++i)
        columns[i][0] = 0;
    if (!text)
        return 0;
    if (kind == 1)
        return listview_rule(text, columns, is_default);
    if (kind == 2)
        return listview_notify(text, columns);
    buf_copy(columns[0], BUF_LINE, text);
    return 1;
}

// out needs room for 3 widths in layout 1, 4 in layout 2 and otherwise one per column. The zero
// width in layouts 1 and 2 hides the last column, which holds the whole settings text. A width of
// 100 in layout 1 gives 33, 67 and 0: the second column takes the rounding remainder.
int lv_layout_widths(int layout, int width, int columns, int *out)
{
    if (layout == 1) {
        out[0] = width / 3;
        out[1] = width - width / 3;
        out[2] = 0;
        return 3;
    }
    if (layout == 2) {
        out[0] = width / 3;
        out[1] = width - (int)(width / 1.5);
        out[2] = width - width / 3;
        out[3] = 0;
        return 4;
    }
    for (int i = 0; i < columns; ++i)
        out[i] = columns ? width / columns : 0;
    return columns;
}
