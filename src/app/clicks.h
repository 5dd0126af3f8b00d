// Double-click commands: the [clicks] section of the main settings file.
#pragma once

#include "core/text.h"

// Command texts live in path buffers and keep at most this many characters.
constexpr int CLICK_TEXT_MAX = 1023;
constexpr int CLICK_TEXT_SIZE = BUF_PATH;

extern char clicks_status[CLICK_TEXT_SIZE];
extern char clicks_query[CLICK_TEXT_SIZE];
extern char clicks_channel[CLICK_TEXT_SIZE];
extern char clicks_nicklist[CLICK_TEXT_SIZE];
extern char clicks_notify[CLICK_TEXT_SIZE];
extern char clicks_message[CLICK_TEXT_SIZE];

// Reads the six keys; an empty or missing one takes its built-in default, the notify and
// message commands the query command.
void clicks_load();
// Writes the six keys and flushes the file: 1 when it reached the disk.
int clicks_save_all();

// The channel a channels-list row names: the text up to its first tab (searched from the
// second character) without leading blanks, from its first channel-type character when
// chantypes is not empty. 1 with the name in out (a name buffer), 0 when there is none.
int clicks_chanlist_channel(const char *row, const char *chantypes, char *out, int size);
// The nick of a nick-list row: the text after its leading prefix symbols.
const char *clicks_row_nick(const char *row, const char *prefix_symbols);
// 1 when the stored click point ("x,y") is the point; a missing or malformed one is not.
int clicks_point_equals(const char *stored, int x, int y);
// The drag threshold for a font's average character width: a third of it, within 5..10.
int clicks_drag_threshold(int char_width);
// 1 when a drag has gone far enough to start a selection: as many moves as the threshold,
// or a straight-line distance (truncated) of at least the threshold.
int clicks_drag_started(int moves, int dx, int dy, int threshold);
