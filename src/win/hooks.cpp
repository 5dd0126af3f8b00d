// The neutral answers of the window floor's hooks: a record's end touches no log and no nick
// list, fonts have the system's code page, no dialog or toolbar is there to place by, and a
// paste goes on unasked, as it does when its confirmation is off.
#include "win/hooks.h"

namespace {

void win_hooks_no_log_update(Window *, ServerConnection *, int) {}
void win_hooks_no_log_close(Window *, int) {}
void win_hooks_no_nicklist(Window *) {}
int win_hooks_system_codepage(Window *) { return 0; }
#ifdef _WIN32
HWND win_hooks_no_window() { return nullptr; }
HWND win_hooks_no_parent(HWND) { return nullptr; }
void win_hooks_no_placement() {}
int win_hooks_paste_unasked(HWND, const char *, const char *) { return 1; }
int win_hooks_no_theme(HWND) { return 0; }
#endif

// Constant, so that the slots hold their answers before any other file's initialisation.
constexpr WinHooks win_neutral = {
    win_hooks_no_log_update, win_hooks_no_log_close, win_hooks_no_nicklist, win_hooks_system_codepage,
#ifdef _WIN32
    win_hooks_no_window, win_hooks_no_parent, win_hooks_no_window, win_hooks_no_window, win_hooks_no_placement,
    win_hooks_paste_unasked, win_hooks_no_theme,
#endif
};

}  // namespace

const WinHooks win_hooks_neutral = win_neutral;
WinHooks win_hooks = win_neutral;

const char *win_hooks_unfilled()
{
    const WinHooks &h = win_hooks, &n = win_hooks_neutral;
    if (h.log_update_files == n.log_update_files) return "log_update_files";
    if (h.log_close == n.log_close) return "log_close";
    if (h.nicklist_free_all == n.nicklist_free_all) return "nicklist_free_all";
    if (h.font_codepage == n.font_codepage) return "font_codepage";
#ifdef _WIN32
    if (h.modal_owner == n.modal_owner) return "modal_owner";
    if (h.dialog_parent == n.dialog_parent) return "dialog_parent";
    if (h.options_dialog == n.options_dialog) return "options_dialog";
    if (h.toolbar == n.toolbar) return "toolbar";
    if (h.placement_done == n.placement_done) return "placement_done";
    if (h.ask_paste == n.ask_paste) return "ask_paste";
    if (h.theme_active == n.theme_active) return "theme_active";
#endif
    return nullptr;
}
