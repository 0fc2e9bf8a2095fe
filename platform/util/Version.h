#pragma once

// The product version, set once: the project version of the top-level CMakeLists.txt.
inline constexpr const char* kPostgaugeVersion = PG_VERSION;
