// The channel and nick identifiers read the records the engine keeps: a channel joined
// through real server lines, its nick list and list box, the address list, the users file
// and the mode changes of a MODE event.
#include "irc/channel_fixture.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <strings.h>
#include <vector>

#include "identifiers/idf_fixture.h"
#include "core/settings.h"
#include "core/temp_name.h"
#include "events/event.h"
#include "events/scripts.h"
#include "identifiers/builtins.h"
#include "identifiers/services.h"
#include "script/services.h"

namespace {

// Extends the channel fixture with a status window, a five-rank server, a temporary folder for
// users files and a list of printed errors. Tests feed server lines through line() or numeric()
// and then read the records back through eval() or table().
struct ChanIdf : ChannelTest {
    std::filesystem::path folder;
    // Stays null unless users() loaded a file; TearDown unloads it in that case.
    ScriptFile *users_file = nullptr;
    std::vector<std::string> errors;
    // The printer is a lambda without captures, so it finds the running fixture through this
    // pointer, which has to be set before anything prints.
    inline static ChanIdf *self = nullptr;

    void SetUp() override
    {
        ChannelTest::SetUp();
        self = this;
        script_print = [](HWND, const char *t, uint32_t) { self->errors.push_back(t); };
        Window *status = irc_seam()->create_window("Status Window", WIN_KIND_STATUS, 0, conn);
        conn->status_window = status->hwnd;
        buf_copy(conn->nick, "alice");
        // Announces the ranks q, a, o, h and v with their symbols. It has to arrive before a test
        // joins, because the prefixes in the nick list are read by it.
        line(":srv 005 alice PREFIX=(qaohv)~&@%+ CHANTYPES=# :are supported");
        folder = std::filesystem::temp_directory_path() / temp_unique_name("chanidf");
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // The file is unloaded while its folder still exists; removal comes after.
        if (users_file)
            remote_unload_file(users_file, 1);
        // With an error code argument remove_all reports a failure there instead of throwing out
        // of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        // Replaces the printer that writes into this fixture's errors, as the fixture is about to
        // be destroyed.
        script_print = [](HWND w, const char *t, uint32_t c) { win_print_line(w, t, c); };
        script_clear_error();
        ChannelTest::TearDown();
    }
    void users(const std::string &text)
    {
        std::filesystem::path p = folder / "users.txt";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is loaded.
        std::ofstream(p) << text;
        users_file = remote_load_file(p.string().c_str(), 0, 9999, nullptr);
        ASSERT_NE(nullptr, users_file);
    }
    // Evaluates in the given window, or in the status window when none is given. The pending
    // script error is cleared afterwards so that a failure does not reach the next call; messages
    // already collected in errors remain.
    std::string eval(const std::string &text, Window *in = nullptr)
    {
        char buffer[BUF_LINE];
        buf_copy(buffer, text.c_str());
        HWND w = in ? in->hwnd : conn->status_window;
        char *r = script_eval_text(w, buffer, nullptr, nullptr, 0, 0, 0, nullptr, conn);
        script_clear_error();
        return r ? r : "<failed>";
    }
    struct Case {
        const char *text, *want;
    };
    void table(const std::vector<Case> &cases, Window *in = nullptr)
    {
        for (const Case &c : cases)
            EXPECT_EQ(c.want, eval(c.text, in)) << c.text;
    }
    // Replaces the whole selection, so an empty list deselects everybody. The index reported by
    // nicklist_find is used directly in the list box, which requires both to hold the members in
    // the same order.
    void select(Window *w, std::initializer_list<const char *> nicks)
    {
        auto &items = FakeListBox::of(w->listHwnd);
        for (auto &item : items)
            item.sel = 0;
        for (const char *n : nicks) {
            int index = -1;
            ASSERT_NE(nullptr, nicklist_find(w, n, &index)) << n;
            FakeListBox::set_sel(w->listHwnd, index, 1);
        }
    }
};

TEST_F(ChanIdf, NickListFiltersCountAndPickByRank)
{
    // The names arrive unsorted but are numbered by rank and then by name: q, o, h, v, alice,
    // plain. That is why alice is fifth.
    Window *t = joined("alice ~q @o %h +v plain");
    ASSERT_NE(nullptr, t);
    // The third argument names the ranks to include and the fourth those to leave out: "a,ohv"
    // takes six members less three. A rank given twice, as in "o@", counts its members once. A
    // nick in place of a number asks for its position, so h is 2 among o, h and v. Negative
    // numbers act like 0 and return the count.
    table({
        {"$nick(#test,0)", "6"},
        {"$nick(#test,1)", "q"},
        {"$nick(#test,5)", "alice"},
        {"$nick(#test,7)", ""},
        {"$nick(#test,99999)", ""},
        {"$nick(#test,PLAIN)", "6"},
        {"$nick(#test,nobody)", ""},
        {"$nick(#test,nobody).idle", "0"},
        {"$nick(#test,nobody).pnick", ""},
        {"$nick(#test,1).pnick", "~q"},
        {"$nick(#test,o).pnick", "@o"},
        {"$nick(#test,6).pnick", "plain"},
        {"$nick(#test,1).bogus", ""},
        {"$opnick(#test,1)", "o"},
        {"$opnick(#test,2)", ""},
        {"$opnick(#test,1,v)", "v"},
        {"$opnick(#test,0,+)", "1"},
        {"$nick(#test,0,a,r)", "4"},
        {"$nick(#test,0,r)", "2"},
        {"$nick(#test,0,q)", "1"},
        {"$nick(#test,0,~)", "1"},
        {"$nick(#test,0,o@)", "1"},
        {"$nick(#test,0,ov)", "2"},
        {"$nick(#test,0,a,ohv)", "3"},
        {"$nick(#test,h,ohv)", "2"},
        {"$nick(#test,0,$null)", "0"},
        {"$nopnick(#test,0)", "5"},
        {"$nhnick(#test,0)", "4"},
        {"$vnick(#test,1)", "v"},
        {"$hnick(#test,1)", "h"},
        {"$rnick(#test,0)", "2"},
        {"$nvnick(#test,2)", "plain"},
        {"$nick(#notjoined,0)", ""},
        {"$nick($null,0)", ""},
        {"$nick(#test,-3)", "6"},
    });
    EXPECT_TRUE(errors.empty());
    // One text has too few arguments and the other too many; both must fail and print a message.
    for (const char *bad : {"$nick(#test)", "$opnick(#test,1,a,b,c)"}) {
        errors.clear();
        EXPECT_EQ("<failed>", eval(bad)) << bad;
        ASSERT_FALSE(errors.empty()) << bad;
        EXPECT_NE(std::string::npos, errors.back().find("$")) << errors.back();
    }
}

// The N-th member a rank filter takes and a member's place among them answer as a walk of the
// list does, on the same list, after every kind of change between the questions (the answers
// are remembered while the lists stay as they are).
TEST_F(ChanIdf, FilteredPositionsAnswerAsAWalkAfterEveryChange)
{
    // The member ov holds two ranks, so it belongs to both the "@" and the "+" filter, while "+"
    // without "@" must leave it out.
    Window *t = joined("alice @o1 @o2 +v1 +v2 %h1 @+ov p1 p2 p3");
    ASSERT_NE(nullptr, t);
    const struct {
        const char *include, *exclude;
    } filters[] = {  // symbols or mode letters: '%' would start a variable
        {"@", ""}, {"+", ""}, {"@+", ""}, {"a", "@"}, {"r", ""}, {"a", "hv"}, {"o", ""}, {"+", "@"}};
    // o9 exists only after the NICK change, P2 differs from p2 in case alone, and nobody is never
    // a member.
    const std::vector<std::string> names = {"o1", "o2", "v1", "v2", "h1", "ov", "p1", "p2", "p3", "o9", "P2", "nobody"};
    // Works out the expected members straight from the nick list, without the identifiers under
    // test, so the two answers can disagree.
    auto walked = [&](const char *include, const char *exclude) {
        auto bits_of = [&](const char *text, int *regular) {
            int bits = 0;
            *regular = 0;
            // Each character is tried both as a symbol and as a mode letter, so "@" and "o" select
            // the same rank. 'a' sets all bits, while 'r' needs a flag of its own because regular
            // members are recognised by a tag of exactly 1.
            for (const char *p = text; *p; p++) {
                if (*p == 'a')
                    bits |= ~0;
                else if (*p == 'r')
                    *regular = 1;
                else
                    bits |= irc_prefix_bit_of_symbol(std::string(1, *p).c_str(), conn) |
                            irc_prefix_bit_of_mode((unsigned char)*p, conn);
            }
            return bits;
        };
        int inc_regular, exc_regular;
        int inc = bits_of(include, &inc_regular), exc = bits_of(exclude, &exc_regular);
        std::vector<std::string> taken;
        for (TextLine *n = t->nickList; n; n = n->next) {
            int bits = (int)n->tag;
            // Exclusion wins: a member that meets both sets is dropped, as ov is for "+" without
            // "@".
            if (((bits & inc) || (inc_regular && bits == 1)) && !((bits & exc) || (exc_regular && bits == 1)))
                taken.push_back(n->text);
        }
        return taken;
    };
    auto check = [&](const char *after) {
        for (const auto &f : filters) {
            const std::vector<std::string> taken = walked(f.include, f.exclude);
            const std::string args = std::string(",") + f.include + (*f.exclude ? std::string(",") + f.exclude : "") + ")";
            EXPECT_EQ(std::to_string(taken.size()), eval("$nick(#test,0" + args)) << after << " " << args;
            // Runs one position past the end, where the answer must be empty.
            for (size_t n = 1; n <= taken.size() + 1; n++)
                EXPECT_EQ(n <= taken.size() ? taken[n - 1] : "", eval("$nick(#test," + std::to_string(n) + args))
                    << after << " " << n << args;
            for (const std::string &name : names) {
                // Stays empty when the name is not among the members taken, which is also the
                // expected answer then.
                std::string want;
                for (size_t i = 0; i < taken.size(); i++)
                    if (strcasecmp(taken[i].c_str(), name.c_str()) == 0)
                        want = std::to_string(i + 1);
                EXPECT_EQ(want, eval("$nick(#test," + name + args)) << after << " " << name << args;
            }
        }
        // Taking the first element needs at least one operator at each check; o2 and ov keep that
        // rank through all the changes.
        EXPECT_EQ(walked("@", "")[0], eval("$opnick(#test,1)")) << after;
    };
    // Asking before the first change gives the later checks remembered answers that could have
    // gone stale.
    check("the listing");
    // The changes build on one another, so their order matters: p1 is an operator by the time it
    // is kicked, p2 has voice when it parts, and x has to join before it can receive two ranks in
    // one line.
    for (const char *change : {
             ":o1!~o@h MODE #test -o+o o1 p1",  // the same number of ops, another member
             ":o1!~o@h MODE #test +v-v p2 v1",
             ":o1!~o@h MODE #test +h o2",
             ":p3!~p@h NICK :o9",
             ":o1!~o@h KICK #test p1 :bye",
             ":x!~x@h JOIN #test",
             ":p2!~p@h PART #test",
             ":o1!~o@h MODE #test +ov x x",
         }) {
        line(change);
        check(change);
    }
    EXPECT_TRUE(errors.empty());
}

// The symbols the server does not list select nobody: "." is no rank on this server.
TEST_F(ChanIdf, RanksTheServerDoesNotListSelectNobody)
{
    // Replaces the five ranks announced in SetUp by two, before the join, so '%' and h no longer
    // stand for a rank.
    line(":srv 005 alice PREFIX=(ov)@+ :are supported");
    joined("alice @o +v plain");
    table({{"$nick(#test,0,%)", "0"}, {"$nick(#test,0,.)", "0"}, {"$hnick(#test,0)", "0"},
           {"$nopnick(#test,0)", "3"}, {"$nick(#test,0,@+)", "2"}});
}

TEST_F(ChanIdf, ChannelsOfTheConnectionAndTheirState)
{
    OptionsGuard options;
    option_set(OPT_KEEP_CHANNEL_WINDOWS, 1);
    option_set(OPT_KICK_SWITCH, 0);
    Window *t = joined("alice @o plain");
    ASSERT_NE(nullptr, t);
    // A channel of another connection is neither counted nor found by name.
    ServerConnection *other = conn_create(conn);
    Window *u = irc_seam()->create_window("#u", WIN_KIND_CHANNEL, 0, other);
    ASSERT_NE(nullptr, u);
    // The c_str() pointers of the two ids stay valid because their temporary strings live until
    // this whole call has finished.
    table({
        {"$chan(0)", "1"},
        {"$chan(1)", "#test"},
        {"$chan(2)", ""},
        {"$chan(#u)", ""},
        {"$channel(#TEST)", "#test"},
        {"$chan(#test).mode", ""},
        {"$chan(#test).key", ""},
        {"$chan(#test).limit", ""},
        {"$chan(#test).status", "joined"},
        {"$chan(#test).ibl", "$false"},
        {"$chan(#test).cid", std::to_string(conn->id).c_str()},
        {"$chan(#test).wid", std::to_string(t->id).c_str()},
        {"$chan(#test).nonsense", ""},
        {"$chan($null)", ""},
    });
    line(":o!~o@h MODE #test +k key");
    table({{"$chan(#test).mode", "+k key"}, {"$chan(#test).key", "key"}, {"$chan(#test).limit", ""}});
    line(":o!~o@h MODE #test +l 25");
    table({{"$chan(#test).limit", "25"}});
    line(":o!~o@h MODE #test -k key");
    // The key text may stay stored; without 'k' among the modes it is not the key.
    table({{"$chan(#test).key", ""}, {"$chan(#test).mode", "+l 25"}});

    // The first ban entry puts the list into the "being received" state, which reads $inmode; the
    // 368 line ends it and the answer becomes $true.
    numeric(":srv 367 alice #test *!*@bad o 1797233951");
    EXPECT_EQ("$inmode", eval("$chan(#test).ibl"));
    numeric(":srv 368 alice #test :End of Channel Ban List");
    EXPECT_EQ("$true", eval("$chan(#test).banlist"));

    // The kicked nick is the user's own. The same window must survive, because its status is read
    // next and the JOIN after it has to turn "kicked" back into "joined".
    line(":o!~o@h KICK #test alice :out");
    ASSERT_EQ(t, chan());
    EXPECT_EQ("kicked", eval("$chan(#test).status"));
    line(":alice!~alice@127.0.0.1 JOIN :#test");
    EXPECT_EQ("joined", eval("$chan(#test).status"));
    conn_destroy(other);
}

TEST_F(ChanIdf, AddressListCompletenessIsFoundAndKept)
{
    Window *t = joined("alice bob");
    ASSERT_NE(nullptr, t);
    t->ialState = 0;
    EXPECT_EQ("$false", eval("$chan(#test).ial"));
    // A pending WHO takes precedence: the answer is $inwho although ialState is still 0.
    t->whoPending = 1;
    EXPECT_EQ("$inwho", eval("$chan(#test).ial"));
    EXPECT_EQ("$true", eval("$chan(#test).inwho"));
    t->whoPending = 0;
    // The message carries bob's address. The next question then answers $true and leaves ialState
    // at 1, so the result is kept in the record.
    line(":bob!~bob@127.0.0.1 PRIVMSG #test :hi");
    EXPECT_EQ("$true", eval("$chan(#test).ial"));
    EXPECT_EQ(1, t->ialState);
}

TEST_F(ChanIdf, AddressListOfAFreshJoinIsCompleteOnceEveryNickIsKnown)
{
    Window *t = joined("alice bob");
    ASSERT_NE(nullptr, t);
    // A fresh join leaves the state at 2, neither the 0 nor the 1 of the test above. The early
    // $false must not become final, since the WHO lines below complete the list and the same
    // question then gives $true.
    ASSERT_EQ(2, t->ialState);
    t->whoPending = 1;
    EXPECT_EQ("$inwho", eval("$chan(#test).ial"));
    t->whoPending = 0;
    // bob's address is still unknown.
    EXPECT_EQ("$false", eval("$chan(#test).ial"));
    line(":irc.test 352 alice #test ~bob 127.0.0.1 irc.test bob H :0 Bob");
    line(":irc.test 352 alice #test ~alice 127.0.0.1 irc.test alice H :0 Alice");
    line(":irc.test 315 alice #test :End of WHO list.");
    EXPECT_EQ("$true", eval("$chan(#test).ial"));
    EXPECT_EQ(1, t->ialState);
}

TEST_F(ChanIdf, CommonChannelsTellTheUsersOwnRank)
{
    joined("alice @o plain");
    // The rank properties describe the user, not the nick asked about: o is an operator, yet .op
    // is $false until alice is opped. After that even plain, who has no rank, gives $true.
    table({
        {"$comchan(o,0)", "1"},
        {"$comchan(o,1)", "#test"},
        {"$comchan(o,2)", ""},
        {"$comchan(o,1).op", "$false"},
        {"$comchan(o,1).owner", "$false"},
        {"$comchan(nobody,0)", "0"},
    });
    line(":o!~o@h MODE #test +o alice");
    EXPECT_EQ("$true", eval("$comchan(plain,1).op"));
}

TEST_F(ChanIdf, SelectedNicksOfTheList)
{
    Window *t = joined("alice @o plain");
    ASSERT_NE(nullptr, t);
    select(t, {"o", "plain"});
    // $snicks takes no channel argument and reads the window it is evaluated in, hence t is passed
    // along.
    table({{"$snicks", "o,plain"}, {"$snick(#test,0)", "2"}, {"$snick(#test,2)", "plain"},
           {"$snick(#test)", "o,plain"}, {"$snick(#test,3)", ""}},
          t);
    // Outside a channel window $snicks has nothing to read.
    EXPECT_EQ("", eval("$snicks"));
    select(t, {});
    table({{"$snick(#test,0)", "0"}, {"$snick(#test)", ""}, {"$snicks", ""}}, t);
}

TEST_F(ChanIdf, AddressesFromTheAddressList)
{
    joined("alice bob");
    // Supplies the address of bob; the lookups below depend on it.
    line(":bob!~bob@127.0.0.1 PRIVMSG #test :hi");
    // Type 5 is the full address, type 2 keeps the host alone, and type 4 also replaces the last
    // number of the IP address by a star. The out-of-range type 99 answers like 5, and nick lookup
    // ignores case.
    table({
        {"$address(bob,5)", "bob!~bob@127.0.0.1"},
        {"$address(BOB,2)", "*!*@127.0.0.1"},
        {"$address(bob,4)", "*!*@127.0.0.*"},
        {"$address(bob,99)", "bob!~bob@127.0.0.1"},
        {"$address(nobody,2)", ""},
        {"$address($null,2)", ""},
    });
}

TEST_F(ChanIdf, UsersListLevelsAndMasks)
{
    // Four lines give three entries, as the one starting with a semicolon is skipped. The level is
    // the text before the colon, so dave's stays "op,20" as a whole.
    users("10:*!*@127.0.0.1 friend\n5:carol!*@*\n; a comment: not a user\nop,20:dave!*@* the boss\n");
    // An address that no entry matches has level 1, and so does an empty one. With three arguments
    // $ulist filters by level before counting: "5" and "op" each lead to one entry, "*" to all
    // three.
    table({
        {"$level(bob!~bob@127.0.0.1)", "10"},
        {"$level(carol!x@y)", "5"},
        {"$level(dave!x@y)", "op,20"},
        {"$level(nobody!x@y)", "1"},
        {"$level($null)", "1"},
        {"$ulist(*,0)", "3"},
        {"$ulist(*,2)", "carol!*@*"},
        {"$ulist(*,9)", ""},
        {"$ulist(bob!~bob@127.0.0.1)", "*!*@127.0.0.1"},
        {"$ulist(bob!~bob@127.0.0.1).info", "friend"},
        {"$ulist(dave!x@y).info", "the boss"},
        {"$ulist(carol!x@y).info", ""},
        {"$ulist(bob!~bob@127.0.0.1,0)", "1"},
        {"$ulist(*,5,1)", "carol!*@*"},
        {"$ulist(*,5,0)", "1"},
        {"$ulist(*,op,1)", "dave!*@*"},
        {"$ulist(*,*,0)", "3"},
        {"$ulist(nobody!x@y.z)", ""},
        {"$maddress(carol!a@b)", "carol!*@*"},
    });
    // Drops earlier messages so that the last one is certain to come from the call below.
    errors.clear();
    EXPECT_EQ("<failed>", eval("$ulist(a,b,c,d)"));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(std::string::npos, errors.back().find("$ulist"));
}

TEST_F(ChanIdf, ModeChangesOfTheEvent)
{
    // The event is built by hand, without a server line. The sign of the stored mode tells its
    // direction: 'b' was set twice, and -'o' means that operator status was taken from c.
    ServerLine *l = static_cast<ServerLine *>(calloc(1, sizeof(ServerLine)));
    l->mode_changes = list_append(l->mode_changes, "a", 'b');
    l->mode_changes = list_append(l->mode_changes, "b", 'b');
    l->mode_changes = list_append(l->mode_changes, "c", -'o');
    EventContext *event = static_cast<EventContext *>(calloc(1, sizeof(EventContext)));
    event->line = l;
    EvalContext ctx{};
    ctx.event = event;
    // A property narrows the list before N is applied, so "ban" counts 2 of the 3 changes and
    // "deop" finds c first. The unknown property "x" is ignored, and a negative N gives an empty
    // result.
    struct {
        const char *n, *property, *want;
    } cases[] = {
        {"0", "", "3"}, {"0", "ban", "2"}, {"1", "deop", "c"}, {"2", "", "b"},  {"-1", "", ""},
        {"4", "", ""},  {"2", "ban", "b"}, {"0", "op", "0"},   {"1", "x", "a"}, {"1", "unban", ""},
    };
    for (const auto &c : cases) {
        IdfRun run;
        std::string name = std::string("$mode") + (*c.property ? std::string(".") + c.property : "");
        run.prepare(name.c_str(), {c.n});
        // idf_mode is called directly rather than through the evaluator, so the property flag on
        // the token is set here to agree with the name.
        token_has_property(run.list) = *c.property != 0;
        run.call.ctx = &ctx;
        EXPECT_EQ(IDF_VALUE, idf_mode(&run.call)) << name << " " << c.n;
        EXPECT_EQ(c.want, run.result()) << name << "(" << c.n << ")";
    }
    // Outside a MODE event.
    EXPECT_EQ("0", eval("$mode(0)"));
    EXPECT_EQ("", eval("$mode(1)"));
    // The list head is stored inside the line record, so the list has to be freed first.
    list_free(&l->mode_changes);
    free(l);
    free(event);
}

}  // namespace
