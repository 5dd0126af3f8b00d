// Maths, rounding, 32-bit bit operations, byte counts, CRC-32, the short text hash, IPv4
// addresses as numbers and colour values.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "win/desktop.h"
#include "core/digest.h"
#include "core/files.h"
#include "core/ids.h"
#include "core/process.h"
#include "core/text.h"
#include "display/colour.h"
#include "extensions/services.h"
#include "extensions/binvar.h"
#include "identifiers/builtins.h"
#include "script/services.h"

namespace {

// Turns the text arguments of a script identifier call into numbers, computes with them and writes
// the answer back as text in call->value. Each handler first asks idf_args_ready, and while that
// gives zero it returns the answer set there, so the arguments are read only after it passes.
// call->selector picks the operation where one handler serves several. Unusable input mostly ends
// in math_empty, an empty value, while idf_crc and idf_rgb also report errors through idf_fail.
// Decimal results leave through math_print and 32-bit ones through math_u32_out.
constexpr double MATH_PI = 3.14159265358979323846;

// Finishes through idf_done like a normal answer, so bad input yields an empty value and not an
// error.
int math_empty(IdfCall *call)
{
    call->value[0] = 0;
    return idf_done(call);
}

// A six-decimal print with trailing zeros gone; empty for what is no number.
int math_print(IdfCall *call, double v)
{
    if (!std::isfinite(v))
        return math_empty(call);
    if (num_format_double(call->value, v) < 0)
        return math_empty(call);
    num_trim_zeros(call->value, (int)strlen(call->value));
    return idf_done(call);
}

// An unsigned 32-bit number from its decimal digits, of any size, modulo 2^32; a leading
// '-' negates.
uint32_t math_u32(const char *text)
{
    const char *p = text;
    while (*p == ' ')
        p++;
    int negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    uint32_t v = 0;
    // Unsigned arithmetic wraps, so "4294967297" gives 1. Reading stops at the first character
    // that is no digit: "12ab" gives 12, and text without digits gives 0.
    for (; isdigit((unsigned char)*p); p++)
        v = v * 10u + (uint32_t)(*p - '0');
    // Negating an unsigned value also wraps: "-1" becomes 4294967295, the bit pattern of a 32-bit
    // -1.
    return negative ? 0u - v : v;
}

int math_u32_out(IdfCall *call, uint32_t v)
{
    snprintf(call->value, 32, "%u", (unsigned)v);
    return idf_done(call);
}

}  // namespace

int idf_math(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    const char *text = idf_arg_text(call, 0);
    if (!*text)
        return math_empty(call);
    double x = atof(text), r = 0;
    int deg = strcasecmp(idf_property(call), "deg") == 0;
    int f = call->selector;
    // Only sine, cosine and tangent take an angle, so only they convert the input; 180 becomes pi.
    // The inverse functions convert their result further down.
    if (deg && (f == 1 || f == 3 || f == 5))
        x = 2 * MATH_PI * x / 360;
    // The flag is shared with code outside this function, so an old failure must be cleared before
    // it can be mistaken for one of this call.
    app_calc_error = 0;
    switch (f) {
    case 1: r = std::sin(x); break;
    // Outside -1 to 1 the comma expression raises the flag and yields a placeholder 0; the flag,
    // not the 0, marks the failure.
    case 2: r = x < -1 || x > 1 ? (app_calc_error = 1, 0) : std::asin(x); break;
    case 3: r = std::cos(x); break;
    case 4: r = x < -1 || x > 1 ? (app_calc_error = 1, 0) : std::acos(x); break;
    case 5: r = std::tan(x); break;
    case 6: r = std::atan(x); break;
    case 7: r = x <= 0 ? (app_calc_error = 1, 0) : std::log(x); break;
    case 8: r = x < 0 ? (app_calc_error = 1, 0) : std::sqrt(x); break;
    case 9: r = std::fabs(x); break;
    case 11: r = std::ceil(x); break;
    case 12: r = std::floor(x); break;
    // Cuts the printed text at its point instead of truncating the double, so -0.5 passes through
    // "-0" and needs the extra step to become "0". It returns directly, past the shared ending.
    case 10: {
        char *v = call->value;
        if (num_format_double(v, x) < 0 || !std::isfinite(x))
            return math_empty(call);
        if (char *point = strchr(v, '.'))
            *point = 0;
        if (strcmp(v, "-0") == 0)
            strcpy(v, "0");
        return idf_done(call);
    }
    default: return math_empty(call);
    }
    if (deg && (f == 2 || f == 4 || f == 6))
        r = r * 180 / MATH_PI;
    // The outcome is saved before the flag is reset, so no failure leaks to the next user of the
    // flag. The finite test catches input such as "inf", which atof accepts.
    int failed = app_calc_error || !std::isfinite(r);
    app_calc_error = 0;
    return failed ? math_empty(call) : math_print(call, r);
}

int idf_round(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 2, &answer))
        return answer;
    const char *text = idf_arg_text(call, 0);
    if (!*text)
        return math_empty(call);
    long long d = idf_arg_count(call) == 2 ? idf_read_int(idf_arg_text(call, 1)) : 6;
    // Clamping happens on the long long, before the cast to int, so a huge count cannot narrow
    // into a wrong one.
    d = d < 0 ? 0 : d > 6 ? 6 : d;
    double v = num_round(atof(text), (int)d);
    if (!std::isfinite(v))
        return math_empty(call);
    int n = snprintf(call->value, BUF_LINE, "%.*f", (int)d, v);
    // snprintf returns the length it needed, so a result of BUF_LINE or more means the digits were
    // cut off.
    if (n < 0 || n >= BUF_LINE)
        return math_empty(call);
    num_trim_zeros(call->value, n);
    return idf_done(call);
}

// Selectors 0 to 2 combine two numbers by and, or and xor; 3 inverts one; 4, 5 and 6 set, clear
// and test a single bit.
int idf_and(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 2, &answer))
        return answer;
    int argc = idf_arg_count(call);
    for (int i = 0; i < argc; i++)
        if (!*idf_arg_text(call, i))
            return math_empty(call);
    uint32_t a = math_u32(idf_arg_text(call, 0));
    int op = call->selector;
    if (op == 3)
        return math_u32_out(call, ~a);
    // Without a second number there is nothing to combine: a bit test answers 0 and the other
    // operations return the first number unchanged.
    if (argc == 1)
        return op == 6 ? math_u32_out(call, 0) : math_u32_out(call, a);
    const char *second = idf_arg_text(call, 1);
    if (op <= 2) {
        uint32_t b = math_u32(second);
        return math_u32_out(call, op == 0 ? a & b : op == 1 ? a | b : a ^ b);
    }
    long long n = idf_read_int(second);
    // Bits count from 1 to 32. The check also keeps the shift below within 0 to 31, since shifting
    // a 32-bit value by 32 is undefined.
    if (n < 1 || n > 32)
        return op == 6 ? math_u32_out(call, 0) : math_u32_out(call, a);
    // Bit 3 gives 1 << 2, which is 4; testing it in 5 answers 1, and clearing it leaves 1.
    uint32_t bit = 1u << (n - 1);
    if (op == 4)
        return math_u32_out(call, a | bit);
    if (op == 5)
        return math_u32_out(call, a & ~bit);
    return math_u32_out(call, (a & bit) ? 1 : 0);
}

int idf_bytes(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 2, &answer))
        return answer;
    const char *text = idf_arg_text(call, 0);
    if (!*text)
        return math_empty(call);
    double n = atof(text);
    if (!std::isfinite(n))
        return math_empty(call);
    const char *o = idf_arg_count(call) == 2 ? idf_arg_text(call, 1) : "";
    // Subtracting 32 turns a lower-case ASCII letter into its capital, so options match in either
    // case.
    auto has = [&](char c) { return strchr(o, c) || strchr(o, c - 32); };
    // The largest unit wins when several letters are given: "kg" selects 4.
    int unit = has('t') ? 5 : has('g') ? 4 : has('m') ? 3 : has('k') ? 2 : has('b') ? 1 : 0;
    int cut = strchr(o, '3') != nullptr;
    // A "3" among the options overrides any unit letter.
    if (cut)
        unit = 0;
    int full = has('d') != 0;
    int suffix = strcasecmp(idf_property(call), "suf") == 0;
    char out[BUF_LINE];
    num_format_bytes(n, out, suffix, cut, unit, 0, full);
    buf_copy(call->value, BUF_LINE, out);
    return idf_done(call);
}

int idf_crc(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 2, &answer))
        return answer;
    char text[BUF_LINE];
    // Works on a copy because text_unquote edits the text in place.
    buf_copy(text, BUF_LINE, idf_arg_text(call, 0));
    int mode = 2;
    if (idf_arg_count(call) == 2) {
        const char *m = idf_arg_text(call, 1);
        if (!*m)
            return math_empty(call);
        long long v = idf_read_int(m);
        // Any number outside 0 to 2 falls back to 2, the file mode, which is also the default.
        mode = v >= 0 && v <= 2 ? (int)v : 2;
    }
    uint32_t crc = 0;
    if (mode == 0) {
        crc = crc32_buffer(text, (int)strlen(text));
    } else if (mode == 1) {
        TextLine *v = binvar_find(text, call->work1);
        if (!v) {
            idf_done(call);
            return idf_fail(call, IDF_ERR_INVALID);
        }
        // Uses the stored length, not strlen as for plain text, so zero bytes inside the data
        // count too.
        crc = crc32_buffer(binvar_data(v), (int)binvar_length(v));
    } else {
        text_unquote(text);
        char path[BUF_PATH];
        if (!*text || !path_full_file(text, path)) {
            idf_done(call);
            return idf_fail(call, IDF_ERR_INVALID);
        }
        // A device name is not read at all and answers 00000000.
        crc = file_is_device(path) ? 0 : crc32_file(path);
    }
    snprintf(call->value, 16, "%08X", (unsigned)crc);
    return idf_done(call);
}

int idf_hash(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 2, 2, 2, &answer))
        return answer;
    long long bits = idf_read_int(idf_arg_text(call, 1));
    // The range is tested on the long long, so the cast below only sees 2 to 32.
    if (!*idf_arg_text(call, 1) || bits < 2 || bits > 32)
        return math_empty(call);
    return math_u32_out(call, text_hash_bits(idf_arg_text(call, 0), (int)bits));
}

int idf_longip(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 1, 1, 1, &answer))
        return answer;
    const char *a = idf_arg_text(call, 0);
    if (!isdigit((unsigned char)a[0]))
        return math_empty(call);
    // Text without a dot goes the other way, from number to address: 3232235777 is 192.168.1.1. A
    // double holds every 32-bit number exactly.
    if (!strchr(a, '.'))
        return (net_format_ipv4((double)math_u32(a), call->value, 0), idf_done(call));
    // Dotted: four parts of digits, each at most 255; leading zeros are not octal.
    uint32_t v = 0;
    int parts = 0;
    const char *p = a;
    for (;;) {
        if (!isdigit((unsigned char)*p))
            return math_empty(call);
        unsigned part = 0;
        for (; isdigit((unsigned char)*p); p++) {
            part = part * 10 + (unsigned)(*p - '0');
            // Testing after each digit keeps part at 2559 or less, so a long run of digits cannot
            // overflow it.
            if (part > 255)
                return math_empty(call);
        }
        v = (v << 8) | part;
        parts++;
        if (!*p)
            break;
        // Refuses a fifth part before its shift could push the first one out. A trailing dot fails
        // at the digit test on the next round.
        if (*p != '.' || parts == 4)
            return math_empty(call);
        p++;
    }
    if (parts != 4)
        return math_empty(call);
    return math_u32_out(call, v);
}

int idf_rgb(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 1, 3, &answer))
        return answer;
    int argc = idf_arg_count(call);
    if (argc == 2) {
        idf_done(call);
        return idf_fail(call, IDF_ERR_INVALID);
    }
    if (argc == 3) {
        for (int i = 0; i < 3; i++)
            if (!*idf_arg_text(call, i))
                return math_empty(call);
        // Keeps only the low byte, so 256 becomes 0 and -1 becomes 255.
        uint32_t r = (uint32_t)idf_read_int(idf_arg_text(call, 0)) & 0xff;
        uint32_t g = (uint32_t)idf_read_int(idf_arg_text(call, 1)) & 0xff;
        uint32_t b = (uint32_t)idf_read_int(idf_arg_text(call, 2)) & 0xff;
        // Red sits in the lowest byte and blue in the third: 255, 128, 0 gives 33023.
        return math_u32_out(call, r | g << 8 | b << 16);
    }
    const char *a = idf_arg_text(call, 0);
    if (!*a)
        return math_empty(call);
    // The reverse of the three-argument form: 33023 gives "255,128,0". Bits above the lowest 24
    // are ignored.
    if (num_is_integer(a)) {
        uint32_t n = math_u32(a);
        snprintf(call->value, 64, "%u,%u,%u", n & 0xff, (n >> 8) & 0xff, (n >> 16) & 0xff);
        return idf_done(call);
    }
    static const struct { const char *name; int item; } named[] = {
        {"face", SYSCOLOUR_BUTTON_FACE},      {"shadow", SYSCOLOUR_BUTTON_SHADOW},
        {"hilight", SYSCOLOUR_BUTTON_HIGHLIGHT}, {"3dlight", SYSCOLOUR_3D_LIGHT},
        {"frame", SYSCOLOUR_WINDOW_FRAME},    {"text", SYSCOLOUR_BUTTON_TEXT},
    };
    // Text that is no integer is looked up as a system colour name in any case; an unknown name
    // gives an empty value.
    for (const auto &n : named)
        if (strcasecmp(a, n.name) == 0)
            return math_u32_out(call, (uint32_t)colour_system[n.item]);
    return math_empty(call);
}
