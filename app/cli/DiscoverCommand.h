#pragma once

#include "app/cli/CommandLine.h"

// postgauge-cli --discover: asks what the address's domain publishes for mail clients and
// prints a provider file (or, with --json, the servers found). The exit status: 0 found,
// 1 nothing published, 64 bad usage or an unusable configuration, 130 interrupted.
int runDiscover(const CommandLine& options);
