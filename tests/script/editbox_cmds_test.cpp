// /editbox, /flash and /findtext on recorded edit ebc_boxes, flash entries and searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/process.h"
#include "support/attention_record.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/trace.h"
#include "core/text.h"
#include "irc/services.h"
#include "net/services.h"
#include "script/commands.h"
#include "script/editbox_cmds.h"
#include "script/records.h"
#include "script/script_fixture.h"
#include "script/services.h"
#include "win/window.h"

namespace {

// A recorded edit box: its text and selection, kept as a control keeps them.
struct EbcFakeBox {
    // Contents of the box; an entry that was never set reads as empty text.
    std::string text;
    // Zero-based offsets into text, with end exclusive: 1 and 3 in "abcdef" select "bc". Equal
    // values stand for a bare caret.
    int start = 0, end = 0;
};
// Keyed by edit handle. Indexing creates a missing entry, so reading a box nobody wrote to gives
// "" and a 0,0 selection instead of failing.
std::map<HWND, EbcFakeBox> ebc_boxes;
// One log for all recorded operations, so a test can check order as well as presence.
std::vector<std::string> ebc_calls;
int ebc_beeps = 0;

// Limits a position to the text length, as in 99 on "abc" giving 3. Just the upper side is
// limited; a negative position passes through.
int ebc_clamp(const EbcFakeBox &b, int pos)
{
    return pos > (int)b.text.size() ? (int)b.text.size() : pos;
}

// The lambdas capture nothing, so what they record lives in the namespace-level variables above,
// which SetUp() clears before installing this table.
EditboxCommandOps ebc_recording_ops()
{
    EditboxCommandOps ops;
    // Returns the length of what was copied, not of the stored text, so a text cut to fit the
    // buffer reports its cut length.
    ops.get_text = [](HWND e, int, char *buffer, int size) {
        buf_copy(buffer, size, ebc_boxes[e].text.c_str());
        return (int)strlen(buffer);
    };
    // Setting text drops the selection to 0,0. A caret expected at the end therefore proves that
    // the command selected after it set the text.
    ops.set_text = [](HWND e, int, const char *text) {
        ebc_boxes[e].text = text;
        ebc_boxes[e].start = ebc_boxes[e].end = 0;
        ebc_calls.push_back("set " + std::string(text));
    };
    ops.get_selection = [](HWND e, int, int *start, int *end) {
        *start = ebc_boxes[e].start;
        *end = ebc_boxes[e].end;
    };
    // Both ends are limited against the text present now, so selecting before the new text is set
    // would clamp to the old length.
    ops.select = [](HWND e, int, int start, int end) {
        EbcFakeBox &b = ebc_boxes[e];
        b.start = ebc_clamp(b, start);
        b.end = ebc_clamp(b, end);
        ebc_calls.push_back("select");
    };
    ops.show_caret = [](HWND) { ebc_calls.push_back("caret"); };
    // The handle is the same fixed value each time, so text stored under it in ebc_boxes outlives
    // a hide and a show.
    ops.remake_second_box = [](Window *w) {
        // As the layout does: the second box exists while it is wanted.
        w->edit2Hwnd = w->edit2Enabled ? (HWND)(uintptr_t)0x7f2 : nullptr;
        ebc_calls.push_back(w->edit2Enabled ? "remake on" : "remake off");
    };
    ops.activate_and_focus = [](HWND, HWND) { ebc_calls.push_back("focus"); };
    // Logs the window as a decimal number, so 0x712 appears as "enter 1810". The text stays in the
    // box, unlike after a real submit, which lets the cases inspect what would have been sent.
    ops.press_enter = [](HWND w, int second) {
        ebc_calls.push_back("enter " + std::to_string((uintptr_t)w) + (second ? " second" : ""));
    };
    // A search succeeds unless the text is exactly "missing"; that one word drives the failure
    // path with its beep.
    ops.find = [](const char *text, int direction) {
        ebc_calls.push_back("find " + std::to_string(direction) + " " + text);
        return strcmp(text, "missing") != 0 ? 1 : 0;
    };
    return ops;
}

// Swaps the edit box operations, the printer and the beeper for recorders, and links one
// connection with a status and a channel window into the global lists. TearDown() has to undo each
// link, since conn and beeper die with the fixture.
struct EditboxCommands : ::testing::Test {
    ServerConnection conn{};
    Window *status = nullptr, *chan = nullptr;
    HWND saved_frame = nullptr, saved_active = nullptr;
    EditboxCommandOps saved_ops;
    // The sound code is handed a pointer to this member, so it must stay alive until TearDown()
    // removes the seam.
    SoundSeam beeper{};

    // Puts a zeroed window at the head of win_list. The id is the low byte of the handle: 0x712
    // gives 0x12, which is 18, and that is why "/editbox @18" reaches the channel. TearDown()
    // frees just status and chan, so a window added elsewhere needs its own cleanup.
    Window *add(uintptr_t hwnd, int kind, const char *name, uintptr_t edit)
    {
        Window *w = (Window *)calloc(1, sizeof(Window));
        w->hwnd = (HWND)hwnd;
        w->kind = kind;
        w->connection = &conn;
        w->id = (int)(hwnd & 0xff);
        w->editHwnd = (HWND)edit;
        strcpy(w->name, name);
        w->next = win_list;
        win_list = w;
        return w;
    }
    void SetUp() override
    {
        script_test::reset();
        script_print = [](HWND w, const char *t, uint32_t c) { script_test::printed().push_back({w, t, c}); };
        ebc_boxes.clear();
        ebc_calls.clear();
        ebc_beeps = 0;
        // The old table must be copied before the next line overwrites it, or TearDown() would
        // have nothing to put back.
        saved_ops = editbox_command_ops;
        editbox_command_ops = ebc_recording_ops();
        status = add(0x711, WIN_KIND_STATUS, "Status Window", 0x7e1);
        chan = add(0x712, WIN_KIND_CHANNEL, "#chan", 0x7e2);
        conn.status_window = status->hwnd;
        // Linked at the head; TearDown() unlinks by restoring conn.next, which holds as long as
        // nothing is put in front of it meanwhile.
        conn.next = conn_list;
        conn_list = &conn;
        saved_frame = app_frame_hwnd;
        // A made-up frame handle. The /flash tests plant their entries under it to stand for the
        // default target.
        app_frame_hwnd = (HWND)(uintptr_t)0x7a0;
        saved_active = win_active;
        // Defaults come first, because a reset after the two option_set() calls would wipe them
        // and the beep count could stay at 0.
        options_reset_defaults();
        option_set(OPT_BEEP_ON, 1);
        option_set(OPT_BEEP_PC_SPEAKER, 1);
        // Starts from a copy of the current seam, so just the speaker beep is replaced and the
        // other sound calls keep their behaviour.
        beeper = *sound_system_seam();
        beeper.speaker_beep = [] { ebc_beeps++; };
        sound_set_seam(&beeper);
    }
    void TearDown() override
    {
        sound_set_seam(nullptr);
        options_reset_defaults();
        // Picks up entries a test left linked, for instance after a failed ASSERT. Entries must
        // come from calloc(), as in flash_entry_for(), because they are passed to free().
        while (flash_list) {
            FlashEntry *f = flash_list;
            flash_list = f->next;
            free(f);
        }
        win_active = saved_active;
        app_frame_hwnd = saved_frame;
        editbox_command_ops = saved_ops;
        conn_list = conn.next;
        for (Window *w : {chan, status}) {
            // Walks the links themselves, so a window is removed from any place in the list, the
            // head included, without a special case.
            for (Window **p = &win_list; *p; p = &(*p)->next)
                if (*p == w) {
                    *p = w->next;
                    break;
                }
            free(w);
        }
        script_hooks_reset();
    }
    // Runs a line as if typed in the given window. The tests expect 1 for a handled command and 0
    // for a reported error.
    int run(HWND window, const char *text)
    {
        return script_run_command(window, text, nullptr, 0, nullptr, nullptr, &conn);
    }
    std::vector<std::string> printed_texts()
    {
        std::vector<std::string> out;
        for (auto &p : script_test::printed())
            out.push_back(p.text);
        return out;
    }
    // Plants a running flash at the head of the list with values the cases can tell apart: mode 2,
    // counts of 9 and the caption "old". A field that still holds one of these was not written.
    // The caller unlinks and frees it, or leaves it to TearDown().
    FlashEntry *flash_entry_for(HWND window)
    {
        FlashEntry *f = (FlashEntry *)calloc(1, sizeof(FlashEntry));
        f->window = window;
        f->sound_mode = 2;
        f->sound_repeats = f->cycles_left = 9;
        strcpy(f->caption, "old");
        f->next = flash_list;
        flash_list = f;
        return f;
    }
};

TEST_F(EditboxCommands, TextSelectionAndTarget)
{
    const std::string enter_chan = "enter " + std::to_string((uintptr_t)chan->hwnd);
    HWND c_ = chan->hwnd, s_ = status->hwnd;
    // Positions on the command line count from one: -b2e4 becomes 2-1=1 and 4-1=3, selecting "bc".
    // With -e2b5 the end would fall before the start, so both become 4. An end without a usable
    // begin, as in -e3 or -b0e2, leaves the caret after the text. A target that matches no window,
    // such as @99, stays part of the text.
    const struct {
        HWND from;
        const char *line;
        HWND box;
        const char *text;
        int start, end;
        bool enter;
    } cases[] = {
        {c_, "/editbox -p hello", chan->editHwnd, "hello ", 6, 6, false},
        {c_, "/editbox -b2e4 abcdef", chan->editHwnd, "abcdef", 1, 3, false},
        {c_, "/editbox -e2b5 abcdef", chan->editHwnd, "abcdef", 4, 4, false},
        {c_, "/editbox -e3 abcdef", chan->editHwnd, "abcdef", 6, 6, false},
        {c_, "/editbox -b0e2 abc", chan->editHwnd, "abc", 3, 3, false},
        {c_, "/editbox -b2 -e4", chan->editHwnd, "-e4", 1, 3, false},
        {c_, "/editbox -n /join #a", chan->editHwnd, "/join #a", 8, 8, true},
        // A line break submits the first line and the rest never reaches the box.
        {c_, "//editbox -p one $cr /quit", chan->editHwnd, "one ", 4, 4, true},
        {c_, "//editbox $lf two", chan->editHwnd, "", 0, 0, true},
        {c_, "/editbox -s to status", status->editHwnd, "to status", 9, 9, false},
        {s_, "/editbox #CHAN named", chan->editHwnd, "named", 5, 5, false},
        {s_, "/editbox @18 by id", chan->editHwnd, "by id", 5, 5, false},
        {c_, "/editbox @99 no such id", chan->editHwnd, "@99 no such id", 14, 14, false},
        {c_, "/editbox #nowhere hi", chan->editHwnd, "#nowhere hi", 11, 11, false},
    };
    for (const auto &c : cases) {
        // Each case starts from an empty box; text left by the previous case could make the
        // command skip the set.
        ebc_boxes.clear();
        ebc_calls.clear();
        EXPECT_EQ(run(c.from, c.line), 1) << c.line;
        EXPECT_EQ(ebc_boxes[c.box].text, c.text) << c.line;
        EXPECT_EQ(ebc_boxes[c.box].start, c.start) << c.line;
        EXPECT_EQ(ebc_boxes[c.box].end, c.end) << c.line;
        // Looks at the last call only, so Enter has to come after the text and the selection are
        // in place.
        bool entered = !ebc_calls.empty() && ebc_calls.back() == enter_chan;
        EXPECT_EQ(entered, c.enter) << c.line;
    }
    EXPECT_TRUE(printed_texts().empty());
}

TEST_F(EditboxCommands, SameTextIsLeftAlone)
{
    ebc_boxes[chan->editHwnd] = {"same", 4, 4};
    run(chan->hwnd, "/editbox same");
    // The set call is missing from the log because the new text equals the old; only the caret is
    // placed again.
    EXPECT_EQ(ebc_calls, (std::vector<std::string>{"select"}));
    EXPECT_EQ(ebc_boxes[chan->editHwnd].start, 4);
    // -v keeps the text whatever follows.
    run(chan->hwnd, "/editbox -v other");
    EXPECT_EQ(ebc_boxes[chan->editHwnd].text, "same");
}

TEST_F(EditboxCommands, SecondBoxShowHideAndToggle)
{
    ebc_boxes[chan->editHwnd].text = "keep";
    // With -q2 the second box is toggled: this first call turns it on, and the same line further
    // down turns it off. The -v keeps the main box's text through both.
    run(chan->hwnd, "/editbox -vq2");
    EXPECT_EQ(chan->edit2Enabled, 1);
    ASSERT_NE(chan->edit2Hwnd, nullptr);
    run(chan->hwnd, "/editbox -o second");
    EXPECT_EQ(ebc_boxes[chan->edit2Hwnd].text, "second");
    run(chan->hwnd, "/editbox -on again");
    EXPECT_EQ(ebc_calls.back(), "enter " + std::to_string((uintptr_t)chan->hwnd) + " second");
    run(chan->hwnd, "/editbox -vq2");
    EXPECT_EQ(chan->edit2Enabled, 0);
    EXPECT_EQ(chan->edit2Hwnd, nullptr);
    EXPECT_EQ(ebc_boxes[chan->editHwnd].text, "keep");
    // A mode that is already the state re-makes nothing; -q2 alone empties the box.
    ebc_calls.clear();
    run(chan->hwnd, "/editbox -vq0");
    // The box is already hidden, so mode 0 must not trigger another layout.
    EXPECT_EQ(std::count(ebc_calls.begin(), ebc_calls.end(), "remake off"), 0);
    run(chan->hwnd, "/editbox -q2");
    // Without -v the missing text counts as empty text, so the main box is cleared while the
    // second one is toggled on again.
    EXPECT_EQ(ebc_boxes[chan->editHwnd].text, "");
    EXPECT_EQ(chan->edit2Enabled, 1);
    // Unknown modes change nothing.
    run(chan->hwnd, "/editbox -vq7");
    run(chan->hwnd, "/editbox -vq");
    EXPECT_EQ(chan->edit2Enabled, 1);
}

TEST_F(EditboxCommands, ErrorsChangeNothing)
{
    ebc_boxes[chan->editHwnd].text = "typed";
    HWND status_box = status->editHwnd;
    // Takes the status window's box away so that -s has no target. It is put back before the
    // successful cases further down.
    status->editHwnd = nullptr;
    DccChatSession chat{};
    strcpy(chat.nick, "bob");
    chat.hwnd = chan->hwnd;
    // The nick "%s%n" has to come out literally, which shows that user text is not used as a
    // format string.
    const struct {
        HWND window;
        const char *line, *message;
    } cases[] = {
        {chan->hwnd, "/editbox", "* /editbox: insufficient parameters"},
        {chan->hwnd, "/editbox -o x", "* /editbox: invalid window"},
        {chan->hwnd, "/editbox = x", "* /editbox: invalid parameters"},
        {chan->hwnd, "/editbox =alice x", "* /editbox: no such nick alice"},
        {chan->hwnd, "/editbox =%s%n x", "* /editbox: no such nick %s%n"},
        {chan->hwnd, "/editbox -s x", "* /editbox: invalid window"},
    };
    for (const auto &c : cases) {
        script_test::printed().clear();
        EXPECT_EQ(run(c.window, c.line), 0) << c.line;
        // The list was cleared for this case, so equality demands exactly one message, not merely
        // that the right one is among several.
        EXPECT_EQ(printed_texts(), (std::vector<std::string>{c.message})) << c.line;
        EXPECT_EQ(ebc_boxes[chan->editHwnd].text, "typed") << c.line;
    }
    status->editHwnd = status_box;
    // A chat session's window is found by "=nick".
    chat.next = dcc_chats;
    // Linked only now, after the error cases. It is a local variable, so it has to leave the list
    // before the test returns.
    dcc_chats = &chat;
    // The session is stored as "bob", so "=BOB" also checks that case is ignored.
    EXPECT_EQ(run(status->hwnd, "/editbox =BOB hello"), 1);
    EXPECT_EQ(ebc_boxes[chan->editHwnd].text, "hello");
    dcc_chats = chat.next;
    // No active window: the status window's box.
    win_active = nullptr;
    ebc_calls.clear();
    // The line runs in the channel, yet the text lands in the status box: -a goes by win_active,
    // not by the window the command came from.
    EXPECT_EQ(run(chan->hwnd, "/editbox -af active"), 1);
    EXPECT_EQ(ebc_boxes[status->editHwnd].text, "active");
    EXPECT_EQ(ebc_calls.front(), "focus");
}

TEST_F(EditboxCommands, FlashSwitchesCaptionAndNothing)
{
    AttentionRecord attention;
    // A given count is stored plus one: -b3r5 gives 3+1=4 repeats and 5+1=6 cycles, while a
    // missing count or -b0 stores 0. When both b and w are present the first letter decides the
    // mode. Text gets the "Quib " prefix and its runs of spaces shrink to one; without text the
    // old caption stays.
    const struct {
        const char *line;
        int mode, repeats, cycles;
        const char *caption;
    } cases[] = {
        {"/flash -b3r5 hello", 1, 4, 6, "Quib hello"},
        {"/flash -br5", 1, 0, 6, "old"},
        {"/flash -b0", 1, 0, 0, "old"},
        {"/flash -w2b", 2, 3, 0, "old"},
        {"/flash -bw", 2, 0, 0, "old"},
        {"/flash -r  waiting  now", 0, 0, 0, "Quib waiting now"},
        {"/flash", 0, 0, 0, "old"},
    };
    for (const auto &c : cases) {
        FlashEntry *f = flash_entry_for(app_frame_hwnd);
        trace_notes_clear();
        EXPECT_EQ(run(chan->hwnd, c.line), 1) << c.line;
        // The running entry must be reused; a second one for the same window would show up as a
        // new head.
        EXPECT_EQ(flash_list, f) << c.line;
        EXPECT_EQ(f->sound_mode, c.mode) << c.line;
        EXPECT_EQ(f->sound_repeats, c.repeats) << c.line;
        EXPECT_EQ(f->cycles_left, c.cycles) << c.line;
        EXPECT_STREQ(f->caption, c.caption) << c.line;
        flash_list = f->next;
        free(f);
    }
    // No flashing at all: nothing starts, and a running entry is not touched.
    for (const char *line : {"/flash -r0", "/flash -b2r0 hi", "/flash -rx hi", "/flash -r-3"}) {
        // Each line is tried twice, first with no entry and then with a running one. Both times
        // the command reports success, and the planted count of 9 must survive.
        ASSERT_EQ(flash_list, nullptr);
        EXPECT_EQ(run(chan->hwnd, line), 1) << line;
        EXPECT_EQ(flash_list, nullptr) << line;
        FlashEntry *f = flash_entry_for(app_frame_hwnd);
        EXPECT_EQ(run(chan->hwnd, line), 1) << line;
        EXPECT_EQ(f->cycles_left, 9) << line;
        flash_list = f->next;
        free(f);
    }
}

TEST_F(EditboxCommands, FlashNamedWindowAndLongCaption)
{
    AttentionRecord attention;
    FlashEntry *f = flash_entry_for(chan->hwnd);
    run(status->hwnd, "/flash -w #chan someone spoke");
    // A named window puts its own name before the text, where the frame puts "Quib ".
    EXPECT_STREQ(f->caption, "#chan someone spoke");
    EXPECT_EQ(f->sound_mode, 2);
    std::string line = "/flash " + std::string(300, 'x');
    FlashEntry *frame = flash_entry_for(app_frame_hwnd);
    run(status->hwnd, line.c_str());
    // The limit of 256 includes the prefix, so 5 characters of "Quib " leave room for 251 of the
    // 300 x's.
    EXPECT_EQ(strlen(frame->caption), 256u);
    EXPECT_EQ(std::string(frame->caption, 5), "Quib ");
    // No entry under the target: nothing to set, and no error.
    frame->next = f->next;
    free(f);
    script_test::printed().clear();
    EXPECT_EQ(run(status->hwnd, "/flash #chan hi"), 1);
    EXPECT_TRUE(printed_texts().empty());
}

TEST_F(EditboxCommands, FindtextDirectionTextAndErrors)
{
    // Only -n searches in direction 1; -x and no switch both give 2. A failed search beeps once
    // but still counts as a handled command.
    const struct {
        const char *line;
        const char *call;
        int beeps;
    } cases[] = {
        {"/findtext -n foo   bar", "find 1 foo bar", 0},
        {"/findtext -x abc", "find 2 abc", 0},
        {"/findtext abc", "find 2 abc", 0},
        {"/findtext missing", "find 2 missing", 1},
    };
    for (const auto &c : cases) {
        ebc_calls.clear();
        ebc_beeps = 0;
        EXPECT_EQ(run(chan->hwnd, c.line), 1) << c.line;
        EXPECT_EQ(ebc_calls, (std::vector<std::string>{c.call})) << c.line;
        EXPECT_EQ(ebc_beeps, c.beeps) << c.line;
    }
    ebc_calls.clear();
    std::string longer = "/findtext " + std::string(400, 'y');
    run(chan->hwnd, longer.c_str());
    ASSERT_EQ(ebc_calls.size(), 1u);
    // Search text is cut to 256 characters, so 144 of the 400 are dropped without an error.
    EXPECT_EQ(ebc_calls[0], "find 2 " + std::string(256, 'y'));
    for (const char *line : {"/findtext -n", "/findtext"}) {
        ebc_calls.clear();
        script_test::printed().clear();
        EXPECT_EQ(run(chan->hwnd, line), 0) << line;
        EXPECT_EQ(printed_texts(), (std::vector<std::string>{"* /findtext: insufficient parameters"})) << line;
        // A switch alone is not search text, so the command has to stop before the search is
        // called.
        EXPECT_TRUE(ebc_calls.empty()) << line;
    }
}

}  // namespace
