#include "bench/BenchSupport.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

Figures measure(const std::function<bool()>& once, int runs)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> ms;
    Figures figures;
    once();  // warm-up
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        if (!once())
            ++figures.failures;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    figures.median = ms[ms.size() / 2];
    figures.p90 = ms[ms.size() * 9 / 10];
    return figures;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

bool runCurl(const std::string& arguments, double& ownMs)
{
    const std::string command = "curl -s -o /dev/null -w '%{time_total}' --max-time 10 " + arguments;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    char text[64] = {};
    const std::size_t got = std::fread(text, 1, sizeof text - 1, pipe);
    const int status = ::pclose(pipe);
    ownMs = got > 0 ? std::atof(text) * 1000.0 : 0.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void useSourceDirectory(const char* sourceDir)
{
    if (!std::getenv("POSTGAUGE_SOURCE_DIR"))
        ::setenv("POSTGAUGE_SOURCE_DIR", sourceDir, 1);
}
