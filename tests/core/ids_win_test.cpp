#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "core/files.h"
#include "core/ids.h"

namespace {

// Drops whatever an earlier test left in this thread's queue.
void drain_queue()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
}

struct Worker {
    HANDLE thread = nullptr;
    ~Worker()
    {
        if (thread) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
    }
};

// Thread messages taken from the queue, as a message hook sees them.
std::vector<UINT> taken;
LRESULT CALLBACK getmessage_hook(int code, WPARAM removal, LPARAM lp)
{
    const MSG *m = (const MSG *)lp;
    if (code >= 0 && removal == PM_REMOVE && !m->hwnd && m->message >= WM_APP) taken.push_back(m->message);
    return CallNextHookEx(nullptr, code, removal, lp);
}

struct PostThenSignal {
    DWORD target;
    HANDLE done;
};

DWORD WINAPI post_then_signal(void *p)
{
    PostThenSignal *a = (PostThenSignal *)p;
    PostThreadMessageA(a->target, WM_APP + 5, 1, 2);
    PostThreadMessageA(a->target, WM_APP + 6, 3, 4);
    SetEvent(a->done);
    return 0;
}

TEST(WaitPumping, NullHandle)
{
    EXPECT_EQ(wait_handle_pumping_messages(nullptr, 10), -1);
}

TEST(WaitPumping, TakesThreadMessagesPostedByAWorker)
{
    drain_queue();
    taken.clear();
    HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, getmessage_hook, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    PostThenSignal args = {GetCurrentThreadId(), done};
    {
        Worker w;
        w.thread = CreateThread(nullptr, 0, post_then_signal, &args, 0, nullptr);
    }  // both messages are queued and the handle is signalled before the wait starts
    EXPECT_EQ(wait_handle_pumping_messages(done, 30000), 0);
    UnhookWindowsHookEx(hook);
    // The first message is taken; the handle is tested right after it, so the second waits.
    EXPECT_EQ(taken, std::vector<UINT>{WM_APP + 5});
    MSG m;
    EXPECT_TRUE(PeekMessageA(&m, (HWND)-1, WM_APP + 6, WM_APP + 6, PM_REMOVE));
    CloseHandle(done);
    drain_queue();
}

// A timer message posted to the thread names its procedure: the procedure runs only when
// the wait dispatches the message.
HANDLE dispatched;
void CALLBACK timer_proc(HWND, UINT, UINT_PTR, DWORD)
{
    SetEvent(dispatched);
}

struct PostTimer {
    DWORD target;
    HANDLE done;
};

DWORD WINAPI post_timer_then_signal(void *p)
{
    PostTimer *a = (PostTimer *)p;
    PostThreadMessageA(a->target, WM_TIMER, 0, (LPARAM)timer_proc);
    // Signal only once the message was dispatched (or after a generous while, to never hang).
    WaitForSingleObject(dispatched, 30000);
    SetEvent(a->done);
    return 0;
}

TEST(WaitPumping, DispatchesThreadMessages)
{
    drain_queue();
    dispatched = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    PostTimer args = {GetCurrentThreadId(), done};
    {
        Worker w;
        w.thread = CreateThread(nullptr, 0, post_timer_then_signal, &args, 0, nullptr);
        EXPECT_EQ(wait_handle_pumping_messages(done, 60000), 0);
    }
    EXPECT_EQ(WaitForSingleObject(dispatched, 0), WAIT_OBJECT_0);
    CloseHandle(dispatched);
    CloseHandle(done);
    drain_queue();
}

DWORD WINAPI post_quit(void *p)
{
    PostThreadMessageA(*(DWORD *)p, WM_QUIT, 7, 0);
    return 0;
}

TEST(WaitPumping, QuitEndsTheWaitAndStaysQueued)
{
    drain_queue();
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD me = GetCurrentThreadId();
    {
        Worker w;
        w.thread = CreateThread(nullptr, 0, post_quit, &me, 0, nullptr);
        EXPECT_EQ(wait_handle_pumping_messages(never, INFINITE), -1);
    }
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));  // the main loop still sees it
    EXPECT_EQ(m.wParam, 7u);
    CloseHandle(never);
    drain_queue();
}

// Lets the wait end only once a message queued behind a quit request was dispatched; a wait
// that stopped serving at the quit would see the worker give up instead.
DWORD WINAPI signal_once_dispatched(void *start)
{
    WaitForSingleObject(dispatched, 20000);
    SetEvent((HANDLE)start);
    return 0;
}

TEST(WaitEither, GoesOnServingAfterAQuitAndKeepsItForTheMainLoop)
{
    for (HWND messages_of : {(HWND)-1, (HWND) nullptr}) {
        SCOPED_TRACE(messages_of ? "thread messages" : "every message");
        drain_queue();
        dispatched = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE start = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, 9, 0);
        PostThreadMessageA(GetCurrentThreadId(), WM_TIMER, 0, (LPARAM)timer_proc);
        HANDLE thread = CreateThread(nullptr, 0, signal_once_dispatched, start, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        wait_either_pumping(start, thread, messages_of);
        EXPECT_EQ(WaitForSingleObject(dispatched, 0), WAIT_OBJECT_0);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        MSG m;
        ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        EXPECT_EQ(m.wParam, 9u);
        EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));  // posted once
        CloseHandle(start);
        CloseHandle(dispatched);
        drain_queue();
    }
}

// A small window of a class of its own, whose messages go to proc.
HWND small_window(const char *class_name, WNDPROC proc)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = class_name;
    RegisterClassA(&wc);
    return CreateWindowA(class_name, "", 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
}

LRESULT CALLBACK plain_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    return DefWindowProcA(w, m, wp, lp);
}

TEST(WaitPumping, WindowMessagesStayQueued)
{
    drain_queue();
    HWND w = small_window("QuibWaitTest", plain_proc);
    ASSERT_NE(w, nullptr);
    PostMessageA(w, WM_APP + 9, 0, 0);
    HANDLE set = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(wait_handle_pumping_messages(set, 1000), 0);
    MSG m;
    EXPECT_TRUE(PeekMessageA(&m, w, WM_APP + 9, WM_APP + 9, PM_REMOVE));
    DestroyWindow(w);
    CloseHandle(set);
    drain_queue();
}

DWORD WINAPI take_and_leave(void *mutex)
{
    return WaitForSingleObject((HANDLE)mutex, INFINITE);
}

// The window of the held-message test: its first message queues the held one and one above
// it, and the start event is set only once that one above has been served.
std::vector<UINT> served;
HANDLE held_start;
LRESULT CALLBACK held_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m >= WM_APP) {
        served.push_back(m);
        if (m == WM_APP + 1) {
            PostMessageA(w, WM_APP + 2, 0, 0);
            PostMessageA(w, WM_APP + 3, 0, 0);
        }
        if (m == WM_APP + 3) SetEvent(held_start);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

DWORD WINAPI wait_for_start(void *start)
{
    return WaitForSingleObject((HANDLE)start, 20000);
}

TEST(WaitEither, AHeldMessageStaysQueuedWhileThoseAroundItAreServed)
{
    drain_queue();
    HWND w = small_window("QuibHeldTest", held_proc);
    ASSERT_NE(w, nullptr);
    served.clear();
    held_start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, wait_for_start, held_start, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    PostMessageA(w, WM_APP + 1, 0, 0);
    wait_either_pumping(held_start, thread, nullptr, WM_APP + 2);
    EXPECT_EQ(served, (std::vector<UINT>{WM_APP + 1, WM_APP + 3}));
    MSG m;
    EXPECT_TRUE(PeekMessageA(&m, w, WM_APP + 2, WM_APP + 2, PM_REMOVE));  // for the main loop
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(held_start);
    DestroyWindow(w);
    drain_queue();
}

// The window of the seen-message test: the start event is set once its message is served.
HANDLE seen_served;
LRESULT CALLBACK seen_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_APP + 1) {
        SetEvent(seen_served);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

DWORD WINAPI signal_once_served(void *start)
{
    WaitForSingleObject(seen_served, 10000);
    SetEvent((HANDLE)start);
    return 0;
}

// A message that a peek looked at and left in the queue is no longer new input: a wait that
// slept until new input came would sleep beside it. A worker posting while the wait peeked
// at another range left the wait asleep that way, with the worker waiting to be served.
TEST(WaitEither, AMessageQueuedAndSeenBeforeTheWaitIsServed)
{
    for (UINT held : {0u, (UINT)WM_APP + 2}) {
        SCOPED_TRACE(held ? "with a held message" : "without");
        drain_queue();
        HWND w = small_window("QuibSeenTest", seen_proc);
        ASSERT_NE(w, nullptr);
        seen_served = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        PostMessageA(w, WM_APP + 1, 0, 0);
        MSG m;
        EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_APP + 5, WM_APP + 5, PM_NOREMOVE));
        HANDLE thread = CreateThread(nullptr, 0, signal_once_served, start, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        wait_either_pumping(start, thread, nullptr, held);
        EXPECT_EQ(WaitForSingleObject(seen_served, 0), WAIT_OBJECT_0);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        CloseHandle(start);
        CloseHandle(seen_served);
        DestroyWindow(w);
        drain_queue();
    }
}

TEST(WaitPumping, TimeOutAndAbandonedMutex)
{
    drain_queue();
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(wait_handle_pumping_messages(never, 20), (int)WAIT_TIMEOUT);
    CloseHandle(never);

    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    {
        Worker w;
        w.thread = CreateThread(nullptr, 0, take_and_leave, mutex, 0, nullptr);
    }  // the worker ends while it owns the mutex
    EXPECT_EQ(wait_handle_pumping_messages(mutex, 10000), 128);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

// ---- Starting programs through the shell ----

std::vector<std::string> calls;
intptr_t ids_rec_execute(const char *verb, const char *file, const char *params, const char *folder)
{
    calls.push_back(std::string("execute ") + (verb ? verb : "-") + " " + file + " " + (params ? params : "-"));
    return 42;
}
int ids_rec_execute_ex(const char *verb, const char *file, const char *params, const char *folder, HANDLE *process)
{
    calls.push_back(std::string("execute_ex ") + (verb ? verb : "-") + " " + file + " " + (params ? params : "-"));
    *process = (HANDLE)0x1234;
    return 1;
}
unsigned ids_rec_run(const char *)
{
    return 0;
}
const ShellSeam recording = {ids_rec_execute, ids_rec_execute_ex, ids_rec_run};

TEST(ShellExecute, PlainAndWithProcessHandle)
{
    calls.clear();
    shell_set_seam(&recording);
    EXPECT_EQ(shell_execute("prog.exe", "-x", 0, nullptr), 1);
    HANDLE process = nullptr;
    EXPECT_EQ(shell_execute("prog.exe", "", 0, &process), 1);
    EXPECT_EQ(process, (HANDLE)0x1234);
    EXPECT_EQ(shell_execute("", "-x", 0, &process), 0);
    EXPECT_EQ(process, nullptr);
    shell_set_seam(nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"execute - prog.exe -x", "execute_ex - prog.exe -"}));
}

}  // namespace
