// A frame of the test's own with its MDI client, a connection on the heap, an empty settings
// file and a sound seam that counts beeps: the ground the child window tests stand on.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "events/scripts.h"
#include "irc/services.h"
#include "app/app.h"
#include "app/childwin.h"
#include "app/frame.h"
#include "win/window.h"
#include "app/winlayout.h"
#include "support/held_keys.h"
#include "support/sender_notes.h"
#include "core/temp_name.h"

namespace {

void pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

int beeps = 0;

// An alias file holding the given lines, loaded; alias_unload_file(file, 2) drops it again.
inline ScriptFile *child_alias_file(const char *text)
{
    char folder[MAX_PATH], path[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    snprintf(path, sizeof path, "%s%s.txt", folder, temp_unique_name("child_aliases").c_str());
    std::ofstream(path, std::ios::binary) << text;
    return alias_load_file(path);
}

LRESULT CALLBACK plain_frame_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return DefFrameProcA(window, app_mdi_client_hwnd, message, wparam, lparam);
}

class ChildFrame : public ::testing::Test {
protected:
    // Each test file names its own frame class and settings file, so that they never meet
    // inside one test program.
    ChildFrame(const char *frame_class, const char *file_word, WNDPROC proc = plain_frame_proc)
        : frame_class(frame_class), file_word(file_word), proc(proc)
    {
    }

    const char *frame_class;
    const char *file_word;
    WNDPROC proc;
    HWND saved_frame = nullptr, saved_mdi = nullptr, saved_active = nullptr;
    Window *saved_list = nullptr;
    ServerConnection *saved_conns = nullptr;
    // Heap records: closing a status window destroys its connection.
    ServerConnection *conn = nullptr;
    char saved_main[BUF_PATH];
    char saved_logs[BUF_PATH];
    SoundSeam sound{};
    std::vector<const char *> registered;

    // Runs once the window list and the connection list are set, before the frame opens.
    virtual void before_frame() {}

    void SetUp() override
    {
        // Lines submitted in these windows are only noted, never sent.
        sender_notes_install();
        app_instance_handle = GetModuleHandleA(nullptr);
        // Classes that start-up has not registered are registered here and dropped again,
        // so that a start-up test after this one still registers them itself.
        registered.clear();
        for (int kind = 2; window_class_info(kind); ++kind)
            if (register_window_class(kind) == 1)
                registered.push_back(window_class_info(kind)->name);
        WNDCLASSEXA wc;
        memset(&wc, 0, sizeof(wc));
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = proc;
        wc.hInstance = app_instance_handle;
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = frame_class;
        RegisterClassExA(&wc);

        buf_copy(saved_main, settings_main_file);
        char temp[MAX_PATH];
        GetTempPathA(sizeof(temp), temp);
        snprintf(settings_main_file, sizeof(settings_main_file), "%squib-%s-test-%lu.ini", temp, file_word,
                 (unsigned long)GetCurrentProcessId());
        DeleteFileA(settings_main_file);
        ini_cache_drop_all();
        options_reset_defaults();
        win_load_styles();
        // Windows log by default: their logs go to a folder of the test's own.
        buf_copy(saved_logs, settings_dir_logs);
        snprintf(settings_dir_logs, sizeof(settings_dir_logs), "%squib-%s-logs-%lu\\", temp, file_word,
                 (unsigned long)GetCurrentProcessId());
        CreateDirectoryA(settings_dir_logs, nullptr);

        saved_frame = app_frame_hwnd;
        saved_mdi = app_mdi_client_hwnd;
        saved_list = win_list;
        saved_active = win_active;
        win_list = nullptr;
        win_active = nullptr;
        saved_conns = conn_list;
        conn = (ServerConnection *)calloc(1, sizeof(ServerConnection));
        conn_list = conn;
        // This test's first connection becomes the current one while it is the only one: a
        // current connection an earlier test freed would otherwise count again as soon as a
        // record is made at its address.
        app_last_active_child = nullptr;
        conn_get_current();
        before_frame();

        app_frame_hwnd = CreateWindowExA(0, frame_class, "Quib", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 1000,
                                         720, nullptr, nullptr, app_instance_handle, nullptr);
        ASSERT_TRUE(app_frame_hwnd);
        app_mdi_client_hwnd = mdi_create_client();
        ASSERT_TRUE(app_mdi_client_hwnd);
        RECT client;
        GetClientRect(app_frame_hwnd, &client);
        MoveWindow(app_mdi_client_hwnd, 0, 0, client.right, client.bottom, TRUE);
        ShowWindow(app_frame_hwnd, SW_SHOW);
        SetForegroundWindow(app_frame_hwnd);

        beeps = 0;
        sound = *sound_system_seam();
        sound.system_sound = []() { ++beeps; };
        sound.speaker_beep = []() { ++beeps; };
        sound.play_wave = [](const void *) {
            ++beeps;
            return 1;
        };
        sound_set_seam(&sound);
    }

    void TearDown() override
    {
        app_exit_mode = EXIT_END;
        win_close_all();
        app_exit_mode = EXIT_RUNNING;
        DestroyWindow(app_frame_hwnd);
        pump();
        app_frame_hwnd = saved_frame;
        app_mdi_client_hwnd = saved_mdi;
        win_list = saved_list;
        win_active = saved_active;
        while (conn_list) {
            ServerConnection *next = conn_list->next;
            free(conn_list);
            conn_list = next;
        }
        conn_list = saved_conns;
        sound_set_seam(nullptr);
        script_hooks_reset();
        for (const char *name : registered)
            UnregisterClassA(name, app_instance_handle);
        UnregisterClassA(frame_class, app_instance_handle);
        ini_cache_drop_all();
        DeleteFileA(settings_main_file);
        buf_copy(settings_main_file, saved_main);
        remove_logs();
        buf_copy(settings_dir_logs, saved_logs);
    }

    void remove_logs()
    {
        WIN32_FIND_DATAA found;
        std::string pattern = std::string(settings_dir_logs) + "*";
        HANDLE find = FindFirstFileA(pattern.c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    DeleteFileA((std::string(settings_dir_logs) + found.cFileName).c_str());
            } while (FindNextFileA(find, &found));
            FindClose(find);
        }
        RemoveDirectoryA(settings_dir_logs);
    }

    Window *create(const char *name, int kind, int subtype = 0, ServerConnection *c = nullptr)
    {
        HWND h = win_create(name, kind, subtype, 0, c ? c : conn, nullptr);
        pump();
        return win_find_by_hwnd(h);
    }
};

// The same frame with a second connection listed after the first (status windows of two
// connections may close; the current one can be either).
class TwoConnectionFrame : public ChildFrame {
protected:
    ServerConnection *other = nullptr;

    using ChildFrame::ChildFrame;

    void before_frame() override
    {
        other = (ServerConnection *)calloc(1, sizeof(ServerConnection));
        conn->next = other;
    }
};

}  // namespace
