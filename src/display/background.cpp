// The [background] settings of windows and of the main window: which key a window reads, the
// kinds' defaults that windows follow, saving, resetting and the method of the picture.
#include "display/background.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/ini.h"
#include "core/process.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "dialogs/services.h"
#include "display/bgplace.h"
#include "display/services.h"
#include "display/window_services.h"
#include "win/window.h"

Window *background_main = nullptr;

namespace {

const char BGSET_SECTION[] = "background";
constexpr int BGSET_CHOOSE_TITLE = 5101;

#ifndef _WIN32
HBITMAP bgset_none_load(Window *, const char *)
{
    return nullptr;
}
void bgset_none_free(Window *) {}
void bgset_none_render(Window *, int) {}
void bgset_none_repaint(Window *) {}
void bgset_none_marks(Window *, int, int) {}
const BackgroundSeam bgset_none_seam = {bgset_none_load, bgset_none_free, bgset_none_render, bgset_none_repaint,
                                        bgset_none_marks};
#endif

const BackgroundSeam *bgset_seam_in_use = nullptr;

const BackgroundSeam &bgset_sys()
{
    return bgset_seam_in_use ? *bgset_seam_in_use : *background_system_seam();
}

int bgset_is_message_window(const Window *w)
{
    return w->kind == WIN_KIND_QUERY && w->subtype == 2;
}

// Channels and query-family windows other than the message window follow a kind's picture.
int bgset_has_type(const Window *w)
{
    return w != background_main &&
           (w->kind == WIN_KIND_CHANNEL || (w->kind == WIN_KIND_QUERY && !bgset_is_message_window(w)));
}

void bgset_read(const char *key, char *value)
{
    ini_read(BGSET_SECTION, key, "", value, BUF_LINE, settings_main_file);
}

int bgset_is_none(const char *value)
{
    return !value[0] || text_equal_nocase(value, "none");
}

// The file of a value (before its last comma when it has one), made absolute.
void bgset_value_file(const char *value, char *file)
{
    const char *comma = strrchr(value, ',');
    const size_t length = comma ? (size_t)(comma - value) : strlen(value);
    snprintf(file, BUF_PATH, "%.*s", (int)(length < BUF_PATH_CAP ? length : BUF_PATH_CAP), value);
    path_make_absolute(file);
}

// The kind's key a window writes as its default (by its subtype alone).
const char *bgset_type_key_to_save(const Window *w)
{
    if (w->kind == WIN_KIND_CHANNEL)
        return "wchannel";
    if (w->subtype == 3)
        return "wchat";
    if (w->subtype == 4)
        return "wserv";
    return "wquery";
}

void bgset_write(const char *key, const char *value)
{
    ini_write(BGSET_SECTION, key, value, settings_main_file);
    ini_flush(settings_main_file);
}

// A picture that cannot be read leaves the window's old one as it was.
int bgset_load(Window *w, const char *file)
{
    HBITMAP picture = file && file[0] ? bgset_sys().load(w, file) : nullptr;
    if (!picture)
        return 0;
    background_free_picture(w);
    w->bgBitmap = picture;
    w->bgFile = strdup(file);
    bgset_sys().render(w, 1);
    return 1;
}

// The record of a handle: the main one for the MDI client (or no handle).
Window *bgset_record(HWND window)
{
    if (!window || window == app_mdi_client_hwnd)
        return background_main;
    return win_find_by_hwnd(window);
}

int bgset_applying;

}  // namespace

void background_set_seam(const BackgroundSeam *seam)
{
    bgset_seam_in_use = seam;
}

#ifndef _WIN32
const BackgroundSeam *background_system_seam()
{
    return &bgset_none_seam;
}

// The host build has no MDI client to copy into.
void background_blit_main() {}
#endif

void background_window_key(const Window *w, char *key)
{
    if (w->kind == WIN_KIND_STATUS) {
        buf_copy(key, BUF_NAME, "status");
    } else if (bgset_is_message_window(w)) {
        buf_copy(key, BUF_NAME, "wmessage");
    } else if (w->kind == WIN_KIND_FINGER) {
        buf_copy(key, BUF_NAME, "wfinger");
    } else {
        const char *blank = strchr(w->name, ' ');
        buf_copy(key, BUF_NAME, blank ? blank + 1 : w->name);
    }
}

int background_type_key(const Window *w, char *key, char *value)
{
    key[0] = value[0] = 0;
    if (!w || !bgset_has_type(w))
        return 0;
    if (w->kind == WIN_KIND_CHANNEL) {
        buf_copy(key, BUF_NAME, "wchannel");
        bgset_read(key, value);
        return 1;
    }
    if (w->subtype == 3 || w->subtype == 4) {
        buf_copy(key, BUF_NAME, w->subtype == 3 ? "wchat" : "wserv");
        bgset_read(key, value);
        if (!bgset_is_none(value))
            return 1;
    }
    buf_copy(key, BUF_NAME, "wquery");
    bgset_read(key, value);
    return 1;
}

void background_free_picture(Window *w)
{
    if (!w)
        return;
    bgset_sys().free_bitmaps(w);
    free(w->bgFile);
    w->bgFile = nullptr;
}

int background_load_for_window(Window *w, int load)
{
    if (!w)
        return 0;
    w->bgType = 0;
    if (w->kind == WIN_KIND_CUSTOM && (w->isPicture || w->subtype == 1))
        return 0;
    char key[BUF_NAME], value[BUF_LINE];
    background_window_key(w, key);
    bgset_read(key, value);
    if (!value[0]) {
        if (bgset_has_type(w)) {
            background_type_key(w, key, value);
            w->bgType = 1;
        } else if (w->kind == WIN_KIND_CUSTOM) {
            return 0;
        }
    }
    const int none = bgset_is_none(value);
    if (!none) {
        int given = 0;
        const int method = background_value_method(value, 5, &given);
        if (given)
            w->bgMode = method;
    }
    if (!load)
        return none ? 0 : w->bgMode;
    int loaded = 0;
    if (!none) {
        char file[BUF_PATH];
        bgset_value_file(value, file);
        loaded = bgset_load(w, file);
    }
    // The window shows what its settings say: nothing when their file cannot be read.
    if (!loaded && (w->bgFile || w->bgBitmap))
        background_free_picture(w);
    if (!win_is_live_record(w))
        return 0;
    background_apply_type_default(w);
    background_update_menu(w);
    return loaded ? w->bgMode : 0;
}

void background_apply_type_default(Window *w)
{
    if (!w || bgset_applying || !bgset_has_type(w))
        return;
    bgset_applying = 1;
    char key[BUF_NAME], value[BUF_LINE], file[BUF_PATH] = "";
    background_type_key(w, key, value);
    const int none = bgset_is_none(value);
    // Without a method in the value each window keeps its own, as when it was read.
    int given = 0;
    const int method = none ? 0 : background_value_method(value, 5, &given);
    if (!none)
        bgset_value_file(value, file);
    const int kind = w->kind;
    // The key a window resolves to depends on its kind and subtype alone: it is read once for
    // each subtype met, where reading it for every window checked the settings file on disk
    // as many times (opening the 500th channel took 17 ms longer than the 10th for that).
    struct OwnKey {
        int subtype;
        char key[BUF_NAME];
    } own_keys[4];
    int own_count = 0;
    for (Window *x = win_list; x; x = x->next) {
        if (x->kind != kind || !x->bgType || !bgset_has_type(x))
            continue;
        // A window follows the key its own resolution gives: a chat on "wquery" because
        // "wchat" is none is not touched by a change of "wchat" to another picture, and the
        // reverse.
        const OwnKey *own = nullptr;
        for (int i = 0; i < own_count && !own; i++)
            if (own_keys[i].subtype == x->subtype)
                own = &own_keys[i];
        OwnKey spare;
        if (!own) {
            OwnKey &slot = own_count < 4 ? own_keys[own_count++] : spare;
            char own_value[BUF_LINE];
            slot.subtype = x->subtype;
            background_type_key(x, slot.key, own_value);
            own = &slot;
        }
        if (strcmp(own->key, key) != 0)
            continue;
        int changed = 0;
        if (!none) {
            if (!x->bgFile || !text_equal_nocase(x->bgFile, file)) {
                if (given)
                    x->bgMode = method;
                if (!bgset_load(x, file))
                    background_free_picture(x);
                changed = 1;
            } else if (given && x->bgMode != method) {
                x->bgMode = method;
                bgset_sys().render(x, 1);
                changed = 1;
            }
        } else if (x->bgFile || x->bgBitmap) {
            background_free_picture(x);
            changed = 1;
        }
        if (changed)
            bgset_sys().repaint(x);
    }
    // Only windows of the kind can have changed.
    for (Window *x = win_list; x; x = x->next)
        if (x->kind == kind)
            background_update_menu(x);
    bgset_applying = 0;
}

void background_update_menu(Window *w)
{
    if (!w || w == background_main)
        return;
    bgset_sys().menu_marks(w, w->bgMode, w->bgType);
}

void background_save_setting(Window *w, int operation)
{
    if (!w)
        return;
    char key[BUF_NAME], value[BUF_LINE];
    background_window_key(w, key);
    auto file_value = [&](char *out) {
        char relative[BUF_PATH];
        buf_copy(relative, w->bgFile);
        snprintf(out, BUF_LINE, "%s,%d", path_make_relative(relative), w->bgMode);
    };
    switch (operation) {
    case 0:
        bgset_write(key, "none");
        w->bgType = 0;
        break;
    case 1:
        if (w->bgFile)
            file_value(value);
        else
            buf_copy(value, BUF_LINE, "none");
        bgset_write(key, value);
        w->bgType = 0;
        break;
    case 2:
    case 3:
        // The message window reads only its own key: no kind's default is written for it.
        if (!bgset_has_type(w))
            break;
        if (operation == 2)
            bgset_write(key, nullptr);
        if (w->bgFile)
            file_value(value);
        else
            buf_copy(value, BUF_LINE, operation == 2 ? "none" : "");
        bgset_write(bgset_type_key_to_save(w), value);
        w->bgType = 1;
        break;
    case 4:
        bgset_write(key, nullptr);
        background_load_for_window(w, 1);
        if (!win_is_live_record(w) && w != background_main)
            return;
        bgset_sys().repaint(w);
        break;
    default: break;
    }
    background_apply_type_default(w);
    background_update_menu(w);
}

int background_set_picture(HWND window, const char *file)
{
    Window *w = bgset_record(window);
    if (!w)
        return 0;
    return bgset_load(w, file);
}

void background_reset(HWND window)
{
    Window *w = bgset_record(window);
    if (!w)
        return;
    w->bgMode = bgset_has_type(w) && w->kind == WIN_KIND_QUERY ? 5 : 2;
    background_free_picture(w);
    bgset_sys().repaint(w);
    background_save_setting(w, 0);
}

void background_set_method(HWND window, int method)
{
    Window *w = bgset_record(window);
    if (!w)
        return;
    const int max = w == background_main ? 4 : 5;
    w->bgMode = method < 0 || method > max ? 0 : method;
    if (w->bgFile)
        background_save_setting(w, 1);
    background_apply_type_default(w);
    background_update_menu(w);
    bgset_sys().render(w, 1);
    bgset_sys().repaint(w);
}

void background_choose_file(HWND window)
{
    Window *w = bgset_record(window);
    if (!w)
        return;
    const int is_main = w == background_main;
    if (w->bgFile) {
        const char *slash = strrchr(w->bgFile, '\\');
        const size_t folder = slash ? (size_t)(slash - w->bgFile + 1) : 0;
        snprintf(dlg_file_folder, sizeof dlg_file_folder, "%.*s", (int)folder, w->bgFile);
        buf_copy(dlg_file_name, w->bgFile + folder);
    } else {
        buf_copy(dlg_file_folder, settings_dir_pics);
        buf_copy(dlg_file_name, "*.bmp");
    }
    char title[BUF_LINE];
    res_string(BGSET_CHOOSE_TITLE, title);
    if (!dlg_choose_file(is_main ? app_mdi_client_hwnd : w->hwnd, is_main ? 4 : 6, title, nullptr, 0))
        return;
    // The dialog ran a modal loop: the window may be gone.
    w = bgset_record(window);
    if (!w)
        return;
    buf_copy(settings_dir_pics, dlg_file_folder);
    char path[BUF_PATH];
    snprintf(path, sizeof path, "%s%s", dlg_file_folder, dlg_file_name);
    if (!bgset_load(w, path)) {
        sound_error_beep(0);
        return;
    }
    w->bgType = 0;
    background_save_setting(w, 1);
    bgset_sys().repaint(w);
}

void background_init_main()
{
    if (background_main)
        return;
    Window *w = win_alloc_record(0);
    if (!w)
        return;
    buf_copy(w->name, "@mdi");
    w->hwnd = app_mdi_client_hwnd;
    w->kind = WIN_KIND_CUSTOM;
    w->bgMode = 2;
    w->isPicture = 1;
    background_main = w;
    char value[BUF_LINE];
    bgset_read("@mdi", value);
    if (bgset_is_none(value))
        return;
    int given = 0;
    const int method = background_value_method(value, 4, &given);
    if (given)
        w->bgMode = method;
    char file[BUF_PATH];
    bgset_value_file(value, file);
    if (bgset_load(w, file))
        bgset_sys().repaint(w);
}
