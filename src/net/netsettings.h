// The settings of the proxy ([socks]), the ident server ([ident]), the DCC server
// ([dccserver]) and the trusted senders ([trusted]) in the main settings file, with
// their loaders and savers (declared with the other services in net/services.h). Each saver
// flushes the file: 1 when it reached the disk, 0 when the write failed (the INI layer
// reports it and tries again).
#pragma once

#include "core/text.h"
#include "core/textline.h"

struct ServerConnection;

// [socks]. The firewall code reads these; /firewall and the options pages change them.
struct ProxySettings {
    int enabled;             // server connections go through the firewall
    int method;              // 0 SOCKS4, 1 SOCKS5, 2 HTTP proxy
    char host[BUF_NAME];     // host or dotted address, first word only
    int port;                // 1080 unless set
    char user[BUF_NAME];
    char password[BUF_NAME]; // clear text while running; enciphered in the file
    int dccs;                // DCC connections go through the firewall
    int use_ip;
    TextLine *masks;         // server hosts that bypass the firewall
};
extern ProxySettings proxy_settings;

// [ident].
extern char identd_system[BUF_NAME];  // the operating-system word of the reply
extern int identd_port;               // 113 unless set

// [dccserver] n0: enabled, port, and the three services it accepts.
struct DccServerSettings {
    int port;
    int accept_files;
    int accept_chats;
    int accept_fserve;
    int resolve;             // look up a requesting peer's host name
};
extern DccServerSettings dcc_server_settings;

// [trusted] n0, n1, ...: address masks and user-level lists.
extern TextLine *dcc_trusted_list;

// Sets the DCC file-type filter's mode (0 off, 1 accept only the listed types, 2 ignore
// them; other values 1): the previous mode. Switching off remembers the mode that was on.
int dcc_ignore_set_mode(int mode);

// Makes a user id fit to send as the ident answer, in place (a name buffer): at most 10
// characters, first word, taken from the connection's identity when empty, unusual
// characters made '_'. 0 when no usable id results; with give_up the ident server is then
// switched off.
int identd_prepare_userid(char *text, ServerConnection *conn, int give_up);
