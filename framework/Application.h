#pragma once

#include "framework/config/ConfigSearch.h"

#include <string>

// The process-level start-up and shut-down shared by the window and the terminal client.
namespace application {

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
