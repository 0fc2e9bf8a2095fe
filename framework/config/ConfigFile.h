#pragma once

#include <cstddef>
#include <string>

class Config;

// Reading the pg.conf that the lookup found: a bounded read, and only a file that holds at
// least one of the program's sections counts as a configuration.
namespace application {

// Why no configuration was read (None: one was).
enum class ConfigProblem {
    None,
    NotFound,           // no candidate exists (with --config: that file does not exist)
    IsDirectory,        // the --config path is a directory
    Unreadable,         // open or read failed
    TooLarge,           // more than kConfigFileMaxBytes
    NotAConfiguration,  // none of kConfigSections
};

inline constexpr std::size_t kConfigFileMaxBytes = 1024 * 1024;
inline constexpr const char* kConfigSections[] = {"COMMON", "NETWORKCHECK", "DnsCheck", "MAILCHECK"};

// Loads `file` into `config`; on a problem `config` is left empty (every read gives its
// default). Opening a FIFO never blocks, and at most kConfigFileMaxBytes + 1 bytes are read.
ConfigProblem loadConfigFile(const std::string& file, Config& config);

}  // namespace application
