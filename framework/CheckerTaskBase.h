#pragma once

#include "platform/net/Cancellation.h"

#include <atomic>
#include <functional>
#include <string>

// One run of a stage. The constructor gives it a fresh id and registers it with the
// worker; from postTask on the worker owns it, runs execute() at most once and destroys it.
// execute() runs inside the task's cancel scope: once cancel() is called, every network
// wait of the running step ends at once (ECANCELED).
class CheckerTaskBase {
public:
    CheckerTaskBase();
    virtual ~CheckerTaskBase();
    CheckerTaskBase(const CheckerTaskBase&) = delete;
    CheckerTaskBase& operator=(const CheckerTaskBase&) = delete;

    virtual void execute() = 0;
    // Any thread: marks the task cancelled and raises its cancel signal.
    virtual void cancel();
    virtual bool isCancelled() { return cancelled.load(); }

    std::string getId() const { return id; }
    CancelSignal& cancelSignal() { return cancelSignal_; }

    // `hook` runs on the worker once the task is done with: after execute() has returned,
    // or unrun when it was cancelled, refused by the queue or drained at shutdown. The task
    // is deregistered and destroyed right after. Set it before postTask.
    void setEndHook(std::function<void()> hook) { endHook = std::move(hook); }
    std::function<void()> takeEndHook() { return std::move(endHook); }

protected:
    const std::string id;
    std::atomic<bool> cancelled{false};  // set on the window thread, read on the worker

private:
    CancelSignal cancelSignal_;
    std::function<void()> endHook;
};
