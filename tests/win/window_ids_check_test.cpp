// A window record cannot be made once every object id is taken, and nothing is listed then.
#include <gtest/gtest.h>

#include "core/ids.h"
#include "win/window.h"

namespace {

int every_id_taken(int) { return 1; }
int none_taken(int) { return 0; }

struct IdsFull {
    int saved_last = id_last;
    Window *saved_list = win_list;
    ~IdsFull()
    {
        id_set_in_use_probes(nullptr, nullptr);
        id_last = saved_last;
        win_list = saved_list;
    }
};

}  // namespace

TEST(WindowIdsCheck, NoFreeIdMeansNoRecord)
{
    IdsFull guard;
    id_set_in_use_probes(every_id_taken, none_taken);
    EXPECT_EQ(win_alloc_record(1), nullptr);
    EXPECT_EQ(win_list, guard.saved_list);  // nothing listed

    // An unlisted record takes no id and is still made.
    Window *loose = win_alloc_record(0);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->id, 0);
    free(loose);

    // One id free again: the record is made with it.
    id_set_in_use_probes(none_taken, none_taken);
    id_last = 41;
    Window *w = win_alloc_record(1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->id, 42);
    win_free_record(w);
}
