// The frame's private messages call their one handler and nothing else; socket events
// carrying an error word end the session; the script-socket write event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/options.h"
#include "core/trace.h"
#include "extensions/timers.h"
#include "irc/services.h"
#include "net/services.h"
#include "script/services.h"
#include "app/frame.h"
#include "app/services.h"

#include "dcc_sessions.h"

namespace {

void no_timer(UINT, UINT) {}
void no_kill(UINT) {}
void no_post(UINT, WPARAM, LPARAM) {}
LRESULT no_send(UINT, WPARAM, LPARAM) { return 0; }
void no_top() {}
int not_in_front() { return 0; }
int shown(HWND) { return 1; }
void no_send_window(HWND, UINT, WPARAM, LPARAM) {}
void no_title() {}
const FrameSeam quiet_seam = {no_timer,     no_kill, no_post,        no_send, no_top,
                              not_in_front, shown,   no_send_window, no_title};

struct FrameCheck : ::testing::Test, DccSessions {
    int saved_remote = remote_events_on;

    void SetUp() override
    {
        frame_set_seam(&quiet_seam);
        trace_calls_clear();
        options_reset_defaults();
        bar_refresh_counter = 0;
        list_dcc_sessions();
    }
    void TearDown() override
    {
        frame_set_seam(nullptr);
        options_reset_defaults();
        unlist_dcc_sessions();
        remote_events_on = saved_remote;
    }
    // The services called, without the lookups of a record by its socket.
    static std::vector<std::string> handlers()
    {
        std::vector<std::string> out;
        for (const std::string &name : trace_calls())
            if (name.find("_find_by_socket") == std::string::npos)
                out.push_back(name);
        return out;
    }
};

struct Case {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    std::vector<std::string> calls;
};

const Case cases[] = {
    // The DCC send messages (0x8014-0x8016) reach built handlers; tests/net follows them
    // through the frame.
    // So do the DCC server's (0x8033-0x8035): tests/net follows them through the frame.
    // Channel central's opening (0x803D) reaches a built handler: tests/dialogs follows it.
    {0x803E, 0, 0, {}},  // the logon sequence: no record, nothing to do
    {0x803F, 0, 0, {}},  // closes the colour popup: tests/display follows it
    // The tray icon's clicks (0x8041) reach a built handler: tests/app/attention_test.cpp
    // follows them through the frame.
    // The speech characters' message (0x8047) reaches a built handler: frame_test follows it.
    {0x8048, 0, 0, {"remote_fire_load_start"}},
    {0x804B, 0, 0, {}},  // the high-resolution tick: followed below
    {0x804F, 0, 0, {}},  // the folder watcher's report, with no file changed: tests/events follows it
    // The channels folder's opening (0x8053) reaches a built handler: frame_test follows it.
    // The link request (0x804D), the connection-help tip (0x8056) and the file-type warning
    // (0x805B) reach built handlers; tests/dialogs follows them through the frame.
    {0x805E, 0, 0, {}},  // a finished COM call: no such object, nothing to do (tests/extensions)
    {0x805F, 0, 0, {}},  // a finished DLL call: no such record, nothing to do (tests/extensions)
    // The DCC get's messages (0x800F-0x8012) reach built handlers; tests/net follows them.
    // The ident server's messages (0x8029-0x802C) reach built handlers; tests/net follows them.
    // So do the DCC chat messages (0x801C-0x801F), the finger client's and the finger
    // server's (0x8022-0x8024, 0x802D-0x8030).
    // The script sockets' messages (0x8037-0x803A) and the name-lookup answer (0x800B) reach
    // built handlers; tests/net follows them through the frame.
    // The proxy's connect and data messages (0x8031, 0x8032) reach built handlers; tests/net
    // follows them through the frame.
    // 0x8060 frees a TLS record: a stale pointer there is ignored (tests/net).
    // The server link's messages (0x8009, 0x800C-0x800E, 0x804C, 0x8054, 0x8057) reach built
    // handlers; tests/irc follows them through the frame.
};

TEST_F(FrameCheck, EachPrivateMessageCallsItsOneHandlerAndNothingElse)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.message << " lParam " << c.lparam);
        trace_calls_clear();
        LRESULT result = -1;
        EXPECT_EQ(1, frame_on_private(c.message, c.wparam, c.lparam, &result));
        EXPECT_EQ(c.calls, handlers());
        EXPECT_EQ(0, result);
    }
}

// The high-resolution tick runs the due timers and lets the multimedia callback post again.
TEST_F(FrameCheck, HighResolutionTickAllowsTheNextPost)
{
    timer_mm_take_post();
    EXPECT_EQ(0, timer_mm_take_post());
    LRESULT result = -1;
    EXPECT_EQ(1, frame_on_private(0x804B, 0, 0, &result));
    EXPECT_EQ(1, timer_mm_take_post());
    timer_on_mm_post_failed();
}

TEST_F(FrameCheck, ScriptSocketWriteEventNeedsRemoteEventsAndALiveSocket)
{
    LRESULT result;
    remote_events_on = 0;
    EXPECT_EQ(1, frame_on_private(0x803A, 4, 0x1234, &result));
    EXPECT_TRUE(trace_calls().empty());
    remote_events_on = 1;
    // The socket record is checked first: no live socket, no event.
    EXPECT_EQ(1, frame_on_private(0x803A, 4, 0x1234, &result));
    EXPECT_TRUE(trace_calls().empty());
}

}  // namespace
