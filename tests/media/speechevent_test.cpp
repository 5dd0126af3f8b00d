// Spoken events: the sentence of each kind, the names in it, the channel said once, the
// queue rule and the switches, mode groups and notify answers split into several requests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/resstr.h"
#include "core/textline.h"
#include "irc/services.h"
#include "media/services.h"
#include "media/speechevent.h"
#include "media/speechtext.h"
#include "net/services.h"
#include "app/window_fixture.h"
#include "support/speech_record.h"

namespace {

// Texts by id: the id, then its arguments, so a test reads which message was used.
int speechevent_test_strings(int, int id, char *out, int size)
{
    // Each format takes the arguments of its message in order, so a wrong id or a swapped argument
    // shows in the spoken text. 361 is the one with a number, for a count. An id that is not in
    // the table yields length 0.
    static const struct {
        int id;
        const char *format;
    } formats[] = {
        {321, "321 %s %s"}, {322, "322 %s %s"}, {323, "323 %s"},       {324, "324 %s"},       {325, "325 %s %s"},
        {326, "326 %s"},    {327, "327"},       {328, "328 %s %s"},    {329, "329 %s"},       {330, "330 %s"},
        {331, "331 %s"},    {332, "332 %s %s"}, {333, "333 %s"},       {334, "334 %s %s"},    {335, "335 %s %s"},
        {336, "336 %s %s %s"}, {337, "337 %s"}, {338, "338 %s %s"},    {339, "339 %s %s"},    {340, "340 %s %s"},
        {341, "341 %s %s"}, {342, "342 %s %s"}, {343, "343 %s %s"},    {344, "344 %s"},       {345, "345 %s"},
        {346, "346 %s"},    {347, "347 %s"},    {348, "348 %s"},       {349, "349 %s"},       {350, "350 %s %s"},
        {351, "351 %s %s"}, {352, "352 %s %s"}, {353, "353 %s %s"},    {354, "354 %s %s"},    {355, "355 %s %s"},
        {356, "356 %s %s"}, {357, "357 %s %s"}, {360, "360 %s %s"},    {361, "361 %d"},       {362, "362"},
        {363, "363 %s %s"}, {364, "364 %s %s"}, {365, "365 %s"},       {366, "366 %s %s"},    {367, "367 %s %s %s"},
        {368, "368 %s %s"}, {369, "369"},       {370, "370"},          {371, "371"},          {372, "372"},
    };
    for (const auto &f : formats)
        if (f.id == id) {
            // The format is copied with its % signs unexpanded; the speech code fills in the
            // arguments later.
            std::snprintf(out, size, "%s", f.format);
            return (int)std::strlen(out);
        }
    return 0;
}

// What the default settings put before each text. spoken() checks and removes it, so tests that
// change speed, pitch or volume read rec.spoken directly.
const char *const default_prefix = "\\spd=150\\pit=60\\vol=65535\\";

// A server line of words (the first the sender) on a connection.
struct Line {
    // line.words points into these strings, so they must outlive every use of line. A copy of a
    // Line would still point into the strings of the first.
    std::vector<std::string> words;
    ServerLine line{};
    Line(std::initializer_list<const char *> w, ServerConnection *conn)
    {
        for (const char *x : w)
            words.push_back(x);
        // A second loop on purpose: push_back can move the strings, and pointers taken while the
        // vector still grows would dangle.
        for (size_t i = 0; i < words.size(); i++)
            line.words[i] = &words[i][0];
        // The index of the last word and not the count: four words give 3.
        line.last_word = (int)words.size() - 1;
        line.conn = conn;
    }
};

// Gives each test one connection for the nick alice, a window for #Help and default settings with
// speech on. The settings and the lexicon pointer are saved by member initialisers, before SetUp
// replaces them.
struct SpeechEvents : ::testing::Test {
    WindowFixture fx;
    SpeechRecord rec;
    AgentSettings saved = agent_settings;
    TextLine *saved_lexicon = agent_lexicon;
    Window *help = nullptr;

    void SetUp() override
    {
        res_set_string_loader(speechevent_test_strings);
        agent_settings_defaults(&agent_settings, 1033);
        agent_settings.enable = 1;
        // Only the pointer is cleared. The earlier list stays alive in saved_lexicon until
        // TearDown.
        agent_lexicon = nullptr;
        buf_copy(fx.conn.nick, "alice");
        buf_copy(fx.conn.network, "TestNet");
        buf_copy(fx.conn.server_host, "irc.example");
        buf_copy(fx.conn.chantypes_text, "#&");
        help = fx.make(WIN_KIND_CHANNEL, 0, "#Help");
    }
    void TearDown() override
    {
        res_set_string_loader(nullptr);
        // Frees the test's own lexicon first; after the next line the pointer belongs to the saved
        // list.
        list_free(&agent_lexicon);
        agent_lexicon = saved_lexicon;
        agent_settings = saved;
    }
    // The texts spoken since the last call, each without the default prefix.
    std::vector<std::string> spoken()
    {
        std::vector<std::string> out;
        for (const std::string &s : rec.spoken) {
            EXPECT_EQ(s.rfind(default_prefix, 0), 0u) << s;
            out.push_back(s.substr(std::strlen(default_prefix)));
        }
        rec.spoken.clear();
        return out;
    }
    std::string say(int kind, std::initializer_list<const char *> words, void *record = nullptr)
    {
        Line l(words, &fx.conn);
        // Forgets the last channel, so that each call names its channel whatever was spoken
        // before.
        speech_last_target[0] = 0;
        int queued = speech_speak_event(&l.line, kind, nullptr, record);
        std::vector<std::string> s = spoken();
        EXPECT_EQ(queued, s.empty() ? 0 : 1) << kind;
        return s.empty() ? "<none>" : s.size() == 1 ? s[0] : "<several>";
    }
};

}  // namespace

TEST_F(SpeechEvents, EachKindMakesItsSentence)
{
    // Messages keep their letters here, so the lower-casing of names shows.
    agent_settings.speech[SPEECH_LOWER_MESSAGES] = 0;
    buf_copy(help->topic, "Rules: be nice");
    Window *quiet = fx.make(WIN_KIND_CHANNEL, 0, "#quiet");
    (void)quiet;
    // Names come out in lower case and channels without their prefix. A part, kick or quit reason
    // that only repeats the sender's nick is dropped in any case of letters, while "carl was here"
    // is kept. Kinds 8 and 17 each choose between two texts: 8 by whether the target is a channel
    // or the user, 17 by whether the nick that changes is the user's own. Kind 40 stays silent for
    // a channel without a window.
    const struct {
        int kind;
        std::initializer_list<const char *> words;
        const char *want;
    } cases[] = {
        {1, {"Bob", "PRIVMSG", "#Help", "Hi", "There"}, "321 bob help Hi There"},
        {2, {"Bob", "PRIVMSG", "#Help", "ACTION waves"}, "322 bob help waves"},
        {3, {"Zed", "PRIVMSG", "alice", "psst"}, "323 zed psst"},
        {4, {"Zed", "PRIVMSG", "alice", "ACTION waves back"}, "324 zed waves back"},
        {5, {"Bob", "NOTICE", "#Help", "to all"}, "325 bob help to all"},
        {6, {"Yan", "NOTICE", "alice", "private"}, "326 yan private"},
        {7, {"irc.example", "NOTICE", "alice", "from", "the", "server"}, "327 from the server"},
        {8, {"Bob", "PRIVMSG", "alice", "\x01PING 1700000000\x01"}, "329 bob ping"},
        {8, {"Bob", "PRIVMSG", "#Help", "VERSION please"}, "328 bob help version please"},
        {9, {"alice", "JOIN", "#Help"}, "330 help"},
        {10, {"alice", "JOIN", "#Help"}, "331 help"},
        {11, {"Carl", "JOIN", "#Help"}, "332 carl help"},
        {12, {"alice", "PART", "#Help"}, "333 help"},
        {13, {"Carl", "PART", "#Help", "later"}, "334 carl help, later"},
        {13, {"Carl", "PART", "#Help", "CARL"}, "334 carl help"},
        {13, {"Carl", "PART", "#Help", "carl", "was", "here"}, "334 carl help, carl was here"},
        {13, {"Carl", "PART", "#Help"}, "334 carl help"},
        {14, {"Eve", "KICK", "#Help", "alice", "out"}, "335 eve help, out"},
        {14, {"Eve", "KICK", "#Help", "alice", "eve"}, "335 eve help"},
        {15, {"Bob", "KICK", "#Help", "Carol", "flood"}, "336 bob carol help, flood"},
        {17, {"Carl", "NICK", "Carla"}, "338 carl carla"},
        {17, {"alice", "NICK", "Alicia"}, "337 alicia"},
        {18, {"Dan", "INVITE", "alice", "#ZZ"}, "339 dan zz"},
        {19, {"irc.example", "001", "alice"}, "340 TestNet alice"},
        {20, {"irc.example", "ERROR"}, "342 alice TestNet"},
        {34, {"Bob", "MODE", "#Help", "+m"}, "357 bob help"},
        {39, {"Bob", "QUIT", "bye", "now"}, "365 bob, bye now"},
        {39, {"Bob", "QUIT", "bob"}, "365 bob"},
        {40, {"Bob", "TOPIC", "#help", "Rules:", "be", "nice"}, "367 bob help Rules: be nice"},
        {40, {"Bob", "TOPIC", "#nowhere", "x"}, "<none>"},
        {41, {"irc.example", "332", "alice", "#Help", "Rules: be nice"}, "366 help Rules: be nice"},
        {41, {"irc.example", "332", "alice", "#quiet", ""}, "<none>"},
        {42, {"irc.example", "306", "alice"}, "369"},
        {43, {"irc.example", "305", "alice"}, "370"},
        // Kinds that are not used, or out of range.
        {16, {"Bob", "PRIVMSG", "#Help", "x"}, "<none>"},
        {47, {"Bob", "PRIVMSG", "#Help", "x"}, "<none>"},
        {0, {"Bob", "PRIVMSG", "#Help", "x"}, "<none>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(say(c.kind, c.words), c.want) << c.kind << " " << *c.words.begin();
    // A sound request speaks the text that follows its file.
    Line sound({"Bob", "PRIVMSG", "#Help", "SOUND ding.wav hear this"}, &fx.conn);
    // Kinds 45 and 46 speak this field and not the words, so the file name ding.wav is not heard.
    // They reuse the texts of actions, 322 for a channel and 324 for a private one.
    buf_copy(sound.line.action, "hear this");
    // speech_speak_event is called directly here, without say(), so the last channel must be
    // cleared by hand or 45 could leave it out.
    speech_last_target[0] = 0;
    speech_speak_event(&sound.line, 45, nullptr, nullptr);
    speech_speak_event(&sound.line, 46, nullptr, nullptr);
    EXPECT_EQ(spoken(), (std::vector<std::string>{"322 bob help hear this", "324 bob hear this"}));
    // A cleared topic.
    help->topic[0] = 0;
    EXPECT_EQ(say(40, {"Bob", "TOPIC", "#Help"}), "368 bob help");
    // Without a network name the server's.
    fx.conn.network[0] = 0;
    EXPECT_EQ(say(19, {"irc.example", "001", "alice"}), "341 irc.example alice");
    EXPECT_EQ(say(20, {"irc.example", "ERROR"}), "343 alice irc.example");
}

TEST_F(SpeechEvents, NamesKeepTheirCaseWhenTheSwitchesSayItAndTextIsCleaned)
{
    agent_settings.speech[SPEECH_LOWER_NICKS] = 0;
    agent_settings.speech[SPEECH_LOWER_CHANNELS] = 0;
    agent_settings.speech[SPEECH_LOWER_MESSAGES] = 0;
    EXPECT_EQ(say(1, {"Bob", "PRIVMSG", "#Help", "Hi"}), "321 Bob Help Hi");
    // Engine tags, symbols and colour codes leave the message; the lexicon applies.
    agent_lexicon = list_append(nullptr, "brb,be right back", 0);
    // The literal is split after \x03 because a hex escape takes every hex digit that follows, and
    // "4b" would join it. The tag goes, the colour code goes with its digit, the bar becomes a
    // space, and the bare "brb" left over matches the lexicon.
    EXPECT_EQ(say(1, {"Bob", "PRIVMSG", "#Help", "\\spd=300\\\x03" "4brb|now"}), "321 Bob Help be right back now");
    agent_settings.speech[SPEECH_LOWER_MESSAGES] = 1;
    // Lower-casing messages covers the whole sentence: Bob turns into bob although the switch for
    // nicks is still off.
    EXPECT_EQ(say(3, {"Bob", "PRIVMSG", "alice", "LOUD"}), "323 bob loud");
}

TEST_F(SpeechEvents, TheChannelIsSaidOnlyWhenItChanges)
{
    // Unlike say(), this keeps the last channel between calls, which is what the test is about.
    auto message = [&](const char *channel) {
        Line l({"bob", "PRIVMSG", channel, "hi"}, &fx.conn);
        EXPECT_EQ(speech_speak_event(&l.line, 1, nullptr, nullptr), 1);
    };
    message("#help");
    message("#HELP");
    message("#other");
    message("#help");
    // The second message goes to #HELP, which counts as the same channel, so it uses text 323, the
    // one without a channel. A change to #other and the change back each name the channel again.
    EXPECT_EQ(spoken(), (std::vector<std::string>{"321 bob help hi", "323 bob hi", "321 bob other hi",
                                                  "321 bob help hi"}));
    // Switched off, every message names its channel.
    agent_settings.speech[SPEECH_CHANNEL_ONCE] = 0;
    message("#help");
    EXPECT_EQ(spoken(), std::vector<std::string>{"321 bob help hi"});
    // Actions share the target with messages.
    agent_settings.speech[SPEECH_CHANNEL_ONCE] = 1;
    Line action({"bob", "PRIVMSG", "#help", "ACTION nods"}, &fx.conn);
    // The messages before went to #help, so the action counts as a repeat and takes 324 in place
    // of 322.
    speech_speak_event(&action.line, 2, nullptr, nullptr);
    EXPECT_EQ(spoken(), std::vector<std::string>{"324 bob nods"});
}

TEST_F(SpeechEvents, ModeChangesSpeakOneRequestPerGroup)
{
    Line l({"bob", "MODE", "#c", "+oo-v", "a", "b", "c"}, &fx.conn);
    // A mode that is set is stored as its letter, and one that is taken away as the negated
    // letter, so -'v' is a de-voice.
    const std::pair<const char *, int> changes[] = {{"a", 'o'}, {"b", 'o'}, {"c", -'v'}};
    for (const auto &c : changes)
        l.line.mode_changes = list_append(l.line.mode_changes, c.first, c.second);
    // The result is 1 for the whole event, although two requests are queued.
    EXPECT_EQ(speech_speak_event(&l.line, 36, nullptr, nullptr), 1);
    // The channel is named in both requests, even with the rule that says it only once switched
    // on.
    EXPECT_EQ(spoken(), (std::vector<std::string>{"360 bob c ops a, b", "360 bob c de-voices c"}));
    // Must leave the head null, because the next loop appends to the same pointer.
    list_free(&l.line.mode_changes);

    // Groups gather entries that are apart; other modes are not spoken; bans are counted.
    const std::pair<const char *, int> mixed[] = {{"*!*@x", 'b'}, {"k", 'k'}, {"dave", 'o'}, {"*!*@y", 'b'},
                                                  {"*!*@z", 'b'}, {"*!*@w", -'b'}};
    for (const auto &c : mixed)
        l.line.mode_changes = list_append(l.line.mode_changes, c.first, c.second);
    speech_speak_event(&l.line, 36, nullptr, nullptr);
    // Groups come in the order of their first entry: bans, ops, un-bans. The three bans give 361
    // with its count, while the single un-ban gives 362 without a number. Masks are not read out,
    // and the k entry is left out.
    EXPECT_EQ(spoken(), (std::vector<std::string>{"360 bob c bans 361 3", "360 bob c ops dave", "360 bob c un-bans 362"}));
    // The line's own list is left whole for the tips and events that read it after.
    int count = 0;
    for (TextLine *c = l.line.mode_changes; c; c = c->next)
        count++;
    EXPECT_EQ(count, 6);
    list_free(&l.line.mode_changes);

    // Nothing speakable: nothing queued.
    l.line.mode_changes = list_append(nullptr, "", 'm');
    EXPECT_EQ(speech_speak_event(&l.line, 36, nullptr, nullptr), 0);
    EXPECT_TRUE(spoken().empty());
    list_free(&l.line.mode_changes);
}

TEST_F(SpeechEvents, ANotifyAnswerIsSplitBeforeTheListPasses256)
{
    // Sized once and not grown afterwards, so the next pointers into the vector stay valid.
    std::vector<NotifyEntry> entries(41);
    for (size_t i = 0; i < entries.size(); i++) {
        NotifyEntry &e = entries[i];
        // Nine letters each; one entry is offline, and one is known by its last spelling.
        std::snprintf(e.text, sizeof e.text, "nick%05zu!*@*", i);
        // Leaves 40 of the 41 entries online, the total that the two requests must share.
        e.online = i != 5;
        e.next = i + 1 < entries.size() ? &entries[i + 1] : nullptr;
    }
    // Nine letters like the others, so the sums below hold. The last spelling wins over the name
    // in the entry's text.
    buf_copy(entries[0].last_nick, "FirstNick");
    fx.conn.notify_list = &entries[0];
    // There is no server line for this event; the connection is passed instead and supplies the
    // notify list.
    EXPECT_EQ(speech_speak_event(nullptr, 44, &fx.conn, nullptr), 1);
    std::vector<std::string> s = spoken();
    ASSERT_EQ(s.size(), 2u);
    auto names = [](const std::string &text) {
        size_t n = 1;
        for (char ch : text)
            n += ch == ',';
        return n;
    };
    EXPECT_EQ(s[0].rfind("372 firstnick, nick00001, ", 0), 0u) << s[0];
    // 23 names of 9 letters with 22 separators of 2 make 251 characters. One more name would make
    // 262, past 256, so the other 17 of the 40 go into a second request.
    EXPECT_EQ(names(s[0]), 23u);
    EXPECT_EQ(names(s[1]), 17u);
    EXPECT_EQ(s[0].find("nick00005"), std::string::npos);
    EXPECT_EQ(s[0].find('!'), std::string::npos);
    EXPECT_EQ(s[1].substr(s[1].size() - 9), "nick00040");

    // Nobody online.
    for (NotifyEntry &e : entries)
        e.online = 0;
    speech_speak_event(nullptr, 44, &fx.conn, nullptr);
    EXPECT_EQ(spoken(), std::vector<std::string>{"371"});

    // A notify entry of its own: its name, and nothing for an entry that is not listed.
    entries[3].online = 1;
    // The entry's state at the time of the call picks the text: 344 when online, 345 when offline.
    speech_speak_event(nullptr, 21, &fx.conn, &entries[3]);
    entries[3].online = 0;
    speech_speak_event(nullptr, 21, &fx.conn, &entries[3]);
    NotifyEntry stray{};
    buf_copy(stray.text, "stray");
    // The record is looked up in the connection's notify list, and stray is not in it, so nothing
    // is queued.
    EXPECT_EQ(speech_speak_event(nullptr, 21, &fx.conn, &stray), 0);
    EXPECT_EQ(spoken(), (std::vector<std::string>{"344 nick00003", "345 nick00003"}));
    // The vector dies with this test body while the fixture's connection lives on, so its pointer
    // must be cleared first.
    fx.conn.notify_list = nullptr;
}

TEST_F(SpeechEvents, DccEventsNeedTheirListedRecord)
{
    // Zeroed records on the stack. Their next pointers are null, so each can serve below as a
    // whole list with one item.
    DccChatSession chat{};
    DccGet get{};
    DccSend send{};
    buf_copy(chat.nick, "Dave");
    buf_copy(chat.line, "hello there");
    buf_copy(get.nick, "Dave");
    buf_copy(get.file, "notes.txt");
    buf_copy(send.nick, "Eve");
    buf_copy(send.file, "pic.png");
    DccChatSession *saved_chats = dcc_chats;
    DccGet *saved_gets = dcc_gets;
    DccSend *saved_sends = dcc_sends;
    const struct {
        int kind;
        void *record;
        const char *want;
    } cases[] = {
        {23, &chat, "346 dave"},        {26, &chat, "349 dave"},           {37, &chat, "363 dave hello there"},
        {27, &get, "350 dave notes.txt"}, {30, &get, "353 notes.txt dave"}, {33, &send, "356 pic.png eve"},
    };
    // Not listed: nothing.
    for (const auto &c : cases) {
        // The records are complete, so the 0 comes only from their not being in the global lists.
        // A null record is refused in the same way.
        EXPECT_EQ(speech_speak_event(nullptr, c.kind, &fx.conn, c.record), 0) << c.kind;
        EXPECT_EQ(speech_speak_event(nullptr, c.kind, &fx.conn, nullptr), 0) << c.kind;
    }
    EXPECT_TRUE(spoken().empty());
    // Replaces the heads, so each list now holds just the test's record, and the same calls are
    // expected to speak.
    dcc_chats = &chat;
    dcc_gets = &get;
    dcc_sends = &send;
    for (const auto &c : cases) {
        EXPECT_EQ(speech_speak_event(nullptr, c.kind, &fx.conn, c.record), 1) << c.kind;
        EXPECT_EQ(spoken(), std::vector<std::string>{c.want}) << c.kind;
    }
    // The heads must be put back before the records on the stack go out of scope.
    dcc_chats = saved_chats;
    dcc_gets = saved_gets;
    dcc_sends = saved_sends;
}

TEST_F(SpeechEvents, TheQueueRuleChoosesTheSpeedOrDropsTheText)
{
    Line l({"bob", "PRIVMSG", "alice", "hi"}, &fx.conn);
    // With speed-up on, up to 9 waiting texts keep speed 150, 10 to 49 raise it to 180, and at 50
    // the text is dropped. The values sit on both sides of each limit. With speed-up off, 10
    // waiting texts leave the speed at 150.
    const struct {
        int waiting, speedup, queued;
        const char *prefix;
    } cases[] = {
        {0, 1, 1, "\\spd=150\\"}, {9, 1, 1, "\\spd=150\\"}, {10, 1, 1, "\\spd=180\\"},
        {49, 1, 1, "\\spd=180\\"}, {50, 1, 0, ""},          {10, 0, 1, "\\spd=150\\"},
    };
    for (const auto &c : cases) {
        rec.waiting = c.waiting;
        agent_settings.speech[SPEECH_SPEEDUP] = c.speedup;
        EXPECT_EQ(speech_speak_event(&l.line, 3, nullptr, nullptr), c.queued) << c.waiting;
        // Stops the test on a wrong count, because the first element is read next.
        ASSERT_EQ(rec.spoken.size(), (size_t)c.queued) << c.waiting;
        if (c.queued) {
            EXPECT_EQ(rec.spoken[0].rfind(c.prefix, 0), 0u) << rec.spoken[0];
        }
        rec.spoken.clear();
    }
    // Pitch and volume from the settings.
    rec.waiting = 0;
    agent_settings.speech[SPEECH_PITCH] = 90;
    agent_settings.speech[SPEECH_VOLUME] = 50;
    speech_speak_event(&l.line, 3, nullptr, nullptr);
    ASSERT_EQ(rec.spoken.size(), 1u);
    // The volume is a percentage of 65535: 50 gives 32767, rounded down. With no text waiting, the
    // speed stays at its setting of 150.
    EXPECT_EQ(rec.spoken[0], "\\spd=150\\pit=90\\vol=32767\\323 bob hi");
}

TEST_F(SpeechEvents, SwitchesAndAMissingCharacterSilenceEvents)
{
    Line message({"bob", "PRIVMSG", "#help", "hi"}, &fx.conn);
    Line query({"bob", "PRIVMSG", "alice", "hi"}, &fx.conn);
    agent_settings.channel[0] = 0;
    EXPECT_EQ(speech_speak_event(&message.line, 1, nullptr, nullptr), 0);
    // channel[0] silences channel messages only; a private message is still spoken until priv[0]
    // is cleared as well.
    EXPECT_EQ(speech_speak_event(&query.line, 3, nullptr, nullptr), 1);
    agent_settings.priv[0] = 0;
    EXPECT_EQ(speech_speak_event(&query.line, 3, nullptr, nullptr), 0);
    // A private notice and a message to a host mask have switches of their own.
    Line notice({"bob", "NOTICE", "alice", "hi"}, &fx.conn);
    Line masked({"bob", "PRIVMSG", "$*.example", "hi"}, &fx.conn);
    agent_settings.priv[1] = 0;
    EXPECT_EQ(speech_speak_event(&notice.line, 6, nullptr, nullptr), 0);
    // Same kind 6 as the notice, but the target is a mask and not the user's nick, so priv[1] does
    // not apply and other[1] decides.
    EXPECT_EQ(speech_speak_event(&masked.line, 6, nullptr, nullptr), 1);
    agent_settings.other[1] = 0;
    EXPECT_EQ(speech_speak_event(&masked.line, 6, nullptr, nullptr), 0);
    // Throws away the texts of the switch checks, so that the comparison below sees only what
    // comes after.
    rec.spoken.clear();

    // No connection at all: nothing, and the switch stays.
    ServerConnection *saved = conn_list;
    conn_list = nullptr;
    EXPECT_EQ(speech_speak_event(nullptr, 42, nullptr, nullptr), 0);
    // Put back before the next checks, which need a current connection.
    conn_list = saved;
    EXPECT_EQ(agent_settings.enable, 1);
    // A gone connection falls back to the current one.
    ServerConnection gone{};
    // gone was never put into conn_list, so it stands for a connection that has been closed: its
    // pointer is not used and the current connection takes its place.
    EXPECT_EQ(speech_speak_event(nullptr, 42, &gone, nullptr), 1);
    EXPECT_EQ(spoken(), std::vector<std::string>{"369"});

    // No character can be had: speech of events is switched off.
    rec.loads = false;
    EXPECT_EQ(speech_speak_event(nullptr, 42, &fx.conn, nullptr), 0);
    // Unlike a missing connection, which leaves the switch alone, a character that cannot be
    // loaded turns it off, so later events stop at the switch. TearDown restores it.
    EXPECT_EQ(agent_settings.enable, 0);
    EXPECT_TRUE(rec.spoken.empty());
}
