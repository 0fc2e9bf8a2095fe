#pragma once

#include <chrono>
#include <string>

// Running a shell command and reading a child's output, for the tests of the programs.

struct CommandRun {
    int exitCode = -1;   // -1 when it did not exit normally
    std::string output;  // its standard output
};

// Runs `command` with sh and waits for it: its exit status and standard output.
CommandRun runCommand(const std::string& command);

// Appends what `fd` has to `into`, waiting at most until `deadline`; false when nothing came
// in time or the descriptor reached its end.
bool readAvailable(int fd, std::string& into, std::chrono::steady_clock::time_point deadline);
