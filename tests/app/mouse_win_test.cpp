// Mouse clicks in real windows, by posted messages: double-click commands, list double
// clicks, right-click popups and the press, release, move and leave events of picture
// windows. Commands and event lines are caught by the mouse seam; popup builders and the
// hotlink test answer through their stand-ins.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/trace.h"
#include "core/text.h"
#include "core/textline.h"
#include "display/language_options.h"
#include "display/nicklist.h"
#include "win/textsel_state.h"
#include "events/popups.h"
#include "events/scripts.h"
#include "events/services.h"
#include "irc/services.h"
#include "app/childwin.h"
#include "app/clicks.h"
#include "app/frame.h"
#include "app/mouse.h"
#include "app/services.h"
#include "win/window.h"
#include "app/winservices.h"
#include "display/print.h"
#include "support/url_open_record.h"

#include "child_fixture.h"

namespace {

// What ran: "window|command|args|mode" for commands, "window|line|args" for event lines,
// with the mouse position the line saw.
std::vector<std::string> runs;
// Filled by event lines only, while runs also takes commands. An index matches between the two
// lists only as long as no command was recorded and both were cleared together.
std::vector<std::pair<int, int>> positions_seen;
// An event line may close its window.
HWND close_on_run = nullptr;

// Replaces the clipboard's content with one string, so that a later read can tell an untouched
// clipboard from one the window wrote to. When the clipboard cannot be opened it returns silently
// and the old content stays.
void put_text_on_clipboard(const char *text)
{
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    // The extra byte is the terminator: CF_TEXT carries no length, so readers find the end by the
    // zero.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, strlen(text) + 1);
    memcpy(GlobalLock(block), text, strlen(text) + 1);
    GlobalUnlock(block);
    // From here the block belongs to the system, which is why it is not freed.
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

// Looks the name up at the moment of the call. A handle that no longer has a record gives "?", so
// a run recorded for a closed window still yields a string that fails a comparison visibly.
std::string window_name(HWND h)
{
    Window *w = win_find_by_hwnd(h);
    return w ? w->name : "?";
}

// Stands in for running a command. The command is kept as configured, with its identifiers
// unexpanded: a double click in bob's query gives "bob|/whois $$1|bob|1". Null arguments show as
// "-", which tells them from an empty string.
int record_command(HWND window, const char *command, const char *args, int mode, ServerConnection *)
{
    runs.push_back(window_name(window) + "|" + command + "|" + (args ? args : "-") + "|" + std::to_string(mode));
    return 1;
}

// Stands in for running a script line, and can play a script that closes its own window in the
// middle of an event. The run is recorded before the close, because afterwards window_name would
// no longer find the record.
int record_block(HWND window, TextLine *line, const char *args, ScriptFile *, ServerConnection *)
{
    runs.push_back(window_name(window) + "|" + line->text + "|" + (args ? args : "-"));
    positions_seen.push_back({mouse_event_x, mouse_event_y});
    if (close_on_run && close_on_run == window) {
        // Cleared before the message goes out, so the close is asked for once even if a further
        // line runs for the same handle.
        close_on_run = nullptr;
        // Sent rather than posted: the window has handled the close by the time the caller of this
        // line goes on, which is the case the callers must survive.
        SendMessageA(window, WM_CLOSE, 0, 0);
    }
    return 1;
}

// SetUp installs this one. A test that puts another seam in place has to set this one again before
// its own goes out of scope, since the seam is handed over by address.
const MouseSeam recording_seam = {record_command, record_block};

// What the shown popup held: its name and first item, caught while it is tracked; the
// menu is then closed without a choice.
std::vector<std::string> shown_popups;

// Timer callback that reads and ends a popup. A tracked menu runs its own message loop, which
// still dispatches timers, so this is called while win_show_popup is waiting for a choice.
void CALLBACK capture_popup(HWND, UINT, UINT_PTR, DWORD)
{
    // "#32768" is the system's window class for menus. Until such a window is visible the callback
    // does nothing and the next tick tries again.
    HWND menu_window = FindWindowA("#32768", nullptr);
    if (!menu_window || !IsWindowVisible(menu_window))
        return;
    char first[BUF_NAME] = "";
    if (popup_state.menu)
        GetMenuStringA(popup_state.menu, 0, first, sizeof first, MF_BYPOSITION);
    shown_popups.push_back(std::string(popup_state.menu_type) + "|" + first);
    // Ends the tracking, so the blocked win_show_popup call returns as if the user had dismissed
    // the menu.
    EndMenu();
}

// Writes a script or popup file and returns its path. The stream is a temporary that is destroyed
// at the end of its statement, so the text is flushed and the file closed before a loader opens
// it. Binary mode keeps the line ends as given.
std::string temp_file(const char *word, const std::string &text)
{
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    std::string path = std::string(folder) + temp_unique_name(word) + ".qbs";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A remote script whose menu sections name picture windows.
const char *picture_events =
    "menu @pic,@moves,@drag,@list {\n"
    "  sclick:/echo sclick\n"
    "  uclick:/echo uclick\n"
    "  drop:/echo drop\n"
    "  mouse:/echo mouse\n"
    "  leave:/echo leave\n"
    "  rclick:/echo rclick\n"
    "  dclick:/echo dclick\n"
    "}\n";

// The middle of a control in its parent's client coordinates, packed as a mouse message carries
// them. The rectangle comes in screen coordinates: edges at 100 and 300 give 200, which
// ScreenToClient then shifts by the parent's origin.
LPARAM centre_of(HWND parent, HWND control)
{
    RECT r;
    GetWindowRect(control, &r);
    POINT pt = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(parent, &pt);
    return MAKELPARAM(pt.x, pt.y);
}

// While a test watches them, the frame's picture-window ticks run the leave check as the
// real frame's do, and are counted. Elsewhere the pointer wanders over the test windows and
// its ticks would fire leave at random.
int leave_ticks = 0;
// Off by default. Ticks then fall through to the default frame handling below, and a test that
// wants leave calls custom_check_mouse_leave itself.
bool leave_ticks_run = false;

// Frame procedure handed to the fixture's base. Messages it does not take must go to DefFrameProcA
// with the MDI client's handle, since plain default handling would not serve MDI children.
LRESULT CALLBACK mouse_frame_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_TIMER && wparam == TIMER_CUSTOM_MOUSE && leave_ticks_run) {
        ++leave_ticks;
        frame_on_timer(wparam);
        return 0;
    }
    return DefFrameProcA(window, app_mdi_client_hwnd, message, wparam, lparam);
}

// Pumps messages for the given time.
void pump_for(int ms)
{
    // The end is compared by signed difference, not by size, so the wait stays right when the tick
    // counter wraps: an end of 5 seen from 0xFFFFFFFB is 10 ms ahead, not far in the past.
    const DWORD end = GetTickCount() + (DWORD)ms;
    while ((int)(end - GetTickCount()) > 0) {
        pump();
        Sleep(5);
    }
}

// Fixture for the tests below. Each test starts with empty records, the recording seam in place,
// the default click commands and a freshly loaded event script. The helpers return window records
// that can go stale once messages are pumped, so tests keep the handle and look the record up
// again.
class MouseClicks : public ChildFrame {
protected:
    ScriptFile *remote = nullptr;

    MouseClicks() : ChildFrame("QuibMouseTestFrame", "mouse", mouse_frame_proc) {}

    void SetUp() override
    {
        // The base comes first here and last in TearDown, so the connection and frame exist for
        // everything done in between.
        ChildFrame::SetUp();
        runs.clear();
        positions_seen.clear();
        close_on_run = nullptr;
        mouse_set_seam(&recording_seam);
        trace_notes_clear();
        // The nick-list test relies on "@" being a prefix to strip, and the next line makes "#" a
        // channel character, without which "#help" would be no hotlink and a channels-list row
        // would hold no channel.
        buf_copy(conn->prefix_symbols, "@+");
        buf_copy(conn->chantypes_text, "#&");
        // Loaded for each test, so a test may blank a command, as one does with clicks_channel,
        // without affecting the next.
        clicks_load();
        shown_popups.clear();
        remote = remote_load_file(temp_file("mouse_events", picture_events).c_str(), 2, 9999, nullptr);
        ASSERT_NE(nullptr, remote);
    }
    // Also runs when an assertion in SetUp failed, so it must cope with a script that never
    // loaded.
    void TearDown() override
    {
        // The menu goes before the definitions it was built from. The loop then unloads kinds 0 to
        // 3: status, channel, query and nick list, in the order the popup test loads them.
        popup_destroy_current();
        for (int kind = 0; kind < 4; ++kind)
            popup_unload_kind(kind);
        // remote is still null if loading failed, so its validity is asked before it is unloaded.
        if (scriptfile_is_valid(remote))
            remote_unload_file(remote, 1);
        mouse_set_seam(nullptr);
        // The message-window test appends targets here. Left in place, they would turn the beep it
        // expects from an empty list into a command.
        list_free(&conn->recent_targets[0]);
        ChildFrame::TearDown();
    }

    // Creates a window, gives it a fixed size and makes it the active one. The size matters:
    // points such as 40,40 and the wrapping of long lines depend on it.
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
        // Looked up again instead of returning w, because the pumped messages ran window code that
        // may have closed the window; the answer is then null.
        return win_find_by_hwnd(w->hwnd);
    }

    // Creates a custom window of the picture kind. The choice travels through the global
    // win_pending_request, which must be filled before the window is created.
    Window *picture(const char *name)
    {
        memset(&win_pending_request, 0, sizeof win_pending_request);
        // Zero would be a real position and size, so the fields are marked as not given.
        win_pending_request.x = win_pending_request.y = WIN_REQUEST_UNSET;
        win_pending_request.width = win_pending_request.height = WIN_REQUEST_UNSET;
        win_pending_request.picture = 1;
        win_pending_request.showOnCreate = 1;
        Window *w = shown(name, WIN_KIND_CUSTOM);
        // The request is global, so it is wiped again; otherwise the next window created would be
        // asked to be a picture window too.
        memset(&win_pending_request, 0, sizeof win_pending_request);
        return w;
    }

    // Where a word of the last printed line shows, in window client coordinates.
    LPARAM on_word(Window *w, const char *word)
    {
        // Lets pending layout and painting finish before measuring. The result holds only while
        // the line is the last one, fits in one row and the view is at its end; the word must
        // occur in it, and its first occurrence counts.
        pump();
        UpdateWindow(w->paneHwnd);
        // Measured on the text as shown, without its control codes.
        char shown[BUF_LINE];
        buf_copy(shown, w->lines->prev->text);
        text_strip_codes(shown, 15);
        const char *line = shown;
        const char *at = strstr(line, word);
        HDC dc = GetDC(w->paneHwnd);
        // Extents depend on the selected font, so the pane's own font is needed to match what is
        // drawn. The old one goes back before the DC is released.
        HGDIOBJ old = w->font ? SelectObject(dc, w->font) : nullptr;
        SIZE before{}, self{};
        GetTextExtentPoint32A(dc, line, (int)(at - line), &before);
        // Only the first letter is measured, so the point falls in the middle of that letter and
        // not on an edge, where rounding could hit its neighbour.
        GetTextExtentPoint32A(dc, word, 1, &self);
        if (old)
            SelectObject(dc, old);
        ReleaseDC(w->paneHwnd, dc);
        RECT pane;
        GetClientRect(w->paneHwnd, &pane);
        const int lh = w->lineHeight > 0 ? w->lineHeight : 1;
        // Text starts 2 pixels in, and the last row sits 1 pixel above the bottom. With 80 pixels
        // of text before the word, a letter 8 wide, a pane 300 high and rows of 16, the point is x
        // = 2 + 80 + 4 = 86 and y = 300 - 16 - 1 + 8 = 291.
        POINT pt = {2 + before.cx + self.cx / 2, pane.bottom - lh - 1 + lh / 2};
        // The pane is a child of the window, while the mouse messages are sent to the window, so
        // the point is shifted to the window's origin.
        MapWindowPoints(w->paneHwnd, w->hwnd, &pt, 1);
        return MAKELPARAM(pt.x, pt.y);
    }

    // Shows a window's popup with the capture running: what win_show_popup answered.
    int show_popup(HWND h, LPARAM at, int source)
    {
        // A timer without a window gets its id from the system; the returned value is what
        // KillTimer needs. It repeats every 30 ms, because the menu may not be up at the first
        // tick.
        UINT_PTR timer = SetTimer(nullptr, 0, 30, capture_popup);
        int r = win_show_popup(h, at, source);
        KillTimer(nullptr, timer);
        // Clears the popup state so the next call starts from nothing. A test that wants to see
        // the state win_show_popup itself leaves must call it directly.
        popup_destroy_current();
        return r;
    }

    // Sends the message through the queue, as real input comes, and handles it before returning.
    // The handler may close the window, so records fetched earlier must not be used afterwards
    // without a new lookup.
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
    // Joins run in the status window, so the connection has to know it before the hotlink case at
    // the end.
    conn->status_window = status->hwnd;
    const char *status_name = "Status Window";
    Window *chan = shown("#chan", WIN_KIND_CHANNEL);
    Window *query = shown("bob", WIN_KIND_QUERY, 1);
    Window *chat = shown("=Chat carol", WIN_KIND_QUERY, 3);
    ASSERT_TRUE(chan && query && chat);
    // The last field of want is the mode: 1 for a configured double-click command, 0 for a command
    // run by typed-input rules. The chat window "=Chat carol" must yield the bare nick carol as
    // argument.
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
        // Nothing has been printed to the channel or query windows yet, so no hotlink lies under
        // the point and the window's own command is what runs.
        post_and_pump(c.window, WM_LBUTTONDBLCLK, 0, MAKELPARAM(40, 40));
        EXPECT_EQ(runs, std::vector<std::string>{c.want});
        EXPECT_EQ(beeps, 0) << c.want;
    }
    // A channel hotlink under the pointer takes the double click: joined from the status
    // window by typed-input rules.
    runs.clear();
    win_print_line(chan->hwnd, "(see #help)", 1);
    post_and_pump(chan->hwnd, WM_LBUTTONDBLCLK, 0, on_word(chan, "#help)"));
    EXPECT_EQ(runs, std::vector<std::string>{"Status Window|/join #help|-|0"});
}

// The first double click finds no target and must beep without running anything; the same click
// after two targets were added takes the last one appended.
TEST_F(MouseClicks, TheMessageWindowTakesTheNewestTargetOrBeeps)
{
    Window *msg = shown("Message Window", WIN_KIND_QUERY, 2);
    ASSERT_NE(nullptr, msg);
    beeps = 0;
    post_and_pump(msg->hwnd, WM_LBUTTONDBLCLK, 0, MAKELPARAM(40, 40));
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(beeps, 1);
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
    // An empty command means the double click is turned off: the handler answers 0 and beeps, just
    // as it does for the DCC window, which has no command at all.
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
    // The handle is copied because the record behind chan is gone once the command has closed the
    // window.
    const HWND h = chan->hwnd;
    mouse_set_seam(nullptr);
    // A lambda without captures converts to the plain function pointer the seam holds; it reaches
    // runs because that is a global. The seam object is local, so it is replaced before the test
    // ends.
    MouseSeam closing = {[](HWND window, const char *command, const char *, int, ServerConnection *) {
                             runs.push_back(command);
                             SendMessageA(window, WM_CLOSE, 0, 0);
                             return 1;
                         },
                         record_block};
    mouse_set_seam(&closing);
    // Called directly to see the answer: 1, since the command ran, although its window no longer
    // exists when the handler returns.
    EXPECT_EQ(win_on_text_dblclick(h, MAKELPARAM(40, 40)), 1);
    pump();
    EXPECT_EQ(runs, std::vector<std::string>{"/channel"});
    EXPECT_EQ(win_find_by_hwnd(h), nullptr);
    mouse_set_seam(&recording_seam);
}

TEST_F(MouseClicks, NickListDoubleClickQueriesTheNickWithoutItsPrefix)
{
    Window *chan = shown("#chan", WIN_KIND_CHANNEL);
    ASSERT_TRUE(chan && chan->listHwnd);
    HWND list = chan->listHwnd;
    // The rows are put in by hand, so the row with nothing but a prefix can exist; no real nick
    // would give it.
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    SendMessageA(list, LB_ADDSTRING, 0, (LPARAM) "@bob");
    SendMessageA(list, LB_ADDSTRING, 0, (LPARAM) "@");
    SendMessageA(list, LB_SETSEL, TRUE, 0);
    // The list allows several selected rows, so selection and caret are set separately, as a real
    // click would leave them.
    SendMessageA(list, LB_SETCARETINDEX, 0, 0);
    EXPECT_EQ(win_on_listbox_dblclick(chan->hwnd), 1);
    EXPECT_EQ(runs, std::vector<std::string>{"#chan|/query $$1|bob|1"});
    // A row of prefixes only runs nothing and still counts as done.
    runs.clear();
    // Index -1 means all rows, so the first row is deselected before the second is selected.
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
    SendMessageA(cl->listHwnd, LB_RESETCONTENT, 0, 0);
    // The arrays are static, so a pointer kept by the list stays good after this test has
    // returned.
    SendMessageA(cl->listHwnd, LB_INSERTSTRING, 0, (LPARAM)decorated);
    SendMessageA(cl->listHwnd, LB_INSERTSTRING, 1, (LPARAM)plain);
    SendMessageA(cl->listHwnd, LB_SETCURSEL, 0, 0);
    // The channel is cut out of the decorated row: "[+nt] " before it is skipped and the tab ends
    // it, leaving "#chan". With Shift held the same row joins with -n.
    EXPECT_EQ(win_on_listbox_dblclick(cl->hwnd), 1);
    {
        // The key counts as held until the end of the block, so the scope keeps Shift away from
        // the checks below.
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

TEST_F(MouseClicks, RightClicksShowThePopupOfTheWindowsKind)
{
    Window *status = shown("Status Window", WIN_KIND_STATUS);
    Window *chan = shown("#chan", WIN_KIND_CHANNEL);
    Window *query = shown("bob", WIN_KIND_QUERY, 1);
    ASSERT_TRUE(status && chan && query && chan->listHwnd && chan->paneHwnd);
    // The index is the popup kind each item is loaded as, so the order must not change: 0 status,
    // 1 channel, 2 query, 3 nick list.
    const char *items[] = {"StatusItem:/s", "ChannelItem:/c", "QueryItem:/q", "NickItem:/n"};
    for (int kind = 0; kind < 4; ++kind)
        ASSERT_NE(nullptr, popup_load_file(temp_file("mouse_popup", std::string(items[kind]) + "\n").c_str(), kind));
    // source is 0 for a right click at a point, 1 for the button going down and 2 for the treebar,
    // where the point is not used. The channel window appears twice with source 0: over its list
    // it gives the nick-list popup, over its text the channel popup.
    struct Case {
        HWND window;
        LPARAM at;
        int source;
        const char *want;
    } cases[] = {
        {status->hwnd, centre_of(status->hwnd, status->paneHwnd), 0, "status|StatusItem"},
        {chan->hwnd, centre_of(chan->hwnd, chan->listHwnd), 0, "nicklist|NickItem"},
        {chan->hwnd, centre_of(chan->hwnd, chan->paneHwnd), 0, "channel|ChannelItem"},
        {query->hwnd, centre_of(query->hwnd, query->paneHwnd), 0, "query|QueryItem"},
        {chan->hwnd, 0, 2, "channel treebar|ChannelItem"},
        {status->hwnd, 0, 2, "status treebar|StatusItem"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.want);
        shown_popups.clear();
        beeps = 0;
        EXPECT_EQ(show_popup(c.window, c.at, c.source), 1);
        EXPECT_EQ(shown_popups, std::vector<std::string>{c.want});
        EXPECT_EQ(beeps, 0);
    }
    // Nothing in the channel popup: the status popup under the channel's name.
    popup_load_file(temp_file("mouse_popup", "; nothing\n").c_str(), 1);
    // The menu type stays "channel" although the item comes from the status popup, so a script can
    // still tell where the click was.
    shown_popups.clear();
    EXPECT_EQ(show_popup(chan->hwnd, centre_of(chan->hwnd, chan->paneHwnd), 0), 1);
    EXPECT_EQ(shown_popups, std::vector<std::string>{"channel|StatusItem"});
    // No popup at all beeps, and leaves no menu type behind for scripts to read.
    popup_unload_kind(0);
    shown_popups.clear();
    beeps = 0;
    // Called without show_popup: no menu will open that needs closing, and show_popup would clear
    // the state that the next lines look at.
    EXPECT_EQ(win_show_popup(chan->hwnd, centre_of(chan->hwnd, chan->paneHwnd), 0), 0);
    EXPECT_STREQ(popup_state.menu_type, "");
    EXPECT_EQ(popup_state.menu, nullptr);
    EXPECT_TRUE(shown_popups.empty());
    EXPECT_EQ(beeps, 1);
    // A channel word takes the right click first: the channel popup in its one-channel form.
    popup_load_file(temp_file("mouse_popup", "ChannelItem:/c\n").c_str(), 1);
    win_print_line(query->hwnd, "try #help now", 1);
    shown_popups.clear();
    EXPECT_EQ(show_popup(query->hwnd, on_word(query, "#help"), 0), 1);
    EXPECT_EQ(shown_popups, std::vector<std::string>{"channel hotlink|&Join channel"});
    EXPECT_STREQ(popup_state.hotlink_word, "");  // cleared with the popup
    // The right button going down only asks.
    shown_popups.clear();
    // Over the channel word the answer is 1 and over a plain word 0, both without a menu, so a
    // caller can learn beforehand whether a right click would hit a link.
    EXPECT_EQ(show_popup(query->hwnd, on_word(query, "#help"), 1), 1);
    EXPECT_TRUE(shown_popups.empty());
    EXPECT_EQ(show_popup(query->hwnd, on_word(query, "now"), 1), 0);
}

TEST_F(MouseClicks, ListWindowsAskTheirOwnPopupBuilders)
{
    Window *links = shown("Links List", WIN_KIND_LINKS);
    Window *finger = shown("Finger Window", WIN_KIND_FINGER);
    ASSERT_TRUE(links && finger);
    // Both windows are asked through the treebar source. The links window has nothing to show and
    // answers 0 with a beep; the finger window builds its own menu and answers 1.
    trace_notes_clear();
    beeps = 0;
    EXPECT_EQ(show_popup(links->hwnd, 0, 2), 0);
    EXPECT_EQ(show_popup(finger->hwnd, 0, 2), 1);
    EXPECT_EQ(shown_popups, std::vector<std::string>{"finger|&Finger..."});
    // The links window is no connection's list: only it beeps.
    EXPECT_EQ(beeps, 1);
}

// "@list" is named in the loaded event script, so its rclick line runs and counts as an answer of
// 1 without any menu. The DCC window has neither popup nor event and is left with the beep.
TEST_F(MouseClicks, ACustomWindowWithoutAPopupFiresRclickAndADccSendBeeps)
{
    Window *custom = shown("@list", WIN_KIND_CUSTOM);
    Window *send = shown("Send bob a.txt", WIN_KIND_DCC, 1);
    ASSERT_TRUE(custom && send);
    EXPECT_EQ(show_popup(custom->hwnd, 0, 2), 1);
    EXPECT_TRUE(shown_popups.empty());
    EXPECT_EQ(runs, std::vector<std::string>{"@list|/echo rclick|-"});
    beeps = 0;
    EXPECT_EQ(show_popup(send->hwnd, 0, 2), 0);
    EXPECT_EQ(beeps, 1);
}

TEST_F(MouseClicks, PictureWindowPressAndReleaseFireTheirEvents)
{
    Window *pic = picture("@pic");
    ASSERT_NE(nullptr, pic);
    ASSERT_TRUE(pic->isPicture);
    const HWND h = pic->hwnd;
    post_and_pump(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 7));
    // The handler ran script lines in between, so the record is fetched anew. Lists here are
    // linked so that the head's prev is the last entry, here the click just stored as "x,y".
    pic = win_find_by_hwnd(h);
    ASSERT_TRUE(pic && pic->clicks);
    EXPECT_STREQ(pic->clicks->prev->text, "5,7");
    post_and_pump(h, WM_LBUTTONUP, 0, MAKELPARAM(5, 7));
    EXPECT_EQ(runs, (std::vector<std::string>{"@pic|/echo sclick|-", "@pic|/echo uclick|-"}));
    // The position is valid only while an event line runs and goes back to -1 afterwards; the
    // values seen during the run are in positions_seen.
    EXPECT_EQ(mouse_event_x, -1);
    EXPECT_EQ(mouse_event_y, -1);
    // The handlers saw the point in screen coordinates.
    POINT screen = {5, 7};
    ClientToScreen(h, &screen);
    ASSERT_EQ(positions_seen.size(), 2u);
    EXPECT_EQ(positions_seen[0], std::make_pair((int)screen.x, (int)screen.y));
    // Released 10 pixels away: drop as well.
    runs.clear();
    // The press and release are apart this time, so uclick is followed by drop. Only presses are
    // stored, which is why two presses and two releases leave 2 clicks in the list.
    post_and_pump(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 7));
    post_and_pump(h, WM_LBUTTONUP, 0, MAKELPARAM(15, 7));
    EXPECT_EQ(runs, (std::vector<std::string>{"@pic|/echo sclick|-", "@pic|/echo uclick|-", "@pic|/echo drop|-"}));
    EXPECT_EQ(list_count(win_find_by_hwnd(h)->clicks), 2);
    // A double click fires dclick.
    runs.clear();
    EXPECT_EQ(win_on_text_dblclick(h, MAKELPARAM(5, 7)), 1);
    EXPECT_EQ(runs, std::vector<std::string>{"@pic|/echo dclick|-"});
}

TEST_F(MouseClicks, AnSclickHandlerThatClosesThePictureWindowLeavesThePositionReset)
{
    ScriptFile *second = remote_load_file(
        temp_file("mouse_close", "menu @closing {\n  sclick:/close\n}\nmenu @closing {\n  sclick:/again\n}\n").c_str(), 2,
        9999, nullptr);
    ASSERT_NE(nullptr, second);
    Window *pic = picture("@closing");
    ASSERT_NE(nullptr, pic);
    const HWND h = pic->hwnd;
    // Makes record_block close the window from within its first event line. The script has a
    // second section for the same window, whose line "/again" must not run.
    close_on_run = h;
    post_and_pump(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
    EXPECT_EQ(win_find_by_hwnd(h), nullptr);
    // Two sections hold the event, but the search stopped with the window.
    EXPECT_EQ(runs, std::vector<std::string>{"@closing|/close|-"});
    EXPECT_EQ(mouse_event_x, -1);
    EXPECT_EQ(mouse_event_y, -1);
    remote_unload_file(second, 1);
}

TEST_F(MouseClicks, PictureWindowMovesFireOncePerPositionAndLeavingFiresLeave)
{
    Window *pic = picture("@moves");
    ASSERT_NE(nullptr, pic);
    const HWND h = pic->hwnd;
    // Two moves to 20,20 count as one and the move to 21,20 as another, so three messages give two
    // events.
    post_and_pump(h, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
    post_and_pump(h, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
    post_and_pump(h, WM_MOUSEMOVE, 0, MAKELPARAM(21, 20));
    EXPECT_EQ(runs, (std::vector<std::string>{"@moves|/echo mouse|-", "@moves|/echo mouse|-"}));
    pic = win_find_by_hwnd(h);
    ASSERT_TRUE(pic);
    // This flag is what the leave check works from: set by the first move, cleared when leave has
    // fired.
    EXPECT_EQ(pic->mouseInside, 1);
    // The pointer is elsewhere: the frame's next tick fires leave and stops the timer.
    SetCursorPos(1000, 760);
    runs.clear();
    leave_ticks = 0;
    leave_ticks_run = true;
    // Waits at most 2 seconds for the frame's timer, so a missing tick fails the checks below
    // instead of hanging.
    const DWORD end = GetTickCount() + 2000;
    while (runs.empty() && (int)(end - GetTickCount()) > 0)
        pump_for(10);
    EXPECT_EQ(runs, std::vector<std::string>{"@moves|/echo leave|-"});
    EXPECT_EQ(leave_ticks, 1);
    EXPECT_EQ(win_find_by_hwnd(h)->mouseInside, 0);
    // Long enough for further ticks to come if the timer were still running; the count staying at
    // 1 shows that it stopped.
    pump_for(200);
    leave_ticks_run = false;
    EXPECT_EQ(leave_ticks, 1);
    // With tracking over, a direct check fires nothing: runs keeps the one leave.
    custom_check_mouse_leave();
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(mouse_event_x, -1);
}

// The checks are called directly, with the frame's own ticks switched off, so the number of leave
// events equals the number of calls made with the button held.
TEST_F(MouseClicks, DraggingOutOfAPictureWindowFiresLeaveOnEveryTickUntilRelease)
{
    Window *pic = picture("@drag");
    ASSERT_NE(nullptr, pic);
    const HWND h = pic->hwnd;
    {
        // The leave check must see the button as down while the pointer is outside; when this
        // object goes at the end of the block the button counts as released.
        HeldKeys button({VK_LBUTTON});
        post_and_pump(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 20));
        SetCursorPos(1000, 760);
        runs.clear();
        custom_check_mouse_leave();
        custom_check_mouse_leave();
        EXPECT_EQ(runs.size(), 2u);
    }
    // Released: the last leave, then tracking ends.
    runs.clear();
    // The first call after the release fires leave a last time and ends the tracking, so the
    // second finds nothing to do and one event remains.
    custom_check_mouse_leave();
    custom_check_mouse_leave();
    EXPECT_EQ(runs, std::vector<std::string>{"@drag|/echo leave|-"});
}

TEST_F(MouseClicks, ASelectionStartsAtTheThresholdDistanceOrMoveCount)
{
    Window *chan = shown("#sel", WIN_KIND_CHANNEL);
    ASSERT_NE(nullptr, chan);
    win_print_line(chan->hwnd, "some text to select", 1);
    const HWND h = chan->hwnd;
    const LPARAM at = centre_of(h, chan->paneHwnd);
    // The cast to short keeps the sign, since a packed coordinate can be negative.
    const int x = (short)LOWORD(at), y = (short)HIWORD(at);
    // The limit is 5 for both rules. By distance, 4 is too short, 5 is enough, and 3,4 is enough
    // because 9 + 16 = 25. By count, four moves that stay 1 pixel away are too few and the fifth
    // starts the selection, though the pointer is no farther off.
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
        trace_notes_clear();
        win_on_lbutton_down(h, MK_LBUTTON, at);
        // Set after the press, so that this is the value the following moves are measured against,
        // whatever the press or the system's setting gave.
        mouse_drag_threshold = 5;
        ASSERT_EQ(mouse_select_window, h);
        for (auto m : c.moves)
            win_on_mouse_move(h, MK_LBUTTON, MAKELPARAM(x + m.first, y + m.second));
        EXPECT_EQ(textsel_drag_window == win_find_by_hwnd(h), c.starts) << c.moves.size() << " " << c.moves[0].first;
        // Ends the drag, so the next case begins without a selection in progress.
        win_on_lbutton_up(h, at);
        EXPECT_EQ(textsel_drag_window, nullptr);
    }
}

// An auto-hidden nick list comes back when the pointer moves into its hot zone over the
// window's text (the top third of the list's height on its side), and not elsewhere.
TEST_F(MouseClicks, AnAutoHiddenNickListComesBackWhenThePointerReachesItsHotZone)
{
    // The pointer goes back where it was: later tests read it.
    POINT saved_pointer;
    GetCursorPos(&saved_pointer);
    // Restores the pointer in a destructor, because a failed assertion returns from the test early
    // and would skip a plain call at the end.
    struct Restore {
        POINT at;
        ~Restore() { SetCursorPos(at.x, at.y); }
    } restore{saved_pointer};
    Window *chan = shown("#hover", WIN_KIND_CHANNEL);
    ASSERT_NE(nullptr, chan);
    ASSERT_NE(nullptr, chan->listHwnd);
    nicklist_panel_layout(chan, 0);  // laid out with the list on the right
    chan->nickListOpt1 = 1;
    nicklist_panel_layout(chan, 0);  // the same with auto-hide: hidden
    pump();
    ASSERT_EQ(0, chan->nickListSide);
    ASSERT_FALSE(IsWindowVisible(chan->listHwnd));
    RECT client;
    GetClientRect(chan->hwnd, &client);
    // Moves the real pointer as well as passing the point to the handler, so code that asks the
    // system for the position gets the same answer as the message gives.
    auto move_to = [&](int x, int y) {
        POINT screen = {x, y};
        ClientToScreen(chan->hwnd, &screen);
        SetCursorPos(screen.x, screen.y);
        win_on_mouse_move(chan->hwnd, 0, MAKELPARAM(x, y));
        pump();
    };
    move_to(client.right / 4, client.bottom / 2);
    EXPECT_FALSE(IsWindowVisible(chan->listHwnd));
    // 6 pixels from the right edge and 6 from the top lies on the list's side and within its top
    // third. The earlier point, a quarter across and halfway down, meets neither condition.
    move_to(client.right - 6, 6);
    EXPECT_TRUE(IsWindowVisible(chan->listHwnd));
    chan = win_find_by_hwnd(chan->hwnd);
    ASSERT_NE(nullptr, chan);
    chan->nickListOpt1 = 0;
    nicklist_panel_layout(chan, 0);
    // The timer and the flag that says it runs are reset together; a flag left set would claim a
    // timer that no longer exists.
    KillTimer(app_frame_hwnd, TIMER_NICKLIST_PANEL);
    nicklist_panel_timer_on = 0;
}

TEST_F(MouseClicks, HotlinksOnDoubleClick)
{
    Window *status = shown("Status Window", WIN_KIND_STATUS);
    ASSERT_NE(nullptr, status);
    conn->status_window = status->hwnd;
    Window *chan = shown("#chan", WIN_KIND_CHANNEL);
    ASSERT_TRUE(chan && chan->listHwnd);
    struct Case {
        const char *line, *word;
        std::vector<std::string> runs;
        const char *url;
    } cases[] = {
        {"(see #help)", "#help)", {"Status Window|/join #help|-|0"}, nullptr},
        {"go #help, now", "#help,", {"Status Window|/join #help|-|0"}, nullptr},
        {"x #$read(x) y", "#$read(x)", {"Status Window|/join #$read(x)|-|0"}, nullptr},
        {"at www.example now", "www.example", {"#chan|/channel|-|1"}, nullptr},
        {"at www.example.com. now", "www.example.com.", {}, "www.example.com"},
        {"mail bob@example.com now", "bob@example.com", {"#chan|/channel|-|1"}, nullptr},
        // A member's nick in brackets: the nick-list command with the nick.
        {"hello <Bob> there", "<Bob>", {"#chan|/query $$1|bob|1"}, nullptr},
        {"hello <Carol> there", "<Carol>", {"#chan|/channel|-|1"}, nullptr},
    };
    // Makes bob a member, so "<Bob>" counts as a nick and is passed on as the list spells it.
    // Carol is not in the list, and the same form falls back to the channel's command.
    ASSERT_EQ(nicklist_update("bob", chan, NICK_ADD, 1), 1);
    UrlOpenRecord opened;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        runs.clear();
        trace_notes_clear();
        // on_word measures the last printed line, so each case prints its line just before the
        // click.
        win_print_line(chan->hwnd, c.line, 1);
        post_and_pump(chan->hwnd, WM_LBUTTONDBLCLK, 0, on_word(chan, c.word));
        EXPECT_EQ(runs, c.runs);
        if (c.url) {
            ASSERT_EQ(opened.shell.size(), 1u);
            EXPECT_NE(opened.shell[0].find(c.url), std::string::npos) << opened.shell[0];
        } else {
            EXPECT_TRUE(opened.shell.empty());
        }
        opened.clear();
    }
    // An address is a link with Shift held.
    runs.clear();
    trace_notes_clear();
    win_print_line(chan->hwnd, "mail bob@example.com now", 1);
    {
        HeldKeys shift({VK_SHIFT});
        EXPECT_EQ(win_on_text_dblclick(chan->hwnd, on_word(chan, "bob@example.com")), 1);
    }
    EXPECT_EQ(opened.shell, std::vector<std::string>{"-|mailto:bob@example.com|"});
    EXPECT_TRUE(runs.empty());
    // Hotlinks off: only with Shift.
    option_set(OPT_HOTLINKS_ON, 0);
    // The same word is clicked with and without Shift: with the option off, the plain click runs
    // the channel's command and only the Shift click joins.
    runs.clear();
    win_print_line(chan->hwnd, "(see #help)", 1);
    post_and_pump(chan->hwnd, WM_LBUTTONDBLCLK, 0, on_word(chan, "#help)"));
    EXPECT_EQ(runs, std::vector<std::string>{"#chan|/channel|-|1"});
    runs.clear();
    {
        HeldKeys shift({VK_SHIFT});
        win_on_text_dblclick(chan->hwnd, on_word(chan, "#help)"));
    }
    EXPECT_EQ(runs, std::vector<std::string>{"Status Window|/join #help|-|0"});
    option_set(OPT_HOTLINKS_ON, 1);
}

std::string clipboard_now()
{
    std::string out = "<none>";
    if (!OpenClipboard(nullptr))
        return out;
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
        out = (const char *)GlobalLock(h);
        GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
}

TEST_F(MouseClicks, DraggingCopiesTheSelectionByPostedMessages)
{
    Window *chan = shown("#copy", WIN_KIND_CHANNEL);
    ASSERT_NE(nullptr, chan);
    const HWND h = chan->hwnd;
    // The literal is split after the colour code because a hex escape takes all hex digits that
    // follow: "\x034b" would swallow the 4 and the b of bold.
    win_print_line(h, "\x02\x03" "4bold red words", 1);
    const LPARAM from = on_word(chan, "red"), to = on_word(chan, "words");
    // Moves in steps of 3 pixels from press to release, as a hand would, so the threshold is
    // passed on the way and the selection follows the pointer. It only drags to the right: with b
    // left of a, no move is sent.
    auto drag = [&](LPARAM a, LPARAM b) {
        post_and_pump(h, WM_LBUTTONDOWN, MK_LBUTTON, a);
        mouse_drag_threshold = 5;
        for (int x = (short)LOWORD(a); x <= (short)LOWORD(b); x += 3)
            post_and_pump(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, HIWORD(b)));
        post_and_pump(h, WM_LBUTTONUP, 0, b);
    };
    put_text_on_clipboard("before");
    // on_word gives the first letter of "words"; 30 pixels more take the selection into the word.
    drag(from - 0, MAKELPARAM((short)LOWORD(to) + 30, HIWORD(to)));
    std::string copied = clipboard_now();
    EXPECT_NE(copied.find("red"), std::string::npos) << copied;
    EXPECT_EQ(copied.find('\x02'), std::string::npos) << copied;  // plain without Ctrl
    EXPECT_EQ(textsel_drag_window, nullptr);
    // A press and release at one place copies nothing.
    put_text_on_clipboard("kept");
    post_and_pump(h, WM_LBUTTONDOWN, MK_LBUTTON, from);
    post_and_pump(h, WM_LBUTTONUP, 0, from);
    EXPECT_EQ(clipboard_now(), "kept");
}

TEST_F(MouseClicks, AWrappedLineIsCopiedAsOneLineOrPieceByPieceWithShift)
{
    Window *chan = shown("#wrap", WIN_KIND_CHANNEL);
    ASSERT_TRUE(chan && chan->paneHwnd);
    const HWND h = chan->hwnd;
    std::string text;
    // Builds words until the text is at least 90 characters long, enough to take two rows in this
    // window; the assertion below checks that it is exactly two.
    for (int i = 0; text.size() < 90; ++i)
        text += "word" + std::to_string(i) + " ";
    text += "\x02" "last";
    print_opts.indent = 3;
    win_print_line(h, text.c_str(), 1);
    chan = win_find_by_hwnd(h);
    // Two pieces at the bottom of the pane: the continuation carries its indent.
    ASSERT_TRUE(chan->lines && chan->lines->next && !chan->lines->next->next) << chan->lines->text;
    // Copied as strings, because the drags below pump messages and the line records should not be
    // relied on across them.
    const std::string first = chan->lines->text, second = chan->lines->next->text;
    ASSERT_EQ(second.substr(0, 3), "   ");
    RECT pane;
    GetClientRect(chan->paneHwnd, &pane);
    const int lh = chan->lineHeight;
    // from lies in the next to last row and to in the last. With a pane 300 high and rows of 16
    // the heights are 300 - 32 - 1 + 8 = 275 and 300 - 16 - 1 + 8 = 291.
    POINT from = {3, pane.bottom - 2 * lh - 1 + lh / 2}, to = {pane.right - 4, pane.bottom - lh - 1 + lh / 2};
    MapWindowPoints(chan->paneHwnd, h, &from, 1);
    MapWindowPoints(chan->paneHwnd, h, &to, 1);
    // Resets the clipboard, drags in six equal steps from the start of the first row to the end of
    // the second and returns what was copied. A drag that copies nothing gives "before".
    auto drag = [&] {
        put_text_on_clipboard("before");
        post_and_pump(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        mouse_drag_threshold = 5;
        for (int step = 1; step <= 6; ++step)
            post_and_pump(h, WM_MOUSEMOVE, MK_LBUTTON,
                          MAKELPARAM(from.x + (to.x - from.x) * step / 6, from.y + (to.y - from.y) * step / 6));
        post_and_pump(h, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
        return clipboard_now();
    };
    // Without keys the wrap leaves no trace: the result is the printed text as one line, less the
    // bold code.
    std::string plain = text;
    plain.erase(plain.find('\x02'), 1);
    EXPECT_EQ(drag(), plain);
    {
        HeldKeys shift({VK_SHIFT});
        // With Shift each row is a line of its own, joined by a line break, and the three spaces
        // of indent that wrapping added are left out.
        std::string pieces = first + "\r\n" + second.substr(3);
        pieces.erase(pieces.find('\x02'), 1);
        EXPECT_EQ(drag(), pieces);
    }
    {
        // With Ctrl the codes stay, and a plain code ends the copy.
        HeldKeys ctrl({VK_CONTROL});
        EXPECT_EQ(drag(), text + "\x0f");
    }
}

TEST_F(MouseClicks, LinesPrintedDuringADragFromTheEndAreScrolledIntoViewWhenItEnds)
{
    Window *chan = shown("#scroll", WIN_KIND_CHANNEL);
    ASSERT_NE(nullptr, chan);
    const HWND h = chan->hwnd;
    // 80 lines are more than the pane can show, so there is something to scroll; the assertion
    // after the loop makes sure the view starts at the end, since only then should it return
    // there.
    for (int i = 0; i < 80; ++i)
        win_print_line(h, ("line " + std::to_string(i)).c_str(), 1);
    chan = win_find_by_hwnd(h);
    ASSERT_EQ(chan->scrollPos, chan->scrollMax);
    const LPARAM at = centre_of(h, chan->paneHwnd);
    post_and_pump(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
    mouse_drag_threshold = 5;
    // 20 pixels is well past the threshold of 5, so this single move starts the selection.
    post_and_pump(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((short)LOWORD(at) + 20, HIWORD(at)));
    ASSERT_EQ(textsel_drag_window, win_find_by_hwnd(h));
    // While the drag lasts the view stays where the user is selecting.
    for (int i = 0; i < 5; ++i)
        win_print_line(h, ("later " + std::to_string(i)).c_str(), 1);
    chan = win_find_by_hwnd(h);
    // The new lines raised scrollMax while scrollPos stayed, so the view is now behind the end
    // until the button is released.
    EXPECT_LT(chan->scrollPos, chan->scrollMax);
    post_and_pump(h, WM_LBUTTONUP, 0, MAKELPARAM((short)LOWORD(at) + 20, HIWORD(at)));
    chan = win_find_by_hwnd(h);
    EXPECT_EQ(textsel_drag_window, nullptr);
    EXPECT_EQ(chan->scrollPos, chan->scrollMax);
}

TEST_F(MouseClicks, WordsAfterUtf8TextAreFoundWhereTheyShow)
{
    Window *status = shown("Status Window", WIN_KIND_STATUS);
    ASSERT_NE(nullptr, status);
    conn->status_window = status->hwnd;
    Window *chan = shown("#utf", WIN_KIND_CHANNEL);
    ASSERT_NE(nullptr, chan);
    // A global setting, so the old value is kept and put back at the end for the tests that
    // follow.
    const int saved = g_lang_utf;
    g_lang_utf = 1;
    // Ten two-byte letters before the word: measured as bytes they would be twice as many.
    const std::string before = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 ";
    win_print_line(chan->hwnd, (before + "#help now").c_str(), 1);
    pump();
    HDC dc = GetDC(chan->paneHwnd);
    HGDIOBJ old = chan->font ? SelectObject(dc, chan->font) : nullptr;
    SIZE prefix{}, letter{};
    // on_word measures with the byte functions and would miss here, so the prefix is measured as
    // wide text: ten letters and a space are 11 characters, but 21 bytes in UTF-8.
    GetTextExtentPoint32W(dc, L"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9 ", 11, &prefix);
    GetTextExtentPoint32W(dc, L"#", 1, &letter);
    if (old)
        SelectObject(dc, old);
    ReleaseDC(chan->paneHwnd, dc);
    RECT pane;
    GetClientRect(chan->paneHwnd, &pane);
    const int lh = chan->lineHeight;
    POINT pt = {2 + prefix.cx + letter.cx / 2, pane.bottom - lh - 1 + lh / 2};
    MapWindowPoints(chan->paneHwnd, chan->hwnd, &pt, 1);
    // The join proves that the click was matched to the text as drawn; a byte-wise measure would
    // place "#help" farther right than this point.
    post_and_pump(chan->hwnd, WM_LBUTTONDBLCLK, 0, MAKELPARAM(pt.x, pt.y));
    EXPECT_EQ(runs, std::vector<std::string>{"Status Window|/join #help|-|0"});
    g_lang_utf = saved;
}

}  // namespace
