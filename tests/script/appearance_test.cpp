// /strip, /color, /timestamp, /titlebar, /setlayer, /log and /background typed into a status,
// channel or custom window, with the window effects and the picture services recorded.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/attention_record.h"
#include "core/files.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/trace.h"
#include "display/background.h"
#include "display/colour.h"
#include "display/log_fixture.h"
#include "media/barbg.h"
#include "media/services.h"
#include "net/services.h"
#include "script/appearance.h"
#include "script/records.h"
#include "script/script_fixture.h"
#include "script/services.h"
#include "app/services.h"
#include "win/window.h"

namespace appearance_test {

int appearance_strings(int, int id, char *out, int size)
{
    // The number in brackets identifies the message in an expected text, while the %s places are
    // left for the caller to fill.
    static const struct {
        int id;
        const char *text;
    } texts[] = {
        {2201, "* /%s: insufficient parameters"}, {2202, "* /%s: file not found"},
        {2206, "* /%s: invalid parameters"},      {2210, "* /%s: invalid window"},
        {714, "[714] %s"},   {834, "[834] %s %s"}, {835, "[835] %s"}, {836, "[836] %s"},
        {837, "[837] %s"},   {848, "[848] %s"},    {946, "[946]"},    {947, "[947]"},
        {948, "bold"},       {949, "underline"},   {950, "reverse"},  {951, "colour"},
        {952, "[952] %s"},   {953, "[953] %s"},    {954, "[954]"},    {955, "[955]"},
        {965, "[965] %s"},   {972, "[972] %s"},    {3703, "[3703] %s"}, {3705, "[3705] %s"},
        {3706, "[3706] %s"},
    };
    for (const auto &t : texts)
        if (t.id == id) {
            snprintf(out, (size_t)size, "%s", t.text);
            return (int)strlen(out);
        }
    // An id missing from the table comes out as its bare number, so an unexpected message shows up
    // in a failed comparison instead of as an empty line.
    snprintf(out, (size_t)size, "[%d]", id);
    return (int)strlen(out);
}

// The window is kept beside the text because several commands choose where their report goes, and
// the tests check that choice too.
struct Printed {
    HWND window;
    std::string text;
};
// The recorders installed by the fixture are lambdas without captures, so what they record has to
// live at namespace scope. run() empties both lists before each command.
std::vector<Printed> printed;
std::vector<std::string> ops;
// An invented handle with no window behind it. It is just compared and written into the records,
// which works because the operations that would use it are replaced.
HWND const FRAME = (HWND)(intptr_t)0x7ff00900;

// Says yes for whichever window is asked about, and the marks function below does nothing, so the
// log switch can run without real menus.
int appearance_has_menu(Window *)
{
    return 1;
}
void appearance_marks(Window *, int, int, int, int) {}
const LogSwitchSeam appearance_menu_seam = {appearance_has_menu, appearance_marks};

std::vector<std::string> texts_printed()
{
    std::vector<std::string> out;
    for (const auto &p : printed)
        out.push_back(p.text);
    return out;
}

using script_test::notes_of;

struct Appearance : ::testing::Test, LogFixture {
    ExactScreen screen;
    // Taken by the member initialiser, before the constructor body replaces the entries, so the
    // destructor restores the real operations.
    AppearanceOps saved_ops = appearance_ops;
    char saved_title[BUF_PATH], saved_stamp[BUF_NAME], saved_logstamp[BUF_NAME];
    Window *status, *chan, *query, *custom, *list, *urls;

    Appearance()
    {
        script_test::reset();
        res_set_string_loader(appearance_strings);
        printed.clear();
        ops.clear();
        trace_calls_clear();
        trace_notes_clear();
        buf_copy(saved_title, settings_app_title);
        buf_copy(saved_stamp, settings_timestamp_format);
        buf_copy(saved_logstamp, settings_logstamp_format);
        // The colour argument is dropped, so a test compares the text and the window but not the
        // colour of a report.
        script_print = [](HWND w, const char *t, uint32_t) { printed.push_back({w, t}); };
        log_switch_set_seam(&appearance_menu_seam);
        appearance_ops.frame = [] { return FRAME; };
        appearance_ops.set_title = [](HWND w, const char *t) {
            ops.push_back("title " + std::to_string((intptr_t)w) + " " + t);
        };
        // Records the title as it stands at the moment of the call. An expected "frame away" thus
        // also shows that the setting was changed before the caption was refreshed.
        appearance_ops.update_frame_title = [] { ops.push_back(std::string("frame ") + settings_app_title); };
        appearance_ops.set_alpha = [](HWND w, int alpha) {
            ops.push_back("alpha " + std::to_string((intptr_t)w) + " " + std::to_string(alpha));
            return 1;
        };
        // With these channel prefixes a name such as #closed counts as a channel even when no
        // window of that name is open, which the tests of stored keys rely on.
        strcpy(windows.conn.chantypes_text, "#&");
        status = named(WIN_KIND_STATUS, 0, "Status Window");
        windows.conn.status_window = status->hwnd;
        chan = named(WIN_KIND_CHANNEL, 0, "#test");
        query = named(WIN_KIND_QUERY, 1, "bob");
        custom = named(WIN_KIND_CUSTOM, 0, "@w");
        // Same kind as @w but with subtype 1. The background tests use the difference: @w takes a
        // picture and @l is refused as an invalid window.
        list = named(WIN_KIND_CUSTOM, 1, "@l");
        urls = named(WIN_KIND_URLS, 0, "URL List");
    }
    ~Appearance() override
    {
        appearance_ops = saved_ops;
        log_switch_set_seam(nullptr);
        buf_copy(settings_app_title, saved_title);
        buf_copy(settings_timestamp_format, saved_stamp);
        buf_copy(settings_logstamp_format, saved_logstamp);
        // script_print is a global, so the lambda that fills the list is replaced by one that
        // prints into the window, now with the colour passed on.
        script_print = [](HWND w, const char *t, uint32_t c) { win_print_line(w, t, c); };
        // Entries a test added came from calloc, so free matches them. The next pointer is read
        // before its entry is released.
        while (flash_list) {
            FlashEntry *next = flash_list->next;
            free(flash_list);
            flash_list = next;
        }
    }
    Window *named(int kind, int subtype, const char *name)
    {
        Window *w = windows.make(kind, subtype);
        strcpy(w->name, name);
        return w;
    }
    // Clears both records first, so a check sees the effects of this one command. The result is
    // the command's own: the tests expect 1 for a command that was carried out and 0 for one
    // refused. Without a window the command is typed into the status window.
    int run(const char *text, Window *in = nullptr)
    {
        printed.clear();
        ops.clear();
        return script_run_command(in ? in->hwnd : status->hwnd, text, nullptr, 0, nullptr, nullptr, &windows.conn);
    }
    std::string id(const Window *w) { return std::to_string((intptr_t)w->hwnd); }
    // Creates a file that exists but holds two bytes. That is enough where a seam replaces the
    // loading; where none does, the same file serves as a picture that fails to load.
    std::string picture(const char *name)
    {
        settings.t.write(name, "BM");
        return settings.t.folder + name;
    }
};

// ---- /strip ---------------------------------------------------------------------------------

TEST_F(Appearance, StripReadsSignsAndLettersInOrder)
{
    // The bits are bold 1, underline 2, reverse 4 and colour 8. The words build a new value from
    // zero, starting with an implied plus: "+bu-b" goes 1, 3, 2, and the old 5 plays no part.
    // Letters without a meaning are skipped, so "+c-x+rq" gives 8 + 4 = 12, and taking reverse
    // away twice in "+rc-rr" leaves 8.
    const struct {
        const char *line;
        int flags;
        const char *shown;
    } cases[] = {
        {"/strip +bu-b", 2, "[947] underline"},
        {"/strip -burc", 0, "[946]"},
        {"/strip burc", 15, "[947] bold, underline, reverse, colour"},
        {"/strip +c-x+rq", 12, "[947] reverse, colour"},
        {"/strip +b +c", 9, "[947] bold, colour"},
        {"/strip +rc-rr", 8, "[947] colour"},
    };
    for (const auto &c : cases) {
        // A value other than zero before each row, so flags that were carried over from the old
        // setting would show in the result.
        option_set(OPT_STRIP_FLAGS, 5);
        EXPECT_EQ(run(c.line), 1) << c.line;
        EXPECT_EQ(option_get(OPT_STRIP_FLAGS), c.flags) << c.line;
        EXPECT_EQ(texts_printed(), std::vector<std::string>{c.shown}) << c.line;
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].window, status->hwnd);
    }
    // The choice is on disk at once.
    EXPECT_EQ(std::to_string(option_get(OPT_STRIP_FLAGS)),
              [&] {
                  // The option sits in the comma-separated list under n5. Cutting 24 leading
                  // fields leaves the twenty-fifth at the front, and the return takes the text up
                  // to its comma.
                  std::string v = settings.get("options", "n5");
                  for (int i = 0; i < 24; i++)
                      v = v.substr(v.find(',') + 1);
                  return v.substr(0, v.find(','));
              }());
}

TEST_F(Appearance, StripWithoutWordsOnlyReportsAndTheDotKeepsItQuiet)
{
    option_set(OPT_STRIP_FLAGS, 2);
    EXPECT_EQ(run("/strip"), 1);
    EXPECT_EQ(option_get(OPT_STRIP_FLAGS), 2);
    EXPECT_EQ(texts_printed(), std::vector<std::string>{"[947] underline"});
    // The new word replaces the stored 2 instead of adding to it, hence 8 and not 10.
    EXPECT_EQ(run("/.strip +c"), 1);
    EXPECT_EQ(option_get(OPT_STRIP_FLAGS), 8);
    EXPECT_TRUE(printed.empty());
}

// ---- /color ---------------------------------------------------------------------------------

TEST_F(Appearance, ColorSetsAndRestoresAPaletteEntryAndTheCurrentSchemeFollows)
{
    colour_load_all();
    // The name goes in empty and comes back filled with the scheme that matches the current
    // colours; the scheme test reads it afterwards to switch back.
    char name[BUF_NAME] = "";
    ASSERT_NE(colour_scheme_find(colour_schemes, name, 1), nullptr);
    const COLORREF original = colour_palette[4];
    EXPECT_EQ(run("/color 4 16711680"), 1);
    EXPECT_EQ(colour_palette[4], (COLORREF)0xFF0000);
    TextLine *current = colour_scheme_find(colour_schemes, name, 1);
    ASSERT_NE(current, nullptr);
    // Changing one entry is also written into the current scheme's palette text, and the next
    // check finds the same number in the settings file. Otherwise selecting that scheme again
    // would bring the old colour back.
    EXPECT_NE(std::string(current->text2).find("16711680"), std::string::npos) << current->text2;
    EXPECT_NE(settings.file().find("16711680"), std::string::npos);

    EXPECT_EQ(run("/color -r 4"), 1);
    EXPECT_EQ(colour_palette[4], original);
    EXPECT_EQ(colour_palette[4], colour_default_rgb(4));

    // Beyond the colour bytes and the 32-bit range: white, never a wrapped value.
    EXPECT_EQ(run("/color 5 99999999999"), 1);
    // Cut to its low 24 bits, 99999999999 would give 0x76E7FF, a colour nobody asked for; the
    // expected value shows that the number is limited instead.
    EXPECT_EQ(colour_palette[5], (COLORREF)0xFFFFFF);
}

TEST_F(Appearance, ColorSetsAnItemByQuotedNameOrPrefix)
{
    colour_load_all();
    const int action = colour_item_find("Action text");
    ASSERT_GE(action, 0);
    // The name contains a space, so it is quoted to stay one argument. Further down, "action"
    // alone is enough as a prefix, case does not matter, and a run of spaces inside the quotes
    // counts as one.
    EXPECT_EQ(run("/color \"Action text\" 6"), 1);
    EXPECT_EQ(colour_items[action].current, 6);
    EXPECT_EQ(run("/color action 9"), 1);
    EXPECT_EQ(colour_items[action].current, 9);
    EXPECT_EQ(run("/colour \"action   text\"   3"), 1);
    EXPECT_EQ(colour_items[action].current, 3);
    char name[BUF_NAME] = "";
    TextLine *current = colour_scheme_find(colour_schemes, name, 1);
    ASSERT_NE(current, nullptr);
    // The scheme's index list: the name, then one index per item in order.
    std::string t = current->text;
    // Removes action + 1 fields: the scheme's name and the indexes of the items before this one.
    // For item 2 that is the name, item 0 and item 1, so the item's own index comes to the front.
    for (int i = 0; i <= action; i++)
        t = t.substr(t.find(',') + 1);
    EXPECT_EQ(t.substr(0, t.find(',')), "3");
}

TEST_F(Appearance, ColorErrorsChangeNothing)
{
    colour_load_all();
    const COLORREF before = colour_palette[0];
    // A missing value and a wrong one give different messages. Palette indexes stop at 15, so 16
    // is refused both as the entry to change and as the colour of an item. A quote that is not
    // closed counts as a missing argument, as does -r without an index.
    const struct {
        const char *line;
        const char *error;
    } cases[] = {
        {"/color", "* /color: insufficient parameters"},
        {"/color 16 0", "* /color: invalid parameters"},
        {"/color -1 0", "* /color: insufficient parameters"},  // a switch word, then index 0 alone
        {"/color 0", "* /color: insufficient parameters"},
        {"/color 0 blue", "* /color: invalid parameters"},
        {"/color nosuch 6", "* /color: invalid parameters"},
        {"/color action 16", "* /color: invalid parameters"},
        {"/color action", "* /color: insufficient parameters"},
        {"/color \"action", "* /color: insufficient parameters"},
        {"/color -r", "* /color: insufficient parameters"},
        {"/color -s nosuch", "* /color: invalid parameters"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.line), 0) << c.line;
        EXPECT_EQ(texts_printed(), std::vector<std::string>{c.error}) << c.line;
    }
    EXPECT_EQ(colour_palette[0], before);
}

TEST_F(Appearance, ColorSchemeIsFoundAndApplied)
{
    colour_load_all();
    char name[BUF_NAME] = "";
    TextLine *first = colour_scheme_find(colour_schemes, name, 1);
    ASSERT_NE(first, nullptr);
    // A second scheme with palette 1 changed.
    colour_palette[1] = 0x123456;
    // The new scheme captures the palette as it is now, with entry 1 changed, so it has to be
    // built before the default is put back below.
    TextLine *other = colour_scheme_from_current("Other Scheme", 1);
    ASSERT_NE(other, nullptr);
    colour_schemes = colour_schemes_sort(list_splice(colour_schemes, nullptr, other));
    // With entry 1 back at its default, the 0x123456 checked after the command can have come just
    // from applying the scheme.
    colour_palette[1] = colour_default_rgb(1);
    EXPECT_EQ(run("/color -s \"other scheme\""), 1);
    EXPECT_EQ(colour_palette[1], (COLORREF)0x123456);
    char now[BUF_NAME] = "";
    // The lookup by current colours must now name the new scheme, which shows that the whole
    // scheme is in force and not just one entry.
    colour_scheme_find(colour_schemes, now, 1);
    EXPECT_STREQ(now, "Other Scheme");
    const std::string back = "/color -s " + std::string(name);
    EXPECT_EQ(run(back.c_str()), 1);
    EXPECT_EQ(colour_palette[1], colour_default_rgb(1));
}

// ---- /timestamp -----------------------------------------------------------------------------

TEST_F(Appearance, TimestampFormats)
{
    EXPECT_EQ(run("/timestamp -f HH:nn:ss"), 1);
    EXPECT_STREQ(settings_timestamp_format, "HH:nn:ss");
    EXPECT_EQ(texts_printed(), std::vector<std::string>{"[965] HH:nn:ss"});
    EXPECT_EQ(settings.get("text", "timestamp"), "HH:nn:ss");
    // Without a format the built-in "[HH:nn]" comes back. The report goes to the window the
    // command was typed in.
    EXPECT_EQ(run("/timestamp -f", chan), 1);
    EXPECT_STREQ(settings_timestamp_format, "[HH:nn]");
    EXPECT_EQ(printed[0].window, chan->hwnd);
    // With g the log's format changes instead of the display's, and s sends the report to the
    // status window although the command came from the channel. The two spaces in the format
    // arrive as one.
    EXPECT_EQ(run("/timestamp -gs <HH>  x", chan), 1);
    EXPECT_STREQ(settings_logstamp_format, "<HH> x");
    EXPECT_EQ(settings.get("text", "logstamp"), "<HH> x");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].window, status->hwnd);
    EXPECT_EQ(printed[0].text, "[972] <HH> x");
    std::string long_format(400, 'H');
    EXPECT_EQ(run(("/timestamp -f " + long_format).c_str()), 1);
    // A format of 400 characters is cut to 256, not refused: the command still returns 1.
    EXPECT_EQ(strlen(settings_timestamp_format), 256u);
}

TEST_F(Appearance, TimestampGlobalSwitch)
{
    option_set(OPT_TIMESTAMP_DEFAULT, 0);
    EXPECT_EQ(run("/timestamp on"), 1);
    EXPECT_EQ(option_get(OPT_TIMESTAMP_DEFAULT), 1);
    EXPECT_EQ(texts_printed(), std::vector<std::string>{"[954]"});
    // A word that is neither on nor off leaves the switch alone and reports its present state,
    // just as the bare command does.
    EXPECT_EQ(run("/timestamp maybe"), 1);
    EXPECT_EQ(option_get(OPT_TIMESTAMP_DEFAULT), 1);
    EXPECT_EQ(texts_printed(), std::vector<std::string>{"[954]"});
    EXPECT_EQ(run("/timestamp OFF"), 1);
    EXPECT_EQ(option_get(OPT_TIMESTAMP_DEFAULT), 0);
    EXPECT_EQ(texts_printed(), std::vector<std::string>{"[955]"});
    EXPECT_EQ(run("/timestamp"), 1);
    EXPECT_EQ(texts_printed(), std::vector<std::string>{"[955]"});
}

TEST_F(Appearance, TimestampOfAClosedWindowIsItsKey)
{
    option_set(OPT_TIMESTAMP_DEFAULT, 1);
    // No window of this name is open, so the choice is stored under its name in the [timestamp]
    // section, ready to be looked up later.
    EXPECT_EQ(run("/timestamp on #closed"), 1);
    EXPECT_EQ(settings.get("timestamp", "#closed"), "on");
    EXPECT_EQ(texts_printed(), std::vector<std::string>{"[952] #closed"});
    EXPECT_EQ(run("/timestamp off #closed"), 1);
    EXPECT_EQ(settings.get("timestamp", "#closed"), "off");
    EXPECT_EQ(texts_printed(), std::vector<std::string>{"[953] #closed"});
    // Default deletes the key instead of writing a value. The message then tells what applies from
    // now on, here the global option.
    EXPECT_EQ(run("/timestamp default #closed"), 1);
    EXPECT_EQ(settings.file().find("#closed"), std::string::npos);
    EXPECT_EQ(texts_printed(), std::vector<std::string>{"[952] #closed"});  // the global option is on
    // With a window name, an unknown word is accepted without a report and writes no key, unlike
    // the global form, which reports its state.
    EXPECT_EQ(run("/timestamp sometimes #closed"), 1);
    EXPECT_EQ(settings.file().find("#closed"), std::string::npos);
    EXPECT_TRUE(printed.empty());
}

TEST_F(Appearance, TimestampOfOpenWindows)
{
    option_set(OPT_TIMESTAMP_DEFAULT, 0);
    EXPECT_EQ(run("/timestamp on #test"), 1);
    // The window's field takes 1 for on, 0 for off and 2 for following the global option.
    EXPECT_EQ(chan->timestampOption, 1);
    EXPECT_EQ(settings.get("timestamp", "#test"), "on");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].window, chan->hwnd);
    EXPECT_EQ(printed[0].text, "[952] #test");

    EXPECT_EQ(run("/timestamp -a off", query), 1);
    EXPECT_EQ(query->timestampOption, 0);
    EXPECT_EQ(texts_printed(), std::vector<std::string>{"[953] bob"});
    EXPECT_EQ(run("/timestamp -s on", query), 1);
    EXPECT_EQ(status->timestampOption, 1);
    EXPECT_EQ(printed[0].window, status->hwnd);

    // A custom window has no time-stamp items: nothing changes.
    custom->timestampOption = 2;
    EXPECT_EQ(run("/timestamp -a on", custom), 1);
    EXPECT_EQ(custom->timestampOption, 2);
    EXPECT_TRUE(printed.empty());
    // No status window listed: result 0 and no message.
    windows.conn.status_window = nullptr;
    EXPECT_EQ(run("/timestamp -s on", chan), 0);
    EXPECT_TRUE(printed.empty());
    // The status window is put back before the next command, which has to reach it again.
    windows.conn.status_window = status->hwnd;

    EXPECT_EQ(run("/timestamp -e default"), 1);
    for (Window *w : {status, chan, query})
        EXPECT_EQ(w->timestampOption, 2) << w->name;
    EXPECT_EQ(custom->timestampOption, 2);
    // Three reports for status, channel and query: the custom windows and the URL list are passed
    // over. Each says off because the global option they now follow is 0.
    EXPECT_EQ(printed.size(), 3u);
    for (const auto &p : printed)
        EXPECT_EQ(p.text.substr(0, 5), "[953]");
}

// ---- /titlebar and /setlayer ----------------------------------------------------------------

TEST_F(Appearance, TitlebarOfTheFrame)
{
    EXPECT_EQ(run("/titlebar away"), 1);
    EXPECT_STREQ(settings_app_title, "away");
    // The new text is stored, the frame refreshed and the settings key written by the one command.
    EXPECT_EQ(ops, std::vector<std::string>{"frame away"});
    EXPECT_EQ(settings.get("text", "aptitle"), "away");
    EXPECT_EQ(run("/titlebar -m gone for lunch"), 1);
    EXPECT_STREQ(settings_app_title, "gone for lunch");
    EXPECT_EQ(run("/titlebar"), 1);
    EXPECT_STREQ(settings_app_title, "");
    EXPECT_EQ(ops, std::vector<std::string>{"frame "});

    // While the frame flashes its caption alternates: the text waits for the next turn.
    AttentionRecord attention;
    // calloc leaves the remaining fields zero, including the link to a next entry, so the list has
    // exactly one element. The fixture's destructor frees it.
    FlashEntry *flash = (FlashEntry *)calloc(1, sizeof(FlashEntry));
    flash->window = FRAME;
    flash_list = flash;
    EXPECT_EQ(run("/titlebar back"), 1);
    EXPECT_STREQ(settings_app_title, "back");
    EXPECT_TRUE(ops.empty());
}

TEST_F(Appearance, TitlebarOfAWindow)
{
    // The literal is split because a hex escape takes all the hex digits that follow: in one
    // piece, the 4 would become part of \x03. Bold and colour codes, together with the colour
    // numbers 4,5, are removed from the caption, and the window's name is put in front.
    EXPECT_EQ(run("/titlebar @w hi \x02there\x03" "4,5!"), 1);
    EXPECT_EQ(ops, std::vector<std::string>{"title " + id(custom) + " @w hi there!"});
    // With the flag set, the caption drops the @ of the name. The target is still found, here with
    // a capital letter.
    custom->hideAtSign = 1;
    EXPECT_EQ(run("/titlebar @W"), 1);
    EXPECT_EQ(ops, std::vector<std::string>{"title " + id(custom) + " w"});
    EXPECT_EQ(run("/titlebar @none x"), 0);
    EXPECT_EQ(texts_printed(), std::vector<std::string>{"* /titlebar: invalid window"});
    EXPECT_TRUE(ops.empty());
}

TEST_F(Appearance, SetlayerTargetsAndValues)
{
    // Gives the window a numeric id, so that "@4321" can find it without its name.
    custom->id = 4321;
    // Reading stops at the first character that is not a digit, so "300x" is 300 and "abc" is 0.
    // Negative values become 0, while large ones are passed on without a limit of 255, up to
    // INT_MAX when the number overflows. An empty op means that no window was touched, which still
    // counts as success.
    const struct {
        const char *line;
        std::string op;
    } cases[] = {
        {"/setlayer 128", "alpha " + std::to_string((intptr_t)FRAME) + " 128"},
        {"/setlayer 255", "alpha " + std::to_string((intptr_t)FRAME) + " 255"},
        {"/setlayer 300x", "alpha " + std::to_string((intptr_t)FRAME) + " 300"},
        {"/setlayer -5", "alpha " + std::to_string((intptr_t)FRAME) + " 0"},
        {"/setlayer 99999999999999999999", "alpha " + std::to_string((intptr_t)FRAME) + " " + std::to_string(INT_MAX)},
        {"/setlayer abc", "alpha " + std::to_string((intptr_t)FRAME) + " 0"},
        {"/setlayer 100 #test", "alpha " + id(chan) + " 100"},
        {"/setlayer 100 @4321", "alpha " + id(custom) + " 100"},
        {"/setlayer 100 \x0f\x0f", ""},
        {"/setlayer 128 #nosuch", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.line), 1) << c.line;
        EXPECT_EQ(ops, c.op.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.op}) << c.line;
    }
    EXPECT_EQ(run("/setlayer"), 0);
    EXPECT_EQ(texts_printed(), std::vector<std::string>{"* /setlayer: insufficient parameters"});
}

// ---- /log -----------------------------------------------------------------------------------

TEST_F(Appearance, LogOfAClosedWindowIsItsKey)
{
    // For a closed window the typed extension is replaced by .log, and a bare name is put under
    // logs. The name "sub\x.txt" below already has a folder and keeps it.
    EXPECT_EQ(run("/log on #closed -f \"my log.txt\""), 1);
    EXPECT_EQ(settings.get("logging", "#closed"), "logs\\my log.log");
    EXPECT_EQ(texts_printed(), std::vector<std::string>{"[834] #closed logs\\my log.log"});
    EXPECT_EQ(run("/log on #closed"), 1);
    EXPECT_EQ(settings.get("logging", "#closed"), "logs\\#closed.log");
    EXPECT_EQ(run("/log on #closed -F sub\\x.txt"), 1);
    EXPECT_EQ(settings.get("logging", "#closed"), "sub\\x.log");
    EXPECT_EQ(run("/log off #closed"), 1);
    EXPECT_EQ(settings.get("logging", "#closed"), "off");
    EXPECT_EQ(texts_printed(), std::vector<std::string>{"[835] #closed"});
    EXPECT_EQ(run("/log DEFAULT #closed"), 1);
    EXPECT_EQ(settings.file().find("#closed"), std::string::npos);
    EXPECT_EQ(texts_printed(), std::vector<std::string>{"[848] #closed"});
    // A file name that is a device never becomes a log file.
    EXPECT_EQ(run("/log on #dev -f con"), 1);
    // The last letter of the device name is replaced, so opening the stored path opens a file and
    // not the console.
    EXPECT_EQ(settings.get("logging", "#dev"), "logs\\co_.log");
}

TEST_F(Appearance, LogErrors)
{
    // The URL list cannot be logged, whether it is the window the command was typed in or the one
    // named; the name works here without quotes despite its space.
    const struct {
        const char *line;
        Window *in;
        const char *error;
    } cases[] = {
        {"/log maybe", nullptr, "* /log: invalid parameters"},
        {"/log on", urls, "* /log: invalid window"},
        {"/log", urls, "* /log: invalid window"},
        {"/log off URL List", nullptr, "* /log: invalid window"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.line, c.in), 0) << c.line;
        EXPECT_EQ(texts_printed(), std::vector<std::string>{c.error}) << c.line;
    }
    // No section at all, which shows that the refused commands wrote nothing before they failed.
    EXPECT_EQ(settings.file().find("[logging]"), std::string::npos);
}

TEST_F(Appearance, LogOfOpenWindows)
{
    // The kind's automatic log is off at first, so the bare /log reports [837], not logging; after
    // the log is switched on the same command reports [836].
    option_set(OPT_AUTOLOG_CHANNELS, 0);
    EXPECT_EQ(run("/log", chan), 1);
    EXPECT_EQ(texts_printed(), std::vector<std::string>{"[837] #test"});
    EXPECT_EQ(run("/log on #test"), 1);
    EXPECT_EQ(chan->logOn, 1);
    EXPECT_EQ(settings.get("logging", "#test"), "logs\\#test.log");
    EXPECT_EQ(run("/log", chan), 1);
    EXPECT_EQ(texts_printed(), std::vector<std::string>{"[836] #test"});
    // On again with another file: the old log ends first.
    EXPECT_EQ(run("/log on -f other.txt", chan), 1);
    EXPECT_EQ(chan->logOn, 1);
    // The running log's base name is the full path in the settings folder and keeps the typed
    // extension.
    EXPECT_EQ(std::string(chan->logBaseName), settings.t.folder + "other.txt");
    EXPECT_EQ(run("/log off #test"), 1);
    EXPECT_EQ(chan->logOn, 0);
    EXPECT_EQ(settings.get("logging", "#test"), "off");
    // Default: the kind's choice, and the window's own key goes.
    option_set(OPT_AUTOLOG_CHANNELS, 1);
    EXPECT_EQ(run("/log default #test"), 1);
    // The kind's option was set to 1 just before, so following the default starts the log again,
    // although the command before it had stopped it.
    EXPECT_EQ(chan->logOn, 1);
    EXPECT_EQ(settings.get("logging", "#test"), "");
    EXPECT_EQ(run("/log off", custom), 1);
    EXPECT_EQ(settings.get("logging", "@w"), "off");
}

TEST_F(Appearance, LogFindsADccChatByNick)
{
    Window *chat = named(WIN_KIND_QUERY, 3, "=carol");
    // The session is a local object, put into the global list just for the one command. The list
    // is restored straight afterwards, so no pointer to it outlives the test.
    DccChatSession session{};
    strcpy(session.nick, "Carol");
    session.hwnd = chat->hwnd;
    DccChatSession *saved = dcc_chats;
    dcc_chats = &session;
    // The window is called =carol, so the plain nick matches through the chat session, regardless
    // of case. The key is still written under the window's own name.
    EXPECT_EQ(run("/log off carol"), 1);
    dcc_chats = saved;
    EXPECT_EQ(settings.get("logging", "=carol"), "off");
    EXPECT_EQ(chat->logOn, 0);
}

// ---- /background ----------------------------------------------------------------------------

// The bars' window system: every picture but "bad.bmp" loads as 16x16, each bar is 300x24.
std::vector<std::string> bar_seam_calls;
HBITMAP bar_seam_load(const char *path)
{
    // Recorded before the outcome is decided, so a failed load leaves its trace as well.
    bar_seam_calls.push_back(std::string("load ") + path);
    return strstr(path, "bad.bmp") ? nullptr : (HBITMAP)(intptr_t)0x5100;
}
int bar_seam_size(HBITMAP, int *w, int *h)
{
    *w = *h = 16;
    return 1;
}
// A handle different from the loaded one, so the picture and its tiled copy cannot be taken for
// each other. Both are invented, which is why the destroy function does nothing.
HBITMAP bar_seam_tile(HBITMAP, int, int, int, int)
{
    return (HBITMAP)(intptr_t)0x5200;
}
void bar_seam_destroy(HBITMAP) {}
int bar_seam_client(HWND, int *w, int *h)
{
    *w = 300;
    *h = 24;
    return 1;
}
void bar_seam_repaint(HWND w)
{
    bar_seam_calls.push_back("repaint " + std::to_string((intptr_t)w));
}
const BarBackgroundSeam bar_test_seam = {bar_seam_load,    bar_seam_size,   bar_seam_tile,
                                         bar_seam_destroy, bar_seam_client, bar_seam_repaint};

TEST_F(Appearance, BackgroundOfBars)
{
    std::string pic = picture("pic.bmp");
    BarBackground *records[] = {&bar_background_toolbar, &bar_background_toolbuttons, &bar_background_switchbar,
                                &bar_background_treebar};
    BarBackground saved[4];
    for (int i = 0; i < 4; i++) {
        // The four bar records are globals. Each is copied whole before its handle and pictures
        // are replaced, and copied back at the end.
        saved[i] = *records[i];
        // The handles run from 0x7100 in the order of the array, so the switchbar, third in the
        // list, is 0x7102. The repaint check below expects that number.
        records[i]->hwnd = (HWND)(intptr_t)(0x7100 + i);
        records[i]->picture = records[i]->tiled = nullptr;
    }
    bar_background_set_seam(&bar_test_seam);
    const struct {
        const char *line;
        const char *bar;
    } cases[] = {
        {"/background -l pic.bmp", "toolbar"},
        {"/background -el pic.bmp", "toolbar"},
        {"/background -u \"pic.bmp\"", "toolbuttons"},
        {"/background -h pic.bmp", "switchbar"},
        {"/background -tb pic.bmp", "treebar"},
    };
    for (const auto &c : cases) {
        bar_seam_calls.clear();
        // Emptied first, because two rows write the toolbar key; the value found afterwards must
        // come from this row's command.
        settings.put("background", c.bar, "");
        EXPECT_EQ(run(c.line), 1) << c.line;
        EXPECT_EQ(bar_seam_calls.at(0), "load " + pic) << c.line;
        // The loader receives the full path, while the setting keeps the name relative to the
        // settings folder.
        EXPECT_EQ(settings.get("background", c.bar), "pic.bmp") << c.line;
    }
    bar_seam_calls.clear();
    EXPECT_EQ(run("/background -xh"), 1);
    EXPECT_EQ(settings.get("background", "switchbar"), "");
    // The list holds the repaint alone: taking a picture away deletes the key and redraws the bar
    // without loading anything.
    EXPECT_EQ(bar_seam_calls, std::vector<std::string>{"repaint " + std::to_string(0x7102)});

    // These mistakes are found before a load is attempted, so the list of calls stays empty.
    const struct {
        const char *line;
        std::string error;
    } errors[] = {
        {"/background -l", "* /background: insufficient parameters"},
        {"/background -l missing.bmp", "* /background: file not found '" + settings.t.folder + "missing.bmp'"},
        {"/background -l \"pic.bmp", "* /background: invalid parameters"},
    };
    for (const auto &c : errors) {
        bar_seam_calls.clear();
        EXPECT_EQ(run(c.line), 0) << c.line;
        EXPECT_EQ(texts_printed(), std::vector<std::string>{c.error}) << c.line;
        EXPECT_TRUE(bar_seam_calls.empty()) << c.line;
    }
    // A picture that does not load: error 6, and the toolbar keeps its picture and key.
    std::string bad = picture("bad.bmp");
    EXPECT_EQ(run("/background -l bad.bmp"), 0);
    EXPECT_EQ(texts_printed(), std::vector<std::string>{"[714] " + bad});
    EXPECT_EQ(settings.get("background", "toolbar"), "pic.bmp");
    // The new picture is tried before the old one is given up, so a failed load leaves both the
    // record and its key as they were.
    EXPECT_EQ(bar_background_toolbar.file, pic);
    bar_background_set_seam(nullptr);
    for (int i = 0; i < 4; i++)
        *records[i] = saved[i];
}

TEST_F(Appearance, BackgroundOfClosedWindowsIsStoredUnderTheirKeys)
{
    picture("pic.bmp");
    // The number after the comma is the drawing method: 0 without a letter, 1 for p, 2 for n, 3
    // for r and 4 for t; "-tr" gives 3. With e the kind's shared key is written, chosen for a name
    // without a window by its prefix: #x goes to wchannel and carol to wquery. No picture, or an
    // x, removes the key even when a file name follows.
    const struct {
        const char *line;
        const char *key;
        const char *value;
    } cases[] = {
        {"/background #closed pic.bmp", "#closed", "pic.bmp,0"},
        {"/background -tr #closed pic.bmp", "#closed", "pic.bmp,3"},
        {"/background -pf \"#closed\" pic.bmp", "#closed", "pic.bmp,1"},
        {"/background -x #closed pic.bmp", "#closed", ""},
        {"/background -e #x pic.bmp", "wchannel", "pic.bmp,0"},
        {"/background -en carol pic.bmp", "wquery", "pic.bmp,2"},
        {"/background -d pic.bmp", "wmessage", "pic.bmp,0"},
        {"/background -gt pic.bmp", "wfinger", "pic.bmp,4"},
        {"/background -d", "wmessage", ""},
        {"/background #gone", "#gone", ""},
    };
    for (const auto &c : cases) {
        // An old value in place shows that a row really replaced or removed it; on an empty key a
        // removal would prove nothing.
        settings.put("background", c.key, "old,1");
        EXPECT_EQ(run(c.line), 1) << c.line;
        EXPECT_EQ(settings.get("background", c.key), c.value) << c.line;
        EXPECT_TRUE(printed.empty()) << c.line;
    }
    // A picture outside the settings folder keeps its full path.
    EXPECT_EQ(run("/background #far /elsewhere/p.bmp"), 1);
    const std::string &folder = settings.t.folder;
    // A path that starts with a slash has no drive, so the one of the settings folder is expected
    // in front of it. The value is empty when that folder has no drive letter.
    const std::string drive = folder.size() > 1 && folder[1] == ':' ? folder.substr(0, 2) : "";
    EXPECT_EQ(settings.get("background", "#far"), drive + "\\elsewhere\\p.bmp,0");
    EXPECT_EQ(settings.file().find("gone"), std::string::npos);
}

// Pictures load when their file exists; what is drawn is recorded.
std::vector<std::string> drawn;
HBITMAP appearance_bg_load(Window *, const char *path)
{
    // The handle is invented; what counts is that the path handed over names an existing file, so
    // a wrongly built path fails here.
    return file_exists(path, FILE_EXISTS_FILE) ? (HBITMAP)(intptr_t)0x7ff00b01 : nullptr;
}
void appearance_bg_free(Window *w)
{
    // Clears the handles without deleting them, since they were invented by the load function
    // above.
    w->bgBitmap = w->pictureBitmap = nullptr;
}
void appearance_bg_render(Window *w, int)
{
    drawn.push_back(std::string("render ") + w->name + " " + std::to_string(w->bgMode));
}
void appearance_bg_repaint(Window *w)
{
    drawn.push_back(std::string("repaint ") + w->name);
}
void appearance_bg_marks(Window *w, int method, int follows)
{
    drawn.push_back(std::string("marks ") + w->name + " " + std::to_string(method) + " " + std::to_string(follows));
}
const BackgroundSeam appearance_bg_seam = {appearance_bg_load, appearance_bg_free, appearance_bg_render,
                                           appearance_bg_repaint, appearance_bg_marks};

TEST_F(Appearance, BackgroundOfAnOpenWindow)
{
    std::string pic = picture("pic.bmp");
    background_set_seam(&appearance_bg_seam);
    drawn.clear();
    // On failure the first printed message is added to the output, which tells why the command was
    // refused.
    EXPECT_EQ(run("/background #test pic.bmp"), 1) << (printed.empty() ? "" : printed[0].text);
    EXPECT_EQ(chan->bgMode, 0);
    EXPECT_EQ(std::string(chan->bgFile ? chan->bgFile : ""), pic);
    EXPECT_EQ(settings.get("background", "#test"), "pic.bmp,0");
    ASSERT_FALSE(drawn.empty());
    // The picture is drawn first and the menu marks are set last. Those marks carry method 0 and a
    // follow flag of 0, because the window has its own setting.
    EXPECT_EQ(drawn.front(), "render #test 0");
    EXPECT_EQ(drawn.back(), "marks #test 0 0");

    // The kind's default: the own key goes, "wchannel" takes the picture and is followed.
    EXPECT_EQ(run("/background -te #test pic.bmp"), 1);
    EXPECT_EQ(chan->bgMode, 4);
    EXPECT_EQ(chan->bgType, 1);
    EXPECT_EQ(settings.get("background", "#test"), "");
    EXPECT_EQ(settings.get("background", "wchannel"), "pic.bmp,4");

    // The method alone: the picture stays and the window's own key holds the method.
    drawn.clear();
    EXPECT_EQ(run("/background -r #test"), 1);
    EXPECT_EQ(chan->bgMode, 3);
    EXPECT_EQ(std::string(chan->bgFile ? chan->bgFile : ""), pic);
    // A method given for this window alone ends the following of the kind's default, so bgType
    // falls from 1 to 0, and wchannel keeps its own method 4.
    EXPECT_EQ(chan->bgType, 0);
    EXPECT_EQ(settings.get("background", "#test"), "pic.bmp,3");
    EXPECT_EQ(settings.get("background", "wchannel"), "pic.bmp,4");
    EXPECT_EQ(drawn.back(), "repaint #test");
    // With e the method goes to the kind's default and the window follows it again.
    EXPECT_EQ(run("/background -et #test"), 1);
    EXPECT_EQ(settings.get("background", "wchannel"), "pic.bmp,4");
    EXPECT_EQ(chan->bgType, 1);
    // The status window has no picture to store a method for, nor a kind default.
    EXPECT_EQ(run("/background -ecs"), 1);
    EXPECT_EQ(status->bgMode, 0);
    EXPECT_EQ(settings.get("background", "status"), "");

    // Removed with the kind's default: the own key goes and "wchannel" says none.
    EXPECT_EQ(run("/background -xe #test"), 1);
    EXPECT_EQ(chan->bgFile, nullptr);
    // After the removal the method falls back to 2.
    EXPECT_EQ(chan->bgMode, 2);
    EXPECT_EQ(settings.get("background", "#test"), "");
    EXPECT_EQ(settings.get("background", "wchannel"), "none");
    HWND saved_active = win_active;
    // The a switch works on the active window, so the custom window has to be active for this
    // command; the earlier value returns right after it.
    win_active = custom->hwnd;
    EXPECT_EQ(run("/background -a pic.bmp", custom), 1);
    win_active = saved_active;
    EXPECT_EQ(std::string(custom->bgFile ? custom->bgFile : ""), pic);
    EXPECT_EQ(settings.get("background", "@w"), "pic.bmp,0");
    // The main area is not a listed window: its key is written all the same.
    background_init_main();
    ASSERT_TRUE(background_main);
    EXPECT_EQ(run("/background -mt pic.bmp"), 1);
    EXPECT_EQ(settings.get("background", "@mdi"), "pic.bmp,4");
    EXPECT_EQ(background_main->bgMode, 4);
    // The picture is released while its record still exists. Then the pointer is cleared, so later
    // code cannot reach the freed record.
    background_free_picture(background_main);
    win_free_record(background_main);
    background_main = nullptr;
    // The pictures are released while the recording seam is still installed, so its free function
    // is the one that receives the invented handles.
    for (Window *w : {status, chan, query, custom})
        background_free_picture(w);
    background_set_seam(nullptr);
}

TEST_F(Appearance, BackgroundErrorsOnAnOpenWindow)
{
    // No seam is set in this test, so the two-byte file goes to the program's own loader, which
    // cannot read it. That gives [714] for a file that exists, while a missing one is reported as
    // not found.
    std::string pic = picture("pic.bmp");
    const struct {
        const char *line;
        std::string error;
    } cases[] = {
        {"/background", "* /background: insufficient parameters"},
        {"/background #test", "* /background: insufficient parameters"},
        {"/background #test missing.bmp", "* /background: file not found '" + settings.t.folder + "missing.bmp'"},
        {"/background #test pic.bmp", "[714] " + pic},
        {"/background @l pic.bmp", "* /background: invalid window"},
        {"/background \"URL List\" pic.bmp", "* /background: invalid window"},
        {"/background \"#test", "* /background: invalid parameters"},
    };
    for (const auto &c : cases) {
        // The notes are emptied for each row, so the check for background_save_setting concerns
        // this command alone.
        trace_notes_clear();
        EXPECT_EQ(run(c.line), 0) << c.line;
        EXPECT_EQ(texts_printed(), std::vector<std::string>{c.error}) << c.line;
        EXPECT_TRUE(notes_of("background_save_setting").empty()) << c.line;
    }
    // Besides the trace, the file itself is checked: no refused command has created the section.
    EXPECT_EQ(settings.file().find("[background]"), std::string::npos);
}

}  // namespace appearance_test
