#pragma once

#include "framework/CheckerTaskThread.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

// Asks `done` every `step` until it holds; false when it still does not after `limit`.
inline bool pollUntil(std::function<bool()> done, std::chrono::milliseconds limit, std::chrono::milliseconds step)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

// Waits until the task with this id has been destroyed by the worker; false at the deadline.
inline bool waitForTaskEnd(const std::string& id, std::chrono::milliseconds deadline)
{
    return pollUntil([&id] { return CheckerTaskThread::instance()->findTask(id) == nullptr; }, deadline,
                     std::chrono::milliseconds(5));
}
