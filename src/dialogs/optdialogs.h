// The small option dialogs: those the options dialog opens on its working copies (visual
// style 775, desktop windows 850, tray 785, line marker 615, multi-server 203, keys 565,
// confirmations 185, DDE 270, finger server 445, lock password 600 in its setting mode), and
// those the frame and the windows open on the live settings (window settings 860, window
// order 870, nick list position 650, events 310, online timer 780).
#pragma once

#include "core/wintypes.h"

// Procedures; the parameter each takes is named beside it.
INT_PTR QUIB_CALLBACK dlg_lock_set_proc(HWND, UINT, WPARAM, LPARAM);       // LockCopy *
INT_PTR QUIB_CALLBACK dlg_line_marker_proc(HWND, UINT, WPARAM, LPARAM);    // MarkerCopy *
INT_PTR QUIB_CALLBACK dlg_multi_server_proc(HWND, UINT, WPARAM, LPARAM);   // int[4]
INT_PTR QUIB_CALLBACK dlg_visual_style(HWND, UINT, WPARAM, LPARAM);        // StyleCopy *
INT_PTR QUIB_CALLBACK dlg_desktop_windows(HWND, UINT, WPARAM, LPARAM);     // OptionsPagesWorking *
INT_PTR QUIB_CALLBACK dlg_tray_settings(HWND, UINT, WPARAM, LPARAM);       // OptionsPagesWorking *
INT_PTR QUIB_CALLBACK dlg_keys(HWND, UINT, WPARAM, LPARAM);                // int[8]
INT_PTR QUIB_CALLBACK dlg_confirm(HWND, UINT, WPARAM, LPARAM);             // OptionsPagesWorking *
INT_PTR QUIB_CALLBACK dlg_dde_settings(HWND, UINT, WPARAM, LPARAM);        // DdeCopy *
INT_PTR QUIB_CALLBACK dlg_finger_settings(HWND, UINT, WPARAM, LPARAM);     // OptionsPagesWorking *
INT_PTR QUIB_CALLBACK dlg_window_settings(HWND, UINT, WPARAM, LPARAM);     // none
INT_PTR QUIB_CALLBACK dlg_window_order(HWND, UINT, WPARAM, LPARAM);        // none
INT_PTR QUIB_CALLBACK dlg_nicklist_position(HWND, UINT, WPARAM, LPARAM);   // the channel's HWND
INT_PTR QUIB_CALLBACK dlg_events(HWND, UINT, WPARAM, LPARAM);              // the window's HWND
INT_PTR QUIB_CALLBACK dlg_online_timer(HWND, UINT, WPARAM, LPARAM);        // none

// Enable the status and exit groups of dialog 185 from its "always" boxes.
void confirm_update_status_group(HWND dialog);
void confirm_update_exit_group(HWND dialog);

// What the system lacks under test: the colour chooser (1 with the colour chosen) and
// layered windows (1 when offered).
struct OptDialogsSeam {
    int (*choose_colour)(HWND owner, unsigned long *colour, unsigned long *custom);
    int (*layered_windows)();
};
void optdialogs_set_seam(const OptDialogsSeam *seam);

// The options dialog's side of the Display and Other groups.
void options_init_display_other_pages(HWND dialog);
void options_display_other_working_free();
// Draw, measure and command messages of these pages: 1 when taken.
int options_display_other_draw(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// An item of an owner-drawn colour list: a framed swatch of palette colour (item - offset),
// items before offset hatched with the hatch style (no colour); the focus frame on the focused
// item.
struct tagDRAWITEMSTRUCT;
void dlg_draw_colour_item(const tagDRAWITEMSTRUCT *item, int offset, int hatch);
int options_display_other_command(HWND dialog, int id, int code);
void options_lock_page_refresh(HWND dialog);
int options_channel_limit_button(HWND dialog);
