// The DCC prompts a file offer raises (accept the file, the file already exists, the warning
// about received files) and the small warnings around them. Tests put their own answers in the
// pointers.
#pragma once

#include "core/wintypes.h"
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
