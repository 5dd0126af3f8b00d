// The lists of the main menu (recent servers, recent and folder channels, open windows, help
// files) made just before a menu opens, and what their items do. Menus are read and changed
// through PopupMenuOps, so that all of it also runs natively.
#pragma once

#include "core/text.h"
#include "events/services.h"

struct TextLine;

// What the main menu asks of the window system. Tests install their own.
struct MainMenuSeam {
    // The frame's menu (its system menu while the menu bar is hidden), or null.
    HMENU (*top)();
    void (*redraw)();
    int (*shift_down)();
    // The active child window, or null.
    HWND (*active_child)();
    // The caption of a window into out (a name buffer).
    void (*window_title)(HWND window, char *out);
    // Brings a child window to the front (win_activate_child flags).
    void (*activate)(HWND window, int flags);
    // Brings a dialog to the foreground.
    void (*bring_to_front)(HWND window);
    // Lays the frame out again (bars moved or locked).
    void (*layout)();
};
// Null restores the system's.
void mainmenu_set_seam(const MainMenuSeam *seam);
const MainMenuSeam *mainmenu_system_seam();
// The seam in use.
const MainMenuSeam *mainmenu_seam();

// The menu that directly holds the command, searched through menu and its submenus, with
// the command's position there; null when none does.
HMENU mainmenu_find(HMENU menu, int command, int *position);

// The recent-servers popup from the two sections of the servers file (ids 7000 up, the
// entries' tags set to the items' data): a menu made through PopupMenuOps, or null. The
// entry list (recent first) is kept for the commands.
HMENU recent_servers_build(TextLine *recent, TextLine *servers);
// The entries the last recent-servers popup was made from.
extern TextLine *recent_servers_entries;
// A recent-servers item chosen from the menu that holds it: 1 when the id was its own.
int popup_cmd_recent_servers(HMENU menu, int id);

// Inserts a group of file names (sorted, each once) as a submenu before the position: the
// number of items (no group when 0).
int menu_insert_file_group(HMENU menu, int position, const char *caption, TextLine *files, int first_id);
// The file names help_open_file tries for a word, in order, into names (two path
// buffers): their number, 0 when the word names no help file.
int help_file_candidates(const char *word, char (*names)[BUF_PATH]);
int help_open_menu_file(const char *name, const char *topic);

// Set while the servers dialog is open: clearing the recent servers then only beeps.
extern int servers_dialog_open;
