// The address book's dialog as the user meets it: entries saved and removed from the Users
// page, a lookup's result on the Whois page and what its buttons make of it, and the
// refusals. Steps run from a timer inside the dialog's modal loop.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/ini_temp.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "core/settings_folder.h"
#include "core/textline.h"
#include "dialogs/abook.h"
#include "dialogs/highlight.h"
#include "dialogs/tabstrip.h"
#include "display/cnick.h"
#include "irc/helpers.h"
#include "display/services.h"
#include "dialogs/services.h"
#include "irc/services.h"
#include "win/window.h"
#include "play_fixture.h"
#include "support/beep_count.h"
#include "support/picker_fake.h"

namespace abook_win_tests {
namespace {

// Delivers a control's notification and returns when the dialog has handled it, so the next
// statement can read the outcome. It does not change the control itself: a selection or a text has
// to be set beforehand.
void ab_send(HWND dialog, int id, int code)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)GetDlgItem(dialog, id));
}

// Replaces a field's text as typing does, marking the field changed.
void ab_type_field(HWND dialog, int id, const char *text)
{
    // Selecting from 0 to -1 takes in the whole text, so the replacement leaves nothing of the old
    // one.
    SendDlgItemMessageA(dialog, id, EM_SETSEL, 0, -1);
    SendDlgItemMessageA(dialog, id, EM_REPLACESEL, TRUE, (LPARAM)text);
}

// Setting the text from code is not typing, so the edit notification is sent by hand. The dialog
// reacts to it by refreshing the fields and the Add and Remove buttons.
void ab_type_nick(HWND dialog, const char *nick)
{
    SetDlgItemTextA(dialog, 122, nick);
    ab_send(dialog, 122, CBN_EDITCHANGE);
}

// Returns exactly 1 or 0, because callers pack several buttons into one decimal number, one digit
// for each.
int ab_enabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) ? 1 : 0;
}

int ab_count(HWND dialog)
{
    return (int)SendDlgItemMessageA(dialog, 122, CB_GETCOUNT, 0, 0);
}

// The tab strip answers list box messages, so its current selection is the index of the page
// shown, counted from 0 for Users.
int ab_tab(HWND dialog)
{
    return (int)SendDlgItemMessageA(dialog, 101, LB_GETCURSEL, 0, 0);
}

std::string ab_tab_caption(HWND dialog)
{
    char text[BUF_NAME] = "";
    SendDlgItemMessageA(dialog, 101, LB_GETTEXT, (WPARAM)ab_tab(dialog), (LPARAM)text);
    return text;
}

// The text is copied while the clipboard is open and its memory locked. The memory belongs to the
// clipboard and is not freed here. If the clipboard cannot be opened, the odd text returned makes
// the comparison fail visibly.
std::string ab_clipboard()
{
    std::string text;
    if (!OpenClipboard(nullptr))
        return "(no clipboard)";
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
        text = (const char *)GlobalLock(h);
        GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
}

// The list's own window procedure, to which the refusing one passes other messages. There is a
// single slot, hence the limit of one list at a time.
WNDPROC ab_list_proc = nullptr;

// A list box that has no room for another line.
LRESULT CALLBACK ab_list_refusing_inserts(HWND list, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Adding is all that is refused. Reading, selecting and deleting still reach the real list, so
    // a test can see whether the old lines survived.
    if (message == LB_INSERTSTRING || message == LB_ADDSTRING)
        return LB_ERRSPACE;
    return CallWindowProcA(ab_list_proc, list, message, wparam, lparam);
}

// Makes a list of the dialog refuse new lines until the dialog closes (one list at a time).
void ab_refuse_inserts(HWND dialog, int list)
{
    HWND box = GetDlgItem(dialog, list);
    // A second call on the same list must not store the refusing procedure as the original, as it
    // would then call itself without end.
    if ((WNDPROC)GetWindowLongPtrA(box, GWLP_WNDPROC) != ab_list_refusing_inserts)
        ab_list_proc = (WNDPROC)SetWindowLongPtrA(box, GWLP_WNDPROC, (LONG_PTR)ab_list_refusing_inserts);
}

// The base of the page fixtures below. It gives each test an empty temporary folder as settings
// folder, an address-book path inside it and one connection, and run plays a test's steps against
// the real dialog.
struct AbookDialog : ::testing::Test {
    BeepCount beeps;
    IniTemp t{"abook-dialog"};
    ServerConnection *conn = nullptr;
    char saved_book[BUF_PATH], saved_folder[BUF_PATH];

    void SetUp() override
    {
        buf_copy(saved_book, settings_addrbk_file);
        buf_copy(saved_folder, settings_folder);
        buf_copy(settings_folder, t.folder.c_str());
        buf_copy(settings_addrbk_file, t.path("addrbk.ini").c_str());
        // The option holds the page the book opens on and 0 is Users. The derived fixtures set
        // their own page after this SetUp has run.
        option_set(OPT_UWHO_SWITCH, 0);
        abook_set_pending(nullptr, 0, nullptr);
        // The dialog refuses to open without a connection, so one is made, though it is not
        // connected to a server.
        conn = conn_create(nullptr);
        ASSERT_NE(nullptr, conn);
    }
    void TearDown() override
    {
        // Emptied through conn_list and not through conn, because a test may have destroyed that
        // connection or made others.
        while (conn_list)
            conn_destroy(conn_list);
        abook_set_pending(nullptr, 0, nullptr);
        option_set(OPT_UWHO_SWITCH, 0);
        buf_copy(settings_addrbk_file, saved_book);
        buf_copy(settings_folder, saved_folder);
    }
    void write_book(const char *text)
    {
        // Binary mode keeps the line ends exactly as the test wrote them, and the comparisons
        // include every CR LF.
        std::ofstream(settings_addrbk_file, std::ios::binary) << text;
    }
    // Reads the book back byte for byte. A file that is missing gives an empty string.
    std::string book()
    {
        std::ifstream in(settings_addrbk_file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    INT_PTR run(DialogPlay &play)
    {
        // The dialog runs modally in here, so the call returns once the last step has closed it.
        // play.done then tells how many steps ran, which the tests check so that a step that was
        // skipped cannot pass unnoticed.
        return play_dialogs(play, [] { return dlg_run_modal(nullptr, 30, dlg_address_book, 0); });
    }
};

// Typing a new nick offers Add; Add writes the entry at the end of the file and lists it,
// Remove takes it out again, and choosing a listed nick shows its stored fields.
TEST_F(AbookDialog, UsersPageAddsRemovesAndShowsEntries)
{
    write_book("\r\n[alice]\r\nname=Alice A\r\nnote1=first\r\n");
    std::string after_add, after_remove, alice_name, alice_notes, first_nick;
    int buttons_new = -1, buttons_listed = -1, buttons_removed = -1, count_added = -1, count_removed = -1;
    DialogPlay play{{{"Address Book", [&](HWND d) {
        // Setting the selection from code sends no notification, so CBN_SELCHANGE follows by hand.
        // Without it the fields would not be loaded.
        SendDlgItemMessageA(d, 122, CB_SETCURSEL, 0, 0);
        ab_send(d, 122, CBN_SELCHANGE);
        first_nick = play_text(d, 122);
        ab_type_nick(d, "bob");
        // A nick that is not in the book empties the fields, so alice's name is not carried over
        // to bob.
        EXPECT_EQ("", play_text(d, 126));
        // The tens digit is Add and the units digit is Remove: 10 offers only Add, 1 only Remove
        // and 0 neither.
        buttons_new = ab_enabled(d, 123) * 10 + ab_enabled(d, 124);
        SetDlgItemTextA(d, 126, "Bob B");
        SetDlgItemTextA(d, 128, "b@x");
        // The blank line in the middle has to survive. It is stored as an empty note2, which keeps
        // l3 at note3.
        SetDlgItemTextA(d, 138, "l1\r\n\r\nl3\r\n");
        ab_send(d, 123, BN_CLICKED);
        after_add = book();
        count_added = ab_count(d);
        buttons_listed = ab_enabled(d, 123) * 10 + ab_enabled(d, 124);
        // The entry has no picture, so nothing is asked and the removal is complete when the call
        // returns.
        ab_send(d, 124, BN_CLICKED);
        after_remove = book();
        count_removed = ab_count(d);
        buttons_removed = ab_enabled(d, 123) * 10 + ab_enabled(d, 124);
        // Alice is chosen again after the two rewrites, which shows that her section still reads
        // back with its name and note.
        SendDlgItemMessageA(d, 122, CB_SETCURSEL, 0, 0);
        ab_send(d, 122, CBN_SELCHANGE);
        alice_name = play_text(d, 126);
        alice_notes = play_text(d, 138);
        play_click(d, IDCANCEL);
    }}}};
    EXPECT_EQ(0, run(play));
    ASSERT_EQ(1u, play.done);
    EXPECT_EQ("alice", first_nick);
    EXPECT_EQ(10, buttons_new);
    // The rewrite drops the empty line before the first section.
    EXPECT_EQ("[alice]\r\nname=Alice A\r\nnote1=first\r\n"
              "\r\n[bob]\r\nname=Bob B\r\nemail=b@x\r\nnote1=l1\r\nnote2=\r\nnote3=l3\r\n",
              after_add);
    EXPECT_EQ(2, count_added);
    EXPECT_EQ(1, buttons_listed);
    EXPECT_EQ("[alice]\r\nname=Alice A\r\nnote1=first\r\n", after_remove);
    EXPECT_EQ(1, count_removed);
    EXPECT_EQ(0, buttons_removed);
    EXPECT_EQ("Alice A", alice_name);
    // A stored note line comes back with a line end behind it, so the single note1=first is shown
    // as a full line.
    EXPECT_EQ("first\r\n", alice_notes);
    EXPECT_EQ(0, beeps());
    // Closing must clear the global handle, since a handle that is set counts as an open page.
    EXPECT_EQ(nullptr, addrbook_hwnd);
}

// Editing a listed entry's field saves it when the field loses focus, without Add; OK saves
// the nick shown, and an empty nick makes Add beep.
TEST_F(AbookDialog, ListedEntriesSaveAsTheyAreEditedAndAddNeedsANick)
{
    write_book("\r\n[alice]\r\nname=Alice A\r\n");
    std::string after_edit;
    int beeps_empty = -1;
    DialogPlay play{{{"Address Book", [&](HWND d) {
        SendDlgItemMessageA(d, 122, CB_SETCURSEL, 0, 0);
        ab_send(d, 122, CBN_SELCHANGE);
        SetDlgItemTextA(d, 131, "http://a.example");
        // Losing focus is enough to save a listed entry. Alice is the sole section, so moving her
        // to the end leaves her in place, behind the blank line the writer puts before a section.
        ab_send(d, 131, EN_KILLFOCUS);
        after_edit = book();
        // This address is typed without a focus change afterwards, and then the nick is emptied.
        // It must not reach the file, and the final book indeed has no ipaddr.
        SetDlgItemTextA(d, 134, "10.0.0.1");
        ab_type_nick(d, "");
        ab_send(d, 123, BN_CLICKED);
        beeps_empty = beeps();
        ab_type_nick(d, "carol");
        // OK saves the nick shown even when every field is empty, so carol is stored as a bare
        // section header.
        play_click(d, IDOK);
    }}}};
    EXPECT_EQ(0, run(play));
    EXPECT_EQ("\r\n[alice]\r\nname=Alice A\r\nwebsite=http://a.example\r\n", after_edit);
    EXPECT_EQ(1, beeps_empty);
    EXPECT_EQ("[alice]\r\nname=Alice A\r\nwebsite=http://a.example\r\n\r\n[carol]\r\n", book());
}

// Focus moving through a listed entry's fields without a change saves nothing: the file keeps
// its bytes, and so the entry keeps its place; a change then saves it at the end.
TEST_F(AbookDialog, FocusLeavingUnchangedFieldsLeavesTheFile)
{
    // The notes have an empty line between two full ones, the case in which what the box holds and
    // what the file holds could most easily be taken for different.
    const std::string file = "[alice]\r\nname=Alice A\r\nnote1=first\r\nnote2=\r\nnote3=third\r\n\r\n[bob]\r\nname=Bob\r\n";
    write_book(file.c_str());
    std::string after_moves, after_change;
    DialogPlay play{{{"Address Book", [&](HWND d) {
        SendDlgItemMessageA(d, 122, CB_SETCURSEL, 0, 0);
        ab_send(d, 122, CBN_SELCHANGE);
        // The name, email, website, address and notes fields lose focus in turn, each of which
        // would save the entry if it differed from the stored one.
        for (int id : {126, 128, 131, 134, 138})
            ab_send(d, id, EN_KILLFOCUS);
        ab_send(d, 122, CBN_SETFOCUS);
        after_moves = book();
        // Now one field does differ, so the section is rewritten behind bob's, with email in its
        // fixed place between name and the notes.
        ab_type_field(d, 128, "a@x");
        ab_send(d, 128, EN_KILLFOCUS);
        after_change = book();
        play_click(d, IDCANCEL);
    }}}};
    EXPECT_EQ(0, run(play));
    EXPECT_EQ(file, after_moves);
    EXPECT_EQ("[bob]\r\nname=Bob\r\n\r\n[alice]\r\nname=Alice A\r\nemail=a@x\r\nnote1=first\r\nnote2=\r\nnote3=third\r\n",
              after_change);
}

// A finished lookup fills the Whois page; Copy all, Add (asking before an entry's fields are
// replaced, keeping its notes) and Find act on it; a server field that reads as a switch
// runs nothing.
TEST_F(AbookDialog, WhoisResultIsShownCopiedAndAddedToTheBook)
{
    // Copy all writes in the encoding of the connection's status window.
    Window status_record{};
    // A window that is not shown serves as the connection's status window. It needs a record in
    // win_list, so the record is put in front of the list that is there.
    status_record.hwnd = CreateWindowExA(0, "STATIC", "status", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    status_record.kind = 1;
    Window *saved_windows = win_list;
    status_record.next = win_list;
    win_list = &status_record;
    conn->status_window = status_record.hwnd;
    // The old entry has an address and a note that the lookup does not bring, so the outcome shows
    // which of the two is kept.
    write_book("\r\n[bob]\r\nname=Old\r\nipaddr=1.2.3.4\r\nnote1=keep\r\n");
    option_set(OPT_UWHO_SWITCH, 1);
    std::string name, address, away, status, server, clip, users_name, users_email, users_notes;
    std::string after_refused;
    int tab_after_add = -1, beeps_connect = -1, beeps_find = -1, delivered = -1;
    DialogPlay play{{{"Address Book",
                      [&](HWND d) {
                          ASSERT_EQ(1, ab_tab(d));
                          EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 151)));
                          EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 122)));
                          // Registers the lookup as a button press would, without sending anything
                          // to a server.
                          ASSERT_TRUE(abook_set_pending("bob", ABOOK_ID_WHOIS_NICK, nullptr));
                          // A result built by hand: tag 1 is the name, 2 the address, 7 the server
                          // and 6 an away text that is empty. It has no nick line, so the nick in
                          // the copied text has to come from the lookup registered above.
                          TextLine *results = list_append(nullptr, "Bob Real", 1);
                          list_append(results, "~bob@127.0.0.1", 2);
                          list_append(results, "irc.test.local", 7);
                          list_append(results, "", 6);
                          // The list is freed by the test right after the delivery, and the fields
                          // are read from the controls after that.
                          delivered = abook_whois_deliver(results);
                          list_free(&results);
                          name = play_text(d, 154);
                          address = play_text(d, 157);
                          away = play_text(d, 165);
                          status = play_text(d, 170);
                          server = play_text(d, 167);
                          ab_send(d, 163, BN_CLICKED);
                          clip = ab_clipboard();
                          // The text starts with a dash and would read as a switch of the server
                          // command, so Connect must beep and run nothing.
                          SetDlgItemTextA(d, 167, "-x irc.evil");
                          ab_send(d, 168, BN_CLICKED);
                          beeps_connect = beeps();
                          // Bob is already in the book, so Add asks first. The question has the
                          // same caption as the book, which is why the steps below all wait for
                          // "Address Book".
                          play_click(d, 155);
                      }},
                     {"Address Book",
                      [&](HWND d) {
                          // The question whether to replace bob's entry: No first.
                          after_refused = book();
                          play_click(d, IDCANCEL);
                      }},
                     {"Address Book",
                      [&](HWND d) {
                          // After the refusal the Whois page is still shown, so Add can be pressed
                          // once more. This time the question is answered with OK.
                          EXPECT_EQ(1, ab_tab(d));
                          play_click(d, 155);
                      }},
                     {"Address Book", [&](HWND d) { play_click(d, IDOK); }},
                     {"Address Book", [&](HWND d) {
                          tab_after_add = ab_tab(d);
                          users_name = play_text(d, 126);
                          users_email = play_text(d, 128);
                          users_notes = play_text(d, 138);
                          // The stored address is gone: the fields are replaced as a whole, and
                          // the notes are the exception that is carried over.
                          EXPECT_EQ("", play_text(d, 134));
                          beeps.reset();
                          // Find is tried for a nick that has no entry and has to beep. The
                          // counter was reset just before, since Connect had beeped earlier.
                          SetDlgItemTextA(d, 151, "carol");
                          ab_send(d, 158, BN_CLICKED);
                          beeps_find = beeps();
                          play_click(d, IDCANCEL);
                      }}}};
    EXPECT_EQ(0, run(play));
    // The pointer, the window list and the window are taken back in this order, so nothing refers
    // to the window when it is destroyed. The record lives on the stack and must be out of the
    // list before the test returns.
    conn->status_window = nullptr;
    win_list = saved_windows;
    DestroyWindow(status_record.hwnd);
    ASSERT_EQ(5u, play.done);
    EXPECT_EQ(1, delivered);
    EXPECT_EQ("Bob Real", name);
    EXPECT_EQ("~bob@127.0.0.1", address);
    // The away line was delivered empty and reads as None. No operator line was delivered, so the
    // status is that of a normal user.
    EXPECT_EQ("None", away);
    EXPECT_EQ("Normal user", status);
    EXPECT_EQ("irc.test.local", server);
    // Copy all takes the fields as the page shows them, so channels and idle time, which the
    // lookup did not bring, appear as None.
    EXPECT_EQ("Nick: bob\r\nName: Bob Real\r\nAddress: ~bob@127.0.0.1\r\nChannels: None\r\nIdle time: None"
              "\r\nAway info: None\r\nServer: irc.test.local\r\nStatus: Normal user",
              clip);
    EXPECT_EQ(1, beeps_connect);
    // This copy was read while the question was still up, so it shows that asking alone changes
    // nothing in the file.
    EXPECT_EQ("\r\n[bob]\r\nname=Old\r\nipaddr=1.2.3.4\r\nnote1=keep\r\n", after_refused);
    EXPECT_EQ(0, tab_after_add);
    EXPECT_EQ("Bob Real", users_name);
    EXPECT_EQ("~bob@127.0.0.1", users_email);
    EXPECT_EQ("keep\r\n", users_notes);
    EXPECT_EQ("\r\n[bob]\r\nname=Bob Real\r\nemail=~bob@127.0.0.1\r\nnote1=keep\r\n", book());
    EXPECT_EQ(1, beeps_find);
    // The book was closed on the Users page and has stored that page as the one to open on next,
    // in place of the Whois page it started with.
    EXPECT_EQ(0, option_get(OPT_UWHO_SWITCH));
}

// A 1x1 24-bit picture file.
void ab_write_bmp(const std::string &path)
{
    unsigned char bmp[58] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                             1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0};
    bmp[54] = 0x20;
    bmp[55] = 0x40;
    bmp[56] = 0x80;
    // Binary mode, so that no byte is altered on its way to the file.
    std::ofstream(path, std::ios::binary).write((const char *)bmp, sizeof bmp);
}

// A picture chosen in the picture area is stored with the entry (inside the settings folder
// as a relative path) and hides the area's invitation; one that does not decode is forgotten
// with a message; a right click takes the picture away again.
TEST_F(AbookDialog, PictureIsChosenStoredShownAndTakenAway)
{
    // Both files lie in the settings folder, which is why the good one can be stored by its bare
    // name.
    const std::string good = t.path("face.bmp"), bad = t.path("junk.bmp");
    ab_write_bmp(good);
    std::ofstream(bad, std::ios::binary) << "not a picture";
    write_book("[bob]\r\nname=Bob B\r\n");
    // No file dialog appears: the fake picker answers the next choice with this path.
    picker_fake_answer(1, good.c_str());
    std::string with_picture, without_picture;
    HWND book_window = nullptr, message_window = nullptr;
    int area_with = -1, area_without = -1;
    DialogPlay play{{{"Address Book",
                      [&](HWND d) {
                          // The handle is kept because the later message has the same caption, and
                          // only the handle can tell the two windows apart.
                          book_window = d;
                          SendDlgItemMessageA(d, 122, CB_SETCURSEL, 0, 0);
                          ab_send(d, 122, CBN_SELCHANGE);
                          EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 139)));
                          // The choice posts Add instead of running it, so the file is looked at
                          // in the next step and not here.
                          ab_send(d, 139, STN_CLICKED);
                      }},
                     {"Address Book",
                      [&](HWND d) {
                          // Add, posted by the choice, has run.
                          with_picture = book();
                          // Painting that is still pending is done before the area's visibility is
                          // read.
                          UpdateWindow(d);
                          area_with = IsWindowVisible(GetDlgItem(d, 139)) ? 1 : 0;
                          // The right click goes to the dialog, as the area is hidden while a
                          // picture is shown. Its rectangle comes in screen coordinates and is
                          // mapped to the dialog's, and five pixels in from the corner is well
                          // inside.
                          RECT r = {};
                          GetWindowRect(GetDlgItem(d, 139), &r);
                          MapWindowPoints(nullptr, d, (POINT *)&r, 2);
                          PostMessageA(d, WM_RBUTTONUP, 0, MAKELPARAM(r.left + 5, r.top + 5));
                      }},
                     {"Address Book",
                      [&](HWND d) {
                          without_picture = book();
                          UpdateWindow(d);
                          area_without = IsWindowVisible(GetDlgItem(d, 139)) ? 1 : 0;
                          // From here on the picker answers with the file that is no picture.
                          picker_fake_answer(1, bad.c_str());
                          // Posted and not sent, so that this step can end before the message
                          // opens. The next step has to answer that message.
                          PostMessageA(d, WM_COMMAND, MAKEWPARAM(139, STN_CLICKED), (LPARAM)GetDlgItem(d, 139));
                      }},
                     {"Address Book",
                      [&](HWND d) {
                          // The message that the picture is not recognised.
                          message_window = d;
                          play_click(d, IDOK);
                      }},
                     {"Address Book", [&](HWND d) { play_click(d, IDCANCEL); }}}};
    EXPECT_EQ(0, run(play));
    ASSERT_EQ(5u, play.done);
    EXPECT_EQ("\r\n[bob]\r\nname=Bob B\r\npicture=face.bmp\r\n", with_picture);
    EXPECT_EQ(0, area_with);
    EXPECT_EQ("\r\n[bob]\r\nname=Bob B\r\n", without_picture);
    EXPECT_EQ(1, area_without);
    // Two windows with one caption: if the handles were equal, the step would have met the book
    // and no message would have been shown.
    EXPECT_NE(book_window, message_window);
    // The failed choice leaves the file as it was after the picture had been taken away.
    EXPECT_EQ("\r\n[bob]\r\nname=Bob B\r\n", book());
}

// The pixels of a control's rectangle as the dialog shows them now.
std::vector<COLORREF> ab_pixels_under(HWND dialog, int id)
{
    // A control has its rectangle even while it is hidden, so the same part of the dialog can be
    // read on whichever tab is in front.
    RECT r = {};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, (POINT *)&r, 2);
    std::vector<COLORREF> out;
    HDC dc = GetDC(dialog);
    // Row by row from the top left, so two readings of the same rectangle can be compared as whole
    // vectors.
    for (int y = r.top; y < r.bottom; y++)
        for (int x = r.left; x < r.right; x++)
            out.push_back(GetPixel(dc, x, y));
    ReleaseDC(dialog, dc);
    return out;
}

// The Users page's picture area ("Click here to choose a picture") belongs to that page
// alone: on every other tab it is hidden, and nothing of it shows through that tab's controls.
TEST_F(AbookDialog, PictureAreaShowsOnlyOnTheUsersPage)
{
    write_book("[bob]\r\nname=Bob B\r\n");
    // One value for each look at the area, in order: at opening, on tabs 1 to 5, and back on
    // Users.
    std::vector<int> shown;
    std::vector<int> differing;
    DialogPlay play{{{"Address Book", [&](HWND d) {
        shown.push_back(IsWindowVisible(GetDlgItem(d, 139)) ? 1 : 0);
        for (int tab = 1; tab < 6; tab++) {
            // Each tab is reached from the Users page, as the user leaves it.
            tabstrip_set_selection(GetDlgItem(d, 101), 0);
            UpdateWindow(d);
            tabstrip_set_selection(GetDlgItem(d, 101), tab);
            UpdateWindow(d);
            shown.push_back(IsWindowVisible(GetDlgItem(d, 139)) ? 1 : 0);
            // The tab as shown, and again with the area surely hidden: the same pixels.
            const std::vector<COLORREF> before = ab_pixels_under(d, 139);
            // Hides the area for certain and redraws everything at once. If the pixels change,
            // something of the area had been showing through the tab's controls.
            ShowWindow(GetDlgItem(d, 139), SW_HIDE);
            RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            if (before != ab_pixels_under(d, 139))
                differing.push_back(tab);
        }
        tabstrip_set_selection(GetDlgItem(d, 101), 0);
        UpdateWindow(d);
        shown.push_back(IsWindowVisible(GetDlgItem(d, 139)) ? 1 : 0);
        play_click(d, IDCANCEL);
    }}}};
    EXPECT_EQ(0, run(play));
    EXPECT_EQ((std::vector<int>{1, 0, 0, 0, 0, 0, 1}), shown);
    // Collecting the tabs that differ, in place of a check inside the loop, names all the faulty
    // ones in one failure.
    EXPECT_EQ(std::vector<int>{}, differing);
}

// Removing an entry whose picture exists asks first: Yes sends the picture to the recycle
// bin, No keeps it; the entry goes either way.
TEST_F(AbookDialog, RemoveAsksBeforeThePictureGoesToTheRecycleBin)
{
    const std::string face = t.path("face.bmp");
    // No comes first, then Yes. Each round writes the picture and the book anew, because both
    // rounds remove the entry and the second one the file as well.
    for (const int yes : {0, 1}) {
        ab_write_bmp(face);
        write_book("[bob]\r\nname=Bob B\r\npicture=face.bmp\r\n");
        std::string after;
        int listed = -1;
        DialogPlay play{{{"Address Book",
                          [&](HWND d) {
                              SendDlgItemMessageA(d, 122, CB_SETCURSEL, 0, 0);
                              ab_send(d, 122, CBN_SELCHANGE);
                              play_click(d, 124);
                          }},
                         {"Confirm Delete", [&](HWND d) { play_click(d, yes ? IDOK : IDCANCEL); }},
                         {"Address Book", [&](HWND d) {
                              // Read after the question has been answered and the book is in front
                              // again, so the removal has finished.
                              after = book();
                              listed = ab_count(d);
                              play_click(d, IDCANCEL);
                          }}}};
        EXPECT_EQ(0, run(play));
        ASSERT_EQ(3u, play.done) << yes;
        EXPECT_EQ("", after) << yes;
        EXPECT_EQ(0, listed) << yes;
        // The entry is gone in both rounds. The answer decides about the picture file and nothing
        // else.
        EXPECT_EQ(yes ? 0 : 1, file_exists(face.c_str(), 1)) << yes;
    }
}

// Has the form of fopen and fails as fopen does, with a null file, so it can take the place of
// abook_open_book.
FILE *ab_refusing_open(const char *, const char *)
{
    return nullptr;
}

// A book that cannot be read once the dialog is open is not written over by Add or Remove:
// each says so, naming the book, which keeps every entry, and the entry stays listed. A save
// as the focus leaves a field only signals (a notice would take the focus and save again).
TEST_F(AbookDialog, ABookThatCannotBeReadIsLeftAndTheUserIsTold)
{
    const std::string old = "[alice]\r\nname=Alice A\r\n";
    write_book(old.c_str());
    std::string said_add, said_remove;
    int listed = -1, beeps_before = -1, beeps_after = -1;
    DialogPlay play{{{"Address Book",
                      [&](HWND d) {
                          // Set once the dialog is open: alice has been read and listed by then,
                          // and it is the later reading before a write that fails.
                          abook_open_book = ab_refusing_open;
                          ab_type_nick(d, "bob");
                          SetDlgItemTextA(d, 126, "Bob B");
                          play_click(d, 123);
                      }},
                     {"Address Book",
                      [&](HWND d) {
                          // Control 180 of the message holds its text. Add must give a reason here
                          // and not just a beep.
                          said_add = play_text(d, 180);
                          play_click(d, IDOK);
                      }},
                     {"Address Book",
                      [&](HWND d) {
                          SendDlgItemMessageA(d, 122, CB_SETCURSEL, 0, 0);
                          ab_send(d, 122, CBN_SELCHANGE);
                          play_click(d, 124);
                      }},
                     {"Address Book",
                      [&](HWND d) {
                          said_remove = play_text(d, 180);
                          play_click(d, IDOK);
                      }},
                     {"Address Book", [&](HWND d) {
                          // The refused removal must leave alice in the list, and bob, whose Add
                          // was refused, must not be there.
                          listed = ab_count(d);
                          SetDlgItemTextA(d, 126, "Alice B");
                          beeps_before = beeps();
                          // Sent while the book still cannot be read. No further step is waiting
                          // for a message, so a notice here would hold up the test.
                          ab_send(d, 126, EN_KILLFOCUS);
                          beeps_after = beeps();
                          play_click(d, IDCANCEL);
                      }}}};
    EXPECT_EQ(0, run(play));
    // Put back before the first assertion that can leave the test, so a failure does not pass the
    // refusing function on to the tests that follow.
    abook_open_book = ini_os_fopen;
    ASSERT_EQ(5u, play.done);
    const std::string want = "The address book " + std::string(settings_addrbk_file) + " cannot be read.";
    // The message has to begin with this sentence. What comes after it is left open.
    EXPECT_EQ(0u, said_add.find(want)) << said_add;
    EXPECT_EQ(0u, said_remove.find(want)) << said_remove;
    EXPECT_EQ(1, listed);
    // Counted as a difference, because Add and Remove may have signalled as well when they were
    // refused.
    EXPECT_EQ(1, beeps_after - beeps_before);
    EXPECT_EQ(old, book());
}

// No connection: the error signal and no dialog. A Whois press while not connected says so
// in the nick box and beeps.
TEST_F(AbookDialog, NoConnectionRefusesAndNotConnectedIsShown)
{
    while (conn_list)
        conn_destroy(conn_list);
    // The step is there to close the book should it open after all, as the modal loop would
    // otherwise wait for an answer. It is expected not to run.
    DialogPlay none{{{"Address Book", [&](HWND d) { play_click(d, IDCANCEL); }}}};
    EXPECT_EQ(0, run(none));
    EXPECT_EQ(0u, none.done);
    EXPECT_EQ(1, beeps());

    conn = conn_create(nullptr);
    ASSERT_NE(nullptr, conn);
    beeps.reset();
    std::string shown;
    DialogPlay play{{{"Address Book", [&](HWND d) {
        ab_type_nick(d, "bob");
        // The new connection is not up, so the Users page's Whois button cannot send. The reason
        // appears in the nick box of the Whois page, 151.
        ab_send(d, 136, BN_CLICKED);
        shown = play_text(d, 151);
        play_click(d, IDCANCEL);
    }}}};
    EXPECT_EQ(0, run(play));
    EXPECT_EQ("Not connected to a server", shown);
    EXPECT_EQ(1, beeps());
}

// The Highlight page: its lines are the rules' words and values; the rules and [highlight]
// change only at OK. The main settings file is a temporary one, and the rules are the test's.
struct AbookHighlight : AbookDialog {
    // The old rule list and the switch are taken when the fixture is constructed, before SetUp
    // changes either of them.
    HighlightEntry *saved_rules = highlight_list;
    char saved_main[BUF_PATH];
    int saved_on = option_get(OPT_HIGHLIGHT_ON);
    void SetUp() override
    {
        AbookDialog::SetUp();
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_main_file, t.path("quib.ini").c_str());
        // The cached settings files are dropped after the name has changed, so nothing read
        // earlier is taken for the contents of the temporary file.
        ini_cache_drop_all();
        // Set to null and not freed: the former rules stay alive behind saved_rules and are put
        // back at the end.
        highlight_list = nullptr;
        // Four rules whose words are the seventh field. The first one has values of its own in
        // other fields too, which lets a test see whether a replacement takes any of them over.
        for (const char *value : {"5,1,1,5,\"beep\",\"\",\"hello,help\",0,0,0,3", "0,0,0,0,\"\",\"\",\"foo\",0,0,0,3",
                                  "0,0,0,0,\"\",\"\",\"bar\",0,0,0,3", "0,0,0,0,\"\",\"\",\"baz\",0,0,0,3"})
            ASSERT_TRUE(highlight_parse_entry(value));
        option_set(OPT_HIGHLIGHT_ON, 0);
        // Page 5 is Highlight.
        option_set(OPT_UWHO_SWITCH, 5);
    }
    void TearDown() override
    {
        // The test's rules are freed before the saved ones return. In the other order the saved
        // rules would be the ones freed.
        highlight_free_all();
        highlight_list = saved_rules;
        option_set(OPT_HIGHLIGHT_ON, saved_on);
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_main);
        AbookDialog::TearDown();
    }
    static std::vector<std::string> lines(HWND d)
    {
        std::vector<std::string> out;
        char text[BUF_LINE];
        for (int i = 0, n = (int)SendDlgItemMessageA(d, 246, LB_GETCOUNT, 0, 0); i < n; i++) {
            SendDlgItemMessageA(d, 246, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
            // The words are the part before the first tab. A line without a tab is taken whole.
            std::string line = text;
            out.push_back(line.substr(0, line.find('\t')));
        }
        return out;
    }
    // The list takes several selections, so the old ones are cleared first. The caret is set
    // separately because Remove goes by it when it picks the line to select next. These messages
    // do not notify the dialog, so the change is sent by hand.
    static void select(HWND d, std::initializer_list<int> items, int caret)
    {
        SendDlgItemMessageA(d, 246, LB_SETSEL, FALSE, -1);
        for (int i : items)
            SendDlgItemMessageA(d, 246, LB_SETSEL, TRUE, i);
        SendDlgItemMessageA(d, 246, LB_SETCARETINDEX, (WPARAM)caret, 0);
        ab_send(d, 246, LBN_SELCHANGE);
    }
    static std::vector<int> selected(HWND d)
    {
        int items[16];
        const int n = (int)SendDlgItemMessageA(d, 246, LB_GETSELITEMS, 16, (LPARAM)items);
        // The message gives a negative value on failure, which counts as nothing selected here.
        return std::vector<int>(items, items + (n > 0 ? n : 0));
    }
    // Four digits for Add, Edit, Remove and Down, in that order. 1111 has all of them enabled and
    // 1010 only Add and Remove. Up is not part of the number.
    static int buttons(HWND d)
    {
        return ab_enabled(d, 247) * 1000 + ab_enabled(d, 248) * 100 + ab_enabled(d, 249) * 10 + ab_enabled(d, 251);
    }
    // The rules in force, written as text. Compared with lines, they show whether a change on the
    // page has been applied yet.
    std::vector<std::string> rules()
    {
        std::vector<std::string> out;
        for (HighlightEntry *r = highlight_list; r; r = r->next) {
            char value[BUF_LINE];
            highlight_format_entry(r, value, sizeof value, 0);
            out.push_back(value);
        }
        return out;
    }
};

// Lines move, are removed (the nearest line at or above the caret stays selected) and a new
// rule for the same words (without case) replaces the old line; OK rebuilds the rules,
// writes [highlight] and the enable switch, and the book remembers the page it showed.
TEST_F(AbookHighlight, PageEditsTheRulesAndOkSavesThem)
{
    std::vector<std::string> first, moved, after_remove, after_add;
    std::vector<int> sel_first, sel_after_remove, sel_after_add;
    std::string tab;
    int buttons_one = -1, buttons_two = -1;
    DialogPlay play{{{"Address Book",
                      [&](HWND d) {
                          tab = ab_tab_caption(d);
                          EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 246)));
                          EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 122)));
                          first = lines(d);
                          sel_first = selected(d);
                          buttons_one = buttons(d);
                          select(d, {2}, 2);
                          ab_send(d, 250, BN_CLICKED);  // bar up
                          ab_send(d, 251, BN_CLICKED);  // and down again
                          ab_send(d, 251, BN_CLICKED);  // below baz
                          // The selection travels with the line, so all three presses move bar: to
                          // place 1, back to 2 and on to 3, behind baz.
                          moved = lines(d);
                          // Takes foo and baz. With two lines selected there is no single one to
                          // edit or move, so those buttons go grey.
                          select(d, {1, 2}, 2);
                          buttons_two = buttons(d);
                          ab_send(d, 249, BN_CLICKED);
                          after_remove = lines(d);
                          sel_after_remove = selected(d);
                          play_check(d, 245, true);
                          play_click(d, 247);
                      }},
                     {"Add Highlight",
                      [&](HWND d) {
                          // The same words as the first rule but for case. The old line has to go,
                          // and the new one comes at the end and is selected.
                          SetDlgItemTextA(d, 101, "HELLO,Help");
                          play_click(d, IDOK);
                      }},
                     {"Address Book", [&](HWND d) {
                          after_add = lines(d);
                          sel_after_add = selected(d);
                          EXPECT_EQ(rules().size(), 4u);  // nothing applied yet
                          play_click(d, IDOK);
                      }}}};
    EXPECT_EQ(0, run(play));
    ASSERT_EQ(3u, play.done);
    EXPECT_EQ("Highlight", tab);
    EXPECT_EQ((std::vector<std::string>{"hello,help", "foo", "bar", "baz"}), first);
    EXPECT_EQ((std::vector<int>{0}), sel_first);
    EXPECT_EQ(1111, buttons_one);
    EXPECT_EQ((std::vector<std::string>{"hello,help", "foo", "baz", "bar"}), moved);
    EXPECT_EQ(1010, buttons_two);
    EXPECT_EQ((std::vector<std::string>{"hello,help", "bar"}), after_remove);
    EXPECT_EQ((std::vector<int>{0}), sel_after_remove);
    EXPECT_EQ((std::vector<std::string>{"bar", "HELLO,Help"}), after_add);
    EXPECT_EQ((std::vector<int>{1}), sel_after_add);
    // The new rule takes over nothing from the one it replaced: the sound and the leading values
    // of the old hello,help rule are gone.
    EXPECT_EQ((std::vector<std::string>{"0,0,0,0,\"\",\"\",\"bar\",0,0,0,3", "0,0,0,0,\"\",\"\",\"HELLO,Help\",0,0,0,3"}),
              rules());
    EXPECT_EQ(1, option_get(OPT_HIGHLIGHT_ON));
    EXPECT_EQ(5, option_get(OPT_UWHO_SWITCH));
    // Writes to settings files are cached, so they are flushed before the file itself is read.
    ini_flush_all();
    std::string ini = t.read("quib.ini");
    // Cuts out the section alone, so that an n0 or n2 of another section cannot decide the checks.
    // If it is the last one, the rest of the file is taken.
    ini = ini.substr(ini.find("[highlight]"));
    ini = ini.substr(0, ini.find("\r\n[", 1));
    EXPECT_NE(std::string::npos, ini.find("n0=0,0,0,0,\"\",\"\",\"bar\",0,0,0,3")) << ini;
    EXPECT_NE(std::string::npos, ini.find("n1=0,0,0,0,\"\",\"\",\"HELLO,Help\",0,0,0,3")) << ini;
    // Two rules are left, n0 and n1. An n2 would be a leftover of the four there were.
    EXPECT_EQ(std::string::npos, ini.find("n2=")) << ini;
}

// Edit puts the new line in the old one's place; a double click opens the editor; Cancel of
// the book leaves the rules and the settings file as they were.
TEST_F(AbookHighlight, EditReplacesInPlaceAndCancelKeepsTheRules)
{
    const std::vector<std::string> before = rules();
    std::vector<std::string> after_edit;
    std::string words_shown;
    DialogPlay play{{{"Address Book",
                      [&](HWND d) {
                          select(d, {1}, 1);
                          // The double click alone opens the editor, without the Edit button.
                          ab_send(d, 246, LBN_DBLCLK);
                      }},
                     {"Edit Highlight",
                      [&](HWND d) {
                          words_shown = play_text(d, 101);
                          SetDlgItemTextA(d, 101, "food");
                          play_click(d, IDOK);
                      }},
                     {"Address Book", [&](HWND d) {
                          // The new words stand at index 1, where foo was. Unlike Add, Edit does
                          // not put its line at the end.
                          after_edit = lines(d);
                          // The switch is changed too, so that Cancel has both a line and an
                          // option to throw away.
                          play_check(d, 245, true);
                          play_click(d, IDCANCEL);
                      }}}};
    EXPECT_EQ(0, run(play));
    ASSERT_EQ(3u, play.done);
    EXPECT_EQ("foo", words_shown);
    EXPECT_EQ((std::vector<std::string>{"hello,help", "food", "bar", "baz"}), after_edit);
    EXPECT_EQ(before, rules());
    EXPECT_EQ(0, option_get(OPT_HIGHLIGHT_ON));
    ini_flush_all();
    // The section must not exist at all, since the temporary file started without one and Cancel
    // writes none.
    EXPECT_EQ(std::string::npos, t.read("quib.ini").find("[highlight]"));
}

// A list that cannot take another line: an edited rule keeps its old line and a new one is
// not added, each with the error signal.
TEST_F(AbookHighlight, LinesTheListRefusesBeepAndKeepTheOldLines)
{
    std::vector<std::string> before, after_edit, after_add;
    int beeps_edit = -1, beeps_add = -1;
    DialogPlay play{{{"Address Book",
                      [&](HWND d) {
                          before = lines(d);
                          // Done after the four lines are in. They stay, and whatever the page
                          // tries to add from here on is refused.
                          ab_refuse_inserts(d, 246);
                          select(d, {1}, 1);
                          beeps.reset();
                          play_click(d, 248);
                      }},
                     {"Edit Highlight",
                      [&](HWND d) {
                          SetDlgItemTextA(d, 101, "food");
                          play_click(d, IDOK);
                      }},
                     {"Address Book",
                      [&](HWND d) {
                          beeps_edit = beeps();
                          after_edit = lines(d);
                          // Reset between the two attempts, so that each has to signal on its own.
                          beeps.reset();
                          play_click(d, 247);
                      }},
                     {"Add Highlight",
                      [&](HWND d) {
                          SetDlgItemTextA(d, 101, "zed");
                          play_click(d, IDOK);
                      }},
                     {"Address Book", [&](HWND d) {
                          beeps_add = beeps();
                          after_add = lines(d);
                          play_click(d, IDCANCEL);
                      }}}};
    EXPECT_EQ(0, run(play));
    ASSERT_EQ(5u, play.done);
    EXPECT_EQ((std::vector<std::string>{"hello,help", "foo", "bar", "baz"}), before);
    EXPECT_EQ(1, beeps_edit);
    EXPECT_EQ(before, after_edit);
    EXPECT_EQ(1, beeps_add);
    // The whole list is compared, so a line that was lost, moved or changed would show.
    EXPECT_EQ(before, after_add);
}

// The Nick colours page edits the rule texts; the rules and [cnicks] change only at OK.
struct AbookNickColours : AbookDialog {
    CnickRule *saved_rules = cnick_rules;
    char saved_main[BUF_PATH];
    int saved_on = option_get(OPT_CNICK_ON);
    void SetUp() override
    {
        AbookDialog::SetUp();
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_main_file, t.path("quib.ini").c_str());
        ini_cache_drop_all();
        cnick_rules = nullptr;
        // In a rule's text the nick mask comes first and the colour second: bob in colour 4, and a
        // rule without a mask in colour 2.
        for (const char *text : {"bob,4,,,0,0,0,0,0", ",2,,,1,1,0,0,0"})
            ASSERT_TRUE(cnick_parse(cnick_new(), text));
        // The Add dialog offers the connection's prefix symbols, so they are set to a known text.
        buf_copy(conn->prefix_symbols, "~&@%+");
        option_set(OPT_CNICK_ON, 0);
        option_set(OPT_UWHO_SWITCH, 4);
        // Cleared because OK raises this flag when the rules have changed, and the tests check
        // whether it did.
        nicklist_recolour_pending = 0;
    }
    void TearDown() override
    {
        cnick_free_all();
        cnick_rules = saved_rules;
        option_set(OPT_CNICK_ON, saved_on);
        nicklist_recolour_pending = 0;
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_main);
        AbookDialog::TearDown();
    }
    // Gives each line as its text, a slash and its item value. The value holds the rule's colour,
    // so "bob,4,,,0,0,0,0,0/4" shows that the two agree.
    static std::vector<std::string> lines(HWND d)
    {
        std::vector<std::string> out;
        char text[BUF_LINE];
        for (int i = 0, n = (int)SendDlgItemMessageA(d, 225, LB_GETCOUNT, 0, 0); i < n; i++) {
            SendDlgItemMessageA(d, 225, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
            out.push_back(std::string(text) + "/" +
                          std::to_string((int)SendDlgItemMessageA(d, 225, LB_GETITEMDATA, (WPARAM)i, 0)));
        }
        return out;
    }
    std::vector<std::string> rules()
    {
        std::vector<std::string> out;
        for (CnickRule *r = cnick_rules; r; r = r->next) {
            char text[BUF_LINE];
            cnick_format(r, text, sizeof text);
            out.push_back(text);
        }
        return out;
    }
};

// Sets the box and then sends the click, so that the dialog's own handling runs. That handling is
// what clears a box that excludes this one.
void ab_click_check(HWND dialog, int id, bool on)
{
    play_check(dialog, id, on);
    ab_send(dialog, id, BN_CLICKED);
}

// A new rule offers the prefix symbols unchecked; modes and any mode exclude each other; a
// rule with no criterion gets both mode switches; editing a box sets or clears its switch; OK
// writes the rules, [cnicks] and the switch, and asks for the nick lists to be recoloured.
TEST_F(AbookNickColours, PageAddsAndEditsRulesAndOkSavesThem)
{
    std::vector<std::string> first, after_add, after_edit;
    std::string offered, shown_mask;
    std::string tab;
    int offered_checked = -1, any_after_modes = -1, modes_after_any = -1, colour_item = -1;
    int mask_checked = -1, mask_cleared = -1, mask_typed = -1;
    DialogPlay play{{{"Address Book",
                      [&](HWND d) {
                          tab = ab_tab_caption(d);
                          EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 225)));
                          first = lines(d);
                          play_click(d, 226);
                      }},
                     {"Add Nick Colour",
                      [&](HWND d) {
                          // What the connection has is offered as text in 106, while the box in
                          // front of it, 105, stays unchecked until the user wants it.
                          offered = play_text(d, 106);
                          offered_checked = play_checked(d, 105);
                          // Any mode goes on, then modes, which must clear any mode. Then any mode
                          // goes on again, which must clear modes. At the end any mode is taken
                          // off, so the rule has no criterion when OK is pressed.
                          ab_click_check(d, 109, true);
                          ab_click_check(d, 105, true);
                          any_after_modes = play_checked(d, 109);
                          ab_click_check(d, 109, true);
                          modes_after_any = play_checked(d, 105);
                          ab_click_check(d, 109, false);
                          // Item 5 is colour 4, as the list of colours runs one ahead of the
                          // colour numbers. The edit step below reads the same pair the other way
                          // round.
                          SendDlgItemMessageA(d, 101, CB_SETCURSEL, 5, 0);
                          play_click(d, IDOK);
                      }},
                     {"Address Book",
                      [&](HWND d) {
                          after_add = lines(d);
                          SendDlgItemMessageA(d, 225, LB_SETSEL, FALSE, -1);
                          SendDlgItemMessageA(d, 225, LB_SETSEL, TRUE, 0);
                          ab_send(d, 225, LBN_SELCHANGE);
                          play_click(d, 227);
                      }},
                     {"Edit Nick Colour",
                      [&](HWND d) {
                          shown_mask = play_text(d, 104);
                          mask_checked = play_checked(d, 103);
                          colour_item = (int)SendDlgItemMessageA(d, 101, CB_GETCURSEL, 0, 0);
                          // An edit box reports a change for a text set from code as well, so
                          // nothing is sent by hand. The empty mask has to clear its box, and the
                          // next text has to set it again.
                          SetDlgItemTextA(d, 104, "");
                          mask_cleared = play_checked(d, 103);
                          SetDlgItemTextA(d, 104, "carol");
                          mask_typed = play_checked(d, 103);
                          play_click(d, IDOK);
                      }},
                     {"Address Book", [&](HWND d) {
                          after_edit = lines(d);
                          EXPECT_EQ(2u, rules().size());  // nothing applied yet
                          play_check(d, 231, true);
                          play_click(d, IDOK);
                      }}}};
    EXPECT_EQ(0, run(play));
    ASSERT_EQ(5u, play.done);
    EXPECT_EQ("Nick Colours", tab);
    EXPECT_EQ((std::vector<std::string>{"bob,4,,,0,0,0,0,0/4", ",2,,,1,1,0,0,0/2"}), first);
    EXPECT_EQ("~&@%+", offered);
    EXPECT_EQ(0, offered_checked);
    EXPECT_EQ(0, any_after_modes);
    EXPECT_EQ(0, modes_after_any);
    // The rule without a criterion has been given both mode switches, the two ones in its text, so
    // it applies whatever mode a nick has.
    EXPECT_EQ((std::vector<std::string>{"bob,4,,,0,0,0,0,0/4", ",2,,,1,1,0,0,0/2", ",4,,,1,1,0,0,0/4"}), after_add);
    EXPECT_EQ("bob", shown_mask);
    EXPECT_EQ(1, mask_checked);
    EXPECT_EQ(5, colour_item);
    EXPECT_EQ(0, mask_cleared);
    EXPECT_EQ(1, mask_typed);
    EXPECT_EQ((std::vector<std::string>{"carol,4,,,0,0,0,0,0/4", ",2,,,1,1,0,0,0/2", ",4,,,1,1,0,0,0/4"}), after_edit);
    // The same three rules as on the page, in the same order and now in force.
    EXPECT_EQ((std::vector<std::string>{"carol,4,,,0,0,0,0,0", ",2,,,1,1,0,0,0", ",4,,,1,1,0,0,0"}), rules());
    EXPECT_EQ(1, option_get(OPT_CNICK_ON));
    // OK does not recolour the nick lists itself but leaves the request in this flag.
    EXPECT_EQ(1, nicklist_recolour_pending);
    EXPECT_EQ(4, option_get(OPT_UWHO_SWITCH));
    ini_flush_all();
    const std::string ini = t.read("quib.ini");
    // One string checks the numbering, the order and the line ends together.
    EXPECT_NE(std::string::npos, ini.find("[cnicks]\r\nn0=carol,4,,,0,0,0,0,0\r\nn1=,2,,,1,1,0,0,0\r\nn2=,4,,,1,1,0,0,0\r\n"))
        << ini;
}

// An edit the list cannot take keeps the old rule: the error signal sounds, the old line
// stays selected in its place, and OK leaves the rules and [cnicks] as they were.
TEST_F(AbookNickColours, EditTheListRefusesKeepsTheOldRule)
{
    std::vector<std::string> after_edit;
    int selected = -1, beeped = -1;
    DialogPlay play{{{"Address Book",
                      [&](HWND d) {
                          ab_refuse_inserts(d, 225);
                          SendDlgItemMessageA(d, 225, LB_SETSEL, FALSE, -1);
                          SendDlgItemMessageA(d, 225, LB_SETSEL, TRUE, 0);
                          ab_send(d, 225, LBN_SELCHANGE);
                          beeps.reset();
                          play_click(d, 227);
                      }},
                     {"Edit Nick Colour",
                      [&](HWND d) {
                          // Typing a mask would change the rule, but the line for it cannot be
                          // added, so the old line must not have been given up by then.
                          SetDlgItemTextA(d, 104, "carol");
                          play_click(d, IDOK);
                      }},
                     {"Address Book", [&](HWND d) {
                          beeped = beeps();
                          after_edit = lines(d);
                          selected = (int)SendDlgItemMessageA(d, 225, LB_GETSEL, 0, 0);
                          // OK and not Cancel: the refused edit must not count as a change that
                          // rebuilds the rules or writes the section.
                          play_click(d, IDOK);
                      }}}};
    EXPECT_EQ(0, run(play));
    ASSERT_EQ(3u, play.done);
    EXPECT_EQ(1, beeped);
    EXPECT_EQ((std::vector<std::string>{"bob,4,,,0,0,0,0,0/4", ",2,,,1,1,0,0,0/2"}), after_edit);
    // The message gives a positive value for a selected line, 0 for one that is not and a negative
    // one on failure.
    EXPECT_GT(selected, 0);
    EXPECT_EQ((std::vector<std::string>{"bob,4,,,0,0,0,0,0", ",2,,,1,1,0,0,0"}), rules());
    ini_flush_all();
    EXPECT_EQ(std::string::npos, t.read("quib.ini").find("[cnicks]")) << t.read("quib.ini");
}

// OK without a change to the lines stores the switch but neither rebuilds the rules nor
// writes [cnicks] nor recolours the nick lists.
TEST_F(AbookNickColours, UnchangedOkStoresOnlyTheSwitch)
{
    // The address of the first rule is kept. Comparing it afterwards can show rules that were
    // built anew even if their texts came out the same.
    const CnickRule *first = cnick_rules;
    DialogPlay play{{{"Address Book", [&](HWND d) {
        // Selecting a line is not an edit, so OK must not take it for one.
        SendDlgItemMessageA(d, 225, LB_SETSEL, TRUE, 1);
        ab_send(d, 225, LBN_SELCHANGE);
        play_check(d, 231, true);
        play_click(d, IDOK);
    }}}};
    EXPECT_EQ(0, run(play));
    EXPECT_EQ(first, cnick_rules);
    EXPECT_EQ((std::vector<std::string>{"bob,4,,,0,0,0,0,0", ",2,,,1,1,0,0,0"}), rules());
    EXPECT_EQ(1, option_get(OPT_CNICK_ON));
    EXPECT_EQ(0, nicklist_recolour_pending);
    ini_flush_all();
    const std::string ini = t.read("quib.ini");
    // The switch did reach the file, which shows that OK saved and that the missing section below
    // is no accident.
    EXPECT_NE(std::string::npos, ini.find("[options]")) << ini;
    EXPECT_EQ(std::string::npos, ini.find("[cnicks]")) << ini;
}

// Counts what ab_close_entry_dialog has closed. The test resets it and expects 0.
int ab_entry_dialogs_shown = 0;

// Closes (and counts) any entry dialog that shows, so that one opened by mistake ends.
BOOL CALLBACK ab_close_entry_dialog(HWND hwnd, LPARAM)
{
    char text[64] = "";
    GetWindowTextA(hwnd, text, sizeof text);
    for (const char *caption : {"Add Nick Colour", "Edit Nick Colour", "Add Ignore Entry"})
        if (IsWindowVisible(hwnd) && !strcmp(text, caption) && !GetPropA(hwnd, "ab_closing")) {
            SetPropA(hwnd, "ab_closing", (HANDLE)1);
            ab_entry_dialogs_shown++;
            PostMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
        }
    // Goes on with the thread's other windows.
    return TRUE;
}

// Runs from whichever message loop is active on this thread, so it still works while a dialog
// opened by mistake holds up the step that opened it.
void CALLBACK ab_entry_dialog_closer(HWND, UINT, UINT_PTR, DWORD)
{
    EnumThreadWindows(GetCurrentThreadId(), ab_close_entry_dialog, 0);
}

// Once the book's connection is gone, the rule and control entry dialogs refuse to open:
// Add and Edit beep and the lists stay as they were.
TEST_F(AbookNickColours, EntryDialogsRefuseToOpenWithoutTheConnection)
{
    ab_entry_dialogs_shown = 0;
    // Without a window the timer gets an id of its own as the result, and KillTimer needs that id.
    const UINT_PTR closer = SetTimer(nullptr, 0, 50, ab_entry_dialog_closer);
    std::vector<std::string> before, after;
    // The two counts start with different values, so they cannot agree unless the step has filled
    // them in.
    int beeped = -1, control_before = -1, control_after = -2;
    DialogPlay play{{{"Address Book", [&](HWND d) {
        before = lines(d);
        control_before = (int)SendDlgItemMessageA(d, 207, LB_GETCOUNT, 0, 0);
        // The connection goes while the book is open. The fixture's pointer is cleared with it, as
        // it would point to a destroyed object.
        while (conn_list)
            conn_destroy(conn_list);
        conn = nullptr;
        beeps.reset();
        // Three attempts: Add and Edit of a nick colour and Add of a control entry. Each has to
        // beep once and open nothing, which gives the 3 checked below.
        ab_send(d, 226, BN_CLICKED);
        SendDlgItemMessageA(d, 225, LB_SETSEL, FALSE, -1);
        SendDlgItemMessageA(d, 225, LB_SETSEL, TRUE, 0);
        ab_send(d, 225, LBN_SELCHANGE);
        ab_send(d, 227, BN_CLICKED);
        ab_send(d, 208, BN_CLICKED);
        beeped = beeps();
        after = lines(d);
        control_after = (int)SendDlgItemMessageA(d, 207, LB_GETCOUNT, 0, 0);
        play_click(d, IDCANCEL);
    }}}};
    EXPECT_EQ(0, run(play));
    KillTimer(nullptr, closer);
    ASSERT_EQ(1u, play.done);
    EXPECT_EQ(0, ab_entry_dialogs_shown);
    EXPECT_EQ(3, beeped);
    EXPECT_EQ(before, after);
    EXPECT_EQ(control_before, control_after);
    EXPECT_EQ((std::vector<std::string>{"bob,4,,,0,0,0,0,0", ",2,,,1,1,0,0,0"}), rules());
}

// Cancel after a removal leaves the rules, [cnicks] and the switch as they were.
TEST_F(AbookNickColours, CancelKeepsTheRules)
{
    const std::vector<std::string> before = rules();
    std::vector<std::string> after_remove;
    DialogPlay play{{{"Address Book", [&](HWND d) {
        // No line is selected by the test first, so this also shows that the page opens with its
        // first line, bob, selected.
        ab_send(d, 228, BN_CLICKED);
        after_remove = lines(d);
        play_check(d, 231, true);
        play_click(d, IDCANCEL);
    }}}};
    EXPECT_EQ(0, run(play));
    EXPECT_EQ((std::vector<std::string>{",2,,,1,1,0,0,0/2"}), after_remove);
    EXPECT_EQ(before, rules());
    EXPECT_EQ(0, option_get(OPT_CNICK_ON));
    EXPECT_EQ(0, nicklist_recolour_pending);
    ini_flush_all();
    EXPECT_EQ(std::string::npos, t.read("quib.ini").find("[cnicks]"));
}

// The Control page edits copies of the four control lists; they replace the real lists
// only at OK.
struct AbookControlPage : AbookDialog {
    // The real lists are set aside by their heads and not copied. The tests work on lists of their
    // own in the same globals.
    TextLine *saved[4] = {ignore_list, aop_list, avoice_list, protect_list};
    TextLine *saved_timed = ignore_timed_list;
    int saved_on[4] = {option_get(OPT_IGNORE_ON), option_get(OPT_AUTO_OP_ON), option_get(OPT_AUTO_VOICE_ON),
                       option_get(OPT_PROTECT_ON)};
    void SetUp() override
    {
        AbookDialog::SetUp();
        // Appending to a null list makes the head, which has to be stored. Later lines go behind
        // it and leave the head as it is.
        ignore_list = list_append(nullptr, "*!*@a", 0);
        list_append(ignore_list, "*!*@b,private", 0);
        aop_list = avoice_list = protect_list = nullptr;
        ignore_timed_list = nullptr;
        option_set(OPT_AUTO_OP_ON, 0);
        // Page 3 is Control.
        option_set(OPT_UWHO_SWITCH, 3);
    }
    void TearDown() override
    {
        // Freed through the globals, because OK may have put new lists there since SetUp, and
        // before the saved heads return, as those must not be freed.
        for (TextLine **l : {&ignore_list, &aop_list, &avoice_list, &protect_list, &ignore_timed_list})
            list_free(l);
        ignore_list = saved[0];
        aop_list = saved[1];
        avoice_list = saved[2];
        protect_list = saved[3];
        ignore_timed_list = saved_timed;
        option_set(OPT_IGNORE_ON, saved_on[0]);
        option_set(OPT_AUTO_OP_ON, saved_on[1]);
        option_set(OPT_AUTO_VOICE_ON, saved_on[2]);
        option_set(OPT_PROTECT_ON, saved_on[3]);
        // Done while the settings folder still is the temporary one, so nothing cached for its
        // control.ini is left when the base class puts the folder back.
        ini_cache_drop_all();
        AbookDialog::TearDown();
    }
    // Reads the page's list as text, a slash and the item value. For a timed ignore the value is
    // its time, such as /60.
    static std::vector<std::string> lines(HWND d)
    {
        std::vector<std::string> out;
        char text[BUF_LINE];
        for (int i = 0, n = (int)SendDlgItemMessageA(d, 207, LB_GETCOUNT, 0, 0); i < n; i++) {
            SendDlgItemMessageA(d, 207, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
            out.push_back(std::string(text) + "/" +
                          std::to_string((int)SendDlgItemMessageA(d, 207, LB_GETITEMDATA, (WPARAM)i, 0)));
        }
        return out;
    }
    // Type 0 is the ignore list and 1 the auto-op list. Choosing from code does not notify, so the
    // change is sent by hand.
    static void show_type(HWND d, int type)
    {
        SendDlgItemMessageA(d, 205, CB_SETCURSEL, (WPARAM)type, 0);
        ab_send(d, 205, CBN_SELCHANGE);
    }
};

// Sort orders the lines without regard to case, each keeping its value, and selects the
// first; it is offered only with two lines or more.
TEST_F(AbookControlPage, SortKeepsEachLinesValueAndNeedsTwoLines)
{
    // The fixture's two lines are replaced by three whose order differs with and without case: by
    // plain character codes, Zed would come before alpha.
    list_free(&ignore_list);
    ignore_list = list_append(nullptr, "Zed!*@*", 0);
    list_append(ignore_list, "*!*@b,private", 0);
    list_append(ignore_list, "alpha!*@*", 0);
    std::vector<std::string> sorted;
    std::vector<int> selected;
    int offered_three = -1, offered_one = -1, offered_none = -1;
    DialogPlay play{{{"Address Book", [&](HWND d) {
        show_type(d, 0);
        for (int i = 0; i < 3; i++)
            SendDlgItemMessageA(d, 207, LB_SETITEMDATA, (WPARAM)i, (LPARAM)(i + 1));
        offered_three = ab_enabled(d, 214);
        ab_send(d, 214, BN_CLICKED);
        sorted = lines(d);
        int items[4];
        const int n = (int)SendDlgItemMessageA(d, 207, LB_GETSELITEMS, 4, (LPARAM)items);
        selected.assign(items, items + (n > 0 ? n : 0));
        SendDlgItemMessageA(d, 207, LB_SETSEL, TRUE, 1);
        ab_send(d, 207, LBN_SELCHANGE);
        ab_send(d, 210, BN_CLICKED);
        offered_one = ab_enabled(d, 214);
        // The auto-op list is empty, the other case without anything to sort.
        show_type(d, 1);
        offered_none = ab_enabled(d, 214);
        play_click(d, IDCANCEL);
    }}}};
    EXPECT_EQ(0, run(play));
    ASSERT_EQ(1u, play.done);
    EXPECT_EQ(1, offered_three);
    EXPECT_EQ((std::vector<std::string>{"*!*@b,private/2", "alpha!*@*/3", "Zed!*@*/1"}), sorted);
    EXPECT_EQ((std::vector<int>{0}), selected);
    EXPECT_EQ(0, offered_one);
    EXPECT_EQ(0, offered_none);
}

// An edited ignore line (types, timed removal, network) moves to the end; a plain nick in
// the op list becomes a full mask; OK writes control.ini, the switch, and puts the timed
// entry first in the timed-ignore list.
TEST_F(AbookControlPage, EntriesAreEditedAndOkWritesTheLists)
{
    std::vector<std::string> first, after_edit, ops;
    std::string tab, shown_mask, caption;
    DialogPlay play{{{"Address Book",
                      [&](HWND d) {
                          tab = ab_tab_caption(d);
                          show_type(d, 0);
                          first = lines(d);
                          SendDlgItemMessageA(d, 207, LB_SETSEL, FALSE, -1);
                          SendDlgItemMessageA(d, 207, LB_SETSEL, TRUE, 0);
                          ab_send(d, 207, LBN_SELCHANGE);
                          play_click(d, 209);
                      }},
                     {"Edit Control Entry",
                      [&](HWND d) {
                          shown_mask = play_text(d, 101);
                          SetDlgItemTextA(d, 101, "*!*@x");
                          // Boxes 103 and 106 give the words private and ctcp. Box 109 makes the
                          // entry a timed one, with 60 in the field next to it, and the network is
                          // written in quotes at the end.
                          play_check(d, 103, true);
                          play_check(d, 106, true);
                          play_check(d, 109, true);
                          SetDlgItemTextA(d, 110, "60");
                          SetDlgItemTextA(d, 113, "Net");
                          play_click(d, IDOK);
                      }},
                     {"Address Book",
                      [&](HWND d) {
                          after_edit = lines(d);
                          // The page now shows another list. The edited ignore line must be kept
                          // meanwhile, as OK writes both lists.
                          show_type(d, 1);
                          play_click(d, 208);
                      }},
                     {"Add Control Entry",
                      [&](HWND d) {
                          // A nick alone is no full mask, so bob is completed to bob!*@*.
                          SetDlgItemTextA(d, 101, "bob");
                          play_click(d, IDOK);
                      }},
                     {"Address Book", [&](HWND d) {
                          ops = lines(d);
                          // The switch belongs to the list shown, which is the auto-op list at
                          // this point.
                          play_check(d, 206, true);
                          EXPECT_STREQ("*!*@a", ignore_list->text);  // nothing applied yet
                          play_click(d, IDOK);
                      }}}};
    EXPECT_EQ(0, run(play));
    ASSERT_EQ(5u, play.done);
    EXPECT_EQ("Control", tab);
    EXPECT_EQ((std::vector<std::string>{"*!*@a/0", "*!*@b,private/0"}), first);
    EXPECT_EQ("*!*@a", shown_mask);
    // The edited line has left the first place and stands at the end, with its time as the item
    // value and not in its text.
    EXPECT_EQ((std::vector<std::string>{"*!*@b,private/0", "*!*@x,private,ctcp,\"Net\"/60"}), after_edit);
    EXPECT_EQ((std::vector<std::string>{"bob!*@*/65536"}), ops);
    ASSERT_TRUE(ignore_list && ignore_list->next);
    EXPECT_STREQ("*!*@x,private,ctcp,\"Net\"", ignore_list->next->text);
    ASSERT_TRUE(aop_list);
    EXPECT_STREQ("bob!*@*", aop_list->text);
    EXPECT_EQ(1, option_get(OPT_AUTO_OP_ON));
    ASSERT_TRUE(ignore_timed_list);
    // The timed list has the mask alone, without the types and the network, and the time as its
    // tag.
    EXPECT_STREQ("*!*@x", ignore_timed_list->text);
    EXPECT_EQ(60, ignore_timed_list->tag);
    EXPECT_EQ(3, option_get(OPT_UWHO_SWITCH));
    ini_flush_all();
    const std::string ini = t.read("control.ini");
    EXPECT_NE(std::string::npos, ini.find("*!*@x,private,ctcp,\"Net\"")) << ini;
    EXPECT_NE(std::string::npos, ini.find("bob!*@*")) << ini;
    // The old mask has been replaced. Were it still there, the edit would have added an entry and
    // not changed one.
    EXPECT_EQ(std::string::npos, ini.find("*!*@a")) << ini;
}

// An edit the list cannot take keeps the old entry, selected, with the error signal; an
// edit it takes moves the entry to the end.
TEST_F(AbookControlPage, EditTheListRefusesKeepsTheOldEntry)
{
    std::vector<std::string> after_refused, after_edit;
    int beeped = -1, selected = -1;
    // Both runs below share these two steps. The one difference between them is whether the list
    // takes the new line.
    auto edit_first = [](HWND d) {
        SendDlgItemMessageA(d, 207, LB_SETSEL, FALSE, -1);
        SendDlgItemMessageA(d, 207, LB_SETSEL, TRUE, 0);
        ab_send(d, 207, LBN_SELCHANGE);
        play_click(d, 209);
    };
    auto retype = [](HWND d) {
        SetDlgItemTextA(d, 101, "*!*@x");
        play_click(d, IDOK);
    };
    DialogPlay play{{{"Address Book",
                      [&](HWND d) {
                          show_type(d, 0);
                          ab_refuse_inserts(d, 207);
                          beeps.reset();
                          edit_first(d);
                      }},
                     {"Edit Control Entry", retype},
                     {"Address Book",
                      [&](HWND d) {
                          beeped = beeps();
                          after_refused = lines(d);
                          selected = (int)SendDlgItemMessageA(d, 207, LB_GETSEL, 0, 0);
                          play_click(d, IDCANCEL);
                      }}}};
    EXPECT_EQ(0, run(play));
    ASSERT_EQ(3u, play.done);
    EXPECT_EQ(1, beeped);
    EXPECT_EQ((std::vector<std::string>{"*!*@a/0", "*!*@b,private/0"}), after_refused);
    EXPECT_GT(selected, 0);
    // A new dialog brings a new list box, so lines are accepted again and the very same edit goes
    // through.
    DialogPlay again{{{"Address Book",
                       [&](HWND d) {
                           show_type(d, 0);
                           edit_first(d);
                       }},
                      {"Edit Control Entry", retype},
                      {"Address Book", [&](HWND d) {
                           after_edit = lines(d);
                           selected = (int)SendDlgItemMessageA(d, 207, LB_GETSEL, 1, 0);
                           play_click(d, IDCANCEL);
                       }}}};
    EXPECT_EQ(0, run(again));
    ASSERT_EQ(3u, again.done);
    EXPECT_EQ((std::vector<std::string>{"*!*@b,private/0", "*!*@x/0"}), after_edit);
    EXPECT_GT(selected, 0);
    ASSERT_TRUE(ignore_list && ignore_list->next);
    // Both runs ended with Cancel, so the real list has its first entry still in first place.
    EXPECT_STREQ("*!*@a", ignore_list->text);
}

// Cancel after a removal and an empty entry (refused with the error signal) leaves the lists
// and control.ini alone.
TEST_F(AbookControlPage, EmptyEntryIsRefusedAndCancelKeepsTheLists)
{
    std::vector<std::string> after_remove;
    int beeps_empty = -1;
    DialogPlay play{{{"Address Book",
                      [&](HWND d) {
                          show_type(d, 0);
                          // The test selects nothing before this, so Remove acts on the line the
                          // page itself selected, the first.
                          ab_send(d, 210, BN_CLICKED);
                          after_remove = lines(d);
                          play_click(d, 208);
                      }},
                     {"Add Ignore Entry",
                      [&](HWND d) {
                          // Blanks and a comma hold no mask, so this counts as empty although the
                          // field is not.
                          SetDlgItemTextA(d, 101, " , ");
                          // Sent and not clicked, so the beep can be counted in the next
                          // statement. The dialog stays open and still has to be cancelled.
                          SendMessageA(d, WM_COMMAND, IDOK, 0);
                          beeps_empty = beeps();
                          play_click(d, IDCANCEL);
                      }},
                     {"Address Book", [&](HWND d) { play_click(d, IDCANCEL); }}}};
    EXPECT_EQ(0, run(play));
    ASSERT_EQ(3u, play.done);
    EXPECT_EQ((std::vector<std::string>{"*!*@b,private/0"}), after_remove);
    EXPECT_EQ(1, beeps_empty);
    ASSERT_TRUE(ignore_list && ignore_list->next);
    EXPECT_STREQ("*!*@a", ignore_list->text);
    // The file was not there before, and Cancel must not even create it.
    EXPECT_FALSE(t.exists("control.ini"));
}

// The Notify page edits rows of entry texts; the connection's list is rebuilt from them only
// at OK.
struct AbookNotifyPage : AbookDialog {
    char saved_main[BUF_PATH];
    int saved_on = option_get(OPT_NOTIFY_ON);
    void SetUp() override
    {
        AbookDialog::SetUp();
        buf_copy(saved_main, settings_main_file);
        buf_copy(settings_main_file, t.path("quib.ini").c_str());
        ini_cache_drop_all();
        // The notify list belongs to the connection, so the entry is added to the one the base
        // fixture has made.
        ASSERT_TRUE(notify_add_entry("bob", "", "", "", 0, "", conn));
        option_set(OPT_NOTIFY_ON, 0);
        // Page 2 is Notify.
        option_set(OPT_UWHO_SWITCH, 2);
    }
    void TearDown() override
    {
        option_set(OPT_NOTIFY_ON, saved_on);
        ini_cache_drop_all();
        buf_copy(settings_main_file, saved_main);
        AbookDialog::TearDown();
    }
    static std::vector<std::string> rows(HWND d)
    {
        std::vector<std::string> out;
        HWND list = GetDlgItem(d, 181);
        char text[BUF_PATH];
        for (int i = 0, n = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0); i < n; i++) {
            LVITEMA item = {};
            // Column 3 holds the whole entry as text, with its fields behind their markers. The
            // buffer is emptied for each row, so a read that fails cannot repeat the row before.
            item.iSubItem = 3;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            text[0] = 0;
            SendMessageA(list, LVM_GETITEMTEXTA, i, (LPARAM)&item);
            out.push_back(text);
        }
        return out;
    }
    static void select_row(HWND d, int row)
    {
        LVITEMA item = {};
        // The mask names the bits to change and the state gives their new values. Both selection
        // and focus are set, as a click on the row would do.
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendDlgItemMessageA(d, 181, LVM_SETITEMSTATE, row, (LPARAM)&item);
    }
    // The list is a ring: the last entry points to the first, so the walk stops there. The loop's
    // own test covers an empty list.
    std::vector<std::string> entries()
    {
        std::vector<std::string> out;
        for (NotifyEntry *e = conn->notify_list; e; e = e->next) {
            out.push_back(std::string(e->text) + "|" + e->note + "|" + e->networks);
            if (e->next == conn->notify_list)
                break;
        }
        return out;
    }
};

// Remove keeps a row selected where the removed one was, or the one before it at the end;
// with none selected it beeps and removes nothing; Cancel leaves the real list whole.
TEST_F(AbookNotifyPage, RemoveSelectsTheNextRowAndBeepsWithoutOne)
{
    ASSERT_TRUE(notify_add_entry("carol", "", "", "", 0, "", conn));
    ASSERT_TRUE(notify_add_entry("dave", "", "", "", 0, "", conn));
    const std::vector<std::string> before = entries();
    std::vector<std::string> after_middle, after_last, after_none;
    int selected_middle = -2, selected_last = -2, beeped = -1;
    // Searching from -1 starts before the first row. The result is the first selected row, or -1
    // if there is none.
    auto selected = [](HWND d) { return (int)SendDlgItemMessageA(d, 181, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED); };
    DialogPlay play{{{"Address Book", [&](HWND d) {
        // Carol in the middle goes first and dave moves up to row 1, which stays selected. The
        // second Remove takes dave, and with no row 1 left the selection falls to bob in row 0.
        select_row(d, 1);
        ab_send(d, 184, BN_CLICKED);
        after_middle = rows(d);
        selected_middle = selected(d);
        ab_send(d, 184, BN_CLICKED);
        after_last = rows(d);
        selected_last = selected(d);
        // An empty state under the selection mask, sent for item -1, clears the selection of all
        // rows.
        LVITEMA none = {};
        none.stateMask = LVIS_SELECTED;
        SendDlgItemMessageA(d, 181, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&none);
        beeps.reset();
        ab_send(d, 184, BN_CLICKED);
        beeped = beeps();
        after_none = rows(d);
        play_click(d, IDCANCEL);
    }}}};
    EXPECT_EQ(0, run(play));
    ASSERT_EQ(1u, play.done);
    EXPECT_EQ((std::vector<std::string>{"bob", "dave"}), after_middle);
    EXPECT_EQ(1, selected_middle);
    EXPECT_EQ((std::vector<std::string>{"bob"}), after_last);
    EXPECT_EQ(0, selected_last);
    EXPECT_EQ(1, beeped);
    EXPECT_EQ((std::vector<std::string>{"bob"}), after_none);
    EXPECT_EQ(before, entries());
}

// A new row carries every field behind its marker; editing another row to the same nick
// replaces that row; OK rebuilds the connection's list and stores the switch.
TEST_F(AbookNotifyPage, RowsAreAddedAndEditedAndOkRebuildsTheList)
{
    std::vector<std::string> first, after_add, after_edit;
    std::string tab, shown_nick;
    int shown_after_add = -1;
    DialogPlay play{{{"Address Book",
                      [&](HWND d) {
                          tab = ab_tab_caption(d);
                          first = rows(d);
                          play_click(d, 182);
                      }},
                     {"Add Notify",
                      [&](HWND d) {
                          SetDlgItemTextA(d, 101, "carol");
                          SetDlgItemTextA(d, 102, "hi");
                          // Blanks and commas both separate networks, and empty ones are dropped,
                          // so this becomes a,b,c.
                          SetDlgItemTextA(d, 109, " a  b,,c");
                          play_check(d, 107, true);
                          play_check(d, 108, true);
                          // The two sound buttons: the added row then has beep behind both WAVE:
                          // and WAVE2:.
                          ab_send(d, 103, BN_CLICKED);
                          ab_send(d, 105, BN_CLICKED);
                          play_click(d, IDOK);
                      }},
                     {"Address Book",
                      [&](HWND d) {
                          after_add = rows(d);
                          shown_after_add = IsWindowVisible(GetDlgItem(d, 181)) ? 1 : 0;
                          select_row(d, 0);
                          play_click(d, 183);
                      }},
                     {"Edit Notify",
                      [&](HWND d) {
                          shown_nick = play_text(d, 101);
                          // Carol has a row of her own already. Bob's row, once renamed, has to
                          // take its place and not stand beside it.
                          SetDlgItemTextA(d, 101, "carol");
                          play_click(d, IDOK);
                      }},
                     {"Address Book", [&](HWND d) {
                          after_edit = rows(d);
                          EXPECT_EQ(1u, entries().size());  // nothing applied yet
                          play_check(d, 180, true);
                          play_click(d, IDOK);
                      }}}};
    EXPECT_EQ(0, run(play));
    ASSERT_EQ(5u, play.done);
    EXPECT_EQ("Notify", tab);
    EXPECT_EQ((std::vector<std::string>{"bob"}), first);
    // Each field stands behind its marker in a single text. Bob's row shows that a plain entry has
    // none of them.
    EXPECT_EQ((std::vector<std::string>{"bob", "+carolNOTE:hiWAVE:beepWAVE2:beepDEFSNDS:1NETWORK:a,b,c"}), after_add);
    // Sizing the columns of the shown list keeps it shown.
    EXPECT_EQ(1, shown_after_add);
    EXPECT_EQ("bob", shown_nick);
    EXPECT_EQ((std::vector<std::string>{"carolNOTE:"}), after_edit);
    // The note and the networks of the first carol are gone: the edited row replaced hers and
    // nothing was merged.
    EXPECT_EQ((std::vector<std::string>{"carol||"}), entries());
    EXPECT_EQ(1, option_get(OPT_NOTIFY_ON));
    EXPECT_EQ(2, option_get(OPT_UWHO_SWITCH));
}

// At opening the row of the nick selected in the notify-list window is selected (its line's
// first word, cut at '!'); without a selection there, the first row.
TEST_F(AbookNotifyPage, OpensOnTheRowOfTheNotifyWindowsSelectedNick)
{
    ASSERT_TRUE(notify_add_entry("carol", "", "", "", 0, "", conn));
    Window notify_record{};
    // A window that is not shown, with a list box in it, plays the notify-list window. The book
    // finds it through its record, put at the head of win_list.
    notify_record.hwnd = CreateWindowExA(0, "STATIC", "notify", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                         GetModuleHandleA(nullptr), nullptr);
    notify_record.listHwnd = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | LBS_HASSTRINGS, 0, 0, 90, 90,
                                             notify_record.hwnd, nullptr, GetModuleHandleA(nullptr), nullptr);
    notify_record.kind = WIN_KIND_NOTIFY;
    // One line is a bare nick, and the other has an address and more words behind it, from which
    // carol has to be cut out.
    for (const char *line : {"bob", "carol!~c@host is on IRC"})
        SendMessageA(notify_record.listHwnd, LB_ADDSTRING, 0, (LPARAM)line);
    Window *saved_windows = win_list;
    notify_record.next = win_list;
    win_list = &notify_record;
    std::vector<int> selected;
    for (const int line : {1, -1, 0}) {
        SendMessageA(notify_record.listHwnd, LB_SETCURSEL, (WPARAM)line, 0);
        DialogPlay play{{{"Address Book", [&](HWND d) {
            selected.push_back((int)SendDlgItemMessageA(d, 181, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED));
            play_click(d, IDCANCEL);
        }}}};
        EXPECT_EQ(0, run(play));
    }
    // The record is on the stack, so it leaves the list before its window is destroyed and before
    // the test returns. The list box goes with its parent.
    win_list = saved_windows;
    DestroyWindow(notify_record.hwnd);
    EXPECT_EQ((std::vector<int>{1, 0, 0}), selected);
}

// The settings dialog shows and edits copies of the five switches and the default sounds;
// they become the settings at the book's OK (and are saved with it), and a Cancel of the
// book drops what the dialog changed.
TEST_F(AbookNotifyPage, SettingsDialogEditsCopiesStoredAtOk)
{
    // In the order of check boxes 101 to 105, so a digit of the strings below stands for the same
    // place in this array.
    const OptionKey keys[5] = {OPT_NOTIFY_WINDOW_SWITCH_2, OPT_NOTIFY_PRESENCE_SWITCH, OPT_NOTIFY_PRESENCE_SWITCH_2,
                               OPT_NOTIFY_DISPLAY_SWITCH_1, OPT_NOTIFY_DISPLAY_SWITCH_2};
    int saved[5];
    // The fixture does not look after these options and sounds, so the test keeps their values and
    // puts them back at the end.
    for (int i = 0; i < 5; i++)
        saved[i] = option_get(keys[i]);
    char saved_sounds[2][BUF_PATH];
    buf_copy(saved_sounds[0], notify_default_online_sound);
    buf_copy(saved_sounds[1], notify_default_offline_sound);
    // The dialog shows readable texts for no sound and for the beep, while the settings hold an
    // empty string and "beep".
    char none[BUF_LINE], beep[BUF_LINE];
    res_string(2982, none);
    res_string(2983, beep);

    // The round that cancels the book comes first, then the one that accepts it. Both start from
    // the same values, set below.
    for (const int ok : {0, 1}) {
        const int start[5] = {0, 1, 0, 1, 1};
        for (int i = 0; i < 5; i++)
            option_set(keys[i], start[i]);
        buf_copy(notify_default_online_sound, "beep");
        buf_copy(notify_default_offline_sound, "");
        std::string shown, reopened, sounds, reopened_sounds;
        // One digit for each box, so the starting values read "01011".
        const auto switches = [](HWND d) {
            std::string out;
            for (int id = 101; id <= 105; id++)
                out += std::to_string(play_checked(d, id));
            return out;
        };
        DialogPlay play{{{"Address Book", [&](HWND d) { play_click(d, 185); }},
                         {"Notify Settings",
                          [&](HWND d) {
                              shown = switches(d);
                              sounds = play_text(d, 106) + "|" + play_text(d, 108);
                              // Box 101 goes on and box 105 off, which turns "01011" into "11010".
                              // The button sets the second sound to the beep.
                              play_check(d, 101, true);
                              play_check(d, 105, false);
                              ab_send(d, 108, BN_CLICKED);
                              play_click(d, IDOK);
                          }},
                         {"Address Book",
                          [&](HWND d) {
                              EXPECT_EQ(0, option_get(keys[0]));  // nothing stored yet
                              play_click(d, 185);
                          }},
                         {"Notify Settings",
                          [&](HWND d) {
                              reopened = switches(d);
                              reopened_sounds = play_text(d, 106) + "|" + play_text(d, 108);
                              // This change is dropped with the settings dialog's own Cancel, so
                              // box 103 must not count even when the book is closed with OK.
                              play_check(d, 103, true);
                              play_click(d, IDCANCEL);
                          }},
                         {"Address Book", [&](HWND d) { play_click(d, ok ? IDOK : IDCANCEL); }}}};
        EXPECT_EQ(0, run(play));
        ASSERT_EQ(5u, play.done);
        EXPECT_EQ("01011", shown);
        EXPECT_EQ(std::string(beep) + "|" + none, sounds);
        // Opened again, the dialog shows the changes accepted earlier, although the options still
        // have their old values.
        EXPECT_EQ("11010", reopened) << ok;
        EXPECT_EQ(std::string(beep) + "|" + beep, reopened_sounds);
        std::string stored;
        for (const OptionKey &k : keys)
            stored += std::to_string(option_get(k));
        EXPECT_EQ(ok ? "11010" : "01011", stored);
        EXPECT_STREQ("beep", notify_default_online_sound);
        EXPECT_STREQ(ok ? "beep" : "", notify_default_offline_sound);
        ini_flush_all();
        const std::string ini = t.read("quib.ini");
        // The section is there after OK alone. In the cancelled round, which runs first, nothing
        // has written it yet.
        EXPECT_EQ(ok ? 1 : 0, ini.find("[notifyopts]\r\nn1=beep\r\nn2=beep\r\n") != std::string::npos) << ini;
    }
    for (int i = 0; i < 5; i++)
        option_set(keys[i], saved[i]);
    buf_copy(notify_default_online_sound, saved_sounds[0]);
    buf_copy(notify_default_offline_sound, saved_sounds[1]);
}

// A nick is needed (the error signal otherwise), and Cancel leaves the list as it was. The
// Users page's Notify button shows the nick's row, and beeps for a nick without one.
TEST_F(AbookNotifyPage, EmptyNickIsRefusedAndCancelKeepsTheList)
{
    int beeps_empty = -1, beeps_unknown = -1;
    std::string tab_unknown, tab_known;
    std::vector<std::string> after_remove;
    // Opens on the Users page in place of the Notify page, as the test starts with the Notify
    // button there.
    option_set(OPT_UWHO_SWITCH, 0);
    DialogPlay play{{{"Address Book",
                      [&](HWND d) {
                          // Zed has no notify row, so the button beeps and the page does not
                          // change.
                          ab_type_nick(d, "zed");
                          ab_send(d, 121, BN_CLICKED);
                          beeps_unknown = beeps();
                          tab_unknown = ab_tab_caption(d);
                          ab_type_nick(d, "bob");
                          ab_send(d, 121, BN_CLICKED);
                          tab_known = ab_tab_caption(d);
                          beeps.reset();
                          // Nothing is selected by hand: the Notify button has selected bob's row,
                          // and Remove acts on that.
                          ab_send(d, 184, BN_CLICKED);
                          after_remove = rows(d);
                          play_click(d, 182);
                      }},
                     {"Add Notify",
                      [&](HWND d) {
                          // The nick field is still empty. OK has to beep and keep the dialog
                          // open, and Cancel then closes it.
                          SendMessageA(d, WM_COMMAND, IDOK, 0);
                          beeps_empty = beeps();
                          play_click(d, IDCANCEL);
                      }},
                     {"Address Book", [&](HWND d) { play_click(d, IDCANCEL); }}}};
    EXPECT_EQ(0, run(play));
    ASSERT_EQ(3u, play.done);
    EXPECT_EQ(1, beeps_unknown);
    EXPECT_EQ("Users", tab_unknown);
    EXPECT_EQ("Notify", tab_known);
    EXPECT_TRUE(after_remove.empty());
    EXPECT_EQ(1, beeps_empty);
    // The removal was made on the page's rows alone, so the connection still has bob after Cancel.
    EXPECT_EQ((std::vector<std::string>{"bob||"}), entries());
    EXPECT_EQ(0, option_get(OPT_NOTIFY_ON));
}

}  // namespace
}  // namespace abook_win_tests
