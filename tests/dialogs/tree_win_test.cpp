/*
 * Drives a real tree view in a popup owner window and checks inserting by path, walking and
 * finding, marks, clicks and keys, saving and restoring, sorting and drawing. The fixture makes a
 * new owner and tree for each test, and the test calls tree_init before it adds items. The tree's
 * notifications go through the owner's window procedure to tree_on_notify, and what the tree code
 * reports to the owner is collected in tree_told. These reports are posted, so a test pumps
 * messages before it reads them.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/textline.h"
#include "dialogs/tree.h"
#include "display/colour.h"

#include "../support/held_keys.h"
#include "../support/screenshot_win.h"

namespace {

// What the owner was told: (item or key, code).
std::vector<std::pair<WPARAM, LPARAM>> tree_told;

LRESULT CALLBACK tree_owner_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The result goes back to the tree view, which acts on it for some notifications. 100 is the
    // id the fixture gives the tree.
    if (message == WM_NOTIFY)
        return tree_on_notify(window, 100, (int)wparam, (void *)lparam);
    if (message == TREE_OWNER_MESSAGE) {
        tree_told.push_back({wparam, lparam});
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// Empties the queue without waiting. Reports to the owner arrive in tree_told only while this
// runs.
void tree_pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

class Tree : public ::testing::Test {
protected:
    HWND owner = nullptr, tree = nullptr;

    void SetUp() override
    {
        // Registers the tree view's window class; creating the tree fails if this has not been
        // done.
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = tree_owner_proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "TreeOwnerTest";
        RegisterClassA(&wc);
        // Visible because the drawing tests read pixels from the screen and the click test sends
        // real mouse messages.
        owner = CreateWindowExA(0, "TreeOwnerTest", "trees", WS_POPUP | WS_VISIBLE, 30, 30, 320, 320, nullptr,
                                nullptr, wc.hInstance, nullptr);
        tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 300, 300, owner,
                               (HMENU)100, wc.hInstance, nullptr);
        ASSERT_TRUE(owner && tree);
        tree_told.clear();
    }
    void TearDown() override
    {
        // Takes the tree, its child window, with it. The class can be unregistered only after
        // that.
        DestroyWindow(owner);
        UnregisterClassA("TreeOwnerTest", GetModuleHandleA(nullptr));
    }

    std::string text(TreeItem item)
    {
        char t[BUF_LINE] = "";
        tree_get_item(tree, item, t, nullptr, nullptr, 0, nullptr);
        return t;
    }
    std::vector<std::string> walk()
    {
        std::vector<std::string> out;
        // Starting from 0 gives the first item. The walk goes down into a folder before it moves
        // on to the next one, and closed folders are entered too.
        for (TreeItem it = tree_walk_next(tree, 0); it; it = tree_walk_next(tree, it))
            out.push_back(text(it));
        return out;
    }
    int count() { return (int)SendMessageA(tree, TVM_GETCOUNT, 0, 0); }
    TreeItem root() { return (TreeItem)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0); }
    TreeItem child(TreeItem item) { return (TreeItem)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, item); }
    TreeItem caret() { return (TreeItem)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0); }
    bool expanded(TreeItem item)
    {
        return SendMessageA(tree, TVM_GETITEMSTATE, item, TVIS_EXPANDED) & TVIS_EXPANDED;
    }
    int state_image(TreeItem item)
    {
        // The state image's index is kept in bits 12 to 15 of the item state. In these tests 0 is
        // no image, 1 a closed folder and 2 an open one.
        return (int)((SendMessageA(tree, TVM_GETITEMSTATE, item, TVIS_STATEIMAGEMASK) & TVIS_STATEIMAGEMASK) >> 12);
    }
    // Two folders with entries: A (a1, a2), B (b1), and entry c.
    void fill()
    {
        tree_insert_path(tree, "A", "a1", 1, 0, 0);
        tree_insert_path(tree, "A", "a2", 2, 0, 0);
        tree_insert_path(tree, "B", "b1", 3, 0, 0);
        tree_insert(tree, 0, "c", 0, 4, 0, 0);
    }
};

TEST_F(Tree, PathsShareTheirFoldersWhateverTheirCapitalsAndBlanks)
{
    ASSERT_EQ(1, tree_init(tree, TREE_STATE_IMAGES | TREE_SHOW_SELECTION, TREE_KIND_CHANNELS));
    EXPECT_TRUE(GetWindowLongPtrA(tree, GWL_STYLE) & TVS_NOTOOLTIPS);
    TreeItem x = tree_insert_path(tree, "A\\B", "x", 1, 0, 0);
    // Finds the folders made by the line before despite the other case and the blanks. They keep
    // their first spelling, and the entry's own blanks are trimmed and collapsed to "y z".
    TreeItem y = tree_insert_path(tree, "a \\ b", "  y   z ", 2, 0, 0);
    ASSERT_TRUE(x && y);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "x", "y z"}), walk());
    LPARAM pa = 0, pb = 0;
    // With item 0, the number after it picks an item by its place in the walk, counted from 1:
    // here the folders A and B.
    tree_get_item(tree, 0, nullptr, &pa, nullptr, 1, nullptr);
    tree_get_item(tree, 0, nullptr, &pb, nullptr, 2, nullptr);
    EXPECT_TRUE(tree_key_is_folder(pa) && tree_key_is_folder(pb));
    EXPECT_GE(tree_param_key(pa), TREE_KEY_FOLDER_FIRST);
    EXPECT_EQ(1, state_image(root()));  // closed, with children

    // An entry named like a path part becomes that folder.
    TreeItem net = tree_insert(tree, 0, "net", 0, 3, 0, 0);
    EXPECT_EQ(0, state_image(net));
    tree_insert_path(tree, "NET", "z", 4, 0, 0);
    LPARAM p = 0;
    int children = 0;
    tree_get_item(tree, net, nullptr, &p, nullptr, 0, &children);
    EXPECT_TRUE(tree_key_is_folder(p));
    // The item keeps its own key 3 when it becomes a folder, so not every folder's key lies in the
    // range that starts at TREE_KEY_FOLDER_FIRST.
    EXPECT_EQ(3, tree_param_key(p));
    EXPECT_EQ(1, children);

    const int before = count();
    // An entry's key has to be above 0 and below 15000. A refused insertion leaves no folder "N"
    // behind, which the unchanged count below shows.
    for (int key : {0, 15000, 20000, -1})
        EXPECT_EQ(0, tree_insert_path(tree, "N", "k", key, 0, 0)) << key;
    EXPECT_EQ(0, tree_insert_path(tree, "N", "   ", 5, 0, 0));
    EXPECT_EQ(before, count());
}

TEST_F(Tree, TheWalkFindsAndCountsInOrder)
{
    tree_init(tree, 0, TREE_KIND_CHANNELS);
    fill();
    EXPECT_EQ((std::vector<std::string>{"A", "a1", "a2", "B", "b1", "c"}), walk());
    char t[BUF_LINE];
    EXPECT_EQ(1, tree_get_item(tree, 0, t, nullptr, nullptr, 3, nullptr));
    EXPECT_STREQ("a2", t);
    // The tree has six items, so there is no seventh and the call returns 0.
    EXPECT_EQ(0, tree_get_item(tree, 0, t, nullptr, nullptr, 7, nullptr));
    EXPECT_EQ("a2", text(tree_find(tree, "A2", 0)));
    EXPECT_EQ("b1", text(tree_find(tree, nullptr, tree_param(3, 0))));
    // A text together with the bare folder flag finds a folder of that name; without a text, the
    // flag alone finds nothing.
    EXPECT_EQ("B", text(tree_find(tree, "b", tree_param(0, 1))));
    EXPECT_EQ(0, tree_find(tree, "b1", tree_param(0, 1)));  // b1 is no folder
    EXPECT_EQ(0, tree_find(tree, nullptr, tree_param(0, 1)));
    TreeItem a1 = tree_find(tree, "a1", 0);
    // Without a text or a key the search moves on from its start to the next item. The text search
    // below begins with the start item itself.
    EXPECT_EQ("a2", text(tree_walk_find(tree, 0, nullptr, 0, a1)));
    EXPECT_EQ("a1", text(tree_walk_find(tree, TREE_FIND_TEXT, "A1", 0, a1)));  // at or after the start

    // Marks: the n-th marked item, or nothing when there are fewer.
    EXPECT_EQ(0, tree_select(tree, a1, 0));
    EXPECT_EQ(1, tree_select(tree, a1, 0));
    EXPECT_EQ(0, tree_select(tree, 0, 9));
    // Not 0 to begin with, so the check below proves that the call clears it when there are fewer
    // marks than asked for.
    TreeItem out = 99;
    EXPECT_EQ(1, tree_count_marked(tree, nullptr, 0));
    EXPECT_EQ(0, tree_count_marked(tree, &out, 2));
    EXPECT_EQ(0, out);
    // The ends are given last first, and the range still runs from a2 to c. Its four items join
    // the mark already on a1, which makes five.
    tree_set_marks(tree, tree_find(tree, "c", 0), tree_find(tree, "a2", 0), 1, 1);
    EXPECT_EQ(5, tree_count_marked(tree, nullptr, 0));
    EXPECT_EQ(2, tree_count_marked(tree, &out, 2));
    EXPECT_EQ("a2", text(out));
    tree_set_marks(tree, tree_find(tree, "a2", 0), tree_find(tree, "B", 0), 0, 0);
    EXPECT_EQ(2, tree_count_marked(tree, nullptr, 0));

    // Deleting reselects the next sibling, else the one before, else the parent.
    tree_delete(tree, tree_find(tree, "a1", 0), 1);
    EXPECT_EQ("a2", text(caret()));
    tree_delete(tree, tree_find(tree, "a2", 0), 1);
    EXPECT_EQ("A", text(caret()));
    tree_delete(tree, tree_find(tree, "b1", 0), 0);
    // Both folders are empty by now, so both go, and the selection ends on the one item left.
    tree_remove_empty_folders(tree);
    EXPECT_EQ(std::vector<std::string>{"c"}, walk());
    EXPECT_EQ("c", text(caret()));
}

// Marking one item alone visits the items known to carry marks instead of walking the tree:
// after every step the marks the walk finds are the ones the steps leave, also when marked
// items, or a folder holding them, were deleted and new items took their place.
TEST_F(Tree, MarkingOneItemAloneLeavesOnlyItMarked)
{
    tree_init(tree, 0, TREE_KIND_TREEBAR);
    fill();
    // Reads the marks with a full walk, independent of tree_count_marked, so the two can be
    // checked against each other.
    auto marked = [&]() {
        std::vector<std::string> out;
        for (TreeItem it = tree_walk_next(tree, 0); it; it = tree_walk_next(tree, it)) {
            LPARAM param = 0;
            tree_get_item(tree, it, nullptr, &param, nullptr, 0, nullptr);
            if (tree_param_mark(param))
                out.push_back(text(it));
        }
        return out;
    };
    typedef std::vector<std::string> Texts;
    // The steps run on one tree and each starts from what the step before left, so their order
    // cannot be changed. The last field lists the marked items expected after the step, in walk
    // order.
    const struct {
        const char *step;
        std::function<void()> run;
        Texts left;
    } steps[] = {
        {"one selected", [&] { tree_select(tree, tree_find(tree, "a1", 0), 0); }, {"a1"}},
        {"another selected", [&] { tree_select(tree, tree_find(tree, "c", 0), 0); }, {"c"}},
        {"a range marked", [&] { tree_set_marks(tree, tree_find(tree, "a1", 0), tree_find(tree, "b1", 0), 1, 1); },
         {"a1", "a2", "B", "b1", "c"}},
        {"one marked alone", [&] { tree_select(tree, tree_find(tree, "a2", 0), 0); }, {"a2"}},
        {"a range marked again", [&] { tree_set_marks(tree, tree_find(tree, "A", 0), tree_find(tree, "b1", 0), 1, 1); },
         {"A", "a1", "a2", "B", "b1"}},
        {"the folder of marked items deleted", [&] { tree_delete(tree, tree_find(tree, "A", 0), 0); },
         {"B", "b1"}},
        {"new items in their place",
         [&] {
             // These come after A and its entries were deleted. Whatever is still remembered about
             // the deleted items must not put a mark on the new ones.
             tree_insert_path(tree, "D", "d1", 5, 0, 0);
             tree_insert_path(tree, "D", "d2", 6, 0, 0);
         },
         {"B", "b1"}},
        {"a new one selected", [&] { tree_select(tree, tree_find(tree, "d2", 0), 0); }, {"d2"}},
        {"the marked one deleted", [&] { tree_delete(tree, tree_find(tree, "d2", 0), 0); }, {}},
        {"everything deleted, then one selected",
         [&] {
             // Leaves several marks and then empties the tree, so the selection at the end has to
             // cope with items that are all gone.
             tree_set_marks(tree, tree_find(tree, "B", 0), tree_find(tree, "c", 0), 1, 1);
             tree_delete(tree, 0, 0);
             tree_insert(tree, 0, "e", 0, 7, 0, 0);
             tree_insert(tree, 0, "f", 0, 8, 0, 0);
             tree_select(tree, tree_find(tree, "f", 0), 0);
         },
         {"f"}},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        s.run();
        EXPECT_EQ(s.left, marked());
        EXPECT_EQ((int)s.left.size(), tree_count_marked(tree, nullptr, 0));
    }
}

TEST_F(Tree, ShiftClickMarksTheRangeAndSpaceIsTheOwners)
{
    tree_init(tree, TREE_SHOW_SELECTION, TREE_KIND_CHANNELS);
    for (int i = 1; i <= 4; ++i)
        tree_insert(tree, 0, ("item " + std::to_string(i)).c_str(), 0, i, 0, 0);
    SetFocus(tree);
    // Selects by place in the walk: item 3, from which the range of the Shift click starts.
    tree_select(tree, 0, 3);
    tree_pump();
    RECT r;
    *(HTREEITEM *)&r = (HTREEITEM)tree_find(tree, "item 1", 0);
    // TVM_GETITEMRECT reads the item's handle from the first bytes of the rectangle it then fills,
    // hence the cast above. TRUE asks for the text's rectangle alone, so its middle lies on the
    // caption.
    ASSERT_TRUE(SendMessageA(tree, TVM_GETITEMRECT, TRUE, (LPARAM)&r));
    POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    POINT screen = p;
    ClientToScreen(tree, &screen);
    // A tree's NM_CLICK carries no position, so the real cursor is put on the item as well, for
    // code that asks the system where it is.
    SetCursorPos(screen.x, screen.y);
    tree_told.clear();
    {
        // Shift is held for this block only, so the pump has to run inside it.
        HeldKeys shift({VK_SHIFT, VK_LSHIFT});
        // Posted, not sent: on a button press the tree view runs a loop of its own that waits for
        // the release, which must already be in the queue.
        PostMessageA(tree, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(p.x, p.y));
        PostMessageA(tree, WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(p.x, p.y));
        tree_pump();
    }
    // Items 1 to 3: the clicked one, the one selected before and the one between them.
    EXPECT_EQ(3, tree_count_marked(tree, nullptr, 0));
    TreeItem out = 0;
    tree_count_marked(tree, &out, 3);
    EXPECT_EQ("item 3", text(out));
    bool clicked = false;
    for (auto &t : tree_told)
        clicked |= t.first == (WPARAM)tree_find(tree, "item 1", 0) && t.second == (int)NM_CLICK;
    EXPECT_TRUE(clicked);

    NMTVKEYDOWN key = {};
    key.hdr.hwndFrom = tree;
    key.hdr.idFrom = 100;
    key.hdr.code = TVN_KEYDOWN;
    key.wVKey = VK_SPACE;
    // Returning 1 for space tells the tree view not to handle the key itself, while other keys
    // return 0. Both are reported to the owner.
    EXPECT_EQ(1, tree_on_notify(owner, 100, 100, &key));
    key.wVKey = 'A';
    EXPECT_EQ(0, tree_on_notify(owner, 100, 100, &key));
    EXPECT_EQ(0, tree_on_notify(owner, 100, 101, &key));  // another control's
    tree_told.clear();
    tree_pump();
    // Two reports for three calls: the one with id 101 was not for this tree and told the owner
    // nothing.
    EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{{VK_SPACE, (int)TVN_KEYDOWN}, {'A', (int)TVN_KEYDOWN}}), tree_told);
}

TEST_F(Tree, RestoringByTextReexpandsTheFoldersAndTheCaret)
{
    tree_init(tree, TREE_STATE_IMAGES, TREE_KIND_CHANNELS);
    fill();
    tree_expand_all(tree, root(), 0);
    // The last argument 1 closes. Starting from B it leaves A open, so the saved state holds one
    // open and one closed folder.
    tree_expand_all(tree, tree_find(tree, "B", 0), 1);
    EXPECT_TRUE(expanded(tree_find(tree, "A", 0)));
    EXPECT_EQ(2, state_image(tree_find(tree, "A", 0)));
    EXPECT_EQ(1, state_image(tree_find(tree, "B", 0)));
    tree_select(tree, tree_find(tree, "a2", 0), 0);
    TextLine *saved = tree_save_state(tree);
    // One line for each item, not just for the open folders: A, a1, a2, B, b1 and c.
    ASSERT_EQ(6, list_count(saved));

    tree_delete(tree, 0, 0);
    // The items are new and the old handles are worthless, so the state can only be matched by
    // text here.
    fill();
    tree_restore_state(tree, saved, 0);
    EXPECT_TRUE(expanded(tree_find(tree, "A", 0)));
    EXPECT_FALSE(expanded(tree_find(tree, "B", 0)));
    EXPECT_EQ("a2", text(caret()));

    // The caret's entry is gone: the first item.
    tree_delete(tree, 0, 0);
    tree_insert_path(tree, "A", "a1", 1, 0, 0);
    tree_insert_path(tree, "B", "b1", 3, 0, 0);
    tree_restore_state(tree, saved, 0);
    EXPECT_EQ("A", text(caret()));
    EXPECT_TRUE(expanded(tree_find(tree, "A", 0)));

    // By key: the folders whose keys were open.
    tree_expand_all(tree, root(), 1);
    // The first saved line belongs to A, and num1 is its parameter, from which the folder's key is
    // taken.
    LPARAM key_a = saved->num1;
    tree_delete(tree, 0, 0);
    // A new name with A's old key: opening it shows that this mode goes by the key and ignores the
    // text.
    TreeItem a = tree_insert(tree, 0, "renamed", 1, tree_param_key(key_a), 0, 0);
    tree_insert(tree, a, "e", 0, 1, 0, 0);
    tree_restore_state(tree, saved, 1);
    EXPECT_TRUE(expanded(a));
    // The saved list belongs to the caller. Restoring does not use it up, so one list served all
    // three calls.
    list_free(&saved);
}

TEST_F(Tree, AServersTreeSortsFoldersThenRandomServers)
{
    tree_init(tree, 0, TREE_KIND_SERVERS);
    int key = 1;
    for (const char *t : {"Beta", "Random EU server", "EU Random Server"})
        tree_insert(tree, 0, t, 0, key++, 0, 0);
    tree_insert(tree, 0, "Zeta", 1, 15000, 0, 0);
    // The items went in unsorted, as the 0 before the last argument asks, so the order checked
    // next comes from this call.
    tree_sort(tree, 0);
    EXPECT_EQ((std::vector<std::string>{"Zeta", "EU Random Server", "Random EU server", "Beta"}), walk());
    // Sorted insertion follows the same order.
    tree_insert(tree, 0, "Alpha", 0, key++, 1, 0);
    // Lands before "Random EU server" although E comes before S: names containing "Random Server"
    // stand ahead of the other random ones.
    tree_insert(tree, 0, "Random Server NL", 0, key++, 1, 0);
    EXPECT_EQ((std::vector<std::string>{"Zeta", "EU Random Server", "Random Server NL", "Random EU server",
                                        "Alpha", "Beta"}),
              walk());
}

TEST_F(Tree, ItemsAreDrawnWithFormattingAndMarksInHighlightColours)
{
    // Fills the colour tables that the drawing and colour_rgb below read.
    colour_init();
    tree_init(tree, TREE_STATE_IMAGES | TREE_LINES | TREE_BUTTONS | TREE_LINES_AT_ROOT | TREE_SHOW_SELECTION,
              TREE_KIND_CHANNELS);
    // \x02 switches bold on and off, and \x03 with a number sets the text colour. The literals are
    // split because a hex escape would otherwise swallow the letters and digits after it.
    TreeItem red = tree_insert_path(tree, "Group", "\x02" "bold\x02 and \x03" "4red", 1, 0, 0);
    TreeItem plain = tree_insert_path(tree, "Group", "plain entry", 2, 0, 0);
    // Entries of a closed folder are not drawn and have no rectangle to look at, so the folder is
    // opened first.
    tree_expand_all(tree, root(), 0);
    tree_select(tree, plain, 0);
    InvalidateRect(tree, nullptr, TRUE);
    UpdateWindow(tree);
    tree_pump();
    // Counts exact matches in the item's whole row. Font smoothing blends the edges of letters
    // into other shades, so the expected minimums are low.
    auto count_colour = [&](TreeItem item, COLORREF colour) {
        RECT r;
        *(HTREEITEM *)&r = (HTREEITEM)item;
        SendMessageA(tree, TVM_GETITEMRECT, FALSE, (LPARAM)&r);
        HDC dc = GetDC(tree);
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += GetPixel(dc, x, y) == colour;
        ReleaseDC(tree, dc);
        return n;
    };
    EXPECT_GT(count_colour(plain, GetSysColor(COLOR_HIGHLIGHT)), 50);
    EXPECT_EQ(0, count_colour(red, GetSysColor(COLOR_HIGHLIGHT)));
    EXPECT_GT(count_colour(red, colour_rgb(4)), 5);  // the red run, not its codes
    const char *shot = getenv("QUIB_TREE_SHOT");
    if (shot && *shot)
        save_window_bitmap(owner, shot);
}

}  // namespace

namespace {

// The columns from the first to the last pixel of colour in the rectangle.
int ink_width(HDC dc, const RECT &r, COLORREF ink)
{
    // -1 means that no pixel was found, which gives a width of 0. With ink from column 3 to column
    // 7 the width is 5, gaps included.
    int first = -1, last = -1;
    for (int x = r.left; x < r.right; ++x)
        for (int y = r.top; y < r.bottom; ++y)
            if (GetPixel(dc, x, y) == ink) {
                if (first < 0)
                    first = x;
                last = x;
                // One pixel is enough for a column, so the search goes on with the next one.
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

// A caption is drawn whole, in the tree's own font: a dialog font's negative height once made
// the captions smaller, and a run clipped at its advance lost the ink of its last letter.
TEST_F(Tree, CaptionsAreDrawnWholeInTheTreesFont)
{
    colour_init();
    // A negative height asks for the height of the characters, a positive one for that of the
    // whole cell, so the sign changes the size of the letters.
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Shell Dlg");
    ASSERT_TRUE(font);
    // Set before tree_init and before the captions, so both work with this font from the start.
    SendMessageA(tree, WM_SETFONT, (WPARAM)font, TRUE);
    tree_init(tree, 0, TREE_KIND_CHANNELS);
    const char *captions[] = {"#plain", "Fav", "#f1 - first one", "mmmmmmmmmmmmmmmmmmmm"};
    std::vector<TreeItem> items;
    for (const char *c : captions)
        items.push_back(tree_insert(tree, 0, c, 0, (int)items.size() + 1, 0, 0));
    InvalidateRect(tree, nullptr, TRUE);
    UpdateWindow(tree);
    tree_pump();
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    // The same text drawn whole in the same font, unclipped, on a white bitmap, each character
    // where the system's measure of the text puts it (as the tree is laid out).
    HDC screen = GetDC(tree);
    HDC plain = CreateCompatibleDC(screen);
    HBITMAP bits = CreateCompatibleBitmap(screen, 300, 20);
    HGDIOBJ old_bits = SelectObject(plain, bits);
    HGDIOBJ old_font = SelectObject(plain, font);
    SetTextColor(plain, ink);
    SetBkMode(plain, TRANSPARENT);
    for (size_t i = 0; i < items.size(); ++i) {
        RECT row;
        *(HTREEITEM *)&row = (HTREEITEM)items[i];
        SendMessageA(tree, TVM_GETITEMRECT, FALSE, (LPARAM)&row);
        RECT area = {0, 0, 300, 20};
        // The bitmap is reused, so the ink of the caption before is wiped out first.
        FillRect(plain, &area, (HBRUSH)GetStockObject(WHITE_BRUSH));
        const int n = (int)strlen(captions[i]);
        std::vector<int> dx(n);
        SIZE size;
        GetTextExtentExPointA(plain, captions[i], n, 0, nullptr, dx.data(), &size);
        // The call above fills in the distance from the start to the end of each character, while
        // ExtTextOut wants single advances: 6, 13, 19 becomes 6, 7, 6. It has to run from the
        // back, as going forward would subtract values already changed.
        for (int k = n - 1; k > 0; k--)
            dx[k] -= dx[k - 1];
        // Starts 4 pixels in, so ink reaching left of the first character's origin still falls on
        // the bitmap.
        ExtTextOutA(plain, 4, 2, 0, nullptr, captions[i], n, dx.data());
        const int want = ink_width(plain, area, ink);
        // Guards the comparison below, which would also hold if neither side had drawn anything.
        ASSERT_GT(want, 10) << captions[i];
        EXPECT_EQ(want, ink_width(screen, row, ink)) << captions[i];
    }
    // The DC gets its old objects back first, because a bitmap or font still selected into a DC
    // must not be deleted.
    SelectObject(plain, old_font);
    SelectObject(plain, old_bits);
    DeleteObject(bits);
    DeleteDC(plain);
    ReleaseDC(tree, screen);
    // The tree uses the font without owning it, so it is destroyed here, ahead of TearDown, before
    // the font goes.
    DestroyWindow(tree);
    DeleteObject(font);
}

}  // namespace
