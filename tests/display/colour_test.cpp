/*
 * Checks how colour values resolve to palette indexes and how schemes are loaded, converted, saved
 * and applied. Each test puts a fake screen behind the colour code, and those that load schemes
 * also fill a settings file before calling the loader. The results are then read from shared
 * globals: the scheme list, the items' current indexes and the palette. Because of that shared
 * state the fake screen must exist before colour calls are made, and its destructor frees the
 * schemes and restores the defaults for the next test.
 */
#include <gtest/gtest.h>

#include "display/colour.h"
#include "display/display_fixture.h"

namespace {

// Screen depth and repaint count are static because the seam holds plain function pointers, which
// carry no object. Two instances would therefore share them, so only one should live at a time.
struct FakeScreen {
    inline static int bits = 24;
    inline static int repaints = 0;
    static int screen_bits() { return bits; }
    // Takes every colour as exactly displayable: the comma expression stores c unchanged and
    // returns 1.
    static int nearest(COLORREF c, COLORREF *out) { return *out = c, 1; }
    static COLORREF system_colour(int) { return 0; }
    static void repaint() { repaints++; }
    ColourSeam seam{screen_bits, nearest, system_colour, repaint};
    explicit FakeScreen(int b = 24)
    {
        // The depth and the counter are set before the seam goes in, so colour_init already runs
        // against the requested screen.
        bits = b;
        repaints = 0;
        colour_set_seam(&seam);
        colour_init();
    }
    // The installed pointer refers to a member of this object, so it has to be withdrawn before
    // the object goes away.
    ~FakeScreen()
    {
        colour_free_schemes();
        colour_set_seam(nullptr);
        colour_init();
        colours_to_defaults();
    }
};

// Reads the global list in its stored order, which lets the tests check sorting as well as
// content. A text with no comma would come back whole.
std::vector<std::string> scheme_names()
{
    std::vector<std::string> out;
    for (TextLine *n = colour_schemes; n; n = n->next) {
        std::string t = n->text;
        out.push_back(t.substr(0, t.find(',')));
    }
    return out;
}

TEST(ColourValues, ResolveByTheRules)
{
    FakeScreen screen;
    // The expected indexes below are the items' defaults, so changes left in the items would break
    // them.
    colours_to_defaults();
    // A value with 0x10000 set names an item in its low 16 bits and resolves to that item's
    // current index: 0x10007 is item 7, which holds 3. Other values are palette indexes, with 99
    // standing for the Listbox text item.
    struct Case {
        uint32_t value;
        int index;
    } cases[] = {
        {0x10007, 3},   // Join text
        {99, 1},        // Listbox text
        {0x20063, 1},   // low 16 bits 99
        {16, 0},        // outside the palette
        {12, 12},
        {0x10000 + 29, 1},
        {0x10000 + 30, 0},  // no such item: the Background item
        {0x1FFFF, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(colour_resolve(c.value), c.index) << std::hex << c.value;

    // With Background at its usual 0, a fixed 0 and the item's index look alike. Setting it to 9
    // shows that an unknown item follows the Background item's current value.
    colour_items[COLOUR_BACKGROUND].current = 9;
    EXPECT_EQ(colour_resolve(0x10000 + 40), 9);
    colour_items[COLOUR_BACKGROUND].current = 0;
}

// Case is ignored and the first match wins: "info" fits items 4 and 5 and gives 4. An empty prefix
// fits the first item, while text longer than the name fits nothing.
TEST(ColourValues, ItemsFoundByNamePrefix)
{
    FakeScreen screen;
    EXPECT_EQ(colour_item_find("info"), 4);
    EXPECT_EQ(colour_item_find("Info2"), 5);
    EXPECT_EQ(colour_item_find("LISTBOX t"), 24);
    EXPECT_EQ(colour_item_find(""), 0);
    EXPECT_EQ(colour_item_find("zz"), -1);
    EXPECT_EQ(colour_item_find("Treebar text plus"), -1);
}

TEST(ColourValues, DefaultRgbFollowsScreenDepth)
{
    {
        // The inner block ends this screen before the next is made. Otherwise its destructor would
        // later remove the seam of the second one.
        FakeScreen screen(24);
        EXPECT_EQ(colour_default_rgb(7), 0x007FFCu);
        EXPECT_EQ(colour_default_rgb(4), 0x0000FFu);
        EXPECT_EQ(colour_default_rgb(16), 0u);
        EXPECT_EQ(colour_default_rgb(-1), 0u);
    }
    FakeScreen screen(4);
    EXPECT_EQ(colour_default_rgb(7), 0x007F7Fu);
}

TEST(ColourSchemes, FreshSettingsGetTheFiveBuiltInOnes)
{
    SettingsFile f;
    FakeScreen screen;
    colour_load_all();
    EXPECT_EQ(scheme_names(),
              (std::vector<std::string>{"Monochrome State", "Placid Hues", "Quib Classic", "Quib Modern", "Rainbow Sky"}));
    // The whole load, including the creation of the built-in schemes, repaints once.
    EXPECT_EQ(FakeScreen::repaints, 1);
    colour_save_all();
    EXPECT_EQ(f.get("text", "theme"), "Quib Classic");
    // Saved in sorted order, every scheme with its palette.
    EXPECT_EQ(f.get("colors", "n2").substr(0, 13), "Quib Classic,");
    EXPECT_EQ(f.get("palettes", "n2"),
              "16777215,0,8323072,37632,255,127,10223772,32764,65535,64512,9671424,16776960,16515072,16711935,"
              "8355711,13816530");
    EXPECT_EQ(f.get("colors", "n4").substr(0, 12), "Rainbow Sky,");
    EXPECT_EQ(f.get("colors", "n5"), "");
    EXPECT_EQ(f.get("palettes", "n5"), "");
    // Classic leaves the two treebar items, which it does not list, at their defaults.
    EXPECT_EQ(colour_items[COLOUR_TREEBAR].current, 0);
    EXPECT_EQ(colour_items[COLOUR_TREEBAR_TEXT].current, 1);
    // Join is item 7, and the eighth number in Quib Classic's list is 3.
    EXPECT_EQ(colour_items[COLOUR_JOIN].current, 3);
}

// The older layout keeps one index list in [colours] and one palette entry per key in [rgb].
// Loading turns both into a single scheme and removes the two sections.
TEST(ColourSchemes, OldColoursAndRgbBecomeOneScheme)
{
    SettingsFile f;
    FakeScreen screen;
    // Thirty numbers, one for each item: the first gives Background 1 and the last gives Treebar
    // text 14.
    f.put("colours", "n0", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14");
    f.put("rgb", "n0", "255");
    f.put("rgb", "n5", "65280");
    colour_load_all();
    EXPECT_EQ(scheme_names(), (std::vector<std::string>{"Quib Classic"}));
    EXPECT_EQ(colour_items[COLOUR_BACKGROUND].current, 1);
    EXPECT_EQ(colour_items[COLOUR_TREEBAR_TEXT].current, 14);
    EXPECT_EQ(colour_palette[0], 255u);
    EXPECT_EQ(colour_palette[5], 65280u);
    EXPECT_EQ(colour_palette[1], colour_default_rgb(1));  // missing [rgb] keys take the defaults
    std::string file = f.file();
    EXPECT_EQ(file.find("[colours]"), std::string::npos);
    EXPECT_EQ(file.find("[rgb]"), std::string::npos);
}

TEST(ColourSchemes, DuplicatesBadValuesAndTheTheme)
{
    SettingsFile f;
    FakeScreen screen;
    // The name is trimmed and its inner runs of spaces shrink to one, giving "Mine Too". The bad
    // indexes 99, -1 and x each become 0, while items beyond the list take their defaults.
    f.put("colors", "n0", "  Mine   Too,3,99,-1,x");
    f.put("colors", "n1", "mine too,5");  // same name in other case: dropped
    f.put("colors", "n2", "Other,7");
    f.put("palettes", "n0", "1,2,oops,4");
    // The theme is matched without regard to case, so this picks the scheme saved as "Mine Too".
    f.put("text", "theme", "MINE TOO");
    colour_load_all();
    EXPECT_EQ(scheme_names(), (std::vector<std::string>{"Mine Too", "Other"}));
    EXPECT_EQ(colour_items[0].current, 3);
    EXPECT_EQ(colour_items[1].current, 0);  // 99 is outside the palette
    EXPECT_EQ(colour_items[2].current, 0);
    EXPECT_EQ(colour_items[3].current, 0);  // not a number
    EXPECT_EQ(colour_items[4].current, 2);  // not listed: default
    EXPECT_EQ(colour_palette[0], 1u);
    EXPECT_EQ(colour_palette[2], colour_default_rgb(2));  // unreadable value
    EXPECT_EQ(colour_palette[9], colour_default_rgb(9));  // not given
    // "Other" had no palette text: it got the default one.
    TextLine *other = colour_scheme_find(colour_schemes, (char *)"other", 0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(std::string(other->text2).substr(0, 9), "16777215,");

    // A theme that names no scheme applies the first.
    f.put("text", "theme", "Gone");
    colour_load_all();
    char name[BUF_NAME];
    // With 1 as the last argument the call writes the current scheme's name into the buffer, which
    // holds nothing beforehand.
    colour_scheme_find(colour_schemes, name, 1);
    EXPECT_STREQ(name, "Mine Too");
}

TEST(ColourSchemes, SchemeFromCurrentRoundTrips)
{
    FakeScreen screen;
    colours_to_defaults();
    EXPECT_EQ(colour_scheme_from_current("", 1), nullptr);
    EXPECT_EQ(colour_scheme_from_current("x", 3), nullptr);
    // One item and one palette entry leave their defaults, so the round trip has something to lose
    // in each half of the scheme.
    colour_items[COLOUR_NORMAL].current = 12;
    colour_palette[3] = 0x123456;
    TextLine *s = colour_scheme_from_current(" My  Set,ignored", 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s->text).substr(0, 7), "My Set,");
    // Wipes both changes, so the checks after the apply can pass only if the values come from the
    // scheme.
    colours_to_defaults();
    EXPECT_NE(colour_scheme_apply(s, nullptr, 1), 0);
    EXPECT_EQ(colour_items[COLOUR_NORMAL].current, 12);
    EXPECT_EQ(colour_palette[3], 0x123456u);
    EXPECT_EQ(s->tag, 1);
    // This node was never put into colour_schemes, so the test frees it itself.
    list_free(&s);
    colours_to_defaults();
}

}  // namespace
