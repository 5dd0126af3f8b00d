// What the benchmarks of the engine and its commands share: a settings folder of their own
// that is removed at the end, and the engine's seam with no network or window behind it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/ini.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "irc/engine.h"

struct BenchSettingsFolder {
    std::filesystem::path folder;
    explicit BenchSettingsFolder(const char *name)
    {
        folder = std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        buf_copy(settings_folder, (folder.string() + "/").c_str());
        buf_copy(settings_main_file, (folder / "quib.ini").string().c_str());
    }
    ~BenchSettingsFolder()
    {
        ini_cache_drop_all();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// Lines are taken as sent, frame messages dropped, and printing costs nothing.
inline IrcSeam bench_quiet_seam()
{
    IrcSeam seam = *irc_system_seam();
    seam.post = [](UINT, WPARAM, LPARAM) {};
    seam.send = [](intptr_t, const char *, int length) { return length; };
    seam.print_line = [](HWND, const char *, uint32_t) {};
    seam.add_line = seam.print_line;
    return seam;
}
