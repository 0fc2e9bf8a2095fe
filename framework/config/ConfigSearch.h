#pragma once

#include <string>
#include <vector>

// Where the programs look for pg.conf.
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

    // The search of this process: its environment and the directory of its executable, the
    // paths made absolute (from the current directory).
    static ConfigSearch forThisProcess(const std::string& commandLineFile);

    std::vector<std::string> candidates() const;
    // The user's own configuration folder: $XDG_CONFIG_HOME/postgauge, else ~/.config/postgauge;
    // "" when neither is known.
    std::string userFolder() const;
};

struct ConfigLookup {
    std::string file;                     // the first candidate that exists; "" when none does
    std::vector<std::string> candidates;  // every file looked for, in order
    bool fromCommandLine = false;         // the one candidate is the --config file
};

// The first candidate that exists: a --config path whatever it is (a directory is refused when
// read), the other places only when they are not directories.
ConfigLookup findConfig(const ConfigSearch& search);

// The directory of the running executable, without a trailing slash; "" when unknown.
std::string executableDirectory();

}  // namespace application
