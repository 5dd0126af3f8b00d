// The remote-event engine's hot paths: firing TEXT through many scripts (and the same lines
// spread over a hundred times as many files), alias lookups, rebuilding the event index and
// reading user levels. Each figure is printed next to the
// time of tokenizing the same server lines, or of copying the same texts, in the same run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>

#include "bench_lines.h"

#include "core/options.h"
#include "core/settings.h"
#include "events/scripts.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "script/records.h"
#include "app/app.h"
#include "app/wiring.h"

namespace {

// Measures the event engine in five parts that share one process, one connection record and one
// temporary folder. Each part writes its script, alias or user file, loads it through the
// program's own loader, times a baseline and then the engine call. Loaded files accumulate from
// part to part until spread frees the remote ones, so the order of the parts affects what is in
// memory. Results go into this volatile so that the loops cannot be optimized away, and bodies_run
// counts the script bodies that ran.
volatile size_t sink;
int bodies_run;
ServerConnection conn{};
std::filesystem::path folder;

// Gives a path inside the bench folder with backslashes, as the program's settings and loaders
// receive it here. An empty name yields the folder itself with a trailing backslash, the form
// stored in settings_folder.
std::string program_path(const std::string &name)
{
    std::string p = (folder / name).string();
    for (char &c : p)
        if (c == '/')
            c = '\\';
    return p;
}

// Writes through the native path but returns the backslash form for the loaders. Binary mode keeps
// the line ends exactly as built.
std::string write(const std::string &name, const std::string &text)
{
    std::ofstream(folder / name, std::ios::binary) << text;
    return program_path(name);
}

void report(const char *what, double s, double base)
{
    printf("%-44s %9.3f s  %8.2fx the baseline\n", what, s, s / base);
}

}  // namespace

int main()
{
    wiring_install();
    // The process id gives each run its own folder, which is removed whole at the end.
    folder = std::filesystem::temp_directory_path() / ("quib_events_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string f = program_path("");
    buf_copy(settings_folder, f.c_str());
    buf_copy(settings_main_file, program_path("quib.ini").c_str());
    g_options[OPT_EVENTS_ON.vector][OPT_EVENTS_ON.position] = 1;
    g_options[OPT_DEFAULT_USER_LEVEL.vector][OPT_DEFAULT_USER_LEVEL.position] = 1;
    app_events_held = 0;
    strcpy(conn.nick, "quibber");
    strcpy(conn.chantypes_text, "#");
    // The static record stands as the connection list; it is not allocated, so nothing here may
    // free it.
    conn_list = &conn;
    // Commands that end up being sent raw are counted instead of sent. Each matching body holds
    // one /answer command, so the count can be compared with the number of lines fired.
    script_hooks.send_raw = [](HWND, char **, char *, int, int, ServerConnection *) {
        bodies_run++;
        return 1;
    };

    // 1. TEXT through 20 scripts of 500 lines that do not match and one that does.
    for (int s = 0; s < 20; s++) {
        std::string text;
        for (int i = 0; i < 500; i++)
            text += "on *:TEXT:*nomatch" + std::to_string(i) + "*:#:/never\n";
        // Only the last script gets a matching line, and it goes at the end, behind 10,000 others
        // that do not match.
        if (s == 19)
            text += "on *:TEXT:*hello*:#:/answer $nick\n";
        remote_load_file(write("s" + std::to_string(s) + ".txt", text).c_str(), 2, 9999, nullptr);
    }
    const int lines = 10000;
    const char *raw = ":peer!p@127.0.0.1 PRIVMSG #t :hello there, how are you";
    static ServerLine line;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < lines; i++) {
        // Copied afresh each time, because the event loop below writes into the tokenized words.
        // Both loops make this copy, so the baseline covers the same preparation.
        buf_copy(line.raw, raw);
        irc_tokenize_line(&line);
        sink += line.last_word;
    }
    double base = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < lines; i++) {
        buf_copy(line.raw, raw);
        irc_tokenize_line(&line);
        line.words[0][4] = 0;  // "peer"
        line.user_host = line.words[0] + 5;
        event_fire(&conn, nullptr, &line, "TEXT", 67, 0, nullptr, nullptr);
    }
    double s = seconds_since(t0);
    printf("baseline: tokenizing %d server lines %.4f s\n", lines, base);
    report("TEXT via 20 x 500 lines, 10,000 lines", s, base);
    // A wrong count means the timing did not cover the intended work: too few when the match was
    // missed, too many if the other bodies ran.
    if (bodies_run != lines)
        printf("  (expected %d bodies, ran %d)\n", lines, bodies_run);

    // 2. Lookups of the last of 5,000 aliases.
    std::string aliases = "[aliases]\n";
    for (int i = 0; i < 5000; i++)
        aliases += "n" + std::to_string(i) + "=a" + std::to_string(i) + " /echo " + std::to_string(i) + "\n";
    alias_load_file(write("aliases.ini", aliases).c_str());
    const int lookups = 100000;
    char name[BUF_LINE];
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < lookups; i++) {
        // The baseline copies the same statement that alias_find is given, including the parameter
        // after the alias name.
        buf_copy(name, BUF_LINE, "a4999 x");
        sink += strlen(name);
    }
    base = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < lookups; i++)
        sink += alias_find("a4999 x", name, nullptr) != nullptr;
    printf("baseline: copying the statement %d times %.4f s\n", lookups, base);
    report("alias_find of the last of 5,000, 100,000x", seconds_since(t0), base);

    // 3. Index rebuilds after a 20,000-line script.
    std::string big;
    // Four kinds of line in turn, 5,000 of each: i = 4 gives a JOIN for #c4 and i = 5 gives raw
    // 305. The raw lines use 25 different numerics, so each is repeated 200 times.
    for (int i = 0; i < 20000; i++)
        big += i % 4 == 0 ? "on *:JOIN:#c" + std::to_string(i) + ":/x\n"
             : i % 4 == 1 ? "raw " + std::to_string(300 + i % 100) + ":*:/x\n"
             : i % 4 == 2 ? "alias b" + std::to_string(i) + " /x\n"
                          : "on *:TEXT:*w" + std::to_string(i) + "*:#:/x\n";
    t0 = std::chrono::steady_clock::now();
    remote_load_file(write("big.txt", big).c_str(), 2, 9999, nullptr);
    double load = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    // The ratio printed sets all 20 rebuilds against one load of the big script, so a single
    // rebuild costs a twentieth of it. The scripts of part 1 are still loaded here.
    for (int i = 0; i < 20; i++)
        script_event_index_build();
    printf("baseline: loading and parsing the 20,000-line script %.4f s\n", load);
    report("20 event index rebuilds", seconds_since(t0), load);

    // 4. Levels from a 10,000-line users file.
    std::string users;
    // Levels cycle from 1 to 50. The last line, i = 9999, is level 50 for
    // *!*@host9999.example.org, the mask that the address asked for below matches.
    for (int i = 0; i < 10000; i++)
        users += std::to_string(i % 50 + 1) + ":*!*@host" + std::to_string(i) + ".example.org\n";
    remote_load_file(write("users.txt", users).c_str(), 0, 9999, nullptr);
    char levels[BUF_PATH], mask[BUF_NAME];
    const int asks = 1000;
    t0 = std::chrono::steady_clock::now();
    // One address copy stands for each user entry, 10,000 per question, to compare a lookup with
    // merely touching that many texts.
    for (int i = 0; i < asks; i++)
        for (int j = 0; j < 10000; j++) {
            buf_copy(levels, BUF_PATH, "u@host9999.example.org");
            sink += levels[0];
        }
    base = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < asks; i++)
        sink += ulist_get_levels("bob", "u@host9999.example.org", levels, mask, nullptr);
    printf("baseline: %d x 10,000 address copies %.4f s\n", asks, base);
    report("levels of the last of 10,000 users, 1,000x", seconds_since(t0), base);

    // 5. The same 10,000 TEXT lines spread over 2,000 scripts of 5 lines against 20 of 500:
    // a firing costs what the lines cost, not what the number of files costs.
    auto spread = [&](int files, int per_file) {
        // The remote files of the earlier parts, or of the previous call, must go first, or their
        // lines would be added to this layout's cost. The event index is cleared along with them.
        remote_free_all_files();
        event_index_clear(1);
        for (int s = 0; s < files; s++) {
            std::string text;
            for (int i = 0; i < per_file; i++)
                text += "on *:TEXT:*nomatch" + std::to_string(s * per_file + i) + "*:#:/never\n";
            if (s == files - 1)
                text += "on *:TEXT:*hello*:#:/answer $nick\n";
            remote_load_file(write("f" + std::to_string(s) + ".txt", text).c_str(), 2, 9999, nullptr);
        }
        const int firings = 2000;
        // Part 1 and the previous call leave their counts here, and the check after the loop
        // expects this call's firings alone.
        bodies_run = 0;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < firings; i++) {
            buf_copy(line.raw, raw);
            irc_tokenize_line(&line);
            line.words[0][4] = 0;
            line.user_host = line.words[0] + 5;
            event_fire(&conn, nullptr, &line, "TEXT", 67, 0, nullptr, nullptr);
        }
        double took = seconds_since(start);
        if (bodies_run != firings)
            printf("  (expected %d bodies, ran %d)\n", firings, bodies_run);
        for (int s = 0; s < files; s++)
            std::filesystem::remove(folder / ("f" + std::to_string(s) + ".txt"));
        return took;
    };
    double few = spread(20, 500);
    double many = spread(2000, 5);
    printf("baseline: one TEXT line through 20 scripts of 500 lines, 2,000x %.4f s\n", few);
    printf("%-44s %9.3f s  %8.2fx the cost through 20 x 500\n", "TEXT via 2,000 x 5 lines, 2,000x", many,
           many / few);

    remote_free_all_files();
    alias_free_all_files();
    event_index_clear(1);
    std::error_code ec;
    // The error_code form does not throw on a file system error, so a folder that cannot be
    // removed does not abort a finished run.
    std::filesystem::remove_all(folder, ec);
    return 0;
}
