#pragma once

#include "app/cli/StageRun.h"

#include <ostream>

// Writes the run to an output stream, as readable lines or as one JSON object per line.
class EventPrinter {
public:
    EventPrinter(std::ostream& out, bool json) : out_(out), json_(json) {}

    // Text output only: the first line, naming the configuration file read.
    void configuration(const std::string& file);
    void event(const CliEvent& event);
    void summary(const RunSummary& summary);
    // After a full pass, the line that announces it and the client-setup hints (text
    // output only: the JSON lines stay events and the result).
    void setupHints(const std::string& hints);

private:
    std::ostream& out_;
    bool json_;
};
