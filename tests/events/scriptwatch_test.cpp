// The folder watcher kept in step with the loaded files, and the reload offered for a file
// another program changed: one question per path, the line a user would type, records looked
// up again after the prompt and the reload.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "events/events_fixture.h"
#include "display/print.h"
#include "events/popups.h"
#include "events/scriptwatch.h"

using namespace events_test;

namespace {

struct WatchRecord {
    std::vector<std::string> calls;        // "start a\|b\|", "stop"
    std::vector<std::string> asked;        // paths, in order
    std::vector<int> answers;              // given in turn; 0 once they run out
    std::function<void(ScriptFile *)> during_ask;
};
// The seam's functions are plain pointers without captures, so they find the running test's record
// here. SetUp points it at the fixture's member.
WatchRecord *watch;

// Stands in for the real watcher and the real prompt: the first two functions log starts and
// stops, the third logs the question and answers it from the test's list.
const ScriptWatchSeam recording_seam = {
    [](TextLine *folders) {
        std::string s = "start";
        for (TextLine *l = folders; l; l = l->next)
            s += std::string(" ") + l->text;
        watch->calls.push_back(s);
        return 1;
    },
    [] { watch->calls.push_back("stop"); },
    [](ScriptFile *file) {
        watch->asked.push_back(file->path);
        // Runs while the question is open, so a test can change files between the asking and the
        // answer.
        if (watch->during_ask)
            watch->during_ask(file);
        // The path is already in `asked`, so n counts from 1. With answers {1, 1} the second
        // question reads answers[1], and a third has n = 3, past the end, and gets 0.
        size_t n = watch->asked.size();
        return n <= watch->answers.size() ? watch->answers[n - 1] : 0;
    }};

// Supplies just the two texts the reload uses, both from source 1; anything else returns 0 for no
// string. The text is printed through "%s" so that its own %s reaches the caller unfilled.
int watch_strings(int source, int id, char *out, int size)
{
    const char *t = id == 830 ? "reloaded %s" : id == 831 ? "loaded %s" : nullptr;
    if (source != 1 || !t)
        return 0;
    snprintf(out, size, "%s", t);
    return (int)strlen(out);
}

struct Printed {
    HWND window;
    std::string text;
};
// One list for all tests, kept in a function so that the captureless print hooks can reach it.
// SetUp empties it.
std::vector<Printed> &printed_in()
{
    static std::vector<Printed> p;
    return p;
}

// Each test starts with folder watching on, an empty record and a reload that leaves
// initialisation out. Both print hooks write to one list, so tests can count output whichever hook
// it came through.
struct ScriptWatch : EventsTest {
    WatchRecord record;

    void SetUp() override
    {
        EventsTest::SetUp();
        watch = &record;
        scriptwatch_set_seam(&recording_seam);
        res_set_string_loader(watch_strings);
        g_options[OPT_WATCH_SCRIPT_FOLDERS.vector][OPT_WATCH_SCRIPT_FOLDERS.position] = 1;
        g_options[OPT_LOAD_SWITCH.vector][OPT_LOAD_SWITCH.position] = 0;
        scriptwatch_reload_init = 0;
        printed_in().clear();
        script_print = [](HWND w, const char *t, uint32_t) { printed_in().push_back({w, t}); };
        script_add_line = [](HWND w, const char *t, uint32_t) { printed_in().push_back({w, t}); };
    }
    // The watcher is stopped while the recording seam is still in place and `watch` still valid,
    // since the stop is logged through both. The pointer is cleared last.
    void TearDown() override
    {
        scriptwatch_stop();
        scriptwatch_set_seam(nullptr);
        script_files_changed = 0;
        scriptwatch_reload_init = 0;
        script_add_line = [](HWND w, const char *t, uint32_t c) { win_add_line(w, t, c); };
        EventsTest::TearDown();
        watch = nullptr;
    }
    int run(const std::string &line)
    {
        return script_run_command(status->hwnd, line.c_str(), nullptr, 0, nullptr, nullptr, &conn);
    }
    // Rewrites a file with a modification time that differs from the one recorded.
    void change(const std::string &name, const std::string &text)
    {
        // The old time is read before the write replaces it. Adding five seconds to it makes a
        // difference certain even when both writes fall within one tick of the file system's
        // clock. A file that does not exist yet starts from the present time.
        auto before = std::filesystem::exists(temp.native(name)) ? std::filesystem::last_write_time(temp.native(name))
                                                                   : std::filesystem::file_time_type::clock::now();
        temp.write(name, text);
        std::filesystem::last_write_time(temp.native(name), before + std::chrono::seconds(5));
    }
    // Counts whole lines that equal the text, so "2" does not match a longer line holding a 2.
    int count_printed(const std::string &text)
    {
        int n = 0;
        for (const Printed &p : printed_in())
            n += p.text == text;
        return n;
    }
};

}  // namespace

// Files are loaded in the order b, A, root and b again, so the expected line shows both the
// sorting and the single entry for b. The alias file adds its folder just as the scripts do.
TEST_F(ScriptWatch, FoldersAreDistinctSortedAndFollowTheLoadedFiles)
{
    std::filesystem::create_directories(temp.native("b"));
    std::filesystem::create_directories(temp.native("A"));
    file("b/one.qbs", "");
    file("A/two.qbs", "");
    file("three.qbs", "");
    ASSERT_EQ(1, run("/load -rs b\\one.qbs"));
    ASSERT_EQ(1, run("/load -rs A\\two.qbs"));
    ASSERT_EQ(1, run("/load -a three.qbs"));
    file("b/five.qbs", "");
    ASSERT_EQ(1, run("/load -rs b\\five.qbs"));

    // The whole call log is compared, so this also shows that the loads above started nothing by
    // themselves; the update does.
    scriptwatch_update();
    std::string base = temp.folder;
    std::vector<std::string> want = {"start " + base + " " + base + "A\\ " + base + "b\\"};
    EXPECT_EQ(want, record.calls);
    EXPECT_EQ(1, scriptwatch_running());

    // Nothing changed: nothing happens, however often the tick asks.
    scriptwatch_update();
    scriptwatch_update();
    EXPECT_EQ(1u, record.calls.size());
    // A file saved in a folder already watched leaves the watcher alone.
    script_files_changed = 1;
    scriptwatch_update();
    EXPECT_EQ(1u, record.calls.size());

    // A new folder, even one sorted last, restarts the watcher with it.
    std::filesystem::create_directories(temp.native("z"));
    file("z/four.qbs", "");
    ASSERT_EQ(1, run("/load -rs z\\four.qbs"));
    scriptwatch_update();
    // The running watcher is stopped before it is started with the longer list.
    want.push_back("stop");
    want.push_back("start " + base + " " + base + "A\\ " + base + "b\\ " + base + "z\\");
    EXPECT_EQ(want, record.calls);

    // Switched off: stopped at the next tick, and not started while off.
    g_options[OPT_WATCH_SCRIPT_FOLDERS.vector][OPT_WATCH_SCRIPT_FOLDERS.position] = 0;
    scriptwatch_update();
    script_files_changed = 1;
    scriptwatch_update();
    // Two updates ran with the option off, the second with the change flag set, yet one stop is
    // all that is added.
    want.push_back("stop");
    EXPECT_EQ(want, record.calls);
    EXPECT_EQ(0, scriptwatch_running());
    EXPECT_EQ(nullptr, scriptwatch_folders);
}

// The line is compared as text and not run. The users and variables records share one path, so the
// switch alone tells them apart. The path must come through with its $ and | unchanged.
TEST_F(ScriptWatch, ReloadLinesNameEachKindAndQuoteThePath)
{
    ScriptFile *users = remote_load_file(file("u.ini", "[users]\n").c_str(), 0, 9999, nullptr);
    ScriptFile *vars = remote_load_file(temp.path("u.ini").c_str(), 1, 9999, nullptr);
    ScriptFile *remote = script("d$me|x.qbs", "");
    ScriptFile *alias = alias_load_file(file("al.ini", "").c_str());
    ASSERT_TRUE(users && vars && remote && alias);
    char line[BUF_LINE];
    const struct {
        ScriptFile *file;
        // 0 asks for a reload line and 1 for a load line, as the variables case shows with
        // "/!.load".
        int load;
        std::string want;
    } cases[] = {
        {users, 0, "/!.reload -ru \"" + temp.path("u.ini") + "\""},
        {vars, 1, "/!.load -rv \"" + temp.path("u.ini") + "\""},
        {remote, 0, "/!.reload -rs \"" + temp.path("d$me|x.qbs") + "\""},
        {alias, 0, "/!.reload -a \"" + temp.path("al.ini") + "\""},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(1, scriptwatch_reload_line(c.file, c.load, line));
        EXPECT_EQ(c.want, line);
    }
    for (int kind = 0; kind < POPUP_KIND_COUNT; kind++) {
        ScriptFile *p = popup_load_file(file("p" + std::to_string(kind) + ".txt", "x:y\n").c_str(), kind);
        ASSERT_NE(nullptr, p);
        // Indexed by popup kind: kind 1 picks 'c' and gives "-pc". The five letters cover kinds 0
        // to 4, which is why the line is compared only below 5.
        const char *letters = "scqnm";
        // A custom window's own popup file has no switch: it is never reloaded this way.
        EXPECT_EQ(kind < 5 ? 1 : 0, scriptwatch_reload_line(p, 0, line)) << kind;
        if (kind < 5) {
            EXPECT_EQ(std::string("/!.reload -p") + letters[kind] + " \"" + p->path + "\"", line);
        }
    }
}

// Follows one script through three changes, with the answers yes, yes with initialisation, and no.
// The value returned by $xv tells which version of the file is loaded.
TEST_F(ScriptWatch, AChangedScriptIsOfferedOnceAndReloadedOrLoadedAnew)
{
    file("x.qbs", "on *:LOAD:echo -s init\nalias xv return 1\n");
    ASSERT_EQ(1, run("/load -rs x.qbs"));
    // The first load prints "init" once, so the counts below start from 1.
    ASSERT_EQ(1, count_printed("init"));
    std::string path = temp.path("x.qbs");

    // Yes, plain: reloaded without its initialisation; the new lines are in force.
    record.answers = {1};
    change("x.qbs", "on *:LOAD:echo -s init\nalias xv return 2\n");
    scriptwatch_on_change();
    EXPECT_EQ(std::vector<std::string>{path}, record.asked);
    // Still 1: the reload did not run the LOAD event.
    EXPECT_EQ(1, count_printed("init"));
    char out[BUF_LINE];
    ASSERT_EQ(1, script_run_command(status->hwnd, "//echo -s $xv", nullptr, 0, nullptr, nullptr, &conn));
    EXPECT_EQ(1, count_printed("2"));
    // A report with nothing changed asks nothing.
    scriptwatch_on_change();
    EXPECT_EQ(1u, record.asked.size());

    // Yes with the checkbox ticked: loaded anew, so LOAD runs.
    scriptwatch_reload_init = 1;
    // Answers are picked by the number of questions asked in the whole test, so the list is
    // extended, not replaced: the second question reads the second entry.
    record.answers = {1, 1};
    change("x.qbs", "on *:LOAD:echo -s init\nalias xv return 3\n");
    scriptwatch_on_change();
    EXPECT_EQ(2u, record.asked.size());
    EXPECT_EQ(2, count_printed("init"));

    // No: the time is recorded and the same state is not offered again.
    record.answers = {1, 1, 0};
    change("x.qbs", "alias xv return 4\n");
    // Two reports follow one change; the declined file must not be offered by the second.
    scriptwatch_on_change();
    scriptwatch_on_change();
    EXPECT_EQ(3u, record.asked.size());
    ASSERT_EQ(1, script_run_command(status->hwnd, "//echo -s $xv", nullptr, 0, nullptr, nullptr, &conn));
    // The file on disk now returns 4, but the declined reload leaves the version returning 3 in
    // force.
    EXPECT_EQ(1, count_printed("3"));
    (void)out;
}

// The two records come from one path, so a single yes has to bring both up to date.
TEST_F(ScriptWatch, OneIniLoadedAsUsersAndVariablesIsAskedOnceAndBothReload)
{
    file("uv.ini", "[users]\nn0=1:a!*@*\n[variables]\nn0=%v 1\n");
    ASSERT_EQ(1, run("/load -ru uv.ini"));
    ASSERT_EQ(1, run("/load -rv uv.ini"));
    record.answers = {1};
    // Both sections change, so a reload missed by either record would show in the checks below.
    change("uv.ini", "[users]\nn0=1:a!*@*\nn1=2:b!*@*\n[variables]\nn0=%v 2\n");
    scriptwatch_on_change();
    EXPECT_EQ(1u, record.asked.size());
    // The records are looked up after the reload, as pointers taken before it may no longer be
    // valid.
    ScriptFile *users = remote_find_file_of_type(0);
    ScriptFile *vars = remote_find_file_of_type(1);
    ASSERT_TRUE(users && vars);
    EXPECT_EQ(2, list_count(users->lines));
    ASSERT_NE(nullptr, vars->lines);
    EXPECT_STREQ("%v 2", vars->lines->text);
    // Both records must carry the time now on disk, or the next report would see a change again.
    EXPECT_EQ(script_file_time(users->path), users->file_time);
    EXPECT_EQ(script_file_time(vars->path), vars->file_time);
}

TEST_F(ScriptWatch, AFolderWithDollarAndBarIsReloadedByThatExactPath)
{
#ifdef _WIN32
    // Windows names cannot hold '|': a blank must survive the line instead.
    const std::string folder = "d$me x";
#else
    const std::string folder = "d$me|x";
#endif
    std::filesystem::create_directories(temp.native(folder));
    file(folder + "/s.qbs", "alias sv return 1\n");
    // Loaded by a direct call and not through /load, so the test's own setup does not depend on
    // how a command line treats the path. Only the reload has to get it through.
    ASSERT_NE(nullptr, remote_load_file(temp.path(folder + "\\s.qbs").c_str(), 2, 9999, nullptr));
    record.answers = {1};
    change(folder + "/s.qbs", "alias sv return 2\n");
    scriptwatch_on_change();
    ASSERT_EQ(1u, record.asked.size());
    ASSERT_EQ(1, script_run_command(status->hwnd, "//echo -s $sv", nullptr, 0, nullptr, nullptr, &conn));
    EXPECT_EQ(1, count_printed("2"));
}

// Makes a second connection the current one and then takes it away, so that the reload has to
// choose a window by itself.
TEST_F(ScriptWatch, WithTheCurrentConnectionGoneTheFirstConnectionReloads)
{
    ServerConnection other{};
    Window *other_status = add_window(WIN_KIND_STATUS, "Status Window", 0x5201);
    other_status->connection = &other;
    other.status_window = other_status->hwnd;
    other.next = conn_list;
    // Put at the head of the list, which lets it be unlinked below by moving the head on to
    // `other.next`.
    conn_list = &other;
    HWND saved_active = app_last_active_child;
    app_last_active_child = other_status->hwnd;
    ASSERT_EQ(&other, conn_get_current());
    // The connection ends while the file is being edited elsewhere.
    conn_list = other.next;
    app_last_active_child = nullptr;

    file("y.qbs", "on *:LOAD:echo -s init\n");
    ASSERT_EQ(1, run("/load -rs y.qbs"));
    // The /load above has already printed "init"; clearing it leaves only what the reload prints.
    printed_in().clear();
    scriptwatch_reload_init = 1;
    record.answers = {1};
    change("y.qbs", "on *:LOAD:echo -s init\n");
    scriptwatch_on_change();
    ASSERT_EQ(1, count_printed("init"));
    for (const Printed &p : printed_in())
        if (p.text == "init") {
            // The output must land in the status window of the connection still in the list, not
            // in the one whose connection ended.
            EXPECT_EQ(status->hwnd, p.window);
        }
    app_last_active_child = saved_active;
    // The window points at `other`, a local of this test, so it must go before the test returns.
    remove_window(other_status);
}

TEST_F(ScriptWatch, AFileDeletedDuringThePromptStartsTheRunOverWithoutACrash)
{
    file("gone.qbs", "");
    file("kept.qbs", "");
    ASSERT_EQ(1, run("/load -rs gone.qbs"));
    ASSERT_EQ(1, run("/load -rs kept.qbs"));
    record.answers = {1, 1};
    // The file vanishes after it was offered and before the yes is acted on.
    record.during_ask = [&](ScriptFile *f) {
        if (std::string(f->path).find("gone") != std::string::npos)
            std::filesystem::remove(temp.native("gone.qbs"));
    };
    // Both files are changed before the single report, so the second is still waiting when the
    // first one fails to reload.
    change("gone.qbs", "x");
    change("kept.qbs", "alias kv return 5\n");
    scriptwatch_on_change();
    std::vector<std::string> want = {temp.path("gone.qbs"), temp.path("kept.qbs")};
    // Each path was asked about once: starting over neither offers the deleted file again nor
    // loses the other.
    EXPECT_EQ(want, record.asked);
    ASSERT_EQ(1, script_run_command(status->hwnd, "//echo -s $kv", nullptr, 0, nullptr, nullptr, &conn));
    EXPECT_EQ(1, count_printed("5"));
}

TEST_F(ScriptWatch, AScriptThatRewritesItselfOnLoadEndsTheRun)
{
    // Each load changes the file again: the run reloads it once and leaves the rest for the
    // next report, which asks again.
    std::string path = file("w.qbs", "");
    // On LOAD the script writes to its own file, so each load that runs its initialisation makes
    // the file differ from what was loaded.
    std::string body = "on *:LOAD:write " + path + " x\n";
    temp.write("w.qbs", body);
    ASSERT_EQ(1, run("/load -rs w.qbs"));
    // Needed for the loop to be possible: a plain reload would not run LOAD and the file would
    // stay as it is.
    scriptwatch_reload_init = 1;
    // Yes to the first report and no to the second, so the second ends without another rewrite.
    record.answers = {1, 0};
    change("w.qbs", body);
    scriptwatch_on_change();
    EXPECT_EQ(1u, record.asked.size());
    scriptwatch_on_change();
    EXPECT_EQ(2u, record.asked.size());
}
