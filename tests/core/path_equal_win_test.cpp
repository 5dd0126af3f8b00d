// Two names of one file: case, the short (8.3) form on either side, and a rename that only
// changes the case.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/settings_folder.h"
#include "ini_temp.h"

namespace {

std::string short_form(const std::string &path)
{
    char out[MAX_PATH] = "";
    GetShortPathNameA(path.c_str(), out, sizeof out);
    return out;
}

std::string listed_name(const IniTemp &t, const char *pattern)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(t.path(pattern).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return "";
    FindClose(h);
    return fd.cFileName;
}

TEST(PathEqual, CaseAndShortFormsInEveryPairing)
{
    IniTemp t{"equal"};
    t.write("Long File Name.text", "x");
    t.write("other.txt", "y");
    std::string full = t.path("Long File Name.text");
    std::string shrt = short_form(full);
    ASSERT_FALSE(shrt.empty());
    ASSERT_NE(shrt, full);
    std::string upper = full;
    for (char &c : upper)
        c = (char)toupper((unsigned char)c);
    const struct {
        std::string a, b;
        int want;
    } cases[] = {
        {full, full, 1},  {full, upper, 1},  {full, shrt, 1}, {shrt, full, 1},
        {shrt, upper, 1}, {full, t.path("other.txt"), 0},   {shrt, t.path("other.txt"), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(path_equal(c.a.c_str(), c.b.c_str()), c.want) << c.a << " | " << c.b;
}

// The system decides: volume serial and file index of the opened files, whatever the spelling.
TEST(PathEqual, OneFileByItsIdentity)
{
    IniTemp t{"identity"};
    CreateDirectoryA(t.path("Sub Folder").c_str(), nullptr);
    t.write("Long File Name.text", "x");
    t.write("other.txt", "y");
    std::string full = t.path("Long File Name.text");
    std::string shrt = short_form(full);
    std::string lower = full;
    for (char &c : lower)
        c = (char)tolower((unsigned char)c);
    const struct {
        std::string a, b;
        int want;
    } cases[] = {
        {full, t.path(".\\Long File Name.text"), 1},
        {full, t.path("Sub Folder\\..\\Long File Name.text"), 1},
        {lower, t.path("SUB FOLDER\\..\\.\\LONG FILE NAME.TEXT"), 1},
        {shrt.empty() ? full : shrt, t.path(".\\long file name.text"), 1},
        {full + ".", full, 1},  // the system drops a trailing dot
        {t.path("Sub Folder"), t.path("Sub Folder\\."), 1},
        {full, t.path(".\\other.txt"), 0},
        {t.path("Sub Folder"), full, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(path_equal(c.a.c_str(), c.b.c_str()), c.want) << c.a << " | " << c.b;
    // A hard link is the same file under another name.
    if (CreateHardLinkA(t.path("link.txt").c_str(), full.c_str(), nullptr)) {
        EXPECT_EQ(path_equal(full.c_str(), t.path("link.txt").c_str()), 1);
        EXPECT_EQ(path_equal(t.path("other.txt").c_str(), t.path("link.txt").c_str()), 0);
    }
}

// Copying onto itself under another spelling is refused and leaves the file, in every mode.
TEST(PathEqual, CopyOntoItselfUnderAnotherSpellingKeepsTheFile)
{
    IniTemp t{"selfcopy"};
    t.write("notes.txt", std::string(5000, 'n'));
    std::string src = t.path("notes.txt");
    std::string shrt = short_form(src);
    for (int flags : {2, 4})
        for (std::string other : {t.path(".\\notes.txt"), t.path("NOTES.TXT"), shrt}) {
            EXPECT_EQ(file_copy(src.c_str(), other.c_str(), flags), 5) << other;
            EXPECT_EQ(t.read("notes.txt"), std::string(5000, 'n')) << other << " " << flags;
        }
}

TEST(PathEqual, MovingAFileOntoItselfChangesItsCase)
{
    IniTemp t{"case"};
    t.write("Mixed.txt", "x");
    EXPECT_EQ(file_move(t.path("Mixed.txt").c_str(), t.path("MIXED.TXT").c_str(), 1), 0);
    EXPECT_EQ(listed_name(t, "mixed.txt"), "MIXED.TXT");
    // A source that does not exist cannot be renamed.
    EXPECT_EQ(file_move(t.path("gone.txt").c_str(), t.path("GONE.TXT").c_str(), 1), 1);
}

}  // namespace
