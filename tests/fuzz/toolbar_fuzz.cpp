// The toolbar's readers on hostile text: comma-separated fields (unclosed quotes, too few or
// too many fields), toolbar.ini lines rebuilt into commands (kinds and numbers out of range,
// names with blanks or quotes, fields near the line limit) and /toolbar switch words. Fields
// stay within their line, rebuilt commands within 4,150 characters, nothing crashes.
#include "fuzz_util.h"

#include "core/settings_folder.h"
#include "core/text.h"
#include "app/toolbar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int n = in.ConsumeIntegralInRange<int>(-1, 20);
    std::string word = fuzz_text(in, 64);
    std::string line = fuzz_text(in, 4400);
    if (!settings_folder[0])
        buf_copy(settings_folder, "C:\\fuzz\\");

    {
        FuzzBuf b(line, BUF_LINE);
        std::vector<char> out(BUF_LINE);
        if (csv_get_field(b.data(), out.data(), n) && std::strlen(out.data()) > std::strlen(b.data()))
            abort();
    }
    {
        FuzzBuf b(line, BUF_LINE);
        std::vector<char> out(BUF_LINE);
        if (toolbar_ini_line_to_command(b.data(), out.data())) {
            if (std::strncmp(out.data(), "/!.toolbar -a", 13) != 0 || std::strlen(out.data()) > BUF_LINE_CAP)
                abort();
        } else if (out[0]) {
            abort();
        }
    }
    {
        FuzzBuf b(word, word.size() + 1);
        ToolbarSwitches s;
        if (toolbar_parse_switches(b.data(), &s)) {
            if (s.icon_index < 0 || s.icon_size < 0 || s.icon_size > 3 || s.alpha < 0 || s.alpha > 255)
                abort();
        }
    }
    return 0;
}
