// Channel central's dialogs on a connection of the engine's doubles: what they show and the
// lines their buttons send.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/options.h"
#include "core/resstr.h"
#include "core/textline.h"
#include "dialogs/chantools.h"
#include "dialogs/services.h"
#include "irc/banlist.h"
#include "irc/engine_fixture.h"
#include "play_fixture.h"
#include "support/beep_count.h"

namespace chancentral_tests {
namespace {

std::vector<std::string> sent_lines()
{
    std::vector<std::string> out;
    std::string &s = fake().sent;
    size_t at = 0;
    for (size_t lf; (lf = s.find('\n', at)) != std::string::npos; at = lf + 1)
        out.push_back(s.substr(at, lf - at));
    s.clear();
    return out;
}

std::vector<std::string> list_items(HWND dialog)
{
    std::vector<std::string> out;
    HWND list = GetDlgItem(dialog, 133);
    int n = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        char text[4200] = "";
        SendMessageA(list, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
        out.push_back(text);
    }
    return out;
}

bool enabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

struct ChanCentralDialog : EngineTest {
    Window *cc = nullptr;
    void SetUp() override
    {
        EngineTest::SetUp();
        res_set_string_loader(nullptr);
        connected();
        cc = fake_window_record("#cc", WIN_KIND_CHANNEL, 0, conn);
        buf_copy(cc->modes, "[+nt]");
        buf_copy(cc->topic, "the topic");
        buf_copy(conn->user_modes_text, "[+o]");  // may edit
    }
    void TearDown() override
    {
        option_set(OPT_HIDE_CHANNEL_KEY, 0);
        EngineTest::TearDown();
    }
    // Opens channel central on #cc with the list entries, as the end of the list would.
    void open(DialogPlay &play, std::initializer_list<const char *> entries = {})
    {
        conn->chancentral_window = cc;
        for (const char *e : entries)
            conn->chancentral_list = list_append(conn->chancentral_list, e, 0);
        play_dialogs(play, [&] {
            chancentral_open(conn);
            return 0;
        });
        EXPECT_EQ(play.steps.size(), play.done);
        EXPECT_EQ(nullptr, chancentral_dialog);
        EXPECT_EQ(nullptr, conn->chancentral_window);
    }
    static void select(HWND d, std::initializer_list<int> rows)
    {
        HWND list = GetDlgItem(d, 133);
        SendMessageA(list, LB_SETSEL, FALSE, -1);
        for (int r : rows)
            SendMessageA(list, LB_SETSEL, TRUE, r);
        if (rows.size())
            SendMessageA(list, LB_SETCARETINDEX, (WPARAM)*rows.begin(), FALSE);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(133, LBN_SELCHANGE), (LPARAM)list);
    }
};

TEST_F(ChanCentralDialog, OpensOnTheChannelAndOkSendsTheChangedModes)
{
    std::string caption, list_caption;
    bool t = false, n = false, excepts = true, remove_on = true;
    std::vector<std::string> shown;
    DialogPlay play{{{"Channel Central #cc", [&](HWND d) {
                          char text[256];
                          GetWindowTextA(d, text, sizeof text);
                          caption = text;
                          list_caption = play_text(d, 139);
                          t = play_checked(d, 122);
                          n = play_checked(d, 123);
                          excepts = enabled(d, 135);
                          remove_on = enabled(d, 137);
                          shown = list_items(d);
                          EXPECT_EQ("the topic", play_text(d, 121));
                          play_check(d, 130, true);
                          play_check(d, 122, false);
                          play_click(d, IDOK);
                      }}}};
    open(play, {"m1\tbob (b@h) 1797233951"});
    EXPECT_EQ("Channel Central #cc", caption);
    EXPECT_EQ("Bans:", list_caption);
    EXPECT_TRUE(t && n);
    EXPECT_FALSE(excepts);    // no EXCEPTS announced
    EXPECT_FALSE(remove_on);  // nothing selected
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(0u, shown[0].find("m1\tbob (b@h) Dec 1")) << shown[0];
    EXPECT_EQ(std::vector<std::string>{"MODE #cc +m-t"}, sent_lines());
}

TEST_F(ChanCentralDialog, TheKeyIsMaskedButKeptAndAnUntouchedDialogSendsNothing)
{
    option_set(OPT_HIDE_CHANNEL_KEY, 1);
    buf_copy(cc->modes, "[+ntkl 10]");
    buf_copy(cc->key, "secret");
    cc->channelLimit = 10;
    int mask = 0;
    std::string key, limit;
    DialogPlay play{{{"Channel Central #cc", [&](HWND d) {
                          mask = (int)SendDlgItemMessageA(d, 125, EM_GETPASSWORDCHAR, 0, 0);
                          key = play_text(d, 125);
                          limit = play_text(d, 127);
                          play_click(d, IDOK);
                      }}}};
    open(play);
    EXPECT_EQ('*', mask);
    EXPECT_EQ("secret", key);
    EXPECT_EQ("10", limit);
    EXPECT_TRUE(sent_lines().empty());

    // A key changed in the masked box goes out as typed.
    DialogPlay change{{{"Channel Central #cc", [&](HWND d) {
                            SetDlgItemTextA(d, 125, "new");
                            play_click(d, IDOK);
                        }}}};
    open(change);
    EXPECT_EQ((std::vector<std::string>{"MODE #cc -k secret", "MODE #cc +k new"}), sent_lines());
}

TEST_F(ChanCentralDialog, WithoutTheRightToEditOnlyTheTopicGoesOut)
{
    conn->user_modes_text[0] = 0;
    buf_copy(cc->modes, "[+n]");
    bool any_enabled = false;
    DialogPlay play{{{"Channel Central #cc", [&](HWND d) {
                          for (int id : {137, 140, 122, 123, 124, 126, 129, 130, 131, 132})
                              any_enabled = any_enabled || enabled(d, id);
                          SetDlgItemTextA(d, 121, "x");
                          SendMessageA(d, WM_COMMAND, MAKEWPARAM(121, CBN_EDITCHANGE), (LPARAM)GetDlgItem(d, 121));
                          play_click(d, IDOK);
                      }}}};
    open(play, {"m1\tbob 5"});
    EXPECT_FALSE(any_enabled);
    EXPECT_EQ(std::vector<std::string>{"TOPIC #cc :x"}, sent_lines());
}

TEST_F(ChanCentralDialog, RemovalSendsBatchedLinesAndAsksForTheListAgain)
{
    std::string line(":srv 005 alice NETWORK=TestNet EXCEPTS :are supported");
    irc_dispatch_line(line.data(), conn);
    sent_lines();
    bool buttons_while_fetching = true, excepts = false;
    std::vector<std::string> after;
    DialogPlay play{{{"Channel Central #cc",
                      [&](HWND d) {
                          excepts = enabled(d, 135);
                          select(d, {0, 1, 2, 3, 4});
                          play_click(d, 137);
                      }},
                     {"Channel Central #cc", [&](HWND d) {
                          buttons_while_fetching = enabled(d, 134) || enabled(d, 137);
                          // The server's answer arrives: one ban left.
                          std::string a(":srv 367 alice #cc m6 bob!b@h 1797233951");
                          std::string b(":srv 368 alice #cc :End of Channel Ban List");
                          irc_dispatch_line(a.data(), conn);
                          irc_dispatch_line(b.data(), conn);
                          // The engine posts its notice through the doubles: hand it over.
                          SendMessageA(d, MSG_CHANCENTRAL_LIST, 0, (LPARAM)conn);
                          after = list_items(d);
                          play_click(d, IDCANCEL);
                      }}}};
    open(play, {"m1\ta 1", "m2\ta 1", "m3\ta 1", "m4\ta 1", "m5\ta 1"});
    EXPECT_TRUE(excepts);
    EXPECT_FALSE(buttons_while_fetching);
    EXPECT_EQ((std::vector<std::string>{"MODE #cc -bbb m1 m2 m3", "MODE #cc -bb m4 m5", "MODE #cc +b"}), sent_lines());
    ASSERT_EQ(1u, after.size());
    EXPECT_EQ(0u, after[0].find("m6\tbob (b@h) Dec 1")) << after[0];
}

TEST_F(ChanCentralDialog, TheEntryDialogReplacesAMaskOrItsTimedUnban)
{
    BeepCount beeps;
    ban_timer_add("#cc", "m1", 90, conn);
    // The window's own list is complete: showing the bans again takes it.
    cc->banList = list_append(list_append(nullptr, "m1\ta 1", 0), "m2\ta 1", 0);
    cc->banListState = 2;
    std::vector<std::string> minutes;
    std::string shown_minutes;
    bool timed = false;
    int beeps_after_empty = -1;
    DialogPlay play{{{"Channel Central #cc",
                      [&](HWND d) {
                          select(d, {0});
                          play_click(d, 140);
                      }},
                     {"Edit Entry",
                      [&](HWND d) {
                          HWND box = GetDlgItem(d, 104);
                          for (int i = 0, n = (int)SendMessageA(box, CB_GETCOUNT, 0, 0); i < n; i++) {
                              char t[16] = "";
                              SendMessageA(box, CB_GETLBTEXT, (WPARAM)i, (LPARAM)t);
                              minutes.push_back(t);
                          }
                          shown_minutes = play_text(d, 104);
                          timed = play_checked(d, 103);
                          EXPECT_EQ("m1", play_text(d, 102));
                          SetDlgItemTextA(d, 102, "  ");
                          play_click(d, IDOK);
                      }},
                     {"Edit Entry",
                      [&](HWND d) {
                          beeps_after_empty = beeps();
                          SetDlgItemTextA(d, 102, "m1");
                          SetDlgItemTextA(d, 104, "7");
                          play_click(d, IDOK);
                      }},
                     {"Channel Central #cc",
                      [&](HWND d) {
                          EXPECT_TRUE(sent_lines().empty());  // only the timed unban changed
                          EXPECT_EQ(420, ban_timer_get("#cc", "m1", conn));
                          select(d, {1});
                          play_click(d, 140);
                      }},
                     {"Edit Entry",
                      [&](HWND d) {
                          EXPECT_FALSE(play_checked(d, 103));
                          SetDlgItemTextA(d, 102, "m9 more");
                          play_click(d, IDOK);
                      }},
                     {"Channel Central #cc", [&](HWND d) { play_click(d, IDCANCEL); }}}};
    open(play, {"m1\ta 1", "m2\ta 1"});
    std::vector<std::string> want{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "15", "20",
                                  "25", "30", "35", "40", "45", "50", "55", "60"};
    EXPECT_EQ(want, minutes);
    EXPECT_EQ("2", shown_minutes);
    EXPECT_TRUE(timed);
    EXPECT_EQ(1, beeps_after_empty);
    EXPECT_EQ((std::vector<std::string>{"MODE #cc -b+b m2 m9", "MODE #cc +b"}), sent_lines());
    list_free(&cc->banList);
}

TEST_F(ChanCentralDialog, ExceptionsHideTheTimedUnbanAndClosingTheLinkCloses)
{
    std::string line(":srv 005 alice EXCEPTS :are supported");
    irc_dispatch_line(line.data(), conn);
    cc->exceptListState = 2;
    cc->exceptList = list_append(nullptr, "e1\tbob 1", 0);
    bool timed_visible = true;
    ServerConnection *owner = nullptr;
    DialogPlay play{{{"Channel Central #cc", [&](HWND d) { play_click(d, 135); }},
                     {"Channel Central #cc",
                      [&](HWND d) {
                          EXPECT_EQ("Ban exceptions:", play_text(d, 139));
                          select(d, {0});
                          play_click(d, 140);
                      }},
                     {"Edit Entry",
                      [&](HWND d) {
                          timed_visible = IsWindowVisible(GetDlgItem(d, 103)) || IsWindowVisible(GetDlgItem(d, 104));
                          SetDlgItemTextA(d, 102, "e2");
                          play_click(d, IDOK);
                      }},
                     {"Channel Central #cc", [&](HWND d) {
                          // What the engine does when the link closes.
                          SendMessageA(d, MSG_DIALOG_CONNECTION, 0, (LPARAM)&owner);
                          if (owner == conn)
                              SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
                      }}}};
    open(play);
    EXPECT_FALSE(timed_visible);
    EXPECT_EQ(conn, owner);
    EXPECT_EQ((std::vector<std::string>{"MODE #cc -e+e e1 e2", "MODE #cc +e"}), sent_lines());
    list_free(&cc->exceptList);
}

}  // namespace
}  // namespace chancentral_tests
