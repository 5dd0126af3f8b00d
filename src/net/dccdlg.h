// The DCC prompts a file offer raises (accept the file, the file already exists, the warning
// about received files) and the small warnings around them. Tests put their own answers in the
// pointers.
#pragma once

#include "core/wintypes.h"
#include "core/text.h"
#include "core/textline.h"
#include "net/services.h"

// The get whose accept or existing-file dialog is open, else null: the pending pass waits
// while it is set.
extern DccGet *dcc_get_asking;

// Dialog 250 over the get: 1 accepted (the get's folder, with a trailing backslash, and file
// now name the chosen target; *minimised 1 when its window opens minimised), 2 reject and
// ignore the sender, 0 cancel, time-out or a get no longer listed.
int dcc_get_accept_dialog(HWND owner, DccGet *get, int *minimised);
extern int (*dcc_get_accept_dialog_fn)(HWND owner, DccGet *get, int *minimised);

// Dialog 320 over the get whose target (a path buffer) exists: 1 with *resume the existing
// size (resume) or 0 (overwrite); 0 with the target cleared (the caller picks another name).
// With gets accepted automatically and the existing-file action "resume" it answers resume
// at once without showing itself.
int dcc_get_exists_dialog(HWND owner, DccGet *get, char *target, double *resume);
extern int (*dcc_get_exists_dialog_fn)(HWND owner, DccGet *get, char *target, double *resume);

// Dialog 810, the warning about received files: stores its switch in [warn] dcc; 1.
int dcc_get_warning_dialog(HWND owner);
extern int (*dcc_get_warning_dialog_fn)(HWND owner);

// The choice of dialog 250's minimise box, kept for the next offer.
extern int dcc_get_dialog_minimised;

// Dialog 290's OK: the combo's entries (taken over) become the recent DCC nicks with the
// edit's nick, blanks cut, at the front, and they are saved. 1 when a nick was entered (in
// nick, a name buffer).
int dcc_nick_dialog_commit(TextLine *entries, const char *edit, char *nick);

// Dialog 250's parts. "nick (address)" of the sender.
void dcc_get_dialog_who(const DccGet *get, char *out, int size);
// A size as the dialogs show it ("1.5 MB").
void dcc_get_dialog_size_text(double size, char *out);
// The target the dialog starts with: the chosen folder, or the receive rule's folder (and
// the sender's folder when the rule wants one), then the file name (a path buffer).
void dcc_get_dialog_target(const DccGet *get, char *out);
// The receive rules' folders that exist as absolute folders, each once (the caller frees).
TextLine *dcc_get_dialog_folders();
// The text's file name behind the folder picked from the list.
void dcc_get_dialog_pick_folder(const char *text, const char *folder, char *out);
// Accept: the text's file name and folder (else the rule's) become the get's; 0 with the get
// unchanged when there is no name or the folder is not an existing absolute one.
int dcc_get_dialog_accept(DccGet *get, const char *text);

// What dialog 320 shows over a target; 0 when the existing size cannot be read (then the
// size text says so and resuming is not offered).
struct DccExistsView {
    char who[BUF_LINE];
    char name[BUF_PATH];
    char size[BUF_LINE];
    double existing;
    int readable;
};
int dcc_get_exists_view(const DccGet *get, const char *target, DccExistsView *view);
// 1 when gets are accepted automatically and an existing file is resumed without asking.
int dcc_get_exists_resumes_by_itself();

// Stores a [warn] switch ("fserve", "dcc") and writes it: 1 when it is on disk.
int dcc_warn_store(const char *key, int on);
// Stores the file-type warning option and writes the options: 1 when written.
int dcc_filetype_warning_store(int on);

// The procedures of the templates (250, 290, 320, 800, 810, 820, 825).
INT_PTR QUIB_CALLBACK dlg_dcc_nick_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR QUIB_CALLBACK dlg_fserve_warning_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR QUIB_CALLBACK dlg_dcc_get_accept_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR QUIB_CALLBACK dlg_dcc_file_exists_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR QUIB_CALLBACK dlg_dcc_file_warning_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR QUIB_CALLBACK dlg_dcc_autoget_warning_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR QUIB_CALLBACK dlg_dcc_filetype_warning_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
