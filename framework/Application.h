#pragma once

#include "framework/config/ConfigFile.h"
#include "framework/config/ConfigSearch.h"

#include <string>

// The process-level start-up and shut-down shared by the window and the terminal client.
namespace application {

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

// Finds and reads pg.conf and applies [COMMON] logLevel. Without a command-line file the
// executable's directory becomes the current directory.
Startup configure(const std::string& commandLineFile = std::string());

// Initialises ACE and starts the worker thread.
void startWorker();

// Stops the worker: returns after the executing task, if any, has returned.
void stop();

}  // namespace application
