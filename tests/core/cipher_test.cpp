/*
 * Checks the Blowfish block cipher and its CFB-64 stream mode against fixed vectors, then the text
 * encryption and Base64 coding by known answers and round trips. Binary vectors are written as hex
 * and converted by small helpers, while the Base64 helpers own the output buffers and hand back
 * strings, with the raw return value on request. The text cipher works in place: encrypting
 * replaces the buffer with its Base64 form and decrypting restores it. Limits, empty input and
 * short buffers are covered as well.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/cipher.h"
#include "core/text.h"

namespace {

// Takes two digits per byte, so an odd last digit is dropped. The input must be hex digits only.
std::vector<unsigned char> from_hex(const char *hex)
{
    std::vector<unsigned char> v;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        unsigned int b;
        sscanf(hex + i, "%2x", &b);
        v.push_back((unsigned char)b);
    }
    return v;
}

// Upper case with two digits per byte, because the expected strings are compared exactly.
std::string to_hex(const unsigned char *p, size_t n)
{
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; i++) {
        snprintf(b, sizeof b, "%02X", p[i]);
        s += b;
    }
    return s;
}

std::string b64(const std::string &data, int chunk = -1, int *result = nullptr)
{
    char out[BUF_LINE];
    int r = base64_encode((const unsigned char *)data.data(), (int)data.size(), out, sizeof out, chunk);
    if (result)
        *result = r;
    return out;
}

// Chunk 0 asks for the number of chunks, which arrives as text, so the buffer is read up to its
// NUL. Otherwise the returned length bounds the string, which keeps zero bytes in the decoded
// data; a result of 0 or less gives an empty string.
std::string unb64(const std::string &text, int chunk = -1, int *result = nullptr)
{
    unsigned char out[BUF_LINE];
    int r = base64_decode(text.c_str(), (int)text.size(), out, sizeof out, chunk);
    if (result)
        *result = r;
    return chunk == 0 ? std::string((char *)out) : std::string((char *)out, r > 0 ? (size_t)r : 0);
}

}  // namespace

TEST(Blowfish, EcbKnownAnswers)
{
    struct Case { const char *key, *plain, *cipher; } cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> key = from_hex(c.key), plain = from_hex(c.plain);
        BlowfishSchedule k;
        cipher_blowfish_set_key(&k, (int)key.size(), key.data());
        uint32_t block[2];
        // The first byte is the most significant: 0123456789ABCDEF becomes the words 01234567 and
        // 89ABCDEF. Printing both with %08X gives the bytes back in the same order.
        block[0] = (uint32_t)plain[0] << 24 | (uint32_t)plain[1] << 16 | (uint32_t)plain[2] << 8 | plain[3];
        block[1] = (uint32_t)plain[4] << 24 | (uint32_t)plain[5] << 16 | (uint32_t)plain[6] << 8 | plain[7];
        cipher_blowfish_block(block, &k, 1);
        char got[17];
        snprintf(got, sizeof got, "%08X%08X", block[0], block[1]);
        EXPECT_STREQ(got, c.cipher) << c.key;
        cipher_blowfish_block(block, &k, 0);
        snprintf(got, sizeof got, "%08X%08X", block[0], block[1]);
        EXPECT_STREQ(got, c.plain) << c.key;
    }
}

// The output must not depend on how the input is cut. The vector and the position within it carry
// over from call to call, so pieces of 13 (13, 13, then 3) must continue mid-block where the last
// one stopped.
TEST(Blowfish, Cfb64KnownAnswerInAnySplit)
{
    std::vector<unsigned char> key = from_hex("0123456789ABCDEFF0E1D2C3B4A59687");
    const char plain[] = "7654321 Now is the time for ";  // 29 bytes with the NUL
    const char *expect = "E73214A2822139CAF26ECF6D2EB9E76E3DA3DE04D1517200519D57A6C3";
    BlowfishSchedule k;
    cipher_blowfish_set_key(&k, (int)key.size(), key.data());
    for (int piece : {29, 1, 3, 8, 13}) {
        unsigned char iv[8], out[29];
        std::vector<unsigned char> ivv = from_hex("FEDCBA9876543210");
        memcpy(iv, ivv.data(), 8);
        int pos = 0;
        for (int at = 0; at < 29; at += piece)
            cipher_cfb64_crypt((const unsigned char *)plain + at, out + at, std::min(piece, 29 - at), &k, iv, &pos, 1);
        EXPECT_EQ(to_hex(out, 29), expect) << piece;

        // Encrypting has changed the vector and the position; decrypting must start from the same
        // initial values.
        memcpy(iv, ivv.data(), 8);
        pos = 0;
        unsigned char back[29];
        cipher_cfb64_crypt(out, back, 29, &k, iv, &pos, 0);
        EXPECT_EQ(0, memcmp(back, plain, 29));
    }
}

TEST(Cipher, TextKnownAnswerAndRoundTrip)
{
    char text[BUF_LINE] = "secret";
    ASSERT_EQ(cipher_encrypt_text(text, "plumk"), 1);
    EXPECT_STREQ(text, "VR0L3hGg");
    ASSERT_EQ(cipher_decrypt_text(text, "plumk"), 1);
    EXPECT_STREQ(text, "secret");

    // Same text, same form: the key and starting vector are fixed.
    char a[BUF_LINE] = "123,4", b[BUF_LINE] = "123,4";
    cipher_encrypt_text(a, "plumk");
    cipher_encrypt_text(b, "plumk");
    EXPECT_STREQ(a, b);
    // Another key text reads back something else.
    cipher_decrypt_text(b, "other");
    EXPECT_STRNE(b, "123,4");
}

TEST(Cipher, LengthsAndLimits)
{
    // 1 to 3 cover each padding case, 44 to 46 straddle the 45 bytes of one Base64 chunk, and 3111
    // is the longest text accepted. Every 3 bytes begun give 4 characters: 46 bytes make 48 / 3 *
    // 4 = 64.
    for (int n : {1, 2, 3, 4, 44, 45, 46, 3111}) {
        char text[BUF_LINE];
        std::string value(n, 'x');
        value[0] = 'v';
        buf_copy(text, value.c_str());
        ASSERT_EQ(cipher_encrypt_text(text, "plumk"), 1) << n;
        EXPECT_EQ((int)strlen(text), (n + 2) / 3 * 4) << n;
        EXPECT_EQ(strchr(text, '\n'), nullptr);
        ASSERT_EQ(cipher_decrypt_text(text, "plumk"), 1) << n;
        EXPECT_EQ(text, value) << n;
    }
    // Too long to be read back whole: refused, text untouched.
    char text[BUF_LINE];
    std::string value(3112, 'y');
    buf_copy(text, value.c_str());
    EXPECT_EQ(cipher_encrypt_text(text, "plumk"), 0);
    EXPECT_EQ(text, value);

    char empty[BUF_LINE] = "";
    EXPECT_EQ(cipher_encrypt_text(empty, "plumk"), 0);
    EXPECT_EQ(cipher_decrypt_text(empty, "plumk"), 0);
    EXPECT_EQ(cipher_encrypt_text(nullptr, "plumk"), 0);

    // Unlike a refused encryption, a failed decryption of this text empties the buffer.
    char junk[BUF_LINE] = "!!!   ";
    EXPECT_EQ(cipher_decrypt_text(junk, "plumk"), 0);
    EXPECT_STREQ(junk, "");
}

TEST(Cipher, KeyTextSetting)
{
    EXPECT_STREQ(cipher_key_text(), "plumk");
    cipher_set_key_text("other");
    EXPECT_STREQ(cipher_key_text(), "other");
    // Null brings the default key text back. The setting outlasts the call, so this also leaves it
    // as it was found.
    cipher_set_key_text(nullptr);
    EXPECT_STREQ(cipher_key_text(), "plumk");
}

TEST(Base64, EncodeKnownAnswers)
{
    struct Case { const char *in, *out; } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(b64(c.in), c.out);
        EXPECT_EQ(unb64(c.out), c.in);
    }
    EXPECT_EQ(b64(std::string("\xff\xfe\x00\x01", 4)), "//4AAQ==");
    EXPECT_EQ(unb64("//4AAQ=="), std::string("\xff\xfe\x00\x01", 4));
}

TEST(Base64, Chunks)
{
    // 100 bytes split into chunks of 45, 45 and 10, encoded as 60, 60 and 16 characters. The
    // values include a zero byte and bytes above 127.
    std::string data;
    for (int i = 0; i < 100; i++)
        data += (char)(i * 7);
    std::string whole = b64(data);
    ASSERT_EQ(whole.size(), 136u);  // 60 + 60 + 16, no line breaks

    int r;
    // Chunk 0 returns the count both as text and as the result; real chunks are numbered from 1,
    // and one past the end is empty with result 0.
    EXPECT_EQ(b64(data, 0, &r), "3");
    EXPECT_EQ(r, 3);
    EXPECT_EQ(b64(data, 2, &r), whole.substr(60, 60));
    EXPECT_EQ(r, 60);
    EXPECT_EQ(b64(data, 3, &r), whole.substr(120));
    EXPECT_EQ(r, 16);
    EXPECT_EQ(b64(data, 4, &r), "");
    EXPECT_EQ(r, 0);

    EXPECT_EQ(unb64(whole, 0, &r), "3");
    EXPECT_EQ(unb64(whole, 2, &r), data.substr(45, 45));
    EXPECT_EQ(unb64(whole, 3, &r), data.substr(90));
    EXPECT_EQ(unb64(whole, 4, &r), "");
    EXPECT_EQ(r, 0);
    EXPECT_EQ(unb64(whole), data);
}

TEST(Base64, DecodeSkipsBlanksAndStops)
{
    EXPECT_EQ(unb64("Zm9v YmFy"), "foobar");
    EXPECT_EQ(unb64("Zm9v\r\nYmFy"), "foo");       // a line feed ends the decoding
    EXPECT_EQ(unb64(" Z m 9 v\rYg==Zm9v"), "foob");  // '=' ends it too
    EXPECT_EQ(unb64("!!!"), "");
    // The two negative values differ: -2 marks the padding that ends decoding, -1 a character that
    // is skipped.
    EXPECT_EQ(base64_char_value('='), -2);
    EXPECT_EQ(base64_char_value(' '), -1);
    EXPECT_EQ(base64_char_value('/'), 63);
}

TEST(Base64, OutputTooSmall)
{
    std::string data(100, 'q');
    char out[70];
    // The second chunk does not fit: only the first counts.
    EXPECT_EQ(base64_encode((const unsigned char *)data.data(), 100, out, sizeof out, -1), 60);
    EXPECT_EQ(strlen(out), 60u);
    char tiny[4];
    // Four characters and their NUL need five bytes. The decoder below likewise refuses three
    // bytes of room for "abc", which leaves none for a NUL.
    EXPECT_EQ(base64_encode((const unsigned char *)"abc", 3, tiny, sizeof tiny, -1), 0);
    EXPECT_STREQ(tiny, "");
    unsigned char small[3];
    EXPECT_EQ(base64_decode("YWJj", 4, small, sizeof small, -1), 0);
}
