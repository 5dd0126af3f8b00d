// The evaluator on any text with a fixed set of built-in identifiers: a value of at most
// 4,150 characters or a pending error, never a crash or a read past the buffer.
#include "fuzz_util.h"

#include "core/text.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ServerConnection conn{};
    if (!conn_list) {
        std::strcpy(conn.nick, "fuzz");
        conn_list = &conn;
    }
    FuzzedDataProvider in(data, size);
    std::string a1 = fuzz_text(in, 300);
    std::string text = fuzz_text(in, 4400);
    std::vector<char> buf(BUF_LINE);
    buf_copy(buf.data(), BUF_LINE, text.c_str());
    char *r = nullptr;
    fuzz_on_program_stack([&] { r = script_eval_text(nullptr, buf.data(), a1.c_str(), "two words", 0, -1, 0, nullptr, &conn); });
    if (r && std::strlen(buf.data()) > 4150)
        abort();
    if (!r && buf[0])
        abort();
    script_clear_error();
    return 0;
}
