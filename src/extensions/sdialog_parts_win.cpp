// Links, pictures, tab pages and check lists of script dialogs: the dialog paints links and
// pictures over hidden "Static" controls, shows one tab page at a time under the drawn
// strip, and keeps the check state of check and radio list items in their item data.
#include "extensions/sdialog_parts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files.h"
#include "core/process.h"
#include "core/resstr.h"
#include "dialogs/tabstrip.h"
#include "display/editctl.h"
#include "extensions/services.h"
#include "media/services.h"
#include "script/services.h"
#include "app/theme.h"
#include "win/desktop.h"
#include "win/dlghelpers.h"

// Keeps one runtime block for a script dialog, with linked lists of links, pictures and page
// members and a table of tab pages, and draws, hit-tests and switches those parts from it. While
// the dialog is built, sdialog_part_made adds each control to these lists; sdialog_parts_ready
// then sets the icon and shows the first page, and sdialog_runtime_free ends it all. For links and
// pictures the enabled flag of the Static control means "shown", so painting, hover and hit tests
// ask sdialog_painted_now and not the window's visibility. Check and radio lists need none of this
// block: they live in the list window's user data and item data.
constexpr UINT_PTR SDIALOG_HOVER_TIMER = 125;
constexpr int SDIALOG_HAND_CURSOR = 70;
constexpr COLORREF SDIALOG_LINK_COLOUR = RGB(0, 0, 155);

namespace {

// The id is the window id, not the script id. hover and was_hover hold the results of the last two
// hover tests, and sdialog_hit_id relies on hover. The window handle is only borrowed.
struct SdLink {
    HWND window;
    int id;
    int hover, was_hover;
    SdLink *next;
};

// An entry owns its bitmap or its icon, of which one at most is set; both null is an entry still
// waiting for a picture. index is -1 for a bitmap or an empty entry, which sdialog_picture_text
// uses to leave the number out.
struct DialogImage {
    DialogImage *next;
    HBITMAP bitmap;
    int key;
    char path[BUF_PATH];
    HICON icon;
    int index;
    int border;
    int clickable;
    int alignment;
    int size;
};

// Made only for controls that belong to a tab page. visible is what the script asked for, kept
// apart from what is on screen, so that a control hidden by the script stays hidden when its page
// comes back.
struct SdMember {
    HWND window;
    int id;
    int page;
    int visible;
    int painted;  // a link or picture: shown by painting, never as a window
    SdMember *next;
};

struct SdRuntime {
    SdLink *links;
    DialogImage *pictures;
    SdMember *members;
    // One entry longer than page_ids; the build fills at most TAB_PAGES_MAX entries and never the
    // last.
    TabPage pages[TAB_PAGES_MAX + 1];
    int page_ids[TAB_PAGES_MAX];
    int page_count;
    // A 0-based index into pages and page_ids, and also the item number in list 101, as both are
    // filled in the same order.
    int current;
    // Nonzero while the timer runs, so that repeated mouse moves do not start it again.
    int hover_timer;
    // The cursor from before the hand was shown; null means that nothing has to be put back.
    HCURSOR old_cursor;
    HFONT link_font;
};

// Creates the zeroed block on first use and gives null when memory runs out. Code that only asks
// or paints reads d->runtime directly instead, so a dialog without such parts never gets a block.
SdRuntime *sdialog_rt(ScriptDialog *d)
{
    if (!d->runtime)
        d->runtime = calloc(1, sizeof(SdRuntime));
    return (SdRuntime *)d->runtime;
}

COLORREF sdialog_face()
{
    return GetSysColor(COLOR_BTNFACE);
}

RECT sdialog_child_rect(HWND dialog, HWND child)
{
    RECT r{};
    GetWindowRect(child, &r);
    // With a null source window the points are taken as screen coordinates; the RECT is passed as
    // its two corner points, hence the count of 2.
    MapWindowPoints(nullptr, dialog, (POINT *)&r, 2);
    return r;
}

// Null means that the control is on no page. A null runtime is accepted, so callers can pass
// d->runtime unchecked.
SdMember *sdialog_member(SdRuntime *rt, HWND window)
{
    for (SdMember *m = rt ? rt->members : nullptr; m; m = m->next)
        if (m->window == window)
            return m;
    return nullptr;
}

SdLink *sdialog_link(ScriptDialog *d, int window_id)
{
    SdRuntime *rt = (SdRuntime *)d->runtime;
    for (SdLink *l = rt ? rt->links : nullptr; l; l = l->next)
        if (l->id == window_id)
            return l;
    return nullptr;
}

// Key 0 finds the dialog's own icon, so functions that take a control's id rule out 0 before they
// call this.
DialogImage *sdialog_find_icon(ScriptDialog *d, int key)
{
    SdRuntime *rt = (SdRuntime *)d->runtime;
    for (DialogImage *p = rt ? rt->pictures : nullptr; p; p = p->next)
        if (p->key == key)
            return p;
    return nullptr;
}

int sdialog_on_page(ScriptDialog *d, HWND window)
{
    return sdialog_control_on_current_tab(d, window);
}

// Whether a link or picture control is painted now.
int sdialog_painted_now(ScriptDialog *d, HWND window)
{
    // A hidden link or picture is a disabled Static control, and one on another page keeps its
    // flag but fails the page test. Both must hold, or parts of a page in the background would
    // show through.
    return window && IsWindowEnabled(window) && sdialog_on_page(d, window);
}

// The font is the dialog's own with an underline, made at the first call and kept until
// sdialog_runtime_free deletes it. Callers must not delete it.
HFONT sdialog_link_font(ScriptDialog *d)
{
    SdRuntime *rt = sdialog_rt(d);
    if (!rt)
        return nullptr;
    if (!rt->link_font) {
        LOGFONTA lf{};
        // A window that uses the system font answers WM_GETFONT with null; the stock GUI font then
        // supplies the description.
        HFONT base = (HFONT)SendMessageA(d->hwnd, WM_GETFONT, 0, 0);
        if (!base || !GetObjectA(base, sizeof lf, &lf))
            GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
        lf.lfUnderline = TRUE;
        rt->link_font = CreateFontIndirectA(&lf);
    }
    return rt->link_font;
}

UINT sdialog_link_align(HWND window)
{
    // The alignment of a static control is a value in the type bits, not a flag of its own, so it
    // has to be masked out and compared whole.
    LONG style = (LONG)GetWindowLongPtrA(window, GWL_STYLE) & SS_TYPEMASK;
    return style == SS_CENTER ? DT_CENTER : style == SS_RIGHT ? DT_RIGHT : DT_LEFT;
}

// The rectangle the text of a link covers inside its control (client coordinates); an empty
// text gives a 10 by 10 square at the control's origin.
RECT sdialog_link_text_rect(ScriptDialog *d, HWND window, const char *text)
{
    RECT box = sdialog_child_rect(d->hwnd, window);
    if (!text[0])
        return RECT{box.left, box.top, box.left + 10, box.top + 10};
    HDC dc = GetDC(d->hwnd);
    // DT_CALCRECT wraps at the width given here and sets the height. If no device context is to be
    // had, the height stays 0 and the link covers nothing.
    RECT calc{0, 0, box.right - box.left, 0};
    if (dc) {
        HGDIOBJ old = SelectObject(dc, sdialog_link_font(d));
        DrawTextA(dc, text, -1, &calc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
        SelectObject(dc, old);
        ReleaseDC(d->hwnd, dc);
    }
    int w = calc.right - calc.left, h = calc.bottom - calc.top;
    // A single word wider than the control widens the measured rectangle, and many lines may
    // exceed its height, so both are cut back to the control.
    if (w > box.right - box.left)
        w = box.right - box.left;
    if (h > box.bottom - box.top)
        h = box.bottom - box.top;
    UINT align = sdialog_link_align(window);
    // For a control from 20 to 120 and a text 60 wide, the left edge is 20 when left-aligned, 40
    // when centred and 60 when right-aligned. The hover area thus follows the drawn text.
    int left = align == DT_RIGHT ? box.right - w : align == DT_CENTER ? box.left + (box.right - box.left - w) / 2
                                                                       : box.left;
    return RECT{left, box.top, left + w, box.top + h};
}

// The buffer must hold BUF_LINE_CAP + 1 bytes. It is emptied first, so a failed read leaves an
// empty string.
void sdialog_link_text(HWND window, char *out)
{
    out[0] = 0;
    GetWindowTextA(window, out, BUF_LINE_CAP + 1);
}

void sdialog_draw_link(ScriptDialog *d, HDC dc, SdLink *l)
{
    char text[BUF_LINE];
    sdialog_link_text(l->window, text);
    RECT box = sdialog_child_rect(d->hwnd, l->window);
    RECT covered = sdialog_link_text_rect(d, l->window, text);
    // The band is as wide as the control but only as high as the text. Full width lets DrawTextA
    // apply the alignment and covers what stood beside the text.
    int w = box.right - box.left, h = covered.bottom - covered.top;
    if (w <= 0 || h <= 0 || !text[0])
        return;
    // Drawn off screen and copied in one step, so a redraw while the mouse moves does not flicker.
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    if (mem && bitmap) {
        HGDIOBJ old_bitmap = SelectObject(mem, bitmap);
        RECT r{0, 0, w, h};
        HBRUSH face = CreateSolidBrush(sdialog_face());
        FillRect(mem, &r, face);
        DeleteObject(face);
        HGDIOBJ old_font = SelectObject(mem, sdialog_link_font(d));
        SetBkColor(mem, sdialog_face());
        SetBkMode(mem, OPAQUE);
        SetTextColor(mem, SDIALOG_LINK_COLOUR);
        DrawTextA(mem, text, -1, &r, DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL | sdialog_link_align(l->window));
        BitBlt(dc, box.left, box.top, w, h, mem, 0, 0, SRCCOPY);
        // The old font and bitmap go back in first, because a bitmap cannot be deleted while it is
        // selected into a device context. The link font itself stays cached.
        SelectObject(mem, old_font);
        SelectObject(mem, old_bitmap);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (mem)
        DeleteDC(mem);
}

void sdialog_draw_links(ScriptDialog *d)
{
    SdRuntime *rt = (SdRuntime *)d->runtime;
    if (!rt || !rt->links)
        return;
    // Uses its own client device context instead of one from a paint message, because
    // sdialog_links_hover also calls this outside painting.
    HDC dc = GetDC(d->hwnd);
    if (!dc)
        return;
    for (SdLink *l = rt->links; l; l = l->next)
        if (IsWindow(l->window) && sdialog_painted_now(d, l->window))
            sdialog_draw_link(d, dc, l);
    ReleaseDC(d->hwnd, dc);
}

void sdialog_invalidate_grown(ScriptDialog *d, HWND window)
{
    RECT r = sdialog_child_rect(d->hwnd, window);
    // Two pixels more on each side, and with the background erased, so that the edge around a part
    // is renewed as well.
    InflateRect(&r, 2, 2);
    InvalidateRect(d->hwnd, &r, TRUE);
}

HCURSOR sdialog_hand_cursor()
{
    // Both cursors are shared system objects: they need no destroying, and loading one again gives
    // the same handle, which the comparison in sdialog_links_hover depends on.
    HCURSOR hand = LoadCursorA(nullptr, (LPCSTR)IDC_HAND);
    return hand ? hand : LoadCursorA(app_instance(), MAKEINTRESOURCEA(SDIALOG_HAND_CURSOR));
}

void sdialog_draw_icon(ScriptDialog *d, HDC dc, DialogImage *p, HWND control)
{
    RECT box = sdialog_child_rect(d->hwnd, control);
    ICONINFO info{};
    int iw = 32, ih = 32;
    // GetIconInfo hands out copies of the colour and mask bitmaps, which must be deleted here or
    // every paint would leak two. If it fails, 32 by 32 is assumed.
    if (GetIconInfo(p->icon, &info)) {
        BITMAP bm{};
        if (info.hbmColor && GetObjectA(info.hbmColor, sizeof bm, &bm)) {
            iw = bm.bmWidth, ih = bm.bmHeight;
        } else if (info.hbmMask && GetObjectA(info.hbmMask, sizeof bm, &bm)) {
            // An icon without a colour bitmap keeps two masks stacked in one, so a mask of 32 by
            // 64 belongs to an icon of 32 by 32.
            iw = bm.bmWidth, ih = bm.bmHeight / 2;
        }
        if (info.hbmColor)
            DeleteObject(info.hbmColor);
        if (info.hbmMask)
            DeleteObject(info.hbmMask);
    }
    // The icon is cut, not scaled: one of 48 by 48 in a control of 32 by 60 shows its left 32
    // columns at full height.
    int w = box.right - box.left < iw ? box.right - box.left : iw;
    int h = box.bottom - box.top < ih ? box.bottom - box.top : ih;
    if (w <= 0 || h <= 0)
        return;
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    if (mem && bitmap) {
        HGDIOBJ old = SelectObject(mem, bitmap);
        RECT r{0, 0, w, h};
        HBRUSH face = CreateSolidBrush(sdialog_face());
        FillRect(mem, &r, face);
        DeleteObject(face);
        DrawIconEx(mem, 0, 0, p->icon, iw, ih, 0, nullptr, DI_NORMAL);
        BitBlt(dc, box.left, box.top, w, h, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (mem)
        DeleteDC(mem);
}

// A control a picture must not paint over: shown, on the page shown, and neither drawn by
// the dialog itself (links, pictures) nor a see-through group box.
int sdialog_covers_pictures(ScriptDialog *d, HWND child)
{
    // The window's own flag: the dialog itself may not be shown yet.
    if (!(GetWindowLongPtrA(child, GWL_STYLE) & WS_VISIBLE) || !sdialog_on_page(d, child))
        return 0;
    int id = GetDlgCtrlID(child);
    if (sdialog_link(d, id) || sdialog_find_icon(d, id))
        return 0;
    char cls[16] = "";
    GetClassNameA(child, cls, sizeof cls);
    LONG_PTR style = GetWindowLongPtrA(child, GWL_STYLE), ex = GetWindowLongPtrA(child, GWL_EXSTYLE);
    if (strcasecmp(cls, "Button") == 0 && (style & BS_TYPEMASK) == BS_GROUPBOX && (ex & WS_EX_TRANSPARENT))
        return 0;
    return 1;
}

// Starts with the whole client area and cuts out each covering child. The caller owns the region;
// null means it could not be made. A null spare is allowed and exempts no control.
HRGN sdialog_clip_without(ScriptDialog *d, HWND spare)
{
    RECT client{};
    GetClientRect(d->hwnd, &client);
    HRGN region = CreateRectRgnIndirect(&client);
    if (!region)
        return nullptr;
    for (HWND child = GetWindow(d->hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (child == spare || !sdialog_covers_pictures(d, child))
            continue;
        RECT r = sdialog_child_rect(d->hwnd, child);
        HRGN hole = CreateRectRgnIndirect(&r);
        // If this small region cannot be made, the control is merely not cut out and the rest goes
        // on.
        if (hole) {
            CombineRgn(region, region, hole, RGN_DIFF);
            DeleteObject(hole);
        }
    }
    return region;
}

void sdialog_draw_icons(ScriptDialog *d)
{
    SdRuntime *rt = (SdRuntime *)d->runtime;
    if (!rt || !rt->pictures)
        return;
    for (DialogImage *p = rt->pictures; p; p = p->next) {
        // Key 0 is the dialog's own icon, which has no control to be drawn in and is passed over.
        HWND control = p->key ? GetDlgItem(d->hwnd, p->key) : nullptr;
        if (!control || !sdialog_painted_now(d, control))
            continue;
        HRGN clip = sdialog_clip_without(d, control);
        if (p->bitmap) {
            // The clip is handed to the drawing helper beforehand and taken back right after, so
            // the helper does not hold the region once it is deleted below.
            dlg_draw_picture_clip(d->hwnd, clip);
            dlg_draw_picture(d->hwnd, p->key, p->bitmap, 1, p->border, p->alignment, sdialog_face(), 0);
            dlg_draw_picture_clip(d->hwnd, nullptr);
        } else if (p->icon) {
            HDC dc = GetDC(d->hwnd);
            if (dc) {
                // SelectClipRgn works on a copy, so the region can still be deleted afterwards.
                // Without a region the icon is drawn unclipped.
                if (clip)
                    SelectClipRgn(dc, clip);
                sdialog_draw_icon(d, dc, p, control);
                ReleaseDC(d->hwnd, dc);
            }
        }
        if (clip)
            DeleteObject(clip);
    }
}


// Releases the images but neither unlinks nor frees the entry. The handles are cleared so that the
// same entry can be filled again.
void sdialog_free_picture(DialogImage *p)
{
    if (p->bitmap)
        DeleteObject(p->bitmap);
    if (p->icon)
        DestroyIcon(p->icon);
    p->bitmap = nullptr;
    p->icon = nullptr;
}

// The icon of a file at the size: 1 small, 2 large, 4 the icon's own.
HICON sdialog_load_icon(const char *path, int index, int size)
{
    if (size == 4) {
        // A plain icon file keeps the size of its first image.
        HICON own = index == 0 ? (HICON)LoadImageA(nullptr, path, IMAGE_ICON, 0, 0, LR_LOADFROMFILE) : nullptr;
        // A library, a failed load or an index other than 0 falls back to the large icon.
        return own ? own : icon_load(path, index, 2);
    }
    return icon_load(path, index, size == 1 ? 1 : 2);
}

// The file name alone decides between picture and icon, so at most one result is set, and the
// caller owns it. p only supplies the icon size; without it the size is 2. The old images in p are
// not touched.
int sdialog_load_into(DialogImage *p, const char *path, int index, HBITMAP *bitmap, HICON *icon)
{
    *bitmap = nullptr;
    *icon = nullptr;
    if (image_is_picture_name(path))
        image_load(path, bitmap, sdialog_face(), 1);
    else
        *icon = sdialog_load_icon(path, index, p ? p->size : 2);
    return *bitmap || *icon;
}

// Gives the 0-based page or -1. It finds only pages built so far.
int sdialog_page_of_id(SdRuntime *rt, int script_id)
{
    for (int i = 0; i < rt->page_count; i++)
        if (rt->page_ids[i] == script_id)
            return i;
    return -1;
}

// The window text of these controls is what the user typed or chose, so sdialog_show_tab leaves
// them out when it switches access keys.
int sdialog_is_edit_or_combo(HWND window)
{
    char cls[32] = "";
    GetClassNameA(window, cls, sizeof cls);
    return edit_class_kind(cls) || combo_class_kind(cls);
}

}  // namespace

HRGN sdialog_build_clip_region(ScriptDialog *d, HWND spare)
{
    return sdialog_clip_without(d, spare);
}

// ---- Building ---------------------------------------------------------------------------

int sdialog_part_made(ScriptDialog *d, const SdialogItem *it, HWND c)
{
    SdRuntime *rt = sdialog_rt(d);
    if (!rt)
        return 0;
    const char *st = it->styles;
    // Script id 5 becomes window id 6005, while the strip's own windows use small ids such as 101
    // and 102.
    int window_id = it->id + 6000;
    if (it->kind == SDC_LINK) {
        SdLink *l = (SdLink *)calloc(1, sizeof(SdLink));
        if (!l)
            return 0;
        l->window = c;
        l->id = window_id;
        // Appended at the end, so the list keeps the order of the build and later links are
        // painted over earlier ones.
        SdLink **tail = &rt->links;
        while (*tail)
            tail = &(*tail)->next;
        *tail = l;
        EnableWindow(c, strstr(st, "hide") || strstr(st, "disable") ? FALSE : TRUE);
    } else if (it->kind == SDC_ICON) {
        // The edges are bits that add up: "left top" gives 1 + 4 = 5. Words are found anywhere in
        // the style text.
        int align = (strstr(st, "left") ? 1 : 0) | (strstr(st, "right") ? 2 : 0) | (strstr(st, "top") ? 4 : 0) |
                    (strstr(st, "bottom") ? 8 : 0);
        // The first match wins, in the order actual, large, small; with none of them the icon is
        // large.
        int size = strstr(st, "actual") ? 4 : strstr(st, "large") ? 2 : strstr(st, "small") ? 1 : 2;
        int border = strstr(st, "noborder") ? 0 : 1;
        // Only "disable" takes the clicks away. A picture built with "hide" stays clickable, so it
        // reacts as soon as it is shown.
        int clickable = strstr(st, "disable") ? 0 : 1;
        EnableWindow(c, strstr(st, "hide") || strstr(st, "disable") ? FALSE : TRUE);
        if (it->file[0]) {
            if (!sdialog_set_control_icon(d, window_id, it->file, it->icon_index, 1, border, clickable, align, size)) {
                char text[BUF_LINE];
                res_format(text, 1653, d->table, it->file);
                script_report_command_error(nullptr, text, nullptr, 6);
                return 0;
            }
        } else {
            // An empty entry that /did -g fills later.
            DialogImage *p = (DialogImage *)calloc(1, sizeof(DialogImage));
            if (!p)
                return 0;
            p->key = window_id;
            p->border = border;
            p->clickable = clickable;
            p->alignment = align;
            p->size = size;
            // With no path and no images the entry is skipped when painting, and $did gets an
            // empty text for it.
            p->index = -1;
            DialogImage **tail = &rt->pictures;
            while (*tail)
                tail = &(*tail)->next;
            *tail = p;
        }
    } else if (it->kind == SDC_TAB) {
        if (rt->page_count >= TAB_PAGES_MAX)
            return 0;
        HFONT font = (HFONT)SendMessageA(d->hwnd, WM_GETFONT, 0, 0);
        // The first page makes the frame and the list that all pages share; later pages reuse
        // them, so their own position does not move the page area.
        if (rt->page_count == 0) {
            int bx = 0, by = 0;
            sdialog_base_units(&bx, &by);
            int x = it->x, y = it->y + 5, w = it->w < 10 ? 10 : it->w, h = it->h < 25 ? 25 : it->h;
            // Created without WS_VISIBLE: the frame only records where the page area is, and is
            // read back below. With y 10, height 100 and by 13 it starts at 10 + 5 + 13 = 28 and
            // is 100 - 13 - 9 = 78 high.
            HWND frame = CreateWindowExA(0, "Static", "", WS_CHILD | SS_BLACKFRAME, x, y + by, w, h - by - 9, d->hwnd,
                                         (HMENU)102, app_instance(), nullptr);
            // The list has no size and lies outside the client area, yet it is a real visible
            // window: it can take the focus and it holds the selected page. Its WS_VISIBLE state
            // also tells whether the strip is shown.
            HWND list = CreateWindowExA(0, "ListBox", "",
                                        WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LBS_NOTIFY |
                                            LBS_NOREDRAW | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
                                        -20, -20, 0, 0, d->hwnd, (HMENU)101, app_instance(), nullptr);
            if (!frame || !list)
                return 0;
            SendMessageA(list, WM_SETFONT, (WPARAM)font, 0);
            // Put the strip first in the tab order, before the page's controls.
            SetWindowPos(list, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        // The tab's label stands in the band above the page area; the layout places it.
        RECT area = sdialog_child_rect(d->hwnd, GetDlgItem(d->hwnd, 102));
        // The area's top cancels out, leaving it->y + 9, but at least 4 pixels above the page area
        // so the label keeps a height. With it->y 10 and an area from 28, the label starts at 19
        // and is 9 high.
        int top = area.top - (area.top - it->y) + 9;
        if (top > area.top - 4)
            top = area.top - 4;
        MoveWindow(c, area.left, top, 10, area.top - top, FALSE);
        TabPage &page = rt->pages[rt->page_count];
        buf_copy(page.caption, sizeof page.caption, it->text);
        page.window = c;
        page.custom_tabs = 1;
        // The strip helpers only switch the strip; the dialog shows its pages itself.
        page.pages_active = 0;
        rt->page_ids[rt->page_count] = it->id;
        rt->page_count++;
        // Redone for all pages, because the page that was last until now must lose TAB_LAST. A
        // single page carries both flags.
        for (int i = 0; i < rt->page_count; i++)
            rt->pages[i].flags = (i == 0 ? TAB_FIRST : 0) | (i == rt->page_count - 1 ? TAB_LAST : 0);
        SendDlgItemMessageA(d->hwnd, 101, LB_ADDSTRING, 0, (LPARAM)it->text);
    }
    if (it->tab) {
        // The page must already be built when a control names it; an unknown page id fails the
        // build.
        int page = sdialog_page_of_id(rt, it->tab);
        if (page < 0)
            return 0;
        SdMember *m = (SdMember *)calloc(1, sizeof(SdMember));
        if (!m)
            return 0;
        m->window = c;
        m->id = window_id;
        m->page = page;
        m->painted = it->kind == SDC_LINK || it->kind == SDC_ICON;
        // For a window the style bit is read instead of IsWindowVisible, which would say no as
        // long as the dialog itself is hidden.
        m->visible = m->painted ? IsWindowEnabled(c) : (GetWindowLongPtrA(c, GWL_STYLE) & WS_VISIBLE) != 0;
        SdMember **tail = &rt->members;
        while (*tail)
            tail = &(*tail)->next;
        *tail = m;
    }
    return 1;
}

void sdialog_parts_ready(ScriptDialog *d)
{
    if (d->icon_file[0])
        sdialog_set_control_icon(d, 0, d->icon_file, d->icon_index, 1, 1, 0, 0, 2);
    // A failed load leaves no entry for key 0, so the program's icons are used. The dialog's own
    // icon stays owned by the runtime while the window shows it.
    DialogImage *own = sdialog_find_icon(d, 0);
    if (own && own->icon) {
        SendMessageA(d->hwnd, WM_SETICON, ICON_BIG, (LPARAM)own->icon);
    } else {
        // LR_SHARED icons belong to the system and must not be destroyed, so they are not kept in
        // the runtime.
        HICON big = (HICON)LoadImageA(app_instance(), MAKEINTRESOURCEA(2), IMAGE_ICON, 32, 32, LR_SHARED);
        HICON small = (HICON)LoadImageA(app_instance(), MAKEINTRESOURCEA(2), IMAGE_ICON, 16, 16, LR_SHARED);
        SendMessageA(d->hwnd, WM_SETICON, ICON_BIG, (LPARAM)big);
        SendMessageA(d->hwnd, WM_SETICON, ICON_SMALL, (LPARAM)small);
    }
    SdRuntime *rt = (SdRuntime *)d->runtime;
    if (!rt || !rt->page_count)
        return;
    // LB_SETCURSEL sends no selection notice, so the first page has to be shown by hand after the
    // layout.
    rt->current = 0;
    SendDlgItemMessageA(d->hwnd, 101, LB_SETCURSEL, 0, 0);
    tabstrip_layout(d->hwnd, rt->pages, 1);
    sdialog_show_tab(d, 0);
}

// Frees the records, images and font but leaves the child windows to the dialog. The pointer is
// cleared at the end, so a second call does nothing.
void sdialog_runtime_free(ScriptDialog *d)
{
    SdRuntime *rt = (SdRuntime *)d->runtime;
    if (!rt)
        return;
    // The timer goes first, and only if the window still exists; it may already be gone here.
    if (rt->hover_timer && d->hwnd && IsWindow(d->hwnd))
        KillTimer(d->hwnd, SDIALOG_HOVER_TIMER);
    while (SdLink *l = rt->links) {
        rt->links = l->next;
        free(l);
    }
    while (DialogImage *p = rt->pictures) {
        rt->pictures = p->next;
        sdialog_free_picture(p);
        free(p);
    }
    while (SdMember *m = rt->members) {
        rt->members = m->next;
        free(m);
    }
    if (rt->link_font)
        DeleteObject(rt->link_font);
    free(rt);
    d->runtime = nullptr;
}

void sdialog_paint_parts(ScriptDialog *d)
{
    SdRuntime *rt = (SdRuntime *)d->runtime;
    if (!rt)
        return;
    HWND list = GetDlgItem(d->hwnd, 101);
    // sdialog_tab_strip_show hides list 101, so its visibility stands for the whole strip.
    // IsWindowVisible is also false while the dialog is hidden.
    if (rt->page_count && list && IsWindowVisible(list))
        tabstrip_paint(d->hwnd, rt->pages, rt->current);
    // Strip, then pictures, then links: where they overlap, the link stays on top.
    sdialog_draw_icons(d);
    sdialog_draw_links(d);
}

// ---- Links ------------------------------------------------------------------------------

int sdialog_is_link(ScriptDialog *d, int window_id)
{
    return sdialog_link(d, window_id) != nullptr;
}

int sdialog_link_enable(ScriptDialog *d, int window_id, int mode)
{
    SdLink *l = sdialog_link(d, window_id);
    if (!l)
        return 0;
    if (mode == 3)
        return IsWindowEnabled(l->window) ? 1 : 0;
    EnableWindow(l->window, mode == 1);
    if (SdMember *m = sdialog_member((SdRuntime *)d->runtime, l->window))
        m->visible = mode == 1;
    // The erased background removes a link that was just disabled; UpdateWindow makes the change
    // show before the script goes on.
    sdialog_invalidate_grown(d, l->window);
    UpdateWindow(d->hwnd);
    return 1;
}

int sdialog_link_set_text(ScriptDialog *d, int window_id, const char *text)
{
    SdLink *l = sdialog_link(d, window_id);
    if (!l)
        return 0;
    // On another page, or hidden, the text is only stored; it is drawn when the link next appears.
    if (!sdialog_painted_now(d, l->window)) {
        SetWindowTextA(l->window, text);
        return 1;
    }
    // The old text must be read before it is replaced. Both areas are repainted, since a shorter
    // new text would otherwise leave the end of the old one standing.
    char old[BUF_LINE];
    sdialog_link_text(l->window, old);
    RECT before = sdialog_link_text_rect(d, l->window, old);
    SetWindowTextA(l->window, text);
    InvalidateRect(d->hwnd, &before, TRUE);
    RECT after = sdialog_link_text_rect(d, l->window, text);
    InvalidateRect(d->hwnd, &after, TRUE);
    UpdateWindow(d->hwnd);
    return 1;
}

int sdialog_links_hover(ScriptDialog *d, POINT pt)
{
    SdRuntime *rt = (SdRuntime *)d->runtime;
    if (!rt || !rt->links)
        return 0;
    int any = 0, changed = 0;
    char text[BUF_LINE];
    for (SdLink *l = rt->links; l; l = l->next) {
        // The flags are renewed for every link before anything is drawn, so a move straight from
        // one link to another counts as a change in both.
        l->was_hover = l->hover;
        l->hover = 0;
        if (IsWindow(l->window) && sdialog_painted_now(d, l->window)) {
            sdialog_link_text(l->window, text);
            RECT r = sdialog_link_text_rect(d, l->window, text);
            // An empty text never hovers, although its rectangle is 10 by 10.
            l->hover = text[0] && PtInRect(&r, pt);
        }
        any |= l->hover;
        changed |= l->hover != l->was_hover;
    }
    if (any) {
        HCURSOR before = SetCursor(sdialog_hand_cursor());
        // Only the first cursor replaced is kept. Later calls would meet the hand itself, and
        // saving that would leave the hand standing for good. No cursor at all is remembered as
        // the arrow, since null means nothing saved.
        if (!rt->old_cursor && before != sdialog_hand_cursor())
            rt->old_cursor = before ? before : LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
        // Mouse moves stop coming once the pointer leaves the dialog, so a tick every 50
        // milliseconds looks for that.
        if (!rt->hover_timer && SetTimer(d->hwnd, SDIALOG_HOVER_TIMER, 50, nullptr))
            rt->hover_timer = (int)SDIALOG_HOVER_TIMER;
    } else if (rt->old_cursor) {
        SetCursor(rt->old_cursor);
        rt->old_cursor = nullptr;
    }
    if (changed)
        sdialog_draw_links(d);
    return any;
}

void sdialog_hover_tick(ScriptDialog *d)
{
    SdRuntime *rt = (SdRuntime *)d->runtime;
    int hovered = 0;
    for (SdLink *l = rt ? rt->links : nullptr; l; l = l->next)
        hovered |= l->hover;
    // The timer ends itself at the first tick without a hovered link, and clearing the mark lets
    // the next hover start it again.
    if (!hovered) {
        KillTimer(d->hwnd, SDIALOG_HOVER_TIMER);
        if (rt)
            rt->hover_timer = 0;
        return;
    }
    POINT at;
    RECT window;
    GetCursorPos(&at);
    // Cursor and window rectangle are both in screen coordinates, so they compare directly.
    GetWindowRect(d->hwnd, &window);
    if (!PtInRect(&window, at)) {
        // Left the dialog: every link not covering the client origin lets go.
        POINT origin{0, 0};
        sdialog_links_hover(d, origin);
    }
}

// Pictures are tested against the point, and the first hit in build order wins. Links are taken
// from their hover flags, so sdialog_links_hover must have run for the same point before.
int sdialog_hit_id(ScriptDialog *d, POINT pt)
{
    SdRuntime *rt = (SdRuntime *)d->runtime;
    if (!rt)
        return 0;
    for (DialogImage *p = rt->pictures; p; p = p->next) {
        HWND control = p->key ? GetDlgItem(d->hwnd, p->key) : nullptr;
        if (!control || !p->clickable || !sdialog_painted_now(d, control))
            continue;
        RECT r = sdialog_child_rect(d->hwnd, control);
        BITMAP bm;
        // A bitmap answers only where it is really drawn, which may be less than its control after
        // fitting; an icon answers over its whole control. A negative bitmap height is turned
        // positive first.
        if (p->bitmap && GetObjectA(p->bitmap, sizeof bm, &bm)) {
            int x, y, w, h;
            image_fit_rect(bm.bmWidth, bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight, &r, &x, &y, &w, &h,
                           p->alignment);
            r = RECT{x, y, x + w, y + h};
        }
        if (PtInRect(&r, pt))
            return p->key;
    }
    for (SdLink *l = rt->links; l; l = l->next)
        if (l->hover)
            return l->id;
    return 0;
}

// ---- Pictures ---------------------------------------------------------------------------

int sdialog_is_picture(ScriptDialog *d, int window_id)
{
    // Id 0 is refused, because key 0 would find the dialog's own icon, which is no control.
    return window_id && sdialog_find_icon(d, window_id) != nullptr;
}

// Works like sdialog_link_enable, with the same modes. It leaves clickable alone, so hiding and
// showing a picture does not change whether it takes clicks.
int sdialog_icon_enable(ScriptDialog *d, int window_id, int mode)
{
    DialogImage *p = window_id ? sdialog_find_icon(d, window_id) : nullptr;
    HWND control = p ? GetDlgItem(d->hwnd, window_id) : nullptr;
    if (!control)
        return 0;
    if (mode == 3)
        return IsWindowEnabled(control) ? 1 : 0;
    EnableWindow(control, mode == 1);
    if (SdMember *m = sdialog_member((SdRuntime *)d->runtime, control))
        m->visible = mode == 1;
    sdialog_invalidate_grown(d, control);
    UpdateWindow(d->hwnd);
    return 1;
}

// Touches only the hit test; the picture stays painted as it was.
void sdialog_icon_set_clickable(ScriptDialog *d, int window_id, int clickable)
{
    if (DialogImage *p = window_id ? sdialog_find_icon(d, window_id) : nullptr)
        p->clickable = clickable;
}

// border, clickable, align and size count only for a new entry; an existing one keeps its own. The
// new picture is loaded before the old one is given up, so a file that fails leaves the old
// picture in place. No repaint is requested here.
int sdialog_set_control_icon(ScriptDialog *d, int key, const char *file, int index, int mode, int border,
                             int clickable, int align, int size)
{
    SdRuntime *rt = sdialog_rt(d);
    if (!rt)
        return 0;
    DialogImage *p = sdialog_find_icon(d, key);
    if (!p && mode == 0)
        return 0;
    char path[BUF_PATH];
    if (!sdialog_picture_path(d, file, path))
        return 0;
    DialogImage probe{};
    probe.size = p ? p->size : size;
    HBITMAP bitmap = nullptr;
    HICON icon = nullptr;
    if (!sdialog_load_into(&probe, path, index, &bitmap, &icon)) {
        // The name as given, when the script's folder gave another file.
        char given[BUF_PATH];
        char name[BUF_PATH];
        buf_copy(name, file);
        text_unquote(name);
        // The second try is skipped when it would name the same file again, compared without
        // regard to case.
        if (!path_full_file(name, given) || !file_exists(given, 1) || strcasecmp(given, path) == 0 ||
            !sdialog_load_into(&probe, given, index, &bitmap, &icon))
            return 0;
        buf_copy(path, given);
    }
    if (!p) {
        p = (DialogImage *)calloc(1, sizeof(DialogImage));
        if (!p) {
            // The images belong to no entry yet, so they must be released here.
            if (bitmap)
                DeleteObject(bitmap);
            if (icon)
                DestroyIcon(icon);
            return 0;
        }
        p->key = key;
        p->border = border;
        p->clickable = clickable;
        p->alignment = align;
        p->size = size;
        DialogImage **tail = &rt->pictures;
        while (*tail)
            tail = &(*tail)->next;
        *tail = p;
    }
    // Reached only with a loaded picture. The old images have to go before the handles are
    // overwritten, or they would be lost.
    sdialog_free_picture(p);
    p->bitmap = bitmap;
    p->icon = icon;
    p->index = bitmap ? -1 : index;
    buf_copy(p->path, path);
    return 1;
}

// out must hold BUF_LINE bytes. Icon 2 of icons.dll reads "2 icons.dll", a bitmap just its path,
// and an entry without a file an empty text, which still returns 1.
int sdialog_picture_text(ScriptDialog *d, int window_id, char *out)
{
    DialogImage *p = window_id ? sdialog_find_icon(d, window_id) : nullptr;
    if (!p)
        return 0;
    if (!p->path[0])
        out[0] = 0;
    else if (p->index < 0)
        buf_copy(out, BUF_LINE, p->path);
    else
        snprintf(out, BUF_LINE, "%d %s", p->index, p->path);
    return 1;
}

// ---- Tab pages --------------------------------------------------------------------------

int sdialog_tab_index(ScriptDialog *d, HWND window)
{
    SdRuntime *rt = (SdRuntime *)d->runtime;
    for (int i = 0; rt && i < rt->page_count; i++)
        if (rt->pages[i].window == window)
            return i + 1;
    return 0;
}

int sdialog_current_tab_id(ScriptDialog *d)
{
    SdRuntime *rt = (SdRuntime *)d->runtime;
    return rt && rt->page_count ? rt->page_ids[rt->current] : 0;
}

int sdialog_control_on_current_tab(ScriptDialog *d, HWND window)
{
    SdRuntime *rt = (SdRuntime *)d->runtime;
    SdMember *m = sdialog_member(rt, window);
    // A control that belongs to no page counts as present on each of them. A member is found only
    // if there is a runtime, so rt->current can be read.
    return !m || m->page == rt->current;
}

void sdialog_show_tab(ScriptDialog *d, int mode)
{
    SdRuntime *rt = (SdRuntime *)d->runtime;
    if (!rt)
        return;
    // The old page is hidden before the new one is shown, so the two never overlap. Mode 1 skips
    // no member and hides the current page's windows too.
    for (SdMember *m = rt->members; m; m = m->next) {
        if (!IsWindow(m->window) || (mode == 0 && m->page == rt->current))
            continue;
        // Painted parts have no window to show or hide; their area is only marked, and
        // sdialog_painted_now decides at the repaint whether they appear.
        if (m->painted) {
            sdialog_invalidate_grown(d, m->window);
            continue;
        }
        ShowWindow(m->window, SW_HIDE);
        // A hidden page must not answer to its access keys.
        if (!sdialog_is_edit_or_combo(m->window))
            control_toggle_mnemonic(m->window, 0);
    }
    if (mode == 0) {
        for (SdMember *m = rt->members; m; m = m->next) {
            if (!IsWindow(m->window) || m->page != rt->current)
                continue;
            if (m->painted) {
                sdialog_invalidate_grown(d, m->window);
                continue;
            }
            // Access keys return for the whole page, even for a control the script keeps hidden,
            // so that it has them when it is shown later.
            if (!sdialog_is_edit_or_combo(m->window))
                control_toggle_mnemonic(m->window, 1);
            if (m->visible)
                ShowWindow(m->window, SW_SHOWNA);
        }
    }
    UpdateWindow(d->hwnd);
}

int sdialog_tab_notice(ScriptDialog *d, int code)
{
    SdRuntime *rt = (SdRuntime *)d->runtime;
    if (!rt || !rt->page_count)
        return 0;
    // Taken before the call below, because the helper gets a pointer to current and can change it.
    int before = rt->current;
    tabstrip_on_notify(d->hwnd, code, rt->pages, &rt->current);
    if (code != LBN_SELCHANGE)
        return 0;
    int selected = (int)SendDlgItemMessageA(d->hwnd, 101, LB_GETCURSEL, 0, 0);
    // A list without a selection answers -1, which leaves the page as it was.
    if (selected >= 0 && selected < rt->page_count)
        rt->current = selected;
    // Choosing the page already shown reports nothing, so the caller fires no event for it.
    if (rt->current == before)
        return 0;
    sdialog_show_tab(d, 0);
    // Pictures and links of the old page leave with its repaint, those of the new come.
    InvalidateRect(d->hwnd, nullptr, TRUE);
    UpdateWindow(d->hwnd);
    return 1;
}

void sdialog_tab_scroll(ScriptDialog *d, int code)
{
    SdRuntime *rt = (SdRuntime *)d->runtime;
    if (!rt || !rt->page_count)
        return;
    // The scroll position of the whole strip is kept in the entry of the first page.
    int &first = rt->pages[0].first_visible;
    // With three pages the first visible one runs from 0 to 2, so at least one tab stays in view.
    // At either end the call returns without a repaint.
    if (code == SB_LINELEFT && first > 0)
        first--;
    else if (code == SB_LINERIGHT && first < rt->page_count - 1)
        first++;
    else
        return;
    tabstrip_layout(d->hwnd, rt->pages, 0);
    RECT area = sdialog_child_rect(d->hwnd, GetDlgItem(d->hwnd, 102));
    // Only the band from the top of the dialog to just below the edge of the page area is renewed;
    // the controls further down are left alone.
    RECT band{0, 0, area.right + 2, area.top + 6};
    InvalidateRect(d->hwnd, &band, TRUE);
    UpdateWindow(d->hwnd);
}

int sdialog_tab_click(ScriptDialog *d, POINT pt)
{
    SdRuntime *rt = (SdRuntime *)d->runtime;
    HWND list = GetDlgItem(d->hwnd, 101);
    // A hidden strip takes no clicks, so the press goes on to the rest of the dialog.
    if (!rt || !rt->page_count || !list || !IsWindowVisible(list))
        return 0;
    return tabstrip_on_click(d->hwnd, pt, rt->pages, &rt->current);
}

int sdialog_select_tab(ScriptDialog *d, HWND window)
{
    int page = sdialog_tab_index(d, window);
    HWND list = GetDlgItem(d->hwnd, 101);
    if (!page || !list)
        return 0;
    // Page 1 is list item 0. rt->current is not changed here; sdialog_tab_notice takes it over
    // from the list.
    tabstrip_set_selection(list, page - 1);
    return 1;
}

int sdialog_tab_set_text(ScriptDialog *d, HWND window, const char *text)
{
    int page = sdialog_tab_index(d, window);
    if (!page)
        return 0;
    SdRuntime *rt = (SdRuntime *)d->runtime;
    buf_copy(rt->pages[page - 1].caption, sizeof rt->pages[page - 1].caption, text);
    SetWindowTextA(window, text);
    tabstrip_layout(d->hwnd, rt->pages, 1);
    // Set again after the layout so that list and page shown agree. LB_SETCURSEL sends no notice,
    // so a new caption does not count as a page change.
    SendDlgItemMessageA(d->hwnd, 101, LB_SETCURSEL, (WPARAM)rt->current, 0);
    sdialog_show_tab(d, 0);
    InvalidateRect(d->hwnd, nullptr, TRUE);
    UpdateWindow(d->hwnd);
    return 1;
}

void sdialog_tab_strip_show(ScriptDialog *d, int show)
{
    SdRuntime *rt = (SdRuntime *)d->runtime;
    if (!rt || !rt->page_count)
        return;
    // These windows are switched before sdialog_show_tab, whose UpdateWindow paints at once and
    // asks whether list 101 is visible. They are disabled as well, so a hidden strip cannot be
    // used by keyboard. One that does not exist is passed over.
    for (int id : {101, 103}) {
        if (HWND w = GetDlgItem(d->hwnd, id)) {
            ShowWindow(w, show ? SW_SHOWNA : SW_HIDE);
            EnableWindow(w, show ? TRUE : FALSE);
        }
    }
    sdialog_show_tab(d, show ? 0 : 1);
    InvalidateRect(d->hwnd, nullptr, TRUE);
    UpdateWindow(d->hwnd);
}

int sdialog_member_show(ScriptDialog *d, HWND window, int show)
{
    SdRuntime *rt = (SdRuntime *)d->runtime;
    SdMember *m = sdialog_member(rt, window);
    if (!m)
        return 0;
    // The wish is stored even if the page is not shown now; sdialog_show_tab carries it out when
    // the page comes up.
    m->visible = show;
    if (!show)
        ShowWindow(window, SW_HIDE);
    else if (m->page == rt->current && IsWindowVisible(GetDlgItem(d->hwnd, 101)))
        ShowWindow(window, SW_SHOWNA);
    return 1;
}

// ---- Check and radio lists --------------------------------------------------------------

void sdialog_list_measure(ScriptDialog *d, MEASUREITEMSTRUCT *m)
{
    HDC dc = GetDC(d->hwnd);
    if (!dc)
        return;
    HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageA(d->hwnd, WM_GETFONT, 0, 0));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(d->hwnd, dc);
    int h = tm.tmHeight;
    // A font 13 pixels high gives rows of 16, one of 20 gives rows of 20. Without a device context
    // the height passed in stays as it was.
    m->itemHeight = (UINT)(h < 16 ? 16 : h);
}

void sdialog_list_draw(const DRAWITEMSTRUCT *di)
{
    if (di->CtlType != ODT_LISTBOX)
        return;
    HWND list = di->hwndItem;
    int kind = (int)GetWindowLongPtrA(list, GWLP_USERDATA);
    HDC dc = di->hDC;
    RECT r = di->rcItem;
    // An empty list that has the focus asks for item -1, which arrives as a large unsigned number;
    // only the focus frame is drawn then.
    if ((int)di->itemID < 0) {
        if (di->itemState & ODS_FOCUS)
            DrawFocusRect(dc, &r);
        return;
    }
    int selected = (di->itemState & ODS_SELECTED) != 0;
    COLORREF back = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    COLORREF fore = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    // Item data of 1 means checked, and any other value counts as unchecked.
    int checked = SendMessageA(list, LB_GETITEMDATA, di->itemID, 0) == 1;
    int text_left = gfx_draw_check_state(dc, &r, checked, kind);
    char text[BUF_LINE] = "";
    LRESULT len = SendMessageA(list, LB_GETTEXTLEN, di->itemID, 0);
    // A text that would not fit the buffer with its end mark is not fetched, and the row is drawn
    // without text. A negative length is an error.
    if (len >= 0 && len < BUF_LINE)
        SendMessageA(list, LB_GETTEXT, di->itemID, (LPARAM)text);
    RECT tr{text_left + 2, r.top, r.right, r.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, fore);
    DrawTextA(dc, text, -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (di->itemState & ODS_FOCUS)
        DrawFocusRect(dc, &r);
}

// Copies the check and selection states into arrays, lets sdialog_check_rule change them and
// writes back the differences. An item outside the list, an empty list or lack of memory changes
// nothing.
void checklist_toggle(HWND list, int item, int state, int kind)
{
    int count = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    if (count <= 0 || item < 0 || item >= count)
        return;
    int *states = (int *)calloc((size_t)count, sizeof(int));
    unsigned char *selected = (unsigned char *)calloc((size_t)count, 1);
    if (!states || !selected) {
        free(states);
        free(selected);
        return;
    }
    int multi = (GetWindowLongPtrA(list, GWL_STYLE) & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) != 0;
    // In a multiple-selection list LB_GETCURSEL gives the item with the focus, not the selected
    // ones, so there each item is asked with LB_GETSEL.
    LRESULT single = multi ? -1 : SendMessageA(list, LB_GETCURSEL, 0, 0);
    for (int i = 0; i < count; i++) {
        states[i] = SendMessageA(list, LB_GETITEMDATA, (WPARAM)i, 0) == 1;
        selected[i] = multi ? SendMessageA(list, LB_GETSEL, (WPARAM)i, 0) > 0 : i == single;
    }
    int before_item = states[item];
    // A copy for comparing: if the rule turns 1, 0, 0 into 0, 0, 1, only items 0 and 2 are written
    // and redrawn. Should this allocation fail, all items are written, which gives the same
    // states.
    int *before = (int *)malloc((size_t)count * sizeof(int));
    if (before)
        memcpy(before, states, (size_t)count * sizeof(int));
    if (sdialog_check_rule(kind, state, item, count, states, selected)) {
        for (int i = 0; i < count; i++) {
            if (before && before[i] == states[i])
                continue;
            SendMessageA(list, LB_SETITEMDATA, (WPARAM)i, states[i]);
            RECT rc;
            if (SendMessageA(list, LB_GETITEMRECT, (WPARAM)i, (LPARAM)&rc) != LB_ERR)
                InvalidateRect(list, &rc, FALSE);
        }
    }
    (void)before_item;
    free(before);
    free(states);
    free(selected);
}

void sdialog_list_mouse(ScriptDialog *d, UINT button)
{
    // The activation notice carries no position, so the pointer is asked for directly.
    POINT at;
    GetCursorPos(&at);
    HWND under = WindowFromPoint(at);
    if (!under || GetParent(under) != d->hwnd)
        return;
    int kind = (int)GetWindowLongPtrA(under, GWLP_USERDATA);
    char cls[32] = "";
    GetClassNameA(under, cls, sizeof cls);
    // Other controls may keep anything in their user data, so the window class is checked along
    // with the kind.
    if ((kind != 1 && kind != 2) || strcasecmp(cls, "ListBox") != 0)
        return;
    ScreenToClient(under, &at);
    int count = (int)SendMessageA(under, LB_GETCOUNT, 0, 0);
    int item = -1;
    for (int i = 0; i < count; i++) {
        RECT rc;
        if (SendMessageA(under, LB_GETITEMRECT, (WPARAM)i, (LPARAM)&rc) == LB_ERR)
            continue;
        // Rows scrolled out of view have rectangles above or below the visible ones, so the scroll
        // position needs no arithmetic. A click below the last item finds nothing.
        if (at.y >= rc.top && at.y < rc.bottom && at.x < rc.right) {
            item = i;
            break;
        }
    }
    if (item < 0)
        return;
    // The right button goes to listbox_select and gives the list the focus; the check state stays
    // as it is.
    if (button == WM_RBUTTONDOWN) {
        listbox_select(d->hwnd, GetDlgCtrlID(under), item, 1, 1);
        SetFocus(under);
        return;
    }
    checklist_toggle(under, item, -1, kind);
}

int sdialog_list_key(HWND list, int key, int caret)
{
    int kind = (int)GetWindowLongPtrA(list, GWLP_USERDATA);
    if (key != VK_SPACE || (kind != 1 && kind != 2))
        return -1;
    // Space passes the keyboard state -2 for kind 1, but for kind 2 it asks for a check outright.
    // An empty list may give a caret outside its items, which checklist_toggle ignores; the key
    // still counts as taken.
    checklist_toggle(list, caret, kind == 1 ? -2 : 1, kind);
    return -2;
}
