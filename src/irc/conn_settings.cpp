// The user's identity and the local address, as a connection last had them, saved to the
// main settings file.
#include "irc/conn_settings.h"

#include <cstdio>

#include "core/ini.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "irc/services.h"

// Both savers collect a connection's values into keys of settings_main_file and finish with
// ini_flush, whose result they return. The user part is taken from the saved_ fields, not from the
// ones in use, while the local part reads the connection's current address.
int settings_save_user(int flags, ServerConnection *conn)
{
    if (!conn_is_valid(conn))
        conn = conn_is_valid(conn_list) ? conn_list : nullptr;
    if (!conn)
        return ini_flush(settings_main_file);
    if (flags == 0)
        flags = 7;
    const char *file = settings_main_file;
    if (flags & 1) {
        ini_write("quib", "user", conn->saved_full_name, file);
        ini_write("quib", "email", conn->saved_email, file);
    }
    if (flags & 2) {
        ini_write("quib", "nick", conn->saved_nick, file);
        ini_write("quib", "anick", conn->saved_alt_nick, file);
    }
    if (flags & 4) {
        // An entry needs both a description and a host; with either one empty, null is written in
        // its place.
        if (!conn->saved_description[0] || !conn->saved_host[0]) {
            ini_write("quib", "host", nullptr, file);
        } else {
            char entry[BUF_LINE];
            // Description Home, host localhost, port 6667, password pw and group Net become
            // HomeSERVER:localhost:6667:pwGROUP:Net.
            std::snprintf(entry, sizeof entry, "%sSERVER:%s:%s", conn->saved_description, conn->saved_host,
                          conn->saved_port);
            if (conn->saved_password[0]) {
                buf_append(entry, ":");
                buf_append(entry, conn->saved_password);
            }
            if (conn->saved_group[0]) {
                buf_append(entry, "GROUP:");
                buf_append(entry, conn->saved_group);
            }
            ini_write("quib", "host", entry, file);
        }
    }
    return ini_flush(file);
}

int settings_save_local(ServerConnection *conn)
{
    const char *file = settings_main_file;
    // A local_ip of 0 stands for an address not yet known.
    if (!conn_is_valid(conn) || conn->local_ip == 0) {
        ini_write("local", nullptr, nullptr, file);
    } else {
        char num[32];
        std::snprintf(num, sizeof num, "%lu", (unsigned long)conn->local_ip);
        ini_write("local", "local", conn->local_host, file);
        ini_write("local", "localip", conn->local_ip_text, file);
        ini_write("local", "longip", num, file);
    }
    return ini_flush(file);
}
