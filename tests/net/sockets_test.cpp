// Script sockets end to end against the fake network: commands, notices through the frame,
// the socket events run by a loaded remote script, /sockread and $sock.
#include <gtest/gtest.h>

#include "core/ini_temp.h"
#include "core/process.h"
#include "core/settings.h"
#include "events/scripts.h"
#include "events/services.h"
#include "extensions/binvar.h"
#include "extensions/services.h"
#include "extensions/sockets.h"
#include "identifiers/services.h"
#include "net_fixture.h"
#include "script/records.h"
#include "script/services.h"
#include "script/vars.h"
#include "app/frame.h"

namespace {

// Lines printed by commands and scripts, in order. The print hooks set in SetUp are lambdas
// without captures, so they reach the list through this function and not through the fixture; the
// static outlives a test, so SetUp empties it.
std::vector<std::string> &shown()
{
    static std::vector<std::string> s;
    return s;
}

// Loads the texts the tests compare against. Many are reduced to their own number, so an expected
// line such as "* /sockread: 5211" shows which message was chosen whatever its wording; ids not
// listed go on to fixture_strings.
int sock_strings(int lang, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 2201: text = "* /%s: insufficient parameters"; break;
    case 2203: text = "* /%s: error allocating memory"; break;
    case 2206: text = "* /%s: invalid parameters"; break;
    case 5201: text = "* /sockudp: '%s' 5201 %u"; break;
    case 5202: text = "5202"; break;
    case 5203: text = "5203"; break;
    case 5204: text = "5204"; break;
    case 5205: text = "5205"; break;
    case 5206: text = "5206"; break;
    case 5207: text = "5207"; break;
    case 5208: text = "5208"; break;
    case 5210: text = "5210"; break;
    case 5211: text = "5211"; break;
    case 5212: text = "5212"; break;
    case 5213: text = "5213"; break;
    case 5214: text = "5214"; break;
    case 5215: text = "5215"; break;
    case 5216: text = "5216 header"; break;
    case 5217: text = "5217 none"; break;
    case 10054: text = "[10054] reset"; break;
    default: return fixture_strings(lang, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// Runs script sockets over the fake network, with a settings folder of its own. A test loads a
// script, runs commands, hands notices to the frame and compares the printed lines. SetUp keeps
// the changed options, paths and event switch in the fields, and TearDown puts them back.
struct Sockets : NetTest {
    IniTemp temp{"sockets"};
    char saved_folder[BUF_PATH], saved_main[BUF_PATH];
    int saved_options[OPT_VECTOR_COUNT][OPT_VECTOR_MAX];
    int saved_events = 0;

    // Copies the fake seam but puts event_fire in it, so socket events run the loaded script. The
    // copy is static because net_set_seam is given its address, which must stay valid after SetUp
    // returns.
    static const NetSeam *seam()
    {
        static NetSeam s = [] {
            NetSeam t = *fake_net_seam();
            t.event_fire = event_fire;
            return t;
        }();
        return &s;
    }
    void SetUp() override
    {
        // The base class goes first, so that the seam, string loader and options set below are the
        // ones in force during the test.
        NetTest::SetUp();
        net_set_seam(seam());
        memcpy(saved_options, g_options, sizeof saved_options);
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_folder, temp.folder.c_str());
        buf_copy(settings_main_file, temp.path("quib.ini").c_str());
        res_set_string_loader(sock_strings);
        option_set(OPT_REMOTE_ON, 1);
        option_set(OPT_EVENTS_ON, 1);
        option_set(OPT_DEFAULT_USER_LEVEL, 1);
        app_events_held = 0;
        saved_events = remote_events_on;
        remote_events_on = 1;
        shown().clear();
        script_clear_error();
        script_print = [](HWND, const char *t, uint32_t) { shown().push_back(t); };
        script_add_line = [](HWND, const char *t, uint32_t) { shown().push_back(t); };
        script_add_separator = [](HWND, uint32_t) { shown().push_back("--"); };
    }
    void TearDown() override
    {
        ssock_free_all();
        remote_free_all_files();
        event_index_clear(1);
        var_clear_index(1);
        // Each pass removes the head, so the loop ends only because binvar_remove unlinks it from
        // binvar_list.
        while (binvar_list)
            binvar_remove(binvar_list);
        remote_events_on = saved_events;
        script_print = [](HWND w, const char *t, uint32_t c) { win_print_line(w, t, c); };
        script_add_line = [](HWND w, const char *t, uint32_t c) { win_add_line(w, t, c); };
        script_add_separator = [](HWND w, uint32_t c) { win_add_separator(w, c); };
        memcpy(g_options, saved_options, sizeof saved_options);
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_main_file, saved_main);
        script_clear_error();
        NetTest::TearDown();
    }
    // Each call writes the same file name, so a second script in a test takes the place of the
    // first instead of running beside it. A failed load is reported here, but ASSERT leaves only
    // this helper and the test goes on.
    void script(const std::string &text)
    {
        temp.write("sock.ini", text);
        ASSERT_NE(remote_load_file(temp.path("sock.ini").c_str(), 2, 9999, nullptr), nullptr);
    }
    int run(const std::string &text)
    {
        return script_run_command(conn->status_window, text.c_str(), nullptr, 0, nullptr, nullptr, conn);
    }
    // The last line printed (a command error), the printed lines then forgotten.
    std::string error()
    {
        std::string last = shown().empty() ? "" : shown().back();
        // Without this, a command that prints nothing would seem to give the error of the one
        // before it.
        shown().clear();
        return last;
    }
    // The text is expanded in place, so it is first copied to a buffer of BUF_LINE characters,
    // which must also hold the result.
    std::string eval(const std::string &text)
    {
        char buf[BUF_LINE];
        buf_copy(buf, text.c_str());
        script_eval_text(conn->status_window, buf, nullptr, nullptr, 0, 0, 0, nullptr, conn);
        return buf;
    }
    std::string var(const char *name)
    {
        char out[BUF_LINE];
        TextLine *v = var_get(name, out, nullptr);
        return v ? out : "<unset>";
    }
    // Hands the posted socket notices (and due deferred ones) to the frame, in order.
    void pump()
    {
        // Handling a notice may post another, so rounds repeat until one finds nothing. The limit
        // of 50 ends a test whose notices keep producing more.
        for (int round = 0; round < 50; round++) {
            // Taken out and cleared before any is handled, so notices posted by the handlers land
            // in a fresh list and wait for the next round.
            std::vector<std::vector<intptr_t>> posts = net().posts;
            net().posts.clear();
            for (UINT_PTR id : fake().timers)
                sock_fire_deferred(id);
            fake().timers.clear();
            // Read after the deferred notices have fired, so what they post here is handled in the
            // same round, behind the posts taken from the network.
            for (auto &p : fake().posts)
                posts.push_back(p);
            fake().posts.clear();
            if (posts.empty())
                return;
            for (auto &p : posts) {
                LRESULT r;
                frame_on_private((UINT)p[0], (WPARAM)p[1], (LPARAM)p[2], &r);
            }
        }
    }
    // ASSERT cannot be used in a function that returns a value, so a missing socket is recorded as
    // a failure and the entry under -1 is returned to keep the reference valid.
    FakeSocket &wire(const char *name)
    {
        ScriptSocket *s = ssock_find(name);
        EXPECT_NE(s, nullptr) << name;
        return net().sockets[s ? (intptr_t)s->socket : -1];
    }
    // Queues data on the fake socket as one chunk and sends the notice straight to the frame, so
    // the handlers have run when it returns, without pump. With empty data only the notice is
    // sent. The high half of event can carry an error code, as in NET_EV_CLOSE | (10054 << 16).
    void arrive(const char *name, const std::string &data, LPARAM event = NET_EV_READ)
    {
        ScriptSocket *s = ssock_find(name);
        ASSERT_NE(s, nullptr);
        uintptr_t sock = s->socket;
        if (!data.empty())
            net().sockets[(intptr_t)sock].incoming.push_back(data);
        LRESULT r;
        frame_on_private(MSG_SOCK_DATA, (WPARAM)sock, event, &r);
    }
    // Opens s to 127.0.0.1:6000 and completes the connect.
    void open_s()
    {
        // A numeric address needs no lookup, so the record has its socket at once and the connect
        // notice can follow directly. Lines from a SOCKOPEN handler are cleared below, so callers
        // start with an empty list.
        run("/sockopen s 127.0.0.1 6000");
        ScriptSocket *s = ssock_find("s");
        ASSERT_NE(s, nullptr);
        LRESULT r;
        frame_on_private(MSG_SOCK_CONNECT, (WPARAM)s->socket, NET_EV_CONNECT, &r);
        shown().clear();
    }
};

// Script lines that print the events of every socket, numbered from n1 on.
const char *log_script = "on *:SOCKOPEN:*:echo -s open $sockname $sockerr $sock($sockname).wserr\n"
                         "n2=on *:SOCKWRITE:*:echo -s write $sockname $sockerr\n"
                         "n3=on *:SOCKCLOSE:*:echo -s close $sockname $sockerr $sock($sockname).wsmsg\n"
                         "n4=on *:SOCKLISTEN:*:echo -s listen $sockname $sockerr\n";

TEST_F(Sockets, OpenWriteAndTheirEvents)
{
    script(std::string("[script]\nn0=") + "on *:SOCKOPEN:*:echo -s open $sockname $sockerr\n"
           "n1=on *:SOCKWRITE:*:echo -s write $sockname $sockerr\n");
    EXPECT_EQ(run("/sockopen s 127.0.0.1 6000"), 1);
    ScriptSocket *s = ssock_find("s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->state, 3);
    EXPECT_EQ(wire("s").peer_port, 6000);
    LRESULT r;
    frame_on_private(MSG_SOCK_CONNECT, (WPARAM)s->socket, NET_EV_CONNECT, &r);
    EXPECT_EQ(shown(), std::vector<std::string>{"open s 0"});
    EXPECT_EQ(eval("$sock(s).status"), "active");
    shown().clear();
    run("/sockwrite -n s hello");
    EXPECT_EQ(wire("s").sent, "hello\r\n");
    // The bytes above went out during the command itself, but SOCKWRITE is expected only once the
    // posted notices are handed over.
    pump();
    EXPECT_EQ(shown(), std::vector<std::string>{"write s 0"});
    run("/sockwrite -n s");
    // The double slash has the identifiers evaluated, so the text becomes "line\n". It already
    // ends in a line feed, so -n adds nothing and the wire gains 5 bytes, not 7. The command
    // before it has no text and sends just the line end.
    run("//sockwrite -n s line $+ $lf");
    EXPECT_EQ(wire("s").sent, "hello\r\n\r\nline\n");
}

TEST_F(Sockets, ReadingLinesIntoVariables)
{
    script("[script]\nn0=on *:SOCKREAD:s:{ var %x = none, %y = none | sockread %x | echo -s got %x $sockbr | "
           "sockread %y | echo -s then %y $sock(s).rq }\n");
    open_s();
    // Of these 4 bytes the first sockread takes "a" and its line end, so $sockbr is 3. The second
    // finds "b" without a line end and takes nothing, which leaves %y empty and $sock(s).rq at 1.
    arrive("s", "a\r\nb");
    EXPECT_EQ(shown(), (std::vector<std::string>{"got a 3", "then 1"}));  // %y unset
    // The leftover "b" starts no further round; it stays buffered and joins the next arrival,
    // which is why -f gets "bc" below.
    EXPECT_EQ(ssock_find("s")->recv_length, 1);
    // -f takes what is there.
    script("[script]\nn0=on *:SOCKREAD:s:{ var %x | sockread -f %x | echo -s forced %x $sockbr }\n");
    shown().clear();
    arrive("s", "c");
    EXPECT_EQ(shown(), std::vector<std::string>{"forced bc 2"});
}

TEST_F(Sockets, LineModeIntoABinaryVariableFiresAgainAtOnce)
{
    script("[script]\nn0=on *:SOCKREAD:s:{ sockread -n &b | echo -s got $bvar(&b,0) $bvar(&b,1-) rq $sock(s).rq }\n");
    open_s();
    // 4 of the 6 bytes are taken: 97 and 98 are "ab", and the line end is counted but stored as
    // two zeros. The "cd" left behind is the 2 in rq.
    arrive("s", "ab\r\ncd");
    ASSERT_GE(shown().size(), 1u);
    EXPECT_EQ(shown()[0], "got 4 97 98 0 0 rq 2");
    // The rest has no line end: the next rounds take nothing until the script stops asking.
    EXPECT_EQ(ssock_find("s")->recv_length, 2);
}

TEST_F(Sockets, AFullBufferWithoutALineEndIsTakenWhole)
{
    script("[script]\nn0=on *:SOCKREAD:s:{ var %x | sockread %x | echo -s len $len(%x) $sockbr }\n");
    open_s();
    // 4096 bytes fill the receive buffer. No line end could fit after them, so waiting for one
    // would stall the socket; sockread hands them out as one line instead.
    arrive("s", std::string(4096, 'x'));
    EXPECT_EQ(shown(), std::vector<std::string>{"len 4096 4096"});
    shown().clear();
    // 5000 bytes arrive as 4096 and 904; the short rest waits for its line end.
    script("[script]\nn0=on *:SOCKREAD:s:{ sockread &b | echo -s took $bvar(&b,0) }\n");
    arrive("s", std::string(5000, 'y'));
    // Without -n a binary variable takes bytes and not lines, so the second round takes the whole
    // remainder, 5000 - 4096 = 904.
    EXPECT_EQ(shown(), (std::vector<std::string>{"took 4096", "took 904"}));
}

TEST_F(Sockets, ASockreadHandlerThatReadsNothingLosesTheRound)
{
    script("[script]\nn0=on *:SOCKREAD:s:echo -s round $sock(s).rq\n");
    open_s();
    // Both rounds report 5, not 5 and then 10: the first bytes are thrown away once the handler
    // ends without a sockread.
    arrive("s", "one\r\n");
    arrive("s", "two\r\n");
    EXPECT_EQ(shown(), (std::vector<std::string>{"round 5", "round 5"}));
}

TEST_F(Sockets, PeerCloseGivesTheLastReadsThenOneClose)
{
    // log_script has no key on its first line, so the text in front of it must end in "n1="; its
    // other lines go on from n2.
    script(std::string("[script]\nn0=on *:SOCKREAD:s:{ var %x | sockread %x | echo -s read %x }\nn1=") + log_script);
    open_s();
    // The last data and the end of the stream are both waiting when the close notice comes.
    // SOCKREAD must empty the socket before SOCKCLOSE runs, or "last" would be lost with the
    // record.
    wire("s").incoming.push_back("last\r\n");
    wire("s").peer_closed = 1;
    arrive("s", "", NET_EV_CLOSE);
    EXPECT_EQ(shown(), (std::vector<std::string>{"read last", "close s 0"}));
    EXPECT_EQ(ssock_find("s"), nullptr);
}

TEST_F(Sockets, ResetsEndTheSocketWithError3)
{
    script(std::string("[script]\nn0=on *:SOCKREAD:s:echo -s read $sockerr $sock(s).wserr\nn1=") + log_script);
    open_s();
    // A close notice carrying the error: SOCKREAD with 3.
    arrive("s", "", NET_EV_CLOSE | (10054 << 16));
    // The 10054 comes from the high half of the notice. SOCKCLOSE does not run as well, or
    // log_script would have added a close line.
    EXPECT_EQ(shown(), std::vector<std::string>{"read 3 10054"});
    EXPECT_EQ(ssock_find("s"), nullptr);
    // A receive that fails: SOCKCLOSE with 3.
    shown().clear();
    open_s();
    // Here the notice itself carries no error and the failure appears when the receive is tried.
    // SOCKCLOSE still gets the message through $sock, so the record may be freed only after the
    // handler.
    wire("s").recv_error = 10054;
    arrive("s", "");
    EXPECT_EQ(shown(), std::vector<std::string>{"close s 3 [10054] reset"});
    EXPECT_EQ(ssock_find("s"), nullptr);
}

TEST_F(Sockets, AHandlerThatClosesItsSocketIsSafe)
{
    // The record is gone when sockread runs in the same handler, so the code that fired the event
    // must not touch it afterwards. The single 5211 also shows that the second line, "b", starts
    // no further round.
    script("[script]\nn0=on *:SOCKREAD:s:{ sockclose s | sockread %x }\n");
    open_s();
    arrive("s", "a\r\nb\r\n");
    EXPECT_EQ(ssock_find("s"), nullptr);
    EXPECT_EQ(shown(), std::vector<std::string>{"* /sockread: 5211"});
}

TEST_F(Sockets, CommandErrors)
{
    script(std::string("[script]\nn0=;\nn1=") + log_script);
    open_s();
    std::string long_name(256, 'n');
    // Each row runs with s as the only open socket and must leave it so: later rows count on s
    // existing and on t and nosuch not existing. A plain unknown name gives 5213, a wildcard
    // without a match 5212.
    struct Case {
        std::string line, error;
    } cases[] = {
        {"/sockopen t 127.0.0.1 65536", "* /sockopen: invalid parameters"},
        {"/sockopen s 127.0.0.1 80", "* /sockopen: 's' 5203"},
        {"/sockopen " + long_name + " 127.0.0.1 80", "* /sockopen: '" + long_name + "' 5202"},
        {"/socklisten " + long_name, "* /socklisten: '" + long_name + "' 5202"},
        {"/sockwrite nosuch x", "* /sockwrite: 'nosuch' 5213"},
        {"/sockwrite n* x", "* /sockwrite: 'n*' 5212"},
        {"/sockopen -d x t 127.0.0.1 1", "* /sockopen: invalid parameters"},
        {"/sockopen -d", "* /sockopen: insufficient parameters"},
        {"/sockopen t 127.0.0.1", "* /sockopen: insufficient parameters"},
        {"/sockread %x", "* /sockread: 5211"},
        {"/sockwrite s &nosuch", "* /sockwrite: '&nosuch' 5207"},
        {"/sockrename nosuch t", "* /sockrename: 'nosuch' 5211"},
    };
    for (const Case &c : cases) {
        run(c.line);
        EXPECT_EQ(error(), c.error) << c.line;
    }
    // -k keeps u open, so the next two commands meet an existing UDP socket: /sockwrite refuses
    // it, and opening it on another port reports the one it already holds, 5000.
    run("/sockudp -k u 5000");
    run("/sockwrite u x");
    EXPECT_EQ(error(), "* /sockwrite: 5215");
    run("/sockudp u 5001");
    EXPECT_EQ(error(), "* /sockudp: 'u' 5201 5000");
}

TEST_F(Sockets, Port65537OpensPort1AndARefusedConnectIsAnEvent)
{
    script(std::string("[script]\nn0=;\nn1=") + log_script);
    net().connect_error = 10061;
    // The port wraps at 16 bits: 65537 - 65536 = 1. By the same sum 65536 would give 0, and the
    // command refuses it.
    EXPECT_EQ(run("/sockopen s 127.0.0.1 65537"), 1);
    EXPECT_TRUE(shown().empty());  // reported after the command returns
    EXPECT_EQ(eval("$sock(s).port"), "1");
    // The refusal is held back until the notices are handed over, so SOCKOPEN runs here, with 3 in
    // $sockerr and 10061 in wserr. The record must last until that handler has read it.
    pump();
    EXPECT_EQ(shown(), std::vector<std::string>{"open s 3 10061"});
    EXPECT_EQ(ssock_find("s"), nullptr);
}

TEST_F(Sockets, AQueueOver16384BytesIsRefused)
{
    open_s();
    // Limits are kept under the socket number as text. As nothing can be sent, what is written
    // stays queued.
    net().send_limit[std::to_string((intptr_t)ssock_find("s")->socket)] = -1;  // would block
    TextLine *big = binvar_create("&big", 20000, 0);
    ASSERT_NE(big, nullptr);
    binvar_length(big) = 20000;
    EXPECT_EQ(run("/sockwrite s &big"), 1);
    // One write may exceed 16384 bytes if the queue was empty before it. The next is refused
    // because 20000 are already waiting.
    EXPECT_EQ(ssock_find("s")->send_length, 20000);
    run("/sockwrite s &big");
    EXPECT_EQ(error(), "* /sockwrite: 's' 5208");
}

TEST_F(Sockets, AFailedLookupGivesSockopen4AndFreesTheRecord)
{
    script(std::string("[script]\nn0=;\nn1=") + log_script);
    // A host name has to be looked up first, so the record exists with read_request at 4 until the
    // answer arrives.
    run("/sockopen s bad.invalid 80");
    ASSERT_NE(ssock_find("s"), nullptr);
    EXPECT_EQ(ssock_find("s")->read_request, 4);
    ASSERT_NE(dns_queue, nullptr);
    // The answer carries its error in the high half of the first argument and is matched to the
    // lookup by its task. The script sees $sockerr 4, while wserr stays 0.
    dns_on_result((LPARAM)(11001 << 16), dns_queue->task);
    EXPECT_EQ(shown(), std::vector<std::string>{"open s 4 0"});
    EXPECT_EQ(ssock_find("s"), nullptr);
}

// A script that opens its socket again from a failed SOCKOPEN, a common retry: each answer
// fails only the sockets that waited for it, and the retry waits for a lookup of its own.
TEST_F(Sockets, ASocketReopenedFromItsFailedLookupWaitsForANewOne)
{
    // The listener cnt only holds a counter in its mark, which outlives the closing and reopening
    // of s. If one answer also failed the reopened socket, the limit of 50 would end the retries,
    // so the test would show a wrong count and not hang.
    script(std::string("[script]\nn0=;\nn1=") +
           "on *:SOCKOPEN:s:{ sockmark cnt $calc($sock(cnt).mark + 1) | echo -s open s $sockerr $sock(cnt).mark | "
           "if ($sock(cnt).mark < 50) { sockclose s | sockopen s bad.invalid 80 } }\n");
    run("/socklisten cnt");
    run("/sockopen s bad.invalid 80");
    ASSERT_NE(dns_queue, nullptr);
    dns_on_result((LPARAM)(11001 << 16), dns_queue->task);
    EXPECT_EQ(shown(), std::vector<std::string>{"open s 4 1"});
    ScriptSocket *again = ssock_find("s");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->read_request, 4);
    // Its own lookup runs next and answers it once more.
    ASSERT_NE(dns_queue, nullptr);
    EXPECT_STREQ(dns_queue->text, "bad.invalid");
    ASSERT_NE(dns_queue->task, nullptr);
    shown().clear();
    dns_on_result((LPARAM)(11001 << 16), dns_queue->task);
    EXPECT_EQ(shown(), std::vector<std::string>{"open s 4 2"});
    // The second SOCKOPEN reopened s as well, since 2 is below 50, so it is still there to close.
    run("/sockclose s");
    run("/sockclose cnt");
}

// The connection a socket was opened from may end while its lookup runs: the answer still
// reaches the socket, which connects, or fails with SOCKOPEN 4.
TEST_F(Sockets, ALookupOutlivesTheConnectionItWasStartedFrom)
{
    script(std::string("[script]\nn0=;\nn1=") + log_script);
    net().hosts["some.host"] = {"some.host", {"10.1.2.3"}};
    // The first pass lets the lookup succeed and the second fails it.
    for (int failed = 0; failed < 2; failed++) {
        run("/sockopen s some.host 80");
        ASSERT_NE(dns_queue, nullptr);
        // Clearing both pointers leaves the lookup and the record as an ended connection would;
        // the answer has to find the socket without either.
        dns_queue->connection = nullptr;
        ssock_find("s")->connection = nullptr;
        dns_on_result(failed ? (LPARAM)(11001 << 16) : 0, dns_queue->task);
        if (failed) {
            EXPECT_EQ(shown(), std::vector<std::string>{"open s 4 0"});
            EXPECT_EQ(ssock_find("s"), nullptr);
        } else {
            ScriptSocket *s = ssock_find("s");
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->read_request, 0);
            EXPECT_STREQ(s->ip, "10.1.2.3");
            ASSERT_NE(s->socket, SOCKET_NONE);
            EXPECT_EQ(net().sockets[(intptr_t)s->socket].peer_port, 80);
            run("/sockclose s");
        }
        // An answered lookup must leave the queue in both cases, or the next pass would pick up
        // the old task.
        EXPECT_EQ(dns_queue, nullptr);
    }
}

TEST_F(Sockets, TlsWithoutTheLibraryClosesWith5)
{
    script(std::string("[script]\nn0=;\nn1=") + log_script);
    run("/sockopen -e s 127.0.0.1 6000");
    ScriptSocket *s = ssock_find("s");
    ASSERT_NE(s, nullptr);
    LRESULT r;
    // The connect itself succeeds, yet SOCKOPEN does not run: the encrypted session cannot start,
    // so the script's one event is SOCKCLOSE with 5.
    frame_on_private(MSG_SOCK_CONNECT, (WPARAM)s->socket, NET_EV_CONNECT, &r);
    EXPECT_EQ(shown(), std::vector<std::string>{"close s 5"});
    EXPECT_EQ(ssock_find("s"), nullptr);
}

TEST_F(Sockets, ListeningAcceptingAndLeavingUnnamedOnesAlone)
{
    // This handler closes o1 while the accept is still being handled, so the code around the event
    // cannot rely on list neighbours it read beforehand.
    script("[script]\nn0=on *:SOCKLISTEN:l:{ sockaccept c | sockclose o* }\n"
           "n1=on *:SOCKREAD:c:{ var %x | sockread %x | echo -s c read %x }\n");
    run("/socklisten l 7000");
    run("/socklisten o1 7002");
    ScriptSocket *l = ssock_find("l");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(net().sockets[(intptr_t)l->socket].listening, 1);
    uint32_t peer = 0;
    net_parse_ip("127.0.0.1", &peer);
    // The next accept takes this peer, and $sock(c) then reports the peer's address and port, not
    // the listener's.
    net().pending_accepts.push_back({peer, 40001});
    LRESULT r;
    frame_on_private(MSG_SOCK_ACCEPT, (WPARAM)l->socket, NET_EV_ACCEPT, &r);
    // Named and kept; the wildcard closed the other listener.
    ASSERT_EQ(ssock_find("o1"), nullptr);
    ASSERT_NE(ssock_find("c"), nullptr);
    EXPECT_EQ(eval("$sock(c).ip $sock(c).port"), "127.0.0.1 40001");
    arrive("c", "hi\r\n");
    EXPECT_EQ(shown(), std::vector<std::string>{"c read hi"});
    // Unnamed: closed.
    script("[script]\nn0=on *:SOCKLISTEN:l:echo -s offered\n");
    run("/socklisten l 7001");
    net().pending_accepts.push_back({peer, 40002});
    frame_on_private(MSG_SOCK_ACCEPT, (WPARAM)ssock_find("l")->socket, NET_EV_ACCEPT, &r);
    // A connection starts as a record with an empty name until sockaccept gives it one. The
    // handler above only prints, so the record must be gone.
    int unnamed = 0;
    for (ScriptSocket *s = script_sockets; s; s = s->next)
        unnamed += !s->name[0];
    EXPECT_EQ(unnamed, 0);
}

TEST_F(Sockets, AWildcardCloseLeavesAnUnnamedConnectionAlone)
{
    // Built by hand to match a connection that sockaccept has not named yet. The pattern * would
    // match an empty name too, so the close has to pass over such records explicitly.
    ScriptSocket *pending = ssock_create();
    pending->state = 2;
    run("/socklisten l 7000");
    run("/sockclose *");
    EXPECT_EQ(ssock_find("l"), nullptr);
    EXPECT_EQ(script_sockets, pending);
    EXPECT_EQ(pending->next, nullptr);
}

TEST_F(Sockets, WithEventsOffConnectionsAreClosedAndDataIsDropped)
{
    script("[script]\nn0=on *:SOCKLISTEN:l:sockaccept c\n");
    remote_events_on = 0;
    run("/socklisten l 7000");
    uint32_t peer = 0;
    net_parse_ip("127.0.0.1", &peer);
    net().pending_accepts.push_back({peer, 40001});
    LRESULT r;
    // No script can run to name the connection, so it is closed like any other left unnamed, and
    // nothing is added behind l in the list.
    frame_on_private(MSG_SOCK_ACCEPT, (WPARAM)ssock_find("l")->socket, NET_EV_ACCEPT, &r);
    EXPECT_EQ(ssock_find("c"), nullptr);
    EXPECT_EQ(ssock_find("l")->next, nullptr);
    remote_events_on = 1;
    open_s();
    remote_events_on = 0;
    arrive("s", "dropped\r\n");
    // The bytes are read and discarded; if they were kept for a later handler, they would show
    // here.
    EXPECT_EQ(ssock_find("s")->recv_length, 0);
}

TEST_F(Sockets, UdpSocketsKeepSendReceiveAndEnd)
{
    script(std::string("[script]\nn0=on *:UDPREAD:u:{ sockread &d | echo -s udp $sock(u).saddr $sock(u).sport $bvar(&d,0) }\nn1=") +
           log_script);
    run("/sockudp v 5001");
    EXPECT_EQ(ssock_find("v"), nullptr);  // without -k it is gone at once
    run("/sockudp -k u 5000");
    ScriptSocket *u = ssock_find("u");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(net().sockets[(intptr_t)u->socket].port, 5000);
    arrive("u", "hello");
    EXPECT_EQ(shown(), std::vector<std::string>{"udp 127.0.0.1 40000 5"});
    // u is already open, so it is used again for sending. -n puts the line end inside the
    // datagram.
    run("/sockudp -kn u 127.0.0.1 6100 hi");
    EXPECT_EQ(wire("u").datagrams_sent, std::vector<std::string>{"127.0.0.1:6100 hi\r\n"});
    shown().clear();
    arrive("u", std::string(5000, 'z'));  // too big for the buffer
    // On TCP 5000 bytes arrive in two parts, but a datagram cannot be split over two receives: one
    // that does not fit fails with 10040, and that ends the socket.
    EXPECT_EQ(shown(), std::vector<std::string>{"close u 3 [10040] unknown"});
    EXPECT_EQ(ssock_find("u"), nullptr);
}

TEST_F(Sockets, ListingMarksPausesAndRenames)
{
    net().hosts["localhost"] = {"localhost", {"127.0.0.1"}};
    run("/sockopen s localhost 6000");
    ASSERT_NE(dns_queue, nullptr);
    dns_on_result(0, dns_queue->task);
    ScriptSocket *s = ssock_find("s");
    ASSERT_NE(s, nullptr);
    LRESULT r;
    frame_on_private(MSG_SOCK_CONNECT, (WPARAM)s->socket, NET_EV_CONNECT, &r);
    run("/socklisten l 7000");
    shown().clear();
    run("/socklist");
    std::string bound = std::to_string(s->bind_port);
    EXPECT_EQ(shown(), (std::vector<std::string>{"5216 header",
                                                 "s localhost:6000 (127.0.0.1) tcp active (on: 0.0.0.0 " + bound + ")",
                                                 "l 7000 tcp listening", "--"}));
    shown().clear();
    run("/socklist -l");
    EXPECT_EQ(shown(), (std::vector<std::string>{"5216 header", "l 7000 tcp listening", "--"}));
    shown().clear();
    run("/socklist -u");
    EXPECT_EQ(shown(), std::vector<std::string>{"5217 none"});
    // Index 0 gives the count, no index the first match and 2 the second, in the order the sockets
    // were opened.
    EXPECT_EQ(eval("$sock(*,0) $sock(*) $sock(*,2)"), "2 s l");
    run("/sockmark s a b");
    EXPECT_EQ(eval("$sock(s).mark"), "a b");
    run("/sockpause s");
    EXPECT_EQ(eval("$sock(s).pause"), "$true");
    // $sock(x,-1) gives the socket of the running event: no socket is called x, yet the printed
    // line names s.
    script("[script]\nn0=on *:SOCKREAD:*:{ var %x | sockread %x | echo -s $sock(x,-1).name read %x }\n");
    shown().clear();
    arrive("s", "waiting\r\n");
    EXPECT_TRUE(shown().empty());
    // Resuming works through a notice, so pump has to run before the waiting line reaches the
    // handler.
    run("/sockpause -r s");
    pump();
    EXPECT_EQ(shown(), std::vector<std::string>{"s read waiting"});
    run("/sockrename s t");
    EXPECT_EQ(ssock_find("s"), nullptr);
    // Renaming keeps the record, so the mark and port set under s are found under t.
    EXPECT_EQ(eval("$sock(t).mark $sock(t).port"), "a b 6000");
}

}  // namespace
