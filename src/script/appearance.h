// Commands that change how windows look and what they record: /background, /color,
// /strip, /timestamp, /titlebar, /setlayer and /log.
#pragma once

#include "core/wintypes.h"

struct CommandContext;

// What the handlers do to real windows; the system's by default, tests replace members.
struct AppearanceOps {
    HWND (*frame)();
    // Sets a window's caption when it differs from the current one.
    void (*set_title)(HWND window, const char *text);
    // Rebuilds the frame caption from the title text.
    void (*update_frame_title)();
    // win_set_alpha with an immediate redraw; 0 when layering is not available.
    int (*set_alpha)(HWND window, int alpha);
};
extern AppearanceOps appearance_ops;
AppearanceOps appearance_system_ops();

// A whole number with an optional sign and nothing after its digits but the end: 1, with
// the value saturated to the 32-bit range.
int appearance_whole(const char *text, int *value);

int cmd_background(CommandContext *cmd);
int cmd_color(CommandContext *cmd);
int cmd_strip(CommandContext *cmd);
int cmd_timestamp(CommandContext *cmd);
int cmd_titlebar(CommandContext *cmd);
int cmd_setlayer(CommandContext *cmd);
int cmd_log(CommandContext *cmd);
