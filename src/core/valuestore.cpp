/*
 * Stores and fetches small named texts for the user, in one of two places picked by
 * store_registry_off at each call. With the flag clear, calls pass to the store_os_ functions;
 * with it set, a write folds the name, enciphers the text and flushes the file, and a read folds
 * and deciphers to match. Nothing moves values between the places, so the flag has to be settled
 * before the first call.
 */
#include "core/valuestore.h"

#include <cctype>
#include <cstring>

#include "core/cipher.h"
#include "core/ini.h"
#include "core/settings_folder.h"
#include "core/text.h"

int store_registry_off = 0;

namespace {

const char user_section[] = "user";

// The key of a value in [user]: its name in lower case. 0 when the name is unusable.
int user_key(const char *name, char (&key)[BUF_NAME])
{
    if (!name || !*name)
        return 0;
    buf_copy(key, name);
    for (char *p = key; *p; p++)
        *p = (char)tolower((unsigned char)*p);
    return 1;
}

}  // namespace

int store_set_value(const char *name, const char *value)
{
    if (!value)
        value = "";
    // Tested before the place is chosen, so neither takes a value too long for store_get_value to
    // return whole.
    if (strlen(value) > (size_t)BUF_LINE_CAP)
        return 0;
    if (!store_registry_off)
        return store_os_set(name, value);

    char key[BUF_NAME];
    if (!user_key(name, key))
        return 0;
    char sealed[BUF_LINE];
    buf_copy(sealed, value);
    // An empty value skips the cipher and is written bare; in this mode store_get_value then
    // reports it as not found.
    if (*sealed && !cipher_encrypt_text(sealed, cipher_key_text()))
        return 0;  // too long to be read back whole
    if (!ini_write(user_section, key, sealed, settings_main_file))
        return 0;
    return ini_flush(settings_main_file) ? 1 : 0;
}

int store_get_value(const char *name, char *out)
{
    if (!out)
        return 0;
    buf_clear(out, BUF_LINE);
    if (!store_registry_off) {
        if (!name || !*name)
            return 0;
        return store_os_get(name, out, BUF_LINE_CAP + 1);
    }
    char key[BUF_NAME];
    if (!user_key(name, key))
        return 0;
    // Deciphered in a local buffer, so out stays empty on every failure.
    char text[BUF_LINE];
    if (ini_read(user_section, key, "", text, BUF_LINE, settings_main_file) <= 0 || !*text)
        return 0;
    if (!cipher_decrypt_text(text, cipher_key_text()) || !*text)
        return 0;
    buf_copy(out, BUF_LINE, text);
    return 1;
}

int store_delete_value(const char *name)
{
    if (!store_registry_off)
        return name && *name ? store_os_delete(name) : 0;
    char key[BUF_NAME];
    if (!user_key(name, key))
        return 1;
    ini_write(user_section, key, nullptr, settings_main_file);
    ini_flush(settings_main_file);
    return 1;
}
