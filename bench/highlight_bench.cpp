// The highlight matcher runs on every printed line that asks for the check, so a long rule
// list costs on every channel line. Times 10,000 lines of 200-400 characters against 50 rules
// of 4 plain or wildcard words, then against 10 regex rules, then against 5 rules of
// evaluated words; each beside a baseline of the same run that does only the searches the
// rules ask for (no copies, no stripping, no rule walk): a case-insensitive search per word,
// a match per regex, an evaluation and a search per evaluated word.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_irc.h"
#include "bench_lines.h"

#include "core/match.h"
#include "core/sysutil.h"
#include "dialogs/highlight.h"
#include "display/print.h"
#include "identifiers/regex.h"
#include "irc/services.h"
#include "app/wiring.h"
#include "win/window.h"

namespace {

std::vector<std::string> make_lines(std::mt19937 &rng)
{
    const char *vocabulary[] = {"the", "server", "channel", "said", "about", "quib", "window", "lines",
                                "colour", "with", "\x02" "bold\x02", "\x03" "4red\x03", "going", "home",
                                "tomorrow", "maybe", "never", "network", "split", "again"};
    std::vector<std::string> lines;
    for (int i = 0; i < 10000; i++) {
        size_t want = 200 + rng() % 201;
        std::string line = "<nick" + std::to_string(i % 37) + ">";
        while (line.size() < want)
            line += std::string(" ") + vocabulary[rng() % (sizeof vocabulary / sizeof *vocabulary)];
        lines.push_back(line);
    }
    return lines;
}

int count_rules()
{
    int n = 0;
    for (HighlightEntry *r = highlight_list; r; r = r->next)
        n++;
    return n;
}

double time_matcher(HWND window, const std::vector<std::string> &lines, long *hits)
{
    double start = thread_seconds();
    *hits = 0;
    for (const std::string &line : lines) {
        print_opts.message_line = 1;
        print_opts.message_nick = "nick1";
        print_opts.highlight_check = 1;
        *hits += highlight_match_line(window, line.c_str(), 0) != nullptr;
    }
    return thread_seconds() - start;
}

// Best of three rounds of the matcher and of a baseline over the same lines; the baseline
// answers how many lines it found, so that its work is not optimised away.
template <typename Baseline>
void best_of_three(HWND window, const std::vector<std::string> &lines, long *hits, double *best, double *base,
                   Baseline baseline)
{
    *best = *base = 1e9;
    for (int round = 0; round < 3; round++) {
        double t = time_matcher(window, lines, hits);
        *best = t < *best ? t : *best;
        double b0 = thread_seconds();
        long found = baseline();
        double b = thread_seconds() - b0;
        *base = b < *base ? b : *base;
        if (found < 0)
            printf("baseline found %ld\n", found);
    }
}

}  // namespace

int main()
{
    wiring_install();
    bench_pin_to_this_cpu();
    BenchSettingsFolder settings("highlight_bench");
    ServerConnection *conn = (ServerConnection *)calloc(1, sizeof(ServerConnection));
    Window *status = (Window *)calloc(1, sizeof(Window));
    status->hwnd = (HWND)(uintptr_t)0x4242;
    status->kind = WIN_KIND_STATUS;
    status->connection = conn;
    win_list = status;
    conn->status_window = status->hwnd;
    buf_copy(conn->nick, "alice");
    conn_list = conn;

    std::mt19937 rng(67);
    std::vector<std::string> lines = make_lines(rng);

    // 50 rules of 4 words, a quarter of them wildcards; words that rarely occur.
    std::vector<std::string> plain_words;
    for (int r = 0; r < 50; r++) {
        std::string words;
        for (int k = 0; k < 4; k++) {
            std::string word = (k == 3 && r % 2) ? "word" + std::to_string(r) + "*x" : "word" + std::to_string(r * 4 + k);
            plain_words.push_back(word);
            words += (k ? "," : "") + word;
        }
        highlight_parse_entry(("0,0,1,0,\"\",\"\",\"" + words + "\",0,0,0,3").c_str());
    }
    // One rule that hits now and then, last, so that a miss walks the whole list.
    highlight_parse_entry("5,0,1,0,\"\",\"\",\"tomorrow\",0,0,0,3");
    long hits;
    double best, base;
    best_of_three(status->hwnd, lines, &hits, &best, &base, [&] {
        long found = 0;
        for (const std::string &line : lines)
            for (const std::string &word : plain_words)
                found += text_find_nocase(line.c_str(), word.c_str()) != nullptr;
        return found;
    });
    printf("%d rules over %zu lines: %ld lines highlighted\n", count_rules(), lines.size(), hits);
    bench_report("50 rules of 4 plain or wildcard words", best, base);
    highlight_free_all();

    // 10 regex rules.
    std::vector<std::string> patterns;
    for (int r = 0; r < 10; r++) {
        std::string word = "w[o0]rd" + std::to_string(r) + "\\b";
        patterns.push_back("/" + word + "/i");
        highlight_parse_entry(("0,0,1,0,\"\",\"\",\"" + word + "\",0,1,0,3").c_str());
    }
    best_of_three(status->hwnd, lines, &hits, &best, &base, [&] {
        long found = 0;
        for (const std::string &line : lines)
            for (const std::string &p : patterns)
                found += regex_match_simple(p.c_str(), line.c_str());
        return found;
    });
    bench_report("10 regex rules", best, base);
    highlight_free_all();

    // 5 rules of one evaluated word each.
    for (int r = 0; r < 5; r++)
        highlight_parse_entry("0,0,1,0,\"\",\"\",\"$me\",0,0,0,3");
    best_of_three(status->hwnd, lines, &hits, &best, &base, [&] {
        long found = 0;
        for (const std::string &line : lines)
            for (int r = 0; r < 5; r++) {
                char word[BUF_LINE] = "$me";
                script_eval_text(status->hwnd, word, nullptr, nullptr, 0, 0, 0, nullptr, conn);
                found += text_find_nocase(line.c_str(), word) != nullptr;
            }
        return found;
    });
    bench_report("5 rules of an evaluated word", best, base);
    highlight_free_all();
    win_list = nullptr;
    conn_list = nullptr;
    free(status);
    free(conn);
    return 0;
}
