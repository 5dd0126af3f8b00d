// What the window floor asks of the folders above it, as slots: what a window record's end
// does to its log and nick list, a window's code page, and what placing a dialog and asking
// before a paste need of the dialogs, the toolbar and the visual styles. Each slot starts with
// a neutral answer, so that win and its tests run without the program, and the program's
// wiring fills every one at start-up (app/wiring.cpp), as it fills core's (core/hooks.h).
// A test that needs a slot puts its own in place and puts the old one back.
#pragma once

#include "core/wintypes.h"

struct Window;
struct ServerConnection;

struct WinHooks {
    // The record of a window with logging on is freed: its log files are derived again
    // (reason 5, closing) and, when that left it on, the log is closed (footer 1: with the
    // closing line).
    void (*log_update_files)(Window *window, ServerConnection *conn, int reason);
    void (*log_close)(Window *window, int footer);
    // Frees the nodes of the record's nick list.
    void (*nicklist_free_all)(Window *window);
    // The code page of the window's font, for text put on the clipboard.
    int (*font_codepage)(Window *window);
#ifdef _WIN32
    // Placing a dialog: the parent of the modal dialog that runs now, the owner a script
    // dialog was opened with, the options dialog and the toolbar (null when there is none),
    // and the end of a file dialog's pending placement.
    HWND (*modal_owner)();
    HWND (*dialog_parent)(HWND dialog);
    HWND (*options_dialog)();
    HWND (*toolbar)();
    void (*placement_done)();
    // Asks before a paste of many lines: 1 when the user said yes.
    int (*ask_paste)(HWND owner, const char *title, const char *prompt);
    // 1 when visual styles are active and, when a window is given, it has a theme.
    int (*theme_active)(HWND window);
#endif
};

extern WinHooks win_hooks;
// The answers the slots start with.
extern const WinHooks win_hooks_neutral;

// The name of the first slot that still holds its neutral answer, or null when every slot
// is filled.
const char *win_hooks_unfilled();
