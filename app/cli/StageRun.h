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
    std::function<void()> start;      // starts the checker with its inputs; empty: start()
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
    // Stages that ran, in order, with the milliseconds each took (to the end of its task,
    // or to the interruption).
    std::vector<std::pair<std::string, long long>> stageMs;
    // A full pass: the mail services tested ("pop3", "smtp", "imap") and how.
    struct TestedService {
        std::string name;
        std::string host;
        int port = 0;
        std::string security;
        bool verified = false;  // the server's certificate was checked and accepted
    };
    std::vector<TestedService> setup;
};

// Runs the stages strictly one after another. A stage lasts until its task has ended (a
// stage may send several verdicts, such as a failure and then its advice, and every event
// is passed on); its first verdict decides: a pass starts the next stage, a failure or a
// refused login ends the run, and a task that ended without a verdict fails it. Events
// arrive on the worker thread and are handed to `onEvent` on the thread that calls run().
class StageRun : public ICheckerListener {
public:
    using EventHandler = std::function<void(const CliEvent&)>;

    StageRun(std::vector<CliStage> stages, EventHandler onEvent);

    RunSummary run();
    // Ends run() as incomplete: the running checker is stopped. Safe from any thread.
    void interrupt();

    void onCheckEvent(int code, const std::string& text) override;
    void onTaskEnded(const std::string& taskId) override;

private:
    // An event of the running stage, or the end of a task (`taskEnded`, with its id).
    struct Notice {
        CliEvent event;
        bool taskEnded = false;
        std::string taskId;
    };

    long long elapsedMs() const;
    void push(Notice notice);
    void startStage(size_t index);

    std::vector<CliStage> stages_;
    EventHandler onEvent_;
    std::chrono::steady_clock::time_point began_;
    std::string stageTaskId_;  // the task of the running stage; run()'s thread only

    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<Notice> pending_;
    bool interrupted_ = false;
    size_t current_ = 0;  // guarded by lock_: names the stage of incoming events
};

const char* resultName(RunResult result);
int exitCode(RunResult result);
