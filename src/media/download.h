// HTTP downloads: the address split, the reply reader (status, headers, a body by length,
// chunks or the closing of the connection), the naming of the output file, and the job a
// worker thread runs (download_win.cpp).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/text.h"

// A job's states; the caller sets DOWNLOAD_CANCEL to stop a running one.
constexpr int DOWNLOAD_RUNNING = 1;
constexpr int DOWNLOAD_DONE = 2;
constexpr int DOWNLOAD_FAILED = 3;
constexpr int DOWNLOAD_CANCEL = 4;

// A body kept in memory is never larger than this.
constexpr int64_t DOWNLOAD_MEMORY_MAX = 1 << 20;
// Nor one written to a file, unless its job sets a limit of its own.
constexpr int64_t DOWNLOAD_FILE_MAX = (int64_t)1 << 30;

// The host, port and path of an "http://host[:port]/path" or "https://..." address, and
// whether it is the second (secure 1, port 443 by default): 1, or 0 for another scheme, or
// when the host or the path is missing, or the port is not a number of 1 to 65535.
int http_split_address(const char *address, char *host, size_t host_size, int *port, char *path, size_t path_size,
                       int *secure);

// Reads one reply as it arrives. The body goes to the sink as it is decoded.
struct HttpReply {
    int (*sink)(void *context, const char *data, size_t length);  // 0 stops the reply (failed)
    void *context;
    int phase;          // internal: status line, headers, body, chunk size, chunk data, ...
    int status;         // the status code of the status line
    int chunked;        // Transfer-Encoding: chunked
    int64_t length;     // Content-Length, -1 when none was given
    int64_t received;   // body bytes handed to the sink
    int64_t chunk_left; // bytes left in the current chunk
    char line[1024];    // a header or chunk-size line being gathered
    size_t line_used;
};
// Reply results.
constexpr int HTTP_REPLY_MORE = 0;      // give it more bytes
constexpr int HTTP_REPLY_COMPLETE = 1;  // the whole body arrived; later bytes are not read
constexpr int HTTP_REPLY_FAILED = 2;    // not a 200 reply, malformed, or the sink refused

void http_reply_start(HttpReply *reply, int (*sink)(void *, const char *, size_t), void *context);
// Feeds received bytes: one of the results above.
int http_reply_feed(HttpReply *reply, const char *data, size_t length);
// The connection closed: complete only for a 200 reply whose body runs to the close (no
// length, not chunked); a short body by length or unfinished chunks have failed.
int http_reply_closed(HttpReply *reply);

// A body gathered in memory, always followed by a zero byte so that it reads as text.
struct DownloadMemory {
    char *data;
    size_t used;
    size_t capacity;
};
// The sink of a memory body: refuses (0) past DOWNLOAD_MEMORY_MAX bytes or without memory.
int download_memory_sink(void *memory, const char *data, size_t length);
void download_memory_free(DownloadMemory *memory);

// The output file's name and extension from the address's last part (after its last '/' or
// '\'), each made safe for a file name. With update set, a file that is not an ".exe" is saved
// as "update.exe". 1, or 0 when the part has no name or no extension.
int download_name_from_address(const char *address, int update, char *name, size_t name_size, char *ext,
                               size_t ext_size);
// The path of a new file in the folder (ending in a separator): folder+name+ext, or the first
// of name2 .. name99 that does not exist yet (exists says), or the plain name when all do.
void download_free_path(const char *folder, const char *name, const char *ext, int (*exists)(const char *path),
                        char *out, size_t size);

// One download, owned and zero-filled by the caller, which keeps it alive until the state
// leaves DOWNLOAD_RUNNING. The worker writes the shared fields; the caller reads them from its
// timer and may only set the state to DOWNLOAD_CANCEL.
struct DownloadJob {
    char address[1076];             // scheme, "://", host[:port] and path
    char *memory;                   // memory mode: the body and a zero byte, the caller frees it
    std::atomic<int64_t> received;  // body bytes so far
    std::atomic<int32_t> state;     // DOWNLOAD_*; the caller sets RUNNING before the start
    std::atomic<int64_t> total;     // announced body length, 0 when unknown
    char folder[BUF_PATH];          // file mode: the output folder, created when missing
    char file_name[BUF_PATH];       // file mode: the output path; named from the address when empty,
                                    // replaced only by a whole body
    void *thread;                   // the worker; the caller closes it
    int32_t to_file;                // 1 file mode, 0 memory mode
    uint32_t expected_crc;          // an existing output file with this CRC-32 counts as done
    int32_t program_update;         // save as "update.exe" unless the address names an .exe
    int64_t max_bytes;              // a longer body fails the job as it arrives, one announced
                                    // longer at once; 0: DOWNLOAD_FILE_MAX (file mode)
};

// The most body bytes the job takes: its own limit, never more than a body in memory may hold.
int64_t download_limit(const DownloadJob *job);

// Silence longer than this ends a request (each of the three ways is tried in turn).
extern int download_receive_timeout_ms;

// Starts the worker thread: 1, or 0 with the state DOWNLOAD_FAILED when it could not start.
int http_download_start(DownloadJob *job);
