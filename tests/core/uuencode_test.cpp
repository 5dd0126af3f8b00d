#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/lock.h"
#include "core/text.h"
#include "core/trace.h"
#include "core/uuencode.h"
#include "idf_fixture.h"

namespace {

std::string uu(const std::string &data, int chunk = -1, int *result = nullptr)
{
    char out[BUF_LINE];
    int r = uu_encode((const unsigned char *)data.data(), (int)data.size(), out, sizeof out, chunk);
    if (result)
        *result = r;
    return out;
}

std::string unuu(const std::string &text, int chunk = -1, int *result = nullptr)
{
    unsigned char out[BUF_LINE];
    int r = uu_decode(text.c_str(), (int)text.size(), out, sizeof out, chunk);
    if (result)
        *result = r;
    return chunk == 0 ? std::string((char *)out) : std::string((char *)out, r > 0 ? (size_t)r : 0);
}

}  // namespace

TEST(Uuencode, KnownAnswers)
{
    EXPECT_EQ(uu("abc"), "#86)C");
    EXPECT_EQ(uu("ab"), "\"86(`");  // the last 6-bit value 0 is written as '`'
    EXPECT_EQ(uu(""), "");
    EXPECT_EQ(uu(std::string("\0\0\0", 3)), "#````");
    EXPECT_EQ(unuu("#86)C"), "abc");
    EXPECT_EQ(unuu("\"86(`"), "ab");
}

TEST(Uuencode, LinesAndChunks)
{
    std::string data;
    for (int i = 0; i < 100; i++)
        data += (char)(i * 13 + 1);
    std::string whole = uu(data);
    ASSERT_EQ(whole.size(), 61u + 61u + 17u);
    EXPECT_EQ(whole[0], 'M');
    EXPECT_EQ(whole[61], 'M');
    EXPECT_EQ(whole[122], (char)(32 + 10));

    int r;
    EXPECT_EQ(uu(data, 0, &r), "3");
    EXPECT_EQ(r, 3);
    EXPECT_EQ(uu(data, 3, &r), whole.substr(122));
    EXPECT_EQ(r, 17);
    EXPECT_EQ(uu(data, 4, &r), "");
    EXPECT_EQ(r, 0);

    EXPECT_EQ(unuu(whole), data);
    EXPECT_EQ(unuu(whole, 0), "3");
    EXPECT_EQ(unuu(whole, 2), data.substr(45, 45));
    EXPECT_EQ(unuu(whole, 4, &r), "");
    EXPECT_EQ(r, 0);
}

TEST(Uuencode, BadGroupEndsDecoding)
{
    std::string data(60, 'z');
    std::string text = uu(data);
    text[62] = '~';  // above '`', in the first group of the second line
    unsigned char out[BUF_LINE];
    int r = uu_decode(text.c_str(), (int)text.size(), out, sizeof out, -1);
    EXPECT_EQ(r, 45);  // the whole first line counts
    EXPECT_EQ(std::string((char *)out, 45), data.substr(0, 45));

    // Bytes of the good groups of the bad line stay in the output after the count.
    text = uu("abcdef");
    text[5] = '~';  // the second group
    r = uu_decode(text.c_str(), (int)text.size(), out, sizeof out, -1);
    EXPECT_EQ(r, 0);
    EXPECT_STREQ((char *)out, "abc");
}

TEST(Uuencode, OutputBounds)
{
    std::string data(100, 'k');
    char small[70];
    EXPECT_EQ(uu_encode((const unsigned char *)data.data(), 100, small, sizeof small, -1), 61);
    EXPECT_EQ(strlen(small), 61u);
    unsigned char bytes[4];
    int taken, written;
    uu_decode_line("#86)C", 5, bytes, 3, &taken, &written);  // no byte left free
    EXPECT_EQ(taken, -1);
    uu_decode_line("#86)C", 5, bytes, 4, &taken, &written);
    EXPECT_EQ(taken, 5);
    EXPECT_EQ(written, 3);
    // A line cut before its groups end decodes what is there.
    uu_decode_line("&86)C", 5, bytes, 4, &taken, &written);
    EXPECT_EQ(written, 3);
}

TEST(Uuencode, AllByteValuesRoundTrip)
{
    std::string data;
    for (int i = 0; i < 256; i++)
        data += (char)i;
    std::string text = uu(data);
    EXPECT_EQ(text.find(' '), std::string::npos);  // zero values are never blanks
    EXPECT_EQ(unuu(text), data);
}

// The $encode and $decode identifiers, called as the evaluator calls them.

namespace {

struct EncodeLock {
    int saved = lock_flags;
    explicit EncodeLock(int bits) { lock_flags = bits; }
    ~EncodeLock() { lock_flags = saved; }
};

}  // namespace

TEST(IdentifierProtocol, SplitsFirstThenWaitsForPendingArguments)
{
    IdfRun r;
    // First visit: the argument list is split into tokens to be evaluated first.
    EXPECT_EQ(r.run(idf_encode, "$encode(abc,u)", {}), IDF_EVAL_ARGS);
    EXPECT_EQ(token_arg_count(r.list), 2);
    EXPECT_EQ(r.tokens_left(), 3);

    // An argument token still pending: evaluate first.
    r.prepare("$encode(", {"abc"});
    token_state(r.list->next) = TOKEN_PENDING;
    EXPECT_EQ(idf_encode(&r.call), IDF_EVAL_ARGS);
    EXPECT_EQ(r.tokens_left(), 2);

    // Done: the value is stored and the argument tokens are gone.
    token_state(r.list->next) = TOKEN_EVALUATED;
    EXPECT_EQ(idf_encode(&r.call), IDF_VALUE);
    EXPECT_EQ(r.result(), "#86)C");
    EXPECT_EQ(r.tokens_left(), 1);
    EXPECT_EQ(token_arg_count(r.list), 0);
}

TEST(EncodeIdentifiers, UuencodeAndBase64Text)
{
    std::string hundred;
    for (int i = 0; i < 100; i++)
        hundred += (char)('a' + i % 26);
    struct Case {
        int selector;
        std::vector<std::string> args;
        std::string value;
    } cases[] = {
        {0, {"abc"}, "#86)C"},
        {0, {"ab"}, "\"86(`"},
        {0, {"abc", "m"}, "YWJj"},
        {0, {"abc", "M"}, "YWJj"},
        {0, {"abc", "xyz"}, "#86)C"},  // other letters are ignored
        {0, {hundred, "", "0"}, ""},   // an empty argument gives an empty result
        {0, {""}, ""},
        {0, {hundred, "u", "0"}, "3"},
        {0, {hundred, "u", "4"}, ""},
        {1, {"#86)C"}, "abc"},
        {1, {"YWJj", "m"}, "abc"},
    };
    for (const Case &c : cases) {
        IdfRun r;
        ASSERT_EQ(r.run(idf_encode, c.selector ? "$decode(" : "$encode(", c.args, c.selector), IDF_VALUE)
            << c.args[0];
        EXPECT_EQ(r.result(), c.value) << c.args[0];
        EXPECT_EQ(r.tokens_left(), 1);
    }

    IdfRun r;
    ASSERT_EQ(r.run(idf_encode, "$encode(", {hundred}), IDF_VALUE);
    std::string whole = r.result();
    EXPECT_EQ(whole.size(), 61u + 61u + 17u);
    ASSERT_EQ(r.run(idf_encode, "$encode(", {hundred, "u", "3"}), IDF_VALUE);
    EXPECT_EQ(r.result(), whole.substr(122));
    ASSERT_EQ(r.run(idf_encode, "$decode(", {whole}, 1), IDF_VALUE);
    EXPECT_EQ(r.result(), hundred);

    // A bad character in the second line's first group: only the first line's bytes.
    std::string broken = whole;
    broken[62] = '~';
    ASSERT_EQ(r.run(idf_encode, "$decode(", {broken}, 1), IDF_VALUE);
    EXPECT_EQ(r.result(), hundred.substr(0, 45));
}

TEST(EncodeIdentifiers, ErrorsAndLimits)
{
    IdfRun r;
    EXPECT_EQ(r.run(idf_encode, "$encode(", {"a", "m", "1", "x"}), IDF_ERROR);
    EXPECT_EQ(r.call.error, IDF_ERR_INVALID);
    EXPECT_EQ(r.run(idf_encode, "$encode(", {"&nosuch", "b"}), IDF_ERROR);
    EXPECT_EQ(r.call.error, IDF_ERR_INVALID);

    // Base64 of a text whose form would pass 4150 characters.
    std::string long_text(3200, 'x');
    EXPECT_EQ(r.run(idf_encode, "$encode(", {long_text, "m"}), IDF_ERROR);
    EXPECT_EQ(r.call.error, IDF_ERR_LINE_TOO_LONG);
    // uuencode stops at the last whole line that fits, without an error.
    ASSERT_EQ(r.run(idf_encode, "$encode(", {long_text}), IDF_VALUE);
    EXPECT_LE(r.result().size(), (size_t)BUF_LINE_CAP);
    EXPECT_EQ(r.result().size() % 61, 0u);

    EncodeLock lock(0x1000);
    EXPECT_EQ(r.run(idf_encode, "$decode(", {"YWJj", "m"}, 1), IDF_ERROR);
    EXPECT_EQ(r.call.error, IDF_ERR_LOCKED);
    EXPECT_EQ(r.run(idf_encode, "$encode(", {"abc", "m"}), IDF_VALUE);
    EXPECT_EQ(r.result(), "YWJj");
}
