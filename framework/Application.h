#pragma once

#include <string>

// The process-level start-up and shut-down shared by the window and the terminal client.
namespace application {

// Reads `configPath` (default: pg.conf beside the executable, which then also becomes the
// current directory) and applies [COMMON] logLevel. Returns the window title ([COMMON] appName).
std::string configure(const std::string& configPath = std::string());

// Initialises ACE and starts the worker thread.
void startWorker();

// configure(configPath), then startWorker(). Returns the window title ([COMMON] appName).
std::string start(const std::string& configPath = std::string());

// Stops the worker: returns after the executing task, if any, has returned.
void stop();

}  // namespace application
