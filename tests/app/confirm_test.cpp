/*
 * Checks when leaving the program or closing a status window raises a question, and what that
 * question says. Tests fill the global connection, window and DCC lists, set options and the fake
 * seam, then run the confirmation functions. The string loader answers with resource ids, so a
 * recorded prompt shows which texts were picked and in what order. The fixture empties the global
 * lists before a test and restores or clears them afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/resstr.h"
#include "core/trace.h"
#include "irc/services.h"
#include "net/services.h"
#include "app/confirm.h"
#include "app/frame.h"
#include "app/services.h"
#include "support/dialog_runs.h"

namespace {

// Texts that show their ids: questions "Q<id>", reasons "\r\n  R<id>".
int id_loader(int source, int id, char *out, int size)
{
    if (source != 1)
        return 0;
    // Ids 3908 and 3909 lie among the reason ids but are the status question's title and first
    // line, so they take the Q form: 3908 gives Q3908, 3910 gives a new line with R3910.
    return snprintf(out, size, id >= 3903 && id != 3908 && id != 3909 ? "\r\n  R%d" : "Q%d", id);
}

// The answers the seam functions give, reset by SetUp. The starting tick of 100000 is far more
// than a second past the zero stamp of a calloc'd window, so a first status close can ask.
struct Fake {
    int song = 0;
    int shown = 1;
    int mdi_child = 1;
    uint64_t now = 100000;
};
Fake fake;
int fake_song() { return fake.song; }
int fake_shown(HWND) { return fake.shown; }
int fake_mdi(HWND) { return fake.mdi_child; }
uint64_t fake_ticks() { return fake.now; }
const ConfirmSeam fake_seam = {fake_song, fake_shown, fake_mdi, fake_ticks};

HWND handle(uintptr_t v) { return reinterpret_cast<HWND>(v); }

// What the question box was asked: owner, buttons, icon, title, prompt.
std::vector<std::string> questions()
{
    return DialogRuns::now()->questions;
}

struct ConfirmTest : ::testing::Test {
    DialogRuns runs;
    // Start-up tests may have left connections and windows: each test has lists of its own.
    ServerConnection *saved_conns = nullptr;
    Window *saved_windows = nullptr;
    std::vector<ServerConnection *> conns;
    std::vector<Window *> windows;
    // These three live in the fixture and start zeroed; the global DCC heads point straight at
    // them, so TearDown clears the heads before the members go.
    DccSend send{};
    DccGet get{};
    DccChatSession chat{};

    void SetUp() override
    {
        fake = Fake();
        confirm_set_seam(&fake_seam);
        res_set_string_loader(id_loader);
        options_reset_defaults();
        trace_calls_clear();
        trace_notes_clear();
        app_active_hwnd = nullptr;
        saved_conns = conn_list;
        saved_windows = win_list;
        conn_list = nullptr;
        win_list = nullptr;
    }
    void TearDown() override
    {
        confirm_set_seam(nullptr);
        res_set_string_loader(nullptr);
        options_reset_defaults();
        // Connections go while conn_list is still the test's own; the saved head is put back
        // afterwards and replaces whatever is left there.
        for (ServerConnection *c : conns)
            conn_destroy(c);
        conn_list = saved_conns;
        win_list = saved_windows;
        for (Window *w : windows)
            free(w);
        dcc_sends = nullptr;
        dcc_gets = nullptr;
        dcc_chats = nullptr;
        app_active_hwnd = nullptr;
    }
    // Connected links get distinct sockets from the count so far: 1000 for the first connection,
    // 1001 for the second.
    ServerConnection *connection(int connected)
    {
        ServerConnection *c = conn_create(nullptr);
        c->connected = connected;
        // A connected link has its socket open.
        if (connected)
            c->socket = 1000 + (intptr_t)conns.size();
        conns.push_back(c);
        return c;
    }
    // Appends a zeroed record with no real window behind it. Without a handle argument it gets
    // 0x1000 plus the count so far, which keeps default handles distinct.
    Window *window(ServerConnection *conn, int kind, int subtype, uintptr_t hwnd = 0)
    {
        Window *w = (Window *)calloc(1, sizeof(Window));
        w->connection = conn;
        w->kind = kind;
        w->subtype = subtype;
        w->hwnd = handle(hwnd ? hwnd : 0x1000 + windows.size());
        Window **tail = &win_list;
        while (*tail)
            tail = &(*tail)->next;
        *tail = w;
        windows.push_back(w);
        return w;
    }
};

TEST_F(ConfirmTest, NothingConnectedExitsWithoutAQuestion)
{
    connection(0);
    EXPECT_EQ(1, app_confirm_exit(handle(0x1)));
    EXPECT_TRUE(questions().empty());
}

TEST_F(ConfirmTest, AlwaysAskShowsTheFirstLineAlone)
{
    option_set(OPT_EXIT_ASK_ALWAYS, 1);
    EXPECT_EQ(0, app_confirm_exit(handle(0x1)));  // the question box answers No
    // Not the active application: the desktop owns the box.
    EXPECT_EQ(std::vector<std::string>{"0\t4\t3\tQ3901\tQ3902"}, questions());
    app_active_hwnd = handle(0x1);
    app_confirm_exit(handle(0x5));
    EXPECT_EQ("5\t4\t3\tQ3901\tQ3902", questions().back());
}

TEST_F(ConfirmTest, ReasonsComeInBitOrder)
{
    ServerConnection *idle = connection(0);
    ServerConnection *live = connection(1);
    window(idle, WIN_KIND_CHANNEL, 0);  // a channel of an idle connection is no reason
    // The query is listed before the channels, yet its line R3905 comes last; two channels give a
    // single R3904.
    window(live, WIN_KIND_QUERY, 1);
    window(live, WIN_KIND_CHANNEL, 0);
    window(live, WIN_KIND_CHANNEL, 0);
    app_confirm_exit(nullptr);
    EXPECT_EQ(std::vector<std::string>{"0\t4\t3\tQ3901\tQ3902\\r\\n\\r\\n  R3903\\r\\n  R3904\\r\\n  R3905"}, questions());
}

// Turning one option off must remove its own bit: 2 for a connection, 4 for channels, 8 for
// queries and chats, 16 for transfers, 32 for the song. The query option alone leaves 8 set
// because of the chat.
TEST_F(ConfirmTest, EachReasonHasItsOption)
{
    struct Case {
        const char *name;
        OptionKey off;
        int want;
    } cases[] = {
        {"connected", OPT_EXIT_ASK_CONNECTED, 4 | 8 | 16 | 32},
        {"channels", OPT_EXIT_ASK_CHANNELS, 2 | 8 | 16 | 32},
        {"queries and chats", OPT_EXIT_ASK_QUERIES, 2 | 4 | 8 | 16 | 32},  // the chat still counts
        {"transfers", OPT_EXIT_ASK_DCC_SENDS, 2 | 4 | 8 | 32},
    };
    ServerConnection *live = connection(1);
    window(live, WIN_KIND_CHANNEL, 0);
    window(live, WIN_KIND_QUERY, 1);
    window(live, WIN_KIND_QUERY, 2);  // a message window is no query
    chat.state = 3;
    dcc_chats = &chat;
    send.state = 1;
    dcc_sends = &send;
    option_set(OPT_EXIT_ASK_SONG, 1);
    fake.song = 1;
    EXPECT_EQ(2 | 4 | 8 | 16 | 32, exit_reason_bits());
    for (const Case &c : cases) {
        option_set(c.off, 0);
        EXPECT_EQ(c.want, exit_reason_bits()) << c.name;
        option_set(c.off, 1);
    }
}

// Counted as running are sends in states 1 and 2, gets in 2 to 4 and chats in 3. There is no
// connection here, so transfers and chats are reasons by themselves.
TEST_F(ConfirmTest, TransfersInProgressCountSendsAndGets)
{
    const struct {
        int send_state, get_state, chat_state;
        int bits;
    } cases[] = {
        {0, 0, 0, 0},  {1, 0, 0, 16}, {2, 0, 0, 16}, {3, 0, 0, 0},  {9, 0, 0, 0}, {0, 1, 0, 0},
        {0, 2, 0, 16}, {0, 4, 0, 16}, {0, 5, 0, 0},  {0, 9, 0, 0},  {0, 0, 3, 8}, {0, 0, 2, 0},
    };
    dcc_sends = &send;
    dcc_gets = &get;
    dcc_chats = &chat;
    for (const auto &c : cases) {
        send.state = c.send_state;
        get.state = c.get_state;
        chat.state = c.chat_state;
        EXPECT_EQ(c.bits, exit_reason_bits()) << c.send_state << " " << c.get_state << " " << c.chat_state;
    }
    // The last case left the send at 0 and the chat at 2, neither a reason, so R3906 comes from
    // the get alone.
    get.state = 3;
    app_confirm_exit(nullptr);
    EXPECT_EQ(std::vector<std::string>{"0\t4\t3\tQ3901\tQ3902\\r\\n\\r\\n  R3906"}, questions());
}

TEST_F(ConfirmTest, StatusCloseOfTheOnlyConnectionAsksNothing)
{
    ServerConnection *only = connection(1);
    Window *status = window(only, WIN_KIND_STATUS, 0, 0x50);
    EXPECT_EQ(1, status_confirm_close(status->hwnd));
    EXPECT_EQ(1, status_confirm_close(handle(0x999)));  // not a listed window
    EXPECT_TRUE(questions().empty());
}

TEST_F(ConfirmTest, StatusCloseAsksOnceWithinASecond)
{
    ServerConnection *a = connection(1);
    // A second connection, even an idle one, is needed: closing the status window of the sole
    // connection asks nothing.
    connection(0);
    Window *status = window(a, WIN_KIND_STATUS, 0, 0x50);
    window(a, WIN_KIND_CHANNEL, 0);
    window(a, WIN_KIND_QUERY, 1);
    EXPECT_EQ(0, status_confirm_close(status->hwnd));
    ASSERT_EQ(1u, questions().size());
    EXPECT_EQ("80\t4\t3\tQ3908\tQ3909\\r\\n\\r\\n  R3910\\r\\n  R3911\\r\\n  R3912", questions()[0]);
    // A No clears the record, so the next close asks again.
    EXPECT_EQ(0u, status->statusScratch1);
    status_confirm_close(status->hwnd);
    EXPECT_EQ(2u, questions().size());

    // Asked just now (the tick was stored before asking): a repeat within a second passes.
    status->statusScratch1 = (uint32_t)fake.now;
    // The stamp is 100000: at 100999 the repeat passes, at 101000 it asks. The pass must not renew
    // the stamp, or the later close would come 1 ms after it and pass as well.
    fake.now += 999;
    EXPECT_EQ(1, status_confirm_close(status->hwnd));
    fake.now += 1;
    EXPECT_EQ(0, status_confirm_close(status->hwnd));
    // A stored tick in the future passes too.
    status->statusScratch1 = (uint32_t)(fake.now + 5000);
    EXPECT_EQ(1, status_confirm_close(status->hwnd));
    EXPECT_EQ(3u, questions().size());
}

TEST_F(ConfirmTest, StatusCloseOwnerAndReasons)
{
    ServerConnection *a = connection(0);
    connection(0);
    Window *status = window(a, WIN_KIND_STATUS, 0, 0x50);
    // Not connected and not always asked: no question, but the tick is kept.
    option_set(OPT_CLOSE_STATUS_ASK_ALWAYS, 0);
    EXPECT_EQ(1, status_confirm_close(status->hwnd));
    EXPECT_TRUE(questions().empty());
    EXPECT_EQ((uint32_t)fake.now, status->statusScratch1);

    a->connected = 1;
    a->socket = 900;  // a connected link has its socket open
    option_set(OPT_CLOSE_STATUS_ASK_ALWAYS, 1);
    // Moves past the tick kept by the first close, which would otherwise let this one through
    // unasked.
    fake.now += 5000;
    // With the status window hidden, the frame, 7, owns the box; further down, with the MDI answer
    // also 0, the owner is 0.
    fake.shown = 0;
    app_frame_hwnd = handle(0x7);
    status_confirm_close(status->hwnd);
    EXPECT_EQ("7\t4\t3\tQ3908\tQ3909\\r\\n\\r\\n  R3910", questions().back());
    fake.now += 5000;
    fake.mdi_child = 0;
    option_set(OPT_CLOSE_STATUS_ASK_CONNECTED, 0);
    status_confirm_close(status->hwnd);
    EXPECT_EQ("0\t4\t3\tQ3908\tQ3909", questions().back());  // "always" alone
    // TearDown does not touch this global, so the made-up handle is taken back here.
    app_frame_hwnd = nullptr;
}

}  // namespace
