#pragma once

#include <chrono>
#include <functional>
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
