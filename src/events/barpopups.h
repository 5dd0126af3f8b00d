// The toolbar's button popups, the bars' option popups and the tray menu's actions, with the
// recent script files and the folders of received files that feed them.
#pragma once

#include "events/services.h"

struct TextLine;

// Remembered script files: each node's owner is the file, its tag the group (0 alias, 1
// popup, 2 remote script, 3 users and variables).
extern TextLine *recent_scripts;
void recent_scripts_build();
void recent_scripts_clean();
// The scripts editor stored the file: it goes to the front.
void recent_scripts_touch(ScriptFile *file);
// Folders of received files: tag 0 from the DCC get rules, 1 where a get finished.
extern TextLine *recent_folders;
void recent_folders_rebuild();
void recent_folders_clean();
void recent_folders_add(const char *folder);

// The toolbar's notify and URL buttons (the makers of the list windows' popups hand over).
int popup_make_notify_button(HWND window, const char *name);
int popup_make_url_list();

int popup_cmd_script_file(int id);
int popup_cmd_dcc_nick(HWND window, int id, int send, ServerConnection *conn);
int popup_cmd_dcc_options(int id);
int popup_cmd_colour_scheme(int id);
int popup_cmd_url(int id);
int popup_cmd_notify(int id);
int popup_cmd_bars(int kind, int id);
int popup_cmd_tray(int id, ServerConnection *conn);
// A chosen item of a toolbar, bar or tray popup: 1 done, 0 failed, -1 not such a popup.
int popup_on_bar_command(int kind, HWND target, int command, ServerConnection *conn);
