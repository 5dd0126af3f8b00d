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
