// Identifiers that read windows in loops: $fline over a custom window of 10,000 lines, by
// wildcard and by regular expression, against one plain text_match_wild pass over the same
// lines; and $nick(#chan,N) for every N of a 5,000-nick channel (and the filtered forms)
// against looking each nick up by name in the nick list, $opnick(#chan,N) also against
// $nick(#chan,N). Prints times and their ratios.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_lines.h"

#include "core/hashtable.h"
#include "core/match.h"
#include "core/options.h"
#include "display/nicklist.h"
#include "irc/services.h"
#include "app/wiring.h"
#include "win/window.h"

namespace {

// Builds two window records by hand, one of text lines and one of nicks, and puts identifier calls
// on them through the evaluator. Both hang on one connection that must be in conn_list with its
// symbols set before the calls. The two $fline forms share one baseline time, and the three nick
// forms share another, so base must not be overwritten between their reports. Result sizes go into
// the volatile lib_sink so that the timed calls keep a visible effect.
volatile size_t lib_sink;

}  // namespace

int main()
{
    wiring_install();
    options_reset_defaults();
    ServerConnection conn{};
    strcpy(conn.nick, "bench");
    strcpy(conn.prefix_symbols, "@%+");
    strcpy(conn.chantypes_text, "#");
    conn_list = &conn;

    // A custom window of 10,000 logical lines, every third wrapped in two pieces.
    Window *w = win_alloc_record(1);
    w->kind = WIN_KIND_CUSTOM;
    w->connection = &conn;
    strcpy(w->name, "@bench");
    // A made-up handle that is not null; no real window stands behind it, so the records here
    // serve only code that reads them and does not draw.
    w->hwnd = (HWND)(uintptr_t)0x7101;
    std::vector<std::string> whole;
    for (int i = 0; i < 10000; i++) {
        std::string text = coloured_line(i, 0);
        // Marks 104 of the 10,000 lines (i = 0, 97, ... 9991). The words go at the end, where the
        // regular expression's $ needs them.
        if (i % 97 == 0)
            text += " an error here";
        int id = line_id_next();
        if (i % 3 == 0) {
            // The text must have at least 100 characters, since substr(100) throws on a shorter
            // one.
            std::string a = text.substr(0, 100), b = text.substr(100);
            w->lines = list_append(w->lines, a.c_str(), 1);
            // The head's prev is the tail, so this reaches the piece just appended. Both pieces
            // get the same id, which marks them as one logical line.
            w->lines->prev->num1 = id;
            w->lines = list_append(w->lines, b.c_str(), 1);
            w->lines->prev->num1 = id;
        } else {
            w->lines = list_append(w->lines, text.c_str(), 1);
            w->lines->prev->num1 = id;
        }
        whole.push_back(text);
    }
    const int rounds = 20;
    auto b0 = std::chrono::steady_clock::now();
    size_t base_hits = 0;
    for (int r = 0; r < rounds; r++)
        for (const std::string &line : whole) {
            // Codes are stripped in place, so each round works on a copy and leaves whole
            // unchanged for the next one.
            char copy[BUF_LINE];
            buf_copy(copy, BUF_LINE, line.c_str());
            text_strip_codes(copy, 15);
            base_hits += text_match_wild("*error*", copy, 0);
        }
    double base = seconds_since(b0);
    std::string count;
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++)
        count = bench_eval("$fline(@bench,*error*,0)", &conn);
    double ours = seconds_since(t0);
    // base_hits adds up over all 20 rounds and is divided here, while count holds the answer of
    // the last round alone.
    printf("$fline wildcard: %s matches (baseline %zu)\n", count.c_str(), base_hits / rounds);
    bench_report("$fline(@w,*error*,0) over 10,000 lines", ours, base);
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++)
        count = bench_eval("$fline(@bench,error here$,0,2)", &conn);
    ours = seconds_since(t0);
    printf("$fline regex: %s matches\n", count.c_str());
    bench_report("$fline(@w,error here$,0,2) over 10,000 lines", ours, base);

    // A channel of 5,000 nicks: each N-th nick, against each nick by name.
    Window *c = win_alloc_record(1);
    c->kind = WIN_KIND_CHANNEL;
    c->connection = &conn;
    strcpy(c->name, "#bench");
    c->hwnd = (HWND)(uintptr_t)0x7102;
    hash_init_growing(&c->nickHash, 99);
    std::vector<std::string> nicks;
    for (int i = 0; i < 5000; i++) {
        char n[32];
        // 7919 shares no factor with 100000, so the 5,000 nicks are distinct and arrive unsorted:
        // i = 13 gives nick02947. Padding to five digits makes text order agree with number order.
        snprintf(n, sizeof n, "nick%05d", (i * 7919) % 100000);
        nicks.push_back(n);
        nicklist_update(n, c, NICK_ADD, i % 10 == 0 ? 9 : 1);
    }
    t0 = std::chrono::steady_clock::now();
    for (int i = 1; i <= 5000; i++)
        lib_sink += bench_eval("$nick(#bench," + std::to_string(i) + ")", &conn).size();
    ours = seconds_since(t0);
    // Kept apart because ours is reused, and the $opnick time is later divided by this one.
    const double by_number = ours;
    b0 = std::chrono::steady_clock::now();
    for (const std::string &n : nicks) {
        int index = -1;
        lib_sink += nicklist_find(c, n.c_str(), &index) ? (size_t)index : 0;
    }
    base = seconds_since(b0);
    printf("$nick(#bench,2500) %s, $nick(#bench,%s) %s\n", bench_eval("$nick(#bench,2500)", &conn).c_str(),
           nicks[7].c_str(), bench_eval("$nick(#bench," + nicks[7] + ")", &conn).c_str());
    bench_report("$nick(#c,N) for every N of 5,000 nicks", ours, base);
    t0 = std::chrono::steady_clock::now();
    // N stays within 1 to 500, matching the 500 nicks added with 9 above; each N is asked ten
    // times.
    for (int i = 1; i <= 5000; i++)
        lib_sink += bench_eval("$opnick(#bench," + std::to_string(i % 500 + 1) + ")", &conn).size();
    ours = seconds_since(t0);
    bench_report("$opnick(#c,N) for 5,000 N", ours, base);
    printf("$opnick(#c,N) for 5,000 N: %.2fx $nick(#c,N)\n", by_number > 0 ? ours / by_number : 0.0);
    t0 = std::chrono::steady_clock::now();
    for (const std::string &n : nicks)
        lib_sink += bench_eval("$nick(#bench," + n + ")", &conn).size();
    ours = seconds_since(t0);
    bench_report("$nick(#c,nick) (position by name) for 5,000", ours, base);
    nicklist_free_all(c);
    return 0;
}
