// The life of the process: initialisation before any setting is read, the frame with its
// MDI client, bars and first status window, the one message loop, shutdown, and the
// clean-up that may start the program again.
#pragma once

#include "core/process.h"
#include "core/text.h"
#include "core/wintypes.h"

struct tagMSG;

// The private message posted to the frame once start-up is done.
constexpr UINT MSG_APP_START = 0x803C;

// The whole life of the process; WinMain only hands over to it. Always 0.
int app_main(HINSTANCE instance, const char *cmdline, int show);
int app_init();
int app_init_common_controls();
// The first non-empty FileVersion of the file's version resource into out (a name
// buffer); 1 when found, else 0 with out empty.
int file_get_version_text(const char *file, char *out);
void app_load_language_dll();
// 1 registered, 0 failed, 2 no such kind.
int register_window_class(int kind);
int frame_create(int show);
int app_install_hooks();
void msg_pretranslate_dispatch(tagMSG *message);
void app_shutdown();
HMENU frame_get_menu();
// The clean-up after the message loop, then the relaunch the exit mode asks for.
void app_cleanup();
void app_relaunch(int exit_mode);

// ---- Portable pieces, tested natively ------------------------------------------------

// Window classes registered at start-up, by kind 1..14.
struct WindowClassInfo {
    const char *name;
    int is_frame;       // frame procedure, button-face background, menu 80
    int icon_id;
};
// The class of a kind, or null when there is no such kind.
const WindowClassInfo *window_class_info(int kind);

// The frame's size when no placement is saved, from the work area's right edge W and
// bottom edge H: width 3/4 W (6/7 below 750), height 6/7 H (18/19 below 550), centred.
void frame_default_geometry(int work_right, int work_bottom, int *x, int *y, int *width, int *height);

// The show state the frame is shown with: start-in-tray or a saved 4 turns into 3.
int frame_effective_show_state(int saved, int start_in_tray);

// What the clean-up starts after the loop: file and parameters, with raised rights or not.
struct RelaunchPlan {
    int launch;                 // 0 nothing
    char file[BUF_PATH];
    char parameters[BUF_PATH];
    int elevate;
};
// own_path is the program's own full path or null when it cannot be had; update_path is
// the downloaded update that passed its signature check, or null when there is none.
void relaunch_plan(int exit_mode, const char *own_path, const char *update_path, RelaunchPlan *plan);

// 1 when a language module's FileVersion matches the version text from its second
// character on (case included).
int language_version_matches(const char *module_version, const char *version_text);

// The default work area and launcher can be replaced by tests.
typedef int (*WorkAreaSource)(RECT *area);
void app_set_work_area_source(WorkAreaSource source);
typedef int (*LaunchSink)(const char *file, const char *parameters, int elevate);
void app_set_launch_sink(LaunchSink sink);
// Milliseconds to wait before the relaunch (tests shorten it).
extern int app_relaunch_delay_ms;
