// Code-page conversions, Shift-JIS detection, Shift-JIS <-> ISO-2022-JP and the encoding
// step of outgoing lines, all on line buffers.
#include "fuzz_util.h"

#include <memory>

#include "core/dbcs.h"
#include "core/encoding.h"
#include "core/text.h"
#include "irc/encode_outgoing.h"
#include "irc/services.h"
#include "win/window.h"

namespace {

// Runs one of seven conversions on a line buffer of BUF_LINE bytes and checks that the result
// still fits. The conversions ask about windows through the seam, whose answers all come from this
// one pointer, so it must be set before the first conversion. The window's charset and encoding
// change with each input, and the code page is put back at the end.
Window *the_window;
Window *find_by_hwnd(HWND h) { return h == the_window->hwnd ? the_window : nullptr; }
// Only '#' names find the window, while is_channel accepts only '&' names, so a target can be a
// known window or a channel but not both.
Window *find_by_name(const char *name, ServerConnection *) { return name[0] == '#' ? the_window : nullptr; }
Window *first_window() { return the_window; }
int is_channel(const char *name, ServerConnection *) { return name[0] == '&'; }
int load_font(Window *w)
{
    w->fontCharset = the_window->fontCharset;
    w->encoding = the_window->encoding;
    return 1;
}
int window_codepage(Window *w) { return w->fontCharset == 128 ? 932 : w->fontCharset == 1 ? 1252 : 0; }
const EncodingSeam seam = {find_by_hwnd, find_by_name, first_window, is_channel, load_font, window_codepage};

// Entry 0, the -1, is drawn only for the charset argument; the window's own charset is drawn from
// entry 1 on.
const int charsets[] = {-1, 0, 1, 128, 129, 134, 136, 161, 162, 177, 178, 186, 204, 222, 238, 255};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::unique_ptr<Window> w = [] {
        auto p = std::make_unique<Window>();
        p->hwnd = (HWND)(intptr_t)0x200;
        return p;
    }();
    the_window = w.get();
    encoding_set_seam(&seam);
    FuzzedDataProvider in(data, size);
    int op = in.ConsumeIntegralInRange<int>(0, 6);
    int charset = charsets[in.ConsumeIntegralInRange<int>(0, 15)];
    w->fontCharset = charsets[in.ConsumeIntegralInRange<int>(1, 15)];
    w->encoding = in.ConsumeIntegralInRange<int>(0, 2);
    int use_window = in.ConsumeBool();
    int flags = in.ConsumeIntegralInRange<int>(0, 15);
    // The call returns the code page it replaces, which the last step needs to restore it.
    int old_cp = dbcs_set_codepage(in.ConsumeBool() ? 932 : 0);
    ServerConnection conn{};
    buf_copy(conn.charset_text, in.ConsumeBool() ? "utf-8" : in.ConsumeBool() ? "iso-2022-jp" : "");
    conn.status_window = in.ConsumeBool() ? w->hwnd : nullptr;
    std::string text = fuzz_text(in, 4400);
    HWND hwnd = use_window ? w->hwnd : nullptr;

    FuzzBuf line(text, BUF_LINE);
    // Measured after FuzzBuf has cut the text, so the checks below compare like with like.
    size_t before = std::strlen(line.data());
    switch (op) {
    case 0:
        text_detect_sjis((const unsigned char *)text.data(), (int)text.size());
        text_sjis_to_jis(line.data());
        break;
    case 1:
        text_jis_to_sjis(line.data());
        break;
    case 2:
        // A non-zero result must leave the line's length as it was; the bytes themselves are not
        // compared.
        if (text_cp_to_utf8(hwnd, charset, line.data()) != 0 && std::strlen(line.data()) != before)
            abort();
        break;
    case 3:
        if (text_utf8_to_cp(hwnd, charset, line.data()) != 0 && std::strlen(line.data()) != before)
            abort();
        break;
    case 4:
        text_mixed_to_utf8(hwnd, charset, line.data());
        break;
    case 5:
        irc_encode_outgoing(hwnd, &conn, line.data(), flags);
        break;
    case 6:
        // Five bytes give the pairs 0-1 and 2-3, and the last byte is left out. Writing i + 1 <
        // size also keeps an empty text from wrapping below zero. A pair that converts must be
        // accepted on the way back, though back is not compared with the original.
        for (size_t i = 0; i + 1 < text.size(); i += 2) {
            unsigned char out[2];
            unsigned char back[2];
            if (sjis_pair_to_jis(text[i], text[i + 1], out) && !jis_pair_to_sjis(out[0], out[1], back))
                abort();
        }
        break;
    }
    if (std::strlen(line.data()) > BUF_LINE_CAP)
        abort();
    dbcs_set_codepage(old_cp);
    return 0;
}
