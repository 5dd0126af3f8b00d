// TLS over the OpenSSL 3 libraries found beside the program: loading them, one session and
// worker thread per TLS socket, and the queues through which the owners read and write.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <string>

#include "core/process.h"
#include "core/resstr.h"
#include "core/text.h"
#include "dialogs/runner.h"
#include "dialogs/services.h"
#include "display/colour.h"
#include "extensions/services.h"
#include "extensions/sockets.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "net/netseam.h"
#include "net/tls.h"
#include "net/tls_cert.h"
#include "net/tls_names.h"
#include "win/desktop.h"

// One TLS session, bound to the socket of its owner (a server link or a script socket).
// Made by ssl_start on the user-interface thread; its worker thread runs the handshake and
// whatever reading and writing the owner leaves to it. Once the session is established and
// no dialog is open, the owner's ssl_recv and ssl_send read and write it themselves: handing
// each read or write to the worker and back cost two thread switches a time, most of a round
// trip. The one TLS lock guards the list, every record and every OpenSSL call, and it is only ever
// held for short steps: nobody holds it while waiting on the user or on the user-interface
// thread, so that thread takes it with a plain wait that runs no message and no script. The
// certificate dialog therefore runs with the lock let go; while it is open (dialog_open),
// only the worker touches the OpenSSL session, and a close hands the record to the worker
// (close_requested, socket -1), which posts TLS_MSG_FREE when it ends. Otherwise ssl_close
// stops the worker and frees the record at once. Owners find their session by socket and
// re-find their own record by id after any call that can run a dialog (ssl_start may ask for
// the key's passphrase).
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
    int input_capacity;
    int dialog_open;
    HWND dialog;
    char host[BUF_NAME];     // copied for the certificate check, which runs on the thread
    int port;
    int chain_error;         // the first error found above the leaf, judged with the leaf
    int chain_depth;
    int peer_gone;           // the link ended; told once the owner has read what came before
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
    int(__cdecl *SSL_get_ex_data_X509_STORE_CTX_idx)();
    void *(__cdecl *X509_STORE_CTX_get_current_cert)(void *store);
    int(__cdecl *X509_STORE_CTX_get_error)(void *store);
    int(__cdecl *X509_STORE_CTX_get_error_depth)(void *store);
    void *(__cdecl *X509_STORE_CTX_get_ex_data)(void *store, int index);
    void *(__cdecl *X509_get_subject_name)(const void *cert);
    void *(__cdecl *X509_get_issuer_name)(const void *cert);
    int(__cdecl *X509_NAME_entry_count)(const void *name);
    void *(__cdecl *X509_NAME_get_entry)(const void *name, int index);
    void *(__cdecl *X509_NAME_ENTRY_get_data)(const void *entry);
    void *(__cdecl *X509_NAME_ENTRY_get_object)(const void *entry);
    int(__cdecl *OBJ_obj2nid)(const void *object);
    const char *(__cdecl *OBJ_nid2sn)(int nid);
    const char *(__cdecl *X509_verify_cert_error_string)(long error);
    void *(__cdecl *X509_get_ext_d2i)(const void *cert, int nid, int *crit, int *index);
    int(__cdecl *OPENSSL_sk_num)(const void *stack);
    void *(__cdecl *OPENSSL_sk_value)(const void *stack, int index);
    void(__cdecl *GENERAL_NAMES_free)(void *names);
    int(__cdecl *X509_digest)(const void *cert, const void *type, unsigned char *out, unsigned *length);
    const void *(__cdecl *EVP_sha1)();
    const void *(__cdecl *X509_get0_notBefore)(const void *cert);
    const void *(__cdecl *X509_get0_notAfter)(const void *cert);
    int(__cdecl *ASN1_TIME_to_tm)(const void *time, struct tm *out);
    const unsigned char *(__cdecl *ASN1_STRING_get0_data)(const void *text);
    int(__cdecl *ASN1_STRING_length)(const void *text);
    int(__cdecl *ASN1_STRING_to_UTF8)(unsigned char **out, const void *text);
    void(__cdecl *CRYPTO_free)(void *block, const char *file, int line);
    void(__cdecl *ERR_clear_error)();
    // The signature check of downloaded updates; optional, so TLS does not depend on them.
    void *(__cdecl *EVP_PKEY_new_raw_public_key)(int type, void *engine, const unsigned char *key, size_t length);
    void(__cdecl *EVP_PKEY_free)(void *key);
    void *(__cdecl *EVP_MD_CTX_new)();
    void(__cdecl *EVP_MD_CTX_free)(void *context);
    int(__cdecl *EVP_DigestVerifyInit)(void *context, void **key_context, const void *type, void *engine, void *key);
    int(__cdecl *EVP_DigestVerify)(void *context, const unsigned char *signature, size_t signature_length,
                                   const unsigned char *data, size_t length);
};

struct TlsName {
    const char *name;
    int crypto;              // found in libcrypto, else in libssl
    int required;
    size_t offset;           // into TlsApi; SIZE_MAX for names checked but not called here
};

#define TLS_CALL(lib, name) {#name, lib, 1, offsetof(TlsApi, name)}
#define TLS_NEED(lib, name) {#name, lib, 1, SIZE_MAX}
#define TLS_OPTIONAL(lib, name) {#name, lib, 0, offsetof(TlsApi, name)}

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
    TLS_NEED(0, SSL_alert_desc_string_long), TLS_CALL(0, SSL_get_ex_data_X509_STORE_CTX_idx),
    TLS_NEED(0, SSL_get_verify_result), TLS_NEED(0, SSL_get1_peer_certificate),
    TLS_NEED(0, SSL_CTX_use_certificate_file), TLS_NEED(0, SSL_CTX_set_client_CA_list),
    TLS_NEED(0, SSL_load_client_CA_file), TLS_NEED(0, SSL_CTX_set_verify_depth),
    TLS_CALL(1, RAND_status), TLS_CALL(1, X509_STORE_CTX_get_current_cert),
    TLS_CALL(1, X509_STORE_CTX_get_error), TLS_CALL(1, X509_STORE_CTX_get_error_depth),
    TLS_CALL(1, X509_STORE_CTX_get_ex_data), TLS_NEED(1, X509_NAME_oneline), TLS_CALL(1, X509_get_subject_name),
    TLS_CALL(1, X509_get_issuer_name), TLS_NEED(1, X509_NAME_get_text_by_NID),
    TLS_CALL(1, X509_verify_cert_error_string), TLS_CALL(1, X509_get_ext_d2i), TLS_NEED(1, OPENSSL_sk_free),
    TLS_CALL(1, OPENSSL_sk_num), TLS_CALL(1, OPENSSL_sk_value), TLS_CALL(1, X509_digest), TLS_CALL(1, EVP_sha1),
    TLS_CALL(1, OBJ_nid2sn), TLS_CALL(1, OBJ_obj2nid), TLS_CALL(1, X509_NAME_ENTRY_get_object),
    TLS_CALL(1, X509_NAME_ENTRY_get_data), TLS_CALL(1, X509_NAME_get_entry), TLS_CALL(1, X509_NAME_entry_count),
    TLS_CALL(1, X509_get0_notBefore), TLS_CALL(1, X509_get0_notAfter), TLS_CALL(1, ASN1_TIME_to_tm),
    TLS_NEED(1, X509_check_host), TLS_NEED(1, X509_check_ip_asc), TLS_NEED(1, X509_free),
    TLS_NEED(1, CRYPTO_malloc), TLS_CALL(1, CRYPTO_free), TLS_CALL(1, GENERAL_NAMES_free),
    TLS_CALL(1, ASN1_STRING_get0_data), TLS_CALL(1, ASN1_STRING_length), TLS_CALL(1, ASN1_STRING_to_UTF8),
    TLS_CALL(1, ERR_clear_error),
    TLS_OPTIONAL(1, EVP_PKEY_new_raw_public_key), TLS_OPTIONAL(1, EVP_PKEY_free), TLS_OPTIONAL(1, EVP_MD_CTX_new),
    TLS_OPTIONAL(1, EVP_MD_CTX_free), TLS_OPTIONAL(1, EVP_DigestVerifyInit), TLS_OPTIONAL(1, EVP_DigestVerify),
};

#undef TLS_CALL
#undef TLS_NEED
#undef TLS_OPTIONAL

constexpr int TLS_CTRL_MODE = 33;
constexpr int TLS_CTRL_SESS_CACHE_MODE = 44;
constexpr int TLS_CTRL_SET_READ_AHEAD = 41;
constexpr long TLS_MODE = 7;              // partial writes, moving buffer, auto-retry
constexpr uint64_t TLS_OP_ALL = 0x80000850u;
constexpr int TLS_VERIFY_MODE = 5;        // verify the peer, ask the client once
constexpr int TLS_FILETYPE_PEM = 1;
constexpr int TLS_CTRL_SET_SERVER_NAME = 55;
constexpr long TLS_SERVER_NAME_HOST = 0;
constexpr int TLS_READ_STEP = 16384;      // one whole record
// The worker reads no further while this much waits for an owner that stopped reading.
constexpr int TLS_INPUT_HELD = 65536;
constexpr DWORD TLS_IDLE_MS = 250;

TlsApi tls_api;
HMODULE tls_crypto_module = nullptr;
HMODULE tls_ssl_module = nullptr;
SslConnection *tls_sessions = nullptr;
// The private-key passphrase the user gave this run; empty until then.
char tls_passphrase[1074];
// The user cancelled the question during this key load: the library may ask once per key
// format it tries, and the user answers once.
int tls_passphrase_cancelled;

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

// The wait at exit for a thread whose dialog is closing: a dialog owned by the frame needs
// the messages this thread is sent; nothing queued runs here.
void tls_wait_answering_sent(HANDLE handle)
{
    for (;;) {
        DWORD r = MsgWaitForMultipleObjectsEx(1, &handle, INFINITE, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
        if (r != WAIT_OBJECT_0 + 1)
            return;
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

// The lock is a critical section: a kernel mutex costs Wine server requests on every line
// each way. Waiting on it runs no message (a socket notice, a timer, a command sent by
// another program), which would let script change or free the records the caller holds;
// its holders never wait on this thread. The owner and depth let a closer let go of it
// however often it holds it.
CRITICAL_SECTION *tls_state_lock()
{
    static CRITICAL_SECTION section;
    static const int made = (InitializeCriticalSection(&section), 1);
    (void)made;
    return &section;
}
// Read by threads that do not hold the lock (to learn that they do not).
std::atomic<DWORD> tls_lock_owner{0};
DWORD tls_lock_depth;  // changed only by the holder

int tls_lock()
{
    EnterCriticalSection(tls_state_lock());
    tls_lock_owner = GetCurrentThreadId();
    tls_lock_depth++;
    return 1;
}

void tls_unlock()
{
    if (tls_lock_owner != GetCurrentThreadId() || tls_lock_depth == 0)
        return;
    if (--tls_lock_depth == 0)
        tls_lock_owner = 0;
    LeaveCriticalSection(tls_state_lock());
}

// Lets go of the lock however often this thread holds it: the count, for tls_relock.
DWORD tls_release_all()
{
    DWORD depth = 0;
    while (tls_lock_owner == GetCurrentThreadId() && tls_lock_depth > 0) {
        tls_unlock();
        depth++;
    }
    return depth;
}

void tls_relock(DWORD depth)
{
    for (DWORD i = 0; i < depth; i++)
        tls_lock();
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
    // A session whose owner let go of it has nobody to tell.
    if (ssl->socket == (uintptr_t)-1)
        return;
    unsigned message;
    if (ssl->kind == 0)
        message = connect_event ? TLS_MSG_CONN_CONNECT : TLS_MSG_CONN_DATA;
    else
        message = connect_event ? TLS_MSG_SOCK_CONNECT : TLS_MSG_SOCK_DATA;
    net_seam().post(message, (WPARAM)ssl->socket, (LPARAM)(uint32_t)((event & 0xffff) | (error << 16)));
}

// Guards the session list's links and the dialog fields, so that a close can cancel a
// certificate dialog while its session thread holds the TLS lock.
CRITICAL_SECTION tls_dialog_guard;
DWORD tls_ui_thread = 0;

struct TlsGuard {
    TlsGuard() { EnterCriticalSection(&tls_dialog_guard); }
    ~TlsGuard() { LeaveCriticalSection(&tls_dialog_guard); }
};

// What the session thread asks of the user-interface thread (lParam of TLS_MSG_VERDICT).
constexpr int TLS_VERDICT_INVALID = 1;   // print that the certificate is not valid
constexpr int TLS_VERDICT_REFUSED = 2;   // the user refused: no retry
constexpr int TLS_VERDICT_REMEMBER = 3;  // the accepted list changed: write it

// Runs one of the TLS dialogs from whichever thread asks.
INT_PTR tls_run_dialog(int template_id, DLGPROC proc, LPARAM param)
{
    if (GetCurrentThreadId() == tls_ui_thread)
        return dlg_run_modal(app_frame_hwnd, template_id, proc, param);
    return dlg_run_modal_from_worker(app_frame_hwnd, template_id, proc, param);
}

constexpr UINT_PTR TLS_DIALOG_TIMER = 120;
constexpr DWORD TLS_DIALOG_TIMEOUT_MS = 60000;

struct TlsPassphraseAsk {
    char text[256];
};

INT_PTR CALLBACK tls_passphrase_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        SetTimer(dialog, TLS_DIALOG_TIMER, TLS_DIALOG_TIMEOUT_MS, nullptr);
        char title[BUF_LINE];
        SetWindowTextA(dialog, res_string(4652, title));
        ShowWindow(GetDlgItem(dialog, 132), SW_HIDE);
        ShowWindow(GetDlgItem(dialog, 133), SW_HIDE);
        dlg_place(dialog, 4);
        SetForegroundWindow(dialog);
        SetFocus(GetDlgItem(dialog, 131));
        return FALSE;
    }
    case WM_TIMER:
        if (wparam == TLS_DIALOG_TIMER)
            EndDialog(dialog, 0);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            TlsPassphraseAsk *ask = (TlsPassphraseAsk *)GetWindowLongPtrA(dialog, DWLP_USER);
            if (ask)
                GetDlgItemTextA(dialog, 131, ask->text, 256);
            EndDialog(dialog, 1);
        } else if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, 0);
        }
        return TRUE;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

int __cdecl tls_passphrase_callback(char *buf, int size, int rwflag, void *userdata)
{
    if (!buf || size <= 0)
        return 0;
    memset(buf, 0, size);
    char *remembered = (char *)userdata;
    if (!remembered || tls_passphrase_cancelled)
        return 0;
    if (!remembered[0]) {
        TlsPassphraseAsk ask = {};
        INT_PTR r = tls_run_dialog(600, tls_passphrase_dialog_proc, (LPARAM)&ask);
        if (r != 1) {
            SecureZeroMemory(&ask, sizeof ask);
            tls_passphrase_cancelled = 1;
            return 0;
        }
        buf_copy(remembered, sizeof tls_passphrase, ask.text);
        SecureZeroMemory(&ask, sizeof ask);
    }
    int n = (int)strlen(remembered);
    if (n > 0 && n < size)
        memcpy(buf, remembered, n);
    return (int)strlen(buf);
}

SslConnection *tls_find_by_session(const void *session)
{
    if (!session)
        return nullptr;
    for (SslConnection *s = tls_sessions; s; s = s->next)
        if (s->session == session)
            return s;
    return nullptr;
}

// The text of an ASN.1 string as UTF-8, or its raw bytes when it cannot be converted.
std::string tls_asn1_text(const void *text)
{
    if (!text)
        return std::string();
    unsigned char *utf8 = nullptr;
    int n = tls_api.ASN1_STRING_to_UTF8(&utf8, text);
    if (n >= 0 && utf8) {
        std::string out((const char *)utf8, (size_t)n);
        tls_api.CRYPTO_free(utf8, "tls", 0);
        return out;
    }
    const unsigned char *raw = tls_api.ASN1_STRING_get0_data(text);
    int length = tls_api.ASN1_STRING_length(text);
    return raw && length > 0 ? std::string((const char *)raw, (size_t)length) : std::string();
}

// Fills a name from the certificate's subject or issuer; the common name's exact bytes go
// to common (a NUL inside must keep it from matching any host).
void tls_read_name(const void *name, CertificateName *out, std::string *common)
{
    int count = name ? tls_api.X509_NAME_entry_count(name) : 0;
    for (int i = 0; i < count; i++) {
        void *entry = tls_api.X509_NAME_get_entry(name, i);
        if (!entry)
            continue;
        int nid = tls_api.OBJ_obj2nid(tls_api.X509_NAME_ENTRY_get_object(entry));
        std::string value = tls_asn1_text(tls_api.X509_NAME_ENTRY_get_data(entry));
        if (common && nid == 13)
            *common = value;
        ssl_cert_name_add(out, nid, nid ? tls_api.OBJ_nid2sn(nid) : nullptr, value.c_str());
    }
}

int tls_read_date(const void *time, int out[6])
{
    struct tm t = {};
    if (!time || tls_api.ASN1_TIME_to_tm(time, &t) != 1)
        return 0;
    out[0] = t.tm_year + 1900;
    out[1] = t.tm_mon + 1;
    out[2] = t.tm_mday;
    out[3] = t.tm_hour;
    out[4] = t.tm_min;
    out[5] = t.tm_sec;
    return 1;
}

// The subject-alternative DNS and IPv4 entries and the common name.
void tls_read_host_names(const void *cert, const std::string &common, TlsCertNames *names)
{
    names->common_name = common;
    void *list = tls_api.X509_get_ext_d2i(cert, 85, nullptr, nullptr);
    if (!list)
        return;
    struct GeneralName {
        int type;
        void *value;
    };
    int count = tls_api.OPENSSL_sk_num(list);
    for (int i = 0; i < count; i++) {
        const GeneralName *g = (const GeneralName *)tls_api.OPENSSL_sk_value(list, i);
        if (!g || !g->value)
            continue;
        const unsigned char *data = tls_api.ASN1_STRING_get0_data(g->value);
        int length = tls_api.ASN1_STRING_length(g->value);
        if (!data || length <= 0)
            continue;
        if (g->type == 2) {
            names->dns.emplace_back((const char *)data, (size_t)length);
        } else if (g->type == 7 && length == 4) {
            char dotted[20];
            snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", data[0], data[1], data[2], data[3]);
            names->ips.emplace_back(dotted);
        }
    }
    tls_api.GENERAL_NAMES_free(list);
}

// Names, dates and fingerprint of the certificate, and whether it names the host: 1 when
// everything could be read.
int tls_read_view(const void *cert, CertificateView *view)
{
    std::string common;
    tls_read_name(tls_api.X509_get_subject_name(cert), &view->subject, &common);
    tls_read_name(tls_api.X509_get_issuer_name(cert), &view->issuer, nullptr);
    if (!tls_read_date(tls_api.X509_get0_notBefore(cert), view->valid_from) ||
        !tls_read_date(tls_api.X509_get0_notAfter(cert), view->valid_to))
        return 0;
    SYSTEMTIME today;
    GetLocalTime(&today);
    view->expired = ssl_cert_expired(view->valid_to, today.wYear, today.wMonth, today.wDay);
    unsigned length = 0;
    if (tls_api.X509_digest(cert, tls_api.EVP_sha1(), view->digest, &length) != 1 || length != 20)
        return 0;
    ssl_cert_fingerprint_text(view->digest, view->fingerprint, sizeof view->fingerprint);
    TlsCertNames names;
    tls_read_host_names(cert, common, &names);
    view->host_matches = ssl_cert_names_match(names, view->host);
    return 1;
}

void tls_post_verdict(const SslConnection *ssl, int verdict)
{
    net_seam().post(TLS_MSG_VERDICT, (WPARAM)ssl->socket, (LPARAM)(verdict | (ssl->kind << 8)));
}

void tls_paint_marks(HWND dialog)
{
    const CertificateView *view = (const CertificateView *)GetWindowLongPtrA(dialog, DWLP_USER);
    if (!view)
        return;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    int details = IsWindowVisible(GetDlgItem(dialog, 106));
    const int good[3] = {view->verified != 0, !view->expired, view->host_matches != 0};
    for (int i = 0; i < 3; i++) {
        RECT r;
        GetWindowRect(GetDlgItem(dialog, 103 + i), &r);
        MapWindowPoints(nullptr, dialog, (POINT *)&r, 2);
        RECT mark = {r.left - 22, r.top - 1, r.left - 6, r.top + 15};
        if (details) {
            FillRect(dc, &mark, GetSysColorBrush(COLOR_BTNFACE));
            continue;
        }
        HICON icon = (HICON)LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(good[i] ? 21 : 22), IMAGE_ICON,
                                       16, 16, LR_SHARED);
        if (icon)
            DrawIconEx(dc, mark.left, mark.top, icon, 16, 16, 0, nullptr, DI_NORMAL);
    }
    EndPaint(dialog, &ps);
}

void tls_show_details(HWND dialog, int details)
{
    for (int i = 103; i <= 105; i++)
        ShowWindow(GetDlgItem(dialog, i), details ? SW_HIDE : SW_SHOW);
    ShowWindow(GetDlgItem(dialog, 106), details ? SW_SHOW : SW_HIDE);
    InvalidateRect(dialog, nullptr, TRUE);
}

INT_PTR CALLBACK tls_cert_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: {
        CertificateView *view = (CertificateView *)lparam;
        if (!view) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        SetTimer(dialog, TLS_DIALOG_TIMER, TLS_DIALOG_TIMEOUT_MS, nullptr);
        int closing;
        {
            TlsGuard guard;
            SslConnection *ssl = view->session;
            closing = !tls_in_list(ssl) || ssl->close_requested;
            if (!closing)
                ssl->dialog = dialog;
        }
        if (closing) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        char format[BUF_LINE], text[BUF_LINE];
        snprintf(text, sizeof text, res_string(5170, format), view->host, view->port);
        SetDlgItemTextA(dialog, 102, text);
        ssl_cert_trust_text(view, text, sizeof text);
        SetDlgItemTextA(dialog, 103, text);
        SetDlgItemTextA(dialog, 104, res_string(view->expired ? 5174 : 5173, text));
        SetDlgItemTextA(dialog, 105, res_string(view->host_matches ? 5175 : 5176, text));
        // The details box takes the place of the three lines.
        HWND box = GetDlgItem(dialog, 106);
        RECT first, last;
        GetWindowRect(GetDlgItem(dialog, 103), &first);
        GetWindowRect(GetDlgItem(dialog, 105), &last);
        MapWindowPoints(nullptr, dialog, (POINT *)&first, 2);
        MapWindowPoints(nullptr, dialog, (POINT *)&last, 2);
        MoveWindow(box, first.left - 22, first.top, last.right - first.left + 22, last.bottom - first.top, FALSE);
        static char details[8192];
        ssl_cert_details_text(view, details, sizeof details);
        SetWindowTextA(box, details);
        CheckDlgButton(dialog, 107, BST_UNCHECKED);
        tls_show_details(dialog, 0);
        dlg_place(dialog, 4);
        ShowWindow(dialog, SW_SHOW);
        SendMessageA(box, EM_SETSEL, 0, 0);
        SetFocus(box);
        return FALSE;
    }
    case WM_PAINT:
        tls_paint_marks(dialog);
        return TRUE;
    case WM_TIMER:
        if (wparam == TLS_DIALOG_TIMER)
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    case WM_SYSCOMMAND:
        if ((wparam & 0xFFF0) == SC_CLOSE) {
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            return TRUE;
        }
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK:
            EndDialog(dialog, IsDlgButtonChecked(dialog, 107) == BST_CHECKED ? 2 : 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        case 108:
            tls_show_details(dialog, !IsWindowVisible(GetDlgItem(dialog, 106)));
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// Judges the leaf after the chain: remembered certificates, then the library's verdict with
// the dates and the host name, then [ssl] show, which may ask the user.
int __cdecl tls_verify_callback(int ok, void *store)
{
    void *cert = tls_api.X509_STORE_CTX_get_current_cert(store);
    int error = tls_api.X509_STORE_CTX_get_error(store);
    int depth = tls_api.X509_STORE_CTX_get_error_depth(store);
    void *session = tls_api.X509_STORE_CTX_get_ex_data(store, tls_api.SSL_get_ex_data_X509_STORE_CTX_idx());
    SslConnection *ssl = tls_find_by_session(session);
    if (!cert || !ssl)
        return 0;
    if (depth > 0) {
        // The chain goes on to the leaf, but its fault must reach the judgement there.
        if ((!ok || error) && !ssl->chain_error) {
            ssl->chain_error = error ? error : 1;
            ssl->chain_depth = depth;
        }
        return 1;
    }
    if (ssl->accepted)
        return 1;
    CertificateView *view = (CertificateView *)calloc(1, sizeof(CertificateView));
    if (!view)
        return 0;
    view->session = ssl;
    buf_copy(view->host, sizeof view->host, ssl->host);
    view->port = ssl->port;
    if (!error && ssl->chain_error) {
        error = ssl->chain_error;
        depth = ssl->chain_depth;
    }
    view->verified = ok && !ssl->chain_error && !error;
    view->error = error;
    view->error_depth = depth;
    view->issuer_known = !(!view->verified && error == 2);
    const char *why = error ? tls_api.X509_verify_cert_error_string(error) : "";
    buf_copy(view->error_text, sizeof view->error_text, why ? why : "");
    int result = 0;
    if (tls_read_view(cert, view)) {
        switch (ssl_cert_judge(view, ssl_settings.show, ssl_cache_find(view->fingerprint, view->host, view->port))) {
        case SSL_ACCEPT_CACHED:
            result = 1;
            break;
        case SSL_ACCEPT:
            ssl->accepted = 1;
            result = 1;
            break;
        case SSL_REJECT:
            if (ssl->kind == 0)
                tls_post_verdict(ssl, TLS_VERDICT_INVALID);
            break;
        case SSL_ASK: {
            if (ssl->state != 1 || ssl->close_requested)
                break;
            {
                TlsGuard guard;
                ssl->dialog_open = 1;
            }
            // The user may take a minute: the lock goes meanwhile, so that the other sessions
            // and the user-interface thread never wait on the answer.
            DWORD depth = tls_release_all();
            INT_PTR answer = tls_run_dialog(835, tls_cert_dialog_proc, (LPARAM)view);
            tls_relock(depth);
            int closing = 1;
            if (ssl_available) {
                TlsGuard guard;
                ssl = tls_find_by_session(session);
                if (ssl) {
                    ssl->dialog_open = 0;
                    ssl->dialog = nullptr;
                    closing = ssl->close_requested;
                }
            }
            if (closing)
                break;
            if (answer == 1 || answer == 2) {
                ssl->accepted = 1;
                result = 1;
                if (answer == 2 && ssl_cache_add(view->fingerprint, view->host, view->port))
                    tls_post_verdict(ssl, TLS_VERDICT_REMEMBER);
            } else {
                tls_post_verdict(ssl, TLS_VERDICT_REFUSED);
            }
            break;
        }
        }
    }
    free(view);
    return result;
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
int tls_load_client_files(void *ctx)
{
    if (ssl_settings.ca[0] && tls_api.SSL_CTX_load_verify_locations(ctx, ssl_settings.ca, nullptr) != 1)
        return 5154;
    if (tls_api.SSL_CTX_set_default_verify_paths(ctx) != 1)
        return 5155;
    if (ssl_settings.cert[0] && tls_api.SSL_CTX_use_certificate_chain_file(ctx, ssl_settings.cert) <= 0)
        return 5151;
    if (ssl_settings.key[0]) {
        tls_passphrase_cancelled = 0;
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

constexpr int TLS_ERROR_WANT_READ = 2;

int tls_is_want(int error)
{
    return error == 2 || error == 3 || error == 4 || error == 7 || error == 8;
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
    if (!ssl->peer_gone && ssl->input_length >= TLS_INPUT_HELD) {
        tls_post(ssl, 0, FD_READ, 0);
        return 0;
    }
    if (!ssl->peer_gone && ssl->input_capacity - ssl->input_length < TLS_READ_STEP) {
        int capacity = ssl->input_capacity ? ssl->input_capacity * 2 : TLS_READ_STEP;
        while (capacity - ssl->input_length < TLS_READ_STEP)
            capacity *= 2;
        char *grown = (char *)realloc(ssl->input, (size_t)capacity);
        if (!grown)
            return 0;  // tried again on the next pass
        ssl->input = grown;
        ssl->input_capacity = capacity;
    }
    int n = ssl->peer_gone ? 0 : tls_api.SSL_read(ssl->session, ssl->input + ssl->input_length, TLS_READ_STEP);
    if (n > 0) {
        ssl->input_length += n;
    } else if (ssl->peer_gone || !tls_is_want(tls_api.SSL_get_error(ssl->session, n))) {
        // The owner closes on the news, so it comes after the last bytes were read.
        ssl->peer_gone = 1;
        if (ssl->input_length == 0) {
            tls_post(ssl, 0, FD_READ, TLS_ERROR_LINK);
            return -1;
        }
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
        tls_lock();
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
    tls_lock();
    if (tls_in_list(ssl) && ssl->close_requested)
        net_seam().post(TLS_MSG_FREE, 0, (LPARAM)ssl);
    tls_unlock();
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
    TlsGuard guard;
    SslConnection **tail = &tls_sessions;
    while (*tail)
        tail = &(*tail)->next;
    *tail = ssl;
    return ssl;
}

} // namespace

int ssl_load_library()
{
    static int guard_made = 0;
    if (!guard_made) {
        InitializeCriticalSection(&tls_dialog_guard);
        guard_made = 1;
    }
    tls_ui_thread = GetCurrentThreadId();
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

int tls_ed25519_verify(const unsigned char *key, const unsigned char *signature, size_t signature_length,
                       const unsigned char *data, size_t length)
{
    if (!ssl_available || !tls_api.EVP_PKEY_new_raw_public_key || !tls_api.EVP_PKEY_free ||
        !tls_api.EVP_MD_CTX_new || !tls_api.EVP_MD_CTX_free || !tls_api.EVP_DigestVerifyInit ||
        !tls_api.EVP_DigestVerify)
        return -1;
    if (signature_length != 64)
        return 0;
    constexpr int TLS_PKEY_ED25519 = 1087;
    void *public_key = tls_api.EVP_PKEY_new_raw_public_key(TLS_PKEY_ED25519, nullptr, key, 32);
    void *context = public_key ? tls_api.EVP_MD_CTX_new() : nullptr;
    int ok = 0;
    // Ed25519 signs the message itself: no digest is named.
    if (context && tls_api.EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, public_key) == 1)
        ok = tls_api.EVP_DigestVerify(context, signature, signature_length, data, length) == 1;
    if (context)
        tls_api.EVP_MD_CTX_free(context);
    if (public_key)
        tls_api.EVP_PKEY_free(public_key);
    tls_api.ERR_clear_error();
    return ok;
}

void ssl_unload_library()
{
    if (!ssl_available)
        return;
    while (tls_sessions) {
        SslConnection *ssl = tls_sessions;
        HANDLE thread = nullptr;
        if (ssl->thread)
            DuplicateHandle(GetCurrentProcess(), ssl->thread, GetCurrentProcess(), &thread, 0, FALSE,
                            DUPLICATE_SAME_ACCESS);
        ssl_close(ssl);
        if (tls_sessions == ssl && thread) {
            // Handed to its thread, whose cancelled dialog needs this thread to close.
            tls_wait_answering_sent(thread);
            ssl_close(ssl);
        }
        if (thread)
            CloseHandle(thread);
        if (tls_sessions == ssl)
            return;  // still running: its library stays loaded
    }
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
    if (!ssl_available) {
        tls_report(kind, sock, 5158);
        return 0;
    }
    // The context is this call's own until a session holds it, so it is made without the
    // lock: loading a locked key asks the user for its passphrase.
    void *ctx = tls_api.SSL_CTX_new(tls_api.TLS_client_method());
    if (!ctx) {
        tls_report(kind, sock, 5158);
        return 0;
    }
    tls_api.SSL_CTX_ctrl(ctx, TLS_CTRL_MODE, TLS_MODE, nullptr);
    tls_api.SSL_CTX_ctrl(ctx, TLS_CTRL_SESS_CACHE_MODE, 0, nullptr);
    // A record and what follows it in one socket read, not its header and body in two.
    tls_api.SSL_CTX_ctrl(ctx, TLS_CTRL_SET_READ_AHEAD, 1, nullptr);
    tls_api.SSL_CTX_set_verify(ctx, TLS_VERIFY_MODE, tls_verify_callback);
    tls_api.SSL_CTX_set_options(ctx, TLS_OP_ALL);
    tls_api.SSL_CTX_set_default_passwd_cb(ctx, tls_passphrase_callback);
    tls_api.SSL_CTX_set_default_passwd_cb_userdata(ctx, tls_passphrase);
    int file_error = tls_load_client_files(ctx);
    if (file_error || !tls_lock()) {
        tls_api.SSL_CTX_free(ctx);
        if (file_error)
            tls_report(kind, sock, file_error);
        return 0;
    }
    SslConnection *old = ssl_find_by_socket(sock);
    if (old)
        ssl_close(old);
    SslConnection *ssl = tls_create(kind, sock);
    int ok = 0;
    if (ssl) {
        ssl->context = ctx;
        ctx = nullptr;
        // The owner is looked up only now: the passphrase question may have ended it.
        if (kind == 0) {
            ServerConnection *conn = conn_find_by_socket((intptr_t)sock);
            if (conn) {
                buf_copy(ssl->host, conn->server_host);
                ssl->port = atoi(conn->server_port[0] == '+' ? conn->server_port + 1 : conn->server_port);
                ssl->session = tls_api.SSL_new(ssl->context);
            }
        } else {
            ScriptSocket *owner = ssock_find_by_socket(sock);
            if (owner) {
                buf_copy(ssl->host, owner->address);
                ssl->port = owner->port;
                ssl->session = tls_api.SSL_new(ssl->context);
            }
        }
        if (ssl->session) {
            tls_api.SSL_set_connect_state(ssl->session);
            // Servers that hold certificates for several names choose by this one.
            if (ssl_host_is_name(ssl->host))
                tls_api.SSL_ctrl(ssl->session, TLS_CTRL_SET_SERVER_NAME, TLS_SERVER_NAME_HOST, ssl->host);
            if (tls_api.SSL_set_fd(ssl->session, (int)sock)) {
                ssl->wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
                if (ssl->wake)
                    ssl->thread = CreateThread(nullptr, 0, tls_thread_main, ssl, 0, nullptr);
                ok = ssl->thread != nullptr;
            }
        }
        if (!ok)
            ssl_close(ssl);
    }
    if (ctx)
        tls_api.SSL_CTX_free(ctx);
    if (!ok)
        tls_report(kind, sock, 5158);
    tls_unlock();
    return ok;
}

// The owner may read and write the session itself: established, with no dialog that only the
// worker may answer, and nothing queued that must go or be read first.
static int tls_owner_may_call(const SslConnection *ssl)
{
    return ssl->state == 2 && ssl->session && !ssl->dialog_open && !ssl->close_requested && !ssl->peer_gone;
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
        int written = 0;
        if (ssl->output_length == 0 && tls_owner_may_call(ssl)) {
            tls_api.ERR_clear_error();
            // Like a plain send that went through, it brings no write notice.
            int n = tls_api.SSL_write(ssl->session, data, length);
            if (n > 0)
                written = n;
            // Otherwise all of it is queued: a write the socket refused is repeated by the
            // worker with the same bytes first, and a broken link is found by it.
        }
        if (written == length) {
            result = length;
        } else if (char *grown = (char *)realloc(ssl->output, (size_t)ssl->output_length + (length - written))) {
            memcpy(grown + ssl->output_length, data + written, length - written);
            ssl->output = grown;
            ssl->output_length += length - written;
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
            // The worker held off while its input was full.
            if (ssl->input_length + n >= TLS_INPUT_HELD)
                SetEvent(ssl->wake);
        } else if (size > 0 && tls_owner_may_call(ssl)) {
            // What the worker read came first; the rest is read here, in order. An error
            // this thread left from another call (a key that failed to load) would read as
            // the link's own.
            tls_api.ERR_clear_error();
            n = tls_api.SSL_read(ssl->session, buffer, size);
            if (n <= 0) {
                int error = tls_api.SSL_get_error(ssl->session, n);
                // The worker tells the owner of an ended link once, after the input it holds,
                // and takes over a read that must write first.
                if (!tls_is_want(error))
                    ssl->peer_gone = 1;
                if (error != TLS_ERROR_WANT_READ)
                    SetEvent(ssl->wake);
                n = 0;
            }
        } else {
            SetEvent(ssl->wake);
        }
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
    if (ssl->dialog_open) {
        // Its thread is inside the handshake, which only it may touch: the cancelled dialog
        // fails the handshake, and the thread hands the record back through the frame.
        TlsGuard guard;
        ssl->close_requested = 1;
        ssl->socket = (uintptr_t)-1;
        if (ssl->dialog)
            PostMessageA(ssl->dialog, WM_COMMAND, IDCANCEL, 0);
        tls_unlock();
        return;
    }
    if (ssl->thread && ssl->wake) {
        // Outside a dialog the thread only waits for the lock or its wake event, and sees the
        // stop as soon as it has the lock.
        SetEvent(ssl->wake);
        DWORD depth = tls_release_all();
        WaitForSingleObject(ssl->thread, INFINITE);
        tls_relock(depth);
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
        // An owner that let go has closed its socket already: nothing more goes out on it.
        if (!ssl->close_requested)
            tls_api.SSL_shutdown(ssl->session);
        tls_api.SSL_free(ssl->session);
    }
    free(ssl->output);
    free(ssl->input);
    if (ssl->context)
        tls_api.SSL_CTX_free(ssl->context);
    {
        TlsGuard guard;
        for (SslConnection **p = &tls_sessions; *p; p = &(*p)->next) {
            if (*p == ssl) {
                *p = ssl->next;
                break;
            }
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
    if (!ssl_available || sock == (uintptr_t)-1 || !tls_lock())
        return;
    SslConnection *ssl = ssl_find_by_socket(sock);
    if (ssl)
        ssl_close(ssl);
    tls_unlock();
}

void ssl_hold_lock()
{
    tls_lock();
}

void ssl_release_lock()
{
    tls_unlock();
}

void ssl_cache_clear_locked()
{
    int locked = tls_lock();
    ssl_cache_clear();
    if (locked)
        tls_unlock();
}

void ssl_on_verdict(uintptr_t sock, LPARAM verdict)
{
    int what = (int)(verdict & 0xFF);
    int kind = (int)((verdict >> 8) & 0xFF);
    if (what == TLS_VERDICT_REMEMBER) {
        if (tls_lock()) {
            ssl_cache_save();
            tls_unlock();
        }
        return;
    }
    if (kind == 0) {
        ServerConnection *conn = conn_find_by_socket((intptr_t)sock);
        if (!conn)
            return;
        if (what == TLS_VERDICT_REFUSED) {
            conn->ssl_state = 3;
        } else if (what == TLS_VERDICT_INVALID) {
            char text[BUF_LINE];
            irc_seam()->print_line(conn->status_window, res_string(5156, text), colour_ref(COLOUR_INFO));
        }
    } else if (what == TLS_VERDICT_REFUSED) {
        ScriptSocket *owner = ssock_find_by_socket(sock);
        if (owner)
            owner->tls_step = 3;
    }
}
