/*
 * Tests the path, file and shell helpers, from pure string work on names to real files in
 * temporary folders. The path tests swap in a known settings folder, since relative names are
 * resolved against that global. The save and delete tests also count what is left in the folder,
 * so a forgotten temporary file fails them. The listing tests put a hook between the directory and
 * the code to imitate entries that vanish or have no type. The shell tests replace the system
 * calls with recorders and compare the log of commands, so no program is started.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>
#endif

#include "core/files.h"
#include "core/process.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "core/temp_name.h"
#include "core/ini_temp.h"
#include "support/file_size_limit.h"

namespace fs = std::filesystem;

namespace {

// Replaces the global settings folder for the life of a test and puts the old one back in the
// destructor, which also runs when an ASSERT leaves the test early.
struct SettingsFolderGuard {
    char saved[BUF_PATH];
    explicit SettingsFolderGuard(const char *folder)
    {
        // The old value has to be saved before the next line overwrites it.
        buf_copy(saved, settings_folder);
        buf_copy(settings_folder, folder);
    }
    ~SettingsFolderGuard() { buf_copy(settings_folder, saved); }
};

TEST(SanitizeFilename, MakesNamesSafeForTheFileSystem)
{
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {".hidden", "_hidden"},
        {"a|b", "a_b"},
        {"#chan", "#chan"},
        {"x.exe.", "x.exe"},     // trailing dots cannot slip past a *.exe rule
        {"x.exe . .", "x.exe"},  // nor dots and blanks mixed
        {"...", "_"},
        {" ", "_"},
        {"", "_"},
        {"c:\\x/y", "c__x_y"},
        {"a*b?c\"d<e>f^g", "a_b_c_d_e_f_g"},
        {"tab\there\x1f", "tab_here_"},
        {"caf\xe9 ok", "caf\xe9 ok"},  // high bytes and blanks inside stay
    };
    for (const Case &c : cases) {
        // The name is changed in place, so every row works on a fresh copy of its input.
        char name[BUF_NAME];
        buf_copy(name, c.in);
        path_sanitize_filename(name, nullptr);
        EXPECT_STREQ(name, c.out) << "in: " << c.in;
    }
}

TEST(SanitizeFilename, StrictNamesKeepLettersAndDigitsOnly)
{
    char comspec[] = "4DOS.COM";
    // With this interpreter name set, the dash, the blank and even the dot become underscores. In
    // the table above, where it is not set, a dot inside a name stays.
    app_command_interpreter = comspec;
    char name[BUF_NAME];
    buf_copy(name, "a-b c.log");
    path_sanitize_filename(name, nullptr);
    // Cleared before the test ends, because the global points into a local array and would
    // otherwise dangle in later tests.
    app_command_interpreter = nullptr;
    EXPECT_STREQ(name, "a_b_c_log");
}

TEST(MakeAbsolute, RelativeNamesGoUnderTheSettingsFolder)
{
    SettingsFolderGuard g("C:\\quib\\");
    struct Case {
        const char *in;
        // Slashes come out as backslashes even when the path is already absolute, as in D:/x/y. A
        // colon is enough to keep the folder from being added, so a:b stays as it is, and an empty
        // path stays empty.
        const char *out;
    } cases[] = {
        {"logs/a.log", "C:\\quib\\logs\\a.log"},
        {"a.ini", "C:\\quib\\a.ini"},
        {"D:\\x", "D:\\x"},
        {"D:/x/y", "D:\\x\\y"},
        {"\\\\server\\x", "\\\\server\\x"},
        {"a:b", "a:b"},
        {"", ""},
    };
    for (const Case &c : cases) {
        char path[BUF_PATH];
        buf_copy(path, c.in);
        // The function edits the buffer and returns the same pointer, so a call can be used
        // directly as an argument.
        EXPECT_EQ(path_make_absolute(path), path);
        EXPECT_STREQ(path, c.out) << "in: " << c.in;
    }
}

TEST(MakeAbsolute, LongNamesAreCutAtThePathCapacity)
{
    SettingsFolderGuard g("C:\\quib\\");
    char path[BUF_PATH];
    // The folder adds 8 characters to these 1020. The result must stop at BUF_PATH_CAP, losing the
    // tail of the name and not the folder in front.
    std::string longname(1020, 'n');
    buf_copy(path, longname.c_str());
    path_make_absolute(path);
    EXPECT_EQ(strlen(path), (size_t)BUF_PATH_CAP);
    // Eleven characters are the 8 of the folder and the first three of the name.
    EXPECT_EQ(strncmp(path, "C:\\quib\\nnn", 11), 0);
}

TEST(MakeAbsoluteExe, UsesTheProgramFolder)
{
    std::string exe = path_exe_folder();
    ASSERT_FALSE(exe.empty());
    // The folder must end in a separator, as the last check joins the name to it directly.
    char sep = exe.back();
    EXPECT_TRUE(sep == '\\' || sep == '/');
    char path[BUF_PATH];
    buf_copy(path, "defaults");
    path_make_absolute_exe(path);
    EXPECT_EQ(std::string(path), exe + "defaults");
}

TEST(FullPath, DrivesFoldersAndBareNames)
{
    SettingsFolderGuard g("C:\\quib\\");
    struct Case {
        const char *in;
        int ok;
        const char *out;
    } cases[] = {
        {"\\tmp\\x.txt", 1, "C:\\tmp\\x.txt"},  // the settings folder's drive
        {"x.txt", 1, "C:\\quib\\x.txt"},
        {"sub/x.txt", 1, "C:\\quib\\sub\\x.txt"},
        {"D:\\a\\b", 1, "D:\\a\\b"},
        {"\\\\srv\\share\\f", 1, "\\\\srv\\share\\f"},
        {"", 0, ""},
    };
    for (const Case &c : cases) {
        // Filled beforehand, so the row with the empty path proves that a failing call clears the
        // output and does not just leave it.
        char out[BUF_PATH] = "junk";
        EXPECT_EQ(path_full(c.in, out), c.ok) << c.in;
        EXPECT_STREQ(out, c.out) << c.in;
    }
    char out[BUF_PATH];
    // Unlike path_full, this call wants a file part after the last separator. An extension alone
    // will do, so dir\.ini passes.
    EXPECT_EQ(path_full_file("C:\\dir\\", out), 0);  // neither a name nor an extension
    EXPECT_EQ(path_full_file("dir\\.ini", out), 1);
    EXPECT_STREQ(out, "C:\\quib\\dir\\.ini");
}

TEST(FullPath, DotPartsAreFolded)
{
    SettingsFolderGuard g("C:\\quib\\");
    const struct {
        // A ".." takes away the part before it and stops at the root: from C:\quib\, three of them
        // still give C:\a.txt. On a network path the server and share together are the root.
        const char *in, *out;
    } cases[] = {
        {".\\a.txt", "C:\\quib\\a.txt"},
        {"sub\\..\\a.txt", "C:\\quib\\a.txt"},
        {"sub/./x/../a.txt", "C:\\quib\\sub\\a.txt"},
        {"..\\a.txt", "C:\\a.txt"},
        {"..\\..\\..\\a.txt", "C:\\a.txt"},  // never above the drive
        {"logs\\.", "C:\\quib\\logs"},
        {"logs\\x\\..", "C:\\quib\\logs"},
        {"D:\\a\\.\\b\\..\\c", "D:\\a\\c"},
        {"D:\\..", "D:\\"},
        {"\\\\srv\\share\\..\\f", "\\\\srv\\share\\f"},  // nor above the share
        {"a..b\\...\\.x", "C:\\quib\\a..b\\...\\.x"},  // only whole "." and ".." parts
    };
    for (const auto &c : cases) {
        char out[BUF_PATH];
        EXPECT_EQ(path_full(c.in, out), 1) << c.in;
        EXPECT_STREQ(out, c.out) << c.in;
    }
    // Paths the system takes as they stand, and relative ones, keep what cannot be folded.
    const struct {
        const char *in, *out;
    } raw[] = {
        {"\\\\?\\C:\\a\\..\\b", "\\\\?\\C:\\a\\..\\b"},
        {"..\\a\\..\\b", "..\\b"},
        {"a\\\\..\\b", "b"},
        {"", ""},
    };
    for (const auto &c : raw) {
        char path[BUF_PATH];
        buf_copy(path, c.in);
        path_fold_dots(path);
        EXPECT_STREQ(path, c.out) << c.in;
    }
}

TEST(FullPath, SettingsFolderWithoutDriveLeavesRootedPathsAlone)
{
    // A rooted path borrows its drive letter from the settings folder. This folder is a network
    // share and has none to lend, so the path comes back unchanged and the call still succeeds.
    SettingsFolderGuard g("\\\\srv\\quib\\");
    char out[BUF_PATH];
    EXPECT_EQ(path_full("\\tmp\\x.txt", out), 1);
    EXPECT_STREQ(out, "\\tmp\\x.txt");
}

TEST(Devices, DeviceNamesAreNeverFiles)
{
    // Only the last part of a path counts, up to its first dot and without trailing blanks:
    // con.tar.gz and "con .txt" are devices, c:\con\x.txt is not. A port takes exactly one digit,
    // so com10 and lpt00 are ordinary names.
    struct Case {
        const char *path;
        int device;
    } cases[] = {
        {"nul", 1},          {"NUL", 1},          {"c:\\dir\\con.txt", 1}, {"aux", 1},
        {"clock$", 1},       {"com1", 1},         {"COM9.log", 1},         {"lpt1", 1},
        {"prn.txt", 1},      {"con.tar.gz", 1},   {"con .txt", 1},         {"x\\nul", 1},
        {"console.txt", 0},  {"com10", 0},        {"lpt0", 1},             {"nul_", 0},
        {"", 0},             {"c:\\con\\x.txt", 0},
        // Port zero and the superscript ports, in the ANSI code page and in UTF-8.
        {"COM0", 1},         {"com0.txt", 1},     {"com\xb9", 1},          {"LPT\xb3.doc", 1},
        {"com\xc2\xb2", 1},  {"lpt\xc2\xb9.x", 1}, {"com\xb4", 0},        {"com\xc2\xb4", 0},
        {"lpt00", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(file_is_device(c.path), c.device) << c.path;
        // A device name must be reported as missing even when both kinds are asked for, so callers
        // do not treat it as a file.
        if (c.device) { EXPECT_EQ(file_exists(c.path, FILE_EXISTS_FILE | FILE_EXISTS_FOLDER), 0) << c.path; }
    }
}

TEST(Devices, AvoidingChangesTheNameOnce)
{
    // The last character before the first dot becomes an underscore, which keeps the length:
    // prn.txt gives pr_.txt. A name without a dot gets the underscore added instead, so con gives
    // con_ and grows by one.
    struct Case {
        const char *in;
        int safe;
        const char *out;
    } cases[] = {
        {"prn.txt", 1, "pr_.txt"},
        {"con.log", 1, "co_.log"},
        {"con", 1, "con_"},
        {"notes.txt", 1, "notes.txt"},
        {"c:\\my.dir\\aux.txt", 1, "c:\\my.dir\\au_.txt"},  // the folder is left alone
        {"nul.a.b", 1, "nu_.a.b"},
    };
    for (const Case &c : cases) {
        char name[BUF_PATH];
        buf_copy(name, c.in);
        EXPECT_EQ(file_avoid_device(name), c.safe) << c.in;
        EXPECT_STREQ(name, c.out) << c.in;
    }
    // A null name counts as safe, so callers need no check of their own.
    EXPECT_EQ(file_avoid_device(nullptr), 1);
}

TEST(Exists, WildcardsAndEmptyPathsDoNotExist)
{
    for (const char *p : {"*.txt", "a?.log", "", "c:\\dir\\*"}) EXPECT_EQ(file_exists(p, 3), 0) << p;
    EXPECT_EQ(file_exists(nullptr, 3), 0);
}

TEST(TempName, EachCallGivesTheNextName)
{
    // Copied into a string before the next call, so the comparison holds even if both calls return
    // the same buffer.
    std::string a = file_temp_name();
    std::string b = file_temp_name();
    EXPECT_NE(a, b);
    unsigned n = 0;
    char tail[8] = {};
    ASSERT_EQ(sscanf(a.c_str(), "quib%u.%3s", &n, tail), 2) << a;
    EXPECT_STREQ(tail, "tm_");
    // The number goes up by one per call, so this holds only while nothing else asks for a name
    // between the two calls.
    EXPECT_EQ(b, "quib" + std::to_string(n + 1) + ".tm_");
}

// A temporary folder for the tests that touch files.
struct TempFolder {
    fs::path root;
    TempFolder()
    {
        root = fs::temp_directory_path() / temp_unique_name("files");
        fs::create_directories(root);
    }
    ~TempFolder()
    {
        // With an error code, remove_all reports a failure there and does not throw, which matters
        // inside a destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Joining an empty name adds the trailing separator, so callers can append a file name
    // directly.
    std::string folder() const { return (root / "").string(); }
    std::string file(const std::string &name, size_t size)
    {
        fs::path p = root / name;
        // The stream is a temporary that closes at the end of this statement, so the file has its
        // full size on disk before the path is returned.
        std::ofstream(p, std::ios::binary) << std::string(size, 'x');
        return p.string();
    }
};

TEST(Exists, FilesAndFoldersByFlag)
{
    TempFolder t;
    std::string file = t.file("a.txt", 3);
    std::string folder = t.folder();
    // The same folder without its trailing separator, as both spellings must be found.
    std::string bare = folder.substr(0, folder.size() - 1);
    EXPECT_EQ(file_exists(file.c_str(), FILE_EXISTS_FILE), 1);
    EXPECT_EQ(file_exists(file.c_str(), FILE_EXISTS_FOLDER), 0);
    EXPECT_EQ(file_exists(bare.c_str(), FILE_EXISTS_FILE), 0);
    EXPECT_EQ(file_exists(bare.c_str(), FILE_EXISTS_FOLDER), 1);
    EXPECT_EQ(file_exists(folder.c_str(), FILE_EXISTS_FOLDER), 1);  // trailing separator
    EXPECT_EQ(file_exists((folder + "missing.txt").c_str(), 3), 0);
}

TEST(FileSize, ReadsLargeAndMissingFiles)
{
    TempFolder t;
    std::string file = t.file("big.txt", 70000);
    // Both halves start at 1, so the zeros expected below must have been written by the call. The
    // missing file must clear them too.
    uint32_t low = 1, high = 1;
    EXPECT_NE(file_size64(file.c_str(), &low, &high), 0);
    EXPECT_EQ(low, 70000u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(file_size64((t.folder() + "none").c_str(), &low, &high), 0);
    EXPECT_EQ(low, 0u);
    EXPECT_EQ(high, 0u);
}

TEST(DiskSpace, SelectorsAndErrors)
{
    TempFolder t;
    // Selector 1 gives the total and 0 the free space; an unknown selector gives 0.
    uint64_t total = disk_space(t.folder().c_str(), 1);
    uint64_t free_bytes = disk_space(t.folder().c_str(), 0);
    EXPECT_GT(total, 0u);
    EXPECT_LE(free_bytes, total);
    EXPECT_EQ(disk_space(t.folder().c_str(), 2), 0u);
}

// Another instance, or a file left over, may hold the next names: they are passed over and
// never opened, so their contents stay.
TEST(TempName, CreatingNeverOpensAnExistingName)
{
    IniTemp t{"tempname"};
    unsigned n = 0;
    // Reads the current counter from a generated name. The next three names are then taken by
    // files, so the new temporary file has to be number n + 4.
    ASSERT_EQ(sscanf(file_temp_name(), "quib%u.tm_", &n), 1);
    auto name = [&](unsigned k) { return "quib" + std::to_string(n + k) + ".tm_"; };
    for (unsigned k = 1; k <= 3; k++)
        t.write(name(k), "taken");
    char temp[BUF_PATH];
    FILE *f = file_create_temp_beside(t.path("target.txt").c_str(), temp);
    ASSERT_NE(f, nullptr);
    fputs("new", f);
    fclose(f);
    EXPECT_EQ(std::string(temp), t.path(name(4)));
    for (unsigned k = 1; k <= 3; k++)
        EXPECT_EQ(t.read(name(k)), "taken") << k;
    // A folder that cannot be written gives no stream and no name.
    EXPECT_EQ(file_create_temp_beside(t.path("missing\\target.txt").c_str(), temp), nullptr);
    EXPECT_STREQ(temp, "");
}

// A save that fails, whether the writer saw the failure or the file system did at the end,
// leaves the file as it was and no temporary file beside it.
TEST(FileSave, AFailedWriteKeepsWhatWasOnDisk)
{
    const struct {
        const char *before;  // null: no file yet
        // With append set, the old text must come before the new one, as in "oldnew". When ok is
        // 0, the file keeps its old text, or stays absent if there was none.
        int append;
        int ok;
        const char *after;  // null: no file
    } cases[] = {
        {"old", 0, 1, "new"},    {"old", 0, 0, "old"}, {nullptr, 0, 1, "new"}, {nullptr, 0, 0, nullptr},
        {"old", 1, 1, "oldnew"}, {"old", 1, 0, "old"}, {nullptr, 1, 1, "new"}, {nullptr, 1, 0, nullptr},
    };
    for (const auto &c : cases) {
        IniTemp t{"save"};
        if (c.before)
            t.write("f.txt", c.before);
        std::string where = std::string(c.before ? c.before : "-") + " " + std::to_string(c.append) + std::to_string(c.ok);
        FileSave save;
        FILE *f = file_save_open(&save, t.path("f.txt").c_str(), c.append);
        ASSERT_NE(f, nullptr) << where;
        fputs("new", f);
        // The writer passes its own verdict: 0 discards what was written, and 1 commits it. The
        // result tells whether the save took effect.
        EXPECT_EQ(file_save_close(&save, c.ok), c.ok) << where;
        if (c.after)
            EXPECT_EQ(t.read("f.txt"), c.after) << where;
        else
            EXPECT_FALSE(t.exists("f.txt")) << where;
        // The folder may hold the target and nothing else; a temporary file left behind would
        // raise the count.
        EXPECT_EQ(t.count_entries(), c.after ? 1 : 0) << where;
    }
}

#ifndef _WIN32
// The same when the disk fills up half-way.
TEST(FileSave, AFullDiskKeepsWhatWasOnDisk)
{
    for (int append : {0, 1}) {
        IniTemp t{"full"};
        t.write("f.txt", "old");
        FileSave save;
        FILE *f = file_save_open(&save, t.path("f.txt").c_str(), append);
        ASSERT_NE(f, nullptr);
        int ok = 1;
        {
            // The loop would write 100 times 40 bytes, 4000 in all, against a limit of 1000.
            // Buffered output may hide the failure until the stream is flushed, so the close has
            // to happen inside this block while the limit still applies.
            FileSizeLimit full(1000);
            for (int i = 0; i < 100 && ok; i++)
                ok = fputs("0123456789012345678901234567890123456789", f) >= 0;
            ok = file_save_close(&save, ok);
        }
        EXPECT_EQ(ok, 0) << append;
        EXPECT_EQ(t.read("f.txt"), "old") << append;
        EXPECT_EQ(t.count_entries(), 1) << append;
    }
}
#endif

TEST(DeleteViaRename, DeletesAndReportsMissingFiles)
{
    TempFolder t;
    std::string file = t.file("gone.txt", 10);
    // Here 0 means deleted and 1 means failed. file_delete_or_recycle below has the opposite sense
    // and returns 1 for success.
    EXPECT_EQ(file_delete_via_rename(file.c_str()), 0);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::is_empty(t.root));  // no temporary name left behind
    EXPECT_EQ(file_delete_via_rename(file.c_str()), 1);
    EXPECT_EQ(file_delete_or_recycle(t.file("b.txt", 1).c_str(), 0), 1);
    EXPECT_TRUE(fs::is_empty(t.root));
}

#ifndef _WIN32
// What a listing handed over, in its order.
struct Listed {
    std::string name;
    int is_folder;
};

// Callback for both listings: ctx is the vector to append to, and returning 1 lets the listing go
// on to the next entry. The size argument is ignored.
int note_listed(const char *name, int is_folder, uint64_t, void *ctx)
{
    ((std::vector<Listed> *)ctx)->push_back({name, is_folder});
    return 1;
}

// Stands between the directory and the listing: an "untyped" name loses its type and a "gone"
// one is removed before the listing looks at it.
unsigned char test_entry_type(const char *folder, const char *name, unsigned char type)
{
    std::string n = name;
    // A search fixed at position 0 is a prefix test. The one for "untyped" below looks anywhere in
    // the name, so gone_untyped is both removed and stripped of its type.
    if (n.rfind("gone", 0) == 0) {
        std::error_code ec;
        fs::remove(fs::path(folder) / n, ec);
    }
    return n.find("untyped") != std::string::npos ? (unsigned char)DT_UNKNOWN : type;
}

// The listing for names and kinds alone takes a typed entry as the directory gives it and
// reads links and untyped entries as the listing with times reads every entry: the same
// entries with the same kinds in the same order, but for a typed entry gone between the
// directory's answer and the look at it, which it still lists.
TEST(ListKinds, ListsWhatTheListingWithTimesLists)
{
    enum Make { FILE_, FOLDER, LINK, FIFO };
    struct Case {
        const char *name;
        Make make;
        const char *target;  // of a link
        // The two differ only for gone_file and gone_dir: their type came with the directory
        // entry, so the kinds listing never looks at them again and still reports them.
        int timed, kinds;    // the kind each listing gives (1 folder), -1 when left out
    } const cases[] = {
        {"a.txt", FILE_, nullptr, 0, 0},
        {"sub", FOLDER, nullptr, 1, 1},
        {"untyped_file", FILE_, nullptr, 0, 0},
        {"untyped_dir", FOLDER, nullptr, 1, 1},
        {"link_file", LINK, "a.txt", 0, 0},
        {"link_dir", LINK, "sub", 1, 1},
        {"untyped_link_dir", LINK, "sub", 1, 1},
        {"link_dangling", LINK, "nosuch", -1, -1},
        {"link_loop", LINK, "link_loop", -1, -1},
        {"fifo", FIFO, nullptr, 0, 0},
        {"gone_file", FILE_, nullptr, -1, 0},
        {"gone_dir", FOLDER, nullptr, -1, 1},
        {"gone_untyped", FILE_, nullptr, -1, -1},
        {"gone_link", LINK, "sub", -1, -1},
    };
    TempFolder t;
    // The order of the table matters for links: their targets a.txt and sub are made by earlier
    // rows.
    auto make = [&](const Case &c) {
        fs::path p = t.root / c.name;
        if (c.make == FILE_)
            std::ofstream(p) << "x";
        else if (c.make == FOLDER)
            fs::create_directory(p);
        else if (c.make == LINK)
            fs::create_symlink(c.target, p);
        else
            ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
    };
    for (const Case &c : cases)
        make(c);
    std::vector<Listed> timed, kinds;
    fsys_entry_type_hook = test_entry_type;
    fsys_list(t.folder().c_str(), "*", note_listed, &timed);
    // The first listing removed the gone entries through the hook, so they are made again to let
    // the second listing meet the same folder.
    for (const Case &c : cases)
        if (!strncmp(c.name, "gone", 4))
            make(c);
    fsys_list_kinds(t.folder().c_str(), "*", note_listed, &kinds);
    // The hook is global and would go on removing files in later listings if it stayed set.
    fsys_entry_type_hook = nullptr;
    for (const Case &c : cases) {
        for (int road : {0, 1}) {
            const std::vector<Listed> &got = road ? kinds : timed;
            int want = road ? c.kinds : c.timed;
            // An entry that was not listed keeps kind at -1, which is also the expected value for
            // one left out. The count catches an entry listed twice.
            int n = 0, kind = -1;
            for (const Listed &l : got)
                if (l.name == c.name) {
                    n++;
                    kind = l.is_folder;
                }
            EXPECT_EQ(n, want < 0 ? 0 : 1) << c.name << (road ? " kinds" : " timed");
            EXPECT_EQ(kind, want) << c.name << (road ? " kinds" : " timed");
        }
    }
    // The gone entries came back between the listings, where the directory may now list them
    // elsewhere; the others keep their order.
    auto kept = [](const std::vector<Listed> &l) {
        // Joins names and kinds into one string, so a single comparison covers the entries, their
        // kinds and their order.
        std::string names;
        for (const Listed &e : l)
            if (e.name.rfind("gone", 0) != 0)
                names += e.name + "=" + std::to_string(e.is_folder) + " ";
        return names;
    };
    EXPECT_EQ(kept(kinds), kept(timed));
}
#endif

// The shell calls, recorded instead of made.
std::vector<std::string> shell_log;
// Preset results for the recorders. Both start above 32, which counts as success, and a test
// lowers them to make a method fail.
intptr_t shell_answer = 42;
unsigned run_answer = 33;

intptr_t rec_execute(const char *verb, const char *file, const char *params, const char *folder)
{
    // A null verb or parameter list is logged as "-", so the expected lines can tell it from an
    // empty one.
    shell_log.push_back(std::string("execute ") + (verb ? verb : "-") + " " + file + " " + (params ? params : "-"));
    return shell_answer;
}
int rec_execute_ex(const char *verb, const char *file, const char *params, const char *folder, HANDLE *process)
{
    shell_log.push_back(std::string("execute_ex ") + (verb ? verb : "-") + " " + file);
    return 1;
}
unsigned rec_run(const char *command)
{
    shell_log.push_back(std::string("run ") + command);
    return run_answer;
}
const ShellSeam recording_shell = {rec_execute, rec_execute_ex, rec_run};

// Installs the recorders for each test and takes them out afterwards. The log and both answers are
// reset too, since they are globals that a previous test may have changed.
class ShellOpenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell_log.clear();
        shell_answer = 42;
        run_answer = 33;
        shell_set_seam(&recording_shell);
    }
    void TearDown() override { shell_set_seam(nullptr); }
};

TEST_F(ShellOpenTest, EditorByFileSize)
{
    TempFolder t;
    std::string big = t.file("big.txt", 70000);
    // The limit lies exactly at 60000 bytes: this file goes to write.exe, and one byte less goes
    // to notepad.exe. A missing file has no known size and goes to notepad.exe as well.
    std::string edge = t.file("edge.txt", 60000);
    std::string small = t.file("small.txt", 59999);
    EXPECT_EQ(shell_open_path(big.c_str(), SHELL_OPEN_EDITOR), 1);
    EXPECT_EQ(shell_open_path(edge.c_str(), SHELL_OPEN_EDITOR), 1);
    EXPECT_EQ(shell_open_path(small.c_str(), SHELL_OPEN_EDITOR), 1);
    EXPECT_EQ(shell_open_path((t.folder() + "none.txt").c_str(), SHELL_OPEN_EDITOR), 1);  // size unknown
    std::vector<std::string> want = {"run write.exe \"" + big + "\"", "run write.exe \"" + edge + "\"",
                                     "run notepad.exe \"" + small + "\"",
                                     "run notepad.exe \"" + t.folder() + "none.txt\""};
    EXPECT_EQ(shell_log, want);
    run_answer = 31;  // a start result below 32 is a failure
    EXPECT_EQ(shell_open_path(small.c_str(), SHELL_OPEN_EDITOR), 0);
}

TEST_F(ShellOpenTest, MethodsAreTriedInOrderUntilOneWorks)
{
    TempFolder t;
    std::string file = t.file("a.txt", 5);
    shell_answer = 2;  // every shell call fails
    // The value 15 asks for every method. Explore, select and default go through rec_execute and
    // fail with 2, then the editor starts through rec_run, which still answers 33, so the call
    // returns 1.
    EXPECT_EQ(shell_open_path(file.c_str(), 15), 1);
    std::vector<std::string> want = {"execute explore " + file + " -",
                                     "execute - explorer.exe /select,\"" + file + "\"",
                                     "execute - " + file + " -", "run notepad.exe \"" + file + "\""};
    EXPECT_EQ(shell_log, want);

    shell_log.clear();
    shell_answer = 33;
    // Selecting succeeds at once, so the default method must not appear in the log.
    EXPECT_EQ(shell_open_path(file.c_str(), SHELL_OPEN_SELECT | SHELL_OPEN_DEFAULT), 1);
    EXPECT_EQ(shell_log, std::vector<std::string>{"execute - explorer.exe /select,\"" + file + "\""});

    // Selecting needs an existing file; nothing flagged works: 0.
    shell_log.clear();
    EXPECT_EQ(shell_open_path((t.folder() + "none").c_str(), SHELL_OPEN_SELECT), 0);
    // The missing file is noticed before any shell call is made, so the log stays empty.
    EXPECT_TRUE(shell_log.empty());
    EXPECT_EQ(shell_open_path("", 15), 0);
}

}  // namespace
