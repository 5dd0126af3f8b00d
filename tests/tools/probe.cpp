// Test driver that runs on the Windows side: finds Quib's frame window and reports on it.
//   probe info              class, title, rectangle, layered alpha and child windows of the frame,
//                           as JSON
//   probe wait [seconds]    waits until the frame exists (exit 0) or the time is up (exit 1)
//   probe close [flags]     asks the frame to close (WM_CLOSE with the flags as wParam)
//   probe gone [seconds]    waits until no frame is left (exit 0) or the time is up (exit 1)
//   probe type <edit> <text> puts the text into an edit control and presses Enter in it
//   probe dialog [seconds]  waits for a dialog box of the frame's process and prints it
//                           (as info does, with each child's text and enabled state)
//   probe ctl <dialog> <id> text|rows|click|settext <text>|key <vk> [alt]
//                           reads a control's text or a list box's rows (one a line),
//                           clicks a button, sets a text or presses a key in it (the
//                           dialog is a handle)
//   probe timer <window> <id> posts a WM_TIMER with the id
//   probe clicks <window> <x> <y> <count>
//                           posts count left-button presses and releases at the point of
//                           the window's client area, all at once (a double click that no
//                           timer of the program can come between)
//   probe rbutton down <x> <y> | up
//                           moves the cursor to the screen point and presses the right
//                           button as mouse input, or releases it; down prints the class of
//                           the window under the point and whether the button reads as held
//   probe keys <vk> [ctrl]  brings the frame to the front and presses the key (with Ctrl)
//                           as keyboard input, so that the program's keyboard hook sees it
//   probe measure <hwnd> <face> <size> <text>
//                           the width of the text and the line height (height + 1) in a
//                           font made as a window makes its own (pixel size, normal
//                           weight), the window's client size and where its client area
//                           lies in its parent's, as JSON
//   probe menu [seconds]    waits for a shown popup menu of the frame's process and prints its
//                           rectangle [left, top, width, height] (exit 1 when none shows)
//   probe focus             prints the window that has the keyboard focus in the frame's thread,
//                           and whether that thread is in a menu's loop (a menu bar armed
//                           from the keyboard counts) and the menu's owner
//   probe front [seconds]   shows a window of its own and keeps it in front for that long
//                           (another program in front of Quib); prints its handle
//   probe tips              the tip windows of the frame's process, in z-order, as a
//                           JSON list (as info gives each window)
//   probe mainmenu <id> [open]
//                           the frame's menu that holds the command id, read inside the
//                           program by hook/menuhook.dll (opened first, as the menu bar does,
//                           with "open"), as {"menu": text} in the form of popup_dump.h
//   probe shiftcommand <id> [hwnd] WM_COMMAND with the id while Shift is held, to the frame
//                                  or to the given window of its thread (a dialog's button)
//   probe windowmenu <hwnd> the menu bar of a window of the frame's thread, as mainmenu gives
//   probe shownmenu         the popup menu the frame's program shows now, as mainmenu gives
//   probe sysmenu <hwnd>    the system menu of a window of the frame's thread, read as
//                           mainmenu reads the frame's menus
//   probe tree <hwnd>       the items of a tree control, depth first, as JSON: level, caption,
//                           parameter, state bits and the caption's rectangle in the tree's
//                           client area (null while the item is not shown)
//   probe answers [seconds] sends the frame WM_NULL every 20 ms for that long and prints each
//                           round trip in milliseconds, one a line (how long input waits)
//   probe serve             runs requests read from standard input, one a line: the match
//                           text (empty: any frame), the log file (empty: none) and the
//                           arguments, each written in hex, separated by blanks; they stand for
//                           QUIB_PROBE_MATCH and QUIB_EXTCTL_LOG during the request. After each
//                           request's output comes "\x1e<exit code>\x1e" and a line end. Starting
//                           a Wine program costs far more than most requests, so a test worker
//                           keeps one of these for all the instances it starts.
// The external-control commands (command, evaluate, copydata, send, post) are those of
// extctl_client.h.
// With QUIB_PROBE_MATCH set, only a frame whose process was started with that text in its
// command line counts (tests pass the settings folder), so runs sharing a display never mix.
// All output goes to stdout; exit code 2 means that no frame was found.
#include <windows.h>
#include <commctrl.h>
#include <winternl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <ctype.h>
#include <algorithm>
#include <string>
#include <vector>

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

static HWND find_frame_now()
{
    const char *match = getenv("QUIB_PROBE_MATCH");
    if (!match || !*match) return FindWindowA(kFrameClass, nullptr);
    for (HWND w = FindWindowExA(nullptr, nullptr, kFrameClass, nullptr); w;
         w = FindWindowExA(nullptr, w, kFrameClass, nullptr))
        if (command_line_matches(w, match)) return w;
    return nullptr;
}

// Waits poll for the frame often: only a change is logged, once per request.
static HWND last = (HWND)-1;
// Frames not taken for ours, each logged once per request when first seen, so a frame that
// comes late and is missed can be told apart from one that never came.
static std::vector<HWND> others;

static HWND find_frame()
{
    const ULONGLONG start = GetTickCount64();
    SetLastError(0);
    HWND frame = find_frame_now();
    if (frame != last)
        extctl_client::log("frame %p (%llu ms, error %lu)", (void *)frame, GetTickCount64() - start, GetLastError());
    const char *match = getenv("QUIB_PROBE_MATCH");
    for (HWND w = FindWindowExA(nullptr, nullptr, kFrameClass, nullptr); !frame && match && *match && w;
         w = FindWindowExA(nullptr, w, kFrameClass, nullptr)) {
        if (std::find(others.begin(), others.end(), w) != others.end()) continue;
        others.push_back(w);
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        SetLastError(0);
        std::wstring line = process_command_line(pid);
        extctl_client::log("  other frame %p of process %lu (error %lu): %.200ls", (void *)w, pid, GetLastError(),
                           line.c_str());
    }
    last = frame;
    return frame;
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
    char text[1024] = "";
    SendMessageTimeoutA(w, WM_GETTEXT, sizeof text, (LPARAM)text, SMTO_ABORTIFHUNG, 2000, nullptr);
    char cls[256] = "", title[1024] = "";
    GetClassNameA(w, cls, sizeof cls);
    GetWindowTextA(w, title, sizeof title);
    RECT r = {};
    GetWindowRect(w, &r);
    printf("{\"hwnd\":%llu,\"class\":\"%s\",\"title\":\"%s\",\"id\":%ld,"
           "\"rect\":[%ld,%ld,%ld,%ld],\"visible\":%d,\"style\":%lu,\"enabled\":%d,\"text\":\"%s\","
           "\"exstyle\":%lu",
           (unsigned long long)(uintptr_t)w, json_escape(cls).c_str(), json_escape(title).c_str(),
           top ? 0L : (long)GetDlgCtrlID(w), r.left, r.top, r.right - r.left, r.bottom - r.top,
           IsWindowVisible(w) ? 1 : 0, (unsigned long)GetWindowLongPtrA(w, GWL_STYLE), IsWindowEnabled(w) ? 1 : 0,
           json_escape(text).c_str(), (unsigned long)GetWindowLongPtrA(w, GWL_EXSTYLE));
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
    // The layered alpha, or -1 when the frame is not layered.
    int alpha = -1;
    BYTE layer_alpha = 0;
    DWORD layer_flags = 0;
    if ((GetWindowLongA(frame, GWL_EXSTYLE) & WS_EX_LAYERED) &&
        GetLayeredWindowAttributes(frame, nullptr, &layer_alpha, &layer_flags) && (layer_flags & LWA_ALPHA))
        alpha = layer_alpha;
    printf(",\"pid\":%lu,\"zoomed\":%d,\"iconic\":%d,\"topmost\":%d,\"menu\":%d,\"alpha\":%d,\"children\":[",
           (unsigned long)pid, IsZoomed(frame) ? 1 : 0, IsIconic(frame) ? 1 : 0,
           (GetWindowLongA(frame, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 1 : 0, GetMenu(frame) ? 1 : 0, alpha);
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

struct DialogSearch { DWORD pid; HWND found; };

static BOOL CALLBACK each_top(HWND w, LPARAM lp)
{
    DialogSearch *search = (DialogSearch *)lp;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    char cls[64] = "";
    GetClassNameA(w, cls, sizeof cls);
    if (strcmp(cls, "#32770") || !IsWindowVisible(w)) return TRUE;
    // Before the frame exists (a start-up prompt) the dialog's own process is matched.
    const char *match = getenv("QUIB_PROBE_MATCH");
    bool ours = search->pid ? pid == search->pid : (!match || !*match || command_line_matches(w, match));
    if (ours) {
        search->found = w;
        return FALSE;
    }
    return TRUE;
}

// The first visible dialog box of the frame's process, or of a matching process that has
// no frame yet.
static int cmd_dialog(double seconds)
{
    DWORD end = GetTickCount() + (DWORD)(seconds * 1000);
    for (;;) {
        HWND frame = find_frame();
        DialogSearch search = {0, nullptr};
        if (frame) GetWindowThreadProcessId(frame, &search.pid);
        EnumWindows(each_top, (LPARAM)&search);
        if (search.found) {
            print_window(search.found, true);
            printf(",\"children\":[");
            ChildWalk walk = {search.found, true};
            EnumChildWindows(search.found, each_child, (LPARAM)&walk);
            printf("]}\n");
            return 0;
        }
        if ((LONG)(GetTickCount() - end) >= 0) { printf("{}\n"); return 1; }
        Sleep(50);
    }
}

struct VisibleSearch { std::vector<int> wanted, shown; };

static BOOL CALLBACK each_visible(HWND w, LPARAM lp)
{
    VisibleSearch *search = (VisibleSearch *)lp;
    const int id = GetDlgCtrlID(w);
    if (std::find(search->wanted.begin(), search->wanted.end(), id) != search->wanted.end() && IsWindowVisible(w) &&
        std::find(search->shown.begin(), search->shown.end(), id) == search->shown.end())
        search->shown.push_back(id);
    return TRUE;
}

// Which of the given control ids of a window (at any depth) are visible: what a page switch
// shows, without reading every control's text as a dump does.
static int cmd_visible(HWND window, int argc, char **argv)
{
    if (!IsWindow(window)) return 2;
    VisibleSearch search;
    for (int i = 3; i < argc; i++) {
        char *end = nullptr;
        const long id = strtol(argv[i], &end, 10);
        if (end == argv[i] || *end) {
            fprintf(stderr, "probe: visible: not a control id: %s\n", argv[i]);
            return 2;
        }
        search.wanted.push_back((int)id);
    }
    EnumChildWindows(window, each_visible, (LPARAM)&search);
    std::sort(search.shown.begin(), search.shown.end());
    printf("[");
    for (size_t i = 0; i < search.shown.size(); i++)
        printf(i ? ",%d" : "%d", search.shown[i]);
    printf("]\n");
    return 0;
}

// A message to a control of the program, waiting while the program is busy: the program's
// thread can be held for seconds under load (a password's key derivation), and a send that
// gave up at once would leave the test reading an empty text or typing into nothing.
static bool send_to_control(HWND c, UINT message, WPARAM wparam, LPARAM lparam, DWORD_PTR *result)
{
    if (SendMessageTimeoutA(c, message, wparam, lparam, SMTO_NORMAL, 30000, result)) return true;
    fprintf(stderr, "probe: control %p did not answer message 0x%04X in 30 s\n", (void *)c, message);
    return false;
}

static int cmd_control(HWND dialog, int id, int argc, char **argv)
{
    if (!IsWindow(dialog)) return 2;
    HWND c = GetDlgItem(dialog, id);
    const char *op = argc > 4 ? argv[4] : "text";
    if (!strcmp(op, "click")) {
        // What a click on the button does, posted so that the dialog's own loop runs it.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)c);
        return 0;
    }
    if (!c) return 1;
    if (!strcmp(op, "text")) {
        char text[4200] = "";
        DWORD_PTR r = 0;
        if (!send_to_control(c, WM_GETTEXT, sizeof text, (LPARAM)text, &r)) return 1;
        printf("%s\n", text);
        return 0;
    }
    if (!strcmp(op, "rows")) {
        // A list box's rows, one a line (those of a list that keeps its strings).
        DWORD_PTR count = 0;
        if (!send_to_control(c, LB_GETCOUNT, 0, 0, &count) || (LONG_PTR)count < 0) return 1;
        for (DWORD_PTR i = 0; i < count; i++) {
            // Asked for wide text: Wine hands another process's rows back wide whatever is asked.
            wchar_t row[4200] = L"";
            DWORD_PTR length = 0;
            if (!SendMessageTimeoutW(c, LB_GETTEXTLEN, i, 0, SMTO_NORMAL, 30000, &length) ||
                length >= sizeof row / sizeof row[0])
                return 1;
            if (!SendMessageTimeoutW(c, LB_GETTEXT, i, (LPARAM)row, SMTO_NORMAL, 30000, &length)) return 1;
            char text[4200 * 3] = "";
            WideCharToMultiByte(CP_UTF8, 0, row, -1, text, sizeof text, nullptr, nullptr);
            printf("%s\n", text);
        }
        return 0;
    }
    if (!strcmp(op, "settext") && argc > 5) {
        DWORD_PTR r = 0;
        return send_to_control(c, WM_SETTEXT, 0, (LPARAM)argv[5], &r) ? 0 : 1;
    }
    if (!strcmp(op, "check") && argc > 5) {
        // A check box set as the user leaves it, without a click message.
        DWORD_PTR r = 0;
        return send_to_control(c, BM_SETCHECK, (WPARAM)strtoul(argv[5], nullptr, 0), 0, &r) ? 0 : 1;
    }
    if (!strcmp(op, "key") && argc > 5) {
        UINT vk = (UINT)strtoul(argv[5], nullptr, 0);
        bool alt = argc > 6 && !strcmp(argv[6], "alt");
        if (alt) {
            PostMessageA(c, WM_SYSKEYDOWN, vk, 0x20000000);
            PostMessageA(c, WM_SYSCHAR, (WPARAM)tolower((int)vk), 0x20000000);
            PostMessageA(c, WM_SYSKEYUP, vk, 0xE0000000);
        } else {
            PostMessageA(c, WM_KEYDOWN, vk, 0);
            PostMessageA(c, WM_KEYUP, vk, 0xC0000000);
        }
        return 0;
    }
    return 2;
}

static void key_input(INPUT *in, WORD vk, bool up)
{
    in->type = INPUT_KEYBOARD;
    in->ki.wVk = vk;
    in->ki.wScan = (WORD)MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
    in->ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
}

static int press_keys(UINT vk, bool ctrl)
{
    HWND frame = find_frame();
    if (!frame) return 2;
    SetForegroundWindow(frame);
    // The frame gives the focus back to its active window's edit box when it is activated.
    for (int i = 0; i < 40 && GetForegroundWindow() != frame; i++) Sleep(50);
    Sleep(200);
    INPUT in[4] = {};
    int n = 0;
    if (ctrl) key_input(&in[n++], VK_CONTROL, false);
    key_input(&in[n++], (WORD)vk, false);
    key_input(&in[n++], (WORD)vk, true);
    if (ctrl) key_input(&in[n++], VK_CONTROL, true);
    return SendInput((UINT)n, in, sizeof(INPUT)) == (UINT)n ? 0 : 1;
}

// The button stays down after the probe ends, until "rbutton up" releases it.
static int hold_right_button(bool down, int x, int y)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
    if (down && !SetCursorPos(x, y)) return 1;
    if (SendInput(1, &in, sizeof in) != 1) return 1;
    if (!down) return 0;
    POINT at = {x, y};
    char cls[64] = "";
    GetClassNameA(WindowFromPoint(at), cls, sizeof cls);
    bool held = false;
    for (int i = 0; i < 40 && !(held = (GetAsyncKeyState(VK_RBUTTON) & 0x8000) != 0); i++) Sleep(50);
    printf("{\"under\":\"%s\",\"held\":%d}\n", json_escape(cls).c_str(), held ? 1 : 0);
    return held ? 0 : 1;
}

static int CALLBACK measure_face_found(const LOGFONTA *, const TEXTMETRICA *, DWORD, LPARAM data)
{
    *(int *)data = 1;
    return 0;
}

static int cmd_measure(HWND window, const char *face, int size, const char *text)
{
    HDC dc = GetDC(nullptr);
    // A face the system lacks is drawn by the program in the face the font mapping gives for
    // one of its pitch: the fixed faces of its defaults are asked for as fixed ones here too.
    LOGFONTA named = {};
    named.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(named.lfFaceName, face, LF_FACESIZE);
    int installed = 0;
    EnumFontFamiliesExA(dc, &named, (FONTENUMPROCA)measure_face_found, (LPARAM)&installed, 0);
    BYTE pitch = DEFAULT_PITCH | FF_DONTCARE;
    for (const char *fixed : {"FixedSys", "Terminal", "Courier", "Courier New", "Lucida Console", "Consolas"})
        if (!installed && !lstrcmpiA(face, fixed))
            pitch = FIXED_PITCH | FF_MODERN;
    HFONT font = CreateFontA(-size, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, pitch, face);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE extent = {};
    GetTextExtentPoint32A(dc, text, (int)strlen(text), &extent);
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
    RECT client = {};
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    MapWindowPoints(window, GetAncestor(window, GA_PARENT), &origin, 1);
    printf("{\"width\":%ld,\"line\":%ld,\"client\":[%ld,%ld],\"offset\":[%ld,%ld]}\n", extent.cx,
           tm.tmHeight + 1, client.right, client.bottom, origin.x, origin.y);
    return 0;
}

struct MenuSearch { DWORD pid; HWND found; };

static BOOL CALLBACK each_top_menu(HWND w, LPARAM lp)
{
    MenuSearch *m = (MenuSearch *)lp;
    char cls[64] = "";
    DWORD pid = 0;
    GetClassNameA(w, cls, sizeof cls);
    GetWindowThreadProcessId(w, &pid);
    if (!strcmp(cls, "#32768") && pid == m->pid && IsWindowVisible(w)) {
        m->found = w;
        return FALSE;
    }
    return TRUE;
}

static int cmd_menu(double seconds)
{
    HWND frame = find_frame();
    if (!frame) return 2;
    MenuSearch m = {0, nullptr};
    GetWindowThreadProcessId(frame, &m.pid);
    for (DWORD start = GetTickCount(); GetTickCount() - start < (DWORD)(seconds * 1000); Sleep(50)) {
        EnumWindows(each_top_menu, (LPARAM)&m);
        if (m.found) {
            RECT r = {};
            GetWindowRect(m.found, &r);
            printf("{\"rect\":[%ld,%ld,%ld,%ld]}\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
            return 0;
        }
    }
    return 1;
}

// Runs one request of the hook module inside the frame's thread; prints what it wrote.
static int cmd_menuhook(WPARAM id, LPARAM op, HWND target = nullptr)
{
    HWND frame = target ? target : find_frame();
    if (!frame) return 2;
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, sizeof path);
    if (char *slash = strrchr(path, '\\')) strcpy(slash + 1, "menuhook.dll");
    HMODULE module = LoadLibraryA(path);
    HOOKPROC proc = module ? (HOOKPROC)(void *)GetProcAddress(module, "menuhook_proc") : nullptr;
    if (!proc) { fprintf(stderr, "probe: no hook module at %s\n", path); return 3; }
    const DWORD size = 1 << 18;
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, "QuibProbeMenuDump");
    char *view = mapping ? (char *)MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size) : nullptr;
    if (!view) return 3;
    view[0] = 0;
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, proc, module, GetWindowThreadProcessId(frame, nullptr));
    if (!hook) { fprintf(stderr, "probe: hook refused (%lu)\n", GetLastError()); return 3; }
    DWORD_PTR result = 0;
    const BOOL ok = SendMessageTimeoutA(frame, RegisterWindowMessageA("QuibProbeMenuHook"), id, op, SMTO_NORMAL,
                                        60000, &result) != 0;
    UnhookWindowsHookEx(hook);
    printf("{\"menu\":\"%s\"}\n", json_escape(view).c_str());
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    return ok ? 0 : 1;
}

// The popup menu the frame's program shows, read by the hook inside the frame's thread.
static int cmd_shownmenu()
{
    HWND frame = find_frame();
    if (!frame) return 2;
    MenuSearch m = {0, nullptr};
    GetWindowThreadProcessId(frame, &m.pid);
    EnumWindows(each_top_menu, (LPARAM)&m);
    return cmd_menuhook((WPARAM)m.found, 5);
}

static int cmd_focus()
{
    HWND frame = find_frame();
    if (!frame) return 2;
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(frame, nullptr), &info);
    // menumode: the thread is in a menu's loop (a menu bar armed by the keyboard counts).
    printf("{\"focus\":%llu,\"menumode\":%d,\"menuowner\":%llu}\n", (unsigned long long)(uintptr_t)info.hwndFocus,
           (info.flags & GUI_INMENUMODE) ? 1 : 0, (unsigned long long)(uintptr_t)info.hwndMenuOwner);
    return 0;
}

// A window of another program in front for the given seconds (the tests' second window).
static int hold_front(double seconds)
{
    HWND w = CreateWindowExA(0, "STATIC", "probe front", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 10, 300, 200, nullptr,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!w)
        return 1;
    ULONGLONG end = GetTickCount64() + (ULONGLONG)(seconds * 1000);
    printf("%llu\n", (unsigned long long)(uintptr_t)w);
    fflush(stdout);
    while (GetTickCount64() < end) {
        if (GetForegroundWindow() != w)
            SetForegroundWindow(w);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        Sleep(50);
    }
    DestroyWindow(w);
    return 0;
}

struct TipSearch { DWORD pid; bool first; };

static BOOL CALLBACK each_tip(HWND w, LPARAM lp)
{
    TipSearch *search = (TipSearch *)lp;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    char cls[64] = "";
    GetClassNameA(w, cls, sizeof cls);
    if (pid != search->pid || strcmp(cls, "Quib_Tip")) return TRUE;
    if (!search->first) printf(",");
    search->first = false;
    print_window(w, true);
    printf("}");
    return TRUE;
}

static int cmd_tips()
{
    HWND frame = find_frame();
    if (!frame) { printf("[]\n"); return 2; }
    TipSearch search = {0, true};
    GetWindowThreadProcessId(frame, &search.pid);
    printf("[");
    EnumWindows(each_tip, (LPARAM)&search);
    printf("]\n");
    return 0;
}

// Tree items are read through memory of the tree's own process: the control writes its
// answers to addresses of that process.
static int cmd_tree(HWND tree)
{
    if (!IsWindow(tree)) return 2;
    DWORD pid = 0;
    GetWindowThreadProcessId(tree, &pid);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return 1;
    const int text_size = 1024;
    const SIZE_T block = sizeof(TVITEMA) + sizeof(RECT) + text_size;
    char *remote = (char *)VirtualAllocEx(process, nullptr, block, MEM_COMMIT, PAGE_READWRITE);
    if (!remote) {
        CloseHandle(process);
        return 1;
    }
    char *remote_rect = remote + sizeof(TVITEMA);
    char *remote_text = remote_rect + sizeof(RECT);
    auto ask = [&](UINT message, WPARAM wparam, LPARAM lparam) {
        DWORD_PTR result = 0;
        if (!send_to_control(tree, message, wparam, lparam, &result)) return (DWORD_PTR)0;
        return result;
    };
    printf("[");
    bool first = true;
    int level = 0;
    HTREEITEM item = (HTREEITEM)ask(TVM_GETNEXTITEM, TVGN_ROOT, 0);
    while (item) {
        TVITEMA it = {};
        it.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_CHILDREN;
        it.hItem = item;
        it.stateMask = 0xFFFF;
        it.pszText = remote_text;
        it.cchTextMax = text_size;
        char text[1024] = "";
        WriteProcessMemory(process, remote, &it, sizeof it, nullptr);
        if (ask(TVM_GETITEMA, 0, (LPARAM)remote)) {
            ReadProcessMemory(process, remote, &it, sizeof it, nullptr);
            ReadProcessMemory(process, remote_text, text, sizeof text - 1, nullptr);
            text[sizeof text - 1] = 0;
        }
        RECT r = {};
        *(HTREEITEM *)&r = item;
        WriteProcessMemory(process, remote_rect, &r, sizeof r, nullptr);
        bool shown = ask(TVM_GETITEMRECT, TRUE, (LPARAM)remote_rect) != 0;
        if (shown) ReadProcessMemory(process, remote_rect, &r, sizeof r, nullptr);
        printf("%s{\"level\":%d,\"text\":\"%s\",\"param\":%lld,\"state\":%u,\"children\":%d,\"rect\":", first ? "" : ",",
               level, json_escape(text).c_str(), (long long)it.lParam, it.state, it.cChildren);
        if (shown) printf("[%ld,%ld,%ld,%ld]}", r.left, r.top, r.right, r.bottom);
        else printf("null}");
        first = false;
        HTREEITEM next = (HTREEITEM)ask(TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)item);
        if (next) {
            level++;
        } else {
            next = (HTREEITEM)ask(TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)item);
            while (!next && level > 0) {
                item = (HTREEITEM)ask(TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)item);
                level--;
                if (!item) break;
                next = (HTREEITEM)ask(TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)item);
            }
        }
        item = next;
    }
    printf("]\n");
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return 0;
}

static int cmd_answers(double seconds)
{
    HWND frame = find_frame();
    if (!frame)
        return 2;
    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    ULONGLONG end = GetTickCount64() + (ULONGLONG)(seconds * 1000);
    while (GetTickCount64() < end && IsWindow(frame)) {
        DWORD_PTR result = 0;
        QueryPerformanceCounter(&a);
        SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &result);
        QueryPerformanceCounter(&b);
        printf("%.1f\n", 1000.0 * (double)(b.QuadPart - a.QuadPart) / (double)freq.QuadPart);
        Sleep(20);
    }
    return 0;
}

static int run(int argc, char **argv)
{
    const char *cmd = argc > 1 ? argv[1] : "info";
    double seconds = argc > 2 ? atof(argv[2]) : 30.0;
    if (!strcmp(cmd, "info")) return cmd_info();
    if (!strcmp(cmd, "wait")) return wait_for(true, seconds);
    if (!strcmp(cmd, "gone")) return wait_for(false, seconds);
    if (!strcmp(cmd, "type") && argc > 3)
        return type_line((HWND)(uintptr_t)extctl_client::number(argv[2]), argv[3]);
    if (!strcmp(cmd, "dialog")) return cmd_dialog(seconds);
    if (!strcmp(cmd, "front")) return hold_front(seconds);
    if (!strcmp(cmd, "tips")) return cmd_tips();
    if (!strcmp(cmd, "answers")) return cmd_answers(seconds);
    if (!strcmp(cmd, "visible") && argc > 2)
        return cmd_visible((HWND)(uintptr_t)extctl_client::number(argv[2]), argc, argv);
    if (!strcmp(cmd, "ctl") && argc > 3)
        return cmd_control((HWND)(uintptr_t)extctl_client::number(argv[2]), atoi(argv[3]), argc, argv);
    if (!strcmp(cmd, "timer") && argc > 3) {
        HWND w = (HWND)(uintptr_t)extctl_client::number(argv[2]);
        return PostMessageA(w, WM_TIMER, (WPARAM)atoi(argv[3]), 0) ? 0 : 1;
    }
    if (!strcmp(cmd, "clicks") && argc > 5) {
        HWND w = (HWND)(uintptr_t)extctl_client::number(argv[2]);
        LPARAM at = MAKELPARAM(atoi(argv[3]), atoi(argv[4]));
        for (int i = 0; i < atoi(argv[5]); i++)
            if (!PostMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, at) || !PostMessageA(w, WM_LBUTTONUP, 0, at))
                return 1;
        return 0;
    }
    if (!strcmp(cmd, "menu")) return cmd_menu(seconds);
    if (!strcmp(cmd, "focus")) return cmd_focus();
    if (!strcmp(cmd, "mainmenu") && argc > 2)
        return cmd_menuhook((UINT)atoi(argv[2]), argc > 3 && !strcmp(argv[3], "open") ? 1 : 0);
    if (!strcmp(cmd, "shiftcommand") && argc > 2)
        return cmd_menuhook((UINT)atoi(argv[2]), 2, argc > 3 ? (HWND)(uintptr_t)extctl_client::number(argv[3]) : nullptr);
    if (!strcmp(cmd, "sysmenu") && argc > 2) return cmd_menuhook((WPARAM)extctl_client::number(argv[2]), 3);
    if (!strcmp(cmd, "windowmenu") && argc > 2) return cmd_menuhook((WPARAM)extctl_client::number(argv[2]), 4);
    if (!strcmp(cmd, "shownmenu")) return cmd_shownmenu();
    if (!strcmp(cmd, "tree") && argc > 2) return cmd_tree((HWND)(uintptr_t)extctl_client::number(argv[2]));
    if (!strcmp(cmd, "keys") && argc > 2)
        return press_keys((UINT)extctl_client::number(argv[2]), argc > 3 && !strcmp(argv[3], "ctrl"));
    if (!strcmp(cmd, "rbutton") && argc > 2)
        return hold_right_button(!strcmp(argv[2], "down"), argc > 4 ? atoi(argv[3]) : 0, argc > 4 ? atoi(argv[4]) : 0);
    if (!strcmp(cmd, "measure") && argc > 5)
        return cmd_measure((HWND)(uintptr_t)extctl_client::number(argv[2]), argv[3], atoi(argv[4]), argv[5]);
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

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

static int run_logged(int argc, char **argv)
{
    std::string line;
    for (int i = 1; i < argc; i++) {
        line += i > 1 ? " " : "";
        line += argv[i];
    }
    extctl_client::log("start %.300s", line.c_str());
    const int code = run(argc, argv);
    extctl_client::log("exit %d", code);
    return code;
}

static int serve()
{
    std::string request;
    for (;;) {
        request.clear();
        int c;
        while ((c = getchar()) != EOF && c != '\n') request += (char)c;
        if (c == EOF && request.empty()) return 0;
        std::vector<std::string> words;
        std::string word;
        bool bad = false;
        for (size_t i = 0; i <= request.size(); i++) {
            if (i == request.size() || request[i] == ' ') {
                words.push_back(word);
                word.clear();
                continue;
            }
            if (request[i] == '\r') continue;
            const int high = hex_digit(request[i]), low = i + 1 < request.size() ? hex_digit(request[i + 1]) : -1;
            if (high < 0 || low < 0) { bad = true; break; }
            word += (char)(high * 16 + low);
            i++;
        }
        int code = 2;
        if (bad || words.size() < 3) {
            fprintf(stderr, "probe: malformed request\n");
        } else {
            // An empty value removes the setting, so one request's frame or log never carries
            // over to the next.
            const std::string match = "QUIB_PROBE_MATCH=" + words[0], log = "QUIB_EXTCTL_LOG=" + words[1];
            _putenv(match.c_str());
            _putenv(log.c_str());
            std::vector<char *> argv;
            static char name[] = "probe";
            argv.push_back(name);
            for (size_t i = 2; i < words.size(); i++) argv.push_back(&words[i][0]);
            argv.push_back(nullptr);
            last = (HWND)-1;
            others.clear();
            code = run_logged((int)argv.size() - 1, argv.data());
        }
        fflush(stderr);
        printf("\x1e%d\x1e\n", code);
        if (c == EOF) return 0;
    }
}

int main(int argc, char **argv)
{
    // Whatever is printed is out before the exit code, even if the process ends abnormally.
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc > 1 && !strcmp(argv[1], "serve")) return serve();
    return run_logged(argc, argv);
}
