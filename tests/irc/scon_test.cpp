// /scon, /scid, $scon and $scid: switching a running script's connection, running a command
// in other connections, and reading connections from identifiers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "identifiers/services.h"
#include "script/records.h"
#include "script/services.h"

namespace {

// Holds what the script_print lambda of SetUp records. The window is the handle as a decimal
// number, so an entry shows in which connection's status window a text came out. A test with
// several steps clears it between them, or the earlier lines would count again.
std::vector<std::string> scon_said;  // "window|text"

// Each message text begins with its own id, so an expected line such as "4154 no number 9" shows
// both which message was chosen and the number put into it. Other ids fall through to the engine
// fixture's strings.
int scon_strings(int lang, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 4151: text = "4151 reset %d"; break;
    case 4152: text = "4152 active %d"; break;
    case 4153: text = "4153 no id %d"; break;
    case 4154: text = "4154 no number %d"; break;
    case 4155: text = "4155 changed %d"; break;
    case 4156: text = "4156 $%s brackets"; break;
    default: return fixture_strings(lang, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// Sets up three connections in list order: conn (alice, connected), second (alice2, connected) and
// third (carol, not connected). The tests rely on that order, as "scon 2" must mean second, and on
// third being the only one that is not connected.
struct SconTest : EngineTest {
    ServerConnection *second = nullptr, *third = nullptr;
    ScriptHooks saved_hooks;

    // Gives the new connection a status window of its own. Without a handle of its own its output
    // could not be told from that of the others.
    ServerConnection *add(const char *nick, int connected)
    {
        ServerConnection *c = conn_create(conn);
        buf_copy(c->nick, nick);
        c->nick_index = 0;
        c->connected = connected;
        Window *status = irc_seam()->create_window("Status Window", WIN_KIND_STATUS, 0, c);
        c->status_window = status->hwnd;
        return c;
    }
    void SetUp() override
    {
        EngineTest::SetUp();
        res_set_string_loader(scon_strings);
        scon_said.clear();
        // Both output hooks are replaced, as a line may leave by either one. The third argument is
        // dropped: only the window and the text are compared.
        script_print = [](HWND w, const char *t, uint32_t) { scon_said.push_back(std::to_string((uintptr_t)w) + "|" + t); };
        script_add_line = script_print;
        connected();
        buf_copy(conn->nick, "alice");
        conn->nick_index = 0;
        Window *status = irc_seam()->create_window("Status Window", WIN_KIND_STATUS, 0, conn);
        conn->status_window = status->hwnd;
        second = add("alice2", 1);
        third = add("carol", 0);
        // The whole hook table is copied, since the walk test puts its own send_raw in it;
        // TearDown writes the copy back.
        saved_hooks = script_hooks;
    }
    void TearDown() override
    {
        script_hooks = saved_hooks;
        // A test may have destroyed one of them already, so each is checked before it is
        // destroyed.
        for (ServerConnection *c : {second, third})
            if (conn_is_valid(c))
                conn_destroy(c);
        while (win_list)
            win_free_record(win_list);
        // The hooks get fresh lambdas that lead to the window functions, as SetUp did not save the
        // earlier values.
        script_print = [](HWND w, const char *t, uint32_t c) { win_print_line(w, t, c); };
        script_add_line = [](HWND w, const char *t, uint32_t c) { win_add_line(w, t, c); };
        script_clear_error();
        EngineTest::TearDown();
    }
    // Runs the text as typed in conn's status window, with no parameters, so $1- has nothing to
    // give here; tests that need parameters call script_run_command themselves. The result is 1
    // when the script went through and 0 when it was stopped.
    int run(const std::string &text)
    {
        return script_run_command(conn->status_window, text.c_str(), nullptr, 1, nullptr, nullptr, conn);
    }
    std::string in(ServerConnection *c) { return std::to_string((uintptr_t)c->status_window) + "|"; }
    // Evaluates in a local copy, because the evaluator takes a writable buffer. A null result
    // becomes "<failed>", which keeps a failure apart from an identifier that is merely empty, as
    // $scon(4) is with three connections.
    std::string eval(const char *text, int *ok = nullptr)
    {
        char buffer[BUF_LINE];
        buf_copy(buffer, text);
        char *r = script_eval_text(conn->status_window, buffer, nullptr, nullptr, 0, 0, 0, nullptr, conn);
        if (ok)
            *ok = r != nullptr;
        return r ? r : "<failed>";
    }
};

// Number 0 asks for the count and any other number for an id. A number or id that matches nothing
// gives an empty value and not an error, also with a property behind it.
TEST_F(SconTest, IdentifiersCountConnectionsGiveIdsAndEvaluateInThem)
{
    const std::string id2 = std::to_string(second->id);
    struct Case {
        std::string text, value;
    } cases[] = {
        {"$scon(0)", "3"},
        {"$scid(0)", "3"},
        {"$scon(1)", std::to_string(conn->id)},
        {"$scon(2)", id2},
        {"$scid(" + id2 + ")", id2},
        {"$scon(1).me", "alice"},
        {"$scon(3).me", "carol"},
        {"$scid(" + id2 + ").me", "alice2"},
        {"$scid(99999)", ""},
        {"$scon(4)", ""},
        {"$scon(4).me", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.value, eval(c.text.c_str())) << c.text;
}

TEST_F(SconTest, APropertyWithBracketsIsAnError)
{
    // Starts at 1, so the 0 checked below must have been written by eval.
    int ok = 1;
    eval("$scon(1).calc(1)", &ok);
    EXPECT_EQ(0, ok);
    EXPECT_EQ(std::vector<std::string>{in(conn) + "4156 $scon brackets"}, scon_said);
}

TEST_F(SconTest, ASwitchLastsForTheRestOfTheScriptAndResetGoesBack)
{
    // After "scon 2" both $me and the window of echo -s belong to second; "scon -r" brings back
    // conn for the last echo.
    EXPECT_EQ(1, run("scon 2 | echo -s $me | scon -r | echo -s $me"));
    EXPECT_EQ((std::vector<std::string>{in(second) + "alice2", in(conn) + "alice"}), scon_said);
    // By id, with the messages shown.
    scon_said.clear();
    const std::string id2 = std::to_string(second->id), id1 = std::to_string(conn->id);
    // Each message is printed before the switch it reports, so it lands in the window being left:
    // "changed" shows in conn's, "reset" in second's. Asking for the connection that is already
    // active gives 4152, both for a plain switch and for a reset.
    EXPECT_EQ(1, run("scid -s " + id2 + " | echo -s $me | scid -s " + id2 + " | scid -rs | scon -rs"));
    EXPECT_EQ((std::vector<std::string>{in(conn) + "4155 changed " + id2, in(second) + "alice2",
                                        in(second) + "4152 active " + id2, in(second) + "4151 reset " + id1,
                                        in(conn) + "4152 active " + id1}),
              scon_said);
    // Switching to the saved connection is a reset too.
    scon_said.clear();
    // The first switch has no -s and says nothing. The second goes from third back to number 1,
    // where the script began, and so reports 4151 and not 4155.
    EXPECT_EQ(1, run("scon 3 | scon -s 1 | echo -s $me"));
    EXPECT_EQ((std::vector<std::string>{in(third) + "4151 reset " + id1, in(conn) + "alice"}), scon_said);
}

TEST_F(SconTest, NothingToSwitchToStopsTheScript)
{
    // The result is 0 and the echo behind the bar never runs. The error is printed although -s was
    // not given.
    EXPECT_EQ(0, run("scon 9 | echo -s after"));
    EXPECT_EQ((std::vector<std::string>{in(conn) + "4154 no number 9"}), scon_said);
    scon_said.clear();
    EXPECT_EQ(0, run("scid 99999 | echo -s after"));
    EXPECT_EQ((std::vector<std::string>{in(conn) + "4153 no id 99999"}), scon_said);
    // 0 (and below) names the first connection.
    scon_said.clear();
    EXPECT_EQ(1, run("scon 0 echo -s $me | scid 0 echo -s $me"));
    EXPECT_EQ((std::vector<std::string>{in(conn) + "alice", in(conn) + "alice"}), scon_said);
}

TEST_F(SconTest, OneCommandRunsInTheChosenConnectionsByTheirState)
{
    struct Case {
        std::string command;
        std::vector<ServerConnection *> ran;
    } cases[] = {
        {"scon -a echo -s x", {conn, second, third}},
        {"scon -at1 echo -s x", {conn, second}},
        {"scon -at8 echo -s x", {third}},
        {"scon -at2 echo -s x", {third}},
        {"scon 2 echo -s x", {second}},
        {"scid " + std::to_string(third->id) + " echo -s x", {third}},
        {"scon -t8 2 echo -s x", {}},
        {"scon -r echo -s x", {conn}},
    };
    // An unmet state is no error: "scon -t8 2" names second, which is connected, so nothing runs
    // and the result is still 1. With -a the commands run in list order, which the order of the
    // expected lines checks.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        scon_said.clear();
        EXPECT_EQ(1, run(c.command));
        std::vector<std::string> want;
        for (ServerConnection *r : c.ran)
            want.push_back(in(r) + "x");
        EXPECT_EQ(want, scon_said);
    }
    // The caller's statement is evaluated before the switch, as every statement is: the text
    // reaches the other connection as it stood.
    scon_said.clear();
    run("scon 2 echo -s $me");
    EXPECT_EQ(std::vector<std::string>{in(second) + "alice"}, scon_said);
    // -a needs a command.
    EXPECT_EQ(0, run("scon -a"));
}

TEST_F(SconTest, AWalkEndsWhenTheNextConnectionIsGone)
{
    // Static, so that the hook below can reach them without capturing anything. They outlive the
    // test body and are therefore set again at its start.
    static std::vector<ServerConnection *> ran;
    static ServerConnection *doomed;
    ran.clear();
    doomed = second;
    // The command "probe" ends up in this hook, which notes the connection it was run for.
    script_hooks.send_raw = [](HWND, char **, char *, int, int, ServerConnection *c) {
        ran.push_back(c);
        // The run on the first connection ends the second.
        if (c == conn_list && conn_is_valid(doomed))
            conn_destroy(doomed);
        return 1;
    };
    run("scon -a probe");
    // The walk stops after conn: third is not visited, although it is still alive.
    EXPECT_EQ(std::vector<ServerConnection *>{conn}, ran);
    EXPECT_FALSE(conn_is_valid(second));
    // The record is gone, so TearDown must not be left with its old address.
    second = nullptr;
    // Without anything ending, every connection is visited.
    ran.clear();
    // The hook now finds doomed invalid and destroys nothing, so the walk goes from conn to third.
    run("scon -a probe");
    EXPECT_EQ((std::vector<ServerConnection *>{conn, third}), ran);
}

// The command runs after the caller's statement was evaluated: what that evaluation gave
// (here $1-, text another user could have typed) is data in each connection, never script.
// Only "$!name" is evaluated again, there.
TEST_F(SconTest, TextTheStatementGaveIsDataAndOnlyDeferredNamesAreEvaluatedAgain)
{
    // Evaluated a second time, $upper(abc) would become ABC and the bar would start another echo.
    // The cases expect this text back unchanged.
    const std::string typed = "$upper(abc) x | echo -s injected { %y } # [ $me ]";
    struct Case {
        std::string command;
        std::vector<std::string> said;
    } cases[] = {
        {"scon 2 echo -s $1-", {in(second) + typed}},
        {"scon -a echo -s $!me", {in(conn) + "alice", in(second) + "alice2", in(third) + "carol"}},
        {"scon 2 echo -s $!me said $1-", {in(second) + "alice2 said " + typed}},
        {"scon 2 echo -s $me $!me $2 $!me", {in(second) + "alice alice2 x alice2"}},
        {"scid " + std::to_string(second->id) + " echo -s $1-", {in(second) + typed}},
    };
    // In the fourth case the caller's evaluation turns $me into alice and $2 into x, the second
    // word of the typed text. Both $!me wait for second and give alice2, hence "alice alice2 x
    // alice2".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        scon_said.clear();
        script_run_command(conn->status_window, c.command.c_str(), typed.c_str(), 1, nullptr, nullptr, conn);
        EXPECT_EQ(c.said, scon_said);
    }
}

// A condition run in another connection compares what the statement's evaluation gave as
// data: text another user typed never becomes part of the comparison's script, however it
// is shaped. Words written in the statement run there ($1 there is the caller's).
TEST_F(SconTest, AConditionComparesWhatTheStatementGaveAsData)
{
    struct Case {
        std::string command, typed;
        std::vector<std::string> said;
    } cases[] = {
        {"scon 2 if ( $1 == x ) echo -s yes", "x", {in(second) + "yes"}},
        {"scon 2 if ( $1 == x ) echo -s yes", "y", {}},
        {"scon 2 if ( $1- == x ) echo -s yes", "1 ) || ( 1 == 1", {}},
        {"scon 2 if ( $1- ) echo -s yes $1-", "$me == alice2 ) echo -s $me ( x",
         {in(second) + "yes $me == alice2 ) echo -s $me ( x"}},
        {"scon 2 if ( $1 == $!me ) echo -s $!me", "alice2", {in(second) + "alice2"}},
        {"scon 2 if ( $1 == $!me ) echo -s $!me", "alice", {}},
        {"scon -a if ($me == $1) echo -s $!me", "alice2", {in(second) + "alice2"}},
        {"scon 2 if ( $upper($1) == $!upper($1) ) echo -s same", "$me", {in(second) + "same"}},
        {"scon 2 if ($1 != x) echo -s $1-", "1 ) || ( 1", {in(second) + "1 ) || ( 1"}},
    };
    // In the third case the typed text, if pasted into the script, would read "( 1 ) || ( 1 == 1
    // == x )" and could come out true. As data it is one string that differs from x, so nothing is
    // said. In the -a case $me in the condition is worked out in each connection, and only
    // second's alice2 matches.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command + " <- " + c.typed);
        scon_said.clear();
        script_run_command(conn->status_window, c.command.c_str(), c.typed.c_str(), 1, nullptr, nullptr, conn);
        EXPECT_EQ(c.said, scon_said);
    }
}

// The locals that carry data into the run hide the caller's of the same names only while it
// runs: the caller's keep their values and stay in sight of the run's condition.
TEST_F(SconTest, TheRunsDataLocalsNeitherShowNorClobberTheCallers)
{
    // The caller owns a local with the name the run uses for its data. It must still read "mine"
    // after the first run, and the count from $var must be 1: the caller's own local and nothing
    // left over from the runs.
    const char *alias = "var %scon.data.1 = mine | var %keep = 1 | scon 2 echo -s $1- | "
                        "scon 2 if (%keep == 1) echo -s sees %keep | echo -s %scon.data.1 %keep | "
                        "echo -s $var(%scon.data.*,0)";
    EXPECT_EQ(1, script_run_command(conn->status_window, alias, "from afar", 1, nullptr, nullptr, conn));
    EXPECT_EQ((std::vector<std::string>{in(second) + "from afar", in(second) + "sees 1", in(conn) + "mine 1",
                                        in(conn) + "1"}),
              scon_said);
}

}  // namespace
