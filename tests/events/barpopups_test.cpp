// The toolbar's button popups, the bars' option popups and the tray menu's actions, made in
// record menus: what each lists, what choosing an item does, and the two recent lists.
#include "support/picker_fake.h"
#include "app/services.h"
#include "support/popup_dump.h"
#include "events/events_fixture.h"

#include <filesystem>

#include "core/files.h"
#include "core/ini.h"
#include "display/colour.h"
#include "events/barpopups.h"
#include "events/editor.h"
#include "net/dccchat.h"
#include "events/mainmenu.h"
#include "events/popups.h"
#include "display/print.h"
#include "media/barbg.h"
#include "media/services.h"
#include "net/dccrules.h"
#include "net/services.h"
#include "app/clicks.h"

namespace events_test {
namespace {

// What the replaced system calls leave behind for a test to check: windows activated, layouts
// made, beeps sounded and files opened.
struct BarWorld {
    std::vector<HWND> activated;
    int layouts = 0;
    int beeps = 0;
    std::vector<std::string> opened;
};
// The seam functions take no context argument, so they reach the running test's record through
// this pointer. It must be set before the seams are installed and stay set until they are removed,
// because the functions use it without a null check.
BarWorld *bar_world;

// The entries are matched by position, so their order must follow the fields of MainMenuSeam. Two
// of them push to the same list, so a test sees which window was activated but not by which of the
// two calls.
const MainMenuSeam bar_seam = {[]() -> HMENU { return nullptr; },
                               [] {},
                               [] { return 0; },
                               []() -> HWND { return nullptr; },
                               [](HWND, char *out) { out[0] = 0; },
                               [](HWND window, int) { bar_world->activated.push_back(window); },
                               [](HWND window) { bar_world->activated.push_back(window); },
                               [] { bar_world->layouts++; }};

void bar_beep()
{
    bar_world->beeps++;
}
const void *bar_no_wave(int)
{
    return nullptr;
}
int bar_play(const void *)
{
    return 0;
}
uintptr_t bar_timer(unsigned, unsigned)
{
    return 0;
}
void bar_kill(unsigned) {}
// Both of the first two entries count as a beep, so w.beeps is the sum of the two.
const SoundSeam bar_sounds = {bar_beep, bar_beep, bar_no_wave, bar_play, bar_timer, bar_kill};

const ShellSeam bar_shell = {
    [](const char *, const char *file, const char *, const char *) -> intptr_t {
        bar_world->opened.push_back(file);
        // ShellExecute reports success with a value above 32, so 33 stands for a file that opened.
        return 33;
    },
    [](const char *, const char *, const char *, const char *, HANDLE *) { return 0; },
    [](const char *) -> unsigned { return 0; }};

// Counts plain items of the top level only, without going into submenus. Both ends of the range
// are included: 7000 to 7009 can count ten.
int bp_count_ids(HMENU menu, int from, int to)
{
    int n = 0;
    for (int i = 0, c = popup_menu_ops->count(menu); i < c; i++) {
        PopupEntry e{};
        popup_menu_ops->get(menu, i, &e);
        n += !e.separator && !e.submenu && e.id >= from && e.id <= to;
    }
    return n;
}

// Puts recording seams under the popup code for one test. SetUp points bar_world at the record
// before it installs them, and TearDown takes them out before it clears the pointer. A test then
// builds a popup, reads it with popup_dump or bp_count_ids, and picks from it with choose().
struct BarPopups : EventsTest {
    BarWorld w;
    void SetUp() override
    {
        EventsTest::SetUp();
        bar_world = &w;
        mainmenu_set_seam(&bar_seam);
        sound_set_seam(&bar_sounds);
        shell_set_seam(&bar_shell);
        g_options[OPT_BEEP_ON.vector][OPT_BEEP_ON.position] = 1;
        // With this loader a caption from the string resources appears as its number in brackets,
        // such as (3865), so the expected dumps do not depend on the wording.
        res_set_string_loader(numbered_strings);
        // Starts the notes and calls from nothing, because tests check the exact number of notes
        // and also that a call was not made.
        trace_notes_clear();
        trace_calls_clear();
    }
    void TearDown() override
    {
        popup_destroy_current();
        // Both recent lists are globals that outlive the fixture, so entries left here would show
        // up in the next test.
        list_free(&recent_scripts);
        list_free(&recent_folders);
        mainmenu_set_seam(nullptr);
        sound_set_seam(nullptr);
        shell_set_seam(nullptr);
        picker_fake_answer(0);
        bar_world = nullptr;
        EventsTest::TearDown();
    }
    // Sets the kind in popup_state as well as passing it on, so an item can be chosen even when
    // its popup was never built, as the tray tests do. No window is given, and the command runs on
    // the fixture's connection.
    int choose(int kind, int id)
    {
        popup_state.kind = kind;
        return popup_on_list_command(kind, nullptr, id, &conn);
    }
};

// ---- Scripts button ------------------------------------------------------------------------

TEST_F(BarPopups, TheScriptsButtonListsTenAliasFilesAndPopupKindsUpToTheFirstMissing)
{
    for (int i = 0; i < 12; i++)
        alias_load_file(file("a" + std::to_string(i) + ".ini", "").c_str());
    // Kind 3 is skipped on purpose: the listing ends at that gap, although kind 4 has a file.
    for (int kind : {0, 1, 2, 4})
        popup_load_file(file("p" + std::to_string(kind) + ".txt", "x:y\n").c_str(), kind);
    script("r.qbs", "");
    ASSERT_EQ(1, popup_make_script_files());
    std::string menu = popup_dump(popup_state.menu);
    EXPECT_EQ(10, bp_count_ids(popup_state.menu, 7000, 7009)) << menu;
    // Status, channel and query; no nick-list file, so the menubar file is left out.
    EXPECT_NE(std::string::npos, menu.find("- 7010=(3865) 7011=(3866) 7012=(3867) - 7013=r.qbs")) << menu;
    EXPECT_EQ(std::string::npos, menu.find("(3838)"));

    // An alias file chosen becomes the current one and the editor opens on its page.
    PopupEntry e{};
    // The id is read from the third row instead of being written out, and the row's data is the
    // ScriptFile that the choice should make current.
    popup_menu_ops->get(popup_state.menu, 2, &e);
    ASSERT_EQ(1, choose(24, e.id));
    ScriptFile *chosen = (ScriptFile *)e.data;
    EXPECT_EQ(1, chosen->editor_current);
    EXPECT_EQ(chosen, alias_get_current_file());
#ifdef _WIN32
    // On Windows a real editor window opens, so the test has to destroy it and clear the global
    // handle. Elsewhere the traced call is the evidence.
    ASSERT_NE(nullptr, editor_hwnd);
    EXPECT_EQ(0, editor_current_tab);
    DestroyWindow(editor_hwnd);
    editor_hwnd = nullptr;
#else
    EXPECT_TRUE(trace_was_called("editor_open"));
#endif
}

// Touching a script moves it to the head instead of adding it again: after b is touched the list
// still has two entries, with b first. The list is then cleaned after b is unloaded, and filled
// past its limit of ten.
TEST_F(BarPopups, RecentScriptsKeepTheStoredFileFirstAndDropUnloadedOnes)
{
    ScriptFile *a = alias_load_file(file("a.ini", "").c_str());
    ScriptFile *b = alias_load_file(file("b.ini", "").c_str());
    ASSERT_TRUE(a && b);
    recent_scripts_build();
    recent_scripts_touch(b);
    ASSERT_NE(nullptr, recent_scripts);
    EXPECT_EQ(b, line_owner(recent_scripts));
    EXPECT_EQ(2, list_count(recent_scripts));
    alias_unload_file(b, 2);
    recent_scripts_clean();
    ASSERT_EQ(1, list_count(recent_scripts));
    EXPECT_EQ(a, line_owner(recent_scripts));
    // With the entry for a still there, twelve more files would make thirteen; the list stops at
    // ten.
    for (int i = 0; i < 12; i++)
        recent_scripts_touch(alias_load_file(file("t" + std::to_string(i) + ".ini", "").c_str()));
    EXPECT_EQ(10, list_count(recent_scripts));
}

// ---- DCC nicks and options -----------------------------------------------------------------

TEST_F(BarPopups, DccNicksShowTwentyAndTheChosenOneMovesToTheFront)
{
    std::string ini = "[dccnicks]\n";
    for (int i = 0; i < 22; i++)
        ini += "n" + std::to_string(i) + "=nick" + std::to_string(i) + "\n";
    temp.write("quib.ini", ini);
    // Without dropping the cache, the load that follows could read an earlier copy of the settings
    // instead of the file just written.
    ini_cache_drop_all();
    dcc_nick_history_load();
    ASSERT_EQ(1, popup_make_dcc_nicks());
    EXPECT_EQ(20, bp_count_ids(popup_state.menu, 7000, 7019));
    EXPECT_NE(std::string::npos, popup_dump(popup_state.menu).find("7019=nick19 - 6999=(3869)"));
    // Ids count from 7000, so 7005 is nick5. It goes to n0, nick0 to nick4 move down to n1 to n5,
    // and the nicks after them keep their places. That is why n20 still holds nick20, while nick21
    // falls off the end.
    ASSERT_EQ(1, choose(23, 7005));
    char first[BUF_NAME];
    ini_read("dccnicks", "n0", "", first, sizeof first, settings_main_file);
    EXPECT_STREQ("nick5", first);
    // 21 stay, n0 to n20.
    ini_read("dccnicks", "n20", "", first, sizeof first, settings_main_file);
    EXPECT_STREQ("nick20", first);
    ini_read("dccnicks", "n21", "", first, sizeof first, settings_main_file);
    EXPECT_STREQ("", first);
    // The send to the chosen nick asks for its files.
    ASSERT_EQ(1u, trace_notes().size());
    EXPECT_EQ("dlg_choose_file\t2\tQuib DCC Send\t\t*.*", trace_notes()[0]);

    ini_flush(settings_main_file);
    temp.write("quib.ini", "");
    ini_cache_drop_all();
    dcc_nick_history_load();
    ASSERT_EQ(1, popup_make_dcc_nicks());
    EXPECT_EQ("7000=(3841)! - 6999=(3869)!", popup_dump(popup_state.menu));
}

TEST_F(BarPopups, DccOptionsCheckTheChoicesAndTheIgnoreSwitchRemembersItsMode)
{
    // The checked item is the first id of its submenu plus the option's value: sends 7000 + 1 =
    // 7001, chats 7003 + 2 = 7005.
    option_set(OPT_DCC_SEND_REQUESTS, 1);
    option_set(OPT_DCC_CHAT_REQUESTS, 2);
    option_set(OPT_DCC_IGNORE_OPTION, 2);
    option_set(OPT_DCC_IGNORE_MINUTES, 7);
    dcc_server_enabled = 1;
    ASSERT_EQ(1, popup_make_dcc_options());
    EXPECT_EQ("(3844)[7000=(3845) 7001=(3846)* 7002=(3847)] (3848)[7003=(3849) 7004=(3850) 7005=(3851)*] "
              "(3855)[7008=(3856)* 7009=(3857)] (3852)[7006=(3853)* 7007=(3854)]",
              popup_dump(popup_state.menu));
    // The server already on: nothing happens.
    ASSERT_EQ(1, choose(21, 7006));
    EXPECT_FALSE(trace_was_called("dcc_server_close"));
    // Switching the ignore off stores the mode in force, 2, and starts a countdown of 7 minutes,
    // kept in seconds as 420. Switching it on again below brings the stored 2 back.
    ASSERT_EQ(1, choose(21, 7009));
    EXPECT_EQ(2, option_get(OPT_DCC_IGNORE_MODE));
    EXPECT_EQ(0, option_get(OPT_DCC_IGNORE_OPTION));
    EXPECT_EQ(7 * 60, option_get(OPT_DCC_IGNORE_COUNTDOWN));
    ASSERT_EQ(1, choose(21, 7008));
    EXPECT_EQ(2, option_get(OPT_DCC_IGNORE_OPTION));
    dcc_server_enabled = 0;
}

// ---- Received files ------------------------------------------------------------------------

TEST_F(BarPopups, AReceivedFolderThatWasDeletedLeavesTheListAndNoneLeftBeeps)
{
    // The folder has to exist on disk, since the popup leaves out folders that are gone.
    std::filesystem::create_directories(temp.native("got"));
    std::string folder = temp.path("got\\");
    recent_folders_add(folder.c_str());
    ASSERT_EQ(1, popup_make_recent_folders());
    EXPECT_EQ("7000=" + folder, popup_dump(popup_state.menu));
    ASSERT_EQ(1, choose(25, 7000));
    EXPECT_EQ(std::vector<std::string>{folder}, w.opened);
    std::filesystem::remove_all(temp.native("got"));
    // Taken just before the call, so that only the beep for the empty list is counted.
    const int beeps = w.beeps;
    EXPECT_EQ(0, popup_make_recent_folders());
    EXPECT_EQ(beeps + 1, w.beeps);

    // With no folder given and no rule's folder on disk, the settings folder opens.
    w.opened.clear();
    TextLine *saved_rules = dcc_rules;
    // The rule names a folder that the test never creates, which forces the fallback. The list is
    // the test's own and is freed before the saved one is put back.
    dcc_rules = list_append(nullptr, ("defaultEXTDIR:" + temp.path("nowhere\\")).c_str(), 0);
    recent_open_folder(&conn, nullptr);
    EXPECT_EQ(std::vector<std::string>{settings_folder}, w.opened);
    list_free(&dcc_rules);
    dcc_rules = saved_rules;
}

// ---- Colour schemes, URLs and notify -------------------------------------------------------

TEST_F(BarPopups, ColourSchemesShowTwentyAndTheMoreItem)
{
    TextLine *saved = colour_schemes;
    colour_schemes = nullptr;
    for (int i = 0; i < 25; i++) {
        char name[32];
        snprintf(name, sizeof name, "Scheme %02d,1,2", i);
        // The tag marks the current scheme, here the fourth, and shows as a star in the dump. The
        // caption is the text before the first comma.
        colour_schemes = list_append(colour_schemes, name, i == 3 ? 1 : 0);
    }
    ASSERT_EQ(1, popup_make_from_list());
    std::string menu = popup_dump(popup_state.menu);
    EXPECT_EQ(20, bp_count_ids(popup_state.menu, 7000, 7019));
    EXPECT_NE(std::string::npos, menu.find("7003=Scheme 03*"));
    EXPECT_NE(std::string::npos, menu.find("7019=Scheme 19 6999=(3803)"));
    posted().clear();
    ASSERT_EQ(1, choose(28, 6999));
    // The extra item changes no scheme itself; it posts a single command message.
    EXPECT_EQ(std::vector<UINT>{WM_COMMAND_MESSAGE}, posted());
    list_free(&colour_schemes);
    colour_schemes = saved;
}

// Choosing a scheme makes it the current one, puts its colours in force and writes the theme
// and the schemes to the settings file at once; the next popup checks it.
TEST_F(BarPopups, ChoosingAColourSchemeAppliesAndSavesIt)
{
    // The name is stored with two spaces but is listed, and later saved, with one.
    temp.write("quib.ini", "[text]\ntheme=First\n[colors]\nn0=First,1,2,3\nn1=Second  Set,5,6,7\n");
    ini_cache_drop_all();
    colour_load_all();
    ASSERT_EQ(1, colour_items[0].current);
    ASSERT_EQ(1, popup_make_from_list());
    EXPECT_EQ("7000=First* 7001=Second Set", popup_dump(popup_state.menu));
    ASSERT_EQ(1, choose(28, 7001));
    EXPECT_EQ(5, colour_items[0].current);
    EXPECT_EQ(6, colour_items[1].current);
    EXPECT_EQ(7, colour_items[2].current);
    // On the disk, without any later flush.
    EXPECT_NE(std::string::npos, temp.read("quib.ini").find("theme=Second Set"));
    // Drops the cache once more so that the value comes from the disk and not from memory.
    ini_cache_drop_all();
    char theme[BUF_NAME];
    ini_read("text", "theme", "", theme, sizeof theme, settings_main_file);
    EXPECT_STREQ("Second Set", theme);
    ASSERT_EQ(1, popup_make_from_list());
    EXPECT_EQ("7000=First 7001=Second Set*", popup_dump(popup_state.menu));
    // An item whose scheme is gone changes nothing and beeps.
    list_free(&colour_schemes->next);
    // The popup on hand still lists two schemes although the second has just been freed, so id
    // 7001 leads to nothing.
    const int beeps = w.beeps;
    EXPECT_EQ(1, choose(28, 7001));
    EXPECT_EQ(beeps + 1, w.beeps);
    EXPECT_EQ(5, colour_items[0].current);
    colour_free_schemes();
    // The colours in force and the palette are globals, so both go back to their defaults for the
    // tests that follow.
    for (ColourItem &it : colour_items)
        it.current = it.fallback;
    for (int i = 0; i < COLOUR_PALETTE_SIZE; i++)
        colour_palette[i] = colour_default_palette[i];
}

TEST_F(BarPopups, UrlsShowTwentyEntriesWithAnAddress)
{
    // The real list is set aside while the test fills its own. Its nodes must be freed before the
    // saved pointer returns, or the wrong list would be freed.
    TextLine *saved = url_list;
    url_list = nullptr;
    for (int i = 0; i < 22; i++)
        url_list = list_append(url_list, ("site " + std::to_string(100 + i) + " URL:http://h" +
                                          std::to_string(i) + ".example/").c_str(), 0);
    url_list = list_append(url_list, "no address URL:", 0);
    ASSERT_EQ(1, popup_make_url(2, nullptr));
    EXPECT_EQ(20, bp_count_ids(popup_state.menu, 7000, 7019));
    EXPECT_NE(std::string::npos, popup_dump(popup_state.menu).find("6999=(3803)"));
    list_free(&url_list);
    url_list = saved;
}

TEST_F(BarPopups, NotifyItemsRunTheClickCommandWithTheirCaption)
{
    conn.connected = 1;
    // The entries come zeroed from calloc and are linked by hand in both directions. The test owns
    // them, so the connection has to let go of the list before they are freed.
    NotifyEntry *online = (NotifyEntry *)calloc(1, sizeof(NotifyEntry));
    strcpy(online->nick, "carol");
    strcpy(online->text, "carol");
    online->online = 1;
    NotifyEntry *offline = (NotifyEntry *)calloc(1, sizeof(NotifyEntry));
    strcpy(offline->nick, "dave");
    strcpy(offline->text, "dave");
    online->next = offline;
    offline->prev = online;
    conn.notify_list = online;
    char saved_click[CLICK_TEXT_SIZE];
    buf_copy(saved_click, clicks_notify);
    // The caption reaches the command as its parameters, so $1- expands to "carol" and the line
    // printed is "clicked carol".
    buf_copy(clicks_notify, "echo -s clicked $1-");
    ASSERT_EQ(1, popup_make_notify(nullptr, 1, "notify toolbar"));
    std::string menu = popup_dump(popup_state.menu);
    // The connection's header row has no entry: a disabled item; the offline row is not listed.
    EXPECT_NE(std::string::npos, menu.find("7000=carol")) << menu;
    EXPECT_EQ(std::string::npos, menu.find("dave")) << menu;
    printed().clear();
    script_add_line = [](HWND, const char *t, uint32_t) { printed().push_back(t); };
    ASSERT_EQ(1, choose(19, 7000));
    // Put back before the check, so that a failed assertion cannot leave the recording function in
    // place.
    script_add_line = [](HWND w, const char *t, uint32_t c) { win_add_line(w, t, c); };
    EXPECT_EQ(std::vector<std::string>{"clicked carol"}, printed());
    buf_copy(clicks_notify, saved_click);
    conn.notify_list = nullptr;
    list_free(&notify_rows);
    free(online);
    free(offline);
    conn.connected = 0;
}

// ---- Bars and tray -------------------------------------------------------------------------

TEST_F(BarPopups, BarOptionsSaveAndLayOutOnlyWhatChanged)
{
    ASSERT_EQ(1, popup_make_bar_options(0, 2));
    std::string menu = popup_dump(popup_state.menu);
    EXPECT_NE(std::string::npos, menu.find("(3871)[7012=(3872)* 7013=(3873) 7014=(3874) 7015=(3875)]")) << menu;
    EXPECT_NE(std::string::npos, menu.find("7016=(3884) - 7020=(3836)")) << menu;
    // The toolbar is at the top already: saved, not laid out.
    ASSERT_EQ(1, choose(15, 7012));
    EXPECT_EQ(0, w.layouts);
    EXPECT_EQ(1, option_get(OPT_TOOLBAR_SIDE));
    // The id order is not the order of the stored values: 7012 stores side 1, while 7014 stores
    // side 0. This is a real move, so it lays out once.
    ASSERT_EQ(1, choose(15, 7014));
    EXPECT_EQ(1, w.layouts);
    EXPECT_EQ(0, option_get(OPT_TOOLBAR_SIDE));
    // Read beforehand because the item flips whatever value is there; the check holds for either
    // starting state.
    const int locked = option_get(OPT_BARS_LOCKED);
    ASSERT_EQ(1, choose(15, 7016));
    EXPECT_EQ(!locked, option_get(OPT_BARS_LOCKED));
    posted().clear();
    ASSERT_EQ(1, choose(15, 7020));
    EXPECT_EQ(std::vector<UINT>{WM_COMMAND_MESSAGE}, posted());
    const int counts = option_get(OPT_TREEBAR_FOLDER_COUNTS);
    // Static because a lambda passed as a plain function pointer cannot capture a local. It is set
    // to zero separately, since a static keeps its value if the test runs again.
    static int treebar_syncs;
    treebar_syncs = 0;
    treebar_sync_observer = [](HWND, int) { treebar_syncs++; };
    ASSERT_EQ(1, choose(30, 7050));
    treebar_sync_observer = nullptr;
    EXPECT_EQ(!counts, option_get(OPT_TREEBAR_FOLDER_COUNTS));
    EXPECT_EQ(1, treebar_syncs);
}

TEST_F(BarPopups, TrayItemsPostTheirCommandsAndActivateWindows)
{
    std::vector<std::pair<WPARAM, LPARAM>> commands;
    // The seam's lambdas cannot capture either, so they find the local vector through this static
    // pointer.
    static std::vector<std::pair<WPARAM, LPARAM>> *seen;
    seen = &commands;
    static const FrameSeam seam = {
        [](UINT, UINT) {}, [](UINT) {},
        [](UINT m, WPARAM wp, LPARAM lp) {
            if (m == WM_COMMAND_MESSAGE)
                seen->push_back({wp, lp});
        },
        [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, [] {}, [] { return 1; },
        [](HWND) { return 1; }, [](HWND, UINT, WPARAM, LPARAM) {}, [] {}};
    frame_set_seam(&seam);
    ASSERT_EQ(1, choose(12, 2009));
    ASSERT_EQ(1, choose(12, 2000));
    // The pairs are wParam and lParam, in the order of the two choices.
    std::vector<std::pair<WPARAM, LPARAM>> want = {{105, 3}, {104, 7}};
    EXPECT_EQ(want, commands);
    // The notify window, opened when it is not.
    Window *notify = add_window(WIN_KIND_NOTIFY, "Notify List", 0x5401);
    ASSERT_EQ(1, choose(12, 2007));
    EXPECT_EQ(std::vector<HWND>{notify->hwnd}, w.activated);
    // A window item names its window by id.
    channel->id = 41;
    // This menu is built by hand so that the data of its items is known: 41 is the channel's id,
    // and no window has 42. TearDown disposes of it through popup_destroy_current.
    popup_state.menu = popup_menu_ops->create();
    popup_menu_ops->append_item(popup_state.menu, 2010, "#t", 0, (uintptr_t)channel->id);
    popup_menu_ops->append_item(popup_state.menu, 2011, "#gone", 0, 42);
    w.activated.clear();
    ASSERT_EQ(1, choose(12, 2010));
    EXPECT_EQ(std::vector<HWND>{channel->hwnd}, w.activated);
    // The window of an item closed meanwhile: nothing is activated.
    w.activated.clear();
    choose(12, 2011);
    EXPECT_TRUE(w.activated.empty());
    channel->id = 0;
    remove_window(notify);
}

// The bars' window system for the picture items: every file but "bad.bmp" loads.
HBITMAP bp_pic_load(const char *path)
{
    // The handles are made-up numbers. That works because the other functions of this seam ignore
    // the handle they are given.
    return strstr(path, "bad.bmp") ? nullptr : (HBITMAP)(intptr_t)0x5100;
}
int bp_pic_size(HBITMAP, int *w, int *h)
{
    *w = *h = 16;
    return 1;
}
HBITMAP bp_pic_tile(HBITMAP, int, int, int, int)
{
    return (HBITMAP)(intptr_t)0x5200;
}
void bp_pic_destroy(HBITMAP) {}
int bp_pic_client(HWND, int *w, int *h)
{
    *w = 300;
    *h = 24;
    return 1;
}
void bp_pic_repaint(HWND) {}
const BarBackgroundSeam bp_pic_seam = {bp_pic_load, bp_pic_size, bp_pic_tile, bp_pic_destroy, bp_pic_client,
                                       bp_pic_repaint};

// The toolbar's picture item stores a chosen picture and its folder; one that does not load
// beeps and changes nothing; the clearing item removes the key.
TEST_F(BarPopups, ToolbarPictureItemsSetBeepAndClear)
{
    // The whole record is copied and put back at the end, since the toolbar's background is a
    // global. The copy is taken before the made-up window handle goes in.
    BarBackground saved = bar_background_toolbar;
    bar_background_toolbar.hwnd = (HWND)(intptr_t)0x7100;
    bar_background_toolbar.picture = bar_background_toolbar.tiled = nullptr;
    bar_background_toolbar.file[0] = 0;
    bar_background_set_seam(&bp_pic_seam);
    temp.write("pic.bmp", "BM");
    picker_fake_answer(1, temp.path("pic.bmp").c_str());
    EXPECT_EQ(1, popup_cmd_bars(15, 7000));
    char value[BUF_PATH];
    ini_read("background", "toolbar", "", value, sizeof value, settings_main_file);
    // The key holds the bare file name and the folder goes to its own key, while the record in
    // memory keeps the full path.
    EXPECT_STREQ("pic.bmp", value);
    ini_read("dirs", "pics", "", value, sizeof value, settings_main_file);
    EXPECT_EQ(temp.folder, value);
    EXPECT_EQ(0, w.beeps);

    picker_fake_answer(1, temp.path("bad.bmp").c_str());
    EXPECT_EQ(1, popup_cmd_bars(15, 7000));
    EXPECT_EQ(1, w.beeps);
    ini_read("background", "toolbar", "", value, sizeof value, settings_main_file);
    EXPECT_STREQ("pic.bmp", value);
    EXPECT_EQ(temp.path("pic.bmp"), bar_background_toolbar.file);

    EXPECT_EQ(1, popup_cmd_bars(15, 7001));
    ini_read("background", "toolbar", "", value, sizeof value, settings_main_file);
    EXPECT_STREQ("", value);
    EXPECT_EQ(nullptr, bar_background_toolbar.picture);
    // The clearing item has already emptied the picture, so no made-up picture handle is left
    // there when the seam is taken out.
    bar_background_set_seam(nullptr);
    bar_background_toolbar = saved;
}

}  // namespace
}  // namespace events_test
