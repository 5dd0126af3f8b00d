// The highlight rule editor: one rule as its controls show it, handed in and out as the
// Highlight page's list line (the words, a tab and the rule's value). The line itself is built
// and read by the portable form helpers, so what this file adds is only the controls.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/resstr.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "dialogs/highlight.h"
#include "dialogs/optdialogs.h"
#include "dialogs/options_pages.h"
#include "dialogs/runner.h"
#include "dialogs/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "win/desktop.h"
#include "win/dlghelpers.h"

namespace {

// Control ids, string ids, a help topic and a length share this list. HL_TEXT_MAX counts
// characters without the closing NUL, so a read into a buffer passes it plus one.
enum {
    HL_WORDS = 101,
    HL_MATCH_ON = 102,
    HL_CASE = 103,
    HL_REGEX = 104,
    HL_COLOUR = 105,
    HL_SOUND = 106,
    HL_TEST = 107,
    HL_FLASH = 108,
    HL_MESSAGE = 109,
    HL_FLASH_COUNT = 110,
    HL_TIP = 111,
    HL_TIP_SECONDS = 112,
    HL_HELP = 9,
    HL_HELP_TOPIC = 440,
    HL_STR_EDIT_CAPTION = 2981,
    HL_STR_NO_SOUND = 2982,
    HL_STR_BEEP = 2983,
    HL_TEXT_MAX = 256,
};

const char *const hl_sound_devices[] = {"quibwave", "quibmidi", "quibsong"};

void hl_set_caption(HWND dialog, int string_id, int button = HL_SOUND)
{
    char text[BUF_LINE];
    SetDlgItemTextA(dialog, button, res_string(string_id, text));
}

}  // namespace

// The button's caption is the only record of the choice: it is compared with the no-sound and beep
// strings of the resources. Whatever changes the caption changes the choice, so captions must be
// set from those same strings. For no sound and beep, path comes back empty.
int sound_button_choice(HWND dialog, int button, char *path)
{
    char caption[BUF_PATH] = "", none[BUF_LINE], beep[BUF_LINE];
    path[0] = 0;
    GetDlgItemTextA(dialog, button, caption, sizeof caption);
    const int kind = options_sound_kind(caption, res_string(HL_STR_NO_SOUND, none), res_string(HL_STR_BEEP, beep));
    // dlg_read_path is asked first; the visible caption serves as the path only when it answers 0.
    if (kind == 2 && !dlg_read_path(dialog, button, path))
        buf_copy(path, BUF_PATH, caption);
    return kind;
}

void sound_button_show(HWND dialog, int button, const char *sound)
{
    if (!sound[0])
        hl_set_caption(dialog, HL_STR_NO_SOUND, button);
    else if (text_equal_nocase(sound, "beep"))
        hl_set_caption(dialog, HL_STR_BEEP, button);
    else
        dlg_show_path(dialog, button, sound);
}

// One click moves no sound to beep, beep to a picked file, and a file back to no sound. Cancelling
// the file dialog also lands on no sound, so the beep is not kept.
void sound_button_cycle(HWND dialog, int button)
{
    char path[BUF_PATH];
    switch (sound_button_choice(dialog, button, path)) {
    case 0:
        hl_set_caption(dialog, HL_STR_BEEP, button);
        return;
    case 1: {
        // These globals carry the request in and the answer out. The mask follows the folder
        // directly, so settings_dir_waves must end in a separator. The name is cleared first so
        // that one left from an earlier pick cannot pass for a new choice.
        std::snprintf(dlg_file_folder, sizeof dlg_file_folder, "%s*.wav", settings_dir_waves);
        dlg_file_name[0] = 0;
        char title[BUF_LINE];
        if (!dlg_choose_file(dialog, 1, res_string(5101, title), nullptr, 0) || !dlg_file_name[0]) {
            hl_set_caption(dialog, HL_STR_NO_SOUND, button);
            return;
        }
        std::snprintf(path, BUF_PATH, "%s%s", dlg_file_folder, dlg_file_name);
        dlg_show_path(dialog, button, path);
        return;
    }
    default:
        hl_set_caption(dialog, HL_STR_NO_SOUND, button);
    }
}

// A press that finds an open device closes the first one and plays nothing; it takes another press
// to hear the choice. With no sound chosen, nothing happens.
void sound_button_test(HWND dialog, int button)
{
    for (const char *device : hl_sound_devices)
        if (sound_device_is_open(device)) {
            sound_device_close(device);
            return;
        }
    char path[BUF_PATH];
    switch (sound_button_choice(dialog, button, path)) {
    case 1:
        sound_event_beep(1);
        break;
    case 2:
        sound_play(path, -1, conn_get_current());
        break;
    }
}

namespace {

void hl_fill_lists(HWND dialog)
{
    HWND match = GetDlgItem(dialog, HL_MATCH_ON);
    char text[BUF_LINE];
    // The order matters, since the item's index is stored as match_item: message only, nick only,
    // then both. The saved value swaps the last two: item 1 is written as 2 and item 2 as 1.
    for (int id : {2984, 2986, 2985})
        SendMessageA(match, CB_ADDSTRING, 0, (LPARAM)res_string(id, text));
    SendMessageA(match, CB_SETCURSEL, 0, 0);
    HWND colour = GetDlgItem(dialog, HL_COLOUR);
    // The number itself is passed where a string pointer would go, so the list must be owner-drawn
    // without strings. Item 0 is no colour and item n is palette colour n-1, 17 items in all.
    for (int i = 0; i <= 16; i++)
        SendMessageA(colour, CB_ADDSTRING, 0, (LPARAM)i);
    SendMessageA(colour, CB_SETCURSEL, 0, 0);
    // "--" stands for no count: atoi turns it into 0, and a saved 0 is read back as an empty text,
    // which leaves "--" selected.
    for (const char *count : {"--", "1", "5", "10", "30", "60"})
        SendDlgItemMessageA(dialog, HL_FLASH_COUNT, CB_ADDSTRING, 0, (LPARAM)count);
    SendDlgItemMessageA(dialog, HL_FLASH_COUNT, CB_SETCURSEL, 0, 0);
    // The two entries are the bounds the form helper clamps to: a text of 90 is saved as 60, and 2
    // as 3.
    for (const char *seconds : {"3", "60"})
        SendDlgItemMessageA(dialog, HL_TIP_SECONDS, CB_ADDSTRING, 0, (LPARAM)seconds);
    SendDlgItemMessageA(dialog, HL_TIP_SECONDS, CB_SETCURSEL, 0, 0);
    SendDlgItemMessageA(dialog, HL_WORDS, EM_LIMITTEXT, HL_TEXT_MAX, 0);
    SendDlgItemMessageA(dialog, HL_MESSAGE, EM_LIMITTEXT, HL_TEXT_MAX, 0);
    hl_set_caption(dialog, HL_STR_NO_SOUND);
}

// A saved flag may be any number; each nonzero one shows as checked and is written back as 1.
void hl_check(HWND dialog, int id, int on)
{
    CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

int hl_checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// The controls from a list line: 0 when it holds no rule.
int hl_show_line(HWND dialog, const char *line)
{
    HighlightForm form;
    // The line is read before any control is touched, so a line without a rule leaves the dialog
    // as it was.
    if (!highlight_form_read(line, &form))
        return 0;
    char text[BUF_LINE];
    SetWindowTextA(dialog, res_string(HL_STR_EDIT_CAPTION, text));
    SetDlgItemTextA(dialog, HL_WORDS, form.words);
    SendDlgItemMessageA(dialog, HL_MATCH_ON, CB_SETCURSEL, (WPARAM)form.match_item, 0);
    hl_check(dialog, HL_CASE, form.case_sensitive);
    hl_check(dialog, HL_REGEX, form.regex);
    hl_check(dialog, HL_FLASH, form.flash);
    hl_check(dialog, HL_TIP, form.tip);
    SendDlgItemMessageA(dialog, HL_COLOUR, CB_SETCURSEL, (WPARAM)form.colour_item, 0);
    if (form.sound_kind == 2)
        dlg_show_path(dialog, HL_SOUND, form.sound);
    else
        hl_set_caption(dialog, form.sound_kind == 1 ? HL_STR_BEEP : HL_STR_NO_SOUND);
    SetDlgItemTextA(dialog, HL_MESSAGE, form.message);
    // An empty text means the saved number was below 1; the default chosen by hl_fill_lists then
    // stays.
    if (form.flash_count[0])
        SetDlgItemTextA(dialog, HL_FLASH_COUNT, form.flash_count);
    if (form.tip_seconds[0])
        SetDlgItemTextA(dialog, HL_TIP_SECONDS, form.tip_seconds);
    return 1;
}

// OK: the list line into line, or 0 (the words box emptied and focused) without words.
int hl_read_line(HWND dialog, char *line)
{
    HighlightForm form;
    std::memset(&form, 0, sizeof form);
    // EM_LIMITTEXT holds back typing but not text set by the program, so the size given here also
    // cuts a longer saved text to 256 characters.
    GetDlgItemTextA(dialog, HL_WORDS, form.words, HL_TEXT_MAX + 1);
    // Without a selection this is -1, which the form helper saves as message only; the colour's -1
    // likewise becomes 0.
    form.match_item = (int)SendDlgItemMessageA(dialog, HL_MATCH_ON, CB_GETCURSEL, 0, 0);
    form.case_sensitive = hl_checked(dialog, HL_CASE);
    form.regex = hl_checked(dialog, HL_REGEX);
    form.flash = hl_checked(dialog, HL_FLASH);
    form.tip = hl_checked(dialog, HL_TIP);
    form.colour_item = (int)SendDlgItemMessageA(dialog, HL_COLOUR, CB_GETCURSEL, 0, 0);
    form.sound_kind = sound_button_choice(dialog, HL_SOUND, form.sound);
    GetDlgItemTextA(dialog, HL_MESSAGE, form.message, HL_TEXT_MAX + 1);
    GetDlgItemTextA(dialog, HL_FLASH_COUNT, form.flash_count, sizeof form.flash_count);
    GetDlgItemTextA(dialog, HL_TIP_SECONDS, form.tip_seconds, sizeof form.tip_seconds);
    char out[BUF_LINE];
    // The helper cuts the words at the first double quote, so words that begin with one count as
    // empty. The result is built in a local buffer, which leaves the caller's line unchanged on
    // failure.
    if (!highlight_form_line(&form, out, sizeof out)) {
        SetDlgItemTextA(dialog, HL_WORDS, "");
        SetFocus(GetDlgItem(dialog, HL_WORDS));
        return 0;
    }
    buf_copy(line, BUF_LINE, out);
    return 1;
}

}  // namespace

INT_PTR QUIB_CALLBACK dlg_highlight_edit(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (dlg_end_on_cancel(dialog, message, wparam))
        return TRUE;
    switch (message) {
    case WM_INITDIALOG: {
        char *line = (char *)lparam;
        // Only the pointer is kept, for IDOK to write through, so the caller's buffer must outlive
        // the dialog.
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)line);
        // Filling comes before hl_show_line: a selection needs its items to exist, and filling
        // afterwards would reset the rule's values to the defaults.
        hl_fill_lists(dialog);
        dlg_set_button_icon(dialog, HL_TEST, 2);
        // An empty line means a new rule and keeps the defaults. A line with text but no rule ends
        // the dialog with 0, as a cancel does.
        if (line && line[0] && !hl_show_line(dialog, line)) {
            sound_error_beep(0);
            EndDialog(dialog, 0);
            return TRUE;
        }
        dlg_place(dialog, 4);
        return TRUE;
    }
    case WM_DESTROY:
        dlg_set_button_icon(dialog, HL_TEST, 0);
        return FALSE;
    // Windows can send this before WM_INITDIALOG, so it must not rely on the line pointer or on
    // filled lists.
    case WM_MEASUREITEM: {
        MEASUREITEMSTRUCT *m = (MEASUREITEMSTRUCT *)lparam;
        if (m->CtlID != HL_COLOUR)
            return FALSE;
        // The swatches are as high as a line of the control's font.
        HDC dc = GetDC(dialog);
        HFONT font = (HFONT)SendMessageA(dialog, WM_GETFONT, 0, 0);
        HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        TEXTMETRICA tm;
        m->itemHeight = GetTextMetricsA(dc, &tm) ? (UINT)tm.tmHeight : 14;
        if (old)
            SelectObject(dc, old);
        ReleaseDC(dialog, dc);
        // A dialog procedure's own return value only says the message was handled; the message's
        // result goes through DWLP_MSGRESULT.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *d = (const DRAWITEMSTRUCT *)lparam;
        if (d->CtlID != HL_COLOUR)
            return FALSE;
        dlg_draw_colour_item(d, 1, HS_FDIAGONAL);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case HL_SOUND:
            if (HIWORD(wparam) == BN_CLICKED)
                sound_button_cycle(dialog, HL_SOUND);
            return TRUE;
        case HL_TEST:
            if (HIWORD(wparam) == BN_CLICKED)
                sound_button_test(dialog, HL_SOUND);
            return TRUE;
        case HL_HELP:
            help_open(nullptr, nullptr, HL_HELP_TOPIC);
            return TRUE;
        case IDOK:
            // Without words the dialog stays open, with the focus back in the words box.
            if (!hl_read_line(dialog, (char *)GetWindowLongPtrA(dialog, DWLP_USER))) {
                sound_error_beep(0);
                return TRUE;
            }
            EndDialog(dialog, 1);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

int highlight_edit_run(HWND parent, char *line)
{
    // Only the 1 from IDOK counts as success; any other result is reported as 0.
    return dlg_run_modal(parent, 530, dlg_highlight_edit, (LPARAM)line) == 1 ? 1 : 0;
}
