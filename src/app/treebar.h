// The treebar: every open window in a tree by connection, rebuilt as a light model after
// each switchbar repaint and compared with the last one, so that only the differences reach
// the tree control and it keeps its expansion and selection.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "core/wintypes.h"

struct TextLine;
struct Window;
struct ServerConnection;

// ---- The model ------------------------------------------------------------------------------
// A node is a TextLine: text the caption; num1 1 for a folder or status node; num3 the
// blink flag; num5 the attention level (a folder's: the highest below it); tag the window
// id, notify entry id or folder id; num6 the activity; num7 a status node's connection state
// (1 idle, 2 connecting, 3 connected, 4 registered); num10 the child list; text2 a folder's
// name without its count.

// Folder offsets within a status window's block of ten ids.
enum {
    TREEBAR_FOLDER_CHANNEL = 0,
    TREEBAR_FOLDER_QUERY = 1,
    TREEBAR_FOLDER_CHAT = 2,
    TREEBAR_FOLDER_FSERVE = 3,
    TREEBAR_FOLDER_SEND = 4,
    TREEBAR_FOLDER_GET = 5,
    TREEBAR_FOLDER_CUSTOM = 6,
    TREEBAR_FOLDER_NOTIFY = 7,
};
constexpr int TREEBAR_FOLDER_BASE = 15000;

// One item to add, in window-list order.
struct TreebarEntry {
    int id;
    int parent;            // the status window's id; 0 for the top level
    int status;            // a status node (a top-level node that holds others)
    const char *folder;    // the folder's name, or null
    int folder_id;
    const char *caption;
    int activity, blink, state;
};

// Adds an entry: with folders on, into the folder of its name at its level (created at the
// end of the level when missing). The node, or null when its parent has no node.
TextLine *treebar_model_add(TextLine **root, const TreebarEntry &entry, int folders);
// Adds a folder under a parent node at a place among its children (-1 the end): the folder.
TextLine *treebar_model_add_folder(TextLine *parent, const char *name, int folder_id, int place);
// Captions of folders with their counts (": %d") when counts are shown; attention levels.
void treebar_model_finish(TextLine *root, int counts);
// 1 when both models have the same shape, folder flags, tags and captions.
int treebar_model_equal(const TextLine *a, const TextLine *b);
// The node of an id, searched depth-first through folders, or null.
TextLine *treebar_find_node(TextLine *list, intptr_t id);
void treebar_model_free(TextLine **root);
// Every node of a model by its id, each id answered as treebar_find_node answers it (the first
// in depth-first order): a sync looks up every node of the new model in the old one.
typedef std::unordered_map<intptr_t, TextLine *> TreebarIndex;
void treebar_index_build(TreebarIndex *index, TextLine *list);
TextLine *treebar_index_find(const TreebarIndex &index, intptr_t id);

// What identifies an item at one level.
struct TreebarKey {
    int folder;
    intptr_t id;
};
// Matches the items of a level in order: match[j] is the old item kept for new node j, or
// -1 when it is inserted; old items no node keeps are deleted.
void treebar_match_level(const TreebarKey *old_items, int old_count, const TreebarKey *new_items, int new_count,
                         int *match);

// The folder and caption of a window kind (subtypes as the window records have them), with
// the DCC folder mode (0 separate, 1 together, 2 similar). The caption goes to out; name is
// the window's name (a DCC chat's after its first blank), percent a transfer's percent text
// or null when the transfer is gone. The folder's offset in the status window's block in
// *folder_offset; the folder name, or null for none.
const char *treebar_folder_and_caption(int kind, int subtype, const char *name, int hide_at, int dcc_mode,
                                       const char *percent, const char *nick, const char *file, char *out,
                                       int size, int *folder_offset);
// The first block of ten folder ids from 15000 that none of the taken blocks uses.
int treebar_folder_block(const int *taken, int count);

// ---- The bar ------------------------------------------------------------------------------

// The current model, or null.
extern TextLine *treebar_model;
int treebar_has_window(Window *window);
int treebar_get_attention(int window_id);
int treebar_is_group_expanded(ServerConnection *conn);
void treebar_expand_group(ServerConnection *conn);
void tree_free_image_lists(HWND tree);
