// The picker's own decisions, without a dialog: where it starts for a caller's path, how the
// chosen names become the list the callers read, and what a run leaves in the buffers when
// the dialog (here the fake) chooses, cancels or overflows.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/trace.h"
#include "core/sysutil.h"
#include "core/textline.h"
#include "dialogs/picker.h"
#include "dialogs/services.h"
#include "net/dccchat.h"
#include "support/beep_count.h"
#include "support/picker_fake.h"

namespace {

// The program's filter text (string 5104).
const char *const kFilters =
    "Files (*.*)|*.*|All Files (*.*)|*.*|Scripts (*.ini, *.qbs)|*.ini;*.qbs|Text (*.txt, *.doc)|*.txt;*.doc|"
    "Logs (*.log)|*.log|Sounds (*.wav, *.mid, *.mp3)|*.wav;*.mid;*.mp3|Pictures (*.bmp, *.png, *.jpg)|"
    "*.bmp;*.png;*.jpg|Zip Files (*.zip)|*.zip|";

// Both spellings of the folder are listed because the lookup compares the text exactly, so d:\q is
// found with or without its last backslash. The drive root is known only with one.
const std::set<std::string> kFolders = {"d:\\q", "d:\\q\\", "C:\\"};

// Stands in for the disk check that picker_decode_start is given. It answers 0 for s:\settings
// too, yet the cases expect that folder whenever the path's own is empty or unknown, so the
// fallback is taken without its approval.
int exists(const char *folder)
{
    return kFolders.count(folder) ? 1 : 0;
}

TEST(PickerStart, FolderNameAndFilterFromTheCallersPath)
{
    const char *S = "s:\\settings\\";
    struct Case {
        const char *path, *folder, *name;
        // Counted from 1 over the text and pattern pairs of kFilters. For notes.TXT the fourth
        // pair holds *.txt, so 4 is expected although the case differs. An extension that no pair
        // has gives 1, while *.* and an empty path give 2.
        int filter;
    } cases[] = {
        {"d:\\q\\*.bmp", "d:\\q", "", 7},
        {"d:\\q\\*.*", "d:\\q", "*.*", 2},
        {"d:\\q\\notes.TXT", "d:\\q", "notes.TXT", 4},
        {"d:\\q\\x.mp3", "d:\\q", "x.mp3", 6},
        {"d:\\q\\a.exe", "d:\\q", "a.exe", 1},
        {"d:\\q\\..", "d:\\q", "", 1},
        {"d:\\q\\.", "d:\\q", "", 1},
        {"", "s:\\settings", "", 2},
        {"missing\\x.wav", "s:\\settings", "x.wav", 6},
        {"C:\\*.log", "C:\\", "", 5},
        // A name before a pattern's extension stays; a short extension picks nothing.
        {"d:\\q\\my*.zip", "d:\\q", "my*.zip", 8},
        {"d:\\q\\a.7z", "d:\\q", "a.7z", 1},
        {"d:\\q\\", "d:\\q", "", 1},
        {"x.log", "s:\\settings", "x.log", 5},
    };
    for (const Case &c : cases) {
        PickerStart start;
        picker_decode_start(c.path, kFilters, S, exists, &start);
        EXPECT_STREQ(start.folder, c.folder) << c.path;
        EXPECT_STREQ(start.name, c.name) << c.path;
        EXPECT_EQ(start.filter, c.filter) << c.path;
    }
}

TEST(PickerStart, FilterListPartsAtTheLastCharacterAndCutsLongTexts)
{
    char out[600];
    int n = picker_filter_list("A|*.a|B|*.b|", out, sizeof out);
    // The length is given because the text holds nulls: 13 is A, *.a, B and *.b with a null after
    // each, plus the null that ends the whole list.
    EXPECT_EQ(std::string(out, (size_t)n), std::string("A\0*.a\0B\0*.b\0\0", 13));
    // Here # is the last character, so it is what separates the parts; no separator is fixed in
    // advance.
    n = picker_filter_list("A#*.a#", out, sizeof out);
    EXPECT_EQ(std::string(out, (size_t)n), std::string("A\0*.a\0\0", 7));
    // Over 255 characters: cut after the 253rd.
    std::string long_text = "D|" + std::string(300, 'x') + "|";
    n = picker_filter_list(long_text.c_str(), out, sizeof out);
    // The 253 characters kept are followed by two nulls, so n is 255. The list stays properly
    // ended even when its last pattern was cut.
    EXPECT_EQ(n, 253 + 2);
    EXPECT_EQ(std::string(out, 2), std::string("D\0", 2));
}

TEST(PickerCollect, NamesInTheFolderLoseItAndOthersStayWhole)
{
    // The list has a tab between names, and count is the number of names in it. With multiple at 0
    // only the first of several quoted names is taken, and an unquoted name may hold blanks.
    struct Case {
        const char *names;
        int multiple;
        int count;
        const char *list;
    } cases[] = {
        {"a.txt", 0, 1, "a.txt"},
        {"  a b.txt  ", 0, 1, "a b.txt"},
        {"\"a.txt\" \"b.txt\"", 1, 2, "a.txt\tb.txt"},
        {"\"a.txt\" \"b.txt\"", 0, 1, "a.txt"},
        {"\"d:\\q\\a.txt\" \"e:\\x\\b.txt\"", 1, 2, "a.txt\te:\\x\\b.txt"},
        {"\"D:\\Q\\sub\\c.txt\"", 1, 1, "sub\\c.txt"},
        // The folder itself is no choice.
        {"\"d:\\q\" \"a.txt\"", 1, 1, "a.txt"},
        {"d:\\q\\", 0, 0, ""},
        {"", 1, 0, ""},
        {"\"\" \"a.txt\"", 1, 1, "a.txt"},
    };
    for (const Case &c : cases) {
        char out[BUF_LINE];
        EXPECT_EQ(picker_collect("d:\\q", c.names, c.multiple, out), c.count) << c.names;
        EXPECT_STREQ(out, c.list) << c.names;
    }
}

TEST(PickerCollect, AListOverTheCapFailsEmpty)
{
    std::string names;
    int n = 0;
    // Each name is over 100 characters and differs from the others by its number, so the cap is
    // reached by many separate choices. The single-name checks below cover the cap from the other
    // side.
    while (names.size() < PICKER_LIST_CAP) {
        names += "\"" + std::string(100, 'a' + n % 26) + std::to_string(n) + ".txt\" ";
        n++;
    }
    char out[BUF_LINE];
    EXPECT_EQ(picker_collect("d:\\q", names.c_str(), 1, out), -1);
    EXPECT_STREQ(out, "");
    // Exactly at the cap still fits.
    std::string one(PICKER_LIST_CAP, 'z');
    EXPECT_EQ(picker_collect("d:\\q", one.c_str(), 0, out), 1);
    std::string over(PICKER_LIST_CAP + 1, 'z');
    EXPECT_EQ(picker_collect("d:\\q", over.c_str(), 0, out), -1);
}

TEST(PickerPreview, PicturesAsTheyAreOtherNamesWithEachPictureExtension)
{
    char tries[PICKER_PREVIEW_TRIES][BUF_PATH];
    ASSERT_EQ(picker_preview_candidates("d:\\q\\a.PNG", tries), 1);
    EXPECT_STREQ(tries[0], "d:\\q\\a.PNG");
    // The dot in q.x belongs to the folder and must not be taken for an extension. The name pic
    // has none, so four full paths come back to be tried in turn, with .bmp first.
    ASSERT_EQ(picker_preview_candidates("d:\\q.x\\pic", tries), 4);
    EXPECT_STREQ(tries[0], "d:\\q.x\\pic.bmp");
    EXPECT_STREQ(tries[1], "d:\\q.x\\pic.jpg");
    EXPECT_STREQ(tries[3], "d:\\q.x\\pic.gif");
}

// Runs of dlg_choose_file against the fake dialog, with the texts of the program.
struct PickerRuns : ::testing::Test {
    IniTemp temp{"picker"};
    // Copies of the global paths that SetUp redirects. TearDown must put them back, or later tests
    // would work on the temporary folder of this one.
    char saved_main[BUF_PATH], saved_folder[BUF_PATH];

    static int texts(int source, int id, char *out, int size)
    {
        // Only the filter text exists, and only in source 1. Any other string reports length 0, so
        // these runs depend on no other text of the program.
        const char *t = id == PICKER_FILTER_TEXT ? kFilters : "";
        if (source != 1 || !*t)
            return 0;
        // The text is cut to the caller's size, and the length returned is measured on what was
        // stored, not on the full text.
        snprintf(out, (size_t)size, "%s", t);
        return (int)strlen(out);
    }
    void SetUp() override
    {
        res_set_string_loader(texts);
        buf_copy(saved_main, settings_main_file);
        buf_copy(saved_folder, settings_folder);
        buf_copy(settings_main_file, temp.path("quib.ini").c_str());
        buf_copy(settings_folder, temp.folder.c_str());
        list_free(&dcc_nicks);
        trace_notes_clear();
        dlg_dcc_nick[0] = 0;
    }
    void TearDown() override
    {
        picker_fake_answer(0);
        list_free(&dcc_nicks);
        // Dropped while settings_main_file still names the temporary file, so that nothing cached
        // from this test is met by the next one.
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_main);
        buf_copy(settings_folder, saved_folder);
        res_set_string_loader(nullptr);
    }
    // The folder and name buffers carry the start in and the choice out. Every run overwrites
    // them, so they are filled again before each call.
    int choose(int mode, const char *folder, const char *name)
    {
        buf_copy(dlg_file_folder, folder);
        buf_copy(dlg_file_name, name);
        return dlg_choose_file(nullptr, mode, "Pick", nullptr, 0);
    }
    // Number 0 gives the count of chosen files as text, and files are counted from 1. Numbers
    // outside the list give an empty string.
    std::string chosen(int n)
    {
        char out[BUF_PATH];
        dlg_get_chosen_file(n, out);
        return out;
    }
    std::string key(const char *name)
    {
        // The cache is dropped first so that the value comes from the ini file, which shows that
        // the nick was really written.
        ini_cache_drop_all();
        char text[BUF_LINE] = "";
        ini_read("dccnicks", name, "", text, sizeof text, settings_main_file);
        return text;
    }
};

TEST_F(PickerRuns, OneChoiceLeavesItsFolderAndName)
{
    picker_fake_answer(1, "c:\\q\\a.txt");
    EXPECT_EQ(choose(1, "c:\\q\\", "*.txt"), 1);
    EXPECT_STREQ(dlg_file_folder, "c:\\q\\");
    EXPECT_STREQ(dlg_file_name, "a.txt");
    EXPECT_EQ(chosen(0), "1");
    EXPECT_EQ(chosen(1), "c:\\q\\a.txt");
    EXPECT_EQ(chosen(2), "");
    // Without +100 a several-file answer still gives 1, the first file.
    picker_fake_answer(1, "c:\\q\\b.txt");
    EXPECT_EQ(choose(4, "", ""), 1);
    EXPECT_STREQ(dlg_file_name, "b.txt");
}

// Dialogs that wait for no modal loop (the update offer) see the picker as one.
int picker_depth_seen[2];
// Notes the modal depth at the moment a dialog would be open, then answers 0, as for a cancel. The
// test needs a run in mode 1 and one in mode 0 to reach both functions.
const PickerSeam picker_depth_seam = {
    [](PickerRun *) {
        picker_depth_seen[0] = dlg_modal_depth;
        return 0;
    },
    [](PickerRun *) {
        picker_depth_seen[1] = dlg_modal_depth;
        return 0;
    },
};

TEST_F(PickerRuns, ARunCountsAsAModalLoopWhileItLasts)
{
    const int before = dlg_modal_depth;
    // Set to -1 so that a function that was never called fails the comparison with before + 1.
    picker_depth_seen[0] = picker_depth_seen[1] = -1;
    picker_set_seam(&picker_depth_seam);
    choose(1, "c:\\q\\", "*.txt");
    choose(0, "c:\\q\\", "");
    // The fake goes back in before the checks, because TearDown does not restore the seam and the
    // later tests of this fixture need it.
    picker_set_seam(&picker_fake_seam);
    EXPECT_EQ(before + 1, picker_depth_seen[0]);
    EXPECT_EQ(before + 1, picker_depth_seen[1]);
    EXPECT_EQ(before, dlg_modal_depth);
}

TEST_F(PickerRuns, SeveralChoicesCountAndComeBackWithTheirFolder)
{
    // The bar separates the files in the fake's answer. Mode 101 is mode 1 with 100 added for
    // several files, and the run then returns their count, here 2.
    picker_fake_answer(1, "c:\\q\\a.txt|c:\\q\\b.txt");
    EXPECT_EQ(choose(101, "c:\\q\\", ""), 2);
    EXPECT_EQ(chosen(0), "2");
    EXPECT_EQ(chosen(1), "c:\\q\\a.txt");
    EXPECT_EQ(chosen(2), "c:\\q\\b.txt");
    EXPECT_EQ(chosen(3), "");
    EXPECT_EQ(chosen(-1), "");
    EXPECT_STREQ(dlg_file_folder, "c:\\q\\");
    EXPECT_STREQ(dlg_file_name, "a.txt");
}

TEST_F(PickerRuns, CancelAndOverflowEmptyEveryBuffer)
{
    // A successful run comes first so that the list and both buffers hold something. Otherwise the
    // empty results after the failure would prove nothing.
    picker_fake_answer(1, "c:\\q\\a.txt|c:\\q\\b.txt");
    ASSERT_EQ(choose(101, "c:\\q\\", ""), 2);
    picker_fake_answer(-1);
    EXPECT_EQ(choose(101, "c:\\q\\", ""), -1);
    EXPECT_STREQ(dlg_file_folder, "");
    EXPECT_STREQ(dlg_file_name, "");
    EXPECT_EQ(chosen(0), "0");
    EXPECT_EQ(chosen(1), "");
    // Modes without +100 never answer -1: callers test for 0.
    EXPECT_EQ(choose(1, "c:\\q\\", ""), 0);
    picker_fake_answer(0);
    EXPECT_EQ(choose(3, "c:\\q\\", "x.log"), 0);
    EXPECT_STREQ(dlg_file_folder, "");
    EXPECT_STREQ(dlg_file_name, "");
}

TEST_F(PickerRuns, FolderModesGiveTheFolderWithABackslash)
{
    picker_fake_answer(1, "c:\\q");
    EXPECT_EQ(choose(0, "c:\\", ""), 1);
    EXPECT_STREQ(dlg_file_folder, "c:\\q\\");
    EXPECT_STREQ(dlg_file_name, "");
    picker_fake_answer(0);
    EXPECT_EQ(choose(10, "c:\\q\\", ""), 0);
    EXPECT_STREQ(dlg_file_folder, "");
}

TEST_F(PickerRuns, UnknownModesAndASecondPickerBeepWithoutADialog)
{
    BeepCount beeps;
    picker_fake_answer(1, "c:\\q\\a.txt");
    // 17 and 107 are the unknown mode 7 with 10 and 100 added, which must not make it known. The
    // fake would answer 1, so a result of 0 means that it was not asked.
    for (int mode : {7, 9, -1, 17, 107}) {
        trace_notes_clear();
        EXPECT_EQ(choose(mode, "c:\\q\\", ""), 0) << mode;
        EXPECT_TRUE(trace_notes().empty()) << mode;
    }
    EXPECT_EQ(beeps(), 5);
    // Set by hand, as if another picker were open. It must go back to 0, or every later run would
    // be refused.
    picker_running = 1;
    EXPECT_EQ(choose(1, "c:\\q\\", ""), 0);
    picker_running = 0;
    EXPECT_EQ(beeps(), 6);
    EXPECT_TRUE(trace_notes().empty());
}

TEST_F(PickerRuns, DccSendPutsTheTypedNickFirstAmongTwentyOneRecentOnes)
{
    for (int i = 0; i < 22; i++) {
        std::string nick = "nick" + std::to_string(i);
        picker_fake_answer(1, "c:\\q\\x.txt", nick.c_str());
        ASSERT_EQ(choose(2, "c:\\q\\", "*.*"), 1);
        EXPECT_STREQ(dlg_dcc_nick, nick.c_str());
    }
    EXPECT_EQ(key("n0"), "nick21");
    // 22 nicks were sent in turn, so slot k holds nick 21 - k: n20 is nick1, and nick0 has dropped
    // off the end because n0 to n20 is all that is kept.
    EXPECT_EQ(key("n20"), "nick1");
    EXPECT_EQ(key("n21"), "");
    // An equal nick in another case moves to the front once.
    picker_fake_answer(1, "c:\\q\\x.txt", "NICK10");
    ASSERT_EQ(choose(2, "c:\\q\\", "*.*"), 1);
    EXPECT_EQ(key("n0"), "NICK10");
    // Before this run nick10 stood in n11. The count ignores case over all 21 slots, so a leftover
    // old spelling would make it 2.
    int seen = 0;
    for (int i = 0; i <= 20; i++)
        seen += text_equal_nocase(key(("n" + std::to_string(i)).c_str()).c_str(), "nick10");
    EXPECT_EQ(seen, 1);
    // Cancel changes nothing.
    picker_fake_answer(0);
    dlg_dcc_nick[0] = 0;
    EXPECT_EQ(choose(2, "c:\\q\\", "*.*"), 0);
    EXPECT_EQ(key("n0"), "NICK10");
}

}  // namespace
