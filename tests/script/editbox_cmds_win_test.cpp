// /editbox on real edit controls, read back with WM_GETTEXT and EM_GETSEL, and the flags a
// submitted line shows to the INPUT event.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>

#include "core/text.h"
#include "core/textline.h"
#include "display/editbox.h"
#include "display/findtext.h"
#include "app/winlayout.h"
#include "events/scripts.h"
#include "events/services.h"
#include "script/services.h"
#include "app/child_fixture.h"
#include "core/temp_name.h"

namespace {

// Runs the commands against real windows built on ChildFrame. Settings that outlive a window, such
// as the event switch and a loaded script, are put back in TearDown().
class EditboxCommandBoxes : public ChildFrame {
protected:
    EditboxCommandBoxes() : ChildFrame("EditboxCmdTestFrame", "editboxcmd") {}
    // Stays null unless a test loads a script. Keeping it here lets TearDown() unload it even when
    // an ASSERT ends the test early.
    ScriptFile *remote = nullptr;
    int saved_events = 0;

    // Script events are switched on because the INPUT test depends on them. Dropping the
    // remembered last line keeps a submit from an earlier test from being mistaken for this one's.
    void before_frame() override
    {
        std::strcpy(conn->nick, "me");
        saved_events = remote_events_on;
        remote_events_on = 1;
        editbox_free_last_line();
    }
    void TearDown() override
    {
        // The script goes before the base class takes down the frame.
        if (remote)
            remote_unload_file(remote, 2);
        remote_events_on = saved_events;
        ChildFrame::TearDown();
    }
    // Gives the channel's box the focus when there is one. The result can be null, so callers
    // check it before use.
    Window *channel()
    {
        Window *w = create("#test", WIN_KIND_CHANNEL);
        if (w && w->editHwnd)
            SetFocus(w->editHwnd);
        return w;
    }
    int run(Window *w, const char *text)
    {
        int r = script_run_command(w->hwnd, text, nullptr, 0, nullptr, nullptr, conn);
        // Handles waiting window messages first, so the caller's checks see the controls after the
        // command has settled.
        pump();
        return r;
    }
    static std::string text_of(HWND edit)
    {
        char text[BUF_LINE] = "";
        SendMessageA(edit, WM_GETTEXT, sizeof text, (LPARAM)text);
        return text;
    }
    // Uses the pointer form of EM_GETSEL, because the packed return value has just 16 bits for
    // each end.
    static std::pair<int, int> selection_of(HWND edit)
    {
        DWORD start = 0, end = 0;
        SendMessageA(edit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
        return {(int)start, (int)end};
    }
    // The head's prev points at the newest line, so no walk is needed; an empty window gives "".
    static std::string last_line(Window *w)
    {
        return w->lines ? w->lines->prev->text : "";
    }
};

TEST_F(EditboxCommandBoxes, TextAndSelectionInTheControl)
{
    Window *w = channel();
    ASSERT_NE(nullptr, w);
    ASSERT_NE(nullptr, w->editHwnd);
    HWND e = w->editHwnd;
    // A begin without an end selects to the end of the text: -b3 on "abcdef" gives 3-1=2 up to 6.
    const struct {
        const char *line, *text;
        int start, end;
    } cases[] = {
        {"/editbox -p hello", "hello ", 6, 6},
        {"/editbox -b2e4 abcdef", "abcdef", 1, 3},
        {"/editbox -e2b5 abcdef", "abcdef", 4, 4},
        {"/editbox -b3 abcdef", "abcdef", 2, 6},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(1, run(w, c.line)) << c.line;
        EXPECT_EQ(c.text, text_of(e)) << c.line;
        EXPECT_EQ(std::make_pair(c.start, c.end), selection_of(e)) << c.line;
    }
}

TEST_F(EditboxCommandBoxes, SubmitRunsTheLineAsTyped)
{
    Window *w = channel();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(1, run(w, "/editbox -n /echo done"));
    // The line is remembered as it was typed, while the window shows just its output and the box
    // is empty again.
    EXPECT_STREQ("/echo done", editbox_last_line());
    EXPECT_EQ("done", last_line(w));
    EXPECT_EQ("", text_of(w->editHwnd));
}

TEST_F(EditboxCommandBoxes, SecondBoxComesAndGoesAndIsRequired)
{
    Window *w = channel();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(nullptr, w->edit2Hwnd);
    // No second box exists yet, so -o must fail instead of falling back to the main box.
    EXPECT_EQ(0, run(w, "/editbox -o x"));
    run(w, "/editbox kept");
    EXPECT_EQ(1, run(w, "/editbox -vq2"));
    // Looked up again by handle after the layout change, so the checks read the record that is
    // listed now.
    w = win_find_by_hwnd(w->hwnd);
    ASSERT_NE(nullptr, w);
    ASSERT_NE(nullptr, w->edit2Hwnd);
    EXPECT_TRUE(IsWindowVisible(w->edit2Hwnd));
    EXPECT_EQ(1, run(w, "/editbox -o second"));
    EXPECT_EQ("second", text_of(w->edit2Hwnd));
    EXPECT_EQ(1, run(w, "/editbox -vq2"));
    w = win_find_by_hwnd(w->hwnd);
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(nullptr, w->edit2Hwnd);
    EXPECT_EQ(0, w->edit2Enabled);
    EXPECT_EQ("kept", text_of(w->editHwnd));
}

TEST_F(EditboxCommandBoxes, FindtextMovesTheActiveWindowsView)
{
    Window *w = channel();
    ASSERT_NE(nullptr, w);
    // The colour code splits the word in "foo 1", so finding it shows that codes are skipped. The
    // literal is broken after \x03 because the hex escape would otherwise swallow the digits 04.
    for (const char *t : {"f\x03" "04oo 1", "bar", "foo 2", "baz"})
        ASSERT_NE(nullptr, linebuf_insert(w, t, 0, 0, 0, 0, 0));
    win_active = w->hwnd;
    win_update_scroll_range(w, 1);
    // The view starts on "baz", the newest of the four lines, and later positions are measured
    // from here.
    const int end = w->scrollPos;
    EXPECT_EQ(1, run(w, "/findtext FOO"));
    // "foo 2" is one line above "baz", so end-1; the next older match, "foo 1", is three above, so
    // end-3. Searching for "FOO" also shows that case is ignored.
    EXPECT_EQ(end - 1, w->scrollPos);
    EXPECT_STREQ("FOO", find_window_text);
    run(w, "/findtext -x foo");
    EXPECT_EQ(end - 3, w->scrollPos);
    // Nothing older: the error signal and the view stays.
    beeps = 0;
    EXPECT_EQ(1, run(w, "/findtext foo"));
    EXPECT_EQ(end - 3, w->scrollPos);
    EXPECT_EQ(1, beeps);
    run(w, "/findtext -n foo");
    // Direction -n goes the other way, from "foo 1" back down to "foo 2".
    EXPECT_EQ(end - 1, w->scrollPos);
}

TEST_F(EditboxCommandBoxes, InputSeesCtrlEnterPasteAndTheCommandBox)
{
    char folder[MAX_PATH], path[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    snprintf(path, sizeof path, "%s%s.txt", folder, temp_unique_name("editbox_cmd_input").c_str());
    // The temporary stream closes at the end of this statement, so the script is fully written
    // before it is loaded.
    std::ofstream(path, std::ios::binary) << "on *:INPUT:*:echo flags $ctrlenter $inpaste $cmdbox\n";
    remote = remote_load_file(path, 2, 9999, nullptr);
    ASSERT_NE(nullptr, remote);
    Window *w = channel();
    ASSERT_NE(nullptr, w);
    w->edit2Enabled = 1;
    // Setting the flag creates nothing by itself; the layout call makes the second box.
    editbox_apply_layout(w, 2);
    ASSERT_NE(nullptr, w->edit2Hwnd);
    // The flags are printed in the order ctrl-enter, paste, command box. A keys value of 3 raises
    // the first and 0 the second, while 1 is a plain Enter; the third depends only on which box
    // submits.
    const struct {
        bool second;
        int keys;
        const char *flags;
    } cases[] = {
        {false, 1, "flags $false $false $false"},
        {false, 3, "flags $true $false $false"},
        {false, 0, "flags $false $true $false"},
        {true, 1, "flags $false $false $true"},
    };
    for (const auto &c : cases) {
        HWND e = c.second ? w->edit2Hwnd : w->editHwnd;
        // Filled for each case, since a submit empties the box.
        SetWindowTextA(e, "hello");
        EXPECT_EQ(1, editbox_submit(w->hwnd, e, 5, c.keys));
        bool seen = false;
        for (TextLine *l = w->lines; l; l = l->next)
            if (std::string(l->text) == c.flags)
                seen = true;
        EXPECT_TRUE(seen) << c.flags;
        // Clears the window so that a line printed for one case cannot satisfy the next.
        win_clear_buffer(w->hwnd, 0, 0);
    }
    // Outside a submit every flag is down again.
    EXPECT_EQ(0, editbox_ctrl_enter + editbox_in_paste + editbox_in_command_box);
}

}  // namespace
