// The download worker: one thread per job, first a plain socket request, then the system's
// internet library by whole address and by host and path. It never touches a window; the
// caller watches the job from its timer.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/digest.h"
#include "core/files.h"
#include "core/ids.h"
#include "core/text.h"
#include "media/download.h"
#include "net/services.h"

int download_receive_timeout_ms = 30000;

namespace {

typedef void *HNET;
typedef HNET(WINAPI *InternetOpenA_t)(const char *, DWORD, const char *, const char *, DWORD);
typedef HNET(WINAPI *InternetOpenUrlA_t)(HNET, const char *, const char *, DWORD, DWORD, DWORD_PTR);
typedef HNET(WINAPI *InternetConnectA_t)(HNET, const char *, WORD, const char *, const char *, DWORD, DWORD,
                                         DWORD_PTR);
typedef HNET(WINAPI *HttpOpenRequestA_t)(HNET, const char *, const char *, const char *, const char *,
                                         const char **, DWORD, DWORD_PTR);
typedef BOOL(WINAPI *HttpSendRequestA_t)(HNET, const char *, DWORD, void *, DWORD);
typedef BOOL(WINAPI *HttpQueryInfoA_t)(HNET, DWORD, void *, DWORD *, DWORD *);
typedef BOOL(WINAPI *InternetReadFile_t)(HNET, void *, DWORD, DWORD *);
typedef BOOL(WINAPI *InternetCloseHandle_t)(HNET);
typedef BOOL(WINAPI *InternetSetOptionA_t)(HNET, DWORD, void *, DWORD);

struct WinInet {
    HMODULE module;
    InternetOpenA_t open;
    InternetOpenUrlA_t open_url;
    InternetConnectA_t connect;
    HttpOpenRequestA_t open_request;
    HttpSendRequestA_t send_request;
    HttpQueryInfoA_t query_info;
    InternetReadFile_t read_file;
    InternetCloseHandle_t close;
    InternetSetOptionA_t set_option;
};
WinInet wininet;

// Once loaded, the library stays for the run; a failed load is tried again at the next start.
void wininet_load()
{
    if (wininet.module)
        return;
    HMODULE module = LoadLibraryA("wininet.dll");
    if (!module)
        return;
    wininet.open = (InternetOpenA_t)(void *)GetProcAddress(module, "InternetOpenA");
    wininet.open_url = (InternetOpenUrlA_t)(void *)GetProcAddress(module, "InternetOpenUrlA");
    wininet.connect = (InternetConnectA_t)(void *)GetProcAddress(module, "InternetConnectA");
    wininet.open_request = (HttpOpenRequestA_t)(void *)GetProcAddress(module, "HttpOpenRequestA");
    wininet.send_request = (HttpSendRequestA_t)(void *)GetProcAddress(module, "HttpSendRequestA");
    wininet.query_info = (HttpQueryInfoA_t)(void *)GetProcAddress(module, "HttpQueryInfoA");
    wininet.read_file = (InternetReadFile_t)(void *)GetProcAddress(module, "InternetReadFile");
    wininet.close = (InternetCloseHandle_t)(void *)GetProcAddress(module, "InternetCloseHandle");
    wininet.set_option = (InternetSetOptionA_t)(void *)GetProcAddress(module, "InternetSetOptionA");
    wininet.module = module;
}

constexpr DWORD REQUEST_FLAGS = 0x84080200;  // reload, no cache write, no cookies, no UI
constexpr DWORD REQUEST_SECURE = 0x00800000;  // TLS, with the certificate checked

// Where one attempt's body goes; reset before every attempt so a failed one leaves nothing.
struct Output {
    DownloadJob *job;
    int64_t limit;          // the most body bytes taken (download_limit)
    HANDLE file;            // file mode: the temporary file beside the target
    char temp[BUF_PATH];    // its name, empty when none was made
    DownloadMemory memory;
};

int output_sink(void *context, const char *data, size_t length)
{
    Output *out = (Output *)context;
    if (out->job->state.load() != DOWNLOAD_RUNNING)
        return 0;
    // Past the limit the body stops here, before it is written: nothing longer reaches the disk.
    if ((int64_t)length > out->limit - out->job->received.load())
        return 0;
    if (out->file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        if (!WriteFile(out->file, data, (DWORD)length, &written, nullptr) || written != length)
            return 0;
    } else if (!download_memory_sink(&out->memory, data, length)) {
        return 0;
    }
    out->job->received.fetch_add((int64_t)length);
    return 1;
}

void output_reset(Output *out)
{
    if (out->file != INVALID_HANDLE_VALUE) {
        SetFilePointer(out->file, 0, nullptr, FILE_BEGIN);
        SetEndOfFile(out->file);
    }
    download_memory_free(&out->memory);
    out->job->received = 0;
    out->job->total = 0;
}

// A whole body while the job still runs: hand it over.
void output_finish(Output *out)
{
    DownloadJob *job = out->job;
    if (job->state.load() != DOWNLOAD_RUNNING)
        return;
    if (out->file != INVALID_HANDLE_VALUE) {
        // Only a whole body replaces the target, so an older file survives any failure.
        CloseHandle(out->file);
        out->file = INVALID_HANDLE_VALUE;
        if (!MoveFileExA(out->temp, job->file_name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
            int32_t running = DOWNLOAD_RUNNING;
            job->state.compare_exchange_strong(running, DOWNLOAD_FAILED);
            return;
        }
        out->temp[0] = 0;
    } else {
        if (!out->memory.data && !download_memory_sink(&out->memory, "", 0))
            return;
        job->memory = out->memory.data;  // in place before the state says so
    }
    // A cancellation that came in meanwhile wins (a file already moved stays: it is whole).
    int32_t running = DOWNLOAD_RUNNING;
    if (job->state.compare_exchange_strong(running, DOWNLOAD_DONE)) {
        out->memory = DownloadMemory{};
    } else {
        job->memory = nullptr;
    }
}

// The end of one way of asking: a whole body of a running job is handed over, anything else
// leaves the output empty for the next way. 1 when handed over.
int output_end(Output *out, int whole)
{
    if (whole && out->job->state.load() == DOWNLOAD_RUNNING) {
        output_finish(out);
        return 1;
    }
    output_reset(out);
    return 0;
}

// HTTP/1.1 over a plain socket. 1 when the whole body of a 200 reply arrived.
int socket_request(DownloadJob *job, Output *out, const char *host, int port, const char *path)
{
    addrinfo hints = {}, *found = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    char service[8];
    snprintf(service, sizeof service, "%d", port);
    if (getaddrinfo(host, service, &hints, &found) != 0 || !found)
        return 0;
    SOCKET s = socket(found->ai_family, SOCK_STREAM, IPPROTO_TCP);
    int connected = s != INVALID_SOCKET && connect(s, found->ai_addr, (int)found->ai_addrlen) == 0;
    freeaddrinfo(found);
    if (!connected) {
        if (s != INVALID_SOCKET)
            closesocket(s);
        return 0;
    }
    char request[BUF_PATH + 1300];
    char host_field[300];
    if (port == 80)
        snprintf(host_field, sizeof host_field, "%s", host);
    else
        snprintf(host_field, sizeof host_field, "%s:%d", host, port);
    int len = snprintf(request, sizeof request,
                       "GET %s HTTP/1.1\r\nUser-Agent: Quib\r\nHost: %s\r\nCache-Control: no-cache\r\n\r\n", path,
                       host_field);
    int result = HTTP_REPLY_FAILED;
    if (len > 0 && len < (int)sizeof request && send(s, request, len, 0) == len) {
        HttpReply reply;
        http_reply_start(&reply, output_sink, out);
        result = HTTP_REPLY_MORE;
        DWORD last = GetTickCount();
        char block[1024];
        while (result == HTTP_REPLY_MORE && job->state.load() == DOWNLOAD_RUNNING) {
            // Short waits so a cancellation is seen while the peer is silent.
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(s, &readable);
            timeval wait = {0, 100 * 1000};
            int ready = select(0, &readable, nullptr, nullptr, &wait);
            if (ready < 0) {
                result = HTTP_REPLY_FAILED;
                break;
            }
            if (ready == 0) {
                if ((int)(GetTickCount() - last) >= download_receive_timeout_ms)
                    result = HTTP_REPLY_FAILED;
                continue;
            }
            int got = recv(s, block, sizeof block, 0);
            if (got < 0) {
                result = HTTP_REPLY_FAILED;
            } else if (got == 0) {
                result = http_reply_closed(&reply);
            } else {
                last = GetTickCount();
                result = http_reply_feed(&reply, block, (size_t)got);
                if (reply.length > 0)
                    job->total = reply.length;
                // A body announced longer than the limit is not read at all.
                if (reply.length > out->limit)
                    result = HTTP_REPLY_FAILED;
            }
        }
    }
    closesocket(s);
    return output_end(out, result == HTTP_REPLY_COMPLETE);
}

// Reads an opened request of the internet library. 1 when a 200 reply's whole body arrived.
int wininet_read(DownloadJob *job, Output *out, HNET request)
{
    DWORD status = 0, size = sizeof status;
    if (!wininet.query_info || !wininet.query_info(request, 19 | 0x20000000, &status, &size, nullptr) ||
        status != 200)
        return 0;  // 19: the status code, as a number
    char text[8192] = "";
    DWORD text_size = sizeof text - 1;
    long long total = -1;
    if (wininet.query_info(request, 5, text, &text_size, nullptr)) {  // 5: Content-Length
        text[text_size < sizeof text ? text_size : sizeof text - 1] = 0;
        total = atoll(text);
        if (total < 0)
            total = 0;
        job->total = total;
        if (total > out->limit)
            return 0;
    }
    char block[8192];
    for (;;) {
        if (job->state.load() != DOWNLOAD_RUNNING)
            return 0;
        DWORD got = 0;
        if (!wininet.read_file(request, block, sizeof block, &got))
            return 0;
        if (got == 0)
            break;
        if (!output_sink(out, block, got))
            return 0;
        Sleep(0);
    }
    // A body announced by length is whole only at that length.
    return total < 0 || job->received.load() == total;
}

// Set on every handle of a request: a handle does not always take them from its parent.
void wininet_set_timeouts(HNET handle)
{
    if (!wininet.set_option)
        return;
    DWORD ms = (DWORD)download_receive_timeout_ms;
    wininet.set_option(handle, 6, &ms, sizeof ms);  // receive time-out
    wininet.set_option(handle, 2, &ms, sizeof ms);  // connect time-out
}

int wininet_by_address(DownloadJob *job, Output *out)
{
    if (!wininet.open || !wininet.open_url || !wininet.read_file || !wininet.close)
        return 0;
    HNET session = wininet.open("Quib", 0, nullptr, nullptr, 0);  // 0: the system's settings
    if (!session)
        return 0;
    wininet_set_timeouts(session);
    int whole = 0;
    HNET request = wininet.open_url(session, job->address, nullptr, 0, REQUEST_FLAGS, 0);
    if (request) {
        whole = wininet_read(job, out, request);
        wininet.close(request);
    }
    wininet.close(session);
    return output_end(out, whole);
}

int wininet_by_host(DownloadJob *job, Output *out, const char *host, int port, const char *path, int secure)
{
    if (!wininet.open || !wininet.connect || !wininet.open_request || !wininet.send_request ||
        !wininet.read_file || !wininet.close)
        return 0;
    HNET session = wininet.open("Quib", 0, nullptr, nullptr, 0);
    if (!session)
        return 0;
    wininet_set_timeouts(session);
    int whole = 0;
    HNET connection = wininet.connect(session, host, (WORD)port, nullptr, nullptr, 3, 0, 0);  // 3: HTTP
    if (connection) {
        wininet_set_timeouts(connection);
        DWORD flags = REQUEST_FLAGS | (secure ? REQUEST_SECURE : 0);
        HNET request = wininet.open_request(connection, "GET", path, nullptr, nullptr, nullptr, flags, 0);
        if (request) {
            wininet_set_timeouts(request);
            if (wininet.send_request(request, nullptr, 0, nullptr, 0))
                whole = wininet_read(job, out, request);
            wininet.close(request);
        }
        wininet.close(connection);
    }
    wininet.close(session);
    return output_end(out, whole);
}

int exists_as_file(const char *path) { return file_exists(path, 1); }

// Creates the temporary file in the target's folder, so the final move is a rename.
HANDLE open_temp_beside(const char *target, char *temp)
{
    char folder[BUF_PATH];
    path_folder_of(target, folder);
    if (!folder[0])
        snprintf(folder, sizeof folder, ".\\");
    char made[MAX_PATH + 16];
    if (strlen(folder) > MAX_PATH - 14 || !GetTempFileNameA(folder, "qdl", 0, made))
        return INVALID_HANDLE_VALUE;
    snprintf(temp, BUF_PATH, "%s", made);
    HANDLE file = CreateFileA(temp, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileA(temp);
        temp[0] = 0;
    }
    return file;
}

// Names the output file into job->file_name. 0 when it cannot be named.
int download_output_path(DownloadJob *job)
{
    if (job->file_name[0])
        return 1;
    char name[BUF_PATH], ext[64];
    if (!download_name_from_address(job->address, job->program_update, name, sizeof name, ext, sizeof ext))
        return 0;
    char folder[BUF_PATH];
    if (job->folder[0]) {
        snprintf(folder, sizeof folder, "%s", job->folder);
        path_add_trailing_slash(folder);
        if (!dir_create(folder))
            return 0;
        // An existing file of that name is replaced.
        if (snprintf(job->file_name, sizeof job->file_name, "%s%s%s", folder, name, ext) >= (int)sizeof job->file_name)
            return 0;
        return 1;
    }
    folder[0] = 0;
    dcc_rule_for_file("", folder);
    if (!folder[0])
        return 0;
    path_add_trailing_slash(folder);
    download_free_path(folder, name, ext, exists_as_file, job->file_name, sizeof job->file_name);
    return 1;
}

DWORD WINAPI http_download_thread(void *param)
{
    DownloadJob *job = (DownloadJob *)param;
    char host[300], path[BUF_PATH];
    int port = 80, secure = 0;
    Output out = {job, download_limit(job), INVALID_HANDLE_VALUE, "", {}};
    if (!http_split_address(job->address, host, sizeof host, &port, path, sizeof path, &secure)) {
        job->state = DOWNLOAD_FAILED;
        return 0;
    }
    if (job->to_file) {
        if (!download_output_path(job)) {
            job->state = DOWNLOAD_FAILED;
            return 0;
        }
        if (job->expected_crc && file_exists(job->file_name, 1) && crc32_file(job->file_name) == job->expected_crc) {
            job->state = DOWNLOAD_DONE;
            return 0;
        }
        out.file = open_temp_beside(job->file_name, out.temp);
        if (out.file == INVALID_HANDLE_VALUE) {
            job->state = DOWNLOAD_FAILED;
            return 0;
        }
    }
    WSADATA wsa;
    int sockets = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    // The socket speaks plain HTTP only: an https address is never asked there in clear
    // text. The library speaks the address's own scheme, and TLS when asked by host.
    if (sockets && !secure && job->state.load() == DOWNLOAD_RUNNING)
        socket_request(job, &out, host, port, path);
    if (sockets)
        WSACleanup();
    if (job->state.load() == DOWNLOAD_RUNNING)
        wininet_by_address(job, &out);
    if (job->state.load() == DOWNLOAD_RUNNING)
        wininet_by_host(job, &out, host, port, path, secure);
    download_memory_free(&out.memory);
    if (out.file != INVALID_HANDLE_VALUE) {
        CloseHandle(out.file);
    }
    if (out.temp[0])
        DeleteFileA(out.temp);  // never the target: what was there before stays
    if (job->state.load() != DOWNLOAD_DONE)
        job->state = DOWNLOAD_FAILED;
    return 0;
}

}  // namespace

int http_download_start(DownloadJob *job)
{
    wininet_load();
    job->state = DOWNLOAD_RUNNING;
    HANDLE thread = CreateThread(nullptr, 0, http_download_thread, job, 0, nullptr);
    job->thread = thread;
    if (!thread) {
        job->state = DOWNLOAD_FAILED;
        return 0;
    }
    return 1;
}
