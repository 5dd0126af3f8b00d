// Saving what a connection knows of the user and of the local address to the main settings
// file. Each writes its keys and flushes the file: 1 when it reached the disk, 0 when it could
// not be written (the changes stay in memory and are tried again).
#pragma once

struct ServerConnection;

// Flags: 1 user and email, 2 nick and anick, 4 host; 0 all. Without a valid connection the
// first connection's are saved, or only the file flushed when there is none.
int settings_save_user(int flags, ServerConnection *conn);
// The local host and address, or the [local] section removed when the connection has none.
int settings_save_local(ServerConnection *conn);
