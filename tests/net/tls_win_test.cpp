// TLS with the OpenSSL libraries that the build copies beside the test program.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "net/tls.h"
#include "shell/app.h"

namespace {

class TlsLibrary : public testing::Test {
protected:
    void SetUp() override
    {
        if (!app_tls_mutex)
            app_tls_mutex = CreateMutexA(nullptr, FALSE, nullptr);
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

} // namespace
