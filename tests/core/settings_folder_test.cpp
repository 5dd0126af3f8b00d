/*
 * Checks where the settings folder and main file end up, how names are resolved against them, and
 * how files are compared, copied, moved and backed up. The location tests run on a temporary
 * program folder and application-data folder, with a fake seam answering for the system while
 * files are really created and copied. The usual order is settings_locate, which finds the
 * folders, then settings_apply_switches, then settings_init_folder, which carries out a pending
 * move and seeds an empty folder. The resulting state is global, so it is saved and put back
 * around each test that uses it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/files.h"
#include "core/ini.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "ini_temp.h"
#include "support/env.h"
#include "support/file_size_limit.h"

namespace fs = std::filesystem;

namespace {

// What the seam answers: the program's path, the application-data folder, writability.
struct FakeSystem {
    std::string exe;
    std::string appdata;  // empty: no such folder
    int writable = 1;
    int probes = 0;
};
// Global because the seam's functions are plain pointers and have no object to read their answers
// from.
FakeSystem fake;

// Counts the probe first and then gives the answer, so a test can tell that the folder was not
// probed at all.
int fake_probe(const char *) { return fake.probes++, fake.writable; }
int fake_exe(char *out)
{
    buf_copy(out, BUF_PATH, fake.exe.c_str());
    return 1;
}
// Only folder number 1 is known here. With an empty appdata it fails too, which stands for a
// system without that folder.
int fake_special(int which, char *out)
{
    if (which != 1 || fake.appdata.empty())
        return 0;
    buf_copy(out, BUF_PATH, fake.appdata.c_str());
    return 1;
}
// Goes to the system's record by name, so seeding copies real files. Asking for the record in
// force would lead back to this function.
int system_copy(const char *from, const char *to) { return settings_folder_system_seam()->copy_tree(from, to); }

const SettingsFolderSeam fake_seam = {fake_probe, fake_exe, fake_special, system_copy};

// A program folder "prog\" and an application-data folder "appdata\" in a temporary
// folder; the location state is put back afterwards.
struct Location {
    IniTemp t{"loc"};
    // Copies of the three global paths that the location code writes.
    char saved_folder[BUF_PATH], saved_main[BUF_PATH], saved_cand[BUF_PATH];
    Location()
    {
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_main, settings_main_file);
        buf_copy(saved_cand, settings_appdata_candidate);
        fs::create_directories(t.native("prog"));
        fs::create_directories(t.native("appdata"));
        // Resets the answers as well: writable is 1 and probes is 0, so a test changes them only
        // after its Location exists.
        fake = FakeSystem{};
        fake.exe = t.path("prog\\quib.exe");
        fake.appdata = t.path("appdata");
        settings_folder_set_seam(&fake_seam);
        // Either variable may be set on the machine running the tests, and settings_locate takes
        // other folders when both are.
        set_env("U3_HOST_EXEC_PATH", nullptr);
        set_env("U3_APP_DATA_PATH", nullptr);
    }
    ~Location()
    {
        settings_folder_set_seam(nullptr);
        set_env("U3_HOST_EXEC_PATH", nullptr);
        set_env("U3_APP_DATA_PATH", nullptr);
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_main_file, saved_main);
        buf_copy(settings_appdata_candidate, saved_cand);
    }
};

}  // namespace

TEST(SettingsLocate, WhereTheSettingsEndUp)
{
    // The program's folder is kept when it is writable and holds quib.ini, or when a switch asks
    // for it. Otherwise the settings move to application data, as with the read-only folder that
    // does hold quib.ini. A null folder_switch means no -r, while an empty one is an -r without a
    // value and also keeps the program's folder.
    struct Case {
        const char *name;
        bool main_file_in_prog;
        int writable;
        int portable;
        const char *folder_switch;  // -r
        const char *want_folder;    // relative to the temporary folder
    } cases[] = {
        {"writable, quib.ini there", true, 1, 0, nullptr, "prog\\"},
        {"writable, no quib.ini", false, 1, 0, nullptr, "appdata\\Quib\\"},
        {"read-only, quib.ini there", true, 0, 0, nullptr, "appdata\\Quib\\"},
        {"no quib.ini, -portable", false, 1, 1, nullptr, "prog\\"},
        {"no quib.ini, -r with empty value", false, 1, 0, "", "prog\\"},
        {"no quib.ini, -r other", false, 1, 0, "other", "prog\\other\\"},
    };
    for (const Case &c : cases) {
        // A new Location for each case starts from empty folders, so no quib.ini is left from the
        // case before.
        Location l;
        if (c.main_file_in_prog)
            l.t.write("prog/quib.ini", "[quib]\r\n");
        fake.writable = c.writable;
        ASSERT_EQ(settings_locate(), 1) << c.name;
        EXPECT_EQ(fake.probes, 1);
        EXPECT_EQ(settings_writable, c.writable) << c.name;
        // The candidate is worked out in every case, even when the settings then stay with the
        // program.
        EXPECT_EQ(std::string(settings_appdata_candidate), l.t.path("appdata\\Quib\\")) << c.name;
        // The switches come between the two steps because they can still call off the move that
        // settings_locate has only marked as pending.
        settings_apply_switches(c.portable, c.folder_switch, nullptr);
        ASSERT_EQ(settings_init_folder(), 1);
        EXPECT_EQ(std::string(settings_folder), l.t.path(c.want_folder)) << c.name;
        EXPECT_EQ(std::string(settings_main_file), l.t.path(c.want_folder) + "quib.ini") << c.name;
        std::string native = c.want_folder;
        for (char &ch : native)
            if (ch == '\\')
                ch = '/';
        // Folders that were not there before, such as appdata\Quib and prog\other, have to exist
        // by now.
        EXPECT_TRUE(fs::is_directory(l.t.native(native))) << c.name;
    }
}

TEST(SettingsLocate, NoApplicationDataFolderLeavesTheSettingsWhereTheyAre)
{
    Location l;
    fake.appdata.clear();
    ASSERT_EQ(settings_locate(), 1);
    EXPECT_EQ(settings_appdata_candidate[0], 0);
    // The move is still marked as wanted, but with no candidate to go to, settings_init_folder
    // leaves the folder where it is.
    EXPECT_EQ(settings_move_folder, 1);
    settings_init_folder();
    EXPECT_EQ(std::string(settings_folder), l.t.path("prog\\"));
}

TEST(SettingsLocate, MainFileSwitch)
{
    Location l;
    l.t.write("prog/quib.ini", "");
    ASSERT_EQ(settings_locate(), 1);
    // A relative name is taken from the settings folder, which is the program's here because
    // quib.ini is there.
    settings_apply_switches(0, nullptr, "mine.ini");
    EXPECT_EQ(std::string(settings_main_file), l.t.path("prog\\mine.ini"));
    settings_apply_switches(0, nullptr, "sub\\deep.ini");  // the folder is created
    EXPECT_EQ(std::string(settings_main_file), l.t.path("prog\\sub\\deep.ini"));
    EXPECT_TRUE(fs::is_directory(l.t.native("prog/sub")));
    settings_apply_switches(0, nullptr, "notes.txt");  // not an .ini: nothing changes
    EXPECT_EQ(std::string(settings_main_file), l.t.path("prog\\sub\\deep.ini"));

    // While the move to application data is pending, a relative name is taken there.
    Location m;
    // The second Location is made while the first still lives. It saves the first one's state and
    // is destroyed before it, so the paths are put back in the right order.
    ASSERT_EQ(settings_locate(), 1);
    ASSERT_EQ(settings_move_folder, 1);
    settings_apply_switches(0, nullptr, "x.ini");
    EXPECT_EQ(std::string(settings_main_file), m.t.path("appdata\\Quib\\x.ini"));
    // Naming the file settles where it is, so only the folder is left to move and
    // settings_init_folder keeps x.ini.
    EXPECT_EQ(settings_move_file, 0);
    settings_init_folder();
    EXPECT_EQ(std::string(settings_folder), m.t.path("appdata\\Quib\\"));
    EXPECT_EQ(std::string(settings_main_file), m.t.path("appdata\\Quib\\x.ini"));
}

TEST(SettingsLocate, SmartDriveFoldersWinWhenBothAreSet)
{
    Location l;
    set_env("U3_HOST_EXEC_PATH", l.t.path("host").c_str());
    ASSERT_EQ(settings_locate(), 1);
    // The host path alone changes nothing; both variables are needed.
    EXPECT_EQ(std::string(settings_folder), l.t.path("prog\\"));  // only one of the two: ignored
    set_env("U3_APP_DATA_PATH", l.t.path("u3data").c_str());
    // The first settings_locate has probed already. From zero, the check below shows that the
    // second one takes the given folder without probing.
    fake.probes = 0;
    ASSERT_EQ(settings_locate(), 1);
    EXPECT_EQ(std::string(settings_folder), l.t.path("u3data\\"));
    EXPECT_EQ(std::string(settings_main_file), l.t.path("u3data\\quib.ini"));
    EXPECT_EQ(fake.probes, 0);
    EXPECT_EQ(settings_move_folder, 0);
}

TEST(SettingsInitFolder, EmptyFolderIsSeededFromDefaults)
{
    Location l;
    // The defaults folder lies beside the program, while the empty folder to be filled is
    // appdata\Quib, which does not exist yet.
    fs::create_directories(l.t.native("prog/defaults/scripts"));
    l.t.write("prog/defaults/servers.ini", "[servers]\r\nn0=x\r\n");
    l.t.write("prog/defaults/scripts/a.qbs", "alias a {}\r\n");
    ASSERT_EQ(settings_locate(), 1);
    settings_init_folder();
    ASSERT_EQ(std::string(settings_folder), l.t.path("appdata\\Quib\\"));
    EXPECT_EQ(l.t.read("appdata/Quib/servers.ini"), "[servers]\r\nn0=x\r\n");
    // Files in sub-folders are copied along with those at the top.
    EXPECT_EQ(l.t.read("appdata/Quib/scripts/a.qbs"), "alias a {}\r\n");
}

TEST(SettingsInitFolder, FolderHoldingOnlyASubFolderIsNotSeeded)
{
    Location l;
    fs::create_directories(l.t.native("prog/defaults"));
    l.t.write("prog/defaults/servers.ini", "x");
    // The sub-folder alone makes the folder count as used, so defaults are not mixed into it.
    fs::create_directories(l.t.native("appdata/Quib/logs"));
    ASSERT_EQ(settings_locate(), 1);
    settings_init_folder();
    EXPECT_FALSE(l.t.exists("appdata/Quib/servers.ini"));
}

TEST(SettingsInitFolder, MainFileIsMadeWritable)
{
    Location l;
    l.t.write("prog/quib.ini", "[quib]\r\n");
    // The file is read-only although the fake calls the folder writable, so the settings stay here
    // and only the file needs changing.
    fs::permissions(l.t.native("prog/quib.ini"), fs::perms::owner_write, fs::perm_options::remove);
    ASSERT_EQ(settings_locate(), 1);
    settings_init_folder();
    IniFileState st{};
    ini_os_state(settings_main_file, &st);
    // The state is asked of the file system again, after settings_init_folder has dealt with the
    // file.
    EXPECT_EQ(st.readonly, 0);
}

TEST(SettingsResolve, FoldersAndFiles)
{
    Location l;
    fake.writable = 1;
    l.t.write("prog/quib.ini", "");
    ASSERT_EQ(settings_locate(), 1);
    fs::create_directories(l.t.native("prog/logs"));
    l.t.write("prog/urls.ini", "");
    // An empty or missing folder falls back to the settings folder. One that exists below it is
    // given in full, with one backslash at the end whether or not the input ended in a slash.
    struct FolderCase {
        const char *in;
        std::string want;
    } folders[] = {
        {"", l.t.path("prog\\")},
        {"missing", l.t.path("prog\\")},
        {"logs", l.t.path("prog\\logs\\")},
        {"logs/", l.t.path("prog\\logs\\")},
    };
    for (const FolderCase &c : folders) {
        // The text is replaced in place by a longer one, so the buffer needs room for a whole
        // path.
        char buf[BUF_PATH];
        buf_copy(buf, c.in);
        settings_resolve_folder(buf);
        EXPECT_EQ(std::string(buf), c.want) << c.in;
    }
    // Neither servers.ini nor x.ini exists here: the default name is used without checking. For
    // elsewhere\gone.ini, the bare name gone.ini is looked for in the settings folder, is not
    // found, and x.ini takes its place.
    struct FileCase {
        const char *in, *def;
        std::string want;
    } files[] = {
        {"", "servers.ini", l.t.path("prog\\servers.ini")},
        {"servers.ini", "servers.ini", l.t.path("prog\\servers.ini")},
        {"elsewhere\\urls.ini", "x.ini", l.t.path("prog\\urls.ini")},  // found by name in the folder
        {"elsewhere\\gone.ini", "x.ini", l.t.path("prog\\x.ini")},
    };
    for (const FileCase &c : files) {
        char buf[BUF_PATH];
        buf_copy(buf, c.in);
        settings_resolve_file(buf, c.def);
        EXPECT_EQ(std::string(buf), c.want) << c.in;
    }
}

TEST(PathMakeRelative, InsideTheSettingsFolderOnly)
{
    Location l;
    l.t.write("prog/quib.ini", "");
    ASSERT_EQ(settings_locate(), 1);
    // Written with a slash to show that the relative result comes back with backslashes. The file
    // itself need not exist.
    std::string inside = std::string(settings_folder) + "logs/a.log";
    char buf[BUF_PATH];
    buf_copy(buf, inside.c_str());
    EXPECT_STREQ(path_make_relative(buf), "logs\\a.log");
    buf_copy(buf, "Q:\\other\\a.log");
    EXPECT_STREQ(path_make_relative(buf), "Q:\\other\\a.log");
}

TEST(FileCopy, ModesAndResults)
{
    IniTemp t{"copy"};
    t.write("src.txt", "data");
    t.write("dst.txt", "old");
    std::string src = t.path("src.txt"), dst = t.path("dst.txt");
    // Flag 1 creates only, 2 overwrites and 4 appends. The results are 0 for done, 1 for a missing
    // source, 2 for a target already there under flag 1, 3 for no mode and 5 for the same file.
    EXPECT_EQ(file_copy(src.c_str(), dst.c_str(), 1), 2);
    EXPECT_EQ(t.read("dst.txt"), "old");
    // These steps build on each other: "old" plus "data" gives "olddata", and overwriting then
    // leaves "data".
    EXPECT_EQ(file_copy(src.c_str(), dst.c_str(), 4), 0);
    EXPECT_EQ(t.read("dst.txt"), "olddata");
    EXPECT_EQ(file_copy(src.c_str(), dst.c_str(), 2), 0);
    EXPECT_EQ(t.read("dst.txt"), "data");
    EXPECT_EQ(file_copy(t.path("none.txt").c_str(), dst.c_str(), 2), 1);
    EXPECT_EQ(file_copy(src.c_str(), dst.c_str(), 0), 3);
    EXPECT_EQ(file_copy(src.c_str(), src.c_str(), 2), 5);  // onto itself: refused, nothing done
    EXPECT_EQ(t.read("src.txt"), "data");
    // A read-only target is made writable and then written, in both writing modes.
    for (int flags : {2, 4}) {
        // Writable and "old" again for each mode, since the round before has changed both the text
        // and the permissions.
        t.write("ro.txt", "old");
        fs::permissions(t.native("ro.txt"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        EXPECT_EQ(file_copy(src.c_str(), t.path("ro.txt").c_str(), flags), 0) << flags;
        EXPECT_EQ(t.read("ro.txt"), flags == 2 ? "data" : "olddata");
        EXPECT_NE(fs::status(t.native("ro.txt")).permissions() & fs::perms::owner_write, fs::perms::none);
    }
    // Creating only leaves an existing read-only file as it is.
    fs::permissions(t.native("ro.txt"), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(file_copy(src.c_str(), t.path("ro.txt").c_str(), 1), 2);
    // The refusal comes before the target is touched, so its permissions stay as they were too.
    EXPECT_EQ(fs::status(t.native("ro.txt")).permissions() & fs::perms::owner_write, fs::perms::none);
}

// "The same file" is decided by the file, not by its spelling.
TEST(PathEqual, OneFileUnderEverySpelling)
{
    IniTemp t{"same"};
    fs::create_directories(t.native("sub"));
    t.write("a.txt", "a");
    t.write("b.txt", "b");
    std::error_code ec;
    // Not every file system has hard links. The error is kept in ec, and the link is compared
    // below only if it could be made.
    fs::create_hard_link(t.native("a.txt"), t.native("link.txt"), ec);
    // Steps through "." and ".." and either kind of slash are folded away. The same name in
    // another folder is another file: a.txt and sub\a.txt give 0.
    const struct {
        std::string a, b;
        int want;
    } cases[] = {
        {t.path("a.txt"), t.path(".\\a.txt"), 1},
        {t.path("a.txt"), t.path("sub\\..\\a.txt"), 1},
        {t.path("sub\\..\\.\\a.txt"), t.path("./a.txt"), 1},
        {t.path("sub"), t.path("sub\\."), 1},
        {t.path("a.txt"), t.path("b.txt"), 0},
        {t.path("a.txt"), t.path("sub\\a.txt"), 0},
        {t.path("none.txt"), t.path(".\\none.txt"), 1},  // nothing there yet: by the folded name
        {t.path("none.txt"), t.path("a.txt"), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(path_equal(c.a.c_str(), c.b.c_str()), c.want) << c.a << " | " << c.b;
    if (!ec) {
        EXPECT_EQ(path_equal(t.path("a.txt").c_str(), t.path("link.txt").c_str()), 1);
    }
}

// A copy onto itself under another spelling is refused and does nothing: it neither empties
// the file nor appends it to itself without end.
TEST(FileCopy, OntoItselfUnderAnotherSpellingIsRefusedAndLeavesTheFile)
{
    IniTemp t{"self"};
    fs::create_directories(t.native("sub"));
    t.write("a.txt", std::string(10000, 'x'));
    // Flag 1 would answer 2 for any other existing target, so a 5 here shows that the check for
    // the same file comes first.
    for (int flags : {1, 2, 4})
        for (const char *spelling : {".\\a.txt", "sub\\..\\a.txt"}) {
            EXPECT_EQ(file_copy(t.path("a.txt").c_str(), t.path(spelling).c_str(), flags), 5) << flags << spelling;
            EXPECT_EQ(t.read("a.txt"), std::string(10000, 'x')) << flags << spelling;
        }
    // Only a.txt and the folder sub: no working file is left behind.
    EXPECT_EQ(t.count_entries(), 2);
}

#ifndef _WIN32
// A copy that fails half-way leaves the target as it was, overwritten or appended to.
TEST(FileCopy, AFullDiskKeepsTheTarget)
{
    IniTemp t{"copyfull"};
    t.write("big.txt", std::string(5000, 'x'));
    for (int flags : {2, 4}) {
        t.write("dst.txt", "old");
        int r;
        {
            // The limit of 1000 bytes is below the 5000 to be copied. The inner block keeps it to
            // the copy alone, so that the reads and the next round's write are not held to it.
            FileSizeLimit full(1000);
            r = file_copy(t.path("big.txt").c_str(), t.path("dst.txt").c_str(), flags);
        }
        EXPECT_EQ(r, 4) << flags;
        EXPECT_EQ(t.read("dst.txt"), "old") << flags;
        // big.txt and dst.txt only, so the part already written is not left lying beside the
        // target.
        EXPECT_EQ(t.count_entries(), 2) << flags;
    }
}
#endif

TEST(FileMove, ReplaceFailOrAppend)
{
    IniTemp t{"move"};
    t.write("a.txt", "A");
    t.write("b.txt", "B");
    std::string a = t.path("a.txt"), b = t.path("b.txt"), c = t.path("c.txt");
    // The flags are those of file_copy, but an existing target and a missing mode both give 1
    // here.
    EXPECT_EQ(file_move(a.c_str(), b.c_str(), 1), 1);  // target exists
    EXPECT_EQ(file_move(a.c_str(), b.c_str(), 0), 1);  // no mode
    EXPECT_EQ(t.read("b.txt"), "B");
    EXPECT_EQ(file_move(a.c_str(), b.c_str(), 2), 0);
    EXPECT_EQ(t.read("b.txt"), "A");
    EXPECT_FALSE(t.exists("a.txt"));
    t.write("a.txt", "+");
    // Appending works as a move too: "A" becomes "A+" and the source is gone.
    EXPECT_EQ(file_move(a.c_str(), b.c_str(), 4), 0);
    EXPECT_EQ(t.read("b.txt"), "A+");
    EXPECT_FALSE(t.exists("a.txt"));
    EXPECT_EQ(file_move(b.c_str(), c.c_str(), 1), 0);
    EXPECT_EQ(t.read("c.txt"), "A+");
    // A missing source is noticed before the target is replaced, so c.txt keeps its text.
    EXPECT_EQ(file_move(t.path("none").c_str(), c.c_str(), 2), 1);
    EXPECT_EQ(t.read("c.txt"), "A+");
}

TEST(FileBackup, BesideTheFileWithBak)
{
    IniTemp t{"bak"};
    t.write("script.ini", "x");
    // Success is 1 here, the other way round from file_copy and file_move. The extension is
    // replaced and not added to: script.ini gives script.bak.
    EXPECT_EQ(file_backup(t.path("script.ini").c_str()), 1);
    EXPECT_EQ(t.read("script.bak"), "x");
    EXPECT_EQ(file_backup(t.path("none.ini").c_str()), 0);
}
