/*
 * Drives the option vectors, the comma-separated lines n0, n1 and so on of [options], from a
 * temporary settings file into g_options and back out through a save. A test builds an
 * OptionsFile, passes it the text of the section, and then checks the corrected values in memory
 * or the fields that were saved. The options, the settings path, the default port and the ini
 * cache are all global, so OptionsFile puts the paths and port back and resets the options when it
 * goes out of scope. The option table is checked on its own, without a file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/options.h"
#include "core/settings.h"
#include "ini_temp.h"

namespace {

// The main settings file points into a temporary folder; options start from defaults.
struct OptionsFile {
    IniTemp t{"opt"};
    char saved_main[BUF_PATH];
    char saved_port[BUF_NAME];
    OptionsFile()
    {
        buf_copy(saved_main, settings_main_file);
        buf_copy(saved_port, settings_default_port);
        buf_copy(settings_main_file, t.path("quib.ini").c_str());
        options_reset_defaults();
    }
    ~OptionsFile()
    {
        // Runs while settings_main_file still names the temporary file, and before t is destroyed,
        // since members go only after this body. The next test therefore starts without cached
        // lines from this one.
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_main);
        buf_copy(settings_default_port, saved_port);
        options_reset_defaults();
    }
    void load(const std::string &options_section)
    {
        t.write("quib.ini", "[options]\r\n" + options_section);
        // The file was written behind the cache's back, so a copy cached earlier has to go before
        // the vectors are loaded.
        ini_cache_drop_all();
        options_load_vectors();
    }
    std::string saved(int v)
    {
        char out[BUF_LINE];
        // A vector that is not in the file comes back as "", which split turns into one empty
        // field, not zero fields.
        ini_read("options", ("n" + std::to_string(v)).c_str(), "", out, sizeof out, settings_main_file);
        return out;
    }
};

int opt(int v, int p) { return g_options[v][p]; }

std::vector<std::string> split(const std::string &s)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t c = s.find(',', start);
        // On the last field c is npos, and substr cuts the huge count to what is left. "5,,7"
        // gives "5", "" and "7": empty fields are kept, so an index in the result is a position in
        // the vector.
        out.push_back(s.substr(start, c - start));
        if (c == std::string::npos)
            return out;
        start = c + 1;
    }
}

}  // namespace

TEST(OptionTable, OneRowForEveryPositionOfEveryVector)
{
    // Counts the rows per position. The ASSERTs below stop the test before a bad key could index
    // outside this array; a duplicate row then shows as 2 and a forgotten one as 0.
    int seen[OPT_VECTOR_COUNT][OPT_VECTOR_MAX] = {};
    for (int i = 0; i < g_option_position_count; i++) {
        const OptionKey k = g_option_positions[i].key;
        ASSERT_GE(k.vector, 0);
        ASSERT_LT(k.vector, OPT_VECTOR_COUNT);
        ASSERT_LT(k.position, g_option_vector_lengths[k.vector]) << "n" << k.vector << "[" << k.position << "]";
        seen[k.vector][k.position]++;
        EXPECT_TRUE(g_option_positions[i].meaning && g_option_positions[i].meaning[0]);
    }
    int total = 0;
    for (int v = 0; v < OPT_VECTOR_COUNT; v++) {
        total += g_option_vector_lengths[v];
        for (int p = 0; p < g_option_vector_lengths[v]; p++)
            EXPECT_EQ(seen[v][p], 1) << "n" << v << "[" << p << "]";
    }
    // The sum of the vector lengths and the number of rows are pinned separately, so adding a
    // position means changing its vector's length, the table and both numbers here.
    EXPECT_EQ(total, 316);
    EXPECT_EQ(g_option_position_count, 316);
}

TEST(OptionVectors, EmptySectionGivesCorrectedDefaultsAndSavesAllNineInFull)
{
    OptionsFile f;
    f.load("");
    struct Case {
        OptionKey key;
        int want;
    } cases[] = {
        {OPT_BUFFER_LINES, 5000},  {OPT_DCC_PACKET_SIZE, 4096}, {OPT_EDITBOX_MODE, 2},
        {OPT_DCC_IGNORE_MINUTES, 3}, {OPT_DCC_IGNORE_COUNTDOWN, 180},  // the correction applies to the default too
        {OPT_DCC_FIRST_PORT, 1024}, {OPT_DCC_LAST_PORT, 5000},   {OPT_SWITCHBAR_ROW_HEIGHT, 29},
        {OPT_TREEBAR_WIDTH, 168},  {OPT_CONFIRM_PASTE_LINES, 10}, {OPT_STRIP_LIMIT, 50},
    };
    for (const Case &c : cases)
        EXPECT_EQ(option_get(c.key), c.want) << "n" << c.key.vector << "[" << c.key.position << "]";
    // Nothing was in the section, so all the fields read back below come from the save, short of
    // none at the end of a vector.
    settings_save_options();
    ini_cache_drop_all();
    for (int v = 0; v < OPT_VECTOR_COUNT; v++)
        EXPECT_EQ((int)split(f.saved(v)).size(), g_option_vector_lengths[v]) << "n" << v;
    EXPECT_EQ(f.saved(3).substr(0, 7), "5000,1,");
}

TEST(OptionVectors, FieldsParseLikeAtolAndMissingOnesTakeDefaults)
{
    OptionsFile f;
    // The corrections also apply to a value that parsed well: 100 buffer lines become 500. The n0
    // line mixes blanks, an empty field, trailing letters, no digits and a plus sign, and ends
    // after n0[5] so that n0[6] must fall back to its default.
    f.load("n3=100\r\nn0= 1, 42,,-7x,abc,+5\r\n");
    EXPECT_EQ(opt(3, 0), 500);  // corrected
    EXPECT_EQ(opt(3, 1), 1);    // defaults after the short vector
    EXPECT_EQ(opt(3, 36), 0);
    EXPECT_EQ(opt(0, 0), 1);
    EXPECT_EQ(opt(0, 1), 42);  // leading blanks
    EXPECT_EQ(opt(0, 2), 0);   // empty field: the default of n0[2]
    EXPECT_EQ(opt(0, 3), -7);
    EXPECT_EQ(opt(0, 4), 0);  // no digits
    EXPECT_EQ(opt(0, 5), 5);
    EXPECT_EQ(opt(0, 6), 300);  // missing: default
}

TEST(OptionVectors, CorrectionsOnRead)
{
    // The leading zeros only carry a value to its position: in "n8=0,0,0,600" it is n8[3]. Some
    // values are clamped or rounded, as 3000 to 4096, and others return to a default. A first port
    // keeps its low 16 bits, so 70000 gives 4464, while 65536 gives 0 and is raised to 1. The
    // ignore countdown is held to its minutes: with 2 minutes, 500 becomes 120 and 60 stays.
    struct Case {
        const char *line;
        OptionKey key;
        int want;
    } cases[] = {
        {"n0=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,3000", OPT_DCC_PACKET_SIZE, 4096},
        {"n0=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,70000", OPT_DCC_PACKET_SIZE, 65536},
        {"n0=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,100", OPT_DCC_PACKET_SIZE, 512},
        {"n1=0,0,0,0,0,0,0,3", OPT_EDITBOX_MODE, 0},
        {"n1=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,-4", OPT_CONFIRM_PASTE_LINES, 0},
        {"n3=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,400,100", OPT_DCC_IGNORE_MINUTES, 3},
        {"n3=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,2,500", OPT_DCC_IGNORE_COUNTDOWN, 120},
        {"n3=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,2,60", OPT_DCC_IGNORE_COUNTDOWN, 60},
        {"n1=0,0,0,0,0,0,0,0,0,0,0,1\r\nn3=0,0,0,0,0,0,0,0,0,0,0,0", OPT_LOCAL_HOST_LOOKUP_2, 1},
        {"n1=0,0,0,0,0,0,0,0,0,0,0,0\r\nn3=0,0,0,0,0,0,0,0,0,0,0,0", OPT_LOCAL_HOST_LOOKUP_2, 0},
        {"n4=0,0,0,0,0,0,999", OPT_CHANLIST_MAX_USERS, 9999},
        {"n4=0,0,0,0,0,0,0,0,0,0,0,0,65536", OPT_DCC_FIRST_PORT, 1},
        {"n4=0,0,0,0,0,0,0,0,0,0,0,0,70000", OPT_DCC_FIRST_PORT, 70000 & 0xFFFF},
        {"n4=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,5", OPT_CONNECT_TIMEOUT, 60},
        {"n4=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,4", OPT_SWITCHBAR_SIDE, 1},
        {"n4=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,17", OPT_ATTENTION_COLOUR_MESSAGE, 5},
        {"n5=0,0,0,0,0,0,0,0,0,0,0,7", OPT_PDCC_SIZE, 500000},
        {"n5=0,0,0,0,0,0,0,0,0,0,0,-7", OPT_PDCC_SIZE, 0},
        {"n5=0,0,0,0,0,0,0,0,0,0,0,0,0,5", OPT_FAST_TEXT, 1},
        {"n5=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,2000,1,1", OPT_FLOOD_VALUE_1, 999},
        {"n5=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,2000,1,1", OPT_FLOOD_VALUE_2, 10},
        {"n5=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,2000,1,1", OPT_FLOOD_VALUE_3, 3},
        {"n5=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,30", OPT_SWITCHBAR_ROW_HEIGHT, 29},
        {"n5=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,37", OPT_SWITCHBAR_ROW_HEIGHT, 37},
        {"n5=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,100", OPT_DCC_MAX_CPS, 512},
        {"n5=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,-1", OPT_DCC_MAX_CPS, 0},
        {"n6=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,5", OPT_LOG_CAP_SIZE, 100},
        {"n7=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,95", OPT_EDITBOX_SPLIT_PERCENT, 70},
        {"n8=9,9", OPT_TOOLBAR_SIDE, 1},
        {"n8=9,9", OPT_TREEBAR_SIDE, 2},
        {"n8=0,0,0,600", OPT_TREEBAR_WIDTH, 168},
    };
    for (const Case &c : cases) {
        // Built anew for each case, so no value from the previous line survives in g_options.
        OptionsFile f;
        f.load(std::string(c.line) + "\r\n");
        EXPECT_EQ(option_get(c.key), c.want) << c.line;
    }
}

TEST(OptionVectors, BrokenOnlineTotalStartsAgain)
{
    OptionsFile f;
    // Hours, minutes and seconds are n1[4] to n1[6]. 75 minutes is out of range and clears all
    // three, the valid 7 hours too.
    f.load("n1=5,100,1,1,7,75,0\r\n");
    EXPECT_EQ(option_get(OPT_ONLINE_HOURS), 0);
    EXPECT_EQ(option_get(OPT_ONLINE_MINUTES), 0);
    EXPECT_EQ(option_get(OPT_ONLINE_SECONDS), 0);
    // g saves f's temporary path as its own "previous" one. Destruction runs in reverse, so g
    // hands back f's path first and f then restores the real one.
    OptionsFile g;
    g.load("n1=5,100,1,1,7,59,30\r\n");
    EXPECT_EQ(option_get(OPT_ONLINE_HOURS), 7);
    EXPECT_EQ(option_get(OPT_ONLINE_SECONDS), 30);
}

TEST(OptionVectors, PortRangeTheWrongWayRoundResets)
{
    OptionsFile f;
    // The first port, 6000, is above the last, 5000, so both return to their defaults.
    f.load("n4=1,1,1,0,0,3,9999,0,0,1,1,0,6000,1,1,99,60,0,0,1,1,1,1,0,0,5000\r\n");
    EXPECT_EQ(option_get(OPT_DCC_FIRST_PORT), 1024);
    EXPECT_EQ(option_get(OPT_DCC_LAST_PORT), 5000);
}

TEST(OptionVectors, UnusedPositionsAndTheOldPortComeBackAsZero)
{
    OptionsFile f;
    std::string all7;
    for (int v = 0; v < OPT_VECTOR_COUNT; v++) {
        all7 += "n" + std::to_string(v) + "=";
        for (int p = 0; p < g_option_vector_lengths[v]; p++)
            all7 += p ? ",7" : "7";
        all7 += "\r\n";
    }
    f.load(all7);
    EXPECT_STREQ(settings_default_port, "7");  // the old home of the default port
    EXPECT_EQ(option_get(OPT_FAST_TEXT), 1);
    settings_save_options();
    ini_cache_drop_all();
    // The last entry, n5[13], is OPT_FAST_TEXT: it reads as 1 in memory, yet is saved as 0.
    const OptionKey zero[] = {{1, 27}, {2, 14}, {2, 16}, {2, 24}, {3, 8}, {3, 21},
                              {4, 24}, {5, 10}, {6, 0},  {6, 10}, {6, 25}, {5, 13}};
    for (const OptionKey &k : zero)
        EXPECT_EQ(split(f.saved(k.vector))[k.position], "0") << "n" << k.vector << "[" << k.position << "]";
    // An ordinary position keeps its 7, which shows that the zeros above are not a whole save gone
    // blank.
    EXPECT_EQ(split(f.saved(0))[0], "7");
}

TEST(OptionVectors, UnchangedVectorsAreNotRewritten)
{
    OptionsFile f;
    f.load("");
    settings_save_options();
    ini_flush(settings_main_file);
    std::string first = f.t.read("quib.ini");
    // Saved once changed and once changed back, the vector must end up as the same bytes. This
    // relies on the default being 1.
    option_set(OPT_BEEP_ON, 0);
    settings_save_options();
    option_set(OPT_BEEP_ON, 1);
    settings_save_options();
    ini_flush(settings_main_file);
    EXPECT_EQ(f.t.read("quib.ini"), first);
}
