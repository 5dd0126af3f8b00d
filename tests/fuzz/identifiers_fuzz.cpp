// $calc, $base, the token and text identifiers, the shape tests, $mask and the channel,
// window, list, sound and DDE identifiers (with no records to read) on random arguments, and
// the line wrapper and the calculation parser on random texts: a value of at most 4,150
// characters or a pending error, never a crash or a read or write past a buffer.
#include "fuzz_util.h"

#include "core/text.h"
#include "identifiers/builtins.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "script/records.h"
#include "script/services.h"

namespace {

const char *const idf_fuzz_names[] = {
    "calc",    "base",     "gettok",  "numtok",  "deltok",   "puttok",  "addtok",   "addtokcs", "instok",
    "findtok", "istok",    "matchtok", "wildtok", "remtok",  "reptok",  "sorttok",  "sorttokcs", "len",
    "left",    "right",    "mid",     "pos",     "poscs",    "count",   "replace",  "replacex", "remove",
    "str",     "strip",    "upper",   "lower",   "isupper",  "asc",     "chr",      "qt",       "noqt",
    "+",       "ord",      "rand",    "wrap",    "round",    "and",     "not",      "biton",    "bytes",
    "hash",    "longip",   "rgb",     "int",     "sqrt",     "log",     "asin",    "inrect",   "inellipse",
    "inroundrect", "inpoly", "onpoly", "mask",  "nick",    "opnick",   "nhnick",  "comchan",  "snick",
    "address", "level",    "ulist",   "mode",    "chan",     "line",    "fline",    "sline",   "query",
    "color",   "alias",    "isalias", "group",   "notify",   "aop",     "ignore",   "get",     "send",
    "chat",    "dns",      "trust",   "url",     "server",   "window",  "editbox",  "abook",   "highlight",
    "sound",   "insound",  "mp3",     "width",   "height",   "getdot",  "dde",      "isdde",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ServerConnection conn{};
    if (!conn_list) {
        std::strcpy(conn.nick, "fuzz");
        std::strcpy(conn.prefix_symbols, "~&@%+");
        conn_list = &conn;
    }
    FuzzedDataProvider in(data, size);
    int which = in.ConsumeIntegralInRange<int>(0, 2);
    if (which == 0) {
        // A wrap record filled from the input, measured by the native rule.
        static TextWrapRecord r;
        std::string text = fuzz_text(in, 4400);
        buf_copy(r.text, BUF_LINE, text.c_str());
        std::strcpy(r.font_face, "Arial");
        r.font_height = in.ConsumeIntegralInRange<int>(1, 40);
        r.weight = in.ConsumeBool() ? 700 : 400;
        r.width_limit = in.ConsumeIntegralInRange<int>(-5, 3000);
        r.word_wrap = in.ConsumeBool();
        r.line_limit = in.ConsumeIntegralInRange<int>(0, 30);
        text_wrap_lines(&r);
        for (TextLine *l = r.lines; l; l = l->next)
            if (std::strlen(l->text) > 4150)
                abort();
        list_free(&r.lines);
        return 0;
    }
    if (which == 1) {
        std::string expr = fuzz_text(in, 4400);
        double v;
        calc_parse(expr.c_str(), &v, nullptr);
        std::vector<char> number(BUF_LINE), out(BUF_LINE);
        buf_copy(number.data(), BUF_LINE, fuzz_text(in, 300).c_str());
        text_convert_base(number.data(), in.ConsumeIntegralInRange<int>(-1, 40), out.data(),
                          in.ConsumeIntegralInRange<int>(-1, 40));
        if (std::strlen(out.data()) > 4150)
            abort();
        return 0;
    }
    // An identifier call with random arguments, written as a script would.
    std::string text = "$";
    text += idf_fuzz_names[in.ConsumeIntegralInRange<size_t>(0, sizeof idf_fuzz_names / sizeof idf_fuzz_names[0] - 1)];
    text += "(";
    int args = in.ConsumeIntegralInRange<int>(0, 7);
    for (int i = 0; i < args; i++) {
        if (i)
            text += ",";
        std::string a = fuzz_text(in, 1200);
        // The evaluator's own "$+" joins are fuzzed by the evaluator's target; here they
        // would only hide the handlers behind its join rules.
        for (size_t at; (at = a.find("$+")) != std::string::npos;)
            a.erase(at, 2);
        if (in.ConsumeBool())
            a = std::to_string(in.ConsumeIntegralInRange<long long>(-100000, 100000)) + (in.ConsumeBool() ? "-" : "");
        text += a;
    }
    text += ")";
    if (in.ConsumeBool())
        text += in.ConsumeBool() ? ".deg" : ".suf";
    if (getenv("IDF_FUZZ_SHOW"))
        fprintf(stderr, "text: [%s]\n", text.c_str());
    std::vector<char> buf(BUF_LINE);
    buf_copy(buf.data(), BUF_LINE, text.c_str());
    char *r = script_eval_text(nullptr, buf.data(), nullptr, nullptr, 0, -1, 0, nullptr, &conn);
    if (r && std::strlen(buf.data()) > 4150)
        abort();
    if (!r && buf[0])
        abort();
    script_clear_error();
    return 0;
}
