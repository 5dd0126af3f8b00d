// Which window is in front, asked with and without a hold: a hold answers from the first
// question it asked the system, and must agree with asking every time.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <vector>

#include "core/options.h"
#include "app/childwin.h"
#include "app/services.h"
#include "win/window.h"

#include "child_fixture.h"

namespace {

class FrontWindows : public ChildFrame {
protected:
    FrontWindows() : ChildFrame("QuibFrontTestFrame", "front") {}
};

// One pass of answers. The three lists hold one entry per window, in the order the windows were
// passed, so two passes are equal only if each window got the same answers.
struct FrontAnswers {
    int program_active;
    std::vector<int> foreground, background, attention;

    bool operator==(const FrontAnswers &o) const
    {
        return program_active == o.program_active && foreground == o.foreground && background == o.background &&
               attention == o.attention;
    }
};

FrontAnswers front_answers(const std::vector<Window *> &windows)
{
    FrontAnswers a{win_program_active(), {}, {}, {}};
    for (Window *w : windows) {
        a.foreground.push_back(win_is_in_foreground(w->hwnd));
        a.background.push_back(win_is_in_background(w->hwnd));
        a.attention.push_back(win_needs_attention(w->hwnd));
    }
    return a;
}

TEST_F(FrontWindows, AHoldAnswersAsAskingEachTimeDoes)
{
    Window *chan = create("#front", WIN_KIND_CHANNEL);
    Window *query = create("friend", WIN_KIND_QUERY);
    // Switched off only after the first two windows exist, so that #desk alone is made under the
    // changed option. The assertion below stops the test if #desk still became an MDI child.
    option_set(OPT_CHANNEL_IN_FRAME, 0);
    Window *desk = create("#desk", WIN_KIND_CHANNEL);
    ASSERT_TRUE(chan && query && desk);
    ASSERT_EQ(0, win_is_mdi_child(desk->hwnd));
    std::vector<Window *> all = {chan, query, desk};
    int mark_inactive = option_get(OPT_MARK_INACTIVE);

    // The cases build on each other and must run in this order, since each changes only what
    // differs from the state left by the one before. The query case, for example, sets win_active
    // alone and relies on the frame already being in front.
    struct Case {
        const char *name;
        std::function<void()> set;
    } cases[] = {
        {"frame in front, channel active",
         [&] {
             SetForegroundWindow(app_frame_hwnd);
             win_active = chan->hwnd;
         }},
        {"frame in front, query active", [&] { win_active = query->hwnd; }},
        {"frame in front, nothing active", [&] { win_active = nullptr; }},
        {"active channel minimised",
         [&] {
             win_active = chan->hwnd;
             ShowWindow(chan->hwnd, SW_MINIMIZE);
         }},
        {"active channel hidden",
         [&] {
             // Restoring first undoes the minimise of the case before, so that this window is
             // hidden without being minimised as well.
             ShowWindow(chan->hwnd, SW_RESTORE);
             ShowWindow(chan->hwnd, SW_HIDE);
         }},
        {"desktop window in front and active",
         [&] {
             ShowWindow(chan->hwnd, SW_SHOW);
             SetForegroundWindow(desk->hwnd);
             win_active = desk->hwnd;
         }},
        {"desktop window in front, channel active", [&] { win_active = chan->hwnd; }},
        {"inactive windows not marked",
         [&] {
             option_set(OPT_MARK_INACTIVE, 0);
             SetForegroundWindow(app_frame_hwnd);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        FrontAnswers live = front_answers(all);
        // The live answers are taken before the hold starts. Inside it the second pass repeats
        // questions the first has already put, so it shows whether a held answer still agrees.
        win_front_hold(1);
        FrontAnswers first = front_answers(all);
        FrontAnswers again = front_answers(all);
        win_front_hold(0);
        EXPECT_TRUE(first == live);
        EXPECT_TRUE(again == live);
    }
    option_set(OPT_MARK_INACTIVE, mark_inactive);
}

// A hold ends with its outermost release: the front that moved after it is seen again.
TEST_F(FrontWindows, TheFrontMovedAfterAHoldIsSeen)
{
    Window *chan = create("#front", WIN_KIND_CHANNEL);
    option_set(OPT_CHANNEL_IN_FRAME, 0);
    Window *desk = create("#desk", WIN_KIND_CHANNEL);
    ASSERT_TRUE(chan && desk);
    SetForegroundWindow(app_frame_hwnd);
    win_active = chan->hwnd;

    win_front_hold(1);
    win_front_hold(1);
    // Asking here gives the hold an answer to keep; without it, nothing stale could show after the
    // release.
    EXPECT_TRUE(win_is_in_foreground(chan->hwnd));
    win_front_hold(0);
    // The inner release leaves the outer hold open, so the front moves while a hold is in force.
    SetForegroundWindow(desk->hwnd);
    win_front_hold(0);
    EXPECT_FALSE(win_is_in_foreground(chan->hwnd));
    win_active = desk->hwnd;
    EXPECT_TRUE(win_is_in_foreground(desk->hwnd));
}

}  // namespace
