// The folder watcher kept in step once a second, with the loaded files' set marked changed
// (the folder list is built and compared every time): 100 files in 20 folders against 10 in 2.
// And the recent-servers menu made from a 1,000-entry servers file against a 10-entry one.
// Each figure is beside its small case, measured in the same run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_irc.h"
#include "bench_lines.h"

#include "core/ini.h"
#include "core/options.h"
#include "core/settings.h"
#include "events/mainmenu.h"
#include "events/popups.h"
#include "events/scriptwatch.h"
#include "app/wiring.h"

namespace {

int bw_start(TextLine *) { return 1; }
void bw_stop() {}
int bw_ask(ScriptFile *) { return 0; }
const ScriptWatchSeam quiet_watch = {bw_start, bw_stop, bw_ask};

// Chains made-up file records onto alias_files, times the updates, then takes the chain down again
// so that the next call starts with an empty list.
double bench_watch(int files, int folders, int rounds)
{
    std::vector<ScriptFile *> made;
    // Points at the link to fill next, first the list head and then each record's next, so the
    // first record needs no special case. calloc leaves the last next null, which ends the chain.
    ScriptFile **tail = &alias_files;
    for (int i = 0; i < files; i++) {
        ScriptFile *f = (ScriptFile *)calloc(1, sizeof(ScriptFile));
        // Files are dealt out in turn: with 2 folders, file 7 goes to folder01. Both cases put 5
        // files in each folder, so only the totals differ.
        snprintf(f->path, sizeof f->path, "C:\\scripts\\folder%02d\\file%03d.ini", i % folders, i);
        *tail = f;
        tail = &f->next;
        made.push_back(f);
    }
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++) {
        // Raised again before each update, so no pass depends on whether the last one left the
        // flag set.
        script_files_changed = 1;
        scriptwatch_update();
    }
    double took = seconds_since(start);
    // The watcher is stopped and the list head cleared before the records are freed, so
    // alias_files never leads to freed memory. The time was taken earlier and leaves this out.
    scriptwatch_stop();
    alias_files = nullptr;
    for (ScriptFile *f : made)
        free(f);
    return took;
}

// Writes a servers file of the given size, points the settings at it and times making and
// destroying the menu.
double bench_recent_servers(const std::filesystem::path &folder, int entries, int rounds)
{
    std::string text = "[recent]\n";
    // Capped at 10, so the small and large files have the same recent entries and only [servers]
    // grows.
    for (int i = 0; i < 10 && i < entries; i++)
        text += "n" + std::to_string(i) + "=Recent " + std::to_string(i) + " SERVER:r" + std::to_string(i) +
                ".example:6667GROUP:Group" + std::to_string(i % 3) + "\n";
    text += "[servers]\n";
    // The groups repeat after 40: 1,000 entries give 40 groups of 25, while 10 entries give 10
    // groups of one.
    for (int i = 0; i < entries; i++)
        text += "n" + std::to_string(i) + "=Server " + std::to_string(i) + " SERVER:s" + std::to_string(i) +
                ".example:6667GROUP:Group" + std::to_string(i % 40) + "\n";
    std::filesystem::path file = folder / ("servers" + std::to_string(entries) + ".ini");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // menu code reads it.
    std::ofstream(file) << text;
    buf_copy(settings_servers_file, file.string().c_str());
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++) {
        popup_make_recent_servers(0);
        // Each menu is destroyed before the next is made, so menus do not pile up; its cost is
        // part of the figure.
        popup_destroy_current();
    }
    return seconds_since(start);
}

}  // namespace

int main()
{
    wiring_install();
    options_reset_defaults();
    option_set(OPT_WATCH_SCRIPT_FOLDERS, 1);
    // Set before the first bench_watch, so that no update reaches the real watcher.
    scriptwatch_set_seam(&quiet_watch);
    const int rounds = 2000;
    double small = bench_watch(10, 2, rounds);
    double large = bench_watch(100, 20, rounds);
    printf("folder watcher upkeep, %d ticks with the file set changed\n", rounds);
    bench_report("100 files in 20 folders against 10 in 2", large, small);

    BenchSettingsFolder settings("quib_menus_bench");
    double few = bench_recent_servers(settings.folder, 10, 200);
    double many = bench_recent_servers(settings.folder, 1000, 200);
    printf("recent-servers menu, 200 makings\n");
    bench_report("1,000-entry servers file against 10", many, few);
    scriptwatch_set_seam(nullptr);
    return 0;
}
