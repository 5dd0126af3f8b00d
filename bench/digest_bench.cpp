// Throughput of MD5, SHA-1 and CRC-32 over a buffer the size of a large file read, next
// to a plain memcpy and a byte-sum checksum of the same buffer in the same run, so the
// figures can be read against the machine's memory speed.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_lines.h"

#include "core/digest.h"
#include "app/wiring.h"

namespace {

volatile uint32_t sink;

template <typename F>
double measure(const char *name, size_t bytes, int rounds, double baseline, F f)
{
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++)
        f();
    double s = seconds_since(t0);
    double mbps = (double)bytes * rounds / s / 1e6;
    if (baseline > 0)
        printf("%-12s %9.1f MB/s  %6.2fx the memcpy time\n", name, mbps, baseline / mbps);
    else
        printf("%-12s %9.1f MB/s\n", name, mbps);
    return mbps;
}

}  // namespace

int main(int argc, char **argv)
{
    wiring_install();
    size_t bytes = argc > 1 ? (size_t)atol(argv[1]) : (size_t)16 << 20;
    int rounds = argc > 2 ? atoi(argv[2]) : 8;
    std::vector<unsigned char> data(bytes), copy(bytes);
    for (size_t i = 0; i < bytes; i++)
        data[i] = (unsigned char)(i * 2654435761u >> 13);

    printf("%zu bytes x %d rounds\n", bytes, rounds);
    double base = measure("memcpy", bytes, rounds, 0, [&] {
        memcpy(copy.data(), data.data(), bytes);
        sink = copy[bytes / 2];
    });
    measure("byte sum", bytes, rounds, base, [&] {
        uint32_t sum = 0;
        for (size_t i = 0; i < bytes; i++)
            sum += data[i];
        sink = sum;
    });
    measure("CRC-32", bytes, rounds, base, [&] { sink = crc32_buffer(data.data(), (int)bytes); });
    measure("MD5", bytes, rounds, base, [&] { sink = md5_digest(data.data(), (int)bytes)[0]; });
    measure("SHA-1", bytes, rounds, base, [&] {
        Sha1Context ctx;
        unsigned char out[20];
        sha1_init(&ctx);
        sha1_update(&ctx, data.data(), (int)bytes);
        sha1_final(out, &ctx);
        sink = out[0];
    });
    // Small pieces, as a script hashing many short texts does.
    measure("MD5 64-byte", bytes, rounds, base, [&] {
        for (size_t at = 0; at + 64 <= bytes; at += 64)
            sink = md5_digest(data.data() + at, 64)[0];
    });
    return 0;
}
