// The options dialog run as the user runs it: every page cloned into it, the category list,
// the order OK applies the pages in, and what Cancel and a Connect that cannot go on leave
// on disk. Steps are taken from a timer inside the dialog's modal loop.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/options.h"
#include "core/process.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/trace.h"
#include "core/textline.h"
#include "dialogs/options.h"
#include "dialogs/runner.h"
#include "dialogs/services.h"
#include "display/language_options.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "media/services.h"
#include "net/netsettings.h"
#include "net/services.h"
#include "options_fixture.h"
#include "support/beep_count.h"
#include "win/window.h"

namespace {

// The clone of one template fails; every other run goes to the system.
int options_failing_template = 0;
INT_PTR options_failing_run(HMODULE module, HWND parent, int template_id, DLGPROC proc, LPARAM param)
{
    if (template_id == options_failing_template && proc == dlg_clone_proc)
        return -1;
    return runner_system_seam()->run(module, parent, template_id, proc, param);
}
HMODULE options_failing_module()
{
    return runner_system_seam()->own_module();
}

std::vector<std::string> options_list_items(HWND dialog)
{
    std::vector<std::string> out;
    HWND list = GetDlgItem(dialog, 101);
    const int n = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        const char *caption = (const char *)SendMessageA(list, LB_GETITEMDATA, (WPARAM)i, 0);
        const uint32_t flags = options_list.pages[i].flags;
        std::string item = (flags & TAB_CATEGORY_CHILD) ? "-" : "";
        item += caption ? caption : "?";
        if (flags & TAB_CATEGORY_EXPANDED)
            item += "(open)";
        if (flags & TAB_CATEGORY_COLLAPSED)
            item += "(shut)";
        out.push_back(item);
    }
    return out;
}

int options_selected(HWND dialog)
{
    return (int)SendDlgItemMessageA(dialog, 101, LB_GETCURSEL, 0, 0);
}

std::string options_selected_caption(HWND dialog)
{
    const int i = options_selected(dialog);
    return i >= 0 && i < options_list.count ? options_list.pages[i].caption : "";
}

int options_entry_named(HWND dialog, const char *caption, int from = 0)
{
    for (int i = from; i < options_list.count; i++)
        if (!strcmp(options_list.pages[i].caption, caption))
            return i;
    return -1;
}

// A press (and release) at x 5 on the list's item: the expand box of a group.
void options_press_box(HWND dialog, int item, UINT message)
{
    HWND list = GetDlgItem(dialog, 101);
    RECT r = {};
    SendMessageA(list, LB_GETITEMRECT, (WPARAM)item, (LPARAM)&r);
    const LPARAM at = MAKELPARAM(5, (r.top + r.bottom) / 2);
    SendMessageA(list, message, MK_LBUTTON, at);
    SendMessageA(list, WM_LBUTTONUP, 0, at);
}


TEST_F(OptionsDialog, EveryPageClonesAndFreshSettingsOpenOnConnect)
{
    for (int agent = 0; agent < 2; agent++) {
        SCOPED_TRACE(agent);
        agent_server_usable = agent;
        options_reset_defaults();
        run(0, {[&](HWND d) {
                    const std::vector<std::string> expected = {
                        "Connect(open)", "-Servers", "-Options", "-Local Info", "-Identd", "-Firewall", "IRC(shut)",
                        "Sounds(shut)", "Mouse(shut)", "DCC(shut)", "Display(shut)", "Other(shut)"};
                    EXPECT_EQ(expected, options_list_items(d));
                    for (const OptionsCategory &c : options_categories) {
                        const bool exists = GetDlgItem(d, c.first_id) != nullptr;
                        EXPECT_EQ(c.template_id != 80 || agent, exists) << c.template_id;
                    }
                    EXPECT_EQ(GetDlgItem(d, 120), GetFocus());
                    EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 120)));
                    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 127)));
                    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 175)));
                    // Later indexes move by one with the speech page.
                    SendMessageA(d, 0x8045, (WPARAM)options_entry_named(d, "Sounds"), 0);
                    const int sounds = options_entry_named(d, "Sounds");
                    EXPECT_EQ(agent ? "Speech" : "Mouse", std::string(options_list.pages[sounds + 2].caption));
                    return true;
                },
                [](HWND d) {
                    PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                    return true;
                }});
        EXPECT_EQ(nullptr, options_dialog_hwnd);
    }
}

TEST_F(OptionsDialog, OneCloneFailingGivesTheErrorSignalAndNoDialog)
{
    static const RunnerSeam seam = {options_failing_run, options_failing_module};
    for (int template_id : {190, 540, 590}) {
        SCOPED_TRACE(template_id);
        options_failing_template = template_id;
        runner_set_seam(&seam);
        beeps.reset();
        int ran = -1;
        OptionsDriver driver;
        OptionsDriver::now() = &driver;
        driver.steps.push_back([](HWND) { return true; });
        UINT_PTR timer = SetTimer(nullptr, 0, 15, OptionsDriver::tick);
        EXPECT_EQ(0, dlg_run_modal(nullptr, 670, options_dlgproc, 0));
        KillTimer(nullptr, timer);
        ran = driver.ran;
        OptionsDriver::now() = nullptr;
        runner_set_seam(nullptr);
        EXPECT_EQ(0, ran);
        EXPECT_EQ(1, beeps());
        EXPECT_EQ(nullptr, options_dialog_hwnd);
    }
}

TEST_F(OptionsDialog, NoConnectionGivesTheErrorSignalAndNoDialog)
{
    conn_destroy(conn);
    conn = nullptr;
    int ran = -1;
    EXPECT_EQ(0, run(0, {}, &ran));
    EXPECT_EQ(1, beeps());
}

TEST_F(OptionsDialog, CategoryListKeysClicksAndRequestedPage)
{
    auto waited = std::make_shared<std::chrono::steady_clock::time_point>();
    run(7, {[&](HWND d) {
                // Page 7 opens the shut DCC group on its Ignore page.
                EXPECT_EQ("Ignore", options_selected_caption(d));
                EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 573)));
                EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 120)));
                EXPECT_EQ(1, option_get(OPT_OPTIONS_DCC_OPEN));
                // 'd' moves on to the next entry starting with d.
                SendMessageA(GetDlgItem(d, 101), WM_CHAR, 'd', 0);
                EXPECT_EQ("Display", options_selected_caption(d));
                EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 460)));
                SendMessageA(GetDlgItem(d, 101), WM_CHAR, 'D', 0);
                EXPECT_EQ("DCC", options_selected_caption(d));
                // The ident switch follows a give-up while the dialog is open.
                CheckDlgButton(d, 195, BST_CHECKED);
                char empty[BUF_NAME] = "";
                EXPECT_EQ(0, identd_prepare_userid(empty, conn, 1));
                EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(d, 195));
                return true;
            },
            [&](HWND d) {
                // A press on IRC's box selects it and opens it once; a double options_click within
                // 50 ms does not shut it again.
                const int irc = options_entry_named(d, "IRC");
                options_press_box(d, irc, WM_LBUTTONDOWN);
                EXPECT_EQ("IRC", options_selected_caption(d));
                EXPECT_TRUE(options_list.pages[irc].flags & TAB_CATEGORY_EXPANDED);
                options_press_box(d, irc, WM_LBUTTONDBLCLK);
                EXPECT_TRUE(options_list.pages[irc].flags & TAB_CATEGORY_EXPANDED);
                *waited = std::chrono::steady_clock::now();
                return true;
            },
            [&](HWND d) {
                if (std::chrono::steady_clock::now() - *waited < std::chrono::milliseconds(150))
                    return false;
                // Later a double options_click toggles.
                const int irc = options_entry_named(d, "IRC");
                options_press_box(d, irc, WM_LBUTTONDBLCLK);
                EXPECT_TRUE(options_list.pages[irc].flags & TAB_CATEGORY_COLLAPSED);
                EXPECT_EQ(0, option_get(OPT_OPTIONS_IRC_OPEN));
                // The keyboard hook's message: Connect shuts, and opens again.
                SendMessageA(d, 0x8045, 0, 0);
                EXPECT_TRUE(options_list.pages[0].flags & TAB_CATEGORY_COLLAPSED);
                EXPECT_EQ(-1, options_entry_named(d, "Servers"));
                SendMessageA(d, 0x8045, 0, 0);
                EXPECT_EQ(1, options_entry_named(d, "Servers"));
                // A plain child is no group: nothing happens.
                const int before = options_list.count;
                SendMessageA(d, 0x8045, 1, 0);
                EXPECT_EQ(before, options_list.count);
                PostMessageA(d, WM_COMMAND, IDOK, 0);
                return true;
            }});
    // The current entry, the list's top and the group states are written at OK.
    const std::vector<std::string> n6 = options_vector_fields("n6"), n3 = options_vector_fields("n3");
    ASSERT_GE(n6.size(), 10u);
    const std::vector<std::string> groups(n6.begin() + 3, n6.begin() + 10);
    // Connect, IRC, Other, Mouse, Sounds, DCC, Display.
    EXPECT_EQ(std::vector<std::string>({"1", "0", "0", "0", "0", "1", "0"}), groups);
    ASSERT_GE(n3.size(), 28u);
    EXPECT_EQ(std::to_string(options_entry_named(nullptr, "IRC")), n3[27]);
}

TEST_F(OptionsDialog, OkAppliesThePagesInTheirFixedOrder)
{
    identity("Test User", "tu@example.org", "tester");
    perform_list = list_append(perform_list, "LocalNet,/join #auto", 0);
    run(0, {[](HWND d) {
        trace_calls_clear();
        PostMessageA(d, WM_COMMAND, IDOK, 0);
        return true;
    }});
    // The files of the committed steps were written.
    EXPECT_NE(std::string::npos, t.read("perform.ini").find("LocalNet,/join #auto"));
    EXPECT_NE(std::string::npos, t.read("quib.ini").find("[ident]"));
    EXPECT_NE(std::string::npos, t.read("quib.ini").find("[dragdrop]"));  // the Sounds page's rules
    EXPECT_NE(std::string::npos, t.read("quib.ini").find("[socks]"));
    EXPECT_NE(std::string::npos, t.read("quib.ini").find("network=LocalNet"));
    // The DCC pages' step, the last before the settings are saved.
    EXPECT_NE(std::string::npos, t.read("quib.ini").find("[dccserver]"));
    EXPECT_EQ(1, list_count(perform_list));
}

TEST_F(OptionsDialog, CancelAfterEditingEveryConnectPageLeavesTheFilesAsTheyWere)
{
    identity("Test User", "tu@example.org", "tester");
    t.write("quib.ini", "[quib]\r\nuser=Test User\r\nemail=tu@example.org\r\nnick=tester\r\n"
                        "[text]\r\ndefport=6667\r\n[ident]\r\nactive=no\r\nuserid=old\r\n");
    t.write("servers.ini", "[servers]\r\nn0=LocalSERVER:127.0.0.1:6667GROUP:LocalNet\r\n");
    t.write("perform.ini", "[perform]\r\nn0=LocalNet,/join #auto\r\n");
    perform_load();
    ini_cache_drop_all();
    const std::string quib = t.read("quib.ini"), servers = t.read("servers.ini"), perform = t.read("perform.ini");
    run(0, {[](HWND d) {
        for (int id : {120, 121, 122, 123})
            options_set_text(d, id, "changed");
        options_click(d, 124);
        options_click(d, 175);
        options_set_text(d, 182, "+7000");
        options_set_text(d, 163, "host.example");
        options_set_text(d, 164, "10.0.0.9");
        options_click(d, 165);
        options_click(d, 195);
        options_set_text(d, 197, "someone");
        options_set_text(d, 201, "1113");
        SendDlgItemMessageA(d, 211, CB_SETCURSEL, 3, 0);
        options_set_text(d, 215, "proxy.example");
        options_set_text(d, 223, "a.example b.example");
        // The Servers page's list is dropped again.
        SendMessageA(d, WM_COMMAND, 146, 0);
        PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
        return true;
    }});
    ini_flush_all();
    EXPECT_EQ(quib, t.read("quib.ini"));
    EXPECT_EQ(servers, t.read("servers.ini"));
    EXPECT_EQ(perform, t.read("perform.ini"));
    EXPECT_EQ(1, list_count(perform_list));
    EXPECT_EQ(0, servers_list_changed);
}

// A Connect that stops for a missing e-mail address leaves the dialog open with what was
// applied in effect; Cancel then frees only the dialog's copies, and a second OK applies the
// same values: the perform list is never freed or emptied on the way.
TEST_F(OptionsDialog, ConnectWithoutEmailStaysOpenAndLosesNoPerformLines)
{
    identity("Test User", "", "tester");
    t.write("servers.ini", "[servers]\r\nn0=LocalSERVER:127.0.0.1:6667GROUP:LocalNet\r\n");
    t.write("perform.ini", "[perform]\r\nn0=LocalNet,/join #auto\r\nn1=LocalNet,/mode $me +w\r\n");
    perform_load();
    ASSERT_EQ(2, list_count(perform_list));
    const std::string perform = t.read("perform.ini");
    for (int second : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(second);
        run(1, {[](HWND d) {
                    options_set_text(d, 121, "");
                    SendMessageA(d, WM_COMMAND, 126, 0);
                    return true;
                },
                [&](HWND d) {
                    EXPECT_EQ(d, options_dialog_hwnd);
                    EXPECT_EQ(GetDlgItem(d, 121), GetFocus());
                    EXPECT_EQ(0, conn->connecting);
                    EXPECT_EQ(2, list_count(perform_list));
                    // Connect again: the same values, still stopped.
                    SendMessageA(d, WM_COMMAND, 126, 0);
                    EXPECT_EQ(d, options_dialog_hwnd);
                    EXPECT_EQ(2, list_count(perform_list));
                    PostMessageA(d, WM_COMMAND, second, 0);
                    return true;
                }});
        EXPECT_EQ(nullptr, options_dialog_hwnd);
        ASSERT_EQ(2, list_count(perform_list));
        EXPECT_STREQ("LocalNet,/join #auto", perform_list->text);
        EXPECT_EQ(perform, t.read("perform.ini"));
    }
}

// The redisplay a page asks for reaches every window once: flag 8 resets the layout of each
// stored line, flag 16 redraws each window's frame (which tells the window area that frames
// changed: one notice per window), and neither happens without its flag.
int options_frame_notices = 0;
LRESULT CALLBACK options_redisplay_probe(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCALCSIZE && window == app_mdi_client_hwnd)
        options_frame_notices++;
    return DefWindowProcA(window, message, wparam, lparam);
}

TEST_F(OptionsDialog, RedisplayFlagsOfAPageReachEveryWindowOnce)
{
    identity("Test User", "tu@example.org", "tester");
    WNDCLASSA wc{};
    wc.lpfnWndProc = options_redisplay_probe;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuibOptionsRedisplayProbe";
    RegisterClassA(&wc);
    auto probe = [] {
        return CreateWindowExA(0, "QuibOptionsRedisplayProbe", "", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    };
    HWND saved_client = app_mdi_client_hwnd;
    Window *saved_list = win_list;
    app_mdi_client_hwnd = probe();
    Window windows[2] = {};
    for (Window &w : windows) {
        w.hwnd = probe();
        w.kind = WIN_KIND_CUSTOM;
        buf_copy(w.name, &w == windows ? "@one" : "@two");
        w.lines = list_append(list_append(nullptr, "a line", 0), "another line", 0);
    }
    windows[0].next = &windows[1];
    windows[1].next = win_list;
    win_list = windows;
    // The Messages page asks for re-wrapping when the multibyte display switch (495) changes,
    // and for re-wrapping and redrawing when the UTF-8 one (497) does.
    const int saved_multibyte = g_lang_multibyte, saved_utf = g_lang_utf;
    struct Case {
        int box;
        int rewrapped;
        int notices;
    } cases[] = {{0, 0, 0}, {495, 1, 0}, {497, 1, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        g_lang_multibyte = g_lang_utf = 0;
        for (Window &w : windows)
            for (TextLine *n = w.lines; n; n = n->next)
                n->num4 = 77;
        run(0, {[&c](HWND d) {
            if (c.box)
                options_click(d, c.box);
            options_frame_notices = 0;
            PostMessageA(d, WM_COMMAND, IDOK, 0);
            return true;
        }});
        EXPECT_EQ(nullptr, options_dialog_hwnd);
        EXPECT_EQ(c.notices, options_frame_notices);
        for (Window &w : windows)
            for (TextLine *n = w.lines; n; n = n->next)
                EXPECT_EQ(c.rewrapped ? 0 : 77, n->num4) << w.name;
    }
    g_lang_multibyte = saved_multibyte;
    g_lang_utf = saved_utf;
    win_list = saved_list;
    for (Window &w : windows) {
        list_free(&w.lines);
        DestroyWindow(w.hwnd);
    }
    DestroyWindow(app_mdi_client_hwnd);
    app_mdi_client_hwnd = saved_client;
}

}  // namespace
