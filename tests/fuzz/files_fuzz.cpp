// The line readers of script files over any bytes (lines past 4,150 and 8,192 characters,
// NULs, lone CRs, no final line end): $read's reader keeps every line within the limit and
// free of CR and NUL, the count agrees with the reads and leaves the position where it was,
// and a handle's line seeks stay within the file with clean flags.
#include "fuzz_util.h"

#include <cstdio>

#include "extensions/binvar.h"
#include "extensions/fhandles.h"
#include "extensions/textfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int which = in.ConsumeIntegralInRange(0, 1);
    long long count = in.ConsumeIntegralInRange<long long>(-2, 40);
    int type = in.PickValueInArray({FREAD_LINE_COUNT, FREAD_LINE_WILD, FREAD_LINE_REGEX});
    std::string text = fuzz_text(in, 40);
    size_t start = in.ConsumeIntegral<uint16_t>();
    // Long lines are what the readers split: some inputs are stretched past a block.
    int stretch = in.ConsumeIntegralInRange(0, 3);
    std::vector<unsigned char> bytes = in.ConsumeRemainingBytes<unsigned char>();
    if (stretch && !bytes.empty()) {
        std::vector<unsigned char> longer;
        size_t want = stretch == 1 ? 4151 : stretch == 2 ? 8192 : 8193;
        while (longer.size() < want)
            longer.insert(longer.end(), bytes.begin(), bytes.end());
        bytes = longer;
    }
    if (bytes.empty())
        return 0;
    FILE *f = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!f)
        return 0;
    if (which == 0) {
        start %= bytes.size() + 1;
        binvar_os_seek(f, (int64_t)start, SEEK_SET);
        long long counted = file_count_lines(f);
        int64_t at = -1;
        binvar_os_tell(f, &at);
        if (at != (int64_t)start)
            abort();
        char line[BUF_LINE];
        long long reads = 0;
        while (file_read_text_line(f, line)) {
            size_t n = strlen(line);
            if (n > 4150 || memchr(line, '\r', n) || memchr(line, '\n', n))
                abort();
            reads++;
        }
        if (reads != counted)
            abort();
    } else {
        ScriptFileHandle h{};
        h.handle = f;
        int from_start = start & 1;
        file_read_line(&h, count, type == FREAD_LINE_COUNT ? nullptr : text.c_str(), type, from_start);
        int64_t at = -1;
        binvar_os_tell(f, &at);
        if (at < 0 || at > (int64_t)bytes.size() || (h.eof != 0 && h.eof != 1) || (h.err != 0 && h.err != 1))
            abort();
        if (!h.eof && !h.err && at < (int64_t)bytes.size()) {
            // A line found is read from its start: the count from there is at least one.
            if (file_count_lines(f) < 1)
                abort();
        }
    }
    fclose(f);
    return 0;
}
