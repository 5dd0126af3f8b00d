// The system's registry and association calls behind the browser lookup and the irc: link
// registration.
#include <windows.h>
#include <shobjidl.h>

#include <cstring>

#include "core/text.h"
#include "media/browser.h"

// Carries out the registry table's calls with the Win32 registry, shell and COM functions. Each
// registry call opens its key and closes it again before returning, so no handle outlives the
// call. The table in force is a plain pointer without a lock: a caller that kept the earlier
// pointer goes on using the earlier table. A root value other than machine or classes means the
// current user's tree.
static HKEY browser_root_key(int root)
{
    return root == REG_ROOT_MACHINE ? HKEY_LOCAL_MACHINE : root == REG_ROOT_CLASSES ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER;
}

static int browser_reg_read(int root, const char *key, const char *value, char *out, int size)
{
    if (size <= 0)
        return 0;
    out[0] = 0;
    HKEY k;
    if (RegOpenKeyExA(browser_root_key(root), key, 0, KEY_READ, &k) != ERROR_SUCCESS)
        return 0;
    // One byte is held back because the registry may store text without its zero; a buffer of 260
    // offers 259.
    DWORD type = 0, bytes = (DWORD)size - 1;
    LONG r = RegQueryValueExA(k, value, nullptr, &type, (BYTE *)out, &bytes);
    RegCloseKey(k);
    // Expandable text is returned as stored, with its %names% not replaced. For other types the
    // buffer is emptied again, as their bytes may already be in it.
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        out[0] = 0;
        return 0;
    }
    out[bytes < (DWORD)size ? bytes : (DWORD)size - 1] = 0;
    return 1;
}

static int browser_reg_write(int root, const char *key, const char *value, const void *data, int size, int binary)
{
    HKEY k;
    // Opens the key when it exists, else creates it together with missing parents.
    if (RegCreateKeyExA(browser_root_key(root), key, 0, (LPSTR) "", REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
        return 0;
    LONG r;
    if (binary) {
        r = RegSetValueExA(k, value, 0, REG_BINARY, (const BYTE *)data, (DWORD)size);
    } else {
        // The stored text carries its terminating zero.
        char text[BUF_LINE];
        // The precision limits the copy to size bytes, so the data needs no zero of its own. Text
        // too long for the buffer is cut.
        snprintf(text, sizeof text, "%.*s", size, (const char *)data);
        r = RegSetValueExA(k, value, 0, REG_SZ, (const BYTE *)text, (DWORD)strlen(text) + 1);
    }
    RegCloseKey(k);
    return r == ERROR_SUCCESS;
}

// Deletes the sub-keys first: older systems refuse to delete a key that has any.
static LONG browser_reg_delete_tree_at(HKEY parent, const char *name)
{
    HKEY k;
    LONG r = RegOpenKeyExA(parent, name, 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, &k);
    if (r != ERROR_SUCCESS)
        return r;
    // The index stays 0 because each deletion moves the next sub-key into first place. A sub-key
    // that cannot be deleted must end the loop, or it would be met again forever.
    for (;;) {
        // Holds the longest registry key name, 255 characters, and its zero.
        char sub[256];
        DWORD n = sizeof sub;
        if (RegEnumKeyExA(k, 0, sub, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        if (browser_reg_delete_tree_at(k, sub) != ERROR_SUCCESS)
            break;
    }
    RegCloseKey(k);
    // If a sub-key was left behind, this call is refused, and that is how the failure reaches the
    // caller.
    return RegDeleteKeyA(parent, name);
}

static int browser_reg_delete_tree(int root, const char *key)
{
    return browser_reg_delete_tree_at(browser_root_key(root), key) == ERROR_SUCCESS;
}

static int browser_reg_can_open(int root, const char *key)
{
    HKEY k;
    if (RegOpenKeyExA(browser_root_key(root), key, 0, KEY_READ, &k) != ERROR_SUCCESS)
        return 0;
    RegCloseKey(k);
    return 1;
}

static int browser_default_http_handler(char *out, int size)
{
    out[0] = 0;
    IApplicationAssociationRegistration *assoc = nullptr;
    // Needs COM to be initialised on the calling thread; otherwise creation fails and no handler
    // is reported.
    if (FAILED(CoCreateInstance(CLSID_ApplicationAssociationRegistration, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IApplicationAssociationRegistration, (void **)&assoc)) ||
        !assoc)
        return 0;
    LPWSTR progid = nullptr;
    int found = 0;
    if (SUCCEEDED(assoc->QueryCurrentDefault(L"http", AT_URLPROTOCOL, AL_EFFECTIVE, &progid)) && progid) {
        // The length -1 converts the terminating zero too. A buffer that is too small gives 0, and
        // the partial text is then dropped.
        found = WideCharToMultiByte(CP_ACP, 0, progid, -1, out, size, nullptr, nullptr) > 0;
        if (!found)
            out[0] = 0;
        // The call above allocated the string and leaves freeing it to its caller.
        CoTaskMemFree(progid);
    }
    assoc->Release();
    return found;
}

static int browser_exe_path(char *out)
{
    // A path that does not fit is cut and the full buffer size returned, so a count at the
    // capacity is a failure.
    DWORD n = GetModuleFileNameA(nullptr, out, BUF_PATH_CAP);
    if (n == 0 || n >= BUF_PATH_CAP) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

static const ShellRegistrySeam browser_system_registry = {browser_reg_read,     browser_reg_write,
                                                          browser_reg_delete_tree, browser_reg_can_open,
                                                          browser_default_http_handler, browser_exe_path};
static const ShellRegistrySeam *browser_registry = &browser_system_registry;

void shell_registry_set_seam(const ShellRegistrySeam *seam)
{
    browser_registry = seam ? seam : &browser_system_registry;
}

const ShellRegistrySeam *shell_registry()
{
    return browser_registry;
}
