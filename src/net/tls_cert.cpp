// Certificate judgement and the accepted-certificate list.
#include "net/tls_cert.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/ini.h"
#include "core/resstr.h"
#include "core/settings_folder.h"
#include "core/text.h"

namespace {

// Turns what is known of a server's certificate into dialog texts and a verdict, and keeps the
// list of certificates accepted before. The caller looks a certificate up with ssl_cache_find and
// hands the answer to ssl_cert_judge. The list fills tls_cert_cache from index 0 without gaps, and
// tls_cert_cache_count marks its end. ssl_cache_add changes memory only, so ssl_cache_save must
// follow for the entry to outlast the run. Nothing here takes a lock.
constexpr int TLS_CACHE_MAX = 101;
constexpr size_t TLS_CACHE_HOST = 256;

// A certificate the user accepted for one host and port. Entries written before the host was
// kept have none: they stay in the list but vouch for no host.
struct TlsCacheEntry {
    char fingerprint[41];
    char host[TLS_CACHE_HOST];
    int port;
};
TlsCacheEntry tls_cert_cache[TLS_CACHE_MAX];
int tls_cert_cache_count = 0;

// 40 hexadecimal digits, upper-cased into out; 0 for anything else.
int tls_cert_normal_fingerprint(const char *text, char out[41])
{
    if (!text || strlen(text) != 40)
        return 0;
    for (int i = 0; i < 40; i++) {
        if (!isxdigit((unsigned char)text[i]))
            return 0;
        out[i] = (char)toupper((unsigned char)text[i]);
    }
    out[40] = 0;
    return 1;
}

// The buffer must already hold a terminated string, since its length decides where the text goes.
// Text that does not fit is cut, and a full buffer stays as it is.
void tls_cert_append(char *out, size_t size, const char *text)
{
    size_t used = strlen(out);
    if (used + 1 < size)
        snprintf(out + used, size - used, "%s", text);
}

void tls_cert_name_lines(const CertificateName *name, char *out, size_t size)
{
    char format[BUF_LINE], line[BUF_LINE];
    for (int f = 0; f < CERT_FIELDS; f++) {
        if (!name->field[f][0])
            continue;
        // The label numbers follow the order of the CERT_ enum, from 5160 for CERT_ORGANISATION to
        // 5166 for CERT_LOCALITY, so reordering the enum would put wrong labels on the values.
        res_string(5160 + f, format);
        snprintf(line, sizeof line, format, name->field[f]);
        tls_cert_append(out, size, line);
        tls_cert_append(out, size, "\r\n");
    }
    if (name->other[0]) {
        tls_cert_append(out, size, res_string(5167, format));
        tls_cert_append(out, size, " ");
        tls_cert_append(out, size, name->other);
        tls_cert_append(out, size, "\r\n");
    }
}

} // namespace

int ssl_cert_field_of_nid(int nid)
{
    switch (nid) {
    case 17: return CERT_ORGANISATION;
    case 18: return CERT_UNIT;
    case 13: return CERT_HOST;
    case 48: return CERT_EMAIL;
    case 14: return CERT_COUNTRY;
    case 16: return CERT_STATE;
    case 15: return CERT_LOCALITY;
    default: return -1;
    }
}

void ssl_cert_name_add(CertificateName *name, int nid, const char *short_name, const char *value)
{
    if (!value)
        value = "";
    int field = ssl_cert_field_of_nid(nid);
    if (field >= 0) {
        // A known attribute that occurs twice keeps its last value, while the other attributes
        // pile up in one text.
        snprintf(name->field[field], sizeof name->field[field], "%s", value);
        return;
    }
    char number[16];
    // An attribute without a short name is listed by its number: number 0 with value x gives
    // "0=x;".
    if (!short_name || !short_name[0]) {
        snprintf(number, sizeof number, "%d", nid);
        short_name = number;
    }
    size_t used = strlen(name->other);
    if (used + 1 < sizeof name->other)
        snprintf(name->other + used, sizeof name->other - used, "%s=%s;", short_name, value);
}

void ssl_cert_fingerprint_text(const unsigned char digest[20], char *out, size_t size)
{
    if (!size)
        return;
    out[0] = 0;
    // Each byte needs two digits and room for the terminator. A size of 41 holds all 20 bytes; a
    // size of 40 stops after 19, because 2 * 19 + 2 is not below 40.
    for (int i = 0; i < 20 && (size_t)(2 * i + 2) < size; i++)
        snprintf(out + 2 * i, size - 2 * i, "%02X", digest[i]);
}

int ssl_cert_expired(const int valid_to[6], int year, int month, int day)
{
    // Folding the date into one number makes a plain comparison enough: 9 March 2024 becomes
    // 20240309. The time of day is ignored, so a certificate still counts as valid on its last
    // day.
    long until = (long)valid_to[0] * 10000 + valid_to[1] * 100 + valid_to[2];
    long today = (long)year * 10000 + month * 100 + day;
    return until < today;
}

void ssl_cert_details_text(const CertificateView *view, char *out, size_t size)
{
    if (!size)
        return;
    // The pieces below are appended, so the buffer must start out as an empty string.
    out[0] = 0;
    char text[BUF_LINE], format[BUF_LINE];
    tls_cert_append(out, size, res_string(5159, text));
    tls_cert_append(out, size, "\r\n");
    tls_cert_name_lines(&view->subject, out, size);
    tls_cert_append(out, size, "\r\n");
    tls_cert_append(out, size, res_string(5168, text));
    tls_cert_append(out, size, "\r\n");
    tls_cert_name_lines(&view->issuer, out, size);
    tls_cert_append(out, size, "\r\n");
    res_string(5169, format);
    snprintf(text, sizeof text, format, view->valid_from[2], view->valid_from[1], view->valid_from[0],
             view->valid_to[2], view->valid_to[1], view->valid_to[0]);
    tls_cert_append(out, size, text);
    tls_cert_append(out, size, "\r\n");
}

void ssl_cert_trust_text(const CertificateView *view, char *out, size_t size)
{
    char text[BUF_LINE];
    if (!view->issuer_known)
        res_string(5172, text);
    else if (view->verified)
        res_string(5171, text);
    else {
        snprintf(text, sizeof text, "%s", view->error_text);
        text[0] = (char)toupper((unsigned char)text[0]);
    }
    snprintf(out, size, "%s", text);
}

SslVerdict ssl_cert_judge(const CertificateView *view, int show, int cached)
{
    // A remembered certificate passes before anything else is looked at, even when it has expired
    // or show is 0.
    if (cached)
        return SSL_ACCEPT_CACHED;
    // One failed check is enough to leave the decision to show: a verified certificate for the
    // wrong host is still rejected with 0 and asked about with 1.
    if (view->verified && view->error == 0 && !view->expired && view->host_matches)
        return SSL_ACCEPT;
    if (show == 2)
        return SSL_ACCEPT;
    return show == 0 ? SSL_REJECT : SSL_ASK;
}

namespace {

// "FINGERPRINT PORT HOST", or the fingerprint alone as older runs wrote it: 1 when it reads.
int tls_cache_parse(const char *text, TlsCacheEntry *out)
{
    char fp[41];
    size_t n = strcspn(text, " ");
    // With exactly 40 characters before the first blank or the end, text[40] is either that blank
    // or the terminator, which the code below relies on.
    if (n != 40)
        return 0;
    memcpy(fp, text, 40);
    fp[40] = 0;
    if (!tls_cert_normal_fingerprint(fp, out->fingerprint))
        return 0;
    // An empty host with port 0 marks an entry that has only a fingerprint; ssl_cache_add builds
    // the same form to find such entries.
    out->host[0] = 0;
    out->port = 0;
    if (!text[40])
        return 1;
    const char *p = text + 41;
    char *end = nullptr;
    long port = strtol(p, &end, 10);
    // The port must end at a single blank with a host after it: "6697 irc.example.test" reads,
    // while "6697x", "0 host" and "70000 host" do not. The blank is tested before end[1] is read,
    // which keeps that read inside the string.
    if (end == p || *end != ' ' || port < 1 || port > 65535 || !end[1] || strlen(end + 1) >= TLS_CACHE_HOST ||
        strchr(end + 1, ' '))
        return 0;
    out->port = (int)port;
    snprintf(out->host, sizeof out->host, "%s", end + 1);
    return 1;
}

int tls_cache_same(const TlsCacheEntry &a, const TlsCacheEntry &b)
{
    // Host and port count as well, so one certificate may have several entries, one for each
    // server it was accepted on.
    return !strcmp(a.fingerprint, b.fingerprint) && a.port == b.port && !strcasecmp(a.host, b.host);
}

int tls_cache_index(const TlsCacheEntry &e)
{
    for (int i = 0; i < tls_cert_cache_count; i++)
        if (tls_cache_same(tls_cert_cache[i], e))
            return i;
    return -1;
}

void tls_cache_remove(int index)
{
    // Closing the gap keeps the order, newest first. Removing the last entry moves nothing.
    memmove(&tls_cert_cache[index], &tls_cert_cache[index + 1],
            (size_t)(tls_cert_cache_count - index - 1) * sizeof tls_cert_cache[0]);
    tls_cert_cache_count--;
}

// The entry for a fingerprint, host and port: 0 when one of them cannot be remembered.
int tls_cache_entry(const char *fingerprint, const char *host, int port, TlsCacheEntry *out)
{
    // A blank separates the fields of a saved line, so a host containing one could not be read
    // back. The length and port limits match those of tls_cache_parse.
    if (!tls_cert_normal_fingerprint(fingerprint, out->fingerprint) || !host || !*host ||
        strlen(host) >= TLS_CACHE_HOST || strchr(host, ' ') || port < 1 || port > 65535)
        return 0;
    snprintf(out->host, sizeof out->host, "%s", host);
    out->port = port;
    return 1;
}

} // namespace

void ssl_cache_load()
{
    tls_cert_cache_count = 0;
    char key[16], value[BUF_LINE];
    for (int i = 0; i < TLS_CACHE_MAX; i++) {
        snprintf(key, sizeof key, "n%d", i);
        // Reading ends at the first number that gives nothing, so the keys must run without a gap.
        // A line that is malformed or a duplicate is skipped and the reading goes on.
        if (!ini_read("sslcache", key, "", value, sizeof value, settings_main_file))
            break;
        TlsCacheEntry e;
        if (tls_cache_parse(value, &e) && tls_cache_index(e) < 0)
            tls_cert_cache[tls_cert_cache_count++] = e;
    }
}

int ssl_cache_save()
{
    char key[16], value[BUF_LINE];
    int ok = 1;
    for (int i = 0; i < tls_cert_cache_count; i++) {
        const TlsCacheEntry &e = tls_cert_cache[i];
        snprintf(key, sizeof key, "n%d", i);
        if (e.host[0])
            snprintf(value, sizeof value, "%s %d %s", e.fingerprint, e.port, e.host);
        else
            snprintf(value, sizeof value, "%s", e.fingerprint);
        ok &= ini_write("sslcache", key, value, settings_main_file);
    }
    // After the list shrank, higher numbers may remain in the file. With 3 entries, n3 and up must
    // go, or the next load would bring them back.
    ini_delete_numbered_from("sslcache", "n", tls_cert_cache_count, settings_main_file);
    return ini_flush(settings_main_file) && ok;
}

int ssl_cache_find(const char *fingerprint, const char *host, int port)
{
    TlsCacheEntry e;
    return tls_cache_entry(fingerprint, host, port, &e) && tls_cache_index(e) >= 0;
}

int ssl_cache_add(const char *fingerprint, const char *host, int port)
{
    TlsCacheEntry e;
    // An entry already in the list keeps its place; it is not moved to the front.
    if (!tls_cache_entry(fingerprint, host, port, &e) || tls_cache_index(e) >= 0)
        return 0;
    // The certificate now vouches for this host: an entry of it without one is done with.
    TlsCacheEntry bare = e;
    bare.host[0] = 0;
    bare.port = 0;
    // The old entry is removed before room is made, so replacing it in a full list pushes out no
    // other certificate.
    int old = tls_cache_index(bare);
    if (old >= 0)
        tls_cache_remove(old);
    // In a full list of 101, keep is 100: the oldest entry is overwritten by its neighbour and the
    // count stays 101.
    int keep = tls_cert_cache_count < TLS_CACHE_MAX ? tls_cert_cache_count : TLS_CACHE_MAX - 1;
    memmove(&tls_cert_cache[1], &tls_cert_cache[0], (size_t)keep * sizeof tls_cert_cache[0]);
    tls_cert_cache[0] = e;
    tls_cert_cache_count = keep + 1;
    return 1;
}

int ssl_cache_has_entries()
{
    return tls_cert_cache_count > 0;
}

void ssl_cache_clear()
{
    tls_cert_cache_count = 0;
    ini_write("sslcache", nullptr, nullptr, settings_main_file);
    ini_flush(settings_main_file);
}
