// The print road: logical lines wrapped into a window's buffer by a fixed-width device
// with every wrap option, then re-wrapped at other widths. Every logical line printed
// without indent must read back whole.
#include "fuzz_util.h"

#include <memory>

#include "core/dbcs.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/textline.h"
#include "display/language_options.h"
#include "display/logical_lines.h"
#include "display/print.h"
#include "irc/services.h"
#include "win/window.h"

namespace {

// The flag doubles as a width: select_font stores it and extent adds it to every character, so
// bold text measures wider and moves the wrap points.
struct Device {
    int bold;
};
int char_width = 7;
void *open(Window *) { return new Device{0}; }
void close(void *d) { delete (Device *)d; }
// In UTF-8, continuation bytes (10xxxxxx) add no width. With char_width 7 and bold 1, the bytes C3
// A9 measure 8 as UTF-8, but 16 when each byte counts as a character.
int extent(void *d, const char *text, int length, int utf8)
{
    int chars = 0;
    for (int i = 0; i < length; i++)
        if (!utf8 || ((unsigned char)text[i] & 0xC0) != 0x80)
            chars++;
    return chars * (char_width + ((Device *)d)->bold);
}
int select_font(void *d, int bold, int) { return ((Device *)d)->bold = bold, 0; }
void paint(Window *, void *, const RECT *) {}
void invalidate(Window *) {}
int hidden(Window *) { return 0; }
void timer() {}
int background(Window *) { return 0; }
int attention(Window *) { return 0; }
// Filled by position, so the order must follow the members of PrintSeam.
PrintSeam seam = {open, close, extent, select_font, paint, invalidate, hidden, timer, background, attention};

ServerConnection conn{};
Window *window;

void setup()
{
    print_set_seam(&seam);
    conn_list = &conn;
    window = new Window();
    window->hwnd = (HWND)(intptr_t)0x100;
    window->paneHwnd = (HWND)(intptr_t)0x101;
    window->kind = WIN_KIND_CHANNEL;
    window->connection = &conn;
    window->charWidth = 7;
    window->lineHeight = 16;
    window->fontExtra = 7;
    window->logFile = -1;
    // Stops at 8, 16 and so on up to 400.
    for (int i = 0; i < 50; i++)
        window->tabStops[i] = 8 * (i + 1);
    win_list = window;
    fast_text = 0;
    // No text equals an empty separator, so no line is dropped as a repeated separator.
    buf_copy(settings_line_separator, "");
}

// The last four are the Windows double-byte code pages for Japanese, Simplified Chinese, Korean
// and Traditional Chinese.
const int codepages[] = {0, 932, 936, 949, 950};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The static initialiser runs setup on the first call only. Window and connection then serve
    // every later input, so whatever one run changes must be set again or undone.
    static bool ready = (setup(), true);
    (void)ready;
    FuzzedDataProvider in(data, size);
    g_lang_utf = in.ConsumeIntegralInRange<int>(0, 1);
    g_lang_multibyte = in.ConsumeIntegralInRange<int>(0, 1);
    dbcs_set_codepage(codepages[in.ConsumeIntegralInRange<int>(0, 4)]);
    window->fontCharset = 0;
    // With the left edge at 0, a right edge of 0 or below gives an empty or inverted text area.
    window->textRect = RECT{0, 0, in.ConsumeIntegralInRange<int>(-5, 900), 200};
    int wrap_column = in.ConsumeIntegralInRange<int>(-3, 60);
    int indent = in.ConsumeIntegralInRange<int>(-2, 1100);
    char_width = in.ConsumeIntegralInRange<int>(1, 12);
    int widths[2] = {in.ConsumeIntegralInRange<int>(-5, 900), in.ConsumeIntegralInRange<int>(-5, 2000)};
    int stamp = in.ConsumeBool();
    window->timestampOption = stamp;
    if (stamp)
        buf_copy(settings_timestamp_format, fuzz_text(in, 1100).c_str());
    std::vector<std::string> texts;
    while (in.remaining_bytes() > 0 && texts.size() < 8)
        texts.push_back(fuzz_text(in, 4300));

    std::vector<std::string> expected;
    for (const std::string &t : texts) {
        // Set again for each text, so that every line prints with the same options whatever the
        // previous print left in them.
        print_opts.wrap_column = wrap_column;
        print_opts.indent = indent;
        print_opts.add_timestamp = stamp;
        // Twice the line size, so that a text beyond BUF_LINE_CAP can reach win_add_line uncut;
        // the expected line keeps just its first BUF_LINE_CAP bytes.
        char buf[BUF_LINE * 2];
        buf_copy(buf, sizeof buf, t.c_str());
        win_add_line(window->hwnd, buf, 1);
        if (!t.empty())
            expected.push_back(t.substr(0, BUF_LINE_CAP));
    }
    // A wrap column, a positive indent or a timestamp rules out the exact comparison; such runs
    // still exercise printing and re-wrapping. Indent -2 with column 0 and no stamp is compared,
    // indent 1 is not.
    bool whole = wrap_column == 0 && indent <= 0 && !stamp;
    if (whole && logical_lines(window) != expected)
        abort();
    // Each printed line is found again from the head of the buffer.
    static char work[BUF_LINE];
    for (const std::string &t : expected)
        if (whole && !linebuf_find_logical(window->lines, t.c_str(), work))
            abort();
    // A new width may move the breaks but never the text, so the same expected lines hold after
    // each pass.
    for (int w : widths) {
        window->textRect.right = w;
        win_relayout_lines(window);
        if (whole && logical_lines(window) != expected)
            abort();
    }
    // The window outlives this call: its count and marker are reset along with the freed lines, so
    // that nothing refers to them in the next run.
    list_free(&window->lines);
    window->lineCount = 0;
    window->markerLine = nullptr;
    print_opts_reset();
    return 0;
}
