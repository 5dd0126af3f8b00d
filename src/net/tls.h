// TLS sessions bound to sockets: server links and script sockets read and write through
// ssl_recv and ssl_send while a worker thread per session runs OpenSSL.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "net/services.h"

// Frame messages a session posts to its owner (wParam the socket, lParam event | error << 16).
constexpr unsigned TLS_MSG_CONN_CONNECT = 0x800D;
constexpr unsigned TLS_MSG_CONN_DATA = 0x800E;
constexpr unsigned TLS_MSG_SOCK_DATA = 0x8038;
constexpr unsigned TLS_MSG_SOCK_CONNECT = 0x8039;
constexpr unsigned TLS_MSG_FREE = 0x8060;
// A session thread's word about its owner (wParam the socket): the certificate was
// refused, or the list of accepted certificates changed.
constexpr unsigned TLS_MSG_VERDICT = 0x8061;
// The error a failed handshake or a broken link carries.
constexpr int TLS_ERROR_LINK = 10101;

struct SslSettings {
    int show;                // 0 reject, 1 ask, 2 accept an unacceptable certificate
    char cert[BUF_PATH];
    char key[BUF_PATH];
    char ca[BUF_PATH];
};
extern SslSettings ssl_settings;

// 1 while both libraries are loaded and every name they must give resolved.
extern int ssl_available;

void ssl_settings_load();
// 1 when [ssl] reached the disk.
int ssl_settings_save();

// Forgets every accepted certificate under the lock the session threads judge by.
void ssl_cache_clear_locked();
// Holds the lock over the sessions' state (and lets go of it) for a caller that must keep
// every session thread still; the lock may be taken again by the same thread.
void ssl_hold_lock();
void ssl_release_lock();

int ssl_is_valid(const SslConnection *ssl);
SslConnection *ssl_find_by_socket(uintptr_t sock);
void ssl_close(SslConnection *ssl);
