/*
 * Keeps the six double-click commands in global buffers and offers small helpers for list rows and
 * mouse points. Loading and saving walk one table that ties each key to its buffer, so a key added
 * there is both read and written. Table order matters while loading, because a later default may
 * read the query buffer filled earlier. The row and point helpers keep no state and work only on
 * their arguments.
 */
#include "app/clicks.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/text.h"
#include "core/ini.h"
#include "core/settings_folder.h"
#include "dialogs/services.h"
#include "app/services.h"

char clicks_status[CLICK_TEXT_SIZE];
char clicks_query[CLICK_TEXT_SIZE];
char clicks_channel[CLICK_TEXT_SIZE];
char clicks_nicklist[CLICK_TEXT_SIZE];
char clicks_notify[CLICK_TEXT_SIZE];
char clicks_message[CLICK_TEXT_SIZE];

namespace {

struct ClicksKey {
    const char *key;
    char *text;
};

// In the order the defaults are applied: notify and message copy the query command after
// its own default.
const ClicksKey clicks_keys[] = {
    {"status", clicks_status},     {"query", clicks_query},   {"channel", clicks_channel},
    {"nicklist", clicks_nicklist}, {"notify", clicks_notify}, {"message", clicks_message},
};

// Any key not named here gets the current query command, so a query text set by the user carries
// over to notify and message, not just "/whois $$1".
const char *clicks_default(const char *key)
{
    if (!std::strcmp(key, "status"))
        return "/lusers";
    if (!std::strcmp(key, "query"))
        return "/whois $$1";
    if (!std::strcmp(key, "channel"))
        return "/channel";
    if (!std::strcmp(key, "nicklist"))
        return "/query $$1";
    return clicks_query;
}

}  // namespace

void clicks_load()
{
    for (const ClicksKey &k : clicks_keys) {
        ini_read("clicks", k.key, "", k.text, CLICK_TEXT_SIZE, settings_main_file);
        buf_truncate(k.text, CLICK_TEXT_SIZE, CLICK_TEXT_MAX);
        if (!k.text[0])
            buf_copy(k.text, CLICK_TEXT_SIZE, clicks_default(k.key));
    }
}

int clicks_save_all()
{
    for (const ClicksKey &k : clicks_keys)
        ini_write("clicks", k.key, k.text, settings_main_file);
    return ini_flush(settings_main_file);
}

void clicks_save() { clicks_save_all(); }

// With chantypes "#&", the row "  #quib<tab>12" has 7 characters before the tab; dropping two
// blanks leaves "#quib". The output is cleared first, so a row without a name leaves no old text
// behind.
int clicks_chanlist_channel(const char *row, const char *chantypes, char *out, int size)
{
    buf_clear(out, size);
    if (!row || !row[0])
        return 0;
    const char *tab = std::strchr(row + 1, '\t');
    size_t len = tab ? (size_t)(tab - row) : std::strlen(row);
    const char *p = row;
    while (len && *p == ' ') {
        ++p;
        --len;
    }
    if (chantypes && chantypes[0]) {
        while (len && !std::strchr(chantypes, *p)) {
            ++p;
            --len;
        }
    }
    if (!len)
        return 0;
    // The name is cut to what out can hold, leaving room for the zero written at out[len].
    const int cap = buf_capacity(out, size);
    if ((int)len > cap)
        len = (size_t)cap;
    std::memcpy(out, p, len);
    out[len] = 0;
    return 1;
}

const char *clicks_row_nick(const char *row, const char *prefix_symbols)
{
    if (!row)
        return "";
    // strchr also finds a string's closing zero, so *row has to be tested first or the loop would
    // run past the end. The result points into row itself.
    while (*row && prefix_symbols && std::strchr(prefix_symbols, *row))
        ++row;
    return row;
}

int clicks_point_equals(const char *stored, int x, int y)
{
    if (!stored)
        return 0;
    char *end = nullptr;
    long sx = std::strtol(stored, &end, 10);
    // An unmoved end means no digits were read. "12,5" passes, while "12", ",5" and "12,5x" fail.
    if (end == stored || *end != ',')
        return 0;
    const char *second = end + 1;
    long sy = std::strtol(second, &end, 10);
    if (end == second || *end)
        return 0;
    return sx == x && sy == y;
}

int clicks_drag_threshold(int char_width)
{
    // Width 7 gives 2, raised to 5; width 24 gives 8; width 40 gives 13, lowered to 10.
    int t = char_width / 3;
    return t < 5 ? 5 : t > 10 ? 10 : t;
}

int clicks_drag_started(int moves, int dx, int dy, int threshold)
{
    // The squares are taken as doubles so that large offsets cannot overflow an int. Offsets 4 and
    // 4 give 5.65, cut to 5, which meets a threshold of 5.
    const int distance = (int)std::sqrt((double)dx * dx + (double)dy * dy);
    return moves >= threshold || distance >= threshold;
}
