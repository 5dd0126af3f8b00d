// Known answers of the stored-password cipher, worked out with an independent Blowfish
// in 64-bit cipher feedback, and the exact text the value store leaves in the settings file.
#include <gtest/gtest.h>

#include <string>

#include "core/cipher.h"
#include "core/ini.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "core/valuestore.h"
#include "store_temp.h"

TEST(CipherCheck, KnownAnswersAndTheirWayBack)
{
    struct Case {
        const char *plain, *key, *sealed;
    } cases[] = {
        {"123,4", "plumk", "F0pbgEA="},
        {"a", "plumk", "Rw=="},
        {"exactly8", "plumk", "QwAJzwC4ErY="},
        {"a longer value, past two blocks", "plumk", "R1gEwxqzDvxvyg48k4mnPkGnWW7+s5Ho9LcNtTft9Q=="},
        {"secret", "other key", "bNSJaCrS"},
    };
    for (const Case &c : cases) {
        char text[BUF_LINE];
        buf_copy(text, c.plain);
        ASSERT_EQ(cipher_encrypt_text(text, c.key), 1) << c.plain;
        EXPECT_STREQ(text, c.sealed) << c.plain;
        ASSERT_EQ(cipher_decrypt_text(text, c.key), 1) << c.plain;
        EXPECT_STREQ(text, c.plain);
    }
}

TEST(ValueStoreCheck, SettingsFileHoldsTheSealedValueUnderTheLowerCaseName)
{
    PortableStore f("storechk");
    ASSERT_EQ(store_set_value("LockOptions", "123,4"), 1);
    EXPECT_EQ(f.temp.read("quib.ini"), "[user]\r\nlockoptions=F0pbgEA=\r\n");
    char out[BUF_LINE] = "junk";
    ASSERT_EQ(store_get_value("LOCKOPTIONS", out), 1);
    EXPECT_STREQ(out, "123,4");
    // A value sealed under another key text does not read back as the original.
    f.temp.write("quib.ini", "[user]\r\nlockoptions=bNSJaCrS\r\n");
    ini_cache_drop_all();
    out[0] = 0;
    store_get_value("LockOptions", out);
    EXPECT_STRNE(out, "secret");
}
