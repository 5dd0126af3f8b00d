// The reconnect, local-ports and TLS-files dialogs: what they show of their working copy,
// what OK keeps of typed values, that Cancel keeps the copy and that nothing is live before
// the copy is committed.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "support/picker_fake.h"
#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings_folder.h"
#include "core/trace.h"
#include "dialogs/connsub.h"
#include "dialogs/services.h"
#include "net/ports.h"
#include "net/tls.h"
#include "net/tls_cert.h"
#include "play_fixture.h"

namespace connsub_tests {
namespace {

// The fixture points the settings paths, which are process-wide buffers, at a temp folder for the
// length of one test and puts them back afterwards. Each test then fills a working copy, drives
// the real dialog through scripted steps run by play_dialogs, and compares the copy with the live
// settings before or after a commit. Options, picker answer and trace notes are shared state too,
// so they start from a known point here.
struct ConnsubTest : ::testing::Test {
    IniTemp temp{"connsub"};
    char saved_main[BUF_PATH];
    char saved_folder[BUF_PATH];

    // The old paths must be saved before they are overwritten, since TearDown has no other source
    // for them.
    void SetUp() override
    {
        buf_copy(saved_main, settings_main_file);
        buf_copy(saved_folder, settings_folder);
        buf_copy(settings_main_file, temp.path("quib.ini").c_str());
        buf_copy(settings_folder, temp.folder.c_str());
        options_reset_defaults();
        picker_fake_answer(0);
        trace_notes_clear();
    }
    // The ini cache is dropped first so that nothing read from the temp file carries over to the
    // next test.
    void TearDown() override
    {
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_main);
        buf_copy(settings_folder, saved_folder);
        picker_fake_answer(0);
        options_reset_defaults();
    }
};

TEST_F(ConnsubTest, ReconnectKeepsCorrectedValuesAndCommitsOnlyWhenAsked)
{
    // Typed texts and the values that must come out. The delay has a floor of 10, so "5" and an
    // empty field both give 10, while retries and interval have a floor of 1, so "0" and empty
    // give 1. The last row sits exactly on the delay's floor and must pass unchanged.
    struct Case {
        const char *delay, *retries, *interval;
        int want_delay, want_retries, want_interval;
    } cases[] = {
        {"5", "3", "7", 10, 3, 7},
        {"45", "0", "0", 45, 1, 1},
        {"", "", "", 10, 1, 1},
        {"10", "250", "2", 10, 250, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.delay);
        ReconnectCopy copy;
        reconnect_copy_load(&copy);
        EXPECT_EQ(60, copy.delay);
        std::string shown_delay;
        bool shown_retry = false;
        // The shown values are read before the fields are overwritten, so they prove what the
        // dialog took from the copy and not what the test typed.
        DialogPlay play{{{"Reconnect", [&](HWND d) {
                              shown_delay = play_text(d, 102);
                              shown_retry = play_checked(d, 101);
                              play_check(d, 101, false);
                              SetDlgItemTextA(d, 102, c.delay);
                              SetDlgItemTextA(d, 103, c.retries);
                              SetDlgItemTextA(d, 104, c.interval);
                              play_check(d, 105, false);
                              play_click(d, IDOK);
                          }}}};
        EXPECT_EQ(1, play_dialogs(play, [&] { return reconnect_dialog_run(nullptr, &copy); }));
        EXPECT_EQ("60", shown_delay);
        EXPECT_TRUE(shown_retry);
        EXPECT_EQ(0, copy.retry);
        EXPECT_EQ(c.want_delay, copy.delay);
        EXPECT_EQ(c.want_retries, copy.retries);
        EXPECT_EQ(c.want_interval, copy.interval);
        // Box 105 was unchecked in the dialog, and the same 0 must reach OPT_ROTATE_GROUP_SERVERS
        // after the commit.
        EXPECT_EQ(0, copy.next_server);
        // Nothing is live before the options dialog's OK.
        EXPECT_EQ(60, option_get(OPT_CONNECT_TIMEOUT));
        EXPECT_EQ(1, option_get(OPT_RETRY_ON));
        reconnect_copy_commit(&copy);
        EXPECT_EQ(c.want_delay, option_get(OPT_CONNECT_TIMEOUT));
        EXPECT_EQ(c.want_retries, option_get(OPT_RETRY_MAX));
        EXPECT_EQ(c.want_interval, option_get(OPT_RETRY_DELAY));
        EXPECT_EQ(0, option_get(OPT_RETRY_ON));
        EXPECT_EQ(0, option_get(OPT_ROTATE_GROUP_SERVERS));
        // The next pass expects a freshly loaded delay of 60 again, so the values just committed
        // have to go.
        options_reset_defaults();
    }
}

TEST_F(ConnsubTest, CancelAndTheCloseBoxLeaveTheCopy)
{
    // 0 is no button id here; it stands for the close box.
    for (int how : {IDCANCEL, 0}) {
        SCOPED_TRACE(how);
        ReconnectCopy copy{1, 33, 4, 5, 1};
        DialogPlay play{{{"Reconnect", [&](HWND d) {
                              SetDlgItemTextA(d, 102, "99");
                              // WM_CLOSE is posted, not sent, so it is handled from the message
                              // queue and not inside this call.
                              if (how)
                                  play_click(d, how);
                              else
                                  PostMessageA(d, WM_CLOSE, 0, 0);
                          }}}};
        // Both ways out return 0, and the delay stays 33 although 99 was typed into its field.
        EXPECT_EQ(0, play_dialogs(play, [&] { return reconnect_dialog_run(nullptr, &copy); }));
        EXPECT_EQ(33, copy.delay);
    }
}

TEST_F(ConnsubTest, LocalPortsOrderTheRangeAndDropABadAddress)
{
    // A reversed range is swapped (5000 and 1024 become 1024 to 5000), and each port is held
    // within 1 to 65535, so 0 becomes 1 and 99999 becomes 65535. An address keeps only its first
    // word, without the leading blank. One with three parts, or with a part over 255, is dropped
    // to an empty string.
    struct Case {
        const char *first, *last, *address;
        int want_first, want_last;
        const char *want_address;
    } cases[] = {
        {"5000", "1024", "x.y", 1024, 5000, ""},
        {"2000", "2100", " 10.1.2.3 second", 2000, 2100, "10.1.2.3"},
        {"0", "80", "10.1.2", 1, 80, ""},
        {"6000", "6000", "256.1.1.1", 6000, 6000, ""},
        {"99999", "99999", "", 65535, 65535, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        LocalPortsCopy copy;
        local_ports_copy_load(&copy);
        std::string shown_first, shown_last;
        DialogPlay play{{{"Local Ports", [&](HWND d) {
                              shown_first = play_text(d, 112);
                              shown_last = play_text(d, 113);
                              play_check(d, 110, false);
                              play_check(d, 111, true);
                              SetDlgItemTextA(d, 112, c.first);
                              SetDlgItemTextA(d, 113, c.last);
                              play_check(d, 114, true);
                              play_check(d, 115, true);
                              SetDlgItemTextA(d, 116, c.address);
                              play_click(d, IDOK);
                          }}}};
        EXPECT_EQ(1, play_dialogs(play, [&] { return local_ports_dialog_run(nullptr, &copy); }));
        EXPECT_EQ("1024", shown_first);
        EXPECT_EQ("5000", shown_last);
        EXPECT_EQ(c.want_first, copy.first);
        EXPECT_EQ(c.want_last, copy.last);
        EXPECT_STREQ(c.want_address, copy.address);
        EXPECT_EQ(0, copy.dcc);
        EXPECT_EQ(1, copy.other);
        EXPECT_EQ(1, copy.random);
        EXPECT_EQ(1, copy.bind);
        EXPECT_EQ(1, net_ports_dcc);  // not live yet
        // The commit writes these globals directly, so they are kept by hand before it. The checks
        // that follow are EXPECTs, which don't leave the function on failure, so the restore below
        // still runs.
        int dcc = net_ports_dcc, other = net_ports_other, random = net_ports_random, bind = net_ports_bind;
        char address[BUF_NAME];
        buf_copy(address, net_bind_address);
        local_ports_copy_commit(&copy);
        EXPECT_EQ(c.want_first, net_range_first());
        EXPECT_EQ(c.want_last, net_range_last());
        EXPECT_EQ(1, net_ports_other);
        EXPECT_EQ(1, net_ports_bind);
        EXPECT_STREQ(c.want_address, net_bind_address);
        // The next pass checks that net_ports_dcc is 1 before its own commit, which holds only if
        // the old value is back.
        net_ports_dcc = dcc, net_ports_other = other, net_ports_random = random, net_ports_bind = bind;
        buf_copy(net_bind_address, address);
        // The port range is not among the values saved by hand. This reset brings back the 1024
        // and 5000 that the next pass expects to be shown.
        options_reset_defaults();
    }
}

TEST_F(ConnsubTest, TlsFilesShowTheChoicesAndPickOrClearFiles)
{
    // The start values cover different cases: a choice outside 0 to 2, an empty certificate, a key
    // with a full path and a CA file with a relative one.
    TlsFilesCopy copy{7, "", "d:\\keys\\me.key", "rel.pem"};
    std::vector<std::string> items;
    int selected = -1;
    std::string key_caption;
    picker_fake_answer(1, "c:\\certs\\mine.pem");
    DialogPlay play{{{"TLS", [&](HWND d) {
                          for (int i = 0; i < 3; i++) {
                              char t[256] = "";
                              SendDlgItemMessageA(d, 101, CB_GETLBTEXT, i, (LPARAM)t);
                              items.push_back(t);
                          }
                          selected = (int)SendDlgItemMessageA(d, 101, CB_GETCURSEL, 0, 0);
                          key_caption = play_text(d, 103);
                          // CB_SETCURSEL sends no CBN_SELCHANGE to the dialog, so the choice of 2
                          // can reach the copy only if the dialog reads the combo box itself.
                          SendDlgItemMessageA(d, 101, CB_SETCURSEL, 2, 0);
                          play_click(d, 102);  // no path yet: the picker chooses one
                          play_click(d, 104);  // a path: cleared
                          play_click(d, IDOK);
                      }}}};
    EXPECT_EQ(1, play_dialogs(play, [&] { return tls_files_dialog_run(nullptr, &copy); }));
    char text[BUF_LINE];
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(res_string(5177 + i, text), items[i]);
    EXPECT_EQ(1, selected);  // out of range shows the middle choice
    EXPECT_NE(std::string::npos, key_caption.find("me.key")) << key_caption;
    EXPECT_EQ(2, copy.show);
    EXPECT_STREQ("c:\\certs\\mine.pem", copy.cert);
    EXPECT_STREQ("d:\\keys\\me.key", copy.key);
    EXPECT_STREQ("", copy.ca);
    // One pick, in the folder of the first path with a drive and a folder, of the key files.
    std::vector<std::string> picks;
    // Other calls may leave notes as well; rfind with position 0 keeps just those that start with
    // the picker's name.
    for (const std::string &n : trace_notes())
        if (n.rfind("dlg_choose_file\t", 0) == 0)
            picks.push_back(n);
    // An ASSERT, because picks[0] is read next. The count of one also shows that clearing the CA
    // file opened no picker.
    ASSERT_EQ(1u, picks.size());
    // The certificate was empty when its button was clicked, so the start folder comes from the
    // key's path, d:\keys\me.key cut after its last backslash.
    EXPECT_EQ("dlg_choose_file\t1\t" + std::string(res_string(5101, text)) + "\td:\\keys\\\t*.pem;*.cer", picks[0]);
    EXPECT_STREQ("", ssl_settings.cert);  // not live yet
}

TEST_F(ConnsubTest, TlsFilesPickerStartsInTheSettingsFolderWithoutAFullPath)
{
    // The only path is relative and gives no folder, so the picker has to fall back to the
    // settings folder, which SetUp pointed at the temp folder.
    TlsFilesCopy copy{1, "", "rel.key", ""};
    DialogPlay play{{{"TLS", [&](HWND d) {
                          play_click(d, 102);
                          play_click(d, IDCANCEL);
                      }}}};
    EXPECT_EQ(0, play_dialogs(play, [&] { return tls_files_dialog_run(nullptr, &copy); }));
    // back() on an empty list is undefined, so the test must stop here if nothing was noted.
    ASSERT_FALSE(trace_notes().empty());
    // The tabs on both sides make the whole folder field match, not just a part of a longer path.
    EXPECT_NE(std::string::npos, trace_notes().back().find("\t" + temp.folder + "\t*.pem;*.cer"))
        << trace_notes().back();
    EXPECT_STREQ("rel.key", copy.key);  // cancelled: the copy is as it was
}

// Clearing the accepted certificates acts at once, before and whatever OK or Cancel.
TEST_F(ConnsubTest, TlsFilesForgetTheAcceptedCertificatesAtOnce)
{
    // The certificate cache is global, so it is emptied first and the entry added next is the only
    // one.
    ssl_cache_clear();
    ASSERT_EQ(1, ssl_cache_add("00112233445566778899AABBCCDDEEFF00112233", "irc.example.org", 6697));
    ASSERT_EQ(1, ssl_cache_save());
    ASSERT_NE(std::string::npos, temp.read("quib.ini").find("[sslcache]"));
    TlsFilesCopy copy{1, "", "", ""};
    // Both flags start at the opposite of what is expected, so a step that never ran fails the
    // test.
    bool enabled_before = false, enabled_after = true;
    std::string file_after;
    // The second step looks at the button and the file before it cancels, so the section must
    // already be gone from the ini while the dialog is still open.
    DialogPlay play{{{"TLS",
                      [&](HWND d) {
                          enabled_before = IsWindowEnabled(GetDlgItem(d, 105));
                          play_click(d, 105);
                      }},
                     {"TLS", [&](HWND d) {
                          enabled_after = IsWindowEnabled(GetDlgItem(d, 105));
                          file_after = temp.read("quib.ini");
                          play_click(d, IDCANCEL);
                      }}}};
    EXPECT_EQ(0, play_dialogs(play, [&] { return tls_files_dialog_run(nullptr, &copy); }));
    EXPECT_TRUE(enabled_before);
    EXPECT_FALSE(enabled_after);
    EXPECT_EQ(std::string::npos, file_after.find("[sslcache]")) << file_after;
    EXPECT_EQ(0, ssl_cache_has_entries());
}

TEST_F(ConnsubTest, TlsCopyCommitsTheFilesAndAValidChoice)
{
    // The fixture doesn't save ssl_settings, so this test keeps the whole struct and puts it back
    // at the end; the check for an empty live certificate in another test relies on that.
    SslSettings saved = ssl_settings;
    // 9 is not a valid choice and is committed as 1, the same middle choice the dialog shows for a
    // bad value.
    TlsFilesCopy copy{9, "c:\\a.pem", "c:\\b.key", "c:\\ca.pem"};
    tls_files_copy_commit(&copy);
    EXPECT_EQ(1, ssl_settings.show);
    EXPECT_STREQ("c:\\a.pem", ssl_settings.cert);
    // Loading into a second copy checks the way back as well: the CA path has to survive both the
    // commit and the load.
    TlsFilesCopy back;
    tls_files_copy_load(&back);
    EXPECT_STREQ("c:\\ca.pem", back.ca);
    ssl_settings = saved;
}

}  // namespace
}  // namespace connsub_tests
