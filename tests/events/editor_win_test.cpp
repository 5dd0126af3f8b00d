// The scripts editor dialog driven by messages: opening on a tab, applying an edit when the
// page is left, Cancel reading the files back from disk and OK writing them.
#include <windows.h>

#include "events/editor.h"
#include "events/events_fixture.h"
#include "core/ini.h"
#include "shell/app.h"

namespace events_test {
namespace {

void pump()
{
    MSG msg;
    for (int round = 0; round < 3; round++)
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
}

std::string text_of(HWND window)
{
    char text[4200] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

struct EditorTest : EventsTest {
    HMODULE rich = nullptr;
    HMODULE saved_rich = nullptr;
    HINSTANCE saved_instance = nullptr;

    void SetUp() override
    {
        EventsTest::SetUp();
        // The program's own texts: labels and captions are what is checked.
        res_set_string_loader(nullptr);
        // The dialog's menu is loaded from the module the program names.
        saved_instance = app_instance_handle;
        app_instance_handle = GetModuleHandleA(nullptr);
        saved_rich = app_libraries[LIB_RICHED20];
        rich = LoadLibraryA("riched20.dll");
        app_libraries[LIB_RICHED20] = rich;
        editor_current_tab = 0;
        editor_force_plain = 0;
        // Cancel goes back without asking unless a test says otherwise.
        g_options[OPT_REMOTE_EDITOR_SWITCH_1.vector][OPT_REMOTE_EDITOR_SWITCH_1.position] = 0;
    }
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
        HWND edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
        SendMessageA(edit, WM_SETTEXT, 0, (LPARAM)text);
        SendMessageA(edit, EM_SETMODIFY, TRUE, 0);
    }
    void command(int id)
    {
        SendMessageA(editor_hwnd, WM_COMMAND, id, 0);
        pump();
    }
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

const char ALIASES[] = "[aliases]\nn0=greet return hello\n";

TEST_F(EditorTest, OpensOnTheAliasFileWithItsNameAndMenus)
{
    ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", ALIASES).c_str()));
    editor_open(0);
    pump();
    ASSERT_NE(nullptr, editor_hwnd);
    std::string caption = text_of(editor_hwnd);
    EXPECT_EQ(" - aliases.ini", caption.substr(caption.size() - 14)) << caption;
    EXPECT_EQ("File: aliases.ini", text_of(GetDlgItem(editor_hwnd, EDITOR_FILE_LABEL)));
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
    editor_open(0);
    pump();
    EXPECT_EQ(first, editor_hwnd);
    EXPECT_EQ(0, editor_current_tab);
    EXPECT_EQ(0, (int)SendDlgItemMessageA(editor_hwnd, EDITOR_TAB_LIST, LB_GETCURSEL, 0, 0));
}

// Each case runs with the rich control and with the plain one.
TEST_F(EditorTest, LeavingThePageAppliesAndCancelReadsTheDiskBack)
{
    struct Case {
        const char *what;
        bool save_first;  // Save (403) before Cancel keeps the edit
    } cases[] = {{"cancel", false}, {"save then cancel", true}};
    for (int plain : {0, 1}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (plain ? " plain" : " rich"));
            if (!plain && !rich)
                continue;
            alias_free_all_files();
            ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", ALIASES).c_str()));
            alias_rebuild_index();
            editor_force_plain = plain;
            editor_open(0);
            pump();
            ASSERT_NE(nullptr, editor_hwnd);
            EXPECT_EQ(plain ? 0 : 2, editor_edit_kind);
            type("greet return hello\r\ngreet2 return hi\r\n");
            if (c.save_first)
                command(403);
            command(331);
            EXPECT_NE(nullptr, alias_find("greet2", nullptr, nullptr));
            command(IDCANCEL);
            EXPECT_EQ(nullptr, editor_hwnd);
            EXPECT_EQ(c.save_first, alias_find("greet2", nullptr, nullptr) != nullptr);
            EXPECT_NE(nullptr, alias_find("greet", nullptr, nullptr));
            std::string disk = temp.read("aliases.ini");
            EXPECT_EQ(c.save_first, disk.find("n1=greet2 return hi") != std::string::npos) << disk;
        }
    }
}

TEST_F(EditorTest, OkWritesTheEditAndAsksForLoadEvents)
{
    ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", "[aliases]\n").c_str()));
    editor_open(0);
    pump();
    ASSERT_NE(nullptr, editor_hwnd);
    type("greet2 return hi\r\n\r\n\r\n");
    command(IDOK);
    EXPECT_EQ(nullptr, editor_hwnd);
    std::string disk = temp.read("aliases.ini");
    EXPECT_NE(std::string::npos, disk.find("n0=greet2 return hi")) << disk;
    EXPECT_EQ(std::string::npos, disk.find("n1=")) << disk;  // trailing empty lines dropped
    EXPECT_NE(nullptr, alias_find("greet2", nullptr, nullptr));
    EXPECT_NE(posted().end(), std::find(posted().begin(), posted().end(), MSG_EDITOR_FIRE_LOAD));
}

TEST_F(EditorTest, FrameClosingCancelsThenLetsTheFrameClose)
{
    ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", ALIASES).c_str()));
    editor_open(0);
    pump();
    ASSERT_NE(nullptr, editor_hwnd);
    type("other return 1\r\n");
    SendMessageA(editor_hwnd, MSG_EDITOR_CLOSE, 0, 0);
    pump();
    EXPECT_EQ(nullptr, editor_hwnd);
    EXPECT_EQ(ALIASES, temp.read("aliases.ini"));
    EXPECT_NE(posted().end(), std::find(posted().begin(), posted().end(), (UINT)WM_CLOSE));
    EXPECT_EQ(posted().end(), std::find(posted().begin(), posted().end(), MSG_EDITOR_FIRE_LOAD));
}

TEST_F(EditorTest, PlacementIsWrittenAndTakenByTheNextOpening)
{
    ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", ALIASES).c_str()));
    editor_open(0);
    pump();
    ASSERT_NE(nullptr, editor_hwnd);
    SetWindowPos(editor_hwnd, nullptr, 40, 30, 520, 380, SWP_NOZORDER | SWP_NOACTIVATE);
    command(IDCANCEL);
    char value[BUF_LINE] = "";
    ini_read("windows", "scripts", "", value, sizeof value, settings_main_file);
    EXPECT_STREQ("40,520,30,380,0,0,0", value);
    editor_open(0);
    pump();
    ASSERT_NE(nullptr, editor_hwnd);
    RECT r;
    GetWindowRect(editor_hwnd, &r);
    EXPECT_EQ(40, r.left);
    EXPECT_EQ(30, r.top);
    EXPECT_EQ(520, r.right - r.left);
}

struct NoticePlay {
    int button = IDOK;
    bool seen = false;
    std::string title, prompt;
};
NoticePlay *notice_play;

BOOL CALLBACK notice_find(HWND hwnd, LPARAM out)
{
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
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), notice_find, (LPARAM)&box);
    if (!box)
        return;
    KillTimer(nullptr, id);
    notice_play->seen = true;
    notice_play->title = text_of(box);
    notice_play->prompt = text_of(GetDlgItem(box, 180));
    int b = notice_play->button;
    SendMessageA(box, WM_COMMAND, MAKEWPARAM(b, BN_CLICKED), (LPARAM)GetDlgItem(box, b));
}

TEST_F(EditorTest, AFileCutAtTheLimitIsReadOnlyAndNeverWrittenBack)
{
    std::string text = "[aliases]\n";
    for (int i = 0; i < 1000; i++)
        text += "n" + std::to_string(i) + "=a" + std::to_string(i) + " echo -s " + std::string(50, 'x') + "\n";
    ASSERT_NE(nullptr, alias_load_file(file("big.ini", text).c_str()));
    std::string before = temp.read("big.ini");
    editor_force_plain = 1;
    NoticePlay play;
    notice_play = &play;
    UINT_PTR timer = SetTimer(nullptr, 0, 10, notice_timer);
    editor_open(0);
    for (int i = 0; i < 200 && !play.seen; i++) {
        pump();
        Sleep(5);
    }
    KillTimer(nullptr, timer);
    ASSERT_NE(nullptr, editor_hwnd);
    EXPECT_TRUE(play.seen);
    EXPECT_EQ("File Too Large", play.title);
    EXPECT_NE(std::string::npos, play.prompt.find("Only the beginning of big.ini")) << play.prompt;
    HWND edit = GetDlgItem(editor_hwnd, EDITOR_EDIT);
    int shown = GetWindowTextLengthA(edit);
    EXPECT_GT(shown, 60000);
    EXPECT_LE(shown, 64000);
    EXPECT_TRUE(GetWindowLongA(edit, GWL_STYLE) & ES_READONLY);
    // Even a change that reaches the control is not stored.
    type("short return 1\r\n");
    command(IDOK);
    EXPECT_EQ(nullptr, editor_hwnd);
    EXPECT_EQ(before, temp.read("big.ini"));
    EXPECT_EQ(nullptr, alias_find("short", nullptr, nullptr));
}

TEST_F(EditorTest, CancelAfterAnEditAsksWhenTheOptionIsOn)
{
    struct Case {
        const char *what;
        int button;  // of the ask box: OK is Yes, 7 No
        bool stays, written;
    } cases[] = {{"cancel", IDCANCEL, true, false}, {"no", 7, false, false}, {"yes", IDOK, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        alias_free_all_files();
        ASSERT_NE(nullptr, alias_load_file(file("aliases.ini", ALIASES).c_str()));
        g_options[OPT_REMOTE_EDITOR_SWITCH_1.vector][OPT_REMOTE_EDITOR_SWITCH_1.position] = 1;
        editor_open(0);
        pump();
        ASSERT_NE(nullptr, editor_hwnd);
        type("asked return 1\r\n");
        NoticePlay play;
        play.button = c.button;
        notice_play = &play;
        UINT_PTR timer = SetTimer(nullptr, 0, 10, notice_timer);
        command(IDCANCEL);
        KillTimer(nullptr, timer);
        pump();
        EXPECT_TRUE(play.seen);
        EXPECT_EQ(c.stays, editor_hwnd != nullptr);
        EXPECT_EQ(c.written, temp.read("aliases.ini").find("n0=asked return 1") != std::string::npos);
        g_options[OPT_REMOTE_EDITOR_SWITCH_1.vector][OPT_REMOTE_EDITOR_SWITCH_1.position] = 0;
        if (editor_hwnd)
            command(IDCANCEL);
        EXPECT_EQ(nullptr, editor_hwnd);
    }
}

}  // namespace
}  // namespace events_test
