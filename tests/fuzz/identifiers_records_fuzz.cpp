// The nick, channel, window and line identifiers on hostile arguments while there are
// records to read: two channels of one connection sharing members (odd and over-long nicks
// join and leave with random ranks and selections), a text window whose lines are wrapped
// pieces, a list window and a window with recorded clicks. Each call gives a value of at most
// 4,150 characters or a pending error, never a crash or a read or write past a buffer.
#include "fuzz_util.h"

#include <map>

#include "core/text.h"
#include "core/textline.h"
#include "display/nicklist.h"
#include "extensions/filter.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"
#include "support/fake_window.h"
#include "win/window.h"

namespace {

// One list box per handle: each channel's nick list, and the list window's items.
struct RecFuzzItem {
    std::string text;
    intptr_t data;
    // Drawn again for every item at the start of a run, so no selection carries over.
    int sel;
};
std::map<HWND, std::vector<RecFuzzItem>> recfuzz_boxes;

// An unknown handle gets an empty box on first use, so no box has to be created beforehand.
std::vector<RecFuzzItem> &recfuzz_box(HWND h) { return recfuzz_boxes[h]; }
bool recfuzz_valid(HWND h, int i) { return i >= 0 && i < (int)recfuzz_box(h).size(); }

// A position of -1 appends. With 3 items, -1 becomes 3, and 0 to 3 are accepted; 4 aborts instead
// of being clamped, so a wrong position from the nick list code shows at once.
int recfuzz_insert(HWND h, int i, const char *t, intptr_t d)
{
    auto &v = recfuzz_box(h);
    if (i == -1)
        i = (int)v.size();
    if (i < 0 || i > (int)v.size())
        abort();
    v.insert(v.begin() + i, RecFuzzItem{t, d, 0});
    return i;
}
// Strict like the insert: removing an item that isn't there means the nick list and its box have
// drifted apart.
void recfuzz_remove(HWND h, int i)
{
    if (!recfuzz_valid(h, i))
        abort();
    recfuzz_box(h).erase(recfuzz_box(h).begin() + i);
}
int recfuzz_count(HWND h) { return (int)recfuzz_box(h).size(); }
int recfuzz_zero(HWND) { return 0; }
void recfuzz_restore(Window *, int, int) {}
int recfuzz_get_sel(HWND h, int i) { return recfuzz_valid(h, i) ? recfuzz_box(h)[(size_t)i].sel : 0; }
void recfuzz_set_sel(HWND h, int i, int on)
{
    if (recfuzz_valid(h, i))
        recfuzz_box(h)[(size_t)i].sel = on;
}
// A bad index reads as 99 here and as 0 for the selection, and the setters ignore it, so only
// insert and remove treat one as a failure.
intptr_t recfuzz_get_data(HWND h, int i) { return recfuzz_valid(h, i) ? recfuzz_box(h)[(size_t)i].data : 99; }
void recfuzz_set_data(HWND h, int i, intptr_t d)
{
    if (recfuzz_valid(h, i))
        recfuzz_box(h)[(size_t)i].data = d;
}
void recfuzz_redraw(HWND, int) {}
void recfuzz_item(HWND, int) {}
void recfuzz_window(Window *) {}
void recfuzz_show(Window *, int) {}
int recfuzz_visible(Window *) { return 1; }
// One unit per byte, so widths need no font and are the same on every run.
int recfuzz_width(Window *, const char *t) { return (int)strlen(t); }
void recfuzz_timer() {}
int recfuzz_pointer(Window *, int *x, int *y) { return *x = *y = 0; }
void recfuzz_geometry(Window *, int *a, int *b, int *c) { *a = *b = *c = 0; }

// The entries are matched by position. Several share a signature, such as recfuzz_redraw and
// recfuzz_item, so swapping them would still compile.
const NickListSeam recfuzz_seam = {
    recfuzz_insert,   recfuzz_remove, recfuzz_count,  recfuzz_zero,    recfuzz_zero,    recfuzz_restore,
    recfuzz_get_sel,  recfuzz_set_sel, recfuzz_get_data, recfuzz_set_data, recfuzz_redraw, recfuzz_item,
    recfuzz_window,   recfuzz_show,   recfuzz_visible, recfuzz_width,   recfuzz_timer,   recfuzz_pointer,
    recfuzz_geometry};

// Starts from the system's controls and replaces four of them, so that the list window's items
// come from the same boxes as the nick lists. Operations not replaced stay the system's.
FilterControlOps recfuzz_controls()
{
    FilterControlOps ops = filter_system_controls();
    ops.count = [](HWND h, int) { return recfuzz_count(h); };
    ops.get = [](HWND h, int, int i, char *out) {
        if (!recfuzz_valid(h, i))
            return 0;
        buf_copy(out, BUF_LINE, recfuzz_box(h)[(size_t)i].text.c_str());
        return 1;
    };
    ops.data = [](HWND h, int i) { return recfuzz_get_data(h, i); };
    ops.selected = [](HWND h, int i) { return recfuzz_get_sel(h, i); };
    return ops;
}

const char *const recfuzz_names[] = {
    "nick",  "opnick", "nopnick", "hnick", "nhnick", "vnick", "nvnick", "rnick", "comchan", "snick",
    "chan",  "line",   "fline",   "sline", "window", "editbox", "query", "click", "address", "ial",
    "ialchan", "level", "ulist",  "mode",  "color",  "getdot",  "inpoly", "onpoly", "mask",  "chat",
};
const char *const recfuzz_bare[] = {"$snicks", "$chan", "$nick", "$active", "$window", "$query"};
const char *const recfuzz_windows[] = {"#t", "#u", "#T", "@w", "@list", "@pic", "Status Window", "bob",
                                       "#none", "@", "@1", "@2", "@3", "*", "#*", "=bob", "",
                                       "\"#t\"", "-1", "-2", "-3", "0"};
const char *const recfuzz_props[] = {"pnick", "idle", "op", "text", "ln", "color", "state", "mode", "key",
                                     "limit", "ibl", "ial", "status", "cid", "type", "title", "x", "y",
                                     "owner", "help", "voice", "len", "addr", "address", "selstart",
                                     "wid", "hwnd", "dd"};
// The run below draws from these with a fixed upper index of 11, so that number must change with
// the size of this list.
const char *const recfuzz_nicks[] = {"alice", "o", "h", "v", "plain", "q", "Bob", "[x]", "a|b", "\x01", "é", ""};

struct RecFuzzWorld {
    ServerConnection conn{};
    Window *status = nullptr, *t = nullptr, *u = nullptr, *w = nullptr, *list = nullptr, *pic = nullptr;
};

// Builds the records on the first call and returns the same ones afterwards. Whatever a run
// changes in them is still there for the next, so a run has to undo its joins. The seam goes in
// before the first nicklist_update, because members are put into the boxes through it.
RecFuzzWorld &recfuzz_world()
{
    static RecFuzzWorld world;
    static int made = 0;
    if (made)
        return world;
    made = 1;
    ServerConnection &conn = world.conn;
    std::strcpy(conn.nick, "alice");
    std::strcpy(conn.prefix_symbols, "~&@%+");
    std::strcpy(conn.prefix_modes, "qaohv");
    conn_list = &conn;
    nicklist_set_seam(&recfuzz_seam);
    filter_controls = recfuzz_controls();
    world.status = fake_window_record("Status Window", WIN_KIND_STATUS, 0, &conn);
    conn.status_window = world.status->hwnd;
    // The boxes are keyed by handle, so the three windows with list items need different handles;
    // a shared one would mix their items.
    world.t = fake_window_record("#t", WIN_KIND_CHANNEL, 0, &conn, (HWND)(uintptr_t)0xB001);
    world.u = fake_window_record("#u", WIN_KIND_CHANNEL, 0, &conn, (HWND)(uintptr_t)0xB002);
    world.w = fake_window_record("@w", WIN_KIND_CUSTOM, 0, &conn);
    world.list = fake_window_record("@list", WIN_KIND_CUSTOM, 1, &conn, (HWND)(uintptr_t)0xB003);
    world.pic = fake_window_record("@pic", WIN_KIND_CUSTOM, 0, &conn);
    fake_window_record("bob", WIN_KIND_QUERY, 0, &conn);
    // The index counts in both prefix strings: 2 is '@' in "~&@%+" and 'o' in "qaohv", so the nick
    // o is an operator.
    const struct {
        const char *nick;
        int prefix;  // index into the prefixes, -1 none
    } members[] = {{"alice", -1}, {"q", 0}, {"o", 2}, {"h", 3}, {"v", 4}, {"plain", -1}};
    for (const auto &m : members) {
        int bits = m.prefix < 0 ? 1 : nicklist_prefix_bit(&conn, m.prefix);
        nicklist_update(m.nick, world.t, NICK_ADD, bits);
        // h joins only #t, so the two channels share five of the six members and differ in one.
        if (m.prefix != 3)
            nicklist_update(m.nick, world.u, NICK_ADD, bits);
    }
    // The literals are split because E is a hex digit: "\x02ERROR" would be read as one longer
    // escape.
    for (const char *text : {"first error line", "\x02" "ERROR" "\x02 in bold", "errand", "nothing"}) {
        int id = line_id_next();
        world.w->lines = list_append(world.w->lines, text, 1);
        // The head's prev is the last line of the list, here the one just appended.
        world.w->lines->prev->num1 = id;
    }
    // One id for all three pieces makes them a single wrapped line, unlike the four lines above
    // with an id each.
    int id = line_id_next();
    for (const char *piece : {"a wrapped ", "line joined ", "whole"}) {
        world.w->lines = list_append(world.w->lines, piece, 4);
        world.w->lines->prev->num1 = id;
    }
    for (const char *item : {"apple", "berry", "cherry"})
        recfuzz_insert(world.list->listHwnd, -1, item, 5);
    for (const char *xy : {"10,20", "30,40", "50,60"})
        world.pic->clicks = list_append(world.pic->clicks, xy, 0);
    return world;
}

// An argument: a window name (most often first), a nick, a small or any number, or any text.
std::string recfuzz_arg(FuzzedDataProvider &in, int first)
{
    // Five kinds are equally likely. For a later argument 0 turns into 4, so window names appear
    // only as the first argument and nicks take two chances in five after it.
    int kind = in.ConsumeIntegralInRange<int>(0, 4);
    if (kind == 0 && !first)
        kind = 4;
    switch (kind) {
    case 0:
        return recfuzz_windows[in.ConsumeIntegralInRange<size_t>(0, std::size(recfuzz_windows) - 1)];
    case 4:
        return recfuzz_nicks[in.ConsumeIntegralInRange<size_t>(0, std::size(recfuzz_nicks) - 1)];
    case 1:
        return std::to_string(in.ConsumeIntegralInRange<long long>(-3, 12));
    case 2:
        return std::to_string(in.ConsumeIntegral<long long>());
    default: {
        std::string a = fuzz_text(in, 1200);
        // The evaluator's "$+" and its commas are its own target's; here they would only
        // hide the handlers behind the join and argument rules.
        a.erase(std::remove(a.begin(), a.end(), ','), a.end());
        // Searches from the start again after each cut, because a cut can form a new pair: "$$++"
        // becomes "$+" and then nothing. Commas go first for the same reason, as "$,+" also leaves
        // "$+".
        for (size_t at; (at = a.find("$+")) != std::string::npos;)
            a.erase(at, 2);
        return a;
    }
    }
}

}  // namespace

// Changes the shared records, builds one identifier call as text, evaluates it in one of four
// windows and then takes the joined nicks out again. The order matters: the call must see the
// changed members and selections, and the removal must come last.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RecFuzzWorld &world = recfuzz_world();
    FuzzedDataProvider in(data, size);

    // Members come and go with random ranks; selections change in both nick lists.
    std::vector<std::string> joined;
    for (int n = in.ConsumeIntegralInRange<int>(0, 3); n > 0; n--) {
        std::string nick = in.ConsumeBool() ? recfuzz_nicks[in.ConsumeIntegralInRange<size_t>(0, 11)]
                                            : fuzz_text(in, 300);
        // A nick already in #t is skipped, not only to avoid a double join: it would be noted in
        // joined, and the cleanup would then remove a lasting member such as alice.
        if (nick.empty() || nicklist_find(world.t, nick.c_str(), nullptr))
            continue;
        // 1 to 63 gives any mix of the six lowest bits except none, so a member can hold several
        // ranks at once.
        int bits = in.ConsumeIntegralInRange<int>(1, 63);
        nicklist_update(nick.c_str(), world.t, NICK_ADD, bits);
        if (nicklist_find(world.t, nick.c_str(), nullptr))
            joined.push_back(nick);
    }
    for (HWND box : {world.t->listHwnd, world.u->listHwnd, world.list->listHwnd})
        for (auto &item : recfuzz_box(box))
            item.sel = in.ConsumeBool();

    std::string text;
    // One run in eight uses a name without brackets; the others build a call with 0 to 6
    // arguments.
    if (in.ConsumeIntegralInRange<int>(0, 7) == 7) {
        text = recfuzz_bare[in.ConsumeIntegralInRange<size_t>(0, std::size(recfuzz_bare) - 1)];
    } else {
        text = "$";
        text += recfuzz_names[in.ConsumeIntegralInRange<size_t>(0, std::size(recfuzz_names) - 1)];
        text += "(";
        int args = in.ConsumeIntegralInRange<int>(0, 6);
        for (int i = 0; i < args; i++)
            text += (i ? "," : "") + recfuzz_arg(in, i == 0);
        text += ")";
    }
    // The property may also follow a bare name, and half of the time it is free text of up to 40
    // characters that need not be a known property.
    if (in.ConsumeBool()) {
        text += ".";
        text += in.ConsumeBool() ? recfuzz_props[in.ConsumeIntegralInRange<size_t>(0, std::size(recfuzz_props) - 1)]
                                 : fuzz_text(in, 40);
    }
    Window *const places[] = {world.status, world.t, world.u, world.w};
    Window *place = places[in.ConsumeIntegralInRange<int>(0, 3)];
    std::vector<char> buf(BUF_LINE);
    buf_copy(buf.data(), BUF_LINE, text.c_str());
    // The text is evaluated in place: buf holds the call before and the value after. A null result
    // stands for an error and must leave buf empty.
    char *r = script_eval_text(place->hwnd, buf.data(), nullptr, nullptr, 0, -1, 0, nullptr, &world.conn);
    if (getenv("IDF_FUZZ_SHOW"))
        fprintf(stderr, "text: [%s] -> %s[%s]\n", text.c_str(), r ? "" : "error ", r ? buf.data() : "");
    if (r && std::strlen(buf.data()) > 4150)
        abort();
    if (!r && buf[0])
        abort();
    // A pending error left here would still be set when the next input runs.
    script_clear_error();

    // Brings #t back to its six lasting members, so a result does not depend on the inputs run
    // before it.
    for (const std::string &nick : joined)
        nicklist_update(nick.c_str(), world.t, NICK_REMOVE, 0);
    return 0;
}
