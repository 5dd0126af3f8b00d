// Edit boxes in real windows: submitting, history, the second edit box, control codes, the
// edit control operations, keys, completion, finding and saving the buffer. The runner, the
// events and the aliases are stand-ins read through their notes.
#include <gtest/gtest.h>

#include <windows.h>
#include <richedit.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/process.h"
#include "support/picker_fake.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/trace.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/ask.h"
#include "display/colour.h"
#include "display/colourdlg.h"
#include "display/editbox.h"
#include "display/editctl.h"
#include "display/findtext.h"
#include "display/language_options.h"
#include "display/marker.h"
#include "display/nicklist.h"
#include "display/tabcomp.h"
#include "events/scripts.h"
#include "events/services.h"
#include "script/commands.h"
#include "script/records.h"
#include "script/services.h"
#include "app/keys.h"
#include "app/services.h"
#include "app/winservices.h"
#include "app/child_fixture.h"
#include "support/clipboard_text.h"
#include "core/temp_name.h"

namespace {

// The key message that key_handle posts to a window, with the key code in wParam. The tests use it
// both ways: they send it themselves to act as a key press, and they look for it in the queue to
// see whether a key became a program key.
constexpr UINT MSG_KEY = 0x8040;

// The tab belongs to the prefix, so a note whose name merely begins with the asked name is not
// taken. Only the part after the tab is returned, and the notes keep the order in which they were
// made.
std::vector<std::string> notes_of(const char *name)
{
    std::vector<std::string> out;
    const std::string prefix = std::string(name) + "\t";
    for (const std::string &n : trace_notes())
        if (n.compare(0, prefix.size(), prefix) == 0)
            out.push_back(n.substr(prefix.size()));
    return out;
}

// What the command runner did with each line: "say|text" for a line sent as a message,
// "cmd|name" for a command (an unbuilt one, or any when handlers are noted instead of run).
std::vector<std::string> runs()
{
    // The numbers below are the lengths of the note names with their tab: 8 for "win_say", 18 for
    // "cmd_not_available" and 12 for "run_handler". A note "win_say", tab, "one" becomes
    // "say|one". A name changed here needs its length changed in both places, or the text comes
    // out shifted.
    std::vector<std::string> out;
    for (const std::string &n : trace_notes()) {
        if (n.compare(0, 8, "win_say\t") == 0)
            out.push_back("say|" + n.substr(8));
        else if (n.compare(0, 18, "cmd_not_available\t") == 0)
            out.push_back("cmd|" + n.substr(18));
        else if (n.compare(0, 12, "run_handler\t") == 0)
            out.push_back("cmd|" + n.substr(12));
    }
    return out;
}

// Built-in commands are noted by name instead of run: the test asks which command a
// submission became, not what the command then does.
void note_handlers()
{
    // Returning 1 stands for a command that has been dealt with. The first word is the command
    // name without its slash, so "/me waves" shows up in runs() as "cmd|me".
    script_hooks.run_handler = [](const CommandEntry *, CommandContext *cmd) {
        trace_note("run_handler", cmd->words[0]);
        return 1;
    };
}

// The texts with which INPUT events were fired. Such a note is the event name and the text with a
// tab between, so the 6 characters cut off are "INPUT" and its tab. Other events noted under the
// same function are left out.
std::vector<std::string> inputs()
{
    std::vector<std::string> out;
    for (const std::string &n : notes_of("event_fire_text"))
        if (n.compare(0, 6, "INPUT\t") == 0)
            out.push_back(n.substr(6));
    return out;
}

// Reads a box back through the program's own function, whichever kind of control it is. The buffer
// has room for twenty lines, because some tests read back texts of 5,000 bytes and more in one
// piece.
std::string box(HWND edit)
{
    char text[BUF_LINE * 20];
    edit_get_text(edit, EDIT_KIND_DETECT, text, sizeof text);
    return text;
}

// The caret goes to the end, as it would be after typing the text. Completion and control codes
// work at the caret, so a test that wants another place sets the selection after this call.
void put(HWND edit, const char *text)
{
    edit_set_text(edit, EDIT_KIND_DETECT, text);
    edit_set_selection(edit, EDIT_KIND_DETECT, EDIT_POS_END, EDIT_POS_END);
}

// The start of the selection, which is the caret when nothing is selected. The end is not asked
// for. A rich box in a UTF-8 window counts characters here and a plain box counts bytes.
int caret(HWND edit)
{
    int start = 0;
    edit_get_selection(edit, EDIT_KIND_DETECT, &start, nullptr);
    return start;
}

// The fixture beneath every suite here. before_frame gives the connection a nick, rank symbols and
// channel types, and turns event notes on. typing_window then makes a window with the focus in its
// edit box, and TearDown closes and frees what the tests left on globals and on the connection.
class EditBoxes : public ChildFrame {
protected:
    EditBoxes() : ChildFrame("EditBoxTestFrame", "editbox") {}

    void before_frame() override
    {
        std::strcpy(conn->nick, "me");
        std::strcpy(conn->prefix_symbols, "@%+");
        // Parallel to prefix_symbols: index 0 is @ with 8, index 1 is % with 4, index 2 is + with
        // 2. The tests of the second box pass these same bits as a nick's rank, so the two arrays
        // have to keep the same order.
        conn->prefix_bits[0] = 8;
        conn->prefix_bits[1] = 4;
        conn->prefix_bits[2] = 2;
        std::strcpy(conn->chantypes_text, "#&");
        remote_events_on = 1;
        picker_fake_answer(0);
        trace_notes_clear();
        // The last line sent is shared by all windows and outlives a test. Without this, "/!" in a
        // test that has sent nothing yet would recall a line from an earlier test instead of
        // giving the error signal.
        editbox_free_last_line();
        event_trace_set(1);
    }

    void TearDown() override
    {
        event_trace_set(0);
        picker_fake_answer(0);
        // A test may end with the find dialog still open. It is destroyed while its frame and
        // connection still exist, so the base TearDown has to come last, after the recent targets
        // have been freed from the connection as well.
        if (find_window_dialog)
            DestroyWindow(find_window_dialog);
        list_free(&conn->recent_targets[0]);
        list_free(&conn->recent_targets[1]);
        ChildFrame::TearDown();
    }

    // Makes a window, puts the focus in its edit box and clears the notes, so that a test sees
    // only what it causes itself. The result may be null, which callers check before use. Because
    // the notes go, making a second window halfway through a test also starts a fresh record.
    Window *typing_window(const char *name = "#test", int kind = WIN_KIND_CHANNEL)
    {
        Window *w = create(name, kind, kind == WIN_KIND_QUERY ? 1 : 0);
        if (w && w->editHwnd)
            SetFocus(w->editHwnd);
        trace_notes_clear();
        return w;
    }

    // Puts rows straight into the list control, bypassing the program's nick list code. A rank
    // symbol is therefore simply the first character of a row, as in "@bob".
    void fill_list(Window *w, std::initializer_list<const char *> rows)
    {
        SendMessageA(w->listHwnd, LB_RESETCONTENT, 0, 0);
        for (const char *r : rows)
            SendMessageA(w->listHwnd, LB_ADDSTRING, 0, (LPARAM)r);
    }
};

// Flags 1 without a key submits line by line, as a paste does, while flags 5 with Enter joins the
// lines: "a", break, "b" is sent once as "ab". Keys 3 is Ctrl+Enter, which sends a text with a
// leading slash as a message instead of running it. Blank lines are neither sent nor reported as
// input.
TEST_F(EditBoxes, SubmitSendsEachLineWithItsMode)
{
    Window *w = typing_window();
    ASSERT_NE(nullptr, w);
    ASSERT_EQ(GetFocus(), w->editHwnd);
    HWND e = w->editHwnd;
    struct Case {
        const char *what, *text;
        int flags, keys;
        std::vector<std::string> runs, inputs;
    } cases[] = {
        {"paste", "one\r\ntwo\r\nthree", 1, 0, {"say|one", "say|two", "say|three"}, {"one", "two", "three"}},
        {"enter joins", "a\r\nb", 5, 1, {"say|ab"}, {"ab"}},
        {"ctrl+enter", "/join #x", 5, 3, {"say|/join #x"}, {"/join #x"}},
        {"blank lines", "\r\n\r\nx\r\n", 1, 0, {"say|x"}, {"x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        put(e, c.text);
        // Cleared after the text is put in and before it is submitted, so the notes compared below
        // come from this submission alone.
        trace_notes_clear();
        EXPECT_EQ(1, editbox_submit(w->hwnd, e, c.flags, c.keys));
        EXPECT_EQ(c.runs, runs());
        EXPECT_EQ(c.inputs, inputs());
        EXPECT_EQ("", box(e));
        // Both are global states that hold only during a submission. Left set, they would make the
        // next one behave as a Ctrl+Enter or a paste.
        EXPECT_EQ(0, editbox_ctrl_enter);
        EXPECT_EQ(0, editbox_in_paste);
    }
    // The blank lines after "x" in the last case do not replace it as the last line sent.
    EXPECT_STREQ("x", editbox_last_line());
}

TEST_F(EditBoxes, HaltedLongAndSpecialTexts)
{
    Window *w = typing_window();
    ASSERT_NE(nullptr, w);
    HWND e = w->editHwnd;

    // "/!" before anything was sent: an error, nothing run.
    beeps = 0;
    // This has to come before any successful submission in the test, since a sent line would give
    // "/!" something to recall.
    put(e, "/!");
    EXPECT_EQ(1, editbox_submit(w->hwnd, e, 5, 1));
    EXPECT_TRUE(runs().empty());
    EXPECT_EQ(1, beeps);

    // Halts the INPUT event the way a script would. The event is still noted, so "hi" appears
    // among the inputs, but nothing is run. That list holds "hi" alone, which also shows that the
    // refused "/!" fired no INPUT event. The hook is global and is taken off straight after the
    // submission.
    event_test_halt = [](const char *name) { return strcmp(name, "INPUT") == 0 ? 1 : 0; };
    put(e, "hi");
    editbox_submit(w->hwnd, e, 5, 1);
    event_test_halt = nullptr;
    EXPECT_EQ(std::vector<std::string>{"hi"}, inputs());
    EXPECT_TRUE(runs().empty());

    trace_notes_clear();
    put(e, std::string(5000, 'x').c_str());
    // A plain edit control keeps what it was given.
    if (box(e).size() == 5000) {
        editbox_submit(w->hwnd, e, 5, 1);
        // One line is cut to 4,150 bytes before it is sent: of the 5,000 characters put in, the
        // first 4,150 go out and the rest are dropped, not sent as a second message.
        EXPECT_EQ(std::vector<std::string>{"say|" + std::string(4150, 'x')}, runs());
    }

    // "/" recalls the previous history line; "/!" the last line sent anywhere.
    put(e, "older");
    editbox_submit(w->hwnd, e, 5, 1);
    trace_notes_clear();
    put(e, "/");
    // A recall counts as handled, so 1 comes back, but it only fills the box for the user to edit.
    // Since the notes were cleared after "older" was sent, the empty run list below covers both
    // "/" and "/!".
    EXPECT_EQ(1, editbox_submit(w->hwnd, e, 5, 1));
    EXPECT_EQ("older", box(e));
    put(e, "/!\r\n");
    // The same recall by way of a text ending in a line break, submitted as a paste. The break is
    // not part of what is compared, so "/!" is still recognised.
    EXPECT_EQ(1, editbox_submit(w->hwnd, e, 1, 0));
    EXPECT_EQ("older", box(e));
    EXPECT_TRUE(runs().empty());

    // A hidden window drops the text unless flag 8 is given.
    ShowWindow(w->hwnd, SW_HIDE);
    put(e, "dropped");
    editbox_submit(w->hwnd, e, 5, 1);
    EXPECT_TRUE(runs().empty());
    put(e, "kept");
    // 9 is flag 8 together with flag 1. The same hidden window that dropped the text a moment ago
    // now sends it.
    editbox_submit(w->hwnd, e, 9, 1);
    EXPECT_EQ(std::vector<std::string>{"say|kept"}, runs());
}

// The return value tells the caller what became of Alt+Enter: 2 when a break was put in, 0 when
// the box is empty and 1 when the box has a single line. In the last case the text is still there
// afterwards, because the submitting is left to the caller.
TEST_F(EditBoxes, AltEnterBreaksTheLineInAMultiLineBox)
{
    Window *w = typing_window();
    ASSERT_NE(nullptr, w);
    HWND e = w->editHwnd;
    w->editMultiline = 1;
    put(e, "abcd");
    // The caret goes between "b" and "c", so the break has to land there and not at the end:
    // "abcd" becomes "ab", break, "cd".
    edit_set_selection(e, w->editRich, 2, 2);
    EXPECT_EQ(2, editbox_submit(w->hwnd, e, 2, 1));
    EXPECT_EQ("ab\r\ncd", box(e));
    put(e, "");
    EXPECT_EQ(0, editbox_submit(w->hwnd, e, 2, 1));
    // A one-line box: the hook then submits.
    w->editMultiline = 0;
    put(e, "one");
    EXPECT_EQ(1, editbox_submit(w->hwnd, e, 2, 1));
    EXPECT_EQ("one", box(e));
}

// With "a" and "b" sent and "x" typed, Up gives "b", then "a", then "a" again with a beep because
// nothing is older. Down gives "b", then the unsent "x", which was kept, and then an empty box.
// One more Down beeps, having nowhere to go.
TEST_F(EditBoxes, UpAndDownRecallTheBoxHistory)
{
    Window *w = typing_window();
    ASSERT_NE(nullptr, w);
    HWND e = w->editHwnd;
    for (const char *t : {"a", "b"}) {
        put(e, t);
        editbox_submit(w->hwnd, e, 5, 1);
    }
    put(e, "x");
    beeps = 0;
    std::vector<std::string> seen;
    for (WPARAM key : {VK_UP, VK_UP, VK_UP, VK_DOWN, VK_DOWN, VK_DOWN}) {
        SendMessageA(w->hwnd, MSG_KEY, key, 0);
        seen.push_back(box(e));
    }
    EXPECT_EQ((std::vector<std::string>{"b", "a", "a", "b", "x", ""}), seen);
    EXPECT_EQ(1, beeps);
    SendMessageA(w->hwnd, MSG_KEY, VK_DOWN, 0);
    EXPECT_EQ(2, beeps);
}

// Text the program puts into the box is not typing: a multi-line text is not submitted and
// completion keeps its state; the same text pasted by the user is submitted.
TEST_F(EditBoxes, ProgramSetTextIsNotTyping)
{
    Window *w = typing_window();
    ASSERT_NE(nullptr, w);
    HWND e = w->editHwnd;
    // A completion in progress, set by hand: "al" is the pattern being completed and the flag says
    // a /msg line came from Tab. Typing would reset them, so finding them unchanged shows that the
    // text was not taken as typing.
    std::strcpy(conn->tab_pattern, "al");
    conn->tab_cycled_msg = 1;
    {
        // Marks changes to the box as the program's own for as long as it lives. The braces end it
        // straight after the replacement, because the message sent without it further down must
        // count as the user's.
        EditGuard guard;
        SendMessageA(e, EM_REPLACESEL, TRUE, (LPARAM) "first\r\nsecond");
    }
    EXPECT_TRUE(runs().empty());
    EXPECT_STREQ("al", conn->tab_pattern);
    EXPECT_EQ(1, conn->tab_cycled_msg);
    EXPECT_EQ("first\r\nsecond", box(e));
    // Completion setting the box keeps its own state.
    put(e, "");
    // The order matters: the target has to be known and the old state dropped before completing,
    // so that the empty box starts a new round and offers "/msg zed ".
    tabcomp_add_target("zed", 1, conn);
    tabcomp_reset(conn);
    tabcomp_complete(w->hwnd);
    EXPECT_EQ("/msg zed ", box(e));
    EXPECT_EQ(1, conn->tab_cycled_msg);

    put(e, "");
    w->editMultiline = 0;
    SetFocus(e);
    // The same message as above but without the guard, and in a one-line box. Both lines are
    // submitted in order and the completion state is reset.
    SendMessageA(e, EM_REPLACESEL, TRUE, (LPARAM) "first\r\nsecond");
    EXPECT_EQ((std::vector<std::string>{"say|first", "say|second"}), runs());
    EXPECT_EQ(0, conn->tab_cycled_msg);
}

TEST_F(EditBoxes, SecondBoxRunsItsCommand)
{
    // Written before the window is made, since the window takes its second box settings when it is
    // created. The fields are: enabled, shown only with a mode (0 here, so the box is there
    // without any rank), the modes, the command placed in the box, and a last switch.
    ini_write("editbox", "#c", "1,0,\"@\",\"/onotice\",1", settings_main_file);
    Window *w = typing_window("#c");
    ASSERT_NE(nullptr, w);
    ASSERT_NE(nullptr, w->edit2Hwnd);
    HWND e = w->edit2Hwnd;
    EXPECT_EQ("/onotice ", box(e));
    SetFocus(e);
    note_handlers();
    struct Case {
        const char *text;
        int keys;
        const char *run, *input;
    } cases[] = {
        {"hello", 1, "cmd|onotice", "hello"},
        {"/me waves", 1, "cmd|me", "/me waves"},
        {"/me waves", 3, "cmd|onotice", "/me waves"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        put(e, c.text);
        trace_notes_clear();
        editbox_submit(w->hwnd, e, 5, c.keys);
        EXPECT_EQ(std::vector<std::string>{c.run}, runs());
        EXPECT_EQ(std::vector<std::string>{c.input}, inputs());
        // After each submission the box is not left empty but gets its command back, with the
        // blank after it, ready for the next text.
        EXPECT_EQ("/onotice ", box(e));
    }
    // Three submissions leave two entries, because "/me waves" sent twice in a row is kept once.
    // The first box has a history of its own, which stays empty.
    EXPECT_EQ(2, list_count(w->history2));
    EXPECT_EQ(0, list_count(w->history));
}

// The "default" entry serves channels that have no entry of their own. The window takes over the
// settings at once, so edit2Enabled is 1 for every case, but the box itself waits until the own
// nick holds one of the listed modes.
TEST_F(EditBoxes, DefaultSecondBoxFollowsTheOwnModes)
{
    ini_write("editbox", "default", "1,1,\"@%\",\"/onotice\",1", settings_main_file);
    // The own nick's rank bits in the channel (@ 8, % 4, + 2): only @ or % bring the box.
    struct Case {
        const char *channel;
        int rank, shown;
    } cases[] = {{"#plain", 0, 0}, {"#voiced", 2, 0}, {"#halfop", 4, 1}, {"#op", 8, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channel);
        Window *w = typing_window(c.channel);
        ASSERT_NE(nullptr, w);
        EXPECT_EQ(1, w->edit2Enabled);
        EXPECT_STREQ("@%", w->edit2Prefixes);
        EXPECT_EQ(nullptr, w->edit2Hwnd);
        if (c.rank)
            nicklist_update("me", w, NICK_ADD, c.rank);
        // Makes the boxes again, now that the nick is in the list with its rank. Rank 2 is +,
        // which "@%" does not name, so #voiced stays without a second box, while 4 (%) and 8 (@)
        // bring it.
        win_create_editbox(w, 0);
        EXPECT_EQ(c.shown == 1, w->edit2Hwnd != nullptr);
    }
}

// A box shown "when the user holds a mode" follows the server's MODE lines for the own nick:
// op brings it, deop takes it away, another nick's op changes nothing.
TEST_F(EditBoxes, SecondBoxFollowsTheOwnModesTheServerSets)
{
    ini_write("editbox", "default", "1,1,\"@%\",\"/onotice\",1", settings_main_file);
    // The mode letters in the order of the symbols set by the fixture: o is @, h is %, v is +. A
    // MODE line is turned into a rank through this pairing.
    std::strcpy(conn->prefix_modes, "ohv");
    Window *w = typing_window("#modes");
    ASSERT_NE(nullptr, w);
    // The rank 1 holds none of the bits 8, 4 and 2, so both nicks begin without a symbol and the
    // first check finds no second box.
    nicklist_update("me", w, NICK_ADD, 1);
    nicklist_update("bob", w, NICK_ADD, 1);
    win_create_editbox(w, 0);
    ASSERT_EQ(nullptr, w->edit2Hwnd);
    const struct {
        const char *line;
        bool shown;
    } steps[] = {
        {":srv MODE #modes +o bob", false},
        {":srv MODE #modes +o me", true},
        {":srv MODE #modes +v me", true},
        {":srv MODE #modes -o me", false},
        {":srv MODE #modes +h me", true},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.line);
        char text[BUF_LINE];
        // The line is copied into an array of its own, because the dispatcher takes a writable
        // buffer and the table holds constant texts.
        buf_copy(text, step.line);
        irc_dispatch_line(text, conn);
        // Looked up afresh after every line, so the check reads the record the program has for the
        // channel at that moment.
        w = win_find_by_name("#modes", conn);
        ASSERT_NE(nullptr, w);
        EXPECT_EQ(step.shown, w->edit2Hwnd != nullptr);
    }
}

// The second box's options dialog, run modally as the window menu runs it; a timer inside
// its loop plays the user.
struct Edit2DialogPlay {
    int set_default;
    int cancel;
    // Stays -1 until the timer has played its part, so a 1 afterwards also proves that the dialog
    // came up. The two fields above are filled by position in the table of cases, which fixes
    // their order.
    int modes_enabled = -1;
};
// A timer callback has no argument for user data, so the running case is reached through this
// pointer. It has to be set before the timer is started.
Edit2DialogPlay *edit2_play;

// Stops at the first window of the thread that has the system's dialog class and a control 102,
// which sets it apart from other dialogs. FALSE ends the enumeration with the handle stored. If
// none matches, the caller's handle stays null.
BOOL CALLBACK edit2_find_dialog(HWND hwnd, LPARAM out)
{
    char cls[16];
    if (GetClassNameA(hwnd, cls, sizeof cls) && !strcmp(cls, "#32770") && GetDlgItem(hwnd, 102)) {
        *(HWND *)out = hwnd;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK edit2_dialog_timer(HWND, UINT, UINT_PTR id, DWORD)
{
    // The dialog of this thread, whichever window is active; until it exists the timer goes on.
    HWND dlg = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), edit2_find_dialog, (LPARAM)&dlg);
    if (!dlg)
        return;
    // Stopped before anything is sent to the dialog, so that the playing happens once even if one
    // of the messages lets further timer messages through.
    KillTimer(nullptr, id);
    CheckDlgButton(dlg, 101, BST_CHECKED);
    SendDlgItemMessageA(dlg, 102, CB_SETCURSEL, 1, 0);
    // Setting a combo box's selection from code does not notify its parent. The notification is
    // sent by hand, and the state of field 103 is read only after it, because that is when the
    // dialog opens the field.
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(102, CBN_SELCHANGE), (LPARAM)GetDlgItem(dlg, 102));
    edit2_play->modes_enabled = IsWindowEnabled(GetDlgItem(dlg, 103)) ? 1 : 0;
    SetDlgItemTextA(dlg, 103, "@%,+");  // cut at a comma or quote
    SetDlgItemTextA(dlg, 104, "/onotice\"x");
    CheckDlgButton(dlg, 105, BST_CHECKED);
    CheckDlgButton(dlg, 106, edit2_play->set_default ? BST_CHECKED : BST_UNCHECKED);
    // Either answer ends the modal loop, which lets editbox_options_dialog return to the test.
    // Everything has to be filled in before this, since OK reads the fields.
    SendMessageA(dlg, WM_COMMAND, edit2_play->cancel ? IDCANCEL : IDOK, 0);
}

// The same entries are saved under the channel's name or, with "set as default" ticked, under
// "default" and not under the channel. From "@%,+" the part "@%" remains, and from the command
// everything before the quote. Cancel writes neither entry and leaves the window's settings alone.
TEST_F(EditBoxes, SecondBoxOptionsDialogSavesForTheChannelOrAsDefault)
{
    struct Case {
        Edit2DialogPlay play;
        const char *channel_value, *default_value;
        int enabled;
    } cases[] = {
        {{0, 0}, "1,1,\"@%\",\"/onotice\",1", "", 1},
        {{1, 0}, "", "1,1,\"@%\",\"/onotice\",1", 1},
        {{0, 1}, "", "", 0},  // Cancel changes nothing
    };
    int n = 0;
    for (Case &c : cases) {
        const std::string name = "#d" + std::to_string(n++);
        SCOPED_TRACE(name);
        // A null value removes the key. The second case writes a default, and the window of the
        // third would take it over and begin with its second box enabled.
        ini_write("editbox", "default", nullptr, settings_main_file);
        Window *w = typing_window(name.c_str());
        ASSERT_NE(nullptr, w);
        ASSERT_EQ(0, w->edit2Enabled);
        edit2_play = &c.play;
        // Started before the dialog is opened, since the call below does not return until the
        // dialog closes. The timer belongs to no window, so the dialog's own message loop delivers
        // it.
        SetTimer(nullptr, 0, 10, edit2_dialog_timer);
        c.play.modes_enabled = -1;
        editbox_options_dialog(w);  // through the modal runner, as the channel's menus open it
        EXPECT_EQ(1, c.play.modes_enabled);  // "When mode" opens the modes field
        char value[BUF_LINE];
        ini_read("editbox", name.c_str(), "", value, sizeof value, settings_main_file);
        EXPECT_STREQ(c.channel_value, value);
        ini_read("editbox", "default", "", value, sizeof value, settings_main_file);
        EXPECT_STREQ(c.default_value, value);
        // The dialog ran a message loop, during which a window could have gone, so the record is
        // checked before its fields are read.
        ASSERT_TRUE(win_is_live_record(w));
        EXPECT_EQ(c.enabled, w->edit2Enabled);
        if (c.enabled) {
            EXPECT_STREQ("@%", w->edit2Prefixes);
            EXPECT_STREQ("/onotice", w->edit2Text);
        }
    }
    ini_write("editbox", "default", nullptr, settings_main_file);
}

class ControlCodes : public EditBoxes {};

TEST_F(ControlCodes, WrapTheSelectionOrGoAtTheCaretInBothKinds)
{
    Window *w = typing_window();
    ASSERT_NE(nullptr, w);
    HMODULE rich_library = LoadLibraryA("riched20.dll");
    HMODULE saved_library = app_libraries[LIB_RICHED20];
    const int saved_mbed = g_lang_mbed;
    // The slot and the flag are set by hand so that the program works with rich edit boxes. Both
    // are global, and the old values are put back at the end of the test.
    app_libraries[LIB_RICHED20] = rich_library;
    g_lang_mbed = 1;
    for (const char *cls : {"Edit", "RichEdit20A"}) {
        SCOPED_TRACE(cls);
        HWND e = CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 200, 20, w->hwnd, nullptr,
                                 app_instance_handle, nullptr);
        // Without the rich edit library the second class does not exist; that round is then passed
        // over and the plain box is still tested.
        if (!e)
            continue;
        SetFocus(e);
        // A selection is wrapped in the code, with the caret after the closing one for bold (4 in
        // a text of 4) but after the opening one for colour (1), where the number belongs. Shift
        // without a selection puts in a pair with the caret between them. Otherwise one code goes
        // in at the caret, so "ab" grows to 3 characters.
        struct Case {
            int code;
            bool select, shift;
            const char *text, *out;
            int caret;
        } cases[] = {
            {CODE_BOLD, true, false, "hi", "\x02hi\x02", 4},
            {CODE_UNDERLINE, false, true, "", "\x1f\x1f", 1},
            {CODE_COLOUR, true, false, "hi", "\x03hi\x03", 1},
            {CODE_PLAIN, false, false, "ab", "ab\x0f", 3},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.code);
            put(e, c.text);
            if (c.select)
                edit_set_selection(e, EDIT_KIND_DETECT, 0, -1);
            // The keys count as held until the end of this round. With an empty list no key is
            // held, so the state of the real keyboard does not decide the outcome.
            HeldKeys keys(c.shift ? std::vector<int>{VK_SHIFT} : std::vector<int>{});
            trace_calls_clear();
            EXPECT_EQ(1, editbox_insert_control_code(c.code));
            EXPECT_EQ(c.out, box(e));
            EXPECT_EQ(c.caret, caret(e));
            // Only the colour code opens the palette. It is closed before the next case, which
            // expects to find none open.
            EXPECT_EQ(c.code == CODE_COLOUR, colour_popup_is_open() != 0);
            colour_popup_close();
        }
        DestroyWindow(e);
    }
    // Outside an edit field: the error signal.
    SetFocus(w->listHwnd);
    beeps = 0;
    EXPECT_EQ(0, editbox_insert_control_code(CODE_BOLD));
    EXPECT_EQ(1, beeps);
    app_libraries[LIB_RICHED20] = saved_library;
    g_lang_mbed = saved_mbed;
}

// The x of a character's left edge in either kind of box.
int char_x(HWND e, int position)
{
    char cls[32] = "";
    GetClassNameA(e, cls, sizeof cls);
    // The same message has two forms. A rich box fills a point whose address is passed and takes
    // the position as the second argument. A plain box takes the position first and returns both
    // coordinates packed in the result.
    if (std::strcmp(cls, "Edit") != 0) {
        POINTL p = {0, 0};
        SendMessageA(e, EM_POSFROMCHAR, (WPARAM)&p, position);
        return p.x;
    }
    // The cast to short keeps the sign: a character scrolled out to the left has a negative x,
    // which would otherwise come out as a number near 65,535.
    return (short)LOWORD(SendMessageA(e, EM_POSFROMCHAR, position, 0));
}

RECT in_parent(HWND child)
{
    RECT r;
    GetWindowRect(child, &r);
    // A RECT is laid out as two points, so mapping 2 points converts both corners at once, from
    // the screen to the parent's client area.
    MapWindowPoints(nullptr, GetParent(child), (POINT *)&r, 2);
    return r;
}

void click_cell(HWND popup, int cell)
{
    RECT r;
    // Asked with a cell number, the hit function also fills in that cell's rectangle, and the
    // click below goes to its middle. For a cell 18 pixels wide that is 9 pixels from its left
    // edge. The assertion inside is why this function returns nothing.
    ASSERT_EQ(cell, colour_dialog_palette_hit(popup, POINT{0, 0}, &r, cell));
    SendMessageA(popup, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

// 1 when the frame was asked to close the popup; the frame's handling is then done here.
bool close_requested()
{
    MSG m;
    // Only this one message is taken from the frame's queue, and everything else stays there. When
    // it is absent the popup is left open, so a false here means that nothing asked for the
    // closing.
    if (!PeekMessageA(&m, app_frame_hwnd, 0x803F, 0x803F, PM_REMOVE))
        return false;
    colour_popup_close();
    return true;
}

TEST_F(ControlCodes, CtrlKOpensThePaletteAboveTheCaretAndACellPutsItsNumberThere)
{
    Window *w = typing_window();
    ASSERT_NE(nullptr, w);
    HMODULE rich_library = LoadLibraryA("riched20.dll");
    HMODULE saved_library = app_libraries[LIB_RICHED20];
    app_libraries[LIB_RICHED20] = rich_library;
    for (const char *cls : {"Edit", "RichEdit20A"}) {
        SCOPED_TRACE(cls);
        HWND e = CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 20, 150, 300, 22, w->hwnd, nullptr,
                                 app_instance_handle, nullptr);
        ASSERT_NE(nullptr, e);
        // The window's font, as its own edit box has.
        ASSERT_NE(nullptr, w->font);
        SendMessageA(e, WM_SETFONT, (WPARAM)w->font, 0);
        SetFocus(e);
        // With the caret in the middle of a longer text the popup centres on it.
        put(e, "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmn");
        edit_set_selection(e, EDIT_KIND_DETECT, 25, 25);
        // Halfway between the left edges of characters 25 and 26, which is the middle of the
        // character just after the caret. The popup is expected to be centred on that point, with
        // 2 pixels allowed for rounding.
        const int caret_x = (char_x(e, 25) + char_x(e, 26)) / 2;
        // The caret has to be well away from the left edge, or the popup would be held inside the
        // box, as checked further down, and would not be centred.
        ASSERT_GT(caret_x, 100);
        ASSERT_EQ(1, editbox_insert_control_code(CODE_COLOUR));
        ASSERT_TRUE(colour_popup_is_open());
        {
            const RECT pop = in_parent(colour_popup_hwnd);
            POINT centre = {(pop.left + pop.right) / 2, 0};
            // The popup's position is known in the window's client area and the caret's in the
            // box's, so the centre is mapped across. With the box at x 20, a centre at 220 in the
            // window is 200 in the box.
            MapWindowPoints(w->hwnd, e, &centre, 1);
            EXPECT_NEAR(caret_x, centre.x, 2);
        }
        colour_popup_close();

        put(e, "abcdef");
        edit_set_selection(e, EDIT_KIND_DETECT, 3, 3);
        ASSERT_EQ(1, editbox_insert_control_code(CODE_COLOUR));
        // The literal is split because a hex escape takes in every hex digit that follows it:
        // written together, the "def" would become part of the character's number.
        EXPECT_EQ("abc\x03" "def", box(e));
        ASSERT_TRUE(colour_popup_is_open());
        HWND popup = colour_popup_hwnd;
        EXPECT_TRUE(IsWindowVisible(popup));
        EXPECT_EQ(w->hwnd, GetParent(popup));
        EXPECT_EQ(e, GetFocus());  // shown without taking the focus
        const RECT box_rect = in_parent(e), pop = in_parent(popup);
        // The popup stands above the box with a gap of 3 pixels: with the box's top at 150, its
        // bottom edge is at 147.
        EXPECT_EQ(box_rect.top - 3, pop.bottom);
        // One popup at a time.
        EXPECT_EQ(0, colour_popup_open(e, 1));

        // The palette's cells carry their colours (probed away from the number).
        RECT cell0, cell4;
        colour_dialog_palette_hit(popup, POINT{0, 0}, &cell0, 0);
        colour_dialog_palette_hit(popup, POINT{0, 0}, &cell4, 4);
        EXPECT_EQ(18, cell0.right - cell0.left);
        EXPECT_EQ(18, cell0.bottom - cell0.top);
        HDC screen = GetDC(popup);
        // The palette is drawn into a bitmap in memory, so the pixels read back do not depend on
        // what covers the popup on the screen.
        HDC mem = CreateCompatibleDC(screen);
        HBITMAP bits = CreateCompatibleBitmap(screen, 200, 80);
        HGDIOBJ old = SelectObject(mem, bits);
        colour_dialog_draw_palette(popup, 1, mem);
        EXPECT_EQ(colour_palette[0], GetPixel(mem, cell0.left + 1, cell0.top + 1));
        EXPECT_EQ(colour_palette[4], GetPixel(mem, cell4.left + 1, cell4.top + 1));
        int black = 0;
        for (int y = cell4.top; y < cell4.bottom; y++)
            for (int x = cell4.left; x < cell4.right; x++)
                black += GetPixel(mem, x, y) == RGB(0, 0, 0);
        EXPECT_GT(black, 3);  // its number
        // The bitmap has to be out of the device context before it is deleted, as GDI does not
        // delete one that is still selected.
        SelectObject(mem, old);
        DeleteObject(bits);
        DeleteDC(mem);
        ReleaseDC(popup, screen);

        click_cell(popup, 4);
        // The digit goes directly behind the colour code already in the text. The caret moves from
        // 4 to 5, so that typing goes on after the number.
        EXPECT_EQ("abc\x03" "4def", box(e));
        EXPECT_EQ(5, caret(e));
        EXPECT_TRUE(close_requested());
        EXPECT_FALSE(colour_popup_is_open());
        EXPECT_FALSE(IsWindow(popup));

        // At the far left of the box the popup stays 3 pixels inside it.
        put(e, "abcdef");
        edit_set_selection(e, EDIT_KIND_DETECT, 0, 0);
        ASSERT_EQ(1, editbox_insert_control_code(CODE_COLOUR));
        ASSERT_TRUE(colour_popup_is_open());
        EXPECT_EQ(in_parent(e).left + 3, in_parent(colour_popup_hwnd).left);
        colour_popup_close();

        // The box goes while the popup is open: a late click puts nothing anywhere.
        put(e, "xy");
        edit_set_selection(e, EDIT_KIND_DETECT, 1, 1);
        ASSERT_EQ(1, colour_popup_open(e, 1));
        popup = colour_popup_hwnd;
        // The focus taken off first: a window taking it closes the popup on its own.
        SetFocus(nullptr);
        DestroyWindow(e);
        ASSERT_TRUE(IsWindow(popup));
        // The window's own edit box is the witness: a click that lost its target must not put the
        // number into this box instead.
        const std::string typed = box(w->editHwnd);
        click_cell(popup, 7);
        // Even with its box gone, the popup still asks the frame to close it, so it does not stay
        // behind on the screen.
        EXPECT_TRUE(close_requested());
        EXPECT_FALSE(colour_popup_is_open());
        EXPECT_EQ(typed, box(w->editHwnd));
    }
    app_libraries[LIB_RICHED20] = saved_library;
}

// Closing the window the popup was opened in closes the popup with it.
TEST_F(ControlCodes, ThePopupGoesWithItsWindow)
{
    Window *w = typing_window("#gone");
    ASSERT_NE(nullptr, w);
    // The handle is copied first, because the window's record is not to be read once the window
    // has been closed.
    HWND frame_window = w->hwnd;
    ASSERT_EQ(1, colour_popup_open(w->editHwnd, 1));
    HWND popup = colour_popup_hwnd;
    SendMessageA(frame_window, WM_CLOSE, 0, 0);
    // A close request need not destroy the window. Should it still exist, it is destroyed
    // directly, so the checks below are about a window that is really gone.
    if (IsWindow(frame_window))
        DestroyWindow(frame_window);
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_FALSE(colour_popup_is_open());
    colour_popup_close();  // nothing left to close
    EXPECT_EQ(nullptr, colour_popup_hwnd);
}

// A text that wraps in a multi-line box reads back as typed, in both kinds of box: the box
// adds no soft line breaks of its own.
TEST_F(ControlCodes, AWrappedLineReadsBackWithoutSoftBreaks)
{
    HMODULE rich_library = LoadLibraryA("riched20.dll");
    HMODULE saved_library = app_libraries[LIB_RICHED20];
    const int saved_mbed = g_lang_mbed;
    app_libraries[LIB_RICHED20] = rich_library;
    std::string text;
    for (int i = 0; i < 40; i++)
        text += "word" + std::to_string(i) + " ";
    for (int rich : {0, 1}) {
        SCOPED_TRACE(rich ? "rich" : "plain");
        // Chooses the kind of box for windows made from here on: 1 gives a rich box (editRich 2)
        // and 0 a plain one (editRich 0). It therefore has to be set before the window is created.
        g_lang_mbed = rich;
        Window *w = typing_window(rich ? "#rich" : "#plain");
        ASSERT_NE(nullptr, w);
        ASSERT_EQ(rich ? 2 : 0, w->editRich);
        w->editMultiline = 1;
        MoveWindow(w->editHwnd, 0, 0, 120, 200, TRUE);
        put(w->editHwnd, text.c_str());
        ASSERT_GT(SendMessageA(w->editHwnd, EM_GETLINECOUNT, 0, 0), 3);  // it does wrap
        EXPECT_EQ(text, box(w->editHwnd));
        // The 64 spare bytes leave room for line breaks the control might add. Such breaks would
        // then show up as a difference and not be lost by being cut off.
        std::vector<char> raw(text.size() + 64);
        // Read once more straight from the control, so the check does not rest on edit_get_text
        // alone.
        GetWindowTextA(w->editHwnd, raw.data(), (int)raw.size());
        EXPECT_EQ(text, std::string(raw.data()));
    }
    app_libraries[LIB_RICHED20] = saved_library;
    g_lang_mbed = saved_mbed;
}

TEST_F(ControlCodes, SelectionCapsAndUtf8Text)
{
    Window *w = typing_window();
    ASSERT_NE(nullptr, w);
    HMODULE rich_library = LoadLibraryA("riched20.dll");
    HWND plain = CreateWindowExA(0, "Edit", "", WS_CHILD | ES_MULTILINE, 0, 0, 200, 20, w->hwnd, nullptr,
                                 app_instance_handle, nullptr);
    ASSERT_TRUE(plain);
    edit_set_limit(plain, EDIT_KIND_PLAIN, 0x7FFFFFFE);
    // A limit of 0 stands for the largest the control allows. It is needed for the 70,000 bytes
    // put in below, which are 700 lines of 98 characters and a break.
    SendMessageA(plain, EM_LIMITTEXT, 0, 0);
    std::string big;
    for (int i = 0; i < 700; i++)
        big += std::string(98, 'y') + "\r\n";
    SetWindowTextA(plain, big.c_str());
    edit_set_selection(plain, EDIT_KIND_PLAIN, 0, 70000);
    int start = -1, end = -1;
    edit_get_selection(plain, EDIT_KIND_PLAIN, &start, &end);
    EXPECT_EQ(0, start);
    // In a plain box the end of a selection is held to 64,000, although the text has 70,000 bytes
    // and 70,000 was asked for.
    EXPECT_EQ(64000, end);
    // 0, -1 selects everything.
    SetWindowTextA(plain, "abc");
    EXPECT_EQ(3, [&] {
        edit_set_selection(plain, EDIT_KIND_PLAIN, 0, -1);
        // unused
        return edit_get_selection(plain, EDIT_KIND_PLAIN, nullptr, nullptr);
    }());
    if (rich_library) {
        HWND rich = CreateWindowExA(0, "RichEdit20A", "", WS_CHILD | ES_MULTILINE, 0, 0, 200, 20, w->hwnd, nullptr,
                                    app_instance_handle, nullptr);
        ASSERT_TRUE(rich);
        SetWindowTextA(rich, "hello");
        // The control is first asked how far its own "everything" reaches, since a rich box may
        // count its closing paragraph mark as well. EDIT_POS_END is then compared with that answer
        // and not with the 5 letters of "hello".
        CHARRANGE all = {0, -1};
        SendMessageA(rich, EM_EXSETSEL, 0, (LPARAM)&all);
        SendMessageA(rich, EM_EXGETSEL, 0, (LPARAM)&all);
        edit_set_selection(rich, EDIT_KIND_RICH, 1, EDIT_POS_END);
        edit_get_selection(rich, EDIT_KIND_RICH, &start, &end);
        EXPECT_EQ(1, start);
        EXPECT_EQ(all.cpMax, end);
        // Encoding 2 makes the window a UTF-8 one, and the box inside it follows. The two
        // characters put in take 3 bytes but count as 2 units in the length asked for below.
        w->encoding = 2;
        edit_set_text(rich, EDIT_KIND_RICH, "h\xC3\xA9");
        char text[64];
        edit_get_text(rich, EDIT_KIND_RICH, text, sizeof text);
        EXPECT_STREQ("h\xC3\xA9", text);
        int units = 0;
        edit_get_text_length(rich, EDIT_KIND_RICH, &units, 1);
        EXPECT_EQ(2, units);
        w->encoding = 0;
    }
    // A missing control does nothing and gives empty answers.
    char text[8] = "x";
    // The buffer held "x" before the call, so the empty text shows that it is cleared even when
    // there is no control to read from.
    EXPECT_EQ(0, edit_get_text(nullptr, EDIT_KIND_PLAIN, text, sizeof text));
    EXPECT_STREQ("", text);
    EXPECT_EQ(0, edit_get_selection(nullptr, EDIT_KIND_PLAIN, &start, &end));
    EXPECT_EQ(0, end);
}

class Keys : public EditBoxes {};

TEST_F(Keys, EditBoxKeysBecomeProgramKeysOrStay)
{
    Window *w = typing_window();
    ASSERT_NE(nullptr, w);
    HWND e = w->editHwnd;
    MSG msg;
    // Takes every waiting key message off the queue and tells whether there was one. Emptying it
    // each time matters, since a message left over would make the next check pass for the wrong
    // key.
    auto posted = [&]() {
        bool any = false;
        while (PeekMessageA(&msg, w->hwnd, MSG_KEY, MSG_KEY, PM_REMOVE))
            any = true;
        return any;
    };
    pump();
    w->editMultiline = 1;
    put(e, "one\r\ntwo");
    // 1 leaves the key to the edit control and 0 means the program has taken it. In a multi-line
    // box Up moves the caret, so it stays with the control; with Ctrl held, or in a one-line box,
    // it is posted as a program key.
    EXPECT_EQ(1, key_handle(w, WM_KEYDOWN, VK_UP, 0, 0, e));
    EXPECT_FALSE(posted());
    {
        HeldKeys ctrl({VK_CONTROL});
        EXPECT_EQ(0, key_handle(w, WM_KEYDOWN, VK_UP, 0, 0, e));
        EXPECT_TRUE(posted());
    }
    w->editMultiline = 0;
    put(e, "x");
    EXPECT_EQ(0, key_handle(w, WM_KEYDOWN, VK_UP, 0, 0, e));
    EXPECT_TRUE(posted());

    // Swapped Tab: completes in a /msg line and after a word, moves on after a blank.
    option_set(OPT_SWAP_TAB_KEYS, 1);
    put(e, "/msg b");
    EXPECT_EQ(0, key_handle(w, WM_KEYDOWN, VK_TAB, 0, 0, e));
    EXPECT_TRUE(posted());
    put(e, "abc ");
    // With the nick list hidden, the edit box is the only place Tab can move to. The key is still
    // used up, but nothing is posted and the focus stays where it was.
    ShowWindow(w->listHwnd, SW_HIDE);
    EXPECT_EQ(0, key_handle(w, WM_KEYDOWN, VK_TAB, 0, 0, e));
    EXPECT_FALSE(posted());
    EXPECT_EQ(e, GetFocus());
    {
        HeldKeys shift({VK_SHIFT});
        EXPECT_EQ(0, key_handle(w, WM_KEYDOWN, VK_TAB, 0, 0, e));
        EXPECT_TRUE(posted());
    }
    option_set(OPT_SWAP_TAB_KEYS, 0);
}

// The search starts after the current row, skips the rank symbol and ignores case. From row 3, "e"
// finds "Eve" in row 4, while "a" finds nothing further down, wraps round to the top and stops at
// "@al" in row 0.
TEST_F(Keys, TypingInTheNickListFindsTheNextNick)
{
    Window *w = typing_window();
    ASSERT_NE(nullptr, w);
    fill_list(w, {"@al", "@bob", "+cy", "dan", "Eve"});
    SendMessageA(w->listHwnd, LB_SETCARETINDEX, 3, 0);
    EXPECT_EQ(0, key_char(w, WM_CHAR, 'e', 0, 1, w->listHwnd));
    EXPECT_EQ(4, (int)SendMessageA(w->listHwnd, LB_GETCARETINDEX, 0, 0));
    SendMessageA(w->listHwnd, LB_SETCARETINDEX, 3, 0);
    EXPECT_EQ(0, key_char(w, WM_CHAR, 'a', 0, 1, w->listHwnd));
    EXPECT_EQ(0, (int)SendMessageA(w->listHwnd, LB_GETCARETINDEX, 0, 0));
}

TEST_F(Keys, TypingInTheChannelsListReadsTheRowsItHolds)
{
    Window *w = typing_window("Channels List", WIN_KIND_CHANLIST);
    ASSERT_NE(nullptr, w);
    ASSERT_NE(nullptr, w->listHwnd);
    // Its rows are owner-drawn texts kept as item data.
    static const char *rows[] = {"#alpha 3 first", "#beta 9 second", "#quiet 1 third", "#query 4 fourth"};
    SendMessageA(w->listHwnd, LB_RESETCONTENT, 0, 0);
    for (const char *r : rows)
        SendMessageA(w->listHwnd, LB_ADDSTRING, 0, (LPARAM)r);
    SendMessageA(w->listHwnd, LB_SETCARETINDEX, 0, 0);
    // The "#" is skipped as a rank symbol would be. From row 0 the first "q" goes to "#quiet" in
    // row 2, and the same key again moves on to "#query" in row 3 and does not stay on a match.
    key_char(w, WM_CHAR, 'q', 0, 1, w->listHwnd);
    EXPECT_EQ(2, (int)SendMessageA(w->listHwnd, LB_GETCARETINDEX, 0, 0));
    key_char(w, WM_CHAR, 'q', 0, 1, w->listHwnd);
    EXPECT_EQ(3, (int)SendMessageA(w->listHwnd, LB_GETCARETINDEX, 0, 0));
    SendMessageA(w->listHwnd, LB_RESETCONTENT, 0, 0);
}

// What the user does in the ask box once it is up, run from a timer inside its modal loop:
// the caption and prompt are noted, then the callback acts.
std::function<void(HWND)> paste_user;
std::string paste_caption, paste_prompt;
void CALLBACK paste_act(HWND, UINT, UINT_PTR id, DWORD)
{
    // The timer goes on firing until the box is on the screen, so the callback acts on a box that
    // is filled in and shown.
    if (!ask_box_hwnd || !IsWindowVisible(ask_box_hwnd))
        return;
    // Stopped before the callback runs, because the callback may send messages or end the box, and
    // the answer is to be given once.
    KillTimer(nullptr, id);
    char t[BUF_LINE] = "";
    GetWindowTextA(ask_box_hwnd, t, sizeof t);
    paste_caption = t;
    GetDlgItemTextA(ask_box_hwnd, ASK_PROMPT, t, sizeof t);
    paste_prompt = t;
    paste_user(ask_box_hwnd);
}

// A paste of ten or more lines into a one-line box asks in the program's ask box: No drops
// it, Yes lets it in; a window that closes while the question is open is left alone.
TEST_F(Keys, ALongPasteIsAskedInTheAskBox)
{
    Window *w = typing_window();
    ASSERT_NE(nullptr, w);
    w->editMultiline = 0;
    option_set(OPT_CONFIRM_PASTE, 1);
    option_set(OPT_CONFIRM_PASTE_LINES, 10);
    std::wstring ten;
    for (int i = 1; i <= 10; i++)
        ten += L"line" + std::to_wstring(i) + L"\r\n";
    // One paste from start to finish: the clipboard is filled, the box emptied and the timer
    // started before the paste is sent, because sending it does not return while the question is
    // open. The last KillTimer is for a paste that brought up no box, where the timer would
    // otherwise go on.
    auto paste = [&](std::function<void(HWND)> what) {
        paste_user = std::move(what);
        paste_caption.clear();
        paste_prompt.clear();
        put_clipboard(ten.c_str());
        put(w->editHwnd, "");
        UINT_PTR timer = SetTimer(nullptr, 0, 30, paste_act);
        SendMessageA(w->editHwnd, WM_PASTE, 0, 0);
        KillTimer(nullptr, timer);
    };
    auto posted = [&]() {
        MSG msg;
        bool any = false;
        while (IsWindow(w->hwnd) && PeekMessageA(&msg, w->hwnd, MSG_KEY, MSG_KEY, PM_REMOVE))
            any = true;
        return any;
    };
    // Clears out what creating the window left in the queue, so that the first check finds only
    // messages caused by a paste.
    pump();
    posted();
    std::vector<std::string> sent;
    for (int i = 1; i <= 10; i++)
        sent.push_back("say|line" + std::to_string(i));

    trace_notes_clear();
    // The answer is posted and not sent, so the timer callback has returned before the box acts on
    // it.
    paste([](HWND box) { PostMessageA(box, WM_COMMAND, ASK_NO, 0); });
    EXPECT_EQ("Confirm Paste", paste_caption);
    EXPECT_NE(std::string::npos, paste_prompt.find(" 10 lines")) << paste_prompt;
    EXPECT_NE(std::string::npos, paste_prompt.find("'line1")) << paste_prompt;
    EXPECT_EQ(std::vector<std::string>{}, runs());
    EXPECT_FALSE(posted());

    // Yes: the lines go in, and the box sends them as it does any multi-line paste.
    paste([](HWND box) { PostMessageA(box, WM_COMMAND, IDOK, 0); });
    EXPECT_EQ("Confirm Paste", paste_caption);
    EXPECT_EQ(sent, runs());
    EXPECT_TRUE(posted());

    // Nine lines are not asked about.
    trace_notes_clear();
    // The last line, "line10" with its break, is 8 characters long. Cutting it off leaves nine
    // whole lines, one below the limit of 10 set above.
    std::wstring nine = ten.substr(0, ten.size() - 8);
    put_clipboard(nine.c_str());
    paste_caption.clear();
    UINT_PTR timer = SetTimer(nullptr, 0, 30, paste_act);
    SendMessageA(w->editHwnd, WM_PASTE, 0, 0);
    pump();
    KillTimer(nullptr, timer);
    EXPECT_EQ("", paste_caption);
    sent.pop_back();
    EXPECT_EQ(sent, runs());

    // The window goes while the question is open: Yes then touches nothing of it.
    HWND gone = w->hwnd;
    // The channel is closed from inside the question and only then is Yes answered, so the paste
    // resumes when its edit box no longer exists. The handle is captured by value, as the record
    // goes with the window.
    paste([gone](HWND box) {
        SendMessageA(gone, WM_CLOSE, 0, 0);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ("Confirm Paste", paste_caption);
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_EQ(nullptr, win_find_by_hwnd(gone));
}

TEST_F(Keys, WheelNotchesPostScrollMessages)
{
    Window *w = typing_window();
    ASSERT_NE(nullptr, w);
    ASSERT_NE(nullptr, w->scrollHwnd);
    // The user's own setting is read, so the expected count follows the machine the test runs on.
    // The 3 stays if the setting cannot be read.
    UINT lines = 3;
    SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    pump();
    // One notch is 120, so 240 is two notches, and that is the number returned. The delta is
    // positive, so the scrolling goes up.
    EXPECT_EQ(2, ui_mouse_wheel(w, WM_MOUSEWHEEL, MAKEWPARAM(0, 240)));
    int count = 0;
    MSG msg;
    while (PeekMessageA(&msg, w->hwnd, WM_VSCROLL, WM_VSCROLL, PM_REMOVE)) {
        EXPECT_EQ(lines >= 101 ? SB_PAGEUP : SB_LINEUP, (int)LOWORD(msg.wParam));
        count++;
    }
    // Each notch posts one message per line of the setting: with 3 lines, two notches make 6. A
    // setting of 101 or more posts one page message per notch instead, and a setting of 0 counts
    // as 3 lines.
    EXPECT_EQ(lines >= 101 ? 2 : 2 * (lines ? (int)lines : 3), count);
    EXPECT_EQ(-1, ui_mouse_wheel(nullptr, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(SHORT)-5000)));
}

TEST_F(Keys, HookShortcuts)
{
    Window *w = typing_window();
    ASSERT_NE(nullptr, w);
    HWND e = w->editHwnd;
    keys_reset_state();
    // The shortcut table comes from the program's resources and is kept in a global, which is set
    // back to null at the end of the test.
    app_accel_main = LoadAcceleratorsA(app_instance_handle, MAKEINTRESOURCEA(90));
    ASSERT_NE(nullptr, app_accel_main);
    MSG msg;
    while (PeekMessageA(&msg, app_frame_hwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
    }
    {
        HeldKeys alt({VK_MENU});
        // 1 means the hook has used the key and 0 that it goes on to the window. The shortcut
        // itself arrives as a WM_COMMAND posted to the frame, which is why that queue was emptied
        // first.
        EXPECT_EQ(1, keyboard_hook_decide('O', KEYS_FLAG_ALT));
    }
    ASSERT_TRUE(PeekMessageA(&msg, app_frame_hwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(159u, LOWORD(msg.wParam));
    EXPECT_EQ(8, (int)msg.lParam);

    // Ctrl+N in the only channel beeps.
    beeps = 0;
    // The hook remembers keys between calls, so its state is reset before each new combination.
    // Otherwise an earlier Alt could colour the next decision.
    keys_reset_state();
    {
        HeldKeys ctrl({VK_CONTROL});
        EXPECT_EQ(1, keyboard_hook_decide('N', 0));
    }
    EXPECT_EQ(1, beeps);

    // Ctrl+B, K, O, R, U insert their codes into the focused edit box.
    const std::pair<int, char> codes[] = {{'B', 2}, {'K', 3}, {'O', 15}, {'R', 22}, {'U', 31}};
    for (auto [key, code] : codes) {
        // Emptied for every key, so that the box must hold exactly the one code afterwards. The
        // held Ctrl ends with each round as well.
        put(e, "");
        keys_reset_state();
        HeldKeys ctrl({VK_CONTROL});
        EXPECT_EQ(1, keyboard_hook_decide(key, 0));
        EXPECT_EQ(std::string(1, code), box(e));
    }

    // AltGr+Q types; Alt+Q toggles the second edit box.
    keys_set_altgr_probe([] { return 1; });
    keys_reset_state();
    {
        HeldKeys alt({VK_MENU, VK_CONTROL});
        EXPECT_EQ(0, keyboard_hook_decide(VK_MENU, KEYS_FLAG_ALT | KEYS_FLAG_EXTENDED));
        EXPECT_EQ(0, keyboard_hook_decide('Q', KEYS_FLAG_ALT));
    }
    EXPECT_EQ(nullptr, w->edit2Hwnd);
    keys_set_altgr_probe(nullptr);
    keys_reset_state();
    SetFocus(w->editHwnd);
    {
        HeldKeys alt({VK_MENU});
        // With the probe gone and Ctrl not held, the same Q is a shortcut: it creates the second
        // box and moves the focus into it.
        EXPECT_EQ(1, keyboard_hook_decide('Q', KEYS_FLAG_ALT));
    }
    EXPECT_NE(nullptr, w->edit2Hwnd);
    EXPECT_EQ(w->edit2Hwnd, GetFocus());
    app_accel_main = nullptr;
}

TEST_F(Keys, FunctionKeyAliasGetsTheSelectedNicks)
{
    Window *w = typing_window();
    ASSERT_NE(nullptr, w);
    // The alias is run for the active window, so this decides whose selection counts. It is
    // changed again before each of the later parts.
    win_active = w->hwnd;
    fill_list(w, {"@al", "bob", "+cy", "dan"});
    for (int i : {0, 2, 3})
        SendMessageA(w->listHwnd, LB_SETSEL, TRUE, i);
    note_handlers();
    ScriptFile *aliases = child_alias_file("F5 /gplay $1-\r\n");
    ASSERT_NE(nullptr, aliases);
    EXPECT_EQ(1, fkey_run_alias("F5 "));
    // Three rows are selected, yet the command is run once for all of them and not once per nick.
    EXPECT_EQ(std::vector<std::string>{"cmd|gplay"}, runs());

    Window *q = typing_window("bob", WIN_KIND_QUERY);
    ASSERT_NE(nullptr, q);
    ShowWindow(q->hwnd, SW_RESTORE);
    win_active = q->hwnd;
    EXPECT_EQ(1, fkey_run_alias("F5 "));
    // Making the query window cleared the notes, so this one entry belongs to the second run.
    EXPECT_EQ(std::vector<std::string>{"cmd|gplay"}, runs());

    // An alias without a body beeps; a missing alias runs nothing.
    alias_unload_file(aliases, 1);
    aliases = child_alias_file("F5 \r\n");
    ASSERT_NE(nullptr, aliases);
    beeps = 0;
    // 1 says that an alias for the key was found, even though it is empty and only beeps. 0 below
    // means there is none, which leaves the key free for other use.
    EXPECT_EQ(1, fkey_run_alias("F5 "));
    EXPECT_EQ(1, beeps);
    EXPECT_EQ(0, fkey_run_alias("sF5 "));
    alias_unload_file(aliases, 1);

    // A key alias local to its script file is still the key's: it runs, or beeps without a body.
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    const std::string path = std::string(folder) + temp_unique_name("fkey_remote") + ".mrc";
    // The switch -l makes an alias local to its file, which keeps it from being called elsewhere.
    // F6 has a body and F7 has none, for the two outcomes below.
    std::ofstream(path, std::ios::binary) << "alias -l F6 /hadd $1-\r\nalias -l F7\r\n";
    ScriptFile *remote = remote_load_file(path.c_str(), 2, 9999, nullptr);
    ASSERT_NE(nullptr, remote);
    win_active = w->hwnd;
    trace_notes_clear();
    EXPECT_EQ(1, fkey_run_alias("F6 "));
    EXPECT_EQ(std::vector<std::string>{"cmd|hadd"}, runs());
    beeps = 0;
    EXPECT_EQ(1, fkey_run_alias("F7 "));
    EXPECT_EQ(1, beeps);
    remote_unload_file(remote, 1);
    DeleteFileA(path.c_str());
}

class TabCompletion : public EditBoxes {};

TEST_F(TabCompletion, NicksChannelsAndTargets)
{
    Window *w = typing_window("#qz");
    ASSERT_NE(nullptr, w);
    HWND e = w->editHwnd;
    fill_list(w, {"al", "alice", "@bob"});
    // Each call is a round of its own: it puts in the start, forgets the last completion and then
    // presses Tab the given number of times, noting the box after each press.
    auto tab = [&](const char *start, int times) {
        put(e, start);
        tabcomp_reset(conn);
        std::vector<std::string> seen;
        for (int i = 0; i < times; i++) {
            tabcomp_complete(w->hwnd);
            seen.push_back(box(e));
        }
        return seen;
    };
    // Repeated Tab walks through the matches and wraps round: "al", "alice", "al". A typed "@b"
    // finds "@bob" and leaves the symbol out, while "+b" matches no row, stays as typed and beeps.
    EXPECT_EQ((std::vector<std::string>{"al", "alice", "al"}), tab("al", 3));
    EXPECT_EQ(std::vector<std::string>{"bob"}, tab("@b", 1));
    beeps = 0;
    EXPECT_EQ(std::vector<std::string>{"+b"}, tab("+b", 1));
    EXPECT_EQ(1, beeps);
    EXPECT_EQ(std::vector<std::string>{"x $calc(1,bob"}, tab("x $calc(1,bo", 1));
    // Inside the brackets the comma is not a word break: the whole word is evaluated.
    std::string evaluated = tab("$calc(1,bo)", 1)[0];
    EXPECT_EQ(std::string::npos, evaluated.find("bob"));

    ini_write("chanfolder", "n0", "#qa", settings_main_file);
    ASSERT_NE(nullptr, create("#qb", WIN_KIND_CHANNEL));
    SetFocus(e);
    // The channel's own name comes first, then the one in the channels folder, then the other open
    // channel, and after that the round starts again.
    EXPECT_EQ((std::vector<std::string>{"#qz", "#qa", "#qb", "#qz"}), tab("#q", 4));

    for (const char *nick : {"x", "y", "z"})
        tabcomp_add_target(nick, 1, conn);
    // With an empty box Tab offers the recent targets, the newest first. After the oldest the box
    // is empty once more.
    EXPECT_EQ((std::vector<std::string>{"/msg z ", "/msg y ", "/msg x ", ""}), tab("", 4));

    // Ctrl+D: a typed /msg line is an error; a Tab-placed one forgets its nick.
    put(e, "/msg bob hi");
    conn->tab_cycled_msg = 0;
    EXPECT_EQ(0, tabcomp_forget_target(w->hwnd, nullptr, conn));
    put(e, "");
    tabcomp_reset(conn);
    tabcomp_complete(w->hwnd);
    EXPECT_EQ("/msg z ", box(e));
    EXPECT_EQ(1, tabcomp_forget_target(w->hwnd, nullptr, conn));
    EXPECT_EQ("", box(e));
    // Three targets were added and "z", the one on show, was forgotten, so two remain.
    EXPECT_EQ(2, list_count(conn->recent_targets[0]));
}

// Windows in UTF-8 mode with rich edit boxes, the default kind.
class Utf8Boxes : public EditBoxes {
protected:
    HMODULE saved_library = nullptr;
    int saved_mbed = 0;
    void SetUp() override
    {
        // The base makes the frame first. The library and the flag are set after it but before a
        // test creates its windows, which then get rich boxes. TearDown puts both back before the
        // base takes the frame down.
        EditBoxes::SetUp();
        saved_library = app_libraries[LIB_RICHED20];
        saved_mbed = g_lang_mbed;
        app_libraries[LIB_RICHED20] = LoadLibraryA("riched20.dll");
        g_lang_mbed = 1;
    }
    void TearDown() override
    {
        app_libraries[LIB_RICHED20] = saved_library;
        g_lang_mbed = saved_mbed;
        EditBoxes::TearDown();
    }
    Window *utf8_window(const char *name)
    {
        Window *w = typing_window(name);
        if (!w)
            return nullptr;
        w->encoding = 2;
        return w;
    }
};

TEST_F(Utf8Boxes, TabCompletesTheWordBeforeTheCaretAfterMultibyteText)
{
    Window *w = utf8_window("#u");
    ASSERT_NE(nullptr, w);
    ASSERT_EQ(2, w->editRich);
    HWND e = w->editHwnd;
    fill_list(w, {"alice", "bob"});
    // 7 characters of 11 bytes, then the word to complete.
    const std::string start = "\xC3\xBCn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 ali";
    // Six characters in, the byte before is a blank; the character before is not.
    put(e, "\xC3\xA9 \xC3\xA9 ab");
    // The test counts on the character position being turned into a byte offset. Here the caret is
    // at character 6 but at byte 8.
    EXPECT_EQ(1, tabcomp_wants_tab(w->hwnd));
    put(e, "\xC3\xA9 \xC3\xA9 ");
    EXPECT_EQ(0, tabcomp_wants_tab(w->hwnd));
    put(e, start.c_str());
    tabcomp_reset(conn);
    tabcomp_complete(w->hwnd);
    EXPECT_EQ("\xC3\xBCn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 alice", box(e));
    // The 7 accented and plain letters, a blank and the 5 letters of "alice" make 13 characters.
    // In bytes it would be 17.
    EXPECT_EQ(13, caret(e));  // after "alice", counted in characters

    // The caret in the middle: the word it ends is completed, the rest stays.
    put(e, ("\xE2\x82\xAC b " + std::string("x")).c_str());
    // Position 3 is just after the "b": the euro sign, the blank and the "b" are one position
    // each, though they take 5 bytes. After completion the caret is at 5, behind "bob", with " x"
    // untouched.
    edit_set_selection(e, EDIT_KIND_RICH, 3, 3);
    tabcomp_reset(conn);
    tabcomp_complete(w->hwnd);
    EXPECT_EQ("\xE2\x82\xAC bob x", box(e));
    EXPECT_EQ(5, caret(e));
}

TEST_F(Utf8Boxes, PositionsTurnBetweenCharactersAndBytes)
{
    Window *w = utf8_window("#p");
    ASSERT_NE(nullptr, w);
    ASSERT_EQ(2, w->editRich);
    // a, e acute (2 bytes), euro (3), a character beyond 16 bits (4 bytes, 2 units), z.
    const char *text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9Ez";
    struct Case {
        int position, offset;
    } cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 6}, {5, 10}, {6, 11}, {40, 11}};
    for (const Case &c : cases) {
        // Positions are counted in 16-bit units. Up to the z there are 1 + 1 + 1 + 2 = 5 units but
        // 1 + 2 + 3 + 4 = 10 bytes. A position past the end, such as 40, gives the length of the
        // text, 11.
        EXPECT_EQ(c.offset, edit_pos_to_offset(w->editHwnd, EDIT_KIND_RICH, text, c.position)) << c.position;
        EXPECT_EQ(c.position > 6 ? 6 : c.position, edit_offset_to_pos(w->editHwnd, EDIT_KIND_RICH, text, c.offset));
    }
    // A plain box counts bytes already.
    EXPECT_EQ(3, edit_pos_to_offset(w->editHwnd, EDIT_KIND_PLAIN, text, 3));
}

TEST_F(Utf8Boxes, TextSurvivesTheBoxesBeingMadeAgain)
{
    ini_write("editbox", "#r", "1,0,\"@\",\"/onotice\",1", settings_main_file);
    Window *w = utf8_window("#r");
    ASSERT_NE(nullptr, w);
    ASSERT_EQ(2, w->editRich);
    ASSERT_NE(nullptr, w->edit2Hwnd);
    // Characters outside any ANSI code page, and more than a line's 4,150 bytes.
    std::string text;
    while (text.size() < 6000)
        text += "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 ";
    put(w->editHwnd, text.c_str());
    edit_set_selection(w->editHwnd, EDIT_KIND_RICH, 2, 5);
    put(w->edit2Hwnd, "\xC3\xBC second");
    trace_notes_clear();
    // Flags 1 and 2 together carry over the text of both boxes and the selection of the first. The
    // handles are read from the window again afterwards, because the controls are new ones.
    win_create_editbox(w, 1 | 2);
    ASSERT_NE(nullptr, w->editHwnd);
    ASSERT_NE(nullptr, w->edit2Hwnd);
    EXPECT_EQ(text, box(w->editHwnd));
    int start = 0, end = 0;
    edit_get_selection(w->editHwnd, EDIT_KIND_RICH, &start, &end);
    EXPECT_EQ(2, start);
    EXPECT_EQ(5, end);
    EXPECT_EQ("\xC3\xBC second", box(w->edit2Hwnd));
    EXPECT_TRUE(inputs().empty());  // putting the text back is not typing
}

class FindAndSave : public EditBoxes {};

TEST_F(FindAndSave, WindowSearchMovesTheViewPieceByPiece)
{
    Window *w = typing_window();
    ASSERT_NE(nullptr, w);
    for (const char *t : {"f\x03" "04oo 1", "bar", "foo 2", "baz"})
        ASSERT_NE(nullptr, linebuf_insert(w, t, 0, 0, 0, 0, 0));
    win_active = w->hwnd;
    // Brings the view to the end of the four lines, which is where the search begins.
    win_update_scroll_range(w, 1);
    const int end = w->scrollPos;
    buf_copy(find_window_text, "foo");
    // 0 searches upwards and 1 downwards. From the end the first hit is "foo 2", one line up, and
    // the next is the first line, three up, found although a colour code splits its "foo". With no
    // further hit the result is 0 and the view stays put.
    ASSERT_EQ(1, find_text_in_window(0));
    EXPECT_EQ(end - 1, w->scrollPos);
    ASSERT_EQ(1, find_text_in_window(0));
    EXPECT_EQ(end - 3, w->scrollPos);
    EXPECT_EQ(0, find_text_in_window(0));
    EXPECT_EQ(end - 3, w->scrollPos);
    ASSERT_EQ(1, find_text_in_window(1));
    EXPECT_EQ(end - 1, w->scrollPos);

    // Closing the dialog saves the history, the last text first, at most 15 keys.
    for (int i = 0; i < 20; i++) {
        char key[8], value[16];
        snprintf(key, sizeof key, "n%d", i);
        snprintf(value, sizeof value, "old%d", i);
        ini_write("findtext2", key, value, settings_main_file);
    }
    find_open_window_dialog(w->hwnd);
    ASSERT_NE(nullptr, find_window_dialog);
    SetDlgItemTextA(find_window_dialog, 130, "bar");
    SendMessageA(find_window_dialog, WM_COMMAND, 135, 0);
    SendMessageA(find_window_dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(nullptr, find_window_dialog);
    char value[64];
    ini_read("findtext2", "n0", "", value, sizeof value, settings_main_file);
    EXPECT_STREQ("bar", value);
    // The dialog loaded n0-n9; the keys after the saved ones are gone.
    ini_read("findtext2", "n10", "", value, sizeof value, settings_main_file);
    // "bar" takes n0 and the ten loaded entries move down by one, so old0 is now n1 and old9 is
    // n10. What stood in n11 before is removed, not left behind the shorter list.
    EXPECT_STREQ("old9", value);
    ini_read("findtext2", "n11", "", value, sizeof value, settings_main_file);
    EXPECT_STREQ("", value);
}

TEST_F(FindAndSave, EditorReplaceAll)
{
    Window *w = typing_window();
    ASSERT_NE(nullptr, w);
    HWND e = CreateWindowExA(0, "Edit", "a a a", WS_CHILD | ES_MULTILINE, 0, 0, 200, 20, w->hwnd, nullptr,
                             app_instance_handle, nullptr);
    ASSERT_TRUE(e);
    edit_set_selection(e, EDIT_KIND_PLAIN, 0, 0);
    find_set_editor_texts("a", "aa", 0);
    // 1 replaces all matches in one go. The search continues after each inserted text; otherwise
    // the "a" within "aa" would match again without end.
    EXPECT_EQ(1, find_text_in_edit(e, 1));
    EXPECT_EQ("aa aa aa", box(e));
    find_set_editor_texts("zz", "y", 0);
    beeps = 0;
    EXPECT_EQ(0, find_text_in_edit(e, 0));
    EXPECT_EQ(1, beeps);
}

TEST_F(FindAndSave, SavedBufferAndClear)
{
    Window *w = typing_window("#c");
    ASSERT_NE(nullptr, w);
    linebuf_insert(w, "a", 0, 0, 0, 0, 0);
    linebuf_insert(w, "b", 0, 0, 0, 0, 0);
    // Gives the window a marker line, so that clearing the buffer below also has to drop the
    // pointer to it.
    marker_place(w, 1);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string base = std::string(temp) + temp_unique_name("editbox_out");
    DeleteFileA((base + ".log").c_str());
    // The picker's answer has no extension, yet the file is looked for with ".log", which the
    // program adds to the chosen name.
    picker_fake_answer(1, base.c_str());
    // Makes this window the status window as well, so the message about the saved file ends up in
    // its own lines, where the loop below looks for it.
    conn->status_window = w->hwnd;
    win_save_buffer(w->hwnd);
    std::ifstream in(base + ".log", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    // Closed here because Windows does not delete a file while it is held open like this.
    in.close();
    std::string text = all.str();
    EXPECT_EQ(0u, text.find("\r\nSession buffer of #c started: "));
    EXPECT_NE(std::string::npos, text.find("\r\na\r\nb\r\nSession buffer of #c ended: "));
    EXPECT_EQ("\r\n", text.substr(text.size() - 2));
    bool told = false;
    for (TextLine *n = w->lines; n; n = n->next)
        told = told || std::strstr(n->text, "Buffer of #c saved to") != nullptr;
    EXPECT_TRUE(told);
    DeleteFileA((base + ".log").c_str());

    // An unwritable file: the failure is told.
    picker_fake_answer(1, (std::string(temp) + "no-such-folder-q\\out").c_str());
    win_save_buffer(w->hwnd);
    told = false;
    for (TextLine *n = w->lines; n; n = n->next)
        told = told || std::strstr(n->text, "Could not save the buffer") != nullptr;
    EXPECT_TRUE(told);

    // A text window is repainted even without the repaint flag, which only picture windows
    // heed.
    static int repaints;
    static WindowSystemSeam counting;
    // Starts as a copy of the functions in use, so that only the repaint differs and the rest of
    // the clearing works as usual. It is static, as are the counter and the lambda's way to it,
    // since a lambda used as a plain function cannot capture.
    counting = *window_system_seam();
    counting.repaint = [](HWND window, int erase) {
        ++repaints;
        window_system_seam()->repaint(window, erase);
    };
    for (int flag : {1, 0}) {
        linebuf_insert(w, "c", 0, 0, 0, 0, 0);
        // Set to 0 after the line is inserted, so that a repaint asked for by the insertion is not
        // counted along with that of the clearing.
        repaints = 0;
        window_set_seam(&counting);
        win_clear_buffer(w->hwnd, 0, flag);
        window_set_seam(nullptr);
        EXPECT_EQ(nullptr, w->lines);
        EXPECT_EQ(0, w->lineCount);
        EXPECT_EQ(nullptr, w->markerLine);
        EXPECT_EQ(1, repaints) << "flag " << flag;
    }
}

}  // namespace

namespace {

// Writes the screen to a 24-bit BMP file.
bool save_screen(const char *path)
{
    HDC screen = GetDC(nullptr);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    // The bitmap is taken out of the device context before its pixels are read, because GetDIBits
    // requires that it is not selected into one.
    SelectObject(dc, old);
    BITMAPINFOHEADER info = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB};
    // Rows in a BMP file are padded to a multiple of 4 bytes. A width of 1,366 needs 4,098 bytes
    // per row and is rounded up to 4,100.
    const int stride = (width * 3 + 3) & ~3;
    std::vector<unsigned char> pixels((size_t)stride * height);
    // The positive height in the header asks for the rows from the bottom up, which is the order a
    // BMP file stores them in, so they can be written as they come.
    GetDIBits(dc, bitmap, 0, height, pixels.data(), (BITMAPINFO *)&info, DIB_RGB_COLORS);
    BITMAPFILEHEADER file = {0x4D42, (DWORD)(sizeof(file) + sizeof(info) + pixels.size()), 0, 0,
                             (DWORD)(sizeof(file) + sizeof(info))};
    FILE *f = fopen(path, "wb");
    // The chain stops at the first failure, so a file that could not be opened is never written
    // to, and a short write makes the result false.
    bool ok = f && fwrite(&file, sizeof file, 1, f) == 1 && fwrite(&info, sizeof info, 1, f) == 1 &&
              fwrite(pixels.data(), pixels.size(), 1, f) == 1;
    if (f)
        fclose(f);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return ok;
}

}  // namespace

// A channel with both edit boxes and the find dialog open over it; with QUIB_SHOT set to a
// file name the screen is saved there for a look.
TEST_F(FindAndSave, ChannelWithBothEditBoxesAndTheFindDialog)
{
    ini_write("editbox", "#shot", "1,0,\"@\",\"/onotice\",1", settings_main_file);
    Window *w = typing_window("#shot");
    ASSERT_NE(nullptr, w);
    ASSERT_NE(nullptr, w->edit2Hwnd);
    ShowWindow(w->hwnd, SW_MAXIMIZE);
    for (const char *t : {"<al> hello there", "<bob> the find dialog stays open", "<al> while the window works"})
        linebuf_insert(w, t, 0, 0, 0, 0, 0);
    win_update_scroll_range(w, 1);
    put(w->editHwnd, "typed in the first box");
    find_open_window_dialog(w->hwnd);
    ASSERT_NE(nullptr, find_window_dialog);
    SetDlgItemTextA(find_window_dialog, 130, "find");
    // Paints the frame and all its children at once and does not wait for paint messages, so that
    // the screen is up to date when it is saved below.
    RedrawWindow(app_frame_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump();
    // The window still takes typing while the dialog is open.
    put(w->editHwnd, "typed in the first box");
    EXPECT_EQ("typed in the first box", box(w->editHwnd));
    char path[MAX_PATH];
    // The result is 0 when the variable is not set. The picture is then left out and the test
    // rests on the checks above.
    if (GetEnvironmentVariableA("QUIB_SHOT", path, sizeof path)) {
        EXPECT_TRUE(save_screen(path));
    }
}
