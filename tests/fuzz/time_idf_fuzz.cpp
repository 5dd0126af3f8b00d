// $ctime and $duration on random texts through the evaluator: a value or an error, never a
// crash or a read past a buffer.
#include "fuzz_util.h"

#include "core/text.h"
#include "core/timefmt.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ServerConnection conn{};
    static bool ready = (time_zone_init(), std::strcpy(conn.nick, "fuzz"), conn_list = &conn, true);
    (void)ready;
    FuzzedDataProvider in(data, size);
    int which = in.ConsumeIntegralInRange<int>(0, 2);
    int type = in.ConsumeIntegralInRange<int>(-2, 5);
    std::string text = fuzz_text(in, 4300);
    // One argument: the evaluator's own syntax stays out of it.
    std::string arg;
    for (char c : text)
        if (!std::strchr("$%(),[]|{}&#", c))
            arg += c;
    std::string expr = which == 0   ? "$ctime(" + arg + ")"
                       : which == 1 ? "$duration(" + arg + ")"
                                    : "$duration(" + arg + "," + std::to_string(type) + ")";
    std::vector<char> buf(BUF_LINE);
    buf_copy(buf.data(), BUF_LINE, expr.c_str());
    script_eval_text(nullptr, buf.data(), nullptr, nullptr, 0, 0, 0, nullptr, &conn);
    if (std::strlen(buf.data()) > BUF_LINE_CAP)
        abort();
    script_clear_error();
    return 0;
}
