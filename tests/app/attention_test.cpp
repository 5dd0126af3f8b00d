// Flashing, the tray icon and the tips on a recording seam: made-up window handles, the
// frame's timers noted, ticks called directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ids.h"
#include "core/resstr.h"
#include "script/records.h"
#include "core/settings.h"
#include "dialogs/services.h"
#include "events/popups.h"
#include "events/services.h"
#include "identifiers/services.h"
#include "app/attention.h"
#include "app/frame.h"
#include "app/services.h"
#include "net/services.h"
#include "app/window_fixture.h"
#include "support/attention_record.h"
#include "support/beep_count.h"

namespace {

// Stands between the frame code and the system for one test. It starts from a copy of the system
// seam, so entries it does not replace keep their usual functions, then swaps in four of its own
// and installs the result. The destructor passes null to frame_set_seam, so the seam must not be
// used once this object is gone.
struct FrameRecord {
    // The replacement lambdas capture nothing, so they reach the record through this pointer. The
    // constructor sets it, which means the newest record receives the notes and two at once would
    // mix them up.
    static FrameRecord *now;
    std::vector<std::string> timers;
    FrameSeam seam{};
    AttentionRecord *attention;
    HWND frame;
    explicit FrameRecord(AttentionRecord *a, HWND f) : attention(a), frame(f)
    {
        now = this;
        seam = *frame_system_seam();
        // Timers are noted as text and never started. Arming timer 127 at 500 ms leaves "set 127
        // 500", and killing it leaves "kill 127"; the tests then call the tick handlers
        // themselves.
        seam.set_timer = [](UINT id, UINT ms) { now->timers.push_back("set " + std::to_string(id) + " " + std::to_string(ms)); };
        seam.kill_timer = [](UINT id) { now->timers.push_back("kill " + std::to_string(id)); };
        // Stands for the frame rebuilding its own title, so a test sees "Quib" again once a flash
        // caption has been taken off.
        seam.update_title = []() { now->attention->texts[now->frame] = "Quib"; };
        seam.send = [](UINT, WPARAM, LPARAM) -> LRESULT { return 1; };
        frame_set_seam(&seam);
    }
    ~FrameRecord() { frame_set_seam(nullptr); }
};
FrameRecord *FrameRecord::now = nullptr;

// Saves the globals that the frame, tray and tip code share, points them at made-up handles and
// recorders, and puts them back afterwards. The code under test keeps its state in globals such as
// flash_list, tip_options and the tray lights, so anything TearDown left behind would leak into
// the next test.
class Attention : public ::testing::Test {
protected:
    WindowFixture fx;
    AttentionRecord rec;
    HWND saved_frame = nullptr, saved_active = nullptr;
    // A number that is only compared and used as a key into rec.texts. No window is ever created
    // for it.
    HWND frame = (HWND)(intptr_t)0x7ff00100;
    FrameRecord *frame_rec = nullptr;
    Window *status = nullptr;
    int (*saved_measure)(const TextWrapRecord *, const char *, int, int, int *, int *) = nullptr;

    void SetUp() override
    {
        saved_frame = app_frame_hwnd;
        saved_active = app_active_hwnd;
        app_frame_hwnd = frame;
        app_active_hwnd = nullptr;
        frame_rec = new FrameRecord(&rec, frame);
        // The test strings read as their own resource numbers: heading 6303 gives the title
        // "6303". An expectation therefore says which string was picked, whatever the language of
        // the real one.
        res_set_string_loader(attention_test_strings);
        // Null text gives the default options: tips on, at most 30 of them, a delay of 10 seconds.
        // Tests that depend on a total of 10000 or on the maximum start from here.
        tipopts_parse(nullptr, tip_options);
        status = fx.make(WIN_KIND_STATUS, 0, "Status Window");
        fx.conn.status_window = status->hwnd;
        buf_copy(fx.conn.nick, "alice");
        buf_copy(fx.conn.network, "TestNet");
        rec.texts[frame] = "Quib";
        lock_flags = 0;
        tray_light_sent = tray_light_received = tray_animation = 0;
        // Six pixels a character, one font height a line, on every platform.
        saved_measure = text_wrap_measure;
        // Replaces font measuring with fixed arithmetic, so wrapping and tip sizes come out the
        // same everywhere. Both out parameters are written because the caller reads them after the
        // call. Ten characters measure 60 wide.
        text_wrap_measure = [](const TextWrapRecord *wrap, const char *, int length, int weight, int *height,
                               int *end_weight) {
            *height = wrap->font_height;
            *end_weight = weight;
            return 6 * length;
        };
    }
    void TearDown() override
    {
        // The loop ends only because flash_free takes the entry out of flash_list and so moves the
        // head on.
        while (flash_list)
            flash_free(flash_list);
        // Operation 6 removes the icon even when the always-show option is on, where operation 2
        // would leave it. This and closing the tips come before frame_rec is deleted, so timer
        // calls made on the way still land in the recorder.
        tray_set_icon(6);
        tips_close_all();
        tipopts_parse(nullptr, tip_options);
        res_set_string_loader(nullptr);
        delete frame_rec;
        app_frame_hwnd = saved_frame;
        app_active_hwnd = saved_active;
        lock_flags = 0;
        settings_tray_icon_file[0] = 0;
        tray_light_sent = tray_light_received = tray_animation = 0;
        text_wrap_measure = saved_measure;
    }
    // Ticks of timer 127; each returns the frame's title after it.
    std::vector<std::string> ticks(int n)
    {
        std::vector<std::string> titles;
        for (int i = 0; i < n; i++) {
            flash_on_timer();
            titles.push_back(rec.texts[frame]);
        }
        return titles;
    }
};

// ---- Flashing ------------------------------------------------------------------------------------

TEST(FlashTick, PhasesCountSoundsAndCycles)
{
    // The two counters are stored one higher than what they allow, and 0 means no limit. A cycle
    // is four ticks, so cycles 6 runs five cycles and ends on tick 20, while repeats 4 gives three
    // beeps. In the first row 40 ticks make ten cycles and ten beeps.
    const struct {
        int sound_mode, repeats, cycles;
        int beeps;         // within 40 ticks
        int last_tick;     // the tick whose step reports the entry done (0: never)
    } cases[] = {
        {1, 0, 0, 10, 0},    // unlimited: a beep every cycle
        {1, 4, 6, 3, 20},    // three beeps, five cycles
        {1, 2, 0, 1, 0},     // the program in front: the sound once
        {2, 0, 3, 2, 8},     // two cycles
        {0, 0, 2, 0, 4},
    };
    for (const auto &c : cases) {
        FlashEntry e{};
        e.sound_mode = c.sound_mode;
        e.sound_repeats = c.repeats;
        e.cycles_left = c.cycles;
        int beeps = 0, done_at = 0;
        // Stops at the first expired step, so an entry that has ended adds no further beeps and
        // done_at holds the tick on which it ended.
        for (int tick = 1; tick <= 40 && !done_at; tick++) {
            // Read before the step, because the step moves the entry on to its next phase and the
            // flags in t describe the phase just left.
            int phase = e.phase;
            FlashTick t;
            flash_tick_step(&e, 1, &t);
            EXPECT_EQ(t.flash_button, phase == 0 || phase == 2);
            EXPECT_EQ(t.caption, phase == 1 || phase == 3);
            EXPECT_EQ(t.normal, phase == 0 || phase == 2);
            beeps += t.sound != 0;
            if (t.expired)
                done_at = tick;
        }
        EXPECT_EQ(beeps, c.beeps) << c.repeats << " " << c.cycles;
        EXPECT_EQ(done_at, c.last_tick) << c.repeats << " " << c.cycles;
    }
    // Turns a requested count into the stored form, one higher: 5 becomes 6, which runs five
    // rounds. Zero and negative requests both become 0, the value for no limit.
    EXPECT_EQ(flash_count_for_request(5), 6);
    EXPECT_EQ(flash_count_for_request(0), 0);
    EXPECT_EQ(flash_count_for_request(-3), 0);
}

TEST_F(Attention, AMinimisedChannelFlashesTheFrameWithTheWaitingCaption)
{
    ASSERT_EQ(tray_set_icon(1), 1);
    Window *chan = fx.make(WIN_KIND_CHANNEL, 0, "#test");
    // Makes the frame stand in for the channel. The flash is then filed under the frame, which is
    // why both handles find the same entry below.
    rec.frame_stand_ins.insert(chan->hwnd);
    flash_start(chan->hwnd, nullptr);
    ASSERT_TRUE(flash_find(chan->hwnd));
    EXPECT_EQ(flash_find(chan->hwnd), flash_find(frame));
    // One timer at 500 ms drives the flash, so a full cycle of four phases lasts two seconds.
    EXPECT_EQ(frame_rec->timers, std::vector<std::string>{"set 127 500"});
    rec.calls.clear();
    // The title changes on the second and fourth tick, phases 1 and 3, and returns to plain "Quib"
    // in between.
    EXPECT_EQ(ticks(4), (std::vector<std::string>{"Quib", "Quib [waiting]", "Quib", "Quib [waiting]"}));
    // Phases 0 and 2 flash the button and show the normal icon; 1 and 3 the attention icon
    // with the caption as the tip. The tray already shows the normal icon at phase 0.
    std::vector<std::string> notes = rec.with_prefix("notify");
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0], "notify modify 6 icon 16 tip Quib [waiting]");
    EXPECT_EQ(notes[1], "notify modify 6 icon 3701 tip Quib");
    EXPECT_EQ(notes[2], "notify modify 6 icon 16 tip Quib [waiting]");
    EXPECT_EQ(rec.with_prefix("flash").size(), 2u);
    // Coming to the front stops it and the title comes back.
    flash_stop(frame);
    EXPECT_FALSE(flash_find(frame));
    EXPECT_EQ(rec.texts[frame], "Quib");
}

TEST_F(Attention, ARequestCountGivesThatManyRoundsAndTheTitleBack)
{
    BeepCount beeps;
    FlashRequest request{};
    buf_copy(request.caption, "hello");
    request.sound_mode = 1;
    request.repeat = 5;
    // With no window given, the flash belongs to the frame, and the caption is put after the
    // frame's own title.
    flash_start(nullptr, &request);
    FlashEntry *e = flash_find(frame);
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->caption, "Quib hello");
    EXPECT_EQ(e->cycles_left, 6);
    EXPECT_EQ(e->sound_repeats, 6);
    // Five rounds of four phases take twenty ticks. The last of them finds the count used up, so
    // the entry is already gone when the loop returns and the final title is the plain one.
    std::vector<std::string> titles = ticks(20);
    // Index 1 is the title after the second tick, the first phase that shows the caption.
    EXPECT_EQ(titles[1], "Quib hello");
    EXPECT_EQ(beeps(), 5);
    EXPECT_FALSE(flash_find(frame));
    EXPECT_EQ(titles.back(), "Quib");
    // The timer goes once no entry is left.
    flash_on_timer();
    EXPECT_EQ(frame_rec->timers.back(), "kill 127");
}

TEST_F(Attention, ACaptionIsShownAsWrittenNeverEvaluated)
{
    FlashRequest request{};
    buf_copy(request.caption, "$me %nick $+ $chr(65)");
    flash_start(nullptr, &request);
    // The second tick is the first to show the caption. Identifiers, variables and the joining
    // operator must come through letter for letter, since a caption may hold text that came from
    // elsewhere.
    EXPECT_EQ(ticks(2)[1], "Quib $me %nick $+ $chr(65)");
}

TEST_F(Attention, InFrontTheFrameDoesNotFlashButABackgroundDesktopWindowDoesOnce)
{
    Window *desk = fx.make(WIN_KIND_QUERY, 1, "bob");
    // With the frame as the active window, a flash without a window has nothing to draw attention
    // to, so no entry is made.
    app_active_hwnd = frame;
    flash_start(nullptr, nullptr);
    EXPECT_FALSE(flash_list);
    flash_start(desk->hwnd, nullptr);
    ASSERT_TRUE(flash_find(desk->hwnd));
    EXPECT_EQ(flash_find(desk->hwnd)->window, desk->hwnd);
    // Stored one high like the other counts, so 2 allows a single beep.
    EXPECT_EQ(flash_find(desk->hwnd)->sound_repeats, 2);
    // An unlisted window never flashes.
    flash_start((HWND)(intptr_t)0x7ff0ffff, nullptr);
    // The list still holds just the desktop window's entry, so the unknown handle was turned away
    // before an entry was made.
    EXPECT_EQ(flash_list->next, nullptr);
    // A running flash goes on without a request and restarts with one.
    FlashEntry *first = flash_list;
    flash_start(desk->hwnd, nullptr);
    EXPECT_EQ(flash_list, first);
    rec.texts[desk->hwnd] = "bob";
    flash_stop(desk->hwnd);
    EXPECT_FALSE(flash_list);
    EXPECT_EQ(rec.texts[desk->hwnd], "bob");
}

// ---- Tray ----------------------------------------------------------------------------------------

TEST(TrayTip, CutAtFiftyFourWithDots)
{
    // The limit applies to the caption, and the dots come on top of it. Fifty-four characters stay
    // whole, while fifty-five become 54 plus three dots, 57 in all, so out needs room beyond the
    // limit.
    const struct {
        std::string caption, tip;
    } cases[] = {
        {"Quib", "Quib"},
        {std::string(54, 'a'), std::string(54, 'a')},
        {std::string(55, 'a'), std::string(54, 'a') + "..."},
        {std::string(60, 'b'), std::string(54, 'b') + "..."},
        {std::string(300, 'c'), std::string(54, 'c') + "..."},
    };
    for (const auto &c : cases) {
        char out[BUF_NAME];
        tray_tip_text(c.caption.c_str(), out);
        EXPECT_EQ(out, c.tip) << c.caption.size();
    }
}

TEST(TrayIcon, ChoiceByStateLightsAndAnimation)
{
    // In strip 37 the frame is a base plus the light bits, 1 for sent and 2 for received. The base
    // is 5 when registered and 1 otherwise: registered with both lights gives 5 + 3 = 8, and no
    // connection with the receive light gives 1 + 2 = 3. Strip 36 is used while connecting with an
    // animation running, and a step out of range falls back to its frame 1.
    const struct {
        int lights_option, animation, state, lights;
        int strip, frame;
    } cases[] = {
        {0, 0, 2, 3, 37, 1},   // status off
        {1, 3, 1, 0, 36, 3},   // connecting, animation at 3
        {1, 12, 1, 0, 36, 1},  // out of range
        {1, 3, 2, 0, 37, 5},   // registered: no animation frame
        {1, 0, 2, 1, 37, 6},   // registered, sent light
        {1, 0, 2, 3, 37, 8},   // both lights
        {1, 0, 0, 2, 37, 3},   // no connection, received light
        {1, 0, 1, 0, 37, 1},   // not registered and no animation
    };
    for (const auto &c : cases) {
        TrayIconChoice got = tray_icon_choice(c.lights_option, c.animation, c.state, c.lights);
        EXPECT_EQ(got.strip, c.strip) << c.lights_option << c.animation << c.state << c.lights;
        EXPECT_EQ(got.frame, c.frame) << c.lights_option << c.animation << c.state << c.lights;
    }
}

TEST_F(Attention, OperationsByState)
{
    option_set(OPT_TRAY_ALWAYS, 0);
    // Updates need an icon to work on and return 0 without one. Hiding returns 1 instead, because
    // the wanted state already holds.
    EXPECT_EQ(tray_set_icon(5), 0);   // not shown
    EXPECT_EQ(tray_set_icon(4), 0);
    EXPECT_EQ(tray_set_icon(2), 1);   // nothing to do
    EXPECT_EQ(tray_set_icon(99), 0);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(tray_set_icon(1), 1);
    EXPECT_EQ(tray_icon_shown(), 1);
    EXPECT_EQ(tray_set_icon(1), 1);   // already shown
    EXPECT_EQ(tray_set_icon(7), 1);
    EXPECT_EQ(tray_set_icon(8), 1);
    EXPECT_EQ(tray_set_icon(2), 1);
    EXPECT_EQ(tray_icon_shown(), 0);
    // A note gives the action, the flags, the icon and the tip. The flags are those of
    // Shell_NotifyIcon: 1 message, 2 icon, 4 tip. An add sends all three as 7, a tip alone is 4,
    // and operation 8 sends only the message flag. Showing an icon that is already up adds no
    // note, so five calls leave four.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"notify add 7 icon 3701 tip Quib", "notify modify 4 icon 0 tip Quib",
                                                   "notify modify 1 icon 0 tip ", "notify delete 0 icon 0 tip "}));
    // With always-show a hide leaves it; a remove does not.
    option_set(OPT_TRAY_ALWAYS, 1);
    tray_set_icon(1);
    tray_set_icon(2);
    // Operation 2 respects the always-show option, while operation 6 does not. Code that must be
    // rid of the icon has to use 6.
    EXPECT_EQ(tray_icon_shown(), 1);
    tray_set_icon(6);
    EXPECT_EQ(tray_icon_shown(), 0);
    // A failed add leaves it off; a custom file's icon wins.
    rec.notify_answer = 0;
    EXPECT_EQ(tray_set_icon(1), 0);
    EXPECT_EQ(tray_icon_shown(), 0);
    rec.notify_answer = 1;
    buf_copy(settings_tray_icon_file, "C:\\icons\\mine.ico");
    option_set(OPT_TRAY_ICON_INDEX, 2);
    rec.calls.clear();
    tray_set_icon(1);
    // Icon 9002 in place of 3701 shows that the picture was taken from the custom file, with index
    // 2 passed along.
    EXPECT_EQ(rec.calls, std::vector<std::string>{"notify add 7 icon 9002 tip Quib"});
}

TEST_F(Attention, MinimisingHidesTheFrameShiftKeepsItInTheTaskbarAFailureMinimises)
{
    option_set(OPT_MINIMISE_TO_TRAY, 1);
    option_set(OPT_TRAY_ALWAYS, 0);
    EXPECT_EQ(tray_minimize(), 1);
    // The order matters. The icon is added first, then the frame is minimised (show 6,
    // SW_MINIMIZE) and hidden (show 0, SW_HIDE). Hiding first would leave the user with neither a
    // window nor an icon if the add then failed.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"notify add 7 icon 3701 tip Quib", "show 6", "show 0"}));
    EXPECT_EQ(rec.frame_state, 3);

    tray_set_icon(6);
    rec.calls.clear();
    rec.frame_state = 0;
    rec.shift = 1;
    EXPECT_EQ(tray_minimize(), 0);   // not wanted and not always shown: the caller minimises
    option_set(OPT_TRAY_ALWAYS, 1);
    EXPECT_EQ(tray_minimize(), 1);
    // With Shift held, the icon is still added for the always-show option, but the "show 0" is
    // missing, so the minimised frame keeps its taskbar button.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"notify add 7 icon 3701 tip Quib", "show 6"}));

    tray_set_icon(6);
    rec.shift = 0;
    rec.calls.clear();
    rec.notify_answer = 0;
    // When the tray refuses the icon, the result is 0 and the frame has not been touched, which
    // leaves the ordinary minimising to the caller.
    EXPECT_EQ(tray_minimize(), 0);
    EXPECT_EQ(rec.with_prefix("show").size(), 0u);
}

TEST_F(Attention, ClicksRestoreTheFrameAndTheIconLeavesAfterItsTimer)
{
    option_set(OPT_MINIMISE_TO_TRAY, 1);
    option_set(OPT_TRAY_ALWAYS, 0);
    option_set(OPT_TRAY_SINGLE_CLICK, 0);
    tray_minimize();
    rec.calls.clear();
    LRESULT result = 0;
    // A single button-up does nothing without the single-click option.
    frame_on_private(0x8041, 5, 0x202, &result);
    EXPECT_TRUE(rec.calls.empty());
    // The third argument is the mouse message: 0x202 is WM_LBUTTONUP and 0x203 is
    // WM_LBUTTONDBLCLK. With the single-click option off, only the double click restores the
    // frame.
    frame_on_private(0x8041, 5, 0x203, &result);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"show 5", "show 9", "activate frame"}));
    // The icon outlives the click by one timer of 100 ms. It is still shown after the restore and
    // goes when the timer's handler runs.
    EXPECT_EQ(tray_icon_shown(), 1);
    EXPECT_EQ(frame_rec->timers.back(), "set 128 100");
    frame_on_timer(TIMER_TRAY_RESTORE);
    EXPECT_EQ(tray_icon_shown(), 0);

    // Always shown: the icon stays. The single-click option takes button-ups instead.
    option_set(OPT_TRAY_ALWAYS, 1);
    option_set(OPT_TRAY_SINGLE_CLICK, 1);
    tray_minimize();
    rec.calls.clear();
    // Under the single-click option a double click is ignored. Its own button-ups have already
    // acted, and answering both would toggle the frame twice.
    frame_on_private(0x8041, 5, 0x203, &result);
    EXPECT_TRUE(rec.calls.empty());
    frame_on_private(0x8041, 5, 0x202, &result);
    // The same timer handler runs here, but the always-show option keeps the icon, so it acts like
    // a hide and not like a remove.
    frame_on_timer(TIMER_TRAY_RESTORE);
    EXPECT_EQ(tray_icon_shown(), 1);
    EXPECT_EQ(rec.frame_state, 0);

    // An uncovered frame goes back to the tray on a click.
    rec.uncovered = 1;
    rec.calls.clear();
    frame_on_private(0x8041, 5, 0x202, &result);
    // A click on the icon works as a toggle: when the frame is already in plain view it is
    // minimised and hidden again.
    EXPECT_EQ(rec.with_prefix("show"), (std::vector<std::string>{"show 6", "show 0"}));
}

TEST_F(Attention, ActivityLightsArmTheirTimersAndGoOut)
{
    tray_set_icon(1);
    option_set(OPT_TRAY_LIGHTS, 1);
    // The delay varies from call to call within 300 to 449 ms, so the range is tried twenty times.
    // The light is put out by hand before each call because a light that is still on arms no
    // timer.
    for (int round = 0; round < 20; round++) {
        frame_rec->timers.clear();
        tray_light_sent = 0;
        tray_indicate(1);
        ASSERT_EQ(frame_rec->timers.size(), 1u);
        // The prefix "set 130 " is eight characters long, so the number after it is the delay.
        int ms = std::atoi(frame_rec->timers[0].c_str() + 8);
        EXPECT_EQ(frame_rec->timers[0].substr(0, 8), "set 130 ");
        EXPECT_GE(ms, 300);
        EXPECT_LE(ms, 449);
    }
    // Strip 37, frame 2: the unregistered base 1 plus the sent light's bit 1.
    EXPECT_EQ(rec.calls.back(), "notify modify 6 icon 3702 tip Quib");
    frame_rec->timers.clear();
    tray_indicate(1);   // already lit: no new timer
    EXPECT_TRUE(frame_rec->timers.empty());
    rec.calls.clear();
    // Running the timer's handler puts the light out, redraws the icon as frame 1 and kills the
    // timer, so it acts once per lighting.
    frame_on_timer(TIMER_TRAY_SENT);
    EXPECT_EQ(tray_light_sent, 0);
    EXPECT_EQ(rec.calls, std::vector<std::string>{"notify modify 6 icon 3701 tip Quib"});
    EXPECT_EQ(frame_rec->timers.back(), "kill 130");
}

TEST_F(Attention, AnUpdateShowingWhatTheTrayHoldsIsNotSent)
{
    option_set(OPT_TRAY_LIGHTS, 1);
    tray_set_icon(1);
    // Every received burst lights the receive light and asks twice for the icon.
    for (int burst = 0; burst < 50; burst++) {
        tray_indicate(2);
        tray_set_icon(5);
    }
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"notify add 7 icon 3701 tip Quib",
                                                   "notify modify 6 icon 3703 tip Quib"}));
    // The steps share the tray's state, and each expectation rests on what the step before left
    // there, so their order cannot be changed. The lambdas capture nothing, which lets them be
    // stored as plain function pointers, and they work on globals only.
    const struct {
        const char *what;
        void (*step)();
        const char *sent;   // null: nothing
    } steps[] = {
        {"light goes out", [] { frame_on_timer(TIMER_TRAY_RECEIVED); }, "notify modify 6 icon 3701 tip Quib"},
        {"same again", [] { tray_set_icon(5); }, nullptr},
        {"title changes", [] { buf_copy(settings_app_title, "away"); tray_set_icon(5); },
         "notify modify 6 icon 3701 tip Quib away"},
        {"attention icon", [] { tray_set_icon(3); }, "notify modify 6 icon 16 tip Quib away"},
        {"normal after attention", [] { tray_set_icon(4); }, "notify modify 6 icon 3701 tip Quib away"},
        {"tip alone", [] { tray_set_icon(7); }, "notify modify 4 icon 0 tip Quib away"},
        {"normal after the tip alone", [] { tray_set_icon(5); }, "notify modify 6 icon 3701 tip Quib away"},
    };
    for (const auto &s : steps) {
        rec.calls.clear();
        s.step();
        // The last two steps belong together. A tip sent alone makes the tray code forget the full
        // picture it held, so the next normal update goes out although icon and tip are the same
        // as before.
        EXPECT_EQ(rec.calls, s.sent ? std::vector<std::string>{s.sent} : std::vector<std::string>{}) << s.what;
    }
    // After a failed update the same picture is sent again.
    settings_app_title[0] = 0;
    rec.notify_answer = 0;
    // The title has just been cleared, so this update differs from what was sent last and is
    // really attempted. Its failure must not be remembered as shown, or the retry below would be
    // dropped as a repeat.
    tray_set_icon(5);
    rec.notify_answer = 1;
    rec.calls.clear();
    tray_set_icon(5);
    EXPECT_EQ(rec.calls, std::vector<std::string>{"notify modify 6 icon 3701 tip Quib"});
}

// Renders a menu as one string per entry: the id, the text, then " grey" or " checked" where the
// flag is set. An entry without text becomes "-", so separators keep their place and positions in
// the result match positions in the menu.
std::vector<std::string> menu_items(HMENU menu)
{
    std::vector<std::string> out;
    for (int i = 0, n = popup_menu_ops->count(menu); i < n; i++) {
        PopupEntry e{};
        popup_menu_ops->get(menu, i, &e);
        if (!e.text[0]) {
            out.push_back("-");
            continue;
        }
        out.push_back(std::to_string(e.id) + " " + e.text + ((e.flags & POPUP_MF_GRAYED) ? " grey" : "") +
                      ((e.flags & POPUP_MF_CHECKED) ? " checked" : ""));
    }
    return out;
}

TEST_F(Attention, ThePopupListsEachConnectionsWindowsFrom2010)
{
    Window *chan = fx.make(WIN_KIND_CHANNEL, 0, "#test");
    Window *query = fx.make(WIN_KIND_QUERY, 1, "bob");
    chan->activity = 1;
    tray_popup_menu();
    ASSERT_TRUE(popup_state.menu);
    std::vector<std::string> items = menu_items(popup_state.menu);
    // Connect opens the recent-servers submenu (empty here but for its own items).
    PopupEntry connect{};
    popup_menu_ops->get(popup_state.menu, 0, &connect);
    EXPECT_NE(nullptr, connect.submenu);
    EXPECT_STREQ(connect.text, "5601");
    // Entry 1 is greyed, and its text is the number of the string used.
    EXPECT_EQ(items[1], "2001 5603 grey");
    // Counted from the end, because the entries before the window list may vary. The five are the
    // connection, its channel, its query, one entry that is not checked here, and 2009.
    std::vector<std::string> tail(items.end() - 5, items.end());
    EXPECT_EQ(tail[0], "2010 TestNet alice");
    // The check mark comes from the activity set on the channel's record above.
    EXPECT_EQ(tail[1], "2011 #test checked");
    EXPECT_EQ(tail[2], "2012 bob");
    EXPECT_EQ(tail[4], "2009 5611");
    // Window items carry the window's id, not its record: a record made anew at a closed
    // window's address is not taken for it.
    PopupEntry bob{};
    // Third from the end is the same entry as tail[2], bob's query.
    ASSERT_TRUE(popup_menu_ops->get(popup_state.menu, popup_menu_ops->count(popup_state.menu) - 3, &bob));
    EXPECT_EQ(bob.data, (uintptr_t)query->id);
    popup_destroy_current();
    // With the lock hiding them, channels and queries are left out.
    lock_flags = 0x100;
    tray_popup_menu();
    items = menu_items(popup_state.menu);
    // Without the channel and the query the connection's own entry moves to third from the end,
    // and 2010 is still the first window id.
    EXPECT_EQ(items[items.size() - 3], "2010 TestNet alice");
    popup_destroy_current();
}

// ---- Tips ------------------------------------------------------------------------------------------

TEST(TipDecisions, DurationsAndTickAmounts)
{
    // A row holds the asked-for seconds, the text length and the result. Zero or less lets the
    // length decide: 500 characters give 20 seconds and a short text gives 10. A given time is
    // held between 3 and 60, so 1 becomes 3 and 100 becomes 60.
    const int durations[][3] = {{0, 500, 20}, {5, 10, 5}, {0, 10, 10}, {100, 10, 60}, {1, 10, 3}, {-4, 0, 10}, {60, 4150, 60}};
    for (const auto &d : durations)
        EXPECT_EQ(tip_duration(d[0], d[1]), d[2]) << d[0] << " " << d[1];
    // The amount taken per tick is 100 divided by the tip's place, rounded down and never under
    // 25; place 0 counts as the first. A tip of 10000 lasts 100 ticks in first place and 400 in
    // fourth, so tips further up the stack stay longer.
    const int amounts[][2] = {{1, 100}, {2, 50}, {3, 33}, {4, 25}, {9, 25}, {0, 100}};
    for (const auto &a : amounts)
        EXPECT_EQ(tip_tick_amount(a[0]), a[1]) << a[0];
}

TEST(TipDecisions, MergedTextsAndTheirLimit)
{
    char text[BUF_LINE] = "first";
    EXPECT_EQ(tip_merge_text(text, sizeof text, "second"), 1);
    EXPECT_STREQ(text, "first\r\n\x0f\x0fsecond");
    // The text is now 15 characters long: 5, then 4 for the line break and the two marks, then 6.
    // The addition of 4136 makes 4151 before its own separator is counted, already one over the
    // limit of 4150.
    std::string big(4151 - std::strlen(text), 'x');
    char copy[BUF_LINE];
    buf_copy(copy, text);
    EXPECT_EQ(tip_merge_text(text, sizeof text, big.c_str()), 0);
    // A refused merge leaves the text as it was. The caller relies on this when it starts a
    // separate tip instead.
    EXPECT_STREQ(text, copy);
}

TEST(TipDecisions, CutKeepsWholeLinesEndingInDots)
{
    TextLine *lines = nullptr;
    // The number stored with a line packs its height in the upper 16 bits and its width in the
    // lower, here 20 high and 50 wide.
    for (const char *t : {"one line", "two line", "three line", "ab"})
        lines = list_append(lines, t, (intptr_t)(20 << 16 | 50));
    // Four lines of 20 plus 13 for the rest of the tip make 93. Against a limit of 60, whole lines
    // are dropped: 93, 73, 53, which leaves two.
    int height = 80 + 13;
    EXPECT_EQ(tip_cut_lines(&lines, &height, 60), 1);
    EXPECT_EQ(list_count(lines), 2);
    // The head's prev leads to the last line. The dots replace its last three characters and do
    // not extend it, so "two line" stays eight characters long and the width still fits.
    EXPECT_STREQ(lines->prev->text, "two l...");
    EXPECT_EQ(height, 53);
    int fits = 10;
    EXPECT_EQ(tip_cut_lines(&lines, &fits, 60), 0);
    // One line is never cut away, however tall.
    int tall = 500;
    TextLine *one = list_append(nullptr, "x", (intptr_t)(500 << 16));
    EXPECT_EQ(tip_cut_lines(&one, &tall, 60), 0);
    list_free(&one);
    list_free(&lines);
}

// Adds short forms for making and settling tips. The make function returns the tip's number, or a
// value of 0 or less when none was made, and uses the status window when no other is given.
class Tips : public Attention {
protected:
    int make(const char *name, const char *text, int kind = 0, const char *title = "Title", Window *w = nullptr,
             const char *command = "")
    {
        return tip_create(w ? w : status, name, title, text, 0, "", 0, command, kind, nullptr);
    }
    // Ticks of the head tip until every tip is in place.
    void settle()
    {
        // The list is read anew on each pass because a tick may free the head, and an empty list
        // ends the loop. The limit of 30 keeps a tip that never settles from hanging the test.
        for (int i = 0; i < 30 && tip_list; i++)
            tip_on_timer(tip_list);
    }
};

TEST_F(Tips, CreationErrors)
{
    EXPECT_EQ(make("", "text"), -1);
    EXPECT_EQ(make("n", ""), -1);
    // A title of nothing but line breaks and blanks is refused, just like an empty name or text.
    EXPECT_EQ(make("n", "text", 0, "\r\n  "), -1);
    EXPECT_EQ(make("n", "text", 0, " \r\n \r\n"), -1);
    std::string long_command(4151, 'c');
    EXPECT_EQ(make("n", "text", 0, "Title", nullptr, long_command.c_str()), -1);
    rec.file_icon_ok = 0;
    // An icon file that cannot be loaded has its own result, -2, apart from the -1 for bad
    // arguments. No tip is left behind in either case, as the count below confirms.
    EXPECT_EQ(tip_create(status, "n", "T", "x", 5, "nosuch.ico", 0, "", 0, nullptr), -2);
    EXPECT_EQ(tip_count(), 0);
    // Not a live window with a valid connection.
    Window orphan{};
    EXPECT_EQ(tip_create(&orphan, "n", "T", "x", 5, "", 0, "", 0, nullptr), 0);
    EXPECT_EQ(make("t1", "Some text"), 1);
    // The time is kept in thousandths of a second, so ten seconds are held as 10000.
    EXPECT_EQ(tip_list->total, 10000);
    // A script tip's title gives its second line at the first line break.
    EXPECT_EQ(make("t2", "x", 0, "\r\n Head\r\n  Second"), 2);
    EXPECT_STREQ(tip_by_number(2)->title, "Head");
    EXPECT_STREQ(tip_by_number(2)->subtitle, "Second");
    // An event tip's second line is the network.
    make("event", "x", 19);
    // Tips are looked up by name without regard to case.
    EXPECT_STREQ(tip_by_name("EVENT")->subtitle, "TestNet");
}

TEST_F(Tips, EventTipsOfOneKindMergeAndACutTipTakesNoMore)
{
    EXPECT_EQ(make("message", "first", 3), 1);
    // A merge returns the number of the tip that took the text, so the second call answers 1 again
    // and the count stays at one.
    EXPECT_EQ(make("message", "second", 3), 1);
    EXPECT_EQ(tip_count(), 1);
    EXPECT_STREQ(tip_list->text, "first\r\n\x0f\x0fsecond");
    // Another kind, title or window starts a tip of its own.
    EXPECT_EQ(make("message", "third", 1), 2);
    EXPECT_EQ(make("message", "fourth", 1, "Other"), 3);
    // A cut tip (taller than half the work area) keeps its text.
    rec.work = {0, 0, 1024, 200};
    std::string tall;
    // Forty phrases at six pixels a character wrap to far more lines than fit into half of the
    // 200-pixel work area.
    for (int i = 0; i < 40; i++)
        tall += "word number " + std::to_string(i) + " ";
    int n = make("message", tall.c_str(), 5);
    ASSERT_GT(n, 0);
    TipRecord *cut = tip_by_number(n);
    EXPECT_EQ(cut->cut, 1);
    // Half of the 200 pixels of work area is the limit.
    EXPECT_LE(cut->height, 100);
    EXPECT_STREQ(cut->lines->prev->text + std::strlen(cut->lines->prev->text) - 3, "...");
    // The arguments match the cut tip, yet a higher number comes back. Text added to a cut tip
    // would fall below its last visible line and never be seen.
    EXPECT_GT(make("message", "more", 5), n);
}

TEST_F(Tips, TheMaximumClosesTheOldest)
{
    tip_options[TIPOPT_MAXIMUM] = 5;
    for (int i = 1; i <= 6; i++)
        make(("t" + std::to_string(i)).c_str(), "x");
    EXPECT_EQ(tip_count(), 5);
    // The list runs from oldest to newest, so the sixth tip pushes out the head and t2 takes its
    // place.
    EXPECT_STREQ(tip_list->name, "t2");
}

TEST_F(Tips, StackFromTheCornerCountDownByPlaceAndPauseOnTheRightButton)
{
    make("a", "x");
    make("b", "x");
    make("c", "x");
    make("d", "x");
    make("e", "x");
    settle();
    TipRecord *t[5];
    for (int i = 0; i < 5; i++)
        t[i] = tip_by_number(i + 1);
    // The work area is 1024 by 768. The first tip sits 5 pixels from the right and bottom edges,
    // and the next one 5 pixels above it.
    EXPECT_EQ(t[0]->x + t[0]->width, 1024 - 5);
    EXPECT_EQ(t[0]->y + t[0]->height, 768 - 5);
    EXPECT_EQ(t[1]->y + t[1]->height, t[0]->y - 5);
    // Checked first, because the amounts measured below are those of tips that have reached their
    // places.
    for (int i = 0; i < 5; i++)
        ASSERT_TRUE(t[i]->placed) << i;
    int before[5];
    for (int i = 0; i < 5; i++)
        before[i] = t[i]->remaining;
    for (int i = 0; i < 5; i++)
        tip_on_timer(t[i]);
    // The place in the stack sets the pace: 100, 100/2, 100/3 rounded down, then 25 from the
    // fourth on.
    const int taken[] = {100, 50, 33, 25, 25};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(before[i] - t[i]->remaining, taken[i]) << i;
    rec.right_button = 1;
    for (int i = 0; i < 5; i++)
        before[i] = t[i]->remaining;
    for (int i = 0; i < 5; i++)
        tip_on_timer(t[i]);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(t[i]->remaining, before[i]);
    // With the taskbar at the top they stack downward from the top-right corner.
    rec.right_button = 0;
    // Edge 1 is the top edge in the Windows taskbar interface. Tips already on screen move to the
    // new corner over their next ticks, so they are settled again before their positions are read.
    rec.edge = 1;
    settle();
    EXPECT_EQ(t[0]->y, 5);
    EXPECT_EQ(t[1]->y, 5 + t[0]->height + 5);
}

TEST_F(Tips, AnEndedCountdownShrinksTheTipAway)
{
    make("a", "x");
    settle();
    // Exactly one tick's worth for a tip in first place, so the next tick brings it to zero.
    tip_list->remaining = 100;
    tip_on_timer(tip_list);
    ASSERT_TRUE(tip_list);
    // Reaching zero only marks the tip. It is still in the list and is freed by later ticks once
    // it has shrunk away, so code that walks tip_list can meet closing tips.
    EXPECT_EQ(tip_list->closing, 1);
    settle();
    EXPECT_EQ(tip_count(), 0);
    // The lock's no-tips flag ends the countdown at once.
    make("b", "x");
    settle();
    lock_flags = 0x2000;
    tip_on_timer(tip_list);
    EXPECT_EQ(tip_list->remaining, 0);
}

TEST_F(Tips, ADoubleClickedCommandThatClosesEveryTipEndsCleanly)
{
    // The command runs through the executor with the tip's number; /tips off frees the tip
    // under the click, which must not be freed twice.
    ASSERT_EQ(make("t1", "x", 0, "Title", nullptr, "tips off"), 1);
    // The pointer is stale once the double click returns, so only the count and the option are
    // looked at afterwards.
    TipRecord *t = tip_list;
    tip_on_double_click(t, 0);
    EXPECT_EQ(tip_count(), 0);
    EXPECT_EQ(tip_options[TIPOPT_ON], 0);
    // Without a command the tip closes and its window comes to the front.
    make("t2", "x");
    rec.calls.clear();
    tip_on_double_click(tip_list, 0);
    EXPECT_EQ(tip_count(), 0);
    EXPECT_EQ(rec.with_prefix("activate"), std::vector<std::string>{"activate " + std::string(
                                                                          [&] {
                                                                              // Formats the handle with %p, because the form of
                                                                              // that output differs between C libraries and cannot
                                                                              // be written as a fixed string.
                                                                              char p[32];
                                                                              std::snprintf(p, sizeof p, "%p", (void *)status->hwnd);
                                                                              return std::string(p);
                                                                          }())});
    // A release on the close box, or with Shift, closes; elsewhere it does not.
    make("t3", "x");
    tip_on_button_up(tip_list, 0, 0);
    EXPECT_EQ(tip_count(), 1);
    tip_on_button_up(tip_list, 0, 1);
    EXPECT_EQ(tip_count(), 0);
}

TEST_F(Tips, ATipOfAClosedWindowNeverTakesOnTheRecordOfANewOne)
{
    fx.conn.id = 77;
    Window *w = fx.make(WIN_KIND_CHANNEL, 0, "#old");
    // A tip remembers its window by id. The record's address alone proves nothing, because the
    // same memory may soon hold another window.
    const int old_id = w->id;
    ASSERT_EQ(make("t", "x", 0, "Title", w), 1);
    EXPECT_EQ(tip_resolve_window(tip_list), w);
    // The window closes and a new one is made at its record's address.
    w->id = id_alloc();
    w->hwnd = (HWND)(intptr_t)0x7777;
    buf_copy(w->name, "#new");
    ASSERT_NE(w->id, old_id);
    // When its window is gone, the tip falls back to the status window of the connection it came
    // from.
    EXPECT_EQ(tip_resolve_window(tip_list), status);
    // It keeps to the status window; a new tip of the new window does not merge into it.
    EXPECT_EQ(tip_resolve_window(tip_list), status);
    // Window record, name and title all match the first tip, yet a second one is made, because the
    // comparison goes by the window's id.
    EXPECT_EQ(make("t", "x", 0, "Title", w), 2);
    // With the connection gone too, the tip has no window.
    fx.conn.id = 78;
    // The tip had moved over to the status window. Clearing that id as well leaves only the
    // connection to search by, and the changed connection id makes that fail too.
    tip_list->window_id = 0;
    EXPECT_EQ(tip_resolve_window(tip_list), nullptr);
    fx.conn.id = 0;
}

TEST_F(Tips, ActivationClosesEventTipsAndTipsOfGoneWindows)
{
    Window *chan = fx.make(WIN_KIND_CHANNEL, 0, "#test");
    make("script", "x");
    make("event", "x", 9, "Title", chan);
    make("gone", "x", 0, "Other", chan);
    rec.fg_state = 1;
    // From here on chan points to a freed record. The two tips made for it know it only by id and
    // so can find out that it is gone.
    win_free_record(chan);
    tips_close_for_activation(frame);
    ASSERT_EQ(tip_count(), 1);
    // Only the script tip is left: it is no event tip and its window, the status window, still
    // exists. The tip named "gone" was no event tip either, but its window had closed.
    EXPECT_STREQ(tip_list->name, "script");
    EXPECT_EQ(tip_is_window(tip_list->hwnd), 1);
    EXPECT_EQ(tip_is_window(status->hwnd), 0);
}

// ---- Options -----------------------------------------------------------------------------------------

TEST(TipOptions, ParsedWithDefaultsAndClamps)
{
    // Fields go by position: the on switch is first, and the maximum, delay and full-screen switch
    // are the last three of 24. Missing fields take their defaults. The maximum is held to 5 to 50
    // and the delay to 3 to 60, so "2,100" becomes 5 and 60 and "99,1" becomes 50 and 3. A field
    // that is no number reads as 0, which turns "x" into off.
    const struct {
        const char *text;
        int maximum, delay, on, last;
    } cases[] = {
        {nullptr, 30, 10, 1, 1},
        {"", 30, 10, 1, 1},
        {"1,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,1,0,0,0,0,2,100,0", 5, 60, 1, 0},
        {"0,1", 30, 10, 0, 1},
        {"0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,99,1,1", 50, 3, 0, 1},
        {"x,,-5", 30, 10, 0, 1},
    };
    for (const auto &c : cases) {
        int v[TIPOPT_COUNT];
        tipopts_parse(c.text, v);
        EXPECT_EQ(v[TIPOPT_MAXIMUM], c.maximum) << (c.text ? c.text : "null");
        EXPECT_EQ(v[TIPOPT_DELAY], c.delay) << (c.text ? c.text : "null");
        EXPECT_EQ(v[TIPOPT_ON], c.on) << (c.text ? c.text : "null");
        EXPECT_EQ(v[TIPOPT_FULLSCREEN], c.last) << (c.text ? c.text : "null");
    }
    int v[TIPOPT_COUNT];
    tipopts_parse(nullptr, v);
    char out[BUF_LINE];
    tipopts_format(v, out);
    // Formatting writes all 24 fields, the untouched ones too, so saved text does not depend on
    // the defaults when it is read back.
    EXPECT_STREQ(out, "1,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,1,0,0,0,0,30,10,1");
}

TEST_F(Tips, DialogCopyAppliesSavesAndClosesTips)
{
    // Argument 0 fills the dialog's copy from the live options; 1 carries the copy back, saves it
    // and applies it. The edits below therefore have no effect until the second call.
    tips_apply_options(0);
    tip_options_dialog[10] = 1;
    tip_options_dialog[TIPOPT_MAXIMUM] = 5;
    for (int i = 0; i < 8; i++)
        make(("t" + std::to_string(i)).c_str(), "x");
    // The live maximum is raised so that the 5 seen afterwards can only have come from the
    // dialog's copy. Applying it closes tips until five of the eight remain.
    tip_options[TIPOPT_MAXIMUM] = 50;
    tips_apply_options(1);
    EXPECT_EQ(tip_options[10], 1);
    EXPECT_EQ(tip_count(), 5);
    EXPECT_NE(fx.read_ini().find("options=1,0,0,0,0,0,0,0,0,0,1,0,0,0,1,0,1,0,0,0,0,5,10,1"), std::string::npos);
    tip_options_dialog[TIPOPT_ON] = 0;
    tips_apply_options(1);
    // Switching tips off through the dialog also closes those already on screen.
    EXPECT_EQ(tip_count(), 0);
}

TEST_F(Tips, EachWindowsOwnSettingAndItsKey)
{
    Window *chan = fx.make(WIN_KIND_CHANNEL, 0, "#test");
    Window *query = fx.make(WIN_KIND_QUERY, 1, "bob");
    Window *msgwin = fx.make(WIN_KIND_QUERY, 2, "Message Window");
    Window *chat = fx.make(WIN_KIND_QUERY, 3, "=chat carol");
    char key[BUF_NAME];
    EXPECT_EQ(tips_option_key(status, key), 0);
    const struct {
        // The settings key is mostly the window's name. The message window has a fixed key, and a
        // chat window is filed under the bare nick without its "=chat " prefix.
        Window *w;
        const char *key;
    } keys[] = {{chan, "#test"}, {query, "bob"}, {msgwin, "omessage"}, {chat, "carol"}};
    for (const auto &k : keys) {
        ASSERT_EQ(tips_option_key(k.w, key), 1);
        EXPECT_STREQ(key, k.key);
    }
    fx.write_ini("[tips]\n#test=off\nbob=on\n");
    EXPECT_EQ(win_read_tips_option(chan), 0);
    EXPECT_EQ(win_read_tips_option(query), 1);
    // A window without an entry gives 2, meaning that it has no setting of its own. The status
    // window has no key at all and always gives 0.
    EXPECT_EQ(win_read_tips_option(msgwin), 2);
    EXPECT_EQ(win_read_tips_option(status), 0);
    chan->tipsOption = 0;
    tip_options[TIPOPT_ON] = 1;
    // The window's own setting beats the general switch in both directions: 0 stays off while tips
    // are on, and 1 stays on while they are off.
    EXPECT_EQ(win_get_tips_option(chan), 0);
    tip_options[TIPOPT_ON] = 0;
    query->tipsOption = 1;
    EXPECT_EQ(win_get_tips_option(query), 1);
    EXPECT_EQ(win_get_tips_option(nullptr), 0);
    rec.calls.clear();
    win_set_tips_option(chat->hwnd, 0);
    EXPECT_EQ(rec.calls.size(), 1u);
    EXPECT_NE(rec.calls[0].find(" 306"), std::string::npos);
    win_set_tips_option(chan->hwnd, 2);
    std::string ini = fx.read_ini();
    EXPECT_NE(ini.find("carol=off"), std::string::npos);
    // Setting 2 deletes the key instead of writing a value, so the "#test=off" from the start of
    // the test is gone.
    EXPECT_EQ(ini.find("#test="), std::string::npos);
}

}  // namespace

namespace {

// A server line of words (the first the sender), on the fixture's connection.
struct Line {
    // Owns the text that line.words points into. A Line must therefore outlive the use of its line
    // member, and a copy would still point at the strings of the original.
    std::vector<std::string> words;
    ServerLine line{};
    Line(std::initializer_list<const char *> w, ServerConnection *conn)
    {
        for (const char *x : w)
            words.push_back(x);
        // A second loop, because adding to the vector may move its strings and leave earlier
        // pointers dangling. Pointers are taken only when all words are in.
        for (size_t i = 0; i < words.size(); i++)
            line.words[i] = &words[i][0];
        // An index and not a count: three words give 2.
        line.last_word = (int)words.size() - 1;
        line.conn = conn;
    }
};

class EventTips : public Tips {
protected:
    Window *chan = nullptr;
    void SetUp() override
    {
        Tips::SetUp();
        chan = fx.make(WIN_KIND_CHANNEL, 0, "#test");
        buf_copy(fx.conn.server_host, "irc.example");
        // Lets the text code tell a channel from a nick as a message's target. The same CTCP
        // request gives heading 6308 when sent to "#test" and 6309 when sent to "alice".
        buf_copy(fx.conn.chantypes_text, "#&");
    }
    std::string text_of(int type, Line &l, EventExtra *extra = nullptr, Window *w = nullptr, int *heading = nullptr)
    {
        char out[BUF_LINE];
        // The result is the number of the heading string, and 0 means that the event makes no tip.
        // In that case out is not read.
        int h = tip_event_text(&l.line, type, &fx.conn, extra, w ? w : chan, out);
        if (heading)
            *heading = h;
        return h ? out : "<none>";
    }
};

TEST_F(EventTips, TextsByType)
{
    // The leading number in a text is the string used, and the words after it are what was filled
    // in. Some types choose by who acted: a nick change by alice, the user, gives 337, and one by
    // anyone else gives 338. A part message that just repeats the nick is dropped, so "carl"
    // yields no brackets.
    const struct {
        int type;
        std::initializer_list<const char *> words;
        int heading;
        const char *text;
    } cases[] = {
        {1, {"bob", "PRIVMSG", "#test", "hello all"}, 6301, "321 bob #test hello all"},
        {3, {"bob", "PRIVMSG", "alice", "hi there"}, 6303, "323 bob hi there"},
        {5, {"bob", "NOTICE", "#test", "to all"}, 6305, "325 bob #test to all"},
        {6, {"yan", "NOTICE", "alice", "psst"}, 6306, "326 yan psst"},
        {7, {"irc.test", "NOTICE", "alice", "from the server"}, 6307, "327 from the server"},
        {8, {"bob", "PRIVMSG", "alice", "\x01PING 12345\x01"}, 6309, "329 bob ping"},
        {8, {"bob", "PRIVMSG", "#test", "\x01VERSION please\x01"}, 6308, "328 bob #test version please"},
        {9, {"alice", "JOIN", "#new"}, 6310, "330 #new"},
        {11, {"carl", "JOIN", "#test"}, 6310, "332 carl #test"},
        {13, {"carl", "PART", "#test", "later"}, 6311, "334 carl #test (later)"},
        {13, {"carl", "PART", "#test", "carl"}, 6311, "334 carl #test"},
        {15, {"bob", "KICK", "#test", "carol", "go away"}, 6312, "336 bob carol #test (go away)"},
        {14, {"eve", "KICK", "#test", "alice", "out"}, 6312, "335 eve #test (out)"},
        {17, {"carl", "NICK", "carla"}, 6313, "338 carl carla"},
        {17, {"alice", "NICK", "alicia"}, 6313, "337 alicia"},
        {18, {"dan", "INVITE", "alice", "#zz"}, 6314, "339 dan #zz"},
        {19, {"srv", "001", "alice"}, 6315, "340 TestNet alice"},
        {20, {"srv", "ERROR", "x"}, 6316, "342 alice TestNet"},
        {34, {"bob", "MODE", "#test", "+m"}, 6322, "357 bob #test"},
        {39, {"bob", "QUIT", "bye"}, 6324, "365 bob (bye)"},
        {40, {"bob", "TOPIC", "#test", "new topic"}, 6325, "367 bob #test new topic"},
        {40, {"bob", "TOPIC", "#test", ""}, 6325, "368 bob #test"},
        {43, {"srv", "305", "alice"}, 6326, "370"},
        {99, {"srv", "x"}, 0, "<none>"},
    };
    for (const auto &c : cases) {
        Line l(c.words, &fx.conn);
        // Starts at a value that no event returns, so a heading that was never set would show up
        // as a failure.
        int heading = -1;
        EXPECT_EQ(text_of(c.type, l, nullptr, nullptr, &heading), c.text) << c.type;
        EXPECT_EQ(heading, c.heading) << c.type;
    }
    // The away message in brackets; no network: the server's address.
    buf_copy(fx.conn.away_text, "lunch");
    Line away({"srv", "306", "alice"}, &fx.conn);
    EXPECT_EQ(text_of(42, away), "369 (lunch)");
    fx.conn.network[0] = 0;
    Line logon({"srv", "001", "alice"}, &fx.conn);
    EXPECT_EQ(text_of(19, logon), "341 irc.example alice");
    // The topic shown on joining needs the window's topic.
    Line topic({"srv", "332", "alice", "#test", "the topic"}, &fx.conn);
    EXPECT_EQ(text_of(41, topic), "<none>");
    buf_copy(chan->topic, "the topic");
    EXPECT_EQ(text_of(41, topic), "366 #test the topic");
}

TEST_F(EventTips, DccChatEndedBeforeConnectingAndHighlightsAsWritten)
{
    DccChatSession *chat = dcc_chat_create();
    ASSERT_TRUE(chat);
    buf_copy(chat->nick, "carol");
    EventExtra extra{};
    extra.dcc = chat;
    Line none({""}, &fx.conn);
    int heading = 0;
    EXPECT_EQ(text_of(25, none, &extra, nullptr, &heading), "348 carol");
    EXPECT_EQ(heading, 6319);
    EXPECT_EQ(tip_event_switch(25, nullptr, nullptr), 18);
    dcc_records_free_all();
    // The extra record still holds the old pointer. The session has to be looked up among the live
    // ones before it is read, or freed memory would end up in the tip.
    EXPECT_EQ(text_of(25, none, &extra), "<none>");   // the record is gone

    EventExtra rule{};
    // Text that looks like printf directives must appear as written. Used as a format string, it
    // would read arguments that do not exist.
    rule.text = "50% %s %d";
    rule.matched = "Nick";
    EXPECT_EQ(text_of(50, none, &rule), "#test: 50% %s %d");
    rule.text = "";
    EXPECT_EQ(text_of(50, none, &rule), "#test: matched 'Nick'");
}

TEST_F(EventTips, ModeChangesMakeOneTextPerKind)
{
    Line l({"bob", "MODE", "#test", "+oobbb", "carol", "dave", "*!*@m1", "*!*@m2", "*!*@m3"}, &fx.conn);
    // A change carries its mode letter as a number: positive when set, negative when taken away.
    // The "m" belongs to neither of the two kinds and adds no text.
    for (auto change : std::vector<std::pair<const char *, int>>{
             {"carol", 'o'}, {"dave", 'o'}, {"*!*@m1", 'b'}, {"*!*@m2", 'b'}, {"*!*@m3", 'b'}, {"x", 'm'}})
        l.line.mode_changes = list_append(l.line.mode_changes, change.first, change.second);
    EXPECT_EQ(tip_show_event(&l.line, 36, nullptr, nullptr, chan->hwnd), 1);
    // Both kinds' texts, in the order they first occur (one tip: they merge).
    ASSERT_EQ(tip_count(), 1);
    // Ops are listed by nick, while several bans are only counted: string 361 with the number 3.
    // The single removed ban below uses string 362 without a count.
    EXPECT_STREQ(tip_list->text, "360 bob #test ops carol, dave\r\n\x0f\x0f" "360 bob #test bans 361 3");
    tips_close_all();
    list_free(&l.line.mode_changes);
    l.line.mode_changes = list_append(nullptr, "*!*@m1", -'b');
    tip_show_event(&l.line, 36, nullptr, nullptr, chan->hwnd);
    ASSERT_EQ(tip_count(), 1);
    EXPECT_STREQ(tip_list->text, "360 bob #test un-bans 362");
    list_free(&l.line.mode_changes);
}

TEST_F(EventTips, ANotifySummaryIsSplitBeforeItPassesTheLimit)
{
    std::vector<NotifyEntry> entries(400);
    NotifyEntry *head = nullptr;
    for (size_t i = 0; i < entries.size(); i++) {
        NotifyEntry &e = entries[i];
        std::snprintf(e.text, sizeof e.text, "nick%03zu_with_a_long_name!*@*", i);
        // The first 300 are all online, and of the last hundred only the even ones, which makes
        // 350. With a comma and a blank they take 26 characters each, about 9100 in all. Two tips
        // of 4150 hold only 8300, so a third is needed.
        e.online = i % 2 == 0 || i < 300;
        e.next = i + 1 < entries.size() ? &entries[i + 1] : nullptr;
    }
    head = &entries[0];
    fx.conn.notify_list = head;
    EXPECT_EQ(tip_show_event(nullptr, 44, &fx.conn, nullptr, nullptr), 1);
    // The entries live in this test's vector, so the connection must let go of them before the
    // vector is destroyed.
    fx.conn.notify_list = nullptr;
    // 350 nicks of 24 characters: three tips, none over the limit.
    ASSERT_EQ(tip_count(), 3);
    for (TipRecord *t = tip_list; t; t = t->next) {
        EXPECT_LE(std::strlen(t->text), 4150u);
        EXPECT_EQ(std::string(t->text).rfind("372 nick", 0), 0u) << t->text;
        // Only the nick goes into the tip; the address mask from the "!" on is cut off.
        EXPECT_EQ(std::strchr(t->text, '!'), nullptr);
    }
    std::string all = std::string(tip_list->text) + tip_list->next->text + tip_list->next->next->text;
    EXPECT_NE(all.find("nick000_with_a_long_name, nick001_with_a_long_name"), std::string::npos);
    EXPECT_NE(all.find("nick398_with_a_long_name"), std::string::npos);
    // Number 399 is odd and above 300, so it is offline and must not be listed.
    EXPECT_EQ(all.find("nick399_"), std::string::npos);
    tips_close_all();
    // None online.
    tip_show_event(nullptr, 44, &fx.conn, nullptr, nullptr);
    ASSERT_EQ(tip_count(), 1);
    EXPECT_STREQ(tip_list->text, "371");
}

TEST_F(EventTips, NoTipWithTheProgramInFrontOrItsWindowActive)
{
    Line l({"bob", "PRIVMSG", "alice", "hi there"}, &fx.conn);
    Window *query = fx.make(WIN_KIND_QUERY, 1, "bob");
    rec.fg_state = 1;
    EXPECT_EQ(tip_show_event(&l.line, 3, nullptr, nullptr, query->hwnd), 0);
    rec.fg_state = 2;
    rec.fg = query->hwnd;
    EXPECT_EQ(tip_show_event(&l.line, 3, nullptr, nullptr, query->hwnd), 0);
    // State 2 with a window in rec.fg holds back tips for that window alone, so the channel still
    // gets one while the query is active. State 1 holds back the query's tip although no window is
    // named.
    EXPECT_EQ(tip_show_event(&l.line, 3, nullptr, nullptr, chan->hwnd), 1);
    rec.fg_state = 0;
    EXPECT_EQ(tip_show_event(&l.line, 3, nullptr, nullptr, query->hwnd), 1);
    ASSERT_EQ(tip_count(), 2);
    EXPECT_STREQ(tip_list->next->name, "message");
    EXPECT_STREQ(tip_list->next->title, "6303");
    EXPECT_STREQ(tip_list->next->subtitle, "TestNet");
    EXPECT_EQ(tip_list->next->total, 10000);
    // An invalid connection gives nothing.
    ServerConnection stranger{};
    // This connection was never registered anywhere. The event is dropped even though the window
    // passed along is a live one.
    Line other({"bob", "PRIVMSG", "alice", "x"}, &stranger);
    EXPECT_EQ(tip_show_event(&other.line, 3, nullptr, nullptr, query->hwnd), 0);
}

// /tip and /tips through their handler; the words as the executor splits them.
int run_tip(HWND window, std::vector<std::string> words, int show = 1)
{
    // The words are taken by value, so a handler that writes into them changes only this copy. The
    // closing null marks the end of the list for the handler.
    std::vector<char *> w;
    for (auto &word : words)
        w.push_back(&word[0]);
    w.push_back(nullptr);
    CommandContext cmd{};
    cmd.window = window;
    cmd.words = w.data();
    cmd.show = show;
    return cmd_tip(&cmd);
}

TEST_F(Tips, SlashTipsSwitchesAndSlashTipSelectsAndChanges)
{
    // The rows build on each other: "maybe" is not understood and leaves the switch as "off" put
    // it, and "ON" shows that case does not matter.
    const struct {
        std::vector<std::string> words;
        int on;   // the switch after it
    } tips_cases[] = {
        {{"tips"}, 1}, {{"tips", "off"}, 0}, {{"tips", "maybe"}, 0}, {{"tips", "ON"}, 1},
    };
    for (const auto &c : tips_cases) {
        EXPECT_EQ(run_tip(status->hwnd, c.words), 1);
        EXPECT_EQ(tip_options[TIPOPT_ON], c.on) << c.words.back();
    }

    ASSERT_EQ(make("one", "first"), 1);
    ASSERT_EQ(make("two", "second"), 2);
    // Both switches: closing wins. A number of 0 or less is the first tip.
    EXPECT_EQ(run_tip(status->hwnd, {"tip", "-tc", "two", "new"}), 1);
    EXPECT_EQ(tip_count(), 1);
    // The number 2 became free when the first "two" closed and is given out again, so a tip's
    // number identifies it only while it is open.
    ASSERT_EQ(make("two", "second"), 2);
    // Empty words are skipped and the others joined with one blank. Three \x0f in a row shrink to
    // one, so typed text cannot contain the pair that separates merged texts.
    EXPECT_EQ(run_tip(status->hwnd, {"tip", "-t", "0", "a", "\x0f\x0f\x0f" "b", "", "c"}), 1);
    EXPECT_STREQ(tip_list->text, "a \x0f" "b c");
    // Nothing but blanks keeps the text; no switch changes nothing.
    EXPECT_EQ(run_tip(status->hwnd, {"tip", "-t", "TWO", " ", ""}), 1);
    EXPECT_EQ(run_tip(status->hwnd, {"tip", "two", "other"}), 1);
    EXPECT_STREQ(tip_list->next->text, "second");
    // A countdown under way keeps going.
    tip_list->remaining = 4000;
    EXPECT_EQ(run_tip(status->hwnd, {"tip", "-t", "1", "longer", "text", "now"}), 1);
    // Changing the text does not restart the clock, so a script that keeps updating a tip cannot
    // hold it open that way.
    EXPECT_EQ(tip_list->remaining, 4000);
    // Missing and unknown tips are errors; nothing closes.
    EXPECT_EQ(run_tip(status->hwnd, {"tip", "-c"}), 0);
    EXPECT_EQ(run_tip(status->hwnd, {"tip", "-c", "three"}), 0);
    EXPECT_EQ(tip_count(), 2);
}

TEST_F(Tips, OptionsLoadFromTheSettingsFile)
{
    // The line has 23 of the 24 fields. The missing last one takes its default of 1, and the 2 and
    // 100 before it are brought to 5 and 60, the same limits as when the text is parsed directly.
    fx.write_ini("[tipopts]\noptions=1,0,0,0,0,0,0,0,0,0,1,0,0,0,1,0,1,0,0,0,0,2,100\n");
    tips_load_options();
    EXPECT_EQ(tip_options[TIPOPT_MAXIMUM], 5);
    EXPECT_EQ(tip_options[TIPOPT_DELAY], 60);
    EXPECT_EQ(tip_options[10], 1);
    EXPECT_EQ(tip_options[TIPOPT_FULLSCREEN], 1);
}

}  // namespace
