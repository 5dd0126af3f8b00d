// Local ports and addresses of the sockets the program opens: the configured port range
// with its DCC and other-sockets switches, the random start, the bind address, the search
// for a free port in the range, /bindip and $portfree.
#pragma once

#include <cstdint>

#include "core/text.h"

struct CommandContext;
struct IdfCall;

// [ports] of the main settings file.
extern int net_ports_dcc;        // dcc: DCC sockets search the range
extern int net_ports_other;      // other: every other socket searches the range
extern int net_ports_random;     // random: the search starts at a random port
extern int net_ports_bind;       // bind: sockets bind to the bind address
extern char net_bind_address[BUF_NAME];  // address, at most 256 characters

enum { NET_KIND_LISTEN = 0, NET_KIND_UDP = 1, NET_KIND_CLIENT = 2 };

void net_ports_load();
// Writes the five keys: 1 when they reached the disk.
int net_ports_save();
// Binds the socket to the port (0 any). The address, when given and not empty, is used in
// place of the configured one for this call; strict fails where the wildcard address would
// otherwise be tried. 1 bound, 0 not.
int net_bind_port(intptr_t sock, int port, const char *address, int strict);
// 1 when a row of the system's TCP table holds the local port.
int net_port_in_tcp_table(int port);
// Tests: the table function is looked up again on the next use.
void net_port_table_forget();
// Holds (1) and releases (0) one reading of the TCP table: while held, searches read the
// table once instead of twice for each port they try. Holds nest. Ports taken meanwhile by
// our own records are skipped through the records, not the table.
void net_port_table_hold(int on);
// A new socket of the kind (NET_KIND_*) on a port of first..last, or -1. Mode 2: inside the
// range only. dcc picks the DCC switch, else the other-sockets one. The address and strict
// are passed to net_bind_port.
intptr_t net_open_port_in_range(int first, int last, int *port_out, int kind, int mode, int dcc,
                                const char *address = nullptr, int strict = 0);
// The configured range.
int net_range_first();
int net_range_last();
int net_port_is_free(int port);

int cmd_bindip(CommandContext *cmd);
int idf_portfree(IdfCall *call);
