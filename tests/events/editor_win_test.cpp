// The scripts editor dialog driven by messages: opening on a tab, applying an edit when the
// page is left, Cancel reading the files back from disk and OK writing them.
#include <windows.h>

#include <richedit.h>

#include <vector>

#include "core/process.h"
#include "events/editor.h"
#include "events/editortext.h"
#include "events/popups.h"
#include "events/events_fixture.h"
#include "core/ini.h"
#include "dialogs/editordlgs.h"
#include "display/font.h"
#include "core/settings_folder.h"
#include "win/window.h"
#include "support/beep_count.h"
#include "support/picker_fake.h"

namespace events_test {
namespace {

// Each round empties the queue, messages posted by the handlers it runs included; the later rounds
// pick up what turns up after the queue was first found empty. It does not wait, so a timer that
// is not yet due is not delivered: code that needs one has to sleep between calls, as
// open_with_notice does.
void pump()
{
    MSG msg;
    for (int round = 0; round < 3; round++)
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
}

// The buffer holds 4,199 characters and the closing NUL; a longer text comes back cut without a
// sign. Pages that may be longer are read with text_of_long.
std::string text_of(HWND window)
{
    char text[4200] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Line ends as one character, so the rich and the plain control read alike.
std::string lf(std::string text)
{
    std::string out;
    // A CR followed by LF is skipped and the LF copied; a CR that stands alone is turned into LF.
    // So "a\r\nb\rc" becomes "a\nb\nc".
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i] == '\r' ? '\n' : text[i];
    }
    return out;
}

// The whole text of a control, however long.
std::string text_of_long(HWND window)
{
    // One place more than the reported length, for the NUL GetWindowTextA writes. The length may
    // be reported larger than the text is, so the string is then cut to the count really copied,
    // which leaves the NUL out too.
    std::string text((size_t)GetWindowTextLengthA(window) + 1, '\0');
    text.resize((size_t)GetWindowTextA(window, &text[0], (int)text.size()));
    return text;
}

// An option's value as the settings file on disk holds it; -1 when it is not there.
int stored_option(const std::string &ini, OptionKey k)
{
    // The line break in front keeps the search to a key at the start of a line, and the equals
    // sign keeps n1 from matching n10.
    size_t at = ini.find("\nn" + std::to_string(k.vector) + "=");
    if (at == std::string::npos)
        return -1;
    const char *p = ini.c_str() + ini.find('=', at) + 1;
    // One comma is passed for each position before the wanted one. In "n0=1,0,5" position 2 passes
    // two commas and stops at the 5. The search stops at a line end as well, so position 3 finds
    // that instead of a comma and gives -1, and does not run on into the next key's values.
    for (int i = 0; i < k.position; i++) {
        p = strpbrk(p, ",\r\n");
        if (!p || *p != ',')
            return -1;
        p++;
    }
    // atoi stops at the comma or line end after the value, so nothing has to be cut out first.
    return atoi(p);
}

// Opens the real dialog over files in the fixture's folder and drives it by sent messages. The
// editor's state is in globals, so SetUp brings them to a known start and TearDown puts back the
// ones it replaced. Files stay loaded from one open to the next within a test, which is why loops
// over cases begin by freeing them.
struct EditorTest : EventsTest {
    // Null when the library cannot be loaded; controls() then leaves the rich control out, and
    // tests that need it skip themselves.
    HMODULE rich = nullptr;
    HMODULE saved_rich = nullptr;
    HINSTANCE saved_instance = nullptr;

    // The base fixture is set up first and torn down last, so the folder and the settings it
    // provides are there for as long as the editor can be open.
    void SetUp() override
    {
        EventsTest::SetUp();
        // The program's own texts: labels and captions are what is checked.
        res_set_string_loader(nullptr);
        // The dialog's menu is loaded from the module the program names.
        saved_instance = app_instance_handle;
        // The handle of the running executable: the dialog's menu is looked up there, so its
        // resources have to be linked into the test program.
        app_instance_handle = GetModuleHandleA(nullptr);
        saved_rich = app_libraries[LIB_RICHED20];
        // Loading the library registers the window class RichEdit20A. Besides the dialog, the
        // tests that create such a control of their own depend on it.
        rich = LoadLibraryA("riched20.dll");
        app_libraries[LIB_RICHED20] = rich;
        // These are program globals that keep their value between tests; without the reset a test
        // would open on the tab, or with the control, that the one before it ended with.
        editor_current_tab = 0;
        editor_force_plain = 0;
        // Cancel goes back without asking unless a test says otherwise.
        g_options[OPT_REMOTE_EDITOR_SWITCH_1.vector][OPT_REMOTE_EDITOR_SWITCH_1.position] = 0;
    }
    // A failed assertion can leave the dialog open. It is closed while the library and module
    // handles it was made with are still in place, and before the base fixture goes. Closing with
    // OK writes the page to the fixture's folder.
    void TearDown() override
    {
        if (editor_hwnd) {
            SendMessageA(editor_hwnd, WM_COMMAND, IDOK, 0);
            pump();
        }
        app_libraries[LIB_RICHED20] = saved_rich;
        app_instance_handle = saved_instance;
        editor_force_plain = 0;
        EventsTest::TearDown();
    }

    // Replaces the control's text as a user edit would leave it.
    void type(const char *text)
    {
        // WM_SETTEXT by itself does not count as an edit by the user, so the changed mark is set
        // by hand afterwards. It also gets through to a read-only control, which the tests of
        // refused files use to try to force a change in.
        HWND edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
        SendMessageA(edit, WM_SETTEXT, 0, (LPARAM)text);
        SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
    }
    // The id arrives as from a menu choice, with no notification code. SendMessageA returns when
    // the command is done, so a command that opens a modal dialog blocks here until the dialog is
    // answered: a timer must have been set before the call.
    void command(int id)
    {
        SendMessageA(editor_hwnd, WM_COMMAND, id, 0);
        pump();
    }
    // The controls a test runs in, by editor_force_plain: the rich one where it is there,
    // and the plain one.
    std::vector<int> controls() const { return rich ? std::vector<int>{0, 1} : std::vector<int>{1}; }
    // The assertion ends only this function, not the test that called it. Callers therefore wrap
    // it in ASSERT_NO_FATAL_FAILURE, or they would go on with a null window.
    void open_editor()
    {
        editor_open(0);
        pump();
        ASSERT_NE(nullptr, editor_hwnd);
    }
    // Loads text as the alias file name and opens the editor on it.
    void open_on(const char *name, const std::string &text)
    {
        // file() writes the text into the test's folder and gives the path, so the editor works on
        // a real file that can be read back later.
        ASSERT_NE(nullptr, alias_load_file(file(name, text).c_str()));
        open_editor();
    }
    // Items are read by position, since the entries of the bar open submenus and cannot be told
    // apart by a command id. The captions are joined with single blanks, the ampersands of their
    // access keys included.
    std::string top_menus()
    {
        HMENU menu = GetMenu(editor_hwnd);
        std::string all;
        for (int i = 0; i < GetMenuItemCount(menu); i++) {
            char text[64] = "";
            GetMenuStringA(menu, (UINT)i, text, sizeof text, MF_BYPOSITION);
            all += std::string(all.empty() ? "" : " ") + text;
        }
        return all;
    }
};

// The stored form has a section head and a numbered key for each line. The editor shows the part
// after "n0=", so this file appears as the single line "greet return hello".
const char ALIASES[] = "[aliases]\nn0=greet return hello\n";

TEST_F(EditorTest, OpensOnTheAliasFileWithItsNameAndMenus)
{
    ASSERT_NO_FATAL_FAILURE(open_on("aliases.ini", ALIASES));
    std::string caption = text_of(editor_hwnd);
    // The expected tail is 14 characters long, and just that much is cut from the end of the
    // caption; what stands before it is left open and printed on failure.
    EXPECT_EQ(" - aliases.ini", caption.substr(caption.size() - 14)) << caption;
    EXPECT_EQ("File: aliases.ini", text_of(GetDlgItem(editor_hwnd, EDITOR_FILE_LABEL)));
    // Neither the section head nor the "n0=" is shown, and the last line also ends with a break.
    EXPECT_EQ("greet return hello\r\n", text_of(GetDlgItem(editor_hwnd, EDITOR_EDIT)));
    EXPECT_EQ("&File &Edit &View &Alias &Options &Help", top_menus());
    // The popup tab swaps the fourth menu and shows no alias file.
    command(331);
    EXPECT_EQ(1, editor_current_tab);
    EXPECT_EQ("&File &Edit &View &Popup &Options &Help", top_menus());
    EXPECT_EQ("File: none", text_of(GetDlgItem(editor_hwnd, EDITOR_FILE_LABEL)));
}

TEST_F(EditorTest, OpeningAgainComesToTheFrontOnTheAskedTab)
{
    ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", ALIASES).c_str()));
    editor_open(1);
    pump();
    HWND first = editor_hwnd;
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1, editor_current_tab);
    // The second call asks for another tab while the dialog is open. The same window handle
    // afterwards shows that no second dialog was made.
    editor_open(0);
    pump();
    EXPECT_EQ(first, editor_hwnd);
    EXPECT_EQ(0, editor_current_tab);
    // The selection in the tab list is kept apart from editor_current_tab, so both are checked to
    // have moved.
    EXPECT_EQ(0, (int)SendDlgItemMessageA(editor_hwnd, EDITOR_TAB_LIST, LB_GETCURSEL, 0, 0));
}

// Each case runs with the rich control and with the plain one.
TEST_F(EditorTest, LeavingThePageAppliesAndCancelReadsTheDiskBack)
{
    struct Case {
        const char *what;
        bool save_first;  // Save (403) before Cancel keeps the edit
    } cases[] = {{"cancel", false}, {"save then cancel", true}};
    for (int plain : controls()) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (plain ? " plain" : " rich"));
            // The file of the previous round is still loaded after Cancel. It is freed before the
            // fresh text is loaded, so each round starts from one file with one alias.
            alias_free_all_files();
            ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", ALIASES).c_str()));
            alias_rebuild_index();
            editor_force_plain = plain;
            ASSERT_NO_FATAL_FAILURE(open_editor());
            // The kind reported is 0 for the plain control and 2 for the rich one; this makes sure
            // the round really runs in the control it was meant for.
            EXPECT_EQ(plain ? 0 : 2, editor_edit_kind);
            type("greet return hello\r\ngreet2 return hi\r\n");
            if (c.save_first)
                command(403);
            // Going to the popup tab leaves the alias page, which stores the edit in memory:
            // greet2 can be found at once, whether or not it was saved.
            command(331);
            EXPECT_NE(nullptr, alias_find("greet2", nullptr, nullptr));
            // Cancel replaces the lines in memory by those on disk. Without the save the disk
            // still has the first text, so greet2 disappears again; after the save it comes back
            // with the file. The alias greet is in both texts and must survive either way.
            command(IDCANCEL);
            EXPECT_EQ(nullptr, editor_hwnd);
            EXPECT_EQ(c.save_first, alias_find("greet2", nullptr, nullptr) != nullptr);
            EXPECT_NE(nullptr, alias_find("greet", nullptr, nullptr));
            // The disk is checked as well as the memory: the second line would be stored under n1,
            // and it may be there only when Save was sent.
            std::string disk = temp.read("aliases.ini");
            EXPECT_EQ(c.save_first, disk.find("n1=greet2 return hi") != std::string::npos) << disk;
        }
    }
}

TEST_F(EditorTest, OkWritesTheEditAndAsksForLoadEvents)
{
    // The file starts without a line, so the edited line becomes n0 and an n1 could come only from
    // the empty lines typed after it.
    ASSERT_NO_FATAL_FAILURE(open_on("aliases.ini", "[aliases]\n"));
    type("greet2 return hi\r\n\r\n\r\n");
    command(IDOK);
    EXPECT_EQ(nullptr, editor_hwnd);
    std::string disk = temp.read("aliases.ini");
    EXPECT_NE(std::string::npos, disk.find("n0=greet2 return hi")) << disk;
    EXPECT_EQ(std::string::npos, disk.find("n1=")) << disk;  // trailing empty lines dropped
    EXPECT_NE(nullptr, alias_find("greet2", nullptr, nullptr));
    // The load events are asked for by a posted message, so the check looks for it among the
    // messages the fixture has noted instead of for an effect.
    EXPECT_NE(posted().end(), std::find(posted().begin(), posted().end(), MSG_EDITOR_FIRE_LOAD));
}

TEST_F(EditorTest, FrameClosingCancelsThenLetsTheFrameClose)
{
    ASSERT_NO_FATAL_FAILURE(open_on("aliases.ini", ALIASES));
    type("other return 1\r\n");
    // Sent in place of a press on Cancel. The edit must be dropped and the file stay byte for byte
    // the same, and WM_CLOSE is posted so that the closing can go on once the editor is gone. No
    // load events are asked for, unlike after OK.
    SendMessageA(editor_hwnd, MSG_EDITOR_CLOSE, 0, 0);
    pump();
    EXPECT_EQ(nullptr, editor_hwnd);
    EXPECT_EQ(ALIASES, temp.read("aliases.ini"));
    EXPECT_NE(posted().end(), std::find(posted().begin(), posted().end(), (UINT)WM_CLOSE));
    EXPECT_EQ(posted().end(), std::find(posted().begin(), posted().end(), MSG_EDITOR_FIRE_LOAD));
}

TEST_F(EditorTest, PlacementIsWrittenAndTakenByTheNextOpening)
{
    ASSERT_NO_FATAL_FAILURE(open_on("aliases.ini", ALIASES));
    // All four numbers differ, so a mix-up of position and size, or of the two directions, would
    // show in the stored value.
    SetWindowPos(editor_hwnd, nullptr, 40, 30, 520, 380, SWP_NOZORDER | SWP_NOACTIVATE);
    command(IDCANCEL);
    char value[BUF_LINE] = "";
    ini_read("windows", "scripts", "", value, sizeof value, settings_main_file);
    // Stored as left, width, top, height and not in the order of SetWindowPos: 40,30,520,380 is
    // written as 40,520,30,380.
    EXPECT_STREQ("40,520,30,380,0,0,0", value);
    ASSERT_NO_FATAL_FAILURE(open_editor());
    RECT r;
    GetWindowRect(editor_hwnd, &r);
    EXPECT_EQ(40, r.left);
    EXPECT_EQ(30, r.top);
    EXPECT_EQ(520, r.right - r.left);
}

// Carries the answer to notice_timer and its findings back. The button is chosen before the notice
// opens; the other fields are filled in while it is up, and seen stays false when none came.
struct NoticePlay {
    int button = IDOK;
    bool seen = false;
    std::string title, prompt;
};
// A timer procedure gets no pointer of the caller's, so the play in use is passed through this
// global. answer_notice sets it before the timer starts, and the object must outlive the timer.
NoticePlay *notice_play;

// Looks for a visible window of the standard dialog class. The editor is a dialog of the same
// thread too, so it has to be left out by its handle. Returning FALSE ends the enumeration at the
// first match and leaves its handle in out; with no match out stays as the caller set it.
BOOL CALLBACK notice_find(HWND hwnd, LPARAM out)
{
    // Longer class names are cut to 15 characters, which cannot make them equal to the six of
    // "#32770".
    char cls[16];
    if (hwnd != editor_hwnd && GetClassNameA(hwnd, cls, sizeof cls) && !strcmp(cls, "#32770") && IsWindowVisible(hwnd)) {
        *(HWND *)out = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Reads and closes the notice inside its own loop.
void CALLBACK notice_timer(HWND, UINT, UINT_PTR id, DWORD)
{
    // The notice runs a message loop of its own inside the call that opened it. That loop delivers
    // this timer, which is the way to reach the notice while the test itself is blocked.
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), notice_find, (LPARAM)&box);
    // The notice is not up yet: the timer is left running and looks again at the next tick.
    if (!box)
        return;
    // Stopped before the button is pressed, so that a later tick cannot answer a second dialog
    // with the answer meant for this one.
    KillTimer(nullptr, id);
    notice_play->seen = true;
    notice_play->title = text_of(box);
    // The texts are copied now, because the window is destroyed once its button has been pressed.
    // Control 180 holds the message.
    notice_play->prompt = text_of(GetDlgItem(box, 180));
    int b = notice_play->button;
    // Sent in the form a real click has, with the button's id, the click code and the button's
    // handle.
    SendMessageA(box, WM_COMMAND, MAKEWPARAM(b, BN_CLICKED), (LPARAM)GetDlgItem(box, b));
}

// Runs act while a timer reads the first notice it brings up and answers it with play.button.
template <typename Act>
void answer_notice(NoticePlay &play, Act act)
{
    // The pointer is set before the timer, since the first tick may come as soon as act runs a
    // message loop.
    notice_play = &play;
    UINT_PTR timer = SetTimer(nullptr, 0, 10, notice_timer);
    act();
    // Needed when no notice came: the timer is then still running and would go on using play after
    // it is gone. When notice_timer has already stopped it, this call finds nothing to stop.
    KillTimer(nullptr, timer);
}

// Opens the editor, its notice answered; the loop turns until the notice came (or the most
// turns went by), all of them when until_seen is off.
void open_with_notice(NoticePlay &play, int turns = 200, bool until_seen = true)
{
    answer_notice(play, [&] {
        editor_open(0);
        // Sleep gives the 10 ms timer time to fall due, as pump does not wait. The 200 turns allow
        // about one second at the least. With until_seen off the full number is spent, which a
        // test needs to show that no notice came.
        for (int i = 0; i < turns && !(until_seen && play.seen); i++) {
            pump();
            Sleep(5);
        }
    });
}

TEST_F(EditorTest, AFileCutAtTheLimitIsReadOnlyAndNeverWrittenBack)
{
    std::string text = "[aliases]\n";
    // Shown without its key, a line takes 62 characters and the digits of its number, the CR LF
    // counted. The 1,000 lines make 62,000 + 2,890 = 64,890 characters, a little over the 64,000
    // the plain control may hold.
    for (int i = 0; i < 1000; i++)
        text += "n" + std::to_string(i) + "=a" + std::to_string(i) + " echo -s " + std::string(50, 'x') + "\n";
    ASSERT_NE(nullptr, alias_load_file(file("big.ini", text).c_str()));
    std::string before = temp.read("big.ini");
    // Only the plain control is taken here: the rich one is given a limit of 512,000 characters,
    // which this text does not reach.
    editor_force_plain = 1;
    NoticePlay play;
    open_with_notice(play);
    ASSERT_NE(nullptr, editor_hwnd);
    EXPECT_TRUE(play.seen);
    EXPECT_EQ("File Too Large", play.title);
    EXPECT_NE(std::string::npos, play.prompt.find("Only the beginning of big.ini")) << play.prompt;
    HWND edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
    // The range leaves room for where the cut falls, but the page must be nearly full and may not
    // exceed the limit.
    int shown = GetWindowTextLengthA(edit);
    EXPECT_GT(shown, 60000);
    EXPECT_LE(shown, 64000);
    EXPECT_TRUE(GetWindowLongA(edit, GWL_STYLE) & ES_READONLY);
    // Even a change that reaches the control is not stored.
    type("short return 1\r\n");
    // OK would normally store the page. Since the control held only the beginning, storing it
    // would lose the rest of the file, so the disk and the aliases in memory are both checked.
    command(IDOK);
    EXPECT_EQ(nullptr, editor_hwnd);
    EXPECT_EQ(before, temp.read("big.ini"));
    EXPECT_EQ(nullptr, alias_find("short", nullptr, nullptr));
}

// A line the control cannot show whole (read cut: too long or holding a NUL; or holding a
// form feed, at which the control would split it) makes the page read-only with a notice
// naming the line; OK stores nothing, and Save of a file read cut says so again and writes
// nothing: the file keeps every byte.
TEST_F(EditorTest, AFileWithALineNotShownWholeIsReadOnlyAndNeverWrittenBack)
{
    const struct {
        const char *what;
        // A std::string and not a char pointer, as one case has a NUL in the middle. That case
        // also passes its length, because a string made from the bare literal would end at the
        // NUL.
        std::string line;
        // True when the line was already shortened in reading the file, so that memory holds less
        // than the disk. The form feed line is whole in memory; it is only the control that cannot
        // show it as one line.
        bool read_cut;
    } cases[] = {
        {"a line of 6,000 characters", "; " + std::string(6000, 'x') + "END", true},
        {"a NUL", std::string("; before\0after", 15), true},
        {"a form feed", "; before\fafter", false},
    };
    for (int plain : controls())
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (plain ? " plain" : " rich"));
            editor_force_plain = plain;
            alias_free_all_files();
            ASSERT_NE(nullptr, alias_load_file(file("cut.ini", "[aliases]\r\nn0=one return 1\r\nn1=" + c.line +
                                                                   "\r\nn2=two return 2\r\n").c_str()));
            const std::string before = temp.read("cut.ini");
            NoticePlay play;
            open_with_notice(play);
            ASSERT_NE(nullptr, editor_hwnd);
            EXPECT_TRUE(play.seen);
            EXPECT_EQ("Line Too Long", play.title);
            // A position of 0 means that the prompt begins with these words; the count starts at
            // 1, as the user sees it.
            EXPECT_EQ(0u, play.prompt.find("Line 2 of this file")) << play.prompt;
            HWND edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
            EXPECT_TRUE(GetWindowLongA(edit, GWL_STYLE) & ES_READONLY);
            // Save of a file read cut says so again and writes nothing (the lines of the other
            // file are whole in memory); a change that reaches the control is not stored by OK.
            play = NoticePlay();
            // The play was set to a fresh one first: seen was still true from the notice at
            // opening, and this check would pass without a second notice.
            answer_notice(play, [&] { command(403); });
            EXPECT_EQ(c.read_cut, play.seen);
            type("short return 1\r\n");
            command(IDOK);
            EXPECT_EQ(nullptr, editor_hwnd);
            // Compared inside EXPECT_TRUE, so that a failure does not print a text with a NUL or
            // 6,000 equal characters.
            EXPECT_TRUE(before == temp.read("cut.ini")) << "the file was written";
            EXPECT_EQ(nullptr, alias_find("short", nullptr, nullptr));
        }
}

// Takes the place of editor_store_append, with the same signature, and answers as an append that
// got no memory.
TextLine *refusing_append(TextLine *, const char *, intptr_t)
{
    return nullptr;
}

// A store that runs out of memory leaves the edits in the control marked as changed: the
// next Save stores and writes them.
TEST_F(EditorTest, AStoreShortOfMemoryKeepsTheEditsForTheNextSave)
{
    // The append function is called through a pointer that a test can replace. The original is
    // kept here and put back right after the one Save that is to fail, before a check can end the
    // test and leave the replacement in for others.
    TextLine *(*saved)(TextLine *, const char *, intptr_t) = editor_store_append;
    for (int plain : controls()) {
        SCOPED_TRACE(plain ? "plain" : "rich");
        editor_force_plain = plain;
        alias_free_all_files();
        ASSERT_NO_FATAL_FAILURE(open_on("aliases.ini", ALIASES));
        type("kept return 1\r\n");
        editor_store_append = refusing_append;
        NoticePlay play;
        answer_notice(play, [&] { command(403); });
        editor_store_append = saved;
        EXPECT_TRUE(play.seen);
        // A store that failed must not be followed by a write, or the file would lose the lines
        // that could not be stored.
        EXPECT_EQ(std::string::npos, temp.read("aliases.ini").find("kept return 1"));
        HWND edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
        // The changed mark is what the next Save goes by. If the failed store had cleared it, the
        // second Save would take the page for stored and the edit would be lost.
        EXPECT_TRUE(SendMessageA(edit, EM_GETMODIFY, 0, 0));
        command(403);
        EXPECT_NE(std::string::npos, temp.read("aliases.ini").find("n0=kept return 1")) << temp.read("aliases.ini");
        command(IDCANCEL);
    }
}

// The load buffer refused above a size: 0 refuses nothing.
size_t refused_from = 0;
// Requests of refused_from bytes and more fail. With 65,500 the large buffer is refused and a
// smaller one still granted; with 1 any real request fails. What is granted comes zeroed from
// calloc.
void *refusing_alloc(size_t size)
{
    return refused_from && size >= refused_from ? nullptr : calloc(1, size);
}

TEST_F(EditorTest, ALoadShortOfMemoryShowsTheSameTextOrNothingAndKeepsTheFile)
{
    // Long lines, so the small buffer flushes at almost every line.
    std::string text = "[aliases]\n", shown;
    for (int i = 0; i < 30; i++) {
        std::string line = "a" + std::to_string(i) + " echo -s " + std::string(i == 7 ? 4100 : 900, 'x');
        text += "n" + std::to_string(i) + "=" + line + "\n";
        shown += line + "\n";
    }
    struct Case {
        const char *what;
        size_t refused_from;
        // Says whether the page can be filled at all. The two cases that load must show exactly
        // the same text, however often the buffer had to be emptied on the way.
        bool loads;
    } cases[] = {{"large buffer", 0, true}, {"small buffer", 65500, true}, {"no buffer", 1, false}};
    void *(*saved)(size_t) = editor_buffer_alloc;
    for (int plain : controls()) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (plain ? " plain" : " rich"));
            editor_force_plain = plain;
            alias_free_all_files();
            ASSERT_NE(nullptr, alias_load_file(file("long.ini", text).c_str()));
            std::string before = temp.read("long.ini");
            // The limit is set and the allocator swapped just for the opening. The original is
            // back before the checks, so OK and Cancel below run with ordinary memory.
            refused_from = c.refused_from;
            editor_buffer_alloc = refusing_alloc;
            NoticePlay play;
            // All 40 turns are spent, about 200 ms at the least, since two of the three cases
            // expect no notice and a stop at the first one would prove nothing for them.
            open_with_notice(play, 40, false);
            editor_buffer_alloc = saved;
            ASSERT_NE(nullptr, editor_hwnd);
            HWND edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
            // The control's CR LF are folded by lf, because shown was put together with single
            // line feeds.
            EXPECT_EQ(c.loads ? shown : "", lf(text_of_long(edit)));
            // Without the text the user is told, and nothing typed over the empty page is stored.
            EXPECT_EQ(!c.loads, play.seen);
            EXPECT_EQ(!c.loads, (GetWindowLongA(edit, GWL_STYLE) & ES_READONLY) != 0);
            if (!c.loads) {
                type("short return 1\r\n");
                // An empty page stored over the file would wipe it out. OK on the page that failed
                // to load must leave both the file and the aliases alone.
                command(IDOK);
                EXPECT_EQ(before, temp.read("long.ini"));
                EXPECT_EQ(nullptr, alias_find("short", nullptr, nullptr));
            } else {
                command(IDCANCEL);
            }
        }
    }
}

TEST_F(EditorTest, CancelAfterAnEditAsksWhenTheOptionIsOn)
{
    struct Case {
        const char *what;
        int button;  // of the ask box: OK is Yes, 7 No
        // stays tells whether the editor is still open after the answer, written whether the edit
        // reached the disk. Only Yes writes, and only Cancel keeps the editor.
        bool stays, written;
    } cases[] = {{"cancel", IDCANCEL, true, false}, {"no", 7, false, false}, {"yes", IDOK, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        alias_free_all_files();
        ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", ALIASES).c_str()));
        // Set again in each round, as the end of the round switches it off.
        g_options[OPT_REMOTE_EDITOR_SWITCH_1.vector][OPT_REMOTE_EDITOR_SWITCH_1.position] = 1;
        ASSERT_NO_FATAL_FAILURE(open_editor());
        type("asked return 1\r\n");
        NoticePlay play;
        play.button = c.button;
        answer_notice(play, [&] { command(IDCANCEL); });
        pump();
        EXPECT_TRUE(play.seen);
        EXPECT_EQ(c.stays, editor_hwnd != nullptr);
        EXPECT_EQ(c.written, temp.read("aliases.ini").find("n0=asked return 1") != std::string::npos);
        // The question is switched off before the editor still open after the first case is
        // closed. No timer is running by then, so a question asked now would wait for an answer
        // that nobody gives.
        g_options[OPT_REMOTE_EDITOR_SWITCH_1.vector][OPT_REMOTE_EDITOR_SWITCH_1.position] = 0;
        if (editor_hwnd)
            command(IDCANCEL);
        EXPECT_EQ(nullptr, editor_hwnd);
    }
}

// Gives the end of the selection, which is the caret when nothing is selected. The pointers are
// used because the message's return value has just 16 bits for each end. The number is in the
// control's own counting: a line break is one position in the rich control and two in the plain
// one.
int caret_of(HWND edit)
{
    DWORD from = 0, to = 0;
    SendMessageA(edit, EM_GETSEL, (WPARAM)&from, (LPARAM)&to);
    return (int)to;
}

// A key as the message loop delivers it: the key, then its character.
void press(HWND edit, WPARAM key, WPARAM ch)
{
    // SendMessageA goes past the message loop, so no WM_CHAR is made from the key; the character
    // is sent separately. The 1 is the repeat count. A ch of 0 stands for a key without a
    // character, such as Home.
    SendMessageA(edit, WM_KEYDOWN, key, 1);
    if (ch)
        SendMessageA(edit, WM_CHAR, ch, 1);
}

TEST_F(EditorTest, EnterKeepsTheIndentAndHomeAlternates)
{
    ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", "[aliases]\n").c_str()));
    for (int plain : controls()) {
        SCOPED_TRACE(plain ? "plain" : "rich");
        editor_force_plain = plain;
        ASSERT_NO_FATAL_FAILURE(open_editor());
        HWND edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
        struct Case {
            const char *text;
            int caret;
            const char *after;
            int caret_after;  // in line-end-as-one-character counting
        } enter[] = {
            {"  abc", 5, "  abc\n  ", 8},  // at the end: a break and the two blanks
            {"  abc", 1, " \n abc", 2},    // inside the indent: a plain break
            {"abc", 3, "abc\n", 4},        // no indent: a plain break
        };
        // The text, caret and key are set anew for each case, so the cases do not build on one
        // another.
        for (const Case &c : enter) {
            SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.caret));
            SetWindowTextA(edit, c.text);
            SendMessageA(edit, EM_SETSEL, c.caret, c.caret);
            press(edit, VK_RETURN, '\r');
            EXPECT_EQ(c.after, lf(text_of(edit)));
            // The plain control counts the new break as two positions: the first case would end at
            // 5 + 2 + 2 = 9 there and not at 8. Its caret is therefore not compared.
            if (!plain) {
                EXPECT_EQ(c.caret_after, caret_of(edit));
            }
        }
        SetWindowTextA(edit, "    word");
        SendMessageA(edit, EM_SETSEL, 8, 8);
        // From the end of "    word" at 8, the first Home goes to the first letter at 4, the next
        // to the line start at 0, and the third back to 4.
        for (int want : {4, 0, 4}) {
            press(edit, VK_HOME, 0);
            EXPECT_EQ(want, caret_of(edit));
        }
        // A blank line is left to the control.
        SetWindowTextA(edit, "    ");
        SendMessageA(edit, EM_SETSEL, 2, 2);
        press(edit, VK_HOME, 0);
        // The line has only blanks, so there is no letter to stop at and the caret goes straight
        // to the start.
        EXPECT_EQ(0, caret_of(edit));
        command(IDCANCEL);
    }
}

TEST_F(EditorTest, CtrlWithTheWheelIsSwallowed)
{
    if (!rich)
        GTEST_SKIP() << "no rich edit control";
    ASSERT_NO_FATAL_FAILURE(open_on("aliases.ini", "[aliases]\n"));
    HWND edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
    std::string text;
    // Long enough to have something to scroll; with a page that fits the window the check at the
    // end could not fail or pass for the right reason.
    for (int i = 0; i < 200; i++)
        text += "line " + std::to_string(i) + "\r\n";
    SetWindowTextA(edit, text.c_str());
    SendMessageA(edit, EM_SETSEL, 0, 0);
    // The high word is the wheel's turn, here one notch towards the user, and the low word the
    // keys held. A rich control left to itself would change its zoom on this message.
    SendMessageA(edit, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, (WORD)-WHEEL_DELTA), 0);
    // Started at -1, so that a message the control does not answer is not taken for the 0 that
    // means no zoom.
    int num = -1, den = -1;
    SendMessageA(edit, EM_GETZOOM, (WPARAM)&num, (LPARAM)&den);
    EXPECT_EQ(0, num);
    // Swallowed means that the page does not scroll either, not just that the zoom stays.
    EXPECT_EQ(0, (int)SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
    // Without Ctrl the wheel still scrolls.
    SendMessageA(edit, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)-WHEEL_DELTA), 0);
    EXPECT_GT((int)SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

TEST_F(EditorTest, StatusLineShowsColumnLineCountAndSize)
{
    ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", "[aliases]\n").c_str()));
    struct Case {
        const char *text;
        const char *status;
    } cases[] = {
        {"ab\r\ncd", "3:2/2 (0.0k)"},
        {"ab\r\ncd\r\n", "1:3/3 (0.0k)"},  // caret on the empty last line
        {"", "1:1/1 (0.0k)"},
    };
    for (int plain : controls()) {
        SCOPED_TRACE(plain ? "plain" : "rich");
        editor_force_plain = plain;
        ASSERT_NO_FATAL_FAILURE(open_editor());
        HWND edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.status);
            SetWindowTextA(edit, c.text);
            // A position past the end is brought back to the end of the text, so one number serves
            // all three texts.
            SendMessageA(edit, EM_SETSEL, 100000, 100000);
            // The line is brought up to date by a timer. Its message is sent by hand, so the test
            // need not wait for the interval.
            SendMessageA(editor_hwnd, WM_TIMER, EDITOR_STATUS_TIMER, 0);
            EXPECT_EQ(c.status, text_of(GetDlgItem(editor_hwnd, EDITOR_STATUS)));
        }
        command(IDCANCEL);
    }
}

// The face is the configured one, or the installed one that stands in for it where the system
// lacks it.
TEST_F(EditorTest, FontComesFromTheSettings)
{
    ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", "[aliases]\n").c_str()));
    struct Case {
        const char *value;  // null: no key
        const char *face;
        // The number after the face holds weight and height together: 712 is expected as 700
        // (bold) with 12 pixels, while 250 comes out as 50 pixels at weight 400. The third number
        // is the character set, taken as 1 when it is left out.
        int height, weight, charset;
    } cases[] = {
        {nullptr, "Courier New", 12, 400, 1},
        {"Courier New,712,0", "Courier New", 12, 700, 0},
        {"Courier New,250", "Courier New", 50, 400, 1},
        {"Tahoma,10", "Tahoma", 10, 400, 1},
    };
    for (int plain : controls()) {
        editor_force_plain = plain;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.value ? c.value : "none") + (plain ? " plain" : " rich"));
            char face[64];
            // Turns the face asked for into the one the system will really show, so the comparison
            // below holds where Courier New or Tahoma is not installed.
            font_face_in_use(c.face, face, sizeof face);
            // Written before the opening, since each case opens the editor anew and checks the
            // font it comes up with.
            ini_write("fonts", "fscripts", c.value, settings_main_file);
            ASSERT_NO_FATAL_FAILURE(open_editor());
            HWND edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
            // The line-number margin asks the dialog for the font it gave the control.
            HFONT font = (HFONT)SendMessageA(editor_hwnd, MSG_EDITOR_FONT, 0, 0);
            ASSERT_NE(nullptr, font);
            // Within this block the name hides the helper function lf.
            LOGFONTA lf;
            ASSERT_NE(0, GetObjectA(font, sizeof lf, &lf));
            // A negative height in a LOGFONT asks for the height of the characters; a positive one
            // would be that of the line cell with its leading.
            EXPECT_EQ(-c.height, lf.lfHeight);
            EXPECT_EQ(c.weight, lf.lfWeight);
            EXPECT_EQ(c.charset, lf.lfCharSet);
            EXPECT_STREQ(face, lf.lfFaceName);
            // A plain control keeps the font handle it was given and returns that same handle. The
            // rich one keeps a character format, so its face and bold mark are read from there.
            if (plain) {
                EXPECT_EQ(font, (HFONT)SendMessageA(edit, WM_GETFONT, 0, 0));
            } else {
                CHARFORMATA cf = {};
                cf.cbSize = sizeof cf;
                SendMessageA(edit, EM_GETCHARFORMAT, SCF_DEFAULT, (LPARAM)&cf);
                EXPECT_STREQ(face, cf.szFaceName);
                EXPECT_EQ(c.weight == 700, (cf.dwEffects & CFE_BOLD) != 0);
            }
            command(IDCANCEL);
        }
    }
}

// The default "Courier New,12" where the system lacks Courier New (as under Wine): the control
// shows its text in an installed face of fixed pitch, at the configured size.
TEST_F(EditorTest, AMissingFaceIsShownInAnInstalledOneOfItsPitch)
{
    ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", "[aliases]\n").c_str()));
    char in_use[64];
    // The result is false when the face asked for is itself installed; there is then nothing to
    // stand in for it.
    if (!font_face_in_use("Courier New", in_use, sizeof in_use))
        GTEST_SKIP() << "Courier New is installed";
    // Without the key the editor falls back to its default face and size.
    ini_write("fonts", "fscripts", nullptr, settings_main_file);
    for (int plain : controls()) {
        SCOPED_TRACE(plain ? "plain" : "rich");
        editor_force_plain = plain;
        ASSERT_NO_FATAL_FAILURE(open_editor());
        HWND edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
        // Ten of the narrowest letters against ten of the widest: their ends can agree only when
        // both have the same width.
        SetWindowTextA(edit, "iiiiiiiiii\r\nWWWWWWWWWW\r\n");
        // Where each line's tenth character ends: the same for both lines in a fixed pitch.
        auto end_of = [&](int line) {
            // The line start plus 10 is the position of the break after the tenth character, so
            // its left edge is where that character ends.
            int at = (int)SendMessageA(edit, EM_LINEINDEX, (WPARAM)line, 0) + 10;
            // The two controls share the message but not its form. The plain one takes the
            // position in wParam and returns x in the low word, which is signed; the rich one
            // takes a pointer to a point in wParam and the position in lParam.
            if (plain)
                return (int)(short)LOWORD(SendMessageA(edit, EM_POSFROMCHAR, (WPARAM)at, 0));
            POINTL pt = {0, 0};
            SendMessageA(edit, EM_POSFROMCHAR, (WPARAM)&pt, at);
            return (int)pt.x;
        };
        EXPECT_EQ(end_of(0), end_of(1));
        // The configured size: 12 pixels of character height.
        HDC dc = GetDC(edit);
        // Metrics and face name are those of the font as the system realises it in a device
        // context, which can differ from what the font asked for.
        HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageA(editor_hwnd, MSG_EDITOR_FONT, 0, 0));
        TEXTMETRICA tm;
        GetTextMetricsA(dc, &tm);
        char face[64] = "";
        GetTextFaceA(dc, sizeof face, face);
        // The font belongs to the dialog, so it is taken out of the context before the context is
        // given back.
        SelectObject(dc, old);
        ReleaseDC(edit, dc);
        // The cell height less the internal leading is the character height, the figure a negative
        // LOGFONT height asks for.
        EXPECT_EQ(12, tm.tmHeight - tm.tmInternalLeading);
        EXPECT_STREQ(in_use, face);
        command(IDCANCEL);
    }
}

TEST_F(EditorTest, LineNumbersMakeRoomForTheWidestNumber)
{
    ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", "[aliases]\n").c_str()));
    OptionKey numbers = OPT_REMOTE_SWITCH;
    // Switched off first, so the command 449 below is known to switch the numbers on.
    g_options[numbers.vector][numbers.position] = 0;
    for (int plain : controls()) {
        SCOPED_TRACE(plain ? "plain" : "rich");
        editor_force_plain = plain;
        ASSERT_NO_FATAL_FAILURE(open_editor());
        HWND edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
        // The control is painted before its rectangle is read, since a paint may still change the
        // room for the numbers. RDW_UPDATENOW does this within the call, without a turn of the
        // message loop.
        auto text_left = [&]() {
            RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            RECT r;
            SendMessageA(edit, EM_GETRECT, 0, (LPARAM)&r);
            return (int)r.left;
        };
        int plain_left = text_left();
        EXPECT_LT(plain_left, 13);
        command(449);
        EXPECT_EQ(1, g_options[numbers.vector][numbers.position]);
        // Three lines need one digit. The width measured here is what the four-digit page is
        // compared with.
        SetWindowTextA(edit, "a\r\nb\r\nc");
        int narrow = text_left();
        EXPECT_GT(narrow, 13 + 8);
        std::string many;
        // 1,200 breaks make 1,201 lines, the last one empty, so the widest number has four digits.
        for (int i = 0; i < 1200; i++)
            many += "x\r\n";
        SetWindowTextA(edit, many.c_str());
        EXPECT_GT(text_left(), narrow);  // four digits take more room than one
        // Off again: the control's own rectangle comes back.
        command(449);
        EXPECT_EQ(0, g_options[numbers.vector][numbers.position]);
        EXPECT_EQ(plain_left, text_left());
        command(IDCANCEL);
    }
}

// A load over a page that holds text starts on a new rich control: it must be the same
// control to the user and to the rest of the dialog.
TEST_F(EditorTest, APageLoadedOverTextKeepsTheControlsSettings)
{
    if (!rich)
        GTEST_SKIP() << "no rich edit control";
    std::string script = "[aliases]\n";
    for (int i = 0; i < 300; i++)
        script += "n" + std::to_string(i) + "=a" + std::to_string(i) + " return " + std::to_string(i) + "\n";
    ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", script.c_str()).c_str()));
    OptionKey numbers = OPT_REMOTE_SWITCH;
    g_options[numbers.vector][numbers.position] = 1;
    ASSERT_NO_FATAL_FAILURE(open_editor());
    HWND before = GetDlgItem(editor_hwnd, EDITOR_EDIT);
    // The face and size of the control's default format as one string, to compare the control
    // before and after the page is loaded again.
    auto face = [](HWND edit) {
        CHARFORMATA cf = {};
        cf.cbSize = sizeof cf;
        SendMessageA(edit, EM_GETCHARFORMAT, SCF_DEFAULT, (LPARAM)&cf);
        return std::string(cf.szFaceName) + "," + std::to_string(cf.yHeight);
    };
    std::string font = face(before);
    char in_use[64];
    font_face_in_use("Courier New", in_use, sizeof in_use);
    ASSERT_EQ(0u, font.find(std::string(in_use) + ",")) << font;
    // The neighbours in the window order decide where the Tab key goes. A control put in place of
    // another has to be inserted at the same point.
    HWND previous = GetWindow(before, GW_HWNDPREV), next = GetWindow(before, GW_HWNDNEXT);
    std::string shown = text_of_long(before);
    RECT place_before;
    GetWindowRect(before, &place_before);
    // The focus is given to the old control, so the check below shows that it was handed on when
    // that window was replaced.
    SetFocus(before);
    // Away and back: the page is applied and loaded again over its own text.
    command(331);
    command(330);
    HWND edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
    ASSERT_NE(nullptr, edit);
    EXPECT_EQ(edit, GetFocus());
    EXPECT_EQ(shown, text_of_long(edit));
    // The text that was loaded counts as neither an edit nor a step to undo. Otherwise leaving the
    // page would store it again, and Undo could empty it.
    EXPECT_EQ(0, (int)SendMessageA(edit, EM_GETMODIFY, 0, 0));
    EXPECT_EQ(0, (int)SendMessageA(edit, EM_CANUNDO, 0, 0));
    EXPECT_EQ(font, face(edit));
    // A new rich control starts with a much smaller text limit, so the editor's own has to be set
    // again.
    EXPECT_EQ(512000, (int)SendMessageA(edit, EM_GETLIMITTEXT, 0, 0));
    EXPECT_EQ(previous, GetWindow(edit, GW_HWNDPREV));
    EXPECT_EQ(next, GetWindow(edit, GW_HWNDNEXT));
    RECT place;
    GetWindowRect(edit, &place);
    EXPECT_TRUE(EqualRect(&place_before, &place));
    // Line numbers make their room on the new control too.
    RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    RECT r;
    SendMessageA(edit, EM_GETRECT, 0, (LPARAM)&r);
    EXPECT_GT(r.left, 13 + 8);
    // Its own keys still go through the editor, and an edit can be undone.
    SendMessageA(edit, EM_SETSEL, 0, 0);
    // The TRUE lets the replacement be undone, which shows that undo was switched on again after
    // the load. The inserted line also serves the Home checks that follow.
    SendMessageA(edit, EM_REPLACESEL, TRUE, (LPARAM)"    word\r\n");
    EXPECT_NE(0, (int)SendMessageA(edit, EM_CANUNDO, 0, 0));
    SendMessageA(edit, EM_SETSEL, 8, 8);
    // The alternating Home is the editor's work and not the control's: it shows that the key
    // handling was attached to the new window as well.
    for (int want : {4, 0, 4}) {
        press(edit, VK_HOME, 0);
        EXPECT_EQ(want, caret_of(edit));
    }
    command(IDCANCEL);  // the fixture's tear-down puts the options back
}

// A control of the editor's kind, hidden, holding text put in by one WM_SETTEXT.
HWND set_text_twin(int plain, const std::string &text)
{
    // A popup without WS_VISIBLE and without an owner, so it never appears and the caller has to
    // destroy it. It has the styles and limits the editor's page is compared under.
    HWND twin = CreateWindowExA(WS_EX_CLIENTEDGE, plain ? "EDIT" : "RichEdit20A", "",
                                WS_POPUP | WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_MULTILINE, 0,
                                0, 400, 300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    // The text mode can be changed only while the control is empty, so this comes before the text.
    if (!plain)
        SendMessageA(twin, EM_SETTEXTMODE, TM_PLAINTEXT | TM_MULTILEVELUNDO, 0);
    SendMessageA(twin, EM_SETLIMITTEXT, plain ? 64000 : 512000, 0);
    SendMessageA(twin, WM_SETTEXT, 0, (LPARAM)text.c_str());
    return twin;
}

// Given as "left,top,right,bottom", so whole rectangles can be compared and printed as one string.
// The size check below takes the part before the first comma as the left edge.
std::string rect_text(const RECT &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// The formatting rectangle is the area the text is laid out in. Room made for line numbers shows
// as a larger left edge.
std::string format_rect(HWND edit)
{
    RECT r = {};
    SendMessageA(edit, EM_GETRECT, 0, (LPARAM)&r);
    return rect_text(r);
}

// A load leaves the control as one WM_SETTEXT of the same text would, unmodified, with nothing
// to undo and editable; a page loaded again shows the place it was left at. The room for the
// line numbers is made before the text goes in: the first paint finds it made, as a paint that
// makes it over the text would have it (a new formatting rectangle lays every line out again,
// which took most of a second for a long script in the rich control).
TEST_F(EditorTest, ALoadShowsWhatSetTextWouldWithTheNumbersRoomMadeFirst)
{
    // 2 + 4,145 = 4,147 characters, and "n0=" makes 4,150.
    const std::string at_limit = "a " + std::string(4150 - 5, 'x');  // with "n0=", 4,150 characters
    std::string long_file = "[aliases]\r\n", long_shown;
    for (int i = 0; i < 300; i++) {
        long_file += "n" + std::to_string(i) + "=a" + std::to_string(i) + " return " + std::to_string(i) + "\r\n";
        long_shown += "a" + std::to_string(i) + " return " + std::to_string(i) + "\r\n";
    }
    // In the case with control codes the literals are broken up after some hex escapes. An escape
    // takes all the hex digits that follow it, so "\x02b" would be one character and not two.
    const struct {
        const char *what;
        std::string file, shown;
        // Both count from 0. The caret is put ten lines below the top line in the long case, so
        // that scroll position and caret are seen to be restored separately.
        int first_line, caret_line;  // where the page is left
    } cases[] = {
        {"empty", "[aliases]\r\n", "", 0, 0},
        {"one line", "[aliases]\nn0=a return 1\n", "a return 1\r\n", 0, 0},
        {"CR LF", "[aliases]\r\nn0=a return 1\r\nn1=b return 2\r\n", "a return 1\r\nb return 2\r\n", 0, 1},
        {"tabs", "[aliases]\nn0=a\treturn\t1\nn1=b echo -s \t\tx\n", "a\treturn\t1\r\nb echo -s \t\tx\r\n", 0, 0},
        {"control codes", "[aliases]\nn0=a echo -s \x02" "b\x03" "4,1c\x0f\x16\x1f" "d\x01\x1b\n",
         "a echo -s \x02" "b\x03" "4,1c\x0f\x16\x1f" "d\x01\x1b\r\n", 0, 0},
        {"a line at the limit", "[aliases]\nn0=" + at_limit + "\n", at_limit + "\r\n", 0, 0},
        {"UTF-8", "[aliases]\nn0=a echo caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\n",
         "a echo caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\n", 0, 0},
        {"left further down", long_file, long_shown, 120, 130},
    };
    OptionKey numbers = OPT_REMOTE_SWITCH;
    g_options[numbers.vector][numbers.position] = 1;
    // The rectangle of the control as loaded, and as its first paint leaves it.
    auto loaded_and_painted = [](HWND edit) {
        // Read before anything is painted: the first value is what the load left, the second what
        // the paint made of it. Equal values mean that the room was there before the first paint.
        std::string loaded = format_rect(edit);
        pump();
        RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return std::make_pair(loaded, format_rect(edit));
    };
    for (int plain : controls())
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (plain ? " plain" : " rich"));
            editor_force_plain = plain;
            alias_free_all_files();
            ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", c.file).c_str()));
            // The expected state is not written down but taken from a fresh control with the same
            // text, which gives the right positions and line counts for either kind.
            HWND twin = set_text_twin(plain, c.shown);
            ASSERT_NE(nullptr, twin);
            // A character position, worked out from the line in the twin, because the plain and
            // the rich control count line breaks differently.
            const int caret = (int)SendMessageA(twin, EM_LINEINDEX, (WPARAM)c.caret_line, 0);
            // Called directly and not through open_editor, which pumps: the page would then have
            // been painted before its rectangle could be read as loaded.
            editor_open(0);
            ASSERT_NE(nullptr, editor_hwnd);
            HWND edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
            auto opened = loaded_and_painted(edit);
            // A plain control gives its rectangle up when a scroll bar appears, and lays its
            // lines out again quickly.
            if (!plain)
                EXPECT_EQ(opened.first, opened.second) << "the first paint made the room again";
            // Left at a place, the page is loaded again when it is shown again.
            SendMessageA(edit, EM_LINESCROLL, 0, c.first_line);
            SendMessageA(edit, EM_SETSEL, (WPARAM)caret, (LPARAM)caret);
            // Sent without command() for the same reason as at the opening: no message may be
            // pumped, and so nothing painted, before the rectangle has been read.
            SendMessageA(editor_hwnd, WM_COMMAND, 331, 0);
            SendMessageA(editor_hwnd, WM_COMMAND, 330, 0);
            // Loading over text may have put a new rich control in place of the old, so the handle
            // is fetched again.
            edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
            auto again = loaded_and_painted(edit);
            if (!plain)
                EXPECT_EQ(again.first, again.second) << "the first paint made the room again";
            // The room made afresh over the text, with the numbers switched off and on.
            command(449);
            command(449);
            RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            EXPECT_EQ(again.second, format_rect(edit));
            // A larger editor: the room stays, and the rich control's text reaches the new edges
            // (a plain control trims its rectangle).
            RECT window, room, client;
            GetWindowRect(editor_hwnd, &window);
            SetWindowPos(editor_hwnd, nullptr, 0, 0, window.right - window.left + 60, window.bottom - window.top + 40,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            SendMessageA(edit, EM_GETRECT, 0, (LPARAM)&room);
            GetClientRect(edit, &client);
            // Only the left edge is compared, as it alone is set by the numbers; the right and
            // bottom edges move with the window.
            EXPECT_EQ(again.second.substr(0, again.second.find(',')), std::to_string(room.left));
            if (!plain) {
                EXPECT_EQ(client.right, room.right);
                EXPECT_EQ(client.bottom, room.bottom);
            }
            // Back to the old size, so the placement stored at closing does not make the window
            // grow from case to case.
            SetWindowPos(editor_hwnd, nullptr, 0, 0, window.right - window.left, window.bottom - window.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

            // The texts are compared as a whole, but a failure prints just the first 200
            // characters, since the long cases would fill the log.
            EXPECT_TRUE(text_of_long(twin) == text_of_long(edit)) << lf(text_of_long(edit)).substr(0, 200);
            EXPECT_EQ(SendMessageA(twin, EM_GETLINECOUNT, 0, 0), SendMessageA(edit, EM_GETLINECOUNT, 0, 0));
            EXPECT_EQ(c.first_line, (int)SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
            EXPECT_EQ(caret, caret_of(edit));
            EXPECT_EQ(0, (int)SendMessageA(edit, EM_GETMODIFY, 0, 0));
            EXPECT_EQ(0, (int)SendMessageA(edit, EM_CANUNDO, 0, 0));
            EXPECT_FALSE(GetWindowLongA(edit, GWL_STYLE) & ES_READONLY);
            // An edit made after the load can be undone and leads back to the loaded text exactly,
            // so the undo list starts right behind the load.
            SendMessageA(edit, EM_REPLACESEL, TRUE, (LPARAM)"z");
            EXPECT_NE(0, (int)SendMessageA(edit, EM_CANUNDO, 0, 0));
            SendMessageA(edit, EM_UNDO, 0, 0);
            EXPECT_TRUE(text_of_long(twin) == text_of_long(edit));
            // The insertion and its undo can leave the page marked as changed; the mark is taken
            // off before the editor is closed.
            SendMessageA(edit, EM_SETMODIFY, FALSE, 0);
            DestroyWindow(twin);
            command(IDCANCEL);
        }
}

// Item texts alone (the state of a submenu item holds its item count, not flags).
std::string labels(HMENU menu)
{
    std::string all;
    for (int i = 0; i < GetMenuItemCount(menu); i++) {
        char text[64] = "";
        GetMenuStringA(menu, (UINT)i, text, sizeof text, MF_BYPOSITION);
        all += std::string(all.empty() ? "" : " ") + text;
    }
    return all;
}

std::string menu_items(HMENU menu)
{
    std::string all;
    for (int i = 0; i < GetMenuItemCount(menu); i++) {
        char text[64] = "";
        GetMenuStringA(menu, (UINT)i, text, sizeof text, MF_BYPOSITION);
        UINT state = GetMenuState(menu, (UINT)i, MF_BYPOSITION);
        // For an item that opens a submenu, the high byte of the state is the number of its items:
        // eight of them give 0x800, the same bit as MF_SEPARATOR. This function therefore suits
        // menus without submenus, and labels() the others.
        if (state & MF_SEPARATOR)
            all += " -";
        else
            all += std::string(all.empty() ? "" : " ") + text + (state & MF_GRAYED ? "(g)" : "");
    }
    return all;
}

// With a null text the clipboard is left empty, which is the state in which Paste must be greyed.
// The assertion ends only this helper, not the test.
void set_clipboard(const char *text)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    if (text) {
        // The clipboard takes movable memory and owns it after SetClipboardData, so it is not
        // freed here. The extra byte is for the NUL that ends CF_TEXT.
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, strlen(text) + 1);
        strcpy((char *)GlobalLock(mem), text);
        GlobalUnlock(mem);
        SetClipboardData(CF_TEXT, mem);
    }
    CloseClipboard();
}

TEST_F(EditorTest, EditMenuGreysWhatCannotBeDone)
{
    HWND owner = CreateWindowA("STATIC", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, owner);
    struct Case {
        const char *what;
        const char *cls;
        // Passed on to editor_build_edit_menu. With 0 a rich control is offered Redo; with 1 it is
        // not.
        int flag;
        // The states the greying depends on: typed gives something to undo, selected allows Cut,
        // Copy and Delete, clipboard allows Paste. in_channel registers the owner as a channel
        // window, for which the Options item is added.
        bool in_channel, typed, selected, clipboard;
        const char *items;
    } cases[] = {
        {"rich, fresh", "RichEdit20A", 0, false, false, false, false,
         "&Undo(g) &Redo(g) - Cu&t(g) &Copy(g) &Paste(g) &Delete(g) - Select &All"},
        {"rich, typed and selected", "RichEdit20A", 0, false, true, true, true,
         "&Undo &Redo(g) - Cu&t &Copy &Paste &Delete - Select &All"},
        {"rich edit box elsewhere: no redo", "RichEdit20A", 1, false, false, false, false,
         "&Undo(g) - Cu&t(g) &Copy(g) &Paste(g) &Delete(g) - Select &All"},
        {"plain", "EDIT", 0, false, true, false, true, "&Undo - Cu&t(g) &Copy(g) &Paste &Delete(g) - Select &All"},
        {"channel edit box", "EDIT", 1, true, false, false, false,
         "&Undo(g) - Cu&t(g) &Copy(g) &Paste(g) &Delete(g) - Select &All - &Options"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!strcmp(c.cls, "RichEdit20A") && !rich)
            continue;
        HWND edit = CreateWindowExA(0, c.cls, "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 200, 100, owner, nullptr,
                                    nullptr, nullptr);
        ASSERT_NE(nullptr, edit);
        // The record carries the owner's handle, so the edit box is a child of a channel window
        // for as long as this case runs. It is removed again before the next one.
        Window *w = c.in_channel ? add_window(WIN_KIND_CHANNEL, "#edit", (uintptr_t)owner) : nullptr;
        set_clipboard(c.clipboard ? "pasted" : nullptr);
        if (c.typed)
            SendMessageA(edit, EM_REPLACESEL, TRUE, (LPARAM) "typed");
        // Either the five letters of "typed" are selected or the caret stands behind them. In an
        // empty control both ends come back to 0.
        SendMessageA(edit, EM_SETSEL, c.selected ? 0 : 5, 5);
        HMENU menu = editor_build_edit_menu(edit, c.flag);
        ASSERT_NE(nullptr, menu);
        EXPECT_EQ(c.items, menu_items(menu));
        DestroyMenu(menu);
        if (w)
            remove_window(w);
        DestroyWindow(edit);
    }
    set_clipboard(nullptr);
    DestroyWindow(owner);
}

TEST_F(EditorTest, EditMenuCommandsActOnTheControl)
{
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_POPUP | ES_MULTILINE, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, edit);
    // Put in as a replacement and not by WM_SETTEXT, at the caret of the empty control: seven
    // characters, with the caret behind them.
    SendMessageA(edit, EM_REPLACESEL, TRUE, (LPARAM) "one two");
    editor_edit_menu_command(edit, 7005);
    // Select all puts the end at 7. The start is read into a variable that holds 9, so that an
    // unanswered message could not pass for 0.
    EXPECT_EQ(7, caret_of(edit));
    DWORD from = 9;
    SendMessageA(edit, EM_GETSEL, (WPARAM)&from, 0);
    EXPECT_EQ(0u, from);
    editor_edit_menu_command(edit, 7002);  // copy
    editor_edit_menu_command(edit, 7004);  // delete
    EXPECT_EQ("", text_of(edit));
    editor_edit_menu_command(edit, 7003);  // paste
    // The first paste leaves the caret behind the text, so the second adds to it and does not
    // replace it.
    editor_edit_menu_command(edit, 7003);
    EXPECT_EQ("one twoone two", text_of(edit));
    SendMessageA(edit, EM_SETSEL, 0, 3);
    editor_edit_menu_command(edit, 7001);  // cut
    // Cut takes the three selected letters, and the undo below brings them back in their place.
    EXPECT_EQ(" twoone two", text_of(edit));
    editor_edit_menu_command(edit, 7000);  // undo
    EXPECT_EQ("one twoone two", text_of(edit));
    set_clipboard(nullptr);
    DestroyWindow(edit);
}

TEST_F(EditorTest, MenuBarStatesFollowTheControl)
{
    ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", ALIASES).c_str()));
    for (int plain : controls()) {
        SCOPED_TRACE(plain ? "plain" : "rich");
        editor_force_plain = plain;
        set_clipboard(nullptr);
        ASSERT_NO_FATAL_FAILURE(open_editor());
        HWND edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
        HMENU bar = GetMenu(editor_hwnd);
        // The menu is never really opened. This message, which Windows sends before a bar is used,
        // makes the editor set the states, so it is sent again after each change to the control or
        // the clipboard.
        SendMessageA(editor_hwnd, WM_INITMENU, (WPARAM)bar, 0);
        // GetMenuState answers -1 for an id that is not in the menu, and that has the grey bit set
        // too. An item that is absent therefore also reads as greyed; the check for 416 asks for
        // the -1 itself.
        auto greyed = [&](int id) { return (GetMenuState(bar, (UINT)id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
        EXPECT_TRUE(greyed(415));
        EXPECT_TRUE(greyed(417));
        EXPECT_TRUE(greyed(418));
        EXPECT_TRUE(greyed(419));
        EXPECT_TRUE(greyed(420));
        EXPECT_EQ(plain != 0, GetMenuState(bar, 416, MF_BYCOMMAND) == (UINT)-1);  // no redo in a plain control
        SendMessageA(edit, EM_SETSEL, 0, 5);
        // Typing over the selection gives something to undo, selecting the word again allows the
        // items that work on a selection, and the clipboard text allows pasting. All five items
        // then have to be live together.
        SendMessageA(edit, EM_REPLACESEL, TRUE, (LPARAM) "hello");
        SendMessageA(edit, EM_SETSEL, 0, 5);
        set_clipboard("x");
        SendMessageA(editor_hwnd, WM_INITMENU, (WPARAM)bar, 0);
        EXPECT_FALSE(greyed(415));
        EXPECT_FALSE(greyed(417));
        EXPECT_FALSE(greyed(418));
        EXPECT_FALSE(greyed(419));
        EXPECT_FALSE(greyed(420));
        set_clipboard(nullptr);
        command(IDCANCEL);
    }
}

// The pixels of a button's face as it paints it, inside its edges and focus mark, that are not
// the face colour: a picture's.
std::vector<COLORREF> picture_of(HWND button)
{
    RECT r;
    GetClientRect(button, &r);
    HDC screen = GetDC(button);
    HDC dc = CreateCompatibleDC(screen);
    // Made to match the window's context and not the memory one, whose starting bitmap has a
    // single colour depth of one bit.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
    HGDIOBJ old = SelectObject(dc, bitmap);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    // The button paints into the context it is handed, so the result does not depend on whether
    // the window is covered on the screen.
    SendMessageA(button, WM_PRINTCLIENT, (WPARAM)dc, PRF_CLIENT | PRF_ERASEBKGND);
    // The face colour is read from the painted button itself, near its top edge and half way
    // across, where the picture is not expected.
    COLORREF face = GetPixel(dc, r.right / 2, 2);
    std::vector<COLORREF> pixels;
    // Four pixels are left out on each side for the edges and the focus mark. Each pixel found is
    // packed into one number: y in the top byte, x in the next and two colour bytes, green and
    // red, below. Two pictures are thus equal only if shape, place and these colours agree.
    for (int y = 4; y < r.bottom - 4; y++)
        for (int x = 4; x < r.right - 4; x++)
            if (GetPixel(dc, x, y) != face)
                pixels.push_back(((COLORREF)y << 24) | ((COLORREF)x << 16) | (GetPixel(dc, x, y) & 0xffff));
    // The old bitmap goes back first, as one that is still selected into a context cannot be
    // deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(button, screen);
    return pixels;
}

TEST_F(EditorTest, TabButtonShowsPerTab)
{
    ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", ALIASES).c_str()));
    ASSERT_NE(nullptr, remote_load_file(file("users.ini", "[users]\n").c_str(), 0, 0, nullptr));
    ASSERT_NO_FATAL_FAILURE(open_editor());
    EXPECT_NE(nullptr, (HICON)SendMessageA(editor_hwnd, WM_GETICON, ICON_BIG, 0));
    HWND button = GetDlgItem(editor_hwnd, EDITOR_TAB_BUTTON);
    EXPECT_TRUE(IsWindowVisible(button));
    // The users tab has no use for the button. It must be disabled as well as hidden, or its key
    // could still press it.
    command(333);
    EXPECT_EQ(3, editor_current_tab);
    EXPECT_FALSE(IsWindowVisible(button));
    EXPECT_FALSE(IsWindowEnabled(button));
    command(330);
    EXPECT_TRUE(IsWindowVisible(button));
    EXPECT_TRUE(IsWindowEnabled(button));
    // Its picture is drawn: check brackets here, sorting on the variables tab.
    std::vector<COLORREF> check = picture_of(button);
    // More than a few stray pixels are asked for, so that an empty face does not pass as a
    // picture.
    EXPECT_GT(check.size(), 10u);
    ASSERT_NE(nullptr, remote_load_file(file("vars.ini", "[variables]\n").c_str(), 1, 0, nullptr));
    command(334);
    ASSERT_EQ(4, editor_current_tab);
    std::vector<COLORREF> sort = picture_of(button);
    EXPECT_GT(sort.size(), 10u);
    // The positions are part of the values, so this fails if the variables tab were to show the
    // same picture.
    EXPECT_NE(check, sort);
}

// Answers the first dialog that opens inside a modal loop: types into its control 101 (when
// given), notes what it showed, then presses the button.
struct DialogPlay {
    // Null leaves the field as the dialog filled it.
    const char *typed = nullptr;
    int button = IDOK;
    bool seen = false;
    std::string title, shown, prompt;
    std::vector<int> commands;  // sent to the editor while the dialog is up
};
// The way dialog_timer gets at the play, as notice_play is for notice_timer; answering sets it
// before the timer starts.
DialogPlay *dialog_play;

void CALLBACK dialog_timer(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), notice_find, (LPARAM)&box);
    if (!box)
        return;
    // Stopped at once, since the commands sent below may run message loops in which the timer
    // would come round again.
    KillTimer(nullptr, id);
    dialog_play->seen = true;
    dialog_play->title = text_of(box);
    dialog_play->prompt = text_of(GetDlgItem(box, 180));
    // Sent before the field is filled and the button pressed, so the dialog gets its answer after
    // the page behind it has changed.
    for (int command : dialog_play->commands)
        SendMessageA(editor_hwnd, WM_COMMAND, (WPARAM)command, 0);
    // Many of the boxes have no such field; for those only title and prompt are noted. What the
    // field showed is read before it is typed over.
    if (HWND field = GetDlgItem(box, 101)) {
        dialog_play->shown = text_of(field);
        if (dialog_play->typed)
            SetWindowTextA(field, dialog_play->typed);
    }
    int b = dialog_play->button;
    SendMessageA(box, WM_COMMAND, MAKEWPARAM(b, BN_CLICKED), (LPARAM)GetDlgItem(box, b));
}

// Runs fn while a timer stands ready to answer the dialog it opens.
template <typename F>
void answering(DialogPlay &play, F fn)
{
    dialog_play = &play;
    UINT_PTR timer = SetTimer(nullptr, 0, 10, dialog_timer);
    fn();
    KillTimer(nullptr, timer);
}

TEST_F(EditorTest, GotoLineDialogAnswersOneForNoNumber)
{
    struct Case {
        const char *typed;
        int button;
        // 0 is kept for a cancelled dialog. Since lines count from 1, a 0 typed in, letters or an
        // empty field all give 1 and cannot be taken for Cancel.
        int result;
    } cases[] = {{"7", IDOK, 7}, {"0", IDOK, 1}, {"abc", IDOK, 1}, {"", IDOK, 1}, {"7", IDCANCEL, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.button == IDOK ? " ok" : " cancel"));
        DialogPlay play;
        play.typed = c.typed;
        play.button = c.button;
        int result = -1;
        answering(play, [&] { result = dlg_goto_line(nullptr); });
        EXPECT_TRUE(play.seen);
        EXPECT_EQ("Go To Line", play.title);
        EXPECT_EQ(c.result, result);
        // The dialog's handle must be cleared when it ends, or it would name a window that no
        // longer exists.
        EXPECT_EQ(nullptr, dlg_goto_line_hwnd);
    }
}

TEST_F(EditorTest, LineJumpStopsAtTheLastLine)
{
    std::string text = "[aliases]\n";
    for (int i = 0; i < 40; i++)
        text += "n" + std::to_string(i) + "=a" + std::to_string(i) + " return " + std::to_string(i) + "\n";
    ASSERT_NO_FATAL_FAILURE(open_on("aliases.ini", text));
    HWND edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
    struct Case {
        const char *typed;
        int button;
        // The cases build on one another: the cancelled one expects the caret still on the line
        // where the case before it went.
        int line;  // the caret's line afterwards, from 0
    } cases[] = {{"99999", IDOK, 39}, {"abc", IDOK, 0}, {"12", IDOK, 11}, {"30", IDCANCEL, 11}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        DialogPlay play;
        play.typed = c.typed;
        play.button = c.button;
        answering(play, [&] { command(423); });
        EXPECT_TRUE(play.seen);
        DWORD from = 0, to = 0;
        SendMessageA(edit, EM_GETSEL, (WPARAM)&from, (LPARAM)&to);
        EXPECT_EQ(from, to);
        EXPECT_EQ(c.line, (int)SendMessageA(edit, EM_LINEFROMCHAR, from, 0));
        EXPECT_EQ((int)SendMessageA(edit, EM_LINEINDEX, (WPARAM)c.line, 0), (int)from);  // at the line's start
    }
}

// A page loaded while a dialog of the editor is up (a view key's command) puts a new control
// in place of the old: the answer and the focus go to the new one.
TEST_F(EditorTest, ALoadWhileADialogIsUpLeavesTheAnswerToTheNewControl)
{
    if (!rich)
        GTEST_SKIP() << "no rich edit control";
    std::string text = "[aliases]\n";
    for (int i = 1; i <= 40; i++) {
        std::string line = i == 12 ? "broken {" : "a" + std::to_string(i) + " return 1";
        text += "n" + std::to_string(i - 1) + "=" + line + "\n";
    }
    ASSERT_NO_FATAL_FAILURE(open_on("aliases.ini", text));
    struct Case {
        const char *what;
        int command;
        const char *typed;
        int line;  // the caret's line afterwards, from 0; -1 for any
    } cases[] = {{"go to line", 423, "12", 11}, {"check brackets", 427, nullptr, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DialogPlay play;
        play.typed = c.typed;
        play.commands = {331, 330};  // away and back: the page is loaded over its own text
        HWND before = GetDlgItem(editor_hwnd, EDITOR_EDIT);
        answering(play, [&] { command(c.command); });
        EXPECT_TRUE(play.seen);
        // The old window is gone by the time the dialog is answered. Code that kept its handle
        // across the dialog would talk to a dead window.
        EXPECT_FALSE(IsWindow(before));
        HWND edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
        EXPECT_EQ(edit, GetFocus());
        if (c.line >= 0) {
            DWORD from = 0, to = 0;
            SendMessageA(edit, EM_GETSEL, (WPARAM)&from, (LPARAM)&to);
            EXPECT_EQ(c.line, (int)SendMessageA(edit, EM_LINEFROMCHAR, from, 0));
            EXPECT_EQ((int)SendMessageA(edit, EM_LINEINDEX, (WPARAM)c.line, 0), (int)from);
        }
    }
}

TEST_F(EditorTest, UserLevelDialogShowsAndSetsTheDefault)
{
    ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", ALIASES).c_str()));
    g_options[OPT_DEFAULT_USER_LEVEL.vector][OPT_DEFAULT_USER_LEVEL.position] = 5;
    ASSERT_NO_FATAL_FAILURE(open_editor());
    struct Case {
        const char *typed;
        int button;
        // What the field held at opening is the level the previous case left: 5 from the test's
        // start, then 1, then 12.
        const char *shown;
        int level;
    } cases[] = {{"0", IDOK, "5", 1}, {"12", IDOK, "1", 12}, {"3", IDCANCEL, "12", 12}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        DialogPlay play;
        play.typed = c.typed;
        play.button = c.button;
        answering(play, [&] { command(446); });
        EXPECT_TRUE(play.seen);
        EXPECT_EQ(c.shown, play.shown);
        // A typed 0 is raised to 1, the lowest level; Cancel leaves 12 in force. The same number
        // must be found in the menu caption and in the settings file while the editor is still
        // open.
        EXPECT_EQ(c.level, ulist_default_level());
        char item[64] = "";
        GetMenuStringA(GetMenu(editor_hwnd), 446, item, sizeof item, MF_BYCOMMAND);
        EXPECT_EQ("&User Level: " + std::to_string(c.level), std::string(item));
        EXPECT_EQ(c.level, stored_option(temp.read("quib.ini"), OPT_DEFAULT_USER_LEVEL));
    }
    g_options[OPT_DEFAULT_USER_LEVEL.vector][OPT_DEFAULT_USER_LEVEL.position] = 1;
}

TEST_F(EditorTest, CheckBracketsPointsAtTheOpenBlock)
{
    std::string bad = "[aliases]\n";
    for (int i = 1; i <= 40; i++)
        bad += "n" + std::to_string(i - 1) + "=" + (i == 12 ? "broken {" : "a" + std::to_string(i) + " { return 1 }") + "\n";
    std::string good = "[aliases]\n";
    for (int i = 1; i <= 40; i++)
        good += "n" + std::to_string(i - 1) + "=a" + std::to_string(i) + " { return 1 }\n";
    for (int plain : controls()) {
        SCOPED_TRACE(plain ? "plain" : "rich");
        editor_force_plain = plain;
        alias_free_all_files();
        ASSERT_NO_FATAL_FAILURE(open_on("bad.ini", bad));
        HWND edit;
        DialogPlay play;
        answering(play, [&] { command(427); });
        edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);  // the check loads the page again
        EXPECT_TRUE(play.seen);
        EXPECT_EQ("Check Brackets", play.title);
        EXPECT_NE(std::string::npos, play.prompt.find("line 12")) << play.prompt;
        // The faulty line has index 11 and the page starts at 8, so three lines stay visible above
        // it.
        EXPECT_EQ(8, (int)SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0));  // line 9 at the top
        EXPECT_EQ((int)SendMessageA(edit, EM_LINEINDEX, 11, 0), caret_of(edit));
        command(IDCANCEL);
        // A balanced file: no message, the caret back at the start of its line.
        alias_free_all_files();
        ASSERT_NE(nullptr, alias_load_file(file("good.ini", good).c_str()));
        editor_open(0);
        pump();
        edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
        int line5 = (int)SendMessageA(edit, EM_LINEINDEX, 5, 0);
        // The caret is put three characters into the line, so its return to the line start can be
        // told from its not having moved at all.
        SendMessageA(edit, EM_SETSEL, line5 + 3, line5 + 3);
        DialogPlay none;
        // The timer stands ready although no message is expected: one that came against
        // expectation would be answered and reported, and would not stop the test for good.
        answering(none, [&] { command(427); });
        edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
        EXPECT_FALSE(none.seen);
        EXPECT_EQ(line5, caret_of(edit));
        command(IDCANCEL);
    }
}

TEST_F(EditorTest, SortVariablesCyclesThroughFourOrders)
{
    // Names and values run in opposite or mixed order, so the four sortings give different texts
    // and none equals the order in the file.
    ScriptFile *vars = remote_load_file(file("vars.ini", "[variables]\nn0=%b 3\nn1=%a 2\nn2=%c 1\n").c_str(), 1, 0, nullptr);
    ASSERT_NE(nullptr, vars);
    editor_open(2);
    pump();
    ASSERT_NE(nullptr, editor_hwnd);
    command(334);
    ASSERT_EQ(4, editor_current_tab);
    const char *orders[] = {
        "%a 2\n%b 3\n%c 1\n",  // name ascending
        "%c 1\n%b 3\n%a 2\n",  // name descending
        "%c 1\n%a 2\n%b 3\n",  // value ascending
        "%b 3\n%a 2\n%c 1\n",  // value descending
        "%a 2\n%b 3\n%c 1\n",  // and round again
    };
    for (const char *want : orders) {
        // The same command checks brackets on other tabs and sorts on this one. Each call moves on
        // one order, and the fifth shows the first again.
        command(427);
        EXPECT_EQ(want, lf(text_of(GetDlgItem(editor_hwnd, EDITOR_EDIT))));
    }
    vars = remote_find_file_of_type(1);
    ASSERT_NE(nullptr, vars);
    // The new order counts as a change to the file, so that it is not lost when the files are
    // written.
    EXPECT_EQ(1, vars->modified);
}

TEST_F(EditorTest, NewMakesTheNextFreeNumberCurrent)
{
    ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", ALIASES).c_str()));
    file("aliases1.ini", "[aliases]\n");  // on disk only: taken as well
    ASSERT_NO_FATAL_FAILURE(open_editor());
    // aliases.ini is loaded and aliases1.ini is on disk, so the first free number is 2. The second
    // New finds 2 taken by the file just made and goes on to 3.
    command(400);
    EXPECT_EQ("File: aliases2.ini", text_of(GetDlgItem(editor_hwnd, EDITOR_FILE_LABEL)));
    ScriptFile *current = alias_get_current_file();
    ASSERT_NE(nullptr, current);
    EXPECT_NE(std::string::npos, std::string(current->path).find("aliases2.ini"));
    command(400);
    EXPECT_EQ("File: aliases3.ini", text_of(GetDlgItem(editor_hwnd, EDITOR_FILE_LABEL)));
}

TEST_F(EditorTest, UnloadWithEditsAsksFirst)
{
    struct Case {
        const char *what;
        int button;  // of the ask box: OK is Yes, 7 No
        bool unloaded, saved;
    } cases[] = {{"yes", IDOK, true, true}, {"no", 7, true, false}, {"cancel", IDCANCEL, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        alias_free_all_files();
        ASSERT_NE(nullptr, alias_load_file(file("other.ini", "[aliases]\nn0=other return 2\n").c_str()));
        ScriptFile *mine = alias_load_file(file("mine.ini", ALIASES).c_str());
        ASSERT_NE(nullptr, mine);
        // Exactly one file may bear the mark. It is cleared on the others here, because the editor
        // opens on the file that has it.
        for (ScriptFile *f = alias_files; f; f = f->next)
            f->editor_current = f == mine;
        ASSERT_NO_FATAL_FAILURE(open_editor());
        type("edited return 3\r\n");
        DialogPlay play;
        play.button = c.button;
        answering(play, [&] { command(402); });
        EXPECT_TRUE(play.seen);
        // Unloading and saving are checked separately: after No the file is out of memory but its
        // old text is on disk, and after Cancel it is still loaded and not written.
        EXPECT_EQ(c.unloaded, alias_find_file(temp.path("mine.ini").c_str()) == nullptr);
        EXPECT_EQ(c.saved, temp.read("mine.ini").find("edited return 3") != std::string::npos);
        if (c.unloaded) {
            EXPECT_EQ("File: other.ini", text_of(GetDlgItem(editor_hwnd, EDITOR_FILE_LABEL)));
        }
        command(IDCANCEL);
    }
}

TEST_F(EditorTest, UnloadOnTheRemoteTabFiresUnloadOnce)
{
    g_options[OPT_EVENTS_ON.vector][OPT_EVENTS_ON.position] = 1;
    // Lines a script prints are noted in printed() for as long as the replacement is in. The last
    // line of the test puts back a function that passes them to win_add_line.
    script_add_line = [](HWND, const char *t, uint32_t) { printed().push_back(t); };
    ScriptFile *script = remote_load_file(file("gone.qbs", "on *:UNLOAD:echo -s unloading\n").c_str(), 2, 0, nullptr);
    ASSERT_NE(nullptr, script);
    // Events are found through the index, so it has to be built after the script is loaded for the
    // UNLOAD line to run.
    script_event_index_build();
    editor_open(2);
    pump();
    ASSERT_NE(nullptr, editor_hwnd);
    ASSERT_EQ(2, editor_current_tab);
    // Cleared just before the unload, so lines from the loading and opening are not counted.
    printed().clear();
    command(402);
    // A count and not a search: firing the event twice would be as wrong as not at all.
    EXPECT_EQ(1, std::count(printed().begin(), printed().end(), std::string("unloading")));
    EXPECT_EQ(nullptr, remote_find_file(temp.path("gone.qbs").c_str(), 2));
    script_add_line = [](HWND w, const char *t, uint32_t c) { win_add_line(w, t, c); };
}

TEST_F(EditorTest, RemoteTabsReopenWhereTheyWereLeftAndOfferSorting)
{
    ASSERT_NE(nullptr, remote_load_file(file("users.ini", "[users]\n").c_str(), 0, 0, nullptr));
    ASSERT_NE(nullptr, remote_load_file(file("vars.ini", "[variables]\nn0=%a 1\n").c_str(), 1, 0, nullptr));
    editor_open(2);
    pump();
    ASSERT_NE(nullptr, editor_hwnd);
    char item[64] = "";
    command(333);
    EXPECT_EQ("&File &Edit &View &Listen &Options &Help", top_menus());
    // The users list has no brackets to check, so 427 is greyed there. On the variables tab the
    // same id turns into sorting, and 428 is left out altogether.
    EXPECT_TRUE(GetMenuState(GetMenu(editor_hwnd), 427, MF_BYCOMMAND) & MF_GRAYED);
    command(334);
    GetMenuStringA(GetMenu(editor_hwnd), 427, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ("&Sort Variables\tCtrl+H", item);
    EXPECT_EQ((UINT)-1, GetMenuState(GetMenu(editor_hwnd), 428, MF_BYCOMMAND));
    command(IDCANCEL);
    // Asked for the remote group by 2, as at the first opening, the editor comes up on the
    // variables tab it was closed on.
    editor_open(2);
    pump();
    ASSERT_NE(nullptr, editor_hwnd);
    EXPECT_EQ(4, editor_current_tab);
    EXPECT_EQ(4, (int)SendDlgItemMessageA(editor_hwnd, EDITOR_TAB_LIST, LB_GETCURSEL, 0, 0));
    EXPECT_EQ("%a 1\n", lf(text_of(GetDlgItem(editor_hwnd, EDITOR_EDIT))));
}

TEST_F(EditorTest, ViewMenuListsTwentyFiveFilesThenMore)
{
    for (int i = 1; i <= 30; i++) {
        std::string name = "a" + std::to_string(i) + ".ini";
        ASSERT_NE(nullptr, alias_load_file(file(name, "[aliases]\nn0=x" + std::to_string(i) + " return 1\n").c_str()));
    }
    ASSERT_NO_FATAL_FAILURE(open_editor());
    HMENU view = GetSubMenu(GetMenu(editor_hwnd), 2);
    // 25 files and the item that opens the full list; the five files left over are reached through
    // that one.
    ASSERT_EQ(26, GetMenuItemCount(view));
    std::string all = menu_items(view);
    // The first nine files get a digit as their access key, and from the tenth on the name stands
    // alone.
    EXPECT_EQ(0u, all.find("&1 a1.ini &2 a2.ini")) << all;
    EXPECT_NE(std::string::npos, all.find("&9 a9.ini a10.ini")) << all;
    EXPECT_EQ(426u, GetMenuItemID(view, 25));
    EXPECT_NE(std::string::npos, all.find("a25.ini &More...")) << all;
    // The current file is checked; choosing another shows it and moves the mark.
    ScriptFile *current = alias_get_current_file();
    ASSERT_NE(nullptr, current);
    EXPECT_TRUE(GetMenuState(view, (UINT)current->menu_id, MF_BYCOMMAND) & MF_CHECKED);
    // File items count from 500, so 502 is the third file.
    command(502);
    EXPECT_EQ("File: a3.ini", text_of(GetDlgItem(editor_hwnd, EDITOR_FILE_LABEL)));
    // The menu is fetched again, since the change of file may have built a new one. The mark has
    // to move: the old file's item must lose it.
    view = GetSubMenu(GetMenu(editor_hwnd), 2);
    EXPECT_TRUE(GetMenuState(view, 502, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(view, (UINT)current->menu_id, MF_BYCOMMAND) & MF_CHECKED);
}

TEST_F(EditorTest, ViewMenuOnThePopupTabOffersTheKinds)
{
    ASSERT_NE(nullptr, popup_load_file(file("status.ini", "[mpopup]\nn0=Hello:echo hi\n").c_str(), 0));
    ASSERT_NE(nullptr, popup_load_file(file("query.ini", "[qpopup]\nn0=Query:echo q\n").c_str(), 2));
    editor_open(1);
    pump();
    ASSERT_NE(nullptr, editor_hwnd);
    HMENU view = GetSubMenu(GetMenu(editor_hwnd), 2);
    EXPECT_EQ("&1 Status &2 Channel &3 Query &4 Nickname List &5 Menubar", menu_items(view));
    ScriptFile *current = popup_get_current_file();
    ASSERT_NE(nullptr, current);
    // On this tab the items are the kinds of popup and not the files: 500 plus the kind gives the
    // id, so 502 is the query popup, kind 2.
    EXPECT_TRUE(GetMenuState(view, (UINT)(500 + current->popup_kind), MF_BYCOMMAND) & MF_CHECKED);
    command(502);
    EXPECT_EQ("Query:echo q\n", lf(text_of(GetDlgItem(editor_hwnd, EDITOR_EDIT))));
    view = GetSubMenu(GetMenu(editor_hwnd), 2);
    EXPECT_TRUE(GetMenuState(view, 502, MF_BYCOMMAND) & MF_CHECKED);
}

// Types into the file choice's edit field key by key, then reads it and presses OK.
struct ChoicePlay {
    // The characters to send, one for each tick of the timer; the answer follows on the tick after
    // the last one.
    std::vector<WPARAM> keys;
    // Index of the next key. It has to live here, as the timer procedure keeps nothing between
    // ticks.
    int step = 0;
    bool seen = false;
    std::string text;
    DWORD sel_from = 0, sel_to = 0;
    int button = IDOK;
    // Unloaded just before OK, as a script run by the dialog's loop could, and another file
    // loaded in its place (its record may take the freed memory).
    std::string unload, replace;
};
ChoicePlay *choice_play;

void CALLBACK choice_timer(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), notice_find, (LPARAM)&box);
    if (!box)
        return;
    choice_play->seen = true;
    // 101 is the combo box and 1001 the edit field inside it, which is where keys must go for the
    // completion to see them.
    HWND combo = GetDlgItem(box, 101);
    HWND edit = GetDlgItem(combo, 1001);
    if (choice_play->step < (int)choice_play->keys.size()) {
        WPARAM key = choice_play->keys[choice_play->step++];
        // The backspace needs both messages: the key press, which tells the editor's code not to
        // complete, and the character. VK_BACK has the same value, 8, as the backspace character,
        // so one number does for both.
        if (key == VK_BACK)
            SendMessageA(edit, WM_KEYDOWN, VK_BACK, 1);
        SendMessageA(edit, WM_CHAR, key, 1);
        return;  // the completion is posted: read on the next tick
    }
    // Unlike in the other timer procedures the timer goes on until the keys are used up; it is
    // stopped only now that the dialog is about to be answered.
    KillTimer(nullptr, id);
    choice_play->text = text_of(combo);
    SendMessageA(combo, CB_GETEDITSEL, (WPARAM)&choice_play->sel_from, (LPARAM)&choice_play->sel_to);
    // Done while the dialog still holds its list. A record pointer kept in it would now be dead,
    // or would name the file loaded in its place.
    if (!choice_play->unload.empty()) {
        alias_unload_file(alias_find_file(choice_play->unload.c_str()), 0);
        alias_load_file(choice_play->replace.c_str());
    }
    SendMessageA(box, WM_COMMAND, MAKEWPARAM(choice_play->button, BN_CLICKED), 0);
}

TEST_F(EditorTest, FileChoiceCompletesAndAnswersThePosition)
{
    ASSERT_NE(nullptr, alias_load_file(file("zeta.ini", "[aliases]\n").c_str()));
    ASSERT_NE(nullptr, alias_load_file(file("second.ini", "[aliases]\n").c_str()));
    ASSERT_NE(nullptr, alias_load_file(file("sea.ini", "[aliases]\n").c_str()));
    struct Case {
        const char *what;
        std::vector<WPARAM> keys;
        const char *text;  // the field afterwards
        // Counted from 1 in the order of loading: zeta.ini is 1, second.ini 2 and sea.ini 3. The
        // list itself is sorted, so its first item is sea.ini and gives 3. A file that is no
        // longer loaded gives 0.
        int result;        // position among the loaded files
        int beeps;         // OK with no item selected beeps, then takes the first
        const char *unload = nullptr;
    } cases[] = {
        {"completes", {'s', 'e', 'c'}, "second.ini", 2, 0},
        // The completed tail goes and nothing is completed again; no item is selected, so
        // OK takes the first of the sorted list.
        {"backspace does not complete again", {'s', 'e', 'c', VK_BACK}, "sec", 3, 1},
        {"nothing typed: the first item", {}, "", 3, 1},
        // The chosen file went while the dialog ran: no position, never a stale record.
        {"chosen file unloaded", {'s', 'e', 'c'}, "second.ini", 0, 0, "second.ini"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChoicePlay play;
        play.keys = c.keys;
        // This case comes last, as it changes which files are loaded and so the positions the
        // others expect.
        if (c.unload) {
            play.unload = temp.path(c.unload);
            play.replace = file("sun.ini", "[aliases]\n");
        }
        choice_play = &play;
        // Counts the beeps from here to the end of the round, so each case starts from none.
        BeepCount beeps;
        UINT_PTR timer = SetTimer(nullptr, 0, 20, choice_timer);
        int result = dlg_script_files(nullptr, 0);
        KillTimer(nullptr, timer);
        EXPECT_TRUE(play.seen);
        EXPECT_EQ(c.text, play.text);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.beeps, BeepCount::count());
    }
}

TEST_F(EditorTest, ChoosingAFileShowsIt)
{
    ASSERT_NE(nullptr, alias_load_file(file("first.ini", "[aliases]\nn0=one return 1\n").c_str()));
    ASSERT_NO_FATAL_FAILURE(open_on("other.ini", "[aliases]\nn0=two return 2\n"));
    ChoicePlay play;
    // One letter is enough, since no other loaded file begins with it.
    play.keys = {'o'};
    choice_play = &play;
    UINT_PTR timer = SetTimer(nullptr, 0, 20, choice_timer);
    command(426);
    KillTimer(nullptr, timer);
    EXPECT_TRUE(play.seen);
    EXPECT_EQ("File: other.ini", text_of(GetDlgItem(editor_hwnd, EDITOR_FILE_LABEL)));
    EXPECT_EQ("two return 2\n", lf(text_of(GetDlgItem(editor_hwnd, EDITOR_EDIT))));
}

TEST_F(EditorTest, ALineTooLongIsCutAndNamedOnce)
{
    for (int plain : controls()) {
        SCOPED_TRACE(plain ? "plain" : "rich");
        editor_force_plain = plain;
        alias_free_all_files();
        ASSERT_NO_FATAL_FAILURE(open_on("aliases.ini", ALIASES));
        // The second line has 12 characters and 5,000 x. Short lines on both sides show that
        // neither is touched when it is cut.
        std::string text = "short return 1\r\nlong return " + std::string(5000, 'x') + "\r\nlast return 3\r\n";
        type(text.c_str());
        DialogPlay play;
        // Leaving the page stores it, and that is when the length is noticed and the notice comes
        // up.
        answering(play, [&] { command(331); });
        EXPECT_TRUE(play.seen);
        EXPECT_EQ("Line Too Long", play.title);
        EXPECT_NE(std::string::npos, play.prompt.find("Line 2 ")) << play.prompt;
        ScriptFile *f = alias_files;
        ASSERT_NE(nullptr, f);
        std::vector<std::string> lines;
        for (TextLine *l = f->lines; l; l = l->next)
            lines.push_back(l->text);
        // Still three lines: the part cut off is dropped and not carried over into a line of its
        // own.
        ASSERT_EQ(3u, lines.size());
        // Cut to exactly 4,150 characters, and the check after this one makes sure that it is the
        // beginning that was kept.
        EXPECT_EQ(4150u, lines[1].size());
        EXPECT_EQ(0u, lines[1].find("long return xxx"));
        EXPECT_EQ("last return 3", lines[2]);
        command(IDCANCEL);
    }
}

TEST_F(EditorTest, PopupPreviewShowsTheItemsAndJumpsToTheirLines)
{
    std::string text = "[cpopup]\n";
    for (int i = 0; i < 30; i++)
        text += "n" + std::to_string(i) + "=I" + std::to_string(i) + ":/echo " + std::to_string(i) + "\n";
    text += "n30=Sub\nn31=.Deep:/echo d\n";
    // Lines below, so that line 31 can come to the top.
    for (int i = 32; i < 72; i++)
        text += "n" + std::to_string(i) + "=; note\n";
    ASSERT_NE(nullptr, popup_load_file(file("channel.ini", text).c_str(), 1));
    editor_open(1);
    pump();
    ASSERT_NE(nullptr, editor_hwnd);
    HMENU bar = GetMenu(editor_hwnd);
    // Both messages are sent by hand in the order Windows uses: first for the bar, then for the
    // menu about to drop down, with its position 3. The preview is filled at the second.
    SendMessageA(editor_hwnd, WM_INITMENU, (WPARAM)bar, 0);
    HMENU preview = GetSubMenu(bar, 3);
    SendMessageA(editor_hwnd, WM_INITMENUPOPUP, (WPARAM)preview, 3);
    // I0 to I29 and Sub make 31; Deep belongs to Sub because of its leading dot, and the notes
    // give no items.
    ASSERT_EQ(31, GetMenuItemCount(preview));
    EXPECT_EQ(7000u, GetMenuItemID(preview, 0));
    HMENU sub = GetSubMenu(preview, 30);
    ASSERT_NE(nullptr, sub);
    EXPECT_EQ("Deep", menu_items(sub));
    // Another popup built meanwhile clears the lines' ids; the preview still finds its line.
    popup_clear_item_ids();
    // Deep stands in n31, the line with index 31, which has to come to the top with the caret at
    // its start.
    command((int)GetMenuItemID(sub, 0));
    HWND edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
    EXPECT_EQ(31, (int)SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
    EXPECT_EQ((int)SendMessageA(edit, EM_LINEINDEX, 31, 0), caret_of(edit));
    command(7005);
    EXPECT_EQ(5, (int)SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
}

TEST_F(EditorTest, APreviewCaptionThatReplacesTheFileLeavesAnEmptyPreview)
{
    std::string other = file("other.ini", "[cpopup]\nn0=Other:/echo o\n");
    // The alias used in the caption loads another file as the channel popup and only then returns
    // its text. The file being previewed is thus replaced in the middle of building the menu.
    ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", "[aliases]\nn0=swap load -pc \"" + other +
                                                                "\" | return Swapped\n")
                                           .c_str()));
    ASSERT_NE(nullptr, popup_load_file(file("channel.ini", "[cpopup]\nn0=One:/echo 1\nn1=$swap:/echo s\n").c_str(), 1));
    editor_open(1);
    pump();
    ASSERT_NE(nullptr, editor_hwnd);
    HMENU bar = GetMenu(editor_hwnd);
    SendMessageA(editor_hwnd, WM_INITMENU, (WPARAM)bar, 0);
    HMENU preview = GetSubMenu(bar, 3);
    SendMessageA(editor_hwnd, WM_INITMENUPOPUP, (WPARAM)preview, 3);
    // The file the items came from is gone: nothing of it is offered.
    ASSERT_NE(nullptr, popup_files);
    EXPECT_EQ("other.ini", std::string(scriptfile_base_name(popup_files->path)));
    EXPECT_EQ(nullptr, popup_files->next);
    // Items already made from the first file are taken out again, "One" included, and a single
    // greyed item is left.
    ASSERT_EQ(1, GetMenuItemCount(preview));
    EXPECT_TRUE(GetMenuState(preview, 0, MF_BYPOSITION) & MF_GRAYED);
}

TEST_F(EditorTest, AliasNamesMenuGroupsByLetterAndJumpsToTheLine)
{
    std::string text = "[aliases]\n";
    int n = 0;
    // Numbers the keys in order, so a line's index on the page is the number of lines added before
    // it.
    auto add = [&](const std::string &line) { text += "n" + std::to_string(n++) + "=" + line + "\n"; };
    for (const char *name : {"a1", "a2", "a3", "b1", "b2", "b3", "b4", "c1", "c2", "c3", "c4", "d1", "d2", "d3"})
        add(std::string(name) + " return 1");
    // Notes define no alias and add nothing to the menu. They make the page long enough for the
    // ninth line to come to the top.
    for (int i = 0; i < 40; i++)
        add("; note " + std::to_string(i));
    ASSERT_NO_FATAL_FAILURE(open_on("aliases.ini", text));
    HMENU bar = GetMenu(editor_hwnd);
    SendMessageA(editor_hwnd, WM_INITMENU, (WPARAM)bar, 0);
    HMENU names = GetSubMenu(bar, 3);
    SendMessageA(editor_hwnd, WM_INITMENUPOPUP, (WPARAM)names, 3);
    // Read with labels(), because these items open submenus, whose state holds a count.
    EXPECT_EQ("a b c d", labels(names));
    HMENU c = GetSubMenu(names, 2);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ("c1 c2 c3 c4", menu_items(c));
    command((int)GetMenuItemID(c, 1));  // c2, line 9
    HWND edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
    EXPECT_EQ(8, (int)SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
    EXPECT_EQ((int)SendMessageA(edit, EM_LINEINDEX, 8, 0), caret_of(edit));
}

TEST_F(EditorTest, ListenAndOptionItemsToggleTheirSwitches)
{
    ASSERT_NE(nullptr, remote_load_file(file("s.qbs", "on *:TEXT:*:#:echo -s x\n").c_str(), 2, 0, nullptr));
    editor_open(2);
    pump();
    ASSERT_NE(nullptr, editor_hwnd);
    struct Case {
        int id;
        OptionKey key;
        // Item 444 works the other way round: its mark shows that the switch is 0.
        bool inverted;  // checked when the switch is off
    } cases[] = {
        {432, OPT_REMOTE_ON, false},
        {431, OPT_EVENTS_ON, false},
        {447, OPT_SCRIPT_BACKUP, false},
        {444, OPT_SCRIPT_EDITOR_SWITCH_2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        int before = g_options[c.key.vector][c.key.position];
        // Two rounds, so that each switch is seen going both ways and ends as it was found.
        for (int round = 0; round < 2; round++) {
            command(c.id);
            int now = g_options[c.key.vector][c.key.position];
            // The first round must give the opposite of the starting value and the second the
            // value itself.
            EXPECT_EQ(round == 0 ? !before : before, now != 0);
            bool checked = GetMenuState(GetMenu(editor_hwnd), (UINT)c.id, MF_BYCOMMAND) & MF_CHECKED;
            EXPECT_EQ(c.inverted ? now == 0 : now != 0, checked);
            // On disk at once: the editor may still end with Cancel or the program stop.
            EXPECT_EQ(now, stored_option(temp.read("quib.ini"), c.key));
        }
    }
    // The Listen items belong to the remote tabs only.
    command(330);
    int remote = g_options[OPT_REMOTE_ON.vector][OPT_REMOTE_ON.position];
    // On the alias tab the command is sent although its item is not in the menu, as a shortcut key
    // might do it, and it must change nothing.
    command(432);
    EXPECT_EQ(remote, g_options[OPT_REMOTE_ON.vector][OPT_REMOTE_ON.position]);
}

std::string label_text()
{
    return text_of(GetDlgItem(editor_hwnd, EDITOR_FILE_LABEL));
}

TEST_F(EditorTest, LoadShowsTheChosenFileAsTheTabsKind)
{
    ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", ALIASES).c_str()));
    std::string more = file("more.ini", "[aliases]\nn0=more return 2\n");
    ASSERT_NO_FATAL_FAILURE(open_editor());
    // Cancelled: nothing is loaded; the picker started on the shown file's folder and extension.
    trace_notes_clear();
    // 0 makes the fake picker answer as if cancelled; 1 with a path answers with that file. It
    // notes each call with its arguments, so what the editor asked for can be checked.
    picker_fake_answer(0);
    command(401);
    ASSERT_EQ(1u, trace_notes().size());
    // The fields are separated by tabs: the mode, the title, the folder to start in and the
    // pattern, taken from the extension of aliases.ini.
    EXPECT_EQ("dlg_choose_file\t1\tSelect a file\t" + temp.folder + "\t*.ini", trace_notes()[0]);
    EXPECT_EQ(nullptr, alias_find_file(more.c_str()));
    // An edit made before loading is applied, not lost.
    type("kept return 1\r\n");
    picker_fake_answer(1, more.c_str());
    command(401);
    ASSERT_NE(nullptr, alias_find_file(more.c_str()));
    // The loaded file also becomes the current one, so the page and the label have to show it.
    EXPECT_EQ(alias_find_file(more.c_str()), alias_get_current_file());
    EXPECT_EQ("File: more.ini", label_text());
    EXPECT_EQ("more return 2\n", lf(text_of(GetDlgItem(editor_hwnd, EDITOR_EDIT))));
    // aliases.ini is still loaded beside the new file, and the edit typed before the load was
    // stored in it.
    EXPECT_NE(nullptr, alias_find("kept", nullptr, nullptr));
    EXPECT_NE(std::string::npos, temp.read("quib.ini").find("more.ini"));

    // On the popup tab the chosen file replaces the file of the shown kind.
    ASSERT_NE(nullptr, popup_load_file(file("query.ini", "[qpopup]\nn0=Query:echo q\n").c_str(), 2));
    std::string other = file("q2.ini", "[qpopup]\nn0=Other:echo o\n");
    command(331);
    picker_fake_answer(1, other.c_str());
    command(401);
    ScriptFile *popup = popup_get_current_file();
    ASSERT_NE(nullptr, popup);
    // The kind is not asked for: the new file takes over kind 2 from the query popup on show.
    EXPECT_EQ(2, popup->popup_kind);
    EXPECT_EQ("File: q2.ini", label_text());
    EXPECT_EQ("Other:echo o\n", lf(text_of(GetDlgItem(editor_hwnd, EDITOR_EDIT))));
}

TEST_F(EditorTest, LoadOnTheRemoteTabNeedsAFileToTakeItsKindFrom)
{
    editor_open(2);
    pump();
    ASSERT_NE(nullptr, editor_hwnd);
    // New (sent by the tab) made a script; with it gone there is nothing of the tab's kind.
    while (remote_files)
        remote_unload_file(remote_files, 0);
    {
        BeepCount beeps;
        trace_notes_clear();
        command(401);
        // With no file there is no kind to load as. The editor beeps and does not even open the
        // picker, which the empty notes show.
        EXPECT_EQ(1, BeepCount::count());
        EXPECT_TRUE(trace_notes().empty());
    }
    ASSERT_NE(nullptr, remote_load_file(file("s1.qbs", "on *:TEXT:*:#:echo -s one\n").c_str(), 2, -1, nullptr));
    std::string two = file("s2.qbs", "on *:TEXT:*:#:echo -s two\n");
    // Sent although this is the tab already shown: the page then takes up s1.qbs, which was loaded
    // behind the editor's back.
    command(332);
    picker_fake_answer(1, two.c_str());
    command(401);
    ScriptFile *loaded = remote_find_file(two.c_str(), 2);
    ASSERT_NE(nullptr, loaded);
    // Loading as kind 2 comes from s1.qbs, the script on show when the command was sent.
    EXPECT_EQ(loaded, remote_get_current_file());
    EXPECT_EQ("File: s2.qbs", label_text());
}

TEST_F(EditorTest, SaveAsRefusesAnotherLoadedFileAndAsksBeforeOverwriting)
{
    const std::string plain_text = "not a script\n";
    struct Case {
        const char *what;
        const char *target;  // in the settings folder
        // Also tells whether a dialog is expected at all; the text of one that comes has to name
        // the target.
        int button;          // of the question or notice: OK is Yes, 7 No; 0 none shown
        bool written;
    } cases[] = {
        {"onto another loaded file", "other.ini", IDOK, false},
        {"over a plain file, no", "plain.txt", 7, false},
        {"over a plain file, yes", "plain.txt", IDOK, true},
        {"to a new file", "new.ini", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        alias_free_all_files();
        // The last case needs a target that does not exist. A file left from before would bring up
        // the question it is meant to do without.
        DeleteFileA(temp.path("new.ini").c_str());
        std::string other_text = "[aliases]\nn0=other return 2\n";
        ASSERT_NE(nullptr, alias_load_file(file("other.ini", other_text).c_str()));
        ScriptFile *mine = alias_load_file(file("mine.ini", ALIASES).c_str());
        ASSERT_NE(nullptr, mine);
        for (ScriptFile *f = alias_files; f; f = f->next)
            f->editor_current = f == mine;
        file("plain.txt", plain_text);
        ASSERT_NO_FATAL_FAILURE(open_editor());
        type("saved return 3\r\n");
        std::string target = temp.path(c.target);
        trace_notes_clear();
        picker_fake_answer(1, target.c_str());
        DialogPlay play;
        // Where no question is expected the play would answer Cancel, so one that came by mistake
        // is not confirmed by it.
        play.button = c.button ? c.button : IDCANCEL;
        answering(play, [&] { command(404); });
        ASSERT_FALSE(trace_notes().empty());
        // Mode 3 is the saving form of the picker, and the present file's name is offered instead
        // of a pattern.
        EXPECT_EQ("dlg_choose_file\t3\tSave As\t" + temp.folder + "\tmine.ini", trace_notes()[0]);
        EXPECT_EQ(c.button != 0, play.seen);
        if (play.seen) {
            EXPECT_NE(std::string::npos, play.prompt.find(c.target)) << play.prompt;
        }
        std::string now = temp.read(c.target);
        EXPECT_EQ(c.written, now.find("saved return 3") != std::string::npos) << now;
        if (!c.written) {
            // A refusal leaves the target as it was, the other loaded script or the plain text,
            // and the editor goes on under the old name.
            EXPECT_EQ(std::string(c.target) == "other.ini" ? other_text : plain_text, now);
            EXPECT_EQ("File: mine.ini", label_text());
        } else {
            EXPECT_EQ("File: " + std::string(c.target), label_text());
            // After saving under the new name, the old file keeps its old text: the edit goes to
            // the target alone.
            EXPECT_EQ(std::string::npos, temp.read("mine.ini").find("saved return 3"));
        }
        command(IDCANCEL);
    }
}

TEST_F(EditorTest, SaveAsThatCannotWriteKeepsTheOldNameAndSaysSo)
{
    ScriptFile *mine = alias_load_file(file("mine.ini", ALIASES).c_str());
    ASSERT_NE(nullptr, mine);
    mine->editor_current = 1;
    // Copied before the command, as the record's own path is what a failed save might have
    // changed.
    const std::string old_path = mine->path;
    ASSERT_NO_FATAL_FAILURE(open_editor());
    type("saved return 3\r\n");
    // The folder in this path does not exist, so the file cannot be created.
    std::string target = temp.path("missing\\new.ini");
    picker_fake_answer(1, target.c_str());
    DialogPlay play;
    answering(play, [&] { command(404); });
    EXPECT_TRUE(play.seen);
    EXPECT_EQ("Save As", play.title);
    EXPECT_EQ("Error writing the file", play.prompt);
    // The new name may be taken over only after the write worked. Otherwise the settings would
    // list a file that is not there, and later saves would go to it.
    EXPECT_EQ(old_path, std::string(alias_files->path));
    EXPECT_EQ("File: mine.ini", label_text());
    EXPECT_EQ(std::string::npos, temp.read("quib.ini").find("new.ini"));
}

// Presses one button of the order dialog, notes the list and which definition of `op`
// answers before the dialog ends, then ends it.
struct OrderPlay {
    // Control 133 moves the selected file down and 132 moves it up.
    int press;
    int end_with;
    bool seen = false;
    std::string shown, answer;
};
OrderPlay *order_play;

// Reads the list box in its present order, so a move shows in the joined names.
std::string list_items(HWND list)
{
    std::string all;
    for (int i = 0; i < (int)SendMessageA(list, LB_GETCOUNT, 0, 0); i++) {
        char text[BUF_PATH] = "";
        SendMessageA(list, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
        all += std::string(all.empty() ? "" : " ") + text;
    }
    return all;
}

void CALLBACK order_timer(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), notice_find, (LPARAM)&box);
    if (!box)
        return;
    KillTimer(nullptr, id);
    order_play->seen = true;
    // The list and the answer of `op` are read after this press and before the dialog is ended. An
    // order that took effect only on OK would still show the old answer here.
    SendMessageA(box, WM_COMMAND, MAKEWPARAM(order_play->press, BN_CLICKED), 0);
    order_play->shown = list_items(GetDlgItem(box, 131));
    TextLine *op = alias_find("op", nullptr, nullptr);
    order_play->answer = op ? op->text : "";
    // WM_CLOSE is what the close box sends. It has to keep the moves just as OK does.
    if (order_play->end_with == IDCANCEL)
        SendMessageA(box, WM_CLOSE, 0, 0);
    else
        SendMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

TEST_F(EditorTest, OrderMovesTakeEffectAtOnce)
{
    // Both files define `op`, and the one in the file that comes first answers. The alias is thus
    // a direct test of the order in use.
    struct Case {
        const char *what;
        int press, end_with;
        const char *shown, *answer;
        int beeps;
    } cases[] = {
        {"down, then OK", 133, IDOK, "second.ini first.ini", "op return second", 0},
        {"down, then the close box", 133, IDCANCEL, "second.ini first.ini", "op return second", 0},
        // The first file cannot go up: a beep, and the order stays.
        {"up at the top", 132, IDOK, "first.ini second.ini", "op return first", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        alias_free_all_files();
        ASSERT_NE(nullptr, alias_load_file(file("first.ini", "[aliases]\nn0=op return first\n").c_str()));
        ASSERT_NE(nullptr, alias_load_file(file("second.ini", "[aliases]\nn0=op return second\n").c_str()));
        alias_rebuild_index();
        ASSERT_NO_FATAL_FAILURE(open_editor());
        BeepCount beeps;
        OrderPlay play{c.press, c.end_with};
        order_play = &play;
        UINT_PTR timer = SetTimer(nullptr, 0, 10, order_timer);
        command(406);
        KillTimer(nullptr, timer);
        EXPECT_TRUE(play.seen);
        EXPECT_EQ(c.shown, play.shown);
        EXPECT_EQ(c.answer, play.answer);
        EXPECT_EQ(c.beeps, BeepCount::count());
        std::string first = c.beeps ? "first.ini" : "second.ini";
        EXPECT_EQ(first, scriptfile_base_name(alias_files->path));
        // The View menu follows the new order.
        HMENU view = GetSubMenu(GetMenu(editor_hwnd), 2);
        EXPECT_EQ(0u, menu_items(view).find("&1 " + first)) << menu_items(view);
        // The settings file has the new order at once.
        std::string ini = temp.read("quib.ini");
        // The key is looked for behind this head, since other sections have an n0 of their own.
        size_t section = ini.find("[afiles]");
        ASSERT_NE(std::string::npos, section) << ini;
        EXPECT_NE(std::string::npos, ini.find("n0=" + first, section)) << ini;
        command(IDCANCEL);
        // Cancel of the editor reads the files back from disk but does not undo the order.
        EXPECT_EQ(first, scriptfile_base_name(alias_files->path));
    }
}

TEST_F(EditorTest, ClickingATabOfTheStripSwitchesToIt)
{
    ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", ALIASES).c_str()));
    ASSERT_NE(nullptr, remote_load_file(file("vars.ini", "[variables]\nn0=%a 1\n").c_str(), 1, 0, nullptr));
    ASSERT_NO_FATAL_FAILURE(open_editor());
    // Each tab is laid out after the one before it, captions apart.
    RECT previous = {};
    for (int id = 104; id <= 108; id++) {
        RECT r;
        GetWindowRect(GetDlgItem(editor_hwnd, id), &r);
        // Two points at once, so the whole rectangle goes from screen to the dialog's own
        // coordinates, in which the clicks are sent too.
        MapWindowPoints(nullptr, editor_hwnd, (POINT *)&r, 2);
        if (id > 104) {
            EXPECT_GE(r.left, previous.right) << id;
        }
        previous = r;
    }
    auto click_on = [&](int id) {
        RECT r;
        GetWindowRect(GetDlgItem(editor_hwnd, id), &r);
        MapWindowPoints(nullptr, editor_hwnd, (POINT *)&r, 2);
        POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        // Sent to the dialog and not to the label: the strip works out from the point which tab
        // was meant.
        SendMessageA(editor_hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        pump();
    };
    struct Case {
        int label, tab;
        const char *text;  // the page shown
    } cases[] = {{108, 4, "%a 1\n"}, {104, 0, "greet return hello\n"}, {105, 1, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        click_on(c.label);
        EXPECT_EQ(c.tab, editor_current_tab);
        EXPECT_EQ(c.tab, (int)SendDlgItemMessageA(editor_hwnd, EDITOR_TAB_LIST, LB_GETCURSEL, 0, 0));
        EXPECT_EQ(c.text, lf(text_of(GetDlgItem(editor_hwnd, EDITOR_EDIT))));
    }
    // A click below the strip changes nothing; the strip is painted without trouble.
    RECT edit;
    GetWindowRect(GetDlgItem(editor_hwnd, EDITOR_EDIT), &edit);
    MapWindowPoints(nullptr, editor_hwnd, (POINT *)&edit, 2);
    // The point lies over the page, below the labels, but is sent to the dialog all the same, so
    // the dialog has to tell it from a click on a tab.
    SendMessageA(editor_hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(edit.left + 5, edit.top + 40));
    InvalidateRect(editor_hwnd, nullptr, TRUE);
    UpdateWindow(editor_hwnd);
    pump();
    // Still the popup tab from the last case; the command below then moves the strip by the other
    // way.
    EXPECT_EQ(1, editor_current_tab);
    // A tab chosen by command shows as the strip's selection too.
    command(330);
    EXPECT_EQ(0, (int)SendDlgItemMessageA(editor_hwnd, EDITOR_TAB_LIST, LB_GETCURSEL, 0, 0));
}

}  // namespace
}  // namespace events_test
