/*
 * Drives log_toggle_for_window on windows made by the fixture and checks what a call leaves
 * behind: the window's log fields, the "logging" key in the settings, the lines shown in the
 * window and the files on disk. A seam takes the place of the menu, so the marks land in one
 * shared struct that the fixture resets before each test. A log that a test opens stays open until
 * it is switched off or stop closes it, and a log is read from disk only after that.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/trace.h"
#include "core/textline.h"
#include "log_fixture.h"
#include "support/dialog_runs.h"

namespace {

// A mark of -1 has not been set since the last reset.
struct Marks {
    int def = -1, on = -1, off = -1, save = -1;
};
Marks marks;

int has_menu(Window *) { return 1; }
// A negative argument leaves its mark alone, so Marks holds the last value given to each mark over
// several calls and not the arguments of one call.
void set_marks(Window *, int def, int on, int off, int save)
{
    if (def >= 0)
        marks.def = def;
    if (on >= 0)
        marks.on = on;
    if (off >= 0)
        marks.off = off;
    if (save >= 0)
        marks.save = save;
}
const LogSwitchSeam menu_seam = {has_menu, set_marks};

struct LogSwitch : ::testing::Test, LogFixture {
    LogSwitch()
    {
        // The struct outlives the fixture object, so without this a test would see the marks of
        // the one before it.
        marks = Marks{};
        log_switch_set_seam(&menu_seam);
        option_set(OPT_AUTOLOG_CHANNELS, 1);
        option_set(OPT_AUTOLOG_QUERIES, 0);
    }
    ~LogSwitch() override { log_switch_set_seam(nullptr); }
    Window *window(int kind, const char *name)
    {
        Window *w = windows.make(kind);
        strcpy(w->name, name);
        return w;
    }
    // The folder is cut off by its length alone, without comparing it. An empty logPath makes
    // substr throw when the folder is not empty.
    std::string relative(const Window *w)
    {
        std::string p = w->logPath;
        return p.substr(settings.t.folder.size());
    }
    // Closes the file under the window without telling the log code: logOn and logPath keep their
    // values, which is why a window can still read as logged after a stop. A second call does
    // nothing.
    void stop(Window *w)
    {
        if (w->logFile != LOG_CLOSED)
            logf_close(w->logFile);
        w->logFile = LOG_CLOSED;
    }
};

TEST_F(LogSwitch, RestoresEachWindowFromItsKeyOrItsKind)
{
    Window *a = window(WIN_KIND_CHANNEL, "#a");
    log_toggle_for_window(a->hwnd, 0, 0, 0, nullptr, 6, 0);
    EXPECT_EQ(a->logOn, 1);
    EXPECT_EQ(relative(a), "logs\\#a.log");
    // The third argument was 0, so the log is opened but the key stays unwritten. The later test
    // passes 1 there and finds the path in the key.
    EXPECT_EQ(settings.get("logging", "#a"), "");
    EXPECT_EQ(marks.def, 1);
    EXPECT_EQ(marks.on, 0);

    Window *status = window(WIN_KIND_STATUS, "Status Window");
    log_toggle_for_window(status->hwnd, 0, 0, 0, nullptr, 6, 0);
    EXPECT_EQ(status->logOn, 1);
    EXPECT_EQ(relative(status), "logs\\status.log");

    Window *q = window(WIN_KIND_QUERY, "con");
    log_toggle_for_window(q->hwnd, 0, 0, 0, nullptr, 6, 0);
    EXPECT_EQ(q->logOn, 0);  // queries are not logged by default here
    log_toggle_for_window(q->hwnd, 0, 0, 0, nullptr, 2, 0);
    // The name con is a reserved device name on Windows, so its last letter is replaced in the
    // file name.
    EXPECT_EQ(relative(q), "logs\\co_.log");

    settings.put("logging", "#b", "off");
    Window *b = window(WIN_KIND_CHANNEL, "#b");
    log_toggle_for_window(b->hwnd, 0, 0, 0, nullptr, 6, 0);
    EXPECT_EQ(b->logOn, 0);

    settings.put("logging", "#c", "logs\\old.log");
    Window *c = window(WIN_KIND_CHANNEL, "#c");
    log_toggle_for_window(c->hwnd, 0, 0, 0, nullptr, 6, 0);
    EXPECT_EQ(c->logOn, 1);
    EXPECT_EQ(relative(c), "logs\\old.log");

    for (Window *w : {a, status, q, c})
        stop(w);
}

TEST_F(LogSwitch, AFileThatCannotBeOpenedIsReportedAndClearsTheFields)
{
    // A folder with the log's own name makes opening the file fail.
    std::filesystem::create_directories(settings.t.native("logs/#a.log"));
    settings.put("logging", "#a", "on");
    Window *a = window(WIN_KIND_CHANNEL, "#a");
    log_toggle_for_window(a->hwnd, 0, 1, 0, nullptr, 6, 0);
    EXPECT_EQ(a->logOn, 0);
    EXPECT_EQ(a->logPath[0], 0);
    EXPECT_EQ(a->logBaseName[0], 0);
    ASSERT_NE(a->lines, nullptr);
    EXPECT_EQ(std::string(a->lines->prev->text), "[3706] logs\\#a.log");
    EXPECT_EQ(a->lines->prev->tag, (intptr_t)colour_ref(COLOUR_INFO));
    EXPECT_EQ(settings.get("logging", "#a"), "");
}

TEST_F(LogSwitch, ActionsOnOffAndDelete)
{
    Window *a = window(WIN_KIND_CHANNEL, "#a");
    log_toggle_for_window(a->hwnd, 0, 0, 0, nullptr, 6, 0);
    ASSERT_EQ(a->logOn, 1);

    // Already logged: action 2 with save only writes the key.
    std::string before = relative(a);
    log_toggle_for_window(a->hwnd, 0, 1, 0, nullptr, 2, 0);
    EXPECT_EQ(relative(a), before);
    EXPECT_EQ(settings.get("logging", "#a"), "logs\\#a.log");
    EXPECT_EQ(marks.on, 1);
    EXPECT_EQ(marks.off, 0);
    EXPECT_EQ(marks.save, 0);

    log_toggle_for_window(a->hwnd, 1, 1, 0, nullptr, 3, 0);
    EXPECT_EQ(a->logOn, 0);
    EXPECT_EQ(settings.get("logging", "#a"), "off");
    EXPECT_EQ(std::string(a->lines->prev->text), "[3703] #a");

    // Action 1 writes what the window shows first.
    list_free(&a->lines);
    // The list was emptied first, so this line in colour 4 is the only one the log can take over
    // from the window.
    linebuf_insert(a, "earlier", 0, 4, 1, 0, 0);
    log_toggle_for_window(a->hwnd, 1, 0, 0, "logs\\kept.log", 1, 0);
    ASSERT_EQ(a->logOn, 1);
    stop(a);
    std::string kept = read("kept.log");
    // The literal is split because a hex escape swallows all hex digits after it, and the 04 would
    // become part of it.
    EXPECT_NE(kept.find("[3709] #a\r\n\x03" "04earlier\r\n"), std::string::npos) << kept;
    EXPECT_EQ(std::string(a->lines->prev->text), "[3705] #a");

    // Delete, answered No: nothing happens.
    DialogRuns runs;
    log_toggle_for_window(a->hwnd, 0, 0, 0, nullptr, 4, 0);
    EXPECT_EQ(1u, runs.asks.size());
    EXPECT_TRUE(exists("kept.log"));
    EXPECT_EQ(a->logOn, 1);
    stop(a);
}

TEST_F(LogSwitch, APlainNamedLogJoinsTheNetworkNamedOne)
{
    strcpy(windows.conn.network, "Net");
    write("#a.log", "plain\r\n");
    write("#a.Net.log", "named\r\n");
    Window *a = window(WIN_KIND_CHANNEL, "#a");
    log_toggle_for_window(a->hwnd, 0, 0, 0, nullptr, 2, 0);
    stop(a);
    EXPECT_FALSE(exists("#a.log"));
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the file: the named log, then the plain one, then the new session's marker.
    EXPECT_EQ(read("#a.Net.log").rfind("named\r\nplain\r\n\r\n[3701]", 0), 0u);
}

}  // namespace
