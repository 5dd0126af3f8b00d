// A settings folder with a logs folder, a fixed clock and marked strings, for the log tests.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

#include "core/files.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/timefmt.h"
#include "display/colour.h"
#include "display/log.h"
#include "nicklist_fixture.h"

// Returning a reference to one function-local static lets a test assign the time, as in
// log_test_now() = local_noon(2008, 10, 18), while log_test_clock reads the same variable through
// the plain function pointer log_clock.
inline int64_t &log_test_now()
{
    static int64_t now = 0;
    return now;
}

inline int64_t log_test_clock()
{
    return log_test_now();
}

// Local noon of a date.
inline int64_t local_noon(int year, int month, int day)
{
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    // Noon leaves twelve hours on both sides, so an hour's daylight saving shift cannot change the
    // date.
    t.tm_hour = 12;
    // A negative value makes mktime work out whether daylight saving applies on that date.
    t.tm_isdst = -1;
    return (int64_t)mktime(&t);
}

// Each string is its id in brackets; those with an argument keep their %s.
inline int log_test_strings(int, int id, char *out, int size)
{
    switch (id) {
    case 3703:
    case 3705:
    case 3706:
    case 3713:
        snprintf(out, (size_t)size, "[%d] %%s", id);
        break;
    default:
        snprintf(out, (size_t)size, "[%d]", id);
    }
    return 1;
}

// Swaps global state in the constructor and puts it back in the destructor. The destructor body
// runs before the members are destroyed, so the windows and the settings folder still exist while
// the logs are closed.
struct LogFixture {
    SettingsFile settings;
    OptionsGuard options;
    TestWindows windows;
    char saved_folder[BUF_PATH];
    char saved_logs[BUF_PATH];
    char saved_separator[BUF_NAME];
    // This initialiser runs before the constructor body, so it catches the real clock before
    // log_clock is replaced.
    int64_t (*saved_clock)() = log_clock;

    LogFixture()
    {
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_logs, settings_dir_logs);
        buf_copy(saved_separator, settings_line_separator);
        buf_copy(settings_folder, settings.t.folder.c_str());
        buf_copy(settings_dir_logs, (settings.t.folder + "logs\\").c_str());
        buf_copy(settings_line_separator, "-");
        // log_open does not succeed in a folder that does not exist, so the logs folder is made
        // here.
        std::filesystem::create_directories(settings.t.native("logs"));
        log_test_now() = local_noon(2008, 10, 17);
        log_clock = log_test_clock;
        res_set_string_loader(log_test_strings);
        strcpy(windows.conn.network, "");
        strcpy(windows.conn.prefix_symbols, "@%+");
        option_set(OPT_LOG_STAMP_ON, 0);
        option_set(OPT_LOG_COLOUR_CODE, 1);
        option_set(OPT_LOG_STRIP_CODES, 0);
        option_set(OPT_LOG_CLOSE_AFTER_WRITE, 0);
        option_set(OPT_LOG_CAP_ON, 0);
        option_set(OPT_LOG_NETWORK_NAMES, 1);
        option_set(OPT_LOG_FOLDER_PER_NETWORK, 0);
        option_set(OPT_LOG_DATED_NAMES, 0);
        option_set(OPT_LOG_DATE_PERIOD, 0);
        option_set(OPT_LOG_STATUS_UNDATED, 0);
    }
    ~LogFixture()
    {
        // Closes what a test left open. A test that closes a handle itself must set logFile to
        // LOG_CLOSED, or it would be closed a second time here.
        for (auto &w : windows.windows)
            if (w->logFile != LOG_CLOSED)
                logf_close(w->logFile);
        res_set_string_loader(nullptr);
        log_clock = saved_clock;
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_dir_logs, saved_logs);
        buf_copy(settings_line_separator, saved_separator);
    }
    // Gives a window its log names without opening a file. Both paths start out equal and
    // undecorated; network and date parts appear once a test or the code under test builds them
    // into logPath.
    Window *logged(int kind, const char *name, const char *file)
    {
        Window *w = windows.make(kind);
        strcpy(w->name, name);
        buf_copy(w->logBaseName, (settings.t.folder + "logs\\" + file).c_str());
        buf_copy(w->logPath, w->logBaseName);
        return w;
    }
    std::string read(const std::string &log) { return settings.t.read("logs/" + log); }
    bool exists(const std::string &log) { return settings.t.exists("logs/" + log); }
    void write(const std::string &log, const std::string &text) { settings.t.write("logs/" + log, text); }
    std::string path(const std::string &log) { return settings.t.folder + "logs\\" + log; }
};
