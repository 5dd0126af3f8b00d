// Choosing fonts for wide text against a fake font-linking service: runs, the fallback
// faces, the service's mapped fonts, the caches and their limits, expiry and set-up.
#include <gtest/gtest.h>

#include <string>

#include "display/fontlink.h"
#include "display/fontlink_fake.h"
#include "display/language_options.h"

namespace {

using namespace fontlink_fake;

// Gives each test a fresh fake service with linking switched on, and puts the global option back
// afterwards, so that no test sees another's fonts, caches or counters.
struct FontlinkTest : ::testing::Test {
    void SetUp() override
    {
        saved_linking = g_lang_linking;
        // With the option at 0, text_draw_with_fallback returns 0 before it even sets up the
        // service, so it has to be on whatever the setting was.
        g_lang_linking = 1;
        reset();
    }
    void TearDown() override
    {
        // The fonts still held are handles of the fake, so they are freed while its provider is
        // installed; clearing the provider first would leave nothing to release them through.
        fontlink_free_all();
        fontlink_set_provider(nullptr);
        g_lang_linking = saved_linking;
    }
    int saved_linking = 1;
};

// Mode 0 begins a line. The result is the length in units of the first run, whose font stays
// selected in the DC; 0 means that no linking was done.
int start(const std::wstring &text)
{
    return text_draw_with_fallback(dc(), text.c_str(), (int)text.size(), 0, "test start", 0);
}

// Mode 1 goes on with a line already begun. The caller passes only the rest of the text, with the
// units of earlier runs cut off.
int next(const std::wstring &text)
{
    return text_draw_with_fallback(dc(), text.c_str(), (int)text.size(), 1, "test next", 0);
}

// Mode 2 takes no text. It selects the window font again and is also the point where mapped fonts
// unused for too long are dropped, which the expiry test relies on.
void end()
{
    text_draw_with_fallback(dc(), nullptr, 0, 2, "test end", 0);
}

// The reference points into the fake's font vector, so it must be read or copied before another
// font is added, as that may move the vector.
const std::string &selected_face()
{
    return st().fonts[st().current].face;
}

// Draws a whole line the way the drawing code does: the runs and their faces.
std::vector<std::pair<int, std::string>> walk(const std::wstring &text)
{
    std::vector<std::pair<int, std::string>> runs;
    int done = 0, mode = 0;
    while (done < (int)text.size()) {
        int take = text_draw_with_fallback(dc(), text.c_str() + done, (int)text.size() - done, mode, "walk", 0);
        // A result of 0 would loop for ever and one past the end would overrun the text, so in
        // both cases the rest counts as one run in the font selected.
        if (take <= 0 || take > (int)text.size() - done)
            take = (int)text.size() - done;
        runs.push_back({take, selected_face()});
        done += take;
        // Only the first call may begin the line; the later ones continue it.
        mode = 1;
    }
    end();
    return runs;
}

// Both units lie between 0x4E00 and 0x9FFF, so the fake counts them as CJK, which its Latin window
// font does not cover.
const std::wstring nihao = L"\u4F60\u597D";

TEST_F(FontlinkTest, LatinTextStaysInTheWindowFontWithoutAnyFallbackFont)
{
    EXPECT_EQ(start(L"Hello"), 5);
    EXPECT_EQ(selected_face(), "Window");
    // The one entry is the window font at index 0; the fallback faces are not made until some unit
    // needs them.
    EXPECT_EQ(fontlink_entry_count(), 1);
    EXPECT_EQ(st().made, 0);
    EXPECT_EQ(st().map1_calls + st().map2_calls, 0);
    end();
    EXPECT_EQ(selected_face(), "Window");
}

TEST_F(FontlinkTest, AFallbackFaceDrawsTheChineseAndTheLatinGoesBackToTheWindowFont)
{
    st().face_scripts["Arial Unicode MS"] = LATIN | CJK;
    const std::wstring text = nihao + L"abc";
    EXPECT_EQ(start(text), 2);
    EXPECT_EQ(selected_face(), "Arial Unicode MS");
    EXPECT_EQ(fontlink_entry(fontlink_entry_count() - 1)->origin, FONTLINK_MADE);
    // The fallback face covers Latin too, but the window font comes first wherever it has the
    // glyph.
    EXPECT_EQ(next(text.substr(2)), 3);
    EXPECT_EQ(selected_face(), "Window");
    EXPECT_EQ(st().map1_calls + st().map2_calls, 0);
}

TEST_F(FontlinkTest, TheServiceMapsAFontWhenNoFaceHasTheGlyphs)
{
    struct Case {
        int map1, map2;
        int origin;  // -1: none mapped
    } cases[] = {{1, 1, FONTLINK_MAPPED}, {0, 1, FONTLINK_MAPPED2}, {0, 0, -1}};
    for (const Case &c : cases) {
        // Entries and coverage marks outlive a call, so without a new start a font mapped in one
        // case would answer the next.
        reset();
        st().map1_works = c.map1;
        st().map2_works = c.map2;
        const int result = start(nihao);
        if (c.origin < 0) {
            // Nothing has them: marked so that the window font draws them without a new search.
            EXPECT_GE(result, 1);
            EXPECT_EQ(result, 2);
            EXPECT_EQ(selected_face(), "Window");
            EXPECT_TRUE(fontlink_base_covered(0x4F60));
            EXPECT_TRUE(fontlink_base_covered(0x597D));
            EXPECT_EQ(fontlink_entry_count(), 1 + FONTLINK_FACE_COUNT);
            // The second start must be answered from the marks alone, so the count of glyph
            // queries may not move.
            const int glyphs = st().glyph_calls;
            EXPECT_EQ(start(nihao), 2);
            EXPECT_EQ(st().glyph_calls, glyphs);
            continue;
        }
        EXPECT_EQ(result, 2) << c.origin;
        EXPECT_EQ(selected_face(), "Mapped");
        const FontLinkEntry *e = fontlink_entry(fontlink_entry_count() - 1);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->origin, c.origin);
        EXPECT_EQ(e->code_pages, (uint32_t)CP_CJK);
        EXPECT_EQ(e->coverage[0x4F60], FONTLINK_HAS);
        // Base coverage is about the window font only: a glyph found in a mapped font must not
        // send the unit back there.
        EXPECT_FALSE(fontlink_base_covered(0x4F60));
    }
}

TEST_F(FontlinkTest, MixedScriptsSplitIntoRunsInTheirFonts)
{
    st().face_scripts["Tahoma"] = LATIN | CYRILLIC;
    const std::wstring text = L"ab \u043F\u0440\u0438 " + nihao + L" cd";
    auto runs = walk(text);
    // A space stays with the run before it: "ab " is 3 units, three Cyrillic letters and a space
    // 4, two Chinese characters and a space 3, and "cd" 2, which makes all 12.
    std::vector<std::pair<int, std::string>> want = {{3, "Window"}, {4, "Tahoma"}, {3, "Mapped"}, {2, "Window"}};
    EXPECT_EQ(runs, want);
    EXPECT_EQ(selected_face(), "Window");
}

TEST_F(FontlinkTest, ALineDrawnAgainAsksNoGlyphForUnitsAlreadyAsked)
{
    st().face_scripts["Tahoma"] = LATIN | CYRILLIC;
    const std::wstring text = L"Hi \u043F\u0440\u0438\u0432\u0435\u0442 " + nihao + L" there";
    auto first = walk(text);
    const int glyphs = st().glyph_calls;
    const int made = st().made;
    EXPECT_GT(glyphs, 0);
    auto second = walk(text);
    // The fake counts a repeat when the same font handle is asked about the same unit twice, so 0
    // also rules out repeats within the first pass.
    EXPECT_EQ(st().repeats, 0);
    EXPECT_LE(st().glyph_calls - glyphs, 1);  // at most a unit the first pass never asked of a font
    EXPECT_EQ(st().made, made);
    EXPECT_EQ(first, second);
    const int after_second = st().glyph_calls;
    EXPECT_EQ(walk(text), first);
    EXPECT_EQ(st().glyph_calls, after_second);
}

TEST_F(FontlinkTest, UnitsAtTheEdgesOfTheCachesAreHandled)
{
    // 0 and 0xFFFF are the first and last values of a 16-bit unit. The surrogates and 0xFFFF
    // belong to no script of the fake, so they have no code page and no font covers them.
    const std::wstring cases[] = {
        std::wstring(L"a") + (wchar_t)0xFFFF + L"b",
        std::wstring(1, (wchar_t)0xD83D) + (wchar_t)0xDE00,  // a surrogate pair
        std::wstring(1, (wchar_t)0xDC00),                    // a lone low surrogate
        std::wstring(1, (wchar_t)0),
        L"   ",
    };
    for (const std::wstring &text : cases) {
        reset();
        auto runs = walk(text);
        int total = 0;
        for (auto &r : runs)
            total += r.first;
        EXPECT_EQ(total, (int)text.size());
        EXPECT_EQ(selected_face(), "Window");
    }
    EXPECT_EQ(walk(L"   "), (std::vector<std::pair<int, std::string>>{{3, "Window"}}));
}

TEST_F(FontlinkTest, AMappedFontUnusedForThreeMinutesGoesAndTheFacesStay)
{
    ASSERT_EQ(start(nihao), 2);
    end();
    const int entries = fontlink_entry_count();
    ASSERT_EQ(entries, 1 + FONTLINK_FACE_COUNT + 1);
    const int mapped_handle = id(fontlink_entry(entries - 1)->font);
    // The fake's clock moves only here, so the age of the mapped font is exactly the limit. The
    // font goes only when its age exceeds the limit, and calling end does not count as using it.
    st().clock += FONTLINK_EXPIRY_MS;
    end();
    EXPECT_EQ(fontlink_entry_count(), entries);  // exactly three minutes: still held
    st().clock += 1;
    end();
    EXPECT_EQ(fontlink_entry_count(), entries - 1);
    EXPECT_TRUE(st().fonts[mapped_handle].released);
    // The release must name the way the font was obtained, because the provider is handed the
    // origin along with the handle.
    EXPECT_EQ(st().releases.back(), std::make_pair(mapped_handle, (int)FONTLINK_MAPPED));
    for (int f = 0; f < FONTLINK_FACE_COUNT; f++)
        EXPECT_STREQ(fontlink_entry(1 + f)->face, fontlink_faces[f]);
}

TEST_F(FontlinkTest, AHundredFontsAtMostAndANewOneTakesTheLastPlace)
{
    st().map_scripts = 0;
    // Each private unit gets a face of its own that covers nothing else, so no entry can serve the
    // next unit and every start adds one.
    st().map_face_per_unit = true;
    // Entry 0, the four faces, then one mapped font per private-use unit.
    for (int k = 0; fontlink_entry_count() < FONTLINK_MAX_ENTRIES; k++) {
        std::wstring one(1, (wchar_t)(0xE000 + k));
        ASSERT_EQ(start(one), 1);
        // Ends the test if the entry count stops growing. Normally 95 units are enough: 1 window
        // font, 4 faces and 95 mapped fonts make 100.
        ASSERT_LT(k, 200);
    }
    const int old_last = id(fontlink_entry(99)->font);
    // 0xF000 is 61440, beyond the units used in the loop, so no entry covers it yet.
    std::wstring newcomer(1, (wchar_t)0xF000);
    EXPECT_EQ(start(newcomer), 1);
    EXPECT_EQ(fontlink_entry_count(), FONTLINK_MAX_ENTRIES);
    EXPECT_TRUE(st().fonts[old_last].released);
    EXPECT_STREQ(fontlink_entry(99)->face, "Private 61440");
    EXPECT_EQ(selected_face(), "Private 61440");
}

TEST_F(FontlinkTest, AnOlderEntryWithTheSameFaceAndPagesTakesOverTheNewHandle)
{
    // Both units are mapped to the same face, "Mapped", with the same pages, so the second font
    // must join the first one's entry instead of adding another.
    st().map1_works = 0;  // no code pages for private units: the second form maps them
    const std::wstring a(1, (wchar_t)0xE001), b(1, (wchar_t)0xE002);
    ASSERT_EQ(start(a), 1);
    const int entries = fontlink_entry_count();
    const int first_handle = id(fontlink_entry(entries - 1)->font);
    ASSERT_EQ(start(b), 1);
    EXPECT_EQ(fontlink_entry_count(), entries);
    const FontLinkEntry *e = fontlink_entry(entries - 1);
    EXPECT_NE(id(e->font), first_handle);
    EXPECT_EQ(e->origin, FONTLINK_MAPPED2);
    EXPECT_TRUE(st().fonts[first_handle].released);
    EXPECT_FALSE(st().fonts[id(e->font)].released);
    // The fake's mapped font covers only CJK, so a glyph query would say no for both units: the
    // marks come from the mapping itself, and the first survives the change of handle.
    EXPECT_EQ(e->coverage[0xE001], FONTLINK_HAS);
    EXPECT_EQ(e->coverage[0xE002], FONTLINK_HAS);
}

TEST_F(FontlinkTest, FallbackFontsFollowTheWindowFontsHeight)
{
    st().face_scripts["Microsoft Sans Serif"] = CJK;
    ASSERT_EQ(start(nihao), 2);
    const int first = st().current;
    EXPECT_EQ(st().fonts[first].height, 16);
    end();
    Font bigger;
    bigger.face = "Window";
    bigger.scripts = LATIN;
    bigger.height = 24;
    // Stands for the caller selecting another window font between two lines; the face made at
    // height 16 must then be replaced by one at 24 and the old handle released.
    st().current = id(add(bigger));
    ASSERT_EQ(start(nihao), 2);
    EXPECT_EQ(selected_face(), "Microsoft Sans Serif");
    EXPECT_EQ(st().fonts[st().current].height, 24);
    EXPECT_TRUE(st().fonts[first].released);
}

TEST_F(FontlinkTest, NothingIsDoneWithoutTheOptionTheServiceOrADC)
{
    g_lang_linking = 0;
    EXPECT_EQ(start(nihao), 0);
    EXPECT_EQ(st().setups, 0);
    g_lang_linking = 1;
    EXPECT_EQ(text_draw_with_fallback(nullptr, nihao.c_str(), 2, 0, "no dc", 0), 0);
    EXPECT_EQ(st().setups, 0);

    // Clears the counters and installs the provider anew, so the single set-up counted below is
    // the failed one.
    reset();
    st().setup_ok = 0;
    EXPECT_EQ(start(nihao), 0);
    EXPECT_EQ(start(L"abc"), 0);
    EXPECT_EQ(fontlink_init(), 0);
    EXPECT_EQ(st().setups, 1);  // a failed set-up is not tried again
    EXPECT_EQ(st().glyph_calls, 0);
}

TEST_F(FontlinkTest, FreeingReleasesEveryFontByItsOriginAndTheService)
{
    st().face_scripts["Tahoma"] = CYRILLIC;
    // Uses both kinds of fallback font: Tahoma is made for the Cyrillic and a font is mapped for
    // the Chinese, so both origins turn up among the releases.
    walk(L"\u043F " + nihao);
    ASSERT_GT(live_fonts(), 0);
    fontlink_free_all();
    EXPECT_EQ(live_fonts(), 0);
    EXPECT_FALSE(st().fonts[1].released);  // the window font is the caller's
    EXPECT_EQ(st().teardowns, 1);
    EXPECT_EQ(fontlink_entry_count(), 0);
    EXPECT_FALSE(fontlink_base_covered(0x4F60));
    for (auto &r : st().releases)
        EXPECT_EQ(r.second, st().fonts[r.first].origin < 0 ? FONTLINK_MADE : st().fonts[r.first].origin);
    // Released for good: the rest of the run draws with the window font.
    EXPECT_EQ(start(nihao), 0);
    EXPECT_EQ(st().setups, 1);
}

// Plain, bold and underlined runs switch the window font back and forth: told apart by their
// description, the fonts are described once each, and every answer is the one that asking
// again at each switch gives.
TEST_F(FontlinkTest, KnownWindowFontsAnswerAsAskingAgainDoes)
{
    struct Outcome {
        std::vector<std::vector<std::pair<int, std::string>>> runs;
        std::vector<uint32_t> pages;
        std::vector<int> range_counts, heights;
        int glyphs, made, maps;
    };
    const std::wstring texts[] = {L"plain words", L"caf\u00E9 \u043F\u0440\u0438 " + nihao + L" end",
                                  nihao + L"ab", L"\u043F\u0440\u0438\u0432\u0435\u0442", L"  "};
    auto run = [&](bool identified) {
        reset(identified);
        st().face_scripts["Tahoma"] = LATIN | CYRILLIC;
        st().give_ranges = true;
        st().fonts[1].ranges = {0x20, 0x7E};
        Font bold = st().fonts[1], underlined = st().fonts[1];
        bold.weight = 700;
        underlined.underline = 1;
        // Only this font has two range pairs, so facts taken from the wrong window font would show
        // up as a range count of 1 instead of 2.
        underlined.ranges = {0x20, 0x7E, 0xA0, 0xFF};
        const int fonts[] = {1, id(add(bold)), id(add(underlined))};
        Outcome o{};
        for (int pass = 0; pass < 3; pass++)
            for (const std::wstring &text : texts)
                for (int f : fonts) {
                    st().current = f;
                    o.runs.push_back(walk(text));
                    // Entry 0 describes the window font of the line just drawn, so it is read
                    // before the next font is selected.
                    o.pages.push_back(fontlink_entry(0)->code_pages);
                    o.range_counts.push_back(fontlink_entry(0)->range_count);
                    o.heights.push_back(fontlink_entry(0)->text_height);
                }
        o.glyphs = st().glyph_calls;
        o.made = st().made;
        o.maps = st().map1_calls + st().map2_calls;
        return o;
    };
    const Outcome slow = run(false);
    // Saved now because the second run resets the fake's state and its counters with it.
    const int slow_ranges = st().range_calls;
    const Outcome fast = run(true);
    EXPECT_EQ(fast.runs, slow.runs);
    EXPECT_EQ(fast.pages, slow.pages);
    EXPECT_EQ(fast.range_counts, slow.range_counts);
    EXPECT_EQ(fast.heights, slow.heights);
    EXPECT_EQ(fast.glyphs, slow.glyphs);
    EXPECT_EQ(fast.made, slow.made);
    EXPECT_EQ(fast.maps, slow.maps);
    // Three window fonts and the four fallback faces each read once; without names, every switch.
    EXPECT_EQ(st().range_calls, 3 + FONTLINK_FACE_COUNT + 1);
    // Three passes over five texts in three fonts are 45 walks, and without identification each
    // reads the window font's ranges again.
    EXPECT_GT(slow_ranges, 3 * 15);
}

// A handle given again to another font (the first one deleted) names the new font's facts.
TEST_F(FontlinkTest, AHandleGivenToAnotherFontIsNotTakenForTheOldOne)
{
    reset(true);
    const std::wstring privet = L"\u043F\u0440\u0438";
    EXPECT_EQ(walk(privet), (std::vector<std::pair<int, std::string>>{{3, "Mapped"}}));
    Font other;
    other.face = "Other";
    other.scripts = LATIN | CYRILLIC;
    // The handle stays 1 while the font behind it changes. Facts remembered by handle alone would
    // still say that Cyrillic is not covered and give "Mapped".
    st().fonts[1] = other;
    st().current = 1;
    EXPECT_EQ(walk(privet), (std::vector<std::pair<int, std::string>>{{3, "Other"}}));
    EXPECT_STREQ(fontlink_entry(0)->face, "Other");
}

TEST_F(FontlinkTest, FillWalksTheWholeTextAndLeavesTheWindowFont)
{
    st().face_scripts["Tahoma"] = CYRILLIC;
    const std::wstring text = L"ab\u043F\u0440" + nihao;
    EXPECT_EQ(text_draw_with_fallback(dc(), text.c_str(), (int)text.size(), 0, "measuretext fill", 1), 2);
    EXPECT_EQ(selected_face(), "Window");
    // The fill has already found the fonts for all three runs, so the walk that follows may
    // neither make nor map another.
    const int made = st().made, maps = st().map1_calls + st().map2_calls;
    EXPECT_EQ(walk(text), (std::vector<std::pair<int, std::string>>{{2, "Window"}, {2, "Tahoma"}, {2, "Mapped"}}));
    EXPECT_EQ(st().made, made);
    EXPECT_EQ(st().map1_calls + st().map2_calls, maps);
}

}  // namespace
