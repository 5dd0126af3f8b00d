// The rules for dropped files: their settings, which rule a file takes, and what a drop runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ini.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "core/textline.h"
#include "core/ini_temp.h"
#include "dialogs/services.h"
#include "media/dragdrop.h"
#include "media/services.h"
#include "support/beep_count.h"

namespace {

// Exercises drop handling end to end: rules read from an ini file, the choice of a rule by file
// name, and the commands a drop would run. The fixture points the global settings path at a
// temporary ini file and swaps the run hook for a recorder, so a command ends up in a list and
// nothing is executed. Each test then loads rules, calls the real functions and compares the
// recorded runs, the answers or the beeps. Path, hook and rule lists are globals, so they are put
// back or freed after every test.
std::vector<std::string> drop_runs;
int drop_answer = 1;

// Stands in for the real run hook. Command and arguments are joined with a bar, so one string
// comparison checks both, and drop_answer lets a test choose what the caller gets back.
int drop_record(HWND, const char *command, const char *args, ServerConnection *)
{
    drop_runs.push_back(std::string(command) + "|" + args);
    return drop_answer;
}

std::vector<std::string> lines_of(const TextLine *l)
{
    std::vector<std::string> out;
    for (; l; l = l->next)
        out.push_back(l->text);
    return out;
}

struct DragDrop : ::testing::Test {
    IniTemp t{"drop"};
    BeepCount beeps;
    char saved_main[BUF_PATH];
    // Copied when the fixture is constructed, before SetUp replaces the run member, so TearDown
    // can put the real hook back.
    DragDropSeam saved_seam = dragdrop_seam;
    void SetUp() override
    {
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_main_file, t.path("quib.ini").c_str());
        drop_runs.clear();
        drop_answer = 1;
        dragdrop_seam.run = drop_record;
        // No ini text has been written yet, so this read leaves the default rules in both lists.
        dragdrop_read_settings();
    }
    void TearDown() override
    {
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_main);
        list_free(&dragdrop_rules);
        list_free(&dragdrop_shift_rules);
        dragdrop_seam = saved_seam;
    }
    void reload(const std::string &ini)
    {
        // The cached copy has to go before the new text is read, or the settings could come from
        // the previous content.
        ini_cache_drop_all();
        t.write("quib.ini", ini);
        dragdrop_read_settings();
    }
};

TEST_F(DragDrop, AnEmptySectionGivesTheDefaultsAndSavingWritesThemBack)
{
    EXPECT_EQ(lines_of(dragdrop_rules), (std::vector<std::string>{"*.wav:/sound $1 $2-", "*.*:/dcc send $1 $2-"}));
    EXPECT_EQ(lines_of(dragdrop_shift_rules), (std::vector<std::string>{"*.*:/dcc send $1 $2-"}));
    // Keys past the lists' ends go; other sections stay.
    reload("[dragdrop]\r\nn0=\r\nn1=*.x:/a\r\ns3=*.y:/b\r\n[other]\r\nk=v\r\n");
    // The empty n0 ends the list before n1 is looked at. That leaves no rules, so the two defaults
    // step in.
    EXPECT_EQ(2u, lines_of(dragdrop_rules).size());  // read up to the first empty key
    list_free(&dragdrop_rules);
    dragdrop_rules = list_append(nullptr, "*.txt:/play $1", 0);
    dragdrop_write_settings();
    ini_flush(settings_main_file);
    char n0[BUF_LINE], n1[BUF_LINE], s0[BUF_LINE], k[BUF_LINE];
    ini_read("dragdrop", "n0", "", n0, sizeof n0, settings_main_file);
    // The fallback "-" can only come back when n1 is gone: the file held n1=*.x:/a, and the list
    // now saved has a single rule.
    ini_read("dragdrop", "n1", "-", n1, sizeof n1, settings_main_file);
    ini_read("dragdrop", "s0", "", s0, sizeof s0, settings_main_file);
    ini_read("other", "k", "", k, sizeof k, settings_main_file);
    EXPECT_STREQ("*.txt:/play $1", n0);
    EXPECT_STREQ("-", n1);
    EXPECT_STREQ("*.*:/dcc send $1 $2-", s0);
    EXPECT_STREQ("v", k);

    // Saved defaults read back the same: two plain keys and one Shift key.
    reload("");
    dragdrop_write_settings();
    ini_flush(settings_main_file);
    // Looks at the raw file text, so the key names and their numbering are checked without going
    // through the ini reader.
    EXPECT_NE(std::string::npos, t.read("quib.ini").find("n0=*.wav:/sound $1 $2-"));
    EXPECT_NE(std::string::npos, t.read("quib.ini").find("n1=*.*:/dcc send $1 $2-"));
    EXPECT_NE(std::string::npos, t.read("quib.ini").find("s0=*.*:/dcc send $1 $2-"));
    EXPECT_EQ(std::string::npos, t.read("quib.ini").find("s1="));
}

TEST_F(DragDrop, TheFirstWholeRuleMatchingTheFileNameWins)
{
    // Rules n0 to n3 are each incomplete: no colon, no mask, no command, or a command of blanks
    // only. They must be passed over, so song.Mp3 reaches n4, whose leading blanks are dropped to
    // give "/play $2-".
    reload("[dragdrop]\r\nn0=nocolon\r\nn1=:/empty mask\r\nn2=*.mp3:\r\nn3=*.mp3:   \r\nn4=*.mp3:  /play $2-\r\n"
           "n5=*.wav:/sound $1 $2-\r\nn6=*.*:/dcc send $1 $2-\r\nn7=&:/one word\r\ns0=*.*:/shift $1\r\n");
    struct {
        const char *path;
        int shift;
        const char *command;  // empty: no rule
    } cases[] = {
        {"C:\\t\\A.WAV", 0, "/sound $1 $2-"},
        {"C:\\t\\song.Mp3", 0, "/play $2-"},
        {"doc.txt", 0, "/dcc send $1 $2-"},
        {"C:\\t\\a.wav", 1, "/shift $1"},
        {"C:\\my.dir\\README", 0, "/one word"},  // the folder's dot is not the name's
        {"C:\\my.dir\\two words", 0, ""},
        {"", 0, ""},
    };
    for (const auto &c : cases) {
        // Starts as "x" so that a search without a match is seen to empty the buffer, not merely
        // leave it alone.
        char command[BUF_LINE] = "x";
        EXPECT_EQ(c.command[0] ? 1 : 0, dragdrop_find_rule(c.path, command, sizeof command, c.shift)) << c.path;
        EXPECT_STREQ(c.command, command) << c.path;
    }
}

TEST_F(DragDrop, EachFileRunsItsRuleWithTheTargetAndOneWordForThePath)
{
    const char *files[] = {"C:\\t\\A.WAV", "C:\\my dir\\x.txt", "noext"};
    // Three files but two runs: "noext" has no dot, so neither default mask takes it. It is
    // skipped without a beep because other files did run.
    EXPECT_EQ(2, dragdrop_run_files(nullptr, nullptr, "#test", files, 3, 0));
    EXPECT_EQ(drop_runs, (std::vector<std::string>{"/sound $1 $2-|#test C:\\t\\A.WAV",
                                                   "/dcc send $1 $2-|#test \"C:\\my dir\\x.txt\""}));
    EXPECT_EQ(0, beeps.count());

    drop_runs.clear();
    const char *wav[] = {"a.wav"};
    // With Shift the other list applies. It holds only the *.* rule, so a.wav is sent, where the
    // plain list would have played it.
    EXPECT_EQ(1, dragdrop_run_files(nullptr, nullptr, "bob", wav, 1, 1));
    EXPECT_EQ(drop_runs, (std::vector<std::string>{"/dcc send $1 $2-|bob a.wav"}));

    // A run answering 0 stops the rest.
    drop_runs.clear();
    drop_answer = 0;
    // The run that answers 0 is still counted, hence 1, and the second file is never tried.
    EXPECT_EQ(1, dragdrop_run_files(nullptr, nullptr, "#test", files, 3, 0));
    EXPECT_EQ(1u, drop_runs.size());
}

TEST_F(DragDrop, NothingToRunGivesOneBeep)
{
    // Without a dot in the name these match neither default rule; two such files must still give
    // one beep, not two.
    const char *dotless[] = {"C:\\a\\one", "C:\\a\\two"};
    const char *wav[] = {"a.wav"};
    struct {
        const char *target;
        const char *const *files;
        int count;
    } cases[] = {
        {"#test", dotless, 2},
        {"", wav, 1},
        {nullptr, wav, 1},
        {"#test", nullptr, 0},
    };
    for (const auto &c : cases) {
        // The counter is reset for each case, so every case has to produce its own beep.
        beeps.count() = 0;
        drop_runs.clear();
        EXPECT_EQ(0, dragdrop_run_files(nullptr, nullptr, c.target, c.files, c.count, 0));
        EXPECT_TRUE(drop_runs.empty());
        EXPECT_EQ(1, beeps.count()) << (c.target ? c.target : "(none)") << " " << c.count;
    }
}

// Needs no fixture, since the effect depends only on the key bits and the allowed bits. A key
// states a preference that yields to what the source allows: Ctrl with only move allowed gives
// move, and Shift with only copy allowed gives copy. Link alone, or nothing allowed, gives 0.
TEST(DragDropEffect, CtrlCopiesShiftMovesElseMoveThenCopy)
{
    const unsigned ctrl = 0x0008, shift = 0x0004, copy = 1, move = 2, link = 4;
    struct {
        unsigned keys, allowed, effect;
    } cases[] = {
        {ctrl, copy | move, copy}, {ctrl | shift, copy | move, copy}, {ctrl, move, move},
        {shift, copy | move, move}, {shift, copy, copy},              {0, copy | move, move},
        {0, copy, copy},           {0, link, 0},                      {ctrl, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.effect, dragdrop_effect(c.keys, c.allowed)) << c.keys << " " << c.allowed;
}

}  // namespace
