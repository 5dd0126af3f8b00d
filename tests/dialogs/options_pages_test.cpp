// Stored forms of the IRC, Sounds and Mouse groups' fields and the drop-rule working copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/textline.h"
#include "dialogs/options.h"
#include "dialogs/options_pages.h"
#include "media/services.h"

namespace {

// A vector lets a whole list be compared in one expectation. A null list gives an empty vector.
std::vector<std::string> rules_of(const TextLine *list)
{
    std::vector<std::string> out;
    for (; list; list = list->next)
        out.push_back(list->text);
    return out;
}

TEST(OptionsPagesRules, StampFormatsAreTidiedAndNeverEmpty)
{
    struct Case {
        const char *typed;
        const char *stored;
    } cases[] = {
        {"", "[HH:nn]"},
        {"   ", "[HH:nn]"},
        {"  [HH:nn   ss] ", "[HH:nn ss]"},
        {"<HH:nn:ss>", "<HH:nn:ss>"},
        {nullptr, "[HH:nn]"},
    };
    // Blank, empty and null input take the default, while other text is trimmed and its inner runs
    // of blanks become one.
    for (const Case &c : cases) {
        char out[BUF_NAME];
        options_stamp_format(c.typed, out);
        EXPECT_STREQ(c.stored, out) << (c.typed ? c.typed : "null");
    }
    // At most 256 characters are kept.
    char out[BUF_NAME];
    options_stamp_format(std::string(400, 'H').c_str(), out);
    EXPECT_EQ(std::string(BUF_NAME_CAP, 'H'), out);
}

TEST(OptionsPagesRules, AutomaticLoggingItemsAndSwitches)
{
    // The four pairs of switches must survive the way to an item and back. The item is 1 for
    // channels plus 2 for chats.
    for (int channels = 0; channels < 2; channels++)
        for (int chats = 0; chats < 2; chats++) {
            const int item = options_autolog_item(channels, chats);
            // Starting from -1 shows that both outputs are written, also when the answer is 0.
            int c = -1, q = -1;
            options_autolog_switches(item, &c, &q);
            EXPECT_EQ(channels, c);
            EXPECT_EQ(chats, q);
        }
    EXPECT_EQ(3, options_autolog_item(1, 1));
    EXPECT_EQ(1, options_autolog_item(1, 0));
    // A nonzero switch counts as on whatever its size: 5 gives item 2, the same as 1 would.
    EXPECT_EQ(2, options_autolog_item(0, 5));
    // No selection or anything else: both off.
    for (int item : {-1, 0, 4, 99}) {
        int c = -1, q = -1;
        options_autolog_switches(item, &c, &q);
        EXPECT_EQ(0, c) << item;
        EXPECT_EQ(0, q) << item;
    }
}

TEST(OptionsPagesRules, SoundCaptionsAreComparedWithoutCase)
{
    EXPECT_EQ(0, options_sound_kind("no SOUND", "No sound", "Beep"));
    EXPECT_EQ(1, options_sound_kind("BEEP", "No sound", "Beep"));
    EXPECT_EQ(2, options_sound_kind("C:\\waves\\beep.wav", "No sound", "Beep"));
    // Empty text is not the no-sound caption. It falls through to the file kind like other
    // unmatched text.
    EXPECT_EQ(2, options_sound_kind("", "No sound", "Beep"));
}

TEST(OptionsPagesRules, ClampKeepsValuesInRange)
{
    EXPECT_EQ(100, options_clamp(50, 100, 999));
    EXPECT_EQ(999, options_clamp(5000, 100, 999));
    EXPECT_EQ(300, options_clamp(300, 100, 999));
    EXPECT_EQ(0, options_clamp(-4, 0, 20));
}

TEST(OptionsPagesRules, DropRulesAreTrimmedCollapsedAndEmptyLinesDropped)
{
    // The input mixes the three line endings \r\n, \n and \r. The empty line and the one of three
    // blanks vanish, which leaves three rules.
    TextLine *rules = options_drop_rules_parse("  *.txt:/play   $1  \r\n\r\n   \n*.wav:/sound  $1 $2-\r*.*:x");
    EXPECT_EQ(std::vector<std::string>({"*.txt:/play $1", "*.wav:/sound $1 $2-", "*.*:x"}), rules_of(rules));
    std::string text;
    options_drop_rules_text(rules, text);
    // The text form ends each rule with \r\n, the last one included.
    EXPECT_EQ("*.txt:/play $1\r\n*.wav:/sound $1 $2-\r\n*.*:x\r\n", text);
    list_free(&rules);
    EXPECT_EQ(nullptr, options_drop_rules_parse(" \r\n \r\n"));
    EXPECT_EQ(nullptr, options_drop_rules_parse(nullptr));
    // A line longer than a list entry holds is cut, not lost.
    rules = options_drop_rules_parse((std::string(5000, 'a') + "\r\nb").c_str());
    // The tail of the long line does not become a rule of its own: the 5000 letters give one entry
    // and "b" the second.
    ASSERT_EQ(2, list_count(rules));
    EXPECT_EQ((size_t)TEXTLINE_MAX, strlen(rules->text));
    list_free(&rules);
}

TEST(OptionsPagesRules, StoringADropListFillsDefaultsAndRefusesOtherRadios)
{
    // The working copies outlive a test, so they are emptied before the first store.
    options_irc_sound_working_free();
    EXPECT_EQ(1, options_drop_store(OPTIONS_DROP_SHIFT, ""));
    EXPECT_EQ(std::vector<std::string>({"*.*:/dcc send $1 $2-"}), rules_of(options_sound_working.drop_shift));
    // A text of line ends alone counts as empty, and the plain list has two default rules where
    // the Shift list has one.
    EXPECT_EQ(1, options_drop_store(OPTIONS_DROP_PLAIN, "\r\n"));
    EXPECT_EQ(std::vector<std::string>({"*.wav:/sound $1 $2-", "*.*:/dcc send $1 $2-"}),
              rules_of(options_sound_working.drop_plain));
    // Storing again replaces the two defaults instead of adding to them.
    EXPECT_EQ(1, options_drop_store(OPTIONS_DROP_PLAIN, " a:b "));
    // An id that is neither of the two radios answers 0 and leaves the stored lists alone.
    EXPECT_EQ(0, options_drop_store(301, "c:d"));
    EXPECT_EQ(std::vector<std::string>({"a:b"}), rules_of(options_sound_working.drop_plain));
    // The live lists get copies: the dialog keeps its own for another OK.
    options_drop_commit();
    EXPECT_EQ(std::vector<std::string>({"a:b"}), rules_of(dragdrop_rules));
    EXPECT_NE(dragdrop_rules, options_sound_working.drop_plain);
    // A second commit replaces the live list, so the rule is not there twice.
    options_drop_commit();
    EXPECT_EQ(std::vector<std::string>({"a:b"}), rules_of(dragdrop_rules));
    // The live lists must still be readable once the working copies are freed, which shows that
    // they share no entries.
    options_irc_sound_working_free();
    EXPECT_EQ(std::vector<std::string>({"*.*:/dcc send $1 $2-"}), rules_of(dragdrop_shift_rules));
    list_free(&dragdrop_rules);
    list_free(&dragdrop_shift_rules);
}

}  // namespace
