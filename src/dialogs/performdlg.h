// The perform dialog (700), which edits the commands run after logon per network, and the
// networks dialog (647), which adds network names of the servers list to a list of the
// calling dialog.
#pragma once

#include "core/wintypes.h"

struct TextLine;

// The options dialog's working copy: the perform entries ("network,command", or a bare
// network kept listed without commands) and the perform switch n0[18].
struct PerformCopy {
    TextLine *list;
    int on;
};

void perform_copy_load(PerformCopy *copy);
// Makes the copy live as a copy of its own (the working copy stays the dialog's) and writes
// perform.ini: 1 when it reached the disk.
int perform_copy_commit(const PerformCopy *copy);
void perform_copy_free(PerformCopy *copy);

// Replaces the network's entries by the lines of the text (lines end at CR or LF, each read
// up to 3126 characters with its blanks collapsed; empty ones are dropped). With no line left
// a network other than the two special ones stays listed as a bare entry.
void perform_store_text(TextLine **list, const char *network, const char *text);

// Runs dialog 700 on the copy: 1 when OK stored into it; 0 when cancelled, which leaves the
// copy as it was; -1 when it could not be shown.
int perform_dialog_run(HWND parent, PerformCopy *copy);
INT_PTR QUIB_CALLBACK dlg_perform(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Runs dialog 647 for a combo box (is_combo 1) or a list box of the parent: the chosen names
// are added to it. 1 when OK.
int networks_dialog_run(HWND parent, HWND target, int is_combo);
INT_PTR QUIB_CALLBACK dlg_networks(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
