/*
 * Checks the drawing code's pure calculations, without creating a window: shifting colours,
 * shortening text to a width, choosing an icon for a window, looking up theme parts and moving
 * points between monitors. Most tests walk a table or a range of inputs and compare the result
 * with values worked out by hand. The text tests pass Measurer::measure as the callback, so widths
 * are exact and need no font. The language settings are global, so each text test first creates a
 * LanguageGuard, which puts them back when the test ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/dbcs.h"
#include "core/utf8.h"
#include "display/language_options.h"
#include "app/draw.h"

namespace {

// Red is the lowest byte and blue the highest of the three: rgb(250, 100, 5) is 0x0564FA. Values
// are not limited here, so each must be 0 to 255 or it spills into its neighbour.
COLORREF rgb(int r, int g, int b) { return (COLORREF)(r | (g << 8) | (b << 16)); }
int red(COLORREF c) { return c & 0xFF; }
int green(COLORREF c) { return (c >> 8) & 0xFF; }
int blue(COLORREF c) { return (c >> 16) & 0xFF; }

// A channel that would leave 0 to 255 moves the same distance the other way: 250 by 10 would be
// 260 and becomes 240, and 3 by -10 becomes 13. Landing exactly on an end is allowed, as 128 by
// -128 gives 0.
TEST(ColourShift, MovesEachChannelAndTurnsBackAtTheEnds)
{
    struct Case {
        COLORREF in;
        int amount;
        COLORREF out;
    } cases[] = {
        {rgb(250, 100, 5), 10, rgb(240, 110, 15)},
        {rgb(3, 100, 250), -10, rgb(13, 90, 240)},
        {rgb(0, 0, 0), 17, rgb(17, 17, 17)},
        {rgb(255, 255, 255), 0, rgb(255, 255, 255)},
        {rgb(128, 128, 128), -128, rgb(0, 0, 0)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(colour_shift(c.in, c.amount), c.out) << std::hex << c.in << " by " << std::dec << c.amount;
}

// Red moves by the amount plus 5, green by the amount and blue by the amount minus 5, so 100 by 10
// gives 115, 110 and 105.
TEST(ColourShift, TintedMovesRedAndBlueApartAndStaysInRange)
{
    EXPECT_EQ(colour_shift_tinted(rgb(100, 100, 100), 10), rgb(115, 110, 105));
    // Blue by -5 would go below 0 and moves up instead.
    EXPECT_EQ(colour_shift_tinted(rgb(100, 100, 2), 0), rgb(105, 100, 7));
    // Red 130 moved by 133 turns back to -3 unless held at 0.
    for (int amount = -140; amount <= 140; amount += 3)
        for (int c : {0, 2, 127, 128, 130, 253, 255}) {
            COLORREF out = colour_shift_tinted(rgb(c, c, c), amount);
            for (int channel : {red(out), green(out), blue(out)}) {
                EXPECT_GE(channel, 0);
                EXPECT_LE(channel, 255);
            }
        }
    // Red moves by 133: 130 + 133 is past 255, and turning back gives -3, which is held at 0.
    // Green moves by 128: 258 is too high, and turning back gives 2.
    COLORREF out = colour_shift_tinted(rgb(130, 130, 130), 128);
    EXPECT_EQ(red(out), 0);
    EXPECT_EQ(green(out), 2);
}

// Ten pixels per character: a byte in plain text, a whole character in formatted text
// (continuation bytes and combining marks add nothing), so cuts inside one show.
struct Measurer {
    int calls = 0;
    // Lets a test tell whether the search asked for widths in characters or only in bytes.
    int formatted_calls = 0;
    // Static, so that it fits a plain function pointer; the object arrives as the context. The two
    // bytes of one "\xC3\xA7" are 20 wide as plain text and 10 as formatted text.
    static int measure(void *context, const char *text, int formatted)
    {
        Measurer *m = (Measurer *)context;
        m->calls++;
        int width = 0;
        if (!formatted) {
            width = 10 * (int)std::strlen(text);
        } else {
            m->formatted_calls++;
            for (const char *p = text; *p; p++)
                if (((unsigned char)*p & 0xC0) != 0x80 && !utf8_is_combining_at(p))
                    width += 10;
        }
        return width;
    }
};

struct LanguageGuard {
    // Read when the guard is created, so it has to be declared before the test changes a setting.
    int utf = g_lang_utf, multibyte = g_lang_multibyte, codepage = g_dbcs_codepage;
    // Runs as well when a failed ASSERT leaves the test early, so changed settings never reach the
    // next test.
    ~LanguageGuard()
    {
        g_lang_utf = utf;
        g_lang_multibyte = multibyte;
        dbcs_set_codepage(codepage);
    }
};

TEST(TextFit, ShortensToAPrefixAndEllipsis)
{
    LanguageGuard guard;
    g_lang_utf = 0;
    Measurer m;
    char text[TEXT_FIT_MAX + 60] = "abcdefghij";
    // The text is 100 wide. "ab..." takes 50 and fits into 55, while "abc..." would take 60.
    EXPECT_EQ(text_fit_search(text, 55, Measurer::measure, &m, 0, 0), 1);
    // Five characters' room: the longest prefix that fits with "..." is two bytes.
    EXPECT_STREQ(text, "ab...");

    std::strcpy(text, "abcdefghij");
    // A text exactly as wide as the room fits: the result is 0 and the text is left as it was.
    EXPECT_EQ(text_fit_search(text, 100, Measurer::measure, &m, 0, 0), 0);
    EXPECT_STREQ(text, "abcdefghij");

    std::strcpy(text, "abcdefghijklmnopqrstuvwxyz");
    // Room for 15 characters: twelve letters and the three dots.
    EXPECT_EQ(text_fit_search(text, 150, Measurer::measure, &m, 0, 0), 1);
    EXPECT_STREQ(text, "abcdefghijkl...");
}

TEST(TextFit, TooShortForTwoBytesAndEllipsisStays)
{
    LanguageGuard guard;
    g_lang_utf = 0;
    Measurer m;
    char text[TEXT_FIT_MAX + 60] = "ab";
    // The text is 20 wide and the room only 5, yet the result is 0, because a shortened text keeps
    // at least two bytes before the dots. So 0 means "not changed", not "it fits".
    EXPECT_EQ(text_fit_search(text, 5, Measurer::measure, &m, 0, 0), 0);
    EXPECT_STREQ(text, "ab");
}

TEST(TextFit, NeverCutsACharacterOrItsMark)
{
    LanguageGuard guard;
    g_lang_utf = 0;
    // Two-byte letters, three-byte letters, a letter with a combining acute, four-byte emoji.
    const char *texts[] = {
        "\xC3\xA7\xC3\xA7\xC3\xA7\xC3\xA7\xC3\xA7\xC3\xA7\xC3\xA7\xC3\xA7",
        "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87",
        "e\xCC\x81"
        "e\xCC\x81"
        "e\xCC\x81"
        "e\xCC\x81"
        "e\xCC\x81"
        "e\xCC\x81"
        "e\xCC\x81",
        "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
    };
    for (const char *original : texts)
        for (int width = 20; width <= 80; width += 7) {
            Measurer m;
            char text[TEXT_FIT_MAX + 60];
            std::strcpy(text, original);
            int shortened = text_fit_search(text, width, Measurer::measure, &m, 1, 0);
            // Unchanged texts have no cut to look at.
            if (!shortened)
                continue;
            // Without the three dots this is the offset in the original where the dropped part
            // begins, so the checks below look at the first dropped character.
            size_t kept = std::strlen(text) - 3;
            ASSERT_EQ(std::string(text + kept), "...");
            ASSERT_EQ(std::strncmp(text, original, kept), 0);
            // The cut lies before a lead byte or a plain character, never a mark.
            EXPECT_GE(utf8_seq_at(original, (int)kept), 0) << original << " at " << kept;
            EXPECT_FALSE(utf8_is_combining_at(original + kept)) << original << " at " << kept;
            EXPECT_EQ(utf8_classify(text), 2);
            // Once UTF-8 is seen the text is measured as characters.
            EXPECT_GT(m.formatted_calls, 0);
        }
}

TEST(TextFit, InvalidUtf8AndCodesStayBytes)
{
    LanguageGuard guard;
    g_lang_utf = 1;
    // The literals are split because a hex escape takes in every hex digit that follows: "\x03"
    // joined to "4,5" or "\x02" joined to "bold" would be read as a different, longer escape.
    const char *texts[] = {"\xFF\xFE\xC3(\x80\x80zz\xE4\xB8", "\x03" "4,5red\x02" "bold\x1F\x0Fplain text here"};
    for (const char *original : texts) {
        Measurer m;
        char text[TEXT_FIT_MAX + 60];
        std::strcpy(text, original);
        ASSERT_EQ(text_fit_search(text, 60, Measurer::measure, &m, 0, 1), 1);
        size_t kept = std::strlen(text) - 3;
        EXPECT_GE(kept, 2u);
        EXPECT_EQ(std::strncmp(text, original, kept), 0);
        // Broken sequences must still give a result that fits, here within 60 even when measured
        // as formatted text.
        EXPECT_LE(Measurer::measure(&m, text, 1), 60);
    }
}

TEST(TextFit, LongCaptionsAreCutFirstAndNeverOverrun)
{
    LanguageGuard guard;
    g_lang_utf = 0;
    // 256 two-byte characters, and a text beyond the longest handled.
    std::string caption;
    for (int i = 0; i < 256; i++)
        caption += "\xC3\xA7";
    std::string huge(6000, 'x');
    for (const std::string &original : {caption, huge}) {
        Measurer m;
        std::string buffer = original;
        // The text is shortened in place. The added zeros leave room for the dots and keep the
        // string ended.
        buffer.resize(original.size() + 64, '\0');
        ASSERT_EQ(text_fit_search(&buffer[0], 800, Measurer::measure, &m, 1, 0), 1);
        size_t length = std::strlen(buffer.c_str());
        EXPECT_LE(length, (size_t)TEXT_FIT_MAX + 3);
        EXPECT_EQ(buffer.substr(length - 3, 3), "...");
        EXPECT_LE(Measurer::measure(&m, buffer.c_str(), 1), 800);
        // At most one more character would have overflowed.
        EXPECT_GT(Measurer::measure(&m, buffer.c_str(), 1), 780);
    }
}

TEST(TextFit, KeepsDoubleByteCharactersWhole)
{
    LanguageGuard guard;
    g_lang_utf = 0;
    g_lang_multibyte = 1;
    // The lead bytes depend on the code page, so it must be set before the search runs.
    dbcs_set_codepage(932);
    // Shift-JIS: each pair 0x82 0xA0.. is one character; 0x82 is also a valid trail byte.
    const char original[] = "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8\x82\xA9\x82\xAB";
    for (int width = 30; width <= 120; width += 10) {
        Measurer m;
        char text[TEXT_FIT_MAX + 60];
        std::strcpy(text, original);
        if (!text_fit_search(text, width, Measurer::measure, &m, 0, 0))
            continue;
        size_t kept = std::strlen(text) - 3;
        // Each character takes two bytes, so an odd count means one was split. At width 60 the
        // dots leave room for three bytes, and the search has to step back to two.
        EXPECT_EQ(kept % 2, 0u) << "width " << width;
    }
}

// For kind 0 the connection decides: registered gives 30, else connected 29, else connecting 28,
// else 27, and without a status record there is no icon. Kinds 2 and 3 go by subtype. The last two
// rows, 14 and -1, lie outside the known kinds and give 0.
TEST(WindowIcon, KindSubtypeAndStatusState)
{
    struct Case {
        int kind, subtype, have_status, registered, connected, connecting, icon;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0},  {0, 0, 1, 1, 1, 0, 30}, {0, 0, 1, 0, 1, 0, 29}, {0, 0, 1, 0, 0, 1, 28},
        {0, 0, 1, 0, 0, 0, 27}, {1, 0, 1, 0, 0, 0, 5},  {2, 1, 0, 0, 0, 0, 6},  {2, 2, 0, 0, 0, 0, 6},
        {2, 3, 0, 0, 0, 0, 10}, {2, 4, 0, 0, 0, 0, 11}, {3, 1, 0, 0, 0, 0, 8},  {3, 2, 0, 0, 0, 0, 9},
        {4, 0, 0, 0, 0, 0, 7},  {5, 0, 0, 0, 0, 0, 12}, {6, 0, 0, 0, 0, 0, 13}, {7, 0, 0, 0, 0, 0, 14},
        {8, 0, 0, 0, 0, 0, 15}, {9, 2, 0, 0, 0, 0, 17}, {10, 0, 0, 0, 0, 0, 23}, {11, 0, 0, 0, 0, 0, 24},
        {12, 0, 0, 0, 0, 0, 25}, {13, 0, 0, 0, 0, 0, 26}, {14, 0, 1, 0, 0, 0, 0}, {-1, 0, 1, 0, 0, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(draw_icon_for_kind(c.kind, c.subtype, c.have_status, c.registered, c.connected, c.connecting),
                  c.icon)
            << "kind " << c.kind << " subtype " << c.subtype;
}

TEST(ThemeParts, TableCoversFourteenParts)
{
    // Valid parts run from 0 to 13; the numbers just outside on both sides give null instead of
    // reading past the table.
    EXPECT_EQ(theme_part_lookup(-1), nullptr);
    EXPECT_EQ(theme_part_lookup(14), nullptr);
    const ThemePart *checked = theme_part_lookup(THEME_PART_BUTTON_CHECKED);
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(checked->theme_class, THEME_CLASS_TOOLBAR);
    EXPECT_EQ(checked->state, 5);
    const ThemePart *first_tab = theme_part_lookup(THEME_PART_TAB_FIRST_SELECTED);
    EXPECT_EQ(first_tab->theme_class, THEME_CLASS_TAB);
    EXPECT_EQ(first_tab->part, 2);
    EXPECT_EQ(theme_part_lookup(THEME_PART_GRIPPER_VERT)->part, 2);
}

// A coordinate keeps its distance from the old edge: 1930 - 1920 + 0 is 10, and 60 - 40 + 0 is 20.
// The value 0x80000000 is not treated as a distance: it becomes the new edge, for each axis by
// itself, so the last row gives -1280 and 5.
TEST(Monitors, TranslateKeepsOffsetFromTheWorkArea)
{
    struct Case {
        int from_left, from_top, to_left, to_top, x, y, out_x, out_y;
    } cases[] = {
        {1920, 0, 0, 0, 1930, 100, 10, 100},
        {0, 0, 0, 0, 500, 300, 500, 300},
        {0, 0, 0, 0, (int)0x80000000, (int)0x80000000, 0, 0},
        {0, 40, 1920, 0, 20, 60, 1940, 20},
        {0, 0, -1280, 0, (int)0x80000000, 5, -1280, 5},
    };
    for (const Case &c : cases) {
        // Copies, because the function overwrites the point in place.
        int x = c.x, y = c.y;
        monitor_translate_coords(c.from_left, c.from_top, c.to_left, c.to_top, &x, &y);
        EXPECT_EQ(x, c.out_x);
        EXPECT_EQ(y, c.out_y);
    }
}

// A point inside a monitor picks that one, any other the closest. (2500, 1050) is 26 below the
// shorter second monitor but 580 to the right of the first, so it gives 1. (1900, 1100) is just 20
// below the first, so it gives 0.
TEST(Monitors, NearestContainsOrIsClosest)
{
    RECT monitors[2] = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
    EXPECT_EQ(monitor_nearest(monitors, 2, 10, 10), 0);
    EXPECT_EQ(monitor_nearest(monitors, 2, 1930, 100), 1);
    EXPECT_EQ(monitor_nearest(monitors, 2, 5000, 500), 1);
    EXPECT_EQ(monitor_nearest(monitors, 2, -50, 2000), 0);
    EXPECT_EQ(monitor_nearest(monitors, 2, 2500, 1050), 1);
    EXPECT_EQ(monitor_nearest(monitors, 2, 1900, 1100), 0);
}

}  // namespace
