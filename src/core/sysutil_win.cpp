/*
 * Supplies the Windows side of the system helpers: it asks the system for the version, the
 * character classes, the key state and the process token. Version and Ctrl+Break answers are only
 * gathered here and handed to os_apply_version and input_break_decide, which hold the rules.
 */
#include <windows.h>

#include "core/files.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/timefmt.h"

char *os_detect_version(char *out)
{
    OSVERSIONINFOA info = {};
    // GetVersionExA reads this size to learn which structure it was given and fails without it.
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    BOOL ok = GetVersionExA(&info);
#pragma GCC diagnostic pop
    return os_apply_version(ok ? 1 : 0, info.dwPlatformId == VER_PLATFORM_WIN32_NT, info.dwMajorVersion,
                            info.dwMinorVersion, out);
}

void text_alnum_table_fill(unsigned char *table)
{
    table[0] = 0;
    for (int c = 1; c < 256; c++)
        table[c] = IsCharAlphaNumericA((CHAR)c) ? 1 : 0;
}

int input_break_pressed()
{
    // The top bit tells that the key is down now. The low bit, a press since an earlier call, is
    // masked off.
    int down = (GetAsyncKeyState(VK_CANCEL) & 0x8000) != 0;
    return input_break_decide(down, down ? time_ticks_ms() : 0);
}

void window_set_text_if_changed(HWND window, const char *text)
{
    if (!window) return;
    char current[BUF_LINE] = {};
    // The count includes the NUL, so up to 4150 characters are read. A longer text therefore
    // always compares as different and is set again.
    GetWindowTextA(window, current, BUF_LINE_CAP + 1);
    if (strcmp(current, text ? text : "") != 0) SetWindowTextA(window, text ? text : "");
}

int os_is_admin()
{
    typedef BOOL(WINAPI * OpenTokenFn)(HANDLE, DWORD, PHANDLE);
    typedef BOOL(WINAPI * TokenInfoFn)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
    typedef BOOL(WINAPI * AllocSidFn)(PSID_IDENTIFIER_AUTHORITY, BYTE, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                                      DWORD, DWORD, PSID *);
    typedef BOOL(WINAPI * EqualSidFn)(PSID, PSID);
    typedef PVOID(WINAPI * FreeSidFn)(PSID);
    // The library handle is static, so the load is tried once, and a failed load keeps answering 0
    // on later calls.
    static HMODULE advapi = load_system_library("advapi32.dll");
    if (!advapi)
        return 0;
    auto open_token = (OpenTokenFn)(void *)GetProcAddress(advapi, "OpenProcessToken");
    auto token_info = (TokenInfoFn)(void *)GetProcAddress(advapi, "GetTokenInformation");
    auto alloc_sid = (AllocSidFn)(void *)GetProcAddress(advapi, "AllocateAndInitializeSid");
    auto equal_sid = (EqualSidFn)(void *)GetProcAddress(advapi, "EqualSid");
    auto free_sid = (FreeSidFn)(void *)GetProcAddress(advapi, "FreeSid");
    if (!open_token || !token_info || !alloc_sid || !equal_sid || !free_sid)
        return 0;
    HANDLE token;
    if (!open_token(GetCurrentProcess(), TOKEN_QUERY, &token))
        return 0;
    // Aligned for the structure it receives.
    DWORD buffer[256];
    DWORD size = 0;
    BOOL got = token_info(token, TokenGroups, buffer, sizeof buffer, &size);
    // The token is closed before the result is tested, so both outcomes release it.
    CloseHandle(token);
    if (!got)
        return 0;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins;
    // Builds the SID from two parts, the built-in domain and its Administrators alias. It is the
    // system's allocation and goes back through FreeSid once the groups have been compared.
    if (!alloc_sid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins))
        return 0;
    TOKEN_GROUPS *groups = (TOKEN_GROUPS *)buffer;
    int found = 0;
    for (DWORD i = 0; i < groups->GroupCount && !found; i++)
        found = equal_sid(groups->Groups[i].Sid, admins) != 0;
    free_sid(admins);
    return found;
}
