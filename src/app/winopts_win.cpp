// Per-window options on the live windows: system-menu check marks, top-most state, the
// tracking question; and the list-box services.
#include <windows.h>

#include <cstring>

#include "core/text.h"
#include "display/font.h"
#include "display/nicklist.h"
#include "display/textdraw.h"
#include "display/textfmt.h"
#include "irc/services.h"
#include "app/winservices.h"
#include "app/app.h"
#include "win/window.h"
#include "app/winlayout.h"
#include "app/winopts.h"

namespace {

// Connects the per-window options to real windows, and fills and measures list boxes. Option code
// reaches the window system through the function record that winopt_system_seam returns, so
// another record of the same shape can stand in for it. The list-box half copies rows between
// boxes and measures them in pixels, with listbox_text_width serving both the nick column and the
// horizontal extent. Both measurers borrow the control's device context, select a font into it,
// and must put the old font back before releasing it. On notify windows the extent also relies on
// w->listColumnWidth, which has to be set beforehand to count.
void sys_check_items(HWND window, const int *items, int count, int checked)
{
    HMENU menu = GetSystemMenu(window, FALSE);
    if (!menu)
        return;
    for (int i = 0; i < count; ++i)
        CheckMenuItem(menu, items[i], MF_BYCOMMAND | (items[i] == checked ? MF_CHECKED : MF_UNCHECKED));
}

int sys_item_checked(HWND window, int item)
{
    HMENU menu = GetSystemMenu(window, FALSE);
    if (!menu)
        return -1;
    UINT state = GetMenuState(menu, item, MF_BYCOMMAND);
    // A missing item is reported as all bits set, so this test must come before the MF_CHECKED
    // one, which would otherwise read it as checked.
    if (state == (UINT)-1)
        return -1;
    return (state & MF_CHECKED) ? 1 : 0;
}

void sys_set_topmost(HWND window, int on)
{
    // The zero coordinates and sizes are ignored because of SWP_NOMOVE and SWP_NOSIZE; only the
    // place in the stacking order changes.
    SetWindowPos(window, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // RDW_FRAME repaints the title bar and border only together with RDW_INVALIDATE, so both flags
    // are needed.
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

int sys_ask(HWND window, const char *title, const char *text)
{
    return MessageBoxA(window, text, title, MB_YESNO | MB_ICONWARNING) == IDYES;
}

void sys_apply_font(Window *window)
{
    font_apply_to_window(window);
}

const WinOptionsSeam opts_system_record = {sys_check_items, sys_item_checked, sys_set_topmost, sys_ask, sys_apply_font};

int class_is(HWND control, const char *name)
{
    char cls[64];
    // GetClassNameA returns 0 on failure, which stops the test before the unset buffer is read.
    return GetClassNameA(control, cls, sizeof(cls)) && !_stricmp(cls, name);
}

}  // namespace

const WinOptionsSeam *winopt_system_seam()
{
    return &opts_system_record;
}

int listbox_copy_items(Window *w, HWND source)
{
    if (!w || !w->listHwnd)
        return -1;
    // The window's own rows are cleared before the source is questioned, so a -1 for an unreadable
    // source leaves this list empty.
    SendMessageA(w->listHwnd, LB_RESETCONTENT, 0, 0);
    int count = (int)SendMessageA(source, LB_GETCOUNT, 0, 0);
    if (count == LB_ERR)
        return -1;
    // In a channel list the item data is the address of the row's text. That address itself is
    // handed to LB_ADDSTRING below, while other kinds hand over the local copy.
    const int pointer_items = w->kind == WIN_KIND_CHANLIST;
    char text[BUF_LINE];
    for (int i = 0; i < count; ++i) {
        text[0] = 0;
        LRESULT data = SendMessageA(source, LB_GETITEMDATA, i, 0);
        if (pointer_items) {
            if (data && data != LB_ERR)
                buf_copy(text, (const char *)data);
        } else {
            int len = (int)SendMessageA(source, LB_GETTEXTLEN, i, 0);
            // LB_GETTEXT takes no buffer size, so the length is checked first. It excludes the end
            // mark, hence the strict comparison; a longer row leaves the text empty and is
            // skipped.
            if (len > 0 && len < (int)sizeof(text))
                SendMessageA(source, LB_GETTEXT, i, (LPARAM)text);
        }
        if (!text[0])
            continue;
        // The new index can differ from i, since rows may have been skipped or the box may sort.
        // Data and selection therefore go to the returned index, and a negative one means the row
        // was not added.
        int at = (int)SendMessageA(w->listHwnd, LB_ADDSTRING, 0, pointer_items ? data : (LPARAM)text);
        if (at < 0)
            continue;
        SendMessageA(w->listHwnd, LB_SETITEMDATA, at, data);
        // Greater than zero, because LB_ERR is nonzero and would pass a plain truth test.
        if (SendMessageA(source, LB_GETSEL, i, 0) > 0)
            SendMessageA(w->listHwnd, LB_SETSEL, TRUE, at);
    }
    // Scroll position and caret come last, as they refer to rows that must already exist.
    SendMessageA(w->listHwnd, LB_SETTOPINDEX, SendMessageA(source, LB_GETTOPINDEX, 0, 0), 0);
    LRESULT caret = SendMessageA(source, LB_GETCARETINDEX, 0, 0);
    if (caret != LB_ERR)
        SendMessageA(w->listHwnd, LB_SETCARETINDEX, caret, FALSE);
    // Counts the rows of the source, including those skipped above, not the rows added.
    return count;
}

namespace {

// A row's text in pixels in the window's font (the session's; the dc's font without a window
// font). Plain: control codes count as characters; otherwise they are interpreted.
int listbox_text_width(Window *w, TextMeasureSession *session, HDC dc, const char *text, int plain)
{
    if (!*text)
        return 0;
    // A window with a named font is measured through a text record. Any other is measured with
    // whatever font the caller has selected into the dc.
    if (w && w->fontName[0]) {
        TextMeasureRecord m;
        memset(&m, 0, sizeof(m));
        m.text = text;
        m.face = w->fontName;
        m.height = w->fontSize;
        m.weight = w->fontWeight;
        m.charset = w->fontCharset;
        m.flags = TEXT_FLAG_WIDTH | (plain ? TEXT_FLAG_RAW_CODES : 0);
        m.window = w;
        // An open session is reused; without one the text is measured by a call of its own.
        return session ? text_measure_on(session, &m) : text_measure_formatted(&m);
    }
    SIZE sz = {0, 0};
    GetTextExtentPoint32A(dc, text, (int)strlen(text), &sz);
    return (int)sz.cx;
}

}  // namespace

int listbox_nick_column_width(Window *w)
{
    HWND control = w ? w->listHwnd : nullptr;
    if (!control || !IsWindow(control))
        return 0;
    HFONT font = w->font ? w->font : (HFONT)SendMessageA(control, WM_GETFONT, 0, 0);
    HDC dc = GetDC(control);
    if (!dc)
        return 0;
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    int widest = 0;
    char text[BUF_LINE];
    // There is no row count here: the loop ends when LB_GETTEXTLEN reports LB_ERR for an index
    // past the last row.
    for (int i = 0;; ++i) {
        LRESULT len = SendMessageA(control, LB_GETTEXTLEN, i, 0);
        if (len == LB_ERR)
            break;
        ServerConnection *conn = nullptr;
        // Rows that belong to no notify entry do not widen the column, and rows too long for the
        // buffer are passed over.
        if (len >= (LRESULT)sizeof(text) || !notify_entry_of_row(i, &conn))
            continue;
        SendMessageA(control, LB_GETTEXT, i, (LPARAM)text);
        // Cuts the row at its first blank, so "anna online" is measured as "anna".
        if (char *blank = strchr(text, ' '))
            *blank = 0;
        int width = listbox_text_width(w, nullptr, dc, text, 1);
        if (width > widest)
            widest = width;
    }
    if (old)
        SelectObject(dc, old);
    ReleaseDC(control, dc);
    return widest;
}

int listbox_update_extent(HWND window, int control_id, int mode)
{
    HWND control = win_get_control(window, control_id);
    if (!control)
        return 0;
    const int is_list = class_is(control, "ListBox");
    if (!is_list && !class_is(control, "ComboBox") && !class_is(control, "ComboLBox"))
        return 0;
    Window *w = win_find_by_hwnd(window);
    HFONT font = w && w->font ? w->font : (HFONT)SendMessageA(control, WM_GETFONT, 0, 0);
    HDC dc = GetDC(control);
    if (!dc)
        return 0;
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    const int cw = w && w->charWidth > 0 ? w->charWidth : tm.tmAveCharWidth;
    // List and combo boxes answer different messages for the same question, so the pair is chosen
    // once for the row loop.
    const UINT get_len = is_list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN;
    const UINT get_text = is_list ? LB_GETTEXT : CB_GETLBTEXT;
    // One measuring device for every row: opening one per row took seconds for a long listing.
    TextMeasureSession session;
    // Stays null unless the window names a font and the session opens; rows are then measured one
    // by one without it.
    TextMeasureSession *rows_session = nullptr;
    if (w && w->fontName[0]) {
        TextMeasureRecord font;
        memset(&font, 0, sizeof(font));
        font.face = w->fontName;
        font.height = w->fontSize;
        font.weight = w->fontWeight;
        font.charset = w->fontCharset;
        if (text_measure_begin(&session, &font))
            rows_session = &session;
    }
    auto measure_as = [&](const char *text, int plain) { return listbox_text_width(w, rows_session, dc, text, plain); };
    auto measure = [&](const char *text) { return measure_as(text, 0); };
    // Room for a five-digit number, reserved in every channel-list row so that the topic column
    // starts at one place.
    const int users_width = w && w->kind == WIN_KIND_CHANLIST ? measure("99999") : 0;
    // A list window's box holds no data (LBS_NODATA): its rows are read where the program keeps
    // them, and a box without any has none to measure.
    int stored_count = 0;
    const intptr_t *stored = w && w->kind == WIN_KIND_CHANLIST && is_list ? listbox_rows(control, &stored_count) : nullptr;
    int widest = 0;
    char text[BUF_LINE];
    for (int i = 0;; ++i) {
        text[0] = 0;
        if (w && w->kind == WIN_KIND_CHANLIST) {
            if (!stored || i >= stored_count)
                break;
            const intptr_t data = stored[i];
            // Only the end mark: zeroing the rest of the line buffer cost more than measuring.
            if (data)
                buf_copy_text(text, (const char *)data);
        } else {
            LRESULT len = SendMessageA(control, get_len, i, 0);
            if (len == LB_ERR)
                break;
            // An oversized row is skipped rather than ending the loop, so the rows after it still
            // count.
            if (len >= (LRESULT)sizeof(text))
                continue;
            SendMessageA(control, get_text, i, (LPARAM)text);
        }
        int width = 0;
        const char *tab = strchr(text, '\t');
        if (mode == 6 && text[0]) {
            // A coloured-nick rule is measured as the description the list shows.
            char description[BUF_LINE];
            if (cnick_describe(text, description, (int)sizeof(description)))
                buf_copy(text, description);
        }
        if (!w) {
            width = measure_as(text, 1);
        } else if (w->kind == WIN_KIND_CHANLIST) {
            if (tab && tab[1]) {
                const char *topic = strchr(tab + 1, '\t');
                // The first field gets a fixed 20 characters whatever its length. With cw 8 and
                // users_width 40 the topic starts at 160 + 40 + 16 = 216, and its own width is
                // added.
                width = 20 * cw + users_width + 2 * cw + (topic ? measure(topic + 1) : 0);
            }
        } else if (w->kind == WIN_KIND_URLS) {
            // Only the field between the first and second tab is measured; a row where it is empty
            // adds nothing.
            if (tab && tab[1] && tab[1] != '\t') {
                char url[BUF_LINE];
                buf_copy(url, tab + 1);
                if (char *end = strchr(url, '\t'))
                    *end = 0;
                width = measure(url) + 3 * cw;
            }
        } else if (w->kind == WIN_KIND_LINKS) {
            const char *p = text;
            int tabs = 0;
            while (*p == '\t') {
                ++p;
                ++tabs;
            }
            // Each leading tab indents by one character width: two tabs at cw 8 give 2 + 16 pixels
            // before the text.
            width = 2 + tabs * cw + measure(p);
        } else if (w->kind == WIN_KIND_CUSTOM) {
            width = measure(text) + 2;
        } else if (w->kind == WIN_KIND_NOTIFY) {
            ServerConnection *conn = nullptr;
            NotifyEntry *entry = notify_entry_of_row(i, &conn);
            char *blank = strchr(text, ' ');
            width = entry ? 7 : 2;
            // With a nick column the nick's own width is replaced by the column's. For an entry
            // row with column 60 and cw 8, the rest starts at 7 + 60 + 8 = 75.
            if (w->listColumnWidth && blank && blank[1])
                width += w->listColumnWidth + cw + measure_as(blank + 1, 1);
            else
                width += measure_as(text, 1);
        } else {
            width = measure_as(text, 1);
        }
        if (width > widest)
            widest = width;
    }
    if (rows_session)
        text_measure_end(rows_session);
    // One average character is added as a margin after the widest row.
    if (tm.tmAveCharWidth)
        widest += tm.tmAveCharWidth;
    if (old)
        SelectObject(dc, old);
    ReleaseDC(control, dc);
    SendMessageA(control, is_list ? LB_SETHORIZONTALEXTENT : CB_SETHORIZONTALEXTENT, widest, 0);
    return 1;
}
