/*
 * Checks the tree code that needs no window: splitting a folder path into parts, packing a key and
 * a folder flag into an item's parameter and matching it, and comparing two items for sorting. The
 * tests pass in plain values and compare what comes back, sharing no state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/tree.h"

namespace {

// tree_next_path_part moves the cursor on and returns 0 at the end of the path. The buffer of 16
// bytes holds 15 characters; the rest of a longer part is dropped and does not come back as a part
// of its own.
std::vector<std::string> parts(const char *path)
{
    std::vector<std::string> out;
    char part[16];
    const char *cursor = path;
    while (tree_next_path_part(&cursor, part, sizeof part))
        out.push_back(part);
    return out;
}

TEST(TreePath, PartsAreTrimmedCollapsedAndNeverEmpty)
{
    using V = std::vector<std::string>;
    EXPECT_EQ((V{"A", "B"}), parts("A\\B"));
    EXPECT_EQ((V{"a", "b"}), parts("  a \\ b "));
    EXPECT_EQ((V{"x y", "z"}), parts("\\\\x   y\\ \\z\\"));
    EXPECT_EQ(V{}, parts(""));
    EXPECT_EQ(V{}, parts(" \\  \\"));
    EXPECT_EQ((V{"abcdefghijklmno"}), parts("abcdefghijklmnopqrstuvwxyz"));  // cut to the buffer
}

TEST(TreeParam, PackingAndMatching)
{
    const LPARAM entry = tree_param(7, 0), folder = tree_param(15001, 1);
    EXPECT_EQ(7, tree_param_key(entry));
    EXPECT_EQ(0, tree_key_is_folder(entry));
    EXPECT_NE(0, tree_key_is_folder(folder));
    // 0x100 is the mark's bit in the parameter. It lies outside the key, so setting it must not
    // change what the item matches.
    EXPECT_EQ(1, tree_param_mark(folder | 0x100));
    struct Case {
        LPARAM item, sought;
        int with_text, want;
    } cases[] = {
        {entry, tree_param(7, 0), 0, 1},
        {entry | 0x100, tree_param(7, 0), 0, 1},  // a mark is no part of the key
        {entry, tree_param(8, 0), 0, 0},
        {folder, tree_param(15001, 0), 0, 0},     // an entry's key never finds a folder
        {folder, tree_param(15001, 1), 0, 1},
        {folder, tree_param(15002, 1), 1, 0},
        {folder, tree_param(0, 1), 1, 1},         // any folder, beside a text
        {folder, tree_param(0, 1), 0, 0},         // a bare folder flag finds nothing
        {entry, tree_param(0, 1), 1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, tree_param_matches(c.item, c.sought, c.with_text)) << c.item << " " << c.sought;
}

TEST(TreeCompare, FoldersFirstAndRandomServersAhead)
{
    struct Item {
        int folder;
        std::string text;
    };
    std::vector<Item> items = {{0, "Beta"}, {0, "Random EU server"}, {1, "Zeta"}, {0, "EU Random Server"}, {0, "alpha"}};
    auto sorted = [&](int kind) {
        std::vector<Item> v = items;
        // The sort needs "strictly before", hence < 0. Being stable, it keeps items that compare
        // equal in the order of the list above.
        std::stable_sort(v.begin(), v.end(), [&](const Item &a, const Item &b) {
            return tree_compare_items(a.folder, a.text.c_str(), b.folder, b.text.c_str(), kind) < 0;
        });
        std::vector<std::string> out;
        for (const Item &i : v)
            out.push_back(i.text);
        return out;
    };
    using V = std::vector<std::string>;
    // The folder comes first in both kinds. Kind 2 then puts the random servers ahead of the rest,
    // while kind 0 sorts by text alone, ignoring case, so "alpha" comes before "Beta".
    EXPECT_EQ((V{"Zeta", "EU Random Server", "Random EU server", "alpha", "Beta"}), sorted(2));
    EXPECT_EQ((V{"Zeta", "alpha", "Beta", "EU Random Server", "Random EU server"}), sorted(0));
}

}  // namespace
