// Every option vector as a whole after a first start, and the read corrections that the
// broader option tests leave out.
#include <gtest/gtest.h>

#include <string>

#include "core/ini.h"
#include "core/options.h"
#include "core/settings.h"
#include "irc/services.h"
#include "app/startup.h"
#include "app/startup_scripts.h"
#include "core/ini_temp.h"

namespace {

// Checks how the option vectors come out of loading: the full defaults written on a first start,
// and stored values that loading corrects when they break a limit. FirstStart points the global
// settings paths, connection list and monitor count at temporary values and puts them back at the
// end. The table-driven tests build an [options] section, hand it to load_options and compare one
// position of g_options. A fresh FirstStart per case keeps one case's vectors and cached file from
// reaching the next.
int one_monitor() { return 1; }
int two_monitors() { return 2; }

// A settings folder in a temporary folder with a first connection; all of it put back.
struct FirstStart {
    IniTemp t{"optchk"};
    ServerConnection first{};
    ServerConnection *saved_conns;
    // This initialiser runs before the constructor body, so it still sees the previous function
    // when the body installs one_monitor.
    int (*saved_monitors)() = options_monitor_count;
    char saved_folder[BUF_PATH], saved_main[BUF_PATH], saved_port[BUF_NAME];
    FirstStart()
    {
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_main, settings_main_file);
        buf_copy(saved_port, settings_default_port);
        buf_copy(settings_folder, t.folder.c_str());
        buf_copy(settings_main_file, t.path("quib.ini").c_str());
        saved_conns = conn_list;
        conn_list = &first;
        settings_cmdline_nick = 0;
        options_monitor_count = one_monitor;
        options_reset_defaults();
    }
    ~FirstStart()
    {
        startup_scripts_free();
        // Drops the cached quib.ini while the paths still name it, so that a later test cannot be
        // answered from it.
        ini_cache_drop_all();
        conn_list = saved_conns;
        options_monitor_count = saved_monitors;
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_main_file, saved_main);
        buf_copy(settings_default_port, saved_port);
        options_reset_defaults();
    }
    std::string key(const char *section, const char *k)
    {
        char out[BUF_LINE];
        ini_read(section, k, "<none>", out, sizeof out, settings_main_file);
        return out;
    }
    // The text goes straight to disk, so the cache has to be dropped before loading, or an earlier
    // copy of quib.ini could answer instead.
    void load_options(const std::string &section)
    {
        t.write("quib.ini", "[options]\r\n" + section);
        ini_cache_drop_all();
        options_load_vectors();
    }
};

// "nV=" with zeros before position p and the value at p.
std::string field_at(int v, int p, const std::string &value)
{
    // The value may carry several fields: field_at(3, 31, "5,299") gives 31 zeros, then 5 at
    // position 31 and 299 at position 32. Positions after the value are absent from the line.
    std::string s = "n" + std::to_string(v) + "=";
    for (int i = 0; i < p; i++)
        s += "0,";
    return s + value + "\r\n";
}

}  // namespace

// The defaults of every position, written back in full after the corrections: n3[32]
// starts at 0 and becomes n3[31] x 60.
TEST(OptionDefaults, FirstStartWritesEveryVectorInFull)
{
    FirstStart s;
    startup_load_settings();
    settings_save_options();
    ini_flush_all();
    const char *want[OPT_VECTOR_COUNT] = {
        "0,1,0,1,0,0,300,0,0,0,1,0,0,0,0,0,1,0,0,0,4096,0,1,0,1,1,1,1,0,50,1,0,0,1,0",
        "5,100,1,1,0,0,0,2,0,1,0,1,1,1,1,1,2,1,0,0,1,1,1,0,5,0,1,0,0,0,1,0,0,0,1,10",
        "0,1,0,1,1,1,1,1,0,60,120,0,0,1,0,0,0,1,0,120,20,10,0,1,0,1,1,1,0,1,1,1,0,0,1,0",
        "5000,1,0,0,1,0,1,1,0,1,0,1,0,0,1,1,1,1,1,1,0,0,0,0,1,0,0,0,0,0,1,3,180,0,0,1,0",
        "1,1,1,0,0,3,9999,0,0,1,1,0,1024,1,1,99,60,0,0,1,1,1,1,0,0,5000,1,5,0,0,3,0,1,1,0,0,1",
        "1,1,1,1,1,1,1,1,1,1,0,0,0,0,1,0,1,0,300,30,10,0,1,29,0,0,1,8192,0,0,0,115,0,1,0,1",
        "0,0,0,1,0,0,0,0,0,0,0,1,0,0,1,1,0,1,1,0,0,0,100,1,1,0,1,1,1,0,4,1,0,0,0,0",
        "1,1,1,0,0,1,0,1,1,1,1,1,1,1,0,0,1,70,0,3,0,1,1,1,1,1,0,0,1,1,1,1,0,0,1,0,1",
        "1,2,1,168,1,1,1,2,0,0,1,1,0,0,1,1,1,0,0,0,0,0,168,1,0,1",
    };
    for (int v = 0; v < OPT_VECTOR_COUNT; v++)
        EXPECT_EQ(s.key("options", ("n" + std::to_string(v)).c_str()), want[v]) << "n" << v;
}

// An out-of-range value does not end the same way everywhere: n5[18] is pulled to the nearer limit
// (99 becomes 100, 1000 becomes 999), while n4[16] turns 9 into its default 60. n5[27] keeps 0
// although 511 is raised to 512.
TEST(OptionCorrections, RangesNotCoveredElsewhere)
{
    struct Case {
        int v, p;
        const char *stored;
        int want;
    } cases[] = {
        {3, 0, "499", 500},      {3, 0, "500", 500},     {3, 0, "-3", 500},
        {1, 7, "-1", 0},         {1, 7, "2", 2},         {1, 35, "0", 0},
        {4, 16, "9", 60},        {4, 16, "10", 10},      {4, 20, "-1", 1},
        {4, 20, "3", 3},         {4, 27, "-1", 5},       {4, 27, "16", 16},
        {4, 28, "-2", 0},        {4, 28, "7", 7},        {4, 30, "17", 3},
        {4, 30, "-1", 3},        {4, 30, "16", 16},      {5, 18, "99", 100},
        {5, 18, "1000", 999},    {5, 18, "100", 100},    {5, 19, "9", 10},
        {5, 20, "2", 3},         {5, 23, "33", 33},      {5, 23, "0", 29},
        {5, 27, "511", 512},     {5, 27, "512", 512},    {5, 27, "0", 0},
        {5, 30, "10", 0},        {5, 30, "-1", 0},       {5, 30, "9", 9},
        {5, 31, "26", 115},      {5, 31, "501", 115},    {5, 31, "27", 27},
        {5, 31, "500", 500},     {6, 13, "-1", 0},       {6, 13, "5", 5},
        {6, 22, "99", 100},      {6, 30, "17", 4},       {6, 30, "-1", 4},
        {7, 17, "9", 70},        {7, 17, "10", 10},      {7, 17, "90", 90},
        {8, 0, "-1", 1},         {8, 0, "3", 3},         {8, 1, "4", 2},
        {8, 1, "0", 0},          {8, 3, "23", 168},      {8, 3, "24", 24},
        {8, 3, "501", 168},      {8, 7, "3", 2},         {8, 7, "-1", 2},
        {8, 22, "29", 168},      {8, 22, "500", 500},    {8, 23, "3", 1},
        {8, 23, "2", 2},         {8, 24, "2", 0},        {8, 24, "1", 1},
    };
    for (const Case &c : cases) {
        FirstStart s;
        s.load_options(field_at(c.v, c.p, c.stored));
        EXPECT_EQ(g_options[c.v][c.p], c.want) << "n" << c.v << "[" << c.p << "]=" << c.stored;
    }
}

// With 0,7000 from n3[31] on, the minutes are corrected to 3 first, and the countdown is then cut
// to 3 x 60 = 180. Ports wrap: 66536 - 65536 = 1000, while 65537 becomes 1, which is below 2000
// and so resets the first port to 1024. n1[4] survives 59,59 behind it but falls to 0 when either
// field is 60.
TEST(OptionCorrections, ValuesThatDependOnOtherPositions)
{
    struct Case {
        const char *name;
        std::string section;
        int v, p, want;
    } cases[] = {
        // The countdown follows the minutes: 0 or less and above minutes x 60 become minutes x 60.
        {"countdown 0", field_at(3, 31, "5,0"), 3, 32, 300},
        {"countdown -1", field_at(3, 31, "5,-1"), 3, 32, 300},
        {"countdown inside", field_at(3, 31, "5,299"), 3, 32, 299},
        {"countdown at the top", field_at(3, 31, "5,300"), 3, 32, 300},
        {"countdown over", field_at(3, 31, "5,301"), 3, 32, 300},
        {"minutes out of range", field_at(3, 31, "361,0"), 3, 31, 3},
        {"minutes out of range, countdown", field_at(3, 31, "0,7000"), 3, 32, 180},
        // Local ports are 16 bits unsigned; the range resets when the last is below the first.
        {"first port cut to 16 bits", field_at(4, 12, "66536"), 4, 12, 1000},
        {"last port equal to the first", "n4=" + std::string("0,0,0,0,0,0,0,0,0,0,0,0,2000,0,0,0,0,0,0,0,0,0,0,0,0,2000"),
         4, 25, 2000},
        {"last port wraps below the first", "n4=" + std::string("0,0,0,0,0,0,0,0,0,0,0,0,2000,0,0,0,0,0,0,0,0,0,0,0,0,65537"),
         4, 12, 1024},
        {"online time minutes 60", "n1=5,100,1,1,9,60,0", 1, 4, 0},
        {"online time seconds 60", "n1=5,100,1,1,9,0,60", 1, 4, 0},
        {"online time kept", "n1=5,100,1,1,9,59,59", 1, 4, 9},
    };
    for (const Case &c : cases) {
        FirstStart s;
        s.load_options(c.section + "\r\n");
        EXPECT_EQ(g_options[c.v][c.p], c.want) << c.name;
    }
}

// With two monitors a stored 2 becomes 1 and a 0 stays; with one monitor the 2 stays. The empty
// string leaves position 16 as an empty last field, which ends as 1 with two monitors.
TEST(OptionCorrections, MultiMonitorSettingFollowsTheMonitorCount)
{
    struct Case {
        int (*monitors)();
        const char *stored;
        int want;
    } cases[] = {
        {one_monitor, "2", 2}, {two_monitors, "2", 1}, {two_monitors, "0", 0}, {two_monitors, "", 1},
    };
    for (const Case &c : cases) {
        FirstStart s;
        // Has to follow the constructor, which installs one_monitor, and come before the load that
        // applies the correction.
        options_monitor_count = c.monitors;
        s.load_options(field_at(1, 16, c.stored));
        EXPECT_EQ(g_options[1][16], c.want) << c.monitors() << " monitors, stored '" << c.stored << "'";
    }
}
