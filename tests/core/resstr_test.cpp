/*
 * Checks the string lookup, the error and event sounds, the help launcher and the window caption
 * without real resources, speakers or viewers. Fakes stand in for the system functions: the
 * recorders turn calls into lines of a log, and the tests compare that log, order included, with
 * the calls they expect. The fakes are plain functions that read globals, so the fixtures set
 * those globals afresh in SetUp and take their loader or seam out again in TearDown by passing
 * null.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/hooks.h"
#include "core/resstr.h"
#include "core/settings_folder.h"
#include "core/trace.h"
#include "core/text.h"
#include "core/temp_name.h"

namespace fs = std::filesystem;

namespace {

// Two string sources: the language module and the program.
std::map<int, std::string> language_texts;
std::map<int, std::string> program_texts;

// Returns the number of characters written, 0 for an unknown id. At most size - 1 characters are
// copied so that the ending zero still fits: a three-letter text with size 2 gives n = 1, one
// letter and the zero.
int table_loader(int source, int id, char *out, int size)
{
    const std::map<int, std::string> &table = source == 0 ? language_texts : program_texts;
    auto it = table.find(id);
    if (it == table.end()) return 0;
    int n = (int)it->second.size() < size - 1 ? (int)it->second.size() : size - 1;
    memcpy(out, it->second.data(), n);
    out[n] = 0;
    return n;
}

class ResStringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        language_texts.clear();
        // The loader reads both maps at the moment of the call, so a test may change them between
        // two lookups.
        program_texts = {{101, "one"}, {102, "two"}, {613, "Help"}};
        res_set_string_loader(table_loader);
    }
    void TearDown() override { res_set_string_loader(nullptr); }
};

TEST_F(ResStringTest, FiveRotatingBuffersThenTheFirstAgain)
{
    std::vector<char *> got;
    // A null buffer asks for one of the shared ones. Later checks compare with got[0] only, so it
    // does not matter where in the rotation the test starts.
    for (int i = 0; i < 5; i++) got.push_back(res_string(101, nullptr));
    for (int i = 0; i < 5; i++)
        for (int j = i + 1; j < 5; j++) EXPECT_NE(got[i], got[j]);
    for (char *p : got) EXPECT_STREQ(p, "one");
    char *sixth = res_string(102, nullptr);
    EXPECT_EQ(sixth, got[0]);
    EXPECT_STREQ(got[0], "two");  // the first result is overwritten
    EXPECT_STREQ(got[1], "one");
}

TEST_F(ResStringTest, LanguageModuleFirstThenTheProgram)
{
    language_texts = {{613, "Hilfe"}};
    char out[BUF_LINE];
    // A caller that brings its own buffer gets that same pointer back.
    EXPECT_EQ(res_string(613, out), out);
    EXPECT_STREQ(out, "Hilfe");
    EXPECT_STREQ(res_string(101, nullptr), "one");
    language_texts[101] = "";  // an empty text there counts as missing
    EXPECT_STREQ(res_string(101, nullptr), "one");
}

// Message texts are formats: a translation is taken only when it asks for the arguments the
// program's own text asks for, so a stray '%' never reads an argument that is not there.
TEST_F(ResStringTest, ATranslationThatAsksForOtherArgumentsGivesWayToTheProgramsText)
{
    // Widths and "%%" take no argument, so "%5d Nutzer, 100%%" still matches "%d users". A missing
    // "%s", a "%d" in place of "%s", a "%d" for "%lld", a "%n", a numbered "%1$d" and a lone '%'
    // at the end all lose to the program's text. "100% sicher" loses too, because "% s" is a
    // conversion with a space flag and would ask for a string.
    const struct {
        const char *own;
        const char *translated;
        const char *taken;
    } cases[] = {
        {"%s joined %s", "%s ist %s beigetreten", "%s ist %s beigetreten"},
        {"%s joined %s", "%s ist beigetreten", "%s joined %s"},
        {"%s joined %s", "%d ist %s beigetreten", "%s joined %s"},
        {"%d users", "%5d Nutzer, 100%%", "%5d Nutzer, 100%%"},
        {"%d users", "%d Nutzer %n", "%d users"},
        {"%d users", "%d Nutzer, 100%", "%d users"},
        {"%d users", "%1$d Nutzer", "%d users"},
        {"%lld bytes", "%d Bytes", "%lld bytes"},
        {"Help", "Hilfe 100% sicher", "Help"},
        {"Help", "Hilfe", "Hilfe"},
        {"%.*s!", "%.*s?", "%.*s?"},
    };
    for (const auto &c : cases) {
        program_texts[700] = c.own;
        language_texts[700] = c.translated;
        EXPECT_STREQ(c.taken, res_string(700, nullptr)) << c.translated;
    }
    // A text only the language module has is taken while it asks for nothing.
    program_texts.erase(700);
    // With no text of the program to compare against, a translation holding "%s" gives an empty
    // text instead of a format that nobody supplies arguments for.
    language_texts[700] = "nur hier";
    EXPECT_STREQ("nur hier", res_string(700, nullptr));
    language_texts[700] = "nur %s hier";
    EXPECT_STREQ("", res_string(700, nullptr));
    // Formatted, the rejected translation reads only the arguments given.
    program_texts[700] = "%s left";
    // Only "bob" is passed. Used as the format, this text would read a second string and then
    // write through a pointer for "%n", neither of which was given.
    language_texts[700] = "%s hat %s %n verlassen";
    char out[BUF_LINE];
    res_format(out, 700, "bob");
    EXPECT_STREQ("bob left", out);
}

TEST_F(ResStringTest, MissingIdGivesEmptyText)
{
    char out[BUF_LINE];
    // The filler makes sure that the zeros found below were written by the call. Ten of them show
    // that it clears more than the first byte.
    memset(out, 'x', sizeof out);
    EXPECT_EQ(res_string(9999, out), out);
    for (int i = 0; i < 10; i++) EXPECT_EQ(out[i], 0) << i;
    char *r = res_string(101, nullptr);
    EXPECT_STREQ(res_string(9999, nullptr), "");
    EXPECT_STREQ(r, "one");  // a missing id does not touch the other buffers
}

TEST_F(ResStringTest, LongTextsStopAtTheLineCapacity)
{
    program_texts[700] = std::string(5000, 'a');
    char *r = res_string(700, nullptr);
    EXPECT_EQ(strlen(r), (size_t)BUF_LINE_CAP);
}

TEST_F(ResStringTest, NoSourceAtAllGivesEmptyText)
{
    // This loader answers 0 for both sources, the same answer table_loader gives for an unknown
    // id.
    res_set_string_loader([](int, int, char *, int) { return 0; });
    EXPECT_STREQ(res_string(101, nullptr), "");
}

// ---- Sounds ----

std::vector<std::string> sound_log;
// Only the address matters: fake_wave itself stands for the error sound and fake_wave + 1 for the
// click, which is how rec_play tells them apart.
const char fake_wave[] = "RIFF";
int wave_lookups = 0;
bool wave_available = true;

void rec_system()
{
    sound_log.push_back("system");
}
void rec_speaker()
{
    sound_log.push_back("speaker");
}
// Counts failed lookups as well as successful ones, so a test can see whether a found wave is kept
// or asked for again.
const void *rec_find(int id)
{
    wave_lookups++;
    return wave_available ? fake_wave + (id == RES_WAVE_CLICK ? 1 : 0) : nullptr;
}
int rec_play(const void *wave)
{
    sound_log.push_back(wave == fake_wave ? "wave 60" : "wave 62");
    return 1;
}
// The answer 77 differs from the timer id on purpose of the check: the log shows the series being
// stopped with "kill 121", by its id and not by this value.
uintptr_t rec_set_timer(unsigned id, unsigned ms)
{
    sound_log.push_back("set " + std::to_string(id) + " " + std::to_string(ms));
    return 77;
}
void rec_kill_timer(unsigned id)
{
    sound_log.push_back("kill " + std::to_string(id));
}
// The entries are matched by position, so their order has to follow the fields of SoundSeam.
const SoundSeam recording_sounds = {rec_system, rec_speaker, rec_find, rec_play, rec_set_timer, rec_kill_timer};

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        options_reset_defaults();
        sound_log.clear();
        wave_lookups = 0;
        wave_available = true;
        sound_beep_timer = 0;
        sound_beep_remaining = 0;
        // A wave kept from an earlier test would be played without calling rec_find, and
        // wave_lookups would come out too low.
        sound_reset_cache();
        sound_set_seam(&recording_sounds);
    }
    void TearDown() override
    {
        sound_set_seam(nullptr);
        // Drops the pointer into fake_wave after the recorders are gone, so that later code looks
        // up its own sound.
        sound_reset_cache();
        sound_beep_timer = 0;
        options_reset_defaults();
    }
};

TEST_F(SoundTest, ErrorSignalByModeAndOptions)
{
    // Mode 0 follows the sounds switch, mode 1 signals even with it off, and 2 and -1 stay silent
    // even with it on. Among the kinds of signal the speaker goes before the built-in wave, and
    // the system sound is what is left when neither is chosen.
    struct Case {
        int mode, sounds_on, builtin, speaker;
        const char *heard;  // "" for silence
    } cases[] = {
        {2, 1, 0, 0, ""},  {-1, 1, 0, 0, ""},         {0, 0, 0, 0, ""},        {0, 1, 0, 0, "system"},
        {1, 0, 0, 0, "system"}, {1, 0, 0, 1, "speaker"}, {1, 0, 1, 1, "speaker"}, {1, 0, 1, 0, "wave 60"},
        {0, 1, 1, 0, "wave 60"},
    };
    for (const Case &c : cases) {
        sound_log.clear();
        option_set(OPT_BEEP_ON, c.sounds_on);
        option_set(OPT_BEEP_BUILTIN_SOUND, c.builtin);
        option_set(OPT_BEEP_PC_SPEAKER, c.speaker);
        sound_error_beep(c.mode);
        std::string heard = sound_log.empty() ? "" : sound_log[0];
        EXPECT_EQ(heard, c.heard) << "mode " << c.mode << " on " << c.sounds_on << " builtin " << c.builtin
                                  << " speaker " << c.speaker;
        // One call gives one signal at most; the kinds are alternatives and are not played
        // together.
        EXPECT_LE(sound_log.size(), 1u);
    }
}

TEST_F(SoundTest, BuiltInSoundIsLookedUpOnceAndRetriedWhenMissing)
{
    option_set(OPT_BEEP_BUILTIN_SOUND, 1);
    option_set(OPT_BEEP_PC_SPEAKER, 0);
    wave_available = false;
    sound_error_beep(1);
    sound_error_beep(1);
    EXPECT_EQ(sound_log, (std::vector<std::string>{"system", "system"}));  // falls back to the system sound
    // A failed lookup is not remembered, so both calls asked. The next call makes the third lookup
    // and finds the wave, and the one after it plays without asking.
    EXPECT_EQ(wave_lookups, 2);
    wave_available = true;
    sound_error_beep(1);
    sound_error_beep(1);
    EXPECT_EQ(wave_lookups, 3);  // found once, then kept
    EXPECT_EQ(sound_log.back(), "wave 60");
}

TEST_F(SoundTest, ClickNeedsBothSwitchesAndIsSilentWithoutItsSound)
{
    // Unlike the error signal, a click without its wave does not fall back to the system sound.
    struct Case {
        int sounds_on, click;
        bool available;
        const char *heard;
    } cases[] = {{1, 1, true, "wave 62"}, {0, 1, true, ""}, {1, 0, true, ""}, {1, 1, false, ""}};
    for (const Case &c : cases) {
        sound_log.clear();
        // The first case finds the wave. Without this reset the last case would still play it
        // although wave_available is false.
        sound_reset_cache();
        wave_available = c.available;
        option_set(OPT_BEEP_ON, c.sounds_on);
        option_set(OPT_CLICK_SOUND, c.click);
        sound_play_builtin();
        EXPECT_EQ(sound_log.empty() ? "" : sound_log[0], std::string(c.heard));
        EXPECT_LE(sound_log.size(), 1u);
    }
}

TEST_F(SoundTest, EventBeepSeriesCountsDownOnTheTimer)
{
    option_set(OPT_EVENT_BEEP_COUNT, 2);
    option_set(OPT_EVENT_BEEP_DELAY, 150);
    option_set(OPT_BEEP_BUILTIN_SOUND, 0);
    option_set(OPT_BEEP_PC_SPEAKER, 0);
    // Op 0 starts a series if sounds are on, op 1 starts one regardless, and op 2 is the timer's
    // tick.
    sound_event_beep(0);
    EXPECT_EQ(sound_log, (std::vector<std::string>{"set 121 150"}));  // no beep before the first tick
    // The count was taken when the series started, so 9 has no effect on it. The op 1 that follows
    // sets no second timer either.
    option_set(OPT_EVENT_BEEP_COUNT, 9);
    sound_event_beep(1);  // a running series keeps its count
    sound_event_beep(2);
    sound_event_beep(2);
    sound_event_beep(2);  // spent: nothing more
    EXPECT_EQ(sound_log, (std::vector<std::string>{"set 121 150", "system", "system", "kill 121"}));
    EXPECT_EQ(sound_beep_timer, 0u);
}

TEST_F(SoundTest, EventBeepSwitchesAndStops)
{
    option_set(OPT_BEEP_ON, 0);
    sound_event_beep(0);
    EXPECT_TRUE(sound_log.empty());  // sounds off: op 0 starts nothing
    sound_event_beep(1);
    EXPECT_EQ(sound_log.size(), 1u);
    sound_event_beep(7);  // any other op stops
    EXPECT_EQ(sound_log.back(), "kill 121");
    EXPECT_EQ(sound_beep_timer, 0u);

    option_set(OPT_EVENT_BEEP_COUNT, 0);
    sound_log.clear();
    sound_event_beep(1);
    sound_event_beep(2);  // count 0: the first tick stops without a beep
    EXPECT_EQ(sound_log, (std::vector<std::string>{"set 121 " + std::to_string(option_get(OPT_EVENT_BEEP_DELAY)),
                                                   "kill 121"}));
}

// ---- Help ----

std::vector<std::string> help_log;
int html_available = 1;

// The answer tells help_open whether the viewer is there. A null keyword is logged as "-" and an
// empty one as nothing, so the two can be told apart.
int rec_html(const char *file, int op, int context, const char *keyword)
{
    help_log.push_back("html " + std::string(file) + " " + std::to_string(op) + " " + std::to_string(context) + " " +
                       (keyword ? keyword : "-"));
    return html_available;
}
void rec_winhelp(const char *file, int op, int context, const char *keyword)
{
    help_log.push_back("winhelp " + std::string(file) + " " + std::to_string(op) + " " + std::to_string(context) +
                       " " + (keyword ? keyword : "-"));
}
const HelpSeam recording_help = {rec_html, rec_winhelp};

// The warnings core asks of the program while it lives, noted instead of shown.
struct AskWarnings {
    // The hook is a plain function pointer, so the lambda below cannot capture the object and
    // finds its list through this static. Only one object may live at a time, because the
    // destructor leaves null here and not an outer object's list.
    static std::vector<std::string> *&now()
    {
        static std::vector<std::string> *p = nullptr;
        return p;
    }
    std::vector<std::string> asks;
    // Initialized before the constructor's body replaces the hook, so it holds the earlier one.
    void (*saved)(const char *, const char *) = core_hooks.ask_warning;
    AskWarnings()
    {
        now() = &asks;
        core_hooks.ask_warning = [](const char *title, const char *prompt) {
            now()->push_back(std::string(title) + "\t" + prompt);
        };
    }
    ~AskWarnings()
    {
        core_hooks.ask_warning = saved;
        now() = nullptr;
    }
    // A copy would put the hook back a second time, while now() still pointed at the first
    // object's list.
    AskWarnings(const AskWarnings &) = delete;
    AskWarnings &operator=(const AskWarnings &) = delete;
};

struct HelpFixture : ::testing::Test {
    fs::path root;
    char saved[BUF_PATH];
    void SetUp() override
    {
        root = fs::temp_directory_path() / temp_unique_name("help");
        fs::create_directories(root);
        buf_copy(saved, settings_folder);
        // Joining with an empty name leaves a separator at the end, which the expected paths rely
        // on when they append a file name directly.
        buf_copy(settings_folder, (root / "").string().c_str());
        help_log.clear();
        html_available = 1;
        help_set_seam(&recording_help);
        trace_calls_clear();
    }
    void TearDown() override
    {
        help_set_seam(nullptr);
        buf_copy(settings_folder, saved);
        std::error_code ec;
        // The error code overload does not throw, so a file still held open cannot turn the
        // cleanup into a failure.
        fs::remove_all(root, ec);
    }
    std::string folder() { return settings_folder; }
};

TEST_F(HelpFixture, RelativeHelpFilesLiveInTheSettingsFolder)
{
    // Not a ".chm": never checked for existence, handed to the older viewer.
    help_open("guide.hlp", nullptr, -1);
    // A keyword gives op 2, a context number op 1, and context -1 without a keyword op 0. A
    // missing keyword reaches the viewer as an empty text, not as null.
    help_open("guide.hlp", "nick", 0);
    help_open("guide.hlp", nullptr, 42);
    std::string f = folder() + "guide.hlp";
    EXPECT_EQ(help_log, (std::vector<std::string>{"winhelp " + f + " 0 -1 ", "winhelp " + f + " 2 0 nick",
                                                  "winhelp " + f + " 1 42 "}));
}

TEST_F(HelpFixture, MissingChmIsReportedAndNotOpened)
{
    AskWarnings runs;
    help_open("gone.chm", "x", 0);
    EXPECT_TRUE(help_log.empty());
    EXPECT_EQ(runs.asks.size(), 1u);
}

TEST_F(HelpFixture, ChmKeywordSearchOpensTheContentsFirst)
{
    std::ofstream(root / "quib.chm") << "x";
    std::string f = folder() + "quib.chm";
    // Both a null and an empty file name stand for quib.chm in the settings folder.
    help_open(nullptr, "join", 0);
    help_open("", nullptr, 7);
    EXPECT_EQ(help_log, (std::vector<std::string>{"html " + f + " 0 0 -", "html " + f + " 2 0 join",
                                                  "html " + f + " 1 7 "}));
    // Without the viewer nothing more is tried.
    help_log.clear();
    html_available = 0;
    AskWarnings runs;
    help_open(nullptr, "join", 0);
    // The call that opens the contents answered 0, so the keyword search is not sent after it.
    EXPECT_EQ(help_log.size(), 1u);
    EXPECT_TRUE(runs.asks.empty());
}

TEST(MainTitle, CaptionFromTheTitleText)
{
    struct Case {
        const char *title;
        const char *caption;
    } cases[] = {
        {"\x02My\x02 title", "Quib My title"},
        {"", "Quib"},
        {nullptr, "Quib"},
        {"\x03" "4,12red\x0f\x1f\x16", "Quib red"},
    };
    // Bold, colour, underline and reverse codes are dropped, the colour numbers "4,12" along with
    // theirs. An empty or null title gives the bare name with no space after it.
    for (const Case &c : cases) {
        char out[BUF_LINE];
        EXPECT_STREQ(mainwin_title_text(c.title, out), c.caption);
    }
}

}  // namespace
