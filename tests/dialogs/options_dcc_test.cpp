// Stored forms of the DCC pages' fields and the working copies of the offer filters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/textline.h"
#include "dialogs/options_dcc.h"
#include "net/netsettings.h"

namespace {

std::vector<std::string> dcc_lines(const TextLine *list)
{
    std::vector<std::string> out;
    for (; list; list = list->next)
        out.push_back(list->text);
    return out;
}

TEST(OptionsDccRules, TypedNumbersAreStoredWithinTheirBounds)
{
    // 544, 546 and 548 have a minimum of 5, while 550 and 519 have one of 1. 521 is held between 1
    // and 20. 527 treats zero and below as 0 and raises anything from 1 to 511 to 512, so 0 stays
    // apart from the smallest real value.
    struct Case {
        int id, typed, stored;
    } cases[] = {
        {544, 3, 5},   {544, 5, 5},   {544, 90, 90}, {546, 0, 5},     {548, -7, 5},  {550, 0, 1},
        {519, 0, 1},   {519, 40, 40}, {521, 0, 1},   {521, 25, 20},   {521, 20, 20}, {527, 100, 512},
        {527, -1, 0},  {527, 0, 0},   {527, 1, 512}, {527, 511, 512}, {527, 512, 512}, {527, 9000, 9000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.stored, options_dcc_bounded(c.id, c.typed)) << c.id << " " << c.typed;
    // Minutes outside 1 to 360 are not moved to the nearest bound: 361 gives 3, not 360.
    for (int typed : {0, -1, 361, 400})
        EXPECT_EQ(3, options_dcc_minutes(typed)) << typed;
    for (int typed : {1, 30, 360})
        EXPECT_EQ(typed, options_dcc_minutes(typed));
}

TEST(OptionsDccRules, TrustedEntriesBecomeMasksAndLevelListsStay)
{
    // An entry with ! or @ is a mask and gets its missing parts: "bob!*" lacks the host and
    // becomes "bob!*@*", while "*@host.example" lacks the nick and gets "*!" in front. Text
    // without either sign stays as typed, commas included. Only the first word of a mask counts,
    // and blanks alone give an empty text.
    struct Case {
        const char *typed, *stored;
    } cases[] = {
        {"bob!*", "bob!*@*"},         {"  bob!*  more", "bob!*@*"}, {"*@host.example", "*!*@host.example"},
        {"friends", "friends"},       {"friends,ops", "friends,ops"}, {"", ""},
        {"   ", ""},
    };
    for (const Case &c : cases) {
        char out[BUF_PATH];
        options_dcc_trusted_entry(c.typed, out);
        EXPECT_STREQ(c.stored, out) << "[" << c.typed << "]";
    }
}

TEST(OptionsDccRules, RuleTextsAreBuiltFromTheFieldsAndBadOnesRefused)
{
    // The table keeps a bare pointer into this string, so the string has to outlive it.
    const std::string long_command(5000, 'x');
    struct Case {
        const char *masks;
        int is_default;
        const char *folder, *program, *command;
        int per_nick;
        int result;
        const char *text;
    } cases[] = {
        {"*.jpg,*.png", 0, "C:\\pics", "", "", 0, 0, "*.jpg,*.pngEXTDIR:C:\\pics\\"},
        {"*.exe more", 0, "C:\\in\\\\", "", "", 0, 0, "*.exeEXTDIR:C:\\in\\"},
        {"*.wav", 0, "C:\\s\\", "C:\\p\\play.exe", "", 1, 0, "*.wavEXTDIR:C:\\s\\EXTAPP:C:\\p\\play.exeEXTOPT:1"},
        {"*.txt", 0, "C:\\t\\", "", "/echo got $1-", 0, 0, "*.txtEXTDIR:C:\\t\\EXTCOM:/echo got $1-"},
        // The default rule keeps its name whatever the masks field says.
        {"*.exe", 1, "C:\\d\\", "", "", 0, 0, "defaultEXTDIR:C:\\d\\"},
        {"", 0, "C:\\d\\", "", "", 0, 1, ""},
        {"  ", 0, "C:\\d\\", "", "", 0, 1, ""},
        {"DEFAULT", 0, "C:\\d\\", "", "", 0, 1, ""},
        {"*.jpg", 0, "", "", "", 0, 2, ""},
        {"*.jpg", 0, "\\\\", "", "", 0, 2, ""},
        {"*.jpg", 0, "C:\\d\\", "", long_command.c_str(), 0, 3, ""},
    };
    for (const Case &c : cases) {
        char out[BUF_LINE];
        EXPECT_EQ(c.result, options_dcc_rule_text(c.masks, c.is_default, c.folder, c.program, c.command, c.per_nick,
                                                  out))
            << c.masks << " " << c.folder;
        EXPECT_STREQ(c.text, out) << c.masks;
    }
}

// Points the settings at a temporary ini file and gives the live lists one known entry each, so
// that commits can write without touching the real settings.
struct OptionsDccWorking : ::testing::Test {
    IniTemp t{"options-dcc"};
    char saved_main[BUF_PATH];
    void SetUp() override
    {
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_main_file, t.path("quib.ini").c_str());
        options_reset_defaults();
        // The old lists are freed first, because the assignments below overwrite the pointers to
        // them.
        list_free(&dcc_trusted_list);
        list_free(&settings_dcc_accept);
        list_free(&settings_dcc_ignore);
        settings_dcc_accept = list_append(nullptr, "*.jpg", 0);
        settings_dcc_ignore = list_append(nullptr, "*.exe", 0);
        dcc_trusted_list = list_append(nullptr, "amy!*@*", 0);
    }
    void TearDown() override
    {
        dcc_options_working_free();
        list_free(&dcc_trusted_list);
        list_free(&settings_dcc_accept);
        list_free(&settings_dcc_ignore);
        // Cached ini contents are dropped while the temporary file is still the current one,
        // before the real path comes back.
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_main);
        options_reset_defaults();
    }
};

TEST_F(OptionsDccWorking, TypeListsAreEditedAsCopiesUntilCommitted)
{
    option_set(OPT_DCC_IGNORE_OPTION, 7);
    dcc_options_working_load();
    // An unknown mode reads 1.
    EXPECT_EQ(1, dcc_options_working.mode);
    // List 1 is the accept list and 2 the ignore list. Adding takes the first word and returns 0
    // for a duplicate in any case, for blanks, and for mode 0, which has no list. Removing ignores
    // case too and returns 0 when nothing matches.
    EXPECT_EQ(1, dcc_options_type_add(1, "*.exe more"));
    EXPECT_EQ(0, dcc_options_type_add(1, "*.EXE"));
    EXPECT_EQ(0, dcc_options_type_add(1, "   "));
    EXPECT_EQ(0, dcc_options_type_add(0, "*.zip"));
    EXPECT_EQ(0, dcc_options_type_remove(2, "*.zip"));
    EXPECT_EQ(1, dcc_options_type_remove(2, "*.Exe"));
    EXPECT_EQ((std::vector<std::string>{"*.jpg", "*.exe"}), dcc_lines(dcc_options_working.accept));
    EXPECT_TRUE(dcc_lines(dcc_options_working.ignore).empty());
    // The live lists are untouched until the commit.
    EXPECT_EQ((std::vector<std::string>{"*.jpg"}), dcc_lines(settings_dcc_accept));
    EXPECT_EQ((std::vector<std::string>{"*.exe"}), dcc_lines(settings_dcc_ignore));
    dcc_options_working.mode = 2;
    // The commit copies the mode and both lists, including the one that the chosen mode does not
    // use.
    dcc_options_commit_filters(1, 3);
    EXPECT_EQ(2, option_get(OPT_DCC_IGNORE_OPTION));
    EXPECT_EQ((std::vector<std::string>{"*.jpg", "*.exe"}), dcc_lines(settings_dcc_accept));
    EXPECT_TRUE(dcc_lines(settings_dcc_ignore).empty());
}

TEST_F(OptionsDccWorking, TheTrustedListIsSavedAndTheCountdownRestartsOnlyOnAChange)
{
    option_set(OPT_DCC_IGNORE_OPTION, 1);
    option_set(OPT_DCC_IGNORE_TIMED, 1);
    option_set(OPT_DCC_IGNORE_MINUTES, 3);
    option_set(OPT_DCC_IGNORE_COUNTDOWN, 17);
    dcc_options_working_load();
    dcc_options_working.trusted = list_append(dcc_options_working.trusted, "bob!*@*", 0);
    dcc_options_working.trusted_only = 1;
    dcc_options_working.ask_untrusted = 1;
    dcc_options_commit_filters(1, 3);
    // Switch, minutes and mode equal the stored ones, so the count stays at 17 even though the
    // trusted list and both boxes changed.
    EXPECT_EQ(17, option_get(OPT_DCC_IGNORE_COUNTDOWN));
    EXPECT_EQ(1, option_get(OPT_DCC_TRUSTED_ONLY));
    EXPECT_EQ(1, option_get(OPT_DCC_OFFER_SWITCH));
    EXPECT_EQ((std::vector<std::string>{"amy!*@*", "bob!*@*"}), dcc_lines(dcc_trusted_list));
    char text[BUF_LINE];
    // Entries are numbered from zero, so n1 is the newly added second one.
    ini_read("trusted", "n1", "", text, sizeof text, settings_main_file);
    EXPECT_STREQ("bob!*@*", text);
    // The rows build on one another, since each commit is compared with what the row before it
    // stored. The third differs from the second only in the switch and the fourth from the third
    // only in the mode. A restart sets minutes times 60, so 10 minutes give 600.
    struct Change {
        int timed, minutes, mode, countdown, stored_minutes;
    } changes[] = {
        {1, 400, 1, 180, 3},  // out of range: 3, unchanged, so the count goes on
        {1, 10, 1, 600, 10},  // new minutes
        {0, 10, 1, 600, 10},  // the switch
        {0, 10, 2, 600, 10},  // the mode
    };
    for (const Change &c : changes) {
        // In the ten-minute rows a count that was not restarted would still read 180 instead of
        // 600.
        option_set(OPT_DCC_IGNORE_COUNTDOWN, 180);
        dcc_options_working.mode = c.mode;
        dcc_options_commit_filters(c.timed, c.minutes);
        EXPECT_EQ(c.countdown, option_get(OPT_DCC_IGNORE_COUNTDOWN)) << c.timed << c.minutes << c.mode;
        EXPECT_EQ(c.stored_minutes, option_get(OPT_DCC_IGNORE_MINUTES));
        EXPECT_EQ(c.timed, option_get(OPT_DCC_IGNORE_TIMED));
    }
}

}  // namespace
