// The scripts editor dialog (740): its tabs, its menu bar, filling and applying its pages,
// and closing with OK (write the files) or Cancel (read back what was applied in memory).
#include <windows.h>

#include <richedit.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/sort.h"
#include "core/sysutil.h"
#include "core/textline.h"
#include "dialogs/editordlgs.h"
#include "dialogs/services.h"
#include "dialogs/tabstrip.h"
#include "display/findtext.h"
#include "display/cnick.h"
#include "events/editor.h"
#include "events/barpopups.h"
#include "events/editortext.h"
#include "events/popups.h"
#include "events/scripts.h"
#include "events/services.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/errors.h"
#include "script/vars.h"
#include "core/services.h"
#include "win/services.h"
#include "core/settings_folder.h"
#include "display/editbox.h"
#include "display/font.h"
#include "app/draw.h"
#include "app/frame.h"
#include "app/services.h"
#include "app/tooltip.h"
#include "win/window.h"
#include "app/winpos.h"

HWND editor_hwnd = nullptr;
void *(*editor_buffer_alloc)(size_t size) = [](size_t size) { return calloc(1, size); };
int editor_current_tab = 0;
int editor_edit_kind = 0;
int editor_force_plain = 0;

namespace {

constexpr int EDITOR_TEXT_LIMIT_RICH = 512000;
constexpr int EDITOR_TEXT_LIMIT_PLAIN = 64000;
constexpr int EDITOR_LOAD_BUFFER = 65500;
constexpr int EDITOR_UNDO_LIMIT = 500;

int editor_first_show = 0;
int editor_close_frame = 0;
int editor_show_state = -1;
int editor_pending_loads = 0;
int editor_switching = 0;
// The control shows a file cut at its text limit (1), nothing because no load buffer could
// be had (2), or a file with a line it cannot show whole (3: read cut, or holding a line
// break or form feed the control would split it at): it stays read-only and applying stores
// nothing, so what is not shown is never written over.
int editor_shortened = 0;
// With 3: that line (from 1).
int editor_cut_shown_line = 0;
ScriptFile *editor_last_remote = nullptr;
HFONT editor_font = nullptr;
WNDPROC editor_edit_base = nullptr;
WNDPROC editor_button_base = nullptr;
EditorStatus editor_status;
// The formatting rectangle last set for the line-number margin; left -1 when none.
RECT editor_margin_rect = {-1, -1, -1, -1};
// The line feed that follows an Enter already handled.
int editor_swallow_return = 0;
// The fourth menu is built again when it next opens; the names it shows (num1 the command,
// num2 the line's index).
int editor_fourth_due = 1;
TextLine *editor_menu_names = nullptr;
// The strip of tabs drawn over the hidden labels 104-108; the pages have no controls of
// their own (one edit control serves every tab), so showing a page does nothing.
TabPage editor_pages[EDITOR_TAB_COUNT + 1];

void reset_indicator(HWND edit);
void show_cut_line_notice(HWND dialog);
void build_view_menu(HWND dialog);
void build_popup_preview_menu(HMENU menu);

HWND edit_of(HWND dialog)
{
    return GetDlgItem(dialog, EDITOR_EDIT);
}

void rebuild_indexes()
{
    var_rebuild_index();
    alias_rebuild_index();
    script_event_index_build();
    nicklist_mark_all();
}

// --- Text in and out of the control ---------------------------------------------------------

void append_text(HWND edit, const char *text)
{
    SendMessageA(edit, EM_SETSEL, EDITOR_TEXT_LIMIT_RICH, EDITOR_TEXT_LIMIT_RICH);
    SendMessageA(edit, EM_REPLACESEL, FALSE, (LPARAM)text);
}

DWORD CALLBACK stream_out(DWORD_PTR cookie, LPBYTE buffer, LONG length, LONG *done)
{
    int consumed = 0;
    int stop = editor_stream_out_callback((int)cookie, (const char *)buffer, (int)length, &consumed);
    *done = consumed;
    return stop ? 1 : 0;
}

// The file of the current tab, or null.
ScriptFile *current_file()
{
    if (editor_current_tab == 0)
        return alias_get_current_file();
    if (editor_current_tab == 1)
        return popup_get_current_file();
    return remote_get_current_file();
}

void fill_page(HWND dialog, ScriptFile *file, const char *suffix, int mode)
{
    editor_set_caption_suffix(dialog, suffix);
    char label[BUF_LINE];
    if (file) {
        char rel[BUF_PATH];
        buf_copy(rel, file->path);
        res_format(label, 4924, path_make_relative(rel));
    } else {
        res_string(4925, label);
    }
    SetDlgItemTextA(dialog, EDITOR_FILE_LABEL, label);
    editor_load_text(dialog, file ? file->lines : nullptr, file, mode);
    build_view_menu(dialog);
}

void file_suffix(ScriptFile *file, char *out)
{
    const char *base = scriptfile_base_name(file->path);
    res_format(out, 4914, base, "");
}

// --- Menus --------------------------------------------------------------------------------

struct OptionItem {
    int id;
    OptionKey key;
};
const OptionItem option_items[] = {
    {440, OPT_LOAD_SWITCH},           {441, OPT_REMOTE_EDITOR_SWITCH_1},   {442, OPT_WATCH_SCRIPT_FOLDERS},
    {443, OPT_CUSTOM_IDENTIFIER_SWITCH}, {445, OPT_REMOTE_EDITOR_SWITCH_2}, {447, OPT_SCRIPT_BACKUP},
    {448, OPT_SCRIPT_EDITOR_SWITCH},  {449, OPT_REMOTE_SWITCH},          {430, OPT_CTCPS_ON},
    {431, OPT_EVENTS_ON},             {432, OPT_REMOTE_ON},
};

void update_menu_checks(HMENU menu)
{
    UINT on_tabs_0_2 = (editor_current_tab == 0 || editor_current_tab == 2) ? MF_ENABLED : MF_GRAYED;
    for (int id : {400, 402, 406})
        EnableMenuItem(menu, (UINT)id, MF_BYCOMMAND | on_tabs_0_2);
    for (const OptionItem &o : option_items)
        CheckMenuItem(menu, (UINT)o.id, MF_BYCOMMAND | (option_get(o.key) ? MF_CHECKED : MF_UNCHECKED));
    // Stored inverted: 1 keeps the editor with the frame.
    CheckMenuItem(menu, 444, MF_BYCOMMAND | (option_get(OPT_SCRIPT_EDITOR_SWITCH_2) ? MF_UNCHECKED : MF_CHECKED));
    char text[BUF_LINE];
    if (GetMenuStringA(menu, 446, text, sizeof text, MF_BYCOMMAND)) {
        if (char *colon = strchr(text, ':'))
            colon[1] = 0;
        size_t n = strlen(text);
        snprintf(text + n, sizeof text - n, " %d", ulist_default_level());
        ModifyMenuA(menu, 446, MF_BYCOMMAND | MF_STRING, 446, text);
    }
}

void load_menu(HWND dialog)
{
    HMODULE module = res_language_module ? res_language_module : app_instance();
    HMENU menu = LoadMenuA(module, MAKEINTRESOURCEA(EDITOR_MENU));
    if (!menu && module != app_instance())
        menu = LoadMenuA(app_instance(), MAKEINTRESOURCEA(EDITOR_MENU));
    if (!menu)
        return;
    // Top-level positions: File, Edit, View, Alias, Popup, Listen, Options, Help.
    int keep = editor_current_tab == 0 ? 3 : editor_current_tab == 1 ? 4 : 5;
    for (int pos = 5; pos >= 3; pos--)
        if (pos != keep)
            DeleteMenu(menu, (UINT)pos, MF_BYPOSITION);
    if (editor_current_tab == 4) {
        char text[BUF_LINE];
        if (GetMenuStringA(menu, 428, text, sizeof text, MF_BYCOMMAND))
            ModifyMenuA(menu, 427, MF_BYCOMMAND | MF_STRING, 427, text);
    } else if (editor_current_tab == 3) {
        EnableMenuItem(menu, 427, MF_BYCOMMAND | MF_GRAYED);
    }
    DeleteMenu(menu, 428, MF_BYCOMMAND);
    editor_fourth_due = 1;
    HMENU old = GetMenu(dialog);
    SetMenu(dialog, menu);
    if (old)
        DestroyMenu(old);
    update_menu_checks(menu);
    DrawMenuBar(dialog);
}

int option_command(HWND dialog, int id)
{
    if (id == 446) {
        int level = dlg_user_level(dialog);
        if (level > 0)
            option_set(OPT_DEFAULT_USER_LEVEL, level);
    } else if (id == 444) {
        option_set(OPT_SCRIPT_EDITOR_SWITCH_2, !option_get(OPT_SCRIPT_EDITOR_SWITCH_2));
    } else {
        const OptionItem *hit = nullptr;
        for (const OptionItem &o : option_items)
            if (o.id == id && id >= 440)
                hit = &o;
        if (!hit)
            return 0;
        option_set(hit->key, !option_get(hit->key));
        if (id == 442)
            scriptwatch_update();
        if (id == 449)
            reset_indicator(edit_of(dialog));
        if (id == 445)
            SetWindowPos(dialog, option_get(OPT_REMOTE_EDITOR_SWITCH_2) ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // A switch is a setting: it reaches the file now, not only when the editor ends with OK.
    settings_save_options();
    if (IsWindow(dialog))
        update_menu_checks(GetMenu(dialog));
    return 1;
}

// The Listen items, remote tabs only.
int listen_command(HWND dialog, int id)
{
    if (id < 430 || id > 432 || editor_current_tab < 2)
        return 0;
    OptionKey k = id == 430 ? OPT_CTCPS_ON : id == 431 ? OPT_EVENTS_ON : OPT_REMOTE_ON;
    option_set(k, !option_get(k));
    settings_save_options();
    toolbar_sync_remote_button();
    update_menu_checks(GetMenu(dialog));
    return 1;
}

// --- Pages --------------------------------------------------------------------------------

void apply_current_page(HWND dialog)
{
    if (editor_current_tab == 0)
        editor_apply_aliases_page(dialog);
    else if (editor_current_tab == 1)
        editor_apply_popups_page(dialog);
    else
        editor_apply_remote_page(dialog);
}

void fill_current_page(HWND dialog)
{
    if (editor_current_tab == 0)
        editor_fill_aliases_page(dialog);
    else if (editor_current_tab == 1)
        editor_fill_popups_page(dialog);
    else
        editor_fill_remote_page(dialog);
}

// The current tab's list of loaded files, as its own save writes it.
void save_tab_file_list(int flag)
{
    if (editor_current_tab == 0)
        alias_save_files(flag);
    else if (editor_current_tab == 1)
        popup_save_files(flag);
    else
        remote_save_file_list(flag);
}

// Save (403) and Save All (405) of every tab.
int save_command(HWND dialog, int id)
{
    apply_current_page(dialog);
    ScriptFile *file = current_file();
    if (id == 403) {
        if (!file)
            return 1;
        // A file with a line read cut is not written: the notice says why.
        if (file->read_cut_line) {
            editor_cut_shown_line = file->read_cut_line;
            show_cut_line_notice(dialog);
            return 1;
        }
        if (editor_current_tab == 0)
            alias_save_file(nullptr, file);
        else if (editor_current_tab == 1)
            popup_save_kind_file(nullptr, file->popup_kind);
        else
            remote_save_file(nullptr, file);
    } else {
        save_tab_file_list(1);
    }
    return 1;
}

// --- Layout -------------------------------------------------------------------------------

void layout(HWND dialog)
{
    RECT client;
    GetClientRect(dialog, &client);
    int w = client.right, h = client.bottom;
    RECT button;
    HWND ok = GetDlgItem(dialog, IDOK);
    GetWindowRect(ok, &button);
    int bw = button.right - button.left, bh = button.bottom - button.top;
    int by = h - 4 - bh;
    int left = (w - (3 * bw + 10)) / 2;
    MoveWindow(ok, left, by, bw, bh, TRUE);
    MoveWindow(GetDlgItem(dialog, IDCANCEL), left + bw + 5, by, bw, bh, TRUE);
    MoveWindow(GetDlgItem(dialog, 9), left + 2 * (bw + 5), by, bw, bh, TRUE);
    int row_h = 16, row_y = by - row_h - 2;
    MoveWindow(GetDlgItem(dialog, EDITOR_FILE_LABEL), 13, row_y, w / 2, row_h, TRUE);
    MoveWindow(GetDlgItem(dialog, EDITOR_STATUS), w / 2, row_y, w / 2 - 13, row_h, TRUE);
    int button_w = 2 * GetSystemMetrics(SM_CXVSCROLL);
    if (button_w < 18)
        button_w = 18;
    RECT strip;
    HWND strip_hwnd = GetDlgItem(dialog, 102);
    GetWindowRect(strip_hwnd, &strip);
    MapWindowPoints(nullptr, dialog, (POINT *)&strip, 2);
    int strip_h = strip.bottom - strip.top;
    MoveWindow(strip_hwnd, 4, strip.top, w - 8 - button_w, strip_h, TRUE);
    MoveWindow(GetDlgItem(dialog, EDITOR_TAB_BUTTON), w - 4 - button_w, strip.top, button_w, strip_h, TRUE);
    int edit_y = strip.bottom + 2;
    MoveWindow(edit_of(dialog), 4, edit_y, w - 8, row_y - 2 - edit_y, TRUE);
    if (editor_pages[0].window)
        tabstrip_layout(dialog, editor_pages, 1);
}

void init_tabs(HWND dialog)
{
    memset(editor_pages, 0, sizeof editor_pages);
    HWND list = GetDlgItem(dialog, EDITOR_TAB_LIST);
    for (int i = 0; i < EDITOR_TAB_COUNT; i++) {
        TabPage &p = editor_pages[i];
        // The string comes in a line buffer: the caption field is smaller.
        char caption[BUF_LINE];
        buf_copy(p.caption, res_string(4930 + i, caption));
        p.window = GetDlgItem(dialog, 104 + i);
        p.help_topic = EDITOR_HELP_TOPICS[i];
        p.custom_tabs = 1;
        p.flags = (i == 0 ? TAB_FIRST : 0) | (i == EDITOR_TAB_COUNT - 1 ? TAB_LAST : 0);
        SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)p.caption);
    }
    tabstrip_layout(dialog, editor_pages, 1);
}

// A click on a tab of the strip.
void strip_click(HWND dialog, POINT point)
{
    int current = editor_current_tab;
    if (!tabstrip_on_click(dialog, point, editor_pages, &current))
        return;
    if (current >= 0 && current < EDITOR_TAB_COUNT && current != editor_current_tab)
        editor_select_tab(dialog, current);
}

void update_tab_button(HWND dialog)
{
    HWND button = GetDlgItem(dialog, EDITOR_TAB_BUTTON);
    if (editor_current_tab != 3)
        dlg_set_button_icon(dialog, EDITOR_TAB_BUTTON, editor_current_tab == 4 ? 5 : 4);
    ShowWindow(button, editor_current_tab == 3 ? SW_HIDE : SW_SHOW);
    EnableWindow(button, editor_current_tab != 3);
}

// --- The edit control: keys, margin, status, font -----------------------------------------

bool no_modifiers()
{
    return GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0;
}

// The caret's line: its index, its first character's position, its text (ends cut) and the
// caret's column in it.
struct CaretLine {
    int line;
    int start;
    int column;
    char text[EDITOR_LINE_MAX + 2];
};

void read_caret_line(HWND edit, CaretLine *out)
{
    DWORD from = 0, to = 0;
    SendMessageA(edit, EM_GETSEL, (WPARAM)&from, (LPARAM)&to);
    out->line = (int)SendMessageA(edit, EM_LINEFROMCHAR, to, 0);
    out->start = (int)SendMessageA(edit, EM_LINEINDEX, (WPARAM)out->line, 0);
    out->column = (int)to - out->start;
    if (out->column < 0)
        out->column = 0;
    *(WORD *)out->text = (WORD)EDITOR_LINE_MAX;
    int n = (int)SendMessageA(edit, EM_GETLINE, (WPARAM)out->line, (LPARAM)out->text);
    out->text[n < 0 ? 0 : n] = 0;
    out->text[strcspn(out->text, "\r\n")] = 0;
}

// Enter keeps the indent of its line; 1 when it was handled.
int edit_enter(HWND edit)
{
    CaretLine c;
    read_caret_line(edit, &c);
    int blanks = editor_enter_blanks(c.text, c.column);
    if (blanks < 0)
        return 0;
    char insert[EDITOR_LINE_MAX + 4] = "\r\n";
    memset(insert + 2, ' ', (size_t)blanks);
    insert[2 + blanks] = 0;
    SendMessageA(edit, EM_REPLACESEL, TRUE, (LPARAM)insert);
    SendMessageA(edit, EM_SCROLLCARET, 0, 0);
    return 1;
}

// Home goes between the first non-blank character and column 0; 1 when it was handled.
int edit_home(HWND edit)
{
    CaretLine c;
    read_caret_line(edit, &c);
    int column = editor_home_column(c.text, c.column);
    if (column < 0)
        return 0;
    SendMessageA(edit, EM_SETSEL, (WPARAM)(c.start + column), (LPARAM)(c.start + column));
    SendMessageA(edit, EM_SCROLLCARET, 0, 0);
    return 1;
}

// The width of the line numbers of a control of count lines, in the font selected into dc.
int margin_width(HDC dc, int count)
{
    char digits[16];
    int n = snprintf(digits, sizeof digits, "%d", count);
    SIZE extent = {0, 0};
    GetTextExtentPoint32A(dc, digits, n, &extent);
    return extent.cx + 8;
}

// Gives the text the room right of numbers width wide; the formatting rectangle it wants.
// A new rectangle lays every line out again, most of a second for a rich control that holds a
// long script, so it is set only when the room changes: a rich control keeps its rectangle's
// insets when it is resized (a scroll bar that appears is enough), a plain one goes back to
// its whole client area.
RECT set_margin(HWND edit, int width)
{
    RECT format;
    GetClientRect(edit, &format);
    format.left = width + 13;
    bool due = editor_edit_kind == 2 ? format.left != editor_margin_rect.left : !EqualRect(&format, &editor_margin_rect);
    if (due) {
        editor_margin_rect = format;
        SendMessageA(edit, EM_SETRECT, 0, (LPARAM)&format);
    }
    return format;
}

// Before a load puts count lines into the empty control: the room their numbers will want, set
// while there is nothing to lay out again.
void prepare_margin(HWND edit, int count)
{
    if (!option_get(OPT_REMOTE_SWITCH))
        return;
    HDC dc = GetDC(edit);
    if (!dc)
        return;
    HGDIOBJ old_font = editor_font ? SelectObject(dc, editor_font) : nullptr;
    set_margin(edit, margin_width(dc, count));
    if (old_font)
        SelectObject(dc, old_font);
    ReleaseDC(edit, dc);
}

void paint_line_numbers(HWND edit)
{
    HWND dialog = GetParent(edit);
    HFONT font = (HFONT)SendMessageA(dialog, MSG_EDITOR_FONT, 0, 0);
    HDC dc = GetDC(edit);
    if (!dc)
        return;
    HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
    COLORREF window = GetSysColor(COLOR_WINDOW);
    COLORREF back = colour_shift_tinted(window, -10);
    SetTextColor(dc, colour_shift(window, -96));
    SetBkColor(dc, back);
    SetBkMode(dc, OPAQUE);
    int count = (int)SendMessageA(edit, EM_GETLINECOUNT, 0, 0);
    int width = margin_width(dc, count);
    RECT client;
    GetClientRect(edit, &client);
    RECT format = set_margin(edit, width);
    RECT margin = {0, 0, width + 1, client.bottom};
    ValidateRect(edit, &margin);
    IntersectClipRect(dc, 0, 0, width + 1, client.bottom);
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    int row = tm.tmHeight > 0 ? tm.tmHeight : 16;
    int first = (int)SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
    int y = 0;
    if (editor_edit_kind == 2) {
        // A rich control scrolls by pixels: the first visible line may be partly above.
        POINTL pt = {0, 0};
        SendMessageA(edit, EM_POSFROMCHAR, (WPARAM)&pt, SendMessageA(edit, EM_LINEINDEX, (WPARAM)first, 0));
        y = pt.y - format.top;
    }
    SetTextAlign(dc, TA_RIGHT | TA_TOP);
    for (int line = first; y < client.bottom; line++, y += row) {
        RECT r = {0, format.top + y, width, format.top + y + row};
        char number[16] = "";
        int len = line < count ? snprintf(number, sizeof number, "%d", line + 1) : 0;
        ExtTextOutA(dc, width - 4, r.top, ETO_OPAQUE | ETO_CLIPPED, &r, number, (UINT)len, nullptr);
    }
    RECT top = {0, 0, width, format.top};
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &top, "", 0, nullptr);
    HPEN pen = CreatePen(PS_SOLID, 1, colour_shift(window, -32));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    MoveToEx(dc, width, 0, nullptr);
    LineTo(dc, width, client.bottom);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
    if (old_font)
        SelectObject(dc, old_font);
    ReleaseDC(edit, dc);
}

// Takes the margin away: the control gets its own formatting rectangle back.
void reset_indicator(HWND edit)
{
    editor_margin_rect = {-1, -1, -1, -1};
    SendMessageA(edit, EM_SETRECT, 0, 0);
    if (editor_edit_kind == 0) {
        // Some plain controls ignore the empty rectangle; a size notice always resets it.
        RECT client;
        GetClientRect(edit, &client);
        SendMessageA(edit, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    }
    InvalidateRect(edit, nullptr, TRUE);
}

LRESULT CALLBACK edit_proc(HWND edit, UINT msg, WPARAM wparam, LPARAM lparam)
{
    static const UINT wheel_message = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
    switch (msg) {
    case WM_GETDLGCODE:
        // Focus from the dialog must not select the whole script.
        return CallWindowProcA(editor_edit_base, edit, msg, wparam, lparam) & ~(LRESULT)DLGC_HASSETSEL;
    case WM_KEYDOWN:
        editor_swallow_return = 0;
        if (wparam == VK_RETURN && no_modifiers() && edit_enter(edit)) {
            editor_swallow_return = 1;
            return 0;
        }
        if (wparam == VK_HOME && no_modifiers() && edit_home(edit))
            return 0;
        break;
    case WM_CHAR:
        if (editor_swallow_return && (wparam == '\r' || wparam == '\n')) {
            editor_swallow_return = 0;
            return 0;
        }
        break;
    case WM_MOUSEWHEEL:
        // Ctrl with the wheel would zoom a rich control.
        if ((GET_KEYSTATE_WPARAM(wparam) & MK_CONTROL) || GetKeyState(VK_CONTROL) < 0)
            return 0;
        break;
    case WM_CONTEXTMENU:
        editor_show_edit_menu(edit, 0);
        return 0;
    case WM_PAINT:
        if (option_get(OPT_REMOTE_SWITCH))
            paint_line_numbers(edit);
        break;
    default:
        if (msg == wheel_message && GetKeyState(VK_CONTROL) < 0)
            return 0;
        break;
    }
    return CallWindowProcA(editor_edit_base, edit, msg, wparam, lparam);
}

LRESULT CALLBACK tab_button_proc(HWND button, UINT msg, WPARAM wparam, LPARAM lparam)
{
    if (msg == WM_MOUSEMOVE) {
        char tip[BUF_LINE];
        res_string(editor_current_tab == 4 ? 4942 : 4941, tip);
        tooltip_show(tip, (intptr_t)button, TOOLTIP_OWNER_WINDOW);
    }
    return CallWindowProcA(editor_button_base, button, msg, wparam, lparam);
}

void update_status(HWND dialog)
{
    HWND edit = edit_of(dialog);
    int length = GetWindowTextLengthA(edit);
    CaretLine c;
    read_caret_line(edit, &c);
    int count = (int)SendMessageA(edit, EM_GETLINECOUNT, 0, 0);
    int line_length = (int)SendMessageA(edit, EM_LINELENGTH, (WPARAM)c.start, 0);
    char text[64];
    int period = editor_status_step(&editor_status, length, c.line, c.column, count, line_length, text, sizeof text);
    if (period == EDITOR_STATUS_FAST_MS) {
        SetDlgItemTextA(dialog, EDITOR_STATUS, text);
        UpdateWindow(GetDlgItem(dialog, EDITOR_STATUS));
    }
    if (period)
        SetTimer(dialog, EDITOR_STATUS_TIMER, (UINT)period, nullptr);
}

// The font of [fonts] fscripts; with ask the font dialog offers it first and the choice is
// written back.
void set_font(HWND dialog, int ask)
{
    char value[BUF_LINE];
    ini_read("fonts", "fscripts", EDITOR_FONT_DEFAULT, value, sizeof value, settings_main_file);
    EditorFont f;
    editor_font_parse(value, &f);
    if (ask) {
        char face[BUF_NAME];
        buf_copy(face, f.face);
        int encoding = 0;
        if (!font_choose_dialog(dialog, face, &f.height, &f.weight, &f.charset, &encoding, -1))
            return;
        buf_copy(f.face, face);
    }
    HWND edit = edit_of(dialog);
    SendMessageA(edit, WM_SETREDRAW, FALSE, 0);
    // A face the system lacks is replaced by an installed one of its pitch, as in the text panes.
    HFONT font = font_make(f.face, f.height, f.weight, f.charset, 0);
    if (font) {
        HFONT old = editor_font;
        editor_font = font;
        SendMessageA(edit, WM_SETFONT, (WPARAM)font, FALSE);
        if (old)
            DeleteObject(old);
    }
    if (ask) {
        editor_font_format(&f, value, sizeof value);
        ini_write("fonts", "fscripts", value, settings_main_file);
    }
    SendMessageA(edit, WM_SETREDRAW, TRUE, 0);
    editor_margin_rect = {-1, -1, -1, -1};
    InvalidateRect(edit, nullptr, TRUE);
}

// Menu bar states for the control's undo, selection and clipboard.
void init_menu(HWND dialog, HMENU menu)
{
    HWND edit = edit_of(dialog);
    EnableMenuItem(menu, 415, MF_BYCOMMAND | (SendMessageA(edit, EM_CANUNDO, 0, 0) ? MF_ENABLED : MF_GRAYED));
    if (editor_edit_kind == 2)
        EnableMenuItem(menu, 416, MF_BYCOMMAND | (SendMessageA(edit, EM_CANREDO, 0, 0) ? MF_ENABLED : MF_GRAYED));
    else
        DeleteMenu(menu, 416, MF_BYCOMMAND);
    DWORD from = 0, to = 0;
    SendMessageA(edit, EM_GETSEL, (WPARAM)&from, (LPARAM)&to);
    UINT selected = from != to ? MF_ENABLED : MF_GRAYED;
    for (int id : {417, 418, 420})
        EnableMenuItem(menu, (UINT)id, MF_BYCOMMAND | selected);
    int paste = editor_edit_kind == 2 ? SendMessageA(edit, EM_CANPASTE, 0, 0) != 0
                                      : IsClipboardFormatAvailable(CF_TEXT) || IsClipboardFormatAvailable(CF_UNICODETEXT);
    EnableMenuItem(menu, 419, MF_BYCOMMAND | (paste ? MF_ENABLED : MF_GRAYED));
}

// --- Commands of every tab ----------------------------------------------------------------

// Scrolls so that first is the top line and puts the caret at caret.
void scroll_to_line(HWND edit, int first, int caret)
{
    for (int tries = 0; tries < 1000; tries++) {
        int now = (int)SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
        if (now == first)
            break;
        SendMessageA(edit, EM_LINESCROLL, 0, first - now);
        if ((int)SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0) == now)
            break;  // the control will not go further
    }
    SendMessageA(edit, EM_SETSEL, (WPARAM)caret, (LPARAM)caret);
}

void goto_line(HWND dialog)
{
    int number = current_file() ? dlg_goto_line(dialog) : 0;
    // The dialog's loop may have run script that closed the editor or unloaded the file, or
    // a load that put a new control in place of the old.
    if (!IsWindow(dialog))
        return;
    HWND edit = edit_of(dialog);
    ScriptFile *file = number > 0 ? current_file() : nullptr;
    if (file) {
        int count = (int)SendMessageA(edit, EM_GETLINECOUNT, 0, 0);
        // The empty line after the last line end is no line of the file.
        if (count > 1 && SendMessageA(edit, EM_LINELENGTH, SendMessageA(edit, EM_LINEINDEX, count - 1, 0), 0) == 0)
            count--;
        int line = editor_jump_target(number, count);
        int caret = (int)SendMessageA(edit, EM_LINEINDEX, (WPARAM)line, 0);
        file->editor_first_line = line;
        file->editor_caret_start = caret;
        SendMessageA(edit, WM_SETREDRAW, FALSE, 0);
        scroll_to_line(edit, line, caret);
        SendMessageA(edit, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(edit, nullptr, TRUE);
    }
    // A request while the dialog was already open left the focus with it.
    if (!dlg_goto_line_hwnd)
        SetFocus(edit);
}

void find_command(HWND dialog)
{
    HWND edit = edit_of(dialog);
    if (find_editor_dialog) {
        SetFocus(find_editor_dialog);
        return;
    }
    CaretLine c;
    read_caret_line(edit, &c);
    DWORD from = 0, to = 0;
    SendMessageA(edit, EM_GETSEL, (WPARAM)&from, (LPARAM)&to);
    int start = (int)from - c.start;
    int end = (int)SendMessageA(edit, EM_LINEFROMCHAR, from, 0) == c.line ? c.column : -1;
    editor_take_find_word(c.text, start < 0 ? 0 : start, end);
    find_open_editor_dialog(dialog, editor_find_word);
    if (!find_editor_dialog)
        SetFocus(edit);
}

// Each press sorts by the next order: text up, text down, value up, value down.
int editor_sort_cycle = 0;

void sort_variables(HWND dialog)
{
    ScriptFile *file = current_file();
    if (editor_current_tab < 2 || !file || file->kind != 1)
        return;
    apply_current_page(dialog);
    static const int orders[] = {2, 21, 22, 23};
    // The value orders compare num4 (the value's first letter) and the text from num7.
    var_prepare_file_lines(file);
    for (TextLine *l = file->lines; l; l = l->next) {
        l->num4 = line_value_letter(l);
        l->num7 = line_value_offset(l);
    }
    file->lines = list_sort_lines(file->lines, orders[editor_sort_cycle], nullptr);
    editor_sort_cycle = (editor_sort_cycle + 1) % 4;
    file->modified = 1;
    file->reload_pending = 1;
    editor_fill_remote_page(dialog);
}

void check_brackets(HWND dialog)
{
    if (editor_current_tab == 4) {
        sort_variables(dialog);
        return;
    }
    HWND edit = edit_of(dialog);
    CaretLine c;
    read_caret_line(edit, &c);
    int back = (int)SendMessageA(edit, EM_LINEINDEX, (WPARAM)c.line, 0);
    ScriptFile *file = current_file();
    int bad = 0;
    if (editor_current_tab <= 2 && file) {
        // Filled again so the check sees the text as re-indented.
        apply_current_page(dialog);
        fill_current_page(dialog);
        edit = edit_of(dialog);
        bad = script_find_unmatched_brace(file);
        back = (int)SendMessageA(edit, EM_LINEINDEX, (WPARAM)c.line, 0);
    }
    if (bad < 1) {
        SendMessageA(edit, EM_SETSEL, (WPARAM)(back < 0 ? 0 : back), (LPARAM)(back < 0 ? 0 : back));
        SetFocus(edit);
        return;
    }
    int top = bad - 4 < 0 ? 0 : bad - 4;
    int caret = (int)SendMessageA(edit, EM_LINEINDEX, (WPARAM)(bad - 1), 0);
    scroll_to_line(edit, top, caret < 0 ? 0 : caret);
    char text[BUF_LINE], title[BUF_LINE];
    res_format(text, 4912, bad);
    dlg_ask(dialog, res_string(4913, title), text, nullptr, 3, 4, 0, 0, 0, 0);
    // A load while the message was up may have put a new control in place of the old.
    if (IsWindow(dialog))
        SetFocus(edit_of(dialog));
}

void help_command(int id)
{
    static const int topics[] = {-1, 0, 70, 640, 480, 490, 1130, 1160, 1330};
    help_open(nullptr, nullptr, topics[id - 450]);
}

// The next free "<folder><stem><n><ext>" beside the current file (or in the settings folder):
// neither loaded nor on disk.
void new_file_name(ScriptFile *current, const char *stem, char *out)
{
    char folder[BUF_PATH] = "", ext[BUF_PATH] = ".ini";
    if (current) {
        buf_copy(folder, current->path);
        char *slash = strrchr(folder, '\\');
        char *fwd = strrchr(folder, '/');
        if (fwd > slash)
            slash = fwd;
        const char *base = slash ? slash + 1 : folder;
        const char *dot = strrchr(base, '.');
        buf_copy(ext, dot ? dot : "");
        if (slash)
            slash[1] = 0;
        else
            folder[0] = 0;
    } else {
        buf_copy(folder, settings_folder);
    }
    for (int n = 1; n < 100000; n++) {
        snprintf(out, BUF_PATH, "%s%s%d%s", folder, stem, n, ext);
        if (!alias_find_file(out) && !remote_find_file(out, -1) && GetFileAttributesA(out) == INVALID_FILE_ATTRIBUTES)
            return;
    }
}

void new_command(HWND dialog)
{
    if (editor_current_tab != 0 && editor_current_tab != 2)
        return;
    apply_current_page(dialog);
    ScriptFile *current = current_file();
    if (editor_current_tab == 2 && current && current->kind != 2)
        current = remote_find_file_of_type(2);
    char path[BUF_PATH];
    new_file_name(current, editor_current_tab == 0 ? "aliases" : "script", path);
    for (ScriptFile *f = editor_current_tab == 0 ? alias_files : remote_files; f; f = f->next)
        f->editor_current = 0;
    ScriptFile *made = editor_current_tab == 0 ? alias_load_file(path) : remote_load_file(path, 2, -1, nullptr);
    if (made)
        made->editor_current = 1;
    if (editor_current_tab == 0) {
        alias_save_files(0);
        editor_fill_aliases_page(dialog);
    } else {
        remote_save_file_list(0);
        editor_fill_remote_page(dialog);
    }
}

void unload_command(HWND dialog)
{
    if (editor_current_tab != 0 && editor_current_tab != 2)
        return;
    ScriptFile *file = current_file();
    if (!file)
        return;
    const int asked_id = file->id;
    int answer = editor_modified_prompt(dialog, file);
    if (answer == 0)
        return;
    if (answer == 1)
        save_command(dialog, 403);
    else
        SendMessageA(edit_of(dialog), EM_SETMODIFY, FALSE, 0);
    // The question and the save's notices are modal loops: script may have unloaded the file.
    file = IsWindow(dialog) ? scriptfile_find_by_id(asked_id) : nullptr;
    if (!file)
        return;
    ScriptFile *next;
    if (editor_current_tab == 0) {
        next = alias_unload_file(file, 0);
        if (next)
            next->editor_current = 1;
        alias_save_files(0);
        editor_fill_aliases_page(dialog);
        return;
    }
    if (file->unload_state)
        return;
    file->unload_state = 1;
    int id = file->id;
    if (option_get(OPT_EVENTS_ON))
        event_fire(conn_get_current(), nullptr, nullptr, "UNLOAD", 72, 0, nullptr, nullptr);
    // Its own UNLOAD lines may have unloaded it already.
    file = scriptfile_find_by_id(id);
    if (file && remote_is_file(file)) {
        next = remote_unload_file(file, 0);
        if (next)
            next->editor_current = 1;
    }
    remote_save_file_list(0);
    editor_select_tab(dialog, -1);
}

// Order (406): the alias files, or the remote scripts; the dialog applies each move itself.
void order_command(HWND dialog)
{
    if (editor_current_tab != 0 && editor_current_tab != 2)
        return;
    apply_current_page(dialog);
    const int remote = editor_current_tab == 2;
    dlg_script_order(dialog, remote);
    // The moves changed the order in memory: the file list keeps it.
    if (remote)
        remote_save_file_list(0);
    else
        alias_save_files(0);
    if (IsWindow(dialog))
        build_view_menu(dialog);
}

// --- Load and Save As ----------------------------------------------------------------------

// The picker starts in the file's folder, on "*" and its extension (load) or its own name
// (save as); without a file on the settings folder's ".ini" files.
void picker_start_at(const ScriptFile *file, int own_name)
{
    if (!file) {
        buf_copy(dlg_file_folder, settings_folder);
        buf_copy(dlg_file_name, "*.ini");
        return;
    }
    path_folder_of(file->path, dlg_file_folder);
    const char *base = file->path + strlen(dlg_file_folder);
    if (!dlg_file_folder[0])
        buf_copy(dlg_file_folder, settings_folder);
    const char *dot = strrchr(base, '.');
    if (own_name)
        buf_copy(dlg_file_name, base);
    else
        snprintf(dlg_file_name, sizeof dlg_file_name, "*%s", dot ? dot : "");
}

// Runs the picker; the main settings' text and folder sections are written after it whether or
// not a file was chosen. 1 with the chosen path in out while the editor is still open.
int pick_file(HWND dialog, int mode, int title_id, char *out)
{
    char title[BUF_LINE];
    int chosen = dlg_choose_file(dialog, mode, res_string(title_id, title), nullptr, 0);
    settings_save_text();
    settings_save_dirs();
    if (!chosen || !IsWindow(dialog))
        return 0;
    snprintf(out, BUF_PATH, "%s%s", dlg_file_folder, dlg_file_name);
    return 1;
}

void make_current(ScriptFile *head, ScriptFile *file)
{
    for (ScriptFile *f = head; f; f = f->next)
        f->editor_current = f == file;
}

void load_command(HWND dialog)
{
    ScriptFile *current = current_file();
    // Loading follows the kind of the file shown: with none there is no kind to load.
    if (!current) {
        if (editor_current_tab >= 2)
            sound_error_beep(0);
        if (editor_current_tab >= 1)
            return;
    }
    apply_current_page(dialog);
    const int kind = current ? current->kind : 3, popup_kind = current ? current->popup_kind : 0;
    picker_start_at(current, 0);
    char path[BUF_PATH];
    if (!pick_file(dialog, 1, 5101, path))
        return;
    if (editor_current_tab == 0) {
        ScriptFile *f = alias_load_file(path);
        if (f)
            make_current(alias_files, f);
        alias_save_files(0);
        editor_fill_aliases_page(dialog);
    } else if (editor_current_tab == 1) {
        ScriptFile *f = popup_load_file(path, popup_kind);
        if (f)
            make_current(popup_files, f);
        popup_save_files(0);
        editor_fill_popups_page(dialog);
    } else {
        ScriptFile *f = remote_load_file(path, kind, -1, nullptr);
        if (f)
            make_current(remote_files, f);
        remote_save_file_list(0);
        if (kind == 0)
            nicklist_mark_all();
        editor_fill_remote_page(dialog);
        // LOAD and START of a script loaded here run from the frame, outside this command.
        if (f && kind == 2)
            frame_seam()->post(MSG_EDITOR_FIRE_LOAD, 0, 0);
    }
}

// Whether Save As may write the file to the path: not over another loaded file of the tab, and
// over an existing plain file only when the user says so.
bool save_as_allowed(HWND dialog, ScriptFile *file, const char *path)
{
    const bool ini = text_find_nocase_suffix(path, ".ini") != nullptr;
    bool in_use = false;
    if (editor_current_tab == 0) {
        ScriptFile *other = alias_find_file(path);
        in_use = other && other != file;
    } else if (editor_current_tab >= 2) {
        // A settings-style file holds its own section, so only another script of that path
        // is in the way of one.
        ScriptFile *other = remote_find_file(path, -1);
        in_use = other && other != file && (!ini || (file->kind == 2 && other->kind == 2));
    }
    char text[BUF_LINE], title[BUF_LINE];
    res_string(5103, title);
    if (in_use) {
        res_format(text, 4928, path);
        dlg_ask(dialog, title, text, nullptr, 3, 3, 0, 0, 0, 0);
        return false;
    }
    if (!ini && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
        res_format(text, 4929, path);
        return dlg_ask(dialog, title, text, nullptr, 4, 2, 0, 0, 0, 0) == 1;
    }
    return true;
}

void save_as_command(HWND dialog)
{
    ScriptFile *file = current_file();
    if (!file)
        return;
    apply_current_page(dialog);
    const int id = file->id;
    picker_start_at(file, 1);
    char path[BUF_PATH];
    if (!pick_file(dialog, 3, 5103, path))
        return;
    // The picker and the question are modal loops: the file may have gone meanwhile.
    file = scriptfile_find_by_id(id);
    if (!file || !save_as_allowed(dialog, file, path) || !IsWindow(dialog))
        return;
    file = scriptfile_find_by_id(id);
    if (!file)
        return;
    if (!scriptfile_save_as(file, path)) {
        char text[BUF_LINE], title[BUF_LINE];
        dlg_ask(dialog, res_string(5103, title), res_string(2917, text), nullptr, 3, 3, 0, 0, 0, 0);
        if (!IsWindow(dialog))
            return;
    } else {
        save_tab_file_list(0);
    }
    fill_current_page(dialog);
}

// --- The View menu ------------------------------------------------------------------------

constexpr int EDITOR_VIEW_SHOWN = 25;

void build_view_menu(HWND dialog)
{
    HMENU bar = GetMenu(dialog);
    HMENU view = bar ? GetSubMenu(bar, 2) : nullptr;
    if (!view)
        return;
    while (GetMenuItemCount(view) > 0)
        DeleteMenu(view, 0, MF_BYPOSITION);
    char text[BUF_LINE], name[BUF_LINE];
    if (editor_current_tab == 1) {
        ScriptFile *current = popup_get_current_file();
        for (int k = 0; k < 5; k++) {
            snprintf(text, sizeof text, "&%d %s", k + 1, res_string(4936 + k, name));
            UINT checked = current && current->popup_kind == k ? MF_CHECKED : MF_UNCHECKED;
            AppendMenuA(view, MF_STRING | checked, (UINT_PTR)(500 + k), text);
        }
        return;
    }
    int listed = 0, id = 500;
    for (ScriptFile *f = editor_current_tab == 0 ? alias_files : remote_files; f; f = f->next) {
        if (editor_current_tab != 0 && f->kind != 2) {
            f->menu_id = 0;
            continue;
        }
        f->menu_id = id++;
        if (listed == EDITOR_VIEW_SHOWN) {
            AppendMenuA(view, MF_STRING, 426, res_string(3803, text));
            listed++;
        }
        if (listed > EDITOR_VIEW_SHOWN)
            continue;
        listed++;
        const char *base = scriptfile_base_name(f->path);
        if (listed <= 9)
            snprintf(text, sizeof text, "&%d %s", listed, base);
        else
            snprintf(text, sizeof text, "%s", base);
        AppendMenuA(view, MF_STRING | (f->editor_current ? MF_CHECKED : MF_UNCHECKED), (UINT_PTR)f->menu_id, text);
    }
    if (!listed)
        AppendMenuA(view, MF_STRING | MF_GRAYED, 0, res_string(4926, text));
    EnableMenuItem(view, 426, MF_BYCOMMAND | (editor_current_tab <= 2 ? MF_ENABLED : MF_GRAYED));
}

// Makes another file of the tab's kind current and shows it.
void show_file(HWND dialog, ScriptFile *chosen)
{
    if (!chosen || chosen->editor_current)
        return;
    apply_current_page(dialog);
    ScriptFile *head = editor_current_tab == 0 ? alias_files : editor_current_tab == 1 ? popup_files : remote_files;
    for (ScriptFile *f = head; f; f = f->next)
        f->editor_current = f == chosen;
    fill_current_page(dialog);
}

void view_command(HWND dialog, int id)
{
    if (editor_current_tab == 1) {
        ScriptFile *pick = nullptr;
        for (ScriptFile *f = popup_files; f && !pick; f = f->next)
            if (f->popup_kind == id - 500)
                pick = f;
        show_file(dialog, pick);
        return;
    }
    for (ScriptFile *f = editor_current_tab == 0 ? alias_files : remote_files; f; f = f->next)
        if (f->menu_id == id) {
            show_file(dialog, f);
            return;
        }
}

void choose_file(HWND dialog)
{
    if (editor_current_tab == 1 || editor_current_tab > 2) {
        SetFocus(edit_of(dialog));
        return;
    }
    int list = editor_current_tab == 0 ? 0 : 2;
    int position = dlg_script_files(dialog, list);
    // A load while the list was up may have put a new control in place of the old.
    if (!IsWindow(dialog))
        return;
    SetFocus(edit_of(dialog));
    if (position <= 0)
        return;
    int n = 0;
    for (ScriptFile *f = list == 0 ? alias_files : remote_files; f; f = f->next) {
        if (list == 2 && f->kind != 2)
            continue;
        if (++n == position) {
            show_file(dialog, f);
            return;
        }
    }
}

// --- The fourth menu ----------------------------------------------------------------------

void build_alias_names_menu(HMENU menu)
{
    while (GetMenuItemCount(menu) > 0)
        DeleteMenu(menu, 0, MF_BYPOSITION);
    list_free(&editor_menu_names);
    ScriptFile *file = alias_get_current_file();
    int counted = 0;
    editor_menu_names = file ? editor_alias_names(file->lines, &counted) : nullptr;
    TextLine *groups = editor_alias_name_groups(editor_menu_names, counted);
    const TextLine *name = editor_menu_names;
    for (TextLine *g = groups; g; g = g->next) {
        HMENU sub = CreatePopupMenu();
        if (!sub)
            break;
        for (intptr_t i = 0; i < g->num1 && name; i++, name = name->next)
            AppendMenuA(sub, MF_STRING, (UINT_PTR)name->num1, name->text);
        AppendMenuA(menu, MF_POPUP | MF_STRING, (UINT_PTR)sub, g->text);
    }
    list_free(&groups);
    if (GetMenuItemCount(menu) == 0) {
        char text[BUF_LINE];
        AppendMenuA(menu, MF_STRING | MF_GRAYED, 0, res_string(4926, text));
    }
}

void init_menu_popup(HWND dialog, HMENU popup)
{
    HMENU bar = GetMenu(dialog);
    if (!bar || popup != GetSubMenu(bar, 3) || !editor_fourth_due || editor_current_tab > 1)
        return;
    editor_fourth_due = 0;
    apply_current_page(dialog);
    if (editor_current_tab == 0)
        build_alias_names_menu(popup);
    else
        build_popup_preview_menu(popup);
}

// The popup file's items as its popup would show them, for the active window.
void build_popup_preview_menu(HMENU menu)
{
    while (GetMenuItemCount(menu) > 0)
        DeleteMenu(menu, 0, MF_BYPOSITION);
    list_free(&editor_menu_names);
    ScriptFile *file = popup_get_current_file();
    // Captions evaluate in a window: the active one, else the current connection's status.
    HWND target = win_find_by_hwnd(win_active) ? win_active : nullptr;
    if (!target)
        if (ServerConnection *conn = conn_get_current())
            target = conn->status_window;
    const int id = file ? file->id : 0;
    HWND editor = editor_hwnd;
    HMENU built = popup_make_preview(file, target);
    // Captions run script, which may have unloaded the file or closed the editor meanwhile.
    if (!editor_hwnd || editor_hwnd != editor) {
        if (built)
            DestroyMenu(built);
        return;
    }
    file = scriptfile_find_by_id(id);
    if (built && file) {
        editor_menu_names = editor_preview_items(file->lines);
        menu_append_items_of(menu, built);
    }
    if (built)
        DestroyMenu(built);
    if (GetMenuItemCount(menu) == 0) {
        char text[BUF_LINE];
        AppendMenuA(menu, MF_STRING | MF_GRAYED, 0, res_string(4926, text));
    }
}

void show_line_at_top(HWND dialog, int line)
{
    HWND edit = edit_of(dialog);
    int caret = (int)SendMessageA(edit, EM_LINEINDEX, (WPARAM)line, 0);
    scroll_to_line(edit, line, caret < 0 ? 0 : caret);
    SetFocus(edit);
}

// An item of the fourth menu: the line that defines it goes to the top with the caret at its
// start.
void fourth_menu_command(HWND dialog, int id)
{
    if (editor_current_tab == 1) {
        int line = editor_preview_line(editor_menu_names, id);
        if (line >= 0)
            show_line_at_top(dialog, line);
        return;
    }
    for (TextLine *n = editor_menu_names; n; n = n->next)
        if (n->num1 == id) {
            show_line_at_top(dialog, (int)n->num2);
            return;
        }
}

// --- Closing ------------------------------------------------------------------------------

void close_ok(HWND dialog)
{
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    apply_current_page(dialog);
    alias_save_files(1);
    remote_save_file_list(1);
    toolbar_sync_remote_button();
    popup_save_files(1);
    menu_merge_script_menubar(1, 1);
    settings_save_text();
    settings_save_options();
    winpos_save(dialog, "scripts", 0, 0);
    rebuild_indexes();
    SetCursor(old);
    PostMessageA(dialog, MSG_EDITOR_DESTROY, 1, 0);
}

void close_cancel(HWND dialog)
{
    if (option_get(OPT_REMOTE_EDITOR_SWITCH_1)) {
        int answer = editor_modified_prompt(dialog, nullptr);
        if (answer == 0) {
            editor_close_frame = 0;
            return;
        }
        if (answer == 1) {
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            return;
        }
    }
    HWND edit = edit_of(dialog);
    if (ScriptFile *file = current_file()) {
        file->editor_first_line = (int)SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
        DWORD start = 0;
        SendMessageA(edit, EM_GETSEL, (WPARAM)&start, 0);
        file->editor_caret_start = (int)start;
    }
    alias_reload_flagged_files();
    alias_save_files(0);
    remote_reload_flagged_files();
    remote_save_file_list(0);
    toolbar_sync_remote_button();
    popup_reload_flagged_files();
    popup_save_files(0);
    menu_merge_script_menubar(1, 1);
    winpos_save(dialog, "scripts", 0, 0);
    rebuild_indexes();
    PostMessageA(dialog, MSG_EDITOR_DESTROY, 0, 0);
}

void on_destroy_request(HWND dialog, WPARAM ok)
{
    DestroyWindow(dialog);
    editor_hwnd = nullptr;
    if (editor_close_frame) {
        editor_close_frame = 0;
        frame_seam()->post(WM_CLOSE, 0, 0);
    } else if (ok == 1) {
        frame_seam()->post(MSG_EDITOR_FIRE_LOAD, 0, 0);
    }
}

// --- Initialisation -------------------------------------------------------------------------

}  // namespace

HWND editor_rich_control_at(HWND dialog, HWND place)
{
    RECT r;
    GetWindowRect(place, &r);
    MapWindowPoints(nullptr, dialog, (POINT *)&r, 2);
    HWND rich = CreateWindowExA(WS_EX_CLIENTEDGE, "RichEdit20A", "",
                                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP |
                                    ES_WANTRETURN | ES_NOHIDESEL | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_MULTILINE,
                                r.left, r.top, r.right - r.left, r.bottom - r.top, dialog, nullptr, app_instance(),
                                nullptr);
    if (rich)
        SendMessageA(rich, EM_SETTEXTMODE, TM_PLAINTEXT | TM_MULTILEVELUNDO, 0);
    return rich;
}

namespace {

// A rich control put in the place of old (same size, tab order and focus), which goes.
HWND replace_with_rich_control(HWND dialog, HWND old)
{
    HWND rich = editor_rich_control_at(dialog, old);
    if (!rich)
        return nullptr;
    SetWindowPos(rich, old, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    int focused = GetFocus() == old;
    DestroyWindow(old);
    SetWindowLongPtrA(rich, GWLP_ID, EDITOR_EDIT);
    SendMessageA(rich, EM_SETUNDOLIMIT, EDITOR_UNDO_LIMIT, 0);
    SendMessageA(rich, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SCROLL | ENM_MOUSEEVENTS | ENM_SELCHANGE);
    if (focused)
        SetFocus(rich);
    return rich;
}

void make_rich_control(HWND dialog)
{
    if (editor_force_plain || !app_libraries[LIB_RICHED20])
        return;
    if (replace_with_rich_control(dialog, edit_of(dialog)))
        editor_edit_kind = 2;
}

// Makes a new control the editor's own: its keys through edit_proc, the text limit of its
// kind, the editor's font and no line-number margin yet.
void prepare_edit(HWND edit)
{
    SetWindowLongPtrA(edit, GWLP_WNDPROC, (LONG_PTR)edit_proc);
    SendMessageA(edit, EM_SETLIMITTEXT, editor_edit_kind == 2 ? EDITOR_TEXT_LIMIT_RICH : EDITOR_TEXT_LIMIT_PLAIN, 0);
    if (editor_font)
        SendMessageA(edit, WM_SETFONT, (WPARAM)editor_font, FALSE);
    editor_margin_rect = {-1, -1, -1, -1};
}

// Emptying a rich control that holds a long script costs far more than making a new one (tens
// of seconds for 10,000 lines under Wine): a load into a full control starts on a fresh one.
HWND fresh_rich_control(HWND dialog)
{
    HWND old = edit_of(dialog);
    if (editor_edit_kind != 2 || GetWindowTextLengthA(old) == 0)
        return old;
    HWND rich = replace_with_rich_control(dialog, old);
    if (!rich)
        return old;
    prepare_edit(rich);
    return rich;
}

void on_init(HWND dialog)
{
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    editor_edit_kind = 0;
    editor_close_frame = 0;
    editor_show_state = -1;
    make_rich_control(dialog);
    HWND edit = edit_of(dialog);
    // The class's own procedure, plain or rich as this opening's control is, taken before
    // prepare_edit's messages pass through edit_proc to it.
    editor_edit_base = (WNDPROC)GetWindowLongPtrA(edit, GWLP_WNDPROC);
    prepare_edit(edit);
    editor_button_base =
        (WNDPROC)SetWindowLongPtrA(GetDlgItem(dialog, EDITOR_TAB_BUTTON), GWLP_WNDPROC, (LONG_PTR)tab_button_proc);
    if (editor_edit_kind == 0)
        SendMessageA(edit, EM_FMTLINES, FALSE, 0);
    editor_hwnd = dialog;
    editor_first_show = 1;
    editor_pending_loads = 0;
    for (ScriptFile *heads : {alias_files, popup_files, remote_files})
        for (ScriptFile *f = heads; f; f = f->next)
            f->reload_pending = 0;
    HWND list = GetDlgItem(dialog, EDITOR_TAB_LIST);
    init_tabs(dialog);
    // Written now so that Cancel can always go back to what is on disk.
    alias_save_files(1);
    popup_save_files(1);
    remote_save_file_list(1);
    if (editor_current_tab < 0 || editor_current_tab >= EDITOR_TAB_COUNT)
        editor_current_tab = 0;
    if (SendMessageA(list, LB_SETCURSEL, (WPARAM)editor_current_tab, 0) == LB_ERR)
        SendMessageA(list, LB_SETCURSEL, 0, 0);
    editor_status_reset(&editor_status);
    set_font(dialog, 0);
    SetTimer(dialog, EDITOR_STATUS_TIMER, 250, nullptr);
    dlg_set_icon(dialog, 2);
    dlg_set_button_icon(dialog, EDITOR_TAB_BUTTON, 4);
    SetCursor(old);
}

void on_first_show(HWND dialog)
{
    editor_first_show = 0;
    if (option_get(OPT_REMOTE_EDITOR_SWITCH_2))
        SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    int state = 1;
    if (editor_restore_placement(dialog, &state)) {
        HWND owner = GetWindow(dialog, GW_OWNER);
        RECT o, d;
        if (!owner || !GetWindowRect(owner, &o))
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &o, 0);
        GetWindowRect(dialog, &d);
        int x = o.left + ((o.right - o.left) - (d.right - d.left)) / 2;
        int y = o.top + ((o.bottom - o.top) - (d.bottom - d.top)) / 2;
        SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    editor_select_tab(dialog, editor_current_tab);
    SendMessageA(edit_of(dialog), EM_EMPTYUNDOBUFFER, 0, 0);
}

int on_command(HWND dialog, int id, int code)
{
    switch (id) {
    case IDOK:
    case 408:
        close_ok(dialog);
        return 1;
    case IDCANCEL:
    case 409:
        close_cancel(dialog);
        return 1;
    case EDITOR_TAB_LIST:
        if (code == LBN_SELCHANGE) {
            int tab = (int)SendDlgItemMessageA(dialog, EDITOR_TAB_LIST, LB_GETCURSEL, 0, 0);
            if (tab >= 0 && tab != editor_current_tab)
                editor_select_tab(dialog, tab);
        }
        return 1;
    case EDITOR_TAB_BUTTON:
        PostMessageA(dialog, WM_COMMAND, 427, 0);
        return 1;
    case 403:
    case 405:
        return save_command(dialog, id);
    case 407:
        set_font(dialog, 1);
        return 1;
    case 400:
        new_command(dialog);
        return 1;
    case 401:
        load_command(dialog);
        return 1;
    case 402:
        unload_command(dialog);
        return 1;
    case 404:
        save_as_command(dialog);
        return 1;
    case 406:
        order_command(dialog);
        return 1;
    case 423:
        goto_line(dialog);
        return 1;
    case 424:
        find_command(dialog);
        return 1;
    case 425:
        find_text_in_editor(dialog);
        return 1;
    case 427:
        check_brackets(dialog);
        return 1;
    case 426:
        choose_file(dialog);
        return 1;
    }
    if (id >= 500 && id < 7000) {
        view_command(dialog, id);
        return 1;
    }
    if (id >= 7000 && editor_current_tab <= 1) {
        fourth_menu_command(dialog, id);
        return 1;
    }
    if (id >= 450 && id <= 458) {
        help_command(id);
        return 1;
    }
    if (id >= 330 && id <= 334) {
        if (id - 330 != editor_current_tab)
            editor_select_tab(dialog, id - 330);
        return 1;
    }
    if (option_command(dialog, id) || listen_command(dialog, id))
        return 1;
    HWND edit = edit_of(dialog);
    switch (id) {
    case 415: SendMessageA(edit, EM_UNDO, 0, 0); return 1;
    case 416: SendMessageA(edit, EM_REDO, 0, 0); return 1;
    case 417: SendMessageA(edit, WM_CUT, 0, 0); return 1;
    case 418: SendMessageA(edit, WM_COPY, 0, 0); return 1;
    case 419: SendMessageA(edit, WM_PASTE, 0, 0); return 1;
    case 420: SendMessageA(edit, WM_CLEAR, 0, 0); return 1;
    case 421: SendMessageA(edit, EM_SETSEL, 0, -1); return 1;
    }
    return 0;
}

// A load that ran short of memory: the system's warning box.
void memory_warning(HWND dialog)
{
    char text[BUF_LINE];
    res_format(text, STR_ERR_MEMORY_BOX, "editor");
    DlgModalCount modal;
    MessageBoxA(dialog, text, nullptr, MB_OK | MB_ICONWARNING);
}

// The file was too large to show whole: say so, and that it will not be written back.
void show_shortened_notice(HWND dialog)
{
    char text[4 * BUF_LINE], part[BUF_LINE], label[BUF_LINE], title[BUF_LINE];
    res_string(4907, text);
    buf_append(text, " ");
    GetDlgItemTextA(dialog, EDITOR_FILE_LABEL, label, sizeof label);
    if (const char *blank = strchr(label, ' ')) {
        buf_append(text, res_string(4908, part));
        buf_append(text, blank + 1);
        buf_append(text, "\r\n\r\n");
    } else {
        buf_append(text, res_string(4909, part));
    }
    buf_append(text, res_string(4910, part));
    dlg_ask(dialog, res_string(4911, title), text, nullptr, 3, 4, 0, 0, 0, 0);
}

// A line of the file could not be shown whole: say which, and that nothing is written back.
void show_cut_line_notice(HWND dialog)
{
    char text[4 * BUF_LINE], part[BUF_LINE], title[BUF_LINE];
    res_format(text, 4917, editor_cut_shown_line, EDITOR_LINE_MAX);
    buf_append(text, " ");
    buf_append(text, res_string(4910, part));
    dlg_ask(dialog, res_string(4943, title), text, nullptr, 3, 4, 0, 0, 0, 0);
}

INT_PTR CALLBACK editor_dialog_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam)
{
    switch (msg) {
    case WM_INITDIALOG:
        on_init(dialog);
        return TRUE;
    case WM_SHOWWINDOW:
        if (wparam && editor_first_show)
            on_first_show(dialog);
        if (wparam)
            SetFocus(edit_of(dialog));
        return FALSE;
    case WM_SIZE:
        if (wparam == SIZE_MINIMIZED)
            editor_show_state = 1;
        else
            editor_show_state = wparam == SIZE_MAXIMIZED ? 2 : 0;
        if (wparam != SIZE_MINIMIZED)
            layout(dialog);
        return FALSE;
    case WM_PAINT: {
        // The tabs are drawn over the dialog once it is validated.
        PAINTSTRUCT ps;
        BeginPaint(dialog, &ps);
        EndPaint(dialog, &ps);
        if (editor_pages[0].window)
            tabstrip_paint(dialog, editor_pages, editor_current_tab);
        return TRUE;
    }
    case WM_LBUTTONDOWN:
        strip_click(dialog, POINT{(short)LOWORD(lparam), (short)HIWORD(lparam)});
        return TRUE;
    case WM_GETMINMAXINFO:
        ((MINMAXINFO *)lparam)->ptMinTrackSize.x = 400;
        ((MINMAXINFO *)lparam)->ptMinTrackSize.y = 250;
        return TRUE;
    case WM_COMMAND:
        return on_command(dialog, LOWORD(wparam), HIWORD(wparam)) ? TRUE : FALSE;
    case WM_CLOSE:
        close_cancel(dialog);
        return TRUE;
    case MSG_EDITOR_CLOSE:
        editor_close_frame = 1;
        close_cancel(dialog);
        return TRUE;
    case MSG_EDITOR_LOADED:
        if (--editor_pending_loads <= 0) {
            editor_pending_loads = 0;
            if (editor_shortened == 1)
                show_shortened_notice(dialog);
            else if (editor_shortened == 2)
                memory_warning(dialog);
            else if (editor_shortened == 3)
                show_cut_line_notice(dialog);
        }
        return TRUE;
    case MSG_EDITOR_DESTROY:
        on_destroy_request(dialog, wparam);
        return TRUE;
    case MSG_EDITOR_FONT:
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, (LONG_PTR)editor_font);
        return TRUE;
    case WM_TIMER:
        if (wparam == EDITOR_STATUS_TIMER)
            update_status(dialog);
        return TRUE;
    case WM_INITMENU:
        init_menu(dialog, (HMENU)wparam);
        if (editor_current_tab <= 1)
            editor_fourth_due = 1;
        return TRUE;
    case WM_INITMENUPOPUP:
        init_menu_popup(dialog, (HMENU)wparam);
        return TRUE;
    case WM_DESTROY: {
        KillTimer(dialog, EDITOR_STATUS_TIMER);
        memset(editor_pages, 0, sizeof editor_pages);
        dlg_set_icon(dialog, 0);
        dlg_set_button_icon(dialog, EDITOR_TAB_BUTTON, 0);
        if (tooltip_owner() == GetDlgItem(dialog, EDITOR_TAB_BUTTON))
            tooltip_hide();
        HMENU menu = GetMenu(dialog);
        SetMenu(dialog, nullptr);
        if (menu)
            DestroyMenu(menu);
        return FALSE;
    }
    case WM_NCDESTROY:
        list_free(&editor_menu_names);
        // The control is gone with the dialog: its font can go now.
        if (editor_font) {
            DeleteObject(editor_font);
            editor_font = nullptr;
        }
        return FALSE;
    }
    return FALSE;
}

void bring_to_front(int tab)
{
    if (IsIconic(editor_hwnd) || !IsWindowVisible(editor_hwnd))
        ShowWindow(editor_hwnd, SW_RESTORE);
    SetWindowPos(editor_hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetActiveWindow(editor_hwnd);
    HWND list = GetDlgItem(editor_hwnd, EDITOR_TAB_LIST);
    SendMessageA(list, LB_SETCURSEL, (WPARAM)tab, 0);
    if (tab != editor_current_tab)
        editor_select_tab(editor_hwnd, tab);
    SetFocus(edit_of(editor_hwnd));
}

}  // namespace

// --- Text ---------------------------------------------------------------------------------

int editor_load_text(HWND dialog, TextLine *lines, ScriptFile *file, int mode)
{
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    HWND edit = fresh_rich_control(dialog);
    SendMessageA(edit, WM_SETREDRAW, FALSE, 0);
    editor_shortened = 0;
    SendMessageA(edit, EM_SETREADONLY, FALSE, 0);
    // The load is no step to undo, and recording it makes every append slower.
    if (editor_edit_kind == 2)
        SendMessageA(edit, EM_SETUNDOLIMIT, 0, 0);
    SetWindowTextA(edit, "");
    int limit = (int)SendMessageA(edit, EM_GETLIMITTEXT, 0, 0);
    // Short of memory for the large buffer, one line's worth loads the same text in more
    // flushes; without even that the page stays empty and read-only, and says why.
    int size = EDITOR_LOAD_BUFFER;
    char *buffer = (char *)editor_buffer_alloc((size_t)size);
    if (!buffer) {
        size = EDITOR_LINE_MAX + 50;
        buffer = (char *)editor_buffer_alloc((size_t)size);
    }
    int count = 0, used = 0, total = 0, stopped = 0;
    int cut_line = file ? file->read_cut_line : 0;
    if (buffer) {
        scriptfile_indent_lines(lines, file, mode);
        // The control's lines: the file's and the empty one after the last line end.
        prepare_margin(edit, list_count(lines) + 1);
        for (TextLine *l = lines; l; l = l->next) {
            int length = (int)strnlen(l->text, EDITOR_LINE_MAX);
            int cut = (int)strcspn(l->text, "\n\r\f");
            if (cut > length)
                cut = length;
            if (cut < length && !cut_line)
                cut_line = count + 1;
            // The control takes no more than its limit: what fits is shown, the rest is not.
            if (total + used + cut + 2 > limit) {
                stopped = 1;
                break;
            }
            if (length + used + 100 >= size) {
                append_text(edit, buffer);
                total += used;
                used = 0;
                buffer[0] = 0;
            }
            memcpy(buffer + used, l->text, (size_t)cut);
            used += cut;
            buffer[used++] = '\r';
            buffer[used++] = '\n';
            buffer[used] = 0;
            count++;
        }
        if (used)
            append_text(edit, buffer);
        free(buffer);
    } else if (lines) {
        stopped = 2;
    }
    if (!stopped && cut_line) {
        stopped = 3;
        editor_cut_shown_line = cut_line;
    }
    if (stopped) {
        editor_shortened = stopped;
        SendMessageA(edit, EM_SETREADONLY, TRUE, 0);
    }
    if (GetActiveWindow() == dialog)
        SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, 0);
    if (file) {
        int first = (int)SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
        SendMessageA(edit, EM_LINESCROLL, 0, file->editor_first_line - first);
        SendMessageA(edit, EM_SETSEL, (WPARAM)file->editor_caret_start, (LPARAM)file->editor_caret_start);
    }
    editor_status_reset(&editor_status);
    update_status(dialog);
    SendMessageA(edit, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(edit, nullptr, TRUE);
    SendMessageA(edit, EM_SETMODIFY, FALSE, 0);
    if (editor_edit_kind == 2)
        SendMessageA(edit, EM_SETUNDOLIMIT, EDITOR_UNDO_LIMIT, 0);
    editor_pending_loads++;
    PostMessageA(dialog, MSG_EDITOR_LOADED, (WPARAM)count, 0);
    SetCursor(old);
    return count;
}

int editor_store_text(HWND dialog, ScriptFile *file, int mode)
{
    HWND edit = edit_of(dialog);
    if (file) {
        file->editor_first_line = (int)SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
        DWORD start = 0;
        SendMessageA(edit, EM_GETSEL, (WPARAM)&start, 0);
        file->editor_caret_start = (int)start;
    }
    if (!file || editor_shortened || !SendMessageA(edit, EM_GETMODIFY, 0, 0))
        return 2;
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    editor_store_begin();
    int ok = 1;
    if (editor_edit_kind == 2) {
        EDITSTREAM stream = {(DWORD_PTR)mode, 0, stream_out};
        SendMessageA(edit, EM_STREAMOUT, SF_TEXT, (LPARAM)&stream);
        ok = stream.dwError == 0;
    } else {
        int count = (int)SendMessageA(edit, EM_GETLINECOUNT, 0, 0);
        // One character more than is kept, so that a longer line is cut and reported.
        char line[EDITOR_LINE_MAX + 4];
        for (int i = 0; i < count && ok; i++) {
            *(WORD *)line = (WORD)(EDITOR_LINE_MAX + 1);
            int n = (int)SendMessageA(edit, EM_GETLINE, (WPARAM)i, (LPARAM)line);
            line[n < 0 ? 0 : n] = 0;
            line[strcspn(line, "\r\n")] = 0;
            // The control's last line has no end of its own: an empty one is no line.
            if (i == count - 1 && !line[0])
                break;
            ok = editor_store_plain_line(mode, line);
        }
    }
    TextLine *lines = nullptr;
    if (!editor_store_end(mode, &lines) || !ok) {
        list_free(&lines);
        SetCursor(old);
        // The edits are only in the control still: they stay marked, for the next Save or OK.
        memory_warning(dialog);
        return 1;
    }
    SendMessageA(edit, EM_SETMODIFY, FALSE, 0);
    scriptfile_new_generation(file);
    list_free(&file->lines);
    file->lines = lines;
    scriptfile_indent_lines(file->lines, file, mode);
    recent_scripts_touch(file);
    SetCursor(old);
    return 0;
}

// Named once the stored file is indexed again: the notice is a modal loop, and nothing may
// use the file after it.
void editor_cut_line_notice(HWND dialog)
{
    if (!editor_store_cut_line)
        return;
    char text[BUF_LINE], title[BUF_LINE];
    res_format(text, 4927, editor_store_cut_line, EDITOR_LINE_MAX);
    editor_store_cut_line = 0;
    dlg_ask(dialog, res_string(4943, title), text, nullptr, 3, 4, 0, 0, 0, 0);
}

void editor_set_caption_suffix(HWND window, const char *text)
{
    char title[BUF_LINE];
    GetWindowTextA(window, title, sizeof title);
    if (char *dash = strstr(title, " - "))
        *dash = 0;
    if (text && text[0]) {
        size_t n = strlen(title);
        snprintf(title + n, sizeof title - n, " - %s", text);
    }
    SetWindowTextA(window, title);
}

// --- Pages --------------------------------------------------------------------------------

void editor_fill_aliases_page(HWND dialog)
{
    ScriptFile *file = alias_get_current_file();
    char suffix[BUF_LINE] = "";
    if (file)
        file_suffix(file, suffix);
    fill_page(dialog, file, suffix, 0);
}

void editor_fill_popups_page(HWND dialog)
{
    ScriptFile *file = popup_get_current_file();
    char suffix[BUF_LINE] = "";
    if (file && file->popup_kind >= 0 && file->popup_kind <= 4)
        res_string(4918 + file->popup_kind, suffix);
    fill_page(dialog, file, suffix, 1);
}

void editor_fill_remote_page(HWND dialog)
{
    ScriptFile *file = remote_get_current_file();
    char suffix[BUF_LINE] = "";
    if (file) {
        if (file->kind == 0)
            res_string(4915, suffix);
        else if (file->kind == 1)
            res_string(4916, suffix);
        else
            file_suffix(file, suffix);
        int fits = file->kind == 0 ? 3 : file->kind == 1 ? 4 : 2;
        if (fits != editor_current_tab && !editor_switching) {
            editor_switching = 1;
            editor_current_tab = fits;
            SendDlgItemMessageA(dialog, EDITOR_TAB_LIST, LB_SETCURSEL, (WPARAM)fits, 0);
            load_menu(dialog);
            update_tab_button(dialog);
            editor_switching = 0;
        }
    }
    fill_page(dialog, file, suffix, 2);
}

void editor_apply_aliases_page(HWND dialog)
{
    ScriptFile *file = alias_get_current_file();
    if (!file || editor_store_text(dialog, file, 0) != 0)
        return;
    alias_index_file_lines(file);
    alias_rebuild_index();
    file->modified = 1;
    file->reload_pending = 1;
    editor_cut_line_notice(dialog);
}

void editor_apply_popups_page(HWND dialog)
{
    ScriptFile *file = popup_get_current_file();
    if (!file || editor_store_text(dialog, file, 1) != 0)
        return;
    popup_prepare_lines(file);
    file->modified = 1;
    file->reload_pending = 1;
    editor_cut_line_notice(dialog);
}

void editor_apply_remote_page(HWND dialog)
{
    ScriptFile *file = remote_get_current_file();
    if (!file || editor_store_text(dialog, file, 2) != 0)
        return;
    if (file->kind == 0) {
        script_parse_users(file);
    } else if (file->kind == 1) {
        var_prepare_file_lines(file);
        var_rebuild_index();
    } else {
        script_parse_remote(file);
        alias_rebuild_index();
        script_event_index_build();
    }
    file->modified = 1;
    file->reload_pending = 1;
    editor_cut_line_notice(dialog);
}

// --- The dialog ---------------------------------------------------------------------------

void editor_select_tab(HWND dialog, int tab)
{
    if (editor_switching)
        return;
    editor_switching = 1;
    if (tab >= 0) {
        apply_current_page(dialog);
        editor_current_tab = tab;
        HWND list = GetDlgItem(dialog, EDITOR_TAB_LIST);
        if ((int)SendMessageA(list, LB_GETCURSEL, 0, 0) != tab)
            SendMessageA(list, LB_SETCURSEL, (WPARAM)tab, 0);
    }
    help_current_context = EDITOR_HELP_TOPICS[editor_current_tab];
    if (editor_pages[0].window)
        tabstrip_draw(dialog, editor_pages, editor_current_tab);
    update_tab_button(dialog);
    if (editor_current_tab == 0) {
        load_menu(dialog);
        editor_fill_aliases_page(dialog);
    } else if (editor_current_tab == 1) {
        load_menu(dialog);
        editor_fill_popups_page(dialog);
    } else {
        if (remote_files) {
            for (ScriptFile *f = remote_files; f; f = f->next)
                if (f->editor_current && f->kind == 2)
                    editor_last_remote = f;
            for (ScriptFile *f = remote_files; f; f = f->next)
                f->editor_current = 0;
        }
        ScriptFile *pick = nullptr;
        if (editor_current_tab == 2) {
            for (ScriptFile *f = remote_files; f; f = f->next)
                if (f == editor_last_remote && f->kind == 2)
                    pick = f;
            if (!pick)
                pick = remote_find_file_of_type(2);
        } else {
            pick = remote_find_file_of_type(editor_current_tab == 3 ? 0 : 1);
        }
        if (pick)
            pick->editor_current = 1;
        load_menu(dialog);
        if (pick || editor_current_tab != 2)
            editor_fill_remote_page(dialog);
        else
            fill_page(dialog, nullptr, "", 2);
    }
    editor_switching = 0;
}

int editor_modified_prompt(HWND dialog, ScriptFile *file)
{
    int changed = SendMessageA(edit_of(dialog), EM_GETMODIFY, 0, 0) != 0;
    if (!changed && file)
        changed = file->reload_pending;
    if (!changed && !file)
        for (ScriptFile *heads : {alias_files, popup_files, remote_files})
            for (ScriptFile *f = heads; f; f = f->next)
                changed |= f->reload_pending;
    if (!changed)
        return 2;
    char title[BUF_LINE], prompt[BUF_LINE];
    res_string(301, title);
    res_string(file ? 303 : 302, prompt);
    return dlg_ask(dialog, title, prompt, nullptr, 5, 3, 0, 0, 0, 0);
}

void editor_open(int tab)
{
    if (editor_hwnd) {
        apply_current_page(editor_hwnd);
        if (tab == 0) {
            editor_fill_aliases_page(editor_hwnd);
            bring_to_front(0);
        } else if (tab == 1) {
            editor_fill_popups_page(editor_hwnd);
            bring_to_front(1);
        } else {
            editor_fill_remote_page(editor_hwnd);
            bring_to_front(editor_current_tab >= 2 && editor_current_tab <= 4 ? editor_current_tab : 2);
        }
        return;
    }
    if (tab == 0 || tab == 1)
        editor_current_tab = tab;
    else if (editor_current_tab < 2 || editor_current_tab > 4)
        editor_current_tab = 2;
    // Stored inverted: 1 keeps the editor with the frame; else it has no owner and stands
    // on the desktop by itself.
    HWND owner = option_get(OPT_SCRIPT_EDITOR_SWITCH_2) ? app_frame_hwnd : nullptr;
    HWND dialog = CreateDialogParamA(app_instance(), MAKEINTRESOURCEA(EDITOR_TEMPLATE), owner, editor_dialog_proc, 0);
    if (!dialog) {
        sound_error_beep(0);
        return;
    }
    ShowWindow(dialog, SW_SHOW);
}

int editor_is_active()
{
    if (!editor_hwnd)
        return 0;
    HWND focus = GetFocus();
    return focus == editor_hwnd || (focus && IsChild(editor_hwnd, focus)) || GetActiveWindow() == editor_hwnd;
}

HWND editor_edit_control(HWND editor)
{
    return editor ? GetDlgItem(editor, EDITOR_EDIT) : nullptr;
}

int editor_restore_placement(HWND dialog, int *show_state)
{
    int result = 1;
    if (show_state && *show_state) {
        int x, width, y, height, state = 0, in_frame = 0, on_top = 0;
        if (winpos_load(dialog, "scripts", &x, &width, &y, &height, &state, &in_frame, &on_top, nullptr)) {
            if (x != WINPOS_DEFAULT && y != WINPOS_DEFAULT)
                SetWindowPos(dialog, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
            else
                SetWindowPos(dialog, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
            if (state == 2)
                ShowWindow(dialog, SW_MAXIMIZE);
            result = 0;
        }
    }
    layout(dialog);
    return result;
}

int editor_shows_variables()
{
    return editor_hwnd && editor_current_tab == 4;
}

void dlg_set_icon(HWND window, int icon_id)
{
    HICON big = icon_id ? icon_load(nullptr, icon_id, 0) : nullptr;
    HICON small = icon_id ? icon_load(nullptr, icon_id, 1) : nullptr;
    HICON old_big = (HICON)SendMessageA(window, WM_SETICON, ICON_BIG, (LPARAM)big);
    HICON old_small = (HICON)SendMessageA(window, WM_SETICON, ICON_SMALL, (LPARAM)small);
    if (old_big)
        DestroyIcon(old_big);
    if (old_small && old_small != old_big)
        DestroyIcon(old_small);
}

// --- The edit context menu ----------------------------------------------------------------

HMENU editor_build_edit_menu(HWND edit, int flag)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return nullptr;
    char text[BUF_LINE], cls[32] = "";
    GetClassNameA(edit, cls, sizeof cls);
    int rich = !strcmp(cls, "RichEdit20A");
    auto add = [&](int string, int command, bool enabled) {
        AppendMenuA(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), (UINT_PTR)command, res_string(string, text));
    };
    add(4901, 7000, SendMessageA(edit, EM_CANUNDO, 0, 0) != 0);
    if (flag == 0 && rich)
        add(4935, 7006, SendMessageA(edit, EM_CANREDO, 0, 0) != 0);
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    DWORD from = 0, to = 0;
    SendMessageA(edit, EM_GETSEL, (WPARAM)&from, (LPARAM)&to);
    bool selected = from != to;
    add(4902, 7001, selected);
    add(4903, 7002, selected);
    add(4904, 7003, IsClipboardFormatAvailable(CF_TEXT) || IsClipboardFormatAvailable(CF_UNICODETEXT));
    add(4905, 7004, selected);
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    add(4906, 7005, true);
    Window *w = win_find_by_hwnd(GetParent(edit));
    if (w && w->kind == WIN_KIND_CHANNEL) {
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(menu, MF_STRING, 7007, "&Options");
    }
    return menu;
}

void editor_edit_menu_command(HWND edit, int command)
{
    switch (command) {
    case 7000: SendMessageA(edit, EM_UNDO, 0, 0); break;
    case 7001: SendMessageA(edit, WM_CUT, 0, 0); break;
    case 7002: SendMessageA(edit, WM_COPY, 0, 0); break;
    case 7003: SendMessageA(edit, WM_PASTE, 0, 0); break;
    case 7004: SendMessageA(edit, WM_CLEAR, 0, 0); break;
    case 7005: SendMessageA(edit, EM_SETSEL, 0, -1); break;
    case 7006: SendMessageA(edit, EM_REDO, 0, 0); break;
    case 7007:
        if (Window *w = win_find_by_hwnd(GetParent(edit)))
            editbox_options_dialog(w);
        break;
    }
}

void editor_show_edit_menu(HWND edit, int flag)
{
    HMENU menu = editor_build_edit_menu(edit, flag);
    if (!menu)
        return;
    POINT at;
    GetCursorPos(&at);
    int x = at.x, y = at.y;
    monitor_translate_point(app_frame_hwnd, &x, &y);
    int command = (int)TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, 0,
                                      app_frame_hwnd ? app_frame_hwnd : edit, nullptr);
    DestroyMenu(menu);
    editor_edit_menu_command(edit, command);
}

int editor_page_shown()
{
    if (!editor_hwnd)
        return -1;
    return editor_current_tab < 2 ? editor_current_tab : 2;
}
