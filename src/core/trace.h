// The test trace: a few steps of the program (every event firing, some start-up and watch
// steps) and the host build's window seams note themselves here, so that tests can check what
// ran, in what order and with what. It costs a vector append per note.
#pragma once

#include <string>
#include <vector>

// Appends the name to the program-wide call record.
void trace_call(const char *name);

// The record, oldest call first.
const std::vector<std::string> &trace_calls();
void trace_calls_clear();
// 1 when the record holds the name at least once.
int trace_was_called(const char *name);

// Notes a step together with what it received (the name also goes to the call record).
// When the environment names a journal file in QUIB_TRACE_JOURNAL, each note is also
// appended there as one line "name<TAB>detail" (line breaks written as \r and \n), so
// that tests outside the process can read it.
void trace_note(const char *name, const char *detail);
// The notes, oldest first, each "name<TAB>detail".
const std::vector<std::string> &trace_notes();
void trace_notes_clear();
