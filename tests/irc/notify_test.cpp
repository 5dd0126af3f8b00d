// The notify list: its settings lines, the ISON cycle and WATCH replies, presence lines
// and events, and the rows and caption of the "Notify List" window.
#include "irc/channel_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/ini.h"
#include "core/settings.h"
#include "core/temp_name.h"
#include "irc/helpers.h"

namespace {

// Test string table: each text carries its own id, so an expected line shows which resource was
// picked. Ids 4201 to 4203 begin with a space because they follow a nick, as in "* Bob 4202 on",
// and the %s in 4201 takes the address. Other ids fall through to channel_strings, which the base
// fixture's texts need.
int notify_strings(int lang, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 3540: text = "3540 nobody"; break;
    case 3541: text = "3541 ison:"; break;
    case 3574: text = "3574 ison: nobody"; break;
    case 4201: text = " 4201 on (%s)"; break;
    case 4202: text = " 4202 on"; break;
    case 4203: text = " 4203 left"; break;
    case 4204: text = "4204 offline"; break;
    default: return channel_strings(lang, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// Points the global settings paths at a fresh temporary folder for each test and puts them back
// afterwards, so saving the notify list never touches real settings or another test's file.
struct NotifyTest : ChannelTest {
    std::filesystem::path folder;
    char saved_folder[BUF_PATH], saved_main[BUF_PATH];

    void SetUp() override
    {
        ChannelTest::SetUp();
        res_set_string_loader(notify_strings);
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_main, settings_main_file);
        folder = std::filesystem::temp_directory_path() / temp_unique_name("notify");
        std::filesystem::create_directories(folder);
        buf_copy(settings_folder, (folder.string() + "/").c_str());
        buf_copy(settings_main_file, (folder / "quib.ini").string().c_str());
        buf_copy(conn->nick, "alice");
        option_set(OPT_NOTIFY_ON, 1);
    }
    void TearDown() override
    {
        // The cache is emptied while the settings globals still name the temporary file and its
        // folder still exists.
        ini_cache_drop_all();
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_main_file, saved_main);
        // The error_code overload reports a failed removal instead of throwing, so the rest of the
        // teardown still runs.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        // The window rows live outside the connection, so rows built by one test would otherwise
        // still be there in the next.
        list_free(&notify_rows);
        ChannelTest::TearDown();
    }
    void entries(std::initializer_list<const char *> texts)
    {
        for (const char *t : texts)
            notify_add_entry(t, "", "", "", 0, "", conn);
    }
    // Looks up by the nick part: "bob" also finds an entry whose text is "bob!*@*.example.org".
    // Gives null when nobody matches.
    NotifyEntry *entry(const char *nick) { return notify_find_entry(nick, 1, conn); }
    // Keeps the prints that begin with the status window prefix and strips it. A print that is
    // nothing but the prefix is dropped, so blank status lines don't show up in the expected
    // lists.
    std::vector<std::string> status_texts()
    {
        std::vector<std::string> out;
        for (const std::string &p : fake().prints)
            if (p.rfind(status, 0) == 0 && p.size() > status.size())
                out.push_back(p.substr(status.size()));
        return out;
    }
    // Compares the whole string, so counting "NOTIFY 1" doesn't pick up "UNOTIFY 1".
    int fired(const char *row)
    {
        int n = 0;
        for (const std::string &e : fake().events)
            n += e == row;
        return n;
    }
    // The end of the MOTD: the whole list is sent.
    void start_cycle()
    {
        // The flag has to be up before the reset. The replies that follow are then treated as the
        // first cycle, and the end of that cycle clears it.
        conn->notify_first_cycle = 1;
        notify_reset(2, conn);
    }
};

TEST_F(NotifyTest, SettingsLinesLoadAndSaveBackTheSame)
{
    const char *line = "+friendNOTE:old palWAVE2:bye.wavNETWORK:ExampleNet";
    ini_write("notify", "n0", line, settings_main_file);
    ini_write("notify", "n1", "bob!*@*.example.orgWAVE:beepDEFSNDS:1", settings_main_file);
    ini_write("notify", "n3", "after-a-gap", settings_main_file);
    // The main file path stays on the temporary ini, so this changes just the base for sound
    // files.
    buf_copy(settings_folder, "C:\\quib\\");  // sounds are kept absolute, written relative
    notify_load(conn);
    NotifyEntry *f = entry("friend");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(1, f->whois);
    EXPECT_STREQ("old pal", f->note);
    EXPECT_STREQ("", f->online_sound);
    EXPECT_STREQ("C:\\quib\\bye.wav", f->offline_sound);
    EXPECT_STREQ("ExampleNet", f->networks);
    NotifyEntry *b = entry("bob");
    ASSERT_NE(nullptr, b);
    EXPECT_STREQ("bob!*@*.example.org", b->text);
    // A bare "beep" comes back unchanged, while "bye.wav" above gained the folder.
    EXPECT_STREQ("beep", b->online_sound);
    EXPECT_EQ(1, b->default_sounds);
    EXPECT_EQ(nullptr, entry("after-a-gap"));  // the reader stops at the first missing key

    notify_save(conn);
    char value[BUF_LINE];
    // The list is sorted by nick, not kept in file order, so saving puts bob at n0 and moves
    // friend from n0 to n1.
    ini_read("notify", "n1", "", value, sizeof value, settings_main_file);
    EXPECT_STREQ(line, value);
    ini_read("notify", "n0", "", value, sizeof value, settings_main_file);
    EXPECT_STREQ("bob!*@*.example.orgWAVE:beepDEFSNDS:1", value);
}

TEST_F(NotifyTest, EditsReplaceEntriesOfTheSameNickAndReachTheSettings)
{
    // Untidy input is normalised: the plus becomes the whois flag even with a space after it, runs
    // of blanks in the note shrink to one, and the networks end at the first blank, which drops
    // "more".
    EXPECT_EQ(1, notify_add_entry("+ bob  extra", "  a   note ", "", "", 0, " Net1,Net2 more", conn));
    NotifyEntry *b = entry("bob");
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(1, b->whois);
    EXPECT_STREQ("a note", b->note);
    EXPECT_STREQ("Net1,Net2", b->networks);
    EXPECT_EQ(1, notify_add_entry("bob!*@h", "", "", "", 0, "", conn));
    ASSERT_EQ(conn->notify_list, conn->notify_list->prev);  // one entry: head and tail
    EXPECT_STREQ("bob!*@h", conn->notify_list->text);
    // A plus with no nick still returns 1 but adds nothing: the order checked below holds three
    // entries.
    EXPECT_EQ(1, notify_add_entry("+", "", "", "", 0, "", conn));
    entries({"Carol", "al"});
    std::vector<std::string> order;
    for (NotifyEntry *e = conn->notify_list; e; e = e->next)
        order.push_back(e->text);
    // Sorting ignores case; by plain character codes "Carol" would come before "al".
    EXPECT_EQ((std::vector<std::string>{"al", "bob!*@h", "Carol"}), order);
    EXPECT_STREQ("Carol", conn->notify_list->prev->text);
    char value[BUF_LINE];
    ini_write(nullptr, nullptr, nullptr, settings_main_file);
    // notify_save is not called in this test: adding and removing entries write the settings
    // themselves.
    ini_read("notify", "n2", "", value, sizeof value, settings_main_file);
    EXPECT_STREQ("Carol", value);
    notify_remove_entry("BOB", conn);
    EXPECT_EQ(nullptr, entry("bob"));
    // Without bob, Carol moves up from n2 to n1, so the old n2 must go. The reader runs until the
    // first missing key and would otherwise load her twice.
    ini_read("notify", "n2", "", value, sizeof value, settings_main_file);
    EXPECT_STREQ("", value);
}

TEST_F(NotifyTest, AnIsonCycleListsWhoCameOnline)
{
    entries({"bob", "carol"});
    start_cycle();
    EXPECT_EQ("ISON bob carol\n", fake().sent);
    notify_open_window(1);
    // A 303 reply names just those who are online, so carol's absence is what marks her offline.
    // The entry is found despite the different case, and last_nick keeps the server's spelling.
    line(":srv 303 alice :Bob");
    NotifyEntry *b = entry("bob");
    EXPECT_EQ(1, b->online);
    EXPECT_STREQ("Bob", b->last_nick);
    EXPECT_EQ(0, entry("carol")->online);
    EXPECT_EQ(std::vector<std::string>{"* Bob 4202 on"}, status_texts());
    EXPECT_EQ(1, fired("NOTIFY 1"));
    EXPECT_EQ(1, fired("NOTIFY 0"));
    EXPECT_EQ(0, fired("UNOTIFY 1"));
    EXPECT_EQ(0, conn->notify_first_cycle);
    EXPECT_EQ(nullptr, conn->ison_queue);
    EXPECT_EQ("Notify List (1/2)", fake().captions["Notify List"]);
    std::vector<std::string> rows;
    for (TextLine *r = notify_rows; r; r = r->next)
        rows.push_back(r->text);
    // Row order is the network name, those online, the offline heading, then those offline.
    // Headings take up row numbers but have no entry, which is why row 1 is Bob and row 0 gives
    // null.
    EXPECT_EQ((std::vector<std::string>{"TestNet", "Bob", "4204 offline", "carol"}), rows);
    ServerConnection *owner = nullptr;
    EXPECT_EQ(b, notify_entry_of_row(1, &owner));
    EXPECT_EQ(conn, owner);
    EXPECT_EQ(nullptr, notify_entry_of_row(0, &owner));

    // Bob leaves: the next poll, an interval later, finds him gone.
    fake().sent.clear();
    fake().prints.clear();
    fake().events.clear();
    // One tick counts one step of the interval, which is 60 for a short list.
    for (int i = 0; i < 60; i++)
        notify_tick(conn);
    EXPECT_EQ("ISON bob carol\n", fake().sent);
    line(":srv 303 alice :");
    EXPECT_EQ(0, entry("bob")->online);
    // The leaving line uses the spelling in the list, "bob", where the arrival line used "Bob"
    // from the reply.
    EXPECT_EQ(std::vector<std::string>{"* bob 4203 left"}, status_texts());
    EXPECT_EQ(1, fired("UNOTIFY 1"));
    EXPECT_EQ(0, fired("NOTIFY 1"));
}

TEST_F(NotifyTest, NobodyOnlineAfterTheFirstCycleIsSaid)
{
    entries({"bob"});
    start_cycle();
    line(":srv 303 alice :");
    EXPECT_EQ(std::vector<std::string>{"3540 nobody"}, status_texts());
    EXPECT_EQ(0, fired("NOTIFY 1"));
}

TEST_F(NotifyTest, AHaltingNotifyBodyHidesThePresenceLine)
{
    entries({"bob"});
    start_cycle();
    // The hook runs before the presence line is printed, and clearing show suppresses that line.
    // The online state is still recorded.
    fake().on_event = [](ServerConnection *c, const char *name) {
        if (!strcmp(name, "NOTIFY"))
            for (NotifyEntry *e = c->notify_list; e; e = e->next)
                e->show = 0;
    };
    line(":srv 303 alice :bob");
    EXPECT_EQ(1, entry("bob")->online);
    EXPECT_TRUE(status_texts().empty());
}

TEST_F(NotifyTest, PollingLinesAndInterval)
{
    for (int i = 0; i < 61; i++)
        notify_add_entry(("nick" + std::to_string(100 + i)).c_str(), "", "", "", 0, "", conn);
    notify_poll(1, conn);
    // A list longer than 60 stretches the interval to its own length: 61 entries give 61, while
    // the single-entry case at the end of this test gives 60.
    EXPECT_EQ(61, conn->notify_poll_interval);
    // Only the 400-character limit splits lines: the second waits for the first's answer.
    EXPECT_EQ(1, (int)std::count(fake().sent.begin(), fake().sent.end(), '\n'));
    // 400 characters plus the newline. Each nick takes 8 with its space, so "ISON" and 49 nicks
    // make 396 and the remaining 12 go into the second line.
    EXPECT_LE(fake().sent.size(), 401u);
    EXPECT_EQ(2, list_count(conn->ison_queue));

    // An IRCX server takes 26 nicks a line.
    list_free(&conn->ison_queue);
    fake().sent.clear();
    conn->server_type_bits |= 32;
    notify_poll(1, conn);
    std::string first = fake().sent.substr(0, fake().sent.find('\n'));
    // Spaces plus one counts words: "ISON" and 26 nicks make 27. The 61 nicks split into 26, 26
    // and 9, hence three queued lines.
    EXPECT_EQ(27, (int)std::count(first.begin(), first.end(), ' ') + 1);
    EXPECT_EQ(3, list_count(conn->ison_queue));

    // Entries bound to another network are not asked for.
    while (conn->notify_list)
        notify_remove_entry(conn->notify_list->text, conn);
    list_free(&conn->ison_queue);
    fake().sent.clear();
    notify_add_entry("bob", "", "", "", 0, "OtherNet", conn);
    // Network names are a comma-separated list compared without regard to case, so "testnet"
    // matches this connection's TestNet.
    notify_add_entry("carol", "", "", "", 0, "othernet,testnet", conn);
    notify_poll(1, conn);
    ASSERT_NE(nullptr, conn->ison_queue);
    EXPECT_STREQ("ISON carol\n", conn->ison_queue->text);
    EXPECT_EQ(nullptr, conn->ison_queue->next);
    EXPECT_EQ(60, conn->notify_poll_interval);
}

TEST_F(NotifyTest, AUsersOwnIsonDoesNotAnswerTheCycle)
{
    entries({"bob", "carol"});
    start_cycle();
    // zed was not asked about, so this reply can't belong to the waiting line. It is shown as the
    // user's own and the queue is left alone.
    line(":srv 303 alice :zed");
    EXPECT_EQ(std::vector<std::string>{"3541 ison: zed"}, status_texts());
    ASSERT_NE(nullptr, conn->ison_queue);
    EXPECT_EQ(1, conn->ison_queue->tag);  // still waiting
    line(":srv 303 alice :carol");
    EXPECT_EQ(1, entry("carol")->online);
    EXPECT_EQ(nullptr, conn->ison_queue);
    // No cycle waiting: an empty reply is the user's own too.
    fake().prints.clear();
    line(":srv 303 alice :");
    EXPECT_EQ(std::vector<std::string>{"3574 ison: nobody"}, status_texts());
}

TEST_F(NotifyTest, ALostReplyDoesNotStopPolling)
{
    entries({"bob"});
    start_cycle();
    fake().sent.clear();
    for (int i = 0; i < 60; i++)
        notify_tick(conn);
    EXPECT_EQ("", fake().sent);  // the first interval: still waiting
    // A second full interval without an answer gives up on the old line and asks again.
    for (int i = 0; i < 60; i++)
        notify_tick(conn);
    EXPECT_EQ("ISON bob\n", fake().sent);
    line(":srv 303 alice :bob");
    EXPECT_EQ(1, entry("bob")->online);
}

TEST_F(NotifyTest, ANotifyBodyThatClosesTheConnectionEndsTheCycle)
{
    entries({"bob", "carol"});
    start_cycle();
    // The connection goes away during bob's event, with carol from the same reply still unhandled.
    // The cycle has to notice and stop using it.
    fake().destroy_in = "NOTIFY";
    line(":srv 303 alice :bob carol");
    EXPECT_EQ(nullptr, fixture_conn());
    // The fixture's pointer would otherwise dangle.
    conn = nullptr;
}

TEST_F(NotifyTest, PresenceOutsideTheCycle)
{
    entries({"+bob", "carol!*@nomatch"});
    conn->notify_first_cycle = 0;
    EXPECT_EQ(1, notify_set_presence("bob", "~bob@127.0.0.1", 0, 1, 1, 0, conn));
    EXPECT_EQ(std::vector<std::string>{"* bob [~bob@127.0.0.1] 4202 on"}, status_texts());
    // The WHOIS comes from the plus on bob's entry.
    EXPECT_EQ("WHOIS bob\n", fake().sent);
    EXPECT_EQ(1, fired("NOTIFY 1"));
    EXPECT_EQ(1, notify_set_presence("carol", "~c@127.0.0.1", 0, 1, 0, 0, conn));
    EXPECT_EQ(2, entry("carol")->address_match);
    fake().prints.clear();
    // No address is passed when someone leaves. The line shows the remembered one, which is
    // cleared only after it has been used.
    EXPECT_EQ(1, notify_set_presence("bob", nullptr, 0, 0, 0, 0, conn));
    EXPECT_EQ(std::vector<std::string>{"* bob [~bob@127.0.0.1] 4203 left"}, status_texts());
    EXPECT_EQ(1, fired("UNOTIFY 1"));
    EXPECT_STREQ("", entry("bob")->address);
    // Unknown nicks, notify off and quiet sightings in the first cycle are not handled.
    EXPECT_EQ(0, notify_set_presence("zed", "z@h", 0, 1, 0, 0, conn));
    conn->notify_first_cycle = 1;
    EXPECT_EQ(0, notify_set_presence("bob", "b@h", 0, 1, 0, 1, conn));
    option_set(OPT_NOTIFY_ON, 0);
    EXPECT_EQ(0, notify_set_presence("bob", "b@h", 0, 1, 0, 0, conn));
}

TEST_F(NotifyTest, AChannelModeSetterIsSeenOnIrc)
{
    joined();
    entries({"dan"});
    conn->notify_first_cycle = 0;
    fake().prints.clear();
    line(":dan!~dan@127.0.0.1 MODE #test +v bob");
    EXPECT_EQ(1, entry("dan")->online);
    EXPECT_STREQ("~dan@127.0.0.1", entry("dan")->address);
    EXPECT_EQ(std::vector<std::string>{"* dan [~dan@127.0.0.1] 4202 on"}, status_texts());
    // A NOTIFY body that closes the connection ends the line there.
    notify_set_presence("dan", nullptr, 0, 0, 0, 0, conn);
    fake().events.clear();
    fake().destroy_in = "NOTIFY";
    line(":dan!~dan@127.0.0.1 MODE #test +v bob");
    EXPECT_EQ(nullptr, fixture_conn());
    EXPECT_EQ(0, fired("MODE 1"));
    conn = nullptr;
}

TEST_F(NotifyTest, WatchRepliesSetPresence)
{
    conn->watch_limit = 2;
    option_set(OPT_NOTIFY_DISPLAY_SWITCH_2, 0);  // no online times
    entries({"+a", "b", "c"});
    start_cycle();
    // Three entries against a limit of 2, so c is left out. The plus signs here are WATCH's own
    // syntax for adding a nick: b has one too, though its entry has no whois flag.
    EXPECT_EQ("WATCH C +a +b S\n", fake().sent);
    // The server reports changes by itself under WATCH, so there is nothing to poll.
    EXPECT_EQ(0, conn->notify_poll_interval);
    line(":srv 604 alice a ua ha 1700000000 :is online");
    line(":srv 605 alice b * * 0 :is offline");
    EXPECT_EQ(1, entry("a")->online);
    EXPECT_TRUE(status_texts().empty());  // collected for the end of the list
    line(":srv 607 alice :End of WATCH list");
    EXPECT_EQ(std::vector<std::string>{"* a [ua@ha] 4202 on"}, status_texts());
    EXPECT_EQ(0, conn->notify_first_cycle);

    fake().sent.clear();
    fake().prints.clear();
    // After the first cycle, 601 and 600 take effect at once instead of being collected for the
    // end of a list.
    line(":srv 601 alice a ua ha 1700000100 :logged offline");
    EXPECT_EQ(0, entry("a")->online);
    line(":srv 600 alice a ua ha 1700000200 :logged online");
    EXPECT_EQ(1, entry("a")->online);
    EXPECT_EQ("WHOIS a\n", fake().sent);
    line(":srv 600 alice a ua :short");  // too few words: ignored
    EXPECT_EQ((std::vector<std::string>{"* a [ua@ha] 4203 left", "* a [ua@ha] 4202 on"}), status_texts());

    fake().prints.clear();
    line(":srv 512 alice :Maximum size for WATCH-list is 2 entries");
    EXPECT_EQ(std::vector<std::string>{"Maximum size for WATCH-list is 2 entries"}, status_texts());
    // A cleared watch list means no more news about its nicks, so a, online until now, goes back
    // to offline.
    line(":srv 901 alice :watch list cleared");
    EXPECT_EQ(0, entry("a")->online);
}

}  // namespace
