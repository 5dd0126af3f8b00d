// Channel traffic through the whole engine path (dispatch, handlers, nick lists with their
// list box and hash, the address list): channel messages, a NAMES burst at two sizes, QUITs
// across many full channels, and op MODE lines. Windows are records only and text goes to a
// printer that drops it, so the figures are the engine's own. Each is printed beside the plain
// word split of the same lines, measured in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#include <sys/resource.h>
#endif

#include "bench_lines.h"

#include "core/hashtable.h"
#include "core/options.h"
#include "display/nicklist.h"
#include "irc/channel.h"
#include "irc/engine.h"
#include "app/wiring.h"
#include "win/window.h"

#include "../tests/support/fake_window.h"

namespace {

// A list box per channel, kept as a vector like the real one keeps its items.
struct BenchBox {
    std::vector<std::string> text;
    std::vector<intptr_t> data;
};
std::vector<BenchBox> boxes(64);

BenchBox &box_of(HWND h) { return boxes[(size_t)(uintptr_t)h % boxes.size()]; }
int bx_insert(HWND h, int i, const char *t, intptr_t d)
{
    BenchBox &b = box_of(h);
    if (i < 0 || i > (int)b.text.size())
        i = (int)b.text.size();
    b.text.insert(b.text.begin() + i, t);
    b.data.insert(b.data.begin() + i, d);
    return i;
}
void bx_remove(HWND h, int i)
{
    BenchBox &b = box_of(h);
    if (i >= 0 && i < (int)b.text.size()) {
        b.text.erase(b.text.begin() + i);
        b.data.erase(b.data.begin() + i);
    }
}
int bx_count(HWND h) { return (int)box_of(h).text.size(); }
int bx_zero(HWND) { return 0; }
void bx_restore(Window *, int, int) {}
int bx_get_sel(HWND, int) { return 0; }
void bx_set_sel(HWND, int, int) {}
intptr_t bx_get_data(HWND h, int i)
{
    BenchBox &b = box_of(h);
    return i >= 0 && i < (int)b.data.size() ? b.data[i] : 99;
}
void bx_set_data(HWND h, int i, intptr_t d)
{
    BenchBox &b = box_of(h);
    if (i >= 0 && i < (int)b.data.size())
        b.data[i] = d;
}
void bx_redraw(HWND, int) {}
void bx_item(HWND, int) {}
void bx_drag(Window *) {}
void bx_show(Window *, int) {}
int bx_visible(Window *) { return 0; }
int bx_width(Window *, const char *t) { return (int)strlen(t); }
void bx_timer() {}
int bx_pointer(Window *, int *x, int *y) { return *x = *y = 0; }
void bx_geometry(Window *, int *a, int *b, int *c) { *a = *b = *c = 0; }
const NickListSeam box_seam = {bx_insert, bx_remove, bx_count,  bx_zero,  bx_zero,   bx_restore, bx_get_sel,
                               bx_set_sel, bx_get_data, bx_set_data, bx_redraw, bx_item, bx_drag, bx_show,
                               bx_visible, bx_width, bx_timer, bx_pointer, bx_geometry};

int next_box = 1;
Window *bench_create(const char *name, int kind, int subtype, ServerConnection *conn)
{
    return fake_window_record(name, kind, subtype, conn, (HWND)(uintptr_t)(next_box++));
}
// A closed window's list box goes with it, as the system's does: rounds that reuse a slot
// start from an empty box and no round pays for what an earlier one left.
void bench_close(HWND h)
{
    if (Window *w = win_find_by_hwnd(h)) {
        if (w->listHwnd)
            box_of(w->listHwnd) = BenchBox();
        win_free_record(w);
    }
}

ServerConnection *conn;

void feed(const std::vector<std::string> &lines)
{
    char buffer[BUF_LINE];
    for (const std::string &l : lines) {
        buf_copy(buffer, l.c_str());
        irc_dispatch_line(buffer, conn);
    }
}

// The baseline: the same lines split into words and nothing else.
double split_only(const std::vector<std::string> &lines)
{
    ServerLine *line = (ServerLine *)calloc(1, sizeof(ServerLine));
    auto start = std::chrono::steady_clock::now();
    size_t words = 0;
    for (const std::string &l : lines) {
        buf_copy(line->raw, l.c_str());
        irc_tokenize_line(line);
        words += (size_t)line->last_word;
    }
    double t = seconds_since(start);
    free(line);
    if (!words)
        printf("(no words)\n");
    return t;
}

double timed(const std::vector<std::string> &lines)
{
    auto start = std::chrono::steady_clock::now();
    feed(lines);
    return seconds_since(start);
}

void join(const char *channel)
{
    feed({std::string(":alice!~alice@127.0.0.1 JOIN :") + channel});
}

void part_all()
{
    while (win_list)
        bench_close(win_list->hwnd);
}

std::vector<std::string> names_lines(const char *channel, int nicks)
{
    std::vector<std::string> lines;
    std::string names;
    for (int i = 0; i < nicks; i++) {
        const char *mark = i % 50 == 0 ? "@" : i % 7 == 0 ? "+" : "";
        names += std::string(names.empty() ? "" : " ") + mark + "nick" + std::to_string(i);
        if (names.size() > 400) {
            lines.push_back(std::string(":irc.test 353 alice = ") + channel + " :" + names);
            names.clear();
        }
    }
    if (!names.empty())
        lines.push_back(std::string(":irc.test 353 alice = ") + channel + " :" + names);
    lines.push_back(std::string(":irc.test 366 alice ") + channel + " :End of /NAMES list.");
    return lines;
}

// Pages the calling thread faulted in so far.
long page_faults()
{
#ifdef __GLIBC__
    rusage u;
    if (getrusage(RUSAGE_THREAD, &u) == 0)
        return u.ru_minflt;
#endif
    return 0;
}

void report(const char *what, int count, const char *unit, double ours, double base)
{
    printf("%-44s ours %.4f s (%.0f %s/s)  split only %.4f s  ratio %.1f\n", what, ours, count / ours, unit, base,
           base > 0 ? ours / base : 0.0);
}

}  // namespace

int main()
{
    wiring_install();
    bench_pin_to_this_cpu();
#ifdef __GLIBC__
    // Every round frees what it built. The C library hands a freed 30,000-nick channel's pages
    // back to the system and the next round faults them in again (about 1,900 faults), while
    // the 3,000's stay below its trim threshold and are reused (about 30): the sizes would
    // compare page faults, which a loaded virtual machine makes up to ten times dearer, instead
    // of the engine's work. Keeping freed memory in the process gives both sizes memory it holds.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
    options_reset_defaults();
    IrcSeam seam = *irc_system_seam();
    seam.print_line = [](HWND, const char *, uint32_t) {};
    seam.add_line = [](HWND, const char *, uint32_t) {};
    seam.set_timer = [](UINT_PTR, UINT, int) { return 0; };
    seam.send = [](intptr_t, const char *, int n) { return n; };
    seam.event_fire = [](ServerConnection *, Window *, ServerLine *, const char *, int, int, int *, EventExtra *) {
        return 1;
    };
    seam.create_window = bench_create;
    seam.close_window = bench_close;
    seam.set_caption = [](Window *, const char *) {};
    irc_set_seam(&seam);
    nicklist_set_seam(&box_seam);
    conn = conn_create(nullptr);
    conn->socket = 5;
    conn->connected = 1;
    buf_copy(conn->nick, "alice");
    buf_copy(conn->network, "TestNet");
    buf_copy(conn->server_name, "irc.test");

    // 1. Channel messages from 97 members.
    join("#talk");
    feed(names_lines("#talk", 97));
    std::vector<std::string> messages;
    for (int i = 0; i < 200000; i++)
        messages.push_back(":nick" + std::to_string(i % 97) + "!~u@host" + std::to_string(i % 97) +
                           ".example PRIVMSG #talk :" + coloured_line(i, 0).substr(0, 80));
    report("200,000 channel PRIVMSG lines", 200000, "lines", timed(messages), split_only(messages));
    part_all();

    // 2. NAMES bursts of 3,000 and 30,000 nicks into one channel with its nick list: the
    // quickest of five alternating rounds of each, since on a shared machine the quickest is
    // the least disturbed. The sizes are compared by the processor time each took: the larger
    // outlasts a time slice and, on a busy machine, waits for the processor in between, which
    // the wall clock (shown beside) counts and the smaller mostly escapes.
    double small = 1e9, large = 1e9, small_split = 1e9, large_split = 1e9, small_wall = 1e9, large_wall = 1e9;
    long small_faults = 0, large_faults = 0;
    const std::vector<std::string> small_lines = names_lines("#big", 3000), large_lines = names_lines("#big", 30000);
    // One round of the larger first, untimed, so that the timed ones all find the memory held.
    join("#big");
    feed(large_lines);
    part_all();
    for (int round = 0; round < 5; round++) {
        for (int size : {3000, 30000}) {
            const std::vector<std::string> &lines = size == 3000 ? small_lines : large_lines;
            join("#big");
            long faults = page_faults();
            double cpu = thread_seconds();
            double wall = timed(lines);
            cpu = thread_seconds() - cpu;
            (size == 3000 ? small_faults : large_faults) += page_faults() - faults;
            part_all();
            double b = split_only(lines);
            double &best = size == 3000 ? small : large;
            double &best_wall = size == 3000 ? small_wall : large_wall;
            double &best_split = size == 3000 ? small_split : large_split;
            best = std::min(best, cpu);
            best_wall = std::min(best_wall, wall);
            best_split = std::min(best_split, b);
        }
    }
    report("NAMES burst of 3000 nicks", 3000, "nicks", small_wall, small_split);
    report("NAMES burst of 30000 nicks", 30000, "nicks", large_wall, large_split);
    printf("%-44s 3,000: %.4f s  30,000: %.4f s  cost per nick grows x%.2f (wall clock %.4f s, %.4f s: x%.2f; "
           "page faults a round %ld, %ld)\n",
           "NAMES side by side", small, large, (large / 30000) / (small / 3000), small_wall, large_wall,
           (large_wall / 30000) / (small_wall / 3000), small_faults / 5, large_faults / 5);

    // A refresh of the 30,000 (as /names gives): each member takes its colour and idle time
    // from the listing it replaces.
    join("#big");
    feed(names_lines("#big", 30000));
    {
        std::vector<std::string> lines = names_lines("#big", 30000);
        report("NAMES refresh of 30,000 nicks", 30000, "nicks", timed(lines), split_only(lines));
    }
    part_all();

    // 3. 2,000 QUITs across 20 channels of 2,000 nicks.
    for (int c = 0; c < 20; c++) {
        std::string name = "#c" + std::to_string(c);
        join(name.c_str());
        feed(names_lines(name.c_str(), 2000));
    }
    std::vector<std::string> quits;
    for (int i = 0; i < 2000; i++)
        quits.push_back(":nick" + std::to_string(i) + "!~u@h QUIT :gone");
    report("2,000 QUITs, 20 channels of 2,000", 2000, "quits", timed(quits), split_only(quits));
    part_all();

    // 4. 1,000 op MODE lines of five changes each.
    join("#ops");
    feed(names_lines("#ops", 2000));
    std::vector<std::string> modes;
    for (int i = 0; i < 1000; i++) {
        std::string line = ":alice!~alice@127.0.0.1 MODE #ops " + std::string(i % 2 ? "-ooooo" : "+ooooo");
        for (int k = 0; k < 5; k++)
            line += " nick" + std::to_string((i * 5 + k) % 2000);
        modes.push_back(line);
    }
    report("1,000 +ooooo MODE lines", 1000, "lines", timed(modes), split_only(modes));
    part_all();

    conn->socket = -1;
    conn_destroy(conn);
    irc_set_seam(nullptr);
    return 0;
}
