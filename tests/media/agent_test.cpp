// Loaded characters and their requests: which request ends a character's work and makes
// its AGENT event due, how animations count down, and the size, position, switch and
// balloon rules of the /g commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/agent.h"
#include "media/speechevent.h"
#include "media/speechtext.h"
#include "script/services.h"

namespace {

// The code under test keeps its state in globals, so each test must end with no characters and the
// request globals at their starting values. A record left behind would shift the counts and list
// heads the next test expects.
struct Agents : ::testing::Test {
    void TearDown() override
    {
        // The loop ends only because freeing the head unlinks it and moves agent_list to the next
        // record.
        while (agent_list)
            agent_record_free(agent_list);
        agent_last_request = 0;
        agent_queue_requests = 1;
    }
};

TEST_F(Agents, NamesAreUniqueWithoutRegardToCaseAndRecordsComeOffCleanly)
{
    AgentCharacter *a = agent_record_new("Merlin", "merlin.acs", nullptr);
    AgentCharacter *b = agent_record_new("genie", "default", nullptr);
    ASSERT_TRUE(a && b);
    // An empty name gives no record and links nothing; the count of 2 further down would show a
    // leftover.
    EXPECT_EQ(nullptr, agent_record_new("", "x.acs", nullptr));
    EXPECT_EQ(a, agent_find("MERLIN"));
    EXPECT_EQ(nullptr, agent_find(""));
    EXPECT_EQ(-1, a->character_id);
    EXPECT_EQ(a, agent_list);
    // New records go to the end of the list, so creation order is list order. The default speaker
    // test depends on this too.
    EXPECT_EQ(b, a->next);
    b->character_id = 7;
    EXPECT_EQ(b, agent_find_by_id(7));
    // Merlin still has id -1 and is in the list, so a plain comparison would return it. The lookup
    // has to refuse -1, which stands for having no id yet.
    EXPECT_EQ(nullptr, agent_find_by_id(-1));
    // A long name is kept to its usable length.
    AgentCharacter *c = agent_record_new(std::string(400, 'n').c_str(), "f", nullptr);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(256u, strlen(c->name));
    // Queued speech and a timed entry give the record lists of its own, so the free below also
    // runs with pending requests.
    ASSERT_TRUE(agent_add_speech(a, 3, "hi"));
    ASSERT_TRUE(agent_add_timed(a, 4, 5000));
    agent_record_free(a);
    AgentCharacter stray{};
    agent_record_free(&stray);  // not in the list: left alone
    // Three records were made and merlin was freed, which leaves genie and the long name. The
    // stray record must not lower the count.
    EXPECT_EQ(2, agent_count());
    EXPECT_EQ(nullptr, agent_find("merlin"));
}

TEST_F(Agents, TheEventIsDueOnceTheLastRequestOfACharacterCompletes)
{
    AgentCharacter *m = agent_record_new("merlin", "m.acs", nullptr);
    AgentCharacter *g = agent_record_new("genie", "g.acs", nullptr);
    agent_add_speech(m, 10, "one");
    // Noting a request stores its id both in the character and in agent_last_request. The later id
    // 11 overwrites 10 in both, so 11 is the one whose completion counts.
    agent_note_request(m, 10);
    agent_add_speech(m, 11, "two");
    agent_note_request(m, 11);
    EXPECT_EQ(11, agent_last_request);
    EXPECT_EQ(11, m->request_id);

    // Completing 10 takes only its own line out of the queue. Since 11 still waits, no event
    // becomes due and the last request stays 11.
    EXPECT_EQ(0, agent_requests_complete(10));
    EXPECT_EQ(0, m->event_state);
    EXPECT_EQ(11, agent_last_request);
    ASSERT_EQ(1, list_count(m->lines));
    EXPECT_STREQ("two", m->lines->text);
    // An id nobody waits for changes nothing, also for an idle character.
    agent_requests_complete(99);
    EXPECT_EQ(0, m->event_state);
    EXPECT_EQ(0, g->event_state);

    agent_requests_complete(11);
    // Id 11 matched the character's last request and emptied its queue, so the event is due. Genie
    // had no requests and stays at 0.
    EXPECT_EQ(1, m->event_state);
    EXPECT_EQ(0, g->event_state);
    EXPECT_EQ(0, agent_last_request);
    EXPECT_FALSE(agent_pending(m));
}

TEST_F(Agents, CharactersTheServerAskedToUnloadGoBeforeAnyEventFires)
{
    // The fixture does not reset remote_events_on, so the test puts it back itself.
    const int saved = remote_events_on;
    remote_events_on = 0;
    AgentCharacter *a = agent_record_new("a", "a.acs", nullptr);
    AgentCharacter *b = agent_record_new("b", "b.acs", nullptr);
    AgentCharacter *c = agent_record_new("c", "c.acs", nullptr);
    agent_add_speech(a, 5, "hi");
    // This one has a pending line, a due event and a due unload, and the unload wins. With a first
    // and c last in the list, the walk must survive losing both its head and its tail.
    a->unload_due = 1;
    a->event_state = 1;
    b->event_state = 1;
    c->unload_due = 1;
    agent_fire_due_events();
    ASSERT_EQ(1, agent_count());
    EXPECT_EQ(b, agent_list);
    EXPECT_EQ(0, b->event_state) << "events off: the due event is dropped";
    agent_fire_due_events();  // nothing left to do
    EXPECT_EQ(1, agent_count());
    remote_events_on = saved;
}

TEST_F(Agents, ACharacterWaitingForItsUnloadIsNeitherFoundNorChosenToSpeak)
{
    // The whole settings struct is copied because choosing a speaker can clear enable as a side
    // effect.
    const AgentSettings saved = agent_settings;
    agent_settings.enable = 1;
    AgentCharacter *m = agent_record_new("merlin", "m.acs", nullptr);
    AgentCharacter *g = agent_record_new("genie", "g.acs", nullptr);
    ASSERT_TRUE(m && g);
    m->unload_due = 1;
    // Merlin is still linked in agent_list; the lookup skips it because unload_due is set.
    EXPECT_EQ(nullptr, agent_find("merlin"));
    EXPECT_EQ(g, agent_find("GENIE"));
    EXPECT_EQ(g, agent_default_speaker(nullptr)) << "the first character still staying speaks";
    EXPECT_EQ(1, agent_settings.enable);
    g->unload_due = 1;
    // Nothing loads here, so with every character on its way out speech is switched off.
    EXPECT_EQ(nullptr, agent_default_speaker(nullptr));
    EXPECT_EQ(0, agent_settings.enable);
    agent_settings = saved;
}

TEST_F(Agents, AnimationsCountDownAndPlayOnWhileNothingElseWaits)
{
    AgentCharacter *m = agent_record_new("merlin", "m.acs", nullptr);
    AgentCharacter *g = agent_record_new("genie", "g.acs", nullptr);
    std::vector<std::string> stopped;
    // The callback captures nothing, so it reaches this run's vector through a static pointer. The
    // pointer is set again on each run because the vector is a local.
    static std::vector<std::string> *record;
    record = &stopped;
    auto stop = [](AgentCharacter *c, long id) { record->push_back(std::string(c->name) + " " + std::to_string(id)); };

    agent_add_timed(m, 20, 1000);
    agent_add_timed(m, 21, 0);  // a gesture: no countdown
    // Not started yet: nothing counts.
    EXPECT_EQ(0, agent_timed_tick(stop));
    // Until its request is started the animation keeps its full 1000, however often the tick runs.
    EXPECT_EQ(1000, m->timed->num2);
    // The result tells whether a countdown began: 1 for the animation with a duration, 0 for the
    // gesture with none.
    EXPECT_EQ(1, agent_requests_start(20));
    EXPECT_EQ(0, agent_requests_start(21));
    // A countdown of 1000 survives the first tick and runs out on the second, which returns 0
    // because nothing is left counting.
    EXPECT_EQ(1, agent_timed_tick(stop));
    // The gesture still waits, so the expired animation is stopped.
    EXPECT_EQ(0, agent_timed_tick(stop));
    EXPECT_EQ((std::vector<std::string>{"merlin 20"}), stopped);

    // Alone, an expired animation plays on, step by step...
    agent_requests_complete(20);
    // Both entries must be gone before the next part, or the gesture would still count as waiting
    // and end animation 30.
    agent_requests_complete(21);
    stopped.clear();
    agent_add_timed(m, 30, 500);
    agent_requests_start(30);
    // Three ticks are more than a countdown of 500 lasts, yet each returns 1 and no stop is
    // called, since no other request waits.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(1, agent_timed_tick(stop));
    EXPECT_TRUE(stopped.empty());
    // ...until another character has something to say.
    agent_add_speech(g, 31, "hello");
    // The waiting line belongs to genie, not merlin: the check for other work covers every
    // character, not just the one being animated.
    EXPECT_EQ(0, agent_timed_tick(stop));
    EXPECT_EQ((std::vector<std::string>{"merlin 30"}), stopped);
}

TEST_F(Agents, AStopThatCompletesRequestsAtOnceLeavesTheTickSafe)
{
    AgentCharacter *m = agent_record_new("merlin", "m.acs", nullptr);
    agent_add_timed(m, 40, 500);
    agent_add_timed(m, 41, 500);
    agent_requests_start(40);
    agent_requests_start(41);
    static int calls;
    // The counter is static so the captureless callback can reach it, and is reset because statics
    // keep their value if the test is repeated.
    calls = 0;
    // The server may report completion from inside Stop; here the first stop also unloads.
    auto stop = [](AgentCharacter *c, long id) {
        calls++;
        agent_requests_complete(id);
        agent_record_free(c);
    };
    // Both countdowns end in this tick. The first stop frees the character along with entry 41, so
    // the tick must not touch either afterwards; a single call proves it did not go on to 41.
    EXPECT_EQ(0, agent_timed_tick(stop));
    EXPECT_EQ(1, calls);
    EXPECT_EQ(nullptr, agent_list);
}

TEST_F(Agents, SizeAndPositionRules)
{
    long w, h, x, y;
    struct {
        int percent;
        long width, height, want_w, want_h;
    } sizes[] = {{50, 128, 128, 64, 64}, {10, 64, 80, 10, 10}, {100, 100, 50, 100, 50}, {200, 30, 60, 60, 120}};
    // Sizes scale by percent with a floor of 10 per side: 50% of 128 is 64, while 10% of 64x80
    // would be about 6x8 and becomes 10x10.
    for (const auto &k : sizes) {
        agent_fit_size(k.percent, k.width, k.height, &w, &h);
        EXPECT_EQ(k.want_w, w) << k.percent << " " << k.width << "x" << k.height;
        EXPECT_EQ(k.want_h, h) << k.percent << " " << k.width << "x" << k.height;
    }
    struct {
        long x, y, want_x, want_y;
    } places[] = {{2000, 2000, 1180, 924}, {-5, 10, 0, 10}, {100, 200, 100, 200}, {1200, -40, 1180, 0}};
    // The largest allowed position is the desktop less the character: 1280 - 100 = 1180 and 1024 -
    // 100 = 924. Negative values become 0, each axis on its own.
    for (const auto &k : places) {
        agent_fit_position(k.x, k.y, 100, 100, 1280, 1024, &x, &y);
        EXPECT_EQ(k.want_x, x) << k.x << "," << k.y;
        EXPECT_EQ(k.want_y, y) << k.x << "," << k.y;
    }
    // Wider than the desktop: kept at the left edge.
    agent_fit_position(10, 10, 2000, 100, 1280, 1024, &x, &y);
    // The right-hand limit is 1280 - 2000 = -720 here, so the lower limit of 0 has to win over it.
    EXPECT_EQ(0, x);
    // Missing text gives the default of 1000, while given numbers are held between 0 and 5000. An
    // explicit "0" stays 0 and does not fall back to the default.
    EXPECT_EQ(1000, agent_move_speed(nullptr));
    EXPECT_EQ(5000, agent_move_speed("9000"));
    EXPECT_EQ(0, agent_move_speed("-3"));
    EXPECT_EQ(0, agent_move_speed("0"));
}

TEST_F(Agents, SwitchWordsAndBalloonWords)
{
    AgentSwitches s;
    // A word without a dash is not a switch word, but the struct is filled with defaults all the
    // same; s is uninitialised before this call.
    EXPECT_EQ(0, agent_parse_switches("merlin", &s));
    EXPECT_EQ(1, s.talk_mode);
    struct {
        const char *word;
        int mode, option, current, hide, lexicon, user;
    } cases[] = {
        {"-k", 2, 0, 0, 0, 0, 0},     {"-wk", 2, 0, 0, 0, 0, 0},   {"-w", 3, 0, 0, 0, 0, 0},
        {"-tw", 1, 0, 0, 0, 0, 0},    {"-ul", 1, 0, 0, 0, 1, 1},   {"-hb", 1, 'b', 0, 1, 0, 0},
        {"-nie", 1, 'i', 0, 0, 0, 0}, {"-ch", 1, 'h', 1, 1, 0, 0}, {"-", 1, 0, 0, 0, 0, 0},
    };
    // The same struct serves every row, so each parse must clear what the last one set: "-hb"
    // follows "-ul" and expects lexicon and user back at 0. In mixed words k beats w ("-wk" is 2)
    // and t beats w ("-tw" is 1).
    for (const auto &k : cases) {
        EXPECT_EQ(1, agent_parse_switches(k.word, &s)) << k.word;
        EXPECT_EQ(k.mode, s.talk_mode) << k.word;
        EXPECT_EQ(k.option, s.option) << k.word;
        EXPECT_EQ(k.current, s.current) << k.word;
        EXPECT_EQ(k.hide, s.hide) << k.word;
        EXPECT_EQ(k.lexicon, s.lexicon) << k.word;
        EXPECT_EQ(k.user, s.user) << k.word;
    }

    struct {
        int style;
        const char *values;
        int want;
        const char *words;
    } balloons[] = {
        {15, "off", 14, "off size pace hide"}, {15, "nosize", 13, "on pace hide"}, {0, "on size", 3, "on size"},
        {15, "off on", 14, "off size pace hide"}, {1, "ON HIDE pace", 13, "on pace hide"}, {1, "huge", 1, "on"},
        {9, "nopace nohide", 1, "on"},
    };
    // The style is a set of bits: on 1, size 2, pace 4, hide 8. So 15 with "off" is 14, and 1 with
    // "ON HIDE pace" is 1 + 8 + 4 = 13. "off" wins even when "on" follows it, and unknown words
    // such as "huge" change nothing.
    for (const auto &k : balloons) {
        int style = agent_balloon_apply(k.style, k.values);
        EXPECT_EQ(k.want, style) << k.values;
        char words[64];
        agent_balloon_words(style, words, sizeof words);
        EXPECT_STREQ(k.words, words) << k.values;
    }
}

}  // namespace
