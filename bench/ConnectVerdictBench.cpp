// Time from start() to the verdict of the network stage, for servers that accept, refuse or
// silently drop the connection. Run inside the test network namespace (needs root for port
// 80 and nftables). Prints figures only.
#include "checks/network/NetworkChecker.h"
#include "framework/CheckerTaskThread.h"
#include "platform/log/LogManager.h"
#include "platform/util/Config.h"
#include "tests/fixtures/CountingListener.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/TaskWait.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double runOnceMs(const std::string& config)
{
    Config::instance()->load(config);
    EventRecorder recorder;
    NetworkChecker* checker = NetworkChecker::instance();
    checker->listener = &recorder;
    const auto begin = Clock::now();
    checker->start();
    const bool verdict = recorder.waitForVerdict(600s);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    waitForTaskEnd(checker->getTaskId(), 600s);
    checker->stop();
    checker->listener = nullptr;
    return verdict ? ms : -1.0;
}

// `afterRun` runs between the timed runs (e.g. to empty a listener's backlog).
void report(const char* name, const std::string& config, int runs,
            const std::function<void()>& afterRun = [] {})
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        times.push_back(runOnceMs(config));
        afterRun();
    }
    std::sort(times.begin(), times.end());
    std::printf("%-44s runs %4d  median %10.3f ms  min %10.3f ms  max %10.3f ms\n", name, runs,
                times[times.size() / 2], times.front(), times.back());
    std::fflush(stdout);
}

std::string threeServers(const std::string& timeoutLine)
{
    std::string config = "[COMMON]\n" + timeoutLine + "[NETWORKCHECK]\n";
    for (int slot = 0; slot < 3; ++slot)
        config += "server" + std::to_string(slot + 1) + "=" + uniqueLoopbackAddress(slot) + "\n";
    return config;
}

}  // namespace

int main()
{
    TempDir logDir;
    IM_LogManager::instance()->setDirectory(logDir.path());
    CheckerTaskThread::instance()->start();

    {
        CountingListener first(uniqueLoopbackAddress(0), 80);
        report("first host accepts", threeServers(""), 200, [&] { first.accepted(); });
    }
    report("three hosts refuse", threeServers(""), 200);
    {
        std::vector<std::unique_ptr<SynDropRule>> drops;
        for (int slot = 0; slot < 3; ++slot)
            drops.push_back(std::make_unique<SynDropRule>(uniqueLoopbackAddress(slot), 80));
        report("three hosts drop, connectTimeout=2", threeServers("connectTimeout=2\n"), 1);
        report("three hosts drop, default time-out", threeServers(""), 1);
    }

    CheckerTaskThread::instance()->shutdown();
    return 0;
}
