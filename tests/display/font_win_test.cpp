// /font under the window system: what it does to its target, and the errors it reports.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/process.h"
#include "core/trace.h"
#include "display/display_fixture.h"
#include "display/font.h"
#include "display/paint_window.h"
#include "script/records.h"
#include "script/services.h"
#include "support/screenshot_win.h"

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

// What the font dialog showed when it opened: read as soon as its modal loop first waits, then
// the dialog is cancelled.
struct FontDialogSeen {
    HHOOK hook = nullptr;
    HWND dialog = nullptr;
    bool read = false;
    std::string face, size, in_use;
};
FontDialogSeen font_dialog_seen;

std::string item_text(HWND dialog, int id)
{
    char text[256] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

VOID CALLBACK font_dialog_read(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    FontDialogSeen &s = font_dialog_seen;
    if (!s.dialog || !IsWindow(s.dialog))
        return;
    const char *shots = getenv("QUIB_FONT_SHOTS");
    if (shots && !IsWindowVisible(s.dialog)) {
        SetTimer(nullptr, 0, 10, font_dialog_read);  // for the picture, once it is on the screen
        return;
    }
    s.face = item_text(s.dialog, 0x470);  // the face box
    s.size = item_text(s.dialog, 0x472);  // the size box
    s.in_use = item_text(s.dialog, 106);
    s.read = true;
    // A picture of it for the eye: QUIB_FONT_SHOTS names a folder.
    if (shots) {
        RedrawWindow(s.dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        save_window_bitmap(s.dialog, (std::string(shots) + "\\font-dialog-" + s.face + ".bmp").c_str());
    }
    PostMessageA(s.dialog, WM_COMMAND, IDCANCEL, 0);
}

LRESULT CALLBACK font_dialog_hook_proc(int code, WPARAM wparam, LPARAM lparam)
{
    FontDialogSeen &s = font_dialog_seen;
    if (code == HCBT_ACTIVATE && !s.dialog) {
        char cls[32] = "";
        GetClassNameA((HWND)wparam, cls, sizeof cls);
        if (std::string(cls) == "#32770") {
            s.dialog = (HWND)wparam;
            SetTimer(nullptr, 0, 0, font_dialog_read);
        }
    }
    return CallNextHookEx(s.hook, code, wparam, lparam);
}

// A window whose face the system lacks: the dialog opens on the face its text is drawn in, at
// its size, and says so; never on a vertical face of the list at a size of its own.
TEST(FontDialog, OpensOnTheFaceTheTextIsDrawnIn)
{
    const struct {
        const char *face;
        int size;
    } cases[] = {{"FixedSys", 12}, {"Ms Sans Serif", 8}, {"Courier New", 16}, {"no such face at all", 14}};
    for (const auto &c : cases) {
        FontRun r;
        Window *w = r.pw.w;
        buf_copy(w->fontName, c.face);
        w->fontSize = c.size;
        ASSERT_EQ(1, font_create_for_window(w, w->fontName, w->fontSize, w->fontWeight, w->fontCharset));
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, w->font);
        char drawn[LF_FACESIZE] = "";
        GetTextFaceA(dc, sizeof drawn, drawn);
        TEXTMETRICA tm;
        GetTextMetricsA(dc, &tm);
        SelectObject(dc, old);
        const int points = MulDiv(tm.tmHeight - tm.tmInternalLeading, 72, GetDeviceCaps(dc, LOGPIXELSY));
        ReleaseDC(nullptr, dc);
        ASSERT_NE('@', drawn[0]) << c.face;

        font_dialog_seen = FontDialogSeen{};
        font_dialog_seen.hook = SetWindowsHookExA(WH_CBT, font_dialog_hook_proc, nullptr, GetCurrentThreadId());
        ASSERT_NE(nullptr, font_dialog_seen.hook);
        font_dialog_for_window(w->hwnd);
        UnhookWindowsHookEx(font_dialog_seen.hook);
        ASSERT_TRUE(font_dialog_seen.read) << c.face;
        EXPECT_EQ(0, lstrcmpiA(drawn, font_dialog_seen.face.c_str())) << c.face << ": " << font_dialog_seen.face;
        EXPECT_EQ(std::to_string(points), font_dialog_seen.size) << c.face;
        // The line under the choices names the face the text is drawn in, and the face named in
        // the setting when that one is missing.
        EXPECT_NE(std::string::npos, font_dialog_seen.in_use.find(drawn)) << font_dialog_seen.in_use;
        const bool stands_in = lstrcmpiA(drawn, c.face) != 0;
        EXPECT_EQ(stands_in, font_dialog_seen.in_use.find(c.face) != std::string::npos) << font_dialog_seen.in_use;
    }
}

}  // namespace
