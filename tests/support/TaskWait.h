#pragma once

#include "framework/CheckerTaskThread.h"
#include "tests/support/PollUntil.h"

#include <chrono>
#include <string>

// Waits until the task with this id has been destroyed by the worker; false at the deadline.
inline bool waitForTaskEnd(const std::string& id, std::chrono::milliseconds deadline)
{
    return pollUntil([&id] { return CheckerTaskThread::instance()->findTask(id) == nullptr; }, deadline,
                     std::chrono::milliseconds(5));
}
