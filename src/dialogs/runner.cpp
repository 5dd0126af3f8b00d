// The modal runner's choice of module; the window system is reached through a seam.
#include "dialogs/runner.h"

#include "core/resstr.h"
#include "core/seam.h"
#include "dialogs/services.h"

HWND dlg_modal_owner_hwnd = nullptr;
int dlg_modal_depth;
int dlg_placement_mode = 0;

HWND dlg_modal_owner()
{
    return dlg_modal_owner_hwnd;
}

void runner_set_seam(const RunnerSeam *seam)
{
    seam_put(seam);
}

static const RunnerSeam &runner()
{
    return seam_in_force(runner_system_seam);
}

INT_PTR dlg_run_modal(HWND parent, int template_id, DLGPROC proc, LPARAM param)
{
    dlg_modal_owner_hwnd = parent;
    dlg_modal_depth++;
    INT_PTR r = -1;
    // A dialog without a procedure would show a dead window: it is refused like a missing one.
    if (proc) {
        // The about box always comes from the program itself.
        if (template_id != 10 && res_language_module)
            r = runner().run(res_language_module, parent, template_id, proc, param);
        if (r == -1)
            r = runner().run(runner().own_module(), parent, template_id, proc, param);
    }
    if (r == -1)
        sound_error_beep(0);
    // A nested run replaced the owner; the outer dialog placed itself before it began.
    dlg_modal_owner_hwnd = nullptr;
    dlg_modal_depth--;
    return r;
}

INT_PTR dlg_run_modal_from_worker(HWND parent, int template_id, DLGPROC proc, LPARAM param)
{
    // Nothing of the user-interface thread is touched: no owner record, no error signal.
    INT_PTR r = -1;
    if (proc && template_id != 10 && res_language_module)
        r = runner().run(res_language_module, parent, template_id, proc, param);
    if (proc && r == -1)
        r = runner().run(runner().own_module(), parent, template_id, proc, param);
    return r;
}

#ifndef _WIN32
// The native build shows no dialogs: every run fails as a missing template does.
static INT_PTR runner_host_run(HMODULE, HWND, int, DLGPROC, LPARAM)
{
    return -1;
}

static HMODULE runner_host_module()
{
    return nullptr;
}

const RunnerSeam *runner_system_seam()
{
    static const RunnerSeam seam = {runner_host_run, runner_host_module};
    return &seam;
}
#endif
