#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/resstr.h"
#include "dialogs/runner.h"
#include "dialogs/services.h"
#include "app/app.h"

namespace {

std::string exe_folder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    *strrchr(path, '\\') = 0;
    return path;
}

int beeps = 0;
void count_beep() { ++beeps; }
const void *no_wave(int) { return nullptr; }
int no_play(const void *) { return 0; }
uintptr_t no_timer(unsigned, unsigned) { return 0; }
void no_kill(unsigned) {}
const SoundSeam counting_sounds = {count_beep, count_beep, no_wave, no_play, no_timer, no_kill};

// The language module for these tests: resource-only, loaded as a module so that a window
// class can be registered for it alone.
struct RunnerTest : ::testing::Test {
    HMODULE module = nullptr;
    HWND receiver = nullptr;
    HFONT font = nullptr;

    void SetUp() override
    {
        std::string dll = exe_folder() + "\\dlg_fixture.dll";
        module = LoadLibraryA(dll.c_str());
        ASSERT_NE(module, nullptr) << dll;
        res_language_module = module;
        beeps = 0;
        sound_set_seam(&counting_sounds);
        option_set(OPT_BEEP_ON, 1);
        option_set(OPT_BEEP_PC_SPEAKER, 0);
        option_set(OPT_BEEP_BUILTIN_SOUND, 0);
        // A paged dialog's window: the copies go into it and take the font of its list 101.
        receiver = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 600, 500, nullptr, nullptr, nullptr, nullptr);
        HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD, 0, 0, 50, 50, receiver, (HMENU)101, nullptr, nullptr);
        font = CreateFontA(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        SendMessageA(list, WM_SETFONT, (WPARAM)font, 0);
    }
    void TearDown() override
    {
        DestroyWindow(receiver);
        DeleteObject(font);
        sound_set_seam(nullptr);
        runner_set_seam(nullptr);
        res_language_module = nullptr;
        UnregisterClassA("QuibModuleOnly", module);
        FreeLibrary(module);
    }
    std::vector<HWND> copies(int first, int last)
    {
        std::vector<HWND> out;
        for (int id = first; id <= last; ++id)
            if (HWND c = GetDlgItem(receiver, id))
                out.push_back(c);
        return out;
    }
};

// Which modules the runner asks, and in what order.
struct Asked {
    HMODULE module;
    int template_id;
};
std::vector<Asked> asked;
HMODULE answering = nullptr;  // the module that has the template, or none
HWND owner_inside = nullptr;

INT_PTR recording_run(HMODULE module, HWND, int template_id, DLGPROC, LPARAM)
{
    asked.push_back({module, template_id});
    owner_inside = dlg_modal_owner();
    return module == answering ? 7 : -1;
}
HMODULE recording_own() { return (HMODULE)GetModuleHandleA(nullptr); }
const RunnerSeam recording = {recording_run, recording_own};

INT_PTR CALLBACK ending_proc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG) {
        EndDialog(dialog, 5);
        return TRUE;
    }
    return FALSE;
}

TEST_F(RunnerTest, TheLanguageModuleFirstExceptForTheAboutBox)
{
    runner_set_seam(&recording);
    HMODULE own = GetModuleHandleA(nullptr);
    HWND parent = receiver;
    struct Case {
        int template_id;
        HMODULE has;
        INT_PTR result;
        std::vector<HMODULE> order;
        int beeps;
    } cases[] = {
        {545, module, 7, {module}, 0},      // translated template
        {545, own, 7, {module, own}, 0},    // only the program's: no message
        {10, module, -1, {own}, 1},         // the about box never comes from the module
        {10, own, 7, {own}, 0},
        {777, nullptr, -1, {module, own}, 1},  // in neither: one error signal
    };
    for (const Case &c : cases) {
        asked.clear();
        beeps = 0;
        answering = c.has;
        EXPECT_EQ(c.result, dlg_run_modal(parent, c.template_id, ending_proc, 0)) << c.template_id;
        ASSERT_EQ(c.order.size(), asked.size()) << c.template_id;
        for (size_t i = 0; i < asked.size(); ++i)
            EXPECT_EQ(c.order[i], asked[i].module) << c.template_id;
        EXPECT_EQ(c.beeps, beeps) << c.template_id;
        EXPECT_EQ(parent, owner_inside);
        EXPECT_EQ(nullptr, dlg_modal_owner());
    }
    // A dialog without a procedure is refused before anything is shown.
    asked.clear();
    beeps = 0;
    EXPECT_EQ(-1, dlg_run_modal(parent, 545, nullptr, 0));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(1, beeps);
}

std::string caption_seen;
INT_PTR CALLBACK caption_proc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG) {
        char text[64] = "";
        GetWindowTextA(dialog, text, sizeof text);
        caption_seen = text;
        EndDialog(dialog, 3);
        return TRUE;
    }
    return FALSE;
}

TEST_F(RunnerTest, RealTemplatesComeFromTheModuleThatHasThem)
{
    caption_seen.clear();
    EXPECT_EQ(3, dlg_run_modal(receiver, 545, caption_proc, 0));
    EXPECT_EQ("module ask", caption_seen);
    // The module's about box is never used: the program's own opens.
    caption_seen.clear();
    EXPECT_EQ(3, dlg_run_modal(receiver, 10, caption_proc, 0));
    EXPECT_EQ("About Quib", caption_seen);
    res_language_module = nullptr;
    EXPECT_EQ(3, dlg_run_modal(receiver, 545, caption_proc, 0));
    EXPECT_NE("module ask", caption_seen);
}

TEST_F(RunnerTest, AClonedTemplateGivesAtMost256HiddenCopiesInTheListsFont)
{
    ASSERT_EQ(0, dlg_clone_template(receiver, 900));
    std::vector<HWND> made = copies(1000, 1299);
    ASSERT_EQ(256u, made.size());
    EXPECT_EQ(nullptr, GetDlgItem(receiver, 1256));
    for (HWND c : made) {
        EXPECT_FALSE(GetWindowLongPtrA(c, GWL_STYLE) & WS_VISIBLE);
        EXPECT_EQ((WPARAM)font, (WPARAM)SendMessageA(c, WM_GETFONT, 0, 0));
    }
}

RECT dropped_in_template;
INT_PTR CALLBACK measure_proc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG) {
        SendDlgItemMessageA(dialog, 1101, CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)&dropped_in_template);
        EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}

// The styles the cloner asked for, as the system saw them before the control adjusted them
// (a combo box hands its scroll bar to its list, a list box hides an unneeded one).
struct Asked2 {
    int id;
    DWORD style, ex_style;
    int height;
};
std::vector<Asked2> created;
HWND created_parent = nullptr;
LRESULT CALLBACK creation_hook(int code, WPARAM wparam, LPARAM lparam)
{
    if (code == HCBT_CREATEWND) {
        CREATESTRUCTA *cs = ((CBT_CREATEWNDA *)lparam)->lpcs;
        if (cs->hwndParent == created_parent)
            created.push_back({(int)(INT_PTR)cs->hMenu, (DWORD)cs->style, cs->dwExStyle, cs->cy});
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST_F(RunnerTest, CopiesByClass)
{
    created.clear();
    created_parent = receiver;
    HHOOK hook = SetWindowsHookExA(WH_CBT, creation_hook, nullptr, GetCurrentThreadId());
    ASSERT_EQ(0, dlg_clone_template(receiver, 901));
    UnhookWindowsHookEx(hook);
    auto asked_for = [](int id) {
        for (const Asked2 &a : created)
            if (a.id == id)
                return a;
        return Asked2{0, 0, 0, 0};
    };
    char text[32] = "";
    GetDlgItemTextA(receiver, 1100, text, sizeof text);
    EXPECT_STREQ("A\x01\x01" "B", text);
    GetDlgItemTextA(receiver, 1104, text, sizeof text);
    EXPECT_STREQ("\x01Go", text);

    // The combo copy is as tall as the template's dropped-down list.
    DialogBoxParamA(module, MAKEINTRESOURCEA(901), receiver, measure_proc, 0);
    Asked2 combo = asked_for(1101);
    EXPECT_EQ(dropped_in_template.bottom - dropped_in_template.top, combo.height);
    EXPECT_GT(combo.height, 60);
    EXPECT_TRUE(combo.style & WS_VSCROLL);
    EXPECT_FALSE(combo.style & CBS_DISABLENOSCROLL);
    EXPECT_TRUE(combo.ex_style & WS_EX_CLIENTEDGE);

    Asked2 list = asked_for(1102);
    EXPECT_TRUE(list.style & WS_VSCROLL);
    EXPECT_FALSE(list.style & LBS_DISABLENOSCROLL);
    EXPECT_TRUE(list.ex_style & WS_EX_CLIENTEDGE);

    Asked2 edit = asked_for(1103);
    EXPECT_TRUE(edit.style & WS_TABSTOP);
    EXPECT_FALSE(edit.style & WS_VISIBLE);
    EXPECT_FALSE(GetWindowLongPtrA(GetDlgItem(receiver, 1103), GWL_STYLE) & WS_VISIBLE);
    // Other classes keep their styles.
    EXPECT_FALSE(asked_for(1100).ex_style & WS_EX_CLIENTEDGE);
}

TEST_F(RunnerTest, AModuleCloneFailingPartWayLeavesNoCopies)
{
    // The template's tenth control can be made only with the module's own instance: the
    // template dialog is made, its copy in the program's name fails.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = module;
    wc.lpszClassName = "QuibModuleOnly";
    ASSERT_TRUE(RegisterClassA(&wc));
    EXPECT_EQ(1, dlg_clone_template(receiver, 902));  // the program has no 902 either
    EXPECT_TRUE(copies(1200, 1210).empty());
}

}  // namespace
