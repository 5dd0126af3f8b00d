// The encoding step that every outgoing IRC line and DCC chat line passes: UTF-8 or the
// Japanese ISO-2022-JP, as the target window (or the one its name would get) is set.
#pragma once

#include "core/wintypes.h"

struct ServerConnection;

// Flags of irc_encode_outgoing.
enum {
    ENC_UTF8 = 1,        // UTF-8 encoding
    ENC_JAPANESE = 2,    // Japanese encoding
    ENC_PARSE = 4,       // the line is a server command to be parsed
    ENC_SJIS_TO_JIS = 8, // Shift-JIS to ISO-2022-JP mode
};
// The line (a line buffer) in place: 0 converted or nothing to do, -1 not converted (the
// caller may try another encoding).
int irc_encode_outgoing(HWND window, ServerConnection *conn, char *line, int flags);
