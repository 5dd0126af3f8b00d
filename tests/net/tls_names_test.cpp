/*
 * Checks the rules that decide whether a certificate belongs to the host being connected to, and
 * whether a host is a name at all or an address. Tables and hand-built TlsCertNames values (DNS
 * names, addresses, common name) go straight into the matching functions, so no connection or real
 * certificate takes part. A result of 1 means a match and 0 a refusal.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/tls_names.h"

namespace {

struct NameCase {
    const char *name;
    const char *host;
    int matches;
};

TEST(TlsNames, WildcardsStandForOneWholeLeftmostLabel)
{
    const NameCase cases[] = {
        {"*.example.test", "irc.example.test", 1},
        {"*.example.test", "IRC.Example.TEST", 1},
        {"*.example.test", "example.test", 0},
        {"*.example.test", "a.b.example.test", 0},
        {"*.example.test", ".example.test", 0},
        {"a*.example.test", "ab.example.test", 0},
        {"*", "localhost", 0},
        {"*.*", "a.b", 0},
        {"*.test", "example.test", 0},
        {"irc.*.test", "irc.example.test", 0},
        {"*.example.*", "irc.example.test", 0},
        {"irc.example.test", "IRC.EXAMPLE.TEST", 1},
        {"irc.example.test", "irc.example.test.evil", 0},
        {"irc.example.test", "", 0},
        {"", "irc.example.test", 0},
    };
    for (const NameCase &c : cases)
        EXPECT_EQ(c.matches, ssl_host_matches(c.name, (int)strlen(c.name), c.host)) << c.name << " / " << c.host;
}

TEST(TlsNames, ANameWithAnEmbeddedNulMatchesNothing)
{
    // The literal holds 16 characters, a NUL and five more, and sizeof less 1 drops only the
    // closing NUL, so 22 bytes are passed. Given 16, the name ends before the NUL and matches.
    const char name[] = "irc.example.test\0.evil";
    EXPECT_EQ(0, ssl_host_matches(name, (int)sizeof name - 1, "irc.example.test"));
    EXPECT_EQ(1, ssl_host_matches(name, 16, "irc.example.test"));
}

TEST(TlsNames, AlternativeNamesComeBeforeTheCommonName)
{
    TlsCertNames wild{{"*.example.test"}, {}, "nothing.test"};
    EXPECT_EQ(1, ssl_cert_names_match(wild, "irc.example.test"));
    EXPECT_EQ(0, ssl_cert_names_match(wild, "nothing.test"));

    TlsCertNames cn_only{{}, {}, "*.example.test"};
    EXPECT_EQ(1, ssl_cert_names_match(cn_only, "irc.example.test"));

    // One DNS entry is enough to shut out the common name, even where the common name would match.
    TlsCertNames other{{"other.test"}, {}, "irc.example.test"};
    EXPECT_EQ(0, ssl_cert_names_match(other, "irc.example.test"));
    EXPECT_EQ(1, ssl_cert_names_match(other, "OTHER.test"));
}

TEST(TlsNames, AnAddressMatchesOnlyAddressEntries)
{
    TlsCertNames local{{"localhost"}, {"127.0.0.1"}, "127.0.0.2"};
    EXPECT_EQ(1, ssl_cert_names_match(local, "127.0.0.1"));
    EXPECT_EQ(1, ssl_cert_names_match(local, "localhost"));
    EXPECT_EQ(0, ssl_cert_names_match(local, "127.0.0.2"));
    // An address written as a DNS entry or as the common name does not count; it has to stand in
    // the address list.
    TlsCertNames dns_lookalike{{"127.0.0.1"}, {}, "127.0.0.1"};
    EXPECT_EQ(0, ssl_cert_names_match(dns_lookalike, "127.0.0.1"));
    EXPECT_EQ(0, ssl_cert_names_match(local, ""));
}

TEST(TlsNames, OnlyHostNamesAreSentAsTheServerName)
{
    const struct {
        const char *host;
        int is_name;
    } cases[] = {
        {"irc.example.test", 1}, {"localhost", 1}, {"1.2.3.example", 1}, {"256.1.1.1", 1},
        {"127.0.0.1", 0},        {"::1", 0},       {"fe80::1%4", 0},      {"[::1]", 0},
        {"", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.is_name, ssl_host_is_name(c.host)) << c.host;
    EXPECT_EQ(0, ssl_host_is_name(nullptr));
}

} // namespace
