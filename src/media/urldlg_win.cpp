// The URL list's dialogs (the entry editor and the find box) and the hyperlink labels that
// dialogs draw over a static control and test the mouse against.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/process.h"
#include "core/resstr.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "extensions/services.h"
#include "media/services.h"
#include "media/urls.h"
#include "win/desktop.h"

namespace {

// Lets the user edit a URL list entry or type a text to find, and makes static controls behave as
// links. The editor takes its values from the url_dlg_ globals and writes them back on OK, while
// the find box writes into a buffer its caller passes in; both end with 1 for OK and 0 for cancel.
// For the links, linkstatic_open measures the text with an underlined font and linkstatic_close
// releases it, and drawing and hit testing both work between those two calls. The cursor that the
// hand replaced is remembered in one place shared by all labels.
enum {
    URLDLG_ADDRESS = 269,
    URLDLG_DESCRIPTION = 270,
    URLDLG_BROWSER = 271,
    URLDLG_MARK = 272,
    URLDLG_FIND_TEXT = 101,
    URLDLG_FIELD_MAX = URL_DLG_TEXT - 50,  // 1,024 characters
};

// Fills address and description from the page the browser shows; beeps when it gives none.
void urldlg_take_browser_page(HWND dialog)
{
    shell_find_browser();
    char reply[BUF_LINE] = "";
    int answered = dde_browser_request("WWW_GetWindowInfo", "0xFFFFFFFF", reply, 3, 1000);
    // The wait ran messages: the dialog may have gone.
    if (!IsWindow(dialog))
        return;
    // Both buffers must stay the same size, since one size is passed for the two. On failure the
    // fields keep what they held.
    char address[URL_DLG_TEXT], description[URL_DLG_TEXT];
    if (!answered || !url_parse_window_info(reply, address, description, sizeof address)) {
        sound_error_beep(0);
        return;
    }
    SetDlgItemTextA(dialog, URLDLG_ADDRESS, address);
    SetDlgItemTextA(dialog, URLDLG_DESCRIPTION, description);
}

void urldlg_init_edit(HWND dialog)
{
    SendDlgItemMessageA(dialog, URLDLG_DESCRIPTION, EM_LIMITTEXT, URLDLG_FIELD_MAX, 0);
    SendDlgItemMessageA(dialog, URLDLG_ADDRESS, EM_LIMITTEXT, URLDLG_FIELD_MAX, 0);
    SendDlgItemMessageA(dialog, URLDLG_MARK, EM_LIMITTEXT, 1, 0);
    char text[BUF_LINE];
    // A mark of four question marks is the caller's signal for several entries; the field itself
    // takes one character.
    if (strcmp(url_dlg_mark, "????") == 0) {
        // Several entries: only their marks change.
        SetDlgItemTextA(dialog, URLDLG_MARK, "?");
        res_string(5701, text);
        SetDlgItemTextA(dialog, URLDLG_DESCRIPTION, text);
        SetDlgItemTextA(dialog, URLDLG_ADDRESS, text);
        for (int id : {URLDLG_DESCRIPTION, URLDLG_ADDRESS, URLDLG_BROWSER})
            EnableWindow(GetDlgItem(dialog, id), FALSE);
        SetWindowTextA(dialog, res_string(5702, text));
    } else {
        SetDlgItemTextA(dialog, URLDLG_DESCRIPTION, url_dlg_description);
        SetDlgItemTextA(dialog, URLDLG_ADDRESS, url_dlg_address);
        SetDlgItemTextA(dialog, URLDLG_MARK, url_dlg_mark);
        // An entry with no description yet keeps the caption from the dialog template.
        if (url_dlg_description[0])
            SetWindowTextA(dialog, res_string(5703, text));
    }
    dlg_place(dialog, 5);
}

// OK: every field must hold something; the first empty one takes the focus.
void urldlg_accept_edit(HWND dialog)
{
    char description[URL_DLG_TEXT], address[URL_DLG_TEXT], mark[URL_DLG_TEXT];
    GetDlgItemTextA(dialog, URLDLG_DESCRIPTION, description, URLDLG_FIELD_MAX + 1);
    GetDlgItemTextA(dialog, URLDLG_ADDRESS, address, URLDLG_FIELD_MAX + 1);
    GetDlgItemTextA(dialog, URLDLG_MARK, mark, URLDLG_FIELD_MAX + 1);
    // The order decides the focus: with address and mark both empty, the address gets it.
    int empty = !description[0] ? URLDLG_DESCRIPTION : !address[0] ? URLDLG_ADDRESS : !mark[0] ? URLDLG_MARK : 0;
    if (empty) {
        SetFocus(GetDlgItem(dialog, empty));
        sound_error_beep(0);
        return;
    }
    // The globals change only after all three fields have passed, so a refused OK or a cancel
    // leaves them alone. For several entries the disabled fields hold the text of string 5701, and
    // that is what is copied back beside the mark.
    buf_copy(url_dlg_description, URL_DLG_TEXT, description);
    buf_copy(url_dlg_address, URL_DLG_TEXT, address);
    buf_copy(url_dlg_mark, URL_DLG_TEXT, mark);
    EndDialog(dialog, 1);
}

}  // namespace

INT_PTR QUIB_CALLBACK url_dlg_edit(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        urldlg_init_edit(dialog);
        return TRUE;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK: urldlg_accept_edit(dialog); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        case URLDLG_BROWSER: urldlg_take_browser_page(dialog); return TRUE;
        }
        break;
    }
    return FALSE;
}

// The lparam at creation is the caller's char buffer, kept in DWLP_USER until OK. It must outlive
// the dialog and hold URLDLG_FIELD_MAX + 1 bytes, 1,025 with the terminator. With a null pointer
// nothing is copied but OK still returns 1, and an empty text is accepted.
INT_PTR QUIB_CALLBACK url_dlg_find(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        SendDlgItemMessageA(dialog, URLDLG_FIND_TEXT, EM_LIMITTEXT, URLDLG_FIELD_MAX, 0);
        dlg_place(dialog, 5);
        return TRUE;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK:
            if (char *text = (char *)GetWindowLongPtrA(dialog, DWLP_USER))
                GetDlgItemTextA(dialog, URLDLG_FIND_TEXT, text, URLDLG_FIELD_MAX + 1);
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        }
        break;
    }
    return FALSE;
}

// ---- Hyperlink labels ----------------------------------------------------------------------

namespace {

HCURSOR linkstatic_replaced = nullptr;
// A flag of its own is needed because SetCursor may return null, which is then a valid cursor to
// restore.
int linkstatic_remembered = 0;

// The control's text, the dialog's font underlined, and the rectangle of the wrapped text
// (control client coordinates) measured on dc with that font selected.
struct LinkLabel {
    HWND control = nullptr;
    RECT client{};
    RECT text_rect{};
    char text[257] = "";
    HFONT font = nullptr;
    HGDIOBJ old_font = nullptr;
};

// Returns 0 before a font is made or selected, so linkstatic_close is due only after a 1. The DC
// must stay valid until then.
int linkstatic_open(HWND dialog, int id, HDC dc, LinkLabel *label)
{
    label->control = GetDlgItem(dialog, id);
    if (!label->control || !GetClientRect(label->control, &label->client))
        return 0;
    GetWindowTextA(label->control, label->text, sizeof label->text);
    LOGFONTA lf{};
    HFONT base = (HFONT)SendMessageA(dialog, WM_GETFONT, 0, 0);
    if (!base || !GetObjectA(base, sizeof lf, &lf))
        GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    lf.lfUnderline = TRUE;
    label->font = CreateFontIndirectA(&lf);
    label->old_font = label->font ? SelectObject(dc, label->font) : nullptr;
    // The client rectangle gives the width to wrap at; measuring then shrinks it to a short text
    // or extends it downwards, possibly below the control.
    label->text_rect = label->client;
    DrawTextA(dc, label->text, -1, &label->text_rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    return 1;
}

void linkstatic_close(HDC dc, LinkLabel *label)
{
    // The old font goes back first, because a font still selected into a DC must not be deleted.
    if (label->old_font)
        SelectObject(dc, label->old_font);
    if (label->font)
        DeleteObject(label->font);
}

}  // namespace

void link_static_draw(HWND dialog, int id)
{
    HDC screen = GetDC(dialog);
    if (!screen)
        return;
    HDC dc = CreateCompatibleDC(screen);
    LinkLabel label;
    if (!dc || !linkstatic_open(dialog, id, dc, &label)) {
        if (dc)
            DeleteDC(dc);
        ReleaseDC(dialog, screen);
        return;
    }
    const int width = label.client.right, height = label.client.bottom;
    // An empty control still gets a bitmap of at least 1 by 1.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width > 0 ? width : 1, height > 0 ? height : 1);
    HGDIOBJ old_bitmap = bitmap ? SelectObject(dc, bitmap) : nullptr;
    if (bitmap) {
        SetBkColor(dc, GetSysColor(COLOR_3DFACE));
        // The dialog may colour its statics: its choice of background is kept.
        SendMessageA(dialog, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)label.control);
        // Set after the dialog's WM_CTLCOLORSTATIC handler has run, so that its text colour and
        // background mode do not override the link's.
        SetTextColor(dc, RGB(0, 0, 255));
        SetBkMode(dc, OPAQUE);
        int text_height = label.text_rect.bottom - label.text_rect.top;
        if (text_height > height)
            text_height = height;
        RECT part = {0, 0, width, text_height};
        // An empty string with ETO_OPAQUE fills the rectangle with the background colour across
        // the full width, clearing what lay beside the text.
        ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &part, "", 0, nullptr);
        DrawTextA(dc, label.text, -1, &part, DT_WORDBREAK | DT_NOPREFIX);
        // The screen DC belongs to the dialog, so the control's origin is converted to dialog
        // coordinates before the copy.
        POINT at = {0, 0};
        MapWindowPoints(label.control, dialog, &at, 1);
        BitBlt(screen, at.x, at.y, width, text_height, dc, 0, 0, SRCCOPY);
        SelectObject(dc, old_bitmap);
        DeleteObject(bitmap);
    }
    linkstatic_close(dc, &label);
    DeleteDC(dc);
    ReleaseDC(dialog, screen);
}

// Tests a point in dialog coordinates, or the current mouse position when point is null. It is
// more than a query: each call also sets or restores the cursor and redraws the label.
int link_static_hit(HWND dialog, int id, const POINT *point)
{
    POINT pt;
    if (point) {
        pt = *point;
    } else {
        GetCursorPos(&pt);
        ScreenToClient(dialog, &pt);
    }
    int over = 0;
    HDC dc = GetDC(dialog);
    LinkLabel label;
    if (dc && linkstatic_open(dialog, id, dc, &label)) {
        // The point in the control's client coordinates.
        POINT in = pt;
        MapWindowPoints(dialog, label.control, &in, 1);
        // Both tests count: in a control 200 wide with a text 80 wide, x = 120 misses the text,
        // and wrapped lines below the control's edge do not count either.
        over = PtInRect(&label.client, in) && PtInRect(&label.text_rect, in);
        linkstatic_close(dc, &label);
    }
    if (dc)
        ReleaseDC(dialog, dc);
    if (over) {
        HCURSOR hand = LoadCursorA(nullptr, (LPCSTR)IDC_HAND);
        if (!hand)
            hand = LoadCursorA(app_instance_handle, MAKEINTRESOURCEA(70));
        HCURSOR before = SetCursor(hand);
        // Only the first hit stores the old cursor; on later moves over the link SetCursor would
        // return the hand itself, and leaving would restore that.
        if (!linkstatic_remembered) {
            linkstatic_replaced = before;
            linkstatic_remembered = 1;
        }
    } else if (linkstatic_remembered) {
        SetCursor(linkstatic_replaced);
        linkstatic_replaced = nullptr;
        linkstatic_remembered = 0;
    }
    link_static_draw(dialog, id);
    return over;
}

int link_static_hover(HWND dialog, int id)
{
    return link_static_hit(dialog, id, nullptr);
}
