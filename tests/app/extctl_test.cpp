/*
 * Checks how a command or expression handed over in a memory region is read, run and answered. The
 * first tests call the helpers alone: run mode, mapping name, bounded reading and bounded writing.
 * The fixture tests then drive whole exchanges, with plain vectors in place of mapped memory.
 * Their effects are read back from the trace notes and from a list filled by a fake command
 * handler, both global, so they are cleared before each use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/trace.h"
#include "extensions/irclink.h"
#include "irc/services.h"
#include "script/commands.h"
#include "script/records.h"
#include "app/extctl.h"
#include "support/sender_notes.h"

namespace {

TEST(ExtControl, RunModeOfEachWparam)
{
    // wParam bits: 0 typed input, 1 plain text, 2 send flag 2.
    const int want[8] = {0, 0, 3, 0, 0, 5, 7, 5};
    // Bit 0 wins over bit 1: 3 gives 0 just as 1 does, and 7 gives 5 just as 5 does. Bit 2 alone
    // changes nothing, so 4 gives 0.
    for (int w = 0; w < 8; w++)
        EXPECT_EQ(want[w], extctl_run_mode((WPARAM)w)) << "wParam " << w;
    // Bits above the low three are ignored: 0xFF acts as 7.
    EXPECT_EQ(5, extctl_run_mode(0xFF));
}

TEST(ExtControl, MappingNames)
{
    char name[BUF_NAME];
    extctl_mapping_name(0, name);
    EXPECT_STREQ("Quib", name);
    extctl_mapping_name(7, name);
    EXPECT_STREQ("Quib7", name);
    // The number is printed as unsigned 32-bit, so -1 becomes 4294967295 and no minus sign enters
    // the name.
    extctl_mapping_name((LPARAM)-1, name);
    EXPECT_STREQ("Quib4294967295", name);
}

TEST(ExtControl, ReadingStopsAtTheRegionsEnd)
{
    // In these cases fits is 1 exactly when length is below size, which leaves a byte for a NUL: 2
    // of 7 fits, 5 of 5 does not.
    struct Case {
        std::string region;
        size_t size;
        size_t length;
        int fits;
    } cases[] = {
        {"hello", 5, 5, 0},                          // no NUL inside: cut, and no room for a reply
        {std::string("hi\0junk", 7), 7, 2, 1},
        {std::string(2000, 'x'), 2000, 1024, 1},     // at most 1024 characters
        {std::string(1024, 'x'), 1024, 1024, 0},     // exactly full: no room for the NUL
        {std::string("", 0), 0, 0, 0},
    };
    for (const Case &c : cases) {
        std::vector<char> region(c.region.begin(), c.region.end());
        char out[BUF_PATH];
        // Starting at -1 shows that the call stores an answer on every path, even for an empty
        // region.
        int fits = -1;
        EXPECT_EQ((int)c.length, extctl_read(region.data(), c.size, out, &fits)) << c.size;
        EXPECT_EQ(c.length, strlen(out));
        EXPECT_EQ(c.fits, fits) << c.size;
    }
}

TEST(ExtControl, WritingRefusesARegionTooSmall)
{
    char region[8];
    memset(region, '#', sizeof region);
    // Eight characters need nine bytes with the NUL; the refusal comes before any byte is written.
    EXPECT_EQ(0, extctl_write(region, sizeof region, "12345678"));
    EXPECT_EQ(std::string(8, '#'), std::string(region, 8));
    EXPECT_EQ(1, extctl_write(region, sizeof region, "1234567"));
    EXPECT_STREQ("1234567", region);

    std::vector<char> big(2000, '#');
    std::string longer(1500, 'r');
    EXPECT_EQ(1, extctl_write(big.data(), big.size(), longer.c_str()));
    // The 1500 characters are cut to 1024, the NUL lands at index 1024, and index 1025 keeps its
    // filler.
    EXPECT_EQ(1024u, strlen(big.data()));
    EXPECT_EQ('#', big[1025]);
}

struct ExchangeTest : ::testing::Test {
    ServerConnection conn{};
    void SetUp() override
    {
        trace_calls_clear();
        trace_notes_clear();
        sender_notes_install();
        conn.next = conn_list;
        conn_list = &conn;
    }
    void TearDown() override
    {
        script_hooks_reset();
        // conn is a member of the fixture, so it must leave the global list before it is
        // destroyed. This assumes it is still the head.
        conn_list = conn.next;
    }
    std::vector<std::string> notes_of(const char *name)
    {
        std::vector<std::string> out;
        // The tab ends the name, so a longer name with the same beginning does not match.
        std::string prefix = std::string(name) + "\t";
        for (const std::string &n : trace_notes())
            if (n.compare(0, prefix.size(), prefix) == 0)
                out.push_back(n.substr(prefix.size()));
        return out;
    }
};

std::vector<std::string> handled;

int note_handler(const CommandEntry *entry, CommandContext *)
{
    handled.push_back(entry->name);
    return 1;
}

TEST_F(ExchangeTest, CommandReachesTheRunnerWithItsModeAndTheTextStays)
{
    const HWND window = reinterpret_cast<HWND>(0x40);
    // Typed-input modes run the command; text modes send it as a message and run nothing.
    const struct {
        // By the mode table, 0 and 1 give mode 0 and 5 gives mode 5, while 2 and 6 give the text
        // modes 3 and 7.
        WPARAM wparam;
        int runs;
    } cases[] = {{1, 1}, {5, 1}, {2, 0}, {6, 0}, {0, 1}};
    script_hooks.run_handler = note_handler;
    for (const auto &c : cases) {
        trace_notes_clear();
        handled.clear();
        std::vector<char> region(64, 0);
        strcpy(region.data(), "/echo hi");
        extctl_exchange(window, MSG_EXT_COMMAND, c.wparam, region.data(), region.size(), nullptr);
        EXPECT_STREQ("/echo hi", region.data());
        std::vector<std::string> said = notes_of("win_say");
        if (c.runs) {
            EXPECT_EQ(std::vector<std::string>{"echo"}, handled) << c.wparam;
            EXPECT_TRUE(said.empty()) << c.wparam;
        } else {
            EXPECT_TRUE(handled.empty()) << c.wparam;
            EXPECT_EQ(std::vector<std::string>{"/echo hi"}, said) << c.wparam;
        }
    }
}

TEST_F(ExchangeTest, EvaluationWritesTheResultBack)
{
    std::vector<char> region(32, 0);
    // $+ joins its neighbours into "ab", [[ becomes a single [, and the empty $null leaves no
    // trailing space.
    strcpy(region.data(), "a $+ b [[ $null");
    EXPECT_EQ(1, extctl_exchange(nullptr, MSG_EXT_EVALUATE, 0, region.data(), region.size(), &conn));
    EXPECT_STREQ("ab [", region.data());
}

TEST_F(ExchangeTest, RegionWithoutRoomForTheReplyRunsNothing)
{
    std::vector<char> region(10, 'x');  // no NUL anywhere
    // wParam 1 would run a command if the text left room, so the 0 comes from the full region.
    for (UINT message : {MSG_EXT_COMMAND, MSG_EXT_EVALUATE})
        EXPECT_EQ(0, extctl_exchange(nullptr, message, 1, region.data(), region.size(), nullptr));
    EXPECT_EQ(std::string(10, 'x'), std::string(region.begin(), region.end()));
    EXPECT_TRUE(trace_notes().empty());
    EXPECT_EQ(0, extctl_exchange(nullptr, MSG_EXT_COMMAND, 1, nullptr, 100, nullptr));
    EXPECT_EQ(0, extctl_exchange(nullptr, 0x4CA, 1, region.data(), region.size(), nullptr));
}

TEST_F(ExchangeTest, CopyDataIsBoundedByItsSizeAndAlwaysAnswered)
{
    const char block[] = {'i', 'r', 'c', ':', '/', '/', 'h', 'X', 'Y'};  // no NUL
    static std::vector<std::string> links;
    links.clear();
    irclink_run = [](ServerConnection *, const char *command) {
        links.push_back(command);
        return 1;
    };
    option_set(OPT_IRC_LINKS_HANDLE, 0);
    EXPECT_EQ(1, extctl_on_copydata(1, block, 7));
    EXPECT_EQ(1, extctl_on_copydata(0, block, sizeof block));  // the probe
    EXPECT_EQ(1, extctl_on_copydata(1, nullptr, 0));
    EXPECT_EQ(1, extctl_on_copydata(2, block, sizeof block));
    // The runner and the option are global, so both are put back before the result is checked.
    irclink_run = irclink_run_command;
    option_set(OPT_IRC_LINKS_HANDLE, 1);
    // Just the first call ran a link; the probe, the empty block and kind 2 were answered with 1
    // and ran nothing.
    EXPECT_EQ(std::vector<std::string>{"/!.server h 6667 -l"}, links);

    std::string huge(3000, 'l');
    char out[BUF_PATH];
    EXPECT_EQ(1024, extctl_copydata_text(huge.data(), huge.size(), out));
}

}  // namespace
