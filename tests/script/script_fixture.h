// Shared set-up of the script tests: the script texts of the string table, and a record of
// what was printed.
#pragma once

#include <string>
#include <vector>

#include "core/wintypes.h"

namespace script_test {

struct Printed {
    HWND window;
    std::string text;
    uint32_t colour;
};

// Installs the string texts and clears the record and the pending error.
void reset();
std::vector<Printed> &printed();

}  // namespace script_test

struct ServerConnection;
struct Window;

namespace script_test {
// A status window and its connection, listed for the run and unlisted after it.
struct Scene {
    ServerConnection *conn = nullptr;
    Window *status = nullptr;
    void open(uintptr_t hwnd);
    void close();
};

// What a traced step was handed: the details of its notes, oldest first.
std::vector<std::string> notes_of(const char *name);

// Runs the line typed with "//" before it, or as the body of a TEXT event ("peer" saying
// params on channel) with params as its parameters: the run's result.
int run_typed_or_text_event(HWND window, ServerConnection *conn, const std::string &line, const char *params,
                            const char *channel, bool event);

// Runs fn on a thread with a stack as large as the program's, for deep nesting.
void run_with_big_stack(void (*fn)(void *), void *arg);
}  // namespace script_test
