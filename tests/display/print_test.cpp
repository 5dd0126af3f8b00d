#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "core/colour_code.h"
#include "app/frame.h"
#include "support/attention_record.h"
#include "core/options.h"
#include "core/utf8.h"
#include "display/colour.h"
#include "display/log.h"
#include "display/display_fixture.h"
#include "display/logical_lines.h"
#include "display/marker.h"
#include "core/resstr.h"
#include "display/language_options.h"
#include "dialogs/highlight.h"
#include "dialogs/services.h"

namespace {

struct PrintFixture : ::testing::Test {
    FakeDisplay display;
    TestWindows tw;
    char saved_sep[BUF_NAME];
    int saved_buffer = option_get(OPT_BUFFER_LINES);
    int saved_stamp = option_get(OPT_TIMESTAMP_DEFAULT);

    PrintFixture()
    {
        buf_copy(saved_sep, settings_line_separator);
        buf_copy(settings_line_separator, "-");
        print_opts_reset();
        fast_text = 0;
        display.in_background = 0;  // no marker unless a test asks for one
    }
    ~PrintFixture() override
    {
        buf_copy(settings_line_separator, saved_sep);
        option_set(OPT_BUFFER_LINES, saved_buffer);
        option_set(OPT_TIMESTAMP_DEFAULT, saved_stamp);
        print_opts_reset();
        fast_text = 0;
    }
    void add(Window *w, const std::string &text, uint32_t colour = 1)
    {
        char buf[BUF_LINE * 2];
        buf_copy(buf, sizeof buf, text.c_str());
        win_add_line(w->hwnd, buf, colour);
    }
};

TEST_F(PrintFixture, FixedWrapColumnMakesHardBreaksWithOneLineId)
{
    Window *w = tw.make(WIN_KIND_CHANNEL);
    print_opts.wrap_column = 10;
    add(w, "abcdefghijklmno");
    EXPECT_EQ(line_texts(w), (std::vector<std::string>{"abcdefghi", "jklmno"}));
    EXPECT_EQ(w->lines->num1, w->lines->next->num1);
    EXPECT_EQ(w->lines->num1, last_line_id);
    EXPECT_EQ(w->lines->num2, 10);
    EXPECT_EQ(w->lineCount, 2);

    // 4150 never wraps.
    print_opts.wrap_column = 4150;
    add(w, std::string(4150, 'x'));
    EXPECT_EQ(w->lineCount, 3);
    EXPECT_EQ(std::strlen(w->lines->prev->text), 4150u);

    // Negative: wrap by width, and every piece takes a new id.
    print_opts.wrap_column = -1;
    add(w, std::string(100, 'y'));
    ASSERT_GE(w->lineCount, 5);
    EXPECT_NE(w->lines->prev->num1, w->lines->prev->prev->num1);
    EXPECT_EQ(w->lines->prev->num2, 0);
}

TEST_F(PrintFixture, IndentedContinuationsRejoinToTheOriginal)
{
    Window *w = tw.make(WIN_KIND_CHANNEL);
    std::string text = "the quick brown fox jumps over the lazy dog and runs far away";
    print_opts.wrap_column = 10;
    print_opts.indent = 2;
    add(w, text);
    std::vector<std::string> pieces = line_texts(w);
    ASSERT_GT(pieces.size(), 3u);
    for (size_t i = 1; i < pieces.size(); i++) {
        EXPECT_EQ(pieces[i].substr(0, 2), "  ") << i;
        EXPECT_NE(pieces[i][2], ' ') << i;
        EXPECT_EQ(w->lines->next->num3, 2);
    }
    EXPECT_EQ(logical_lines(w), (std::vector<std::string>{text}));

    // Re-wrapped by width (the layout is out of date), the line comes back the same.
    for (TextLine *n = w->lines; n; n = n->next)
        n->num2 = 0;
    w->textRect.right = 150;
    EXPECT_EQ(win_relayout_lines(w), 1);
    EXPECT_EQ(logical_lines(w), (std::vector<std::string>{text}));
    for (TextLine *n = w->lines; n; n = n->next)
        EXPECT_EQ(n->num4, 150);
    EXPECT_EQ(win_relayout_lines(w), 0);  // now up to date
}

TEST_F(PrintFixture, AddedLinesWrapWhenPaintedUnlessStoredWithoutLayout)
{
    // Lines added to a custom window (/aline, /iline, /loadbuf): wrapped to the width like
    // printed ones; a line stored without layout (-p) stays one piece.
    Window *w = tw.make(WIN_KIND_CUSTOM, 0, 150);
    std::string text = "the quick brown fox jumps over the lazy dog and runs far away";
    ASSERT_TRUE(linebuf_insert(w, text.c_str(), 0, 0, 0, 0, 0));
    ASSERT_TRUE(linebuf_insert(w, text.c_str(), 0, 0, 1, 0, 0));
    win_relayout_lines(w);
    EXPECT_EQ(logical_lines(w), (std::vector<std::string>{text, text}));
    EXPECT_GT(w->lineCount, 2);
    EXPECT_EQ(w->lineCount, list_count(w->lines));
    EXPECT_STREQ(w->lines->prev->text, text.c_str());
    EXPECT_NE(w->lines->prev->prev->num1, w->lines->prev->num1);
    // Wider again: the wrapped line joins up, the other stays as it is.
    w->textRect.right = 3000;
    win_relayout_lines(w);
    EXPECT_EQ(line_texts(w), (std::vector<std::string>{text, text}));
}

TEST_F(PrintFixture, IndentShrinksWhenNothingWouldFitAfterIt)
{
    Window *w = tw.make(WIN_KIND_CHANNEL);
    print_opts.wrap_column = 4;
    print_opts.indent = 5;
    add(w, "abcdefgh");
    EXPECT_EQ(logical_lines(w), (std::vector<std::string>{"abcdefgh"}));
    for (TextLine *n = w->lines->next; n; n = n->next)
        EXPECT_LT(n->num3, 5);
    print_opts.indent = 5000;  // taken as 1024
    add(w, "x");
    EXPECT_EQ(w->lines->prev->num3, PRINT_INDENT_MAX);
}

TEST_F(PrintFixture, BreaksPreferABlankInTheLastQuarter)
{
    Window *w = tw.make(WIN_KIND_CHANNEL, 0, 124);  // 12 characters
    add(w, "aaaaaaaaaa bbbbbbbbb");
    EXPECT_EQ(line_texts(w), (std::vector<std::string>{"aaaaaaaaaa ", "bbbbbbbbb"}));
    // A blank too far back is not used: hard break, one character fewer than fits.
    add(w, "aa bbbbbbbbbbbbbbbbbbb");
    EXPECT_EQ(w->lines->next->next->text, std::string("aa bbbbbbbb"));
}

// Random texts of letters, blanks, colour codes, bold and UTF-8 characters, wrapped in many
// widths: no piece ends inside a code or a character, and nothing is lost.
TEST_F(PrintFixture, PiecesNeverSplitCodesOrCharactersAndLoseNothing)
{
    std::mt19937 rng(7);
    const std::vector<std::string> atoms = {"a", "b", " ", "\x03" "4", "\x03" "12,3", "\x03", "\x02",
                                            "\xc3\xa9", "\xe2\x82\xac", "e\xcc\x81", "\x1f", "xy", "\x03" "1,"};
    for (int round = 0; round < 300; round++) {
        std::string text;
        int parts = 1 + rng() % 80;
        for (int i = 0; i < parts; i++)
            text += atoms[rng() % atoms.size()];
        Window *w = tw.make(WIN_KIND_CHANNEL, 0, 20 + rng() % 200);
        print_opts.indent = rng() % 3;
        add(w, text);
        ASSERT_EQ(logical_lines(w), (std::vector<std::string>{text})) << round;
        for (const TextLine *n = w->lines; n; n = n->next) {
            std::string piece = n->text;
            for (size_t p = 0; p < piece.size(); p++) {
                if (piece[p] != 3)
                    continue;
                int used = text_parse_colour_code(piece.c_str() + p, nullptr, nullptr, 0, 0);
                // The code's digits in the text: cut only when the next piece starts with digits it lost.
                if (p + 1 + used == piece.size() && n->next && n->next->num1 == n->num1) {
                    const char *next = n->next->text + n->next->num3;
                    bool took_more = (used < 2 && isdigit((unsigned char)next[0])) ||
                                     (used >= 1 && used < 3 && next[0] == ',' && isdigit((unsigned char)next[1]));
                    EXPECT_FALSE(took_more) << round << " piece " << piece;
                }
            }
            if (utf8_classify(text.c_str()) == 2) {
                EXPECT_NE(utf8_classify(n->text), 0) << round << " piece cut a character: " << piece;
            }
        }
        list_free(&w->lines);
        w->lineCount = 0;
    }
}

TEST_F(PrintFixture, RewrapKeepsAFullLineWithItsTimeStamp)
{
    Window *w = tw.make(WIN_KIND_STATUS, 0, 800);
    w->timestampOption = 1;
    print_opts.add_timestamp = 1;
    std::string text;
    for (int i = 0; text.size() < 4150; i++)
        text += "word" + std::to_string(i) + " ";
    text.resize(4150);
    add(w, text);
    std::vector<std::string> lines = logical_lines(w);
    ASSERT_EQ(lines.size(), 1u);
    int stamp = (int)w->lines->num6;
    ASSERT_GT(stamp, 1);
    EXPECT_EQ(lines[0].substr(stamp), text);

    // Narrower, then much wider: re-wrapping joins the whole line each time.
    for (int width : {300, 3000, 90}) {
        w->textRect.right = width;
        win_relayout_lines(w);
        lines = logical_lines(w);
        ASSERT_EQ(lines.size(), 1u) << width;
        EXPECT_EQ(lines[0].substr(stamp), text) << width;
        EXPECT_EQ(w->lines->num6, stamp);
        EXPECT_EQ(w->lineCount, list_count(w->lines));
    }
}

TEST_F(PrintFixture, StampOnlyOnTheFirstPiece)
{
    Window *w = tw.make(WIN_KIND_CHANNEL);
    w->timestampOption = 2;
    option_set(OPT_TIMESTAMP_DEFAULT, 0);
    print_opts.add_timestamp = 1;
    add(w, "plain");
    EXPECT_EQ(w->lines->num6, 0);
    option_set(OPT_TIMESTAMP_DEFAULT, 1);
    print_opts.add_timestamp = 1;
    print_opts.wrap_column = 12;
    add(w, "abcdefghijklmnopqrstuvwxyz");
    TextLine *first = w->lines->next;
    EXPECT_GT(first->num6, 0);
    EXPECT_EQ(first->text[first->num6 - 1], ' ');
    for (TextLine *n = first->next; n; n = n->next)
        EXPECT_EQ(n->num6, 0);
}

TEST_F(PrintFixture, StatusWindowSeparators)
{
    struct Case {
        const char *setting;
        std::vector<std::string> lines;
    } cases[] = {
        {"-", {"a", "-", "b", "-"}},
        {"", {"a", "b"}},
        {" ", {"a", " ", "b", " "}},
    };
    for (const Case &c : cases) {
        buf_copy(settings_line_separator, c.setting);
        Window *w = tw.make(WIN_KIND_STATUS);
        win_print_line(w->hwnd, "a", 1);
        win_print_line(w->hwnd, "b", 1);
        EXPECT_EQ(line_texts(w), c.lines) << "[" << c.setting << "]";
        if (w->lines && c.setting[0]) {
            EXPECT_EQ(w->lines->next->tag, (intptr_t)colour_ref(COLOUR_INFO));
        }
    }
    // The separator text itself right after a separator adds nothing; nor does an empty text.
    buf_copy(settings_line_separator, "-");
    Window *w = tw.make(WIN_KIND_STATUS);
    win_print_line(w->hwnd, "a", 1);
    win_print_line(w->hwnd, "-", 1);
    win_print_line(w->hwnd, "", 1);
    EXPECT_EQ(line_texts(w), (std::vector<std::string>{"a", "-"}));
}

TEST_F(PrintFixture, ListWindowsPrintIntoTheStatusWindow)
{
    Window *status = tw.make(WIN_KIND_STATUS);
    struct Case {
        int kind, subtype;
        bool redirected;
    } cases[] = {
        {WIN_KIND_CHANLIST, 0, true}, {WIN_KIND_LINKS, 0, true}, {WIN_KIND_URLS, 0, true},
        {WIN_KIND_NOTIFY, 0, true},   {WIN_KIND_DCC, 1, true},   {WIN_KIND_CUSTOM, 1, true},
        {WIN_KIND_FINGER, 0, false},  {WIN_KIND_QUERY, 1, false}, {WIN_KIND_CUSTOM, 0, false},
    };
    for (const Case &c : cases) {
        Window *w = tw.make(c.kind, c.subtype);
        int before = status->lineCount;
        add(w, "hello");
        EXPECT_EQ(status->lineCount - before, c.redirected ? 1 : 0) << c.kind;
        EXPECT_EQ(w->lineCount, c.redirected ? 0 : 1) << c.kind;
    }
}

TEST_F(PrintFixture, NothingPrintsWithoutPaneConnectionOrText)
{
    Window *w = tw.make(WIN_KIND_CHANNEL);
    print_opts.wrap_column = 10;
    add(w, "");
    EXPECT_EQ(print_opts.wrap_column, 0);  // the options are reset on every way out
    w->paneHwnd = nullptr;
    add(w, "x");
    w->paneHwnd = (HWND)1;
    ServerConnection other{};
    w->connection = &other;  // not a listed connection
    add(w, "x");
    EXPECT_EQ(w->lineCount, 0);
    win_add_line((HWND)(intptr_t)0x7ff07777, "x", 1);  // no such window
    win_add_line(w->hwnd, (const char *)nullptr, 1);
}

TEST_F(PrintFixture, LongTextIsCutInTheCallersBuffer)
{
    Window *w = tw.make(WIN_KIND_CHANNEL);
    std::string text(5000, 'z');
    char buf[6000];
    buf_copy(buf, sizeof buf, text.c_str());
    print_opts.wrap_column = 4150;
    win_add_line(w->hwnd, buf, 1);
    EXPECT_EQ(std::strlen(buf), 4150u);
    EXPECT_EQ(std::strlen(w->lines->text), 4150u);
}

TEST_F(PrintFixture, ActivityOnlyRises)
{
    struct Case {
        int current, highlighted, message, after;
    } cases[] = {
        {0, 0, 0, 3}, {0, 0, 1, 1}, {0, 1, 0, 2}, {3, 0, 0, 3}, {3, 0, 1, 1}, {3, 1, 1, 2},
        {1, 0, 0, 1}, {1, 0, 1, 1}, {1, 1, 0, 2}, {2, 0, 0, 2}, {2, 0, 1, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(activity_level_after(c.current, c.highlighted, c.message), c.after)
            << c.current << c.highlighted << c.message;

    Window *w = tw.make(WIN_KIND_CHANNEL);
    add(w, "joins");
    EXPECT_EQ(w->activity, 3);
    print_opts.message_line = 1;
    add(w, "<bob> hi");
    EXPECT_EQ(w->activity, 1);
    add(w, "more");
    EXPECT_EQ(w->activity, 1);

    Window *front = tw.make(WIN_KIND_CHANNEL);
    display.needs_attention = 0;
    print_opts.message_line = 1;
    add(front, "<bob> hi");
    EXPECT_EQ(front->activity, 0);
    print_opts.count_activity = 0;
    display.needs_attention = 1;
    add(front, "quiet");
    EXPECT_EQ(front->activity, 0);
    Window *dcc = tw.make(WIN_KIND_QUERY, 3);
    add(dcc, "chat");
    EXPECT_EQ(dcc->activity, 3);
}

TEST_F(PrintFixture, ScrolledBackViewStaysWhereItWas)
{
    Window *w = tw.make(WIN_KIND_CHANNEL);
    for (int i = 0; i < 40; i++)
        add(w, "line " + std::to_string(i));
    EXPECT_EQ(w->scrollPos, w->scrollMax);
    int paints = display.paints;
    w->scrollPos = w->scrollMax - 10;
    int pos = w->scrollPos;
    for (int i = 0; i < 5; i++)
        add(w, "new " + std::to_string(i));
    EXPECT_EQ(w->scrollPos, pos);
    EXPECT_EQ(w->scrollMax - w->scrollPos, 15);
    EXPECT_EQ(display.paints, paints);  // nothing painted while scrolled back
    w->scrollPos = w->scrollMax;
    add(w, "at the end");
    EXPECT_EQ(w->scrollPos, w->scrollMax);
    EXPECT_GT(display.paints, paints);
}

TEST_F(PrintFixture, BufferTrimsToItsSizeAndIdsWrap)
{
    option_set(OPT_BUFFER_LINES, 500);
    Window *w = tw.make(WIN_KIND_CHANNEL);
    for (int i = 0; i < 700; i++)
        add(w, "line " + std::to_string(i));
    EXPECT_EQ(w->lineCount, 500);
    EXPECT_EQ(list_count(w->lines), 500);
    EXPECT_STREQ(w->lines->text, "line 200");

    last_line_id = LINE_ID_MAX;
    add(w, "after 9000");
    EXPECT_EQ(w->lines->prev->num1, 1);
}

TEST_F(PrintFixture, FastTextInvalidatesMostLines)
{
    Window *w = tw.make(WIN_KIND_CHANNEL);
    fast_text = 1;
    for (int i = 0; i < 200; i++)
        add(w, "x");
    EXPECT_GT(display.invalidations, 100);
    EXPECT_LT(display.invalidations, 180);
    EXPECT_EQ(display.paints + display.invalidations, 200);
}

TEST_F(PrintFixture, HeldPaintsInvalidateEachWindowOnceUntilReleased)
{
    Window *a = tw.make(WIN_KIND_CHANNEL);
    Window *b = tw.make(WIN_KIND_STATUS);
    a->id = 901;  // the release finds the windows by id
    b->id = 902;
    print_hold_paints = 1;
    for (int i = 0; i < 50; i++) {
        add(a, "burst line");
        add(b, "burst line");
    }
    // Nothing is asked of the window system until the hold ends.
    EXPECT_EQ(0, display.invalidations);
    print_hold_paints = 0;
    print_release_held_paints();
    EXPECT_EQ(0, display.paints);
    EXPECT_EQ(2, display.invalidations);  // one per window, not one per line
    EXPECT_EQ(50, list_count(a->lines));
    add(a, "after the burst");
    EXPECT_EQ(1, display.paints);
}

TEST_F(PrintFixture, LogGetsTheWholeLineOnce)
{
    IniTemp folder{"printlog"};
    Window *w = tw.make(WIN_KIND_CHANNEL);
    w->logOn = 1;
    buf_copy(w->logPath, folder.path("c.log").c_str());
    const int stamp = option_get(OPT_LOG_STAMP_ON);
    option_set(OPT_LOG_STAMP_ON, 0);
    print_opts.wrap_column = 5;
    add(w, "abcdefghijklmnop");
    print_opts.no_log = 1;
    add(w, "secret");
    if (w->logFile != LOG_CLOSED)
        logf_close(w->logFile);
    w->logFile = LOG_CLOSED;
    option_set(OPT_LOG_STAMP_ON, stamp);
    EXPECT_EQ(folder.read("c.log"), "abcdefghijklmnop\r\n");
}

TEST_F(PrintFixture, ALongLineIsMeasuredAboutOnceNotOncePerPiece)
{
    Window *w = tw.make(WIN_KIND_CHANNEL, 0, 400, 200);
    std::string text;
    for (int i = 0; text.size() < BUF_LINE_CAP; i++)
        text += "w" + std::to_string(i) + " ";  // one run: no code ends it early
    text.resize(BUF_LINE_CAP);
    display.measured_chars = 0;
    add(w, text);
    EXPECT_GT(w->lineCount, 80);
    EXPECT_LT(display.measured_chars, 40L * BUF_LINE_CAP);
    // Nothing lost, nothing past the width.
    std::string joined;
    for (TextLine *n = w->lines; n; n = n->next) {
        joined += n->text;
        EXPECT_LE((int)strlen(n->text) * 10, 400 - 4 + 10) << n->text;
    }
    EXPECT_EQ(joined, text);
}

}  // namespace

namespace {

// Puts one rule, read from its settings value, in place of the highlight list.
struct OneRule {
    HighlightEntry *saved = highlight_list;
    HighlightEntry *rule;
    explicit OneRule(const char *value)
    {
        highlight_list = nullptr;
        rule = highlight_parse_entry(value);
    }
    ~OneRule()
    {
        highlight_free_all();
        highlight_list = saved;
    }
};

TEST_F(PrintFixture, HighlightPassesItsRuleToTheFlashAndTheWordAndSecondsToTheTip)
{
    AttentionRecord attention;
    HWND saved_frame = app_frame_hwnd, saved_active = app_active_hwnd;
    app_frame_hwnd = (HWND)(intptr_t)0x7ff0f000;
    app_active_hwnd = nullptr;
    res_set_string_loader([](int, int id, char *out, int size) {
        buf_copy(out, size, id == 6327 ? "Highlight" : "");
        return (int)strlen(out);
    });
    Window *w = tw.make(WIN_KIND_CHANNEL);
    buf_copy(w->name, "#chan");
    // The rule's message is shown as written, never used as a format.
    OneRule one("5,1,0,3,\"C:\\ping.wav\",\"50% %s watch out\",\"nick\",0,0,1,7");
    ASSERT_TRUE(one.rule);
    int saved_switch = option_get(OPT_HIGHLIGHT_ON);
    option_set(OPT_HIGHLIGHT_ON, 1);
    print_opts.highlight_check = 1;
    print_opts.beep_mode = 1;
    add(w, "hello Nick");
    option_set(OPT_HIGHLIGHT_ON, saved_switch);
    res_set_string_loader(nullptr);

    // A flash of three rounds with the rule's sound and message.
    FlashEntry *flash = flash_find(w->hwnd);
    ASSERT_TRUE(flash);
    EXPECT_STREQ(flash->caption, "Quib 50% %s watch out");
    EXPECT_EQ(flash->sound_mode, 2);
    EXPECT_STREQ(flash->sound_file, "C:\\ping.wav");
    EXPECT_EQ(flash->cycles_left, 4);
    EXPECT_EQ(flash->sound_repeats, 4);
    flash_free(flash);
    // A highlight tip with the rule's own seconds.
    ASSERT_TRUE(tip_list);
    EXPECT_EQ(tip_list->kind, 50);
    EXPECT_STREQ(tip_list->name, "event");
    EXPECT_STREQ(tip_list->title, "Highlight");
    EXPECT_STREQ(tip_list->text, "#chan: 50% %s watch out");
    EXPECT_EQ(tip_list->total, 7000);
    app_frame_hwnd = saved_frame;
    app_active_hwnd = saved_active;
    ASSERT_TRUE(w->lines);
    EXPECT_EQ(w->lines->tag, 4);  // the rule's colour
    EXPECT_EQ(w->activity, 2);
}

int speaker_beeps = 0;
void count_speaker() { speaker_beeps++; }
void no_sound() {}
const void *no_wave(int) { return nullptr; }
int play_nothing(const void *) { return 0; }
uintptr_t no_timer(unsigned, unsigned) { return 0; }
void no_kill(unsigned) {}
const SoundSeam counting_sounds = {no_sound, count_speaker, no_wave, play_nothing, no_timer, no_kill};

TEST_F(PrintFixture, BeepsFollowTheModeTheWindowAndTheView)
{
    struct Case {
        const char *what;
        int beep_mode, beep_option, background, scrolled_back, scrolled_beep, minimised, highlight;
        int beeps;
    } cases[] = {
        {"no beep asked", 0, 1, 1, 0, 1, 0, 0, 0},
        {"in the background", 1, 1, 1, 0, 0, 0, 0, 1},
        {"in front", 1, 1, 0, 0, 0, 0, 0, 0},
        {"beeping off for the window", 1, 0, 1, 0, 0, 0, 0, 0},
        {"scrolled back, visible", 1, 0, 0, 1, 1, 0, 0, 1},
        {"scrolled back, option off", 1, 0, 0, 1, 0, 0, 0, 0},
        {"scrolled back, minimised", 1, 0, 0, 1, 1, 1, 0, 0},
        {"highlighted lines do not beep", 1, 1, 1, 0, 0, 0, 1, 0},
    };
    int saved[3] = {option_get(OPT_BEEP_ON), option_get(OPT_BEEP_PC_SPEAKER), option_get(OPT_ADD_LINE_SWITCH)};
    int saved_switch = option_get(OPT_HIGHLIGHT_ON);
    option_set(OPT_BEEP_ON, 1);
    option_set(OPT_BEEP_PC_SPEAKER, 1);
    option_set(OPT_HIGHLIGHT_ON, 1);
    sound_set_seam(&counting_sounds);
    OneRule one("0,0,0,0,\"\",\"\",\"line\",0,0,0,3");
    for (const Case &c : cases) {
        Window *w = tw.make(WIN_KIND_CHANNEL);
        add(w, "first");
        add(w, "second");
        w->beepOption = c.beep_option;
        if (c.scrolled_back)
            w->scrollPos = 0;
        display.in_background = c.background;
        display.minimised = c.minimised;
        option_set(OPT_ADD_LINE_SWITCH, c.scrolled_beep);
        speaker_beeps = 0;
        print_opts.beep_mode = c.beep_mode;
        print_opts.highlight_check = c.highlight;
        add(w, "line");
        EXPECT_EQ(speaker_beeps, c.beeps) << c.what;
        display.minimised = 0;
    }
    sound_set_seam(nullptr);
    option_set(OPT_BEEP_ON, saved[0]);
    option_set(OPT_BEEP_PC_SPEAKER, saved[1]);
    option_set(OPT_ADD_LINE_SWITCH, saved[2]);
    option_set(OPT_HIGHLIGHT_ON, saved_switch);
}

TEST_F(PrintFixture, FlashAndTheQueryCloseGuard)
{
    Window *chan = tw.make(WIN_KIND_CHANNEL);
    Window *query = tw.make(WIN_KIND_QUERY, 1);
    {
        AttentionRecord attention;
        HWND saved_frame = app_frame_hwnd;
        app_frame_hwnd = (HWND)(intptr_t)0x7ff0f000;
        for (int option : {1, 0}) {
            chan->flashOption = option;
            print_opts.flash = 1;
            add(chan, "x");
            EXPECT_EQ(flash_find(chan->hwnd) != nullptr, option == 1) << option;
            while (flash_list)
                flash_free(flash_list);
        }
        app_frame_hwnd = saved_frame;
    }
    print_opts.message_line = 1;
    add(chan, "a message");
    EXPECT_EQ(chan->closeGuard, 0);
    print_opts.message_line = 2;
    add(query, "not counted as the first");
    EXPECT_EQ(query->closeGuard, 0);
    print_opts.message_line = 1;
    add(query, "a message");
    EXPECT_EQ(query->closeGuard, 1000);
    query->closeGuard = 400;
    print_opts.message_line = 1;
    add(query, "another");
    EXPECT_EQ(query->closeGuard, 400);  // a running guard is left alone
}

TEST_F(PrintFixture, DoubleBytePairsStayTogetherWhenWrapping)
{
    Window *w = tw.make(WIN_KIND_CHANNEL, 0, 104, 200);  // ten bytes fit
    w->fontCharset = 128;  // Shift-JIS
    int saved = g_lang_multibyte;
    g_lang_multibyte = 1;
    std::string text = "a";
    for (int i = 0; i < 30; i++)
        text += "\x82\xa0";  // one character in two bytes
    add(w, text);
    g_lang_multibyte = saved;
    ASSERT_GT(w->lineCount, 3);
    std::string joined;
    for (TextLine *n = w->lines; n; n = n->next) {
        std::string piece = n->text;
        joined += piece;
        size_t lead = piece[0] == 'a' ? 1 : 0;
        EXPECT_EQ((piece.size() - lead) % 2, 0u) << "a pair was cut";
        EXPECT_LE(piece.size(), 10u);
    }
    EXPECT_EQ(joined, text);
}

TEST_F(PrintFixture, RewrapOfAnEmptyLineMarksEveryPieceUpToDate)
{
    Window *w = tw.make(WIN_KIND_CHANNEL);
    last_line_id = 77;
    char a[] = "", b[] = "";
    win_buffer_append(w, a, 100, 1, 0);
    win_buffer_append(w, b, 100, 1, 0);
    TextLine *node = w->lines->prev;
    EXPECT_EQ(win_rewrap_line(nullptr, w, node, 300), node);
    for (TextLine *n = w->lines; n; n = n->next)
        EXPECT_EQ(n->num4, 300);
}

// ---- Line marker ---------------------------------------------------------------------------

struct MarkerFixture : PrintFixture {
    int saved[4] = {marker_show, marker_size, marker_colour, marker_method};
    ~MarkerFixture() override
    {
        marker_show = saved[0];
        marker_size = saved[1];
        marker_colour = saved[2];
        marker_method = saved[3];
    }
    static int marker_index(const Window *w)
    {
        int i = 0;
        for (const TextLine *n = w->lines; n; n = n->next, i++)
            if (marker_is_marker_line(w, n))
                return i;
        return -1;
    }
};

TEST_F(MarkerFixture, FirstLineInTheBackgroundGetsTheMarkerAboveIt)
{
    Window *w = tw.make(WIN_KIND_CHANNEL);
    display.in_background = 0;
    add(w, "seen 1");
    add(w, "seen 2");
    EXPECT_EQ(marker_index(w), -1);  // in front: no marker
    display.in_background = 1;
    add(w, "unread 1");
    add(w, "unread 2");
    EXPECT_EQ(line_texts(w), (std::vector<std::string>{"seen 1", "seen 2", "", "unread 1", "unread 2"}));
    EXPECT_EQ(marker_index(w), 2);
    EXPECT_EQ(w->lines->next->next->tag, (intptr_t)colour_ref(COLOUR_BACKGROUND));
    EXPECT_EQ(w->lineCount, 5);
    // The marker never joins a logical line.
    EXPECT_NE(w->markerLine->num1, w->markerLine->next->num1);
    EXPECT_NE(w->markerLine->num1, w->markerLine->prev->num1);

    // Once seen again (re-armed), the next background line moves it.
    w->markerStale = 1;
    add(w, "unread 3");
    EXPECT_EQ(line_texts(w), (std::vector<std::string>{"seen 1", "seen 2", "unread 1", "unread 2", "", "unread 3"}));
    EXPECT_EQ(w->lineCount, 6);
}

TEST_F(MarkerFixture, RemovingAMarkerBetweenSeparatorsLeavesOne)
{
    Window *status = tw.make(WIN_KIND_STATUS);
    display.in_background = 0;
    win_print_line(status->hwnd, "a", 1);
    display.in_background = 1;
    win_print_line(status->hwnd, "b", 1);
    EXPECT_EQ(line_texts(status), (std::vector<std::string>{"a", "-", "", "b", "-"}));

    // A marker left last and followed by a separator stands between two of them.
    Window *w = tw.make(WIN_KIND_STATUS);
    for (const char *t : {"a", "-", "", "-", "b"}) {
        w->lines = list_append(w->lines, t, 0);
        w->lineCount++;
    }
    w->markerLine = w->lines->next->next;
    w->markerLine->num6 = TEXTLINE_MARKER_STAMP;
    w->markerOption = 0;
    marker_place(w, 1);
    EXPECT_EQ(line_texts(w), (std::vector<std::string>{"a", "-", "b"}));
    EXPECT_EQ(w->lineCount, 3);
    // Shown again, it goes back before the line that followed it.
    w->markerOption = 1;
    marker_place(w, 1);
    EXPECT_EQ(line_texts(w), (std::vector<std::string>{"a", "", "-", "b"}));
    EXPECT_EQ(w->lineCount, 4);
}

TEST_F(MarkerFixture, SettingsReadWithTheirRanges)
{
    SettingsFile f;
    struct Case {
        const char *show, *size, *colour, *method;
        int e_show, e_size, e_colour, e_method;
    } cases[] = {
        {"on", "25", "16", "2", 1, 1, 15, 0},
        {"off", "20", "0", "1", 0, 20, 0, 1},
        {"ON", "0", "-1", "0", 1, 1, 15, 0},
        {nullptr, nullptr, nullptr, nullptr, 1, 1, 15, 1},
    };
    for (const Case &c : cases) {
        f.put("marker", "show", c.show);
        f.put("marker", "size", c.size);
        f.put("marker", "colour", c.colour);
        f.put("marker", "method", c.method);
        marker_load_settings();
        EXPECT_EQ(marker_show, c.e_show);
        EXPECT_EQ(marker_size, c.e_size);
        EXPECT_EQ(marker_colour, c.e_colour);
        EXPECT_EQ(marker_method, c.e_method);
    }
    f.put("marker", "picture", "nosuch.bmp");
    marker_load_settings();
    EXPECT_STREQ(marker_picture, "");
    marker_show = 0;
    marker_size = 7;
    marker_save_settings();
    EXPECT_EQ(f.get("marker", "show"), "off");
    EXPECT_EQ(f.get("marker", "size"), "7");
}

TEST_F(MarkerFixture, CtrlLJumpsToTheMarkerAndBack)
{
    marker_method = 1;
    Window *w = tw.make(WIN_KIND_CHANNEL, 0, 400, 160);  // 10 lines of 16 pixels
    display.in_background = 0;
    for (int i = 0; i < 30; i++)
        add(w, "old " + std::to_string(i));
    display.in_background = 1;
    for (int i = 0; i < 40; i++)
        add(w, "new " + std::to_string(i));
    int marker = marker_index(w);
    ASSERT_EQ(marker, 30);
    ASSERT_EQ(w->scrollPos, w->scrollMax);
    int end = w->scrollPos;

    EXPECT_EQ(marker_jump(w), 1);
    EXPECT_EQ(w->scrollPos, marker + 5);  // the marker in the middle of the pane
    EXPECT_EQ(marker_jump(w), 1);
    EXPECT_EQ(w->scrollPos, end);  // and back
    EXPECT_EQ(marker_index(w), 30);

    // With the marker on screen and nowhere to go back to, Ctrl+L toggles it.
    w->scrollPos = marker + 2;
    EXPECT_EQ(marker_jump(w), 1);
    EXPECT_EQ(marker_index(w), -1);
    EXPECT_EQ(w->lineCount, 70);
    EXPECT_EQ(marker_jump(w), 1);
    EXPECT_EQ(marker_index(w), 30);

    Window *empty = tw.make(WIN_KIND_CHANNEL);
    EXPECT_EQ(marker_jump(empty), 0);
}

}  // namespace

namespace {

TEST_F(MarkerFixture, HiddenMarkerPositionSurvivesARewrap)
{
    Window *w = tw.make(WIN_KIND_CHANNEL, 0, 104);  // 10 characters
    w->markerOption = 0;
    display.in_background = 1;
    add(w, "aaaa bbbb cccc dddd eeee");
    ASSERT_GT(w->lineCount, 2);
    EXPECT_EQ(w->markerLine, w->lines);  // not shown: the position is the line's first piece
    w->markerLine = w->lines->prev;      // as after a refresh that left it on the last piece
    w->textRect.right = 64;
    win_relayout_lines(w);
    bool listed = false;
    for (TextLine *n = w->lines; n; n = n->next)
        listed = listed || n == w->markerLine;
    EXPECT_TRUE(listed);
    EXPECT_EQ(w->markerLine, w->lines->prev);
}

}  // namespace
