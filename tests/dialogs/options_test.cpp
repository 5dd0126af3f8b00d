// The options dialog's category list, its working copies and the Connect pages' text rules,
// apart from the window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/ini_temp.h"
#include "core/options.h"
#include "core/settings_folder.h"
#include "core/resstr.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/options.h"
#include "irc/services.h"
#include "media/services.h"

namespace {

// Feeds the caption texts through the string-loader hook, so expected lists can be written in
// plain words. It finds the category row that owns the id, copies that row's name and returns its
// length; another source or an unknown id gives 0.
int options_test_strings(int source, int id, char *out, int size)
{
    if (source != 1)
        return 0;
    for (int row = 0; row < OPTIONS_CATEGORY_COUNT; row++)
        if (options_categories[row].caption_id == id) {
            // Indexed by category row, so the order must match options_categories. A row added
            // there needs its name at the same position here: row 19 is Folders, row 12 is Sounds.
            static const char *const names[OPTIONS_CATEGORY_COUNT] = {
                "Connect", "Servers", "Options", "Local Info", "Identd", "Firewall", "IRC",
                "Options", "Messages", "Catcher", "Logging", "Flood", "Sounds", "Requests",
                "Speech", "Mouse", "Drag-drop", "DCC", "Options", "Folders", "Ignore",
                "Fserve", "Server", "Display", "Options", "Other", "Lock"};
            snprintf(out, (size_t)size, "%s", names[row]);
            // Measured after snprintf, so a name cut to fit the buffer reports the length actually
            // stored.
            return (int)strlen(out);
        }
    return 0;
}

struct OptionsList_ : ::testing::Test {
    // Initialised when the fixture is constructed, before SetUp overwrites the global, so TearDown
    // can put the real value back.
    int saved_agent = agent_server_usable;
    void SetUp() override
    {
        res_set_string_loader(options_test_strings);
        options_reset_defaults();
        // Without the agent server the list has no Speech entry, so entry indexes are the same on
        // every machine unless a test turns it on.
        agent_server_usable = 0;
    }
    void TearDown() override
    {
        res_set_string_loader(nullptr);
        agent_server_usable = saved_agent;
        // Building a list can itself change the remembered group states, so the options are reset
        // after each test as well as before it.
        options_reset_defaults();
    }
    // The list as "Caption/flags" items, children marked with '-'.
    static std::vector<std::string> shown(const OptionsList &list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < list.count; i++) {
            const TabPage &p = list.pages[i];
            std::string item = (p.flags & TAB_CATEGORY_CHILD) ? "-" : "";
            item += p.caption;
            if (p.flags & TAB_CATEGORY_EXPANDED)
                item += "(open)";
            if (p.flags & TAB_CATEGORY_COLLAPSED)
                item += "(shut)";
            out.push_back(item);
        }
        return out;
    }
};

TEST_F(OptionsList_, FreshSettingsShowConnectOpenAndTheOtherGroupsShut)
{
    OptionsList list = {};
    // The window value is only carried into the entries and compared below. Mode 1 builds the list
    // from the stored group states; the last two arguments are a requested page code, 0 for none,
    // and the entry that mode 2 toggles.
    options_build_entries(&list, (HWND)1, 1, 0, 0);
    const std::vector<std::string> expected = {"Connect(open)", "-Servers", "-Options", "-Local Info", "-Identd",
                                               "-Firewall", "IRC(shut)", "Sounds(shut)", "Mouse(shut)",
                                               "DCC(shut)", "Display(shut)", "Other(shut)"};
    EXPECT_EQ(expected, shown(list));
    EXPECT_EQ(0, list.current);
    EXPECT_TRUE(list.pages[list.count - 1].flags & TAB_LAST);
    // The entry after the last has a null window, so the pages array needs room for one more than
    // count.
    EXPECT_EQ(nullptr, list.pages[list.count].window);
    for (int i = 0; i < list.count; i++) {
        EXPECT_EQ((HWND)1, list.pages[i].window);
        EXPECT_EQ(1, list.pages[i].pages_active);
        EXPECT_EQ(0, list.pages[i].custom_tabs);
    }
}

TEST_F(OptionsList_, RequestedPagesOpenTheirGroupAndBecomeCurrent)
{
    // Codes 1, 5 and 6 lead to a group's own entry, which is not a child, so the group column is
    // only checked for the other codes.
    const struct {
        int code;
        const char *caption;
        OptionKey group;
    } cases[] = {
        {1, "Connect", OPT_OPTIONS_CONNECT_OPEN}, {2, "Local Info", OPT_OPTIONS_CONNECT_OPEN},
        {3, "Identd", OPT_OPTIONS_CONNECT_OPEN},  {4, "Catcher", OPT_OPTIONS_IRC_OPEN},
        {5, "DCC", OPT_OPTIONS_DCC_OPEN},         {6, "Display", OPT_OPTIONS_DISPLAY_OPEN},
        {7, "Ignore", OPT_OPTIONS_DCC_OPEN},      {8, "Servers", OPT_OPTIONS_CONNECT_OPEN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        options_reset_defaults();
        // Connect is open by default. Shutting it first means codes 2, 3 and 8 pass only if the
        // request itself opens the group.
        option_set(OPT_OPTIONS_CONNECT_OPEN, 0);
        OptionsList list = {};
        options_build_entries(&list, (HWND)1, 1, c.code, 0);
        EXPECT_STREQ(c.caption, list.pages[list.current].caption);
        // A child's group was opened and is remembered open.
        if (list.pages[list.current].flags & TAB_CATEGORY_CHILD) {
            EXPECT_EQ(1, option_get(c.group));
        }
    }
}

TEST_F(OptionsList_, DccRequestKeepsARememberedPageInsideTheOpenDccGroup)
{
    option_set(OPT_OPTIONS_DCC_OPEN, 1);
    OptionsList list = {};
    options_build_entries(&list, (HWND)1, 1, 0, 0);
    // Turns a table row into its present list index, or -1 while its group is shut. With Connect
    // and DCC open, Folders is row 19 but entry 11.
    const int folders = options_entry_of_row(&list, 19);
    ASSERT_GT(folders, 0);
    // The remembered page is stored as a list index, not a table row, so it only fits a list with
    // the same groups open.
    option_set(OPT_OPTIONS_PAGE, folders);
    options_build_entries(&list, (HWND)1, 1, 5, 0);
    EXPECT_STREQ("Folders", list.pages[list.current].caption);
    // Without a remembered page inside the group the group's own page is shown.
    option_set(OPT_OPTIONS_PAGE, 0);
    options_build_entries(&list, (HWND)1, 1, 5, 0);
    EXPECT_STREQ("DCC", list.pages[list.current].caption);
}

TEST_F(OptionsList_, TogglingFollowsTheCurrentEntryAndRemembersTheState)
{
    OptionsList list = {};
    options_build_entries(&list, (HWND)1, 1, 0, 0);
    // Open DCC (below the current entry): the current entry stays where it is.
    list.current = options_entry_of_row(&list, 1);  // Servers
    const int dcc = options_entry_of_row(&list, OPTIONS_ROW_DCC);
    // Mode 2 flips the group at the given entry, here index 9. Its children are inserted after it,
    // so Servers keeps index 1.
    options_build_entries(&list, (HWND)1, 2, 0, dcc);
    EXPECT_EQ(1, option_get(OPT_OPTIONS_DCC_OPEN));
    EXPECT_EQ(options_entry_of_row(&list, 1), list.current);
    EXPECT_GE(options_entry_of_row(&list, OPTIONS_ROW_DCC_IGNORE), 0);
    // Folding Connect while its child is current makes the group current.
    options_build_entries(&list, (HWND)1, 2, 0, 0);
    EXPECT_EQ(0, option_get(OPT_OPTIONS_CONNECT_OPEN));
    EXPECT_EQ(0, list.current);
    EXPECT_EQ(-1, options_entry_of_row(&list, 1));
    // Toggling an entry that is no group changes nothing.
    const int before = list.count;
    // The index has to be looked up again, because folding Connect removed five entries and moved
    // Ignore from 12 to 7.
    options_build_entries(&list, (HWND)1, 2, 0, options_entry_of_row(&list, OPTIONS_ROW_DCC_IGNORE));
    EXPECT_EQ(before, list.count);
}

TEST_F(OptionsList_, TheSpeechPageExistsOnlyWithTheAgentServer)
{
    option_set(OPT_OPTIONS_SOUNDS_OPEN, 1);
    OptionsList without = {}, with = {};
    options_build_entries(&without, (HWND)1, 1, 0, 0);
    // Switched between the two builds, so the lists differ by the Speech entry alone: Mouse is
    // entry 9 without it and 10 with it.
    agent_server_usable = 1;
    options_build_entries(&with, (HWND)1, 1, 0, 0);
    EXPECT_EQ(without.count + 1, with.count);
    const int sounds = options_entry_of_row(&with, 12);
    EXPECT_STREQ("Requests", with.pages[sounds + 1].caption);
    EXPECT_STREQ("Speech", with.pages[sounds + 2].caption);
    EXPECT_EQ(options_entry_of_row(&without, 15) + 1, options_entry_of_row(&with, 15));
    // Requests is then the last child of Sounds without it.
    EXPECT_STREQ("Mouse", without.pages[options_entry_of_row(&without, 12) + 2].caption);
}

TEST_F(OptionsList_, TypeAheadFindsTheNextEntryByItsFirstLetter)
{
    option_set(OPT_OPTIONS_DCC_OPEN, 1);
    OptionsList list = {};
    options_build_entries(&list, (HWND)1, 1, 0, 0);
    const int dcc = options_entry_of_row(&list, OPTIONS_ROW_DCC);
    // With DCC open, DCC is entry 9 and Display entry 15. The search starts after the given entry,
    // so 'd' on DCC moves to Display, and 'f' from 0 meets Firewall at 5 before Folders at 11.
    const struct {
        int from;
        int ch;
        const char *caption;  // null: no move
    } cases[] = {
        {0, 'd', "DCC"},
        {0, 'D', "DCC"},
        {dcc, 'd', "Display"},
        {options_entry_of_row(&list, OPTIONS_ROW_DISPLAY), 'd', "DCC"},  // wraps
        {0, 'f', "Firewall"},
        {0, 'z', nullptr},
        {0, '1', nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(1, (char)c.ch) + std::to_string(c.from));
        const int next = options_type_ahead(&list, c.from, c.ch);
        if (!c.caption)
            EXPECT_EQ(-1, next);
        else
            EXPECT_STREQ(c.caption, next >= 0 ? list.pages[next].caption : "(none)");
    }
}

TEST(OptionsText, DefaultPortTexts)
{
    // A leading plus is kept and text after the digits is dropped, so "6669x" gives 6669. No
    // digits, zero, a negative number or one above 65535 falls back to 6667, and a lone plus is
    // not kept.
    const struct {
        const char *typed, *stored;
    } cases[] = {
        {"+6697", "+6697"}, {" 7000 ", "7000"}, {"abc", "6667"}, {"0", "6667"},  {"-5", "6667"},
        {"", "6667"},       {"  +7000", "+7000"}, {"6669x", "6669"}, {"70000", "6667"}, {"+", "6667"},
    };
    for (const auto &c : cases) {
        char out[BUF_NAME];
        options_default_port(c.typed, out, sizeof out);
        EXPECT_STREQ(c.stored, out) << c.typed;
    }
}

TEST(OptionsText, FirewallTypeAndSwitchesRoundTrip)
{
    for (int server = 0; server < 2; server++)
        for (int dcc = 0; dcc < 2; dcc++) {
            // Starting from -1, a switch that was left unwritten cannot pass for 0 or 1.
            int s = -1, d = -1;
            options_firewall_switches(options_firewall_type(server, dcc), &s, &d);
            EXPECT_EQ(server, s);
            EXPECT_EQ(dcc, d);
        }
    // Starting from 1 shows that a missing selection clears both switches instead of leaving them
    // alone.
    int s = 1, d = 1;
    options_firewall_switches(-1, &s, &d);  // no selection
    EXPECT_EQ(0, s + d);
}

TEST(OptionsText, EmailIsItsFirstWordWithoutControlCodes)
{
    char out[BUF_NAME];
    options_email_word("  tu@example.org extra", out, sizeof out);
    EXPECT_STREQ("tu@example.org", out);
    // The literal is split because a hex escape takes in every hex digit after it: unsplit, the 4
    // and the "a" of "ample" would join the codes before them. The 4 is the colour number of code
    // 3 and goes with it.
    options_email_word("\x02tu\x03" "4@ex\x0f" "ample.org", out, sizeof out);
    EXPECT_STREQ("tu@example.org", out);
}

// A commit copies the working perform list: the dialog keeps its own, so a second commit
// (after a Connect that left the dialog open) applies the same list, and dropping the
// dialog's copies leaves the live list alone.
TEST(OptionsWorking, PerformCommitCopiesAndCancelFreesOnlyTheDialogsCopy)
{
    IniTemp t{"options-perform"};
    char saved_folder[BUF_PATH];
    buf_copy(saved_folder, settings_folder);
    // The commit writes perform.ini to the settings folder, so that is pointed at the temporary
    // one, where the file is read back below.
    buf_copy(settings_folder, t.folder.c_str());
    TextLine *saved = perform_list;
    // The live list is set aside, not freed, so the counts below start from an empty list and the
    // original can return at the end.
    perform_list = nullptr;
    perform_list = list_append(perform_list, "LocalNet,/join #a", 0);
    options_working_load();
    ASSERT_NE(nullptr, options_working.perform.list);
    EXPECT_NE(perform_list, options_working.perform.list);
    // Only the working copy gets the second line; the live list reaches two lines through the
    // commit.
    options_working.perform.list = list_append(options_working.perform.list, "LocalNet,/join #b", 0);
    options_working_commit_perform();
    ASSERT_EQ(2, list_count(perform_list));
    // The count must stay at 2: a commit that appended would give 4, and one that handed over its
    // own list would leave nothing separate to commit again.
    options_working_commit_perform();
    EXPECT_EQ(2, list_count(perform_list));
    EXPECT_NE(perform_list, options_working.perform.list);
    options_working_free();
    EXPECT_EQ(nullptr, options_working.perform.list);
    ASSERT_EQ(2, list_count(perform_list));
    EXPECT_STREQ("LocalNet,/join #b", perform_list->next->text);
    EXPECT_NE(std::string::npos, t.read("perform.ini").find("LocalNet,/join #b"));
    // The test's own lines are freed before the saved pointer goes back, otherwise the original
    // list would be the one freed.
    list_free(&perform_list);
    perform_list = saved;
    buf_copy(settings_folder, saved_folder);
}

}  // namespace
