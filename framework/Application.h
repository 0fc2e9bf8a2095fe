#pragma once

#include "framework/ConfigFile.h"

#include <string>
#include <vector>

// The process-level start-up and shut-down shared by the window and the terminal client.
namespace application {

inline constexpr const char* kSystemConfigFile = "/etc/postgauge/pg.conf";

// Where pg.conf is looked for. A file named on the command line is the only candidate;
// otherwise $XDG_CONFIG_HOME/postgauge/pg.conf (~/.config when unset), /etc/postgauge/pg.conf
// and pg.conf beside the executable, in this order.
struct ConfigSearch {
    std::string commandLineFile;
    std::string xdgConfigHome;  // as in the environment; ignored unless absolute
    std::string home;
    std::string systemFile = kSystemConfigFile;
    std::string executableDirectory;

    // The search of this process: its environment and the directory of its executable.
    static ConfigSearch forThisProcess(const std::string& commandLineFile);

    std::vector<std::string> candidates() const;
};

struct ConfigLookup {
    std::string file;                     // the first candidate that exists; "" when none does
    std::vector<std::string> candidates;  // every file looked for, in order
    bool fromCommandLine = false;         // the one candidate is the --config file
};

// The first candidate that exists: a --config path whatever it is (a directory is refused when
// read), the other places only when it is not a directory.
ConfigLookup findConfig(const ConfigSearch& search);

struct Startup {
    std::string title;  // [COMMON] appName
    ConfigProblem problem = ConfigProblem::None;
    ConfigLookup lookup;  // paths absolute; `file` is the file read or refused
    std::string error;    // problemText in English; "" when a configuration was read

    bool configured() const { return problem == ConfigProblem::None; }
};

// Turns a message text into the user's language (the identity by default).
using Translate = const char* (*)(const char*);
inline const char* untranslated(const char* text) { return text; }

// One line saying why no configuration was read, from English format strings with one "%s"
// (the file, or the places looked at) that `translate` may replace.
std::string problemText(const Startup& startup, Translate translate = untranslated);

// The directory of the running executable, without a trailing slash; "" when unknown.
std::string executableDirectory();

// Finds and reads pg.conf and applies [COMMON] logLevel. Without a command-line file the
// executable's directory becomes the current directory.
Startup configure(const std::string& commandLineFile = std::string());

// Initialises ACE and starts the worker thread.
void startWorker();

// Stops the worker: returns after the executing task, if any, has returned.
void stop();

}  // namespace application
