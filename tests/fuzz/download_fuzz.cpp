// What a download reads from the network: replies of any bytes, fed in pieces of any size, into
// a body in memory, and addresses of any text. A whole body never passes its limit or its
// announced length, the result is always one of the three, and a split address always fits its
// buffers with a port of 1 to 65535.
#include "fuzz_util.h"

#include "media/download.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const size_t piece = in.ConsumeIntegralInRange<size_t>(1, 4096);
    const bool close = in.ConsumeBool();
    std::string address = fuzz_text(in, 1200);
    char host[300], path[1074];
    int port = 0, secure = -1;
    if (http_split_address(address.c_str(), host, sizeof host, &port, path, sizeof path, &secure)) {
        if (!host[0] || path[0] != '/' || port < 1 || port > 65535 || (secure != 0 && secure != 1))
            abort();
    }
    std::string reply = in.ConsumeRemainingBytesAsString();
    DownloadMemory memory{};
    HttpReply r;
    http_reply_start(&r, download_memory_sink, &memory);
    int result = HTTP_REPLY_MORE;
    for (size_t at = 0; at < reply.size() && result == HTTP_REPLY_MORE; at += piece)
        result = http_reply_feed(&r, reply.data() + at, std::min(piece, reply.size() - at));
    if (result == HTTP_REPLY_MORE && close)
        result = http_reply_closed(&r);
    if (result != HTTP_REPLY_MORE && result != HTTP_REPLY_COMPLETE && result != HTTP_REPLY_FAILED)
        abort();
    if (memory.used > (size_t)DOWNLOAD_MEMORY_MAX || (int64_t)memory.used != r.received)
        abort();
    if (result == HTTP_REPLY_COMPLETE && (r.status != 200 || (r.length >= 0 && !r.chunked && r.received != r.length)))
        abort();
    if (memory.data && memory.data[memory.used] != 0)
        abort();
    download_memory_free(&memory);
    return 0;
}
