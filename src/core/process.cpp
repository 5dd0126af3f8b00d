// The process-wide state and the step trace of start-up and exit.
#include "core/process.h"

HINSTANCE app_instance_handle = nullptr;
char *app_cmdline = nullptr;
int app_exit_mode = EXIT_RUNNING;
int app_events_held = 0;
uint64_t app_start_tick = 0;
int32_t app_last_tick_time = 0;
char *app_command_interpreter = nullptr;
char app_version_text[BUF_NAME] = "";
int app_common_controls_level = 0;
int app_closing_guard = 0;
HWND app_frame_hwnd = nullptr;
HWND app_mdi_client_hwnd = nullptr;
UINT app_msg_wheel = 0;
UINT app_msg_taskbar_created = 0;
HANDLE app_accel_main = nullptr;
HANDLE app_accel_editor = nullptr;
HMODULE app_libraries[LIB_COUNT] = {};
ServerConnection *app_first_conn = nullptr;
volatile int app_calc_error = 0;
char cmdline_server[BUF_NAME];
char cmdline_port[BUF_NAME];
char cmdline_channels[BUF_NAME];

HINSTANCE app_instance()
{
    return app_instance_handle;
}

HWND app_frame_window()
{
    return app_frame_hwnd;
}

HWND app_mdi_client()
{
    return app_mdi_client_hwnd;
}

// Built on first use, so a step noted while other files' statics are being initialised already
// finds a live vector.
static std::vector<const char *> &step_trace()
{
    static std::vector<const char *> steps;
    return steps;
}

// Keeps the pointer and copies nothing, so name must outlive the trace, as the literals from STEP
// do.
void app_note_step(const char *name)
{
    // Bounded: a long test run starts and stops many frames.
    std::vector<const char *> &steps = step_trace();
    // At 4096 entries the oldest 2048 go; with the new one 2049 remain, still in order.
    if (steps.size() >= 4096)
        steps.erase(steps.begin(), steps.begin() + 2048);
    steps.push_back(name);
}

// A live view: later steps and app_steps_clear change what the holder sees.
const std::vector<const char *> &app_steps()
{
    return step_trace();
}

void app_steps_clear()
{
    step_trace().clear();
}
