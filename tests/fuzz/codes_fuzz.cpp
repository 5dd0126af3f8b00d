// Control-code parsing and stripping: the colour code grammar and text_strip_codes with
// every flag value and the language and strip-limit switches.
#include "core/colour_code.h"
#include "fuzz_util.h"

#include "core/dbcs.h"
#include "core/options.h"
#include "core/text.h"
#include "display/language_options.h"

// Sets the code page, language switches and strip options from the input before any text is read,
// since the calls below depend on this shared state. It then parses a colour code at each byte 3,
// and last strips the whole text, which may only get shorter.
static const int codepages[] = {0, 932, 936, 949, 950};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int flags = in.ConsumeIntegralInRange<int>(-2, 40);
    g_lang_utf = in.ConsumeIntegralInRange<int>(-1, 1);
    g_lang_multibyte = in.ConsumeIntegralInRange<int>(-1, 1);
    dbcs_set_codepage(codepages[in.ConsumeIntegralInRange<int>(0, 4)]);
    option_set(OPT_STRIP_FLAGS, in.ConsumeIntegralInRange<int>(-1, 40));
    option_set(OPT_STRIP_LIMIT_ON, in.ConsumeBool());
    option_set(OPT_STRIP_LIMIT, in.ConsumeIntegralInRange<int>(-1, 50));
    int dfg = in.ConsumeIntegralInRange<int>(-5, 120);
    int dbg = in.ConsumeIntegralInRange<int>(-5, 120);
    std::string text = fuzz_text(in);

    FuzzBuf buf(text, text.size() + 1);
    for (int i = 0; i < buf.size(); i++) {
        if (buf.data()[i] != 3)
            continue;
        int fg = -7, bg = -7;
        int used = text_parse_colour_code(buf.data() + i, &fg, &bg, dfg, dbg);
        // Five characters cover two digits, a comma and two digits, as in "12,04". The end of the
        // code must still lie inside the buffer.
        if (used < 0 || used > 5 || i + used >= buf.size())
            abort();
        // A background still at -7 was not written, which is allowed. The foreground must always
        // come back as 0-15, even from defaults such as -5 or 120.
        if (fg < 0 || fg > 15 || (bg != -7 && (bg < 0 || bg > 15)))
            abort();
        text_parse_colour_code(buf.data() + i, nullptr, nullptr, dfg, dbg);
    }
    text_has_codes(buf.data(), 0);
    text_has_codes(buf.data(), 1);
    size_t before = std::strlen(buf.data());
    int removed = text_strip_codes(buf.data(), flags);
    if (removed < 0 || std::strlen(buf.data()) > before)
        abort();
    // Starts from the original text again, because stripping changed the first buffer.
    FuzzBuf again(text, text.size() + 1);
    text_remove_double_ctrl_o(again.data());
    return 0;
}
