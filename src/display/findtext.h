// Finding text: in a window's buffer (piece by piece) and in the scripts editor's text,
// with the histories of both finders.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/text.h"
#include "core/wintypes.h"

struct TextLine;

// The find dialogs of a window (420) and of the scripts editor (410), while open.
extern HWND find_window_dialog;
extern HWND find_editor_dialog;
// The last text searched for in a window.
extern char find_window_text[BUF_NAME];

// Searches the active window's text from its view (direction 1 down, else up): 1 found.
int find_text_in_window(int direction);
// Opens the window find dialog over the window (modeless); beeps when it is open already.
void find_open_window_dialog(HWND window);
// One find-next or replace-all run of the editor search on its edit control.
int find_text_in_editor(HWND editor_dialog);
int find_text_in_edit(HWND edit, int replace_mode);
// The editor search's texts and its prompting switch.
void find_set_editor_texts(const char *find, const char *replace, int prompt);
// Opens the editor's find and replace dialog, with selected text for the find field.
void find_open_editor_dialog(HWND owner, const char *selected);

// The index of the first piece after `from` (direction 1, down) or before it (up) whose
// text, without control codes, holds the needle without regard to case; -1 when none.
int find_piece(const TextLine *lines, int from, int direction, const char *needle);
// A history as saved: the current text first, then the other entries not equal to it or to
// an earlier one (without regard to case), at most max in all.
std::vector<std::string> find_history_order(const std::string &current, const std::vector<std::string> &entries,
                                            int max);

// Answers to the replace question.
enum { FIND_ANSWER_YES = 6, FIND_ANSWER_ALL = 1, FIND_ANSWER_NO = 7, FIND_ANSWER_CANCEL = 2 };
// The position of the needle at or after `from` without regard to case, or npos.
size_t find_in_text(const std::string &text, size_t from, const std::string &needle);
// Replaces occurrences from `from` on. ask (may be empty) is asked about each occurrence
// while prompting; All stops the asking. Returns the number replaced; *stopped is set
// when the answer was Cancel; *caret follows the last replacement.
int find_replace_all(std::string &text, size_t from, const std::string &needle, const std::string &with,
                     const std::function<int(size_t)> &ask, int *stopped, size_t *caret);
