// The play centre (one connection's /play queue: pause, pace, order, remove) and the play
// dialog (composes a /play command from a file, a method, a target and a delay, and keeps
// presets and recent files). Both work on one connection, kept while either is open.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/ini.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "irc/services.h"
#include "media/play.h"
#include "media/services.h"
#include "script/services.h"
#include "app/draw.h"
#include "app/winpos.h"
#include "win/desktop.h"
#include "win/window.h"

// Both handles are set by the dialog procedures in WM_INITDIALOG and cleared in WM_DESTROY. The
// openers test them after creation to learn whether the dialog survived its own start, since a
// dialog that finds no connection destroys itself.
HWND play_dialog_hwnd = nullptr;
HWND playctl_dialog_hwnd = nullptr;

namespace {

// The two groups of control ids overlap (101 is the list in one dialog and the presets box in the
// other), so an id means something only together with its dialog. The four method names must stay
// consecutive from STR_METHOD_FIRST, because dialog_fill adds them in a loop (4421 to 4424).
enum {
    CTL_LIST = 101, CTL_PAUSE = 102, CTL_FASTER_UP = 103, CTL_DOWN_STEP = 104, CTL_ADD = 105,
    CTL_REMOVE = 106, CTL_UP = 107, CTL_DOWN = 108,
    DLG_PRESETS = 101, DLG_METHOD = 103, DLG_CHOICE = 104, DLG_DELAY = 105, DLG_TARGET = 106,
    DLG_BROWSE = 107, DLG_FILE = 108, DLG_DELETE = 109, DLG_PRIORITY = 110, DLG_QUIET = 111,
    DLG_CENTRE = 112, DLG_LABEL = 113,
    MSG_CENTRE_UPDATE = 0x804A, MSG_METHOD_CHANGED = 0x8064, MSG_APPLY_PRESET = 0x8065,
    CTL_HELP = 9, PLAY_HELP_TOPIC = 1110,
    STR_PAUSE = 4415, STR_CONTINUE = 4416, STR_RANDOM_DETAIL = 4417, STR_TOPIC_DETAIL = 4418,
    STR_LINE_DETAIL = 4419, STR_FILE_DETAIL = 4420, STR_METHOD_FIRST = 4421, STR_RANDOM_WORD = 4425,
    MAX_RECENT_FILES = 16,
};

const char STATUS_WINDOW[] = "Status Window";
const char ACTIVE_WINDOW[] = "Active Window";

// Kept while the dialogs stay open, so with their ids and generations: a connection made
// later at a destroyed one's address is not theirs.
ConnHold play_conn;                // the connection both dialogs work on
// Null makes the next refresh empty the list before it fills it, as the rows cannot then be known
// to belong to the connection.
ConnHold shown_conn;               // the one the centre's list shows
// The two shown flags are never reset, so placing happens at the first showing in a run of the
// program and not at later ones.
int centre_shown_once;
int dialog_shown_once;
// The quiet box as it was at the last OK, used to preset it when the dialog opens again.
int dialog_quiet;
// Whole lines, not just names: the complete list is written back on each change, so a preset left
// out here would be lost from the settings.
TextLine *presets;                 // [play] lines while the dialog is open

// Picks the connection for a dialog that is opening: the one asked for, else the one the other
// open dialog works on, else the current one. The result can be null, and both callers then close
// the dialog.
ServerConnection *valid_or(ServerConnection *conn, HWND other)
{
    if (conn && conn_is_valid(conn))
        return conn;
    if (other && play_conn && conn_is_valid(play_conn))
        return play_conn;
    return conn_get_current();
}

// Each dialog calls this as it is destroyed, passing the other's handle, so the shared connection
// is dropped only when the last of the two closes.
void forget_conn_unless(HWND other)
{
    if (!other)
        play_conn = nullptr;
}

// ---- The play centre ----------------------------------------------------------------

PlayRequest *item_job(HWND list, int i)
{
    // A row's data is the job pointer itself. The job may have been freed since the row was added,
    // so compare the pointer or check it with play_is_request before reading through it.
    LRESULT data = SendMessageA(list, LB_GETITEMDATA, (WPARAM)i, 0);
    return data == LB_ERR ? nullptr : (PlayRequest *)data;
}

// Returns the selected jobs in list order, at most max of them. LB_GETSEL gives -1 for an error,
// hence the test for more than 0.
int selected_jobs(HWND list, PlayRequest **out, int max)
{
    int count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0), n = 0;
    for (int i = 0; i < count && n < max; i++)
        if (SendMessageA(list, LB_GETSEL, (WPARAM)i, 0) > 0)
            out[n++] = item_job(list, i);
    return n;
}

// The list takes the width left over by a button column as wide as the close button. With a client
// width of 400, a 75 wide button and the list at 5, the list gets 400 - 75 - 9 - 5 = 311 and the
// column starts at 320. It ends at 395, so the 9 is a gap of 4 and a right margin of 5.
void centre_layout(HWND dialog)
{
    RECT client, close_box, list_box;
    GetClientRect(dialog, &client);
    HWND list = GetDlgItem(dialog, CTL_LIST), close = GetDlgItem(dialog, IDOK);
    GetWindowRect(close, &close_box);
    GetWindowRect(list, &list_box);
    // GetWindowRect gives screen coordinates, while MoveWindow on a child wants the dialog's
    // client coordinates. The rectangle is mapped as its two corner points.
    MapWindowPoints(nullptr, dialog, (POINT *)&list_box, 2);
    int close_width = close_box.right - close_box.left;
    int width = client.right - close_width - 9 - list_box.left;
    int height = client.bottom - 3 - list_box.top;
    MoveWindow(list, list_box.left, list_box.top, width > 0 ? width : 0, height > 0 ? height : 0, TRUE);
    int column = list_box.left + (width > 0 ? width : 0) + 4;
    // Moves a control sideways only; its top and size stay as the dialog template set them.
    auto place = [&](int id, int x) {
        HWND b = GetDlgItem(dialog, id);
        RECT r;
        GetWindowRect(b, &r);
        MapWindowPoints(nullptr, dialog, (POINT *)&r, 2);
        MoveWindow(b, x, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        return (int)(r.right - r.left);
    };
    for (int id : {(int)CTL_PAUSE, (int)CTL_UP, (int)CTL_DOWN, (int)CTL_ADD, (int)CTL_REMOVE, IDOK}) {
        RECT r;
        GetWindowRect(GetDlgItem(dialog, id), &r);
        place(id, column + (close_width - (r.right - r.left)) / 2);
    }
    // The two step buttons share one row and are centred as a pair with 2 pixels between. Two
    // buttons 20 wide make a pair of 42, which in a column of 75 puts the first at column + 16 and
    // the second at column + 38.
    RECT plus, minus;
    GetWindowRect(GetDlgItem(dialog, CTL_FASTER_UP), &plus);
    GetWindowRect(GetDlgItem(dialog, CTL_DOWN_STEP), &minus);
    int pair = (plus.right - plus.left) + 2 + (minus.right - minus.left);
    int x = column + (close_width - pair) / 2;
    place(CTL_FASTER_UP, x);
    place(CTL_DOWN_STEP, x + (plus.right - plus.left) + 2);
}

// The position is saved first, while the window still exists to be measured.
void centre_close(HWND dialog)
{
    winpos_save(dialog, "playctrl", 0, 0);
    DestroyWindow(dialog);
}

// Moves the job under the caret, and only when that row is also selected; a caret on an unselected
// row counts as no job and beeps.
void centre_move(HWND dialog, int up)
{
    HWND list = GetDlgItem(dialog, CTL_LIST);
    int caret = (int)SendMessageA(list, LB_GETCARETINDEX, 0, 0);
    PlayRequest *job = caret >= 0 && SendMessageA(list, LB_GETSEL, (WPARAM)caret, 0) > 0 ? item_job(list, caret)
                                                                                          : nullptr;
    // Held in a local because a move to the head starts the job at once, and the commands this
    // runs may close the dialog or end the connection. For the same reason both are checked again
    // before the list is touched.
    ServerConnection *conn = play_conn;
    if (!job || !play_move_request(conn, job, up)) {
        sound_error_beep(0);
        return;
    }
    if (!IsWindow(dialog) || !conn_is_valid(conn))
        return;
    playctrl_refresh_list(conn);
    int count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    // The refresh may have deleted and reinserted the row, which loses its selection, so the job
    // is looked up again by pointer. It is only compared, never read, so a job that has already
    // finished simply matches no row.
    for (int i = 0; i < count; i++)
        if (item_job(list, i) == job) {
            SendMessageA(list, LB_SETSEL, FALSE, -1);
            SendMessageA(list, LB_SETSEL, TRUE, i);
            SendMessageA(list, LB_SETCARETINDEX, (WPARAM)i, FALSE);
        }
    playctrl_update_buttons(conn);
}

void centre_remove(HWND dialog)
{
    HWND list = GetDlgItem(dialog, CTL_LIST);
    PlayRequest *jobs[512];
    int n = selected_jobs(list, jobs, 512);
    // The first selected row is noted before the removal, so that the selection can afterwards
    // fall on whatever moved up into its place.
    int first = -1, count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count && first < 0; i++)
        if (SendMessageA(list, LB_GETSEL, (WPARAM)i, 0) > 0)
            first = i;
    ServerConnection *conn = play_conn;
    if (!n || !play_remove_requests(conn, jobs, n)) {
        sound_error_beep(0);
        return;
    }
    // Removing the head starts the next job, so the dialog or the connection may be gone by now.
    if (!IsWindow(dialog) || !conn_is_valid(conn))
        return;
    playctrl_refresh_list(conn);
    count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    // Removing the last two of five rows gives first = 3 with 3 rows left, so row 2 is selected.
    // An emptied list gives -1 and nothing is selected.
    if (first >= count)
        first = count - 1;
    SendMessageA(list, LB_SETSEL, FALSE, -1);
    if (first >= 0) {
        SendMessageA(list, LB_SETSEL, TRUE, first);
        SendMessageA(list, LB_SETCARETINDEX, (WPARAM)first, FALSE);
    }
    playctrl_update_buttons(conn);
}

// Paints the row into a bitmap and copies it over in one step, so the background fill is never
// seen on screen and the list does not flicker.
void centre_draw_item(DRAWITEMSTRUCT *d)
{
    // An item id of -1 is sent for an empty list, which still has to show the focus; there is no
    // job to read.
    if (d->itemID == (UINT)-1) {
        if (d->itemState & ODS_FOCUS)
            DrawFocusRect(d->hDC, &d->rcItem);
        return;
    }
    PlayRequest *job = (PlayRequest *)d->itemData;
    // A paint can arrive between a job's removal and the list's refresh, so the pointer is checked
    // against the queue before anything is read from it.
    if (!play_is_request(job, play_conn))
        return;
    int width = d->rcItem.right - d->rcItem.left, height = d->rcItem.bottom - d->rcItem.top;
    HDC dc = CreateCompatibleDC(d->hDC);
    HBITMAP bitmap = CreateCompatibleBitmap(d->hDC, width, height);
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    HGDIOBJ old_font = SelectObject(dc, (HFONT)SendMessageA(d->hwndItem, WM_GETFONT, 0, 0));
    int selected = (d->itemState & ODS_SELECTED) != 0;
    RECT all = {0, 0, width, height};
    FillRect(dc, &all, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    // The icon's kind comes from the form of the target's name and not from the window, so it does
    // not depend on the target having a window open.
    Window *target = win_find_by_name(job->target, play_conn);
    int channel = irc_is_channel_name(job->target, play_conn);
    draw_window_icon(target, channel ? WIN_KIND_CHANNEL : WIN_KIND_QUERY, 1, dc, 1, 1, CLR_INVALID);
    TextOutA(dc, 19, 3, job->target, (int)strlen(job->target));
    char details[BUF_LINE];
    const char *name = play_file_name(job);
    // Each kind of job passes its own set of arguments, so the matching resource string must take
    // them in exactly this order, in every translation.
    if (job->kind == PLAY_RANDOM_LINE)
        res_format(details, STR_RANDOM_DETAIL, job->delay, name);
    else if (job->kind == PLAY_ONE_LINE)
        res_format(details, STR_LINE_DETAIL, job->chosen_line, job->delay, name);
    else if (job->kind == PLAY_TOPIC)
        res_format(details, STR_TOPIC_DETAIL, job->topic, job->position, job->total_lines, job->delay, name);
    else
        res_format(details, STR_FILE_DETAIL, job->position, job->total_lines, job->delay, name);
    // The second line starts just below the middle of the row, which WM_MEASUREITEM made two text
    // lines high: with a text height of 16 the row is 32 and the details start at 17.
    TextOutA(dc, 19, height / 2 + 1, details, (int)strlen(details));
    BitBlt(d->hDC, d->rcItem.left, d->rcItem.top, width, height, dc, 0, 0, SRCCOPY);
    // The old font and bitmap go back first, because a bitmap cannot be deleted while it is
    // selected into a device context.
    SelectObject(dc, old_font);
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    // Drawn on the list itself after the copy, which would otherwise paint over it.
    if (d->itemState & ODS_FOCUS)
        DrawFocusRect(d->hDC, &d->rcItem);
}

// Installed as play_queue_changed while the centre is open. Changes to the queues of other
// connections are ignored, as the list shows only play_conn's.
void centre_queue_changed(ServerConnection *conn)
{
    if (playctl_dialog_hwnd && conn == play_conn) {
        playctrl_refresh_list(conn);
        playctrl_update_buttons(conn);
    }
}

INT_PTR CALLBACK centre_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        // The handle has to be set before the refresh and button calls below, which find the
        // dialog through it and do nothing while it is null.
        playctl_dialog_hwnd = dialog;
        play_queue_changed = centre_queue_changed;
        ServerConnection *conn = valid_or((ServerConnection *)lp, play_dialog_hwnd);
        // DestroyWindow runs WM_DESTROY before it returns, which clears the handle and the hook
        // just set, so playctrl_open sees that the centre did not open.
        if (!conn) {
            sound_error_beep(0);
            DestroyWindow(dialog);
            return TRUE;
        }
        play_conn = conn;
        // The list is new and empty, so whatever was shown before must not count as its contents.
        shown_conn = nullptr;
        playctrl_refresh_list(conn);
        playctrl_update_buttons(conn);
        return TRUE;
    }
    case WM_SHOWWINDOW:
        if (wp && !centre_shown_once) {
            centre_shown_once = 1;
            int x, w, y, h, state, in_frame, on_top;
            // A saved position of WINPOS_DEFAULT applies only the saved size and leaves the window
            // where it is.
            if (winpos_load(dialog, "playctrl", &x, &w, &y, &h, &state, &in_frame, &on_top, nullptr))
                SetWindowPos(dialog, nullptr, x == WINPOS_DEFAULT ? 0 : x, y == WINPOS_DEFAULT ? 0 : y, w, h,
                             SWP_NOZORDER | SWP_NOACTIVATE | (x == WINPOS_DEFAULT ? SWP_NOMOVE : 0));
            centre_layout(dialog);
            dlg_place(dialog, 4);
        }
        return FALSE;
    case WM_ACTIVATE:
        help_current_context_activate(LOWORD(wp) != WA_INACTIVE, PLAY_HELP_TOPIC);
        return FALSE;
    case WM_SIZE:
        centre_layout(dialog);
        return TRUE;
    case WM_GETMINMAXINFO:
        ((MINMAXINFO *)lp)->ptMinTrackSize.x = 100;
        ((MINMAXINFO *)lp)->ptMinTrackSize.y = 100;
        return TRUE;
    // For a list with fixed row height this message comes before WM_INITDIALOG, so the code works
    // from the dialog parameter and not from the global handle.
    case WM_MEASUREITEM: {
        MEASUREITEMSTRUCT *m = (MEASUREITEMSTRUCT *)lp;
        HDC dc = GetDC(dialog);
        HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageA(dialog, WM_GETFONT, 0, 0));
        TEXTMETRICA tm;
        GetTextMetricsA(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(dialog, dc);
        m->itemHeight = (UINT)(2 * tm.tmHeight);
        // A dialog procedure's return value only says that the message was handled; the message's
        // own result has to be stored in DWLP_MSGRESULT.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    case WM_DRAWITEM:
        centre_draw_item((DRAWITEMSTRUCT *)lp);
        return TRUE;
    // Posted by playctrl_open when the centre is already open. The connection travels as id and
    // pointer and is looked up again on arrival, since it may have closed while the message
    // waited; in that case the centre stays with the connection it had.
    case MSG_CENTRE_UPDATE:
        if (ServerConnection *posted = conn_posted(wp, lp))
            play_conn = posted;
        playctrl_refresh_list(play_conn);
        playctrl_update_buttons(play_conn);
        {
            if (IsIconic(dialog))
                ShowWindow(dialog, SW_RESTORE);
            SetActiveWindow(dialog);
            SetFocus(dialog);
        }
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDOK:
        case IDCANCEL:
            centre_close(dialog);
            return TRUE;
        case CTL_HELP:
            help_open(nullptr, nullptr, PLAY_HELP_TOPIC);
            return TRUE;
        case CTL_LIST:
            if (HIWORD(wp) == LBN_SELCHANGE)
                playctrl_update_buttons(play_conn);
            return TRUE;
        case CTL_PAUSE:
            if (!conn_is_valid(play_conn)) {
                sound_error_beep(0);
                return TRUE;
            }
            // The flag belongs to the connection and not to the dialog, so closing the centre
            // leaves a paused queue paused.
            play_conn->play_paused = !play_conn->play_paused;
            playctrl_update_buttons(play_conn);
            return TRUE;
        case CTL_FASTER_UP:
        case CTL_DOWN_STEP: {
            PlayRequest *jobs[512];
            int n = selected_jobs(GetDlgItem(dialog, CTL_LIST), jobs, 512);
            // CTL_FASTER_UP adds 100 ms to the delay, which makes the lines come more slowly, and
            // the other button takes 100 ms off. The call returns 0 when no row is selected or no
            // delay changed, and that gives the beep.
            if (!play_change_delays(play_conn, jobs, n, LOWORD(wp) == CTL_FASTER_UP ? 100 : -100))
                sound_error_beep(0);
            else if (IsWindow(dialog))
                InvalidateRect(GetDlgItem(dialog, CTL_LIST), nullptr, FALSE);
            return TRUE;
        }
        case CTL_UP:
        case CTL_DOWN:
            centre_move(dialog, LOWORD(wp) == CTL_UP);
            return TRUE;
        case CTL_REMOVE:
            centre_remove(dialog);
            return TRUE;
        case CTL_ADD:
            // No connection is passed; the dialog finds the centre's one through valid_or, because
            // the centre's handle is set.
            play_dialog_open();
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        if (playctl_dialog_hwnd == dialog) {
            playctl_dialog_hwnd = nullptr;
            // The hook is cleared only if it is still this dialog's, so a handler installed by
            // someone else stays in place.
            if (play_queue_changed == centre_queue_changed)
                play_queue_changed = nullptr;
            shown_conn = nullptr;
            forget_conn_unless(play_dialog_hwnd);
        }
        return FALSE;
    }
    return FALSE;
}

// ---- The play dialog ----------------------------------------------------------------

void combo_add_unique(HWND dialog, int id, const char *text)
{
    // The search ignores case, as preset_find does, so presets whose names differ only in case
    // appear once and both lookups settle on the same one.
    if (SendDlgItemMessageA(dialog, id, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text) == CB_ERR)
        SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, (LPARAM)text);
}

// Takes the text before the first comma, or the whole line without one, cut to fit a BUF_NAME
// buffer. It is cleaned in the same way as names typed in the dialog, so that the two can be
// compared.
void preset_name_of(const char *line, char *name)
{
    const char *comma = strchr(line, ',');
    int n = comma ? (int)(comma - line) : (int)strlen(line);
    if (n > BUF_NAME - 1)
        n = BUF_NAME - 1;
    memcpy(name, line, (size_t)n);
    name[n] = 0;
    play_preset_clean_name(name);
}

// Returns the first match in list order. The line still belongs to the presets list, so the
// pointer is good only until that line is removed or the list is freed.
TextLine *preset_find(const char *name)
{
    char own[BUF_NAME];
    for (TextLine *t = presets; t; t = t->next) {
        preset_name_of(t->text, own);
        if (!strcasecmp(own, name))
            return t;
    }
    return nullptr;
}

// Rebuilds the choice box from the current method and file, which discards what it held. Callers
// that want a particular choice must set it after this call.
void dialog_method_changed(HWND dialog)
{
    SetDlgItemTextA(dialog, DLG_LABEL, "");
    SendDlgItemMessageA(dialog, DLG_CHOICE, CB_RESETCONTENT, 0, 0);
    int method = (int)SendDlgItemMessageA(dialog, DLG_METHOD, CB_GETCURSEL, 0, 0);
    int clipboard = method == PRESET_CLIPBOARD;
    for (int id : {(int)DLG_FILE, (int)DLG_BROWSE, (int)DLG_CHOICE})
        EnableWindow(GetDlgItem(dialog, id), !clipboard);
    if (clipboard)
        return;
    char file[BUF_PATH];
    dlg_control_text(dialog, DLG_FILE, file);
    path_make_absolute(file);
    if (method == PRESET_TOPIC) {
        // Changes still held in memory are flushed first, so that the topics are read from an up
        // to date file. The length test keeps the suffix pointer inside the string.
        if (strlen(file) > 4 && !strcasecmp(file + strlen(file) - 4, ".ini"))
            ini_flush(file);
        TextLine *topics = play_file_topics(file);
        for (TextLine *t = topics; t; t = t->next)
            SendDlgItemMessageA(dialog, DLG_CHOICE, CB_ADDSTRING, 0, (LPARAM)t->text);
        list_free(&topics);
    } else {
        // A count of 0 means the file cannot be read, and the box stays empty. For a file of 120
        // lines it offers "1" and "120", preceded by the random word when a single line is to be
        // played; a file of one line offers no second number.
        int lines = play_file_line_count(file);
        if (!lines)
            return;
        char text[BUF_LINE];
        if (method == PRESET_LINE)
            SendDlgItemMessageA(dialog, DLG_CHOICE, CB_ADDSTRING, 0, (LPARAM)res_string(STR_RANDOM_WORD, text));
        SendDlgItemMessageA(dialog, DLG_CHOICE, CB_ADDSTRING, 0, (LPARAM) "1");
        if (lines >= 2) {
            snprintf(text, sizeof text, "%d", lines);
            SendDlgItemMessageA(dialog, DLG_CHOICE, CB_ADDSTRING, 0, (LPARAM)text);
        }
    }
    SendDlgItemMessageA(dialog, DLG_CHOICE, CB_SETCURSEL, 0, 0);
}

// Offers the channels and queries of play_conn, or those of every connection while there is none.
void dialog_fill_targets(HWND dialog)
{
    HWND box = GetDlgItem(dialog, DLG_TARGET);
    SendMessageA(box, CB_RESETCONTENT, 0, 0);
    // Names sorted below the two fixed entries.
    TextLine *names = nullptr;
    for (Window *w = win_list; w; w = w->next)
        if ((w->kind == WIN_KIND_CHANNEL || w->kind == WIN_KIND_QUERY) && w->name[0] &&
            (!play_conn || w->connection == play_conn))
            if (TextLine *r = list_append(names, w->name, 0))
                names = r;
    int n = list_count(names);
    // The array only points at the texts in names, so that list may be freed only after the box is
    // filled. If the allocation fails k stays 0 and the two fixed entries are still offered.
    const char **sorted = (const char **)calloc((size_t)(n ? n : 1), sizeof *sorted);
    int k = 0;
    for (TextLine *t = names; t && sorted; t = t->next)
        sorted[k++] = t->text;
    if (sorted)
        qsort(sorted, (size_t)k, sizeof *sorted,
              [](const void *a, const void *b) { return strcasecmp(*(const char **)a, *(const char **)b); });
    SendMessageA(box, CB_ADDSTRING, 0, (LPARAM)ACTIVE_WINDOW);
    SendMessageA(box, CB_ADDSTRING, 0, (LPARAM)STATUS_WINDOW);
    for (int i = 0; i < k; i++)
        SendMessageA(box, CB_ADDSTRING, 0, (LPARAM)sorted[i]);
    free(sorted);
    list_free(&names);
    SendMessageA(box, CB_SETCURSEL, 0, 0);
}

void dialog_fill(HWND dialog)
{
    TextLine *lines = ini_read_numbered_list("play", "n", nullptr, settings_main_file, 0);
    char name[BUF_NAME];
    for (TextLine *t = lines; t; t = t->next) {
        if (!t->text[0])
            continue;
        // A name used twice is shown once, but both lines go into presets, so that writing the
        // list back does not drop the second.
        preset_name_of(t->text, name);
        combo_add_unique(dialog, DLG_PRESETS, name);
        if (TextLine *r = list_append(presets, t->text, 0))
            presets = r;
    }
    list_free(&lines);
    TextLine *files = ini_read_numbered_list("playfile", "n", nullptr, settings_main_file, 0);
    int shown = 0;
    // Files that no longer exist and repeated paths are skipped without counting towards the
    // limit, so later entries can fill their places.
    for (TextLine *t = files; t && shown < MAX_RECENT_FILES; t = t->next) {
        char path[BUF_PATH];
        buf_copy(path, t->text);
        path_make_absolute(path);
        if (!path[0] || !file_exists(path, 1) ||
            SendDlgItemMessageA(dialog, DLG_FILE, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)path) != CB_ERR)
            continue;
        SendDlgItemMessageA(dialog, DLG_FILE, CB_ADDSTRING, 0, (LPARAM)path);
        shown++;
    }
    list_free(&files);
    SendDlgItemMessageA(dialog, DLG_FILE, CB_SETCURSEL, 0, 0);
    char text[BUF_LINE];
    // The entry's position in the box is later read directly as the method, so the strings must be
    // in the order of PRESET_FILE to PRESET_CLIPBOARD.
    for (int id = STR_METHOD_FIRST; id < STR_METHOD_FIRST + 4; id++)
        SendDlgItemMessageA(dialog, DLG_METHOD, CB_ADDSTRING, 0, (LPARAM)res_string(id, text));
    SendDlgItemMessageA(dialog, DLG_METHOD, CB_SETCURSEL, 0, 0);
    for (const char *d : {"50", "100", "300", "500", "1000"})
        SendDlgItemMessageA(dialog, DLG_DELAY, CB_ADDSTRING, 0, (LPARAM)d);
    SendDlgItemMessageA(dialog, DLG_DELAY, CB_SETCURSEL, 4, 0);
    SetDlgItemTextA(dialog, DLG_LABEL, "");
    CheckDlgButton(dialog, DLG_PRIORITY, BST_UNCHECKED);
    CheckDlgButton(dialog, DLG_QUIET, dialog_quiet ? BST_CHECKED : BST_UNCHECKED);
    // Needs the file and the method already selected, because it reads both controls.
    dialog_method_changed(dialog);
    dialog_fill_targets(dialog);
}

// Selects the entry when the box has it, else puts the text in as if typed. CB_SETCURSEL sends no
// CBN_SELCHANGE, so a caller that changes the method or file this way has to refresh the choices
// itself.
void combo_set_text(HWND dialog, int id, const char *text)
{
    LRESULT at = SendDlgItemMessageA(dialog, id, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text);
    if (at != CB_ERR)
        SendDlgItemMessageA(dialog, id, CB_SETCURSEL, (WPARAM)at, 0);
    else
        SetDlgItemTextA(dialog, id, text);
}

void dialog_apply_preset(HWND dialog)
{
    char name[BUF_LINE];
    HWND box = GetDlgItem(dialog, DLG_PRESETS);
    LRESULT at = SendMessageA(box, CB_GETCURSEL, 0, 0);
    // CB_GETLBTEXT copies without a limit, so the length is checked first; >= leaves room for the
    // closing zero.
    if (at == CB_ERR || SendMessageA(box, CB_GETLBTEXTLEN, (WPARAM)at, 0) >= (LRESULT)sizeof name)
        return;
    SendMessageA(box, CB_GETLBTEXT, (WPARAM)at, (LPARAM)name);
    TextLine *line = preset_find(name);
    PlayPreset p;
    if (!line || !play_preset_parse(line->text, &p))
        return;
    path_make_absolute(p.file);
    combo_set_text(dialog, DLG_FILE, p.file);
    SendDlgItemMessageA(dialog, DLG_METHOD, CB_SETCURSEL, (WPARAM)p.method, 0);
    // The order matters: the choices depend on file and method, and this call empties the choice
    // box, so the preset's own choice can only be set afterwards.
    dialog_method_changed(dialog);
    combo_set_text(dialog, DLG_CHOICE, p.choice);
    combo_set_text(dialog, DLG_TARGET, p.target[0] ? p.target : ACTIVE_WINDOW);
    char delay[24];
    snprintf(delay, sizeof delay, "%d", p.delay);
    combo_set_text(dialog, DLG_DELAY, delay);
    CheckDlgButton(dialog, DLG_PRIORITY, p.priority ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, DLG_QUIET, p.quiet ? BST_CHECKED : BST_UNCHECKED);
}

void presets_write()
{
    ini_write_numbered_list(presets, "play", "n", 0, settings_main_file);
}

// Reads the dialog into a preset: 0 (with a beep) when something needed is missing.
int dialog_store(HWND dialog, PlayPreset *p)
{
    // Starts from zeroes and fills every field from the controls; nothing is saved until the
    // checks below have passed.
    memset(p, 0, sizeof *p);
    char text[1100];
    dlg_control_text(dialog, DLG_PRESETS, text);
    buf_copy(p->name, text);
    play_preset_clean_name(p->name);
    dlg_control_text(dialog, DLG_FILE, text);
    buf_copy(p->file, text);
    p->method = (int)SendDlgItemMessageA(dialog, DLG_METHOD, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives -1 when nothing is selected, which becomes playing the whole file.
    if (p->method < PRESET_FILE || p->method > PRESET_CLIPBOARD)
        p->method = PRESET_FILE;
    dlg_control_text(dialog, DLG_CHOICE, text);
    buf_copy(p->choice, text);
    dlg_control_text(dialog, DLG_TARGET, text);
    buf_copy(p->target, text);
    dlg_control_text(dialog, DLG_DELAY, text);
    // 50 ms is the least the dialog accepts: "20", an empty box and text that is no number all
    // give 50, while "300" stays 300.
    p->delay = atoi(text) < 50 ? 50 : atoi(text);
    p->priority = IsDlgButtonChecked(dialog, DLG_PRIORITY) == BST_CHECKED;
    p->quiet = IsDlgButtonChecked(dialog, DLG_QUIET) == BST_CHECKED;
    // A target is needed in every case, a file for all methods but the clipboard, and a choice
    // only for a single line or a topic.
    if ((!p->file[0] && p->method != PRESET_CLIPBOARD) ||
        (!p->choice[0] && (p->method == PRESET_LINE || p->method == PRESET_TOPIC)) || !p->target[0]) {
        sound_error_beep(0);
        return 0;
    }
    // A target is one word, so "#chan extra" becomes "#chan". The two fixed entries contain a
    // blank themselves and are left whole.
    if (strcasecmp(p->target, ACTIVE_WINDOW) && strcasecmp(p->target, STATUS_WINDOW))
        if (char *blank = strchr(p->target, ' '))
            *blank = 0;
    // Saved relative to the settings folder when inside it.
    char absolute[BUF_PATH];
    buf_copy(absolute, p->file);
    path_make_absolute(absolute);
    char *relative = path_make_relative(absolute);
    buf_copy(p->file, relative ? relative : absolute);
    char line[BUF_LINE];
    play_preset_format(p, line, sizeof line);
    // A preset saved under an existing name replaces it and moves to the front, so the most
    // recently used ones come first in the settings.
    if (TextLine *old = preset_find(p->name))
        presets = list_remove(presets, old);
    if (TextLine *r = list_push_front(presets, line, 0, 0))
        presets = r;
    // A run without a name is not written out; its line is dropped when the closing dialog frees
    // the list.
    if (p->name[0])
        presets_write();
    return 1;
}

void preset_run(const PlayPreset *stored, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        return;
    // Works on a copy, because the stored path may be relative to the settings folder and is made
    // absolute for the command.
    PlayPreset p = *stored;
    path_make_absolute(p.file);
    char active[BUF_NAME] = "";
    // The name stays empty when the active window is neither a channel nor a query, and
    // play_preset_command then has no window to use for "Active Window".
    if (Window *w = win_find_by_hwnd(win_get_active_hwnd()))
        if (w->kind == WIN_KIND_CHANNEL || w->kind == WIN_KIND_QUERY)
            buf_copy(active, w->name);
    char random_word[BUF_LINE], command[BUF_LINE];
    // The same resource string that fills the choice box, so the random entry is recognised in
    // whatever language the strings are.
    res_string(STR_RANDOM_WORD, random_word);
    if (play_preset_command(&p, active, random_word, command, sizeof command))
        script_run_command(conn->status_window, command, nullptr, 0, nullptr, nullptr, conn);
}

void save_file_history(HWND dialog)
{
    char first[1100];
    dlg_control_text(dialog, DLG_FILE, first);
    // Commas become blanks here and the runs of blanks are then collapsed, so the path written can
    // differ from the one typed.
    for (char *c = first; *c; c++)
        if (*c == ',')
            *c = ' ';
    text_collapse_char(first, ' ');
    TextLine *files = nullptr;
    auto add = [&](const char *path) {
        char full[BUF_PATH];
        buf_copy(full, path);
        const char *rel = full[0] ? path_make_relative(full) : nullptr;
        if (rel && rel[0])
            if (TextLine *r = list_append(files, rel, 0))
                files = r;
    };
    // The file in use goes first and is skipped in the loop below, so it moves to the top instead
    // of appearing twice: A, B, C with B in use is saved as B, A, C.
    add(first);
    int count = (int)SendDlgItemMessageA(dialog, DLG_FILE, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        char item[BUF_PATH];
        if (SendDlgItemMessageA(dialog, DLG_FILE, CB_GETLBTEXTLEN, (WPARAM)i, 0) >= (LRESULT)sizeof item)
            continue;
        SendDlgItemMessageA(dialog, DLG_FILE, CB_GETLBTEXT, (WPARAM)i, (LPARAM)item);
        if (strcasecmp(item, first))
            add(item);
    }
    ini_write_numbered_list(files, "playfile", "n", 0, settings_main_file);
    list_free(&files);
}

void dialog_browse(HWND dialog)
{
    char start[1100];
    dlg_control_text(dialog, DLG_FILE, start);
    // With an empty field the most recent file decides where the browsing starts.
    if (!start[0] && SendDlgItemMessageA(dialog, DLG_FILE, CB_GETLBTEXTLEN, 0, 0) < (LRESULT)sizeof start)
        SendDlgItemMessageA(dialog, DLG_FILE, CB_GETLBTEXT, 0, (LPARAM)start);
    char folder[BUF_PATH], name[BUF_PATH];
    if (start[0]) {
        buf_copy(folder, start);
        path_make_absolute(folder);
        // Splits the path into a folder and a pattern: "C:\txt\intro.txt" gives "C:\txt\" and
        // "*.txt", and a name without an extension gives "*". The dot is sought only after the
        // last backslash, so one in a folder's name does not count.
        char *slash = strrchr(folder, '\\');
        const char *base = slash ? slash + 1 : folder;
        const char *dot = strrchr(base, '.');
        snprintf(name, sizeof name, "*%s", dot ? dot : "");
        // The cut comes after the pattern is built, because base and dot point into this same
        // buffer.
        if (slash)
            slash[1] = 0;
        else
            buf_copy(folder, settings_folder);
    } else {
        buf_copy(folder, settings_folder);
        buf_copy(name, "*.*");
    }
    // These globals carry the starting folder and pattern into the chooser and bring the chosen
    // folder and name back.
    buf_copy(dlg_file_folder, folder);
    buf_copy(dlg_file_name, name);
    char title[BUF_LINE];
    // The play dialog may have been closed while the chooser was open, so it is checked before its
    // controls are used.
    if (!dlg_choose_file(dialog, 1, res_string(5101, title), nullptr, 0) || !IsWindow(dialog))
        return;
    char chosen[BUF_PATH];
    snprintf(chosen, sizeof chosen, "%s%s", dlg_file_folder, dlg_file_name);
    SetDlgItemTextA(dialog, DLG_FILE, chosen);
    dialog_method_changed(dialog);
}

INT_PTR CALLBACK dialog_proc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        play_dialog_hwnd = dialog;
        ServerConnection *conn = valid_or((ServerConnection *)lp, playctl_dialog_hwnd);
        if (!conn) {
            sound_error_beep(0);
            DestroyWindow(dialog);
            return TRUE;
        }
        play_conn = conn;
        // dialog_fill appends to this list, so anything left in it would show up twice and be
        // written back twice.
        list_free(&presets);
        dialog_fill(dialog);
        return TRUE;
    }
    case WM_SHOWWINDOW:
        if (wp && !dialog_shown_once) {
            dialog_shown_once = 1;
            dlg_place(dialog, 4);
        }
        return FALSE;
    case WM_ACTIVATE:
        help_current_context_activate(LOWORD(wp) != WA_INACTIVE, PLAY_HELP_TOPIC);
        return FALSE;
    case MSG_METHOD_CHANGED:
        dialog_method_changed(dialog);
        return TRUE;
    case MSG_APPLY_PRESET:
        dialog_apply_preset(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case DLG_PRESETS:
            if (HIWORD(wp) == CBN_SELCHANGE)
                PostMessageA(dialog, MSG_APPLY_PRESET, 0, 0);
            return TRUE;
        case DLG_METHOD:
        case DLG_FILE:
            // Posted and not called directly: at CBN_SELCHANGE the edit field still holds the old
            // text, and by the time the posted message arrives the box has taken the new one.
            if (HIWORD(wp) == CBN_SELCHANGE || HIWORD(wp) == CBN_EDITCHANGE)
                PostMessageA(dialog, MSG_METHOD_CHANGED, 0, 0);
            return TRUE;
        case DLG_BROWSE:
            dialog_browse(dialog);
            return TRUE;
        case DLG_CENTRE:
            playctrl_open(play_conn);
            return TRUE;
        case DLG_DELETE: {
            char name[1100];
            dlg_control_text(dialog, DLG_PRESETS, name);
            // Cleaned as on saving, so that a name typed with extra blanks or commas still finds
            // its preset.
            play_preset_clean_name(name);
            LRESULT at = SendDlgItemMessageA(dialog, DLG_PRESETS, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)name);
            if (at != CB_ERR)
                SendDlgItemMessageA(dialog, DLG_PRESETS, CB_DELETESTRING, (WPARAM)at, 0);
            if (TextLine *old = preset_find(name))
                presets = list_remove(presets, old);
            SetDlgItemTextA(dialog, DLG_PRESETS, "");
            presets_write();
            return TRUE;
        }
        case IDOK: {
            // Remembered before the checks, so the box keeps its state for the next opening even
            // if this attempt is refused.
            dialog_quiet = IsDlgButtonChecked(dialog, DLG_QUIET) == BST_CHECKED;
            PlayPreset p;
            if (!dialog_store(dialog, &p))
                return TRUE;
            // Copied because destroying the dialog clears play_conn when the centre is not open.
            ServerConnection *conn = play_conn;
            // Reads the file box, so it must come before DestroyWindow. The preset itself is a
            // local copy and outlives the dialog.
            save_file_history(dialog);
            DestroyWindow(dialog);
            preset_run(&p, conn);
            return TRUE;
        }
        case IDCANCEL:
            DestroyWindow(dialog);
            return TRUE;
        case CTL_HELP:
            help_open(nullptr, nullptr, PLAY_HELP_TOPIC);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        // Frees the presets without writing them; changes were already written when they were
        // made.
        if (play_dialog_hwnd == dialog) {
            play_dialog_hwnd = nullptr;
            list_free(&presets);
            forget_conn_unless(playctl_dialog_hwnd);
        }
        return FALSE;
    }
    return FALSE;
}

} // namespace

void playctrl_open(ServerConnection *conn)
{
    if (playctl_dialog_hwnd) {
        // The connection by id and record: one made anew at a freed record's address is not it.
        PostMessageA(playctl_dialog_hwnd, MSG_CENTRE_UPDATE, conn ? (WPARAM)conn->id : 0, (LPARAM)conn);
        return;
    }
    // WM_INITDIALOG runs inside this call, so the handle is already set, or cleared again after a
    // failure, when it returns.
    CreateDialogParamA(app_instance_handle, MAKEINTRESOURCEA(705), app_frame_hwnd, centre_proc, (LPARAM)conn);
    if (playctl_dialog_hwnd)
        ShowWindow(playctl_dialog_hwnd, SW_SHOW);
    else
        sound_error_beep(0);
}

void play_dialog_open()
{
    if (play_dialog_hwnd) {
        if (IsIconic(play_dialog_hwnd))
            ShowWindow(play_dialog_hwnd, SW_RESTORE);
        SetActiveWindow(play_dialog_hwnd);
        SetFocus(play_dialog_hwnd);
        return;
    }
    // Opened from the active centre, the dialog is owned by it: it stays above the centre and is
    // destroyed along with it.
    HWND parent = playctl_dialog_hwnd && GetActiveWindow() == playctl_dialog_hwnd ? playctl_dialog_hwnd : app_frame_hwnd;
    CreateDialogParamA(app_instance_handle, MAKEINTRESOURCEA(704), parent, dialog_proc, 0);
    if (play_dialog_hwnd)
        ShowWindow(play_dialog_hwnd, SW_SHOW);
    else
        sound_error_beep(0);
}

// Brings the rows in line with the queue with as few changes as possible, so that rows already in
// place keep their selection. Rows A, B, C against the queue B, C, D: A is deleted, B and C match,
// and D is inserted at the end.
void playctrl_refresh_list(ServerConnection *conn)
{
    if (!playctl_dialog_hwnd || !conn_is_valid(conn))
        return;
    HWND list = GetDlgItem(playctl_dialog_hwnd, CTL_LIST);
    if (conn != shown_conn)
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
    shown_conn = conn;
    // The caret's job and the top row are noted before the rows change, since deleting and
    // inserting shifts the indexes.
    int caret = (int)SendMessageA(list, LB_GETCARETINDEX, 0, 0);
    PlayRequest *caret_job = caret >= 0 ? item_job(list, caret) : nullptr;
    int top = (int)SendMessageA(list, LB_GETTOPINDEX, 0, 0);
    // Runs backwards so that a deletion does not move the rows still to be looked at.
    for (int i = (int)SendMessageA(list, LB_GETCOUNT, 0, 0) - 1; i >= 0; i--)
        if (!play_is_request(item_job(list, i), conn))
            SendMessageA(list, LB_DELETESTRING, (WPARAM)i, 0);
    int i = 0;
    // A job that moved up is inserted at its new place while its old row is still there: rows A, B
    // for the queue B, A become B, A, B, and the loop below drops the last one.
    for (PlayRequest *r = conn->play_queue; r; r = r->next, i++)
        if (item_job(list, i) != r)
            SendMessageA(list, LB_INSERTSTRING, (WPARAM)i, (LPARAM)r);
    for (int n = (int)SendMessageA(list, LB_GETCOUNT, 0, 0) - 1; n >= i; n--)
        SendMessageA(list, LB_DELETESTRING, (WPARAM)n, 0);
    // If the caret's job has left the queue no row matches, and the caret stays where the list box
    // put it.
    for (int k = 0; k < i; k++)
        if (caret_job && item_job(list, k) == caret_job)
            SendMessageA(list, LB_SETCARETINDEX, (WPARAM)k, FALSE);
    SendMessageA(list, LB_SETTOPINDEX, (WPARAM)top, 0);
    // Positions and delays change without the rows changing, so the whole list is repainted.
    InvalidateRect(list, nullptr, FALSE);
}

// Moving works on exactly one row, while removing and changing the delay take one or more. An
// invalid connection is accepted and counts as not paused.
void playctrl_update_buttons(ServerConnection *conn)
{
    HWND dialog = playctl_dialog_hwnd;
    if (!dialog)
        return;
    int selected = (int)SendDlgItemMessageA(dialog, CTL_LIST, LB_GETSELCOUNT, 0, 0);
    EnableWindow(GetDlgItem(dialog, CTL_UP), selected == 1);
    EnableWindow(GetDlgItem(dialog, CTL_DOWN), selected == 1);
    for (int id : {(int)CTL_REMOVE, (int)CTL_FASTER_UP, (int)CTL_DOWN_STEP})
        EnableWindow(GetDlgItem(dialog, id), selected >= 1);
    char text[BUF_LINE];
    int paused = conn_is_valid(conn) && conn->play_paused;
    // The caption names what a click will do and not the present state.
    SetDlgItemTextA(dialog, CTL_PAUSE, res_string(paused ? STR_CONTINUE : STR_PAUSE, text));
}
