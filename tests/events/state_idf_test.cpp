// The script-state identifiers read the loaded alias files, the alias index and the groups
// of the remote scripts as the loaders left them.
#include "events/events_fixture.h"
#include "core/ini_temp.h"
#include "media/mp3_fixtures.h"
#include "extensions/services.h"
#include "identifiers/services.h"
#include "support/dde_fake.h"

namespace events_test {
namespace {

// Runs script text against loaded alias files, remote groups, folder settings and a fake DDE peer,
// and compares what the identifiers yield. The fixture gives two ways in: eval returns the value
// of an expression and run executes a command and returns its result, both in the status window
// and on the fixture's connection. The tests load or set their state first, then walk a table of
// expressions with the wanted text, so a mismatch prints the expression at fault. The folder
// settings are global, so the test that changes them has to put them back.
struct StateIdf : EventsTest {
    std::string eval(const std::string &text)
    {
        // The evaluator takes a writable buffer, so the expression is copied out of the const
        // string into a line-sized array.
        char buffer[BUF_LINE];
        buf_copy(buffer, text.c_str());
        char *r = script_eval_text(status->hwnd, buffer, nullptr, nullptr, 0, 0, 0, nullptr, &conn);
        // Clearing the error here keeps a row that is meant to fail from leaving its error to the
        // next one. A null result becomes "<failed>", which keeps a failure apart from an
        // identifier that yields empty text.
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
    // The alias twice spans n1 to n3, and its .alias property is expected to give just the text of
    // its first line, "{".
    ScriptFile *a1 = alias_load_file(file("a1.ini", "[aliases]\nn0=greet echo -a hello $1\nn1=twice {\nn2=  echo 1\nn3=}\n").c_str());
    ScriptFile *a2 = alias_load_file(file("a2.ini", "[aliases]\nn0=other /x\n").c_str());
    // The aliases of a remote script are found by $isalias, but the script is not counted as an
    // alias file: $alias(0) stays 2 with this file loaded.
    ScriptFile *r = script("r.txt", "alias -l hidden { echo no }\nalias shown echo yes\n");
    ASSERT_TRUE(a1 && a2 && r);
    // Zero and negative numbers give the count, and a number past the end gives empty text. A file
    // is found by its bare name in either case or by its full path. For an unknown alias the plain
    // form says $false, while its properties are empty.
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
    // The numbers run on across the files in load order: #away is 1 and #work is 2 from this file,
    // and #late is 3 from the next.
    ScriptFile *f = script("g.txt", "#away off\non *:TEXT:a:#:/x\n#away end\n#work on\n#work end\n");
    ScriptFile *g = script("h.txt", "on *:TEXT:b:#:/x\n#late off\n#late end\n");
    ASSERT_TRUE(f && g);
    // The plain form depends on how the group is asked for: a number gives the name, a name gives
    // on or off. With .name or .status the answer is the same for both ways of asking.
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
    // The state is read when asked, so #away, off in the file, now reads on, and #work reads off
    // through its number 2.
    EXPECT_EQ(1, run("/enable #away"));
    EXPECT_EQ("on", eval("$group(#away)"));
    EXPECT_EQ(1, run("/disable #work"));
    EXPECT_EQ("off", eval("$group(2).status"));
}


TEST_F(StateIdf, SoundFoldersByTypeWordOrFileName)
{
    // The three folders are global buffers. They are saved here and restored in the last lines,
    // which are reached even after a mismatch because the checks in between are EXPECT and not
    // ASSERT.
    char saved[3][BUF_PATH];
    buf_copy(saved[0], settings_dir_waves);
    buf_copy(saved[1], settings_dir_midis);
    buf_copy(saved[2], settings_dir_mp3s);
    buf_copy(settings_dir_waves, "C:\\snd\\waves\\");
    buf_copy(settings_dir_midis, "C:\\snd\\midis\\");
    buf_copy(settings_dir_mp3s, "C:\\snd\\mp3s\\");
    // A type word or a file extension picks the folder, and an unrelated extension such as .txt
    // falls to the wave folder. Text straight after a folder identifier is joined to it, so
    // $mididirsub ends in "sub". The device name nul yields nothing, even with an .mp3 extension.
    struct {
        std::string text, want;
    } cases[] = {
        {"$sound(mp3)", "C:\\snd\\mp3s\\"},
        {"$sound(song.mp3)", "C:\\snd\\mp3s\\"},
        {"$mp3(\"song.MP3\")", "C:\\snd\\mp3s\\"},
        {"$sound(midi)", "C:\\snd\\midis\\"},
        {"$sound(x.mid)", "C:\\snd\\midis\\"},
        {"$sound(wave)", "C:\\snd\\waves\\"},
        {"$sound(x.txt)", "C:\\snd\\waves\\"},
        {"$sound(nul.mp3)", ""},
        {"$sound($null)", ""},
        {"$sound(x.mid).title", ""},
        {"$sound(mp3).title", ""},
        {"$wavedir", "C:\\snd\\waves\\"},
        {"$mididirsub", "C:\\snd\\midis\\sub"},
        {"$mp3dir", "C:\\snd\\mp3s\\"},
        // No device is open here.
        {"$inwave", "$false"},
        {"$inmidi.pos", "0"},
        {"$insong.length", "0"},
        {"$inmp3.pause", "$false"},
        {"$inwave.fname", ""},
        {"$insound(x.mid)", "$false"},
        {"$insound(mp3).pause", "$false"},
        {"$insound(wave).bogus", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.want, eval(c.text)) << c.text;
    // The tag of a file that is not where it was named is read from the MP3 folder.
    IniTemp mp3s("mp3s");
    // The ID3v1 tag follows 4000 bytes of audio, and its genre number 17 is the one expected back
    // as "Rock".
    mp3s.write("song.mp3", mp3fix::audio(4000) + mp3fix::id3v1("A Title", "", 0, 17));
    buf_copy(settings_dir_mp3s, mp3s.folder.c_str());
    EXPECT_EQ("A Title", eval("$sound(song.mp3).title"));
    EXPECT_EQ("Rock", eval("$sound(song.mp3).genre"));
    EXPECT_EQ("", eval("$sound(other.mp3).title"));
    // Too many arguments fail the evaluation, unlike an unknown property, which only gives empty
    // text.
    for (const char *bad : {"$sound(a,b,c)", "$insound(a,b,c)"})
        EXPECT_EQ("<failed>", eval(bad)) << bad;
    buf_copy(settings_dir_waves, saved[0]);
    buf_copy(settings_dir_midis, saved[1]);
    buf_copy(settings_dir_mp3s, saved[2]);
}

TEST_F(StateIdf, DdeRequestsWaitWithTheConnectionsReadingHeld)
{
    DdeFake dde;
    dde.servers = {"svc", "PROGMAN"};
    // The length 11 takes in the zero byte after the ten characters of "the answer", and the value
    // expected below comes without it.
    dde.answers = {{"*", std::string("the answer", 11)}};
    // These are static because the hook is a lambda without captures. The start value -1 would
    // remain if the hook never ran, so it differs from both 0 (not held) and 1 (held).
    static ServerConnection *watched;
    static int held_during;
    watched = &conn;
    held_during = -1;
    dde.during_request = [] { held_during = watched->in_dde_call; };
    EXPECT_EQ("the answer", eval("$dde(svc,top)"));
    EXPECT_EQ(1, held_during);
    EXPECT_EQ(0, conn.in_dde_call);
    // The fourth argument is a time in seconds, kept between 1 and 30: 0 becomes 1000 ms, 99
    // becomes 30000 ms and 5 becomes 5000 ms. Without it the request waits 1000 ms.
    eval("$dde(svc,top,item,0)");
    eval("$dde(svc,top,item,99)");
    eval("$dde(svc,top,item,5)");
    EXPECT_EQ(dde.take("request"), (std::vector<std::string>{"request \"\" 1000", "request item 1000",
                                                            "request item 30000", "request item 5000"}));
    // The connection closed while the request waited: its record is not touched after.
    static ServerConnection *closing;
    closing = (ServerConnection *)calloc(1, sizeof(ServerConnection));
    closing->id = 4242;
    closing->next = conn_list;
    conn_list = closing;
    // The hook unlinks the record first, since the fill destroys its next pointer. The memory is
    // released only later, so a stray write to the record can still be seen by the check below.
    dde.during_request = [] {
        conn_list = closing->next;
        memset(closing, 0x5A, sizeof *closing);
    };
    // eval always passes the fixture's connection, so the evaluator is called directly to pass the
    // closing one.
    char buffer[BUF_LINE] = "$dde(svc,top)";
    char *r = script_eval_text(status->hwnd, buffer, nullptr, nullptr, 0, 0, 0, nullptr, closing);
    EXPECT_STREQ("the answer", r);
    // Any count down or reset after the wait would have changed this pattern, for example to
    // 0x5A5A5A59.
    EXPECT_EQ(0x5A5A5A5A, closing->in_dde_call);
    free(closing);
    // The hook still refers to the freed record, so it must be gone before the next request.
    dde.during_request = nullptr;
    dde.answers.clear();
    // A request without an answer gives empty text, while one or five arguments are an error.
    EXPECT_EQ("", eval("$dde(svc,top)"));
    EXPECT_EQ("<failed>", eval("$dde(svc)"));
    EXPECT_EQ("<failed>", eval("$dde(a,b,c,d,e)"));
    EXPECT_EQ("$true", eval("$isdde(PROGMAN)"));
    EXPECT_EQ("$false", eval("$isdde(OTHER)"));
}

}  // namespace
}  // namespace events_test
