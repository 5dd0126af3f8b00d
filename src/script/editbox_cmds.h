// /editbox, /flash and /findtext: the edit box, flashing and finding driven from scripts.
#pragma once

#include "core/wintypes.h"

struct Window;

// What the handlers do to real controls; the system's by default, tests replace members.
struct EditboxCommandOps {
    int (*get_text)(HWND edit, int kind, char *buffer, int size);
    void (*set_text)(HWND edit, int kind, const char *text);
    void (*get_selection)(HWND edit, int kind, int *start, int *end);
    // Sets the selection, scrolls the caret into view and repaints at once.
    void (*select)(HWND edit, int kind, int start, int end);
    // Scrolls the caret into view and repaints at once.
    void (*show_caret)(HWND edit);
    // Re-creates the window's second edit box after its state changed and lays it out.
    void (*remake_second_box)(Window *window);
    // Activates the window (the program comes to the front) and focuses the edit box.
    void (*activate_and_focus)(HWND window, HWND edit);
    // Posts the Enter key to the window, for its second edit box when asked.
    void (*press_enter)(HWND window, int second);
    // Stores the last find text and searches the active window (1 newer, 2 older): 1 found.
    int (*find)(const char *text, int direction);
};
extern EditboxCommandOps editbox_command_ops;
// The system's operations (editbox_cmds_win.cpp; the native build's do nothing).
EditboxCommandOps editbox_command_system_ops();

// The switch word of /editbox.
struct EditboxSwitches {
    int status, active, submit, pad, second, focus, keep_text;
    int start, end;     // 512000: the end of the text
    int second_mode;    // -1 no change, 0 hide, 1 show, 2 toggle
};
void editbox_parse_switches(const char *word, EditboxSwitches *out);

// The switch word of /flash. nothing: the command does nothing at all.
struct FlashSwitches {
    int mode;           // 0 no sound, 1 beep, 2 the flash event's sound
    int sound_count;    // stored count: 0 no limit
    int cycles;         // stored count: 0 no limit
    int nothing;
};
void flash_parse_switches(const char *word, FlashSwitches *out);
