// The Display and Other groups' value rules, the window-order list with its section, the
// [styles] writer against its reader, and the Lock page's channel and flag rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/settings_folder.h"
#include "core/textline.h"
#include "dialogs/optpages.h"
#include "dialogs/services.h"
#include "app/winlayout.h"

namespace {

// Points settings_main_file at a temporary quib.ini holding the given text for as long as the
// object lives. The destructor puts the old path back, so a test can leave early through an ASSERT
// without later tests reading its file.
struct OptPagesMainFile {
    IniTemp t;
    char saved[BUF_PATH];
    explicit OptPagesMainFile(const std::string &text) : t("optpages")
    {
        buf_copy(saved, settings_main_file);
        t.write("quib.ini", text);
        buf_copy(settings_main_file, t.path("quib.ini").c_str());
        // Dropped after the switch so that the reads that follow come from the text just written,
        // not from anything cached earlier.
        ini_cache_drop_all();
    }
    ~OptPagesMainFile()
    {
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved);
    }
    std::string read()
    {
        // Values written through the ini functions may still be waiting in the cache, so they are
        // flushed before the file's text is read.
        ini_flush_all();
        return t.read("quib.ini");
    }
};

TEST(WindowOrder, TypeNamesGiveKindsAndOtherTextsAreWindowNames)
{
    // The whole text decides, without regard to case. "Message Window" in the singular is a type,
    // kind 2 and subtype 2, while "Channel Window" without its s is taken as a window's name and
    // gets kind 0.
    const struct {
        const char *text;
        int kind, subtype;
    } cases[] = {
        {"Channel Windows", 1, 0}, {"channel windows", 1, 0}, {"Get Windows", 3, 2}, {"Send Windows", 3, 1},
        {"Message Window", 2, 2},  {"Query Windows", 2, 1},   {"Chat Windows", 2, 3}, {"Fserve Windows", 2, 4},
        {"Channels List", 4, 0},   {"Urls List", 6, 0},       {"Notify List", 7, 0},  {"Links List", 8, 0},
        {"Custom Windows", 9, 0},  {"#mychan", 0, 0},         {"Channel Window", 0, 0},
    };
    TextLine *list = nullptr;
    for (const auto &c : cases)
        list = list_append(list, c.text, 77);
    order_assign_kinds(list);
    const TextLine *e = list;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Stops the test if the list is shorter than the table, since the next lines read through
        // e.
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(c.kind, e->tag);
        EXPECT_EQ(c.subtype, e->num1);
        e = e->next;
    }
    list_free(&list);
}

TEST(WindowOrder, SectionIsReadUpToTheFirstGapAndWrittenWithoutStaleKeys)
{
    // There is no n3, so reading ends after n2 and the n4 entry is not taken: three entries, not
    // four.
    OptPagesMainFile f("[order]\r\nn0=Get Windows\r\nn1=#mychan\r\nn2=Message Window\r\nn4=Query Windows\r\n");
    order_read_settings();
    ASSERT_EQ(3, list_count(window_order_list));
    EXPECT_EQ(3, window_order_list->tag);
    EXPECT_EQ(2, window_order_list->num1);
    EXPECT_EQ(0, window_order_list->next->tag);
    // Removing the middle entry leaves two keys: n2 goes.
    window_order_list = list_remove(window_order_list, window_order_list->next);
    order_write_settings();
    const std::string text = f.read();
    EXPECT_NE(std::string::npos, text.find("n0=Get Windows")) << text;
    // Entries are numbered by their place in the list, so "Message Window" moves from n2 to n1
    // once "#mychan" is gone.
    EXPECT_NE(std::string::npos, text.find("n1=Message Window")) << text;
    EXPECT_EQ(std::string::npos, text.find("n2=")) << text;
    // The list is global; entries left here would still be in it when the next test starts.
    list_free(&window_order_list);
}

TEST(Styles, WriterGivesBackWhatTheReaderTakes)
{
    // The third case has no color key at all; the writer is still expected to put color=default in
    // the file.
    const struct {
        const char *section;
        const char *colour;
    } cases[] = {
        {"thin=0\r\nsize=1\r\nfont=0\r\nbuttons=1\r\ncolor=default\r\n", "color=default"},
        {"thin=3\r\nsize=5\r\nfont=1\r\nbuttons=0\r\ncolor=12345\r\n", "color=12345"},
        {"thin=2\r\nsize=3\r\nfont=1\r\nbuttons=1\r\n", "color=default"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.section);
        // Made inside the loop so that each case gets a new file and the old path is back before
        // the next one.
        OptPagesMainFile f(std::string("[styles]\r\n") + c.section);
        styles_read_settings();
        // What the first read made of the section is the reference. The test compares two reads
        // with each other, so it holds whatever gap or border a stored number turns into.
        const int border = win_style_border, gap = win_style_gap, font = styles_font, buttons = styles_buttons;
        const COLORREF colour = win_style_gap_colour;
        styles_write_settings();
        const std::string text = f.read();
        EXPECT_NE(std::string::npos, text.find(c.colour)) << text;
        // Without this the second read could be answered from memory and would prove nothing about
        // the written text.
        ini_cache_drop_all();
        styles_read_settings();
        EXPECT_EQ(border, win_style_border);
        EXPECT_EQ(gap, win_style_gap);
        EXPECT_EQ(font, styles_font);
        EXPECT_EQ(buttons, styles_buttons);
        EXPECT_EQ(colour, win_style_gap_colour);
    }
}

TEST(Styles, ACopyCommitAsksForTheRedisplayItsValuesNeed)
{
    // The commit's result is a set of bits: 0 when nothing differs, 1 for a new colour, 4 for a
    // new style. Going from the default to 12345 gives both, 1 + 4 = 5; going on to 54321 gives
    // only 1, and a new size only 4.
    OptPagesMainFile f("[styles]\r\nthin=1\r\nsize=2\r\ncolor=default\r\n");
    styles_read_settings();
    StyleCopy copy;
    style_copy_load(&copy);
    EXPECT_EQ(0, style_copy_commit(&copy));
    copy.colour_default = 0;
    copy.colour = 12345;
    EXPECT_EQ(5, style_copy_commit(&copy));  // leaving the default is a style change too
    EXPECT_EQ(12345u, win_style_gap_colour);
    copy.colour = 54321;
    EXPECT_EQ(1, style_copy_commit(&copy));
    copy.size = 4;
    EXPECT_EQ(4, style_copy_commit(&copy));
    EXPECT_EQ(4, win_style_gap);
    EXPECT_EQ(4, styles_size);
}

TEST(LockPage, TypedChannelsAreTheirFirstWordAndCompareWithoutCase)
{
    LockCopy copy = {};
    // The inner call runs first, so the list is "#a" and then "#Other".
    copy.channels = list_append(list_append(nullptr, "#a", 0), "#Other", 0);
    // State 0 means no channel typed, 1 one that is not in the list, 2 one that is. The word skips
    // leading blanks and ends at a comma or blank, so "#a,#b" is "#a" and " #c key" is "#c", but
    // ",#a" is empty because the comma comes first.
    const struct {
        const char *typed;
        int state;
        const char *word;
    } cases[] = {
        {"", 0, ""},     {"  ", 0, ""},      {",#a", 0, ""},     {"#b", 1, "#b"},       {"#a", 2, "#a"},
        {"#A", 2, "#A"}, {"#other", 2, "#other"}, {"#a,#b", 2, "#a"}, {"#b,#a", 1, "#b"}, {" #c key", 1, "#c"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        char word[BUF_NAME];
        lock_channel_word(c.typed, word);
        EXPECT_STREQ(c.word, word);
        EXPECT_EQ(c.state, lock_copy_channel_state(&copy, c.typed));
    }
    list_free(&copy.channels);
}

TEST(LockPage, OnlyTheKnownBitsOfBoxesAndListAreTaken)
{
    // The first argument holds the boxes' bits, the second the list's. From the list only 0x200,
    // 0x400, 0x800 and 0x1000 pass, which add up to 0x1e00.
    EXPECT_EQ(0x1e00, lock_page_flags(0, 0xffff));
    EXPECT_EQ(1 | 2 | 4 | 8 | 16 | 32 | 256 | 8192, lock_page_flags(0xffff, 0));
    // 4 is taken from the boxes and 0x200 from the list. The list's 1 is dropped although it is a
    // valid bit for a box, so neither source can set the other's flags.
    EXPECT_EQ(0x204, lock_page_flags(4, 0x200 | 0x8000 | 1));
    LockCopy copy = {};
    EXPECT_EQ(0, lock_copy_locked(&copy));
    copy.old_hash = 7;  // an old hash still stands for a password
    EXPECT_EQ(1, lock_copy_locked(&copy));
}

TEST(DisplayPages, StoredValuesShowAndTypedValuesStore)
{
    // Only 29, 33 and 37 have an item of their own; other stored sizes show item 0.
    const int sizes[][2] = {{29, 0}, {33, 1}, {37, 2}, {30, 0}, {0, 0}, {-1, 0}};
    for (const auto &s : sizes)
        EXPECT_EQ(s[1], display_button_size_item(s[0])) << s[0];
    EXPECT_EQ(37, display_button_size_value(2));
    EXPECT_EQ(29, display_button_size_value(0));
    // An item outside the three gives the small size, not a read past the table.
    EXPECT_EQ(29, display_button_size_value(7));
    // 16 is the last value accepted as it is; 17 and -1 fall back to the second argument.
    EXPECT_EQ(16, display_colour_item(16, 3));
    EXPECT_EQ(3, display_colour_item(17, 3));
    EXPECT_EQ(3, display_colour_item(-1, 3));
    // Results are held between 500 and 30000. Text without a number counts as too small, and a
    // number too long for an int ends at the upper limit.
    const struct {
        const char *typed;
        int lines;
    } buffers[] = {{"100", 500}, {"50000", 30000}, {"5000", 5000}, {"", 500}, {"abc", 500}, {"99999999999", 30000}};
    for (const auto &b : buffers)
        EXPECT_EQ(b.lines, other_buffer_lines(b.typed)) << b.typed;
    char c[BUF_NAME];
    other_command_char("", c);
    EXPECT_STREQ("/", c);
    other_command_char("!x", c);
    EXPECT_STREQ("!", c);
}

// Lists in the dialog's order: joins, parts, quits, kicks, modes, topics, ctcps, nicks.
TEST(EventsDialog, ItemsAndTheValuesTheyStore)
{
    // A list of string ids closed by 0. The longest checked here has four ids and the 0, so eight
    // places are enough.
    int strings[8];
    events_item_strings(0, 1, strings);
    EXPECT_EQ((std::vector<int>{1201, 1202, 1203, 1205}), std::vector<int>(strings, strings + 4));
    EXPECT_EQ(0, strings[4]);
    events_item_strings(2, 0, strings);  // quits add both
    EXPECT_EQ((std::vector<int>{1202, 1203, 1204, 1205, 0}), std::vector<int>(strings, strings + 5));
    events_item_strings(6, 0, strings);  // ctcps cannot hide
    EXPECT_EQ((std::vector<int>{1202, 1203, 0}), std::vector<int>(strings, strings + 3));
    events_item_strings(7, 1, strings);  // nicks never show in status
    EXPECT_EQ((std::vector<int>{1201, 1202, 1205, 0}), std::vector<int>(strings, strings + 4));

    // The stored value is what the display reads: 0 channel, 1 status, 2 both for quits and
    // hide elsewhere, 3 hide for quits; a channel's own values are one more, 0 the default.
    const struct {
        // For example, nicks have no status item, so item 1 of the defaults is "hide" and stores
        // 2. For a channel the default item comes first, "hide" becomes item 2, and the stored
        // value is 2 + 1 = 3.
        int which, item, channel, value;
    } cases[] = {
        {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 2, 0, 2}, {2, 2, 0, 2}, {2, 3, 0, 3}, {6, 1, 0, 1},
        {7, 1, 0, 2}, {7, 0, 1, 0}, {7, 2, 1, 3}, {0, 0, 1, 0}, {0, 3, 1, 3}, {2, 4, 1, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.which << " " << c.item << " " << c.channel);
        EXPECT_EQ(c.value, events_item_value(c.which, c.item, c.channel));
        // The same row is checked backwards, so that a stored value selects the item it came from.
        EXPECT_EQ(c.item, events_value_item(c.which, c.value, c.channel));
    }
}

}  // namespace
