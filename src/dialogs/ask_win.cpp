// The ask box's dialog: lays itself out around its prompt, edit box or list, icon and buttons.
#include <windows.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>

#include "core/process.h"
#include "core/resstr.h"
#include "core/seam.h"
#include "core/textline.h"
#include "dialogs/ask.h"
#include "win/desktop.h"

// Runs the ask box's window: it builds the layout at WM_INITDIALOG from the AskRequest passed as
// lparam, paints the icon, counts down the time-out and ends with 1, 0 or 2 for OK, Cancel or No.
// The request pointer is kept in DWLP_USER, and the dialog writes the answer text, the icon's
// place and the time-out mark back into it, so it must outlive the box. Layout works downwards,
// each part starting where the one above ended, and fixes the width last, once every control's
// extent is known. ask_box_hwnd is shared with the rest of the program and must be cleared on
// every way out.
HWND ask_box_hwnd = nullptr;

static void ask_win_play(const char *alias)
{
    // SND_ASYNC returns at once, so the sound doesn't hold up the layout that asks for it;
    // SND_NODEFAULT keeps silent when the alias has no sound.
    PlaySoundA(alias, nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT);
}

static HICON ask_win_shell_icon()
{
    HICON icon = nullptr;
    // The extracted icon belongs to the caller, who must destroy it.
    return ExtractIconExA("shell32.dll", 31, &icon, nullptr, 1) > 0 ? icon : nullptr;
}

static const AskSeam *ask_win_system_seam()
{
    static const AskSeam seam = {ask_win_play, ask_win_shell_icon};
    return &seam;
}

void ask_set_seam(const AskSeam *seam)
{
    seam_put(seam);
}

static const AskSeam &ask_win_seam()
{
    return seam_in_force(ask_win_system_seam);
}

static AskRequest *ask_win_request(HWND dialog)
{
    // Null until WM_INITDIALOG stores the pointer; messages that arrive earlier, such as
    // WM_SETFONT, are why dlg_input_proc and ask_win_paint test for it.
    return (AskRequest *)GetWindowLongPtrA(dialog, DWLP_USER);
}

// A control's rectangle in the dialog's client coordinates.
static RECT ask_win_rect(HWND dialog, int id)
{
    RECT r = {};
    HWND c = GetDlgItem(dialog, id);
    if (c) {
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, dialog, (POINT *)&r, 2);
    }
    return r;
}

static void ask_win_move(HWND dialog, int id, int x, int y, int w, int h)
{
    // The z-order is left alone because the Tab key follows it.
    SetWindowPos(GetDlgItem(dialog, id), nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

static void ask_win_show(HWND dialog, int id, int show)
{
    HWND c = GetDlgItem(dialog, id);
    ShowWindow(c, show ? SW_SHOWNA : SW_HIDE);
    // Hiding also disables: ask_win_layout measures and moves only enabled controls, so one merely
    // hidden would still widen the box.
    EnableWindow(c, show);
}

// Wraps the prompt in the hidden edit box and sizes the label to its lines: the label's
// widest line.
static int ask_win_wrap_prompt(HWND dialog, const char *prompt)
{
    HWND label = GetDlgItem(dialog, ASK_PROMPT);
    HWND wrap = GetDlgItem(dialog, ASK_WRAP);
    RECT lr = ask_win_rect(dialog, ASK_PROMPT);
    // The edit box gets the label's size first, so that it breaks the lines where the label will.
    SetWindowPos(wrap, nullptr, 0, 0, lr.right - lr.left, lr.bottom - lr.top, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowTextA(wrap, prompt);
    HDC dc = GetDC(label);
    HFONT font = (HFONT)SendMessageA(label, WM_GETFONT, 0, 0);
    // A fresh DC holds the system font, so the label's own must be selected before measuring; the
    // old one goes back before the DC is released.
    HGDIOBJ old = SelectObject(dc, font ? (HGDIOBJ)font : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    int lines = (int)SendMessageA(wrap, EM_GETLINECOUNT, 0, 0);
    if (lines < 1)
        lines = 1;
    int widest = 0;
    static char line[4152];
    for (int i = 0; i < lines; ++i) {
        *(WORD *)line = (WORD)(sizeof line - 2);
        // EM_GETLINE takes the buffer's capacity from its first word and then overwrites it with
        // text, so the word is set anew for each line. The copied line has no terminator; n is its
        // only length.
        int n = (int)SendMessageA(wrap, EM_GETLINE, i, (LPARAM)line);
        n = std::min(n, 4150);
        SIZE sz = {};
        GetTextExtentPoint32A(dc, line, n, &sz);
        widest = std::max(widest, (int)sz.cx);
    }
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    SetWindowPos(label, nullptr, lr.left, 15, lr.right - lr.left, tm.tmHeight * lines, SWP_NOZORDER);
    return widest;
}

// The combo box that takes the edit box's place in list mode.
static void ask_win_make_list(HWND dialog, AskRequest *r)
{
    HWND edit = GetDlgItem(dialog, ASK_EDIT);
    // The rectangle must be read before the edit box is destroyed, as the combo box takes its
    // place and its id. Code that later looks up ASK_EDIT then finds the combo box.
    RECT er = ask_win_rect(dialog, ASK_EDIT);
    HFONT font = (HFONT)SendMessageA(dialog, WM_GETFONT, 0, 0);
    DestroyWindow(edit);
    DWORD style = WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_AUTOHSCROLL;
    // With ASKF_EDIT the user may type a text of their own; without it only the listed choices can
    // be picked.
    style |= (r->flags & ASKF_EDIT) ? CBS_DROPDOWN : CBS_DROPDOWNLIST;
    if (!(r->flags & ASKF_EDIT) && !app_libraries[LIB_UXTHEME])
        style |= WS_BORDER;
    HWND combo = CreateWindowExA(WS_EX_CLIENTEDGE, "ComboBox", "", style, er.left, er.top, er.right - er.left, 200,
                                 dialog, (HMENU)(INT_PTR)ASK_EDIT, GetModuleHandleA(nullptr), nullptr);
    // The box then goes on without an ASK_EDIT control, and OK leaves the result empty.
    if (!combo)
        return;
    SendMessageA(combo, WM_SETFONT, (WPARAM)font, 0);
    for (TextLine *c = r->choices; c; c = c->next)
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)c->text);
    // The search starts at -1 to cover the whole list, and ignores case. A first text not among
    // the choices is put in the edit field, which the pick-only style lacks, so nothing is
    // selected there.
    LRESULT at = r->text[0] ? SendMessageA(combo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)r->text) : CB_ERR;
    if (at != CB_ERR)
        SendMessageA(combo, CB_SETCURSEL, at, 0);
    else
        SetWindowTextA(combo, r->text);
}

static void ask_win_layout(HWND dialog, AskRequest *r)
{
    int min_width = 0;
    const int caption_button = GetSystemMetrics(SM_CXSIZE);
    if (r->title[0]) {
        SetWindowTextA(dialog, r->title);
        NONCLIENTMETRICSA ncm = {};
        ncm.cbSize = sizeof ncm;
        SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
        HFONT font = CreateFontIndirectA(&ncm.lfCaptionFont);
        HDC dc = GetDC(dialog);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE sz = {};
        GetTextExtentPoint32A(dc, r->title, (int)strlen(r->title), &sz);
        SelectObject(dc, old);
        ReleaseDC(dialog, dc);
        DeleteObject(font);
        // The least window width that shows the whole title beside two caption buttons; without a
        // title it stays 0 and has no effect.
        min_width = sz.cx + 2 * caption_button;
    }
    const int list = (r->flags & ASKF_LIST) != 0;
    const int edit = list || (r->flags & ASKF_EDIT);
    if (list) {
        RECT wr;
        GetWindowRect(dialog, &wr);
        RECT cr;
        GetClientRect(dialog, &cr);
        // Halves the client area but keeps the frame: a window 410 wide with a client of 400
        // becomes 10 + 200 = 210.
        SetWindowPos(dialog, nullptr, 0, 0, (wr.right - wr.left) - cr.right + cr.right / 2, wr.bottom - wr.top,
                     SWP_NOMOVE | SWP_NOZORDER);
        for (int id : {ASK_PROMPT, ASK_WRAP, ASK_EDIT}) {
            RECT c = ask_win_rect(dialog, id);
            // The right edge is halved while the left edge stays: a control from 10 to 390 ends at
            // 195 and is 185 wide.
            ask_win_move(dialog, id, c.left, c.top, c.right / 2 - c.left, c.bottom - c.top);
        }
    }
    // The prompt.
    char text[BUF_LINE];
    // An empty prompt keeps the text the template gives the label.
    if (r->prompt[0])
        buf_copy(text, r->prompt);
    else
        GetDlgItemTextA(dialog, ASK_PROMPT, text, sizeof text);
    SetDlgItemTextA(dialog, ASK_PROMPT, text);
    RECT lr = ask_win_rect(dialog, ASK_PROMPT);
    ask_win_move(dialog, ASK_PROMPT, lr.left, 15, lr.right - lr.left, lr.bottom - lr.top);
    int y;
    if (text[0]) {
        int widest = ask_win_wrap_prompt(dialog, text);
        lr = ask_win_rect(dialog, ASK_PROMPT);
        // A plain message shrinks its label to the text and centres it in the old space: a label
        // from 10 to 310 with a widest line of 95 becomes 100 wide at x 110. With an edit box the
        // label keeps its width.
        if (!edit && widest + 5 < lr.right - lr.left) {
            int w = widest + 5;
            int x = lr.left + ((lr.right - lr.left) - w) / 2;
            ask_win_move(dialog, ASK_PROMPT, x, lr.top, w, lr.bottom - lr.top);
            lr = ask_win_rect(dialog, ASK_PROMPT);
        }
    }
    // From here y is the top of the next part to be placed.
    y = lr.bottom + (edit ? 10 : 7);
    // The edit box or list.
    if (list)
        ask_win_make_list(dialog, r);
    // The wrapping box has done its work once the prompt is measured. It is hidden but not
    // disabled, so the loops below leave it out by its id.
    ShowWindow(GetDlgItem(dialog, ASK_WRAP), SW_HIDE);
    if (edit) {
        ask_win_show(dialog, ASK_EDIT, 1);
        if (!list) {
            SendDlgItemMessageA(dialog, ASK_EDIT, EM_SETPASSWORDCHAR, (r->flags & ASKF_PASSWORD) ? '*' : 0, 0);
            SetDlgItemTextA(dialog, ASK_EDIT, r->text);
        }
        RECT er = ask_win_rect(dialog, ASK_EDIT);
        ask_win_move(dialog, ASK_EDIT, er.left, y, er.right - er.left, er.bottom - er.top);
        int h = er.bottom - er.top;
        if (list) {
            RECT sel;
            GetWindowRect(GetDlgItem(dialog, ASK_EDIT), &sel);
            // Asking for item -1 gives the height of the closed combo box's field, not of a list
            // row: 15 makes h 21 and moves y down by 31.
            h = (int)SendDlgItemMessageA(dialog, ASK_EDIT, CB_GETITEMHEIGHT, (WPARAM)-1, 0) + 6;
        }
        y += h + 10;
    } else {
        ask_win_show(dialog, ASK_EDIT, 0);
        y += 4;
    }
    // The icon and its sound.
    const char *sound = "";
    uint32_t icon = ask_icon_flag(r->flags, &sound);
    // These ids also mark that there is an icon at all. For the program and shell icons the id
    // only needs to be non-zero, as ask_win_paint loads those two by other means.
    static const struct {
        uint32_t flag;
        uint32_t id;
    } ids[] = {{ASKF_INFO, 32516},         {ASKF_QUESTION, 32514},   {ASKF_WARNING, 32515},
               {ASKF_ERROR, 32513},        {ASKF_PROGRAM_ICON, 32516}, {ASKF_SHELL_ICON, 32514}};
    for (const auto &i : ids)
        if (icon == i.flag)
            r->icon = i.id;
    if (icon && (r->flags & ASKF_SOUND))
        ask_win_seam().play_sound(sound);
    if (r->icon)
        y = std::max(y, r->icon_y + 45);
    // The buttons.
    const int set = ask_button_set(r->flags);
    RECT ok = ask_win_rect(dialog, IDOK);
    const int bw = ok.right - ok.left, bh = ok.bottom - ok.top;
    const int by = y + 2;
    // The sets reuse three controls. IDOK becomes Yes or Retry, and IDCANCEL becomes No where
    // there is no third button, so that No ends the box with 0 and not 2.
    if (set == ASK_BUTTONS_OK) {
        ask_win_show(dialog, ASK_NO, 0);
        ask_win_show(dialog, IDCANCEL, 0);
    } else if (set == ASK_BUTTONS_YES_NO_CANCEL) {
        SetDlgItemTextA(dialog, IDOK, res_string(1901, nullptr));
        ask_win_show(dialog, ASK_NO, 1);
    } else {
        if (set == ASK_BUTTONS_YES_NO) {
            SetDlgItemTextA(dialog, IDOK, res_string(1901, nullptr));
            SetDlgItemTextA(dialog, IDCANCEL, res_string(1902, nullptr));
        } else if (set == ASK_BUTTONS_RETRY) {
            SetDlgItemTextA(dialog, IDOK, res_string(1917, nullptr));
        }
        ask_win_show(dialog, ASK_NO, 0);
    }
    int buttons[3];
    int nb = 0;
    buttons[nb++] = IDOK;
    if (set == ASK_BUTTONS_YES_NO_CANCEL)
        buttons[nb++] = ASK_NO;
    if (set != ASK_BUTTONS_OK)
        buttons[nb++] = IDCANCEL;
    const int gap = 10;
    // A first placing from x 0, so that the measuring below counts the row's width: three buttons
    // of 75 reach from 0 to 245. Their final x is set at the end.
    for (int i = 0; i < nb; ++i)
        ask_win_move(dialog, buttons[i], i * (bw + gap), by, bw, bh);
    // Height, then width around the enabled controls.
    RECT wr, cr;
    GetWindowRect(dialog, &wr);
    GetClientRect(dialog, &cr);
    const int frame_w = (wr.right - wr.left) - cr.right;
    const int frame_h = (wr.bottom - wr.top) - cr.bottom;
    int left = INT32_MAX, right = 0;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsWindowEnabled(c) || GetDlgCtrlID(c) == ASK_WRAP)
            continue;
        RECT rc;
        GetWindowRect(c, &rc);
        MapWindowPoints(nullptr, dialog, (POINT *)&rc, 2);
        left = std::min(left, (int)rc.left);
        right = std::max(right, (int)rc.right);
    }
    if (left == INT32_MAX)
        left = right = 0;
    // Moves the leftmost control to 0, or to the right of the icon's column. Controls from 10 to
    // 250 with the icon at 1 give a shift of 41 and an extent of 240 + 51 = 291.
    const int shift = (r->icon ? r->icon_x + 50 : 0) - left;
    int extent = right - left + (r->icon ? r->icon_x + 50 : 0);
    // Continuing with a caption button of 36 and a frame of 16, the width is 343 and the client
    // 327, which leaves (327 - 291) / 2 = 18 on each side. A long title may widen the box further.
    int width = std::max(extent + caption_button + frame_w, min_width);
    const int client_w = width - frame_w;
    const int centre = (client_w - extent) / 2;
    // The tests must match those of the measuring loop, or a control would move that was never
    // counted.
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsWindowEnabled(c) || GetDlgCtrlID(c) == ASK_WRAP)
            continue;
        RECT rc;
        GetWindowRect(c, &rc);
        MapWindowPoints(nullptr, dialog, (POINT *)&rc, 2);
        SetWindowPos(c, nullptr, rc.left + shift + centre, rc.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Done only now because shift and extent were worked out from the old icon_x; painting then
    // uses the moved one.
    if (r->icon)
        r->icon_x += centre;
    // The buttons as a group: centred, or 10 pixels from the right edge.
    const int group = nb * bw + (nb - 1) * gap;
    const int gx = (r->flags & ASKF_RIGHT) ? client_w - 10 - group : (client_w - group) / 2;
    for (int i = 0; i < nb; ++i)
        ask_win_move(dialog, buttons[i], gx + i * (bw + gap), by, bw, bh);
    SetWindowPos(dialog, nullptr, 0, 0, width, by + bh + 13 + frame_h, SWP_NOMOVE | SWP_NOZORDER);
}

static void ask_win_paint(HWND dialog, AskRequest *r)
{
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even without an icon: they validate the window, and without them
    // WM_PAINT would keep coming.
    HDC dc = BeginPaint(dialog, &ps);
    if (r && r->icon) {
        HICON icon = nullptr;
        int owned = 0;
        // The four flags excluded here come before ASKF_PROGRAM_ICON in ask_icon_flag, so the icon
        // drawn matches the sound chosen there.
        if (r->flags & ASKF_PROGRAM_ICON && !(r->flags & (ASKF_INFO | ASKF_QUESTION | ASKF_WARNING | ASKF_ERROR)))
            icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1));
        else if (ask_icon_flag(r->flags, nullptr) == ASKF_SHELL_ICON)
            owned = (icon = ask_win_seam().shell_icon()) != nullptr;
        else
            icon = LoadIconA(nullptr, MAKEINTRESOURCEA(r->icon));
        // Missing icons fall back to the system question icon, then the program's own.
        if (!icon)
            icon = LoadIconA(nullptr, MAKEINTRESOURCEA(32514));
        if (!icon)
            icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1));
        if (icon)
            DrawIcon(dc, r->icon_x, r->icon_y, icon);
        // Only the shell's icon was extracted for this paint and must be destroyed; those from
        // LoadIconA are shared and must not be.
        if (owned)
            DestroyIcon(icon);
    }
    EndPaint(dialog, &ps);
}

static void ask_win_end(HWND dialog, INT_PTR result)
{
    // Harmless when no time-out was asked for and no timer runs.
    KillTimer(dialog, ASK_TIMER);
    if (ask_box_hwnd == dialog)
        ask_box_hwnd = nullptr;
    EndDialog(dialog, result);
}

INT_PTR CALLBACK dlg_input_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    AskRequest *r = ask_win_request(dialog);
    switch (message) {
    case WM_INITDIALOG: {
        r = (AskRequest *)lparam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)r);
        if (r->timeout > 0)
            SetTimer(dialog, ASK_TIMER, 1000, nullptr);
        // Must be set before ask_win_layout, which reads the icon's position and sets icon only
        // when a flag asks for one.
        r->icon = 0;
        r->icon_x = 1;
        r->icon_y = 12;
        ask_win_layout(dialog, r);
        // Placed after the layout, because centring needs the final size.
        dlg_place(dialog, r->placement == 1 ? 6 : 4);
        if (r->flags & ASKF_FOREGROUND)
            SetForegroundWindow(dialog);
        ask_box_hwnd = dialog;
        HWND edit = GetDlgItem(dialog, ASK_EDIT);
        if (edit && IsWindowVisible(edit)) {
            SetFocus(edit);
            // FALSE tells the dialog manager that the focus is already set; TRUE lets it choose
            // the first control.
            return FALSE;
        }
        return TRUE;
    }
    case WM_ACTIVATE:
        if (LOWORD(wparam) != WA_INACTIVE)
            ask_box_hwnd = dialog;
        break;
    case WM_PAINT:
        ask_win_paint(dialog, r);
        return TRUE;
    case WM_TIMER:
        // Counts one second per tick, so a time-out of 2 ends on the second. The -1 outlasts the
        // box and lets ask_input_value tell a time-out from a Cancel.
        if (wparam == ASK_TIMER && r && r->timeout > 0 && --r->timeout == 0) {
            r->timeout = -1;
            KillTimer(dialog, ASK_TIMER);
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        }
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case ASK_EDIT:
            // The control with this id may be the edit box or the combo box, and each has its own
            // code for gaining the focus.
            if (HIWORD(wparam) == EN_SETFOCUS || HIWORD(wparam) == CBN_SETFOCUS)
                ask_box_hwnd = dialog;
            break;
        case IDOK:
            if (r) {
                r->result[0] = 0;
                HWND edit = GetDlgItem(dialog, ASK_EDIT);
                // With the edit box hidden the result stays empty. The size passed to
                // GetWindowTextA counts the terminator, hence the + 1.
                if (edit && IsWindowVisible(edit))
                    GetWindowTextA(edit, r->result, BUF_PATH_CAP + 1);
            }
            ask_win_end(dialog, 1);
            return TRUE;
        case IDCANCEL:
            ask_win_end(dialog, 0);
            return TRUE;
        case ASK_NO:
            ask_win_end(dialog, 2);
            return TRUE;
        }
        break;
    case WM_CLOSE:
        // Closing the window takes the same path as Cancel and so answers 0.
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    case WM_DESTROY:
        // Destroyed with its owner, the box never reaches ask_win_end.
        if (ask_box_hwnd == dialog)
            ask_box_hwnd = nullptr;
        break;
    }
    return FALSE;
}
