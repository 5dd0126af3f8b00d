// The decisions of start-up and clean-up that need no system calls.
#include "app/app.h"

#include <cstring>

int app_relaunch_delay_ms = 100;

// The position is the key: kind k is entry k - 1, so kind 12 gives Quib_Custom with icon 17. An
// entry put in the middle would shift the kinds of all entries after it.
static const WindowClassInfo window_classes[] = {
    {"Quib", 1, 1},          {"Quib_Status", 0, 4}, {"Quib_Channel", 0, 5}, {"Quib_Query", 0, 6},
    {"Quib_ChanList", 0, 7}, {"Quib_Chat", 0, 10},  {"Quib_Fserve", 0, 11}, {"Quib_Finger", 0, 12},
    {"Quib_Urls", 0, 13},    {"Quib_Notify", 0, 14}, {"Quib_Links", 0, 15}, {"Quib_Custom", 0, 17},
    {"Quib_Send", 0, 8},     {"Quib_Get", 0, 9},
};

const WindowClassInfo *window_class_info(int kind)
{
    const int count = (int)(sizeof(window_classes) / sizeof(window_classes[0]));
    if (kind < 1 || kind > count) return nullptr;
    return &window_classes[kind - 1];
}

// Whole-number arithmetic, multiplying before dividing: a work area of 1920 by 1080 gives width
// 1440 and height 925, placed at x 240 and y 77.
void frame_default_geometry(int work_right, int work_bottom, int *x, int *y, int *width, int *height)
{
    const int w = work_right >= 750 ? work_right * 3 / 4 : work_right * 6 / 7;
    const int h = work_bottom >= 550 ? work_bottom * 6 / 7 : work_bottom * 18 / 19;
    *width = w;
    *height = h;
    *x = (work_right - w) / 2;
    *y = (work_bottom - h) / 2;
}

int frame_effective_show_state(int saved, int start_in_tray)
{
    if (start_in_tray || saved == 4) return 3;
    return saved;
}

void relaunch_plan(int exit_mode, const char *own_path, const char *update_path, RelaunchPlan *plan)
{
    // Zeroed first, so that each early return below leaves launch at 0.
    memset(plan, 0, sizeof(*plan));
    // A path that is too long is refused, since a shortened one would name another file.
    if (!own_path || !*own_path || strlen(own_path) > BUF_PATH_CAP) return;
    if (exit_mode == EXIT_RESTART) {
        buf_copy(plan->file, own_path);
        plan->launch = 1;
    } else if (exit_mode == EXIT_RUN_UPDATE) {
        // Only a download that passed the update's signature check is ever started.
        if (!update_path || !*update_path || strlen(update_path) > BUF_PATH_CAP) return;
        buf_copy(plan->file, update_path);
        buf_copy(plan->parameters, own_path);
        plan->elevate = 1;
        plan->launch = 1;
    }
}

int language_version_matches(const char *module_version, const char *version_text)
{
    // The test for an empty version_text keeps version_text + 1 inside the string. "v0.1" matches
    // a module version of "0.1".
    if (!module_version || !version_text || !*version_text) return 0;
    return strcmp(module_version, version_text + 1) == 0 ? 1 : 0;
}
