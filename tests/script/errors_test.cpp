/*
 * Checks how script errors are worded, held back and printed. A report without a window leaves its
 * text in script_error_text; script_report_error_location() then adds the line and file, and
 * prints and empties the text once its third argument is 1. A report that names a window prints at
 * once. Printed lines go through record_print() into the list shared with script_test, and message
 * boxes are collected in error_boxes. The fixture keeps one status window in win_list, because an
 * error whose window is not listed is dropped.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/text.h"
#include "display/colour.h"
#include "display/print.h"
#include "events/services.h"
#include "script/errors.h"
#include "script/records.h"
#include "script/services.h"
#include "script/script_fixture.h"
#include "win/window.h"

namespace {

// Shared by all tests in this file, so SetUp() empties it before each one.
std::vector<std::string> error_boxes;

void record_print(HWND window, const char *text, uint32_t colour)
{
    script_test::printed().push_back({window, text, colour});
    // Checked during the print itself: an error must be printed unwrapped even when the user has
    // set a wrap column.
    EXPECT_EQ(print_opts.wrap_column, 0);
}

// Links one zeroed status window into win_list and replaces the printer and the error box with
// recorders.
struct ScriptErrors : ::testing::Test {
    Window *status = nullptr;
    void SetUp() override
    {
        script_test::reset();
        script_print = record_print;
        // Reports another memory error from inside the box. If that were not refused, this
        // callback would call itself without end.
        script_error_box = [](const char *text) {
            error_boxes.push_back(text);
            // A second box while this one is open is refused.
            script_report_command_error(nullptr, nullptr, "again", 5);
        };
        error_boxes.clear();
        status = (Window *)calloc(1, sizeof(Window));
        status->hwnd = (HWND)(uintptr_t)0x5150;
        status->kind = WIN_KIND_STATUS;
        status->next = win_list;
        win_list = status;
    }
    void TearDown() override
    {
        // Restoring status->next is enough as long as the window is still the head of the list, so
        // a test has to remove whatever it adds in front.
        win_list = status->next;
        free(status);
        script_error_box = script_error_box_system;
    }
};

TEST_F(ScriptErrors, CommandErrorTexts)
{
    // Without a name the "/name: " part goes and the message starts with a capital; without a
    // second text the part that needs it is left out. Code 6 takes the name as the whole message.
    // Codes 8 and 99 have no text, and 8 follows a filled case, so it also shows that old text is
    // cleared.
    const struct { const char *name, *second; int code; const char *want; } cases[] = {
        {nullptr, "command", 2, "* Error allocating memory for command"},
        {nullptr, nullptr, 0, ""},
        {"load", "x.txt", 1, "* /load: file not found 'x.txt'"},
        {"load", nullptr, 1, "* /load: file not found"},
        {nullptr, nullptr, 12, "* Not connected to a server"},
        {"join", nullptr, 12, "* /join: not connected to a server"},
        {"set", nullptr, 2, "* /set: error allocating memory"},
        {"a whole message", nullptr, 6, "a whole message"},
        {"x", nullptr, 8, ""},
        {"x", nullptr, 99, ""},
        {"timer", nullptr, 15, "* /timer: cannot be used in an event or from outside"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(script_report_command_error(nullptr, c.name, c.second, c.code), 0);
        EXPECT_STREQ(script_error_text, c.want) << c.code;
    }
    EXPECT_TRUE(script_test::printed().empty());
}

TEST_F(ScriptErrors, LongNamesAreCut)
{
    std::string name(1100, 'n');
    script_report_command_error(nullptr, name.c_str(), nullptr, 6);
    // 1100 characters are cut to 1024 and "..." is added, 1027 in all.
    EXPECT_EQ(std::string(script_error_text), std::string(1024, 'n') + "...");
}

TEST_F(ScriptErrors, WithAWindowPrintsAtOnce)
{
    // A non-zero column gives the check in record_print() something to catch.
    print_opts.wrap_column = 7;
    script_report_command_error(status->hwnd, "echo", nullptr, 0);
    EXPECT_STREQ(script_error_text, "");
    ASSERT_EQ(script_test::printed().size(), 1u);
    EXPECT_EQ(script_test::printed()[0].text, "* /echo: insufficient parameters");
    EXPECT_EQ(script_test::printed()[0].colour, COLOUR_ITEM_REF + COLOUR_INFO);
}

TEST_F(ScriptErrors, MemoryBoxLeavesNothingPending)
{
    script_report_command_error(nullptr, "x", "table", 5);
    ASSERT_EQ(error_boxes.size(), 1u);
    // The box text lacks the "* " that printed errors carry, and nothing is left in
    // script_error_text to be printed a second time.
    EXPECT_EQ(error_boxes[0], "Error allocating memory for table");
    EXPECT_STREQ(script_error_text, "");
    script_report_command_error(nullptr, "x", nullptr, 5);
    // Without a second text code 5 opens no box, so the count stays at 1.
    EXPECT_EQ(error_boxes.size(), 1u);
}

TEST_F(ScriptErrors, IdentifierErrorNamesTheIdentifier)
{
    // The name ends at the bracket, so the message says "$mid" and not the whole unfinished call.
    TextLine *t = list_append(nullptr, "$mid(abc,", 0);
    char scratch[BUF_LINE];
    script_report_identifier_error(t, scratch, 4);
    EXPECT_STREQ(script_error_text, "* Too few parameters: $mid");
    script_report_identifier_error(t, scratch, 77);
    // A code without its own wording falls back to "Invalid format".
    EXPECT_STREQ(script_error_text, "* Invalid format: $mid");
    script_report_identifier_error(nullptr, scratch, 4);
    // With no line to take a name from, the text of the previous error is cleared rather than
    // kept.
    EXPECT_STREQ(script_error_text, "");
    list_free(&t);
}

TEST_F(ScriptErrors, LocationIsAddedOnceAndPrintedAtTheTop)
{
    ScriptFile file{};
    strcpy(file.path, "C:\\quib\\scripts\\test.qbs");
    for (int i = 1; i <= 14; i++)
        file.lines = list_append(file.lines, ("line " + std::to_string(i)).c_str(), 0);
    file.next = remote_files;
    remote_files = &file;
    TextLine *line12 = file.lines;
    for (int i = 1; i < 12; i++)
        line12 = line12->next;

    script_report_command_error(nullptr, "echo", nullptr, 0);
    ExecLocation where{line12, file.lines, nullptr};
    // A third argument of 0 adds the location but prints nothing yet; the last argument ends up in
    // script_error_depth.
    script_report_error_location(status->hwnd, &where, 0, 3);
    EXPECT_EQ(script_error_depth, 3);
    ExecLocation outer{nullptr, nullptr, file.lines->next};
    script_report_error_location(status->hwnd, &outer, 0, 0);
    EXPECT_TRUE(script_test::printed().empty());
    script_report_error_location(status->hwnd, &outer, 1, 0);
    ASSERT_EQ(script_test::printed().size(), 1u);
    // Only the file name is shown, without the folders of its path.
    EXPECT_EQ(script_test::printed()[0].text, "* /echo: insufficient parameters (line 12, test.qbs)");
    EXPECT_EQ(script_test::printed()[0].colour, COLOUR_ITEM_REF + COLOUR_INFO);
    EXPECT_STREQ(script_error_text, "");

    // A typed line is in no file: no location; a break stop prints in the CTCP colour.
    script_report_command_error(nullptr, "* Break: script halted", nullptr, 6);
    ExecLocation typed{nullptr, nullptr, nullptr};
    script_report_error_location(status->hwnd, &typed, 1, 0);
    ASSERT_EQ(script_test::printed().size(), 2u);
    EXPECT_EQ(script_test::printed()[1].text, "* Break: script halted");
    EXPECT_EQ(script_test::printed()[1].colour, COLOUR_ITEM_REF + COLOUR_CTCP);

    // The definition line stands in when the running line was copied out of its file.
    script_report_command_error(nullptr, "echo", nullptr, 0);
    ExecLocation copied{nullptr, nullptr, file.lines->next->next};
    script_report_error_location(status->hwnd, &copied, 1, 0);
    EXPECT_EQ(script_test::printed()[2].text, "* /echo: insufficient parameters (line 3, test.qbs)");

    // The file is a local variable, so it leaves the global list before its lines are freed and
    // the test returns.
    remote_files = file.next;
    list_free(&file.lines);
}

TEST_F(ScriptErrors, NoWindowDropsTheError)
{
    script_report_command_error(nullptr, "echo", nullptr, 0);
    // No listed window has this handle, so there is nowhere to print. The text is cleared all the
    // same, or it would surface with a later error.
    script_report_error_location((HWND)(uintptr_t)0x999, nullptr, 1, 0);
    EXPECT_TRUE(script_test::printed().empty());
    EXPECT_STREQ(script_error_text, "");
}

}  // namespace
