// One set of operations on plain "Edit" and rich "RichEdit20A" controls, carrying text in the
// window's encoding, and the keys that insert control codes into an edit field.
#pragma once

#include <string>

#include "core/wintypes.h"

// Edit control kinds.
enum { EDIT_KIND_PLAIN = 0, EDIT_KIND_DETECT = 1, EDIT_KIND_RICH = 2 };
// A position meaning the end of the text; plain controls cap positions at 64000.
constexpr int EDIT_POS_END = 512000;
constexpr int EDIT_PLAIN_CAP = 64000;

// Set while the program itself changes an edit box's text: the change notice then is not
// typing (no submit of a multi-line text, completion keeps its state).
extern int editbox_change_guard;
struct EditGuard {
    EditGuard() { editbox_change_guard++; }
    ~EditGuard() { editbox_change_guard--; }
};

// 1 "Edit", 2 "RichEdit20A" while the rich-edit library is loaded, else 0.
int edit_class_kind(const char *class_name);
// 1 "ComboBox", 2 "ComboBoxEx32", else 0.
int combo_class_kind(const char *class_name);
// The kind of a control: rich only for a rich edit control.
int edit_kind_of(HWND control, int kind);

int edit_get_text_length(HWND control, int kind, int *length, int as_utf16);
int edit_get_text(HWND control, int kind, char *buffer, int size);
int edit_set_text(HWND control, int kind, const char *text);
int edit_set_selection(HWND control, int kind, int start, int end);
// A rich edit control counts positions in characters; the text edit_get_text gives counts
// bytes. The byte offset in that text of a control position, and the control position of a
// byte offset: whoever indexes the text with a caret or selection goes through these.
int edit_pos_to_offset(HWND control, int kind, const char *text, int position);
int edit_offset_to_pos(HWND control, int kind, const char *text, int offset);
int edit_get_selection(HWND control, int kind, int *start, int *end);
int edit_line_from_char(HWND control, int kind, int position, int *line);
int edit_set_limit(HWND control, int kind, int limit);
// An edit box's whole text (in the window's encoding, any length) and selection, carried
// across the control's re-creation.
struct EditKept {
    int kept = 0;
    std::string text;
    int sel_start = 0, sel_end = 0;
};
void edit_keep(HWND control, int kind, EditKept *kept);
// Puts kept text and selection into a control of the same window, as the program's own change.
void edit_restore(HWND control, int kind, const EditKept &kept);
// Replaces the selection (no undo) with the text in the window's encoding.
void edit_replace_selection(HWND control, int kind, const char *text);

// Ctrl+B, K, O, R, U in a focused edit field: 1 when the code was inserted.
int editbox_insert_control_code(int code);
// Where the colour popup puts the number it is given: the edit field and the position.
extern HWND colour_popup_edit;
extern int colour_popup_caret;
