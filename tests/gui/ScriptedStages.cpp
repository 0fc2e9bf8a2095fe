/*
 * Test doubles for the four check stages: each ScriptedChecker runs its list of steps on the
 * worker as a ScriptedTask, either sending events to its listener or blocking at a hold until
 * release. setScript must come before start, because start copies the current steps into the new
 * task. ScriptedStages owns four checkers, maps stage numbers 1 to 4 onto them and records the
 * addresses and credentials it is given.
 */
#include "tests/gui/ScriptedStages.h"

#include "framework/CheckerTaskBase.h"

#include <chrono>

namespace {

// A held task gives up after 20 seconds even without a release, so a test that never releases does
// not hold the worker indefinitely.
constexpr auto kHoldLimit = std::chrono::seconds(20);

class ScriptedTask : public CheckerTaskBase {
public:
    ScriptedTask(ScriptedChecker& checker, std::vector<ScriptStep> steps)
        : checker_(checker), steps_(std::move(steps))
    {
    }

    void execute() override
    {
        for (const ScriptStep& step : steps_) {
            if (isCancelled())
                return;
            if (step.hold) {
                // A hold that ends by cancel or by timeout stops the task, and the steps after it
                // are skipped.
                if (!checker_.waitRelease(cancelled))
                    return;
            } else {
                checker_.notifyListener(step.code, step.text);
            }
        }
    }

private:
    ScriptedChecker& checker_;
    std::vector<ScriptStep> steps_;
};

}  // namespace

ScriptStep event(int code, const std::string& text)
{
    ScriptStep step;
    step.code = code;
    step.text = text;
    return step;
}

ScriptStep hold()
{
    ScriptStep step;
    step.hold = true;
    return step;
}

void ScriptedChecker::setScript(std::vector<ScriptStep> steps)
{
    steps_ = std::move(steps);
}

void ScriptedChecker::start()
{
    CheckerBase::start();
    ++starts;
    postNewTask(new ScriptedTask(*this, steps_));
}

void ScriptedChecker::stop()
{
    CheckerBase::stop();
    ++stops;
}

void ScriptedChecker::release()
{
    std::lock_guard guard(lock_);
    open_ = true;
    released_.notify_all();
}

bool ScriptedChecker::waitRelease(const std::atomic<bool>& cancelled)
{
    std::unique_lock guard(lock_);
    ++holding;
    const auto deadline = std::chrono::steady_clock::now() + kHoldLimit;
    // Polls the cancel flag too: a paused stage's task gives up its hold.
    while (!open_ && !cancelled.load() && std::chrono::steady_clock::now() < deadline)
        released_.wait_for(guard, std::chrono::milliseconds(10));
    --holding;
    // Returns open_, so a wake by cancel or deadline gives false; open_ is never reset, so later
    // holds on this checker pass at once.
    return open_;
}

CheckerBase* ScriptedStages::checker(int stage)
{
    // Stage numbers outside 1 to 4 give nullptr.
    return stage >= 1 && stage <= 4 ? &checkers_[stage - 1] : nullptr;
}

void ScriptedStages::setDnsAddress(const std::string& address)
{
    dnsAddress = address;
}

void ScriptedStages::startMail(const MailboxCredentials& mailbox, const DnsFindings&)
{
    mailAddress = mailbox.address;
    password = mailbox.password;
    // Only the fourth checker is started here.
    checkers_[3].start();
}

void ScriptedStages::allPass()
{
    const char* passed[] = {"网络连接正常。", "DNS记录正确。", "邮件服务器连接正常。", "收发邮件正常。"};
    for (int number = 1; number <= 4; ++number)
        stage(number).setScript({event(4, "正在检测..."), event(0, passed[number - 1])});
}

void ScriptedStages::releaseAll()
{
    for (ScriptedChecker& checker : checkers_)
        checker.release();
}
