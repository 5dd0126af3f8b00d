// The channels folder is loaded and sorted whenever the folder dialog opens, a channel menu
// is built or a channel name is completed. Times loading 2,000 [chanfolder] entries (read,
// numbered, sorted folders first by folder and channel) beside a baseline of the same run that
// only reads the keys into a list; then the folder sort alone beside a plain sort by text of
// the same list.
#include <cstdio>
#include <random>
#include <string>

#include "bench_irc.h"
#include "bench_lines.h"

#include "core/ini.h"
#include "core/settings.h"
#include "core/sort.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "app/wiring.h"

int main()
{
    wiring_install();
    bench_pin_to_this_cpu();
    BenchSettingsFolder folder("quib_chanfolder_bench");
    std::mt19937 rng(66);
    std::string ini = "[chanfolder]\n";
    for (int i = 0; i < 2000; i++) {
        std::string entry = "#chan" + std::to_string(rng() % 100000);
        entry += ",\"a channel about things number " + std::to_string(i) + "\"";
        entry += i % 5 == 0 ? ",key" + std::to_string(i) : ",";
        entry += i % 3 == 0 ? ",\"LocalNet,OtherNet\"" : ",";
        entry += i % 4 == 0 ? ",1" : ",";
        entry += ",";
        // Two in three lie in one of twenty folders, written in either case.
        if (i % 3 != 2)
            entry += std::string(",\"") + (i % 2 ? "Folder " : "folder ") + std::to_string(rng() % 20) + "\"";
        ini += "n" + std::to_string(i) + "=" + entry + "\n";
    }
    FILE *f = std::fopen(settings_main_file, "wb");
    if (!f)
        return 1;
    std::fputs(ini.c_str(), f);
    std::fclose(f);

    size_t count = 0;
    const double load = bench_best_of_three([&] {
        for (int r = 0; r < 10; r++) {
            TextLine *list = chanfolder_load();
            count = 0;
            for (TextLine *n = list; n; n = n->next)
                count++;
            list_free(&list);
        }
    });
    const double read = bench_best_of_three([&] {
        for (int r = 0; r < 10; r++) {
            TextLine *list = ini_read_numbered_list("chanfolder", "n", nullptr, settings_main_file, 0);
            list_free(&list);
        }
    });
    if (count != 2000)
        std::printf("loaded %zu entries, not 2,000\n", count);
    bench_report("channels folder: load and sort 2,000 entries (x10)", load, read);

    TextLine *list = ini_read_numbered_list("chanfolder", "n", nullptr, settings_main_file, 0);
    const double folder_sort = bench_best_of_three([&] {
        for (int r = 0; r < 10; r++) {
            list = list_sort_lines(list, SORT_CHANFOLDER, nullptr);
            list = list_sort_lines(list, 0, nullptr);
        }
    });
    const double text_sort = bench_best_of_three([&] {
        for (int r = 0; r < 10; r++) {
            list = list_sort_lines(list, 0, nullptr);
            list = list_sort_lines(list, 0, nullptr);
        }
    });
    list_free(&list);
    bench_report("channels folder: folder sort of 2,000 (x10, with a text sort)", folder_sort, text_sort);
    return 0;
}
