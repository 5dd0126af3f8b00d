#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "core/trace.h"
#include "irc/services.h"
#include "app/extctl.h"
#include "app/services.h"
#include "support/sender_notes.h"

namespace {

// A mapping named as the other program makes it, filled with the given bytes.
struct Mapping {
    HANDLE handle = nullptr;
    char *view = nullptr;
    Mapping(const char *name, size_t size, const std::string &bytes)
    {
        handle = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, (DWORD)size, name);
        view = handle ? (char *)MapViewOfFile(handle, FILE_MAP_ALL_ACCESS, 0, 0, size) : nullptr;
        if (view)
            memcpy(view, bytes.data(), bytes.size() < size ? bytes.size() : size);
    }
    ~Mapping()
    {
        if (view)
            UnmapViewOfFile(view);
        if (handle)
            CloseHandle(handle);
    }
};

struct ExternalMessage : ::testing::Test {
    ServerConnection *created = nullptr;
    void SetUp() override
    {
        if (!conn_list)
            created = conn_create(nullptr);
        trace_notes_clear();
        sender_notes_install();
    }
    void TearDown() override
    {
        script_hooks_reset();
        if (created)
            conn_destroy(created);
    }
    // Lines the executor ran to their end: sent as text, to the server or to a command.
    int runs()
    {
        int n = 0;
        for (const std::string &note : trace_notes())
            n += note.rfind("win_say\t", 0) == 0 || note.rfind("irc_send_raw_command\t", 0) == 0 ||
                 note.rfind("cmd_not_available\t", 0) == 0;
        return n;
    }
};

TEST_F(ExternalMessage, RunsTheTextOfTheNamedMapping)
{
    Mapping m("Quib41", 4096, std::string("/vcrem hi\0", 10));
    ASSERT_NE(nullptr, m.view);
    app_external_message(nullptr, MSG_EXT_COMMAND, 2, 41);
    EXPECT_EQ(1, runs());
    EXPECT_STREQ("/vcrem hi", m.view);
    EXPECT_EQ(1, app_external_message(nullptr, MSG_EXT_EVALUATE, 0, 41));
}

TEST_F(ExternalMessage, MissingMappingRunsNothing)
{
    EXPECT_EQ(0, app_external_message(nullptr, MSG_EXT_COMMAND, 1, 42));
    EXPECT_EQ(0, app_external_message(nullptr, MSG_EXT_EVALUATE, 0, 42));
    EXPECT_EQ(0, runs());
}

// A full page with no end inside it: at most 1024 characters are taken, and the reply
// fits behind them.
TEST_F(ExternalMessage, TextWithoutAnEndIsCutInsideTheRegion)
{
    Mapping m("Quib43", 4096, std::string(4096, 'x'));
    ASSERT_NE(nullptr, m.view);
    app_external_message(nullptr, MSG_EXT_COMMAND, 1, 43);
    EXPECT_EQ(1, runs());
    EXPECT_EQ(1024u, strlen(m.view));
}

}  // namespace
