// /exit, /saveini, /flushini, /help, /copy, /mkdir, /rmdir, /remove, /rename, /run, /resetidle,
// /speak, /dde and /ddeserver typed into a status window, on files of a temporary settings
// folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/lock.h"
#include "core/resstr.h"
#include "core/ini.h"
#include "core/settings.h"
#include "core/trace.h"
#include "media/services.h"
#include "media/urls.h"
#include "core/text.h"
#include "extensions/ddecmds.h"
#include "extensions/ddeserve.h"
#include "extensions/services.h"
#include "app/clicks.h"
#include "display/print.h"
#include "irc/services.h"
#include "net/dccchat.h"
#include "net/dccrules.h"
#include "script/commands.h"
#include "script/progcmds.h"
#include "script/records.h"
#include "script/script_fixture.h"
#include "script/services.h"
#include "win/window.h"
#include "support/dde_fake.h"
#include "support/file_size_limit.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the string loader. Each template but the "* /%s" ones begins with its own id, so a
// printed line such as "720 a to b" shows which message was chosen and in which order its
// arguments went in. An id missing from the table, or a source other than 1, gives 0.
int progcmds_strings(int source, int id, char *out, int size)
{
    static const struct {
        int id;
        const char *text;
    } texts[] = {
        {719, "719 %s exists"},      {720, "720 %s to %s"},        {721, "721 %s to %s"},        {722, "722 %s same as %s"},
        {732, "732 no dde server"},  {733, "733 dde on %s"},       {734, "734 dde off"},
        {840, "840 %s"},             {841, "841 %s"},              {914, "914 %s"},
        {915, "915 %s"},             {916, "916 %s"},              {917, "917 %s to %s"},
        {918, "918 %s to %s"},       {2201, "* /%s: insufficient parameters"},
        {2202, "* /%s: file not found"}, {2206, "* /%s: invalid parameters"},
        {2207, "* /%s: unable to open file"}, {2222, "* /%s: locked"},
    };
    if (source != 1)
        return 0;
    for (const auto &t : texts)
        if (t.id == id) {
            snprintf(out, size, "%s", t.text);
            // The length is taken from the buffer and not from snprintf, whose result would count
            // characters that did not fit into size.
            return (int)strlen(out);
        }
    return 0;
}

// What the commands wrote since the last run(). Printed and added lines land in the same list in
// the order they came, so a test cannot tell the two hooks apart; separators are counted on their
// own.
struct Lines {
    std::vector<std::string> info;   // printed or added
    int separators = 0;
};
// The output hooks are lambdas without captures, so they can reach the recorded lines only through
// static storage like this.
Lines &lines()
{
    static Lines l;
    return l;
}

// One call of the launcher. The texts are copied into strings, so a test can compare them after
// the command has returned.
struct Launch {
    std::string file, params, folder;
    int show;
};
std::vector<Launch> launches;
std::vector<int> closes;
// What the replaced launcher answers: with 33 /run succeeds, with the 2 that RunFailures sets it
// reports that the file could not be opened. SetUp puts 33 back before each test.
intptr_t launch_result = 33;
std::string current_folder;

// The names of the path as the program writes them.
std::string prog_win_path(const fs::path &p)
{
    std::string s = p.string();
    for (char &c : s)
        if (c == '/')
            c = '\\';
    return s;
}

// Reads in binary mode, so line ends are compared as they lie on disk. A missing file reads as ""
// just like an empty one; where that matters, the tests ask fs::exists as well.
std::string read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the text is on disk before the next command runs.
void write_file(const fs::path &p, const std::string &text)
{
    std::ofstream(p, std::ios::binary) << text;
}

// Gives each test a status window with its connection, an empty settings folder, recorded output
// and a fake launcher. The globals it changes are shared by the whole program, so a new override
// in SetUp needs its counterpart in TearDown.
struct ProgCmds : ::testing::Test {
    ServerConnection conn{};
    Window *status = nullptr;
    fs::path root;
    char saved_folder[BUF_PATH], saved_main[BUF_PATH];
    ProgramCommandOps saved_ops;

    void SetUp() override
    {
        script_test::reset();
        res_set_string_loader(progcmds_strings);
        lines() = Lines();
        launches.clear();
        closes.clear();
        launch_result = 33;
        script_print = [](HWND, const char *t, uint32_t) { lines().info.push_back(t); };
        script_add_line = [](HWND, const char *t, uint32_t) { lines().info.push_back(t); };
        script_add_separator = [](HWND, uint32_t) { lines().separators++; };
        // A zeroed window is enough, because the fields the commands need are set by hand below.
        // Window and connection go in at the head of their lists, and TearDown relies on finding
        // them there.
        status = (Window *)calloc(1, sizeof(Window));
        status->hwnd = (HWND)(uintptr_t)0x911;
        status->kind = WIN_KIND_STATUS;
        status->connection = &conn;
        status->next = win_list;
        win_list = status;
        conn.status_window = status->hwnd;
        strcpy(conn.nick, "quibber");
        conn.next = conn_list;
        conn_list = &conn;

        // Process id, random seed and test name keep tests that run at the same time apart. A
        // folder left by an earlier run with the same name is deleted first, since a stale b.txt
        // would make a plain /copy fail.
        root = fs::temp_directory_path() / ("progcmds" + std::to_string(fsys_process_id()) + "_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        // The old paths must be saved before the two copies below overwrite them.
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_main, settings_main_file);
        // The folder ends in a backslash while the main file is a full path. Relative names in the
        // commands are completed from this folder, so "a.txt" turns into what w("a.txt") returns.
        buf_copy(settings_folder, (prog_win_path(root) + "\\").c_str());
        buf_copy(settings_main_file, prog_win_path(root / "quib.ini").c_str());
        // The whole table is saved, then three entries are replaced; other entries keep their real
        // functions.
        saved_ops = program_command_ops;
        program_command_ops.post_close = [](int flags) { closes.push_back(flags); };
        program_command_ops.execute = [](const char *f, const char *p, const char *d, int show) {
            launches.push_back({f, p, d, show});
            return launch_result;
        };
        // Just "notepad" counts as a known program, which is what lets /run split "notepad read
        // me.txt" after the first word although that word has no extension.
        program_command_ops.has_program = [](const char *name) { return strcmp(name, "notepad") == 0 ? 1 : 0; };
        speak_reset();
    }
    // Undoes SetUp. Unlinking by taking the next pointers works because window and connection are
    // still the list heads; a test that puts something in front of them must remove it itself.
    void TearDown() override
    {
        program_command_ops = saved_ops;
        // Clears the lock that RunFailures sets, also when that test stops early.
        lock_flags = 0;
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_main_file, saved_main);
        conn_list = conn.next;
        win_list = status->next;
        free(status);
        // The hooks were not saved in SetUp; they are pointed at the window functions again.
        script_add_line = [](HWND w, const char *t, uint32_t c) { win_add_line(w, t, c); };
        script_add_separator = [](HWND w, uint32_t c) { win_add_separator(w, c); };
        script_print = [](HWND w, const char *t, uint32_t c) { win_print_line(w, t, c); };
        std::error_code ec;
        // The folder test makes a folder under root the current one, and Windows does not delete a
        // folder that is in use this way, so the process steps out first. The error code keeps a
        // failed cleanup from throwing.
        fs::current_path(fs::temp_directory_path(), ec);
        fs::remove_all(root, ec);
    }
    // Runs one typed line as if entered in the status window and returns its result: 1 when the
    // command went through, 0 when it stopped with an error. The record is emptied first, so
    // lines() and all() speak of the latest command alone.
    int run(const char *text, int mode = 0)
    {
        lines() = Lines();
        return script_run_command(status->hwnd, text, nullptr, mode, nullptr, nullptr, &conn);
    }
    // Joins the lines with a newline after each, so a comparison with "text\n" also fails when a
    // command printed a second line.
    std::string all()
    {
        std::string s;
        for (auto &l : lines().info)
            s += l + "\n";
        return s;
    }
    // The full path with backslashes, the spelling in which the messages name a file.
    std::string w(const char *name) { return prog_win_path(root / name); }
};

TEST_F(ProgCmds, CopyReportsEachFileAndRefusesToOverwrite)
{
    write_file(root / "a.txt", "alpha");
    EXPECT_EQ(run("/copy a.txt b.txt"), 1);
    EXPECT_EQ(lines().info, std::vector<std::string>{"720 " + w("a.txt") + " to " + w("b.txt")});
    EXPECT_EQ(lines().separators, 1);
    EXPECT_EQ(read_file(root / "b.txt"), "alpha");

    // The target gets a text of its own here, so a refused copy ("beta" stays) can be told from
    // one that went through ("alpha").
    write_file(root / "b.txt", "beta");
    EXPECT_EQ(run("/copy a.txt b.txt"), 0);
    EXPECT_EQ(all(), "719 " + w("b.txt") + " exists\n");
    EXPECT_EQ(read_file(root / "b.txt"), "beta");

    EXPECT_EQ(run("/copy -o a.txt b.txt"), 1);
    EXPECT_EQ(read_file(root / "b.txt"), "alpha");
    // Append wins over overwrite.
    EXPECT_EQ(run("/copy -ao a.txt b.txt"), 1);
    // The -o copy above left "alpha" in b.txt. Appending makes it "alphaalpha"; had overwrite won,
    // it would be "alpha" still.
    EXPECT_EQ(read_file(root / "b.txt"), "alphaalpha");
}

TEST_F(ProgCmds, CopyOfAFolderTakesItsFilesNotItsSubFolders)
{
    fs::create_directories(root / "src" / "inner");
    fs::create_directories(root / "dst");
    write_file(root / "src" / "one.txt", "1");
    write_file(root / "src" / "two.txt", "2");
    write_file(root / "src" / "inner" / "three.txt", "3");
    EXPECT_EQ(run("/copy src dst"), 1);
    // One line for each of the two files, but a single separator for the whole command.
    EXPECT_EQ(lines().info.size(), 2u) << all();
    EXPECT_EQ(lines().separators, 1);
    EXPECT_EQ(read_file(root / "dst" / "one.txt"), "1");
    EXPECT_EQ(read_file(root / "dst" / "two.txt"), "2");
    // The sub folder is neither created nor flattened: its file must not turn up directly in dst
    // either.
    EXPECT_FALSE(fs::exists(root / "dst" / "inner"));
    EXPECT_FALSE(fs::exists(root / "dst" / "three.txt"));
}

// A file or folder copied onto itself under another spelling is refused with an error and
// left as it was: not emptied, and not appended to itself until the disk is full.
TEST_F(ProgCmds, CopyOntoItselfUnderAnotherSpellingIsRefusedAndKeepsTheFiles)
{
    fs::create_directories(root / "logs");
    // Longer than a few bytes, so an emptied, cut or doubled file shows up when the text is
    // compared after each case.
    const std::string text(20000, 'n');
    const struct {
        const char *line;
        std::string error;
    } cases[] = {
        {"/copy -o notes.txt .\\notes.txt", "722 " + w("notes.txt") + " same as " + w("notes.txt")},
        {"/copy -o notes.txt logs\\..\\notes.txt", "722 " + w("notes.txt") + " same as " + w("notes.txt")},
        {"/copy -a notes.txt .\\notes.txt", "722 " + w("notes.txt") + " same as " + w("notes.txt")},
        {"/copy notes.txt ./notes.txt", "722 " + w("notes.txt") + " same as " + w("notes.txt")},
        // A folder: its first file, in the order the folder lists them, is refused.
        {"/copy -o logs logs\\.", "722 " + w("logs\\")},
        {"/copy -a logs .\\logs", "722 " + w("logs\\")},
    };
    for (const auto &c : cases) {
        const char *line = c.line;
        // The files are written anew for each case, so damage done by one spelling does not make
        // the next ones fail too.
        write_file(root / "notes.txt", text);
        write_file(root / "logs" / "a.log", "aaa");
        write_file(root / "logs" / "b.log", "bbb");
        int result;
        {
#ifndef _WIN32
            // 100 * 20000 = 2,000,000 bytes, far above a correct result. The inner block ends the
            // limit before the checks run.
            FileSizeLimit cap(100 * text.size());  // a copy that reads what it appends stops
#endif
            result = run(line);
        }
        EXPECT_EQ(result, 0) << line << ": " << all();
        const std::string said = all();
        // Compares the beginning only (rfind at position 0), because which file of the folder
        // comes first depends on the listing order. For notes.txt the entry is the full message
        // anyway.
        EXPECT_EQ(said.rfind(c.error, 0), 0u) << line << ": " << said;
        EXPECT_NE(said.find(" same as "), std::string::npos) << line << ": " << said;
        // The first newline is also the last character, so there is exactly one line: a folder
        // copy stops at the first refused file and does not go on to the second.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << line << ": " << said;
        EXPECT_EQ(read_file(root / "notes.txt"), text) << line;
        EXPECT_EQ(read_file(root / "logs" / "a.log"), "aaa") << line;
        EXPECT_EQ(read_file(root / "logs" / "b.log"), "bbb") << line;
    }
}

TEST_F(ProgCmds, CopyTargetsAndFailures)
{
    write_file(root / "a.txt", "alpha");
    fs::create_directories(root / "sub");
    EXPECT_EQ(run("/copy a.txt sub\\c.txt"), 1);
    EXPECT_EQ(read_file(root / "sub" / "c.txt"), "alpha");
    EXPECT_EQ(run("/copy \"a.txt\" \"sub\\with space.txt\""), 1);
    EXPECT_EQ(read_file(root / "sub" / "with space.txt"), "alpha");

    // A missing source gets past the parameter checks and fails in the copy itself, so its message
    // names both paths. The other lines are turned down earlier: a device name on either side, a
    // wildcard in the target, an unclosed quote, or too few names.
    const struct {
        const char *line;
        std::string error;
    } cases[] = {
        {"/copy missing.txt x.txt", "721 " + w("missing.txt") + " to " + w("x.txt")},
        {"/copy a.txt nul", "* /copy: invalid parameters"},
        {"/copy nul a2.txt", "* /copy: invalid parameters"},
        {"/copy a.txt x*.txt", "* /copy: invalid parameters"},
        {"/copy \"a.txt b.txt", "* /copy: invalid parameters"},
        {"/copy a.txt", "* /copy: insufficient parameters"},
        {"/copy -o", "* /copy: insufficient parameters"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.line), 0) << c.line;
        EXPECT_EQ(all(), c.error + "\n") << c.line;
    }
    // Outside Windows "nul" is an ordinary name, so a check that let it through would leave a real
    // file here.
    EXPECT_FALSE(fs::exists(root / "nul"));
    EXPECT_FALSE(fs::exists(root / "a2.txt"));
}

TEST_F(ProgCmds, FoldersAreMadeAndRemovedAlsoWhenCurrent)
{
    EXPECT_EQ(run("/mkdir sub2"), 1);
    EXPECT_TRUE(fs::is_directory(root / "sub2"));
    EXPECT_EQ(run("/mkdir sub2\\"), 1);  // an existing folder is no error
    EXPECT_EQ(run("/rmdir sub2"), 1);
    EXPECT_FALSE(fs::exists(root / "sub2"));

    EXPECT_EQ(run("/mkdir sub3"), 1);
    fs::current_path(root / "sub3");
    // The current folder can be removed because the process is moved out of it. It ends up in
    // root, which here is both the parent and the settings folder.
    EXPECT_EQ(run("/rmdir sub3"), 1) << all();
    EXPECT_FALSE(fs::exists(root / "sub3"));
    EXPECT_EQ(fs::current_path(), root);

    fs::create_directories(root / "full");
    write_file(root / "full" / "f.txt", "x");
    // A folder that still holds a file is reported with message 841 and stops with 0; /rmdir does
    // not delete contents.
    EXPECT_EQ(run("/rmdir full"), 0);
    EXPECT_EQ(all(), "841 " + w("full") + "\n");
    EXPECT_EQ(run("/mkdir"), 0);
    EXPECT_EQ(run("/rmdir \"open"), 0);
    EXPECT_EQ(all(), "* /rmdir: invalid parameters\n");
}

TEST_F(ProgCmds, RemoveAndRename)
{
    write_file(root / "a.txt", "alpha");
    write_file(root / "b.txt", "beta");
    // A missing file is no error: the next statement runs.
    EXPECT_EQ(run("//remove missing.txt | remove a.txt"), 1);
    // Two statements in one line, so two messages in their order: 916 for the missing file, then
    // 914 for the removed one.
    EXPECT_EQ(all(), "916 " + w("missing.txt") + "\n914 " + w("a.txt") + "\n");
    EXPECT_FALSE(fs::exists(root / "a.txt"));

    EXPECT_EQ(run("/rename b.txt c.txt"), 1);
    EXPECT_EQ(all(), "917 " + w("b.txt") + " to " + w("c.txt") + "\n");
    EXPECT_EQ(read_file(root / "c.txt"), "beta");
    // Renaming onto an existing file is refused. Both files survive: d.txt keeps "delta", and
    // c.txt is still there for the rename into box below.
    write_file(root / "d.txt", "delta");
    EXPECT_EQ(run("/rename c.txt d.txt"), 0);
    EXPECT_EQ(all(), "918 " + w("c.txt") + " to " + w("d.txt") + "\n");
    EXPECT_EQ(read_file(root / "d.txt"), "delta");
    // Into a folder under its own name.
    fs::create_directories(root / "box");
    EXPECT_EQ(run("/rename c.txt box"), 1);
    EXPECT_EQ(read_file(root / "box" / "c.txt"), "beta");

    const struct {
        const char *line;
        std::string error;
    } cases[] = {
        {"/rename nosuch x", "* /rename: file not found '" + w("nosuch") + "'"},
        {"/rename d.txt", "* /rename: insufficient parameters"},
        {"/rename d.txt con", "* /rename: invalid parameters"},
        {"/rename d*.txt e.txt", "* /rename: invalid parameters"},
        {"/remove nul", "* /remove: invalid parameters"},
        {"/remove", "* /remove: insufficient parameters"},
        {"/flushini", "* /flushini: insufficient parameters"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.line), 0) << c.line;
        EXPECT_EQ(all(), c.error + "\n") << c.line;
    }
    // The failing lines above named d.txt as the source three times, once through a wildcard, and
    // none of them may have moved it.
    EXPECT_EQ(read_file(root / "d.txt"), "delta");
}

TEST_F(ProgCmds, RunGathersTheProgramNameAndFolder)
{
    const std::string settings = settings_folder;
    // How the line is cut into program and parameters. Without quotes the name runs through its
    // extension, so "C:\with space\marker.exe a b" leaves "a b"; a known program ends at its own
    // word, and "my doc" ends where a drive path begins. With -p the folder comes from the
    // program's path, or stays the settings folder if there is none. Show is 5 by default, 7 with
    // -n and 0 with -nh.
    const struct {
        const char *line;
        const char *file, *params;
        std::string folder;
        int show;
    } cases[] = {
        {"/run C:\\with space\\marker.exe a b", "C:\\with space\\marker.exe", "a b", settings, 5},
        {"/run -p C:\\with space\\marker.exe a b", "C:\\with space\\marker.exe", "a b", "C:\\with space\\", 5},
        {"/run \"C:\\with space\\marker.exe\" a b", "C:\\with space\\marker.exe", "a b", settings, 5},
        {"/run -n tool.bat", "tool.bat", "", settings, 7},
        {"/run -nh tool.com x", "tool.com", "x", settings, 0},
        {"/run notepad read me.txt", "notepad", "read me.txt", settings, 5},
        {"/run my doc C:\\x.txt", "my doc", "C:\\x.txt", settings, 5},
        {"/run -p marker.exe", "marker.exe", "", settings, 5},
    };
    for (const auto &c : cases) {
        // Emptied for each line, so entry 0 belongs to this one; the ASSERT on the size guards the
        // index.
        launches.clear();
        EXPECT_EQ(run(c.line), 1) << c.line << all();
        ASSERT_EQ(launches.size(), 1u) << c.line;
        EXPECT_EQ(launches[0].file, c.file) << c.line;
        EXPECT_EQ(launches[0].params, c.params) << c.line;
        EXPECT_EQ(launches[0].folder, c.folder) << c.line;
        EXPECT_EQ(launches[0].show, c.show) << c.line;
    }
}

TEST_F(ProgCmds, RunFailures)
{
    launch_result = 2;
    EXPECT_EQ(run("/run nosuch.exe"), 0);
    EXPECT_EQ(all(), "* /run: unable to open file 'nosuch.exe'\n");
    // Back to success, so that the lines below can fail only by their own checks and not through
    // the launcher. The list is cleared with it, for the final check that nothing was started.
    launch_result = 33;
    launches.clear();
    const struct {
        const char *line;
        const char *error;
    } cases[] = {
        {"/run", "* /run: insufficient parameters"},
        {"/run -p", "* /run: insufficient parameters"},
        {"/run \"open.exe", "* /run: invalid parameters"},
        {"/run nul", "* /run: invalid parameters"},
        {"/run com1.exe", "* /run: invalid parameters"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.line), 0) << c.line;
        EXPECT_EQ(all(), std::string(c.error) + "\n") << c.line;
    }
    // The lock is tested with a line that would otherwise launch, so the result 0 comes from the
    // lock.
    lock_flags = LOCK_NO_RUN;
    EXPECT_EQ(run("/run marker.exe"), 0);
    EXPECT_EQ(all(), "* /run: locked\n");
    EXPECT_TRUE(launches.empty());
}

// The posted value is a sum of bits: n adds 1 and r adds 2, so -nr gives 3. A word that is no
// option leaves it at 0, and the close is posted all the same.
TEST_F(ProgCmds, ExitPostsTheCloseFlags)
{
    for (const char *line : {"/exit", "/exit -n", "/exit -r", "/exit -nr", "/exit x"})
        EXPECT_EQ(run(line), 1) << line;
    EXPECT_EQ(closes, (std::vector<int>{0, 1, 2, 3, 0}));
}

// Reads one key of [dde] from the main settings file in the temporary folder. The default is "",
// so a key that was not written fails a comparison with a real value.
std::string dde_ini(const char *key)
{
    char text[BUF_NAME];
    ini_read("dde", key, "", text, sizeof text, settings_main_file);
    return text;
}

// Fills the global lists with known entries, runs one /saveini, then reads the written files back.
// The place of a section in the fresh file stands for the moment its saver ran.
TEST_F(ProgCmds, SaveiniRunsTheSaversInOrderAndResetidleSetsTheCounter)
{
    trace_calls_clear();
    clicks_load();
    // Emptied first, so that "bob" is the sole entry and must come out as n0.
    list_free(&dcc_nicks);
    dcc_nick_history_put_front("bob");
    // The rule is given the full folder, settings folder plus "texts\". Further down it is
    // expected back as just "texts\".
    dcc_rules = list_append(nullptr, (std::string("*.txtEXTDIR:") + settings_folder + "texts\\").c_str(), 0);
    dragdrop_read_settings();  // the defaults
    // A caught entry not yet marked is kept by /saveini: only the exit drops such entries.
    char urls_saved[BUF_PATH];
    buf_copy(urls_saved, settings_urls_file);
    buf_copy(settings_urls_file, (root / "urls.ini").string().c_str());
    urls_free();
    urls_append("?:http://caught.exampleURL:http://caught.example");
    urls_append("x:keptURL:http://kept.example");
    urls_changed = 1;  // as the catcher leaves it
    EXPECT_EQ(run("/saveini"), 1);
    // Lists and path are global, so they are released and put back right after the save, before
    // the checks.
    urls_free();
    buf_copy(settings_urls_file, urls_saved);
    EXPECT_EQ("[urls]\r\nn0=?:http://caught.exampleURL:http://caught.example\r\nn1=x:keptURL:http://kept.example\r\n",
              read_file(root / "urls.ini"));
    // These lists are freed ahead of the first ASSERT, because a failing ASSERT leaves the test at
    // once and would hand them on to the next one.
    list_free(&dragdrop_rules);
    list_free(&dragdrop_shift_rules);
    list_free(&dcc_rules);
    list_free(&dcc_nicks);
    // The built savers reached the disk, in their place among the others: [socks] after
    // [options], [dccserver] after [socks], [trusted] (empty) leaves no section; [clicks]
    // between [options] and [socks].
    const std::string ini = read_file(root / "quib.ini");
    const size_t options = ini.find("[options]"), socks = ini.find("[socks]"), server = ini.find("[dccserver]");
    const size_t clicks = ini.find("[clicks]");
    // A missing section gives npos, the largest value, which would pass as "comes later" in the
    // EXPECT_LT lines. The ASSERT_NE checks rule that out.
    ASSERT_NE(clicks, std::string::npos);
    EXPECT_LT(options, clicks);
    EXPECT_LT(clicks, socks);
    ASSERT_NE(options, std::string::npos);
    ASSERT_NE(socks, std::string::npos);
    ASSERT_NE(server, std::string::npos);
    EXPECT_NE(ini.find("[channelslist]"), std::string::npos);
    // The drop rules between the proxy's and the DCC server's.
    const size_t drops = ini.find("[dragdrop]");
    ASSERT_NE(drops, std::string::npos);
    EXPECT_LT(socks, drops);
    EXPECT_LT(drops, server);
    // The speech settings after the DCC server's, before the window styles.
    const size_t agent = ini.find("[agent]");
    ASSERT_NE(agent, std::string::npos);
    // The search starts at the section's own header, so the same key in an earlier section cannot
    // satisfy it.
    EXPECT_NE(ini.find("enable=0", agent), std::string::npos);
    EXPECT_LT(server, agent);
    EXPECT_LT(options, socks);
    EXPECT_LT(socks, server);
    // The window styles come after the DCC server's settings.
    const size_t styles = ini.find("[styles]");
    ASSERT_NE(styles, std::string::npos);
    EXPECT_LT(server, styles);
    EXPECT_LT(agent, styles);
    EXPECT_NE(ini.find("color=", styles), std::string::npos);
    EXPECT_EQ(dde_ini("ServerStatus"), "on");
    const size_t nicks = ini.find("[dccnicks]");
    ASSERT_NE(nicks, std::string::npos);
    EXPECT_NE(ini.find("n0=bob", nicks), std::string::npos);
    // The receive rules, their folder stored relative to the settings folder.
    const size_t rules = ini.find("[extensions]");
    ASSERT_NE(rules, std::string::npos);
    EXPECT_NE(ini.find("n0=*.txtEXTDIR:texts\\", rules), std::string::npos);

    // 7 differs from both expected results, so 30 must come from the parameter and 0 from the
    // command without one.
    conn.idle_seconds = 7;
    EXPECT_EQ(run("/resetidle 30"), 1);
    EXPECT_EQ(conn.idle_seconds, 30);
    EXPECT_EQ(run("/resetidle"), 1);
    EXPECT_EQ(conn.idle_seconds, 0);
}

using script_test::notes_of;

// Works the DDE queue off as timer 123 would, until the timer stops.
void drain_dde_queue()
{
    // Ten rounds at most: a timer that fails to stop ends in a wrong trace instead of a test that
    // hangs.
    for (int k = 0; k < 10 && dde_queue_timer_on; ++k)
        dde_process_queue();
}

TEST_F(ProgCmds, DdeQueuesPokesExecutesAndRequests)
{
    // The second column is what the fake must see after the connect. A poke without an item uses
    // ITEM and empty data, hence the trailing blank; a request takes the rest of the line as its
    // item, so "a b" stays together. Execute needs a command, the other two need just service and
    // topic.
    const struct {
        const char *line;
        const char *sent;  // null: error 0
    } cases[] = {
        {"/dde Svc Topic", "poke ITEM "},
        {"/dde Svc Topic it some data", "poke it some data"},
        {"/dde -e Svc Topic cmd x", "execute cmd x"},
        {"/dde -r Svc Topic a b", "request a b 0"},
        {"/dde -r Svc Topic", "request  0"},
        {"/dde Svc", nullptr},
        {"/dde -e Svc Topic", nullptr},
        {"/dde -r Svc", nullptr},
    };
    for (const auto &c : cases) {
        // A new fake for each line, so its trace starts empty and Svc is the one service that
        // answers.
        DdeFake dde;
        dde.servers = {"Svc"};
        EXPECT_EQ(run(c.line), c.sent ? 1 : 0) << c.line;
        drain_dde_queue();
        if (c.sent) {
            EXPECT_EQ(dde.take(), (std::vector<std::string>{"connect Svc Topic", c.sent, "timer 300", "timer 0"}))
                << c.line;
        } else {
            // Too few parameters are noticed before anything is queued, so not even a connect
            // shows up.
            EXPECT_TRUE(dde.take().empty()) << c.line;
            EXPECT_EQ(all(), "* /dde: insufficient parameters\n") << c.line;
        }
    }
    // The connection's mark for a running DDE call has to be back at 0 once the queue is empty.
    EXPECT_EQ(conn.in_dde_call, 0);
}

// SetUp calls speak_reset, so no server is remembered at the start. With none running both names
// are tried in order, and the command still returns 1.
TEST_F(ProgCmds, SpeakTriesTheServersAndRemembersTheOneThatAnswered)
{
    DdeFake dde;
    EXPECT_EQ(run("/speak"), 0);
    EXPECT_EQ(run("/speak hello"), 1);
    EXPECT_EQ(dde.take(), (std::vector<std::string>{"connect MONOLOG TALK", "connect TASSDDE TALK"}));

    // MONOLOG is still tried first, since nothing answered before. The successful probe of TASSDDE
    // is closed again, and the queued poke opens a connection of its own.
    dde.servers = {"TASSDDE"};
    EXPECT_EQ(run("/speak hello there"), 1);
    drain_dde_queue();
    EXPECT_EQ(dde.take(), (std::vector<std::string>{"connect MONOLOG TALK", "connect TASSDDE TALK",
                                                    "disconnect TASSDDE TALK", "connect TASSDDE TALK",
                                                    "poke ITEM hello there", "timer 300", "timer 0"}));
    // Now MONOLOG would answer too, but the remembered TASSDDE is probed first and gets the text.
    // This time the poke goes out without a second connect.
    dde.servers = {"MONOLOG", "TASSDDE"};
    EXPECT_EQ(run("/speak again"), 1);
    drain_dde_queue();
    EXPECT_EQ(dde.take(), (std::vector<std::string>{"connect TASSDDE TALK", "disconnect TASSDDE TALK",
                                                    "poke ITEM again", "timer 300", "timer 0"}));
}

TEST_F(ProgCmds, DdeserverStartsStopsAndReportsAFailedStart)
{
    // The server can start only with a DDE instance, so the test ends here if there is none.
    ASSERT_EQ(dde_init(), 1);
    EXPECT_EQ(run("/ddeserver on TestSvc"), 1);
    EXPECT_EQ(all(), "733 dde on TestSvc\n");
    EXPECT_EQ(dde_ini("ServerStatus") + " " + dde_ini("ServiceName"), "on TestSvc");
    EXPECT_EQ(run("/ddeserver"), 1);
    EXPECT_EQ(all(), "733 dde on TestSvc\n");
    EXPECT_EQ(run("/ddeserver off"), 1);
    EXPECT_EQ(all(), "734 dde off\n");
    // Switching off changes the status alone; the service name stays in the file.
    EXPECT_EQ(dde_ini("ServerStatus") + " " + dde_ini("ServiceName"), "off TestSvc");
    // Without a DDE instance nothing can start.
    dde_shutdown();
    // A failed start shows in the message and not in the result, which is 1 as well.
    EXPECT_EQ(run("/ddeserver on Other"), 1);
    EXPECT_EQ(all(), "732 no dde server\n");
    // With the dot after the slash the command works silently, so no line is recorded.
    EXPECT_EQ(run("/.ddeserver off"), 1);
    EXPECT_EQ(all(), "");
    // The settings are global and TearDown does not restore them, so "Other" and the switched-off
    // state would otherwise carry over into later tests.
    dde_server_settings = DdeSettings{1, "Quib", 0};
}

struct HelpCall {
    std::string file;
    int op, context;
    std::string keyword;
};
std::vector<HelpCall> help_calls;

// Replaces the help calls with recorders. An empty quib.chm stands in the settings folder as the
// program's help file.
TEST_F(ProgCmds, HelpOpensTheStartTopicOrAKeyword)
{
    write_file(root / "quib.chm", "");
    static const HelpSeam seam = {
        [](const char *f, int op, int ctx, const char *kw) {
            // A null keyword is stored as "", since a std::string must not be built from a null
            // pointer.
            help_calls.push_back({f, op, ctx, kw ? kw : ""});
            return 1;
        },
        [](const char *f, int op, int ctx, const char *kw) { help_calls.push_back({f, op, ctx, kw ? kw : ""}); },
    };
    help_set_seam(&seam);
    help_calls.clear();
    EXPECT_EQ(run("/help"), 1);
    EXPECT_EQ(run("/help /join"), 1);
    EXPECT_EQ(run("/winhelp"), 0);
    EXPECT_EQ(all(), "* /winhelp: insufficient parameters\n");
    EXPECT_EQ(run("/winhelp other.hlp"), 1);
    EXPECT_EQ(run("/winhelp other.hlp some word"), 1);
    // The real calls come back before the ASSERT below, which may leave the test early.
    help_set_seam(nullptr);
    // Four commands went through but five calls are expected, and the keyword call for "/join" is
    // the third. The second entry is counted without being looked at.
    ASSERT_EQ(help_calls.size(), 5u);
    EXPECT_EQ(help_calls[0].op, HELP_OP_CONTEXT);
    EXPECT_EQ(help_calls[0].context, 510);
    EXPECT_EQ(help_calls[2].op, HELP_OP_KEYWORD);
    EXPECT_EQ(help_calls[2].keyword, "/join");
    // Completed from the settings folder (the native build's folders have no drive).
    EXPECT_NE(help_calls[3].file.find(w("other.hlp")), std::string::npos);
    EXPECT_EQ(help_calls[3].op, HELP_OP_CONTENTS);
    EXPECT_EQ(help_calls[4].op, HELP_OP_KEYWORD);
    EXPECT_EQ(help_calls[4].keyword, "some word");
}

}  // namespace
