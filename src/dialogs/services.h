// Services of the dialogs, the options and the channel tools that the core, the shell
// and the display call.
#pragma once

#include <cstdint>

#include "core/lock.h"
#include "core/text.h"
#include "core/wintypes.h"

struct TextLine;
struct ServerConnection;
struct Window;

#ifndef _WIN32
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
#endif

// One highlight rule.
struct HighlightEntry {
    int colour;             // 0 none, 1-16 palette index 0-15
    int flash;
    int flash_count;
    int sound_kind;         // 1 beep, 2 file
    char sound_file[BUF_PATH];
    int tip;
    int tip_delay;          // seconds
    int nicks;              // matches nicks too
    int case_sensitive;
    int regex;              // the words are one regular expression
    char message[BUF_LINE];
    char matched[BUF_LINE]; // for highlight tips
    TextLine *words;
    HighlightEntry *next;
};

// The options dialog while it is open, else 0.
extern HWND options_dialog_hwnd;
// The online-timer dialog while it is open (else 0), the connection it shows, and its
// display copies (hours, minutes, seconds) of the online total and of that connection's
// online time; it redraws them on message 0x8052.
extern HWND online_timer_dialog;
// The open channels-folder dialog, else null.
extern HWND chanfolder_dialog_hwnd;
extern ServerConnection *online_timer_conn;
extern int32_t online_timer_total[3];
extern int32_t online_timer_conn_time[3];
// Seconds of online time counted for the connection (null: the total): the open dialog's
// copy of it counts on too, and the dialog redraws.
void online_timer_tick(int seconds, ServerConnection *conn);
// The window-order list read from [order]: window names (tag 0) and group items with a
// window kind in tag and, for kinds 2 and 3, a subtype in num1.
extern TextLine *window_order_list;
// [styles]: buttons (1 raised inactive switchbar buttons), font (0 bold active caption),
// size (border size 1-5, default 2).
extern int styles_buttons;
extern int styles_font;
extern int styles_size;

void chancentral_open(ServerConnection *conn);
// The channel-central dialog while it is open (at most one), else null.
extern HWND chancentral_dialog;
// Clears the collected list, remembers the channel as pending and sends the list request
// of the current list kind.
void chancentral_request_list(HWND dialog, ServerConnection *conn);
int chanfolder_command(HWND dialog, int op, const char *text, ServerConnection *conn);
int chanfolder_field(const char *entry, int field, char *out);
// Sort type 10: folders first (by name, then none), then channels, without regard to case;
// the whole-list sort reads each entry's fields once.
int chanfolder_compare_lines(const TextLine *a, const TextLine *b, void *context);
TextLine *chanfolder_sort_lines(TextLine *head, void *context);
// The [chanfolder] entries, sorted (folders first), each tagged with its serial number.
TextLine *chanfolder_load();
// Joins an entry's channel: 1 nothing done, 2 joined, 3 refused.
int chanfolder_join_entry(const char *entry, ServerConnection *conn, int may_connect);
void chanfolder_open_dialog(ServerConnection *conn, int reason);
// Joins the channels of the channels-folder entry named by the text: 1 when it joined any.
int chanfolder_join_folder(const char *name, ServerConnection *conn, int flags);
// The frame message that shows the file-type warning of a DCC offer.
constexpr UINT MSG_DCC_TYPE_WARNING = 0x805B;
void dcc_warn_file_type(int *post_flag);
// Registers the handlers of the frame messages this part owns (core/msgroute.h).
void dialogs_register_messages();
int dlg_ask(HWND parent, const char *title, const char *prompt, char *text, int buttons, int icon,
            int foreground, int placement, int right_align, int system_sound);
struct IdfCall;
// The $input handler (handler protocol): refused 1 inside an event that forbids modal
// dialogs, prefix '#' for "#$input(...)" or 0.
int idf_input(IdfCall *call, int refused, char prefix);
// The one file and folder picker (dialogs/picker.h): mode 0 folder, 1, 4, 5 open, 2 DCC send,
// 3 save, 6 open with a picture preview; +10 lets the file be missing, +100 allows several.
// 1 when something was chosen, 0 otherwise; a +100 mode gives the number of files instead, -1
// for a selection too large. The start and the choice are in dlg_file_folder and
// dlg_file_name; a second picker while one is open, or another mode, beeps and gives 0.
int dlg_choose_file(HWND owner, int mode, const char *title, const char *ok_text, int placement);
// A small picture on a push button: kind 2 play, 3 folder, 4 check brackets, 5 sort; kind 0
// takes it away again (before the dialog ends). 1 done, 0 for another kind or a missing icon.
int dlg_set_button_icon(HWND dialog, int button_id, int kind);
// The files of the last selection: n 0 their number (also written as decimal text), n >= 1
// the n-th full path into out (a path buffer): 1, or 0 with out empty when there is none.
int dlg_get_chosen_file(int n, char *out);
// The file dialog's shared path buffers: the suggested folder (with a trailing backslash)
// and file name going in, the chosen ones coming back.
extern char dlg_file_folder[BUF_PATH];
extern char dlg_file_name[BUF_PATH];
// The nick of the DCC send dialog (mode 2): preset by the caller, the one typed after OK.
extern char dlg_dcc_nick[BUF_NAME];
INT_PTR dlg_run_modal(HWND parent, int template_id, DLGPROC proc, LPARAM param);
// The same run for a worker thread (a TLS session asking the user): it changes nothing the
// user-interface thread owns.
INT_PTR dlg_run_modal_from_worker(HWND parent, int template_id, DLGPROC proc, LPARAM param);
// Asks before newly loaded scripts run their initialisation: 1 yes, 0 no or closed.
int dlg_script_warning(HWND owner);
INT_PTR QUIB_CALLBACK dlg_script_warning_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// The parent of the modal dialog that runs now (dialogs without a parent are placed by it),
// else null.
HWND dlg_modal_owner();
// How many modal loops are open now (nested ones counted): the runs of dlg_run_modal and the
// loops of their own that a DlgModalCount covers.
extern int dlg_modal_depth;
// Counts a modal loop that dlg_run_modal does not run (the file picker, a message box, a
// script's dialog) in dlg_modal_depth while it lives.
struct DlgModalCount {
    DlgModalCount() { dlg_modal_depth++; }
    ~DlgModalCount() { dlg_modal_depth--; }
    DlgModalCount(const DlgModalCount &) = delete;
    DlgModalCount &operator=(const DlgModalCount &) = delete;
};
// Clears the file dialog's pending placement once the dialog has been placed.
void dlg_file_placement_done();
// The highlight rules in list order.
extern HighlightEntry *highlight_list;
// The address book read afresh: mode 0 the entry names (nicks), mode 1 the fields of one
// nick (tag 0 the nick, 1 name, 2 email, 3 website, 4 ipaddr, 5 each note in file order, 6
// the picture's full path when that file exists). The caller frees the list; null when the
// file cannot be read.
TextLine *abook_read_file(const char *nick, int mode);
TextLine *highlight_find_flagged();
void highlight_free_all();
void highlight_load();
void styles_read_settings();
// Called on entry to every styles_read_settings (order checks see it); null by default.
extern void (*styles_read_observer)();
void order_read_settings();
HighlightEntry *highlight_match_line(HWND window, const char *line, int raw);
void link_request_connect();
int lock_ask_password();
// The lock-password dialog (template 600) asking for a new password: 1 with its record in
// record (160 bytes), 0 when it was cancelled.
int lock_ask_new_password(HWND parent, char *record);
// Set when the options dialog was opened by start-up on its connect page.
extern int options_opened_at_startup;
// The page the options dialog opens on when no page is asked for.
extern int options_start_page;
// The address book while it is open, else 0.
extern HWND addrbook_hwnd;
// How dialogs opened now are placed (0 by default).
extern int dlg_placement_mode;
// The dialog procedure of a dialog template opened by number (305 edit-box options, 611 log
// viewer, 620 log merge, 830 script warning), or null while it is not written.
DLGPROC dlg_proc_for_template(int template_id);
// The server entry dialog (template 60): param is a path-size buffer holding the entry to
// edit, or empty for a new one; it holds the edited entry after OK and is empty otherwise.
INT_PTR QUIB_CALLBACK dlg_server_entry_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
int lock_channel_allowed(const char *channels, int flags, ServerConnection *conn);
// The key the channels folder keeps for a channel into key (a name buffer), an entry for the
// connection's network before one for any network: 1 when found.
int chanfolder_find_key(const char *channel, char *key, ServerConnection *conn);
// Joins the channels-folder entries that apply to the connection's network.
void chanfolder_autojoin(ServerConnection *conn);
// Non-zero when an end-of-list or error reply answers channel central's pending list
// request for the window or channel (either may be null); it then ends that request.
int chancentral_list_end(Window *channel, const char *name, ServerConnection *conn);
// 1 when the address book waits for a WHOIS of the nick.
int abook_whois_awaited(const char *nick, ServerConnection *conn);
// 1 when the open address book's Whois page waits for a CTCP reply from the nick on the
// connection (a CTCP button was pressed there).
int abook_ctcp_awaited(const char *nick, ServerConnection *conn);
// Shows the reply's text (one leading blank dropped) in the page's reply field and ends the
// wait: later replies are shown as any others.
void abook_ctcp_deliver(const char *text);
// Cancels the address book's pending WHOIS; a text, when given, goes into the open WHOIS
// page's result control. 1 when the page was open and showed it.
int abook_whois_cancel(const char *text);
// Hands the finished WHOIS result (tagged texts) to the address book and ends its pending
// lookup: 1 when its open WHOIS page showed it, 0 when the book is to open on that page.
int abook_whois_deliver(TextLine *results);
// The tagged texts gathered for the address book's pending WHOIS (tag: 1 name, 2 address, 4
// channels, 5 idle, 6 away, 7 server, 8 operator, 9 further status).
extern TextLine *abook_whois_results;
// The address book's pending lookup: nicks (null empties it), a status control value and the
// window that asked. 0 when it could not be stored.
int abook_set_pending(const char *nicks, int status, HWND window);
// Makes the address-book entry of the nick the pending list (its file read in mode 1).
void abook_read_entry(const char *nick);
int lock_load();
INT_PTR QUIB_CALLBACK options_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// Flags of entry `index` of the open options dialog's category list (4 expanded group, 8
// collapsed group, 0x10 sub-page), 0 when there is no such entry.
int options_category_flags(int index);
// Unchecks the ident server's switch in the open options dialog (the server was given up).
void options_show_ident_off();
void wizard_show_tip(int kind);

// Per-second countdown of the connection's channel-central list time-out.
void chancentral_tick(ServerConnection *conn);

// Savers /saveini runs: double-click commands, drag-and-drop commands, highlight list,
// window styles and window order.
void clicks_save();
void dragdrop_write_settings();
void highlight_save();
void styles_write_settings();
void order_write_settings();
