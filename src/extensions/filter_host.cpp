// The native build has no controls: lists and dialog controls read as empty and take no
// lines; a window's text is freed in its record.
#ifndef _WIN32

#include "extensions/filter.h"
#include "app/services.h"
#include "win/window.h"

namespace {

int filter_host_kind(HWND) { return FILTER_CTL_NONE; }
int filter_host_count(HWND, int) { return 0; }
int filter_host_get(HWND, int, int, char *out) { return out[0] = 0; }
intptr_t filter_host_data(HWND, int) { return 0; }
int filter_host_add(HWND, int, const char *, intptr_t) { return 0; }
void filter_host_clear(HWND, int) {}
int filter_host_visible(HWND) { return 0; }
void filter_host_redraw(HWND, int) {}
void filter_host_reset_caret(HWND, int) {}
HWND filter_host_dialog_item(HWND, int) { return nullptr; }

void filter_host_clear_text(Window *w)
{
    win_free_text(w);
}

int filter_host_selected(HWND, int) { return 0; }

}  // namespace

FilterControlOps filter_system_controls()
{
    return {filter_host_kind,   filter_host_count,     filter_host_get,         filter_host_data,
            filter_host_add,    filter_host_clear,     filter_host_visible,     filter_host_redraw,
            filter_host_reset_caret, filter_host_dialog_item, filter_host_clear_text,
            filter_host_selected};
}

#endif
