// The update dialog (797): shows the check's progress and result, downloads the offered
// program file, and offers Install only for a file that passed its signature check. The
// check's logic is in updatecheck.cpp; this file only turns it into controls and timers.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/ini.h"
#include "core/resstr.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "media/download.h"
#include "media/services.h"
#include "media/update.h"
#include "net/services.h"
#include "app/frame.h"
#include "win/desktop.h"

// Turns the shared update_state into the dialog's texts, buttons and progress bar. Opening the
// dialog either shows a result already held or starts a check, and update_dialog_refresh later
// puts an outcome on screen. The caption of the OK button serves as the dialog's state: a press
// means Download, Cancel, Install or Close according to what the button says at that moment. While
// a download runs, a 50 ms timer polls its job and moves the dialog on. The handle below is set at
// WM_INITDIALOG and cleared at WM_DESTROY, so a refresh with no dialog open does nothing.
HWND update_dialog_hwnd;

namespace {

constexpr UINT UPD_TIMER_ANIMATE = 131;
constexpr UINT UPD_TIMER_ENABLE = 133;
constexpr int UPD_TEXT = 100, UPD_BAR = 101, UPD_VERSION = 102, UPD_MORE = 103, UPD_AUTO = 104, UPD_LATER = 105;

void upd_set_text(HWND dialog, int id, int message)
{
    char text[BUF_LINE];
    SetDlgItemTextA(dialog, id, res_string(message, text));
}

void upd_show(HWND dialog, int id, int on) { ShowWindow(GetDlgItem(dialog, id), on ? SW_SHOW : SW_HIDE); }

// Compares the OK button's caption with the string upd_set_text would put there, so a change of
// state has to set the caption from these same message numbers.
int upd_button_says(HWND dialog, int message)
{
    char now[BUF_LINE], text[BUF_LINE];
    GetDlgItemTextA(dialog, IDOK, now, sizeof now);
    return strcmp(now, res_string(message, text)) == 0;
}

void upd_show_result(HWND dialog)
{
    const UpdateState &s = update_state;
    int available = s.result != 0;
    upd_set_text(dialog, UPD_TEXT, available ? UPDATE_MSG_AVAILABLE : UPDATE_MSG_NOTHING);
    if (available) {
        char line[UPDATE_TEXT + 16];
        snprintf(line, sizeof line, "Quib %s", s.version);
        SetDlgItemTextA(dialog, UPD_VERSION, line);
    }
    upd_set_text(dialog, IDOK, available ? UPDATE_MSG_DOWNLOAD : UPDATE_MSG_CLOSE);
    upd_show(dialog, UPD_VERSION, available);
    upd_show(dialog, UPD_LATER, available);
    // The link needs both an update and a news address to open.
    upd_show(dialog, UPD_MORE, available && s.news[0]);
    upd_show(dialog, IDOK, 1);
    upd_show(dialog, UPD_TEXT, 1);
    upd_show(dialog, UPD_BAR, 0);
    SetFocus(GetDlgItem(dialog, IDOK));
}

void upd_close(HWND dialog)
{
    // The checkbox is saved on each way out that comes through here, Later and the close box
    // included, not just on OK.
    ini_write("update", "check", IsDlgButtonChecked(dialog, UPD_AUTO) == BST_CHECKED ? "1" : "0", settings_main_file);
    update_state.dialog_closed = 1;
    EndDialog(dialog, 0);
}

RECT upd_bar_rect(HWND dialog)
{
    RECT r;
    GetWindowRect(GetDlgItem(dialog, UPD_BAR), &r);
    // A RECT is laid out as two POINTs, so a count of 2 converts both corners from screen to
    // dialog coordinates.
    MapWindowPoints(nullptr, dialog, (POINT *)&r, 2);
    return r;
}

void upd_paint_bar(HWND dialog, HDC dc)
{
    const UpdateState &s = update_state;
    // The low two bits hold the mode, 1 waiting and 2 downloading; bit 4 marks a cancel under way,
    // so 2 | 4 = 6 still paints as a download.
    int mode = s.progress & 3;
    if (!mode)
        return;
    RECT r = upd_bar_rect(dialog);
    if (mode == 1) {
        draw_progress_bar(dc, &r, s.bar, 0, 4);  // a block moving in pixels while we wait
        return;
    }
    const DownloadJob *job = s.file;
    // With 500 of 2000 bytes received the bar stands at 25 per cent. An unknown total of 0 gives 0
    // and avoids the division.
    int64_t got = job ? job->received.load() : 0, total = job ? job->total.load() : 0;
    draw_progress_bar(dc, &r, 0, got > 0 && total > 0 ? (double)got * 100 / total : 0, 1);
}

// Asks a running program download to stop: 1 when one was running.
int upd_cancel_download()
{
    UpdateState &s = update_state;
    if ((s.progress & 3) != 2 || !s.file || s.file->state.load() != DOWNLOAD_RUNNING)
        return 0;
    // This only asks; the job ends later, and upd_on_animate notices when the state is no longer
    // DOWNLOAD_CANCEL.
    s.file->state = DOWNLOAD_CANCEL;
    return 1;
}

void upd_on_button(HWND dialog)
{
    UpdateState &s = update_state;
    // With s.get empty a press on Download matches none of the branches and falls through to
    // closing the dialog.
    if (upd_button_says(dialog, UPDATE_MSG_DOWNLOAD) && s.get[0]) {
        upd_show(dialog, UPD_TEXT, 1);
        upd_set_text(dialog, UPD_TEXT, UPDATE_MSG_DOWNLOADING);
        upd_set_text(dialog, IDOK, UPDATE_MSG_CANCEL);
        upd_show(dialog, UPD_LATER, 0);
        update_download_start();
        SetTimer(dialog, UPD_TIMER_ANIMATE, 50, nullptr);
        InvalidateRect(dialog, nullptr, TRUE);
        return;
    }
    if (upd_button_says(dialog, UPDATE_MSG_INSTALL)) {
        // Checked again here: the file may have been swapped since it was downloaded.
        if (!update_install_ready()) {
            upd_set_text(dialog, UPD_TEXT, UPDATE_MSG_FAILED);
            upd_set_text(dialog, IDOK, UPDATE_MSG_CLOSE);
            upd_show(dialog, UPD_LATER, 0);
            return;
        }
        frame_seam()->post(WM_CLOSE, 5, 0);  // no question, start the downloaded update
        upd_close(dialog);
        return;
    }
    // When the download is no longer running there is nothing to cancel, and the press closes the
    // dialog instead.
    if (upd_button_says(dialog, UPDATE_MSG_CANCEL) && upd_cancel_download()) {
        // The dialog stays open with the button disabled until the job has stopped. Bit 4 takes
        // progress from 2 to 6, which sends upd_on_animate into its cancel branch.
        EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
        s.progress |= 4;
        return;
    }
    upd_close(dialog);
}

void upd_on_animate(HWND dialog)
{
    UpdateState &s = update_state;
    if (s.progress) {
        RECT r = upd_bar_rect(dialog);
        InvalidateRect(dialog, &r, TRUE);
        s.bar += 10;
        // Past the right edge the block starts again 50 pixels left of the bar and slides in: on a
        // bar 300 wide, 310 becomes -50, and five ticks later it is at 0.
        if (s.bar > r.right - r.left)
            s.bar = -50;
    }
    const DownloadJob *job = s.file;
    // The test is for exactly 2, so a download being cancelled (6) never gets here and is not
    // offered for installing.
    if (s.progress == 2 && job && (job->state.load() == DOWNLOAD_DONE || job->state.load() == DOWNLOAD_FAILED)) {
        KillTimer(dialog, UPD_TIMER_ANIMATE);
        int message = update_download_ended();
        upd_set_text(dialog, UPD_TEXT, message);
        upd_set_text(dialog, IDOK, message == UPDATE_MSG_DONE ? UPDATE_MSG_INSTALL : UPDATE_MSG_CLOSE);
        upd_show(dialog, UPD_LATER, message == UPDATE_MSG_DONE);
        InvalidateRect(dialog, nullptr, TRUE);
    } else if ((s.progress & 4) && job && job->state.load() != DOWNLOAD_CANCEL) {
        KillTimer(dialog, UPD_TIMER_ANIMATE);
        s.progress = 0;
        // A download that ended whole before the cancel took hold is checked and kept
        // when it passes; anything else is deleted.
        update_download_ended();
        upd_close(dialog);
    }
}

}  // namespace

void update_dialog_refresh(int what)
{
    HWND dialog = update_dialog_hwnd;
    if (!dialog)
        return;
    // Any refresh ends the waiting animation, whatever its argument; a download started afterwards
    // from the button sets the timer again.
    KillTimer(dialog, UPD_TIMER_ANIMATE);
    if (what == UPDATE_SHOW_RESULT) {
        upd_show_result(dialog);
    } else if (what == UPDATE_SHOW_UNREACHABLE) {
        upd_set_text(dialog, UPD_TEXT, UPDATE_MSG_UNREACHABLE);
        upd_set_text(dialog, IDOK, UPDATE_MSG_CLOSE);
    }
    InvalidateRect(dialog, nullptr, TRUE);
}

INT_PTR QUIB_CALLBACK update_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        update_dialog_hwnd = dialog;
        char check[16];
        ini_read("update", "check", "1", check, sizeof check, settings_main_file);
        CheckDlgButton(dialog, UPD_AUTO, check[0] == '1' ? BST_CHECKED : BST_UNCHECKED);
        upd_show(dialog, IDOK, 1);
        upd_show(dialog, UPD_TEXT, 1);
        for (int id : {UPD_BAR, UPD_VERSION, UPD_MORE})
            upd_show(dialog, id, 0);
        upd_set_text(dialog, IDOK, UPDATE_MSG_CLOSE);
        // An lparam of 1 means the result is already in update_state. Otherwise the timer is set
        // before the check starts, so that a refresh during the start can still stop it.
        if (lparam == 1) {
            update_state.result = update_state.result ? 1 : 0;
            upd_show_result(dialog);
        } else {
            SetTimer(dialog, UPD_TIMER_ANIMATE, 50, nullptr);
            update_check_start(1);
        }
        SetTimer(dialog, UPD_TIMER_ENABLE, 1000, nullptr);
        // Both buttons stay disabled for the first second, so a key or click meant for another
        // window cannot press them. The timer is killed when it fires, because Windows timers
        // repeat.
        EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
        EnableWindow(GetDlgItem(dialog, UPD_LATER), FALSE);
        dlg_place(dialog, 4);
        return TRUE;
    }
    case WM_TIMER:
        if (wparam == UPD_TIMER_ENABLE) {
            KillTimer(dialog, UPD_TIMER_ENABLE);
            EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
            EnableWindow(GetDlgItem(dialog, UPD_LATER), TRUE);
            SetFocus(GetDlgItem(dialog, IDOK));
        } else if (wparam == UPD_TIMER_ANIMATE) {
            upd_on_animate(dialog);
        }
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(dialog, &ps);
        upd_paint_bar(dialog, dc);
        EndPaint(dialog, &ps);
        if (IsWindowVisible(GetDlgItem(dialog, UPD_MORE)))
            link_static_draw(dialog, UPD_MORE);
        return TRUE;
    }
    case WM_MOUSEMOVE:
        if (IsWindowVisible(GetDlgItem(dialog, UPD_MORE)))
            link_static_hover(dialog, UPD_MORE);
        return FALSE;
    case WM_SETCURSOR:
        if (IsWindowVisible(GetDlgItem(dialog, UPD_MORE)) && link_static_hit(dialog, UPD_MORE, nullptr)) {
            // A dialog procedure hands back its answer to WM_SETCURSOR through DWLP_MSGRESULT;
            // TRUE stops further processing from replacing the hand cursor that link_static_hit
            // has set.
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        return FALSE;
    case WM_LBUTTONUP: {
        // The casts to short keep the sign: a coordinate of 0xFFFF is -1, not 65535.
        POINT p = {(short)LOWORD(lparam), (short)HIWORD(lparam)};
        if (IsWindowVisible(GetDlgItem(dialog, UPD_MORE)) && link_static_hit(dialog, UPD_MORE, &p) &&
            update_state.news[0])
            url_open(update_state.news, 0, 0);
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK:
            upd_on_button(dialog);
            return TRUE;
        case IDCANCEL:
        case UPD_LATER:
            // The close box and Later close the dialog; a download running goes on being
            // cancelled first so that no half file stays.
            upd_cancel_download();
            upd_close(dialog);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        KillTimer(dialog, UPD_TIMER_ANIMATE);
        KillTimer(dialog, UPD_TIMER_ENABLE);
        update_dialog_hwnd = nullptr;
        return FALSE;
    }
    return FALSE;
}
