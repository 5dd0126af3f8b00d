// HTTP downloads: splitting the address, reading a reply and naming the output file.
#include "media/download.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"

// Does the parts of an HTTP download that need no connection: it splits the address, decodes the
// reply and picks the output name. After http_reply_start, http_reply_feed takes the received
// bytes in pieces of any size, gathers lines in the reply's own buffer and passes body bytes to
// the sink. http_reply_closed then decides what the end of the connection means. A reply that is
// done or failed stays so. The memory sink is one taker of the body and grows its buffer as bytes
// come in.
int http_split_address(const char *address, char *host, size_t host_size, int *port, char *path, size_t path_size,
                       int *secure)
{
    if (!address)
        return 0;
    int tls = 0;
    const char *start;
    if (!strncasecmp(address, "http://", 7)) {
        start = address + 7;
    } else if (!strncasecmp(address, "https://", 8)) {
        start = address + 8;
        tls = 1;
    } else {
        return 0;
    }
    const char *slash = strchr(start, '/');
    if (!slash || slash == start)
        return 0;
    const char *colon = (const char *)memchr(start, ':', (size_t)(slash - start));
    const char *host_end = colon ? colon : slash;
    if (host_end == start || (size_t)(host_end - start) >= host_size)
        return 0;
    int number = tls ? 443 : 80;
    if (colon) {
        // Refuses an empty port and one of more than five digits, which also keeps the number
        // within an int. For ":8080/" the distance is 5.
        if (colon + 1 == slash || slash - colon > 6)
            return 0;
        number = 0;
        for (const char *p = colon + 1; p < slash; p++) {
            if (*p < '0' || *p > '9')
                return 0;
            number = number * 10 + (*p - '0');
        }
        if (number < 1 || number > 65535)
            return 0;
    }
    if (strlen(slash) >= path_size)
        return 0;
    // The outputs are written only after every check has passed, so a refused address leaves them
    // untouched.
    snprintf(host, host_size, "%.*s", (int)(host_end - start), start);
    snprintf(path, path_size, "%s", slash);
    *port = number;
    *secure = tls;
    return 1;
}

int64_t download_limit(const DownloadJob *job)
{
    // A limit of 5000000 stands for a file but is cut to 1048576 in memory; with no limit set, the
    // mode's own maximum applies.
    int64_t limit = job->max_bytes > 0 ? job->max_bytes : job->to_file ? DOWNLOAD_FILE_MAX : DOWNLOAD_MEMORY_MAX;
    return !job->to_file && limit > DOWNLOAD_MEMORY_MAX ? DOWNLOAD_MEMORY_MAX : limit;
}

// ---- The reply ------------------------------------------------------------------------------

namespace {

// Body and chunk data take raw bytes; the other unfinished phases take whole lines. The feed loop
// must therefore deal with those two before it gathers a line.
enum {
    REPLY_STATUS,
    REPLY_HEADERS,
    REPLY_BODY,        // by length, or to the close
    REPLY_CHUNK_SIZE,
    REPLY_CHUNK_DATA,
    REPLY_CHUNK_END,   // the CR LF after a chunk's data
    REPLY_TRAILER,     // lines after the last chunk, up to the empty one
    REPLY_DONE,
    REPLY_FAILED,
};

int download_starts_with(const char *text, const char *prefix)
{
    // Case is ignored because header names may come in any. A text shorter than the prefix ends
    // the comparison at its zero.
    return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

// A status line "HTTP/x.y 200 ...": its code, or 0.
int download_status_code(const char *line)
{
    const char *blank = strchr(line, ' ');
    if (!blank)
        return 0;
    int code = 0, digits = 0;
    const char *p = blank + 1;
    // Up to four digits are read so that a longer number shows itself: "2000" counts four and
    // gives 0, not 200.
    for (; *p >= '0' && *p <= '9' && digits < 4; p++, digits++)
        code = code * 10 + (*p - '0');
    return digits == 3 ? code : 0;
}

// One whole line (without its CR LF) of the status, headers, chunk size or trailer.
int download_take_line(HttpReply *r, const char *line)
{
    // The value returned is the next phase; only the feed loop stores it.
    switch (r->phase) {
    case REPLY_STATUS:
        // Anything before the status line is skipped.
        if (!download_starts_with(line, "HTTP"))
            return REPLY_STATUS;
        r->status = download_status_code(line);
        // Redirects and errors fail here too, but their code stays readable in status.
        return r->status == 200 ? REPLY_HEADERS : REPLY_FAILED;
    case REPLY_HEADERS:
        if (!*line) {
            // Chunking wins over a given length, which then plays no part in finding the body's
            // end.
            if (r->chunked)
                return REPLY_CHUNK_SIZE;
            // A length of 0 must finish here, since no body byte will come to end it. With no
            // length it is -1, and the body runs to the close.
            return r->length == 0 ? REPLY_DONE : REPLY_BODY;
        }
        // Only the first length counts; a repeated header is passed over.
        if (download_starts_with(line, "Content-Length:") && r->length < 0) {
            const char *p = line + strlen("Content-Length:");
            while (*p == ' ' || *p == '\t')
                p++;
            char *end;
            long long n = strtoll(p, &end, 10);
            if (end == p || n < 0)
                return REPLY_FAILED;
            r->length = n;
        } else if (download_starts_with(line, "Transfer-Encoding:")) {
            for (const char *p = line; *p; p++)
                if (download_starts_with(p, "chunked"))
                    r->chunked = 1;
        }
        return REPLY_HEADERS;
    case REPLY_CHUNK_SIZE: {
        char *end;
        // Chunk sizes are hexadecimal: "1A;x=1" gives 26. A number too large comes back as
        // LLONG_MAX and is refused.
        long long n = strtoll(line, &end, 16);
        // Extensions after ';' are ignored; anything else after the digits is malformed.
        if (end == line || n < 0 || n == LLONG_MAX || (*end && *end != ';' && *end != ' '))
            return REPLY_FAILED;
        r->chunk_left = n;
        return n ? REPLY_CHUNK_DATA : REPLY_TRAILER;
    }
    // The line end after a chunk's data arrives here as an empty line; text in it means the size
    // did not match the data.
    case REPLY_CHUNK_END: return *line ? REPLY_FAILED : REPLY_CHUNK_SIZE;
    case REPLY_TRAILER: return *line ? REPLY_TRAILER : REPLY_DONE;
    }
    return REPLY_FAILED;
}

int download_result(const HttpReply *r)
{
    return r->phase == REPLY_DONE ? HTTP_REPLY_COMPLETE : r->phase == REPLY_FAILED ? HTTP_REPLY_FAILED : HTTP_REPLY_MORE;
}

int download_deliver(HttpReply *r, const char *data, size_t n)
{
    if (!n)
        return 1;
    if (!r->sink(r->context, data, n))
        return 0;
    // Counted only after the sink accepted the bytes, so refused ones never show in the total.
    r->received += (int64_t)n;
    return 1;
}

}  // namespace

void http_reply_start(HttpReply *reply, int (*sink)(void *, const char *, size_t), void *context)
{
    memset(reply, 0, sizeof *reply);
    reply->sink = sink;
    reply->context = context;
    // -1 tells a missing length from a real length of 0.
    reply->length = -1;
    reply->phase = REPLY_STATUS;
}

int http_reply_feed(HttpReply *r, const char *data, size_t length)
{
    size_t at = 0;
    while (at < length && r->phase != REPLY_DONE && r->phase != REPLY_FAILED) {
        if (r->phase == REPLY_BODY) {
            size_t n = length - at;
            // Bytes past the announced length are not delivered: with length 10, 8 received and 5
            // at hand, 2 are taken.
            if (r->length >= 0 && (int64_t)n > r->length - r->received)
                n = (size_t)(r->length - r->received);
            if (!download_deliver(r, data + at, n)) {
                r->phase = REPLY_FAILED;
                break;
            }
            at += n;
            if (r->length >= 0 && r->received == r->length)
                r->phase = REPLY_DONE;
            continue;
        }
        if (r->phase == REPLY_CHUNK_DATA) {
            size_t n = length - at;
            // A piece may hold part of a chunk or run past it; what follows the chunk is read in
            // the next rounds.
            if ((int64_t)n > r->chunk_left)
                n = (size_t)r->chunk_left;
            if (!download_deliver(r, data + at, n)) {
                r->phase = REPLY_FAILED;
                break;
            }
            at += n;
            r->chunk_left -= (int64_t)n;
            if (!r->chunk_left)
                r->phase = REPLY_CHUNK_END;
            continue;
        }
        // A line: gathered up to LF, its CR dropped.
        char c = data[at++];
        if (c != '\n') {
            // One place is kept for the zero, so a line may hold 1023 characters, its CR included.
            // A longer one fails the reply.
            if (r->line_used + 1 >= sizeof r->line) {
                r->phase = REPLY_FAILED;
                break;
            }
            r->line[r->line_used++] = c;
            continue;
        }
        if (r->line_used && r->line[r->line_used - 1] == '\r')
            r->line_used--;
        r->line[r->line_used] = 0;
        // Resetting the count leaves the text in place for the call below, and the next line
        // starts at the front.
        r->line_used = 0;
        r->phase = download_take_line(r, r->line);
    }
    return download_result(r);
}

int http_reply_closed(HttpReply *r)
{
    // Closing is the regular end only for a body without a length. In any other unfinished phase
    // something is still owed, so the reply fails.
    if (r->phase == REPLY_BODY && r->length < 0)
        r->phase = REPLY_DONE;
    else if (r->phase != REPLY_DONE)
        r->phase = REPLY_FAILED;
    return download_result(r);
}

int download_memory_sink(void *context, const char *data, size_t length)
{
    DownloadMemory *m = (DownloadMemory *)context;
    // Checked before anything is copied, so a refused piece leaves the gathered body as it was.
    if (m->used + length > (size_t)DOWNLOAD_MEMORY_MAX)
        return 0;
    // The extra byte is for the closing zero: 8192 bytes of data already need 8193, which doubles
    // the first buffer to 16384.
    if (m->used + length + 1 > m->capacity) {
        size_t want = m->capacity ? m->capacity * 2 : 8192;
        while (want < m->used + length + 1)
            want *= 2;
        // Kept apart from m->data because a failed realloc leaves the old block alive, still to be
        // freed through m.
        char *grown = (char *)realloc(m->data, want);
        if (!grown)
            return 0;
        m->data = grown;
        m->capacity = want;
    }
    memcpy(m->data + m->used, data, length);
    m->used += length;
    m->data[m->used] = 0;
    return 1;
}

void download_memory_free(DownloadMemory *m)
{
    // The record is cleared after the free, so freeing it again does nothing and it can gather a
    // new body.
    free(m->data);
    *m = DownloadMemory{};
}

// ---- The output file -------------------------------------------------------------------------

int download_name_from_address(const char *address, int update, char *name, size_t name_size, char *ext,
                               size_t ext_size)
{
    // Five bytes are what ".exe" and its zero need.
    if (!address || name_size < 2 || ext_size < 5)
        return 0;
    const char *last = address;
    for (const char *p = address; *p; p++)
        if (*p == '/' || *p == '\\')
            last = p + 1;
    // A query or fragment is no part of the file's name.
    size_t part_len = strcspn(last, "?#");
    char part[BUF_PATH];
    if (part_len >= sizeof part)
        return 0;
    snprintf(part, sizeof part, "%.*s", (int)part_len, last);
    // The last dot divides the name: "pack.tar.gz" gives "pack.tar" and ".gz". A part that starts
    // with its only dot, or ends in one, is refused.
    char *dot = strrchr(part, '.');
    if (!dot || dot == part || !dot[1])
        return 0;
    *dot = 0;
    char base[BUF_PATH], extension[BUF_PATH];
    snprintf(base, sizeof base, "%s", part);
    snprintf(extension, sizeof extension, "%s", dot + 1);
    // Each part is made safe alone, so no ':' or leading '.' survives and the dot between
    // them stays the only one that matters.
    path_sanitize_filename(base, nullptr);
    path_sanitize_filename(extension, nullptr);
    if (update && strcasecmp(extension, "exe") != 0) {
        snprintf(base, sizeof base, "update");
        snprintf(extension, sizeof extension, "exe");
    }
    // Tested after the update name is put in, so that one must fit as well. The 1 added is for the
    // dot.
    if (strlen(base) >= name_size || strlen(extension) + 1 >= ext_size)
        return 0;
    snprintf(name, name_size, "%s", base);
    snprintf(ext, ext_size, ".%s", extension);
    return 1;
}

void download_free_path(const char *folder, const char *name, const char *ext, int (*exists)(const char *path),
                        char *out, size_t size)
{
    snprintf(out, size, "%s%s%s", folder, name, ext);
    if (!exists(out))
        return;
    char candidate[BUF_PATH];
    // Counting starts at 2, so a taken tool.zip leads to tool2.zip. When the loop runs out, out
    // still holds the plain name from above.
    for (int n = 2; n <= 99; n++) {
        snprintf(candidate, sizeof candidate, "%s%s%d%s", folder, name, n, ext);
        if (!exists(candidate)) {
            snprintf(out, size, "%s", candidate);
            return;
        }
    }
}
