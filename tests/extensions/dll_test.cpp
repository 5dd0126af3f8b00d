// Script DLL calls over a recording module loader: values and lists of $dll, the greeting
// and unloading of kept and unkept DLLs, commands a procedure hands back, threaded calls,
// the idle offer, parking at exit and the options lock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lock.h"
#include "extensions/data_fixture.h"
#include "extensions/dll.h"
#include "extensions/services.h"
#include "irc/services.h"
#include "support/dll_fake.h"
#include "win/window.h"

namespace dll_tests {
namespace {

using Calls = std::vector<std::string>;
using data_test::ScriptData;

struct DllCalls : ScriptData {
    DllFake fake;
    DllFake::Module *test = nullptr;
    DllFake::Module *nokeep = nullptr;
    void SetUp() override
    {
        ScriptData::SetUp();
        lock_flags = 0;
        test = &fake.add("test.dll");
        test->procs["echo"] = [](char *, char *) { return 3; };
        test->procs["go"] = [](char *, char *) { return 1; };
        test->procs["halt"] = [](char *, char *) { return 0; };
        test->procs["cmd"] = [](char *data, char *parms) {
            strcpy(data, "echo -s got $1-");
            strcpy(parms, "x");
            return 2;
        };
        test->procs["slow"] = [](char *data, char *parms) {
            strcpy(data, "echo -s slow did $1-");
            strcpy(parms, "its part");
            return 2;
        };
        // Hands its own data back: the line says which call it belonged to.
        test->procs["say"] = [](char *data, char *parms) {
            strcpy(parms, data);
            strcpy(data, "echo -s said $1-");
            return 2;
        };
        nokeep = &fake.add("nokeep.dll");
        nokeep->has_load = 0;
        nokeep->procs["echo"] = [](char *, char *) { return 3; };
    }
    void TearDown() override
    {
        lock_flags = 0;
        ScriptData::TearDown();
    }
};

TEST_F(DllCalls, IdentifierValuesAndTheLoadedList)
{
    EXPECT_EQ("0", echo("echo -s $dll(0)"));
    EXPECT_EQ("hi there", echo("echo -s $dll(test.dll,echo,hi there)"));
    EXPECT_EQ((Calls{"load test.dll", "LoadDll test.dll keep 1", "call echo hi there nopause 0"}), fake.take());
    fake.add("other.dll").procs["go"] = [](char *, char *) { return 1; };
    EXPECT_EQ(1, run("dll other.dll go"));
    const std::string first = dll_list->path;
    ASSERT_NE(nullptr, dll_list->next);
    const std::string second = dll_list->next->path;
    struct {
        std::string line;
        std::string want;
    } cases[] = {
        {"echo -s $dll(0)", "2"},
        {"echo -s $dll(-3)", "2"},
        {"echo -s $dll(1)", first},
        {"echo -s $dll(2)", second},
        {"echo -s $len($dll(5))", "0"},
        {"echo -s $dll(TEST.DLL)", first},
        {"echo -s $dll(" + second + ")", second},
        {"echo -s $len($dll(none.dll))", "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.want, echo(c.line)) << c.line;
}

TEST_F(DllCalls, WrongArgumentsFailAndEmptyOnesCallNothing)
{
    const char *errors[] = {"echo -s $dll(test.dll,echo)", "echo -s $dllcall(test.dll,cb,echo)",
                            "echo -s $dll(test.dll,a,b,c)", "echo -s $dll(test.dll,LoadDll,x)",
                            "echo -s $dll(test.dll,unloaddll,x)"};
    for (const char *line : errors)
        EXPECT_EQ("<failed>", echo(line)) << line;
    const char *empties[] = {"echo -s $len($dll($null,echo,x))", "echo -s $len($dll(test.dll,$null,x))",
                             "echo -s $len($dllcall(test.dll,cb,echo,$null))"};
    fake.take();
    for (const char *line : empties)
        EXPECT_EQ("0", echo(line)) << line;
    EXPECT_EQ(Calls{}, fake.take());
}

TEST_F(DllCalls, GreetingProceduresAreRefusedAndLoadDllRunsOnce)
{
    EXPECT_EQ(0, run("dll test.dll LoadDll"));
    EXPECT_NE(std::string::npos, last_error().find("/dll: invalid parameters")) << last_error();
    EXPECT_EQ(0, run("dll test.dll nosuch"));
    EXPECT_NE(std::string::npos, last_error().find("'nosuch' no such procedure")) << last_error();
    EXPECT_EQ((Calls{"load test.dll", "LoadDll test.dll keep 1"}), fake.take());
    // Still loaded: kept by its LoadDll.
    EXPECT_EQ(1, dll_loaded_count);
}

TEST_F(DllCalls, AnUnkeptDllIsUnloadedAfterEveryCall)
{
    Calls once = {"load nokeep.dll", "call echo a nopause 0", "UnloadDll nokeep.dll 0", "free nokeep.dll"};
    EXPECT_EQ("a", echo("echo -s $dll(nokeep.dll,echo,a)"));
    EXPECT_EQ(once, fake.take());
    once[1] = "call echo b nopause 0";
    EXPECT_EQ("b", echo("echo -s $dll(nokeep.dll,echo,b)"));
    EXPECT_EQ(once, fake.take());
    EXPECT_EQ(0, dll_loaded_count);
    // A LoadDll that sets keep to 0 asks for the same.
    test->keep = 0;
    EXPECT_EQ(1, run("dll test.dll go"));
    EXPECT_EQ((Calls{"load test.dll", "LoadDll test.dll keep 1", "call go  nopause 0", "UnloadDll test.dll 0",
                     "free test.dll"}),
              fake.take());
}

TEST_F(DllCalls, AnswersOfTheProcedureDecideTheCommand)
{
    EXPECT_EQ("got x", echo("dll test.dll cmd"));
    EXPECT_EQ(1, run("dll test.dll go some words"));
    EXPECT_EQ(0, run("dll test.dll halt"));
    EXPECT_EQ("", last_error());
    EXPECT_EQ(0, run("dll nothere.dll go"));
    EXPECT_NE(std::string::npos, last_error().find("unable to open file")) << last_error();
    EXPECT_EQ("<failed>", echo("echo -s $dll(nothere.dll,go,x)"));
    EXPECT_NE(std::string::npos, last_error().find("nothere.dll' cannot be opened")) << last_error();
    EXPECT_EQ(1, dll_loaded_count);  // the file that did not open left no record
    EXPECT_EQ(0, run("dll test.dll"));
    EXPECT_EQ(0, run("dll -m"));
}

// A procedure may fill both buffers to their last byte, without an end: what it hands back
// is read no further than the buffers reach, with or without a thread.
TEST_F(DllCalls, BuffersFilledToTheirEndAreCutAtTheirLastByte)
{
    test->procs["fill"] = [](char *data, char *parms) {
        static const char head[] = "echo -s $len($1-) ";
        memset(data, 'x', DLL_TEXT_SIZE);
        memcpy(data, head, sizeof head - 1);
        memset(parms, 'y', DLL_TEXT_SIZE);
        return 2;
    };
    std::string said = echo("dll test.dll fill");
    // The line runs with the parameters it was handed: both read as texts, ended in place.
    size_t blank = said.find(' ');
    ASSERT_NE(std::string::npos, blank) << said;
    int length = atoi(said.substr(0, blank).c_str());
    EXPECT_GT(length, 4000) << said;
    EXPECT_LT(length, DLL_TEXT_SIZE) << said;
    EXPECT_GT(said.size() - blank, 4000u);
    EXPECT_EQ(std::string::npos, said.find_first_not_of("x", blank + 1)) << said;
}

TEST_F(DllCalls, AThreadedCallRunsItsLineThenTheCallback)
{
    EXPECT_EQ(1, run("dll -m echo test.dll slow x y"));
    ASSERT_EQ(1u, fake.started.size());
    DllCall *c = fake.started[0];
    ScriptDll *d = c->dll;
    EXPECT_EQ(1, d->busy);
    // Meanwhile /dll -u leaves the busy DLL alone.
    EXPECT_EQ(1, run("dll -u test.dll"));
    EXPECT_EQ(1, dll_loaded_count);
    fake.take();
    fake.run_worker(c);
    EXPECT_EQ((Calls{"call slow x y nopause 0"}), fake.take());
    ASSERT_EQ((std::vector<DllCall *>{c}), fake.posted);
    echoed().clear();
    dll_on_thread_done(c);
    EXPECT_EQ((std::vector<std::string>{"slow did its part", d->path}), echoed());
    EXPECT_EQ(0, d->busy);
    // Now it can go.
    EXPECT_EQ(1, run("dll -u test.dll"));
    EXPECT_EQ((Calls{"UnloadDll test.dll 0", "free test.dll"}), fake.take());
    EXPECT_EQ(nullptr, dll_list);
}

TEST_F(DllCalls, TwoThreadedCallsOnOneDllKeepTheirOwnBuffers)
{
    ASSERT_EQ(1, run("dll -m echo test.dll say one"));
    EXPECT_EQ("0", echo("echo -s $len($dllcall(test.dll,echo,say,two))"));
    ASSERT_EQ(2u, fake.started.size());
    DllCall *first = fake.started[0], *second = fake.started[1];
    ScriptDll *d = first->dll;
    ASSERT_EQ(d, second->dll);
    EXPECT_EQ(2, d->busy);
    EXPECT_STREQ("/dll", first->caller);
    EXPECT_STREQ("$dllcall", second->caller);
    // Both finish, the later one first, before either is handed back.
    fake.run_worker(second);
    fake.run_worker(first);
    ASSERT_EQ((std::vector<DllCall *>{second, first}), fake.posted);
    const std::string path = d->path;
    echoed().clear();
    dll_on_thread_done(second);
    EXPECT_EQ(1, d->busy);
    dll_on_thread_done(first);
    EXPECT_EQ((std::vector<std::string>{"said two", path, "said one", path}), echoed());
    EXPECT_EQ(0, d->busy);
    EXPECT_EQ(nullptr, dll_calls);
}

TEST_F(DllCalls, ACallStillRunningAtExitIsWaitedForBeforeItsDllIsFreed)
{
    ASSERT_EQ(1, run("dll -m echo test.dll say one"));
    fake.take();
    echoed().clear();
    dll_idle_tick(1);
    EXPECT_EQ(Calls{}, fake.take());  // busy: neither greeted nor parked yet
    dll_free_parked();
    EXPECT_EQ((Calls{"wait 3000", "call say one nopause 0", "UnloadDll test.dll 2", "free test.dll"}), fake.take());
    EXPECT_EQ(std::vector<std::string>{}, echoed());  // no callback after the loop
    EXPECT_EQ(nullptr, dll_list);
    EXPECT_EQ(nullptr, dll_calls);
    // Its message, had it been served late, names nothing any more.
    dll_on_thread_done(fake.posted.at(0));
    EXPECT_EQ(std::vector<std::string>{}, echoed());
}

TEST_F(DllCalls, ACallThatDoesNotEndAtExitKeepsItsDllLoaded)
{
    fake.finish_at_exit = 0;
    fake.add("two.dll").procs["go"] = [](char *, char *) { return 1; };
    ASSERT_EQ(1, run("dll -m echo test.dll say one"));
    ASSERT_EQ(1, run("dll -m echo test.dll say two"));
    ASSERT_EQ(1, run("dll two.dll go"));
    fake.run_worker(fake.started[1]);  // the second has ended, the first never does
    fake.take();
    dll_idle_tick(1);
    EXPECT_EQ((Calls{"UnloadDll two.dll 2"}), fake.take());
    dll_free_parked();
    // The whole wait goes to the first call that does not end; the rest are only looked at.
    EXPECT_EQ((Calls{"wait 3000", "wait 0", "free two.dll"}), fake.take());
    ASSERT_NE(nullptr, dll_list);
    EXPECT_EQ(1, dll_list->busy);
    EXPECT_EQ(fake.started[0], dll_calls);
    EXPECT_EQ(nullptr, dll_calls->next);
}

TEST_F(DllCalls, AnUnloadWhileTheWorkerStartsLeavesTheDllAlone)
{
    // A timer's /dll -u runs while the caller waits for the worker to take its inputs.
    fake.during_wait = [this] { EXPECT_EQ(1, run("dll -u test.dll")); };
    EXPECT_EQ(1, run("dll -m echo test.dll slow x"));
    ASSERT_EQ(1u, fake.started.size());
    ASSERT_EQ(fake.started[0]->dll, dll_find("test.dll"));
    EXPECT_EQ((Calls{"load test.dll", "LoadDll test.dll keep 1"}), fake.take());
    fake.run_worker(fake.started[0]);
    dll_on_thread_done(fake.started[0]);
    EXPECT_EQ(1, dll_loaded_count);
}

// The line and callback of a threaded call run where it was made only while that window and
// connection are still the ones it was made in.
TEST_F(DllCalls, AThreadedCallHandedBackAfterItsConnectionClosedRunsWithoutIt)
{
    test->procs["who"] = [](char *data, char *) {
        strcpy(data, "echo -s line $me");
        return 2;
    };
    static std::vector<std::string> lines;
    enum { STILL_OPEN, CLOSED, MADE_ANEW };
    for (int what : {STILL_OPEN, CLOSED, MADE_ANEW}) {
        SCOPED_TRACE(what);
        ServerConnection other{};
        other.id = 41;
        strcpy(other.nick, "other");
        Window *window = (Window *)calloc(1, sizeof(Window));
        window->hwnd = (HWND)(uintptr_t)0x7B2;
        window->id = 42;
        window->kind = WIN_KIND_STATUS;
        window->connection = &other;
        other.status_window = window->hwnd;
        // Behind the fixture's own, which stays the current connection.
        window->next = status->next;
        status->next = window;
        other.next = conn.next;
        conn.next = &other;
        ASSERT_EQ(1, script_run_command(window->hwnd, "dll -m echo test.dll who", nullptr, 1, nullptr, nullptr,
                                        &other));
        ASSERT_EQ(1u, fake.started.size());
        DllCall *c = fake.started[0];
        fake.started.clear();
        fake.run_worker(c);
        if (what == CLOSED) {
            conn.next = other.next;
            status->next = window->next;
        } else if (what == MADE_ANEW) {
            // New records where the old ones were: same address and handle, other ids.
            other.id = 43;
            strcpy(other.nick, "newer");
            window->id = 44;
        }
        lines.clear();
        script_add_line = [](HWND w, const char *t, uint32_t) {
            lines.push_back((w == (HWND)(uintptr_t)0x7B2 ? "other: " : "elsewhere: ") + std::string(t));
        };
        const std::string path = c->dll->path;
        dll_on_thread_done(c);
        if (what == STILL_OPEN)
            EXPECT_EQ((std::vector<std::string>{"other: line other", "other: " + path}), lines);
        else
            EXPECT_EQ((std::vector<std::string>{"elsewhere: line quibber", "elsewhere: " + path}), lines);
        if (what != CLOSED) {
            conn.next = other.next;
            status->next = window->next;
        }
        free(window);
    }
}

// $dll's value: data when the procedure answers 3, the value the line it handed back returned,
// else empty (never the line itself).
TEST_F(DllCalls, TheValueOfDllIsTheAnswerOrWhatItsLineReturned)
{
    test->procs["ret"] = [](char *data, char *parms) {
        strcpy(parms, data);
        strcpy(data, "return back $1-");
        return 2;
    };
    struct {
        const char *line;
        const char *want;
    } cases[] = {
        {"echo -s $dll(test.dll,echo,hi)", "hi"},
        {"echo -s $dll(test.dll,ret,hi)", "back hi"},
        {"echo -s $len($dll(test.dll,cmd,x))", "got x\n0"},
        {"echo -s $len($dll(test.dll,go,x))", "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.want, echo(c.line)) << c.line;
}

TEST_F(DllCalls, AThreadedIdentifierCallOfAnUnkeptDllUnloadsItAfterTheCallback)
{
    nokeep->procs["slow"] = [](char *, char *) { return 3; };  // only 2 runs anything after a thread
    EXPECT_EQ("0", echo("echo -s $len($dllcall(nokeep.dll,echo,slow,x))"));
    ASSERT_EQ(1u, fake.started.size());
    DllCall *c = fake.started[0];
    EXPECT_STREQ("$dllcall", c->caller);
    fake.run_worker(c);
    std::string path = c->dll->path;
    echoed().clear();
    dll_on_thread_done(c);
    EXPECT_EQ((std::vector<std::string>{path}), echoed());
    EXPECT_EQ((Calls{"load nokeep.dll", "call slow x nopause 0", "UnloadDll nokeep.dll 0", "free nokeep.dll"}),
              fake.take());
    // A stale record handed back later is ignored.
    dll_on_thread_done(c);
}

TEST_F(DllCalls, AWorkerThatCannotStartFailsTheCall)
{
    fake.threads_fail = 1;
    EXPECT_EQ(0, run("dll -m cb nokeep.dll echo x"));
    EXPECT_NE(std::string::npos, last_error().find("/dll: the call failed")) << last_error();
    EXPECT_EQ("<failed>", echo("echo -s $dllcall(test.dll,cb,echo,x)"));
    EXPECT_NE(std::string::npos, last_error().find("$dll: the call failed")) << last_error();
    EXPECT_EQ(1, dll_loaded_count);  // the kept one stays, the other was unloaded
    EXPECT_EQ(0, dll_list->busy);
}

TEST_F(DllCalls, TheIdleOfferAndItsRefusal)
{
    test->idle_answer = 0;
    ASSERT_EQ(1, run("dll test.dll go"));
    fake.take();
    for (int i = 0; i < 599; i++)
        dll_idle_tick(0);
    EXPECT_EQ(Calls{}, fake.take());
    dll_idle_tick(0);
    EXPECT_EQ((Calls{"UnloadDll test.dll 1"}), fake.take());
    for (int i = 0; i < 599; i++)
        dll_idle_tick(0);
    // A call in between starts the count again.
    ASSERT_EQ(1, run("dll test.dll go"));
    fake.take();
    for (int i = 0; i < 599; i++)
        dll_idle_tick(0);
    EXPECT_EQ(Calls{}, fake.take());
    test->idle_answer = 1;
    dll_idle_tick(0);
    EXPECT_EQ((Calls{"UnloadDll test.dll 1", "free test.dll"}), fake.take());
    EXPECT_EQ(0, dll_loaded_count);
}

TEST_F(DllCalls, AtExitDllsAreParkedAndFreedAfterTheLoop)
{
    ASSERT_EQ(1, run("dll test.dll go"));
    fake.add("two.dll").procs["go"] = [](char *, char *) { return 1; };
    ASSERT_EQ(1, run("dll two.dll go"));
    fake.take();
    dll_idle_tick(1);
    EXPECT_EQ((Calls{"UnloadDll test.dll 2", "UnloadDll two.dll 2"}), fake.take());
    EXPECT_EQ(nullptr, dll_list);
    EXPECT_EQ(0, dll_loaded_count);
    dll_free_parked();
    EXPECT_EQ((Calls{"free test.dll", "free two.dll"}), fake.take());
    EXPECT_EQ(nullptr, dll_parked);
}

TEST_F(DllCalls, TheOptionsLockRefusesEveryForm)
{
    lock_flags = 0x800;
    EXPECT_EQ(0, run("dll test.dll go"));
    EXPECT_NE(std::string::npos, last_error().find("/dll: locked")) << last_error();
    EXPECT_EQ("<failed>", echo("echo -s $dll(0)"));
    EXPECT_NE(std::string::npos, last_error().find("Locked by the options lock")) << last_error();
    EXPECT_EQ("<failed>", echo("echo -s $dllcall(test.dll,cb,go,x)"));
    EXPECT_EQ(Calls{}, fake.take());
}

TEST(DllVersion, WordOfTheVersionText)
{
    struct {
        const char *text;
        DWORD want;
    } cases[] = {{"v0.1", 0x000A0000}, {"v6.35", 0x00230006}, {"v7.0", 0x00000007}, {"v12", 12}};
    for (const auto &c : cases)
        EXPECT_EQ(c.want, dll_version_word(c.text)) << c.text;
}

}  // namespace
}  // namespace dll_tests
