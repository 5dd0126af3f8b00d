// The address book's dialog: a strip of tabs over pages cloned into one window. The Users
// page edits the book's file an entry at a time (each save rewrites that entry at once, so
// Cancel never takes a save back); the Whois page runs lookups whose answers the IRC engine
// delivers through the page hooks while the dialog is open.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "core/files.h"
#include "core/options.h"
#include "core/resstr.h"
#include "core/settings.h"
#include "dialogs/abook.h"
#include "dialogs/abook_listbox.h"
#include "dialogs/runner.h"
#include "dialogs/services.h"
#include "dialogs/tabstrip.h"
#include "irc/services.h"
#include "media/services.h"
#include "script/services.h"
#include "win/desktop.h"
#include "win/winlookup.h"

namespace {

// Builds the dialog from its page templates, keeps the Users and Whois pages in step with the
// current list and the book's file, and routes window messages to the right page. ab_init
// publishes the window, connection and hooks before it fills the pages, and ab_close takes them
// back before the dialog ends. Entries reach the Users page through ab_fill_users and go back to
// the file through abook_save_entry, which serves button clicks, the Whois page's Add and focus
// changes by its mode. ab_picture, ab_bitmap and ab_users_stored describe the entry shown and have
// to change together with it.
enum {
    AB_TABS = 101,
    AB_HELP = 9,
    // Users page.
    AB_NOTIFY = 121,
    AB_NICK = 122,
    AB_ADD = 123,
    AB_REMOVE = 124,
    AB_NAME = 126,
    AB_EMAIL = 128,
    AB_MAIL_TO = 129,
    AB_WEBSITE = 131,
    AB_VISIT = 132,
    AB_IPADDR = 134,
    AB_CHAT = 135,
    AB_NOTES = 138,
    AB_PICTURE = 139,
    // Whois page.
    AB_W_NAME = 154,
    AB_W_ADD = 155,
    AB_W_ADDRESS = 157,
    AB_W_FIND = 158,
    AB_W_CHANNELS = 160,
    AB_W_IDLE = 162,
    AB_W_COPY = 163,
    AB_W_AWAY = 165,
    AB_W_SERVER = 167,
    AB_W_CONNECT = 168,
    AB_W_STATUS = 170,
    AB_FIELD_MAX = 256,
    AB_HELP_TOPIC = 40,
    AB_STR_ASK_TITLE = 201,
    AB_STR_ASK_REPLACE = 202,
    AB_STR_DELETE_TITLE = 1920,
    AB_STR_DELETE_PICTURE = 1905,
    AB_STR_BAD_PICTURE = 209,
    AB_STR_UNREADABLE = 221,
    AB_STR_PICK_TITLE = 5101,
};

// The book's pages by their fixed numbers (the number /abook chooses); a tab is shown for each
// page built so far, so a page's tab index may be less than its number.
enum { AB_PAGE_USERS = 0, AB_PAGE_WHOIS = 1, AB_PAGE_NOTIFY = 2, AB_PAGE_CONTROL = 3, AB_PAGE_CNICK = 4,
       AB_PAGE_HIGHLIGHT = 5 };
// Must equal the number of rows in ab_table, since the loops over the table and the last-tab flag
// depend on it.
constexpr int AB_PAGES = 6;
// One row for each tab, in tab order: page number, caption string, label control, dialog template,
// first control id and help topic. ab_init copies these into ab_pages.
const struct {
    int page, caption, label, page_template, first_id, help;
} ab_table[AB_PAGES] = {
    {AB_PAGE_USERS, 210, 104, 40, 120, 40},
    {AB_PAGE_WHOIS, 211, 105, 840, 150, 40},
    {AB_PAGE_NOTIFY, 212, 106, 660, 180, 700},
    {AB_PAGE_CONTROL, 213, 107, 210, 205, 200},
    {AB_PAGE_CNICK, 214, 108, 655, 225, 690},
    {AB_PAGE_HIGHLIGHT, 215, 109, 520, 245, 440},
};

// Turns a page number into a row of ab_table, which is also the tab index. A number with no row,
// such as 9, falls back to 0, the Users tab.
int ab_tab_of_page(int page)
{
    for (int i = 0; i < AB_PAGES; i++)
        if (ab_table[i].page == page)
            return i;
    return 0;
}

TabPage ab_pages[TAB_PAGES_MAX];
// The index of the selected tab, not a page number; ab_table[ab_page].page gives the number that
// is stored in the options.
int ab_page = 0;
// Kept between openings: the Users list's selected nick.
int ab_nick_index = -1;
// Path of the picture belonging to the entry on the Users page, empty for none. abook_save_entry
// writes it with the entry, so it must be reset whenever another nick is shown.
char ab_picture[BUF_PATH];
// The decoded form of ab_picture, owned here. ab_load_picture and ab_close delete it, and null
// means there is nothing to draw.
HBITMAP ab_bitmap = nullptr;
// Set when the Users page was last saved or found equal to the book, so that a field losing
// focus with nothing typed since reads no file; anything the page sets itself clears it.
int ab_users_stored = 0;

// The order matches the tags array in ab_fill_users, which pairs the two by index. The notes are
// handled apart because they span several lines.
const int ab_user_fields[] = {AB_NAME, AB_EMAIL, AB_WEBSITE, AB_IPADDR};
// The first eight follow the label order of abook_copy_text, and ab_copy_all reads exactly those
// by index. The CTCP reply comes last so that it is cleared with the others but not copied.
const int ab_whois_fields[] = {ABOOK_ID_WHOIS_NICK, AB_W_NAME, AB_W_ADDRESS, AB_W_CHANNELS, AB_W_IDLE,
                               AB_W_AWAY, AB_W_SERVER, AB_W_STATUS, ABOOK_ID_CTCP_REPLY};

void ab_text(HWND dialog, int id, char *out, int size)
{
    // Leaves an empty string if the control cannot be read, so callers need no separate error
    // check.
    out[0] = 0;
    GetDlgItemTextA(dialog, id, out, size);
}

// Whether a Users page field was typed in since the page was last found stored (clear
// marks them all unchanged).
int ab_field_typed(HWND dialog, int id, int clear)
{
    int typed = SendDlgItemMessageA(dialog, id, EM_GETMODIFY, 0, 0) != 0;
    if (clear)
        SendDlgItemMessageA(dialog, id, EM_SETMODIFY, FALSE, 0);
    return typed;
}

// The results are joined with |= rather than a short-circuit test, so with clear set every field
// is reset even after a typed one is found. The picture has no such flag; changing it resets
// ab_users_stored instead.
int ab_users_typed(HWND dialog, int clear)
{
    int typed = ab_field_typed(dialog, AB_NOTES, clear);
    for (int id : ab_user_fields)
        typed |= ab_field_typed(dialog, id, clear);
    return typed;
}

// Returns the list index of a whole-name match ignoring case, or a negative value when there is
// none. Starting at -1 searches the list from its top.
int ab_nick_item(HWND dialog, const char *nick)
{
    if (!nick[0])
        return -1;
    return (int)SendDlgItemMessageA(dialog, AB_NICK, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)nick);
}

void ab_update_buttons(HWND dialog)
{
    if (ab_page != 0)
        return;
    char nick[BUF_NAME];
    ab_text(dialog, AB_NICK, nick, sizeof nick);
    const int listed = ab_nick_item(dialog, nick) >= 0;
    // An unlisted nick can be added and a listed one removed; with an empty nick box both buttons
    // are off.
    EnableWindow(GetDlgItem(dialog, AB_ADD), nick[0] && !listed);
    EnableWindow(GetDlgItem(dialog, AB_REMOVE), nick[0] && listed);
}

// with_nick is 0 when the user is working in the nick box, whose text must then survive. The old
// bitmap stays until ab_load_picture runs with the emptied path.
void ab_clear_users(HWND dialog, int with_nick)
{
    if (with_nick)
        SetDlgItemTextA(dialog, AB_NICK, "");
    for (int id : ab_user_fields)
        SetDlgItemTextA(dialog, id, "");
    SetDlgItemTextA(dialog, AB_NOTES, "");
    ab_picture[0] = 0;
    ab_users_stored = 0;
}

// Loads the current picture afresh; a file that does not decode is forgotten with a message.
// The book is there but cannot be read: it was left as it is, and the change not made.
void ab_unreadable_notice(HWND dialog)
{
    char title[BUF_LINE], text[BUF_LINE];
    res_format(text, AB_STR_UNREADABLE, settings_addrbk_file);
    dlg_ask(dialog, res_string(AB_STR_ASK_TITLE, title), text, nullptr, 3, 4, 0, 0, 0, 0);
}

void ab_load_picture(HWND dialog)
{
    // The old bitmap goes first, so it cannot leak and a failed load leaves null behind.
    if (ab_bitmap) {
        DeleteObject(ab_bitmap);
        ab_bitmap = nullptr;
    }
    // A path whose file is missing is kept without a message, so saving the entry still stores it.
    // A file that fails to decode has its path dropped below.
    if (ab_picture[0] && file_exists(ab_picture, 1)) {
        image_load(ab_picture, &ab_bitmap, GetSysColor(COLOR_BTNFACE), 1);
        if (!ab_bitmap) {
            ab_picture[0] = 0;
            char title[BUF_LINE], text[BUF_LINE];
            dlg_ask(dialog, res_string(AB_STR_ASK_TITLE, title), res_string(AB_STR_BAD_PICTURE, text), nullptr, 3,
                    4, 0, 0, 0, 0);
        }
    }
    InvalidateRect(dialog, nullptr, TRUE);
}

// The picture is drawn over its area on the Users page; the area's invitation shows without one.
void ab_paint_picture(HWND dialog)
{
    if (ab_page != 0)
        return;
    // Hiding the control also lets clicks on the picture reach the dialog itself, where
    // WM_LBUTTONDOWN handles them.
    ShowWindow(GetDlgItem(dialog, AB_PICTURE), ab_bitmap ? SW_HIDE : SW_SHOWNA);
    if (ab_bitmap)
        dlg_draw_picture(dialog, AB_PICTURE, ab_bitmap, 1, 1, 0, GetSysColor(COLOR_BTNFACE), 0);
}

int ab_in_picture(HWND dialog, POINT point)
{
    RECT r = {};
    // The rectangle comes in screen coordinates and is mapped to the dialog's as two points. This
    // works for a hidden control too, which is the case while a picture is shown.
    GetWindowRect(GetDlgItem(dialog, AB_PICTURE), &r);
    MapWindowPoints(nullptr, dialog, (POINT *)&r, 2);
    return ab_page == 0 && PtInRect(&r, point);
}

// Picks a picture for the nick shown; the choice is saved with the entry at once.
void ab_choose_picture(HWND dialog)
{
    char text[BUF_NAME], nick[BUF_NAME];
    ab_text(dialog, AB_NICK, text, sizeof text);
    abook_first_word(text, nick, sizeof nick);
    if (!nick[0]) {
        sound_error_beep(0);
        return;
    }
    char start[BUF_PATH];
    // The chooser opens at the current picture if there is one. Otherwise it starts from the
    // folder that reading the book leaves in abook_picture_start, or from the pictures folder when
    // that stays empty, with a pattern such as *.jpg for the type jpg.
    if (ab_picture[0]) {
        buf_copy(start, ab_picture);
    } else {
        abook_picture_start[0] = 0;
        abook_read_file(nullptr, 2);
        std::snprintf(start, sizeof start, "%s*.%s", abook_picture_start[0] ? abook_picture_start : settings_dir_pics,
                      abook_picture_type);
    }
    abook_note_picture_type(start);
    buf_copy(dlg_file_folder, start);
    dlg_file_name[0] = 0;
    char title[BUF_LINE];
    if (!dlg_choose_file(dialog, 6, res_string(AB_STR_PICK_TITLE, title), nullptr, 0) || !dlg_file_name[0])
        return;
    std::snprintf(ab_picture, sizeof ab_picture, "%s%s", dlg_file_folder, dlg_file_name);
    ab_users_stored = 0;
    ab_load_picture(dialog);
    // Posting the Add command saves through the same path as a click, and it works although the
    // Add button is disabled for a nick already listed.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(AB_ADD, BN_CLICKED), (LPARAM)GetDlgItem(dialog, AB_ADD));
}

// The Users page from an entry list; the nick box is left alone when keep_nick is set (the
// user is typing in it).
void ab_fill_users(HWND dialog, TextLine *list, int keep_nick)
{
    char text[BUF_LINE];
    if (!keep_nick)
        SetDlgItemTextA(dialog, AB_NICK, list ? (const char *)list->text : "");
    TextLine *rest = list ? list->next : nullptr;
    const int tags[] = {ABOOK_NAME, ABOOK_EMAIL, ABOOK_WEBSITE, ABOOK_IPADDR};
    for (int i = 0; i < 4; i++) {
        abook_find_tag(rest, tags[i], text, sizeof text);
        SetDlgItemTextA(dialog, ab_user_fields[i], text);
    }
    std::string notes;
    // Each note line is a list item of its own. Items "a" and "b" become two lines in the box,
    // each with a line break after it.
    for (TextLine *t = rest; t; t = t->next)
        if (t->tag == ABOOK_NOTE) {
            notes += (const char *)t->text;
            notes += "\r\n";
        }
    SetDlgItemTextA(dialog, AB_NOTES, notes.c_str());
    abook_find_tag(rest, ABOOK_PICTURE, ab_picture, sizeof ab_picture);
    ab_users_stored = 0;
    ab_load_picture(dialog);
    ab_update_buttons(dialog);
}

// Makes the nick's stored entry the current list and shows it: 1 when the file had it.
int ab_load_nick(HWND dialog, const char *nick, int keep_nick)
{
    // The file is read before anything is dropped, so a nick without an entry leaves the current
    // list and the page as they were.
    TextLine *list = abook_read_file(nick, 1);
    if (!list)
        return 0;
    // Frees the old list and also forgets a pending lookup, whose answer would otherwise replace
    // the entry being shown.
    abook_set_pending(nullptr, 0, nullptr);
    abook_current = list;
    ab_fill_users(dialog, list, keep_nick);
    return 1;
}

void ab_fill_nicks(HWND dialog)
{
    SendDlgItemMessageA(dialog, AB_NICK, CB_RESETCONTENT, 0, 0);
    TextLine *names = abook_read_file(nullptr, 0);
    // In this list of names the first item is a nick like the rest, so the walk starts at the head
    // and not at next.
    for (TextLine *t = names; t; t = t->next)
        SendDlgItemMessageA(dialog, AB_NICK, CB_ADDSTRING, 0, (LPARAM)t->text);
    list_free(&names);
}

// Takes a tab index, not a page number; use ab_tab_of_page to convert where the two might differ.
void ab_show_page(HWND dialog, int page)
{
    tabstrip_set_selection(GetDlgItem(dialog, AB_TABS), page);
}

void ab_show_text(int control, const char *text)
{
    if (addrbook_hwnd)
        SetDlgItemTextA(addrbook_hwnd, control, text);
}

void ab_show_whois(TextLine *list)
{
    HWND dialog = addrbook_hwnd;
    if (!dialog)
        return;
    // A null list marks the start of a new lookup: old results are blanked, but the nick box is
    // left alone.
    if (!list) {
        for (int id : ab_whois_fields)
            if (id != ABOOK_ID_WHOIS_NICK)
                SetDlgItemTextA(dialog, id, "");
        return;
    }
    char text[BUF_LINE];
    // Puts the nick back over the wait text that abook_start_query left in this box.
    SetDlgItemTextA(dialog, ABOOK_ID_WHOIS_NICK, (const char *)list->text);
    const struct {
        int id, tag;
    } fields[] = {{AB_W_NAME, 1},  {AB_W_ADDRESS, 2}, {AB_W_CHANNELS, 4}, {AB_W_IDLE, 5},
                  {AB_W_AWAY, 6},  {AB_W_SERVER, 7},  {ABOOK_ID_CTCP_REPLY, 10}};
    for (const auto &f : fields) {
        abook_whois_field(list->next, f.tag, text, sizeof text);
        SetDlgItemTextA(dialog, f.id, text);
    }
    // This call gets the whole list because abook_whois_status skips the nick line itself, while
    // abook_whois_field above is given the lines after it.
    abook_whois_status(list, text, sizeof text);
    SetDlgItemTextA(dialog, AB_W_STATUS, text);
}

}  // namespace

// Mode 0 saves the Users page on request, mode 1 first carries the Whois page's name, nick and
// address over to it, and mode 2 is the quiet save when focus moves. Returns 1 if the entry was
// written; 0 covers refusals, failures and nothing to save.
int abook_save_entry(HWND dialog, int mode)
{
    char nick[BUF_NAME];
    if (mode == 1) {
        char name[AB_FIELD_MAX], address[AB_FIELD_MAX];
        ab_text(dialog, AB_W_NAME, name, sizeof name);
        ab_text(dialog, ABOOK_ID_WHOIS_NICK, nick, sizeof nick);
        if (!name[0] || !nick[0]) {
            sound_error_beep(0);
            return 0;
        }
        ab_text(dialog, AB_W_ADDRESS, address, sizeof address);
        TextLine *stored = abook_read_file(nick, 1);
        if (stored) {
            char title[BUF_LINE], question[BUF_LINE];
            if (dlg_ask(dialog, res_string(AB_STR_ASK_TITLE, title), res_string(AB_STR_ASK_REPLACE, question),
                        nullptr, 4, 2, 0, 0, 0, 0) != 1) {
                list_free(&stored);
                return 0;
            }
            // Notes and picture stay; the fields the lookup answers are replaced.
            ab_fill_users(dialog, stored, 0);
            list_free(&stored);
            for (int id : ab_user_fields)
                SetDlgItemTextA(dialog, id, "");
        } else {
            ab_clear_users(dialog, 1);
        }
        // Set again here because both branches above rewrite the nick box. The Whois address goes
        // into the e-mail field.
        SetDlgItemTextA(dialog, AB_NICK, nick);
        SetDlgItemTextA(dialog, AB_NAME, name);
        SetDlgItemTextA(dialog, AB_EMAIL, address);
        ab_users_stored = 0;
    }
    ab_text(dialog, AB_NICK, nick, sizeof nick);
    if (!nick[0]) {
        if (mode != 2)
            sound_error_beep(0);
        return 0;
    }
    // A focus change updates listed nicks only, so a nick that is still being typed does not
    // create an entry.
    if (mode == 2 && ab_nick_item(dialog, nick) < 0)
        return 0;
    // The cheap way out: the page is known to match the book and no field was typed in, so neither
    // the notes nor the file are read.
    if (mode == 2 && ab_users_stored && !ab_users_typed(dialog, 0))
        return 0;
    AbookEntry entry{};
    buf_copy(entry.nick, nick);
    ab_text(dialog, AB_NAME, entry.name, AB_FIELD_MAX);
    ab_text(dialog, AB_EMAIL, entry.email, AB_FIELD_MAX);
    ab_text(dialog, AB_WEBSITE, entry.website, AB_FIELD_MAX);
    ab_text(dialog, AB_IPADDR, entry.ipaddr, AB_FIELD_MAX);
    buf_copy(entry.picture, ab_picture);
    // The notes have no fixed limit, so the buffer is sized from the control, with one more byte
    // for the terminator. entry.notes points into this string, which must outlive the write below.
    const int length = GetWindowTextLengthA(GetDlgItem(dialog, AB_NOTES));
    std::string notes((size_t)length + 1, '\0');
    GetDlgItemTextA(dialog, AB_NOTES, &notes[0], length + 1);
    entry.notes = notes.c_str();
    // A field left unchanged is not saved: the save would move the section to the end.
    if (mode == 2 && abook_entry_is_stored(&entry)) {
        // Remembers the match and resets the typed marks, so the next focus change stops at the
        // earlier test without reading the book.
        ab_users_stored = 1;
        ab_users_typed(dialog, 1);
        return 0;
    }
    // The result is 1 for a saved entry and negative for a book that cannot be read; anything but
    // 1 leaves the typed marks and the nick list unchanged.
    const int written = abook_write_entry(&entry);
    // A save as focus moves only signals: a notice would move the focus and save again.
    if (written < 0 && mode == 2)
        sound_error_beep(0);
    else if (written < 0)
        ab_unreadable_notice(dialog);
    if (written != 1)
        return 0;
    ab_users_stored = 1;
    ab_users_typed(dialog, 1);
    int item = ab_nick_item(dialog, nick);
    if (item < 0)
        item = (int)SendDlgItemMessageA(dialog, AB_NICK, CB_ADDSTRING, 0, (LPARAM)nick);
    // Selecting the item also puts the list's spelling into the nick box: typing BOB for a listed
    // Bob shows Bob.
    SendDlgItemMessageA(dialog, AB_NICK, CB_SETCURSEL, (WPARAM)item, 0);
    ab_update_buttons(dialog);
    return 1;
}

// Works on the item selected in the list rather than on the text in the nick box, so a nick that
// was typed but not selected gets a beep.
void abook_delete_entry(HWND dialog)
{
    const int item = (int)SendDlgItemMessageA(dialog, AB_NICK, CB_GETCURSEL, 0, 0);
    char nick[BUF_NAME] = "";
    // CB_GETLBTEXT takes no buffer size, so the length is checked beforehand; a name as long as
    // the buffer is refused too, as its terminator would not fit.
    if (item < 0 || SendDlgItemMessageA(dialog, AB_NICK, CB_GETLBTEXTLEN, (WPARAM)item, 0) >= (LRESULT)sizeof nick) {
        sound_error_beep(0);
        return;
    }
    SendDlgItemMessageA(dialog, AB_NICK, CB_GETLBTEXT, (WPARAM)item, (LPARAM)nick);
    // Declining keeps the picture file but does not stop the entry from being removed.
    if (ab_picture[0] && file_exists(ab_picture, 1)) {
        char title[BUF_LINE], question[BUF_LINE];
        if (dlg_ask(dialog, res_string(AB_STR_DELETE_TITLE, title), res_string(AB_STR_DELETE_PICTURE, question),
                    nullptr, 4, 2, 0, 0, 0, 0) == 1)
            file_delete_or_recycle(ab_picture, 1);
    }
    // The entry stays listed while the book that holds it cannot be read.
    if (abook_remove_entry(nick) < 0) {
        ab_unreadable_notice(dialog);
        return;
    }
    SendDlgItemMessageA(dialog, AB_NICK, CB_DELETESTRING, (WPARAM)item, 0);
    // Index -1 drops the selection, since the index of the deleted item may now belong to another
    // nick.
    SendDlgItemMessageA(dialog, AB_NICK, CB_SETCURSEL, (WPARAM)-1, 0);
    ab_clear_users(dialog, 1);
    ab_load_picture(dialog);
    ab_update_buttons(dialog);
}

namespace {

// Chat (connect 0) or Connect (1) with the first word of the text, as one command that is not
// evaluated; the dialog then closes.
void ab_run_book_command(HWND dialog, int connect, const char *text)
{
    ServerConnection *conn = abook_dialog_conn;
    char command[BUF_LINE];
    // Holding Shift while clicking Connect asks for a new connection, which abook_book_command
    // turns into the -m switch.
    const int new_conn = connect && (GetKeyState(VK_SHIFT) & 0x8000);
    if (!conn_validate_or_current(&conn) || !abook_book_command(connect, new_conn, text, command, sizeof command)) {
        sound_error_beep(0);
        return;
    }
    script_run_command(conn->status_window, command, nullptr, 0, nullptr, nullptr, conn);
    // Closing through IDOK saves the page's edits and applies the other pages, as the OK button
    // does.
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

void ab_query(HWND dialog, int button)
{
    char nick[BUF_NAME];
    // The nick comes from the box on the page being shown, the Users one on tab 0 and the Whois
    // one otherwise.
    ab_text(dialog, ab_page == 0 ? AB_NICK : ABOOK_ID_WHOIS_NICK, nick, sizeof nick);
    abook_start_query(button, nick, abook_dialog_conn, (long)time(nullptr));
}

void ab_copy_all(HWND dialog)
{
    char texts[8][BUF_LINE];
    const char *fields[8];
    for (int i = 0; i < 8; i++) {
        ab_text(dialog, ab_whois_fields[i], texts[i], BUF_LINE);
        fields[i] = texts[i];
    }
    // The text goes out in the encoding of the connection's status window.
    ServerConnection *conn = abook_dialog_conn;
    Window *window = conn_validate_or_current(&conn) ? win_find_by_hwnd(conn->status_window) : nullptr;
    std::string text;
    if (!abook_copy_text(fields, &text) || !clipboard_set_text(window, text.c_str(), 0))
        sound_error_beep(0);
}

void ab_find(HWND dialog)
{
    char text[BUF_NAME], nick[BUF_NAME];
    ab_text(dialog, ABOOK_ID_WHOIS_NICK, text, sizeof text);
    abook_first_word(text, nick, sizeof nick);
    if (!nick[0] || !ab_load_nick(dialog, nick, 0)) {
        sound_error_beep(0);
        return;
    }
    // A successful ab_load_nick has made the entry the current list, so its first line gives the
    // nick to select.
    SendDlgItemMessageA(dialog, AB_NICK, CB_SETCURSEL, (WPARAM)ab_nick_item(dialog, abook_current->text), 0);
    ab_show_page(dialog, 0);
    ab_update_buttons(dialog);
}

void ab_nick_selected(HWND dialog)
{
    ab_picture[0] = 0;
    // On a selection change the nick box may still hold the previous text, so the nick is read
    // from the list item instead.
    const int item = (int)SendDlgItemMessageA(dialog, AB_NICK, CB_GETCURSEL, 0, 0);
    char nick[BUF_NAME] = "";
    if (item >= 0 && SendDlgItemMessageA(dialog, AB_NICK, CB_GETLBTEXTLEN, (WPARAM)item, 0) < (LRESULT)sizeof nick)
        SendDlgItemMessageA(dialog, AB_NICK, CB_GETLBTEXT, (WPARAM)item, (LPARAM)nick);
    if (!nick[0] || !ab_load_nick(dialog, nick, 1)) {
        ab_clear_users(dialog, 0);
        ab_load_picture(dialog);
        ab_update_buttons(dialog);
    }
}

// Runs on each change of the nick box. With only bob listed, "bo" clears the fields without
// reading the book, and "bob" loads the entry.
void ab_nick_typed(HWND dialog)
{
    ab_picture[0] = 0;
    char nick[BUF_NAME];
    ab_text(dialog, AB_NICK, nick, sizeof nick);
    if (ab_nick_item(dialog, nick) >= 0 && ab_load_nick(dialog, nick, 1))
        return;
    ab_clear_users(dialog, 0);
    ab_load_picture(dialog);
    ab_update_buttons(dialog);
}

void ab_close(HWND dialog)
{
    ab_nick_index = (int)SendDlgItemMessageA(dialog, AB_NICK, CB_GETCURSEL, 0, 0);
    // Stores the page number and not the tab index, because ab_init converts it back with
    // ab_tab_of_page.
    option_set(OPT_UWHO_SWITCH, ab_table[ab_page].page);
    // Drops the pending lookup as well as the list, so an answer arriving after the dialog closes
    // no longer matches.
    abook_set_pending(nullptr, 0, nullptr);
    abook_page_hooks = {nullptr, nullptr};
    abook_control_drop();
    abook_dialog_conn = nullptr;
    ab_picture[0] = 0;
    if (ab_bitmap) {
        DeleteObject(ab_bitmap);
        ab_bitmap = nullptr;
    }
    // Cleared before EndDialog so that a late paint message finds no open book and draws nothing.
    addrbook_hwnd = nullptr;
    EndDialog(dialog, 0);
}

void ab_ok(HWND dialog)
{
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    char nick[BUF_NAME];
    ab_text(dialog, AB_NICK, nick, sizeof nick);
    // An empty nick box is normal when closing, and abook_save_entry would beep at it.
    if (nick[0])
        abook_save_entry(dialog, 0);
    // The other pages apply their changes before settings_save_options, so that one save covers
    // them all.
    abook_notify_apply(dialog);
    abook_control_apply(dialog);
    abook_cnick_apply(dialog);
    abook_hl_apply(dialog);
    settings_save_options();
    SetCursor(cursor);
    ab_close(dialog);
}

int ab_init(HWND dialog)
{
    ServerConnection *conn = conn_get_current();
    if (!conn_is_valid(conn)) {
        sound_error_beep(0);
        EndDialog(dialog, 0);
        return 0;
    }
    int failed = 0;
    // Pages are cloned before any shared state is set, so a failure can end the dialog without
    // going through ab_close.
    for (const auto &page : ab_table)
        failed += dlg_clone_template(dialog, page.page_template);
    if (failed) {
        sound_error_beep(0);
        EndDialog(dialog, 0);
        return 0;
    }
    // The window and hooks must be in place before the pages are filled, because ab_show_whois
    // does nothing without the window.
    addrbook_hwnd = dialog;
    ab_users_stored = 0;
    abook_dialog_conn = conn;
    abook_page_hooks = {ab_show_text, ab_show_whois};
    ab_picture[0] = 0;
    std::memset(ab_pages, 0, sizeof ab_pages);
    HWND tabs = GetDlgItem(dialog, AB_TABS);
    SendMessageA(tabs, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < AB_PAGES; i++) {
        TabPage &p = ab_pages[i];
        char caption[BUF_LINE];  // a string is read at line size, more than a tab caption holds
        buf_copy(p.caption, res_string(ab_table[i].caption, caption));
        p.window = GetDlgItem(dialog, ab_table[i].label);
        p.first_id = ab_table[i].first_id;
        p.help_topic = ab_table[i].help;
        p.custom_tabs = 1;
        p.pages_active = 1;
        p.flags = (i == 0 ? TAB_FIRST : 0) | (i == AB_PAGES - 1 ? TAB_LAST : 0);
        SendMessageA(tabs, LB_ADDSTRING, 0, (LPARAM)p.caption);
    }
    ab_page = ab_tab_of_page(option_get(OPT_UWHO_SWITCH));
    SendMessageA(tabs, LB_SETCURSEL, (WPARAM)ab_page, 0);

    ab_fill_nicks(dialog);
    if (ab_nick_index < 0)
        ab_nick_index = 0;
    // A list already current, such as a WHOIS result that came while the book was closed, takes
    // precedence over the nick remembered from the last opening.
    if (abook_current) {
        if (ab_page != 0) {
            ab_show_whois(abook_current);
        } else {
            // A listed nick is selected and read afresh from the book; an unlisted one is shown
            // from the current list as it stands.
            const int item = ab_nick_item(dialog, abook_current->text);
            if (item >= 0) {
                SendDlgItemMessageA(dialog, AB_NICK, CB_SETCURSEL, (WPARAM)item, 0);
                ab_nick_selected(dialog);
            } else {
                ab_fill_users(dialog, abook_current, 0);
            }
        }
    } else if (SendDlgItemMessageA(dialog, AB_NICK, CB_SETCURSEL, (WPARAM)ab_nick_index, 0) >= 0) {
        ab_nick_selected(dialog);
    }
    abook_notify_fill(dialog);
    abook_control_fill(dialog);
    abook_cnick_fill(dialog);
    abook_hl_fill(dialog);
    // The layout runs once the pages are described and filled, and before the selected tab is
    // brought up.
    tabstrip_layout(dialog, ab_pages, 1);
    tabstrip_select(dialog, 1, ab_pages, &ab_page);
    ab_update_buttons(dialog);
    dlg_place(dialog, dlg_placement_mode);
    const int page = ab_table[ab_page].page;
    const int focus = page == AB_PAGE_HIGHLIGHT ? 246 : page == AB_PAGE_CNICK ? 225 : page == AB_PAGE_CONTROL ? 205
                    : page == AB_PAGE_NOTIFY    ? 181
                                                : 0;
    SetFocus(focus ? GetDlgItem(dialog, focus) : tabs);
    return 1;
}

void ab_command(HWND dialog, int id, int code)
{
    // The other pages get each command first, and the first one that claims it ends the handling
    // here.
    if (abook_hl_command(dialog, id, code) || abook_cnick_command(dialog, id, code) ||
        abook_control_command(dialog, id, code) || abook_notify_command(dialog, id, code))
        return;
    switch (id) {
    case IDOK:
        ab_ok(dialog);
        return;
    case IDCANCEL:
        ab_close(dialog);
        return;
    case AB_HELP:
        help_open(nullptr, nullptr, ab_pages[ab_page].help_topic);
        return;
    case AB_TABS:
        tabstrip_on_notify(dialog, code, ab_pages, &ab_page);
        if (code == LBN_SELCHANGE)
            ab_update_buttons(dialog);
        return;
    case AB_NICK:
        // Entering the nick box saves pending edits first, since picking or typing another nick
        // replaces the fields.
        if (code == CBN_SELCHANGE)
            ab_nick_selected(dialog);
        else if (code == CBN_EDITCHANGE)
            ab_nick_typed(dialog);
        else if (code == CBN_SETFOCUS)
            abook_save_entry(dialog, 2);
        return;
    case AB_PICTURE:
        if (code == STN_CLICKED && ab_page == 0)
            ab_choose_picture(dialog);
        return;
    case AB_NAME:
    case AB_EMAIL:
    case AB_WEBSITE:
    case AB_IPADDR:
    case AB_NOTES:
        if (code == EN_KILLFOCUS)
            abook_save_entry(dialog, 2);
        return;
    }
    // The cases above look at their own notification codes where they need to; everything below is
    // a button and reacts to a click alone.
    if (code != BN_CLICKED)
        return;
    char text[BUF_LINE];
    switch (id) {
    case AB_ADD:
        abook_save_entry(dialog, 0);
        SetFocus(GetDlgItem(dialog, AB_NICK));
        return;
    case AB_REMOVE:
        abook_delete_entry(dialog);
        SetFocus(GetDlgItem(dialog, AB_NICK));
        return;
    case AB_MAIL_TO:
    case AB_VISIT: {
        char word[BUF_LINE];
        ab_text(dialog, id == AB_MAIL_TO ? AB_EMAIL : AB_WEBSITE, text, sizeof text);
        abook_first_word(text, word, sizeof word);
        if (!word[0])
            sound_error_beep(0);
        else
            url_open(word, 0, 0);
        return;
    }
    case AB_CHAT:
        // Chat prefers the IP address field and falls back to the nick when that is empty.
        ab_text(dialog, AB_IPADDR, text, sizeof text);
        if (!text[0])
            ab_text(dialog, AB_NICK, text, sizeof text);
        ab_run_book_command(dialog, 0, text);
        return;
    case ABOOK_ID_USERS_WHOIS: {
        ab_text(dialog, AB_NICK, text, sizeof text);
        if (!text[0]) {
            sound_error_beep(0);
            return;
        }
        // The nick is copied to the Whois page so that it shows there even if the query is refused
        // for want of memory or a usable connection.
        SetDlgItemTextA(dialog, ABOOK_ID_WHOIS_NICK, text);
        ab_query(dialog, id);
        ab_show_page(dialog, 1);
        return;
    }
    case AB_NOTIFY: {
        char nick[BUF_NAME];
        ab_text(dialog, AB_NICK, text, sizeof text);
        abook_first_word(text, nick, sizeof nick);
        // The tab changes only after the nick could be selected on the Notify page; otherwise the
        // user stays on Users with a beep.
        if (!abook_notify_select_nick(dialog, nick)) {
            sound_error_beep(0);
            return;
        }
        ab_show_page(dialog, ab_tab_of_page(AB_PAGE_NOTIFY));
        SetFocus(GetDlgItem(dialog, 181));
        return;
    }
    case ABOOK_ID_WHOIS:
    case ABOOK_ID_PING:
    case ABOOK_ID_VERSION:
    case ABOOK_ID_TIME:
    case ABOOK_ID_FINGER:
        ab_query(dialog, id);
        return;
    case AB_W_ADD:
        // The switch to the Users page happens only after a successful save, so a refusal leaves
        // the lookup result in view.
        if (abook_save_entry(dialog, 1)) {
            ab_show_page(dialog, 0);
            ab_update_buttons(dialog);
            SetFocus(GetDlgItem(dialog, AB_NICK));
        }
        return;
    case AB_W_FIND:
        ab_find(dialog);
        return;
    case AB_W_COPY:
        ab_copy_all(dialog);
        return;
    case AB_W_CONNECT:
        ab_text(dialog, AB_W_SERVER, text, sizeof text);
        ab_run_book_command(dialog, 1, text);
        return;
    }
}

}  // namespace

INT_PTR QUIB_CALLBACK dlg_address_book(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        ab_init(dialog);
        // FALSE keeps the focus that ab_init has set; TRUE would let the system move it to its
        // default control.
        return FALSE;
    case WM_COMMAND:
        ab_command(dialog, LOWORD(wparam), HIWORD(wparam));
        return TRUE;
    case WM_CLOSE:
        // Sent on as Cancel so that the close box also goes through ab_close and its cleanup.
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    case WM_NOTIFY:
        return abook_notify_notice(dialog, (const NMHDR *)lparam) ? TRUE : FALSE;
    case WM_MEASUREITEM: {
        // The Control and Nick colours lists.
        MEASUREITEMSTRUCT *m = (MEASUREITEMSTRUCT *)lparam;
        if (m->CtlID != 207 && m->CtlID != 225)
            return FALSE;
        m->itemHeight = (UINT)abook_list_item_height(dialog);
        // A dialog procedure passes the message's own result through DWLP_MSGRESULT, apart from
        // the TRUE that says it was handled.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *d = (const DRAWITEMSTRUCT *)lparam;
        return abook_cnick_draw(d) || abook_control_draw(d) ? TRUE : FALSE;
    }
    case WM_ACTIVATE:
        help_current_context_activate(LOWORD(wparam) != WA_INACTIVE, AB_HELP_TOPIC);
        return FALSE;
    case WM_LBUTTONDOWN: {
        // The casts to short keep the sign of coordinates left of or above the window's origin.
        POINT point = {(short)LOWORD(lparam), (short)HIWORD(lparam)};
        // Serves the area while a picture is shown and its control is hidden; the visible control
        // reports clicks through STN_CLICKED instead.
        if (ab_in_picture(dialog, point)) {
            ab_choose_picture(dialog);
            return TRUE;
        }
        if (tabstrip_on_click(dialog, point, ab_pages, &ab_page))
            ab_update_buttons(dialog);
        return TRUE;
    }
    case WM_RBUTTONUP: {
        POINT point = {(short)LOWORD(lparam), (short)HIWORD(lparam)};
        if (ab_picture[0] && ab_in_picture(dialog, point)) {
            // A right click takes the picture off the entry and saves that through Add; the
            // picture file itself is not touched.
            ab_picture[0] = 0;
            ab_users_stored = 0;
            ab_load_picture(dialog);
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(AB_ADD, BN_CLICKED), (LPARAM)GetDlgItem(dialog, AB_ADD));
        }
        return TRUE;
    }
    case WM_PAINT:
    {
        // The tabs are drawn over the dialog after it is validated.
        PAINTSTRUCT ps;
        BeginPaint(dialog, &ps);
        EndPaint(dialog, &ps);
        // Painting can come before ab_init has filled ab_pages or after ab_close, and both cases
        // are skipped here.
        if (addrbook_hwnd == dialog) {
            ab_paint_picture(dialog);
            tabstrip_paint(dialog, ab_pages, ab_page);
        }
        return TRUE;
    }
    }
    return FALSE;
}
