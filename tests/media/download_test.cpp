// What a download takes from its address and its reply: the host, port and path; the body of a
// 200 reply by length, by chunks or up to the close, fed in any pieces; what fails; and the
// name the output file gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "media/download.h"

namespace {

// Covers the rules for an address: the scheme in either case, port 80 or 443 unless one is given,
// ports 1 to 65535 only, and a host and a path that are both required. The query stays part of the
// path, as in "/x?y=1".
TEST(DownloadAddress, SplitsHostPortAndPath)
{
    const struct {
        const char *address;
        int ok;
        const char *host;
        int port;
        const char *path;
        int secure;
    } cases[] = {
        {"http://127.0.0.1/a/b.exe", 1, "127.0.0.1", 80, "/a/b.exe", 0},
        {"http://host.example:8123/x?y=1", 1, "host.example", 8123, "/x?y=1", 0},
        {"http://h/", 1, "h", 80, "/", 0},
        {"HTTP://h/x", 1, "h", 80, "/x", 0},
        {"https://example.com/x", 1, "example.com", 443, "/x", 1},
        {"HTTPS://h:8443/x", 1, "h", 8443, "/x", 1},
        // Schemes the downloads do not speak.
        {"ftp://h/x", 0, "", 0, "", 0},
        {"file://h/x", 0, "", 0, "", 0},
        {"xhttp://h/x", 0, "", 0, "", 0},
        {"http://h", 0, "", 0, "", 0},          // no path
        {"http:/h/x", 0, "", 0, "", 0},         // no "://"
        {"http:///x", 0, "", 0, "", 0},         // no host
        {"http://:80/x", 0, "", 0, "", 0},
        {"http://h:/x", 0, "", 0, "", 0},
        {"http://h:0/x", 0, "", 0, "", 0},
        {"http://h:65536/x", 0, "", 0, "", 0},
        {"http://h:8a/x", 0, "", 0, "", 0},
        {"http://h:99999999999/x", 0, "", 0, "", 0},
    };
    for (const auto &c : cases) {
        // Set afresh for each row so that no result carries over. secure starts at -1, which is
        // neither expected value, so a success that left it unset would show.
        char host[64] = "", path[64] = "";
        int port = 0, secure = -1;
        EXPECT_EQ(c.ok, http_split_address(c.address, host, sizeof host, &port, path, sizeof path, &secure))
            << c.address;
        // After a refusal the outputs are not looked at, so the empty values in those rows are
        // only fillers.
        if (!c.ok)
            continue;
        EXPECT_STREQ(c.host, host) << c.address;
        EXPECT_EQ(c.port, port) << c.address;
        EXPECT_STREQ(c.path, path) << c.address;
        EXPECT_EQ(c.secure, secure) << c.address;
    }
    // A host or path too long for its buffer is refused, not cut.
    char host[8], path[8];
    int port, secure;
    // "longhostname" has 12 characters for a buffer of 8. In the next call the host fits and the
    // path, also 12 characters, does not, so each check is met on its own.
    EXPECT_EQ(0, http_split_address("http://longhostname/x", host, sizeof host, &port, path, sizeof path, &secure));
    EXPECT_EQ(0, http_split_address("http://h/longer-path", host, sizeof host, &port, path, sizeof path, &secure));
}

TEST(DownloadAddress, TheLimitOfABody)
{
    // A max_bytes of 0 means the default for that kind of job. For a file a given value is taken
    // as it stands, even above 32 bits; for memory it can only lower the limit, so four times
    // DOWNLOAD_MEMORY_MAX still gives DOWNLOAD_MEMORY_MAX.
    const struct {
        int to_file;
        int64_t max_bytes, limit;
    } cases[] = {
        {1, 0, DOWNLOAD_FILE_MAX},
        {1, 1000, 1000},
        {1, (int64_t)5 << 30, (int64_t)5 << 30},
        {0, 0, DOWNLOAD_MEMORY_MAX},
        {0, 1000, 1000},
        {0, DOWNLOAD_MEMORY_MAX * 4, DOWNLOAD_MEMORY_MAX},
    };
    for (const auto &c : cases) {
        // Zeroed, so only the two fields set here bear on the answer.
        DownloadJob job{};
        job.to_file = c.to_file;
        job.max_bytes = c.max_bytes;
        EXPECT_EQ(c.limit, download_limit(&job)) << c.to_file << " " << c.max_bytes;
    }
}

// What came of one reply: the reader's last result and the body bytes the sink had received by
// then, which are kept for failed replies as well.
struct Fed {
    int result;
    std::string body;
};

// The context is the string that feed hands to http_reply_start. Pieces are appended in the order
// they arrive, so the string shows what was delivered and in which order.
int download_test_sink(void *context, const char *data, size_t length)
{
    ((std::string *)context)->append(data, length);
    return 1;
}

// The reply fed in pieces of the given size (0: all at once), then closed when it still wants more.
Fed feed(const std::string &reply, size_t piece, bool close = true)
{
    std::string body;
    HttpReply r;
    http_reply_start(&r, download_test_sink, &body);
    int result = HTTP_REPLY_MORE;
    // An empty reply makes the step 0, but the loop below then never runs, so it cannot spin.
    size_t step = piece ? piece : reply.size();
    // Stops at the first result other than HTTP_REPLY_MORE, so nothing is fed to a finished or
    // failed reader. The last piece is cut to what remains: 10 bytes in sevens go as 7 and 3.
    for (size_t at = 0; at < reply.size() && result == HTTP_REPLY_MORE; at += step)
        result = http_reply_feed(&r, reply.data() + at, std::min(step, reply.size() - at));
    // Only a reader that still wants more is told of the close. That completes a body without a
    // length and fails one that is short of its length or its last chunk.
    if (result == HTTP_REPLY_MORE && close)
        result = http_reply_closed(&r);
    return {result, body};
}

TEST(DownloadReply, BodiesByLengthChunksOrCloseInAnyPieces)
{
    // Ends after the status line, without the blank line that closes the headers, so each case
    // adds its own headers and that blank line.
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    // Chunk sizes are hexadecimal: "A" announces the ten bytes "0123456789". What follows a
    // semicolon on the size line, as in "3;x=y", is passed over, and so are trailer lines after
    // the 0 chunk.
    const struct {
        std::string reply;
        int result;
        std::string body;
    } cases[] = {
        {ok + "Content-Length: 5\r\n\r\nhello", HTTP_REPLY_COMPLETE, "hello"},
        // Complete at the length: what follows is not read.
        {ok + "content-length: 5\r\n\r\nhelloEXTRA", HTTP_REPLY_COMPLETE, "hello"},
        {ok + "Content-Length: 0\r\n\r\n", HTTP_REPLY_COMPLETE, ""},
        {ok + "\r\nbody to the close", HTTP_REPLY_COMPLETE, "body to the close"},
        {ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", HTTP_REPLY_COMPLETE, "hello"},
        {ok + "Transfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\nA\r\n0123456789\r\n0\r\nTrailer: t\r\n\r\n",
         HTTP_REPLY_COMPLETE, "abc0123456789"},
        // Lines before the status line are skipped.
        {"junk\r\n" + ok + "Content-Length: 2\r\n\r\nhi", HTTP_REPLY_COMPLETE, "hi"},
        // Bare LF line ends are read too.
        {"HTTP/1.0 200 OK\nContent-Length: 2\n\nhi", HTTP_REPLY_COMPLETE, "hi"},
        // Closed after 5 of 10: failed, though 5 bytes reached the sink.
        {ok + "Content-Length: 10\r\n\r\nhello", HTTP_REPLY_FAILED, "hello"},
        {ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhel", HTTP_REPLY_FAILED, "hel"},
        {ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", HTTP_REPLY_FAILED, "hello"},
        {ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n", HTTP_REPLY_FAILED, ""},
        {ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhelloXX0\r\n\r\n", HTTP_REPLY_FAILED, "hello"},
        {ok + "Content-Length: -4\r\n\r\nhello", HTTP_REPLY_FAILED, ""},
        {ok + "Content-Length: many\r\n\r\nhello", HTTP_REPLY_FAILED, ""},
        // Only 200 counts: a 404, a 400 with "OK" nowhere, a 2000 or a status with OK elsewhere.
        {"HTTP/1.0 404 File not found\r\n\r\nnope", HTTP_REPLY_FAILED, ""},
        {"HTTP/1.1 400 Bad Token\r\n\r\n", HTTP_REPLY_FAILED, ""},
        {"HTTP/1.1 2000 OK\r\n\r\nx", HTTP_REPLY_FAILED, ""},
        {"HTTP/1.1 302 OK\r\nLocation: /x\r\n\r\n", HTTP_REPLY_FAILED, ""},
        {"", HTTP_REPLY_FAILED, ""},
        {ok, HTTP_REPLY_FAILED, ""},  // closed within the headers
    };
    for (const auto &c : cases)
        for (size_t piece : {0, 1, 3, 7}) {
            // Single bytes split each line end and chunk size, and 3 and 7 split at shifting
            // places, so the reader has to keep its state between calls. The outcome must not
            // depend on the cut.
            Fed f = feed(c.reply, piece);
            EXPECT_EQ(c.result, f.result) << c.reply << " in pieces of " << piece;
            // Compared for failures too: the bytes before the fault have reached the sink, so the
            // caller of the reader has to discard them.
            EXPECT_EQ(c.body, f.body) << c.reply << " in pieces of " << piece;
        }
    // Still open: a body by length or chunks waits for more.
    EXPECT_EQ(HTTP_REPLY_MORE, feed(ok + "Content-Length: 10\r\n\r\nhello", 0, false).result);
    // Without a length or chunks only the close ends the body, so the reader can never call it
    // complete by itself.
    EXPECT_EQ(HTTP_REPLY_MORE, feed(ok + "\r\nopen", 0, false).result);
}

TEST(DownloadReply, HostileRepliesFailCleanly)
{
    // A header line longer than the reader keeps.
    EXPECT_EQ(HTTP_REPLY_FAILED, feed("HTTP/1.1 200 OK\r\nX: " + std::string(5000, 'a') + "\r\n\r\n", 0).result);
    // A chunk size beyond any body.
    EXPECT_EQ(HTTP_REPLY_FAILED,
              feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFF\r\nx", 0).result);
    // Binary noise never reads as a reply.
    std::string noise;
    // The 256 byte values come round 16 times, line feeds and zero bytes among them, so the reader
    // does see line ends, but no status line.
    for (int i = 0; i < 4096; i++)
        noise += (char)(i * 37 + 11);
    EXPECT_EQ(HTTP_REPLY_FAILED, feed(noise, 5).result);
}

TEST(DownloadReply, MemoryBodyStopsPastItsLimit)
{
    // The limit is inclusive: a body of exactly DOWNLOAD_MEMORY_MAX bytes completes and one byte
    // more fails.
    const struct {
        size_t size;
        int result;
    } cases[] = {{(size_t)DOWNLOAD_MEMORY_MAX, HTTP_REPLY_COMPLETE}, {(size_t)DOWNLOAD_MEMORY_MAX + 1, HTTP_REPLY_FAILED}};
    for (const auto &c : cases) {
        std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(c.size) + "\r\n\r\n" +
                            std::string(c.size, 'b');
        // Must start zeroed, since the sink keeps its buffer and count here from one piece to the
        // next.
        DownloadMemory m{};
        HttpReply r;
        http_reply_start(&r, download_memory_sink, &m);
        int result = HTTP_REPLY_MORE;
        for (size_t at = 0; at < reply.size() && result == HTTP_REPLY_MORE; at += 1024)
            result = http_reply_feed(&r, reply.data() + at, std::min<size_t>(1024, reply.size() - at));
        EXPECT_EQ(c.result, result) << c.size;
        // Holds for the refused body as well: the sink never counts more than the limit as stored.
        EXPECT_LE(m.used, (size_t)DOWNLOAD_MEMORY_MAX);
        if (result == HTTP_REPLY_COMPLETE) {
            EXPECT_EQ(c.size, m.used);
            EXPECT_EQ(0, m.data[m.used]);  // reads as text
        }
        // Runs after either result, because a failed reply may have left a buffer behind.
        download_memory_free(&m);
    }
}

TEST(DownloadName, LastPartMadeSafeWithUpdatesAsExe)
{
    // The name is what follows the last slash of either kind, without the query, split at its last
    // dot. "a:b.c:d" becomes "a_b" and ".c_d", and "..exe" leaves the name ".", which turns into
    // "_". An empty name or extension is refused. An update keeps a name ending in .exe, in any
    // case, and otherwise becomes update.exe.
    const struct {
        const char *address;
        int update;
        int ok;
        const char *name, *ext;
    } cases[] = {
        {"http://h/files/new.exe", 0, 1, "new", ".exe"},
        {"http://h/files/notes.txt?x=1", 0, 1, "notes", ".txt"},
        {"http://h/..\\..\\x.exe", 0, 1, "x", ".exe"},
        {"http://h/a:b.c:d", 0, 1, "a_b", ".c_d"},
        {"http://h/archive.tar.gz", 0, 1, "archive.tar", ".gz"},
        {"http://h/..exe", 0, 1, "_", ".exe"},
        {"http://h/new.zip", 1, 1, "update", ".exe"},
        {"http://h/New.EXE", 1, 1, "New", ".EXE"},
        {"http://h/", 0, 0, "", ""},
        {"http://h/..", 0, 0, "", ""},
        {"http://h/noext", 0, 0, "", ""},
        {"http://h/trailing.", 0, 0, "", ""},
        {"http://h/.hidden", 0, 0, "", ""},
    };
    for (const auto &c : cases) {
        char name[64] = "", ext[16] = "";
        EXPECT_EQ(c.ok, download_name_from_address(c.address, c.update, name, sizeof name, ext, sizeof ext))
            << c.address;
        if (!c.ok)
            continue;
        EXPECT_STREQ(c.name, name) << c.address;
        EXPECT_STREQ(c.ext, ext) << c.address;
        // Whatever the address held, the name must not contain a step to the parent folder.
        EXPECT_EQ(nullptr, strstr(name, "..")) << c.address;
    }
}

// Stands in for the disk. It is global because the callback gets only a path and no context, so
// each step of the test sets it before the call.
std::set<std::string> download_taken;
int download_test_exists(const char *path)
{
    return download_taken.count(path) != 0;
}

TEST(DownloadName, TakenNamesGetTheFirstFreeNumber)
{
    char out[256];
    download_taken = {};
    download_free_path("C:\\in\\", "name", ".txt", download_test_exists, out, sizeof out);
    EXPECT_STREQ("C:\\in\\name.txt", out);
    // The numbers begin at 2, put straight after the name and before the extension; with the plain
    // name and 2 taken, 3 is the first free.
    download_taken = {"C:\\in\\name.txt", "C:\\in\\name2.txt"};
    download_free_path("C:\\in\\", "name", ".txt", download_test_exists, out, sizeof out);
    EXPECT_STREQ("C:\\in\\name3.txt", out);
    // All taken: the plain name.
    download_taken = {"C:\\in\\name.txt"};
    // Fills name2 to name99, so the search finds nothing free and falls back instead of going on
    // to name100.
    for (int n = 2; n <= 99; n++)
        download_taken.insert("C:\\in\\name" + std::to_string(n) + ".txt");
    download_free_path("C:\\in\\", "name", ".txt", download_test_exists, out, sizeof out);
    EXPECT_STREQ("C:\\in\\name.txt", out);
}

}  // namespace
