// Levels and masks, the event index, firing with level matching and per-event fields,
// event identifiers, signals, LOAD and START, and aliases called as identifiers.
#include <random>

#include "events/events_fixture.h"

#include "identifiers/services.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace events_test {
namespace {

// --- Levels and masks ----------------------------------------------------------------------

TEST_F(EventsTest, HostClasses)
{
    const struct { const char *host; int want; } cases[] = {
        {"1.2.3.4", 1}, {"1.2.3.*", 3}, {"256.1.1.1", 0}, {"host.name", 0}, {"*", 2}, {"*.*", 2},
        {"1.2.3", 0},   {"1.2.3.4.", 0}, {"1.2.3.4.5", 0}, {"", 0},          {"1..2.3", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.want, mask_classify_host(c.host)) << c.host;
}

// Any one of the three fields is enough to refuse a dialog: the event's own line, a socket, or the
// line of an enclosing event. The first case has none of them and is allowed.
TEST_F(EventsTest, DialogsAreRefusedWhereAServerLineOrSocketIsInPlay)
{
    ServerLine line{};
    struct Case {
        ServerLine *line;
        uintptr_t socket;
        ServerLine *enclosing;
        int want;
    } cases[] = {
        {nullptr, 0, nullptr, 0}, {&line, 0, nullptr, 1}, {nullptr, 7, nullptr, 1}, {nullptr, 0, &line, 1},
    };
    for (const Case &c : cases) {
        auto *ctx = new EventContext{};
        ctx->line = c.line;
        ctx->socket = c.socket;
        ctx->enclosing_line = c.enclosing;
        EXPECT_EQ(event_refuses_dialogs(ctx), c.want);
        delete ctx;
    }
    // Code running outside an event has no context, and that must count as allowed.
    EXPECT_EQ(event_refuses_dialogs(nullptr), 0);
}

TEST_F(EventsTest, MaskOverlap)
{
    // The strict flag alone turns the first pair from 1 to 0. Without it wildcards may stand on
    // either side, as in "bob" against "b*", but an empty mask overlaps nothing, not even "*".
    const struct { const char *a, *b; int strict, want; } cases[] = {
        {"*!*@*", "*!*@a.b", 0, 1},          {"*!*@*", "*!*@a.b", 1, 0},
        {"*!*@1.2.3.4", "*!*@host.name", 0, 0}, {"*!*@1.2.*", "*!*@1.2.3.4", 0, 1},
        {"bob!*@*", "alice!*@*", 0, 0},      {"bob", "b*", 0, 1},
        {"bob!u@h", "bob", 0, 0},            {"", "*", 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.want, mask_covers_mask(c.a, c.b, c.strict)) << c.a << " " << c.b;
}

TEST_F(EventsTest, LevelsOfANick)
{
    // The leading comment line must be passed over, and each entry reads levels:mask. The second
    // entry begins with a name on purpose, to part the returned number from the copied list.
    users("; a comment line\n10:*!*@127.0.0.1\nfriend,20:*!*@*.example.org\n");
    char levels[BUF_PATH], mask[BUF_NAME];
    EXPECT_EQ(10, ulist_get_levels("bob", "u@127.0.0.1", levels, mask, nullptr));
    EXPECT_STREQ("10", levels);
    EXPECT_STREQ("*!*@127.0.0.1", mask);
    // A named first level gives the default level; the list is still copied.
    EXPECT_EQ(1, ulist_get_levels("al", "x@pc.example.org", levels, mask, nullptr));
    EXPECT_STREQ("friend,20", levels);
    // With no matching entry the default level of 1 from SetUp is returned and also written as the
    // level text, while the mask is emptied rather than left from the call before.
    EXPECT_EQ(1, ulist_get_levels("nobody", "x@elsewhere", levels, mask, nullptr));
    EXPECT_STREQ("1", levels);
    EXPECT_STREQ("", mask);
    TextLine *all = ulist_list_levels("bob", "u@127.0.0.1");
    ASSERT_NE(nullptr, all);
    EXPECT_STREQ("10", all->text);
    list_free(&all);
}

// --- The index -----------------------------------------------------------------------------

TEST_F(EventsTest, IndexRunsLinkToTheNextFile)
{
    // The unknown event name between two good lines must neither enter the index nor split the run
    // of a.txt: the four TEXT entries are a, b from the first file and c, d from the second.
    script("a.txt", "on *:TEXT:a:#:/a\non *:NOSUCH:*:/never\non *:TEXT:b:#:/b\n");
    script("b.txt", "on *:TEXT:c:#:/c\non *:TEXT:d:#:/d\n");
    TextLine *e = event_lists[67];
    ASSERT_EQ(4, list_count(e));
    // The third entry is the first one of b.txt. Both entries of a.txt must point at it, so that a
    // walk can leave a file from any of its lines; the entries of the last file point at null.
    TextLine *second_run = e->next->next;
    EXPECT_EQ(second_run, ientry_next_file(e));
    EXPECT_EQ(second_run, ientry_next_file(e->next));
    EXPECT_EQ(nullptr, ientry_next_file(second_run));
    EXPECT_EQ(nullptr, ientry_next_file(second_run->next));
    // Everything was a TEXT line, number 67, so an entry in any other list would mean a line filed
    // under the wrong event.
    for (int n = 0; n < EVENT_COUNT; n++)
        if (n != 67) {
            EXPECT_EQ(nullptr, event_lists[n]) << n;
        }
    EXPECT_EQ(1, event_has_pending_handlers(67));
    EXPECT_EQ(0, event_has_pending_handlers(2));
}

// --- Firing --------------------------------------------------------------------------------

TEST_F(EventsTest, TextMatchesChannelMessagesNotPrivateOnes)
{
    // Of the three messages only the first meets both fields: the second goes to a nick and fails
    // '#', and the third fails *hello*.
    script("t.txt", "on *:TEXT:*hello*:#:/reply $chan hi $nick\n");
    fire(":peer!p@127.0.0.1 PRIVMSG #t :hello there", "TEXT", 67);
    fire(":peer!p@127.0.0.1 PRIVMSG quibber :hello there", "TEXT", 67);
    fire(":peer!p@127.0.0.1 PRIVMSG #t :goodbye", "TEXT", 67);
    EXPECT_EQ(std::vector<std::string>{"reply #t hi peer"}, sent());
}

// A '$' in the level makes pattern-form fields regular expressions, whose captures $regml reads;
// a ':' inside the pattern does not end the field; a pattern that runs into its limit is no match.
TEST_F(EventsTest, RegexLevelMatchesByPattern)
{
    // The file mixes both delimiters, /.../ and m#...#i, with a line whose level lacks the '$' and
    // one whose '$' level has an ordinary wildcard field.
    script("r.txt",
           "on $*:TEXT:/^!w(\\d+)/:#:/reply w $regml(1)\n"
           "on $*:TEXT:/^(\\d+):(\\d+)$/:#:/reply colon $regml(2)\n"
           "on *:TEXT:/^x(\\d)$/:#:/reply wild\n"
           "on $*:TEXT:m#^A/(b)#i:#:/reply m $regml(1)\n"
           "on $*:TEXT:/^(a+)+$/:#:/reply slow\n"
           "on $*:TEXT:*plain*:#:/reply plain\n");
    // "x1" gets no answer because without '$' the pattern is plain text, which the literal
    // "/^x(\\d)$/" then matches. Forty a's and a b make the nested repeat in ^(a+)+$ backtrack
    // until its limit, which counts as no match, while "aaaa" matches at once.
    const struct {
        std::string text;
        std::vector<std::string> want;
    } cases[] = {
        {"!w42", {"reply w 42"}},
        {"A/b", {"reply m b"}},
        {"12:34", {"reply colon 34"}},
        {"x1", {}},
        {"/^x(\\d)$/", {"reply wild"}},
        {std::string(40, 'a') + "b", {}},
        {"aaaa", {"reply slow"}},
        {"a plain text", {"reply plain"}},
    };
    for (const auto &c : cases) {
        sent().clear();
        fire((":peer!p@127.0.0.1 PRIVMSG #t :" + c.text).c_str(), "TEXT", 67);
        EXPECT_EQ(c.want, sent()) << c.text;
    }
}

// In an event body a word "=$nick" is the event's nick behind "=": as a plain word, in a
// comparison, in a statement's first word and inside a loop.
TEST_F(EventsTest, EqualsNickWordsAreReadAsTheEventsNick)
{
    script("t.txt", "on *:TEXT:*:#:{\n"
                    "  reply a =$nick b =#$nick\n"
                    "  if (=$nick == =peer) reply c\n"
                    "  if (=peer != =$nick) reply wrong\n"
                    "  var %i = 0\n"
                    "  while (%i < 2) { inc %i | reply d =$nick %i }\n"
                    "  while (=$nick == =x) reply never\n"
                    "  =$nick e\n"
                    "}\n");
    // The loop adds before it replies, so it sends 1 and 2. The comparison with =x must fail at
    // once, or that loop would never end. The last statement becomes a command whose name is
    // itself "=peer".
    fire(":peer!p@127.0.0.1 PRIVMSG #t :hello", "TEXT", 67);
    EXPECT_EQ((std::vector<std::string>{"reply a =peer b =peer", "reply c", "reply d =peer 1", "reply d =peer 2",
                                        "=peer e"}),
              sent());
}

// Passing lines over by their plain match text runs exactly what reading every line runs, with
// the same levels and match keys, over random scripts of every line form the three events share.
TEST_F(EventsTest, PassingOverByMatchTextRunsWhatAFullReadingRuns)
{
    // The tables mix plain fields with ones that cannot be judged from their raw text, such as
    // %pat, $(...) and '$' levels. The quick path has to read those in full, or the two runs below
    // would differ.
    const char *levels[] = {"*", "1", "5", "9", "me:*", "$*", "!*", "@*", "+1", "&*", "^*", "5,op", "op"};
    const char *fields[] = {"*hello*", "hello*", "*", "?ello*", "%pat", "$($+(*,hel,*))", "/hel/", "*a{b*",
                            "*x", "HELLO THERE", "*o*e*", "$*"};
    const char *places[] = {"#", "?", "*", "#t", "#t,?", "%loc", "@"};
    const char *bodies[] = {"/reply", "{ reply", "!", "=", "{", ""};
    const char *events[] = {"TEXT", "NOTICE", "ACTION"};
    const char *texts[] = {"hello there", "HELLO THERE", "a{b", "nothing", "xhello", ""};
    // Gives the sender of every line both a numeric and a named level, so that lines at 5, at op
    // and below 5 can be chosen while those at 9 cannot.
    users("5,op:*!*@127.0.0.1\n");
    var_set_global(nullptr, "%pat", "*there", nullptr, 0, 1, 0, 0, nullptr, 0);
    var_set_global(nullptr, "%loc", "#t", nullptr, 0, 1, 0, 0, nullptr, 0);
    // The fixed seed keeps the scripts the same from run to run, so a failing round can be
    // repeated.
    std::mt19937 pick(18);
    // The table is taken by reference, so it is still an array and sizeof gives its element count;
    // passed by value it would be a pointer and the count would be wrong.
    auto any = [&](auto &table) { return table[pick() % (sizeof table / sizeof table[0])]; };
    size_t answered = 0;
    for (int round = 0; round < 16; round++) {
        SCOPED_TRACE(round);
        remote_free_all_files();
        for (int f = 0; f < 3; f++) {
            std::string text;
            for (int i = 0; i < 12; i++) {
                std::string body = any(bodies);
                if (body == "/reply" || body == "{ reply")
                    body += " f" + std::to_string(f) + "l" + std::to_string(i) + " $ulevel $clevel $matchkey" +
                            (body[0] == '{' ? " }" : "");
                else if (body == "{")
                    body += "\n  reply block f" + std::to_string(f) + "l" + std::to_string(i) + "\n}";
                text += std::string("on ") + any(levels) + ":" + any(events) + ":" + any(fields) + ":" +
                        any(places) + ":" + body + "\n";
            }
            ASSERT_NE(nullptr, script("r" + std::to_string(f) + ".txt", text));
        }
        // Three events, two targets and six texts make 36 firings a round, each done once with the
        // quick path off and once with it on.
        for (const char *event : events)
            for (const char *target : {"#t", "quibber"})
                for (const char *said : texts) {
                    // strcmp is non-zero for TEXT and ACTION, so both are carried by PRIVMSG and
                    // only NOTICE by its own command.
                    std::string raw = std::string(":peer!p@127.0.0.1 ") + (strcmp(event, "NOTICE") ? "PRIVMSG" : "NOTICE") +
                                      " " + target + " :" + said;
                    int number = event_number_of_word(event);
                    std::vector<std::string> runs[2];
                    int results[2];
                    for (int quick = 0; quick < 2; quick++) {
                        event_quick_match = quick;
                        sent().clear();
                        // A fresh line is parsed for each run, so nothing the first run does to it
                        // can reach the second.
                        Line l(raw.c_str());
                        EventExtra extra{};
                        extra.text = said;
                        // Number 5 is ACTION. Its raw line here is an ordinary message without the
                        // ACTION wrapping, so the text is handed over separately; the other two
                        // events take theirs from the line.
                        results[quick] = event_fire(&conn, nullptr, l.line, event, number, 0, nullptr,
                                                    number == 5 ? &extra : nullptr);
                        runs[quick] = sent();
                    }
                    EXPECT_EQ(runs[0], runs[1]) << raw;
                    EXPECT_EQ(results[0], results[1]) << raw;
                    answered += runs[1].size();
                }
    }
    // The switch is global and not part of what TearDown restores, so it is turned back on here
    // for the tests that follow.
    event_quick_match = 1;
    EXPECT_GT(answered, 100u);  // the scripts do answer: the comparison is not between silences
}

// Three separate gates are tried with a handler that would otherwise run: events held back during
// start-up, an event number outside the table, and the events switch. Each returns 1, the same
// answer as an event nobody halted.
TEST_F(EventsTest, NothingRunsBeforeStartOrOutsideTheNumbers)
{
    script("t.txt", "on *:TEXT:*:#:/ran\n");
    app_events_held = 1;
    EXPECT_EQ(1, fire(":peer!p@h PRIVMSG #t :x", "TEXT", 67));
    app_events_held = 0;
    EXPECT_EQ(1, fire(":peer!p@h PRIVMSG #t :x", "TEXT", 79));
    g_options[OPT_EVENTS_ON.vector][OPT_EVENTS_ON.position] = 0;
    EXPECT_EQ(1, fire(":peer!p@h PRIVMSG #t :x", "TEXT", 67));
    EXPECT_TRUE(sent().empty());
}

TEST_F(EventsTest, TheTraceNotesFiringsOnlyWhileSwitchedOn)
{
    script("t.txt", "on *:INPUT:*:/typed $1-\n");
    EventExtra extra{};
    extra.text = "hello";
    // Clears the trace notes but not the sent commands, which is why the last check sees "typed
    // hello" twice. The JOIN is fired in the pre-phase and has no handler, yet it is still noted.
    auto fire_all = [&] {
        trace_notes_clear();
        fire(":peer!p@h JOIN #t", "JOIN", 32, 1);
        event_fire(&conn, channel, nullptr, "INPUT", 30, 0, nullptr, &extra);
    };
    event_trace_set(0);
    fire_all();
    EXPECT_TRUE(trace_notes().empty());
    // The bodies run the same either way.
    EXPECT_EQ(std::vector<std::string>{"typed hello"}, sent());

    event_trace_set(1);
    fire_all();
    event_trace_set(0);
    // Each firing leaves one note with its name, followed by a second one where there is more to
    // say: the pre-phase for JOIN, the text for INPUT.
    EXPECT_EQ((std::vector<std::string>{"event_fire\tJOIN", "event_fire_pre\tJOIN", "event_fire\tINPUT",
                                        "event_fire_text\tINPUT\thello"}),
              trace_notes());
    EXPECT_EQ((std::vector<std::string>{"typed hello", "typed hello"}), sent());
}

TEST_F(EventsTest, APendingBlockBodyRunsItsOwnBlock)
{
    // The level 1 line waits for the file's end while the level 2 line is tried and fails.
    users("5:*!*@127.0.0.1\n");
    // Both lines are open to a level 5 user. The second would win by its higher level but fails on
    // the text, so the first runs after its neighbour's block has been read and must still find
    // its own block.
    script("t.txt", "on 1:TEXT:*:#:{\n  /one $1-\n}\non 2:TEXT:nomatch:#:{\n  /two\n}\n");
    fire(":peer!p@127.0.0.1 PRIVMSG #t :hello", "TEXT", 67);
    EXPECT_EQ(std::vector<std::string>{"one hello"}, sent());
}

TEST_F(EventsTest, LevelsChooseWhichLinesRun)
{
    // The first number, 5, is the user's general level and covers lines up to 5; 10 is an extra
    // level that opens only lines asking for exactly 10. That is why "at 7" is missing from the
    // result although 10 is above 7.
    users("5,10:*!*@127.0.0.1\n");
    script("l3.txt", "on 3:TEXT:*:#:/at 3\n");
    script("l7.txt", "on 7:TEXT:*:#:/at 7\n");
    script("l10.txt", "on 10:TEXT:*:#:/at 10\n");
    // Each file runs one line of its own choosing. Here 5 beats 1 although it comes later; in the
    // next files a level name the user lacks is passed over, a numeric line beats '*', and '*'
    // runs once 99 proves too high.
    script("both.txt", "on 1:TEXT:*:#:/at 1\non 5:TEXT:*:#:/at 5\n");
    script("named.txt", "on friend:TEXT:*:#:/named\non 1:TEXT:*:#:/after named\n");
    script("star.txt", "on 1:TEXT:*:#:/numeric\non *:TEXT:*:#:/star\n");
    script("staronly.txt", "on 99:TEXT:*:#:/too high\non *:TEXT:*:#:/star alone\n");
    fire(":peer!p@127.0.0.1 PRIVMSG #t :hi", "TEXT", 67);
    EXPECT_EQ((std::vector<std::string>{"at 3", "at 10", "at 5", "after named", "numeric", "star alone"}), sent());
}

// A line whose level name the user holds runs on the spot and settles the file, so the numeric
// line after it is not weighed any more.
TEST_F(EventsTest, NamedLevelsRunAtOnce)
{
    users("friend,5:*!*@127.0.0.1\n");
    script("named.txt", "on friend:TEXT:*:#:/named\non 1:TEXT:*:#:/numeric\n");
    fire(":peer!p@127.0.0.1 PRIVMSG #t :hi", "TEXT", 67);
    EXPECT_EQ(std::vector<std::string>{"named"}, sent());
}

TEST_F(EventsTest, LoneBangStopsTheFileAndEqualsLetsItGoOn)
{
    // The two files differ only in the body: '!' ends the search in its file and makes the firing
    // return 0, while '=' runs nothing and leaves the later line of its file to match the same
    // text.
    script("bang.txt", "on *:TEXT:stop*:#:!\non *:TEXT:*:#:/after bang\n");
    script("eq.txt", "on *:TEXT:stop*:#:=\non *:TEXT:*:#:/after equals\n");
    EXPECT_EQ(0, fire(":peer!p@h PRIVMSG #t :stop now", "TEXT", 67));
    EXPECT_EQ(std::vector<std::string>{"after equals"}, sent());
}

TEST_F(EventsTest, KickComparesTheKickersLevelWithTheKicked)
{
    // The entries are bare nicks here. With '>' the line runs only if the kicker's level is above
    // that of the kicked: 10 against 5 runs, 5 against 10 does not.
    users("10:boss\n5:peer\n");
    script("k.txt", "on >1:KICK:#:/kick-check $knick by $nick\n");
    fire(":boss!b@h KICK #t peer :bye", "KICK", 35);
    fire(":peer!p@h KICK #t boss :bye", "KICK", 35);
    EXPECT_EQ(std::vector<std::string>{"kick-check peer by boss"}, sent());
}

TEST_F(EventsTest, HaltInAPrePhaseBodyHaltsTheEvent)
{
    // Only lines with '^' take part in phase 1. The plain line matches both messages, so the empty
    // record at the end shows that the pre-phase left it alone.
    script("h.txt", "on ^*:TEXT:*secret*:#:/halt\non *:TEXT:*:#:/normal\n");
    int halted = 0;
    EXPECT_EQ(0, fire(":peer!p@h PRIVMSG #t :a secret", "TEXT", 67, 1, &halted));
    EXPECT_EQ(1, halted);
    halted = 0;
    EXPECT_EQ(1, fire(":peer!p@h PRIVMSG #t :public", "TEXT", 67, 1, &halted));
    EXPECT_EQ(0, halted);
    EXPECT_TRUE(sent().empty());
}

TEST_F(EventsTest, InputHaltKeepsATypedLineBack)
{
    // There is no server line in this event: $1 comes from the text in the extra fields, and the
    // '#' field is judged by the kind of window passed in.
    script("i.txt", "on *:INPUT:#:/check $1\n");
    EventExtra extra{};
    extra.text = "secret stuff";
    int halted = 0;
    event_fire(&conn, channel, nullptr, "INPUT", 30, 0, &halted, &extra);
    EXPECT_EQ(std::vector<std::string>{"check secret"}, sent());
    // The same line typed into the status window does not match '#'.
    event_fire(&conn, status, nullptr, "INPUT", 30, 0, &halted, &extra);
    EXPECT_EQ(1u, sent().size());
}

TEST_F(EventsTest, HotlinkFilesClaimOrDeclineTheWord)
{
    // a declines the word while hovering, b claims it: only b acts on it.
    ScriptFile *a = script("a.txt", "on ^*:HOTLINK:*word*:#:/halt\non *:HOTLINK:*word*:#:/act a $1\n");
    ScriptFile *b = script("b.txt", "on ^*:HOTLINK:*word*:#:/hover b\non *:HOTLINK:*word*:#:/act b $1\n");
    EventExtra extra{};
    extra.text = "a line with a keyword";
    extra.matched = "keyword";
    int halted = 0;
    EXPECT_EQ(1, event_fire(&conn, channel, nullptr, "HOTLINK", 29, 1, &halted, &extra));
    EXPECT_EQ(0, halted);
    // The hover leaves its verdict on each file: 2 for one that halted, 1 for one that claimed the
    // word. The click below reads it, so a's matching click line stays silent. The caller's halted
    // flag remains 0, as declining a link is not halting the event.
    EXPECT_EQ(2, a->hotlink_state);
    EXPECT_EQ(1, b->hotlink_state);
    EXPECT_EQ(1, event_fire(&conn, channel, nullptr, "HOTLINK", 29, 0, nullptr, &extra));
    EXPECT_EQ((std::vector<std::string>{"hover b", "act b keyword"}), sent());

    // A word no line matches, an empty word, or a word every file declines is no link.
    extra.matched = "other";
    EXPECT_EQ(0, event_fire(&conn, channel, nullptr, "HOTLINK", 29, 1, nullptr, &extra));
    EXPECT_EQ(0, event_fire(&conn, channel, nullptr, "HOTLINK", 29, 0, nullptr, &extra));
    extra.matched = "";
    EXPECT_EQ(0, event_fire(&conn, channel, nullptr, "HOTLINK", 29, 1, nullptr, &extra));
    // With b gone only a is left, and it halts while hovering, so the word has no claimant and the
    // answer is 0.
    remote_unload_file(b, 0);
    extra.matched = "keyword";
    EXPECT_EQ(0, event_fire(&conn, channel, nullptr, "HOTLINK", 29, 1, nullptr, &extra));
    // With events switched off nothing is a link.
    g_options[OPT_EVENTS_ON.vector][OPT_EVENTS_ON.position] = 0;
    EXPECT_EQ(0, event_fire(&conn, channel, nullptr, "HOTLINK", 29, 0, nullptr, &extra));
}

TEST_F(EventsTest, NotifyWalksEntriesThatCameOrLeft)
{
    NotifyEntry amy{}, bob{}, cat{};
    strcpy(amy.nick, "amy");
    strcpy(amy.address, "a@127.0.0.1");
    strcpy(bob.nick, "bob!*@*");
    strcpy(cat.nick, "cat");
    // State 2 marks an entry that came and 3 one that left; NOTIFY visits the first kind and
    // UNOTIFY the second. Bob's entry is a full mask, and $nick must still give only the part
    // before '!'.
    amy.display_state = cat.display_state = 2;
    bob.display_state = 3;
    amy.show = bob.show = cat.show = 1;
    amy.next = &bob;
    bob.next = &cat;
    conn.notify_list = &amy;
    script("a.txt", "on *:NOTIFY:/n $nick $address\non *:UNOTIFY:/u $nick\n");
    script("b.txt", "on *:NOTIFY:if ($nick == cat) halt\n");
    // The first body drops amy from the list: the walk starts again and passes over her.
    static NotifyEntry *list_head;
    // The hook is a captureless lambda stored as a plain function, so what it needs has to be
    // static.
    static ServerConnection *c;
    list_head = &bob;
    c = &conn;
    script_hooks.send_raw = [](HWND, char **words, char *, int, int, ServerConnection *) {
        sent().push_back(joined(words));
        // Only the first command, the one for amy, moves the list head to bob. The walk is then
        // standing on an entry that is no longer in the list and must not follow it or visit
        // anyone twice.
        if (sent().size() == 1)
            c->notify_list = list_head;
        return 1;
    };
    event_fire(&conn, nullptr, nullptr, "NOTIFY", 43, 0, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"n amy a@127.0.0.1", "n cat"}), sent());
    EXPECT_EQ(1, cat.display_state == 2 && bob.display_state == 3);
    EXPECT_EQ(0, cat.show);  // halted: its presence text is not shown
    EXPECT_EQ(1, bob.show);
    sent().clear();
    event_fire(&conn, nullptr, nullptr, "UNOTIFY", 73, 0, nullptr, nullptr);
    EXPECT_EQ(std::vector<std::string>{"u bob"}, sent());
    // The entries are locals of this test, so the connection must let go of them before TearDown
    // runs.
    conn.notify_list = nullptr;
}

TEST_F(EventsTest, ReloadingAFileKeepsTheWindowsThatNamedItAndUnloadingDropsThem)
{
    ScriptFile *old_remote = script("r.txt", "on *:TEXT:*:#:/x\n");
    channel->scriptFile = old_remote;
    // A window refers to its file by pointer and id together. A reload has to move both, since
    // scriptfile_held is asked with the pair.
    channel->scriptFileId = old_remote->id;
    ScriptFile *replaced = nullptr;
    ScriptFile *again = remote_load_file(temp.path("r.txt").c_str(), 2, 0, &replaced);
    // The old file's address is only compared here and must not be followed, as the reload has
    // replaced that file.
    EXPECT_EQ(old_remote, replaced);
    EXPECT_EQ(again, channel->scriptFile);
    EXPECT_EQ(again->id, channel->scriptFileId);
    EXPECT_EQ(again, scriptfile_held(channel->scriptFile, channel->scriptFileId));

    // Alias files are loaded by other functions than remote files, so the same promise is checked
    // again for them, here with a file in the ini form.
    ScriptFile *al = alias_load_file(file("al.ini", "[aliases]\nn0=hi /echo hi\n").c_str());
    status->scriptFile = al;
    status->scriptFileId = al->id;
    ScriptFile *al2 = alias_load_file(temp.path("al.ini").c_str());
    EXPECT_EQ(al2, status->scriptFile);
    EXPECT_EQ(al2->id, status->scriptFileId);
    EXPECT_TRUE(alias_is_file(al2));

    // Unloaded, the windows keep no pointer that a later file could take the place of.
    remote_unload_file(again, 0);
    EXPECT_EQ(nullptr, channel->scriptFile);
    alias_unload_file(al2, 0);
    EXPECT_EQ(nullptr, status->scriptFile);
}

TEST_F(EventsTest, RawAndCtcpLines)
{
    script("r.txt", "raw 332:*:/topic-is $2-\nraw *:*:/any $event\nctcp *:PING:*:/pinged $1-\n");
    // The file answers each raw line once: 332 takes the specific line and leaves the '*' line
    // alone, which then picks up the NOTICE. $2- drops the receiver's nick, leaving "#t the
    // topic".
    fire(":irc.test 332 quibber #t :the topic", "332", 2);
    fire(":irc.test NOTICE quibber :hi", "NOTICE", 2);
    // The same PING handler is reached in two ways: with the request as the event's name and no
    // extra fields, and below with the name "CTCP" and the request as text. VERSION matches no
    // line and adds nothing.
    Line ping(":peer!p@h PRIVMSG quibber :\001PING 123\001");
    event_fire(&conn, nullptr, ping.line, "PING 123", 1, 0, nullptr, nullptr);
    // As the IRC side fires it: named "CTCP", the request as the text.
    EventExtra request{};
    request.text = "PING 456";
    event_fire(&conn, nullptr, ping.line, "CTCP", 1, 0, nullptr, &request);
    request.text = "VERSION";
    event_fire(&conn, nullptr, ping.line, "CTCP", 1, 0, nullptr, &request);
    EXPECT_EQ((std::vector<std::string>{"topic-is #t the topic", "any notice", "pinged PING 123", "pinged PING 456"}),
              sent());
    // With the raw switch off no raw line runs.
    sent().clear();
    g_options[OPT_REMOTE_ON.vector][OPT_REMOTE_ON.position] = 0;
    fire(":irc.test 332 quibber #t :the topic", "332", 2);
    EXPECT_TRUE(sent().empty());
}

TEST_F(EventsTest, EventIdentifiersOfJoinActionAndPrivateText)
{
    // Identifiers with no value in an event, such as $knick in a JOIN or $chan in a private
    // message, vanish from the command without leaving a double space.
    script("j.txt",
           "on *:JOIN:#:/joined [ $nick ] [ $knick ] [ $wildsite ] [ $event ] [ $chan ]\n"
           "on *:ACTION:*:*:/act $event\n"
           "on *:TEXT:*:?:/private [ $chan ] [ $target ]\n");
    fire(":peer!p@127.0.0.1 JOIN #t", "JOIN", 32);
    fire(":peer!p@127.0.0.1 PRIVMSG #t :\001ACTION waves\001", "ACTION", 5);
    fire(":peer!p@127.0.0.1 PRIVMSG quibber :psst", "TEXT", 67);
    EXPECT_EQ((std::vector<std::string>{"joined peer *!*@127.0.0.1 join #t", "act action", "private quibber"}),
              sent());
}

TEST_F(EventsTest, ModeFansOutIntoOneEventPerChange)
{
    script("m.txt",
           "on *:RAWMODE:#:/rawmode $1-\n"
           "on *:MODE:#:/mode-line\n"
           "on *:OP:#:/op $opnick $modefirst $modelast\n"
           "on *:SERVEROP:#:/serverop $opnick\n"
           "on *:VOICE:#:/voice $vnick $modefirst $modelast\n"
           "on *:UNBAN:#:/unban $banmask [ $bnick ] $modefirst $modelast\n");
    {
        // Three changes give RAWMODE and MODE once each and then one event per change in their
        // order. $modefirst holds for the op alone and $modelast for the unban alone; $bnick is
        // the "x" in front of the '!'.
        Line l(":peer!p@127.0.0.1 MODE #t +ov-b quibber bob x!*@*");
        l.change('o', "quibber");
        l.change('v', "bob");
        l.change(-'b', "x!*@*");
        event_fire(&conn, nullptr, l.line, "MODE", 39, 0, nullptr, nullptr);
    }
    EXPECT_EQ((std::vector<std::string>{"rawmode +ov-b quibber bob x!*@*", "mode-line", "op quibber $true $false",
                                        "voice bob $false $false", "unban x!*@* x $false $true"}),
              sent());
    sent().clear();
    {
        // The sender has no '!', so it is a server, and the same +o reaches SERVEROP instead of
        // OP.
        Line l(":irc.test MODE #t +o quibber");
        l.change('o', "quibber");
        event_fire(&conn, nullptr, l.line, "MODE", 39, 0, nullptr, nullptr);
    }
    EXPECT_EQ((std::vector<std::string>{"rawmode +o quibber", "mode-line", "serverop quibber"}), sent());
    sent().clear();
    {
        Line l(":peer!p@h MODE #t -b *!*@h");
        l.change(-'b', "*!*@h");
        // MODE lines need a change to the channel itself, while RAWMODE and UNBAN run without one.
        // As the only change, the ban is both first and last.
        l.line->modes_changed = 0;  // nothing of the channel itself changed
        event_fire(&conn, nullptr, l.line, "MODE", 39, 0, nullptr, nullptr);
    }
    EXPECT_EQ((std::vector<std::string>{"rawmode -b *!*@h", "unban *!*@h $true $true"}), sent());
}

// Every dispatch of a fan-out walks the files in load order, or the caller's first file
// first: the last file of one dispatch does not lead the next.
TEST_F(EventsTest, FanOutsWalkTheFilesInTheirOrderEveryTime)
{
    // Each '%' is replaced by the file's letter, so every command names its file. The loop ends
    // because the inserted letter is never a '%' itself.
    const char *lines = "on *:RAWMODE:#:/raw-%\non *:OP:#:/op-%\non *:VOICE:#:/voice-%\non *:SIGNAL:s:/sig-%\n";
    ScriptFile *files[2];
    for (int i = 0; i < 2; i++) {
        std::string text = lines, name(1, char('a' + i));
        for (size_t at; (at = text.find('%')) != std::string::npos;)
            text.replace(at, 1, name);
        files[i] = script(name + ".txt", text);
    }
    Line l(":peer!p@127.0.0.1 MODE #t +ov quibber bob");
    l.change('o', "quibber");
    l.change('v', "bob");
    event_fire(&conn, nullptr, l.line, "MODE", 39, 0, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"raw-a", "raw-b", "op-a", "op-b", "voice-a", "voice-b"}), sent());
    sent().clear();
    // With a starting file the walk begins at b and then takes the rest. The next call names none
    // and must be back to a, b, not still led by b.
    signal_fire(&conn, "s", files[1], nullptr);
    signal_fire(&conn, "s", nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"sig-b", "sig-a", "sig-a", "sig-b"}), sent());
}

// OPEN, CLOSE and NOSOUND lines run: the kind field names the window, a query about to open
// is matched on its message too, and a pre-phase halt keeps the query from opening.
TEST_F(EventsTest, OpenCloseAndNoSoundLines)
{
    script("o.txt",
           "on ^*:OPEN:?:*there*:/pre $nick $1- | halt\n"
           "on *:OPEN:?:/opened $nick [ $1- ]\n"
           "on *:CLOSE:@:/closed-custom $nick\n"
           "on *:CLOSE:?:/closed-query $nick $address\n"
           "on *:CLOSE:*:/closed-any $nick\n"
           "on *:NOSOUND:/nosound $1-\n");
    Window *query = add_window(WIN_KIND_QUERY, "peer", 0x5103);
    query->subtype = 1;
    strcpy(query->address, "peer!p@127.0.0.1");
    Window *custom = add_window(WIN_KIND_CUSTOM, "@list", 0x5104);
    Line msg(":peer!p@127.0.0.1 PRIVMSG quibber :hello there");
    int halted = 0;
    // No window is passed, as the query does not exist yet; the kind is judged from the line
    // alone. "hello there" meets *there* and halts, while the message "nothing" further down does
    // not.
    event_fire(&conn, nullptr, msg.line, "OPEN", 45, 1, &halted, nullptr);
    EXPECT_EQ(1, halted);
    Line other(":peer!p@127.0.0.1 PRIVMSG quibber :nothing");
    halted = 0;
    event_fire(&conn, nullptr, other.line, "OPEN", 45, 1, &halted, nullptr);
    EXPECT_EQ(0, halted);
    event_fire(&conn, query, other.line, "OPEN", 45, 0, nullptr, nullptr);
    // The file answers each close with its first matching line: '@' takes the custom window, '?'
    // the query, and only the status window is left for '*'. With no server line, $nick is the
    // window's name and $address the part of its stored address behind the '!'.
    event_fire(&conn, custom, nullptr, "CLOSE", 11, 0, nullptr, nullptr);
    event_fire(&conn, query, nullptr, "CLOSE", 11, 0, nullptr, nullptr);
    event_fire(&conn, status, nullptr, "CLOSE", 11, 0, nullptr, nullptr);
    fire(":peer!p@127.0.0.1 PRIVMSG #t :SOUND x.wav", "NOSOUND", 41);
    EXPECT_EQ((std::vector<std::string>{"pre peer hello there", "opened peer", "closed-custom @list",
                                        "closed-query peer p@127.0.0.1", "closed-any Status Window", "nosound SOUND x.wav"}),
              sent());
    // TearDown removes only the two windows SetUp made, so a test has to take out its own.
    remove_window(custom);
    remove_window(query);
}

// KEYDOWN and KEYUP lines see the key the caller handed over, and so do their identifiers;
// a HOTLINK body sees where the word is.
TEST_F(EventsTest, KeyAndHotlinkFieldsReachTheirLines)
{
    script("k.txt", "on *:KEYDOWN:#t:65,66:/key $keyval $keychar $keyrpt\non *:KEYDOWN:@:*:/any $keyval\n"
                    "on *:KEYUP:#t:66:/up $keyval $keyrpt\non *:HOTLINK:*:*:/pos $hotlinepos\n");
    EventExtra extra{};
    extra.window = channel;
    for (int key : {65, 66, 67}) {
        extra.key = key;
        // Adding 32 turns 65 and 66 into the codes of 'a' and 'b'. Key 67 is not in the "65,66"
        // field and falls through to the line with '*', while the KEYUP line answers 66 alone.
        extra.key_char = key + 32;
        extra.key_repeat = key == 66;
        event_fire(&conn, nullptr, nullptr, "KEYDOWN", 33, 0, nullptr, &extra);
        event_fire(&conn, nullptr, nullptr, "KEYUP", 34, 0, nullptr, &extra);
    }
    EventExtra hot{};
    hot.matched = "word";
    // The negative value checks that the sign survives on its way into $hotlinepos, which gives x
    // and then y.
    hot.hotlink_x = 5;
    hot.hotlink_y = -7;
    event_fire(&conn, channel, nullptr, "HOTLINK", 29, 0, nullptr, &hot);
    EXPECT_EQ((std::vector<std::string>{"key 65 a $false", "key 66 b $true", "up 66 $true", "any 67", "pos 5 -7"}),
              sent());
}

TEST_F(EventsTest, ABodyThatUnloadsItsOwnFileLetsTheOthersRunOnce)
{
    script("a.txt", "on *:TEXT:*:#:/from a\n");
    ScriptFile *self = script("self.txt", "on *:TEXT:*:#:/unload-me\n");
    script("c.txt", "on *:TEXT:*:#:/from c\n");
    static ScriptFile *victim;
    victim = self;
    script_hooks.send_raw = [](HWND, char **words, char *, int, int, ServerConnection *) {
        sent().push_back(joined(words));
        // The file goes away while its own body is running, in the middle of the walk. The walk
        // must not need anything from it to find c.txt, nor start again and run a.txt twice.
        if (sent().back() == "unload-me")
            remote_unload_file(victim, 0);
        return 1;
    };
    fire(":peer!p@h PRIVMSG #t :x", "TEXT", 67);
    EXPECT_EQ((std::vector<std::string>{"from a", "unload-me", "from c"}), sent());
}

TEST_F(EventsTest, ManyFilesEachRunOnceInLoadOrderWhenAFileGoesMidWalk)
{
    // A body half-way unloads the file after it: the walk goes on, the files that ran are not
    // run again and every other file runs once, in load order.
    std::vector<ScriptFile *> files;
    for (int i = 0; i < 300; i++) {
        std::string n = std::to_string(i);
        // The first line of each file never matches, so a file has two index entries and the walk
        // must step over one of them in every file.
        files.push_back(script(("m" + n + ".txt").c_str(),
                               ("on *:TEXT:*nomatch*:#:/never\non *:TEXT:*:#:/from " + n + "\n").c_str()));
    }
    static ScriptFile *victim;
    victim = files[151];
    script_hooks.send_raw = [](HWND, char **words, char *, int, int, ServerConnection *) {
        sent().push_back(joined(words));
        // File 151 is unloaded from inside the body of file 150, when it is exactly the next one
        // due, so a next pointer taken before the body ran would be stale.
        if (sent().back() == "from 150")
            remote_unload_file(victim, 0);
        return 1;
    };
    fire(":peer!p@h PRIVMSG #t :x", "TEXT", 67);
    std::vector<std::string> want;
    for (int i = 0; i < 300; i++)
        if (i != 151)
            want.push_back("from " + std::to_string(i));
    EXPECT_EQ(want, sent());
}

TEST_F(EventsTest, BlockBodiesRunTheirLines)
{
    // Covers both forms of a block: lines between braces, and a single line whose commands are
    // parted by '|'.
    script("b.txt", "on *:TEXT:*:#:{\n  /first $1\n  /second\n}\non *:JOIN:#:{ /one-line | /two }\n");
    fire(":peer!p@h PRIVMSG #t :word", "TEXT", 67);
    fire(":peer!p@h JOIN #t", "JOIN", 32);
    EXPECT_EQ((std::vector<std::string>{"first word", "second", "one-line", "two"}), sent());
}

// --- LOAD and START ------------------------------------------------------------------------

TEST_F(EventsTest, StartAndLoadFireOncePerFile)
{
    ScriptFile *f = script("s.txt", "on *:START:/started\non *:LOAD:/loaded\n");
    ASSERT_NE(nullptr, f);
    // 65 is START and 36, used below, is LOAD. A file's START runs only once, so the repeated call
    // adds nothing to the record.
    remote_fire_load_start(65, nullptr, nullptr);
    EXPECT_EQ(std::vector<std::string>{"started"}, sent());
    remote_fire_load_start(65, nullptr, nullptr);
    EXPECT_EQ(1u, sent().size());
    sent().clear();
    script("later.txt", "on *:START:/later started\non *:LOAD:/later loaded\n");
    // Fires LOAD and then START for the newly loaded file. The earlier s.txt stays silent, its
    // LOAD line included, as the start-up firing has already settled it.
    remote_fire_load_start(36, nullptr, "quiet");
    EXPECT_EQ((std::vector<std::string>{"later loaded", "later started"}), sent());
    sent().clear();
    ScriptFile *again = remote_load_file(temp.path("later.txt").c_str(), 2, 0, nullptr);
    // A state of 0 means nothing is waiting to be fired, so even a freshly reloaded file is passed
    // over once both are cleared.
    again->load_state = again->start_state = 0;
    remote_fire_load_start(36, nullptr, "quiet");
    EXPECT_TRUE(sent().empty());
}

// Newly loaded scripts ask before their LOAD and START commands run, unless the caller
// passed a text, the question is switched off, or only START is fired from start-up.
TEST_F(EventsTest, InitialisationOfNewScriptsWaitsForTheUsersYes)
{
    static std::vector<HWND> asked;
    static int answer;
    struct Case {
        const char *what, *lines;
        int which;
        const char *text;
        int option, yes;
        bool asks;
        std::vector<std::string> ran;
    } cases[] = {
        {"yes runs both", "on *:LOAD:/loaded\non *:START:/started\n", 36, nullptr, 1, 1, true, {"loaded", "started"}},
        {"no runs nothing", "on *:LOAD:/loaded\non *:START:/started\n", 36, nullptr, 1, 0, true, {}},
        {"a text suppresses it", "on *:LOAD:/loaded\n", 36, "quiet", 1, 0, false, {"loaded"}},
        {"switched off", "on *:START:/started\n", 36, nullptr, 0, 0, false, {"started"}},
        {"start-up firing", "on *:START:/started\n", 65, nullptr, 1, 0, false, {"started"}},
        {"START alone asks", "on *:START:/started\n", 0, nullptr, 1, 0, true, {}},
        {"LOAD is not asked for START alone", "on *:LOAD:/loaded\n", 0, nullptr, 1, 0, false, {}},
        {"no such lines", "on *:TEXT:*:#:/t\n", 36, nullptr, 1, 0, false, {}},
        {"a group that is off", "#g off\non *:LOAD:/loaded\n#g end\n", 36, nullptr, 1, 0, false, {}},
    };
    int saved_option = g_options[OPT_LOAD_SWITCH.vector][OPT_LOAD_SWITCH.position];
    auto saved_confirm = event_init_confirm;
    event_init_confirm = [](HWND owner) {
        asked.push_back(owner);
        return answer;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the file of the case before, so each case has exactly one new script to be asked
        // about.
        remote_free_all_files();
        sent().clear();
        asked.clear();
        answer = c.yes;
        g_options[OPT_LOAD_SWITCH.vector][OPT_LOAD_SWITCH.position] = c.option;
        ASSERT_NE(nullptr, script("init.txt", c.lines));
        remote_fire_load_start(c.which, nullptr, c.text);
        EXPECT_EQ(c.asks ? 1u : 0u, asked.size());
        if (c.asks) {
            EXPECT_EQ(app_frame_hwnd, asked[0]);
        }
        EXPECT_EQ(c.ran, sent());
        // Answered either way: the file is not asked about or fired again.
        remote_fire_load_start(36, nullptr, nullptr);
        EXPECT_EQ(c.asks ? 1u : 0u, asked.size());
        EXPECT_EQ(c.ran, sent());
    }
    event_init_confirm = saved_confirm;
    g_options[OPT_LOAD_SWITCH.vector][OPT_LOAD_SWITCH.position] = saved_option;
}

// --- Signals -------------------------------------------------------------------------------

struct Signals : EventsTest {
    int run(const char *text, ScriptFile *file = nullptr)
    {
        return script_run_command(status->hwnd, text, nullptr, 1, nullptr, file, &conn);
    }
};

TEST_F(Signals, QueuedSignalsArriveInOrderAfterTheRun)
{
    script("s.txt", "on *:SIGNAL:test:/got $signal $1-\non *:SIGNAL:t*:/wild $matchkey\n");
    ASSERT_EQ(1, run("/signal test a b"));
    // The signal is only queued at this point: the confirmation is printed, but no handler has
    // run.
    EXPECT_EQ(std::vector<std::string>{"* signal 'test' (a b)"}, printed());
    ASSERT_EQ(1, run("//signal -s test 1 | signal test 2 | signal test 3"));
    EXPECT_TRUE(sent().empty());
    // Four signals are waiting but only one message was posted, so a single delivery has to empty
    // the whole queue.
    EXPECT_EQ(std::vector<UINT>{0x8051}, posted());
    LRESULT result;
    // Plays the part of the message loop by delivering the posted message. Each signal gives one
    // answer: the exact name is taken first, so the t* line in the same file does not run as well.
    frame_on_private(0x8051, 0, 0, &result);
    EXPECT_EQ((std::vector<std::string>{"got test a b", "got test 1", "got test 2", "got test 3"}), sent());
}

TEST_F(Signals, ImmediateSignalsRunBeforeTheBodyGoesOn)
{
    // With -n the second handler runs inside the first one's body, between its two commands.
    // Nothing may be posted, since nothing was queued.
    script("s.txt", "on *:SIGNAL:first:{\n  /before\n  /signal -n second\n  /after\n}\n"
                    "on *:SIGNAL:second:/nested\n");
    run("/signal -n first");
    EXPECT_EQ((std::vector<std::string>{"before", "nested", "after"}), sent());
    EXPECT_TRUE(posted().empty());
}

TEST_F(Signals, EventsOffDropsTheQueueAndNoNameIsAnError)
{
    script("s.txt", "on *:SIGNAL:*:/got\n");
    run("/signal a");
    g_options[OPT_EVENTS_ON.vector][OPT_EVENTS_ON.position] = 0;
    // Draining with events off throws the waiting signal away. The second drain, with events on
    // again, shows that it was dropped and not merely held back.
    signal_drain_queue();
    g_options[OPT_EVENTS_ON.vector][OPT_EVENTS_ON.position] = 1;
    signal_drain_queue();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(0, run("/signal"));
    // A switch alone does not count as a name, so this fails like the bare command.
    EXPECT_EQ(0, run("/signal -n"));
}

// --- Custom identifiers --------------------------------------------------------------------

#ifdef _WIN32
DWORD WINAPI events_test_thread(LPVOID p)
{
    ((void (*)())p)();
    return 0;
}
#endif

// Deep nesting needs the program's large stack (more under the sanitizers).
void run_with_big_stack(void (*fn)())
{
#ifdef _WIN32
    // 512u << 20 is 512 MiB. The flag makes that a reservation of address space; without it the
    // size would be taken as memory to commit at once.
    HANDLE h = CreateThread(nullptr, 512u << 20, events_test_thread, (LPVOID)fn, STACK_SIZE_PARAM_IS_A_RESERVATION,
                            nullptr);
    // Waiting for the thread makes the call behave like a direct one, so the caller may read the
    // result as soon as this returns.
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
#else
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 512u << 20);
    pthread_t t2;
    pthread_create(&t2, &attr, [](void *p) -> void * { ((void (*)())p)(); return nullptr; }, (void *)fn);
    pthread_join(t2, nullptr);
    pthread_attr_destroy(&attr);
#endif
}

struct Custom : EventsTest {
    // The text is evaluated in place, so it goes through a buffer of its own. A null result
    // becomes "<failed>", which keeps a failed evaluation apart from one that succeeded with an
    // empty text.
    std::string eval(const char *text)
    {
        char buf[BUF_LINE];
        buf_copy(buf, BUF_LINE, text);
        char *r = script_eval_text(status->hwnd, buf, nullptr, nullptr, 0, 0, 0, nullptr, &conn);
        return r ? std::string(buf) : std::string("<failed>");
    }
};

TEST_F(Custom, ArgumentsPropertyAndReturn)
{
    alias_load_file(file("a.txt",
                         "greet return $1 - $2 - $0\n"
                         "shout return $prop\n"
                         "quiet noop\n"
                         "self return x $+ $self $+ y\n"
                         "ping return $pong\n"
                         "pong return $ping\n").c_str());
    // Arguments are split at the comma and not at blanks: $1 is "a b", $2 is "c" and $0 counts 2.
    EXPECT_EQ("a b - c - 2", eval("$greet(a b, c)"));
    EXPECT_EQ("upper", eval("$shout(x).upper"));
    EXPECT_EQ("", eval("$shout(x)"));
    EXPECT_EQ("", eval("$quiet"));
    // With '~' the alias is not called, and no other identifier of that name exists, so the result
    // is empty.
    EXPECT_EQ("", eval("$~greet(a,b)"));
    // An alias that names itself gets nothing for the inner call, which leaves "x" and "y" joined.
    // Only calls through another alias, like ping and pong, can go on to the nesting limit.
    EXPECT_EQ("xy", eval("$self"));
    EXPECT_EQ("", eval("$nosuch"));
    // The switch turns an unknown identifier from an empty text into an error that is printed and
    // fails the evaluation.
    g_options[OPT_CUSTOM_IDENTIFIER_SWITCH.vector][OPT_CUSTOM_IDENTIFIER_SWITCH.position] = 1;
    EXPECT_EQ("<failed>", eval("$nosuch"));
    EXPECT_EQ(std::vector<std::string>{"* No such identifier: $nosuch"}, printed());
    printed().clear();
    // Two aliases calling each other stop at the nesting limit, and evaluation goes on.
    static Custom *self;
    // The thread takes a plain function pointer, so neither the fixture nor the result can be
    // captured; both pass through statics.
    self = this;
    static std::string deep;
    run_with_big_stack([] { deep = self->eval("$ping"); });
    EXPECT_EQ("<failed>", deep);
    ASSERT_FALSE(printed().empty());
    EXPECT_EQ("* Error allocating memory: nesting too deep", printed().front());
    // The nesting count has to be back at its start after the failure, or this ordinary call would
    // fail too.
    EXPECT_EQ("a b - c - 2", eval("$greet(a b, c)"));
}

// /halt inside an identifier's body fails the whole evaluation, not only the identifier.
TEST_F(Custom, HaltInsideTheBodyFailsTheEvaluation)
{
    // In the second alias the return ends the body before its halt is reached, so $late gives "x"
    // as usual.
    alias_load_file(file("h.txt", "stop halt\nlate return x | halt\n").c_str());
    EXPECT_EQ("<failed>", eval("a $stop b"));
    // The halt has to pass through a built-in identifier too: $upper must not go on with an empty
    // argument.
    EXPECT_EQ("<failed>", eval("$upper($stop)"));
    EXPECT_EQ("x", eval("$late"));
    EXPECT_EQ("A", eval("$upper(a)"));
}

// A halt inside an identifier's body halts the statement that evaluated it as /halt would:
// its run ends, and so does every run above it, through aliases called as identifiers or as
// commands, conditions and loops; the default text of the event is halted too.
TEST_F(Custom, HaltInsideANestedIdentifierHaltsEveryRunAboveIt)
{
    // The aliases form a chain: calls runs outer as a command, outer evaluates $mid, and mid
    // evaluates $stop inside $upper. Each has a reply after that point, which would show up in the
    // record if its level went on.
    alias_load_file(file("n.txt",
                         "stop halt\n"
                         "mid reply mid before | return $upper($stop) | reply mid after\n"
                         "outer reply outer $mid | reply outer after\n"
                         "calls outer | reply calls after\n"
                         "none reply none $upper(x) | return y\n").c_str());
    // A result of 2 means the run was halted and 1 that it reached its end. In the loop case %i is
    // 1 on the first pass and sends "reply 1 x"; on the second, $iif picks $stop and neither that
    // reply nor the one after the loop is sent.
    const struct {
        const char *line;
        int result;
        std::vector<std::string> sent;
    } cases[] = {
        {"//reply a $stop | reply b", 2, {}},
        {"//reply a $mid | reply b", 2, {"reply mid before"}},
        {"//outer | reply b", 2, {"reply mid before"}},
        {"//calls | reply b", 2, {"reply mid before"}},
        {"//if ($mid) reply yes | reply b", 2, {"reply mid before"}},
        {"//var %i = 0 | while (%i < 3) { inc %i | reply %i $iif(%i == 2,$stop,x) } | reply b", 2, {"reply 1 x"}},
        // An identifier whose body ends without a halt changes nothing.
        {"//reply a $none | reply b", 1, {"reply none X", "reply a y", "reply b"}},
    };
    for (const auto &c : cases) {
        sent().clear();
        EXPECT_EQ(c.result, script_run_command(status->hwnd, c.line, nullptr, 0, nullptr, nullptr, &conn)) << c.line;
        EXPECT_EQ(c.sent, sent()) << c.line;
        // A halt is not an error, so no message may be printed for it.
        EXPECT_TRUE(printed().empty()) << c.line;
    }
    // In an event body: the rest of the body does not run, and the default text is halted.
    script("e.txt", "on ^*:TEXT:*:#:{ reply ev $mid | reply ev after }\n");
    sent().clear();
    int halted = 0;
    fire(":peer!p@127.0.0.1 PRIVMSG #t :hello", "TEXT", 67, 1, &halted);
    EXPECT_EQ(1, halted);
    EXPECT_EQ(std::vector<std::string>{"reply mid before"}, sent());
}

}  // namespace
}  // namespace events_test
