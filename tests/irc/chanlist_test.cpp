// The channels list: the LIST request forms, the replies shown through the filters and
// written to the cache file, the refill from the window's lines or the file, /list, and the
// list settings with the lock.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/lock.h"
#include "support/picker_fake.h"
#include "channel_fixture.h"
#include "core/cipher.h"
#include "core/ini.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/trace.h"
#include "core/timefmt.h"
#include "display/print.h"
#include "events/popups.h"
#include "events/services.h"
#include "irc/chanlist.h"
#include "irc/channel.h"
#include "script/services.h"
#include "app/childwin.h"
#include "support/beep_count.h"

namespace {

uint64_t chanlist_test_now = 0;

int chanlist_strings(int lang, int id, char *out, int size)
{
    const char *text = nullptr;
    switch (id) {
    case 825: text = "825 running"; break;
    case 2225: text = "* /%s: not connected to a server"; break;
    case 1401: text = "1401 none yet"; break;
    case 1402: text = "1402 %d/%d"; break;
    case 1403: text = "1403 %d/%d on %s"; break;
    case 3536: text = "3536 none yet"; break;
    case 3538: text = "3538 %d/%d"; break;
    case 3539: text = " on "; break;
    case 3558: text = "3558 %d/%d"; break;
    default: return channel_strings(lang, id, out, size);
    }
    buf_copy(out, size, text);
    return (int)strlen(text);
}

// Fast hashing for the lock records.
int chanlist_test_derive(const char *password, size_t length, const uint8_t *salt, size_t salt_length, uint32_t,
                         uint8_t *key, size_t key_length)
{
    for (size_t i = 0; i < key_length; i++)
        key[i] = (uint8_t)((length ? password[i % length] : 0) ^ salt[i % salt_length] ^ i);
    return 1;
}
int chanlist_test_random(uint8_t *out, size_t length)
{
    for (size_t i = 0; i < length; i++)
        out[i] = (uint8_t)(i * 7 + 1);
    return 1;
}
const LockCryptoSeam chanlist_test_crypto = {chanlist_test_derive, chanlist_test_random};

struct ChanlistTest : ChannelTest {
    std::filesystem::path folder;
    char saved_main[BUF_PATH], saved_chans[BUF_PATH], saved_folder[BUF_PATH];
    ChanlistFilters saved_filters;

    void SetUp() override
    {
        ChannelTest::SetUp();
        res_set_string_loader(chanlist_strings);
        saved_filters = chanlist_filters;
        buf_copy(saved_main, settings_main_file);
        buf_copy(saved_chans, settings_dir_chans);
        buf_copy(saved_folder, settings_folder);
        folder = std::filesystem::temp_directory_path() / temp_unique_name("chanlist");
        std::filesystem::create_directories(folder / "channels");
        buf_copy(settings_folder, (folder.string() + "/").c_str());
        buf_copy(settings_main_file, (folder / "quib.ini").string().c_str());
        buf_copy(settings_dir_chans, ((folder / "channels").string() + "/").c_str());
        buf_copy(conn->server_name, "irc.test.local");
        conn->registration = 3;
        chanlist_clock = [] { return chanlist_test_now; };
        chanlist_test_now = 1000;
        lock_set_crypto_seam(&chanlist_test_crypto);
        defaults(3, 9999);
    }
    void TearDown() override
    {
        chanlist_close_file(conn, 0);
        lock_set_crypto_seam(nullptr);
        chanlist_clock = time_ticks_ms;
        chanlist_filters = saved_filters;
        chanlist_lock_record[0] = 0;
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_main);
        buf_copy(settings_dir_chans, saved_chans);
        buf_copy(settings_folder, saved_folder);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        ChannelTest::TearDown();
    }
    void defaults(int min, int max)
    {
        ChanlistFilters &f = chanlist_filters;
        f = ChanlistFilters{min, max, -9, -9, -9, -9, 0, 0, 1, 1, "", "", "TestNet.txt"};
    }
    Window *window() { return conn->chanlist_window ? win_find_by_hwnd(conn->chanlist_window) : nullptr; }
    std::vector<std::string> shown()
    {
        std::vector<std::string> out;
        if (Window *w = window())
            for (const auto &i : FakeListBox::of(w->listHwnd))
                out.push_back(i.text);
        return out;
    }
    std::vector<std::string> lines_of(Window *w)
    {
        std::vector<std::string> out;
        for (int i = 0; i < chanlist_line_count(w); i++)
            out.push_back(chanlist_line_text(w, i));
        return out;
    }
    std::string file(const char *name = "TestNet.txt")
    {
        std::ifstream in(folder / "channels" / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write_file(const char *name, const std::string &text)
    {
        std::ofstream out(folder / "channels" / name, std::ios::binary);
        out << text;
    }
    // A listing asked for and answered with the entries ("#chan users topic").
    void listing(const std::vector<std::string> &entries)
    {
        ASSERT_EQ(1, chanlist_send_request(nullptr, conn));
        numeric(":srv 321 alice Channel :Users  Name");
        for (const std::string &e : entries) {
            size_t a = e.find(' '), b = e.find(' ', a + 1);
            std::string topic = b == std::string::npos ? "" : e.substr(b + 1);
            numeric((":srv 322 alice " + e.substr(0, b) + " :" + topic).c_str());
        }
        numeric(":srv 323 alice :End of /LIST");
    }
};

TEST_F(ChanlistTest, TheRequestTakesTheFormTheServerAllows)
{
    struct Case {
        const char *name;
        int elist;
        const char *elist_text;
        int bits, safelist, min, max, topics;
        const char *match, *own;
        const char *line;
        int save;
    } cases[] = {
        {"safelist, no lower bound", 0, "", 0, 1, 0, 9999, 0, "", nullptr, "LIST <10000\n", 1},
        {"safelist with a match word", 0, "", 0, 1, 3, 50, 0, "foo bar", nullptr, "LIST >2,<51,*foo*\n", 1},
        {"safelist matching topics sends no word", 0, "", 0, 1, 3, 50, 1, "foo", nullptr, "LIST >2,<51\n", 1},
        {"ircx", 0, "", 0x20, 0, 5, 9999, 0, "", nullptr, "LISTX >4,<10000\n", 1},
        {"range server", 0, "", 4, 0, 0, 20, 0, "x", nullptr, "LIST <21\n", 1},
        {"plain list server", 0, "", 0x200 | 4, 1, 3, 9999, 0, "", nullptr, "LIST\n", 1},
        {"nothing announced", 0, "", 0, 0, 3, 9999, 0, "foo", nullptr, "LIST\n", 1},
        {"elist MNU", 1, "MNU", 0, 0, 3, 9999, 0, "foo bar baz", nullptr, "LIST >2,<10000,*foo*\n", 1},
        {"elist wildcard kept", 1, "MNU", 0, 0, 0, 9999, 0, "*x*", nullptr, "LIST <10000,*x*\n", 1},
        {"elist negation needs N", 1, "MU", 0, 0, 0, 9999, 0, "!*x*", nullptr, "LIST <10000\n", 1},
        {"elist negation with N", 1, "NU", 0, 0, 0, 9999, 0, "!*x*", nullptr, "LIST <10000,!*x*\n", 1},
        {"elist topics need P", 1, "MU", 0, 0, 0, 9999, 1, "foo", nullptr, "LIST <10000\n", 1},
        {"elist topics with P", 1, "MPU", 0, 0, 0, 9999, 1, "foo", nullptr, "LIST <10000,*foo*\n", 1},
        {"elist without U", 1, "M", 0, 0, 3, 9999, 0, "", nullptr, "LIST\n", 1},
        {"the caller's text", 1, "MNU", 0, 0, 3, 9999, 0, "foo", "#q*", "LIST #q*\n", 0},
        {"the caller's text without elist", 0, "", 0x20, 0, 3, 9999, 0, "", "#q*", "LIST #q*\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        conn->elist_seen = c.elist;
        buf_copy(conn->elist_text, c.elist_text);
        conn->server_type_bits = c.bits;
        conn->safelist = c.safelist;
        defaults(c.min, c.max);
        chanlist_filters.match_topics = c.topics;
        buf_copy(chanlist_filters.match_text, c.match);
        fake().sent.clear();
        conn->chanlist_state = 0;
        ASSERT_EQ(1, chanlist_send_request(c.own, conn));
        EXPECT_EQ(c.line, fake().sent);
        EXPECT_EQ(c.save, conn->chanlist_save);
        EXPECT_EQ(1, conn->chanlist_state);
    }
    // Time bounds go out when the server takes them.
    conn->elist_seen = 1;
    buf_copy(conn->elist_text, "CTU");
    defaults(0, 9999);
    chanlist_filters.created_min = 10;
    chanlist_filters.topic_max = 0;
    conn->chanlist_state = 0;
    fake().sent.clear();
    chanlist_send_request(nullptr, conn);
    EXPECT_EQ("LIST <10000,C>9,T<1\n", fake().sent);
}

TEST_F(ChanlistTest, OneListingAtATimeAndStopGoesOnce)
{
    ASSERT_EQ(1, chanlist_send_request(nullptr, conn));
    fake().sent.clear();
    EXPECT_EQ(0, chanlist_send_request(nullptr, conn));
    chanlist_send_stop(conn);
    chanlist_send_stop(conn);
    EXPECT_EQ("LIST stop\n", fake().sent);
    numeric(":srv 323 alice :End of /LIST");
    EXPECT_EQ(0, conn->chanlist_state);
    fake().sent.clear();
    chanlist_send_stop(conn);
    EXPECT_EQ("", fake().sent);
    EXPECT_EQ(1, chanlist_send_request(nullptr, conn));
}

TEST_F(ChanlistTest, EntriesAreShownThroughTheFiltersAndCached)
{
    chanlist_filters.hide_on = 1;
    buf_copy(chanlist_filters.hide_text, "spam");
    // The file named after the network is kept over the dialog's choice.
    buf_copy(chanlist_filters.file_name, "channels.txt");
    buf_copy(conn->chanlist_file_name, "TestNet.txt");
    listing({"#test 2 new topic", "&SERVER 0 Server Messages", "#big 20 a crowd", "#_odd 5 odd one",
             "#spammy 9 hidden", "#0 4 zero", "#tab\tx 5 dropped"});
    Window *w = window();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(WIN_KIND_CHANLIST, w->kind);
    EXPECT_STREQ("Channels List", w->name);
    // Min 3: #test and &SERVER are kept in the file but not shown; #_odd and #0 are odd names.
    EXPECT_EQ((std::vector<std::string>{" #big\t20\ta crowd"}), shown());
    EXPECT_EQ(1, FakeListBox::of(w->listHwnd)[0].sel);
    const std::string header = file().substr(0, file().find("\r\n"));
    EXPECT_EQ(0u, header.rfind("irc.test.local ", 0));
    EXPECT_EQ(header + "\r\n#test 2 new topic\r\n&SERVER 0 Server Messages\r\n#big 20 a crowd\r\n", file());
    EXPECT_EQ("3538 1/6 on " + header, fake().captions["Channels List"]);
    // Every entry that passed the name checks is kept in the window, newest first.
    ASSERT_EQ(6u, lines_of(w).size());
    EXPECT_EQ(" #0\t4\tzero", lines_of(w)[0]);
    EXPECT_EQ(0, conn->chanlist_state);
    EXPECT_EQ(-1, conn->chanlist_file);
    ASSERT_FALSE(fake().list_steps.empty());
    EXPECT_EQ("Channels List " + std::to_string(LIST_WIN_ATTENTION | LIST_WIN_REACTIVATE), fake().list_steps.back());
}

// A listing cut short by a new request leaves the cache file of the last whole listing.
TEST_F(ChanlistTest, AListingCutShortKeepsThePreviousCacheFile)
{
    listing({"#one 5 first", "#two 6 second"});
    const std::string cached = file();
    ASSERT_NE(std::string::npos, cached.find("#two 6 second"));
    ASSERT_EQ(1, chanlist_send_request(nullptr, conn));
    numeric(":srv 321 alice Channel :Users  Name");
    numeric(":srv 322 alice #three 7 :third");
    chanlist_send_stop(conn);
    conn->chanlist_state = 0;  // the server never ends it
    ASSERT_EQ(1, chanlist_send_request(nullptr, conn));
    EXPECT_EQ(cached, file());
    numeric(":srv 323 alice :End of /LIST");
    EXPECT_EQ(std::string::npos, file().find("#one"));
}

TEST_F(ChanlistTest, TheMatchTextSearchesNamesOrTopics)
{
    struct Case {
        const char *match;
        int topics;
        std::vector<std::string> shown;
    } cases[] = {
        {"test", 0, {" #test\t5\tabout cats"}},
        {"cats", 0, {}},
        {"cats", 1, {" #test\t5\tabout cats"}},
        {"*o*", 0, {" #food\t5\tbread"}},
        {"!*test*", 0, {" #food\t5\tbread"}},
        {"bread TEST", 1, {" #food\t5\tbread", " #test\t5\tabout cats"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.match);
        defaults(0, 9999);
        buf_copy(chanlist_filters.match_text, c.match);
        chanlist_filters.match_topics = c.topics;
        listing({"#test 5 about cats", "#food 5 bread"});
        std::vector<std::string> got = shown();
        std::sort(got.begin(), got.end());
        EXPECT_EQ(c.shown, got);
    }
}

TEST_F(ChanlistTest, AListingForTheCallersTextWritesNoCache)
{
    write_file("TestNet.txt", "old header\r\n#kept 1\r\n");
    ASSERT_EQ(1, chanlist_send_request("#q*", conn));
    numeric(":srv 322 alice #qa 5 :x");
    numeric(":srv 323 alice :End of /LIST");
    EXPECT_EQ((std::vector<std::string>{" #qa\t5\tx"}), shown());
    EXPECT_EQ("old header\r\n#kept 1\r\n", file());
    EXPECT_EQ("3538 1/1", fake().captions["Channels List"]);
}

TEST_F(ChanlistTest, TheCaptionIsRefreshedEveryFiftyEntriesOrAfterATenthOfASecond)
{
    defaults(0, 9999);
    ASSERT_EQ(1, chanlist_send_request(nullptr, conn));
    numeric(":srv 321 alice Channel :Users  Name");
    Window *w = window();
    ASSERT_NE(nullptr, w);
    auto set_caption = [](Window *win, const char *caption) { fake().captions[win->name] = caption; fake().prints.push_back(std::string("caption|") + caption); };
    IrcSeam seam = *irc_seam();
    seam.set_caption = set_caption;
    irc_set_seam(&seam);
    fake().prints.clear();
    // 200 entries within the same 100 ms: only the fiftieth ones refresh, after the first.
    for (int i = 0; i < 200; i++) {
        chanlist_test_now = 1000 + i / 4;
        numeric((":srv 322 alice #c" + std::to_string(i) + " 5 :t").c_str());
    }
    std::vector<std::string> refreshes;
    for (const std::string &p : fake().prints)
        if (p.rfind("caption|3558", 0) == 0)
            refreshes.push_back(p);
    EXPECT_EQ((std::vector<std::string>{"caption|3558 1/1", "caption|3558 51/51", "caption|3558 101/101",
                                        "caption|3558 151/151"}),
              refreshes);
    // A tenth of a second later one entry is enough.
    chanlist_test_now += 101;
    numeric(":srv 322 alice #late 5 :t");
    EXPECT_EQ("caption|3558 201/201", fake().prints.back());
    irc_set_seam(fake_seam());
    numeric(":srv 323 alice :End of /LIST");
}

TEST_F(ChanlistTest, TheRefillShowsItsProgressAtMostTenTimesASecond)
{
    defaults(0, 9999);
    std::vector<std::string> entries;
    for (int i = 0; i < 1030; i++)
        entries.push_back("#c" + std::to_string(i) + " 5 t");
    listing(entries);
    IrcSeam seam = *irc_seam();
    seam.set_caption = [](Window *win, const char *caption) {
        fake().captions[win->name] = caption;
        fake().prints.push_back(std::string("caption|") + caption);
    };
    irc_set_seam(&seam);
    const struct {
        const char *name;
        int step_ms;   // the clock's advance at each progress point
        size_t progress;
    } cases[] = {
        {"within a tenth of a second", 0, 0},
        {"a twentieth of a second apart", 50, 5},
        {"a tenth of a second apart", 100, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        static int step;
        step = c.step_ms;
        chanlist_test_now = 5000;
        // Read once as the fill starts and at every 103rd entry.
        chanlist_clock = [] { return (uint64_t)(chanlist_test_now += step); };
        fake().prints.clear();
        chanlist_fill_window(0, conn);
        size_t progress = 0;
        for (const std::string &p : fake().prints)
            if (p.rfind("caption|1402 ", 0) == 0 && p != "caption|1402 0/0")
                progress++;
        EXPECT_EQ(c.progress, progress);
        EXPECT_EQ(0u, fake().captions["Channels List"].rfind("1403 1030/1030 on ", 0));
    }
    chanlist_clock = [] { return (uint64_t)chanlist_test_now; };
    irc_set_seam(fake_seam());
}

// Inside a burst of server lines the box does not draw and the progress caption waits: at the
// burst's end the box draws again and the last caption counted is set, unless the listing
// ended in the burst, whose caption stays.
TEST_F(ChanlistTest, ABurstDrawsTheBoxAndSetsTheCaptionOnceAtItsEnd)
{
    defaults(0, 9999);
    ASSERT_EQ(1, chanlist_send_request(nullptr, conn));
    numeric(":srv 321 alice Channel :Users  Name");
    ASSERT_NE(nullptr, window());
    auto set_caption = [](Window *win, const char *caption) {
        fake().captions[win->name] = caption;
        fake().prints.push_back(std::string("caption|") + caption);
    };
    IrcSeam seam = *irc_seam();
    seam.set_caption = set_caption;
    irc_set_seam(&seam);
    auto captions = [] {
        std::vector<std::string> out;
        for (const std::string &p : fake().prints)
            if (p.rfind("caption|", 0) == 0)
                out.push_back(p);
        return out;
    };
    std::vector<std::string> during;
    auto burst = [&](int first, int count, bool end) {
        fake().prints.clear();
        print_hold_paints++;
        for (int i = first; i < first + count; i++)
            numeric((":srv 322 alice #c" + std::to_string(i) + " 5 :t").c_str());
        during = captions();
        if (end)
            numeric(":srv 323 alice :End of /LIST");
        EXPECT_EQ(1, FakeListBox::current->redraw_off);
        print_hold_paints--;
        irc_release_held_titles();
        EXPECT_EQ(0, FakeListBox::current->redraw_off);
    };
    burst(0, 120, false);
    EXPECT_TRUE(during.empty());
    EXPECT_EQ(std::vector<std::string>{"caption|3558 101/101"}, captions());
    EXPECT_EQ(120u, shown().size());
    burst(120, 60, true);
    EXPECT_TRUE(during.empty());
    std::vector<std::string> after = captions();
    EXPECT_EQ(1u, after.size());
    EXPECT_EQ(0u, after.empty() ? 1 : after[0].rfind("caption|3538 180/180", 0)) << (after.empty() ? "" : after[0]);
    EXPECT_EQ(180u, shown().size());
    irc_set_seam(fake_seam());
}

// Drawing a box again costs the window system about 20 ms a burst: a running listing's box
// draws at most four times a second, at a burst's end or at the one-second tick.
TEST_F(ChanlistTest, ARunningListingsBoxDrawsAgainAtMostFourTimesASecond)
{
    defaults(0, 9999);
    ASSERT_EQ(1, chanlist_send_request(nullptr, conn));
    numeric(":srv 321 alice Channel :Users  Name");
    int next = 0;
    auto burst = [&](uint64_t at, bool end) {
        chanlist_test_now = at;
        print_hold_paints++;
        for (int i = 0; i < 10; i++)
            numeric((":srv 322 alice #c" + std::to_string(next++) + " 5 :t").c_str());
        if (end)
            numeric(":srv 323 alice :End of /LIST");
        print_hold_paints--;
        irc_release_held_titles();
        return FakeListBox::current->redraw_off == 0;
    };
    const struct {
        uint64_t at;
        bool end, drawn;
    } steps[] = {
        {1000, false, true}, {1100, false, false}, {1249, false, false}, {1250, false, true}, {1300, false, false},
    };
    for (const auto &s : steps)
        EXPECT_EQ(s.drawn, burst(s.at, s.end)) << s.at;
    // A listing that pauses is drawn at the tick; its end draws it at once.
    conn_tick(1);
    EXPECT_EQ(0, FakeListBox::current->redraw_off);
    EXPECT_FALSE(burst(1310, false));
    EXPECT_TRUE(burst(1320, true));
    EXPECT_EQ(70u, shown().size());
    EXPECT_EQ(0u, fake().captions["Channels List"].rfind("3538 70/70", 0));
}

// Each caption set repaints the title bar, and a burst lasts some 10 ms: a running listing's
// progress caption shows at most ten times a second, the last count held until then (or the
// one-second tick); the listing's end shows its own caption at once.
TEST_F(ChanlistTest, ARunningListingsCaptionShowsAtMostTenTimesASecond)
{
    defaults(0, 9999);
    ASSERT_EQ(1, chanlist_send_request(nullptr, conn));
    numeric(":srv 321 alice Channel :Users  Name");
    IrcSeam seam = *irc_seam();
    seam.set_caption = [](Window *win, const char *caption) {
        fake().captions[win->name] = caption;
        fake().prints.push_back(std::string("caption|") + caption);
    };
    irc_set_seam(&seam);
    int next = 0;
    // The captions set by a burst of 60 entries at the given time.
    auto burst = [&](uint64_t at, bool end) {
        chanlist_test_now = at;
        fake().prints.clear();
        print_hold_paints++;
        for (int i = 0; i < 60; i++)
            numeric((":srv 322 alice #c" + std::to_string(next++) + " 5 :t").c_str());
        if (end)
            numeric(":srv 323 alice :End of /LIST");
        print_hold_paints--;
        irc_release_held_titles();
        std::vector<std::string> out;
        for (const std::string &p : fake().prints)
            if (p.rfind("caption|", 0) == 0)
                out.push_back(p.substr(8));
        return out;
    };
    using Captions = std::vector<std::string>;
    const struct {
        uint64_t at;
        Captions shown;
    } steps[] = {
        {1000, {"3558 51/51"}}, {1040, {}}, {1099, {}}, {1100, {"3558 201/201"}}, {1150, {}},
    };
    for (const auto &s : steps)
        EXPECT_EQ(s.shown, burst(s.at, false)) << s.at;
    // A listing that pauses shows its last count at the tick.
    fake().prints.clear();
    conn_tick(1);
    EXPECT_EQ("3558 251/251", fake().captions["Channels List"]);
    EXPECT_TRUE(burst(1160, false).empty());
    const Captions last = burst(1170, true);
    ASSERT_EQ(1u, last.size());
    EXPECT_EQ(0u, last[0].rfind("3538 420/420", 0)) << last[0];
    // A new listing shows its first caption at once.
    ASSERT_EQ(1, chanlist_send_request(nullptr, conn));
    numeric(":srv 321 alice Channel :Users  Name");
    EXPECT_EQ(Captions{"3558 51/51"}, burst(1180, false));
    irc_set_seam(fake_seam());
}

// The box keeps no order of its own: rows that arrive over several bursts are shown in the
// sort mode's order, and a refill shows the same.
TEST_F(ChanlistTest, RowsFromSeveralBurstsShowInTheSortModesOrder)
{
    const std::vector<std::vector<std::string>> bursts = {
        {"#delta 5 zebra"}, {"#Alpha 9 apple", "#charlie 9"}, {"#bravo 2 Mango", "#echo 5 apple"}};
    const struct {
        int mode;
        std::vector<std::string> order;
    } cases[] = {
        {0, {"#Alpha", "#bravo", "#charlie", "#delta", "#echo"}},
        {1, {"#Alpha", "#charlie", "#delta", "#echo", "#bravo"}},
        {2, {"#Alpha", "#echo", "#bravo", "#delta", "#charlie"}},
        {3, {"#delta", "#Alpha", "#charlie", "#bravo", "#echo"}},
    };
    auto names = [this] {
        std::vector<std::string> out;
        for (const std::string &row : shown())
            out.push_back(row.substr(1, row.find('\t') - 1));
        return out;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        defaults(0, 9999);
        chanlist_filters.sort = c.mode;
        ASSERT_EQ(1, chanlist_send_request(nullptr, conn));
        numeric(":srv 321 alice Channel :Users  Name");
        for (const auto &burst : bursts) {
            print_hold_paints++;
            for (const std::string &e : burst) {
                size_t a = e.find(' '), b = e.find(' ', a + 1);
                std::string topic = b == std::string::npos ? "" : e.substr(b + 1);
                numeric((":srv 322 alice " + e.substr(0, b) + " :" + topic).c_str());
            }
            print_hold_paints--;
            irc_release_held_titles();
        }
        numeric(":srv 323 alice :End of /LIST");
        EXPECT_EQ(c.order, names());
        EXPECT_EQ(1, FakeListBox::of(window()->listHwnd)[0].sel);
        // Unsorted, a refill from the window's lines shows them as they are kept: newest first.
        std::vector<std::string> refilled = c.order;
        if (c.mode == 3)
            std::reverse(refilled.begin(), refilled.end());
        chanlist_fill_window(0, conn);
        EXPECT_EQ(refilled, names());
        chanlist_fill_window(1, conn);
        EXPECT_EQ(c.order, names());
    }
}

// The user count read once per row sorts as the full comparison does: counts with codes,
// signs, leading zeros, letters, overflow and none, names that differ only in case or in
// bytes above 127, across several bursts, and again in a refill from the window's lines.
TEST_F(ChanlistTest, RowsSortedByTheirKeptCountsAreInTheComparisonsOrder)
{
    const char *entries[] = {"#b 12 :x",         "#a \x02" "12 :y",  "#c 007 :z",      "#D 7 :z",
                             "#d 7 :z",          "#e +7 :w",          "#f 7abc :v",     "#g x :u",
                             "#h 99999999999999999999 :t", "#i -3 :s", "#\xc4x 5 :r", "#\xe4x 5 :q",
                             "#j 5 :\x02" "Apple", "#k 5 :  apple", "#l 0",       "#m \x03" "4,5" "3 :p"};
    for (int mode = 0; mode < 3; mode++) {
        SCOPED_TRACE(mode);
        defaults(0, 9999);
        chanlist_filters.skip_odd_names = 0;
        chanlist_filters.sort = mode;
        ASSERT_EQ(1, chanlist_send_request(nullptr, conn));
        numeric(":srv 321 alice Channel :Users  Name");
        int n = 0;
        for (const char *e : entries) {
            if (n++ % 5 == 0)
                print_hold_paints++;
            numeric((std::string(":srv 322 alice ") + e).c_str());
            if (n % 5 == 0 || n == (int)std::size(entries)) {
                print_hold_paints--;
                irc_release_held_titles();
            }
        }
        numeric(":srv 323 alice :End of /LIST");
        const std::vector<std::string> rows = shown();
        EXPECT_EQ(14u, rows.size());
        auto before = [mode](const std::string &a, const std::string &b) {
            return chanlist_compare_rows(a.c_str(), b.c_str(), mode) < 0;
        };
        EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), before));
        // The refill from the window's lines sorts them all at once.
        chanlist_fill_window(0, conn);
        const std::vector<std::string> refilled = shown();
        EXPECT_LE(10u, refilled.size());
        EXPECT_TRUE(std::is_sorted(refilled.begin(), refilled.end(), before));
    }
}

// Many rows sharing few counts, over bursts of odd sizes: each is put among those with its
// count by name, in every mode, as a full sort of the same rows puts it.
TEST_F(ChanlistTest, ManyBurstsOfSharedCountsMergeAsAFullSort)
{
    for (int mode : {1, 0, 2}) {
        SCOPED_TRACE(mode);
        defaults(0, 9999);
        chanlist_filters.sort = mode;
        ASSERT_EQ(1, chanlist_send_request(nullptr, conn));
        numeric(":srv 321 alice Channel :Users  Name");
        std::vector<std::string> sent;
        const int count = 600;
        for (int i = 0; i < count;) {
            print_hold_paints++;
            for (int end = std::min(count, i + 1 + i % 37); i < end; i++) {
                char line[128];
                snprintf(line, sizeof line, ":srv 322 alice #c%d %d :t%d", i * 7919 % 1009, i * 7 % 13, i % 5);
                numeric(line);
                snprintf(line, sizeof line, " #c%d\t%d\tt%d", i * 7919 % 1009, i * 7 % 13, i % 5);
                sent.push_back(line);
            }
            print_hold_paints--;
            irc_release_held_titles();
        }
        numeric(":srv 323 alice :End of /LIST");
        std::stable_sort(sent.begin(), sent.end(), [mode](const std::string &a, const std::string &b) {
            return chanlist_compare_rows(a.c_str(), b.c_str(), mode) < 0;
        });
        EXPECT_EQ(sent, shown());
        // A refill sorts afresh; rows that come after it still find their places.
        chanlist_fill_window(1, conn);
        EXPECT_EQ(sent, shown());
    }
}

// A line that arrives outside a burst goes into the box at once, in its place.
TEST_F(ChanlistTest, ARowOutsideABurstIsShownAtOnceInItsPlace)
{
    defaults(0, 9999);
    chanlist_filters.sort = 0;
    ASSERT_EQ(1, chanlist_send_request(nullptr, conn));
    numeric(":srv 321 alice Channel :Users  Name");
    numeric(":srv 322 alice #b 1 :x");
    EXPECT_EQ((std::vector<std::string>{" #b\t1\tx"}), shown());
    numeric(":srv 322 alice #a 1 :y");
    EXPECT_EQ((std::vector<std::string>{" #a\t1\ty", " #b\t1\tx"}), shown());
    numeric(":srv 323 alice :End of /LIST");
}

// What each list window's box showed was kept by window id and never dropped.
TEST_F(ChanlistTest, ClosedListWindowsLeaveNothingBehind)
{
    defaults(0, 9999);
    for (int i = 0; i < 5; i++) {
        listing({"#a 1 x", "#b 2 y"});
        ASSERT_NE(nullptr, window());
        irc_seam()->close_window(conn->chanlist_window);
        conn->chanlist_window = nullptr;
    }
    listing({"#c 3 z"});
    EXPECT_EQ(1, chanlist_views_kept());
}

TEST_F(ChanlistTest, AHaltedOrWindowClosingRawEventDropsTheEntry)
{
    fake().halt.insert("322");
    defaults(0, 9999);
    listing({"#a 1 x"});
    EXPECT_TRUE(shown().empty());
    fake().halt.clear();
    // A script closes the list window while an entry arrives.
    fake().on_event = [](ServerConnection *c, const char *name) {
        if (std::string(name) == "322" && c->chanlist_window)
            irc_seam()->close_window(c->chanlist_window);
    };
    ASSERT_EQ(1, chanlist_send_request(nullptr, conn));
    numeric(":srv 321 alice Channel :Users  Name");
    numeric(":srv 322 alice #b 1 :x");
    fake().on_event = nullptr;
    numeric(":srv 323 alice :End of /LIST");
    EXPECT_EQ(0, conn->chanlist_state);
}

TEST_F(ChanlistTest, ARefillUsesTheWindowsLinesOrReloadsTheFile)
{
    defaults(3, 9999);
    listing({"#test 2 new topic", "&SERVER 0 Server Messages", "#big 20 crowd"});
    const std::string header = file().substr(0, file().find("\r\n"));
    Window *w = window();
    ASSERT_NE(nullptr, w);
    struct Case {
        const char *name;
        int min, hide_on;
        const char *hide, *match;
        std::vector<std::string> shown;
    } cases[] = {
        {"min 0", 0, 0, "", "", {" #big\t20\tcrowd", " &SERVER\t0\tServer Messages", " #test\t2\tnew topic"}},
        {"hide on", 0, 1, "server", "", {" #big\t20\tcrowd", " #test\t2\tnew topic"}},
        {"hide text without hide on", 0, 0, "server", "", {" #big\t20\tcrowd", " &SERVER\t0\tServer Messages", " #test\t2\tnew topic"}},
        {"negated match", 0, 0, "", "!*test*", {" #big\t20\tcrowd", " &SERVER\t0\tServer Messages"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        defaults(c.min, 9999);
        chanlist_filters.hide_on = c.hide_on;
        buf_copy(chanlist_filters.hide_text, c.hide);
        buf_copy(chanlist_filters.match_text, c.match);
        chanlist_fill_window(0, conn);
        std::vector<std::string> got = shown();
        std::sort(got.begin(), got.end());
        std::vector<std::string> want = c.shown;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, got);
        EXPECT_EQ(0, fake().wait_cursor);
    }
    // Refilling from the lines does not read the file; a reload does, skipping bad lines.
    write_file("TestNet.txt", "other.server Mon\r\n#one 7 first\r\n#bad x topic\r\nnoblank\r\n  #two   -3  \r\n#three 4");
    defaults(0, 9999);
    chanlist_fill_window(0, conn);
    EXPECT_EQ(3u, shown().size());
    EXPECT_EQ("1403 3/3 on " + header, fake().captions["Channels List"]);
    chanlist_fill_window(1, conn);
    EXPECT_EQ((std::vector<std::string>{" #one\t7\tfirst", " #two\t-3", " #three\t4"}), lines_of(w));
    EXPECT_EQ(7, chanlist_line_tag(w, 0));
    EXPECT_EQ((std::vector<std::string>{" #one\t7\tfirst", " #three\t4"}), shown());
    EXPECT_EQ("1403 2/3 on other.server Mon", fake().captions["Channels List"]);
    // A file that is gone leaves the window empty.
    std::filesystem::remove(folder / "channels" / "TestNet.txt");
    chanlist_fill_window(1, conn);
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ("1402 0/0", fake().captions["Channels List"]);
}

// Every row of the box points at a line the list window keeps beside itself (not among its
// window lines): after a listing, a refill from the lines and a reload of the file. The first
// entry is the fuzzed one: a name of odd bytes and a user count that is no number.
TEST_F(ChanlistTest, EveryRowPointsAtALineTheWindowKeeps)
{
    defaults(-2, 3645);
    chanlist_filters.hide_on = 1;
    buf_copy(chanlist_filters.hide_text, "1A;");
    auto rows_are_kept_lines = [&](const char *when) {
        Window *w = window();
        ASSERT_NE(nullptr, w) << when;
        const std::vector<FakeListBox::Item> &rows = FakeListBox::of(w->listHwnd);
        EXPECT_FALSE(rows.empty()) << when;
        for (const FakeListBox::Item &row : rows) {
            bool kept = false;
            for (int i = 0, n = chanlist_line_count(w); i < n && !kept; i++)
                kept = (intptr_t)chanlist_line_text(w, i) == row.data;
            EXPECT_TRUE(kept) << when << ": " << row.text;
            EXPECT_EQ(row.text, (const char *)row.data) << when;
        }
    };
    listing({"\\\xd2 L\\", "#big 20 a crowd", "#small 4"});
    rows_are_kept_lines("listing");
    chanlist_fill_window(0, conn);
    rows_are_kept_lines("refill");
    chanlist_fill_window(1, conn);
    rows_are_kept_lines("reload");
}

// Row by row with drawing on, emptying the box of a long listing froze the program; a refill
// that drew the box empty before filling it made its scroll bars go away and come back.
TEST_F(ChanlistTest, TheBoxIsEmptiedWithDrawingOffAndDrawnAgainOnceAfter)
{
    defaults(0, 9999);
    const struct {
        const char *name;
        void (*empty)(ServerConnection *);
    } cases[] = {
        {"refill", [](ServerConnection *c) { chanlist_fill_window(0, c); }},
        {"reload", [](ServerConnection *c) { chanlist_fill_window(1, c); }},
        {"new listing", [](ServerConnection *c) { chanlist_send_request(nullptr, c); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        listing({"#a 5 one", "#b 6 two", "#c 7 three"});
        ASSERT_EQ(3u, shown().size());
        FakeListBox::current->removed_drawing = 0;
        FakeListBox::current->redraw_ons = 0;
        c.empty(conn);
        EXPECT_EQ(0, FakeListBox::current->removed_drawing);
        EXPECT_EQ(0, FakeListBox::current->redraw_off);
        EXPECT_EQ(1, FakeListBox::current->redraw_ons);
        numeric(":srv 323 alice :End of /LIST");
    }
}

TEST_F(ChanlistTest, SavingTheWindowWritesWhatItShowsInTheCacheForm)
{
    BeepCount beeps;
    defaults(0, 9999);
    listing({"#test 2 new topic", "&SERVER 0 Server Messages", "#quiet 4"});
    beeps.reset();  // the end of the listing sounds
    const std::string header = file().substr(0, file().find("\r\n"));
    Window *w = window();
    ASSERT_NE(nullptr, w);
    auto saved = [&](const char *name) {
        std::ifstream in(folder / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // The header, then the channel lines in the list box's order (which its sorting decides).
    auto split = [](const std::string &text) {
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find("\r\n", at);
            if (end == std::string::npos)
                end = text.size();
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        if (!lines.empty())
            std::sort(lines.begin() + 1, lines.end());
        return lines;
    };
    // The save command offers newlist.txt in the settings folder and writes the chosen file.
    const std::string chosen = (folder / "mine.txt").string();
    picker_fake_answer(1, chosen.c_str());
    trace_notes_clear();
    chanlist_save_list(conn);
    ASSERT_EQ(1u, trace_notes().size());
    EXPECT_NE(std::string::npos, trace_notes()[0].find(std::string("\t") + settings_folder + "\tnewlist.txt"))
        << trace_notes()[0];
    const std::string mine = saved("mine.txt");
    EXPECT_EQ((std::vector<std::string>{header, "#quiet 4", "#test 2 new topic", "&SERVER 0 Server Messages"}),
              split(mine));
    EXPECT_EQ(3, std::count(mine.begin(), mine.end(), '\n') - 1);
    // Only what the filters show is written.
    buf_copy(chanlist_filters.match_text, "!*test*");
    chanlist_fill_window(0, conn);
    ASSERT_EQ(1, chanlist_save_window(w->hwnd, (folder / "some.txt").string().c_str()));
    EXPECT_EQ((std::vector<std::string>{header, "#quiet 4", "&SERVER 0 Server Messages"}), split(saved("some.txt")));
    // Read back as a cache file, it gives the same lines.
    write_file("TestNet.txt", saved("some.txt"));
    defaults(0, 9999);
    chanlist_fill_window(1, conn);
    std::vector<std::string> back = shown();
    std::sort(back.begin(), back.end());
    EXPECT_EQ((std::vector<std::string>{" #quiet\t4", " &SERVER\t0\tServer Messages"}), back);
    EXPECT_EQ(0, beeps());

    // A window without a header still writes a first line, so that no channel is lost.
    list_free(&w->listHeader);
    ASSERT_EQ(1, chanlist_save_window(w->hwnd, (folder / "bare.txt").string().c_str()));
    EXPECT_EQ((std::vector<std::string>{"", "#quiet 4", "&SERVER 0 Server Messages"}), split(saved("bare.txt")));

    // A file that cannot be made, a cancelled choice, a window that is gone.
    EXPECT_EQ(0, chanlist_save_window(w->hwnd, (folder / "no" / "such.txt").string().c_str()));
    EXPECT_EQ(1, beeps());
    picker_fake_answer(0, "");
    chanlist_save_list(conn);
    EXPECT_EQ(1, beeps());
    EXPECT_EQ(0, chanlist_save_window((HWND)12345, (folder / "x.txt").string().c_str()));
    EXPECT_FALSE(std::filesystem::exists(folder / "x.txt"));
    EXPECT_EQ(2, beeps());
    picker_fake_answer(0);
}

TEST_F(ChanlistTest, TheWindowsSaveItemWritesTheList)
{
    defaults(0, 9999);
    listing({"#test 2 new topic"});
    Window *w = window();
    ASSERT_NE(nullptr, w);
    const std::string chosen = (folder / "popup.txt").string();
    picker_fake_answer(1, chosen.c_str());
    popup_state.kind = 4;
    popup_state.conn = conn;
    popup_state.target = w->hwnd;
    EXPECT_EQ(1, popup_on_command(7005));
    std::ifstream in(chosen, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(std::string::npos, text.str().find("\r\n#test 2 new topic\r\n")) << text.str();
    picker_fake_answer(0);
    popup_state.kind = -1;
    popup_state.conn = nullptr;
    popup_state.target = nullptr;
}

TEST_F(ChanlistTest, NothingToSaveAsksForNoFile)
{
    trace_notes_clear();
    chanlist_save_list(conn);  // no window
    defaults(0, 9999);
    listing({});
    chanlist_save_list(conn);  // a window without lines
    EXPECT_TRUE(trace_notes().empty());
}

TEST_F(ChanlistTest, CacheLinesAreParsedOrSkipped)
{
    struct Case {
        const char *line;
        const char *parsed;  // null: skipped
    } cases[] = {
        {"#a 5 the topic", " #a\t5\tthe topic"},
        {"  #a   5   spaced  topic", " #a\t5\tspaced  topic"},
        {"#a 5", " #a\t5"},
        {"#a +5 x", " #a\t+5\tx"},
        {"#a 5x topic", nullptr},
        {"#a x topic", nullptr},
        {"#a", nullptr},
        {"", nullptr},
        {"#a  ", nullptr},
    };
    for (const Case &c : cases) {
        char out[BUF_LINE];
        int ok = chanlist_parse_cache_line(c.line, out, nullptr);
        EXPECT_EQ(c.parsed != nullptr, ok == 1) << c.line;
        if (c.parsed) {
            EXPECT_STREQ(c.parsed, out) << c.line;
        }
    }
}

TEST_F(ChanlistTest, ListCommandReadsItsFiltersAndSends)
{
    struct Case {
        const char *command;
        int elist;
        const char *line;
        const char *match;  // the dialog copy's match text afterwards
    } cases[] = {
        {"list", 0, "LIST\n", ""},
        {"list >10 <100 #chat", 0, "LIST #chat\n", ""},
        {"list -min 5 -max 50", 1, "LIST >4,<51\n", ""},
        {"list > <x T>5", 1, "LIST <10000,T>5\n", ""},
        {"list *foo* bar", 0, "LIST\n", "foo bar"},
        {"list *foo* bar", 1, "LIST <10000,*foo*\n", "*foo*"},
        {"list -min", 1, "LIST <10000\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        conn->elist_seen = c.elist;
        buf_copy(conn->elist_text, "MTU");
        conn->chanlist_state = 0;
        fake().sent.clear();
        EXPECT_EQ(1, script_run_command(conn->status_window, c.command, nullptr, 1, nullptr, nullptr, conn));
        EXPECT_EQ(c.line, fake().sent);
        EXPECT_STREQ(c.match, chanlist_filters.match_text);
    }
    // The bounds reached the connection: >10 <100 are 11 to 99.
    conn->elist_seen = 1;
    conn->chanlist_state = 0;
    fake().sent.clear();
    script_run_command(conn->status_window, "list >10 <100", nullptr, 1, nullptr, nullptr, conn);
    EXPECT_EQ(11, conn->list_min_users);
    EXPECT_EQ(99, conn->list_max_users);
    EXPECT_EQ("LIST >10,<100\n", fake().sent);
    // While it runs: stop, and anything else is refused.
    fake().sent.clear();
    EXPECT_EQ(1, script_run_command(conn->status_window, "list STOP", nullptr, 1, nullptr, nullptr, conn));
    EXPECT_EQ("LIST stop\n", fake().sent);
    // Errors are printed in the status window: it needs a record.
    conn->status_window = irc_seam()->create_window("Status Window", WIN_KIND_STATUS, 0, conn)->hwnd;
    static std::vector<std::string> printed;
    printed.clear();
    script_print = [](HWND, const char *t, uint32_t) { printed.push_back(t); };
    fake().sent.clear();
    EXPECT_EQ(0, script_run_command(conn->status_window, "list #x", nullptr, 1, nullptr, nullptr, conn));
    EXPECT_EQ("", fake().sent);
    EXPECT_EQ(1, std::count(printed.begin(), printed.end(), std::string("825 running")));
    // Not registered, or not connected: an error and nothing sent.
    for (int connected : {1, 0}) {
        conn->chanlist_state = 0;
        conn->registration = connected ? 0 : 3;
        conn->connected = connected;
        printed.clear();
        EXPECT_EQ(0, script_run_command(conn->status_window, "list", nullptr, 1, nullptr, nullptr, conn));
        EXPECT_EQ("", fake().sent);
        EXPECT_EQ(std::vector<std::string>{"* /list: not connected to a server"}, printed);
    }
    conn->connected = 1;
    script_print = [](HWND w, const char *t, uint32_t c) { win_print_line(w, t, c); };
    script_clear_error();
}

TEST_F(ChanlistTest, SettingsKeepTheHideTextEncipheredAndTheLockAsAHash)
{
    buf_copy(chanlist_filters.hide_text, "spam eggs");
    ASSERT_EQ(1, chanlist_set_lock("s3cret"));
    chanlist_save_settings();
    ini_flush_all();
    std::ifstream in(folder / "quib.ini");
    std::stringstream s;
    s << in.rdbuf();
    const std::string ini = s.str();
    EXPECT_EQ(std::string::npos, ini.find("s3cret"));
    EXPECT_EQ(std::string::npos, ini.find("spam"));
    EXPECT_NE(std::string::npos, ini.find("last=TestNet.txt"));
    // Read back: the hide text, and the lock that only its password opens.
    chanlist_filters.hide_text[0] = 0;
    chanlist_lock_record[0] = 0;
    write_file("TestNet.txt", "h\r\n");
    chanlist_load_settings();
    EXPECT_STREQ("spam eggs", chanlist_filters.hide_text);
    EXPECT_STREQ("TestNet.txt", chanlist_filters.file_name);
    EXPECT_EQ(1, chanlist_lock_matches("s3cret"));
    EXPECT_EQ(0, chanlist_lock_matches("S3cret"));
    EXPECT_EQ(0, chanlist_lock_matches(""));
    // A lock stored enciphered by an older version becomes a hash at load.
    char old[BUF_LINE] = "letmein";
    ASSERT_EQ(1, cipher_encrypt_text(old, cipher_key_text()));
    ini_write("channelslist", "check", old, settings_main_file);
    chanlist_load_lock();
    EXPECT_EQ(1, chanlist_lock_matches("letmein"));
    char stored[BUF_LINE];
    ini_read("channelslist", "check", "", stored, sizeof stored, settings_main_file);
    EXPECT_STREQ(chanlist_lock_record, stored);
    EXPECT_STRNE(old, stored);
    // No lock: the key goes; a cache file that is gone falls back to the default name.
    ASSERT_EQ(1, chanlist_set_lock(""));
    ini_read("channelslist", "check", "none", stored, sizeof stored, settings_main_file);
    EXPECT_STREQ("none", stored);
    std::filesystem::remove(folder / "channels" / "TestNet.txt");
    chanlist_load_settings();
    EXPECT_STREQ("channels.txt", chanlist_filters.file_name);
}

TEST_F(ChanlistTest, TheMatchHistoryMovesARepeatToTheFrontAndKeepsTwentyOne)
{
    TextLine *history = nullptr;
    for (int i = 0; i < 25; i++)
        history = list_append(history, ("m" + std::to_string(i)).c_str(), 0);
    chanlist_save_history(&history, "M3");
    list_free(&history);
    history = chanlist_load_history();
    ASSERT_EQ(21, list_count(history));
    EXPECT_STREQ("M3", history->text);
    for (TextLine *t = history->next; t; t = t->next)
        EXPECT_STRNE("m3", t->text);
    EXPECT_STREQ("m0", history->next->text);
    list_free(&history);
}

TEST(ChanlistMatch, PatternsMatchByWildcardNegationOrSubstring)
{
    struct Case {
        const char *patterns, *text;
        int matches;
    } cases[] = {
        {"*chat*", "#chatter", 1}, {"*chat", "#chat", 0},   {"chat", "#ChAt", 1},      {"*x*", "#abc", 0},
        {"!*x*", "#abc", 1},       {"!*x*", "#xyz", 0},     {"!*", "#abc!*", 1},       {"a b", "#b", 1},
        {"", "#b", 0},             {"   ", "#b", 0},       {"*", "#b", 0},            {"!x*", "#ab", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.matches, chanlist_text_matches(c.patterns, c.text)) << c.patterns << " / " << c.text;
}

}  // namespace
