// The proxy reply reader: arbitrary replies of SOCKS4, SOCKS5 (connect and bind) and HTTP,
// cut into arbitrary parts, read through the real socket handler. Each step takes exactly
// its reply and never a byte of what follows it; a complete reply is never left waiting;
// what the reader keeps always fits its buffer; a closed link always ends the request.
#include "fuzz_util.h"

#include <deque>

#include "core/trace.h"
#include "net/netseam.h"
#include "net/netsettings.h"
#include "net/proxy.h"
#include "net/services.h"

namespace {

constexpr intptr_t FUZZ_SOCKET = 77;

struct FuzzPeer {
    std::deque<std::string> chunks;
    size_t taken = 0;   // bytes the reader took out of the socket
    int closed = 0;     // the peer has closed: recv answers 0 once the chunks are used up
    int error = 0;
} peer;

int fuzz_recv(intptr_t sock, char *buffer, int size)
{
    if (sock != FUZZ_SOCKET || size <= 0)
        abort();
    if (peer.chunks.empty()) {
        peer.error = 10035;
        return peer.closed ? 0 : -1;
    }
    std::string &front = peer.chunks.front();
    int n = (int)std::min<size_t>((size_t)size, front.size());
    memcpy(buffer, front.data(), (size_t)n);
    front.erase(0, (size_t)n);
    if (front.empty())
        peer.chunks.pop_front();
    peer.taken += (size_t)n;
    return n;
}

int fuzz_send(intptr_t, const char *, int length) { return length; }
int fuzz_select(intptr_t, UINT, long) { return 0; }
void fuzz_close(intptr_t) {}
int fuzz_error() { return peer.error; }

const NetSeam *fuzz_seam()
{
    static NetSeam seam;
    static int made = 0;
    if (!made) {
        seam = *net_system_seam();
        seam.recv = fuzz_recv;
        seam.send = fuzz_send;
        seam.select = fuzz_select;
        seam.close = fuzz_close;
        seam.last_error = fuzz_error;
        made = 1;
    }
    return &seam;
}

// Where the handshake ends in the whole byte stream, read straight from the protocols: the
// offset after the last reply the reader must take, or SIZE_MAX while the stream is short.
size_t fuzz_socks5_reply_end(const std::string &s, size_t at)
{
    if (s.size() < at + 2)
        return SIZE_MAX;
    if (s[at + 1] != 0)
        return at + 2;  // a refusal: the reply's rest does not matter
    if (s.size() < at + 4)
        return SIZE_MAX;
    size_t address;
    switch ((unsigned char)s[at + 3]) {
    case 1: address = 4; break;
    case 4: address = 16; break;
    case 3:
        if (s.size() < at + 5)
            return SIZE_MAX;
        address = 1 + (unsigned char)s[at + 4];
        break;
    default: return at + 4;  // an unknown address type cannot be measured
    }
    return at + 4 + address + 2 <= s.size() ? at + 4 + address + 2 : SIZE_MAX;
}

size_t fuzz_handshake_end(int method, int command, int dcc, const std::string &s)
{
    if (method == PROXY_SOCKS4)
        return s.size() >= 8 ? 8 : SIZE_MAX;
    if (method == PROXY_HTTP) {
        size_t a = s.find("\n\n"), b = s.find("\n\r\n");
        size_t end = std::min(a == std::string::npos ? SIZE_MAX : a + 2, b == std::string::npos ? SIZE_MAX : b + 3);
        end = std::min(end, (size_t)PROXY_REPLY_MAX);
        return end <= s.size() ? end : SIZE_MAX;
    }
    if (s.size() < 2)
        return SIZE_MAX;
    size_t at = 2;
    if (s[1] == 2) {
        if (s.size() < 4)
            return SIZE_MAX;
        if (s[3] != 0)
            return 4;
        at = 4;
    } else if (s[1] != 0) {
        return 2;
    }
    size_t end = fuzz_socks5_reply_end(s, at);
    // A bind a DCC record owns goes on to the proxy's second reply.
    if (end != SIZE_MAX && command == 1 && dcc && s[at + 1] == 0 && s.size() > at + 3 && s[at + 3] == 1)
        end = fuzz_socks5_reply_end(s, end);
    return end;
}

int fuzz_request_listed()
{
    return proxy_requests != nullptr;
}

// The pure reader on the prefixes of the stream up to a whole reply, each from a heap copy
// of exactly that length, at every step: what it asks for fits the buffer.
void fuzz_reader_steps(int method, int command, const std::string &s)
{
    ProxyRequest r = {};
    r.method = method;
    r.command = command;
    for (int state = 2; state <= 5; state++) {
        r.state = state;
        size_t limit = std::min(s.size(), (size_t)PROXY_REPLY_MAX);
        for (size_t n = 0, step = 1; n <= limit; n += step) {
            std::vector<char> copy(s.begin(), s.begin() + (long)n);
            int missing = proxy_reply_missing(&r, copy.data(), (int)n);
            if (missing < -1 || (missing > 0 && (int)n + missing > (int)sizeof r.reply))
                abort();
            if (missing == 0)
                proxy_reply_code(&r, copy.data(), (int)n);
            // The reader never holds more than one reply.
            if (missing <= 0)
                break;
            // HTTP asks byte by byte; the others name what is missing, never to be passed.
            step = method == PROXY_HTTP ? 1 + n / 8 : std::min((size_t)missing, 1 + n / 8);
        }
        if (method != PROXY_SOCKS5)
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int method = in.ConsumeIntegralInRange<int>(0, 2);
    int command = method == PROXY_SOCKS5 ? in.ConsumeIntegralInRange<int>(0, 1) : 0;
    int dcc = in.ConsumeBool();
    int credentials = in.ConsumeBool();
    int close_at_end = in.ConsumeBool();
    std::vector<size_t> cuts;
    for (int i = in.ConsumeIntegralInRange<int>(0, 12); i > 0; i--)
        cuts.push_back(in.ConsumeIntegralInRange<size_t>(0, 64));
    std::string stream = in.ConsumeRemainingBytesAsString();

    fuzz_reader_steps(method, command, stream);

    net_set_seam(fuzz_seam());
    // A bind goes on to the proxy's second reply only for a DCC record that owns it: a get
    // waiting for its sender, with no connection (so it sends no answer anywhere).
    if (dcc) {
        DccGet *owner = dcc_get_create();
        owner->owner_key = 9001;
        owner->state = 2;
        owner->passive = 1;
    }
    buf_copy(proxy_settings.user, credentials ? "u" : "");
    buf_copy(proxy_settings.password, credentials ? "p" : "");
    peer = FuzzPeer{};
    ProxyRequest *r = proxy_create();
    buf_copy(r->target_host, "127.0.0.1");
    r->target_port = 6667;
    r->command = command;
    r->owner = 9001;
    r->method = method;
    r->state = 2;
    r->seconds_left = PROXY_SECONDS;
    r->socket = (uintptr_t)FUZZ_SOCKET;

    // Parts as they arrive; a part that is still unread after a notice brings another, as
    // the system's notices do.
    size_t at = 0;
    for (size_t i = 0; i <= cuts.size() && fuzz_request_listed(); i++) {
        size_t n = i < cuts.size() ? std::min(cuts[i], stream.size() - at) : stream.size() - at;
        if (n == 0)
            continue;
        peer.chunks.push_back(stream.substr(at, n));
        at += n;
        for (int round = 0; round < 64 && fuzz_request_listed() && !peer.chunks.empty(); round++)
            proxy_on_read((uintptr_t)FUZZ_SOCKET, NET_EV_READ);
    }
    if (close_at_end && fuzz_request_listed()) {
        peer.closed = 1;
        proxy_on_read((uintptr_t)FUZZ_SOCKET, NET_EV_CLOSE);
        if (fuzz_request_listed())
            abort();
    }

    size_t end = fuzz_handshake_end(method, command, dcc, stream);
    if (end == SIZE_MAX) {
        // Short of a whole handshake: everything that came was taken, and the request waits
        // unless the link closed.
        if (peer.taken != stream.size() || (!close_at_end && !fuzz_request_listed()))
            abort();
    } else {
        // The handshake ended where its last reply ends, leaving the rest for the owner.
        if (peer.taken != end || fuzz_request_listed()) {
            fprintf(stderr, "method %d command %d: took %zu of %zu bytes, the handshake ends at %zu%s\n", method,
                    command, peer.taken, stream.size(), end, fuzz_request_listed() ? ", still waiting" : "");
            abort();
        }
    }

    proxy_free_all();
    dcc_records_free_all();
    net_set_seam(nullptr);
    trace_calls_clear();
    trace_notes_clear();
    return 0;
}
