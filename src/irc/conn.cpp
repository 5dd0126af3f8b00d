// The connection record: the own nick and the program-wide list.
#include "irc/services.h"

char *conn_nick(ServerConnection *conn)
{
    switch (conn->nick_index) {
    case 1: return conn->alt_nick;
    case 2: return conn->third_nick;
    default: return conn->nick;
    }
}
