/*
 * Runs the real start-up, frame window, shutdown, relaunch and message dispatch in one process and
 * checks them through Win32 calls and two logs, trace_calls and app_steps. Start-up happens once,
 * when a test first needs it, and its logs are copied so that later tests can clear the live ones.
 * Frames, in contrast, are created and shut down again and again, and the quit message each leaves
 * is drained before the next test. Tests that borrow the launch sink or the MDI client handle put
 * them back, and a global environment cleans up at the end.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/settings_folder.h"
#include "core/trace.h"
#include "core/text.h"
#include "display/findtext.h"
#include "events/services.h"
#include "extensions/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "script/services.h"
#include "app/app.h"
#include "app/services.h"
#include "app/wiring.h"

namespace {

// Copies of both logs taken straight after app_init. The start-up tests read these, because the
// frame and shutdown tests clear the live logs.
std::vector<std::string> init_record;
std::vector<const char *> init_steps;
// -1 means app_init has not run yet; ensure_initialised and the final cleanup both test for it.
int init_result = -1;

// Start-up runs once per process: window classes can be registered only once.
void ensure_initialised()
{
    if (init_result != -1) return;
    // Set before app_init, since the class test later looks the window classes up under this same
    // instance handle.
    app_instance_handle = GetModuleHandleA(nullptr);
    trace_calls_clear();
    app_steps_clear();
    init_result = app_init();
    init_record = trace_calls();
    init_steps = app_steps();

    // Whatever the tests save goes to a folder of their own.
    char temp[MAX_PATH];
    // GetTempPathA ends its result with a backslash, so the folder name can follow directly. The
    // process id keeps two simultaneous runs apart, for example quib-shell-test-1234. This comes
    // after app_init because settings_locate and settings_init_folder are among its steps.
    GetTempPathA(sizeof(temp), temp);
    snprintf(settings_folder, sizeof(settings_folder), "%squib-shell-test-%lu\\", temp,
             (unsigned long)GetCurrentProcessId());
    CreateDirectoryA(settings_folder, nullptr);
    snprintf(settings_main_file, sizeof(settings_main_file), "%squib.ini", settings_folder);
}

// Google Test calls TearDown once after the last test, which matches a start-up that is shared by
// the tests and cannot be undone between them.
class CleanupEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        // A filtered run may have executed no test that needed start-up, and then there is nothing
        // to clean up.
        if (init_result == -1) return;
        app_cleanup();
        // RemoveDirectoryA removes empty folders only, so the settings file has to go first.
        DeleteFileA(settings_main_file);
        RemoveDirectoryA(settings_folder);
    }
};
// Initialising this variable registers the environment before main runs. Google Test takes
// ownership of the object, so it must not be deleted here.
const ::testing::Environment *cleanup_env = ::testing::AddGlobalTestEnvironment(new CleanupEnvironment);

// The calls of `record` that name one of `expected`, in order, compared with those of
// `expected` that the record holds at all: services that note no trace drop out of both.
void expect_order(const std::vector<std::string> &expected, const std::vector<std::string> &record)
{
    // With expected A, B, C and a record of A, X, C, X drops out of seen and B out of want,
    // leaving A, C on both sides. A record of A, A, C fails, because seen keeps the repeat.
    std::vector<std::string> seen, want;
    for (const std::string &name : record)
        if (std::find(expected.begin(), expected.end(), name) != expected.end()) seen.push_back(name);
    for (const std::string &name : expected)
        if (std::find(record.begin(), record.end(), name) != record.end()) want.push_back(name);
    EXPECT_EQ(want, seen);
}

// Every step of `expected` ran, in this order and no other time (other steps may come
// between).
void expect_steps(const std::vector<std::string> &expected, const std::vector<const char *> &trace)
{
    // Only the trace is filtered here, so a missing step fails the comparison, unlike in
    // expect_order. A name that should run twice must be listed twice, as popup_destroy_current is
    // for shutdown.
    std::vector<std::string> seen;
    for (const char *name : trace)
        if (std::find(expected.begin(), expected.end(), std::string(name)) != expected.end()) seen.push_back(name);
    EXPECT_EQ(expected, seen);
}

// Those of `expected` that the record holds appear within it in this order (other calls
// may come between and repeat).
bool in_order_within(const std::vector<std::string> &expected, const std::vector<std::string> &record)
{
    std::vector<std::string> want;
    for (const std::string &name : expected)
        if (std::find(record.begin(), record.end(), name) != record.end()) want.push_back(name);
    // next counts how much of want has been matched. For want A, B the record A, A, B moves it to
    // 1, leaves it there and then moves it to 2, which passes; B, A ends at 1 and fails. If none
    // of the names were recorded, want is empty and the answer is true.
    size_t next = 0;
    for (const std::string &name : record)
        if (next < want.size() && name == want[next]) next++;
    return next == want.size();
}

// Fixed work areas like this one make the frame's expected size independent of the monitor the
// tests run on.
int work_area_1024(RECT *area)
{
    SetRect(area, 0, 0, 1024, 768);
    return 1;
}

int work_area_700(RECT *area)
{
    SetRect(area, 0, 0, 700, 500);
    return 1;
}

// Destroying the frame posts the quit message that ends the loop; it must not leak into
// the next test. Answers whether one was there.
bool take_quit_message()
{
    // The null window handle and open range take every message of this thread, so pending messages
    // other than WM_QUIT are removed too and dropped without being dispatched.
    MSG msg;
    bool quit = false;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_QUIT) quit = true;
    return quit;
}

HWND create_frame(WorkAreaSource source)
{
    ensure_initialised();
    // Each frame starts as on a first run: the first connection exists (closing the last
    // frame's status window ended it) and no placement is saved.
    if (!conn_is_valid(app_first_conn)) app_first_conn = conn_create(nullptr);
    ini_write("windows", "main", "", settings_main_file);
    // The override lasts just for frame_create and is taken off before the result is looked at, so
    // a failed creation does not leave it behind.
    app_set_work_area_source(source);
    int ok = frame_create(SW_HIDE);
    app_set_work_area_source(nullptr);
    return ok ? app_frame_hwnd : nullptr;
}

// The buffer starts out empty, so a failed lookup, such as a null handle from GetDlgItem, shows up
// as a mismatch with the expected class name.
std::string class_of(HWND window)
{
    char name[256] = "";
    GetClassNameA(window, name, sizeof(name));
    return name;
}

std::string text_of(HWND window)
{
    char text[256] = "";
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

std::string captured_file;
std::string captured_parameters;
// -1 is neither of the two real values, so a test can tell that no launch was captured.
int captured_elevate = -1;
int launches = 0;

// Records the request and starts nothing. Both texts are assigned to std::string and must
// therefore not be null. launches keeps counting across calls, so a test resets it before it
// relaunches.
int capture_launch(const char *file, const char *parameters, int elevate)
{
    captured_file = file;
    captured_parameters = parameters;
    captured_elevate = elevate;
    launches++;
    return 1;
}

} // namespace

// Checks the two saved logs with different strictness: names absent from init_record are
// tolerated, while all of the listed steps must be in init_steps exactly once. The library search
// path is therefore secured before any of the listed library loads.
TEST(Startup, RunsItsStepsInOrder)
{
    ensure_initialised();
    ASSERT_EQ(1, init_result);
    const std::vector<std::string> expected = {
        "time_ticks_ms",   "event_index_clear", "alias_clear_index",
        "regex_clear_sets", "vstore_check_startup", "cmdline_parse", "conn_create",
        "colour_init",      "sock_startup",      "theme_load_library", "lock_load",
        "icon_load",
    };
    expect_order(expected, init_record);
    expect_steps({"library_secure_search_path", "OleInitialize", "rand_seed_from_time", "os_detect_version",
                  "time_zone_init", "time_ticks_ms", "event_index_clear", "alias_clear_index", "var_clear_index",
                  "regex_clear_sets", "settings_locate", "cmdline_parse", "settings_init_folder", "conn_create",
                  "colour_init", "sock_startup", "theme_load_library", "app_init_common_controls",
                  "app_load_language_dll", "ssl_load_library", "lock_load", "register_window_class"},
                 init_steps);
}

// The wiring fills the hooks before the first step and notes none of its own, so the steps
// above are the whole of start-up's order.
TEST(Startup, WiringComesBeforeTheFirstStep)
{
    ensure_initialised();
    // Calling front() on an empty vector is undefined, so the test has to stop here if no step was
    // noted.
    ASSERT_FALSE(init_steps.empty());
    EXPECT_STREQ("library_secure_search_path", init_steps.front());
    EXPECT_EQ(nullptr, wiring_first_empty());
}

TEST(Startup, HoldsEventsAndCreatesTheFirstConnection)
{
    ensure_initialised();
    EXPECT_EQ(1, app_events_held);
    EXPECT_EQ(EXIT_RUNNING, app_exit_mode);
    ASSERT_NE(nullptr, app_first_conn);
    EXPECT_EQ(app_first_conn, conn_list);
    EXPECT_STREQ("v0.1", app_version_text);
}

TEST(Startup, RegistersEveryWindowClass)
{
    ensure_initialised();
    // The loop ends at the first kind without an entry, so it relies on the kinds running from 1
    // without a gap.
    for (int kind = 1; window_class_info(kind); kind++) {
        const WindowClassInfo *info = window_class_info(kind);
        WNDCLASSEXA wc;
        // GetClassInfoExA expects the structure's size to be filled in by the caller.
        wc.cbSize = sizeof(wc);
        ASSERT_TRUE(GetClassInfoExA(app_instance_handle, info->name, &wc)) << info->name;
        EXPECT_EQ(info->is_frame ? (WNDPROC)frame_wndproc : (WNDPROC)child_wndproc, wc.lpfnWndProc) << info->name;
        // Without CS_DBLCLKS a window gets no double-click messages; the child classes must have
        // it and the frame class must have no style at all.
        EXPECT_EQ(info->is_frame ? 0u : (UINT)CS_DBLCLKS, wc.style) << info->name;
    }
    // A kind beyond the table registers nothing and says so.
    EXPECT_EQ(2, register_window_class(15));
}

TEST(Startup, LoadsSystemLibrariesFromTheSystemFolderOnly)
{
    ensure_initialised();
    char system[MAX_PATH];
    UINT n = GetSystemDirectoryA(system, sizeof(system));
    ASSERT_GT(n, 0u);
    struct Case {
        int slot;
        const char *name;
    } cases[] = {
        {LIB_USER32, "user32.dll"},   {LIB_KERNEL32, "kernel32.dll"}, {LIB_RICHED20, "riched20.dll"},
        {LIB_MSIMG32, "msimg32.dll"}, {LIB_IPHLPAPI, "iphlpapi.dll"}, {LIB_COMDLG32, "comdlg32.dll"},
        {LIB_COMCTL32, "comctl32.dll"},
    };
    for (const Case &c : cases) {
        HMODULE lib = app_libraries[c.slot];
        ASSERT_NE(nullptr, lib) << c.name;
        char path[MAX_PATH] = "";
        ASSERT_GT(GetModuleFileNameA(lib, path, sizeof(path)), 0u) << c.name;
        std::string folder(path, strrchr(path, '\\') ? strrchr(path, '\\') - path : 0);
        // Windows paths ignore case, and the two calls may spell the same folder differently.
        EXPECT_EQ(0, _stricmp(system, folder.c_str())) << c.name << " came from " << path;
    }
}

TEST(Frame, TakesItsSizeFromTheWorkAreaWhenNoPlacementIsSaved)
{
    // The same numbers as in the pure geometry tests, now read from a real window. The right and
    // bottom edges are written as position plus size, so 128 + 768 is the right edge of a frame
    // 768 wide.
    struct Case {
        WorkAreaSource source;
        RECT rect;
    } cases[] = {
        {work_area_1024, {128, 55, 128 + 768, 55 + 658}},
        {work_area_700, {50, 13, 50 + 600, 13 + 473}},
    };
    for (const Case &c : cases) {
        HWND frame = create_frame(c.source);
        ASSERT_NE(nullptr, frame);
        RECT rect;
        GetWindowRect(frame, &rect);
        EXPECT_EQ(c.rect.left, rect.left);
        EXPECT_EQ(c.rect.top, rect.top);
        EXPECT_EQ(c.rect.right, rect.right);
        EXPECT_EQ(c.rect.bottom, rect.bottom);
        // The frame is shut down inside the loop so that the next case starts without one, and the
        // quit message must be there because the frame was destroyed.
        app_shutdown();
        EXPECT_TRUE(take_quit_message());
    }
}

TEST(Frame, HoldsTheMdiClientTheBarsAndTheFirstStatusWindow)
{
    trace_calls_clear();
    ensure_initialised();
    // Cleared after start-up, because expect_steps fails on a second occurrence of a listed name
    // and start-up may have run just now, in this very test.
    app_steps_clear();
    HWND frame = create_frame(work_area_1024);
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ("Quib", class_of(frame));
    EXPECT_EQ("Quib", text_of(frame));
    EXPECT_NE(nullptr, GetMenu(frame));
    EXPECT_EQ(GetMenu(frame), frame_get_menu());

    ASSERT_NE(nullptr, app_mdi_client_hwnd);
    // Window class names are not case-sensitive, so the system's spelling of its own class must
    // not matter.
    EXPECT_EQ(0, _stricmp("MDIClient", class_of(app_mdi_client_hwnd).c_str()));
    EXPECT_EQ(frame, GetParent(app_mdi_client_hwnd));
    EXPECT_EQ("Quib_ToolBar", class_of(GetDlgItem(frame, 32948)));
    EXPECT_EQ("Quib_SwitchBar", class_of(GetDlgItem(frame, 32949)));
    EXPECT_EQ("Quib_TreeBar", class_of(GetDlgItem(frame, 32950)));

    HWND status = app_first_conn->status_window;
    ASSERT_NE(nullptr, status);
    // An MDI child's parent is the client window and not the frame itself.
    EXPECT_EQ(app_mdi_client_hwnd, GetParent(status));
    EXPECT_EQ("Quib_Status", class_of(status));

    // The trace may repeat calls, for instance a further frame_layout, so this checks order alone.
    // The step log below is held to one occurrence of each listed name.
    EXPECT_TRUE(in_order_within({"winpos_load", "dwm_update_frame_rendering", "mdi_create_client",
                                 "menu_rebuild_main", "toolbar_create", "switchbar_create", "treebar_create",
                                 "background_init_main", "win_apply_transparency", "frame_layout",
                                 "win_create"},
                                trace_calls()));
    // The saved position is loaded before the window is created, and the bars exist before
    // frame_layout runs. The status window follows once the layout is done.
    expect_steps({"winpos_load", "CreateWindowExA", "dwm_update_frame_rendering", "mdi_create_client",
                  "menu_rebuild_main", "toolbar_create", "switchbar_create", "treebar_create", "background_init_main",
                  "win_apply_transparency", "frame_layout", "win_create", "irc_update_status_title"},
                 app_steps());
    app_shutdown();
    take_quit_message();
}

TEST(Frame, InstallsTheAcceleratorTablesHooksAndRegisteredMessages)
{
    HWND frame = create_frame(work_area_1024);
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(1, app_install_hooks());
    EXPECT_NE(nullptr, app_accel_main);
    EXPECT_NE(nullptr, app_accel_editor);
    // Windows returns the same id whenever the same text is registered, so registering it again
    // here yields the value the program should hold.
    EXPECT_EQ(RegisterWindowMessageA("MSWHEEL_ROLLMSG"), app_msg_wheel);
    EXPECT_EQ(RegisterWindowMessageA("TaskbarCreated"), app_msg_taskbar_created);
    // Zero means that registration failed; without this check two failures would compare as equal.
    EXPECT_NE(0u, app_msg_wheel);

    // The main table: Alt plus a letter for each frame command; the editor's has its own keys.
    ACCEL main[64], editor[64];
    int n_main = CopyAcceleratorTableA((HACCEL)app_accel_main, main, 64);
    int n_editor = CopyAcceleratorTableA((HACCEL)app_accel_editor, editor, 64);
    EXPECT_EQ(18, n_main);
    EXPECT_EQ(13, n_editor);
    bool alt_o = false, ctrl_f = false;
    for (int i = 0; i < n_main; i++) {
        EXPECT_TRUE(main[i].fVirt & FALT);
        // The flag is carried through the loop, so the entry may stand anywhere in the table.
        alt_o = alt_o || (main[i].key == 'O' && main[i].cmd == 159);
    }
    for (int i = 0; i < n_editor; i++)
        ctrl_f = ctrl_f || (editor[i].key == 'F' && (editor[i].fVirt & FCONTROL) && editor[i].cmd == 424);
    EXPECT_TRUE(alt_o);
    EXPECT_TRUE(ctrl_f);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) msg_pretranslate_dispatch(&msg);
    app_shutdown();
    take_quit_message();
}

TEST(Shutdown, ReleasesEverythingInOrderAndDestroysTheFrame)
{
    HWND frame = create_frame(work_area_1024);
    ASSERT_NE(nullptr, frame);
    // Clearing both logs after the frame exists leaves nothing in them but what shutdown itself
    // does.
    trace_calls_clear();
    app_steps_clear();
    app_shutdown();
    // Saving comes before freeing: alias_save_files precedes alias_free_all_files, and
    // colour_save_all precedes colour_free_brushes. popup_destroy_current is listed twice because
    // it has to run both before the saves and again after them.
    const std::vector<std::string> expected = {
        "tips_close_all",
        "popup_destroy_current", "tray_icon_shown",   "scriptwatch_stop",
        "colour_save_all",     "urls_save",           "cnick_save_all",      "notify_save",
        "win_close_all",
        "alias_save_files",    "popup_save_files",    "remote_save_file_list",
        "popup_destroy_current", "popup_destroy_menubar", "editbox_free_last_line", "alias_free_all_files",
        "popup_free_all_files", "remote_free_all_files", "highlight_free_all",
        "cnick_free_all",      "dns_cancel_all",      "event_index_clear",
        "alias_clear_index",   "regex_clear_sets",
        "ssock_free_all",      "finger_close",        "identd_close",        "finger_server_stop",
        "dcc_server_close",    "marker_free_objects", "colour_free_brushes",
        "theme_close",
    };
    expect_order(expected, trace_calls());
    // The complete sequence, in which no listed step may be missing. The main window's settings
    // are saved while the frame still exists, and DestroyWindow comes last.
    expect_steps({"tips_close_all", "agent_unload", "vcmd_release", "com_free_all", "popup_destroy_current",
                  "settings_save_main_window", "tray_icon_shown", "destroy_script_dialogs", "scriptwatch_stop",
                  "settings_save_options", "settings_save_text", "settings_save_user", "settings_save_dirs",
                  "dde_write_settings", "colour_save_all", "urls_save", "cnick_save_all", "notify_save",
                  "ignore_timed_tick", "control_ini_save", "fopen_close_all", "dll_idle_tick", "win_close_all",
                  "alias_save_files", "popup_save_files", "var_tick_timed", "remote_save_file_list",
                  "popup_destroy_current", "popup_destroy_menubar", "editbox_free_last_line", "alias_free_all_files",
                  "popup_free_all_files", "remote_free_all_files", "timer_free_by_mode", "highlight_free_all",
                  "cnick_free_all", "dns_cancel_all", "free_text_lists", "htable_free_all", "event_index_clear",
                  "alias_clear_index", "var_clear_index", "regex_clear_sets", "script_exec_free_spares", "picwin_free_cache", "ssock_free_all",
                  "finger_close", "identd_close", "finger_server_stop", "dcc_server_close", "sound_queue_free_all",
                  "marker_free_objects", "colour_free_brushes", "fontlink_free_all", "theme_close",
                  "settings_flush_at_exit", "DestroyWindow"},
                 app_steps());
    // The local copy of the handle is needed here, as app_frame_hwnd is null by this time.
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_EQ(nullptr, app_frame_hwnd);
    EXPECT_TRUE(take_quit_message());
}

TEST(Shutdown, CloseRequestFlagsChooseTheExitMode)
{
    // The flags travel in the wParam of WM_CLOSE. 0 and 1 end the program plainly, 3 asks for a
    // restart and 5 for running an update.
    struct Case {
        WPARAM flags;
        int mode;
    } cases[] = {{0, EXIT_END}, {1, EXIT_END}, {3, EXIT_RESTART}, {5, EXIT_RUN_UPDATE}};
    event_trace_set(1);
    for (const Case &c : cases) {
        HWND frame = create_frame(work_area_1024);
        ASSERT_NE(nullptr, frame) << c.flags;
        trace_calls_clear();
        app_steps_clear();
        const int saved_events = remote_events_on;
        // Script events are switched on just for the close, and the earlier value is restored at
        // once because the setting is global.
        remote_events_on = 1;
        // SendMessageA returns after the frame has handled the close, so the mode, the window and
        // the logs can be checked right away.
        SendMessageA(frame, WM_CLOSE, c.flags, 0);
        remote_events_on = saved_events;
        EXPECT_EQ(c.mode, app_exit_mode) << c.flags;
        EXPECT_FALSE(IsWindow(frame)) << c.flags;
        EXPECT_TRUE(in_order_within({"conn_quit_all", "event_fire", "tips_close_all", "theme_close"},
                                    trace_calls()))
            << c.flags;
        // EXIT fires once every connection was told to quit and before anything closes.
        std::vector<const char *> steps = app_steps();
        std::vector<std::string> head;
        // Takes at most the first four steps; a shorter log gives a shorter list and a plain
        // failure instead of reading past the end.
        for (size_t i = 0; i < steps.size() && i < 4; ++i) head.push_back(steps[i]);
        EXPECT_EQ((std::vector<std::string>{"conn_quit_all", "event_fire", "app_shutdown", "tips_close_all"}), head)
            << c.flags;
        EXPECT_EQ(std::string("DestroyWindow"), steps.empty() ? "" : steps.back()) << c.flags;
        EXPECT_TRUE(take_quit_message()) << c.flags;
        // The exit mode outlives the frame, so it is reset before the next frame is created.
        app_exit_mode = EXIT_RUNNING;
    }
    event_trace_set(0);
}

TEST(Relaunch, RestartStartsTheProgramsOwnPathWithNoParameters)
{
    app_set_launch_sink(capture_launch);
    // Removes the wait before relaunching, which would otherwise just slow the test down.
    app_relaunch_delay_ms = 0;
    launches = 0;
    app_relaunch(EXIT_RESTART);
    // The sink is removed before the ASSERT, which would leave the test early and keep it
    // installed.
    app_set_launch_sink(nullptr);
    ASSERT_EQ(1, launches);
    char own[MAX_PATH];
    GetModuleFileNameA(nullptr, own, sizeof(own));
    EXPECT_EQ(std::string(own), captured_file);
    EXPECT_EQ("", captured_parameters);
    EXPECT_EQ(0, captured_elevate);
}

// No test here supplies a checked update, so even EXIT_RUN_UPDATE has nothing it may start. The
// count is reset for each mode so that a failure names the right one.
TEST(Relaunch, NothingUncheckedIsEverStartedForAnUpdateNorAfterAPlainExit)
{
    app_set_launch_sink(capture_launch);
    app_relaunch_delay_ms = 0;
    for (int mode : {EXIT_RUN_UPDATE, EXIT_END, EXIT_RUNNING}) {
        launches = 0;
        app_relaunch(mode);
        EXPECT_EQ(0, launches) << mode;
    }
    app_set_launch_sink(nullptr);
}

namespace {

// A dialog-like window: Enter offered through the dialog manager becomes IDOK; a key that
// is dispatched instead reaches the window itself.
int pretranslate_ok = 0;
int pretranslate_keys = 0;
// The dialog manager asks a window for its default button; this one names none, so Enter arrives
// as WM_COMMAND with IDOK. The two counters thus show which route the key took.
LRESULT CALLBACK pretranslate_dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_COMMAND && LOWORD(wparam) == IDOK)
        pretranslate_ok++;
    if (message == WM_KEYDOWN)
        pretranslate_keys++;
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

// Keys go to the dialog manager of the open script dialogs, the scripts editor, the two find
// dialogs and the two play dialogs, but only of the one that is the active window; otherwise
// they are dispatched.
TEST(MessageLoop, KeysGoToTheActiveDialogOfTheProgram)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = pretranslate_dialog_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuibPretranslateTest";
    RegisterClassA(&wc);
    HWND saved_mdi = app_mdi_client_hwnd;
    // With no MDI client set, a key that no dialog takes can go nowhere but to normal dispatch.
    app_mdi_client_hwnd = nullptr;
    HWND dialog = CreateWindowExA(0, wc.lpszClassName, "dialog", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    // A second window that can be active in place of the dialog, for the cases where the dialog is
    // open but must not get the key.
    HWND elsewhere = CreateWindowExA(0, wc.lpszClassName, "other", WS_POPUP | WS_VISIBLE, 300, 10, 200, 100,
                                     nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(dialog && elsewhere);
    // The braces zero the fields, so the single entry put on the script dialogs' list carries no
    // stray values.
    ScriptDialog script{};
    const struct {
        const char *name;
        HWND *holder;  // null: the script dialogs' list
    } holders[] = {{"script dialog", nullptr},
                   {"editor", &editor_hwnd},
                   {"find in window", &find_window_dialog},
                   {"find in editor", &find_editor_dialog},
                   {"play", &play_dialog_hwnd},
                   {"play control", &playctl_dialog_hwnd}};
    for (const auto &holder : holders) {
        // When active is 1 the expected counts are one IDOK and no key; when it is 0 they are no
        // IDOK and one key.
        for (int active : {1, 0}) {
            SCOPED_TRACE(testing::Message() << holder.name << (active ? " active" : " inactive"));
            script.hwnd = dialog;
            if (holder.holder)
                *holder.holder = dialog;
            else
                script_dialogs = &script;
            SetForegroundWindow(active ? dialog : elsewhere);
            SetActiveWindow(active ? dialog : elsewhere);
            // Windows may refuse to bring a window to the foreground, so the premise of the case
            // is checked before the key is sent.
            ASSERT_EQ(active ? dialog : elsewhere, GetActiveWindow());
            pretranslate_ok = pretranslate_keys = 0;
            // The message is built by hand and passed straight to the function, so the outcome
            // does not depend on what is in the queue.
            MSG msg = {};
            msg.hwnd = dialog;
            msg.message = WM_KEYDOWN;
            msg.wParam = VK_RETURN;
            msg.lParam = 1;
            msg_pretranslate_dispatch(&msg);
            EXPECT_EQ(active, pretranslate_ok);
            EXPECT_EQ(!active, pretranslate_keys);
            // Both places are emptied after each pass, so that the next holder is the sole route
            // by which the dialog can be found.
            script_dialogs = nullptr;
            if (holder.holder)
                *holder.holder = nullptr;
        }
    }
    // A class cannot be unregistered while a window of it exists, so both windows go first.
    DestroyWindow(dialog);
    DestroyWindow(elsewhere);
    UnregisterClassA(wc.lpszClassName, wc.hInstance);
    app_mdi_client_hwnd = saved_mdi;
}

namespace {

int mdi_child_closes = 0;
int mdi_child_keys = 0;
LRESULT CALLBACK pretranslate_mdi_child_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The system uses the low four bits of this wParam itself, so they must be masked off before
    // the comparison.
    if (message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_CLOSE) {
        mdi_child_closes++;
        // Returning here without the default handling keeps the child open, and the second pass of
        // the test can use it again.
        return 0;
    }
    if (message == WM_KEYDOWN)
        mdi_child_keys++;
    // MDI children need this default procedure in place of DefWindowProcA for activation and
    // sizing to work.
    return DefMDIChildProcA(window, message, wparam, lparam);
}

}  // namespace

// With no dialog taking it, Ctrl+F4 is the MDI client's: it closes the active child instead
// of reaching it as a key; without Ctrl the key is dispatched.
TEST(MessageLoop, ControlF4GoesToTheMdiClient)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = pretranslate_mdi_child_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuibPretranslateChild";
    RegisterClassA(&wc);
    HWND frame = CreateWindowExA(0, "STATIC", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400, nullptr,
                                 nullptr, wc.hInstance, nullptr);
    // The MDICLIENT class requires this structure as its creation parameter; zeros suffice because
    // the test uses no window menu.
    CLIENTCREATESTRUCT ccs = {};
    HWND client = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 500, 400,
                                  frame, nullptr, wc.hInstance, &ccs);
    ASSERT_TRUE(frame && client);
    HWND child = CreateMDIWindowA(wc.lpszClassName, "child", WS_VISIBLE, 10, 10, 200, 150, client, wc.hInstance, 0);
    ASSERT_TRUE(child);
    // The Ctrl+F4 shortcut acts on the client's active child, so the child is activated
    // explicitly.
    SendMessageA(client, WM_MDIACTIVATE, (WPARAM)child, 0);
    HWND saved_mdi = app_mdi_client_hwnd;
    app_mdi_client_hwnd = client;
    for (bool ctrl : {true, false}) {
        SCOPED_TRACE(ctrl ? "Ctrl+F4" : "F4");
        mdi_child_closes = mdi_child_keys = 0;
        MSG msg = {};
        msg.hwnd = child;
        msg.message = WM_KEYDOWN;
        msg.wParam = VK_F4;
        msg.lParam = 1;
        // A key message says nothing about Ctrl, which is read from the thread's keyboard state.
        // That state is saved, altered for one dispatch and restored before the checks.
        BYTE saved[256], keys[256];
        GetKeyboardState(saved);
        memcpy(keys, saved, sizeof keys);
        // The high bit, 0x80, marks a key as held down.
        keys[VK_CONTROL] = keys[VK_LCONTROL] = ctrl ? 0x80 : 0;
        // Alt and Shift are released explicitly, so a key held during the run cannot change the
        // meaning of F4.
        keys[VK_MENU] = keys[VK_LMENU] = keys[VK_SHIFT] = keys[VK_LSHIFT] = 0;
        SetKeyboardState(keys);
        msg_pretranslate_dispatch(&msg);
        SetKeyboardState(saved);
        EXPECT_EQ(ctrl ? 1 : 0, mdi_child_closes);
        EXPECT_EQ(ctrl ? 0 : 1, mdi_child_keys);
    }
    app_mdi_client_hwnd = saved_mdi;
    // Destroying the frame takes the client and the child with it, which leaves the child's class
    // free to be unregistered.
    DestroyWindow(frame);
    UnregisterClassA(wc.lpszClassName, wc.hInstance);
}
