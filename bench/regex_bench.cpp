// Regular expressions and date texts on their hot paths: $regex against $len on the same
// text, 100 regex TEXT lines against 100 wildcard lines over 10,000 channel lines, and
// $ctime of a date text against the bare $ctime. Each is printed as a ratio to its baseline,
// measured in the same run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bench_lines.h"

#include "core/options.h"
#include "core/settings.h"
#include "core/timefmt.h"
#include "events/scripts.h"
#include "identifiers/regex.h"
#include "identifiers/services.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "script/records.h"
#include "app/app.h"
#include "app/wiring.h"

namespace {

// Times three pairs of workloads, running the plain one first each time and handing both times to
// bench_report. The first two pairs evaluate a short text 100,000 times through rxb_evals. The
// third sends one made-up channel message through a script file of 100 handlers, none of which
// matches, so the time goes on event handling and matching and not on bodies. Only one script file
// is loaded at a time, and rxb_bodies shows whether a body ran after all.
volatile size_t rxb_sink;
int rxb_bodies;
ServerConnection rxb_conn{};
std::filesystem::path rxb_folder;

double rxb_evals(const char *text, int n)
{
    auto t0 = std::chrono::steady_clock::now();
    // Adding each result's length to a volatile total keeps the compiler from dropping the
    // evaluations as unused.
    for (int i = 0; i < n; i++)
        rxb_sink += bench_eval(text, &rxb_conn).size();
    return seconds_since(t0);
}

std::string rxb_write(const std::string &name, const std::string &text)
{
    // The stream is a temporary, so the file is closed and complete when this statement ends. Only
    // the returned path gets backslashes; the file is opened under the original one.
    std::ofstream(rxb_folder / name, std::ios::binary) << text;
    std::string p = (rxb_folder / name).string();
    for (char &c : p)
        if (c == '/')
            c = '\\';
    return p;
}

// Fires TEXT for 10,000 channel lines through the loaded scripts.
double rxb_fire_lines(int lines)
{
    static ServerLine line;
    const char *raw = ":peer!p@127.0.0.1 PRIVMSG #t :hello there, how are you 12345";
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < lines; i++) {
        // The line is copied and split again on each pass because the cut below changes the split
        // text.
        buf_copy(line.raw, raw);
        irc_tokenize_line(&line);
        line.words[0][4] = 0;
        line.user_host = line.words[0] + 5;
        event_fire(&rxb_conn, nullptr, &line, "TEXT", 67, 0, nullptr, nullptr);
    }
    return seconds_since(t0);
}

}  // namespace

int main()
{
    wiring_install();
    time_zone_init();
    strcpy(rxb_conn.nick, "quibber");
    strcpy(rxb_conn.chantypes_text, "#");
    conn_list = &rxb_conn;

    const int n = 100000;
    double base = rxb_evals("$len(abc123)", n);
    double s = rxb_evals("$regex(abc123,/(\\d+)/)", n);
    bench_report("$regex(abc123,/(\\d+)/) 100,000x vs $len", s, base);

    base = rxb_evals("$ctime", n);
    s = rxb_evals("$ctime(1 jan 2000 12:00:00)", n);
    bench_report("$ctime(1 jan 2000 12:00:00) 100,000x vs $ctime", s, base);

    // The process id keeps two runs at the same time out of each other's folder.
    rxb_folder = std::filesystem::temp_directory_path() / ("quib_regex_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(rxb_folder);
    buf_copy(settings_folder, (rxb_folder.string() + "/").c_str());
    g_options[OPT_EVENTS_ON.vector][OPT_EVENTS_ON.position] = 1;
    g_options[OPT_DEFAULT_USER_LEVEL.vector][OPT_DEFAULT_USER_LEVEL.position] = 1;
    app_events_held = 0;
    // Takes the place of sending a raw line: nothing goes out, and each call is counted so that a
    // body that ran can be reported at the end.
    script_hooks.send_raw = [](HWND, char **, char *, int, int, ServerConnection *) {
        rxb_bodies++;
        return 1;
    };
    const int lines = 10000;
    std::string wild, regex;
    // The message holds no "nomatch", so every pattern fails. The wildcard's leading * allows a
    // match anywhere in the text, while ^ ties the regex to the start.
    for (int i = 0; i < 100; i++) {
        wild += "on *:TEXT:*nomatch" + std::to_string(i) + "*:#:/never\n";
        regex += "on $*:TEXT:/^nomatch" + std::to_string(i) + " (\\d+)/:#:/never\n";
    }
    ScriptFile *file = remote_load_file(rxb_write("wild.txt", wild).c_str(), 2, 9999, nullptr);
    base = rxb_fire_lines(lines);
    // The wildcard file has to go before the regex file is loaded, or the second time would cover
    // both sets of handlers.
    remote_unload_file(file, 1);
    remote_load_file(rxb_write("regex.txt", regex).c_str(), 2, 9999, nullptr);
    s = rxb_fire_lines(lines);
    bench_report("100 $*:TEXT regex lines, 10,000 lines vs wildcard", s, base);
    // This is only a printed note; the exit code stays 0.
    if (rxb_bodies)
        printf("  (no body should run, ran %d)\n", rxb_bodies);
    std::filesystem::remove_all(rxb_folder);
    return 0;
}
