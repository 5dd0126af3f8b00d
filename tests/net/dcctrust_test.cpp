// Trusted senders and the file-type filter: who is trusted by mask or by user level, which
// names each mode refuses, and the timed return of a filter switched off.
#include <gtest/gtest.h>

#include <string>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "events/scripts.h"
#include "events/services.h"
#include "net/dccrules.h"
#include "net/netsettings.h"
#include "net/services.h"

namespace {

// Keeps the items in the order given, which matters to a walk that tries entries one by one. The
// caller owns the list and frees it with list_free.
TextLine *dcctrust_list(std::initializer_list<const char *> items)
{
    TextLine *head = nullptr;
    for (const char *i : items)
        head = list_append(head, i, 0);
    return head;
}

// Points the program's settings at a temporary folder and sets its global lists aside, so tests
// can fill, free and save them without touching what was there before.
struct DccTrust : ::testing::Test {
    IniTemp t{"dcctrust"};
    char saved_folder[BUF_PATH], saved_main[BUF_PATH];
    TextLine *saved_trusted = nullptr, *saved_accept = nullptr, *saved_ignore = nullptr;

    void SetUp() override
    {
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_folder, t.folder.c_str());
        buf_copy(settings_main_file, t.path("quib.ini").c_str());
        saved_trusted = dcc_trusted_list;
        saved_accept = settings_dcc_accept;
        saved_ignore = settings_dcc_ignore;
        // The old lists are now held only by the saved pointers; without this the list_free calls
        // in TearDown would free them as well.
        dcc_trusted_list = settings_dcc_accept = settings_dcc_ignore = nullptr;
        options_reset_defaults();
    }
    void TearDown() override
    {
        remote_free_all_files();
        list_free(&dcc_trusted_list);
        list_free(&settings_dcc_accept);
        list_free(&settings_dcc_ignore);
        dcc_trusted_list = saved_trusted;
        settings_dcc_accept = saved_accept;
        settings_dcc_ignore = saved_ignore;
        // Dropped before the old paths come back, so that nothing cached from the temporary file
        // outlives the test.
        ini_cache_drop_all();
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_main_file, saved_main);
        options_reset_defaults();
    }
    // The text must be loaded before a level can be looked up. A failed load leaves only this
    // helper, not the test that called it.
    void users(const std::string &text)
    {
        t.write("users.txt", text);
        ASSERT_NE(nullptr, remote_load_file(t.path("users.txt").c_str(), 0, 9999, nullptr));
    }
    // Element i of [options] nK as the file holds it.
    std::string stored_position(int vector, int i)
    {
        // Makes the read below go to the file and not to a cached copy, which would hide a value
        // that was never written.
        ini_cache_drop_all();
        char out[BUF_LINE];
        ini_read("options", ("n" + std::to_string(vector)).c_str(), "", out, sizeof out, settings_main_file);
        std::string n = out;
        size_t p = 0;
        // Steps over i commas, counting elements from 0. For "a,b,c" and i = 2, p goes 0, 2, 4 and
        // the rest, "c", is the result. Too few elements give an empty string.
        for (int k = 0; k < i && p != std::string::npos; k++)
            if ((p = n.find(',', p)) != std::string::npos)
                p++;
        return p == std::string::npos ? "" : n.substr(p, n.find(',', p) - p);
    }
};

TEST_F(DccTrust, MasksAndUserLevelsTrustInListOrder)
{
    users("10:*!*@127.0.0.1\nfriend,=VIP:*!*@*.example.org\n");
    // An entry that is no address mask is read as user levels, separated by blanks or commas, and
    // one that fits is enough. Names ignore case but must match whole, so fri does not stand for
    // friend. The entry 1 trusts eve, who is in no user line.
    struct Case {
        std::initializer_list<const char *> list;
        const char *address;
        int want;
    } cases[] = {
        {{"*!*@friend.host"}, "bob!u@friend.host", 1},
        {{"*!*@friend.host"}, "bob!u@FRIEND.HOST", 1},
        {{"*!*@friend.host"}, "bob!u@enemy.host", 0},
        {{"*!*@friend.host"}, "", 0},
        // A level entry that does not fit does not stop the walk.
        {{"friends", "*!*@friend.host"}, "bob!u@friend.host", 1},
        {{"10"}, "bob!u@127.0.0.1", 1},
        {{"20 30,10"}, "bob!u@127.0.0.1", 1},
        {{"=10"}, "bob!u@127.0.0.1", 1},
        {{"11"}, "bob!u@127.0.0.1", 0},
        {{"vip"}, "al!x@pc.example.org", 1},
        {{"FRIEND"}, "al!x@pc.example.org", 1},
        {{"fri"}, "al!x@pc.example.org", 0},
        // Nobody listed has the default level.
        {{"1"}, "eve!x@elsewhere", 1},
        {{"vip"}, "eve!x@elsewhere", 0},
    };
    for (const Case &c : cases) {
        dcc_trusted_list = dcctrust_list(c.list);
        EXPECT_EQ(c.want, dcc_is_trusted(c.address)) << *c.list.begin() << " " << c.address;
        list_free(&dcc_trusted_list);
    }
    // A missing address is not trusted; with the list empty by now, the call must also cope with
    // null.
    EXPECT_EQ(0, dcc_is_trusted(nullptr));
}

TEST_F(DccTrust, TheFileTypeFilterRefusesByMode)
{
    settings_dcc_accept = dcctrust_list({"*.jpg", "*.txt"});
    settings_dcc_ignore = dcctrust_list({"*.exe"});
    // Mode 0 lets everything through, 1 takes only names that fit the accept list and 2 refuses
    // only those that fit the ignore list. An empty name fits no mask, so mode 1 refuses it and
    // mode 2 does not.
    struct Case {
        int mode;
        const char *name;
        int refused;
    } cases[] = {
        {0, "run.exe", 0}, {1, "a.JPG", 0}, {1, "run.exe", 1}, {1, "", 1},
        {2, "run.EXE", 1}, {2, "a.bin", 0}, {2, "", 0},
    };
    for (const Case &c : cases) {
        option_set(OPT_DCC_IGNORE_OPTION, c.mode);
        EXPECT_EQ(c.refused, dcc_ignore_test(c.name)) << c.mode << " " << c.name;
    }
    // Empty lists: accept only refuses everything, ignore refuses nothing.
    list_free(&settings_dcc_accept);
    list_free(&settings_dcc_ignore);
    option_set(OPT_DCC_IGNORE_OPTION, 1);
    EXPECT_EQ(1, dcc_ignore_test("a.jpg"));
    option_set(OPT_DCC_IGNORE_OPTION, 2);
    EXPECT_EQ(0, dcc_ignore_test("run.exe"));
}

TEST_F(DccTrust, ASwitchedOffFilterComesBackAfterItsMinutes)
{
    option_set(OPT_DCC_IGNORE_OPTION, 2);
    option_set(OPT_DCC_IGNORE_MINUTES, 3);
    option_set(OPT_DCC_IGNORE_COUNTDOWN, 17);  // left over from an earlier time
    // Returns the mode that was in force, remembers it and starts the countdown afresh: 3 minutes
    // are 180 ticks, and the 17 left over must not shorten them.
    EXPECT_EQ(2, dcc_ignore_set_mode(0));
    for (int i = 0; i < 179; i++)
        dcc_ignore_tick();
    // One tick before the end the filter is still off and the countdown stands at 1, which pins
    // the return to tick 180 exactly.
    EXPECT_EQ(0, option_get(OPT_DCC_IGNORE_OPTION));
    EXPECT_EQ(1, option_get(OPT_DCC_IGNORE_COUNTDOWN));
    dcc_ignore_tick();
    EXPECT_EQ(2, option_get(OPT_DCC_IGNORE_OPTION));
    EXPECT_EQ(0, option_get(OPT_DCC_IGNORE_MODE));
    // The countdown is filled up again on the return, ready for the next time, while the
    // remembered mode is cleared to 0.
    EXPECT_EQ(180, option_get(OPT_DCC_IGNORE_COUNTDOWN));
    // The return reached the file at once.
    EXPECT_EQ("2", stored_position(6, 27));
    // Nothing remembered: the ticks leave everything alone.
    dcc_ignore_tick();
    EXPECT_EQ(180, option_get(OPT_DCC_IGNORE_COUNTDOWN));
    // Switched on by other means before the time was up: nothing comes back later.
    dcc_ignore_set_mode(0);
    option_set(OPT_DCC_IGNORE_OPTION, 1);
    // A single tick is enough to notice that the filter is on again and forget the remembered mode
    // 2.
    dcc_ignore_tick();
    EXPECT_EQ(0, option_get(OPT_DCC_IGNORE_MODE));
    // 200 ticks go past the 180 after which mode 2 would have come back and replaced the chosen
    // mode 1.
    for (int i = 0; i < 200; i++)
        dcc_ignore_tick();
    EXPECT_EQ(1, option_get(OPT_DCC_IGNORE_OPTION));
}

}  // namespace
