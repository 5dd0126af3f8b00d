// The scripts editor under the window system: putting a script into its edit control and
// storing the control's text back into the file's lines, with the rich control (a 10,000-line,
// about 500 KB script) and with the plain one (1,200 lines, as much as its 64,000-character
// limit holds whole). Each is set beside reading the same file into its lines in the same
// run, the least an editor of that file must do.
// Then what the user waits for when the 10,000-line script is shown (the load and the
// control's first paint, line numbers on as by default) beside one WM_SETTEXT of the same
// text into a rich control made like the editor's and its paint: median of three of each,
// taken in turns. Run under Wine with a display: build/x64/editor_bench_win.exe
#include <windows.h>

#include <richedit.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "events/editor.h"
#include "events/scripts.h"
#include "events/services.h"
#include "app/app.h"
#include "app/wiring.h"
#include "bench_lines.h"
#include "bench_pane_win.h"

namespace {

std::string editor_bench_folder()
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string folder = std::string(temp) + "quib_editor_bench\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

std::string editor_bench_write(const std::string &folder, int lines)
{
    std::string path = folder + "bench" + std::to_string(lines) + ".ini", text = "[aliases]\r\n";
    char line[160];
    for (int i = 0; i < lines; i++) {
        snprintf(line, sizeof line, "n%d=a%05d { echo -a line %05d $nick(#,1).pnick }\r\n", i, i, i);
        text += line;
    }
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return "";
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return path;
}

void editor_bench_run(const char *label, const std::string &path, int plain)
{
    editor_force_plain = plain;
    alias_free_all_files();
    // Best of three by the wall clock: the control is slow under Wine, one run per timing.

    // Baseline: the file read from disk into its lines.
    double read = bench_best_of_three(
        [&] {
            alias_free_all_files();
            alias_load_file(path.c_str());
        },
        wall_seconds);
    ScriptFile *file = alias_files;
    editor_open(0);
    bench_pump();

    HWND dialog = editor_hwnd;
    if (!file || !dialog) {
        printf("%s: the editor did not open\n", label);
        return;
    }
    int loaded = 0;
    double load = bench_best_of_three([&] { loaded = editor_load_text(dialog, file->lines, file, 0); }, wall_seconds);
    double store = bench_best_of_three(
        [&] {
            // A load may put a new control in the old one's place: looked up each time.
            SendMessageA(GetDlgItem(dialog, EDITOR_EDIT), EM_SETMODIFY, TRUE, 0);
            editor_store_text(dialog, file, 0);
        },
        wall_seconds);
    char what[128];
    snprintf(what, sizeof what, "%s: load %d lines into the control", label, loaded);
    bench_report(what, load, read);
    snprintf(what, sizeof what, "%s: store the control's text", label);
    bench_report(what, store, read);
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    bench_pump();
}

// A rich control made as the editor makes its own, over it, with the editor's font and size.
HWND editor_bench_twin(HWND dialog)
{
    HWND twin = editor_rich_control_at(dialog, GetDlgItem(dialog, EDITOR_EDIT));
    if (!twin)
        return nullptr;
    SetWindowPos(twin, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageA(twin, EM_SETLIMITTEXT, 512000, 0);
    // Undo off, as the load has it: WM_SETTEXT records its insert before it empties the undo
    // stack, and under Wine that record took minutes once a few loads had churned the heap.
    SendMessageA(twin, EM_SETUNDOLIMIT, 0, 0);
    SendMessageA(twin, WM_SETFONT, (WPARAM)SendMessageA(dialog, MSG_EDITOR_FONT, 0, 0), FALSE);
    return twin;
}

// The rich control's load against one WM_SETTEXT of the text it shows.
void editor_bench_against_settext(const std::string &path)
{
    editor_force_plain = 0;
    option_set(OPT_REMOTE_SWITCH, 1);
    alias_free_all_files();
    ScriptFile *file = alias_load_file(path.c_str());
    editor_open(0);
    bench_pump();
    HWND dialog = editor_hwnd;
    if (!file || !dialog) {
        printf("load against WM_SETTEXT: the editor did not open\n");
        return;
    }
    std::vector<double> ours, base;
    for (int round = 0; round < 3; round++) {
        // An empty page first, as the editor opens on: the load starts on an empty control.
        editor_load_text(dialog, nullptr, nullptr, 0);
        bench_pump();
        double t0 = wall_seconds();
        editor_load_text(dialog, file->lines, file, 0);
        HWND edit = GetDlgItem(dialog, EDITOR_EDIT);
        UpdateWindow(edit);
        ours.push_back(wall_seconds() - t0);
        bench_pump();

        std::string text((size_t)GetWindowTextLengthA(edit) + 1, '\0');
        text.resize((size_t)GetWindowTextA(edit, &text[0], (int)text.size()));
        HWND twin = editor_bench_twin(dialog);
        if (!twin) {
            printf("load against WM_SETTEXT: no rich control\n");
            return;
        }
        t0 = wall_seconds();
        SendMessageA(twin, WM_SETTEXT, 0, (LPARAM)text.c_str());
        UpdateWindow(twin);
        base.push_back(wall_seconds() - t0);
        if (GetWindowTextLengthA(twin) != (int)text.size())
            printf("load against WM_SETTEXT: the control took %d of %d characters\n", GetWindowTextLengthA(twin),
                   (int)text.size());
        DestroyWindow(twin);
        bench_pump();
    }
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size(); i++)
        ratios.push_back(ours[i] / base[i]);
    printf("rich, 10,000 lines: load and first paint, ratios of the rounds %.2f %.2f %.2f\n", ratios[0], ratios[1],
           ratios[2]);
    bench_report("rich, 10,000 lines: load (baseline one WM_SETTEXT)", bench_median(ours), bench_median(base));
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    bench_pump();
}

}  // namespace

int main()
{
    wiring_install();
    std::string folder = editor_bench_folder();
    buf_copy(settings_folder, folder.c_str());
    buf_copy(settings_main_file, (folder + "quib.ini").c_str());
    app_instance_handle = GetModuleHandleA(nullptr);
    app_libraries[LIB_RICHED20] = LoadLibraryA("riched20.dll");
    std::string big = editor_bench_write(folder, 10000), small = editor_bench_write(folder, 1200);
    if (big.empty() || small.empty()) {
        printf("cannot write the scripts in %s\n", folder.c_str());
        return 1;
    }
    printf("scripts editor, best of three; baseline: reading the file into its lines\n");
    if (app_libraries[LIB_RICHED20]) {
        editor_bench_run("rich, 10,000 lines", big, 0);
        printf("median of three; baseline: one WM_SETTEXT of the same text into a rich control made alike\n");
        editor_bench_against_settext(big);
    } else {
        printf("rich control: riched20.dll not found\n");
    }
    editor_bench_run("plain, 1,200 lines", small, 1);
    alias_free_all_files();
    return 0;
}
