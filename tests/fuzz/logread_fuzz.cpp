// Log files of CR, LF and text runs placed around the 8,192-byte borders of the backward
// reader: every line that fits in a block comes back whole, once and in order, exactly as a
// forward reading splits the file; the filtered read never grows a line.
#include "fuzz_util.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/textline.h"
#include "display/log.h"
#include "support/forward_lines.h"

namespace {

std::string folder;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (folder.empty()) {
        folder = (std::filesystem::temp_directory_path() / ("quib_logread_fuzz_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
    }
    FuzzedDataProvider in(data, size);
    // Runs of text and breaks, padded so that the last block's border falls among them.
    std::string body;
    while (in.remaining_bytes() > 0 && body.size() < 30000) {
        switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0: body += '\r'; break;
        case 1: body += '\n'; break;
        case 2: body += "\r\n"; break;
        case 3: body += std::string(in.ConsumeIntegralInRange(1, 3000), 'a' + (char)(body.size() % 26)); break;
        case 4: body += in.ConsumeRandomLengthString(40); break;
        }
    }
    int shift = in.ConsumeIntegralInRange(-40, 40);
    long pad = 8192 + 40 + shift - (long)body.size();
    if (pad > 0) {
        // Short padding lines in front, so that the border still falls among the fuzzed bytes.
        std::string front;
        while ((long)front.size() < pad)
            front += std::string(std::min<long>(998, pad - (long)front.size()), 'p') + "\r\n";
        body = front + body;
    }
    std::string path = folder + "/t.log";
    std::ofstream(path, std::ios::binary) << body;
    std::string program_path = path;
    for (char &c : program_path)
        if (c == '/')
            c = '\\';

    int error = 0;
    TextLine *list = log_read_tail(program_path.c_str(), 1000000, 0, nullptr, &error);
    std::vector<std::string> got;
    for (TextLine *t = list; t; t = t->next)
        got.push_back(t->text);
    list_free(&list);
    std::vector<std::string> want = forward_lines(body);
    // The reader stops at a line that fills a whole block: compare the tail it reached.
    if (got.size() > want.size())
        abort();
    size_t skip = want.size() - got.size();
    for (size_t i = 0; i < got.size(); i++) {
        std::string w = want[skip + i];
        if (w.size() > (size_t)TEXTLINE_MAX)
            w.resize(TEXTLINE_MAX);
        std::string g = got[i];
        // Embedded NULs end a stored text.
        w = std::string(w.c_str());
        if (g != w)
            abort();
    }
    if (error == 0 && got.size() != want.size())
        abort();
    TextLine *filtered = log_read_tail(program_path.c_str(), 50, 3, nullptr, &error);
    for (TextLine *t = filtered; t; t = t->next)
        if (!t->text[0] || strlen(t->text) > (size_t)TEXTLINE_MAX)
            abort();
    list_free(&filtered);
    return 0;
}
