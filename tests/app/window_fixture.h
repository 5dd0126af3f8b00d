// Window records for tests: a temporary main settings file, an empty window list, and
// records listed with made-up handles.
#pragma once

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/ini.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "irc/services.h"
#include "win/window.h"
#include "core/temp_name.h"

// Turns the window list around under a new head, as no code of the program does: the lookups
// and sorts must not rely on the order they last saw.
inline void win_list_reverse()
{
    Window *reversed = nullptr;
    for (Window *w = win_list; w;) {
        Window *next = w->next;
        w->next = reversed;
        reversed = w;
        w = next;
    }
    win_list = reversed;
}

struct WindowFixture {
    std::filesystem::path root;
    Window *saved_list;
    HWND saved_active;
    ServerConnection conn{};
    ServerConnection *saved_conns;
    char saved_main[BUF_PATH];
    // A high word no real window has (see display_fixture.h).
    int next_handle = 0x7ff01000;

    WindowFixture()
    {
        root = std::filesystem::temp_directory_path() / temp_unique_name("win");
        std::filesystem::create_directories(root);
        buf_copy(saved_main, settings_main_file);
        std::string file = (root / "quib.ini").string();
        for (char &c : file)
            if (c == '/')
                c = '\\';
        buf_copy(settings_main_file, file.c_str());
        saved_list = win_list;
        win_list = nullptr;
        saved_active = win_active;
        win_active = nullptr;
        saved_conns = conn_list;
        conn_list = &conn;
        options_reset_defaults();
    }
    ~WindowFixture()
    {
        while (win_list)
            win_free_record(win_list);
        win_list = saved_list;
        win_active = saved_active;
        conn_list = saved_conns;
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_main);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // A listed record of a kind with a handle of its own.
    Window *make(int kind, int subtype = 0, const char *name = "")
    {
        Window *w = win_alloc_record(1);
        w->hwnd = (HWND)(intptr_t)(next_handle++);
        w->kind = kind;
        w->subtype = subtype;
        w->connection = &conn;
        buf_copy(w->name, name);
        return w;
    }

    void write_ini(const std::string &text)
    {
        ini_cache_drop_all();
        std::ofstream(root / "quib.ini", std::ios::binary) << text;
    }
    std::string read_ini()
    {
        ini_flush_all();
        std::ifstream in(root / "quib.ini", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string key(const char *section, const char *name)
    {
        char out[BUF_LINE];
        ini_read(section, name, "", out, (int)sizeof(out), settings_main_file);
        return out;
    }
};
