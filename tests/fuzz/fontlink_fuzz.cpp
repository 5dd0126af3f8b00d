// Choosing fonts for random UTF-16 (surrogates, U+FFFF, blanks, private-use units) against
// the fake font-linking service: every walk covers the whole text in runs of at least one
// unit, the cache never passes its limit, and the window font is selected at the end.
#include "fuzz_util.h"

#include "display/fontlink.h"
#include "display/fontlink_fake.h"
#include "display/language_options.h"

using namespace fontlink_fake;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    reset();
    g_lang_linking = 1;
    st().map1_works = in.ConsumeBool();
    st().map2_works = in.ConsumeBool();
    st().map_face_per_unit = in.ConsumeBool();
    st().give_ranges = in.ConsumeBool();
    const uint32_t scripts[] = {0, LATIN, CJK, CYRILLIC, LATIN | CJK, CJK | CYRILLIC};
    for (const char *face : fontlink_faces)
        st().face_scripts[face] = scripts[in.ConsumeIntegralInRange<int>(0, 5)];
    st().fonts[1].ranges = {0x20, 0x7E};
    const int lines = in.ConsumeIntegralInRange(1, 6);
    for (int line = 0; line < lines && in.remaining_bytes() > 0; line++) {
        std::wstring text;
        const int n = in.ConsumeIntegralInRange(0, 300);
        for (int i = 0; i < n && in.remaining_bytes() > 0; i++) {
            static const uint16_t edges[] = {0x20, 0xFFFF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0, 0x4E00, 0x9FFF, 0x430, 0xE000, 0xF8FF};
            uint16_t u = in.ConsumeBool() ? edges[in.ConsumeIntegralInRange<int>(0, 11)] : in.ConsumeIntegral<uint16_t>();
            text.push_back((wchar_t)u);
        }
        const int fill = in.ConsumeBool();
        int done = 0, mode = 0;
        while (done < (int)text.size()) {
            int take = text_draw_with_fallback(dc(), text.c_str() + done, (int)text.size() - done, mode, "fuzz", fill);
            if (!fill && (take < 1 || take > (int)text.size() - done))
                abort();  // every run draws something and stays inside the text
            if (fill)
                take = (int)text.size() - done;
            done += take;
            mode = 1;
        }
        text_draw_with_fallback(dc(), nullptr, 0, 2, "fuzz end", 0);
        if (fontlink_entry_count() > FONTLINK_MAX_ENTRIES || st().current != 1)
            abort();
        st().clock += in.ConsumeIntegralInRange<uint32_t>(0, 400000);
    }
    fontlink_free_all();
    if (live_fonts() != 0)
        abort();
    return 0;
}
