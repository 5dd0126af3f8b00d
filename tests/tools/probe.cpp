// Test driver that runs on the Windows side: finds Quib's frame window and reports on it.
//   probe info              class, title, rectangle and child windows of the frame, as JSON
//   probe wait [seconds]    waits until the frame exists (exit 0) or the time is up (exit 1)
//   probe close [flags]     asks the frame to close (WM_CLOSE with the flags as wParam)
//   probe gone [seconds]    waits until no frame is left (exit 0) or the time is up (exit 1)
//   probe type <edit> <text> puts the text into an edit control and presses Enter in it
// The external-control commands (command, evaluate, copydata, send, post) are those of
// extctl_client.h.
// With QUIB_PROBE_MATCH set, only a frame whose process was started with that text in its
// command line counts (tests pass the settings folder), so runs sharing a display never mix.
// All output goes to stdout; exit code 2 means that no frame was found.
#include <windows.h>
#include <winternl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "extctl_client.h"

static const char *kFrameClass = "Quib";

// Reads another process's command line from its process parameters.
static std::wstring process_command_line(DWORD pid)
{
    std::wstring text;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process) return text;
    PROCESS_BASIC_INFORMATION basic = {};
    RTL_USER_PROCESS_PARAMETERS params = {};
    PEB peb = {};
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) == 0 &&
        ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, nullptr) &&
        ReadProcessMemory(process, peb.ProcessParameters, &params, sizeof params, nullptr) &&
        params.CommandLine.Length > 0) {
        text.resize(params.CommandLine.Length / sizeof(wchar_t));
        if (!ReadProcessMemory(process, params.CommandLine.Buffer, &text[0], params.CommandLine.Length,
                               nullptr))
            text.clear();
    }
    CloseHandle(process);
    return text;
}

static bool command_line_matches(HWND frame, const char *match)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(frame, &pid);
    std::wstring line = process_command_line(pid);
    wchar_t wanted[2048];
    if (!MultiByteToWideChar(CP_ACP, 0, match, -1, wanted, 2048)) return false;
    CharLowerW(wanted);
    CharLowerBuffW(&line[0], (DWORD)line.size());
    return line.find(wanted) != std::wstring::npos;
}

static HWND find_frame()
{
    const char *match = getenv("QUIB_PROBE_MATCH");
    if (!match || !*match) return FindWindowA(kFrameClass, nullptr);
    for (HWND w = FindWindowExA(nullptr, nullptr, kFrameClass, nullptr); w;
         w = FindWindowExA(nullptr, w, kFrameClass, nullptr))
        if (command_line_matches(w, match)) return w;
    return nullptr;
}

static std::string json_escape(const char *s)
{
    std::string out;
    for (const unsigned char *p = (const unsigned char *)s; *p; ++p) {
        if (*p == '"' || *p == '\\') { out += '\\'; out += (char)*p; }
        else if (*p < 0x20) { char b[8]; snprintf(b, sizeof b, "\\u%04x", *p); out += b; }
        else out += (char)*p;
    }
    return out;
}

static void print_window(HWND w, bool top)
{
    char cls[256] = "", title[1024] = "";
    GetClassNameA(w, cls, sizeof cls);
    GetWindowTextA(w, title, sizeof title);
    RECT r = {};
    GetWindowRect(w, &r);
    printf("{\"hwnd\":%llu,\"class\":\"%s\",\"title\":\"%s\",\"id\":%ld,"
           "\"rect\":[%ld,%ld,%ld,%ld],\"visible\":%d,\"style\":%lu",
           (unsigned long long)(uintptr_t)w, json_escape(cls).c_str(), json_escape(title).c_str(),
           top ? 0L : (long)GetDlgCtrlID(w), r.left, r.top, r.right - r.left, r.bottom - r.top,
           IsWindowVisible(w) ? 1 : 0, (unsigned long)GetWindowLongPtrA(w, GWL_STYLE));
}

struct ChildWalk { HWND parent; bool first; };

static BOOL CALLBACK each_child(HWND w, LPARAM lp)
{
    ChildWalk *walk = (ChildWalk *)lp;
    HWND parent = GetAncestor(w, GA_PARENT);
    if (!walk->first) printf(",");
    walk->first = false;
    print_window(w, false);
    printf(",\"parent\":%llu}", (unsigned long long)(uintptr_t)parent);
    return TRUE;
}

static int cmd_info()
{
    HWND frame = find_frame();
    if (!frame) { printf("{}\n"); return 2; }
    DWORD pid = 0;
    GetWindowThreadProcessId(frame, &pid);
    print_window(frame, true);
    printf(",\"pid\":%lu,\"zoomed\":%d,\"iconic\":%d,\"children\":[", (unsigned long)pid,
           IsZoomed(frame) ? 1 : 0, IsIconic(frame) ? 1 : 0);
    ChildWalk walk = {frame, true};
    EnumChildWindows(frame, each_child, (LPARAM)&walk);
    printf("]}\n");
    return 0;
}

static int wait_for(bool want_present, double seconds)
{
    DWORD end = GetTickCount() + (DWORD)(seconds * 1000);
    for (;;) {
        bool present = find_frame() != nullptr;
        if (present == want_present) return 0;
        if ((LONG)(GetTickCount() - end) >= 0) return 1;
        Sleep(50);
    }
}

// What a user typing a line does to an edit box: its text, then Enter.
static int type_line(HWND edit, const char *text)
{
    if (!IsWindow(edit)) return 2;
    int ok = 0;
    extctl_client::send(edit, WM_SETTEXT, 0, (LPARAM)text, &ok);
    if (!ok) return 1;
    extctl_client::send(edit, WM_CHAR, '\r', 1, &ok);
    return ok ? 0 : 1;
}

int main(int argc, char **argv)
{
    const char *cmd = argc > 1 ? argv[1] : "info";
    double seconds = argc > 2 ? atof(argv[2]) : 30.0;
    if (!strcmp(cmd, "info")) return cmd_info();
    if (!strcmp(cmd, "wait")) return wait_for(true, seconds);
    if (!strcmp(cmd, "gone")) return wait_for(false, seconds);
    if (!strcmp(cmd, "type") && argc > 3)
        return type_line((HWND)(uintptr_t)extctl_client::number(argv[2]), argv[3]);
    if (!strcmp(cmd, "close")) {
        HWND frame = find_frame();
        if (!frame) return 2;
        PostMessageA(frame, WM_CLOSE, argc > 2 ? (WPARAM)atoi(argv[2]) : 0, 0);
        return 0;
    }
    int controlled = extctl_client::run(find_frame(), argc, argv);
    if (controlled >= 0) return controlled;
    fprintf(stderr, "probe: unknown command %s\n", cmd);
    return 2;
}
