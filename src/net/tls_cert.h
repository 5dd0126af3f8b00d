// Judging a server's certificate: what the TLS library said, its dates and names, the list
// of certificates the user accepted before ([sslcache]), and the texts of the certificate
// dialog.
#pragma once

#include <cstddef>

#include "net/services.h"

// Subject and issuer attributes the dialog names one by one.
enum {
    CERT_ORGANISATION,
    CERT_UNIT,
    CERT_HOST,
    CERT_EMAIL,
    CERT_COUNTRY,
    CERT_STATE,
    CERT_LOCALITY,
    CERT_FIELDS
};

struct CertificateName {
    char field[CERT_FIELDS][256];
    char other[1024];        // every other attribute as "name=value;"
};

// One judgement of a leaf certificate, shown by the certificate dialog.
struct CertificateView {
    SslConnection *session;
    char host[1074];
    int port;
    char error_text[1074];
    int host_matches;
    int issuer_known;        // 0 only for an unverified chain whose issuer was not found
    int expired;
    int verified;
    int error;
    int error_depth;
    CertificateName subject;
    CertificateName issuer;
    int valid_from[6];       // year, month, day, hour, minute, second
    int valid_to[6];
    unsigned char digest[20];
    char fingerprint[306];   // 40 upper-case hexadecimal digits
};

// The attribute's field for an object number (common name 13, country 14, ...), else -1.
int ssl_cert_field_of_nid(int nid);
// Adds one attribute to a name: a known one to its field (cut at 255), any other to the
// "other" text as name=value; (the whole cut at 1023).
void ssl_cert_name_add(CertificateName *name, int nid, const char *short_name, const char *value);
void ssl_cert_fingerprint_text(const unsigned char digest[20], char *out, size_t size);
// Whether the not-after day (year, month, day of valid_to) lies before the given day.
int ssl_cert_expired(const int valid_to[6], int year, int month, int day);
// The details box: issued to, issued by and the validity, lines ended by CR LF.
void ssl_cert_details_text(const CertificateView *view, char *out, size_t size);
// The dialog's line on trust: certified, unknown issuer, or the library's error text
// with its first letter upper-cased.
void ssl_cert_trust_text(const CertificateView *view, char *out, size_t size);

enum SslVerdict {
    SSL_ACCEPT_CACHED,       // remembered before: accepted, the session is not marked
    SSL_ACCEPT,              // acceptable, or [ssl] show=2: the session is marked accepted
    SSL_REJECT,              // [ssl] show=0
    SSL_ASK,                 // [ssl] show=1: the certificate dialog decides
};
SslVerdict ssl_cert_judge(const CertificateView *view, int show, int cached);

// The accepted-certificate list: newest first, at most 101 entries, each a fingerprint with
// the host and port it was accepted for. A certificate is taken on trust only for that host
// (any case) and port: one accepted once must not vouch for every server that presents it.
// Entries of older runs, a fingerprint alone, are kept but match no host, so the user is
// asked once more. Callers that may run beside a session thread hold the TLS lock.
void ssl_cache_load();
// Writes [sslcache] (flushed at once; a failed write is reported by the settings layer): 1 on disk.
int ssl_cache_save();
int ssl_cache_find(const char *fingerprint, const char *host, int port);
// Puts the entry at the front unless it is there, dropping an entry of the same certificate
// without a host: 1 when the list changed. A host with a blank or over 255 bytes is not kept.
int ssl_cache_add(const char *fingerprint, const char *host, int port);
int ssl_cache_has_entries();
// Forgets every accepted certificate and deletes [sslcache].
void ssl_cache_clear();
