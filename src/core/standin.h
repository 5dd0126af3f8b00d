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

// What a stand-in answers when a test asks for something other than its neutral value: a
// number and a text under a name the stand-in documents (0 and "" when unset).
void standin_set_answer(const char *name, int value, const char *text = nullptr);
int standin_answer(const char *name);
const char *standin_answer_text(const char *name);
void standin_answers_clear();
// 1 when any answer is set (callers on busy paths ask this before building a key).
int standin_has_answers();

// Notes a call together with what it received (the name also goes to the call record).
// When the environment names a journal file in QUIB_STANDIN_JOURNAL, each note is also
// appended there as one line "name<TAB>detail" (line breaks written as \r and \n), so
// that tests outside the process can read what a stand-in was given.
void standin_note(const char *name, const char *detail);
// The notes, oldest first, each "name<TAB>detail".
const std::vector<std::string> &standin_notes();
void standin_notes_clear();
