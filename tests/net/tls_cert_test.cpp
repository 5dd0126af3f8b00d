/*
 * Checks how a server certificate is judged, described and remembered, without a network or a real
 * certificate. The plain tests fill structures by hand and compare a verdict, a date check or a
 * text. The TlsCache tests point settings_main_file at a temporary folder and follow accepted
 * fingerprints from memory to the [sslcache] section and back. To read the file as a new run
 * would, they call ini_cache_drop_all before ssl_cache_load, since settings are also cached in
 * memory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/ini.h"
#include "core/resstr.h"
#include "core/settings_folder.h"
#include "core/temp_name.h"
#include "net/tls_cert.h"

namespace {

// Everything else starts at zero, so there is no error, no expiry and no name. A test then spoils
// single fields and can put a changed result down to them.
CertificateView good_view()
{
    CertificateView v = {};
    v.verified = 1;
    v.host_matches = 1;
    v.issuer_known = 1;
    return v;
}

TEST(TlsCert, TheJudgementOrder)
{
    struct Case {
        const char *what;
        int verified, error, expired, host_matches, show, cached;
        SslVerdict verdict;
    };
    // A remembered certificate is accepted before anything else counts. Otherwise it must be
    // verified, free of errors, unexpired and match the host; if one of these fails, show decides:
    // 0 rejects, 1 asks, 2 accepts. So verified 1 with error 20 and show 1 gives SSL_ASK.
    const Case cases[] = {
        {"all good", 1, 0, 0, 1, 1, 0, SSL_ACCEPT},
        {"all good, show=0", 1, 0, 0, 1, 0, 0, SSL_ACCEPT},
        {"remembered wins over everything", 0, 18, 1, 0, 0, 1, SSL_ACCEPT_CACHED},
        {"self-signed, ask", 0, 18, 0, 1, 1, 0, SSL_ASK},
        {"self-signed, reject", 0, 18, 0, 1, 0, 0, SSL_REJECT},
        {"self-signed, accept anything", 0, 18, 0, 1, 2, 0, SSL_ACCEPT},
        {"trusted but expired", 1, 0, 1, 1, 1, 0, SSL_ASK},
        {"trusted but another name", 1, 0, 0, 0, 0, 0, SSL_REJECT},
        {"verified flag with an error left", 1, 20, 0, 1, 1, 0, SSL_ASK},
    };
    for (const Case &c : cases) {
        CertificateView v = good_view();
        v.verified = c.verified;
        v.error = c.error;
        v.expired = c.expired;
        v.host_matches = c.host_matches;
        EXPECT_EQ(c.verdict, ssl_cert_judge(&v, c.show, c.cached)) << c.what;
    }
}

TEST(TlsCert, ExpiredMeansTheLastValidDayIsBeforeToday)
{
    // The time of day plays no part: the certificate is good through all of 31 January and expired
    // on 1 February.
    const int until_31st[6] = {2026, 1, 31, 23, 59, 59};
    EXPECT_EQ(0, ssl_cert_expired(until_31st, 2026, 1, 30));
    EXPECT_EQ(0, ssl_cert_expired(until_31st, 2026, 1, 31));
    EXPECT_EQ(1, ssl_cert_expired(until_31st, 2026, 2, 1));
    EXPECT_EQ(1, ssl_cert_expired(until_31st, 2027, 1, 1));
    const int year_2051[6] = {2051, 6, 1, 0, 0, 0};
    // The year must be compared before the month; by month alone, December would already be past
    // June.
    EXPECT_EQ(0, ssl_cert_expired(year_2051, 2026, 12, 15));
    EXPECT_EQ(1, ssl_cert_expired(year_2051, 2051, 6, 2));
}

TEST(TlsCert, FingerprintIsFortyUpperCaseDigits)
{
    unsigned char digest[20];
    // The bytes rise by 13 from 0A, so the text has a leading zero, digits and letters. The last
    // is 19 * 13 + 10 = 257, which wraps to 01.
    for (int i = 0; i < 20; i++)
        digest[i] = (unsigned char)(i * 13 + 0x0A);
    char text[306];
    ssl_cert_fingerprint_text(digest, text, sizeof text);
    EXPECT_STREQ("0A1724313E4B5865727F8C99A6B3C0CDDAE7F401", text);
    // 9 characters hold 8 digits and the terminator, so 4 whole bytes are written and none is cut
    // in half.
    char small[9];
    ssl_cert_fingerprint_text(digest, small, sizeof small);
    EXPECT_STREQ("0A172431", small);
}

TEST(TlsCert, NamesFillTheirFieldsAndTheRestIsCollected)
{
    CertificateName n = {};
    // The id picks the field: 13 the host, 17 the organisation, 48 the email. Others are collected
    // as name=value; and an id without a name is written as its number, "999=x;".
    ssl_cert_name_add(&n, 13, "CN", "irc.test.local");
    ssl_cert_name_add(&n, 17, "O", "Test Org");
    ssl_cert_name_add(&n, 48, "emailAddress", "ops@test.local");
    ssl_cert_name_add(&n, 3, "serialNumber", "42");
    ssl_cert_name_add(&n, 999, nullptr, "x");
    EXPECT_STREQ("irc.test.local", n.field[CERT_HOST]);
    EXPECT_STREQ("Test Org", n.field[CERT_ORGANISATION]);
    EXPECT_STREQ("ops@test.local", n.field[CERT_EMAIL]);
    EXPECT_STREQ("serialNumber=42;999=x;", n.other);

    // Long values are cut, never overrun.
    std::string huge(5000, 'a');
    // A second CN replaces the first. Of its 5000 characters 255 stay, and the collected rest
    // stops at 1023, which leaves room for a terminator in 256 and 1024 bytes.
    ssl_cert_name_add(&n, 13, "CN", huge.c_str());
    EXPECT_EQ(255u, strlen(n.field[CERT_HOST]));
    for (int i = 0; i < 10; i++)
        ssl_cert_name_add(&n, 1000 + i, "t", huge.c_str());
    EXPECT_EQ(1023u, strlen(n.other));
}

// Short texts with a letter for the field, so the expected output shows which line was used. 0
// says that an id has no text.
int tls_cert_test_strings(int, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 5159: text = "Issued to:"; break;
    case 5160: text = "O %s"; break;
    case 5162: text = "H %s"; break;
    case 5167: text = "Other:"; break;
    case 5168: text = "Issued by:"; break;
    case 5169: text = "From %d/%d/%d to %d/%d/%d"; break;
    case 5171: text = "certified"; break;
    case 5172: text = "unknown issuer"; break;
    default: return 0;
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

TEST(TlsCert, TheDetailsAndTheTrustLine)
{
    res_set_string_loader(tls_cert_test_strings);
    CertificateView v = good_view();
    // Empty fields produce no line, so the subject shows just its host and the collected rest, and
    // the issuer just its organisation.
    ssl_cert_name_add(&v.subject, 13, "CN", "irc.test.local");
    ssl_cert_name_add(&v.subject, 3, "serialNumber", "7");
    ssl_cert_name_add(&v.issuer, 17, "O", "Root");
    // Dates are stored year first but printed day first: {2026, 1, 2} becomes 2/1/2026.
    const int from[6] = {2026, 1, 2, 0, 0, 0}, to[6] = {2051, 3, 4, 0, 0, 0};
    memcpy(v.valid_from, from, sizeof from);
    memcpy(v.valid_to, to, sizeof to);
    char details[8192];
    ssl_cert_details_text(&v, details, sizeof details);
    EXPECT_STREQ("Issued to:\r\nH irc.test.local\r\nOther: serialNumber=7;\r\n\r\n"
                 "Issued by:\r\nO Root\r\n\r\nFrom 2/1/2026 to 4/3/2051\r\n",
                 details);

    char line[BUF_LINE];
    ssl_cert_trust_text(&v, line, sizeof line);
    EXPECT_STREQ("certified", line);
    // Once unverified, the line is the error text with its first letter in upper case. An unknown
    // issuer then takes precedence over that text.
    v.verified = 0;
    v.error = 18;
    strcpy(v.error_text, "self-signed certificate");
    ssl_cert_trust_text(&v, line, sizeof line);
    EXPECT_STREQ("Self-signed certificate", line);
    v.issuer_known = 0;
    ssl_cert_trust_text(&v, line, sizeof line);
    EXPECT_STREQ("unknown issuer", line);
    // The loader is global; left in place, it would feed these texts to later tests.
    res_set_string_loader(nullptr);
}

struct TlsCache : ::testing::Test {
    std::filesystem::path folder;
    char saved_main[BUF_PATH];

    void SetUp() override
    {
        buf_copy(saved_main, settings_main_file);
        folder = std::filesystem::temp_directory_path() / temp_unique_name("sslcache");
        std::filesystem::create_directories(folder);
        buf_copy(settings_main_file, (folder / "quib.ini").string().c_str());
        // The new folder has no settings file, so loading empties whatever an earlier test left in
        // the cache. This must follow the change of settings_main_file.
        ssl_cache_load();
    }
    void TearDown() override
    {
        // Dropped so that no later test is served this folder's settings from memory.
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_main);
        // With ec a failed removal is ignored instead of throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string file()
    {
        // Binary mode keeps the \r\n that the tests compare.
        std::ifstream in(folder / "quib.ini", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::string fp(int n)
    {
        // 40 digits and the terminator; fp(10) is 39 zeros and an A.
        char text[41];
        snprintf(text, sizeof text, "%040X", n);
        return text;
    }
};

TEST_F(TlsCache, NewestFirstIgnoringCaseAndWrittenAtOnce)
{
    EXPECT_EQ(0, ssl_cache_has_entries());
    // fp(1) has no letters, so the "ab" in front is what puts the case comparison to the test.
    const std::string a = "ab" + fp(1).substr(2), b = fp(2);
    EXPECT_EQ(1, ssl_cache_add(a.c_str(), "irc.example.test", 6697));
    EXPECT_EQ(1, ssl_cache_add(b.c_str(), "127.0.0.1", 7000));
    // 0 here means already known: fingerprint and host differ from the first entry only in case.
    EXPECT_EQ(0, ssl_cache_add(("AB" + fp(1).substr(2)).c_str(), "IRC.example.TEST", 6697));
    EXPECT_EQ(1, ssl_cache_find(("AB" + fp(1).substr(2)).c_str(), "irc.example.test", 6697));
    EXPECT_EQ(1, ssl_cache_find(a.c_str(), "Irc.Example.Test", 6697));
    EXPECT_EQ(0, ssl_cache_find(fp(3).c_str(), "irc.example.test", 6697));
    // Not a fingerprint, or no host to keep: never stored, never found.
    const std::string long_host(256, 'h');
    // An entry is stored as fingerprint, port and host with spaces between, so a host containing a
    // space could not be read back. The fingerprint needs exactly 40 hex digits, and substr(1)
    // leaves 39; the ports 0 and 65536 lie just outside the range.
    const struct {
        std::string fingerprint;
        const char *host;
        int port;
    } refused[] = {
        {"not hex at all", "h", 1},           {fp(4).substr(1), "h", 1}, {fp(4), "", 1},
        {fp(4), "two words", 1},               {fp(4), "h", 0},           {fp(4), "h", 65536},
        {fp(4), long_host.c_str(), 1},
    };
    for (const auto &r : refused) {
        EXPECT_EQ(0, ssl_cache_add(r.fingerprint.c_str(), r.host, r.port)) << r.fingerprint << " " << r.host;
        EXPECT_EQ(0, ssl_cache_find(r.fingerprint.c_str(), r.host, r.port)) << r.fingerprint << " " << r.host;
    }
    EXPECT_EQ(0, ssl_cache_find("", "h", 1));
    ASSERT_EQ(1, ssl_cache_save());
    std::string text = file();
    // b was added last and comes first. The other fingerprint is written in upper case though it
    // was added as "ab", while its host keeps the spelling of the first add.
    EXPECT_NE(std::string::npos,
              text.find("[sslcache]\r\nn0=" + b + " 7000 127.0.0.1\r\nn1=AB" + fp(1).substr(2) + " 6697 irc.example.test\r\n"))
        << text;

    // Read back as the next run does.
    ini_cache_drop_all();
    ssl_cache_load();
    EXPECT_EQ(1, ssl_cache_find(b.c_str(), "127.0.0.1", 7000));
    EXPECT_EQ(1, ssl_cache_find(a.c_str(), "irc.example.test", 6697));
    // Clearing updates the file by itself: the section is gone without a call to ssl_cache_save.
    ssl_cache_clear();
    EXPECT_EQ(0, ssl_cache_has_entries());
    EXPECT_EQ(std::string::npos, file().find("sslcache"));
}

// A certificate accepted for one server vouches for no other: a holder of its key could
// otherwise pass for any host.
TEST_F(TlsCache, AnEntryVouchesOnlyForItsHostAndPort)
{
    ASSERT_EQ(1, ssl_cache_add(fp(1).c_str(), "irc.example.test", 6697));
    // Apart from case the host must match exactly, so a trailing dot is enough to miss, and so is
    // port 6698.
    const struct {
        const char *host;
        int port;
        int found;
    } cases[] = {
        {"irc.example.test", 6697, 1}, {"IRC.EXAMPLE.TEST", 6697, 1}, {"irc.example.test", 6698, 0},
        {"evil.example.test", 6697, 0}, {"irc.example.test.", 6697, 0}, {"127.0.0.1", 6697, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.found, ssl_cache_find(fp(1).c_str(), c.host, c.port)) << c.host << ":" << c.port;
    // The same certificate accepted for a second server is a second entry.
    EXPECT_EQ(1, ssl_cache_add(fp(1).c_str(), "evil.example.test", 6697));
    EXPECT_EQ(1, ssl_cache_find(fp(1).c_str(), "evil.example.test", 6697));
    EXPECT_EQ(1, ssl_cache_find(fp(1).c_str(), "irc.example.test", 6697));
}

// Entries written before hosts were kept: still read and written back, matching no host, and
// replaced once the certificate is accepted again for a host.
TEST_F(TlsCache, EntriesWithoutAHostAreKeptButMatchNothing)
{
    {
        // The inner scope closes the stream, so the text is in the file before it is loaded.
        std::ofstream out(folder / "quib.ini", std::ios::binary);
        out << "[sslcache]\r\nn0=" << fp(5) << "\r\nn1=" << fp(6) << "\r\n";
    }
    ini_cache_drop_all();
    ssl_cache_load();
    EXPECT_EQ(1, ssl_cache_has_entries());
    EXPECT_EQ(0, ssl_cache_find(fp(5).c_str(), "irc.example.test", 6697));
    ASSERT_EQ(1, ssl_cache_save());
    EXPECT_NE(std::string::npos, file().find("n0=" + fp(5) + "\r\nn1=" + fp(6) + "\r\n")) << file();

    // The entry without a host gives way to the new one instead of staying beside it, so two
    // entries remain and no n2 is written.
    ASSERT_EQ(1, ssl_cache_add(fp(5).c_str(), "irc.example.test", 6697));
    ASSERT_EQ(1, ssl_cache_save());
    std::string text = file();
    EXPECT_NE(std::string::npos, text.find("n0=" + fp(5) + " 6697 irc.example.test\r\nn1=" + fp(6) + "\r\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("n2=")) << text;
}

TEST_F(TlsCache, AtMostOneHundredAndOneAreKept)
{
    // fp(0) to fp(104) are added and the newest 101 stay: fp(104) as n0 down to fp(4) as n100.
    // fp(3) falls off the end.
    for (int i = 0; i < 105; i++)
        ASSERT_EQ(1, ssl_cache_add(fp(i).c_str(), "h", 1));
    ASSERT_EQ(1, ssl_cache_save());
    ini_cache_drop_all();
    ssl_cache_load();
    EXPECT_EQ(1, ssl_cache_find(fp(104).c_str(), "h", 1));
    EXPECT_EQ(1, ssl_cache_find(fp(4).c_str(), "h", 1));
    EXPECT_EQ(0, ssl_cache_find(fp(3).c_str(), "h", 1));
    std::string text = file();
    EXPECT_NE(std::string::npos, text.find("n100=" + fp(4) + " 1 h"));
    EXPECT_EQ(std::string::npos, text.find("n101="));
}

TEST_F(TlsCache, BrokenEntriesInTheFileAreSkipped)
{
    {
        std::ofstream out(folder / "quib.ini", std::ios::binary);
        // Just n1 is usable, and n2 repeats it with the host in another case. The rest fail on the
        // digits or length of the fingerprint, a port of 0 or x, or a port without a host. A
        // broken tail drops the entry; it is not kept as one without a host.
        out << "[sslcache]\r\nn0=zz\r\nn1=" << fp(9) << " 7 h\r\nn2=" << fp(9) << " 7 H\r\nn3=" << fp(8).substr(0, 39)
            << "\r\nn4=" << fp(7) << " 0 h\r\nn5=" << fp(7) << " 7\r\nn6=" << fp(7) << " x h\r\nn7=" << fp(7)
            << "x\r\n";
    }
    ini_cache_drop_all();
    ssl_cache_load();
    EXPECT_EQ(1, ssl_cache_find(fp(9).c_str(), "h", 7));
    EXPECT_EQ(1, ssl_cache_has_entries());
    ASSERT_EQ(1, ssl_cache_save());
    std::string text = file();
    // Saving numbers the entries afresh, so the one read from n1 is written as n0.
    EXPECT_NE(std::string::npos, text.find("n0=" + fp(9) + " 7 h\r\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("n1=")) << text;
}

} // namespace
