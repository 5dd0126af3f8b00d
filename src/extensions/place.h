// Where a script call that finishes later was made: its window and connection. Either may
// close while the call runs, and a new record may take a freed one's address, so the window
// is kept with its id and the connection with its id and generation, and both are found
// again when the call is handed back.
#pragma once

#include "core/wintypes.h"
#include "irc/services.h"

struct ScriptPlace {
    HWND window;
    int window_id;            // -1 when the window had no record
    ConnHold conn;
};

void place_keep(ScriptPlace *place, HWND window, ServerConnection *conn);
// The window and connection of a kept place, each only while it is still the same one. A
// window that is gone gives way to the connection's status window, else null.
void place_find(const ScriptPlace *place, HWND *window, ServerConnection **conn);
