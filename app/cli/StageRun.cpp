#include "app/cli/StageRun.h"

#include "framework/CheckEventCode.h"

StageRun::StageRun(std::vector<CliStage> stages, EventHandler onEvent)
    : stages_(std::move(stages)), onEvent_(std::move(onEvent)), began_(std::chrono::steady_clock::now())
{
}

long long StageRun::elapsedMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began_)
        .count();
}

void StageRun::onCheckEvent(int code, const std::string& text)
{
    std::lock_guard guard(lock_);
    pending_.push_back(CliEvent{stages_[current_].name, code, text, elapsedMs()});
    arrived_.notify_one();
}

void StageRun::interrupt()
{
    std::lock_guard guard(lock_);
    interrupted_ = true;
    arrived_.notify_one();
}

void StageRun::startStage(size_t index)
{
    {
        std::lock_guard guard(lock_);
        current_ = index;
    }
    CliStage& stage = stages_[index];
    if (stage.prepare)
        stage.prepare();
    stage.checker->listener = this;
    stage.checker->start();
}

RunSummary StageRun::run()
{
    RunSummary summary;
    began_ = std::chrono::steady_clock::now();
    size_t index = 0;
    long long stageBegan = 0;
    if (stages_.empty()) {
        summary.result = RunResult::Passed;
        return summary;
    }
    startStage(index);
    for (;;) {
        std::unique_lock guard(lock_);
        arrived_.wait(guard, [this] { return interrupted_ || !pending_.empty(); });
        if (interrupted_) {
            guard.unlock();
            stages_[index].checker->stop();
            summary.stageMs.emplace_back(stages_[index].name, elapsedMs() - stageBegan);
            summary.result = RunResult::Incomplete;
            break;
        }
        CliEvent event = std::move(pending_.front());
        pending_.pop_front();
        guard.unlock();

        onEvent_(event);
        if (event.code == CHECK_EVENT_PROGRESS || event.code == CHECK_EVENT_PAUSED)
            continue;
        summary.stageMs.emplace_back(stages_[index].name, event.ms - stageBegan);
        stages_[index].checker->listener = nullptr;
        if (event.code == CHECK_EVENT_FAILED) {
            summary.result = RunResult::Failed;
            break;
        }
        if (event.code == CHECK_EVENT_LOGIN_FAILED) {
            summary.result = RunResult::LoginFailed;
            break;
        }
        if (++index == stages_.size()) {
            summary.result = RunResult::Passed;
            break;
        }
        stageBegan = event.ms;
        startStage(index);
    }
    return summary;
}

const char* resultName(RunResult result)
{
    switch (result) {
    case RunResult::Passed: return "passed";
    case RunResult::Failed: return "failed";
    case RunResult::LoginFailed: return "login_failed";
    case RunResult::Incomplete: break;
    }
    return "incomplete";
}

int exitCode(RunResult result)
{
    switch (result) {
    case RunResult::Passed: return 0;
    case RunResult::Failed: return 1;
    case RunResult::LoginFailed: return 2;
    case RunResult::Incomplete: break;
    }
    return 130;  // interrupted, as a shell reports a command ended by Ctrl-C
}
