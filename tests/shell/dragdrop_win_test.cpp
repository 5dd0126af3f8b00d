// Files dropped on channel and query windows under the pointer: the target each window gives,
// the rule each file takes, the beep when there is nothing to run, and the drop target the
// window registers.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/textline.h"
#include "display/nicklist.h"
#include "media/dragdrop.h"
#include "media/services.h"

#include "child_fixture.h"

namespace {

std::vector<std::string> drop_runs;

// Stands in for the command runner: it keeps the command and its arguments, joined by a bar, and
// reports success without running anything.
int drop_record(HWND, const char *command, const char *args, ServerConnection *)
{
    drop_runs.push_back(std::string(command) + "|" + args);
    return 1;
}

// A file list as the shell hands it over: the header, then the paths, each ended by a zero,
// and one more zero.
HGLOBAL file_list(const std::vector<std::string> &paths)
{
    // The extra byte is the zero that closes the list. Each path adds its length plus its own
    // zero, so "C:\t\one" takes 9 bytes.
    size_t size = sizeof(DROPFILES) + 1;
    for (const std::string &p : paths)
        size += p.size() + 1;
    // GHND gives zero-filled memory, which supplies the closing zero and leaves fWide at 0,
    // marking the paths as single-byte text.
    HGLOBAL memory = GlobalAlloc(GHND, size);
    auto *head = (DROPFILES *)GlobalLock(memory);
    head->pFiles = sizeof(DROPFILES);
    char *at = (char *)(head + 1);
    for (const std::string &p : paths) {
        memcpy(at, p.c_str(), p.size() + 1);
        at += p.size() + 1;
    }
    GlobalUnlock(memory);
    // The caller owns the block and frees it once the drop call has returned.
    return memory;
}

class DropOnWindows : public ChildFrame {
protected:
    DropOnWindows() : ChildFrame("QuibDropTestFrame", "drop") {}
    // Copied while the fixture is constructed, before SetUp puts in the recorder, so TearDown can
    // put the earlier seam back.
    DragDropSeam saved_seam = dragdrop_seam;
    bool ole = false;

    void SetUp() override
    {
        // OLE has to be up on this thread before a window can register a drop target, so this
        // comes before the base set-up.
        ole = SUCCEEDED(OleInitialize(nullptr));
        ChildFrame::SetUp();
        drop_runs.clear();
        dragdrop_seam.run = drop_record;
        list_free(&dragdrop_rules);
        list_free(&dragdrop_shift_rules);
        // The first append makes the head of the list and the second keeps it, so its result can
        // be dropped. A wav file fits both patterns; the tests expect the earlier rule to win.
        dragdrop_rules = list_append(nullptr, "*.wav:/sound $1 $2-", 0);
        list_append(dragdrop_rules, "*.*:/dcc send $1 $2-", 0);
        dragdrop_shift_rules = list_append(nullptr, "*.*:/dcc send $1 $2-", 0);
    }
    void TearDown() override
    {
        // The base tear-down goes first, while OLE is still initialised for whatever drop targets
        // the windows hold.
        ChildFrame::TearDown();
        dragdrop_seam = saved_seam;
        list_free(&dragdrop_rules);
        list_free(&dragdrop_shift_rules);
        // Balances a successful OleInitialize; a failed one must not be paired with an
        // uninitialise.
        if (ole)
            OleUninitialize();
    }
};

TEST_F(DropOnWindows, EachFileRunsItsRuleForTheChannelOrTheQueryPartner)
{
    ASSERT_TRUE(ole);
    Window *c = create("#test", WIN_KIND_CHANNEL);
    ASSERT_TRUE(c);
    RECT text;
    GetClientRect(c->hwnd, &text);
    const POINT middle = {20, (text.bottom - text.top) / 2};
    // "A.WAV" shows that patterns ignore case, the path with a space shows that such a path is
    // quoted, and the last case shows that Shift turns a wav file from /sound to /dcc send.
    struct {
        std::vector<std::string> files;
        bool shift;
        std::vector<std::string> runs;
    } cases[] = {
        {{"C:\\t\\A.WAV"}, false, {"/sound $1 $2-|#test C:\\t\\A.WAV"}},
        {{"C:\\t\\doc.txt", "C:\\my dir\\x.txt"}, false,
         {"/dcc send $1 $2-|#test C:\\t\\doc.txt", "/dcc send $1 $2-|#test \"C:\\my dir\\x.txt\""}},
        {{"C:\\t\\a.wav"}, true, {"/dcc send $1 $2-|#test C:\\t\\a.wav"}},
    };
    for (const auto &k : cases) {
        drop_runs.clear();
        beeps = 0;
        HeldKeys keys(k.shift ? std::vector<int>{VK_SHIFT, VK_LSHIFT} : std::vector<int>{});
        POINT at = middle;
        ClientToScreen(c->hwnd, &at);
        SetCursorPos(at.x, at.y);
        // The target depends on what lies under the pointer, so another window on top would make
        // the results below meaningless.
        ASSERT_EQ(c->hwnd, WindowFromPoint(at)) << "the pointer is over another window";
        HGLOBAL files = file_list(k.files);
        dragdrop_on_drop(c->hwnd, files);
        GlobalFree(files);
        EXPECT_EQ(k.runs, drop_runs) << k.files[0];
        EXPECT_EQ(0, beeps);
    }

    // Two names without a dot: nothing runs, one beep.
    drop_runs.clear();
    // Both patterns need a dot, so neither file finds a rule. The count of 1 for two files shows
    // that the beep belongs to the drop and not to the file.
    HGLOBAL dotless = file_list({"C:\\t\\one", "C:\\t\\two"});
    dragdrop_on_drop(c->hwnd, dotless);
    GlobalFree(dotless);
    EXPECT_TRUE(drop_runs.empty());
    EXPECT_EQ(1, beeps);

    // The query names its partner.
    Window *q = create("bob", WIN_KIND_QUERY, 1);
    ASSERT_TRUE(q);
    POINT at = {20, 20};
    ClientToScreen(q->hwnd, &at);
    SetCursorPos(at.x, at.y);
    drop_runs.clear();
    HGLOBAL doc = file_list({"C:\\t\\doc.txt"});
    dragdrop_on_drop(q->hwnd, doc);
    GlobalFree(doc);
    EXPECT_EQ((std::vector<std::string>{"/dcc send $1 $2-|bob C:\\t\\doc.txt"}), drop_runs);
}

TEST_F(DropOnWindows, OnTheNickListTheNickUnderThePointerIsTheTarget)
{
    ASSERT_TRUE(ole);
    Window *c = create("#test", WIN_KIND_CHANNEL);
    ASSERT_TRUE(c && c->listHwnd);
    RECT list;
    GetClientRect(c->listHwnd, &list);
    POINT at = {5, list.bottom - 3};  // below every row: the list is empty
    ClientToScreen(c->listHwnd, &at);
    SetCursorPos(at.x, at.y);
    ASSERT_EQ(c->listHwnd, WindowFromPoint(at));
    beeps = 0;
    // This file has a matching rule, so the beep comes from the missing nick alone.
    HGLOBAL files = file_list({"C:\\t\\a.wav"});
    dragdrop_on_drop(c->hwnd, files);
    GlobalFree(files);
    EXPECT_TRUE(drop_runs.empty());
    EXPECT_EQ(1, beeps);

    // Over a nick, that nick is the target.
    ASSERT_EQ(1, nicklist_update("bob", c, NICK_ADD, 1));
    RECT row;
    ASSERT_NE(LB_ERR, SendMessageA(c->listHwnd, LB_GETITEMRECT, 0, (LPARAM)&row));
    // The row rectangle is in the list's client coordinates, so the list, not the channel window,
    // must convert its middle to the screen.
    POINT on = {(row.left + row.right) / 2, (row.top + row.bottom) / 2};
    ClientToScreen(c->listHwnd, &on);
    SetCursorPos(on.x, on.y);
    beeps = 0;
    HGLOBAL wav = file_list({"C:\\t\\A.WAV"});
    // The drop is still given to the channel window; the nick comes from the pointer's position
    // over the list.
    dragdrop_on_drop(c->hwnd, wav);
    GlobalFree(wav);
    EXPECT_EQ((std::vector<std::string>{"/sound $1 $2-|bob C:\\t\\A.WAV"}), drop_runs);
    EXPECT_EQ(0, beeps);
}

TEST_F(DropOnWindows, TheWindowsTargetAnswersOnlyForDropsAndLivesWithTheWindow)
{
    ASSERT_TRUE(ole);
    Window *c = create("#test", WIN_KIND_CHANNEL);
    ASSERT_TRUE(c && c->dropTarget);
    void *got = nullptr;
    EXPECT_EQ(S_OK, c->dropTarget->QueryInterface(IID_IDropTarget, &got));
    EXPECT_EQ((void *)c->dropTarget, got);
    ((IUnknown *)got)->Release();
    // Starts as a non-null value so that the check below proves the refused query cleared the
    // pointer.
    got = (void *)1;
    EXPECT_EQ(E_NOINTERFACE, c->dropTarget->QueryInterface(IID_IDataObject, &got));
    EXPECT_EQ(nullptr, got);
    // Registered once: a second registration of the window is refused; detached, it is free.
    EXPECT_EQ(DRAGDROP_E_ALREADYREGISTERED, RegisterDragDrop(c->hwnd, c->dropTarget));
    // A second argument of 0 detaches: the record loses its target, and OLE no longer knows the
    // window, as the revoke call confirms.
    EXPECT_EQ(1, dragdrop_attach(c, 0));
    EXPECT_EQ(nullptr, c->dropTarget);
    EXPECT_EQ(DRAGDROP_E_NOTREGISTERED, RevokeDragDrop(c->hwnd));
    EXPECT_EQ(1, dragdrop_attach(c, 1));
    EXPECT_NE(nullptr, c->dropTarget);
    // A record that is no window any more.
    Window gone{};
    EXPECT_EQ(0, dragdrop_attach(&gone, 1));
}

TEST(KeyChar, TheCharacterAKeyMakesInTheKeyState)
{
    HeldKeys none({});
    EXPECT_EQ('a', kbd_vkey_to_char('A'));
    EXPECT_EQ('1', kbd_vkey_to_char('1'));
    EXPECT_EQ(0, kbd_vkey_to_char(VK_F1));
    // Adds Shift on top of the empty key state, so the same key now gives the capital.
    HeldKeys shift({VK_SHIFT, VK_LSHIFT});
    EXPECT_EQ('A', kbd_vkey_to_char('A'));
}

}  // namespace
