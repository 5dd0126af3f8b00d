/*
 * Checks how the click commands are loaded, defaulted, cut and saved, and how the helpers for list
 * rows, points and drags answer. The commands are globals, so the tests that load them hold a
 * ClicksRun, write an ini text into its folder and then call clicks_load. The last two tests need
 * no settings and run tables of inputs straight through the helpers.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "app/clicks.h"

namespace {

// A main settings file of its own; the commands and the file name are put back.
struct ClicksRun {
    IniTemp t{"clicks"};
    char saved_main[BUF_PATH];
    ClicksRun()
    {
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_main_file, t.path("quib.ini").c_str());
    }
    // Runs before the member t is destroyed. The file name goes back before clicks_load, so the
    // command globals are refilled from the earlier main file and not from the test's.
    ~ClicksRun()
    {
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_main);
        clicks_load();
    }
    std::string key(const char *k)
    {
        char out[2048];
        ini_read("clicks", k, "<none>", out, sizeof out, t.path("quib.ini").c_str());
        return out;
    }
};

TEST(Clicks, DefaultsAndTheQueryCommandFillEmptyKeys)
{
    // An empty or missing query gives /whois $$1, and notify and message follow whatever query
    // ends up as: with query=/q $$1 and an empty notify, both become /q $$1. The nicklist command
    // does not follow it and keeps /query $$1.
    struct Case {
        const char *section;
        const char *status, *query, *channel, *nicklist, *notify, *message;
    } cases[] = {
        {"", "/lusers", "/whois $$1", "/channel", "/query $$1", "/whois $$1", "/whois $$1"},
        {"[clicks]\n", "/lusers", "/whois $$1", "/channel", "/query $$1", "/whois $$1", "/whois $$1"},
        {"[clicks]\nquery=/q $$1\nnotify=\n", "/lusers", "/q $$1", "/channel", "/query $$1", "/q $$1", "/q $$1"},
        {"[clicks]\nstatus=/motd\nchannel=/names #\nnicklist=/whois $$1\nnotify=/n $$1\nmessage=/m $$1\n",
         "/motd", "/whois $$1", "/names #", "/whois $$1", "/n $$1", "/m $$1"},
    };
    for (const Case &c : cases) {
        ClicksRun r;
        r.t.write("quib.ini", c.section);
        clicks_load();
        EXPECT_STREQ(clicks_status, c.status) << c.section;
        EXPECT_STREQ(clicks_query, c.query) << c.section;
        EXPECT_STREQ(clicks_channel, c.channel) << c.section;
        EXPECT_STREQ(clicks_nicklist, c.nicklist) << c.section;
        EXPECT_STREQ(clicks_notify, c.notify) << c.section;
        EXPECT_STREQ(clicks_message, c.message) << c.section;
    }
}

TEST(Clicks, SavingWritesTheSixKeysToDiskAndTheyLoadBack)
{
    ClicksRun r;
    r.t.write("quib.ini", "[clicks]\nquery=/q $$1\n");
    clicks_load();
    // Changed only in memory, so finding /topic on disk later proves that the save took the live
    // value.
    buf_copy(clicks_channel, "/topic");
    EXPECT_EQ(clicks_save_all(), 1);
    // Straight from the disk, not the cache.
    ini_cache_drop_all();
    EXPECT_EQ(r.key("status"), "/lusers");
    EXPECT_EQ(r.key("query"), "/q $$1");
    EXPECT_EQ(r.key("channel"), "/topic");
    EXPECT_EQ(r.key("nicklist"), "/query $$1");
    EXPECT_EQ(r.key("notify"), "/q $$1");
    EXPECT_EQ(r.key("message"), "/q $$1");
    // Blanked first, so that /topic can only come back through clicks_load.
    buf_copy(clicks_channel, "");
    clicks_load();
    EXPECT_STREQ(clicks_channel, "/topic");
}

TEST(Clicks, AnOverlongCommandIsCutAtItsLimit)
{
    ClicksRun r;
    // The command is 6 + 2000 characters long; the query check below shows that the cut text
    // leaves its neighbour at the default.
    r.t.write("quib.ini", "[clicks]\nstatus=/echo " + std::string(2000, 'x') + "\n");
    clicks_load();
    EXPECT_EQ(std::string(clicks_status).size(), (size_t)CLICK_TEXT_MAX);
    EXPECT_EQ(std::string(clicks_status).substr(0, 6), "/echo ");
    EXPECT_STREQ(clicks_query, "/whois $$1");
}

TEST(Clicks, ChannelsListRowsNameTheirChannel)
{
    // Leading blanks and a bracketed mode part are passed over, so "  [+nt] #chan" gives #chan.
    // When types are given and the word starts with none of them, the answer is 0 and the output
    // is an empty string.
    const struct {
        const char *row, *chantypes, *want;
    } cases[] = {
        {"  [+nt] #chan\t5\ttopic", "#&", "#chan"},
        {"#chan\t5\ttopic", "#&", "#chan"},
        {"&local\t1", "#&", "&local"},
        {"\t#x\t1", "", "\t#x"},       // the first tab is searched from the second character
        {"  plain\t3", "", "plain"},      // no channel types announced: the row's first word
        {"  [+s] no-channel\t3", "#", ""},
        {"", "#", ""},
        {"   \t3", "", ""},
    };
    for (const auto &c : cases) {
        char out[BUF_NAME];
        int found = clicks_chanlist_channel(c.row, c.chantypes, out, sizeof out);
        EXPECT_EQ(found, c.want[0] ? 1 : 0) << c.row;
        EXPECT_STREQ(out, c.want) << c.row;
    }
    // A first column longer than a name is cut, never overrun.
    std::string row = "#" + std::string(600, 'a') + "\t1";
    char out[BUF_NAME];
    EXPECT_EQ(clicks_chanlist_channel(row.c_str(), "#", out, sizeof out), 1);
    EXPECT_EQ(std::string(out).size(), (size_t)buf_capacity(out));
}

TEST(Clicks, RowsPointsAndTheDragThreshold)
{
    EXPECT_STREQ(clicks_row_nick("@+bob", "@+"), "bob");
    EXPECT_STREQ(clicks_row_nick("@", "@+"), "");
    EXPECT_STREQ(clicks_row_nick("bob", ""), "bob");
    // Both numbers must be present and nothing may follow them: "5," does not equal 5,0, so a
    // missing number is not taken as zero.
    const struct {
        const char *stored;
        int x, y, equal;
    } points[] = {
        {"5,7", 5, 7, 1}, {"5,7", 15, 7, 0}, {"65535,0", 65535, 0, 1}, {"5,", 5, 0, 0},
        {"5", 5, 0, 0},   {"x,7", 0, 7, 0},  {"5,7z", 5, 7, 0},         {"", 0, 0, 0},
    };
    for (const auto &p : points)
        EXPECT_EQ(clicks_point_equals(p.stored, p.x, p.y), p.equal) << p.stored;
    EXPECT_EQ(clicks_point_equals(nullptr, 0, 0), 0);
    // The pairs fit a third of the width held between 5 and 10: 18 gives 6, 8 is raised to 5 and
    // 60 is lowered to 10.
    const int widths[][2] = {{0, 5}, {8, 5}, {18, 6}, {30, 10}, {60, 10}};
    for (const auto &w : widths)
        EXPECT_EQ(clicks_drag_threshold(w[0]), w[1]) << w[0];
    // With a threshold of 5, offsets 3 and 4 start a drag together though neither reaches 5 alone,
    // and -5 counts like 5. A first argument of 5 starts one at offset 1,0, while 4 does not at
    // 1,1.
    const int drags[][4] = {{1, 4, 0, 0}, {1, 5, 0, 1}, {1, 3, 4, 1}, {4, 1, 1, 0}, {5, 1, 0, 1}, {1, -5, 0, 1}};
    for (const auto &d : drags)
        EXPECT_EQ(clicks_drag_started(d[0], d[1], d[2], 5), d[3]) << d[0] << " " << d[1] << "," << d[2];
}

}  // namespace
