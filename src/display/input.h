// The portable half of edit box input: splitting a submitted text into lines, the special
// texts, the per-box history and the [editbox] value of a channel's second edit box.
#pragma once

#include "core/text.h"

struct TextLine;

// An edit box keeps at most this many history lines.
constexpr int INPUT_HISTORY_MAX = 30;

// Copies the first line of text into out (at most BUF_LINE_CAP characters, the rest of a
// longer line dropped) and returns where the next line starts, or null after the last one.
// A line ends at the first break of any kind: CR LF, LF or CR.
const char *input_next_line(const char *text, char *out, int size);
// Deletes every CR and LF, closing the text up.
void input_join_lines(char *text);
// Cuts the text at its first CR or LF.
void input_cut_at_break(char *text);
// 1 for "/" alone, 2 for "/!" alone (each optionally ending in one CR LF, LF or CR), else 0.
int input_special_text(const char *text);
// 1 when the text begins with "/" or the command character.
int input_is_command(const char *text, char command_char);

// The text run for a line of the second edit box: the command text and a blank before the
// line when Ctrl was held or the submitted text was not a command, unless the line is the
// command text itself (alone or with one blank after it, compared without regard to case).
void input_second_box_command(const char *line, const char *command, int ctrl, int text_is_command, char *out,
                              int size);

// History lists hold the oldest line first; a node's tag is the recalled mark.
// Adds a line: an equal line (case-sensitive) moves to the newest place, else the line is
// appended, the oldest dropped past INPUT_HISTORY_MAX. Marks are cleared. 0 for an empty text
// or no memory.
int input_history_add(TextLine **list, const char *text);
// The marked node, or null.
TextLine *input_history_marked(TextLine *list);
// Up, first half: files the typed text away (cut at its first CR) and marks it, unless a
// line is marked already. 1 when it filed the text.
int input_history_stash(TextLine **list, const char *typed);
// Up, second half: the line to show now, or null (error: at the oldest, or no history).
TextLine *input_history_prev(TextLine *list);
// What Down does to the edit box.
enum InputDown { INPUT_DOWN_SHOW = 1, INPUT_DOWN_EMPTY = 2, INPUT_DOWN_ERROR = 3 };
// Down: *shown receives the line for INPUT_DOWN_SHOW. An unmarked typed text is filed away
// (the box is then emptied); an empty box gives INPUT_DOWN_ERROR.
int input_history_next(TextLine **list, const char *typed, TextLine **shown);

// The five values of a channel's second edit box, in the order they are stored.
struct EditboxSetting {
    int enabled;
    int condition;                // 0 always, 1 while the own nick holds one of prefixes
    char prefixes[BUF_NAME];
    char text[BUF_NAME];          // command put before lines typed there
    int insert;                   // show the command in the box after each submit
};
void editbox_setting_defaults(EditboxSetting *out);
// Parses "enabled,condition,"modes","command",show"; empty or missing fields keep their
// defaults.
void editbox_setting_parse(const char *value, EditboxSetting *out);
void editbox_setting_format(const EditboxSetting *in, char *out, int size);
// Cleans a dialog field: cut at the first of the cut characters, control codes removed,
// blanks trimmed and runs of blanks collapsed.
void editbox_clean_field(char *text, const char *cut_set);
