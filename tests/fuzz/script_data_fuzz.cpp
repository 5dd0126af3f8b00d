// The hash-table file readers (text with Ctrl+Z and lone CRs, binary with any lengths and
// cut records), the /timer start time, and zlib streams decompressed in memory.
#include "fuzz_util.h"

#include "extensions/compress.h"
#include "extensions/htable.h"
#include "extensions/timers.h"

namespace {

struct Seen {
    size_t items = 0;
};

int check_item(void *ctx, const char *name, const void *data, size_t length, int text)
{
    Seen *seen = (Seen *)ctx;
    // Names reach the table as texts of at most the line limit; text items hold no NUL.
    if (!name || !*name || strlen(name) > 4150)
        abort();
    if (text && memchr(data, 0, length))
        abort();
    seen->items++;
    return seen->items < 100000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int which = in.ConsumeIntegralInRange(0, 3);
    int data_only = in.ConsumeBool();
    std::vector<unsigned char> bytes = in.ConsumeRemainingBytes<unsigned char>();
    Seen seen;
    switch (which) {
    case 0: {
        int r = htable_read_text(bytes.data(), bytes.size(), data_only, check_item, &seen);
        if (r != 0 && r != 2)
            abort();
        break;
    }
    case 1: {
        int r = htable_read_binary(bytes.data(), bytes.size(), data_only, check_item, &seen);
        if (r < 0 || r > 2)
            abort();
        break;
    }
    case 2: {
        std::string word(bytes.begin(), bytes.end());
        word = word.c_str();
        int hour = -1, minute = -1;
        if (timer_parse_clock(word.c_str(), &hour, &minute) && (hour < 0 || hour > 23 || minute < 0 || minute > 59))
            abort();
        break;
    }
    case 3: {
        unsigned char *out = nullptr;
        size_t n = 0;
        int r = decompress_memory(bytes.data(), bytes.size(), &out, &n);
        if ((r != 0 && r != 3) || (r == 3 && out))
            abort();
        free(out);
        break;
    }
    }
    return 0;
}
