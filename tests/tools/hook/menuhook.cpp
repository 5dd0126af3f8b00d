// The probe's hook module: loaded into Quib's user-interface thread by a call-window-procedure
// hook, so that the probe can read the frame's menus there (menus cannot be read from another
// process) and choose an item with Shift held in that thread's key state.
// The probe sends the frame the registered message "QuibProbeMenuHook":
//   wParam a command id: the menu that holds it; lParam 1 opens it first (WM_INITMENUPOPUP,
//   as the menu bar does), 0 reads it as it stands; the text goes to the mapping
//   "QuibProbeMenuDump" in the form of tests/support/popup_dump.h ("id=text", "-",
//   "name[...]", "!" greyed, "*" checked);
//   lParam 2: WM_COMMAND with the id of wParam while Shift is held, to the window the message
//   was sent to (the frame, or a dialog of its thread);
//   lParam 3: wParam a window of the thread: its system menu as it stands;
//   lParam 4: wParam a window of the thread: its menu bar, after WM_INITMENU as the bar sends
//   when it opens;
//   lParam 5: the popup menu the thread shows now (a context menu in its menu loop).
#include <windows.h>

#include <string.h>

#include <string>

namespace {

HMENU holder_of(HMENU menu, UINT id)
{
    for (int i = 0, n = GetMenuItemCount(menu); i < n; i++) {
        HMENU sub = GetSubMenu(menu, i);
        if (sub) {
            if (HMENU found = holder_of(sub, id))
                return found;
        } else if (GetMenuItemID(menu, i) == id) {
            return menu;
        }
    }
    return nullptr;
}

int position_in(HMENU parent, HMENU menu)
{
    for (int i = 0, n = GetMenuItemCount(parent); i < n; i++)
        if (GetSubMenu(parent, i) == menu)
            return i;
    return 0;
}

std::string dump(HMENU menu)
{
    std::string out;
    for (int i = 0, n = GetMenuItemCount(menu); i < n; i++) {
        char text[512] = "";
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = sizeof text - 1;
        GetMenuItemInfoA(menu, (UINT)i, TRUE, &info);
        out += out.empty() ? "" : " ";
        if (info.fType & MFT_SEPARATOR) {
            out += "-";
            continue;
        }
        if (info.hSubMenu)
            out += std::string(text) + "[" + dump(info.hSubMenu) + "]";
        else
            out += std::to_string(info.wID) + "=" + text;
        if (info.fState & (MFS_GRAYED | MFS_DISABLED))
            out += "!";
        if (info.fState & MFS_CHECKED)
            out += "*";
    }
    return out;
}

void write_dump(const std::string &text)
{
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, "QuibProbeMenuDump");
    if (!mapping)
        return;
    MEMORY_BASIC_INFORMATION region = {};
    if (char *view = (char *)MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0)) {
        VirtualQuery(view, &region, sizeof region);
        const size_t room = region.RegionSize ? region.RegionSize - 1 : 0;
        const size_t n = text.size() < room ? text.size() : room;
        memcpy(view, text.data(), n);
        view[n] = 0;
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
}

void act(HWND frame, WPARAM wparam, LPARAM op)
{
    const UINT id = (UINT)wparam;
    if (op == 2) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        BYTE held[256];
        memcpy(held, keys, sizeof held);
        held[VK_SHIFT] = held[VK_LSHIFT] = 0x80;
        SetKeyboardState(held);
        SendMessageA(frame, WM_COMMAND, id, 0);
        SetKeyboardState(keys);
        return;
    }
    if (op == 3) {
        HMENU system = GetSystemMenu((HWND)wparam, FALSE);
        write_dump(system ? dump(system) : "(no system menu)");
        return;
    }
    if (op == 4) {
        HWND window = (HWND)wparam;
        HMENU bar = GetMenu(window);
        if (bar)
            SendMessageA(window, WM_INITMENU, (WPARAM)bar, 0);
        bar = GetMenu(window);
        write_dump(bar ? dump(bar) : "(no menu bar)");
        return;
    }
    if (op == 5) {
        // The popup menu window the probe found, or null.
        HWND shown = (HWND)wparam;
        HMENU menu = shown ? (HMENU)SendMessageA(shown, MN_GETHMENU, 0, 0) : nullptr;
        write_dump(menu ? dump(menu) : "(no popup menu shown)");
        return;
    }
    HMENU bar = GetMenu(frame);
    HMENU menu = bar ? holder_of(bar, id) : nullptr;
    if (!menu) {
        write_dump("(no menu holds " + std::to_string(id) + ")");
        return;
    }
    if (op == 1)
        SendMessageA(frame, WM_INITMENUPOPUP, (WPARAM)menu, MAKELPARAM(position_in(bar, menu), FALSE));
    // The rebuild may have replaced the items: find the menu again.
    menu = holder_of(bar, id);
    write_dump(menu ? dump(menu) : "(gone)");
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK menuhook_proc(int code, WPARAM wparam, LPARAM lparam)
{
    static const UINT message = RegisterWindowMessageA("QuibProbeMenuHook");
    if (code == HC_ACTION) {
        const CWPSTRUCT *call = (const CWPSTRUCT *)lparam;
        if (call->message == message)
            act(call->hwnd, call->wParam, call->lParam);
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}
