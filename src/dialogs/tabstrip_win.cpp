// Page switching and the strip of tabs drawn over hidden labels.
#include <windows.h>

#include <cstring>

#include "core/resstr.h"
#include "dialogs/services.h"
#include "dialogs/tabstrip.h"
#include "display/colour.h"
#include "display/editctl.h"
#include "events/services.h"
#include "extensions/services.h"
#include "net/services.h"
#include "app/theme.h"

namespace {

// The controls of the page shown last, and the dialog they belong to.
HWND tabstrip_cache[TAB_CACHE_CONTROLS];
// Only the first tabstrip_cache_count entries are valid. Handles past that are left over from an
// earlier run of controls.
int tabstrip_cache_count = 0;
// One cache serves all the dialogs that use these functions, so hiding may rely on it only when
// the owner matches. Otherwise the run is searched for again by id.
HWND tabstrip_cache_owner = nullptr;

// Drawing objects of one repaint.
HFONT tabstrip_font = nullptr;
// Face, shadow and light are created for a repaint and deleted by tabstrip_free_gdi. The black pen
// is a stock object, which is only forgotten.
HPEN tabstrip_pen_face = nullptr, tabstrip_pen_shadow = nullptr, tabstrip_pen_light = nullptr;
HPEN tabstrip_pen_black = nullptr;

int tabstrip_system_active(HWND dialog)
{
    return theme_is_active(dialog);
}

typedef HANDLE(WINAPI *TabOpenTheme)(HWND, const wchar_t *);
typedef HRESULT(WINAPI *TabDrawTheme)(HANDLE, HDC, int, int, const RECT *, const RECT *);
typedef HRESULT(WINAPI *TabCloseTheme)(HANDLE);

// The theme functions are looked up in a uxtheme.dll that is already loaded. If the library, one
// of its functions or the theme data is missing, nothing is drawn. The theme handle lives for one
// call only.
void tabstrip_system_draw(HWND dialog, HDC dc, int part, int state, const RECT *rect, const RECT *clip)
{
    HMODULE ux = GetModuleHandleA("uxtheme.dll");
    if (!ux)
        return;
    auto open = (TabOpenTheme)(void *)GetProcAddress(ux, "OpenThemeData");
    auto draw = (TabDrawTheme)(void *)GetProcAddress(ux, "DrawThemeBackground");
    auto close = (TabCloseTheme)(void *)GetProcAddress(ux, "CloseThemeData");
    if (!open || !draw || !close)
        return;
    HANDLE theme = open(dialog, L"Tab");
    if (!theme)
        return;
    draw(theme, dc, part, state, rect, clip);
    close(theme);
}

const TabThemeSeam tabstrip_system_seam = {tabstrip_system_active, tabstrip_system_draw};
const TabThemeSeam *tabstrip_theme = &tabstrip_system_seam;

// Bounds the index by the array's capacity, not by the pages filled in. Callers that need a real
// page also compare with tabstrip_count.
int tabstrip_clamp(int index)
{
    return index < 0 || index >= TAB_PAGES_MAX ? 0 : index;
}

// Stops at the first record without a window. The bound also ends the count when all TAB_PAGES_MAX
// records are filled and no end record follows.
int tabstrip_count(const TabPage *pages)
{
    int n = 0;
    while (n < TAB_PAGES_MAX && pages[n].window)
        ++n;
    return n;
}

// A child's window rectangle in the dialog's client coordinates.
RECT tabstrip_child_rect(HWND dialog, HWND child)
{
    RECT r = {};
    GetWindowRect(child, &r);
    // A RECT is laid out as two POINTs, so a count of 2 converts both corners in one call.
    MapWindowPoints(nullptr, dialog, (POINT *)&r, 2);
    return r;
}

// Returns 0 and leaves the rectangle unset when the dialog has no frame 102, so callers must test
// the result before using it.
int tabstrip_area(HWND dialog, RECT *area)
{
    HWND frame = GetDlgItem(dialog, 102);
    if (!frame)
        return 0;
    *area = tabstrip_child_rect(dialog, frame);
    return 1;
}

int tabstrip_is_script_dialog(HWND dialog)
{
    for (ScriptDialog *d = script_dialogs; d; d = d->next)
        if (d->hwnd == dialog)
            return 1;
    return 0;
}

// The right end of the room for tabs: the scroll bar while it exists, else the area's edge.
int tabstrip_limit(HWND dialog, const RECT &area)
{
    // tabstrip_layout creates control 103 when the tabs overflow and destroys it when they fit
    // again, so its mere existence tells which limit applies.
    HWND bar = GetDlgItem(dialog, 103);
    return bar ? tabstrip_child_rect(dialog, bar).left : area.right;
}

void tabstrip_cache_add(HWND control)
{
    if (tabstrip_cache_count < TAB_CACHE_CONTROLS)
        tabstrip_cache[tabstrip_cache_count++] = control;
}

}  // namespace

void tabstrip_set_theme_seam(const TabThemeSeam *seam)
{
    // The pointer is kept, not the structure, so a seam passed in must outlive its use.
    tabstrip_theme = seam ? seam : &tabstrip_system_seam;
}

// Hiding a page turns "Sa&ve" into the same text with code 1 in place of the ampersand, and
// showing it turns that back. Only the first match changes, and a text without one is not set
// again.
void control_toggle_mnemonic(HWND control, int restore)
{
    char text[BUF_LINE];
    if (!GetWindowTextA(control, text, BUF_LINE_CAP + 1))
        return;
    char *at = strchr(text, restore ? '\x01' : '&');
    if (!at)
        return;
    *at = restore ? '&' : '\x01';
    SetWindowTextA(control, text);
}

// Returns 1 for controls whose text the mnemonic switch must leave alone: five fixed ids of the
// options dialog, and edit controls that hold text, where an ampersand is content and not an
// access key.
int tabstrip_keeps_text(HWND dialog, HWND control, int id)
{
    if (dialog && dialog == options_dialog_hwnd) {
        for (int kept : {283, 342, 408, 523, 525})
            if (id == kept)
                return 1;
    }
    char kind[32] = "";
    GetClassNameA(control, kind, sizeof kind);
    return edit_class_kind(kind) && GetWindowTextLengthA(control) > 0;
}

void tabstrip_show_page(HWND dialog, int show, TabPage *pages, int index)
{
    // Lets a dialog fill in its pages, and receive selection messages meanwhile, without controls
    // being shown or moved.
    if (!pages[0].pages_active)
        return;
    index = tabstrip_clamp(index);
    const TabPage &page = pages[index];
    if (!show) {
        // When the cache belongs to this dialog, the controls shown last are hidden and the index
        // plays no part. The page's ids are searched only if another dialog has used the cache
        // since.
        if (tabstrip_cache_owner != dialog) {
            tabstrip_cache_count = 0;
            for (int i = 0; i < TAB_CACHE_CONTROLS; ++i) {
                HWND c = GetDlgItem(dialog, page.first_id + i);
                // A page's ids must be consecutive: the first missing one ends the run, and
                // controls after the gap are not touched.
                if (!c)
                    break;
                tabstrip_cache_add(c);
            }
        }
        for (int i = 0; i < tabstrip_cache_count; ++i) {
            HWND c = tabstrip_cache[i];
            ShowWindow(c, SW_HIDE);
            RECT r = tabstrip_child_rect(dialog, c);
            // The repainted area is a little larger than the control: one spanning x 100 to 200
            // invalidates 98 to 204. This also clears what is drawn just outside its edges.
            r.left -= 2;
            r.top -= 2;
            r.bottom += 2;
            r.right += 4;
            InvalidateRect(dialog, &r, TRUE);
            // A hidden page must not answer to its access keys.
            if (!tabstrip_keeps_text(dialog, c, GetDlgCtrlID(c)))
                control_toggle_mnemonic(c, 0);
        }
        tabstrip_cache_owner = dialog;
        // Paints at once, so the hidden page is erased before the caller shows the next one.
        UpdateWindow(dialog);
        return;
    }

    // Showing always collects the run afresh, because the cache may hold another page or another
    // dialog's controls.
    tabstrip_cache_count = 0;
    RECT box = {};
    for (int i = 0; i < TAB_PAGE_CONTROLS; ++i) {
        int id = page.first_id + i;
        HWND c = GetDlgItem(dialog, id);
        if (!c)
            break;
        tabstrip_cache_add(c);
        if (!tabstrip_keeps_text(dialog, c, id))
            control_toggle_mnemonic(c, 1);
        RECT r = tabstrip_child_rect(dialog, c);
        // The box grows to enclose the whole run, so the page is centred as one block and its
        // controls keep their distances from each other.
        if (i == 0)
            box = r;
        else
            UnionRect(&box, &box, &r);
    }
    RECT area;
    if (tabstrip_cache_count && tabstrip_area(dialog, &area)) {
        // Distance that centres the box in the area, measured from where the controls stand now.
        // With an area of 10 to 310, a box of 50 to 250 and no offset, it is 10 + 50 - 50 = 10,
        // giving 60 to 260. Showing the page again gives 0, so it does not drift.
        int dx = area.left + page.x_offset + ((area.right - area.left) - (box.right - box.left)) / 2 - box.left;
        int dy = area.top + page.y_offset + ((area.bottom - area.top) - (box.bottom - box.top)) / 2 - box.top;
        for (int i = 0; i < tabstrip_cache_count; ++i) {
            RECT r = tabstrip_child_rect(dialog, tabstrip_cache[i]);
            SetWindowPos(tabstrip_cache[i], nullptr, r.left + dx, r.top + dy, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    const int options = dialog && dialog == options_dialog_hwnd;
    // Controls become visible only after the whole run has moved, so a page that was hidden does
    // not flash up in its old place.
    for (int i = 0; i < tabstrip_cache_count; ++i) {
        HWND c = tabstrip_cache[i];
        int id = GetDlgCtrlID(c);
        // This control keeps the visibility it has. It is still in the cache, so it moves with the
        // page and is hidden with it.
        if (options && id == 127)
            continue;
        // The enabled state is worked out anew at each showing, so it follows whether the library
        // is loaded at that moment.
        if (options && id == 186)
            EnableWindow(c, ssl_library_loaded() ? TRUE : FALSE);
        if (options && id == 496)
            EnableWindow(c, edit_class_kind("RichEdit20A") == 2 ? TRUE : FALSE);
        // Shows the control without activating it, so switching pages does not take the focus from
        // the list.
        ShowWindow(c, SW_SHOWNA);
    }
    tabstrip_cache_owner = dialog;
    UpdateWindow(dialog);
}

// With keep set, the current page is shown again without asking the list. Otherwise the list's
// selection becomes current, the old page is hidden and the new one shown.
void tabstrip_select(HWND dialog, int keep, TabPage *pages, int *current)
{
    if (IsIconic(dialog))
        return;
    *current = tabstrip_clamp(*current);
    if (!keep) {
        int selected = (int)SendDlgItemMessageA(dialog, 101, LB_GETCURSEL, 0, 0);
        // No selection (a negative result) or an index past the filled pages only beeps, and the
        // page on view stays.
        if (selected < 0 || selected >= tabstrip_count(pages)) {
            sound_error_beep(0);
            return;
        }
        // The new page is current before the old one hides: hiding repaints the dialog, and
        // its paint must not take the old page for the one shown (the address book shows the
        // Users page's picture area while that page is current).
        const int leaving = *current;
        *current = selected;
        tabstrip_show_page(dialog, 0, pages, leaving);
    }
    tabstrip_show_page(dialog, 1, pages, *current);
    UpdateWindow(dialog);
    // The strip is drawn after the page, so that the raised tab matches the new current index.
    if (pages[0].custom_tabs) {
        tabstrip_draw(dialog, pages, *current);
        UpdateWindow(dialog);
    }
}

void tabstrip_set_selection(HWND list, int index)
{
    HWND parent = GetParent(list);
    // The focus moves only inside the active window, so a selection made by the program does not
    // pull the user out of another one.
    if (parent && GetActiveWindow() == parent)
        SetFocus(list);
    SendMessageA(list, LB_SETCURSEL, (WPARAM)index, 0);
    // A list box does not report a selection set with LB_SETCURSEL, so the notification is sent by
    // hand. It is sent, not posted, so the parent has handled it on return.
    if (parent)
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), (LPARAM)list);
}

// Handles list 101's notifications. A selection change switches the page, and a change of focus
// only redraws the strip, since the focus rectangle depends on it.
void tabstrip_on_notify(HWND dialog, int code, TabPage *pages, int *current)
{
    *current = tabstrip_clamp(*current);
    if (code == LBN_SELCHANGE) {
        if (pages[0].custom_tabs) {
            // Layout comes first because it may scroll the strip to the new selection, and the
            // drawing inside tabstrip_select reads the labels' new positions.
            tabstrip_layout(dialog, pages, 1);
            tabstrip_select(dialog, 0, pages, current);
        } else {
            // Choosing the page already shown stops here, which avoids hiding and showing it
            // again.
            if ((int)SendDlgItemMessageA(dialog, 101, LB_GETCURSEL, 0, 0) == *current)
                return;
            tabstrip_select(dialog, 0, pages, current);
        }
    }
    if (code == LBN_SELCHANGE || code == LBN_SETFOCUS || code == LBN_KILLFOCUS)
        tabstrip_draw(dialog, pages, *current);
}

// Returns 1 when the point, in client coordinates, hit a tab, and 0 otherwise. The labels are
// hidden and get no clicks themselves, so their rectangles are tested here.
int tabstrip_on_click(HWND dialog, POINT point, TabPage *pages, int *current)
{
    *current = tabstrip_clamp(*current);
    RECT area;
    // Labels scrolled out to the left keep rectangles outside the area, and this test keeps clicks
    // there from reaching them.
    if (!tabstrip_area(dialog, &area) || point.x < area.left || point.x > area.right)
        return 0;
    HWND list = GetDlgItem(dialog, 101);
    for (int i = 0; i < TAB_PAGES_MAX && pages[i].window; ++i) {
        RECT r = tabstrip_child_rect(dialog, pages[i].window);
        // A tab is drawn somewhat higher than its label, so the upper edge is extended.
        r.top -= 2;
        if (!PtInRect(&r, point))
            continue;
        const int active = GetActiveWindow() == dialog;
        if (i != (int)SendMessageA(list, LB_GETCURSEL, 0, 0)) {
            // In a script dialog the selection is sent through the parent as a notification, and
            // the page switch is left to its handler. Other dialogs set the list silently and
            // switch here.
            if (tabstrip_is_script_dialog(dialog)) {
                tabstrip_set_selection(list, i);
                return 1;
            }
            if (active && GetFocus() != list)
                SetFocus(list);
            SendMessageA(list, LB_SETCURSEL, (WPARAM)i, 0);
            tabstrip_select(dialog, 0, pages, current);
        } else if (active) {
            SetFocus(list);
        }
        tabstrip_draw(dialog, pages, *current);
        return 1;
    }
    return 0;
}

// Places the hidden labels side by side, adds or removes the scroll bar, and settles which tab is
// leftmost. Drawing and clicking take their positions from these labels, so this must run before
// them when captions or the area change.
void tabstrip_layout(HWND dialog, TabPage *pages, int keep_selection_visible)
{
    if (IsIconic(dialog))
        return;
    RECT area;
    if (!tabstrip_area(dialog, &area))
        return;
    HDC dc = GetDC(dialog);
    if (!dc)
        return;
    tabstrip_create_gdi(dc);
    if (!tabstrip_font) {
        tabstrip_free_gdi();
        ReleaseDC(dialog, dc);
        return;
    }
    HGDIOBJ old = SelectObject(dc, tabstrip_font);
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    const int overhang = tm.tmOverhang;
    auto text_width = [&](const char *t) {
        SIZE s = {};
        GetTextExtentPoint32A(dc, t, (int)strlen(t), &s);
        // The overhang that GDI adds for synthesised fonts is taken off, and the width is held at
        // zero or more.
        return s.cx - overhang > 0 ? s.cx - overhang : 0;
    };
    const int n = tabstrip_count(pages);
    // Room added to each caption, split between its two sides when the text is centred.
    const int spare = text_width("WW");
    int left[TAB_PAGES_MAX], width[TAB_PAGES_MAX];

    // Lays the tabs out from the area's left edge. The offset shifts only the windows, while left
    // and width keep unscrolled values, so a second pass finds the same overflow. With the area at
    // 10, spare 20 and captions 30, 40 and 30 wide, the tabs start at 13, 66 and 129, with widths
    // 50, 60 and 50.
    auto pass = [&](int offset) {
        int cursor = area.left;
        int overflow = 0;
        for (int i = 0; i < n; ++i) {
            left[i] = cursor + 3;
            width[i] = text_width(pages[i].caption) + spare;
            if (left[i] + width[i] + 2 >= area.right)
                overflow = 1;
            RECT r = tabstrip_child_rect(dialog, pages[i].window);
            MoveWindow(pages[i].window, left[i] - offset, r.top, width[i], r.bottom - r.top, FALSE);
            cursor = left[i] + width[i];
        }
        HWND bar = GetDlgItem(dialog, 103);
        if (overflow && n) {
            // Created with no size and placed just below, so a new bar and an existing one follow
            // the same path.
            if (!bar)
                bar = CreateWindowExA(0, "ScrollBar", "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, dialog, (HMENU)103,
                                      (HINSTANCE)GetWindowLongPtrA(dialog, GWLP_HINSTANCE), nullptr);
            RECT label = tabstrip_child_rect(dialog, pages[0].window);
            const int arrows = 2 * GetSystemMetrics(SM_CXHSCROLL);
            // The bar is two arrows wide and ends on the area's right edge: with 17-pixel arrows
            // and an edge at 300, it starts at 267 and covers pixels 267 to 300.
            if (bar)
                MoveWindow(bar, area.right + 1 - arrows, label.top - 4, arrows, label.bottom - label.top + 3, TRUE);
        } else if (bar) {
            DestroyWindow(bar);
        }
    };

    // An unscrolled pass must come first: it fills left and width, and creates or destroys the bar
    // that tabstrip_limit looks for below.
    pass(0);
    int &first = pages[0].first_visible;
    if (n && (keep_selection_visible || first > 0)) {
        const int limit = tabstrip_limit(dialog, area);
        // The band scrolled to start at tab k ends at this x.
        auto end_from = [&](int k, int last) { return left[last] + width[last] - (left[k] - left[0]); };
        // Finds the earliest starting tab from which the last one still fits. With the tabs above
        // and a limit of 150, starting at tab 1 ends at 179 - 53 = 126 and fits, while starting at
        // tab 0 ends at 179 and does not, so k is 1.
        int k = n - 1;
        while (k > 0 && end_from(k - 1, n - 1) + 2 < limit)
            --k;
        // Scrolling further than k would only leave empty room after the last tab.
        if (k > 0 && k < first)
            first = k;
        if (keep_selection_visible) {
            int s = (int)SendDlgItemMessageA(dialog, 101, LB_GETCURSEL, 0, 0);
            if (s >= 0 && s < n) {
                // Scrolls right one tab at a time until the selected tab fits before the limit. It
                // stops at the selection itself, so a tab wider than the strip cannot push it out
                // to the left.
                while (first < s && end_from(first, s) + 2 >= limit)
                    ++first;
                // A selection left of the first visible tab scrolls the strip back to it.
                if (first > s)
                    first = s;
            }
        }
        // The stored value may come from a time when there were more tabs.
        if (first < 0 || first >= n)
            first = 0;
        // With tab 1 first, the offset is 66 - 13 = 53. Tab 1 moves to 13 and tab 0 to -40, where
        // the drawing skips it.
        const int offset = left[first] - left[0];
        if (offset > 0)
            pass(offset);
    }
    // The font must be out of the device context before it is deleted.
    SelectObject(dc, old);
    tabstrip_free_gdi();
    ReleaseDC(dialog, dc);
}

void tabstrip_create_gdi(HDC dc)
{
    // Releases what an earlier call created, since the handles are about to be overwritten.
    tabstrip_free_gdi();
    LOGFONTA lf = {};
    // Eight points in pixels: at 96 dots per inch, 8 * 96 / 72 gives 10. The negative sign asks
    // for character height without internal leading.
    lf.lfHeight = -(8 * GetDeviceCaps(dc, LOGPIXELSY) / 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    strcpy(lf.lfFaceName, "MS Shell Dlg");
    tabstrip_font = CreateFontIndirectA(&lf);
    tabstrip_pen_face = CreatePen(PS_SOLID, 1, colour_system[SYSCOLOUR_BUTTON_FACE]);
    tabstrip_pen_shadow = CreatePen(PS_SOLID, 1, colour_system[SYSCOLOUR_BUTTON_SHADOW]);
    tabstrip_pen_light = CreatePen(PS_SOLID, 1, colour_system[SYSCOLOUR_BUTTON_HIGHLIGHT]);
    tabstrip_pen_black = (HPEN)GetStockObject(BLACK_PEN);
}

// Each handle is cleared after deletion, so a second call in a row deletes nothing. Objects must
// not be selected into a device context at this point.
void tabstrip_free_gdi()
{
    for (HPEN *pen : {&tabstrip_pen_face, &tabstrip_pen_shadow, &tabstrip_pen_light}) {
        if (*pen)
            DeleteObject(*pen);
        *pen = nullptr;
    }
    tabstrip_pen_black = nullptr;
    if (tabstrip_font)
        DeleteObject(tabstrip_font);
    tabstrip_font = nullptr;
}

namespace {

// LineTo leaves out the end pixel, so callers pass one more where the corner must be filled.
void tabstrip_line(HDC dc, HPEN pen, int x1, int y1, int x2, int y2)
{
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
}

// Draws one tab around its label's rectangle. It relies on the pens and font that tabstrip_draw
// has created.
void tabstrip_draw_tab(HWND dialog, HDC dc, const TabPage *pages, int index, int selected, const RECT &area,
                       int limit, int themed)
{
    const TabPage &page = pages[index];
    RECT r = tabstrip_child_rect(dialog, page.window);
    r.left -= 2;
    r.right += 1;
    r.top -= 4;
    r.bottom -= 2;
    // Skips tabs scrolled out to the left and those starting past the limit. One that starts
    // before the limit is drawn in full, even if it reaches under the scroll bar.
    if (r.left < area.left - 2 || r.left > limit)
        return;
    if (themed) {
        RECT t = r;
        if (selected) {
            t.left -= 1;
            t.top -= 1;
            t.bottom += 3;
        }
        const int part = selected && (page.flags & TAB_FIRST) ? TAB_PART_ITEM_LEFT_EDGE : TAB_PART_ITEM;
        tabstrip_theme->draw(dialog, dc, part, selected ? TAB_STATE_SELECTED : TAB_STATE_NORMAL, &t, nullptr);
    } else if (!selected) {
        tabstrip_line(dc, tabstrip_pen_light, r.left, r.bottom, r.left, r.top);
        tabstrip_line(dc, tabstrip_pen_light, r.left, r.top, r.right, r.top);
        tabstrip_line(dc, tabstrip_pen_black, r.right, r.top, r.right, r.bottom);
        tabstrip_line(dc, tabstrip_pen_shadow, r.right - 1, r.top + 1, r.right - 1, r.bottom);
    } else {
        // Raised and open at the bottom, where it merges into the page frame.
        RECT s = {r.left - 1, r.top - 2, r.right + 3, r.bottom + 3};
        HBRUSH face = CreateSolidBrush(colour_system[SYSCOLOUR_BUTTON_FACE]);
        FillRect(dc, &s, face);
        DeleteObject(face);
        // The side line of the first or last tab runs 4 pixels further down, to join the frame's
        // vertical edge there.
        const int left_end = page.flags & TAB_FIRST ? s.bottom + 4 : s.bottom;
        const int right_end = page.flags & TAB_LAST ? s.bottom + 4 : s.bottom;
        tabstrip_line(dc, tabstrip_pen_light, s.left, left_end, s.left, s.top);
        tabstrip_line(dc, tabstrip_pen_light, s.left, s.top, s.right, s.top);
        tabstrip_line(dc, tabstrip_pen_black, s.right, s.top, s.right, right_end);
        tabstrip_line(dc, tabstrip_pen_shadow, s.right - 1, s.top + 1, s.right - 1, right_end);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour_system[SYSCOLOUR_BUTTON_TEXT]);
    HGDIOBJ old = SelectObject(dc, tabstrip_font);
    char text[BUF_NAME + 8];
    RECT tr = r;
    if (selected) {
        // The selected caption sits 2 pixels higher than the others, which makes its tab look
        // raised.
        OffsetRect(&tr, 0, 1);
        buf_copy(text, sizeof text, page.caption);
        if (!themed) {
            SetBkMode(dc, OPAQUE);
            SetBkColor(dc, colour_system[SYSCOLOUR_BUTTON_FACE]);
        }
    } else {
        OffsetRect(&tr, 2, 3);
        snprintf(text, sizeof text, "   %s   ", page.caption);
    }
    // DT_NOPREFIX draws an ampersand in a caption as it is, not as an underline.
    DrawTextA(dc, text, -1, &tr, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    if (selected && GetFocus() == GetDlgItem(dialog, 101)) {
        // DrawFocusRect inverts pixels, so drawing it twice would erase it. Here the tab beneath
        // it is freshly painted each time.
        RECT f = {r.left + 2, r.top + 2, r.right - 3, r.bottom - 3};
        SetBkColor(dc, colour_system[SYSCOLOUR_BUTTON_FACE]);
        SetTextColor(dc, colour_system[SYSCOLOUR_BUTTON_TEXT]);
        DrawFocusRect(dc, &f);
    }
}

}  // namespace

// Composes the strip in a bitmap and copies it in one step, which avoids flicker, then draws the
// rest of the frame directly. Nothing is drawn unless list 101 is visible and the first page asks
// for custom tabs.
void tabstrip_draw(HWND dialog, TabPage *pages, int current)
{
    HWND list = GetDlgItem(dialog, 101);
    if (!list || !IsWindowVisible(list) || pages[0].custom_tabs != 1)
        return;
    RECT area, client;
    if (!tabstrip_area(dialog, &area) || !GetClientRect(dialog, &client))
        return;
    const int n = tabstrip_count(pages);
    // An index past the filled pages draws the first tab as selected. Negative values are clamped
    // by the callers.
    current = current < n ? current : 0;
    HDC dc = GetDC(dialog);
    if (!dc)
        return;
    tabstrip_create_gdi(dc);
    const int editor = dialog == editor_hwnd;
    const int themed = tabstrip_theme->active(dialog);
    // The bitmap covers the dialog from its top to 5 pixels into the page area, which takes in the
    // frame's upper edge. The editor has no frame drawn, so its band ends at the area.
    const int width = client.right, height = editor ? area.top : area.top + 5;
    const int limit = tabstrip_limit(dialog, area);
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bitmap = width > 0 && height > 0 ? CreateCompatibleBitmap(dc, width, height) : nullptr;
    if (mem && bitmap) {
        HGDIOBJ old_bitmap = SelectObject(mem, bitmap);
        RECT band = {0, 0, width, height};
        HBRUSH face = CreateSolidBrush(colour_system[SYSCOLOUR_BUTTON_FACE]);
        FillRect(mem, &band, face);
        DeleteObject(face);
        // The page frame's top edge, left open under the selected tab.
        if (!editor && !themed) {
            tabstrip_line(mem, tabstrip_pen_light, area.left, area.top, area.right, area.top);
        } else if (!editor) {
            RECT pane = area;
            RECT top_band = {area.left, area.top, area.right, height};
            // The whole pane is passed with a clip, so its borders join up with the lower part
            // drawn later from the same height.
            tabstrip_theme->draw(dialog, mem, TAB_PART_PANE, TAB_STATE_NORMAL, &pane, &top_band);
        }
        // The selected tab is drawn last, because it is larger and must cover the edges of its
        // neighbours.
        for (int i = 0; i < n; ++i)
            if (i != current)
                tabstrip_draw_tab(dialog, mem, pages, i, 0, area, limit, themed);
        if (n)
            tabstrip_draw_tab(dialog, mem, pages, current, 1, area, limit, themed);
        int top = 0;
        if (n) {
            // Copying starts just above the selected label, so whatever the dialog shows higher up
            // is not overwritten.
            top = tabstrip_child_rect(dialog, pages[current].window).top - 5;
            top = top < 0 ? 0 : top;
        }
        int saved = SaveDC(dc);
        HWND bar = GetDlgItem(dialog, 103);
        if (bar) {
            RECT b = tabstrip_child_rect(dialog, bar);
            // Cuts the scroll bar out of the copy, so the strip is not painted over it.
            ExcludeClipRect(dc, b.left, b.top, b.right, b.bottom);
        }
        BitBlt(dc, area.left, top, area.right - area.left + 1, height - top, mem, area.left, top, SRCCOPY);
        RestoreDC(dc, saved);
        // The bitmap must be deselected before it can be deleted.
        SelectObject(mem, old_bitmap);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (mem)
        DeleteDC(mem);
    // The rest of the page frame.
    if (!editor && !themed) {
        tabstrip_line(dc, tabstrip_pen_light, area.left, area.top, area.left, area.bottom);
        // Runs one pixel past the bottom, to fill the corner that both lines would otherwise leave
        // open.
        tabstrip_line(dc, tabstrip_pen_black, area.right, area.top, area.right, area.bottom + 1);
        tabstrip_line(dc, tabstrip_pen_black, area.left, area.bottom, area.right, area.bottom);
        tabstrip_line(dc, tabstrip_pen_shadow, area.right - 1, area.top + 1, area.right - 1, area.bottom - 1);
        tabstrip_line(dc, tabstrip_pen_shadow, area.left + 1, area.bottom - 1, area.right - 1, area.bottom - 1);
    } else if (!editor) {
        RECT below = {area.left, height, area.right + 1, area.bottom + 1};
        tabstrip_theme->draw(dialog, dc, TAB_PART_PANE, TAB_STATE_NORMAL, &area, &below);
    }
    tabstrip_free_gdi();
    ReleaseDC(dialog, dc);
}

void tabstrip_paint(HWND dialog, TabPage *pages, int current)
{
    tabstrip_draw(dialog, pages, tabstrip_clamp(current));
}
