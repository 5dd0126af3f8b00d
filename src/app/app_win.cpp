// The life of the process on the window system: initialisation, the frame with its MDI
// client, bars and first status window, the one message loop, shutdown and clean-up.
#include <windows.h>

#include <commctrl.h>
#include <mmsystem.h>
#include <ole2.h>
#include <winsock2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <float.h>

#include "core/files.h"
#include "core/ids.h"
#include "core/options.h"
#include "core/random.h"
#include "core/resstr.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/textline.h"
#include "core/timefmt.h"
#include "dialogs/services.h"
#include "display/background.h"
#include "display/cnick.h"
#include "display/colour.h"
#include "display/editbox.h"
#include "display/findtext.h"
#include "display/fontlink.h"
#include "display/marker.h"
#include "events/services.h"
#include "extensions/services.h"
#include "irc/conn_settings.h"
#include "irc/services.h"
#include "media/services.h"
#include "media/urls.h"
#include "net/services.h"
#include "script/services.h"
#include "app/cmdline.h"
#include "app/extctl_log_win.h"
#include "app/services.h"
#include "app/startup.h"
#include "app/winpos.h"
#include "app/wiring.h"
#include "win/services.h"

// The version text; a language module must carry it, without its first character, as
// its FileVersion.
static const char VERSION_TEXT[] = "v0.1";
static const char PROGRAM_NAME[] = "Quib";

// Each hook handle stays null until its hook is installed, so app_cleanup can remove just the ones
// that exist when app_install_hooks stopped halfway.
static HHOOK hook_keyboard = nullptr;
static HHOOK hook_message = nullptr;
// Set to 1 only when OleInitialize succeeded, because OleUninitialize may be called only to
// balance such a call.
static int ole_initialised = 0;

// ---- Seams ------------------------------------------------------------------------

static WorkAreaSource work_area_source = nullptr;
static LaunchSink launch_sink = nullptr;
// The downloaded update that passed its checks at exit, taken before the clean-up.
static char app_update_path[BUF_PATH];

void app_set_work_area_source(WorkAreaSource source)
{
    work_area_source = source;
}

void app_set_launch_sink(LaunchSink sink)
{
    launch_sink = sink;
}

static void get_work_area(RECT *area)
{
    // A replacement source may decline by returning 0; the real work area is then asked for.
    if (work_area_source && work_area_source(area)) return;
    ui_get_work_area(area);
}

// ---- The life of the process -------------------------------------------------------

int app_main(HINSTANCE instance, const char *cmdline, int show)
{
    app_instance_handle = instance;
    // A null command line becomes an empty string here, so later readers get a string in both
    // cases. The copy belongs to the program and is freed in app_cleanup.
    app_cmdline = strdup(cmdline ? cmdline : "");
    // For the test drivers: a frame that comes late can then be told from one never found.
    extctl_log("start");

    // When initialisation or the frame fails, only the loop is skipped: the clean-up and the
    // relaunch below still run. That is why app_cleanup has to cope with a start that got only
    // part of the way.
    if (app_init()) {
        startup_load_settings();
        if (!frame_create(show)) {
            // frame_create can fail after the frame window itself exists, for example when a bar
            // cannot be made, so what is left of it is destroyed here.
            if (app_frame_hwnd && IsWindow(app_frame_hwnd)) DestroyWindow(app_frame_hwnd);
            app_frame_hwnd = nullptr;
        } else {
            app_install_hooks();
            // Posted, not sent, so the frame handles it from the loop below, after frame_create
            // and app_install_hooks have returned.
            PostMessageA(app_frame_hwnd, MSG_APP_START, 0, 0);
            MSG msg;
            for (;;) {
                // Between two messages no call holds a connection record: the memory of the
                // ones destroyed meanwhile can go.
                conn_release_retired();
                // A server read that yielded goes on at once when nothing else waits, not
                // after its timer's 10 ms.
                if (sock_deferred_read_waiting() && !PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE))
                    sock_fire_deferred_reads();
                BOOL got = GetMessageA(&msg, nullptr, 0, 0);
                // GetMessageA has three outcomes: -1 is an error and leaves no message to
                // dispatch, 0 is the quit message, and other values mean a message was fetched.
                // Testing it as a plain boolean would dispatch on an error.
                if (got == -1) continue;
                if (got == 0) break;
                msg_pretranslate_dispatch(&msg);
            }
        }
    }
    // The update's signature is checked before the clean-up unloads the crypto library.
    if (app_exit_mode == EXIT_RUN_UPDATE && !update_take_verified_path(app_update_path, sizeof app_update_path))
        app_update_path[0] = 0;
    // The relaunch comes after the clean-up, so hooks, sockets and libraries are released before
    // another copy is started.
    app_cleanup();
    app_relaunch(app_exit_mode);
    return 0;
}

// ---- Initialisation ----------------------------------------------------------------

static void fpe_handler(int)
{
    // The C runtime puts SIGFPE back to its default before it calls the handler, so the handler
    // registers itself again; otherwise a second floating-point error would end the process.
    // _fpreset restores the floating-point state that the error left behind.
    _fpreset();
    signal(SIGFPE, fpe_handler);
    app_calc_error = 1;
}

// System libraries come from the system folder only, never from a folder a planted
// copy could sit in.
static HMODULE load_optional(const char *name)
{
    return load_system_library(name);
}

// Returns 1 when the program is ready for its frame, and 0 as soon as a step it cannot do without
// fails. The order carries dependencies: the version text is set before the language module is
// compared with it, the first connection exists before command-line nicks are copied into it, and
// the window classes come last, just before app_main goes on to the settings and the frame.
int app_init()
{
    // The tables through which the lower parts reach the program, before anything runs.
    wiring_install();
    wiring_check();
    // Before anything loads a library: the current folder is no longer searched.
    STEP(library_secure_search_path);
    app_events_held = 1;
    app_exit_mode = EXIT_RUNNING;
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // With these flags a missing disk or file makes the call fail with an error for its caller,
    // where Windows would otherwise show a message box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // SUCCEEDED also accepts S_FALSE, which means that OLE was already initialised on this thread;
    // that result needs a matching OleUninitialize too.
    ole_initialised = SUCCEEDED(STEP(OleInitialize, nullptr)) ? 1 : 0;

    // A library that fails to load does not stop the start. Its entry stays null, so code that
    // uses the table has to test it first; app_cleanup skips null entries.
    app_libraries[LIB_USER32] = load_optional("user32.dll");
    app_libraries[LIB_KERNEL32] = load_optional("kernel32.dll");
    app_libraries[LIB_RICHED20] = load_optional("riched20.dll");
    app_libraries[LIB_MSIMG32] = load_optional("msimg32.dll");
    app_libraries[LIB_IPHLPAPI] = load_optional("iphlpapi.dll");
    app_libraries[LIB_COMDLG32] = load_optional("comdlg32.dll");

    signal(SIGFPE, fpe_handler);

    STEP(rand_seed_from_time);
    srand((unsigned)time(nullptr));

    STEP(os_detect_version, nullptr);
    STEP(time_zone_init);
    app_start_tick = STEP(time_ticks_ms);

    STEP(event_index_clear, 0);
    STEP(alias_clear_index, 0);
    STEP(var_clear_index, 0);
    STEP(regex_clear_sets, 0);

    app_last_tick_time = (int32_t)time(nullptr);
    free(app_command_interpreter);
    app_command_interpreter = nullptr;
    const char *comspec = getenv("COMSPEC");
    if (comspec && _stricmp(comspec, "4DOS.COM") == 0) app_command_interpreter = strdup(comspec);

    buf_copy(app_version_text, VERSION_TEXT);
    buf_copy(settings_version_text, app_version_text);

    if (!STEP(settings_locate)) return 0;
    if (!STEP(cmdline_parse)) return 0;
    if (!STEP(settings_init_folder)) return 0;

    app_first_conn = STEP(conn_create, nullptr);
    if (!app_first_conn) return 0;
    // Nicks given on the command line take the place of the saved ones, which the
    // settings loader then leaves unread.
    if (settings_cmdline_nick) {
        buf_copy(app_first_conn->saved_nick, cmdline_nick);
        buf_copy(app_first_conn->saved_alt_nick, cmdline_anick);
    }

    STEP(colour_init);

    if (!STEP(sock_startup)) return 0;

    STEP(theme_load_library);
    STEP(app_init_common_controls);
    STEP(app_load_language_dll);
    STEP(ssl_load_library);
    if (!STEP(lock_load)) return 0;

    app_note_step("register_window_class");
    // The bound lies above the number of kinds, and the end of the class table stops the loop:
    // with 14 entries, kind 15 returns 2. A result of 0 is a real failure and ends the start-up.
    for (int kind = 1; kind <= 19; kind++) {
        int result = register_window_class(kind);
        if (result == 2) break;
        if (result == 0) return 0;
    }
    return 1;
}

int app_init_common_controls()
{
    // Tries the newer entry point first and falls back to the older one, which takes no arguments,
    // when the first is absent or fails. The level records which one worked: 2 for
    // InitCommonControlsEx, 1 for InitCommonControls.
    HMODULE lib = load_optional("comctl32.dll");
    app_libraries[LIB_COMCTL32] = lib;
    if (!lib) {
        app_common_controls_level = 0;
        return 0;
    }
    typedef BOOL(WINAPI * InitEx)(const INITCOMMONCONTROLSEX *);
    typedef void(WINAPI * InitBasic)();
    InitEx init_ex = (InitEx)(void *)GetProcAddress(lib, "InitCommonControlsEx");
    if (init_ex) {
        INITCOMMONCONTROLSEX icc;
        // The size of the structure, two four-byte members.
        icc.dwSize = 8;
        icc.dwICC = 0xFF;
        if (init_ex(&icc)) {
            app_common_controls_level = 2;
            return 1;
        }
    }
    InitBasic init_basic = (InitBasic)(void *)GetProcAddress(lib, "InitCommonControls");
    if (!init_basic) return 0;
    init_basic();
    app_common_controls_level = 1;
    return 1;
}

int file_get_version_text(const char *file, char *out)
{
    // Emptied before anything can fail, so each return of 0 leaves an empty string.
    out[0] = 0;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(file, &handle);
    if (!size) return 0;
    char *block = (char *)calloc(1, size);
    if (!block) return 0;
    int found = 0;
    if (GetFileVersionInfoA(file, 0, size, block)) {
        void *pairs = nullptr;
        UINT pairs_len = 0;
        if (VerQueryValueA(block, "\\VarFileInfo\\Translation", &pairs, &pairs_len) && pairs) {
            const WORD *p = (const WORD *)pairs;
            // The translation block is an array of WORD pairs, language then code page, four bytes
            // a pair. i counts bytes while p moves by two WORDs, and i + 4 <= pairs_len leaves out
            // an incomplete pair at the end. The pair 0x0409, 0x04b0 asks for
            // \StringFileInfo\040904b0\FileVersion.
            for (UINT i = 0; i + 4 <= pairs_len && !found; i += 4, p += 2) {
                char query[80];
                snprintf(query, sizeof(query), "\\StringFileInfo\\%04x%04x\\FileVersion", p[0], p[1]);
                void *value = nullptr;
                UINT value_len = 0;
                // An empty value does not count as found, so the next translation is tried.
                if (VerQueryValueA(block, query, &value, &value_len) && value && value_len &&
                    *(const char *)value) {
                    // value points into block, so the text has to be copied before block is freed.
                    buf_copy(out, BUF_NAME, (const char *)value);
                    found = 1;
                }
            }
        }
    }
    free(block);
    return found;
}

void app_load_language_dll()
{
    char path[BUF_PATH];
    snprintf(path, sizeof(path), "%slang.dll", settings_folder);
    // Loaded as a data file: its resources can be read, but none of its code is run.
    HMODULE lib = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!lib) return;
    char version[BUF_NAME];
    if (file_get_version_text(path, version) && language_version_matches(version, app_version_text)) {
        app_libraries[LIB_LANGUAGE] = lib;
        // The same handle is kept twice. The entry in app_libraries is the one app_cleanup frees;
        // res_language_module only borrows it and is cleared there as well.
        res_language_module = lib;
    } else {
        FreeLibrary(lib);
    }
}

int register_window_class(int kind)
{
    const WindowClassInfo *info = window_class_info(kind);
    if (!info) return 2;
    WNDCLASSEXA wc;
    memset(&wc, 0, sizeof(wc));
    wc.cbSize = sizeof(wc);
    // Without CS_DBLCLKS Windows sends a window no double-click messages, so the child windows
    // need it.
    wc.style = info->is_frame ? 0 : CS_DBLCLKS;
    wc.lpfnWndProc = info->is_frame ? frame_wndproc : child_wndproc;
    wc.hInstance = app_instance_handle;
    wc.hIcon = icon_load(nullptr, info->icon_id, 0);
    wc.hIconSm = icon_load(nullptr, info->icon_id, 1);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A class brush given as a system colour has to be the colour's index plus 1. With a null
    // brush the default handling erases nothing, which leaves the background of the child windows
    // to child_wndproc.
    wc.hbrBackground = info->is_frame ? (HBRUSH)(COLOR_BTNFACE + 1) : nullptr;
    wc.lpszMenuName = info->is_frame ? MAKEINTRESOURCEA(80) : nullptr;
    wc.lpszClassName = info->name;
    return RegisterClassExA(&wc) ? 1 : 0;
}

// ---- The frame ------------------------------------------------------------------------

static void repaint(HWND window)
{
    if (!window) return;
    InvalidateRect(window, nullptr, TRUE);
    // Paints at once by sending WM_PAINT. frame_create needs this because the message loop is not
    // running yet.
    UpdateWindow(window);
}

// Builds the frame from the outside in: the window, its MDI client, menu and bars, then the
// layout, and last the status window, which is created with the client already in place. It needs
// the first connection and the window classes from app_init. A 0 after the window was made leaves
// the frame for app_main to destroy.
int frame_create(int show)
{
    if (!conn_is_valid(app_first_conn)) return 0;

    int x = 0, width = 0, y = 0, height = 0, state = 0;
    // winpos_load takes x, width, y, height, while CreateWindowExA takes x, y, width, height; mind
    // the order when changing either call.
    STEP(winpos_load, nullptr, "main", &x, &width, &y, &height, &state, nullptr, nullptr, nullptr);
    // Four zeros mean that no placement was saved. A saved position of 0, 0 with a real size is
    // still used.
    if (!x && !width && !y && !height) {
        option_set(OPT_FRAME_POSITION_FIXED, 0);
        RECT area = {0, 0, 0, 0};
        get_work_area(&area);
        frame_default_geometry(area.right, area.bottom, &x, &y, &width, &height);
    }

    DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    // A saved 4 has two effects: the window is created maximised, and frame_effective_show_state
    // then turns the state into 3, which hides it in the tray.
    if (state == 4) style |= WS_MAXIMIZE;
    app_frame_hwnd = STEP(CreateWindowExA, 0, "Quib", PROGRAM_NAME, style, x, y, width, height, nullptr, nullptr,
                                     app_instance_handle, nullptr);
    if (!app_frame_hwnd) return 0;
    HWND frame = app_frame_hwnd;
    extctl_log("frame %p created", (void *)frame);

    STEP(dwm_update_frame_rendering);

    app_mdi_client_hwnd = STEP(mdi_create_client);
    if (!app_mdi_client_hwnd) return 0;
    if (!STEP(menu_rebuild_main)) return 0;
    if (!STEP(toolbar_create)) return 0;
    if (!STEP(switchbar_create)) return 0;
    if (!STEP(treebar_create)) return 0;

    int shown = frame_effective_show_state(state, option_get(OPT_START_IN_TRAY));
    if (shown == 2) {
        ShowWindow(frame, SW_SHOWMAXIMIZED);
    } else if (shown == 1 || shown == 3) {
        // The frame is hidden only once the tray icon is really there. If tray_set_icon fails, the
        // frame stays minimised on the taskbar, where the user can still reach it. State 3 asks
        // for the tray even when the minimise option is off.
        if ((option_get(OPT_MINIMISE_TO_TRAY) || shown == 3) && tray_set_icon(1)) {
            if (!IsIconic(frame)) ShowWindow(frame, SW_SHOWMINNOACTIVE);
            ShowWindow(frame, SW_HIDE);
        } else {
            ShowWindow(frame, SW_SHOWMINNOACTIVE);
        }
    } else {
        // With no special saved state, the show value handed to app_main decides.
        ShowWindow(frame, show);
    }
    if (option_get(OPT_TRAY_ALWAYS)) tray_set_icon(1);

    STEP(background_init_main);
    STEP(win_apply_transparency, frame, 0);
    STEP(frame_layout);
    repaint(app_mdi_client_hwnd);
    repaint(frame);

    ServerConnection *conn = app_first_conn;
    // win_create gets the address of conn->status_window to fill in, so the title update has to
    // come after it.
    if (!STEP(win_create, "Status Window", 0, 0, 0, conn, &conn->status_window)) return 0;
    STEP(irc_update_status_title, conn);
    repaint(app_mdi_client_hwnd);
    repaint(frame);
    return 1;
}

HMENU frame_get_menu()
{
    HMENU menu = GetMenu(app_frame_hwnd);
    // A frame without a menu bar yields its window menu; FALSE asks for the copy that may be
    // changed, where TRUE would reset it.
    return menu ? menu : GetSystemMenu(app_frame_hwnd, FALSE);
}

// ---- Hooks and accelerators -------------------------------------------------------------

static HANDLE load_accelerators(int id)
{
    HACCEL table = nullptr;
    if (app_libraries[LIB_LANGUAGE]) table = LoadAcceleratorsA(app_libraries[LIB_LANGUAGE], MAKEINTRESOURCEA(id));
    // The program's own table is used when there is no language module or when the module lacks
    // this table.
    if (!table) table = LoadAcceleratorsA(app_instance_handle, MAKEINTRESOURCEA(id));
    return (HANDLE)table;
}

int app_install_hooks()
{
    app_accel_main = load_accelerators(90);
    if (!app_accel_main) return 0;
    app_accel_editor = load_accelerators(91);
    if (!app_accel_editor) return 0;

    // Both hooks are bound to the thread that owns the frame, so they see only this program's
    // input. For a thread of the same process the module handle may be null.
    DWORD thread = GetWindowThreadProcessId(app_frame_hwnd, nullptr);
    hook_keyboard = SetWindowsHookExA(WH_KEYBOARD, keyboard_hook_proc, nullptr, thread);
    if (!hook_keyboard) return 0;
    hook_message = SetWindowsHookExA(WH_GETMESSAGE, message_hook_proc, nullptr, thread);
    if (!hook_message) return 0;

    app_msg_wheel = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
    if (!app_msg_wheel) return 0;
    // The shell broadcasts this message when it creates the taskbar, for instance after Explorer
    // restarts; tray icons are lost then and have to be added again.
    app_msg_taskbar_created = RegisterWindowMessageA("TaskbarCreated");
    if (!app_msg_taskbar_created) return 0;
    return 1;
}

// ---- The message loop -----------------------------------------------------------------

static int offer_to_dialog(HWND dialog, HWND active, MSG *msg)
{
    // IsDialogMessageA gives a dialog its Tab, arrow, Enter and Escape keys. It also dispatches
    // the message itself, so after a 1 the caller must not translate or dispatch it again. Asking
    // only the active dialog keeps the others from taking its keys.
    return dialog && dialog == active && IsDialogMessageA(dialog, msg);
}

void msg_pretranslate_dispatch(tagMSG *msg)
{
    HWND active = GetActiveWindow();
    // Handling the message may close the dialog and change the list, so the loop returns without
    // reading d again once the message was taken.
    for (ScriptDialog *d = script_dialogs; d; d = d->next)
        if (offer_to_dialog(d->hwnd, active, msg)) return;
    if (offer_to_dialog(editor_hwnd, active, msg)) return;
    if (offer_to_dialog(find_window_dialog, active, msg)) return;
    if (offer_to_dialog(find_editor_dialog, active, msg)) return;
    if (offer_to_dialog(play_dialog_hwnd, active, msg)) return;
    if (offer_to_dialog(playctl_dialog_hwnd, active, msg)) return;
    // Comes before TranslateMessage, so that a key used as an MDI shortcut, such as Ctrl+F4,
    // produces no character as well.
    if (app_mdi_client_hwnd && TranslateMDISysAccel(app_mdi_client_hwnd, msg)) return;
    TranslateMessage(msg);
    DispatchMessageA(msg);
}

// ---- Shutdown ---------------------------------------------------------------------------

static int script_dialog_listed(const ScriptDialog *dialog)
{
    // Compares addresses and never reads through dialog, so it may be given a record that has
    // already been freed.
    for (ScriptDialog *d = script_dialogs; d; d = d->next)
        if (d == dialog) return 1;
    return 0;
}

static void destroy_script_dialogs()
{
    ScriptDialog *d = script_dialogs;
    for (int steps = 0; d && steps < 500; steps++) {
        if (d->hwnd && IsWindow(d->hwnd)) DestroyWindow(d->hwnd);
        // Destroying the window may take its record off the list, so d->next is read only while d
        // is still listed; otherwise the walk starts again at the head. With A, B and C, losing A
        // leads on to B as the new head. The limit of 500 steps ends the walk if dialogs keep
        // coming back.
        d = script_dialog_listed(d) ? d->next : script_dialogs;
    }
}

// Every program-wide text-line list that outlives its windows and connections.
static void free_text_lists()
{
    TextLine **lists[] = {&ignore_list, &aop_list, &avoice_list, &protect_list, &perform_list,
                          &settings_dcc_accept, &settings_dcc_ignore, &agent_lexicon};
    for (TextLine **head : lists) list_free(head);
    urls_free();
}

// Calls close on the head of a list until it is empty or the head stays (a record that
// refuses to go must not hang the exit).
template <typename T, typename F> static void close_all(T *&head, F close)
{
    while (head) {
        // head is a reference to the real list head, so the change made inside close is seen here.
        // before is only compared after the call, never read through, as its record may be gone.
        T *before = head;
        close(before);
        if (head == before) break;
    }
}

// Runs while the frame still exists. It closes dialogs and helpers, saves the settings, closes the
// windows, saves the script files, and only then frees the records, indexes and transfers behind
// them. The settings are flushed near the end because several earlier steps write to them, and the
// frame goes last since that ends the loop. A new step that saves must stand before the one that
// frees its data.
void app_shutdown()
{
    HCURSOR old_cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));

    // Sent, not posted: the editor has dealt with its OK button before the next line runs, while
    // the script data is still loaded.
    if (editor_hwnd && IsWindow(editor_hwnd)) SendMessageA(editor_hwnd, WM_COMMAND, IDOK, 0);

    STEP(tips_close_all);
    STEP(agent_unload, nullptr, 1);
    if (agent_server_usable) STEP(agent_save_settings);
    list_free(&agent_lexicon);
    STEP(vcmd_release);
    STEP(com_free_all);
    STEP(popup_destroy_current);

    // The placement is saved before the frame is hidden below.
    if (!option_get(OPT_FRAME_POSITION_FIXED)) STEP(settings_save_main_window);
    if (STEP(tray_icon_shown)) STEP(tray_set_icon, 6);

    STEP(destroy_script_dialogs);

    if (app_frame_hwnd) ShowWindow(app_frame_hwnd, SW_HIDE);
    // The windows are only hidden here; their handles and records stay for the saves below, until
    // win_close_all.
    for (Window *w = win_list; w; w = w->next)
        if (w->hwnd) ShowWindow(w->hwnd, SW_HIDE);

    STEP(scriptwatch_stop);

    STEP(settings_save_options);
    STEP(settings_save_text);
    STEP(settings_save_user, 0, nullptr);
    STEP(settings_save_dirs);
    STEP(dde_write_settings);
    STEP(colour_save_all);
    STEP(urls_save, option_get(OPT_SHUTDOWN_SWITCH));  // drops the caught entries left unmarked
    STEP(cnick_save_all);
    STEP(notify_save, app_first_conn);
    STEP(ignore_timed_tick, 2);
    STEP(control_ini_save, 0);

    STEP(fopen_close_all);
    STEP(dll_idle_tick, 1);
    STEP(win_close_all);
    // These saves have to come before the alias, popup and remote files are freed further down.
    STEP(alias_save_files, 2);
    STEP(popup_save_files, 2);
    STEP(var_tick_timed, 1);
    STEP(remote_save_file_list, 2);

    STEP(popup_destroy_current);
    STEP(popup_destroy_menubar);
    STEP(editbox_free_last_line);

    STEP(alias_free_all_files);
    STEP(popup_free_all_files);
    STEP(remote_free_all_files);
    STEP(timer_free_by_mode, 1, nullptr, nullptr);
    STEP(highlight_free_all);
    STEP(cnick_free_all);
    STEP(dns_cancel_all);

    STEP(free_text_lists);

    close_all(flash_list, [](FlashEntry *f) { flash_free(f); });
    STEP(htable_free_all);
    if (background_main) {
        win_free_record(background_main);
        background_main = nullptr;
    }
    STEP(event_index_clear, 1);
    STEP(alias_clear_index, 1);
    STEP(var_clear_index, 1);
    STEP(regex_clear_sets, 1);
    STEP(script_exec_free_spares);
    STEP(picwin_free_cache);

    close_all(proxy_requests, [](ProxyRequest *p) { proxy_free(p); });
    // Transfers and chats are closed here, while Winsock is still started; WSACleanup follows only
    // in app_cleanup.
    close_all(dcc_sends, [](DccSend *s) { dcc_send_close(s, 0); });
    close_all(dcc_gets, [](DccGet *g) { dcc_get_close(g, 0); });
    close_all(dcc_chats, [](DccChatSession *c) { dcc_chat_close(c, 0); });
    STEP(ssock_free_all);
    STEP(finger_close, "");
    STEP(identd_close, nullptr);
    STEP(finger_server_stop, 0);
    STEP(dcc_server_close, 0);
    STEP(sound_queue_free_all);

    for (const char *alias : {"quibwave", "quibmidi", "quibsong"})
        sound_device_close(alias);

    STEP(marker_free_objects);
    STEP(colour_free_brushes);
    STEP(fontlink_free_all);
    STEP(theme_close);

    // Everything written above (window places, colours, lists) goes to disk now.
    STEP(settings_flush_at_exit);

    SetCursor(old_cursor);
    // Gives the MDI client its former window procedure back, so that the messages of its
    // destruction no longer reach the program's own procedure, whose data has been freed above.
    if (mdi_client_old_proc && app_mdi_client_hwnd && IsWindow(app_mdi_client_hwnd))
        SetWindowLongPtrA(app_mdi_client_hwnd, GWLP_WNDPROC, (LONG_PTR)mdi_client_old_proc);
    // The frame's destruction posts the quit message that ends the loop.
    if (app_frame_hwnd) STEP(DestroyWindow, app_frame_hwnd);
    // Cleared only after DestroyWindow returns, so handlers that run during the destruction still
    // find the frame's handle.
    app_frame_hwnd = nullptr;
    app_mdi_client_hwnd = nullptr;
}

// ---- Clean-up and relaunch -----------------------------------------------------------------

void app_cleanup()
{
    // Also runs after a start that failed early, so hooks, OLE and libraries are each tested
    // before they are released, and cleared afterwards so that they are not released twice.
    free(app_cmdline);
    app_cmdline = nullptr;
    STEP(dll_free_parked);
    STEP(ssl_unload_library);
    STEP(WSACleanup);
    if (hook_message) UnhookWindowsHookEx(hook_message);
    hook_message = nullptr;
    if (hook_keyboard) UnhookWindowsHookEx(hook_keyboard);
    hook_keyboard = nullptr;
    STEP(dde_shutdown);
    if (ole_initialised) STEP(OleUninitialize);
    ole_initialised = 0;
    // The libraries go last, after the steps above that may still call into them.
    for (int i = 0; i < LIB_COUNT; i++) {
        if (app_libraries[i]) FreeLibrary(app_libraries[i]);
        app_libraries[i] = nullptr;
    }
    res_language_module = nullptr;
}

static int launch_through_shell(const char *file, const char *parameters, int elevate)
{
    return shell_execute(file, parameters, elevate, nullptr);
}

void app_relaunch(int exit_mode)
{
    if (exit_mode != EXIT_RESTART && exit_mode != EXIT_RUN_UPDATE) return;
    if (app_relaunch_delay_ms > 0) Sleep((DWORD)app_relaunch_delay_ms);

    char own[BUF_PATH];
    // The call returns 0 on failure and the buffer size when the path was cut. Either way own_path
    // becomes null, and relaunch_plan then starts nothing.
    DWORD len = GetModuleFileNameA(nullptr, own, sizeof(own));
    const char *own_path = (len > 0 && len <= BUF_PATH_CAP) ? own : nullptr;

    // app_update_path is empty when the update did not pass its check. The null then makes the
    // plan launch nothing, so the program ends without being started again.
    const char *update_path = exit_mode == EXIT_RUN_UPDATE && app_update_path[0] ? app_update_path : nullptr;

    RelaunchPlan plan;
    relaunch_plan(exit_mode, own_path, update_path, &plan);
    if (!plan.launch) return;
    // A sink set by app_set_launch_sink takes the place of the real launch and receives the same
    // three values.
    LaunchSink sink = launch_sink ? launch_sink : launch_through_shell;
    sink(plan.file, plan.parameters, plan.elevate);
}
