// Voice commands: the list of phrases scripts register, the menu text made from it and the
// block of command records the recogniser's menu takes.
#pragma once

#include <cstddef>
#include <cstdint>

struct TextLine;

// The phrases, unique without regard to case, in the order added.
extern TextLine *vcmd_phrases;

// Joined parameters split at commas; each piece trimmed, empty ones skipped. Adds the pieces
// not listed yet, or removes every phrase equal to one. Returns 1 when the list changed, 0
// when not, -1 when an allocation failed (the list keeps what was added before).
int vcmd_edit_phrases(const char *joined, int remove);

// Every phrase followed by CR LF; with none, the one line of the alphabet, so that the menu
// is never empty. Returns a heap text (null when out of memory).
char *vcmd_menu_text();

// The command record block for a menu text: one record per non-empty line, the line as
// command and description, "Main" as category and the line's number (from 1) as its 4-byte
// action. *count gets the records, *size the block's bytes. Heap block, or null when the
// text holds no line or memory is short.
unsigned char *vcmd_build_commands(const char *text, int *count, size_t *size);
// The size of the record of a line of length bytes.
size_t vcmd_command_size(size_t length);

// The mode a choice of recognition engine takes among count modes, given their makers'
// names in the order read: n >= 1 the nth (the first when there are fewer), any other n the
// first whose maker names "microsoft" (the first when none does).
// -1 when there is no mode.
int vcmd_choose_mode(const char *const *makers, int count, int n);

// The voice-command service (on the build host it is never there).
// 1 while voice commands are on (the service's object exists).
int vcmd_is_on();
// Creates the object, registers, wakes recognition and builds the menu: 1/0.
int vcmd_start();
// AwakeStateSet: 1/0.
int vcmd_set_awake(int awake);
// Chooses the recognition engine (see vcmd_choose_mode) and names it in vcmd_engine_name;
// sets its mode when voice commands are on; -2 only names it. 1/0.
int vcmd_select_engine(int n);
// Fires VCMD for each phrase heard since the last call (the frame's message).
void vcmd_fire_heard();
// Rebuilds the menu from the phrases: 1/0 (0 without a menu).
int vcmd_rebuild_menu();
// "maker, product" of the engine chosen last; empty until one was.
extern char vcmd_engine_name[1074];
// $vcmdver (which 1) and $vcmdstat (which 2) into out (a line buffer).
void vcmd_query(char *out, int which);
