// A script socket's receive buffer: arbitrary chunks (CR, LF, NUL, the 4096-byte limit)
// taken out again as lines for %variables and as bytes or lines for binary variables.
// Every byte that went in comes out once, in order, with only the line ends zeroed.
#include "fuzz_util.h"

#include <cstring>

#include "extensions/sockbuf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    static char buffer[SOCK_RECV_MAX + 1];
    static char out[SOCK_TEXT_MAX + 1];
    int length = 0;
    buffer[0] = 0;
    std::string accepted, taken;
    while (in.remaining_bytes() > 0) {
        int op = in.ConsumeIntegralInRange<int>(0, 3);
        if (op == 0) {
            std::string chunk = in.ConsumeRandomLengthString(6000);
            int before = length;
            int n = sockbuf_append(buffer, &length, chunk.data(), (int)chunk.size());
            if (n < 0 || n > (int)chunk.size() || length != before + n || length > SOCK_RECV_MAX || buffer[length])
                abort();
            accepted.append(chunk.data(), (size_t)n);
            continue;
        }
        std::string expected(buffer, (size_t)length);
        int n;
        if (op == 1) {
            n = sockbuf_take_text(buffer, &length, in.ConsumeBool(), out);
            if (n < 0 || n > (int)expected.size() || out[n])
                abort();
        } else {
            int want = in.ConsumeIntegralInRange<int>(-5, 5000);
            n = sockbuf_take_bytes(buffer, &length, want, op == 3, in.ConsumeBool(), out);
            if (n < 0 || n > (int)expected.size())
                abort();
        }
        // What was taken is the front of the buffer with a line's LF (and a CR before it)
        // zeroed; the rest stays, in order.
        std::string front = expected.substr(0, (size_t)n);
        if (op != 2 && n > 0 && front[(size_t)n - 1] == '\n') {
            front[(size_t)n - 1] = 0;
            if (n > 1 && front[(size_t)n - 2] == '\r')
                front[(size_t)n - 2] = 0;
        }
        if (memcmp(out, front.data(), (size_t)n) != 0)
            abort();
        if (length != (int)expected.size() - n || memcmp(buffer, expected.data() + n, (size_t)length) != 0 ||
            buffer[length])
            abort();
        taken.append(expected, 0, (size_t)n);
    }
    taken.append(buffer, (size_t)length);
    if (taken != accepted)
        abort();
    return 0;
}
