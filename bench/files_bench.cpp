// Script file access on its hot paths: $read(f,s,key) of the last line of a 10 MB file, 1,000
// /write -lN on a 10,000-line file, walking 10 MB with $fread, /filter -t of 100,000 window
// lines, an alias comparator over 10,000 lines, a plain /filter copy of 100,000 lines into a
// custom window and $findfile over 10,000 files. Each is printed as a ratio to plain C++
// doing the same work in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <strings.h>
#include <vector>

#include "bench_lines.h"

#include "core/options.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "events/services.h"
#include "extensions/filter.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"
#include "app/wiring.h"
#include "win/window.h"

namespace {

ServerConnection fb_conn{};
volatile size_t fb_sink;
std::map<std::string, TextLine *> fb_aliases;
ScriptFile fb_alias_file{};

int fb_run(const std::string &line)
{
    return script_run_command(fb_conn.status_window, line.c_str(), nullptr, 1, nullptr, nullptr, &fb_conn);
}

void fb_alias(const char *line)
{
    fb_alias_file.lines = list_append(fb_alias_file.lines, line, 0);
    TextLine *l = fb_alias_file.lines->prev;
    line_set_owner(l, &fb_alias_file);
    l->tag = 1;
    std::string text = line;
    fb_aliases[text.substr(0, text.find(' '))] = l;
}

Window *fb_window(const char *name, int kind)
{
    Window *w = win_alloc_record(1);
    w->hwnd = (HWND)(uintptr_t)(0x9000 + w->id);
    w->kind = kind;
    w->connection = &fb_conn;
    buf_copy(w->name, name);
    return w;
}

void fb_fill(Window *w, const std::vector<std::string> &lines)
{
    list_free(&w->lines);
    w->lineCount = 0;
    for (const std::string &s : lines)
        linebuf_insert(w, s.c_str(), 0, 1, 0, 0, 0);
}

// The third comma-separated column, as /filter -t 3 44 compares it.
int fb_column_less(const std::string &a, const std::string &b)
{
    auto col = [](const std::string &s) {
        size_t p = s.find(',');
        p = p == std::string::npos ? std::string::npos : s.find(',', p + 1);
        return p == std::string::npos ? s : s.substr(p + 1);
    };
    return strcasecmp(col(a).c_str(), col(b).c_str()) < 0;
}

}  // namespace

int main()
{
    wiring_install();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "quib_files_bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string folder = dir.string() + "/";
    buf_copy(settings_folder, folder.c_str());
    conn_list = &fb_conn;
    Window *status = fb_window("Status Window", WIN_KIND_STATUS);
    fb_conn.status_window = status->hwnd;
    script_hooks.alias_find = [](const char *name, char *, ScriptFile *) -> TextLine * {
        auto it = fb_aliases.find(name);
        return it == fb_aliases.end() ? nullptr : it->second;
    };
    script_hooks.scriptfile_is_valid = [](const void *f) { return f == &fb_alias_file ? 1 : 0; };
    // No option file: the buffer holds every line written.
    option_set(OPT_BUFFER_LINES, 1000000);

    // ---- $read(f,s,key) of the last line of a 10 MB file against a getline scan ----
    {
        std::ofstream out(dir / "big.txt", std::ios::binary);
        std::string line(98, 'a');
        for (int i = 0; i < 100000; i++)
            out << line << "\r\n";
        out << "key found it\r\n";
    }
    auto t0 = std::chrono::steady_clock::now();
    std::string got;
    for (int r = 0; r < 5; r++)
        got = bench_eval("$read(big.txt,s,key)", &fb_conn);
    double ours = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    std::string base;
    for (int r = 0; r < 5; r++) {
        std::ifstream in(dir / "big.txt", std::ios::binary);
        std::string l;
        while (std::getline(in, l))
            if (l.compare(0, 4, "key ") == 0)
                base = l.substr(4);
    }
    bench_report("$read(f,s,key) of the last line of 10 MB x5", ours, seconds_since(t0));
    if (got != "found it")
        printf("  mismatch: %s\n", got.c_str());

    // ---- 1,000 /write -lN on a 10,000-line file against rewriting it from memory ----
    {
        std::ofstream out(dir / "w.txt", std::ios::binary);
        for (int i = 0; i < 10000; i++)
            out << "line number " << i << "\r\n";
    }
    std::filesystem::copy_file(dir / "w.txt", dir / "w2.txt");
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; i++)
        fb_run("write -l" + std::to_string(i * 7 % 10000 + 1) + " w.txt changed " + std::to_string(i));
    ours = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; i++) {
        std::vector<std::string> lines;
        {
            std::ifstream in(dir / "w2.txt", std::ios::binary);
            std::string l;
            while (std::getline(in, l))
                lines.push_back(l);
        }
        lines[(size_t)(i * 7 % 10000)] = "changed " + std::to_string(i) + "\r";
        {
            std::ofstream out(dir / "w2.tmp", std::ios::binary);
            for (const std::string &l : lines)
                out << l << "\n";
        }
        std::filesystem::rename(dir / "w2.tmp", dir / "w2.txt");
    }
    bench_report("1,000 /write -lN on 10,000 lines (vs rewrite)", ours, seconds_since(t0));

    // ---- Walking 10 MB with $fread against getline ----
    fb_run("fopen h big.txt");
    t0 = std::chrono::steady_clock::now();
    long walked = 0;
    for (;;) {
        got = bench_eval("$fread(h)", &fb_conn);
        walked += !got.empty();  // every line of the file has text
        if (bench_eval("$feof(h)", &fb_conn) == "1")
            break;
    }
    ours = seconds_since(t0);
    fb_run("fclose h");
    t0 = std::chrono::steady_clock::now();
    long lines_read = 0;
    {
        std::ifstream in(dir / "big.txt", std::ios::binary);
        std::string l;
        while (std::getline(in, l))
            lines_read++;
    }
    bench_report("walking 10 MB with $fread (vs getline)", ours, seconds_since(t0));
    if (walked != lines_read)
        printf("  mismatch: %ld lines against %ld\n", walked, lines_read);
    // Most of it is evaluating two identifiers per line: the same evaluations without a file.
    t0 = std::chrono::steady_clock::now();
    for (long i = 0; i <= walked; i++) {
        got = bench_eval("$len(h)", &fb_conn);
        got = bench_eval("$len(h)", &fb_conn);
    }
    bench_report("walking 10 MB with $fread (vs as many $len)", ours, seconds_since(t0));

    // ---- /filter -t of 100,000 window lines against a stable sort of the strings ----
    std::vector<std::string> lines;
    for (int i = 0; i < 100000; i++)
        lines.push_back("row " + std::to_string(i) + ",x," + std::to_string(i * 7919 % 100003) + " tail");
    Window *src = fb_window("@src", WIN_KIND_CUSTOM);
    Window *dst = fb_window("@dst", WIN_KIND_CUSTOM);
    fb_fill(src, lines);
    t0 = std::chrono::steady_clock::now();
    fb_run("filter -twwc 3 44 @src @dst");
    ours = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    {
        std::vector<std::string> copy = lines;
        std::stable_sort(copy.begin(), copy.end(), fb_column_less);
        fb_sink += copy.size();
    }
    bench_report("/filter -t of 100,000 window lines (vs stable_sort)", ours, seconds_since(t0));
    if (dst->lineCount != 100000)
        printf("  mismatch: %d lines\n", dst->lineCount);

    // ---- An alias comparator over 10,000 lines against the column sort of the same ----
    std::vector<std::string> ten(lines.begin(), lines.begin() + 10000);
    fb_fill(src, ten);
    fb_alias("cmp return $iif($1 < $2,-1,$iif($1 > $2,1,0))");
    t0 = std::chrono::steady_clock::now();
    fb_run("filter -awwc @src @dst cmp");
    ours = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    fb_run("filter -twwc 1 32 @src @dst");
    bench_report("/filter -a over 10,000 lines (vs /filter -t)", ours, seconds_since(t0));

    // ---- A plain copy of 100,000 lines into a custom window against inserting them ----
    fb_fill(src, lines);
    t0 = std::chrono::steady_clock::now();
    fb_run("filter -wwc @src @dst");
    ours = seconds_since(t0);
    Window *plain = fb_window("@plain", WIN_KIND_CUSTOM);
    t0 = std::chrono::steady_clock::now();
    for (TextLine *t = src->lines; t; t = t->next)
        linebuf_insert(plain, t->text, 0, t->tag, 0, 0, 1);
    bench_report("/filter copy of 100,000 lines (vs linebuf_insert)", ours, seconds_since(t0));
    if (dst->lineCount != plain->lineCount)
        printf("  mismatch: %d lines against %d\n", dst->lineCount, plain->lineCount);

    // ---- $findfile over 10,000 files against a recursive directory walk ----
    for (int d = 0; d < 100; d++) {
        std::filesystem::path sub = dir / "tree" / ("d" + std::to_string(d));
        std::filesystem::create_directories(sub);
        for (int f = 0; f < 100; f++)
            std::ofstream(sub / ("f" + std::to_string(f) + ".txt"));
    }
    t0 = std::chrono::steady_clock::now();
    got = bench_eval("$findfile(tree,*.txt,0)", &fb_conn);
    ours = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    long files = 0;
    for (auto &e : std::filesystem::recursive_directory_iterator(dir / "tree"))
        files += e.is_regular_file() && e.path().extension() == ".txt";
    bench_report("$findfile over 10,000 files (vs directory walk)", ours, seconds_since(t0));
    if (got != std::to_string(files))
        printf("  mismatch: %s against %ld\n", got.c_str(), files);

    // ---- $findfile with two masks over 100,000 files against find with both patterns ----
    // Every file matches the first mask and a ninth of them the second too: each match of the
    // second is looked up among those the first took. The quickest of three alternating rounds.
    for (int d = 0; d < 100; d++) {
        std::filesystem::path sub = dir / "many" / ("d" + std::to_string(d));
        std::filesystem::create_directories(sub);
        for (int f = 0; f < 1000; f++)
            std::ofstream(sub / ("f" + std::to_string(f) + ".txt"));
    }
    double two_masks = 1e9, find_both = 1e9, one_mask = 1e9;
    std::string found_by_find;
    const std::string find_command =
        "find '" + (dir / "many").string() + "' -type f \\( -name '*.txt' -o -name 'f1*' \\) | wc -l";
    for (int round = 0; round < 3; round++) {
        t0 = std::chrono::steady_clock::now();
        got = bench_eval("$findfile(many,*.txt;f1*,0)", &fb_conn);
        two_masks = std::min(two_masks, seconds_since(t0));
        t0 = std::chrono::steady_clock::now();
        bench_eval("$findfile(many,*.txt,0)", &fb_conn);
        one_mask = std::min(one_mask, seconds_since(t0));
        t0 = std::chrono::steady_clock::now();
        if (FILE *p = popen(find_command.c_str(), "r")) {
            char out[32] = {};
            found_by_find = fgets(out, sizeof out, p) ? std::to_string(atol(out)) : "";
            pclose(p);
        }
        find_both = std::min(find_both, seconds_since(t0));
    }
    printf("$findfile two masks over 100,000 files: %.2fx find (%.3f s against %.3f s; one mask %.3f s)\n",
           two_masks / find_both, two_masks, find_both, one_mask);
    if (got != found_by_find)
        printf("  mismatch: %s against %s\n", got.c_str(), found_by_find.c_str());

    std::filesystem::remove_all(dir);
    return 0;
}
