#pragma once

#include <string>

// The process-level start-up and shut-down shared by the window and the terminal client.
namespace application {

// Directory of the running executable (from /proc/self/exe), without a trailing slash;
// "" when it cannot be determined.
std::string executableDirectory();

// Reads `configPath` (default: pg.conf beside the executable, which then also becomes the
// current directory) and applies [COMMON] logLevel. Returns the window title ([COMMON] appName).
std::string configure(const std::string& configPath = std::string());

// Start-up up to the window: reads `configPath` (default: pg.conf beside the executable,
// which then also becomes the current directory), applies [COMMON] logLevel, initialises
// ACE and starts the worker thread. Returns the window title ([COMMON] appName).
std::string start(const std::string& configPath = std::string());

// Stops the worker: returns after the executing task, if any, has returned.
void stop();

}  // namespace application
