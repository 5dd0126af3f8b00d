#include <gtest/gtest.h>

#include "core/dbcs.h"
#include "core/encoding.h"
#include "display/display_fixture.h"
#include "display/font.h"

#include <string>
#include <vector>

namespace {

// The number after the comma is weight plus size, so 712 is 700 + 12. A multiple of 100 is read as
// size 100, not 0, so 200 is 100 + 100. A negative number gives the size in points and comes out
// as positive pixels, rounded to the nearest: 10 points at 120 dpi is 10 * 120 / 72 = 16.67, so
// 17.
TEST(FontSettings, ValuesParseIntoFaceSizeWeightCharsetEncoding)
{
    struct Case {
        const char *value;
        int dpi;
        const char *face;
        // Size is in pixels. Whatever weight is written, these cases yield 400 or 700: 100 becomes
        // 400, while 500 and 800 become 700. A missing charset reads as 1 and a missing encoding
        // as 0.
        int size, weight, charset, encoding;
    } cases[] = {
        {"FixedSys,712", 96, "FixedSys", 12, 700, 1, 0},
        {"FixedSys,412", 96, "FixedSys", 12, 400, 1, 0},
        {"FixedSys,12", 96, "FixedSys", 12, 400, 1, 0},
        {"Arial,-10", 96, "Arial", 13, 400, 1, 0},       // 10 points at 96 dpi
        {"Arial,-10", 120, "Arial", 17, 400, 1, 0},
        {"Arial,-512", 96, "Arial", 16, 700, 1, 0},      // weight 500 becomes 700, 12 points
        {"Arial", 96, "FixedSys", 12, 400, 1, 0},        // no comma: the default font
        {"Arial,0", 96, "Arial", 12, 400, 1, 0},
        {"Arial,812", 96, "Arial", 12, 700, 1, 0},
        {"Arial,200", 96, "Arial", 100, 400, 1, 0},      // weight 100 (raised to 400), 100 pixels
        {"Courier New,10,128,2", 96, "Courier New", 10, 400, 128, 2},
        {"Courier New,10,0,5", 96, "Courier New", 10, 400, 0, 0},  // encoding outside 0-2
        {"Courier New,10,,1", 96, "Courier New", 10, 400, 1, 1},   // empty field: default
        {"Courier New,", 96, "Courier New", 12, 400, 1, 0},
    };
    for (const Case &c : cases) {
        FontSetting s;
        font_parse_setting(c.value, c.dpi, &s);
        EXPECT_STREQ(s.face, c.face) << c.value;
        EXPECT_EQ(s.size, c.size) << c.value;
        EXPECT_EQ(s.weight, c.weight) << c.value;
        EXPECT_EQ(s.charset, c.charset) << c.value;
        EXPECT_EQ(s.encoding, c.encoding) << c.value;
    }
    // Formatting goes the other way: 700 + 12 is written as 712, followed by charset and encoding.
    char out[BUF_NAME];
    font_format_setting("Arial", 12, 700, 0, 2, out, sizeof out);
    EXPECT_STREQ(out, "Arial,712,0,2");
}

// A face the system lacks is replaced by one of its pitch: a common one first, then any that
// scales; never a face drawn sideways, whatever the order of the system's list.
TEST(FontFaces, AStandInHasThePitchOfTheMissingFaceAndIsNeverVertical)
{
    // DejaVu Sans Mono stands before Liberation Mono here, so the expected Liberation Mono shows
    // that a preferred name beats list order.
    const std::vector<FaceCandidate> wine = {
        {"@Droid Sans Fallback", FACE_PITCH_VARIABLE, 1}, {"@WenQuanYi Micro Hei Mono", FACE_PITCH_FIXED, 1},
        {"C059", FACE_PITCH_VARIABLE, 1},                 {"DejaVu Sans", FACE_PITCH_VARIABLE, 1},
        {"DejaVu Sans Mono", FACE_PITCH_FIXED, 1},        {"Liberation Mono", FACE_PITCH_FIXED, 1},
        {"Liberation Sans", FACE_PITCH_VARIABLE, 1},
    };
    const std::vector<FaceCandidate> odd = {
        {"@Vertical Mono", FACE_PITCH_FIXED, 1}, {"Bitmap Mono", FACE_PITCH_FIXED, 0},
        {"Scaled Mono", FACE_PITCH_FIXED, 1},    {"Plain Sans", FACE_PITCH_VARIABLE, 1},
    };
    const std::vector<FaceCandidate> only_vertical = {{"@Droid Sans Fallback", FACE_PITCH_VARIABLE, 1}};
    // The one fixed face is sideways, so pitch gives way first, and even a face that does not
    // scale is accepted.
    const std::vector<FaceCandidate> no_fixed = {{"@Sideways", FACE_PITCH_FIXED, 1}, {"Serif", FACE_PITCH_VARIABLE, 0}};
    struct Case {
        const std::vector<FaceCandidate> *list;
        int pitch;
        const char *chosen;  // null: none
    } cases[] = {
        {&wine, FACE_PITCH_FIXED, "Liberation Mono"},      // before DejaVu Sans Mono, listed first
        {&wine, FACE_PITCH_VARIABLE, "Liberation Sans"},
        {&wine, FACE_PITCH_ANY, "C059"},                   // the first that is not vertical
        {&odd, FACE_PITCH_FIXED, "Scaled Mono"},           // a scalable face before a bitmap one
        {&odd, FACE_PITCH_VARIABLE, "Plain Sans"},
        {&only_vertical, FACE_PITCH_VARIABLE, nullptr},
        {&no_fixed, FACE_PITCH_FIXED, "Serif"},            // of another pitch rather than sideways
    };
    for (const Case &c : cases) {
        // The result is an index into the list that was passed, or -1 when no face will do.
        int i = font_pick_substitute(c.list->data(), (int)c.list->size(), c.pitch);
        if (!c.chosen) {
            EXPECT_EQ(-1, i);
            continue;
        }
        // A fatal check, because the next line would index the list with -1.
        ASSERT_GE(i, 0) << c.chosen;
        EXPECT_STREQ(c.chosen, (*c.list)[i].name) << c.pitch;
    }
    EXPECT_EQ(-1, font_pick_substitute(nullptr, 0, FACE_PITCH_FIXED));
}

// Names match without regard to case. An unknown or empty face returns 0 but still has its facts
// filled in, which matters because f starts uninitialised. A smallest size of 0 also occurs for
// known faces such as Tahoma, so it does not mean unknown.
TEST(FontFaces, TheDefaultFacesAreKnownByPitchAndSmallestSize)
{
    const struct {
        const char *face;
        int known, pitch, smallest;
    } cases[] = {
        {"FixedSys", 1, FACE_PITCH_FIXED, 9},         {"fixedsys", 1, FACE_PITCH_FIXED, 9},
        {"Ms Sans Serif", 1, FACE_PITCH_VARIABLE, 8}, {"Courier New", 1, FACE_PITCH_FIXED, 0},
        {"Tahoma", 1, FACE_PITCH_VARIABLE, 0},        {"Some Face", 0, FACE_PITCH_ANY, 0},
        {"", 0, FACE_PITCH_ANY, 0},
    };
    for (const auto &c : cases) {
        FaceFacts f;
        EXPECT_EQ(c.known, font_face_facts(c.face, &f)) << c.face;
        EXPECT_EQ(c.pitch, f.pitch) << c.face;
        EXPECT_EQ(c.smallest, f.smallest_points) << c.face;
    }
}

// The second argument picks the column of the charset's row. Column 0 holds the code page, and its
// 0 is ambiguous: charset 1 gives it, and so does 99, which has no row.
TEST(FontSettings, CharsetTable)
{
    EXPECT_EQ(charset_lookup(128, 1), 2);
    EXPECT_EQ(charset_lookup(128, 0), 932);
    EXPECT_EQ(charset_lookup(0, 0), 1252);
    EXPECT_EQ(charset_lookup(1, 0), 0);
    EXPECT_EQ(charset_lookup(130, 2), 1361);
    EXPECT_EQ(charset_lookup(99, 0), 0);

    // The call returns the page that was in force before it, which is why the second call yields
    // the 950 set by the first.
    int before = text_set_codepage_for_dc(nullptr, 136);
    EXPECT_EQ(g_dbcs_codepage, 950);
    EXPECT_EQ(text_set_codepage_for_dc(nullptr, 99), 950);  // not in the table: the ANSI page
    EXPECT_EQ(g_dbcs_codepage, 1252);
    // The page is global, so it is restored for later tests. The checks above are non-fatal, so
    // this line runs even when one fails.
    dbcs_set_codepage(before);
}

// A window's own key, "f" plus its name, wins over the key of its kind, and a built-in font comes
// last. A chat window is looked up without its "Chat " prefix, so it shares "fbob" with the query
// to bob.
TEST(FontSettings, WindowsReadTheirKeysWithFallbacks)
{
    SettingsFile f;
    TestWindows tw;
    f.put("fonts", "f#chan", "Arial,14");
    f.put("fonts", "fchannel", "Tahoma,11");
    f.put("fonts", "fquery", "Verdana,13");
    f.put("fonts", "fbob", "Georgia,15");
    f.put("fonts", "fmessage", "Impact,16");
    struct Case {
        int kind, subtype;
        const char *name;
        const char *font;  // custom window's own font text
        const char *face;
        int size;
    } cases[] = {
        {WIN_KIND_CHANNEL, 0, "#chan", "", "Arial", 14},
        {WIN_KIND_CHANNEL, 0, "#other", "", "Tahoma", 11},
        {WIN_KIND_QUERY, 1, "bob", "", "Georgia", 15},
        {WIN_KIND_QUERY, 1, "ann", "", "Verdana", 13},
        {WIN_KIND_QUERY, 2, "Message Window", "", "Impact", 16},
        {WIN_KIND_QUERY, 3, "Chat bob", "", "Georgia", 15},
        {WIN_KIND_QUERY, 3, "Chat ann", "", "Verdana", 13},
        {WIN_KIND_STATUS, 0, "Status Window", "", "FixedSys", 12},
        {WIN_KIND_DCC, 1, "Send bob x", "", "Ms Sans Serif", 8},
        {WIN_KIND_CUSTOM, 0, "@w", "Lucida,9", "Lucida", 9},
        {WIN_KIND_CUSTOM, 0, "@w", "", "FixedSys", 12},
    };
    for (const Case &c : cases) {
        Window *w = tw.make(c.kind, c.subtype);
        buf_copy(w->name, c.name);
        // A custom window takes its font from this request text, so it must be set before loading.
        buf_copy(w->request.font, c.font);
        // Loading reports 1 even when no key exists and the built-in font is used.
        ASSERT_EQ(font_load_window_settings(w), 1);
        EXPECT_STREQ(w->fontName, c.face) << c.name;
        EXPECT_EQ(w->fontSize, c.size) << c.name;
    }
}

// The last two arguments are the change-default and use-default flags. With both at 0 the setting
// goes to the window's own key, or for a DCC window to a key of its kind.
TEST(FontSettings, StoringFollowsTheScope)
{
    SettingsFile f;
    f.put("fonts", "f#chan", "Old,10");
    // The channel's own key.
    font_store_setting("#chan", WIN_KIND_CHANNEL, 0, "Arial", 12, 700, 0, 0, 0, 0);
    EXPECT_EQ(f.get("fonts", "f#chan"), "Arial,712,0,0");
    // Change the default: the kind's key, and the channel loses its own.
    font_store_setting("#chan", WIN_KIND_CHANNEL, 0, "Tahoma", 11, 400, 1, 0, 1, 0);
    EXPECT_EQ(f.get("fonts", "fchannel"), "Tahoma,411,1,0");
    EXPECT_EQ(f.get("fonts", "f#chan"), "");
    // Use the default alone writes nothing.
    font_store_setting("#x", WIN_KIND_CHANNEL, 0, "Impact", 9, 400, 1, 0, 0, 1);
    EXPECT_EQ(f.get("fonts", "f#x"), "");
    font_store_setting("Chat bob", WIN_KIND_QUERY, 3, "Georgia", 9, 400, 1, 1, 0, 0);
    EXPECT_EQ(f.get("fonts", "fbob"), "Georgia,409,1,1");
    font_store_setting("Get bob f", WIN_KIND_DCC, 2, "Arial", 8, 400, 1, 0, 0, 0);
    EXPECT_EQ(f.get("fonts", "fdccg"), "Arial,408,1,0");
    font_store_setting("@w", WIN_KIND_CUSTOM, 0, "Arial", 8, 400, 1, 0, 0, 0);
    // The Get window has just stored this same text, so finding it once proves that the custom
    // window added no second copy.
    std::string file = f.file();
    EXPECT_EQ(file.find("Arial,408,1,0"), file.rfind("Arial,408,1,0"));  // custom windows store nothing
    // Removal strips the "Chat " prefix just as storing does, otherwise "fbob" would remain.
    font_remove_own_key("Chat bob");
    EXPECT_EQ(f.get("fonts", "fbob"), "");
}

// Widths agree with half the sum of the first two raw numbers, rounded down: (7 + 14) / 2 gives
// 10. Line height is the third plus one, 15 + 1 = 16. Results that would be 0 come out as 5.
TEST(FontSettings, MetricsRule)
{
    struct Case {
        FontMetricsRaw raw;
        int cw, lh, mw;
    } cases[] = {
        {{8, 8, 16}, 8, 17, 8},
        {{7, 14, 15}, 10, 16, 10},
        {{0, 0, -1}, 5, 5, 5},
    };
    for (const Case &c : cases) {
        int cw, lh, mw;
        font_metrics_from_raw(c.raw, &cw, &lh, &mw);
        EXPECT_EQ(cw, c.cw);
        EXPECT_EQ(lh, c.lh);
        EXPECT_EQ(mw, c.mw);
    }
    // 10 * 96 / 72 is 13.33 and gives 13, and a negative value mirrors the positive one.
    EXPECT_EQ(font_mul_div(10, 96, 72), 13);
    EXPECT_EQ(font_mul_div(9, 96, 72), 12);
    EXPECT_EQ(font_mul_div(-10, 96, 72), -13);
}

}  // namespace

namespace {

// Runs the parser on a null-terminated word list whose first word is the command name. In these
// cases 1 means accepted, 0 that the size is missing and 3 that a quoted face is empty or
// unclosed. Callers expecting 0 or 3 ignore the returned command.
FontCommand parse_ok(std::vector<const char *> args, int expect = 1)
{
    std::vector<char *> words;
    std::vector<std::string> store;
    store.push_back("font");
    for (const char *a : args)
        store.push_back(a);
    // Pointers are taken only once store is complete, since growing the vector can move the
    // strings and leave earlier pointers dangling.
    for (std::string &s : store)
        words.push_back(&s[0]);
    words.push_back(nullptr);
    FontCommand c;
    EXPECT_EQ(font_command_parse(words.data(), &c), expect);
    return c;
}

TEST(FontCommandWords, SwitchesTargetSizeAndFace)
{
    // Switches share one word, and the digit after f is the encoding. An unquoted face follows the
    // size and takes the remaining words, joined by a space.
    FontCommand c = parse_ok({"-bdf2", "12", "Courier", "New"});
    EXPECT_EQ(c.bold, 1);
    EXPECT_EQ(c.change_default, 1);
    EXPECT_EQ(c.encoding, 2);
    EXPECT_EQ(c.size, 12);
    EXPECT_STREQ(c.face, "Courier New");
    EXPECT_STREQ(c.target, "");

    c = parse_ok({"#chan", "-10", "Arial"});
    EXPECT_STREQ(c.target, "#chan");
    EXPECT_EQ(c.size, -10);  // points
    EXPECT_STREQ(c.face, "Arial");

    // A quoted face may span words and come before the size; the number after the size is then the
    // charset.
    c = parse_ok({"-s", "\"Lucida", "Console\"", "9", "128"});
    EXPECT_EQ(c.target_switch, 's');
    EXPECT_STREQ(c.face, "Lucida Console");
    EXPECT_EQ(c.size, 9);
    EXPECT_EQ(c.has_charset, 1);
    EXPECT_EQ(c.charset, 128);

    c = parse_ok({"14"});  // a number first: the current window, and the size
    EXPECT_STREQ(c.target, "");
    EXPECT_EQ(c.size, 14);
    EXPECT_EQ(c.has_face, 0);

    c = parse_ok({"-f9", "12"});
    EXPECT_EQ(c.encoding, 0);  // outside 0-2
    // Reset needs no size, unlike a target alone, which is refused below.
    c = parse_ok({"-z"});
    EXPECT_EQ(c.reset, 1);

    parse_ok({"#chan"}, 0);                     // no size
    parse_ok({"-s", "\"Open", "face", "9"}, 3);  // quote never closed
    parse_ok({"-s", "\"\"", "9"}, 3);
    parse_ok({}, 0);
}

}  // namespace
