// /play against a recording timer: what each tick sends and where, the kinds of job, the
// queue with its priority and limits, the end event, and jobs ended by the lines they run.
#include "events/events_fixture.h"
#include "win/desktop.h"
#include "core/files.h"
#include "core/random.h"
#include "display/language_options.h"
#include "identifiers/services.h"
#include "media/play.h"
#include "media/services.h"

#ifdef _WIN32
#include "support/clipboard_text.h"
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace events_test {
namespace {

std::map<unsigned, unsigned> *play_timers;

uintptr_t rec_set_timer(unsigned id, unsigned ms)
{
    (*play_timers)[id] = ms;
    return id;
}
void rec_kill_timer(unsigned id)
{
    play_timers->erase(id);
}
void play_quiet() {}
const void *play_no_wave(int)
{
    return nullptr;
}
int play_no_play(const void *)
{
    return 0;
}
const SoundSeam timer_seam = {play_quiet, play_quiet, play_no_wave, play_no_play, rec_set_timer, rec_kill_timer};

// Lines the server gets, without their line ends.
int rec_send(intptr_t, const char *data, int length)
{
    std::string text(data, (size_t)length);
    for (size_t at; (at = text.find('\n')) != std::string::npos; text.erase(0, at + 1))
        sent().push_back(text.substr(0, at));
    return length;
}

int play_strings(int source, int id, char *out, int size)
{
    static const std::map<int, const char *> texts = {
        {4401, "continuing %s to %s %d"}, {4402, "cannot open %s"},      {4403, "no topic %s in %s"},
        {4404, "topic %s of %s to %s %d"}, {4405, "playing %s to %s %d"}, {4406, "stopped %s"},
        {4407, "complete %s"},             {4408, "use splay"},           {4409, "cleared"},
        {4410, "queue full %d"},           {4411, "user full %d"},        {4412, "cannot play here"},
        {4413, "interrupting for %s to %s"}, {4414, "queued %s to %s %d"}};
    auto it = texts.find(id);
    if (source != 1 || it == texts.end())
        return strings(source, id, out, size);
    snprintf(out, size, "%s", it->second);
    return (int)strlen(out);
}

using Lines = std::vector<std::string>;

// Puts text on the clipboard: the system's under Windows (the program's own setter wants a
// window), the process's own natively.
void play_test_clipboard(const char *text)
{
#ifdef _WIN32
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    size_t n = strlen(text) + 1;
    if (n > 1) {
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, n);
        ASSERT_NE(nullptr, memory);
        memcpy(GlobalLock(memory), text, n);
        GlobalUnlock(memory);
        SetClipboardData(CF_TEXT, memory);
    }
    CloseClipboard();
#else
    clipboard_set_text(nullptr, text, 0);
#endif
}

struct Play : EventsTest {
    std::map<unsigned, unsigned> timers;

    void SetUp() override
    {
        EventsTest::SetUp();
        play_timers = &timers;
        sound_set_seam(&timer_seam);
        static IrcSeam irc = *irc_seam();
        irc.send = rec_send;
        irc_set_seam(&irc);
        conn.connected = 1;
        conn.socket = 7;
        res_set_string_loader(play_strings);
        file("lines.txt", "a\n\nb\n");
        file("sections.txt", "x1\nx2\nx3\nx4\n[intro]\ni1\n\ni2\n\n\n[next]\nn1\n");
        file("three.txt", "t1\nt2\nt3\n");
        file("one.txt", "o1\n");
    }
    void TearDown() override
    {
        play_stop(5, &conn);
        list_free(&conn.recent_targets[0]);
        list_free(&conn.recent_targets[1]);
        sound_set_seam(nullptr);
        irc_set_seam(nullptr);
        EventsTest::TearDown();
    }
    int run(const std::string &command, HWND window = nullptr, int mode = 1)
    {
        int r = script_run_command(window ? window : status->hwnd, command.c_str(), nullptr, mode, nullptr, nullptr,
                                   &conn);
        last_error = script_error_text;
        script_clear_error();
        return r;
    }
    std::string eval(const std::string &text)
    {
        char buffer[BUF_LINE];
        buf_copy(buffer, text.c_str());
        char *r = script_eval_text(status->hwnd, buffer, nullptr, nullptr, 0, 0, 0, nullptr, &conn);
        last_error = script_error_text;
        script_clear_error();
        return r ? r : "<failed>";
    }
    // One tick of the current job's timer; 0 when nothing runs.
    int tick()
    {
        PlayRequest *head = conn.play_queue;
        if (!head || !head->timer_id)
            return 0;
        EXPECT_EQ(1u, timers.count((unsigned)head->timer_id));
        return play_timer_proc((unsigned)head->timer_id);
    }
    // Ticks until the queue is empty (at most 50 ticks); what was sent meanwhile.
    Lines drain()
    {
        for (int i = 0; i < 50 && tick(); i++) {
        }
        return take_sent();
    }
    Lines take_sent()
    {
        Lines l;
        l.swap(sent());
        return l;
    }
    Lines take_printed()
    {
        Lines l;
        l.swap(printed());
        return l;
    }
    int jobs()
    {
        int n = 0;
        for (PlayRequest *r = conn.play_queue; r; r = r->next)
            n++;
        return n;
    }
    std::string path(const char *name)
    {
        return temp.path(name);
    }
    std::string last_error;
};

TEST_F(Play, SendsALinePerTickAndEndsOnceWithItsEvent)
{
    ASSERT_TRUE(script("ends.txt", "on *:PLAYEND:/ended $filename for $pnick"));
    EXPECT_EQ(1, run("/play #t lines.txt 500"));
    EXPECT_EQ((Lines{"playing lines.txt to #t 500"}), take_printed());
    ASSERT_EQ(1u, timers.size());
    EXPECT_EQ(500u, timers.begin()->second);
    EXPECT_EQ("#t", eval("$pnick"));

    tick();
    EXPECT_EQ((Lines{"PRIVMSG #t :a"}), take_sent());
    // The empty line takes its tick and sends nothing.
    tick();
    EXPECT_TRUE(take_sent().empty());
    EXPECT_EQ("3", eval("$play(1).pos"));
    tick();
    EXPECT_EQ((Lines{"PRIVMSG #t :b", "ended " + path("lines.txt") + " for #t"}), take_sent());
    EXPECT_EQ(0, jobs());
    EXPECT_TRUE(timers.empty());
    EXPECT_EQ((Lines{"complete lines.txt"}), take_printed());
    EXPECT_EQ(0, tick());
}

TEST_F(Play, EachKindTakesItsLines)
{
    struct Case {
        const char *command;
        Lines said;
        const char *ending;  // the last message printed, "" for none
    } cases[] = {
        {"/play -l3 #t sections.txt", {"x3"}, ""},
        {"/play -f3 #t sections.txt", {"x3", "x4", "[intro]", "i1", "i2", "[next]", "n1"}, "complete"},
        {"/play -f0 #t three.txt", {"t1", "t2", "t3"}, "complete"},
        {"/play -tintro #t sections.txt", {"i1", "i2"}, "complete"},
        {"/play -TINTRO #t sections.txt", {"i1", "i2"}, "complete"},
        // A line number past the end finds nothing: no job at all.
        {"/play -l9 #t three.txt", {}, ""},
        // Digits after a letter belong to it; later letters still count.
        {"/play -f2n #t three.txt", {"t2", "t3"}, "complete"},
    };
    for (const Case &k : cases) {
        take_printed();
        EXPECT_EQ(1, run(k.command)) << k.command;
        Lines said;
        for (const std::string &s : drain())
            said.push_back(s.substr(s.find(':') + 1));
        EXPECT_EQ(k.said, said) << k.command;
        Lines p = take_printed();
        if (*k.ending) {
            ASSERT_FALSE(p.empty()) << k.command;
            EXPECT_EQ(0u, p.back().find(k.ending)) << k.command;
        } else {
            for (const std::string &line : p)
                EXPECT_EQ(std::string::npos, line.find("complete")) << k.command;
        }
        EXPECT_EQ(0, jobs());
    }
}

TEST_F(Play, ATopicGetsItsOwnMessagesAndAMissingOneIsAnError)
{
    EXPECT_EQ(1, run("/play -tintro #t sections.txt 200"));
    EXPECT_EQ((Lines{"topic [intro] of sections.txt to #t 200"}), take_printed());
    EXPECT_EQ("topic", eval("$play(1).type"));
    EXPECT_EQ("[intro]", eval("$play(1).topic"));
    // The blank line between two lines stays; those after the last go.
    EXPECT_EQ("3", eval("$play(1).lines"));
    play_stop(5, &conn);
    EXPECT_EQ(0, run("/play -tnone #t sections.txt"));
    EXPECT_EQ((Lines{"no topic [none] in sections.txt"}), take_printed());
    EXPECT_EQ(0, jobs());
}

TEST_F(Play, AHeaderCountIsNotSentAndBoundsTheRandomDraw)
{
    std::string text = "12\n";
    for (int i = 1; i <= 12; i++)
        text += "r" + std::to_string(i) + "\n";
    file("counted.txt", text);
    EXPECT_EQ(1, run("/play #t counted.txt"));
    Lines all = drain();
    ASSERT_EQ(12u, all.size());
    EXPECT_EQ("PRIVMSG #t :r1", all[0]);

    std::set<int> drawn;
    for (int seed = 1; seed <= 40; seed++) {
        rand_seed(seed, seed * 7);
        EXPECT_EQ(1, run("/play -r #t counted.txt"));
        int pos = atoi(eval("$play(1).pos").c_str());
        EXPECT_EQ("1", eval("$play(1).lines"));
        ASSERT_GE(pos, 1);
        ASSERT_LE(pos, 12);
        drawn.insert(pos);
        EXPECT_EQ((Lines{"PRIVMSG #t :r" + std::to_string(pos)}), drain()) << seed;
    }
    EXPECT_GE(drawn.size(), 6u);
}

TEST_F(Play, TheTargetDecidesHowALineGoesOut)
{
    Window *query = add_window(WIN_KIND_QUERY, "bob", 0x5103);
    query->subtype = 1;
    struct Case {
        const char *command;
        HWND from;
        Lines sent;
        const char *echoed;  // printed line, "" for none
    } cases[] = {
        // No window for the nick: /msg.
        {"/play carol one.txt", nullptr, {"PRIVMSG carol :o1"}, ""},
        {"/play -n #t one.txt", nullptr, {"NOTICE #t :o1"}, ""},
        {"/play -n carol one.txt", nullptr, {"NOTICE carol :o1"}, ""},
        {"/play -e carol one.txt", nullptr, {}, "/msg carol o1"},
        {"/play -en #t one.txt", nullptr, {}, "/notice #t o1"},
        // A file word and no target plays to the channel or query it was typed in.
        {"/play one.txt", (HWND)0x5102, {"PRIVMSG #t :o1"}, ""},
        {"/play one.txt", (HWND)0x5103, {"PRIVMSG bob :o1"}, ""},
    };
    for (const Case &k : cases) {
        take_printed();
        EXPECT_EQ(1, run(k.command, k.from)) << k.command;
        EXPECT_EQ(k.sent, drain()) << k.command;
        Lines p = take_printed();
        if (*k.echoed) {
            ASSERT_GE(p.size(), 2u) << k.command;
            EXPECT_EQ(k.echoed, p[1]) << k.command;
        }
    }
    remove_window(query);
}

TEST_F(Play, RefusalsAndErrors)
{
    struct Case {
        const char *command;
        int result;
        const char *printed;  // the start of the one line printed, "" none
    } cases[] = {
        {"/play one.txt", 0, "cannot play here"},
        {"/play song.WAV", 1, "use splay"},
        {"/play #t nosuch.txt", 0, "cannot open "},
        {"/play", 1, ""},
        {"/play -a", 0, "* /play: insufficient"},
        {"/play -s", 0, "* /play: insufficient"},
        {"/play #t \"one.txt", 0, ""},
    };
    for (const Case &k : cases) {
        take_printed();
        EXPECT_EQ(k.result, run(k.command)) << k.command;
        Lines p = take_printed();
        if (*k.printed) {
            ASSERT_EQ(1u, p.size()) << k.command;
            EXPECT_EQ(0u, p[0].find(k.printed)) << p[0];
        } else {
            EXPECT_TRUE(p.empty()) << k.command;
        }
        EXPECT_EQ(0, jobs()) << k.command;
    }
    // An empty file makes no job and no fuss.
    file("empty.txt", "");
    EXPECT_EQ(1, run("/play #t empty.txt"));
    EXPECT_EQ(0, jobs());
    EXPECT_TRUE(take_printed().empty());
}

TEST_F(Play, AQueuedJobWaitsAndAPriorityOneInterrupts)
{
    EXPECT_EQ(1, run("/play #t three.txt 300"));
    tick();
    EXPECT_EQ((Lines{"PRIVMSG #t :t1"}), take_sent());
    take_printed();
    EXPECT_EQ(1, run("/play carol one.txt"));
    EXPECT_EQ((Lines{"queued one.txt to carol 1000"}), take_printed());
    EXPECT_EQ("2", eval("$play(0)"));
    EXPECT_EQ("carol", eval("$play(2)"));
    EXPECT_EQ("queued", eval("$play(carol).status"));
    EXPECT_EQ("playing", eval("$play(1).status"));
    EXPECT_EQ("1", eval("$play(#T,0)"));

    EXPECT_EQ(1, run("/play -p dave one.txt 50"));
    EXPECT_EQ((Lines{"interrupting for one.txt to dave", "playing one.txt to dave 50"}), take_printed());
    ASSERT_EQ(1u, timers.size());
    EXPECT_EQ(50u, timers.begin()->second);
    EXPECT_EQ("dave", eval("$play(1)"));
    tick();
    EXPECT_EQ((Lines{"PRIVMSG dave :o1"}), take_sent());
    // The interrupted job carries on from its own next line, at its own pace.
    Lines p = take_printed();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ("continuing three.txt to #t 300", p.back());
    ASSERT_EQ(1u, timers.size());
    EXPECT_EQ(300u, timers.begin()->second);
    EXPECT_EQ((Lines{"PRIVMSG #t :t2", "PRIVMSG #t :t3", "PRIVMSG carol :o1"}), drain());
}

TEST_F(Play, LimitsHoldForEventsAndPlayedLinesNotForTypedCommands)
{
    for (const char *t : {"a1", "a2", "bob"})
        run(std::string("/play ") + t + " three.txt");
    ASSERT_EQ(3, jobs());
    take_printed();
    EXPECT_EQ(1, run("/play -q2 bob one.txt", nullptr, 2));
    EXPECT_EQ((Lines{"queue full 2"}), take_printed());
    EXPECT_EQ(3, jobs());
    EXPECT_EQ(1, run("/play -q3 bob one.txt", nullptr, 2));
    EXPECT_EQ(4, jobs());
    EXPECT_EQ(1, run("/play -m1 bob one.txt", nullptr, 2));
    EXPECT_EQ((Lines{"queued one.txt to bob 1000", "user full 1"}), take_printed());
    EXPECT_EQ(4, jobs());
    // Quiet refusals print nothing.
    EXPECT_EQ(1, run("/.play -m1 bob one.txt", nullptr, 2));
    EXPECT_TRUE(take_printed().empty());
    EXPECT_EQ(1, run("/play -q2m1 bob one.txt"));
    EXPECT_EQ(5, jobs());
}

TEST_F(Play, AMissingTargetEndsItsJobsAndTheNextStarts)
{
    ASSERT_TRUE(script("ends.txt", "on *:PLAYEND:/ended $pnick"));
    run("/play bob three.txt");
    run("/play carol one.txt");
    run("/play BOB one.txt");
    take_printed();
    play_stop_target("bob", &conn);
    EXPECT_EQ((Lines{"stopped three.txt", "playing one.txt to carol 1000"}), take_printed());
    EXPECT_EQ((Lines{"ended bob"}), take_sent());
    EXPECT_EQ(1, jobs());
    // Stopping the queue says so and fires nothing.
    EXPECT_EQ(1, run("/play stop"));
    EXPECT_EQ((Lines{"cleared"}), take_printed());
    EXPECT_TRUE(take_sent().empty());
    EXPECT_EQ(0, jobs());
    EXPECT_TRUE(timers.empty());
}

TEST_F(Play, AJobWhoseWindowIsGoneEndsWithoutRunningItsLines)
{
    ASSERT_TRUE(script("ends.txt", "on *:PLAYEND:/ended $pnick"));
    file("talk.txt", "line one\nmsg bob ran one\nmsg bob ran two\n");
    Window *talk = add_window(WIN_KIND_CUSTOM, "@talk", 0x5150);
    EXPECT_EQ(1, run("/play @talk talk.txt"));
    take_printed();
    // Said in the window as text while it is open.
    tick();
    EXPECT_TRUE(take_sent().empty());
    remove_window(talk);
    // Once it is gone the job ends: no line of the file runs as a command.
    tick();
    EXPECT_EQ(0, jobs());
    EXPECT_TRUE(timers.empty());
    EXPECT_EQ((Lines{"stopped talk.txt"}), take_printed());
    EXPECT_EQ((Lines{"ended @talk"}), take_sent());
    // A window that was never open ends the job at its first line.
    EXPECT_EQ(1, run("/play @nowhere talk.txt"));
    take_printed();
    tick();
    EXPECT_EQ(0, jobs());
    EXPECT_EQ((Lines{"stopped talk.txt"}), take_printed());
    EXPECT_EQ((Lines{"ended @nowhere"}), take_sent());
}

TEST_F(Play, LinesAndEventsThatRunPlayThemselves)
{
    // A command line that clears the queue ends its own job cleanly.
    file("stopper.txt", "/one\n/play stop\n/never\n");
    run("/play carol three.txt");
    run("/play -c #t stopper.txt");
    take_printed();
    EXPECT_EQ(1, run("/play -pc #t stopper.txt"));
    tick();
    tick();
    EXPECT_EQ(0, jobs());
    EXPECT_EQ((Lines{"one"}), take_sent());
    Lines p = take_printed();
    EXPECT_EQ("cleared", p.back());
    EXPECT_EQ(0, tick());
    EXPECT_TRUE(timers.empty());

    // An end event that plays again: the new job starts once, and only it runs.
    ASSERT_TRUE(script("again.txt", "on *:PLAYEND:if ($pnick == #t) play dave one.txt 70"));
    run("/play #t one.txt");
    take_printed();
    EXPECT_EQ((Lines{"PRIVMSG #t :o1", "PRIVMSG dave :o1"}), drain());
    p = take_printed();
    int starts = 0;
    for (const std::string &line : p)
        starts += line.find("playing") == 0;
    EXPECT_EQ(1, starts);
    EXPECT_TRUE(timers.empty());
}

TEST_F(Play, TheClipboardPlaysFromACopyThatGoesAfterwards)
{
    play_test_clipboard("x\r\ny\n");
    EXPECT_EQ(1, run("/play -b #t"));
    const std::string copy = path("playq1.txt");
    EXPECT_EQ(copy, eval("$play(1).fname"));
    EXPECT_TRUE(std::filesystem::exists(temp.native("playq1.txt")));
    EXPECT_EQ((Lines{"PRIVMSG #t :x", "PRIVMSG #t :y"}), drain());
    EXPECT_FALSE(std::filesystem::exists(temp.native("playq1.txt")));
    play_test_clipboard("");
    EXPECT_EQ(0, run("/play -b #t"));
    EXPECT_EQ(0, jobs());
}

// Where text is shown as UTF-8, the clipboard plays as the UTF-8 the program put there; otherwise
// as the system's ANSI text.
TEST_F(Play, TheClipboardPlaysInTheEncodingTextIsShownIn)
{
#ifndef _WIN32
    GTEST_SKIP() << "the native clipboard keeps one text of every kind";
#else
    TwoEncodings text;
    ASSERT_NO_FATAL_FAILURE(two_encodings(text));
    const int saved = g_lang_utf;
    for (int utf : {0, 1}) {
        SCOPED_TRACE(utf);
        ASSERT_NO_FATAL_FAILURE(put_clipboard(text.wide));
        g_lang_utf = utf;
        EXPECT_EQ(1, run("/play -b #t"));
        const std::string copy = eval("$play(1).fname");
        std::ifstream in(copy, std::ios::binary);
        std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        EXPECT_EQ(std::string(utf ? text.utf8 : text.ansi) + "\n", held);
        drain();
    }
    g_lang_utf = saved;
#endif
}

TEST_F(Play, PlayIdentifierArguments)
{
    run("/play -l2 #t three.txt 250");
    run("/play -f2 bob three.txt");
    struct Case {
        const char *text, *value;
    } cases[] = {
        {"$play(0)", "2"},       {"$play(2)", "bob"},          {"$play(3)", ""},
        {"$play(bob)", "bob"},   {"$play(bob,1).type", "file"}, {"$play(bob).pos", "1"},
        {"$play(bob).lines", "2"}, {"$play(1).type", "line"},   {"$play(1).pos", "2"},
        {"$play(1).delay", "250"}, {"$play(nobody)", ""},        {"$play(nobody,0)", "0"},
        {"$play(1).foo", ""},
    };
    for (const Case &k : cases)
        EXPECT_EQ(k.value, eval(k.text)) << k.text;
    conn.play_paused = 1;
    EXPECT_EQ("paused", eval("$play(2).status"));
    // A paused queue uses up no line.
    tick();
    EXPECT_TRUE(take_sent().empty());
    conn.play_paused = 0;
    tick();
    EXPECT_EQ((Lines{"PRIVMSG #t :t2"}), take_sent());
    EXPECT_EQ("bob", eval("$play(1)"));
    take_printed();
    EXPECT_EQ("<failed>", eval("$play(1,2,3)"));
    EXPECT_FALSE(take_printed().empty());
    // A reset clears the queue and the pause without events.
    play_stop(5, &conn);
    EXPECT_EQ(0, conn.play_paused);
    EXPECT_EQ("0", eval("$play(0)"));
}

TEST_F(Play, MovingAJobToTheHeadInterruptsTheFormerHead)
{
    ASSERT_TRUE(script("ends.txt", "on *:PLAYEND:/ended $pnick"));
    run("/play #t three.txt 300");
    run("/play carol one.txt 50");
    run("/play dave one.txt 70");
    run("/play erin one.txt 90");
    tick();
    EXPECT_EQ((Lines{"PRIVMSG #t :t1"}), take_sent());
    take_printed();
    PlayRequest *first = conn.play_queue, *second = first->next, *dave = second->next, *last = dave->next;

    EXPECT_EQ(0, play_move_request(&conn, first, 1));
    EXPECT_EQ(0, play_move_request(&conn, last, 0));
    EXPECT_TRUE(take_printed().empty());

    EXPECT_EQ(1, play_move_request(&conn, second, 1));
    EXPECT_EQ((Lines{"interrupting for one.txt to carol", "playing one.txt to carol 50"}), take_printed());
    EXPECT_EQ(second, conn.play_queue);
    EXPECT_EQ(0, second->next->timer_id);
    EXPECT_EQ(1, second->next->interrupted);
    ASSERT_EQ(1u, timers.size());
    EXPECT_EQ(50u, timers.begin()->second);
    EXPECT_EQ("carol", eval("$play(1)"));
    EXPECT_EQ("#t", eval("$play(2)"));
    EXPECT_EQ("erin", eval("$play(4)"));
    tick();
    EXPECT_EQ((Lines{"PRIVMSG carol :o1", "ended carol"}), take_sent());
    Lines p = take_printed();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ("continuing three.txt to #t 300", p.back());

    // Moving behind the head changes the order only.
    EXPECT_EQ(1, play_move_request(&conn, last, 1));
    EXPECT_EQ(first, conn.play_queue);
    EXPECT_EQ(last, first->next);
    EXPECT_EQ(dave, last->next);
    EXPECT_TRUE(take_printed().empty());
    // Moving the head down starts its neighbour.
    EXPECT_EQ(1, play_move_request(&conn, first, 0));
    EXPECT_EQ(last, conn.play_queue);
    EXPECT_EQ((Lines{"interrupting for one.txt to erin", "playing one.txt to erin 90"}), take_printed());
    EXPECT_EQ((Lines{"PRIVMSG erin :o1", "ended erin", "PRIVMSG #t :t2", "PRIVMSG #t :t3", "ended #t",
                     "PRIVMSG dave :o1", "ended dave"}),
              drain());
    EXPECT_EQ(0, play_move_request(&conn, first, 1));
}

TEST_F(Play, DelayStepsRestartTheCurrentTimerAndStayInRange)
{
    run("/play #t three.txt 8950");
    run("/play carol one.txt 30");
    PlayRequest *jobs_[] = {conn.play_queue, conn.play_queue->next};
    int old_timer = jobs_[0]->timer_id;
    EXPECT_EQ(2, play_change_delays(&conn, jobs_, 2, 100));
    EXPECT_EQ(9000, jobs_[0]->delay);
    EXPECT_EQ(130, jobs_[1]->delay);
    ASSERT_EQ(1u, timers.size());
    EXPECT_NE(old_timer, jobs_[0]->timer_id);
    EXPECT_EQ(9000u, timers.at((unsigned)jobs_[0]->timer_id));
    EXPECT_EQ(0, play_timer_proc((unsigned)old_timer));
    EXPECT_TRUE(take_sent().empty());
    // At the top nothing changes; the queued job still goes down to 0, then stops there.
    EXPECT_EQ(0, play_change_delays(&conn, jobs_, 1, 100));
    EXPECT_EQ(1, play_change_delays(&conn, jobs_ + 1, 1, -100));
    EXPECT_EQ(30, jobs_[1]->delay);
    EXPECT_EQ(1, play_change_delays(&conn, jobs_ + 1, 1, -100));
    EXPECT_EQ(0, jobs_[1]->delay);
    EXPECT_EQ(0, play_change_delays(&conn, jobs_ + 1, 1, -100));
    EXPECT_EQ("0", eval("$play(2).delay"));
    // The new period holds from the next line on.
    tick();
    EXPECT_EQ((Lines{"PRIVMSG #t :t1"}), take_sent());
    EXPECT_EQ(9000u, timers.at((unsigned)conn.play_queue->timer_id));
}

TEST_F(Play, RemovingJobsStartsTheNextWithoutAnEndEvent)
{
    ASSERT_TRUE(script("ends.txt", "on *:PLAYEND:/ended $pnick"));
    run("/play #t three.txt 300");
    run("/play carol one.txt 50");
    run("/play dave one.txt 70");
    run("/play erin one.txt 90");
    take_printed();
    PlayRequest *head = conn.play_queue, *carol = head->next, *dave = carol->next;
    int old_timer = head->timer_id;
    PlayRequest *stale = reinterpret_cast<PlayRequest *>(&conn);
    PlayRequest *queued[] = {dave, stale};
    EXPECT_EQ(1, play_remove_requests(&conn, queued, 2));
    EXPECT_EQ(3, jobs());
    EXPECT_EQ(old_timer, head->timer_id);
    EXPECT_TRUE(take_printed().empty());

    PlayRequest *current[] = {head};
    EXPECT_EQ(1, play_remove_requests(&conn, current, 1));
    EXPECT_EQ(carol, conn.play_queue);
    EXPECT_EQ((Lines{"playing one.txt to carol 50"}), take_printed());
    ASSERT_EQ(1u, timers.size());
    EXPECT_EQ(50u, timers.begin()->second);
    EXPECT_EQ((Lines{"PRIVMSG carol :o1", "ended carol", "PRIVMSG erin :o1", "ended erin"}), drain());
    EXPECT_EQ(0, play_remove_requests(&conn, current, 1));
}

TEST_F(Play, PresetLinesAndTheCommandsTheyRun)
{
    struct Case {
        const char *line;
        const char *active;
        const char *command;  // "" when nothing runs
    };
    const Case cases[] = {
        {"p1,\"lines.txt\",0,3,Status Window,500,1,0", "", "/!play -spf3 \"lines.txt\" 500"},
        {"t,\"s.txt\",2,intro,#test,1000,1,0", "", "/!play -ptintro #test \"s.txt\" 1000"},
        {"t,\"s.txt\",2,,#test,1000,1,0", "", ""},
        {"r,\"f.txt\",1,random,bob,100,0,1", "", "/!.play -r bob \"f.txt\" 100"},
        {"l,\"f.txt\",1,0,bob,20,0,0", "", "/!play -l1 bob \"f.txt\" 50"},
        {"c,\"\",3,,Active Window,300,0,0", "#chan", "/!play -b #chan 300"},
        {"c,\"\",3,,,300,0,0", "", "/!play -sb 300"},
        {"f,\"\",0,1,bob,300,0,0", "", ""},
        {"odd,\"f.txt\",7", "q", "/!play -f1 q \"f.txt\" 50"},
        {"sp,\"a b.txt\",0,0,#c,100,0,0", "", "/!play -f1 #c \"a b.txt\" 100"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        PlayPreset p;
        ASSERT_EQ(1, play_preset_parse(c.line, &p));
        char command[BUF_LINE];
        EXPECT_EQ(c.command[0] ? 1 : 0, play_preset_command(&p, c.active, "random", command, sizeof command));
        EXPECT_STREQ(c.command, command);
    }
    for (const char *bad : {"", "name", "name,file.txt", "name,\"unclosed", ",x"}) {
        PlayPreset p;
        EXPECT_EQ(0, play_preset_parse(bad, &p)) << bad;
    }

    char name[BUF_NAME] = "  my ,, preset ,";
    play_preset_clean_name(name);
    EXPECT_STREQ("my preset", name);
    PlayPreset p;
    ASSERT_EQ(1, play_preset_parse("my preset,\"x.txt\",2,intro,#c,250,1,1", &p));
    char line[BUF_LINE];
    play_preset_format(&p, line, sizeof line);
    EXPECT_STREQ("my preset,\"x.txt\",2,intro,#c,250,1,1", line);
    PlayPreset again;
    ASSERT_EQ(1, play_preset_parse(line, &again));
    EXPECT_EQ(0, memcmp(&p, &again, sizeof p));

    // A command built from a preset is one /play accepts.
    PlayPreset run_me;
    ASSERT_EQ(1, play_preset_parse(("x,\"" + path("three.txt") + "\",0,2,#t,100,0,0").c_str(), &run_me));
    char command[BUF_LINE];
    ASSERT_EQ(1, play_preset_command(&run_me, "", "random", command, sizeof command));
    EXPECT_EQ(1, run(command));
    EXPECT_EQ((Lines{"PRIVMSG #t :t2", "PRIVMSG #t :t3"}), drain());
}

TEST_F(Play, TheDialogReadsSectionsAndCountsLines)
{
    TextLine *topics = play_file_topics(path("sections.txt").c_str());
    Lines names;
    for (TextLine *t = topics; t; t = t->next)
        names.push_back(t->text);
    list_free(&topics);
    EXPECT_EQ((Lines{"intro", "next"}), names);
    EXPECT_EQ(nullptr, play_file_topics(path("missing.txt").c_str()));
    file("empty.txt", "");
    file("end.txt", "a\nb");
    EXPECT_EQ(3, play_file_line_count(path("three.txt").c_str()));
    EXPECT_EQ(2, play_file_line_count(path("end.txt").c_str()));
    EXPECT_EQ(1, play_file_line_count(path("one.txt").c_str()));
    EXPECT_EQ(1, play_file_line_count(path("empty.txt").c_str()));
    EXPECT_EQ(0, play_file_line_count(path("missing.txt").c_str()));
}

}  // namespace
}  // namespace events_test
