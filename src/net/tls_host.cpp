// TLS on the build host: the libraries are never there, so every session call fails as
// it does on Windows without them.
#include "net/tls.h"

#ifndef _WIN32

int ssl_load_library()
{
    ssl_settings_load();
    return 0;
}

void ssl_unload_library() {}

int tls_ed25519_verify(const unsigned char *, const unsigned char *, size_t, const unsigned char *, size_t)
{
    return -1;
}

int ssl_is_valid(const SslConnection *) { return 0; }
SslConnection *ssl_find_by_socket(uintptr_t) { return nullptr; }
void ssl_close(SslConnection *) {}
void ssl_close_record(SslConnection *) {}
int ssl_start(uintptr_t, int) { return 0; }

int ssl_send(uintptr_t, const char *data, int length)
{
    if (length < 1)
        return length;
    return data ? -2 : -3;
}

int ssl_recv(uintptr_t, char *buffer, int)
{
    return buffer ? -2 : -3;
}

void ssl_close_socket(uintptr_t) {}
void ssl_on_verdict(uintptr_t, LPARAM) {}

#endif
