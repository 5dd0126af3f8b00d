// Following a link: join on the connection that is there, switch its server, or ask first.
//
// The link text comes from a web page or another program. Its fields go into /server and
// /join commands, so they pass the one check the link dialogs use; a link that fails it runs
// nothing and only beeps.
#include "extensions/irclink.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/options.h"
#include "core/resstr.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "dialogs/prompts.h"
#include "extensions/services.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "script/services.h"
#include "app/frame.h"
#include "app/services.h"
#include "app/winservices.h"

namespace {

int irclink_starts_nocase(const char *text, const char *prefix)
{
    for (; *prefix; text++, prefix++)
        if (tolower((unsigned char)*text) != tolower((unsigned char)*prefix))
            return 0;
    return 1;
}

// A chat file handed over by the shell is not a link.
int irclink_is_chat_file(const char *text)
{
    const char *dot = strrchr(text, '.');
    if (!dot || strpbrk(dot, "\\/"))
        return 0;
    return text_equal_nocase(dot, ".cha") || text_equal_nocase(dot, ".chat");
}

// "host:port" into its two parts; the port only when there is one.
void irclink_take_server(const char *element, char *server, char *port)
{
    buf_copy(server, BUF_NAME, element);
    char *colon = strchr(server, ':');
    if (colon) {
        *colon = 0;
        buf_copy(port, BUF_NAME, colon + 1);
    }
}

// The short list form: channels, a server with its port, "1"/"0" for a new connection and a
// bare port, in any order.
void irclink_read_list(const char *text, ServerConnection *conn, PendingLink *link, int *new_flag)
{
    char copy[BUF_LINE];
    buf_copy(copy, text);
    char *p = copy;
    while (p) {
        char *comma = strchr(p, ',');
        if (comma)
            *comma = 0;
        while (*p == ' ')
            p++;
        if (irc_is_channel_name(p, conn))
            buf_copy(link->channels, p);
        else if (strchr(p, '.'))
            irclink_take_server(p, link->server, link->port);
        else if (!strcmp(p, "1"))
            *new_flag = 1;
        else if (!strcmp(p, "0"))
            *new_flag = 0;
        else if (isdigit((unsigned char)*p))
            buf_copy(link->port, p);
        p = comma ? comma + 1 : nullptr;
    }
}

int irclink_same_server(const char *server, ServerConnection *conn)
{
    return !server[0] || text_equal_nocase(server, conn->network) || text_equal_nocase(server, conn->server_group) ||
           text_equal_nocase(server, conn->server_host) || text_equal_nocase(server, conn->server_name);
}

const char *irclink_conn_host(ServerConnection *conn)
{
    return conn->server_host[0] ? conn->server_host : conn->saved_host;
}

}  // namespace

int irclink_run_command(ServerConnection *conn, const char *command)
{
    return script_run_command(conn->status_window, command, nullptr, 0, nullptr, nullptr, conn);
}

int (*irclink_run)(ServerConnection *conn, const char *command) = irclink_run_command;

int irclink_open(const char *text, int new_window)
{
    link_pending = PendingLink{};
    ServerConnection *conn = conn_get_current();
    if (!text || !text[0] || !conn)
        return 0;
    PendingLink link{};
    buf_copy(link.server, irclink_conn_host(conn));
    buf_copy(link.port, "6667");
    int new_flag = new_window;
    if (!irclink_starts_nocase(text, "irc:")) {
        if (irclink_is_chat_file(text))
            return 0;
        int listed = -1;
        irclink_read_list(text, conn, &link, &listed);
        new_flag = new_window || listed == 1;
    } else {
        if (!option_get(OPT_IRC_LINKS_REGISTER))
            return 0;
        char scratch[BUF_LINE];
        buf_copy(scratch, text);
        char port[BUF_NAME] = "";
        cmdline_parse_irc_url(scratch, link.server, link.channels, port, link.password);
        buf_copy(link.port, port);
        new_flag = 1;
    }
    text_first_word(link.server);
    text_first_word(link.password);
    text_first_word(link.port);
    text_collapse_char(link.channels, ' ');
    const char *digits = link.port[0] == '+' ? link.port + 1 : link.port;
    if (!digits[0] || strspn(digits, "0123456789") != strlen(digits))
        buf_copy(link.port, "6667");
    if (!link.server[0])
        link.port[0] = 0;
    if (!link_pending_check(&link)) {
        sound_error_beep(0);
        return 0;
    }

    if (link.server[0])
        if (ServerConnection *named = conn_find_by_network(link.server))
            conn = named;
    if (!conn_is_valid(conn))
        return 0;
    const int ask = new_flag && option_get(OPT_IRC_LINKS_HANDLE);
    const int connected = conn_is_connected(conn);
    int acted = 0;
    if (ask || connected || conn_is_connecting(conn)) {
        if (ask) {
            link_pending = link;
            frame_seam()->post(MSG_LINK_REQUEST, 0, 0);
            acted = 1;
        } else if (irclink_same_server(link.server, conn)) {
            if (!connected) {
                if (link.channels[0])
                    conn_autojoin_add(link.channels, 7, conn);
            } else if (link.channels[0]) {
                char command[BUF_LINE + 8];
                link_build_command(&link, LINK_JOIN_HERE, command, sizeof command);
                irclink_run(conn, command);
            }
            acted = 1;
        }
    }
    if (!acted) {
        char command[BUF_LINE * 2];
        if (link_build_command(&link, LINK_SWITCH, command, sizeof command))
            irclink_run(conn, command);
        acted = 1;
    }
    if (acted && new_flag)
        tray_restore_frame(0);
    return 1;
}
