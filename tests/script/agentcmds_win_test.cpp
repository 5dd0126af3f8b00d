// The /g commands and $agent against a speech-character server: absent (the factory fails,
// as under Wine and on current Windows) and present through the in-process fake, whose
// recorded calls and sink call-backs show what the program asked for and how it followed
// the server's reports.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/process.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/temp_name.h"
#include "events/scripts.h"
#include "irc/channel_fixture.h"
#include "media/agent.h"
#include "media/agent_com.h"
#include "media/services.h"
#include "media/speechtext.h"
#include "script/records.h"
#include "script/services.h"
#include "app/frame.h"
#include "support/agent_fake.h"
#include "support/frame_posted.h"

namespace {

// Holds the lines printed since the last clear. The print hooks set in SetUp capture nothing, so
// they reach the list through this function; the list outlives a test and SetUp empties it.
std::vector<std::string> &agent_shown()
{
    static std::vector<std::string> s;
    return s;
}

// Replaces the agent messages with their own number followed by the bare arguments, so an expected
// text shows which message was chosen and what filled it: 132 with merlin and default prints "132
// merlin default". Ids without a case here go on to channel_strings.
int agent_test_strings(int lang, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 131: text = "131 %s %s %s"; break;
    case 132: text = "132 %s %s"; break;
    case 133: text = "133 %s %s %s"; break;
    case 134: text = "134 %s"; break;
    case 137: text = "137 %s %s"; break;
    case 143: text = "143 %s %ld %ld %ld"; break;
    case 144: text = "144 %s %ld %ld"; break;
    case 145: text = "145 %s %ld %ld"; break;
    case 147: text = "147 %s %s"; break;
    case 148: text = "148 %s %s %s"; break;
    case 150: text = "150 %s %s"; break;
    case 152: text = "152 %s %s"; break;
    case 155: text = "155 %s"; break;
    case 157: text = "157 %s"; break;
    case 158: text = "158 %s"; break;
    case 159: text = "159 %s"; break;
    case 160: text = "160 %s"; break;
    case 161: text = "161 %s"; break;
    case 162: text = "162 %s"; break;
    case 163: text = "163 %s 0x%04lx"; break;
    case 164: text = "164 %s"; break;
    case 165: text = "165 %s"; break;
    case 2201: text = "* /%s: insufficient parameters"; break;
    case 2206: text = "* /%s: invalid parameters"; break;
    default: return channel_strings(lang, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// Fixed edges make the placement results independent of the screen the tests run on.
void agent_test_edges(long *right, long *bottom)
{
    *right = 1280;
    *bottom = 1024;
}

// Gives each test default agent settings, fixed desktop edges, numbered message texts and a
// recorder in place of the window output. No server is chosen here: a test calls present() or
// installs AgentFake::absent before its first command.
struct AgentCommands : ChannelTest {
    AgentSettings saved_settings;
    // Stays null unless remote_script loaded a script; TearDown unloads it in that case.
    ScriptFile *remote = nullptr;
    std::unique_ptr<AgentFake> fake_server;

    // A fake server installed as the program's; it outlives the unloading at tear-down.
    AgentFake &present()
    {
        fake_server = std::make_unique<AgentFake>();
        agent_set_server_factory(AgentFake::factory);
        return *fake_server;
    }

    void SetUp() override
    {
        ChannelTest::SetUp();
        res_set_string_loader(agent_test_strings);
        // Saved before the defaults overwrite them, for TearDown to put back. The 1033 given here
        // is also the language a loaded character is expected to have in
        // BadParametersAreRefusedAndChangeNothing.
        saved_settings = agent_settings;
        agent_settings_defaults(&agent_settings, 1033);
        agent_set_desktop_edges(agent_test_edges);
        script_clear_error();
        agent_shown().clear();
        // Both hooks share one recorder, which drops the window and the colour; a test therefore
        // sees the text and its order, not where it would have appeared.
        auto record = [](HWND, const char *t, uint32_t) { agent_shown().push_back(t); };
        script_print = record;
        script_add_line = record;
        conn->status_window = irc_seam()->create_window("Status Window", WIN_KIND_STATUS, 0, conn)->hwnd;
    }
    void TearDown() override
    {
        // The script goes first, so that events still waiting when they are taken below no longer
        // find its handler.
        if (remote)
            remote_unload_file(remote, 2);
        // Events left over would otherwise be counted by the next test that takes them. They are
        // taken while the fake is still alive, since handling one can call the server.
        take_posted_events();
        // Releases the server and its sink, and so has to come before the fake is destroyed on the
        // next line.
        agent_unload(nullptr, 1);
        fake_server.reset();
        agent_set_server_factory(nullptr);
        agent_set_desktop_edges(nullptr);
        agent_settings = saved_settings;
        // These globals are not part of agent_settings, so restoring the settings does not cover
        // them.
        agent_queue_requests = 1;
        agent_last_request = 0;
        script_print = [](HWND w, const char *t, uint32_t c) { win_print_line(w, t, c); };
        script_add_line = [](HWND w, const char *t, uint32_t c) { win_add_line(w, t, c); };
        script_clear_error();
        ChannelTest::TearDown();
    }
    // Runs a command line: what it printed, or the error it left pending.
    std::string run(const char *line)
    {
        // Output and error of earlier commands are dropped first, so the result belongs to this
        // line alone. Several printed lines come back joined with "|", which makes an exact
        // comparison fail on an unexpected extra line too.
        agent_shown().clear();
        script_clear_error();
        script_run_command(conn->status_window, line, nullptr, 0, nullptr, nullptr, conn);
        std::string out;
        for (const std::string &s : agent_shown())
            out += (out.empty() ? "" : "|") + s;
        return out;
    }
    // Handles the agent events posted so far and returns how many there were. Script handlers and
    // postponed unloads run in here, so a record pointer taken before the call may be gone after
    // it.
    int take_posted_events() { return frame_take_posted(MSG_AGENT_EVENTS); }
    void remote_script(const char *text)
    {
        char folder[MAX_PATH], path[MAX_PATH];
        GetTempPathA(sizeof folder, folder);
        snprintf(path, sizeof path, "%s%s.txt", folder, temp_unique_name("agent_events").c_str());
        // The stream is a temporary that ends with this statement, which writes and closes the
        // file before remote_load_file opens it.
        std::ofstream(path, std::ios::binary) << text;
        remote = remote_load_file(path, 2, 9999, nullptr);
        ASSERT_NE(nullptr, remote);
    }
};

TEST_F(AgentCommands, WithoutAServerNothingLoadsAndEachCommandSaysWhy)
{
    // The factory fails from here on. Loading reports 133, with "default" standing in when no file
    // was given; showing or talking reports 137; unloading a character that is not there says
    // nothing. In the last row the unknown character adds nothing after the three zeros.
    agent_set_server_factory(AgentFake::absent);
    struct Case {
        const char *line;
        const char *said;
    } cases[] = {
        {"/gload merlin", "133 gload merlin default"},
        {"/gload merlin missing.acs", "133 gload merlin missing.acs"},
        {"/gshow merlin", "137 gshow merlin"},
        {"/gtalk merlin hi", "137 gtalk merlin"},
        {"/gunload merlin", ""},
        {"/gmove", "* /gmove: insufficient parameters"},
        {"/gload", "* /gload: insufficient parameters"},
        {"//echo -s $agentver $agentstat $agent(0) $agent(merlin)", "0 0 0"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(k.said, run(k.line)) << k.line;
    EXPECT_EQ(0, agent_count());
    EXPECT_EQ(0, agent_server_usable);
    EXPECT_EQ(nullptr, agent_server());
    EXPECT_EQ(nullptr, agent_default_speaker(conn));
}

TEST_F(AgentCommands, EachCharacterFileIsFoundByNameAtItsOwnPlace)
{
    char folder[MAX_PATH];
    ASSERT_TRUE(agent_chars_folder(folder, sizeof folder));
    SHCreateDirectoryExA(nullptr, folder, nullptr);
    // The folder is the real one and may already hold characters, so the test's files get unique
    // names, and the checks below look for those files instead of expecting an exact total.
    const std::string base = folder + temp_unique_name("chars");
    const std::vector<std::string> made = {base + "b.acs", base + "c.ACS", base + "d.acs.txt"};
    for (const std::string &f : made)
        std::ofstream(f, std::ios::binary) << "x";
    // A folder whose name ends in .acs must not be taken for a character file.
    CreateDirectoryA((base + "e.acs").c_str(), nullptr);
    // A sub-folder's files count too, after the folder's own, in the one order every lookup uses.
    const std::string sub = base + "sub\\";
    CreateDirectoryA(sub.c_str(), nullptr);
    const std::string deep_name = temp_unique_name("deep") + std::string(".acs");
    std::ofstream(sub + deep_name, std::ios::binary) << "x";
    // Position 0 with no name asks for the number of files.
    int count = agent_list_character_files(nullptr, 0, nullptr, 0, conn);
    ASSERT_GE(count, 2);
    int seen = 0;
    for (int n = 1; n <= count; n++) {
        char name[BUF_PATH] = "";
        // The list is checked both ways: a position gives the name and returns itself, and looking
        // up that name with 9999 gives the same position back. That holds only while both lookups
        // walk the files in the same order.
        EXPECT_EQ(n, agent_list_character_files(name, sizeof name, nullptr, n, conn));
        ASSERT_TRUE(name[0]) << n;
        EXPECT_EQ(n, agent_list_character_files(nullptr, 0, name, 9999, conn)) << name;
        // The whole condition adds 0 or 1. Files in the folder itself are compared by full path,
        // the one in the sub-folder by its bare name, which is how the list gives it.
        seen += std::string(folder) + name == made[0] || std::string(folder) + name == made[1] || name == deep_name;
    }
    EXPECT_EQ(3, seen) << "the files, the sub-folder's too, not the other one nor the folder";
    char none[BUF_PATH] = "?";
    // One past the end returns count + 1 and empties the name, so a caller tells the end by the
    // empty name; an unknown file name, checked below, returns 0.
    EXPECT_EQ(count + 1, agent_list_character_files(none, sizeof none, nullptr, count + 1, conn));
    EXPECT_STREQ("", none);
    EXPECT_EQ(0, agent_list_character_files(nullptr, 0, "nosuch.acs", 9999, conn));
    for (const std::string &f : made)
        DeleteFileA(f.c_str());
    // RemoveDirectory takes empty folders only, so the sub-folder's file is deleted before the
    // sub-folder.
    RemoveDirectoryA((base + "e.acs").c_str());
    DeleteFileA((sub + deep_name).c_str());
    RemoveDirectoryA(sub.c_str());
}

TEST_F(AgentCommands, AgentWithThreeArgumentsIsAnIdentifierError)
{
    agent_set_server_factory(AgentFake::absent);
    // The line stops at the error, which names the identifier; nothing is echoed.
    std::string said = run("//echo -s $agent(1,2,3) echoed");
    EXPECT_NE(std::string::npos, said.find("$agent")) << said;
    EXPECT_EQ(std::string::npos, said.find("echoed")) << said;
}

TEST_F(AgentCommands, LoadingSizesAndPlacesTheCharacterAndRefusesASecondOfTheName)
{
    AgentFake &fake = present();
    // With this option at 50 the character becomes 64 by 64. The position 2000, 2000 is then
    // pulled in to 1280 - 64 = 1216 and 1024 - 64 = 960, so the size has to be set before the
    // position is worked out.
    agent_settings.options[AGENT_OPT_SIZE] = 50;
    agent_settings.pos[0] = 2000;
    agent_settings.pos[1] = 2000;
    EXPECT_EQ("132 merlin default", run("/gload merlin"));
    EXPECT_EQ((std::vector<std::string>{"Register", "Load default", "SetAutoPopupMenu 0", "SetStyle 15",
                                        "SetSize 64 64", "SetPosition 1216 960"}),
              fake.calls);
    // The corrected position is written back to the settings too, not just sent to the server.
    EXPECT_EQ(1216, agent_settings.pos[0]);
    EXPECT_EQ(960, agent_settings.pos[1]);
    EXPECT_EQ(1, agent_server_usable);

    // Names are compared without regard to case. The refusal names the file already loaded,
    // "default", and not the x.acs just asked for, and the server is not called at all.
    fake.calls.clear();
    EXPECT_EQ("131 gload MERLIN default", run("/gload MERLIN x.acs"));
    EXPECT_TRUE(fake.calls.empty());
    ASSERT_EQ(1, agent_count());
    EXPECT_STREQ("default", agent_list->file);

    // Position 1 gives the name, position 0 the count, and .w the width after sizing. The
    // character is not visible yet, because loading does not show it.
    EXPECT_EQ("merlin 1 64 $false", run("//echo -s $agent(1) $agent(0) $agent(merlin).w $agent(merlin).visible"));
    EXPECT_EQ("2.5", run("//echo -s $agentver"));

    EXPECT_EQ("134 merlin", run("/gunload merlin"));
    EXPECT_EQ(0, agent_count());
    EXPECT_EQ(1, (int)fake.named("Unload 1").size());
    agent_unload(nullptr, 1);
    EXPECT_EQ(0, fake.refs) << "the server is released at shutdown";
    EXPECT_EQ(nullptr, fake.sink) << "and the sink unregistered";
}

TEST_F(AgentCommands, RequestsWaitForTheLastAndReportTheirValues)
{
    AgentFake &fake = present();
    run("/gload merlin");
    // The rows build on one another: the fake's ids run on from row to row, so adding, removing or
    // moving a row changes the Wait numbers after it. In the second row, Wait 104 names the first
    // row's MoveTo, that Wait takes 105, Show takes 106, and Wait 106 then holds the move back
    // until the character is shown.
    struct Case {
        const char *line;
        const char *said;
        std::vector<std::string> calls;
    } cases[] = {
        // Each request waits for the one before (every call takes an id in the fake).
        {"/gmove merlin 10 10 9000", "143 merlin 10 10 5000", {"Show 1", "Wait 102", "MoveTo 10 10 5000"}},
        {"/gmove merlin 10 10 0", "144 merlin 10 10", {"Wait 104", "Show 1", "Wait 106", "MoveTo 10 10 0"}},
        {"/gsize merlin 0 5", "145 merlin 0 0", {"SetSize 0 0"}},
        {"/gtalk merlin hi  there", "150 merlin hi there", {"Wait 108", "Show 1", "Speak hi there"}},
        {"/gplay merlin 2", "152 merlin Greet", {"Wait 111", "Show 1", "Wait 113", "Play Greet"}},
    };
    // Were the load noted as a request, the first row would begin with a Wait. The rows themselves
    // show a speed of 9000 cut to 5000, speed 0 choosing message 144, a size of 0 by 5 becoming 0
    // by 0 without any wait, doubled spaces closed up, and animation 2 turned into its name.
    ASSERT_EQ(0, agent_last_request) << "a load is no request to wait for";
    for (const Case &k : cases) {
        fake.calls.clear();
        EXPECT_EQ(k.said, run(k.line)) << k.line;
        EXPECT_EQ(k.calls, fake.calls) << k.line;
    }
    // Without a name .anim gives the number of animations; with one it gives its position, 2 for
    // greet in either case, or 0 when there is none. The spoken line still counts below because
    // the fake has not reported it complete.
    EXPECT_EQ("3 2 0", run("//echo -s $agent(merlin).anim $agent(merlin,greet).anim $agent(merlin,nope).anim"));
    EXPECT_EQ("1 hi there", run("//echo -s $agent(merlin).line $agent(merlin,1).line"));
}

TEST_F(AgentCommands, TalkWithUserSettingsDropsTextWhenTheQueueIsFull)
{
    AgentFake &fake = present();
    run("/gload merlin");
    AgentCharacter *c = agent_find("merlin");
    ASSERT_NE(nullptr, c);
    // Fifty waiting entries fill the queue for -u. Their ids are made up and never reach the
    // server; only the number of entries matters here.
    for (int i = 0; i < 50; i++)
        agent_add_speech(c, 900 + i, "waiting");
    fake.calls.clear();
    EXPECT_EQ("", run("/gtalk -u merlin hi"));
    EXPECT_TRUE(fake.named("Speak").empty());
    // Emptying both the requests and their texts makes room, and the same command now goes
    // through. The settings' speed, pitch and volume reach the server as tags before the text,
    // while the printed message leaves them out.
    list_free(&c->speech);
    list_free(&c->lines);
    EXPECT_EQ("150 merlin hi", run("/gtalk -u merlin hi"));
    ASSERT_EQ(1u, fake.named("Speak").size());
    EXPECT_EQ("Speak \\spd=150\\pit=60\\vol=65535\\hi", fake.named("Speak")[0]);
}

TEST_F(AgentCommands, ATextLongerThanTheServerTakesReachesItCut)
{
    AgentFake &fake = present();
    run("/gload merlin");
    AgentCharacter *c = agent_find("merlin");
    ASSERT_NE(nullptr, c);
    fake.calls.clear();
    // The text is cut to 4150 characters and the call still succeeds with 1; the remaining 40 are
    // not sent in a second request.
    ASSERT_EQ(1, agent_play(c, std::string(4190, 'x').c_str()));
    ASSERT_EQ(1u, fake.named("Play").size());
    EXPECT_EQ("Play " + std::string(4150, 'x'), fake.named("Play")[0]);
}

TEST_F(AgentCommands, BalloonOptionsChangeOnlyTheNamedBits)
{
    AgentFake &fake = present();
    run("/gload merlin");
    AgentFake::Character *ch = fake.character(1);
    ASSERT_NE(nullptr, ch);
    // The style is a set of bits: off clears 1 (15 to 14) and nosize clears 2 (15 to 13), leaving
    // the others as they were. Message 158 reports a balloon that is off, 157 one that is on with
    // its remaining options in brackets. Without an option the style is only reported.
    struct Case {
        long before;
        const char *line;
        long after;
        const char *said;
    } cases[] = {
        {15, "/gopts -b merlin off", 14, "158 merlin"},
        {15, "/gopts -b merlin nosize", 13, "157 merlin (pace hide)"},
        {1, "/gopts -b merlin on", 1, "157 merlin"},
        {3, "/gopts -b merlin", 3, "157 merlin (size)"},
    };
    for (const Case &k : cases) {
        // The style is set directly in the fake, so a row does not depend on the one before it.
        ch->balloon.style = k.before;
        EXPECT_EQ(k.said, run(k.line)) << k.line;
        EXPECT_EQ(k.after, ch->balloon.style) << k.line;
    }
    // The last row left the style at 3, which reads back as on and size.
    EXPECT_EQ("on size", run("//echo -s $agent(merlin).balloon"));
}

TEST_F(AgentCommands, AgentFiresOnceAfterTheLastRequestAndMayUnloadItsCharacter)
{
    AgentFake &fake = present();
    remote_script("on *:AGENT:echo -s agent $agentname | gunload $agentname\n");
    run("/gload merlin");
    agent_last_request = 0;
    run("/gtalk merlin one");
    run("/gtalk merlin two");
    AgentCharacter *c = agent_find("merlin");
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(2, list_count(c->speech));
    // Both ids are copied now because the handler unloads the character later, and the second id
    // is still needed after its record has gone.
    long first = (long)c->speech->num1, second = (long)c->speech->next->num1;
    agent_shown().clear();
    fake.complete(first);
    EXPECT_EQ(0, take_posted_events()) << "one request still waits";
    EXPECT_TRUE(agent_shown().empty());
    fake.complete(999);  // unknown ids change nothing
    EXPECT_EQ(0, take_posted_events());
    // With the last request done the event is posted, not run: the handler unloads the character,
    // which must not happen while the server is still inside its own call.
    fake.complete(second);
    EXPECT_TRUE(agent_shown().empty()) << "no script runs inside the server's call";
    EXPECT_EQ(1, agent_count());
    EXPECT_EQ(1, take_posted_events());
    // Only the first line is compared, since the handler's gunload prints a message of its own
    // after it.
    EXPECT_EQ(std::vector<std::string>{"agent merlin"}, std::vector<std::string>(agent_shown().begin(),
                                                                                  agent_shown().begin() + 1));
    EXPECT_EQ(0, agent_count()) << "the handler unloaded it";
    fake.complete(second);  // a late report for the gone character
    EXPECT_EQ(0, take_posted_events());
    EXPECT_EQ(0, agent_count());
}

TEST_F(AgentCommands, AnExpiredAnimationPlaysOnUntilAnotherRequestArrives)
{
    AgentFake &fake = present();
    run("/gload merlin");
    run("/gplay merlin wave 1000");
    AgentCharacter *c = agent_find("merlin");
    ASSERT_NE(nullptr, c);
    // The 1000 is a time limit in milliseconds, and an animation that has one is noted in timed
    // with its request id.
    ASSERT_NE(nullptr, c->timed);
    long play = (long)c->timed->num1;
    // The limit counts from the server's report that the animation began, not from the command.
    fake.start(play);
    fake.calls.clear();
    // Ten steps are far more than the limit needs. The argument 0 picks the countdown; 1 would be
    // the slow timer that hides idle characters.
    for (int i = 0; i < 10; i++)
        agent_on_timer(0);
    EXPECT_TRUE(fake.named("Stop").empty()) << "nothing else waits: it goes on";
    run("/gtalk merlin hello");
    // The talk is now waiting behind the animation, so the next step stops the animation by its
    // own id and leaves the talk in the queue.
    agent_on_timer(0);
    EXPECT_EQ(std::vector<std::string>{"Stop " + std::to_string(play)}, fake.named("Stop"));
}

TEST_F(AgentCommands, TheFirstRightClickAddsThePopupCommandsAndSkipStopsTheSpeech)
{
    AgentFake &fake = present();
    run("/gload merlin");
    run("/gtalk merlin hello");
    AgentCharacter *c = agent_find("merlin");
    ASSERT_NE(nullptr, c);
    fake.calls.clear();
    fake.sink->Click(c->character_id, 1, 5, 6);  // left button: nothing
    EXPECT_TRUE(fake.calls.empty());
    // Loading turned the server's own popup off. The first right click adds the three commands,
    // turns that popup on and shows it once by hand at the clicked point; later right clicks need
    // no call from the program, as the empty list below shows.
    fake.sink->Click(c->character_id, 2, 5, 6);
    EXPECT_EQ((std::vector<std::string>{"Add &Agent Properties...", "Add &Skip Message", "Add &Unload Agent",
                                        "SetAutoPopupMenu 1", "ShowPopupMenu 5 6"}),
              fake.calls);
    fake.calls.clear();
    fake.sink->Click(c->character_id, 2, 5, 6);
    fake.sink->Click(77, 2, 5, 6);  // no such character
    EXPECT_TRUE(fake.calls.empty());
    // Skip stops the first waiting speech by its request id and leaves other work alone, unlike a
    // StopAll.
    fake.sink->Command(c->skip_command, nullptr);
    EXPECT_EQ(std::vector<std::string>{"Stop " + std::to_string((long)c->speech->num1)}, fake.calls);
    // The unload is only posted here; the character goes when the frame takes the event.
    fake.sink->Command(c->unload_command, nullptr);
    EXPECT_EQ(1, take_posted_events());
    EXPECT_EQ(0, agent_count());
    fake.sink->Command(502, nullptr);  // the gone character's command
    EXPECT_EQ(0, take_posted_events());
}

TEST_F(AgentCommands, ThePopupsUnloadDuringACallOfOursWaitsForTheFrame)
{
    AgentFake &fake = present();
    // Loaded first so that merlin is the second record in the list, and so that something is left
    // to prove that only merlin goes.
    run("/gload other");
    struct Case {
        const char *line;
        const char *during;  // the server call inside which the Unload command comes back
        int pending;         // the request is still noted on the record afterwards
    } cases[] = {
        {"/gtalk merlin hi", "Speak", 1},
        {"/gplay merlin wave 1000", "Play", 1},
        {"/gmove merlin 1 2", "MoveTo", 0},
        {"/gload merlin", "Load", 0},  // not even listed yet: comes to nothing
    };
    for (const Case &k : cases) {
        run("/gload merlin");
        AgentCharacter *c = agent_find("merlin");
        ASSERT_NE(nullptr, c) << k.line;
        // The right click is what gives the character its command ids; without it there would be
        // no unload command to send.
        fake.sink->Click(c->character_id, 2, 0, 0);
        // The record is gone by the time the Unload call is checked, so its id is kept here.
        long id = c->character_id;
        // This and command_during arm the fake: when the named server call arrives, it sends this
        // command back through the sink before the call returns. The fake clears command_during
        // once it has done so, which the check after the run relies on.
        fake.command_sent = c->unload_command;
        // A second load under the same name would be refused before reaching the server, so the
        // first merlin has to go. The armed command then belongs to a character that no longer
        // exists.
        if (!strcmp(k.during, "Load"))
            run("/gunload merlin");
        fake.calls.clear();
        fake.command_during = k.during;
        run(k.line);
        EXPECT_TRUE(fake.command_during.empty()) << k.line << ": the command was sent";
        EXPECT_TRUE(fake.named("Unload").empty()) << k.line << ": nothing unloaded inside the call";
        ASSERT_EQ(2, agent_count()) << k.line;
        // The record must still be listed after the command returns, because the command's own
        // code goes on using it after the server call. Freeing it inside the call would leave that
        // code with a dead pointer.
        AgentCharacter *listed = agent_list->next;
        ASSERT_STREQ("merlin", listed->name) << k.line;
        EXPECT_EQ(k.pending, agent_pending(listed)) << k.line;
        const bool on_its_way_out = strcmp(k.during, "Load") != 0;
        // agent_find skips a character on its way out although it is still listed, so a name
        // lookup and a walk of the list can disagree until the frame takes the event.
        EXPECT_EQ(on_its_way_out ? nullptr : listed, agent_find("merlin"))
            << k.line << ": a character on its way out takes no new work";
        take_posted_events();
        if (!on_its_way_out) {
            EXPECT_EQ(2, agent_count()) << "an old command id unloads nothing";
            // This row leaves merlin loaded, so it has to stay the last one: another /gload merlin
            // after it would be refused. The code after the loop uses the character left here.
            continue;
        }
        EXPECT_EQ(std::vector<std::string>{"Unload " + std::to_string(id)}, fake.named("Unload")) << k.line;
        ASSERT_EQ(1, agent_count()) << k.line;
        EXPECT_STREQ("other", agent_list->name) << k.line;
    }
    // Unloaded by hand before the frame takes the message: it is on its way out already and
    // goes once.
    AgentCharacter *c = agent_find("merlin");
    ASSERT_NE(nullptr, c);
    fake.sink->Click(c->character_id, 2, 0, 0);
    fake.sink->Command(c->unload_command, nullptr);
    fake.calls.clear();
    // Both the popup and the command have now asked for the unload, yet the server gets a single
    // Unload call and one event is taken.
    run("/gunload merlin");
    EXPECT_EQ(1, take_posted_events());
    EXPECT_EQ(1u, fake.named("Unload").size());
    EXPECT_EQ(1, agent_count());
}

TEST_F(AgentCommands, TheDefaultSpeakerIsLoadedOnceAndShown)
{
    AgentFake &fake = present();
    AgentCharacter *c = agent_default_speaker(conn);
    ASSERT_NE(nullptr, c);
    EXPECT_STREQ("quib", c->name);
    // A second request returns the same record and makes no new Load or Show call, as the two
    // counts below confirm.
    EXPECT_EQ(c, agent_default_speaker(conn));
    EXPECT_EQ(1u, fake.named("Load").size());
    EXPECT_EQ(1u, fake.named("Show 1").size());
    // The six dots reach the server as three. The line then counts as waiting, since the fake has
    // not reported it complete.
    EXPECT_EQ(1, agent_speak(c, 1, "so......", nullptr));
    EXPECT_EQ("Speak so...", fake.named("Speak").back());
    EXPECT_EQ(1, agent_waiting_lines(c));
}

} // namespace

namespace {

TEST_F(AgentCommands, StopsAndOptionsSayWhatTheyDid)
{
    AgentFake &fake = present();
    run("/gload merlin");
    AgentFake::Character *ch = fake.character(1);
    ASSERT_NE(nullptr, ch);
    // The rows run in order and share one character. Message 155 appears only when something was
    // stopped: the first StopAll 4 finds nothing and stays silent. With -c the current request is
    // stopped by id, 103 being the Speak after Show took 102; without -c a StopAll goes out, with
    // -1 when no kind is named.
    struct Case {
        const char *line;
        const char *said;
        std::vector<std::string> calls;  // those of Stop, StopAll, SetLanguage... recorded
    } cases[] = {
        // Nothing runs: nothing is stopped and nothing is said.
        {"/gstop -c merlin play", "", {}},
        {"/gstop merlin talk", "", {"StopAll 4"}},
        {"/gtalk merlin one", "150 merlin one", {}},
        {"/gstop -c merlin talk", "155 merlin", {"Stop 103"}},
        {"/gplay merlin wave", "152 merlin wave", {}},
        {"/gstop merlin", "155 merlin", {"StopAll -1"}},
        {"/gopts -i merlin off", "160 merlin", {}},
        {"/gopts -e merlin", "161 merlin", {}},
        {"/gopts -n merlin 407", "163 merlin 0x0407", {}},
        {"/gopts -h merlin on", "164 merlin", {}},
        {"/gopts -h merlin", "164 merlin", {}},
    };
    for (const Case &k : cases) {
        fake.calls.clear();
        EXPECT_EQ(k.said, run(k.line)) << k.line;
        // The fake matches the start of a recorded call, so "Stop" finds the StopAll calls as
        // well.
        std::vector<std::string> stops = fake.named("Stop");
        EXPECT_EQ(k.calls, stops) << k.line;
    }
    EXPECT_EQ(0, ch->idle);
    // The language is read as hexadecimal, so 407 means 0x407 and not decimal 407. The last line
    // also shows that repeating -h without on or off leaves hiding on instead of flipping it.
    EXPECT_EQ(0x407, ch->lang);
    EXPECT_EQ("$false $true 0x0407 $true", run("//echo -s $agent(merlin).idle $agent(merlin).effects "
                                               "$agent(merlin).langid $agent(merlin).hide"));
}

TEST_F(AgentCommands, BadParametersAreRefusedAndChangeNothing)
{
    AgentFake &fake = present();
    run("/gload merlin");
    fake.calls.clear();
    // With 1100 letters the name is longer than a path may be, and it has to be refused, not cut
    // to some other file's name. The quotes keep the failure to the length alone; the next two
    // rows cover a quote that is never closed.
    std::string long_file = "/gload other \"" + std::string(1100, 'f') + ".acs\"";
    struct Case {
        std::string line;
        const char *said;
    } cases[] = {
        {long_file, "* /gload: invalid parameters"},
        {"/gload other \"open.acs", "* /gload: invalid parameters"},
        {"/gplay merlin \"wave", "* /gplay: invalid parameters"},
        {"/gplay merlin", "* /gplay: insufficient parameters"},
        {"/gopts -n merlin zz", "* /gopts: invalid parameters"},
        {"/gopts -n merlin", "* /gopts: insufficient parameters"},
        {"/gopts merlin on", "* /gopts: invalid parameters"},
        {"/gpoint merlin 5", "* /gpoint: insufficient parameters"},
        {"/gsize merlin 5", "* /gsize: insufficient parameters"},
        {"/gtalk -w merlin \"nosuchfile.wav\" hi", "* /gtalk: invalid parameters"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(k.said, run(k.line.c_str())) << k.line;
    // The text after << is evaluated only when the check fails, that is when there is at least one
    // call, so front() has an element to return.
    EXPECT_TRUE(fake.calls.empty()) << fake.calls.front();
    EXPECT_EQ(1, agent_count());
    // The rejected -n rows must leave the language the character was loaded with.
    EXPECT_EQ(1033, fake.character(1)->lang);
}

TEST_F(AgentCommands, TheSinkAnswersOnlyItsOwnInterfaces)
{
    AgentFake &fake = present();
    run("/gload merlin");
    ASSERT_NE(nullptr, fake.sink);
    IAgentNotifySinkEx *sink = fake.sink;
    void *out = nullptr;
    EXPECT_EQ(S_OK, sink->QueryInterface(IID_IUnknown, &out));
    EXPECT_EQ((void *)sink, out);
    // A successful QueryInterface adds a reference, which is given back here; otherwise the sink
    // would outlive its unregistering.
    sink->Release();
    EXPECT_EQ(E_NOINTERFACE, sink->QueryInterface(IID_IDispatch, &out));
    // COM asks for a null result on refusal. The variable still held the sink from the first
    // query, so this shows that it was cleared and not merely left alone.
    EXPECT_EQ(nullptr, out);
    UINT count = 0;
    EXPECT_EQ(S_OK, sink->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);
    ITypeInfo *info = nullptr;
    // With one type description only index 0 exists, so 1 is out of range.
    EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, sink->GetTypeInfo(1, 0, &info));
    DISPID id = 0;
    LPOLESTR name = (LPOLESTR)L"Command";
    // The interface id here is reserved and has to be IID_NULL; any other one is an error, even
    // with a known name.
    EXPECT_EQ(DISP_E_UNKNOWNINTERFACE, sink->GetIDsOfNames(IID_IUnknown, &name, 1, 0, &id));
    // Calls for characters it does not know are answered and ignored.
    EXPECT_EQ(S_OK, sink->Click(99, 2, 0, 0));
    EXPECT_EQ(S_OK, sink->RequestStart(12345));
    EXPECT_EQ(S_OK, sink->RequestComplete(12345, 0));
    EXPECT_EQ(S_OK, sink->Command(12345, nullptr));
    EXPECT_EQ(1, agent_count());
}

} // namespace

namespace {

// A stand-in main window whose visibility the test sets.
struct MainWindow {
    // Member initialisers run before the constructor's body, so this keeps the old handle before
    // the body replaces it.
    HWND saved = app_frame_hwnd;
    HWND hwnd = CreateWindowExA(0, "STATIC", "main", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                nullptr);
    MainWindow() { app_frame_hwnd = hwnd; }
    ~MainWindow()
    {
        // The global gets its old value before the window is destroyed, so it never holds the
        // handle of a dead window.
        app_frame_hwnd = saved;
        DestroyWindow(hwnd);
    }
};

TEST_F(AgentCommands, AutoHideCharactersFollowTheMainWindow)
{
    AgentFake &fake = present();
    MainWindow main;
    ShowWindow(main.hwnd, SW_SHOWNOACTIVATE);
    // The -h marks the character as one that follows the main window; the other, loaded without
    // it, serves as the control.
    EXPECT_EQ("132 merlin default", run("/gload -h merlin"));
    run("/gload other");
    AgentFake::Character *merlin = fake.character(1), *other = fake.character(2);
    ASSERT_NE(nullptr, other);
    EXPECT_EQ("$true $false", run("//echo -s $agent(merlin).hide $agent(other).hide"));

    fake.calls.clear();
    agent_sync_visibility(0);
    EXPECT_EQ(std::vector<std::string>{"Show 1"}, fake.calls) << "shown with the main window";
    // Set by hand so that a wrong Hide for this character would show both in the calls and in this
    // flag.
    other->visible = 1;

    ShowWindow(main.hwnd, SW_HIDE);
    fake.calls.clear();
    agent_sync_visibility(0);
    EXPECT_EQ(std::vector<std::string>{"Hide 1"}, fake.calls) << "only the auto-hide character hides";
    EXPECT_EQ(1, other->visible);

    // With the main window hidden, the slow timer hides an auto-hide character once it is idle.
    merlin->visible = 1;
    run("/gtalk merlin hi");
    AgentCharacter *c = agent_find("merlin");
    ASSERT_NE(nullptr, c);
    fake.calls.clear();
    agent_on_timer(1);
    EXPECT_TRUE(fake.named("Hide").empty()) << "it still speaks";
    // Reporting the speech complete leaves the character idle, which is the condition the slow
    // timer was waiting for; the same call that did nothing before now hides it.
    fake.complete((long)c->speech->num1);
    agent_on_timer(1);
    EXPECT_EQ(std::vector<std::string>{"Hide 1"}, fake.named("Hide"));
    EXPECT_EQ(0, merlin->visible);
}

} // namespace

namespace {

TEST_F(AgentCommands, ThePropertiesCommandShowsTheSheetAndPointsAtItWhenIdle)
{
    AgentFake &fake = present();
    run("/gload merlin");
    AgentCharacter *c = agent_find("merlin");
    ASSERT_NE(nullptr, c);
    fake.sink->Click(c->character_id, 2, 0, 0);
    fake.calls.clear();
    fake.sink->Command(c->properties_command, nullptr);
    // An idle character stops what it was doing and points at the sheet. While it speaks, the case
    // below, the sheet is still shown but the StopAll is left out, since it would cut the speech
    // off.
    EXPECT_EQ((std::vector<std::string>{"SheetVisible 1", "StopAll -1", "GestureAt 125 220"}), fake.calls);
    run("/gtalk merlin busy");
    fake.calls.clear();
    fake.sink->Command(c->properties_command, nullptr);
    EXPECT_EQ(std::vector<std::string>{"SheetVisible 1"}, fake.calls) << "a busy character is left alone";
}

} // namespace

namespace {

TEST_F(AgentCommands, TalkModesThinkAndSpeakWithASoundFile)
{
    AgentFake &fake = present();
    run("/gload merlin");
    char folder[MAX_PATH], path[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    snprintf(path, sizeof path, "%s%s.wav", folder, temp_unique_name("agent_sound").c_str());
    // The file only has to exist: the command looks it up and passes its path on, and the fake
    // does not play it.
    std::ofstream(path, std::ios::binary) << "RIFF";
    char full[MAX_PATH];
    GetFullPathNameA(path, sizeof full, full, nullptr);
    // The quotes keep a path with spaces together. The doubled space in the text is closed up as
    // in a plain talk, and the fake records text and file with " | " between them.
    std::string line = std::string("/gtalk -w merlin \"") + full + "\" hello  there";
    EXPECT_EQ("148 merlin " + std::string(full) + " hello there", run(line.c_str()));
    EXPECT_EQ(std::vector<std::string>{"Speak hello there | " + std::string(full)}, fake.named("Speak"));
    EXPECT_EQ("147 merlin hmm", run("/gtalk -k merlin hmm"));
    EXPECT_EQ(std::vector<std::string>{"Think hmm"}, fake.named("Think"));
    EXPECT_EQ("", run("/gtalk merlin"));  // no text: nothing happens
    DeleteFileA(path);
}

} // namespace

namespace {

// A main window that hands its timers to the frame's handler, as the program's frame does;
// never shown, so it counts as hidden.
struct TimerFrame {
    static int &ticks(UINT id)
    {
        // Slot 1 is the slow timer and slot 0 the countdown. The counts are static and shared by
        // all frames, so the constructor sets them back to zero.
        static int counts[2];
        return counts[id == TIMER_AGENT_SLOW];
    }
    static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
    {
        if (message == WM_TIMER && (wparam == TIMER_AGENT || wparam == TIMER_AGENT_SLOW)) {
            // Counted before the handler runs, so a tick that makes the handler stop the timer is
            // included.
            ticks((UINT)wparam)++;
            frame_on_timer(wparam);
            return 0;
        }
        return DefWindowProcA(hwnd, message, wparam, lparam);
    }
    HWND saved = app_frame_hwnd;
    HWND hwnd = nullptr;
    TimerFrame()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = proc;
        wc.lpszClassName = "QuibTestAgentFrame";
        // When a second test makes a TimerFrame the class already exists; the call then fails and
        // the window uses the first registration.
        RegisterClassA(&wc);
        hwnd = CreateWindowExA(0, wc.lpszClassName, "main", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                               nullptr);
        app_frame_hwnd = hwnd;
        ticks(TIMER_AGENT) = ticks(TIMER_AGENT_SLOW) = 0;
    }
    ~TimerFrame()
    {
        app_frame_hwnd = saved;
        DestroyWindow(hwnd);
    }
    // 1 while the frame holds the timer (asking kills it).
    int holds(UINT id) { return KillTimer(hwnd, id) != 0; }
    // Runs the thread's messages until done says so; 0 when it did not within the time.
    template <class F> static int pump_until(F done, DWORD ms)
    {
        // The difference of two unsigned tick counts stays right when the counter wraps round to
        // zero.
        const DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > ms)
                return 0;
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&m);
            // Sleeps until a message arrives or 50 ms pass, so the condition and the time limit
            // are looked at again even when no messages come.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
        return 1;
    }
};

TEST_F(AgentCommands, TheCountdownTimerRunsOnTheFrameAndStopsAnAnimationOnceAnotherRequestWaits)
{
    AgentFake &fake = present();
    TimerFrame frame;
    run("/gload merlin");
    run("/gplay merlin wave 1000");
    AgentCharacter *c = agent_find("merlin");
    ASSERT_NE(nullptr, c);
    ASSERT_NE(nullptr, c->timed);
    const long play = (long)c->timed->num1;
    // Asking kills the timer, so this can only be asked where none should be running; asked after
    // the start below, it would end the countdown under test.
    EXPECT_FALSE(frame.holds(TIMER_AGENT)) << "not before the server starts the animation";
    fake.start(play);
    fake.calls.clear();
    // 1000 ms is two steps; alone, the animation goes on well past them.
    ASSERT_TRUE(TimerFrame::pump_until([] { return TimerFrame::ticks(TIMER_AGENT) >= 4; }, 30000));
    EXPECT_TRUE(fake.named("Stop").empty());
    run("/gtalk merlin hello");
    // The stop has to come from a real tick: the talk alone does not send it, and the test never
    // calls the timer function itself.
    ASSERT_TRUE(TimerFrame::pump_until([&] { return !fake.named("Stop").empty(); }, 30000));
    EXPECT_EQ(std::vector<std::string>{"Stop " + std::to_string(play)}, fake.named("Stop"));
    EXPECT_FALSE(frame.holds(TIMER_AGENT)) << "nothing counts down any more";
    EXPECT_EQ(0, TimerFrame::ticks(TIMER_AGENT_SLOW));
}

TEST_F(AgentCommands, TheSlowTimerOnTheFrameHidesAnIdleAutoHideCharacterWhileTheMainWindowIsHidden)
{
    AgentFake &fake = present();
    TimerFrame frame;
    run("/gload -h merlin");
    run("/gtalk merlin one");
    run("/gtalk merlin two");
    AgentFake::Character *merlin = fake.character(1);
    AgentCharacter *c = agent_find("merlin");
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(2, list_count(c->speech));
    // Talking showed the character although the main window counts as hidden, so there is
    // something for the slow timer to hide.
    ASSERT_EQ(1, merlin->visible);
    const long first = (long)c->speech->num1, second = (long)c->speech->next->num1;
    fake.complete(first);
    EXPECT_FALSE(frame.holds(TIMER_AGENT_SLOW)) << "it still speaks";
    fake.calls.clear();
    // The last completed request starts the slow timer. The Hide comes from its tick and not from
    // this call, hence the wait for one tick before the checks.
    fake.complete(second);
    ASSERT_TRUE(TimerFrame::pump_until([] { return TimerFrame::ticks(TIMER_AGENT_SLOW) >= 1; }, 30000));
    EXPECT_EQ(std::vector<std::string>{"Hide 1"}, fake.named("Hide"));
    EXPECT_EQ(0, merlin->visible);
    EXPECT_FALSE(frame.holds(TIMER_AGENT_SLOW)) << "it runs once";
}

TEST_F(AgentCommands, ASoundGivenByNameIsFoundInTheSoundFolders)
{
    AgentFake &fake = present();
    run("/gload merlin");
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string waves = std::string(temp) + temp_unique_name("agent_waves") + "\\";
    const std::string deep = waves + "more\\";
    SHCreateDirectoryExA(nullptr, deep.c_str(), nullptr);
    std::ofstream(waves + "chime.wav", std::ios::binary) << "RIFF";
    std::ofstream(deep + "bell.wav", std::ios::binary) << "RIFF";
    char saved[BUF_PATH];
    // This setting is not restored by the fixture. Only EXPECT checks stand between here and the
    // line that puts it back, because an ASSERT would leave the test early and skip both that and
    // the clean-up.
    buf_copy(saved, settings_dir_waves);
    buf_copy(settings_dir_waves, BUF_PATH, waves.c_str());
    // A name without an extension gets .wav, a full path that does not exist is looked up again by
    // its file name alone, and a file in a sub-folder is found too. The reported and the spoken
    // path are the file found, not the one typed.
    struct Case {
        const char *line;
        std::string file;
    } cases[] = {
        {"/gtalk -w merlin chime hi", waves + "chime.wav"},
        {"/gtalk -w merlin \"c:\\nowhere at all\\chime.wav\" hi", waves + "chime.wav"},
        {"/gtalk -w merlin bell.wav hi", deep + "bell.wav"},
    };
    for (const Case &k : cases) {
        fake.calls.clear();
        EXPECT_EQ("148 merlin " + k.file + " hi", run(k.line)) << k.line;
        EXPECT_EQ(std::vector<std::string>{"Speak hi | " + k.file}, fake.named("Speak")) << k.line;
    }
    fake.calls.clear();
    // A sound that is found nowhere refuses the whole command; the text is not spoken without it.
    EXPECT_EQ("* /gtalk: invalid parameters", run("/gtalk -w merlin gong hi"));
    EXPECT_TRUE(fake.named("Speak").empty());
    buf_copy(settings_dir_waves, BUF_PATH, saved);
    DeleteFileA((deep + "bell.wav").c_str());
    DeleteFileA((waves + "chime.wav").c_str());
    RemoveDirectoryA(deep.c_str());
    RemoveDirectoryA(waves.c_str());
}

TEST_F(AgentCommands, AgentstatAsksTheServersAudioOutput)
{
    AgentFake &fake = present();
    struct Case {
        long status;
        bool absent;
        const char *said;
    } cases[] = {{0, false, "1"}, {1, false, "0"}, {0, true, "0"}};
    for (const Case &k : cases) {
        fake.server.audio.status = k.status;
        fake.server.audio.absent = k.absent;
        fake.calls.clear();
        EXPECT_EQ(k.said, run("//echo -s $agentstat")) << k.status << k.absent;
        EXPECT_EQ(k.absent ? 0u : 1u, fake.named("AudioStatus").size());
        EXPECT_EQ(0, fake.refs) << "a server made for the question is let go";
    }
    run("/gload merlin");
    // The last row left the audio object absent, with status 0. Bringing it back is enough for the
    // answer to be 1 again.
    fake.server.audio.absent = false;
    EXPECT_EQ("1", run("//echo -s $agentstat"));
    EXPECT_NE(nullptr, agent_server()) << "the connected server answers and stays";
    EXPECT_GT(fake.refs, 0);
}

} // namespace

namespace {

TEST_F(AgentCommands, TheStartUpProbeSaysWhetherAServerCanBeMadeAndKeepsNone)
{
    // Sends the frame the private message that the start-up check uses and returns the flag it
    // leaves behind.
    auto probe = [] {
        LRESULT result = 0;
        frame_on_private(MSG_AGENT_VISIBILITY, 0, 1, &result);
        return agent_server_usable;
    };
    // Set to the opposite of the expected answer, so that the 0 has to come from the probe.
    agent_server_usable = 1;
    agent_set_server_factory(AgentFake::absent);
    EXPECT_EQ(0, probe());
    AgentFake &fake = present();
    EXPECT_EQ(1, probe());
    EXPECT_EQ(nullptr, agent_server()) << "the probe's server is not kept";
    EXPECT_EQ(0, fake.refs);
    run("/gload merlin");
    // With a character loaded the probe must leave the connected server and its characters in
    // place.
    EXPECT_EQ(1, probe());
    EXPECT_EQ(1, agent_count());
}

} // namespace

namespace {

TEST_F(AgentCommands, AnAgentHandlerMayLoadAnotherCharacter)
{
    AgentFake &fake = present();
    // The handler adds a record to the character list while the event for merlin is still being
    // handled, so that code has to cope with a list that grows under it.
    remote_script("on *:AGENT:echo -s agent $agentname | gload genie\n");
    run("/gload merlin");
    run("/gtalk merlin one");
    AgentCharacter *c = agent_find("merlin");
    ASSERT_NE(nullptr, c);
    agent_shown().clear();
    fake.complete((long)c->speech->num1);
    EXPECT_EQ(1, take_posted_events());
    EXPECT_EQ("agent merlin", agent_shown().empty() ? "" : agent_shown()[0]);
    ASSERT_EQ(2, agent_count());
    EXPECT_NE(nullptr, agent_find("genie"));
    // Neither character may be left marked as having an event due; a mark left behind could fire
    // the handler again and load without end.
    for (AgentCharacter *a = agent_list; a; a = a->next)
        EXPECT_EQ(0, a->event_state) << a->name;
    EXPECT_EQ(0, take_posted_events()) << "the new character has done nothing yet";
}

} // namespace
