#pragma once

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
    // The user's own configuration folder: $XDG_CONFIG_HOME/postgauge, else ~/.config/postgauge;
    // "" when neither is known.
    std::string userFolder() const;
};

struct ConfigLookup {
    std::string file;                     // the first candidate that exists; "" when none does
    std::vector<std::string> candidates;  // every file looked for, in order
};

// The first candidate that exists (anything but a directory).
ConfigLookup findConfig(const ConfigSearch& search);

struct Startup {
    std::string title;   // [COMMON] appName
    std::string error;   // why no configuration was read (English); "" when one was
    ConfigLookup lookup;

    bool configured() const { return error.empty(); }
};

// Finds and reads pg.conf and applies [COMMON] logLevel. Without a command-line file the
// executable's directory becomes the current directory.
Startup configure(const std::string& commandLineFile = std::string());

// Initialises ACE and starts the worker thread.
void startWorker();

// Stops the worker: returns after the executing task, if any, has returned.
void stop();

}  // namespace application
