// The servers page: the servers list as a tree of groups, with adding, editing, deleting,
// sorting and choosing entries. Every entry carries its tree number in its tag while the page
// is open; group items are folders.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "core/resstr.h"
#include "core/sort.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/services.h"
#include "dialogs/tree.h"
#include "irc/engine.h"

namespace {

// Keeps two views of the server entries in step: the list servers_list, whose nodes hold the entry
// text, and the tree, whose items carry only a number that leads back to a node by its tag. Init
// fills the tree and picks the connection's entry, the message handler sends button and tree
// events to the edit routines, and the end saves or drops the changes. Edits raise
// servers_list_changed, which decides what the end does. The tree must be filled before a lookup
// by tag can find an item, since filling hands out the tags.
enum {
    SERVERS_INFO = 129,
    SERVERS_SELECT = 142,
    SERVERS_TREE = 141,
    SERVERS_ADD = 143,
    SERVERS_EDIT = 144,
    SERVERS_DELETE = 145,
    SERVERS_SORT = 146,
    SERVERS_GO_CONNECT = 127,
    SERVERS_ENTRY_DLG = 60,
    SERVERS_MSG_NOTHING = 4377,
    SERVERS_GROUPS_LIST = 101,
};

// Set by servers_page_init and cleared by servers_page_end. The connection may be destroyed while
// the page is open, so servers_show_info checks it with conn_is_valid before reading it.
ServerConnection *servers_page_conn;

HWND servers_tree(HWND dialog)
{
    return GetDlgItem(dialog, SERVERS_TREE);
}

// What an entry's item shows: its description, or its host when it has none.
void servers_item_text(const char *entry, char *out)
{
    if (!servers_entry_field(entry, out, 0))
        servers_entry_field(entry, out, 1);
}

// Gives 0 for a null item or a failed read. Entry tags start at 1, so 0 never names an entry.
LPARAM servers_item_param(HWND tree, TreeItem item)
{
    LPARAM param = 0;
    if (!item || !tree_get_item(tree, item, nullptr, &param, nullptr, 0, nullptr))
        return 0;
    return param;
}

TreeItem servers_item_parent(HWND tree, TreeItem item)
{
    return item ? (TreeItem)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)item) : 0;
}

TreeItem servers_item_child(HWND tree, TreeItem item)
{
    return (TreeItem)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)item);
}

TreeItem servers_item_next(HWND tree, TreeItem item)
{
    return (TreeItem)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)item);
}

// The one selected item, or 0.
TreeItem servers_selected_item(HWND tree)
{
    TreeItem item = 0;
    // The first call only counts and the second fetches the item. With two or more items marked
    // the result is 0, so callers treat a multiple selection like none.
    if (tree_count_marked(tree, nullptr, 0) != 1 || !tree_count_marked(tree, &item, 1))
        return 0;
    return item;
}

// The group's item at the top level, or 0.
TreeItem servers_group_item(HWND tree, const char *group)
{
    char text[BUF_LINE];
    for (TreeItem item = (TreeItem)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0); item;
         item = servers_item_next(tree, item)) {
        LPARAM param = 0;
        tree_get_item(tree, item, text, &param, nullptr, 0, nullptr);
        // The folder test keeps an ungrouped entry whose text happens to equal the group name from
        // being taken for the group.
        if (tree_key_is_folder(param) && !strcasecmp(text, group))
            return item;
    }
    return 0;
}

// Walks the whole tree for the highest folder key and returns one more: with FIRST and FIRST + 2
// in use it gives FIRST + 3, leaving the gap unused. Past the end of the range it starts over at
// FIRST.
int servers_next_folder_key(HWND tree)
{
    int key = TREE_KEY_FOLDER_FIRST;
    for (TreeItem item = tree_walk_next(tree, 0); item; item = tree_walk_next(tree, item)) {
        LPARAM param = servers_item_param(tree, item);
        if (tree_key_is_folder(param) && tree_param_key(param) >= key)
            key = tree_param_key(param) + 1;
    }
    return key <= TREE_KEY_FOLDER_LAST ? key : TREE_KEY_FOLDER_FIRST;
}

// The item an entry goes under: its group's (made when needed), or the top level.
TreeItem servers_parent_for(HWND tree, const char *entry, int *failed)
{
    *failed = 0;
    char group[BUF_NAME];
    // Field 4 is the group. An entry without one returns 0 with *failed still 0, which means the
    // top level; 0 with *failed set means the group's folder could not be made. Callers must test
    // the flag, not the item.
    if (!servers_entry_field(entry, group, 4))
        return 0;
    TreeItem parent = servers_group_item(tree, group);
    if (!parent) {
        parent = tree_insert(tree, 0, group, 1, servers_next_folder_key(tree), 0, 0);
        *failed = !parent;
    }
    return parent;
}

// Called with the parent of an item just deleted. A null parent, an item that is not a folder and
// a folder that still has children are left alone.
void servers_remove_if_empty(HWND tree, TreeItem folder)
{
    if (folder && tree_key_is_folder(servers_item_param(tree, folder)) && !servers_item_child(tree, folder))
        tree_delete(tree, folder, 0);
}

TextLine *servers_node_by_tag(int tag)
{
    if (tag <= 0)
        return nullptr;
    for (TextLine *n = servers_list; n; n = n->next)
        if (n->tag == tag)
            return n;
    return nullptr;
}

// The copy is made before the old text is freed, so a failed allocation returns 0 with the node
// unchanged, and text may even point into the node's old text.
int servers_replace_text(TextLine *node, const char *text)
{
    size_t len = strlen(text);
    char *copy = (char *)malloc(len + 10);
    if (!copy)
        return 0;
    memcpy(copy, text, len + 1);
    free(node->text);
    node->text = copy;
    return 1;
}

// Puts the tree's selection into servers_selected_entry first, then posts the connect command.
// Because it is posted, the command runs after the current handler has returned, not inside a tree
// notification.
void servers_choose(HWND dialog)
{
    servers_server_chosen = 1;
    servers_show_info(dialog, 1);
    PostMessageA(dialog, WM_COMMAND, SERVERS_GO_CONNECT, 0);
}

}  // namespace

void servers_tree_fill(HWND dialog, int keep_selection)
{
    HWND tree = servers_tree(dialog);
    if (!tree)
        return;
    // The selection is found again by its text: a sort moves entries about.
    std::string kept;
    // Tells what kept holds: a group name when 1, a whole entry line when 0.
    int kept_folder = 0;
    if (keep_selection) {
        TreeItem item = servers_selected_item(tree);
        LPARAM param = servers_item_param(tree, item);
        if (item && tree_key_is_folder(param)) {
            char text[BUF_LINE];
            tree_get_item(tree, item, text, nullptr, nullptr, 0, nullptr);
            kept = text;
            kept_folder = 1;
        } else if (TextLine *n = servers_node_by_tag(tree_param_key(param))) {
            kept = n->text;
        }
    }
    // Painting is held back while the items are replaced; the InvalidateRect at the end draws the
    // result once.
    SendMessageA(tree, WM_SETREDRAW, FALSE, 0);
    tree_delete(tree, 0, 0);
    servers_ini_load();
    int number = 0, failed = 0;
    TreeItem select = 0;
    for (TextLine *n = servers_list; n; n = n->next) {
        // Tags follow list order from 1, so the third entry gets 3. The same number goes into the
        // tree item, and that pairing is what every later lookup by tag relies on.
        n->tag = ++number;
        char text[BUF_NAME];
        servers_item_text(n->text, text);
        TreeItem parent = servers_parent_for(tree, n->text, &failed);
        // When the group's folder could not be made, the entry gets no item rather than landing at
        // the top level.
        TreeItem item = failed ? 0 : tree_insert(tree, parent, text, 0, (int)n->tag, 0, 0);
        // The first match wins, so of two identical entry lines the earlier one is selected.
        if (!kept.empty() && !select) {
            if (!kept_folder && item && kept == n->text)
                select = item;
            else if (kept_folder && parent) {
                char group[BUF_NAME];
                servers_entry_field(n->text, group, 4);
                if (!strcasecmp(group, kept.c_str()))
                    select = parent;
            }
        }
    }
    SendMessageA(tree, WM_SETREDRAW, TRUE, 0);
    if (select) {
        tree_select(tree, select, 0);
        SendMessageA(tree, TVM_ENSUREVISIBLE, 0, (LPARAM)select);
    } else {
        tree_select(tree, 0, 1);
    }
    InvalidateRect(tree, nullptr, TRUE);
}

// Mode 1 lets a folder stand for its first entry; any other mode gives 0 for a folder. No
// selection, several marked items or a folder without an entry first also give 0.
int servers_tree_selected_tag(HWND dialog, int mode)
{
    HWND tree = servers_tree(dialog);
    TreeItem item = servers_selected_item(tree);
    if (!item)
        return 0;
    LPARAM param = servers_item_param(tree, item);
    if (tree_key_is_folder(param)) {
        if (mode != 1)
            return 0;
        TreeItem child = servers_item_child(tree, item);
        param = servers_item_param(tree, child);
        if (!child || tree_key_is_folder(param))
            return 0;
    }
    return tree_param_key(param);
}

// Returns the list node and, when item is given, its tree item. The item can be 0 although the
// node is found, as for an entry just appended that is not in the tree yet.
TextLine *servers_entry_by_tag(HWND dialog, intptr_t *item, int tag)
{
    if (item)
        *item = 0;
    TextLine *node = servers_node_by_tag(tag);
    if (node && item)
        *item = tree_walk_find(servers_tree(dialog), TREE_FIND_PARAM, nullptr, tree_param(tag, 0), 0);
    return node;
}

void servers_tree_update_buttons(HWND dialog)
{
    HWND tree = servers_tree(dialog);
    const int count = tree_count_marked(tree, nullptr, 0);
    TreeItem item = servers_selected_item(tree);
    const int folder = item && tree_key_is_folder(servers_item_param(tree, item));
    // Edit needs exactly one entry, while Delete also accepts a folder. With two items marked,
    // item is 0, so both are disabled while Sort and Select stay enabled.
    EnableWindow(GetDlgItem(dialog, SERVERS_EDIT), item && !folder);
    EnableWindow(GetDlgItem(dialog, SERVERS_DELETE), item != 0);
    EnableWindow(GetDlgItem(dialog, SERVERS_SORT), count > 0);
    EnableWindow(GetDlgItem(dialog, SERVERS_SELECT), count > 0);
}

// Needs a filled tree, because the match is made in the list and then carried to the tree by tag.
// Without a match the selection is cleared.
void servers_tree_select(HWND dialog, const char *description, const char *host, const char *group)
{
    HWND tree = servers_tree(dialog);
    intptr_t item = 0;
    if (TextLine *n = servers_find_entry(description, host, group))
        servers_entry_by_tag(dialog, &item, (int)n->tag);
    if (!item) {
        tree_select(tree, 0, 1);
        return;
    }
    if (TreeItem parent = servers_item_parent(tree, item))
        SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)parent);
    tree_select(tree, item, 0);
    SendMessageA(tree, TVM_ENSUREVISIBLE, 0, (LPARAM)item);
}

// Fills servers_selected_entry and shows its description. Flag 0 prefers the page's connection; a
// nonzero flag, or a connection no longer valid, uses the tree's selection, where a folder counts
// as its first entry. A valid connection without a matching entry or a host leaves the result
// empty and does not fall back to the tree.
void servers_show_info(HWND dialog, int flag)
{
    servers_selected_entry[0] = 0;
    ServerConnection *conn = servers_page_conn;
    if (!flag && conn_is_valid(conn)) {
        if (TextLine *n = servers_find_entry(conn->server_description, conn->server_host, conn->server_group)) {
            buf_copy(servers_selected_entry, n->text);
        } else if (conn->server_host[0]) {
            // The connection's server is not in the list, so an entry is composed from its fields.
            // With no description, a host irc.example.org serves as both description and host.
            const char *description = conn->server_description[0] ? conn->server_description : conn->server_host;
            if (servers_entry_compose(servers_selected_entry, BUF_LINE, description, conn->server_host,
                                      conn->server_port, conn->server_password, conn->server_group) < 0)
                servers_selected_entry[0] = 0;
        }
    } else if (TextLine *n = servers_node_by_tag(servers_tree_selected_tag(dialog, 1))) {
        buf_copy(servers_selected_entry, n->text);
    }
    char shown[BUF_LINE];
    if (!servers_info_text(servers_selected_entry, shown, sizeof shown)) {
        // An entry that cannot be described is cleared too, so the shown text and
        // servers_selected_entry agree that nothing is selected.
        servers_selected_entry[0] = 0;
        res_string(SERVERS_MSG_NOTHING, shown);
    }
    SetDlgItemTextA(dialog, SERVERS_INFO, shown);
}

// Replaces the entry with this tag, or appends a new one when the tag finds none, as with 0.
// Returns 1 when the entry is in both list and tree, else beeps and returns 0.
int servers_entry_store(HWND dialog, const char *text, int tag)
{
    HWND tree = servers_tree(dialog);
    char entry[BUF_LINE];
    buf_copy(entry, text);
    text_trim_right_char(entry, ' ');
    TextLine *node = servers_node_by_tag(tag);
    if (node) {
        if (!servers_replace_text(node, entry)) {
            sound_error_beep(0);
            return 0;
        }
    } else {
        TextLine *head = list_append(servers_list, entry, 0);
        if (!head) {
            sound_error_beep(0);
            return 0;
        }
        servers_list = head;
        // The head's prev is the tail, which is the node just appended.
        node = head->prev;
        // A new entry gets the highest tag plus one: tags 1, 2 and 5 lead to 6. Starting from 0
        // discards the caller's tag, which matched no node.
        tag = 0;
        for (TextLine *n = servers_list; n; n = n->next)
            if (n->tag > tag)
                tag = (int)n->tag;
        node->tag = ++tag;
    }
    servers_list_changed = 1;
    intptr_t old = 0;
    servers_entry_by_tag(dialog, &old, tag);
    // An edited entry's item is deleted and made anew, because its group may have changed and so
    // its parent. The old folder goes if this emptied it.
    if (old) {
        TreeItem parent = servers_item_parent(tree, old);
        tree_delete(tree, old, 0);
        servers_remove_if_empty(tree, parent);
    }
    char shown[BUF_NAME];
    int failed = 0;
    TreeItem parent = 0, item = 0;
    if (servers_entry_field(entry, shown, 0)) {
        parent = servers_parent_for(tree, entry, &failed);
        if (!failed)
            item = tree_insert(tree, parent, shown, 0, tag, 0, 0);
    }
    // Also reached when the entry has no description. The node leaves the list, and a folder made
    // just for it is removed, so neither list nor tree keeps half an entry.
    if (!item) {
        servers_list = list_remove(servers_list, node);
        servers_remove_if_empty(tree, parent);
        sound_error_beep(0);
        return 0;
    }
    // Only a group's children are sorted: the top level keeps the list's order.
    if (parent) {
        tree_sort(tree, parent);
        SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)parent);
    }
    tree_select(tree, item, 0);
    SendMessageA(tree, TVM_ENSUREVISIBLE, 0, (LPARAM)item);
    servers_tree_update_buttons(dialog);
    return 1;
}

// The entry dialog writes its result into the buffer; an empty buffer stores nothing. The page may
// be gone once the modal loop ends, hence the IsWindow test.
void servers_add_dialog(HWND dialog)
{
    char entry[BUF_PATH] = "";
    dlg_run_modal(dialog, SERVERS_ENTRY_DLG, dlg_server_entry_proc, (LPARAM)entry);
    if (entry[0] && IsWindow(dialog))
        servers_entry_store(dialog, entry, 0);
    // An entry can contain a server password. SecureZeroMemory is used because a plain memset of a
    // dying buffer may be optimised away.
    SecureZeroMemory(entry, sizeof entry);
}

void servers_edit_dialog(HWND dialog)
{
    const int tag = servers_tree_selected_tag(dialog, 0);
    TextLine *node = servers_node_by_tag(tag);
    if (!node) {
        sound_error_beep(0);
        return;
    }
    // The dialog works on a copy, since the node may not outlive the modal loop.
    char entry[BUF_PATH];
    buf_copy(entry, node->text);
    dlg_run_modal(dialog, SERVERS_ENTRY_DLG, dlg_server_entry_proc, (LPARAM)entry);
    // The list may have been read again meanwhile: the tag finds the entry or nothing.
    if (entry[0] && IsWindow(dialog) && servers_node_by_tag(tag))
        servers_entry_store(dialog, entry, tag);
    SecureZeroMemory(entry, sizeof entry);
}

void servers_delete_selected(HWND dialog)
{
    HWND tree = servers_tree(dialog);
    TreeItem item = servers_selected_item(tree);
    if (!item) {
        sound_error_beep(0);
        return;
    }
    LPARAM param = servers_item_param(tree, item);
    if (tree_key_is_folder(param)) {
        // The children's nodes go first, while the tree items that carry their tags still exist;
        // the folder item is deleted after the walk.
        for (TreeItem child = servers_item_child(tree, item); child; child = servers_item_next(tree, child))
            if (TextLine *n = servers_node_by_tag(tree_param_key(servers_item_param(tree, child))))
                servers_list = list_remove(servers_list, n);
        tree_delete(tree, item, 1);
    } else {
        if (TextLine *n = servers_node_by_tag(tree_param_key(param)))
            servers_list = list_remove(servers_list, n);
        TreeItem parent = servers_item_parent(tree, item);
        // Read before the deletion, while the item still has neighbours to ask about. No next and
        // no previous sibling means an only child; at the top level parent is 0, so last is 0.
        const int last = parent && !servers_item_next(tree, item) &&
                         !SendMessageA(tree, TVM_GETNEXTITEM, TVGN_PREVIOUS, (LPARAM)item);
        // The last entry of a group takes its group item with it.
        tree_delete(tree, last ? parent : item, 1);
    }
    servers_list_changed = 1;
    servers_tree_update_buttons(dialog);
}

// The refill renumbers the tags in the new order and finds the selection again.
void servers_sort(HWND dialog)
{
    servers_list = list_sort_lines(servers_list, SORT_SERVERS, nullptr);
    servers_list_changed = 1;
    servers_tree_fill(dialog, 1);
    servers_tree_update_buttons(dialog);
}

// Serves a list box and does not touch the tree. Entries without a group, and groups that are a
// plain number or "Random", are left out.
void servers_fill_groups(HWND dialog)
{
    servers_ini_load();
    HWND list = GetDlgItem(dialog, SERVERS_GROUPS_LIST);
    std::vector<std::string> groups;
    for (TextLine *n = servers_list; n; n = n->next) {
        char group[BUF_NAME];
        if (!servers_entry_field(n->text, group, 4) || num_is_integer(group) || !strcasecmp(group, "Random"))
            continue;
        // With groups dalnet and DALnet in that order, the first becomes Dalnet and the second is
        // dropped as a duplicate, so the first spelling wins. The cast keeps characters above 127
        // from reaching toupper as negative values.
        group[0] = (char)toupper((unsigned char)group[0]);
        bool seen = false;
        for (const std::string &g : groups)
            seen = seen || !strcasecmp(g.c_str(), group);
        if (!seen)
            groups.push_back(group);
    }
    std::sort(groups.begin(), groups.end(),
              [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    for (const std::string &g : groups)
        SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)g.c_str());
}

// The order matters: the connection is stored before servers_show_info reads it, the tree is
// filled before an entry is selected in it, and the buttons are set last, from the final
// selection.
void servers_page_init(HWND dialog, ServerConnection *conn)
{
    servers_page_dialog = dialog;
    servers_page_conn = conn;
    servers_server_chosen = 0;
    tree_init(servers_tree(dialog), TREE_STATE_IMAGES | TREE_SHOW_SELECTION, TREE_KIND_SERVERS);
    servers_ini_load();
    servers_tree_fill(dialog, 0);
    servers_list_changed = 0;
    if (conn_is_valid(conn))
        servers_tree_select(dialog, conn->server_description, conn->server_host, conn->server_group);
    servers_show_info(dialog, 0);
    servers_tree_update_buttons(dialog);
}

// Returns 1 when the message was dealt with here, with *result as the answer, and 0 to leave it to
// the caller.
int servers_page_message(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result)
{
    *result = 0;
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case SERVERS_ADD:
            servers_add_dialog(dialog);
            return 1;
        case SERVERS_EDIT:
            servers_edit_dialog(dialog);
            return 1;
        case SERVERS_DELETE:
            servers_delete_selected(dialog);
            return 1;
        case SERVERS_SORT:
            servers_sort(dialog);
            return 1;
        case SERVERS_SELECT:
            servers_choose(dialog);
            return 1;
        }
        // Other commands, among them the SERVERS_GO_CONNECT that servers_choose posts, are left to
        // the caller.
        return 0;
    case WM_NOTIFY: {
        const NMHDR *header = (const NMHDR *)lparam;
        if (!header || (int)header->idFrom != SERVERS_TREE)
            return 0;
        *result = tree_on_notify(dialog, SERVERS_TREE, SERVERS_TREE, (void *)lparam);
        return 1;
    }
    // The tree's owner message carries the item in wparam and the notification code in lparam. The
    // codes are unsigned constants that wrap below zero, so both sides are compared as int:
    // NM_DBLCLK is -3.
    case TREE_OWNER_MESSAGE: {
        const int code = (int)lparam;
        if (code == (int)NM_DBLCLK) {
            HWND tree = servers_tree(dialog);
            if (wparam && !tree_key_is_folder(servers_item_param(tree, (TreeItem)wparam))) {
                // Selected first, because servers_choose reads the tree's selection and not the
                // item that was clicked.
                tree_select(tree, (TreeItem)wparam, 0);
                servers_choose(dialog);
            }
        } else if (code == (int)TVN_KEYDOWN || code == (int)TVN_SELCHANGEDA || code == (int)NM_CLICK) {
            servers_tree_update_buttons(dialog);
        }
        return 1;
    }
    }
    return 0;
}

// Unless ok is set, changes are dropped by freeing the whole list and clearing the flag; an
// unchanged list stays loaded either way.
void servers_page_end(HWND dialog, int ok)
{
    if (servers_list_changed) {
        if (ok) {
            if (!servers_ini_save(servers_page_conn))
                sound_error_beep(0);
        } else {
            servers_list_changed = 0;
            list_free(&servers_list);
        }
    }
    // Cleared only when it still names this dialog, so another page's handle is kept.
    if (servers_page_dialog == dialog)
        servers_page_dialog = nullptr;
    servers_page_conn = nullptr;
}
