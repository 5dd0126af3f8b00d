/*
 * Reads, writes and selects text in edit fields, sending the messages that suit a plain edit or a
 * rich edit control. Rich edit text goes through UTF-16 when the owning window's encoding is 2,
 * otherwise through the code page of that window's font. Selections are in the control's own
 * positions, which can differ from byte offsets, so code that works on bytes converts with the two
 * position functions. Control code insertion builds on these functions for the focused field.
 */
#include "display/editctl.h"

#include <windows.h>
#include <richedit.h>

#include <cstdlib>
#include <cstring>

#include "core/options.h"
#include "core/resstr.h"
#include "core/text.h"
#include "core/utf8.h"
#include "dialogs/ask.h"
#include "dialogs/services.h"
#include "display/findtext.h"
#include "display/font.h"
#include "display/services.h"
#include "events/services.h"
#include "extensions/services.h"
#include "app/childwin.h"
#include "win/window.h"

int editbox_change_guard = 0;
// Null while a control code is being inserted, then the field that took it. colour_popup_caret
// goes with it and holds the caret read back afterwards.
HWND colour_popup_edit = nullptr;
int colour_popup_caret = 0;

namespace {

// Tries the parent, then the grandparent, so the edit part of a combo box still finds its window.
// Null when neither is a known window, which callers must expect.
Window *owner_of(HWND control)
{
    HWND parent = GetParent(control);
    Window *w = win_find_by_hwnd(parent);
    if (!w)
        w = win_find_by_hwnd(GetParent(parent));
    return w;
}

bool utf8_window(HWND control)
{
    Window *w = owner_of(control);
    return w && w->encoding == 2;
}

UINT font_codepage(HWND control)
{
    Window *w = owner_of(control);
    int cp = w ? win_font_codepage(w) : 0;
    return cp > 0 ? (UINT)cp : CP_ACP;
}

int cap_plain(int position)
{
    return position > EDIT_PLAIN_CAP ? EDIT_PLAIN_CAP : position;
}

}  // namespace

// Returns 1 for a plain edit, 2 for a rich edit, else 0, without regard to case. While
// win_rich_edit_in_use() is false the rich class yields 0, and edit_kind_of then treats it as
// plain.
int edit_class_kind(const char *name)
{
    if (!name)
        return 0;
    if (!lstrcmpiA(name, "Edit"))
        return 1;
    if (!lstrcmpiA(name, "RichEdit20A") && win_rich_edit_in_use())
        return 2;
    return 0;
}

int combo_class_kind(const char *name)
{
    if (!name)
        return 0;
    if (!lstrcmpiA(name, "ComboBox"))
        return 1;
    if (!lstrcmpiA(name, "ComboBoxEx32"))
        return 2;
    return 0;
}

// An explicit kind skips the class lookup. Detection ends in plain for a class it does not know,
// so callers need to handle just two kinds.
int edit_kind_of(HWND control, int kind)
{
    if (kind != EDIT_KIND_DETECT)
        return kind == EDIT_KIND_RICH ? EDIT_KIND_RICH : EDIT_KIND_PLAIN;
    char cls[64] = "";
    GetClassNameA(control, cls, sizeof cls);
    return edit_class_kind(cls) == 2 ? EDIT_KIND_RICH : EDIT_KIND_PLAIN;
}

// The as_utf16 flag matters only for a rich edit in a UTF-8 window. The terminator is not counted,
// so a buffer needs one more.
int edit_get_text_length(HWND control, int kind, int *length, int as_utf16)
{
    int n = 0;
    if (control) {
        if (edit_kind_of(control, kind) == EDIT_KIND_RICH) {
            GETTEXTLENGTHEX g = {GTL_PRECISE | GTL_NUMBYTES, as_utf16 && utf8_window(control) ? 1200u : font_codepage(control)};
            LRESULT r = SendMessageA(control, EM_GETTEXTLENGTHEX, (WPARAM)&g, 0);
            n = r == E_INVALIDARG ? 0 : (int)r;
            // GTL_NUMBYTES counts bytes, so 10 bytes of UTF-16 become 5 units.
            if (g.codepage == 1200 && n > 0)
                n /= 2;
        } else {
            n = (int)SendMessageA(control, WM_GETTEXTLENGTH, 0, 0);
        }
    }
    if (n < 0)
        n = 0;
    if (length)
        *length = n;
    return n;
}

// Stores at most size - 1 bytes plus a terminator and returns the stored length. If the UTF-16
// read fails to allocate or convert, the code page read takes over, and an empty result there
// falls through to GetWindowTextA.
int edit_get_text(HWND control, int kind, char *buffer, int size)
{
    if (!buffer || size < 1)
        return 0;
    std::memset(buffer, 0, size);
    if (!control)
        return 0;
    if (edit_kind_of(control, kind) == EDIT_KIND_RICH) {
        if (utf8_window(control)) {
            int units = 0;
            edit_get_text_length(control, EDIT_KIND_RICH, &units, 1);
            size_t bytes = ((size_t)units + 1) * sizeof(WCHAR);
            WCHAR *wide = (WCHAR *)std::calloc(1, bytes);
            if (wide) {
                GETTEXTEX g = {(DWORD)bytes, GT_DEFAULT, 1200, nullptr, nullptr};
                SendMessageA(control, EM_GETTEXTEX, (WPARAM)&g, (LPARAM)wide);
                char *utf8 = utf16_to_utf8_dup((const utf16_t *)wide, -1);
                std::free(wide);
                if (utf8) {
                    lstrcpynA(buffer, utf8, size);
                    std::free(utf8);
                    return lstrlenA(buffer);
                }
            }
        }
        GETTEXTEX g = {(DWORD)size, GT_DEFAULT, font_codepage(control), nullptr, nullptr};
        SendMessageA(control, EM_GETTEXTEX, (WPARAM)&g, (LPARAM)buffer);
        buffer[size - 1] = 0;
        if (buffer[0])
            return lstrlenA(buffer);
    }
    GetWindowTextA(control, buffer, size);
    buffer[size - 1] = 0;
    return lstrlenA(buffer);
}

int edit_set_text(HWND control, int kind, const char *text)
{
    if (!control)
        return 0;
    EditGuard guard;
    if (!text)
        text = "";
    if (edit_kind_of(control, kind) != EDIT_KIND_RICH)
        return (int)SendMessageA(control, WM_SETTEXT, 0, (LPARAM)text);
    // An empty event mask keeps the rich edit from notifying its parent while the text is
    // replaced, so it must be set again before returning.
    LRESULT mask = SendMessageA(control, EM_SETEVENTMASK, 0, 0);
    LRESULT r = 0;
    bool done = false;
    if (utf8_window(control) && utf8_classify(text) == 2) {
        utf16_t *wide = utf8_to_utf16_dup(text, -1);
        if (wide) {
            SETTEXTEX s = {ST_DEFAULT, 1200};
            r = SendMessageA(control, EM_SETTEXTEX, (WPARAM)&s, (LPARAM)wide);
            std::free(wide);
            // 1 means success. Zero leaves done false, so the code page attempt below still runs;
            // any other value is followed by WM_SETTEXT and ends the attempts.
            if (r == 1)
                done = true;
            else if (r != 0) {
                r = SendMessageA(control, WM_SETTEXT, 0, (LPARAM)text);
                done = true;
            }
        }
    }
    if (!done) {
        SETTEXTEX s = {ST_DEFAULT, font_codepage(control)};
        r = SendMessageA(control, EM_SETTEXTEX, (WPARAM)&s, (LPARAM)text);
        if (r != 1)
            r = SendMessageA(control, WM_SETTEXT, 0, (LPARAM)text);
    }
    // A mask that was zero comes back as ENM_CHANGE, so change notifications are on afterwards.
    SendMessageA(control, EM_SETEVENTMASK, 0, mask ? mask : ENM_CHANGE);
    return (int)r;
}

// Pairs with edit_restore. kept is raised last and stays 0 for a null control, which makes a later
// restore do nothing.
void edit_keep(HWND control, int kind, EditKept *k)
{
    k->kept = 0;
    k->text.clear();
    if (!control)
        return;
    // A UTF-16 unit can take three bytes of UTF-8.
    int units = 0, bytes = 0;
    edit_get_text_length(control, kind, &units, 1);
    edit_get_text_length(control, kind, &bytes, 0);
    // Takes the larger estimate plus a terminator: 4 units and 4 bytes give 4 * 3 + 1 = 13.
    int size = (units * 3 > bytes ? units * 3 : bytes) + 1;
    k->text.assign((size_t)size, '\0');
    edit_get_text(control, kind, &k->text[0], size);
    k->text.resize(std::strlen(k->text.c_str()));
    edit_get_selection(control, kind, &k->sel_start, &k->sel_end);
    k->kept = 1;
}

void edit_restore(HWND control, int kind, const EditKept &k)
{
    if (!control || !k.kept)
        return;
    EditGuard guard;
    // Text goes first, because the saved positions refer to it and setting text moves the
    // selection.
    edit_set_text(control, kind, k.text.c_str());
    edit_set_selection(control, kind, k.sel_start, k.sel_end);
}

// The result is that of the scroll message, so it does not tell whether the selection was
// accepted.
int edit_set_selection(HWND control, int kind, int start, int end)
{
    if (!control)
        return 0;
    if (edit_kind_of(control, kind) == EDIT_KIND_RICH) {
        CHARRANGE cr = {start, end};
        SendMessageA(control, EM_EXSETSEL, 0, (LPARAM)&cr);
    } else {
        // Only large positions are capped: 0, -1 still selects everything.
        SendMessageA(control, EM_SETSEL, (WPARAM)cap_plain(start), (LPARAM)cap_plain(end));
    }
    return (int)SendMessageA(control, EM_SCROLLCARET, 0, 0);
}

namespace {

// The code page of a rich edit control's bytes when its characters can take two of them.
UINT double_byte_codepage(HWND control)
{
    UINT cp = font_codepage(control);
    CPINFO info;
    return GetCPInfo(cp, &info) && info.MaxCharSize > 1 ? cp : 0;
}

}  // namespace

int edit_pos_to_offset(HWND control, int kind, const char *text, int position)
{
    if (!text)
        return 0;
    const int length = (int)std::strlen(text);
    if (position < 0)
        position = 0;
    if (!control || edit_kind_of(control, kind) != EDIT_KIND_RICH)
        return position < length ? position : length;
    if (utf8_window(control))
        return utf8_offset_of_units(text, position);
    UINT cp = double_byte_codepage(control);
    if (!cp)
        return position < length ? position : length;
    // Each round steps over one character. With characters of one, two and one bytes, position 2
    // gives offset 1 + 2 = 3. Testing the next byte keeps a lead byte at the very end from
    // stepping past the terminator.
    int i = 0;
    for (int chars = 0; i < length && chars < position; chars++)
        i += IsDBCSLeadByteEx(cp, (BYTE)text[i]) && text[i + 1] ? 2 : 1;
    return i;
}

int edit_offset_to_pos(HWND control, int kind, const char *text, int offset)
{
    if (!text)
        return 0;
    const int length = (int)std::strlen(text);
    if (offset < 0)
        offset = 0;
    if (offset > length)
        offset = length;
    if (!control || edit_kind_of(control, kind) != EDIT_KIND_RICH)
        return offset;
    if (utf8_window(control))
        return utf8_units_before(text, offset);
    UINT cp = double_byte_codepage(control);
    if (!cp)
        return offset;
    // An offset inside a two-byte character counts it whole: with characters of one, two and one
    // bytes, offsets 2 and 3 both give position 2.
    int chars = 0;
    for (int i = 0; i < offset; chars++)
        i += IsDBCSLeadByteEx(cp, (BYTE)text[i]) && text[i + 1] ? 2 : 1;
    return chars;
}

int edit_get_selection(HWND control, int kind, int *start, int *end)
{
    int s = 0, e = 0;
    if (control) {
        if (edit_kind_of(control, kind) == EDIT_KIND_RICH) {
            CHARRANGE cr = {0, 0};
            SendMessageA(control, EM_EXGETSEL, 0, (LPARAM)&cr);
            s = cr.cpMin;
            e = cr.cpMax;
        } else {
            DWORD a = 0, b = 0;
            // The pointers deliver full positions; the message's return value packs them into 16
            // bits each.
            SendMessageA(control, EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
            s = (int)a;
            e = (int)b;
        }
    }
    if (s < 0)
        s = 0;
    if (e < 0)
        e = 0;
    if (start)
        *start = s;
    if (end)
        *end = e;
    return e > s ? e - s : 0;
}

// The rich message takes the position in lParam, the plain one in wParam. Lines count from zero.
int edit_line_from_char(HWND control, int kind, int position, int *line)
{
    int n = 0;
    if (control)
        n = (int)SendMessageA(control, edit_kind_of(control, kind) == EDIT_KIND_RICH ? EM_EXLINEFROMCHAR : EM_LINEFROMCHAR,
                              edit_kind_of(control, kind) == EDIT_KIND_RICH ? 0 : (WPARAM)position,
                              edit_kind_of(control, kind) == EDIT_KIND_RICH ? (LPARAM)position : 0);
    if (line)
        *line = n;
    return n;
}

int edit_set_limit(HWND control, int kind, int limit)
{
    if (!control)
        return 0;
    if (edit_kind_of(control, kind) == EDIT_KIND_RICH)
        SendMessageA(control, EM_EXLIMITTEXT, 0, (LPARAM)limit);
    else
        SendMessageA(control, EM_LIMITTEXT, (WPARAM)cap_plain(limit), 0);
    return 1;
}

// Inserts at the caret when nothing is selected. FALSE means the change cannot be undone. If the
// UTF-16 conversion fails, the bytes are sent as they are.
void edit_replace_selection(HWND control, int kind, const char *text)
{
    if (!control)
        return;
    if (edit_kind_of(control, kind) == EDIT_KIND_RICH && utf8_window(control) && utf8_classify(text) == 2) {
        utf16_t *wide = utf8_to_utf16_dup(text, -1);
        if (wide) {
            SendMessageW(control, EM_REPLACESEL, FALSE, (LPARAM)wide);
            std::free(wide);
            return;
        }
    }
    SendMessageA(control, EM_REPLACESEL, FALSE, (LPARAM)text);
}

// ---- Control codes -----------------------------------------------------------------------

namespace {

// 1 when an edit field under this parent takes formatted text.
bool takes_codes(HWND parent)
{
    if (!parent)
        return false;
    if (win_find_by_hwnd(parent))
        return true;
    if (parent == editor_hwnd || parent == find_window_dialog || parent == find_editor_dialog)
        return true;
    // The registered ask box and channel central type into fields of their own.
    if ((ask_box_hwnd && parent == ask_box_hwnd) || (chancentral_dialog && parent == chancentral_dialog))
        return true;
    for (ScriptDialog *d = script_dialogs; d; d = d->next)
        if (d->hwnd && (d->hwnd == parent || IsChild(d->hwnd, parent)))
            return true;
    return false;
}

}  // namespace

// Returns 1 when the insertion ran. A focus that is no edit field beeps; a read-only field or
// unsuitable parent is refused silently.
int editbox_insert_control_code(int code)
{
    HWND focus = GetFocus();
    char cls[64] = "";
    if (focus)
        GetClassNameA(focus, cls, sizeof cls);
    if (!focus || !edit_class_kind(cls)) {
        sound_error_beep(0);
        return 0;
    }
    if (GetWindowLongPtrA(focus, GWL_STYLE) & ES_READONLY)
        return 0;
    HWND parent = GetParent(focus);
    char pcls[64] = "";
    GetClassNameA(parent, pcls, sizeof pcls);
    // The edit part's parent is the combo box itself, so the window to check is one level up.
    if (combo_class_kind(pcls))
        parent = GetParent(parent);
    if (!takes_codes(parent))
        return 0;
    colour_popup_edit = nullptr;
    if (code == CODE_COLOUR && option_get(OPT_CTRL_K_POPUP))
        colour_popup_open(focus, 1);
    const int kind = edit_kind_of(focus, EDIT_KIND_DETECT);
    int start = 0, end = 0;
    const int selected = edit_get_selection(focus, kind, &start, &end);
    const char one[2] = {(char)code, 0};
    if (!selected) {
        // Holding Shift inserts the code twice with the caret between them: from 4, the codes sit
        // at 4 and 5 and the caret at 5.
        const bool twice = GetKeyState(VK_SHIFT) < 0;
        edit_replace_selection(focus, kind, twice ? std::string(2, (char)code).c_str() : one);
        edit_set_selection(focus, kind, start + 1, start + 1);
    } else if (code != CODE_COLOUR) {
        // The opening code shifts the rest by one. A selection from 2 to 5 gets codes at 2 and 6,
        // with the caret at 7, after the closing one.
        edit_set_selection(focus, kind, start, start);
        edit_replace_selection(focus, kind, one);
        edit_set_selection(focus, kind, end + 1, end + 1);
        edit_replace_selection(focus, kind, one);
        edit_set_selection(focus, kind, end + 2, end + 2);
    } else {
        // Working from the end keeps start valid. For 2 to 5 the codes go in at 5, then at 2, and
        // the caret rests at 3, right after the opening code.
        edit_set_selection(focus, kind, end, end);
        edit_replace_selection(focus, kind, one);
        edit_set_selection(focus, kind, start, start);
        edit_replace_selection(focus, kind, one);
        edit_set_selection(focus, kind, start + 1, start + 1);
    }
    // Read back from the control, which may not have placed the caret exactly where asked.
    edit_get_selection(focus, kind, &start, nullptr);
    colour_popup_edit = focus;
    colour_popup_caret = start;
    return 1;
}
