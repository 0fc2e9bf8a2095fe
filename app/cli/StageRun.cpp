/*
 * Carries check events from the worker thread to the thread in run(). onCheckEvent and onTaskEnded
 * queue Notices under lock_, and run() takes them one at a time, passing events to the handler and
 * judging the stage when its task ends. startStage sets current_ before the checker starts, so
 * each event is stamped with its stage's name. interrupt sets a flag that the waiting loop checks
 * first.
 */
#include "app/cli/StageRun.h"

#include "app/cli/Messages.h"

#include "framework/CheckEventCode.h"
#include "platform/log/Log.h"

namespace {

constexpr int kNoVerdict = -1;

}  // namespace

StageRun::StageRun(std::vector<CliStage> stages, EventHandler onEvent)
    : stages_(std::move(stages)), onEvent_(std::move(onEvent)), began_(std::chrono::steady_clock::now())
{
}

long long StageRun::elapsedMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began_)
        .count();
}

void StageRun::push(Notice notice)
{
    std::lock_guard guard(lock_);
    // Stamped on arrival under the lock, so ms is the worker's time, not when run() handles it; a
    // task end's ms is what the stage's duration is taken from.
    notice.event.stage = stages_[current_].name;
    notice.event.ms = elapsedMs();
    pending_.push_back(std::move(notice));
    arrived_.notify_one();
}

void StageRun::onCheckEvent(int code, const std::string& text)
{
    push(Notice{CliEvent{{}, code, text, 0}, false, {}});
}

void StageRun::onTaskEnded(const std::string& taskId)
{
    push(Notice{CliEvent{}, true, taskId});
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
    stage.checker->listener = this;
    // The id before the start is the comparison point: a start that posts a task changes it.
    const std::string previousTask = stage.checker->getTaskId();
    if (stage.start)
        stage.start();
    else
        stage.checker->start();
    stageTaskId_ = stage.checker->getTaskId();
    // A start that posts no task (the DNS stage without a domain) has sent its events
    // already: the stage has ended with it.
    if (stageTaskId_ == previousTask)
        onTaskEnded(stageTaskId_);
}

RunSummary StageRun::run()
{
    RunSummary summary;
    // Restarted so that every ms is measured from the run, not from construction.
    began_ = std::chrono::steady_clock::now();
    size_t index = 0;
    long long stageBegan = 0;
    if (stages_.empty()) {
        summary.result = RunResult::Passed;
        return summary;
    }
    startStage(index);
    int verdict = kNoVerdict;  // the first verdict of the running stage
    for (;;) {
        std::unique_lock guard(lock_);
        arrived_.wait(guard, [this] { return interrupted_ || !pending_.empty(); });
        // The flag is checked before the queue, so events still pending at an interruption are
        // never handed on.
        if (interrupted_) {
            guard.unlock();
            stages_[index].checker->stop();
            stages_[index].checker->listener = nullptr;
            summary.stageMs.emplace_back(stages_[index].name, elapsedMs() - stageBegan);
            summary.result = RunResult::Incomplete;
            break;
        }
        Notice notice = std::move(pending_.front());
        pending_.pop_front();
        guard.unlock();

        if (!notice.taskEnded) {
            onEvent_(notice.event);
            // Progress and pause events are passed on but never count: events PROGRESS, FAILED,
            // PASSED give the verdict FAILED.
            if (verdict == kNoVerdict && notice.event.code != CHECK_EVENT_PROGRESS && notice.event.code != CHECK_EVENT_PAUSED)
                verdict = notice.event.code;
            continue;
        }
        if (notice.taskId != stageTaskId_)
            continue;  // a task of an earlier start
        // Both times are since the run began: a stage ending at 900 ms after one that ended at 400
        // ms took 500 ms.
        summary.stageMs.emplace_back(stages_[index].name, notice.event.ms - stageBegan);
        stages_[index].checker->listener = nullptr;
        if (verdict != CHECK_EVENT_PASSED) {
            if (verdict == kNoVerdict)
                PG_LOG(LM_ERROR, "StageRun, [the %s stage ended without a verdict]", stages_[index].name.c_str());
            summary.result = verdict == CHECK_EVENT_LOGIN_FAILED ? RunResult::LoginFailed : RunResult::Failed;
            break;
        }
        // The run passes only when every stage has passed; the next stage's time starts at this
        // task's end.
        if (++index == stages_.size()) {
            summary.result = RunResult::Passed;
            break;
        }
        verdict = kNoVerdict;
        stageBegan = notice.event.ms;
        startStage(index);
    }
    return summary;
}

const char* resultName(RunResult result)
{
    switch (result) {
    // N_ only marks the names; they are returned untranslated.
    case RunResult::Passed: return N_("passed");
    case RunResult::Failed: return N_("failed");
    case RunResult::LoginFailed: return N_("login_failed");
    case RunResult::Incomplete: break;
    }
    return N_("incomplete");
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
