// Settings reach the disk: the savers, the one-second tick and plain-file readers write out
// what the INI cache holds, and a file that cannot be written keeps its changes in memory,
// is named once in the status window, and makes the next writer see 0.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/trace.h"
#include "display/colour.h"
#include "display/language_options.h"
#include "display/marker.h"
#include "display/display_fixture.h"
#include "irc/conn_settings.h"
#include "net/netsettings.h"
#include "net/services.h"
#include "app/tick.h"
#include "app/winopts.h"

namespace fs = std::filesystem;

namespace {

// Drives the settings savers, the tick and the file helpers against a temporary INI file, then
// compares the bytes on disk with what the cache holds. FlushRun sets up that file, a status
// window and a string loader that knows just the failure message, and undoes its global hooks at
// the end. Tests provoke a failed flush by making the file read-only, then count the failure lines
// in the status window. Options, the settings folder and the hooks are global, so each run starts
// by resetting the options to their defaults.
int flush_strings(int source, int id, char *out, int size)
{
    if (source != 1 || id != RES_SETTINGS_WRITE_FAILED)
        return 0;
    buf_copy(out, size, "Unable to save settings to %s");
    return (int)std::strlen(out);
}

// The clock stands still, so repeated main_tick() calls in a test all see the same time.
int32_t tick_now() { return 1000; }
int no_dialog(HWND) { return 0; }
void no_cancel(HWND) {}
const TickSeam tick_seam = {tick_now, no_dialog, no_cancel};

// A main settings file that exists, a status window of the first connection, and the
// string of the failure line.
struct FlushRun {
    // Members are destroyed in reverse order after the destructor body, so the windows go before
    // the display, and the settings file goes last.
    SettingsFile settings;
    FakeDisplay display;
    TestWindows windows;
    Window *status;
    char saved_folder[BUF_PATH];

    FlushRun()
    {
        buf_copy(saved_folder, settings_folder);
        buf_copy(settings_folder, settings.t.folder.c_str());
        settings.t.write("quib.ini", "[keep]\r\nk=1\r\n");
        status = windows.make(WIN_KIND_STATUS, 0, 100000);  // one piece per line
        windows.conn.status_window = status->hwnd;
        res_set_string_loader(flush_strings);
        tick_set_seam(&tick_seam);
        options_reset_defaults();
    }
    ~FlushRun()
    {
        // Comes first because a test may end with the file still read-only, and Windows refuses to
        // delete such a file.
        set_readonly(false);
        tick_set_seam(nullptr);
        res_set_string_loader(nullptr);
        options_reset_defaults();
        buf_copy(settings_folder, saved_folder);
    }
    // Reads the file itself and not the cache, so a write that is still waiting does not show up
    // here.
    std::string disk() const { return settings.t.read("quib.ini"); }
    // Changes just the owner's write permission. Errors land in ec and are dropped, because the
    // destructor calls this too and must not throw.
    void set_readonly(bool on) const
    {
        std::error_code ec;
        fs::permissions(settings.t.native("quib.ini"), fs::perms::owner_write,
                        on ? fs::perm_options::remove : fs::perm_options::add, ec);
    }
    // Counts lines that hold the message with the full path of the main settings file, so a
    // failure of another file would not count.
    int failure_lines() const
    {
        int n = 0;
        for (const std::string &line : line_texts(status))
            if (line.find("Unable to save settings to " + std::string(settings_main_file)) != std::string::npos)
                n++;
        return n;
    }
};

// Formats the live values of vector v, to be compared with the text stored under its key.
std::string vector_text(int v)
{
    char text[BUF_LINE];
    options_format_vector(v, text, sizeof text);
    return text;
}

// Each row runs one saver and names text that must then be on disk. No tick runs here, so the
// saver has to flush by itself. Savers whose result is not used end in a constant 1.
TEST(SettingsReachDisk, EverySaverPutsItsKeysOnDisk)
{
    const struct {
        const char *name;
        std::function<int(FlushRun &)> save;
        const char *section_line;
    } savers[] = {
        {"options", [](FlushRun &) { return settings_save_options(); }, "[options]"},
        {"text", [](FlushRun &) { return settings_save_text(); }, "[text]"},
        {"dirs", [](FlushRun &r) {
             fs::create_directories(r.settings.t.native("logs"));
             char saved[BUF_PATH];
             buf_copy(saved, settings_dir_logs);
             // The folder lies inside settings_folder, and the expected logdir=logs shows that it
             // is stored without that leading path.
             buf_copy(settings_dir_logs, r.settings.t.path("logs\\").c_str());
             int ok = settings_save_dirs();
             buf_copy(settings_dir_logs, saved);
             return ok;
         }, "logdir=logs"},
        {"user", [](FlushRun &r) {
             buf_copy(r.windows.conn.saved_nick, "quibber");
             return settings_save_user(2, &r.windows.conn);
         }, "nick=quibber"},
        {"colours", [](FlushRun &) { return colour_load_all(), ini_flush_all(), colour_save_all(), 1; }, "[colors]"},
        {"marker", [](FlushRun &) { return marker_save_settings(), 1; }, "[marker]"},
        {"language", [](FlushRun &) { return encoding_write_settings(), 1; }, "[language]"},
        {"proxy", [](FlushRun &) { return proxy_settings_save(); }, "[socks]"},
        {"ident", [](FlushRun &) { return identd_settings_save(); }, "[ident]"},
        {"dcc server", [](FlushRun &) { return dcc_server_settings_save(); }, "[dccserver]"},
        {"trusted", [](FlushRun &) {
             dcc_trusted_list = list_append(nullptr, "*!*@trusted.example", 0);
             int ok = dcc_trusted_save();
             list_free(&dcc_trusted_list);
             return ok;
         }, "n0=*!*@trusted.example"},
        {"window switch", [](FlushRun &r) {
             Window *w = r.windows.make(WIN_KIND_CHANNEL);
             // The name has to be set before the switch, since it becomes the key in the file.
             buf_copy(w->name, "#quib");
             win_set_beep_option(w->hwnd, 1);
             return 1;
         }, "#quib=on"},
    };
    for (const auto &s : savers) {
        FlushRun r;
        option_set(OPT_BEEP_ON, !option_get(OPT_BEEP_ON));
        EXPECT_EQ(s.save(r), 1) << s.name;
        EXPECT_NE(r.disk().find(s.section_line), std::string::npos) << s.name << ": " << r.disk();
        // The section that was there before must survive the rewrite.
        EXPECT_NE(r.disk().find("[keep]"), std::string::npos) << s.name;
    }
}

TEST(SettingsReachDisk, TheTickWritesWhatNoSaverFlushed)
{
    FlushRun r;
    // A result of 1 means the cache took the value; the file changes at the tick, which adds the
    // key at the end of its section.
    ASSERT_EQ(ini_write("keep", "later", "yes", settings_main_file), 1);
    EXPECT_EQ(r.disk(), "[keep]\r\nk=1\r\n");
    main_tick();
    EXPECT_EQ(r.disk(), "[keep]\r\nk=1\r\nlater=yes\r\n");
    EXPECT_EQ(r.failure_lines(), 0);
}

TEST(SettingsReachDisk, ReadOnlyFileKeepsTheChangesAndIsReportedOnce)
{
    FlushRun r;
    ASSERT_EQ(settings_save_options(), 1);
    std::string before = r.disk();
    r.set_readonly(true);

    option_set(OPT_BEEP_ON, !option_get(OPT_BEEP_ON));
    // Taken right after the toggle, as this is the text that must survive the failed save and
    // reach the disk later.
    std::string wanted = vector_text(OPT_BEEP_ON.vector);
    EXPECT_EQ(settings_save_options(), 0);
    EXPECT_EQ(r.disk(), before);
    EXPECT_EQ(r.failure_lines(), 1);
    // Nothing is lost in memory: the cache answers the new value.
    char key[8], out[BUF_LINE];
    std::snprintf(key, sizeof key, "n%d", OPT_BEEP_ON.vector);
    ini_read("options", key, "", out, sizeof out, settings_main_file);
    EXPECT_EQ(std::string(out), wanted);

    // Every later try fails without a new line, and a writer learns it at once.
    main_tick();
    main_tick();
    EXPECT_EQ(r.failure_lines(), 1);
    // The 0 reports the earlier failed flush, yet the value is kept: other=x is on disk after the
    // file becomes writable.
    EXPECT_EQ(ini_write("keep", "other", "x", settings_main_file), 0);
    EXPECT_EQ(settings_save_text(), 0);
    EXPECT_EQ(r.disk(), before);
    char unsaved[BUF_LINE];
    EXPECT_EQ(ini_unsaved_files(unsaved, sizeof unsaved), 1);
    EXPECT_EQ(std::string(unsaved), settings_main_file);

    // Writable again: the next tick writes everything that waited.
    r.set_readonly(false);
    main_tick();
    std::string after = r.disk();
    EXPECT_NE(after.find(std::string(key) + "=" + wanted), std::string::npos) << after;
    EXPECT_NE(after.find("other=x"), std::string::npos) << after;
    EXPECT_NE(after.find("[text]"), std::string::npos) << after;
    EXPECT_EQ(ini_unsaved_files(unsaved, sizeof unsaved), 0);
    EXPECT_EQ(settings_save_options(), 1);

    // A new failure after a good flush is reported again.
    r.set_readonly(true);
    option_set(OPT_BEEP_ON, !option_get(OPT_BEEP_ON));
    EXPECT_EQ(settings_save_options(), 0);
    EXPECT_EQ(r.failure_lines(), 2);
}

TEST(SettingsReachDisk, AFailureWithNoStatusWindowYetIsShownOnceThereIsOne)
{
    FlushRun r;
    HWND status = r.windows.conn.status_window;
    r.windows.conn.status_window = nullptr;  // start-up: no status window yet
    r.set_readonly(true);
    EXPECT_EQ(settings_save_options(), 0);
    // Setting the window alone prints nothing; the next tick shows the waiting message, and the
    // tick after that does not repeat it.
    r.windows.conn.status_window = status;
    EXPECT_EQ(r.failure_lines(), 0);
    main_tick();
    EXPECT_EQ(r.failure_lines(), 1);
    main_tick();
    EXPECT_EQ(r.failure_lines(), 1);
}

// The helpers must flush the source before touching it, or the result would lack new=2. The rows
// turn the 0 that file_copy and file_move give on success into 1, which file_backup returns
// directly.
TEST(SettingsReachDisk, PlainFileReadersSeeWritesStillInTheCache)
{
    IniTemp t{"readers"};
    const struct {
        const char *name;
        std::function<int(const std::string &src)> run;
        const char *result;
    } readers[] = {
        {"copy", [&](const std::string &src) { return file_copy(src.c_str(), t.path("copy.ini").c_str(), 2) == 0; },
         "copy.ini"},
        {"backup", [&](const std::string &src) { return file_backup(src.c_str()); }, "a.bak"},
        {"move", [&](const std::string &src) { return file_move(src.c_str(), t.path("moved.ini").c_str(), 1) == 0; },
         "moved.ini"},
    };
    for (const auto &r : readers) {
        // Written anew in each round because the move takes a.ini away; the drop at the end of the
        // round keeps the old cached copy from answering for it.
        t.write("a.ini", "[s]\r\nold=1\r\n");
        std::string src = t.path("a.ini");
        char probe[16];
        ini_read("s", "old", "", probe, sizeof probe, src.c_str());  // cached from here on
        ASSERT_EQ(ini_write("s", "new", "2", src.c_str()), 1);
        EXPECT_EQ(r.run(src), 1) << r.name;
        EXPECT_EQ(t.read(r.result), "[s]\r\nold=1\r\nnew=2\r\n") << r.name;
        ini_cache_drop_all();
    }
}

}  // namespace
