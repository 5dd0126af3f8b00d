// A channel popup from its maker to the built menu: a popup file of 1,000 lines (submenus
// of ten items) and 50 "menu channel" sections, each adding a $submenu of 100 items to one
// shared submenu. The baseline is the script work alone: every caption of the file evaluated
// once, and per section the 102 alias calls and 100 label evaluations of its $submenu.
// Natively the menus are the builder's records; under Windows they are the system's menus.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_irc.h"
#include "bench_lines.h"

#include "core/options.h"
#include "core/textline.h"
#include "events/popups.h"
#include "events/scripts.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "win/window.h"

namespace
{

std::filesystem::path folder;

std::string popups_write(const std::string &name, const std::string &text)
{
    std::filesystem::path p = folder / name;
    std::ofstream(p) << text;
    return p.string();
}

int popups_count(HMENU menu)
{
    int n = 0;
    for (int i = 0, c = popup_menu_ops->count(menu); i < c; i++) {
        PopupEntry e{};
        popup_menu_ops->get(menu, i, &e);
        n += 1 + (e.submenu ? popups_count(e.submenu) : 0);
    }
    return n;
}

void bench_channel_popup(int file_lines, int sections, int items, int rounds)
{
    ServerConnection *conn = conn_create(nullptr);
    buf_copy(conn->nick, "alice");
    Window *w = win_alloc_record(1);
    buf_copy(w->name, "#bench");
    w->kind = WIN_KIND_CHANNEL;
    w->connection = conn;
    w->hwnd = (HWND)(uintptr_t)(0x6000 + w->id);

    std::string popup;
    for (int i = 0; i < file_lines; i++)
        popup += i % 10 ? ".Item " + std::to_string(i) + " $me $+ :/echo -s " + std::to_string(i) + "\n"
                        : "Group " + std::to_string(i / 10) + "\n";
    popup_load_file(popups_write("channel.txt", popup).c_str(), 1);
    alias_load_file(popups_write("aliases.txt", "sm if ($1 isnum 1-" + std::to_string(items) +
                                                    ") return Item $1 $+ $me $+ :/echo -s $1\n")
                        .c_str());
    std::string script;
    for (int s = 0; s < sections; s++)
        script += "menu channel {\n  Tools\n  .$submenu($sm($1))\n}\n";
    remote_load_file(popups_write("menus.qbs", script).c_str(), 2, 9999, nullptr);

    // Rounds of the two alternate and the quickest of each counts, so that a loaded machine
    // slows both alike.
    int shown = 0;
    double ours = 0, base = 0;
    for (int r = 0; r < rounds; r++) {
        auto start = std::chrono::steady_clock::now();
        popup_make_channel(w->hwnd, 0, "channel", nullptr);
        shown = popups_count(popup_state.menu);
        double built = seconds_since(start);
        popup_destroy_current();

        // The same script work without the builder.
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < file_lines; i++)
            bench_eval(i % 10 ? "Item " + std::to_string(i) + " $me" : "Group " + std::to_string(i / 10), conn);
        for (int s = 0; s < sections; s++) {
            for (int n = 0; n <= items + 1; n++)
                bench_eval(n == 0 ? "$sm(begin)" : "$sm(" + std::to_string(n) + ")", conn);
            for (int n = 1; n <= items; n++)
                bench_eval("Item " + std::to_string(n) + " $+ alice", conn);
        }
        double script = seconds_since(start);
        ours = r == 0 || built < ours ? built : ours;
        base = r == 0 || script < base ? script : base;
    }
    printf("channel popup: %d file lines, %d sections of a %d-item $submenu, quickest of %d rounds (%d entries)\n",
           file_lines, sections, items, rounds, shown);
    bench_report("maker to built menu", ours, base);
    win_free_record(w);
    conn_destroy(conn);
}

} // namespace

inline int popups_bench_run()
{
    options_reset_defaults();
    BenchSettingsFolder settings("quib_popups_bench");
    folder = settings.folder;
    static IrcSeam seam = bench_quiet_seam();
    irc_set_seam(&seam);

    bench_channel_popup(1000, 50, 100, 9);

    popup_free_all_files();
    remote_free_all_files();
    alias_free_all_files();
    irc_set_seam(nullptr);
    return 0;
}
