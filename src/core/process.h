// The state of the process that every part reads: the instance, the frame and its MDI client,
// the optional system libraries, how the process is to end, the step trace of start-up and
// exit, and what the command line asked of the first connection. Start-up fills it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/text.h"
#include "core/wintypes.h"

struct ServerConnection;

// Exit modes chosen by the frame's close handling and read after the message loop.
constexpr int EXIT_RUNNING = 0;
constexpr int EXIT_END = 1;
constexpr int EXIT_RESTART = 2;
constexpr int EXIT_RUN_UPDATE = 3;

// Program-wide state of the process.
extern HINSTANCE app_instance_handle;
extern char *app_cmdline;            // heap copy of the command line; freed at clean-up
extern int app_exit_mode;
extern int app_events_held;          // 1 until START is fired: event firing returns at once
extern uint64_t app_start_tick;
extern int32_t app_last_tick_time;   // calendar seconds of the last one-second tick
extern char *app_command_interpreter; // COMSPEC when it is 4DOS.COM, else null
extern char app_version_text[BUF_NAME];
extern int app_common_controls_level; // 2 extended, 1 basic, 0 library missing
extern int app_closing_guard;        // 1 while the frame's close handling runs
extern HWND app_frame_hwnd;
extern ServerConnection *app_first_conn; // the connection start-up creates
extern HWND app_mdi_client_hwnd;
extern UINT app_msg_wheel;           // "MSWHEEL_ROLLMSG"
extern UINT app_msg_taskbar_created; // "TaskbarCreated"
extern HANDLE app_accel_main;        // accelerator table 90
extern HANDLE app_accel_editor;      // accelerator table 91

// Optional system libraries, freed at clean-up in this order.
enum {
    LIB_USER32,
    LIB_KERNEL32,
    LIB_RICHED20,
    LIB_MSIMG32,
    LIB_COMCTL32,
    LIB_UXTHEME,
    LIB_IPHLPAPI,
    LIB_LANGUAGE,
    LIB_DWMAPI,
    LIB_COMDLG32,
    LIB_HHCTRL,
    LIB_COUNT
};
extern HMODULE app_libraries[LIB_COUNT];
// Raised by the floating-point exception handler; read by the calculation identifiers.
extern volatile int app_calc_error;

HINSTANCE app_instance();
HWND app_frame_window();
HWND app_mdi_client();

// Start-up, the frame, the close request and shutdown note every step they run in one
// trace, so that the order can be checked whole.
void app_note_step(const char *name);
const std::vector<const char *> &app_steps();
void app_steps_clear();
// Notes the step in the step trace, then runs it.
#define STEP(fn, ...) (app_note_step(#fn), fn(__VA_ARGS__))

// What the command line asked of the first connection.
extern char cmdline_server[BUF_NAME];       // -s or the link's host
extern char cmdline_port[BUF_NAME];         // the link's port
extern char cmdline_channels[BUF_NAME];     // -j and -p, or the link's channel part
