// Measuring formatted lines with a fixed-width device: runs, codes, tab stops, row breaks,
// the fitting count; and the cut rule of the wrapper on the same texts.
#include "fuzz_util.h"

#include <memory>

#include "core/text.h"
#include "display/print.h"
#include "display/textfmt.h"
#include "win/window.h"

namespace {

// Measures one random line through two fake font callbacks, then asks the wrapper where to cut the
// same text, and checks that both answers lie in range. Device is the state the callbacks share:
// select_font stores the boldness and extent adds it to the width of each character measured
// afterwards.
struct Device {
    int bold = 0;
    int overhang = 0;
};

// Continuation bytes are not counted in UTF-8 mode, so the two bytes C3 A9 are 7 wide, or 8 with
// bold at 1, but 14 when utf8 is 0.
int extent(void *ctx, const char *text, int length, int utf8)
{
    int chars = 0;
    for (int i = 0; i < length; i++)
        if (!utf8 || ((unsigned char)text[i] & 0xC0) != 0x80)
            chars++;
    return chars * (7 + ((Device *)ctx)->bold);
}

int select_font(void *ctx, int bold, int)
{
    ((Device *)ctx)->bold = bold;
    return ((Device *)ctx)->overhang;
}

const int codepages[] = {0, 932, 936, 949, 950};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    Device dev;
    dev.overhang = in.ConsumeIntegralInRange<int>(-2, 4);
    int flags = in.ConsumeIntegral<uint16_t>() & 0x1FF;
    int utf8 = in.ConsumeBool();
    int codepage = codepages[in.ConsumeIntegralInRange<int>(0, 4)];
    int width = in.ConsumeIntegralInRange<int>(-10, 3000);
    // Kind 0 measures with no window at all, though the record is still filled.
    int window_kind = in.ConsumeIntegralInRange<int>(0, 2);
    auto win = std::make_unique<Window>();
    win->kind = window_kind == 2 ? WIN_KIND_CUSTOM : WIN_KIND_CHANNEL;
    win->fontExtra = in.ConsumeIntegralInRange<int>(-1, 12);
    win->lineHeight = in.ConsumeIntegralInRange<int>(-1, 20);
    win->tabsGiven = in.ConsumeBool();
    // The stops need not ascend: draws of 40 and then 1 give 40, 2.
    for (int i = 0; i < 50; i++)
        win->tabStops[i] = in.ConsumeIntegralInRange<int>(-1, 40) * (i + 1);
    int wrap_fit = in.ConsumeIntegralInRange<int>(-2, 5000);
    int prefix = in.ConsumeIntegralInRange<int>(0, 40);
    std::string text = in.ConsumeRemainingBytesAsString();
    if (text.size() > BUF_LINE_CAP)
        text.resize(BUF_LINE_CAP);

    // Exactly the text, no terminator: measuring must stay inside [0, length).
    std::vector<char> exact(text.begin(), text.end());
    TextMeasurer device{&dev, extent, select_font, 16};
    TextMeasureInput mi{exact.data(), (int)exact.size(), utf8, codepage, width,
                        window_kind ? win.get() : nullptr, flags};
    TextMeasureState state;
    text_measure_state_reset(&state);
    // Both start at -1, so a result that is never written fails the check too.
    int fit = -1, overflow = -1;
    text_measure_line(mi, &state, device, &fit, &overflow);
    if (fit < 0 || fit > (int)exact.size() || (overflow != 0 && overflow != 1))
        abort();
    // Goes on from the state the measuring left, not from a fresh one.
    text_attrs_walk(exact.data(), (int)exact.size(), &state);

    // The wrapper's cut on the terminated piece, as the print road hands it.
    std::string piece(text.c_str());
    FuzzBuf buf(piece, piece.size() + 1);
    int n = (int)piece.size();
    if (n > 0) {
        WrapInput wi{buf.data(), n, prefix < n ? prefix : n, in.ConsumeBool(), wrap_fit, utf8, codepage};
        int cut = wrap_cut_length(wi);
        // Even when the fit is zero or negative the cut must take at least one byte, or a loop
        // over the remaining text would not advance.
        if (cut < 1 || cut > n)
            abort();
    }
    return 0;
}
