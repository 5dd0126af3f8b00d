/*
 * Turns font settings between their ini text and the fields of a window, picks the ini key for
 * each window kind, and takes the words of the font command apart. font_load_window_settings joins
 * the pieces: it tries keys from the most specific to the kind's own, passes the text to
 * font_parse_setting and stores the result in the Window. font_store_setting goes the other way
 * through font_format_setting and has to use the same key names. Screen resolution, charsets and
 * the ANSI code page come through the seam. No font handle is made here, so a caller must create
 * the font afterwards.
 */
#include "display/font.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/dbcs.h"
#include "core/encoding.h"
#include "core/ini.h"
#include "core/seam.h"
#include "core/settings_folder.h"
#include "win/window.h"

// ---- System seam ----------------------------------------------------------------------

#ifdef _WIN32
const FontSeam *font_system_seam();  // font_win.cpp
#else
static int host_dpi()
{
    return 96;
}
static int host_dc_charset(HDC)
{
    return -1;
}
static int host_ansi_codepage()
{
    return 1252;
}
static int host_window_charset(Window *)
{
    return -1;
}
// The two charset entries return -1 for unknown, so text_set_codepage_for_dc keeps the charset it
// was given and win_font_codepage uses the window's stored one.
static const FontSeam font_host_seam = {host_dpi, host_dc_charset, host_ansi_codepage, host_window_charset};
static const FontSeam *font_system_seam()
{
    return &font_host_seam;
}
#endif

void font_set_seam(const FontSeam *seam)
{
    seam_put(seam);
}

static const FontSeam *font_seam()
{
    return &seam_in_force(font_system_seam);
}

namespace {

const char *const SECTION_READ = "Fonts";
const char *const SECTION_WRITE = "fonts";
const char *const DEFAULT_FACE = "FixedSys";
constexpr int DEFAULT_SIZE_FIELD = 412;
constexpr int CHARSET_DEFAULT_ONE = 1;

// Splits a size field into weight and size: the hundreds above 100 carry the weight.
void split_size(int field, int *size, int *weight)
{
    // The sign is set aside for the split and put back on the size alone, so -709 becomes weight
    // 700 and size -9.
    int magnitude = field < 0 ? -field : field;
    *weight = 0;
    // The offset of 101 keeps a size of exactly 100 within its weight: 412 gives (412 - 101) / 100
    // + 1 = 4, so weight 400 and size 12, while 500 gives weight 400 and size 100. Fields up to
    // 100 leave the weight 0.
    if (magnitude > 100) {
        *weight = ((magnitude - 101) / 100 + 1) * 100;
        magnitude -= *weight;
    }
    *size = field < 0 ? -magnitude : magnitude;
}

// The text after the first blank of a window name ("Chat nick" -> "nick"), or the whole name.
const char *after_first_blank(const char *name)
{
    const char *blank = std::strchr(name, ' ');
    return blank ? blank + 1 : name;
}

// An empty name still gives the non-empty key "f"; the channel #help gives "f#help".
void make_key(char (&key)[BUF_NAME], const char *name)
{
    buf_copy(key, "f");
    buf_append(key, name);
}

}  // namespace

// Rounds halves away from zero by adding half the denominator to the magnitude and restoring the
// sign last: 5 * 1 / 2 gives 3 and -5 * 1 / 2 gives -3. The product is formed in 64 bits, so two
// ints cannot overflow it. A zero denominator returns -1.
int font_mul_div(int value, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    long long product = (long long)value * numerator;
    long long half = (denominator < 0 ? -denominator : denominator) / 2;
    bool negative = (product < 0) != (denominator < 0);
    long long magnitude = (product < 0 ? -product : product) + half;
    long long result = magnitude / (denominator < 0 ? -denominator : denominator);
    return (int)(negative ? -result : result);
}

// Sets the defaults first and lets the fields present override them, so out is complete for a null
// value too. For "Arial,-709,0,1" at 96 dpi the size field splits into weight 700 and 9 points,
// and 9 * 96 / 72 makes 12 pixels.
void font_parse_setting(const char *value, int dpi, FontSetting *out)
{
    *out = FontSetting{};
    buf_copy(out->face, DEFAULT_FACE);
    int size_field = DEFAULT_SIZE_FIELD;
    out->charset = CHARSET_DEFAULT_ONE;
    out->encoding = 0;

    if (value && std::strchr(value, ',')) {
        const char *comma = std::strchr(value, ',');
        int n = (int)(comma - value);
        if (n > BUF_NAME_CAP)
            n = BUF_NAME_CAP;
        std::memcpy(out->face, value, n);
        out->face[n] = 0;
        const char *p = comma + 1;
        int fields[3] = {DEFAULT_SIZE_FIELD, CHARSET_DEFAULT_ONE, 0};
        // An empty field keeps its default: in "Arial,,0" the size field stays 412 and the charset
        // becomes 0. The loop ends when no comma is left, so trailing fields may be missing.
        for (int i = 0; i < 3 && *p; i++) {
            while (*p == ' ')
                p++;
            if (*p && *p != ',')
                fields[i] = std::atoi(p);
            const char *next = std::strchr(p, ',');
            if (!next)
                break;
            p = next + 1;
        }
        size_field = fields[0];
        out->charset = fields[1];
        out->encoding = fields[2];
    }

    int size = 0, weight = 0;
    split_size(size_field, &size, &weight);
    if (size < 0)
        size = font_mul_div(-size, dpi > 0 ? dpi : 96, 72);
    // Only 400 and 700 leave this function. A plain size field such as 12 carries weight 0 and
    // ends up as 400.
    if (weight < 400)
        weight = 400;
    else if (weight > 400)
        weight = 700;
    // A size field of 0 or without digits arrives here as 0 and takes the default size at normal
    // weight.
    if (size <= 0) {
        size = 12;
        weight = 400;
    }
    if (out->encoding < 0 || out->encoding > 2)
        out->encoding = 0;
    out->size = size;
    out->weight = weight;
}

// Inverse of split_size: 12 pixels bold is written as 712, which splits back into 700 and 12. This
// holds for pixel sizes from 1 to 100.
void font_format_setting(const char *face, int size, int weight, int charset, int encoding, char *out, int size_out)
{
    char text[BUF_PATH];
    std::snprintf(text, sizeof text, "%s,%d,%d,%d", face ? face : DEFAULT_FACE, size + weight, charset, encoding);
    buf_copy(out, size_out, text);
}

// A charset read from the device wins over the argument; a negative answer leaves the argument in
// place. The lookup with 1 only tests whether the charset is known, the one with 0 gives the code
// page.
int text_set_codepage_for_dc(HDC dc, int charset)
{
    if (dc) {
        int from_dc = font_seam()->dc_charset(dc);
        if (from_dc >= 0)
            charset = from_dc;
    }
    bool known = charset_lookup(charset, 1) != 0;
    return dbcs_set_codepage(known ? charset_lookup(charset, 0) : font_seam()->ansi_codepage());
}

// ---- Faces --------------------------------------------------------------------------------

namespace {

struct KnownFace {
    const char *name;
    int pitch;
    int smallest_points;
};

// The faces of the defaults and the faces most often set by hand. FixedSys, MS Sans Serif,
// System and Courier come in a few sizes only: the smallest is what a smaller size gives.
const KnownFace known_faces[] = {
    {"FixedSys", FACE_PITCH_FIXED, 9},           {"Terminal", FACE_PITCH_FIXED, 0},
    {"Courier", FACE_PITCH_FIXED, 10},           {"Courier New", FACE_PITCH_FIXED, 0},
    {"Lucida Console", FACE_PITCH_FIXED, 0},     {"Consolas", FACE_PITCH_FIXED, 0},
    {"MS Sans Serif", FACE_PITCH_VARIABLE, 8},   {"Microsoft Sans Serif", FACE_PITCH_VARIABLE, 0},
    {"MS Shell Dlg", FACE_PITCH_VARIABLE, 0},    {"MS Shell Dlg 2", FACE_PITCH_VARIABLE, 0},
    {"System", FACE_PITCH_VARIABLE, 10},         {"Arial", FACE_PITCH_VARIABLE, 0},
    {"Tahoma", FACE_PITCH_VARIABLE, 0},          {"Verdana", FACE_PITCH_VARIABLE, 0},
    {"Segoe UI", FACE_PITCH_VARIABLE, 0},        {"Times New Roman", FACE_PITCH_VARIABLE, 0},
};

// Stand-ins tried first, by pitch: faces of Windows, then those of common free font sets.
const char *const fixed_stand_ins[] = {"Courier New", "Lucida Console", "Consolas", "Liberation Mono",
                                       "DejaVu Sans Mono"};
const char *const variable_stand_ins[] = {"Microsoft Sans Serif", "Tahoma", "Arial", "Liberation Sans",
                                          "DejaVu Sans"};

// Ignores case. After the loop at least one text has ended, so the last test is true only when
// both have, and Arial does not match Arial Black.
bool same_face(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b))
            return false;
    return *a == *b;
}

}  // namespace

// Resets out before any test, because callers such as replaced_size ignore the result and rely on
// an unknown face reading as any pitch with no smallest size.
int font_face_facts(const char *face, FaceFacts *out)
{
    *out = FaceFacts{FACE_PITCH_ANY, 0};
    if (!face)
        return 0;
    for (const KnownFace &k : known_faces)
        if (same_face(k.name, face)) {
            *out = FaceFacts{k.pitch, k.smallest_points};
            return 1;
        }
    return 0;
}

// With pitch 0 the named pass is skipped and fits tests only for the vertical mark, so the first
// scalable face in list order wins.
int font_pick_substitute(const FaceCandidate *faces, int count, int pitch)
{
    auto fits = [&](int i) { return faces[i].name[0] != '@' && (!pitch || faces[i].pitch == pitch); };
    if (pitch) {
        // The preferred names form the outer loop, so their order decides and not that of the
        // list: with Consolas listed before Courier New, a fixed pitch still gets Courier New.
        auto try_names = [&](const char *const *first, const char *const *last) {
            for (const char *const *name = first; name != last; name++)
                for (int i = 0; i < count; i++)
                    if (fits(i) && same_face(faces[i].name, *name))
                        return i;
            return -1;
        };
        int known = pitch == FACE_PITCH_FIXED ? try_names(std::begin(fixed_stand_ins), std::end(fixed_stand_ins))
                                              : try_names(std::begin(variable_stand_ins), std::end(variable_stand_ins));
        if (known >= 0)
            return known;
    }
    for (int i = 0; i < count; i++)
        if (fits(i) && faces[i].scalable)
            return i;
    for (int i = 0; i < count; i++)
        if (fits(i))
            return i;
    // None of that pitch: any face that is not drawn sideways.
    for (int i = 0; i < count; i++)
        if (faces[i].name[0] != '@')
            return i;
    return -1;
}

// ---- Keys -----------------------------------------------------------------------------

void font_window_key(const Window *window, char (&key)[BUF_NAME])
{
    buf_clear(key);
    if (!window)
        return;
    if (window->kind == WIN_KIND_CHANNEL) {
        make_key(key, window->name);
    } else if (window->kind == WIN_KIND_QUERY) {
        // Subtypes 3 and 4 have a word before the nick in the window name, so only the text after
        // the blank enters the key. Subtype 2 gets no key here; font_load_window_settings reads
        // fmessage for it.
        if (window->subtype == 1)
            make_key(key, window->name);
        else if (window->subtype == 3 || window->subtype == 4)
            make_key(key, after_first_blank(window->name));
    }
}

// Kinds outside the switch, and a null window, share the status key and its default. The default
// is a string literal, so the pointer stays valid after the call.
void font_kind_key(const Window *window, char (&key)[BUF_NAME], const char **default_value)
{
    const char *k = "fstatus";
    const char *def = "FixedSys,12";
    switch (window ? window->kind : WIN_KIND_STATUS) {
    case WIN_KIND_CHANNEL: k = "fchannel"; break;
    case WIN_KIND_QUERY: k = "fquery"; break;
    case WIN_KIND_DCC:
        k = window->subtype == 2 ? "fdccg" : "fdccs";
        def = "Ms Sans Serif,8";
        break;
    case WIN_KIND_CHANLIST: k = "flist"; break;
    case WIN_KIND_FINGER: k = "ffinger"; break;
    case WIN_KIND_URLS: k = "fwwwlist"; break;
    case WIN_KIND_NOTIFY: k = "fnotify"; break;
    case WIN_KIND_LINKS: k = "flinks"; break;
    default: break;
    }
    buf_copy(key, k);
    if (default_value)
        *default_value = def;
}

// Takes the first non-empty text in a fixed order: own key, a custom window's requested font,
// fmessage for a query of subtype 2, then the kind's key. The font handle and metrics stay as they
// were until font_create_for_window runs.
int font_load_window_settings(Window *window)
{
    if (!window)
        return 0;
    char value[BUF_PATH] = "";
    char key[BUF_NAME];

    font_window_key(window, key);
    if (key[0])
        ini_read(SECTION_READ, key, "", value, sizeof value, settings_main_file);
    if (!value[0] && window->kind == WIN_KIND_CUSTOM && window->request.font[0])
        buf_copy(value, window->request.font);
    if (!value[0] && window->kind == WIN_KIND_QUERY && window->subtype == 2)
        ini_read(SECTION_READ, "fmessage", "", value, sizeof value, settings_main_file);
    if (!value[0]) {
        const char *def = nullptr;
        font_kind_key(window, key, &def);
        ini_read(SECTION_READ, key, def, value, sizeof value, settings_main_file);
        // Without this an empty text would reach font_parse_setting, which knows only its own
        // default, and a DCC window would get FixedSys.
        if (!value[0])
            buf_copy(value, def);
    }

    FontSetting s;
    font_parse_setting(value, font_seam()->screen_dpi(), &s);
    buf_copy(window->fontName, s.face);
    window->fontSize = s.size;
    window->fontWeight = s.weight;
    window->fontCharset = s.charset;
    window->encoding = s.encoding;
    return 1;
}

// Chooses between own, the key of this one window, and kind_key, the default of its kind. With
// neither flag set, own is written. use_default alone writes nothing, and font_set_window handles
// that case before it would get here.
int font_store_setting(const char *name, int kind, int subtype, const char *face, int size, int weight,
                       int charset, int encoding, int change_default, int use_default)
{
    char value[BUF_PATH];
    font_format_setting(face, size, weight, charset, encoding, value, sizeof value);
    const char *file = settings_main_file;
    if (!name)
        name = "";

    char own[BUF_NAME] = "";
    const char *kind_key = nullptr;
    switch (kind) {
    case WIN_KIND_STATUS: kind_key = "fstatus"; break;
    case WIN_KIND_CHANNEL:
        make_key(own, name);
        kind_key = "fchannel";
        break;
    case WIN_KIND_QUERY:
        if (subtype == 2)
            buf_copy(own, "fmessage");
        else if (subtype == 3 || subtype == 4)
            make_key(own, after_first_blank(name));
        else
            make_key(own, name);
        kind_key = "fquery";
        break;
    case WIN_KIND_DCC: kind_key = subtype == 2 ? "fdccg" : "fdccs"; break;
    case WIN_KIND_CHANLIST: kind_key = "flist"; break;
    case WIN_KIND_FINGER: kind_key = "ffinger"; break;
    case WIN_KIND_URLS: kind_key = "fwwwlist"; break;
    case WIN_KIND_NOTIFY: kind_key = "fnotify"; break;
    case WIN_KIND_LINKS: kind_key = "flinks"; break;
    default: return 1;  // custom windows keep their font to themselves
    }

    if (!own[0]) {
        ini_write(SECTION_WRITE, kind_key, value, file);
        return 1;
    }
    if (change_default) {
        ini_write(SECTION_WRITE, own, nullptr, file);  // the kind's default now holds
        ini_write(SECTION_WRITE, kind_key, value, file);
    } else if (!use_default) {
        ini_write(SECTION_WRITE, own, value, file);
    }
    return 1;
}

// "Chat nick" removes fnick, the same key font_store_setting writes for a chat. The null value
// makes ini_write drop the key.
void font_remove_own_key(const char *name)
{
    if (!name || !name[0])
        return;
    char key[BUF_NAME];
    make_key(key, after_first_blank(name));
    ini_write(SECTION_WRITE, key, nullptr, settings_main_file);
}

// With average 7, maximum 15 and height 16 the results are a character width of 10, a line height
// of 17 and a mean width of 11. Each output pointer may be null.
void font_metrics_from_raw(const FontMetricsRaw &raw, int *char_width, int *line_height, int *mean_width)
{
    int cw = raw.max_width != raw.ave_width ? raw.ave_width * 3 / 2 : raw.ave_width;
    int lh = raw.height + 1;
    int mw = (raw.max_width + raw.ave_width) / 2;
    if (char_width)
        *char_width = cw > 0 ? cw : 5;
    if (line_height)
        *line_height = lh > 0 ? lh : 5;
    if (mean_width)
        *mean_width = mw > 0 ? mw : 5;
}

int win_font_codepage(Window *window)
{
    if (!window)
        return 0;
    // The font the system actually made may have another charset than the one asked for.
    int charset = font_seam()->window_charset ? font_seam()->window_charset(window) : -1;
    // A seam may leave window_charset null; that and a negative answer both lead to the charset
    // stored in the window.
    return charset_lookup(charset >= 0 ? charset : window->fontCharset, 0);
}

// ---- /font ------------------------------------------------------------------------------

namespace {

// Null and empty words are not numbers, which lets font_command_parse test words[i] at the end of
// the list without a check of its own.
bool is_number(const char *w)
{
    if (!w || !*w)
        return false;
    if (*w == '-' || *w == '+')
        w++;
    if (!*w)
        return false;
    for (; *w; w++)
        if (*w < '0' || *w > '9')
            return false;
    return true;
}

}  // namespace

// Relies on a null entry ending the list. The order is fixed: switches, a target, then either a
// quoted face with size and charset after it, or a size with the face as the rest. So "-b #help 12
// Courier New" gives bold, target #help, size 12 and face Courier New.
int font_command_parse(char **words, FontCommand *out)
{
    *out = FontCommand{};
    out->encoding = -1;
    int i = 1;
    if (!words || !words[0] || !words[1])
        return 0;
    // A word such as -9 is a size in points, so numbers are kept out of the switch branch.
    if (words[i][0] == '-' && !is_number(words[i])) {
        for (const char *p = words[i] + 1; *p; p++) {
            switch (*p) {
            case 'a': case 's': case 'l': case 'u': case 'n': case 'k': case 'g': case 'm':
                out->target_switch = *p;
                break;
            case 'b': out->bold = 1; break;
            case 'd': out->change_default = 1; break;
            case 'e': out->use_default = 1; break;
            case 'z': out->reset = 1; break;
            case 'f': {
                int v = 0;
                bool digits = false;
                // Moving p consumes the digits, so switches may follow them: -f2b sets encoding 2
                // and bold. No digits, or a value above 2, gives 0, which still counts as given
                // because -1 means absent.
                while (p[1] >= '0' && p[1] <= '9') {
                    v = v * 10 + (p[1] - '0');
                    digits = true;
                    p++;
                }
                out->encoding = digits && v <= 2 ? v : 0;
                break;
            }
            default: break;
            }
        }
        i++;
    }
    if (!out->target_switch && words[i] && !is_number(words[i]) && words[i][0] != '"') {
        buf_copy(out->target, words[i]);
        i++;
    }

    if (words[i] && words[i][0] == '"') {
        char face[BUF_LINE] = "";
        bool closed = false;
        // Joins the words with one blank until the text ends in a quote. The length test keeps a
        // lone opening quote from closing itself.
        for (; words[i] && !closed; i++) {
            if (face[0])
                buf_append(face, " ");
            buf_append(face, words[i]);
            size_t n = std::strlen(face);
            closed = n >= 2 && face[n - 1] == '"';
        }
        if (!closed)
            return 3;
        size_t n = std::strlen(face);
        face[n - 1] = 0;
        buf_copy(out->face, face + 1);
        if (!out->face[0])
            return 3;
        out->has_face = 1;
        if (is_number(words[i])) {
            out->size = std::atoi(words[i++]);
            out->has_size = 1;
        }
        if (is_number(words[i])) {
            out->charset = std::atoi(words[i++]);
            out->has_charset = 1;
        }
    } else {
        if (is_number(words[i])) {
            out->size = std::atoi(words[i++]);
            out->has_size = 1;
        }
        char face[BUF_LINE] = "";
        for (; words[i]; i++) {
            if (face[0])
                buf_append(face, " ");
            buf_append(face, words[i]);
        }
        if (face[0]) {
            buf_copy(out->face, face);
            out->has_face = 1;
        }
    }
    // A size is required except with -z, which can reset without naming a new font.
    if (!out->has_size && !out->reset)
        return 0;
    return 1;
}
