// The link prompts as the user sees them: what 585 and 586 show and answer, and the link
// warning writing its setting back.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/options.h"
#include "core/process.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "dialogs/prompts.h"
#include "dialogs/services.h"
#include "irc/services.h"
#include "play_fixture.h"
#include "support/screenshot_win.h"

namespace linkdlg_tests {
namespace {

// Gives each test a temporary settings file and a current connection, irc.here.org:6667, for the
// dialogs to show. The settings path, the link target, the warning flag and the options are
// globals, so TearDown has to put them back.
struct LinkDialogTest : ::testing::Test {
    IniTemp temp{"linkdlg"};
    char saved_main[BUF_PATH];
    ServerConnection *conn = nullptr;

    void SetUp() override
    {
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_main_file, temp.path("quib.ini").c_str());
        option_set(OPT_BEEP_ON, 0);
        settings_warn_link = 1;
        conn = conn_create(nullptr);
        buf_copy(conn->server_host, "irc.here.org");
        buf_copy(conn->server_port, "6667");
        // The dialog finds the current server through this global; its own parameter carries only
        // the pending link.
        link_request_target = conn;
    }
    void TearDown() override
    {
        // Cleared before the connection is destroyed, so the global never points at freed memory.
        link_request_target = nullptr;
        conn_destroy(conn);
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_main);
        settings_warn_link = 1;
        options_reset_defaults();
    }
    // Drops the cache first so that the value comes from the file again. The default is empty,
    // which keeps a key that was never written apart from "on" and "off".
    std::string stored()
    {
        ini_cache_drop_all();
        char text[64] = "";
        ini_read("warn", "link", "", text, sizeof text, settings_main_file);
        return text;
    }
};

// Saves the dialog as shown into the folder QUIB_LINK_SHOTS names, when it names one.
void link_shot(HWND dialog, const char *name)
{
    char folder[MAX_PATH] = "";
    if (!GetEnvironmentVariableA("QUIB_LINK_SHOTS", folder, sizeof folder))
        return;
    // Paints the dialog and its controls before returning; otherwise the bitmap could catch them
    // half drawn.
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    save_window_bitmap(dialog, (std::string(folder) + "\\" + name + ".bmp").c_str());
}

PendingLink link_of(const char *server, const char *port, const char *channels)
{
    PendingLink link{};
    buf_copy(link.server, server);
    buf_copy(link.port, port);
    buf_copy(link.channels, channels);
    return link;
}

TEST_F(LinkDialogTest, ChannelLinkShowsBothServersAndAnswersTheRadio)
{
    // The channel text may carry a key after a blank. The dialog shows only "#c".
    PendingLink link = link_of("127.0.0.1", "7000", "#c key");
    std::string current, pending, channel;
    bool first_checked = false;
    // The script runs while the modal dialog is open, so it copies what it sees into locals that
    // are checked after the dialog has closed.
    DialogPlay play{{{"IRC Link", [&](HWND d) {
                          link_shot(d, "585");
                          current = play_text(d, 101);
                          pending = play_text(d, 102);
                          channel = play_text(d, 103);
                          first_checked = play_checked(d, 104);
                          // Both buttons are set, so that exactly one is checked when OK reads
                          // them.
                          play_check(d, 104, false);
                          play_check(d, 105, true);
                          play_click(d, IDOK);
                      }}}};
    INT_PTR answer = play_dialogs(play, [&] {
        return dlg_run_modal(app_frame_window(), 585, link_request_dialog_proc, (LPARAM)&link);
    });
    // Shows that the script ran once; an answer alone would not prove that the dialog had opened.
    EXPECT_EQ(1u, play.done);
    EXPECT_EQ(LINK_JOIN_HERE, answer);
    EXPECT_EQ("irc.here.org:6667", current);
    EXPECT_EQ("127.0.0.1:7000", pending);
    EXPECT_EQ("#c", channel);
    EXPECT_TRUE(first_checked);
}

TEST_F(LinkDialogTest, ServerLinkAnswersItsButtons)
{
    const struct {
        int click, radio;
        INT_PTR answer;
    } cases[] = {{IDCANCEL, 0, LINK_CANCEL}, {IDOK, 0, LINK_SWITCH}, {IDOK, 106, LINK_NEW_CONNECTION}};
    // A radio of 0 leaves the buttons alone, so OK gives the preselected choice, which is to
    // switch. Choosing 106 asks for a new connection instead.
    for (const auto &c : cases) {
        PendingLink link = link_of("127.0.0.1", "7000", "");
        DialogPlay play{{{"IRC Link", [&](HWND d) {
                              if (c.radio) {
                                  play_check(d, 104, false);
                                  play_check(d, c.radio, true);
                              }
                              play_click(d, c.click);
                          }}}};
        INT_PTR answer = play_dialogs(play, [&] {
            return dlg_run_modal(app_frame_window(), 586, link_request_dialog_proc, (LPARAM)&link);
        });
        EXPECT_EQ(1u, play.done);
        EXPECT_EQ(c.answer, answer);
    }
}

// The target went away before the dialog opened: it ends at once with no answer.
TEST_F(LinkDialogTest, RequestWithoutItsConnectionEndsAtOnce)
{
    PendingLink link = link_of("127.0.0.1", "7000", "#c");
    link_request_target = nullptr;
    // Called without a script: if the dialog stayed open, nothing would close it and the test
    // would hang.
    EXPECT_EQ(LINK_CANCEL, dlg_run_modal(app_frame_window(), 585, link_request_dialog_proc, (LPARAM)&link));
}

TEST_F(LinkDialogTest, WarningTakesTheEditedAddressAndItsSetting)
{
    // link_warn writes the edited address back into this buffer, so it has to be a writable array
    // with room for more than the first text.
    char url[4200] = "http://example.org/";
    std::string shown;
    DialogPlay play{{{"Open Link", [&](HWND d) {
                          shown = play_text(d, 101);
                          SetDlgItemTextA(d, 101, "http://example.net/");
                          play_check(d, 102, false);
                          play_click(d, IDOK);
                      }}}};
    int answer = play_dialogs(play, [&] { return link_warn(url); });
    EXPECT_EQ(1, answer);
    EXPECT_EQ("http://example.org/", shown);
    EXPECT_STREQ("http://example.net/", url);
    // Clearing the box and pressing OK changes both the stored key and the flag in memory. The
    // flag is what the next call goes by.
    EXPECT_EQ("off", stored());
    EXPECT_EQ(0, settings_warn_link);
    // Now off: no dialog.
    EXPECT_EQ(1, link_warn(url));

    settings_warn_link = 1;
    DialogPlay no{{{"Open Link", [&](HWND d) {
                        SetDlgItemTextA(d, 101, "http://changed/");
                        play_click(d, IDCANCEL);
                    }}}};
    EXPECT_EQ(0, play_dialogs(no, [&] { return link_warn(url); }));
    EXPECT_STREQ("http://example.net/", url);
    // Cancel drops the edited address but still stores the box: it was left checked, so the "off"
    // from the first dialog becomes "on".
    EXPECT_EQ("on", stored());
}

}  // namespace
}  // namespace linkdlg_tests
