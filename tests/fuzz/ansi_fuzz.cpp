// ANSI escape sequences to control codes, in buffers of the sizes callers hand in: the
// sized form (10 or less standing for a line buffer) and the always-bounded array form.
#include "fuzz_util.h"

#include "core/text.h"
#include "display/ansi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int choice = in.ConsumeIntegralInRange<int>(0, 3);
    int buf_size = choice == 0 ? BUF_LINE : choice == 1 ? in.ConsumeIntegralInRange<int>(1, 10)
                                                        : in.ConsumeIntegralInRange<int>(11, 300);
    bool known = in.ConsumeBool();
    std::string text = fuzz_text(in, 6000);
    int limit;
    int len;
    if (known) {
        FuzzBuf buf(text, buf_size);
        len = text_ansi_to_irc_known(buf.data(), buf_size);
        limit = std::min(BUF_LINE_CAP, buf_size - 1);
        if (len != (int)std::strlen(buf.data()))
            abort();
    } else {
        FuzzBuf buf(text, buf_size <= BUF_UNKNOWN_SIZE ? BUF_LINE : buf_size);
        len = text_ansi_to_irc(buf.data(), buf_size);
        limit = buf_size <= BUF_UNKNOWN_SIZE ? BUF_LINE_CAP : std::min(BUF_LINE_CAP, buf_size - 1);
        if (len != (int)std::strlen(buf.data()))
            abort();
    }
    if (len < 0 || (std::strchr(text.c_str(), 27) && len > limit))
        abort();
    return 0;
}
