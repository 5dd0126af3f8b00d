// The speech page and its speech, events and lexicon dialogs, driven from a timer on the
// dialogs' own thread: what each dialog shows, what its OK leaves in the working copies, and
// what the page's apply makes of them in the settings and the main settings file.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/settings_folder.h"
#include "core/text.h"
#include "core/textline.h"
#include "dialogs/options.h"
#include "dialogs/services.h"
#include "irc/services.h"
#include "media/agent.h"
#include "media/agent_com.h"
#include "media/services.h"
#include "media/speechtext.h"
#include "play_fixture.h"
#include "support/agent_fake.h"
#include "support/beep_count.h"

namespace {

// CB_GETCURSEL gives -1 when nothing is selected, and the result is then the empty string.
// CB_GETLBTEXT takes no buffer size, so an item must fit in the 64 bytes.
std::string sp_combo_text(HWND dialog, int id)
{
    const int at = (int)SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
    char text[64] = "";
    if (at >= 0)
        SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, (WPARAM)at, (LPARAM)text);
    return text;
}

// The texts come back in list order, so a comparison checks the order as well. LB_GETTEXT takes no
// buffer size either; an item has to fit in BUF_LINE. If the id has no list box, the count is not
// positive and the result is empty.
std::vector<std::string> sp_list_items(HWND dialog, int id)
{
    std::vector<std::string> out;
    const int n = (int)SendDlgItemMessageA(dialog, id, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        char text[BUF_LINE] = "";
        SendDlgItemMessageA(dialog, id, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
        out.push_back(text);
    }
    return out;
}

// Copies the texts, so the result stays usable after the list is freed. A null head, which is how
// an empty lexicon looks, gives an empty vector.
std::vector<std::string> sp_lines(const TextLine *head)
{
    std::vector<std::string> out;
    for (; head; head = head->next)
        out.push_back(head->text);
    return out;
}

// Handles nothing, so a click on one of the page's buttons does no work by itself: the tests call
// the page's init, command, apply and cancel directly.
INT_PTR CALLBACK sp_page_proc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The settings, the lexicon and the settings file path are globals. The fixture swaps them for
// test values in SetUp and puts them back in TearDown, so no test sees what another one left.
struct SpeechPageDialogs : ::testing::Test {
    IniTemp t{"speechpage"};
    char saved_main[BUF_PATH];
    // Member initialisers run when the fixture is built, before SetUp overwrites the globals, so
    // this and the lexicon pointer hold the state from before the test.
    AgentSettings saved_settings = agent_settings;
    TextLine *saved_lexicon = agent_lexicon;
    HWND owner = nullptr, page = nullptr;

    void SetUp() override
    {
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_main_file, t.path("quib.ini").c_str());
        // 1033 is the Windows language id of US English; the speech dialog test looks for it again
        // as the item data of the language combo.
        agent_settings_defaults(&agent_settings, 1033);
        // The former list is set aside, not freed: saved_lexicon still points to it. TearDown
        // therefore frees just the test's list and then puts the old pointer back.
        agent_lexicon = nullptr;
        owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
        // Template 80 has to be linked into the test program as a resource. Without it the page is
        // null and the assertion stops the test here.
        page = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(80), owner, sp_page_proc, 0);
        ASSERT_NE(nullptr, page);
    }
    void TearDown() override
    {
        // The page is cancelled while its window still exists, since the call takes that window.
        // Tests that ended with an apply come through here too.
        agent_options_page_cancel(page);
        DestroyWindow(page);
        DestroyWindow(owner);
        list_free(&agent_lexicon);
        agent_lexicon = saved_lexicon;
        agent_settings = saved_settings;
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_main);
    }
    // Opens the page's dialog behind the button and takes the steps in it.
    void open(int button, const char *caption, std::vector<std::function<void(HWND)>> acts)
    {
        // The acts become steps for the same caption and run in the order given. The last one has
        // to close the dialog with IDOK or IDCANCEL, as the command returns only after that.
        DialogPlay play;
        for (auto &act : acts)
            play.steps.push_back({caption, act});
        EXPECT_EQ(1, play_dialogs(play, [&] { return agent_options_page_command(page, button, BN_CLICKED); }));
        // The expectations inside the steps run only if the steps do. Without this count, a dialog
        // that never came up would leave them unchecked and the test could pass.
        EXPECT_EQ(play.steps.size(), play.done) << "steps not all taken in " << caption;
    }
    // An id alone in wParam has a high word of 0, which is BN_CLICKED. SendMessage returns after
    // the dialog has handled the click, so the next line of a step sees its result.
    static void press(HWND d, int id) { SendMessageA(d, WM_COMMAND, (WPARAM)id, 0); }
    std::string ini(const char *section, const char *key)
    {
        char text[BUF_LINE] = "";
        // The default "\x01" comes back for a missing key, which keeps it apart from a key with an
        // empty value.
        ini_read(section, key, "\x01", text, sizeof text, settings_main_file);
        return text;
    }
};

TEST_F(SpeechPageDialogs, ASizeNoItemShowsIsKeptAndAChosenOneTaken)
{
    // None of the ten items stands for 55, so init leaves the combo without a selection. Apply has
    // to take that -1 as "keep the value" and not as an index.
    agent_settings.options[AGENT_OPT_SIZE] = 55;
    agent_settings.enable = 1;
    agent_settings.options[AGENT_OPT_BALLOON] = 0;
    agent_options_page_init(page);
    EXPECT_EQ(-1, (int)SendDlgItemMessageA(page, 627, CB_GETCURSEL, 0, 0));
    EXPECT_EQ(10, (int)SendDlgItemMessageA(page, 627, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(page, 623));
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(page, 629));
    CheckDlgButton(page, 623, BST_UNCHECKED);
    agent_options_page_apply(page);
    EXPECT_EQ(55, agent_settings.options[AGENT_OPT_SIZE]);
    EXPECT_EQ(0, agent_settings.enable);
    // The fourth number is the size: it reaches the file as 55 although the page could not show
    // it.
    EXPECT_EQ("0,1,1,55,0", ini("agent", "options"));
    EXPECT_EQ("0", ini("agent", "enable"));

    agent_options_page_init(page);
    // Index 2, the third item, stands for size 30.
    SendDlgItemMessageA(page, 627, CB_SETCURSEL, 2, 0);
    agent_options_page_apply(page);
    EXPECT_EQ(30, agent_settings.options[AGENT_OPT_SIZE]);
}

TEST_F(SpeechPageDialogs, TheSpeechDialogShowsItsDefaultsAndClampsTypedNumbers)
{
    agent_settings.speech[SPEECH_SPEED] = 123;   // no item shows it
    agent_settings.speech[SPEECH_VOLUME] = 80;
    agent_settings.speech[SPEECH_SYMBOL_PERCENT] = 33;
    agent_options_page_init(page);
    open(635, "Speech",
         {[](HWND d) {
              // Speed 123 and symbol percent 33 have no item, so the dialog falls back to 200
              // (index 15) and 60%. Volume 80 has an item and is shown as it is.
              EXPECT_EQ(15, (int)SendDlgItemMessageA(d, 101, CB_GETCURSEL, 0, 0));
              EXPECT_EQ("200", sp_combo_text(d, 101));
              EXPECT_EQ("80%", sp_combo_text(d, 103));
              EXPECT_EQ("60%", sp_combo_text(d, 112));
              const LRESULT language = SendDlgItemMessageA(d, 114, CB_GETCURSEL, 0, 0);
              // The language is checked by its item data, because its index depends on what else
              // the combo lists.
              EXPECT_EQ(1033, (int)SendDlgItemMessageA(d, 114, CB_GETITEMDATA, (WPARAM)language, 0));
              // 3 lies below the range of its field and 900 above that of the other; OK turns them
              // into 5 and 250.
              SetDlgItemTextA(d, 109, "3");
              SetDlgItemTextA(d, 110, "900");
              CheckDlgButton(d, 106, BST_UNCHECKED);
              press(d, IDOK);
          }});
    // OK changed only the working copies.
    EXPECT_EQ(10, agent_settings.speech[SPEECH_THRESHOLD]);
    agent_options_page_apply(page);
    // OK stores what the combos show, so the fallbacks replace the old values: 123 becomes 200 and
    // 33 becomes 60. The page's own size combo differs, as it keeps a value it cannot show.
    EXPECT_EQ(200, agent_settings.speech[SPEECH_SPEED]);
    EXPECT_EQ(80, agent_settings.speech[SPEECH_VOLUME]);
    EXPECT_EQ(60, agent_settings.speech[SPEECH_SYMBOL_PERCENT]);
    EXPECT_EQ(5, agent_settings.speech[SPEECH_THRESHOLD]);
    EXPECT_EQ(250, agent_settings.speech[SPEECH_MAX_QUEUED]);
    EXPECT_EQ(0, agent_settings.speech[SPEECH_LOWER_MESSAGES]);
    EXPECT_EQ(1033, agent_settings.lang);
    // The sixth and seventh numbers are the clamped 5 and 250, so the file gets the same values as
    // the settings.
    EXPECT_EQ("200,60,80,1,180,5,250,1,1,0,0,60,1", ini("agent", "speech"));

    // Cancel leaves the working copies as they were.
    agent_options_page_init(page);
    open(635, "Speech", {[](HWND d) {
                             SetDlgItemTextA(d, 109, "20");
                             press(d, IDCANCEL);
                         }});
    agent_options_page_apply(page);
    EXPECT_EQ(5, agent_settings.speech[SPEECH_THRESHOLD]);
}

TEST_F(SpeechPageDialogs, TheEventsDialogSetsTheNineteenSwitchesAndAway)
{
    agent_options_page_init(page);
    open(633, "Speech Events", {[](HWND d) {
                                    // Boxes 110 to 129 are twenty: the nineteen event switches
                                    // and, last, the one for away. The default settings have them
                                    // all checked.
                                    for (int box = 110; box <= 129; box++)
                                        EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(d, box)) << box;
                                    CheckDlgButton(d, 114, BST_UNCHECKED);  // channel kicks
                                    CheckDlgButton(d, 122, BST_UNCHECKED);  // private nick changes
                                    CheckDlgButton(d, 129, BST_UNCHECKED);  // away
                                    press(d, IDOK);
                                }});
    agent_options_page_apply(page);
    // The boxes count on through the three lines: 114 is the fifth of nine channel numbers, 122
    // the last of four private ones, and 129 the seventh of the last line. 9 + 4 + 7 makes twenty,
    // so the eighth number of the last line has no box among them.
    EXPECT_EQ("1,1,1,1,0,1,1,1,1", ini("agent", "channel"));
    EXPECT_EQ("1,1,1,0", ini("agent", "private"));
    EXPECT_EQ("1,1,1,1,1,1,0,0", ini("agent", "other"));
}

TEST_F(SpeechPageDialogs, TheLexiconDialogReplacesAWordWhateverItsCase)
{
    // A lexicon line is word, comma, replacement. The dialog's list shows a tab in place of the
    // comma.
    agent_lexicon = list_append(nullptr, "lol,laughing", 0);
    // Has to exist before the dialog opens, so that the refusals in it are counted.
    BeepCount beeps;
    agent_options_page_init(page);
    open(634, "Lexicon",
         {[](HWND d) {
              EXPECT_EQ(std::vector<std::string>{"lol\tlaughing"}, sp_list_items(d, 113));
              SetDlgItemTextA(d, 110, "  brb ");
              SetDlgItemTextA(d, 111, "x");
              press(d, 112);
              // "BRB" finds the "brb" added just before and replaces it, so the list keeps two
              // items and takes the new capitals. Of " y , z" only "y" remains: the text is cut at
              // the comma and trimmed.
              SetDlgItemTextA(d, 110, "BRB");
              SetDlgItemTextA(d, 111, " y , z");
              press(d, 112);
              EXPECT_EQ((std::vector<std::string>{"lol\tlaughing", "BRB\ty"}), sp_list_items(d, 113));
              // A word that was taken leaves its field empty, ready for the next one.
              EXPECT_EQ(0, GetWindowTextLengthA(GetDlgItem(d, 110)));
              // An empty word, a delete without a selection and a test without a character are
              // refused.
              SetDlgItemTextA(d, 110, " , ");
              press(d, 112);
              SendDlgItemMessageA(d, 113, LB_SETCURSEL, (WPARAM)-1, 0);
              press(d, 114);
              // Item 0 is "lol", so this delete succeeds and only "BRB" remains for OK.
              SendDlgItemMessageA(d, 113, LB_SETCURSEL, 0, 0);
              press(d, 114);
              // No character loaded: nothing can say the test text.
              SetDlgItemTextA(d, 116, "brb now");
              press(d, 115);
              CheckDlgButton(d, 117, BST_CHECKED);
              press(d, IDOK);
          }});
    // One beep for each refusal: the empty word, the delete without a selection and the test
    // without a character.
    EXPECT_EQ(3, BeepCount::count());
    EXPECT_EQ(std::vector<std::string>{"lol,laughing"}, sp_lines(agent_lexicon));
    agent_options_page_apply(page);
    EXPECT_EQ(std::vector<std::string>{"BRB,y"}, sp_lines(agent_lexicon));
    EXPECT_EQ("BRB,y", ini("lexicon", "n0"));
    // "\x01" is the fixture's answer for a missing key: the file holds one lexicon line and no
    // second.
    EXPECT_EQ("\x01", ini("lexicon", "n1"));
    EXPECT_EQ(1, agent_settings.other[AGENT_OTHER_WHOLE_WORDS]);

    // Cancel in the dialog and then in the options dialog: the lexicon stays.
    agent_options_page_init(page);
    open(634, "Lexicon", {[](HWND d) {
                              // Deletes the one remaining entry from the dialog's list, a change
                              // that must not outlive the two cancels.
                              SendDlgItemMessageA(d, 113, LB_SETCURSEL, 0, 0);
                              press(d, 114);
                              press(d, IDCANCEL);
                          }});
    agent_options_page_cancel(page);
    EXPECT_EQ(std::vector<std::string>{"BRB,y"}, sp_lines(agent_lexicon));
}

TEST_F(SpeechPageDialogs, TheLexiconsTestSpeaksTheTextAsTheDialogStandsThroughTheCharacter)
{
    // Declared first, so the fake outlives the connection and the character that are made while
    // its factory is installed.
    AgentFake fake;
    agent_set_server_factory(AgentFake::factory);
    ServerConnection *conn = conn_create(nullptr);
    ASSERT_NE(nullptr, conn);
    agent_lexicon = list_append(nullptr, "brb,be right back", 0);
    BeepCount beeps;
    agent_options_page_init(page);
    open(634, "Lexicon", {[](HWND d) {
                              SetDlgItemTextA(d, 116, "  ");
                              press(d, 115);  // nothing to say: no character comes for it
                              press(d, IDCANCEL);
                          }});
    // The blank text is refused before a character is loaded, so the fake has seen no Load and the
    // list of characters is still empty.
    EXPECT_TRUE(fake.named("Load").empty());
    EXPECT_EQ(nullptr, agent_list);
    EXPECT_EQ(1, BeepCount::count());
    open(634, "Lexicon", {[](HWND d) {
                              // Not yet OK'd: the test uses the list and the box as they stand.
                              SetDlgItemTextA(d, 110, "lol");
                              SetDlgItemTextA(d, 111, "laughing");
                              press(d, 112);
                              // "brb" is still item 0 after "lol" was added, so the delete below
                              // takes it and leaves "lol" alone.
                              SendDlgItemMessageA(d, 113, LB_SETCURSEL, 0, 0);
                              press(d, 114);  // brb goes
                              // With whole words on, "LOL" becomes "laughing" and "lolly" stays.
                              // With them off, the "lol" in "lolly" is replaced too, giving
                              // "laughingly". Runs of blanks shrink to one, and "brb" is spoken as
                              // typed because its entry is gone.
                              SetDlgItemTextA(d, 116, "  LOL   lolly, brb ");
                              CheckDlgButton(d, 117, BST_CHECKED);
                              press(d, 115);
                              CheckDlgButton(d, 117, BST_UNCHECKED);
                              press(d, 115);
                              SetDlgItemTextA(d, 116, " ");
                              press(d, 115);  // nothing to say
                              press(d, IDCANCEL);
                          }});
    EXPECT_EQ((std::vector<std::string>{"Speak laughing lolly, brb", "Speak laughing laughingly, brb"}),
              fake.named("Speak"));
    // The second test reuses the character the first one loaded.
    EXPECT_EQ(1u, fake.named("Load").size());
    // One beep for each of the two blank texts; the tests that spoke added none.
    EXPECT_EQ(2, BeepCount::count());
    EXPECT_EQ(std::vector<std::string>{"brb,be right back"}, sp_lines(agent_lexicon));
    // The character goes first, while the fake and the connection still exist. The factory is
    // reset before the fake leaves scope, so no later test can reach it.
    agent_unload(nullptr, 1);
    agent_set_server_factory(nullptr);
    conn_destroy(conn);
}

}  // namespace
