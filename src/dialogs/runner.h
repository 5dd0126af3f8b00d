// The one modal runner of every dialog and the template cloner of paged dialogs: both prefer
// the language module's translated template and fall back to the program's own.
#pragma once

#include "core/wintypes.h"

#ifndef _WIN32
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
#endif

// At most this many controls of one template are copied.
constexpr int RUNNER_MAX_COPIES = 256;

// The parent of the modal run in progress, else null.
extern HWND dlg_modal_owner_hwnd;

// What the runner asks of the window system. Tests install a recording one.
struct RunnerSeam {
    // Runs the module's template modally: the dialog's result, or -1 when the module has no
    // such template or the dialog could not be made.
    INT_PTR (*run)(HMODULE module, HWND parent, int template_id, DLGPROC proc, LPARAM param);
    // The program's own module.
    HMODULE (*own_module)();
};
// Null restores the system's.
void runner_set_seam(const RunnerSeam *seam);
const RunnerSeam *runner_system_seam();

// Copies the template's controls, hidden, into the parent: 0 when copied, 1 when neither
// the language module nor the program could.
int dlg_clone_template(HWND parent, int template_id);
// The procedure the cloner runs a template with: all its work is done at WM_INITDIALOG.
INT_PTR QUIB_CALLBACK dlg_clone_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Ends a modal dialog with 0 on Cancel (WM_COMMAND 2) or its close box: 1 when the message
// was one of those.
int dlg_end_on_cancel(HWND dialog, UINT message, WPARAM wparam);
