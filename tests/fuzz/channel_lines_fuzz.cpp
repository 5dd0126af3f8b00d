// Random NAMES, MODE, JOIN, PART, KICK, QUIT, NICK and CTCP lines into one channel, under
// random PREFIX and CHANMODES tables. After every line the channel's nick list, its list box
// and its hash hold the same nicks in the same order.
#include "core/hashtable.h"
#include "fuzz_util.h"

#include <cstdio>

#include "core/options.h"
#include "core/trace.h"
#include "display/nicklist.h"
#include "irc/channel.h"
#include "irc/engine.h"
#include "support/fake_listbox.h"
#include "support/fake_window.h"
#include "win/window.h"

namespace {

// Drives the channel code with generated server lines and compares three records of the same
// nicks. Each input first fills the connection's prefix and mode tables, then builds lines until
// its bytes run out. NAMES numerics go straight to the numeric handler and the rest through the
// dispatcher; both act on the #test window, which the seam callbacks make and close. The
// connection and the seam are built once and kept between inputs, so all windows are closed at the
// end of each input.
std::vector<fake_listbox::Item> &box = fake_listbox::items;

// The one fake list box is the channel's nick list: other windows (the channels list that a
// 321 reply opens, whose rows are a list box too) are not made, as when making one fails.
Window *create_window(const char *name, int kind, int subtype, ServerConnection *conn)
{
    if (kind != WIN_KIND_CHANNEL)
        return nullptr;
    // Each channel window gets the same handle, 1, and starts with the shared rows cleared, so
    // nothing from an earlier channel is compared with its nicks.
    Window *w = fake_window_record(name, kind, subtype, conn, (HWND)1);
    fake_listbox::clear();
    return w;
}
void close_window(HWND hwnd)
{
    // An unknown handle is ignored. Otherwise the rows go together with the record, since the one
    // box outlives every window.
    if (Window *w = win_find_by_hwnd(hwnd)) {
        win_free_record(w);
        fake_listbox::clear();
    }
}

void check(Window *w)
{
    nicklist_settle(w);
    int i = 0;
    for (TextLine *t = w->nickList; t; t = t->next, i++) {
        if (i >= (int)box.size())
            abort();
        // A row may show one character before the nick: "@alice" matches the record "alice"
        // through substr(1).
        const std::string &shown = box[i].text;
        if (shown != t->text && shown.substr(1) != t->text)
            abort();
        // The lookup must give this very record, not just an equal text, so two list entries with
        // the same nick abort here.
        if (hash_find(t->text, nullptr, &w->nickHash) != t)
            abort();
    }
    uint32_t in_hash = 0;
    for (uint32_t b = 0; b < w->nickHash.count; b++)
        for (HashItem *h = w->nickHash.buckets[b]; h; h = h->next)
            in_hash++;
    // The loop proves that each nick has its row and hash item; equal totals rule out leftovers.
    // Three nicks beside four rows pass the loop and fail here.
    if (i != (int)box.size() || in_hash != (uint32_t)i)
        abort();
}

const char *const nicks[] = {"alice", "bob", "Bob", "carol", "[x]", "a|b", "@", "+", "~q", "zed"};

std::string pick_nick(FuzzedDataProvider &in)
{
    // About half the picks come from the table, so later lines often hit nicks already present. It
    // includes names that differ only in case and names made of, or starting with, prefix symbols.
    if (in.ConsumeBool())
        return nicks[in.ConsumeIntegralInRange(0, 9)];
    return fuzz_text(in, 40);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ServerConnection *conn = nullptr;
    static IrcSeam seam;
    if (!conn) {
        options_reset_defaults();
        // Copying the system seam first keeps the entries that are not replaced below.
        seam = *irc_system_seam();
        seam.event_fire = [](ServerConnection *, Window *, ServerLine *, const char *, int, int, int *,
                             EventExtra *) { return 1; };
        seam.print_line = [](HWND, const char *, uint32_t) {};
        seam.add_line = [](HWND, const char *, uint32_t) {};
        seam.run_command = [](HWND, const char *, const char *, ServerConnection *) { return 1; };
        seam.create_window = create_window;
        seam.close_window = close_window;
        seam.set_caption = [](Window *, const char *) {};
        irc_set_seam(&seam);
        nicklist_set_seam(&fake_listbox::seam);
        conn = conn_create(nullptr);
        buf_copy(conn->nick, "alice");
        buf_copy(conn->network, "TestNet");
    }
    FuzzedDataProvider in(data, size);
    static const char *const prefixes[][2] = {{"@%+", "ohv"}, {"~&@%+", "qaohv"}, {"@+", "ov"}, {".@+", "qov"}};
    static const char *const chanmodes[] = {"bIe,k,l,imnpst", "beI,kfL,lj,psmntirRcOAQKVCuzNSMTGZ", "b,k,l,", ",,,"};
    int p = in.ConsumeIntegralInRange(0, 3);
    buf_copy(conn->prefix_symbols, prefixes[p][0]);
    buf_copy(conn->prefix_modes, prefixes[p][1]);
    conn->prefix_seen = 1;
    buf_copy(conn->chanmodes_text, chanmodes[in.ConsumeIntegralInRange(0, 3)]);
    conn->chanmodes_seen = 1;
    // Must follow the assignments above, because the tables are rebuilt from these texts. Symbols
    // and modes pair by position: in "@%+" with "ohv", % belongs to h.
    conn_reset_mode_tables(conn);

    // Every pass takes at least one byte in pick_nick, so the loop ends.
    while (in.remaining_bytes() > 0) {
        std::string who = pick_nick(in);
        std::string text;
        int kind = in.ConsumeIntegralInRange(0, 8);
        switch (kind) {
        case 0: text = ":" + who + "!u@h JOIN :#test"; break;
        case 1: text = ":alice!u@h JOIN :#test"; break;
        case 2: text = ":" + who + "!u@h PART #test :" + fuzz_text(in, 20); break;
        case 3: text = ":" + pick_nick(in) + "!u@h KICK #test " + who + " :r"; break;
        case 4: text = ":" + pick_nick(in) + "!u@h MODE #test " + fuzz_text(in, 60); break;
        case 5: text = ":srv 353 alice = #test :" + fuzz_text(in, 200); break;
        case 6: text = ":srv 366 alice #test :End"; break;
        case 7: text = ":" + who + "!u@h NICK :" + pick_nick(in); break;
        case 8: text = ":" + who + "!u@h PRIVMSG #test :\x01" + fuzz_text(in, 40) + "\x01"; break;
        }
        // This replaces the text but leaves kind as it was, and kind alone picks the path below.
        if (in.ConsumeBool())
            text = ":" + who + "!u@h QUIT :" + fuzz_text(in, 20);
        char buffer[BUF_LINE];
        buf_copy(buffer, text.c_str());
        if (kind == 5 || kind == 6) {
            // Zeroed memory leaves numeric at 0 when the line has no second word.
            ServerLine *line = (ServerLine *)calloc(1, sizeof(ServerLine));
            buf_copy(line->raw, buffer);
            line->conn = conn;
            irc_tokenize_line(line);
            if (line->words[1])
                line->numeric = atoi(line->words[1]);
            irc_on_channel_numeric(line);
            free(line);
        } else {
            irc_dispatch_line(buffer, conn);
        }
        // The own nick may change; keep joining as alice.
        buf_copy(conn_nick(conn), BUF_NAME, "alice");
        if (Window *w = win_find_by_name("#test", conn))
            check(w);
        trace_calls_clear();
        trace_notes_clear();
    }
    // Relies on close_window unlinking the head each time.
    while (win_list)
        close_window(win_list->hwnd);
    return 0;
}
