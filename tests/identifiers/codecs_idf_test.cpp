#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/digest.h"
#include "core/lock.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "identifiers/builtins.h"
#include "idf_fixture.h"
#include "core/ini_temp.h"
#include "win/window.h"

// The identifiers over core's digests, encoders and code pages, called as the evaluator
// calls them.

namespace {

// Sets the lock bits for one test and puts the old ones back.
struct LockBits {
    int saved = lock_flags;
    explicit LockBits(int bits) { lock_flags = bits; }
    ~LockBits() { lock_flags = saved; }
};

}  // namespace

// The $md5 and $sha1 identifiers, called as the evaluator calls them.

TEST(DigestIdentifiers, TextAndErrors)
{
    struct Case {
        IdfHandler handler;
        std::vector<std::string> args;
        int result;
        const char *value;
        int error;
    } cases[] = {
        {idf_md5, {""}, IDF_VALUE, "d41d8cd98f00b204e9800998ecf8427e", 0},
        {idf_md5, {"abc", "0"}, IDF_VALUE, "900150983cd24fb0d6963f7d28e17f72", 0},
        {idf_sha1, {"abc"}, IDF_VALUE, "a9993e364706816aba3e25717850c26c9cd0d89d", 0},
        {idf_sha1, {"abc", "3"}, IDF_ERROR, "", IDF_ERR_INVALID},
        {idf_md5, {"abc", "-1"}, IDF_ERROR, "", IDF_ERR_INVALID},
        {idf_md5, {"abc", "0", "x"}, IDF_ERROR, "", IDF_ERR_INVALID},
        {idf_md5, {"&nosuch", "1"}, IDF_ERROR, "", IDF_ERR_INVALID},
        {idf_md5, {"no_such_file.txt", "2"}, IDF_ERROR, "", IDF_ERR_READ_FILE},
        {idf_sha1, {"", "2"}, IDF_ERROR, "", IDF_ERR_INVALID},
        {idf_md5, {}, IDF_ERROR, "", IDF_ERR_INVALID},
        {idf_sha1, {}, IDF_ERROR, "", IDF_ERR_INVALID},
    };
    for (const Case &c : cases) {
        IdfRun r;
        std::string first = c.args.empty() ? "(no arguments)" : c.args[0];
        EXPECT_EQ(r.run(c.handler, "$digest(", c.args), c.result) << first;
        if (c.result == IDF_VALUE) {
            EXPECT_EQ(r.result(), c.value);
        }
        EXPECT_EQ(r.call.error, c.error) << first;
    }
}

TEST(DigestIdentifiers, FileRelativeToSettingsFolder)
{
    IniTemp temp("digest");
    char saved[BUF_PATH];
    buf_copy(saved, settings_folder);
    buf_copy(settings_folder, temp.folder.c_str());
    std::string data(1500, 'q');  // several 512-byte blocks
    temp.write("data file.bin", data);

    IdfRun r;
    ASSERT_EQ(r.run(idf_md5, "$md5(", {"\"data file.bin\"", "2"}), IDF_VALUE);
    char expect[33];
    digest_to_hex(md5_digest(data.data(), (int)data.size()), 16, expect);
    EXPECT_EQ(r.result(), expect);
    buf_copy(settings_folder, saved);
}

// The $encode and $decode identifiers, called as the evaluator calls them.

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

    LockBits lock(0x1000);
    EXPECT_EQ(r.run(idf_encode, "$decode(", {"YWJj", "m"}, 1), IDF_ERROR);
    EXPECT_EQ(r.call.error, IDF_ERR_LOCKED);
    EXPECT_EQ(r.run(idf_encode, "$encode(", {"abc", "m"}), IDF_VALUE);
    EXPECT_EQ(r.result(), "YWJj");
}

// The $isutf, $utfencode and $utfdecode identifiers, called as the evaluator calls them.

TEST(UtfIdentifiers, IsUtf)
{
    struct Case { std::string text; const char *value; } cases[] = {
        {"abc", "1"}, {"", "1"}, {"caf\xC3\xA9", "2"}, {"caf\xE9", "0"}, {"\xC0\x80", "2"},
    };
    for (const Case &c : cases) {
        IdfRun r;
        ASSERT_EQ(r.run(idf_isutf, "$isutf(", {c.text}), IDF_VALUE);
        EXPECT_EQ(r.result(), c.value) << c.text;
    }
    IdfRun r;
    EXPECT_EQ(r.run(idf_isutf, "$isutf(", {"a", "b"}), IDF_ERROR);
    EXPECT_EQ(r.call.error, IDF_ERR_INVALID);
}

TEST(UtfIdentifiers, EncodeAndDecode)
{
    IdfRun r;
    ASSERT_EQ(r.run(idf_utfencode, "$utfencode(", {"caf\xE9", "0"}), IDF_VALUE);
    EXPECT_EQ(r.result(), "caf\xC3\xA9");
    ASSERT_EQ(r.run(idf_utfdecode, "$utfdecode(", {"caf\xC3\xA9", "0"}), IDF_VALUE);
    EXPECT_EQ(r.result(), "caf\xE9");
    ASSERT_EQ(r.run(idf_utfencode, "$utfencode(", {"\x93\xFA", "128"}), IDF_VALUE);
    EXPECT_EQ(r.result(), "\xE6\x97\xA5");
    // Not UTF-8: nothing to decode.
    EXPECT_EQ(r.run(idf_utfdecode, "$utfdecode(", {"caf\xE9", "0"}), IDF_ERROR);
    EXPECT_EQ(r.call.error, IDF_ERR_INVALID);
    EXPECT_EQ(r.run(idf_utfencode, "$utfencode(", {"a", "0", "x"}), IDF_ERROR);
    EXPECT_EQ(r.call.error, IDF_ERR_INVALID);

    // Without a charset the script's window decides; a window that is gone gives nothing.
    ASSERT_EQ(r.run(idf_utfencode, "$utfencode(", {"caf\xE9"}, 0, (HWND)0x7777), IDF_VALUE);
    EXPECT_EQ(r.result(), "");
    Window w{};
    w.hwnd = (HWND)0x7777;
    w.fontCharset = 0;
    Window *saved = win_list;
    win_list = &w;
    ASSERT_EQ(r.run(idf_utfencode, "$utfencode(", {"caf\xE9"}, 0, (HWND)0x7777), IDF_VALUE);
    EXPECT_EQ(r.result(), "caf\xC3\xA9");
    win_list = saved;

    // The lock refuses decoding even a valid argument; encoding stays open.
    LockBits lock(0x1000);
    EXPECT_EQ(r.run(idf_utfdecode, "$utfdecode(", {"caf\xC3\xA9", "0"}), IDF_ERROR);
    EXPECT_EQ(r.call.error, IDF_ERR_LOCKED);
    EXPECT_EQ(r.run(idf_utfencode, "$utfencode(", {"caf\xE9", "0"}), IDF_VALUE);
}
