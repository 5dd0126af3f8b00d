// The port search, binding, the TCP table, $portfree and /bindip against a fake network.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/random.h"
#include "core/ini.h"
#include "core/settings_folder.h"
#include "core/temp_name.h"
#include "display/print.h"
#include "extensions/services.h"
#include "identifiers/services.h"
#include "net/services.h"
#include "net_fixture.h"
#include "script/records.h"
#include "script/services.h"

namespace {

// The port search runs on the fake network of NetTest. busy_ports makes a bind fail, table_ports
// fills the TCP table, and binds lists each attempt in order as address and port. The last
// argument of net_open_port_in_range is 1 for DCC sockets and 0 for others, which follow
// net_ports_other. The argument before it decides what happens when the range is used up: 2 gives
// -1.
struct Ports : NetTest {};

// Seeds the generator so that its next value picks offset within n; the seeds are
// searched, then set again so the search itself uses that value.
void seed_for_offset(int n, int offset)
{
    for (int s1 = 1; s1 < 200; s1++) {
        rand_seed(s1, 7);
        if ((long long)rand_next() % n == offset) {
            rand_seed(s1, 7);
            return;
        }
    }
    // FAIL leaves only this helper. The test that called it runs on, already marked as failed.
    FAIL() << "no seed";
}

TEST_F(Ports, RandomStartHeldByADccChatWrapsToTheFirstPort)
{
    DccChatSession chat{};
    chat.state = 3;
    chat.local_port = 1026;
    dcc_chats = &chat;
    net_ports_random = 1;
    // The range has 3 ports, so offset 2 starts the search at 1024 + 2 = 1026, the port the chat
    // holds. The next step passes the end of the range and goes on at 1024.
    seed_for_offset(3, 2);
    int port = 0;
    intptr_t s = net_open_port_in_range(1024, 1026, &port, NET_KIND_LISTEN, 1, 1);
    // Cleared before the ASSERT, which returns from the test when it fails and would leave the
    // global list pointing at a local variable.
    dcc_chats = nullptr;
    ASSERT_NE(s, -1);
    EXPECT_EQ(port, 1024);
    ASSERT_EQ(net().binds.size(), 1u);  // 1026 skipped without a bind
    EXPECT_EQ(net().sockets[s].listening, 1);
}

TEST_F(Ports, RecordsOfEveryKindAreSkippedAndClosedOnesAreNot)
{
    DccSend send{};
    send.state = 1;
    send.local_port = 2000;
    DccGet get{};
    get.state = 4;
    get.local_port = 2001;
    DccChatSession closed{};
    // State 0 marks a chat that is over, so its port counts as free. 2000, 2001 and 2002 are held
    // by the send, the get and the script socket, which makes 2003 the first port to be tried.
    closed.state = 0;
    closed.local_port = 2003;
    ScriptSocket sock{};
    sock.bind_port = 2002;
    dcc_sends = &send;
    dcc_gets = &get;
    dcc_chats = &closed;
    script_sockets = &sock;
    int port = 0;
    intptr_t s = net_open_port_in_range(2000, 2010, &port, NET_KIND_LISTEN, 2, 1);
    dcc_sends = nullptr;
    dcc_gets = nullptr;
    dcc_chats = nullptr;
    script_sockets = nullptr;
    ASSERT_NE(s, -1);
    EXPECT_EQ(port, 2003);
}

TEST_F(Ports, The51stFailedAttemptEndsTheSearch)
{
    for (int p = 3000; p <= 3200; p++)
        net().busy_ports.insert(p);
    int port = 0;
    EXPECT_EQ(net_open_port_in_range(3000, 3200, &port, NET_KIND_LISTEN, 2, 1), -1);
    // Each port from 3000 on is busy, so the attempts run from 3000 to 3050, which is 51 of them,
    // although the range goes on to 3200.
    EXPECT_EQ(net().binds.size(), 51u);
    EXPECT_EQ(net().binds.back().second, 3050);
    // A search that fails must also close the socket it was trying to bind.
    EXPECT_EQ(open_sockets(), 0);
    // Any other mode falls back to a port the system picks.
    net().binds.clear();
    intptr_t s = net_open_port_in_range(3000, 3200, &port, NET_KIND_LISTEN, 0, 1);
    ASSERT_NE(s, -1);
    // The same 51 failures and then one bind to port 0. The caller gets the port that was really
    // assigned, 50000 from the fake, and not the 0 that was asked for.
    EXPECT_EQ(net().binds.size(), 52u);
    EXPECT_EQ(net().binds.back().second, 0);
    EXPECT_EQ(port, 50000);
    EXPECT_EQ(net().sockets[s].listening, 1);
}

TEST_F(Ports, OnePortRangeBusyWithRandomOn)
{
    // With a single port the random start can only be 4000, which the get holds. The search has to
    // notice that it is back where it began and end, with -1 in mode 2 and with a port outside the
    // range in mode 0.
    net_ports_random = 1;
    DccGet get{};
    get.state = 2;
    get.local_port = 4000;
    dcc_gets = &get;
    int port = 0;
    EXPECT_EQ(net_open_port_in_range(4000, 4000, &port, NET_KIND_LISTEN, 2, 1), -1);
    intptr_t s = net_open_port_in_range(4000, 4000, &port, NET_KIND_LISTEN, 0, 1);
    dcc_gets = nullptr;
    ASSERT_NE(s, -1);
    EXPECT_NE(port, 4000);
    EXPECT_NE(port, 0);
}

TEST_F(Ports, AnOutgoingSocketWithTheSearchAndBindingOffStaysUnbound)
{
    net_ports_other = 0;
    intptr_t s = net_open_port_in_range(1024, 5000, nullptr, NET_KIND_CLIENT, 0, 0);
    ASSERT_NE(s, -1);
    EXPECT_TRUE(net().binds.empty());
    // The fake keeps -1 for a socket that was never bound. The null port pointer shows that a
    // caller need not ask for the number.
    EXPECT_EQ(net().sockets[s].port, -1);
    // With a bind address in force it is bound to it, on any port.
    net_ports_bind = 1;
    buf_copy(net_bind_address, "127.0.0.1");
    s = net_open_port_in_range(1024, 5000, nullptr, NET_KIND_CLIENT, 0, 0);
    ASSERT_EQ(net().binds.size(), 1u);
    // Port 0 leaves the choice to the system: only the address matters here, and the range is
    // still not searched.
    EXPECT_EQ(net().binds[0], std::make_pair(std::string("127.0.0.1"), 0));
}

TEST_F(Ports, TheOtherSwitchPutsScriptAndServerSocketsOnTheRange)
{
    net_ports_other = 1;
    net().busy_ports.insert(20000);
    intptr_t s = net_open_port_in_range(20000, 20010, nullptr, NET_KIND_CLIENT, 0, 0);
    ASSERT_NE(s, -1);
    EXPECT_EQ(net().sockets[s].port, 20001);
    // The DCC switch does not count for other sockets.
    net_ports_other = 0;
    // Forgets the binds of the first search, so that the check below speaks only of the next call.
    net().binds.clear();
    net_open_port_in_range(20000, 20010, nullptr, NET_KIND_CLIENT, 0, 0);
    EXPECT_TRUE(net().binds.empty());
}

TEST_F(Ports, KindsOutsideTheThreeFailAtOnce)
{
    EXPECT_EQ(net_open_port_in_range(1024, 1030, nullptr, 3, 0, 1), -1);
    // The kind is checked before a socket is made, so there is nothing to close on this path.
    EXPECT_TRUE(net().sockets.empty());
}

TEST_F(Ports, APortOfTheTcpTableIsNotTried)
{
    net().table_ports = {5000, 5001};
    int port = 0;
    intptr_t s = net_open_port_in_range(5000, 5005, &port, NET_KIND_UDP, 2, 1);
    ASSERT_NE(s, -1);
    EXPECT_EQ(port, 5002);
    // 5000 and 5001 are passed over without a bind, so the first attempt is already 5002. The TCP
    // table is consulted even though the socket asked for is UDP.
    EXPECT_EQ(net().binds.size(), 1u);
    EXPECT_EQ(net().sockets[s].udp, 1);
}

TEST_F(Ports, TheTableCountsOnlyWhenItsSizeCallAnswers122)
{
    net().table_ports = {6000};
    EXPECT_EQ(net_port_in_tcp_table(6000), 1);
    EXPECT_EQ(net_port_in_tcp_table(6001), 0);
    // With any other answer the table counts as unreadable, and 6000, still listed in it, is no
    // longer found.
    net().table_size_answer = 0;
    EXPECT_EQ(net_port_in_tcp_table(6000), 0);
    // Three questions, one lookup: the function is kept once it has been found.
    EXPECT_EQ(net().table_lookups, 1);
}

TEST_F(Ports, AMissingTableFunctionIsLookedUpOnce)
{
    net().table_present = 0;
    net().table_ports = {6000};
    EXPECT_EQ(net_port_in_tcp_table(6000), 0);
    EXPECT_EQ(net_port_in_tcp_table(6000), 0);
    // A failed lookup is remembered as well. Until the end of the test the port then counts as not
    // in the table, although table_ports lists it.
    EXPECT_EQ(net().table_lookups, 1);
}

TEST_F(Ports, BindingToTheConfiguredOrGivenAddress)
{
    uint32_t foreign = 0;
    net_parse_ip("10.9.9.9", &foreign);
    net().foreign_ips.insert(foreign);
    struct Case {
        int bind_on;
        const char *configured, *given;
        int strict;
        int result;
        std::vector<std::string> tried;
    } cases[] = {
        {0, "127.0.0.1", nullptr, 0, 1, {"*"}},
        {1, "127.0.0.1", nullptr, 0, 1, {"127.0.0.1"}},
        {1, "", nullptr, 0, 1, {"*"}},
        {1, "10.9.9.9", nullptr, 0, 1, {"10.9.9.9", "*"}},
        {1, "127.0.0.*", nullptr, 0, 1, {"*"}},  // not an address: the wildcard, no message
        {0, "", "10.9.9.9", 1, 0, {"10.9.9.9"}},
        {0, "", "10.9.9.9", 0, 1, {"10.9.9.9", "*"}},
        {1, "10.9.9.9", "127.0.0.1", 1, 1, {"127.0.0.1"}},
    };
    // In the tried column "*" is the wildcard address. A given address wins over the configured
    // one and is used even with the switch off. If the chosen address is refused, a second bind
    // goes to the wildcard, unless strict is set: then the result is 0 after a single attempt.
    for (const Case &c : cases) {
        net_ports_bind = c.bind_on;
        buf_copy(net_bind_address, c.configured);
        net().binds.clear();
        intptr_t s = fake_net_seam()->socket_create(0);
        EXPECT_EQ(net_bind_port(s, 0, c.given, c.strict), c.result) << c.configured << " " << (c.given ? c.given : "-");
        std::vector<std::string> tried;
        for (auto &b : net().binds)
            tried.push_back(b.first);
        EXPECT_EQ(tried, c.tried) << c.configured << " " << (c.given ? c.given : "-");
        // The configured address is never swapped for the given one.
        EXPECT_STREQ(net_bind_address, c.configured);
    }
}

TEST_F(Ports, PortFreeNeedsBothATcpListenerAndAUdpSocket)
{
    EXPECT_EQ(net_port_is_free(7000), 1);
    // Both probing sockets are closed again, otherwise the question itself would occupy the port.
    EXPECT_EQ(open_sockets(), 0);
    net().table_ports = {7001};
    EXPECT_EQ(net_port_is_free(7001), 0);
    ScriptSocket sock{};
    sock.bind_port = 7002;
    script_sockets = &sock;
    EXPECT_EQ(net_port_is_free(7002), 0);
    script_sockets = nullptr;
    // A UDP socket holding the port: the TCP listener binds, the UDP socket does not.
    intptr_t udp = fake_net_seam()->socket_create(1);
    fake_net_seam()->bind(udp, 0, 7003);
    EXPECT_EQ(net_port_is_free(7003), 0);
    // The one socket left is the UDP socket of this test. The listener that did bind was closed
    // when the second probe failed.
    EXPECT_EQ(open_sockets(), 1);
}

// Runs /bindip through the script interpreter with a settings file of its own. The string loader
// supplies the two message texts, 970 for on and 971 for off, and the print hook collects what the
// command says instead of showing it.
struct BindIp : NetTest {
    std::filesystem::path folder;
    char saved_main[BUF_PATH];
    std::vector<std::string> said;
    // The print hook below captures nothing, so it finds the running fixture through this pointer.
    static BindIp *current;

    void SetUp() override
    {
        NetTest::SetUp();
        current = this;
        buf_copy(saved_main, settings_main_file);
        folder = std::filesystem::temp_directory_path() / temp_unique_name("bindip");
        std::filesystem::create_directories(folder);
        buf_copy(settings_main_file, (folder / "quib.ini").string().c_str());
        res_set_string_loader([](int, int id, char *out, int size) {
            const char *text = id == 970 ? "970 on %s" : id == 971 ? "971 off" : nullptr;
            if (!text)
                return 0;
            buf_copy(out, size, text);
            return (int)strlen(text);
        });
        script_print = [](HWND, const char *t, uint32_t) { current->said.push_back(t); };
    }
    void TearDown() override
    {
        // Must be put back before the fixture is destroyed: current still points at it, and a
        // later print would add to a vector that no longer exists.
        script_print = [](HWND w, const char *t, uint32_t c) { win_print_line(w, t, c); };
        buf_copy(settings_main_file, saved_main);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        NetTest::TearDown();
    }
    std::string file()
    {
        std::ifstream in(folder / "quib.ini", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void run(const std::string &text)
    {
        script_run_command(conn->status_window, text.c_str(), nullptr, 0, nullptr, nullptr, conn);
    }
};
BindIp *BindIp::current = nullptr;

TEST_F(BindIp, WordsSetTheSwitchAndTheAddressAndEveryCallSaves)
{
    struct Case {
        const char *command;
        int bind;
        const char *address;
        const char *said;
    } cases[] = {
        {"/bindip on 127.0.0.1", 1, "127.0.0.1", "970 on 127.0.0.1"},
        {"/bindip", 1, "127.0.0.1", "970 on 127.0.0.1"},
        {"/bindip off 10.0.0.2", 0, "10.0.0.2", "971 off"},
        {"/bindip on", 1, "10.0.0.2", "970 on 10.0.0.2"},
        {"/bindip 127.0.0.*", 1, "127.0.0.*", "970 on 127.0.0.*"},
        {"/bindip ON not-an-address", 1, "127.0.0.*", "970 on 127.0.0.*"},
        {"/bindip OFF", 0, "127.0.0.*", "971 off"},
    };
    for (const Case &c : cases) {
        said.clear();
        run(c.command);
        EXPECT_EQ(net_ports_bind, c.bind) << c.command;
        EXPECT_STREQ(net_bind_address, c.address) << c.command;
        ASSERT_EQ(said.size(), 1u) << c.command;
        EXPECT_EQ(said[0], c.said);
        std::string text = file();
        EXPECT_NE(text.find(std::string("bind=") + (c.bind ? "on" : "off")), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("address=") + c.address), std::string::npos) << text;
    }
    // Quietly: nothing printed, still saved.
    said.clear();
    run("/.bindip on 127.0.0.1");
    EXPECT_TRUE(said.empty());
    // The last row left bind=off in the file, so finding bind=on proves that the quiet call saved.
    EXPECT_NE(file().find("bind=on"), std::string::npos);
}

TEST_F(BindIp, LoadReadsTheFiveKeysWithTheirDefaults)
{
    std::ofstream(folder / "quib.ini") << "[ports]\nother=1\nrandom=ON\nbind=yes\naddress=127.0.0.1\n";
    // The file was written past the settings code, so a cached copy has to go before the load.
    ini_cache_drop_all();
    net_ports_load();
    // The file has no dcc key, so this is its default. random=ON shows that the case of the word
    // does not matter.
    EXPECT_EQ(net_ports_dcc, 1);
    EXPECT_EQ(net_ports_other, 1);
    EXPECT_EQ(net_ports_random, 1);
    EXPECT_EQ(net_ports_bind, 0);  // only "on" is on
    EXPECT_STREQ(net_bind_address, "127.0.0.1");
}

TEST_F(BindIp, PortFreeIdentifierAnswersTrueOrFalse)
{
    net().table_ports = {7100};
    char out[BUF_LINE];
    struct Case {
        // 7100 is in the TCP table. 0 and 70000 are no valid ports and give $false. 70000 must not
        // be cut to 16 bits, which would make it 4464, a port that is free here.
        const char *text, *value;
    } cases[] = {{"$portfree(7101)", "$true"}, {"$portfree(7100)", "$false"}, {"$portfree(0)", "$false"},
                 {"$portfree(70000)", "$false"}};
    for (const Case &c : cases) {
        buf_copy(out, c.text);
        // The text is evaluated in place: out holds the identifier before the call and its value
        // after it.
        script_eval_text(conn->status_window, out, nullptr, nullptr, 0, 0, 0, nullptr, conn);
        EXPECT_STREQ(out, c.value) << c.text;
    }
}

}  // namespace
