// Loading many remote script files under the window system's file names: each load looks for
// its path among the files already loaded, short names included. Loads 100 and 300 files with
// long names from a folder with a long name, against the cost of one short-name look-up per
// file (the least a load pays for its own path). A load that looked up every loaded file's
// short name again would grow with the square of the count. Run under Wine:
// build/x64/scriptload_bench_win.exe
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/files.h"
#include "events/scripts.h"
#include "app/wiring.h"
#include "bench_lines.h"

namespace {

std::string slb_folder;

std::vector<std::string> slb_make_files(int count)
{
    std::vector<std::string> paths;
    for (int i = 0; i < count; i++) {
        std::string path = slb_folder + "a script with a long name " + std::to_string(i) + ".txt";
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        const char text[] = "on *:TEXT:*:#:/echo hi\r\n";
        DWORD written = 0;
        WriteFile(h, text, sizeof text - 1, &written, nullptr);
        CloseHandle(h);
        paths.push_back(path);
    }
    return paths;
}

// Milliseconds to load the files, one after the other, at the end of the list.
double slb_load(const std::vector<std::string> &paths)
{
    auto start = std::chrono::steady_clock::now();
    for (const std::string &p : paths)
        remote_load_file(p.c_str(), 2, 9999, nullptr);
    double ms = ms_since(start);
    remote_free_all_files();
    return ms;
}

double slb_short_names(const std::vector<std::string> &paths)
{
    auto start = std::chrono::steady_clock::now();
    char out[BUF_PATH];
    for (const std::string &p : paths) {
        buf_copy(out, p.c_str());
        path_get_short(out);
    }
    return ms_since(start);
}

}  // namespace

int main()
{
    wiring_install();
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    slb_folder = std::string(temp) + "quib script load bench folder " + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(slb_folder.c_str(), nullptr);
    std::vector<std::string> paths = slb_make_files(300);
    std::vector<std::string> first(paths.begin(), paths.begin() + 100);
    const double look_ups = slb_short_names(paths) / 300.0;
    const double small = slb_load(first), large = slb_load(paths);
    printf("one short-name look-up: %.3f ms (baseline)\n", look_ups);
    printf("loading 100 files: %.1f ms, %.1f look-ups per file\n", small, small / 100.0 / look_ups);
    printf("loading 300 files: %.1f ms, %.1f look-ups per file: %.2fx the time per file of 100\n", large,
           large / 300.0 / look_ups, (large / 300.0) / (small / 100.0));
    for (const std::string &p : paths)
        DeleteFileA(p.c_str());
    RemoveDirectoryA(slb_folder.c_str());
    return 0;
}
