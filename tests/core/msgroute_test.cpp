// The frame's message table: a handler per id, one owner an id, refusals kept for the
// start-up check.
#include <gtest/gtest.h>

#include "core/msgroute.h"

namespace {

LRESULT answer_one(UINT, WPARAM, LPARAM) { return 1; }
LRESULT answer_two(UINT, WPARAM, LPARAM) { return 2; }

// The table as the wiring left it, put back afterwards.
struct MsgRouteTest : ::testing::Test {
    MsgRouteHandler saved[MSG_ROUTE_COUNT];
    void SetUp() override
    {
        for (UINT i = 0; i < MSG_ROUTE_COUNT; i++)
            saved[i] = msgroute_find(MSG_ROUTE_FIRST + i);
        msgroute_clear();
    }
    void TearDown() override
    {
        msgroute_clear();
        for (UINT i = 0; i < MSG_ROUTE_COUNT; i++)
            if (saved[i])
                msgroute_register(MSG_ROUTE_FIRST + i, saved[i]);
    }
};

TEST_F(MsgRouteTest, RegisterLookUpAndRefuse)
{
    EXPECT_EQ(msgroute_count(), 0);
    EXPECT_EQ(msgroute_find(0x800E), nullptr);  // unknown: nothing to call

    EXPECT_EQ(msgroute_register(0x800E, answer_one), 1);
    EXPECT_EQ(msgroute_register(0x800E, answer_one), 1);  // the same again: the wiring runs twice
    EXPECT_EQ(msgroute_find(0x800E), &answer_one);
    EXPECT_EQ(msgroute_find(0x800F), nullptr);
    EXPECT_EQ(msgroute_count(), 1);
    EXPECT_EQ(msgroute_first_refused(), 0u);

    struct Refused {
        UINT message;
        MsgRouteHandler handler;
    };
    const Refused refused[] = {
        {0x800E, answer_two},                            // a second owner of the id
        {0x8010, nullptr},                               // no handler
        {MSG_ROUTE_FIRST - 1, answer_one},               // below the table
        {MSG_ROUTE_FIRST + MSG_ROUTE_COUNT, answer_one}, // past it
        {0xFFFFFFFFu, answer_one},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(testing::Message() << std::hex << r.message);
        EXPECT_EQ(msgroute_register(r.message, r.handler), 0);
        EXPECT_EQ(msgroute_find(r.message), r.message == 0x800E ? &answer_one : nullptr);
    }
    EXPECT_EQ(msgroute_count(), 1);
    // The first refusal is the one named at start-up.
    EXPECT_EQ(msgroute_first_refused(), 0x800Eu);

    // Both ends of the table hold handlers.
    EXPECT_EQ(msgroute_register(MSG_ROUTE_FIRST, answer_two), 1);
    EXPECT_EQ(msgroute_register(MSG_ROUTE_FIRST + MSG_ROUTE_COUNT - 1, answer_two), 1);
    EXPECT_EQ(msgroute_find(MSG_ROUTE_FIRST + MSG_ROUTE_COUNT - 1)(0, 0, 0), 2);

    EXPECT_EQ(msgroute_unregister(0x800E), 1);
    EXPECT_EQ(msgroute_unregister(0x800E), 0);
    EXPECT_EQ(msgroute_find(0x800E), nullptr);
    msgroute_clear_refused();
    EXPECT_EQ(msgroute_first_refused(), 0u);
}

}  // namespace
