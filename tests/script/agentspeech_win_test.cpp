// IRC events spoken end to end: server lines through the engine, the program's own speech
// code, and the in-process character server, whose recorded Speak calls show what was said.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "irc/channel_fixture.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "media/agent.h"
#include "media/agent_com.h"
#include "media/services.h"
#include "media/speechevent.h"
#include "media/speechtext.h"
#include "support/agent_fake.h"

namespace {

// Sentences by id: the id, then its arguments, so a test reads which one was used.
int spoken_event_strings(int lang, int id, char *out, int size)
{
    // Each format is handed out with its %s and %d still in place, for the caller to fill. An
    // expected text such as "321 bob test hi" therefore shows the sentence's id first and then its
    // arguments in the order they were passed.
    static const struct {
        int id;
        const char *format;
    } formats[] = {
        {321, "321 %s %s"}, {323, "323 %s"},       {325, "325 %s %s"}, {328, "328 %s %s"}, {329, "329 %s"},
        {334, "334 %s %s"}, {336, "336 %s %s %s"}, {360, "360 %s %s"}, {361, "361 %d"},    {362, "362"},
        {371, "371"},       {372, "372"},
    };
    for (const auto &f : formats)
        if (f.id == id) {
            std::snprintf(out, size, "%s", f.format);
            return (int)std::strlen(out);
        }
    // An id outside the table falls through to the channel fixture's loader, so the other texts
    // the engine asks for still resolve.
    return channel_strings(lang, id, out, size);
}

void spoken_event_edges(long *right, long *bottom)
{
    *right = 1280;
    *bottom = 1024;
}

struct SpokenEvents : ChannelTest {
    // Copied while the fixture is constructed, before SetUp overwrites the settings, so TearDown
    // can put the earlier values back.
    AgentSettings saved_settings = agent_settings;
    AgentFake server;
    // Index of the first recorded Speak call that spoken() has not returned yet; it moves forward
    // with each call of spoken().
    size_t seen = 0;

    void SetUp() override
    {
        ChannelTest::SetUp();
        res_set_string_loader(spoken_event_strings);
        agent_settings_defaults(&agent_settings, 1033);
        agent_settings.enable = 1;
        agent_set_server_factory(AgentFake::factory);
        agent_set_desktop_edges(spoken_event_edges);
        // The program's own speaker, not the engine tests' recording one.
        speech_set_agent_seam(nullptr);
        // A target left by an earlier test could turn the first message into the short form 323,
        // which leaves out the channel name.
        speech_last_target[0] = 0;
    }
    void TearDown() override
    {
        // The characters go while the fake factory and the fake desktop edges are still installed;
        // those are removed afterwards.
        agent_unload(nullptr, 1);
        agent_set_server_factory(nullptr);
        agent_set_desktop_edges(nullptr);
        agent_settings = saved_settings;
        agent_queue_requests = 1;
        agent_last_request = 0;
        MSG m;
        // The thread's message queue outlives the test, so agent messages still waiting are
        // drained here instead of reaching the next test.
        while (PeekMessageA(&m, nullptr, MSG_AGENT_EVENTS, MSG_AGENT_EVENTS, PM_REMOVE)) {
        }
        ChannelTest::TearDown();
    }
    // The texts the server was asked to speak since the last look, without the user's prefix;
    // each is finished at once so that no queue builds up.
    std::vector<std::string> spoken()
    {
        static const std::string prefix = "Speak \\spd=150\\pit=60\\vol=65535\\";
        std::vector<std::string> out;
        std::vector<std::string> speaks = server.named("Speak");
        for (size_t i = seen; i < speaks.size(); i++) {
            EXPECT_EQ(0u, speaks[i].rfind(prefix, 0)) << speaks[i];
            out.push_back(speaks[i].substr(prefix.size()));
        }
        seen = speaks.size();
        // The inner loop reads the head of the character's queue again on each pass, so it ends
        // because complete() takes the finished request off that queue.
        for (AgentCharacter *c = agent_list; c; c = c->next)
            while (c->speech)
                server.complete((long)c->speech->num1);
        return out;
    }
};

TEST_F(SpokenEvents, ChannelLinesAreSpokenByTheDefaultCharacter)
{
    joined("@alice bob carol dave");
    line(":alice!~alice@127.0.0.1 JOIN :#other");
    spoken();  // the own joins
    // The rows run in order and share state. Row two uses the short 323 because #test was also the
    // last target; #other in row three brings back the full 321, and so does the return to #test.
    // A mode line gives one sentence per group, three bans are counted (361 3) while a single one
    // is not (362), and a part or kick reason equal to the nick is left out.
    struct Case {
        const char *line;
        std::vector<std::string> said;
    } cases[] = {
        {":bob!b@h PRIVMSG #test :hi", {"321 bob test hi"}},
        {":bob!b@h PRIVMSG #test :again", {"323 bob again"}},
        {":bob!b@h PRIVMSG #other :there", {"321 bob other there"}},
        {":bob!b@h PRIVMSG #test :back", {"321 bob test back"}},
        {":bob!b@h MODE #test +oo-v bob carol alice", {"360 bob test ops bob, carol", "360 bob test de-voices alice"}},
        {":bob!b@h MODE #test +bbb x!*@* y!*@* z!*@*", {"360 bob test bans 361 3"}},
        {":bob!b@h MODE #test +b w!*@*", {"360 bob test bans 362"}},
        {":bob!b@h PRIVMSG alice :\001PING 1797233951\001", {"329 bob ping"}},
        {":carol!c@h PART #test :carol", {"334 carol test"}},
        {":bob!b@h KICK #test dave :bob", {"336 bob dave test"}},
    };
    for (const Case &k : cases) {
        line(k.line);
        EXPECT_EQ(k.said, spoken()) << k.line;
    }
    EXPECT_EQ(1u, server.named("Load").size()) << "one character speaks everything";
    ASSERT_EQ(1, agent_count());
    EXPECT_STREQ("quib", agent_list->name);
}

TEST_F(SpokenEvents, ReasonsSaidWhereTheyDifferFromTheNick)
{
    joined("@alice bob carol dave");
    spoken();  // the own join
    // Here the reasons differ from the nicks carol and bob, so each is added after a comma.
    line(":carol!c@h PART #test :off to bed");
    line(":bob!b@h KICK #test dave :too loud");
    EXPECT_EQ((std::vector<std::string>{"334 carol test, off to bed", "336 bob dave test, too loud"}), spoken());
}

TEST_F(SpokenEvents, SwitchesAndWindowStatesSilenceEvents)
{
    agent_settings.enable = 0;
    Window *test = joined("@alice bob");
    line(":bob!b@h PRIVMSG #test :unheard");
    EXPECT_TRUE(spoken().empty()) << "a window that follows [agent] enable";
    EXPECT_EQ(0u, server.named("Load").size()) << "no character is loaded for nothing";

    agent_set_window_speak(test->hwnd, 1);
    line(":bob!b@h PRIVMSG #test :heard");
    EXPECT_EQ(std::vector<std::string>{"321 bob test heard"}, spoken()) << "switched on for this window";

    agent_settings.enable = 1;
    agent_set_window_speak(test->hwnd, 0);
    line(":bob!b@h PRIVMSG #test :unheard");
    EXPECT_TRUE(spoken().empty()) << "switched off for this window";

    // The window's own 0 has to be replaced first, or the silence below would say nothing about
    // the kind's switch.
    agent_set_window_speak(test->hwnd, 2);
    agent_settings.channel[0] = 0;  // channel messages
    line(":bob!b@h PRIVMSG #test :unheard");
    EXPECT_TRUE(spoken().empty()) << "the kind's switch is off";
}

TEST_F(SpokenEvents, ANotifyAnswerOfFortyNicksIsSpokenInTwoRequests)
{
    IniTemp t{"spokennotify"};
    char saved_main[BUF_PATH];
    buf_copy(saved_main, settings_main_file);
    // The notify entries added below are kept out of the real settings by pointing the main file
    // at a temporary one.
    buf_copy(settings_main_file, t.path("quib.ini").c_str());
    const int saved_on = option_get(OPT_NOTIFY_ON);
    option_set(OPT_NOTIFY_ON, 1);
    buf_copy(conn->nick, "alice");
    for (int i = 0; i < 40; i++) {
        char nick[16];
        std::snprintf(nick, sizeof nick, "nick%05d", i);
        ASSERT_EQ(1, notify_add_entry(nick, "", "", "", 0, "", conn));
    }
    fake().sent.clear();
    conn->notify_first_cycle = 1;
    notify_reset(2, conn);
    // Every ISON line the cycle sends is answered with all its nicks online.
    int answered = 0;
    // Ten rounds bound the loop in case each answer makes the engine send another ISON.
    for (int round = 0; round < 10 && !fake().sent.empty(); round++) {
        std::string sent;
        // The swap empties the record before any answer is given, so lines sent in reply are
        // collected for the next round and not mixed into the text being scanned.
        sent.swap(fake().sent);
        for (size_t at = 0; (at = sent.find("ISON ", at)) != std::string::npos;) {
            size_t end = sent.find('\n', at);
            line((":srv 303 alice :" + sent.substr(at + 5, end - at - 5)).c_str());
            answered++;
            at = end;
        }
    }
    ASSERT_GE(answered, 1);
    std::vector<std::string> said = spoken();
    ASSERT_EQ(2u, said.size());
    auto names = [](const std::string &text) { return 1 + std::count(text.begin(), text.end(), ','); };
    // Twenty-three nine-letter nicks joined by ", " take 23*9 + 22*2 = 251 characters, and a
    // twenty-fourth would make 262. The remaining 17 go into the second request, so none of the 40
    // is lost.
    EXPECT_EQ(23, names(said[0])) << said[0];
    EXPECT_EQ(17, names(said[1])) << said[1];
    EXPECT_EQ(0u, said[0].rfind("372 nick00000, nick00001, ", 0)) << said[0];
    EXPECT_EQ("nick00039", said[1].substr(said[1].size() - 9));
    option_set(OPT_NOTIFY_ON, saved_on);
    // Cached contents belong to the temporary file, so they are dropped before the main path is
    // put back.
    ini_cache_drop_all();
    buf_copy(settings_main_file, saved_main);
}

TEST_F(SpokenEvents, WithoutACharacterSpeechTurnsItselfOffQuietly)
{
    agent_set_server_factory(AgentFake::absent);
    joined("@alice bob");
    line(":bob!b@h PRIVMSG #test :hi");
    // The first failed attempt clears the global switch itself, so the second message finds speech
    // already off.
    EXPECT_EQ(0, agent_settings.enable);
    EXPECT_EQ(0, agent_count());
    line(":bob!b@h PRIVMSG #test :again");
    EXPECT_TRUE(server.calls.empty());
}

}  // namespace
