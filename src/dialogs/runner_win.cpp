// The one modal runner of every dialog and the template cloner of paged dialogs: both
// prefer the language module's translated template and fall back to the program's own.
#include <windows.h>

#include <cstring>

#include "core/process.h"
#include "core/resstr.h"
#include "core/seam.h"
#include "dialogs/runner.h"
#include "dialogs/services.h"

// The cloner's work buffers (one user-interface thread).
static char runner_class[4150];
static char runner_text[4150];
// The copies of the clone that runs now, destroyed again when it fails part-way.
static HWND runner_copies[RUNNER_MAX_COPIES];
static int runner_copy_count;

static INT_PTR runner_win_run(HMODULE module, HWND parent, int template_id, DLGPROC proc, LPARAM param)
{
    // A module without the template would make the system look no further than it.
    if (!module || !FindResourceA(module, MAKEINTRESOURCEA(template_id), (LPCSTR)RT_DIALOG))
        return -1;
    return DialogBoxParamA(module, MAKEINTRESOURCEA(template_id), parent, proc, param);
}

static HMODULE runner_win_own_module()
{
    return app_instance_handle ? app_instance_handle : GetModuleHandleA(nullptr);
}

const RunnerSeam *runner_system_seam()
{
    static const RunnerSeam seam = {runner_win_run, runner_win_own_module};
    return &seam;
}

static const RunnerSeam &runner_win()
{
    return seam_in_force(runner_system_seam);
}

// One copy of a template's control in the receiving window: the text with its access keys
// turned into code 1 (a hidden page must not answer to them), started hidden.
static HWND runner_copy_control(HWND control, HWND receiver, HFONT font)
{
    runner_class[0] = runner_text[0] = 0;
    GetClassNameA(control, runner_class, sizeof runner_class);
    GetWindowTextA(control, runner_text, sizeof runner_text);
    for (char *p = runner_text; *p; ++p)
        if (*p == '&')
            *p = 1;
    DWORD ex_style = (DWORD)GetWindowLongPtrA(control, GWL_EXSTYLE);
    DWORD style = (DWORD)GetWindowLongPtrA(control, GWL_STYLE);
    int id = GetDlgCtrlID(control);
    RECT r;
    GetWindowRect(control, &r);
    if (!strcmp(runner_class, "ComboBox") || !strcmp(runner_class, "ComboBoxEx32")) {
        // The copy keeps the full height of its dropped-down list.
        RECT list = {};
        SendMessageA(control, CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)&list);
        if (list.bottom > list.top)
            r = list;
        if (style & CBS_DISABLENOSCROLL)
            style = (style & ~(DWORD)CBS_DISABLENOSCROLL) | WS_VSCROLL;
        ex_style |= WS_EX_CLIENTEDGE;
    } else if (!lstrcmpiA(runner_class, "ListBox")) {
        if (style & LBS_DISABLENOSCROLL)
            style = (style & ~(DWORD)LBS_DISABLENOSCROLL) | WS_VSCROLL;
        ex_style |= WS_EX_CLIENTEDGE;
    } else if (!strcmp(runner_class, "Edit") ||
               (app_libraries[LIB_RICHED20] && !strcmp(runner_class, "RichEdit20A"))) {
        style |= WS_CHILD | WS_TABSTOP;
    }
    style &= ~(DWORD)WS_VISIBLE;
    HWND copy = CreateWindowExA(ex_style, runner_class, runner_text, style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, receiver, (HMENU)(INT_PTR)id, runner_win_own_module(), nullptr);
    if (copy)
        SendMessageA(copy, WM_SETFONT, (WPARAM)font, 0);
    return copy;
}

INT_PTR QUIB_CALLBACK dlg_clone_proc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message != WM_INITDIALOG)
        return 0;
    HWND receiver = GetParent(dialog);
    HFONT font = (HFONT)SendDlgItemMessageA(receiver, 101, WM_GETFONT, 0, 0);
    runner_copy_count = 0;
    for (HWND c = GetWindow(dialog, GW_CHILD); c && runner_copy_count < RUNNER_MAX_COPIES;
         c = GetWindow(c, GW_HWNDNEXT)) {
        HWND copy = runner_copy_control(c, receiver, font);
        if (!copy) {
            EndDialog(dialog, -1);
            return 0;
        }
        runner_copies[runner_copy_count++] = copy;
    }
    EndDialog(dialog, IDOK);
    return 0;
}

static int runner_clone_from(HMODULE module, HWND parent, int template_id)
{
    runner_copy_count = 0;
    INT_PTR r = runner_win().run(module, parent, template_id, dlg_clone_proc, 0);
    if (r == IDOK)
        return 1;
    // A clone that failed part-way leaves nothing behind for the next module to double.
    for (int i = 0; i < runner_copy_count; ++i)
            DestroyWindow(runner_copies[i]);
    runner_copy_count = 0;
    return 0;
}

int dlg_clone_template(HWND parent, int template_id)
{
    if (res_language_module && runner_clone_from(res_language_module, parent, template_id))
        return 0;
    return runner_clone_from(runner_win().own_module(), parent, template_id) ? 0 : 1;
}

int dlg_end_on_cancel(HWND dialog, UINT message, WPARAM wparam)
{
    if (message != WM_CLOSE && !(message == WM_COMMAND && LOWORD(wparam) == IDCANCEL))
        return 0;
    EndDialog(dialog, 0);
    return 1;
}
