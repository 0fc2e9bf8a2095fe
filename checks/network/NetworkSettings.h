#pragma once

#include <chrono>
#include <string>
#include <vector>

// The network stage's settings, read once when the stage starts.
struct NetworkSettings {
    // The most numbered server slots one run reads, whatever serverCount says.
    static constexpr int kMaxServerSlots = 100;

    std::vector<std::string> servers;         // [NETWORKCHECK] server<n>: the non-empty ones, in slot order
    std::chrono::milliseconds connectTimeout;  // [COMMON] connectTimeout
};

NetworkSettings readNetworkSettings();
