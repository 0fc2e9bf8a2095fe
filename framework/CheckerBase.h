#pragma once

#include "framework/ICheckerListener.h"

#include <atomic>
#include <string>

class CheckerTaskBase;

// A stage's process-wide checker: given its inputs and a listener by the window, it
// creates one task per start() and forwards the task's events while it runs.
class CheckerBase {
public:
    CheckerBase() = default;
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

    // Passes the event on only while the checker has a listener and is not stopped.
    void notifyListener(int code, const std::string& text)
    {
        ICheckerListener* target = listener.load();
        if (target != nullptr && !stopped.load())
            target->onCheckEvent(code, text);
    }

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
};
