// Wildcard matching against a plain memoised reference of the same rules, mask overlap,
// address completion and the ban-style mask types.
#include "fuzz_util.h"

#include "core/match.h"
#include "core/text.h"
#include "irc/services.h"

namespace {

unsigned char fold(unsigned char c, int cs) { return (!cs && c >= 'A' && c <= 'Z') ? c + 32 : c; }

// The rules of text_match_wild, written directly: '*' any run, '?' one character, '&'
// before a blank or the end one whole word, else the character itself.
struct Reference {
    const std::string &m, &t;
    int cs;
    std::vector<signed char> memo;
    Reference(const std::string &mask, const std::string &text, int c)
        : m(mask), t(text), cs(c), memo((m.size() + 1) * (t.size() + 1), -1) {}
    bool only_stars(size_t i) const
    {
        for (; i < m.size(); i++)
            if (m[i] != '*')
                return false;
        return true;
    }
    bool at(size_t i, size_t j)
    {
        signed char &v = memo[i * (t.size() + 1) + j];
        if (v < 0)
            v = eval(i, j);
        return v;
    }
    bool eval(size_t i, size_t j)
    {
        if (i < m.size() && m[i] == '*')
            return at(i + 1, j) || (j < t.size() && at(i, j + 1));
        if (i == m.size() || j == t.size())
            return j == t.size() && only_stars(i);
        char c = m[i];
        if (c == '?')
            return at(i + 1, j + 1);
        if (c == '&' && (i + 1 == m.size() || m[i + 1] == ' ')) {
            if (t[j] == ' ')
                return false;
            size_t k = j;
            while (k < t.size() && t[k] != ' ')
                k++;
            if (k == t.size() && i + 2 < m.size() && m[i + 1] == ' ' && m[i + 2] == '*')
                return only_stars(i + 2);
            return at(i + 1, k);
        }
        return fold(c, cs) == fold(t[j], cs) && at(i + 1, j + 1);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int cs = in.ConsumeBool();
    int type = in.ConsumeIntegralInRange<int>(-1, 20);
    ServerConnection conn{};
    conn.server_type_bits = in.ConsumeBool() ? 32 : 0;
    std::string mask = fuzz_text(in, 300);
    std::string text = fuzz_text(in, 600);

    int got = text_match_wild(mask.c_str(), text.c_str(), cs);
    Reference ref(mask, text, cs);
    if (got != (int)ref.at(0, 0))
        abort();
    text_match_wild_pair(mask.c_str(), text.c_str(), cs);

    FuzzBuf path(text, BUF_PATH);
    mask_complete_address(path.data());
    if (std::strlen(path.data()) > BUF_PATH_CAP)
        abort();
    FuzzBuf name(text, BUF_NAME);
    // A text that is not an address stays as it was; a mask is a name-sized text.
    if (mask_from_address(name.data(), type, in.ConsumeBool() ? &conn : nullptr) &&
        std::strlen(name.data()) > BUF_NAME_CAP)
        abort();
    return 0;
}
