// Whether a server certificate names the host the user connected to.
#pragma once

#include <string>
#include <vector>

// One certificate name (length given: a name with a NUL in it matches nothing) against
// the host, ASCII letters in any case; "*" stands for exactly one whole leftmost label.
int ssl_host_matches(const char *name, int name_length, const char *host);

// The names a certificate carries: its subject-alternative DNS and IP entries (IP entries
// as text) and its common name.
struct TlsCertNames {
    std::vector<std::string> dns;
    std::vector<std::string> ips;
    std::string common_name;
};

// An address literal matches the IP entries only; a host name the DNS entries, or the
// common name when there are none.
int ssl_cert_names_match(const TlsCertNames &names, const char *host);

// Whether the host is a name to send as the server name in the handshake: not an IPv4 or
// IPv6 address literal.
int ssl_host_is_name(const char *host);
