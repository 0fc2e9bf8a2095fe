#pragma once

#include <chrono>

// The bound of every TCP connect of the stages: [COMMON] connectTimeout in seconds,
// read afresh on every call. Absent or below 1 gives the default; above the maximum
// gives the maximum (both logged).
inline constexpr int kDefaultConnectTimeoutSeconds = 10;
inline constexpr int kMaxConnectTimeoutSeconds = 600;

std::chrono::milliseconds configuredConnectTimeout();
