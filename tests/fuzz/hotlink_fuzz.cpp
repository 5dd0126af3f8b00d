// Hotlink words from received text: the word under a character, channel, URL and nick
// forms, and the codes and join of a copied selection, on lines up to 4,150 characters
// and bytes of any kind.
#include "fuzz_util.h"

#include "core/text.h"
#include "display/hotlink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const int at = in.ConsumeIntegralInRange<int>(-2, 4200);
    const int shift = in.ConsumeBool();
    const int split = in.ConsumeIntegralInRange<int>(0, 4200);
    const int colour = in.ConsumeIntegralInRange<int>(0, 15);
    std::string line = fuzz_text(in, 4150);

    char word[BUF_LINE];
    int start = 0, number = 0;
    if (hotlink_word_at(line.c_str(), at, word, sizeof word, &start, &number)) {
        if (start < 0 || start > at || number < 1)
            abort();
        std::string before = line.substr(0, (size_t)start);
        char name[BUF_NAME];
        if (hotlink_channel(word, before.c_str(), "@+%", "#&!+", name, sizeof name) && strlen(name) < 2)
            abort();
        char url[BUF_LINE];
        int r = hotlink_url(word, before.c_str(), shift, url, sizeof url);
        if (r < -1 || r > 1 || (r == 1 && !url[0]))
            abort();
        char forms[HOTLINK_NICK_FORMS][306];
        int n = hotlink_nick_candidates(word, "@+", forms);
        if (n < 0 || n > HOTLINK_NICK_FORMS)
            abort();
        for (int i = 0; i < n; i++)
            if (strlen(forms[i]) > 256)
                abort();
    }
    // Character bounds in each text mode stay inside the line and hold the byte asked for.
    static const int codepages[] = {0, 932, 936, 949, 950};
    const int codepage = codepages[colour % 5];
    for (int utf8 = 0; utf8 < 2; ++utf8) {
        int first = -1, last = -1;
        textsel_char_bounds(line.c_str(), at, utf8, codepage, &first, &last);
        if (!line.empty() && at >= 0 && at < (int)line.size() &&
            (first < 0 || first > at || last < at || last >= (int)line.size()))
            abort();
        if (textsel_char_count(line.c_str(), utf8, codepage) > (int)line.size())
            abort();
    }
    size_t cut = (size_t)split < line.size() ? (size_t)split : line.size();
    std::string prefix = line.substr(0, cut), selected = line.substr(cut);
    char codes[64];
    int seen = 0;
    textsel_rebuild_codes(prefix.c_str(), selected.c_str(), colour, 0, codes, sizeof codes, &seen);
    TextselPiece pieces[2] = {{prefix.c_str(), 1, 3, 0, 0, at, -1}, {selected.c_str(), 1, 3, 1, 0, 0, split}};
    FuzzBuf out("", BUF_LINE);
    int len = textsel_join(pieces, 2, shift, out.data(), out.size());
    if (len < (int)strlen(out.data()))
        abort();
    return 0;
}
