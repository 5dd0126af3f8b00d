// Channel central (one joined channel's topic, modes, key, limit and lists, edited in a
// dialog and sent as IRC lines) and the channels folder (favourite channels in
// [chanfolder], joined from a tree, on connect, on invite and by /join of a folder).
// The lines, the entries and the joins are worked out here; the dialogs are in
// chancentral_win.cpp and chanfolder_win.cpp and reach this code through the seams below.
#pragma once

#include "core/text.h"
#include "core/wintypes.h"

struct TextLine;
struct ServerConnection;
struct Window;

// ---- Channel central ------------------------------------------------------------------------

// The messages of channel central: to the frame (open the dialog) and to the open dialog
// (the list it asked for is in); lparam the connection.
constexpr UINT MSG_CHANCENTRAL_OPEN = 0x803D;
constexpr UINT MSG_CHANCENTRAL_LIST = 0x8044;

// What the engine side asks of the dialog.
struct ChanCentralUi {
    // Runs the dialog modally for the channel window; its result.
    INT_PTR (*run)(Window *channel, ServerConnection *conn);
    // Enables or disables the list-kind buttons of the open dialog.
    void (*list_buttons)(HWND dialog, int enable);
    // Ends the dialog with a result.
    void (*end)(HWND dialog, int result);
};
// Null restores the system's (no dialog in the native build).
void chancentral_set_ui(const ChanCentralUi *ui);
const ChanCentralUi *chancentral_system_ui();

// How many list entries one removal line carries: the server's MODES when announced, else 3,
// or 4 on EFnet, 6 on Undernet, DALnet and StarChat. Kept in the connection too.
int chancentral_modes_per_line(ServerConnection *conn);

// Sends the removal of the masks of the entries (each text up to its tab) from the list of
// the kind (0 bans, 1 exceptions, 2 invitations) in batched MODE lines, none of which passes
// the protocol's line length. The number of lines sent.
int chancentral_send_removals(const char *channel, int kind, const TextLine *entries, ServerConnection *conn);

// The dialog's state when OK is pressed.
struct ChanCentralForm {
    int may_edit;
    int topic_touched;
    char topic[BUF_PATH];
    int boxes[6];              // n, t, i, m, p, s checked
    int key_on;
    char key[BUF_NAME];
    int limit_on;
    char limit[BUF_NAME];
};
// The index of a mode letter among ChanCentralForm::boxes, -1 for another letter.
int chancentral_box_of(char letter);
// Sends the topic, mode, key and limit lines that take the channel to the form's state: the
// number of lines sent.
int chancentral_send_changes(Window *channel, const ChanCentralForm *form, ServerConnection *conn);

// The entry as the list shows it (out a line buffer): its time as a date, and for a ban of
// the channel with a timed unban the time left.
void chancentral_format_entry(const TextLine *entry, char *out, const char *channel, int kind,
                              ServerConnection *conn);

// Fills the list box `id` of the owner with the entries as the list shows them, the dates a
// tab stop past the widest mask (Windows only).
void chancentral_fill_listbox(HWND owner, int id, const TextLine *entries, const char *channel, int kind,
                              ServerConnection *conn);

// The user may change the channel's modes and lists: an IRC operator, or a member ranked at
// half-operator or above.
int chancentral_may_edit(Window *channel, ServerConnection *conn);

// The minutes a ban's timed unban shows: the seconds left divided by 60, plus 1; 0 without.
int chancentral_unban_minutes(const char *channel, const char *mask, ServerConnection *conn);

// The entry dialog's OK: 0 nothing changed, 1 only the timed unban changed (nothing sent),
// 2 the entry was replaced on the server. timed_on and minutes count for bans only.
int chancentral_apply_entry(const char *channel, int kind, const char *old_mask, const char *new_mask, int timed_on,
                            const char *minutes, ServerConnection *conn);

// ---- Channels folder --------------------------------------------------------------------------

// What the folder code asks of the rest of the program.
struct ChanFolderSeam {
    // Runs a command line as typed (nothing evaluated) in a window of the connection.
    int (*run)(HWND window, const char *command, ServerConnection *conn);
};
// Null restores the system's.
void chanfolder_set_seam(const ChanFolderSeam *seam);
// Runs a command through the seam on the connection's status window.
int chanfolder_run_command(const char *command, ServerConnection *conn);

// The entry dialog's modes: adding, editing (its own caption) and adding from outside the
// folder dialog.
enum { CHANFOLDER_ENTRY_ADD, CHANFOLDER_ENTRY_EDIT, CHANFOLDER_ENTRY_OUTSIDE };
// The folder's dialogs.
struct ChanFolderUi {
    // Runs the entry dialog on the entry (a line buffer, in and out): 1 on OK.
    int (*entry)(HWND owner, int mode, char *entry, ServerConnection *conn);
    // Runs the rename dialog on the folder name (a name buffer, in and out): 0 unchanged or
    // cancelled, 1 renamed, 2 move into the existing folder of that name.
    int (*rename)(HWND owner, char *name);
    // Runs the folder dialog for the connection, placed by the placement mode.
    void (*folder)(ServerConnection *conn, int placement);
    // Adds (op 0) or edits (op 1) the caret item of the open folder dialog: 1 when done.
    int (*edit)(HWND dialog, int op, ServerConnection *conn);
    // Stores the entry into the open folder dialog under the serial: 1 when stored.
    int (*store)(HWND dialog, const char *entry, int serial, int refresh);
};
// Null restores the system's (no dialog in the native build).
void chanfolder_set_ui(const ChanFolderUi *ui);
const ChanFolderUi *chanfolder_system_ui();
// 1 when some entry other than those of the folder `except` lies in the folder `name` (both
// compared ignoring case): of the open folder dialog's list, else of [chanfolder].
int chanfolder_folder_used(const char *name, const char *except);

// Replaces field `field` (1-7) of the entry (a line buffer).
void chanfolder_set_field(char *entry, int field, const char *text);

// The fields of the entry dialog.
struct ChanFolderForm {
    char channel[BUF_NAME];
    char description[BUF_LINE];
    char key[BUF_NAME];
    TextLine *networks;        // items of the networks box, "All Networks" among them or not
    int join;
    int minimised;
    char folder[BUF_NAME];
};
// Builds the entry of the form into out (a line buffer): 0 when the channel is empty.
int chanfolder_build_entry(const ChanFolderForm *form, char *out, ServerConnection *conn);

// The entry that adding a channel from outside the dialog starts from ("channel
// description"), into out (a line buffer): 0 when there is no channel.
int chanfolder_outside_entry(const char *text, char *out, ServerConnection *conn);

// 1 when the entry names the connection's network or server group among its networks;
// with any_network an entry without networks names it too.
int chanfolder_entry_on_network(const char *entry, int any_network, ServerConnection *conn);

// Writes the list sorted and whole to [chanfolder] and flushes the file.
void chanfolder_save(TextLine **list);
// The index of the first free key of [chanfolder].
int chanfolder_first_free_key();
// Writes one entry under the first free key: 1 when written.
int chanfolder_append_entry(const char *entry);

// ---- The folder dialog's list -------------------------------------------------------------------

// The open folder dialog's connection and entries (their serials as tags), whether the
// entries changed, and the tree's expansions and caret kept from one opening to the next.
extern ServerConnection *chanfolder_dialog_conn;
extern TextLine *chanfolder_dialog_list;
extern int chanfolder_modified;
extern TextLine *chanfolder_tree_state;

// Loads the dialog's list afresh; entries without a channel are left out.
void chanfolder_dialog_load();
// The dialog list's entry of the serial, or null.
TextLine *chanfolder_entry_by_serial(int serial);
// Puts the entry into the dialog's list under the serial, in place of what had it: 0 for an
// entry without a channel or a serial below 1.
int chanfolder_list_put(const char *entry, int serial);
// Takes the serial's entry out of the dialog's list: 1 when there was one.
int chanfolder_list_remove(int serial);
// While the folder dialog is open the next free serial, else the first free key's index.
int chanfolder_next_slot();
// The dialog closes (OK and Cancel alike): a changed list is written whole, then freed.
void chanfolder_dialog_finish();
// Joins the name typed into the folder dialog on its connection: 0 no name (error signal
// given), 1 the options lock refused it, 2 joined, 3 queued to join once the connection
// (which was asked to connect) is up, 4 it could not be queued (error signal given).
int chanfolder_join_typed(const char *text, ServerConnection *conn);
// Joins the entries of the dialog list's folder; *joined and *missed count the entries that
// were and were not joined. 0 when no entry lies in the folder.
int chanfolder_join_list_folder(const char *name, ServerConnection *conn, int *joined, int *missed);
