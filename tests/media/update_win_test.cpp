// The signature check of downloaded updates through the crypto library that ships beside the
// program, with the test key pair of tests/e2e/update_key; the update dialog as the user sees
// it: the moving block, the growing bar, the news link, Cancel and Install.
#include <gtest/gtest.h>
#include <windows.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "dialogs/play_fixture.h"
#include "dialogs/services.h"
#include "media/download.h"
#include "media/update.h"
#include "net/services.h"
#include "app/frame.h"
#include "support/url_open_record.h"

namespace {

// 44 base64 characters ending in one pad stand for 32 bytes, the key length the test asks the
// decoder for.
const char *const test_key = "u84Z360C/8DbnK2vmykpyIIiI8RnKBQf8/XA0DCHB/Y=";
// "MZ signed", signed with the test key's private half.
const char *const test_signature =
    "+mAQTtVm4Ny1Zl2Y5SLPxt6qqgRx0GvsvwN+a5FGXhHaz1JydZJdViEPPEIKQSJnFL+7Z48DmKN/jYF5IFYnDw==";

// Each row after the first departs from the valid case in one way only, so a wrong result points
// at the input that was not checked.
TEST(UpdateSignature, OnlyTheSignedBytesUnderTheKeyVerify)
{
    ASSERT_EQ(1, ssl_load_library()) << "the crypto library beside the tests";
    unsigned char key[32], signature[64], other_key[32];
    ASSERT_EQ(1, update_base64_exact(test_key, key, 32));
    ASSERT_EQ(1, update_base64_exact(test_signature, signature, 64));
    memcpy(other_key, key, 32);
    other_key[5] ^= 1;
    unsigned char bent[64];
    memcpy(bent, signature, 64);
    // In an Ed25519 signature the last byte belongs to the second half, the number S. The first
    // half stays intact here, so a check that ignored S would show.
    bent[63] ^= 0x40;
    const std::string signed_text = "MZ signed";
    struct {
        const char *what;
        const unsigned char *key, *signature;
        // Kept apart from the pointer so that the short case can claim 63 bytes while all 64 valid
        // ones lie in the buffer; the length alone has to make it fail.
        size_t signature_length;
        std::string data;
        int result;
    } cases[] = {
        {"signed", key, signature, 64, signed_text, 1},
        {"one byte more", key, signature, 64, signed_text + "!", 0},
        {"one byte changed", key, signature, 64, "MZ signeD", 0},
        {"signature bent", key, bent, 64, signed_text, 0},
        {"another key", other_key, signature, 64, signed_text, 0},
        {"short signature", key, signature, 63, signed_text, 0},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's name is
    // printed with it.
    for (const auto &c : cases)
        EXPECT_EQ(c.result, tls_ed25519_verify(c.key, c.signature, c.signature_length,
                                               (const unsigned char *)c.data.data(), c.data.size()))
            << c.what;
    ssl_unload_library();
}

}  // namespace

// ---- The update dialog (797) --------------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

// A GetTickCount value that SetUp places 60 seconds ahead. All steps of one play share it, so the
// limit covers the whole play and not each step.
DWORD play_deadline;

// Points the program's global settings, seams and update state at a private folder for one test
// and puts them back afterwards. A test calls offer() if it needs an update to show, then run()
// inside play_dialogs.
struct UpdateDialog : ::testing::Test {
    fs::path dir;
    char saved_folder[BUF_PATH], saved_main[BUF_PATH];
    FrameSeam frame{};
    UpdateSeam seam{};
    // Static because post() is a plain function with no fixture to reach. The list therefore
    // outlives each test, and SetUp has to clear it.
    static std::vector<std::string> &posted()
    {
        static std::vector<std::string> p;
        return p;
    }
    static void no_timer(UINT, UINT) {}
    static void no_kill(UINT) {}
    static void post(UINT message, WPARAM wparam, LPARAM)
    {
        // Message and wparam become decimal text, so WM_CLOSE (16) with wparam 5 is recorded as
        // "16 5". The lparam is dropped.
        posted().push_back(std::to_string(message) + " " + std::to_string(wparam));
    }
    // The signature itself is the crypto test's business: here any well-formed one holds.
    static int any_signature(const unsigned char *, const unsigned char *, size_t, const unsigned char *, size_t)
    {
        return 1;
    }
    void SetUp() override
    {
        // The process id keeps test programs running side by side out of each other's folder; the
        // removal below clears what an earlier run with the same id left.
        dir = fs::temp_directory_path() / ("quib_upd_" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Both paths must be saved before the snprintf calls overwrite them, since TearDown
        // restores the globals from these copies.
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_main, settings_main_file);
        snprintf(settings_folder, BUF_PATH, "%s\\", dir.string().c_str());
        snprintf(settings_main_file, BUF_PATH, "%s\\quib.ini", dir.string().c_str());
        frame.set_timer = no_timer;
        frame.kill_timer = no_kill;
        frame.post = post;
        frame_set_seam(&frame);
        // The download is the real one, so the server tests move actual bytes; the signature
        // check, clock and random source are the replaced parts.
        seam.download_start = http_download_start;
        seam.verify = any_signature;
        seam.now = [] { return (int64_t)time(nullptr); };
        seam.random = [] { return 0; };
        update_set_seam(&seam);
        posted().clear();
        play_deadline = GetTickCount() + 60000;
        UpdateState &s = update_state;
        // update_state is global and carries over from test to test, so flags and strings left by
        // the last one would show up in the next dialog.
        s.checking = s.result = s.progress = s.dialog_closed = 0;
        s.version[0] = s.get[0] = s.news[0] = s.sig[0] = s.verified[0] = 0;
        s.crc = 0;
    }
    void TearDown() override
    {
        ini_cache_drop_all();
        update_set_seam(nullptr);
        update_set_trust(nullptr);
        frame_set_seam(nullptr);
        update_state.checking = 0;
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_main_file, saved_main);
        // With an error code the removal reports failure instead of throwing, so a file still held
        // open cannot turn the clean-up into an exception.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // 43 letters and one pad make 44 characters, the base64 length of 32 bytes. Must stay declared
    // before trust, which takes its c_str() while the members are initialised in order.
    const std::string key = std::string(43, 'A').append("=");
    const UpdateTrust trust = {key.c_str(), "", ""};
    // An update to offer: version, the file's address and a well-formed key and signature.
    void offer(const std::string &get, const char *news = "")
    {
        UpdateState &s = update_state;
        s.result = 1;
        buf_copy(s.version, "9.9");
        buf_copy(s.get, get.c_str());
        buf_copy(s.news, news);
        // 86 letters and two pads make 88 characters, the base64 length of a 64-byte signature;
        // any_signature accepts the content.
        buf_copy(s.sig, std::string(86, 'A').append("==").c_str());
        update_set_trust(&trust);
    }
    // Blocks until the dialog closes, so every play has to end in a step that closes it. The tests
    // pass 0 to watch a check run and 1 to show what offer() prepared.
    static int run(LPARAM param) { return (int)dlg_run_modal(nullptr, 797, update_dialog_proc, param); }
};

// A step that acts once the condition holds on the open dialog, or once the play has waited
// too long (the test's checks then fail instead of the run hanging).
PlayStep when(std::function<bool(HWND)> holds, std::function<void(HWND)> act)
{
    // The third member is polled for the window to act on: null means not yet, a handle lets act
    // run. The condition is captured by copy because the step outlives this call.
    return {"", std::move(act), [holds] {
                HWND d = update_dialog_hwnd;
                if (!d || !IsWindowVisible(d))
                    return (HWND) nullptr;
                // The signed difference survives the tick counter's wrap: with the deadline at
                // 0x100 and the counter at 0xFFFFFF00 it is -512, so not yet due, where a plain
                // comparison would call it overdue. Once past, every remaining step acts at once
                // and the play runs out.
                return holds(d) || (LONG)(GetTickCount() - play_deadline) > 0 ? d : nullptr;
            }};
}

bool ok_enabled(HWND d) { return IsWindowEnabled(GetDlgItem(d, IDOK)) != 0; }

// The bar's middle row as drawn on the screen: one colour per pixel of its inside.
std::vector<COLORREF> bar_row(HWND d)
{
    // Paints anything still pending first, as GetPixel reads what is on the screen and would
    // otherwise return the previous state.
    UpdateWindow(d);
    RECT r;
    GetWindowRect(GetDlgItem(d, 101), &r);
    // A null source window means screen coordinates; the RECT is passed as its two corner points.
    MapWindowPoints(nullptr, d, (POINT *)&r, 2);
    std::vector<COLORREF> row;
    HDC dc = GetDC(d);
    // Two pixels at either end are left out as border: edges at 10 and 110 give x from 12 to 107,
    // 96 pixels.
    for (int x = r.left + 2; x < r.right - 2; x++)
        row.push_back(GetPixel(dc, x, (r.top + r.bottom) / 2));
    ReleaseDC(d, dc);
    return row;
}

const COLORREF dark_blue = RGB(0, 50, 150), white = RGB(255, 255, 255);

// Where the dark-blue block starts, or -1.
int block_at(const std::vector<COLORREF> &row)
{
    for (size_t i = 0; i < row.size(); i++)
        if (row[i] == dark_blue)
            return (int)i;
    return -1;
}

// Pixels of the percentage bar that are filled (neither white nor the frame's face).
int filled(const std::vector<COLORREF> &row)
{
    int n = 0;
    for (COLORREF c : row)
        n += c != white && c != GetSysColor(COLOR_BTNFACE);
    return n;
}

TEST_F(UpdateDialog, TheBlockMovesWhileTheCheckRuns)
{
    // No key: the forced check starts and waits for ticks that never come here.
    std::vector<int> seen;
    std::vector<PlayStep> steps;
    for (int i = 0; i < 4; i++)
        steps.push_back(when(
            [&](HWND d) {
                int at = block_at(bar_row(d));
                // The first look takes any visible block; later ones wait until it has left the
                // place last recorded.
                return at >= 0 && (seen.empty() || at != seen.back());
            },
            [&](HWND d) { seen.push_back(block_at(bar_row(d))); }));
    steps.push_back(when([](HWND) { return true; }, [](HWND d) { play_click(d, IDCANCEL); }));
    DialogPlay play{steps};
    play_dialogs(play, [] { return run(0); });
    ASSERT_EQ(5u, play.done);
    ASSERT_EQ(4u, seen.size());
    // The block shows at each look and is somewhere else at the next.
    for (size_t i = 0; i < seen.size(); i++) {
        // Needed although the steps wait for the same thing: after the deadline they act
        // regardless and may record -1 or a repeated place.
        EXPECT_GE(seen[i], 0) << i;
        if (i) {
            EXPECT_NE(seen[i - 1], seen[i]) << i;
        }
    }
}

TEST_F(UpdateDialog, TheNewsLinkShowsTheHandAndOpensOnAClick)
{
    UrlOpenRecord opened;
    offer("http://127.0.0.1:1/new.exe", "http://news.example/n");
    // Predefined cursors are shared, so loading one again yields the same handle and the handles
    // can be compared directly.
    HCURSOR arrow = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW), hand = LoadCursorA(nullptr, (LPCSTR)IDC_HAND);
    struct Look {
        HCURSOR cursor;
        LRESULT handled;
    } on_text{}, off_text{};
    auto look = [&](HWND d, POINT client) {
        POINT screen = client;
        ClientToScreen(d, &screen);
        SetCursorPos(screen.x, screen.y);
        // Starting from the arrow means that a hand found afterwards was set by the dialog's
        // answer to the message.
        SetCursor(arrow);
        // A dialog procedure returns whether it handled a message and leaves the actual result in
        // DWLP_MSGRESULT, so both must be non-zero to count.
        LRESULT handled = SendMessageA(d, WM_SETCURSOR, (WPARAM)d, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)) &&
                          GetWindowLongPtrA(d, DWLP_MSGRESULT);
        return Look{GetCursor(), handled};
    };
    POINT text{}, beside{};
    DialogPlay play{{when([](HWND d) { return IsWindowVisible(GetDlgItem(d, 103)) != 0; },
                          [&](HWND d) {
                              RECT r;
                              GetWindowRect(GetDlgItem(d, 103), &r);
                              MapWindowPoints(nullptr, d, (POINT *)&r, 2);
                              text = {r.left + 3, (r.top + r.bottom) / 2};
                              beside = {r.left + 3, r.bottom + 12};  // below the link, on the check box
                              on_text = look(d, text);
                              off_text = look(d, beside);
                              // The miss goes first and the hit second; a single recorded opening
                              // with the news address then shows that the miss did nothing.
                              SendMessageA(d, WM_LBUTTONUP, 0, MAKELPARAM(beside.x, beside.y));
                              SendMessageA(d, WM_LBUTTONUP, 0, MAKELPARAM(text.x, text.y));
                              play_click(d, IDCANCEL);
                          })}};
    play_dialogs(play, [] { return run(1); });
    ASSERT_EQ(1u, play.done);
    EXPECT_EQ(hand, on_text.cursor);
    EXPECT_TRUE(on_text.handled);
    EXPECT_EQ(arrow, off_text.cursor);
    EXPECT_FALSE(off_text.handled);
    // Only the click on the text opened the news, once.
    ASSERT_EQ(1u, opened.shell.size());
    EXPECT_NE(std::string::npos, opened.shell[0].find("http://news.example/n")) << opened.shell[0];
}

// ---- Against a slow real server (started by tests/e2e/test_update.py) -------------------------

struct UpdateDialogServer : UpdateDialog {
    // Stays empty when the test is skipped, which is how TearDown knows that the base SetUp never
    // ran.
    std::string base;
    void SetUp() override
    {
        const char *address = getenv("QUIB_TEST_SLOW_HTTP");
        if (!address)
            GTEST_SKIP() << "needs a slow server, started by tests/e2e/test_update.py";
        base = address;
        UpdateDialog::SetUp();
    }
    void TearDown() override
    {
        // TearDown runs after a skip as well. Without this test it would copy the never-filled
        // saved paths over the global settings.
        if (!base.empty())
            UpdateDialog::TearDown();
    }
    size_t files_in_updates()
    {
        std::error_code ec;
        if (!fs::exists(dir / "updates"))
            return 0;
        return (size_t)std::distance(fs::directory_iterator(dir / "updates", ec), fs::directory_iterator());
    }
};

TEST_F(UpdateDialogServer, TheBarGrowsWithTheDownloadAndInstallFollows)
{
    offer(base + "/slow.exe");
    std::vector<int> widths;
    size_t whole = 0;
    std::string downloading, cancel, done, install;
    // The job pointer is null until a download has been started; its state is read atomically
    // because the transfer runs beside the dialog.
    auto running = [] {
        const DownloadJob *job = update_state.file;
        return job && job->state.load() == DOWNLOAD_RUNNING;
    };
    // One button, IDOK, plays three parts in turn: it starts the download, reads Cancel while
    // bytes come, and reads &Install at the end.
    std::vector<PlayStep> steps = {when(ok_enabled, [&](HWND d) { play_click(d, IDOK); }),
                                   when([&](HWND) { return running(); },
                                        [&](HWND d) {
                                            downloading = play_text(d, 100);
                                            cancel = play_text(d, IDOK);
                                        })};
    // Looks while the bytes come: the filled part never shrinks, and grows.
    for (int i = 0; i < 3; i++)
        steps.push_back(when(
            [&](HWND d) {
                int w = filled(bar_row(d));
                // Asking for more than the last recorded width spaces the three looks out along
                // the download, and running() keeps them before its end.
                return running() && w > 0 && (widths.empty() || w > widths.back());
            },
            [&](HWND d) {
                std::vector<COLORREF> row = bar_row(d);
                whole = row.size();
                widths.push_back(filled(row));
            }));
    steps.push_back(when([](HWND d) { return play_text(d, IDOK) == "&Install"; },
                         [&](HWND d) {
                             // Both texts are read before the click, which is the play's last act
                             // and ends the dialog.
                             done = play_text(d, 100);
                             install = play_text(d, IDOK);
                             play_click(d, IDOK);
                         }));
    DialogPlay play{steps};
    play_dialogs(play, [] { return run(1); });
    ASSERT_EQ(steps.size(), play.done);
    EXPECT_EQ("Downloading the new version...", downloading);
    EXPECT_EQ("Cancel", cancel);
    ASSERT_EQ(3u, widths.size());
    EXPECT_LT(widths[0], widths[1]);
    EXPECT_LT(widths[1], widths[2]);
    EXPECT_LT((size_t)widths[0], whole);  // seen before the end
    // Position 0 means the text begins with these words; whatever follows them is left open.
    EXPECT_EQ(0u, done.find("The download succeeded")) << done;
    EXPECT_EQ(std::vector<std::string>{"16 5"}, posted());  // the close request that installs
    EXPECT_EQ(fs::file_size(fs::path(getenv("QUIB_TEST_SLOW_DIR")) / "slow.exe"),
              fs::file_size(dir / "updates" / "slow.exe"));
}

TEST_F(UpdateDialogServer, CancelStopsTheDownloadAndLeavesNoFile)
{
    offer(base + "/slower.exe");
    bool disabled_at_once = false;
    DialogPlay play{{when(ok_enabled, [&](HWND d) { play_click(d, IDOK); }),
                     when(
                         [](HWND) {
                             const DownloadJob *job = update_state.file;
                             // Waiting for the first received bytes makes the cancel land in the
                             // middle of a transfer, when there is something to clean up.
                             return job && job->state.load() == DOWNLOAD_RUNNING && job->received.load() > 0;
                         },
                         [&](HWND d) {
                             // SendMessage returns only after the dialog has handled the command,
                             // so the next line sees the button as the handler left it.
                             SendMessageA(d, WM_COMMAND, IDOK, 0);  // Cancel
                             disabled_at_once = !ok_enabled(d);
                         })}};
    DWORD started = GetTickCount();
    play_dialogs(play, [] { return run(1); });
    ASSERT_EQ(2u, play.done);
    EXPECT_TRUE(disabled_at_once);
    // The dialog closed itself once the worker let go, long before the file could have come.
    EXPECT_LT(GetTickCount() - started, 20000u);
    // The job is still reachable after the dialog has closed, which lets its final state be
    // checked here.
    ASSERT_NE(nullptr, update_state.file);
    EXPECT_EQ(DOWNLOAD_FAILED, update_state.file->state.load());
    EXPECT_EQ(0u, files_in_updates());
    EXPECT_STREQ("", update_state.verified);
    EXPECT_TRUE(posted().empty());
}

}  // namespace
