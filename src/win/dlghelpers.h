// List-box helpers, the paste confirmation of the edit boxes, long paths in dialog
// controls and small control adjustments.
#pragma once

#include "core/wintypes.h"

// Selects or deselects an item (multiple- or single-selection list box): -1 when the
// control does not exist, else the list box's answer.
int listbox_select(HWND dialog, int control_id, int index, int select, int clear_first);
// The caret item (multiple selection) or the selection; -1 when the control does not exist.
int listbox_get_current(HWND window, int control_id);
// The first item equal to text (ignoring case) once cut at each character of cut_set; -1.
int listbox_find_text(HWND dialog, int control_id, const char *text, const char *cut_set);
// Deletes a combo box's selected item and selects the one now at its place (or the last);
// beeps when nothing is selected.
void combo_delete_selected(HWND combo);
// Sends a vertical-scroll message naming the window's scroll bar.
void window_send_vscroll(HWND window, int code);

// 1 the paste may go on, 0 it is cancelled. Asks before pasting many lines.
int clipboard_confirm_paste(HWND edit);
// The question box of the paste confirmation: 1 yes, 0 no. Tests put their own in.
typedef int (*PasteQuestion)(HWND owner, const char *title, const char *prompt);
// Null puts the program's question dialog back.
void clipboard_set_paste_question(PasteQuestion question);

// Lines of a clipboard text: pieces between line feeds (a line feed followed by a carriage
// return is one break); empty pieces count only when a non-empty one follows.
int paste_count_lines(const char *text);
// The preview shown in the question (out: 1074 bytes at least): without leading breaks and
// blanks, at most 1024 characters, cut after the eighth line break, trailing breaks and
// blanks removed, at most 1003 characters; " ..." marks a cut.
void paste_preview(const char *text, char *out);

// Shows a path in a control, fitted to its width with ellipses; the full path stays in a
// hidden child of the control, where dlg_read_path finds it.
void dlg_show_path(HWND dialog, int control_id, const char *path);
// The full path last shown with dlg_show_path (path buffer); 0 when there is none.
int dlg_read_path(HWND dialog, int control_id, char *out);
// Without visual styles a control is moved 2 pixels right and made 4 pixels narrower.
void dlg_inset_control(HWND dialog, int control_id);
