// Helpers over the common-controls tree view shared by the program's trees: folders built
// from backslash paths, keys and flags packed into each item's parameter, a mark byte per
// item for multiple selection, a depth-first walk for every search, folders sorted first,
// saved and restored expansions, and one notification handler that draws every item.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/wintypes.h"

struct TextLine;

// A tree-control item handle.
typedef intptr_t TreeItem;

// Tree kinds, kept in the control's user data.
enum { TREE_KIND_CHANNELS = 0, TREE_KIND_TREEBAR = 1, TREE_KIND_SERVERS = 2 };
// Style flags of tree_init.
enum {
    TREE_STATE_IMAGES = 1,
    TREE_IMAGES = 2,
    TREE_LINES = 4,
    TREE_LINES_AT_ROOT = 8,
    TREE_BUTTONS = 0x10,
    TREE_SHOW_SELECTION = 0x20,
    TREE_TRACK_SELECT = 0x40,
};
// Keys: 1-14999 entries, 15000-30000 folders.
constexpr int TREE_KEY_FOLDER_FIRST = 15000;
constexpr int TREE_KEY_FOLDER_LAST = 30000;
// What the owner is told of clicks, keys and selections: wParam the item (or the key code),
// lParam the notification code.
constexpr unsigned TREE_OWNER_MESSAGE = 0x805D;
// Criteria of tree_walk_find.
enum { TREE_FIND_TEXT = 1, TREE_FIND_PARAM = 2 };

// Parameter packing: bits 0-7 folder flag, 8-15 mark, 16-31 key.
constexpr LPARAM tree_param(int key, int folder) { return ((LPARAM)(key & 0xffff) << 16) | (folder ? 1 : 0); }
constexpr int tree_param_key(LPARAM param) { return (int)((param >> 16) & 0xffff); }
constexpr int tree_param_mark(LPARAM param) { return (int)((param >> 8) & 0xff); }
int tree_key_is_folder(LPARAM param);

// The next part of a folder path from *cursor (split at backslashes, blanks trimmed and
// collapsed, empty parts skipped) into out: 1 when one was taken.
int tree_next_path_part(const char **cursor, char *out, int size);
// Whether an item of a parameter meets a sought parameter: with the folder flag, only
// folders (of that key when one is given; a bare folder flag counts only beside a text);
// without, only entries of the same key.
int tree_param_matches(LPARAM item, LPARAM sought, int with_text);
// Sorting order of two items: folders first, servers trees rank "Random Server" entries
// first, then the texts ignoring case.
int tree_compare_items(int folder_a, const char *a, int folder_b, const char *b, int kind);

// Set from the start of an item's expansion to its end (the treebar's background painting).
extern int tree_expanding;

int tree_init(HWND tree, int style, int kind);
TreeItem tree_insert(HWND tree, TreeItem parent, const char *text, int folder, int key, int sorted, TreeItem after);
TreeItem tree_insert_path(HWND tree, const char *path, const char *text, int key, int sorted, TreeItem after);
TreeItem tree_find(HWND tree, const char *text, LPARAM param);
TreeItem tree_walk_find(HWND tree, int criteria, const char *text, LPARAM param, TreeItem start);
// The item after one in walk order (the first item for 0), or 0.
TreeItem tree_walk_next(HWND tree, TreeItem item);
int tree_get_item(HWND tree, TreeItem item, char *text, LPARAM *param, int *state, int n, int *children);
int tree_select(HWND tree, TreeItem item, int n);
void tree_set_marks(HWND tree, TreeItem a, TreeItem b, int inside, int mark);
int tree_count_marked(HWND tree, TreeItem *out, int n);
void tree_delete(HWND tree, TreeItem item, int reselect);
void tree_remove_empty_folders(HWND tree);
void tree_sort(HWND tree, TreeItem parent);
void tree_expand_all(HWND tree, TreeItem item, int collapse);
void tree_scroll_to_item(HWND tree, TreeItem item);
// One node per item in walk order: text, num1 parameter, num2 child count, num3 folder,
// num4 expanded, num5 caret.
TextLine *tree_save_state(HWND tree);
// mode 0 by text (expansions and the caret), 1 by key (expansions of folders).
void tree_restore_state(HWND tree, TextLine *state, int mode);
void tree_set_back_colour(HWND tree, COLORREF colour);
LRESULT tree_on_notify(HWND owner, int expected_id, int id, void *notification);

// What a treebar item looks like beyond its text: the treebar fills these in.
struct TreeItemLook {
    // Draws the item's icon at (x, y) 16 by 16; 1 when it drew one.
    int (*icon)(HWND tree, LPARAM param, HDC dc, int x, int y);
    // The text colour of the item's activity (a collapsed folder: of its group's): 1 when it
    // set one, 0 leaves the tree's text colour.
    int (*activity_colour)(HWND tree, LPARAM param, int collapsed_folder, COLORREF *colour);
};
extern TreeItemLook tree_treebar_look;
