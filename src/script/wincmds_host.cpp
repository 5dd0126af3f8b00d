// The native build has no list boxes and no real windows: lists hold nothing, clearing frees
// the record's text, and /window and /renwin are not available.
#ifndef _WIN32

#include "script/commands.h"
#include "script/wincmds.h"
#include "win/window.h"

namespace {

int wincmds_host_count(HWND) { return 0; }
int wincmds_host_find(HWND, const char *) { return -1; }
int wincmds_host_add(HWND, int, const char *, intptr_t) { return -1; }
int wincmds_host_remove(HWND, int) { return -1; }
void wincmds_host_set_data(HWND, int, intptr_t) {}
void wincmds_host_select(HWND, int, int, int) {}
void wincmds_host_list(HWND) {}
int wincmds_host_sorted(HWND) { return 0; }
void wincmds_host_redraw(HWND, int) {}

// Does for the record what win_clear_buffer does for a real window. With side_list set, a custom
// window of subtype 2 is left as it is, since this build has no list to empty. Otherwise the text
// is freed, and activity and scrollMax return to 0 with it.
void wincmds_host_clear(HWND window, int side_list, int)
{
    Window *w = win_find_by_hwnd(window);
    if (!w || (w->kind == WIN_KIND_CUSTOM && w->subtype == 2 && side_list))
        return;
    w->activity = 0;
    win_free_text(w);
    w->scrollMax = 0;
}

int wincmds_host_page(Window *) { return 1; }

}  // namespace

WinContentOps wincmd_system_ops()
{
    // The values fill WinContentOps by position, so their order must match the struct's fields.
    // wincmds_host_list serves four of them: deselect_all, reset, caret_top and hold.
    return {wincmds_host_count,  wincmds_host_find,   wincmds_host_add,
            wincmds_host_remove, wincmds_host_set_data, wincmds_host_select, wincmds_host_list,
            wincmds_host_sorted, wincmds_host_list,  wincmds_host_redraw, wincmds_host_list,
            wincmds_host_clear,  wincmds_host_page,     wincmds_host_list};
}

int cmd_window(CommandContext *cmd)
{
    return cmd_not_available(cmd);
}

int cmd_renwin(CommandContext *cmd)
{
    return cmd_not_available(cmd);
}

#endif
