// Services whose own code is not written yet answer through stand-ins. Each stand-in
// notes its call here, so tests can check which services ran and in what order.
#pragma once

#include <string>
#include <vector>

// Appends the service name to the program-wide call record.
void standin_called(const char *name);

// The record, oldest call first.
const std::vector<std::string> &standin_calls();
void standin_calls_clear();
// 1 when the record holds the name at least once.
int standin_was_called(const char *name);

// Notes a call together with what it received (the name also goes to the call record).
// When the environment names a journal file in QUIB_STANDIN_JOURNAL, each note is also
// appended there as one line "name<TAB>detail" (line breaks written as \r and \n), so
// that tests outside the process can read what a stand-in was given.
void standin_note(const char *name, const char *detail);
// The notes, oldest first, each "name<TAB>detail".
const std::vector<std::string> &standin_notes();
void standin_notes_clear();
