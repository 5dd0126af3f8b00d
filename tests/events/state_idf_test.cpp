// The script-state identifiers read the loaded alias files, the alias index and the groups
// of the remote scripts as the loaders left them.
#include "events/events_fixture.h"
#include "identifiers/services.h"

namespace events_test {
namespace {

struct StateIdf : EventsTest {
    std::string eval(const std::string &text)
    {
        char buffer[BUF_LINE];
        buf_copy(buffer, text.c_str());
        char *r = script_eval_text(status->hwnd, buffer, nullptr, nullptr, 0, 0, 0, nullptr, &conn);
        script_clear_error();
        return r ? r : "<failed>";
    }
    int run(const char *command)
    {
        return script_run_command(status->hwnd, command, nullptr, 1, nullptr, nullptr, &conn);
    }
};

TEST_F(StateIdf, AliasFilesAndAliases)
{
    ScriptFile *a1 = alias_load_file(file("a1.ini", "[aliases]\nn0=greet echo -a hello $1\nn1=twice {\nn2=  echo 1\nn3=}\n").c_str());
    ScriptFile *a2 = alias_load_file(file("a2.ini", "[aliases]\nn0=other /x\n").c_str());
    ScriptFile *r = script("r.txt", "alias -l hidden { echo no }\nalias shown echo yes\n");
    ASSERT_TRUE(a1 && a2 && r);
    struct {
        std::string text, want;
    } cases[] = {
        {"$alias(0)", "2"},
        {"$alias(-1)", "2"},
        {"$alias(1)", a1->path},
        {"$alias(2)", a2->path},
        {"$alias(3)", ""},
        {"$alias(a2.ini)", a2->path},
        {"$alias(A2.INI)", a2->path},
        {"$alias(" + std::string(a1->path) + ")", a1->path},
        {"$alias(none.ini)", ""},
        {"$alias($null)", ""},
        {"$isalias(greet)", "$true"},
        {"$isalias(GREET).alias", "echo -a hello $1"},
        {"$isalias(greet).fname", a1->path},
        {"$isalias(twice).alias", "{"},
        {"$isalias(shown).alias", "echo yes"},
        {"$isalias(shown).fname", r->path},
        {"$isalias(greet).bogus", ""},
        {"$isalias(nothere)", "$false"},
        {"$isalias(nothere).alias", ""},
        {"$isalias(nothere).fname", ""},
        {"$isalias($null)", "$false"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.want, eval(c.text)) << c.text;
}

TEST_F(StateIdf, GroupsOfEveryRemoteScriptAndTheirSwitches)
{
    ScriptFile *f = script("g.txt", "#away off\non *:TEXT:a:#:/x\n#away end\n#work on\n#work end\n");
    ScriptFile *g = script("h.txt", "on *:TEXT:b:#:/x\n#late off\n#late end\n");
    ASSERT_TRUE(f && g);
    struct {
        std::string text, want;
    } cases[] = {
        {"$group(0)", "3"},
        {"$group(1)", "#away"},
        {"$group(2)", "#work"},
        {"$group(3)", "#late"},
        {"$group(4)", ""},
        {"$group(#away)", "off"},
        {"$group(#WORK)", "on"},
        {"$group(#late).fname", g->path},
        {"$group(1).status", "off"},
        {"$group(2).name", "#work"},
        {"$group(#away).name", "#away"},
        {"$group(#nothere)", ""},
        {"$group(#away).other", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.want, eval(c.text)) << c.text;
    EXPECT_EQ(1, run("/enable #away"));
    EXPECT_EQ("on", eval("$group(#away)"));
    EXPECT_EQ(1, run("/disable #work"));
    EXPECT_EQ("off", eval("$group(2).status"));
}

}  // namespace
}  // namespace events_test
