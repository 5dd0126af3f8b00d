// Background pictures of the toolbar, its buttons, the switchbar and the treebar: the file is
// loaded once into `picture`, `tiled` is a copy of it grown to the bar's size (the tool
// buttons keep the picture's size, since they cut strips out of it), and the [background]
// key remembers the file across starts.
#include "media/barbg.h"

#include "core/files.h"
#include "core/ini.h"
#include "core/resstr.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "media/services.h"

#include <cstring>

BarBackground bar_background_toolbar = {nullptr, "toolbar"};
BarBackground bar_background_toolbuttons = {nullptr, "toolbuttons"};
BarBackground bar_background_switchbar = {nullptr, "switchbar"};
BarBackground bar_background_treebar = {nullptr, "treebar"};

namespace {

const BarBackgroundSeam *barbg_seam_in_use;

const BarBackgroundSeam &barbg_sys()
{
    return barbg_seam_in_use ? *barbg_seam_in_use : *bar_background_system_seam();
}

void barbg_drop_bitmaps(BarBackground *bar)
{
    if (bar->tiled && bar->tiled != bar->picture)
        barbg_sys().destroy(bar->tiled);
    if (bar->picture)
        barbg_sys().destroy(bar->picture);
    bar->picture = bar->tiled = nullptr;
}

void barbg_repaint(BarBackground *bar)
{
    if (bar->hwnd)
        barbg_sys().repaint(bar->hwnd);
    // The switchbar shares the toolbar's edge, so a changed toolbar repaints it too.
    if (bar == &bar_background_toolbar && bar_background_switchbar.hwnd)
        barbg_sys().repaint(bar_background_switchbar.hwnd);
}

#ifndef _WIN32
HBITMAP barbg_host_load(const char *)
{
    return nullptr;
}
int barbg_host_size(HBITMAP, int *, int *)
{
    return 0;
}
HBITMAP barbg_host_tile(HBITMAP, int, int, int, int)
{
    return nullptr;
}
void barbg_host_destroy(HBITMAP) {}
int barbg_host_client_size(HWND, int *, int *)
{
    return 0;
}
void barbg_host_repaint(HWND) {}
const BarBackgroundSeam barbg_host_seam = {barbg_host_load,    barbg_host_size,        barbg_host_tile,
                                           barbg_host_destroy, barbg_host_client_size, barbg_host_repaint};
#endif

}  // namespace

#ifndef _WIN32
// The host build has no window system: nothing loads.
const BarBackgroundSeam *bar_background_system_seam()
{
    return &barbg_host_seam;
}
#endif

void bar_background_set_seam(const BarBackgroundSeam *seam)
{
    barbg_seam_in_use = seam;
}

int bar_set_background(BarBackground *bar, const char *path, int save)
{
    if (!bar || !path || !path[0])
        return 0;
    HBITMAP loaded = barbg_sys().load(path);
    if (!loaded)
        return 0;
    barbg_drop_bitmaps(bar);
    buf_copy(bar->file, path);
    bar->picture = loaded;
    bar->width = bar->height = 0;
    barbg_sys().size(loaded, &bar->width, &bar->height);
    if (bar->width <= 0 || bar->height <= 0)
        return 0;
    if (save) {
        char stored[BUF_PATH];
        buf_copy(stored, path);
        ini_write("background", bar->name, path_make_relative(stored), settings_main_file);
    }
    int width = 0, height = 0;
    if (!bar->hwnd || !barbg_sys().client_size(bar->hwnd, &width, &height))
        return 0;
    // A failed tiling drops the picture with its own beep; the key stays for the next start.
    bar_tile_background(bar, width, height);
    if (save)
        barbg_repaint(bar);
    return 1;
}

int bar_tile_background(BarBackground *bar, int width, int height)
{
    if (!bar || !bar->picture)
        return 0;
    int target_width = bar->width, target_height = bar->height;
    if (bar != &bar_background_toolbuttons) {
        if (width > target_width)
            target_width = width;
        if (height > target_height)
            target_height = height;
    }
    int have_width = 0, have_height = 0;
    if (bar->tiled && barbg_sys().size(bar->tiled, &have_width, &have_height) && have_width == target_width &&
        have_height == target_height && target_width > 0 && target_height > 0)
        return 1;
    HBITMAP made = target_width > 0 && target_height > 0 && bar->width > 0 && bar->height > 0
                       ? barbg_sys().tile(bar->picture, bar->width, bar->height, target_width, target_height)
                       : nullptr;
    if (!made) {
        barbg_drop_bitmaps(bar);
        bar->file[0] = 0;
        sound_error_beep(0);
        return 0;
    }
    if (bar->tiled && bar->tiled != bar->picture)
        barbg_sys().destroy(bar->tiled);
    bar->tiled = made;
    return 1;
}

void bar_clear_background(BarBackground *bar, int redraw)
{
    if (!bar)
        return;
    bar->file[0] = 0;
    if (bar->picture || bar->tiled) {
        barbg_drop_bitmaps(bar);
        ini_write("background", bar->name, nullptr, settings_main_file);
        barbg_repaint(bar);
    } else if (redraw == 2) {
        barbg_repaint(bar);
    }
}

void bar_background_attach(BarBackground *bar, HWND window)
{
    bar->hwnd = window;
    char path[BUF_PATH] = "";
    ini_read("background", bar->name, "", path, BUF_PATH, settings_main_file);
    if (path[0]) {
        path_make_absolute(path);
        bar_set_background(bar, path, 0);
    }
}

void bar_background_detach(BarBackground *bar)
{
    barbg_drop_bitmaps(bar);
    bar->hwnd = nullptr;
}
