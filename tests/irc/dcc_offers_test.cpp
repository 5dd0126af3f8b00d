// DCC offers received over CTCP: the records they make, the answers they send, and hostile
// offers refused with a message and no record left behind.
#include "core/lock.h"
#include "irc/channel_fixture.h"

#include "irc/helpers.h"
#include "core/settings.h"
#include "net/net_fixture.h"
#include "net/netsettings.h"
#include "net/services.h"

namespace {

int dcc_strings(int lang, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 1603: text = "1603 ignored chat %s"; break;
    case 1605: text = "1605 refused chat %s"; break;
    case 1606: text = "1606 invalid chat %s"; break;
    case 1607: text = "1607 ignored send %s"; break;
    case 1608: text = "1608 refused send %s"; break;
    case 1609: text = "1609 invalid send %s"; break;
    case 1610: text = "1610 invalid resume %s"; break;
    case 1611: text = "1611 invalid accept %s"; break;
    case 1612: text = "1612 refused %s %s"; break;
    default: return channel_strings(lang, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

struct DccOffers : ChannelTest {
    void SetUp() override
    {
        ChannelTest::SetUp();
        res_set_string_loader(dcc_strings);
        buf_copy(conn->nick, "alice");
        dcc_records_free_all();
        // The file-type filter has tests of its own; here it lets every offer through.
        option_set(OPT_DCC_IGNORE_OPTION, 0);
    }
    void TearDown() override
    {
        dcc_records_free_all();
        ChannelTest::TearDown();
    }
    void offer(const std::string &body, const char *target = "alice")
    {
        std::string raw = std::string(":bob!~bob@127.0.0.1 PRIVMSG ") + target + " :\001" + body + "\001";
        line(raw.c_str());
    }
    int gets()
    {
        int n = 0;
        for (DccGet *g = dcc_gets; g; g = g->next)
            n++;
        return n;
    }
    std::vector<std::string> status_texts()
    {
        std::vector<std::string> out;
        for (const std::string &p : fake().prints)
            if (p.rfind(status, 0) == 0)
                out.push_back(p.substr(status.size()));
        return out;
    }
    int posted(UINT message)
    {
        int n = 0;
        for (const auto &p : fake().posts)
            n += p[0] == (intptr_t)message;
        return n;
    }
};

TEST_F(DccOffers, ASendOfferMakesAnOfferedGet)
{
    offer("DCC SEND \"my file.txt\" 3232235777 5000 100");
    ASSERT_EQ(1, gets());
    DccGet *g = dcc_gets;
    EXPECT_STREQ("my file.txt", g->offered_name);
    EXPECT_STREQ("my file.txt", g->file);
    EXPECT_STREQ("bob", g->nick);
    EXPECT_STREQ("~bob@127.0.0.1", g->address);
    EXPECT_STREQ("192.168.1.1", g->peer_address);
    EXPECT_EQ(5000, g->port);
    EXPECT_EQ(100.0, g->size);
    EXPECT_EQ(1, g->state);
    EXPECT_EQ(conn, g->conn);
    EXPECT_EQ(1, posted(0x8011));
    EXPECT_TRUE(status_texts().empty());
}

TEST_F(DccOffers, HostileSendOffersAreRefusedAndLeaveNothing)
{
    std::string long_quote = "DCC SEND \"a";
    for (int i = 0; i < 55; i++)
        long_quote += " w";
    long_quote += "\" 3232235777 5000 100";
    // A quoted name may end at word 50 (counted from DCC as 0), not at word 51.
    std::string to_word_50 = "DCC SEND \"a", to_word_51 = "DCC SEND \"a";
    for (int i = 3; i <= 50; i++)
        to_word_50 += " w";
    for (int i = 3; i <= 51; i++)
        to_word_51 += " w";
    to_word_50 += "\" 3232235777 5000 100";
    to_word_51 += "\" 3232235777 5000 100";
    std::string name_1023 = "DCC SEND " + std::string(1019, 'n') + ".txt 3232235777 5000 1";
    std::string name_1024 = "DCC SEND " + std::string(1020, 'n') + ".txt 3232235777 5000 1";
    std::string quoted_1024 = "DCC SEND \"" + std::string(500, 'n') + " " + std::string(519, 'n') + ".txt\" 3232235777 5000 1";
    std::string many = "DCC SEND f.txt 3232235777 5000 100";
    for (int i = 0; i < 120; i++)
        many += " 1";
    struct Case {
        std::string body;
        int gets;           // records left
        const char *file;   // the get's local name when one is made
        double size;
    } cases[] = {
        {"DCC SEND a.txt 3232235777 19 100", 0, nullptr, 0},
        {"DCC SEND a.txt 3232235777 65555 100", 0, nullptr, 0},
        {"DCC SEND \"my file.txt 3232235777 5000 100", 0, nullptr, 0},
        {"DCC SEND a.txt 4294967296 5000 100", 0, nullptr, 0},
        {"DCC SEND a.txt 99999999999999999999999 5000 100", 0, nullptr, 0},
        {"DCC SEND a.txt x 5000 100", 0, nullptr, 0},
        {"DCC SEND CON 3232235777 5000 100", 0, nullptr, 0},
        {"DCC SEND a.txt 3232235777 5000 -5", 0, nullptr, 0},
        {"DCC SEND a.txt 3232235777 5000 1e999", 0, nullptr, 0},
        {"DCC SEND a.txt 3232235777 5000 1e300", 0, nullptr, 0},
        {"DCC SEND a.txt 3232235777 5000 -1e300", 0, nullptr, 0},
        {"DCC SEND a.txt 3232235777 5000 inf", 0, nullptr, 0},
        {"DCC SEND a.txt 3232235777 5000 nan", 0, nullptr, 0},
        {"DCC SEND a.txt 3232235777 5000 18014398509481984", 0, nullptr, 0},
        {"DCC SEND COM0 3232235777 5000 1", 0, nullptr, 0},
        {"DCC SEND lpt0.txt 3232235777 5000 1", 0, nullptr, 0},
        {"DCC SEND \"COM\xb9.bin\" 3232235777 5000 1", 0, nullptr, 0},
        {"DCC SEND \"lpt\xc2\xb3\" 3232235777 5000 1", 0, nullptr, 0},
        {"DCC SEND a.txt 3232235777", 0, nullptr, 0},
        {"DCC SEND a.txt", 0, nullptr, 0},
        {"DCC SEND \"\" 3232235777 5000 1", 0, nullptr, 0},
        {"DCC SEND c:\\x\\ 3232235777 5000 1", 0, nullptr, 0},
        {long_quote, 0, nullptr, 0},
        {"DCC SEND con.txt 3232235777 5000 1", 0, nullptr, 0},
        {"DCC SEND a.txt +3232235777 5000 1", 0, nullptr, 0},
        {"DCC SEND a.txt 3232235777 18446744073709617171 1", 0, nullptr, 0},  // 19 in its low 16 bits
        {"DCC SEND c:\\x\\evil.txt 3232235777 5000 1", 1, "evil.txt", 1},
        // The name starts after the last colon too: no stream of another file is written.
        {"DCC SEND a.txt:evil.bin 3232235777 5000 1", 1, "evil.bin", 1},
        {"DCC SEND c:evil.bin 3232235777 5000 1", 1, "evil.bin", 1},
        {"DCC SEND a.txt 3232235777 5000 9007199254740992", 1, "a.txt", 9007199254740992.0},
        {"DCC SEND com10.txt 3232235777 5000 1", 1, "com10.txt", 1},
        {"DCC SEND .. 3232235777 5000 1", 1, "_", 1},
        {"DCC SEND \"a<b>|c?.txt\" 3232235777 5000 1", 1, "a_b__c_.txt", 1},
        {"DCC SEND ../../etc/passwd 3232235777 5000 1", 1, "passwd", 1},
        {"DCC SEND a.txt 3232235777 5000", 1, "a.txt", -1},
        {"DCC SEND a.txt 3232235777 5000 x", 1, "a.txt", 0},
        {"DCC SEND a.txt 3232235777 5000 5000000000", 1, "a.txt", 5000000000.0},
        {"DCC TSEND a.txt 3232235777 5000 7", 1, "a.txt", 7},
        {many, 1, "f.txt", 100},
        {to_word_50, 1, nullptr, 100},
        {name_1023, 1, nullptr, 1},
        {to_word_51, 0, nullptr, 0},
        {name_1024, 0, nullptr, 0},
        {quoted_1024, 0, nullptr, 0},
        {"DCC SEND a.txt 3232235777 5000 0", 1, "a.txt", 0},
        {"DCC SEND \"a.txt 3232235777 5000 0\"", 0, nullptr, 0},  // the whole rest is the name
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        dcc_records_free_all();
        fake().prints.clear();
        offer(c.body);
        ASSERT_EQ(c.gets, gets());
        if (c.gets) {
            if (c.file) {
                EXPECT_STREQ(c.file, dcc_gets->file);
            }
            EXPECT_EQ(c.size, dcc_gets->size);
            EXPECT_TRUE(status_texts().empty());
        } else {
            EXPECT_EQ(std::vector<std::string>{"1609 invalid send bob"}, status_texts());
        }
    }
}

// A token with a port that answers no waiting send of ours is a new offer that keeps it;
// one that answers a waiting send (another connection's does not count) makes no get.
TEST_F(DccOffers, ATokenWithAPortAnswersOnlyAWaitingSend)
{
    offer("DCC SEND f.bin 2130706433 6000 300 9");
    ASSERT_EQ(1, gets());
    EXPECT_EQ(9, dcc_gets->token);
    EXPECT_EQ(6000, dcc_gets->port);
    EXPECT_EQ(300.0, dcc_gets->size);
    dcc_records_free_all();
    DccSend *s = dcc_send_create();
    buf_copy(s->nick, "BOB");
    s->conn = conn;
    s->state = 2;  // already sending: not waiting
    s->token = 9;
    offer("DCC SEND f.bin 2130706433 6000 300 9");
    EXPECT_EQ(1, gets());
    EXPECT_EQ(0, s->port);
    EXPECT_TRUE(status_texts().empty());
}

TEST_F(DccOffers, IgnoredOffersLeaveNoTrace)
{
    offer("DCC SEND a.txt 3232235777 5000 1", "#test");
    fake().halt.insert("CTCP");
    offer("DCC SEND a.txt 3232235777 5000 1");
    offer("DCC CHAT chat 3232235777 5000");
    EXPECT_EQ(0, gets());
    EXPECT_EQ(nullptr, dcc_chats);
    EXPECT_TRUE(status_texts().empty());
    // The option that ignores offers says so.
    fake().halt.clear();
    option_set(OPT_DCC_SEND_REQUESTS, 2);
    offer("DCC SEND a.txt 3232235777 5000 1");
    EXPECT_EQ(std::vector<std::string>{"1607 ignored send bob"}, status_texts());
    EXPECT_EQ(0, gets());
}

// The options lock drops what it forbids without a word, after the ctcp event has run: its
// chat-and-query bit takes chats (also the ignoring option's message), its get bit file offers.
TEST_F(DccOffers, TheOptionsLockDropsTheOffersItForbids)
{
    struct Case {
        int flags;
        const char *body;
        int chats, gets;
    } cases[] = {
        {LOCK_NO_CHAT, "DCC CHAT chat 2130706433 6000", 0, 0},
        {LOCK_NO_CHAT, "DCC SEND a.txt 3232235777 5000 1", 0, 1},
        {LOCK_NO_GET, "DCC SEND a.txt 3232235777 5000 1", 0, 0},
        {LOCK_NO_GET, "DCC TSEND a.txt 3232235777 5000 1", 0, 0},
        {LOCK_NO_GET, "DCC CHAT chat 2130706433 6000", 1, 0},
        {LOCK_NO_GET | LOCK_NO_CHAT, "DCC SEND bad 1 19", 0, 0},  // dropped before it is checked
        {0x4 | 0x10, "DCC SEND a.txt 3232235777 5000 1", 0, 1},  // sends and the file server are other bits
    };
    const int saved = lock_flags;
    for (int ignoring : {0, 2}) {
        option_set(OPT_DCC_CHAT_REQUESTS, ignoring);
        option_set(OPT_DCC_SEND_REQUESTS, ignoring);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.body) + " flags " + std::to_string(c.flags) + " option " +
                         std::to_string(ignoring));
            dcc_records_free_all();
            fake().prints.clear();
            fake().posts.clear();
            fake().events.clear();
            lock_flags = c.flags;
            offer(c.body);
            lock_flags = saved;
            int chats = 0;
            for (DccChatSession *s = dcc_chats; s; s = s->next)
                chats++;
            EXPECT_EQ(ignoring ? 0 : c.chats, chats);
            EXPECT_EQ(ignoring ? 0 : c.gets, gets());
            EXPECT_EQ(ignoring ? 0 : c.chats + c.gets, (int)fake().posts.size());
            // Only an offer the lock lets through reaches the ignoring option's message.
            EXPECT_EQ(ignoring ? (size_t)(c.chats + c.gets) : 0u, status_texts().size());
            int ctcp = 0;
            for (const std::string &e : fake().events)
                ctcp += e.rfind("CTCP", 0) == 0;
            EXPECT_LT(0, ctcp);
        }
    }
}

TEST_F(DccOffers, ChatOffersAndOurOwnPassiveOffer)
{
    offer("DCC CHAT chat 2130706433 6000");
    ASSERT_NE(nullptr, dcc_chats);
    EXPECT_EQ(5, dcc_chats->state);
    EXPECT_STREQ("127.0.0.1", dcc_chats->peer_address);
    EXPECT_EQ(1, posted(0x801E));
    // Three live sessions with bob: a fourth offer is refused.
    offer("DCC CHAT chat 2130706433 6001");
    offer("DCC CHAT chat 2130706433 6002");
    offer("DCC CHAT chat 2130706433 6003");
    EXPECT_EQ(std::vector<std::string>{"1605 refused chat bob"}, status_texts());
    int sessions = 0;
    for (DccChatSession *s = dcc_chats; s; s = s->next)
        sessions++;
    EXPECT_EQ(3, sessions);

    // Bob answers our passive offer: our waiting session connects.
    dcc_records_free_all();
    DccChatSession *ours = dcc_chat_create();
    buf_copy(ours->nick, "Bob");
    ours->conn = conn;
    ours->state = 1;
    ours->own_token = 9;
    net() = FakeNet();
    net_set_seam(fake_net_seam());
    offer("DCC CHAT chat 2130706433 6000 9");
    EXPECT_EQ(ours, dcc_chats);
    EXPECT_EQ(nullptr, ours->next);
    EXPECT_EQ(2, ours->state);
    EXPECT_EQ(6000, ours->port);
    EXPECT_EQ(6000, net().sockets[(intptr_t)ours->socket].peer_port);
    dcc_records_free_all();
    net_set_seam(engine_net_seam());
    // Bad chat offers.
    fake().prints.clear();
    offer("DCC CHAT chat 4294967296 6000");
    offer("DCC CHAT chat 2130706433 19");
    offer("DCC CHAT chat 2130706433");
    EXPECT_EQ((std::vector<std::string>{"1606 invalid chat bob", "1606 invalid chat bob", "1606 invalid chat bob"}),
              status_texts());
}

TEST_F(DccOffers, ResumeAndAccept)
{
    DccSend *s = dcc_send_create();
    buf_copy(s->nick, "bob");
    buf_copy(s->file, "our file.txt");
    s->conn = conn;
    s->state = 1;
    s->port = 5000;
    option_set(OPT_DCC_SEND_OFFER_SWITCH, 1);
    offer("DCC RESUME other.txt 5000 1000");
    EXPECT_EQ("PRIVMSG bob :\001DCC ACCEPT \"our_file.txt\" 5000 1000\001\n", fake().sent);
    EXPECT_EQ(1000.0, s->resume_position);
    // A passive send answers with port 0 and its token; a large position prints whole.
    s->port = 0;
    s->token = 7;
    fake().sent.clear();
    offer("DCC RESUME \"other file.txt\" 0 5000000000 7");
    EXPECT_EQ("PRIVMSG bob :\001DCC ACCEPT \"our_file.txt\" 0 5000000000 7\001\n", fake().sent);
    // No matching send: ignored without a word. A negative or out-of-range position is
    // invalid, matched or not. Nothing is sent.
    fake().sent.clear();
    offer("DCC RESUME x 4000 10");
    EXPECT_TRUE(status_texts().empty());
    offer("DCC RESUME x 0 -10 7");
    EXPECT_EQ(0.0, s->resume_position);
    offer("DCC RESUME x 4000 -10");
    offer("DCC RESUME x 0 1e300 7");
    offer("DCC RESUME x 0 nan 7");
    EXPECT_EQ("", fake().sent);
    EXPECT_EQ(0.0, s->resume_position);
    EXPECT_EQ(std::vector<std::string>(4, "1610 invalid resume bob"), status_texts());

    // ACCEPT for our resume request; an unmatched one says nothing.
    DccGet *g = dcc_get_create();
    buf_copy(g->nick, "bob");
    g->conn = conn;
    g->state = 3;
    g->port = 5000;
    g->resume_position = 1000;
    fake().prints.clear();
    offer("DCC ACCEPT file.txt 5000 999");
    EXPECT_EQ(3, g->state);
    EXPECT_TRUE(status_texts().empty());
    // The matching one connects the get: with no usable address it ends at once, failed.
    offer("DCC ACCEPT 5000 1000");  // no file name
    EXPECT_EQ(0, g->state);
    EXPECT_TRUE(g->failed);
}

TEST_F(DccOffers, AChatOfferToOurOwnOfferConnectsWithoutAsking)
{
    DccChatSession *ours = dcc_chat_create();
    buf_copy(ours->nick, "bob");
    ours->conn = conn;
    ours->state = 1;
    ours->own_token = 4;
    ours->socket = 77;
    // A token we never gave: a new passive offer that carries it, our offer taken over.
    offer("DCC CHAT chat 2130706433 0 5");
    EXPECT_EQ(ours, dcc_chats);
    EXPECT_EQ(nullptr, ours->next);
    EXPECT_EQ(4, ours->state);
    EXPECT_EQ(0, ours->own_token);
    EXPECT_EQ(5, ours->peer_token);
    EXPECT_EQ((uintptr_t)-1, ours->socket);
    EXPECT_STREQ("~bob@127.0.0.1", ours->address_text);
    EXPECT_EQ(1, posted(0x801E));
    // Offers to a channel are dropped.
    offer("DCC CHAT chat 2130706433 6000", "#test");
    EXPECT_EQ(nullptr, ours->next);
    EXPECT_TRUE(status_texts().empty());
}

TEST_F(DccOffers, FileTypesTrustAndTheEventsChoice)
{
    // The file-type filter refuses the type unless the sender is trusted, asked with the
    // sender's full address.
    option_set(OPT_DCC_IGNORE_OPTION, 1);
    TextLine *saved_accept = settings_dcc_accept, *saved_trusted = dcc_trusted_list;
    settings_dcc_accept = list_append(nullptr, "*.txt", 0);
    dcc_trusted_list = list_append(nullptr, "bob!~bob@127.0.0.1", 0);
    offer("DCC SEND run.exe 3232235777 5000 10");
    EXPECT_EQ(std::vector<std::string>{"1612 refused bob run.exe"}, status_texts());
    EXPECT_EQ(0, gets());
    option_set(OPT_DCC_TRUSTED_ONLY, 1);
    offer("DCC SEND run.exe 3232235777 5000 10");
    EXPECT_EQ(1, gets());
    list_free(&settings_dcc_accept);
    list_free(&dcc_trusted_list);
    settings_dcc_accept = saved_accept;
    dcc_trusted_list = saved_trusted;
    option_set(OPT_DCC_IGNORE_OPTION, 0);
    option_set(OPT_DCC_TRUSTED_ONLY, 0);
    dcc_records_free_all();

    // A script chooses another path during the event, or rejects the offer.
    static int reject;
    static IrcSeam seam = *fake_seam();
    seam.event_fire = [](ServerConnection *c, Window *w, ServerLine *l, const char *name, int n, int phase,
                         int *halted, EventExtra *extra) {
        if (l && l->dcc_file) {
            if (reject)
                l->dcc_reject = 1;
            free(l->dcc_file);
            l->dcc_file = strdup("d:\\mine\\x.txt");
        }
        return fake_seam()->event_fire(c, w, l, name, n, phase, halted, extra);
    };
    irc_set_seam(&seam);
    reject = 0;
    offer("DCC SEND a.txt 3232235777 5000 10");
    ASSERT_EQ(1, gets());
    EXPECT_EQ(1, dcc_gets->folder_chosen);
    EXPECT_STREQ("d:\\mine\\", dcc_gets->folder);
    EXPECT_STREQ("a.txt", dcc_gets->file);
    dcc_records_free_all();
    reject = 1;
    offer("DCC SEND a.txt 3232235777 5000 10");
    EXPECT_EQ(0, gets());
    // The proposal given back in another case is the same path: the rules still choose.
    seam.event_fire = [](ServerConnection *c, Window *w, ServerLine *l, const char *name, int n, int phase,
                         int *halted, EventExtra *extra) {
        if (l && l->dcc_file)
            for (char *p = l->dcc_file; *p; p++)
                *p = (char)toupper((unsigned char)*p);
        return fake_seam()->event_fire(c, w, l, name, n, phase, halted, extra);
    };
    reject = 0;
    offer("DCC SEND a.txt 3232235777 5000 10");
    ASSERT_EQ(1, gets());
    EXPECT_EQ(0, dcc_gets->folder_chosen);
    irc_set_seam(fake_seam());
}

TEST_F(DccOffers, ABurstOfOffersLeaksNothing)
{
    for (int i = 0; i < 200; i++)
        offer("DCC SEND \"f " + std::to_string(i) + ".txt\" 3232235777 " + std::to_string(1024 + i) +
              (i % 2 ? " -1" : " 10"));
    // One sender has at most a few offers waiting; the rest are refused and leave nothing.
    EXPECT_EQ(DCC_GET_MAX_PER_NICK, gets());
}

}  // namespace
