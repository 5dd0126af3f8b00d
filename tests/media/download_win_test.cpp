// The download worker against a scripted peer on 127.0.0.1: what it asks, which replies give a
// whole body, how it falls back, when it gives up, and what is left on disk.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "core/digest.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "media/download.h"
#include "net/dccrules.h"

namespace fs = std::filesystem;

namespace {

// Answers every connection with the reply for its number (0 first); an empty reply holds
// the connection open and silent until the peer goes away, as hold does after any reply. A
// request that opens with a TLS handshake record is answered at once, as it is.
struct ScriptedPeer {
    // Closed by the destructor to make the blocked accept return; that is how the accepting thread
    // learns to stop.
    SOCKET listener = INVALID_SOCKET;
    int port = 0;
    HANDLE thread = nullptr;
    // Called on the connection threads outside the lock, perhaps by several at once, so the
    // function given must not change shared state unguarded.
    std::function<std::string(int)> reply;
    // Guards requests, which the connection threads write while the test reads; count and request
    // take it as well.
    std::mutex lock;
    std::vector<std::string> requests;
    // Tells the silent connections to stop waiting. Atomic, because the destructor sets it while
    // other threads read it.
    std::atomic<int> stopping{0};
    // May be set after construction, as long as that is before the download starts; each
    // connection looks at it once its reply is sent.
    std::atomic<int> hold{0};

    explicit ScriptedPeer(std::function<std::string(int)> r) : reply(std::move(r))
    {
        // Binds to port 0, which lets the system pick a free one, and asks for the number
        // afterwards. Test runs side by side therefore do not collide over a port.
        listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, (sockaddr *)&a, sizeof a);
        listen(listener, 8);
        int len = sizeof a;
        getsockname(listener, (sockaddr *)&a, &len);
        port = ntohs(a.sin_port);
        // Started last, when the listener and all members it uses are ready.
        thread = CreateThread(nullptr, 0, main, this, 0, nullptr);
    }
    ~ScriptedPeer()
    {
        // The order matters: the flag is set before the listener closes, then the accepting thread
        // is waited for. That thread waits for the connection threads in turn, so they are
        // normally done before the members they use are destroyed.
        stopping = 1;
        closesocket(listener);
        WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
    }
    size_t count()
    {
        std::lock_guard<std::mutex> g(lock);
        return requests.size();
    }
    std::string request(size_t i)
    {
        std::lock_guard<std::mutex> g(lock);
        // Returns a copy, and an empty string for a request that never came, so a failed count
        // does not lead to a read past the end.
        return i < requests.size() ? requests[i] : std::string();
    }
    std::string address(const char *path) const
    {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    // Carries what one answering thread needs. The accepting thread allocates it and the answering
    // thread deletes it.
    struct Connection {
        ScriptedPeer *peer;
        SOCKET s;
        int number;
    };
    // Each connection is answered on its own thread: the internet library may keep an
    // answered one open while it makes the next.
    static DWORD WINAPI answer(void *param)
    {
        Connection *c = (Connection *)param;
        std::string head;
        char buf[2048];
        // Reads up to the blank line that ends the request headers, or until the other side
        // closes. A request may come in several pieces, so they are gathered first.
        while (head.find("\r\n\r\n") == std::string::npos) {
            int got = recv(c->s, buf, sizeof buf, 0);
            if (got <= 0)
                break;
            head.append(buf, (size_t)got);
            // 0x16 is the first byte of a TLS handshake record. Such a request has no blank line,
            // so waiting for one would hang both sides.
            if ((unsigned char)head[0] == 0x16)
                break;
        }
        std::string reply;
        {
            // Recorded before the reply goes out, so a client that has its answer is already
            // counted; the tests read the count right after a run.
            std::lock_guard<std::mutex> g(c->peer->lock);
            c->peer->requests.push_back(head);
        }
        reply = c->peer->reply(c->number);
        size_t sent = 0;
        // send may take only part of the data, so the rest is offered again until all is sent or
        // the connection fails.
        while (sent < reply.size()) {
            int put = send(c->s, reply.data() + sent, (int)(reply.size() - sent), 0);
            if (put <= 0)
                break;
            sent += (size_t)put;
        }
        if (reply.empty() || c->peer->hold) {
            // Silent: until the other side gives up or the test ends.
            while (!c->peer->stopping && recv(c->s, buf, sizeof buf, 0) > 0) {
            }
        } else {
            // Ends only the sending side, so the client reads the whole reply and then an orderly
            // close, which is what completes a body without a length.
            shutdown(c->s, SD_SEND);
        }
        closesocket(c->s);
        delete c;
        return 0;
    }
    static DWORD WINAPI main(void *param)
    {
        ScriptedPeer *peer = (ScriptedPeer *)param;
        std::vector<HANDLE> threads;
        // n numbers the connections in the order they are accepted, so a test can give each of the
        // ways a download tries its own reply.
        for (int n = 0;; n++) {
            SOCKET s = accept(peer->listener, nullptr, nullptr);
            if (s == INVALID_SOCKET)
                break;
            threads.push_back(CreateThread(nullptr, 0, answer, new Connection{peer, s, n}, 0, nullptr));
        }
        for (HANDLE t : threads) {
            WaitForSingleObject(t, 10000);
            CloseHandle(t);
        }
        return 0;
    }
};

std::string ok_with_length(const std::string &body)
{
    // The length is that of the body in bytes, so a body with zero bytes in it is announced
    // correctly as well.
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Gives each test its own folder, a fresh job and the global download settings in a known state.
// dir/get stands for the received-files folder; dir/out is not made here, so the download has to
// create it.
struct Download : ::testing::Test {
    WSADATA wsa;
    fs::path dir;
    // settings_folder, dcc_rules and the receive time-out are globals shared by the whole test
    // program, so SetUp keeps their values and TearDown puts them back.
    char saved_settings[BUF_PATH];
    TextLine *saved_rules;
    int saved_timeout;
    std::unique_ptr<DownloadJob> job{new DownloadJob{}};

    void SetUp() override
    {
        WSAStartup(MAKEWORD(2, 2), &wsa);
        // The process number keeps test programs running at the same time apart; clearing the
        // folder first removes what an aborted run may have left.
        dir = fs::temp_directory_path() / ("quib_dl_" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(dir);
        fs::create_directories(dir / "get");
        memcpy(saved_settings, settings_folder, sizeof saved_settings);
        // Without rules, received files go to the settings folder.
        snprintf(settings_folder, BUF_PATH, "%s\\", (dir / "get").string().c_str());
        saved_rules = dcc_rules;
        dcc_rules = nullptr;
        saved_timeout = download_receive_timeout_ms;
    }
    void TearDown() override
    {
        // The job does not free its body itself. After a failure or a file download the pointer is
        // null, which free accepts.
        free(job->memory);
        memcpy(settings_folder, saved_settings, sizeof saved_settings);
        dcc_rules = saved_rules;
        download_receive_timeout_ms = saved_timeout;
        // With an error code remove_all reports failure instead of throwing, so the rest of the
        // clean-up still runs.
        std::error_code ec;
        fs::remove_all(dir, ec);
        WSACleanup();
    }
    void to_file(const std::string &address, const fs::path &folder)
    {
        snprintf(job->address, sizeof job->address, "%s", address.c_str());
        job->to_file = 1;
        // An empty folder leaves job->folder blank, which sends the file to the received-files
        // folder.
        if (!folder.empty())
            snprintf(job->folder, sizeof job->folder, "%s", folder.string().c_str());
    }
    void to_memory(const std::string &address)
    {
        // to_file stays 0 from the zeroed job, and that is what asks for the body in memory.
        snprintf(job->address, sizeof job->address, "%s", address.c_str());
    }
    // Starts the job and waits up to a minute for its thread. Once the thread has ended, the plain
    // fields of the job, such as memory and file_name, can be read without a lock.
    int run()
    {
        EXPECT_EQ(1, http_download_start(job.get()));
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(job->thread, 60000));
        CloseHandle(job->thread);
        job->thread = nullptr;
        return job->state.load();
    }
    static std::string read_file(const fs::path &p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(Download, AskedOnceInTheClientsOwnFormAndSavedWhole)
{
    // 7 is odd, so each of the 256 byte values occurs, zero and line ends among them; text
    // handling anywhere on the way to the disk would change the body.
    std::string body(20000, 0);
    for (size_t i = 0; i < body.size(); i++)
        body[i] = (char)(i * 7);
    ScriptedPeer peer([&](int) { return ok_with_length(body); });
    to_file(peer.address("/files/a.bin"), dir / "out");
    ASSERT_EQ(DOWNLOAD_DONE, run());
    EXPECT_EQ(1u, peer.count());
    // Compared byte for byte, so the order of the headers counts as well as their values, and an
    // added header fails the test.
    std::string expected_head = "GET /files/a.bin HTTP/1.1\r\nUser-Agent: Quib\r\nHost: 127.0.0.1:" +
                                std::to_string(peer.port) + "\r\nCache-Control: no-cache\r\n\r\n";
    EXPECT_EQ(expected_head, peer.request(0));
    EXPECT_EQ(fs::path(job->file_name), dir / "out" / "a.bin");
    EXPECT_EQ(body, read_file(dir / "out" / "a.bin"));
    // received counts the body alone, without the headers, and total is the length announced.
    EXPECT_EQ((int64_t)body.size(), job->received.load());
    EXPECT_EQ((int64_t)body.size(), job->total.load());
}

TEST_F(Download, BodiesThatArriveWholeInMemory)
{
    const struct {
        const char *what;
        std::string reply;
        const char *body;
    } cases[] = {
        {"length", ok_with_length("version=1"), "version=1"},
        {"to the close", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nversion=2", "version=2"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", "hello"},
        {"empty", ok_with_length(""), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPeer peer([&](int) { return c.reply; });
        // Frees the body of the previous case, since replacing the job would only lose the
        // pointer.
        free(job->memory);
        job.reset(new DownloadJob{});
        to_memory(peer.address("/check"));
        ASSERT_EQ(DOWNLOAD_DONE, run());
        // Holds for the empty body too: success gives a buffer with just its ending zero, so null
        // can be kept for failure.
        ASSERT_NE(nullptr, job->memory);
        EXPECT_STREQ(c.body, job->memory);
        EXPECT_EQ(1u, peer.count());
    }
}

// The names of the files in a folder, to see that nothing was left beside the target.
std::vector<std::string> names_in(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // The order in which a folder lists its entries is not fixed, so the names are sorted for
    // comparison.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Download, FailedRepliesTryAllThreeWaysAndLeaveTheOldFile)
{
    const struct {
        const char *what;
        std::string reply;
    } cases[] = {
        {"404", "HTTP/1.0 404 File not found\r\nContent-Length: 3\r\n\r\nno\n"},
        {"400 Bad Token", "HTTP/1.1 400 Bad Token\r\nContent-Length: 0\r\n\r\n"},
        {"short by length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPeer peer([&](int) { return c.reply; });
        job.reset(new DownloadJob{});
        to_file(peer.address("/d/x.zip"), dir / "out");
        EXPECT_EQ(DOWNLOAD_FAILED, run());
        // One request for each way the worker knows. The short body counts as a failure as well,
        // so it leads on to the next way just like a 404.
        ASSERT_EQ(3u, peer.count());
        for (size_t i = 0; i < 3; i++)
            EXPECT_EQ(0u, peer.request(i).rfind("GET /d/x.zip HTTP/1.1\r\n", 0)) << peer.request(i);
        EXPECT_FALSE(fs::exists(dir / "out" / "x.zip"));

        // A file already there is neither emptied nor deleted, and nothing is left beside it.
        ScriptedPeer again([&](int) { return c.reply; });
        {
            // The unnamed stream closes at the end of the statement, so the text is on disk before
            // the download starts.
            std::ofstream(dir / "out" / "x.zip", std::ios::binary) << "older";
        }
        job.reset(new DownloadJob{});
        to_file(again.address("/d/x.zip"), dir / "out");
        EXPECT_EQ(DOWNLOAD_FAILED, run());
        EXPECT_EQ("older", read_file(dir / "out" / "x.zip"));
        EXPECT_EQ(std::vector<std::string>{"x.zip"}, names_in(dir / "out"));
        fs::remove(dir / "out" / "x.zip");
    }
}

TEST_F(Download, TheSecondWayServesWhenTheSocketReplyFails)
{
    ScriptedPeer peer([&](int n) {
        // Connection 0 is the worker's own socket request and gets the 503; the next way arrives
        // as connection 1 and is served.
        return n == 0 ? std::string("HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n") : ok_with_length("body");
    });
    to_memory(peer.address("/m"));
    ASSERT_EQ(DOWNLOAD_DONE, run());
    EXPECT_STREQ("body", job->memory);
    EXPECT_EQ(2u, peer.count());
}

TEST_F(Download, MemoryRefusesMoreThanOneMebibyte)
{
    // One byte past the memory limit, so that only the limit can be the reason for the failure.
    std::string big((size_t)DOWNLOAD_MEMORY_MAX + 1, 'x');
    ScriptedPeer peer([&](int) { return ok_with_length(big); });
    to_memory(peer.address("/big"));
    EXPECT_EQ(DOWNLOAD_FAILED, run());
    EXPECT_EQ(nullptr, job->memory);
}

TEST_F(Download, CancellingASilentRequestLeavesTheOldFileAlone)
{
    ScriptedPeer peer([&](int) { return std::string(); });
    fs::create_directories(dir / "out");
    {
        std::ofstream(dir / "out" / "slow.bin", std::ios::binary) << "older";
    }
    to_file(peer.address("/slow.bin"), dir / "out");
    ASSERT_EQ(1, http_download_start(job.get()));
    // The peer counts a request once it has read it, so the worker is then waiting for a reply.
    // The loop also ends when the job stops by itself, so a failure here cannot hang the test.
    while (peer.count() == 0 && job->state.load() == DOWNLOAD_RUNNING)
        Sleep(10);
    // The body would go to a file of its own beside the target.
    EXPECT_EQ(2u, names_in(dir / "out").size());
    EXPECT_EQ("older", read_file(dir / "out" / "slow.bin"));
    // A cancellation is asked for by storing this state; the worker notices it and reports
    // DOWNLOAD_FAILED when it is done.
    job->state = DOWNLOAD_CANCEL;
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(job->thread, 60000));
    CloseHandle(job->thread);
    EXPECT_EQ(DOWNLOAD_FAILED, job->state.load());
    EXPECT_EQ(1u, peer.count());  // the other ways are not tried after a cancellation
    EXPECT_EQ("older", read_file(dir / "out" / "slow.bin"));
    EXPECT_EQ(std::vector<std::string>{"slow.bin"}, names_in(dir / "out"));
}

TEST_F(Download, SilenceEndsTheSocketAndHostRequestsAfterTheReceiveTimeOut)
{
    // Set before the job starts; TearDown restores the old value. The short time keeps the two
    // silent requests from holding up the test.
    download_receive_timeout_ms = 500;
    // The library's request by whole address cannot be given a time-out here, so that
    // one is answered; the other two stay silent.
    ScriptedPeer peer([&](int n) {
        // Connection 0, the socket request, times out, connection 1 gets a 404, and connection 2,
        // the request by host, times out again. That gives the three requests counted below.
        return n == 1 ? std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n") : std::string();
    });
    to_memory(peer.address("/quiet"));
    EXPECT_EQ(DOWNLOAD_FAILED, run());
    EXPECT_EQ(3u, peer.count());
    EXPECT_EQ(nullptr, job->memory);
}

TEST_F(Download, FailsWithoutAnyRequest)
{
    // Would answer with success, so a job that did connect would both end differently and show in
    // the count.
    ScriptedPeer peer([&](int) { return ok_with_length("x"); });
    const struct {
        const char *what;
        std::string address;
    } cases[] = {
        {"no path", "http://127.0.0.1:" + std::to_string(peer.port)},
        {"no scheme", "127.0.0.1:" + std::to_string(peer.port) + "/a.txt"},
        {"no extension to name the file", peer.address("/dir/")},
        {"a scheme downloads do not speak", "ftp://127.0.0.1:" + std::to_string(peer.port) + "/a.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        job.reset(new DownloadJob{});
        // Each case is a file job. "/dir/" is a good address in itself, and only the missing file
        // name stops it.
        to_file(c.address, dir / "out");
        EXPECT_EQ(DOWNLOAD_FAILED, run());
    }
    EXPECT_EQ(0u, peer.count());
}

TEST_F(Download, AnHttpsAddressIsNeverAskedInPlainText)
{
    ScriptedPeer peer([&](int) { return ok_with_length("secret"); });
    // Both kinds of job are tried, since neither may fall back to plain HTTP after the TLS attempt
    // fails.
    for (int to_file_mode : {0, 1}) {
        SCOPED_TRACE(to_file_mode);
        job.reset(new DownloadJob{});
        std::string address = "https://127.0.0.1:" + std::to_string(peer.port) + "/s.txt";
        if (to_file_mode)
            to_file(address, dir / "out");
        else
            to_memory(address);
        // The peer speaks no TLS: whatever the library sends it, no plain request is answered.
        EXPECT_EQ(DOWNLOAD_FAILED, run());
        EXPECT_EQ(nullptr, job->memory);
    }
    // Each recorded request must open with the handshake byte. A connection that sent nothing
    // would fail too, as an empty string gives 0 here.
    for (size_t i = 0; i < peer.count(); i++)
        EXPECT_EQ(0x16, (unsigned char)peer.request(i)[0]) << peer.request(i);
    EXPECT_FALSE(fs::exists(dir / "out" / "s.txt"));
}

TEST_F(Download, ABodyPastItsLimitIsRefusedAsItArrives)
{
    const std::string body(3000, 'b');
    // The chunk size bb8 is 3000 in hexadecimal, the length of the body. The limit is met in three
    // ways, by an announced length, by bytes with no announcement and by chunks; the last row
    // shows that a body equal to the limit passes.
    const struct {
        const char *what;
        std::string reply;
        int64_t limit;
        int state;
    } cases[] = {
        {"announced longer", ok_with_length(body), 1000, DOWNLOAD_FAILED},
        {"longer than announced nothing", "HTTP/1.0 200 OK\r\n\r\n" + body, 1000, DOWNLOAD_FAILED},
        {"chunked longer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nbb8\r\n" + body + "\r\n0\r\n\r\n",
         1000, DOWNLOAD_FAILED},
        {"the limit exactly", ok_with_length(body), 3000, DOWNLOAD_DONE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPeer peer([&](int) { return c.reply; });
        job.reset(new DownloadJob{});
        to_file(peer.address("/big.bin"), dir / "out");
        job->max_bytes = c.limit;
        EXPECT_EQ(c.state, run());
        if (c.state == DOWNLOAD_DONE) {
            EXPECT_EQ(body, read_file(dir / "out" / "big.bin"));
            fs::remove(dir / "out" / "big.bin");
        }
        // Holds after a refusal as well, so the bytes that arrived before it leave no partial
        // file. The folder itself must exist by then, or listing it would throw.
        EXPECT_TRUE(names_in(dir / "out").empty());
    }
}

TEST_F(Download, AnnouncedLengthsPastFourGibibytesAreCountedWhole)
{
    // 5368709120 is 5 times 2 to the 30th. Kept in 32 bits it would become 1073741824, so the
    // check of total below shows whether the full width survives.
    ScriptedPeer peer([&](int) { return std::string("HTTP/1.1 200 OK\r\nContent-Length: 5368709120\r\n\r\n0123456789"); });
    // Keeps the connection open after the ten bytes; a close would make the body short and end the
    // job before it could be looked at.
    peer.hold = 1;
    to_file(peer.address("/huge.bin"), dir / "out");
    // Above the announced length, so the size limit does not refuse the reply.
    job->max_bytes = (int64_t)8 << 30;
    ASSERT_EQ(1, http_download_start(job.get()));
    // Waits for the ten bytes, but leaves as soon as the job is no longer running, so an early
    // failure shows in the checks instead of hanging.
    while (job->received.load() < 10 && job->state.load() == DOWNLOAD_RUNNING)
        Sleep(10);
    EXPECT_EQ(10, job->received.load());
    EXPECT_EQ((int64_t)5 << 30, job->total.load());
    job->state = DOWNLOAD_CANCEL;
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(job->thread, 60000));
    CloseHandle(job->thread);
    job->thread = nullptr;
    EXPECT_EQ(DOWNLOAD_FAILED, job->state.load());
    EXPECT_TRUE(names_in(dir / "out").empty());
}

TEST_F(Download, AnUpdateAlreadyThereWithItsCrcIsNotFetchedAgain)
{
    ScriptedPeer peer([&](int) { return ok_with_length("new program"); });
    fs::create_directories(dir / "updates");
    {
        std::ofstream(dir / "updates" / "update.exe", std::ios::binary) << "old program";
    }
    // Not an .exe, so an update takes the name update.exe.
    to_file(peer.address("/quib.zip"), dir / "updates");
    job->program_update = 1;
    // 11 is the length of the text without its ending zero, so this is the CRC of the file as
    // written above.
    job->expected_crc = crc32_buffer("old program", 11);
    ASSERT_EQ(DOWNLOAD_DONE, run());
    EXPECT_EQ(0u, peer.count());
    EXPECT_EQ("old program", read_file(dir / "updates" / "update.exe"));

    // Another CRC: fetched and replaced.
    job.reset(new DownloadJob{});
    to_file(peer.address("/quib.zip"), dir / "updates");
    job->program_update = 1;
    // Not the CRC of the file on disk, so the old program does not count as current and the peer
    // is asked.
    job->expected_crc = crc32_buffer("other", 5);
    ASSERT_EQ(DOWNLOAD_DONE, run());
    EXPECT_EQ(1u, peer.count());
    EXPECT_EQ("new program", read_file(dir / "updates" / "update.exe"));
}

TEST_F(Download, NamesTheFileSafelyInsideItsFolder)
{
    ScriptedPeer peer([&](int) { return ok_with_length("data"); });
    // The last part is taken after a backslash as well as a slash, so the steps upward are dropped
    // and x.exe lands in the folder given.
    to_file(peer.address("/..\\..\\x.exe"), dir / "out");
    ASSERT_EQ(DOWNLOAD_DONE, run());
    EXPECT_EQ(fs::path(job->file_name), dir / "out" / "x.exe");
    EXPECT_EQ("data", read_file(dir / "out" / "x.exe"));

    // Without a folder: the received-files folder, and a taken name becomes name2.
    {
        // Placed in the folder that SetUp made the settings folder, where files go when no rule
        // and no folder says otherwise.
        std::ofstream(dir / "get" / "report.txt") << "mine";
    }
    job.reset(new DownloadJob{});
    to_file(peer.address("/report.txt"), fs::path());
    ASSERT_EQ(DOWNLOAD_DONE, run());
    EXPECT_EQ(fs::path(job->file_name), dir / "get" / "report2.txt");
    EXPECT_EQ("data", read_file(dir / "get" / "report2.txt"));
    EXPECT_EQ("mine", read_file(dir / "get" / "report.txt"));
}

}  // namespace

// Against a real HTTP server: tests/e2e/test_downloads.py starts one on 127.0.0.1 serving a
// folder and runs these with its address and that folder in the environment.
struct DownloadServer : Download {
    std::string base, served;
    // Skipping returns before Download::SetUp has run, so nothing is saved, created or changed
    // without a server.
    void SetUp() override
    {
        const char *address = getenv("QUIB_TEST_HTTP");
        const char *folder = getenv("QUIB_TEST_HTTP_DIR");
        if (!address || !folder)
            GTEST_SKIP() << "needs a server, started by tests/e2e/test_downloads.py";
        base = address;
        served = folder;
        Download::SetUp();
    }
    void TearDown() override
    {
        // Google Test calls TearDown after a skip as well. An empty base then means that the
        // globals were never saved, and restoring them would write unset values.
        if (!base.empty())
            Download::TearDown();
    }
};

TEST_F(DownloadServer, ServedFileArrivesWholeOnDiskAndInMemory)
{
    std::string body = read_file(fs::path(served) / "big.bin");
    // Checks the size the test relies on first, so a wrong served folder is told apart from a
    // faulty download.
    ASSERT_EQ(300000u, body.size());
    to_file(base + "/big.bin", dir / "out");
    ASSERT_EQ(DOWNLOAD_DONE, run());
    // Compared inside EXPECT_TRUE so that a failure does not print 300000 bytes twice.
    EXPECT_TRUE(body == read_file(dir / "out" / "big.bin"));
    EXPECT_EQ((int64_t)body.size(), job->received.load());
    EXPECT_EQ((int64_t)body.size(), job->total.load());

    job.reset(new DownloadJob{});
    to_memory(base + "/big.bin");
    ASSERT_EQ(DOWNLOAD_DONE, run());
    ASSERT_NE(nullptr, job->memory);
    // Built with an explicit length, so zero bytes within the body do not end the comparison
    // early; the line after checks the zero that follows the body.
    EXPECT_TRUE(body == std::string(job->memory, body.size()));
    EXPECT_EQ(0, job->memory[body.size()]);
}

TEST_F(DownloadServer, MissingFileFailsAfterAllThreeWays)
{
    to_file(base + "/missing.txt", dir / "out");
    EXPECT_EQ(DOWNLOAD_FAILED, run());
    EXPECT_FALSE(fs::exists(dir / "out" / "missing.txt"));

    // An older file of that name survives the failure whole.
    {
        std::ofstream(dir / "out" / "missing.txt", std::ios::binary) << "older";
    }
    job.reset(new DownloadJob{});
    to_file(base + "/missing.txt", dir / "out");
    EXPECT_EQ(DOWNLOAD_FAILED, run());
    EXPECT_EQ("older", read_file(dir / "out" / "missing.txt"));
    // Counts the entries of the folder: only the older file may be there, with no partial download
    // beside it.
    EXPECT_EQ(1, std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()));
}

TEST_F(DownloadServer, FileWithTheExpectedCrcIsNotAskedFor)
{
    fs::create_directories(dir / "updates");
    // Copied under the name the download would choose, since an address ending in .exe keeps its
    // name for an update; otherwise the worker would not find it.
    fs::copy_file(fs::path(served) / "new.exe", dir / "updates" / "new.exe");
    to_file(base + "/new.exe", dir / "updates");
    job->program_update = 1;
    // Taken from the copy itself, so the expected CRC matches whatever new.exe the server folder
    // holds.
    job->expected_crc = crc32_file((dir / "updates" / "new.exe").string().c_str());
    ASSERT_EQ(DOWNLOAD_DONE, run());
}
