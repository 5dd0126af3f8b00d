// TLS over the OpenSSL 3 libraries found beside the program: loading them, one session and
// worker thread per TLS socket, and the queues through which the owners read and write.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/resstr.h"
#include "core/text.h"
#include "display/colour.h"
#include "extensions/sockets.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "net/netseam.h"
#include "net/tls.h"
#include "shell/app.h"

struct SslConnection {
    void *context;
    void *session;
    int kind;                // 0 server connection, 1 script socket
    int state;               // 1 handshake, 2 established, 0 stopping
    int accepted;
    int close_requested;
    uintptr_t socket;
    HANDLE thread;
    HANDLE wake;
    char *output;
    int output_length;
    char *input;
    int input_length;
    int dialog_open;
    HWND dialog;
    char host[BUF_NAME];     // copied for the certificate check, which runs on the thread
    int port;
    SslConnection *next;
};

namespace {

typedef int(__cdecl *TlsPassFn)(char *buf, int size, int rwflag, void *userdata);
typedef int(__cdecl *TlsVerifyFn)(int ok, void *store);

// The entry points called; the names are those of OpenSSL 3.
struct TlsApi {
    int(__cdecl *OPENSSL_init_ssl)(uint64_t opts, const void *settings);
    const void *(__cdecl *TLS_client_method)();
    void *(__cdecl *SSL_CTX_new)(const void *method);
    void(__cdecl *SSL_CTX_free)(void *ctx);
    long(__cdecl *SSL_CTX_ctrl)(void *ctx, int cmd, long larg, void *parg);
    uint64_t(__cdecl *SSL_CTX_set_options)(void *ctx, uint64_t options);
    void(__cdecl *SSL_CTX_set_verify)(void *ctx, int mode, TlsVerifyFn cb);
    void(__cdecl *SSL_CTX_set_default_passwd_cb)(void *ctx, TlsPassFn cb);
    void(__cdecl *SSL_CTX_set_default_passwd_cb_userdata)(void *ctx, void *data);
    int(__cdecl *SSL_CTX_load_verify_locations)(void *ctx, const char *file, const char *path);
    int(__cdecl *SSL_CTX_set_default_verify_paths)(void *ctx);
    int(__cdecl *SSL_CTX_use_certificate_chain_file)(void *ctx, const char *file);
    int(__cdecl *SSL_CTX_use_PrivateKey_file)(void *ctx, const char *file, int type);
    int(__cdecl *SSL_CTX_use_RSAPrivateKey_file)(void *ctx, const char *file, int type);
    int(__cdecl *SSL_CTX_check_private_key)(const void *ctx);
    void *(__cdecl *SSL_new)(void *ctx);
    void(__cdecl *SSL_set_connect_state)(void *ssl);
    int(__cdecl *SSL_set_fd)(void *ssl, int fd);
    long(__cdecl *SSL_ctrl)(void *ssl, int cmd, long larg, void *parg);
    int(__cdecl *SSL_connect)(void *ssl);
    int(__cdecl *SSL_get_error)(const void *ssl, int ret);
    int(__cdecl *SSL_read)(void *ssl, void *buf, int num);
    int(__cdecl *SSL_write)(void *ssl, const void *buf, int num);
    int(__cdecl *SSL_shutdown)(void *ssl);
    void(__cdecl *SSL_free)(void *ssl);
    int(__cdecl *RAND_status)();
};

struct TlsName {
    const char *name;
    int crypto;              // found in libcrypto, else in libssl
    int required;
    size_t offset;           // into TlsApi; SIZE_MAX for names checked but not called here
};

#define TLS_CALL(lib, name) {#name, lib, 1, offsetof(TlsApi, name)}
#define TLS_NEED(lib, name) {#name, lib, 1, SIZE_MAX}

// Every name the TLS code relies on, those of the certificate check included: TLS counts
// as available only when all the required ones resolve.
const TlsName tls_names[] = {
    TLS_CALL(0, OPENSSL_init_ssl), TLS_CALL(0, TLS_client_method), TLS_CALL(0, SSL_CTX_new),
    TLS_CALL(0, SSL_CTX_free), TLS_CALL(0, SSL_CTX_ctrl), TLS_CALL(0, SSL_CTX_set_options),
    TLS_CALL(0, SSL_CTX_set_verify), TLS_CALL(0, SSL_CTX_set_default_passwd_cb),
    TLS_CALL(0, SSL_CTX_set_default_passwd_cb_userdata), TLS_CALL(0, SSL_CTX_load_verify_locations),
    TLS_CALL(0, SSL_CTX_set_default_verify_paths), TLS_CALL(0, SSL_CTX_use_certificate_chain_file),
    TLS_CALL(0, SSL_CTX_use_PrivateKey_file),
    {"SSL_CTX_use_RSAPrivateKey_file", 0, 0, offsetof(TlsApi, SSL_CTX_use_RSAPrivateKey_file)},
    TLS_CALL(0, SSL_CTX_check_private_key), TLS_CALL(0, SSL_new), TLS_CALL(0, SSL_set_connect_state),
    TLS_CALL(0, SSL_set_fd), TLS_CALL(0, SSL_ctrl), TLS_CALL(0, SSL_connect), TLS_CALL(0, SSL_get_error),
    TLS_CALL(0, SSL_read), TLS_CALL(0, SSL_write), TLS_CALL(0, SSL_shutdown), TLS_CALL(0, SSL_free),
    TLS_NEED(0, SSL_get_state), TLS_NEED(0, SSL_set_info_callback), TLS_NEED(0, SSL_pending),
    TLS_NEED(0, SSL_alert_desc_string_long), TLS_NEED(0, SSL_get_ex_data_X509_STORE_CTX_idx),
    TLS_NEED(0, SSL_get_verify_result), TLS_NEED(0, SSL_get1_peer_certificate),
    TLS_NEED(0, SSL_CTX_use_certificate_file), TLS_NEED(0, SSL_CTX_set_client_CA_list),
    TLS_NEED(0, SSL_load_client_CA_file), TLS_NEED(0, SSL_CTX_set_verify_depth),
    TLS_CALL(1, RAND_status), TLS_NEED(1, X509_STORE_CTX_get_current_cert),
    TLS_NEED(1, X509_STORE_CTX_get_error), TLS_NEED(1, X509_STORE_CTX_get_error_depth),
    TLS_NEED(1, X509_STORE_CTX_get_ex_data), TLS_NEED(1, X509_NAME_oneline), TLS_NEED(1, X509_get_subject_name),
    TLS_NEED(1, X509_get_issuer_name), TLS_NEED(1, X509_NAME_get_text_by_NID),
    TLS_NEED(1, X509_verify_cert_error_string), TLS_NEED(1, X509_get_ext_d2i), TLS_NEED(1, OPENSSL_sk_free),
    TLS_NEED(1, OPENSSL_sk_num), TLS_NEED(1, OPENSSL_sk_value), TLS_NEED(1, X509_digest), TLS_NEED(1, EVP_sha1),
    TLS_NEED(1, OBJ_nid2sn), TLS_NEED(1, OBJ_obj2nid), TLS_NEED(1, X509_NAME_ENTRY_get_object),
    TLS_NEED(1, X509_NAME_ENTRY_get_data), TLS_NEED(1, X509_NAME_get_entry), TLS_NEED(1, X509_NAME_entry_count),
    TLS_NEED(1, X509_get0_notBefore), TLS_NEED(1, X509_get0_notAfter), TLS_NEED(1, ASN1_TIME_to_tm),
    TLS_NEED(1, X509_check_host), TLS_NEED(1, X509_check_ip_asc), TLS_NEED(1, X509_free),
    TLS_NEED(1, CRYPTO_malloc), TLS_NEED(1, CRYPTO_free),
};

#undef TLS_CALL
#undef TLS_NEED

constexpr int TLS_CTRL_MODE = 33;
constexpr int TLS_CTRL_SESS_CACHE_MODE = 44;
constexpr long TLS_MODE = 7;              // partial writes, moving buffer, auto-retry
constexpr uint64_t TLS_OP_ALL = 0x80000850u;
constexpr int TLS_VERIFY_MODE = 5;        // verify the peer, ask the client once
constexpr int TLS_FILETYPE_PEM = 1;
constexpr int TLS_READ_STEP = 1024;
constexpr DWORD TLS_IDLE_MS = 250;

TlsApi tls_api;
HMODULE tls_crypto_module = nullptr;
HMODULE tls_ssl_module = nullptr;
SslConnection *tls_sessions = nullptr;
// The private-key passphrase the user gave this run; empty until then.
char tls_passphrase[1074];

#ifdef _WIN64
const char *const tls_crypto_name = "libcrypto-3-x64.dll";
const char *const tls_ssl_name = "libssl-3-x64.dll";
#else
const char *const tls_crypto_name = "libcrypto-3.dll";
const char *const tls_ssl_name = "libssl-3.dll";
#endif

// Loads a library from the program's own folder only.
HMODULE tls_load_beside_program(const char *name)
{
    char path[MAX_PATH + 64];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return nullptr;
    char *slash = strrchr(path, '\\');
    if (!slash)
        return nullptr;
    strcpy(slash + 1, name);
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void tls_free_modules()
{
    if (tls_ssl_module)
        FreeLibrary(tls_ssl_module);
    if (tls_crypto_module)
        FreeLibrary(tls_crypto_module);
    tls_ssl_module = tls_crypto_module = nullptr;
    memset(&tls_api, 0, sizeof tls_api);
    ssl_available = 0;
}

// Waits for one handle without stopping the window messages; a quit request is put back for the
// message loop. Gives the wait's result.
static DWORD tls_wait_handling_messages(HANDLE handle)
{
    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_ALLINPUT);
        if (r != WAIT_OBJECT_0 + 1)
            return r;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage((int)msg.wParam);
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

// The user-interface thread's wait: unbounded, but it keeps dispatching window messages.
int tls_lock()
{
    if (!app_tls_mutex)
        return 0;
    DWORD r = tls_wait_handling_messages(app_tls_mutex);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0;
}

void tls_unlock()
{
    ReleaseMutex(app_tls_mutex);
}

int tls_in_list(const SslConnection *ssl)
{
    for (SslConnection *s = tls_sessions; s; s = s->next)
        if (s == ssl)
            return 1;
    return 0;
}

void tls_post(const SslConnection *ssl, int connect_event, int event, int error)
{
    unsigned message;
    if (ssl->kind == 0)
        message = connect_event ? TLS_MSG_CONN_CONNECT : TLS_MSG_CONN_DATA;
    else
        message = connect_event ? TLS_MSG_SOCK_CONNECT : TLS_MSG_SOCK_DATA;
    net_seam().post(message, (WPARAM)ssl->socket, (LPARAM)(uint32_t)((event & 0xffff) | (error << 16)));
}

int __cdecl tls_passphrase_callback(char *buf, int size, int rwflag, void *userdata)
{
    const char *pass = (const char *)userdata;
    int n = pass ? (int)strlen(pass) : 0;
    if (n <= 0 || size <= 0)
        return 0;
    if (n > size)
        n = size;
    memcpy(buf, pass, n);
    return n;
}

int __cdecl tls_verify_callback(int ok, void *store)
{
    if (ok)
        return 1;
    return ssl_settings.show == 2;
}

void tls_report(int kind, uintptr_t sock, int message)
{
    if (kind != 0)
        return;
    ServerConnection *conn = conn_find_by_socket((intptr_t)sock);
    HWND window;
    if (conn) {
        if (message != 5158)
            conn->ssl_state = 3;
        window = conn->status_window;
    } else {
        window = conn_status_window(nullptr);
    }
    irc_seam()->print_line(window, res_string(message, nullptr), colour_ref(COLOUR_INFO));
}

// The trusted authorities and the client's own certificate and key: 0 message id, or the
// message that says what failed.
int tls_load_client_files(SslConnection *ssl)
{
    void *ctx = ssl->context;
    if (ssl_settings.ca[0] && tls_api.SSL_CTX_load_verify_locations(ctx, ssl_settings.ca, nullptr) != 1)
        return 5154;
    if (tls_api.SSL_CTX_set_default_verify_paths(ctx) != 1)
        return 5155;
    if (ssl_settings.cert[0] && tls_api.SSL_CTX_use_certificate_chain_file(ctx, ssl_settings.cert) <= 0)
        return 5151;
    if (ssl_settings.key[0]) {
        int r = tls_api.SSL_CTX_use_PrivateKey_file(ctx, ssl_settings.key, TLS_FILETYPE_PEM);
        if (r <= 0 && tls_api.SSL_CTX_use_RSAPrivateKey_file)
            r = tls_api.SSL_CTX_use_RSAPrivateKey_file(ctx, ssl_settings.key, TLS_FILETYPE_PEM);
        if (r <= 0) {
            tls_passphrase[0] = 0;
            return 5152;
        }
    }
    if (ssl_settings.cert[0] && ssl_settings.key[0] && tls_api.SSL_CTX_check_private_key(ctx) != 1)
        return 5153;
    return 0;
}

int tls_is_want(int error)
{
    return error == 2 || error == 3 || error == 4 || error == 7 || error == 8;
}

// Takes the lock in short attempts so that the thread notices a close: 1 held, 0 try
// again, -1 give up.
int tls_thread_lock()
{
    DWORD r = WaitForSingleObject(app_tls_mutex, TLS_IDLE_MS);
    if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED)
        return 1;
    return r == WAIT_TIMEOUT ? 0 : -1;
}

// One pass over an established session, under the lock: 0 to go on, -1 when the link broke.
int tls_pump(SslConnection *ssl)
{
    if (ssl->output_length > 0) {
        int n = tls_api.SSL_write(ssl->session, ssl->output, ssl->output_length);
        if (n > 0) {
            memmove(ssl->output, ssl->output + n, ssl->output_length - n);
            ssl->output_length -= n;
            tls_post(ssl, 0, FD_WRITE, 0);
        } else if (!tls_is_want(tls_api.SSL_get_error(ssl->session, n))) {
            tls_post(ssl, 0, FD_WRITE, TLS_ERROR_LINK);
            return -1;
        }
    }
    char chunk[TLS_READ_STEP];
    int n = tls_api.SSL_read(ssl->session, chunk, sizeof chunk);
    if (n > 0) {
        char *grown = (char *)realloc(ssl->input, (size_t)ssl->input_length + n);
        if (grown) {
            memcpy(grown + ssl->input_length, chunk, n);
            ssl->input = grown;
            ssl->input_length += n;
        }
    } else if (!tls_is_want(tls_api.SSL_get_error(ssl->session, n))) {
        tls_post(ssl, 0, FD_READ, TLS_ERROR_LINK);
        return -1;
    }
    // Repeated on every pass while input waits, so an owner that read only part comes back.
    if (ssl->input_length > 0)
        tls_post(ssl, 0, FD_READ, 0);
    return 0;
}

DWORD WINAPI tls_thread_main(LPVOID arg)
{
    SslConnection *ssl = (SslConnection *)arg;
    HANDLE wake = ssl->wake;
    for (;;) {
        int held = tls_thread_lock();
        if (held == 0)
            continue;
        if (held < 0)
            break;
        if (!tls_in_list(ssl)) {
            tls_unlock();
            return 0;
        }
        int broke = 0;
        if (ssl->state == 1) {
            int r = tls_api.SSL_connect(ssl->session);
            int error = r == 1 ? 0 : tls_api.SSL_get_error(ssl->session, r);
            if (r == 1) {
                ssl->state = 2;
                tls_post(ssl, 1, FD_CONNECT, 0);
            } else if (!tls_is_want(error)) {
                tls_post(ssl, 1, FD_CONNECT, TLS_ERROR_LINK);
                broke = 1;
            }
        } else if (ssl->state == 2) {
            broke = tls_pump(ssl) < 0;
        } else {
            broke = 1;
        }
        if (broke) {
            // The thread cannot free the record: the user-interface thread does, when the
            // owner already let go of it.
            if (ssl->close_requested)
                net_seam().post(TLS_MSG_FREE, 0, (LPARAM)ssl);
            tls_unlock();
            return 0;
        }
        tls_unlock();
        DWORD w = WaitForSingleObject(wake, TLS_IDLE_MS);
        if (w != WAIT_OBJECT_0 && w != WAIT_TIMEOUT)
            break;
    }
    if (tls_thread_lock() > 0) {
        if (tls_in_list(ssl) && ssl->close_requested)
            net_seam().post(TLS_MSG_FREE, 0, (LPARAM)ssl);
        tls_unlock();
    }
    return 0;
}

SslConnection *tls_create(int kind, uintptr_t sock)
{
    SslConnection *ssl = (SslConnection *)calloc(1, sizeof(SslConnection));
    if (!ssl)
        return nullptr;
    ssl->kind = kind;
    ssl->state = 1;
    ssl->socket = sock;
    SslConnection **tail = &tls_sessions;
    while (*tail)
        tail = &(*tail)->next;
    *tail = ssl;
    return ssl;
}

} // namespace

int ssl_load_library()
{
    ssl_settings_load();
    tls_crypto_module = tls_load_beside_program(tls_crypto_name);
    tls_ssl_module = tls_crypto_module ? tls_load_beside_program(tls_ssl_name) : nullptr;
    if (!tls_ssl_module) {
        tls_free_modules();
        return 0;
    }
    for (const TlsName &n : tls_names) {
        FARPROC f = GetProcAddress(n.crypto ? tls_crypto_module : tls_ssl_module, n.name);
        if (!f && n.required) {
            tls_free_modules();
            return 0;
        }
        if (n.offset != SIZE_MAX)
            memcpy((char *)&tls_api + n.offset, &f, sizeof f);
    }
    // Error strings of both libraries; the random pool seeds itself from the system.
    if (!tls_api.OPENSSL_init_ssl(0x00200000 | 0x00000002, nullptr) || tls_api.RAND_status() != 1) {
        tls_free_modules();
        return 0;
    }
    ssl_available = 1;
    return 1;
}

void ssl_unload_library()
{
    if (!ssl_available)
        return;
    while (tls_sessions)
        ssl_close(tls_sessions);
    tls_free_modules();
}

int ssl_is_valid(const SslConnection *ssl)
{
    return ssl_available && ssl && tls_in_list(ssl);
}

SslConnection *ssl_find_by_socket(uintptr_t sock)
{
    if (!ssl_available || sock == (uintptr_t)-1)
        return nullptr;
    for (SslConnection *s = tls_sessions; s; s = s->next)
        if (s->socket == sock)
            return s;
    return nullptr;
}

int ssl_start(uintptr_t sock, int kind)
{
    if (!ssl_available || !tls_lock()) {
        if (ssl_available)
            return 0;
        tls_report(kind, sock, 5158);
        return 0;
    }
    SslConnection *old = ssl_find_by_socket(sock);
    if (old)
        ssl_close(old);
    SslConnection *ssl = tls_create(kind, sock);
    int ok = 0;
    int message = 5158;
    if (ssl) {
        ssl->context = tls_api.SSL_CTX_new(tls_api.TLS_client_method());
        if (ssl->context) {
            tls_api.SSL_CTX_ctrl(ssl->context, TLS_CTRL_MODE, TLS_MODE, nullptr);
            tls_api.SSL_CTX_ctrl(ssl->context, TLS_CTRL_SESS_CACHE_MODE, 0, nullptr);
            tls_api.SSL_CTX_set_verify(ssl->context, TLS_VERIFY_MODE, tls_verify_callback);
            tls_api.SSL_CTX_set_options(ssl->context, TLS_OP_ALL);
            tls_api.SSL_CTX_set_default_passwd_cb(ssl->context, tls_passphrase_callback);
            tls_api.SSL_CTX_set_default_passwd_cb_userdata(ssl->context, tls_passphrase);
            int file_error = tls_load_client_files(ssl);
            if (file_error) {
                ssl_close(ssl);
                tls_report(kind, sock, file_error);
                tls_unlock();
                return 0;
            }
            int owner = kind == 0 ? conn_find_by_socket((intptr_t)sock) != nullptr
                                  : ssock_find_by_socket(sock) != nullptr;
            if (owner) {
                if (kind == 0) {
                    ServerConnection *conn = conn_find_by_socket((intptr_t)sock);
                    buf_copy(ssl->host, conn->server_host);
                    ssl->port = atoi(conn->server_port[0] == '+' ? conn->server_port + 1 : conn->server_port);
                }
                ssl->session = tls_api.SSL_new(ssl->context);
            }
            if (ssl->session) {
                tls_api.SSL_set_connect_state(ssl->session);
                if (tls_api.SSL_set_fd(ssl->session, (int)sock)) {
                    ssl->wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
                    if (ssl->wake)
                        ssl->thread = CreateThread(nullptr, 0, tls_thread_main, ssl, 0, nullptr);
                    ok = ssl->thread != nullptr;
                }
            }
        }
        if (!ok)
            ssl_close(ssl);
    }
    if (!ok)
        tls_report(kind, sock, message);
    tls_unlock();
    return ok;
}

int ssl_send(uintptr_t sock, const char *data, int length)
{
    if (length < 1)
        return length;
    if (!data)
        return -3;
    if (!ssl_available || !tls_lock())
        return -2;
    SslConnection *ssl = ssl_find_by_socket(sock);
    int result = -2;
    if (ssl) {
        char *grown = (char *)realloc(ssl->output, (size_t)ssl->output_length + length);
        if (grown) {
            memcpy(grown + ssl->output_length, data, length);
            ssl->output = grown;
            ssl->output_length += length;
            SetEvent(ssl->wake);
            result = length;
        } else {
            result = -3;
        }
    }
    tls_unlock();
    return result;
}

int ssl_recv(uintptr_t sock, char *buffer, int size)
{
    if (!buffer)
        return -3;
    if (!ssl_available || !tls_lock())
        return -2;
    SslConnection *ssl = ssl_find_by_socket(sock);
    int result = -2;
    if (ssl) {
        int n = size < 1 ? 0 : size < ssl->input_length ? size : ssl->input_length;
        if (n > 0) {
            memcpy(buffer, ssl->input, n);
            memmove(ssl->input, ssl->input + n, ssl->input_length - n);
            ssl->input_length -= n;
        }
        SetEvent(ssl->wake);
        result = n;
    }
    tls_unlock();
    return result;
}

void ssl_close(SslConnection *ssl)
{
    if (!tls_lock())
        return;
    if (!ssl_available || !tls_in_list(ssl)) {
        tls_unlock();
        return;
    }
    ssl->state = 0;
    if (ssl->dialog_open && ssl->dialog)
        PostMessageA(ssl->dialog, WM_COMMAND, IDCANCEL, 0);
    if (ssl->thread && ssl->wake) {
        SetEvent(ssl->wake);
        // The thread needs the lock to see the stop; let go of it while waiting.
        DWORD depth = 0;
        while (ReleaseMutex(app_tls_mutex))
            depth++;
        tls_wait_handling_messages(ssl->thread);
        for (DWORD i = 0; i < depth; i++)
            tls_lock();
        if (!tls_in_list(ssl)) {
            tls_unlock();
            return;
        }
    }
    ssl->kind = 0;
    ssl->socket = (uintptr_t)-1;
    if (ssl->thread)
        CloseHandle(ssl->thread);
    if (ssl->wake)
        CloseHandle(ssl->wake);
    if (ssl->session) {
        tls_api.SSL_shutdown(ssl->session);
        tls_api.SSL_free(ssl->session);
    }
    free(ssl->output);
    free(ssl->input);
    if (ssl->context)
        tls_api.SSL_CTX_free(ssl->context);
    for (SslConnection **p = &tls_sessions; *p; p = &(*p)->next) {
        if (*p == ssl) {
            *p = ssl->next;
            break;
        }
    }
    free(ssl);
    tls_unlock();
}

void ssl_close_record(SslConnection *ssl)
{
    ssl_close(ssl);
}

void ssl_close_socket(uintptr_t sock)
{
    if (!ssl_available || sock == (uintptr_t)-1)
        return;
    if (!tls_lock())
        return;
    SslConnection *ssl = ssl_find_by_socket(sock);
    if (ssl && ssl->dialog_open) {
        // The dialog runs on the session thread: cancelling it fails the handshake, and
        // the thread hands the record back through the frame.
        ssl->close_requested = 1;
        ssl->socket = (uintptr_t)-1;
        if (ssl->dialog)
            PostMessageA(ssl->dialog, WM_COMMAND, IDCANCEL, 0);
    } else if (ssl) {
        ssl_close(ssl);
    }
    tls_unlock();
}
