// The log viewer dialog on real controls: the folders and files it lists, and a close from
// the title bar that keeps no history.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "core/ini.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/textline.h"
#include "display/logview.h"

// C++ links by parameter types as well as by name, so this declaration must match the definition
// of the dialog's procedure.
INT_PTR CALLBACK dlg_log_viewer_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

namespace {

// Combo boxes and list boxes both take the row in wparam and the buffer in lparam for their
// get-text messages, so one helper serves both. The control is not told the buffer's size, so a
// row must fit into BUF_LINE. A row that does not exist leaves the text empty.
std::string item(HWND dialog, int control, int index, UINT get)
{
    char text[BUF_LINE] = "";
    SendDlgItemMessageA(dialog, control, get, index, (LPARAM)text);
    return text;
}

TEST(LogViewerDialog, ListsFilesAndATitleBarCloseKeepsNoHistory)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // The process id keeps two test runs at the same time out of each other's folder.
    std::string root = std::string(temp) + "quib-logview-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA((root + "logs").c_str(), nullptr);
    CreateDirectoryA((root + "logs\\sub").c_str(), nullptr);
    for (const char *name : {"a.log", "b.log"}) {
        HANDLE f = CreateFileA((root + "logs\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD done;
        WriteFile(f, "hello\r\n", 7, &done, nullptr);
        CloseHandle(f);
    }
    // The viewer finds its files through these global paths. They are pointed at the test folder
    // before the dialog is created, because the dialog fills its lists while it is being created,
    // and they are put back at the end.
    char saved_main[BUF_PATH], saved_logs[BUF_PATH];
    buf_copy(saved_main, settings_main_file);
    buf_copy(saved_logs, settings_dir_logs);
    buf_copy(settings_main_file, (root + "quib.ini").c_str());
    buf_copy(settings_dir_logs, (root + "logs\\").c_str());
    // This entry shows later whether the close wrote the history: "fresh" in its place would mean
    // that it did.
    ini_write("logmatch", "n0", "older", settings_main_file);

    // The call returns after the dialog has handled WM_INITDIALOG, so the controls can be read at
    // once without a message loop.
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(611), nullptr, dlg_log_viewer_proc, 0);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(viewer_window, dialog);
    // The two entries are the main folder and sub.
    EXPECT_EQ(SendDlgItemMessageA(dialog, 109, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(item(dialog, 109, 1, CB_GETLBTEXT), "sub");
    ASSERT_EQ(SendDlgItemMessageA(dialog, 103, LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(item(dialog, 103, 0, LB_GETTEXT).rfind("a.log (", 0), 0u);
    EXPECT_EQ(SendDlgItemMessageA(dialog, 102, CB_GETCOUNT, 0, 0), 1);  // the stored history

    SetDlgItemTextA(dialog, 102, "fresh");
    // Setting the selection by message sends the dialog no selection notice. The close has to
    // leave folder_index at 0 although the control now shows row 1.
    SendDlgItemMessageA(dialog, 109, CB_SETCURSEL, 1, 0);
    SendMessageA(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(viewer_window, nullptr);
    EXPECT_EQ(folder_index, 0);
    char value[BUF_LINE];
    ini_read("logmatch", "n0", "", value, sizeof value, settings_main_file);
    EXPECT_STREQ(value, "older");
    DestroyWindow(dialog);

    // Cached settings are dropped before the path changes back, so that nothing from the test's
    // file outlives it.
    ini_cache_drop_all();
    buf_copy(settings_main_file, saved_main);
    buf_copy(settings_dir_logs, saved_logs);
    for (const char *name : {"logs\\a.log", "logs\\b.log", "quib.ini"})
        DeleteFileA((root + name).c_str());
    // RemoveDirectoryA removes only empty folders, so the files go first and then the folders from
    // the inside out.
    RemoveDirectoryA((root + "logs\\sub").c_str());
    RemoveDirectoryA((root + "logs").c_str());
    RemoveDirectoryA(root.c_str());
}

// Sharing both reading and writing lets this open a file that another handle still has open. It
// returns at most 256 bytes, and a file that cannot be opened for whatever reason reads as
// "(missing)".
std::string file_text(const std::string &path)
{
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return "(missing)";
    char text[256];
    DWORD got = 0;
    ReadFile(f, text, sizeof text, &got, nullptr);
    CloseHandle(f);
    return std::string(text, got);
}

TEST(LogViewerMerge, ATargetHeldOpenElsewhereLosesNoChosenFile)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string root = std::string(temp) + "quib-merge-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(root.c_str(), nullptr);
    const char *names[] = {"a.log", "b.log", "c.log"};
    FILETIME when{};
    for (int i = 0; i < 3; i++) {
        HANDLE f = CreateFileA((root + names[i]).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        std::string text = std::string(names[i]) + " line\r\n";
        DWORD done;
        WriteFile(f, text.data(), (DWORD)text.size(), &done, nullptr);
        // One step in the high half of a file time is 2^32 units of 100 ns, about seven minutes,
        // so the order is beyond doubt. The time is set after the write, which would otherwise
        // change it again.
        when.dwHighDateTime = 30000000 + i;  // oldest first: a, b, c
        SetFileTime(f, nullptr, nullptr, &when);
        CloseHandle(f);
    }
    // Another program reads the target and shares no delete: it cannot be replaced.
    HANDLE held = CreateFileA((root + "b.log").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    TextLine *files = nullptr;
    for (const char *name : names)
        files = list_append(files, (root + name).c_str(), 0);
    // The target is one of the chosen files too. Since replacing it fails, deleting the sources
    // anyway would lose their text.
    log_merge_files(files, (root + "b.log").c_str(), 1);
    list_free(&files);
    CloseHandle(held);

    EXPECT_EQ(file_text(root + "a.log"), "a.log line\r\n");
    EXPECT_EQ(file_text(root + "b.log"), "b.log line\r\n");
    EXPECT_EQ(file_text(root + "c.log"), "c.log line\r\n");
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((root + "*").c_str(), &found);
    int entries = 0;
    // Folders are not counted, which also leaves out the "." and ".." entries.
    if (find != INVALID_HANDLE_VALUE) {
        do
            entries += !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        while (FindNextFileA(find, &found));
        FindClose(find);
    }
    EXPECT_EQ(entries, 3);  // the temporary file is gone, the chosen files are not

    // Once the target is free the same merge replaces it and only then deletes the others.
    files = nullptr;
    for (const char *name : names)
        files = list_append(files, (root + name).c_str(), 0);
    log_merge_files(files, (root + "b.log").c_str(), 1);
    list_free(&files);
    EXPECT_EQ(file_text(root + "b.log"), "a.log line\r\nb.log line\r\nc.log line\r\n");
    EXPECT_EQ(file_text(root + "a.log"), "(missing)");
    EXPECT_EQ(file_text(root + "c.log"), "(missing)");

    // Only b.log is left by now if the merge worked; for the other two the call just fails.
    for (const char *name : names)
        DeleteFileA((root + name).c_str());
    RemoveDirectoryA(root.c_str());
}

}  // namespace
