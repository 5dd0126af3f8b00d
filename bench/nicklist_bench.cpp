// A NAMES burst of 5,000 nicks (a tenth operators, a fifth voiced) added to a channel's nick
// list with coloured-nick rules on, against a std::multiset ordered the same way plus an
// unordered_map index, measured in the same run. Prints times and their ratio.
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
#include "shell/window.h"

namespace {

constexpr int NICKS = 5000;

std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c + 32);
    return s;
}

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
        snprintf(n, sizeof n, "%cick%05d", "NnMmAa"[(i * 7) % 6], (i * 7919) % 100000);
        nicks.push_back(n);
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
    hash_clear(&w->nickHash, 1);
    win_list = nullptr;
    free(w);
    cnick_free_all();
    return added == NICKS ? 0 : 1;
}
