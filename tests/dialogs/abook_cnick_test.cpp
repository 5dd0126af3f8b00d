// The Nick colours page's rule texts as the rule dialog builds and reads them, and the
// page's lines made into the rules at OK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/settings_folder.h"
#include "dialogs/abook_cnick.h"
#include "display/cnick.h"
#include "display/services.h"

namespace {

TEST(AbookCnick, RuleDialogBuildsTheRuleText)
{
    struct Case {
        int use_mask;
        const char *mask;
        int use_modes;
        const char *modes;
        int use_levels;
        const char *levels;
        int any, none, bits, colour_item, method;
        const char *idle;
        const char *text;
    } cases[] = {
        // No criterion: any mode and no mode, so every nick matches.
        {0, "", 0, "", 0, "", 0, 0, 0, 5, 0, "never", ",4,,,1,1,0,0,0"},
        // Unchecked boxes count for nothing, whatever they hold.
        {0, "bob", 0, "@", 0, "10", 0, 0, 0, 0, -1, "", ",99,,,1,1,0,0,0"},
        {1, " bob!*@*,, x", 0, "", 0, "", 0, 0, 0, 16, 2, "30", "bob!*@*,15,,,0,0,0,2,30"},
        {0, "", 1, "~&@", 0, "", 0, 0, 0, 1, 1, "-5", ",0,~&@,,0,0,0,1,0"},
        {0, "", 0, "", 1, " 10,,20  30 ", 0, 0, 0, 0, 0, "", ",99,,10 20 30,0,0,0,0,0"},
        {0, "", 0, "", 0, "", 0, 1, 0, 3, 0, "", ",2,,,0,1,0,0,0"},
        {0, "", 0, "", 0, "", 0, 0, 2 | 16, 3, 0, "", ",2,,,0,0,18,0,0"},
    };
    for (const Case &c : cases) {
        AbookCnickForm form{};
        form.use_mask = c.use_mask;
        buf_copy(form.mask, c.mask);
        form.use_modes = c.use_modes;
        buf_copy(form.modes, c.modes);
        form.use_levels = c.use_levels;
        buf_copy(form.levels, c.levels);
        form.any_mode = c.any;
        form.no_mode = c.none;
        form.list_bits = c.bits;
        form.colour_item = c.colour_item;
        form.method = c.method;
        buf_copy(form.idle, c.idle);
        char text[BUF_LINE];
        abook_cnick_form_text(&form, text, sizeof text);
        EXPECT_EQ(std::string(c.text), text) << c.mask << "|" << c.levels;
    }
}

// A stored rule comes back into the fields and gives the same text again; colour 99 is no
// colour item, levels show with commas, and a text that gives nothing does not open.
TEST(AbookCnick, RuleTextReadsBackIntoTheFields)
{
    AbookCnickForm form;
    ASSERT_TRUE(abook_cnick_form_read("bob!*@*,7,@+,10 20,1,0,18,2,40", &form));
    EXPECT_EQ(1, form.use_mask);
    EXPECT_STREQ("bob!*@*", form.mask);
    EXPECT_EQ(1, form.use_modes);
    EXPECT_STREQ("10,20", form.levels);
    EXPECT_EQ(8, form.colour_item);
    EXPECT_EQ(2, form.method);
    EXPECT_EQ(18, form.list_bits);
    EXPECT_STREQ("40", form.idle);
    char text[BUF_LINE];
    abook_cnick_form_text(&form, text, sizeof text);
    EXPECT_STREQ("bob!*@*,7,@+,10 20,1,0,18,2,40", text);

    ASSERT_TRUE(abook_cnick_form_read(",99,,,1,1,0,7,0", &form));
    EXPECT_EQ(0, form.colour_item);
    EXPECT_EQ(0, form.use_mask);
    EXPECT_EQ(0, form.method);
    EXPECT_STREQ("", form.idle);
    EXPECT_FALSE(abook_cnick_form_read("", &form));

    EXPECT_EQ(7, abook_cnick_line_colour("bob,7,,,0,0,0,0,0"));
    EXPECT_EQ(99, abook_cnick_line_colour("bob,99,,,0,0,0,0,0"));
    EXPECT_EQ(99, abook_cnick_line_colour(""));
}

// OK makes the rules from the lines in order, leaves out a line that gives no rule, writes
// [cnicks] without the keys beyond and asks for the nick lists to be recoloured.
TEST(AbookCnick, ApplyingThePageReplacesAndSavesTheRules)
{
    IniTemp t{"abook-cnick"};
    t.write("quib.ini", "[cnicks]\r\nn0=old,1,,,0,0,0,0,0\r\nn1=old2,1,,,0,0,0,0,0\r\nn2=old3,1,,,0,0,0,0,0\r\n");
    char saved_file[BUF_PATH];
    buf_copy(saved_file, settings_main_file);
    buf_copy(settings_main_file, t.path("quib.ini").c_str());
    ini_cache_drop_all();
    CnickRule *saved_rules = cnick_rules;
    cnick_rules = nullptr;
    cnick_load_all();
    ASSERT_EQ(3, cnick_count());
    nicklist_recolour_pending = 0;
    const char *lines[] = {"bob,4,,,0,0,0,0,0", "", ",4,,,1,1,0,0,0"};
    abook_cnick_apply_lines(lines, 3);
    std::vector<std::string> got;
    for (CnickRule *r = cnick_rules; r; r = r->next) {
        char text[BUF_LINE];
        cnick_format(r, text, sizeof text);
        got.push_back(text);
    }
    EXPECT_EQ((std::vector<std::string>{"bob,4,,,0,0,0,0,0", ",4,,,1,1,0,0,0"}), got);
    EXPECT_EQ(1, nicklist_recolour_pending);
    ini_flush_all();
    const std::string ini = t.read("quib.ini");
    EXPECT_NE(std::string::npos, ini.find("n0=bob,4,,,0,0,0,0,0")) << ini;
    EXPECT_NE(std::string::npos, ini.find("n1=,4,,,1,1,0,0,0")) << ini;
    EXPECT_EQ(std::string::npos, ini.find("n2=")) << ini;
    cnick_free_all();
    cnick_rules = saved_rules;
    nicklist_recolour_pending = 0;
    buf_copy(settings_main_file, saved_file);
    ini_cache_drop_all();
}

}  // namespace
