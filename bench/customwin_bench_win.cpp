// Script line commands on real custom windows under Wine: 1,000 /aline into a visible text
// window against 1,000 /echo into the same window, 1,000 /aline into a visible list window
// against the 1,000 into the text window, and /dline of every row (and of all rows
// but the first) of a list window of 19,000 rows against emptying a plain list box of the same
// rows with its drawing off. Ratios against the baseline of the same run.
// Run under Wine with a display: build/x64/customwin_bench_win.exe
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench_lines.h"
#include "bench_pane_win.h"

#include "script/records.h"
#include "script/services.h"
#include "app/wiring.h"

namespace {

ServerConnection *customwin_conn = nullptr;

void customwin_run(const std::string &line)
{
    Window *status = win_find_by_hwnd(customwin_conn->status_window);
    script_run_command(status ? status->hwnd : nullptr, line.c_str(), nullptr, 1, nullptr, nullptr, customwin_conn);
}

// Seconds for count runs of the command, the queue drained after them.
double customwin_lines(const char *command, int count)
{
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; i++)
        customwin_run(std::string(command) + " line number " + std::to_string(i));
    bench_pump();
    return seconds_since(t0);
}

int customwin_rows(const char *name)
{
    Window *w = win_find_by_name(name, customwin_conn);
    return w && w->listHwnd ? (int)SendMessageA(w->listHwnd, LB_GETCOUNT, 0, 0) : -1;
}

// Seconds for the /dline of a range of a list window of the rows in the file.
double customwin_range(const std::string &file, const char *range, int rows)
{
    customwin_run("/loadbuf @L " + file);
    bench_pump();
    if (customwin_rows("@L") != rows)
        printf("  mismatch: %d rows loaded\n", customwin_rows("@L"));
    auto t0 = std::chrono::steady_clock::now();
    customwin_run(std::string("/dline @L ") + range);
    bench_pump();
    return seconds_since(t0);
}

}  // namespace

int main()
{
    wiring_install();
    customwin_conn = bench_program_frame("QuibCustomWinBenchFrame", 1000, 720);
    script_print = [](HWND, const char *t, uint32_t) { printf("  error: %s\n", t); };

    customwin_run("/window @T");
    bench_pump();
    double echo = customwin_lines("/echo @T", 1000);
    double aline = customwin_lines("/aline @T", 1000);
    bench_report("1,000 /aline into a visible custom window (/echo)", aline, echo);

    customwin_run("/window -l @A");
    bench_pump();
    double list_aline = customwin_lines("/aline @A", 1000);
    if (customwin_rows("@A") != 1000)
        printf("  mismatch: %d rows in the list window\n", customwin_rows("@A"));
    bench_report("1,000 /aline into a visible list window (text window)", list_aline, aline);

    const int rows = 19000;
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string file = std::string(temp) + "quib-customwin-bench-" + std::to_string(GetCurrentProcessId()) + ".txt";
    FILE *f = fopen(file.c_str(), "wb");
    for (int i = 0; i < rows; i++)
        fprintf(f, "row number %d of the list\r\n", i);
    fclose(f);
    customwin_run("/window -l @L");
    bench_pump();
    double all = customwin_range(file, "1-", rows);
    int left_all = customwin_rows("@L");
    double rest = customwin_range(file, "2-", rows);
    int left_rest = customwin_rows("@L");

    Window *list = win_find_by_name("@L", customwin_conn);
    HWND plain = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_HASSTRINGS | LBS_EXTENDEDSEL,
                                 0, 0, 300, 300, list->hwnd, nullptr, GetModuleHandleA(nullptr), nullptr);
    SendMessageA(plain, WM_SETREDRAW, FALSE, 0);
    for (int i = 0; i < rows; i++) {
        std::string item = "row number " + std::to_string(i) + " of the list";
        SendMessageA(plain, LB_ADDSTRING, 0, (LPARAM)item.c_str());
    }
    SendMessageA(plain, WM_SETREDRAW, TRUE, 0);
    bench_pump();
    auto t0 = std::chrono::steady_clock::now();
    SendMessageA(plain, WM_SETREDRAW, FALSE, 0);
    for (int i = rows - 1; i >= 1; i--)
        SendMessageA(plain, LB_DELETESTRING, (WPARAM)i, 0);
    SendMessageA(plain, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(plain, nullptr, TRUE);
    bench_pump();
    double base = seconds_since(t0);
    if (left_all != 0 || left_rest != 1)
        printf("  mismatch: %d and %d rows left\n", left_all, left_rest);
    bench_report("/dline @L 1- of 19,000 rows (plain box emptied)", all, base);
    bench_report("/dline @L 2- of 19,000 rows (plain box emptied)", rest, base);

    DeleteFileA(file.c_str());
    bench_program_frame_end();
    return 0;
}
