/*
 * Writes a value through the store and reads it back with plain registry calls, so that the key
 * path, the REG_SZ type and the unenciphered text are checked independently of the store's own
 * reader.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "core/text.h"
#include "core/valuestore.h"

namespace {

// The value as another program sees it: the default value of HKCU\Software\Quib\<name>.
bool read_registry(const char *name, char *out, DWORD size, DWORD *type)
{
    char path[300] = "Software\\Quib\\";
    strcat(path, name);
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // A null value name asks for the key's default value; size goes in as the buffer's capacity.
    LONG r = RegQueryValueExA(key, nullptr, nullptr, type, (BYTE *)out, &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

}  // namespace

TEST(ValueStoreRegistry, LockOptionsIsAPlainDefaultValue)
{
    int saved_off = store_registry_off;
    store_registry_off = 0;
    char before[BUF_LINE];
    // The test uses the real LockOptions value, so had decides at the end between writing it back
    // and deleting it.
    int had = store_get_value("LockOptions", before);

    ASSERT_EQ(store_set_value("LockOptions", "123,4"), 1);
    char raw[BUF_LINE] = "";
    DWORD type = 0;
    ASSERT_TRUE(read_registry("LockOptions", raw, sizeof raw, &type));
    EXPECT_EQ(type, (DWORD)REG_SZ);
    EXPECT_STREQ(raw, "123,4");
    char out[BUF_LINE];
    ASSERT_EQ(store_get_value("lockoptions", out), 1);
    EXPECT_STREQ(out, "123,4");

    if (had)
        store_set_value("LockOptions", before);
    else
        store_delete_value("LockOptions");
    store_registry_off = saved_off;
}
