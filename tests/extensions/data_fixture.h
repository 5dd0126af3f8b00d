// Shared set-up of the script data tests: a connection with a status window, a settings
// folder of its own for files, and a record of echoed lines and printed errors.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ini_temp.h"
#include "core/text.h"
#include "irc/services.h"
#include "win/window.h"

namespace data_test {

struct LineCase {
    const char *line;
    const char *want;  // echoed lines joined by '\n', or "<failed>"
};

struct ScriptData : ::testing::Test {
    ServerConnection conn{};
    Window *status = nullptr;
    IniTemp temp{"data"};
    char saved_folder[BUF_PATH] = {};

    void SetUp() override;
    void TearDown() override;
    // Runs one line as a command line: the command's result.
    int run(const std::string &line);
    // Runs the line and gives the echoed lines joined by '\n', or "<failed>" with the error
    // in last_error.
    std::string echo(const std::string &line);
    std::string last_error() const;
    // A file of the settings folder written with the bytes, or read whole.
    void write(const std::string &name, const std::string &bytes);
    std::string read(const std::string &name);
    std::vector<std::string> &echoed();
    std::vector<std::string> &errors();
};

}  // namespace data_test
