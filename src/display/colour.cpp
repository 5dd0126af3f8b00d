/*
 * Keeps a palette of 16 colours and 30 items that point into it, and fills both from named schemes
 * held as text in the settings file. Loading builds a linked list of schemes, sorts it and applies
 * the chosen one, which parses its index list into colour_items and its palette list into
 * colour_palette. Colour values are then turned into a COLORREF through those two tables. Screen
 * depth, colour matching, system colours and repainting go through a ColourSeam. colour_init must
 * run before colour_load_all, which copies the fallbacks and default palette it fills.
 */
#include "display/colour.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/ini.h"
#include "core/resstr.h"
#include "core/seam.h"
#include "core/settings_folder.h"

ColourItem colour_items[COLOUR_ITEM_COUNT];
COLORREF colour_palette[COLOUR_PALETTE_SIZE];
COLORREF colour_preview_palette[COLOUR_PALETTE_SIZE];
COLORREF colour_default_palette[COLOUR_PALETTE_SIZE];
COLORREF colour_system[SYSCOLOUR_COUNT];
int colour_screen_bits = 8;
TextLine *colour_schemes = nullptr;

// ---- System seam ----------------------------------------------------------------------

#ifdef _WIN32
const ColourSeam *colour_system_seam();  // colour_win.cpp
#else
static int host_bits()
{
    return 24;
}
// Reports each colour as its own exact match, so nearest_or never needs its fallback here and
// palettes come out unaltered.
static int host_nearest(COLORREF colour, COLORREF *out)
{
    *out = colour;
    return 1;
}
static COLORREF host_system_colour(int)
{
    return 0;
}
static void host_repaint() {}
static const ColourSeam colour_host_seam = {host_bits, host_nearest, host_system_colour, host_repaint};
static const ColourSeam *colour_system_seam()
{
    return &colour_host_seam;
}
#endif

void colour_set_seam(const ColourSeam *seam)
{
    seam_put(seam);
}

static const ColourSeam *colour_seam()
{
    return &seam_in_force(colour_system_seam);
}

// ---- Tables ---------------------------------------------------------------------------

namespace {

struct ItemDefault {
    const char *key;
    int index;
};

// Position is the item number: entry i pairs with colour_items[i], with ColourItemId and with
// label string 1353 + i, so the order must not change. Entry 1, Action text, has index 6, which is
// 0x9C009C in default_rgb.
const ItemDefault item_defaults[COLOUR_ITEM_COUNT] = {
    {"Background", 0},    {"Action text", 6},  {"Ctcp text", 4},     {"Highlight text", 5},
    {"Info text", 2},     {"Info2 text", 3},   {"Invite text", 3},   {"Join text", 3},
    {"Kick text", 3},     {"Mode text", 3},    {"Nick text", 3},     {"Normal text", 1},
    {"Notice text", 5},   {"Notify text", 7},  {"Other text", 6},    {"Own text", 1},
    {"Part text", 3},     {"Quit text", 2},    {"Topic text", 3},    {"Wallops text", 5},
    {"Whois text", 1},    {"Editbox", 0},      {"Editbox text", 1},  {"Listbox", 0},
    {"Listbox text", 1},  {"Gray text", 15},   {"Title text", 6},    {"Inactive", 0},
    {"Treebar", 0},       {"Treebar text", 1},
};

// A COLORREF is laid out 0x00BBGGRR, so entry 4, 0x0000FF, is pure red and entry 2, 0x7F0000, is a
// dark blue.
const COLORREF default_rgb[COLOUR_PALETTE_SIZE] = {
    0xFFFFFF, 0x000000, 0x7F0000, 0x009300, 0x0000FF, 0x00007F, 0x9C009C, 0x007FFC,
    0x00FFFF, 0x00FC00, 0x939300, 0xFFFF00, 0xFC0000, 0xFF00FF, 0x7F7F7F, 0xD2D2D2,
};
constexpr COLORREF DEFAULT_RGB_7_LOW_DEPTH = 0x007F7F;

// The first string is a name and up to 30 item indexes, the second 16 decimal COLORREFs. Quib
// Classic lists only 28 indexes, so items 28 and 29 (Treebar, Treebar text) get their fallbacks 0
// and 1 when it is applied.
struct BuiltinScheme {
    const char *scheme;
    const char *palette;
};

// The same sixteen values as default_rgb, in decimal: 8323072 is 0x7F0000, for example.
const char *const CLASSIC_PALETTE =
    "16777215,0,8323072,37632,255,127,10223772,32764,65535,64512,9671424,16776960,16515072,16711935,"
    "8355711,13816530";

const BuiltinScheme builtin_schemes[] = {
    {"Quib Classic,0,6,4,5,2,3,3,3,3,3,3,1,5,7,6,1,3,2,3,5,1,0,1,0,1,15,6,0", CLASSIC_PALETTE},
    {"Quib Modern,0,6,4,7,2,3,4,3,3,3,3,1,5,2,6,1,14,2,3,5,1,0,1,0,1,14,5,0",
     "16777215,0,11010048,3299627,240,4737160,8388720,26832,1632504,57344,94740,16776960,16515072,"
     "16711935,8355711,13816530"},
    {"Monochrome State,1,15,15,15,15,15,15,15,15,15,15,15,15,15,15,15,15,15,15,15,15,1,15,1,15,15,15,14,1,15",
     CLASSIC_PALETTE},
    {"Placid Hues,0,2,4,7,2,3,3,3,3,15,3,1,5,7,6,1,3,2,3,5,1,0,1,0,1,15,6,0",
     "15658734,0,12140,1508038,255,10964547,6579262,33023,65535,4227072,9474048,9920537,16711680,"
     "16711935,6579300,8553090"},
    {"Rainbow Sky,0,7,4,5,1,1,3,3,8,13,3,14,2,7,13,5,3,8,3,4,14,0,5,0,3,14,10,0",
     "16777215,3618615,12087408,16744448,255,32764,65535,43008,9671424,16776960,16515072,16711935,"
     "8355711,16711808,8355711,13816530"},
};
constexpr int BUILTIN_COUNT = (int)(sizeof builtin_schemes / sizeof builtin_schemes[0]);

const char *const DEFAULT_SCHEME_NAME = "Quib Classic";
constexpr int STRING_DEFAULT_SCHEME = 1352;
constexpr int STRING_FIRST_ITEM_LABEL = 1353;

const char *colour_main_file()
{
    return settings_main_file;
}

int lower(int c)
{
    // The cast keeps bytes above 0x7F from reaching tolower as negative numbers, for which its
    // behaviour is undefined.
    return std::tolower((unsigned char)c);
}

// Blanks trimmed at both ends and runs of blanks made one.
void colour_tidy_blanks(char *text)
{
    // Works in place: out never gets ahead of p, because no step writes more than it has read.
    char *out = text;
    const char *p = text;
    while (*p == ' ')
        p++;
    while (*p) {
        if (*p == ' ') {
            while (*p == ' ')
                p++;
            // The blank is written only when more text follows, which is what drops trailing
            // blanks.
            if (*p)
                *out++ = ' ';
            continue;
        }
        *out++ = *p++;
    }
    *out = 0;
}

// The scheme name of a scheme text (up to its first comma), tidied.
void scheme_name(const char *text, char (&out)[BUF_NAME])
{
    buf_clear(out);
    int n = 0;
    while (text[n] && text[n] != ',' && n < BUF_NAME_CAP)
        n++;
    std::memcpy(out, text, n);
    out[n] = 0;
    colour_tidy_blanks(out);
}

// Either argument may be a bare name or a whole scheme text, since scheme_name stops at the comma:
// "Blue  Sky,0,1" equals "blue sky".
bool same_name(const char *a, const char *b)
{
    char na[BUF_NAME], nb[BUF_NAME];
    scheme_name(a, na);
    scheme_name(b, nb);
    for (int i = 0;; i++) {
        if (lower(na[i]) != lower(nb[i]))
            return false;
        // The characters are equal at this point, so one terminator means both names have ended.
        if (!na[i])
            return true;
    }
}

int compare_names(const char *a, const char *b)
{
    char na[BUF_NAME], nb[BUF_NAME];
    scheme_name(a, na);
    scheme_name(b, nb);
    for (int i = 0;; i++) {
        int d = lower(na[i]) - lower(nb[i]);
        // The terminator counts as 0, so a name sorts before any longer name that begins with it.
        if (d || !na[i])
            return d;
    }
}

// Stable: equal names keep their order.
TextLine *sort_by_name(TextLine *head)
{
    std::vector<TextLine *> nodes;
    for (TextLine *n = head; n; n = n->next)
        nodes.push_back(n);
    if (nodes.empty())
        return nullptr;
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const TextLine *a, const TextLine *b) { return compare_names(a->text, b->text) < 0; });
    for (size_t i = 0; i < nodes.size(); i++) {
        nodes[i]->next = i + 1 < nodes.size() ? nodes[i + 1] : nullptr;
        // The list's shape: the head's prev points to the tail, while the tail's next is null.
        // read_schemes relies on this to reach the node it has just appended.
        nodes[i]->prev = i ? nodes[i - 1] : nodes.back();
    }
    return nodes[0];
}

// Writes the palette as decimal numbers joined by commas, the form colour_scheme_apply parses
// back.
void palette_text(const COLORREF *palette, char *out, int size)
{
    buf_clear(out, size);
    for (int i = 0; i < COLOUR_PALETTE_SIZE; i++) {
        char num[24];
        std::snprintf(num, sizeof num, i ? ",%ld" : "%ld", (long)palette[i]);
        buf_append(out, size, num);
    }
}

COLORREF nearest_or(COLORREF colour, COLORREF fallback)
{
    COLORREF out = 0;
    return colour_seam()->nearest(colour, &out) ? out : fallback;
}

// The default scheme name: string 1352, or the built-in name when that is empty.
void default_scheme_name(char (&out)[BUF_NAME])
{
    char text[BUF_LINE];
    res_string(STRING_DEFAULT_SCHEME, text);
    colour_tidy_blanks(text);
    buf_copy(out, text[0] ? text : DEFAULT_SCHEME_NAME);
    // A comma ends the name in a scheme text, so one left inside the name would make the rest of
    // it read as item indexes.
    char *comma = std::strchr(out, ',');
    if (comma)
        *comma = 0;
}

// Scheme k has its index list at key "n" + k of [colors] and its palette at the same key of
// [palettes]; the shared number is all that ties the two together.
void write_key(const char *section, int k, const char *value)
{
    char key[16];
    std::snprintf(key, sizeof key, "n%d", k);
    ini_write(section, key, value, colour_main_file());
}

void read_key(const char *section, int k, char *out, int size)
{
    char key[16];
    std::snprintf(key, sizeof key, "n%d", k);
    ini_read(section, key, "", out, size, colour_main_file());
}

// Takes the next field of a comma list (p moves past its comma). False at the end.
bool next_field(const char *&p, long *value, bool *numeric)
{
    // Null is accepted because colour_scheme_apply passes it for a scheme without a comma or
    // without a second text.
    if (!p || !*p)
        return false;
    const char *end = std::strchr(p, ',');
    if (!end)
        end = p + std::strlen(p);
    char field[64];
    int n = (int)(end - p) < 63 ? (int)(end - p) : 63;
    std::memcpy(field, p, n);
    field[n] = 0;
    colour_tidy_blanks(field);
    // numeric needs the whole field to be a number: "12x" gives value 12 but numeric false, and an
    // empty field gives 0 and false.
    char *stop = nullptr;
    *value = std::strtol(field, &stop, 10);
    *numeric = field[0] && !*stop;
    // Empty fields in the middle still count, so "1,,3" keeps 3 in third place, but a trailing
    // comma adds no field.
    p = *end ? end + 1 : end;
    return true;
}

// Reads [colors] into a fresh scheme list.
TextLine *read_schemes()
{
    TextLine *list = nullptr;
    char text[BUF_LINE];
    char palette[BUF_LINE];
    char default_palette[BUF_LINE];
    palette_text(colour_default_palette, default_palette, sizeof default_palette);
    for (int k = 0;; k++) {
        read_key("colors", k, text, sizeof text);
        colour_tidy_blanks(text);
        // The first empty entry ends the list, so numbering must have no gaps; whatever lies
        // beyond a gap is not read.
        if (!text[0])
            break;
        bool known = false;
        for (TextLine *n = list; n && !known; n = n->next)
            known = same_name(n->text, text);
        // For duplicate names the first entry wins. k still moves on, so later schemes stay paired
        // with their own palettes.
        if (known)
            continue;
        TextLine *head = list_append(list, (const char *)text, 0);
        if (!head)
            continue;
        list = head;
        // The head's prev is the tail, here the node just appended.
        TextLine *node = list->prev;
        read_key("palettes", k, palette, sizeof palette);
        colour_tidy_blanks(palette);
        node->text2 = strdup(palette[0] ? palette : default_palette);
        // A scheme whose palette text could not be allocated is dropped, so each node of the
        // returned list has a second text.
        if (!node->text2)
            list = list_remove(list, node);
    }
    return list;
}

}  // namespace

// ---- Items and values -------------------------------------------------------------------

COLORREF colour_default_rgb(int index)
{
    if (index < 0 || index >= COLOUR_PALETTE_SIZE)
        return 0;
    COLORREF rgb = default_rgb[index];
    // The replacement is made before matching, so the screen is asked for the nearest colour to
    // the low-depth value.
    if (index == 7 && colour_screen_bits < 8)
        rgb = DEFAULT_RGB_7_LOW_DEPTH;
    return nearest_or(rgb, rgb);
}

// Leaves current, preview and selected alone, so running it again after a system colour change
// keeps the scheme's indexes. The depth must be read before the default palette is built, because
// colour_default_rgb tests colour_screen_bits.
void colour_init()
{
    int bits = colour_seam()->screen_bits();
    colour_screen_bits = bits > 0 ? bits : 8;
    for (int i = 0; i < SYSCOLOUR_COUNT; i++)
        colour_system[i] = colour_seam()->system_colour(i);
    for (int i = 0; i < COLOUR_ITEM_COUNT; i++) {
        ColourItem &item = colour_items[i];
        buf_copy(item.key, item_defaults[i].key);
        char label[BUF_LINE];
        res_string(STRING_FIRST_ITEM_LABEL + i, label);
        buf_copy(item.display, label[0] ? label : item_defaults[i].key);
        item.fallback = item_defaults[i].index;
        item.ref = colour_ref(i);
    }
    for (int i = 0; i < COLOUR_PALETTE_SIZE; i++)
        colour_default_palette[i] = colour_default_rgb(i);
}

// Items whose table was never filled still answer their built-in default.
static int item_index(int item)
{
    const ColourItem &it = colour_items[item];
    // An empty key marks an item colour_init has not filled. Its zeroed current would otherwise
    // give Normal text the same index as Background.
    return it.key[0] ? it.current : item_defaults[item].index;
}

int colour_resolve(uint32_t value)
{
    uint32_t low = value & 0xFFFF;
    int index;
    // Must come before the palette test, since 99 is below 0x10000 and would end up as index 0.
    // Only the low 16 bits are compared, so 0x10063 also means Listbox text.
    if (low == COLOUR_LISTBOX_TEXT_VALUE)
        index = item_index(COLOUR_LISTBOX_TEXT);
    else if (value < COLOUR_ITEM_REF)
        index = (int)value;
    else
        index = item_index(low >= COLOUR_ITEM_COUNT ? 0 : (int)low);
    // Keeps the result in 0-15 whatever the value or the item holds, which lets colour_rgb index
    // the palette unchecked. A plain 20 gives 0, and 0x1001E (item 30) gives the Background item's
    // index.
    return index >= 0 && index < COLOUR_PALETTE_SIZE ? index : 0;
}

COLORREF colour_rgb(uint32_t value)
{
    return colour_palette[colour_resolve(value)];
}

// The first match in item order wins, so "info" finds item 4, Info text, and "info2" finds item 5.
int colour_item_find(const char *name)
{
    if (!name)
        return -1;
    size_t n = std::strlen(name);
    for (int i = 0; i < COLOUR_ITEM_COUNT; i++) {
        const char *key = colour_items[i].key[0] ? colour_items[i].key : item_defaults[i].key;
        size_t j = 0;
        while (j < n && key[j] && lower(key[j]) == lower(name[j]))
            j++;
        if (j == n)
            return i;
    }
    return -1;
}

// ---- Schemes ----------------------------------------------------------------------------

TextLine *colour_scheme_from_current(const char *name, int source)
{
    if (!name || source < 0 || source > 2)
        return nullptr;
    char clean[BUF_NAME];
    scheme_name(name, clean);
    if (!clean[0])
        return nullptr;

    char text[BUF_LINE];
    buf_copy(text, clean);
    for (int i = 0; i < COLOUR_ITEM_COUNT; i++) {
        const ColourItem &it = colour_items[i];
        int v = source == 0 ? it.fallback : source == 1 ? it.current : it.preview;
        char num[16];
        std::snprintf(num, sizeof num, ",%d", v);
        buf_append(text, num);
    }
    const COLORREF *palette = source == 0   ? colour_default_palette
                              : source == 1 ? colour_palette
                                            : colour_preview_palette;
    char pal[BUF_LINE];
    palette_text(palette, pal, sizeof pal);

    TextLine *node = list_append(nullptr, (const char *)text, 0);
    if (!node)
        return nullptr;
    node->text2 = strdup(pal);
    if (!node->text2) {
        list_free(&node);
        return nullptr;
    }
    return node;
}

// name is input in mode 0 and output in any other mode, where it may be null. The other modes can
// change the list, as they tag the head when no node has tag 1.
TextLine *colour_scheme_find(TextLine *list, char *name, int mode)
{
    if (mode == 0) {
        if (!name)
            return nullptr;
        for (TextLine *n = list; n; n = n->next)
            if (same_name(n->text, name))
                return n;
        return nullptr;
    }
    if (!list)
        return nullptr;
    TextLine *found = nullptr;
    for (TextLine *n = list; n && !found; n = n->next)
        if (n->tag == 1)
            found = n;
    if (!found) {
        found = list;
        found->tag = 1;
    }
    if (name) {
        char clean[BUF_NAME];
        scheme_name(found->text, clean);
        buf_copy(name, BUF_NAME, clean);
    }
    return found;
}

// Resets the target to the defaults and then overwrites as much as the scheme lists, so a short
// scheme leaves nothing behind from the one before it. A refused call returns 0 before anything,
// tags included, has changed. Both targets move the current tag, so a preview should be given its
// own list.
int colour_scheme_apply(TextLine *list, TextLine *scheme, int target)
{
    if (!scheme)
        scheme = list;
    if (!scheme || !scheme->text || (target != 1 && target != 2))
        return 0;
    // Clearing the whole list first leaves at most one node tagged as current.
    for (TextLine *n = list; n; n = n->next)
        n->tag = 0;
    scheme->tag = 1;

    COLORREF *palette = target == 1 ? colour_palette : colour_preview_palette;
    for (int i = 0; i < COLOUR_ITEM_COUNT; i++) {
        int &slot = target == 1 ? colour_items[i].current : colour_items[i].preview;
        slot = colour_items[i].fallback;
    }
    std::memcpy(palette, colour_default_palette, sizeof colour_default_palette);

    const char *p = std::strchr(scheme->text, ',');
    if (p)
        p++;
    long v;
    bool numeric;
    for (int i = 0; i < COLOUR_ITEM_COUNT && next_field(p, &v, &numeric); i++) {
        int &slot = target == 1 ? colour_items[i].current : colour_items[i].preview;
        // numeric is not consulted for indexes: "7a" gives 7, while "x", "-1" and "16" all give 0
        // rather than the item's fallback.
        slot = v >= 0 && v < COLOUR_PALETTE_SIZE ? (int)v : 0;
    }

    const char *q = scheme->text2;
    for (int i = 0; i < COLOUR_PALETTE_SIZE && next_field(q, &v, &numeric); i++) {
        COLORREF fallback = colour_default_rgb(i);
        // A palette field that is empty, negative or not a number takes the default of its own
        // position, and the fields after it keep theirs.
        palette[i] = numeric && v >= 0 ? nearest_or((COLORREF)v, fallback) : fallback;
    }
    return 1;
}

void colour_scheme_name_of(const char *text, char *name)
{
    // The name is built in a local buffer first, so text and name may be the same buffer.
    char clean[BUF_NAME];
    scheme_name(text ? text : "", clean);
    buf_copy(name, BUF_NAME, clean);
}

TextLine *colour_schemes_sort(TextLine *list)
{
    return sort_by_name(list);
}

void colour_default_scheme_name(char *name)
{
    char clean[BUF_NAME];
    default_scheme_name(clean);
    buf_copy(name, BUF_NAME, clean);
}

COLORREF colour_nearest_or(COLORREF colour, COLORREF fallback)
{
    return nearest_or(colour, fallback);
}

void colour_free_schemes()
{
    list_free(&colour_schemes);
}

void colour_save_all()
{
    char name[BUF_NAME];
    // With no scheme tagged, this search makes the head current and its name is saved as the
    // theme. An empty list leaves the stored theme as it is.
    if (colour_scheme_find(colour_schemes, name, 1))
        ini_write("text", "theme", name, colour_main_file());
    int k = 0;
    for (TextLine *n = colour_schemes; n; n = n->next, k++) {
        write_key("colors", k, n->text);
        write_key("palettes", k, n->text2 ? n->text2 : "");
    }
    // Removes what a longer list left behind. After going from five schemes to three, n3 and n4
    // would otherwise follow n2 and be read back at the next load.
    ini_delete_numbered_from("colors", "n", k, colour_main_file());
    ini_delete_numbered_from("palettes", "n", k, colour_main_file());
    ini_flush(colour_main_file());
}

// Schemes come from the first source that yields any: the settings file, with an old-style scheme
// converted first, then the built-in ones, then a single scheme made from the defaults.
void colour_load_all()
{
    colour_free_schemes();
    char default_name[BUF_NAME];
    default_scheme_name(default_name);
    // These defaults stay in force if no scheme at all can be made, since colour_scheme_apply then
    // returns without touching the palette.
    std::memcpy(colour_palette, colour_default_palette, sizeof colour_palette);
    for (ColourItem &it : colour_items)
        it.current = it.fallback;

    // The old single unnamed scheme of [colours] and [rgb] becomes a named one.
    char text[BUF_LINE];
    read_key("colors", 0, text, sizeof text);
    if (!text[0]) {
        char old[BUF_LINE];
        read_key("colours", 0, old, sizeof old);
        if (old[0]) {
            char scheme[BUF_LINE];
            buf_copy(scheme, default_name);
            buf_append(scheme, ",");
            buf_append(scheme, old);
            // Filling n0 also means the next load finds a scheme there and skips this conversion.
            write_key("colors", 0, scheme);
            char palette[BUF_LINE] = "";
            for (int i = 0; i < COLOUR_PALETTE_SIZE; i++) {
                char key[16], value[BUF_NAME];
                std::snprintf(key, sizeof key, "n%d", i);
                ini_read("rgb", key, "", value, sizeof value, colour_main_file());
                colour_tidy_blanks(value);
                char num[24];
                // A missing entry takes the default of its position, so the text always has 16
                // fields and later colours do not shift.
                if (value[0])
                    std::snprintf(num, sizeof num, "%ld", std::strtol(value, nullptr, 10));
                else
                    std::snprintf(num, sizeof num, "%ld", (long)colour_default_rgb(i));
                if (i)
                    buf_append(palette, ",");
                buf_append(palette, num);
            }
            write_key("palettes", 0, palette);
            ini_write("colours", nullptr, nullptr, colour_main_file());
            ini_write("rgb", nullptr, nullptr, colour_main_file());
        }
    }

    colour_schemes = read_schemes();
    if (!colour_schemes) {
        for (int k = 0; k < BUILTIN_COUNT; k++) {
            write_key("colors", k, builtin_schemes[k].scheme);
            write_key("palettes", k, builtin_schemes[k].palette);
        }
        // Entries from n5 on may remain from before, and would directly follow the five built-in
        // schemes when the list is read again.
        ini_delete_numbered_from("colors", "n", BUILTIN_COUNT, colour_main_file());
        ini_delete_numbered_from("palettes", "n", BUILTIN_COUNT, colour_main_file());
        // Reading back what was written sends the built-in schemes through the same tidying and
        // duplicate check as stored ones.
        colour_schemes = read_schemes();
    }
    if (!colour_schemes)
        colour_schemes = colour_scheme_from_current(default_name, 0);

    colour_schemes = sort_by_name(colour_schemes);
    char theme[BUF_NAME];
    ini_read("text", "theme", "", theme, sizeof theme, colour_main_file());
    colour_tidy_blanks(theme);
    if (!theme[0])
        buf_copy(theme, default_name);
    // A theme that matches no scheme gives null, which applies the head of the list. The sort has
    // to come first for that to be the first by name: Monochrome State when only the built-in ones
    // exist.
    colour_scheme_apply(colour_schemes, colour_scheme_find(colour_schemes, theme, 0), 1);
    colour_repaint_all();
}

void colour_repaint_all()
{
    colour_seam()->repaint_all();
}
