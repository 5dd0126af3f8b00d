/*
 * Checks how online time is added up in hours, minutes and seconds. time_online_add puts the
 * seconds on a connection's own counter, or on the total kept in the options when the connection
 * is null. While the timer dialog is open, it also updates the dialog's copies of the total and of
 * the one connection shown there. Calls and title redraws are recorded in a trace, so a test can
 * tell when a refresh happened.
 */
#include <gtest/gtest.h>

#include "core/options.h"
#include "core/trace.h"
#include "dialogs/services.h"
#include "irc/services.h"
#include "app/switchbar.h"

namespace {

struct OnlineTest : ::testing::Test {
    ServerConnection *conn = nullptr;
    ServerConnection *saved_list = nullptr;
    void SetUp() override
    {
        conn = new ServerConnection();
        // Listed, so that refreshing every connection's title reaches it.
        saved_list = conn_list;
        conn_list = conn;
        option_set(OPT_ONLINE_TIME_SWITCH, 1);
        option_set(OPT_ONLINE_HOURS, 0);
        option_set(OPT_ONLINE_MINUTES, 0);
        option_set(OPT_ONLINE_SECONDS, 0);
        trace_calls_clear();
        // The bar's redraws join the record of calls, as the native build's do.
        switchbar_redraw_observer = [](Window *) { trace_call("switchbar_redraw"); };
    }
    void TearDown() override
    {
        // These globals may still point to the connection deleted below, so they are cleared
        // first.
        online_timer_dialog = nullptr;
        online_timer_conn = nullptr;
        conn_list = saved_list;
        delete conn;
    }
};

TEST_F(OnlineTest, ConnectionCounterCarriesAndRefreshesOnWholeMinutes)
{
    time_online_add(59, conn);
    EXPECT_EQ(conn->online_seconds, 59);
    EXPECT_FALSE(trace_was_called("switchbar_redraw"));
    time_online_add(1, conn);
    EXPECT_EQ(conn->online_minutes, 1);
    EXPECT_EQ(conn->online_seconds, 0);
    EXPECT_TRUE(trace_was_called("switchbar_redraw"));
    conn->online_minutes = 59;
    conn->online_seconds = 59;
    // 59:59 is 3599 seconds; with 3602 more it makes 7201, which is 2 hours, 0 minutes and 1
    // second.
    time_online_add(3602, conn);
    EXPECT_EQ(conn->online_hours, 2);
    EXPECT_EQ(conn->online_minutes, 0);
    EXPECT_EQ(conn->online_seconds, 1);
    time_online_add(59, conn);
    EXPECT_EQ(conn->online_minutes, 1);
    EXPECT_EQ(conn->online_seconds, 0);
    EXPECT_EQ(option_get(OPT_ONLINE_SECONDS), 0);  // the total is not touched
    // Taking off more than the counter holds stops at zero and does not go negative.
    time_online_add(-100000, conn);
    EXPECT_EQ(conn->online_hours, 0);
    EXPECT_EQ(conn->online_minutes, 0);
    EXPECT_EQ(conn->online_seconds, 0);
}

TEST_F(OnlineTest, TotalAndDialogCopies)
{
    // A made-up handle that is not null, which is enough for the dialog to count as open.
    HWND fake = reinterpret_cast<HWND>(static_cast<intptr_t>(1));
    online_timer_dialog = fake;
    online_timer_conn = conn;
    online_timer_total[0] = online_timer_total[1] = online_timer_total[2] = 0;
    online_timer_conn_time[0] = online_timer_conn_time[1] = online_timer_conn_time[2] = 0;
    // 125 seconds carry to 2 minutes and 5 seconds, in the options and in the dialog's copy alike.
    time_online_add(125, nullptr);
    EXPECT_EQ(option_get(OPT_ONLINE_MINUTES), 2);
    EXPECT_EQ(option_get(OPT_ONLINE_SECONDS), 5);
    EXPECT_EQ(online_timer_total[1], 2);
    EXPECT_EQ(online_timer_total[2], 5);
    time_online_add(61, conn);
    EXPECT_EQ(online_timer_conn_time[1], 1);
    EXPECT_EQ(online_timer_conn_time[2], 1);
    ServerConnection other{};
    time_online_add(30, &other);  // the dialog shows another connection
    EXPECT_EQ(online_timer_conn_time[2], 1);
    EXPECT_EQ(other.online_seconds, 30);
}

TEST_F(OnlineTest, SwitchedOffCountsNothing)
{
    option_set(OPT_ONLINE_TIME_SWITCH, 0);
    time_online_add(120, conn);
    time_online_add(120, nullptr);
    EXPECT_EQ(conn->online_minutes, 0);
    EXPECT_EQ(option_get(OPT_ONLINE_MINUTES), 0);
    // With the switch off not even a redraw is recorded.
    EXPECT_TRUE(trace_calls().empty());
}

}  // namespace
