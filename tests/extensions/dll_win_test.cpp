// Script DLL calls through the system's loader with the two test DLLs built beside this
// program: greeting and unloading as the DLLs see them, a command handed back, a call on a
// worker thread finished through the frame's message, the idle offer and parking at exit.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/process.h"
#include "extensions/data_fixture.h"
#include "extensions/dll.h"
#include "extensions/services.h"

namespace dll_win_tests {
namespace {

using Lines = std::vector<std::string>;
using data_test::ScriptData;

std::string beside_exe(const char *name)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    *strrchr(path, '\\') = 0;
    return std::string(path) + "\\" + name;
}

// A finished worker call arrives as message 0x805F with its DllCall in lparam. It is completed
// inside the dispatch, so its line and callback run on the test's own thread.
LRESULT CALLBACK frame_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam)
{
    if (msg == 0x805F) {
        dll_on_thread_done((DllCall *)lparam);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wparam, lparam);
}

// Loads the real DLLs by full path, gives them a log file to write to and a frame window for
// finished calls. Tests compare that log with what the script side echoed.
struct DllSystem : ScriptData {
    std::string keep = beside_exe("keepdll.dll"), nokeep = beside_exe("nokeepdll.dll");
    std::string log;
    HWND frame = nullptr;
    HWND saved_frame = nullptr;
    char saved_version[BUF_NAME] = {};
    void SetUp() override
    {
        ScriptData::SetUp();
        log = temp.folder + "dll.log";
        // The DLLs learn the log path from the environment, so it is set before any test loads
        // one.
        SetEnvironmentVariableA("QUIB_DLL_LOG", log.c_str());
        WNDCLASSA wc{};
        wc.lpfnWndProc = frame_proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "DllTestFrame";
        // The class is never unregistered, so from the second test on this call fails and the
        // window uses the class already there.
        RegisterClassA(&wc);
        // A message-only window: it is never shown and gets no broadcasts, but receives what is
        // posted to it.
        frame = CreateWindowA("DllTestFrame", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        saved_frame = app_frame_hwnd;
        app_frame_hwnd = frame;
        buf_copy(saved_version, app_version_text);
        // Fixes the version word in the log: "v0.1" has major 0 in the low word and minor 10
        // (0x0A) in the high word, hence 000a0000.
        buf_copy(app_version_text, "v0.1");
    }
    void TearDown() override
    {
        // Unloading comes in two steps, parking and then freeing. Both run while the frame and the
        // log variable still exist, since UnloadDll writes to the log.
        dll_idle_tick(1);
        dll_free_parked();
        app_frame_hwnd = saved_frame;
        buf_copy(app_version_text, saved_version);
        DestroyWindow(frame);
        SetEnvironmentVariableA("QUIB_DLL_LOG", nullptr);
        ScriptData::TearDown();
    }
    // The lines the DLLs logged since the last call.
    Lines take_log()
    {
        // If nothing was logged the file does not exist, the read fails at once and the result is
        // empty, which some tests expect.
        std::ifstream in(log);
        Lines out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        // Windows would refuse to delete the file while this stream holds it open.
        in.close();
        DeleteFileA(log.c_str());
        return out;
    }
    // Serves the thread's messages until n lines were echoed (bounded, never a time check).
    void pump_until_echoed(size_t n)
    {
        // At most 200 waits of 50 ms, about ten seconds when nothing arrives. Running out is not
        // reported here; the caller's comparison of echoed lines fails instead.
        for (int i = 0; i < 200 && echoed().size() < n; i++) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            MSG msg;
            // Empties the queue on every round, because the wait wakes only for input that is new
            // since the last look.
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
        }
    }
};

TEST_F(DllSystem, AKeptDllIsGreetedOnceAndAnUnkeptOneUnloadedEachTime)
{
    EXPECT_EQ("hi", echo("echo -s $dll(" + keep + ",echo,hi)"));
    EXPECT_EQ("again", echo("echo -s $dll(" + keep + ",echo,again)"));
    EXPECT_EQ("a", echo("echo -s $dll(" + nokeep + ",echo,a)"));
    EXPECT_EQ("b", echo("echo -s $dll(" + nokeep + ",echo,b)"));
    // Two calls to the kept DLL share one LoadDll line, while the other logs UnloadDll 0 after
    // each call.
    EXPECT_EQ((Lines{"keep LoadDll version 000a0000 keep 1 main 1", "keep echo hi nopause 0",
                     "keep echo again nopause 0", "nokeep echo a nopause 0", "nokeep UnloadDll 0",
                     "nokeep echo b nopause 0", "nokeep UnloadDll 0"}),
              take_log());
    EXPECT_EQ("1", echo("echo -s $dll(0)"));
    // Asks the system itself: the unkept module has really left the process, the kept one has not.
    EXPECT_EQ(nullptr, GetModuleHandleA(nokeep.c_str()));
    EXPECT_NE(nullptr, GetModuleHandleA(keep.c_str()));
    EXPECT_EQ(0, run("dll " + keep + " LoadDll"));
    EXPECT_EQ(0, run("dll " + keep + " nosuch"));
    EXPECT_NE(std::string::npos, last_error().find("'nosuch' no such procedure")) << last_error();
    // Both refusals happened before any DLL code ran.
    EXPECT_EQ(Lines{}, take_log());
}

TEST_F(DllSystem, ACommandHandedBackRunsWithItsOwnParameters)
{
    EXPECT_EQ("got x", echo("dll " + keep + " cmd"));
}

TEST_F(DllSystem, AThreadedCallRunsElsewhereThenItsLineAndTheCallbackHere)
{
    echoed().clear();
    ASSERT_EQ(1, run("dll -m echo " + keep + " thread y"));
    // Two lines are due: the one the DLL handed back, then the echo callback with the DLL's path.
    pump_until_echoed(2);
    ScriptDll *d = dll_find(keep.c_str());
    ASSERT_NE(nullptr, d);
    EXPECT_EQ((Lines{"other thread done", d->path}), echoed());
    EXPECT_EQ(0, d->busy);
    EXPECT_EQ(nullptr, dll_calls);
}

// A name for the release event of one hold call, unique to this program run.
std::string hold_name(const char *tag)
{
    return tag + std::to_string(GetCurrentProcessId());
}

HANDLE release_event(const std::string &name)
{
    // Manual reset and initially unset: once set it stays set, so a worker that starts waiting
    // late still gets through.
    return CreateEventA(nullptr, TRUE, FALSE, ("QuibDllRelease_" + name).c_str());
}

TEST_F(DllSystem, TwoThreadedCallsOnOneDllAtOnceKeepTheirOwnBuffers)
{
    const std::string a = hold_name("a"), b = hold_name("b");
    HANDLE release_a = release_event(a), release_b = release_event(b);
    echoed().clear();
    ASSERT_EQ(1, run("dll -m echo " + keep + " hold " + a));
    ASSERT_EQ(1, run("dll -m echo " + keep + " hold " + b));
    ScriptDll *d = dll_find(keep.c_str());
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(2, d->busy);
    SetEvent(release_b);
    SetEvent(release_a);
    // Both workers hand their calls back before either is served.
    std::vector<MSG> done;
    // Only the frame's 0x805F messages are taken out, and they are kept undispatched, so both
    // calls are finished while neither has been completed.
    for (int i = 0; i < 600 && done.size() < 2; i++) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_POSTMESSAGE);
        MSG msg;
        while (PeekMessageA(&msg, frame, 0x805F, 0x805F, PM_REMOVE))
            done.push_back(msg);
    }
    CloseHandle(release_a);
    CloseHandle(release_b);
    ASSERT_EQ(2u, done.size());
    for (MSG &msg : done)
        DispatchMessageA(&msg);
    Lines got = echoed(), held_a = {"held " + a, d->path}, held_b = {"held " + b, d->path};
    // The workers may post in either order, so both sequences are right. Each call's line must
    // still be followed directly by its own callback.
    Lines a_then_b = held_a, b_then_a = held_b;
    a_then_b.insert(a_then_b.end(), held_b.begin(), held_b.end());
    b_then_a.insert(b_then_a.end(), held_a.begin(), held_a.end());
    EXPECT_TRUE(got == a_then_b || got == b_then_a) << testing::PrintToString(got);
    EXPECT_EQ(0, d->busy);
    EXPECT_EQ(nullptr, dll_calls);
}

TEST_F(DllSystem, ExitWaitsForACallStillRunningBeforeFreeingItsDll)
{
    const std::string a = hold_name("x");
    HANDLE release = release_event(a);
    echoed().clear();
    // Created before the call, so the worker can signal through it that it has reached the DLL.
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, ("QuibDllHeld_" + a).c_str());
    ASSERT_EQ(1, run("dll -m echo " + keep + " hold " + a));
    // The worker has its inputs once the call returns, but may not have reached the DLL yet.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(held, 30000));
    CloseHandle(held);
    // The exit tick must pass over a busy DLL: no UnloadDll is logged and the module stays loaded.
    dll_idle_tick(1);
    EXPECT_EQ((Lines{"keep LoadDll version 000a0000 keep 1 main 1", "keep hold " + a}), take_log());
    EXPECT_NE(nullptr, GetModuleHandleA(keep.c_str()));
    // Set before dll_free_parked, which blocks this thread while it waits for the worker.
    SetEvent(release);
    dll_free_parked();
    CloseHandle(release);
    // The order matters: the procedure ends before UnloadDll is called.
    EXPECT_EQ((Lines{"keep hold " + a + " end", "keep UnloadDll 2"}), take_log());
    EXPECT_EQ(nullptr, GetModuleHandleA(keep.c_str()));
    EXPECT_EQ(nullptr, dll_list);
    EXPECT_EQ(nullptr, dll_calls);
    // A call that ends during exit loses its line and its callback.
    EXPECT_EQ(Lines{}, echoed());
}

TEST_F(DllSystem, TheIdleOfferMayBeRefusedAndExitParksTheModule)
{
    ASSERT_EQ(1, run("dll " + keep + " refuse 1"));
    // Drops the lines of loading and of this call, leaving only the offer to compare.
    take_log();
    // The 600th idle tick brings the offer, logged as UnloadDll 1; 0 stands for unloading after a
    // call and 2 for exit.
    for (int i = 0; i < 600; i++)
        dll_idle_tick(0);
    EXPECT_EQ((Lines{"keep UnloadDll 1"}), take_log());
    EXPECT_NE(nullptr, GetModuleHandleA(keep.c_str()));
    dll_idle_tick(1);
    EXPECT_EQ((Lines{"keep UnloadDll 2"}), take_log());
    EXPECT_NE(nullptr, GetModuleHandleA(keep.c_str()));  // parked, still loaded
    // A parked DLL no longer counts as loaded, though its module stays in the process until
    // dll_free_parked.
    EXPECT_EQ(0, dll_loaded_count);
    dll_free_parked();
    EXPECT_EQ(nullptr, GetModuleHandleA(keep.c_str()));
}

}  // namespace
}  // namespace dll_win_tests
