// /toolbar, $toolbar and toolbar.ini, and what they ask of the toolbar window.
#pragma once

#include "core/wintypes.h"

struct CommandContext;
struct IdfCall;
struct ServerConnection;
struct ToolbarData;

// What the command asks of the window system; the system's by default, tests replace members.
struct ToolbarOps {
    // The toolbar window's data, or null when there is no toolbar window.
    ToolbarData *(*data)();
    // Invalidates a button (-1: the whole bar); update paints at once.
    void (*invalidate)(int index);
    void (*update)();
    // Builds the built-in buttons (reset: deleting the present ones first): 1 ok.
    int (*init_builtin)(int reset);
    // Loads built-in picture number (its 16-pixel icon): 1 ok.
    int (*load_builtin_icon)(int number, HICON *icon);
    // A picture file with magenta as its background: 1 with its size.
    int (*load_picture)(const char *path, HBITMAP *bitmap, int *width, int *height);
    // An icon of an icon, program or library file: 1 with its size.
    int (*load_icon)(const char *path, int index, int size_flags, HICON *icon, int *width, int *height);
    // Replaces the bitmap by its part: 1 ok.
    int (*crop)(HBITMAP *bitmap, int x, int y, int width, int height);
    // A copy of the picture of the picture window of that name: 1 with its size, 0 when it
    // cannot be made, -1 when there is no such picture window.
    int (*window_picture)(const char *name, HBITMAP *bitmap, int *width, int *height);
};
extern ToolbarOps toolbar_ops;
ToolbarOps toolbar_system_ops();

// Sets or clears a state bit of the button at index, invalidating what the change needs
// (the whole bar for the hidden bit); a check of a group button unchecks the rest of its
// group. 0 when there is no such button, else 1.
int toolbar_set_state(ToolbarData *data, int index, int bit, int on);

// Told on entry to each synchronisation of the built-in buttons (tests see when and in what
// order they were asked); null by default.
extern void (*toolbar_sync_observer)(const char *name);

int cmd_toolbar(CommandContext *cmd);
int idf_toolbar(IdfCall *call);
// The button list as section of a file; 1 ok.
int toolbar_save_file(const char *path, const char *section);
// Replaces the bar with the section's buttons, through /toolbar commands in the connection's
// status window; the first failing line ends the load (0), keeping the buttons added so far.
int toolbar_load_file(const char *path, const char *section, ServerConnection *conn);
