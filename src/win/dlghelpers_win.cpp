// List boxes, the paste confirmation and path controls on Win32.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/options.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/text.h"
#include "win/dlghelpers.h"
#include "win/hooks.h"
#include "win/window.h"
#include "win/winlookup.h"

namespace {

constexpr int STR_PASTE_TITLE = 611;
constexpr int STR_PASTE_QUESTION = 612;

bool is_multiple_selection(HWND list)
{
    return (GetWindowLongA(list, GWL_STYLE) & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) != 0;
}

int ask_with_dialog(HWND owner, const char *title, const char *prompt)
{
    return win_hooks.ask_paste(owner, title, prompt);
}

// Never null, since the setter puts ask_with_dialog in place of null. The call in
// clipboard_confirm_paste relies on that.
PasteQuestion paste_question = ask_with_dialog;

}  // namespace

// The two kinds of list box need different messages: LB_SETSEL works only with multiple selection
// and LB_SETCURSEL only with single selection. The result is that of the last selecting message,
// not of the caret move.
int listbox_select(HWND dialog, int control_id, int index, int select, int clear_first)
{
    HWND list = win_get_control(dialog, control_id);
    if (!list)
        return -1;
    int result;
    if (is_multiple_selection(list)) {
        // An item number of -1 makes LB_SETSEL apply to all items.
        if (clear_first)
            SendMessageA(list, LB_SETSEL, FALSE, -1);
        result = (int)SendMessageA(list, LB_SETSEL, select ? TRUE : FALSE, index);
        if (select && index >= 0)
            SendMessageA(list, LB_SETCARETINDEX, index, FALSE);
    } else {
        result = index;
        // Removing the selection makes LB_SETCURSEL answer LB_ERR even though it worked, so a
        // clear on its own returns -1.
        if (clear_first)
            result = (int)SendMessageA(list, LB_SETCURSEL, (WPARAM)-1, 0);
        if (select && index >= 0)
            result = (int)SendMessageA(list, LB_SETCURSEL, index, 0);
    }
    // Repaints a channel window when the changed list is one of the controls in its record. Other
    // windows and dialogs are left alone.
    Window *w = win_find_by_hwnd(dialog);
    if (w && w->kind == WIN_KIND_CHANNEL &&
        (list == w->paneHwnd || list == w->listHwnd || list == w->editHwnd || list == w->edit2Hwnd ||
         list == w->scrollHwnd))
        win_repaint(dialog);
    return result;
}

int listbox_get_current(HWND window, int control_id)
{
    HWND list = win_get_control(window, control_id);
    if (!list)
        return -1;
    return (int)SendMessageA(list, is_multiple_selection(list) ? LB_GETCARETINDEX : LB_GETCURSEL, 0, 0);
}

void combo_delete_selected(HWND combo)
{
    LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (at == CB_ERR) {
        sound_error_beep(0);
        return;
    }
    SendMessageA(combo, CB_DELETESTRING, (WPARAM)at, 0);
    LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    // After the deletion the next item has moved to the same position. Deleting item 2 of 3 leaves
    // a count of 2, so item 1 is selected. Deleting the only item gives -1, which leaves the combo
    // box without a selection.
    if (at >= count)
        at = count - 1;
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)at, 0);
}

int listbox_find_text(HWND dialog, int control_id, const char *text, const char *cut_set)
{
    HWND list = win_get_control(dialog, control_id);
    if (!list || !text)
        return -1;
    int count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    char item[BUF_LINE];
    for (int i = 0; i < count; i++) {
        int length = (int)SendMessageA(list, LB_GETTEXTLEN, i, 0);
        // LB_GETTEXT takes no buffer size, so an item too long for the buffer must be skipped
        // before it is fetched.
        if (length < 0 || length > BUF_LINE_CAP)
            continue;
        if (SendMessageA(list, LB_GETTEXT, i, (LPARAM)item) < 0)
            continue;
        // Each character cuts at its first occurrence in what is left, so the item ends before the
        // earliest of them: "nick (away)" with the set "(" and a blank becomes "nick". The
        // searched text itself is not cut.
        for (const char *c = cut_set; c && *c; c++) {
            char *hit = strchr(item, *c);
            if (hit)
                *hit = 0;
        }
        if (strcasecmp(item, text) == 0)
            return i;
    }
    return -1;
}

void window_send_vscroll(HWND window, int code)
{
    Window *w = win_find_by_hwnd(window);
    SendMessageA(window, WM_VSCROLL, (WPARAM)code, (LPARAM)(w ? w->scrollHwnd : nullptr));
}

void clipboard_set_paste_question(PasteQuestion question)
{
    paste_question = question ? question : ask_with_dialog;
}

// Returns 1 without asking for multi-line edit boxes, when the option is off, and when the
// clipboard or its ANSI text cannot be had. An empty text returns 0. After a yes, the clipboard is
// rewritten with Unicode text alone before the paste goes on.
int clipboard_confirm_paste(HWND edit)
{
    HWND owner = win_find_owner(edit);
    Window *w = owner ? win_find_by_hwnd(owner) : nullptr;
    if (!w || w->editMultiline || !option_get(OPT_CONFIRM_PASTE))
        return 1;
    if (!OpenClipboard(app_frame_hwnd && IsWindow(app_frame_hwnd) ? app_frame_hwnd : edit))
        return 1;
    HANDLE h = GetClipboardData(CF_TEXT);
    const char *ansi = h ? (const char *)GlobalLock(h) : nullptr;
    if (!ansi) {
        CloseClipboard();
        return 1;
    }
    if (!*ansi) {
        GlobalUnlock(h);
        CloseClipboard();
        return 0;
    }
    int lines = paste_count_lines(ansi);
    int threshold = option_get(OPT_CONFIRM_PASTE_LINES);
    // The threshold itself already asks: with 5 set, four lines pass and five bring up the
    // question.
    if (lines < threshold) {
        GlobalUnlock(h);
        CloseClipboard();
        return 1;
    }
    // Keep the text: the Unicode form when there is one, so that nothing is lost when it
    // goes back as plain text.
    char preview[BUF_PATH];
    paste_preview(ansi, preview);
    // The locked text belongs to the clipboard, so the preview had to be taken before this point.
    GlobalUnlock(h);
    wchar_t *wide = nullptr;
    HANDLE hw = GetClipboardData(CF_UNICODETEXT);
    const wchar_t *pw = hw ? (const wchar_t *)GlobalLock(hw) : nullptr;
    if (pw) {
        size_t n = wcslen(pw);
        wide = (wchar_t *)calloc(n + 1, sizeof(wchar_t));
        if (wide)
            memcpy(wide, pw, n * sizeof(wchar_t));
        GlobalUnlock(hw);
    }
    // The clipboard is closed while the question is open, since other programs cannot open it in
    // the meantime. That is why wide is a private copy.
    CloseClipboard();
    if (!wide)
        return 1;

    char question[BUF_LINE], format[BUF_LINE], title[BUF_LINE];
    res_string(STR_PASTE_QUESTION, format);
    snprintf(question, sizeof question, format, lines);
    buf_append(question, "\r\n\r\n'");
    buf_append(question, preview);
    buf_append(question, "'");
    res_string(STR_PASTE_TITLE, title);
    if (!paste_question(owner, title, question)) {
        free(wide);
        return 0;
    }
    // Back as plain text, without any rich form.
    int ok = 0;
    if (OpenClipboard(app_frame_hwnd && IsWindow(app_frame_hwnd) ? app_frame_hwnd : edit)) {
        EmptyClipboard();
        size_t bytes = (wcslen(wide) + 1) * sizeof(wchar_t);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes);
        if (block) {
            memcpy(GlobalLock(block), wide, bytes);
            GlobalUnlock(block);
            // Once accepted, the block belongs to the system. It is freed here only when it was
            // refused.
            ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
            if (!ok)
                GlobalFree(block);
        }
        CloseClipboard();
    }
    free(wide);
    // The text could not be put back, so the paste is cancelled with a beep.
    if (!ok)
        sound_error_beep(0);
    return ok;
}

namespace {

// The first child of the control is taken as the holder. It has no WS_VISIBLE style, so it does
// not show, and as a child window it is destroyed with the control. Readers pass create as false
// and get null if no path was ever shown.
HWND path_holder(HWND control, bool create)
{
    HWND holder = GetWindow(control, GW_CHILD);
    if (!holder && create)
        holder = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_DISABLED, 0, 0, 0, 0, control, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    return holder;
}

// Fits text into width pixels with the given ellipsis style; 1 when it fits.
int fit_text(HDC dc, const char *text, int width, UINT style, char *out)
{
    // DrawTextA rewrites the string it is given, so it works on a copy and the caller's text stays
    // whole for another attempt. out must hold BUF_LINE bytes.
    buf_copy(out, BUF_LINE, text);
    RECT r = {0, 0, width, 100};
    DrawTextA(dc, out, -1, &r, style | DT_MODIFYSTRING | DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    SIZE s;
    // Measures again because path ellipses keep the last part of the path, which may still be
    // wider than the space. DT_CALCRECT above means that nothing is drawn.
    GetTextExtentPoint32A(dc, out, (int)strlen(out), &s);
    return s.cx <= width;
}

}  // namespace

void dlg_show_path(HWND dialog, int control_id, const char *path)
{
    HWND control = GetDlgItem(dialog, control_id);
    if (!control)
        return;
    HWND holder = path_holder(control, true);
    if (!path || !*path) {
        SetWindowTextA(control, "");
        // Emptying the holder makes dlg_read_path report that there is no path.
        if (holder)
            SetWindowTextA(holder, "");
        return;
    }
    char full[BUF_LINE];
    buf_copy(full, path);
    for (char *p = full; *p; p++)
        if (*p == '/')
            *p = '\\';
    if (holder)
        SetWindowTextA(holder, full);

    const char *shown = full;
    const char *slash = strrchr(full, '\\');
    // For a sound file with an extension only the file name is displayed. The holder already has
    // the full path.
    if (sound_file_kind(full) && strchr(slash ? slash : full, '.'))
        shown = slash ? slash + 1 : full;

    // DT_MODIFYSTRING may grow the text by the ellipsis: a line buffer leaves room.
    char fitted[BUF_LINE];
    buf_copy(fitted, shown);
    RECT client;
    GetClientRect(control, &client);
    int width = client.right - client.left - 30;
    HDC dc = GetDC(control);
    if (dc && width > 0) {
        NONCLIENTMETRICSA ncm;
        ncm.cbSize = sizeof ncm;
        HFONT font = nullptr;
        if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0))
            font = CreateFontIndirectA(&ncm.lfMessageFont);
        HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        char work[BUF_LINE + 8];
        int done = 0;
        // Each try allows 5 pixels less: for a width of 200 these are 200, 195, 190 and 185. If
        // all fail, the end of the text is cut at the full 200. If that fails too, fitted keeps
        // the unshortened text.
        for (int attempt = 0; attempt < 4 && !done; attempt++)
            done = fit_text(dc, shown, width - 5 * attempt, DT_PATH_ELLIPSIS, work);
        if (!done)
            done = fit_text(dc, shown, width, DT_END_ELLIPSIS, work);
        if (done)
            buf_copy(fitted, work);
        // The old font goes back first, because a font must not be deleted while it is selected
        // into a device context.
        if (old)
            SelectObject(dc, old);
        if (font)
            DeleteObject(font);
    }
    if (dc)
        ReleaseDC(control, dc);
    SetWindowTextA(control, fitted);
}

// out is cleared first, so it is an empty string whenever the result is 0. An empty holder also
// gives 0.
int dlg_read_path(HWND dialog, int control_id, char *out)
{
    buf_clear(out, BUF_PATH);
    HWND control = GetDlgItem(dialog, control_id);
    HWND holder = control ? path_holder(control, false) : nullptr;
    if (!holder)
        return 0;
    return GetWindowTextA(holder, out, BUF_PATH_CAP + 1) > 0;
}

// Each call shifts and narrows the control again, so it is meant to run once per control.
void dlg_inset_control(HWND dialog, int control_id)
{
    if (win_hooks.theme_active(nullptr))
        return;
    HWND control = GetDlgItem(dialog, control_id);
    if (!control)
        return;
    RECT r;
    GetWindowRect(control, &r);
    // GetWindowRect gives screen coordinates, while MoveWindow expects a child's position relative
    // to its parent's client area. The rectangle is converted as two points.
    MapWindowPoints(nullptr, dialog, (POINT *)&r, 2);
    MoveWindow(control, r.left + 2, r.top, r.right - r.left - 4, r.bottom - r.top, TRUE);
}
