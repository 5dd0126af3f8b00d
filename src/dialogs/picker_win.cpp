// The pickers on Windows: the common file dialog with hooks (the DCC send panel, the picture
// preview, a sound played with Alt+OK) and the shell's folder browser.
#include <windows.h>

#include <cderr.h>
#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/options.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/sysutil.h"
#include "dialogs/picker.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "irc/services.h"
#include "media/services.h"
#include "net/dccchat.h"
#include "net/services.h"
#include "win/desktop.h"

namespace {

// Runs the Windows file dialog and folder browser for a PickerRun and leaves the user's choice in
// it. picker_system_seam hands out both runs. A file run fills an OPENFILENAMEA, publishes a stack
// PickerWin through picker_win and blocks in the dialog; the hook subclasses the dialog's frame,
// and the OK notification reaches picker_file_ok, which writes the tab list into the run. A folder
// run keeps its state in picker_browse in the same way, filled by its callback and its own frame
// procedure. Both states are single globals, so they describe one run of each kind at a time.
typedef BOOL(WINAPI *PickerOpenFn)(OPENFILENAMEA *);

constexpr UINT PICKER_FOCUS = WM_APP + 0x61;
constexpr UINT_PTR PICKER_PAINT_TIMER = 100;
// The name field holds the names in quotes: room for a list that passes the cap.
constexpr int PICKER_SPEC_SIZE = 32768;

// Lives on the stack of picker_system_file, zeroed, for one dialog. The hook window is our child
// panel; the frame is its parent, the dialog itself.
struct PickerWin {
    PickerRun *run;
    HWND frame;
    HWND hook;
    // The frame's procedure before ours. It is null before WM_INITDIALOG and again after
    // WM_DESTROY, and picker_frame_proc then falls back to the default procedure.
    WNDPROC frame_old;
    int placed;
    int counting;
    // Tells a list over the cap from a plain cancel, since picker_file_ok ends both through
    // IDCANCEL.
    int too_long;
    // Owned here: freed before each new load and when the hook window is destroyed.
    HBITMAP preview;
    int paint_pending;
};

// The window procedures find their run through this. It is set just before the dialog opens and
// null again once it has returned.
PickerWin *picker_win = nullptr;

// Looks the function up once and remembers a failure too, so later calls return null without
// another try. The library is not released, because the pointer into it stays in use.
PickerOpenFn picker_open_fn()
{
    static PickerOpenFn fn = nullptr;
    static int looked = 0;
    if (!looked) {
        looked = 1;
        if (HMODULE lib = LoadLibraryA("comdlg32.dll"))
            fn = (PickerOpenFn)(void *)GetProcAddress(lib, "GetOpenFileNameA");
    }
    return fn;
}

// The name field is either a plain edit (edt1) or a combo box (cmb13), so callers must cope with
// both kinds, and with null when neither is there.
HWND picker_name_field(HWND frame)
{
    HWND field = GetDlgItem(frame, edt1);
    return field ? field : GetDlgItem(frame, cmb13);
}

// The CDM messages answer with the length they need, or a negative number on failure. An answer of
// size or more counts as cut, so out holds either a whole text or nothing.
void picker_frame_text(HWND frame, UINT message, char *out, int size)
{
    out[0] = 0;
    LRESULT n = SendMessageA(frame, message, (WPARAM)size, (LPARAM)out);
    if (n < 0 || n >= size)
        out[0] = 0;
}

// What the name field holds: the names in quotes, or one name. The dialog's own report of it
// when the field cannot be read.
void picker_names_text(HWND frame, char *out, int size)
{
    out[0] = 0;
    if (HWND field = picker_name_field(frame)) {
        LRESULT n = SendMessageA(field, WM_GETTEXT, (WPARAM)size, (LPARAM)out);
        // A text of size - 1 characters fills the buffer and may have been cut, so it is dropped
        // like an empty one and the dialog is asked instead.
        if (n > 0 && n < size - 1)
            return;
        out[0] = 0;
    }
    picker_frame_text(frame, CDM_GETSPEC, out, size);
}

// The names of the name field, each with the folder in front unless it has its own.
template <typename Each> void picker_each_name(HWND frame, Each each)
{
    char folder[BUF_PATH];
    picker_frame_text(frame, CDM_GETFOLDERPATH, folder, sizeof folder);
    char *spec = (char *)malloc(PICKER_SPEC_SIZE);
    if (!spec)
        return;
    picker_names_text(frame, spec, PICKER_SPEC_SIZE);
    char list[BUF_LINE];
    int n = picker_collect(folder, spec, 1, list);
    free(spec);
    if (n <= 0)
        return;
    for (char *p = list; *p;) {
        char *tab = strchr(p, '\t');
        // The list is split in place: "a.txt\tb.txt" becomes "a.txt" for this pass, and p then
        // moves on to "b.txt". The last name has no tab and ends the loop.
        if (tab)
            *tab = 0;
        char path[BUF_PATH * 2];
        if (strpbrk(p, ":\\/"))
            snprintf(path, sizeof path, "%s", p);
        else
            snprintf(path, sizeof path, "%s\\%s", folder, p);
        each(path);
        if (!tab)
            break;
        p = tab + 1;
    }
}

// The count and size line of the DCC send panel.
void picker_show_count(PickerWin *w)
{
    // Reading and setting control texts sends messages that can lead back here; a nested call
    // returns at once and leaves the count to the one under way.
    if (w->counting)
        return;
    w->counting = 1;
    int count = 0;
    unsigned long long total = 0;
    picker_each_name(w->frame, [&](const char *path) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        // Names that do not exist and folders add neither to the count nor to the total, so a
        // half-typed name simply shows as nothing chosen.
        if (GetFileAttributesExA(path, GetFileExInfoStandard, &data) && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            count++;
            // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296 bytes. The
            // cast must come before the shift, or the high half would be lost.
            total += ((unsigned long long)data.nFileSizeHigh << 32) | data.nFileSizeLow;
        }
    });
    char count_text[BUF_LINE], size_text[BUF_LINE];
    picker_count_text(count, (double)total, count_text, size_text);
    SetDlgItemTextA(w->hook, PICKER_ID_COUNT, count_text);
    SetDlgItemTextA(w->hook, PICKER_ID_SIZE, size_text);
    w->counting = 0;
}

// Plays the one chosen file as a sound: 1 when it was one file.
int picker_play_one(PickerRun *run)
{
    if (run->count != 1)
        return 0;
    char path[BUF_PATH * 2];
    if (strpbrk(run->files, ":\\/"))
        snprintf(path, sizeof path, "%s", run->files);
    else
        snprintf(path, sizeof path, "%s\\%s", run->folder, run->files);
    sound_play(path, -1, conn_get_current());
    return 1;
}

// The names of the dialog's result buffer, in the name field's form: one full path, or the
// folder followed by names, each ended by a NUL.
void picker_names_from_result(const OPENFILENAMEA *ofn, char *folder, char *out, int size)
{
    out[0] = 0;
    const char *first = ofn ? ofn->lpstrFile : nullptr;
    if (!first || !*first)
        return;
    // A single choice is "C:\a\x.txt" followed by an empty string, and is copied as it is. Several
    // are "C:\a", "x.txt", "y.txt" and an empty string: the first becomes the folder and the rest
    // are written as "x.txt" "y.txt" in quotes, the form picker_collect reads.
    const char *next = first + strlen(first) + 1;
    if (!*next) {
        snprintf(out, (size_t)size, "%s", first);
        return;
    }
    buf_copy(folder, BUF_PATH, first);
    int at = 0;
    // snprintf returns the length it wanted to write, so at can pass size when a name is cut; the
    // loop test then stops before size - at goes negative.
    for (const char *p = next; *p && at < size - 4; p += strlen(p) + 1)
        at += snprintf(out + at, (size_t)(size - at), "\"%s\" ", p);
}

// The OK notification: 1 keeps the dialog open.
int picker_file_ok(PickerWin *w, const OPENFILENAMEA *ofn)
{
    PickerRun *run = w->run;
    char *spec = (char *)malloc(PICKER_SPEC_SIZE);
    if (!spec)
        return 1;
    picker_frame_text(w->frame, CDM_GETFOLDERPATH, run->folder, sizeof run->folder);
    picker_names_text(w->frame, spec, PICKER_SPEC_SIZE);
    if (!spec[0])
        picker_names_from_result(ofn, run->folder, spec, PICKER_SPEC_SIZE);
    // An empty name or a pattern is not a choice of files: the dialog deals with it, and the run's
    // list is not written.
    if (!spec[0] || strpbrk(spec, "*?")) {
        free(spec);
        return 0;
    }
    run->count = picker_collect(run->folder, spec, run->multiple, run->files);
    free(spec);
    if (run->count < 0) {
        // Too many to hand back: the run fails with every buffer empty.
        w->too_long = 1;
        run->files[0] = 0;
        // Posted rather than sent, so that this notification finishes before the dialog closes.
        // Returning 1 refuses the OK, and picker_system_file turns too_long into -1.
        PostMessageA(w->frame, WM_COMMAND, IDCANCEL, 0);
        return 1;
    }
    // GetKeyState sets the top bit of its short result while a key is down, which makes the value
    // negative.
    const int alt = GetKeyState(VK_MENU) < 0;
    if (run->mode != 2) {
        if (alt && picker_play_one(run)) {
            // Playing leaves the dialog open, so the list is emptied again; it must hold names
            // only when the run ends with OK.
            run->files[0] = 0;
            return 1;
        }
        return 0;
    }
    char nick[BUF_NAME] = "";
    GetDlgItemTextA(w->hook, PICKER_ID_NICK, nick, sizeof nick);
    // Spaces around the nick are trimmed: "  bob " starts at "bob ", and the loop from the end
    // cuts it to "bob". A nick of spaces alone ends up empty and is refused below.
    char *start = nick;
    while (*start == ' ')
        start++;
    size_t n = strlen(start);
    while (n && start[n - 1] == ' ')
        start[--n] = 0;
    if (!*start) {
        SetFocus(GetDlgItem(w->hook, PICKER_ID_NICK));
        sound_error_beep(0);
        run->files[0] = 0;
        return 1;
    }
    buf_copy(run->nick, start);
    // The three switches are stored before the checks that follow, so they are kept even when the
    // dialog stays open or is cancelled later. The packet size is stored only on the sending path
    // below.
    option_set(OPT_DCC_SEND_MINIMISED_DEFAULT, IsDlgButtonChecked(w->hook, PICKER_ID_MINIMISE) == BST_CHECKED);
    option_set(OPT_DCC_FAST_SEND, IsDlgButtonChecked(w->hook, PICKER_ID_FAST) == BST_CHECKED);
    option_set(OPT_DCC_SEND_OFFER_SWITCH, IsDlgButtonChecked(w->hook, PICKER_ID_BLANKS) == BST_CHECKED);
    if (!run->count) {
        HWND list = GetDlgItem(w->frame, lst2);
        SetFocus(list ? list : GetDlgItem(w->frame, lst1));
        return 1;
    }
    // Alt alone asks to play the file, but Alt with S held still sends.
    if (!alt || GetKeyState('S') < 0) {
        int at = (int)SendDlgItemMessageA(w->hook, PICKER_ID_PACKET, CB_GETCURSEL, 0, 0);
        // Position 3 gives 512 << 3, or 4096. With nothing selected the list answers -1, and the
        // option keeps its value.
        if (at >= 0)
            option_set(OPT_DCC_PACKET_SIZE, dcc_packet_size_round(picker_packet_size(at)));
        return 0;
    }
    if (picker_play_one(run)) {
        run->files[0] = 0;
        return 1;
    }
    return 0;
}

// Fills the panel from the options and the list of nicks. A nick already in the run goes before
// the first remembered one, and the field stays empty when there is neither.
void picker_dcc_panel_init(PickerWin *w)
{
    HWND nick = GetDlgItem(w->hook, PICKER_ID_NICK);
    for (TextLine *l = dcc_nicks; l; l = l->next)
        SendMessageA(nick, CB_ADDSTRING, 0, (LPARAM)l->text);
    const char *preset = w->run->nick[0] ? w->run->nick : (dcc_nicks ? dcc_nicks->text : "");
    SetWindowTextA(nick, preset);
    HWND packet = GetDlgItem(w->hook, PICKER_ID_PACKET);
    const int current = option_get(OPT_DCC_PACKET_SIZE);
    int selected = 0;
    for (int i = 0; i < PICKER_PACKET_SIZES; i++) {
        char text[16];
        snprintf(text, sizeof text, "%d", picker_packet_size(i));
        SendMessageA(packet, CB_ADDSTRING, 0, (LPARAM)text);
        // A stored size of 4096 matches at position 3; a size that matches no entry leaves
        // position 0, which is 512.
        if (picker_packet_size(i) == current)
            selected = i;
    }
    SendMessageA(packet, CB_SETCURSEL, (WPARAM)selected, 0);
    char text[BUF_LINE];
    SetDlgItemTextA(w->hook, PICKER_ID_COUNT, res_string(PICKER_STR_NO_FILE, text));
    SetDlgItemTextA(w->hook, PICKER_ID_SIZE, res_string(PICKER_STR_NO_BYTES, text));
    CheckDlgButton(w->hook, PICKER_ID_MINIMISE, option_get(OPT_DCC_SEND_MINIMISED_DEFAULT) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(w->hook, PICKER_ID_FAST, option_get(OPT_DCC_FAST_SEND) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(w->hook, PICKER_ID_BLANKS, option_get(OPT_DCC_SEND_OFFER_SWITCH) ? BST_CHECKED : BST_UNCHECKED);
}

// ---- Preview ----------------------------------------------------------------------------------

void picker_preview_free(PickerWin *w)
{
    if (w->preview)
        DeleteObject(w->preview);
    w->preview = nullptr;
}

// Expects w->preview to be null on entry, since a bitmap still held there would be overwritten.
// picker_preview_load frees it first and stops at the first success.
int picker_try_picture(PickerWin *w, const char *path)
{
    if (!file_exists(path, FILE_EXISTS_FILE))
        return 0;
    image_load(path, &w->preview, GetSysColor(COLOR_3DFACE), 0);
    return w->preview != nullptr;
}

// Gathers a burst of paint messages into one drawing 50 ms later, after the dialog has painted
// itself. Requests that come while the timer runs are dropped.
void picker_preview_paint_soon(PickerWin *w)
{
    if (w->paint_pending)
        return;
    w->paint_pending = 1;
    SetTimer(w->hook, PICKER_PAINT_TIMER, 50, nullptr);
}

// The old bitmap goes first, so an empty name or a file that does not load leaves none, and the
// drawing then fills the area with the background colour instead of keeping the last picture.
void picker_preview_load(PickerWin *w)
{
    picker_preview_free(w);
    char name[BUF_PATH] = "", folder[BUF_PATH] = "", path[BUF_PATH * 2];
    if (HWND field = picker_name_field(w->frame))
        GetWindowTextA(field, name, BUF_PATH_CAP + 1);
    picker_frame_text(w->frame, CDM_GETFOLDERPATH, folder, sizeof folder);
    if (name[0]) {
        if (strpbrk(name, ":") || name[0] == '\\')
            snprintf(path, sizeof path, "%s", name);
        else
            snprintf(path, sizeof path, "%s\\%s", folder, name);
        char tries[PICKER_PREVIEW_TRIES][BUF_PATH];
        int n = picker_preview_candidates(path, tries);
        for (int i = 0; i < n && !w->preview; i++)
            picker_try_picture(w, tries[i]);
    }
    InvalidateRect(w->hook, nullptr, FALSE);
    picker_preview_paint_soon(w);
}

void picker_preview_draw(PickerWin *w)
{
    const COLORREF background = colour_rgb(colour_ref(COLOUR_BACKGROUND));
    if (w->preview) {
        dlg_draw_picture(w->hook, PICKER_ID_PICTURE, w->preview, 1, 1, 0, background, 0);
        return;
    }
    HWND area = GetDlgItem(w->hook, PICKER_ID_PICTURE);
    RECT r;
    if (!area || !GetWindowRect(area, &r))
        return;
    MapWindowPoints(nullptr, w->hook, (POINT *)&r, 2);
    if (HDC dc = GetDC(w->hook)) {
        HBRUSH brush = CreateSolidBrush(background);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        ReleaseDC(w->hook, dc);
    }
}

void picker_preview_layout(PickerWin *w)
{
    // The shell's view stands in the place of the list placeholder when it is there.
    HWND list = GetDlgItem(w->frame, lst2);
    if (!list)
        list = GetDlgItem(w->frame, lst1);
    HWND area = GetDlgItem(w->hook, PICKER_ID_PICTURE);
    if (!list || !area)
        return;
    RECT lr;
    GetWindowRect(list, &lr);
    MapWindowPoints(nullptr, w->frame, (POINT *)&lr, 2);
    const int width = lr.right - lr.left, height = lr.bottom - lr.top;
    // The list keeps two thirds and the picture gets the rest: a width of 600 leaves 400 for the
    // list and 200 for the picture, which starts 7 pixels further on and is 190 wide.
    const int kept = width * 2 / 3, third = width - kept;
    SetWindowPos(list, nullptr, 0, 0, kept, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The panel covers the frame's client area, so the picture can sit beside the list.
    RECT client;
    GetClientRect(w->frame, &client);
    SetWindowPos(w->hook, nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    POINT at = {lr.left + kept + 7, lr.top + 10};
    // Must follow the resize above: the picture's position is relative to the panel, which has
    // only now been moved to the frame's corner.
    MapWindowPoints(w->frame, w->hook, &at, 1);
    SetWindowPos(area, HWND_TOP, at.x, at.y, third > 10 ? third - 10 : 1, height > 20 ? height - 20 : 1,
                 SWP_NOACTIVATE);
    ShowWindow(area, SW_SHOWNA);
    // The preview mode is placed here, after its layout; picker_frame_proc leaves mode 6 out when
    // the frame is first shown.
    dlg_place(w->frame, w->run->placement);
}

// ---- Hooks ------------------------------------------------------------------------------------

void picker_ready(PickerWin *w)
{
    // The folder combo is narrowed where it runs into the tool bar beside it.
    HWND look = GetDlgItem(w->frame, cmb2), tools = GetDlgItem(w->frame, 1088);
    if (look && tools) {
        RECT a, b;
        GetWindowRect(look, &a);
        GetWindowRect(tools, &b);
        // True when the two overlap on one row. With the combo from 100 to 400 and the tool bar
        // starting at 350, the new width is 350 - 1 - 100 = 249, so the combo ends just before the
        // bar.
        if (a.right > b.left && a.left < b.left && a.top < b.bottom && b.top < a.bottom) {
            MapWindowPoints(nullptr, w->frame, (POINT *)&a, 2);
            MapWindowPoints(nullptr, w->frame, (POINT *)&b, 2);
            SetWindowPos(look, nullptr, 0, 0, b.left - 1 - a.left, a.bottom - a.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    char text[BUF_LINE] = "";
    const PickerRun *run = w->run;
    // The caller's text wins over the mode's own. Modes other than 2 and 3 without one leave the
    // text empty, and the button keeps the dialog's label.
    if (run->ok_text)
        buf_copy(text, run->ok_text);
    else if (run->mode == 2)
        res_string(PICKER_STR_SEND, text);
    else if (run->mode == 3)
        res_string(PICKER_STR_SAVE, text);
    if (text[0])
        SendMessageA(w->frame, CDM_SETCONTROLTEXT, IDOK, (LPARAM)text);
    // The rest waits until the dialog has laid out its own controls.
    PostMessageA(w->hook, PICKER_FOCUS, 0, 0);
}

LRESULT CALLBACK picker_frame_proc(HWND frame, UINT message, WPARAM wparam, LPARAM lparam)
{
    PickerWin *w = picker_win;
    if (!w || !w->frame_old)
        return DefWindowProcA(frame, message, wparam, lparam);
    switch (message) {
    case WM_SHOWWINDOW:
        if (wparam && !w->placed) {
            w->placed = 1;
            if (w->run->mode == 2) {
                dlg_place(frame, dlg_placement_mode);
                dlg_file_placement_done();
            } else if (w->run->mode != 6) {
                dlg_place(frame, w->run->placement);
            }
        }
        break;
    case WM_HELP:
        // Answered here, so the dialog's own help handling does not see it.
        return TRUE;
    case WM_COMMAND: {
        // Typing a name counts it (DCC send) or previews it, as a selection in the list does.
        HWND field = picker_name_field(frame);
        const int code = HIWORD(wparam);
        if (field && (HWND)lparam == field && (code == CBN_EDITCHANGE || code == EN_CHANGE) &&
            (w->run->mode == 2 || w->run->mode == 6)) {
            // The dialog handles the change first, and the count or preview then reads the field.
            // Returning here keeps the message from being passed on twice.
            LRESULT r = CallWindowProcA(w->frame_old, frame, message, wparam, lparam);
            if (w->run->mode == 2)
                picker_show_count(w);
            else
                picker_preview_load(w);
            return r;
        }
        break;
    }
    case WM_ACTIVATE:
        if (w->run->mode == 2)
            help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, PICKER_HELP_DCC);
        break;
    default:
        break;
    }
    return CallWindowProcA(w->frame_old, frame, message, wparam, lparam);
}

// The hook behind all three entry points; run->mode tells them apart. A result of 0 lets the
// dialog go on with its own handling.
UINT_PTR picker_hook_common(HWND hook, UINT message, WPARAM wparam, LPARAM lparam)
{
    PickerWin *w = picker_win;
    if (message == WM_INITDIALOG) {
        if (!w)
            return TRUE;
        w->hook = hook;
        w->frame = GetParent(hook);
        w->frame_old = (WNDPROC)SetWindowLongPtrA(w->frame, GWLP_WNDPROC, (LONG_PTR)picker_frame_proc);
        if (w->run->mode == 2)
            picker_dcc_panel_init(w);
        return TRUE;
    }
    if (!w || hook != w->hook)
        return 0;
    switch (message) {
    case WM_DESTROY:
        KillTimer(hook, PICKER_PAINT_TIMER);
        picker_preview_free(w);
        // Our procedure must come off the frame before picker_win is cleared and the PickerWin
        // leaves the stack.
        if (w->frame_old)
            SetWindowLongPtrA(w->frame, GWLP_WNDPROC, (LONG_PTR)w->frame_old);
        w->frame_old = nullptr;
        return 0;
    case PICKER_FOCUS:
        if (w->run->mode == 6) {
            picker_preview_layout(w);
            picker_preview_load(w);
        }
        if (w->run->mode == 2) {
            if (!w->run->nick[0])
                SetFocus(GetDlgItem(hook, PICKER_ID_NICK));
        } else if (HWND field = picker_name_field(w->frame)) {
            SetFocus(field);
            // The field may be an edit or a combo box, and each has its own message for selecting
            // the whole text, so both are sent.
            SendMessageA(field, EM_SETSEL, 0, -1);
            SendMessageA(field, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        }
        return TRUE;
    case WM_TIMER:
        if (wparam == PICKER_PAINT_TIMER) {
            // A window timer repeats until it is killed, and this drawing is wanted once per
            // request.
            KillTimer(hook, PICKER_PAINT_TIMER);
            w->paint_pending = 0;
            picker_preview_draw(w);
            return TRUE;
        }
        return 0;
    case WM_PAINT:
    case WM_ERASEBKGND:
    case WM_NCPAINT:
        if (w->run->mode == 6)
            picker_preview_paint_soon(w);
        return 0;
    case WM_NOTIFY: {
        const OFNOTIFYA *note = (const OFNOTIFYA *)lparam;
        switch (note->hdr.code) {
        case CDN_INITDONE:
            picker_ready(w);
            return 0;
        case CDN_SELCHANGE:
            if (w->run->mode == 2)
                picker_show_count(w);
            else if (w->run->mode == 6)
                picker_preview_load(w);
            return 0;
        case CDN_FOLDERCHANGE:
            if (w->run->mode == 2 || w->run->mode == 6) {
                // The old names belong to the folder just left; kept, they would be joined to the
                // new one and counted or previewed there.
                if (HWND field = picker_name_field(w->frame))
                    SetWindowTextA(field, "");
            }
            if (w->run->mode == 2)
                picker_show_count(w);
            return 0;
        case CDN_FILEOK:
            // A dialog procedure answers a notification through DWLP_MSGRESULT: a nonzero value
            // there refuses the OK. TRUE tells the system that the value has been set.
            SetWindowLongPtrA(hook, DWLP_MSGRESULT, picker_file_ok(w, note->lpOFN));
            return TRUE;
        default:
            return 0;
        }
    }
    default:
        return 0;
    }
}

}  // namespace

UINT_PTR CALLBACK picker_hook_plain(HWND hook, UINT message, WPARAM wparam, LPARAM lparam)
{
    return picker_hook_common(hook, message, wparam, lparam);
}

UINT_PTR CALLBACK picker_hook_dcc_send(HWND hook, UINT message, WPARAM wparam, LPARAM lparam)
{
    return picker_hook_common(hook, message, wparam, lparam);
}

UINT_PTR CALLBACK picker_hook_preview(HWND hook, UINT message, WPARAM wparam, LPARAM lparam)
{
    return picker_hook_common(hook, message, wparam, lparam);
}

// ---- Folder browser ---------------------------------------------------------------------------

int CALLBACK picker_browse_callback(HWND browser, UINT message, LPARAM lparam, LPARAM data);

namespace {

// Takes hover tracking and single expansion off the folder tree, so that selecting one branch does
// not collapse another. TRUE keeps the enumeration going.
BOOL CALLBACK picker_untrack_tree(HWND child, LPARAM)
{
    char cls[32] = "";
    GetClassNameA(child, cls, sizeof cls);
    if (!strcmp(cls, WC_TREEVIEWA)) {
        LONG_PTR style = GetWindowLongPtrA(child, GWL_STYLE);
        SetWindowLongPtrA(child, GWL_STYLE, style & ~(LONG_PTR)(TVS_TRACKSELECT | TVS_SINGLEEXPAND));
    }
    return TRUE;
}

// The browser while it runs: its window procedure before ours, the run and the selection.
struct PickerBrowse {
    WNDPROC old;
    PickerRun *run;
    // The path of the tree's current item, empty when the item has no place in the file system.
    char selected[MAX_PATH];
    char typed[BUF_PATH];   // a typed folder that exists: the choice
};
// Shared by the callback and the frame procedure, and cleared before and after each run so that a
// folder typed in an earlier one cannot become the choice.
PickerBrowse picker_browse;

// A typed folder: absolute, or inside the selected one. 1 with the path when it exists.
int picker_typed_folder(const char *typed, char *path, int size)
{
    if (strchr(typed, ':') || typed[0] == '\\')
        snprintf(path, (size_t)size, "%s", typed);
    else
        snprintf(path, (size_t)size, "%s\\%s", picker_browse.selected, typed);
    return file_exists(path, FILE_EXISTS_FOLDER);
}

// Validates a typed folder where the system does not: a folder that does not exist keeps the
// browser open with the refusal shown; one that does becomes the selection.
LRESULT CALLBACK picker_browse_frame_proc(HWND browser, UINT message, WPARAM wparam, LPARAM lparam)
{
    WNDPROC old = picker_browse.old;
    if (message == WM_COMMAND && LOWORD(wparam) == IDOK && picker_browse.run) {
        char typed[MAX_PATH] = "";
        if (HWND edit = FindWindowExA(browser, nullptr, "Edit", nullptr))
            GetWindowTextA(edit, typed, sizeof typed);
        const char *name = strrchr(picker_browse.selected, '\\');
        name = name ? name + 1 : picker_browse.selected;
        // The field counts as typed only if it differs from the selection: with "C:\docs\work"
        // selected, both "work" and the full path leave the tree's choice in force.
        if (typed[0] && !text_equal_nocase(typed, name) && !text_equal_nocase(typed, picker_browse.selected)) {
            char path[BUF_PATH];
            if (!picker_typed_folder(typed, path, sizeof path)) {
                picker_browse_callback(browser, BFFM_VALIDATEFAILEDA, (LPARAM)typed, (LPARAM)picker_browse.run);
                // The OK is not passed on, which is what keeps the browser open.
                return 0;
            }
            buf_copy(picker_browse.typed, path);
            SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, (LPARAM)path);
        }
    }
    // The local copy of the old procedure still gets this last message below, after ours has been
    // taken off.
    if (message == WM_DESTROY && old)
        SetWindowLongPtrA(browser, GWLP_WNDPROC, (LONG_PTR)old);
    return old ? CallWindowProcA(old, browser, message, wparam, lparam) : DefWindowProcA(browser, message, wparam, lparam);
}

}  // namespace

// Subclasses the browser once it is ready, follows the selection and shows the refusal of a
// folder. Only the failed validation returns 1, which keeps the browser open.
int CALLBACK picker_browse_callback(HWND browser, UINT message, LPARAM lparam, LPARAM data)
{
    PickerRun *run = (PickerRun *)data;
    switch (message) {
    case BFFM_INITIALIZED:
        EnumChildWindows(browser, picker_untrack_tree, 0);
        picker_browse.run = run;
        picker_browse.old = (WNDPROC)SetWindowLongPtrA(browser, GWLP_WNDPROC, (LONG_PTR)picker_browse_frame_proc);
        SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, (LPARAM)run->start.folder);
        dlg_place(browser, run->placement);
        break;
    case BFFM_SELCHANGED: {
        char path[MAX_PATH] = "";
        if (!lparam || !SHGetPathFromIDListA((PCIDLIST_ABSOLUTE)lparam, path))
            path[0] = 0;
        buf_copy(picker_browse.selected, sizeof picker_browse.selected, path);
        SendMessageA(browser, BFFM_SETSTATUSTEXTA, 0, (LPARAM)path);
        break;
    }
    case BFFM_VALIDATEFAILEDA: {
        char text[BUF_LINE];
        SendMessageA(browser, BFFM_SETSTATUSTEXTA, 0, (LPARAM)res_string(PICKER_STR_NO_FOLDER, text));
        return 1;
    }
    default:
        break;
    }
    return 0;
}

namespace {

// An owner that is missing, destroyed, minimised or hidden is replaced by the main window, so the
// dialog does not hang on a window the user cannot see.
HWND picker_owner(HWND owner)
{
    if (!owner || !IsWindow(owner) || IsIconic(owner) || !IsWindowVisible(owner))
        return app_frame_hwnd;
    return owner;
}

// A held mouse button would reach the dialog as a click or drag.
void picker_release_buttons()
{
    if (GetKeyState(VK_LBUTTON) >= 0 && GetKeyState(VK_RBUTTON) >= 0)
        return;
    BYTE keys[256];
    if (!GetKeyboardState(keys))
        return;
    // Changes only this thread's table of key states, not the buttons themselves.
    keys[VK_LBUTTON] = keys[VK_RBUTTON] = 0;
    SetKeyboardState(keys);
}

int picker_system_folder(PickerRun *run)
{
    picker_release_buttons();
    char label[BUF_PATH + 2];
    snprintf(label, sizeof label, "%s:", run->title);
    BROWSEINFOA info{};
    info.hwndOwner = picker_owner(run->owner);
    info.lpszTitle = label;
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_VALIDATE | BIF_STATUSTEXT | BIF_RETURNONLYFSDIRS;
    info.lpfn = picker_browse_callback;
    info.lParam = (LPARAM)run;
    // The browser's new style needs OLE on this thread. Each successful call, also one that finds
    // it already initialised, must be matched by OleUninitialize.
    const HRESULT ole = OleInitialize(nullptr);
    char saved[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof saved, saved);
    picker_browse = PickerBrowse{};
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&info);
    char typed[BUF_PATH];
    // Copied out before the shared state is cleared. It is used only when the browser returns an
    // item, so a cancel after typing a folder chooses nothing.
    buf_copy(typed, picker_browse.typed);
    picker_browse = PickerBrowse{};
    if (saved[0])
        SetCurrentDirectoryA(saved);
    int result = 0;
    if (chosen) {
        char path[MAX_PATH] = "";
        if (typed[0]) {
            buf_copy(run->folder, typed);
            result = 1;
        } else if (SHGetPathFromIDListA(chosen, path) && path[0]) {
            buf_copy(run->folder, path);
            result = 1;
        }
        CoTaskMemFree(chosen);
    }
    if (SUCCEEDED(ole))
        OleUninitialize();
    return result;
}

// The language module is used only if it holds this dialog template; otherwise the program's own
// copy serves.
HMODULE picker_template_module(int template_id)
{
    if (res_language_module && FindResourceA(res_language_module, MAKEINTRESOURCEA(template_id), (LPCSTR)RT_DIALOG))
        return res_language_module;
    return GetModuleHandleA(nullptr);
}

int picker_system_file(PickerRun *run)
{
    PickerOpenFn open = picker_open_fn();
    if (!open) {
        sound_error_beep(0);
        return 0;
    }
    picker_release_buttons();
    // Zeroed and two bytes longer than the size the dialog is told, so the list stays ended by
    // NULs even when it is full.
    char *file = (char *)calloc(1, PICKER_LIST_CAP + 2);
    if (!file)
        return 0;
    buf_copy(file, PICKER_LIST_CAP + 1, run->start.name);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = picker_owner(run->owner);
    ofn.lpstrFilter = run->filters;
    ofn.nFilterIndex = (DWORD)run->start.filter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = PICKER_LIST_CAP;
    ofn.lpstrInitialDir = run->start.folder;
    ofn.lpstrTitle = run->title[0] ? run->title : nullptr;
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NONETWORKBUTTON |
                OFN_DONTADDTORECENT;
    // The preview is laid out once, at the start, so that mode gets no resizable frame.
    if (run->mode != 6)
        ofn.Flags |= OFN_ENABLESIZING;
    if (!run->may_be_missing)
        ofn.Flags |= OFN_FILEMUSTEXIST;
    if (run->multiple)
        ofn.Flags |= OFN_ALLOWMULTISELECT;
    int template_id = run->mode == 2 ? PICKER_TEMPLATE_DCC : run->mode == 6 ? PICKER_TEMPLATE_PREVIEW : 0;
    ofn.lpfnHook = run->mode == 2 ? picker_hook_dcc_send : run->mode == 6 ? picker_hook_preview : picker_hook_plain;
    if (template_id) {
        ofn.Flags |= OFN_ENABLETEMPLATE;
        ofn.hInstance = picker_template_module(template_id);
        ofn.lpTemplateName = MAKEINTRESOURCEA(template_id);
    }
    PickerWin w{};
    w.run = run;
    picker_win = &w;
    char saved[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof saved, saved);
    const BOOL ok = open(&ofn);
    // Read straight after the call, before anything else can change it. A buffer too small for the
    // dialog's own list is reported as -1, like a list over our cap.
    const DWORD error = ok ? 0 : CommDlgExtendedError();
    if (saved[0])
        SetCurrentDirectoryA(saved);
    picker_win = nullptr;
    free(file);
    if (w.too_long || error == FNERR_BUFFERTOOSMALL) {
        run->files[0] = 0;
        return -1;
    }
    // The choice is what picker_file_ok left in the run, not the dialog's buffer, so an OK that
    // produced no list counts as cancelled.
    if (!ok || !run->files[0]) {
        run->files[0] = 0;
        return 0;
    }
    return 1;
}

}  // namespace

const PickerSeam *picker_system_seam()
{
    static const PickerSeam system = {picker_system_file, picker_system_folder};
    return &system;
}
