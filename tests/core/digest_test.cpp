/*
 * Checks the MD5, SHA-1 and CRC-32 routines against known answers, and against themselves when the
 * same bytes arrive in pieces. Small helpers turn a string into a hex digest, and a generator
 * supplies repeatable binary data for the split and file tests. The streaming calls run in a fixed
 * order: init, any number of updates, then final.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/digest.h"
#include "core/text.h"

namespace {

std::string md5_hex(const std::string &s)
{
    // Two digits for each of the 16 bytes and one place for the terminator.
    char hex[33];
    digest_to_hex(md5_digest(s.data(), (int)s.size()), 16, hex);
    return hex;
}

std::string sha1_hex(const std::string &s)
{
    Sha1Context ctx;
    unsigned char out[20];
    char hex[41];
    sha1_init(&ctx);
    sha1_update(&ctx, s.data(), (int)s.size());
    // The output comes first here, while md5_final takes its context first.
    sha1_final(out, &ctx);
    digest_to_hex(out, 20, hex);
    return hex;
}

// Fills n bytes with a fixed pattern. As 37 is odd, the values repeat only after 256 bytes, so
// neighbouring 64-byte blocks differ and a swapped or skipped block changes the digest.
std::vector<unsigned char> sample(int n)
{
    std::vector<unsigned char> v((size_t)n);
    for (int i = 0; i < n; i++)
        v[(size_t)i] = (unsigned char)(i * 37 + 11);
    return v;
}

}  // namespace

TEST(Digest, Md5KnownAnswers)
{
    struct Case { const char *in, *hex; } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(md5_hex(c.in), c.hex) << c.in;
}

TEST(Digest, Sha1KnownAnswers)
{
    struct Case { std::string in; const char *hex; } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sha1_hex(c.in), c.hex) << c.in.size();
}

TEST(Digest, Crc32KnownAnswers)
{
    EXPECT_EQ(crc32_buffer("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32_buffer("The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
    // A length of zero or below reads nothing and gives 0, the same value a running CRC starts
    // from.
    EXPECT_EQ(crc32_buffer("abc", 0), 0u);
    EXPECT_EQ(crc32_buffer("abc", -5), 0u);
}

// Any split of the input gives the one-call digest, across block boundaries.
TEST(Digest, PiecesGiveTheOneCallDigest)
{
    std::vector<unsigned char> data = sample(1000);
    unsigned char md5_one[16], sha_one[20];
    // Copied out at once, so the comparisons below do not depend on how long the returned storage
    // stays unchanged.
    memcpy(md5_one, md5_digest(data.data(), (int)data.size()), 16);
    Sha1Context sc;
    sha1_init(&sc);
    sha1_update(&sc, data.data(), (int)data.size());
    sha1_final(sha_one, &sc);
    uint32_t crc_one = crc32_buffer(data.data(), (int)data.size());

    // The sizes lie on and around the 64-byte block. A piece of 999 leaves a last piece of one
    // byte.
    for (int piece : {1, 63, 64, 65, 127, 999}) {
        Md5Context mc;
        Sha1Context shc;
        uint32_t crc = 0;
        md5_init(&mc);
        sha1_init(&shc);
        for (size_t at = 0; at < data.size(); at += (size_t)piece) {
            // The last piece may be short: with 127, seven pieces cover 889 bytes and the eighth
            // has 111.
            int n = (int)std::min<size_t>((size_t)piece, data.size() - at);
            md5_update(&mc, data.data() + at, n);
            md5_update(&mc, data.data(), 0);  // empty pieces change nothing
            sha1_update(&shc, data.data() + at, n);
            crc = crc32_update(crc, data.data() + at, n);
        }
        unsigned char m[16], s[20];
        md5_final(&mc, m);
        sha1_final(s, &shc);
        EXPECT_EQ(0, memcmp(m, md5_one, 16)) << piece;
        EXPECT_EQ(0, memcmp(s, sha_one, 20)) << piece;
        EXPECT_EQ(crc, crc_one) << piece;
    }
}

// Messages whose padding falls on either side of the 56-byte mark.
TEST(Digest, PaddingBoundaries)
{
    // Padding adds one marker byte and an 8-byte length. So 55 bytes fill one block exactly (55 +
    // 1 + 8 = 64), 56 spill into a second, and 64 put the whole padding in a block of its own.
    EXPECT_EQ(md5_hex(std::string(55, 'a')), "ef1772b6dff9a122358552954ad0df65");
    EXPECT_EQ(md5_hex(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
    EXPECT_EQ(md5_hex(std::string(64, 'a')), "014842d480b571495a4a0363793f7367");
    EXPECT_EQ(sha1_hex(std::string(55, 'a')), "c1c8bbdc22796e28c0e15163d20899b65621d65a");
    EXPECT_EQ(sha1_hex(std::string(56, 'a')), "c2db330f6083854c99d4b5bfb6e8f29f201be699");
    EXPECT_EQ(sha1_hex(std::string(64, 'a')), "0098ba824b5c16427bd7a1122a5a442a25ec644d");
}

TEST(Digest, Crc32File)
{
    char path[] = "crc32_test_file.tmp";
    FILE *f = fopen(path, "wb");
    ASSERT_TRUE(f);
    std::vector<unsigned char> data = sample(10000);  // more than two 4096-byte blocks
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    EXPECT_EQ(crc32_file(path), crc32_buffer(data.data(), (int)data.size()));

    // Opening with "wb" again cuts the file to zero length.
    f = fopen(path, "wb");
    fclose(f);
    EXPECT_EQ(crc32_file(path), 0u);  // empty file
    remove(path);
    EXPECT_EQ(crc32_file(path), 0u);  // missing file
    EXPECT_EQ(crc32_file(""), 0u);
}
