// The IRC, Sounds and Mouse groups of the options dialog driven in the real dialog: what OK
// stores from typed fields, how the boxes follow each other, the live beep values Cancel puts
// back, the event-sound button and the drop rules.
#include "support/sound_recorder.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "win/dlghelpers.h"
#include "core/ini.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/trace.h"
#include "core/valuestore.h"
#include "dialogs/ask.h"
#include "dialogs/options.h"
#include "dialogs/options_pages.h"
#include "events/popups.h"
#include "display/language_options.h"
#include "irc/channel.h"
#include "irc/services.h"
#include "media/services.h"
#include "options_fixture.h"
#include "app/clicks.h"
#include "win/window.h"
#include "support/fake_window.h"
#include "support/registry_fake.h"
#include "support/picker_fake.h"

namespace {

std::string pages_text(HWND dialog, int id)
{
    // Starts empty so that an id without a control reads as an empty text.
    char text[BUF_LINE] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

bool pages_checked(HWND dialog, int id)
{
    // Compared with BST_CHECKED, so the grayed third state of a box does not count as checked.
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

bool pages_enabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

// A combo selection as the user makes it: the item, then the notification.
void pages_select(HWND dialog, int id, int index)
{
    HWND combo = GetDlgItem(dialog, id);
    // CB_SETCURSEL does not notify the parent by itself. Without the message below the dialog
    // would not learn that another item is shown.
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)index, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)combo);
}

std::string pages_ini(const char *section, const char *key)
{
    // A missing key reads as the empty default, so a test cannot tell it from a key stored empty.
    char text[BUF_LINE];
    ini_read(section, key, "", text, sizeof text, settings_main_file);
    return text;
}

std::vector<std::string> pages_notes(const char *name)
{
    std::vector<std::string> out;
    // The tab belongs to the prefix, so a note whose name merely begins with this one does not
    // match. What is returned is the part after that tab.
    const std::string prefix = std::string(name) + "\t";
    for (const std::string &note : trace_notes())
        if (note.compare(0, prefix.size(), prefix) == 0)
            out.push_back(note.substr(prefix.size()));
    return out;
}

std::vector<std::string> pages_lines(const TextLine *list)
{
    std::vector<std::string> out;
    for (; list; list = list->next)
        out.push_back(list->text);
    return out;
}

// The visible ask box the options dialog opened, or null.
HWND pages_find_ask_box()
{
    struct Found {
        HWND box;
    } found = {nullptr};
    // The ask box runs in a nested loop on the dialog's own thread, so that thread's top-level
    // windows are enough to search. The result travels through the LPARAM because a lambda used as
    // a callback cannot capture.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            // The box is known by its ASK_PROMPT control. The options dialog itself is passed
            // over.
            if (window != options_dialog_hwnd && IsWindowVisible(window) && GetDlgItem(window, ASK_PROMPT)) {
                ((Found *)data)->box = window;
                return FALSE;
            }
            return TRUE;
        },
        (LPARAM)&found);
    return found.box;
}

// Keeps the program-wide texts, folders and lists the pages change.
struct OptionsPages : OptionsDialog {
    // The member initializers copy the live values while the fixture is constructed, before either
    // SetUp() changes them.
    std::string stamp = settings_timestamp_format, logstamp = settings_logstamp_format;
    std::string quit = settings_quit_message, finger = settings_finger_reply, logs = settings_dir_logs;
    std::string waves = settings_dir_waves, midis = settings_dir_midis;
    int warn_link = settings_warn_link, registry_off = store_registry_off;
    // The order must match the pointer array in TearDown(), which puts the values back by index.
    // The same holds for clicks below.
    int langs[5] = {g_lang_sjis, g_lang_multibyte, g_lang_mbed, g_lang_utf, g_lang_linking};
    std::string clicks[6] = {clicks_status, clicks_query, clicks_channel, clicks_nicklist, clicks_notify,
                             clicks_message};

    void SetUp() override
    {
        // The base comes first: it points the settings paths at the test's own folder and resets
        // the options that the lines below build on.
        OptionsDialog::SetUp();
        trace_notes_clear();
        // Until a test sets another answer, the file and folder picker behaves as cancelled.
        picker_fake_answer(0);
        list_free(&dragdrop_rules);
        list_free(&dragdrop_shift_rules);
        // The dialog remembers the event, drop list and folder kind shown last from one run to the
        // next, so each test starts them at the first choice.
        options_sound_event_shown = 0;
        options_drop_radio = OPTIONS_DROP_PLAIN;
        options_sound_folder_kind = 0;
        for (int slot = 0; slot < 14; slot++)
            sound_set_event_file(slot, "");
    }
    void TearDown() override
    {
        buf_copy(settings_timestamp_format, stamp.c_str());
        buf_copy(settings_logstamp_format, logstamp.c_str());
        buf_copy(settings_quit_message, quit.c_str());
        buf_copy(settings_finger_reply, finger.c_str());
        buf_copy(settings_dir_logs, logs.c_str());
        buf_copy(settings_dir_waves, waves.c_str());
        buf_copy(settings_dir_midis, midis.c_str());
        settings_warn_link = warn_link;
        store_registry_off = registry_off;
        int *lang[5] = {&g_lang_sjis, &g_lang_multibyte, &g_lang_mbed, &g_lang_utf, &g_lang_linking};
        for (int i = 0; i < 5; i++)
            *lang[i] = langs[i];
        // Through these pointers the array sizes are lost, so the copy below is given
        // CLICK_TEXT_SIZE.
        char *live[6] = {clicks_status, clicks_query, clicks_channel, clicks_nicklist, clicks_notify, clicks_message};
        for (int i = 0; i < 6; i++)
            buf_copy(live[i], CLICK_TEXT_SIZE, clicks[i].c_str());
        list_free(&dragdrop_rules);
        list_free(&dragdrop_shift_rules);
        OptionsDialog::TearDown();
    }
    // One dialog run: the step, then OK (or Cancel).
    void run_and_close(std::function<void(HWND)> step, int close = IDOK)
    {
        // The close is posted, so the step has returned before the dialog handles it. As run()
        // comes back only after the dialog is gone, steps may capture the test's locals by
        // reference.
        run(0, {[step, close](HWND d) {
            step(d);
            PostMessageA(d, WM_COMMAND, close, 0);
            return true;
        }});
        EXPECT_EQ(nullptr, options_dialog_hwnd);
    }
};

TEST_F(OptionsPages, TypedNumbersAreClampedAndStampFormatsTidiedWhenStored)
{
    // One typed field and where its stored form is found: key names the vector in [options],
    // position is the zero-based field in it.
    struct Case {
        int id;
        const char *typed;
        const char *key;
        size_t position;
        const char *stored;
    };
    // The first run goes below the lower limits and the second mostly above the upper ones. Field
    // 312 stores "50" as 100 and "5000" as 999, while 40 in field 315 and 250 in field 400 are
    // within range and stay.
    const std::vector<std::vector<Case>> runs = {
        {{312, "50", "n5", 18, "100"},
         {315, "5", "n5", 19, "10"},
         {318, "1", "n5", 20, "3"},
         {321, "-4", "n5", 21, "0"},
         {488, "0", "n0", 29, "1"},
         {400, "50", "n6", 22, "100"},
         {293, "0", "n1", 1, "1"},
         {291, "-3", "n1", 0, "0"}},
        {{312, "5000", "n5", 18, "999"},
         {315, "40", "n5", 19, "40"},
         {400, "250", "n6", 22, "250"},
         {293, "1500", "n1", 1, "999"},
         {291, "25", "n1", 0, "20"}},
    };
    for (const std::vector<Case> &cases : runs) {
        run_and_close([&](HWND d) {
            for (const Case &c : cases)
                options_set_text(d, c.id, c.typed);
            // An emptied format takes the default and a loose one is tidied. Both are read back
            // from [text] after the run.
            options_set_text(d, 481, "");
            options_set_text(d, 411, "  [HH:nn   ss] ");
        });
        for (const Case &c : cases) {
            const std::vector<std::string> fields = options_vector_fields(c.key);
            // An ASSERT, because indexing past the end of a short vector would be undefined.
            ASSERT_GT(fields.size(), c.position);
            EXPECT_EQ(c.stored, fields[c.position]) << c.id << " " << c.typed;
        }
        EXPECT_EQ("[HH:nn]", pages_ini("text", "timestamp"));
        EXPECT_EQ("[HH:nn ss]", pages_ini("text", "logstamp"));
    }
}

TEST_F(OptionsPages, LoggingChoicesAreStoredByTheirItems)
{
    // Box 398 shows the reverse of this option: 1 leaves it unchecked, and checking it below
    // stores 0.
    option_set(OPT_LOG_CLOSE_AFTER_WRITE, 1);
    option_set(OPT_LOG_DATE_PERIOD, 2);
    run_and_close([](HWND d) {
        // Both logs on shows item 3; the lock box is checked while logs stay open.
        EXPECT_EQ(3, (int)SendDlgItemMessageA(d, 396, CB_GETCURSEL, 0, 0));
        EXPECT_FALSE(pages_checked(d, 398));
        EXPECT_EQ(2, (int)SendDlgItemMessageA(d, 406, CB_GETCURSEL, 0, 0));
        // Item 2 means channels off and chats on, so the two options read 0 and 1 after OK.
        SendDlgItemMessageA(d, 396, CB_SETCURSEL, 2, 0);
        options_click(d, 398);
        // An index of -1 clears the selection. OK must then store period 0 and not the -1.
        SendDlgItemMessageA(d, 406, CB_SETCURSEL, (WPARAM)-1, 0);
        SendDlgItemMessageA(d, 412, CB_SETCURSEL, 1, 0);
    });
    EXPECT_EQ(0, option_get(OPT_AUTOLOG_CHANNELS));
    EXPECT_EQ(1, option_get(OPT_AUTOLOG_QUERIES));
    EXPECT_EQ(0, option_get(OPT_LOG_CLOSE_AFTER_WRITE));
    EXPECT_EQ(0, option_get(OPT_LOG_DATE_PERIOD));
    EXPECT_EQ(1, option_get(OPT_RELOAD_LOGS));
    // The same choices must also have reached the file. at() throws if a vector is shorter than
    // expected.
    const std::vector<std::string> n1 = options_vector_fields("n1"), n5 = options_vector_fields("n5");
    EXPECT_EQ("0", n1.at(12));
    EXPECT_EQ("1", n1.at(13));
    EXPECT_EQ("0", n5.at(15));
}

TEST_F(OptionsPages, LoggingBoxesEnableTheirFieldsAndTheFolderPickerStartsAtTheLogFolder)
{
    // A folder relative to the settings folder. The picker note checked at the end shows it with
    // the settings folder in front.
    buf_copy(settings_dir_logs, "mylogs\\");
    // The chosen folder has to exist, because saving replaces a missing one by the settings
    // folder.
    std::filesystem::create_directories(t.native("elsewhere"));
    const std::string chosen = t.folder + "elsewhere\\";
    picker_fake_answer(1, chosen.c_str());
    run_and_close([&](HWND d) {
        struct Pair {
            int box;
            std::vector<int> fields;
        } pairs[] = {{405, {406, 409}}, {403, {411}}, {399, {400}}, {404, {410}}};
        // Each box with the fields it switches. Box 405 governs two of them.
        for (const Pair &p : pairs) {
            SCOPED_TRACE(p.box);
            // Two clicks take the box through both states, so the fields are compared checked and
            // unchecked whatever the box showed at first.
            for (int round = 0; round < 2; round++) {
                options_click(d, p.box);
                for (int field : p.fields)
                    EXPECT_EQ(pages_checked(d, p.box), pages_enabled(d, field)) << field;
            }
        }
        // The fake picker answers at once and opens no window, so a sent click does not block the
        // step.
        options_click(d, 408);
        char shown[BUF_PATH] = "";
        EXPECT_TRUE(dlg_read_path(d, 408, shown));
        EXPECT_EQ(chosen, shown);
    });
    const std::vector<std::string> picks = pages_notes("dlg_choose_file");
    ASSERT_EQ(1u, picks.size());
    EXPECT_EQ("0\tSelect a folder\t" + std::string(settings_folder) + "mylogs\\\t", picks[0]);
    EXPECT_EQ(chosen, settings_dir_logs);
}

TEST_F(OptionsPages, ShiftJisChecksTheMultibyteBoxesAndTheMotdBoxWarnsOnce)
{
    g_lang_sjis = g_lang_multibyte = g_lang_mbed = 0;
    // The steps are copied into std::function objects. A shared pointer lets the copy that runs
    // fill the vector the test reads.
    auto seen = std::make_shared<std::vector<std::string>>();
    run(0, {[](HWND d) {
                options_click(d, 494);
                EXPECT_TRUE(pages_checked(d, 495));
                EXPECT_TRUE(pages_checked(d, 496));
                // Unchecking leaves the two as they are.
                options_click(d, 495);
                // Box 495 was unchecked by hand and 496 left on. Both must stay so when 494 goes
                // off; only checking 494 again sets 495.
                options_click(d, 494);
                EXPECT_FALSE(pages_checked(d, 494));
                EXPECT_FALSE(pages_checked(d, 495));
                EXPECT_TRUE(pages_checked(d, 496));
                options_click(d, 494);
                EXPECT_TRUE(pages_checked(d, 495));
                // The MOTD box warns from inside its own click.
                PostMessageA(GetDlgItem(d, 264), BM_CLICK, 0, 0);
                // The click on 264 is only queued at this point. This step is finished and erased
                // before the warning opens, so the next ticks reach the step that answers it.
                return true;
            },
            [seen](HWND d) {
                HWND box = pages_find_ask_box();
                // The box may not be up yet at this tick. Answering false has the step tried
                // again.
                if (!box)
                    return false;
                // The request belongs to the open box, so its texts are copied before the box is
                // told to close.
                const AskRequest *r = (const AskRequest *)GetWindowLongPtrA(box, DWLP_USER);
                seen->push_back(r ? r->title : "?");
                seen->push_back(r ? r->prompt : "?");
                EXPECT_TRUE(r && (r->flags & ASKF_OK) && (r->flags & ASKF_WARNING));
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                return true;
            },
            [](HWND d) {
                // The handler of box 264 is still running while the warning is up. OK is pressed
                // only once the warning has gone.
                if (pages_find_ask_box())
                    return false;
                EXPECT_TRUE(pages_checked(d, 264));
                PostMessageA(d, WM_COMMAND, IDOK, 0);
                return true;
            }});
    ASSERT_EQ(2u, seen->size());
    EXPECT_EQ("Quib", (*seen)[0]);
    char a[BUF_LINE], b[BUF_LINE], c[BUF_LINE];
    // Each call gets a buffer of its own, as the order in which the three calls are evaluated is
    // not fixed.
    EXPECT_EQ(std::string(res_string(4333, a)) + res_string(4334, b) + res_string(4335, c), (*seen)[1]);
    EXPECT_EQ(1, option_get(OPT_SKIP_MOTD));
    EXPECT_EQ("1", pages_ini("language", "sjis"));
    EXPECT_EQ("1", pages_ini("language", "multibyte"));
}

TEST_F(OptionsPages, LinkSupportIsOffAndFixedWithoutTheRegistry)
{
    option_set(OPT_IRC_LINKS_REGISTER, 1);
    option_set(OPT_IRC_LINKS_HANDLE, 1);
    store_registry_off = 1;
    RegistryFake reg;
    // An irc command is present in the fake registry, and still box 362 must show unchecked, since
    // the registry store is switched off.
    reg.set(REG_ROOT_USER, "Software\\Classes\\irc\\shell\\open\\command", "", "\"C:\\q\\quib.exe\" %1");
    run_and_close([](HWND d) {
        EXPECT_FALSE(pages_enabled(d, 362));
        EXPECT_FALSE(pages_enabled(d, 363));
        EXPECT_FALSE(pages_checked(d, 362));
    });
    // Position 32 is written as 0, while OPT_IRC_LINKS_HANDLE keeps the 1 set above because its
    // disabled box must not change it.
    EXPECT_EQ("0", options_vector_fields("n4").at(32));
    EXPECT_EQ(1, option_get(OPT_IRC_LINKS_HANDLE));
    EXPECT_TRUE(reg.calls_of("write").empty());
    EXPECT_TRUE(reg.calls_of("delete").empty());
}

TEST_F(OptionsPages, CatcherChangesRegisterLinksRefillTheUrlListAndKeepTheLinkWarning)
{
    store_registry_off = 0;
    option_set(OPT_IRC_LINKS_REGISTER, 1);
    settings_warn_link = 1;
    RegistryFake reg;
    reg.set(REG_ROOT_USER, "Software\\Classes\\irc\\shell\\open\\command", "", "\"C:\\q\\quib.exe\" %1");
    // An open URL list, sorted by name: new-at-top puts the caught entry first.
    TextLine *saved_urls = url_list;
    // The live list is replaced by two known entries, each a name and its URL: text. The saved
    // pointer goes back at the end.
    url_list = list_append(nullptr, "a:aURL:http://a.example", 0);
    url_list = list_append(url_list, "?:http://q.exampleURL:http://q.example", 0);
    option_set(OPT_URL_SORT_QUESTION_FIRST, 0);
    // A plain list box stands in for the window's control. LBS_HASSTRINGS lets the rows be read
    // back as text.
    HWND box = CreateWindowExA(0, "LISTBOX", "", LBS_HASSTRINGS, 0, 0, 300, 300, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    // The record makes the list box known as the open URL window, so a refill done by the dialog
    // reaches it.
    Window *urls = fake_window_record("Urls List", WIN_KIND_URLS, 0, nullptr, box);
    auto rows = [box] {
        std::vector<std::string> out;
        char text[BUF_LINE];
        for (int i = 0; i < lbox_count(box); i++)
            out.push_back(lbox_text(box, i, text, sizeof text) ? text : "");
        return out;
    };
    run_and_close([](HWND d) {
        options_click(d, 362);
        options_click(d, 360);
        options_click(d, 364);
    });
    // Switched off: our irc class goes; the browser is looked up again.
    EXPECT_EQ(std::vector<std::string>{"0 Software\\Classes\\irc"}, reg.calls_of("delete"));
    EXPECT_TRUE(reg.calls_of("write").empty());
    EXPECT_FALSE(reg.calls_of("read").empty());
    // The "?" entry was appended last and is expected first. Each row carries a leading blank and
    // tabs between its parts.
    EXPECT_EQ((std::vector<std::string>{" ?\thttp://q.example\tURL:http://q.example", " a\ta\tURL:http://a.example"}),
              rows());
    EXPECT_EQ(0, settings_warn_link);
    EXPECT_EQ("off", pages_ini("warn", "link"));
    // Nothing changed: no registration and no refill (the row taken out here stays out).
    reg.calls.clear();
    lbox_delete(box, 0);
    run_and_close([](HWND) {});
    EXPECT_TRUE(reg.calls_of("write").empty());
    EXPECT_TRUE(reg.calls_of("delete").empty());
    EXPECT_EQ(std::vector<std::string>{" a\ta\tURL:http://a.example"}, rows());
    win_free_record(urls);
    DestroyWindow(box);
    // The test's own list is freed before the saved pointer returns. The other way round, the
    // program's list would be freed and this one lost.
    list_free(&url_list);
    url_list = saved_urls;
    option_set(OPT_URL_SORT_QUESTION_FIRST, 0);
}

// A channel window with a key, on a probe window whose caption the title refresh sets.
LRESULT CALLBACK pages_probe_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Default handling stores the caption, so the test can read back what the title refresh set.
    return DefWindowProcA(window, message, wparam, lparam);
}

TEST_F(OptionsPages, HidingTheChannelKeyMasksItInTheChannelTitle)
{
    // Gives the connection a nick and a server before the channel window refers to it.
    identity("Test User", "tu@example.org", "tester");
    WNDCLASSA wc{};
    wc.lpfnWndProc = pages_probe_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuibOptionsPagesProbe";
    RegisterClassA(&wc);
    Window channel = {};
    channel.hwnd = CreateWindowExA(0, wc.lpszClassName, "", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
    channel.kind = WIN_KIND_CHANNEL;
    channel.connection = conn;
    buf_copy(channel.name, "#c");
    buf_copy(channel.key, "k");
    Window *saved_list = win_list;
    channel.next = win_list;
    // The record lives on this function's stack and is linked in at the head so that the dialog
    // finds it. It must be unlinked before the function returns.
    win_list = &channel;
    option_set(OPT_HIDE_CHANNEL_KEY, 0);
    // The key comes from channel.key, as the mode change names none. With hiding off the text
    // shows it: "[+tk k]".
    irc_apply_channel_modes(&channel, "+tk");
    EXPECT_STREQ("[+tk k]", channel.modes);
    run_and_close([](HWND d) { options_click(d, 241); });
    // No new mode change arrived from a server: OK alone has to rebuild the text without the key.
    EXPECT_STREQ("[+tk]", channel.modes);
    char caption[BUF_LINE] = "";
    GetWindowTextA(channel.hwnd, caption, sizeof caption);
    EXPECT_NE(nullptr, strstr(caption, "[+tk]")) << caption;
    EXPECT_EQ(nullptr, strstr(caption, "k k]")) << caption;
    win_list = saved_list;
    DestroyWindow(channel.hwnd);
}

TEST_F(OptionsPages, TurningFloodProtectionOffEmptiesEveryConnectionsQueue)
{
    ServerConnection *second = conn_create(conn);
    ASSERT_NE(nullptr, second);
    for (ServerConnection *c : {conn, second}) {
        // Both connections get a waiting line and a byte count, since an emptied queue with a
        // stale count would be just as wrong. The option must act on more than the connection the
        // fixture made.
        c->flood_queue = list_append(nullptr, "PRIVMSG #a :queued", 0);
        c->flood_bytes = 500;
    }
    option_set(OPT_FLOOD_ON, 1);
    run_and_close([](HWND d) {
        EXPECT_TRUE(pages_checked(d, 310));
        options_click(d, 310);
    });
    EXPECT_EQ(0, option_get(OPT_FLOOD_ON));
    for (ServerConnection *c : {conn, second}) {
        EXPECT_EQ(nullptr, c->flood_queue);
        EXPECT_EQ(0, c->flood_bytes);
    }
}

TEST_F(OptionsPages, BeepCountAndKindsActAtOnceAndCancelPutsThemBack)
{
    // Set in memory and not written to the settings file, so reading the file again on Cancel must
    // make it disappear.
    sound_set_event_file(13, "C:\\only\\in\\memory.wav");
    option_set(OPT_EVENT_BEEP_COUNT, 5);
    option_set(OPT_EVENT_BEEP_DELAY, 100);
    option_set(OPT_BEEP_BUILTIN_SOUND, 1);
    option_set(OPT_BEEP_PC_SPEAKER, 1);
    run_and_close(
        [](HWND d) {
            // Both beep kinds on: the speaker gives way at opening.
            EXPECT_TRUE(pages_checked(d, 294));
            // Box 294 wins over 295 when both options are on, and the option itself is changed
            // before the user has done anything.
            EXPECT_FALSE(pages_checked(d, 295));
            EXPECT_EQ(0, option_get(OPT_BEEP_PC_SPEAKER));
            options_set_text(d, 291, "25");
            // The count follows the typing, clamped at once: 25 gives 20 with no OK pressed. The
            // delay below turns 0 into 1 in the same way.
            EXPECT_EQ(20, option_get(OPT_EVENT_BEEP_COUNT));
            options_set_text(d, 293, "0");
            EXPECT_EQ(1, option_get(OPT_EVENT_BEEP_DELAY));
            options_click(d, 295);
            // The two beep kinds exclude each other, so checking 295 clears 294 and both options
            // follow immediately.
            EXPECT_FALSE(pages_checked(d, 294));
            EXPECT_TRUE(pages_checked(d, 295));
            EXPECT_EQ(0, option_get(OPT_BEEP_BUILTIN_SOUND));
            EXPECT_EQ(1, option_get(OPT_BEEP_PC_SPEAKER));
        },
        IDCANCEL);
    EXPECT_EQ(5, option_get(OPT_EVENT_BEEP_COUNT));
    EXPECT_EQ(100, option_get(OPT_EVENT_BEEP_DELAY));
    EXPECT_EQ(1, option_get(OPT_BEEP_BUILTIN_SOUND));
    // Stays 0 although the test set it to 1: the values Cancel puts back are those left after the
    // conflict was settled at opening.
    EXPECT_EQ(0, option_get(OPT_BEEP_PC_SPEAKER));
    // Cancelling reads the event sounds of the settings file again.
    EXPECT_STREQ("", sound_get_event_file(13, nullptr));
}

TEST_F(OptionsPages, SoundButtonCyclesThroughNoSoundBeepAndAPickedFile)
{
    buf_copy(settings_dir_waves, "C:\\waves\\");
    auto step = std::make_shared<int>(0);
    run_and_close([&](HWND d) {
        EXPECT_EQ("No sound", pages_text(d, 283));
        // A click moves on from what the button shows: no sound to beep, beep to the picker, a
        // file back to no sound.
        options_click(d, 283);
        EXPECT_EQ("Beep", pages_text(d, 283));
        // The answer must be set before the click made from "Beep", as that is the click that
        // opens the picker.
        picker_fake_answer(1, "C:\\waves\\ring.wav");
        options_click(d, 283);
        EXPECT_EQ("C:\\waves\\ring.wav", pages_text(d, 283));
        options_click(d, 283);
        EXPECT_EQ("No sound", pages_text(d, 283));
        // A cancelled picker from beep gives no sound.
        options_click(d, 283);
        picker_fake_answer(0);
        options_click(d, 283);
        EXPECT_EQ("No sound", pages_text(d, 283));
    });
    const std::vector<std::string> picks = pages_notes("dlg_choose_file");
    // Of the five clicks just the two made from "Beep" opened the picker, the cancelled one
    // included.
    ASSERT_EQ(2u, picks.size());
    // The picker starts in the waves folder with a *.wav pattern.
    EXPECT_EQ("1\tSelect a file\tC:\\waves\\*.wav\t", picks[0]);
}

TEST_F(OptionsPages, EachEventKeepsItsSoundWhenTheListMovesOn)
{
    // The value 1 stands for beep, 0 for no sound and 2 for a file, as the options read at the end
    // show.
    option_set(OPT_JOIN_SOUND, 1);
    run_and_close([](HWND d) {
        // Connect is shown first; it gets a file, join keeps its beep.
        picker_fake_answer(1, "C:\\w\\connect.wav");
        // The first click gives the beep and the second the picked file.
        options_click(d, 283);
        options_click(d, 283);
        EXPECT_EQ("C:\\w\\connect.wav", pages_text(d, 283));
        // Moving the list on must keep what was chosen for connect and show the sound of join.
        pages_select(d, 282, 2);
        EXPECT_EQ("Beep", pages_text(d, 283));
        // From "Beep" the picker answers with a file again, and the next click turns that into no
        // sound.
        options_click(d, 283);
        options_click(d, 283);
        EXPECT_EQ("No sound", pages_text(d, 283));
        pages_select(d, 282, 0);
        EXPECT_EQ("C:\\w\\connect.wav", pages_text(d, 283));
        // This event was not edited. It shows its default beep and must still have it after OK.
        pages_select(d, 282, 6);
        EXPECT_EQ("Beep", pages_text(d, 283));
    });
    EXPECT_EQ(2, option_get(OPT_CONNECT_SOUND));
    EXPECT_EQ(0, option_get(OPT_JOIN_SOUND));
    EXPECT_EQ(1, option_get(OPT_PRIVATE_SOUND));
    char file[BUF_PATH];
    // Item 0 of the list is kept in slot 13: list positions and file slots are numbered
    // differently.
    EXPECT_STREQ("C:\\w\\connect.wav", sound_get_event_file(13, file));
    // The captions of no sound and beep never become files.
    EXPECT_STREQ("", sound_get_event_file(9, file));
    EXPECT_STREQ("", sound_get_event_file(0, file));
    char saved[BUF_PATH];
    ini_read("waves", "connect", "", saved, sizeof saved, settings_main_file);
    EXPECT_STREQ("C:\\w\\connect.wav", saved);
    // The event shown last is shown again next time.
    EXPECT_EQ(6, options_sound_event_shown);
}

TEST_F(OptionsPages, PlayButtonStopsAPlayingSoundBeforePlayingTheChoice)
{
    // The device aliases that are open when the button is pressed, and the one that must be
    // closed, or null when nothing is playing.
    struct Case {
        std::vector<const char *> open;
        const char *closed;
    } cases[] = {
        {{"quibwave"}, "quibwave"},
        {{"quibmidi", "quibsong"}, "quibmidi"},
        {{"quibsong"}, "quibsong"},
        {{}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.closed ? c.closed : "none");
        // A new recorder for each case, so neither open aliases nor recorded commands carry over.
        SoundRecorderSeam device;
        for (const char *alias : c.open)
            device.open[alias] = device.next_id++;
        picker_fake_answer(1, "C:\\w\\a.wav");
        run_and_close([](HWND d) {
            // The play icon is on the button.
            BUTTON_IMAGELIST images = {};
            SendDlgItemMessageA(d, 284, BCM_GETIMAGELIST, 0, (LPARAM)&images);
            EXPECT_TRUE(SendDlgItemMessageA(d, 284, BM_GETIMAGE, IMAGE_ICON, 0) || images.himl);
            // Two clicks lead from no sound over beep to the picked file. Closing with Cancel
            // drops that choice, so the next case starts from no sound again.
            options_click(d, 283);
            options_click(d, 283);
            options_click(d, 284);
        }, IDCANCEL);
        const std::vector<std::string> closed = device.with("close ");
        // With quibmidi and quibsong both open just quibmidi is closed: one press stops one sound.
        EXPECT_EQ(c.closed ? std::vector<std::string>({std::string("close ") + c.closed}) : std::vector<std::string>(),
                  closed);
        // The chosen file is opened only when nothing had to be closed. A press that stopped a
        // sound does not start the new one.
        EXPECT_EQ(c.closed == nullptr, !device.with("open \"C:\\w\\a.wav\"").empty());
    }
}

TEST_F(OptionsPages, DropRulesAreTidiedAndEmptyListsTakeTheirDefaults)
{
    run_and_close([](HWND d) {
        EXPECT_TRUE(pages_checked(d, 302));
        options_set_text(d, 304, "  *.txt:/play   $1  \r\n\r\n   \r\n *.wav:/sound  $1 $2-  \r\n");
        // Changing the radio stores the edited text in the list being left and then shows the
        // other one, which is still empty here.
        options_click(d, 303);
        EXPECT_TRUE(pages_checked(d, 303));
        EXPECT_EQ("", pages_text(d, 304));
        // Blanks alone count as an empty list. On the way back to this radio the default rule is
        // shown in their place.
        options_set_text(d, 304, "  \r\n");
        options_click(d, 302);
        EXPECT_EQ("*.txt:/play $1\r\n*.wav:/sound $1 $2-\r\n", pages_text(d, 304));
        options_click(d, 303);
        EXPECT_EQ("*.*:/dcc send $1 $2-\r\n", pages_text(d, 304));
    });
    EXPECT_EQ(std::vector<std::string>({"*.txt:/play $1", "*.wav:/sound $1 $2-"}), pages_lines(dragdrop_rules));
    EXPECT_EQ(std::vector<std::string>({"*.*:/dcc send $1 $2-"}), pages_lines(dragdrop_shift_rules));
    char saved_rule[BUF_LINE];
    // Rules are saved under numbered keys from n0 on, in list order.
    ini_read("dragdrop", "n0", "", saved_rule, sizeof saved_rule, settings_main_file);
    EXPECT_STREQ("*.txt:/play $1", saved_rule);
    // The Shift list stays the one edited; an emptied no-key list takes both defaults.
    run_and_close([](HWND d) {
        EXPECT_TRUE(pages_checked(d, 303));
        options_click(d, 302);
        // The list is emptied and OK follows without another radio change, so OK itself must store
        // the text being edited.
        options_set_text(d, 304, "");
    });
    EXPECT_EQ(std::vector<std::string>({"*.wav:/sound $1 $2-", "*.*:/dcc send $1 $2-"}),
              pages_lines(dragdrop_rules));
    EXPECT_EQ(std::vector<std::string>({"*.*:/dcc send $1 $2-"}), pages_lines(dragdrop_shift_rules));
}

TEST_F(OptionsPages, SoundFoldersAndClickCommandsAreStoredAtOk)
{
    // Folders that do not exist fall back to the settings folder when saved: these exist.
    for (const char *name : {"waves", "midis", "tunes"})
        std::filesystem::create_directories(t.native(name));
    const std::string waves = t.folder + "waves\\", midis = t.folder + "midis\\", tunes = t.folder + "tunes\\";
    buf_copy(settings_dir_waves, waves.c_str());
    buf_copy(settings_dir_midis, midis.c_str());
    picker_fake_answer(1, tunes.c_str());
    run_and_close([&](HWND d) {
        char shown[BUF_PATH] = "";
        dlg_read_path(d, 343, shown);
        EXPECT_EQ(waves, shown);
        // The folder button shows the folder of the selected kind, so changing the kind switches
        // it from waves to midis.
        pages_select(d, 342, 1);
        dlg_read_path(d, 343, shown);
        EXPECT_EQ(midis, shown);
        // The picked folder goes to the kind selected now. The waves folder must come out of OK
        // unchanged.
        options_click(d, 343);
        dlg_read_path(d, 343, shown);
        EXPECT_EQ(tunes, shown);
        options_set_text(d, 383, "/echo status");
        options_set_text(d, 385, "/echo message");
    });
    EXPECT_EQ(waves, settings_dir_waves);
    EXPECT_EQ(tunes, settings_dir_midis);
    EXPECT_STREQ("/echo status", clicks_status);
    EXPECT_EQ("/echo message", pages_ini("clicks", "message"));
    const std::vector<std::string> picks = pages_notes("dlg_choose_file");
    ASSERT_EQ(1u, picks.size());
    // The picker started at the midis folder, the one shown when the button was clicked.
    EXPECT_EQ("0\tSelect a folder\t" + midis + "\t", picks[0]);
}

TEST_F(OptionsPages, CancelAfterEditingEveryPageLeavesTheSettingsFileAsItWas)
{
    t.write("quib.ini", "[text]\r\ntimestamp=[HH]\r\nquit=bye\r\n[warn]\r\nlink=on\r\n"
                        "[options]\r\nn1=5,100\r\n[clicks]\r\nstatus=/x\r\n");
    // Drops what the cache may hold of the file, so the dialog works from the text just written.
    ini_cache_drop_all();
    const std::string before = t.read("quib.ini");
    const int count = option_get(OPT_EVENT_BEEP_COUNT), delay = option_get(OPT_EVENT_BEEP_DELAY);
    // An accepting picker makes the folder and sound buttons really change something that Cancel
    // has to discard.
    picker_fake_answer(1, "C:\\picked\\");
    run_and_close(
        [](HWND d) {
            // Box 264 is left out: its warning opens a nested loop inside the click, and a sent
            // click would not return.
            for (int id : {230, 241, 265, 267, 480, 483, 494, 351, 362, 364, 397, 405, 310, 325, 280, 286, 294,
                           335, 340})
                options_click(d, id);
            // The same text goes into number, format, command and rule fields. It differs from the
            // count of 5 and delay of 100 in the file.
            for (int id : {481, 488, 491, 493, 411, 400, 312, 315, 291, 293, 383, 388, 304})
                options_set_text(d, id, "7");
            SendDlgItemMessageA(d, 396, CB_SETCURSEL, 0, 0);
            options_click(d, 408);
            options_click(d, 343);
            options_click(d, 303);
            options_click(d, 283);
        },
        IDCANCEL);
    // Writes out what is still held in the cache. A value stored by mistake would otherwise stay
    // in memory and the comparison would miss it.
    ini_flush_all();
    EXPECT_EQ(before, t.read("quib.ini"));
    EXPECT_EQ(count, option_get(OPT_EVENT_BEEP_COUNT));
    EXPECT_EQ(delay, option_get(OPT_EVENT_BEEP_DELAY));
    // SetUp() left the live list empty, so a rule found here would have come from the cancelled
    // edit.
    EXPECT_EQ(nullptr, dragdrop_rules);
}

}  // namespace
