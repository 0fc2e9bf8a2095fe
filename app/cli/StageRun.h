#pragma once

#include "framework/CheckerBase.h"
#include "framework/ICheckerListener.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// One stage as the terminal client drives it.
struct CliStage {
    std::string name;                 // "network", "dns", "servers", "mail"
    CheckerBase* checker = nullptr;
    std::function<void()> prepare;    // gives the checker its inputs before start()
};

// One event of a stage, stamped with the time since the run began.
struct CliEvent {
    std::string stage;
    int code = 0;
    std::string text;
    long long ms = 0;
};

enum class RunResult { Passed, Failed, LoginFailed, Incomplete };

struct RunSummary {
    RunResult result = RunResult::Incomplete;
    // Stages that ran, in order, with the milliseconds each took (to its verdict, or to
    // the interruption).
    std::vector<std::pair<std::string, long long>> stageMs;
    // A full pass: the mail services tested ("pop3", "smtp", "imap") and how.
    struct TestedService {
        std::string name;
        std::string host;
        int port = 0;
        std::string security;
    };
    std::vector<TestedService> setup;
};

// Runs the stages strictly one after another: a stage starts when the one before it has
// passed; a failure or a refused login ends the run. Events arrive on the worker thread
// and are handed to `onEvent` on the thread that calls run().
class StageRun : public ICheckerListener {
public:
    using EventHandler = std::function<void(const CliEvent&)>;

    StageRun(std::vector<CliStage> stages, EventHandler onEvent);

    RunSummary run();
    // Ends run() as incomplete: the running checker is stopped. Safe from any thread.
    void interrupt();

    void onCheckEvent(int code, const std::string& text) override;

private:
    long long elapsedMs() const;
    void startStage(size_t index);

    std::vector<CliStage> stages_;
    EventHandler onEvent_;
    std::chrono::steady_clock::time_point began_;

    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<CliEvent> pending_;
    bool interrupted_ = false;
    size_t current_ = 0;  // guarded by lock_: names the stage of incoming events
};

const char* resultName(RunResult result);
int exitCode(RunResult result);
