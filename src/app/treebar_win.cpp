// The treebar window: a tree control listing the windows by connection, kept in line with
// the window list by comparing models, with clicks that switch windows and right clicks that
// open their menus.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/textline.h"
#include "core/timefmt.h"
#include "dialogs/tree.h"
#include "display/colour.h"
#include "display/textdraw.h"
#include "events/services.h"
#include "irc/services.h"
#include "media/barbg.h"
#include "media/services.h"
#include "net/services.h"
#include "app/app.h"
#include "app/childwin.h"
#include "app/clicks.h"
#include "app/dock.h"
#include "app/draw.h"
#include "app/frame.h"
#include "app/mouse.h"
#include "app/services.h"
#include "app/switchbar.h"
#include "app/treebar.h"
#include "app/winservices.h"
#include "win/window.h"

namespace {

constexpr int TREEBAR_ID = 32950;
constexpr int TREEBAR_TREE_ID = 32951;
constexpr UINT TREEBAR_RIGHT_CLICK = 0x8062;
// Posted when a sync starts waiting: a modal loop inside the deferral (a script's dialog)
// then still brings the tree up to date; after the deferral's end it finds nothing waiting.
constexpr UINT TREEBAR_SYNC_WAITING = 0x8063;
constexpr int TREEBAR_STYLE = TREE_STATE_IMAGES | TREE_IMAGES | TREE_LINES | TREE_LINES_AT_ROOT | TREE_BUTTONS | TREE_SHOW_SELECTION;
// The menu items of a folder's menu.
constexpr UINT TREEBAR_MENU_MINIMISE = 1, TREEBAR_MENU_CLOSE = 2, TREEBAR_MENU_LOAD = 3, TREEBAR_MENU_OPTIONS = 4;

WNDPROC treebar_tree_proc_old = nullptr;
int treebar_busy = 0;
// The expansions saved while folders were off, restored by key when they come back.
TextLine *treebar_saved_state = nullptr;
// The item a click last acted on.
HTREEITEM treebar_last_selected = nullptr;
HTREEITEM treebar_selected = nullptr;
// A sync with nothing to select, asked while the bars' paints are deferred, waits for the
// next sync that selects or for the deferral's end: an open asked for eight, each building
// the model and comparing it. One that selects runs in its turn, after the waiting one, as
// a sync of a changed model keeps the caret where it was.
int tb_pending = 0;
// A paint of the tree's frame that this file asked for waits (a scroll bar marked, the whole
// tree redrawn). A move or resize draws the frame at once.
int tb_frame_waiting = 0;
// The tree's client size after its last resize; resizes inside one (a scroll bar shown or
// hidden as the control fits the new size) leave the narrowing to the outer one.
SIZE tb_client_size = {0, 0};
int tb_sizing = 0;

HTREEITEM tb_item(const TextLine *node) { return node ? (HTREEITEM)node->num11 : nullptr; }

LPARAM tb_param(HWND tree, HTREEITEM item)
{
    LPARAM param = 0;
    tree_get_item(tree, (TreeItem)item, nullptr, &param, nullptr, 0, nullptr);
    return param;
}

HTREEITEM tb_next(HWND tree, HTREEITEM item, UINT how)
{
    return (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, how, (LPARAM)item);
}

int tb_expanded(HWND tree, HTREEITEM item)
{
    return item && (SendMessageA(tree, TVM_GETITEMSTATE, (WPARAM)item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

int tb_state(ServerConnection *conn)
{
    if (!conn)
        return 1;
    if (conn->registration)
        return 4;
    if (conn->connected)
        return 3;
    return conn->connecting ? 2 : 1;
}

// Every status window holds a block of ten folder ids of its own.
void tb_assign_folder_blocks()
{
    std::vector<int> taken;
    for (Window *w = win_list; w; w = w->next) {
        if (w->kind != WIN_KIND_STATUS)
            continue;
        int base = w->treeItem[0];
        int clash = 0;
        for (int t : taken)
            clash |= t == base;
        if (base < TREEBAR_FOLDER_BASE || base % 10 || clash) {
            base = treebar_folder_block(taken.data(), (int)taken.size());
            w->treeItem[0] = base;
        }
        taken.push_back(base);
    }
}

// The Notify folder of a connection's status node, or null.
TextLine *tb_notify_folder(TextLine *model, Window *status)
{
    TextLine *node = status ? treebar_find_node(model, status->treeItem[0] + TREEBAR_FOLDER_NOTIFY) : nullptr;
    return node && node->num1 ? node : nullptr;
}

void tb_add_notify(TextLine **root, HWND tree, int mode)
{
    for (Window *status = win_list; status; status = status->next) {
        if (status->kind != WIN_KIND_STATUS || !conn_is_valid(status->connection))
            continue;
        ServerConnection *conn = status->connection;
        TextLine *status_node = treebar_find_node(*root, status->id);
        if (!status_node)
            continue;
        // What the tree shows of the folder now is kept for the next build.
        TextLine *old = tb_notify_folder(treebar_model, status);
        if (old && tree)
            conn->notify_tree_expanded = 2 | tb_expanded(tree, tb_item(old));
        TextLine *folder = nullptr;
        for (NotifyEntry *e = conn->notify_list; e; e = e->next) {
            if (!e->online && !(mode == 2 && notify_network_matches(e->networks, conn)))
                continue;
            if (!folder) {
                folder = treebar_model_add_folder(status_node, "Notify", status->treeItem[0] + TREEBAR_FOLDER_NOTIFY, -1);
                if (!folder)
                    return;
            }
            char caption[BUF_LINE];
            notify_format_row(e, caption, 1);
            TextLine **children = reinterpret_cast<TextLine **>(&folder->num10);
            TextLine *head = list_append(*children, caption, e->id);
            if (head) {
                *children = head;
                head->prev->num6 = e->level;
            }
        }
    }
}

TextLine *tb_build(HWND tree)
{
    TextLine *root = nullptr;
    const int folders = option_get(OPT_TREEBAR_GROUP_FOLDERS);
    const int dcc_mode = option_get(OPT_TREEBAR_DCC_FOLDERS);
    tb_assign_folder_blocks();
    for (Window *w = win_list; w; w = w->next) {
        TreebarEntry e{};
        e.id = w->id;
        e.activity = w->activity;
        e.blink = switchbar_blink_phase() && switchbar_blink_wanted(w);
        char caption[BUF_LINE];
        if (w->kind == WIN_KIND_STATUS) {
            const char *text = switchbar_button_text(w);
            if (!text || !text[0])
                continue;
            buf_copy(caption, text);
            e.status = 1;
            e.caption = caption;
            e.state = tb_state(w->connection);
            treebar_model_add(&root, e, folders);
            continue;
        }
        if (!(w->barFlags & 2) || !conn_is_valid(w->connection))
            continue;
        Window *status = win_find_by_kind(WIN_KIND_STATUS, w->connection);
        if (!status || !treebar_find_node(root, status->id))
            continue;
        if (w->kind == WIN_KIND_DCC && !option_get(OPT_DCC_WINDOW_BUTTONS))
            continue;
        const char *percent = nullptr, *nick = nullptr, *file = nullptr;
        if (w->kind == WIN_KIND_DCC && w->hwnd) {
            if (DccSend *s = dcc_send_find_by_window(w->hwnd)) {
                percent = dcc_send_percent_text(s);
                nick = s->nick;
                file = s->file;
            } else if (DccGet *g = dcc_get_find_by_window(w->hwnd)) {
                percent = dcc_get_percent_text(g);
                nick = g->nick;
                file = g->file;
            }
            if (!percent)
                percent = "";
        }
        int offset;
        e.folder = treebar_folder_and_caption(w->kind, w->subtype, w->name, w->hideAtSign, dcc_mode, percent, nick,
                                              file, caption, sizeof caption, &offset);
        e.folder_id = offset >= 0 ? status->treeItem[0] + offset : 0;
        e.caption = caption;
        e.parent = w->unbound || w->kind == WIN_KIND_FINGER ? 0 : status->id;
        treebar_model_add(&root, e, folders);
    }
    const int notify_mode = option_get(OPT_TREEBAR_NOTIFY_NICKS);
    if (notify_mode)
        tb_add_notify(&root, tree, notify_mode);
    treebar_model_finish(root, option_get(OPT_TREEBAR_FOLDER_COUNTS));
    return root;
}

int tb_row_rect(HWND tree, HTREEITEM item, RECT *r)
{
    std::memcpy(r, &item, sizeof item);
    return item && SendMessageA(tree, TVM_GETITEMRECT, FALSE, (LPARAM)r);
}

// The top of the tree's first row, in view or scrolled above it: the control may scroll while
// a sync changes it, and rows placed from there stay where they are. 0 for an empty tree.
int tb_origin(HWND tree)
{
    RECT r;
    return tb_row_rect(tree, tb_next(tree, nullptr, TVGN_ROOT), &r) ? r.top : 0;
}

// The rows a sync drew again, placed from the tree's first row: the top of the first row that
// moved (rows below it shift) and the rows whose text changed.
struct TreebarDirty {
    int moved_top = INT_MAX;
    std::vector<RECT> rows;
};

void tb_dirty_moved(HWND tree, HTREEITEM item, TreebarDirty *dirty)
{
    RECT r;
    if (tb_row_rect(tree, item, &r)) {
        const int top = r.top - tb_origin(tree);
        if (top < dirty->moved_top)
            dirty->moved_top = top;
    }
}

void tb_dirty_row(HWND tree, HTREEITEM item, TreebarDirty *dirty)
{
    RECT r;
    if (tb_row_rect(tree, item, &r)) {
        OffsetRect(&r, 0, -tb_origin(tree));
        dirty->rows.push_back(r);
    }
}

// Brings one level of the tree in line with its nodes. The tree holds what the last model
// (old, this level's nodes of it) put there: its items are read from there instead of being
// asked of the control one message at a time.
void tb_apply_level(HWND tree, HTREEITEM parent, TextLine *nodes, TextLine *old, TreebarDirty *dirty)
{
    std::vector<TextLine *> olds;
    std::vector<TreebarKey> old_keys;
    for (TextLine *o = old; o; o = o->next)
        if (tb_item(o)) {
            olds.push_back(o);
            old_keys.push_back({(int)o->num1, o->tag});
        }
    std::vector<TextLine *> wanted;
    std::vector<TreebarKey> new_keys;
    for (TextLine *n = nodes; n; n = n->next) {
        wanted.push_back(n);
        new_keys.push_back({(int)n->num1, n->tag});
    }
    std::vector<int> match(wanted.size());
    treebar_match_level(old_keys.data(), (int)old_keys.size(), new_keys.data(), (int)new_keys.size(), match.data());
    std::vector<char> kept(olds.size());
    for (int m : match)
        if (m >= 0)
            kept[m] = 1;
    for (size_t i = 0; i < olds.size(); i++)
        if (!kept[i]) {
            HTREEITEM item = tb_item(olds[i]);
            tb_dirty_moved(tree, item, dirty);
            tree_delete(tree, (TreeItem)item, tb_next(tree, nullptr, TVGN_CARET) == item);
        }
    HTREEITEM prev = nullptr;
    for (size_t j = 0; j < wanted.size(); j++) {
        TextLine *n = wanted[j];
        HTREEITEM item;
        TextLine *o = match[j] >= 0 ? olds[match[j]] : nullptr;
        if (o) {
            item = tb_item(o);
            if (std::strcmp(o->text, n->text) != 0) {
                TVITEMA it = {};
                it.mask = TVIF_TEXT | TVIF_HANDLE;
                it.hItem = item;
                it.pszText = n->text;
                SendMessageA(tree, TVM_SETITEMA, 0, (LPARAM)&it);
                tb_dirty_row(tree, item, dirty);
            }
        } else {
            item = (HTREEITEM)tree_insert(tree, (TreeItem)parent, n->text, (int)n->num1, (int)n->tag, 0,
                                          (TreeItem)(prev ? prev : TVI_FIRST));
            if (!item)
                continue;
            tb_dirty_moved(tree, item, dirty);
        }
        n->num11 = (intptr_t)item;
        tb_apply_level(tree, item, reinterpret_cast<TextLine *>(n->num10),
                       o ? reinterpret_cast<TextLine *>(o->num10) : nullptr, dirty);
        prev = item;
    }
    // The last item of a level draws its line down to its middle only, and no line of the
    // level passes its children: when another item becomes the last, the rows of both and
    // those below them draw other lines.
    if (!olds.empty() && tb_item(olds.back()) != prev) {
        if (kept.back())
            tb_dirty_moved(tree, tb_item(olds.back()), dirty);
        tb_dirty_moved(tree, prev, dirty);
    }
}

// Items whose look changed are drawn again.
void tb_invalidate_changed(HWND tree, TextLine *nodes, const TreebarIndex &old_nodes)
{
    for (TextLine *n = nodes; n; n = n->next) {
        TextLine *o = treebar_index_find(old_nodes, n->tag);
        if (!o || o->num5 != n->num5 || o->num3 != n->num3 || o->num6 != n->num6 || o->num7 != n->num7 ||
            list_count(reinterpret_cast<TextLine *>(o->num10)) != list_count(reinterpret_cast<TextLine *>(n->num10))) {
            RECT r;
            if (tb_row_rect(tree, tb_item(n), &r))
                InvalidateRect(tree, &r, FALSE);
        }
        tb_invalidate_changed(tree, reinterpret_cast<TextLine *>(n->num10), old_nodes);
    }
}

int tb_same_scroll(const SCROLLINFO &a, const SCROLLINFO &b)
{
    return a.nMin == b.nMin && a.nMax == b.nMax && a.nPage == b.nPage && a.nPos == b.nPos;
}

// 1 when the bar's place, thumb and arrows are those of before.
int tb_same_bar(HWND tree, LONG which, const SCROLLBARINFO &before)
{
    SCROLLBARINFO now = {sizeof now};
    return before.cbSize && GetScrollBarInfo(tree, which, &now) && EqualRect(&now.rcScrollBar, &before.rcScrollBar) &&
           now.xyThumbTop == before.xyThumbTop && now.xyThumbBottom == before.xyThumbBottom &&
           std::memcmp(now.rgstate, before.rgstate, sizeof now.rgstate) == 0;
}

// Marks a bar's place, frame included, to be drawn with the tree's coming paint: each drawing
// of the themed bar is a burst of server requests (its window DC, the theme property, some
// forty display checks). 0 when the bar's place is not known.
int tb_mark_bar(HWND tree, LONG object)
{
    SCROLLBARINFO bar = {sizeof bar};
    if (!GetScrollBarInfo(tree, object, &bar))
        return 0;
    MapWindowPoints(nullptr, tree, reinterpret_cast<POINT *>(&bar.rcScrollBar), 2);
    RedrawWindow(tree, &bar.rcScrollBar, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOERASE);
    tb_frame_waiting = 1;
    return 1;
}

void tb_redraw_all(HWND tree)
{
    RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
    tb_frame_waiting = 1;
}

// Gives a bar its new thumb; while the bars' paints wait, it is drawn with the tree.
void tb_set_bar(HWND tree, int which, LONG object, SCROLLINFO *info)
{
    SetScrollInfo(tree, which, info, !bars_paint_deferred);
    if (bars_paint_deferred)
        tb_mark_bar(tree, object);
}

// Runs a step with the tree hidden from drawing but its own drawing left on, so that it keeps
// its measures current. The default procedure hides it without telling the control, and drops
// what was waiting to be drawn: that is kept and asked for again.
template <class Step> void tb_hidden(HWND tree, Step step)
{
    HRGN waiting = CreateRectRgn(0, 0, 0, 0);
    const int pending = waiting && GetUpdateRgn(tree, waiting, FALSE) > NULLREGION;
    DefWindowProcA(tree, WM_SETREDRAW, FALSE, 0);
    step();
    DefWindowProcA(tree, WM_SETREDRAW, TRUE, 0);
    // Shown again, the tree would also draw its frame, the themed scroll bar too, with its next
    // paint, which doubled what a close's rows cost: not unless something asked for it.
    if (waiting && !pending && !tb_frame_waiting)
        RedrawWindow(tree, nullptr, nullptr, RDW_VALIDATE | RDW_NOFRAME | RDW_NOCHILDREN);
    if (pending)
        InvalidateRgn(tree, waiting, TRUE);
    if (waiting)
        DeleteObject(waiting);
}

// Moves the rows on screen as the control scrolled them; what comes into view is drawn, and what
// waited to be drawn moves with them.
void tb_scroll_pixels(HWND tree, int dy)
{
    ScrollWindowEx(tree, 0, dy, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
}

// Applies the model with the tree hidden from drawing, then asks for the rows that changed.
// When the control scrolled meanwhile (a close at the bottom of the list brings a row into view
// at the top), the rows above the first that moved are moved on screen with it.
void tb_apply_quietly(HWND tree, TextLine *model, TextLine *old_model, HTREEITEM caret)
{
    const int had_rows = tb_next(tree, nullptr, TVGN_ROOT) != nullptr;
    const int origin = tb_origin(tree);
    RECT client;
    GetClientRect(tree, &client);
    SCROLLINFO vert = {sizeof vert, SIF_ALL}, horz = {sizeof horz, SIF_ALL};
    const BOOL had_vert = GetScrollInfo(tree, SB_VERT, &vert), had_horz = GetScrollInfo(tree, SB_HORZ, &horz);
    SCROLLBARINFO vert_bar = {sizeof vert_bar}, horz_bar = {sizeof horz_bar};
    if (!GetScrollBarInfo(tree, OBJID_VSCROLL, &vert_bar))
        vert_bar.cbSize = 0;
    if (!GetScrollBarInfo(tree, OBJID_HSCROLL, &horz_bar))
        horz_bar.cbSize = 0;
    TreebarDirty dirty;
    tb_hidden(tree, [&] { tb_apply_level(tree, nullptr, model, old_model, &dirty); });
    RECT now;
    GetClientRect(tree, &now);
    SCROLLINFO vert2 = {sizeof vert2, SIF_ALL}, horz2 = {sizeof horz2, SIF_ALL};
    const BOOL has_vert = GetScrollInfo(tree, SB_VERT, &vert2), has_horz = GetScrollInfo(tree, SB_HORZ, &horz2);
    if (!had_rows || !tb_next(tree, nullptr, TVGN_ROOT) || !EqualRect(&client, &now) || had_vert != has_vert ||
        had_horz != has_horz || horz.nPos != horz2.nPos) {
        tb_redraw_all(tree);
        return;
    }
    const int at = tb_origin(tree);
    if (at != origin)
        tb_scroll_pixels(tree, at - origin);
    // A bar is drawn again when its thumb or arrows moved: one item more or less among hundreds
    // seldom moves the thumb by a pixel, and drawing the bar cost as much as the close.
    if (has_vert && !tb_same_scroll(vert, vert2) && !tb_same_bar(tree, OBJID_VSCROLL, vert_bar))
        tb_set_bar(tree, SB_VERT, OBJID_VSCROLL, &vert2);
    if (has_horz && !tb_same_scroll(horz, horz2) && !tb_same_bar(tree, OBJID_HSCROLL, horz_bar))
        tb_set_bar(tree, SB_HORZ, OBJID_HSCROLL, &horz2);
    for (RECT r : dirty.rows) {
        OffsetRect(&r, 0, at);
        InvalidateRect(tree, &r, TRUE);
    }
    if (dirty.moved_top != INT_MAX) {
        RECT below = {0, dirty.moved_top + at, now.right, now.bottom};
        InvalidateRect(tree, &below, TRUE);
    }
    // A deleted caret's place went to another item.
    HTREEITEM after = tb_next(tree, nullptr, TVGN_CARET);
    RECT r;
    if (after != caret && tb_row_rect(tree, after, &r))
        InvalidateRect(tree, &r, TRUE);
}

void tb_expand_parents(HWND tree, HTREEITEM item)
{
    for (HTREEITEM p = tb_next(tree, item, TVGN_PARENT); p; p = tb_next(tree, p, TVGN_PARENT))
        if (!tb_expanded(tree, p))
            SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)p);
}

int tb_parents_expanded(HWND tree, HTREEITEM item)
{
    for (HTREEITEM p = tb_next(tree, item, TVGN_PARENT); p; p = tb_next(tree, p, TVGN_PARENT))
        if (!tb_expanded(tree, p))
            return 0;
    return 1;
}

// Selects an item. While the bars' paints wait, one out of view is first scrolled to with the
// tree hidden from drawing, to where the select would scroll it (the top when it is above,
// the bottom when below): the control's scroll drew its scroll bar at once, a burst of server
// requests. The rows are moved on screen as the control moves them, and the bar is drawn with
// the coming paint; the select then finds the item in view.
void tb_select(HWND tree, HTREEITEM item)
{
    RECT r, client, first_was, first_now;
    GetClientRect(tree, &client);
    const HTREEITEM first = tb_next(tree, nullptr, TVGN_FIRSTVISIBLE);
    SCROLLINFO vert = {sizeof vert, SIF_POS};
    const int row = (int)SendMessageA(tree, TVM_GETITEMHEIGHT, 0, 0);
    const int shown = row > 0 ? client.bottom / row : 0;  // rows shown whole
    if (bars_paint_deferred && IsWindowVisible(tree) && shown > 0 && tb_parents_expanded(tree, item) &&
        tb_row_rect(tree, item, &r) && (r.top < 0 || r.top / row >= shown) && tb_row_rect(tree, first, &first_was) &&
        GetScrollInfo(tree, SB_VERT, &vert)) {
        const int rows = r.top < 0 ? -((-r.top + row - 1) / row) : r.top / row - (shown - 1);
        const int to = vert.nPos + rows;
        if (to >= 0 && to <= SHRT_MAX) {
            tb_hidden(tree, [&] { SendMessageA(tree, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, to), 0); });
            const int moved = tb_row_rect(tree, first, &first_now);
            if (moved)
                tb_scroll_pixels(tree, first_now.top - first_was.top);
            if (!moved || !tb_mark_bar(tree, OBJID_VSCROLL))
                tb_redraw_all(tree);
        }
    }
    tree_select(tree, (TreeItem)item, 0);
}

void tb_sync(HWND select, int mode)
{
    HWND tree = treebar_tree_hwnd;
    if (mode == 3 || mode == 4) {
        tree_expand_all(tree, (TreeItem)tb_next(tree, nullptr, TVGN_ROOT), mode == 3);
        return;
    }
    if (mode == 5) {
        SendMessageA(tree, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(tree, nullptr, TRUE);
        return;
    }
    const int folders = option_get(OPT_TREEBAR_GROUP_FOLDERS);
    if (mode == 1 && !folders && !treebar_saved_state)
        treebar_saved_state = tree_save_state(tree);
    TextLine *old_model = treebar_model;
    std::vector<int> notify_before;
    for (Window *s = win_list; s; s = s->next)
        if (s->kind == WIN_KIND_STATUS && tb_notify_folder(old_model, s))
            notify_before.push_back(s->id);
    TextLine *model = tb_build(tree);
    int changed = 0;
    LPARAM caret_param = 0;
    // A shown tree draws again only the rows that changed and those below the first that
    // moved: turning the control's drawing off and on measured every item again and drew the
    // whole tree, which made closing a window with the treebar shown cost six times as much.
    const int quiet = old_model && mode != 1 && IsWindowVisible(tree);
    if (!treebar_model_equal(model, old_model) || mode == 1) {
        changed = 1;
        HTREEITEM caret = tb_next(tree, nullptr, TVGN_CARET);
        caret_param = caret ? tb_param(tree, caret) & ~(LPARAM)0xff00 : 0;
        if (quiet) {
            tb_apply_quietly(tree, model, old_model, caret);
        } else {
            SendMessageA(tree, WM_SETREDRAW, FALSE, 0);
            TreebarDirty dirty;
            tb_apply_level(tree, nullptr, model, old_model, &dirty);
        }
    } else {
        // The same shape: the items are those of the current model.
        std::vector<TextLine *> stack = {model};
        std::vector<TextLine *> olds = {old_model};
        while (!stack.empty()) {
            TextLine *n = stack.back(), *o = olds.back();
            stack.pop_back();
            olds.pop_back();
            for (; n && o; n = n->next, o = o->next) {
                n->num11 = o->num11;
                stack.push_back(reinterpret_cast<TextLine *>(n->num10));
                olds.push_back(reinterpret_cast<TextLine *>(o->num10));
            }
        }
    }
    TreebarIndex old_nodes;
    treebar_index_build(&old_nodes, old_model);
    tb_invalidate_changed(tree, model, old_nodes);
    treebar_model = model;
    treebar_model_free(&old_model);

    if (select) {
        Window *w = win_find_by_hwnd(select);
        TextLine *node = w ? treebar_find_node(model, w->id) : nullptr;
        HTREEITEM item = tb_item(node);
        if (item) {
            if (IsIconic(select) || !IsWindowVisible(select)) {
                if (mode == 2 && !(w->kind == WIN_KIND_CUSTOM && w->request.minimised == 2))
                    tb_expand_parents(tree, item);
            } else if (!(mode == 0 && frame_click_time && time_ticks_ms() - frame_click_time < 250)) {
                tb_select(tree, item);
            }
        }
    }
    // A Notify folder that comes back opens as it was.
    for (Window *s = win_list; s; s = s->next) {
        if (s->kind != WIN_KIND_STATUS || !conn_is_valid(s->connection))
            continue;
        TextLine *folder = tb_notify_folder(model, s);
        int was = 0;
        for (int id : notify_before)
            was |= id == s->id;
        if (folder && !was && (s->connection->notify_tree_expanded & 1))
            SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)tb_item(folder));
    }
    if (mode == 1) {
        if (folders && treebar_saved_state) {
            tree_restore_state(tree, treebar_saved_state, 1);
            list_free(&treebar_saved_state);
        }
        Window *active = win_find_by_hwnd(win_active);
        if (HTREEITEM item = active ? tb_item(treebar_find_node(model, active->id)) : nullptr)
            tree_select(tree, (TreeItem)item, 0);
    } else if (caret_param) {
        HTREEITEM item = tb_item(treebar_find_node(model, tree_param_key(caret_param)));
        RECT r;
        if (item && item != tb_next(tree, nullptr, TVGN_CARET) && tb_parents_expanded(tree, item) &&
            tb_row_rect(tree, item, &r))
            SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)item);
    }
    if (changed) {
        if (!quiet) {
            SendMessageA(tree, WM_SETREDRAW, TRUE, 0);
            InvalidateRect(tree, nullptr, TRUE);
        }
        if (!bars_paint_deferred)
            UpdateWindow(tree);
    }
}

// ---- Looks of the items ---------------------------------------------------------------------

int tb_item_icon(HWND tree, LPARAM param, HDC dc, int x, int y)
{
    const int key = tree_param_key(param);
    if (key >= TREE_KEY_FOLDER_FIRST)
        return 0;
    if (Window *w = win_find_by_id(key)) {
        draw_window_icon(w, 0, 0, dc, x, y, colour_rgb(colour_ref(COLOUR_TREEBAR)));
        return 1;
    }
    ServerConnection *conn = nullptr;
    NotifyEntry *e = notify_find_by_id(key, &conn);
    if (!e)
        return 0;
    Window *query = win_find_by_name(e->nick, conn);
    const int open = query && query->kind == WIN_KIND_QUERY;
    draw_window_icon(nullptr, (e->online ? 10 : 11) + (open ? 2 : 0), 0, dc, x, y, 0);
    return 1;
}

int tb_item_colour(HWND tree, LPARAM param, int collapsed_folder, COLORREF *colour)
{
    TextLine *node = treebar_find_node(treebar_model, tree_param_key(param));
    if (!node)
        return 0;
    const int level = (int)(collapsed_folder ? node->num5 : node->num6);
    const int palette = switchbar_activity_colour(level);
    if (palette < 0)
        return 0;
    *colour = colour_palette[palette];
    return 1;
}

// ---- Clicks and menus -----------------------------------------------------------------------

Window *tb_window_of(LPARAM param)
{
    const int key = tree_param_key(param);
    return key > 0 && key < TREE_KEY_FOLDER_FIRST ? win_find_by_id(key) : nullptr;
}

// The window that runs a notify entry's commands: the active one when it is the entry's
// connection's, else the connection's status window.
HWND tb_notify_target(ServerConnection *conn)
{
    Window *active = win_find_by_hwnd(win_active);
    if (active && active->connection == conn)
        return active->hwnd;
    return conn->status_window;
}

void tb_on_owner_message(HWND bar, WPARAM wparam, int code)
{
    HWND tree = treebar_tree_hwnd;
    switch (code) {
    case (int)TVN_KEYDOWN:
        if (wparam == VK_SPACE) {
            HTREEITEM caret = tb_next(tree, nullptr, TVGN_CARET);
            RECT r;
            std::memcpy(&r, &caret, sizeof caret);
            if (caret && SendMessageA(tree, TVM_GETITEMRECT, TRUE, (LPARAM)&r)) {
                RECT client;
                GetClientRect(tree, &client);
                POINT at = {r.left + (r.right - r.left) / 3, (r.top + r.bottom) / 2};
                at.x = at.x < client.left ? client.left : at.x >= client.right ? client.right - 1 : at.x;
                at.y = at.y < client.top ? client.top : at.y >= client.bottom ? client.bottom - 1 : at.y;
                ClientToScreen(tree, &at);
                SendMessageA(bar, TREEBAR_RIGHT_CLICK, WM_RBUTTONUP, MAKELPARAM(at.x, at.y));
            }
        }
        return;
    case (int)TVN_SELCHANGEDA:
        treebar_selected = (HTREEITEM)wparam;
        return;
    case (int)NM_CLICK:
    case (int)NM_DBLCLK:
    case (int)NM_RETURN:
        break;
    default:
        return;
    }
    HTREEITEM item = (HTREEITEM)wparam;
    LPARAM param = item ? tb_param(tree, item) : 0;
    if (!item || !tree_param_mark(param))
        return;
    if (Window *w = tb_window_of(param)) {
        HWND h = w->hwnd;
        if (code != (int)NM_DBLCLK && item != treebar_last_selected && h == win_active && IsWindowVisible(h) &&
            !IsIconic(h)) {
            treebar_last_selected = item;
            return;
        }
        treebar_last_selected = item;
        switchbar_click(w);
        return;
    }
    const int key = tree_param_key(param);
    ServerConnection *conn = nullptr;
    NotifyEntry *e = key < TREE_KEY_FOLDER_FIRST ? notify_find_by_id(key, &conn) : nullptr;
    if (!e || code == (int)NM_CLICK || !conn_is_valid(conn) || !clicks_notify[0])
        return;
    char nick[BUF_NAME];
    buf_copy(nick, e->nick);
    mouse_run_command(tb_notify_target(conn), clicks_notify, nick, 1, conn);
}

// The windows of a folder's items, as handles (the records may die while the menu is up).
std::vector<HWND> tb_folder_windows(HWND tree, HTREEITEM folder)
{
    std::vector<HWND> out;
    for (HTREEITEM c = tb_next(tree, folder, TVGN_CHILD); c; c = tb_next(tree, c, TVGN_NEXT))
        if (Window *w = tb_window_of(tb_param(tree, c)))
            out.push_back(w->hwnd);
    return out;
}

void tb_folder_menu(HWND bar, HWND tree, HTREEITEM folder, POINT screen)
{
    const int key = tree_param_key(tb_param(tree, folder));
    HTREEITEM first = tb_next(tree, folder, TVGN_CHILD);
    const int windows = first && tb_window_of(tb_param(tree, first));
    // The status window whose block holds the folder's id.
    Window *status = nullptr;
    for (Window *s = win_list; s && !status; s = s->next)
        if (s->kind == WIN_KIND_STATUS && key - s->treeItem[0] >= 0 && key - s->treeItem[0] < 10)
            status = s;
    const int notify = status && key == status->treeItem[0] + TREEBAR_FOLDER_NOTIFY;
    if (!windows && !notify)
        return;
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    char text[BUF_LINE];
    if (windows) {
        AppendMenuA(menu, MF_STRING, TREEBAR_MENU_MINIMISE, res_string(6156, text));
        AppendMenuA(menu, MF_STRING, TREEBAR_MENU_CLOSE, res_string(6155, text));
    } else {
        AppendMenuA(menu, MF_STRING, TREEBAR_MENU_LOAD, res_string(3806, text));
        AppendMenuA(menu, MF_STRING, TREEBAR_MENU_OPTIONS, res_string(3807, text));
    }
    const int status_id = status ? status->id : 0;
    const std::vector<HWND> targets = windows ? tb_folder_windows(tree, folder) : std::vector<HWND>();
    UINT chosen = (UINT)TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, bar, nullptr);
    DestroyMenu(menu);
    switch (chosen) {
    case TREEBAR_MENU_MINIMISE:
    case TREEBAR_MENU_CLOSE:
        for (HWND h : targets)
            if (IsWindow(h))
                PostMessageA(h, chosen == TREEBAR_MENU_CLOSE ? WM_CLOSE : WM_SYSCOMMAND,
                             chosen == TREEBAR_MENU_CLOSE ? 0 : SC_MINIMIZE, 0);
        break;
    case TREEBAR_MENU_LOAD: {
        // The menu's loop may have closed the status window.
        Window *s = win_find_by_id(status_id);
        if (s && conn_is_valid(s->connection))
            mouse_run_command(s->hwnd, "/!.notify", nullptr, 0, s->connection);
        break;
    }
    case TREEBAR_MENU_OPTIONS:
        PostMessageA(app_frame_hwnd, WM_COMMAND, 156, 0);
        break;
    }
}

void tb_system_menu(HWND window)
{
    HMENU menu = GetSystemMenu(window, FALSE);
    if (!menu) {
        sound_error_beep(0);
        return;
    }
    POINT at;
    GetCursorPos(&at);
    int x = at.x, y = at.y;
    monitor_translate_point(window, &x, &y);
    int command = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, window, nullptr);
    if (command && IsWindow(window))
        PostMessageA(window, WM_SYSCOMMAND, command, 0);
}

void tb_on_right_click(HWND bar, UINT message, LPARAM screen_point)
{
    HWND tree = treebar_tree_hwnd;
    if (!tree)
        return;
    POINT screen = {(short)LOWORD(screen_point), (short)HIWORD(screen_point)};
    TVHITTESTINFO hit = {};
    hit.pt = screen;
    ScreenToClient(tree, &hit.pt);
    HTREEITEM item = (HTREEITEM)SendMessageA(tree, TVM_HITTEST, 0, (LPARAM)&hit);
    if (item && !(hit.flags & TVHT_ONITEM))
        item = nullptr;
    if (message == WM_RBUTTONDOWN) {
        if (item)
            tree_select(tree, (TreeItem)item, 0);
        return;
    }
    if (message != WM_RBUTTONUP)
        return;
    if (!item) {
        popup_make_bar_options(screen_point, 3);
        return;
    }
    const LPARAM param = tb_param(tree, item);
    if (Window *w = tb_window_of(param)) {
        int popup = option_get(OPT_TREEBAR_RIGHT_CLICK) != 0;
        if (GetKeyState(VK_SHIFT) < 0)
            popup = !popup;
        if (popup)
            win_show_popup(w->hwnd, MAKELPARAM(hit.pt.x, hit.pt.y), 2);
        else
            tb_system_menu(w->hwnd);
        return;
    }
    const int key = tree_param_key(param);
    if (key >= TREE_KEY_FOLDER_FIRST) {
        tb_folder_menu(bar, tree, item, screen);
        return;
    }
    ServerConnection *conn = nullptr;
    NotifyEntry *e = notify_find_by_id(key, &conn);
    if (!e || !conn_is_valid(conn))
        return;
    MenuContext context{};
    buf_copy(context.text, e->online && e->last_nick[0] ? e->last_nick : e->text);
    HWND target = tb_notify_target(conn);
    context.hwnd = target;
    context.conn = conn;
    if (popup_make_query(target, "notify treebar", &context))
        popup_show(tree, 2, MAKELPARAM(hit.pt.x, hit.pt.y));
}

// ---- Windows --------------------------------------------------------------------------------

// A resize that leaves the rows where they were draws only what it uncovered and what was
// waiting: the control asks for all of it, which drew every row on each frame layout. The
// control fits its scroll bars to the new size hidden from drawing (each drawing of the themed
// bar is a burst of server requests); the frame, the bars in it, is drawn with the coming paint,
// as the window system drew it before the control had its new size.
LRESULT tb_on_size(HWND tree, WPARAM wparam, LPARAM lparam)
{
    if (tb_sizing)
        return CallWindowProcA(treebar_tree_proc_old, tree, WM_SIZE, wparam, lparam);
    if (!IsWindowVisible(tree)) {
        // Hidden, or hidden from drawing by a step (a scroll bar coming or going as rows are
        // added): what it shows next is drawn whole or asked for by that step.
        const LRESULT result = CallWindowProcA(treebar_tree_proc_old, tree, WM_SIZE, wparam, lparam);
        RECT now;
        GetClientRect(tree, &now);
        tb_client_size = {now.right, now.bottom};
        return result;
    }
    const RECT was = {0, 0, tb_client_size.cx, tb_client_size.cy};
    const HTREEITEM first = tb_next(tree, nullptr, TVGN_FIRSTVISIBLE);
    const int horz = GetScrollPos(tree, SB_HORZ);
    HRGN keep = CreateRectRgn(0, 0, 0, 0);
    if (keep && GetUpdateRgn(tree, keep, FALSE) == ERROR) {
        DeleteObject(keep);
        keep = nullptr;
    }
    tb_sizing = 1;
    DefWindowProcA(tree, WM_SETREDRAW, FALSE, 0);
    const LRESULT result = CallWindowProcA(treebar_tree_proc_old, tree, WM_SIZE, wparam, lparam);
    DefWindowProcA(tree, WM_SETREDRAW, TRUE, 0);
    tb_sizing = 0;
    RECT now;
    GetClientRect(tree, &now);
    tb_client_size = {now.right, now.bottom};
    RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOERASE);
    tb_frame_waiting = 1;
    ValidateRect(tree, nullptr);
    int narrowed = 0;
    if (keep && first == tb_next(tree, nullptr, TVGN_FIRSTVISIBLE) && horz == GetScrollPos(tree, SB_HORZ)) {
        HRGN gained = CreateRectRgnIndirect(&now), old = CreateRectRgnIndirect(&was);
        if (gained && old && CombineRgn(gained, gained, old, RGN_DIFF) != ERROR &&
            CombineRgn(keep, keep, gained, RGN_OR) != ERROR)
            narrowed = InvalidateRgn(tree, keep, TRUE);
        if (gained)
            DeleteObject(gained);
        if (old)
            DeleteObject(old);
    }
    if (!narrowed)
        tb_redraw_all(tree);
    if (keep)
        DeleteObject(keep);
    return result;
}

// The parts of what waits to be drawn that lie a row or more apart, each as a band across the
// tree: a paint draws every row that meets the box of what waits.
std::vector<RECT> tb_paint_bands(HWND tree)
{
    std::vector<RECT> bands;
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    if (!update)
        return bands;
    if (GetUpdateRgn(tree, update, FALSE) == COMPLEXREGION) {
        const DWORD size = GetRegionData(update, 0, nullptr);
        std::vector<char> data(size);
        RGNDATA *rd = reinterpret_cast<RGNDATA *>(data.data());
        RECT client;
        GetClientRect(tree, &client);
        const int row = (int)SendMessageA(tree, TVM_GETITEMHEIGHT, 0, 0);
        if (size && GetRegionData(update, size, rd)) {
            const RECT *rects = reinterpret_cast<const RECT *>(rd->Buffer);
            for (DWORD i = 0; i < rd->rdh.nCount; i++) {
                if (!bands.empty() && rects[i].top <= bands.back().bottom + row)
                    bands.back().bottom = std::max(bands.back().bottom, rects[i].bottom);
                else
                    bands.push_back(RECT{0, rects[i].top, client.right, rects[i].bottom});
            }
        }
    }
    DeleteObject(update);
    return bands;
}

LRESULT tb_on_paint(HWND tree, WPARAM wparam, LPARAM lparam)
{
    const std::vector<RECT> bands = wparam ? std::vector<RECT>{} : tb_paint_bands(tree);
    if (bands.size() < 2)
        return CallWindowProcA(treebar_tree_proc_old, tree, WM_PAINT, wparam, lparam);
    ValidateRect(tree, nullptr);
    for (const RECT &band : bands) {
        InvalidateRect(tree, &band, TRUE);
        CallWindowProcA(treebar_tree_proc_old, tree, WM_PAINT, 0, 0);
    }
    return 0;
}

LRESULT CALLBACK tb_tree_proc(HWND tree, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCPAINT)
        tb_frame_waiting = 0;
    if (message == WM_SIZE)
        return tb_on_size(tree, wparam, lparam);
    if (message == WM_PAINT)
        return tb_on_paint(tree, wparam, lparam);
    if (message == WM_ERASEBKGND) {
        // Below the last item the tree shows the treebar's colour.
        RECT client;
        GetClientRect(tree, &client);
        int top = 0;
        for (HTREEITEM item = tb_next(tree, nullptr, TVGN_FIRSTVISIBLE); item;
             item = tb_next(tree, item, TVGN_NEXTVISIBLE)) {
            RECT r;
            if (!tb_row_rect(tree, item, &r) || r.top >= client.bottom)
                break;
            top = r.bottom;
        }
        if (top < client.bottom)
            text_fill_rect((HDC)wparam, 0, top, client.right, client.bottom, colour_rgb(colour_ref(COLOUR_TREEBAR)));
        return 1;
    }
    return CallWindowProcA(treebar_tree_proc_old, tree, message, wparam, lparam);
}

void tb_paint(HWND bar)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(bar, &ps);
    RECT client;
    GetClientRect(bar, &client);
    HBITMAP picture = bar_background_treebar.tiled;
    HDC source = picture ? CreateCompatibleDC(dc) : nullptr;
    if (source) {
        HGDIOBJ old = SelectObject(source, picture);
        BitBlt(dc, 0, 0, client.right, client.bottom, source, 0, 0, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
    } else {
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    }
    bar_draw_edge(bar, dc, option_get(OPT_TREEBAR_SIDE));
    EndPaint(bar, &ps);
}

LRESULT CALLBACK tb_proc(HWND bar, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_NOTIFY: {
        NMHDR *header = (NMHDR *)lparam;
        if (header && header->hwndFrom == treebar_tree_hwnd)
            return tree_on_notify(bar, TREEBAR_TREE_ID, (int)header->idFrom, header);
        break;
    }
    case TREE_OWNER_MESSAGE:
        tb_on_owner_message(bar, wparam, (int)lparam);
        return 0;
    case TREEBAR_RIGHT_CLICK:
        tb_on_right_click(bar, (UINT)wparam, lparam);
        return 0;
    case TREEBAR_SYNC_WAITING:
        treebar_sync_flush();
        return 0;
    case WM_PAINT:
        tb_paint(bar);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
        if (bar_drag(bar, POINT{(short)LOWORD(lparam), (short)HIWORD(lparam)}, message))
            return 0;
        break;
    case WM_RBUTTONUP:
        if (GetKeyState(VK_LBUTTON) >= 0) {
            POINT at = {(short)LOWORD(lparam), (short)HIWORD(lparam)};
            ClientToScreen(bar, &at);
            popup_make_bar_options(MAKELPARAM(at.x, at.y), 3);
        }
        return 0;
    case WM_CREATE:
        bar_background_attach(&bar_background_treebar, bar);
        return 0;
    case WM_DESTROY:
        if (bar == bar_background_treebar.hwnd)
            bar_background_detach(&bar_background_treebar);
        if (bar == treebar_hwnd) {
            treebar_model_free(&treebar_model);
            list_free(&treebar_saved_state);
            treebar_last_selected = treebar_selected = nullptr;
            // The waiting sync's message went to this window: a new bar starts with none.
            tb_pending = 0;
            if (treebar_tree_hwnd) {
                tree_free_image_lists(treebar_tree_hwnd);
                if (treebar_tree_proc_old)
                    SetWindowLongPtrA(treebar_tree_hwnd, GWLP_WNDPROC, (LONG_PTR)treebar_tree_proc_old);
            }
            treebar_tree_hwnd = nullptr;
            treebar_hwnd = nullptr;
        }
        break;
    }
    return DefWindowProcA(bar, message, wparam, lparam);
}

}  // namespace

void (*treebar_sync_observer)(HWND select, int mode) = nullptr;
int treebar_syncs_run = 0;

namespace {

int tb_tree_gone()
{
    if (treebar_hwnd && treebar_tree_hwnd && IsWindow(treebar_tree_hwnd))
        return 0;
    treebar_model_free(&treebar_model);
    tb_pending = 0;
    return 1;
}

void tb_sync_now(HWND select, int mode)
{
    treebar_busy = 1;
    treebar_syncs_run++;
    tb_sync(select, mode);
    treebar_busy = 0;
}

}  // namespace

void treebar_sync(HWND select, int mode)
{
    if (treebar_sync_observer)
        treebar_sync_observer(select, mode);
    if (treebar_busy || tb_tree_gone())
        return;
    if (bars_paint_deferred && !select && mode == 0) {
        if (!tb_pending)
            PostMessageA(treebar_hwnd, TREEBAR_SYNC_WAITING, 0, 0);
        tb_pending = 1;
        return;
    }
    treebar_sync_flush();
    tb_sync_now(select, mode);
}

void treebar_sync_flush()
{
    if (!tb_pending || treebar_busy || tb_tree_gone())
        return;
    tb_pending = 0;
    tb_sync_now(nullptr, 0);
}

HWND treebar_create()
{
    WNDCLASSEXA wc;
    if (!GetClassInfoExA(app_instance(), "Quib_TreeBar", &wc)) {
        std::memset(&wc, 0, sizeof wc);
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = tb_proc;
        wc.hInstance = app_instance();
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = "Quib_TreeBar";
        if (!RegisterClassExA(&wc))
            return nullptr;
    }
    DWORD style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | (option_get(OPT_TREEBAR_SHOWN) ? WS_VISIBLE : 0);
    HWND bar = CreateWindowExA(0, "Quib_TreeBar", "", style, 0, 0, 0, 0, app_frame_hwnd,
                               (HMENU)(INT_PTR)TREEBAR_ID, app_instance(), nullptr);
    if (!bar)
        return nullptr;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    HWND tree = CreateWindowExA(WS_EX_STATICEDGE, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 0,
                                bar, (HMENU)(INT_PTR)TREEBAR_TREE_ID, app_instance(), nullptr);
    if (!tree) {
        DestroyWindow(bar);
        return nullptr;
    }
    treebar_hwnd = bar;
    treebar_tree_hwnd = tree;
    treebar_tree_proc_old = (WNDPROC)SetWindowLongPtrA(tree, GWLP_WNDPROC, (LONG_PTR)tb_tree_proc);
    tb_client_size = {0, 0};
    tree_treebar_look.icon = tb_item_icon;
    tree_treebar_look.activity_colour = tb_item_colour;
    tree_init(tree, TREEBAR_STYLE, TREE_KIND_TREEBAR);
    tree_set_back_colour(tree, colour_rgb(colour_ref(COLOUR_TREEBAR)));
    SendMessageA(tree, TVM_SETTEXTCOLOR, 0, (LPARAM)colour_rgb(colour_ref(COLOUR_TREEBAR_TEXT)));
    return bar;
}

void tree_free_image_lists(HWND tree)
{
    for (WPARAM which : {(WPARAM)TVSIL_STATE, (WPARAM)TVSIL_NORMAL}) {
        HIMAGELIST list = (HIMAGELIST)SendMessageA(tree, TVM_SETIMAGELIST, which, 0);
        if (list)
            ImageList_Destroy(list);
    }
}

int treebar_is_group_expanded(ServerConnection *conn)
{
    treebar_sync_flush();
    Window *status = conn_is_valid(conn) ? win_find_by_kind(WIN_KIND_STATUS, conn) : nullptr;
    HWND tree = treebar_tree_hwnd;
    if (status && tree) {
        TextLine *node = tb_notify_folder(treebar_model, status);
        if (!node)
            node = treebar_find_node(treebar_model, status->id);
        if (HTREEITEM item = tb_item(node))
            return tb_expanded(tree, item);
    }
    return conn_is_valid(conn) ? (conn->notify_tree_expanded & 1) : 0;
}

void treebar_expand_group(ServerConnection *conn)
{
    treebar_sync_flush();
    Window *status = conn_is_valid(conn) ? win_find_by_kind(WIN_KIND_STATUS, conn) : nullptr;
    HWND tree = treebar_tree_hwnd;
    if (!status || !tree)
        return;
    TextLine *node = tb_notify_folder(treebar_model, status);
    if (!node)
        node = treebar_find_node(treebar_model, status->id);
    if (HTREEITEM item = tb_item(node)) {
        tb_expand_parents(tree, item);
        SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)item);
    }
}

void treebar_track_state(Window *window, int phase)
{
    treebar_sync_flush();
    HWND tree = treebar_tree_hwnd;
    if (!window || !win_is_live_record(window) || !tree)
        return;
    HTREEITEM item = tb_item(treebar_find_node(treebar_model, window->id));
    if (phase == 0) {
        // Remembered once: 1 hidden, 2 showing.
        if (!window->treeExpanded && item)
            window->treeExpanded = tb_parents_expanded(tree, item) ? 2 : 1;
        return;
    }
    if (window->treeExpanded == 2 && item) {
        tb_expand_parents(tree, item);
        if (window->kind == WIN_KIND_STATUS)
            SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)item);
    }
    window->treeExpanded = 0;
}
