// The channels and links lists: 50,000 LIST entries into the list window and its cache file
// (caption refreshes counted), a refill of the 50,000 cached lines with a match text, and a
// LINKS reply of 1,000 servers drawn as a tree. Each is printed beside plain work on the same
// lines in the same run: splitting and writing them, reading and matching them, and putting
// them into the list box in order.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_lines.h"

#include "core/options.h"
#include "core/settings.h"
#include "core/sysutil.h"
#include "display/nicklist.h"
#include "display/print.h"
#include "irc/chanlist.h"
#include "irc/channel.h"
#include "irc/engine.h"
#include "app/wiring.h"
#include "win/window.h"

#include "../tests/support/fake_window.h"

namespace {

std::vector<const char *> lists_items;
int lists_captions = 0;

// Appends whatever place is asked for and returns the new row's index. It stores the caller's
// pointer, not a copy of the text.
int lb_insert(HWND, int, const char *t, intptr_t)
{
    lists_items.push_back(t);
    return (int)lists_items.size() - 1;
}
void lb_remove(HWND, int i)
{
    if (i >= 0 && i < (int)lists_items.size())
        lists_items.erase(lists_items.begin() + i);
}
int lb_count(HWND) { return (int)lists_items.size(); }
int lb_zero(HWND) { return 0; }
void lb_restore(Window *, int, int) {}
int lb_get_sel(HWND, int) { return 0; }
void lb_set_sel(HWND, int, int) {}
intptr_t lb_get_data(HWND, int) { return 0; }
void lb_set_data(HWND, int, intptr_t) {}
void lb_redraw(HWND, int) {}
void lb_item(HWND, int) {}
void lb_drag(Window *) {}
void lb_show(Window *, int) {}
int lb_visible(Window *) { return 1; }
int lb_width(Window *, const char *t) { return (int)strlen(t); }
void lb_timer() {}
int lb_pointer(Window *, int *x, int *y) { return *x = *y = 0; }
void lb_geometry(Window *, int *a, int *b, int *c) { *a = *b = *c = 0; }
// The program's box takes a listing's rows in one step.
void lb_set_rows(HWND, const intptr_t *rows, int count)
{
    // Each intptr_t holds a text pointer, so the array is read as an array of char pointers. The
    // rows replace the old contents, where lb_insert adds to them.
    lists_items.assign((const char *const *)rows, (const char *const *)rows + count);
}
// Filled by position, so the order must follow NickListSeam. Functions of the same type, such as
// lb_count and lb_zero, could be swapped without a compile error.
const NickListSeam lists_seam = {lb_insert, lb_remove, lb_count,  lb_zero,   lb_zero,  lb_restore, lb_get_sel,
                                 lb_set_sel, lb_get_data, lb_set_data, lb_redraw, lb_item, lb_drag, lb_show,
                                 lb_visible, lb_width, lb_timer, lb_pointer, lb_geometry, lb_set_rows};

int next_window = 1;
Window *create_window(const char *name, int kind, int subtype, ServerConnection *conn)
{
    // A new window starts with an empty box, since one vector serves all windows. Handles run
    // 0x101, 0x102 and so on, so none is null or repeated.
    lists_items.clear();
    return fake_window_record(name, kind, subtype, conn, (HWND)(uintptr_t)(0x100 + next_window++));
}

// Fills one static line, so a result is good only until the next call; callers must use or copy
// its words first. For ":irc.bench 322 alice #channel0 0 :topic" words[1] is "322", which becomes
// the numeric, and words[3] is the channel.
ServerLine *tokenized(const std::string &text, ServerConnection *conn)
{
    static ServerLine line;
    memset(&line, 0, sizeof line);
    buf_copy(line.raw, text.c_str());
    line.conn = conn;
    irc_tokenize_line(&line);
    line.numeric = atoi(line.words[1]);
    return &line;
}

}  // namespace

int main()
{
    wiring_install();
    const int entries = 50000, servers = 1000;
    options_reset_defaults();
    option_set(OPT_REMOTE_ON, 0);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quib-lists-bench";
    std::filesystem::create_directories(folder);
    buf_copy(settings_dir_chans, (folder.string() + "/").c_str());
    // Starts from a copy of the system seam, so members not replaced below keep their usual
    // functions. It is static because irc_set_seam is given its address.
    static IrcSeam seam = *irc_system_seam();
    seam.create_window = create_window;
    seam.set_caption = [](Window *, const char *) { lists_captions++; };
    seam.print_line = [](HWND, const char *, uint32_t) {};
    seam.add_line = [](HWND, const char *, uint32_t) {};
    irc_set_seam(&seam);
    nicklist_set_seam(&lists_seam);
    ServerConnection *conn = conn_create(nullptr);
    buf_copy(conn->server_name, "irc.bench");
    conn->connected = 1;
    // The entries have 0 to 299 users (i % 300), so these limits let all of them through.
    chanlist_filters.min_users = 0;
    chanlist_filters.max_users = 9999;
    buf_copy(chanlist_filters.file_name, "bench.txt");

    std::vector<std::string> lines;
    for (int i = 0; i < entries; i++)
        lines.push_back(":irc.bench 322 alice #channel" + std::to_string(i * 7919 % 100003) + " " +
                        std::to_string(i % 300) + " :topic number " + std::to_string(i) + " about things");

    // The listing: every entry shown and written to the cache file.
    chanlist_send_request(nullptr, conn);
    chanlist_begin(conn);
    // Reset after chanlist_begin, so only captions set by the entries and the finish are counted.
    lists_captions = 0;
    auto start = std::chrono::steady_clock::now();
    // In bursts of a thousand lines, as the socket reader hands them on.
    for (size_t i = 0; i < lines.size(); i++) {
        if (i % 1000 == 0)
            print_hold_paints++;
        chanlist_on_entry(tokenized(lines[i], conn));
        // The second test closes a last burst shorter than a thousand, which would otherwise leave
        // print_hold_paints raised. With 50,000 lines there are 50 full bursts.
        if (i % 1000 == 999 || i + 1 == lines.size()) {
            print_hold_paints--;
            // Called after the hold is lowered, so titles held back during the burst are released
            // once per burst.
            irc_release_held_titles();
        }
    }
    chanlist_finish(conn);
    double listing = seconds_since(start);
    const int refreshes = lists_captions;
    const size_t shown = lists_items.size();

    start = std::chrono::steady_clock::now();
    FILE *plain = fopen((folder / "plain.txt").string().c_str(), "wb");
    for (const std::string &l : lines) {
        ServerLine *t = tokenized(l, conn);
        fprintf(plain, "%s %s %s\r\n", t->words[3], t->words[4], t->words[5]);
    }
    fclose(plain);
    double base_listing = seconds_since(start);

    // A refill from the cache file with a match text.
    buf_copy(chanlist_filters.match_text, "*channel1*");
    start = std::chrono::steady_clock::now();
    chanlist_fill_window(1, conn);
    double refill = seconds_since(start);
    const size_t matched = lists_items.size();

    start = std::chrono::steady_clock::now();
    size_t base_matched = 0;
    plain = fopen((folder / "plain.txt").string().c_str(), "rb");
    char buffer[BUF_LINE];
    std::vector<std::string> kept;
    // strstr looks at the whole line, yet counts only channel names, because no topic contains
    // "channel1".
    while (fgets(buffer, sizeof buffer, plain))
        if (strstr(buffer, "channel1"))
            kept.push_back(buffer), base_matched++;
    fclose(plain);
    double base_refill = seconds_since(start);

    // LINKS: 1,000 servers, each linked to the one a third of its number, newest first.
    std::vector<std::string> links;
    // Integer division makes s0 its own parent and so the root; s999 hangs below s333, s111, s37,
    // s12, s4, s1 and s0.
    for (int i = servers - 1; i >= 0; i--)
        links.push_back(":irc.bench 364 alice s" + std::to_string(i) + ".bench s" + std::to_string(i / 3) + ".bench :" +
                        std::to_string(i ? 1 : 0) + " server " + std::to_string(i));
    start = std::chrono::steady_clock::now();
    for (int round = 0; round < 5; round++) {
        // Each round starts from an empty list; otherwise the second would draw 2,000 lines.
        list_free(&conn->links_lines);
        // Walking links backwards while pushing to the front leaves s999 at the head, the same
        // newest-first order as links.
        for (auto it = links.rbegin(); it != links.rend(); ++it) {
            ServerLine *t = tokenized(*it, conn);
            char text[BUF_LINE];
            snprintf(text, sizeof text, "%s,%s,%s", t->words[3], t->words[4], t->words[5]);
            // On a null result the old head stays, so the lines already stored are not lost.
            if (TextLine *head = list_push_front(conn->links_lines, text, 0, 0))
                conn->links_lines = head;
        }
        links_fill_window(tokenized(":irc.bench 365 alice * :End", conn));
    }
    double drawing = seconds_since(start);
    const size_t drawn = lists_items.size();

    start = std::chrono::steady_clock::now();
    for (int round = 0; round < 5; round++) {
        lists_items.clear();
        std::vector<std::string> texts;
        for (const std::string &l : links) {
            ServerLine *t = tokenized(l, conn);
            texts.push_back(std::string(t->words[3]) + " (" + t->words[5] + ")");
        }
        // Pointers are taken only once texts is complete, because a growing vector moves its
        // strings and can invalidate earlier c_str() results.
        for (const std::string &t : texts)
            lists_items.push_back(t.c_str());
    }
    double base_drawing = seconds_since(start);

    printf("channels list: %zu of %d shown, %d caption refreshes; refill %zu (plain %zu); links %zu drawn\n", shown,
           entries, refreshes, matched, base_matched, drawn);
    bench_report("50,000 LIST entries into the window and cache", listing, base_listing);
    bench_report("refill of 50,000 cached lines with a match text", refill, base_refill);
    bench_report("1,000 LINKS lines drawn as a tree (x5)", drawing, base_drawing);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
