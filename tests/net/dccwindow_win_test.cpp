// Transfer windows over records of the test's own: the controls and their layout, the
// buttons by the transfer's state and what they do, the fields a refresh fills, the status
// log, the question before a dangerous file is opened, and the progress bar's pixels.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/numbers.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/trace.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "display/colour.h"
#include "media/services.h"
#include "net/dccwindow.h"
#include "net/services.h"
#include "app/services.h"
#include "win/window.h"

#include "app/child_fixture.h"
#include "support/screenshot_win.h"

namespace {

std::string control_text(HWND window, int id)
{
    char text[1024] = "";
    GetDlgItemTextA(window, id, text, sizeof text);
    return text;
}

bool control_shown(HWND window, int id)
{
    // Reads the control's own style bit; IsWindowVisible would also report false whenever a parent
    // window is hidden.
    return (GetWindowLongA(GetDlgItem(window, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

RECT rect_in(HWND window, int id)
{
    RECT r;
    GetWindowRect(GetDlgItem(window, id), &r);
    // Two points are mapped, the top left and bottom right corners, from screen to the window's
    // client coordinates, so that rectangles can be compared with each other and with the client
    // area.
    MapWindowPoints(nullptr, window, (POINT *)&r, 2);
    return r;
}

std::vector<std::string> shell_opened;
// Takes the place of the shell call and records "verb|file|params", with a null verb or params
// written as empty. ShellExecute reports success with values above 32, hence 33.
intptr_t dccwindow_test_execute(const char *verb, const char *file, const char *params, const char *)
{
    shell_opened.push_back(std::string(verb ? verb : "") + "|" + file + "|" + (params ? params : ""));
    return 33;
}

// Holds one send and one get record and a seam that catches shell calls. A test opens a window for
// a record, sets the record's fields directly, and then calls the refresh or button functions to
// see what the controls show.
class DccWindows : public ChildFrame {
protected:
    DccWindows() : ChildFrame("QuibDccWindowTestFrame", "dccwindow") {}
    DccSend *send = nullptr;
    DccGet *get = nullptr;
    ShellSeam shell{};

    void before_frame() override
    {
        // Closing a transfer window frees its record: these live on the heap.
        send = dcc_send_create();
        get = dcc_get_create();
        ASSERT_TRUE(send && get);
        // A size of -1 means unknown; tests that need a size set their own.
        send->size = get->size = -1;
        buf_copy(send->nick, "bob");
        buf_copy(send->file, "report.pdf");
        buf_copy(send->folder, "C:\\outgoing\\");
        buf_copy(get->nick, "dave");
        buf_copy(get->file, "photo.jpg");
        buf_copy(get->folder, "C:\\incoming\\");
        shell_opened.clear();
        shell.execute = dccwindow_test_execute;
        shell_set_seam(&shell);
        trace_calls_clear();
        trace_notes_clear();
        colour_init();
    }
    void TearDown() override
    {
        // The windows go first, while their records and the seam still exist. The records whose
        // windows were not closed are freed after that, and the seam is removed last because it
        // points into this fixture.
        ChildFrame::TearDown();
        dcc_records_free_all();
        shell_set_seam(nullptr);
    }
    HWND open_send()
    {
        Window *w = create("Send bob report.pdf", WIN_KIND_DCC, 1);
        EXPECT_TRUE(w);
        // The refresh and button functions are given only the record, so the window handle has to
        // be stored in it before they are called.
        send->hwnd = w ? w->hwnd : nullptr;
        show(send->hwnd);
        return send->hwnd;
    }
    HWND open_get()
    {
        Window *w = create("Get dave photo.jpg", WIN_KIND_DCC, 2);
        EXPECT_TRUE(w);
        get->hwnd = w ? w->hwnd : nullptr;
        show(get->hwnd);
        return get->hwnd;
    }
    void show(HWND window)
    {
        if (!window)
            return;
        ShowWindow(window, SW_SHOWNORMAL);
        // A fixed size, larger than the content needs, gives the layout the same space in each
        // test.
        MoveWindow(window, 10, 10, 420, 330, TRUE);
        pump();
    }
    void press(HWND window, int id)
    {
        // Sends the parent the message a click would produce and does not go through the button
        // itself, so a hidden or disabled button would be answered too. Tests therefore check
        // visibility and enabling separately.
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(window, id));
        pump();
    }
    // A picture of the window for the eye: QUIB_DCC_SHOTS names a folder.
    void shot(HWND window, const char *name)
    {
        const char *folder = getenv("QUIB_DCC_SHOTS");
        if (!folder)
            return;
        // Forces the window and its children to paint now, so that the picture does not catch a
        // stale state.
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        pump();
        save_window_bitmap(window, (std::string(folder) + "\\" + name + ".bmp").c_str());
    }
};

TEST_F(DccWindows, ControlsAreLaidOutInRowsWithTheButtonsRightAligned)
{
    HWND window = open_get();
    ASSERT_TRUE(window);
    // The tests address controls by number: 118 is the log, 119 the open or resend button, 120 the
    // folder button and 121 the cancel or close button.
    for (int id = 101; id <= 121; ++id)
        EXPECT_TRUE(GetDlgItem(window, id)) << id;
    EXPECT_EQ("Receiving a file", control_text(window, 101));
    EXPECT_EQ("From:", control_text(window, 106));
    EXPECT_EQ("Received:", control_text(window, 111));
    EXPECT_FALSE(control_shown(window, 110));
    // The distances below are multiples of the window's character width and line height, so the
    // checks hold for any font size.
    Window *w = win_find_by_hwnd(window);
    const int cw = w->charWidth, lh = w->lineHeight;
    RECT client;
    GetClientRect(window, &client);
    // Label rows one pixel apart, fields beside their labels up to one character from the edge.
    const RECT file = rect_in(window, 102), size = rect_in(window, 104), folder = rect_in(window, 108),
               peer = rect_in(window, 106);
    EXPECT_EQ(file.bottom + 1, size.top);
    EXPECT_EQ(size.bottom + 1, folder.top);
    EXPECT_EQ(folder.bottom + 1, peer.top);
    const RECT name = rect_in(window, 103);
    EXPECT_EQ(file.top, name.top);
    EXPECT_EQ(file.right + cw, name.left);
    EXPECT_EQ(client.right - cw, name.right);
    EXPECT_EQ(2 * (lh + 1), rect_in(window, 118).bottom - rect_in(window, 118).top);
    // The buttons: one width, right-aligned, one character apart.
    const RECT close = rect_in(window, 121), open = rect_in(window, 119), shown_folder = rect_in(window, 120);
    EXPECT_EQ(client.right - cw, close.right);
    EXPECT_EQ(close.left - cw, open.right);
    EXPECT_EQ(open.left - cw, shown_folder.right);
    EXPECT_EQ(close.right - close.left, open.right - open.left);
    // One and three quarter lines high: a line height of 16 gives 16 + 12 = 28.
    EXPECT_EQ(lh + lh * 3 / 4, close.bottom - close.top);
    EXPECT_GT(close.top, rect_in(window, 118).bottom);
    // Three buttons with a gap of one character between them and at both ends make four gaps.
    EXPECT_EQ(3 * (close.right - close.left) + 4 * cw, dcc_window_button_width(w, nullptr));

    // A new window font reaches every control with the next layout.
    HFONT bigger = CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    HFONT before = w->font;
    w->font = bigger;
    dcc_window_layout(w, 0);
    EXPECT_EQ((LRESULT)bigger, SendMessageA(GetDlgItem(window, 103), WM_GETFONT, 0, 0));
    EXPECT_EQ((LRESULT)bigger, SendMessageA(GetDlgItem(window, 121), WM_GETFONT, 0, 0));
    // The old font is put back and laid out again before the new one is deleted, because the
    // controls would otherwise keep a handle to a deleted font.
    w->font = before;
    dcc_window_layout(w, 0);
    DeleteObject(bigger);

    // Sized to its content: as wide as the button row and its frame.
    dcc_window_layout(w, 1);
    pump();
    RECT outer;
    GetWindowRect(window, &outer);
    // The outer width also counts the sizing frame on the left and on the right.
    EXPECT_EQ(dcc_window_button_width(w, nullptr) + 2 * GetSystemMetrics(SM_CXFRAME), outer.right - outer.left);
    GetClientRect(window, &client);
    EXPECT_GE(client.bottom, rect_in(window, 121).bottom);
}

TEST_F(DccWindows, ButtonsFollowTheTransfersState)
{
    HWND s = open_send(), g = open_get();
    ASSERT_TRUE(s && g);
    // Both flags are written in each case, so no case depends on the one before it. A failed get
    // keeps its open button in view but disabled, while a failed send uses the same button,
    // enabled, for sending again.
    struct Case {
        const char *what;
        int get, done, failed;
        const char *close;
        bool open_shown, open_enabled;
        const char *open;
        bool folder_shown;
    } cases[] = {
        {"running send", 0, 0, 0, "&Cancel", false, true, nullptr, false},
        {"sent", 0, 1, 0, "C&lose", false, true, nullptr, false},
        {"failed send", 0, 0, 1, "C&lose", true, true, "&Resend", false},
        {"running get", 1, 0, 0, "&Cancel", false, true, nullptr, false},
        {"received", 1, 1, 0, "C&lose", true, true, "&Open", true},
        {"failed get", 1, 0, 1, "C&lose", true, false, "&Open", true},
    };
    for (const Case &c : cases) {
        HWND window = c.get ? g : s;
        if (c.get) {
            get->done = c.done;
            get->failed = c.failed;
            dcc_window_get_buttons(get);
        } else {
            send->done = c.done;
            send->failed = c.failed;
            dcc_window_send_buttons(send);
        }
        EXPECT_EQ(c.close, control_text(window, 121)) << c.what;
        EXPECT_EQ(c.open_shown, control_shown(window, 119)) << c.what;
        // The cases with a hidden button carry a null text, which must not reach the string
        // comparison.
        if (c.open_shown) {
            EXPECT_EQ(c.open, control_text(window, 119)) << c.what;
            EXPECT_EQ(c.open_enabled, IsWindowEnabled(GetDlgItem(window, 119)) != 0) << c.what;
        }
        EXPECT_EQ(c.folder_shown, control_shown(window, 120)) << c.what;
    }
}

TEST_F(DccWindows, CancelEndsARunningSendAndAFailedOneOffersToSendAgain)
{
    HWND window = open_send();
    ASSERT_TRUE(window);
    send->state = 2;
    send->size = 100000;
    send->sent = 40000;
    // Set beforehand so that the check after the press proves the button cleared it; left at 1 it
    // would ask for the window to close with the transfer.
    send->close_window = 1;
    press(window, 121);
    // The press keeps the window open after the end, and the send ends as cancelled: failed,
    // with the resend button.
    EXPECT_EQ(0, send->close_window);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(1, send->failed);
    EXPECT_EQ(0, send->done);
    EXPECT_EQ(0, send->state);
    EXPECT_EQ("C&lose", control_text(window, 121));
    ASSERT_TRUE(control_shown(window, 119));
    EXPECT_EQ("&Resend", control_text(window, 119));
    send->ack_percent = 30;
    send->percent = 40;
    dcc_send_window_refresh(send, 1, 0, 0, 0, "* DCC Send of report.pdf to bob failed");
    shot(window, "send-failed");
    // Control 119 now acts as the resend button, so this press restarts the send instead of
    // opening a file.
    press(window, 119);
    // The send waits to start again, its log begun anew, the buttons those of a running send.
    EXPECT_EQ(1, send->state);
    EXPECT_EQ(1, send->waiting);
    EXPECT_EQ(0, send->failed);
    EXPECT_EQ(0, send->done);
    char starting[BUF_LINE];
    EXPECT_EQ(res_string(5004, starting), control_text(window, 118));
    EXPECT_EQ("&Cancel", control_text(window, 121));
    EXPECT_FALSE(control_shown(window, 119));
    // Cancelled again, it is finished, and close closes its window.
    press(window, 121);
    EXPECT_EQ(1, send->failed);
    // A finished transfer's close button closes its window.
    press(window, 121);
    // Closing the window also freed the record, so send must not be read from here on; only the
    // handle is tested.
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(DccWindows, TheLogTakesALineOnceAndModeTwoEmptiesIt)
{
    HWND window = open_send();
    ASSERT_TRUE(window);
    // The same text sent twice must give one line, since a refresh can repeat the current status.
    dcc_send_window_refresh(send, 0, 0, 0, 0, "* Waiting for acceptance");
    dcc_send_window_refresh(send, 0, 0, 0, 0, "* Waiting for acceptance");
    dcc_send_window_refresh(send, 1, 0, 0, 0, "* Sending");
    EXPECT_EQ("* Waiting for acceptance\r\n* Sending", control_text(window, 118));
    dcc_send_window_refresh(send, 1, 0, 0, 0, "Sending");  // part of a line already there
    EXPECT_EQ("* Waiting for acceptance\r\n* Sending", control_text(window, 118));
    dcc_send_window_refresh(send, 2, 0, 0, 0, "* Restarted");
    EXPECT_EQ("* Restarted", control_text(window, 118));
    // Many lines: the last one stays in view.
    for (int i = 0; i < 12; ++i)
        dcc_send_window_refresh(send, 0, 0, 0, 0, ("* line " + std::to_string(i)).c_str());
    HWND log = GetDlgItem(window, 118);
    const int lines = (int)SendMessageA(log, EM_GETLINECOUNT, 0, 0);
    const int first = (int)SendMessageA(log, EM_GETFIRSTVISIBLELINE, 0, 0);
    // A first visible line above 0 proves that the log scrolled, and one below the last index
    // proves that it did not scroll so far that the last line stands alone at the top.
    EXPECT_GT(first, 0);
    EXPECT_LT(first, lines - 1);
}

TEST_F(DccWindows, FieldsShowTheTransfer)
{
    HWND window = open_get();
    ASSERT_TRUE(window);
    get->state = 4;
    get->size = 10000;
    get->received = 5000;
    get->percent = 50;
    get->start_time = 1000;
    get->end_time = 1065;
    // An even second, so this refresh works out the speed anew. The samples below give 1000 bytes
    // a second, and because the shown speed is still 0 that rate is taken at once, without
    // smoothing.
    get->seconds = 2;
    for (int i = 0; i < 5; ++i)
        get->rate[i] = {1000.0 * (i + 1), 1000 * (i + 1)};
    get->server_role = 1;
    buf_copy(get->address, "dave.example.org");
    dcc_get_window_refresh(get, 1, 0, 0, 0, nullptr);
    char text[BUF_LINE];
    EXPECT_EQ("photo.jpg", control_text(window, 103));
    num_format_bytes(10000, text, 1, 1, 0, 0, 1);
    EXPECT_EQ(text, control_text(window, 105));
    EXPECT_EQ("dave (dave.example.org)", control_text(window, 107));
    EXPECT_EQ("C:\\incoming\\", control_text(window, 109));
    EXPECT_EQ(1000, get->speed);
    dcc_speed_text(1000, text);
    EXPECT_EQ(text, control_text(window, 116));
    // 5000 bytes remain at 1000 a second.
    EXPECT_EQ("5 secs", control_text(window, 114));
    // The 65 seconds are the end time less the start time, 1065 - 1000.
    dcc_bytes_done_text(5000, 65, text);
    EXPECT_EQ(text, control_text(window, 112));
    shot(window, "get-running");

    // Before the second second there is no speed; an odd second keeps the shown one.
    get->seconds = 1;
    get->speed = 0;
    dcc_get_window_refresh(get, 0, 0, 0, 1, nullptr);
    EXPECT_EQ("", control_text(window, 116));
    EXPECT_EQ(0, get->speed);

    // The nick alone when the address is the nick or no DCC server was asked.
    get->server_role = 0;
    // The address is still in the record; clearing the server role alone takes it out of the
    // field.
    dcc_get_window_refresh(get, 1, 0, 0, 0, nullptr);
    EXPECT_EQ("dave", control_text(window, 107));

    // Not moving yet: nothing of the transfer's progress.
    get->state = 2;
    // The byte counts, times and samples are unchanged, so the empty fields follow from the state
    // alone.
    dcc_get_window_refresh(get, 1, 0, 0, 0, nullptr);
    EXPECT_EQ("", control_text(window, 112));
    EXPECT_EQ("", control_text(window, 114));
    EXPECT_EQ("", control_text(window, 116));
}

TEST_F(DccWindows, AGetOfUnknownSizeShowsOnlyWhatCame)
{
    HWND window = open_get();
    ASSERT_TRUE(window);
    get->state = 4;
    get->size = -1;
    get->received = 123456;
    get->seconds = 4;
    get->speed = 2000;
    dcc_get_window_refresh(get, 1, 0, 0, 0, nullptr);
    char text[BUF_LINE];
    EXPECT_EQ(res_string(1910, text), control_text(window, 105));
    // Without a total there is no remainder to divide by the speed, so the time left stays empty.
    EXPECT_EQ("", control_text(window, 114));
    // No start or end time was set, so the text is the bare byte count without an " in ..." part.
    num_format_bytes(123456, text, 1, 1, 0, 0, 1);
    EXPECT_EQ(text, control_text(window, 112));
    shot(window, "get-unknown-size");
}

TEST_F(DccWindows, AFinishedTransferShowsItsAverageAndNoTimeLeft)
{
    HWND window = open_send();
    ASSERT_TRUE(window);
    send->state = 0;
    send->done = 1;
    send->size = 2048;
    send->sent = 2048;
    // 2048 bytes over the 4 seconds from 50 to 54. The refresh must show this stored value and
    // leave it alone, even though a count of 1 second would blank the speed of a running transfer.
    send->speed = 512;  // the average the end stored
    send->seconds = 1;
    send->start_time = 50;
    send->end_time = 54;
    send->ack_percent = send->percent = 100;
    dcc_send_window_refresh(send, 1, 0, 0, 0, "* Sent");
    char text[BUF_LINE];
    dcc_speed_text(512, text);
    EXPECT_EQ(text, control_text(window, 116));
    EXPECT_EQ(512, send->speed);
    // A running transfer shows at least one second left; a finished one shows zero.
    EXPECT_EQ("0 secs", control_text(window, 114));
    dcc_window_send_buttons(send);
    shot(window, "send-done");
}

TEST_F(DccWindows, OpeningAReceivedFileAsksFirstForDangerousTypes)
{
    HWND window = open_get();
    ASSERT_TRUE(window);
    get->done = 1;
    dcc_window_get_buttons(get);
    TextLine *saved_accept = settings_dcc_accept, *saved_ignore = settings_dcc_ignore;
    settings_dcc_accept = list_append(nullptr, "*.jpg", 0);
    settings_dcc_ignore = nullptr;
    // The question is answered from a timer inside the dialog's own loop.
    static std::string asked;
    // Static, like the text above, because a timer callback must be a lambda without captures and
    // can reach neither locals nor the fixture.
    static INT_PTR reply;
    auto answer_dialog = [](HWND, UINT, UINT_PTR id, DWORD) {
        // The dialog is found by its title. If it is not up yet, the timer is left running and
        // tries again at its next tick.
        HWND dialog = FindWindowA(nullptr, "Open received file");
        if (!dialog)
            return;
        // Stopped before anything else, so that the dialog is answered once.
        KillTimer(nullptr, id);
        char text[1024] = "";
        GetDlgItemTextA(dialog, 101, text, sizeof text);
        asked = text;
        // The callback runs on the dialog's own thread, so GetFocus sees its focus. Cancel must
        // hold it, so that a stray Enter does not open the file.
        if (GetFocus() != GetDlgItem(dialog, IDCANCEL))
            asked += " (focus elsewhere)";
        // Posted rather than sent, so the callback returns before the dialog handles the answer
        // and closes.
        PostMessageA(dialog, WM_COMMAND, reply, 0);
    };

    // An accepted type opens at once.
    press(window, 119);
    ASSERT_EQ(1u, shell_opened.size());
    EXPECT_EQ("|C:\\incoming\\photo.jpg|", shell_opened[0]);
    EXPECT_EQ(GetDlgItem(window, 119), GetFocus());

    // A program type asks even when it is accepted; Cancel opens nothing, OK opens it.
    buf_copy(get->file, "setup.exe");
    list_free(&settings_dcc_accept);
    settings_dcc_accept = list_append(nullptr, "*.exe", 0);
    for (INT_PTR r : {(INT_PTR)IDCANCEL, (INT_PTR)IDOK}) {
        asked.clear();
        reply = r;
        shell_opened.clear();
        // The timer must be started before the press, because the press does not return until the
        // question has been answered.
        SetTimer(nullptr, 0, 30, answer_dialog);
        press(window, 119);
        EXPECT_NE(std::string::npos, asked.find("setup.exe")) << asked;
        EXPECT_EQ(std::string::npos, asked.find("focus elsewhere")) << asked;
        EXPECT_EQ(r == IDOK ? 1u : 0u, shell_opened.size());
    }

    // The folder button shows the file in the file manager.
    shell_opened.clear();
    press(window, 120);
    ASSERT_EQ(1u, shell_opened.size());
    list_free(&settings_dcc_accept);
    settings_dcc_accept = saved_accept;
    settings_dcc_ignore = saved_ignore;
}

// Each case: the colour at an x inside the bar (row 6), or the count of a colour in row 6.
TEST(DccProgressBar, DrawsIntoAMemoryContext)
{
    // No fixture runs here, so the colours have to be set up before anything is drawn.
    colour_init();
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's context: a fresh memory context holds a monochrome bitmap, and one
    // compatible with that would lose the colours.
    HBITMAP bmp = CreateCompatibleBitmap(screen, 120, 12);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    // A background colour that differs from the ones checked below, so pixels the bar leaves alone
    // can be recognised.
    const COLORREF grey = RGB(90, 90, 90);
    auto draw = [&](double first, double second, int style) {
        RECT all = {0, 0, 120, 12};
        HBRUSH b = CreateSolidBrush(grey);
        FillRect(dc, &all, b);
        DeleteObject(b);
        // The bar takes 100 of the 120 columns, while count scans all of them, so paint past its
        // right edge would raise the totals.
        RECT r = {0, 0, 100, 12};
        draw_progress_bar(dc, &r, first, second, style);
    };
    auto count = [&](COLORREF c) {
        int n = 0;
        for (int x = 0; x < 120; ++x)
            n += GetPixel(dc, x, 6) == c;
        return n;
    };
    const COLORREF dark_blue = RGB(0, 50, 150), blue = RGB(0, 100, 200);
    draw(40, 70, 0);
    EXPECT_EQ(dark_blue, GetPixel(dc, 20, 6));
    EXPECT_EQ(blue, GetPixel(dc, 55, 6));
    // The right edge of a fill is exclusive: 2 to 41 covers 39 pixels, and the second part, 41 to
    // 71, covers 30.
    EXPECT_EQ(39, count(dark_blue));
    EXPECT_EQ(30, count(blue));
    draw(150, 0, 0);
    EXPECT_EQ(96, count(dark_blue));  // the whole inside
    draw(-5, 0, 0);
    EXPECT_EQ(0, count(dark_blue));
    // With nothing to fill, the inside keeps whatever was there before; only the frame is drawn.
    EXPECT_EQ(grey, GetPixel(dc, 50, 6));
    struct Case {
        double value;
        int style;
        COLORREF want;
    } cases[] = {
        {50, 1, RGB(250, 150, 0)}, {80, 1, RGB(50, 200, 50)}, {10, 1, RGB(250, 0, 0)},
        {0, 2, RGB(255, 0, 0)},    {0, 3, RGB(255, 255, 255)},
    };
    for (const Case &c : cases) {
        draw(c.value, 0, c.style);
        // Column 5 lies in the filled part even at 10 percent, which spans 2 to 11, and column 95
        // lies in the white rest even at 80, which starts at 81.
        EXPECT_EQ(c.want, GetPixel(dc, 5, 6)) << c.value << " style " << c.style;
        if (c.style == 1) {
            EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 95, 6)) << c.value;
        }
    }
    draw(20, 0, 4);
    // The block of style 4 starts at 21 for the value 20 and spans 50 pixels, so column 20 must
    // still have another colour.
    EXPECT_EQ(50, count(dark_blue));
    EXPECT_EQ(dark_blue, GetPixel(dc, 21, 6));
    EXPECT_NE(dark_blue, GetPixel(dc, 20, 6));
    // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}

}  // namespace
