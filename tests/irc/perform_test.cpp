// Perform entries per network, perform.ini and its move from the main file, and the
// on-connect sequence with its joins and rejoins.
#include "irc/engine_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/ini.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "dialogs/chantools.h"
#include "irc/helpers.h"
#include "win/window.h"
#include "core/temp_name.h"

namespace {

// Provides the two reserved network names that perform entries are compared with, and the rejoin
// notice. The rest comes from the engine fixture's strings.
int perform_strings(int, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 1918: text = "All Networks"; break;
    case 1919: text = "Other Networks"; break;
    case 3513: text = "* Attempting to rejoin..."; break;
    default: return fixture_strings(0, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// Gives a test its own perform list, window list and settings folder, and puts the saved globals
// back afterwards. Files are written to a temporary folder, so the settings of the machine running
// the tests are not touched.
struct PerformTest : EngineTest {
    TextLine *saved_list = nullptr;
    Window *saved_windows = nullptr;
    char saved_folder[BUF_PATH];
    char saved_main[BUF_PATH];
    std::filesystem::path folder;

    void SetUp() override
    {
        EngineTest::SetUp();
        res_set_string_loader(perform_strings);
        saved_list = perform_list;
        perform_list = nullptr;
        saved_windows = win_list;
        win_list = nullptr;
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_main, settings_main_file);
        // The unique name keeps test runs going on at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / temp_unique_name("perform");
        std::filesystem::create_directories(folder);
        // The folder path carries its closing slash, while the main file is stored as a full path.
        buf_copy(settings_folder, (folder.string() + "/").c_str());
        buf_copy(settings_main_file, (folder / "quib.ini").string().c_str());
        // Connects last, when the lists and paths already belong to the test.
        connected();
    }
    void TearDown() override
    {
        // Freeing a record also takes it off win_list, which is what ends the loop. The saved list
        // is put back after that, so its windows are not freed here.
        while (win_list)
            win_free_record(win_list);
        win_list = saved_windows;
        list_free(&perform_list);
        perform_list = saved_list;
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_main_file, saved_main);
        // With an error code a failed removal does not throw, and the rest of the TearDown still
        // runs.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        EngineTest::TearDown();
    }
    // Replaces the whole perform list, keeping the given order.
    void entries(std::initializer_list<const char *> texts)
    {
        list_free(&perform_list);
        for (const char *t : texts)
            perform_list = list_append(perform_list, t, 0);
    }
    // Builds a channel record without a real window. The handle is made from the record's id, so
    // prints can be told apart by window. In these tests state 2 means the channel is waiting to
    // be rejoined.
    Window *channel(const char *name, int state, const char *key = "")
    {
        Window *w = win_alloc_record(1);
        w->kind = WIN_KIND_CHANNEL;
        w->connection = conn;
        buf_copy(w->name, name);
        buf_copy(w->key, key);
        w->hwnd = (HWND)(uintptr_t)(0x6000 + w->id);
        w->channelState = state;
        return w;
    }
    // A file that can't be opened reads as an empty string.
    std::string read(const char *name)
    {
        std::ifstream f(folder / name);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

TEST_F(PerformTest, EntriesApplyByNetwork)
{
    // The last three entries can't run: one has no network, one has a blank command and one has no
    // comma.
    entries({"All Networks,/a", "Other Networks,/b", "TestNet,/c", ",/never", "TestNet,  ", "nocomma"});
    option_set(OPT_PERFORM_ON, 1);
    option_set(OPT_AFTER_LOGON_SWITCH, 0);
    buf_copy(conn->network, "TestNet");
    conn_on_logged_on(conn);
    // TestNet has an entry of its own, so "Other Networks" does not apply to it. Elsewhere has
    // none and gets /b in place of /c.
    EXPECT_EQ((std::vector<std::string>{"/a", "/c"}), fake().commands);

    fake().commands.clear();
    buf_copy(conn->network, "Elsewhere");
    conn_on_logged_on(conn);
    EXPECT_EQ((std::vector<std::string>{"/a", "/b"}), fake().commands);

    // Named by the server group as well.
    fake().commands.clear();
    conn->network[0] = 0;
    // The group counts when the network name is empty, and its case does not matter.
    buf_copy(conn->server_group, "testnet");
    conn_on_logged_on(conn);
    EXPECT_EQ((std::vector<std::string>{"/a", "/c"}), fake().commands);

    fake().commands.clear();
    option_set(OPT_PERFORM_ON, 0);
    conn_on_logged_on(conn);
    EXPECT_TRUE(fake().commands.empty());
}

TEST_F(PerformTest, NetworkListsAndRemovals)
{
    entries({"A,/one", "B,/two", "a, /three ", ",/orphan", "A,"});
    EXPECT_EQ(1, perform_has_network(perform_list, "b"));
    EXPECT_EQ(0, perform_has_network(perform_list, "C"));
    TextLine *lines = perform_lines_of_network(perform_list, "A");
    // The names match without regard to case and the spaces around /three are trimmed. "A," adds
    // no line because it has no command.
    ASSERT_EQ(2, list_count(lines));
    EXPECT_STREQ("/one", lines->text);
    EXPECT_STREQ("/three", lines->next->text);
    // The lines are a list of their own, freed by the caller, and perform_list stays as it was.
    list_free(&lines);
    perform_remove_network(&perform_list, "a");
    // Both cases of the name go, with or without a command, and the orphan without a network goes
    // as well.
    ASSERT_EQ(1, list_count(perform_list));
    EXPECT_STREQ("B,/two", perform_list->text);
    TextLine *set = list_append(nullptr, "B,/new", 0);
    // The network to replace is taken from the entries in the set. The set stays with the caller,
    // who frees it below.
    perform_set_network_lines(&perform_list, set);
    ASSERT_EQ(1, list_count(perform_list));
    EXPECT_STREQ("B,/new", perform_list->text);
    list_free(&set);
}

// A network kept listed without commands is a bare entry: storing or removing another network
// keeps it, removing its own name drops it, and it holds no commands.
TEST_F(PerformTest, BareNetworkEntriesBelongToTheirNetworkOnly)
{
    entries({"LocalNet", "B,/two"});
    // The network is listed but has no commands, so the result is a null list and not a list with
    // an empty line.
    EXPECT_EQ(nullptr, perform_lines_of_network(perform_list, "LocalNet"));
    TextLine *set = list_append(nullptr, "B,/new", 0);
    perform_set_network_lines(&perform_list, set);
    list_free(&set);
    ASSERT_EQ(2, list_count(perform_list));
    EXPECT_STREQ("LocalNet", perform_list->text);
    perform_remove_network(&perform_list, "B");
    ASSERT_EQ(1, list_count(perform_list));
    EXPECT_STREQ("LocalNet", perform_list->text);
    set = list_append(nullptr, "localnet,/join #auto", 0);
    perform_set_network_lines(&perform_list, set);
    list_free(&set);
    // The bare entry gives way to the one with a command, although the two names differ in case.
    ASSERT_EQ(1, list_count(perform_list));
    EXPECT_STREQ("localnet,/join #auto", perform_list->text);
    // Spaces around a bare name do not keep it from being found.
    entries({" LocalNet "});
    perform_remove_network(&perform_list, "localnet");
    EXPECT_EQ(0, list_count(perform_list));
}

TEST_F(PerformTest, OldMainFileListMovesOnceToPerformIni)
{
    {
        // The inner block closes the stream, so the file is complete on disk before perform_load
        // reads it.
        std::ofstream main(folder / "quib.ini");
        main << "[quib]\nnick=alice\n[perform]\nn0=/msg a hi\nn1=/mode x\n[options]\nn0=1\n";
    }
    perform_load();
    ASSERT_EQ(2, list_count(perform_list));
    // Entries of the old list carry no network, so each of the two is stored under "All Networks".
    EXPECT_STREQ("All Networks,/msg a hi", perform_list->text);
    std::string moved = read("perform.ini");
    EXPECT_NE(std::string::npos, moved.find("All Networks,/msg a hi")) << moved;
    std::string main = read("quib.ini");
    EXPECT_EQ(std::string::npos, main.find("[perform]")) << main;
    // Just the perform section leaves the main file; the sections around it stay.
    EXPECT_NE(std::string::npos, main.find("[options]")) << main;

    // Loading again reads perform.ini and adds nothing.
    perform_load();
    // Merging the list a second time would make it four.
    EXPECT_EQ(2, list_count(perform_list));
}

TEST_F(PerformTest, LogonSequenceModesProtoctlAndConnectOnce)
{
    option_set(OPT_AFTER_LOGON_SWITCH, 1);
    conn->namesx = conn->uhnames = 1;
    conn_on_logged_on(conn);
    // The order matters: the mode line comes first, then one PROTOCTL line for each of the two
    // flags that are set.
    EXPECT_EQ("MODE alice +i\nPROTOCTL NAMESX\nPROTOCTL UHNAMES\n", fake().sent);
    EXPECT_EQ(std::vector<std::string>{"CONNECT 0"}, fake().events);

    fake().events.clear();
    conn->skip_connect_event = 1;
    conn_on_logged_on(conn);
    EXPECT_TRUE(fake().events.empty());
}

TEST_F(PerformTest, ConnectFollowsTheEventsSwitchNotTheRawSwitch)
{
    // In the four combinations the result equals the events column, whatever the raw switch says.
    const struct {
        int events, raw, fires;
    } cases[] = {{1, 1, 1}, {1, 0, 1}, {0, 1, 0}, {0, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.events) + std::to_string(c.raw));
        option_set(OPT_EVENTS_ON, c.events);
        option_set(OPT_REMOTE_ON, c.raw);
        fake().events.clear();
        conn_on_logged_on(conn);
        EXPECT_EQ(c.fires, (int)fake().events.size());
    }
}

// A join the rejoin runs may end the connection: the keyed join after it is not run.
TEST_F(PerformTest, RejoinStopsWhenAJoinEndsTheConnection)
{
    channel("#plain", 2);
    channel("#k", 2, "key");
    // Copies the fake seam and swaps one function. It is static because the seam is installed by
    // address and must outlive the call that sets it.
    static IrcSeam seam = *fake_seam();
    seam.run_command = [](HWND, const char *command, const char *args, ServerConnection *c) {
        fake().commands.push_back(std::string(command) + " <" + args + ">");
        conn_destroy(c);
        // The record is gone, so the fixture must not keep a pointer to it.
        fixture_conn() = nullptr;
        return 1;
    };
    irc_set_seam(&seam);
    conn_autojoin(conn);
    // The command for #k would have been second. Running it would mean using a connection that has
    // already been destroyed.
    EXPECT_EQ(std::vector<std::string>{"/join $1- <#plain>"}, fake().commands);
}

TEST_F(PerformTest, ConnectEventThatClosesTheConnectionStopsTheSequence)
{
    option_set(OPT_AFTER_LOGON_SWITCH, 1);
    // Makes the fake destroy the connection while the CONNECT event is being handled.
    fake().destroy_in = "CONNECT";
    ServerConnection *gone = conn;
    conn_on_logged_on(gone);
    // The switch for the mode line is on, so an empty record shows that the sequence ended at the
    // event.
    EXPECT_EQ("", fake().sent);
    // Keeps the TearDown away from the freed connection.
    conn = nullptr;
}

TEST_F(PerformTest, LinkGoneBeforeThePostedLogonRunsNoSequence)
{
    option_set(OPT_AFTER_LOGON_SWITCH, 1);
    conn_autojoin_add("#test", 0, conn);
    // The next send fails with this result, and that is how the PING below loses the link.
    fake().send_plan = {-2};
    irc_send_line("PING :x\n", 0, conn);  // the link is lost; its close is still on its way
    // Drops what the lost link has posted, so the logon below runs before the close has been
    // handled.
    fake().posts.clear();
    conn_on_logged_on(conn);
    EXPECT_TRUE(fake().events.empty());
    EXPECT_TRUE(fake().commands.empty());
    conn_flush_queues(conn);
    // Skips the event, so that the second logon is tested on the commands alone.
    conn->skip_connect_event = 1;
    conn_on_logged_on(conn);  // closed: still nothing
    EXPECT_TRUE(fake().commands.empty());
}

TEST_F(PerformTest, AutojoinListAndDelays)
{
    conn_autojoin_add("#test", 0, conn);
    conn_autojoin_add("#min", 8, conn);
    conn_on_logged_on(conn);
    // A value of 0 gives a plain join and 8 gives one with -n. The list is used up by the run, as
    // the null below shows.
    EXPECT_EQ((std::vector<std::string>{"/join $1- <#test>", "/join -n $1- <#min>"}), fake().commands);
    EXPECT_EQ(nullptr, conn->autojoin_list);

    fake().commands.clear();
    conn_autojoin_add("#later", 0, conn);
    // A delay of -1 holds the joins back for this logon and is then reset to 0.
    conn->autojoin_delay = -1;
    conn_on_logged_on(conn);
    EXPECT_TRUE(fake().commands.empty());
    EXPECT_EQ(0, conn->autojoin_delay);
}

// Keeps the recorded commands in a function's static, because a lambda without captures, as the
// seam takes it, can't reach a local variable of the test.
std::vector<std::string> &folder_joins()
{
    static std::vector<std::string> joins;
    return joins;
}

TEST_F(PerformTest, ChannelsFolderJoinAndDialogFollowTheirSwitches)
{
    // The unnamed stream is closed at the end of the statement. The ini cache is dropped next,
    // since the file was written without going through it.
    std::ofstream(folder / "quib.ini") << "[chanfolder]\nn0=#pf,,,,1\n";
    ini_cache_drop_all();
    static const ChanFolderSeam recording = {[](HWND, const char *command, ServerConnection *) {
        folder_joins().push_back(command);
        return 1;
    }};
    chanfolder_set_seam(&recording);
    // Each half runs when its option is on and its skip flag is clear. The join and the dialog are
    // decided apart: with skip_join set the dialog is still posted, and the other way round.
    struct Case {
        int join_on, dialog_on, skip_join, skip_dialog;
        bool joined, posted;
    } cases[] = {
        {1, 1, 0, 0, true, true},
        {0, 1, 0, 0, false, true},
        {1, 0, 0, 0, true, false},
        {1, 1, 1, 0, false, true},
        {1, 1, 0, 1, true, false},
    };
    for (const Case &c : cases) {
        option_set(OPT_JOIN_FOLDER_ON_CONNECT, c.join_on);
        option_set(OPT_AUTOJOIN_FOLDER_SWITCH, c.dialog_on);
        conn->skip_folder_join = c.skip_join;
        conn->skip_folder_dialog = c.skip_dialog;
        folder_joins().clear();
        fake().posts.clear();
        conn_autojoin(conn);
        EXPECT_EQ(c.joined, folder_joins() == std::vector<std::string>{"/join #pf"}) << c.join_on << c.skip_join;
        // Other posts may be in the record, so a match needs the message, this connection's id and
        // the value 2 at the same time.
        bool posted = false;
        for (const auto &p : fake().posts)
            posted = posted || (p[0] == 0x8053 && p[1] == (intptr_t)conn->id && p[2] == 1);
        EXPECT_EQ(c.posted, posted) << c.dialog_on << c.skip_dialog;
    }
    // Takes the recording seam out again, so that later tests do not write to this list.
    chanfolder_set_seam(nullptr);
}

// A name is 41 characters long. Nine of them with 8 commas take 377, and the 12 characters the
// record adds around them make 389. A tenth name would make 431, so the twelve channels split into
// 9 and 3.
TEST_F(PerformTest, RejoinUsesFewestJoinsUnder400Characters)
{
    std::vector<Window *> made;
    for (int i = 0; i < 12; i++) {
        std::string name = "#" + std::string(40, (char)('a' + i));
        made.push_back(channel(name.c_str(), 2));
    }
    channel("#k", 2, "key");
    channel("#idle", 0);  // joined already: left alone
    conn_autojoin(conn);
    std::vector<std::string> &cmds = fake().commands;
    ASSERT_EQ(3u, cmds.size());
    for (const std::string &c : {cmds[0], cmds[1]})
        EXPECT_LE(c.size(), 400u);
    EXPECT_EQ(0u, cmds[0].find("/join $1- <#aaaa"));
    EXPECT_EQ(9, (int)std::count(cmds[0].begin(), cmds[0].end(), '#'));
    EXPECT_EQ(3, (int)std::count(cmds[1].begin(), cmds[1].end(), '#'));
    // The channel with a key gets a command to itself, after those without one.
    EXPECT_EQ("/join $1- <#k key>", cmds[2]);
    for (Window *w : made) {
        // The state moves from 2 to 3 once the join is sent, and the notice appears once in each
        // of the windows, even though they share a command.
        EXPECT_EQ(3, w->channelState);
        EXPECT_EQ(1, count_prints(std::to_string((uintptr_t)w->hwnd) + "|* Attempting to rejoin"));
    }
}

}  // namespace
