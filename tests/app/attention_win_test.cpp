// Flashing, the tray and the tips against real windows: captions read back with
// GetWindowText, the shell's icon call (absent or present under Wine), icons cut from the
// strips, tip windows, the system menu's tips items and the tip options dialog.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "display/colour.h"
#include "app/app.h"
#include "app/attention.h"
#include "app/draw.h"
#include "app/frame.h"
#include "app/services.h"
#include "app/window_fixture.h"
#include "app/winservices.h"
#include "support/attention_record.h"
#include "win/desktop.h"

namespace {

// The buffer starts out empty and holds at most 511 characters, so a window without a caption
// reads as an empty string and a longer caption comes back cut.
std::string caption_of(HWND window)
{
    char text[512] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Each test gets a real top-level STATIC window that stands in as the program's frame. The globals
// that name the frame, the active window and the instance are kept aside in SetUp and put back in
// TearDown, so the tests can run in any order within one program.
class AttentionWin : public ::testing::Test {
protected:
    WindowFixture fx;
    HWND frame = nullptr;
    HWND saved_frame = nullptr, saved_active = nullptr;
    HINSTANCE saved_instance = nullptr;

    void SetUp() override
    {
        frame = CreateWindowExA(0, "STATIC", "Quib", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 400, 300, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        ASSERT_TRUE(frame);
        saved_frame = app_frame_hwnd;
        saved_active = app_active_hwnd;
        saved_instance = app_instance_handle;
        app_instance_handle = GetModuleHandleA(nullptr);
        app_frame_hwnd = frame;
        app_active_hwnd = nullptr;
        settings_app_title[0] = 0;
        tipopts_parse(nullptr, tip_options);
    }
    // One 1024x768 screen, and a status window for tips to belong to.
    MonitorSeam screen{};
    // The work area ends 30 pixels above the bottom of the screen, so a tip placed by the full
    // height (768) can be told from one placed by the work area (738). The seam points at a member
    // of the fixture, so it must be taken out before the fixture goes.
    Window *tip_owner()
    {
        screen.count = 1;
        screen.monitor[0] = {0, 0, 1024, 768};
        screen.work[0] = {0, 0, 1024, 738};
        monitor_set_seam(&screen);
        Window *status = fx.make(WIN_KIND_STATUS, 0, "Status");
        fx.conn.status_window = status->hwnd;
        return status;
    }
    void TearDown() override
    {
        monitor_set_seam(nullptr);
        // This relies on flash_free moving flash_list on to the next record. It runs while
        // app_frame_hwnd still names the test's frame, as do the calls that clear the tips and the
        // icon.
        while (flash_list)
            flash_free(flash_list);
        tips_close_all();
        tray_set_icon(6);
        app_frame_hwnd = saved_frame;
        app_active_hwnd = saved_active;
        app_instance_handle = saved_instance;
        // The window goes last, once the globals no longer name it.
        DestroyWindow(frame);
    }
};

TEST_F(AttentionWin, TheFrameCaptionAlternatesEachPhaseAndComesBack)
{
    AttentionRecord rec;
    // The captions are read back from the window itself, so the record has to let the text through
    // to it.
    rec.real_text = 1;
    FlashRequest request{};
    buf_copy(request.caption, "hello $me");
    request.repeat = 2;
    flash_start(nullptr, &request);
    // A flash started without a window lands on the frame.
    ASSERT_TRUE(flash_find(frame));
    std::vector<std::string> seen;
    for (int i = 0; i < 8; i++) {
        frame_on_timer(TIMER_FLASH);
        seen.push_back(caption_of(frame));
    }
    // Two rounds: the last tick ends it and the title is back at once.
    EXPECT_EQ(seen, (std::vector<std::string>{"Quib", "Quib hello $me", "Quib", "Quib hello $me", "Quib",
                                              "Quib hello $me", "Quib", "Quib"}));
    EXPECT_FALSE(flash_find(frame));
    EXPECT_EQ(caption_of(frame), "Quib");
    // Eight ticks yield only four flash calls, so the caption changes more often than the window
    // flashes.
    EXPECT_EQ(rec.with_prefix("flash").size(), 4u);
}

TEST_F(AttentionWin, ADeclinedIconLeavesTheFrameMinimisedNotHidden)
{
    AttentionRecord rec;
    rec.system = attention_system_seam();
    // A copy of the record's seam, so that two entries can be exchanged for the system's while the
    // remaining ones, the shell's answer among them, stay with the record.
    AttentionSeam seam = rec.seam;
    // The system's own frame calls, the shell's answer refused.
    seam.frame_state = rec.system->frame_state;
    seam.frame_show = rec.system->frame_show;
    // No key counts as held, whatever is pressed on the machine running the test.
    seam.key_down = [](int) { return 0; };
    attention_set_seam(&seam);
    option_set(OPT_MINIMISE_TO_TRAY, 1);
    option_set(OPT_TRAY_ALWAYS, 0);
    rec.notify_answer = 0;
    EXPECT_EQ(tray_minimize(), 0);
    EXPECT_TRUE(IsWindowVisible(frame));
    // The same call is now accepted. The answer is kept in the record and not in the copied seam,
    // so changing it here still takes effect.
    rec.notify_answer = 1;
    EXPECT_EQ(tray_minimize(), 1);
    EXPECT_FALSE(IsWindowVisible(frame));
    // Hidden and minimised are separate states of a window: the frame is in both here, and the
    // restore below has to undo both.
    EXPECT_TRUE(IsIconic(frame));
    tray_restore_frame(0);
    EXPECT_TRUE(IsWindowVisible(frame));
    EXPECT_FALSE(IsIconic(frame));
}

TEST_F(AttentionWin, ARestartedShellGetsTheIconAgain)
{
    AttentionRecord rec;
    UINT saved = app_msg_taskbar_created;
    // Registering the same name gives the same number throughout a session, so this is the very
    // message a restarting shell broadcasts.
    app_msg_taskbar_created = RegisterWindowMessageA("TaskbarCreated");
    // No icon shown: nothing to add.
    frame_wndproc(frame, app_msg_taskbar_created, 0, 0);
    EXPECT_TRUE(rec.with_prefix("notify").empty());
    ASSERT_EQ(tray_set_icon(1), 1);
    // The add made by tray_set_icon itself is dropped, so that only one caused by the message can
    // meet the check below.
    rec.calls.clear();
    frame_wndproc(frame, app_msg_taskbar_created, 0, 0);
    std::vector<std::string> notes = rec.with_prefix("notify");
    ASSERT_FALSE(notes.empty());
    // A search backwards from position 0 can only match at the start, so this is a prefix test; a
    // miss gives npos.
    EXPECT_EQ(notes.back().rfind("notify add 7 ", 0), 0u) << notes.back();
    EXPECT_EQ(tray_icon_shown(), 1);
    // The fixture does not keep this global, so the test puts it back itself.
    app_msg_taskbar_created = saved;
}

TEST_F(AttentionWin, TheShellsOwnAnswerDecidesBetweenHiddenAndMinimised)
{
    // Wine may or may not host the icon: either way the frame ends up where it can be found.
    option_set(OPT_MINIMISE_TO_TRAY, 1);
    option_set(OPT_TRAY_ALWAYS, 0);
    int done = tray_minimize();
    if (tray_icon_shown()) {
        EXPECT_EQ(done, 1);
        EXPECT_FALSE(IsWindowVisible(frame));
    } else {
        EXPECT_EQ(done, 0);
        EXPECT_TRUE(IsWindowVisible(frame));
    }
    // Called in both cases, so it must also leave a frame that was never hidden as it is.
    tray_restore_frame(0);
    EXPECT_TRUE(IsWindowVisible(frame));
}

TEST_F(AttentionWin, StripFramesAreSixteenPixelIconsAndTheResourcesLoad)
{
    const AttentionSeam *system = attention_system_seam();
    const int cuts[][2] = {{36, 1}, {36, 11}, {37, 1}, {37, 8}};
    for (const auto &c : cuts) {
        HICON icon = system->strip_icon(c[0], c[1]);
        ASSERT_TRUE(icon) << c[0] << " " << c[1];
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bm{};
        GetObjectA(info.hbmColor, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, 16);
        EXPECT_EQ(bm.bmHeight, 16);
        // GetIconInfo hands out new copies of both bitmaps, which the caller must delete apart
        // from the icon.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
    for (int id : {16, 33}) {
        HICON icon = system->resource_icon(id);
        EXPECT_TRUE(icon) << id;
        DestroyIcon(icon);
    }
    // A cursor loaded this way is shared and is not destroyed, unlike the icons above.
    EXPECT_TRUE(LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(71)));
    char text[BUF_LINE];
    res_format(text, 4601, "Quib");
    EXPECT_EQ(std::string(text), "Quib [message waiting]");
}

TEST_F(AttentionWin, TipWindowsStackInTheCornerAndCloseOnShiftClick)
{
    Window *status = tip_owner();
    ASSERT_EQ(tip_create(status, "t1", "Hello", "Some text", 0, "", 0, "", 0, nullptr), 1);
    // The literal is split after \x03 because a hex escape swallows every hex digit that follows:
    // \x034 would be the single character "4". The 4 has to stay text, as the colour number after
    // the control code.
    ASSERT_EQ(tip_create(status, "t2", "Hello", "More text\x02 bold\x02 and \x03" "4red", 0, "", 0, "", 0, nullptr), 2);
    HWND first = tip_list->hwnd;
    ASSERT_TRUE(first);
    char name[32] = "";
    GetClassNameA(first, name, sizeof name);
    EXPECT_STREQ(name, "Quib_Tip");
    EXPECT_EQ(tip_is_window(first), 1);
    // The timer message is sent by hand, thirty times, so the tip runs through its steps without
    // the test waiting on the clock.
    for (int i = 0; i < 30; i++)
        SendMessageA(first, WM_TIMER, 124, 0);
    RECT r;
    GetWindowRect(first, &r);
    EXPECT_TRUE(IsWindowVisible(first));
    int edge = desktop_taskbar_edge(2 | 4);
    // For the remaining edges the stack starts at the bottom right of the work area: the first tip
    // ends at 1019 by 733, and the second ends 5 pixels above the top of the first.
    if (edge != 0 && edge != 1) {
        EXPECT_EQ(r.right, 1024 - 5);
        EXPECT_EQ(r.bottom, 738 - 5);
        RECT second;
        GetWindowRect(tip_list->next->hwnd, &second);
        EXPECT_EQ(second.bottom, r.top - 5);
    }
    UpdateWindow(first);
    EXPECT_TRUE(tip_list->placed);
    // Below the heading the text is drawn in the tip's text colour, a coloured run in its own
    // (the program's palette, whose white 0 is no text colour).
    COLORREF kept[COLOUR_PALETTE_SIZE];
    std::memcpy(kept, colour_palette, sizeof kept);
    colour_init();
    std::memcpy(colour_palette, colour_default_palette, sizeof colour_palette);
    HWND coloured = tip_list->next->hwnd;
    InvalidateRect(coloured, nullptr, FALSE);
    UpdateWindow(coloured);
    RECT inside;
    GetClientRect(coloured, &inside);
    HDC dc = GetDC(coloured);
    int plain = 0, red = 0;
    // The text begins at y = 29: an 8 pixel margin, 16 for the heading and a gap of 5. Starting
    // there keeps the heading's own ink out of both counts.
    for (int y = 8 + 16 + 5; y < inside.bottom - 6; y++)
        for (int x = 8; x < inside.right - 8; x++) {
            COLORREF c = GetPixel(dc, x, y);
            plain += c == GetSysColor(COLOR_INFOTEXT);
            // Entry 4 is the colour the second tip's text asks for. Only exact matches count, so
            // blended edge pixels are left out and the limits below are low.
            red += c == colour_palette[4];
        }
    ReleaseDC(coloured, dc);
    EXPECT_GT(plain, 20);
    EXPECT_GT(red, 5);
    // A text wider than its heading is drawn in the font it was measured in: its ink ends
    // at its measured width, not short of it as in a smaller font.
    ASSERT_EQ(tip_create(status, "t3", "Hi", "Another tip with its own text.", 0, "", 0, "", 0, nullptr), 3);
    TipRecord *wide = tip_list->next->next;
    // The ticks go to the first tip although the third is the one looked at.
    for (int i = 0; i < 30; i++)
        SendMessageA(first, WM_TIMER, 124, 0);
    UpdateWindow(wide->hwnd);
    // With exactly one line, the width stored for that line is the width of the whole text.
    ASSERT_TRUE(wide->lines && !wide->lines->next);
    // A line's tag packs its measured width in the low 16 bits and its height in the high 16.
    int measured = (int)(wide->lines->tag & 0xFFFF);
    GetClientRect(wide->hwnd, &inside);
    ASSERT_EQ(inside.right, measured + 16);
    dc = GetDC(wide->hwnd);
    int ink_right = 0;
    for (int y = 8 + 16 + 5; y < inside.bottom - 6; y++)
        for (int x = 8; x < inside.right; x++)
            if (GetPixel(dc, x, y) == GetSysColor(COLOR_INFOTEXT) && x + 1 > ink_right)
                ink_right = x + 1;
    ReleaseDC(wide->hwnd, dc);
    EXPECT_GE(ink_right, 8 + measured - 3);
    EXPECT_LE(ink_right, 8 + measured);
    std::memcpy(colour_palette, kept, sizeof kept);
    // A button release with Shift closes it; the window goes after the record.
    SendMessageA(first, WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(30, 30));
    EXPECT_EQ(tip_count(), 2);
    EXPECT_FALSE(IsWindow(first));
    monitor_set_seam(nullptr);
}

// The tips' font: the status font of the system's metrics.
HFONT tip_font(int weight)
{
    NONCLIENTMETRICSA metrics{};
    // The size must be set before the call, which goes by it to tell which layout of the structure
    // it is given.
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LONG h = metrics.lfStatusFont.lfHeight;
    // A negative height asks for the height of the characters, a positive one for the whole cell.
    // Both 12 and -12 become -12 here. The caller deletes the font.
    return CreateFontA(-(h < 0 ? -h : h), 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                       metrics.lfStatusFont.lfFaceName);
}

// Per wrapped line of a tip, the right edge of its ink (pixels not in the background
// colour) within its band; -1 for a line with no ink.
std::vector<int> tip_line_edges(TipRecord *tip, int headings)
{
    // UpdateWindow paints only when some part is marked invalid, so the whole tip is marked first.
    InvalidateRect(tip->hwnd, nullptr, FALSE);
    UpdateWindow(tip->hwnd);
    RECT inside;
    GetClientRect(tip->hwnd, &inside);
    HDC dc = GetDC(tip->hwnd);
    std::vector<int> edges;
    // With one heading the first band starts at 8 + 16 + 5 = 29.
    int y = 8 + 16 * headings + 5;
    for (TextLine *l = tip->lines; l; l = l->next) {
        int h = (int)((l->tag >> 16) & 0xFFFF), edge = -1;
        for (int yy = y; yy < y + h && yy < inside.bottom - 6; yy++)
            for (int x = 1; x < inside.right - 1; x++)
                if (GetPixel(dc, x, yy) != GetSysColor(COLOR_INFOBK) && x > edge)
                    edge = x;
        edges.push_back(edge);
        // Bands follow each line's own height, so one wrong height would shift the bands of the
        // lines after it.
        y += h;
    }
    ReleaseDC(tip->hwnd, dc);
    return edges;
}

TEST_F(AttentionWin, EveryWrappedLineOfATipIsDrawnWhole)
{
    Window *status = tip_owner();
    std::string words;
    for (int i = 0; i < 30; i++)
        words += "word" + std::to_string(i) + " ";
    // Ordinary prose, many short words, and one run of 4100 letters with no blank, which can only
    // be wrapped inside the word.
    const std::string texts[] = {
        "Hey are you around? I wanted to ask about the meeting tomorrow because I cannot find the agenda "
        "anywhere and the room changed.",
        words,
        std::string(4100, 'x'),
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(text.substr(0, 20));
        // With the earlier tip gone, the new one is number 1 again and stands at the head of
        // tip_list.
        tips_close_all();
        ASSERT_EQ(tip_create(status, "msg", "Private message", text.c_str(), 60, "", 0, "", 0, nullptr), 1);
        TipRecord *tip = tip_list;
        for (int i = 0; i < 30; i++)
            SendMessageA(tip->hwnd, WM_TIMER, 124, 0);
        ASSERT_TRUE(tip->lines && tip->lines->next);
        // Every line is there, its ink reaching the end of its measured width.
        std::vector<int> drawn = tip_line_edges(tip, 1);
        int i = 0;
        // The index advances in the loop header, so a skipped line still keeps drawn and the lines
        // in step.
        for (TextLine *l = tip->lines; l; l = l->next, i++) {
            std::string shown = l->text;
            while (!shown.empty() && shown.back() == ' ')
                shown.pop_back();
            // A trailing blank has no ink; a cut last line keeps the width it had.
            if (shown.size() < std::strlen(l->text) || (tip->cut && !l->next))
                continue;
            // The edge is the last inked column itself: a width of 200 needs at least 205. A line
            // with no ink has -1 and fails.
            EXPECT_GE(drawn[(size_t)i], 8 + (int)(l->tag & 0xFFFF) - 3) << "line " << i;
        }
    }
    monitor_set_seam(nullptr);
}

TEST_F(AttentionWin, ATipsTitleIsFittedInTheBoldFontItIsDrawnIn)
{
    Window *status = tip_owner();
    for (const char *title : {"Title 989", "Click me 1", "Click me 5"}) {
        SCOPED_TRACE(title);
        tips_close_all();
        ASSERT_EQ(tip_create(status, "narrow", title, "short", 60, "", 0, "", 0, nullptr), 1);
        TipRecord *tip = tip_list;
        for (int i = 0; i < 30; i++)
            SendMessageA(tip->hwnd, WM_TIMER, 124, 0);
        InvalidateRect(tip->hwnd, nullptr, FALSE);
        UpdateWindow(tip->hwnd);
        RECT inside;
        GetClientRect(tip->hwnd, &inside);
        // The box the title may occupy: x from 29 up to 5 pixels before the bar area, y from 12 to
        // 27. The same box is counted on the tip and on the reference bitmap.
        const int left = 8 + 21, top = 8 + 4, right = tip->bar_area.left - 5, bottom = top + 16;
        HDC dc = GetDC(tip->hwnd);
        int shown = 0;
        for (int y = top; y < bottom; y++)
            for (int x = left; x < right; x++)
                shown += GetPixel(dc, x, y) == GetSysColor(COLOR_INFOTEXT);
        ReleaseDC(tip->hwnd, dc);
        // The whole title drawn the same way on a bitmap of its own.
        HDC screen_dc = GetDC(nullptr);
        HDC mem = CreateCompatibleDC(screen_dc);
        // Made from the screen's context, since a new memory context holds a monochrome bitmap and
        // one compatible with it would have no colours to compare.
        HBITMAP bits = CreateCompatibleBitmap(screen_dc, inside.right, inside.bottom);
        HGDIOBJ old_bits = SelectObject(mem, bits);
        RECT all = {0, 0, inside.right, inside.bottom};
        FillRect(mem, &all, GetSysColorBrush(COLOR_INFOBK));
        HFONT bold = tip_font(700);
        HGDIOBJ old_font = SelectObject(mem, bold);
        SetTextColor(mem, GetSysColor(COLOR_INFOTEXT));
        SetBkMode(mem, TRANSPARENT);
        TextOutA(mem, left, top, title, (int)std::strlen(title));
        int whole = 0;
        for (int y = top; y < bottom; y++)
            for (int x = left; x < right; x++)
                whole += GetPixel(mem, x, y) == GetSysColor(COLOR_INFOTEXT);
        // The font and the bitmap are selected out before they are deleted, as GDI objects must
        // not be deleted while a context holds them.
        SelectObject(mem, old_font);
        DeleteObject(bold);
        SelectObject(mem, old_bits);
        DeleteObject(bits);
        DeleteDC(mem);
        ReleaseDC(nullptr, screen_dc);
        // Without this, two empty boxes would count as equal. Equal counts then mean that no
        // letter was cut and the weight is the same.
        EXPECT_GT(whole, 20);
        EXPECT_EQ(shown, whole);
    }
    monitor_set_seam(nullptr);
}

TEST_F(AttentionWin, TheTipsItemsOfTheSystemMenuAreChecked)
{
    Window *chan = fx.make(WIN_KIND_CHANNEL, 0, "#test");
    HWND real = CreateWindowExA(0, "STATIC", "#test", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(real);
    // The record is pointed at a real window, because the test needs a system menu to look at and
    // win_set_tips_option is given the window's handle.
    chan->hwnd = real;
    // With FALSE the window gets its own copy of the system menu, so the appended items touch no
    // other window.
    HMENU menu = GetSystemMenu(real, FALSE);
    for (int id = 304; id <= 306; id++)
        AppendMenuA(menu, MF_STRING, (UINT_PTR)id, "x");
    fx.write_ini("[tips]\n#test=off\n");
    EXPECT_EQ(win_read_tips_option(chan), 0);
    // Off checks item 306 and on checks 305; each time the other one must lose its mark.
    win_set_tips_option(real, 0);
    EXPECT_EQ(GetMenuState(menu, 306, MF_BYCOMMAND) & MF_CHECKED, (UINT)MF_CHECKED);
    EXPECT_EQ(GetMenuState(menu, 305, MF_BYCOMMAND) & MF_CHECKED, 0u);
    win_set_tips_option(real, 1);
    EXPECT_EQ(GetMenuState(menu, 305, MF_BYCOMMAND) & MF_CHECKED, (UINT)MF_CHECKED);
    EXPECT_EQ(GetMenuState(menu, 306, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(chan->tipsOption, 1);
    EXPECT_NE(fx.read_ini().find("#test=on"), std::string::npos);
    DestroyWindow(real);
}

TEST_F(AttentionWin, TheOptionsDialogReadsAndWritesItsCopy)
{
    tips_apply_options(0);
    // A modeless dialog returns at once, which lets the test fill in the controls and send the OK
    // itself.
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(790), nullptr, tipopts_dlgproc, 0);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 100), (UINT)BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 110), (UINT)BST_UNCHECKED);
    char text[16] = "";
    GetDlgItemTextA(dialog, 121, text, sizeof text);
    EXPECT_STREQ(text, "30");
    CheckDlgButton(dialog, 110, BST_CHECKED);
    // Above what is accepted: 500 is expected to end up as 60.
    SetDlgItemTextA(dialog, 122, "500");
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    DestroyWindow(dialog);
    // The values are compared only after this call, which carries what the dialog took over into
    // tip_options and the settings file.
    tips_apply_options(1);
    EXPECT_EQ(tip_options[10], 1);
    EXPECT_EQ(tip_options[TIPOPT_DELAY], 60);
    // Counting from 0, control 110 appears at place 10, control 121 at place 21 as 30, and control
    // 122 at place 22 as the limited 60.
    EXPECT_NE(fx.read_ini().find("options=1,0,0,0,0,0,0,0,0,0,1,0,0,0,1,0,1,0,0,0,0,30,60,1"), std::string::npos);
}

}  // namespace
