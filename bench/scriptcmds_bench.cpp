// Two commands on large inputs. /debug: 10,000 server lines dispatched with raw
// traffic going to a debug file, against the same lines with debug output off.
// /reload -rs: a script of 20,000 lines among 100 loaded remote files reloaded,
// against reading its lines alone.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_irc.h"
#include "bench_lines.h"

#include "core/ini.h"
#include "core/options.h"
#include "core/settings_folder.h"
#include "core/textline.h"
#include "events/scripts.h"
#include "events/services.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "script/services.h"
#include "app/wiring.h"

namespace
{

// Set once in main from the settings object, before either benchmark runs; the script files and
// debug.log are placed under it.
std::filesystem::path folder;

// Writes text to name under folder, replacing any earlier content, and returns the full path. The
// stream is a temporary, so the file is flushed and closed before the path is handed to a loader.
std::string scriptcmds_write(const std::string &name, const std::string &text)
{
    std::filesystem::path p = folder / name;
    std::ofstream(p) << text;
    return p.string();
}

void bench_debug(int lines)
{
    // The connection is marked connected by hand, with no real socket behind it, so that lines can
    // be dispatched to it directly.
    ServerConnection *conn = conn_create(nullptr);
    conn->socket = 9;
    conn->connected = 1;
    conn->registration = 3;
    buf_copy(conn->nick, "alice");
    std::vector<std::string> raw;
    for (int i = 0; i < lines; i++)
        raw.push_back(":peer" + std::to_string(i % 50) + "!p@127.0.0.1 PRIVMSG #quiet :line " + std::to_string(i) +
                      " of the traffic that the debug file records");
    // Dispatch takes a writable buffer, so each line is copied afresh and raw stays intact for the
    // next pass. The copy is in both timings.
    auto pass = [&] {
        char buf[BUF_LINE];
        auto start = std::chrono::steady_clock::now();
        for (const std::string &r : raw) {
            buf_copy(buf, r.c_str());
            irc_dispatch_line(buf, conn);
        }
        return seconds_since(start);
    };
    pass();  // the first pass meets each sender once: not counted
    double off = pass();
    // The target as /debug leaves it; a native absolute path is kept as it stands.
    buf_copy(conn->debug_target, (folder / "debug.log").string().c_str());
    double on = pass();
    // Debug output is switched off again before the file is measured and the connection destroyed.
    conn->debug_target[0] = 0;
    // With an error code, a missing debug file does not throw; the size then prints as the largest
    // uintmax_t.
    std::error_code ec;
    printf("debug output, %d server lines (%ju bytes written)\n", lines,
           (uintmax_t)std::filesystem::file_size(folder / "debug.log", ec));
    bench_report("lines dispatched with debug output to a file", on, off);
    conn_destroy(conn);
}

// Loads files - 1 small scripts and then the big one, so the timed reloads run with the full
// number of files in the list.
void bench_reload(int big_lines, int files, int rounds)
{
    ServerConnection *conn = conn_create(nullptr);
    for (int f = 0; f < files - 1; f++) {
        std::string text;
        for (int i = 0; i < 50; i++)
            text += "on *:TEXT:*word" + std::to_string(f * 50 + i) + "*:#:echo -s seen\n";
        remote_load_file(scriptcmds_write("s" + std::to_string(f) + ".qbs", text).c_str(), 2, 9999, nullptr);
    }
    std::string big;
    for (int i = 0; i < big_lines; i++)
        big += i % 4 ? "  echo -s line " + std::to_string(i) + " $+ $me\n" : "alias a" + std::to_string(i) + " {\n";
    // This last line makes the file one longer than big_lines, so 20,000 is printed beside 20,001
    // lines read.
    big += "}\n";
    std::string path = scriptcmds_write("big.qbs", big);
    std::string command = "/.reload -rs \"" + path + "\"";
    // Loaded once before the clock starts, so that every timed round reloads a file already in the
    // list.
    script_run_command(nullptr, ("/.load -rs \"" + path + "\"").c_str(), nullptr, 0, nullptr, nullptr, conn);

    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++)
        script_run_command(nullptr, command.c_str(), nullptr, 0, nullptr, nullptr, conn);
    double ours = seconds_since(start);
    // Counted after the rounds: a reload that dropped or duplicated an entry would show here as a
    // number other than files.
    int loaded = 0;
    for (ScriptFile *f = remote_files; f; f = f->next)
        loaded++;

    // Reading the lines alone, into a text-line list as the loader keeps them.
    size_t read_lines = 0;
    start = std::chrono::steady_clock::now();
    // Each round opens the file again and frees its list, so rounds cost the same; read_lines
    // keeps the last round's count.
    for (int r = 0; r < rounds; r++) {
        std::ifstream in(path);
        std::string line;
        TextLine *list = nullptr;
        while (std::getline(in, line))
            list = list_append(list, line.c_str(), 0);
        read_lines = (size_t)list_count(list);
        list_free(&list);
    }
    double base = seconds_since(start);
    printf("reload, a script of %d lines among %d files, %d rounds (%d files "
           "loaded; %zu lines read)\n",
           big_lines, files, rounds, loaded, read_lines);
    bench_report("/reload -rs of the large script", ours, base);
    conn_destroy(conn);
}

} // namespace

int main()
{
    wiring_install();
    options_reset_defaults();
    BenchSettingsFolder settings("quib_scriptcmds_bench");
    folder = settings.folder;
    // Static because the seam is installed by address and has to outlive both benchmarks; it is
    // uninstalled before main returns.
    static IrcSeam seam = bench_quiet_seam();
    irc_set_seam(&seam);

    bench_debug(10000);
    bench_reload(20000, 100, 20);

    irc_set_seam(nullptr);
    return 0;
}
