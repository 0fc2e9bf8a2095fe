#pragma once

#include "framework/ICheckerListener.h"

#include <atomic>
#include <string>

class CheckerTaskBase;

// A stage's process-wide checker: given its inputs and a listener by the window, it
// creates one task per start() and forwards the task's events while it runs.
class CheckerBase {
public:
    // `stageName` names the stage in the log ("network", "dns", "servers", "mail").
    explicit CheckerBase(const char* stageName) : stageName_(stageName) {}
    virtual ~CheckerBase() = default;
    CheckerBase(const CheckerBase&) = delete;
    CheckerBase& operator=(const CheckerBase&) = delete;

    virtual void start() { stopped = false; }
    // Silences the checker and cancels the task it posted last.
    virtual void stop();
    void restart()
    {
        stop();
        start();
    }

    // Passes the event on only while the checker has a listener and is not stopped; an event
    // passed on is written to the log at LM_INFO first, so the log holds what the user saw.
    void notifyListener(int code, const std::string& text);

    const char* stageName() const { return stageName_; }
    bool isStopped() const { return stopped.load(); }
    std::string getTaskId() const { return taskId; }

    // Written by the window thread and read by the worker: atomics, so a pause that
    // races with an event is well defined.
    std::atomic<bool> stopped{true};
    std::atomic<ICheckerListener*> listener{nullptr};

protected:
    // Records the task as the one stop() cancels and hands it to the worker; the listener
    // hears of the task's end (onTaskEnded).
    void postNewTask(CheckerTaskBase* task);

    std::string taskId;  // id of the task posted last; window thread only

private:
    const char* stageName_;
};
