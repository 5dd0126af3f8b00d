// The treebar's model: folders with counts, DCC folder modes, attention levels, the
// comparison of two builds and the matching of one level's items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/textline.h"
#include "app/treebar.h"
#include "win/window.h"

namespace {

// Checks the treebar's tree on plain data. build turns a short list of Win rows into entries, adds
// them below one status node and finishes the model; shape then writes the tree as one line of
// text that a test can compare. Nodes are TextLine items, linked to their siblings by next and to
// their first child through num10. The matching of levels and the choice of folder blocks are
// tested directly on small arrays. Each model built belongs to the test, which frees it with
// treebar_model_free.
struct Win {
    int id, kind, subtype;
    const char *name;
    int activity;
};

// Builds a model of one status window (id 1, folder block 15000) and its windows.
TextLine *build(const std::vector<Win> &wins, int folders = 1, int counts = 1, int dcc_mode = 2)
{
    TextLine *root = nullptr;
    TreebarEntry status{};
    status.id = 1;
    status.status = 1;
    status.caption = "Libera";
    // The status node has to be there before its windows: an entry whose parent is not found is
    // not added.
    treebar_model_add(&root, status, folders);
    for (const Win &w : wins) {
        char caption[300];
        int offset;
        TreebarEntry e{};
        e.id = w.id;
        e.parent = 1;
        e.folder = treebar_folder_and_caption(w.kind, w.subtype, w.name, 0, dcc_mode, nullptr, nullptr, nullptr,
                                              caption, sizeof caption, &offset);
        // A folder's id is the block's start plus the offset of its kind, so the channel folder
        // with offset 0 gets 15000. A negative offset means that the window has no folder, and the
        // id stays 0.
        e.folder_id = offset >= 0 ? 15000 + offset : 0;
        e.caption = caption;
        e.activity = w.activity;
        treebar_model_add(&root, e, folders);
    }
    // Runs after the last window, because the counts in the folder captions need the full list.
    treebar_model_finish(root, counts);
    return root;
}

// num10 is an integer field that holds the pointer to the first child, or 0 for a node without
// children.
TextLine *children(TextLine *n) { return reinterpret_cast<TextLine *>(n->num10); }

// Siblings are parted by commas and children follow in braces, so a status node with two windows
// gives "Libera {#a, bob}". A null list gives an empty string.
std::string shape(TextLine *list)
{
    std::string out;
    for (TextLine *n = list; n; n = n->next) {
        if (!out.empty())
            out += ", ";
        out += n->text;
        if (children(n))
            out += " {" + shape(children(n)) + "}";
    }
    return out;
}

TEST(TreebarModel, FoldersHoldTheirWindowsWithCounts)
{
    // Channel #b comes after the query but still joins the first Channel folder, so folders stand
    // in the order in which they were first needed. The Messages window has no folder and hangs
    // directly below the status node.
    TextLine *m = build({{2, WIN_KIND_CHANNEL, 0, "#a", 0}, {3, WIN_KIND_QUERY, 1, "bob", 0},
                         {4, WIN_KIND_CHANNEL, 0, "#b", 0}, {5, WIN_KIND_QUERY, 2, "Messages", 0}});
    EXPECT_EQ(shape(m), "Libera {Channel: 2 {#a, #b}, Query: 1 {bob}, Messages}");
    TextLine *channel = treebar_find_node(m, 15000);
    ASSERT_TRUE(channel);
    // num1 is 1 on a folder and 0 on a window.
    EXPECT_EQ(channel->num1, 1);
    EXPECT_EQ(treebar_find_node(m, 15001)->num1, 1);
    EXPECT_EQ(treebar_find_node(m, 4)->num1, 0);
    treebar_model_free(&m);

    // Without counts, and without folders.
    m = build({{2, WIN_KIND_CHANNEL, 0, "#a", 0}}, 1, 0);
    EXPECT_EQ(shape(m), "Libera {Channel {#a}}");
    treebar_model_free(&m);
    // The entries still carry folder names and ids here; with folders off they are not used and
    // the windows stand directly below the status node.
    m = build({{2, WIN_KIND_CHANNEL, 0, "#a", 0}, {3, WIN_KIND_QUERY, 1, "bob", 0}}, 0, 1);
    EXPECT_EQ(shape(m), "Libera {#a, bob}");
    treebar_model_free(&m);
}

TEST(TreebarModel, DccFoldersByMode)
{
    const std::vector<Win> wins = {{2, WIN_KIND_QUERY, 3, "Chat bob", 0},
                                   {3, WIN_KIND_QUERY, 4, "Fserve bob", 0},
                                   {4, WIN_KIND_DCC, 1, "file.txt", 0},
                                   {5, WIN_KIND_DCC, 2, "pic.png", 0}};
    // Mode 0 gives each kind its own folder, and the captions lose the leading word that the
    // folder already says. Mode 1 puts all four in one folder. Mode 2 makes two: one for chats and
    // file servers, one for both directions of transfer. Where kinds share a folder the full
    // window name stays, so that they can be told apart.
    const struct {
        int mode;
        const char *want;
    } cases[] = {
        {0, "Libera {Chat: 1 {bob}, Fserve: 1 {bob}, Send: 1 {file.txt}, Get: 1 {pic.png}}"},
        {1, "Libera {DCC: 4 {Chat bob, Fserve bob, file.txt, pic.png}}"},
        {2, "Libera {Chat: 2 {Chat bob, Fserve bob}, Transfer: 2 {file.txt, pic.png}}"},
    };
    for (const auto &c : cases) {
        TextLine *m = build(wins, 1, 1, c.mode);
        EXPECT_EQ(shape(m), c.want) << c.mode;
        // A shared folder takes the id of the kind that made it.
        if (c.mode == 2) {
            // The chat came first, so its id 15002 serves the pair and 15003 does not appear. The
            // send gives the transfer folder 15004 in the same way.
            EXPECT_TRUE(treebar_find_node(m, 15002));
            EXPECT_FALSE(treebar_find_node(m, 15003));
            EXPECT_TRUE(treebar_find_node(m, 15004));
        }
        treebar_model_free(&m);
    }
}

TEST(TreebarModel, TransferCaptionsCarryTheirPercent)
{
    char out[300];
    int offset;
    // In the shared Transfer folder the caption names the direction, "50% Send bob a.txt"; in the
    // Get folder of mode 0 that word is left out.
    const struct {
        int subtype, mode;
        const char *percent, *want, *folder;
    } cases[] = {
        {1, 2, "50%", "50% Send bob a.txt", "Transfer"},
        {2, 0, "7%", "7% bob a.txt", "Get"},
        {1, 1, nullptr, "a.txt", "DCC"},  // the transfer is gone: the window name
    };
    for (const auto &c : cases) {
        const char *folder =
            treebar_folder_and_caption(WIN_KIND_DCC, c.subtype, "a.txt", 0, c.mode, c.percent, "bob", "a.txt", out,
                                       sizeof out, &offset);
        EXPECT_STREQ(out, c.want);
        EXPECT_STREQ(folder, c.folder);
    }
    // The leading @ of a custom window's name does not appear in its caption.
    EXPECT_EQ(treebar_folder_and_caption(WIN_KIND_CUSTOM, 0, "@pics", 1, 2, nullptr, nullptr, nullptr, out,
                                         sizeof out, &offset),
              std::string("Window"));
    EXPECT_STREQ(out, "pics");
    // A null result means that this kind of window has no folder.
    EXPECT_EQ(treebar_folder_and_caption(WIN_KIND_FINGER, 0, "Finger", 0, 2, nullptr, nullptr, nullptr, out,
                                         sizeof out, &offset),
              nullptr);
}

TEST(TreebarModel, FoldersShowTheHighestAttentionBelowThem)
{
    TextLine *m = build({{2, WIN_KIND_CHANNEL, 0, "#a", 1}, {3, WIN_KIND_CHANNEL, 0, "#b", 2},
                         {4, WIN_KIND_QUERY, 1, "bob", 0}});
    // The folder takes the highest level, not the sum: 1 and 2 give 2. The status node gets the
    // same 2 from two levels below, while the query folder stays at 0.
    EXPECT_EQ(treebar_find_node(m, 15000)->num5, 2);
    EXPECT_EQ(treebar_find_node(m, 15001)->num5, 0);
    EXPECT_EQ(treebar_find_node(m, 1)->num5, 2);
    EXPECT_EQ(treebar_find_node(m, 2)->num5, 1);
    treebar_model_free(&m);
}

TEST(TreebarModel, ComparisonSeesCaptionsTagsAndShape)
{
    const std::vector<Win> base = {{2, WIN_KIND_CHANNEL, 0, "#a", 0}, {3, WIN_KIND_CHANNEL, 0, "#b", 0}};
    TextLine *a = build(base);
    TextLine *same = build(base);
    EXPECT_TRUE(treebar_model_equal(a, same));
    // Activity alone does not change what the tree holds.
    TextLine *busy = build({{2, WIN_KIND_CHANNEL, 0, "#a", 2}, {3, WIN_KIND_CHANNEL, 0, "#b", 0}});
    EXPECT_TRUE(treebar_model_equal(a, busy));
    // The ids are the same as in the first model; the one changed caption is enough to make them
    // differ.
    TextLine *renamed = build({{2, WIN_KIND_CHANNEL, 0, "#c", 0}, {3, WIN_KIND_CHANNEL, 0, "#b", 0}});
    EXPECT_FALSE(treebar_model_equal(a, renamed));
    TextLine *fewer = build({{2, WIN_KIND_CHANNEL, 0, "#a", 0}});
    EXPECT_FALSE(treebar_model_equal(a, fewer));
    EXPECT_FALSE(treebar_model_equal(a, nullptr));
    EXPECT_TRUE(treebar_model_equal(nullptr, nullptr));
    // The loop frees through a copy of each pointer, so the named variables must not be used after
    // it.
    for (TextLine *m : {a, same, busy, renamed, fewer})
        treebar_model_free(&m);
}

TEST(TreebarModel, AnEntryWithoutItsStatusNodeIsNotAdded)
{
    TextLine *root = nullptr;
    TreebarEntry e{};
    e.id = 9;
    e.parent = 4;
    e.caption = "#lost";
    // No node has id 4, so the call returns null and leaves the root empty instead of making the
    // entry a root of its own.
    EXPECT_EQ(treebar_model_add(&root, e, 1), nullptr);
    EXPECT_EQ(root, nullptr);
}

TEST(TreebarModel, ANotifyFolderGoesWhereItIsPlaced)
{
    TextLine *m = build({{2, WIN_KIND_CHANNEL, 0, "#a", 0}, {3, WIN_KIND_QUERY, 1, "bob", 0}});
    // The last argument is the place among the status node's children: 0 is the front, 1 is after
    // the first, and -1 is the end. The folder is added after the model was finished and so has no
    // count.
    ASSERT_TRUE(treebar_model_add_folder(m, "Notify", 15007, 1));
    EXPECT_EQ(shape(children(m)), "Channel: 1 {#a}, Notify, Query: 1 {bob}");
    ASSERT_TRUE(treebar_model_add_folder(m, "Last", 15008, -1));
    ASSERT_TRUE(treebar_model_add_folder(m, "First", 15009, 0));
    EXPECT_EQ(shape(children(m)), "First, Channel: 1 {#a}, Notify, Query: 1 {bob}, Last");
    // The list stays whole both ways.
    TextLine *list = children(m);
    // The first node's prev points to the last node, while next ends with null. An insertion at
    // either end has to keep both right.
    EXPECT_EQ(list->prev->tag, 15008);
    EXPECT_EQ(list_count(list), 5);
    treebar_model_free(&m);
}

TEST(TreebarMatch, LevelsKeepMatchesInOrderAndDropTheRest)
{
    // A key is a folder flag and an id. The result has one number for each new item: the index of
    // the old item it matches, or -1 if it has to be made anew. Matches only go forward: with old
    // items 2, 3, 4 and new items 4, 2, the 4 takes index 2, nothing is left after it, and so the
    // 2 gets -1.
    const struct {
        std::vector<TreebarKey> old_items, new_items;
        std::vector<int> want;
    } cases[] = {
        // A rename keeps every item.
        {{{1, 15000}, {0, 2}, {0, 3}}, {{1, 15000}, {0, 2}, {0, 3}}, {0, 1, 2}},
        // One closed: the others stay.
        {{{0, 2}, {0, 3}, {0, 4}}, {{0, 2}, {0, 4}}, {0, 2}},
        // One opened in the middle.
        {{{0, 2}, {0, 4}}, {{0, 2}, {0, 3}, {0, 4}}, {0, -1, 1}},
        // A folder and a leaf of one id are different items.
        {{{0, 15000}}, {{1, 15000}}, {-1}},
        // Moved to the front: what comes after the first match is matched in order.
        {{{0, 2}, {0, 3}, {0, 4}}, {{0, 4}, {0, 2}}, {2, -1}},
        {{}, {{0, 2}}, {-1}},
        {{{0, 2}}, {}, {}},
    };
    for (const auto &c : cases) {
        // 99 is neither an index used here nor -1, so an entry that the function did not write
        // shows up as a difference.
        std::vector<int> match(c.new_items.size(), 99);
        treebar_match_level(c.old_items.data(), (int)c.old_items.size(), c.new_items.data(), (int)c.new_items.size(),
                            match.data());
        EXPECT_EQ(match, c.want);
    }
}

TEST(TreebarFolders, EachStatusWindowTakesTheFirstFreeBlockOfTen)
{
    // With no blocks in use the array is not needed and may be null.
    EXPECT_EQ(treebar_folder_block(nullptr, 0), 15000);
    const int one[] = {15000};
    EXPECT_EQ(treebar_folder_block(one, 1), 15010);
    // 15010 was left free between the two blocks, so it is taken before 15030.
    const int gap[] = {15000, 15020};
    EXPECT_EQ(treebar_folder_block(gap, 2), 15010);
}

// The index answers every id as the depth-first search does, also where ids repeat (a notify
// entry and a window may share one) and for ids that are not there.
TEST(TreebarIndex, AnswersEachIdAsTheSearchDoes)
{
    const std::vector<std::vector<Win>> models = {
        {},
        {{2, WIN_KIND_CHANNEL, 0, "#a", 0}, {3, WIN_KIND_QUERY, 1, "bob", 0}, {4, WIN_KIND_CHANNEL, 0, "#b", 0}},
        // Id 1 is the status node's too; 15000 that of the channel folder.
        {{5, WIN_KIND_QUERY, 1, "ann", 0}, {1, WIN_KIND_CHANNEL, 0, "#same", 0}, {15000, WIN_KIND_QUERY, 1, "x", 0},
         {5, WIN_KIND_CHANNEL, 0, "#five", 0}},
    };
    for (const auto &wins : models) {
        TextLine *root = build(wins);
        TreebarIndex index;
        treebar_index_build(&index, root);
        // 0, 6 and 99999 are in none of the models. The others are in at least one, and in the
        // last model 1, 5 and 15000 each belong to two nodes.
        for (intptr_t id : {0, 1, 2, 3, 4, 5, 6, 15000, 15001, 99999}) {
            SCOPED_TRACE(id);
            // Node pointers are compared, so for a repeated id the index must give the very node
            // that the search reaches first, not just one with the same id.
            EXPECT_EQ(treebar_find_node(root, id), treebar_index_find(index, id));
        }
        treebar_model_free(&root);
    }
}

}  // namespace
