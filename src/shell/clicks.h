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
