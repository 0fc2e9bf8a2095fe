#pragma once

#include <string>
#include <vector>

// What the command line asks postgauge-cli to do.
struct CommandLine {
    enum class Action { Run, Discover, Help, Version, BadUsage };

    Action action = Action::BadUsage;
    std::string configPath;  // empty: look the configuration up
    std::string address;
    bool json = false;
    bool discover = false;  // --discover: a provider file from what ADDRESS's domain publishes
    std::string error;  // for BadUsage: what was wrong, one line
};

// Reads the arguments after the program name. "--help" or "--version" anywhere wins over
// everything else.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The text of --help: usage, options, where the configuration is looked up, exit statuses.
std::string helpText();
// The one-line reminder printed after a usage error.
std::string usageLine();
