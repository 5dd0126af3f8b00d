// Nick operation sequences on one channel: adds with rank deltas, removals, queries,
// departure marks, mode and nick changes under the carry flags, NAMES refreshes, odd and
// over-long names. After every step the list, the list box and the hash hold the same nicks
// in the same order, the order is by rank, then by name, and each nick's position is its
// place in the list.
#include "core/hashtable.h"
#include "fuzz_util.h"

#include <cstdlib>

#include "core/options.h"
#include "display/cnick.h"
#include "display/nicklist.h"
#include "irc/services.h"
#include "support/fake_listbox.h"
#include "win/window.h"

namespace {

std::vector<fake_listbox::Item> &box = fake_listbox::items;

int rank(int bits)
{
    return bits & 8 ? 3 : bits & 4 ? 2 : bits & 2 ? 1 : 0;
}

std::string lower(const char *s)
{
    std::string out = s;
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c + 32);
    return out;
}

void check(Window *w)
{
    nicklist_settle(w);
    int i = 0;
    const TextLine *prev = nullptr;
    for (TextLine *t = w->nickList; t; t = t->next, i++) {
        if (i >= (int)box.size())
            abort();
        const std::string &shown = box[i].text;
        if (shown != t->text && shown.substr(1) != t->text)
            abort();
        if (hash_find(t->text, nullptr, &w->nickHash) != t)
            abort();
        // The positions index answers the list's own order.
        int index = -1;
        if (nicklist_find(w, t->text, &index) != t || index != i)
            abort();
        if (prev && (rank((int)prev->tag) < rank((int)t->tag) ||
                     (rank((int)prev->tag) == rank((int)t->tag) && lower(prev->text) > lower(t->text))))
            abort();
        prev = t;
    }
    uint32_t in_hash = 0;
    for (uint32_t b = 0; b < w->nickHash.count; b++)
        for (HashItem *h = w->nickHash.buckets[b]; h; h = h->next)
            in_hash++;
    if (i != (int)box.size() || in_hash != (uint32_t)i)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ServerConnection conn{};
    static Window *w = nullptr;
    if (!w) {
        options_reset_defaults();
        strcpy(conn.prefix_symbols, "@%+");
        conn_list = &conn;
        w = (Window *)calloc(1, sizeof(Window));
        w->kind = WIN_KIND_CHANNEL;
        w->connection = &conn;
        w->listHwnd = (HWND)1;
        hash_init(&w->nickHash, 99);
        win_list = w;
        nicklist_set_seam(&fake_listbox::seam);
        cnick_parse(cnick_new(), "a*,4,@");
    }
    FuzzedDataProvider in(data, size);
    option_set(OPT_CNICK_ON, in.ConsumeBool());
    const char *pool[] = {"al", "AL", "bob", "Bob", "cy", "[x]", "a|b", "_", "\x01", "é"};
    while (in.remaining_bytes() > 0) {
        int op = in.ConsumeIntegralInRange(0, 7);
        std::string nick;
        if (in.ConsumeBool())
            nick = pool[in.ConsumeIntegralInRange(0, 9)];
        else
            nick = in.ConsumeRandomLengthString(300).c_str();
        int value = in.ConsumeIntegralInRange(-9, 9);
        switch (op) {
        case 0:
            nicklist_update(nick.c_str(), w, NICK_REMOVE, 0);
            break;
        case 1:
            nicklist_update(nick.c_str(), w, NICK_ADD, value);
            break;
        case 2:
            nicklist_names_add(nick.c_str(), w, value);  // waits for the list box during a listing
            break;
        case 3:
            nicklist_update(nick.c_str(), w, NICK_QUERY, value);
            nicklist_update(nick.c_str(), w, NICK_DEPART, value);
            break;
        case 4: {
            // A mode change: removal and re-adding under carry 1.
            conn.nicklist_keep_selection = 1;
            nicklist_update(nick.c_str(), w, NICK_ADD, value ? value : 2);
            conn.nicklist_keep_selection = 0;
            break;
        }
        case 5: {
            conn.nicklist_keep_selection = 2;
            int bits = nicklist_update(nick.c_str(), w, NICK_REMOVE, 0);
            std::string renamed = pool[in.ConsumeIntegralInRange(0, 9)];
            if (bits)
                nicklist_update(renamed.c_str(), w, NICK_ADD, bits);
            conn.nicklist_keep_selection = 0;
            break;
        }
        case 6:
            nicklist_names_begin(w);
            break;
        case 7:
            nicklist_names_end(w);
            nicklist_mark_all();
            nicklist_recolour_marked();
            break;
        }
        // An entry left without any bit is no member: the handlers remove such nicks.
        for (TextLine *t = w->nickList; t; t = t->next)
            if (t->tag == 0) {
                std::string gone = t->text;
                nicklist_update(gone.c_str(), w, NICK_REMOVE, 0);
                break;
            }
        check(w);
        nicklist_decorate_nick(w, in.ConsumeIntegralInRange(0, 2), nick.c_str(), &conn);
    }
    nicklist_names_end(w);
    nicklist_free_all(w);
    fake_listbox::clear();
    return 0;
}
