// Local ports and addresses: the [ports] settings, binding, the search for a free port of
// the configured range (which skips the ports DCC records and script sockets hold and the
// ports of the system's TCP table), /bindip and $portfree.
#include "net/ports.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "core/ini.h"
#include "core/options.h"
#include "core/random.h"
#include "core/resstr.h"
#include "core/settings_folder.h"
#include "display/colour.h"
#include "events/scripts.h"
#include "identifiers/builtins.h"
#include "extensions/services.h"
#include "net/netseam.h"
#include "net/services.h"
#include "script/records.h"

// Opens sockets on local ports. net_open_port_in_range walks a range, passes over ports that
// records hold or the system's TCP table lists, and returns a socket on the first port that binds;
// if none does, it lets the system pick a port unless mode 2 confines it to the range. Binding
// goes through net_bind_port, which settles the address first. The settings, the looked-up table
// function and the held table reading are shared state, and a hold on the table must be released
// as often as it is taken.
int net_ports_dcc = 1;
int net_ports_other = 0;
int net_ports_random = 0;
int net_ports_bind = 0;
char net_bind_address[BUF_NAME];

namespace {

int ports_read_int(const char *key, const char *def)
{
    char text[BUF_NAME];
    ini_read("ports", key, def, text, sizeof text, settings_main_file);
    return atoi(text);
}

int ports_read_on(const char *key)
{
    char text[BUF_NAME];
    ini_read("ports", key, "off", text, sizeof text, settings_main_file);
    return strcasecmp(text, "on") == 0;
}

// The address binding uses for a call: the given one, else the configured one while
// binding is on; null when none is in force.
const char *ports_address_in_force(const char *address)
{
    if (address && *address)
        return address;
    if (net_ports_bind && net_bind_address[0])
        return net_bind_address;
    return nullptr;
}

// The TCP table function: looked up once; a failed look-up is not tried again.
int ports_table_state = 0;  // 0 not looked up, 1 found, 2 missing
NetTcpTableFn ports_table_fn = nullptr;
// While a hold is on, the table's local ports read once (a slow call under some systems).
int ports_table_holds = 0;
int ports_table_kept = 0;
std::vector<int> ports_table_ports;

// The local ports of the table's rows: 0 when the table cannot be read.
int ports_table_read(std::vector<int> &out)
{
    out.clear();
    if (ports_table_state == 0) {
        ports_table_fn = net_seam().find_tcp_table();
        ports_table_state = ports_table_fn ? 1 : 2;
    }
    if (ports_table_state != 1)
        return 0;
    unsigned long size = 0;
    // The first call passes no buffer and must answer 122, with the bytes needed in size; any
    // other answer counts as an unreadable table and leaves out empty.
    if (ports_table_fn(nullptr, &size, 1) != 122 || size < 4)
        return 0;
    // Rows of five 32-bit words after the count; the local port in network order.
    std::vector<uint32_t> table((size + 3) / 4 + 1);
    // Rounded up to whole words plus one spare: 44 bytes, a count and two rows, give 12 words, so
    // 48 bytes are offered.
    unsigned long given = (unsigned long)(table.size() * 4);
    if (ports_table_fn(table.data(), &given, 1) != 0)
        return 0;
    uint32_t count = table[0];
    // Caps the count at the rows that fit, so the loop cannot read past the vector: 12 words hold
    // (12 - 1) / 5 = 2 rows.
    size_t rows = (table.size() - 1) / 5;
    if (count > rows)
        count = (uint32_t)rows;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t word = table[1 + i * 5 + 2];
        // Swaps the two low bytes: port 6667 is 0x1A0B, arrives as 0x0B1A on a little-endian
        // machine and comes out as 6667.
        out.push_back((int)(((word & 0xff) << 8) | ((word >> 8) & 0xff)));
    }
    return 1;
}

// 1 when a DCC record or a script socket holds the port.
int ports_held_by_record(int port)
{
    for (DccChatSession *c = dcc_chats; c; c = c->next)
        if (c->state != 0 && c->local_port == port)
            return 1;
    for (DccSend *s = dcc_sends; s; s = s->next)
        if (s->state != 0 && s->local_port == port)
            return 1;
    for (DccGet *g = dcc_gets; g; g = g->next)
        if (g->state != 0 && g->local_port == port)
            return 1;
    for (ScriptSocket *s = script_sockets; s; s = s->next)
        if (s->bind_port == port)
            return 1;
    return 0;
}

// Binds (and for a listener listens); the reported port goes to port_out. 1 done; else the
// socket is closed.
int ports_bind_socket(intptr_t sock, int port, int kind, int *port_out, const char *address, int strict)
{
    const NetSeam &seam = net_seam();
    if (!net_bind_port(sock, port, address, strict) || (kind == NET_KIND_LISTEN && seam.listen(sock, 5) != 0)) {
        seam.close(sock);
        return 0;
    }
    if (port_out) {
        *port_out = port;
        uint32_t ip = 0;
        int bound = 0;
        if (seam.local_name(sock, &ip, &bound))
            *port_out = bound;
    }
    return 1;
}

}  // namespace

void net_ports_load()
{
    net_ports_dcc = ports_read_int("dcc", "1");
    net_ports_other = ports_read_int("other", "0");
    net_ports_random = ports_read_on("random");
    net_ports_bind = ports_read_on("bind");
    ini_read("ports", "address", "", net_bind_address, BUF_NAME_CAP + 1, settings_main_file);
}

int net_ports_save()
{
    char number[32];
    const char *file = settings_main_file;
    snprintf(number, sizeof number, "%d", net_ports_dcc);
    int ok = ini_write("ports", "dcc", number, file);
    snprintf(number, sizeof number, "%d", net_ports_other);
    ok &= ini_write("ports", "other", number, file);
    ok &= ini_write("ports", "random", net_ports_random ? "on" : "off", file);
    ok &= ini_write("ports", "bind", net_ports_bind ? "on" : "off", file);
    ok &= ini_write("ports", "address", net_bind_address, file);
    // The flush stands first so that it runs even when one of the writes failed.
    return ini_flush(file) && ok;
}

int net_range_first()
{
    int first = option_get(OPT_DCC_FIRST_PORT) & 0xffff, last = option_get(OPT_DCC_LAST_PORT) & 0xffff;
    // A range set backwards is replaced whole: first 6000 and last 5000 give 1024 here and 5000 in
    // net_range_last, which must keep the same test.
    return last < first ? 1024 : first;
}

int net_range_last()
{
    int first = option_get(OPT_DCC_FIRST_PORT) & 0xffff, last = option_get(OPT_DCC_LAST_PORT) & 0xffff;
    return last < first ? 5000 : last;
}

int net_bind_port(intptr_t sock, int port, const char *address, int strict)
{
    const NetSeam &seam = net_seam();
    const char *chosen = ports_address_in_force(address);
    if (chosen) {
        uint32_t ip = 0;
        // An address that does not parse is treated like one that will not bind: strict gives up,
        // otherwise the wildcard address is tried. With no address in force, strict has no effect.
        if (net_parse_ip(chosen, &ip) && seam.bind(sock, ip, port) == 0)
            return 1;
        if (strict)
            return 0;
    }
    return seam.bind(sock, 0, port) == 0;
}

void net_port_table_forget()
{
    ports_table_state = 0;
    ports_table_fn = nullptr;
}

int net_port_in_tcp_table(int port)
{
    if (ports_table_holds) {
        if (!ports_table_kept) {
            // Read on the first question of a hold, not when the hold starts. A failed reading is
            // kept too, as an empty list, so no port counts as listed until the last release.
            ports_table_read(ports_table_ports);
            ports_table_kept = 1;
        }
        for (int local : ports_table_ports)
            if (local == port)
                return 1;
        return 0;
    }
    std::vector<int> ports;
    ports_table_read(ports);
    for (int local : ports)
        if (local == port)
            return 1;
    return 0;
}

void net_port_table_hold(int on)
{
    ports_table_holds += on ? 1 : -1;
    if (ports_table_holds <= 0) {
        ports_table_holds = 0;
        ports_table_kept = 0;
        ports_table_ports.clear();
    }
}

intptr_t net_open_port_in_range(int first, int last, int *port_out, int kind, int mode, int dcc, const char *address,
                                int strict)
{
    if (kind != NET_KIND_LISTEN && kind != NET_KIND_UDP && kind != NET_KIND_CLIENT)
        return -1;
    const NetSeam &seam = net_seam();
    if (port_out)
        *port_out = 0;
    int udp = kind == NET_KIND_UDP;
    int candidate = first;
    if (last != first && net_ports_random) {
        // Counted in long long because last - first + 1 can overflow an int. For 5000 to 5010 that
        // is 11 ports, and a random 25 gives 25 % 11 = 3, so 5003.
        long long n = (long long)last - first + 1;
        if (n > 0)
            candidate = first + (int)((long long)rand_next() % n);
    }
    const int start = candidate;
    int wanted = mode == 2 || (dcc ? net_ports_dcc : net_ports_other);
    auto advance = [&]() {
        // Steps upwards, wraps from last to first and returns false once it is back at the start:
        // from 5003 the round ends after 5002.
        candidate = candidate >= last ? first : candidate + 1;
        return candidate != start;
    };
    if (wanted) {
        int attempts = 0;
        for (;;) {
            if (ports_held_by_record(candidate)) {
                if (!advance())
                    break;
                continue;
            }
            if (!net_port_in_tcp_table(candidate)) {
                intptr_t sock = seam.socket_create(udp);
                if (sock == -1)
                    break;
                if (ports_bind_socket(sock, candidate, kind, port_out, address, strict))
                    return sock;
            }
            // Gives up after 51 ports checked against the table, or after one full round; ports
            // held by records are not counted.
            if (++attempts > 50 || !advance())
                break;
        }
    }
    if (mode == 2)
        return -1;
    intptr_t sock = seam.socket_create(udp);
    if (sock == -1)
        return -1;
    // Nobody needs a bound port here, so the socket goes out unbound; a listener, a wanted port
    // number or an address in force takes the bind to port 0 below.
    if (kind != NET_KIND_LISTEN && !port_out && !ports_address_in_force(address))
        return sock;
    if (!ports_bind_socket(sock, 0, kind, port_out, address, strict))
        return -1;
    return sock;
}

int net_port_is_free(int port)
{
    const NetSeam &seam = net_seam();
    // The port must bind both for TCP listening and for UDP; mode 2 makes the search ignore the
    // two switches. The probes are closed at once, so the answer holds for that moment and
    // reserves nothing.
    for (int kind : {NET_KIND_LISTEN, NET_KIND_UDP}) {
        intptr_t sock = net_open_port_in_range(port, port, nullptr, kind, 2, 0);
        if (sock == -1)
            return 0;
        seam.close(sock);
    }
    return 1;
}

int cmd_bindip(CommandContext *cmd)
{
    char **w = cmd->words;
    int i = 1;
    if (w[i] && strcasecmp(w[i], "on") == 0) {
        net_ports_bind = 1;
        i++;
    } else if (w[i] && strcasecmp(w[i], "off") == 0) {
        net_ports_bind = 0;
        i++;
    }
    // The address may stand alone or follow on or off. A word that mask_classify_host answers with
    // 0 leaves the old address.
    if (w[i] && mask_classify_host(w[i]) != 0)
        buf_copy(net_bind_address, BUF_NAME_CAP + 1, w[i]);
    if (cmd->show) {
        char text[BUF_LINE];
        if (net_ports_bind)
            snprintf(text, sizeof text, res_string(970, nullptr), net_bind_address);
        else
            res_string(971, text);
        script_print(cmd->window, text, colour_ref(COLOUR_INFO));
    }
    net_ports_save();
    return 1;
}

int idf_portfree(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    long long port = idf_read_int(idf_arg_text(call, 0));
    // The range is checked before narrowing: 4294967297 would turn into port 1 as an int.
    int free_port = port >= 1 && port <= 65535 && net_port_is_free((int)port);
    strcpy(call->value, free_port ? "$true" : "$false");
    return idf_done(call);
}
