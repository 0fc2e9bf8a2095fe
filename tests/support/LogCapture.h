#pragma once

#include "platform/log/LogManager.h"
#include "tests/support/TempDir.h"

#include <string>
#include <vector>

inline size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The first of `lines` that `text` does not hold after the ones before it; "" when it holds
// them all in that order.
inline std::string firstMissingInOrder(const std::string& text, const std::vector<std::string>& lines)
{
    size_t from = 0;
    for (const std::string& line : lines) {
        const size_t at = text.find(line, from);
        if (at == std::string::npos)
            return line;
        from = at + line.size();
    }
    return std::string();
}

// Log text written while an action runs.
template <typename Action>
std::string logDuring(Action action)
{
    const std::string file = IM_LogManager::instance()->logFile();
    const size_t before = readFile(file).size();
    action();
    const std::string after = readFile(IM_LogManager::instance()->logFile());
    return after.size() >= before ? after.substr(before) : after;
}
