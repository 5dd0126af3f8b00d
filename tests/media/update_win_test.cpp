// The signature check of downloaded updates through the crypto library that ships beside the
// program, with the test key pair of tests/e2e/update_key.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "media/update.h"
#include "net/services.h"

namespace {

const char *const test_key = "u84Z360C/8DbnK2vmykpyIIiI8RnKBQf8/XA0DCHB/Y=";
// "MZ signed", signed with the test key's private half.
const char *const test_signature =
    "+mAQTtVm4Ny1Zl2Y5SLPxt6qqgRx0GvsvwN+a5FGXhHaz1JydZJdViEPPEIKQSJnFL+7Z48DmKN/jYF5IFYnDw==";

TEST(UpdateSignature, OnlyTheSignedBytesUnderTheKeyVerify)
{
    ASSERT_EQ(1, ssl_load_library()) << "the crypto library beside the tests";
    unsigned char key[32], signature[64], other_key[32];
    ASSERT_EQ(1, update_base64_exact(test_key, key, 32));
    ASSERT_EQ(1, update_base64_exact(test_signature, signature, 64));
    memcpy(other_key, key, 32);
    other_key[5] ^= 1;
    unsigned char bent[64];
    memcpy(bent, signature, 64);
    bent[63] ^= 0x40;
    const std::string signed_text = "MZ signed";
    struct {
        const char *what;
        const unsigned char *key, *signature;
        size_t signature_length;
        std::string data;
        int result;
    } cases[] = {
        {"signed", key, signature, 64, signed_text, 1},
        {"one byte more", key, signature, 64, signed_text + "!", 0},
        {"one byte changed", key, signature, 64, "MZ signeD", 0},
        {"signature bent", key, bent, 64, signed_text, 0},
        {"another key", other_key, signature, 64, signed_text, 0},
        {"short signature", key, signature, 63, signed_text, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.result, tls_ed25519_verify(c.key, c.signature, c.signature_length,
                                               (const unsigned char *)c.data.data(), c.data.size()))
            << c.what;
    ssl_unload_library();
}

}  // namespace
