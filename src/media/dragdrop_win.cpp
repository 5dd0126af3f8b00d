// The drop target each channel, query and notify window registers, and what a drag over one
// does: the nick under the pointer is picked (the list scrolls near its ends), and a drop runs
// the file rules for the target.
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstring>
#include <new>

#include "core/text.h"
#include "irc/services.h"
#include "media/dragdrop.h"
#include "media/services.h"
#include "script/services.h"
#include "app/services.h"
#include "win/dlghelpers.h"
#include "win/window.h"

namespace {

// One per registered window; OLE holds it through the registration and our lock, the window
// record through its field. Released to 0 it frees itself.
struct DropTarget final : IDropTarget {
    // The starting reference belongs to the window record; dragdrop_attach gives it up on detach
    // or when registration fails.
    LONG count = 1;
    HWND hwnd;
    // Worked out in DragEnter and remembered, because OLE passes no data object to DragOver.
    int accept = 0;  // the data dragged offers a file list

    explicit DropTarget(HWND window) : hwnd(window) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
            *out = static_cast<IDropTarget *>(this);
            // The pointer handed out carries its own reference, which the caller must release.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)InterlockedIncrement(&count); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The new count is kept in a local because the object may already be deleted when it is
        // returned.
        LONG left = InterlockedDecrement(&count);
        if (!left)
            delete this;
        return (ULONG)left;
    }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject *data, DWORD keys, POINTL, DWORD *effect) override
    {
        FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        accept = data && data->QueryGetData(&format) == S_OK;
        if (!accept) {
            *effect = DROPEFFECT_NONE;
            return S_OK;
        }
        *effect = dragdrop_effect(keys, *effect);
        SetFocus(hwnd);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL, DWORD *effect) override
    {
        if (!accept) {
            *effect = DROPEFFECT_NONE;
            return S_OK;
        }
        *effect = dragdrop_effect(keys, *effect);
        dragdrop_on_drop(hwnd, nullptr);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        accept = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject *data, DWORD keys, POINTL, DWORD *effect) override
    {
        if (!accept || !data) {
            *effect = DROPEFFECT_NONE;
            return S_OK;
        }
        // OLE does not call DragLeave after a drop, so the flag is cleared here as well.
        accept = 0;
        FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium = {};
        if (data->GetData(&format, &medium) == S_OK) {
            if (GlobalLock(medium.hGlobal)) {
                // The rules run inside this call, while the memory is still locked; the medium is
                // released only afterwards, because the paths are read from it.
                dragdrop_on_drop(hwnd, (HANDLE)medium.hGlobal);
                GlobalUnlock(medium.hGlobal);
            }
            ReleaseStgMedium(&medium);
        }
        *effect = dragdrop_effect(keys, *effect);
        return S_OK;
    }
};

// Repeated hover notifications at the same place do nothing.
int hover_item = -1;
// Like hover_item, one value shared by the windows, not kept per window. It is in client
// coordinates of the window last hovered outside its list.
POINT hover_point = {-1, -1};

}  // namespace

// Registers or removes the window's drop target; 1 means the wanted state holds, so attaching
// twice or detaching a window without a target also answers 1. The record is checked first because
// its fields are read and changed here.
int dragdrop_attach(Window *window, int attach)
{
    if (!win_is_live_record(window))
        return 0;
    if (attach) {
        if (window->dropTarget)
            return 1;
        auto *target = new (std::nothrow) DropTarget(window->hwnd);
        if (!target)
            return 0;
        // The external lock keeps the object alive for OLE while it is registered; each path that
        // ends the registration has to undo it.
        CoLockObjectExternal(target, TRUE, FALSE);
        if (FAILED(RegisterDragDrop(window->hwnd, target))) {
            // OLE is not set up in this thread, or another target holds the window.
            CoLockObjectExternal(target, FALSE, TRUE);
            // Gives up the starting reference. The record's field was not set yet, so nothing
            // there points at the freed object.
            target->Release();
            return 0;
        }
        window->dropTarget = target;
        return 1;
    }
    if (IDropTarget *target = window->dropTarget) {
        // Registration goes first so that no new drag reaches the target, then the lock, then the
        // record's own reference, which may delete the object.
        RevokeDragDrop(window->hwnd);
        CoLockObjectExternal(target, FALSE, TRUE);
        target->Release();
        window->dropTarget = nullptr;
    }
    return 1;
}

int dragdrop_list_item_at(HWND list, int x, int y)
{
    RECT client;
    if (!GetClientRect(list, &client))
        return -1;
    int top = (int)SendMessageA(list, LB_GETTOPINDEX, 0, 0);
    int count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    POINT p = {x, y};
    // Rows run downward from the first visible one, so the search can stop at the first row that
    // passes the bottom edge. With 16-pixel rows and a client height of 100, six rows fit up to
    // 96; a point at y 98 lies on the cut-off seventh and gives -1.
    for (int i = top < 0 ? 0 : top; i < count; i++) {
        RECT r;
        if (SendMessageA(list, LB_GETITEMRECT, (WPARAM)i, (LPARAM)&r) == LB_ERR || r.top >= client.bottom)
            break;
        if (r.bottom > client.bottom)
            break;  // only partly shown
        if (PtInRect(&r, p))
            return i;
    }
    return -1;
}

// Hovering and dropping share the way to the item under the pointer. Hovering stops after moving
// the selection; a drop goes on to name the target, copy the paths and run the rules. A window
// without a valid connection ignores both.
void dragdrop_on_drop(HWND window, HANDLE files)
{
    RECT text;
    Window *w = win_get_text_rect(window, &text, 0);
    if (!w || !conn_is_valid(w->connection))
        return;
    const int hovering = files == nullptr;
    const int shift = GetKeyState(VK_SHIFT) < 0;
    POINT at;
    GetCursorPos(&at);
    HWND under = WindowFromPoint(at);
    if (!under)
        return;
    int item = -1;
    const int over_list = w->listHwnd && under == w->listHwnd;
    if (over_list) {
        ScreenToClient(w->listHwnd, &at);
        RECT client;
        GetClientRect(w->listHwnd, &client);
        if (hovering) {
            // With 16-pixel lines a pointer at y 5 is in the upper half of the first line. After
            // one step up that line covers 16 to 32, and y becomes 22, still inside it.
            int height = (int)SendMessageA(w->listHwnd, LB_GETITEMHEIGHT, 0, 0);
            // Near an end the list scrolls; the point stays on the line it was over.
            if (at.y < client.top + height / 2) {
                window_send_vscroll(w->listHwnd, SB_LINEUP);
                at.y += height + 1;
            } else if (at.y > client.bottom - height / 2) {
                window_send_vscroll(w->listHwnd, SB_LINEDOWN);
                at.y -= height + 1;
            }
        }
        item = dragdrop_list_item_at(w->listHwnd, at.x, at.y);
        // Only hovering may stop here: a drop usually lands on the item hovered last and must
        // still run.
        if (hovering && item == hover_item)
            return;
        hover_item = item;
    } else {
        ScreenToClient(w->hwnd, &at);
        if (hovering && at.x == hover_point.x && at.y == hover_point.y)
            return;
        hover_point = at;
    }

    // Stays empty when the drop hits no nick or the window is of another kind; dragdrop_run_files
    // then beeps and runs nothing.
    char target[BUF_LINE] = "";
    switch (w->kind) {
    case WIN_KIND_CHANNEL:
        if (over_list) {
            if (item >= 0) {
                // Index -1 clears the whole selection first, so the nick under the pointer ends up
                // as the only one selected when the target is read.
                SendMessageA(w->listHwnd, LB_SETSEL, FALSE, -1);
                SendMessageA(w->listHwnd, LB_SETSEL, TRUE, item);
                if (!hovering)
                    script_get_selected_item(w->hwnd, target, w->connection);
            }
        } else if (!hovering) {
            buf_copy(target, w->name);
        }
        break;
    case WIN_KIND_QUERY:
        if (!hovering)
            buf_copy(target, w->name);
        break;
    case WIN_KIND_NOTIFY:
        if (item >= 0) {
            // This list takes a single selection, so setting the current item replaces the former
            // one.
            SendMessageA(w->listHwnd, LB_SETCURSEL, (WPARAM)item, 0);
            if (!hovering)
                script_get_selected_item(w->hwnd, target, w->connection);
        }
        break;
    default:
        break;
    }
    if (hovering)
        return;

    HDROP drop = (HDROP)files;
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    int count = (int)DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    // If either allocation fails, list is null and taken stays 0, so the drop ends with the error
    // beep.
    char (*paths)[BUF_PATH] = count > 0 ? new (std::nothrow) char[count][BUF_PATH] : nullptr;
    const char **list = paths ? new (std::nothrow) const char *[count] : nullptr;
    int taken = 0;
    // Paths that cannot be read leave no gap: if the second of three fails, the third takes its
    // slot and taken is 2.
    if (list)
        for (int i = 0; i < count; i++)
            if (DragQueryFileA(drop, (UINT)i, paths[taken], BUF_PATH))
                list[taken] = paths[taken], taken++;
    // Saved before the rules run, since their script may close the window and w must not be used
    // after that.
    const HWND hwnd = w->hwnd;
    dragdrop_run_files(hwnd, w->connection, target, list, taken, shift);
    delete[] list;
    delete[] paths;
    // The rules ran script: the window is found again by its handle.
    if (Window *again = win_find_by_hwnd(hwnd)) {
        win_repaint(again->hwnd);
        SetFocus(again->hwnd);
    }
}

// Translates with the current keyboard state, so the A key gives 'a' or 'A' depending on Shift and
// Caps Lock. A key without a character, or a dead key waiting for the next one, gives 0.
int kbd_vkey_to_char(int vkey)
{
    BYTE state[256];
    if (!GetKeyboardState(state))
        return 0;
    WORD out = 0;
    UINT scan = MapVirtualKeyA((UINT)vkey, 0);
    int n = ToAscii((UINT)vkey, scan, state, &out, 0);
    if (n == 1)
        return out & 0xFF;
    // Two characters come back packed, the first in the low byte, when a stored accent could not
    // be joined with this key.
    if (n == 2)
        return out;
    return 0;
}
