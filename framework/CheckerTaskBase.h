#pragma once

#include <atomic>
#include <functional>
#include <string>

// One run of a stage. The constructor gives it a fresh id and registers it with the
// worker; from postTask on the worker owns it, runs execute() at most once and destroys it.
class CheckerTaskBase {
public:
    CheckerTaskBase();
    virtual ~CheckerTaskBase();
    CheckerTaskBase(const CheckerTaskBase&) = delete;
    CheckerTaskBase& operator=(const CheckerTaskBase&) = delete;

    virtual void execute() = 0;
    virtual void cancel() { cancelled = true; }
    virtual bool isCancelled() { return cancelled.load(); }

    std::string getId() const { return id; }

    // `hook` runs on the worker once the task is done with: after execute() has returned,
    // or unrun when it was cancelled, refused by the queue or drained at shutdown. The task
    // is destroyed by then. Set it before postTask.
    void setEndHook(std::function<void()> hook) { endHook = std::move(hook); }
    std::function<void()> takeEndHook() { return std::move(endHook); }

protected:
    const std::string id;
    std::atomic<bool> cancelled{false};  // set on the window thread, read on the worker

private:
    std::function<void()> endHook;
};
