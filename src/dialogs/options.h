// The options dialog: its category list, the working copies its sub-dialogs edit, and the
// page steps OK and Cancel run. The dialog is modal and has one instance, so its state is a
// set of globals; every way out of the dialog clears the window and the connection.
#pragma once

#include <cstdint>

#include "core/options.h"
#include "core/text.h"
#include "core/textline.h"
#include "core/wintypes.h"
#include "dialogs/connsub.h"
#include "dialogs/performdlg.h"
#include "dialogs/services.h"
#include "dialogs/tabstrip.h"

struct ServerConnection;

// ---- Category list -------------------------------------------------------------------------

// One row of the category table. group is the table index of the entry's group, or -1 for a
// group (a top-level entry).
struct OptionsCategory {
    int caption_id;
    int template_id;
    int first_id;
    int help_topic;
    int group;
};
constexpr int OPTIONS_CATEGORY_COUNT = 27;
extern const OptionsCategory options_categories[OPTIONS_CATEGORY_COUNT];
// The order the page templates are cloned in.
constexpr int OPTIONS_CLONE_COUNT = 27;
extern const int options_clone_order[OPTIONS_CLONE_COUNT];
// The table row of the speech page, which exists only while the agent server is usable.
constexpr int OPTIONS_SPEECH_ROW = 14;
// Table rows the requested-page codes and the keys name.
enum {
    OPTIONS_ROW_CONNECT = 0,
    OPTIONS_ROW_SERVERS = 1,
    OPTIONS_ROW_LOCAL_INFO = 3,
    OPTIONS_ROW_IDENTD = 4,
    OPTIONS_ROW_IRC = 6,
    OPTIONS_ROW_CATCHER = 9,
    OPTIONS_ROW_DCC = 17,
    OPTIONS_ROW_DCC_IGNORE = 20,
    OPTIONS_ROW_DISPLAY = 23,
};
// The option that remembers a group's expanded state (a group's table row).
OptionKey options_group_state_key(int row);

// The list as built: the TabPage records (ending with an empty window) and each entry's
// table row.
struct OptionsList {
    TabPage pages[TAB_PAGES_MAX + 1];
    int rows[TAB_PAGES_MAX];
    int count;
    int current;       // the entry whose page is shown
};
extern OptionsList options_list;

// Builds the entries. Mode 1: from the remembered group states, expanding the group of a
// requested page (codes: 0 none, 1 Connect, 2 Local Info, 3 Identd, 4 Catcher, 5 DCC, 6
// Display, 7 DCC Ignore, 8 Servers) and choosing the current entry from the request or the
// remembered index. Mode 2: the group at entry `toggle` flipped, the current entry followed
// (its group when it was folded away). The group states used are remembered. window goes
// into every record (the dialog).
void options_build_entries(OptionsList *list, HWND window, int mode, int requested, int toggle);
// Type-ahead: the next entry after current, wrapping, whose caption starts with the letter
// (without case); -1 when the character is no letter or no caption starts with it.
int options_type_ahead(const OptionsList *list, int current, int ch);
// The entry of the group that holds entry index (itself for a group).
int options_group_entry(const OptionsList *list, int index);
// The index of a table row in the list, -1 when it is folded away.
int options_entry_of_row(const OptionsList *list, int row);

// ---- Working copies ------------------------------------------------------------------------

// What the sub-dialogs of the open dialog edit. Loaded at opening, committed by OK and
// Connect as value copies (the dialog keeps its own, so a second OK after one that left the
// dialog open applies the same values), dropped by Cancel.
struct OptionsWorking {
    ReconnectCopy reconnect;
    LocalPortsCopy ports;
    TlsFilesCopy tls;
    PerformCopy perform;
};
extern OptionsWorking options_working;
void options_working_load();
// Reconnect and local ports into the live settings, [ports] written; TLS files into [ssl].
void options_working_commit_connection();
// The perform list becomes a copy of the working one; perform.ini written.
void options_working_commit_perform();
void options_working_free();

// ---- Connect pages' text rules -------------------------------------------------------------

// The default port a typed text gives: blanks trimmed and collapsed; a number above 0 as
// "%d", or "+%d" when the text starts with '+'; else "6667".
void options_default_port(const char *typed, char *out, int size);
// The firewall type shown (0 none, 1 server, 2 DCC, 3 both) and the switches a type sets.
int options_firewall_type(int server, int dcc);
void options_firewall_switches(int type, int *server, int *dcc);
// The first word of a typed e-mail address with its control codes removed.
void options_email_word(const char *typed, char *out, int size);

// ---- The dialog ----------------------------------------------------------------------------

// Change flags the pages raise while applying, read by the redisplay step: 1 relayout, 2 DCC
// windows in the switchbar, 4 re-create window controls, 8 re-wrap lines, 16 redraw.
extern int options_redisplay_flags;
// The connection the dialog edits (the active one, or one made by the new-window switch).
extern ServerConnection *options_conn;
// Set when OK or Connect made a new connection; the one it replaced comes back when the new
// one is given up.
extern int options_new_conn_made;
extern ServerConnection *options_replaced_conn;
// Set when the invisible-mode box was clicked.
extern int options_invisible_touched;

// WM_COMMAND 127: the Connect group expanded, its entry selected and shown, list 101 focused.
void options_goto_connect_page(HWND dialog);
void options_set_initial_focus(HWND dialog, ServerConnection *conn);

// A page's combo box filled with count strings from first_string, one selected; the selection.
void options_fill_combo(HWND dialog, int id, int first_string, int count, int selected);
int options_combo_selection(HWND dialog, int id);

// Connect group pages: filled at opening, applied by OK (steps 2 and 4), and their buttons.
void options_init_connection_pages(HWND dialog);
void options_sync_local_info(HWND dialog);
void options_apply_connection_pages(HWND dialog);
void options_apply_ident_firewall_pages(HWND dialog);
// 1 when the command was a Connect group control's.
int options_connection_command(HWND dialog, int id, int code);

// The IRC, Sounds and Mouse groups: filled at opening, their controls' commands (1 when
// taken), and the working copies they keep freed.
void options_init_irc_sound_pages(HWND dialog);
int options_irc_sound_command(HWND dialog, int id, int code);
void options_irc_sound_working_free();
// The Display and Other groups: the same.
void options_init_display_other_pages(HWND dialog);
int options_display_other_command(HWND dialog, int id, int code);
// Steps of the pages, in the order OK runs them.
void options_commit_multiserver_confirm();
void options_apply_irc_pages(HWND dialog);
void options_apply_sound_pages(HWND dialog);
void options_apply_catcher_page(HWND dialog);
void options_apply_flood_logging_pages(HWND dialog);
void options_commit_dde_finger();
void options_apply_display_pages(HWND dialog);
void options_apply_style_other_pages(HWND dialog);
// Cancel's undo of the Sounds page (it applies some values at once).
void options_cancel_sound_page(HWND dialog);
// The DCC pages: init, and command (1 OK, 126 Apply, 2 Cancel, else a control).
void dcc_options_page_init(HWND dialog);
void dcc_options_page_command(HWND dialog, int id, int code);
// Dialog 20 (one receive rule) and 795 (the trusted senders), opened from the DCC pages.
INT_PTR QUIB_CALLBACK dlg_dcc_rule_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR QUIB_CALLBACK dlg_dcc_trusted_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// The file-type filter page: Add and Remove enabled by the typed type, the type combo filled
// from the working list of the mode shown, and that list read back from the combo.
void dcc_ignore_page_update_buttons(HWND page);
void dcc_ignore_page_fill_types(HWND page);
void dcc_ignore_page_read_types(HWND page);
// The speech page.
void agent_options_page_init(HWND dialog);
void agent_options_page_apply(HWND dialog);
void agent_options_page_cancel(HWND dialog);
// The page's buttons: the events, lexicon and speech dialogs. 1 when taken.
int agent_options_page_command(HWND dialog, int id, int code);
