#pragma once

#include "app/CheckStages.h"
#include "framework/CheckerBase.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

// One step of a scripted stage: an event to send, or a hold until the test releases it.
struct ScriptStep {
    int code = 4;
    std::string text;
    bool hold = false;
};

ScriptStep event(int code, const std::string& text);
ScriptStep hold();

// A real checker whose tasks, on the real worker, send a fixed list of events.
class ScriptedChecker : public CheckerBase {
public:
    ScriptedChecker() : CheckerBase("scripted") {}
    void setScript(std::vector<ScriptStep> steps);
    void start() override;
    void stop() override;

    // Lets every task waiting at a hold go on.
    void release();
    // Blocks the calling task until released or cancelled; true when released.
    bool waitRelease(const std::atomic<bool>& cancelled);

    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> holding{0};  // tasks waiting at a hold now

private:
    std::mutex lock_;
    std::condition_variable released_;
    bool open_ = false;
    std::vector<ScriptStep> steps_;  // window thread only
};

// The four stages as scripted checkers.
class ScriptedStages : public ICheckStages {
public:
    void beginRun(const std::string& address) override { runsBegun.push_back(address); }
    CheckerBase* checker(int stage) override;
    void setDnsAddress(const std::string& mailAddress) override;
    DnsFindings dnsFindings() override { return DnsFindings(); }
    void startMail(const MailboxCredentials& mailbox, const DnsFindings& fromDns) override;

    ScriptedChecker& stage(int number) { return checkers_[number - 1]; }
    // Lets every stage's held tasks go on.
    void releaseAll();
    // Every stage passes with one progress line and one passed line.
    void allPass();

    std::vector<std::string> runsBegun;  // the address of each run, in order
    std::string dnsAddress;
    std::string mailAddress;
    std::string password;

private:
    ScriptedChecker checkers_[4];
};
