// TLS with the OpenSSL libraries that the build copies beside the test program.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "core/process.h"
#include "net/tls.h"

namespace {

class TlsLibrary : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(1, ssl_load_library());
    }
    void TearDown() override { ssl_unload_library(); }
};

TEST_F(TlsLibrary, LoadsFromTheProgramFolderAndUnloads)
{
    EXPECT_EQ(1, ssl_library_loaded());
    ssl_unload_library();
    EXPECT_EQ(0, ssl_library_loaded());
    EXPECT_EQ(-2, ssl_send(5, "x", 1));
    ASSERT_EQ(1, ssl_load_library());
}

TEST_F(TlsLibrary, QueueCallsCheckTheirArgumentsBeforeTheSession)
{
    char buffer[8];
    EXPECT_EQ(0, ssl_send(5, "x", 0));
    EXPECT_EQ(-1, ssl_send(5, "x", -1));
    EXPECT_EQ(-3, ssl_send(5, nullptr, 4));
    EXPECT_EQ(-3, ssl_recv(5, nullptr, 4));
    // No session is bound to the socket.
    EXPECT_EQ(-2, ssl_send(5, "x", 1));
    EXPECT_EQ(-2, ssl_recv(5, buffer, sizeof buffer));
    EXPECT_EQ(nullptr, ssl_find_by_socket((uintptr_t)-1));
    EXPECT_EQ(0, ssl_is_valid(nullptr));
}

TEST_F(TlsLibrary, AStartWithoutAnOwnerFailsAndLeavesNoSession)
{
    WSADATA wsa;
    ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &wsa));
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(INVALID_SOCKET, s);
    EXPECT_EQ(0, ssl_start((uintptr_t)s, 1));
    EXPECT_EQ(nullptr, ssl_find_by_socket((uintptr_t)s));
    closesocket(s);
    WSACleanup();
}

// A window of this thread that counts the messages it is given.
struct TlsWaitWindow {
    static int queued_seen, sent_seen;
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        if (message == WM_APP)
            queued_seen++;
        if (message == WM_APP + 1) {
            sent_seen++;
            return 7;
        }
        return DefWindowProcA(window, message, wparam, lparam);
    }
};
int TlsWaitWindow::queued_seen, TlsWaitWindow::sent_seen;

struct TlsHolder {
    HWND window;
    HANDLE holding;
};

// Holds the TLS lock, and meanwhile another program's command arrives as a sent message.
DWORD WINAPI tls_holder_main(LPVOID arg)
{
    TlsHolder *h = (TlsHolder *)arg;
    ssl_hold_lock();
    SetEvent(h->holding);
    Sleep(100);
    SendNotifyMessageA(h->window, WM_APP + 1, 0, 0);
    Sleep(100);
    ssl_release_lock();
    return 0;
}

// The callers of ssl_send and ssl_recv are in the middle of their own queues and records: a
// socket notice, or a command sent by another program, run inside the call could change or
// free them under it. Nobody holds the lock while waiting on this thread, so the wait runs
// nothing, queued or sent; both are left for the message loop.
TEST_F(TlsLibrary, SendAndReceiveRunNoMessageWhileTheyWaitForTheLock)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = TlsWaitWindow::proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TlsWaitWindow";
    RegisterClassA(&wc);
    HWND window = CreateWindowA("TlsWaitWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(nullptr, window);
    char buffer[8];
    for (int call = 0; call < 2; call++) {
        TlsWaitWindow::queued_seen = TlsWaitWindow::sent_seen = 0;
        TlsHolder h;
        h.window = window;
        h.holding = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE thread = CreateThread(nullptr, 0, tls_holder_main, &h, 0, nullptr);
        ASSERT_NE(nullptr, thread);
        WaitForSingleObject(h.holding, INFINITE);
        PostMessageA(window, WM_APP, 0, 0);
        // No session is bound to the socket: the answer comes once the lock is taken.
        EXPECT_EQ(-2, call == 0 ? ssl_send(5, "x", 1) : ssl_recv(5, buffer, sizeof buffer)) << call;
        EXPECT_EQ(0, TlsWaitWindow::sent_seen) << call;
        EXPECT_EQ(0, TlsWaitWindow::queued_seen) << call;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        CloseHandle(h.holding);
        MSG msg;
        while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        EXPECT_EQ(1, TlsWaitWindow::sent_seen) << call;
        EXPECT_EQ(1, TlsWaitWindow::queued_seen) << call;
    }
    DestroyWindow(window);
}

} // namespace
