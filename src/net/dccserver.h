// The DCC server's frame notices beyond what net/services.h declares.
#pragma once

#include <cstdint>

#include "core/wintypes.h"

// A notice of a client socket (0x8035): one that is not the waiting client, such as a client
// dropped for a newer one, is ignored.
void dcc_server_on_notice(uintptr_t sock, LPARAM event);
