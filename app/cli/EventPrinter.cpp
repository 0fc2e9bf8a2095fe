#include "app/cli/EventPrinter.h"

#include "app/summary/SetupHints.h"
#include "framework/CheckEventCode.h"
#include "platform/util/JsonText.h"
#include "platform/util/StringParser.h"

#include <iomanip>

namespace {

const char* codeName(int code)
{
    switch (code) {
    case CHECK_EVENT_PASSED: return "passed";
    case CHECK_EVENT_FAILED: return "FAILED";
    case CHECK_EVENT_LOGIN_FAILED: return "LOGIN-FAILED";
    case CHECK_EVENT_PAUSED: return "paused";
    case CHECK_EVENT_PROGRESS: return "..";
    default: return "?";
    }
}

}  // namespace

void EventPrinter::event(const CliEvent& event)
{
    if (json_) {
        out_ << "{\"stage\": " << jsonQuoted(event.stage) << ", \"code\": " << event.code
             << ", \"text\": " << jsonQuoted(event.text) << ", \"ms\": " << event.ms << "}\n";
        out_.flush();
        return;
    }
    std::vector<std::string> lines;
    StringParser::tokenize(event.text, "\r\n", lines);
    if (lines.empty())
        lines.emplace_back();
    for (const auto& line : lines)
        out_ << std::setw(8) << std::left << event.stage << std::setw(13) << codeName(event.code) << line
             << '\n';
    out_.flush();
}

void EventPrinter::summary(const RunSummary& summary)
{
    if (json_) {
        out_ << "{\"result\": " << jsonQuoted(resultName(summary.result)) << ", \"stages\": {";
        const char* separator = "";
        for (const auto& [stage, ms] : summary.stageMs) {
            out_ << separator << jsonQuoted(stage) << ": " << ms;
            separator = ", ";
        }
        out_ << "}";
        if (!summary.setup.empty()) {
            out_ << ", \"setup\": {";
            separator = "";
            for (const RunSummary::TestedService& service : summary.setup) {
                out_ << separator << jsonQuoted(service.name) << ": {\"host\": " << jsonQuoted(service.host)
                     << ", \"port\": " << service.port << ", \"security\": " << jsonQuoted(service.security) << "}";
                separator = ", ";
            }
            out_ << "}";
        }
        out_ << "}\n";
        out_.flush();
        return;
    }
    out_ << "\nSummary\n";
    for (const auto& [stage, ms] : summary.stageMs)
        out_ << "  " << std::setw(8) << std::left << stage << std::right << std::setw(8) << ms << " ms\n";
    out_ << "Result: " << resultName(summary.result) << '\n';
    out_.flush();
}

void EventPrinter::logFile(std::ostream& errors, RunResult result, const std::string& path) const
{
    if (json_ || result == RunResult::Passed || path.empty())
        return;
    errors << "日志文件：" << path << '\n';
    errors.flush();
}

void EventPrinter::setupHints(const std::string& hints)
{
    if (json_)
        return;
    out_ << '\n' << kAllStagesPassedText << '\n';
    std::vector<std::string> lines;
    StringParser::tokenize(hints, "\r\n", lines);
    for (const auto& line : lines)
        out_ << line << '\n';
    out_.flush();
}
