// The fonts new windows are made with from the default settings: a face the system lacks is
// replaced by an installed face of its pitch, never a vertical ("@") one, at the size set, and a
// face of fixed sizes at the smallest of them when the setting asks for less.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "display/font.h"
#include "net/services.h"
#include "win/window.h"

#include "app/child_fixture.h"

namespace {

class WindowFonts : public ChildFrame {
protected:
    WindowFonts() : ChildFrame("QuibWindowFontTestFrame", "winfont") {}
    void TearDown() override
    {
        ChildFrame::TearDown();
        dcc_records_free_all();
    }
};

struct DrawnFont {
    std::string face;
    bool fixed_pitch;
    int em;  // the character height: the size a font is asked for in pixels
};

DrawnFont drawn_font(HFONT font)
{
    DrawnFont d{};
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    char face[LF_FACESIZE] = "";
    GetTextFaceA(dc, sizeof face, face);
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    d.face = face;
    d.fixed_pitch = !(tm.tmPitchAndFamily & TMPF_FIXED_PITCH);  // the bit is set for a variable pitch
    d.em = tm.tmHeight - tm.tmInternalLeading;
    return d;
}

bool system_has(const char *face)
{
    LOGFONTA lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(lf.lfFaceName, face, LF_FACESIZE);
    int found = 0;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExA(
        dc, &lf, [](const LOGFONTA *, const TEXTMETRICA *, DWORD, LPARAM data) { return *(int *)data = 1, 0; },
        (LPARAM)&found, 0);
    ReleaseDC(nullptr, dc);
    return found != 0;
}

TEST_F(WindowFonts, TheDefaultFixedFaceIsDrawnInAFixedFaceAtItsSize)
{
    // Status, channel and query windows default to FixedSys at 12 pixels.
    for (int kind : {WIN_KIND_STATUS, WIN_KIND_CHANNEL, WIN_KIND_QUERY}) {
        const char *names[] = {"", "", "Status", "#chan", "peer"};
        Window *w = create(names[kind], kind, kind == WIN_KIND_QUERY ? 1 : 0);
        ASSERT_TRUE(w) << kind;
        EXPECT_STREQ("FixedSys", w->fontName);
        EXPECT_EQ(12, w->fontSize);
        DrawnFont d = drawn_font(w->font);
        EXPECT_NE('@', d.face[0]) << d.face;
        EXPECT_TRUE(d.fixed_pitch) << d.face;
        EXPECT_EQ(12, d.em) << d.face;
        // The face the window says it is drawn in is the one its text is drawn in.
        char in_use[LF_FACESIZE];
        const int replaced = font_face_in_use(w->fontName, in_use, sizeof in_use);
        EXPECT_EQ(0, lstrcmpiA(in_use, d.face.c_str())) << in_use << " / " << d.face;
        EXPECT_EQ(!system_has("FixedSys"), replaced == 1);
        // The edit box shows the window's font.
        if (w->editHwnd) {
            EXPECT_EQ((LRESULT)w->font, SendMessageA(w->editHwnd, WM_GETFONT, 0, 0));
        }
    }
}

TEST_F(WindowFonts, TransferWindowsAreDrawnAtTheSizeOfTheirFace)
{
    // Transfer windows default to MS Sans Serif at 8: a face of fixed sizes whose smallest is 8
    // points, which is what a smaller size of it gives.
    DccSend *send = dcc_send_create();
    DccGet *get = dcc_get_create();
    ASSERT_TRUE(send && get);
    send->size = get->size = -1;
    buf_copy(send->nick, "bob");
    buf_copy(send->file, "report.pdf");
    buf_copy(get->nick, "dave");
    buf_copy(get->file, "photo.jpg");
    HDC screen = GetDC(nullptr);
    const int eight_points = MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    for (int subtype : {1, 2}) {
        Window *w = create(subtype == 1 ? "Send bob report.pdf" : "Get dave photo.jpg", WIN_KIND_DCC, subtype);
        ASSERT_TRUE(w) << subtype;
        (subtype == 1 ? send->hwnd : get->hwnd) = w->hwnd;
        dcc_window_layout(w, 1);
        pump();
        EXPECT_EQ(0, lstrcmpiA("Ms Sans Serif", w->fontName));
        DrawnFont d = drawn_font(w->font);
        EXPECT_NE('@', d.face[0]) << d.face;
        EXPECT_FALSE(d.fixed_pitch) << d.face;
        EXPECT_GE(d.em, eight_points) << d.face;
        // Every control of the window shows it.
        int controls = 0;
        for (HWND c = GetWindow(w->hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT), controls++)
            EXPECT_EQ((LRESULT)w->font, SendMessageA(c, WM_GETFONT, 0, 0)) << GetDlgCtrlID(c);
        EXPECT_GT(controls, 5);
    }
}

}  // namespace
