#pragma once

#include "framework/CheckerTaskThread.h"

#include <chrono>
#include <string>
#include <thread>

// Waits until the task with this id has been destroyed by the worker; false at the deadline.
inline bool waitForTaskEnd(const std::string& id, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (CheckerTaskThread::instance()->findTask(id) != nullptr) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Replaces every "{name}" in `text` with `value`.
inline std::string substitute(std::string text, const std::string& name, const std::string& value)
{
    const std::string pattern = "{" + name + "}";
    for (auto at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + value.size()))
        text.replace(at, pattern.size(), value);
    return text;
}
