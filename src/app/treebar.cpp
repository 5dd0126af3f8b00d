// The treebar's model: nodes by connection and folder, folder counts and attention levels,
// the comparison of two models and the matching of one level's items.
#include "app/treebar.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/text.h"
#include "core/textline.h"
#include "app/services.h"
#include "win/window.h"

// Builds the treebar as a tree of TextLine lists, where a node keeps the head of its child list in
// num10. Entries go in through treebar_model_add, parents before children; treebar_model_finish
// then writes the folder captions and carries attention upwards, so it has to run before attention
// is read. Finished models can be compared as wholes, and treebar_match_level pairs the old and
// new items of one level.
TextLine *treebar_model = nullptr;
HWND treebar_hwnd = nullptr;
HWND treebar_tree_hwnd = nullptr;

int treebar_has_window(Window *window)
{
    return window && treebar_find_node(treebar_model, window->id) != nullptr;
}

int treebar_has_node(Window *window)
{
    // The flush comes before the lookup, whereas treebar_has_window takes the model as it stands.
    treebar_sync_flush();
    return treebar_has_window(window);
}

int treebar_get_attention(int window_id)
{
    TextLine *node = treebar_find_node(treebar_model, window_id);
    // num5 is the level including everything below the node, as treebar_attention last worked it
    // out.
    return node ? (int)node->num5 : 0;
}

namespace {

// Appends a node to a child list: the node, or null when memory ran out.
TextLine *treebar_append(TextLine **list, const char *caption, intptr_t tag, int folder)
{
    TextLine *head = list_append(*list, caption ? caption : "", tag);
    if (!head)
        return nullptr;
    *list = head;
    // The head's prev is the tail, here the node just appended.
    TextLine *node = head->prev;
    node->num1 = folder ? 1 : 0;
    return node;
}

// Returns the address of the list head, so that appending to an empty list can set it.
TextLine **treebar_children(TextLine *node) { return reinterpret_cast<TextLine **>(&node->num10); }

TextLine *treebar_folder_named(TextLine *list, const char *name)
{
    // Status nodes have num1 set too but carry no text2, so only named folders can match; case is
    // ignored.
    for (TextLine *n = list; n; n = n->next)
        if (n->num1 && n->text2 && !strcasecmp(n->text2, name))
            return n;
    return nullptr;
}

// A node with children takes the highest level of itself and what lies below: a channel at 2 in a
// folder at 0 raises the folder, and the status node above it, to 2. num6 keeps the node's own
// level, so a second run gives the same result.
int treebar_attention(TextLine *list)
{
    int best = 0;
    for (TextLine *n = list; n; n = n->next) {
        int level = (int)n->num6;
        if (n->num1) {
            int below = treebar_attention(*treebar_children(n));
            if (below > level)
                level = below;
        }
        n->num5 = level;
        if (level > best)
            best = level;
    }
    return best;
}

}  // namespace

TextLine *treebar_model_add_folder(TextLine *parent, const char *name, int folder_id, int place)
{
    if (!parent)
        return nullptr;
    TextLine **list = treebar_children(parent);
    TextLine *folder = treebar_append(list, name, folder_id, 1);
    if (!folder)
        return nullptr;
    folder->text2 = strdup(name);
    TextLine *before = *list;
    for (int i = 0; i < place && before; i++)
        before = before->next;
    // A negative place, or one at or past the end, leaves the folder at the tail where it was
    // appended.
    if (place >= 0 && before && before != folder) {
        // Take the new tail off and link it in front of the node at the place.
        TextLine *head = *list;
        // The node before the folder becomes the tail, and the folder becomes a list of one, its
        // own prev, ready for splicing.
        head->prev = folder->prev;
        folder->prev->next = nullptr;
        folder->next = nullptr;
        folder->prev = folder;
        *list = list_splice(head, before, folder);
    }
    return folder;
}

TextLine *treebar_model_add(TextLine **root, const TreebarEntry &e, int folders)
{
    TextLine **level = root;
    if (e.parent) {
        TextLine *parent = nullptr;
        // Parents are looked for at the top level only, and text2 rules out named folders. An
        // entry whose parent has not been added yet is refused with null.
        for (TextLine *n = *root; n && !parent; n = n->next)
            if (n->num1 && n->tag == e.parent && !n->text2)
                parent = n;
        if (!parent)
            return nullptr;
        level = treebar_children(parent);
    }
    if (folders && e.folder && e.folder[0] && !e.status) {
        TextLine *folder = treebar_folder_named(*level, e.folder);
        if (!folder) {
            // The first entry creates the folder with its folder_id; later entries with the same
            // name share it, whatever id they bring.
            folder = treebar_append(level, e.folder, e.folder_id, 1);
            if (!folder)
                return nullptr;
            folder->text2 = strdup(e.folder);
        }
        level = treebar_children(folder);
    }
    TextLine *node = treebar_append(level, e.caption, e.id, e.status);
    if (!node)
        return nullptr;
    node->num3 = e.blink;
    node->num6 = e.activity;
    node->num7 = e.state;
    return node;
}

void treebar_model_finish(TextLine *root, int counts)
{
    for (TextLine *n = root; n; n = n->next) {
        if (!n->num1)
            continue;
        TextLine *children = *treebar_children(n);
        treebar_model_finish(children, counts);
        if (n->text2) {
            char caption[BUF_NAME + 16];
            // Built from text2 and not from the present caption, so finishing again does not add a
            // second count. A folder "Channel" with three direct children becomes "Channel: 3".
            if (counts)
                std::snprintf(caption, sizeof caption, "%s: %d", n->text2, list_count(children));
            else
                buf_copy(caption, n->text2);
            char *text = strdup(caption);
            if (text) {
                std::free(n->text);
                n->text = text;
            }
        }
    }
    treebar_attention(root);
}

// Order, folder flags, ids and captions must agree at every level. Activity, blinking and state
// are not compared, so models that differ only there are equal.
int treebar_model_equal(const TextLine *a, const TextLine *b)
{
    for (; a && b; a = a->next, b = b->next) {
        if (a->num1 != b->num1 || a->tag != b->tag || std::strcmp(a->text, b->text) != 0)
            return 0;
        if (!treebar_model_equal(reinterpret_cast<const TextLine *>(a->num10),
                                 reinterpret_cast<const TextLine *>(b->num10)))
            return 0;
    }
    return !a && !b;
}

TextLine *treebar_find_node(TextLine *list, intptr_t id)
{
    for (TextLine *n = list; n; n = n->next) {
        if (n->tag == id)
            return n;
        if (n->num1)
            if (TextLine *found = treebar_find_node(*treebar_children(n), id))
                return found;
    }
    return nullptr;
}

// Visits nodes in the same order as treebar_find_node. The index only borrows them, so it must not
// outlive the model.
void treebar_index_build(TreebarIndex *index, TextLine *list)
{
    for (TextLine *n = list; n; n = n->next) {
        index->emplace(n->tag, n);
        if (n->num1)
            treebar_index_build(index, *treebar_children(n));
    }
}

TextLine *treebar_index_find(const TreebarIndex &index, intptr_t id)
{
    auto found = index.find(id);
    return found == index.end() ? nullptr : found->second;
}

void treebar_model_free(TextLine **root)
{
    // Children go first, as their heads can only be reached through the nodes that list_free is
    // about to release.
    for (TextLine *n = *root; n; n = n->next)
        treebar_model_free(treebar_children(n));
    list_free(root);
}

// Matches go strictly forward, so matched items keep their relative order and a moved item may
// stay at -1. Old A B C and new B A C give 1, -1, 2: after B the search starts at C, and A is not
// found.
void treebar_match_level(const TreebarKey *old_items, int old_count, const TreebarKey *new_items, int new_count,
                         int *match)
{
    int cursor = 0;
    for (int j = 0; j < new_count; j++) {
        match[j] = -1;
        for (int k = cursor; k < old_count; k++)
            if (old_items[k].folder == new_items[j].folder && old_items[k].id == new_items[j].id) {
                match[j] = k;
                cursor = k + 1;
                break;
            }
    }
}

const char *treebar_folder_and_caption(int kind, int subtype, const char *name, int hide_at, int dcc_mode,
                                       const char *percent, const char *nick, const char *file, char *out,
                                       int size, int *folder_offset)
{
    const int separate = dcc_mode == 0, together = dcc_mode == 1;
    *folder_offset = -1;
    out[0] = 0;
    switch (kind) {
    case WIN_KIND_CHANNEL:
        buf_copy_text_known(out, size, name);
        *folder_offset = TREEBAR_FOLDER_CHANNEL;
        return "Channel";
    case WIN_KIND_QUERY: {
        if (subtype == 2) {
            buf_copy_text_known(out, size, "Messages");
            return nullptr;
        }
        if (subtype != 3 && subtype != 4) {
            buf_copy_text_known(out, size, name);
            *folder_offset = TREEBAR_FOLDER_QUERY;
            return "Query";
        }
        // From "Chat nick" this takes "nick". Mode 0 shows "nick" in folder "Chat", mode 1 shows
        // "Chat nick" in "DCC", and other modes show "Chat nick" in "Chat".
        const char *blank = std::strchr(name, ' ');
        const char *who = blank ? blank + 1 : name;
        const int chat = subtype == 3;
        if (separate)
            buf_copy_text_known(out, size, who);
        else
            std::snprintf(out, size, "%s %s", chat ? "Chat" : "Fserve", who);
        *folder_offset = chat ? TREEBAR_FOLDER_CHAT : TREEBAR_FOLDER_FSERVE;
        if (together)
            return "DCC";
        return chat || !separate ? "Chat" : "Fserve";
    }
    case WIN_KIND_DCC: {
        const int send = subtype == 1;
        if (!percent) {
            buf_copy_text_known(out, size, name);
        } else {
            // The kind is spelled out only when sends and gets share a folder: "45% nick file" in
            // mode 0, "45% Send nick file" otherwise.
            std::snprintf(out, size, "%s %s%s %s", percent, separate ? "" : send ? "Send " : "Get ", nick ? nick : "",
                          file ? file : "");
        }
        *folder_offset = send ? TREEBAR_FOLDER_SEND : TREEBAR_FOLDER_GET;
        if (together)
            return "DCC";
        if (!separate)
            return "Transfer";
        return send ? "Send" : "Get";
    }
    case WIN_KIND_CHANLIST:
        buf_copy_text_known(out, size, "Channels List");
        return nullptr;
    case WIN_KIND_LINKS:
        buf_copy_text_known(out, size, "Links List");
        return nullptr;
    case WIN_KIND_FINGER:
        buf_copy_text_known(out, size, "Finger");
        return nullptr;
    case WIN_KIND_URLS:
        buf_copy_text_known(out, size, "Urls List");
        return nullptr;
    case WIN_KIND_NOTIFY:
        buf_copy_text_known(out, size, "Notify List");
        return nullptr;
    case WIN_KIND_CUSTOM:
        // hide_at drops the first character of the name, whatever it is; an empty name stays
        // empty.
        buf_copy_text_known(out, size, hide_at && name[0] ? name + 1 : name);
        *folder_offset = TREEBAR_FOLDER_CUSTOM;
        return "Window";
    }
    buf_copy_text_known(out, size, name);
    return nullptr;
}

// Blocks start ten apart and the lowest free one wins: with the base and base + 20 taken, base +
// 10 is returned. The loop ends because count entries can block at most count starts.
int treebar_folder_block(const int *taken, int count)
{
    for (int base = TREEBAR_FOLDER_BASE;; base += 10) {
        int used = 0;
        for (int i = 0; i < count && !used; i++)
            used = taken[i] == base;
        if (!used)
            return base;
    }
}
