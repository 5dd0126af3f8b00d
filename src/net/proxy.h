// Connections made through a firewall: SOCKS4, SOCKS5 (with user name and password, connect
// and bind) and HTTP CONNECT. Each runs its handshake on the user-interface thread and then
// hands the connected socket to its owner, a server connection or a DCC record, named by key.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/wintypes.h"
#include "net/services.h"

struct ServerConnection;

// Frame messages of the proxy socket (wParam the socket).
constexpr UINT MSG_PROXY_CONNECT = 0x8031;
constexpr UINT MSG_PROXY_DATA = 0x8032;
constexpr int PROXY_SECONDS = 180;
// The longest reply head an HTTP proxy may send before its empty line.
constexpr int PROXY_REPLY_MAX = 4150;

enum { PROXY_SOCKS4 = 0, PROXY_SOCKS5 = 1, PROXY_HTTP = 2 };

// Packet bytes of one step: the method's first packet, the SOCKS5 user/password packet or
// the SOCKS5 request, from the request and the [socks] user and password. 0 when there is
// none to send (an unknown command, a name or credentials too long for their length byte).
int proxy_build_packet(const ProxyRequest *request, int packet, const char *user, const char *password,
                       char *out, int size);

// How much of a reply a step needs: the bytes still missing (> 0), 0 when it is complete,
// -1 when it can never be (a malformed reply). HTTP replies end with their empty line.
int proxy_reply_missing(const ProxyRequest *request, const char *reply, int length);

// The code a complete reply gives at the request's step: 0 go on or hand over (the caller
// knows which by the state), else the failure code of proxy_fail.
int proxy_reply_code(const ProxyRequest *request, const char *reply, int length);

// The message of a failure code (2701-2722, empty for others) into out (a line buffer).
void proxy_fail_text(int code, char *out);

// DCC owners, by own token: 1 when a DCC chat, send or get holds the key.
int proxy_dcc_owner(int key);
// Gives the connected (or, for a bind, accepted) socket to the DCC owner: 1 when taken.
int proxy_dcc_take_socket(int key, intptr_t sock, int command);
// A SOCKS5 bind is listening at the address (network order) and port: the owner tells its peer.
void proxy_dcc_bound(int key, uint32_t ip, int port);
// The DCC owner ends with the text as its reason.
void proxy_dcc_fail(int key, const char *text);

ProxyRequest *proxy_create();
int proxy_owner_is_dcc(const ProxyRequest *request);
void proxy_fail(ProxyRequest *request, int owner, int code);
// Frees every request (at exit).
void proxy_free_all();
