// The name-lookup queue against fake lookups: order, progress messages, answers by kind,
// failures through the answer path, stale answers and scripts that change the queue.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "events/services.h"
#include "extensions/services.h"
#include "extensions/sockets.h"
#include "net/dns.h"
#include "net/services.h"
#include "net_fixture.h"
#include "script/services.h"
#include "app/frame.h"

namespace {

// Runs the DNS request queue on scripted answers instead of real name resolution. A test starts
// requests with dns_lookup_start, finds the fake task handle of the running one and sends an
// answer message through frame_on_private; the queue then handles its head and moves on to the
// next request. The outcome is read back from the fixture's recorded prints, events, lookups and
// posts, and from the globals dns_queue, dns_cancelled and dns_result_list. Message texts are
// replaced by their own numbers, so an expected line tells which message produced it; ids not
// listed fall through to fixture_strings.
int dns_strings(int lang, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 2001: text = "2001 %s"; break;
    case 2002: text = "2002 %s"; break;
    // The leading blank matters: this text is appended to message 2002, giving "2002 b.example
    // 2003 1".
    case 2003: text = " 2003 %d"; break;
    case 2004: text = "2004 %s %s"; break;
    case 2005: text = "2005 %s"; break;
    case 2006: text = "2006 %s"; break;
    default: return fixture_strings(lang, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// Holds the state shared by the queue tests: remote events switched on, number texts for the
// messages, and localhost known in both directions. Hosts not registered here or in a test have no
// scripted address or name.
struct Dns : NetTest {
    int saved_events = 0;
    void SetUp() override
    {
        NetTest::SetUp();
        res_set_string_loader(dns_strings);
        // remote_events_on is a global that outlives the test, so its old value is kept for
        // TearDown. With it on, the tests can expect "DNS 0" among the recorded events.
        saved_events = remote_events_on;
        remote_events_on = 1;
        net().hosts["localhost"] = {"localhost", {"127.0.0.1"}};
        net().hosts["127.0.0.1"] = {"localhost", {"127.0.0.1"}};
    }
    void TearDown() override
    {
        remote_events_on = saved_events;
        NetTest::TearDown();
    }
    HWND status() { return conn->status_window; }
    // A recorded print is the window handle as a decimal number, a bar and the text. Comparing
    // with this form checks the window a line went to as well as its words.
    std::string status_text(const std::string &text) { return std::to_string((uintptr_t)status()) + "|" + text; }
    // The running lookup of the text (a fake task handle), or 0.
    intptr_t task_of(const std::string &host)
    {
        // A lookup counts only if it is not cancelled and a request in dns_queue still holds its
        // handle. A host that is looked up repeatedly therefore gives its current task, and a
        // request still waiting gives 0 because it has no lookup yet.
        for (auto &kv : net().lookups)
            if (kv.second.host == host && !kv.second.cancelled)
                for (DnsRequest *r = dns_queue; r; r = r->next)
                    if ((intptr_t)r->task == kv.first)
                        return kv.first;
        return 0;
    }
    // Answers go through the frame, as the posted message does: the task in wParam, the
    // error word in lParam.
    static void to_frame(WPARAM task, LPARAM status)
    {
        LRESULT result = -1;
        // The return value 1 means the frame took the message as its own. The value left in result
        // is not checked.
        EXPECT_EQ(1, frame_on_private(MSG_DNS_ANSWER, task, status, &result));
    }
    // The error goes into the high word and the low word stays 0: error 11001 (0x2AF9) becomes
    // 0x2AF90000. Error 0 gives an lParam of 0, a successful answer. The cast to uint32_t keeps
    // the shift unsigned, so a large error cannot run into a sign bit.
    void answer(intptr_t task, int error = 0) { to_frame((WPARAM)task, (LPARAM)((uint32_t)error << 16)); }
    // Delivers the answer messages posted so far, in order.
    void deliver_posts()
    {
        // The posts are copied and cleared before any is delivered, because handling an answer can
        // post another one. Such a new post stays for the next call instead of changing the list
        // being walked.
        auto posts = net().posts;
        net().posts.clear();
        for (auto &p : posts)
            if (p[0] == MSG_DNS_ANSWER)
                to_frame((WPARAM)p[1], (LPARAM)p[2]);
    }
    // Lists the request texts from the head on, so the running request comes first and the waiting
    // ones follow in their order.
    std::vector<std::string> queued()
    {
        std::vector<std::string> out;
        for (DnsRequest *r = dns_queue; r; r = r->next)
            out.push_back(r->text);
        return out;
    }
};

TEST_F(Dns, ANameResolvesWithProgressEventAndResult)
{
    // A return of 2 means the request was accepted, whether its lookup runs at once, as here, or
    // has to wait behind another.
    EXPECT_EQ(dns_lookup_start(status(), "", "localhost", 1, 1), 2);
    intptr_t task = task_of("localhost");
    ASSERT_NE(task, 0);
    answer(task);
    EXPECT_EQ(fake().prints, (std::vector<std::string>{status_text("2001 localhost"), status_text("2004 localhost 127.0.0.1")}));
    EXPECT_EQ(fake().events, std::vector<std::string>{"DNS 0"});
    EXPECT_EQ(dns_queue, nullptr);
    EXPECT_EQ(dns_result_list, nullptr);
}

TEST_F(Dns, AnAddressResolvesToItsName)
{
    dns_lookup_start(status(), "", "127.0.0.1", 1, 1);
    ASSERT_EQ(net().lookups.size(), 1u);
    // A text that is itself an address is looked up in reverse, from address to name.
    EXPECT_EQ(net().lookups.begin()->second.reverse, 1);
    answer(task_of("127.0.0.1"));
    EXPECT_EQ(fake().prints.back(), status_text("2004 127.0.0.1 localhost"));
}

TEST_F(Dns, TextsWithAnAtSignAndEmptyTexts)
{
    // Only the part behind the at sign is looked up. With nothing behind it, or with nothing but
    // blanks, the call returns 0 and the queue stays as it was.
    EXPECT_EQ(dns_lookup_start(status(), "u", "u@localhost", 0, 1), 2);
    EXPECT_EQ(queued(), std::vector<std::string>{"localhost"});
    EXPECT_EQ(dns_lookup_start(status(), "u", "u@", 0, 1), 0);
    EXPECT_EQ(dns_lookup_start(status(), "u", "   ", 0, 1), 0);
    EXPECT_EQ(dns_lookup_start((HWND)(uintptr_t)0x4444, "u", "localhost", 0, 1), 0);  // no connection
    EXPECT_EQ(queued(), std::vector<std::string>{"localhost"});
}

TEST_F(Dns, RequestsBehindARunningOneWaitAndSayHowManyAreQueued)
{
    dns_lookup_start(status(), "", "a.example", 1, 1);
    fake().prints.clear();
    for (const char *h : {"b.example", "c.example", "d.example"})
        EXPECT_EQ(dns_lookup_start(status(), "", h, 1, 1), 2);
    EXPECT_EQ(fake().prints, (std::vector<std::string>{status_text("2002 b.example 2003 1"),
                                                      status_text("2002 c.example 2003 2"),
                                                      status_text("2002 d.example 2003 3")}));
    EXPECT_EQ(net().lookups.size(), 1u);  // one runs at a time
    // Each answer starts the next, in order.
    for (const char *h : {"a.example", "b.example", "c.example"}) {
        // An error answer still removes the head and starts the next request. task_of finds a
        // handle for h only because the answer before it has started h, so a stalled queue would
        // show up here.
        answer(task_of(h), 11001);
        // Maps the host just answered to its successor: a gives b, b gives c, c gives d.
        EXPECT_EQ(queued().front(), std::string(h) == "a.example" ? "b.example" : h[0] == 'b' ? "c.example" : "d.example");
    }
    EXPECT_NE(task_of("d.example"), 0);
}

TEST_F(Dns, EqualRequestsOfOwnerKindsQueueOnceAndOfDnsTwice)
{
    // For kinds 2 and 4 a repeated request still returns 2 but adds nothing, and case is ignored
    // in the text. That leaves one entry of each kind. Kind 1 is not merged, so its two equal
    // requests bring the total from 2 to 4.
    EXPECT_EQ(dns_lookup_start(status(), "", "1.2.3.4", 0, 2), 2);
    EXPECT_EQ(dns_lookup_start(status(), "", "1.2.3.4", 0, 2), 2);
    EXPECT_EQ(dns_lookup_start(status(), "", "HOST.example", 0, 4), 2);
    EXPECT_EQ(dns_lookup_start(status(), "", "host.EXAMPLE", 0, 4), 2);
    EXPECT_EQ(queued().size(), 2u);
    dns_lookup_start(status(), "", "host.example", 0, 1);
    dns_lookup_start(status(), "", "host.example", 0, 1);
    EXPECT_EQ(queued().size(), 4u);
}

TEST_F(Dns, SeveralAddressesGiveARandomFirstAndTheEventSeesThemAll)
{
    net().hosts["multi.example"] = {"multi.example", {"10.0.0.1", "10.0.0.2", "10.0.0.3"}};
    std::set<std::string> firsts;
    std::vector<std::string> seen_in_event;
    fake().on_event = [&](ServerConnection *, const char *) {
        // The handler runs once per answer, so clearing first leaves just the latest round's
        // addresses for the checks in the loop.
        seen_in_event.clear();
        for (TextLine *l = dns_result_list; l; l = l->next)
            seen_in_event.push_back(l->text);
    };
    for (int i = 0; i < 30; i++) {
        dns_lookup_start(status(), "", "multi.example", 0, 1);
        answer(task_of("multi.example"));
        firsts.insert(seen_in_event.empty() ? "" : seen_in_event[0]);
        std::set<std::string> all(seen_in_event.begin(), seen_in_event.end());
        EXPECT_EQ(all, (std::set<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    }
    // If the three addresses are equally likely to come first, the chance that 30 rounds all start
    // with the same one is 1 in 3 to the power 29, so this does not fail by chance in practice.
    EXPECT_GE(firsts.size(), 2u);
    EXPECT_EQ(dns_result_list, nullptr);  // only while an answer is handled
}

TEST_F(Dns, AnAddressWithoutANameFailsWithAnEmptyResult)
{
    // The starting value tells an event that never fired from one that saw an empty result, and
    // "gone" would mean the request had left the queue before its event ran.
    std::string result_in_event = "unset";
    fake().on_event = [&](ServerConnection *, const char *) {
        result_in_event = dns_queue ? dns_queue->result : "gone";
    };
    dns_lookup_start(status(), "", "10.1.1.1", 1, 1);
    // The answer carries error 0, so the failure comes from the missing name and not from the
    // error word.
    answer(task_of("10.1.1.1"));
    EXPECT_EQ(result_in_event, "");
    EXPECT_EQ(fake().prints.back(), status_text("2005 10.1.1.1"));
}

TEST_F(Dns, AHaltedEventPrintsNoResult)
{
    fake().halt.insert("DNS");
    dns_lookup_start(status(), "", "localhost", 1, 1);
    answer(task_of("localhost"));
    // The start line was printed before the event ran; halting the event suppresses only the
    // result line.
    EXPECT_EQ(fake().prints, std::vector<std::string>{status_text("2001 localhost")});
}

TEST_F(Dns, ANickWithoutAnAddressFailsAtOnce)
{
    // Kind 0 goes by the nick, not the text. With no address known for bob the call returns 1, and
    // message and event come at once without a request being queued.
    EXPECT_EQ(dns_lookup_start(status(), "bob", "ignored", 1, 0), 1);
    EXPECT_EQ(fake().prints, std::vector<std::string>{status_text("2006 bob")});
    EXPECT_EQ(fake().events, std::vector<std::string>{"DNS 0"});
    EXPECT_EQ(dns_queue, nullptr);
}

TEST_F(Dns, AnUnmatchedAnswerLeavesTheHeadRunning)
{
    dns_lookup_start(status(), "", "a.example", 0, 1);
    dns_lookup_start(status(), "", "b.example", 0, 1);
    intptr_t head = task_of("a.example");
    answer(0x7777);  // a stale task
    // A handle of 0 must match nothing either, not even b.example, which waits without a lookup of
    // its own.
    answer(0);
    EXPECT_EQ(queued(), (std::vector<std::string>{"a.example", "b.example"}));
    EXPECT_EQ(task_of("a.example"), head);
    answer(head);
    EXPECT_EQ(queued(), std::vector<std::string>{"b.example"});
}

TEST_F(Dns, ARefusedStartIsAnsweredLaterInQueueOrder)
{
    net().lookup_refuses = 1;
    // The call returns 0, yet the request stays at the head of the queue. Its failure is posted as
    // an answer message, so it is reported in turn and not from inside this call.
    EXPECT_EQ(dns_lookup_start(status(), "", "a.example", 1, 1), 0);
    EXPECT_EQ(dns_lookup_start(status(), "", "b.example", 1, 1), 2);  // waits behind the failed head
    EXPECT_EQ(fake().events.size(), 0u);                                // nothing answered yet
    ASSERT_EQ(net().posts.size(), 1u);
    // The pseudo-handle is no task the system hands out.
    EXPECT_GT((uintptr_t)net().posts[0][1], (uintptr_t)0xffff0000u);
    fake().prints.clear();
    deliver_posts();  // a fails; b cannot start either and is failed in turn
    // A second round is needed because b.example's failure is posted while the first round is
    // being delivered.
    deliver_posts();
    EXPECT_EQ(fake().prints, (std::vector<std::string>{status_text("2005 a.example"), status_text("2001 b.example"),
                                                      status_text("2005 b.example")}));
    EXPECT_EQ(dns_queue, nullptr);
}

TEST_F(Dns, AnEventThatCancelsTheWaitingRequestsEndsTheWalk)
{
    dns_lookup_start(status(), "", "a.example", 0, 1);
    dns_lookup_start(status(), "", "b.example", 0, 1);
    dns_lookup_start(status(), "", "c.example", 0, 1);
    // The handler empties the rest of the queue while a.example is still being answered. The queue
    // must look at its list afresh after the event: a next pointer saved earlier would lead to a
    // removed request.
    fake().on_event = [](ServerConnection *, const char *) { dns_cancel_waiting(); };
    answer(task_of("a.example"), 11001);
    EXPECT_EQ(dns_queue, nullptr);
    EXPECT_TRUE(net().posts.empty());
}

TEST_F(Dns, AnEventThatCancelsEverythingLeavesNoRequest)
{
    dns_lookup_start(status(), "", "a.example", 1, 1);
    dns_lookup_start(status(), "", "b.example", 1, 1);
    // Here the event also removes the request whose answer is being handled, so nothing may be
    // read from it or printed for it afterwards. The last print is still the waiting line of
    // b.example from before the answer.
    fake().on_event = [](ServerConnection *, const char *) { dns_cancel_all(); };
    answer(task_of("a.example"));
    EXPECT_EQ(dns_queue, nullptr);
    EXPECT_EQ(fake().prints.back(), status_text("2002 b.example 2003 1"));  // no result line
}

TEST_F(Dns, ACancelledLookupKeepsItsBufferUntilItsAnswerArrives)
{
    dns_lookup_start(status(), "", "a.example", 1, 1);
    dns_lookup_start(status(), "", "b.example", 1, 1);
    const intptr_t task = task_of("a.example");
    ASSERT_NE(task, 0);
    // The pointer is taken before the cancel because the fake system keeps writing to this
    // address, whoever owns the request by then.
    char *buffer = net().lookups[task].buffer;
    fake().prints.clear();
    dns_cancel_all();
    EXPECT_EQ(dns_queue, nullptr);
    EXPECT_EQ(1, net().lookups[task].cancelled);
    // Only the running one is kept: the waiting one never had a buffer in use.
    ASSERT_NE(dns_cancelled, nullptr);
    EXPECT_EQ(dns_cancelled->next, nullptr);
    // The system writes its answer after all (a freed buffer here is what the sanitizer sees).
    memset(buffer, 0x5a, DNS_HOST_ENTRY_SIZE);
    answer(task);
    EXPECT_EQ(dns_cancelled, nullptr);
    EXPECT_TRUE(fake().prints.empty());
    EXPECT_TRUE(fake().events.empty());
    EXPECT_EQ(dns_queue, nullptr);
}

TEST_F(Dns, CancelledLookupsThatNeverAnswerAreKeptOnlySoMany)
{
    // The loop runs i from 0 to DNS_CANCELLED_KEPT + 4, five more than may be kept. No answer is
    // delivered, so the limit alone shortens the list, and the last host started is expected at
    // its head.
    for (int i = 0; i < DNS_CANCELLED_KEPT + 5; i++) {
        dns_lookup_start(status(), "", ("h" + std::to_string(i) + ".example").c_str(), 0, 1);
        dns_cancel_all();
    }
    int kept = 0;
    for (DnsRequest *r = dns_cancelled; r; r = r->next)
        kept++;
    EXPECT_EQ(DNS_CANCELLED_KEPT, kept);
    // The newest are the ones kept.
    EXPECT_STREQ(dns_cancelled->text, ("h" + std::to_string(DNS_CANCELLED_KEPT + 4) + ".example").c_str());
}

TEST_F(Dns, AnAnswerForAGoneConnectionIsDroppedAndTheQueueMovesOn)
{
    dns_lookup_start(status(), "", "a.example", 1, 1);
    dns_lookup_start(status(), "", "b.example", 1, 1);
    DnsRequest *head = dns_queue;
    // Stands for a connection that ended during the lookup. The request must go without event or
    // result line, and b.example must still be started.
    head->connection = nullptr;
    fake().prints.clear();
    answer(task_of("a.example"));
    EXPECT_TRUE(fake().events.empty());
    EXPECT_EQ(fake().prints, std::vector<std::string>{status_text("2001 b.example")});
    EXPECT_NE(task_of("b.example"), 0);
}

TEST_F(Dns, LocalHostKindsStoreTheOwnAddressAndName)
{
    // The fields are emptied first, so what they hold at the end can only come from the two
    // answers.
    conn->local_host[0] = conn->local_ip_text[0] = 0;
    conn->local_ip = 0;
    net().hosts["me.example"] = {"me.example", {"10.2.3.4"}};
    net().hosts["10.2.3.4"] = {"me.example more", {"10.2.3.4"}};
    dns_lookup_start(status(), "", "me.example", 1, 51);
    EXPECT_TRUE(fake().prints.empty());  // local-host kinds print no progress
    answer(task_of("me.example"));
    EXPECT_STREQ(conn->local_ip_text, "10.2.3.4");
    EXPECT_EQ(conn->local_ip, 0x0a020304u);
    ASSERT_NE(dns_queue, nullptr);
    // The answer to kind 51 queues a follow-up of kind 52, which looks the new address up in
    // reverse to get the host name.
    EXPECT_EQ(dns_queue->kind, 52);
    answer(task_of("10.2.3.4"));
    EXPECT_STREQ(conn->local_host, "me.example");  // cut at its first blank
    EXPECT_EQ(dns_queue, nullptr);
}

TEST_F(Dns, ScriptSocketAndDccKindsGoToTheirOwners)
{
    ScriptSocket *sock = ssock_create();
    buf_copy(sock->name, "s");
    buf_copy(sock->ip, "localhost");
    sock->port = 80;
    sock->state = 3;
    sock->read_request = 4;
    sock->connection = conn;
    // The second argument carries the socket's name. The answer replaces the host name in sock->ip
    // with the address, clears read_request and opens a socket to port 80.
    dns_lookup_start(status(), "s", "localhost", 0, 4);
    answer(task_of("localhost"));
    EXPECT_STREQ(sock->ip, "127.0.0.1");
    EXPECT_EQ(sock->read_request, 0);
    ASSERT_NE(sock->socket, SOCKET_NONE);
    EXPECT_EQ(net().sockets[(intptr_t)sock->socket].peer_port, 80);
    ssock_free_all();
    // A DCC chat waiting for its peer's address ends when the name does not resolve.
    DccChatSession *chat = dcc_chat_create();
    chat->hwnd = status();
    chat->conn = conn;
    chat->state = 2;
    chat->server_step = 1;
    buf_copy(chat->peer_address, "peer.example");
    dns_lookup_start(status(), "", "peer.example", 0, 7);
    answer(task_of("peer.example"), 11001);
    // The failed chat is marked as ending but its record still exists, so its fields may be read
    // until dcc_records_free_all.
    ASSERT_TRUE(dcc_chat_is_valid(chat));
    EXPECT_EQ(0, chat->state);
    EXPECT_EQ(1, chat->ending);
    dcc_records_free_all();
}

// An answer whose event cancels its own request is done with the buffer: nothing waits.
TEST_F(Dns, ARequestCancelledByItsOwnAnswerIsNotKeptForAnotherAnswer)
{
    dns_lookup_start(status(), "", "a.example", 0, 1);
    intptr_t task = task_of("a.example");
    // The cancel comes from inside the answer, when the system has finished writing. A cancel
    // before the answer has to keep the buffer; this one must not, as no further answer would come
    // to release it.
    fake().on_event = [](ServerConnection *, const char *) { dns_cancel_all(); };
    answer(task);
    EXPECT_EQ(dns_queue, nullptr);
    EXPECT_EQ(dns_cancelled, nullptr);
    EXPECT_FALSE(net().lookups[task].cancelled);  // the finished lookup is not cancelled
}

TEST_F(Dns, TheFrameHandsAnswersToTheQueue)
{
    dns_lookup_start(status(), "", "localhost", 0, 1);
    LRESULT result = -1;
    frame_on_private(MSG_DNS_ANSWER, (WPARAM)task_of("localhost"), 0, &result);
    EXPECT_EQ(dns_queue, nullptr);
    EXPECT_EQ(fake().events, std::vector<std::string>{"DNS 0"});
}

}  // namespace
