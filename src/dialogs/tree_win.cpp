// The tree helpers over the common-controls tree view.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "core/textline.h"
#include "core/utf8.h"
#include "dialogs/tree.h"
#include "display/colour.h"
#include "display/language_options.h"
#include "display/textdraw.h"
#include "display/textfmt.h"
#include "win/desktop.h"

// Raised by tree_on_notify when an item is about to open or close and lowered when it has done so.
// One flag serves all trees, so it does not tell which tree is busy.
int tree_expanding = 0;
// Two optional callbacks for trees of kind TREE_KIND_TREEBAR. They start null, and
// tree_custom_draw tests each before calling it.
TreeItemLook tree_treebar_look = {nullptr, nullptr};

namespace {

// The key for the folders made by the next tree_insert_path call. It is shared between trees and
// starts again when a call finds its tree empty or the number outside the folder range.
int tree_folder_counter = TREE_KEY_FOLDER_FIRST;
// The first item of a Shift selection being built, or none.
HTREEITEM tree_anchor = nullptr;
// Set while an item is deleted: the selection change that causes is not the user's.
int tree_deleting = 0;

HTREEITEM tree_h(TreeItem item)
{
    return (HTREEITEM)item;
}

// The kind lives in the window's user data, put there by tree_init. Sorting, drawing and
// notifications depend on it, so nothing else may use that slot.
int tree_kind(HWND tree)
{
    return (int)GetWindowLongPtrA(tree, GWLP_USERDATA);
}

// A failed read gives 0, which a caller can't tell from a stored 0.
LPARAM tree_item_param(HWND tree, HTREEITEM item)
{
    TVITEMA it = {};
    it.mask = TVIF_PARAM | TVIF_HANDLE;
    it.hItem = item;
    return SendMessageA(tree, TVM_GETITEMA, 0, (LPARAM)&it) ? it.lParam : 0;
}

// Replaces the whole value, which holds key, folder bit and mark together. Callers read the old
// value first and change only their own bits.
void tree_set_param(HWND tree, HTREEITEM item, LPARAM param)
{
    TVITEMA it = {};
    it.mask = TVIF_PARAM | TVIF_HANDLE;
    it.hItem = item;
    it.lParam = param;
    SendMessageA(tree, TVM_SETITEMA, 0, (LPARAM)&it);
}

void tree_item_text(HWND tree, HTREEITEM item, char *text, int size)
{
    TVITEMA it = {};
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = item;
    it.pszText = text;
    it.cchTextMax = size;
    // Emptied first, so that a failed read leaves an empty string and not what the caller's buffer
    // held before.
    text[0] = 0;
    SendMessageA(tree, TVM_GETITEMA, 0, (LPARAM)&it);
}

// Reads an item whole: its text (a line buffer), parameter, state and images.
int tree_read(HWND tree, HTREEITEM item, char *text, TVITEMA *it)
{
    *it = {};
    it->mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
    it->hItem = item;
    it->stateMask = (UINT)-1;
    it->pszText = text;
    // The caller's buffer must hold at least this many bytes, the terminator included.
    it->cchTextMax = BUF_LINE_CAP + 1;
    text[0] = 0;
    if (!SendMessageA(tree, TVM_GETITEMA, 0, (LPARAM)it))
        return 0;
    // The control may point pszText at a string of its own instead of filling the buffer. The
    // callback marker is not a readable address, so it counts as empty text.
    if (it->pszText != text)
        buf_copy(text, BUF_LINE, it->pszText && it->pszText != LPSTR_TEXTCALLBACKA ? it->pszText : "");
    return 1;
}

HTREEITEM tree_next(HWND tree, HTREEITEM item, UINT how)
{
    return (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, how, (LPARAM)item);
}

int tree_is_expanded(HWND tree, HTREEITEM item)
{
    return (SendMessageA(tree, TVM_GETITEMSTATE, (WPARAM)item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

// Counts direct children only, with one message for each, so the cost grows with the length of the
// folder.
int tree_child_count(HWND tree, HTREEITEM item)
{
    int n = 0;
    for (HTREEITEM c = tree_next(tree, item, TVGN_CHILD); c; c = tree_next(tree, c, TVGN_NEXT))
        ++n;
    return n;
}

// State image 2 for an open item with children, 1 for a closed one, none without children.
void tree_update_state_image(HWND tree, HTREEITEM item, int expanded)
{
    // Left at 0, the image is written as "none", which clears an old one when the last child has
    // gone. INDEXTOSTATEIMAGEMASK moves the index into bits 12 to 15, so image 2 becomes 0x2000.
    int image = 0;
    if (tree_next(tree, item, TVGN_CHILD))
        image = expanded ? 2 : 1;
    TVITEMA it = {};
    it.mask = TVIF_STATE | TVIF_HANDLE;
    it.hItem = item;
    it.stateMask = TVIS_STATEIMAGEMASK;
    it.state = INDEXTOSTATEIMAGEMASK(image);
    SendMessageA(tree, TVM_SETITEMA, 0, (LPARAM)&it);
}

void tree_expand(HWND tree, HTREEITEM item, int collapse)
{
    SendMessageA(tree, TVM_EXPAND, collapse ? TVE_COLLAPSE : TVE_EXPAND, (LPARAM)item);
    // The control sends its expanding notification only the first time an item is opened by
    // message, so the image is set here as well and not left to tree_on_notify.
    tree_update_state_image(tree, item, !collapse);
}

// Compares without regard to case and returns the first match among direct children, or among the
// root items when parent is null.
HTREEITEM tree_child_named(HWND tree, HTREEITEM parent, const char *text)
{
    char t[BUF_LINE];
    HTREEITEM c = parent ? tree_next(tree, parent, TVGN_CHILD) : tree_next(tree, nullptr, TVGN_ROOT);
    for (; c; c = tree_next(tree, c, TVGN_NEXT)) {
        tree_item_text(tree, c, t, sizeof t);
        if (!lstrcmpiA(t, text))
            return c;
    }
    return nullptr;
}

// The n-th item (from 1) in walk order, or none.
HTREEITEM tree_nth(HWND tree, int n)
{
    // Stays null for n of 0 or less. Each call walks from the first root again, so stepping
    // through a tree by number costs more with every item.
    HTREEITEM item = nullptr;
    for (int i = 0; i < n; ++i) {
        item = tree_h(tree_walk_next(tree, (TreeItem)item));
        if (!item)
            return nullptr;
    }
    return item;
}

// Posted, not sent: the owner handles it after the notification has returned, when an item named
// in wparam may already be gone. The cast through int extends the sign on 64-bit: NM_CLICK arrives
// as -2 and not as 4294967294.
void tree_post(HWND owner, WPARAM wparam, UINT code)
{
    // The codes go as the negative numbers they are.
    PostMessageA(owner, TREE_OWNER_MESSAGE, wparam, (LPARAM)(int)code);
}

// The items that may carry a mark, per tree. Every marked item is among them (marks change
// only through tree_mark_one, and tree_delete drops what it deletes), so that marking one
// item alone visits these instead of walking the whole tree at a few messages per item.
std::map<HWND, std::vector<HTREEITEM>> tree_marked;

// Gives an item a mark; a row whose mark changed is drawn again.
void tree_mark_one(HWND tree, HTREEITEM h, int mark)
{
    LPARAM p = tree_item_param(tree, h);
    // The mark is kept in bits 8 to 15 of the parameter; the other bits pass through unchanged.
    // With p = 0x20001 and mark 1 the result is 0x20101, and mark 0 turns it back.
    LPARAM q = (p & ~(LPARAM)0xff00) | ((LPARAM)(mark & 0xff) << 8);
    // An unchanged mark costs one read and no redraw, which lets tree_set_marks call this for
    // whole ranges.
    if (p == q)
        return;
    tree_set_param(tree, h, q);
    std::vector<HTREEITEM> &marked = tree_marked[tree];
    // The search keeps a handle from entering the list twice, so a single erase is enough when the
    // mark goes.
    auto at = std::find(marked.begin(), marked.end(), h);
    if (tree_param_mark(q) && at == marked.end())
        marked.push_back(h);
    else if (!tree_param_mark(q) && at != marked.end())
        marked.erase(at);
    RECT r;
    // TVM_GETITEMRECT expects the item handle in the first bytes of the rectangle it will fill.
    // The call fails for an item inside a closed folder, and then there is no row to redraw.
    memcpy(&r, &h, sizeof h);
    if (SendMessageA(tree, TVM_GETITEMRECT, FALSE, (LPARAM)&r))
        InvalidateRect(tree, &r, FALSE);
}

void tree_mark_only(HWND tree, HTREEITEM item)
{
    // A copy, because tree_mark_one erases from the real list while the loop runs. With a null
    // item the loop clears each mark and nothing is marked afterwards.
    const std::vector<HTREEITEM> marked = tree_marked[tree];
    for (HTREEITEM h : marked)
        if (h != item)
            tree_mark_one(tree, h, 0);
    if (item)
        tree_mark_one(tree, item, 1);
}

bool tree_key_down(int key)
{
    // The high bit means "down" and makes the value negative. GetKeyState answers for the moment
    // of the message being handled, not for the keyboard as it is now.
    return GetKeyState(key) < 0;
}

}  // namespace

// Prepares a tree, or resets one in use: stores the kind, empties it, sets the styles and builds
// the image lists asked for. Returns 0 if an image list can't be created; the steps before that
// stay done.
int tree_init(HWND tree, int style, int kind)
{
    SetWindowLongPtrA(tree, GWLP_USERDATA, kind);
    SendMessageA(tree, TVM_DELETEITEM, 0, (LPARAM)TVI_ROOT);
    // Comes after the delete, since the handles in the list no longer name items.
    tree_marked.erase(tree);
    LONG_PTR bits = GetWindowLongPtrA(tree, GWL_STYLE);
    // The optional styles are cleared first, so that a second call with fewer flags really turns
    // the others off.
    bits &= ~(LONG_PTR)(TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS | TVS_SHOWSELALWAYS | TVS_TRACKSELECT);
    bits |= TVS_NOTOOLTIPS | TVS_DISABLEDRAGDROP;
    if (style & TREE_LINES)
        bits |= TVS_HASLINES;
    if (style & TREE_LINES_AT_ROOT)
        bits |= TVS_LINESATROOT;
    if (style & TREE_BUTTONS)
        bits |= TVS_HASBUTTONS;
    if (style & TREE_SHOW_SELECTION)
        bits |= TVS_SHOWSELALWAYS;
    if (style & TREE_TRACK_SELECT)
        bits |= TVS_TRACKSELECT;
    SetWindowLongPtrA(tree, GWL_STYLE, bits);
    // (The family of systems whose trees went without image lists is not a target.)
    for (int which : {TREE_STATE_IMAGES, TREE_IMAGES}) {
        if (!(style & which))
            continue;
        HIMAGELIST list = ImageList_Create(16, 16, ILC_MASK | ILC_COLOR32, 3, 0);
        if (!list)
            return 0;
        // Gives the list three places at once, so that ImageList_ReplaceIcon can fill them by
        // index. Places 1 and 2 are the closed and open folder images that tree_custom_draw picks.
        ImageList_SetImageCount(list, 3);
        const int icons[] = {16, 38, 39};
        for (int i = 0; i < 3; ++i) {
            HICON icon = icon_load(nullptr, icons[i], 1);
            if (!icon) {
                // A missing icon leaves its place clear rather than black.
                BYTE and_mask[16 * 16 / 8], xor_mask[16 * 16 / 8] = {};
                memset(and_mask, 0xff, sizeof and_mask);
                icon = CreateIcon(nullptr, 16, 16, 1, 1, and_mask, xor_mask);
            }
            if (icon) {
                ImageList_ReplaceIcon(list, i, icon);
                // The image list has made its own copy of the picture, so the icon is released
                // here.
                DestroyIcon(icon);
            }
        }
        // The control hands back the list it had and does not destroy it, so it is destroyed
        // below. A list given to one of these trees must therefore not be shared with another
        // control.
        HIMAGELIST old = (HIMAGELIST)SendMessageA(tree, TVM_SETIMAGELIST,
                                                  which == TREE_STATE_IMAGES ? TVSIL_STATE : TVSIL_NORMAL,
                                                  (LPARAM)list);
        if (old)
            ImageList_Destroy(old);
    }
    return 1;
}

// Adds one item and returns its handle, or 0 on failure. A null parent means the root level. When
// sorted is set, the place comes from comparing siblings and "after" is ignored.
TreeItem tree_insert(HWND tree, TreeItem parent, const char *text, int folder, int key, int sorted, TreeItem after)
{
    TVINSERTSTRUCTA is = {};
    is.hParent = parent ? tree_h(parent) : TVI_ROOT;
    is.hInsertAfter = after ? tree_h(after) : TVI_LAST;
    if (sorted) {
        // After the last sibling that does not sort behind the new item.
        const int kind = tree_kind(tree);
        char t[BUF_LINE];
        // Stands if the very first sibling already sorts behind the new item. Otherwise the loop
        // moves the place along and stops at the first sibling that compares greater, so equal
        // items keep their order of insertion. This relies on the siblings being in order already.
        is.hInsertAfter = TVI_FIRST;
        HTREEITEM c = parent ? tree_next(tree, tree_h(parent), TVGN_CHILD) : tree_next(tree, nullptr, TVGN_ROOT);
        for (; c; c = tree_next(tree, c, TVGN_NEXT)) {
            tree_item_text(tree, c, t, sizeof t);
            if (tree_compare_items(tree_key_is_folder(tree_item_param(tree, c)), t, folder, text, kind) > 0)
                break;
            is.hInsertAfter = c;
        }
    }
    is.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
    is.item.pszText = (char *)text;
    is.item.lParam = tree_param(key, folder);
    // Tells the control that a folder can be opened even while it has no children yet.
    is.item.cChildren = folder ? 1 : 0;
    HTREEITEM item = (HTREEITEM)SendMessageA(tree, TVM_INSERTITEMA, 0, (LPARAM)&is);
    if (!item)
        return 0;
    tree_update_state_image(tree, item, 0);
    // The parent may just have got its first child and so need a folder image for the first time.
    if (parent)
        tree_update_state_image(tree, tree_h(parent), tree_is_expanded(tree, tree_h(parent)));
    return (TreeItem)item;
}

// Adds an item below a path of folders, making those that don't exist yet. Returns 0 for a null or
// empty name, for a key out of range or if an insertion fails; folders made before such a failure
// remain.
TreeItem tree_insert_path(HWND tree, const char *path, const char *text, int key, int sorted, TreeItem after)
{
    // Item keys stay below TREE_KEY_FOLDER_FIRST, so they never meet the keys handed out to
    // folders here.
    if (key < 1 || key >= TREE_KEY_FOLDER_FIRST || !text)
        return 0;
    char name[BUF_LINE];
    buf_copy(name, sizeof name, text);
    text_collapse_char(name, ' ');
    if (!name[0])
        return 0;
    if (!SendMessageA(tree, TVM_GETCOUNT, 0, 0) || tree_folder_counter < TREE_KEY_FOLDER_FIRST ||
        tree_folder_counter > TREE_KEY_FOLDER_LAST)
        tree_folder_counter = TREE_KEY_FOLDER_FIRST;
    // One key is used up per call, even if no folder is made, and the folders made in one call
    // share it. Those lie one inside the other, so no two siblings get the same key this way.
    const int folder_key = tree_folder_counter++;
    HTREEITEM level = nullptr;
    char part[BUF_LINE];
    const char *cursor = path ? path : "";
    while (tree_next_path_part(&cursor, part, sizeof part)) {
        HTREEITEM found = tree_child_named(tree, level, part);
        if (found) {
            LPARAM p = tree_item_param(tree, found);
            if (!tree_key_is_folder(p)) {
                // An existing plain item with this name becomes a folder: bit 0 is set while its
                // key and mark stay. The control is then told separately that the item has
                // children.
                tree_set_param(tree, found, p | 1);
                TVITEMA it = {};
                it.mask = TVIF_CHILDREN | TVIF_HANDLE;
                it.hItem = found;
                it.cChildren = 1;
                SendMessageA(tree, TVM_SETITEMA, 0, (LPARAM)&it);
            }
            level = found;
            continue;
        }
        level = tree_h(tree_insert(tree, (TreeItem)level, part, 1, folder_key, sorted, 0));
        if (!level)
            return 0;
    }
    // "after" is honoured only at the root level. With a path, the item goes under the last
    // folder, where a root sibling would be no valid place.
    return tree_insert(tree, (TreeItem)level, name, 0, key, sorted, level ? 0 : after);
}

// Goes through the tree parent first: child, else next sibling, else the next sibling of the
// nearest ancestor that has one. For A holding B and C, followed by D, the order is A, B, C, D,
// then 0. A null item starts at the first root. It keeps no state, so callers may change marks
// between steps.
TreeItem tree_walk_next(HWND tree, TreeItem item)
{
    if (!item)
        return (TreeItem)tree_next(tree, nullptr, TVGN_ROOT);
    HTREEITEM h = tree_h(item);
    if (HTREEITEM child = tree_next(tree, h, TVGN_CHILD))
        return (TreeItem)child;
    for (; h; h = tree_next(tree, h, TVGN_PARENT))
        if (HTREEITEM sibling = tree_next(tree, h, TVGN_NEXT))
            return (TreeItem)sibling;
    return 0;
}

// With criteria the start item itself is tested, so a search is continued by passing the item
// after the last hit. Without criteria this is just one step of the walk, and 0 if no start is
// given.
TreeItem tree_walk_find(HWND tree, int criteria, const char *text, LPARAM param, TreeItem start)
{
    if (!criteria)
        return start ? tree_walk_next(tree, start) : 0;
    char t[BUF_LINE];
    for (TreeItem item = start ? start : tree_walk_next(tree, 0); item; item = tree_walk_next(tree, item)) {
        if (criteria & TREE_FIND_TEXT) {
            tree_item_text(tree, tree_h(item), t, sizeof t);
            // A text search with null text matches nothing; it does not match everything.
            if (!text || lstrcmpiA(t, text))
                continue;
        }
        if ((criteria & TREE_FIND_PARAM) &&
            !tree_param_matches(tree_item_param(tree, tree_h(item)), param, criteria & TREE_FIND_TEXT))
            continue;
        return item;
    }
    return 0;
}

TreeItem tree_find(HWND tree, const char *text, LPARAM param)
{
    // A null text or a zero param means "not asked for", so an item can't be looked up by a
    // parameter of 0.
    const int criteria = (text ? TREE_FIND_TEXT : 0) | (param ? TREE_FIND_PARAM : 0);
    return criteria ? tree_walk_find(tree, criteria, text, param, 0) : 0;
}

// A positive n picks the item by its place in walk order and overrides item. Each output pointer
// may be null; text needs room for BUF_LINE bytes. On failure no output is written.
int tree_get_item(HWND tree, TreeItem item, char *text, LPARAM *param, int *state, int n, int *children)
{
    HTREEITEM h = n > 0 ? tree_nth(tree, n) : tree_h(item);
    if (!h)
        return 0;
    char t[BUF_LINE];
    TVITEMA it;
    if (!tree_read(tree, h, t, &it))
        return 0;
    if (text)
        buf_copy(text, BUF_LINE, t);
    if (param)
        *param = it.lParam;
    if (state)
        *state = (int)it.state;
    if (children)
        *children = tree_child_count(tree, h);
    return 1;
}

int tree_select(HWND tree, TreeItem item, int n)
{
    HTREEITEM h = n > 0 ? tree_nth(tree, n) : tree_h(item);
    if (!h)
        return 0;
    // Asked before the selection moves, since afterwards it would hold for any item.
    const int was = tree_next(tree, nullptr, TVGN_CARET) == h;
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)h);
    // Selecting the item that is already the caret sends no change notification, and in a channels
    // tree the handler leaves the marks alone while Ctrl is down. Marking here gives the same
    // result in those cases too.
    tree_mark_only(tree, h);
    return was;
}

// Gives a mark to the items from a to b, or, with inside 0, to those outside that range. The range
// follows walk order, so items in closed folders count, and a and b may come in either order. With
// a at place 3 and b at place 1 of five items, lo is 1 and hi is 3: the inside is 1 to 3, the
// outside 0 and 4.
void tree_set_marks(HWND tree, TreeItem a, TreeItem b, int inside, int mark)
{
    int pa = -1, pb = -1, i = 0;
    for (TreeItem it = tree_walk_next(tree, 0); it; it = tree_walk_next(tree, it), ++i) {
        if (it == a && pa < 0)
            pa = i;
        if (it == b && pb < 0)
            pb = i;
    }
    const int lo = std::min(pa, pb), hi = std::max(pa, pb);
    // If either end isn't in the tree, no item counts as inside. An inside call then changes
    // nothing and an outside call reaches the whole tree, which is how a null caret clears the
    // marks in tree_on_notify.
    const int valid = pa >= 0 && pb >= 0;
    i = 0;
    for (TreeItem it = tree_walk_next(tree, 0); it; it = tree_walk_next(tree, it), ++i) {
        const int in = valid && i >= lo && i <= hi;
        if (in != (inside != 0))
            continue;
        tree_mark_one(tree, tree_h(it), mark);
    }
}

// With n of 0 or less, returns how many items are marked. With a positive n, returns n and puts
// the n-th marked item in out, or returns 0 if there are fewer.
int tree_count_marked(HWND tree, TreeItem *out, int n)
{
    if (out)
        *out = 0;
    int count = 0;
    for (TreeItem it = tree_walk_next(tree, 0); it; it = tree_walk_next(tree, it)) {
        if (!tree_param_mark(tree_item_param(tree, tree_h(it))))
            continue;
        ++count;
        if (n > 0 && count == n) {
            if (out)
                *out = it;
            return n;
        }
    }
    return n > 0 ? 0 : count;
}

// Deletes an item with what is below it, or the whole tree for a null item. The neighbours are
// looked up first, because the handle can't be asked once the item has gone.
void tree_delete(HWND tree, TreeItem item, int reselect)
{
    HTREEITEM h = tree_h(item);
    HTREEITEM next = nullptr, parent = nullptr;
    if (h) {
        parent = tree_next(tree, h, TVGN_PARENT);
        next = tree_next(tree, h, TVGN_NEXT);
        // The choice for the new selection is the next sibling, then the previous one, then the
        // parent.
        if (!next)
            next = tree_next(tree, h, TVGN_PREVIOUS);
        if (!next)
            next = parent;
    }
    if (tree_anchor && (!h || tree_anchor == h))
        tree_anchor = nullptr;
    // The handles of deleted items may be reused: none stays among the marked.
    std::vector<HTREEITEM> &marked = tree_marked[tree];
    // Drops h and the marked items below it, found by climbing from each one to the root. This
    // must come before the delete, while the parents can still be read. For a null h the climb is
    // skipped and the whole list goes.
    marked.erase(std::remove_if(marked.begin(), marked.end(),
                                [&](HTREEITEM m) {
                                    for (HTREEITEM p = m; h && p; p = tree_next(tree, p, TVGN_PARENT))
                                        if (p == h)
                                            return true;
                                    return !h;
                                }),
                 marked.end());
    // The control moves the selection and notifies within the SendMessageA call, so the flag needs
    // to be up only around it.
    tree_deleting = 1;
    SendMessageA(tree, TVM_DELETEITEM, 0, (LPARAM)(h ? h : TVI_ROOT));
    tree_deleting = 0;
    // Losing its last child takes the folder image from the parent.
    if (parent)
        tree_update_state_image(tree, parent, tree_is_expanded(tree, parent));
    if (reselect && next)
        tree_select(tree, (TreeItem)next, 0);
}

void tree_remove_empty_folders(HWND tree)
{
    TreeItem it = tree_walk_next(tree, 0);
    while (it) {
        // Fetched before the delete, because the walk can't go on from a handle that no longer
        // exists.
        TreeItem following = tree_walk_next(tree, it);
        HTREEITEM h = tree_h(it);
        if (tree_key_is_folder(tree_item_param(tree, h)) && !tree_next(tree, h, TVGN_CHILD)) {
            // What follows an item without children is never inside it.
            tree_delete(tree, it, tree_next(tree, nullptr, TVGN_CARET) == h);
        }
        it = following;
    }
}

namespace {

// What the sort callback needs to know. The control passes it only the parameters of two items, so
// the texts are looked up by parameter.
struct TreeSortContext {
    std::map<LPARAM, std::pair<int, std::string>> items;
    int kind;
};

int CALLBACK tree_sort_compare(LPARAM a, LPARAM b, LPARAM context_param)
{
    const TreeSortContext &context = *(const TreeSortContext *)context_param;
    const int fa = tree_key_is_folder(a), fb = tree_key_is_folder(b);
    // Folders go before plain items whatever their texts. Only two of the same sort reach the text
    // comparison.
    if (!fa != !fb)
        return fa ? -1 : 1;
    auto ia = context.items.find(a), ib = context.items.find(b);
    if (ia == context.items.end() || ib == context.items.end())
        return 0;
    return tree_compare_items(fa, ia->second.second.c_str(), fb, ib->second.second.c_str(), context.kind);
}

}  // namespace

// Sorts the direct children of parent, or the root items for 0; deeper levels keep their order.
void tree_sort(HWND tree, TreeItem parent)
{
    // The texts are read before the control starts moving items about.
    TreeSortContext context;
    context.kind = tree_kind(tree);
    char t[BUF_LINE];
    HTREEITEM p = parent ? tree_h(parent) : TVI_ROOT;
    HTREEITEM c = parent ? tree_next(tree, p, TVGN_CHILD) : tree_next(tree, nullptr, TVGN_ROOT);
    for (; c; c = tree_next(tree, c, TVGN_NEXT)) {
        tree_item_text(tree, c, t, sizeof t);
        LPARAM param = tree_item_param(tree, c);
        context.items.emplace(param, std::make_pair(tree_key_is_folder(param), std::string(t)));
    }
    TVSORTCB sort = {};
    sort.hParent = p;
    sort.lpfnCompare = tree_sort_compare;
    // The context lives on this stack frame. That suffices because SendMessageA returns only after
    // the sort is done.
    sort.lParam = (LPARAM)&context;
    SendMessageA(tree, TVM_SORTCHILDRENCB, 0, (LPARAM)&sort);
}

void tree_expand_all(HWND tree, TreeItem item, int collapse)
{
    // Covers the given item, the siblings after it and, by recursion, what lies below them. Pass
    // the first root for a whole tree; earlier siblings are not touched, and a null item does
    // nothing.
    for (HTREEITEM h = tree_h(item); h; h = tree_next(tree, h, TVGN_NEXT)) {
        HTREEITEM child = tree_next(tree, h, TVGN_CHILD);
        if (!child)
            continue;
        tree_expand(tree, h, collapse);
        tree_expand_all(tree, (TreeItem)child, collapse);
    }
}

void tree_scroll_to_item(HWND tree, TreeItem item)
{
    HTREEITEM h = item ? tree_h(item) : tree_next(tree, nullptr, TVGN_CARET);
    if (!h)
        return;
    RECT client;
    GetClientRect(tree, &client);
    const int line = (int)SendMessageA(tree, TVM_GETITEMHEIGHT, 0, 0);
    // Half a page in rows: a client height of 200 with rows of 16 gives 12 rows, so half is 6. A
    // window less than two rows high gives 0 and is left alone.
    const int half = line > 0 ? client.bottom / line / 2 : 0;
    if (!half)
        return;
    RECT r;
    memcpy(&r, &h, sizeof h);  // the control reads the item from the rectangle
    const int shown = (int)SendMessageA(tree, TVM_GETITEMRECT, FALSE, (LPARAM)&r);
    // A row already in full view causes no scrolling.
    if (shown && r.top >= 0 && r.bottom <= client.bottom)
        return;
    const int above = shown && r.bottom <= 0;
    HTREEITEM target = h;
    for (int i = 0; i < half; ++i) {
        // Looks for a row half a page beyond the item, on the far side from where the view comes,
        // and settles for the last one found near an end of the tree.
        HTREEITEM n = tree_next(tree, target, above ? TVGN_PREVIOUSVISIBLE : TVGN_NEXTVISIBLE);
        if (!n)
            break;
        target = n;
    }
    SendMessageA(tree, TVM_ENSUREVISIBLE, 0, (LPARAM)h);
    // The order matters. The first call brings the item to the edge of the window; this one brings
    // in the rows beyond it and so pushes the item towards the middle.
    SendMessageA(tree, TVM_ENSUREVISIBLE, 0, (LPARAM)target);
}

// Saves one node per item in walk order, the order in which tree_restore_state reads them. An
// empty tree gives null, and a failed append ends the list early. Neither function frees the list.
TextLine *tree_save_state(HWND tree)
{
    TextLine *head = nullptr;
    HTREEITEM caret = tree_next(tree, nullptr, TVGN_CARET);
    char t[BUF_LINE];
    for (TreeItem it = tree_walk_next(tree, 0); it; it = tree_walk_next(tree, it)) {
        HTREEITEM h = tree_h(it);
        tree_item_text(tree, h, t, sizeof t);
        TextLine *added = list_append(head, (const char *)t, 0);
        if (!added)
            break;
        head = added;
        TextLine *node = head->prev;  // the head's prev is the tail
        const LPARAM param = tree_item_param(tree, h);
        node->num1 = param;
        node->num2 = tree_child_count(tree, h);
        node->num3 = tree_key_is_folder(param) != 0;
        // Recorded as open only for folders, since restoring opens nothing else.
        node->num4 = node->num3 && tree_is_expanded(tree, h);
        node->num5 = h == caret;
    }
    return head;
}

// Mode 1 only opens folders, matched by key wherever they now stand, and leaves the selection
// alone. Other modes match by text and folder flag in walk order and also restore the selected
// item. The saved list is only read.
void tree_restore_state(HWND tree, TextLine *state, int mode)
{
    char t[BUF_LINE];
    if (mode == 1) {
        for (TreeItem it = tree_walk_next(tree, 0); it; it = tree_walk_next(tree, it)) {
            const LPARAM param = tree_item_param(tree, tree_h(it));
            if (!tree_key_is_folder(param))
                continue;
            for (TextLine *n = state; n; n = n->next)
                if (n->num3 && n->num4 && tree_param_key(n->num1) == tree_param_key(param)) {
                    tree_expand(tree, tree_h(it), 0);
                    break;
                }
        }
        return;
    }
    TextLine *node = state;
    int caret = 0;
    for (TreeItem it = tree_walk_next(tree, 0); it && node; it = tree_walk_next(tree, it)) {
        HTREEITEM h = tree_h(it);
        tree_item_text(tree, h, t, sizeof t);
        const int folder = tree_key_is_folder(tree_item_param(tree, h)) != 0;
        // The saved node waits while items that don't match it are passed over. With A and C saved
        // and A, B, C in the tree, A matches, B is skipped and C matches. The saved items must
        // therefore still appear in the same order.
        if (lstrcmpiA(t, node->text ? node->text : "") || folder != (node->num3 != 0))
            continue;
        if (node->num3 && node->num4)
            tree_expand(tree, h, 0);
        if (node->num5) {
            tree_select(tree, it, 0);
            caret = 1;
        }
        node = node->next;
    }
    // No saved caret was matched, so the first item is selected; on an empty tree this does
    // nothing.
    if (!caret)
        tree_select(tree, 0, 1);
}

void tree_set_back_colour(HWND tree, COLORREF colour)
{
    SendMessageA(tree, TVM_SETBKCOLOR, 0, (LPARAM)colour);
    LONG_PTR style = GetWindowLongPtrA(tree, GWL_STYLE);
    if (style & TVS_HASLINES) {
        // The lines take the new background only when the style is set again.
        SetWindowLongPtrA(tree, GWL_STYLE, style & ~(LONG_PTR)TVS_HASLINES);
        SetWindowLongPtrA(tree, GWL_STYLE, style);
    }
}

namespace {

// Draws a vertical or horizontal line with a dot at every second pixel from the start; the end is
// left out. From 0 to 5 the dots lie at 0, 2 and 4.
void tree_dotted(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour)
{
    if (x1 == x2) {
        for (int y = y1; y < y2; y += 2)
            SetPixel(dc, x1, y, colour);
    } else {
        for (int x = x1; x < x2; x += 2)
            SetPixel(dc, x, y1, colour);
    }
}

// Asks for a notification per item, then paints each row itself and answers CDRF_SKIPDEFAULT so
// that the control draws nothing over it. A row is built in a bitmap and copied in one go against
// flicker; if no bitmap can be had, it is drawn straight to the screen.
LRESULT tree_custom_draw(HWND tree, NMTVCUSTOMDRAW *cd)
{
    if (cd->nmcd.dwDrawStage == CDDS_PREPAINT)
        return CDRF_NOTIFYITEMDRAW;
    if (cd->nmcd.dwDrawStage != CDDS_ITEMPREPAINT)
        return CDRF_DODEFAULT;
    RECT rc = cd->nmcd.rc;
    if (IsRectEmpty(&rc))
        return CDRF_SKIPDEFAULT;
    HTREEITEM h = (HTREEITEM)cd->nmcd.dwItemSpec;
    const int kind = tree_kind(tree);
    const LONG_PTR style = GetWindowLongPtrA(tree, GWL_STYLE);
    char text[BUF_LINE];
    TVITEMA it;
    if (!tree_read(tree, h, text, &it))
        return CDRF_SKIPDEFAULT;
    const LPARAM param = it.lParam;
    const int marked = tree_param_mark(param) != 0;
    const int folder = tree_key_is_folder(param) != 0;
    const int expanded = (it.state & TVIS_EXPANDED) != 0;
    HTREEITEM first_child = tree_next(tree, h, TVGN_CHILD);

    COLORREF fore = GetSysColor(COLOR_WINDOWTEXT);
    COLORREF back = (COLORREF)SendMessageA(tree, TVM_GETBKCOLOR, 0, 0);
    // The control answers -1 while no background colour has been set, which means the system's
    // window colour.
    if (back == (COLORREF)-1)
        back = GetSysColor(COLOR_WINDOW);
    if (kind == TREE_KIND_TREEBAR) {
        fore = colour_rgb(colour_ref(COLOUR_TREEBAR_TEXT));
        back = colour_rgb(colour_ref(COLOUR_TREEBAR));
        COLORREF activity;
        // The callback's colour is used only if it returns nonzero; otherwise activity is never
        // read. The third argument is set for a closed folder only.
        if (tree_treebar_look.activity_colour &&
            tree_treebar_look.activity_colour(tree, param, folder && !expanded, &activity))
            fore = activity;
    }

    const int width = rc.right - rc.left, height = rc.bottom - rc.top;
    HDC screen = cd->nmcd.hdc;
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = dc ? CreateCompatibleBitmap(screen, width, height) : nullptr;
    HGDIOBJ old_bitmap = nullptr;
    int ox = rc.left, oy = rc.top;  // where the drawing's origin lies in dc
    if (bitmap) {
        old_bitmap = SelectObject(dc, bitmap);
        ox = 0;
        oy = 0;
    } else {
        if (dc)
            DeleteDC(dc);
        dc = screen;
    }
    text_fill_rect(dc, ox, oy, ox + width, oy + height, back);
    HGDIOBJ old_font = SelectObject(dc, (HFONT)SendMessageA(tree, WM_GETFONT, 0, 0));

    const int indent = (int)SendMessageA(tree, TVM_GETINDENT, 0, 0);
    const int scroll = GetScrollPos(tree, SB_HORZ);
    int depth = 0;
    for (HTREEITEM p = tree_next(tree, h, TVGN_PARENT); p; p = tree_next(tree, p, TVGN_PARENT))
        ++depth;
    const int root_column = (style & TVS_LINESATROOT) ? 1 : 0;
    // The row is drawn by hand, so the horizontal scroll must be taken off here. At depth 2 with a
    // root column, an indent of 19 and a scroll of 10 this is 3 * 19 - 10 = 47 from the row's
    // origin.
    const int left = ox - scroll + (depth + root_column) * indent;  // the icon's left edge
    const int mid_y = oy + height / 2;
    const COLORREF line = colour_system[SYSCOLOUR_BUTTON_SHADOW] ? colour_system[SYSCOLOUR_BUTTON_SHADOW]
                                                                 : GetSysColor(COLOR_BTNSHADOW);
    if (style & TVS_HASLINES) {
        // The ancestors' lines that go on past this item.
        int level = depth - 1;
        for (HTREEITEM p = tree_next(tree, h, TVGN_PARENT); p; p = tree_next(tree, p, TVGN_PARENT), --level) {
            // An ancestor's line runs through this row only if a sibling of that ancestor follows
            // further down. Root ancestors have a line only when there is a root column to hold
            // it.
            if (!tree_next(tree, p, TVGN_NEXT) || (!tree_next(tree, p, TVGN_PARENT) && !root_column))
                continue;
            // With an indent of 20, a root column and no scroll, an item at depth 2 has its
            // parent's line at 30 and its root's at 10; its own, half an indent before the icon,
            // is at 50.
            const int x = ox - scroll + (level + root_column) * indent - indent / 2;
            tree_dotted(dc, x, oy, x, oy + height, line);
        }
        const int x = left - indent / 2;
        const int has_parent = depth > 0;
        if (has_parent || (root_column && (kind != TREE_KIND_TREEBAR || tree_treebar_look.icon))) {
            if (has_parent) {
                // The upper half joins the item to its parent, and the lower half is added only if
                // a sibling follows, so the last child ends in a corner. Root items get just the
                // horizontal piece.
                tree_dotted(dc, x, oy, x, mid_y, line);
                if (tree_next(tree, h, TVGN_NEXT))
                    tree_dotted(dc, x, mid_y, x, oy + height, line);
            }
            tree_dotted(dc, x, mid_y, x + indent / 2, mid_y, line);
        }
    }
    // Root items have a column for the button only with both lines and lines at the root. Real
    // children are required here, so an empty folder shows no button.
    if ((style & TVS_HASBUTTONS) && first_child && (depth > 0 || ((style & TVS_HASLINES) && root_column))) {
        const int cx = left - indent / 2;
        // Nine pixels each way around cx and mid_y, as FrameRect leaves out the right and bottom
        // edges. The horizontal stroke makes a minus, and a closed item gets the vertical one that
        // turns it into a plus.
        RECT box = {cx - 4, mid_y - 4, cx + 5, mid_y + 5};
        text_fill_rect(dc, box.left, box.top, box.right, box.bottom, RGB(255, 255, 255));
        HBRUSH frame = CreateSolidBrush(line);
        FrameRect(dc, &box, frame);
        DeleteObject(frame);
        text_fill_rect(dc, cx - 2, mid_y, cx + 3, mid_y + 1, GetSysColor(COLOR_WINDOWTEXT));
        if (!expanded)
            text_fill_rect(dc, cx, mid_y - 2, cx + 1, mid_y + 3, GetSysColor(COLOR_WINDOWTEXT));
    }
    int x = left;
    const int icon_y = oy + (height - 16) / 2;
    if (folder) {
        HIMAGELIST states = (HIMAGELIST)SendMessageA(tree, TVM_GETIMAGELIST, TVSIL_STATE, 0);
        if (states) {
            // An empty folder shows the closed image even if its state says expanded.
            ImageList_Draw(states, expanded && first_child ? 2 : 1, dc, x, icon_y, ILD_TRANSPARENT);
            x += 16;
        }
    }
    if (kind == TREE_KIND_TREEBAR && tree_treebar_look.icon) {
        // With a normal image list the control keeps an icon's place before every caption:
        // the caption is drawn where the control lays it out, so clicks on it find the item.
        int drawn = tree_treebar_look.icon(tree, param, dc, x, icon_y);
        if (drawn || SendMessageA(tree, TVM_GETIMAGELIST, TVSIL_NORMAL, 0))
            x += 16;
    } else if (kind != TREE_KIND_TREEBAR) {
        HIMAGELIST images = (HIMAGELIST)SendMessageA(tree, TVM_GETIMAGELIST, TVSIL_NORMAL, 0);
        if (images) {
            // The selected picture follows the mark and not the control's own selection, since
            // several items can be marked at once.
            ImageList_Draw(images, marked ? it.iSelectedImage : it.iImage, dc, x, icon_y, ILD_TRANSPARENT);
            x += 16;
        }
    }
    const int text_x = x + 4;
    LOGFONTA lf = {};
    GetObjectA(GetCurrentObject(dc, OBJ_FONT), sizeof lf, &lf);
    // The text drawers take a character height: a dialog font's negative height, made
    // positive, would ask for a smaller cell than the tree's own font.
    TEXTMETRICA tm = {};
    // A font with a cell height of 16 and an internal leading of 3 is passed on as 13.
    if (GetTextMetricsA(dc, &tm) && tm.tmHeight > tm.tmInternalLeading)
        lf.lfHeight = tm.tmHeight - tm.tmInternalLeading;
    else if (lf.lfHeight < 0)
        lf.lfHeight = -lf.lfHeight;
    // Worked out once and used for both measuring and drawing, so that the highlight fits the
    // text.
    const int utf8 = g_lang_utf && utf8_classify(text) == 2;
    TextMeasureRecord m = {};
    m.text = text;
    m.face = lf.lfFaceName;
    m.height = lf.lfHeight;
    m.weight = lf.lfWeight;
    m.charset = lf.lfCharSet;
    m.flags = TEXT_FLAG_WIDTH;
    m.utf8_allowed = utf8;
    int text_width = text[0] ? text_measure_formatted(&m) : 0;
    // If the formatted measurement gives no width, plain GDI measures the text in the font already
    // selected.
    if (text_width <= 0 && text[0]) {
        SIZE s = {};
        GetTextExtentPoint32A(dc, text, (int)strlen(text), &s);
        text_width = s.cx;
    }
    const COLORREF text_fore = marked ? GetSysColor(COLOR_HIGHLIGHTTEXT) : fore;
    const COLORREF text_back = marked ? GetSysColor(COLOR_HIGHLIGHT) : back;
    // Only the caption is highlighted, not the row: it starts 2 pixels before the text and ends 5
    // after it. The same rectangle clips the text and carries the focus frame.
    RECT label = {text_x - 2, oy, text_x + text_width + 5, oy + height};
    text_fill_rect(dc, label.left, label.top, label.right, label.bottom, text_back);
    TextDrawRecord d = {};
    d.dc = dc;
    d.text = text;
    d.x = text_x;
    d.y = oy + 1;
    d.clip_left = label.left;
    d.clip_top = label.top;
    d.clip_right = label.right;
    d.clip_bottom = label.bottom;
    // The record's colours are palette values: the item's own colours go through the DC.
    SetTextColor(dc, text_fore);
    SetBkColor(dc, text_back);
    d.keep_dc_colours = 1;
    d.face = lf.lfFaceName;
    d.height = lf.lfHeight;
    d.weight = lf.lfWeight;
    d.charset = lf.lfCharSet;
    d.utf8_allowed = utf8;
    d.context = 2;
    // Plain text output takes over if the formatted drawer returns 0. Empty text also comes this
    // way and draws no characters.
    if (!text[0] || !text_draw_formatted(&d)) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, text_fore);
        ExtTextOutA(dc, text_x, oy + 1, ETO_CLIPPED, &label, text, (UINT)strlen(text), nullptr);
    }
    if (cd->nmcd.uItemState & CDIS_FOCUS) {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        DrawFocusRect(dc, &label);
    }
    // The font goes back before the DC is released, since it belongs to the tree. Likewise the old
    // bitmap is selected again before ours is deleted, as GDI won't delete one that is still
    // selected.
    SelectObject(dc, old_font);
    if (bitmap) {
        BitBlt(screen, rc.left, rc.top, width, height, dc, 0, 0, SRCCOPY);
        SelectObject(dc, old_bitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    return CDRF_SKIPDEFAULT;
}

// These notifications carry no position, so the cursor's present place is tested. An item is
// returned only if the part that was hit is among the wanted flags.
HTREEITEM tree_hit(HWND tree, UINT flags_wanted)
{
    TVHITTESTINFO hit = {};
    GetCursorPos(&hit.pt);
    ScreenToClient(tree, &hit.pt);
    HTREEITEM item = (HTREEITEM)SendMessageA(tree, TVM_HITTEST, 0, (LPARAM)&hit);
    return item && (hit.flags & flags_wanted) ? item : nullptr;
}

}  // namespace

// Turns the tree's notifications into marks and posted owner messages. The result has to reach the
// control, because a nonzero value suppresses its own handling. Notifications with another id are
// ignored.
LRESULT tree_on_notify(HWND owner, int expected_id, int id, void *notification)
{
    if (id != expected_id || !notification)
        return 0;
    NMHDR *header = (NMHDR *)notification;
    HWND tree = header->hwndFrom;
    const int kind = tree_kind(tree);
    switch (header->code) {
    case TVN_KEYDOWN: {
        const WORD key = ((NMTVKEYDOWN *)notification)->wVKey;
        tree_post(owner, key, TVN_KEYDOWN);
        InvalidateRect(tree, nullptr, FALSE);
        // Space would start an incremental search.
        return key == VK_SPACE ? 1 : 0;
    }
    case TVN_ITEMEXPANDINGA:
    case TVN_ITEMEXPANDINGW: {
        NMTREEVIEWA *nm = (NMTREEVIEWA *)notification;
        tree_expanding = 1;
        // The A and W forms are both accepted but posted under the A code, so the owner needs to
        // test for only one.
        tree_post(owner, 0, TVN_ITEMEXPANDINGA);
        // The item hasn't changed yet, so its coming state is taken from the action.
        tree_update_state_image(tree, nm->itemNew.hItem, (nm->action & TVE_EXPAND) != 0);
        return 0;
    }
    case TVN_ITEMEXPANDEDA:
    case TVN_ITEMEXPANDEDW:
        tree_expanding = 0;
        return 0;
    case TVN_SELCHANGEDA:
    case TVN_SELCHANGEDW: {
        if (tree_deleting)
            return 0;
        NMTREEVIEWA *nm = (NMTREEVIEWA *)notification;
        HTREEITEM now = nm->itemNew.hItem, before = nm->itemOld.hItem;
        if (kind != TREE_KIND_CHANNELS) {
            tree_mark_only(tree, now);
        } else if (tree_key_down(VK_CONTROL)) {
            // Ctrl moves the caret and leaves the marks.
        } else if (!tree_key_down(VK_SHIFT)) {
            tree_anchor = nullptr;
            tree_mark_only(tree, now);
        } else if (!tree_anchor) {
            // The first Shift step makes the item just left the fixed end of the range. Only the
            // new item needs marking here; later steps mark the range from the anchor and clear
            // what lies outside it.
            tree_anchor = before;
            tree_set_marks(tree, (TreeItem)now, (TreeItem)now, 1, 1);
        } else {
            tree_set_marks(tree, (TreeItem)tree_anchor, (TreeItem)now, 1, 1);
            tree_set_marks(tree, (TreeItem)tree_anchor, (TreeItem)now, 0, 0);
        }
        tree_post(owner, (WPARAM)now, TVN_SELCHANGEDA);
        return 0;
    }
    case NM_CLICK: {
        HTREEITEM item = tree_hit(tree, TVHT_ONITEM);
        if (item) {
            if (kind == TREE_KIND_CHANNELS && tree_key_down(VK_CONTROL)) {
                if (!tree_anchor)
                    tree_anchor = item;
                // Ctrl and click flips this one item through a range of a single item; the other
                // marks stay.
                const int mark = tree_param_mark(tree_item_param(tree, item)) ? 0 : 1;
                tree_set_marks(tree, (TreeItem)item, (TreeItem)item, 1, mark);
            } else if (kind == TREE_KIND_CHANNELS && tree_key_down(VK_SHIFT)) {
                // The range starts at the anchor, else at the selected item, else at the clicked
                // item, which then forms a range of one.
                HTREEITEM from = tree_anchor ? tree_anchor : tree_next(tree, nullptr, TVGN_CARET);
                if (!from)
                    from = item;
                tree_set_marks(tree, (TreeItem)from, (TreeItem)item, 1, 1);
                tree_set_marks(tree, (TreeItem)from, (TreeItem)item, 0, 0);
            } else {
                tree_mark_only(tree, item);
            }
            tree_post(owner, (WPARAM)item, NM_CLICK);
        } else if (tree_hit(tree, TVHT_ONITEMRIGHT) && GetFocus() == tree) {
            HTREEITEM caret = tree_next(tree, nullptr, TVGN_CARET);
            // A click beside a caption leaves at most the caret's mark; without a caret the marks
            // are all cleared.
            tree_set_marks(tree, (TreeItem)caret, (TreeItem)caret, 0, 0);
        } else {
            tree_anchor = nullptr;
        }
        return 0;
    }
    case NM_DBLCLK:
        if (HTREEITEM item = tree_hit(tree, TVHT_ONITEM))
            tree_post(owner, (WPARAM)item, NM_DBLCLK);
        return 0;
    case NM_RETURN: {
        if (kind != TREE_KIND_TREEBAR)
            return 0;
        HTREEITEM caret = tree_next(tree, nullptr, TVGN_CARET);
        // Only a marked caret is reported to the owner. The answer is 1 either way, which keeps
        // the control from its default handling of Enter.
        if (caret && tree_param_mark(tree_item_param(tree, caret)))
            tree_post(owner, (WPARAM)caret, NM_RETURN);
        return 1;
    }
    case NM_RCLICK:
        // Nonzero stops the control's default handling of the right click.
        return 1;
    case NM_CUSTOMDRAW:
        return tree_custom_draw(tree, (NMTVCUSTOMDRAW *)notification);
    }
    return 0;
}
