// Script sockets: the commands, the record helpers and the frame messages of their notices.
#pragma once

#include <cstdint>

#include "core/wintypes.h"

struct CommandContext;
struct EventContext;
struct IdfCall;
struct ScriptSocket;

constexpr UINT MSG_SOCK_ACCEPT = 0x8037;
constexpr UINT MSG_SOCK_DATA = 0x8038;          // read, write and close
constexpr UINT MSG_SOCK_CONNECT = 0x8039;
constexpr UINT MSG_SOCK_QUEUED_WRITE = 0x803A;  // wParam the id, lParam the record

ScriptSocket *ssock_create();
void ssock_free(ScriptSocket *sock);
// The named socket (any case); an empty name finds nothing.
ScriptSocket *ssock_find(const char *name);
ScriptSocket *ssock_find_by_socket(uintptr_t sock);
// 0 connecting, 1 no socket, 2 the connect failed, 3 the address is not numeric.
int ssock_connect(ScriptSocket *sock);

int cmd_sockopen(CommandContext *cmd);
int cmd_socklisten(CommandContext *cmd);
int cmd_sockudp(CommandContext *cmd);
int cmd_sockaccept(CommandContext *cmd);
int cmd_sockrename(CommandContext *cmd);
int cmd_sockclose(CommandContext *cmd);
int cmd_sockmark(CommandContext *cmd);
int cmd_sockread(CommandContext *cmd);
int cmd_sockwrite(CommandContext *cmd);
int cmd_sockpause(CommandContext *cmd);
int cmd_socklist(CommandContext *cmd);
int idf_sock(IdfCall *call);
// $sockname, $sockerr and $sockbr of the running socket event: 1 answered (out set), 0 the
// name is none of them.
int ssock_event_identifier(const char *name, EventContext *ctx, char *out);
