// The start-up wiring fills every registry slot the lower folders are reached through, and an
// empty one is named.
#include <gtest/gtest.h>

#include "core/ids.h"
#include "core/sort.h"
#include "events/services.h"
#include "extensions/services.h"
#include "irc/services.h"
#include "net/services.h"
#include "shell/window.h"
#include "shell/wiring.h"

TEST(Wiring, FillsEverySlot)
{
    wiring_install();
    EXPECT_EQ(wiring_first_empty(), nullptr);
    // Connections with their notify entries, DCC sessions, script sockets, windows, script files.
    EXPECT_EQ(ids_owner_count(ID_OBJECT), 5);
    // Connections, /play requests, script timers, deferred socket reads.
    EXPECT_EQ(ids_owner_count(ID_TIMER), 4);
    for (int type : {SORT_SERVERS, SORT_FILTER, SORT_TOKENS, SORT_SCRIPT_FILES, SORT_CHANFOLDER, SORT_ROTATION,
                     SORT_TOKENS_CS})
        EXPECT_NE(sort_compare_of(type), nullptr) << type;
    EXPECT_EQ(sort_first_unfilled(), -1);

    // Filling again changes nothing.
    wiring_install();
    EXPECT_EQ(ids_owner_count(ID_OBJECT), 5);
    EXPECT_EQ(ids_owner_count(ID_TIMER), 4);
    EXPECT_EQ(wiring_first_empty(), nullptr);
}

TEST(Wiring, AnEmptySlotIsNamed)
{
    wiring_install();
    ASSERT_EQ(sort_unregister_compare(SORT_CHANFOLDER), 1);
    ASSERT_NE(wiring_first_empty(), nullptr);
    EXPECT_STREQ(wiring_first_empty(), "comparator of sort type 10");
#if defined(QUIB_HOST) && GTEST_HAS_DEATH_TEST
    EXPECT_DEATH(wiring_check(), "comparator of sort type 10");
#endif
    wiring_install();
    EXPECT_EQ(wiring_first_empty(), nullptr);

    for (IdInUseProbe probe : {conn_id_in_use, dcc_id_in_use, ssock_id_in_use, win_id_in_use, scriptfile_id_in_use})
        ASSERT_EQ(ids_unregister_owner(ID_OBJECT, probe), 1);
    EXPECT_STREQ(wiring_first_empty(), "owners of object ids");
    wiring_install();
    EXPECT_EQ(ids_owner_count(ID_OBJECT), 5);
    EXPECT_EQ(wiring_first_empty(), nullptr);
}
