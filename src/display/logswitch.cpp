// Whether a window is logged, under which file, and the [logging] memory of that choice.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/files.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "display/log.h"
#include "display/print.h"
#include "irc/services.h"
#include "win/window.h"

#ifndef _WIN32
// Switches logging on or off for one window and remembers the choice in the settings file.
// log_toggle_for_window reduces the request to on or off, settles a path and opens the log; after
// that it may write out the window's lines, reload old ones and store the choice. If opening
// fails, the window's log fields are cleared, and with save set the stored choice is removed too.
// Menu marks go through a replaceable seam. log_ini_key answers from static buffers, so a result
// holds only until a later call overwrites it.
static int logswitch_none_has_menu(Window *) { return 1; }
static void logswitch_none_marks(Window *, int, int, int, int) {}
static const LogSwitchSeam logswitch_none_seam = {logswitch_none_has_menu, logswitch_none_marks};
const LogSwitchSeam *log_switch_system_seam() { return &logswitch_none_seam; }
#else
const LogSwitchSeam *log_switch_system_seam();  // logswitch_win.cpp
#endif

static const LogSwitchSeam *logswitch_seam_in_use = nullptr;

// Keeps the pointer, not a copy, so the seam must outlive its use; null goes back to the system's
// own.
void log_switch_set_seam(const LogSwitchSeam *seam)
{
    logswitch_seam_in_use = seam;
}

static const LogSwitchSeam &logswitch_sys()
{
    return logswitch_seam_in_use ? *logswitch_seam_in_use : *log_switch_system_seam();
}

// With read 0 returns the key, otherwise the stored value, or null when that is empty or only
// blanks.
const char *log_ini_key(const char *name, int read)
{
    static char key[BUF_NAME];
    static char value[BUF_LINE];
    if (!name)
        return nullptr;
    if (text_equal_nocase(name, "Status Window")) {
        buf_copy(key, "status");
    } else if (text_equal_nocase(name, "Message Window")) {
        buf_copy(key, "messages");
    } else {
        // The key is what follows the first blank, so "Chat bob" is stored under "bob"; a name
        // without a blank is used whole.
        const char *blank = strchr(name, ' ');
        buf_copy(key, blank ? blank + 1 : name);
    }
    if (!read)
        return key;
    ini_read("logging", key, "", value, sizeof value, settings_main_file);
    const char *v = value;
    while (*v == ' ')
        v++;
    return *v ? v : nullptr;
}

static void logswitch_print_info(HWND window, int id, const char *arg)
{
    char format[BUF_LINE], text[BUF_LINE];
    res_string(id, format);
    std::string f = format;
    size_t at = f.find("%s");
    // The argument is put in by hand, not through a format call, so a percent sign in a window
    // name stays plain text. Only the first %s is replaced.
    std::string t = at == std::string::npos ? f : f.substr(0, at) + arg + f.substr(at + 2);
    buf_copy(text, t.c_str());
    win_print_line(window, text, colour_ref(COLOUR_INFO));
}

// Tells a stored choice from a file name: these two words must not become paths. Null is neither.
static int is_on_off(const char *text)
{
    return text && (text_equal_nocase(text, "on") || text_equal_nocase(text, "off"));
}

// The full path of a user-given log file: with a drive as given, else under the settings
// folder.
static void file_from_text(const char *text, char *out)
{
    std::string t = text;
    for (char &c : t)
        if (c == '/')
            c = '\\';
    const int has_drive = t.size() >= 2 && t[1] == ':';
    const int absolute_unc = t.size() >= 2 && t[0] == '\\' && t[1] == '\\';
    if (has_drive || absolute_unc) {
        buf_copy(out, BUF_PATH, t.c_str());
        return;
    }
    // Leading backslashes go, as the folder supplies the one between: "/x/a.log" ends up as
    // "x\a.log" under the settings folder. Paths starting with two were returned above.
    while (!t.empty() && t[0] == '\\')
        t.erase(0, 1);
    std::string folder = settings_folder;
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    buf_copy(out, BUF_PATH, (folder + t).c_str());
}

// Writes the lines already in the window to its log. The option to close after each write is off
// during the loop and restored afterwards, with a single close at the end; logOn stays set, as
// only the handle goes.
static void write_buffer(Window *w)
{
    const int close_after = option_get(OPT_LOG_CLOSE_AFTER_WRITE);
    option_set(OPT_LOG_CLOSE_AFTER_WRITE, 0);
    static char line[BUF_LINE];
    for (TextLine *t = w->lines; t;) {
        TextLine *last = linebuf_join_logical(t, line);
        // Falling back to the line itself keeps the loop moving when nothing was joined.
        if (!last)
            last = t;
        if (t->num6 != TEXTLINE_MARKER_STAMP)
            log_write_line(w, line, 1, (uint32_t)t->tag);
        t = last->next;
    }
    option_set(OPT_LOG_CLOSE_AFTER_WRITE, close_after);
    if (close_after && w->logFile != LOG_CLOSED) {
        logf_close(w->logFile);
        w->logFile = LOG_CLOSED;
    }
}

// Forgets the log after a failed start. The handle is closed directly, so no footer is written.
static void clear_log_fields(Window *w)
{
    w->logPath[0] = 0;
    w->logBaseName[0] = 0;
    w->logOn = 0;
    w->logSuspended = 0;
    w->logWaitsNetwork = 0;
    if (w->logFile != LOG_CLOSED)
        logf_close(w->logFile);
    w->logFile = LOG_CLOSED;
}

// Actions: 1 logs and writes out the present lines, 2 logs, 3 stops, 4 deletes the log file after
// asking, 5 takes the default for the window's kind, 6 takes the stored choice. Flag 1 reloads old
// lines. Returns 1 when the request was carried out and 0 when it was refused, cancelled or
// failed.
int log_toggle_for_window(HWND window, int report, int save, int ask, const char *file, int action, int flags)
{
    Window *w = win_find_by_hwnd(window);
    if (!w)
        return 0;
    const int kind_ok = w->kind == WIN_KIND_STATUS || w->kind == WIN_KIND_CHANNEL || w->kind == WIN_KIND_QUERY ||
                        (w->kind == WIN_KIND_CUSTOM && !w->isPicture);
    if (!kind_ok || !conn_is_valid(w->connection) || !logswitch_sys().has_menu(w))
        return 0;
    // The window may be gone when a dialog returns, so it is looked up again by this id and the
    // old pointer is not used.
    const int id = w->id;

    if (action == 4) {
        if (!w->logPath[0] || !file_exists(w->logPath, FILE_EXISTS_FILE))
            return 0;
        char title[BUF_LINE], prompt[BUF_LINE];
        res_string(1920, title);
        res_string(1926, prompt);
        int yes = dlg_ask(window, title, prompt, nullptr, 4, 6, 0, 1, 0, 0);
        w = win_find_by_id(id);
        if (yes != 1 || !w)
            return 0;
        const int logged = w->logOn;
        // The log is closed before its file is deleted, and logging then resumes in a new file
        // with a fresh header.
        if (logged) {
            log_close(w, 1);
            w->logSuspended = 1;
        }
        file_delete_or_recycle(w->logPath, 1);
        if (logged) {
            w->logSuspended = 0;
            log_open(w, 1);
        }
        return 1;
    }

    std::string file_text = file ? file : "";
    int default_mode = 0;
    if (action == 6) {
        // No stored value means the default and "off" means stop. Anything else switches on with
        // the value as file text; a plain "on" is sorted out later by is_on_off and leads to the
        // usual name.
        const char *value = log_ini_key(w->name, 1);
        if (!value) {
            action = 5;
        } else if (text_equal_nocase(value, "off")) {
            action = 3;
        } else {
            action = 2;
            file_text = value;
        }
    }
    if (action == 5) {
        // Keeps the outcome from being stored as an explicit choice further down; saving a default
        // removes the key instead.
        default_mode = 1;
        switch (w->kind) {
        case WIN_KIND_STATUS: action = 2; break;
        case WIN_KIND_CHANNEL: action = option_get(OPT_AUTOLOG_CHANNELS) ? 2 : 3; break;
        case WIN_KIND_QUERY: action = option_get(OPT_AUTOLOG_QUERIES) ? 2 : 3; break;
        default: action = 3; break;
        }
        // A status window is logged by default, so its mark goes to On, not to Default.
        const int status = w->kind == WIN_KIND_STATUS;
        logswitch_sys().marks(w, status ? 0 : 1, status ? 1 : 0, 0, 1);
        if (save)
            ini_write("logging", log_ini_key(w->name, 0), nullptr, settings_main_file);
    } else {
        // Off is marked first, which is right for stopping; a saved start moves the mark to On at
        // the end.
        logswitch_sys().marks(w, 0, 0, 1, 1);
    }

    if (action == 3) {
        if (w->logOn) {
            log_handles_all(0);
            log_close(w, 1);
            log_handles_all(1);
            if (report)
                logswitch_print_info(window, LOG_STR_STOPPED, w->name);
        }
        if (!default_mode && save)
            ini_write("logging", log_ini_key(w->name, 0), "off", settings_main_file);
        return 1;
    }
    if (action != 1 && action != 2)
        return 0;

    int opened = 0;
    // A window already logged keeps its file, even if another was given. opened then stays 0, so
    // neither the old lines nor the start message are written again.
    if (!w->logOn) {
        char path[BUF_PATH];
        // The path comes from the given file, else the stored one, else the dialog, else the usual
        // name in the logs folder.
        const char *stored = file_text.empty() ? log_ini_key(w->name, 1) : nullptr;
        if (!file_text.empty() && !is_on_off(file_text.c_str())) {
            file_from_text(file_text.c_str(), path);
        } else if (stored && !is_on_off(stored)) {
            file_from_text(stored, path);
        } else if (ask) {
            // The dialog's folder and name are shared variables: they carry the suggestion in and
            // the choice out.
            buf_copy(dlg_file_folder, settings_dir_logs);
            log_base_name(w->name, dlg_file_name, w->connection);
            char title[BUF_LINE];
            res_string(action == 1 ? LOG_STR_SAVE_AS : 5103, title);
            int chosen = dlg_choose_file(window, 3, title, nullptr, 0);
            w = win_find_by_id(id);
            if (!chosen || !w)
                return 0;
            snprintf(path, sizeof path, "%s%s", dlg_file_folder, dlg_file_name);
        } else {
            char name[BUF_PATH];
            log_base_name(w->name, name, w->connection);
            snprintf(path, sizeof path, "%s%s", settings_dir_logs, name);
        }
        w->logWaitsNetwork = conn_is_connected(w->connection) ? 1 : 0;
        // Device names (con, nul, ...) never become log files.
        char *slash = strrchr(path, '\\');
        char *base = slash ? slash + 1 : path;
        int safe = 1;
        if (base - path < (int)sizeof path - 2)
            safe = file_avoid_device(base);
        if (!safe) {
            char shown[BUF_PATH];
            buf_copy(shown, path);
            logswitch_print_info(window, LOG_STR_OPEN_FAILED, path_make_relative(shown));
            if (save)
                ini_write("logging", log_ini_key(w->name, 0), nullptr, settings_main_file);
            clear_log_fields(w);
            return 0;
        }
        // The base name stays free of network and date parts, since log_reload and later days
        // build their paths from it; only logPath gets them.
        buf_copy(w->logBaseName, path);
        buf_copy(w->logPath, path);
        log_build_path(w->logPath, w->kind, 1, 0, w->connection);
        // A log begun before the network was part of the name is moved to the new name. If both
        // names are equal there is nothing to move.
        if (option_get(OPT_LOG_NETWORK_NAMES)) {
            char plain[BUF_PATH];
            buf_copy(plain, w->logBaseName);
            log_build_path(plain, w->kind, 0, 0, w->connection);
            if (!text_equal_nocase(plain, w->logPath) && file_exists(plain, FILE_EXISTS_FILE))
                file_move(plain, w->logPath, 4);
        }
        if (!log_open(w, 1)) {
            char shown[BUF_PATH];
            buf_copy(shown, w->logPath);
            logswitch_print_info(window, LOG_STR_OPEN_FAILED, path_make_relative(shown));
            if (save)
                ini_write("logging", log_ini_key(w->name, 0), nullptr, settings_main_file);
            clear_log_fields(w);
            return 0;
        }
        opened = 1;
    }
    // Runs after log_open, so the old lines come below the session header.
    if (action == 1 && opened)
        write_buffer(w);
    if (flags & 1) {
        log_reload(w);
        // The log is already open here, so a window that has vanished still counts as success.
        w = win_find_by_id(id);
        if (!w)
            return 1;
    }
    if (report && opened)
        logswitch_print_info(window, LOG_STR_STARTED, w->name);
    // Stores the base name, not today's path, so a dated name is worked out anew at each start.
    if (!default_mode && save) {
        char relative[BUF_PATH];
        buf_copy(relative, w->logBaseName);
        ini_write("logging", log_ini_key(w->name, 0), path_make_relative(relative), settings_main_file);
        logswitch_sys().marks(w, -1, 1, 0, -1);
    }
    // Save and log is disabled, as the window is now logged; each -1 leaves its mark as set above.
    logswitch_sys().marks(w, -1, -1, -1, 0);
    return 1;
}
