// The date-format language, the duration formats and the date-text parser.
#include "fuzz_util.h"

#include <climits>

#include "core/text.h"
#include "core/timefmt.h"

// Each input picks one of five operations and runs it on the same set of drawn values: a time, a
// zone switch, a type, a number of seconds and a text. Buffer lengths are checked where a result
// has a stated limit; elsewhere the calls only have to return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The static initialiser runs the zone setup once per process, before the first format.
    static bool ready = (time_zone_init(), true);
    (void)ready;
    FuzzedDataProvider in(data, size);
    int op = in.ConsumeIntegralInRange<int>(0, 4);
    int64_t t = in.ConsumeBool() ? in.ConsumeIntegral<int64_t>() : in.ConsumeIntegralInRange<int64_t>(-10, 40000000000LL);
    int gmt = in.ConsumeBool();
    int type = in.ConsumeIntegralInRange<int>(-1, 4);
    // Spans the finite range of double, negative and huge values included.
    double seconds = in.ConsumeFloatingPoint<double>();
    std::string text = fuzz_text(in, 1500);

    switch (op) {
    case 0: {
        // The format is expanded in its own buffer, so it gets BUF_PATH bytes however short the
        // text is.
        FuzzBuf format(text, BUF_PATH);
        time_format(t, format.data(), gmt);
        if (std::strlen(format.data()) > BUF_PATH_CAP)
            abort();
        break;
    }
    case 1: {
        FuzzBuf date(text, BUF_LINE);
        char out[BUF_NAME];
        time_parse_date_text(date.data(), out);
        break;
    }
    case 2: {
        FuzzBuf input(text, text.size() + 1);
        char out[BUF_NAME];
        duration_format_long(input.data(), out, type);
        if (std::strlen(out) >= BUF_NAME)
            abort();
        break;
    }
    case 3: {
        FuzzBuf input(text, text.size() + 1);
        duration_format_short(input.data(), seconds, type);
        // Reads the buffer as the first call left it.
        duration_format_short(input.data(), 0, type);
        break;
    }
    case 4: {
        FuzzBuf input(text, text.size() + 1);
        time_text(input.data(), gmt);
        time_seconds_since(input.data(), type);
        time_format_default(t);
        break;
    }
    }
    return 0;
}
