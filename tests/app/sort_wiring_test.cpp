// The sorts whose order reads other parts' records: the comparators that the start-up wiring
// registers for their list types (servers, /filter lines, $sorttok tokens, script files, the
// channels folder), and the sorts of windows, notify entries and timers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/sort.h"
#include "core/textline.h"
#include "core/trace.h"
#include "dialogs/services.h"
#include "events/services.h"
#include "extensions/services.h"
#include "irc/services.h"
#include "net/services.h"
#include "win/window.h"
#include "support/sort_lines.h"

namespace {

using Lines = SortLines;
using Texts = std::vector<std::string>;

// Groups are compared ignoring case, so xnet and XNet form one block. Inside it the two
// descriptions with "random server" as adjacent words lead, then the one that has both words
// apart, then Alpha server. An empty GROUP counts the same as none: both such lines end up behind
// the named groups, where "Another one" goes before "NoGroup" although it was entered later.
TEST(SortCompareLines, ServersGroupedRandomServerFirst)
{
    Lines l({
        "Alpha serverSERVER:a.x.net:6667GROUP:XNet",
        "NoGroupSERVER:n.z.net:6667",
        "Beta SERVER:b.y.net:6667GROUP:YNet",
        "EU random serverSERVER:r.x.net:6667GROUP:xnet",
        "Random EU serverSERVER:q.x.net:6667GROUP:XNet",
        "Another oneSERVER:c.z.net:6667GROUP:",
        "Zed Random ServerSERVER:z.x.net:6667GROUP:XNet",
    });
    l.sort(SORT_SERVERS);
    EXPECT_EQ(l.texts(), (Texts{
                             "EU random serverSERVER:r.x.net:6667GROUP:xnet",
                             "Zed Random ServerSERVER:z.x.net:6667GROUP:XNet",
                             "Random EU serverSERVER:q.x.net:6667GROUP:XNet",
                             "Alpha serverSERVER:a.x.net:6667GROUP:XNet",
                             "Beta SERVER:b.y.net:6667GROUP:YNet",
                             "Another oneSERVER:c.z.net:6667GROUP:",
                             "NoGroupSERVER:n.z.net:6667",
                         }));
}

// /filter lines: column offset in num1, end character in num6, flags in num2.
struct FilterLines : Lines {
    // Sets by hand the fields that the filter comparator reads, with the same flags on every line.
    // The column starts after the first blank, and the blank in num6 ends it.
    FilterLines(std::initializer_list<const char *> texts, int flags) : Lines(texts)
    {
        for (TextLine *n = head; n; n = n->next) {
            const char *blank = strchr(n->text, ' ');
            // The offset is zero-based: "a 10" has its blank at 1 and gets 2, the place of the
            // "1". A line without a blank gets 0, so the whole line is its column. The empty line
            // has to be tested first, because it has no blank either and would get 0 instead of
            // -1.
            n->num1 = !n->text[0] ? -1 : blank ? blank - n->text + 1 : 0;
            n->num6 = ' ';
            n->num2 = flags;
        }
    }
};

// Covers the numeric and the text column, each forward and reversed. What has no usable column,
// text under the numeric flag or an empty line, stays at the end in both directions.
TEST(SortCompareLines, FilterColumns)
{
    FilterLines numeric({"a 10", "b x", "c -5"}, SORT_FILTER_NUMERIC);
    numeric.sort(SORT_FILTER);
    EXPECT_EQ(numeric.texts(), (Texts{"c -5", "a 10", "b x"}));
    // Reversing turns only the numbers round: 10 now precedes -5, but "b x" is still last. A
    // comparator that merely negated its result would bring it to the front.
    FilterLines reverse({"a 10", "b x", "c -5"}, SORT_FILTER_NUMERIC | SORT_FILTER_REVERSE);
    reverse.sort(SORT_FILTER);
    EXPECT_EQ(reverse.texts(), (Texts{"a 10", "c -5", "b x"}));
    // Signs and fractions are read, so +9.5 falls between 9 and 10; comparing as text would put 10
    // before 9.
    FilterLines numbers({"a 9", "b 10", "c +9.5", "d 10", "e 9"}, SORT_FILTER_NUMERIC);
    numbers.sort(SORT_FILTER);
    EXPECT_EQ(numbers.texts(), (Texts{"a 9", "e 9", "c +9.5", "b 10", "d 10"}));

    FilterLines text({"1 pear x", "2 Apple z", "", "3 apple y", "4 fig"}, 0);
    text.sort(SORT_FILTER);
    // The column is cut at the next blank; equal columns compare the rest of the line.
    EXPECT_EQ(text.texts(), (Texts{"3 apple y", "2 Apple z", "4 fig", "1 pear x", ""}));
    FilterLines text_rev({"1 pear", "", "2 apple"}, SORT_FILTER_REVERSE);
    text_rev.sort(SORT_FILTER);
    EXPECT_EQ(text_rev.texts(), (Texts{"1 pear", "2 apple", ""}));
}

// The alias is process-wide state, so the steps build on each other: install it, sort without a
// connection, clear it, then sort with the flag set but nothing installed. Both sorts must give
// the plain column order a, b, c.
TEST(SortCompareLines, FilterAliasComparator)
{
    ASSERT_EQ(sort_alias_install("cmp", nullptr), 1);
    EXPECT_EQ(sort_alias_running(), 0);
    trace_calls_clear();
    // Without a connection to evaluate for, the comparator cannot run: the columns decide.
    FilterLines l({"1 b", "2 a", "3 c"}, SORT_FILTER_ALIAS);
    l.sort(SORT_FILTER);
    EXPECT_EQ(l.texts(), (Texts{"2 a", "1 b", "3 c"}));
    // The alias has to go before the second half, which needs the flag without an alias, and it
    // would otherwise stay installed for later tests. The call record is emptied too, so that the
    // check for script_eval_text covers the second sort alone.
    sort_alias_clear();
    trace_calls_clear();
    // Without an installed alias the flag falls back to the column order.
    FilterLines plain({"1 b", "2 a", "3 c"}, SORT_FILTER_ALIAS);
    plain.sort(SORT_FILTER);
    EXPECT_FALSE(trace_was_called("script_eval_text"));
    EXPECT_EQ(plain.texts(), (Texts{"2 a", "1 b", "3 c"}));
    // An empty name is refused with 0, where a real name returned 1.
    EXPECT_EQ(sort_alias_install("", nullptr), 0);
}

// $sorttok lines carry their mode in tag. Each line gets the same value, so it does not matter
// which of two compared lines the comparator takes it from.
struct TokenLines : Lines {
    TokenLines(std::initializer_list<const char *> texts, int mode) : Lines(texts)
    {
        for (TextLine *n = head; n; n = n->next)
            n->tag = mode;
    }
};

TEST(SortCompareLines, SortTokModes)
{
    TokenLines numeric({"10", "9", "-1", "x", "2.5"}, SORT_TOK_NUMERIC);
    numeric.sort(SORT_TOKENS);
    EXPECT_EQ(numeric.texts(), (Texts{"-1", "x", "2.5", "9", "10"}));  // text reads as 0
    // Letters go before digits in this mode, the reverse of their character codes.
    TokenLines alnum({"b", "2", "a", "1"}, SORT_TOK_ALPHANUMERIC);
    alnum.sort(SORT_TOKENS);
    EXPECT_EQ(alnum.texts(), (Texts{"a", "b", "1", "2"}));
    // With SORT_TOKENS "a" and "A" are equal and appear in the order they were entered. The same
    // input under SORT_TOKENS_CS below goes by character code, with both capitals first.
    TokenLines alpha({"b", "B", "a", "A"}, SORT_TOK_ALPHA);
    alpha.sort(SORT_TOKENS);
    EXPECT_EQ(alpha.texts(), (Texts{"a", "A", "b", "B"}));
    TokenLines alpha_cs({"b", "B", "a", "A"}, SORT_TOK_ALPHA);
    alpha_cs.sort(SORT_TOKENS_CS);
    EXPECT_EQ(alpha_cs.texts(), (Texts{"A", "B", "a", "b"}));
    TokenLines reverse({"1", "3", "2", "3"}, SORT_TOK_NUMERIC | SORT_TOK_REVERSE);
    reverse.sort(SORT_TOKENS);
    EXPECT_EQ(reverse.texts(), (Texts{"3", "3", "2", "1"}));
    // Mode 0 asks for no order at all, so "b" stays in front of "a".
    TokenLines none({"b", "a"}, 0);
    none.sort(SORT_TOKENS);
    EXPECT_EQ(none.texts(), (Texts{"b", "a"}));

    // Prefix mode needs the connection, since a nick's rank is the place of its first character in
    // prefix_symbols: ~ is 0, @ is 1, % is 2 and + is 3. Nicks without a prefix follow, and equal
    // ranks go by name, so @alice precedes @op.
    auto conn = std::make_unique<ServerConnection>();
    strcpy(conn->prefix_symbols, "~@%+");
    TokenLines nicks({"+v", "bob", "@op", "%half", "@alice", "~q", "Al"}, SORT_TOK_PREFIX);
    nicks.sort(SORT_TOKENS, conn.get());
    EXPECT_EQ(nicks.texts(), (Texts{"~q", "@alice", "@op", "%half", "+v", "Al", "bob"}));
}

// The line texts are just indexes into defs, so the expected "2, 1, 3, 0, 4" reads as aliases, the
// two popup files, remote and users. The comparator has to take its order from the ScriptFile
// records, not from the texts.
TEST(SortCompareLines, ScriptFilesAliasPopupRemote)
{
    ScriptFile files[5] = {};
    const struct { const char *path; int kind, popup_kind; } defs[] = {
        {"remote.qbs", 2, 0}, {"b-popups.ini", 4, 2}, {"aliases.ini", 3, 0}, {"a-popups.ini", 4, 2}, {"users.ini", 0, 0},
    };
    Lines l({"0", "1", "2", "3", "4"});
    int i = 0;
    for (TextLine *n = l.head; n; n = n->next, i++) {
        strcpy(files[i].path, defs[i].path);
        files[i].kind = defs[i].kind;
        files[i].popup_kind = defs[i].popup_kind;
        // The line holds its record's address as an integer. The files array must therefore
        // outlive the sort and must not move.
        n->num9 = reinterpret_cast<intptr_t>(&files[i]);
    }
    // With popup kind 1 against 2, b-popups.ini has to come before a-popups.ini, which shows that
    // the kind outranks the file name.
    files[1].popup_kind = 1;  // b-popups.ini is of an earlier popup kind
    l.sort(SORT_SCRIPT_FILES);
    EXPECT_EQ(l.texts(), (Texts{"2", "1", "3", "0", "4"}));
}

// The host between "SERVER:" and the port is looked up in the success list, where blanks and case
// do not count: " C.NET ,9" matches c.net. The unlisted a.net moves behind the listed hosts.
TEST(SortCompareLines, ServerRotationFollowsTheSuccessList)
{
    Lines rotation({"ASERVER:a.net:6667GROUP:G", "BSERVER:b.net:6667GROUP:G", "CSERVER:c.net:6667GROUP:G"});
    rotation.sort(SORT_ROTATION);  // no success list: nothing moves
    EXPECT_EQ(rotation.texts()[0], "ASERVER:a.net:6667GROUP:G");
    Lines list({" C.NET ,9", "b.net,4"});
    servers_success_list = list.head;
    rotation.sort(SORT_ROTATION);
    EXPECT_EQ(rotation.texts(), (Texts{"CSERVER:c.net:6667GROUP:G", "BSERVER:b.net:6667GROUP:G", "ASERVER:a.net:6667GROUP:G"}));
    // The global points into a local list that is about to be destroyed, so it must be cleared
    // before the test ends.
    servers_success_list = nullptr;
}

TEST(SortCompareLines, ChannelsFolderPutsFoldersFirstThenChannels)
{
    // Folders (field 7, quoted, cut at a backslash) before none, ignoring case; then channels.
    Lines l({"#b", "#c,,,,,,\"Zed\"", "#A key,desc", "#d,,,,,,\"abc\\sub\"", " #a2"});
    // "abc" goes before "Zed" only because case is ignored. Among entries without a folder, the
    // key after "#A" and the blank before "#a2" are left out of the comparison.
    l.sort(SORT_CHANFOLDER);
    EXPECT_EQ(l.texts(), (Texts{"#d,,,,,,\"abc\\sub\"", "#c,,,,,,\"Zed\"", "#A key,desc", " #a2", "#b"}));

    // Entries equal in folder and channel (ignoring case) keep their order, either way round.
    Lines same({"#x,\"1\",,,,,Fav", "#z", "#X,\"2\",,,,,fav", "#x,\"3\",,,,,\"FAV\""});
    same.sort(SORT_CHANFOLDER);
    EXPECT_EQ(same.texts(), (Texts{"#x,\"1\",,,,,Fav", "#X,\"2\",,,,,fav", "#x,\"3\",,,,,\"FAV\"", "#z"}));
    // The numbers in the second field only mark the entries. Entering them as 3, 2, 1 and getting
    // 3, 2, 1 back shows that this field is not used to break ties.
    Lines back({"#x,\"3\",,,,,\"FAV\"", "#X,\"2\",,,,,fav", "#x,\"1\",,,,,Fav"});
    back.sort(SORT_CHANFOLDER);
    EXPECT_EQ(back.texts(), (Texts{"#x,\"3\",,,,,\"FAV\"", "#X,\"2\",,,,,fav", "#x,\"1\",,,,,Fav"}));
}

// A field is cut differently by its place: the channel and field 3 end at their first blank, while
// the description keeps its words and has double blanks merged. Quotes protect the comma in "Fold,
// er", and the backslash ends the folder name. An unclosed quote makes its own field and the
// following one count as missing.
TEST(ChannelsFolderField, FieldsAreQuotedCutAndTrimmed)
{
    const struct {
        const char *entry;
        int field;
        int found;
        const char *out;
    } cases[] = {{"#chan key,my  desc , k3 x,net1,1,,\"Fold, er\\sub\"", 1, 1, "#chan"},
                 {"#chan key,my  desc , k3 x,net1,1,,\"Fold, er\\sub\"", 2, 1, "my desc"},
                 {"#chan key,my  desc , k3 x,net1,1,,\"Fold, er\\sub\"", 3, 1, "k3"},
                 {"#chan key,my  desc , k3 x,net1,1,,\"Fold, er\\sub\"", 7, 1, "Fold, er"},
                 {"#only", 2, 0, ""},
                 {"#x,\"open", 2, 0, ""},
                 {"#x,\"open", 3, 0, ""},
                 {"#x,,,,,,F", 7, 1, "F"},
                 {"#x", 8, 0, ""}};
    for (const auto &c : cases) {
        // The buffer starts with text in it, so a field that is not found must be seen to empty it
        // as well as return 0.
        char out[BUF_LINE] = "junk";
        EXPECT_EQ(c.found, chanfolder_field(c.entry, c.field, out)) << c.entry << " " << c.field;
        EXPECT_STREQ(c.out, out) << c.entry << " " << c.field;
    }
}

// ---- Windows ----

struct Windows : ::testing::Test {
    // The fixture owns the windows and connections through pointers, so their addresses stay valid
    // while the vectors grow and the sorted lists link to them.
    std::vector<std::unique_ptr<Window>> owned;
    std::vector<std::unique_ptr<ServerConnection>> conns;
    int64_t next_serial = 1;

    ServerConnection *conn(int id)
    {
        conns.push_back(std::make_unique<ServerConnection>());
        conns.back()->id = id;
        return conns.back().get();
    }
    // The serial rises with each call, so creation order is the order of the win() calls, whatever
    // order the windows are later passed in.
    Window *win(const char *name, int kind, int subtype, ServerConnection *c, int unbound = 0)
    {
        owned.push_back(std::make_unique<Window>());
        Window *w = owned.back().get();
        strcpy(w->name, name);
        w->kind = kind;
        w->subtype = subtype;
        w->connection = c;
        w->unbound = unbound;
        w->serial = next_serial++;
        return w;
    }
    // Links the windows afresh on each call, overwriting the next pointers left by an earlier
    // sort. One test can therefore sort the same windows, or some of them, several times.
    std::vector<std::string> sorted(std::vector<Window *> list)
    {
        Window *head = nullptr, **tail = &head;
        for (Window *w : list) {
            *tail = w;
            tail = &w->next;
        }
        *tail = nullptr;
        // The head must be taken from the return value, as a different window may now be first.
        head = window_list_sort(head);
        std::vector<std::string> names;
        for (Window *w = head; w; w = w->next)
            names.push_back(w->name);
        return names;
    }
    void SetUp() override { option_set(OPT_WINDOW_ORDER_ALPHA, 0); }
    void TearDown() override
    {
        // This only drops the pointer and frees nothing, so a test that builds an order list has
        // to free it itself.
        window_order_list = nullptr;
        option_set(OPT_WINDOW_ORDER_ALPHA, 0);
    }
};

TEST_F(Windows, ConnectionsKindsAndCreationOrder)
{
    ServerConnection *c1 = conn(1), *c2 = conn(2);
    // The custom window is created first and the status window last on this connection, so an
    // order by kind cannot be mistaken for one by creation. The channels #b and #a show that
    // creation decides within one kind.
    Window *custom = win("@custom", 9, 0, c1);
    Window *chanlist = win("Channels List", 4, 0, c1);
    Window *send = win("Send bob f.txt", 3, 1, c1);
    Window *get = win("Get bob g.txt", 3, 2, c1);
    Window *chat = win("Chat bob", 2, 3, c1);
    Window *message = win("Message Window", 2, 2, c1);
    Window *query = win("zed", 2, 1, c1);
    Window *chan_b = win("#b", 1, 0, c1);
    Window *chan_a = win("#a", 1, 0, c1);
    Window *status1 = win("Status Window", 0, 0, c1);
    Window *other = win("#other", 1, 0, c2);
    Window *status2 = win("Status Window 2", 0, 0, c2);
    Window *loose = win("#unbound", 1, 0, nullptr, 1);
    EXPECT_EQ(sorted({loose, custom, other, chanlist, send, status2, get, chat, message, query, chan_b, chan_a, status1}),
              (Texts{"Status Window", "#b", "#a", "zed", "Message Window", "Chat bob", "Send bob f.txt",
                     "Get bob g.txt", "Channels List", "@custom", "Status Window 2", "#other", "#unbound"}));
    // Two status windows go by creation, whatever their connections.
    EXPECT_LT(sort_compare_windows(status1, status2), 0);
    EXPECT_GT(sort_compare_windows(status2, status1), 0);
}

TEST_F(Windows, AlphabeticalOptionAndTransferWindows)
{
    ServerConnection *c = conn(1);
    Window *b = win("#B", 1, 0, c);
    Window *a = win("#a", 1, 0, c);
    Window *q2 = win("amy", 2, 1, c);
    Window *q1 = win("Zed", 2, 1, c);
    EXPECT_EQ(sorted({q1, a, q2, b}), (Texts{"#B", "#a", "amy", "Zed"}));  // creation order
    // Now #a passes #B, though #B is older. Case is ignored, or "Zed" would come before "amy".
    option_set(OPT_WINDOW_ORDER_ALPHA, 1);
    EXPECT_EQ(sorted({q1, a, q2, b}), (Texts{"#a", "#B", "amy", "Zed"}));
    // Transfer windows without a transfer record fall back to creation order.
    trace_calls_clear();
    // The alphabetical option is still on, yet "Send z" stays first as the older window: names do
    // not order transfer windows.
    Window *s2 = win("Send z", 3, 1, c);
    Window *s1 = win("Send a", 3, 1, c);
    EXPECT_EQ(sorted({s1, s2}), (Texts{"Send z", "Send a"}));
    // With their records they go by the start of the transfer.
    DccSend later{}, earlier{};
    // The handles are made-up values that only tie each window to the record with the same hwnd.
    s1->hwnd = (HWND)(uintptr_t)0x51;
    s2->hwnd = (HWND)(uintptr_t)0x52;
    later.hwnd = s2->hwnd;
    later.start_time = 200;
    earlier.hwnd = s1->hwnd;
    earlier.start_time = 100;
    // The later transfer heads the list, so the result must come from start_time, 100 before 200,
    // and not from the place in dcc_sends.
    later.next = &earlier;
    dcc_sends = &later;
    EXPECT_EQ(sorted({s2, s1}), (Texts{"Send a", "Send z"}));
    dcc_sends = nullptr;
}

TEST_F(Windows, UserOrderList)
{
    ServerConnection *c = conn(1);
    Window *chan_a = win("#a", 1, 0, c);
    Window *chan_b = win("#b", 1, 0, c);
    Window *chan_c = win("#c", 1, 0, c);
    Window *query = win("bob", 2, 1, c);
    Window *custom = win("@log", 9, 0, c);
    // Each item is a text with a pair of numbers. For a group the pair equals the kind and subtype
    // given to win(), such as 2 and 1 for queries; a window name has 0 and 0. The second number is
    // set through head->prev, which reaches the line just appended.
    auto order = [](std::initializer_list<std::pair<const char *, std::pair<int, int>>> items) {
        TextLine *head = nullptr;
        for (const auto &item : items) {
            head = list_append(head, item.first, item.second.first);
            head->prev->num1 = item.second.second;
        }
        return head;
    };

    // A listed name goes before everything else of its connection.
    window_order_list = order({{"@log", {0, 0}}});
    EXPECT_EQ(sorted({chan_a, query, custom}), (Texts{"@log", "#a", "bob"}));
    list_free(&window_order_list);

    // Groups: queries before channels, and a listed channel after the other channels.
    window_order_list = order({{"Query Windows", {2, 1}}, {"Channel Windows", {1, 0}}, {"#a", {0, 0}}});
    EXPECT_EQ(sorted({chan_a, chan_b, query, chan_c, custom}), (Texts{"bob", "#b", "#c", "#a", "@log"}));
    list_free(&window_order_list);

    // A name listed before its group's item goes first.
    window_order_list = order({{"#c", {0, 0}}, {"Channel Windows", {1, 0}}});
    EXPECT_EQ(sorted({chan_a, chan_b, chan_c}), (Texts{"#c", "#a", "#b"}));
    list_free(&window_order_list);
}

// Nicks are compared ignoring case; by character code "Bob" would come before "alice".
TEST(OtherListSorts, NotifyEntriesByNick)
{
    std::vector<std::unique_ptr<NotifyEntry>> entries;
    NotifyEntry *head = nullptr, **tail = &head;
    for (const char *nick : {"zed", "Bob", "alice", "bob"}) {
        entries.push_back(std::make_unique<NotifyEntry>());
        strcpy(entries.back()->nick, nick);
        *tail = entries.back().get();
        tail = &(*tail)->next;
    }
    std::vector<std::string> names;
    for (NotifyEntry *e = notify_list_sort(head); e; e = e->next)
        names.push_back(e->nick);
    EXPECT_EQ(names, (Texts{"alice", "Bob", "bob", "zed"}));
}

// "b" and "A" share time 5 and are entered with "b" first, so the name has to decide between them.
TEST(OtherListSorts, TimersByTimeThenName)
{
    std::vector<std::unique_ptr<ScriptTimer>> timers;
    ScriptTimer *head = nullptr, **tail = &head;
    const struct { const char *name; int64_t time; } defs[] = {{"b", 5}, {"late", 9}, {"A", 5}, {"first", 1}};
    for (const auto &d : defs) {
        timers.push_back(std::make_unique<ScriptTimer>());
        strcpy(timers.back()->name, d.name);
        timers.back()->time = d.time;
        *tail = timers.back().get();
        tail = &(*tail)->next;
    }
    std::vector<std::string> names;
    for (ScriptTimer *t = timer_list_sort(head); t; t = t->next)
        names.push_back(t->name);
    EXPECT_EQ(names, (Texts{"first", "A", "b", "late"}));
}

}  // namespace
