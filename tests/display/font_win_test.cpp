// /font under the window system: what it does to its target, and the errors it reports.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/trace.h"
#include "display/display_fixture.h"
#include "display/font.h"
#include "display/paint_window.h"
#include "script/records.h"
#include "script/services.h"
#include "shell/app.h"

namespace {

std::string printed_error;
void record_print(HWND, const char *text, uint32_t)
{
    printed_error = text ? text : "";
}

struct FontRun {
    SettingsFile settings;
    void (*saved_print)(HWND, const char *, uint32_t) = script_print;
    PaintWindow pw{WIN_KIND_CHANNEL, 300, 120};
    HWND saved_frame = app_frame_hwnd;
    int saved_typed = script_typed_input;
    FontRun()
    {
        buf_copy(pw.w->name, "#chan");
        app_frame_hwnd = pw.frame;
        script_print = record_print;
        printed_error.clear();
        script_clear_error();
        drop_posted();
    }
    ~FontRun()
    {
        script_print = saved_print;
        drop_posted();
        app_frame_hwnd = saved_frame;
        script_typed_input = saved_typed;
    }
    void drop_posted()
    {
        MSG m;
        while (PeekMessageA(&m, pw.frame, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
        }
    }
    int run(HWND window, std::vector<std::string> args)
    {
        std::vector<std::string> store{"font"};
        store.insert(store.end(), args.begin(), args.end());
        std::vector<char *> words;
        for (std::string &s : store)
            words.push_back(&s[0]);
        words.push_back(nullptr);
        char s1[BUF_LINE] = "", s2[BUF_LINE] = "";
        return cmd_font(window, words.data(), s1, s2, 0, &pw.tw.conn);
    }
    // The code of the command error printed in the window, or -1 when none was.
    int reported()
    {
        if (printed_error.empty())
            return -1;
        for (int code : {0, 3, 15}) {
            script_clear_error();
            script_report_command_error(nullptr, "font", nullptr, code);
            bool same = printed_error == script_error_text;
            script_clear_error();
            if (same)
                return code;
        }
        return -2;
    }
    bool dialog_asked()
    {
        MSG m;
        bool asked = false;
        while (PeekMessageA(&m, pw.frame, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            asked = asked || LOWORD(m.wParam) == 134;
        return asked;
    }
};

TEST(FontCommand, WithoutParametersTypedOpensTheDialogFromAScriptIsError15)
{
    {
        FontRun r;
        script_typed_input = 1;
        EXPECT_EQ(r.run(r.pw.w->hwnd, {}), 1);
        EXPECT_TRUE(r.dialog_asked());
        EXPECT_EQ(r.reported(), -1);
    }
    {
        FontRun r;
        script_typed_input = 0;
        EXPECT_EQ(r.run(r.pw.w->hwnd, {}), 0);
        EXPECT_FALSE(r.dialog_asked());
        EXPECT_EQ(r.reported(), 15);
    }
}

TEST(FontCommand, TargetsAndTheirErrors)
{
    struct Case {
        const char *what;
        bool own_window;  // run in the listed window, else in a window that is not listed
        std::vector<std::string> args;
        int result, error, size_after;
    } cases[] = {
        {"size and face in its own window", true, {"14", "Courier", "New"}, 1, -1, 14},
        {"the window named", false, {"#chan", "15", "Courier", "New"}, 1, -1, 15},
        {"no target in an unlisted window", false, {"13", "Arial"}, 0, 3, 16},
        {"a switch finding nothing", true, {"-k", "13", "Arial"}, 0, 3, 16},
        {"a name that is neither open nor a channel", true, {"nobody", "13", "Arial"}, 0, 3, 16},
        {"a quoted face not closed", true, {"\"Courier", "13"}, 0, 3, 16},
    };
    for (const Case &c : cases) {
        FontRun r;
        HWND stranger = r.pw.pane;  // a real window without a record
        EXPECT_EQ(r.run(c.own_window ? r.pw.w->hwnd : stranger, c.args), c.result) << c.what;
        EXPECT_EQ(r.reported(), c.error) << c.what;
        EXPECT_EQ(r.pw.w->fontSize, c.size_after) << c.what;
    }
}

TEST(FontCommand, ResetKeepsTheScriptFontAndStoresTheGivenOneForEveryKind)
{
    FontRun r;
    r.settings.put("fonts", "fscripts", "Arial,10");
    r.settings.put("fonts", "f#chan", "Tahoma,9");
    EXPECT_EQ(r.run(r.pw.w->hwnd, {"-z"}), 1);
    EXPECT_EQ(r.settings.get("fonts", "fscripts"), "Arial,10");
    EXPECT_EQ(r.settings.get("fonts", "f#chan"), "");
    EXPECT_EQ(r.settings.get("fonts", "fstatus"), "");

    EXPECT_EQ(r.run(r.pw.w->hwnd, {"-z", "15", "Courier", "New"}), 1);
    EXPECT_EQ(r.settings.get("fonts", "fscripts"), "Arial,10");
    EXPECT_NE(r.settings.get("fonts", "fstatus").find("Courier New"), std::string::npos);
    EXPECT_NE(r.settings.get("fonts", "fchannel").find("Courier New"), std::string::npos);
}

TEST(FontCodePage, AskedFromTheWindowsOwnFont)
{
    PaintWindow pw(WIN_KIND_CHANNEL, 100, 60);
    pw.w->fontCharset = 128;  // asked for Shift-JIS, but the font made is a Western one
    EXPECT_EQ(win_font_codepage(pw.w), 1252);
    HFONT western = pw.w->font;
    pw.w->font = nullptr;  // no font to ask: the recorded charset decides
    EXPECT_EQ(win_font_codepage(pw.w), 932);
    pw.w->font = western;
}

}  // namespace
