// The speech page's rules apart from its controls: lexicon words as typed, list items and
// lines, the language list and the value ranges of the speech dialog's lists.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "core/text.h"
#include "dialogs/speechpage.h"

namespace {

TEST(SpeechPage, LexiconWordsAreTrimmedSqueezedAndCutAtTheirComma)
{
    const struct {
        const char *typed, *word, *replacement;
    } cases[] = {
        {"  brb  ", "brb", "brb"},
        {"be   right    back", "be right back", "be right back"},
        {"lol, x", "lol", "lol"},
        // The word is cut after squeezing, the replacement before: the blank before the
        // comma stays in the word.
        {" a  ,b", "a ", "a"},
        {",x", "", ""},
        {"   ", "", ""},
    };
    for (const auto &k : cases) {
        char word[BUF_NAME], replacement[BUF_NAME];
        buf_copy(word, k.typed);
        buf_copy(replacement, k.typed);
        lexicon_clean_word(word);
        lexicon_clean_replacement(replacement);
        EXPECT_STREQ(k.word, word) << "[" << k.typed << "]";
        EXPECT_STREQ(k.replacement, replacement) << "[" << k.typed << "]";
    }
}

TEST(SpeechPage, LexiconLinesAndListItemsSwapTheirFirstSeparator)
{
    char out[BUF_LINE];
    EXPECT_EQ(1, lexicon_item_of_line("brb,be right back, ok", out, BUF_LINE));
    EXPECT_STREQ("brb\tbe right back, ok", out);
    EXPECT_EQ(1, lexicon_line_of_item("lol\t", out, BUF_LINE));
    EXPECT_STREQ("lol,", out);
    EXPECT_EQ(1, lexicon_line_of_item("a\tb\tc", out, BUF_LINE));
    EXPECT_STREQ("a,b\tc", out);
    EXPECT_EQ(0, lexicon_item_of_line("nocomma", out, BUF_LINE));
    EXPECT_EQ(0, lexicon_line_of_item("notab", out, BUF_LINE));
}

std::map<int, const char *> language_names;
int language_name(int id, char *out, int size)
{
    auto it = language_names.find(id);
    if (it == language_names.end())
        return 0;
    buf_copy(out, size, it->second);
    return 1;
}

TEST(SpeechPage, LanguagesAreNamedOnceSortedAndPicked)
{
    // 2057 reads like the system's language and is left out; of the two "Portuguese" the
    // later id in the fixed order (1046 after 2070) is kept.
    language_names = {{1033, "English"}, {2057, "english"}, {1031, "German"}, {2070, "Portuguese"},
                      {1046, "portuguese"}, {1036, "French"}, {3082, "Spanish"}};
    SpeechLanguage list[SPEECH_LANGUAGE_IDS];
    const int count = speech_language_list(language_name, 1033, list, SPEECH_LANGUAGE_IDS);
    ASSERT_EQ(5, count);
    const char *names[] = {"English", "French", "German", "portuguese", "Spanish"};
    const int ids[] = {1033, 1036, 1031, 1046, 3082};
    for (int i = 0; i < count; i++) {
        EXPECT_STREQ(names[i], list[i].name) << i;
        EXPECT_EQ(ids[i], list[i].id) << i;
    }
    const struct {
        int lang, item, lang_after;
    } picks[] = {{1031, 2, 1031}, {1049, 0, 1033}, {0, 0, 1033}};
    for (const auto &p : picks) {
        int lang = p.lang;
        EXPECT_EQ(p.item, speech_language_pick(list, count, &lang)) << p.lang;
        EXPECT_EQ(p.lang_after, lang) << p.lang;
    }
    // Without any English the first item is shown and the language is left to OK.
    int lang = 1049;
    EXPECT_EQ(0, speech_language_pick(list + 1, 3, &lang));
    EXPECT_EQ(1049, lang);
    EXPECT_EQ(-1, speech_language_pick(list, 0, &lang));
    // At most `most` entries, whatever the system names.
    EXPECT_EQ(2, speech_language_list(language_name, 1033, list, 2));
}

TEST(SpeechPage, ListValuesOutsideTheirRangeTakeTheFallback)
{
    EXPECT_EQ(150, speechpage_in_range(9, 10, 250, 150));
    EXPECT_EQ(10, speechpage_in_range(10, 10, 250, 150));
    EXPECT_EQ(250, speechpage_in_range(250, 10, 250, 150));
    EXPECT_EQ(100, speechpage_in_range(55 * 3, 10, 100, 100));
}

}  // namespace
