// Moving settings out of the virtualised store: which files move where, the mover's checks of
// its state file, a move that fails half-way, and the dialog side's state file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../core/ini_temp.h"
#include "core/ini.h"
#include "core/process.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "media/vstore.h"
#include "support/folder_tree.h"

namespace fs = std::filesystem;

namespace {

// The tested code uses backslashes, which std::filesystem takes as separators only on Windows;
// elsewhere they would become part of a file name.
std::string vs_native(std::string p)
{
    for (char &c : p)
        if (c == '\\')
            c = '/';
    return p;
}

// The map runs from relative path with forward slashes to file contents, so one comparison covers
// names and text. Folders without files do not show in it, which is why the tests check those with
// fs::exists.
std::map<std::string, std::string> vs_tree(const std::string &folder)
{
    return folder_tree(vs_native(folder));
}

void vs_put(const std::string &folder, const std::string &rel, const std::string &text)
{
    folder_put(vs_native(folder), rel, text);
}

struct VsPlace;
// The seams are plain function pointers with no context argument, so their functions find the
// current folders through this pointer. It allows one VsPlace at a time: a second one alive would
// take it over and clear it on leaving.
VsPlace *vs_now;

int vs_probe(const char *) { return 1; }
int vs_exe(char *out);
int vs_special(int which, char *out);
int vs_copy_tree(const char *, const char *) { return 1; }
const SettingsFolderSeam vs_folder_seam = {vs_probe, vs_exe, vs_special, vs_copy_tree};

// A program folder with an older copy's files in the store, the user's application-data
// folders, and a temporary folder; the program's location state is put back afterwards.
struct VsPlace {
    // Declared first, so it is destroyed last, after the destructor body has put the program's
    // state back.
    IniTemp t{"vstore"};
    std::string prog, local, roam, temp, store, data;
    char saved_folder[BUF_PATH], saved_cand[BUF_PATH];
    int saved_writable;
    char *saved_cmdline;

    VsPlace()
    {
        vs_now = this;
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_cand, settings_appdata_candidate);
        saved_writable = settings_writable;
        saved_cmdline = app_cmdline;
        prog = t.path("prog\\");
        local = t.path("local\\");
        roam = t.path("roam\\");
        temp = t.path("temp\\");
        for (const std::string *f : {&prog, &local, &roam, &temp})
            fs::create_directories(vs_native(*f));
        // The trailing backslash is cut so that the path can be appended to the store's root. For
        // example "C:\t\prog\" becomes "C:\t\prog", then "\t\prog" without the drive, and the
        // store is local + "VirtualStore\t\prog\".
        std::string bare = prog.substr(0, prog.size() - 1);
        if (bare.size() > 1 && bare[1] == ':')
            bare = bare.substr(2);  // the store holds the path without its drive
        store = local + "VirtualStore" + bare + "\\";
        // Neither the store nor the data folder is created here. Tests depend on that: they check
        // that no store is found at first, that a refused move leaves no data, or put a link under
        // the name.
        data = roam + "Quib\\";
        buf_copy(settings_folder, prog.c_str());
        // The mover refuses to work when this is 0, so it is on by default and the refusal test
        // turns it off itself.
        settings_writable = 1;
        settings_folder_set_seam(&vs_folder_seam);
    }
    // Also runs when an ASSERT leaves a test early, so it resets all three seams even though some
    // tests reset theirs. A seam left in place would reach into a VsPlace that no longer exists.
    ~VsPlace()
    {
        settings_folder_set_seam(nullptr);
        vstore_set_seam(nullptr);
        vstore_set_file_seam(nullptr);
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_appdata_candidate, saved_cand);
        settings_writable = saved_writable;
        app_cmdline = saved_cmdline;
        vs_now = nullptr;
    }

    // The files of the program folder and the store before a move.
    void stage()
    {
        for (const char *f : {"quib.exe", "libssl-3-x64.dll", "readme.txt", "defaults/d.ini", "backup/readme.txt",
                              "plugins/extra.dll"})
            vs_put(prog, f, std::string("prog ") + f);
        // The same name exists in the store with other text, so the text found after a move shows
        // which copy won: the store's when it is merged, the program's when the store is kept as a
        // backup.
        vs_put(prog, "quib.ini", "[text]\nquit=old\n");
        vs_put(prog, "a.txt", "a");
        vs_put(prog, "backup/o.ini", "o");
        vs_put(prog, "logs/x.log", "x");
        vs_put(store, "b.txt", "b");
        vs_put(store, "quib.ini", "[text]\nquit=store\n");
        vs_put(store, "deep/c.txt", "c");
    }

    // Writes the request the mover reads: where the store is, where the files go, and whether the
    // store is kept ("1") or merged ("0"). The values are passed unchecked so that tests can hand
    // in wrong ones.
    std::string state_file(const std::string &store_v, const std::string &data_v, const char *save)
    {
        std::string path = temp + "state.ini";
        ini_write("update", "state", "started", path.c_str());
        ini_write("update", "store", store_v.c_str(), path.c_str());
        ini_write("update", "data", data_v.c_str(), path.c_str());
        ini_write("update", "save", save, path.c_str());
        // The file must be on disk before the test goes on, since one test renames it and others
        // read it back past the cache.
        ini_flush(path.c_str());
        return path;
    }

    static std::string state_of(const std::string &path)
    {
        // Without this the answer could come from the cached copy instead of from what was written
        // to disk.
        ini_cache_drop_all();
        char out[64];
        ini_read("update", "state", "", out, sizeof out, path.c_str());
        return out;
    }

    // Left-over temporary files anywhere under the place.
    int temp_files() const
    {
        // The walk starts at the root of the place, so it covers the program, store, data and
        // temporary folders together. Directory links are not entered, which is the iterator's
        // default.
        int n = 0;
        for (auto &e : fs::recursive_directory_iterator(t.root))
            if (e.path().extension() == ".tm_")
                n++;
        return n;
    }
};

int vs_exe(char *out)
{
    buf_copy(out, BUF_PATH, (vs_now->prog + "quib.exe").c_str());
    return 1;
}
// Number 1 is the roaming folder, under which the data folder lies; other numbers give the local
// one, which holds the store.
int vs_special(int which, char *out)
{
    buf_copy(out, BUF_PATH, (which == 1 ? vs_now->roam : vs_now->local).c_str());
    return 1;
}

}  // namespace

// Programs and libraries stay at any depth and in any case of letters, while readme.txt stays only
// at the top. The last extension decides, so "x.dll.txt" and "readme.txt.bak" move, and "exe"
// without a dot is an ordinary name.
TEST(VstoreFiles, WhatStaysWithTheProgram)
{
    struct Case {
        const char *name;
        int top;
        int stays;
    } cases[] = {
        {"quib.exe", 1, 1},      {"QUIB.EXE", 0, 1},       {"libcrypto-3-x64.dll", 0, 1}, {"Lang.DLL", 1, 1},
        {"readme.txt", 1, 1},    {"ReadMe.TXT", 1, 1},     {"readme.txt", 0, 0},          {"versions.txt", 1, 1},
        {"quib.chm", 1, 1},      {"quibtour.hlp", 1, 1},   {"uninstall.exe", 0, 1},       {"a.txt", 1, 0},
        {"quib.ini", 1, 0},      {"x.dll.txt", 1, 0},      {"exe", 1, 0},                 {"readme.txt.bak", 1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.stays, vstore_keeps_file(c.name, c.top)) << c.name << " top " << c.top;
}

TEST(VstoreFind, TheStoreMirrorsTheSettingsFolderUnderLocalData)
{
    VsPlace p;
    // Filled beforehand to show that a failed search empties the buffer instead of leaving the old
    // content.
    char out[BUF_PATH] = "junk";
    EXPECT_EQ(0, vstore_find_folder(out)) << "no copy yet";
    EXPECT_STREQ("", out);
    fs::create_directories(vs_native(p.store));
    ASSERT_EQ(1, vstore_find_folder(out));
    EXPECT_EQ(p.store, out);
    // A file of that name is no folder.
    fs::remove(vs_native(p.store));
    // The trailing backslash is cut to create a plain file under exactly the name the folder had.
    std::ofstream(vs_native(p.store.substr(0, p.store.size() - 1)));
    EXPECT_EQ(0, vstore_find_folder(out));
}

// A merge with save "0": the user's files of both folders end up in one data folder. Both have a
// quib.ini, and the store's text is the one that arrives.
TEST(VstoreMover, MovesTheUserFilesAndLeavesTheProgramsOwn)
{
    VsPlace p;
    p.stage();
    std::string state = p.state_file(p.store, p.data, "0");
    ASSERT_EQ(1, vstore_mover_run(state.c_str()));
    EXPECT_EQ("finished", VsPlace::state_of(state));

    std::map<std::string, std::string> want_data = {
        {"quib.ini", "[text]\nquit=store\n"}, {"a.txt", "a"}, {"backup/o.ini", "o"},
        {"logs/x.log", "x"},                  {"b.txt", "b"}, {"deep/c.txt", "c"},
    };
    EXPECT_EQ(want_data, vs_tree(p.data));
    std::map<std::string, std::string> want_prog;
    // The name alone does not decide: defaults/d.ini stays while quib.ini goes, and within backup
    // the readme.txt stays while o.ini goes.
    for (const char *f : {"quib.exe", "libssl-3-x64.dll", "readme.txt", "defaults/d.ini", "backup/readme.txt",
                          "plugins/extra.dll"})
        want_prog[f] = std::string("prog ") + f;
    EXPECT_EQ(want_prog, vs_tree(p.prog));
    // Its one file, x.log, has moved. The tree comparison above cannot see an empty folder, hence
    // the separate check.
    EXPECT_FALSE(fs::exists(vs_native(p.prog + "logs"))) << "an emptied folder goes";
    EXPECT_FALSE(fs::exists(vs_native(p.store))) << "the store goes";
    EXPECT_EQ(0, p.temp_files());
}

// With save "1" the store is not merged: its files go to a "vista" folder below the backup folder,
// and the program's quib.ini becomes the live one. An existing "backup" is used, whether it is
// already in the data folder or arrives with the program's files; otherwise "backups" is made.
TEST(VstoreMover, KeepingTheStoreAsABackup)
{
    struct Case {
        const char *name;
        bool data_backup, prog_backup;
        const char *where;
    } cases[] = {
        {"backup in the data folder", true, false, "backup/vista/"},
        {"backup moving there from the program", false, true, "backup/vista/"},
        {"no backup folder", false, false, "backups/vista/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VsPlace p;
        vs_put(p.store, "b.txt", "b");
        vs_put(p.store, "quib.ini", "store");
        vs_put(p.prog, "quib.ini", "prog");
        if (c.data_backup)
            fs::create_directories(vs_native(p.data + "backup"));
        if (c.prog_backup)
            vs_put(p.prog, "backup/o.ini", "o");
        std::string state = p.state_file(p.store, p.data, "1");
        ASSERT_EQ(1, vstore_mover_run(state.c_str()));
        std::map<std::string, std::string> want = {{"quib.ini", "prog"},
                                                   {std::string(c.where) + "b.txt", "b"},
                                                   {std::string(c.where) + "quib.ini", "store"}};
        if (c.prog_backup)
            want["backup/o.ini"] = "o";
        EXPECT_EQ(want, vs_tree(p.data));
        EXPECT_FALSE(fs::exists(vs_native(p.store)));
    }
}

// With nothing in the store to copy, the move still counts as done, the empty folder is removed
// and the program's own files are moved.
TEST(VstoreMover, AnEmptyStoreStillGoes)
{
    VsPlace p;
    fs::create_directories(vs_native(p.store));
    vs_put(p.prog, "quib.ini", "prog");
    std::string state = p.state_file(p.store, p.data, "0");
    ASSERT_EQ(1, vstore_mover_run(state.c_str()));
    EXPECT_FALSE(fs::exists(vs_native(p.store)));
    EXPECT_EQ((std::map<std::string, std::string>{{"quib.ini", "prog"}}), vs_tree(p.data));
}

TEST(VstoreMover, RefusesAndMovesNothing)
{
    struct Case {
        const char *name;
        int writable;
        // Members are named by pointer because the paths exist only once a VsPlace is built for
        // the case. A null pointer stands for an empty value in the state file.
        std::string VsPlace::*store;
        std::string VsPlace::*data;
        const char *store_suffix, *data_suffix, *save;
    } cases[] = {
        {"program folder not writable", 0, &VsPlace::store, &VsPlace::data, "", "", "0"},
        {"another store", 1, &VsPlace::local, &VsPlace::data, "", "", "0"},
        {"a store below the real one", 1, &VsPlace::store, &VsPlace::data, "deep\\", "", "0"},
        {"another data folder", 1, &VsPlace::store, &VsPlace::temp, "", "", "0"},
        {"data in the program folder", 1, &VsPlace::store, &VsPlace::prog, "", "", "0"},
        {"no store", 1, nullptr, &VsPlace::data, "", "", "0"},
        {"no data", 1, &VsPlace::store, nullptr, "", "", "0"},
        {"save not a mode", 1, &VsPlace::store, &VsPlace::data, "", "", "2"},
        {"save empty", 1, &VsPlace::store, &VsPlace::data, "", "", ""},
        {"save with junk", 1, &VsPlace::store, &VsPlace::data, "", "", "0x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VsPlace p;
        p.stage();
        // Taken after staging and before the run, so an unchanged tree proves that a refusal comes
        // before any file is touched.
        auto prog_before = vs_tree(p.prog), store_before = vs_tree(p.store);
        settings_writable = c.writable;
        // The suffix turns a right path into a near miss: the store plus "deep\" is a real folder
        // inside the store and must still be refused, so having the right beginning is not enough.
        std::string s = c.store ? p.*c.store + c.store_suffix : "";
        std::string d = c.data ? p.*c.data + c.data_suffix : "";
        std::string state = p.state_file(s, d, c.save);
        EXPECT_EQ(0, vstore_mover_run(state.c_str()));
        // A refusal is also written to the state file, because the side that started the mover
        // learns the result from there.
        EXPECT_EQ("failed", VsPlace::state_of(state));
        EXPECT_EQ(prog_before, vs_tree(p.prog));
        EXPECT_EQ(store_before, vs_tree(p.store));
        EXPECT_TRUE(vs_tree(p.data).empty());
    }
}

namespace {

// Empty when a folder link can be made here, else why not (Wine cannot make links).
std::string vs_link_trouble()
{
    // This place ends with the function, before the caller builds its own, so the two never
    // compete for vs_now. The trial link lies inside it and not in a folder a test looks at.
    VsPlace p;
    std::error_code ec;
    fs::create_directory_symlink(vs_native(p.temp), vs_native(p.t.path("probe")), ec);
    return ec ? ec.message() : std::string();
}

}  // namespace

TEST(VstoreMover, LinksAreNeverFollowed)
{
    // The store and the data folder are the user's to write: a link there may point at a
    // folder of the system, which the elevated mover must neither empty nor fill.
    struct Case {
        const char *name;
        const char *link;  // "store entry", "store", "data", "data backup"
        bool refused;
    } cases[] = {
        {"a folder link inside the store", "store entry", false},
        {"the store is a link", "store", true},
        {"the data folder is a link", "data", true},
        {"the data folder's backup is a link", "data backup", true},
    };
    std::string trouble = vs_link_trouble();
#ifdef _WIN32
    if (!trouble.empty())
        GTEST_SKIP() << "no links can be made here: " << trouble;
#endif
    // On Windows the test has been skipped by now if links cannot be made; on other systems that
    // is a failure, so the check cannot drop out unnoticed.
    ASSERT_EQ("", trouble);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VsPlace p;
        std::string system = p.t.path("system\\");
        vs_put(system, "sys.dll", "system file");
        vs_put(system, "cfg/x.ini", "system setting");
        auto system_before = vs_tree(system);
        std::string link = c.link;
        // The link must be created under the bare name: with a separator at the end the path would
        // mean something inside a folder that does not exist yet.
        auto native = [](const std::string &folder) {
            std::string n = vs_native(folder);
            return n.substr(0, n.size() - 1);
        };
        if (link == "store") {
            // stage() is left out in this case because it would create the store as a real folder
            // and take the name the link needs. Only the parent folders are made, plus one program
            // file that a wrong run would move.
            fs::create_directories(fs::path(native(p.store)).parent_path());
            fs::create_directory_symlink(native(system), native(p.store));
            vs_put(p.prog, "a.txt", "a");
        } else {
            p.stage();
            if (link == "store entry") {
                fs::create_directory_symlink(native(system), native(p.store + "x\\"));
                // The store gets a folder link and a file link, as the two are different kinds of
                // entry and both must be passed over.
                fs::create_symlink(vs_native(system + "sys.dll"), vs_native(p.store + "y.dll"));
            } else if (link == "data") {
                fs::create_directory_symlink(native(system), native(p.data));
            } else {
                fs::create_directories(vs_native(p.data));
                // stage() put backup/o.ini into the program folder, so a mover that followed this
                // link would write o.ini into the system folder.
                fs::create_directory_symlink(native(system), native(p.data + "backup\\"));
            }
        }
        auto prog_before = vs_tree(p.prog);
        std::string state = p.state_file(p.store, p.data, "0");
        int moved = vstore_mover_run(state.c_str());
        EXPECT_EQ(system_before, vs_tree(system)) << "nothing behind a link is touched";
        if (c.refused) {
            EXPECT_EQ(0, moved);
            EXPECT_EQ(prog_before, vs_tree(p.prog));
        } else {
            auto data = vs_tree(p.data);
            // The links are skipped altogether: neither the files behind them nor the file link
            // itself turn up in the data folder, and this does not stop the rest of the move.
            EXPECT_EQ(0u, data.count("x/sys.dll"));
            EXPECT_EQ(0u, data.count("x/cfg/x.ini"));
            EXPECT_EQ(0u, data.count("y.dll"));
            EXPECT_EQ("b", data["b.txt"]) << "the rest of the store still moves";
        }
        EXPECT_EQ(0, p.temp_files());
    }
}

// Without a path there is nowhere to report a failure, so the return value is the only sign. No
// state file may be made up in the temporary folder.
TEST(VstoreMover, NoStatePathWritesNothing)
{
    VsPlace p;
    p.stage();
    EXPECT_EQ(0, vstore_mover_run(""));
    EXPECT_EQ(0, vstore_mover_run(nullptr));
    EXPECT_TRUE(fs::is_empty(vs_native(p.temp)));
    EXPECT_TRUE(vs_tree(p.data).empty());
}

// The first two arguments are the folders moved from, the last two the folders moved to. Refused
// are a target inside the program folder, a target inside the store, and a store that is the
// program folder itself; a move into its own source would meet its own copies.
TEST(VstoreMove, NestedFoldersAreRefused)
{
    VsPlace p;
    p.stage();
    auto prog_before = vs_tree(p.prog), store_before = vs_tree(p.store);
    std::string inside = p.prog + "moved\\";
    EXPECT_EQ(0, vstore_move(p.prog.c_str(), p.store.c_str(), inside.c_str(), inside.c_str()));
    EXPECT_EQ(0, vstore_move(p.prog.c_str(), p.store.c_str(), p.data.c_str(), (p.store + "x\\").c_str()));
    EXPECT_EQ(0, vstore_move(p.prog.c_str(), p.prog.c_str(), p.data.c_str(), p.data.c_str()));
    EXPECT_EQ(prog_before, vs_tree(p.prog));
    EXPECT_EQ(store_before, vs_tree(p.store));
}

namespace {

// File steps that fail at a chosen call of a chosen step.
struct VsFailing {
    // Only calls of this step are counted. It starts as null and vs_fails compares it as a string,
    // so vs_fail must be filled before the failing steps are installed.
    const char *step;
    int at;  // 1-based call of that step that fails
    int calls;
    // With 0 only call "at" fails. With at 3 and last 4, calls 1 and 2 work, 3 and 4 fail, and 5
    // works again.
    int last;  // the last call that fails, when more than one does
};
VsFailing vs_fail;

// Counts the call and tells whether it is to fail; a step other than the chosen one leaves the
// counter alone.
bool vs_fails(const char *step)
{
    if (std::strcmp(vs_fail.step, step) != 0)
        return false;
    int call = ++vs_fail.calls;
    return call == vs_fail.at || (call > vs_fail.at && call <= vs_fail.last);
}
int vs_copy(const char *from, const char *to)
{
    if (vs_fails("copy")) {
        // Leaves a partial target behind, as a full disk might, so the test can tell whether the
        // mover clears up after a failed copy and not just after a failed check.
        std::ofstream(vs_native(to), std::ios::binary) << "ha";  // a copy cut short
        return 0;
    }
    return vstore_system_file_seam()->copy(from, to);
}
int vs_same(const char *a, const char *b)
{
    // "Check" fails as a copy that came out different would.
    if (vs_fails("check"))
        return 0;
    return vstore_system_file_seam()->same(a, b);
}
int vs_replace(const char *from, const char *to)
{
    return vs_fails("replace") ? 0 : vstore_system_file_seam()->replace(from, to);
}
int vs_remove(const char *path)
{
    return vs_fails("remove") ? 0 : vstore_system_file_seam()->remove(path);
}
const VstoreFileSeam vs_failing_files = {vs_copy, vs_same, vs_replace, vs_remove};

}  // namespace

// Runs the whole move with one step failing, early or after some files have already passed that
// step. Copying, checking and replacing come before any source is deleted, so a failure there must
// leave all three trees as they were. Once deleting has begun, a file may remain in both places
// but must not be missing from both.
TEST(VstoreMove, AFailedStepLosesNoFile)
{
    struct Case {
        const char *step;
        int at;
        bool sources_whole;  // nothing was deleted: both trees as before
    } cases[] = {
        {"copy", 1, true},    {"copy", 4, true},    {"check", 1, true},  {"check", 6, true},
        {"replace", 1, true}, {"replace", 5, true}, {"remove", 2, false}, {"remove", 6, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.step) + " #" + std::to_string(c.at));
        VsPlace p;
        p.stage();
        // A file of the same name as a moving one makes the mover set the data folder's own aside,
        // so undoing the move has something to restore; keep.txt is outside the move altogether.
        vs_put(p.data, "a.txt", "the data folder's own a.txt");
        vs_put(p.data, "keep.txt", "k");
        auto prog_before = vs_tree(p.prog), store_before = vs_tree(p.store), data_before = vs_tree(p.data);
        vs_fail = VsFailing{c.step, c.at, 0, 0};
        vstore_set_file_seam(&vs_failing_files);
        std::string state = p.state_file(p.store, p.data, "0");
        EXPECT_EQ(0, vstore_mover_run(state.c_str()));
        EXPECT_EQ("failed", VsPlace::state_of(state));
        EXPECT_EQ(0, p.temp_files()) << "no half copy stays";
        auto data_after = vs_tree(p.data);
        if (c.sources_whole) {
            EXPECT_EQ(prog_before, vs_tree(p.prog));
            EXPECT_EQ(store_before, vs_tree(p.store));
            EXPECT_EQ(data_before, data_after) << "the data folder's own files put back";
        }
        // Every file that was to move is somewhere whole: in its old place or its new one.
        EXPECT_EQ("k", data_after["keep.txt"]);
        auto prog_after = vs_tree(p.prog), store_after = vs_tree(p.store);
        // The program's quib.ini is not listed, since the store's copy replaces it and its text
        // has no new place. The look-ups with [] add empty entries to data_after, so the
        // comparison of the whole tree has to come before them.
        for (const char *f : {"a.txt", "backup/o.ini", "logs/x.log"})
            EXPECT_TRUE(prog_after.count(f) || data_after[f] == prog_before[f]) << f;
        for (const char *f : {"b.txt", "quib.ini", "deep/c.txt"})
            EXPECT_TRUE(store_after.count(f) || data_after[f] == store_before[f]) << f;
        vstore_set_file_seam(nullptr);
    }
}

TEST(VstoreMove, TheDataFoldersOwnFileIsPutBackOrNamed)
{
    // One file of the program folder replaces the data folder's own; one of the store goes
    // where nothing was. Replace calls: 1 sets the data folder's file aside, 2 places the
    // program's, 3 places the store's, 4 puts the set-aside file back after a failure.
    // Remove call 1 deletes the set-aside file once all are placed.
    struct Case {
        const char *name;
        const char *step;
        int at, last;
        bool sources_whole;
        const char *data_a;  // the data folder's a.txt afterwards
        bool named;          // the state file names the set-aside file, which holds the old a.txt
    } cases[] = {
        {"setting aside fails", "replace", 1, 0, true, "own", false},
        {"a later placing fails", "replace", 3, 0, true, "own", false},
        {"putting back fails too", "replace", 3, 4, true, nullptr, true},
        {"deleting the set-aside file fails", "remove", 1, 0, true, "prog", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VsPlace p;
        vs_put(p.prog, "a.txt", "prog");
        vs_put(p.store, "b.txt", "store");
        vs_put(p.data, "a.txt", "own");
        auto prog_before = vs_tree(p.prog), store_before = vs_tree(p.store);
        // Resets the call count for the case. For "putting back fails too" calls 3 and 4 both
        // fail: the placing of the store's file, then the attempt to undo.
        vs_fail = VsFailing{c.step, c.at, 0, c.last};
        vstore_set_file_seam(&vs_failing_files);
        std::string state = p.state_file(p.store, p.data, "0");
        EXPECT_EQ(0, vstore_mover_run(state.c_str()));
        vstore_set_file_seam(nullptr);
        EXPECT_EQ("failed", VsPlace::state_of(state));
        // Holds for the failed delete as well: the set-aside file is removed before the sources
        // are, so stopping there leaves both source trees whole while the data folder already has
        // the new a.txt.
        if (c.sources_whole) {
            EXPECT_EQ(prog_before, vs_tree(p.prog));
            EXPECT_EQ(store_before, vs_tree(p.store));
        }
        auto data = vs_tree(p.data);
        // Null means the content of a.txt is not checked: after a failed putting back, the old
        // text is looked for in the set-aside file instead.
        if (c.data_a) {
            EXPECT_EQ(c.data_a, data["a.txt"]);
        }
        char aside[BUF_PATH];
        // state_of dropped the cache above, so this reads what the mover left on disk.
        ini_read("update", "aside", "", aside, sizeof aside, state.c_str());
        if (c.named) {
            ASSERT_TRUE(aside[0]);
            std::ifstream in(vs_native(aside), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_EQ("own", text.str());
        } else {
            EXPECT_STREQ("", aside);
        }
        // The set-aside file is itself a .tm_ file. One is left when it could not be put back or
        // could not be deleted; in the other two cases none may remain.
        EXPECT_EQ(c.named || std::strcmp(c.step, "remove") == 0 ? 1 : 0, p.temp_files());
    }
}

namespace {

// Counters and texts record what the code under test did; the other numbers choose how the fake
// steps answer. Tests assign a fresh VsLaunch before installing vs_seam, since the object outlives
// each test.
struct VsLaunch {
    int launches = 0, closes = 0, dialogs = 0;
    std::string params, dialog_store;
    int launch_ok = 1;
    int running = 1;
    int run_mover = 0;  // the launch runs the mover here, as the elevated instance would
    int temp_ok = 1;
    int dialog_moves = 0;
};
VsLaunch vs_launch;
// Only its address matters: it serves as the process handle, and the fakes check that the same one
// comes back.
int vs_process_token;

int vs_temp(char *out)
{
    // The folder is filled in even when the answer is failure, so the caller has to go by the
    // return value.
    buf_copy(out, BUF_PATH, vs_now->temp.c_str());
    return vs_launch.temp_ok;
}
int vs_run(const char *params, void **process)
{
    vs_launch.launches++;
    vs_launch.params = params;
    *process = &vs_process_token;
    // The mover runs inside the launch call and has finished when it returns, so a following poll
    // finds the final state. Skipping 6 characters drops the word "update" and leaves the path
    // that follows it directly.
    if (vs_launch.run_mover && std::strncmp(params, "update", 6) == 0)
        vstore_mover_run(params + 6);
    return vs_launch.launch_ok;
}
int vs_running(void *process)
{
    EXPECT_EQ(&vs_process_token, process);
    return vs_launch.running;
}
void vs_close(void *process)
{
    EXPECT_EQ(&vs_process_token, process);
    vs_launch.closes++;
}
// Stands in for the dialog: 1 means nothing was moved, 2 means the move is complete. It starts the
// mover with save 0 and polls once, which is enough only when run_mover makes the launch do the
// work on the spot.
int vs_dialog(const char *store)
{
    vs_launch.dialogs++;
    vs_launch.dialog_store = store;
    if (!vs_launch.dialog_moves)
        return 1;
    if (!vstore_start_mover(store, vs_now->data.c_str(), 0))
        return 1;
    return vstore_poll() == 1 ? 2 : 1;
}
// None of these tests should come to a warning, so a call is itself a failure.
void vs_warn(void *, const char *, const char *) { ADD_FAILURE() << "no warning without a dialog"; }
const VstoreSeam vs_seam = {vs_temp, vs_run, vs_running, vs_close, vs_dialog, vs_warn};

}  // namespace

TEST(VstoreDialogSide, StartWritesANewStateFileAndStartsTheMover)
{
    VsPlace p;
    vs_launch = VsLaunch{};
    vstore_set_seam(&vs_seam);
    // An old file that already says "finished": a start that reused this name without rewriting it
    // would let the next poll report success at once.
    vs_put(p.temp, "update.ini", "[update]\nstate=finished\n");
    ASSERT_EQ(1, vstore_start_mover(p.store.c_str(), p.data.c_str(), 1));
    // Copied because the poll below empties vstore_state_path, while the path is still needed to
    // check that the file is gone.
    std::string path = vstore_state_path;
    EXPECT_EQ(p.temp, path.substr(0, p.temp.size()));
    EXPECT_NE(p.temp + "update.ini", path) << "a name of its own, not one someone could leave";
    EXPECT_EQ("update" + path, vs_launch.params);
    EXPECT_EQ("[update]\nstate=finished\n", p.t.read("temp/update.ini")) << "another's file left alone";
    char v[BUF_PATH];
    // Makes the reads below show what is on disk, which is all that a mover in another process
    // could see.
    ini_cache_drop_all();
    ini_read("update", "state", "", v, sizeof v, path.c_str());
    EXPECT_STREQ("started", v);
    ini_read("update", "store", "", v, sizeof v, path.c_str());
    EXPECT_EQ(p.store, v);
    ini_read("update", "data", "", v, sizeof v, path.c_str());
    EXPECT_EQ(p.data, v);
    ini_read("update", "save", "", v, sizeof v, path.c_str());
    EXPECT_STREQ("1", v);
    // An ended process with an unfinished state counts as failure. That result also ends the
    // watch: the state file is deleted, the path emptied and the process closed once.
    vs_launch.running = 0;
    EXPECT_EQ(0, vstore_poll()) << "the mover ended while the state still says started";
    EXPECT_FALSE(fs::exists(vs_native(path)));
    EXPECT_STREQ("", vstore_state_path);
    EXPECT_EQ(1, vs_launch.closes);
}

// Three ways to fail: 0 is a refused launch, after which the state file must be gone again; 1 is
// no temporary folder; 2 is an empty store path. After each one the poll answers 2, the same as
// for a mover still at work, so 2 alone does not prove that one is running.
TEST(VstoreDialogSide, StartFailuresLeaveNothingBehind)
{
    for (int which = 0; which < 3; which++) {
        SCOPED_TRACE(which);
        VsPlace p;
        vs_launch = VsLaunch{};
        vstore_set_seam(&vs_seam);
        if (which == 0)
            vs_launch.launch_ok = 0;  // elevation refused
        if (which == 1)
            vs_launch.temp_ok = 0;
        const char *store = which == 2 ? "" : p.store.c_str();
        EXPECT_EQ(0, vstore_start_mover(store, p.data.c_str(), 0));
        EXPECT_STREQ("", vstore_state_path);
        EXPECT_TRUE(fs::is_empty(vs_native(p.temp)));
        EXPECT_EQ(2, vstore_poll()) << "nothing to watch";
    }
}

// The poll answers 1 for finished, 0 for failed and 2 for not yet. A written "finished" or
// "failed" decides whether or not the process still runs; other text, even empty or unknown, means
// waiting while it runs and failure once it has ended. Case does not matter, so "FINISHED" gives
// 1.
TEST(VstoreDialogSide, PollReadsWhatTheMoverWrote)
{
    struct Case {
        const char *state;
        int running;
        int result;
    } cases[] = {
        {"started", 1, 2}, {"updating", 1, 2},  {"finished", 1, 1}, {"failed", 1, 0},   {"", 1, 2},
        {"started", 0, 0}, {"updating", 0, 0},  {"finished", 0, 1}, {"failed", 0, 0},   {"", 0, 0},
        {"bogus", 1, 2},   {"FINISHED", 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.state) + (c.running ? " running" : " ended"));
        VsPlace p;
        vs_launch = VsLaunch{};
        vstore_set_seam(&vs_seam);
        ASSERT_EQ(1, vstore_start_mover(p.store.c_str(), p.data.c_str(), 0));
        std::string path = vstore_state_path;
        // The mover is another process: it writes the file itself, the same length each time.
        std::ofstream(vs_native(path), std::ios::binary) << "[update]\nstate=" << c.state << "\nstore=x\n";
        vs_launch.running = c.running;
        EXPECT_EQ(c.result, vstore_poll());
        // The file and the process are given up together with a final answer and kept while the
        // answer is 2, so a later poll can still read them.
        EXPECT_EQ(c.result != 2, !fs::exists(vs_native(path)));
        EXPECT_EQ(c.result != 2 ? 1 : 0, vs_launch.closes);
        // Ends the watch for cases still waiting, so that neither the state path nor the open
        // process carries over into the next case.
        if (c.result == 2) {
            vs_launch.running = 0;
            EXPECT_EQ(0, vstore_poll());
        }
    }
}

TEST(VstoreStartup, TheMoverLineRunsTheMoverAndEndsStartUp)
{
    for (const char *word : {"update", "UPDATE", "Update"}) {
        SCOPED_TRACE(word);
        VsPlace p;
        p.stage();
        vs_launch = VsLaunch{};
        vstore_set_seam(&vs_seam);
        std::string state = p.state_file(p.store, p.data, "0");
        // The path follows the word with no blank between, the same form vstore_start_mover passes
        // to the launch.
        std::string line = word + state;
        // app_cmdline takes a writable char pointer, so it points into the string itself, which
        // must stay alive and unchanged during the call.
        app_cmdline = &line[0];
        // 0 tells the caller not to go on starting the program; the dialog tests below get 1 for
        // an ordinary start.
        EXPECT_EQ(0, vstore_check_startup());
        EXPECT_EQ(0, vs_launch.dialogs);
        EXPECT_EQ("finished", VsPlace::state_of(state));
        EXPECT_EQ("b", vs_tree(p.data)["b.txt"]);
    }
}

TEST(VstoreStartup, TheDialogIsOfferedOnlyForAStore)
{
    VsPlace p;
    vs_launch = VsLaunch{};
    vstore_set_seam(&vs_seam);
    // Contains "update" further along, which must not start the mover: the word counts only at the
    // beginning of the line.
    std::string line = "-portable irc://updates.example";
    app_cmdline = &line[0];
    EXPECT_EQ(1, vstore_check_startup());
    EXPECT_EQ(0, vs_launch.dialogs);
    fs::create_directories(vs_native(p.store));
    // A marker text, so that writing the folder again would show even if the same path were
    // written.
    buf_copy(settings_appdata_candidate, "unchanged");
    EXPECT_EQ(1, vstore_check_startup());
    EXPECT_EQ(1, vs_launch.dialogs);
    EXPECT_EQ(p.store, vs_launch.dialog_store);
    EXPECT_STREQ("unchanged", settings_appdata_candidate) << "nothing moved: the locator's choice holds";
}

// Follows the whole path in one process: the start-up check finds the store, the fake dialog
// starts the mover, the launch runs it, the poll reads "finished" and the dialog answers 2. Only
// then is the candidate folder set to the data folder, which did not exist before the move.
TEST(VstoreStartup, AfterAMoveTheApplicationDataFolderIsTakenAgain)
{
    VsPlace p;
    p.stage();
    vs_launch = VsLaunch{};
    vs_launch.dialog_moves = 1;
    vs_launch.run_mover = 1;
    vstore_set_seam(&vs_seam);
    buf_clear(settings_appdata_candidate);
    // A null command line must be accepted as an ordinary start.
    app_cmdline = nullptr;
    EXPECT_EQ(1, vstore_check_startup());
    EXPECT_EQ(p.data, settings_appdata_candidate);
    EXPECT_EQ("[text]\nquit=store\n", vs_tree(p.data)["quib.ini"]);
    EXPECT_FALSE(fs::exists(vs_native(p.prog + "quib.ini")));
    EXPECT_TRUE(fs::is_empty(vs_native(p.temp))) << "the state file went";
    EXPECT_EQ(1, vs_launch.closes);
}

namespace {

// File steps of the system, with a change made to the folders at the first copy.
void (*vs_on_first_copy)();
int vs_hooked_copy(const char *from, const char *to)
{
    if (vs_on_first_copy) {
        // Cleared before it is called, so the change happens once, at the first copy, and the
        // later copies run as usual.
        void (*hook)() = vs_on_first_copy;
        vs_on_first_copy = nullptr;
        hook();
    }
    return vstore_system_file_seam()->copy(from, to);
}
// These three pass straight through. They exist because the seam is replaced as a whole table, so
// the unhooked steps need entries too.
int vs_sys_same(const char *a, const char *b) { return vstore_system_file_seam()->same(a, b); }
int vs_sys_replace(const char *from, const char *to) { return vstore_system_file_seam()->replace(from, to); }
int vs_sys_remove(const char *path) { return vstore_system_file_seam()->remove(path); }
const VstoreFileSeam vs_hooked_files = {vs_hooked_copy, vs_sys_same, vs_sys_replace, vs_sys_remove};

std::string vs_link_name(const std::string &folder)
{
    std::string n = vs_native(folder);
    return n.substr(0, n.size() - 1);
}

}  // namespace

TEST(VstoreMover, LinksMadeWhileItWorksAreNotFollowed)
{
    // The user may swap a folder for a link after the mover looked at it: the elevated mover
    // must still neither delete nor write behind it.
    struct Case {
        const char *name;
        const char *link;  // "store folder during the copies", "state file's folder"
    } cases[] = {
        {"a store folder becomes a link during the copies", "store folder during the copies"},
        {"the state file's folder in the temporary folder is a link", "state file's folder"},
    };
    std::string trouble = vs_link_trouble();
#ifdef _WIN32
    if (!trouble.empty())
        GTEST_SKIP() << "no links can be made here: " << trouble;
#endif
    ASSERT_EQ("", trouble);
    // Static because the hook is a plain function pointer: a lambda converts to one only without
    // captures, so it cannot refer to the locals of the loop.
    static VsPlace *place;
    static std::string system;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VsPlace p;
        place = &p;
        p.stage();
        system = p.t.path("system\\");
        vs_put(system, "c.txt", "system c");
        std::string state = p.state_file(p.store, p.data, "0");
        std::string link = c.link;
        if (link == "state file's folder") {
            // The state file now lies in the system folder and is reached through the link "in",
            // so its path still begins with the temporary folder but leads out of it.
            fs::rename(vs_native(state), vs_native(system + "state.ini"));
            fs::create_directory_symlink(vs_link_name(system), vs_link_name(p.temp + "in\\"));
            state = p.temp + "in\\state.ini";
            // The file was moved behind the cache's back, so the next read has to go to the disk.
            ini_cache_drop_all();
        } else {
            // At the first copy the mover has already looked through the store. The real "deep" is
            // moved away and a link takes its name; the system folder has a c.txt like the one in
            // deep, so working on by the old path would read or delete that one.
            vs_on_first_copy = [] {
                fs::rename(vs_link_name(place->store + "deep\\"), vs_native(place->t.path("deep_was")));
                fs::create_directory_symlink(vs_link_name(system), vs_link_name(place->store + "deep\\"));
            };
            vstore_set_file_seam(&vs_hooked_files);
        }
        vs_launch = VsLaunch{};
        vstore_set_seam(&vs_seam);
        // Taken after the state file was moved there, so the comparison also catches a mover that
        // writes "failed" through the link.
        auto system_before = vs_tree(system);
        auto prog_before = vs_tree(p.prog);
        EXPECT_EQ(0, vstore_mover_run(state.c_str()));
        // Cleared in case no copy took place, since the hook uses place and system, which belong
        // to this round. The seams are reset here too, before the trees are compared.
        vs_on_first_copy = nullptr;
        vstore_set_file_seam(nullptr);
        vstore_set_seam(nullptr);
        EXPECT_EQ(system_before, vs_tree(system)) << "nothing behind a link is touched";
        if (link == "state file's folder") {
            EXPECT_EQ(prog_before, vs_tree(p.prog)) << "nothing moves";
        }
    }
}
