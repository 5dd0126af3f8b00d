// UTF-8 byte work: validity, positions, classification, combining marks, range alignment
// and both converters (buffer and allocating forms, strict and lenient).
#include "fuzz_util.h"

#include "core/utf8.h"

// The same bytes reach the helpers in three shapes: raw with no terminator, regrouped as 16-bit
// units, and as a text that ends at the first NUL. Small random output sizes make the converters
// run out of room at arbitrary points. The checks cover return codes and bounds, not the converted
// content.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int lenient = in.ConsumeBool();
    int dst_units = in.ConsumeIntegralInRange<int>(0, 64);
    int range_start = in.ConsumeIntegralInRange<int>(-4, 300);
    int range_length = in.ConsumeIntegralInRange<int>(-4, 300);
    std::string bytes = in.ConsumeRemainingBytesAsString();

    // Byte-exact copies: nothing may read past the end.
    std::vector<unsigned char> raw(bytes.begin(), bytes.end());
    for (int n = 1; n <= 4 && n <= (int)raw.size(); n++) {
        std::vector<unsigned char> seq(raw.begin(), raw.begin() + n);
        utf8_seq_is_valid(seq.data(), n);
    }
    {
        const unsigned char *src = raw.data();
        // At least one unit is allocated, so a size of 0 still gives a real pointer, with the end
        // equal to the start.
        std::vector<utf16_t> out(dst_units ? dst_units : 1);
        utf16_t *dst = out.data();
        int r = utf8_to_utf16_buf(&src, raw.data() + raw.size(), &dst, out.data() + dst_units, lenient);
        if (r < 0 || r > 3 || src < raw.data() || src > raw.data() + raw.size() || dst > out.data() + dst_units)
            abort();
    }
    {
        // An odd last byte is dropped: 5 bytes give 2 units.
        std::vector<utf16_t> units(raw.size() / 2);
        if (!units.empty())
            std::memcpy(units.data(), raw.data(), units.size() * 2);
        const utf16_t *src = units.data();
        std::vector<unsigned char> out(dst_units ? dst_units : 1);
        unsigned char *dst = out.data();
        int r = utf16_to_utf8_buf(&src, units.data() + units.size(), &dst, out.data() + dst_units, lenient);
        if (r < 0 || r > 3 || dst > out.data() + dst_units)
            abort();
        // The terminator is added only after the bounded conversion, for the -1 form that looks
        // for it; the call with a length leaves it out.
        units.push_back(0);
        free(utf16_to_utf8_dup(units.data(), -1));
        free(utf16_to_utf8_dup(units.data(), (int)units.size() - 1));
        for (utf16_t u : units)
            unicode_is_combining(u);
    }

    std::string text(bytes.c_str());
    FuzzBuf buf(text, text.size() + 1);
    free(utf8_to_utf16_dup(buf.data(), -1));
    free(utf8_to_utf16_dup(buf.data(), (int)text.size()));
    utf8_classify(buf.data());
    // Runs to one past the terminator's index, so the helper has to notice the end of the text
    // itself.
    for (int i = 0; i <= (int)text.size() + 1; i++) {
        int k = utf8_seq_at(buf.data(), i);
        if (k < -3 || k > 5)
            abort();
        if (i < (int)text.size())
            utf8_is_combining_at(buf.data() + i);
    }
    // Only ranges inside the text are passed on: with 10 bytes, start 8 and length 3 is skipped.
    // Alignment may move the range but not push it outside the text.
    if (range_start >= 0 && range_length >= 0 && range_start + range_length <= (int)text.size()) {
        int start = range_start, length = range_length;
        utf8_align_range(buf.data(), &start, &length);
        if (start < 0 || length < 0 || start + length > (int)text.size())
            abort();
    }
    return 0;
}
