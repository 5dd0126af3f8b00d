// What the DDE server answers and does, apart from the DDE library that carries it: the
// request topics, the COMMAND and CONNECT topics and the [DDE] settings.
//
// A DDE peer is any program on the desktop: EVALUATE and COMMAND run its text as script, as
// the external control does (the server is on by default); CONNECT text is a link and goes
// through the link checks.
#pragma once

#include <cstddef>

#include "core/text.h"

// [DDE] settings: the server is on only for ServerStatus "on" (any case).
struct DdeSettings {
    int on;
    char name[BUF_NAME];  // ServiceName, at most 256 characters; default "Quib"
    int check_name;       // CheckName "on": do not register a name another server answers
};
void dde_settings_read(DdeSettings *out);
void dde_settings_write(const DdeSettings *settings);

// The server's settings as the program holds them, and whether its name is registered now.
extern DdeSettings dde_server_settings;
extern int dde_server_registered;
// Registers the service name unless CheckName finds another server answering it; prints
// 1801 when registering fails.
void dde_server_register();

// The answer to a request on topic with item (either may be null): 1 with the text in out (a
// line buffer), 0 no data.
int dde_server_request(const char *topic, const char *item, char *out);
// An execute or poke of data (length bytes, not always NUL-terminated) on topic: 1
// acknowledged, 0 refused (a topic other than COMMAND and CONNECT). Data that is empty or
// longer than 4150 bytes is acknowledged and ignored.
int dde_server_execute(const char *topic, const char *data, size_t length);
