// Mouse clicks in real windows, by posted messages: double-click commands, list double
// clicks, right-click popups and the press, release, move and leave events of picture
// windows. Commands and event lines are caught by the mouse seam; popup builders and the
// hotlink test answer through their stand-ins.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/standin.h"
#include "core/text.h"
#include "core/textline.h"
#include "display/textsel_state.h"
#include "irc/services.h"
#include "shell/childwin.h"
#include "shell/clicks.h"
#include "shell/frame.h"
#include "shell/mouse.h"
#include "shell/services.h"
#include "shell/window.h"
#include "shell/winservices.h"

#include "child_fixture.h"

namespace {

// What ran: "window|command|args|mode" for commands, "window|line|args" for event lines,
// with the mouse position the line saw.
std::vector<std::string> runs;
std::vector<std::pair<int, int>> positions_seen;
// An event line may close its window.
HWND close_on_run = nullptr;

// Gives "?" for a window that has no record, so a command sent to a closed window still leaves a
// readable entry.
std::string window_name(HWND h)
{
    Window *w = win_find_by_hwnd(h);
    return w ? w->name : "?";
}

// Null arguments are written as "-", which keeps them apart from an empty string in the expected
// lines.
int record_command(HWND window, const char *command, const char *args, int mode, ServerConnection *)
{
    runs.push_back(window_name(window) + "|" + command + "|" + (args ? args : "-") + "|" + std::to_string(mode));
    return 1;
}

int record_block(HWND window, TextLine *line, const char *args, ScriptFile *, ServerConnection *)
{
    runs.push_back(window_name(window) + "|" + line->text + "|" + (args ? args : "-"));
    // The position has to be read during the call, because it is back at -1 once the event is
    // over.
    positions_seen.push_back({mouse_event_x, mouse_event_y});
    if (close_on_run && close_on_run == window) {
        // Cleared before the close is sent: SendMessage runs the window procedure at once, and an
        // event line run from inside it must not close the window again.
        close_on_run = nullptr;
        SendMessageA(window, WM_CLOSE, 0, 0);
    }
    return 1;
}

const MouseSeam recording_seam = {record_command, record_block};

// Notes have the form name, tab, value. The tab is part of the prefix so that a name does not
// match a longer one that begins the same way; "popup_show", tab, "1" gives "1".
std::vector<std::string> notes_of(const char *name)
{
    std::vector<std::string> out;
    const std::string prefix = std::string(name) + "\t";
    for (const std::string &n : standin_notes())
        if (n.compare(0, prefix.size(), prefix) == 0)
            out.push_back(n.substr(prefix.size()));
    return out;
}

// The menu-event lookups of one code: "name|code|occurrence".
std::vector<std::string> event_lookups(int code)
{
    std::vector<std::string> out;
    for (const std::string &n : notes_of("popup_add_script_menus")) {
        size_t bar = n.find('|');
        // For "@list|9|1" the text after the first bar is "9|1", and stoi stops at the second bar,
        // giving 9.
        if (std::stoi(n.substr(bar + 1)) == code)
            out.push_back(n);
    }
    return out;
}

// Gives the middle of a control as a mouse message would carry it: taken from the screen
// rectangle, then converted to the parent's client coordinates and packed into one value.
LPARAM centre_of(HWND parent, HWND control)
{
    RECT r;
    GetWindowRect(control, &r);
    POINT pt = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(parent, &pt);
    return MAKELPARAM(pt.x, pt.y);
}

class MouseClicks : public ChildFrame {
protected:
    MouseClicks() : ChildFrame("QuibMouseTestFrame", "mouse") {}

    void SetUp() override
    {
        ChildFrame::SetUp();
        runs.clear();
        positions_seen.clear();
        close_on_run = nullptr;
        mouse_set_seam(&recording_seam);
        standin_notes_clear();
        standin_answers_clear();
        // Nick and channel parsing depend on these: '@' and '+' are stripped from the front of a
        // nick, and '#' or '&' marks the start of a channel name.
        buf_copy(conn->prefix_symbols, "@+");
        buf_copy(conn->chantypes_text, "#&");
        // Loads the double-click commands afresh, as one test empties the channel command and
        // others expect "/channel".
        clicks_load();
    }
    void TearDown() override
    {
        mouse_set_seam(nullptr);
        standin_answers_clear();
        // The targets were appended to the connection by a test, so they are freed here before the
        // base tear-down and do not reach the next one.
        list_free(&conn->recent_targets[0]);
        ChildFrame::TearDown();
    }

    // Creates a window and makes it the active one at a fixed size, so that points such as 40,40
    // fall inside it. Returns null if creation fails.
    Window *shown(const char *name, int kind, int subtype = 0)
    {
        Window *w = create(name, kind, subtype);
        if (!w)
            return nullptr;
        ShowWindow(w->hwnd, SW_SHOWNORMAL);
        MoveWindow(w->hwnd, 10, 10, 500, 360, TRUE);
        SendMessageA(app_mdi_client_hwnd, WM_MDIACTIVATE, (WPARAM)w->hwnd, 0);
        win_active = w->hwnd;
        pump();
        // The record is looked up again because the messages just handled may have changed or
        // removed it.
        return win_find_by_hwnd(w->hwnd);
    }

    // Picture windows are asked for through the global pending request, which creation reads. It
    // is filled in before the window is made and cleared afterwards, so that the next window does
    // not become a picture window too.
    Window *picture(const char *name)
    {
        memset(&win_pending_request, 0, sizeof win_pending_request);
        // After the memset a zero would count as a real position or size, so these fields are
        // marked as unset.
        win_pending_request.x = win_pending_request.y = WIN_REQUEST_UNSET;
        win_pending_request.width = win_pending_request.height = WIN_REQUEST_UNSET;
        win_pending_request.picture = 1;
        win_pending_request.showOnCreate = 1;
        Window *w = shown(name, WIN_KIND_CUSTOM);
        memset(&win_pending_request, 0, sizeof win_pending_request);
        return w;
    }

    // Puts the message through the queue and handles it before returning, so the caller can check
    // the results straight away.
    void post_and_pump(HWND h, UINT message, WPARAM wparam, LPARAM lparam)
    {
        PostMessageA(h, message, wparam, lparam);
        pump();
    }
};

TEST_F(MouseClicks, DoubleClicksInTextRunTheWindowsCommand)
{
    Window *status = shown("Status Window", WIN_KIND_STATUS);
    ASSERT_NE(nullptr, status);
    conn->status_window = status->hwnd;
    const char *status_name = "Status Window";
    Window *chan = shown("#chan", WIN_KIND_CHANNEL);
    Window *query = shown("bob", WIN_KIND_QUERY, 1);
    Window *chat = shown("=Chat carol", WIN_KIND_QUERY, 3);
    ASSERT_TRUE(chan && query && chat);
    // Status and channel commands get no arguments. A query passes its own name, and a chat window
    // passes the nick after "=Chat ", so "=Chat carol" gives "carol".
    struct Case {
        HWND window;
        std::string want;
    } cases[] = {
        {status->hwnd, std::string(status_name) + "|/lusers|-|1"},
        {chan->hwnd, "#chan|/channel|-|1"},
        {query->hwnd, "bob|/whois $$1|bob|1"},
        {chat->hwnd, "=Chat carol|/whois $$1|carol|1"},
    };
    for (const Case &c : cases) {
        runs.clear();
        beeps = 0;
        post_and_pump(c.window, WM_LBUTTONDBLCLK, 0, MAKELPARAM(40, 40));
        EXPECT_EQ(runs, std::vector<std::string>{c.want});
        EXPECT_EQ(beeps, 0) << c.want;
    }
    // A hotlink under the pointer takes the double click.
    runs.clear();
    // With the hotlink test answering 1 the channel's command must not run. The value it was asked
    // with, 1, is the one for a double click; the right-click test sees 2 and 4.
    standin_set_answer("hotlink_handle_mouse", 1);
    post_and_pump(chan->hwnd, WM_LBUTTONDBLCLK, 0, MAKELPARAM(40, 40));
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(notes_of("hotlink_handle_mouse").back(), "1");
}

TEST_F(MouseClicks, TheMessageWindowTakesTheNewestTargetOrBeeps)
{
    Window *msg = shown("Message Window", WIN_KIND_QUERY, 2);
    ASSERT_NE(nullptr, msg);
    // There are no recent targets yet, so the command has nobody to name: it does not run and the
    // window beeps once.
    beeps = 0;
    post_and_pump(msg->hwnd, WM_LBUTTONDBLCLK, 0, MAKELPARAM(40, 40));
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(beeps, 1);
    // New targets go to the end of the list, so the last entry is the newest and the one the
    // command must get.
    conn->recent_targets[0] = list_append(conn->recent_targets[0], "old", 0);
    conn->recent_targets[0] = list_append(conn->recent_targets[0], "newest", 0);
    post_and_pump(msg->hwnd, WM_LBUTTONDBLCLK, 0, MAKELPARAM(40, 40));
    EXPECT_EQ(runs, std::vector<std::string>{"Message Window|/whois $$1|newest|1"});
}

TEST_F(MouseClicks, EmptyCommandsAndWindowsWithoutCommandsBeep)
{
    Window *chan = shown("#chan", WIN_KIND_CHANNEL);
    Window *send = shown("Send bob a.txt", WIN_KIND_DCC, 1);
    ASSERT_TRUE(chan && send);
    // The channel now has a command that is empty, while the DCC send window has none. Both come
    // out the same: return value 0, one beep each and nothing run.
    buf_clear(clicks_channel);
    beeps = 0;
    EXPECT_EQ(win_on_text_dblclick(chan->hwnd, MAKELPARAM(40, 40)), 0);
    EXPECT_EQ(win_on_text_dblclick(send->hwnd, MAKELPARAM(40, 40)), 0);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(beeps, 2);
}

TEST_F(MouseClicks, AChannelCommandThatClosesItsWindowLeavesNoStaleRecord)
{
    Window *chan = shown("#gone", WIN_KIND_CHANNEL);
    ASSERT_NE(nullptr, chan);
    const HWND h = chan->hwnd;
    mouse_set_seam(nullptr);
    // The lambda captures nothing and so converts to the plain function pointer the seam holds. It
    // closes the window by SendMessage, so the window is gone before the double-click code gets
    // control back.
    MouseSeam closing = {[](HWND window, const char *command, const char *, int, ServerConnection *) {
                             runs.push_back(command);
                             SendMessageA(window, WM_CLOSE, 0, 0);
                             return 1;
                         },
                         record_block};
    mouse_set_seam(&closing);
    // The result is still 1, since the command ran, although its window no longer exists.
    EXPECT_EQ(win_on_text_dblclick(h, MAKELPARAM(40, 40)), 1);
    pump();
    EXPECT_EQ(runs, std::vector<std::string>{"/channel"});
    EXPECT_EQ(win_find_by_hwnd(h), nullptr);
    // The closing seam is a local variable, so the pointer to it has to be replaced before the
    // test returns.
    mouse_set_seam(&recording_seam);
}

TEST_F(MouseClicks, NickListDoubleClickQueriesTheNickWithoutItsPrefix)
{
    Window *chan = shown("#chan", WIN_KIND_CHANNEL);
    ASSERT_TRUE(chan && chan->listHwnd);
    HWND list = chan->listHwnd;
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    SendMessageA(list, LB_ADDSTRING, 0, (LPARAM) "@bob");
    SendMessageA(list, LB_ADDSTRING, 0, (LPARAM) "@");
    // The list allows several selected rows, so both the selection and the caret are put on the
    // row that is meant to be clicked.
    SendMessageA(list, LB_SETSEL, TRUE, 0);
    SendMessageA(list, LB_SETCARETINDEX, 0, 0);
    EXPECT_EQ(win_on_listbox_dblclick(chan->hwnd), 1);
    EXPECT_EQ(runs, std::vector<std::string>{"#chan|/query $$1|bob|1"});
    // A row of prefixes only runs nothing and still counts as done.
    runs.clear();
    // An index of -1 clears the selection on every row, so that "@bob" does not stay selected
    // beside the second row.
    SendMessageA(list, LB_SETSEL, FALSE, -1);
    SendMessageA(list, LB_SETSEL, TRUE, 1);
    SendMessageA(list, LB_SETCARETINDEX, 1, 0);
    EXPECT_EQ(win_on_listbox_dblclick(chan->hwnd), 1);
    EXPECT_TRUE(runs.empty());
}

TEST_F(MouseClicks, ChannelsListRowJoinsByTypedInputRulesInTheStatusWindow)
{
    Window *status = shown("Status Window", WIN_KIND_STATUS);
    ASSERT_NE(nullptr, status);
    conn->status_window = status->hwnd;
    Window *cl = shown("Channels List", WIN_KIND_CHANLIST);
    ASSERT_TRUE(cl && cl->listHwnd);
    // The list keeps each row's text as its item data, in order.
    static const char decorated[] = "  [+nt] #chan\t5\ttopic", plain[] = "no channel here\t1\tx";
    // The strings are static, so they are still there if the list reads them while its window is
    // torn down after the test body.
    SendMessageA(cl->listHwnd, LB_RESETCONTENT, 0, 0);
    SendMessageA(cl->listHwnd, LB_INSERTSTRING, 0, (LPARAM)decorated);
    SendMessageA(cl->listHwnd, LB_INSERTSTRING, 1, (LPARAM)plain);
    SendMessageA(cl->listHwnd, LB_SETCURSEL, 0, 0);
    // From "  [+nt] #chan", a tab, "5" and the topic, the name is taken from the '#' up to the
    // tab. The command runs in the status window with mode 0, not in the list's own window.
    EXPECT_EQ(win_on_listbox_dblclick(cl->hwnd), 1);
    {
        // Shift adds -n to the join. The inner block limits the held key to this one double click.
        HeldKeys shift({VK_SHIFT});
        EXPECT_EQ(win_on_listbox_dblclick(cl->hwnd), 1);
    }
    EXPECT_EQ(runs, (std::vector<std::string>{"Status Window|/join #chan|-|0", "Status Window|/join -n #chan|-|0"}));
    // A row without a channel-type character beeps and runs nothing.
    runs.clear();
    beeps = 0;
    SendMessageA(cl->listHwnd, LB_SETCURSEL, 1, 0);
    EXPECT_EQ(win_on_listbox_dblclick(cl->hwnd), 0);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(beeps, 1);
}

TEST_F(MouseClicks, RightClicksBuildThePopupOfTheWindowsKind)
{
    Window *status = shown("Status Window", WIN_KIND_STATUS);
    Window *chan = shown("#chan", WIN_KIND_CHANNEL);
    Window *query = shown("bob", WIN_KIND_QUERY, 1);
    ASSERT_TRUE(status && chan && query && chan->listHwnd && chan->paneHwnd);
    standin_set_answer("popup_show", 1);
    // With source 0 the point decides: over the nick list the channel window builds the nick list
    // popup, over the text pane the channel popup. Source 2 is the treebar, which adds " treebar"
    // to the name and needs no point.
    struct Case {
        HWND window;
        LPARAM at;
        int source;
        const char *builder, *name, *show;
    } cases[] = {
        {status->hwnd, centre_of(status->hwnd, status->paneHwnd), 0, "popup_make_status", "status", "0"},
        {chan->hwnd, centre_of(chan->hwnd, chan->listHwnd), 0, "popup_make_nicklist", "nicklist", "3"},
        {chan->hwnd, centre_of(chan->hwnd, chan->paneHwnd), 0, "popup_make_channel", "channel|0", "1"},
        {query->hwnd, centre_of(query->hwnd, query->paneHwnd), 0, "popup_make_query", "query", "2"},
        {chan->hwnd, 0, 2, "popup_make_channel", "channel treebar|0", "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The checks compare whole lists of notes, so notes from the previous case would make them
        // fail.
        standin_notes_clear();
        EXPECT_EQ(win_show_popup(c.window, c.at, c.source), 1);
        EXPECT_EQ(notes_of(c.builder), std::vector<std::string>{c.name});
        EXPECT_EQ(notes_of("popup_show"), std::vector<std::string>{c.show});
    }
    // Nothing shown from the channel menu: the status builder with the channel's name.
    standin_set_answer("popup_show", 0);
    standin_notes_clear();
    beeps = 0;
    // The channel popup is tried first with 1, then the status popup with 0. As neither is shown,
    // the call returns 0 and beeps once, not once per attempt.
    EXPECT_EQ(win_show_popup(chan->hwnd, centre_of(chan->hwnd, chan->paneHwnd), 0), 0);
    EXPECT_EQ(notes_of("popup_make_status"), std::vector<std::string>{"channel"});
    EXPECT_EQ(notes_of("popup_show"), (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(beeps, 1);
    // A hotlink takes the right click first; the right button going down asks only.
    standin_set_answer("hotlink_handle_mouse", 1);
    standin_notes_clear();
    EXPECT_EQ(win_show_popup(chan->hwnd, centre_of(chan->hwnd, chan->paneHwnd), 0), 1);
    EXPECT_EQ(notes_of("hotlink_handle_mouse"), std::vector<std::string>{"2"});
    EXPECT_TRUE(notes_of("popup_show").empty());
    // The answer goes back to 0, so that the result of the next call comes from source 1 itself:
    // the hotlink test is asked with 4 and no popup follows.
    standin_set_answer("hotlink_handle_mouse", 0);
    standin_notes_clear();
    EXPECT_EQ(win_show_popup(chan->hwnd, centre_of(chan->hwnd, chan->paneHwnd), 1), 0);
    EXPECT_EQ(notes_of("hotlink_handle_mouse"), std::vector<std::string>{"4"});
    EXPECT_TRUE(notes_of("popup_show").empty());
}

TEST_F(MouseClicks, ACustomWindowWithoutAPopupFiresRclickAndADccSendBeeps)
{
    Window *custom = shown("@list", WIN_KIND_CUSTOM);
    Window *send = shown("Send bob a.txt", WIN_KIND_DCC, 1);
    ASSERT_TRUE(custom && send);
    // One section holds an event line. No answer is set for popup_show, so the popup counts as not
    // shown and the window falls back to its rclick event, code 9.
    standin_set_answer("popup_add_script_menus", 1, "/echo rclick");
    EXPECT_EQ(win_show_popup(custom->hwnd, 0, 2), 1);
    EXPECT_EQ(notes_of("popup_make_custom"), std::vector<std::string>{"custom treebar"});
    EXPECT_EQ(notes_of("popup_show"), std::vector<std::string>{"9"});
    // The first section held the line, the second lookup found none left.
    EXPECT_EQ(event_lookups(9), (std::vector<std::string>{"@list|9|1", "@list|9|2"}));
    EXPECT_EQ(runs, std::vector<std::string>{"@list|/echo rclick|-"});
    beeps = 0;
    // A DCC send window has neither a popup nor an event to fall back on, so the call returns 0.
    EXPECT_EQ(win_show_popup(send->hwnd, 0, 2), 0);
    EXPECT_EQ(beeps, 1);
}

TEST_F(MouseClicks, PictureWindowPressAndReleaseFireTheirEvents)
{
    Window *pic = picture("@pic");
    ASSERT_NE(nullptr, pic);
    ASSERT_TRUE(pic->isPicture);
    standin_set_answer("popup_add_script_menus", 1, "/echo ev");
    post_and_pump(pic->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 7));
    pic = win_find_by_hwnd(pic->hwnd);
    ASSERT_TRUE(pic && pic->clicks);
    // The press is kept as text in client coordinates. It is the single entry so far, and the
    // head's prev leads to the last entry, here the head itself.
    EXPECT_STREQ(pic->clicks->prev->text, "5,7");
    post_and_pump(pic->hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 7));
    // Each event makes two lookups when one section holds it: occurrence 1 finds the line, and
    // occurrence 2 finds nothing and ends the search.
    EXPECT_EQ(event_lookups(3).size(), 2u);  // sclick
    EXPECT_EQ(event_lookups(6).size(), 2u);  // uclick
    EXPECT_TRUE(event_lookups(5).empty());   // no drop at the same place
    EXPECT_EQ(mouse_event_x, -1);
    EXPECT_EQ(mouse_event_y, -1);
    // The handlers saw the press point in screen coordinates.
    POINT screen = {5, 7};
    ClientToScreen(pic->hwnd, &screen);
    // The press and the release ran one line each, so entry 0 belongs to the press.
    ASSERT_EQ(positions_seen.size(), 2u);
    EXPECT_EQ(positions_seen[0], std::make_pair((int)screen.x, (int)screen.y));
    // Released 10 pixels away: drop as well.
    standin_notes_clear();
    // The notes were cleared just before, so the counts below cover this press and release alone.
    // The release at x 15 against a press at x 5 is far enough for a drop.
    post_and_pump(pic->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 7));
    post_and_pump(pic->hwnd, WM_LBUTTONUP, 0, MAKELPARAM(15, 7));
    EXPECT_EQ(event_lookups(6).size(), 2u);
    EXPECT_EQ(event_lookups(5).size(), 2u);
    // Two presses give two entries; the releases add none.
    EXPECT_EQ(list_count(win_find_by_hwnd(pic->hwnd)->clicks), 2);
}

TEST_F(MouseClicks, AnSclickHandlerThatClosesThePictureWindowLeavesThePositionReset)
{
    Window *pic = picture("@closing");
    ASSERT_NE(nullptr, pic);
    const HWND h = pic->hwnd;
    standin_set_answer("popup_add_script_menus", 2, "/close");
    // The first event line closes the window while the press is still being handled. The code
    // after it has to notice that the record is gone, stop searching, and still put the position
    // back to -1.
    close_on_run = h;
    post_and_pump(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
    EXPECT_EQ(win_find_by_hwnd(h), nullptr);
    // Two sections hold the event, but the search stopped with the window.
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(event_lookups(3).size(), 1u);
    EXPECT_EQ(mouse_event_x, -1);
    EXPECT_EQ(mouse_event_y, -1);
}

TEST_F(MouseClicks, PictureWindowMovesFireOncePerPositionAndLeavingFiresLeave)
{
    Window *pic = picture("@moves");
    ASSERT_NE(nullptr, pic);
    const HWND h = pic->hwnd;
    standin_set_answer("popup_add_script_menus", 1, "/echo ev");
    post_and_pump(h, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
    post_and_pump(h, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
    post_and_pump(h, WM_MOUSEMOVE, 0, MAKELPARAM(21, 20));
    // Three messages arrive but the second repeats 20,20, so two events fire with two lookups
    // each, which makes four.
    EXPECT_EQ(event_lookups(4).size(), 4u);  // two moves, each a found and a last lookup
    pic = win_find_by_hwnd(h);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->mouseInside, 1);
    // The pointer is elsewhere: one tick fires leave and stops tracking.
    SetCursorPos(1000, 760);
    standin_notes_clear();
    // Called directly in place of a timer tick, so the test decides how many ticks there are.
    custom_check_mouse_leave();
    EXPECT_EQ(event_lookups(8).size(), 2u);
    EXPECT_EQ(win_find_by_hwnd(h)->mouseInside, 0);
    standin_notes_clear();
    // Tracking has ended, so a further tick must not fire leave a second time.
    custom_check_mouse_leave();
    EXPECT_TRUE(event_lookups(8).empty());
    EXPECT_EQ(mouse_event_x, -1);
}

TEST_F(MouseClicks, DraggingOutOfAPictureWindowFiresLeaveOnEveryTickUntilRelease)
{
    Window *pic = picture("@drag");
    ASSERT_NE(nullptr, pic);
    const HWND h = pic->hwnd;
    standin_set_answer("popup_add_script_menus", 1, "/echo ev");
    {
        // The button counts as held until the end of this block; the ticks after it see it
        // released.
        HeldKeys button({VK_LBUTTON});
        post_and_pump(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 20));
        SetCursorPos(1000, 760);
        standin_notes_clear();
        custom_check_mouse_leave();
        custom_check_mouse_leave();
        // Two ticks with the button down fire leave twice, at two lookups each. Without the
        // button, the first tick would already have ended tracking.
        EXPECT_EQ(event_lookups(8).size(), 4u);
    }
    standin_notes_clear();
    custom_check_mouse_leave();
    EXPECT_EQ(event_lookups(8).size(), 2u);  // the last one, then tracking ends
    standin_notes_clear();
    custom_check_mouse_leave();
    EXPECT_TRUE(event_lookups(8).empty());
}

TEST_F(MouseClicks, ASelectionStartsAtTheThresholdDistanceOrMoveCount)
{
    Window *chan = shown("#sel", WIN_KIND_CHANNEL);
    ASSERT_NE(nullptr, chan);
    const HWND h = chan->hwnd;
    const LPARAM at = centre_of(h, chan->paneHwnd);
    // The casts to short keep the sign of a coordinate, which the unsigned words would lose.
    const int x = (short)LOWORD(at), y = (short)HIWORD(at);
    // With a threshold of 5, a move of 4 pixels is too short and 5 is enough; 3 across and 4 down
    // is also a distance of 5. One pixel away, four moves do not start a selection but the fifth
    // does.
    struct Case {
        std::vector<std::pair<int, int>> moves;
        bool starts;
    } cases[] = {
        {{{4, 0}}, false},
        {{{5, 0}}, true},
        {{{3, 4}}, true},
        {{{1, 0}, {1, 0}, {1, 0}, {1, 0}}, false},
        {{{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}}, true},
    };
    for (const Case &c : cases) {
        standin_notes_clear();
        win_on_lbutton_down(h, MK_LBUTTON, at);
        // Set after the press and before the first move, so that every case is measured against 5
        // whatever value was there before.
        mouse_drag_threshold = 5;
        ASSERT_EQ(mouse_select_window, h);
        // Each offset is taken from the press point, not from the previous move, so the repeated
        // {1, 0} stays one pixel away and just the move count grows.
        for (auto m : c.moves)
            win_on_mouse_move(h, MK_LBUTTON, MAKELPARAM(x + m.first, y + m.second));
        EXPECT_EQ(!notes_of("textsel_start").empty(), c.starts) << c.moves.size() << " " << c.moves[0].first;
        win_on_lbutton_up(h, at);
        // Cleared by hand so that a selection started in this case does not carry over into the
        // next press.
        textsel_drag_window = nullptr;
    }
}

}  // namespace
