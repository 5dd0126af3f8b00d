// The highlight rule editor as the user meets it: the line it hands back from its controls,
// the line it shows again, and the refusals.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "core/settings.h"
#include "dialogs/highlight.h"
#include "win/dlghelpers.h"
#include "play_fixture.h"
#include "support/beep_count.h"
#include "support/picker_fake.h"

namespace highlight_win_tests {
namespace {

void hl_select(HWND dialog, int id, int index)
{
    HWND combo = GetDlgItem(dialog, id);
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)index, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)combo);
}

void hl_press(HWND dialog, int id)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}

int hl_selected(HWND dialog, int id)
{
    return (int)SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
}

std::string hl_path(HWND dialog, int id)
{
    char path[BUF_PATH] = "";
    dlg_read_path(dialog, id, path);
    return path;
}

struct HighlightEditor : ::testing::Test {
    std::string waves = settings_dir_waves;
    void SetUp() override { buf_copy(settings_dir_waves, "C:\\s\\"); }
    void TearDown() override { buf_copy(settings_dir_waves, waves.c_str()); }
};

// Flash count and tip seconds are clamped, and a path and a message with commas survive the
// line and come back into the controls; OK on an unchanged rule gives the same line.
TEST_F(HighlightEditor, AddedRuleKeepsCommasAndClampsItsNumbers)
{
    char line[BUF_LINE] = "";
    std::string sound_caption;
    DialogPlay add{{{"Add Highlight", [&](HWND d) {
        EXPECT_EQ(0, hl_selected(d, 102));
        EXPECT_EQ(0, hl_selected(d, 105));
        EXPECT_EQ("--", play_text(d, 110));
        EXPECT_EQ("3", play_text(d, 112));
        EXPECT_EQ("No sound", play_text(d, 106));
        SetDlgItemTextA(d, 101, "hello,help");
        hl_select(d, 102, 2);  // nick and message
        hl_select(d, 105, 5);
        play_check(d, 108, true);
        play_check(d, 111, true);
        SetDlgItemTextA(d, 110, "1500");
        SetDlgItemTextA(d, 112, "2");
        hl_press(d, 106);
        EXPECT_EQ("Beep", play_text(d, 106));
        picker_fake_answer(1, "C:\\s\\a,b.wav");
        hl_press(d, 106);
        sound_caption = hl_path(d, 106);
        SetDlgItemTextA(d, 109, "hi, there");
        play_click(d, IDOK);
    }}}};
    ASSERT_EQ(1, play_dialogs(add, [&] { return highlight_edit_run(nullptr, line); }));
    EXPECT_EQ("C:\\s\\a,b.wav", sound_caption);
    const std::string added = "hello,help\t5,1,1,999,\"C:\\s\\a,b.wav\",\"hi, there\",\"hello,help\",0,0,1,3";
    EXPECT_EQ(added, line);

    DialogPlay edit{{{"Edit Highlight", [&](HWND d) {
        EXPECT_EQ("hello,help", play_text(d, 101));
        EXPECT_EQ(2, hl_selected(d, 102));
        EXPECT_EQ(5, hl_selected(d, 105));
        EXPECT_TRUE(play_checked(d, 108));
        EXPECT_TRUE(play_checked(d, 111));
        EXPECT_FALSE(play_checked(d, 103));
        EXPECT_EQ("999", play_text(d, 110));
        EXPECT_EQ("3", play_text(d, 112));
        EXPECT_EQ("C:\\s\\a,b.wav", hl_path(d, 106));
        EXPECT_EQ("hi, there", play_text(d, 109));
        play_click(d, IDOK);
    }}}};
    ASSERT_EQ(1, play_dialogs(edit, [&] { return highlight_edit_run(nullptr, line); }));
    EXPECT_EQ(added, line);
}

// Empty words (also when a double quote cuts them) beep and keep the dialog; a flash count
// of "--" is 0; Cancel leaves the line alone.
TEST_F(HighlightEditor, EmptyWordsAreRefusedAndCancelKeepsTheLine)
{
    char line[BUF_LINE] = "bob\t0,0,0,0,\"beep\",\"\",\"bob\",1,0,0,3";
    const std::string before = line;
    BeepCount beeps;
    int beeps_seen = -1;
    std::string words_after;
    DialogPlay play{{{"Edit Highlight", [&](HWND d) {
                         EXPECT_EQ("Beep", play_text(d, 106));
                         EXPECT_TRUE(play_checked(d, 103));
                         SetDlgItemTextA(d, 101, "\"quoted");
                         hl_press(d, IDOK);
                         SetDlgItemTextA(d, 101, "");
                         hl_press(d, IDOK);
                         beeps_seen = beeps();
                         words_after = play_text(d, 101);
                         play_click(d, IDCANCEL);
                     }}}};
    EXPECT_EQ(0, play_dialogs(play, [&] { return highlight_edit_run(nullptr, line); }));
    EXPECT_EQ(1u, play.done);
    EXPECT_EQ(2, beeps_seen);
    EXPECT_EQ("", words_after);
    EXPECT_EQ(before, line);

    // A cancelled picker from beep gives no sound; "--" flashes the default length.
    line[0] = 0;
    DialogPlay add{{{"Add Highlight", [&](HWND d) {
        SetDlgItemTextA(d, 101, "x");
        hl_press(d, 106);
        picker_fake_answer(0);
        hl_press(d, 106);
        EXPECT_EQ("No sound", play_text(d, 106));
        play_click(d, IDOK);
    }}}};
    ASSERT_EQ(1, play_dialogs(add, [&] { return highlight_edit_run(nullptr, line); }));
    EXPECT_STREQ("x\t0,0,0,0,\"\",\"\",\"x\",0,0,0,3", line);
}

TEST_F(HighlightEditor, LineWithoutARuleIsRefusedAtOnce)
{
    BeepCount beeps;
    for (const char *text : {"no tab here", "x\t0,0,0,0,\"\",\"\",\"\",0,0,0,3"}) {
        char line[BUF_LINE];
        buf_copy(line, text);
        EXPECT_EQ(0, highlight_edit_run(nullptr, line)) << text;
        EXPECT_STREQ(text, line);
    }
    EXPECT_EQ(2, beeps());
}

}  // namespace
}  // namespace highlight_win_tests
