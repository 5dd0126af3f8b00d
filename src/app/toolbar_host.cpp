// The native build has no toolbar window: no data, and the buttons hold no pictures.
#ifndef _WIN32

#include "app/toolbar.h"
#include "app/toolbarcmd.h"

HWND toolbar_hwnd = nullptr;

int toolbar_layout() { return 0; }
int toolbar_thickness() { return 0; }
int toolbar_on_command(int) { return 0; }

// There is nothing to release here, but toolbar_delete and toolbar_free_data call this for their
// buttons, so the handles are still cleared.
void toolbar_free_pictures(ToolbarButton *button)
{
    button->bitmap = nullptr;
    button->icon = nullptr;
}

namespace {

// With null data the array functions give their "none" results, -1 or 0.
ToolbarData *toolbar_host_data() { return nullptr; }
void toolbar_host_invalidate(int) {}
void toolbar_host_update() {}
int toolbar_host_init(int) { return 0; }
int toolbar_host_builtin_icon(int, HICON *) { return 0; }
int toolbar_host_picture(const char *, HBITMAP *, int *, int *) { return 0; }
int toolbar_host_icon(const char *, int, int, HICON *, int *, int *) { return 0; }
int toolbar_host_crop(HBITMAP *, int, int, int, int) { return 0; }
// The Windows counterpart gives -1 when no such window exists and 0 when copying its picture
// fails.
int toolbar_host_window_picture(const char *, HBITMAP *, int *, int *) { return -1; }

}  // namespace

ToolbarOps toolbar_system_ops()
{
    // The functions are matched by position, so their order must follow the members of ToolbarOps.
    return {toolbar_host_data,         toolbar_host_invalidate, toolbar_host_update,
            toolbar_host_init,         toolbar_host_builtin_icon, toolbar_host_picture,
            toolbar_host_icon,         toolbar_host_crop,         toolbar_host_window_picture};
}

#endif
