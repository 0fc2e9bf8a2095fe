#pragma once

#include <functional>
#include <string>
#include <vector>

// Figures of repeated runs of one operation, in milliseconds.
struct Figures {
    double median = 0;
    double p90 = 0;
    int failures = 0;
};

// Runs `once` `runs` times after one warm-up and returns the figures; `once` returns false
// on a failure.
Figures measure(const std::function<bool()>& once, int runs);

double median(std::vector<double> values);

// Runs curl with `arguments` through a shell; true on success. `ownMs` receives curl's own
// time_total (without the process start).
bool runCurl(const std::string& arguments, double& ownMs);

// Makes the local provider's script findable when the benchmark is started by hand.
void useSourceDirectory(const char* sourceDir);
