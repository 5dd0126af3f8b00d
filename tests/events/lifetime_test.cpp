// Script lines that go while they run: a body, an alias, a nested call or a match field that
// unloads or reloads a script file through the services /load, /unload and /reload call.
#include "events/events_fixture.h"

namespace events_test {
namespace {

// What a raw command named "act" does to the file it names: the stand-in for the script-file
// commands, run from inside the statement like theirs will be.
ScriptFile *lifetime_target_of(const char *name);
std::string lifetime_action;

int lifetime_send(HWND, char **words, char *, int, int, ServerConnection *)
{
    sent().push_back(joined(words));
    if (strcmp(words[0], "act") || !words[1])
        return 1;
    ScriptFile *f = lifetime_target_of(words[1]);
    if (!f)
        return 1;
    if (lifetime_action == "unload") {
        remote_unload_file(f, 1);
    } else if (lifetime_action == "reload") {
        f->reload_pending = 1;
        remote_reload_flagged_files();
    } else if (lifetime_action == "load") {
        std::string path = f->path;
        remote_load_file(path.c_str(), 2, 0, nullptr);
    } else if (lifetime_action == "alias-unload") {
        alias_unload_file(f, 1);
    } else if (lifetime_action == "alias-load") {
        std::string path = f->path;
        alias_load_file(path.c_str());
    }
    return 1;
}

ScriptFile *lifetime_target_of(const char *name)
{
    for (ScriptFile *head : {remote_files, alias_files})
        for (ScriptFile *f = head; f; f = f->next)
            if (strstr(f->path, name))
                return f;
    return nullptr;
}

struct Lifetime : EventsTest {
    void SetUp() override
    {
        EventsTest::SetUp();
        script_hooks.send_raw = lifetime_send;
        res_set_string_loader([](int source, int id, char *out, int size) {
            if (source == 1 && id == 2805)
                return snprintf(out, size, "* Script halted: its file was reloaded or unloaded while it ran");
            return strings(source, id, out, size);
        });
    }
    int halts()
    {
        int n = 0;
        for (auto &p : printed())
            n += p.rfind("* Script halted: its file was reloaded or unloaded", 0) == 0;
        return n;
    }
    void text(const char *said)
    {
        std::string raw = std::string(":peer!p@127.0.0.1 PRIVMSG #t :") + said;
        fire(raw.c_str(), "TEXT", 67);
    }
    int run(const char *line) { return script_run_command(status->hwnd, line, nullptr, 1, nullptr, nullptr, &conn); }
};

const char *const remote_actions[] = {"unload", "reload", "load"};

// An event body, an alias and an alias called as an identifier stop once their own file's
// lines are gone: the statements after the change never run and an error says why.
TEST_F(Lifetime, ARunStopsWhenItsOwnFileGoes)
{
    const char *own =
        "on *:TEXT:go:#:{\n"
        "  /before\n"
        "  /act own.txt\n"
        "  /after\n"
        "}\n"
        "on *:TEXT:one:#:{ /act own.txt | /after }\n"
        "alias al {\n"
        "  /before\n"
        "  /act own.txt\n"
        "  /after\n"
        "}\n"
        "alias idf {\n"
        "  /act own.txt\n"
        "  return x\n"
        "}\n"
        "on *:TEXT:ident:#:{\n"
        "  /got $idf\n"
        "  /after\n"
        "}\n";
    struct Case {
        const char *how;  // "text:<word>" fires TEXT, else a line to run
        std::vector<std::string> sent;
    } cases[] = {
        {"text:go", {"before", "act own.txt"}},
        {"text:one", {"act own.txt"}},
        {"/al", {"before", "act own.txt"}},
        {"/al | /next", {"before", "act own.txt"}},
        {"text:ident", {"act own.txt"}},
    };
    for (const char *action : remote_actions) {
        lifetime_action = action;
        for (const Case &c : cases) {
            remote_free_all_files();
            ASSERT_NE(nullptr, script("own.txt", own));
            sent().clear();
            printed().clear();
            if (strncmp(c.how, "text:", 5) == 0)
                text(c.how + 5);
            else
                run(c.how);
            EXPECT_EQ(c.sent, sent()) << action << " " << c.how;
            EXPECT_EQ(1, halts()) << action << " " << c.how;
        }
    }
}

// A call into another file that changes the caller's file runs on (its own lines are intact)
// and the caller stops when it returns; a call that changes its own file stops there, and its
// error ends the caller too.
TEST_F(Lifetime, ACallerStopsWhenANestedCallChangesItsFile)
{
    for (const char *action : remote_actions) {
        lifetime_action = action;
        remote_free_all_files();
        ASSERT_NE(nullptr, script("outer.txt", "alias outer {\n  /inner outer.txt\n  /after\n}\n"));
        ASSERT_NE(nullptr, script("inner.txt", "alias inner {\n  /act $1\n  /done\n}\n"));
        sent().clear();
        printed().clear();
        run("/outer");
        EXPECT_EQ((std::vector<std::string>{"act outer.txt", "done"}), sent()) << action;
        EXPECT_EQ(1, halts()) << action;

        remote_free_all_files();
        ASSERT_NE(nullptr, script("outer.txt", "alias keep {\n  /inner inner.txt\n  /after\n}\n"));
        ASSERT_NE(nullptr, script("inner.txt", "alias inner {\n  /act $1\n  /done\n}\n"));
        sent().clear();
        printed().clear();
        run("/keep");
        EXPECT_EQ((std::vector<std::string>{"act inner.txt"}), sent()) << action;
        EXPECT_EQ(1, halts()) << action;
    }
}

// Alias files: an alias body that unloads or reloads its own file stops the same way.
TEST_F(Lifetime, AliasFileBodiesStopWhenTheirFileGoes)
{
    for (const char *action : {"alias-unload", "alias-load"}) {
        lifetime_action = action;
        alias_free_all_files();
        file("mine.ini", "[aliases]\nn0=me {\nn1=  /before\nn2=  /act mine.ini\nn3=  /after\nn4=}\n");
        ASSERT_NE(nullptr, alias_load_file(temp.path("mine.ini").c_str()));
        sent().clear();
        printed().clear();
        run("/me | /next");
        EXPECT_EQ((std::vector<std::string>{"before", "act mine.ini"}), sent()) << action;
        EXPECT_EQ(1, halts()) << action;
    }
}

// Dropping a file without a replacement (as a reload does first) leaves no alias pointing at
// its freed lines: the next lookup finds the other file's alias or nothing.
TEST_F(Lifetime, ADroppedAliasFileLeavesNoLookupIntoItsLines)
{
    alias_free_all_files();
    file("one.ini", "[aliases]\nn0=one /echo one\nn1=both /echo first\n");
    file("two.ini", "[aliases]\nn0=both /echo second\n");
    ScriptFile *one = alias_load_file(temp.path("one.ini").c_str());
    ASSERT_NE(nullptr, one);
    ASSERT_NE(nullptr, alias_load_file(temp.path("two.ini").c_str()));
    alias_unload_file(one, 2);
    EXPECT_EQ(nullptr, alias_find("one", nullptr, nullptr));
    TextLine *both = alias_find("both", nullptr, nullptr);
    ASSERT_NE(nullptr, both);
    EXPECT_NE(nullptr, strstr(both->text, "second"));
}

// A statement's name found to be no alias stays so only while the alias index is unchanged:
// an alias loaded while a loop runs, or between two runs of one typed line, takes the name over,
// and gives it back when its file goes.
TEST_F(Lifetime, AnAliasLoadedLaterTakesOverAStatementsName)
{
    lifetime_action = "alias-load";
    alias_free_all_files();
    file("mine.ini", "[aliases]\nn0=other /x\n");
    ASSERT_NE(nullptr, alias_load_file(temp.path("mine.ini").c_str()));
    sent().clear();
    run("//zap now");
    EXPECT_EQ((std::vector<std::string>{"zap now"}), sent());
    file("mine.ini", "[aliases]\nn0=zap /hit $1\n");
    sent().clear();
    run("//var %n = 0 | while (%n < 2) { inc %n | zap now | act mine.ini }");
    EXPECT_EQ((std::vector<std::string>{"zap now", "act mine.ini", "hit now", "act mine.ini"}), sent());
    sent().clear();
    run("//zap now");
    alias_unload_file(alias_files, 1);
    run("//zap now");
    EXPECT_EQ((std::vector<std::string>{"hit now", "zap now"}), sent());
}

// A local alias is found only from its own file: the same statement text in another file's
// body, run first, does not hide it.
TEST_F(Lifetime, ALocalAliasIsFoundFromItsOwnFileAfterAnotherFileRanTheName)
{
    remote_free_all_files();
    ASSERT_NE(nullptr, script("b.txt", "on *:TEXT:b:#:zap now\n"));
    ASSERT_NE(nullptr, script("a.txt", "alias -l zap /hit $1\non *:TEXT:a:#:zap now\n"));
    sent().clear();
    text("b");
    text("a");
    text("b");
    EXPECT_EQ((std::vector<std::string>{"zap now", "hit now", "zap now"}), sent());
}

// A match field whose identifier unloads or reloads a script frees the index under the
// walk: the walk starts again, a match in an untouched file still runs, and no file runs twice.
TEST_F(Lifetime, AMatchFieldThatChangesScriptsRestartsTheWalk)
{
    struct Case {
        const char *action, *target;
        std::vector<std::string> sent;
    } cases[] = {
        {"unload", "other.txt", {"act other.txt", "matched"}},
        {"reload", "other.txt", {"act other.txt", "matched", "other"}},
        {"load", "other.txt", {"act other.txt", "matched", "other"}},
        {"reload", "field.txt", {"act field.txt", "other"}},
        {"unload", "field.txt", {"act field.txt", "other"}},
    };
    for (const Case &c : cases) {
        lifetime_action = c.action;
        remote_free_all_files();
        std::string field = std::string("alias pick {\n  /act ") + c.target + "\n  return go\n}\n" +
                            "on *:TEXT:$($pick):#:/matched\n";
        ASSERT_NE(nullptr, script("field.txt", field));
        ASSERT_NE(nullptr, script("other.txt", "on *:TEXT:go:#:/other\non *:TEXT:*:#:/never\n"));
        sent().clear();
        text("go");
        EXPECT_EQ(c.sent, sent()) << c.action << " " << c.target;
    }
}

}  // namespace
}  // namespace events_test
