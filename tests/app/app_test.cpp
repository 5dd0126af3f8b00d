/*
 * Checks the decisions behind the frame, its window classes, the relaunch after exit and the
 * language module without opening a window. The tests feed plain inputs to the functions, mostly
 * from tables of cases, and compare what comes back or is written through pointers. The relaunch
 * tests look at the plan alone: whether to launch, which file, with which parameters and whether
 * elevated. No state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/app.h"
#include "app/menu.h"

TEST(FrameGeometry, SizesAndCentresOnTheWorkArea)
{
    // Fractions round down and the rest is halved for the margins. For 700x500 the width is
    // 700*6/7 = 600 and the height 500*18/19 = 473, so x is (700-600)/2 = 50 and y is (500-473)/2
    // = 13.
    struct Case {
        int right, bottom;
        int x, y, width, height;
    } cases[] = {
        {1024, 768, 128, 55, 768, 658},  // 3/4 and 6/7
        {700, 500, 50, 13, 600, 473},    // 6/7 and 18/19 below 750 and 550
        {750, 550, 94, 39, 562, 471},    // the thresholds take the larger-screen rule
        {749, 549, 53, 14, 642, 520},    // one below them the smaller-screen rule
        {0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // Starting at -1 lets the empty 0x0 work area prove that its zeros were written and not
        // merely left over.
        int x = -1, y = -1, w = -1, h = -1;
        frame_default_geometry(c.right, c.bottom, &x, &y, &w, &h);
        EXPECT_EQ(c.width, w) << c.right << "x" << c.bottom;
        EXPECT_EQ(c.height, h) << c.right << "x" << c.bottom;
        EXPECT_EQ(c.x, x) << c.right << "x" << c.bottom;
        EXPECT_EQ(c.y, y) << c.right << "x" << c.bottom;
    }
}

// The first return to normal mode gives the default frame inside the frame's own work
// area, wherever that monitor sits; compact mode centres its small frame there too.
TEST(FrameGeometry, FirstFrameOfAModeLiesOnItsOwnMonitor)
{
    // The third area is 700x500 with its origin at -700,40. The default offset 50,13 becomes
    // -650,53, and the 260x400 compact frame lands at -700+220 = -480 and 40+50 = 90.
    struct Case {
        RECT work;
        RECT normal, compact;
    } cases[] = {
        {{0, 0, 1024, 768}, {128, 55, 128 + 768, 55 + 658}, {382, 184, 382 + 260, 184 + 400}},
        {{1920, 0, 2944, 768}, {2048, 55, 2048 + 768, 55 + 658}, {2302, 184, 2302 + 260, 184 + 400}},
        {{-700, 40, 0, 540}, {-650, 53, -650 + 600, 53 + 473}, {-480, 90, -480 + 260, 90 + 400}},
    };
    for (const Case &c : cases) {
        const RECT normal = mode_first_frame(0, c.work), compact = mode_first_frame(1, c.work);
        EXPECT_EQ(c.normal.left, normal.left) << c.work.left;
        EXPECT_EQ(c.normal.top, normal.top) << c.work.left;
        EXPECT_EQ(c.normal.right, normal.right) << c.work.left;
        EXPECT_EQ(c.normal.bottom, normal.bottom) << c.work.left;
        EXPECT_EQ(c.compact.left, compact.left) << c.work.left;
        EXPECT_EQ(c.compact.top, compact.top) << c.work.left;
        EXPECT_EQ(c.compact.right, compact.right) << c.work.left;
        EXPECT_EQ(c.compact.bottom, compact.bottom) << c.work.left;
    }
}

TEST(FrameGeometry, ShowStateGoesToTheTrayWhenAskedOrSavedMaximisedInTheTray)
{
    // States 0 to 3 pass through unchanged and 4 is shown as 3. With start_in_tray set the answer
    // is 3, whether 0 or 2 was saved.
    struct Case {
        int saved, start_in_tray, shown;
    } cases[] = {
        {0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 0, 3}, {0, 1, 3}, {2, 1, 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.shown, frame_effective_show_state(c.saved, c.start_in_tray)) << c.saved << "," << c.start_in_tray;
}

TEST(WindowClasses, EveryKindHasItsClassAndIconAndNothingElseExists)
{
    // Icon ids do not run in step with the kinds: kind 6 has icon 10 while kind 13 has icon 8.
    struct Case {
        int kind;
        const char *name;
        int icon;
    } cases[] = {
        {1, "Quib", 1},           {2, "Quib_Status", 4}, {3, "Quib_Channel", 5}, {4, "Quib_Query", 6},
        {5, "Quib_ChanList", 7},  {6, "Quib_Chat", 10},  {7, "Quib_Fserve", 11}, {8, "Quib_Finger", 12},
        {9, "Quib_Urls", 13},     {10, "Quib_Notify", 14}, {11, "Quib_Links", 15}, {12, "Quib_Custom", 17},
        {13, "Quib_Send", 8},     {14, "Quib_Get", 9},
    };
    for (const Case &c : cases) {
        const WindowClassInfo *info = window_class_info(c.kind);
        ASSERT_NE(nullptr, info) << c.kind;
        EXPECT_STREQ(c.name, info->name);
        EXPECT_EQ(c.icon, info->icon_id) << c.name;
        EXPECT_EQ(c.kind == 1, info->is_frame != 0) << c.name;
    }
    // 0 and 15 lie just outside the valid range of 1 to 14.
    for (int kind : {0, -1, 15, 19})
        EXPECT_EQ(nullptr, window_class_info(kind)) << kind;
}

TEST(Relaunch, RestartStartsTheProgramItselfWithoutParametersOrRaisedRights)
{
    RelaunchPlan plan;
    relaunch_plan(EXIT_RESTART, "C:\\Quib\\quib.exe", nullptr, &plan);
    EXPECT_EQ(1, plan.launch);
    EXPECT_STREQ("C:\\Quib\\quib.exe", plan.file);
    EXPECT_STREQ("", plan.parameters);
    EXPECT_EQ(0, plan.elevate);
}

TEST(Relaunch, AnUpdateStartsOnlyWhenItPassedItsSignatureCheck)
{
    RelaunchPlan plan;
    relaunch_plan(EXIT_RUN_UPDATE, "C:\\Quib\\quib.exe", nullptr, &plan);
    EXPECT_EQ(0, plan.launch);
    EXPECT_STREQ("", plan.file);

    // With an update path the update becomes the file to start, and the program's own path moves
    // to the parameters.
    relaunch_plan(EXIT_RUN_UPDATE, "C:\\Quib\\quib.exe", "C:\\Quib\\updates\\quib-new.exe", &plan);
    EXPECT_EQ(1, plan.launch);
    EXPECT_STREQ("C:\\Quib\\updates\\quib-new.exe", plan.file);
    EXPECT_STREQ("C:\\Quib\\quib.exe", plan.parameters);
    EXPECT_EQ(1, plan.elevate);
}

TEST(Relaunch, NothingStartsWithoutTheProgramsOwnPathOrInOtherModes)
{
    // One character more than BUF_PATH_CAP, which must be refused outright and not cut short into
    // some other path.
    const std::string too_long(BUF_PATH_CAP + 1, 'a');
    struct Case {
        int mode;
        const char *own;
        const char *update;
    } cases[] = {
        {EXIT_RESTART, nullptr, nullptr},
        {EXIT_RESTART, "", nullptr},
        {EXIT_RESTART, too_long.c_str(), nullptr},
        {EXIT_RUN_UPDATE, nullptr, "C:\\u.exe"},
        {EXIT_RUN_UPDATE, "C:\\q.exe", ""},
        {EXIT_RUN_UPDATE, "C:\\q.exe", too_long.c_str()},
        {EXIT_END, "C:\\q.exe", "C:\\u.exe"},
        {EXIT_RUNNING, "C:\\q.exe", "C:\\u.exe"},
    };
    for (const Case &c : cases) {
        RelaunchPlan plan;
        // Filling the plan with garbage shows that a refusal itself writes launch = 0 and an empty
        // file, without relying on a cleared plan from the caller.
        memset(&plan, 0x55, sizeof(plan));
        relaunch_plan(c.mode, c.own, c.update, &plan);
        EXPECT_EQ(0, plan.launch) << c.mode;
        EXPECT_STREQ("", plan.file) << c.mode;
    }
}

TEST(LanguageModule, VersionMustMatchFromTheVersionTextsSecondCharacter)
{
    // The module text is compared with the version from its second character on, so "0.1" fits
    // both "v0.1" and "x0.1". The whole rest must agree, including case and trailing blanks, and
    // two empty texts do not match.
    struct Case {
        const char *module, *version;
        int match;
    } cases[] = {
        {"0.1", "v0.1", 1}, {"0.1", "x0.1", 1}, {"v0.1", "v0.1", 0}, {"0.10", "v0.1", 0},
        {"0.1 ", "v0.1", 0}, {"", "", 0},        {"A", "va", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.match, language_version_matches(c.module, c.version)) << c.module << " / " << c.version;
    EXPECT_EQ(0, language_version_matches(nullptr, "v0.1"));
    EXPECT_EQ(0, language_version_matches("0.1", nullptr));
}
