// A NAMES burst of 5,000 nicks (a tenth operators, a fifth voiced) added to a channel's nick
// list with coloured-nick rules on, against a std::multiset ordered the same way plus an
// unordered_map index, measured in the same run. Then the storms of a netsplit in a channel of
// 20,000: 5,000 QUITs (departure mark, query, removal each) and 5,000 JOINs, each against a
// std::set ordered by rank and name plus an unordered_map doing the same steps. Prints times
// and their ratios.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_lines.h"

#include "core/options.h"
#include "display/cnick.h"
#include "display/nicklist.h"
#include "irc/services.h"
#include "app/wiring.h"
#include "win/window.h"

namespace {

// Drives nicklist_update on a hand-built channel window and server record, then repeats the same
// work on standard containers. Both parts use one window, so the first nick list is freed before
// the large one is built. In the second part the quits must run before the joins, because the
// joins put back the very nicks the quits took out. The exit code depends on the counts alone, not
// on the times.
constexpr int NICKS = 5000;
constexpr int BIG = 20000, STORM = 5000;

// The baseline's member: rank first (higher first), then the lower-cased name.
struct Member {
    int rank;
    std::string key;
    bool operator<(const Member &o) const { return rank != o.rank ? rank > o.rank : key < o.key; }
};
struct Baseline {
    // A std::set iterator stays valid while other members come and go, so the index can keep one
    // per name and erase without searching the set.
    std::set<Member> order;
    std::unordered_map<std::string, std::pair<std::set<Member>::iterator, int>> index;  // and the departure mark
};

// Works on its own copy and folds only A to Z, so the caller's string and all other characters
// stay as they are.
std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c + 32);
    return s;
}

// Bits collapse to one rank, 8, 2 or 1, so 9 sorts as 8 and 3 as 2. Equal ranks lower-case both
// names on every comparison, a cost that counts in the baseline's time; Member stores its key
// lower-cased instead.
struct Ranked {
    int bits;
    std::string nick;
    bool operator<(const Ranked &o) const
    {
        int a = bits >= 8 ? 8 : bits >= 2 ? 2 : 1, b = o.bits >= 8 ? 8 : o.bits >= 2 ? 2 : 1;
        if (a != b)
            return a > b;
        return lower(nick) < lower(o.nick);
    }
};

}  // namespace

int main()
{
    wiring_install();
    // The defaults come first, as a reset after the next line could undo the option it sets.
    options_reset_defaults();
    option_set(OPT_CNICK_ON, 1);
    ServerConnection conn{};
    strcpy(conn.prefix_symbols, "@%+");
    conn_list = &conn;
    Window *w = (Window *)calloc(1, sizeof(Window));
    w->kind = WIN_KIND_CHANNEL;
    w->connection = &conn;
    strcpy(w->name, "#bench");
    hash_init_growing(&w->nickHash, 99);
    win_list = w;
    for (const char *rule : {"zz*,4", "*!*@*.example,6", ",3,@"})
        cnick_parse(cnick_new(), rule);

    std::vector<std::string> nicks;
    std::vector<int> bits;
    for (int i = 0; i < NICKS; i++) {
        char n[32];
        // 7919 shares no factor with 100000, so all 5,000 numbers differ and no nick repeats even
        // when case is ignored. For i = 1 the letter index is 7 % 6 = 1, which gives nick07919.
        snprintf(n, sizeof n, "%cick%05d", "NnMmAa"[(i * 7) % 6], (i * 7919) % 100000);
        nicks.push_back(n);
        // The first test wins: i = 0 gives 9, i = 5 gives 3 and i = 1 gives 1. That makes 500
        // nicks with 9, 500 with 3 and 4,000 with 1.
        bits.push_back(i % 10 == 0 ? 9 : i % 5 == 0 ? 3 : 1);
    }

    auto t0 = std::chrono::steady_clock::now();
    int added = 0;
    for (int i = 0; i < NICKS; i++)
        added += nicklist_update(nicks[i].c_str(), w, NICK_ADD, bits[i]) != 0;
    double ours = seconds_since(t0);

    auto t1 = std::chrono::steady_clock::now();
    std::multiset<Ranked> list;
    std::unordered_map<std::string, std::multiset<Ranked>::iterator> index;
    for (int i = 0; i < NICKS; i++)
        index[lower(nicks[i])] = list.insert(Ranked{bits[i], nicks[i]});
    double base = seconds_since(t1);

    printf("nick list: %d nicks added in %.4f s\n", added, ours);
    printf("std::multiset + unordered_map baseline: %.4f s (%zu)\n", base, list.size());
    printf("ratio (ours / baseline): %.2f\n", base > 0 ? ours / base : 0.0);
    nicklist_free_all(w);
    cnick_free_all();

    // The netsplit: a channel of 20,000 loses 5,000 from all over it and takes them back.
    std::vector<std::string> big;
    for (int i = 0; i < BIG; i++) {
        char n[32];
        // The largest product, 19,999 * 104729 = 2,094,475,271, just fits an int; a BIG much above
        // 20,500 would overflow it.
        snprintf(n, sizeof n, "%cser%06d", "UuKkQq"[(i * 5) % 6], (i * 104729) % 1000003);
        big.push_back(n);
    }
    auto big_bits = [](int i) { return i % 50 == 0 ? 9 : i % 7 == 0 ? 3 : 1; };
    for (int i = 0; i < BIG; i++)
        nicklist_update(big[i].c_str(), w, NICK_ADD, big_bits(i));
    std::vector<int> leaving;
    // 7919 and 20,000 share no factor, so the indexes are distinct and no nick quits twice. They
    // jump about the channel: 0, 7919, 15838, then 23757 % 20000 = 3757.
    for (int i = 0; i < STORM; i++)
        leaving.push_back((int)(((long long)i * 7919) % BIG));
    Baseline b;
    for (int i = 0; i < BIG; i++) {
        Member m{big_bits(i) >= 8 ? 8 : big_bits(i) >= 2 ? 2 : 1, lower(big[i])};
        b.index[m.key] = {b.order.insert(m).first, 0};
    }

    auto q0 = std::chrono::steady_clock::now();
    int quits = 0;
    for (int i : leaving) {
        const char *n = big[i].c_str();
        nicklist_update(n, w, NICK_DEPART, 1);
        nicklist_update(n, w, NICK_QUERY, 0);
        quits += nicklist_update(n, w, NICK_REMOVE, 0) != 0;
    }
    double quit_ours = seconds_since(q0);
    auto q1 = std::chrono::steady_clock::now();
    for (int i : leaving) {
        std::string key = lower(big[i]);
        // Three lookups stand for the three separate nicklist_update calls, each of which is given
        // only the name.
        auto it = b.index.find(key);
        if (it != b.index.end())
            it->second.second = 1;
        it = b.index.find(key);
        it = b.index.find(key);
        if (it != b.index.end()) {
            // The set goes first, because the iterator it needs lives in the index entry erased
            // next.
            b.order.erase(it->second.first);
            b.index.erase(it);
        }
    }
    double quit_base = seconds_since(q1);
    printf("netsplit: 5,000 QUITs from 20,000 nicks (%d gone): ours %.4f s, std::set + unordered_map %.4f s, "
           "ratio %.2f\n",
           quits, quit_ours, quit_base, quit_base > 0 ? quit_ours / quit_base : 0.0);

    auto j0 = std::chrono::steady_clock::now();
    int joins = 0;
    for (int i : leaving)
        joins += nicklist_update(big[i].c_str(), w, NICK_ADD, 1) != 0;
    double join_ours = seconds_since(j0);
    auto j1 = std::chrono::steady_clock::now();
    for (int i : leaving) {
        // Everyone comes back with rank 1, as on the other side, whatever rank they had before the
        // split.
        Member m{1, lower(big[i])};
        if (b.index.find(m.key) == b.index.end())
            b.index[m.key] = {b.order.insert(m).first, 0};
    }
    double join_base = seconds_since(j1);
    printf("join storm: 5,000 JOINs into 20,000 nicks (%d in): ours %.4f s, std::set + unordered_map %.4f s, "
           "ratio %.2f\n",
           joins, join_ours, join_base, join_base > 0 ? join_ours / join_base : 0.0);
    // A wrong count in either storm, or a list or baseline that did not return to 20,000, turns
    // added into -1 and so the exit code into 1.
    if (quits != STORM || joins != STORM || w->nickCount != BIG || (int)b.order.size() != BIG)
        added = -1;
    nicklist_free_all(w);
    hash_clear(&w->nickHash, 1);
    win_list = nullptr;
    free(w);
    return added == NICKS ? 0 : 1;
}
