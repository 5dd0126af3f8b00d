// The order dialog's reordering, on lists made here: what moves, what keeps its place, and how
// two files of one name are told apart by their ids.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/text.h"
#include "events/scriptorder.h"
#include "events/services.h"

namespace {

// By the cases below, kind 0 is a users file, 1 variables, 2 a script and 3 an alias file.
struct Entry {
    const char *path;
    int kind;
};

// The caller owns the result, which is empty for no entries. The `end` pointer holds the link to
// fill next, first `head` and then the last node's `next`, so files are appended in order without
// a special case for the first. calloc leaves the last `next` null.
ScriptFile *make_list(const std::vector<Entry> &entries)
{
    ScriptFile *head = nullptr, **end = &head;
    int id = 0;
    for (const Entry &e : entries) {
        ScriptFile *f = (ScriptFile *)calloc(1, sizeof(ScriptFile));
        f->id = ++id;
        buf_copy(f->path, e.path);
        f->kind = e.kind;
        *end = f;
        end = &f->next;
    }
    return head;
}

// Consumes the list: each node goes back to free, matching calloc in make_list, so the caller's
// head must not be used afterwards. The successor is read before its node is freed.
std::string paths_and_free(ScriptFile *head)
{
    std::string out;
    while (head) {
        ScriptFile *next = head->next;
        out += std::string(out.empty() ? "" : " ") + head->path;
        free(head);
        head = next;
    }
    return out;
}

// Ids are given in list order from 1.
TEST(ScriptOrder, ReordersToTheIdsShown)
{
    const std::vector<Entry> aliases = {{"C:\\q\\a.ini", 3}, {"C:\\q\\b.ini", 3}, {"C:\\q\\c.ini", 3}};
    const std::vector<Entry> same_name = {{"C:\\q\\x.ini", 3}, {"C:\\one\\a.ini", 3}, {"C:\\two\\a.ini", 3}};
    const std::vector<Entry> remote = {
        {"C:\\q\\users.ini", 0}, {"C:\\q\\vars.ini", 1}, {"C:\\q\\s1.qbs", 2}, {"C:\\q\\s2.qbs", 2}};
    const std::vector<Entry> scripts_only = {{"C:\\q\\s1.qbs", 2}, {"C:\\q\\s2.qbs", 2}, {"C:\\q\\s3.qbs", 2}};
    struct Case {
        const char *what;
        std::vector<Entry> list;
        std::vector<int> ids;
        // 1 for lists of users, variables and script files, 0 for alias lists.
        int remote;
        const char *want;
        // Counts the listed ids that found a file, not the files that changed place: ids 1, 3, 4
        // on the remote list leave the order as it was and still give 2, as id 1 is the users
        // file.
        int moved;
    } cases[] = {
        {"first alias file moved down", aliases, {2, 1, 3}, 0, "C:\\q\\b.ini C:\\q\\a.ini C:\\q\\c.ini", 3},
        {"unlisted alias files go after the listed", aliases, {3, 1}, 0, "C:\\q\\c.ini C:\\q\\a.ini C:\\q\\b.ini", 2},
        {"an id without a file is skipped", aliases, {2, 9, 1, 3}, 0, "C:\\q\\b.ini C:\\q\\a.ini C:\\q\\c.ini", 3},
        {"two files of one name keep their own places", same_name, {3, 1, 2}, 0,
         "C:\\two\\a.ini C:\\q\\x.ini C:\\one\\a.ini", 3},
        {"users and variables keep their places", remote, {4, 3}, 1,
         "C:\\q\\users.ini C:\\q\\vars.ini C:\\q\\s2.qbs C:\\q\\s1.qbs", 2},
        {"a users file is never matched", remote, {1, 3, 4}, 1,
         "C:\\q\\users.ini C:\\q\\vars.ini C:\\q\\s1.qbs C:\\q\\s2.qbs", 2},
        {"a list of only scripts keeps them all", scripts_only, {2, 3, 1}, 1,
         "C:\\q\\s2.qbs C:\\q\\s3.qbs C:\\q\\s1.qbs", 3},
        {"no ids change nothing", scripts_only, {}, 1, "C:\\q\\s1.qbs C:\\q\\s2.qbs C:\\q\\s3.qbs", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptFile *head = make_list(c.list);
        // The head is passed by address because another node may become the first.
        EXPECT_EQ(c.moved, script_order_apply_ids(&head, c.ids.data(), (int)c.ids.size(), c.remote));
        EXPECT_EQ(c.want, paths_and_free(head));
    }
}

}  // namespace
