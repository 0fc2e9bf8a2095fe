// Time from start() to the verdict of the network stage and of the mail-server stage, for
// servers that accept, refuse or silently drop the connection. Run inside the test network
// namespace (needs root for port 80 and nftables). Prints figures only, each beside the time a
// run that waited host after host would need at least (the connects it waits out × the time-out).
#include "checks/network/NetworkChecker.h"
#include "checks/servers/ServerChecker.h"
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

constexpr int kDefaultTimeoutMs = 10000;

double runOnceMs(CheckerBase* checker, const std::string& config)
{
    Config::instance()->load(config);
    EventRecorder recorder;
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

struct Case {
    const char* name;
    CheckerBase* checker;
    std::string config;
    int runs;
    int sequentialMs;  // connects a host-after-host run waits out × the time-out; 0: none
    std::function<void()> afterRun = [] {};  // between the timed runs (e.g. to empty a backlog)
};

void report(const Case& c)
{
    std::vector<double> times;
    for (int i = 0; i < c.runs; ++i) {
        times.push_back(runOnceMs(c.checker, c.config));
        c.afterRun();
    }
    std::sort(times.begin(), times.end());
    const std::string sequential = c.sequentialMs > 0 ? std::to_string(c.sequentialMs) + " ms" : "-";
    std::printf("%-52s runs %4d  median %10.3f ms  min %10.3f ms  max %10.3f ms  sequential %9s\n", c.name,
                c.runs, times[times.size() / 2], times.front(), times.back(), sequential.c_str());
    std::fflush(stdout);
}

std::string threeServers(const std::string& timeoutLine)
{
    std::string config = "[COMMON]\n" + timeoutLine + "[NETWORKCHECK]\n";
    for (int slot = 0; slot < 3; ++slot)
        config += "server" + std::to_string(slot + 1) + "=" + uniqueLoopbackAddress(slot) + "\n";
    return config;
}

// Drops SYNs to every address:port pair given, while it lives.
std::vector<std::unique_ptr<SynDropRule>> dropAll(const std::vector<std::pair<std::string, int>>& targets)
{
    std::vector<std::unique_ptr<SynDropRule>> drops;
    for (const auto& [address, port] : targets)
        drops.push_back(std::make_unique<SynDropRule>(address, port));
    return drops;
}

void networkStage()
{
    NetworkChecker* checker = NetworkChecker::instance();
    {
        CountingListener first(uniqueLoopbackAddress(0), 80);
        report({"first host accepts", checker, threeServers(""), 200, 0, [&] { first.accepted(); }});
    }
    report({"three hosts refuse", checker, threeServers(""), 200, 0});
    const auto drops = dropAll({{uniqueLoopbackAddress(0), 80}, {uniqueLoopbackAddress(1), 80},
                                {uniqueLoopbackAddress(2), 80}});
    report({"three hosts drop, connectTimeout=2", checker, threeServers("connectTimeout=2\n"), 1, 3 * 2000});
    report({"three hosts drop, default time-out", checker, threeServers(""), 1, 3 * kDefaultTimeoutMs});
}

void serverStage()
{
    ServerChecker* checker = ServerChecker::instance();
    const std::string pop3Host = uniqueLoopbackAddress(3);
    const std::string smtpHost = uniqueLoopbackAddress(4);
    const std::string imapHost = uniqueLoopbackAddress(5);
    const std::string services = "[MAILCHECK]\npop3Server=" + pop3Host + "\npop3Port=110\nsmtpServer=" + smtpHost +
                                 "\nsmtpPort=25\nsmtpAlternatePorts=587;465\nimapServer=" + imapHost +
                                 "\nimapPort=143\n";
    {
        CountingListener pop3(pop3Host, 110);
        CountingListener smtp(smtpHost, 25);
        report({"stage 3: POP3 and SMTP accept", checker, services, 200, 0, [&] {
                    pop3.accepted();
                    smtp.accepted();
                }});
    }
    {
        CountingListener pop3(pop3Host, 110);
        report({"stage 3: SMTP and two alternates refuse", checker, services, 200, 0, [&] { pop3.accepted(); }});
    }
    {
        CountingListener pop3(pop3Host, 110);
        const auto drops = dropAll({{smtpHost, 25}, {smtpHost, 587}, {smtpHost, 465}});
        // POP3 passes; SMTP and both alternates wait out their time-out.
        report({"stage 3: SMTP and two alternates drop", checker, services, 1, 3 * kDefaultTimeoutMs,
                [&] { pop3.accepted(); }});
    }
    {
        const auto drops = dropAll({{pop3Host, 110}, {smtpHost, 25}, {smtpHost, 587}, {smtpHost, 465},
                                    {imapHost, 143}});
        // The failed POP3 ends the stage: a host-after-host run waits for POP3 only.
        report({"stage 3: all three services drop (imapUse=true)", checker, services + "imapUse=true\n", 1,
                kDefaultTimeoutMs});
    }
}

}  // namespace

int main()
{
    TempDir logDir;
    IM_LogManager::instance()->setDirectory(logDir.path());
    CheckerTaskThread::instance()->start();

    networkStage();
    serverStage();

    CheckerTaskThread::instance()->shutdown();
    return 0;
}
