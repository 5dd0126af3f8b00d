// A fake network behind the network seam: sockets with their bound address and port, ports
// that are taken, the system's TCP table, lookups that answer when the test says, and the
// frame messages posted; plus a connection (the engine fixture) for the commands to run in.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "irc/engine_fixture.h"
#include "net/dns.h"
#include "net/netseam.h"
#include "net/ports.h"

// One socket as the fake sees it. Closing only sets a flag, so a test can still read what was sent
// after the code under test has closed the socket. The seam functions find records with
// operator[], which means that a handle never handed out gets a fresh, open record instead of an
// error.
struct FakeSocket {
    int udp = 0;
    uint32_t ip = 0;
    int port = -1;  // -1 unbound
    int listening = 0;
    int closed = 0;
    uint32_t peer_ip = 0;
    int peer_port = 0;
    std::string sent;
    std::deque<std::string> incoming;  // chunks (datagrams for UDP); empty: would block
    int peer_closed = 0;               // recv answers 0 when the chunks are used up
    int recv_error = 0;                // recv fails with this error
    std::vector<std::string> datagrams_sent;  // "ip:port data"
};

// A lookup in progress. The buffer belongs to the caller and is never written here; its address is
// the key by which lookup_result finds the record again.
struct FakeLookup {
    std::string host;   // the name, or the dotted address of a reverse lookup
    int reverse = 0;
    char *buffer = nullptr;
    int cancelled = 0;
};

struct FakeNet {
    // Shared by socket_create and accept, and handles are not reused within a test. Reading it
    // before an accept therefore tells which handle the accepted client will get.
    intptr_t next_socket = 100;
    std::map<intptr_t, FakeSocket> sockets;
    std::set<int> busy_ports;          // binding to them fails
    std::set<uint32_t> foreign_ips;    // binding to these addresses fails
    std::vector<std::pair<std::string, int>> binds;  // "address", port of every bind
    int create_fails = 0;
    int next_ephemeral = 50000;
    int table_present = 1;
    int table_lookups = 0;
    int table_reads = 0;               // readings of the whole table
    unsigned long table_size_answer = 122;
    std::vector<int> table_ports;
    std::vector<std::vector<intptr_t>> posts;
    // Set by a failing accept, send, recv or recv_from and left alone by their successes, so it
    // means something only right after a failure. bind and connect return their error directly
    // instead.
    int last_error = 10035;
    int connect_error = 0;
    int accept_fails = 0;
    std::deque<std::pair<uint32_t, int>> pending_accepts;  // peers waiting on a listener
    intptr_t next_handle = 0x100;
    std::map<intptr_t, FakeLookup> lookups;
    int lookup_refuses = 0;
    // Answers of host names: the official name and its addresses.
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> hosts;
    // Keyed by the handle as decimal text, such as "100". The limit holds for each call and is not
    // used up: with 5, a message of 12 bytes goes out as 5, 5 and 2.
    std::map<std::string, int> send_limit;  // per socket name: bytes a send takes, -1 would block
};

inline FakeNet &net()
{
    static FakeNet n;
    return n;
}

inline std::string net_text(uint32_t ip)
{
    char text[32];
    net_ip_text(ip, text, sizeof text);
    return text;
}

// Works in two calls: with no buffer, or one too small, it stores the needed size and returns
// table_size_answer; with enough room it fills the table and returns 0. Only the filling call
// counts in table_reads.
inline unsigned long QUIB_CALLBACK fake_tcp_table(void *table, unsigned long *size, int)
{
    FakeNet &n = net();
    // One count word of 4 bytes, then five words of 4 bytes for each row: two ports need 4 + 2 *
    // 20 = 44.
    unsigned long need = (unsigned long)(4 + n.table_ports.size() * 20);
    if (!table || *size < need) {
        *size = need;
        return n.table_size_answer;
    }
    n.table_reads++;
    uint32_t *words = static_cast<uint32_t *>(table);
    words[0] = (uint32_t)n.table_ports.size();
    for (size_t i = 0; i < n.table_ports.size(); i++) {
        uint32_t p = (uint32_t)n.table_ports[i];
        uint32_t *row = words + 1 + i * 5;
        row[0] = 11;  // TIME_WAIT
        row[1] = 0x0100007f;
        // The port stands in network byte order in the low 16 bits: 6667 is 0x1A0B and is stored
        // as 0x0B1A.
        row[2] = ((p & 0xff) << 8) | (p >> 8);
        row[3] = 0;
        row[4] = 0;
    }
    return 0;
}

// Built once and shared by the tests. The functions capture nothing and reach their state through
// net(), so replacing that state is enough to start afresh.
inline const NetSeam *fake_net_seam()
{
    static NetSeam s = [] {
        NetSeam t{};
        // Messages are recorded, not delivered; a test that wants the effect calls the handler
        // itself.
        t.post = [](UINT m, WPARAM w, LPARAM l) { net().posts.push_back({(intptr_t)m, (intptr_t)w, (intptr_t)l}); };
        t.socket_create = [](int udp) -> intptr_t {
            FakeNet &n = net();
            if (n.create_fails)
                return -1;
            intptr_t s = n.next_socket++;
            n.sockets[s].udp = udp;
            return s;
        };
        t.bind = [](intptr_t sock, uint32_t ip, int port) {
            FakeNet &n = net();
            // Recorded before the checks, so refused attempts show up in binds too.
            n.binds.push_back({ip ? net_text(ip) : "*", port});
            if (n.foreign_ips.count(ip) || (port && n.busy_ports.count(port)))
                return 10048;
            // An open socket of the same protocol holds its port whatever address it was bound to,
            // while UDP and TCP may share a number. Closed sockets no longer count.
            for (auto &kv : n.sockets)
                if (!kv.second.closed && kv.second.port == port && port && kv.second.udp == n.sockets[sock].udp)
                    return 10048;
            FakeSocket &f = n.sockets[sock];
            f.ip = ip;
            f.port = port ? port : n.next_ephemeral++;
            return 0;
        };
        t.listen = [](intptr_t sock, int) {
            net().sockets[sock].listening = 1;
            return 0;
        };
        // An unbound socket answers with zeros and still reports success. After a connect without
        // a bind the port is set but the address stays 0.
        t.local_name = [](intptr_t sock, uint32_t *ip, int *port) {
            FakeSocket &f = net().sockets[sock];
            if (f.port < 0) {
                *ip = 0;
                *port = 0;
                return 1;
            }
            *ip = f.ip;
            *port = f.port;
            return 1;
        };
        t.close = [](intptr_t sock) { net().sockets[sock].closed = 1; };
        t.find_tcp_table = []() -> NetTcpTableFn {
            net().table_lookups++;
            return net().table_present ? fake_tcp_table : nullptr;
        };
        // Asks for no events: readiness is never announced, so tests call the read, write and
        // accept handlers themselves.
        t.select = [](intptr_t, UINT, long) { return 0; };
        // The peer and the local port are stored before the result is given, so they can be
        // checked even when connect_error makes the call fail.
        t.connect = [](intptr_t sock, uint32_t ip, int port) {
            FakeSocket &f = net().sockets[sock];
            f.peer_ip = ip;
            f.peer_port = port;
            if (f.port < 0)
                f.port = net().next_ephemeral++;
            return net().connect_error;
        };
        // The listener's handle is ignored: all listeners draw from the one queue. A failure
        // leaves the queue as it was, so the peer can be accepted later.
        t.accept = [](intptr_t, uint32_t *ip, int *port) -> intptr_t {
            FakeNet &n = net();
            if (n.accept_fails || n.pending_accepts.empty()) {
                n.last_error = 10035;
                return -1;
            }
            auto peer = n.pending_accepts.front();
            n.pending_accepts.pop_front();
            intptr_t s = n.next_socket++;
            FakeSocket &f = n.sockets[s];
            f.peer_ip = *ip = peer.first;
            f.peer_port = *port = peer.second;
            f.port = 7000;
            return s;
        };
        t.send = [](intptr_t sock, const char *data, int length) {
            FakeNet &n = net();
            FakeSocket &f = n.sockets[sock];
            (void)f;
            int take = length;
            auto it = n.send_limit.find(std::to_string(sock));
            if (it != n.send_limit.end()) {
                if (it->second < 0) {
                    // -1 stands for a full connection, any other negative limit for a broken one.
                    n.last_error = it->second == -1 ? 10035 : 10054;
                    return -1;
                }
                if (it->second < take)
                    take = it->second;
            }
            n.sockets[sock].sent.append(data, (size_t)take);
            return take;
        };
        t.send_to = [](intptr_t sock, const char *data, int length, uint32_t ip, int port) {
            net().sockets[sock].datagrams_sent.push_back(net_text(ip) + ":" + std::to_string(port) + " " +
                                                          std::string(data, (size_t)length));
            return length;
        };
        t.recv = [](intptr_t sock, char *buffer, int size) {
            FakeNet &n = net();
            FakeSocket &f = n.sockets[sock];
            // The order matters: an error wins over queued data, and queued data is delivered
            // before the peer's close is seen.
            if (f.recv_error) {
                n.last_error = f.recv_error;
                return -1;
            }
            if (f.incoming.empty()) {
                if (f.peer_closed)
                    return 0;
                n.last_error = 10035;
                return -1;
            }
            std::string chunk = f.incoming.front();
            f.incoming.pop_front();
            // The rest goes back to the front, so a chunk of 10 bytes read 4 at a time comes as 4,
            // 4 and 2. Chunks are never joined, which lets a test decide where the stream is
            // split.
            if ((int)chunk.size() > size) {
                f.incoming.push_front(chunk.substr((size_t)size));
                chunk.resize((size_t)size);
            }
            memcpy(buffer, chunk.data(), chunk.size());
            return (int)chunk.size();
        };
        t.recv_from = [](intptr_t sock, char *buffer, int size, uint32_t *ip, int *port) {
            FakeNet &n = net();
            FakeSocket &f = n.sockets[sock];
            if (f.incoming.empty()) {
                n.last_error = 10035;
                return -1;
            }
            std::string d = f.incoming.front();
            f.incoming.pop_front();
            // Unlike recv, an oversized datagram is lost whole: it has already left the queue and
            // nothing is copied.
            if ((int)d.size() > size) {
                n.last_error = 10040;
                return -1;
            }
            memcpy(buffer, d.data(), d.size());
            net_parse_ip("127.0.0.1", ip);
            *port = 40000;
            return (int)d.size();
        };
        t.last_error = []() { return net().last_error; };
        // Only notes the question. The answer is worked out when lookup_result is called with the
        // same buffer, so a test may fill hosts after the lookup has begun.
        t.lookup_name = [](UINT, const char *host, char *buffer, int) -> HANDLE {
            FakeNet &n = net();
            if (n.lookup_refuses)
                return nullptr;
            intptr_t h = n.next_handle++;
            n.lookups[h] = FakeLookup{host, 0, buffer, 0};
            return (HANDLE)h;
        };
        t.lookup_address = [](UINT, uint32_t ip, char *buffer, int) -> HANDLE {
            FakeNet &n = net();
            if (n.lookup_refuses)
                return nullptr;
            intptr_t h = n.next_handle++;
            n.lookups[h] = FakeLookup{net_text(ip), 1, buffer, 0};
            return (HANDLE)h;
        };
        t.lookup_cancel = [](HANDLE task) { net().lookups[(intptr_t)task].cancelled = 1; };
        // The fake host entry is the asked text: its answer comes from hosts.
        t.lookup_result = [](const char *buffer, char *name, int name_size, uint32_t *addresses, int max) {
            // Cleared first, so an unknown buffer or host leaves an empty name along with the
            // count 0.
            name[0] = 0;
            for (auto &kv : net().lookups) {
                if (kv.second.buffer != buffer)
                    continue;
                auto it = net().hosts.find(kv.second.host);
                if (it == net().hosts.end())
                    return 0;
                buf_copy(name, name_size, it->second.first.c_str());
                int count = 0;
                // An address that does not parse is skipped and the next one takes its slot; the
                // check against max comes first, so nothing is written past the array.
                for (const std::string &a : it->second.second)
                    if (count < max && net_parse_ip(a.c_str(), &addresses[count]))
                        count++;
                return count;
            }
            return 0;
        };
        // Borrowed from the engine's fake, so lines printed through this seam are handled by the
        // same function as the engine's own.
        t.print_line = fake_seam()->print_line;
        t.event_fire = fake_seam()->event_fire;
        return t;
    }();
    return &s;
}

struct NetTest : EngineTest {
    void SetUp() override
    {
        // Must come first: the window record below needs conn and its status window.
        EngineTest::SetUp();
        net() = FakeNet();
        net_set_seam(fake_net_seam());
        net_port_table_forget();
        net_ports_dcc = 1;
        net_ports_other = 0;
        net_ports_random = 0;
        net_ports_bind = 0;
        net_bind_address[0] = 0;
        // The status window as a record, so that the connection is found by it.
        fake_window_record("Status Window", WIN_KIND_STATUS, 0, conn)->hwnd = conn->status_window;
    }
    void TearDown() override
    {
        // Ends only because freeing a record also takes it off win_list.
        while (win_list)
            win_free_record(win_list);
        // The fake's task numbers start again in the next test.
        dns_cancel_all();
        dns_free_cancelled();
        // After the lookups are dropped, so that whatever those calls ask of the seam still meets
        // the fake.
        net_set_seam(nullptr);
        net_port_table_forget();
        net_ports_bind = 0;
        net_bind_address[0] = 0;
        EngineTest::TearDown();
    }
    // Counts accepted clients as well as created sockets; a server link held by the engine's own
    // fake is not among them.
    int open_sockets()
    {
        int n = 0;
        for (auto &kv : net().sockets)
            n += !kv.second.closed;
        return n;
    }
};
