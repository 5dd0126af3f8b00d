// The inside of a transfer window: its labels, fields, status log and buttons, their layout,
// the refresh of what they show, and the progress bar painter that the log viewer and the
// update dialog share. The transfer may end or vanish while a button's action runs (a
// dialog, the shell), so the record is looked up again after each of them.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/files.h"
#include "core/numbers.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "net/dccwindow.h"
#include "net/services.h"
#include "app/theme.h"
#include "win/desktop.h"
#include "win/window.h"

namespace {

// Eight caption controls have no name here: 102, 104, 106, 108, 111, 113, 115 and 117 are written
// as plain numbers in the table of dcc_window_create_controls and again in the row tables of
// dcc_window_layout, so a changed id must be changed in both places.
constexpr int ID_HEADING = 101, ID_FILE = 103, ID_SIZE = 105, ID_PEER = 107, ID_FOLDER = 109, ID_BAR = 110,
              ID_DONE = 112, ID_LEFT = 114, ID_SPEED = 116, ID_LOG = 118, ID_OPEN = 119, ID_FOLDER_BUTTON = 120,
              ID_CLOSE = 121;
constexpr int MSG_OPEN = 5563, MSG_OPEN_FOLDER = 5564, MSG_CANCEL = 5565, MSG_CLOSE = 5566, MSG_RESEND = 5567,
              MSG_OPEN_WARNING = 5568, MSG_UNKNOWN_SIZE = 1910;
constexpr int OPEN_WARNING_DIALOG = 815, OPEN_WARNING_HELP = 240;

// The get whose file dialog 815 asks about.
DccGet *dccwindow_opening = nullptr;

// Walks the list of sends for the one that owns this window. The test of window in the loop
// condition makes a null handle answer null at once; without it, a null handle would match a
// transfer whose own hwnd is null.
DccSend *dccwindow_send_of(HWND window)
{
    for (DccSend *s = dcc_sends; s && window; s = s->next)
        if (s->hwnd == window)
            return s;
    return nullptr;
}

DccGet *dccwindow_get_of(HWND window)
{
    for (DccGet *g = dcc_gets; g && window; g = g->next)
        if (g->hwnd == window)
            return g;
    return nullptr;
}

HFONT dccwindow_font(const Window *w)
{
    if (w && w->font)
        return w->font;
    return (HFONT)GetStockObject(DEFAULT_GUI_FONT);
}

// The font's average character width and line height: the record's, else measured.
void dccwindow_metrics(const Window *w, int *cw, int *lh)
{
    *cw = w->charWidth;
    *lh = w->lineHeight;
    // Measuring is skipped only when both values are known. If one is missing, the other is still
    // kept as the record gives it.
    if (*cw > 0 && *lh > 0)
        return;
    HDC dc = GetDC(w->hwnd);
    HGDIOBJ old = SelectObject(dc, dccwindow_font(w));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(w->hwnd, dc);
    // 7 and 14 are used when the measurement gives nothing, so the layout never works with a zero
    // width or height.
    if (*cw <= 0)
        *cw = tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 7;
    if (*lh <= 0)
        *lh = tm.tmHeight > 0 ? tm.tmHeight : 14;
}

int dccwindow_text_width(HDC dc, const char *text)
{
    SIZE size{};
    GetTextExtentPoint32A(dc, text, (int)strlen(text), &size);
    return size.cx;
}

int dccwindow_control_text_width(HDC dc, HWND window, int id)
{
    char text[BUF_LINE] = "";
    GetDlgItemTextA(window, id, text, sizeof text);
    return dccwindow_text_width(dc, text);
}

int dccwindow_message_width(HDC dc, int id)
{
    char text[BUF_LINE];
    return dccwindow_text_width(dc, res_string(id, text));
}

// The shared width of the buttons.
int dccwindow_button_size(HWND window, HDC dc, int cw)
{
    // Measured over the captions a button can be given, not just the present one, so the width
    // stays put when a caption changes from MSG_CANCEL to MSG_CLOSE. With cw 7, a folder caption
    // of 60 asks for 74, but another caption of 55 asks for 76 and wins.
    int width = dccwindow_message_width(dc, MSG_OPEN_FOLDER) + 2 * cw;
    for (int id : {MSG_CANCEL, MSG_CLOSE, MSG_OPEN, MSG_RESEND}) {
        const int w = dccwindow_message_width(dc, id) + 3 * cw;
        if (w > width)
            width = w;
    }
    const int current = dccwindow_control_text_width(dc, window, ID_FOLDER_BUTTON) + 2 * cw;
    return current > width ? current : width;
}

// Moves without repainting and only then invalidates, so the painting waits until the layout is
// done. In a narrow window the callers' widths can come out negative; those become 0. A missing
// control is passed over.
void dccwindow_place(HWND window, int id, int x, int y, int w, int h)
{
    HWND control = GetDlgItem(window, id);
    if (!control)
        return;
    MoveWindow(control, x, y, w > 0 ? w : 0, h > 0 ? h : 0, FALSE);
    InvalidateRect(control, nullptr, TRUE);
}

void dccwindow_show(HWND window, int id, int shown)
{
    if (HWND control = GetDlgItem(window, id))
        ShowWindow(control, shown ? SW_SHOWNA : SW_HIDE);
}

void dccwindow_caption(HWND window, int id, int message)
{
    char text[BUF_LINE];
    if (HWND control = GetDlgItem(window, id))
        window_set_text_if_changed(control, res_string(message, text));
}

// A block of label rows: labels in one column as wide as the widest of them, fields to
// their right up to one character from the edge. The last row is rows_last rows high.
// Answers the y below the block.
int dccwindow_rows(HWND window, HDC dc, const int (*pairs)[2], int count, int y, int client, int cw, int lh,
                   int rows_last)
{
    // With cw 7, lh 14 and a widest label of 50, the label column is 57 wide, the fields start at
    // x 71, and in a client area of 300 they get 300 - 7 - 71 = 222. A single row is 15 high plus
    // a gap of 1; a last row of two takes 30 plus 1.
    int label = 0;
    for (int i = 0; i < count; ++i) {
        // Measured from the control's own text, so dc must already have the window's font
        // selected.
        const int w = dccwindow_control_text_width(dc, window, pairs[i][0]);
        if (w > label)
            label = w;
    }
    label += cw;
    const int field_x = cw + label + cw;
    for (int i = 0; i < count; ++i) {
        const int rows = i == count - 1 ? rows_last : 1;
        const int h = rows * (lh + 1);
        dccwindow_place(window, pairs[i][0], cw, y, label, lh + 1);
        dccwindow_place(window, pairs[i][1], field_x, y, client - cw - field_x, h);
        y += h + 1;
    }
    return y;
}

void dccwindow_set(HWND window, int id, const char *text)
{
    if (HWND control = GetDlgItem(window, id))
        window_set_text_if_changed(control, text);
}

// One transfer as the window shows it: a send or a get.
struct DccView {
    HWND hwnd;
    // These strings are borrowed from the transfer record, so a view is good only for the one
    // refresh it was built for.
    const char *file, *nick, *address, *folder;
    int server;              // reached through a DCC server
    double size;             // -1 unknown
    double bytes;            // sent or received
    // Moving means state 2 for a send and state 4 for a get.
    int done, failed, moving;
    // Speed and time left are pointers because the refresh writes the new values back into the
    // record, where the next refresh finds them.
    double *speed;           // shown speed, smoothed here while data moves
    double *time_left;       // cached
    int seconds;
    const DccRateSample *rate;
    int64_t start_time, end_time;
    double first, second;    // the bar's values
};

// The bar values last drawn in each transfer window. A refresh of the progress alone comes
// with every packet, and the bar changes only with a whole percent: the same values are not
// drawn again (a paint, which refreshes everything, always draws).
struct DccBarShown {
    HWND window;
    double first, second;
};
// The slots are reused in a circle. When more than sixteen windows take part, a newcomer takes
// over another window's slot, and the one pushed out counts as new at its next refresh and is
// drawn again.
DccBarShown dccwindow_bars[16];
int dccwindow_bar_next = 0;

// 1 when the bar must be drawn: other values than last time, or a full refresh.
int dccwindow_bar_due(HWND window, double first, double second, int full)
{
    DccBarShown *slot = nullptr;
    for (DccBarShown &b : dccwindow_bars)
        if (b.window == window)
            slot = &b;
    // Plain equality is enough here, because the slot holds a copy of the last values and an
    // unchanged percent compares equal.
    if (slot && !full && slot->first == first && slot->second == second)
        return 0;
    if (!slot) {
        slot = &dccwindow_bars[dccwindow_bar_next];
        dccwindow_bar_next = (dccwindow_bar_next + 1) % 16;
    }
    *slot = {window, first, second};
    return 1;
}

// With mode 0 only the groups whose flag is set are refreshed; any other mode refreshes all of
// them, and 2 also empties the log first. The speed comes before the time left because the second
// is worked out from the first.
void dccwindow_refresh(const DccView &v, int mode, int bytes_flag, int progress_flag, int speed_flag, const char *log)
{
    HWND window = v.hwnd;
    // Without a live window nothing is shown, and the speed and time left in the record are not
    // brought up to date either.
    if (!window || !IsWindow(window))
        return;
    // The clearing must come before the new text is added: dcc_window_log drops a text the log
    // already holds, so a repeated message would otherwise not appear.
    if (mode == 2)
        dccwindow_set(window, ID_LOG, "");
    if (log && *log)
        dcc_window_log(window, log);
    if (mode) {
        char text[BUF_LINE];
        dccwindow_set(window, ID_FILE, v.file);
        if (v.size < 0)
            res_string(MSG_UNKNOWN_SIZE, text);
        else
            num_format_bytes(v.size, text, 1, 1, 0, 0, 1);
        dccwindow_set(window, ID_SIZE, text);
        buf_copy(text, v.nick);
        // The address follows the nick in parentheses only for a transfer through a server, and
        // only if it says something new: not when it is empty or equals the nick apart from case.
        if (v.server && v.address[0] && text_compare_nocase(v.address, v.nick) != 0) {
            buf_append(text, " (");
            buf_append(text, v.address);
            buf_append(text, ")");
        }
        dccwindow_set(window, ID_PEER, text);
        dccwindow_set(window, ID_FOLDER, v.folder);
    }
    // Active covers a finished transfer as well as one that is moving data. Before that, the
    // speed, time left and bytes done fields are set to empty text.
    const int active = v.done || v.failed || v.moving;
    const int finished = v.done || v.failed;
    if (speed_flag || mode) {
        char text[BUF_LINE] = "";
        // The speed is smoothed only while data moves and only on even seconds. Once the transfer
        // is done or has failed, the last value stands.
        if (active && !finished && v.seconds % 2 == 0)
            *v.speed = dcc_speed_smooth(*v.speed, dcc_rate_from_samples(v.rate));
        // A running transfer shows no speed during its first two seconds, while a finished one
        // shows it however short it was.
        if (active && (finished || v.seconds >= 2))
            dcc_speed_text(*v.speed, text);
        dccwindow_set(window, ID_SPEED, text);
        text[0] = 0;
        // The time left needs a known size and a speed above zero. On odd seconds the cached value
        // is shown again unless it is below 1: at second 7 a cached 40 stays 40, and at second 8
        // it is worked out anew. A completed transfer has 0 left.
        if (active && *v.speed > 0 && v.size >= 0) {
            if (v.done) {
                *v.time_left = 0;
            } else if (v.seconds % 2 == 0 || *v.time_left < 1) {
                *v.time_left = dcc_time_left(v.size, v.bytes, *v.speed);
            }
            buf_copy(text, BUF_LINE, duration_format_short(nullptr, *v.time_left, 3));
        }
        dccwindow_set(window, ID_LEFT, text);
    }
    if (bytes_flag || mode) {
        char text[BUF_LINE] = "";
        // A transfer that never started has start time 0; it passes a duration of 0, since the
        // plain difference would be the whole of end_time.
        if (active)
            dcc_bytes_done_text(v.bytes, v.start_time ? v.end_time - v.start_time : 0, text);
        dccwindow_set(window, ID_DONE, text);
    }
    // The order of the tests matters: dccwindow_bar_due records the values as drawn, so it must
    // come after a minimised window is ruled out. Otherwise a bar that was never painted would
    // count as up to date.
    if ((progress_flag || mode) && !IsIconic(window) && dccwindow_bar_due(window, v.first, v.second, mode)) {
        HWND bar = GetDlgItem(window, ID_BAR);
        if (bar) {
            RECT r;
            GetWindowRect(bar, &r);
            // The bar control stays hidden and only marks the place. Its screen rectangle is
            // turned into client coordinates, the two corners taken as two points, and the bar is
            // painted on the transfer window itself.
            MapWindowPoints(nullptr, window, (POINT *)&r, 2);
            HDC dc = GetDC(window);
            draw_progress_bar(dc, &r, v.first, v.second, 0);
            ReleaseDC(window, dc);
        }
    }
}

// The control is created without size or position; dcc_window_layout provides both. Message 0
// means an empty caption.
int dccwindow_create(Window *w, const char *cls, int id, int message, DWORD style)
{
    char text[BUF_LINE] = "";
    if (message)
        res_string(message, text);
    HWND control = CreateWindowExA(0, cls, text, WS_CHILD | style, 0, 0, 0, 0, w->hwnd, (HMENU)(intptr_t)id,
                                   app_instance_handle, nullptr);
    if (!control)
        return 0;
    SendMessageA(control, WM_SETFONT, (WPARAM)dccwindow_font(w), 0);
    return 1;
}

// Opens a finished get's file, asking first about a type that may carry programs.
void dccwindow_open_file(DccGet *get, HWND window)
{
    // The dialog procedure reaches the record through dccwindow_opening, which is set only while
    // the dialog runs. The dialog has its own message loop, so the get can vanish before the
    // answer comes; dcc_get_is_valid must be asked before get is touched again.
    if (dcc_open_needs_warning(get->file, nullptr)) {
        dccwindow_opening = get;
        const INT_PTR answer = dlg_run_modal(window, OPEN_WARNING_DIALOG, dcc_open_warning_dlgproc, 0);
        dccwindow_opening = nullptr;
        if (answer != IDOK || !dcc_get_is_valid(get))
            return;
    }
    char path[BUF_PATH];
    // Folder and name are joined as they are, so get->folder must already end in its separator.
    buf_copy(path, get->folder);
    buf_append(path, get->file);
    if (!shell_open_path(path, SHELL_OPEN_DEFAULT))
        sound_error_beep(0);
}

void dccwindow_open_folder(DccGet *get)
{
    char path[BUF_PATH];
    buf_copy(path, get->folder);
    buf_append(path, get->file);
    // The first try opens the folder with the file selected, the second opens the folder alone,
    // and the beep sounds only when both fail.
    if (!shell_open_path(path, SHELL_OPEN_SELECT) && !shell_open_path(get->folder, SHELL_OPEN_DEFAULT))
        sound_error_beep(0);
}

// Takes the window handle and not the record, because the action before it may have ended the
// transfer. IsWindow covers a window that was closed meanwhile.
void dccwindow_focus(HWND window, int id)
{
    if (IsWindow(window))
        if (HWND control = GetDlgItem(window, id))
            SetFocus(control);
}

}  // namespace

// Adds a text to the end of the log unless it already stands there. The test is a substring
// search, so a text that is part of a longer earlier entry also counts as present and is not
// added.
void dcc_window_log(HWND window, const char *text)
{
    HWND log = GetDlgItem(window, ID_LOG);
    if (!log || !text || !*text)
        return;
    const int length = GetWindowTextLengthA(log);
    if (length > 0) {
        std::string now((size_t)length + 1, '\0');
        GetWindowTextA(log, &now[0], length + 1);
        if (strstr(now.c_str(), text))
            return;
    }
    // An empty selection at the end makes EM_REPLACESEL append instead of replace. The line break
    // is put before the new text and only when the log has some, so the first entry does not start
    // with an empty line.
    SendMessageA(log, EM_SETSEL, length, length);
    if (length > 0)
        SendMessageA(log, EM_REPLACESEL, FALSE, (LPARAM) "\r\n");
    SendMessageA(log, EM_REPLACESEL, FALSE, (LPARAM)text);
    dcc_window_scroll_log(window);
}

// Subtype 2 is a get and anything else gets a send's captions. The first control that cannot be
// created ends the work with 0; those made before it remain children of the window.
int dcc_window_create_controls(Window *w)
{
    const int get = w->subtype == 2;
    const DWORD label = WS_VISIBLE, field = WS_VISIBLE | ES_READONLY | ES_AUTOHSCROLL;
    // WS_VISIBLE is left out on purpose of the table: the folder and open buttons start hidden and
    // are shown once the state of the transfer calls for them. Only the close button adds the
    // style.
    const DWORD button = WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER;
    const struct {
        const char *cls;
        int id, message;
        DWORD style;
    } controls[] = {
        {"STATIC", ID_HEADING, get ? 5552 : 5551, label},
        {"STATIC", 102, 5553, label},
        {"EDIT", ID_FILE, 0, field},
        {"STATIC", 104, 5554, label},
        {"EDIT", ID_SIZE, 0, field},
        {"STATIC", 106, get ? 5556 : 5555, label},
        {"EDIT", ID_PEER, 0, field},
        {"STATIC", 108, 5557, label},
        {"EDIT", ID_FOLDER, 0, field},
        {"STATIC", ID_BAR, 0, 0},
        {"STATIC", 111, get ? 5559 : 5558, label},
        {"STATIC", ID_DONE, 0, label},
        {"STATIC", 113, 5560, label},
        {"STATIC", ID_LEFT, 0, label},
        {"STATIC", 115, 5561, label},
        {"STATIC", ID_SPEED, 0, label},
        {"STATIC", 117, 5562, label},
        {"EDIT", ID_LOG, 0, WS_VISIBLE | ES_READONLY | ES_MULTILINE | ES_AUTOVSCROLL},
        {"BUTTON", ID_FOLDER_BUTTON, MSG_OPEN_FOLDER, button},
        {"BUTTON", ID_OPEN, get ? MSG_OPEN : MSG_RESEND, button},
        {"BUTTON", ID_CLOSE, MSG_CANCEL, button | WS_VISIBLE},
    };
    for (const auto &c : controls)
        if (!dccwindow_create(w, c.cls, c.id, c.message, c.style))
            return 0;
    return 1;
}

// The client width that three buttons in a row need, with a gap of one character at both ends and
// between them: with bw 80 and cw 7 that is 268. If dc is null the window's own context is
// borrowed, and only that one is released here.
int dcc_window_button_width(Window *w, HDC dc)
{
    int cw, lh;
    dccwindow_metrics(w, &cw, &lh);
    HDC own = dc ? nullptr : GetDC(w->hwnd);
    HDC use = dc ? dc : own;
    HGDIOBJ old = SelectObject(use, dccwindow_font(w));
    const int bw = dccwindow_button_size(w->hwnd, use, cw);
    SelectObject(use, old);
    if (own)
        ReleaseDC(w->hwnd, own);
    return 3 * bw + 4 * cw;
}

// Places the controls from top to bottom, with y carrying the next free position, and then lets
// the state of the transfer decide which buttons are seen. With size_flag the window is also
// resized to fit the result.
void dcc_window_layout(Window *w, int size_flag)
{
    if (!w || !w->hwnd || !IsWindow(w->hwnd))
        return;
    HWND window = w->hwnd;
    int cw, lh;
    dccwindow_metrics(w, &cw, &lh);
    int client;
    // The client area of a minimised window is no guide to the layout, so the width comes from the
    // restored rectangle less the frame on both sides: 320 with a frame of 4 gives 312.
    if (IsIconic(window)) {
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        GetWindowPlacement(window, &wp);
        client = wp.rcNormalPosition.right - wp.rcNormalPosition.left - 2 * GetSystemMetrics(SM_CXFRAME);
    } else {
        RECT r;
        GetClientRect(window, &r);
        client = r.right - r.left;
    }
    // The window's font may have changed since the controls were made.
    HFONT font = dccwindow_font(w);
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if ((HFONT)SendMessageA(c, WM_GETFONT, 0, 0) != font)
            SendMessageA(c, WM_SETFONT, (WPARAM)font, FALSE);
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);

    int y = lh / 2;
    dccwindow_place(window, ID_HEADING, cw, y, client - 2 * cw, lh + 1);
    y += lh + 1 + lh / 2;
    static const int upper[][2] = {{102, ID_FILE}, {104, ID_SIZE}, {108, ID_FOLDER}, {106, ID_PEER}};
    y = dccwindow_rows(window, dc, upper, 4, y, client, cw, lh, 1);
    y += lh / 2;
    dccwindow_place(window, ID_BAR, cw, y, client - 2 * cw, lh + 1);
    dccwindow_show(window, ID_BAR, 0);
    y += lh + 1 + lh / 2;
    static const int lower[][2] = {{111, ID_DONE}, {113, ID_LEFT}, {115, ID_SPEED}, {117, ID_LOG}};
    y = dccwindow_rows(window, dc, lower, 4, y, client, cw, lh, 2);
    y += lh / 2;

    const int bw = dccwindow_button_size(window, dc, cw);
    const int bh = lh + lh * 3 / 4;
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    // The buttons run from right to left: with a client width of 300, cw 7 and bw 80 they stand at
    // x 213, 126 and 39. Hidden ones get a place too, so showing one later needs no new layout.
    int x = client - cw - bw;
    for (int id : {ID_CLOSE, ID_OPEN, ID_FOLDER_BUTTON}) {
        dccwindow_place(window, id, x, y, bw, bh);
        x -= bw + cw;
    }
    // Both optional buttons are hidden first, and they stay hidden if no transfer record has this
    // window.
    dccwindow_show(window, ID_OPEN, 0);
    dccwindow_show(window, ID_FOLDER_BUTTON, 0);
    if (w->subtype == 1) {
        if (DccSend *s = dccwindow_send_of(window))
            dcc_window_send_buttons(s);
    } else if (DccGet *g = dccwindow_get_of(window)) {
        dcc_window_get_buttons(g);
    }
    const int content = y + bh;
    if (size_flag) {
        // The same sum as in dcc_window_button_width, plus the window frame; the two must be
        // changed together.
        const int width = 3 * bw + 4 * cw + 2 * GetSystemMetrics(SM_CXFRAME);
        const int height = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME) + lh / 3 + content;
        // For a maximised or minimised window only the restored rectangle is changed, and showCmd
        // repeats the present state, so the new size takes effect when the window is restored.
        if (IsZoomed(window) || IsIconic(window)) {
            WINDOWPLACEMENT wp{};
            wp.length = sizeof wp;
            GetWindowPlacement(window, &wp);
            wp.rcNormalPosition.right = wp.rcNormalPosition.left + width;
            wp.rcNormalPosition.bottom = wp.rcNormalPosition.top + height;
            wp.showCmd = IsZoomed(window) ? SW_SHOWMAXIMIZED : SW_SHOWMINNOACTIVE;
            SetWindowPlacement(window, &wp);
        } else {
            SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // The bar is painted on the window and not by a control, so the whole client area is
    // invalidated to remove it from its old place.
    InvalidateRect(window, nullptr, TRUE);
}

// A send gets a second button only after it has failed, to offer the resend. It has no use for the
// folder button, which stays hidden.
void dcc_window_send_buttons(DccSend *send)
{
    if (!send || !send->hwnd)
        return;
    HWND window = send->hwnd;
    const int finished = send->done || send->failed;
    dccwindow_caption(window, ID_CLOSE, finished ? MSG_CLOSE : MSG_CANCEL);
    dccwindow_show(window, ID_FOLDER_BUTTON, 0);
    if (finished && send->failed) {
        dccwindow_caption(window, ID_OPEN, MSG_RESEND);
        EnableWindow(GetDlgItem(window, ID_OPEN), TRUE);
        dccwindow_show(window, ID_OPEN, 1);
    } else {
        dccwindow_show(window, ID_OPEN, 0);
    }
}

// Both extra buttons appear once the get has finished, but Open is enabled only if the file is
// complete: after a failure it is shown greyed beside the folder button.
void dcc_window_get_buttons(DccGet *get)
{
    if (!get || !get->hwnd)
        return;
    HWND window = get->hwnd;
    const int finished = get->done || get->failed;
    dccwindow_caption(window, ID_CLOSE, finished ? MSG_CLOSE : MSG_CANCEL);
    dccwindow_caption(window, ID_OPEN, MSG_OPEN);
    dccwindow_caption(window, ID_FOLDER_BUTTON, MSG_OPEN_FOLDER);
    EnableWindow(GetDlgItem(window, ID_OPEN), finished && get->done);
    dccwindow_show(window, ID_OPEN, finished);
    dccwindow_show(window, ID_FOLDER_BUTTON, finished);
}

void dcc_window_on_command(HWND window, int control)
{
    Window *w = win_find_by_hwnd(window);
    if (!w || w->kind != WIN_KIND_DCC)
        return;
    if (w->subtype == 1) {
        DccSend *send = dccwindow_send_of(window);
        if (!send)
            return;
        // Reset before the control is looked at, so any command that gets this far clears it.
        send->close_window = 0;
        const int finished = send->done || send->failed;
        // A finished transfer's button closes the window; a running one's ends the transfer, and
        // no WM_CLOSE is sent from here. The record may be gone after either call, so it is not
        // used again.
        if (control == ID_CLOSE) {
            if (finished)
                SendMessageA(window, WM_CLOSE, 0, 0);
            else
                dcc_send_finish(send, 1, nullptr);
        } else if (control == ID_OPEN && finished && send->failed) {
            dccsend_restart(send);
        }
        return;
    }
    DccGet *get = dccwindow_get_of(window);
    if (!get)
        return;
    get->close_window = 0;
    const int finished = get->done || get->failed;
    if (control == ID_CLOSE) {
        if (finished)
            SendMessageA(window, WM_CLOSE, 0, 0);
        else
            dcc_get_finish(get, 1, nullptr);
    } else if (control == ID_OPEN) {
        if (get->done)
            dccwindow_open_file(get, window);
        // From here on only the window handle is used, because get may no longer exist after the
        // dialog or the shell.
        dccwindow_focus(window, ID_OPEN);
    } else if (control == ID_FOLDER_BUTTON) {
        dccwindow_open_folder(get);
        dccwindow_focus(window, ID_FOLDER_BUTTON);
    }
}

void dcc_window_scroll_log(HWND window)
{
    HWND log = GetDlgItem(window, ID_LOG);
    if (!log)
        return;
    const int length = GetWindowTextLengthA(log);
    SendMessageA(log, EM_SETSEL, length, length);
    SendMessageA(log, EM_LINESCROLL, 0, 100);
    // A last line alone at the top shows the line before it too.
    const int lines = (int)SendMessageA(log, EM_GETLINECOUNT, 0, 0);
    const int first = (int)SendMessageA(log, EM_GETFIRSTVISIBLELINE, 0, 0);
    if (lines > 1 && first == lines - 1)
        SendMessageA(log, EM_LINESCROLL, 0, -1);
}

void dcc_send_window_refresh(DccSend *send, int mode, int bytes_flag, int progress_flag, int speed_flag,
                             const char *log)
{
    if (!send)
        return;
    // The view is filled by position, so the order must follow the members of DccView. A send
    // gives the bar two values, ack_percent and percent; a get gives percent and 0.
    DccView v{send->hwnd,    send->file,     send->nick,           send->address,   send->folder,
              send->server_step != 0,        send->size,           send->sent,      send->done,
              send->failed,  send->state == 2, &send->speed,       &send->time_left, send->seconds,
              send->rate,    send->start_time, send->end_time,     send->ack_percent, send->percent};
    dccwindow_refresh(v, mode, bytes_flag, progress_flag, speed_flag, log);
}

void dcc_get_window_refresh(DccGet *get, int mode, int bytes_flag, int progress_flag, int speed_flag,
                            const char *log)
{
    if (!get)
        return;
    DccView v{get->hwnd,   get->file,     get->nick,          get->address,   get->folder,
              get->server_role != 0,      get->size,          get->received,  get->done,
              get->failed, get->state == 4, &get->speed,      &get->time_left, get->seconds,
              get->rate,   get->start_time, get->end_time,    get->percent,   0};
    dccwindow_refresh(v, mode, bytes_flag, progress_flag, speed_flag, log);
}

INT_PTR CALLBACK dcc_open_warning_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    // Only the OK button ends the dialog with IDOK. Cancel, the system menu, WM_CLOSE and a record
    // that is no longer valid all end it with 0, and then dccwindow_open_file opens nothing.
    switch (message) {
    case WM_INITDIALOG: {
        DccGet *get = dccwindow_opening;
        if (!dcc_get_is_valid(get)) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        char text[BUF_LINE];
        res_format(text, MSG_OPEN_WARNING, get->file);
        // This 101 belongs to the dialog's own template and has nothing to do with ID_HEADING.
        SetDlgItemTextA(dialog, 101, text);
        dlg_place(dialog, 5);
        // The focus starts on Cancel, so a stray Enter does not open the file. Returning FALSE
        // tells the dialog manager that the focus is already set; with TRUE it would choose a
        // control itself.
        SetFocus(GetDlgItem(dialog, IDCANCEL));
        return FALSE;
    }
    case WM_ACTIVATE:
        help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, OPEN_WARNING_HELP);
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of a WM_SYSCOMMAND wparam itself, so they are masked off
        // before the comparison.
        if ((wparam & 0xFFF0) == SC_CLOSE) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

void draw_progress_bar(HDC dc, const RECT *rect, double start, double end, int style)
{
    if (!dc || !rect)
        return;
    // All geometry and the choice of colours come from dcc_bar_plan; the code here only turns its
    // answer into GDI calls.
    BarPlan plan;
    dcc_bar_plan(rect->left, rect->top, rect->right, rect->bottom, start, end, style, theme_is_active(nullptr),
                 &plan);
    // The plan may name a system colour by one of three BAR_ codes, which are looked up at paint
    // time; any other value is already a finished colour.
    auto rgb = [](uint32_t colour) -> COLORREF {
        switch (colour) {
        case BAR_FACE: return colour_system[SYSCOLOUR_BUTTON_FACE];
        case BAR_SHADOW: return colour_system[SYSCOLOUR_BUTTON_SHADOW];
        case BAR_HIGHLIGHT: return colour_system[SYSCOLOUR_BUTTON_HIGHLIGHT];
        default: return (COLORREF)colour;
        }
    };
    HPEN shadow = CreatePen(PS_SOLID, 1, rgb(BAR_SHADOW));
    HPEN lower = CreatePen(PS_SOLID, 1, rgb(plan.lower_pen));
    HGDIOBJ old = SelectObject(dc, shadow);
    MoveToEx(dc, rect->left, rect->bottom, nullptr);
    LineTo(dc, rect->left, rect->top);
    LineTo(dc, rect->right, rect->top);
    // Changing the pen does not move the current position, so the right and bottom edges go on
    // from the top right corner where the first pen stopped.
    SelectObject(dc, lower);
    LineTo(dc, rect->right, rect->bottom);
    LineTo(dc, rect->left, rect->bottom);
    // The old pen must be back in the context before the two pens are deleted, since GDI objects
    // may not be deleted while selected.
    SelectObject(dc, old);
    DeleteObject(shadow);
    DeleteObject(lower);
    for (int i = 0; i < plan.fills; ++i) {
        const BarFill &f = plan.fill[i];
        RECT r = {f.left, f.top, f.right, f.bottom};
        HBRUSH brush = CreateSolidBrush(rgb(f.colour));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
}
