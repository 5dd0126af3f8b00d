/*
 * Checks the named-value store in both of its forms: enciphered Base64 text in the settings file's
 * [user] section, and plain text in the registry. The settings-file tests each build a
 * PortableStore and read back what the store left on disk. The registry test sets
 * store_registry_off to 0 for its run and puts the old value back at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/base64.h"
#include "core/cipher.h"
#include "core/ini.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "core/valuestore.h"
#include "store_temp.h"

TEST(ValueStore, SettingsFileFormIsEnciphered)
{
    PortableStore s;
    ASSERT_EQ(store_set_value("LockOptions", "123,4"), 1);
    // On disk at once, in [user] under the lower-case name, as Base64.
    std::string file = s.temp.read("quib.ini");
    EXPECT_NE(file.find("[user]"), std::string::npos);
    EXPECT_NE(file.find("lockoptions="), std::string::npos);
    EXPECT_EQ(file.find("123,4"), std::string::npos);
    std::string sealed = s.stored("lockoptions");
    // The five bytes of "123,4" stay five when enciphered, and Base64 turns them into two groups
    // of four characters, padding included.
    EXPECT_EQ(sealed.size(), 8u);
    for (char c : sealed)
        EXPECT_GE(base64_char_value((unsigned char)c), -2) << sealed;

    char out[BUF_LINE] = "junk";
    ASSERT_EQ(store_get_value("LOCKOPTIONS", out), 1);
    EXPECT_STREQ(out, "123,4");
    ASSERT_EQ(store_delete_value("lockOptions"), 1);
    // out still holds "123,4" from the read above, so the empty string checked next shows that a
    // miss clears the buffer.
    EXPECT_EQ(store_get_value("LockOptions", out), 0);
    EXPECT_STREQ(out, "");
}

TEST(ValueStore, SettingsFileLimitsAndFailures)
{
    PortableStore s;
    char out[BUF_LINE];
    // The longest value whose enciphered form still fits, and one byte more.
    std::string longest(3111, 'v');
    // 3111 bytes are 1037 groups of three, giving 4148 Base64 characters; 3112 bytes start another
    // group and need 4152.
    ASSERT_EQ(store_set_value("big", longest.c_str()), 1);
    ASSERT_EQ(store_get_value("big", out), 1);
    EXPECT_EQ(out, longest);
    EXPECT_EQ(store_set_value("big", std::string(3112, 'w').c_str()), 0);
    ASSERT_EQ(store_get_value("big", out), 1);  // the old value stays
    EXPECT_EQ(out, longest);

    // A stored text that does not decode counts as not found.
    ini_write("user", "broken", "!!!!", settings_main_file);
    EXPECT_EQ(store_get_value("broken", out), 0);
    EXPECT_EQ(store_get_value("missing", out), 0);
    EXPECT_EQ(store_get_value("", out), 0);
    EXPECT_EQ(store_set_value("", "x"), 0);

    // An empty value removes the key.
    ASSERT_EQ(store_set_value("gone", "x"), 1);
    // Removal by an empty value reports 1, like an ordinary write.
    ASSERT_EQ(store_set_value("gone", ""), 1);
    EXPECT_EQ(s.stored("gone"), "");
}

TEST(ValueStore, UnwritableSettingsFileReportsFailure)
{
    PortableStore s;
    // The folder does not exist, so the write must fail and the store must pass that on.
    buf_copy(settings_main_file, s.temp.path("no_such_folder\\quib.ini").c_str());
    EXPECT_EQ(store_set_value("LockOptions", "123,4"), 0);
}

TEST(ValueStore, RegistryFormKeepsPlainText)
{
    int saved = store_registry_off;
    store_registry_off = 0;
    const char *name = "QuibTestStoreValue";
    ASSERT_EQ(store_set_value(name, "123,4"), 1);
    char out[BUF_LINE];
    ASSERT_EQ(store_get_value(name, out), 1);
    EXPECT_STREQ(out, "123,4");
    // Nothing grows here, so the limit applies to the text itself: 4150 characters fit.
    EXPECT_EQ(store_set_value(name, std::string(4151, 'x').c_str()), 0);
    std::string longest(4150, 'y');
    ASSERT_EQ(store_set_value(name, longest.c_str()), 1);
    ASSERT_EQ(store_get_value(name, out), 1);
    EXPECT_EQ(out, longest);
    EXPECT_EQ(store_delete_value(name), 1);
    EXPECT_EQ(store_get_value(name, out), 0);
    // Deleting a name that is already gone returns 0.
    EXPECT_EQ(store_delete_value(name), 0);
    store_registry_off = saved;
}
