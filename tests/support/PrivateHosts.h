#pragma once

#include "tests/support/TempDir.h"

#include <string>

// Gives this test process an /etc/hosts of its own (a private mount namespace), with `lines`
// before the original ones; the copy lives in `dir`. Fails the running test when it cannot.
// Only threads created afterwards share the private view: call it before starting any.
void usePrivateHosts(const TempDir& dir, const std::string& lines);
