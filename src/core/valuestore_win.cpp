// The registry form of the value store.
#include <windows.h>

#include <cstring>
#include <vector>

#include "core/valuestore.h"

namespace {

const char store_key[] = "Software\\Quib";

}  // namespace

int store_os_set(const char *name, const char *value)
{
    HKEY root;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, store_key, 0, nullptr, 0, KEY_WRITE, nullptr, &root, nullptr) !=
        ERROR_SUCCESS)
        return 0;
    HKEY sub;
    LONG r = RegCreateKeyExA(root, name, 0, nullptr, 0, KEY_WRITE, nullptr, &sub, nullptr);
    // The sub-key's handle stays valid without its parent's, so root is closed before the result
    // is tested and neither path leaks it.
    RegCloseKey(root);
    if (r != ERROR_SUCCESS)
        return 0;
    // The length of a REG_SZ value counts its terminating NUL.
    r = RegSetValueExA(sub, nullptr, 0, REG_SZ, (const BYTE *)value, (DWORD)strlen(value) + 1);
    RegCloseKey(sub);
    return r == ERROR_SUCCESS;
}

int store_os_get(const char *name, char *out, int size)
{
    if (size <= 0)
        return 0;
    HKEY sub;
    char path[1100];
    // sizeof store_key is 14 with its NUL, and 1 more is for the backslash: a name of 1085
    // characters fills path exactly, a longer one is not found.
    if (strlen(name) + sizeof store_key + 1 > sizeof path)
        return 0;
    strcpy(path, store_key);
    strcat(path, "\\");
    strcat(path, name);
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &sub) != ERROR_SUCCESS)
        return 0;
    DWORD type = 0, bytes = 0;
    // Without a data buffer this query yields just the type and size. A REG_EXPAND_SZ text is
    // returned with its %names% unexpanded.
    LONG r = RegQueryValueExA(sub, nullptr, nullptr, &type, nullptr, &bytes);
    int found = 0;
    if (r == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // Read the whole value, then keep what fits: a longer value is cut, never refused.
        std::vector<char> data((size_t)bytes + 1, 0);
        if (RegQueryValueExA(sub, nullptr, nullptr, &type, (BYTE *)data.data(), &bytes) == ERROR_SUCCESS) {
            // Registry strings may lack a terminator; the extra zero byte in data ends them.
            size_t n = strnlen(data.data(), data.size());
            if (n > (size_t)size - 1)
                n = (size_t)size - 1;
            memcpy(out, data.data(), n);
            out[n] = 0;
            found = 1;
        }
    }
    RegCloseKey(sub);
    return found;
}

int store_os_delete(const char *name)
{
    HKEY root;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, store_key, 0, KEY_WRITE, &root) != ERROR_SUCCESS)
        return 0;
    // Removes the sub-key together with its value. A name that is not there gives 0 too.
    LONG r = RegDeleteKeyA(root, name);
    RegCloseKey(root);
    return r == ERROR_SUCCESS;
}
