/*
 * Runs script text through the executor and checks which commands it dispatches, with what words,
 * and what it prints or returns. A run enters through script_run_command or script_exec_lines; a
 * command of the table ends in the run_handler hook, one without a row in send_raw, and plain text
 * in win_say, which the tests replace by recorders. Aliases and variables live in two in-memory
 * files handed out by hooks. SetUp puts a connection and a status window at the head of the global
 * lists and TearDown takes them off, so a test that changes those lists must restore them first.
 * The recorders capture nothing, so what they collect sits in file-scope variables that must be
 * cleared between runs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#ifdef __SANITIZE_ADDRESS__
// The address sanitizer's count of the bytes allocated now (its header is not always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "core/settings.h"
#include "core/trace.h"
#include "core/text.h"
#include "display/colour.h"
#include "events/services.h"
#include "identifiers/eval.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"
#include "script/script_fixture.h"
#include "script/vars.h"
#include "win/window.h"

namespace {

// One dispatch as the handler saw it. The words are copied, because the executor's own word
// buffers do not outlast the statement.
struct Call {
    std::string handler;
    int selector;
    std::vector<std::string> words;
    int send_class;
    int show;
    int mode;
    int typed;
};

std::vector<Call> calls;
std::vector<std::string> says, raws;
// Maps a name to its line in alias_file. The lines belong to that file's list, so after TearDown
// the pointers are stale until SetUp clears the map.
std::map<std::string, TextLine *> aliases;
ScriptFile alias_file, exec_vars_file;
// What record_handler answers for commands other than return and set, which it really carries out.
int handler_answer = 1;
// Run once by the next handler whose first argument is "nest", before it records its words.
void (*nested_run)() = nullptr;

// Stands in for the dispatcher: records the call, then lets return and set take effect, since
// later statements depend on the returned value and on the variables.
int record_handler(const CommandEntry *e, CommandContext *c)
{
    // The pointer is cleared before the call, so a nested run cannot start itself again. As the
    // outer call is recorded after this block, the inner run's calls come first in the list.
    if (nested_run && c->words[1] && strcmp(c->words[1], "nest") == 0) {
        void (*run)() = nested_run;
        nested_run = nullptr;
        run();
    }
    Call call{e->handler, e->selector, {}, c->send_class, c->show, c->mode, script_typed_input};
    // The word vector ends with a null pointer, which is also why words[1] is tested before it is
    // read.
    for (char **w = c->words; *w; w++)
        call.words.push_back(*w);
    calls.push_back(call);
    if (strcmp(e->handler, "cmd_return") == 0)
        return cmd_return(c);
    if (strcmp(e->handler, "cmd_set") == 0) {
        // A small /set: "-l" makes a local; enough to follow the rewrite of %x = 1.
        int i = 1, local = 0;
        if (c->words[1] && c->words[1][0] == '-') {
            local = strchr(c->words[1], 'l') != nullptr;
            i++;
        }
        // A set without a variable name counts as done and changes nothing.
        if (!c->words[i])
            return 1;
        char value[BUF_LINE];
        value[0] = 0;
        // The value is what follows the name: for "set -l %a 1" the name is at index 2 and the
        // words from 3 on give "1".
        script_join_words(i + 1, value, c->words);
        if (local)
            var_local_set(nullptr, c->words[i], value, c->buf2, 0, 1, 0, c->locals, 1);
        else
            var_set_global(nullptr, c->words[i], value, c->buf2, 0, 1, 0, 0, c->locals, 0);
        return 1;
    }
    return handler_answer;
}

struct Exec : ::testing::Test {
    ServerConnection conn{};
    Window *status = nullptr;
    int halted_event[8] = {};

    // Leaves one connection, "quibber", with one status window as the first entries of the global
    // lists, and both script files empty.
    void SetUp() override
    {
        script_test::reset();
        calls.clear();
        says.clear();
        raws.clear();
        handler_answer = 1;
        script_print = [](HWND w, const char *t, uint32_t c) { script_test::printed().push_back({w, t, c}); };
        script_hooks.run_handler = record_handler;
        // Answers 1, so a line of plain text counts as a successful run.
        script_hooks.win_say = [](HWND, const char *t, int, ServerConnection *) {
            says.push_back(t);
            return 1;
        };
        // Keeps just the command word; the tests that look at raws ask which command went to the
        // server, not with what parameters.
        script_hooks.send_raw = [](HWND, char **w, char *, int, int, ServerConnection *) {
            raws.push_back(w[0]);
            return 1;
        };
        // The map compares names exactly, so a test must call an alias in the case it was defined
        // in.
        script_hooks.alias_find = [](const char *name, char *, ScriptFile *) -> TextLine * {
            auto it = aliases.find(name);
            return it == aliases.end() ? nullptr : it->second;
        };
        script_hooks.scriptfile_is_valid = [](const void *f) { return f == &alias_file || f == &exec_vars_file ? 1 : 0; };
        exec_vars_file = ScriptFile{};
        exec_vars_file.kind = 1;
        script_hooks.variables_file = [] { return &exec_vars_file; };
        alias_file = ScriptFile{};
        strcpy(alias_file.path, "C:\\q\\aliases.qbs");
        aliases.clear();
        // calloc leaves the fields not set here zero or null; TearDown releases the window with
        // free.
        status = (Window *)calloc(1, sizeof(Window));
        status->hwnd = (HWND)(uintptr_t)0x777;
        status->kind = WIN_KIND_STATUS;
        status->next = win_list;
        win_list = status;
        conn.status_window = status->hwnd;
        strcpy(conn.nick, "quibber");
        conn.next = conn_list;
        conn_list = &conn;
    }
    void TearDown() override
    {
        // Unlinking relies on conn and status being the first entries still. They come off the
        // lists before status is freed, so that win_list never points at freed memory.
        conn_list = conn.next;
        win_list = status->next;
        free(status);
        list_free(&alias_file.lines);
        list_free(&exec_vars_file.lines);
        var_clear_index(1);
        script_hooks_reset();
    }
    // One alias line per definition "name body".
    void alias(const char *definition)
    {
        alias_file.lines = list_append(alias_file.lines, definition, 0);
        // The list is a ring, so the head's prev is its last line, the one just appended.
        TextLine *l = alias_file.lines->prev;
        line_set_owner(l, &alias_file);
        // The name runs up to the first space: "t echo $*" is stored under "t".
        std::string name(definition, strcspn(definition, " "));
        aliases[name] = l;
    }
    // Runs one text in the status window. Mode 0 is a typed line, where a slash makes a command;
    // modes 1 and 2 take the text as script without needing a slash. The answer is 1 when the run
    // went through, 0 when it failed and 2 when it was halted.
    int run(const char *text, int mode, const char *params = nullptr, EventContext *event = nullptr)
    {
        return script_run_command(status->hwnd, text, params, mode, event, nullptr, &conn);
    }
    // An index past the end gives an empty list, so a missing call shows up as a failed comparison
    // and not as a read out of bounds.
    std::vector<std::string> words_of(size_t i) { return i < calls.size() ? calls[i].words : std::vector<std::string>{}; }
};

using W = std::vector<std::string>;

// One slash gives a single statement taken literally, so "|" is just another word. Two slashes
// make the line a script line: it is split at "|" and $me is evaluated.
TEST_F(Exec, TypedLinesAreOneStatementUnlessDoubled)
{
    run("/echo a | echo b", 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].words, (W{"echo", "a", "|", "echo", "b"}));
    calls.clear();
    run("//echo a | echo $me", 0);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].words, (W{"echo", "quibber"}));
    calls.clear();
    // After a single slash nothing is evaluated, so neither text names a command: the run answers
    // 0 without a dispatch or a message.
    EXPECT_EQ(run("/$me", 0), 0);
    EXPECT_EQ(run("/%x = 1", 0), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(script_test::printed().empty());
    EXPECT_EQ(run("hello there", 0), 1);
    EXPECT_EQ(says, (W{"hello there"}));
    // A slash with no command right behind it is accepted and does nothing.
    EXPECT_EQ(run("/ echo", 0), 1);
    EXPECT_EQ(run("//", 0), 1);
    EXPECT_TRUE(calls.empty());
}

TEST_F(Exec, HandlersSeeWhetherTheUserTypedTheLine)
{
    alias("a1 echo inner");
    struct Case {
        const char *line;
        int mode;
        // The expected flag for each handler call, in order. In the last case it is 1, 0, 1: it
        // drops for the alias body and comes back for the statement after it.
        std::vector<int> typed;
    } cases[] = {
        {"/echo x", 0, {1}},
        {"//echo x | echo y", 0, {1, 1}},
        {"/echo x", 4, {1}},
        {"echo x", 1, {0}},
        {"echo x", 2, {0}},
        {"/echo x", 5, {0}},
        {"/a1", 0, {0}},               // an alias body is script, even when typed
        {"//echo x | a1 | echo y", 0, {1, 0, 1}},
    };
    for (const Case &c : cases) {
        calls.clear();
        script_typed_input = 0;
        run(c.line, c.mode);
        std::vector<int> seen;
        for (const Call &call : calls)
            seen.push_back(call.typed);
        EXPECT_EQ(seen, c.typed) << c.line << " mode " << c.mode;
        // The flag has to be back at its starting value once the run is over, or the next script
        // line would pass as typed.
        EXPECT_EQ(script_typed_input, 0) << c.line;
    }
}

TEST_F(Exec, ScriptLinesJoinVarAndAssignment)
{
    // The "$&" at the end makes the next line part of this statement, so two lines end in one
    // dispatch.
    TextLine *lines = list_append(nullptr, "echo -a x $&", 0);
    lines = list_append(lines, "y", 0);
    ExecArgs a{};
    a.window = status->hwnd;
    a.lines = lines;
    a.mode = 1;
    a.show = 1;
    a.owns_locals = 1;
    a.invocation = script_new_invocation_id();
    a.conn = &conn;
    EXPECT_EQ(script_exec_lines(&a), 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].words, (W{"echo", "-a", "x", "y"}));
    // The executor just borrows the lines through ExecArgs; the test made them and frees them.
    list_free(&lines);

    calls.clear();
    // The rewrite yields one set -l for each part between commas. The "=" is dropped and may be
    // missing, as in "%b 2".
    run("var %a = 1, %b 2", 1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].words, (W{"set", "-l", "%a", "1"}));
    EXPECT_EQ(calls[1].words, (W{"set", "-l", "%b", "2"}));

    calls.clear();
    // A bare assignment becomes a set without -l, so it lands in the variables file and not among
    // the locals.
    run("%x = 5", 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].words, (W{"set", "%x", "5"}));
}

TEST_F(Exec, AliasesWithParametersAndTheirRules)
{
    alias("t echo $*");
    // A statement with $* runs once for each parameter: three parameters give three echoes. The
    // run below, with none, gives no echo at all.
    run("/t a b c", 0);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].words, (W{"echo", "a"}));
    EXPECT_EQ(calls[2].words, (W{"echo", "c"}));
    calls.clear();
    run("/t", 0);
    EXPECT_TRUE(calls.empty());

    // Inside its own body the alias name means the command, so this does not recurse. The body
    // names no parameter, and "#y" is therefore left out.
    alias("join join #x");
    run("/join #y", 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].words, (W{"join", "#x"}));

    alias("hop /part # | /join #$$1");
    calls.clear();
    run("/hop", 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].handler, "cmd_join");

    alias("x echo x");
    // Both modes find the alias and send nothing to win_say; they differ in the send class its
    // commands get, 0 for mode 4 and 2 for mode 5.
    for (int mode : {4, 5}) {
        calls.clear();
        says.clear();
        run("/x", mode);
        ASSERT_EQ(calls.size(), 1u) << mode;
        EXPECT_EQ(calls[0].handler, "cmd_echo");
        EXPECT_EQ(calls[0].send_class, mode == 5 ? 2 : 0);
        EXPECT_TRUE(says.empty());
    }
}

// A run started inside a command's handler (a timer firing in a dialog's loop, say) has line
// buffers of its own: the outer statement's words, and the statements after it, are as they were.
TEST_F(Exec, ARunInsideAHandlerLeavesTheOuterStatementAsItWas)
{
    // The lambda must not capture, so it reaches the fixture through a static, set anew here
    // because each test has its own object.
    static Exec *self;
    self = this;
    // The first text is longer than the outer line and has two statements, so it would overwrite
    // the outer words if both runs shared buffers.
    for (const char *inner : {"//echo inner words that are longer than the outer ones | echo two", "/echo x"}) {
        SCOPED_TRACE(inner);
        static const char *text;
        text = inner;
        calls.clear();
        nested_run = [] { self->run(text, 0); };
        // "$+" joins its neighbours and the unset %none vanishes, which leaves "echo nest
        // outerone". The second statement is evaluated after the inner run has ended.
        run("//echo nest outer $+ one %none | echo after $calc(1 + 1)", 0);
        // Cleared in case no handler took it, so that it cannot fire in a later run.
        nested_run = nullptr;
        std::vector<W> got;
        for (const Call &c : calls)
            got.push_back(c.words);
        W first = words_of(0);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first[0], "echo");
        // A "|" in the inner text means two inner calls, so the outer pair sits at indexes 2 and
        // 3; otherwise at 1 and 2.
        const size_t inner_calls = strchr(inner, '|') ? 2 : 1;
        ASSERT_EQ(got.size(), inner_calls + 2);
        EXPECT_EQ(got[inner_calls], (W{"echo", "nest", "outerone"}));
        EXPECT_EQ(got[inner_calls + 1], (W{"echo", "after", "2"}));
    }
}

#ifdef __SANITIZE_ADDRESS__
// The buffers a run keeps for the next one are let go at exit: afterwards the executor holds
// nothing it did not hold before the run.
TEST_F(Exec, TheBuffersKeptBetweenRunsAreFreedAtExit)
{
    // A first run makes whatever else lives on; a long line grows the kept word vector.
    run("/echo warm", 0);
    // clear() frees the recorded words but keeps the vector's capacity. The one Call recorded
    // below then needs no larger vector, which would upset the exact byte comparison.
    calls.clear();
    script_exec_free_spares();
    const size_t before = __sanitizer_get_current_allocated_bytes();
    run("/echo a b c d e f g h i j k l m n o p q r s t", 0);
    ASSERT_EQ(1u, calls.size());
    calls.clear();
    // First a strict increase shows that something was kept; without it, the equality after the
    // second release would prove nothing.
    EXPECT_LT(before, __sanitizer_get_current_allocated_bytes()) << "kept for the next run";
    script_exec_free_spares();
    EXPECT_EQ(before, __sanitizer_get_current_allocated_bytes());
}
#endif

// Two aliases call each other until the depth limit ends the run. The failure passes back through
// all the levels, yet it must be printed once and leave no error text pending.
TEST_F(Exec, NestingStopsOnce)
{
    alias("ping pong");
    alias("pong ping");
    static int result;
    static Exec *self;
    self = this;
    // The limit is reached after many nested calls, so the run gets a larger stack.
    script_test::run_with_big_stack([](void *) { result = self->run("/ping", 0); }, nullptr);
    EXPECT_EQ(result, 0);
    int nesting = 0;
    for (auto &p : script_test::printed())
        if (p.text == "* Error allocating memory: nesting too deep")
            nesting++;
    EXPECT_EQ(nesting, 1);
    EXPECT_STREQ(script_error_text, "");
}

TEST_F(Exec, ReturnHaltAndExecutorWords)
{
    ExecArgs a{};
    char statement[BUF_LINE];
    TextLine *line = list_append(nullptr, "/returnex  a  b", 0);
    a.window = status->hwnd;
    a.lines = line;
    a.mode = 0;
    a.show = 1;
    a.owns_locals = 1;
    a.statement = statement;
    a.conn = &conn;
    // The answer 3 means that the line returned a value, which is left in the statement buffer.
    EXPECT_EQ(script_exec_lines(&a), 3);
    // /returnex drops the one space that ends its name and keeps the rest as written; /return
    // below joins its words with single spaces.
    EXPECT_STREQ(statement, " a  b");
    // The line owns its text on the heap, so the old one is freed and the new one must come from
    // strdup for list_free to release it.
    free(line->text);
    line->text = strdup("/return  a  b");
    EXPECT_EQ(script_exec_lines(&a), 3);
    EXPECT_STREQ(statement, "a b");
    list_free(&line);

    calls.clear();
    alias("stop halt");
    alias("outer stop | echo never");
    int event[4] = {};
    // The halt sits two aliases deep and still ends the outermost line, so neither "echo never"
    // runs and the answer is 2.
    EXPECT_EQ(run("outer | echo never", 2, nullptr, reinterpret_cast<EventContext *>(event)), 2);
    // The first int of the event is the mark that halt and haltdef leave there.
    EXPECT_EQ(event[0], 1);
    for (auto &c : calls)
        ADD_FAILURE() << c.words[0];
    event[0] = 0;
    // haltdef sets the same mark but does not stop the script: the echo after it is dispatched and
    // the answer is 1.
    EXPECT_EQ(run("haltdef | echo after", 2, nullptr, reinterpret_cast<EventContext *>(event)), 1);
    EXPECT_EQ(event[0], 1);
    EXPECT_EQ(calls.size(), 1u);

    calls.clear();
    // 44 is the character code of the comma. The empty piece between the two commas is skipped, so
    // "a,b,,c" gives three parameters and $0 is 3.
    run("//tokenize 44 a,b,,c | echo $1 $2 $3 $0", 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].words, (W{"echo", "a", "b", "c", "3"}));

    run("/quamp", 0);
    // The leading dot silences the command, so the two runs together print one line.
    run("/.quamp", 0);
    ASSERT_EQ(script_test::printed().size(), 1u);
    EXPECT_EQ(script_test::printed()[0].text, "Nothing happens.");
    EXPECT_EQ(script_test::printed()[0].colour, COLOUR_ITEM_REF + COLOUR_CTCP);
}

// $result holds what the last alias returned: nothing when it returned no value.
TEST_F(Exec, ResultFollowsTheLastReturn)
{
    alias("rv return val x");
    alias("rn return");
    alias("rq echo quiet");
    // The first rv sets "val x" and the bare return of rn empties it. rq ends without a return, so
    // $result still holds the value from the second rv.
    run("//rv | echo a $result | rn | echo b $result | rv | rq | echo c $result", 0);
    std::vector<W> echoed;
    for (auto &c : calls)
        if (c.words[0] == "echo")
            echoed.push_back(c.words);
    EXPECT_EQ(echoed, (std::vector<W>{{"echo", "a", "val", "x"}, {"echo", "b"}, {"echo", "quiet"},
                                       {"echo", "c", "val", "x"}}));
}

// A command character other than "/" makes a typed line a command, doubled a script line.
TEST_F(Exec, TheCommandCharacterStandsForTheSlash)
{
    char saved[BUF_NAME];
    strcpy(saved, settings_command_char);
    strcpy(settings_command_char, ".");
    run(".msg nick hi", 0);
    run("..echo $me | echo b", 0);
    // The slash goes on working beside the other command character.
    run("/echo slash", 0);
    run("hello .there", 0);
    // In mode 4 a space before the command character does not turn the line into plain text.
    run(" .echo spaced", 4);
    // The setting is global, so it is put back before anything is checked.
    strcpy(settings_command_char, saved);
    std::vector<W> words;
    for (auto &c : calls)
        words.push_back(c.words);
    EXPECT_EQ(words, (std::vector<W>{{"msg", "nick", "hi"}, {"echo", "quibber"}, {"echo", "b"}, {"echo", "slash"},
                                     {"echo", "spaced"}}));
    EXPECT_EQ(says, (W{"hello .there"}));
    EXPECT_TRUE(raws.empty());
}

// What a handler or the raw path was handed after the statement's records went away.
struct Handed {
    std::string what;
    HWND window;
    ServerConnection *conn;
};
std::vector<Handed> handed;
// Null when a case closes just a window; no entry of the connection list can match it then.
ServerConnection *closing_conn;
HWND closing_window;

// Takes closing_conn and closing_window off the global lists without freeing them, so the test can
// link them in again. Walking by the address of the link treats the head like any other entry.
void close_records()
{
    for (ServerConnection **p = &conn_list; *p; p = &(*p)->next)
        if (*p == closing_conn) {
            *p = closing_conn->next;
            break;
        }
    for (Window **p = &win_list; *p; p = &(*p)->next)
        if ((*p)->hwnd == closing_window) {
            *p = (*p)->next;
            break;
        }
}

// Identifiers and handlers can close the window or connection a statement runs in. Each case
// closes one in mid-statement and checks that the next step gets records still on the lists.
TEST_F(Exec, StatementsLookUpRecordsClosedUnderThem)
{
    ServerConnection *saved_conn_next = conn.next;
    Window *saved_status_next = status->next;
    ServerConnection other{};
    strcpy(other.nick, "other");
    Window other_status{};
    other_status.hwnd = (HWND)(uintptr_t)0x781;
    other_status.connection = &other;
    other.status_window = other_status.hwnd;
    Window chan{};
    chan.hwnd = (HWND)(uintptr_t)0x782;
    chan.kind = WIN_KIND_CHANNEL;
    chan.connection = &conn;
    status->connection = &conn;
    struct Case {
        const char *line;
        int closes_conn;
        const char *want;
        HWND window;
        ServerConnection *conn;
    } cases[] = {
        // An identifier closes the window: the command runs in the connection's status window.
        {"echo $closeit x", 0, "cmd_echo", status->hwnd, &conn},
        // It closes the connection and its windows: the command runs for a live one.
        {"echo $closeit x", 1, "cmd_echo", other_status.hwnd, &other},
        // The DCC handler closes the connection and passes the line on to the server.
        {"dcc chat x", 1, "raw", other_status.hwnd, &other},
    };
    for (const Case &c : cases) {
        // Each case starts from the same lists, since the one before unlinked entries: conn then
        // other, and chan, status, other_status.
        other.next = nullptr;
        conn.next = &other;
        conn_list = &conn;
        other_status.next = nullptr;
        status->next = &other_status;
        chan.next = status;
        win_list = &chan;
        handed.clear();
        closing_conn = c.closes_conn ? &conn : nullptr;
        // With the connection, the status window goes first and the channel window, 0x782, in a
        // second call to close_records. Otherwise the channel window alone goes.
        closing_window = c.closes_conn ? status->hwnd : chan.hwnd;
        if (c.closes_conn)
            chan.connection = nullptr;  // its windows went with it
        script_hooks.custom_identifier = [](EvalContext *ctx, TextLine *) -> int {
            close_records();
            if (closing_conn) {
                closing_window = (HWND)(uintptr_t)0x782;
                close_records();
            }
            // The identifier yields an empty value, so the command is left as "echo x".
            ctx->value[0] = 0;
            return IDF_VALUE;
        };
        script_hooks.run_handler = [](const CommandEntry *e, CommandContext *cmd) -> int {
            handed.push_back({e->handler, cmd->window, cmd->conn});
            if (strcmp(e->handler, "cmd_dcc") == 0) {
                close_records();
                closing_window = (HWND)(uintptr_t)0x782;
                close_records();
                // The answer -1 passes the line on to send_raw, by which time the connection is
                // already off the list.
                return -1;
            }
            return 1;
        };
        script_hooks.send_raw = [](HWND w, char **, char *, int, int, ServerConnection *conn) {
            handed.push_back({"raw", w, conn});
            return 1;
        };
        script_run_command(chan.hwnd, c.line, nullptr, 1, nullptr, nullptr, &conn);
        ASSERT_FALSE(handed.empty()) << c.line;
        // The last entry counts: in the DCC case the handler's own call is recorded before the raw
        // one.
        EXPECT_EQ(handed.back().what, c.want) << c.line;
        EXPECT_EQ(handed.back().window, c.window) << c.line;
        EXPECT_EQ(handed.back().conn, c.conn) << c.line;
        chan.connection = &conn;
    }
    // Back to the lists SetUp made.
    status->next = saved_status_next;
    win_list = status;
    conn.next = saved_conn_next;
    conn_list = &conn;
}

// Commands may share a handler and are told apart by the selector: dec and inc both give cmd_inc,
// with 0 and 1. Case is ignored, and a timer's name may carry a suffix, as in "timer5".
TEST_F(Exec, CommandTable)
{
    const struct { const char *name; const char *handler; int selector; } cases[] = {
        {"timer5", "cmd_timer", 0},   {"drawdot", "cmd_draw_shape", 1}, {"DRAWLINE", "cmd_draw_shape", 2},
        {"dec", "cmd_inc", 0},        {"inc", "cmd_inc", 1},            {"unsetall", "cmd_unset", 1},
        {"dccx", "cmd_dcc", 0},       {"hadd", "cmd_hadd", 0},          {"hinc", "cmd_hadd", 1},
        {"scid", "cmd_scon_scid", 1}, {"gqreq", "cmd_agent", 12},       {"font", "cmd_font", 0},
        {"vcrem", "cmd_vcmd", 2},     {"sockpause", "cmd_sockpause", 0}, {"username", "cmd_fullname", 0},
    };
    for (const auto &c : cases) {
        const CommandEntry *e = script_find_command_entry(c.name);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_STREQ(e->handler, c.handler) << c.name;
        EXPECT_EQ(e->selector, c.selector) << c.name;
    }
    // These have no row, so the lookup gives null; as the end of the test shows for three such
    // names, the line then goes to send_raw.
    for (const char *raw : {"drop", "kick", "zz", "xyz", "yes", "draw", "drawx"})
        EXPECT_EQ(script_find_command_entry(raw), nullptr) << raw;
    for (const char *own : {"halt", "noop", "tokenize", "returnex", "if", "while"}) {
        const CommandEntry *e = script_find_command_entry(own);
        ASSERT_NE(e, nullptr) << own;
        EXPECT_TRUE(e->flags & CMD_EXECUTOR) << own;
    }
    // Every handler of the table is callable.
    for (int i = 0; i < script_command_table_size(); i++) {
        // A row without a handler is allowed when the executor carries out the command itself.
        const CommandEntry *e = script_command_table_entry(i);
        EXPECT_TRUE((e->flags & CMD_EXECUTOR) || e->fn) << e->name;
    }
    run("/drop x", 0);
    run("/kick", 0);
    run("/zz", 0);
    EXPECT_EQ(raws, (W{"drop", "kick", "zz"}));
}

// Handlers of the folders above the interpreter come in by handler name: every row of that
// name takes the handler, an unknown name or no handler is refused and changes nothing.
TEST(CommandRegistry, RegisterLookUpAndRefuse)
{
    // The table is shared by the whole program, so the real handler is kept here and registered
    // again at the end.
    const CommandHandler timer = script_find_command_entry("timer")->fn;
    ASSERT_NE(timer, nullptr);
    ASSERT_EQ(script_command_unfilled(), nullptr);
    // The probe is never called; its address is compared to see which rows took it.
    const CommandHandler probe = [](CommandContext *) { return 7; };

    EXPECT_EQ(script_register_command("cmd_timer", probe), 1);
    for (const char *name : {"timer", "TIMER5", "timers"})
        EXPECT_EQ(script_find_command_entry(name)->fn, probe) << name;
    EXPECT_EQ(script_register_command("cmd_nosuch", probe), 0);
    EXPECT_EQ(script_register_command(nullptr, probe), 0);
    EXPECT_EQ(script_register_command("cmd_timer", nullptr), 0);
    EXPECT_EQ(script_find_command_entry("timer")->fn, probe);
    EXPECT_EQ(script_find_command_entry("nosuch"), nullptr);

    // A row left without its handler is named; registering again fills it.
    EXPECT_EQ(script_unregister_command("cmd_timer"), 1);
    // The second removal finds no handler left and answers 0.
    EXPECT_EQ(script_unregister_command("cmd_timer"), 0);
    EXPECT_STREQ(script_command_unfilled(), "cmd_timer");
    EXPECT_EQ(script_register_command("cmd_timer", timer), 1);
    EXPECT_EQ(script_command_unfilled(), nullptr);
    EXPECT_EQ(script_find_command_entry("timer1")->fn, timer);
}

TEST_F(Exec, UnbuiltCommandsAreNotAvailableAndNeverSent)
{
    // This drops the recorders SetUp installed, so the hooks that matter here are set again below.
    script_hooks_reset();
    script_print = [](HWND w, const char *t, uint32_t c) { script_test::printed().push_back({w, t, c}); };
    // The server path is never taken.
    raws.clear();
    script_hooks.send_raw = [](HWND, char **w, char *, int, int, ServerConnection *) {
        raws.push_back(w[0]);
        return 1;
    };
    // Every command of the program has its handler now: one stands in as unbuilt.
    script_hooks.run_handler = [](const CommandEntry *, CommandContext *c) { return cmd_not_available(c); };
    EXPECT_EQ(run("/vcrem x 1", 0), 0);
    ASSERT_EQ(script_test::printed().size(), 1u);
    EXPECT_EQ(script_test::printed()[0].text, "* /vcrem: not available");
    EXPECT_TRUE(raws.empty());
}

TEST_F(Exec, ErrorsAreLocatedAndPrintedOnce)
{
    // A failing command in an alias body is printed at the top with the alias's line.
    alias("first noop");
    alias("bad hadd x");
    script_hooks.run_handler = [](const CommandEntry *e, CommandContext *c) {
        return script_report_command_error(nullptr, c->words[0], nullptr, 0);
    };
    // The file joins the global list of alias files for the length of the run, in which the error
    // is to be located.
    alias_file.next = alias_files;
    alias_files = &alias_file;
    EXPECT_EQ(run("/bad", 0), 0);
    // Unlinked before the ASSERT below, which would leave the test early and the file on the list.
    alias_files = alias_file.next;
    ASSERT_EQ(script_test::printed().size(), 1u);
    // The line counts from one within the file: "bad" was defined second.
    EXPECT_EQ(script_test::printed()[0].text, "* /hadd: insufficient parameters (line 2, aliases.qbs)");
    EXPECT_STREQ(script_error_text, "");
}

TEST_F(Exec, StarLoopAndQuietStops)
{
    // A missing $$1 drops the statement quietly, with no dispatch, no message and no pending
    // error.
    run("echo x $$1", 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_STREQ(script_error_text, "");
    EXPECT_TRUE(script_test::printed().empty());
    // The words around $* are repeated in each pass, so "p q" gives "echo p !" and "echo q !".
    run("echo $* !", 1, "p q");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].words, (W{"echo", "p", "!"}));
    EXPECT_EQ(calls[1].words, (W{"echo", "q", "!"}));
}

}  // namespace

namespace {

TEST_F(Exec, InnerTopLevelRunKeepsTheOuterError)
{
    // A handler that starts a top-level run of its own (as a timer in a modal loop does)
    // while its caller's error is pending.
    script_hooks.run_handler = [](const CommandEntry *e, CommandContext *c) {
        if (strcmp(c->words[0], "inner") == 0) {
            script_report_command_error(nullptr, "outer", nullptr, 0);
            script_run_command(c->window, "noop", nullptr, 1, nullptr, nullptr, c->conn);
            return 0;
        }
        return 1;
    };
    // "inner" is no command: route it through the table by a raw stand-in answer.
    script_hooks.send_raw = [](HWND w, char **words, char *s, int sc, int show, ServerConnection *conn) {
        script_report_command_error(nullptr, "outer", nullptr, 0);
        script_run_command(w, "noop", nullptr, 1, nullptr, nullptr, conn);
        return 0;
    };
    EXPECT_EQ(run("/inner", 0), 0);
    // One line, printed when the outer run ends; two would mean that the inner run had reported it
    // as well.
    ASSERT_EQ(script_test::printed().size(), 1u);
    EXPECT_EQ(script_test::printed()[0].text, "* /outer: insufficient parameters");
}

}  // namespace
