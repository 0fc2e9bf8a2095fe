#pragma once

#include "app/cli/StageRun.h"

#include <ostream>

// Writes the run to standard output, as readable lines or as one JSON object per line.
class EventPrinter {
public:
    EventPrinter(std::ostream& out, bool json) : out_(out), json_(json) {}

    void event(const CliEvent& event);
    void summary(const RunSummary& summary);

private:
    std::ostream& out_;
    bool json_;
};
