// Links to IRC servers and channels that reach the program from outside: irc: addresses and
// short "server,#channel,1" lists from the command line, a second instance or DDE.
#pragma once

struct ServerConnection;

// Runs a command the link built on its connection: one statement, never evaluated.
int irclink_run_command(ServerConnection *conn, const char *command);
// Where irclink_open runs its commands (irclink_run_command; tests put their own in).
extern int (*irclink_run)(ServerConnection *conn, const char *command);
