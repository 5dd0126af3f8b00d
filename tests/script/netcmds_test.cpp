// The DCC and network commands run by the executor on a connected link: the options they
// set and write, the sessions and lookups they start, and the lines the server gets.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/files.h"
#include "support/picker_fake.h"
#include "core/cipher.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/trace.h"
#include "dialogs/services.h"
#include "events/event.h"
#include "irc/channel_fixture.h"
#include "net/dccchat.h"
#include "net/dns.h"
#include "net/net_fixture.h"
#include "net/netsettings.h"
#include "net/services.h"
#include "script/commands.h"
#include "script/netcmds.h"
#include "script/records.h"
#include "script/services.h"
#include "app/frame.h"

namespace fs = std::filesystem;

namespace {

// The nick dialog and the file-server warning, noted: the nick dialog is left empty, and the
// warning is cancelled while netcmds_fserve_cancel is set.
int netcmds_fserve_cancel = 0;
// Notes the text passed in before emptying the buffer, so a test can see what the caller offered.
// A chat command without a nick is expected to leave the note "", and the emptied buffer means
// that no session starts.
int netcmds_nick_dialog(HWND, char *nick)
{
    trace_note("dcc_nick_dialog", nick);
    nick[0] = 0;
    return 0;
}
int netcmds_fserve_warning(HWND, const char *nick, const char *folder)
{
    // Nick and folder are joined by a bar into one note, such as "bob|...\share", so a single
    // comparison covers both. The result 1 lets the file server start, 0 makes the command fail
    // with text 813.
    trace_note("dcc_fserve_warning", (std::string(nick) + "|" + folder).c_str());
    return netcmds_fserve_cancel ? 0 : 1;
}

// String loader for the tests. Most texts begin with their own id, so an expected line such as
// "760 cps 512" also proves which string the command picked. The %d and %s marks stay in the text
// for the command to fill.
int netcmds_strings(int lang, int id, char *out, int size)
{
    static const struct {
        int id;
        const char *text;
    } texts[] = {
        {723, "723 chat ask"},         {724, "724 chat auto"},       {725, "725 chat ignore"},
        {729, "729 packet %d"},        {730, "730 busy %s"},         {731, "NOTICE %s :sends busy"},
        {740, "740 none"},             {741, "741 looking up"},      {744, "744 server %d ("},
        {745, "745 server off"},       {757, "757 firewall"},        {758, "758 firewall off"},
        {759, "(no host)"},            {760, "760 cps %d"},          {761, " send"},
        {762, " chat"},                {763, " fserve"},             {764, "764 ignore on"},
        {765, "765 ignore off"},       {774, "774 trust on %d"},     {775, "775 trust off %d"},
        {782, "782 passive on"},       {783, "783 passive off"},     {808, "808 fast on"},
        {809, "809 fast off"},         {810, "810 running %s"},      {811, "811 too many %s"},
        {812, "812 invalid folder"},   {813, "813 cancelled"},       {818, "818 ident %s"},
        {819, "819 ident off"},        {858, "NOTICE %s :fserve busy"},
        {903, "903 ahead on"},         {904, "904 ahead off"},       {943, "943 send ask"},
        {944, "944 send auto"},        {945, "945 send ignore"},
        {2201, "* /%s: insufficient parameters"}, {2202, "* /%s: file not found"},
        {2203, "* /%s: error allocating memory"}, {2206, "* /%s: invalid parameters"},
        {2225, "* /%s: not connected to a server"}, {2227, "* /%s: no local address"},
    };
    for (const auto &t : texts)
        if (t.id == id) {
            // The length is measured on out after the copy, so the result describes what really
            // stands in the caller's buffer.
            buf_copy(out, size, t.text);
            return (int)strlen(out);
        }
    // Ids outside the table go to the channel fixture's loader, so texts that the base fixture
    // relies on still resolve.
    return channel_strings(lang, id, out, size);
}

// The recording lambdas in SetUp capture nothing, so they reach their lists through functions with
// a static inside. The lists outlive a single test, which is why SetUp has to clear them.
std::vector<std::string> &netcmds_said()
{
    static std::vector<std::string> s;
    return s;
}
// Holds calls made through net_command_ops, as "menu <id>" or "title <text>". run() does not clear
// it, so a test that checks a second command clears it by hand.
std::vector<std::string> &netcmds_ops_seen()
{
    static std::vector<std::string> s;
    return s;
}
// The machine name that the replaced host_name hook reports. While it is empty the hook returns 0,
// which is how a failed name query looks to the command.
std::string &netcmds_host()
{
    static std::string s;
    return s;
}

// The expected strings are written with backslashes, while the path's own string may use forward
// slashes: /tmp/x/a.txt becomes \tmp\x\a.txt. Both the settings paths and the expected values go
// through here, so they agree.
std::string netcmds_path(const fs::path &p)
{
    std::string s = p.string();
    for (char &c : s)
        if (c == '/')
            c = '\\';
    return s;
}

// Fixture that redirects the commands' outside contacts: printed lines, menu and title calls,
// dialogs, sockets, host name and settings files. A test calls run(), then reads the effects
// through all(), take(), key(), stored(), sends() or started(). What SetUp replaces has to be put
// back in TearDown, since these hooks and settings are globals shared with other tests.
struct NetCmds : ChannelTest {
    fs::path root;
    std::string ini;
    char saved_folder[BUF_PATH], saved_main[BUF_PATH];
    NetCommandOps saved_ops;
    // A member rather than a local of SetUp, because irc_set_seam gets its address and the
    // commands use it during the whole test.
    IrcSeam seam;
    int saved_warn = 0;

    // The order matters: the base fixture comes first, the seam is in place before the status
    // window is created through it, and the settings paths point into the test folder before any
    // settings are loaded.
    void SetUp() override
    {
        ChannelTest::SetUp();
        res_set_string_loader(netcmds_strings);
        script_clear_error();
        netcmds_said().clear();
        netcmds_ops_seen().clear();
        netcmds_host().clear();
        // One recorder serves both print hooks, so lines from either land in a single list in the
        // order they were printed. Window and third argument are dropped; tests compare text
        // alone.
        auto record = [](HWND, const char *t, uint32_t) { netcmds_said().push_back(t); };
        script_print = record;
        script_add_line = record;
        script_add_separator = [](HWND, uint32_t) { netcmds_said().push_back("---"); };
        // Starts from the fake seam's functions and replaces just host_name, so the other calls
        // still reach the fake.
        seam = *fake_seam();
        seam.host_name = [](char *out, int size) {
            buf_copy(out, size, netcmds_host().c_str());
            return netcmds_host().empty() ? 0 : 1;
        };
        irc_set_seam(&seam);
        conn->status_window = irc_seam()->create_window("Status Window", WIN_KIND_STATUS, 0, conn)->hwnd;
        // Saved whole before two of its functions are replaced, so TearDown can restore the set
        // with one assignment.
        saved_ops = net_command_ops;
        net_command_ops.menu_command = [](int id) { netcmds_ops_seen().push_back("menu " + std::to_string(id)); };
        net_command_ops.set_title = [](HWND, const char *t) { netcmds_ops_seen().push_back(std::string("title ") + t); };

        // Process id and test name keep tests that run at the same time in separate folders. The
        // folder is removed first in case an earlier run with the same id left files that would
        // change the results.
        root = fs::temp_directory_path() /
               ("netcmds_" + std::to_string(fsys_process_id()) + "_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root);
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_main, settings_main_file);
        // The trailing backslash lets a bare file name be appended directly: the folder plus
        // "a.txt" gives the full path that the send tests expect.
        buf_copy(settings_folder, (netcmds_path(root) + "\\").c_str());
        ini = netcmds_path(root / "quib.ini");
        buf_copy(settings_main_file, ini.c_str());
        // Off by default, so that file-server commands do not go through the warning dialog. The
        // one test that checks the warning turns it on.
        saved_warn = settings_warn_fserve;
        settings_warn_fserve = 0;
        dcc_nick_dialog_fn = netcmds_nick_dialog;
        dcc_fserve_warning_fn = netcmds_fserve_warning;
        // Loaded after settings_main_file was redirected. The folder is new and holds no ini yet,
        // so these settings do not carry over from an earlier test.
        proxy_settings_load();
        identd_settings_load();
        dcc_server_settings_load();
        dcc_trusted_load();
        conn->local_ip = 0x7f000001;
        buf_copy(conn->local_ip_text, "127.0.0.1");
        // Sessions the commands start listen on fake sockets.
        net() = FakeNet();
        // Set after the fake's state was replaced by a fresh one, so socket numbers and listeners
        // of an earlier test are not found by listener().
        net_set_seam(fake_net_seam());
    }
    void TearDown() override
    {
        // The heads are cleared, not freed: several tests link records that live on their own
        // stack, and these are gone by now. Following the pointers in the base teardown would read
        // dead memory.
        dcc_chats = nullptr;
        dcc_gets = nullptr;
        dcc_sends = nullptr;
        list_free(&dcc_trusted_list);
        list_free(&proxy_settings.masks);
        // Dropped before the folder is removed, so that contents cached for this test's ini do not
        // reach a later one.
        ini_cache_drop_all();
        settings_warn_fserve = saved_warn;
        dcc_nick_dialog_fn = dcc_nick_dialog;
        dcc_fserve_warning_fn = dcc_fserve_warning;
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_main_file, saved_main);
        net_command_ops = saved_ops;
        // The print hooks get forwarding lambdas to the window functions instead of a saved value,
        // unlike net_command_ops, which comes back from saved_ops.
        script_print = [](HWND w, const char *t, uint32_t c) { win_print_line(w, t, c); };
        script_add_line = [](HWND w, const char *t, uint32_t c) { win_add_line(w, t, c); };
        script_add_separator = [](HWND w, uint32_t c) { win_add_separator(w, c); };
        netcmds_fserve_cancel = 0;
        picker_fake_answer(0);
        script_clear_error();
        ChannelTest::TearDown();
        std::error_code ec;
        // The error_code form reports a failed removal without throwing, so a file still held open
        // does not turn a passed test into a failure.
        fs::remove_all(root, ec);
    }
    // The sessions the commands started, as "kind close passive max|nick|home|welcome"; they
    // are freed (records the test listed itself have no window and stay).
    // The sends made, as "quiet limited close minimised passive|nick|path"; each is freed.
    std::vector<std::string> sends()
    {
        std::vector<std::string> out;
        // Takes the head again on each turn and ends because dcc_send_close unlinks the record.
        // Going from the head also gives the rows in the order the sends were started.
        while (DccSend *s = dcc_sends) {
            char row[BUF_LINE * 2];
            // Looked up before the close, since the record and its hwnd cannot be used afterwards.
            // The window is kept in w and freed separately.
            Window *w = win_find_by_hwnd(s->hwnd);
            int minimised = 0;
            auto &seen = fake().activated;
            // One matching entry is used up per send. Two sends of the same file can have windows
            // of the same name; if the entry stayed, a minimised first send would make the second
            // look minimised too.
            for (auto it = seen.begin(); w && it != seen.end(); ++it)
                if (*it == std::string(w->name) + " minimised") {
                    minimised = 1;
                    seen.erase(it);
                    break;
                }
            // folder ends in a backslash, so folder and file printed together give the full path,
            // as in "0 0 1 0 0|bob|...\a.txt" for a send that closes its window.
            snprintf(row, sizeof row, "%d %d %d %d %d|%s|%s%s", s->quiet, s->limited, s->close_window, minimised,
                     s->passive, s->nick, s->folder, s->file);
            out.push_back(row);
            dcc_send_close(s, 0);
            if (w)
                win_free_record(w);
        }
        // Activations that matched no send are dropped, so they cannot be taken for a later send
        // of the same name.
        fake().activated.clear();
        return out;
    }
    std::vector<std::string> started()
    {
        std::vector<std::string> out;
        for (DccChatSession *c = dcc_chats; c;) {
            // Read before the close, because dcc_chat_close frees the record. Unlike sends(), this
            // loop cannot restart from the head, since records without a window stay in the list.
            DccChatSession *next = c->next;
            if (c->hwnd) {
                char row[BUF_LINE * 2];
                // The kind is 1 for a file server run here, 2 for a request to someone else's file
                // server and 0 for a plain chat. "1 1 0 3|bob|...\share|" is thus a server for bob
                // with three gets and no welcome file.
                snprintf(row, sizeof row, "%d %d %d %d|%s|%s|%s", c->fserve ? 1 : c->ask_fserve ? 2 : 0,
                         c->close_window, c->passive, c->max_gets, c->nick, c->fserve_home, c->fserve_welcome);
                out.push_back(row);
                dcc_chat_close(c, 0);
            }
            c = next;
        }
        return out;
    }
    // Runs one line as the status window would, and returns 1 when the command succeeded and 0
    // when it failed. The tests pass mode 0 for a typed line and 2 for one run from an event.
    // Printed lines and the error are cleared first; sent lines, notes, posts and ops pile up
    // until a test clears them.
    int run(const char *line, int mode = 0, EventContext *event = nullptr)
    {
        netcmds_said().clear();
        script_clear_error();
        return script_run_command(conn->status_window, line, nullptr, mode, event, nullptr, conn);
    }
    // Each line gets its own newline, so comparing with "x\n" also proves that nothing else was
    // printed.
    std::string all()
    {
        std::string s;
        for (const auto &t : netcmds_said())
            s += t + "\n";
        return s;
    }
    // The executor prints a failed command's error in the window.
    std::string printed_error() { return netcmds_said().empty() ? "" : netcmds_said().back(); }
    // Empties the record while reading it, so the next call shows just what was sent since. A test
    // may call it for that effect alone.
    std::string take()
    {
        std::string s = fake().sent;
        fake().sent.clear();
        return s;
    }
    // Reads the test's ini rather than the settings in memory, so it proves the command wrote the
    // value. A missing key and an empty one both give "".
    std::string key(const char *section, const char *name)
    {
        char out[BUF_LINE];
        ini_read(section, name, "", out, sizeof out, ini.c_str());
        return out;
    }
    // A position of an [options] vector as it stands in the file.
    int stored(OptionKey k)
    {
        // Each vector is one key, "n" plus its number, holding comma-separated fields counted from
        // 0. With "4,0,7" a position of 2 gives 7; a position past the end gives -1.
        std::string v = key("options", ("n" + std::to_string(k.vector)).c_str());
        std::stringstream in(v);
        std::string field;
        for (int i = 0; i <= k.position && std::getline(in, field, ','); i++)
            if (i == k.position)
                return std::stoi(field);
        return -1;
    }
    // Counts since SetUp, so a test expects a running total: an unchanged number after a command
    // means that it posted nothing new.
    int posts_of(UINT message)
    {
        int n = 0;
        for (const auto &p : fake().posts)
            if (p[0] == (intptr_t)message)
                n++;
        return n;
    }
    // Creates the file with one byte in it, so it exists and is not empty. The parent folder has
    // to be there already.
    void touch(const fs::path &p)
    {
        std::ofstream(p) << "x";
    }
};

// The rows run in order on the same options, so a row may depend on the one before: "/dcc maxcps"
// without a number reports the 9000 set just above it. Moving rows changes what they expect.
TEST_F(NetCmds, OptionCommandsSetPrintAndWriteTheirOptions)
{
    // Numbers are brought into range: a maxcps of 100 is raised to 512, while 0 stays 0 and 9000
    // is kept as it is. A packet size of 1000 becomes 1024, 99999999 is cut to 65536 and -4
    // becomes 512. An unknown word changes nothing: "passive maybe" reports the state that was on,
    // and "/creq -m nonsense" clears the minimise option but keeps the request kind.
    const struct {
        const char *line;
        OptionKey key;
        int value;
        const char *printed;
    } cases[] = {
        {"/dcc maxcps 100", OPT_DCC_MAX_CPS, 512, "760 cps 512"},
        {"/dcc maxcps 0", OPT_DCC_MAX_CPS, 0, "760 cps 0"},
        {"/dcc maxcps 9000", OPT_DCC_MAX_CPS, 9000, "760 cps 9000"},
        {"/dcc maxcps", OPT_DCC_MAX_CPS, 9000, "760 cps 9000"},
        {"/dcc packetsize 1000", OPT_DCC_PACKET_SIZE, 1024, "729 packet 1024"},
        {"/dcc packetsize 99999999", OPT_DCC_PACKET_SIZE, 65536, "729 packet 65536"},
        {"/dcc packetsize -4", OPT_DCC_PACKET_SIZE, 512, "729 packet 512"},
        {"/dcc passive on", OPT_DCC_PASSIVE, 1, "782 passive on"},
        {"/dcc passive maybe", OPT_DCC_PASSIVE, 1, "782 passive on"},
        {"/dcc passive off", OPT_DCC_PASSIVE, 0, "783 passive off"},
        {"/creq auto", OPT_DCC_CHAT_REQUESTS, 1, "724 chat auto"},
        {"/creq +m ignore", OPT_DCC_CHAT_REQUESTS_MIN, 1, "725 chat ignore"},
        {"/creq +m ignore", OPT_DCC_CHAT_REQUESTS, 2, "725 chat ignore"},
        {"/creq -m nonsense", OPT_DCC_CHAT_REQUESTS_MIN, 0, "725 chat ignore"},
        {"/creq ask", OPT_DCC_CHAT_REQUESTS, 0, "723 chat ask"},
        {"/sreq ignore", OPT_DCC_SEND_REQUESTS, 2, "945 send ignore"},
        {"/sreq +m auto", OPT_DCC_SEND_REQUESTS_MIN, 1, "944 send auto"},
        {"/fsend off", OPT_DCC_FAST_SEND, 0, "809 fast off"},
        {"/fsend on", OPT_DCC_FAST_SEND, 1, "808 fast on"},
        {"/pdcc 1", OPT_PDCC_SIZE, 500000, "903 ahead on"},
        {"/pdcc off", OPT_PDCC_SIZE, 0, "904 ahead off"},
        {"/pdcc on", OPT_PDCC_SIZE, 500000, "903 ahead on"},
        {"/pdcc", OPT_PDCC_SIZE, 500000, "903 ahead on"},
        {"/pdcc 0", OPT_PDCC_SIZE, 0, "904 ahead off"},
        {"/pdcc", OPT_PDCC_SIZE, 0, "904 ahead off"},
    };
    // Checks the result, the single printed line, the value in memory and the value in the file.
    // The line is added to each message, so a failure names its row.
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.line), 1) << c.line;
        EXPECT_EQ(all(), std::string(c.printed) + "\n") << c.line;
        EXPECT_EQ(option_get(c.key), c.value) << c.line;
        EXPECT_EQ(stored(c.key), c.value) << c.line;
    }
}

TEST_F(NetCmds, IgnoreSwitchesTheFileTypeFilterAndItsTimedReenable)
{
    // A known start: the filter on with a re-enable after 3 minutes. -u500 is not taken as a new
    // time, so the text still shows (3), and the countdown is 3 * 60 = 180.
    option_set(OPT_DCC_IGNORE_OPTION, 1);
    option_set(OPT_DCC_IGNORE_TIMED, 1);
    option_set(OPT_DCC_IGNORE_MINUTES, 3);
    EXPECT_EQ(run("/dcc ignore -u500 on"), 1);
    EXPECT_EQ(all(), "764 ignore on (accept) (3)\n");
    EXPECT_EQ(option_get(OPT_DCC_IGNORE_COUNTDOWN), 180);

    // -u0 switches the timed re-enable off, which is why later lines have no minutes at the end
    // until -u10 sets them again.
    EXPECT_EQ(run("/dcc ignore -u0 off"), 1);
    EXPECT_EQ(all(), "765 ignore off\n");
    EXPECT_EQ(option_get(OPT_DCC_IGNORE_TIMED), 0);
    EXPECT_EQ(option_get(OPT_DCC_IGNORE_MODE), 1);  // remembered while off

    EXPECT_EQ(run("/dcc ignore only"), 1);
    EXPECT_EQ(all(), "764 ignore on (ignore)\n");
    EXPECT_EQ(option_get(OPT_DCC_IGNORE_MODE), 0);
    EXPECT_EQ(run("/dcc ignore off"), 1);
    EXPECT_EQ(run("/dcc ignore on"), 1);  // the mode that was on comes back
    EXPECT_EQ(all(), "764 ignore on (ignore)\n");
    EXPECT_EQ(run("/dcc ignore -u10 except"), 1);
    EXPECT_EQ(all(), "764 ignore on (accept) (10)\n");
    // An unknown word reports the present state and leaves it alone, yet the command still
    // succeeds.
    EXPECT_EQ(run("/dcc ignore sideways"), 1);
    EXPECT_EQ(all(), "764 ignore on (accept) (10)\n");
    EXPECT_EQ(stored(OPT_DCC_IGNORE_OPTION), 1);
    EXPECT_EQ(stored(OPT_DCC_IGNORE_MINUTES), 10);

    // Nothing remembered: "on" turns on accept-only.
    option_set(OPT_DCC_IGNORE_OPTION, 0);
    option_set(OPT_DCC_IGNORE_MODE, 0);
    EXPECT_EQ(run("/dcc ignore on"), 1);
    EXPECT_EQ(option_get(OPT_DCC_IGNORE_OPTION), 1);
}

// Texts 774 and 775 tell whether the trusted-only switch is on or off, followed by the number of
// entries. Adding an address does not turn the switch on, so the second line prints "off 1", where
// the 1 shows that the repeat was not added.
TEST_F(NetCmds, TrustKeepsOneEntryPerAddressAndWritesTheList)
{
    EXPECT_EQ(run("/dcc trust 1.2.3.4"), 1);
    EXPECT_EQ(run("/dcc trust 1.2.3.4"), 1);
    EXPECT_EQ(all(), "775 trust off 1\n");
    EXPECT_EQ(key("trusted", "n0"), "1.2.3.4");
    EXPECT_EQ(run("/dcc trust *!*@Host.Example"), 1);
    EXPECT_EQ(run("/dcc trust on"), 1);
    EXPECT_EQ(all(), "774 trust on 2\n");
    EXPECT_EQ(stored(OPT_DCC_TRUSTED_ONLY), 1);
    // Entries are matched without regard to case: Host.Example was added and host.example removes
    // it. Both removals together bring the count from 2 to 0, and the switch stays on with an
    // empty list.
    EXPECT_EQ(run("/dcc trust -r *!*@host.example"), 1);
    EXPECT_EQ(run("/dcc trust -r 1.2.3.4"), 1);
    EXPECT_EQ(all(), "774 trust on 0\n");
    EXPECT_EQ(key("trusted", "n0"), "");
    // Removing an entry that is not in the list is no error.
    EXPECT_EQ(run("/dcc trust -r nothing.here"), 1);
    EXPECT_EQ(run("/dcc trust off"), 1);
    EXPECT_EQ(all(), "775 trust off 0\n");
}

// Follows the stored line "1,59,1,0,0,1" through the commands: on or off, port, then the send,
// chat and fserve services. The last field does not change in this test.
TEST_F(NetCmds, ServerSetsItsServicesPortAndListener)
{
    // The open listener of the DCC server, or -1.
    auto listener = [] {
        for (const auto &kv : net().sockets)
            if (kv.second.listening && !kv.second.closed)
                return kv.first;
        return (intptr_t)-1;
    };
    // Opens a listener first, so that the command has an old one to replace. Without it the later
    // check for a closed socket would prove nothing.
    dcc_server_listen();
    intptr_t before = listener();
    ASSERT_NE(before, -1);
    // +s-cf switches send on and chat and fserve off in one word, so the text lists just " send"
    // and the three service fields read 1,0,0.
    EXPECT_EQ(run("/dcc server +s-cf on 59"), 1);
    EXPECT_EQ(all(), "744 server 59 ( send)\n");
    EXPECT_EQ(key("dccserver", "n0"), "1,59,1,0,0,1");
    EXPECT_EQ(posts_of(MSG_DCC_SERVER_START), 1);
    // The old listener goes; the posted start opens the new one.
    EXPECT_TRUE(net().sockets[before].closed);

    // On already at that port: the listener is left alone.
    dcc_server_listen();
    before = listener();
    ASSERT_NE(before, -1);
    EXPECT_EQ(run("/dcc server on"), 1);
    EXPECT_EQ(posts_of(MSG_DCC_SERVER_START), 1);
    EXPECT_FALSE(net().sockets[before].closed);

    // A changed port needs a new listener, so the count of posted starts goes from 1 to 2. Send
    // stays on from the earlier command, because +c touches chat alone.
    EXPECT_EQ(run("/dcc server +c on 6000"), 1);
    EXPECT_EQ(all(), "744 server 6000 ( send chat)\n");
    EXPECT_EQ(posts_of(MSG_DCC_SERVER_START), 2);
    EXPECT_EQ(key("dccserver", "n0"), "1,6000,1,1,0,1");

    EXPECT_EQ(run("/dcc server off"), 1);
    EXPECT_EQ(all(), "745 server off\n");
    // Switching off changes the first field alone; port and services are kept for the next "on".
    EXPECT_EQ(key("dccserver", "n0"), "0,6000,1,1,0,1");
    EXPECT_EQ(dcc_server_enabled, 0);
    dcc_server_close(0);
}

// "/dccsend bob" acts as "/dcc send bob", and words are read without regard to case. "/dccallow"
// is different: it is passed on to the server with its parameters.
TEST_F(NetCmds, SubCommandsComeFromTheWordOrTheCommandName)
{
    EXPECT_EQ(run("/dccallow +x"), 1);
    EXPECT_EQ(take(), "DCCALLOW +x\n");
    EXPECT_EQ(run("/dcc foo"), 0);
    // The unknown word fails here and is not sent on to the server.
    EXPECT_EQ(take(), "");
    EXPECT_EQ(printed_error(), "* /dcc: invalid parameters");
    EXPECT_EQ(run("/dcc"), 0);
    EXPECT_EQ(printed_error(), "* /dcc: insufficient parameters");
    EXPECT_EQ(run("/dccsend bob"), 1);
    EXPECT_EQ(run("/DCC Chat bob"), 1);
    // No file: the send dialog asks for one.
    EXPECT_EQ(notes("dlg_choose_file").size(), 1u);
    EXPECT_TRUE(sends().empty());
    EXPECT_EQ(started(), (std::vector<std::string>{"0 0 0 0|bob||"}));
    // The chat offer is two lines: a notice with the address as text, then the request between
    // \001 marks with the same address as the number 2130706433 and the port, 1024.
    EXPECT_EQ(take(), "NOTICE bob :DCC Chat (127.0.0.1)\nPRIVMSG bob :\001DCC CHAT chat 2130706433 1024\001\n");
}

TEST_F(NetCmds, ChatAndFileServerAtADccServerStartSessions)
{
    // Passive is on for the whole test, so the plain chat shows 1 in its third field, while the
    // requests to a server address below have to show 0.
    option_set(OPT_DCC_PASSIVE, 1);
    dlg_placement_mode = 0;
    EXPECT_EQ(run("/dcc chat bob"), 1);
    EXPECT_EQ(run("/dcc fserve carol", 2), 1);
    EXPECT_EQ(run("/dcc chat"), 1);
    // A file server at a DCC server needs an address; no nick asks for one (nobody answers).
    EXPECT_EQ(started(), (std::vector<std::string>{"0 0 1 0|bob||"}));
    EXPECT_EQ(notes("dcc_nick_dialog"), (std::vector<std::string>{""}));
    EXPECT_EQ(run("/dcc fserve 127.0.0.1:5959", 2), 1);
    // Kind 2 with the address in place of the nick: no nick was given, so the address names the
    // session.
    EXPECT_EQ(started(), (std::vector<std::string>{"2 0 0 0|127.0.0.1||"}));
    // A nick and the address of its DCC server: a request to that server (not passive).
    EXPECT_EQ(run("/dcc fserve bob 127.0.0.1:5959", 2), 1);
    EXPECT_EQ(run("/dcc chat bob 127.0.0.1"), 1);
    EXPECT_EQ(started(), (std::vector<std::string>{"2 0 0 0|bob||", "0 0 0 0|bob||"}));
    // Checks that the commands left the dialog placement mode as the test set it at the start.
    EXPECT_EQ(dlg_placement_mode, 0);
}

// Bare file names are looked up in settings_folder, which is the test's folder here, so the rows
// expect full paths under dir.
TEST_F(NetCmds, SendReadsSwitchesFilesAndQuotes)
{
    touch(root / "my file.txt");
    touch(root / "a.txt");
    touch(root / "b c.txt");
    const std::string dir = netcmds_path(root) + "\\";
    // The five numbers are quiet, limited, close, minimised and passive. From an event (mode 2) a
    // send is quiet and limited; -n or -l0 lifts the limit but leaves it quiet. A 0 after a letter
    // switches it off, so -cm0 means close the window and do not minimise it. "my file.txt" is one
    // send because the whole rest of the line names an existing file.
    const struct {
        const char *line;
        int mode;
        std::vector<std::string> starts;
    } cases[] = {
        {"/dcc send bob my file.txt", 0, {"0 0 0 0 0|bob|" + dir + "my file.txt"}},
        {"/dcc send bob \"a.txt\" \"b c.txt\"", 0, {"0 0 0 0 0|bob|" + dir + "a.txt", "0 0 0 0 0|bob|" + dir + "b c.txt"}},
        // A name with blanks that is no single file: each word is a file (b.txt is none).
        {"/dcc send bob a.txt b.txt", 0, {"0 0 0 0 0|bob|" + dir + "a.txt"}},
        {"/dcc send -cm0 bob a.txt", 0, {"0 0 1 0 0|bob|" + dir + "a.txt"}},
        {"/dcc send -m bob a.txt", 0, {"0 0 0 1 0|bob|" + dir + "a.txt"}},
        {"/dcc send -n bob a.txt", 2, {"1 0 0 0 0|bob|" + dir + "a.txt"}},
        {"/dcc send bob a.txt", 2, {"1 1 0 0 0|bob|" + dir + "a.txt"}},
        {"/dcc send -l0 bob a.txt", 2, {"1 0 0 0 0|bob|" + dir + "a.txt"}},
        // A repeated letter makes the word the nick.
        {"/dcc send -cc a.txt", 0, {"0 0 0 0 0|-cc|" + dir + "a.txt"}},
        {"/dcc send bob", 0, {}},
        {"/dcc send", 0, {}},
    };
    for (const auto &c : cases) {
        // Cleared per row, so the count of file dialogs below belongs to this row alone.
        trace_notes_clear();
        EXPECT_EQ(run(c.line, c.mode), 1) << c.line;
        EXPECT_EQ(sends(), c.starts) << c.line;
        // Without a file the send dialog asks.
        EXPECT_EQ(notes("dlg_choose_file").size(), c.starts.empty() ? 1u : 0u) << c.line;
    }
    // The options give the defaults of the switches.
    option_set(OPT_DCC_SEND_CLOSE_DEFAULT, 1);
    option_set(OPT_DCC_SEND_MINIMISED_DEFAULT, 1);
    trace_notes_clear();
    EXPECT_EQ(run("/dcc send bob a.txt"), 1);
    EXPECT_EQ(run("/dcc send -m0 bob a.txt"), 1);
    EXPECT_EQ(sends(), (std::vector<std::string>{"0 0 1 1 0|bob|" + dir + "a.txt", "0 0 1 0 0|bob|" + dir + "a.txt"}));

    // A bad quote or a name that is no file starts nothing.
    trace_notes_clear();
    // Both lines begin with a file that exists, so the empty list afterwards shows that the words
    // are checked before a first send is started.
    EXPECT_EQ(run("/dcc send bob a.txt \"b c.txt"), 0);
    EXPECT_EQ(printed_error(), "* /dcc: invalid parameters");
    EXPECT_EQ(run("/dcc send bob \"a.txt\" \\"), 0);
    EXPECT_TRUE(sends().empty());
}

TEST_F(NetCmds, SendFromAnEventAtTheFileServerLimitTellsTheNick)
{
    touch(root / "a.txt");
    // One quiet send waits; a limit of one is reached.
    option_set(OPT_FSERVE_LIMIT, 1);
    // This send stays in the list because nobody accepts it, and it counts towards the limit.
    EXPECT_EQ(run("/dcc send bob a.txt", 2), 1);
    EXPECT_EQ(dcc_sends != nullptr, true);
    // Throws away the lines of the first send, so the notice below is the whole output of the
    // second.
    take();
    // Reaching the limit is not a failure: the command returns 1, prints text 730 and tells the
    // nick by a notice, but starts no second send.
    EXPECT_EQ(run("/dcc send bob a.txt", 2), 1);
    EXPECT_EQ(all(), "730 busy bob\n");
    EXPECT_EQ(take(), "NOTICE bob :sends busy\n");
    EXPECT_EQ(sends().size(), 1u);
    // Typed, the limit does not apply.
    option_set(OPT_FSERVE_LIMIT, 0);
    EXPECT_EQ(run("/dcc send bob a.txt"), 1);
    EXPECT_EQ(sends().size(), 1u);
    // A lost connection, in contrast, makes the command fail with an error.
    conn->connected = 0;
    EXPECT_EQ(run("/dcc send bob a.txt", 2), 0);
    EXPECT_EQ(printed_error(), "* /dcc: not connected to a server");
}

// Four sessions with the same nick, one of each kind, are linked into the lists by hand. They live
// on the stack, so TearDown drops the list heads without freeing them.
TEST_F(NetCmds, NickRenamesTheChosenKindsOfSession)
{
    Window *chat_w = irc_seam()->create_window("Chat bob", WIN_KIND_QUERY, 3, conn);
    Window *serve_w = irc_seam()->create_window("Serve bob", WIN_KIND_QUERY, 4, conn);
    Window *send_w = irc_seam()->create_window("Send bob x.txt", WIN_KIND_DCC, 1, conn);
    Window *get_w = irc_seam()->create_window("Get bob y.txt", WIN_KIND_DCC, 2, conn);
    DccChatSession chat{}, serve{};
    DccSend send{};
    DccGet get{};
    strcpy(chat.nick, "bob");
    strcpy(chat.address_text, "1.2.3.4");
    chat.hwnd = chat_w->hwnd;
    strcpy(serve.nick, "Bob");
    serve.fserve = 1;
    serve.hwnd = serve_w->hwnd;
    // Chat and file server share one list; the fserve flag is all that tells -c which of them to
    // rename.
    chat.next = &serve;
    strcpy(send.nick, "bob");
    strcpy(send.file, "x.txt");
    send.hwnd = send_w->hwnd;
    strcpy(get.nick, "bob");
    strcpy(get.file, "y.txt");
    get.hwnd = get_w->hwnd;
    dcc_chats = &chat;
    dcc_sends = &send;
    dcc_gets = &get;

    // -c limits the change to plain chats. Record, window name and title have to change together,
    // and the title adds the address in brackets because the chat has one.
    EXPECT_EQ(run("/dcc nick -c bob bobby"), 1);
    EXPECT_STREQ(chat.nick, "bobby");
    EXPECT_STREQ(chat_w->name, "Chat bobby");
    EXPECT_STREQ(serve.nick, "Bob");
    EXPECT_STREQ(serve_w->name, "Serve bob");
    EXPECT_STREQ(send.nick, "bob");
    EXPECT_EQ(netcmds_ops_seen(), (std::vector<std::string>{"title Chat bobby (1.2.3.4)"}));

    netcmds_ops_seen().clear();
    // Without a switch all kinds are searched, and "Bob" matches "bob" regardless of case. The
    // chat is already bobby, so it no longer matches, and the single title call belongs to the
    // file server, which has no address to show.
    EXPECT_EQ(run("/dcc nick bob robert"), 1);
    EXPECT_STREQ(chat.nick, "bobby");
    EXPECT_STREQ(serve_w->name, "Serve robert");
    EXPECT_STREQ(send_w->name, "Send robert x.txt");
    EXPECT_STREQ(get_w->name, "Get robert y.txt");
    EXPECT_EQ(netcmds_ops_seen(), (std::vector<std::string>{"title Serve robert"}));
    // The send window gets a caption with its progress in front. The send was zeroed, with no
    // size, and that shows as 100%.
    EXPECT_EQ(fake().captions["Send robert x.txt"], "100% Send robert x.txt");
    EXPECT_STREQ(get.nick, "robert");

    // The switches are not counted as names: the old nick is there but the new one is missing.
    EXPECT_EQ(run("/dcc nick -sg robert"), 0);
    EXPECT_EQ(printed_error(), "* /dcc: insufficient parameters");
}

TEST_F(NetCmds, GetAndRejectChangeTheOfferBeingHandled)
{
    const std::string offered = netcmds_path(root / "downloads" / "my file.txt");
    // Zeroed memory gives a line and an event with no get attached. dcc_file is a heap string that
    // the command may replace, so the test frees whatever it points to at the end.
    ServerLine *line = static_cast<ServerLine *>(calloc(1, sizeof(ServerLine)));
    line->dcc_file = strdup(offered.c_str());
    EventContext *event = static_cast<EventContext *>(calloc(1, sizeof(EventContext)));
    event->line = line;
    buf_copy(event->params, offered.c_str());

    // The folder changes and the file name stays: ...\downloads\my file.txt becomes ...\in\my
    // file.txt, in the offer and in the event's parameters alike. The folder is given without a
    // closing backslash, and one is put in.
    EXPECT_EQ(run(("dcc get " + netcmds_path(root / "in")).c_str(), 2, event), 1);
    const std::string moved = netcmds_path(root / "in" / "my file.txt");
    EXPECT_EQ(std::string(line->dcc_file), moved);
    EXPECT_EQ(std::string(event->params), moved);

    // A running get whose path is the parameter text takes the folder too.
    free(line->dcc_file);
    // The offer now has a different path from the parameters, while folder and file of the get
    // still match them. This makes the command find its target through the get instead of the
    // line.
    line->dcc_file = strdup("another offer.txt");
    DccGet get{};
    buf_copy(get.folder, (netcmds_path(root / "in") + "\\").c_str());
    strcpy(get.file, "my file.txt");
    dcc_gets = &get;
    event->dcc_get = &get;
    EXPECT_EQ(run(("dcc get \"" + netcmds_path(root / "other place") + "\"").c_str(), 2, event), 1);
    // The quotes around a folder with a blank are removed and a closing backslash is added, since
    // the file name is appended directly to it.
    EXPECT_EQ(std::string(get.folder), netcmds_path(root / "other place") + "\\");
    EXPECT_EQ(get.folder_chosen, 1);
    EXPECT_EQ(std::string(event->params), netcmds_path(root / "other place" / "my file.txt"));

    // Reject marks both the offer and the attached get; neither is ended within the command.
    EXPECT_EQ(run("dcc reject", 2, event), 1);
    EXPECT_EQ(line->dcc_reject, 1);
    EXPECT_EQ(get.reject, 1);
    // Outside an event both change nothing and do not fail.
    EXPECT_EQ(run("/dcc get c:\\x"), 1);
    EXPECT_EQ(run("/dcc reject"), 1);
    free(line->dcc_file);
    free(line);
    free(event);
}

TEST_F(NetCmds, FserveChecksItsWordsAndStartsTheServer)
{
    fs::create_directories(root / "share");
    touch(root / "welcome.txt");
    const std::string share = netcmds_path(root / "share");
    // The closing backslash of the folder is dropped in the session. The 3 is the number of gets
    // allowed at once.
    EXPECT_EQ(run(("/fserve bob 3 " + share + "\\").c_str()), 1);
    EXPECT_EQ(started(), (std::vector<std::string>{"1 1 0 3|bob|" + share + "|"}));

    trace_notes_clear();
    // A count of 0 is treated like a missing one. The last row leaves its quote open, which is
    // reported as invalid parameters and not as a wrong folder.
    const struct {
        std::string line;
        const char *error;
    } errors[] = {
        {"/fserve", "* /fserve: insufficient parameters"},
        {"/fserve bob 0 " + share, "* /fserve: insufficient parameters"},
        {"/fserve bob 3", "* /fserve: insufficient parameters"},
        {"/fserve bob 3 " + netcmds_path(root / "nowhere"), "812 invalid folder"},
        {"/fserve bob 3 " + share + " nothing.txt", "* /fserve: file not found"},
        {"/fserve bob 3 \"" + share, "* /fserve: invalid parameters"},
    };
    for (const auto &e : errors) {
        EXPECT_EQ(run(e.line.c_str()), 0) << e.line;
        // Compares just the beginning of the message, so text that follows the expected part does
        // not matter.
        EXPECT_EQ(printed_error().substr(0, strlen(e.error)), e.error) << e.line;
    }
    EXPECT_TRUE(started().empty());

    // An offer has to name the local address, so without one the command fails even though all its
    // words are right.
    conn->local_ip = 0;
    EXPECT_EQ(run(("/fserve bob 3 " + share).c_str()), 0);
    EXPECT_EQ(printed_error(), "* /fserve: no local address");
    conn->local_ip = 0x7f000001;

    // The warning: cancelled, then passed with a welcome file.
    settings_warn_fserve = 1;
    netcmds_fserve_cancel = 1;
    // Cancelling the warning makes the command fail and prints text 813 as its one line.
    EXPECT_EQ(run(("/fserve bob 3 " + share).c_str()), 0);
    EXPECT_EQ(all(), "813 cancelled\n");
    netcmds_fserve_cancel = 0;
    picker_fake_answer(0);
    EXPECT_EQ(run(("/fserve bob 5 \"" + share + "\" welcome.txt").c_str()), 1);
    // Two notes, one for the cancelled and one for the accepted run. Both show the folder without
    // quotes, so the words are parsed before the warning is shown.
    EXPECT_EQ(notes("dcc_fserve_warning"), (std::vector<std::string>{"bob|" + share, "bob|" + share}));
    EXPECT_EQ(started(),
              (std::vector<std::string>{"1 1 0 5|bob|" + share + "|" + netcmds_path(root / "welcome.txt")}));

    // The connection is checked as well: the same line with a valid share now fails.
    conn->connected = 0;
    EXPECT_EQ(run(("/fserve bob 3 " + share).c_str()), 0);
    EXPECT_EQ(printed_error(), "* /fserve: not connected to a server");
}

TEST_F(NetCmds, FserveFromAnEventTurnsAwayABusyServer)
{
    fs::create_directories(root / "share");
    const std::string line = "/fserve bob 3 " + netcmds_path(root / "share");
    // A running server without a window. started() skips such records, so it can stay in the list
    // and does not show up in the results.
    DccChatSession running{};
    strcpy(running.nick, "BOB");
    running.fserve = 1;
    dcc_chats = &running;
    // "BOB" and "bob" count as the same nick, so a second server for him is refused from an event.
    // The window gets text 810 and the nick gets a notice.
    EXPECT_EQ(run(line.c_str(), 2), 0);
    EXPECT_EQ(all(), "810 running bob\n");
    EXPECT_EQ(take(), "NOTICE bob :fserve busy\n");

    // Another nick while the maximum of sessions is open.
    strcpy(running.nick, "carol");
    // Now the nick differs, but one running session already fills a maximum of 1. The window text
    // changes to 811, while the notice to the nick is the same.
    option_set(OPT_FSERVE_MAX_SESSIONS, 1);
    EXPECT_EQ(run(line.c_str(), 2), 0);
    EXPECT_EQ(all(), "811 too many bob\n");
    EXPECT_EQ(take(), "NOTICE bob :fserve busy\n");
    EXPECT_TRUE(started().empty());

    // Typed, neither check applies.
    EXPECT_EQ(run(line.c_str()), 1);
    EXPECT_EQ(started().size(), 1u);
}

TEST_F(NetCmds, FirewallWritesTheProxySettingsWithTheirPasswordEnciphered)
{
    // The address is split at the colon into host and port, and -m5 is stored as "5" and shown as
    // Socks5.
    EXPECT_EQ(run("/firewall -m5 on 127.0.0.1:1081 user pw"), 1);
    EXPECT_EQ(all(), "757 firewall Socks5 (127.0.0.1 1081)\n");
    EXPECT_EQ(key("socks", "enabled"), "yes");
    EXPECT_EQ(key("socks", "method"), "5");
    EXPECT_EQ(key("socks", "hostname"), "127.0.0.1");
    EXPECT_EQ(key("socks", "port"), "1081");
    EXPECT_EQ(key("socks", "userid"), "user");
    std::string sealed = key("socks", "pw");
    EXPECT_FALSE(sealed.empty());
    EXPECT_EQ(sealed.find("pw"), std::string::npos);
    char clear[BUF_LINE];
    // Decrypted in a copy, since cipher_decrypt_text writes its result over the text it is given.
    buf_copy(clear, sealed.c_str());
    ASSERT_TRUE(cipher_decrypt_text(clear, cipher_key_text()));
    EXPECT_STREQ(clear, "pw");
    // Read back as the next start reads it.
    proxy_settings_load();
    EXPECT_STREQ(proxy_settings.password, "pw");
    // File and memory use different values for the method: "5" in the ini is 1 in proxy_settings.
    EXPECT_EQ(proxy_settings.method, 1);

    EXPECT_EQ(run("/firewall +d"), 1);
    EXPECT_EQ(key("socks", "dccs"), "yes");
    EXPECT_EQ(run("/firewall -d off"), 1);
    EXPECT_EQ(all(), "758 firewall off\n");
    EXPECT_EQ(key("socks", "dccs"), "no");
    EXPECT_EQ(key("socks", "enabled"), "no");
    // Clears user and password together in the file.
    EXPECT_EQ(run("/firewall -c"), 1);
    EXPECT_EQ(key("socks", "userid"), "");
    EXPECT_EQ(key("socks", "pw"), "");
    // A port of 0 is replaced by 1080, so the text shows a usable port. -mp is stored as the word
    // "proxy", not as a digit.
    EXPECT_EQ(run("/firewall -mp on proxy.example 0"), 1);
    EXPECT_EQ(all(), "757 firewall Proxy (proxy.example 1080)\n");
    EXPECT_EQ(key("socks", "method"), "proxy");
    // With no host, the text shows "(no host)" alone, without the port.
    proxy_settings.host[0] = 0;
    EXPECT_EQ(run("/firewall -m4 on"), 1);
    EXPECT_EQ(all(), "757 firewall Socks4 (no host)\n");
}

TEST_F(NetCmds, IdentdWritesItsSettingsAndReopensTheListener)
{
    // Switching on posts a start message and switching off does not, so the total stays at 1 after
    // the second command.
    EXPECT_EQ(run("/identd on quib"), 1);
    EXPECT_EQ(all(), "818 ident quib\n");
    EXPECT_EQ(key("ident", "active"), "yes");
    EXPECT_EQ(key("ident", "userid"), "quib");
    EXPECT_EQ(posts_of(MSG_IDENTD_START), 1);

    EXPECT_EQ(run("/identd off"), 1);
    EXPECT_EQ(all(), "819 ident off\n");
    EXPECT_EQ(key("ident", "active"), "no");
    EXPECT_EQ(posts_of(MSG_IDENTD_START), 1);

    // Without a word the stored id is prepared in place; from the identity when empty.
    identd_user_id[0] = 0;
    EXPECT_EQ(run("/identd on"), 1);
    EXPECT_STREQ(identd_user_id, "alice");
    // With email, nick and full name all empty there is nothing left to build an id from. The
    // ident server is switched off first, so the last check proves that the failed "on" did not
    // enable it.
    conn->email[0] = 0;
    conn->saved_nick[0] = 0;
    conn->saved_full_name[0] = 0;
    identd_user_id[0] = 0;
    EXPECT_EQ(run("/identd off"), 1);
    EXPECT_EQ(run("/identd on"), 0);
    EXPECT_EQ(printed_error(), "* /identd: invalid parameters");
    EXPECT_EQ(identd_enabled, 0);
}

TEST_F(NetCmds, IdentUserIdIsPreparedForTheReply)
{
    // An id is cut at ten characters ("averylongname" gives "averylongn") and at the first blank;
    // characters such as $ and : become underscores. An empty id takes the part of the email
    // before the @, and without an email the saved nick.
    const struct {
        const char *given, *email, *prepared;
        int ok;
    } cases[] = {
        {"quib", "", "quib", 1},
        {"averylongname", "", "averylongn", 1},
        {"a b", "", "a", 1},
        {"x$y:z", "", "x_y_z", 1},
        {"", "joe@host", "joe", 1},
        {"", "", "alice", 1},  // the saved nick
    };
    for (const auto &c : cases) {
        char text[BUF_NAME];
        buf_copy(text, c.given);
        buf_copy(conn->email, c.email);
        EXPECT_EQ(identd_prepare_userid(text, conn, 0), c.ok) << c.given;
        EXPECT_STREQ(text, c.prepared) << c.given;
    }
    char text[BUF_NAME] = "";
    // Without a connection there is no identity to fall back on, so an empty text is refused.
    EXPECT_EQ(identd_prepare_userid(text, nullptr, 0), 0);
}

TEST_F(NetCmds, DnsListsStartsAndCancelsLookups)
{
    EXPECT_EQ(run("/dns"), 1);
    EXPECT_EQ(all(), "740 none\n");
    Window *channel = joined();
    line(":bob!~bob@127.0.0.1 JOIN :#test");
    (void)channel;
    EXPECT_EQ(run("/dns -h localhost"), 1);
    EXPECT_EQ(run("/dns 127.0.0.2"), 1);
    EXPECT_EQ(run("/dns bob"), 1);
    std::vector<std::string> owners;
    for (DnsRequest *r = dns_queue; r; r = r->next)
        owners.push_back(r->owner_name);
    // Requests wait in the order they were given. The third carries the nick it was made for; a
    // host or an address has no owner.
    EXPECT_EQ(owners, (std::vector<std::string>{"", "", "bob"}));
    EXPECT_EQ(run("/dns"), 1);
    EXPECT_EQ(all(), "---\n741 looking up\nlocalhost\n127.0.0.2\n127.0.0.1\n---\n");
    EXPECT_EQ(run("/dns -c"), 1);
    // Three requests were queued, but one lookup was begun: the others were still waiting behind
    // localhost when -c cancelled them.
    EXPECT_EQ(taken_lookups(), (std::vector<std::string>{"localhost 1 1"}));

    // The address of this nick is not known, so the server is asked first, and that is why the
    // same command fails below without a connection.
    EXPECT_EQ(run("/dns nobody"), 1);
    EXPECT_EQ(take(), "USERHOST nobody\n");
    conn->connected = 0;
    EXPECT_EQ(run("/dns nobody"), 0);
    EXPECT_EQ(printed_error(), "* /dns: not connected to a server");
    EXPECT_TRUE(taken_lookups().empty());
}

TEST_F(NetCmds, LocalinfoSetsAsksOrLooksUpTheLocalAddress)
{
    EXPECT_EQ(run("/localinfo myhost 10.1.2.3"), 1);
    EXPECT_STREQ(conn->local_host, "myhost");
    EXPECT_EQ(conn->local_ip, 167838211u);
    EXPECT_STREQ(conn->local_ip_text, "10.1.2.3");
    EXPECT_EQ(run("/saveini"), 1);
    EXPECT_EQ(key("local", "local"), "myhost");
    EXPECT_EQ(key("local", "localip"), "10.1.2.3");
    EXPECT_EQ(key("local", "longip"), "167838211");

    // Three parts are no full address. The host is still taken, while number and text of the
    // address are both cleared, so the old address does not stay beside the new host.
    EXPECT_EQ(run("/localinfo other 10.1.2"), 1);
    EXPECT_STREQ(conn->local_host, "other");
    EXPECT_EQ(conn->local_ip, 0u);
    EXPECT_STREQ(conn->local_ip_text, "");

    // Asks the server about the client's own nick, so it needs a connection, as the last lines of
    // the test show.
    EXPECT_EQ(run("/localinfo -u"), 1);
    EXPECT_EQ(take(), "USERHOST alice\n");

    netcmds_host() = "machine";
    // A value other than 0, so the check below proves that the command cleared the old address.
    // The address stays 0 until the lookup of "machine" is answered.
    conn->local_ip = 5;
    EXPECT_EQ(run("/localinfo -h"), 1);
    EXPECT_STREQ(conn->local_host, "machine");
    EXPECT_EQ(conn->local_ip, 0u);
    EXPECT_EQ(taken_lookups(), (std::vector<std::string>{"machine 1 51"}));

    conn->connected = 0;
    EXPECT_EQ(run("/localinfo -u"), 0);
    EXPECT_EQ(printed_error(), "* /localinfo: not connected to a server");
    EXPECT_EQ(take(), "");
}

TEST_F(NetCmds, FingerAsksTheFingerClientOrOpensItsWindow)
{
    // What the finger client then does is the finger tests' part.
    EXPECT_EQ(run("/finger bob"), 1);
    EXPECT_EQ(run("/finger carol@127.0.0.1", 2), 1);
    EXPECT_EQ(run("/finger"), 1);
    // With a target the command goes to the finger client and opens no window. The one menu call
    // comes from the last line, which names nobody.
    EXPECT_EQ(netcmds_ops_seen(), (std::vector<std::string>{"menu 158"}));
}

}  // namespace
