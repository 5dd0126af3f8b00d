// Files dropped on channel, query and notify windows: a rule per file name ("mask:command")
// picks the command, run with the drop's target as $1 and the file's path as $2-.
#pragma once

#include <cstddef>

#include "core/wintypes.h"

struct ServerConnection;

// The command of the first rule (of the Shift list when shift is set) whose mask matches
// the file's name and extension without case, into command (size bytes): 1, else 0. Rules
// without ':' or with an empty mask or command are skipped.
int dragdrop_find_rule(const char *path, char *command, size_t size, int shift);

// The effect a drop has, from the key state (MK_CONTROL, MK_SHIFT) and the effects the
// source allows: copy with Ctrl, move with Shift, else move, else copy, else none.
unsigned dragdrop_effect(unsigned keys, unsigned allowed);

// Runs the rule of each dropped file in order for the target; a run answering 0 stops the
// rest. No target, no files or no file with a rule: the error beep. The number run.
int dragdrop_run_files(HWND window, ServerConnection *conn, const char *target, const char *const *paths,
                       int count, int shift);

// How a rule's command is run (tests put their own in): mode 1 of the script runner.
struct DragDropSeam {
    int (*run)(HWND window, const char *command, const char *args, ServerConnection *conn);
};
extern DragDropSeam dragdrop_seam;

// The list-box item whose rectangle, wholly inside the client area, holds the point
// (client coordinates), or -1.
int dragdrop_list_item_at(HWND list, int x, int y);
// What a drop (files, or null while hovering) over the window does.
void dragdrop_on_drop(HWND window, HANDLE files);
