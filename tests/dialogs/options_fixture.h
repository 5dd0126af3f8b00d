// The options dialog run as the user runs it: a driver that takes one step per timer tick
// inside the dialog's modal loop, and a fixture with its own settings folder and connection.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/ini_temp.h"
#include "core/options.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/trace.h"
#include "core/textline.h"
#include "dialogs/options.h"
#include "dialogs/runner.h"
#include "dialogs/services.h"
#include "irc/engine.h"
#include "irc/services.h"
#include "media/services.h"
#include "support/beep_count.h"

namespace {

// One step per timer tick while the dialog is up; a step answering false is tried again.
struct OptionsDriver {
    // The front entry is the step being tried. tick() erases it only after it answered true, so an
    // empty vector after the run means that each step was taken.
    std::vector<std::function<bool(HWND)>> steps;
    int ran = 0;
    // A timer callback gets no pointer of ours, so the driver of the current run is reached
    // through this function-local static.
    static OptionsDriver *&now()
    {
        static OptionsDriver *d = nullptr;
        return d;
    }
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD)
    {
        OptionsDriver *d = now();
        HWND dialog = options_dialog_hwnd;
        // Ticks can come before the dialog is shown. Returning here leaves the step in place for
        // the next tick.
        if (!d || !dialog || !IsWindowVisible(dialog) || d->steps.empty())
            return;
        // The step is still at the front while it runs. One that entered a nested modal loop would
        // be called again by the ticks dispatched there, so such clicks are posted, not sent.
        if (d->steps.front()(dialog)) {
            d->steps.erase(d->steps.begin());
            d->ran++;
        }
    }
    static void CALLBACK give_up(HWND, UINT, UINT_PTR, DWORD)
    {
        // Ends the modal loop when a step keeps answering false, so that run() returns and reports
        // the steps left over instead of hanging.
        if (options_dialog_hwnd)
            PostMessageA(options_dialog_hwnd, WM_COMMAND, IDCANCEL, 0);
    }
};

// The fields of an [options] vector as written.
std::vector<std::string> options_vector_fields(const char *key)
{
    char text[BUF_LINE];
    ini_read("options", key, "", text, sizeof text, settings_main_file);
    std::vector<std::string> out;
    std::string all = text;
    size_t at = 0;
    // The field is pushed before the end is tested, so an empty text gives one empty field, not an
    // empty vector. For "5,100" the comma at 1 gives "5", then at is 2 and the rest "100" ends the
    // loop.
    for (;;) {
        const size_t comma = all.find(',', at);
        out.push_back(all.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return out;
}

void options_set_text(HWND dialog, int id, const char *text)
{
    // A single-line edit control notifies the dialog of this change as it does of typing, so
    // handlers that act at once run before the call returns.
    SetDlgItemTextA(dialog, id, text);
}

void options_click(HWND dialog, int id)
{
    // Sent, not posted: the dialog has handled the click when this returns, and a step can check
    // the outcome on its next line.
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

struct OptionsDialog : ::testing::Test {
    BeepCount beeps;
    IniTemp t{"options-dialog"};
    ServerConnection *conn = nullptr;
    char saved_folder[BUF_PATH], saved_main[BUF_PATH], saved_servers[BUF_PATH];
    // Taken while the fixture is constructed, before SetUp() sets the live value to 0.
    int saved_agent = agent_server_usable;

    void SetUp() override
    {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        buf_copy(saved_folder, settings_folder);
        buf_copy(saved_main, settings_main_file);
        buf_copy(saved_servers, settings_servers_file);
        buf_copy(settings_folder, t.folder.c_str());
        buf_copy(settings_main_file, t.path("quib.ini").c_str());
        buf_copy(settings_servers_file, t.path("servers.ini").c_str());
        options_reset_defaults();
        agent_server_usable = 0;
        list_free(&servers_list);
        list_free(&perform_list);
        trace_calls_clear();
        conn = conn_create(nullptr);
        ASSERT_NE(nullptr, conn);
    }
    void TearDown() override
    {
        // A test may already have destroyed conn, so it is checked first. The loop below takes the
        // connections a test added.
        if (conn_is_valid(conn))
            conn_destroy(conn);
        while (conn_list)
            conn_destroy(conn_list);
        runner_set_seam(nullptr);
        list_free(&servers_list);
        list_free(&perform_list);
        servers_list_changed = 0;
        agent_server_usable = saved_agent;
        ini_cache_drop_all();
        buf_copy(settings_folder, saved_folder);
        buf_copy(settings_main_file, saved_main);
        buf_copy(settings_servers_file, saved_servers);
        options_reset_defaults();
    }
    // Runs the dialog with the steps; the result of the run.
    INT_PTR run(int requested, std::vector<std::function<bool(HWND)>> steps, int *ran = nullptr)
    {
        OptionsDriver driver;
        driver.steps = std::move(steps);
        // Set before the modal loop starts to dispatch timer messages, as tick() does nothing
        // without a driver.
        OptionsDriver::now() = &driver;
        // Without a window the system picks the timer's id, so the returned value is the one
        // KillTimer needs.
        UINT_PTR timer = SetTimer(nullptr, 0, 15, OptionsDriver::tick);
        UINT_PTR stop = SetTimer(nullptr, 0, 30000, OptionsDriver::give_up);
        // Returns when the dialog has closed, so one of the steps must close it or give_up() will.
        const INT_PTR result = dlg_run_modal(nullptr, 670, options_dlgproc, requested);
        KillTimer(nullptr, timer);
        KillTimer(nullptr, stop);
        // The driver is a local of this function, so the pointer must not outlive it.
        OptionsDriver::now() = nullptr;
        // An EXPECT, because the ASSERT macros cannot be used in a function that returns a value.
        EXPECT_TRUE(driver.steps.empty()) << driver.steps.size() << " steps not taken";
        if (ran)
            *ran = driver.ran;
        return result;
    }
    void identity(const char *name, const char *email, const char *nick)
    {
        buf_copy(conn->full_name, name);
        buf_copy(conn->email, email);
        buf_copy(conn->nick, nick);
        buf_copy(conn->server_host, "127.0.0.1");
        buf_copy(conn->server_description, "Local");
        buf_copy(conn->server_port, "6667");
        buf_copy(conn->server_group, "LocalNet");
    }
};

}  // namespace
