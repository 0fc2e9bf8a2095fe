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
    // After a run that did not pass (text output only): "日志文件：" and the log file's path on
    // `errors`, so that the user knows what to send. Nothing when there is no log file.
    void logFile(std::ostream& errors, RunResult result, const std::string& path) const;

private:
    std::ostream& out_;
    bool json_;
};
