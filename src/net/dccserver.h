// The DCC server's frame notices beyond what net/services.h declares.
#pragma once

#include <cstdint>

#include "core/wintypes.h"

// The server's frame messages: its listener's and its client sockets' notices.
constexpr UINT DCCSRV_MSG_ACCEPT = 0x8034, DCCSRV_MSG_READ = 0x8035;

// A notice of a client socket (0x8035): one that is not the waiting client, such as a client
// dropped for a newer one, is ignored.
void dcc_server_on_notice(uintptr_t sock, LPARAM event);
