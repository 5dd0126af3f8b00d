// Host-name checks of server certificates.
#include "net/tls_names.h"

#include <cstring>

namespace {

// Decides whether the names in a certificate cover the host connected to. ssl_cert_names_match
// first sorts the host into IPv4 literal or name, then compares addresses as text or passes each
// candidate to ssl_host_matches. ssl_host_is_name uses the same IPv4 test for the handshake.
char tls_names_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

int tls_names_equal(const char *a, size_t a_length, const char *b, size_t b_length)
{
    if (a_length != b_length)
        return 0;
    for (size_t i = 0; i < a_length; i++)
        if (tls_names_lower(a[i]) != tls_names_lower(b[i]))
            return 0;
    return 1;
}

// Four dotted decimal numbers, each 0-255.
int tls_names_is_ipv4(const char *host)
{
    int parts = 0;
    const char *p = host;
    for (;;) {
        int value = 0, digits = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p++ - '0');
            // Stopping after three digits keeps the value at 999 or less, so a long run of digits
            // cannot overflow it.
            if (++digits > 3)
                return 0;
        }
        if (!digits || value > 255)
            return 0;
        parts++;
        if (*p == 0)
            return parts == 4;
        // A dot after the fourth number is refused, so "1.2.3.4.5" is treated as a name.
        if (*p++ != '.' || parts == 4)
            return 0;
    }
}

} // namespace

int ssl_host_matches(const char *name, int name_length, const char *host)
{
    if (!name || !host || name_length <= 0 || !*host)
        return 0;
    size_t length = (size_t)name_length;
    if (memchr(name, 0, length))
        return 0;
    size_t host_length = strlen(host);
    const void *star = memchr(name, '*', length);
    if (!star)
        return tls_names_equal(name, length, host, host_length);
    // "*." then at least two labels without another wildcard.
    if (length < 2 || name[0] != '*' || name[1] != '.')
        return 0;
    const char *rest = name + 1;  // ".example.test"
    size_t rest_length = length - 1;
    // "*.test" fails here, since a wildcard right under a top-level label would cover far too
    // much.
    if (memchr(rest, '*', rest_length) || !memchr(rest + 1, '.', rest_length - 1) || rest[1] == '.')
        return 0;
    if (rest[rest_length - 1] == '.')
        return 0;
    // The host loses its first label: "irc.example.test" leaves ".example.test" and fits
    // "*.example.test", while "a.irc.example.test" leaves ".irc.example.test" and does not.
    const char *dot = strchr(host, '.');
    if (!dot || dot == host)
        return 0;
    return tls_names_equal(rest, rest_length, dot, strlen(dot));
}

int ssl_cert_names_match(const TlsCertNames &names, const char *host)
{
    if (!host || !*host)
        return 0;
    if (tls_names_is_ipv4(host)) {
        for (const std::string &ip : names.ips)
            if (ip == host)
                return 1;
        return 0;
    }
    if (!names.dns.empty()) {
        for (const std::string &dns : names.dns)
            if (ssl_host_matches(dns.data(), (int)dns.size(), host))
                return 1;
        return 0;
    }
    const std::string &cn = names.common_name;
    return ssl_host_matches(cn.data(), (int)cn.size(), host);
}

int ssl_host_is_name(const char *host)
{
    // A colon is taken as the sign of an IPv6 literal.
    return host && *host && !tls_names_is_ipv4(host) && !strchr(host, ':');
}
