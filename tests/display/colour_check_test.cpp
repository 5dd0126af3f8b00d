// The five built-in colour schemes as a fresh settings file receives them, and what each
// one sets when applied.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "display/colour.h"
#include "display/display_fixture.h"

namespace {

// Pairs the two strings one scheme is saved as: text is the name, a comma and the item indexes,
// and palette is the sixteen colours as decimal COLORREF values.
struct BuiltIn {
    const char *text, *palette;
};

// Shared by Monochrome State and Quib Classic. The red byte is the lowest in a COLORREF, so 255 is
// pure red and 8323072 (0x7F0000) is a dark blue.
const char classic_palette[] =
    "16777215,0,8323072,37632,255,127,10223772,32764,65535,64512,9671424,16776960,16515072,16711935,8355711,13816530";

// Sorted by name, as they are saved.
const BuiltIn built_in[] = {
    {"Monochrome State,1,15,15,15,15,15,15,15,15,15,15,15,15,15,15,15,15,15,15,15,15,1,15,1,15,15,15,14,1,15",
     classic_palette},
    {"Placid Hues,0,2,4,7,2,3,3,3,3,15,3,1,5,7,6,1,3,2,3,5,1,0,1,0,1,15,6,0",
     "15658734,0,12140,1508038,255,10964547,6579262,33023,65535,4227072,9474048,9920537,16711680,16711935,6579300,"
     "8553090"},
    {"Quib Classic,0,6,4,5,2,3,3,3,3,3,3,1,5,7,6,1,3,2,3,5,1,0,1,0,1,15,6,0", classic_palette},
    {"Quib Modern,0,6,4,7,2,3,4,3,3,3,3,1,5,2,6,1,14,2,3,5,1,0,1,0,1,14,5,0",
     "16777215,0,11010048,3299627,240,4737160,8388720,26832,1632504,57344,94740,16776960,16515072,16711935,8355711,"
     "13816530"},
    {"Rainbow Sky,0,7,4,5,1,1,3,3,8,13,3,14,2,7,13,5,3,8,3,4,14,0,5,0,3,14,10,0",
     "16777215,3618615,12087408,16744448,255,32764,65535,43008,9671424,16776960,16515072,16711935,8355711,16711808,"
     "8355711,13816530"},
};

// Splits at each comma and reads every piece as decimal. Nothing is skipped: "1,,2" gives 1, 0, 2,
// and an empty text gives a single 0.
std::vector<long> numbers(const std::string &text)
{
    std::vector<long> out;
    size_t start = 0;
    for (;;) {
        // At the last piece comma is npos, so comma - start is a huge length, which substr cuts to
        // the end of the text.
        size_t comma = text.find(',', start);
        out.push_back(std::strtol(text.substr(start, comma - start).c_str(), nullptr, 10));
        if (comma == std::string::npos)
            return out;
        start = comma + 1;
    }
}

}  // namespace

TEST(ColourSchemesCheck, FreshSettingsSaveTheFiveBuiltInSchemesWordForWord)
{
    SettingsFile f;
    ExactScreen screen;
    colour_load_all();
    colour_save_all();
    // The same key must hold the scheme in both sections, since n0 to n4 are what tie a palette to
    // its name.
    for (int k = 0; k < 5; k++) {
        std::string key = "n" + std::to_string(k);
        EXPECT_EQ(f.get("colors", key.c_str()), built_in[k].text) << key;
        EXPECT_EQ(f.get("palettes", key.c_str()), built_in[k].palette) << key;
    }
    EXPECT_EQ(f.get("colors", "n5"), "");
    EXPECT_EQ(f.get("palettes", "n5"), "");
    EXPECT_EQ(f.get("text", "theme"), "Quib Classic");
}

// The schemes are applied one after another with no reset between them, so leftovers would show.
// Monochrome State lists 30 indexes and sets items 28 and 29 to 1 and 15. Placid Hues lists only
// 28, so applying it must bring those two back to 0 and 1.
TEST(ColourSchemesCheck, ApplyingEachSchemeSetsItsItemsAndPalette)
{
    SettingsFile f;
    ExactScreen screen;
    colour_load_all();
    for (const BuiltIn &b : built_in) {
        std::string text = b.text;
        std::string name = text.substr(0, text.find(','));
        SCOPED_TRACE(name);
        char buf[BUF_NAME];
        buf_copy(buf, name.c_str());
        TextLine *scheme = colour_scheme_find(colour_schemes, buf, 0);
        ASSERT_NE(scheme, nullptr);
        ASSERT_NE(colour_scheme_apply(colour_schemes, scheme, 1), 0);
        std::vector<long> indexes = numbers(text.substr(text.find(',') + 1));
        for (int i = 0; i < COLOUR_ITEM_COUNT; i++) {
            // An item past the end of the scheme's list is expected at its fallback, not at its
            // previous value.
            long want = i < (int)indexes.size() ? indexes[i] : colour_items[i].fallback;
            EXPECT_EQ(colour_items[i].current, want) << "item " << i;
        }
        std::vector<long> palette = numbers(b.palette);
        // Has to stop the test on a mismatch, because the loop below indexes palette up to
        // COLOUR_PALETTE_SIZE.
        ASSERT_EQ(palette.size(), (size_t)COLOUR_PALETTE_SIZE);
        for (int i = 0; i < COLOUR_PALETTE_SIZE; i++)
            EXPECT_EQ((long)colour_palette[i], palette[i]) << "palette " << i;
    }
    // Lists of 28 leave the two treebar items at their defaults, Background and Normal text.
    EXPECT_EQ(colour_items[28].fallback, 0);
    EXPECT_EQ(colour_items[29].fallback, 1);
}
