// The lists about other users at scale. Notify: 1,000 entries polled by ISON,
// the cycle's replies naming 500 of them (half come, half leave each round) and
// the "Notify List" rows refilled after each reply. Users list: adding to and
// removing by "nick!" from a users file of 10,000 lines, each edit writing the
// file. Baselines do the same keyed work and the same writes with a hash map
// and a vector of strings, in the same run.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_irc.h"
#include "bench_lines.h"

#include "core/ini.h"
#include "core/options.h"
#include "core/settings_folder.h"
#include "core/textline.h"
#include "events/scripts.h"
#include "irc/engine.h"
#include "irc/helpers.h"
#include "irc/services.h"
#include "app/wiring.h"
#include "win/window.h"

namespace
{

// Total of rows handed to the set_list_rows seam, added up over all refills.
int users_bench_rows = 0;

// Makes the key for the baseline's maps, so nicks match whatever their case. The cast matters:
// tolower is undefined for negative char values.
std::string lower(std::string s)
{
    for (char &c : s)
        c = (char)tolower((unsigned char)c);
    return s;
}

// The nicks of the sent ISON line that are online this round, as a 303 names
// them.
std::string users_bench_reply(const char *sent, int round, const std::vector<std::string> &nicks)
{
    std::string reply;
    // strtok_r writes terminators into its input, so the caller's line is split in a copy.
    char copy[BUF_LINE];
    buf_copy(copy, sent);
    char *save = nullptr;
    strtok_r(copy, " \n", &save); // ISON
    for (char *w = strtok_r(nullptr, " \n", &save); w; w = strtok_r(nullptr, " \n", &save)) {
        // Skips the six letters of "friend", so "friend42" gives 42. Nicks of another shape would
        // break this.
        int i = atoi(w + 6); // "friend<i>"
        // Round 0 names the even numbers, round 1 the odd ones, so from the second round on every
        // nick changes state.
        if ((i + round) % 2 == 0 && i < (int)nicks.size())
            reply += (reply.empty() ? "" : " ") + std::string(w);
    }
    return reply;
}

// Times the real notify code first, then the map baseline, both fed by users_bench_reply so that
// they see the same comings and goings.
void bench_notify(const std::vector<std::string> &nicks, int rounds)
{
    ServerConnection *conn = conn_create(nullptr);
    conn->socket = 9;
    conn->connected = 1;
    conn->registration = 3;
    buf_copy(conn->nick, "alice");
    buf_copy(conn->network, "TestNet");
    for (const std::string &n : nicks)
        notify_add_entry(n.c_str(), "", "", "", 0, "", conn);
    notify_open_window(1);

    auto start = std::chrono::steady_clock::now();
    int replies = 0, online = 0;
    for (int r = 0; r < rounds; r++) {
        // Leftovers of the previous round are dropped, so the loop below answers only lines queued
        // by this poll.
        list_free(&conn->ison_queue);
        notify_poll(1, conn);
        // Each 303 dispatched has to move the queue on, or this loop would not end.
        while (conn->ison_queue) {
            TextLine *sent = nullptr;
            // Takes the last line tagged 1 as the one awaiting its reply; with none tagged the
            // round stops instead of spinning.
            for (TextLine *n = conn->ison_queue; n; n = n->next)
                if (n->tag == 1)
                    sent = n;
            if (!sent)
                break;
            std::string line = ":srv 303 alice :" + users_bench_reply(sent->text, r, nicks);
            char buf[BUF_LINE];
            buf_copy(buf, line.c_str());
            irc_dispatch_line(buf, conn);
            replies++;
        }
    }
    // After ten rounds the last is r = 9, which names the odd numbers: 500 of 1,000 nicks.
    for (NotifyEntry *e = conn->notify_list; e; e = e->next)
        online += e->online;
    double ours = seconds_since(start);

    // The same cycle with a map from nick to presence, rows rebuilt after every
    // reply.
    std::unordered_map<std::string, int> presence;
    for (const std::string &n : nicks)
        presence[lower(n)] = 0;
    std::vector<std::string> rows;
    size_t printed = 0;
    start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++) {
        std::vector<std::string> lines;
        std::string cur = "ISON";
        for (const std::string &n : nicks) {
            // Counts the space as well as the nick. With nicks like "friend100" a line holds 39 of
            // them: 4 + 39 * 10 = 394 characters.
            if (cur.size() + n.size() + 1 > 400) {
                lines.push_back(cur + "\n");
                cur = "ISON";
            }
            cur += " " + n;
        }
        // The last, partly filled line is still in cur when the nicks run out.
        lines.push_back(cur + "\n");
        for (const std::string &sent : lines) {
            std::string reply = users_bench_reply(sent.c_str(), r, nicks);
            std::unordered_map<std::string, int> seen;
            size_t p = 0;
            while (p < reply.size()) {
                size_t q = reply.find(' ', p);
                // The last word has no space after it; taking the end of the string puts p past it
                // and ends the loop.
                if (q == std::string::npos)
                    q = reply.size();
                seen[lower(reply.substr(p, q - p))] = 1;
                p = q + 1;
            }
            char asked[BUF_LINE];
            buf_copy(asked, sent.c_str());
            char *save = nullptr;
            strtok_r(asked, " \n", &save);
            // Only the nicks asked for in this line are compared. Absence from the reply means
            // offline for them, but says nothing about nicks sent in other lines.
            for (char *w = strtok_r(nullptr, " \n", &save); w; w = strtok_r(nullptr, " \n", &save)) {
                // A reference into the map, so the assignment below records the new state.
                int &state = presence[lower(w)];
                int now = seen.count(lower(w)) ? 1 : 0;
                if (now != state) {
                    char text[BUF_LINE];
                    snprintf(text, sizeof text, "* %s %s", w, now ? "is on IRC" : "has left IRC");
                    printed += strlen(text);
                    state = now;
                }
            }
            // Rebuilt whole after each reply, online nicks first and offline ones after, in two
            // passes over the nicks.
            rows.clear();
            rows.push_back("TestNet");
            for (const std::string &n : nicks)
                if (presence[lower(n)])
                    rows.push_back(n);
            rows.push_back("offline");
            for (const std::string &n : nicks)
                if (!presence[lower(n)])
                    rows.push_back(n);
        }
    }
    double base = seconds_since(start);
    printf("notify, %zu entries, %d rounds: %d replies, %d online at the end, %d "
           "rows drawn (baseline %zu rows, %zu "
           "characters)\n",
           nicks.size(), rounds, replies, online, users_bench_rows, rows.size(), printed);
    bench_report("ISON cycles with presence and window refills", ours, base);
    notify_free_all(conn);
    conn_destroy(conn);
}

void bench_users(const std::filesystem::path &folder, int users, int edits)
{
    std::filesystem::path path = folder / "users.ini";
    {
        // The enclosing block closes the stream, so the file is completely written before
        // remote_load_file reads it.
        std::ofstream out(path);
        out << "[users]\n";
        for (int i = 0; i < users; i++)
            out << "n" << i << "=10,=op:nick" << i << "!*@host" << i % 97 << ".example.org\n";
    }
    ScriptFile *file = remote_load_file(path.string().c_str(), 0, 9999, nullptr);
    if (!file) {
        printf("users list: the users file did not load\n");
        return;
    }
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < edits; i++) {
        std::string nick = "new" + std::to_string(i);
        ulist_add_user(nick.c_str(), "20", 0, nullptr, (nick + "!*@new.example.org").c_str(), "", 0);
        // A merge into a line near the end of the file.
        std::string old = "nick" + std::to_string(users - 1 - i);
        // The address must equal the one written above: for i = 0 it is
        // nick9999!*@host8.example.org, since 9999 % 97 is 8.
        ulist_add_user(old.c_str(), "50", 0, nullptr,
                       (old + "!*@host" + std::to_string((users - 1 - i) % 97) + ".example.org").c_str(), "", 0);
    }
    for (int i = 0; i < edits; i++)
        ulist_remove_user(("new" + std::to_string(i) + "!").c_str(), "", nullptr, 0);
    double ours = seconds_since(start);
    // Counted after the clock is read, and before the unload while the lines still exist.
    int kept = 0;
    for (TextLine *l = file->lines; l; l = l->next)
        kept++;
    remote_unload_file(file, 1);

    // A vector of "levels:address" lines searched in order and written whole
    // after each edit.
    std::vector<std::string> lines;
    for (int i = 0; i < users; i++)
        lines.push_back("10,=op:nick" + std::to_string(i) + "!*@host" + std::to_string(i % 97) + ".example.org");
    std::filesystem::path plain = folder / "plain.ini";
    // Lines are numbered by position, so a removal renumbers all that follow it.
    auto write_all = [&] {
        FILE *f = fopen(plain.string().c_str(), "w");
        fputs("[users]\n", f);
        for (size_t i = 0; i < lines.size(); i++)
            fprintf(f, "n%zu=%s\n", i, lines[i].c_str());
        fclose(f);
    };
    // Compares what follows the first colon, ignoring case, and gives -1 when nothing matches.
    // Every line put in the vector must contain a colon.
    auto find = [&](const std::string &address) {
        for (size_t i = 0; i < lines.size(); i++) {
            size_t colon = lines[i].find(':');
            if (strcasecmp(lines[i].c_str() + colon + 1, address.c_str()) == 0)
                return (long)i;
        }
        return -1L;
    };
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < edits; i++) {
        std::string nick = "new" + std::to_string(i);
        if (find(nick + "!*@new.example.org") < 0)
            lines.push_back("20:" + nick + "!*@new.example.org");
        write_all();
        int k = users - 1 - i;
        long at = find("nick" + std::to_string(k) + "!*@host" + std::to_string(k % 97) + ".example.org");
        // Only the levels change: the text from the colon on, which find matches, is kept.
        if (at >= 0)
            lines[at] = "50,=10,=op" + lines[at].substr(lines[at].find(':'));
        write_all();
    }
    for (int i = 0; i < edits; i++) {
        // The "!" ends the nick, so "new1!" does not also remove "new10!*@new.example.org".
        std::string prefix = "new" + std::to_string(i) + "!";
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&](const std::string &l) {
                                       return strncasecmp(l.c_str() + l.find(':') + 1, prefix.c_str(), prefix.size()) ==
                                              0;
                                   }),
                    lines.end());
        // Two writes per round above and one here make 150 whole-file writes for 50 edits.
        write_all();
    }
    double base = seconds_since(start);
    printf("users list, %d lines: %d adds, %d merges, %d removals by nick, each "
           "written (%d lines kept, baseline "
           "%zu)\n",
           users, edits, edits, edits, kept, lines.size());
    bench_report("users-list edits over 10,000 lines", ours, base);
}

} // namespace

int main()
{
    wiring_install();
    options_reset_defaults();
    // Set after the defaults are restored, which could otherwise undo it.
    option_set(OPT_NOTIFY_ON, 1);
    BenchSettingsFolder settings("quib_users_bench");
    // irc_set_seam is given a pointer, so the seam has to outlive the benches; it is taken out
    // again before main returns.
    static IrcSeam seam = bench_quiet_seam();
    seam.create_window = [](const char *name, int kind, int subtype, ServerConnection *conn) -> Window * {
        Window *w = win_alloc_record(1);
        if (!w)
            return nullptr;
        buf_copy(w->name, name);
        w->kind = kind;
        w->subtype = subtype;
        w->connection = conn;
        // No real windows exist: the handles are made from the record's id, so they are non-null
        // and differ between records.
        w->hwnd = (HWND)(uintptr_t)(0x6000 + w->id);
        w->listHwnd = (HWND)(uintptr_t)(0x7000 + w->id);
        return w;
    };
    seam.set_caption = [](Window *, const char *) {};
    seam.set_list_rows = [](Window *, TextLine *rows, int) {
        for (TextLine *r = rows; r; r = r->next)
            users_bench_rows++;
    };
    irc_set_seam(&seam);

    std::vector<std::string> nicks;
    for (int i = 0; i < 1000; i++)
        nicks.push_back("friend" + std::to_string(i));
    bench_notify(nicks, 10);
    bench_users(settings.folder, 10000, 50);

    irc_set_seam(nullptr);
    return 0;
}
