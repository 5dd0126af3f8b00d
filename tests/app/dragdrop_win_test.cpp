// Files dropped on channel, query and notify windows under the pointer: the target each window gives,
// the rule each file takes, the beep when there is nothing to run, and the drop target the
// window registers.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>
#include <utility>

#include "core/textline.h"
#include "display/nicklist.h"
#include "media/dragdrop.h"
#include "media/services.h"

#include "child_fixture.h"

namespace {

// Written by drop_record, one entry for each command the drop code runs. Entries pile up over
// several drops, so SetUp empties the list and a test clears it before a drop whose result must
// stand alone.
std::vector<std::string> drop_runs;

// Put into dragdrop_seam.run in place of the real runner, so a drop runs no command. It joins the
// rule's command, its placeholders still unfilled, to the arguments with a '|': "/sound $1
// $2-|#test C:\t\A.WAV" shows in one string which rule was taken, for which target and for which
// file.
int drop_record(HWND, const char *command, const char *args, ServerConnection *)
{
    drop_runs.push_back(std::string(command) + "|" + args);
    return 1;
}

// A file list as the shell hands it over: the header, then the paths, each ended by a zero,
// and one more zero.
HGLOBAL file_list(const std::vector<std::string> &paths)
{
    // The extra byte is the zero that closes the list. Each path then adds its length and its own
    // zero, so "C:\t\a.wav" with 10 characters adds 11 bytes.
    size_t size = sizeof(DROPFILES) + 1;
    for (const std::string &p : paths)
        size += p.size() + 1;
    // GHND gives movable memory, which must be locked before use, and fills it with zeros. The
    // zeros matter: they leave fWide at 0, which marks the paths as single-byte text, and they
    // supply the final zero that the loop below does not write.
    HGLOBAL memory = GlobalAlloc(GHND, size);
    auto *head = (DROPFILES *)GlobalLock(memory);
    // An offset in bytes from the start of the block, not a pointer: the paths begin right behind
    // the header.
    head->pFiles = sizeof(DROPFILES);
    char *at = (char *)(head + 1);
    for (const std::string &p : paths) {
        memcpy(at, p.c_str(), p.size() + 1);
        at += p.size() + 1;
    }
    GlobalUnlock(memory);
    // The handle passes to the caller. The tests free it after the drop; DraggedData::GetData
    // gives it on to whoever asked for the data.
    return memory;
}

class DropOnWindows : public ChildFrame {
protected:
    DropOnWindows() : ChildFrame("QuibDropTestFrame", "drop") {}
    // Copied when the fixture is constructed, which is before SetUp puts drop_record in, so it
    // holds the functions that TearDown has to bring back.
    DragDropSeam saved_seam = dragdrop_seam;
    bool ole = false;

    void SetUp() override
    {
        // A thread must have OLE initialised before RegisterDragDrop works, so this comes before
        // any test creates a window. A thread that had it already gets S_FALSE, which counts as
        // success and needs its own OleUninitialize too.
        ole = SUCCEEDED(OleInitialize(nullptr));
        ChildFrame::SetUp();
        drop_runs.clear();
        dragdrop_seam.run = drop_record;
        list_free(&dragdrop_rules);
        list_free(&dragdrop_shift_rules);
        // The order decides: a .wav file fits both patterns, and the tests expect only /sound for
        // it, so the narrower rule has to stand before "*.*".
        dragdrop_rules = list_append(nullptr, "*.wav:/sound $1 $2-", 0);
        list_append(dragdrop_rules, "*.*:/dcc send $1 $2-", 0);
        // With Shift held this list is used instead. It has no .wav rule, so the same sound file
        // goes to /dcc send, which is how a test sees which list was read.
        dragdrop_shift_rules = list_append(nullptr, "*.*:/dcc send $1 $2-", 0);
    }
    void TearDown() override
    {
        // The base class cleans up first, while OLE, the seam and the rules are still in place;
        // OLE is closed last, and only if SetUp managed to open it.
        ChildFrame::TearDown();
        dragdrop_seam = saved_seam;
        list_free(&dragdrop_rules);
        list_free(&dragdrop_shift_rules);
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
    // In client coordinates and kept unchanged: ClientToScreen overwrites the point it gets, so
    // each case converts a fresh copy.
    const POINT middle = {20, (text.bottom - text.top) / 2};
    // The first case has an upper-case extension that must still fit "*.wav". The second gives one
    // run for each file, in order, and puts quotes round the path with a space. The third has
    // Shift held.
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
        // dragdrop_on_drop gets no position, only the window and the files, and the target depends
        // on where the pointer is. A window lying on top would spoil the case, so the test stops
        // here rather than report a wrong target.
        ASSERT_EQ(c->hwnd, WindowFromPoint(at)) << "the pointer is over another window";
        HGLOBAL files = file_list(k.files);
        dragdrop_on_drop(c->hwnd, files);
        GlobalFree(files);
        EXPECT_EQ(k.runs, drop_runs) << k.files[0];
        EXPECT_EQ(0, beeps);
    }

    // Two names without a dot: nothing runs, one beep.
    drop_runs.clear();
    // Both patterns contain a dot, so neither fits these names. The beep count is still 0 from the
    // last case, and two files without a rule must raise it to 1, not 2.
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

// The drop goes to the channel window each time; just the pointer's place over its nick list
// changes. The target is then a nick and no longer the channel's name.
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
    HGLOBAL files = file_list({"C:\\t\\a.wav"});
    dragdrop_on_drop(c->hwnd, files);
    GlobalFree(files);
    // The .wav rule would fit, but without a nick there is no target. The drop must not fall back
    // to the channel.
    EXPECT_TRUE(drop_runs.empty());
    EXPECT_EQ(1, beeps);

    // Over a nick, that nick is the target.
    ASSERT_EQ(1, nicklist_update("bob", c, NICK_ADD, 1));
    RECT row;
    ASSERT_NE(LB_ERR, SendMessageA(c->listHwnd, LB_GETITEMRECT, 0, (LPARAM)&row));
    // LB_GETITEMRECT answers in the list's client coordinates, so the centre of the row is
    // converted through the list's window, not the channel's.
    POINT on = {(row.left + row.right) / 2, (row.top + row.bottom) / 2};
    ClientToScreen(c->listHwnd, &on);
    SetCursorPos(on.x, on.y);
    beeps = 0;
    HGLOBAL wav = file_list({"C:\\t\\A.WAV"});
    dragdrop_on_drop(c->hwnd, wav);
    GlobalFree(wav);
    // The list was not cleared after the first drop, so this comparison also shows that the first
    // drop added nothing.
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
    // Set to a value that is not null, so that the check below proves the refused query cleared
    // it.
    got = (void *)1;
    EXPECT_EQ(E_NOINTERFACE, c->dropTarget->QueryInterface(IID_IDataObject, &got));
    EXPECT_EQ(nullptr, got);
    // Registered once: a second registration of the window is refused; detached, it is free.
    EXPECT_EQ(DRAGDROP_E_ALREADYREGISTERED, RegisterDragDrop(c->hwnd, c->dropTarget));
    // Detaching has to clear the pointer in the record and also end the registration with OLE. The
    // RevokeDragDrop below checks the second part: it finds nothing left to revoke.
    EXPECT_EQ(1, dragdrop_attach(c, 0));
    EXPECT_EQ(nullptr, c->dropTarget);
    EXPECT_EQ(DRAGDROP_E_NOTREGISTERED, RevokeDragDrop(c->hwnd));
    EXPECT_EQ(1, dragdrop_attach(c, 1));
    EXPECT_NE(nullptr, c->dropTarget);
    // A record that is no window any more.
    Window gone{};
    // The zeroed record has a null window handle, so attaching must report 0.
    EXPECT_EQ(0, dragdrop_attach(&gone, 1));
}

// A dragged thing as OLE hands it to a drop target: a file list, or only text.
struct DraggedData final : IDataObject {
    // Starts at 1 for the test's own hold. The object lives on the stack, so Release only counts
    // and never deletes, and a test can read the count at the end to find a reference that was not
    // given back.
    LONG count = 1;
    std::vector<std::string> files;  // empty: the data is text only
    explicit DraggedData(std::vector<std::string> f) : files(std::move(f)) {}
    bool offers(const FORMATETC *f) const
    {
        // tymed is a set of bits and may name several media, so it is tested with a mask. With no
        // files only CF_TEXT is offered, and a request for CF_HDROP is refused.
        return f && (f->tymed & TYMED_HGLOBAL) && f->cfFormat == (files.empty() ? CF_TEXT : CF_HDROP);
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)InterlockedIncrement(&count); }
    ULONG STDMETHODCALLTYPE Release() override { return (ULONG)InterlockedDecrement(&count); }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC *f, STGMEDIUM *medium) override
    {
        if (!offers(f))
            return DV_E_FORMATETC;
        medium->tymed = TYMED_HGLOBAL;
        // Two zeroed bytes are an empty text. A file list is built anew for each request, since
        // each receiver frees its own.
        medium->hGlobal = files.empty() ? GlobalAlloc(GHND, 2) : file_list(files);
        // Null means that no other object owns the memory: ReleaseStgMedium then frees the handle
        // itself.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC *f) override { return offers(f) ? S_OK : DV_E_FORMATETC; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC *, FORMATETC *out) override
    {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA **) override { return OLE_E_ADVISENOTSUPPORTED; }
};

TEST_F(DropOnWindows, OnTheNotifyListTheRowUnderThePointerNamesTheTargetThroughTheDropTarget)
{
    ASSERT_TRUE(ole);
    Window *n = create("Notify List", WIN_KIND_NOTIFY);
    ASSERT_TRUE(n && n->listHwnd && n->dropTarget);
    ShowWindow(n->hwnd, SW_RESTORE);
    pump();
    SendMessageA(n->listHwnd, LB_ADDSTRING, 0, (LPARAM) "alice");
    // The row holds more than the nick. The target expected below is only "bob", so the rest of
    // the row must be cut off.
    SendMessageA(n->listHwnd, LB_ADDSTRING, 0, (LPARAM) "bob (away)");
    const DWORD offered = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    IDropTarget *target = n->dropTarget;
    // Drags the data to the client point of the list and drops it there: the effects given.
    auto drag = [&](DraggedData &data, POINT client, DWORD *entered, DWORD *dropped) {
        ClientToScreen(n->listHwnd, &client);
        SetCursorPos(client.x, client.y);
        EXPECT_EQ(n->listHwnd, WindowFromPoint(client)) << "the pointer is over another window";
        // The cursor and the point passed to the target are the same place, so the outcome does
        // not depend on which of them the target reads.
        POINTL at = {client.x, client.y};
        *entered = offered;
        // The effect goes in as what the source allows and comes back as what the target chose, so
        // each of the three calls starts again from the full set.
        EXPECT_EQ(S_OK, target->DragEnter(&data, 0, at, entered));
        DWORD over = offered;
        EXPECT_EQ(S_OK, target->DragOver(0, at, &over));
        *dropped = offered;
        EXPECT_EQ(S_OK, target->Drop(&data, 0, at, dropped));
    };
    RECT row;
    ASSERT_NE(LB_ERR, SendMessageA(n->listHwnd, LB_GETITEMRECT, 1, (LPARAM)&row));
    const POINT on_bob = {(row.left + row.right) / 2, (row.top + row.bottom) / 2};

    DraggedData wav({"C:\\t\\A.WAV"});
    DWORD entered = 0, dropped = 0;
    beeps = 0;
    drag(wav, on_bob, &entered, &dropped);
    // The test does not fix which effect is chosen, only that there is one and that the drop
    // reports the same as the entry did.
    EXPECT_NE((DWORD)DROPEFFECT_NONE, entered);
    EXPECT_EQ(entered, dropped);
    EXPECT_EQ(1, SendMessageA(n->listHwnd, LB_GETCURSEL, 0, 0));  // the row under the pointer
    EXPECT_EQ((std::vector<std::string>{"/sound $1 $2-|bob C:\\t\\A.WAV"}), drop_runs);
    EXPECT_EQ(0, beeps);

    // Below every row: no nick, one beep, nothing runs.
    RECT client;
    GetClientRect(n->listHwnd, &client);
    ASSERT_GT(client.bottom - 3, row.bottom);
    // The first drag left bob's row selected. Without this, a target taken from the selection
    // instead of the pointer would go unnoticed.
    SendMessageA(n->listHwnd, LB_SETCURSEL, (WPARAM)-1, 0);
    drop_runs.clear();
    drag(wav, {5, client.bottom - 3}, &entered, &dropped);
    EXPECT_TRUE(drop_runs.empty());
    EXPECT_EQ(1, beeps);

    // Text is not taken at all: no effect, nothing runs, no beep.
    DraggedData text({});
    beeps = 0;
    drag(text, on_bob, &entered, &dropped);
    EXPECT_EQ((DWORD)DROPEFFECT_NONE, entered);
    EXPECT_EQ((DWORD)DROPEFFECT_NONE, dropped);
    EXPECT_TRUE(drop_runs.empty());
    EXPECT_EQ(0, beeps);
    EXPECT_EQ(1, wav.count);  // every hold OLE or the target took is given back
    EXPECT_EQ(1, text.count);
}

// The result is a character, not a key code: the key 'A' gives 'a' until Shift is held, and a key
// that makes no character gives 0.
TEST(KeyChar, TheCharacterAKeyMakesInTheKeyState)
{
    HeldKeys none({});
    EXPECT_EQ('a', kbd_vkey_to_char('A'));
    EXPECT_EQ('1', kbd_vkey_to_char('1'));
    EXPECT_EQ(0, kbd_vkey_to_char(VK_F1));
    HeldKeys shift({VK_SHIFT, VK_LSHIFT});
    EXPECT_EQ('A', kbd_vkey_to_char('A'));
}

}  // namespace
