// The address book's file: one section per nick with a name, an e-mail address, a web site,
// an address, a picture and numbered note lines. It is read afresh on every use; saving an
// entry moves its section to the end of the file.
#pragma once

#include <cstdio>
#include <string>

#include "core/files.h"
#include "core/text.h"
#include "core/textline.h"

// The tags of an entry list's nodes (the first node, tag 0, is the nick).
constexpr int ABOOK_NAME = 1;
constexpr int ABOOK_EMAIL = 2;
constexpr int ABOOK_WEBSITE = 3;
constexpr int ABOOK_IPADDR = 4;
constexpr int ABOOK_NOTE = 5;
constexpr int ABOOK_PICTURE = 6;

// One entry as the Users page holds it.
struct AbookEntry {
    char nick[BUF_NAME];
    char name[BUF_NAME];
    char email[BUF_NAME];
    char website[BUF_NAME];
    char ipaddr[BUF_NAME];
    char picture[BUF_PATH];  // full path, or empty
    const char *notes;       // the notes box's text, lines ending in CR LF; null for none
};

// Rewrites the file with the nick's section (if any) taken out and the entry appended at
// the end. The new file is written beside the old one and replaces it in one step: 1 saved;
// 0 (with the error signal) when it could not be written, the old file then unchanged; -1
// when there is a book that cannot be read, which is then not written at all (the caller says
// so): a book written anew would hold this entry alone.
int abook_write_entry(const AbookEntry *entry);
// 1 when the file holds the entry's nick in one section with just what saving the entry
// would write: a save would only move it to the end.
int abook_entry_is_stored(const AbookEntry *entry);
// Takes the nick's section out of the file: 1 when the file is as wanted, 0 when it could not
// be written, -1 when there is a book that cannot be read (left as it is).
int abook_remove_entry(const char *nick);
// The first node with the tag (its text into out, a buffer of size bytes, when given), or
// null with out emptied.
TextLine *abook_find_tag(TextLine *list, int tag, char *out, int size);

// The picture picker's start: the folder of the first stored picture (mode 2 of the reader)
// and the remembered file type ("bmp", "png", "jpg" or "gif").
extern char abook_picture_start[BUF_PATH];
extern char abook_picture_type[8];
// Sets the remembered file type from a file name's extension (others leave it).
void abook_note_picture_type(const char *path);

// Where the finished rewrite is put in place (tests make it fail).
extern int (*abook_save_finish)(FileSave *save, int ok);
// Opens the book for reading: ini_os_fopen (tests make it fail).
extern FILE *(*abook_open_book)(const char *path, const char *mode);

// ---- The address book's lookups ---------------------------------------------------------------
//
// One current list, shared by the nick the Users page shows and a pending WHOIS or CTCP
// lookup: its first node is the nick. While a lookup is pending the pending control names the
// control that waits for the answer (165 for /uwho, 151 or 172 from the Whois page); a WHOIS
// reply for that nick, on the dialog's connection while the dialog is open, belongs to the
// book. A "no such nick" answer cancels the lookup but keeps it awaited, so that the end of
// that WHOIS is taken too and shows nothing.
struct ServerConnection;
extern TextLine *abook_current;
extern int abook_pending_control;
extern HWND abook_pending_window;
// The connection the open dialog works on (null while it is closed).
extern ServerConnection *abook_dialog_conn;

// What the open dialog shows; filled by the dialog's code, null while there is none.
struct AbookPageHooks {
    void (*show_text)(int control, const char *text);
    void (*show_whois)(TextLine *list);
};
extern AbookPageHooks abook_page_hooks;

// Whois page buttons and the controls that wait for their answers.
constexpr int ABOOK_ID_WHOIS_NICK = 151;
constexpr int ABOOK_ID_WHOIS = 152;
constexpr int ABOOK_ID_USERS_WHOIS = 136;
constexpr int ABOOK_ID_CTCP_REPLY = 172;
constexpr int ABOOK_ID_PING = 173;
constexpr int ABOOK_ID_VERSION = 174;
constexpr int ABOOK_ID_TIME = 175;
constexpr int ABOOK_ID_FINGER = 176;
// Strings of the book's texts.
constexpr int ABOOK_STR_NONE = 205;
constexpr int ABOOK_STR_NORMAL_USER = 206;
constexpr int ABOOK_STR_NOT_CONNECTED = 207;
constexpr int ABOOK_STR_PLEASE_WAIT = 208;

// Starts a lookup of the nick's first word from a button (Whois, the Users page's Whois or a
// CTCP button) on the connection: the current list becomes the nick alone and the line goes
// to the server. The control that now waits (151 or 172), or 0 with the error signal when
// the nick is empty or the wait text, or nothing could be sent (a connection that is not
// connected gives -1, for the caller to say so).
int abook_start_query(int button, const char *nick, ServerConnection *conn, long now);
// The status shown for a WHOIS result: the operator text, a blank and the detail in
// parentheses less one trailing period, or the normal-user text.
void abook_whois_status(TextLine *list, char *out, int size);
// The first word of text (leading blanks skipped) into out, cut to size.
void abook_first_word(const char *text, char *out, int size);
// The text shown for a result field: its tag's text; for channels, idle and away the none
// text when missing or empty.
void abook_whois_field(TextLine *list, int tag, char *out, int size);
// The Whois page's fields as Copy all puts them on the clipboard: "Nick: " and the nick,
// then a line for each non-empty field (name, address, channels, idle, away, server, status
// in this order). 0 when the nick is empty.
int abook_copy_text(const char *const fields[8], std::string *out);
// The command Chat (connect 0) or Connect (1; new_conn for a new connection) runs for the
// first word of a text into out: 0 when there is no word or it could be read as a switch
// or holds a control code (a server's reply chose it).
int abook_book_command(int connect, int new_conn, const char *text, char *out, int size);

// ---- The dialog ----------------------------------------------------------------------------
//
// Saves the Users page's entry: mode 0 as it stands, 2 only when the nick is already listed
// and the page differs from its stored entry (a field losing focus), 1 from the Whois page's
// nick, name and address (asking before an existing entry's fields are replaced). 1 saved.
int abook_save_entry(HWND dialog, int mode);
// Takes the selected nick out of the book (its picture to the recycle bin when the user says so).
void abook_delete_entry(HWND dialog);
// The Highlight page: filled from the rules when the book opens; its buttons (1 when the
// control was the page's); at OK the enable switch is stored and, after a change, the rules
// are rebuilt from the page and saved.
void abook_hl_fill(HWND dialog);
int abook_hl_command(HWND dialog, int id, int code);
void abook_hl_apply(HWND dialog);
// The Nick colours page: filled from the rules when the book opens; its buttons; its
// owner-drawn list (1 when the item was the page's); at OK the rules are made from its lines,
// saved, and the enable switch stored.
struct tagDRAWITEMSTRUCT;
void abook_cnick_fill(HWND dialog);
int abook_cnick_command(HWND dialog, int id, int code);
int abook_cnick_draw(const tagDRAWITEMSTRUCT *item);
void abook_cnick_apply(HWND dialog);
// The Control page: the working copy taken when the book opens; its type box and buttons;
// its owner-drawn list; at OK the copy replaces the real lists (drop frees it at Cancel).
void abook_control_fill(HWND dialog);
int abook_control_command(HWND dialog, int id, int code);
int abook_control_draw(const tagDRAWITEMSTRUCT *item);
void abook_control_apply(HWND dialog);
void abook_control_drop();
// The Notify page: rows from the dialog's connection's notify list when the book opens; its
// buttons and list notices; at OK the switch is stored and the rows applied.
struct tagNMHDR;
void abook_notify_fill(HWND dialog);
int abook_notify_command(HWND dialog, int id, int code);
int abook_notify_notice(HWND dialog, const tagNMHDR *header);
// Selects the nick's row: 0 when there is none.
int abook_notify_select_nick(HWND dialog, const char *nick);
void abook_notify_apply(HWND dialog);
INT_PTR QUIB_CALLBACK dlg_address_book(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
