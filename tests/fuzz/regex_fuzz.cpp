// The pattern form and flag reader, the field end of event lines, and matching with the
// named sets and plain substitution: any pattern against any subject gives a count, a
// limit's code or a clean stop, never a read or write past a buffer.
#include "fuzz_util.h"

#include "core/text.h"
#include "identifiers/regex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int op = in.ConsumeIntegralInRange<int>(0, 2);
    std::string set = in.ConsumeRandomLengthString(8);
    std::string replacement = in.ConsumeRandomLengthString(64);
    std::string pattern = std::string(in.ConsumeRandomLengthString(4150).c_str());
    std::string subject = fuzz_text(in, 4150);

    const char *flags = regex_parse_pattern(pattern.c_str());
    if (flags && (flags < pattern.c_str() || flags > pattern.c_str() + pattern.size()))
        abort();
    const char *end = regex_form_end(pattern.c_str());
    if (end && *end != ':' && *end != '{')
        abort();
    FuzzBuf buf(subject, BUF_LINE);
    int r;
    switch (op) {
    case 0:
        r = regex_match_store(buf.data(), pattern.c_str(), nullptr, set.c_str(), 0, nullptr);
        if (r > (int)subject.size() + 1)
            abort();
        break;
    case 1:
        r = regex_match_store(buf.data(), pattern.c_str(), std::string(replacement.c_str()).c_str(), set.c_str(), 0,
                              nullptr);
        if (std::strlen(buf.data()) > BUF_LINE_CAP)
            abort();
        break;
    default:
        r = regex_match_simple(pattern.c_str(), subject.c_str());
        if (r != 0 && r != 1)
            abort();
        break;
    }
    int count = regex_set_count(set.c_str());
    for (int i = 1; i <= count && i < 40; i++)
        if (!regex_set_capture(set.c_str(), i, nullptr))
            abort();
    regex_error_flag = 0;
    return 0;
}
