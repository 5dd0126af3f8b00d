// The about box: its template and the licence notices always come from the program itself,
// never from a language module, so no translation can leave a notice out.
#include <windows.h>

#include <string>

#include "core/process.h"
#include "core/resstr.h"
#include "dialogs/about.h"
#include "dialogs/services.h"
#include "net/services.h"
#include "win/desktop.h"

namespace {

#ifdef _WIN64
const char *const about_crypto_name = "libcrypto-3-x64.dll";
#else
const char *const about_crypto_name = "libcrypto-3.dll";
#endif

HMODULE about_own_module()
{
    return app_instance_handle ? app_instance_handle : GetModuleHandleA(nullptr);
}

// The version text of the OpenSSL the TLS layer loaded, or empty when it loaded none. Only a
// library already loaded is asked: the about box loads nothing.
void about_openssl_version(char (&out)[BUF_NAME])
{
    out[0] = 0;
    HMODULE crypto = ssl_library_loaded() ? GetModuleHandleA(about_crypto_name) : nullptr;
    typedef const char *(*VersionText)(int);
    VersionText version = crypto ? (VersionText)(void *)GetProcAddress(crypto, "OpenSSL_version") : nullptr;
    // OPENSSL_VERSION_STRING: the version number alone ("3.0.20").
    const char *text = version ? version(6) : nullptr;
    if (text)
        buf_copy(out, text);
}

void about_show_notice(HWND dialog, int licence)
{
    std::string text;
    HMODULE own = about_own_module();
    HRSRC found = FindResourceA(own, MAKEINTRESOURCEA(licence), (LPCSTR)RT_RCDATA);
    HGLOBAL loaded = found ? LoadResource(own, found) : nullptr;
    const char *data = loaded ? (const char *)LockResource(loaded) : nullptr;
    if (data)
        text = about_notice_text(data, SizeofResource(own, found));
    // The notices are UTF-8: a name in one keeps its letters.
    const int wide = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring shown(wide > 0 ? (size_t)wide : 1, L'\0');
    if (wide > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &shown[0], wide);
    SetDlgItemTextW(dialog, ABOUT_LICENCE, shown.c_str());
}

AboutLibrary about_rows[ABOUT_LIBRARY_COUNT];

void about_show_selected(HWND dialog)
{
    const int row = (int)SendDlgItemMessageA(dialog, ABOUT_LIBRARIES, LB_GETCURSEL, 0, 0);
    if (row >= 0 && row < ABOUT_LIBRARY_COUNT)
        about_show_notice(dialog, about_rows[row].licence);
}

void about_init(HWND dialog)
{
    char text[BUF_LINE];
    res_format(text, ABOUT_STR_NAME, app_version_text);
    SetDlgItemTextA(dialog, ABOUT_NAME, text);
    char openssl[BUF_NAME];
    about_openssl_version(openssl);
    about_libraries(about_rows, openssl);
    HWND list = GetDlgItem(dialog, ABOUT_LIBRARIES);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const AboutLibrary &row : about_rows) {
        if (row.version[0])
            res_format(text, ABOUT_STR_LIBRARY, row.name, row.version);
        else
            res_string(ABOUT_STR_NO_OPENSSL, text);
        SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)text);
    }
    SendMessageA(list, LB_SETCURSEL, 0, 0);
    about_show_selected(dialog);
    dlg_place(dialog, dlg_placement_mode);
}

}  // namespace

INT_PTR QUIB_CALLBACK dlg_about_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        about_init(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wparam) == ABOUT_LIBRARIES && HIWORD(wparam) == LBN_SELCHANGE) {
            about_show_selected(dialog);
            return TRUE;
        }
        if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wparam));
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}
