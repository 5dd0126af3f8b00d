/*
 * Exercises the Windows file helpers and the system library loader against the real file system.
 * Each FilesSystem test builds its own WinTempFolder, makes small files in it and checks both what
 * a helper returns and what is left on disk. The folder goes when the test's scope ends, so
 * handles opened on its files have to be closed before then. The library test needs no folder and
 * reads its results back from the Windows loader.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/files.h"
#include "core/text.h"
#include "core/temp_name.h"

namespace fs = std::filesystem;

namespace {

struct WinTempFolder {
    fs::path root;
    WinTempFolder()
    {
        root = fs::temp_directory_path() / temp_unique_name("fw");
        fs::create_directories(root);
    }
    // Windows refuses to delete read-only files, so attributes are reset before the tree is
    // removed. The error_code overloads report failure through ec, keeping these calls from
    // throwing file system errors out of a destructor.
    ~WinTempFolder()
    {
        std::error_code ec;
        for (auto &e : fs::recursive_directory_iterator(root, ec))
            SetFileAttributesA(e.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(root, ec);
    }
    std::string file(const std::string &name, size_t size)
    {
        fs::path p = root / name;
        // The temporary stream closes at the end of this statement, so the full size is on disk
        // before the path is returned.
        std::ofstream(p, std::ios::binary) << std::string(size, 'x');
        return p.string();
    }
};

TEST(FilesSystem, LookingAtAFileLeavesItsAttributesAlone)
{
    WinTempFolder t;
    std::string f = t.file("kept.txt", 100);
    DWORD attrs = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    ASSERT_TRUE(SetFileAttributesA(f.c_str(), attrs));
    // Read back instead of reusing attrs, so the last check compares two answers from the file
    // system.
    DWORD before = GetFileAttributesA(f.c_str());
    uint32_t low = 0, high = 0;
    EXPECT_EQ(file_exists(f.c_str(), FILE_EXISTS_FILE), 1);
    EXPECT_NE(file_size64(f.c_str(), &low, &high), 0);
    EXPECT_EQ(low, 100u);
    EXPECT_EQ(file_is_device(f.c_str()), 0);
    char path[BUF_PATH];
    buf_copy(path, f.c_str());
    path_get_short(path);
    EXPECT_EQ(GetFileAttributesA(f.c_str()), before);
}

TEST(FilesSystem, FileOpenElsewhereKeepsItsName)
{
    WinTempFolder t;
    std::string f = t.file("locked.txt", 5);
    // Open elsewhere without delete sharing: the rename fails and the name stays.
    HANDLE h = CreateFileA(f.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Here 1 means the file could not be deleted; after the handle closes, the same call returns
    // 0.
    EXPECT_EQ(file_delete_via_rename(f.c_str()), 1);
    CloseHandle(h);
    EXPECT_TRUE(fs::exists(f));
    EXPECT_EQ(file_delete_via_rename(f.c_str()), 0);
    EXPECT_FALSE(fs::exists(f));
}

TEST(FilesSystem, RecyclingSilentlyAndPathsPastTheBuffer)
{
    WinTempFolder t;
    std::string f = t.file("recycled.txt", 5);
    EXPECT_EQ(file_delete_or_recycle(f.c_str(), 1), 1);
    EXPECT_FALSE(fs::exists(f));
    // A name the shell's list could not end with two NULs is refused, not cut: the cut
    // name could be another file's.
    std::string kept = t.file("kept.txt", 5);
    // Pads to exactly BUF_PATH + 1 characters: a 40-character path gains BUF_PATH - 39. The result
    // begins with the path of kept, which must survive.
    std::string longer = kept + std::string(BUF_PATH + 1 - kept.size(), 'x');
    ASSERT_EQ(longer.size(), (size_t)BUF_PATH + 1);
    EXPECT_EQ(file_delete_or_recycle(longer.c_str(), 1), 0);
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_EQ(file_delete_or_recycle("", 1), 0);
}

TEST(FilesSystem, ShortAndLongFormsNameTheSameEntry)
{
    WinTempFolder t;
    std::string f = t.file("a rather long file name.text", 1);
    char path[BUF_PATH];
    buf_copy(path, f.c_str());
    ASSERT_EQ(path_get_short(path), 1);
    // Compares the entries themselves, not spellings, so it also holds on volumes without short
    // names.
    EXPECT_EQ(fs::equivalent(fs::path(path), fs::path(f)), true) << path;
    ASSERT_NE(path_get_long(path), 0);
    EXPECT_EQ(fs::equivalent(fs::path(path), fs::path(f)), true) << path;

    buf_copy(path, t.root.string().c_str());
    ASSERT_EQ(path_get_short(path), 1);
    EXPECT_EQ(path[strlen(path) - 1], '\\');  // folders end in a backslash
}

TEST(SystemLibraries, LoadedFromTheSystemFolderOnly)
{
    HMODULE lib = load_system_library("riched20.dll");
    ASSERT_NE(lib, nullptr);
    char loaded[MAX_PATH] = {}, system[MAX_PATH] = {};
    GetModuleFileNameA(lib, loaded, MAX_PATH);
    GetSystemDirectoryA(system, MAX_PATH);
    EXPECT_EQ(_strnicmp(loaded, system, strlen(system)), 0) << loaded;
    FreeLibrary(lib);
    EXPECT_EQ(load_system_library("..\\riched20.dll"), nullptr);
    EXPECT_EQ(load_system_library("c:/x/riched20.dll"), nullptr);
    EXPECT_EQ(load_system_library("no-such-library.dll"), nullptr);
    library_secure_search_path();  // the current folder is no longer searched for DLLs
    // Starts non-empty so that an empty result shows the call wrote to it.
    char dir[MAX_PATH] = "x";
    GetDllDirectoryA(MAX_PATH, dir);
    EXPECT_STREQ(dir, "");
}

}  // namespace
