// Commands on the frame and the desktop: /tray, /showquib, /menubar, /switchbar, /treebar,
// /mdi, /clipboard, /url and /channel.
#pragma once

#include "core/wintypes.h"

struct CommandContext;
struct ServerConnection;
struct Window;

// Menu commands of the frame.
constexpr int MENU_CMD_MENUBAR = 110;
constexpr int MENU_CMD_SWITCHBAR = 112;
constexpr int MENU_CMD_TREEBAR = 210;
constexpr int MENU_CMD_TILE = 170;
constexpr int MENU_CMD_TILE_VERTICAL = 171;
constexpr int MENU_CMD_CASCADE = 172;
constexpr int MENU_CMD_ARRANGE_ICONS = 173;

// What the handlers do to the frame; the system's by default, tests replace members.
struct DesktopCommandOps {
    // One of the /showquib actions: 'n' minimise, 'x' maximise, 's' show without
    // activating, 'r' restore, 't' to the tray.
    void (*show_frame)(char how);
    void (*set_on_top)(int on);
    // Asks for the options-lock password: 1 when passed.
    int (*lock_passed)();
    void (*menu_command)(int id);
    // Hands the new tray icon file and index to the options dialog's tray page.
    void (*tray_page_notify)(const char *file, int index);
    // Asks the frame to open channel central for the connection.
    void (*chancentral_notify)(ServerConnection *conn);
    void (*show_window)(HWND window);
    void (*close_window)(HWND window);
    // clipboard_set_text.
    int (*set_clipboard)(Window *window, const char *text, int append);
};
extern DesktopCommandOps desktop_command_ops;
DesktopCommandOps desktop_command_system_ops();

int cmd_tray(CommandContext *cmd);
int cmd_show_app(CommandContext *cmd);
int cmd_menubar(CommandContext *cmd);
int cmd_switchbar(CommandContext *cmd);
int cmd_treebar(CommandContext *cmd);
int cmd_mdi(CommandContext *cmd);
int cmd_clipboard(CommandContext *cmd);
int cmd_url(CommandContext *cmd);
int cmd_channel(CommandContext *cmd);
