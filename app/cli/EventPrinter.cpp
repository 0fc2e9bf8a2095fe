/*
 * Prints the CLI run to one stream in one of two forms chosen at construction: readable lines
 * aligned into columns, or one JSON object per line. event writes each listener event and summary
 * writes the result and stage timings. configuration, setupHints and logFile write only in text
 * output. Each call flushes, so a reader of a pipe sees its lines at once.
 */
#include "app/cli/EventPrinter.h"

#include "app/cli/Messages.h"
#include "app/summary/SetupHints.h"
#include "framework/CheckEventCode.h"
#include "platform/util/FormatText.h"
#include "platform/util/JsonText.h"
#include "platform/util/StringParser.h"

#include <iomanip>

namespace {

const char* codeName(int code)
{
    switch (code) {
    case CHECK_EVENT_PASSED: return tr("passed");
    case CHECK_EVENT_FAILED: return tr("FAILED");
    case CHECK_EVENT_LOGIN_FAILED: return tr("LOGIN-FAILED");
    case CHECK_EVENT_PAUSED: return tr("paused");
    // Progress rows show a neutral marker and unknown codes a question mark; neither goes through
    // tr.
    case CHECK_EVENT_PROGRESS: return "..";
    default: return "?";
    }
}

// The East Asian wide ranges (Hangul Jamo, CJK, Hangul, compatibility and fullwidth forms).
bool isWide(char32_t point)
{
    return (point >= 0x1100 && point <= 0x115F) || (point >= 0x2E80 && point <= 0xA4CF) ||
           (point >= 0xAC00 && point <= 0xD7A3) || (point >= 0xF900 && point <= 0xFAFF) ||
           (point >= 0xFE30 && point <= 0xFE4F) || (point >= 0xFF00 && point <= 0xFF60) ||
           (point >= 0xFFE0 && point <= 0xFFE6) || (point >= 0x20000 && point <= 0x3FFFD);
}

// Columns a text takes on a terminal: two for a wide character, one for the others.
size_t displayWidth(const std::string& text)
{
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The length comes from the lead byte alone: under 0x80 one byte, under 0xE0 two, under
        // 0xF0 three, otherwise four.
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Keeps the lead byte's payload bits: for a three-byte sequence 0x3F >> 2 = 0x0F, its low
        // four bits.
        char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
        // The bound on i + k stops at a text cut mid-character; i then steps past the end and the
        // outer loop ends.
        for (size_t k = 1; k < length && i + k < text.size(); ++k)
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        width += isWide(point) ? 2 : 1;
        i += length;
    }
    return width;
}

// `text` followed by blanks up to `width` columns (none when it is as wide or wider).
std::string padded(const std::string& text, size_t width)
{
    const size_t used = displayWidth(text);
    // Padding counts columns, not bytes. Two wide characters take six bytes but four columns, so
    // padding them to 8 adds four blanks.
    return text + std::string(used < width ? width - used : 0, ' ');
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
    // An empty text still prints one row carrying the stage and code.
    if (lines.empty())
        lines.emplace_back();
    // Stage names take 8 columns and code names 13, so the message texts line up.
    const std::string prefix = padded(tr(event.stage.c_str()), 8) + padded(codeName(event.code), 13);
    for (const auto& line : lines)
        out_ << prefix << line << '\n';
    out_.flush();
}

void EventPrinter::configuration(const std::string& file)
{
    if (json_)
        return;
    out_ << formatText(tr("Configuration file: %s"), {file}) << '\n';
    out_.flush();
}

void EventPrinter::summary(const RunSummary& summary)
{
    if (json_) {
        out_ << "{\"result\": " << jsonQuoted(resultName(summary.result)) << ", \"stages\": {";
        const char* separator = "";
        // Stages appear in the order summary.stageMs gives them, joined with ", " by swapping in
        // the separator after the first.
        for (const auto& [stage, ms] : summary.stageMs) {
            out_ << separator << jsonQuoted(stage) << ": " << ms;
            separator = ", ";
        }
        out_ << "}";
        // The setup object is left out when there are no tested services.
        if (!summary.setup.empty()) {
            out_ << ", \"setup\": {";
            separator = "";
            for (const RunSummary::TestedService& service : summary.setup) {
                out_ << separator << jsonQuoted(service.name) << ": {\"host\": " << jsonQuoted(service.host)
                     << ", \"port\": " << service.port << ", \"security\": " << jsonQuoted(service.security)
                     << ", \"verified\": " << (service.verified ? "true" : "false") << "}";
                separator = ", ";
            }
            out_ << "}";
        }
        out_ << "}\n";
        out_.flush();
        return;
    }
    out_ << '\n' << tr("Summary") << '\n';
    for (const auto& [stage, ms] : summary.stageMs)
        out_ << "  " << padded(tr(stage.c_str()), 8) << std::right << std::setw(8) << ms << " ms\n";
    out_ << formatText(tr("Result: %s"), {tr(resultName(summary.result))}) << '\n';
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
    // The hints are split on CR and LF, and each line is written ending in '\n'.
    StringParser::tokenize(hints, "\r\n", lines);
    for (const auto& line : lines)
        out_ << line << '\n';
    out_.flush();
}
