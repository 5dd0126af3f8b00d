// The connection-help tip as the user sees it: the failure quoted, "always show" ticked, the
// bits kept in [wizard] when it is unticked, and Help asking the frame for the options.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/options.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "dialogs/prompts.h"
#include "dialogs/services.h"
#include "play_fixture.h"

namespace connhelp_tests {
namespace {

// The help topics asked for, as "file op context".
std::vector<std::string> help_asked;
// Notes the operation and the context number, so operation 1 on topic 180 is kept as "1 180", and
// opens no help window.
int record_html_help(const char *file, int op, int context, const char *)
{
    help_asked.push_back(std::to_string(op) + " " + std::to_string(context));
    return 1;
}
// Passes on to the same record, so the tests hold whichever of the two help calls is used.
void record_win_help(const char *file, int op, int context, const char *keyword)
{
    record_html_help(file, op, context, keyword);
}
const HelpSeam recording_help = {record_html_help, record_win_help};

// Here the dialogs are real and only the frame and the help calls are replaced. The paths, the
// frame handle and the options are globals, so SetUp saves or resets them and TearDown puts them
// back.
struct ConnectionHelpTest : ::testing::Test {
    IniTemp temp{"connhelp"};
    char saved_main[BUF_PATH], saved_folder[BUF_PATH];
    HWND saved_frame = nullptr;
    HWND frame = nullptr;

    void SetUp() override
    {
        buf_copy(saved_main, settings_main_file);
        buf_copy(saved_folder, settings_folder);
        buf_copy(settings_main_file, temp.path("quib.ini").c_str());
        buf_copy(settings_folder, temp.folder.c_str());
        temp.write("quib.chm", "");  // a help file is there to be opened
        settings_wizard_warning = 0;
        options_start_page = 0;
        option_set(OPT_BEEP_ON, 0);
        // The frame only collects what is posted to it.
        frame = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        saved_frame = app_frame_hwnd;
        app_frame_hwnd = frame;
        help_set_seam(&recording_help);
        help_asked.clear();
    }
    void TearDown() override
    {
        // The handle is put back before the window is destroyed, so the global never names a
        // window that is gone.
        app_frame_hwnd = saved_frame;
        DestroyWindow(frame);
        help_set_seam(nullptr);
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_main);
        buf_copy(settings_folder, saved_folder);
        settings_wizard_warning = 0;
        options_start_page = 0;
        options_reset_defaults();
    }
    // Drops the cache first so that the value comes from the file; "" means that no bits were
    // stored.
    std::string stored()
    {
        ini_cache_drop_all();
        char text[64] = "";
        ini_read("wizard", "warning", "", text, sizeof text, settings_main_file);
        return text;
    }
    // The frame's WM_COMMAND posts waiting in the queue, as "id/lparam".
    std::string frame_commands()
    {
        std::string out;
        MSG msg;
        // The filter takes only WM_COMMAND for this window and leaves other messages queued.
        // PM_REMOVE empties the queue as it reads, so a second call reports only what was posted
        // since. Each entry ends in a blank, hence "159/2 " in the expectations.
        while (PeekMessageA(&msg, frame, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            out += std::to_string(LOWORD(msg.wParam)) + "/" + std::to_string(msg.lParam) + " ";
        return out;
    }
};

TEST_F(ConnectionHelpTest, UntickedTipStaysAwayForItsKindsOnly)
{
    std::string text;
    bool ticked = false;
    DialogPlay play{{{"Connection Problem", [&](HWND d) {
                          text = play_text(d, 130);
                          ticked = play_checked(d, 132);
                          // The box has to be changed before the click, because the click closes
                          // the dialog and its state is read then.
                          play_check(d, 132, false);
                          play_click(d, 2);
                      }}}};
    play_dialogs(play, [] {
        wizard_show_tip(4);
        return 0;
    });
    EXPECT_EQ(1u, play.done);
    EXPECT_EQ("'Unable to connect to server'", text);
    EXPECT_TRUE(ticked);
    // Kind 4 is kept as bit 2, and closing the tip this way asks nothing of the frame.
    EXPECT_EQ("2", stored());
    EXPECT_EQ("", frame_commands());

    // Server failures show nothing now; a local-host failure still asks.
    DialogPlay none{{{"Connection Problem", [&](HWND d) { play_click(d, 2); }}}};
    // The bits are not reset between the plays, so this one depends on the 2 left by the first. A
    // tip that did open would be closed by the script and counted in done, so a failure shows up
    // as a count and does not leave the test waiting.
    play_dialogs(none, [] {
        wizard_show_tip(3);
        wizard_show_tip(4);
        return 0;
    });
    EXPECT_EQ(0u, none.done);
    DialogPlay local{{{"Connection Problem", [&](HWND d) {
                           text = play_text(d, 130);
                           play_click(d, 2);  // still ticked: nothing stored
                       }}}};
    play_dialogs(local, [] {
        wizard_show_tip(1);
        return 0;
    });
    EXPECT_EQ(1u, local.done);
    EXPECT_EQ("'Unable to get the local host name'", text);
    // Kind 1 uses another bit, so it still asks; as its box stayed ticked, the stored value is
    // unchanged.
    EXPECT_EQ("2", stored());
}

TEST_F(ConnectionHelpTest, HelpAsksForTheOptionsOnThePageOfItsTopic)
{
    // Server failures lead to options page 1 and topic 180, local-host failures to page 2 and
    // topic 590. The unticked row shows that choosing Help still stores the kind's bit.
    const struct {
        int kind;
        bool untick;
        int page;
        const char *stored;
        const char *topic;
    } cases[] = {
        {4, false, 1, "", "1 180"},
        {2, true, 2, "1", "1 590"},
        {5, false, 1, "", "1 180"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        settings_wizard_warning = 0;
        // Removes the section and writes that to the file, so that stored() cannot find the bits
        // of an earlier row.
        ini_write("wizard", nullptr, nullptr, settings_main_file);
        ini_flush(settings_main_file);
        options_start_page = 0;
        help_asked.clear();
        DialogPlay play{{{"Connection Problem", [&](HWND d) {
                              if (c.untick)
                                  play_check(d, 132, false);
                              play_click(d, 1);
                          }}}};
        int kind = c.kind;
        play_dialogs(play, [kind] {
            wizard_show_tip(kind);
            return 0;
        });
        EXPECT_EQ(1u, play.done);
        EXPECT_EQ(c.page, options_start_page);
        // The command is the same for both pages: the page is handed over in options_start_page,
        // not in the message.
        EXPECT_EQ("159/2 ", frame_commands());
        EXPECT_EQ(c.stored, stored());
        EXPECT_EQ(std::vector<std::string>{c.topic}, help_asked);
    }
}

}  // namespace
}  // namespace connhelp_tests
