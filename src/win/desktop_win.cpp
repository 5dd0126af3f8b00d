// Clipboard, icons, the administrator test and the desktop queries on Win32.
#include <windows.h>
#include <richedit.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>

#include "core/encoding.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/options.h"
#include "core/process.h"
#include "core/sysutil.h"
#include "core/text.h"
#include "core/utf8.h"
#include "win/desktop.h"
#include "win/hooks.h"
#include "win/window.h"
#include "win/winlookup.h"

namespace {

char *dup_block(const char *text, size_t length)
{
    char *copy = (char *)calloc(length + 10, 1);
    if (copy)
        memcpy(copy, text, length);
    return copy;
}

// Walks the formats now on the clipboard, so the clipboard must be open. The number of a
// registered format is not a fixed constant, hence the search by name. Predefined formats have no
// registered name, GetClipboardFormatNameA gives 0 for them, and they are passed over. The result
// is 0 when no rich text is there.
UINT rich_text_format()
{
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) {
        char name[64];
        if (GetClipboardFormatNameA(f, name, sizeof name) > 0 && lstrcmpiA(name, "Rich Text Format") == 0)
            return f;
    }
    return 0;
}

// Plain text of a text put through a hidden rich-edit control; null when it comes out empty.
char *plain_through_rich_edit(HWND edit, const char *text)
{
    // A rich-edit control reads text that starts as RTF as markup, so reading the window text back
    // yields the words without the formatting.
    SendMessageA(edit, WM_SETTEXT, 0, (LPARAM)text);
    int length = GetWindowTextLengthA(edit);
    if (length <= 0)
        return nullptr;
    char *out = (char *)calloc((size_t)length + 10, 1);
    // The count given to GetWindowTextA includes the terminator, hence length + 1. The block has
    // 10 spare bytes, so this stays inside it.
    if (out && GetWindowTextA(edit, out, length + 1) <= 0) {
        free(out);
        return nullptr;
    }
    return out;
}

// Needs the clipboard open. The handle stays the clipboard's own, so it is unlocked but not freed.
// The caller gets a separate copy, which stays valid after CloseClipboard and is released with
// free.
char *clipboard_ansi_copy()
{
    HANDLE h = GetClipboardData(CF_TEXT);
    const char *p = h ? (const char *)GlobalLock(h) : nullptr;
    if (!p)
        return nullptr;
    char *copy = dup_block(p, strlen(p));
    GlobalUnlock(h);
    return copy;
}

// Compares the pointer with the list entries before reading anything through it, so a pointer to a
// record no longer in the list is not followed. A record still listed must also have an existing
// window.
bool is_live_record(Window *window)
{
    for (Window *w = win_list; w; w = w->next)
        if (w == window)
            return IsWindow(w->hwnd) != 0;
    return false;
}

// Places bytes on the (open, emptied) clipboard in a new shareable block.
int put_block(UINT format, const void *data, size_t bytes)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes);
    if (!block)
        return 0;
    void *p = GlobalLock(block);
    memcpy(p, data, bytes);
    GlobalUnlock(block);
    // On success the system owns the block and it must not be freed here. Only a refused block
    // still belongs to this function.
    if (!SetClipboardData(format, block)) {
        GlobalFree(block);
        return 0;
    }
    return 1;
}

HWND clipboard_owner() { return app_frame_hwnd && IsWindow(app_frame_hwnd) ? app_frame_hwnd : nullptr; }

}  // namespace

// Kind 1 tries the rich text first and falls back to CF_TEXT. Kind 2 reads only the Unicode text,
// returns it as UTF-8 and has no ANSI fallback. Other kinds read CF_TEXT. The result is null when
// nothing was read; otherwise the caller owns it.
char *clipboard_get_text(int kind)
{
    if (!OpenClipboard(clipboard_owner()))
        return nullptr;
    char *result = nullptr;
    HWND helper = nullptr;
    // The window class RichEdit20A exists only while its library is loaded, so without the library
    // kind 1 goes straight to the ANSI text.
    if (kind == 1 && app_libraries[LIB_RICHED20]) {
        UINT rtf = rich_text_format();
        HANDLE h = rtf ? GetClipboardData(rtf) : nullptr;
        const char *rich = h ? (const char *)GlobalLock(h) : nullptr;
        if (rich) {
            helper = CreateWindowExA(0, "RichEdit20A", "", WS_CHILD, 0, 0, 0, 0, app_frame_hwnd, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
            if (helper) {
                // The text mode can be changed only while the control is empty, so this comes
                // before any text is put in.
                SendMessageA(helper, EM_SETTEXTMODE, TM_RICHTEXT, 0);
                SendMessageA(helper, EM_EXLIMITTEXT, 0, 512000);
                result = plain_through_rich_edit(helper, rich);
                // Rich text that comes out empty is replaced by the clipboard's ANSI text, put
                // through the same control.
                if (!result) {
                    char *ansi = clipboard_ansi_copy();
                    if (ansi) {
                        result = plain_through_rich_edit(helper, ansi);
                        free(ansi);
                    }
                }
            }
            GlobalUnlock(h);
        }
    }
    if (!result && kind != 2)
        result = clipboard_ansi_copy();
    if (kind == 2) {
        HANDLE h = GetClipboardData(CF_UNICODETEXT);
        const wchar_t *w = h ? (const wchar_t *)GlobalLock(h) : nullptr;
        if (w) {
            result = utf16_to_utf8_dup(w, -1);
            GlobalUnlock(h);
        }
    }
    if (helper)
        DestroyWindow(helper);
    CloseClipboard();
    return result;
}

// Only kind 0 depends on the language setting: with g_lang_utf above 0 it becomes 2. Kinds 1 and 2
// come back unchanged.
int clipboard_shown_kind(int kind)
{
    return kind == 0 && g_lang_utf > 0 ? 2 : kind;
}

// Converts the text first and opens the clipboard afterwards, so a failed conversion returns 0
// with the old contents untouched. Null counts as empty text. Empty text without append leaves the
// clipboard emptied and returns 1.
int clipboard_set_text(Window *window, const char *text, int append)
{
    if (!text)
        text = "";
    // The caller may hold a record whose window has gone. The active window then takes its place,
    // since the encoding and the font's code page are read from the record below.
    if (!is_live_record(window))
        window = win_find_by_hwnd(win_get_active_hwnd());
    if (!window)
        return 0;

    // Unicode unless the system is of the 9x family or its wide-character calls do not work.
    WCHAR probe[2];
    // Converts a single letter as a trial. Working wide-character support must report exactly one
    // unit.
    const bool wide_works = MultiByteToWideChar(CP_ACP, 0, "a", 1, probe, 2) == 1;
    utf16_t *wide = nullptr;
    if (os_9x_level == 0 && wide_works && *text) {
        // Text the program shows as UTF-8 (the window's encoding or the global option) goes
        // out as what the user saw.
        if ((window->encoding != 0 || g_lang_utf > 0) && utf8_classify(text) == 2) {
            wide = utf8_to_utf16_dup(text, -1);
        } else {
            int codepage = win_hooks.font_codepage(window);
            // The first call only measures and the second fills the block. The extra zeroed unit
            // is the terminator, which the length from strlen does not cover. A second count that
            // differs from the first discards the result.
            int units = cp_to_utf16(codepage, text, (int)strlen(text), nullptr, 0);
            if (units > 0) {
                wide = (utf16_t *)calloc((size_t)units + 1, sizeof(utf16_t));
                if (wide && cp_to_utf16(codepage, text, (int)strlen(text), wide, units) != units) {
                    free(wide);
                    wide = nullptr;
                }
            }
        }
        if (!wide)
            return 0;
    }

    if (!OpenClipboard(clipboard_owner())) {
        free(wide);
        return 0;
    }
    int ok = 1;
    // Appending onto a clipboard without Unicode text sends the new text as ANSI text.
    if (wide && append && !IsClipboardFormatAvailable(CF_UNICODETEXT)) {
        free(wide);
        wide = nullptr;
    }
    if (wide) {
        // Counts units without the terminator. With old text "ab" and new text "cde", units goes
        // from 3 to 5, and put_block receives 6 units, the last being the zero left by calloc.
        size_t units = wcslen(wide);
        wchar_t *joined = wide;
        if (append) {
            // The clipboard's own Unicode text goes first; without one the new text stands alone.
            HANDLE h = GetClipboardData(CF_UNICODETEXT);
            const wchar_t *old = h ? (const wchar_t *)GlobalLock(h) : nullptr;
            if (old) {
                size_t old_units = wcslen(old);
                joined = (wchar_t *)calloc(old_units + units + 1, sizeof(wchar_t));
                if (joined) {
                    memcpy(joined, old, old_units * sizeof(wchar_t));
                    memcpy(joined + old_units, wide, units * sizeof(wchar_t));
                    units += old_units;
                } else {
                    joined = wide;
                }
                GlobalUnlock(h);
            }
        }
        // Emptying frees the clipboard's blocks, so the old text must be joined and unlocked
        // before this line.
        EmptyClipboard();
        ok = put_block(CF_UNICODETEXT, joined, (units + 1) * sizeof(wchar_t));
        // joined may be the same pointer as wide, which is freed at the end. Freeing it here as
        // well would release it twice.
        if (joined != wide)
            free(joined);
    } else {
        char *joined = nullptr;
        if (append) {
            // Takes a copy rather than a locked pointer because EmptyClipboard below destroys the
            // original.
            char *old = clipboard_ansi_copy();
            if (old) {
                size_t a = strlen(old), b = strlen(text);
                joined = (char *)calloc(a + b + 1, 1);
                if (joined) {
                    memcpy(joined, old, a);
                    memcpy(joined + a, text, b);
                }
                free(old);
            }
        }
        const char *out = joined ? joined : text;
        EmptyClipboard();
        // For empty text no block is placed. The clipboard just stays empty and ok keeps its 1.
        if (*out)
            ok = put_block(CF_TEXT, out, strlen(out) + 1);
        free(joined);
    }
    CloseClipboard();
    free(wide);
    return ok;
}

// Keeps *index when listbox_row_visible accepts the row and sets it to -1 otherwise. Without a
// list box the value is left as it was. The height of item 0 stands for all rows, so the test
// suits lists with rows of equal height.
void listbox_index_visible(Window *window, int top, int *index)
{
    if (!index || !window || !window->listHwnd)
        return;
    RECT client;
    GetClientRect(window->listHwnd, &client);
    int item = (int)SendMessageA(window->listHwnd, LB_GETITEMHEIGHT, 0, 0);
    if (!listbox_row_visible(top, *index, client.bottom - client.top, item))
        *index = -1;
}

namespace {

// Carries the search through EnumResourceNamesA, which hands its address back to icon_group_proc
// as the LONG_PTR parameter. wanted is zero-based, and id means something only when found is true.
struct IconGroupSearch {
    int wanted;
    int seen;
    WORD id;
    bool found;
};

BOOL CALLBACK icon_group_proc(HMODULE, LPCSTR, LPSTR name, LONG_PTR param)
{
    IconGroupSearch *s = (IconGroupSearch *)param;
    // Groups named by a string are neither matched nor counted. With groups "MAIN", 5 and 9 and
    // wanted 1, group 5 is number 0 and group 9 is the match, so id becomes 9.
    if (!IS_INTRESOURCE(name))
        return TRUE;
    if (s->seen++ == s->wanted) {
        s->id = (WORD)(ULONG_PTR)name;
        s->found = true;
        // FALSE ends the enumeration, so id cannot be overwritten by a later group.
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// With no file, index is a resource identifier in the program itself. With a file, index is first
// a zero-based position among its icon groups. If that yields nothing, the file is tried as an
// icon file, then through ExtractIconExA and last through ExtractIconA. Null means every attempt
// failed.
HICON icon_load(const char *file, int index, int flags)
{
    int size = icon_size_for_flags(flags, GetSystemMetrics(SM_CXICON));
    if (!file || !*file)
        return (HICON)LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(index), IMAGE_ICON, size, size, 0);
    HICON icon = nullptr;
    // Mapping the module as data gives access to its resources without running its start-up code.
    HMODULE module = LoadLibraryExA(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module) {
        IconGroupSearch s = {index, 0, 0, false};
        EnumResourceNamesA(module, (LPCSTR)RT_GROUP_ICON, icon_group_proc, (LONG_PTR)&s);
        if (s.found) {
            char name[16];
            // LoadImageA reads a name of the form "#9" as the integer identifier 9.
            wsprintfA(name, "#%u", (unsigned)s.id);
            icon = (HICON)LoadImageA(module, name, IMAGE_ICON, size, size, 0);
        }
        // The icon was loaded without LR_SHARED, so it is a separate object and outlives the
        // module.
        FreeLibrary(module);
    }
    if (!icon)
        icon = (HICON)LoadImageA(nullptr, file, IMAGE_ICON, size, size, LR_LOADFROMFILE);
    if (!icon && (flags & 3)) {
        HICON large = nullptr, small = nullptr;
        // Bit 1 of flags asks for the small icon and bit 2 for the large one. For flags 3 both are
        // extracted, the large one is returned and the small one is destroyed below. With neither
        // bit set this step is skipped.
        if (ExtractIconExA(file, index, (flags & 2) ? &large : nullptr, (flags & 1) ? &small : nullptr, 1) > 0) {
            icon = (flags & 2) ? large : small;
            // Both sizes asked for: the one not returned is not kept.
            HICON unused = icon == large ? small : large;
            if (unused && unused != icon)
                DestroyIcon(unused);
        }
    }
    if (!icon) {
        HICON extracted = ExtractIconA(GetModuleHandleA(nullptr), file, (UINT)index);
        // ExtractIconA returns 1, not a handle, for a file that cannot hold icons, and null when
        // it finds none. Both are filtered out here.
        if ((UINT_PTR)extracted > 1)
            icon = extracted;
    }
    return icon;
}

namespace {

// Derives the edge from the difference between the whole monitor and its work area. It returns -1
// when the monitor cannot be queried, so the caller can go on to its next source.
int edge_of_monitor(HMONITOR monitor)
{
    MONITORINFO mi;
    mi.cbSize = sizeof mi;
    if (!monitor || !GetMonitorInfoA(monitor, &mi))
        return -1;
    return taskbar_edge_from_rects(mi.rcMonitor, mi.rcWork);
}

}  // namespace

// The bits of flags choose the sources, tried in a fixed order: 1 the monitor under the mouse, 2
// the frame's monitor, 4 the shell's own answer. The first result of 0 or more wins. The shell's
// edges are numbered 0 left, 1 top, 2 right, 3 bottom, and -1 means no source knew.
int desktop_taskbar_edge(int flags)
{
    if (flags & 1) {
        POINT mouse;
        GetCursorPos(&mouse);
        int edge = edge_of_monitor(MonitorFromPoint(mouse, MONITOR_DEFAULTTONEAREST));
        if (edge >= 0)
            return edge;
    }
    if ((flags & 2) && app_frame_hwnd) {
        int edge = edge_of_monitor(MonitorFromWindow(app_frame_hwnd, MONITOR_DEFAULTTONEAREST));
        if (edge >= 0)
            return edge;
    }
    if (flags & 4) {
        APPBARDATA abd;
        memset(&abd, 0, sizeof abd);
        abd.cbSize = sizeof abd;
        if (SHAppBarMessage(ABM_GETTASKBARPOS, &abd)) {
            switch (abd.uEdge) {
            case ABE_LEFT: return 0;
            case ABE_TOP: return 1;
            case ABE_RIGHT: return 2;
            case ABE_BOTTOM: return 3;
            default: break;
            }
        }
    }
    return -1;
}

// Goes through the top-level windows from front to back and returns the first non-zero verdict of
// fullscreen_window_answer. Only the monitor of the frame counts, or that of the desktop window
// when there is no frame. 0 means no such window, or no monitor data.
int desktop_fullscreen_app()
{
    HMONITOR monitor = MonitorFromWindow(app_frame_hwnd ? app_frame_hwnd : GetDesktopWindow(), MONITOR_DEFAULTTONEAREST);
    MONITORINFO mi;
    mi.cbSize = sizeof mi;
    if (!GetMonitorInfoA(monitor, &mi))
        return 0;
    int taskbar_exists = FindWindowA("Shell_TrayWnd", nullptr) != nullptr;
    HWND desktop = GetDesktopWindow();
    HWND foreground = GetForegroundWindow();
    HWND w = GetTopWindow(nullptr);
    // Windows can open, close or change order during the walk, and GetWindow may then lead round
    // in a circle. The limit of 1000 steps ensures an end.
    for (int n = 0; w && n < 1000; n++, w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == desktop)
            break;
        char cls[64];
        GetClassNameA(w, cls, sizeof cls);
        // Reaching the taskbar, the desktop or the Program Manager window ends the search, because
        // whatever follows lies behind it.
        if (lstrcmpiA(cls, "Shell_TrayWnd") == 0)
            break;
        if (lstrcmpiA(cls, "PROGMAN") == 0) {
            char title[64];
            GetWindowTextA(w, title, sizeof title);
            if (lstrcmpA(title, "Program Manager") == 0)
                break;
        }
        if (!IsWindowVisible(w) || IsIconic(w))
            continue;
        LONG style = GetWindowLongA(w, GWL_STYLE);
        LONG ex = GetWindowLongA(w, GWL_EXSTYLE);
        RECT r;
        GetWindowRect(w, &r);
        // WS_CAPTION consists of two style bits, one of them the plain border, so the whole mask
        // is compared. A window with only a border does not count as having a caption.
        int answer = fullscreen_window_answer(r, mi.rcMonitor, (ex & WS_EX_TOPMOST) != 0, w == foreground,
                                              taskbar_exists, IsZoomed(w) != 0, (style & WS_CAPTION) == WS_CAPTION);
        if (answer)
            return answer;
    }
    return 0;
}

// Op 0 returns 1 only if the animation was on and has been turned off, and 2 if there was nothing
// to do. Op 1 turns it on without looking at the earlier state, so a caller that wants to restore
// the setting should use it only after op 0 returned 1.
int ui_window_animation(int op)
{
    ANIMATIONINFO ai;
    ai.cbSize = sizeof ai;
    if (op == 0) {
        if (!SystemParametersInfoA(SPI_GETANIMATION, sizeof ai, &ai, 0) || !ai.iMinAnimate)
            return 2;
        ai.iMinAnimate = 0;
        // The final 0 changes the setting for the running session without writing it to the user's
        // profile.
        SystemParametersInfoA(SPI_SETANIMATION, sizeof ai, &ai, 0);
        return 1;
    }
    if (op == 1) {
        ai.iMinAnimate = 1;
        SystemParametersInfoA(SPI_SETANIMATION, sizeof ai, &ai, 0);
        return 1;
    }
    return 2;
}

int dlg_control_text(HWND dialog, int control_id, char *out)
{
    if (!out)
        return 0;
    buf_clear(out, BUF_PATH);
    HWND control = GetDlgItem(dialog, control_id);
    if (!control)
        return 0;
    // A composite control such as a combo box keeps its text in a child window, so the first child
    // is read when there is one. For a control filled by dlg_show_path that child is the hidden
    // holder, which gives the full path instead of the shortened one.
    HWND child = GetWindow(control, GW_CHILD);
    return GetWindowTextA(child ? child : control, out, BUF_PATH_CAP + 1);
}

namespace {

bool frame_hidden_or_minimised()
{
    return !app_frame_hwnd || IsIconic(app_frame_hwnd) || !IsWindowVisible(app_frame_hwnd);
}

RECT frame_monitor_work()
{
    HMONITOR m = MonitorFromWindow(app_frame_hwnd ? app_frame_hwnd : GetDesktopWindow(), MONITOR_DEFAULTTONEAREST);
    MONITORINFO mi;
    mi.cbSize = sizeof mi;
    // The size of the primary screen is the answer when the monitor cannot be queried.
    RECT r = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoA(m, &mi))
        r = mi.rcWork;
    return r;
}

RECT monitor_work_of(HWND window)
{
    HMONITOR m = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    MONITORINFO mi;
    mi.cbSize = sizeof mi;
    RECT r = frame_monitor_work();
    if (GetMonitorInfoA(m, &mi))
        r = mi.rcWork;
    return r;
}

}  // namespace

// Picks an anchor window for the mode, lets several conditions override that choice, gathers the
// measurements in a DialogPlacement and leaves the arithmetic to dlg_place_compute. The overrides
// run in order, so a later one beats an earlier one. Returns 1 when the dialog was moved.
int dlg_place(HWND dialog, int mode)
{
    if (!dialog)
        return 0;
    HWND parent = GetParent(dialog);
    if (!parent)
        parent = win_hooks.modal_owner();
    if (!parent)
        parent = GetWindow(dialog, GW_OWNER);

    HWND anchor;
    switch (mode) {
    case 4:
        anchor = parent;
        break;
    case 5:
    case 6:
        anchor = win_get_active_hwnd();
        // With no active window the dialog is placed as mode 1 against its parent.
        if (!anchor) {
            anchor = parent;
            mode = 1;
        }
        break;
    case 7:
        // Mode 7 works from the mouse and skips the anchor checks below, so a null anchor is
        // allowed here. The frame's monitor then supplies the work area.
        anchor = frame_hidden_or_minimised() ? nullptr : app_frame_hwnd;
        break;
    default:
        anchor = app_frame_hwnd;
        break;
    }
    // A parent named by the hook replaces the anchor of every mode, 7 included, and turns the mode
    // into 1.
    if (HWND own = win_hooks.dialog_parent(dialog)) {
        anchor = own;
        mode = 1;
    }
    int parent_is_options = parent && parent == win_hooks.options_dialog();
    // This comes after the hook and therefore wins over it. The control with identifier 102 is the
    // anchor if it exists, else the options dialog itself.
    if (parent_is_options) {
        HWND page = GetDlgItem(parent, 102);
        anchor = page ? page : parent;
        mode = 1;
    }
    bool desktop = false;
    if (mode != 7) {
        // An MDI child keeps its own window state while the frame is minimised, so the frame has
        // to be asked separately before the child can serve as anchor.
        bool mdi_child = anchor && (GetWindowLongA(anchor, GWL_EXSTYLE) & WS_EX_MDICHILD);
        if (!anchor || !IsWindow(anchor) || IsIconic(anchor) || !IsWindowVisible(anchor) ||
            (mdi_child && frame_hidden_or_minimised())) {
            desktop = true;
            mode = 1;
        }
    }

    DialogPlacement p;
    memset(&p, 0, sizeof p);
    p.mode = mode;
    RECT dr;
    GetWindowRect(dialog, &dr);
    p.width = dr.right - dr.left;
    p.height = dr.bottom - dr.top;
    p.parent_is_options = parent_is_options;
    // An unusable anchor is replaced by the work area of the frame's monitor, so GetWindowRect is
    // called only on a window that passed the checks.
    if (desktop || mode == 7 || !anchor)
        p.anchor = frame_monitor_work();
    else
        GetWindowRect(anchor, &p.anchor);
    p.work = desktop || !anchor ? frame_monitor_work() : monitor_work_of(anchor);
    p.frame_border_x = GetSystemMetrics(SM_CXFRAME);
    p.frame_border_y = GetSystemMetrics(SM_CYFRAME);
    p.caption_height = GetSystemMetrics(SM_CYCAPTION);
    // In the other cases menu_height keeps the 0 from memset.
    if (anchor == app_frame_hwnd && option_get(OPT_MENUBAR_SHOWN))
        p.menu_height = GetSystemMetrics(SM_CYMENU);
    GetCursorPos(&p.mouse);
    // -1 tells the computation that no toolbar takes part. Only mode 3 with a visible toolbar and
    // a frame changes it.
    p.toolbar_side = -1;
    HWND toolbar = mode == 3 ? win_hooks.toolbar() : nullptr;
    if (toolbar && IsWindowVisible(toolbar) && app_frame_hwnd) {
        GetWindowRect(toolbar, &p.toolbar);
        // The side the user docked it on: a short bar says nothing reliable by its shape.
        int side = option_get(OPT_TOOLBAR_SIDE);
        // Only 0 to 3 are valid sides. A stored 7, for example, is treated as 1.
        p.toolbar_side = side >= 0 && side <= 3 ? side : 1;
    }
    if (mode == 7) {
        // Asks the mouse's monitor first and then the shell. The frame's monitor is left out
        // because this mode follows the mouse.
        p.taskbar_edge = desktop_taskbar_edge(1 | 4);
        HMONITOR m = MonitorFromPoint(p.mouse, MONITOR_DEFAULTTONEAREST);
        MONITORINFO mi;
        mi.cbSize = sizeof mi;
        p.mouse_work = GetMonitorInfoA(m, &mi) ? mi.rcWork : frame_monitor_work();
    }
    POINT at = dlg_place_compute(p);
    const int placed = SetWindowPos(dialog, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
    // Runs whether or not the move succeeded.
    win_hooks.placement_done();
    return placed;
}

// Adds up 1 for visible, 2 for minimised and 4 for maximised, so a visible maximised window gives
// 5. 0 can mean a missing window or a hidden one in its normal size.
int desktop_window_state(HWND window)
{
    if (!window || !IsWindow(window))
        return 0;
    return (IsWindowVisible(window) ? 1 : 0) | (IsIconic(window) ? 2 : 0) | (IsZoomed(window) ? 4 : 0);
}

// The low word holds the horizontal unit and the high word the vertical one.
long desktop_dialog_base_units()
{
    return GetDialogBaseUnits();
}
