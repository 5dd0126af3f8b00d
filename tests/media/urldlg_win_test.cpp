// The URL entry dialog and the find box as the user sees them, and a hyperlink label's hand
// cursor.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "core/options.h"
#include "core/trace.h"
#include "core/text.h"
#include "dialogs/play_fixture.h"
#include "dialogs/services.h"
#include "media/services.h"
#include "support/beep_count.h"
#include "support/url_open_record.h"

namespace {

// Shared ground for the dialog tests. The dialog takes its starting texts from the globals
// url_dlg_mark, url_dlg_description and url_dlg_address and leaves its results there, so SetUp
// empties them. A text left by an earlier test would otherwise change the title and the fields of
// the next one.
struct UrlDialogs : ::testing::Test {
    BeepCount beeps;
    void SetUp() override
    {
        url_dlg_description[0] = url_dlg_address[0] = url_dlg_mark[0] = 0;
        trace_notes_clear();
        beeps.reset();
    }
    // Loads the globals the dialog reads when it opens, so it has to run before play_dialogs. The
    // arguments go mark, description, address.
    void fill(const char *mark, const char *description, const char *address)
    {
        buf_copy(url_dlg_mark, URL_DLG_TEXT, mark);
        buf_copy(url_dlg_description, URL_DLG_TEXT, description);
        buf_copy(url_dlg_address, URL_DLG_TEXT, address);
    }
};

// A control that does not exist also reads as disabled, because GetDlgItem then gives null.
bool enabled(HWND d, int id)
{
    return IsWindowEnabled(GetDlgItem(d, id)) != 0;
}

TEST_F(UrlDialogs, SeveralEntriesChangeOnlyTheirMark)
{
    // A mark of four characters with empty texts opens the dialog in its form for several entries,
    // titled "Mark URLs".
    fill("????", "", "");
    // Starts as true so that the check below fails if the step is never played.
    bool fields_on = true;
    std::string description;
    DialogPlay play{{{"Mark URLs", [&](HWND d) {
                          // 270 is the description, 269 the address and 271 the button that asks
                          // the browser. Joined with "or", a single enabled one is enough to fail
                          // the test.
                          fields_on = enabled(d, 270) || enabled(d, 269) || enabled(d, 271);
                          description = play_text(d, 270);
                          SetDlgItemTextA(d, 272, "!");
                          play_click(d, IDOK);
                      }}}};
    EXPECT_EQ(1, play_dialogs(play, [] { return url_dlg_edit_run(nullptr); }));
    // A dialog with another title would leave the step unplayed, and this count would show it.
    EXPECT_EQ(1u, play.done);
    EXPECT_FALSE(fields_on);
    EXPECT_EQ("(several selected)", description);
    EXPECT_STREQ("!", url_dlg_mark);
    EXPECT_EQ(0, beeps.count());
}

TEST_F(UrlDialogs, TitleFollowsTheDescriptionAndEmptyFieldsHoldTheDialog)
{
    // The description alone picks the title, since the address is empty in both cases.
    const struct {
        const char *description, *title;
    } cases[] = {{"", "Add URL"}, {"desc", "Edit URL"}};
    for (const auto &c : cases) {
        fill("?", c.description, "");
        // Neither starting value can pass the checks below, so a second step that never ran is
        // noticed.
        int focus = 0, beeps_at_first = -1;
        DialogPlay play{{{c.title, [&](HWND d) {
                              // OK with a description but no address must not close the dialog.
                              // The second step therefore waits for the same title again.
                              SetDlgItemTextA(d, 270, "Site");
                              play_click(d, IDOK);
                          }},
                         // Still open: the address is empty and has the focus.
                         {c.title, [&](HWND d) {
                              focus = GetDlgCtrlID(GetFocus());
                              beeps_at_first = beeps.count();
                              SetDlgItemTextA(d, 269, "http://s.example");
                              play_click(d, IDOK);
                          }}}};
        EXPECT_EQ(1, play_dialogs(play, [] { return url_dlg_edit_run(nullptr); })) << c.title;
        EXPECT_EQ(2u, play.done) << c.title;
        EXPECT_EQ(269, focus) << c.title;
        EXPECT_EQ(1, beeps_at_first) << c.title;
        EXPECT_STREQ("Site", url_dlg_description);
        EXPECT_STREQ("http://s.example", url_dlg_address);
        EXPECT_STREQ("?", url_dlg_mark);
        // The count runs on from case to case, so without this the second case would read 2 at its
        // first refusal.
        beeps.reset();
    }
    // Cancel leaves the texts as they were.
    fill("x", "keep", "http://k.example");
    DialogPlay play{{{"Edit URL", [](HWND d) {
                          SetDlgItemTextA(d, 270, "changed");
                          play_click(d, IDCANCEL);
                      }}}};
    EXPECT_EQ(0, play_dialogs(play, [] { return url_dlg_edit_run(nullptr); }));
    EXPECT_STREQ("keep", url_dlg_description);
}

TEST_F(UrlDialogs, BrowserPageFillsAddressAndDescriptionOrBeeps)
{
    // A full answer is a quoted address, a comma and a quoted title, and "Netscape - [Page]" is
    // cut down to "Page". With the title missing, or with no answer at all, both fields keep their
    // texts and one beep sounds.
    const struct {
        const char *answer;
        const char *address, *description;
        int beeps;
    } cases[] = {
        {"\"http://p.org/\",\"Netscape - [Page]\"", "http://p.org/", "Page", 0},
        {"\"http://p.org/\"", "old", "", 1},
        {"", "old", "", 1},
    };
    UrlOpenRecord browser;
    browser.serve_browser();
    for (const auto &c : cases) {
        browser.dde_library.answers.clear();
        // An empty answer is left out of the map, so that case tests a browser with nothing to say
        // rather than an empty reply. The zero added to the others makes the terminator part of
        // the data.
        if (c.answer[0])
            browser.dde_library.answers["0xFFFFFFFF"] = std::string(c.answer) + '\0';
        fill("?", "", "old");
        std::string address, description;
        // The title is chosen on opening and stays: the second step still finds "Add URL" although
        // the first case has filled in a description by then.
        DialogPlay play{{{"Add URL", [](HWND d) { play_click(d, 271); }},
                         {"Add URL", [&](HWND d) {
                              address = play_text(d, 269);
                              description = play_text(d, 270);
                              play_click(d, IDCANCEL);
                          }}}};
        play_dialogs(play, [] { return url_dlg_edit_run(nullptr); });
        EXPECT_EQ(c.address, address) << c.answer;
        EXPECT_EQ(c.description, description) << c.answer;
        EXPECT_EQ(c.beeps, beeps.count()) << c.answer;
        beeps.reset();
    }
    // Reading the newest record checks which topic and item were asked for, not how many requests
    // went out.
    EXPECT_EQ("WWW_GetWindowInfo 0xFFFFFFFF", UrlOpenRecord::dde().back());
    EXPECT_EQ("request 0xFFFFFFFF 1000", browser.dde_library.take("request").back());
}

TEST_F(UrlDialogs, FindBoxGivesItsTextOnlyOnOk)
{
    // A text that is not empty shows that Cancel leaves the buffer alone instead of clearing it.
    // The same buffer then goes to the OK run, which must replace "before".
    char text[URL_DLG_TEXT] = "before";
    DialogPlay cancel{{{"Find URLs", [](HWND d) {
                            SetDlgItemTextA(d, 101, "typed");
                            play_click(d, IDCANCEL);
                        }}}};
    EXPECT_EQ(0, play_dialogs(cancel, [&] { return url_dlg_find_run(nullptr, text); }));
    EXPECT_STREQ("before", text);
    DialogPlay ok{{{"Find URLs", [](HWND d) {
                        SetDlgItemTextA(d, 101, "exam");
                        play_click(d, IDOK);
                    }}}};
    EXPECT_EQ(1, play_dialogs(ok, [&] { return url_dlg_find_run(nullptr, text); }));
    EXPECT_STREQ("exam", text);
}

// A label over which the hand shows only on its text, giving back the cursor it replaced.
TEST(LinkLabel, HandOnlyOverTheTextAndTheOldCursorComesBack)
{
    // "#32770" is the system's window class for dialogs, so no dialog template is needed here.
    HWND dialog = CreateWindowExA(0, "#32770", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, dialog);
    // The label covers 10..290 by 10..50, far more than its text fills. That leaves room for a
    // point inside the control but off the text.
    HWND label = CreateWindowExA(0, "STATIC", "http://p.org/", WS_CHILD | WS_VISIBLE, 10, 10, 280, 40, dialog,
                                 (HMENU)(intptr_t)500, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, label);
    HCURSOR arrow = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    HCURSOR hand = LoadCursorA(nullptr, (LPCSTR)IDC_HAND);
    // The cursor given back is the one that was set before the hand, so the test has to start from
    // a known one.
    SetCursor(arrow);
    // The steps build on each other and must run in this order. If the second hit remembered the
    // current cursor again, it would store the hand, and the third step would not get the arrow
    // back. The points count from the dialog's corner, so 14,14 is 4 pixels inside the label.
    const struct {
        POINT at;
        int over;
        HCURSOR shown;
    } steps[] = {
        {{14, 14}, 1, hand},    // on the first letters
        {{20, 15}, 1, hand},    // still on them: the arrow stays remembered
        {{280, 45}, 0, arrow},  // in the control, right of and below its text
        {{5, 5}, 0, arrow},     // outside the control
        {{14, 14}, 1, hand},
    };
    for (const auto &s : steps) {
        EXPECT_EQ(s.over, link_static_hit(dialog, 500, &s.at)) << s.at.x << "," << s.at.y;
        EXPECT_EQ(s.shown, GetCursor()) << s.at.x << "," << s.at.y;
    }
    // The last step left the hand showing. A control that is not found counts as a miss, so this
    // call has to bring the arrow back too.
    EXPECT_EQ(0, link_static_hit(dialog, 501, &steps[0].at));  // no such control
    EXPECT_EQ(arrow, GetCursor());
    // The label is a child window and goes with the dialog.
    DestroyWindow(dialog);
}

}  // namespace
