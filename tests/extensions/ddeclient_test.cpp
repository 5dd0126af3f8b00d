// The DDE client over a recording DDE library: what each kind sends, how answers reach the
// caller, the cached conversation and its idle end, the queue on timer 123 and the browser's
// service names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/options.h"
#include "core/textline.h"
#include "extensions/ddeclient.h"
#include "extensions/services.h"
#include "media/services.h"
#include "app/tick.h"
#include "support/dde_fake.h"

namespace ddeclient_tests {
namespace {

using Calls = std::vector<std::string>;

// Each test compares the calls recorded by the fake library, in order. dde.take() hands over the
// record and starts a new one, so each comparison covers only the calls since the previous take.
struct DdeClient : ::testing::Test {
    DdeFake dde;
    void SetUp() override
    {
        // The client's state is global and would carry over between tests. The default options
        // matter too: tests that set no queue interval expect the timer at 300.
        options_reset_defaults();
        dde.servers = {"Peer"};
        dde_client_idle_countdown = 0;
        shell_browser_path[0] = shell_browser_dde[0] = 0;
    }
    void TearDown() override
    {
        shell_browser_path[0] = shell_browser_dde[0] = 0;
    }
    std::string ask(const char *item, int *result = nullptr)
    {
        char out[BUF_LINE];
        // The marker shows whether the client wrote the buffer. A failed request must leave ""
        // there, so "stale" in a result means that the output was not touched.
        strcpy(out, "stale");
        int r = dde_client_transaction("Peer", "T", item, out, DDE_REQUEST_INTO, 1000);
        if (result)
            *result = r;
        return out;
    }
};

TEST_F(DdeClient, EachKindSendsWhatItShould)
{
    char data[BUF_LINE] = "some data";
    // Backslashes in the item reach the server as slashes. For an execute only the data is sent
    // and "ITEM" appears nowhere in the record. The three calls share one connect because service
    // and topic are the same.
    EXPECT_EQ(1, dde_client_transaction("Peer", "T", "a\\b\\c", data, DDE_POKE, 0));
    EXPECT_EQ(1, dde_client_transaction("Peer", "T", "ITEM", data, DDE_EXECUTE, 0));
    EXPECT_EQ(1, dde_client_transaction("Peer", "T", "x", nullptr, DDE_REQUEST, 0));
    EXPECT_EQ(dde.take(), (Calls{"connect Peer T", "poke a/b/c some data", "execute some data", "request x 0"}));
}

TEST_F(DdeClient, AnswersReachTheCallerOnlyWithinTheLimit)
{
    // The longest answer that fits is 4150 bytes; one byte more gives "$error".
    const std::string longest(4150, 'x');
    // The count 6 includes the terminator of "hello", which must not show in the value. A lone
    // terminator is an empty answer, while zero bytes of data count as "$error". The longest
    // answer has no terminator and must still arrive whole.
    dde.answers = {{"text", std::string("hello", 6)},
                   {"empty", std::string(1, '\0')},
                   {"nothing", ""},
                   {"long", std::string(4151, 'y')},
                   {"longest", longest}};
    struct {
        const char *item;
        int result;
        std::string value;
    } cases[] = {
        {"text", 1, "hello"},    {"empty", 1, ""},          {"nothing", 1, "$error"},
        {"long", 1, "$error"},   {"longest", 1, longest},   {"unanswered", 0, ""},
    };
    for (const auto &c : cases) {
        int result = -1;
        EXPECT_EQ(c.value, ask(c.item, &result)) << c.item;
        EXPECT_EQ(c.result, result) << c.item;
    }
}

TEST_F(DdeClient, NoServerMeansNothingSentAndNoIdleCount)
{
    char out[BUF_LINE] = "stale";
    EXPECT_EQ(0, dde_client_transaction("None", "T", "i", out, DDE_REQUEST_INTO, 1000));
    EXPECT_STREQ("", out);
    EXPECT_EQ(0, dde_client_transaction("None", "T", "i", nullptr, DDE_POKE, 0));
    // The second call connects again, so a failed connection is not remembered. Neither the
    // request nor the poke was sent.
    EXPECT_EQ(dde.take(), (Calls{"connect None T", "connect None T"}));
    EXPECT_EQ(0, dde_client_idle_countdown);
    EXPECT_EQ(0, dde_client_busy);
}

TEST_F(DdeClient, OneConversationServesTheSameServiceAndTopicUntilIdle)
{
    // The item "*" answers whatever item is asked for, so each request below gets "v".
    dde.answers = {{"*", std::string("v", 2)}};
    dde.servers = {"Peer", "Other"};
    ask("a");
    EXPECT_EQ(30, dde_client_idle_countdown);
    char out[BUF_LINE];
    // The other case of service and topic must still find the open conversation, hence the single
    // connect in the record.
    EXPECT_EQ(1, dde_client_transaction("PEER", "t", "b", out, DDE_REQUEST_INTO, 1000));
    EXPECT_EQ(dde.take(), (Calls{"connect Peer T", "request a 1000", "request b 1000"}));
    // Another topic replaces the conversation.
    EXPECT_EQ(1, dde_client_transaction("Peer", "U", "c", out, DDE_REQUEST_INTO, 1000));
    // The old conversation is closed before the new one is opened, as only one is kept.
    EXPECT_EQ(dde.take(), (Calls{"disconnect Peer T", "connect Peer U", "request c 1000"}));
    // The idle end closes it; the next transaction starts a new one.
    dde_client_disconnect();
    EXPECT_EQ(0, dde_client_idle_countdown);
    ask("d");
    EXPECT_EQ(dde.take(), (Calls{"disconnect Peer U", "connect Peer T", "request d 1000"}));
    // A server that ended the conversation is not disconnected again.
    dde_client_forget(dde_client_conv);
    ask("e");
    EXPECT_EQ(dde.take(), (Calls{"connect Peer T", "request e 1000"}));
}

TEST_F(DdeClient, ServiceTestsUseATopicAndCloseAtOnce)
{
    // A null topic is sent as "*". The test conversation is closed at once and never becomes the
    // cached one, and a connect that failed has nothing to close.
    EXPECT_EQ(1, dde_service_answers("peer", nullptr));
    EXPECT_EQ(0, dde_service_answers("None", "TALK"));
    EXPECT_EQ(dde.take(), (Calls{"connect peer *", "disconnect peer *", "connect None TALK"}));
    EXPECT_EQ(nullptr, dde_client_conv);
}

TEST_F(DdeClient, TheQueueSendsOneRequestPerTimerPeriod)
{
    option_set(OPT_DDE_QUEUE_INTERVAL, 50);
    // With the queue empty the first request goes out at once and starts the timer; the two after
    // it wait for their turn.
    EXPECT_EQ(1, dde_queue_request("Peer", "T", "i", "one", DDE_POKE));
    EXPECT_EQ(1, dde_queue_request("Peer", "T", "ITEM", "two", DDE_EXECUTE));
    EXPECT_EQ(1, dde_queue_request("Peer", "T", "r", "", DDE_REQUEST));
    EXPECT_EQ(dde.take(), (Calls{"connect Peer T", "poke i one", "timer 50"}));
    dde_process_queue();
    EXPECT_EQ(dde.take(), (Calls{"execute two"}));
    dde_process_queue();
    // The last node is sent and the timer stopped in the same step; "timer 0" stands for the stop.
    EXPECT_EQ(dde.take(), (Calls{"request r 0", "timer 0"}));
    EXPECT_EQ(0, dde_queue_timer_on);
    // Text that holds the separator itself stays in the data.
    EXPECT_EQ(1, dde_queue_request("Peer", "T", "i", "a \r b", DDE_POKE));
    EXPECT_EQ(dde.take(), (Calls{"poke i a \r b", "timer 50"}));
}

TEST_F(DdeClient, ABrokenNodeIsDroppedAndTheQueueGoesOn)
{
    // The nodes are appended by hand because dde_queue_request would add all four parts and send
    // the first request at once. This one lacks its data part.
    dde_queue = list_append(nullptr, "Peer \r T \r i", DDE_POKE);
    dde_queue = list_append(dde_queue, "Peer \r T \r i \r ok", DDE_POKE);
    dde_process_queue();
    // Nothing is sent for the broken node, but the timer starts because another node is waiting.
    EXPECT_EQ(dde.take(), (Calls{"timer 300"}));
    dde_process_queue();
    EXPECT_EQ(dde.take(), (Calls{"connect Peer T", "poke i ok", "timer 0"}));
    EXPECT_EQ(nullptr, dde_queue);
}

TEST_F(DdeClient, AWaitingRequestHoldsTheQueueBack)
{
    dde.answers = {{"*", std::string("v", 2)}};
    // The hook runs while the client waits for its answer, which is when a script could queue
    // something. The poke must not be sent inside the running request, so it only starts the
    // timer.
    dde.during_request = [] { dde_queue_request("Peer", "T", "i", "later", DDE_POKE); };
    EXPECT_EQ("v", ask("slow"));
    dde.during_request = nullptr;
    EXPECT_EQ(dde.take(), (Calls{"connect Peer T", "request slow 1000", "timer 300"}));
    EXPECT_EQ(0, dde_client_busy);
    dde_process_queue();
    // Once the wait is over the poke goes out through the same conversation, without a new
    // connect.
    EXPECT_EQ(dde.take(), (Calls{"poke i later", "timer 0"}));
}

TEST_F(DdeClient, BrowserServicesFollowTheProgram)
{
    struct {
        const char *program;
        Calls tried;
    } cases[] = {
        {"C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE", {"IEXPLORE"}},
        {"C:\\nav\\netscp6.exe", {"MOZILLA", "NETSCAPE"}},
        {"C:\\nav\\Netscape.exe", {"MOZILLA", "NETSCAPE"}},
        {"C:\\Opera\\opera.exe", {"OPERA"}},
        {"C:\\fx\\firefox.exe", {"FIREFOX"}},
        {"C:\\other\\browse.exe", {}},
    };
    // With no server at all each candidate name fails, so the record shows the full list for a
    // program in the order tried. An unknown program tries none.
    dde.servers = {};
    for (const auto &c : cases) {
        buf_copy(shell_browser_path, c.program);
        EXPECT_EQ(0, dde_browser_request("WWW_OpenURL", "u", nullptr, DDE_REQUEST, 0)) << c.program;
        Calls want;
        for (const std::string &s : c.tried)
            want.push_back("connect " + s + " WWW_OpenURL");
        EXPECT_EQ(want, dde.take()) << c.program;
    }
    // A named service goes first; one that answers ends the search.
    buf_copy(shell_browser_path, "C:\\nav\\netscp.exe");
    buf_copy(shell_browser_dde, "Named");
    EXPECT_EQ(0, dde_browser_request("T", "u", nullptr, DDE_REQUEST, 0));
    EXPECT_EQ(dde.take(), (Calls{"connect Named T", "connect MOZILLA T", "connect NETSCAPE T"}));
    // Only the last candidate answers, so all three connects appear before the request, and the
    // result turns from 0 to 1.
    dde.servers = {"NETSCAPE"};
    EXPECT_EQ(1, dde_browser_request("T", "u", nullptr, DDE_REQUEST, 0));
    EXPECT_EQ(dde.take(), (Calls{"connect Named T", "connect MOZILLA T", "connect NETSCAPE T", "request u 0"}));
}

}  // namespace
}  // namespace ddeclient_tests
