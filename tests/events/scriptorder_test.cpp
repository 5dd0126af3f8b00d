// The order dialog's reordering, on lists made here: what moves, what keeps its place, and how
// two files of one name are told apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/text.h"
#include "events/scriptorder.h"
#include "events/services.h"

namespace {

struct Entry {
    const char *path;
    int kind;
};

ScriptFile *make_list(const std::vector<Entry> &entries)
{
    ScriptFile *head = nullptr, **end = &head;
    for (const Entry &e : entries) {
        ScriptFile *f = (ScriptFile *)calloc(1, sizeof(ScriptFile));
        buf_copy(f->path, e.path);
        f->kind = e.kind;
        *end = f;
        end = &f->next;
    }
    return head;
}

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

TEST(ScriptOrder, ReordersToTheNamesShown)
{
    const std::vector<Entry> aliases = {{"C:\\q\\a.ini", 3}, {"C:\\q\\b.ini", 3}, {"C:\\q\\c.ini", 3}};
    const std::vector<Entry> same_name = {{"C:\\q\\x.ini", 3}, {"C:\\one\\a.ini", 3}, {"C:\\two\\a.ini", 3}};
    const std::vector<Entry> remote = {
        {"C:\\q\\users.ini", 0}, {"C:\\q\\vars.ini", 1}, {"C:\\q\\s1.qbs", 2}, {"C:\\q\\s2.qbs", 2}};
    const std::vector<Entry> scripts_only = {{"C:\\q\\s1.qbs", 2}, {"C:\\q\\s2.qbs", 2}, {"C:\\q\\s3.qbs", 2}};
    struct Case {
        const char *what;
        std::vector<Entry> list;
        std::vector<const char *> names;
        int remote;
        const char *want;
        int moved;
    } cases[] = {
        {"first alias file moved down", aliases, {"b.ini", "a.ini", "c.ini"}, 0, "C:\\q\\b.ini C:\\q\\a.ini C:\\q\\c.ini", 3},
        {"names compared without case", aliases, {"C.INI", "B.ini", "a.INI"}, 0, "C:\\q\\c.ini C:\\q\\b.ini C:\\q\\a.ini", 3},
        {"unnamed alias files go after the named", aliases, {"c.ini", "a.ini"}, 0, "C:\\q\\c.ini C:\\q\\a.ini C:\\q\\b.ini", 2},
        {"a name without a file is skipped", aliases, {"b.ini", "gone.ini", "a.ini", "c.ini"}, 0,
         "C:\\q\\b.ini C:\\q\\a.ini C:\\q\\c.ini", 3},
        // Walked from the last name: the first a.ini of the list takes the last a.ini's place.
        {"same name: the first found takes the later place", same_name, {"a.ini", "x.ini", "a.ini"}, 0,
         "C:\\two\\a.ini C:\\q\\x.ini C:\\one\\a.ini", 3},
        {"users and variables keep their places", remote, {"s2.qbs", "s1.qbs"}, 1,
         "C:\\q\\users.ini C:\\q\\vars.ini C:\\q\\s2.qbs C:\\q\\s1.qbs", 2},
        {"a users file is never matched", remote, {"users.ini", "s1.qbs", "s2.qbs"}, 1,
         "C:\\q\\users.ini C:\\q\\vars.ini C:\\q\\s1.qbs C:\\q\\s2.qbs", 2},
        {"a list of only scripts keeps them all", scripts_only, {"s2.qbs", "s3.qbs", "s1.qbs"}, 1,
         "C:\\q\\s2.qbs C:\\q\\s3.qbs C:\\q\\s1.qbs", 3},
        {"no names change nothing", scripts_only, {}, 1, "C:\\q\\s1.qbs C:\\q\\s2.qbs C:\\q\\s3.qbs", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptFile *head = make_list(c.list);
        EXPECT_EQ(c.moved, script_order_apply_names(&head, c.names.data(), (int)c.names.size(), c.remote));
        EXPECT_EQ(c.want, paths_and_free(head));
    }
}

}  // namespace
