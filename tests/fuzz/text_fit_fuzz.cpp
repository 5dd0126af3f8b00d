// Fitting captions into a width with "...": any bytes (codes, invalid UTF-8, combining marks,
// texts longer than a line), any width, UTF-8 and double-byte code pages. A text that fits
// stays; a shortened one is a prefix of at least two bytes of the original followed by
// "...", within its buffer, and never splits a well-formed UTF-8 character or a letter from
// its combining mark.
#include "fuzz_util.h"

#include "core/dbcs.h"
#include "core/utf8.h"
#include "display/language_options.h"
#include "app/draw.h"

namespace {

// Each byte as wide as its value says; codes are narrow when formatting.
int fit_measure(void *, const char *text, int formatted)
{
    int width = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++)
        width += formatted && *p < 32 ? 0 : 1 + (*p % 7);
    return width;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int width = in.ConsumeIntegralInRange<int>(-10, 3000);
    int utf8 = in.ConsumeBool(), formatted = in.ConsumeBool();
    int codepage = in.ConsumeIntegralInRange<int>(0, 2);
    std::string text = fuzz_text(in, 5000);
    g_dbcs_codepage = codepage == 1 ? 932 : codepage == 2 ? 936 : 0;
    g_lang_multibyte = codepage ? 1 : 0;
    // The caller's buffer: the text and room for "..." beyond the longest text fitted.
    size_t room = std::max(text.size(), (size_t)TEXT_FIT_MAX) + 4;
    FuzzBuf buf(text, room);
    int r = text_fit_search(buf.data(), width, fit_measure, nullptr, utf8, formatted);
    std::string out(buf.data());
    g_dbcs_codepage = 0;
    g_lang_multibyte = 0;
    if (!r) {
        if (out != text)
            abort();
        return 0;
    }
    if (out.size() < 5 || out.compare(out.size() - 3, 3, "...") != 0)
        abort();
    std::string kept = out.substr(0, out.size() - 3);
    if (kept.size() > (size_t)TEXT_FIT_MAX || text.compare(0, kept.size(), kept) != 0)
        abort();
    if (utf8 && !codepage && utf8_classify(text.c_str()) == 2) {
        if (utf8_classify(kept.c_str()) == 0 || utf8_is_combining_at(text.c_str() + kept.size()))
            abort();
    }
    return 0;
}
