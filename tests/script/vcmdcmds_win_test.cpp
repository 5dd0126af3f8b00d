// Voice commands with the service present, through in-process fakes of the voice-command
// object, its menu and attributes and the mode enumerator that record what they are asked;
// and the system's own classes, which Wine does not have.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/resstr.h"
#include "core/temp_name.h"
#include "core/trace.h"
#include "core/text.h"
#include "core/textline.h"
#include "display/print.h"
#include "events/scripts.h"
#include "events/services.h"
#include "identifiers/services.h"
#include "irc/services.h"
#include "media/services.h"
#include "media/vcmd.h"
#include "media/vcmd_com.h"
#include "script/records.h"
#include "script/script_fixture.h"
#include "script/services.h"
#include "app/frame.h"
#include "app/services.h"
#include "win/window.h"
#include "support/frame_posted.h"

namespace {

// Every fake object writes into this one record and the tests read it back, so the fakes need no
// pointer to the running test. SetUp assigns a fresh one, which is what keeps calls and counts
// from leaking between tests.
struct FakeState {
    std::vector<std::string> calls;
    std::vector<std::vector<unsigned char>> blocks;  // what each Add was given
    // Runs parallel to blocks: entry i of both comes from the same Add call.
    std::vector<DWORD> block_counts;
    int live = 0;                                     // fake objects not yet freed
    // awake is what AwakeStateGet answers after AwakeStateSet stored it; commands is what the
    // menu's Num answers, raised by Add and zeroed by Remove.
    DWORD awake = 0, enabled = 0, commands = 0;
    bool fail_register = false;
    // Holds a reference of its own, taken by the QueryInterface in Register and given back by the
    // destructor of FakeVoiceCmd. It is null before a successful Register and again once that
    // object is gone.
    IVCmdNotifySinkA *sink = nullptr;
    // The pointers are not owned, so the strings must outlive the list; the tests use literals.
    struct Mode {
        const char *maker, *product;
    };
    std::vector<Mode> modes;
};
FakeState fake;

void note(const std::string &call) { fake.calls.push_back(call); }

// Reference counting for the fakes, by the COM rule that a new object already carries its
// creator's reference. Construction and destruction move fake.live, so a missing Release shows up
// as a count above zero at the end of a test.
template <class Base> struct Counted : Base {
    LONG refs = 1;
    Counted() { fake.live++; }
    // Release deletes through this base, so the destructor has to be virtual: without that the
    // derived destructor of FakeVoiceCmd would not run and the sink's reference would stay taken.
    virtual ~Counted() { fake.live--; }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)++refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The new count is copied out first because refs belongs to the object, which is gone
        // after the delete.
        const LONG left = --refs;
        if (!left)
            delete this;
        return (ULONG)left;
    }
};

// Only the calls that change the menu are noted, in order, so that a test can compare the whole
// sequence. The methods answering E_NOTIMPL leave their out parameters untouched and write no
// note.
struct FakeMenu : Counted<IVCmdMenuA> {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE Activate(HWND, DWORD flags) override
    {
        note("Activate " + std::to_string(flags));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Deactivate() override
    {
        note("Deactivate");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TrainMenuDlg(HWND, const char *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Num(DWORD *count) override
    {
        *count = fake.commands;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Get(DWORD, DWORD, DWORD, Sapi4Data *, DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Set(DWORD, DWORD, DWORD, Sapi4Data) override { return E_NOTIMPL; }
    // The bytes are copied out of the caller's block, so the tests can examine them after the
    // command has returned. The new total in fake.commands is what a following Num reports, and
    // the tests expect that number back as the count of the next Remove.
    HRESULT STDMETHODCALLTYPE Add(DWORD count, Sapi4Data data, DWORD *) override
    {
        note("Add " + std::to_string(count));
        const unsigned char *bytes = (const unsigned char *)data.data;
        fake.blocks.emplace_back(bytes, bytes + data.size);
        fake.block_counts.push_back(count);
        fake.commands += count;
        return S_OK;
    }
    // Empties the menu whatever range is asked for; the range itself is checked through the note.
    // After an Add of two phrases the tests expect "Remove 1 2 1": start 1, count 2, flags 1.
    HRESULT STDMETHODCALLTYPE Remove(DWORD start, DWORD count, DWORD flags) override
    {
        note("Remove " + std::to_string(start) + " " + std::to_string(count) + " " + std::to_string(flags));
        fake.commands = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ListGet(const char *, Sapi4Data *, DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ListSet(const char *, DWORD, Sapi4Data) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnableItem(DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetItem(DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
};

struct FakeAttributes : Counted<IVCmdAttributesA> {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE AutoGainEnableGet(DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AutoGainEnableSet(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AwakeStateGet(DWORD *awake) override
    {
        *awake = fake.awake;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AwakeStateSet(DWORD awake) override
    {
        note("Awake " + std::to_string(awake));
        fake.awake = awake;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ThresholdGet(DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ThresholdSet(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeviceGet(DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeviceSet(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnabledGet(DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnabledSet(DWORD on) override
    {
        note("Enabled " + std::to_string(on));
        fake.enabled = on;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MicrophoneGet(char *, DWORD, DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MicrophoneSet(char *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SpeakerGet(char *, DWORD, DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SpeakerSet(char *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SRModeGet(GUID *) override { return E_NOTIMPL; }
    // Data1 is enough to tell the engines apart, since FakeModes stores the one-based position
    // there: "Mode 2" means the second entry of fake.modes.
    HRESULT STDMETHODCALLTYPE SRModeSet(GUID mode) override
    {
        note("Mode " + std::to_string(mode.Data1));
        return S_OK;
    }
};

// The object the others are reached from: attributes through QueryInterface, the menu through
// MenuCreate. Both are separate objects with a count of their own, so releasing this one does not
// release them and fake.live sees each leak by itself.
struct FakeVoiceCmd : Counted<IVoiceCmdA> {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, SAPI4_IID_VCMD_ATTRIBUTES))
            return E_NOINTERFACE;
        *out = static_cast<IVCmdAttributesA *>(new FakeAttributes);
        return S_OK;
    }
    // Balances the reference Register took. Clearing the pointer matters as well, because the
    // tests call through fake.sink directly and it outlives this object.
    ~FakeVoiceCmd() override
    {
        if (fake.sink)
            fake.sink->Release();
        fake.sink = nullptr;
    }
    HRESULT STDMETHODCALLTYPE Register(const char *site, IUnknown *sink, GUID iid, DWORD flags, void *) override
    {
        // Noted before the failure check, so a refused registration still appears in the calls.
        // That early return comes before the sink is queried, so a failed start holds no reference
        // to it.
        note(std::string("Register ") + site + " " + std::to_string(flags));
        if (fake.fail_register)
            return E_FAIL;
        // A successful QueryInterface adds a reference, and fake.sink takes that one over; there
        // is no further AddRef here.
        IVCmdNotifySinkA *s = nullptr;
        if (!IsEqualGUID(iid, SAPI4_IID_VCMD_NOTIFY_SINK) ||
            FAILED(sink->QueryInterface(SAPI4_IID_VCMD_NOTIFY_SINK, (void **)&s)))
            return E_NOINTERFACE;
        fake.sink = s;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MenuEnum(DWORD, const char *, const char *, IUnknown **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MenuCreate(Sapi4CmdName *name, Sapi4Language *, DWORD flags, IVCmdMenuA **menu) override
    {
        note(std::string("MenuCreate ") + name->application + " " + name->state + " " + std::to_string(flags));
        *menu = new FakeMenu;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MenuDelete(Sapi4CmdName *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CmdMimic(Sapi4CmdName *, const char *) override { return E_NOTIMPL; }
};

// Walks fake.modes from its own position. The list is read at each Next and not copied, so a test
// can replace it between two commands and the next enumerator sees the new engines.
struct FakeModes : Counted<ISREnumA> {
    size_t next = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Hands out one entry per call however many are asked for. At the end it reports zero fetched
    // with S_FALSE, which is a success code, so a caller testing for failure alone would not
    // notice the end.
    HRESULT STDMETHODCALLTYPE Next(ULONG, Sapi4ModeInfo *mode, ULONG *fetched) override
    {
        *fetched = 0;
        if (next >= fake.modes.size())
            return S_FALSE;
        *mode = {};
        // snprintf cuts a name that is too long for the field and still terminates it.
        std::snprintf(mode->maker, sizeof mode->maker, "%s", fake.modes[next].maker);
        std::snprintf(mode->product, sizeof mode->product, "%s", fake.modes[next].product);
        // The id is set before the position moves on: the first engine gets 1, the second 2. No
        // engine gets an all-zero id.
        mode->mode_id.Data1 = (unsigned long)(next + 1);
        next++;
        *fetched = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(ISREnumA **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Select(GUID, IUnknown **, IUnknown *) override { return E_NOTIMPL; }
};

// The initialisers are positional: the maker of the voice-command object first, the enumerator's
// second. Each call makes a new object and the caller owns its single reference.
const VcmdFactory fake_factory = {
    [](IVoiceCmdA **out) {
        *out = new FakeVoiceCmd;
        return S_OK;
    },
    [](ISREnumA **out) {
        *out = new FakeModes;
        return S_OK;
    },
};

// Filled by the script_print replacement from SetUp and emptied by run, so it holds what the
// latest command printed.
std::vector<std::string> vcmd_win_printed;

// Stands in for the program's string table. Most texts carry their own id, so an expectation shows
// which resource was printed; an unknown id or a source other than 1 yields length 0.
int vcmd_win_strings(int source, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 5921: text = "5921 on"; break;
    case 5922: text = "5922 off"; break;
    case 5923: text = "* /vcmd: 5923 failed"; break;
    case 5924: text = "5924 asleep"; break;
    case 5926: text = "5926 not updated"; break;
    case 5927: text = "5927 updated"; break;
    case 5928: text = "5928 unchanged"; break;
    default: return 0;
    }
    if (source != 1)
        return 0;
    std::snprintf(out, size, "%s", text);
    // Measured on the buffer and not on the text, so the length is right even when snprintf had to
    // cut it.
    return (int)std::strlen(out);
}

// Reads a little-endian 32-bit number; the caller must make sure that at + 3 lies inside the
// block.
uint32_t get32(const std::vector<unsigned char> &b, size_t at)
{
    // The top byte is widened to unsigned first, because a byte of 128 or more shifted by 24 does
    // not fit a signed int. Bytes 68, 0, 0, 0 give 68.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

struct VcmdService : ::testing::Test {
    script_test::Scene scene;

    void SetUp() override
    {
        script_test::reset();
        res_set_string_loader(vcmd_win_strings);
        scene.open(0x7c3);
        fake = FakeState();
        fake.modes = {{"Acme Speech", "Listener One"}, {"Acme Speech", "Listener Two"}};
        vcmd_set_factory(&fake_factory);
        vcmd_win_printed.clear();
        script_print = [](HWND, const char *t, uint32_t) { vcmd_win_printed.push_back(t); };
    }
    // vcmd_release has to come before the count is checked, since objects the service still holds
    // count as live. The fakes are unplugged after that, and printing goes back to the window.
    void TearDown() override
    {
        vcmd_release();
        EXPECT_EQ(0, fake.live) << "a fake object was not released";
        vcmd_set_factory(nullptr);
        script_print = [](HWND w, const char *t, uint32_t c) { win_print_line(w, t, c); };
        scene.close();
        script_clear_error();
    }
    // Clears the printed lines and the noted calls first, so expectations after it cover this one
    // command. fake.blocks is left alone and keeps growing, which is why tests index it or take
    // its last element.
    int run(const char *line)
    {
        vcmd_win_printed.clear();
        fake.calls.clear();
        return script_run_command(scene.status->hwnd, line, nullptr, 0, nullptr, nullptr, scene.conn);
    }
    // Delivers the posted "heard" messages and returns how many there were; events fire here and
    // not inside the sink's call.
    static int take_heard() { return frame_take_posted(MSG_VCMD_HEARD); }
    std::string eval(const char *text)
    {
        char buf[BUF_LINE];
        buf_copy(buf, BUF_LINE, text);
        // The text is evaluated in place, so the result is read from buf while the returned
        // pointer just tells success. A failure becomes "<failed>", which cannot be mistaken for
        // an empty result.
        char *r = script_eval_text(scene.status->hwnd, buf, nullptr, nullptr, 0, 0, 0, nullptr, scene.conn);
        return r ? std::string(buf) : std::string("<failed>");
    }
};

TEST_F(VcmdService, StartsAwakeWithTheChosenEngineAndSleeps)
{
    EXPECT_EQ("1", eval("$vcmdstat"));  // off, but the service answers
    EXPECT_EQ("Acme Speech, Listener One", eval("$vcmdver"));
    // Asking for the state or the engine while voice commands are off may create objects, but must
    // not keep them.
    EXPECT_EQ(0, fake.live);

    ASSERT_EQ(1, run("/vcmd on 2"));
    // Compared as a whole, so the order counts too: the menu is deactivated before its phrases are
    // added and activated afterwards.
    const std::vector<std::string> started = {
        "Register Quib 1", "Enabled 1", "Awake 1", "MenuCreate Quib Main 1", "Deactivate", "Add 1", "Activate 0",
        "Mode 2"};
    EXPECT_EQ(started, fake.calls);
    EXPECT_EQ(std::vector<std::string>{"5921 on (Acme Speech, Listener Two)"}, vcmd_win_printed);
    EXPECT_EQ("Acme Speech, Listener Two", eval("$vcmdver"));
    // The values seen in this test: 1 is off with the service answering, 2 is on but asleep, 3 is
    // on and awake.
    EXPECT_EQ("3", eval("$vcmdstat"));

    EXPECT_EQ(1, run("/vcmd sleep"));
    EXPECT_EQ(std::vector<std::string>{"5924 asleep"}, vcmd_win_printed);
    EXPECT_EQ("2", eval("$vcmdstat"));
    // "on" while on wakes them; a "sleep" after it is ignored.
    EXPECT_EQ(1, run("/vcmd on sleep"));
    EXPECT_EQ("3", eval("$vcmdstat"));

    // More than there are: the first; no number: a maker that names the usual engine.
    const struct {
        const char *line;
        std::vector<FakeState::Mode> modes;
        const char *engine;
    } engines[] = {
        {"/vcmd 9", {{"Acme", "A"}, {"Acme", "B"}}, "Acme, A"},
        {"/vcmd 0", {{"Acme", "A"}, {"MICROSOFT Corp", "B"}}, "MICROSOFT Corp, B"},
        {"/vcmd on", {{"Acme", "A"}, {"Other", "B"}}, "Acme, A"},
    };
    // Voice commands stay on through this loop, so these lines also switch the engine of a running
    // service. The list must be replaced before the command runs, as the enumerator reads it then.
    for (const auto &k : engines) {
        fake.modes = k.modes;
        EXPECT_EQ(1, run(k.line)) << k.line;
        EXPECT_EQ(k.engine, eval("$vcmdver")) << k.line;
    }
    EXPECT_EQ(1, run("/vcmd off"));
    EXPECT_EQ(0, fake.live);
    EXPECT_EQ("1", eval("$vcmdstat"));
}

TEST_F(VcmdService, PhrasesBecomeOneBlockOfRecords)
{
    ASSERT_EQ(1, run("/.vcmd on"));
    // The menu is never empty: with no phrases it holds the alphabet.
    ASSERT_EQ(1u, fake.blocks.size());
    EXPECT_EQ(1u, fake.block_counts[0]);
    // The length 27 covers the 26 letters and the terminating NUL, so a longer text would not
    // pass.
    EXPECT_EQ(0, std::memcmp(fake.blocks[0].data() + 36, "abcdefghijklmnopqrstuvwxyz", 27));

    // The comma separates the phrases and a blank does not: this adds two, "hello" and "good bye".
    EXPECT_EQ(1, run("/vcadd hello, good bye"));
    EXPECT_EQ(std::vector<std::string>{"5927 updated"}, vcmd_win_printed);
    // The one command removed is the alphabet placeholder, and both phrases go in with a single
    // Add.
    const std::vector<std::string> rebuilt = {"Deactivate", "Remove 1 1 1", "Add 2", "Activate 0"};
    EXPECT_EQ(rebuilt, fake.calls);
    ASSERT_EQ(2u, fake.blocks.size());
    // This refers to an element of fake.blocks, and a later Add may move the elements. It must not
    // be used after a command that rebuilds the menu.
    const std::vector<unsigned char> &b = fake.blocks[1];
    // Two records lie back to back, 68 and 76 bytes long. The first number of a record is its own
    // size, so the second record starts at byte 68.
    ASSERT_EQ(68u + 76u, b.size());
    EXPECT_EQ(68u, get32(b, 0));
    // Two reads: the number at byte 28 is an offset, and the number found there is the phrase's
    // position, 1 here and 2 in the second record. Offsets count from the start of their own
    // record, hence the extra 68 below.
    EXPECT_EQ(1u, get32(b, get32(b, 28)));
    EXPECT_EQ(76u, get32(b, 68));
    EXPECT_EQ(2u, get32(b, 68 + get32(b, 68 + 28)));
    EXPECT_STREQ("good bye", (const char *)b.data() + 68 + get32(b, 68 + 12));

    EXPECT_EQ(1, run("/vcadd hello"));
    EXPECT_EQ(std::vector<std::string>{"5928 unchanged"}, vcmd_win_printed);
    EXPECT_TRUE(fake.calls.empty());

    // Clearing before adding builds the menu once, from the new phrase alone.
    EXPECT_EQ(1, run("/vcmd -ca welcome"));
    // Both old phrases leave in one Remove, so the count is 2, and there is no separate rebuild
    // for the clearing.
    const std::vector<std::string> replaced = {"Deactivate", "Remove 1 2 1", "Add 1", "Activate 0"};
    EXPECT_EQ(replaced, fake.calls);
    EXPECT_STREQ("welcome", (const char *)fake.blocks.back().data() + get32(fake.blocks.back(), 12));

    // A removal that finds nothing after the clear still leaves the menu without the old phrases.
    EXPECT_EQ(1, run("/vcmd -cr absent"));
    EXPECT_EQ(std::vector<std::string>{"5928 unchanged"}, vcmd_win_printed);
    const std::vector<std::string> emptied = {"Deactivate", "Remove 1 1 1", "Add 1", "Activate 0"};
    EXPECT_EQ(emptied, fake.calls);
    EXPECT_EQ(0, std::memcmp(fake.blocks.back().data() + 36, "abcdefghijklmnopqrstuvwxyz", 27));
}

// Follows a phrase from the sink to the script event: the sink's call only posts a message, and
// the event fires when take_heard delivers it.
TEST_F(VcmdService, ARecognisedPhraseFiresVcmd)
{
    ASSERT_EQ(1, run("/.vcmd on"));
    ASSERT_NE(nullptr, fake.sink);
    const int saved_events = remote_events_on;
    event_trace_set(1);
    // Tracing is switched on and older notes are dropped before the first call, so the single note
    // expected below can come from nowhere else.
    trace_notes_clear();
    remote_events_on = 1;
    char hello[] = "hello";
    EXPECT_EQ(0, fake.sink->CommandRecognize(1, nullptr, 0, 4, nullptr, 0, nullptr, hello));
    EXPECT_TRUE(script_test::notes_of("event_fire_text").empty()) << "not inside the service's call";
    EXPECT_EQ(1, take_heard());
    remote_events_on = 0;
    EXPECT_EQ(0, fake.sink->CommandRecognize(1, nullptr, 0, 4, nullptr, 0, nullptr, hello));
    EXPECT_EQ(0, fake.sink->CommandRecognize(1, nullptr, 0, 4, nullptr, 0, nullptr, nullptr));
    // Two calls were made, one with a phrase and one with a null phrase, yet one message is
    // counted. Neither adds an event, as events are switched off by now.
    EXPECT_EQ(1, take_heard());
    remote_events_on = saved_events;
    event_trace_set(0);
    EXPECT_EQ(std::vector<std::string>{"VCMD\thello"}, script_test::notes_of("event_fire_text"));
    // The other notifications are answered and ignored.
    EXPECT_EQ(0, fake.sink->UtteranceBegin());
    EXPECT_EQ(0, fake.sink->VUMeter(5));
    IUnknown *unknown = nullptr;
    EXPECT_EQ(S_OK, fake.sink->QueryInterface(IID_IUnknown, (void **)&unknown));
    // The successful QueryInterface added a reference that has to be given back; otherwise the
    // sink would outlast the test.
    unknown->Release();
    EXPECT_EQ(E_NOINTERFACE, fake.sink->QueryInterface(IID_IDispatch, (void **)&unknown));
}

TEST_F(VcmdService, AHandlerSwitchingVoiceCommandsOffRunsAfterTheServicesCall)
{
    char folder[MAX_PATH], path[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    snprintf(path, sizeof path, "%s%s.txt", folder, temp_unique_name("vcmd_events").c_str());
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is loaded. Binary mode keeps the line feed as written.
        std::ofstream(path, std::ios::binary) << "on *:VCMD:*:*:vcmd off\n";
    }
    ScriptFile *remote = remote_load_file(path, 2, 9999, nullptr);
    ASSERT_NE(nullptr, remote);
    const int saved_events = remote_events_on;
    remote_events_on = 1;
    ASSERT_EQ(1, run("/.vcmd on"));
    const int live = fake.live;
    char hello[] = "hello", bye[] = "bye";
    // Both phrases are delivered before any message is handled, so the handler for the first
    // switches everything off while the second is still waiting.
    fake.sink->CommandRecognize(1, nullptr, 0, 4, nullptr, 0, nullptr, hello);
    fake.sink->CommandRecognize(1, nullptr, 0, 4, nullptr, 0, nullptr, bye);
    EXPECT_EQ(1, vcmd_is_on()) << "nothing released inside the service's calls";
    EXPECT_EQ(live, fake.live);
    // Both messages are taken although the first one's handler already released the service; the
    // second has to cope with voice commands being off.
    EXPECT_EQ(2, take_heard());
    EXPECT_EQ(0, vcmd_is_on());
    EXPECT_EQ(0, fake.live);
    EXPECT_EQ(0, take_heard());
    remote_events_on = saved_events;
    remote_unload_file(remote, 2);
    DeleteFileA(path);
}

TEST_F(VcmdService, AFailedStartReleasesWhatWasMade)
{
    // Registration fails after the voice-command object was made, so the start has something to
    // undo.
    fake.fail_register = true;
    run("/.vcadd hello");
    EXPECT_EQ(0, run("/vcmd on"));
    EXPECT_EQ(std::vector<std::string>{"* /vcmd: 5923 failed"}, vcmd_win_printed);
    EXPECT_EQ(0, fake.live);
    EXPECT_EQ("0", eval("$vcmd(0)"));
}

// A plain TEST without the fixture, so that neither the fakes nor the replaced string loader are
// set up for it.
TEST(VcmdSystem, WithoutTheServiceNothingStarts)
{
    // The system's classes, as the program makes them: Wine has none for voice commands.
    vcmd_set_factory(nullptr);
    // Creating COM classes needs this on the thread. S_FALSE, meaning it was already initialised,
    // also passes and also has to be matched by CoUninitialize, which comes after vcmd_release so
    // that objects go before COM does.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    EXPECT_EQ(0, vcmd_start());
    EXPECT_EQ(0, vcmd_is_on());
    EXPECT_EQ(0, vcmd_select_engine(-1));
    char out[BUF_LINE];
    vcmd_query(out, 1);
    EXPECT_STREQ("0", out);
    vcmd_query(out, 2);
    EXPECT_STREQ("0", out);
    vcmd_release();
    CoUninitialize();
}

}  // namespace
